// Window tree: construction, drawing, show and hide, moving, hit testing and message dispatch.
#include "Pravel/BaseWindow.h"

#include <cstring>
#include <unordered_set>
#include <vector>

#include "Pravel/BackgroundLoad.h"
#include "Pravel/Scheduler.h"
#include "Pravel/Toolkit.h"
#include "platform/window/AppWindow.h"

namespace {

// Windows alive now: a command posted to a window that is deleted before the message arrives
// must not reach it. Defined before the root list, so that it outlives the
// deletions at exit.
std::unordered_set<const BaseWindow*> g_alive;

// Deletes the root pop-up windows still registered at process exit, each once.
struct RootList {
    WindowList list{false};
    ~RootList()
    {
        // Takes the first entry afresh on each turn, because deleting one window may unregister
        // others and would upset an index.
        while (BaseWindow* w = list.At(0)) {
            list.Remove(w);
            delete w;
        }
    }
};
RootList g_roots;

// The window that gets keys and the mouse wheel. Null when there is none.
BaseWindow* g_focus = nullptr;
// When set, mouse input is looked up from this window instead of from the one that dispatches.
BaseWindow* g_capture = nullptr;
BaseWindow* g_hover = nullptr;
// The saved pair is what RestoreFocusWindow and ReleaseCaptureWindow go back to; SetModalWindow
// sets both.
BaseWindow* g_savedFocus = nullptr;
BaseWindow* g_savedCapture = nullptr;
int32_t g_lastMouseX = -1, g_lastMouseY = -1;
platform::AppWindow* g_appWindow = nullptr;
// How many draws an invalidated window gets before it rests. InvalidateThisWin sets the window's
// count to this, and each draw takes one off.
int32_t g_redrawPasses = 2;
// For this and the wheel message, 0 means none is registered, and the dispatcher tests for that
// first.
uint32_t g_commandMessage = 0;
uint32_t g_wheelMessage = 0;

// Zeroes the buffer and copies at most size - 1 characters, so the name is terminated even when
// cut; null gives an empty name.
void CopyName(char* out, size_t size, const char* name)
{
    std::memset(out, 0, size);
    if (name)
        std::strncpy(out, name, size - 1);
}

// Virtual key codes that DispatchKeyMessage offers again as characters when nobody took the key
// press. Arrows (37 to 40) and F1 to F12 (112 to 123) are among them, for which Windows sends no
// WM_CHAR.
bool IsSpecialKey(int32_t vk)
{
    return (vk >= 1 && vk <= 4) || vk == 12 || (vk >= 16 && vk <= 20) || (vk >= 33 && vk <= 40) || vk == 45 || vk == 46 ||
           (vk >= 112 && vk <= 123);
}

// The key state's top bit means held, which makes the signed value negative.
bool KeyHeld(int32_t vk) { return platform::GetKeyState(vk) < 0; }

// Ctrl with Alt but without Shift counts as plain, 0, because Windows reports AltGr as that pair
// and it types ordinary characters. Ctrl with Shift gives 6 whatever Alt does.
int32_t CharKind()
{
    const bool ctrl = KeyHeld(platform::VK_CONTROL), shift = KeyHeld(platform::VK_SHIFT), alt = KeyHeld(platform::VK_MENU);
    if (ctrl && shift)
        return 6;
    if (ctrl && !alt)
        return 5;
    return 0;
}

using KeySlot = int32_t (BaseWindow::*)(int32_t, intptr_t);

// Down-type keys climb the parents while nobody handles them.
int32_t Bubble(BaseWindow* w, KeySlot slot, int32_t a, intptr_t b)
{
    // The parent is read only after the handler answered 0, so a handler that deletes its window
    // must answer nonzero.
    for (; w; w = w->GetParent())
        if ((w->*slot)(a, b))
            return 1;
    return 0;
}

// Up-type keys: a window with a parent counts as having consumed it.
int32_t BubbleUp(BaseWindow* w, KeySlot slot, int32_t a, intptr_t b)
{
    if (!w)
        return 0;
    if ((w->*slot)(a, b))
        return 1;
    if (!w->GetParent())
        return 0;
    // The parents are still offered the key, but their answer is dropped. For an unhandled key a
    // child window reports 1, a window without a parent 0.
    BubbleUp(w->GetParent(), slot, a, b);
    return 1;
}

} // namespace

