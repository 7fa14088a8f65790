// Covered buttons.
#include "Pravel/CoveredButton.h"

#include <algorithm>

namespace {

// Runs a covered button as a state machine driven by timer ticks. WMLButtonDown takes a press only
// while nothing moves and hands it to BButton; WMTimer then moves frameIndex along the ring built
// by LinkFrames until the cycle ends in kOpen or kClosed. Finish sends the parent 10 for opened, 1
// for pressed or 11 for closed by the cover. Keep state and frameIndex in step, because a tick
// chooses what to do from both.
constexpr uint32_t kCoverStep = 100; // ms per frame where a frame has no delay of its own

} // namespace

CoveredButton::CoveredButton(BaseWindow* parentWindow, int32_t buttonId, const char* bitmapName, int32_t count, int32_t px, int32_t py,
                             int32_t stripWidth, int32_t stripHeight)
    : BButton(parentWindow, buttonId, bitmapName, count, px, py, stripWidth, stripHeight, 1)
{
    Init();
}

CoveredButton::CoveredButton(BaseWindow* parentWindow, int32_t buttonId, const char* bitmapName, int32_t count, int32_t px, int32_t py)
    : BButton(parentWindow, buttonId, bitmapName, count, px, py, 1)
{
    Init();
}

void CoveredButton::Init()
{
    state = kClosed;
    // Needs w from the base constructor, so Init runs in the constructor body.
    cover = GxRect{0, 0, w, 20};
    SetWidgetName("CoveredButton");
}

void CoveredButton::SetBlink(int32_t count, int32_t intervalMs)
{
    blinkCount = std::max(0, count);
    blinkInterval = std::max(1, intervalMs);
}

uint32_t CoveredButton::DelayOf(int32_t frame) const
{
    if (frame < 0 || frame >= frameCount)
        return kCoverStep;
    const int32_t d = frames[static_cast<size_t>(frame)].duration;
    return d > 0 ? static_cast<uint32_t>(d) : kCoverStep;
}

void CoveredButton::LinkFrames()
{
    for (int32_t i = 0; i < frameCount; ++i) {
        Frame& f = frames[static_cast<size_t>(i)];
        f.previous = (i + frameCount - 1) % frameCount;
        f.next = (i + 1) % frameCount;
        f.duration = kFrameStep;
    }
    if (frameCount <= 0)
        return;
    // Puts the frame back to match the resting state, so a disabled button shows its last frame
    // again after a reload.
    if (state == kOpen)
        frameIndex = std::clamp(openFrame - 1, 0, frameCount - 1);
    else if (state == kClosed)
        frameIndex = enabled ? 0 : frameCount - 1;
}

// Abandons a running cycle without sending its command and leaves the cover closed, even if it was
// open.
void CoveredButton::Enable(int32_t flag)
{
    const int32_t old = enabled;
    enabled = flag ? 1 : 0;
    if (frameCount > 0)
        frameIndex = enabled ? 0 : frameCount - 1;
    StopOwnTimer();
    animating = 0;
    state = kClosed;
    if (old != enabled)
        InvalidateThisWin();
}

void CoveredButton::WMLButtonDown(int32_t px, int32_t py)
{
    if (animating)
        return;
    if (!enabled) {
        pressed = 0;
        return;
    }
    if (frameCount <= 0 || timer || !InClickRect(px, py))
        return;
    if (state == kOpen && px >= cover.left && px < cover.right && py >= cover.top && py < cover.bottom)
        state = kClosing;
    // Lets the first kOpen tick of this press sound; the later ticks of the same press find the
    // flag set.
    pressSounded = 0;
    BButton::WMLButtonDown(px, py);
    animating = timer != nullptr;
}

void CoveredButton::Advance()
{
    // The wait is the delay of the frame being left, so it is noted before frameIndex moves on.
    const int32_t left = frameIndex;
    frameIndex = frames[static_cast<size_t>(frameIndex)].next;
    timer = StartTimer(0, DelayOf(left));
}

void CoveredButton::Finish(int32_t command)
{
    // Cleared before the command goes out, so a handler that runs inside the call finds the button
    // at rest.
    animating = 0;
    SendWindowCommand(parent, id, command);
}

void CoveredButton::WMTimer(TimerEvent*, uintptr_t)
{
    StopOwnTimer();
    InvalidateThisWin();
    if (frameCount <= 0) {
        animating = 0;
        return;
    }
    frameIndex = std::clamp(frameIndex, 0, frameCount - 1);
    const int32_t last = frameCount - 1;
    switch (state) {
    case kClosed:
        // With openFrame 3 the ticks show frames 1 and 2, and the next tick, finding frame 2,
        // reports the cover open.
        if (frameIndex == std::clamp(openFrame - 1, 0, last)) {
            state = kOpen;
            Finish(10);
        } else {
            Advance();
        }
        break;
    case kOpen:
        // Each press on the exposed button sounds once.
        if (!pressSounded) {
            pressSounded = 1;
            PlayClickSound();
        }
        if (frameIndex == last) {
            if (blinkCount > 0) {
                state = kBlinking;
                timer = StartTimer(0, DelayOf(frameIndex));
            } else {
                frameIndex = 0;
                state = kClosed;
                Finish(1);
            }
        } else {
            Advance();
        }
        break;
    case kBlinking:
        ++blinks;
        if (blinks < blinkCount) {
            // With blinkCount 4 the ticks show last, 0 and last, and the fourth ends the cycle.
            frameIndex = blinks % 2 ? last : 0;
            timer = StartTimer(0, static_cast<uint32_t>(blinkInterval));
        } else {
            blinks = 0;
            frameIndex = 0;
            state = kClosed;
            Finish(1);
        }
        break;
    case kClosing:
        if (frameIndex > 0) {
            const int32_t left = frameIndex;
            frameIndex = frames[static_cast<size_t>(frameIndex)].previous;
            // Reaching frame 0 ends the closing in this same tick: from frame 2, one tick shows 1
            // and the next shows 0 and sends 11.
            if (frameIndex > 0) {
                timer = StartTimer(0, DelayOf(left));
                break;
            }
        }
        state = kClosed;
        Finish(11);
        break;
    default: animating = 0; break;
    }
}
