// Push buttons and rollover buttons.
#include "Pravel/SimpleButton.h"

#include "Pravel/Scheduler.h"
#include "Pravel/Toolkit.h"

// Runs a bitmap button from press to release. Two values describe it: state holds the logical
// pressed or released, frameIndex the look on show, and GetState answers from the look. A press
// takes the mouse capture and picks the new state by toggleMode; push mode sends its command at
// the release, the other modes during the press. With auto-repeat on, a timer sends further
// commands while a push button is held. The rollover button adds a highlight frame and a sound
// when the pointer enters.
SimpleButton::SimpleButton(BaseWindow* parentWindow, int32_t buttonId, int32_t px, int32_t py, int32_t pw, int32_t ph, const char* bitmapName,
                           int32_t count, int32_t mode)
    : BButton(parentWindow, buttonId, bitmapName, count, px, py, pw, ph, 1)
{
    Init(mode);
}

SimpleButton::SimpleButton(BaseWindow* parentWindow, int32_t buttonId, int32_t px, int32_t py, const char* bitmapName, int32_t count,
                           int32_t mode)
    : BButton(parentWindow, buttonId, bitmapName, count, px, py, 1)
{
    Init(mode);
}

// Has to run after the base constructor, because clickRect is built from the final w and h.
void SimpleButton::Init(int32_t mode)
{
    toggleMode = mode;
    enabled = 1;
    state = kReleased;
    group = nullptr;
    SetWidgetName("SimpleButton");
    clickRect = GxRect{0, 0, w, h};
}

// Only stores the values, in milliseconds; the next press starts the timer, which turns a delay of
// zero or less into 1.
void SimpleButton::SetAutoRepeat(int32_t firstDelay, int32_t interval)
{
    repeatDelay = firstDelay;
    repeatInterval = interval;
    autoRepeat = 1;
}

// Any frame but 0 counts as pressed, so a disabled button on frame 2 answers kPressed whatever its
// state field holds.
int32_t SimpleButton::GetState() { return frameIndex == 0 ? kReleased : kPressed; }

void SimpleButton::SetState(int32_t value)
{
    // Without frames the value is dropped, not kept for a later load.
    if (frameCount <= 0)
        return;
    // Other values are stored below but leave the frame alone; a one-frame strip stays on frame 0
    // even when pressed.
    if (value == kReleased)
        frameIndex = 0;
    else if (value == kPressed)
        frameIndex = 1 < frameCount ? 1 : 0;
    const int32_t old = state;
    state = value;
    ApplyFrameToolTip();
    if (old != value)
        InvalidateThisWin();
}

void SimpleButton::Enable(int32_t flag)
{
    const int32_t old = enabled;
    enabled = flag;
    // Enabling shows frame 0 whatever state holds; disabling changes the look only if the strip
    // has a third frame.
    if (flag)
        frameIndex = 0;
    else if (frameCount >= 3)
        frameIndex = 2;
    ApplyFrameToolTip();
    if (old != flag)
        InvalidateThisWin();
}

void SimpleButton::LinkFrames()
{
    // Every load links the frames again; the look the button showed (pressed, disabled) stays.
    const int32_t shown = frameIndex;
    BButton::LinkFrames();
    // A push button never animates: its frames are fixed looks.
    for (Frame& f : frames)
        f.next = f.previous = -1;
    // The saved index may not exist in the strip just linked; frame 0 shows then.
    if (frameCount > 0)
        frameIndex = shown >= 0 && shown < frameCount ? shown : 0;
    // A button disabled before its frames were loaded shows its disabled look once they are.
    if (!enabled && frameCount >= 3)
        frameIndex = 2;
    ApplyFrameToolTip();
}

void SimpleButton::WMLButtonDown(int32_t px, int32_t py)
{
    ShowToolTip(0);
    // A pressed member of a group that keeps one pressed ignores the click before any capture,
    // sound or command.
    if (state == kPressed && group && group->KeepsPressed())
        return;
    if (!enabled || !InClickRect(px, py)) {
        pressed = 0;
        return;
    }
    SetCaptureWindow(this);
    pressed = 1;
    const int32_t old = state;
    int32_t newState = kPressed;
    if (toggleMode == kLatch && old == kPressed)
        newState = kPressed;
    else if (toggleMode == kToggle && old == kPressed)
        newState = kReleased;
    // Only a latch that is already down counts as unchanged, so it makes no sound and sends
    // nothing.
    const bool changed = !(toggleMode == kLatch && old == kPressed);
    state = newState;
    if (group)
        group->OnButtonPressed(this);
    if (frameCount > 0)
        frameIndex = newState == kPressed ? (frameCount > 1 ? 1 : 0) : 0;
    ApplyFrameToolTip();
    InvalidateThisWin();
    if (changed || toggleMode == kPush || toggleMode == kToggle)
        PlayClickSound();
    if (autoRepeat) {
        StopOwnTimer();
        timer = StartTimer(0, static_cast<uint32_t>(repeatDelay > 0 ? repeatDelay : 1));
    }
    // Outside push mode the click is finished within the press: the inner call drops the capture,
    // pressed and any repeat timer, then returns before its push part. The command carries the new
    // state, 1 for pressed or 2 for released.
    if (toggleMode != kPush && changed) {
        WMLButtonUp(0, 0);
        SendWindowCommand(this, id, state);
    }
}

