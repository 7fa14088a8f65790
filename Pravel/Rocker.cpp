// Rockers.
#include "Pravel/Rocker.h"

#include <algorithm>

// Turns a press into a step command that a timer repeats while the button is held. WMLButtonDown
// picks the direction from the half that was hit, steps at once and starts the timer with the
// initial delay; WMTimer steps again and restarts it with the interval. The held flag ties the
// handlers together: it blocks a second press, and a timer event or release without it does
// nothing more than stop the timer.
Rocker::Rocker(BaseWindow* parentWindow, int32_t rockerId, const char* bitmapName, int32_t count, int32_t px, int32_t py, int32_t stripWidth,
               int32_t stripHeight, int32_t orientationValue, int32_t delayMs, int32_t intervalMs)
    : BButton(parentWindow, rockerId, bitmapName, count, px, py, stripWidth, stripHeight, 1)
{
    Init(orientationValue, delayMs, intervalMs);
}

Rocker::Rocker(BaseWindow* parentWindow, int32_t rockerId, const char* bitmapName, int32_t count, int32_t px, int32_t py,
               int32_t orientationValue, int32_t delayMs, int32_t intervalMs)
    : BButton(parentWindow, rockerId, bitmapName, count, px, py, 1)
{
    Init(orientationValue, delayMs, intervalMs);
}

void Rocker::Init(int32_t orientationValue, int32_t delayMs, int32_t intervalMs)
{
    orientation = orientationValue;
    // A zero or negative period would repeat on every main-loop turn.
    delay = std::max(1, delayMs);
    interval = std::max(1, intervalMs);
    SetWidgetName("Rocker");
}

void Rocker::loadMemObjects()
{
    BButton::loadMemObjects();
    ShowFrame(kRestFrame);
}

void Rocker::Step()
{
    if (lastDirection == 0)
        StepDown();
    else
        StepUp();
}

void Rocker::WMLButtonDown(int32_t px, int32_t py)
{
    if (!enabled || held)
        return;
    // With the capture, the release arrives even when the pointer has left the rocker.
    SetCaptureWindow(this);
    held = 1;
    // The middle pixel belongs to the up half: with a width of 40, 19 steps down and 20 steps up.
    const bool down = orientation == 0 ? px < w / 2 : py < h / 2;
    lastDirection = down ? 0 : 1;
    ShowFrame(down ? kRestFrame - 1 : kRestFrame + 1);
    InvalidateThisWin();
    Step();
    PlayClickSound();
    StopOwnTimer();
    timer = StartTimer(0, static_cast<uint32_t>(delay));
}

void Rocker::WMTimer(TimerEvent*, uintptr_t)
{
    StopOwnTimer();
    if (!held)
        return;
    Step();
    timer = StartTimer(0, static_cast<uint32_t>(interval));
}

void Rocker::WMLButtonUp(int32_t, int32_t)
{
    StopOwnTimer();
    if (!held)
        return;
    held = 0;
    ShowFrame(kRestFrame);
    InvalidateThisWin();
    // Another window may hold the capture by now, and it must keep it.
    if (GetCaptureWindow() == this)
        ReleaseCaptureWindow();
}

void Rocker::StepDown() { SendWindowCommand(parent, id, 0); }

void Rocker::StepUp() { SendWindowCommand(parent, id, 1); }
