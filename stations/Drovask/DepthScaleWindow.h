// The ship-control panel's side view: a depth scale in feet with scroll arrows, and on it the sea
// floor and the ice underside along the boat's track and the boat itself, tilted by its pitch.
#pragma once
#include <cstdint>

#include "stations/Wexbase/DLLBaseWindow.h"

class OwnShipInterface;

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
    void DrawWindow(GxImage3* target) override;
    void Draw(int32_t force, GxImage3* image) override;
    int32_t WMLButtonDown(GxPoint point, _Action** actions, int32_t* count) override;

    // Follows the boat unless the player scrolled the scale in the last 3 s.
    void SetBoatDepth(int32_t feet);
    // Game seconds; the scale's resume time is measured against it.
    double now = 0;

    int32_t boatRow = -1;
    double pitch = 10;       // degrees, bow up positive
    int32_t bottom = 125;    // feet
    int32_t boatDepth = 450; // feet
    bool shown = true;
    OwnShipInterface* own = nullptr;
    double resumeTime = 0;
};