// At 0, DispatchWindowMessage swallows key presses and characters that come from a key being held
// down.
uint8_t KeyRepeatEnabled = 1;

BaseWindow::BaseWindow() : layer(GetGraphicsContext())
{
    g_alive.insert(this);
    if (layer)
        surface = layer->CreateImage(0, 0, 16, 4, nullptr);
    InvalidateThisWin();
}

// The layer is the one passed in, else the parent's, else the library's. The position is relative
// to the parent but stored as a screen position: 10 under a parent at 30 becomes 40. The parent is
// only remembered here; joining its list takes AddChild or AddOverlay.
BaseWindow::BaseWindow(BaseWindow* parentWindow, const char* windowName, int32_t px, int32_t py, int32_t pw, int32_t ph, int32_t windowId,
                       GxLayer3Base* ownLayer)
    : layer(ownLayer ? ownLayer : parentWindow && parentWindow->layer ? parentWindow->layer : GetGraphicsContext()),
      x(px + (parentWindow ? parentWindow->x : 0)), y(py + (parentWindow ? parentWindow->y : 0)), w(pw), h(ph), id(windowId),
      parent(parentWindow)
{
    g_alive.insert(this);
    CopyName(name, sizeof name, windowName);
    if (layer)
        surface = layer->CreateImage(0, 0, 16, 4, nullptr);
    InvalidateThisWin();
}

// Cuts every tie that could lead back to this window before its children are deleted and its
// surface is freed.
BaseWindow::~BaseWindow()
{
    // From here on a posted command or a restored input state treats this address as gone.
    g_alive.erase(this);
    CancelBackgroundLoads(this);
    // A hidden window has already freed its images. The call names the class because the derived
    // part no longer exists at this point.
    if (!unloaded)
        BaseWindow::unloadMemObjects();
    // Later input would otherwise be dispatched through a pointer to a deleted window.
    for (BaseWindow** ref : {&g_focus, &g_capture, &g_hover, &g_savedFocus, &g_savedCapture})
        if (*ref == this)
            *ref = nullptr;
    KillAllWindowTimers(this);
    g_roots.list.Remove(this);
    // A window deleted on its own leaves no dangling entry in its parent.
    if (parent) {
        parent->children.Remove(this);
        parent->overlays.Remove(this);
        if (parent->popup == this)
            parent->popup = nullptr;
    }
    // Children and overlays go whatever the lists' owns flags say; each is unlinked first.
    for (WindowList* list : {&children, &overlays})
        while (BaseWindow* child = list->At(0)) {
            list->Remove(child);
            // Keeps the child's destructor away from the lists of a parent that is itself being
            // destroyed.
            child->parent = nullptr;
            delete child;
        }
    // The surface goes back to the layer that made it, so the layer must outlive its windows.
    if (layer && surface)
        layer->FreeImage(surface);
    surface = nullptr;
}

int32_t BaseWindow::GetKind() { return 0; }
int32_t BaseWindow::GetTypeCode() { return 17; }

void BaseWindow::Draw(int32_t force)
{
    if (!visible)
        return;
    if (redrawCount > 0 || force) {
        // A forced draw at a count of 0 leaves it at 0.
        if (redrawCount > 0)
            --redrawCount;
        DrawWindow(GetClippingImage());
    }
    // Children are painted after the window and overlays after the children, so each group covers
    // the one before. A child's own count decides whether it paints, even when its parent is at
    // rest.
    for (size_t i = 0; i < children.Count(); ++i)
        if (BaseWindow* c = children.At(i); c->visible)
            c->Draw(force);
    for (size_t i = 0; i < overlays.Count(); ++i)
        if (BaseWindow* o = overlays.At(i); o->visible)
            o->Draw(force);
    if (!parent)
        for (size_t i = 0; i < g_roots.list.Count(); ++i)
            if (BaseWindow* r = g_roots.list.At(i); r != this && r->visible && r->layer == layer)
                r->Draw(force);
}

int32_t BaseWindow::DrawWindow(GxImage3* target)
{
    if (!background || !layer)
        return 0;
    // The target is clipped to the window, so 0, 0 is the window's own corner.
    layer->DrawImageTo(background, 0, 0, target, 0, 0, false);
    return 1;
}

