// The ship-control panel's side view: a depth scale in feet with scroll arrows, and on it the sea
// floor and the ice underside along the boat's track and the boat itself, tilted by its pitch.
#pragma once
#include <cstdint>

#include "stations/Wexbase/DLLBaseWindow.h"

class J3dModel;
class OwnShipInterface;
class ViewRenderer;

class DepthScaleWindow : public DLLBaseWindow {
public:
    DepthScaleWindow(DLLBaseWindow* parent, const char* name, int32_t x, int32_t y, int32_t w, int32_t h, GxLayer3Base* layer);
    void DrawWindow(GxImage3* target) override;
    void loadMemObjects() override;
    int32_t WMLButtonDown(GxPoint point, _Action** actions, int32_t* count) override;
    int32_t WMLButtonUp(GxPoint point, _Action** actions, int32_t* count) override;

    void SetValue(int32_t v);
    // The pixel row of a depth in feet; -1 above the top of the scale.
    int32_t ScaleRow(int32_t depthFeet) const;

    int32_t highest = 2500, lowest = 0, step = 50, spacing = 25;
    int32_t top = 0;
    bool upPressed = false, downPressed = false;
    void* font = nullptr;
    bool arrows = true;
    bool userScrolled = false;
    int32_t percent = 0;
    int32_t rowOffset = 0;
};

class TrimDisplay : public DepthScaleWindow {
public:
    TrimDisplay(DLLBaseWindow* parent, int32_t x, int32_t y, int32_t w, int32_t h, GxLayer3Base* layer);
    ~TrimDisplay() override;
    void DrawWindow(GxImage3* target) override;
    void Draw(int32_t force, GxImage3* image) override;
    void unloadMemObjects() override;
    int32_t WMLButtonDown(GxPoint point, _Action** actions, int32_t* count) override;

    // The boat is a model drawn through the view renderer, one model per 5 degrees of pitch from
    // bow 30 down to 30 up ("trimboat_m30" ... "trimboat_p00" ... "trimboat_p30"); the index
    // comes from the fed pitch, bow down positive.
    static constexpr int32_t kBoatModels = 13;
    static int32_t BoatModelIndex(double pitchDegrees);
    static void BoatModelName(int32_t index, char* out, size_t size);
    // The rectangle the boat picture takes, in the window's pixels.
    struct BoatBox {
        int32_t x, y, width, height;
    };
    BoatBox BoatRectangle() const;

    // Follows the boat unless the player scrolled the scale in the last 3 s.
    void SetBoatDepth(int32_t feet);
    // Game seconds; the scale's resume time is measured against it.
    double now = 0;

    int32_t boatRow = -1;
    double pitch = 10;       // degrees, bow down positive (the panel feeds minus the motion's pitch)
    int32_t bottom = 125;    // feet
    int32_t boatDepth = 450; // feet
    bool shown = true;
    OwnShipInterface* own = nullptr;
    double resumeTime = 0;
    // Null without a mission's 3D world (the test host): the boat is then drawn as an outline.
    ViewRenderer* renderer = nullptr;

private:
    J3dModel* BoatModel(int32_t index);
    void DrawBoatOutline(GxImage3* image);
    J3dModel* m_models[kBoatModels] = {};
    bool m_tried[kBoatModels] = {};
};
