// A two-way rocker: a press on one half steps down, on the other up, and the step repeats while
// the button is held. Frame 1 of its three-frame strip is the rest position.
#pragma once
#include <cstdint>

#include "Pravel/BButton.h"

class Rocker : public BButton {
public:
    static constexpr int32_t kRestFrame = 1;

    // Orientation 0: the left half steps down; 1: the upper half steps down.
    Rocker(BaseWindow* parent, int32_t id, const char* bitmap, int32_t frameCount, int32_t x, int32_t y, int32_t stripWidth,
           int32_t stripHeight, int32_t orientation, int32_t delay, int32_t interval);
    // Frame size from the strip in the current archive.
    Rocker(BaseWindow* parent, int32_t id, const char* bitmap, int32_t frameCount, int32_t x, int32_t y, int32_t orientation, int32_t delay,
           int32_t interval);

    int32_t GetTypeCode() override { return kWidgetRocker; }
    void loadMemObjects() override;
    void WMTimer(TimerEvent* event, uintptr_t userData) override;
    void WMLButtonDown(int32_t x, int32_t y) override;
    void WMLButtonUp(int32_t x, int32_t y) override;
    virtual void StepDown();
    virtual void StepUp();

    int32_t orientation = 0;
    int32_t delay = 500;
    int32_t interval = 100;
    int32_t lastDirection = 0;
    int32_t held = 0;

private:
    void Init(int32_t orientationValue, int32_t delayMs, int32_t intervalMs);
    void Step();
};
