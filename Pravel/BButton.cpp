// Bitmap buttons, cycle buttons and radio groups.
#include "Pravel/BButton.h"

#include <algorithm>

#include "Pravel/ControlBitmap.h"
#include "Pravel/Scheduler.h"
#include "Pravel/Toolkit.h"

namespace {

// The size of one frame of a strip in the current archive; 0 x 0 when it is not there.
GxPoint StripFrameSize(const char* bitmap, int32_t frames)
{
    int32_t w = 0, h = 0;
    if (frames <= 0 || !GetControlBitmapSize(bitmap, &w, &h))
        return GxPoint{0, 0};
    // Three frames 10 high with two separator rows make a strip 32 high: (32 - 3 + 1) / 3 = 10.
    return GxPoint{w, std::max(0, (h - frames + 1) / frames)};
}

} // namespace

BButton::BButton(BaseWindow* parentWindow, int32_t buttonId, const char* bitmapName, int32_t count, int32_t px, int32_t py, int32_t scale)
    : BaseWidget(parentWindow, buttonId, px, py, StripFrameSize(bitmapName, count).x, StripFrameSize(bitmapName, count).y, scale)
{
    // A strip that is not in the archive gives a button without frames.
    Init(bitmapName, w > 0 && h > 0 ? count : 0);
}

BButton::BButton(BaseWindow* parentWindow, int32_t buttonId, const char* bitmapName, int32_t count, int32_t px, int32_t py, int32_t pw,
                 int32_t ph, int32_t scale)
    : BaseWidget(parentWindow, buttonId, px, py, pw, ph, scale)
{
    Init(bitmapName, count);
}

BButton::BButton(BaseWindow* parentWindow, int32_t buttonId, int32_t px, int32_t py, int32_t pw, int32_t ph, int32_t scale)
    : BaseWidget(parentWindow, buttonId, px, py, pw, ph, scale)
{
    Init(nullptr, 0);
}

// Shared tail of the constructors. Without a name the count is ignored, the button gets no frames
// and ownsImage stays 0, so loading and unloading leave tile alone.
void BButton::Init(const char* bitmapName, int32_t count)
{
    state = kReleased;
    if (bitmapName && bitmapName[0]) {
        bitmap.assign(bitmapName, std::min(std::char_traits<char>::length(bitmapName), kMaxBitmapName));
        ownsImage = 1;
    }
    clickRect = GxRect{0, 0, w, h};
    MakeFrames(bitmap.empty() ? 0 : count);
    SetWidgetName("ButtonToggle");
}

BButton::~BButton()
{
    // The group holds plain pointers to its members, so the button has to take itself out before
    // it is gone.
    if (group)
        group->Remove(this);
    StopOwnTimer();
    if (tile && ownsImage && layer)
        layer->FreeImage(tile);
    tile = nullptr;
}

// Replaces the frames with blank ones, which drops their tool tips; next and previous stay -1
// until LinkFrames runs.
void BButton::MakeFrames(int32_t count)
{
    frameCount = std::max(0, count);
    frames.assign(static_cast<size_t>(frameCount), Frame{});
    frameIndex = 0;
}

void BButton::StopOwnTimer()
{
    if (timer)
        KillTimerEvent(timer);
    timer = nullptr;
}

// The right and bottom edges lie outside: a rectangle of 0, 0, 30, 30 takes clicks from 0 to 29.
bool BButton::InClickRect(int32_t px, int32_t py) const
{
    return px >= clickRect.left && px < clickRect.right && py >= clickRect.top && py < clickRect.bottom;
}

void BButton::ShowFrame(int32_t index)
{
    if (index >= 0 && index < frameCount)
        frameIndex = index;
}

