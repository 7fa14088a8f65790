// Pop-up panels: opening, closing with the height running down, and the commands to the owner.
#include "Pravel/PopUpPanel.h"

#include <optional>

#include "Pravel/BaseWidget.h"
#include "Pravel/ControlBitmap.h"
#include "Pravel/Scheduler.h"
#include "Pravel/SolidFill.h"
#include "Pravel/Toolkit.h"

namespace {
// Opens a panel at full height as the modal window and closes it on a click or a command, then
// tells the owner. Input handlers call Close, which drops the height to 0 and calls the virtual
// Conceal, so derived panels take part. Conceal alone lets WMTimer run the height down instead.
// TakeKeys and GiveKeysBack pair up through holdsKeys and focusBefore, and topY and fullHeight
// keep the open position while y and height change.
constexpr uint32_t kStepMs = 10;
constexpr int32_t kStepPixels = 25;
} // namespace

PopUpPanel::PopUpPanel(BaseWindow* owner, const char* panelName, int32_t px, int32_t py, int32_t pw, int32_t ph, int32_t panelId)
    : BaseWindow(nullptr, panelName, px, py, pw, 0, panelId), topY(py), fullHeight(ph)
{
    // The base was given no parent, so the link is set by hand: commands reach the owner without
    // the panel being its child.
    parent = owner;
    RegisterRootWindow(this);
}

PopUpPanel::~PopUpPanel()
{
    // A panel deleted while open (the orders panel after its choice) leaves no one the keys.
    if (holdsKeys)
        GiveKeysBack();
    UnregisterRootWindow(this);
    // The owner never held the panel as a child, and may be gone already.
    parent = nullptr;
}

void PopUpPanel::SetHeight(int32_t value)
{
    // height and h must stay equal, so changes to the height go through here.
    height = value;
    h = value;
}

void PopUpPanel::Draw(int32_t force)
{
    if (height == 0)
        return;
    BaseWindow::Draw(force);
}

int32_t PopUpPanel::DrawWindow(GxImage3* target)
{
    if (!layer)
        return 0;
    FillArea(target, 0, 0, w, fullHeight, 0xffffff);
    return 1;
}

void PopUpPanel::loadMemObjects()
{
    std::optional<ArchiveScope> own;
    if (!archiveName.empty())
        own.emplace(archiveName.c_str());
    BaseWindow::loadMemObjects();
}

void PopUpPanel::SetArchiveName(const char* archive) { archiveName = archive ? std::string(archive).substr(0, 255) : std::string(); }

void PopUpPanel::Reveal()
{
    KillTimerEvent(closeTimer);
    closeTimer = nullptr;
    y = topY;
    SetHeight(fullHeight);
    if (unloaded) {
        loadMemObjects();
        unloaded = 0;
    }
    BaseWindow::Reveal();
    InvalidateWin(this);
    TakeKeys();
}

// Climbs the parent links from the window itself, so a panel owned by one of this panel's windows
// counts too. Null gives false.
bool PopUpPanel::Holds(const BaseWindow* window) const
{
    for (const BaseWindow* w = window; w; w = w->GetParent())
        if (w == this)
            return true;
    return false;
}

void PopUpPanel::TakeKeys()
{
    BaseWindow* focus = GetFocusWindow();
    // A second Reveal while open must not overwrite the remembered window, because the focus is
    // null by then.
    if (!holdsKeys && !Holds(focus))
        focusBefore = focus;
    holdsKeys = 1;
    SetModalWindow(this);
    SetFocusWindow(nullptr);
}

void PopUpPanel::GiveKeysBack()
{
    SetModalWindow(nullptr);
    RestoreInputWindows(InputWindows{focusBefore, nullptr, nullptr, nullptr});
    BaseWindow* back = GetFocusWindow();
    if (!back) {
        GxPoint at{0, 0};
        GetCursorClientPos(&at);
        if (BaseWindow* top = GetRootWindow())
            back = top->FindWin(at.x, at.y);
        // The pointer may still be over this panel, which must not get the keys it is giving up.
        if (Holds(back))
            back = nullptr;
    }
    SetFocusWindow(back);
    holdsKeys = 0;
    focusBefore = nullptr;
}

void PopUpPanel::Conceal()
{
    BaseWindow::Conceal();
    if (holdsKeys)
        GiveKeysBack();
    if (!closeTimer)
        closeTimer = AddWindowTimer(kStepMs, this, kCloseTimer, 1);
}

void PopUpPanel::WMTimer(TimerEvent* event, uintptr_t userData)
{
    if (userData != kCloseTimer || event != closeTimer)
        return;
    if (height <= kStepPixels) {
        KillTimerEvent(closeTimer);
        closeTimer = nullptr;
        SetHeight(0);
    } else {
        // With topY 200 and full height 100, the first tick gives height 75 and y 225, so the
        // bottom stays at 300. At 25 or less the next tick ends at 0.
        SetHeight(height - kStepPixels);
        // The bottom edge stays where it was.
        y = topY + fullHeight - height;
    }
    InvalidateWin(parent);
}

void PopUpPanel::Close(int32_t)
{
    SetHeight(0);
    Conceal();
    if (opener)
        opener->SetState(2);
}

void PopUpPanel::NotifyClosed()
{
    // The panel's id goes in the high half: id 3 gives 0x0003270A. The unsigned cast keeps the
    // shift defined for large ids.
    if (parent)
        parent->handleCommand(static_cast<int32_t>((static_cast<uint32_t>(id) << 16) | kPanelClosedCommand), 0);
}

void PopUpPanel::WMLButtonDown(int32_t, int32_t)
{
    Close(1);
    NotifyClosed();
}

void PopUpPanel::WMRButtonDown(int32_t, int32_t)
{
    Close(1);
    NotifyClosed();
}

int32_t PopUpPanel::handleCommand(int32_t command, intptr_t value)
{
    Close(1);
    // The owner gets the control's command first and the closing notice after it.
    SendWindowCommand(parent, command, value);
    NotifyClosed();
    return 1;
}

void PopUpPanel::MoveWindow(int32_t px, int32_t py, int32_t pw, int32_t ph)
{
    // The old corner is kept because the children's offsets are taken from it below: a child at
    // 120 in a panel moved from 100 to 300 is passed 20.
    const int32_t oldX = x, oldY = y;
    if (px != -1)
        x = px;
    if (py != -1)
        y = topY = py;
    if (pw != -1)
        w = pw;
    if (ph != -1) {
        fullHeight = ph;
        // A closed panel stays at height 0 and only remembers the new full height. One that is
        // partly open jumps to it.
        if (height > 0)
            SetHeight(ph);
    }
    for (size_t i = 0; i < children.Count(); ++i) {
        BaseWindow* c = children.At(i);
        c->MoveWindow(c->GetX() - oldX, c->GetY() - oldY, -1, -1);
    }
    InvalidateTree();
}