void BaseWindow::Show()
{
    // Images are loaded before the window becomes visible, and only if they were dropped since the
    // last load.
    if (unloaded) {
        loadMemObjects();
        unloaded = 0;
    }
    SetVisibleRecursive(1);
}

void BaseWindow::Hide()
{
    SetVisibleRecursive(0);
    // unloadMemObjects marks only the windows below this one, so this window's own flag is set
    // here. It also makes a second Hide skip the unloading.
    if (!unloaded) {
        unloadMemObjects();
        unloaded = 1;
    }
}

void BaseWindow::SetVisibleRecursive(int32_t flag)
{
    // A concealed window stays hidden when its parent is shown, and its whole subtree with it;
    // only Reveal brings it back. Hiding passes through regardless.
    if (flag && concealed)
        return;
    visible = flag;
    InvalidateTree();
    // The popup goes through Show and Hide, not just the flag, so its images are loaded and freed
    // along with its visibility.
    if (popup) {
        if (flag)
            popup->Show();
        else
            popup->Hide();
    }
    for (size_t i = 0; i < children.Count(); ++i) {
        BaseWindow* c = children.At(i);
        c->SetVisibleRecursive(flag);
    }
}

void BaseWindow::loadMemObjects()
{
    // An image already present is kept, so a bitmap name changed meanwhile takes effect only after
    // an unload.
    if (!background && bitmapName[0] && layer)
        background = scaled ? LoadScaledBitmap(bitmapName, -1) : layer->LoadImage(bitmapName, 1, nullptr);
    for (size_t i = 0; i < children.Count(); ++i) {
        BaseWindow* c = children.At(i);
        c->loadMemObjects();
        // The child's images are now in memory, so a later Show on the child must not load them
        // again.
        c->unloaded = 0;
    }
    if (popup) {
        popup->loadMemObjects();
        popup->unloaded = 0;
    }
}

void BaseWindow::unloadMemObjects()
{
    // An unloaded window gets no image from a load still running for it.
    CancelBackgroundLoads(this);
    if (background && layer)
        layer->FreeImage(background);
    background = nullptr;
    for (WindowList* list : {&children, &overlays})
        for (size_t i = 0; i < list->Count(); ++i) {
            BaseWindow* c = list->At(i);
            c->unloadMemObjects();
            // Marks the child so that showing it on its own loads its images again.
            c->unloaded = 1;
        }
}

void BaseWindow::WMTimer(TimerEvent*, uintptr_t) {}
void BaseWindow::WMLButtonDown(int32_t, int32_t) {}
void BaseWindow::WMLButtonUp(int32_t, int32_t) {}

void BaseWindow::WMMouseEnter(BaseWindow*, int32_t, int32_t)
{
    if (layer)
        layer->SetCursor(GetDefaultCursorName(), true);
}

void BaseWindow::WMMouseLeave(BaseWindow* next)
{
    // Passes the focus to the window being entered; with none there, the focus is cleared.
    if (focusOnHover)
        SetFocusWindow(next);
}

void BaseWindow::WMMouseMove(int32_t, int32_t) {}
int32_t BaseWindow::WMChar(int32_t, int32_t) { return 0; }
int32_t BaseWindow::WMKeyDown(int32_t, intptr_t) { return 0; }
int32_t BaseWindow::WMKeyUp(int32_t, intptr_t) { return 0; }
int32_t BaseWindow::WMSysKeyDown(int32_t, intptr_t) { return 0; }
int32_t BaseWindow::WMSysKeyUp(int32_t, intptr_t) { return 0; }
void BaseWindow::WMRButtonDown(int32_t, int32_t) {}
void BaseWindow::WMRButtonUp(int32_t, int32_t) {}
void BaseWindow::WMSetFocus() {}
void BaseWindow::WMKillFocus() {}
void BaseWindow::WMMouseWheel(uintptr_t, intptr_t) {}
int32_t BaseWindow::handleCommand(int32_t, intptr_t) { return 0; }
int32_t BaseWindow::handleScroll(int32_t, intptr_t) { return 0; }
intptr_t BaseWindow::handleMessage(uint32_t, uintptr_t, intptr_t) { return 0; }
// Sets the count instead of adding to it, so repeated calls before a draw cost no extra painting.
void BaseWindow::InvalidateThisWin() { redrawCount = g_redrawPasses; }