void BButton::loadMemObjects()
{
    BaseWidget::loadMemObjects();
    // A tile that is already there is kept, so a repeated load only relinks the frames.
    if (!tile && ownsImage && !bitmap.empty() && layer) {
        if (parent && parent->scaled) {
            tile = LoadScaledBitmap(bitmap.c_str(), frameCount);
            // The button takes its scaled frames' size, so nothing of them is cut.
            if (tile && frameCount > 0) {
                // Compared before w and h change. A click area that covered the whole button
                // follows the new size, while one set by SetClickRect keeps its own coordinates.
                const bool wholeClick = clickRect.left == 0 && clickRect.top == 0 && clickRect.right == w && clickRect.bottom == h;
                w = tile->width;
                h = std::max(0, (tile->height - frameCount + 1) / frameCount);
                if (wholeClick)
                    clickRect = GxRect{0, 0, w, h};
            }
        } else {
            tile = layer->LoadImage(bitmap.c_str(), 1, nullptr);
        }
    }
    // In a plain button this also puts frameIndex back to the rest frame of the current state, so
    // the completion of an interrupted animation has to come after it.
    LinkFrames();
    if (animating && frameCount > 0) {
        // An unload interrupted the animation: the toggle completes at once.
        ShowFrame(state == kReleased ? frameCount - 1 : 0);
        FinishToggle();
    }
}

void BButton::unloadMemObjects()
{
    // Only the timer is stopped; animating keeps its value, and that is how the next
    // loadMemObjects knows that a toggle is still to be completed.
    StopOwnTimer();
    if (tile && ownsImage && layer)
        layer->FreeImage(tile);
    if (ownsImage)
        tile = nullptr;
    ClearFrameWords();
    BaseWidget::unloadMemObjects();
}

void BButton::ClearFrameWords()
{
    for (Frame& f : frames)
        f.spare = 0;
}

// Chains the frames in strip order. The -1 at either end is what makes WMTimer end the animation,
// and the rest frame is the last one when pressed and the first one otherwise.
void BButton::LinkFrames()
{
    for (int32_t i = 0; i < frameCount; ++i) {
        Frame& f = frames[static_cast<size_t>(i)];
        f.previous = i - 1;
        f.next = i + 1 < frameCount ? i + 1 : -1;
        f.duration = i + 1 < frameCount ? kFrameStep : 0;
    }
    if (frameCount > 0)
        frameIndex = state == kPressed ? frameCount - 1 : 0;
}

void BButton::WMLButtonDown(int32_t px, int32_t py)
{
    // animating is set only by the first tick, so the timer test is what refuses a second click
    // made between the press and that tick.
    if (!enabled || animating || timer || !InClickRect(px, py))
        return;
    if (soundOnPress)
        PlayClickSound();
    timer = StartTimer(0, 5);
}

// One step of the animation: forward through next when the button is being pressed, back through
// previous when it is being released. With 4 frames a press shows frames 1, 2 and 3 at 5, 65 and
// 125 ms and ends at 185 ms.
void BButton::WMTimer(TimerEvent*, uintptr_t)
{
    animating = 1;
    StopOwnTimer();
    InvalidateThisWin();
    // Without frames there is nothing to step through, so the first tick completes the toggle.
    if (frameCount <= 0) {
        FinishToggle();
        return;
    }
    const Frame& current = frames[static_cast<size_t>(std::clamp(frameIndex, 0, frameCount - 1))];
    const int32_t step = state == kReleased ? current.next : current.previous;
    if (step >= 0 && step < frameCount) {
        // The wait belongs to the frame being left. A release starts from the last frame, whose
        // duration is 0, so that wait is raised to 1 ms.
        timer = StartTimer(0, static_cast<uint32_t>(std::max(1, current.duration)));
        frameIndex = step;
        return;
    }
    FinishToggle();
}

void BButton::FinishToggle()
{
    if (frameCount > 0)
        frameIndex = std::clamp(frameIndex, 0, frameCount - 1);
    // state keeps its old value during the whole animation, because WMTimer takes its direction
    // from it; it flips only here.
    state = state == kReleased ? kPressed : kReleased;
    if (!soundOnPress)
        PlayClickSound();
    // Cleared before the report goes out, so by then the button has its final state and frame and
    // accepts clicks again.
    animating = 0;
    ApplyFrameToolTip();
    SendWindowCommand(this, id, state);
}

