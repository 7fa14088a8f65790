// The push button: a bitmap button whose strip holds fixed looks (0 released, 1 pressed,
// 2 disabled), with push, latch and toggle clicks, auto-repeat and radio-group membership; and
// the rollover button that lights up (frame 3) under the pointer.
#pragma once
#include <cstdint>

#include "Pravel/BButton.h"

class SimpleButton : public BButton {
public:
    enum : int32_t { kPush = 0, kLatch = 1, kToggle = 2 };

    SimpleButton(BaseWindow* parent, int32_t id, int32_t x, int32_t y, int32_t w, int32_t h, const char* bitmap, int32_t frameCount,
                 int32_t toggleMode);
    // Size from the strip in the current archive.
    SimpleButton(BaseWindow* parent, int32_t id, int32_t x, int32_t y, const char* bitmap, int32_t frameCount, int32_t toggleMode);

    int32_t GetTypeCode() override { return kWidgetButton; }
    void WMTimer(TimerEvent* event, uintptr_t userData) override;
    void WMLButtonDown(int32_t x, int32_t y) override;
    void WMLButtonUp(int32_t x, int32_t y) override;
    // 2 while frame 0 shows, else 1.
    int32_t GetState() override;
    void SetState(int32_t value) override;
    void Enable(int32_t flag) override;
    void LinkFrames() override;

    void SetAutoRepeat(int32_t firstDelay, int32_t interval);
    void SetGroup(RadioGroup* newGroup) { group = newGroup; }

    int32_t toggleMode = kPush;
    int32_t repeatDelay = 250;
    int32_t repeatInterval = 50;
    int32_t autoRepeat = 0;

private:
    void Init(int32_t mode);
};

class RolloverButton : public SimpleButton {
public:
    static constexpr int32_t kHighlightFrame = 3;

    RolloverButton(BaseWindow* parent, int32_t id, int32_t x, int32_t y, int32_t w, int32_t h, const char* bitmap, int32_t frameCount,
                   int32_t toggleMode);
    RolloverButton(BaseWindow* parent, int32_t id, int32_t x, int32_t y, const char* bitmap, int32_t frameCount, int32_t toggleMode);
    ~RolloverButton() override;

    void WMMouseEnter(BaseWindow* previous, int32_t x, int32_t y) override;
    void WMMouseLeave(BaseWindow* next) override;
    void SetState(int32_t value) override;
    void SetHoverSound(const char* name);

    PlayHandle* hoverSound = nullptr;
};