void BaseWindow::GetCursorClientPos(GxPoint* point)
{
    if (!point)
        return;
    int32_t cx = 0, cy = 0;
    platform::GetCursorClientPos(cx, cy);
    *point = GxPoint{cx, cy};
}

// Takes a position relative to the parent, with -1 keeping a value, and carries the windows below
// along.
void BaseWindow::MoveWindow(int32_t nx, int32_t ny, int32_t nw, int32_t nh)
{
    // The old corner is needed after x and y change, to work out how far each child lies from it.
    const int32_t oldX = x, oldY = y;
    const int32_t baseX = parent ? parent->x : 0, baseY = parent ? parent->y : 0;
    if (nx != -1)
        x = nx + baseX;
    if (ny != -1)
        y = ny + baseY;
    if (nw != -1)
        w = nw;
    if (nh != -1)
        h = nh;
    for (size_t i = 0; i < children.Count(); ++i) {
        BaseWindow* c = children.At(i);
        // Children hold screen positions, so the offset from the old corner is passed and the
        // child adds the new corner. When a window goes from 40 to 130, a child at 45 passes 5 and
        // lands at 135.
        c->MoveWindow(c->GetX() - oldX, c->GetY() - oldY, -1, -1);
    }
    for (size_t i = 0; i < overlays.Count(); ++i) {
        BaseWindow* o = overlays.At(i);
        o->MoveWindow(o->x - oldX, o->y - oldY, -1, -1);
    }
    InvalidateTree();
}

void BaseWindow::Conceal()
{
    // Makes SetVisibleRecursive leave this window hidden when the parent is next shown.
    concealed = 1;
    visible = 0;
    // The parent has to paint over the place this window leaves; for a window without a parent
    // this does nothing.
    InvalidateWin(parent);
}

void BaseWindow::Reveal()
{
    concealed = 0;
    visible = 1;
    InvalidateTree();
    for (size_t i = 0; i < children.Count(); ++i)
        children.At(i)->Reveal();
}

BaseWindow* BaseWindow::FindWin(int32_t px, int32_t py)
{
    if (!parent)
        for (size_t i = 0; i < g_roots.list.Count(); ++i) {
            BaseWindow* r = g_roots.list.At(i);
            if (r != this && r->visible)
                if (BaseWindow* found = r->FindWin(px, py))
                    return found;
        }
    // Goes from last to first because later children are painted on top. Children are asked before
    // this window's own rectangle is tested, so one that sticks out of its parent can still be
    // hit.
    for (size_t i = children.Count(); i-- > 0;) {
        BaseWindow* c = children.At(i);
        if (c && c->visible)
            if (BaseWindow* found = c->FindWin(px, py))
                return found;
    }
    for (size_t i = 0; i < overlays.Count(); ++i) {
        BaseWindow* o = overlays.At(i);
        if (o->visible)
            if (BaseWindow* found = o->FindWin(px, py))
                return found;
    }
    // The right and bottom edges are outside: x 10 with width 50 covers 10 to 59, so neighbours
    // that touch never share a point.
    if (px >= x && px < x + w && py >= y && py < y + h)
        return this;
    return nullptr;
}

void BaseWindow::ShowToolTip(int32_t) {}

// With a capture the search starts at the capturing window, and a miss yields that window itself,
// so a drag that leaves it is still delivered there.
BaseWindow* BaseWindow::ButtonTarget(int32_t sx, int32_t sy)
{
    if (g_capture) {
        BaseWindow* t = g_capture->FindWin(sx, sy);
        return t ? t : g_capture;
    }
    return FindWin(sx, sy);
}

int32_t BaseWindow::DispatchLButtonDown(int32_t sx, int32_t sy)
{
    BaseWindow* t = ButtonTarget(sx, sy);
    if (!t)
        return 0;
    // Handlers get positions relative to the window: a click at 130, 70 on a window at 128, 64
    // arrives as 2, 6. The target is not used after the call, so the handler may delete it.
    t->WMLButtonDown(sx - t->GetX(), sy - t->GetY());
    return 1;
}

int32_t BaseWindow::DispatchLButtonUp(int32_t sx, int32_t sy)
{
    BaseWindow* t = ButtonTarget(sx, sy);
    if (!t)
        return 0;
    t->WMLButtonUp(sx - t->GetX(), sy - t->GetY());
    return 1;
}