void BButton::MoveWindow(int32_t px, int32_t py, int32_t pw, int32_t ph)
{
    BaseWidget::MoveWindow(px, py, pw, ph);
    // Uses w and h as the base call left them, not the arguments, and replaces an area set by
    // SetClickRect, which must be set again after a move.
    clickRect = GxRect{0, 0, w, h};
}

// Jumps straight to the rest frame of the state, without animation, sound or report. A button
// without frames keeps its state, and a value that is neither pressed nor released is stored
// without changing the frame.
void BButton::SetState(int32_t value)
{
    if (frameCount <= 0)
        return;
    if (value == kReleased)
        frameIndex = 0;
    else if (value == kPressed)
        frameIndex = frameCount - 1;
    const int32_t old = state;
    state = value;
    ApplyFrameToolTip();
    if (old != value)
        InvalidateThisWin();
}

// Changes only the picture; state stays as it was, and an index out of range is ignored.
void BButton::SetFrame(int32_t index)
{
    if (index < 0 || index >= frameCount)
        return;
    frameIndex = index;
    InvalidateThisWin();
}

void BButton::SetFrameToolTip(int32_t index, const char* text)
{
    if (index < 0 || index >= frameCount || !text || !text[0])
        return;
    frames[static_cast<size_t>(index)].toolTip = text;
}

void BButton::ApplyFrameToolTip()
{
    if (frameIndex < 0 || frameIndex >= frameCount)
        return;
    const std::string& text = frames[static_cast<size_t>(frameIndex)].toolTip;
    // A frame without a text of its own leaves the tool tip of an earlier frame in place.
    if (text.empty())
        return;
    if (toolTip)
        SetToolTipText(text.c_str());
    else
        SetToolTip(text.c_str());
}

void BButton::SetClickRect(int32_t left, int32_t top, int32_t right, int32_t bottom) { clickRect = GxRect{left, top, right, bottom}; }

void BButton::DrawFrameTo(GxImage3* target, int32_t dx, int32_t dy, int32_t dw, int32_t dh, int32_t frame)
{
    if (!tile || !layer || frame < 0 || frame >= frameCount)
        return;
    // The step of h + 1 skips the separator row: with frames 10 high, frame 2 starts at row 22.
    // The size is cut to the tile and to one frame, so a larger target never shows part of the
    // next frame.
    layer->DrawImage(tile, 0, frame * (h + 1), std::min(dw, tile->width), std::min(dh, h), target, dx, dy, true, 1.0f);
}

void BButton::DrawBody(GxImage3* surface)
{
    if (frameIndex != -1)
        DrawFrameTo(surface, 0, 0, w, h, frameIndex);
}

CycleButton::CycleButton(BaseWindow* parentWindow, int32_t buttonId, const char* bitmapName, int32_t count, int32_t px, int32_t py, int32_t pw,
                         int32_t ph, int32_t cycleFlag, int32_t scale)
    : BButton(parentWindow, buttonId, bitmapName, count, px, py, pw, ph, scale), cycle(cycleFlag)
{
    // The base leaves state at kReleased, which is 2; in this class state holds a frame number, so
    // it starts again at 0.
    state = 0;
    frameIndex = 0;
    enabled = 0;
}

CycleButton::CycleButton(BaseWindow* parentWindow, int32_t buttonId, const char* bitmapName, int32_t count, int32_t px, int32_t py,
                         int32_t cycleFlag, int32_t scale)
    : BButton(parentWindow, buttonId, bitmapName, count, px, py, scale), cycle(cycleFlag)
{
    state = 0;
    frameIndex = 0;
    enabled = 0;
}

// With cycle set, a click moves to the next frame and sends no command; without it, the frame
// stays and the current state is reported.
void CycleButton::WMLButtonDown(int32_t, int32_t)
{
    if (!enabled)
        return;
    ShowToolTip(0);
    PlayClickSound();
    if (cycle) {
        frameIndex = frameCount > 0 ? (frameIndex + 1) % frameCount : 0;
        state = frameIndex;
        InvalidateThisWin();
        ApplyFrameToolTip();
    } else {
        SendWindowCommand(this, id, state);
    }
}

