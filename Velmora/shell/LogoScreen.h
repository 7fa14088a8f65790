// Screen 0: the splash picture with the version read-out, standing while the load sequence runs
// and leading on by timer, click, double click, Space or Enter once loading has finished.
#pragma once
#include <cstdint>

#include "Pravel/BaseWindow.h"

class StripReadOut;

class LogoScreen : public BaseWindow {
public:
    static constexpr uint32_t kTimeout = 21000;
    static constexpr uint32_t kMultiplayerTimeout = 1000; // after loading, for a multiplayer start
    static constexpr int64_t kDoubleClick = 350;
    static constexpr uint32_t kClickDelay = 351;

    LogoScreen(BaseWindow* parent, int32_t width, int32_t height, int32_t version);
    ~LogoScreen() override;
    void loadMemObjects() override;
    void unloadMemObjects() override;
    void WMTimer(TimerEvent* event, uintptr_t userData) override;
    void WMLButtonDown(int32_t x, int32_t y) override;
    int32_t WMChar(int32_t code, int32_t kind) override;

    // Restarts the one timer with this interval.
    void StartTimeout(uint32_t interval);
    // With loading finished: the timer stops and the next screen shows; before that nothing.
    void Advance();

    bool loadingFinished = false;
    int64_t clickStamp = -1;
    TimerEvent* timer = nullptr;
    StripReadOut* version = nullptr;
    int32_t versionValue = 0;

private:
    void StopTimeout();
};

// The read-out's value: least significant word + 100 x the most significant one (at most 9).
int32_t LogoVersionValue(uint32_t mostSignificant, uint32_t leastSignificant);
