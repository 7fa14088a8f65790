// Tool tips and hint areas.
#include "Pravel/ToolTip.h"

#include <algorithm>

#include "Pravel/Font.h"
#include "Pravel/Scheduler.h"
#include "Pravel/Toolkit.h"
#include "platform/window/AppWindow.h"

namespace {

// Shows a framed text near the pointer after a delay inside a rectangle, and takes it down when
// its time is up, on a click or when the pointer leaves. A HintArea receives the pointer events
// and owns one ToolTip, which does the timing, placing and drawing. The area hands its rectangle
// to ToolTip::Arm; the arm timer leads through WMTimer to ShowAt, whose display timer leads back
// through WMTimer to HideTip. g_current is the area that last handled a move, so that a move in
// another area can disarm it at once.
int32_t g_tipsEnabled = 1;
HintArea* g_current = nullptr;

// The value travels with the timer and tells WMTimer which phase has ended. A tip has one timer,
// so it is either waiting to show or waiting to hide, not both.
enum : uintptr_t { kDisplayTimer = 0, kArmTimer = 1 };

// The screen the tip must stay on: the top window of the owner's tree.
void ScreenSize(BaseWindow* from, int32_t& w, int32_t& h)
{
    BaseWindow* top = from;
    while (top && top->GetParent())
        top = top->GetParent();
    // A null owner, or a top window without a size yet, falls back to 800 by 600, so ShowAt has a
    // positive extent to clamp against.
    w = top && top->w > 0 ? top->w : 800;
    h = top && top->h > 0 ? top->h : 600;
}

// Lines of a tip end at line feeds.
template <typename F> void ForEachLine(const std::string& text, F visit)
{
    // The pointer given to visit is not terminated at the line's end, so the length must be used.
    // "ab\ncde" gives lengths 2 and 3; a trailing line feed gives one more, empty line.
    size_t start = 0;
    while (true) {
        const size_t end = text.find('\n', start);
        visit(text.c_str() + start, static_cast<int32_t>((end == std::string::npos ? text.size() : end) - start));
        if (end == std::string::npos)
            return;
        start = end + 1;
    }
}

} // namespace

void SetToolTipsEnabled(int32_t flag) { g_tipsEnabled = flag; }
int32_t ToolTipsEnabled() { return g_tipsEnabled; }

ToolTip::ToolTip(BaseWindow* ownerWindow, int32_t tipId, int32_t tipSide, Font* tipFont, const char* tipText)
    : BaseWidget(tipId, 0, 0, 0, 0), owner(ownerWindow), side(tipSide)
{
    if (ownerWindow && ownerWindow->layer)
        layer = ownerWindow->layer;
    // The font has to be in place before SetText below, which measures with it. A null tipFont
    // keeps the font the base class set.
    if (tipFont)
        font = tipFont;
    SetWidgetName("ToolTip");
    focusOnHover = 0;
    SetText(tipText);
    visible = 0;
    concealed = 1;
    RegisterRootWindow(this);
}

ToolTip::~ToolTip() { UnregisterRootWindow(this); }

void ToolTip::SetText(const char* newText)
{
    const std::string next = newText ? newText : "";
    // Setting the same text again stops here, so delays given through SetDelays survive it. A new
    // non-empty text resets both delays, so SetDelays has to be called after SetText.
    if (next == text)
        return;
    text = next;
    if (text.empty())
        return;
    int32_t widest = 0, height = 0, lastHeight = 0;
    ForEachLine(text, [&](const char* line, int32_t length) {
        GxPoint size{0, 0};
        if (font)
            font->MeasureText(line, length, &size);
        widest = std::max(widest, size.x);
        // Each line after the first adds the previous line's height and a gap of 1; the last line
        // is added below. Two lines of 12 give 13 + 12 + 5 = 30.
        height += lastHeight > 0 ? lastHeight + 1 : 0;
        lastHeight = size.y;
    });
    w = widest + 6;
    h = height + lastHeight + 5;
    int32_t px = 0, py = 0;
    platform::GetCursorClientPos(px, py);
    x = side == 1 ? px + 10 : px - w;
    y = py + 7;
    // 5 characters make 500, raised to 1500; 30 give 3000; 100 make 10000, cut to 6000. Limiting
    // the length to 100000 first keeps the product inside 32 bits.
    displayTime = std::clamp(static_cast<int32_t>(std::min<size_t>(text.size(), 100000)) * kPerCharacter, kMinDisplay, kMaxDisplay);
    armDelay = kArmDelay;
}

