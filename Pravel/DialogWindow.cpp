// Dialog behaviour: showing with or without the input grab, the modal loop, OK and Cancel.
#include "Pravel/DialogWindow.h"

#include "Pravel/Scheduler.h"
#include "Pravel/Toolkit.h"
#include "platform/window/AppWindow.h"

namespace {

// A dialog that closes itself from one of its own controls is still on that control's call
// stack, so it goes on the next timer pass instead of at once.
int32_t DeleteClosedDialog(TimerEvent*, uint32_t, int32_t, uintptr_t dialog, uint64_t)
{
    delete reinterpret_cast<DialogWindow*>(dialog);
    return 0;
}

bool DescendsFrom(BaseWindow* window, const BaseWindow* ancestor)
{
    for (BaseWindow* w = window ? window->GetParent() : nullptr; w; w = w->GetParent())
        if (w == ancestor)
            return true;
    return false;
}

} // namespace

DialogWindow::DialogWindow(BaseWindow* owner, int32_t grabInput, int32_t dialogId, int32_t px, int32_t py, int32_t pw, int32_t ph)
    : BaseWidget(dialogId, px, py, pw, ph), grab(grabInput), createdInput(SaveInputWindows())
{
    parent = owner;
    redrawCount = 0;
    focusOnHover = 0;
    RegisterRootWindow(this);
}

DialogWindow::~DialogWindow()
{
    KillCallbackTimer(DeleteClosedDialog, reinterpret_cast<uintptr_t>(this));
    // A dialog deleted while one of its controls has the focus (never shown, or not hidden)
    // hands it back rather than leaving the keyboard with nobody.
    if (Inside(GetFocusWindow())) {
        InputWindows now = SaveInputWindows();
        now.focus = Inside(createdInput.focus) ? nullptr : createdInput.focus;
        RestoreInputWindows(now);
    }
    UnregisterRootWindow(this);
    if (tile && layer)
        layer->FreeImage(tile);
    tile = nullptr;
    // The owner never held the dialog as a child, and may be gone already.
    parent = nullptr;
}

void DialogWindow::SetBackground(const char* bitmap)
{
    if (!layer)
        return;
    if (tile)
        layer->FreeImage(tile);
    tile = bitmap ? layer->LoadImage(bitmap, 1, nullptr) : nullptr;
}

bool DialogWindow::Inside(const BaseWindow* window) const
{
    return window && (window == this || DescendsFrom(const_cast<BaseWindow*>(window), this));
}

int32_t DialogWindow::ShowDialog()
{
    savedInput = SaveInputWindows();
    // What the dialog's own constructor took is not what closing it gives back.
    if (Inside(savedInput.focus))
        savedInput.focus = Inside(createdInput.focus) ? nullptr : createdInput.focus;
    if (Inside(savedInput.capture))
        savedInput.capture = Inside(createdInput.capture) ? nullptr : createdInput.capture;
    inputSaved = true;
    if (grab)
        SetModalWindow(this);
    Show();
    InvalidateWin(this);
    return 1;
}

int32_t DialogWindow::DoModal()
{
    ShowDialog();
    result = 0;
    modal = 1;
    while (result != kDialogOK && result != kDialogCancel)
        if (!RunOneTurn()) {
            if (result != kDialogOK && result != kDialogCancel) {
                OnCancel();
                Hide();
                result = kDialogCancel;
            }
            platform::PostQuitMessage(0);
        }
    return result;
}

void DialogWindow::Hide()
{
    if (!inputSaved) {
        BaseWindow::Hide();
        return;
    }
    if (grab)
        SetModalWindow(nullptr);
    BaseWindow::Hide();
    InvalidateWin(parent);
    InvalidateRootWindows();
    RestoreInputWindows(savedInput);
    inputSaved = false;
}

int32_t DialogWindow::handleCommand(int32_t command, intptr_t)
{
    const int32_t code = command & 0xFFFF;
    if (code == kDialogOK) {
        if (!Validate()) {
            OnValidateFailed();
            return 1;
        }
        OnOK();
        Hide();
        result = kDialogOK;
    } else if (code == kDialogCancel) {
        OnCancel();
        Hide();
        result = kDialogCancel;
    } else {
        return 1;
    }
    if (!modal)
        AddTimerCallback(0, DeleteClosedDialog, reinterpret_cast<uintptr_t>(this), 0);
    return 1;
}

BaseWindow* DialogWindow::FindWin(int32_t px, int32_t py)
{
    // Pop-ups that belong to the dialog (a combo box's list) float over it as root windows.
    const WindowList& roots = RootWindows();
    for (size_t i = 0; i < roots.Count(); ++i) {
        BaseWindow* r = roots.At(i);
        if (r->visible == 1 && DescendsFrom(r, this))
            if (BaseWindow* found = r->FindWin(px, py))
                return found;
    }
    for (size_t i = 0; i < children.Count(); ++i)
        if (BaseWindow* c = children.At(i); c->visible == 1)
            if (BaseWindow* found = c->FindWin(px, py))
                return found;
    for (size_t i = 0; i < overlays.Count(); ++i)
        if (BaseWindow* o = overlays.At(i); o->visible)
            if (BaseWindow* found = o->FindWin(px, py))
                return found;
    if (px >= x && px < x + w && py >= y && py < y + h)
        return this;
    return nullptr;
}

void DialogWindow::DrawBody(GxImage3* target)
{
    if (tile)
        TileBitmap(target, tile, 0, 0, w, h, 0, 12);
}
