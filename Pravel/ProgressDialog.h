// The progress dialog: a small framed dialog with a title line and a progress bar that long
// operations open in the middle of the screen, advance and close. Every change draws a frame at
// once through the frame hook, since the work runs on the window thread. At most one exists; the
// plain functions below reach it and do nothing while none is open.
#pragma once
#include <cstdint>
#include <string>

#include "Pravel/FramedDialog.h"

class ProgressBar;
class StaticText;

class ProgressDialog : public FramedDialog {
public:
    // -1 for width, height or bar height takes 250, 70 and 15; a null title the default title.
    ProgressDialog(BaseWindow* parent, int32_t id, int32_t x, int32_t y, int32_t width, int32_t height, int32_t barHeight, const char* title,
                   double step, double minimum, double maximum);
    ~ProgressDialog() override;

    // Null changes nothing; at most 255 characters are kept.
    void SetTitle(const char* text);
    // The bar only moves forward: a value not above the one shown changes nothing.
    void SetValue(double v);
    void SetStep(double s);
    void Step();
    void Restart();

    std::string title;
    StaticText* titleLine = nullptr;
    ProgressBar* bar = nullptr;
    int32_t barHeight = 15;
    double minimum = 0, maximum = 100, step = 1, target = 0, value = 0;
};

// The default title's text (the game's text id 982); the shell sets it with its text lookup.
using ProgressTitleLookup = const char* (*)(int32_t textId);
void SetProgressTitleLookup(ProgressTitleLookup lookup);

void OpenProgressDialog();
void OpenProgressDialogSized(int32_t width, int32_t height, int32_t barHeight);
void PumpProgressDialog();
void SetProgressTitle(const char* text);
void RestartProgress();
// Sets the open dialog's step, and the game's progress screen's through the hook the screen
// installs, so loading code has one function for both.
void SetProgressStep(double step);
using ProgressStepHook = void (*)(double step);
void SetProgressStepHook(ProgressStepHook hook);
void SetProgressValue(double value);
// Shows the full bar for 1.2 s (on the process clock), then closes.
void CloseProgressDialog();
// The open dialog, or null.
ProgressDialog* GetProgressDialog();