void ToolTip::SetDelays(int32_t display, int32_t arm)
{
    displayTime = display;
    armDelay = arm;
}

void ToolTip::Restart(uintptr_t userData, int32_t interval)
{
    if (timer)
        KillTimerEvent(timer);
    // The interval is unsigned for the timer, so a zero or negative delay is raised to 1 instead
    // of turning into a huge one.
    timer = StartTimer(userData, static_cast<uint32_t>(std::max(1, interval)));
}

void ToolTip::Arm(int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    // The rectangle is kept because WMTimer tests the pointer against it when the delay ends, not
    // now.
    sensitive = GxRect{left, top, right, bottom};
    Restart(kArmTimer, armDelay);
}

void ToolTip::ShowAt(int32_t px, int32_t py, bool timed)
{
    x = side == 1 ? px + 10 : px - w;
    y = py + 7;
    int32_t screenW = 0, screenH = 0;
    ScreenSize(owner, screenW, screenH);
    // The right edge is checked before the left, so a tip wider than the screen first gets a
    // negative x and then ends at 2, with the start of its text in view.
    if (x + w > screenW)
        x = screenW - w - 1;
    if (x < 0)
        x = 2;
    if (y < 0)
        y = 2;
    if (y + h > screenH)
        y = screenH - h - 1;
    // A pending timer goes even for an untimed tip; otherwise it could hide a tip that is meant to
    // stay until HideTip is called.
    if (timer)
        KillTimerEvent(timer);
    timer = nullptr;
    concealed = 0;
    visible = 1;
    InvalidateThisWin();
    if (timed)
        Restart(kDisplayTimer, displayTime);
}

void ToolTip::HideTip(bool rearm)
{
    // Read before the flags are cleared: HideTip is often called on a hidden tip, and only one
    // that was on screen needs the whole tree painted again.
    const bool wasShown = visible != 0;
    visible = 0;
    concealed = 1;
    if (timer)
        KillTimerEvent(timer);
    timer = nullptr;
    // The area under the tip is painted again from the tree's root.
    if (wasShown) {
        BaseWindow* top = owner;
        while (top && top->GetParent())
            top = top->GetParent();
        if (top)
            top->InvalidateTree();
    }
    // The short wait of 50 tests the rectangle of the last Arm again.
    if (rearm)
        Restart(kArmTimer, 50);
}

void ToolTip::WMTimer(TimerEvent*, uintptr_t userData)
{
    // Killing the timer on its first firing makes both phases one-shot.
    if (timer)
        KillTimerEvent(timer);
    timer = nullptr;
    if (userData != kArmTimer) {
        HideTip(false);
        return;
    }
    int32_t px = 0, py = 0;
    // The pointer is read afresh, because it may have left the rectangle without this tip being
    // told. The right and bottom edges are outside, so areas that touch do not both claim a point.
    const bool known = platform::GetCursorClientPos(px, py);
    if (known && px >= sensitive.left && px < sensitive.right && py >= sensitive.top && py < sensitive.bottom && !visible)
        ShowAt(px, py, true);
    else
        HideTip(false);
}

void ToolTip::WMLButtonDown(int32_t px, int32_t py)
{
    if (owner)
        owner->WMLButtonDown(px, py);
}
void ToolTip::WMLButtonUp(int32_t px, int32_t py)
{
    if (owner)
        owner->WMLButtonUp(px, py);
}
void ToolTip::WMRButtonDown(int32_t px, int32_t py)
{
    if (owner)
        owner->WMRButtonDown(px, py);
}
void ToolTip::WMRButtonUp(int32_t px, int32_t py)
{
    if (owner)
        owner->WMRButtonUp(px, py);
}

void ToolTip::WMMouseMove(int32_t, int32_t) { HideTip(false); }

void ToolTip::DrawBody(GxImage3* surface)
{
    if (text.empty() || !layer || !surface)
        return;
    layer->PushDrawState();
    layer->SetFillMode(2);
    layer->SetBackColor(backColour);
    layer->FillRectangle(surface, 0, 0, w, h);
    layer->PopDrawState();
    if (font) {
        font->SetColor(textColour);
        // Starts at 2 and steps by line height plus 1, the same spacing SetText used for h; change
        // both together or the last line leaves the frame.
        int32_t lineY = 2;
        ForEachLine(text, [&](const char* line, int32_t length) {
            GxPoint size{0, 0};
            font->MeasureText(line, length, &size);
            font->DrawText(surface, 3, lineY, line, length);
            lineY += size.y + 1;
        });
    }
    // This colour is set outside the pushed draw state, so it is saved and put back by hand.
    const uint32_t old = layer->GetForegroundColor();
    layer->SetColor(textColour);
    layer->DrawRectangle(surface, 0, 0, w - 1, h - 1);
    layer->SetColor(old);
}