int32_t BaseWindow::Reserved37(intptr_t) { return 0; }

int32_t BaseWindow::DispatchRButtonDown(int32_t sx, int32_t sy)
{
    BaseWindow* t = ButtonTarget(sx, sy);
    if (!t)
        return 0;
    t->WMRButtonDown(sx - t->GetX(), sy - t->GetY());
    return 1;
}

int32_t BaseWindow::DispatchRButtonUp(int32_t sx, int32_t sy)
{
    BaseWindow* t = ButtonTarget(sx, sy);
    if (!t)
        return 0;
    t->WMRButtonUp(sx - t->GetX(), sy - t->GetY());
    return 1;
}

int32_t BaseWindow::DispatchMouseMove(int32_t sx, int32_t sy)
{
    BaseWindow* t = ButtonTarget(sx, sy);
    const int32_t lx = t ? sx - t->GetX() : 0, ly = t ? sy - t->GetY() : 0;
    if (t != g_hover) {
        // The old window is told first, so a widget puts back the pointer it replaced before the
        // new one saves the current pointer as its own to restore.
        if (g_hover)
            g_hover->WMMouseLeave(t);
        if (!t)
            return 0;
        // Read after the leave call: if that handler deleted the old window, the destructor has
        // already set g_hover to null.
        BaseWindow* previous = g_hover;
        if (t->focusOnHover)
            SetFocusWindow(t);
        t->WMMouseEnter(previous, lx, ly);
    }
    if (!t)
        return 0;
    if (lx != g_lastMouseX || ly != g_lastMouseY) {
        g_lastMouseX = lx;
        g_lastMouseY = ly;
        t->WMMouseMove(lx, ly);
        g_hover = t;
    }
    return 1;
}

int32_t BaseWindow::GetX() { return x; }
int32_t BaseWindow::GetY() { return y; }

// Only lists the window; its parent pointer comes from its constructor. The destructor deletes
// whatever is still listed.
void BaseWindow::AddChild(BaseWindow* window)
{
    if (window)
        children.Append(window);
}

// Unlinks without deleting, so the caller takes over the window. Its parent pointer stays as it
// was.
int32_t BaseWindow::RemoveChild(BaseWindow* window) { return children.Remove(window) ? 1 : 0; }

void BaseWindow::AddOverlay(BaseWindow* window)
{
    if (window)
        overlays.Append(window);
}

int32_t BaseWindow::RemoveOverlay(BaseWindow* window)
{
    if (popup == window)
        popup = nullptr;
    return overlays.Remove(window) ? 1 : 0;
}

// The window keeps its screen position, since x and y are not relative to the parent. One without
// a parent is left alone.
void BaseWindow::Reparent(BaseWindow* window, BaseWindow* newParent, bool asOverlay)
{
    if (!window || !window->parent || !newParent)
        return;
    if (!window->parent->children.Remove(window))
        window->parent->RemoveOverlay(window);
    window->parent = newParent;
    if (asOverlay)
        newParent->overlays.Append(window);
    else
        newParent->children.Append(window);
}

// Null detaches the present popup. The popup is only pointed to, not put in a list, so this call
// does not make the window its owner.
void BaseWindow::AttachPopup(BaseWindow* window)
{
    if (window == popup)
        return;
    // Under a hidden window the popup is not shown yet; SetVisibleRecursive shows it together with
    // this window.
    if (window && visible)
        window->Show();
    if (popup)
        popup->Hide();
    popup = window;
}

// Looks at direct children only, hidden ones included, whereas FindWinById searches the depth of
// the tree but passes over hidden windows.
BaseWindow* BaseWindow::FindChildById(int32_t wanted)
{
    for (size_t i = 0; i < children.Count(); ++i)
        if (children.At(i)->id == wanted)
            return children.At(i);
    return nullptr;
}

BaseWindow* BaseWindow::FindWinById(int32_t wanted)
{
    if (!parent)
        for (size_t i = 0; i < g_roots.list.Count(); ++i) {
            BaseWindow* r = g_roots.list.At(i);
            if (r != this && r->visible)
                if (BaseWindow* found = r->FindWinById(wanted))
                    return found;
        }
    for (WindowList* list : {&children, &overlays})
        for (size_t i = 0; i < list->Count(); ++i) {
            BaseWindow* c = list->At(i);
            if (c->visible)
                if (BaseWindow* found = c->FindWinById(wanted))
                    return found;
        }
    // The window's own id is compared last, so a visible window below it with the same id is found
    // first.
    return id == wanted ? this : nullptr;
}

