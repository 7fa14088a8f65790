// Screen 21: the bar that loading code anywhere advances while a mission loads. The screen takes
// every key and command; each advance runs one main-loop turn and draws the bar at once.
#pragma once
#include <cstdint>

#include "Pravel/BaseWindow.h"
#include "Pravel/ProgressDialog.h"

class ProgressBar;

class ProgressScreen : public BaseWindow {
public:
    ProgressScreen(BaseWindow* parent, int32_t width, int32_t height);
    ~ProgressScreen() override;
    void loadMemObjects() override;
    void unloadMemObjects() override;
    int32_t WMChar(int32_t, int32_t) override { return 1; }
    int32_t WMKeyDown(int32_t, intptr_t) override { return 1; }
    int32_t WMKeyUp(int32_t, intptr_t) override { return 1; }
    int32_t WMSysKeyDown(int32_t, intptr_t) override { return 1; }
    int32_t WMSysKeyUp(int32_t, intptr_t) override { return 1; }
    int32_t handleCommand(int32_t, intptr_t) override { return 1; }
    int32_t handleScroll(int32_t, intptr_t) override { return 1; }

    ProgressBar* bar = nullptr;
    double step = 1.0;
    double displayed = 0;
    double current = 0;
    int32_t loggedPercent = 0; // "--progress-log": the last whole percent printed
};

// The screen that exists, or null.
ProgressScreen* CurrentProgressScreen();
// Each does nothing without a progress screen. The step is set with the toolkit's
// SetProgressStep, which reaches the screen too.
void SetProgress(double percent);
void ProgressStep();
// 100 percent, then 1200 ms on the clock; long terrain loads go back to the progress dialog.
void FinishProgress();
// The terrain loader's step: the open progress dialog's while terrain loads pump the dialog,
// else this screen's.
void StepLoadProgress();