HintArea::HintArea(BaseWindow* parentWindow, int32_t areaId, const char* tipText, const char* cursor, int32_t left, int32_t top, int32_t right,
                   int32_t bottom, Font* tipFont, const char* pictureFile)
    : ToolTipArea(parentWindow, areaId, left, top, right - left, bottom - top, 1), areaCursor(cursor ? cursor : ""),
      pictureName(pictureFile ? pictureFile : "")
{
    SetWidgetName("HintArea");
    // Taken from x, y, w and h after the base constructor ran, not from the arguments, because
    // under a scaled window the base has already scaled them.
    rect = GxRect{x, y, x + w, y + h};
    tip = new ToolTip(parentWindow, areaId, 1, tipFont, tipText);
    tip->HideTip(false);
}

HintArea::~HintArea()
{
    // Without this, the next area to see a move would call Disarm on a deleted object.
    if (g_current == this)
        g_current = nullptr;
    if (picture && layer)
        layer->FreeImage(picture);
    if (hoverSound && GetClickSoundServices())
        GetClickSoundServices()->ReleasePlayHandle(hoverSound);
    // A root pop-up window: the toolkit's shut-down may have deleted it already.
    if (RootWindows().Contains(tip))
        delete tip;
}

HintArea* HintArea::Current() { return g_current; }

void HintArea::DisarmCurrent(HintArea* except)
{
    if (g_current && g_current != except)
        g_current->Disarm();
    // The excepted area keeps its armed state and its tip, but stops being current too, until its
    // next move.
    g_current = nullptr;
}

void HintArea::loadMemObjects()
{
    BaseWidget::loadMemObjects();
    if (!picture && !pictureName.empty() && layer)
        picture = layer->LoadImage(pictureName.c_str(), 1, nullptr);
}

void HintArea::unloadMemObjects()
{
    if (picture && layer)
        layer->FreeImage(picture);
    // The name is kept, so loadMemObjects can bring the picture back; the null pointer is what
    // tells it to load.
    picture = nullptr;
    BaseWidget::unloadMemObjects();
}

void HintArea::WMTimer(TimerEvent* event, uintptr_t userData) { tip->WMTimer(event, userData); }

void HintArea::SetText(const char* text) { tip->SetText(text); }
void HintArea::SetTextColor(uint32_t colour) { tip->SetTextColor(colour); }
void HintArea::SetBackColor(uint32_t colour) { tip->SetBackColor(colour); }

void HintArea::SetArea(const GxRect& area)
{
    // Hit tests use rect while the window uses x, y, w and h, so both are set. A tip already armed
    // holds a copy of the old rectangle until it is armed again.
    rect = area;
    x = area.left;
    y = area.top;
    w = area.right - area.left;
    h = area.bottom - area.top;
}

void HintArea::PassButtonsTo(BaseWidget*) { passClicks = 1; }

void HintArea::SetCursorBitmap(const char* bitmap)
{
    BaseWidget::SetCursorBitmap(bitmap);
    areaCursor = bitmap ? bitmap : "";
}

void HintArea::SetPicture(const char* name)
{
    pictureName = name ? name : "";
    if (picture && layer)
        layer->FreeImage(picture);
    picture = nullptr;
    // While the area is unloaded only the name is stored, and loadMemObjects loads the picture
    // later.
    if (!unloaded && !pictureName.empty() && layer)
        picture = layer->LoadImage(pictureName.c_str(), 1, nullptr);
}

void HintArea::SetHoverSound(const char* name)
{
    ClickSoundServices* sounds = GetClickSoundServices();
    if (!sounds)
        return;
    if (hoverSound)
        sounds->ReleasePlayHandle(hoverSound);
    hoverSound = name ? sounds->PlayWaveFile(name) : nullptr;
}

void HintArea::SetTipDelays(int32_t display, int32_t arm) { tip->SetDelays(display, arm); }