bool BaseWindow::SetBitmapName(const char* bitmap)
{
    if (!bitmap || !bitmap[0]) {
        bitmapName[0] = 0;
        return true;
    }
    // A name that fills the buffer would leave no room for the terminator; it is refused and the
    // old name stays.
    if (std::strlen(bitmap) >= sizeof bitmapName)
        return false;
    CopyName(bitmapName, sizeof bitmapName, bitmap);
    return true;
}

void BaseWindow::GetWindowRect(const BaseWindow* window, GxRect* rect)
{
    if (window && rect)
        *rect = GxRect{window->x, window->y, window->x + window->w, window->y + window->h};
}

void BaseWindow::GetClientRect(const BaseWindow* window, GxRect* rect)
{
    if (window && rect)
        *rect = GxRect{0, 0, window->w - 1, window->h - 1};
}

GxImage3* BaseWindow::GetClippingImage()
{
    // The surface is aimed afresh at each call, so it follows moves and size changes without being
    // told of them.
    if (layer && surface)
        layer->MakeClipImage(nullptr, surface, x, y, w, h);
    return surface;
}

// The timer is registered for this window, so the destructor's KillAllWindowTimers ends it if
// StopTimer was not called.
TimerEvent* BaseWindow::StartTimer(uintptr_t userData, uint32_t interval) { return AddWindowTimer(interval, this, userData, 1); }
void BaseWindow::StopTimer(TimerEvent* event) { KillTimerEvent(event); }

void BaseWindow::InvalidateTree()
{
    InvalidateThisWin();
    for (WindowList* list : {&children, &overlays})
        for (size_t i = 0; i < list->Count(); ++i)
            if (BaseWindow* c = list->At(i); c->visible)
                c->InvalidateTree();
}

void BaseWindow::InvalidateWin(BaseWindow* window)
{
    if (!window)
        return;
    window->InvalidateTree();
    // Registered roots are painted after the main tree and lie over it, so a repaint beneath them
    // means painting them again.
    if (!g_roots.list.Contains(window))
        InvalidateRootWindows();
}

void BaseWindow::InvalidateWinById(int32_t wanted)
{
    BaseWindow* found = FindWinById(wanted);
    if (!found)
        return;
    found->InvalidateThisWin();
    if (!found->parent)
        InvalidateRootWindows();
}

void BaseWindow::InvalidateAt(int32_t px, int32_t py)
{
    if (BaseWindow* found = FindWin(px, py))
        found->InvalidateTree();
}

intptr_t BaseWindow::DispatchWindowMessage(uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    using namespace platform;
    const bool keyOrChar = message >= WM_KEYDOWN && message <= WM_SYSDEADCHAR;
    // Windows sets the was-down bit on every key release, so releases are exempt; otherwise they
    // would be swallowed too.
    if (keyOrChar && message != WM_KEYUP && message != WM_SYSKEYUP && !KeyRepeatEnabled &&
        (static_cast<uint32_t>(lParam) & kKeyDataWasDown))
        return 1;
    if (keyOrChar)
        return DispatchKeyMessage(message, wParam, lParam);
    const uintptr_t l = static_cast<uintptr_t>(lParam);
    switch (message) {
    // Read as signed, because a captured mouse left of or above the client area reports negative
    // positions: 0xFFFB is -5.
    case WM_MOUSEMOVE: return DispatchMouseMove(static_cast<int16_t>(LowWord(l)), static_cast<int16_t>(HighWord(l)));
    case WM_LBUTTONDOWN: return DispatchLButtonDown(static_cast<int32_t>(LowWord(l)), static_cast<int32_t>(HighWord(l)));
    case WM_LBUTTONUP: return DispatchLButtonUp(static_cast<int32_t>(LowWord(l)), static_cast<int32_t>(HighWord(l)));
    case WM_RBUTTONDOWN: return DispatchRButtonDown(static_cast<int32_t>(LowWord(l)), static_cast<int32_t>(HighWord(l)));
    case WM_RBUTTONUP: return DispatchRButtonUp(static_cast<int32_t>(LowWord(l)), static_cast<int32_t>(HighWord(l)));
    default: break;
    }
    if (message == WM_MOUSEWHEEL || (g_wheelMessage && message == g_wheelMessage)) {
        // The wheel goes to the focus window, not to the one under the pointer, and counts as
        // handled even without a focus.
        if (g_focus)
            g_focus->WMMouseWheel(wParam, lParam);
        return 1;
    }
    if (g_commandMessage && message == g_commandMessage) {
        // The value may belong to a window deleted since the post, so it is only looked up in
        // g_alive before anything is called on it.
        BaseWindow* target = reinterpret_cast<BaseWindow*>(wParam);
        if (target && g_alive.count(target))
            SendWindowCommand(target, static_cast<int32_t>(message & 0xFFFF), lParam);
        return 1;
    }
    return handleMessage(message, wParam, lParam);
}

