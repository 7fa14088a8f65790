// The station window base: tree bookkeeping, drawing order, hit tests and key routing.
#include "stations/Wexbase/DLLBaseWindow.h"

#include <algorithm>

// Keeps the station's windows as a tree in which a parent owns its children and deletes them.
// Positions share one frame across the tree, so moving a window shifts its whole subtree, and hit
// tests compare points directly. Drawing goes from parent to children in the order they were
// added, while FindWin searches in reverse so that the one drawn last answers first. Keys start at
// the focus window, which is stored in the root, and climb until a handler returns non-zero. The
// handlers here return 0, so a derived class overrides just the ones it needs.
DLLBaseWindow::DLLBaseWindow(DLLBaseWindow* parent, const char* name, int32_t x_, int32_t y_, int32_t width_, int32_t height_,
                             GxLayer3Base* layer_, int32_t flag)
    : x(x_), y(y_), width(width_), height(height_), holdLamps(0), holdView(0), layer(layer_), m_name(name ? name : ""),
      m_flag(flag)
{
    if (parent)
        parent->AddChild(this);
}

DLLBaseWindow::~DLLBaseWindow()
{
    // The focus goes back to the top window when it lies in the subtree going away.
    DLLBaseWindow* root = Root();
    // Climbs from the focus window; meeting this one means the focus is here or below. It runs
    // before the links are cut, because Root climbs through them.
    for (DLLBaseWindow* w = root->m_focus; w; w = w->m_parent)
        if (w == this) {
            root->m_focus = nullptr;
            break;
        }
    if (m_parent) {
        auto& siblings = m_parent->m_children;
        // Taken out of the parent's list, so the parent does not delete it a second time.
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    }
    // Children are cut loose first, so none reaches back into a list being emptied.
    std::vector<DLLBaseWindow*> children;
    children.swap(m_children);
    for (DLLBaseWindow* child : children) {
        // Without a parent the child is its own root, so its destructor leaves this half-destroyed
        // window alone.
        child->m_parent = nullptr;
        delete child;
    }
}

void DLLBaseWindow::AddChild(DLLBaseWindow* child)
{
    // Null, the window itself and an existing child are ignored, so adding twice makes no
    // duplicate.
    if (!child || child == this || child->m_parent == this)
        return;
    if (child->m_parent) {
        auto& siblings = child->m_parent->m_children;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), child), siblings.end());
    }
    child->m_parent = this;
    // The last child is drawn last, so a window moved here from another parent comes out on top.
    m_children.push_back(child);
}

void DLLBaseWindow::DrawWindow(GxImage3*) {}

void DLLBaseWindow::Show()
{
    // Images are loaded before the window becomes drawable.
    loadMemObjects();
    Reveal();
}

void DLLBaseWindow::Hide()
{
    // The reverse of Show: drawing is turned off before the images go away.
    Conceal();
    unloadMemObjects();
}

void DLLBaseWindow::Conceal()
{
    // Keeps the images, unlike Hide. The children vanish too, because Draw and FindWin turn back
    // at this window.
    m_concealed = true;
}

void DLLBaseWindow::Reveal()
{
    m_concealed = false;
    InvalidateWin(this);
}

void DLLBaseWindow::Draw(int32_t force, GxImage3* image)
{
    if (m_concealed)
        return;
    // Draws whether or not the window is marked invalid; force is only handed down.
    DrawWindow(image);
    m_invalid = false;
    // A child may delete a sibling while drawing; walk a copy.
    const std::vector<DLLBaseWindow*> children = m_children;
    for (DLLBaseWindow* child : children)
        child->Draw(force, image);
}

int32_t DLLBaseWindow::WMLButtonDown(GxPoint, _Action**, int32_t*) { return 0; }
int32_t DLLBaseWindow::WMLButtonUp(GxPoint, _Action**, int32_t*) { return 0; }
int32_t DLLBaseWindow::WMMouseMove(GxPoint, _Action**, int32_t*) { return 0; }
int32_t DLLBaseWindow::WMRButtonDown(GxPoint, _Action**, int32_t*) { return 0; }
int32_t DLLBaseWindow::WMRButtonUp(GxPoint, _Action**, int32_t*) { return 0; }
int32_t DLLBaseWindow::WMTimer(TimerInfo*, _Action**, int32_t*) { return 0; }
int32_t DLLBaseWindow::WMMouseEnter(DLLBaseWindow*, GxPoint, _Action**, int32_t*) { return 0; }
int32_t DLLBaseWindow::WMMouseLeave(DLLBaseWindow*, _Action**, int32_t*) { return 0; }
int32_t DLLBaseWindow::handleCommand(uint32_t, long) { return 0; }
int32_t DLLBaseWindow::WMChar(int32_t, int32_t, _Action**, int32_t*) { return 0; }
int32_t DLLBaseWindow::WMSysChar(int32_t, int32_t, _Action**, int32_t*) { return 0; }
int32_t DLLBaseWindow::WMKeyUp(int32_t, int32_t, _Action**, int32_t*) { return 0; }
int32_t DLLBaseWindow::WMKeyDown(int32_t, int32_t, _Action**, int32_t*) { return 0; }
int32_t DLLBaseWindow::WMSysKeyUp(int32_t, int32_t, _Action**, int32_t*) { return 0; }

