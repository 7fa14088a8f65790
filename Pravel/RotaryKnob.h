// A knob with a fixed number of positions over an arc; a click turns it to the position under
// the pointer and reports that position to the parent.
#pragma once
#include <cstdint>
#include <string>

#include "Pravel/BaseWidget.h"

class RotaryKnob : public BaseWidget {
public:
    RotaryKnob(BaseWindow* parent, int32_t id, const char* faceName, int32_t x, int32_t y, int32_t w, int32_t h,
               const char* needleTexture, int32_t startAngle, int32_t sweep, int32_t positions, int32_t interactive);
    ~RotaryKnob() override;

    int32_t GetTypeCode() override { return kWidgetRotaryKnob; }
    void Draw(int32_t force) override;
    void loadMemObjects() override;
    void unloadMemObjects() override;
    void WMLButtonDown(int32_t x, int32_t y) override;
    // The face, and in plain mode the needles as lines.
    void DrawBody(GxImage3* surface) override;
    // Needle B is held within 0..N-1; needle A refuses a position outside it (false).
    virtual void SetNeedleB(int32_t position);
    virtual bool SetNeedleA(int32_t position);

    void SetScale(int32_t startAngle, int32_t sweep);
    // The drawing angle of a position (the middle of its sector), and the position at an angle.
    int32_t PositionAngle(int32_t position) const;
    int32_t PositionAt(int32_t angle) const;

    std::string faceName;
    std::string needleTexture;
    TextureRef* needle = nullptr;
    GxImage3* face = nullptr;
    int32_t pivotX = 0, pivotY = 0;
    int32_t needleA = 0, needleB = 0;
    int32_t startAngle = 0, sweep = 0, positions = 1;
    double step = 0;
    bool interactive = false;
    double colourA[3] = {0, 0, 1};
    double colourB[3] = {1, 0, 0};
};