intptr_t BaseWindow::DispatchKeyMessage(uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    using namespace platform;
    BaseWindow* f = g_focus;
    const int32_t key = static_cast<int32_t>(wParam);
    switch (message) {
    case WM_KEYDOWN:
        // The focus window is used again when this answers 0, so a handler that deletes it must
        // answer nonzero.
        if (f && SendKeyDown(f, key, lParam))
            return 1;
        if (f && IsSpecialKey(key))
            return SendChar(f, key, 1);
        return 0;
    case WM_KEYUP: return SendKeyUp(f, key, lParam);
    case WM_SYSKEYDOWN: return SendSysKeyDown(f, key, lParam);
    case WM_SYSKEYUP: return SendSysKeyUp(f, key, lParam);
    // The last argument tells WMChar where the code came from: 0, 5 or 6 for a character by its
    // modifiers, 1 for an untaken special key, 2 and 4 for dead keys, 3 or 7 for Alt characters
    // without or with Shift.
    case WM_CHAR: return SendChar(f, key, CharKind());
    case WM_DEADCHAR: return SendChar(f, key, 4);
    case WM_SYSDEADCHAR: return SendChar(f, key, 2);
    case WM_SYSCHAR: return SendChar(f, key, KeyHeld(VK_SHIFT) ? 7 : 3);
    default: return 0;
    }
}

// A window still registered at DestroyRootWindows or at exit is deleted there, so it must have
// been made with new. One deleted earlier unregisters itself.
void RegisterRootWindow(BaseWindow* window)
{
    if (window)
        g_roots.list.Append(window);
}

void UnregisterRootWindow(BaseWindow* window) { g_roots.list.Remove(window); }
const WindowList& RootWindows() { return g_roots.list; }

void DestroyRootWindows()
{
    while (BaseWindow* w = g_roots.list.At(0)) {
        g_roots.list.Remove(w);
        delete w;
    }
}

void InvalidateRootWindows()
{
    for (size_t i = 0; i < g_roots.list.Count(); ++i)
        if (BaseWindow* r = g_roots.list.At(i); r->visible)
            r->InvalidateTree();
}

void BroadcastCommandToRoots(int32_t kind, int32_t id, intptr_t value)
{
    // A dialog may close itself or others on the command: walk the windows registered at the
    // start, skipping any that have gone since.
    std::vector<BaseWindow*> roots;
    for (size_t i = 0; i < g_roots.list.Count(); ++i)
        roots.push_back(g_roots.list.At(i));
    for (BaseWindow* r : roots)
        if (g_roots.list.Contains(r) && r->GetKind() == kind)
            SendWindowCommand(r, id, value);
}

// Reaches the roots whose GetKind answers 1; a plain BaseWindow answers 0 and is passed over.
void BroadcastCommandToDialogs(int32_t id) { BroadcastCommandToRoots(1, id, 0); }

// The old window is told while it still has the focus, the new one once it has it. Setting the
// same window again sends it WMSetFocus without a WMKillFocus.
void SetFocusWindow(BaseWindow* window)
{
    if (g_focus && g_focus != window)
        g_focus->WMKillFocus();
    g_focus = window;
    if (window)
        window->WMSetFocus();
}

BaseWindow* GetFocusWindow() { return g_focus; }