void DLLBaseWindow::InvalidateThisWin()
{
    m_invalid = true;
}

void DLLBaseWindow::InvalidateWin(DLLBaseWindow* window)
{
    if (!window)
        return;
    window->InvalidateThisWin();
    for (DLLBaseWindow* child : window->m_children)
        InvalidateWin(child);
}

void DLLBaseWindow::MoveWindow(int32_t newX, int32_t newY, int32_t newWidth, int32_t newHeight)
{
    // The shift is worked out before x and y change. Moving from x 10 to 30 takes a child at 15 to
    // 35; children keep their size.
    const int32_t dx = newX - x, dy = newY - y;
    for (DLLBaseWindow* child : m_children)
        child->MoveWindow(child->x + dx, child->y + dy, child->width, child->height);
    x = newX;
    y = newY;
    width = newWidth;
    height = newHeight;
    InvalidateWin(this);
}

DLLBaseWindow* DLLBaseWindow::FindWin(GxPoint p)
{
    if (m_concealed)
        return nullptr;
    const int64_t px = p.x, py = p.y;
    // The sums are 64-bit so that a large position plus width cannot overflow. The far edges lie
    // outside: x 10 with width 5 covers 10 to 14.
    if (px < x || py < y || px >= int64_t(x) + width || py >= int64_t(y) + height)
        return nullptr;
    // Children are asked only for points inside this window, so a part that sticks out of its
    // parent cannot be hit.
    for (auto it = m_children.rbegin(); it != m_children.rend(); ++it)
        if (DLLBaseWindow* found = (*it)->FindWin(p))
            return found;
    return this;
}

GxImage3* DLLBaseWindow::GetClippingImage(GxImage3* image)
{
    if (!image || !layer)
        return image;
    DLLBaseWindow* root = Root();
    // The clip is placed relative to the root, since the image starts at the root's corner. The
    // result is this window's own m_clip, which the next call sets up again.
    layer->MakeClipImage(image, &m_clip, x - root->x, y - root->y, width, height);
    return &m_clip;
}

void DLLBaseWindow::GetWindowRect(DLLBaseWindow* window, StationRect* rect)
{
    if (!window || !rect)
        return;
    rect->left = window->x;
    rect->top = window->y;
    // Right and bottom are one past the last pixel, in line with FindWin.
    rect->right = window->x + window->width;
    rect->bottom = window->y + window->height;
}

DLLBaseWindow* DLLBaseWindow::Root()
{
    DLLBaseWindow* w = this;
    while (w->m_parent)
        w = w->m_parent;
    return w;
}

void DLLBaseWindow::SetFocus()
{
    // Kept in the root, so a tree has one focus at a time.
    Root()->m_focus = this;
}

DLLBaseWindow* DLLBaseWindow::FocusWindow()
{
    DLLBaseWindow* root = Root();
    // With no focus set, the root takes the keys.
    return root->m_focus ? root->m_focus : root;
}

int32_t DLLBaseWindow::DeliverKey(EventType code, int32_t first, int32_t second, _Action** actions, int32_t* count)
{
    switch (code) {
    case DLLCMD_CHAR: return WMChar(first, second, actions, count);
    case 19: return WMSysChar(first, second, actions, count);
    case DLLCMD_KEYUP: return WMKeyUp(first, second, actions, count);
    case DLLCMD_KEYDOWN: return WMKeyDown(first, second, actions, count);
    case DLLCMD_SYSKEYUP: return WMSysKeyUp(first, second, actions, count);
    default: return 0;
    }
}

void DLLBaseWindow::SendKeyMessage(EventType code, char character, unsigned char flags, unsigned int key, long keyData,
                                   _Action** actions, int32_t* count, int32_t* added)
{
    const int32_t before = count ? *count : 0;
    const bool isChar = code == DLLCMD_CHAR || code == 19;
    // Going through unsigned char keeps characters above 127 positive: byte 0xE9 arrives as 233,
    // not -23. Character events carry the flags second, the other keys their key data.
    const int32_t first = isChar ? static_cast<int32_t>(static_cast<unsigned char>(character)) : static_cast<int32_t>(key);
    const int32_t second = isChar ? flags : static_cast<int32_t>(keyData);
    // The parent link is read after a handler returns 0, so a handler that deletes its own window
    // must return non-zero.
    for (DLLBaseWindow* w = FocusWindow(); w; w = w->m_parent)
        if (w->DeliverKey(code, first, second, actions, count))
            break;
    if (added)
        *added = count ? *count - before : 0;
}