void CycleButton::WMTimer(TimerEvent*, uintptr_t) { StopOwnTimer(); }

// The base picks the frame from state, but here state 1 means frame 1 and would be taken for
// kPressed, jumping to the last frame. The frame shown before is therefore put back.
void CycleButton::LinkFrames()
{
    const int32_t keep = frameIndex;
    BButton::LinkFrames();
    if (keep >= 0 && keep < frameCount)
        frameIndex = keep;
}

// Unlike the base version this also sets state. SetFrame is not virtual, so a call through a
// BButton pointer runs the base version instead.
void CycleButton::SetFrame(int32_t index)
{
    if (index < 0 || index >= frameCount)
        return;
    const int32_t oldState = state, oldIndex = frameIndex;
    state = frameIndex = index;
    if (index != oldIndex && !frames[static_cast<size_t>(index)].toolTip.empty())
        ShowToolTip(0);
    ApplyFrameToolTip();
    if (state != oldState)
        InvalidateThisWin();
}

RadioGroup::RadioGroup(int32_t groupCapacity, int32_t value) : capacity(static_cast<size_t>(std::max(0, groupCapacity))), keepPressed(value)
{
    buttons.reserve(capacity);
}

int32_t RadioGroup::IndexOf(const BButton* button) const
{
    for (size_t i = 0; i < buttons.size(); ++i)
        if (buttons[i] == button)
            return static_cast<int32_t>(i);
    return -1;
}

RadioGroup::~RadioGroup()
{
    for (BButton* b : buttons)
        b->SetGroupOf(nullptr);
}

int32_t RadioGroup::Add(BButton* button)
{
    if (!button || buttons.size() >= capacity)
        return 0;
    buttons.push_back(button);
    button->SetGroupOf(this);
    return 1;
}

void RadioGroup::Remove(BButton* button)
{
    const int32_t index = IndexOf(button);
    if (index < 0)
        return;
    buttons.erase(buttons.begin() + index);
    // Indices after the removed member move down by one: with member 2 selected, removing member 0
    // makes it 1.
    if (selected == index)
        selected = -1;
    else if (selected > index)
        --selected;
}

// Releases the former selection and records the new one, but leaves the state of the given button
// to its caller. A button outside the group gives index -1, which clears the selection.
void RadioGroup::OnButtonPressed(BButton* button)
{
    const int32_t index = IndexOf(button);
    if (selected >= 0 && selected != index)
        buttons[static_cast<size_t>(selected)]->SetState(BButton::kReleased);
    selected = index;
}

// Releases the former member before pressing the new one, and does nothing for a button outside
// the group.
void RadioGroup::Select(BButton* button)
{
    const int32_t index = IndexOf(button);
    if (index < 0)
        return;
    if (selected >= 0 && buttons[static_cast<size_t>(selected)]->GetState() == BButton::kPressed)
        buttons[static_cast<size_t>(selected)]->SetState(BButton::kReleased);
    button->SetState(BButton::kPressed);
    selected = index;
}

void RadioGroup::SelectIndex(int32_t index)
{
    if (index == selected || index < 0 || index >= Count())
        return;
    Select(buttons[static_cast<size_t>(index)]);
}

void RadioGroup::ClearSelection()
{
    if (selected >= 0)
        buttons[static_cast<size_t>(selected)]->SetState(BButton::kReleased);
    selected = -1;
}

int32_t RadioGroup::GetSelectedIndex() const
{
    // A member can be released through its own SetState without the group hearing of it, so the
    // state is read from the button each time.
    if (selected < 0 || buttons[static_cast<size_t>(selected)]->GetState() != BButton::kPressed)
        return -1;
    return selected;
}

void RadioGroup::LoadAll()
{
    for (BButton* b : buttons)
        b->loadMemObjects();
}

void RadioGroup::UnloadAll()
{
    for (BButton* b : buttons)
        b->unloadMemObjects();
}
