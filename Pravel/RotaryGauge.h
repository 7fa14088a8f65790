// Round instruments: RotaryGauge, a dial face with two needles over a scale of values, and
// DialGauge, a ten-digit selector dial built on it. Needle A follows clicks (when shown) and is
// reported to the parent; needle B only shows. The needles are drawn as lines on the face, or,
// when a needle texture is named, as textured squares through the renderer.
#pragma once
#include <cstdint>
#include <string>

#include "Pravel/BaseWidget.h"

struct TextureRef;

// The angle of a click relative to the pivot, whole degrees: 0 right, 90 above, 180 left, 270
// below. 0 on the pivot itself.
int32_t GaugeClickAngle(int32_t dx, int32_t dy);

class RotaryGauge : public BaseWidget {
public:
    RotaryGauge(BaseWindow* parent, int32_t id, const char* faceName, int32_t x, int32_t y, int32_t w, int32_t h,
                const char* needleTexture, int32_t first, int32_t startAngle, int32_t sweep, int32_t last, int32_t needleAShown);
    ~RotaryGauge() override;

    int32_t GetTypeCode() override { return kWidgetRotaryGauge; }
    void Draw(int32_t force) override;
    void loadMemObjects() override;
    void unloadMemObjects() override;
    void WMLButtonDown(int32_t x, int32_t y) override;
    // The face, and in plain mode the needles as lines.
    void DrawBody(GxImage3* surface) override;
    virtual void SetNeedleB(int32_t value);
    virtual void SetNeedleA(int32_t value);

    void SetScale(int32_t first, int32_t startAngle, int32_t sweep);
    // Drawing angle of a value, and the value at an angle of the scale.
    int32_t ValueToAngle(int32_t value) const;
    int32_t AngleToValue(int32_t angle) const;
    void SetNeedleColour(int32_t needle, uint32_t colour);

    std::string faceName;
    std::string needleTexture; // named: the needles are textured squares (texture mode)
    TextureRef* needle = nullptr;
    GxImage3* face = nullptr;
    int32_t needleA = 0, needleB = 0;
    int32_t pivotX = 0, pivotY = 0;
    int32_t first = 0, startAngle = 0, sweep = 360, last = 0;
    bool partial = false;
    int32_t quadrant = -1;
    bool needleAShown = false;
    double colourA[3] = {0, 0, 1};
    double colourB[3] = {1, 0, 0};

protected:
    void Changed();

private:
    void PlacePivot();
};

class DialGauge : public RotaryGauge {
public:
    DialGauge(BaseWindow* parent, int32_t id, const char* faceName, int32_t x, int32_t y, int32_t w, int32_t h,
              const char* needleTexture);
    int32_t GetTypeCode() override { return kWidgetDialGauge; }
    void WMLButtonDown(int32_t x, int32_t y) override;
    // Shows digit d on needle B.
    void SetNeedleB(int32_t digit) override;
    // Stores the value of digit d's angle as the last digit and redraws, needle B unchanged.
    void SetNeedleA(int32_t digit) override;

    // The digit a click angle picks, -1 for none.
    static int32_t DigitForAngle(int32_t angle);
    static int32_t AngleOfDigit(int32_t digit);

    int32_t storedB = 0;
    int32_t lastDigit = 0;
};

// The face of a gauge or knob: loaded (scaled when the parent window is scaled), freed, and
// copied onto the widget's surface.
GxImage3* LoadGaugeFace(BaseWindow* widget, const std::string& name);
void FreeGaugeFace(BaseWindow* widget, GxImage3*& face);
void DrawGaugeFace(BaseWindow* widget, GxImage3* face, GxImage3* surface);

// Draws a needle at compass angle c (0 up, clockwise) from the pivot: three lines of pen width 3.
void DrawGaugeNeedle(GxLayer3Base* layer, GxImage3* surface, int32_t pivotX, int32_t pivotY, int32_t length, double compass,
                     uint32_t colour);

// Texture mode: the needle texture through the renderer's cache (null without a renderer or a
// name), and the draw: the widget (its face) each time, then needle A when shown and needle B as
// textured squares through the renderer over the widget's rectangle, each turned by its drawing
// angle (degrees counter-clockwise from the right) and tinted (red, green, blue 0 to 1). A partial
// scale's squares move towards the pivot's edge (quadrant 0 to 3, -1 none).
TextureRef* LoadNeedleTexture(BaseWindow* widget, const std::string& name);
void FreeNeedleTexture(BaseWindow* widget, TextureRef*& texture);
void DrawTexturedGauge(BaseWidget* widget, TextureRef* texture, bool showA, int32_t angleA, const double* colourA, int32_t angleB,
                       const double* colourB, int32_t quadrant);