void SimpleButton::WMLButtonUp(int32_t, int32_t)
{
    if (autoRepeat)
        StopOwnTimer();
    // A refused press, or one already finished inside WMLButtonDown, left pressed at 0, so its
    // release sends nothing.
    if (!enabled || !pressed) {
        pressed = 0;
        return;
    }
    pressed = 0;
    ReleaseCaptureWindow();
    if (toggleMode != kPush)
        return;
    // Look and state return to released before the command, so a handler that reads the button
    // finds it up.
    InvalidateThisWin();
    frameIndex = 0;
    state = kReleased;
    ApplyFrameToolTip();
    // Sent wherever the pointer is at the release.
    SendWindowCommand(this, id, 0);
}

void SimpleButton::WMTimer(TimerEvent*, uintptr_t)
{
    // Restarted before the command goes out, since its handler may act on the button.
    StopOwnTimer();
    // The press waited repeatDelay for the first tick; from here on the interval applies, with 1
    // as the least.
    timer = StartTimer(0, static_cast<uint32_t>(repeatInterval > 0 ? repeatInterval : 1));
    PlayClickSound();
    SendWindowCommand(this, id, 0);
}

RolloverButton::RolloverButton(BaseWindow* parentWindow, int32_t buttonId, int32_t px, int32_t py, int32_t pw, int32_t ph, const char* bitmapName,
                               int32_t count, int32_t mode)
    : SimpleButton(parentWindow, buttonId, px, py, pw, ph, bitmapName, count, mode)
{
}

RolloverButton::RolloverButton(BaseWindow* parentWindow, int32_t buttonId, int32_t px, int32_t py, const char* bitmapName, int32_t count,
                               int32_t mode)
    : SimpleButton(parentWindow, buttonId, px, py, bitmapName, count, mode)
{
}

RolloverButton::~RolloverButton()
{
    // The button owns this handle and can hand it back only while sound services exist.
    if (hoverSound && GetClickSoundServices())
        GetClickSoundServices()->ReleasePlayHandle(hoverSound);
    hoverSound = nullptr;
}

void RolloverButton::WMMouseEnter(BaseWindow* previous, int32_t px, int32_t py)
{
    // Only an enabled button resting on frame 0 lights up, and its strip needs at least four
    // frames. The sound depends on the highlight, so a pressed button entered again stays quiet.
    if (enabled && frameIndex == 0 && frameCount > kHighlightFrame) {
        frameIndex = kHighlightFrame;
        InvalidateThisWin();
        ClickSoundServices* sounds = GetClickSoundServices();
        if (hoverSound && sounds && clickEnabled && ClickSoundsEnabled()) {
            if (sounds->GetSoundVolume(hoverSound) != ClickSoundVolume())
                sounds->SetSoundVolume(hoverSound, ClickSoundVolume());
            sounds->RestartSound(hoverSound);
        }
    }
    BaseWidget::WMMouseEnter(previous, px, py);
}

void RolloverButton::WMMouseLeave(BaseWindow* next)
{
    // Any look other than the highlight, such as pressed, survives the pointer leaving.
    if (enabled && frameIndex == kHighlightFrame) {
        frameIndex = 0;
        InvalidateThisWin();
    }
    BaseWidget::WMMouseLeave(next);
}

void RolloverButton::SetState(int32_t value)
{
    if (frameCount <= 0)
        return;
    if (value == kReleased)
        frameIndex = 0;
    else if (value == kPressed)
        frameIndex = 1;
    const int32_t old = state;
    state = value;
    if (old != value)
        InvalidateThisWin();
}

void RolloverButton::SetHoverSound(const char* name)
{
    ClickSoundServices* sounds = GetClickSoundServices();
    if (!sounds)
        return;
    // The old handle goes back before it is replaced; a null name leaves the button without a
    // hover sound.
    if (hoverSound)
        sounds->ReleasePlayHandle(hoverSound);
    hoverSound = name ? sounds->PlayWaveFile(name) : nullptr;
}
