// Tab buttons.
#include "Pravel/TabButton.h"

#include <algorithm>

// Shows a row of tabs as one button in which state holds the selected tab's index, not pressed or
// released, and the frame shown follows it. A press acts at once, without capture or release: the
// first tab rectangle that contains the point wins.
TabButton::TabButton(BaseWindow* parentWindow, int32_t buttonId, int32_t px, int32_t py, int32_t pw, int32_t ph, const char* bitmapName,
                     int32_t tabCount, int32_t mode)
    : SimpleButton(parentWindow, buttonId, px, py, pw, ph, bitmapName, tabCount, mode), tabs(static_cast<size_t>(std::max(0, tabCount)))
{
    state = 0;
    SetWidgetName("TabButton");
}

void TabButton::loadMemObjects()
{
    SimpleButton::loadMemObjects();
    // Loading the base may leave the disabled look, frame 2, on show, which here would be the
    // third tab.
    ShowFrame(state);
}

void TabButton::Enable(int32_t flag)
{
    const int32_t old = enabled;
    enabled = flag;
    ShowFrame(state);
    if (old != flag)
        InvalidateThisWin();
}

void TabButton::SetTabRect(int32_t index, int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    if (index >= 0 && index < GetTabCount())
        tabs[static_cast<size_t>(index)] = GxRect{left, top, right, bottom};
}

void TabButton::SelectTab(int32_t index)
{
    if (index < 0 || index >= GetTabCount())
        return;
    state = index;
    ShowFrame(index);
    InvalidateThisWin();
}

void TabButton::WMLButtonDown(int32_t px, int32_t py)
{
    if (!enabled) {
        pressed = 0;
        return;
    }
    for (int32_t i = 0; i < GetTabCount(); ++i) {
        const GxRect& r = tabs[static_cast<size_t>(i)];
        // Right and bottom edges lie outside, so neighbouring tabs can share an edge value.
        if (px >= r.left && px < r.right && py >= r.top && py < r.bottom) {
            ShowFrame(i);
            InvalidateThisWin();
            SendWindowCommand(parent, id, i);
            state = i;
            return;
        }
    }
}