bool HintArea::Check(int32_t sx, int32_t sy)
{
    const bool inside = sx >= rect.left && sx < rect.right && sy >= rect.top && sy < rect.bottom;
    if (!inside) {
        Disarm();
        return false;
    }
    if (!armed) {
        // Arm has to come before MarkArmed, since it does nothing once armed is set.
        Arm();
        MarkArmed();
    }
    return true;
}

void HintArea::Disarm()
{
    armed = 0;
    // This also kills a pending arm timer, so a tip that has not shown yet will not appear.
    tip->HideTip(false);
}

void HintArea::Arm()
{
    if (!armed && g_tipsEnabled)
        tip->Arm(rect.left, rect.top, rect.right, rect.bottom);
}

void HintArea::MarkArmed()
{
    armed = 1;
    if (!areaCursor.empty() && layer)
        layer->SetCursor(areaCursor.c_str(), true);
}

void HintArea::HideTip() { tip->HideTip(false); }

void HintArea::ShowTipAtCentre(bool timed) { tip->ShowAt((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2, timed); }

void HintArea::WarpAndShow()
{
    // The system pointer cannot be moved from here: the tip shows where it would have gone.
    ShowTipAtCentre(true);
}

bool HintArea::IsTipVisible() const { return tip->IsShown(); }

void HintArea::WMMouseMove(int32_t, int32_t)
{
    if (!g_tipsEnabled)
        return;
    if (g_current && g_current != this)
        g_current->Disarm();
    // Only the first move starts the timer; later moves do not put it off. As armed stays 1 after
    // the tip's time is up, the tip does not return until the area has been disarmed.
    if (!armed && !tip->IsShown())
        tip->Arm(rect.left, rect.top, rect.right, rect.bottom);
    MarkArmed();
    g_current = this;
}

void HintArea::WMMouseEnter(BaseWindow* previous, int32_t px, int32_t py)
{
    hovered = 1;
    InvalidateThisWin();
    ClickSoundServices* sounds = GetClickSoundServices();
    if (hoverSound && sounds && clickEnabled && ClickSoundsEnabled()) {
        if (sounds->GetSoundVolume(hoverSound) != ClickSoundVolume())
            sounds->SetSoundVolume(hoverSound, ClickSoundVolume());
        sounds->RestartSound(hoverSound);
    }
    // An area that passes its clicks on leaves the cursor alone here.
    if (passClicks)
        return;
    if (cursorName[0] && enabled && layer) {
        BaseWidget::WMMouseEnter(previous, px, py);
        return;
    }
    if (!areaCursor.empty() && layer && g_tipsEnabled)
        layer->SetCursor(areaCursor.c_str(), true);
}

void HintArea::WMMouseLeave(BaseWindow*)
{
    Disarm();
    hovered = 0;
    if (g_current == this)
        g_current = nullptr;
    if (hasSavedCursor && layer)
        layer->SetCursor(savedCursor.c_str(), true);
    // Cleared so that one saved cursor is restored once.
    hasSavedCursor = false;
    savedCursor.clear();
    if (parent)
        parent->InvalidateThisWin();
}

void HintArea::WMLButtonDown(int32_t px, int32_t py)
{
    hovered = 0;
    tip->HideTip(false);
    // The parent gets the area's command on the press, before any passed-on click.
    SendWindowCommand(parent, id, 0);
    if (passClicks && parent)
        parent->WMLButtonDown(px, py);
}

void HintArea::WMLButtonUp(int32_t px, int32_t py)
{
    if (passClicks && parent)
        parent->WMLButtonUp(px, py);
}

void HintArea::WMRButtonDown(int32_t px, int32_t py)
{
    if (passClicks && parent)
        parent->WMRButtonDown(px, py);
}

void HintArea::WMRButtonUp(int32_t px, int32_t py)
{
    if (passClicks && parent)
        parent->WMRButtonUp(px, py);
}

void HintArea::ShowToolTip(int32_t show)
{
    if (show)
        ShowTipAtCentre(false);
    else
        tip->HideTip(false);
}

void HintArea::DrawBody(GxImage3* surface)
{
    // The smaller extents crop and never stretch: a picture 40 wide in an area 100 wide covers 40.
    if (hovered && picture && layer)
        layer->DrawImage(picture, 0, 0, std::min(w, picture->width), std::min(h, picture->height), surface, 0, 0, false, 1.0f);
}

ToolTipArea* MakeHintAreaToolTip(BaseWidget* owner, int32_t id, const char* text, const char* cursorName, int32_t w, int32_t h)
{
    return new HintArea(owner, id, text, cursorName, 0, 0, w, h, nullptr, nullptr);
}