void SetCaptureWindow(BaseWindow* window)
{
    g_capture = window;
    // The system capture is held by the application's one real window; without it, moves outside
    // that window would not arrive.
    platform::SetMouseCapture(g_appWindow ? g_appWindow : platform::MainAppWindow());
}

void ReleaseCaptureWindow()
{
    // Falls back to the saved capture instead of none: when a button inside a modal window
    // captures and releases the mouse, input is confined to the modal window again.
    g_capture = g_savedCapture;
    platform::ReleaseMouseCapture();
}

BaseWindow* GetCaptureWindow() { return g_capture; }

void RestoreFocusWindow()
{
    if (g_focus && g_focus != g_savedFocus)
        g_focus->WMKillFocus();
    g_focus = g_savedFocus;
    if (g_focus)
        g_focus->WMSetFocus();
}

void SetModalWindow(BaseWindow* window)
{
    if (g_focus && g_focus != window)
        g_focus->WMKillFocus();
    // Setting the saved pair too means that later releases and restores come back to this window.
    // Null clears all four.
    g_focus = g_capture = g_savedFocus = g_savedCapture = window;
    if (window)
        window->WMSetFocus();
}

BaseWindow* GetHoverWindow() { return g_hover; }

InputWindows SaveInputWindows() { return InputWindows{g_focus, g_capture, g_savedFocus, g_savedCapture}; }

// Windows deleted since the save come back as null. No focus handler runs, so the windows are not
// told of the change.
void RestoreInputWindows(const InputWindows& saved)
{
    auto alive = [](BaseWindow* w) { return w && g_alive.count(w) ? w : nullptr; };
    g_focus = alive(saved.focus);
    g_capture = alive(saved.capture);
    g_savedFocus = alive(saved.savedFocus);
    g_savedCapture = alive(saved.savedCapture);
}

int32_t SendChar(BaseWindow* window, int32_t code, int32_t kind)
{
    for (BaseWindow* w = window; w; w = w->GetParent())
        if (w->WMChar(code, kind))
            return 1;
    return 0;
}

int32_t SendKeyDown(BaseWindow* window, int32_t vk, intptr_t data) { return Bubble(window, &BaseWindow::WMKeyDown, vk, data); }
int32_t SendSysKeyDown(BaseWindow* window, int32_t vk, intptr_t data) { return Bubble(window, &BaseWindow::WMSysKeyDown, vk, data); }
int32_t SendKeyUp(BaseWindow* window, int32_t vk, intptr_t data) { return BubbleUp(window, &BaseWindow::WMKeyUp, vk, data); }
int32_t SendSysKeyUp(BaseWindow* window, int32_t vk, intptr_t data) { return BubbleUp(window, &BaseWindow::WMSysKeyUp, vk, data); }

// Climbs towards the root and returns the handler's own nonzero answer, where the key functions
// reduce it to 1.
int32_t SendWindowCommand(BaseWindow* window, int32_t id, intptr_t value)
{
    // A handler may delete its window when it answers nonzero, so the parent is read only after 0.
    for (BaseWindow* w = window; w; w = w->GetParent())
        if (int32_t result = w->handleCommand(id, value))
            return result;
    return 0;
}

void SendScroll(BaseWindow* window, int32_t position, intptr_t source)
{
    for (BaseWindow* w = window; w; w = w->GetParent())
        if (w->handleScroll(position, source))
            return;
}

void SetCommandMessage(uint32_t message) { g_commandMessage = message; }
uint32_t GetCommandMessage() { return g_commandMessage; }
void SetWheelMessage(uint32_t message) { g_wheelMessage = message; }
uint32_t GetWheelMessage() { return g_wheelMessage; }
// Counts already set in windows stay as they are; the new number applies from the next
// invalidation on.
void SetRedrawPassCount(int32_t passes) { g_redrawPasses = passes; }
int32_t GetRedrawPassCount() { return g_redrawPasses; }
void SetApplicationWindow(platform::AppWindow* window) { g_appWindow = window; }
platform::AppWindow* GetApplicationWindow() { return g_appWindow; }

// Forgets the input windows without telling them, and turns key repeat back on. Registered roots,
// message numbers and the application window are kept.
void ResetDispatchState()
{
    g_focus = g_capture = g_hover = g_savedFocus = g_savedCapture = nullptr;
    g_lastMouseX = g_lastMouseY = -1;
    KeyRepeatEnabled = 1;
}
