// The pop-up menu panel and the menus that live inside it.
#include "Pravel/PopUpMenuPanel.h"

#include "Pravel/Scheduler.h"
#include "Pravel/Toolkit.h"

namespace {
// Builds a menu tree inside a panel and opens it upwards by growing the panel on a timer. Submenus
// must be created before the items that open them, because items find them by id. ShowMenu then
// styles and lays out the main menu and fixes the panel's place and full height. Reveal starts the
// timer, WMTimer grows the panel to that height, and Conceal stops it and hides the menu. The
// menus share one background image and font held by the panel.
constexpr uint32_t kStepMs = 10;
constexpr int32_t kStepPixels = 25;
} // namespace

PanelMenuPopUp::PanelMenuPopUp(PopUpMenuPanel* owner, const char* menuName, int32_t menuId) : MenuPopUp(owner, menuName, menuId), panel(owner)
{
    registersAsRoot = 0;
    // The panel carries the menu as a child, so it must not also stand among the root windows.
    UnregisterRootWindow(this);
    if (owner) {
        owner->AddChild(this);
        x += owner->x;
        y += owner->y;
    }
    // An empty rectangle makes GetHeight return 0 until the menu is laid out.
    rect = GxRect{x, y, x, y};
}

PanelMenuPopUp::~PanelMenuPopUp()
{
    // Leaves the panel's child list, so that a menu deleted on its own, as in CreateMenu, is not
    // reached through the panel afterwards.
    if (panel)
        panel->RemoveChild(this);
}

void PanelMenuPopUp::WMRButtonDown(int32_t px, int32_t py)
{
    // Turns menu coordinates into panel coordinates by way of the screen: with the menu at x 110
    // and the panel at 100, 5 becomes 15.
    if (panel)
        panel->WMRButtonDown(px + x - panel->x, py + y - panel->y);
}

void PanelMenuPopUp::AddItem(const char* text, int32_t itemId, MenuPopUp* submenu, const char* helpText, int32_t itemEnabled,
                             int32_t separator, int32_t itemValue)
{
    MenuPopUp::AddItem(text, itemId, submenu, helpText, itemEnabled, separator, itemValue);
    if (itemHeight <= 0)
        return; // not laid out yet: the first Show places it
    if (parentMenu)
        x = parentMenu->x + parentMenu->w;
    Place(x, y);
}

PopUpMenuPanel::PopUpMenuPanel(BaseWindow* owner, const char* panelName, int32_t px, int32_t py, int32_t pw, int32_t ph,
                               const char* menuBitmap, Font* font, int32_t panelId)
    : PopUpPanel(owner, panelName, px, py, pw, ph, panelId), menuFont(font ? font : GetDefaultFont())
{
    if (menuBitmap && layer)
        menuImage = layer->LoadImage(menuBitmap, 1, nullptr);
}

PopUpMenuPanel::~PopUpMenuPanel()
{
    KillTimerEvent(openTimer);
    openTimer = nullptr;
    // The main menu goes before the image is freed, since it points to that image.
    if (mainMenu) {
        mainMenu->Hide();
        delete mainMenu;
        mainMenu = nullptr;
    }
    for (PanelMenuPopUp*& sub : subMenus)
        sub = nullptr; // the ones still here go with the panel's children
    if (menuImage && layer)
        layer->FreeImage(menuImage);
    menuImage = nullptr;
}

PanelMenuPopUp* PopUpMenuPanel::MakeMenu(const char* menuName, int32_t menuId)
{
    auto* menu = new PanelMenuPopUp(this, menuName, menuId);
    if (menuImage) {
        menu->backgroundImage = menuImage;
        menu->tileBackground = 1;
    }
    if (menuFont)
        menu->font = menuFont;
    return menu;
}

PanelMenuPopUp* PopUpMenuPanel::CreateMenu(const char* title, int32_t menuId)
{
    // Replaces an earlier main menu, so pointers to that one end here. The submenus stay.
    delete mainMenu;
    mainMenu = MakeMenu(title, menuId);
    return mainMenu;
}

PanelMenuPopUp* PopUpMenuPanel::CreateSubMenu(const char* menuName, int32_t menuId)
{
    // The count only grows, so a slot is never given back during the panel's life.
    if (subMenuCount >= kMaxSubMenus)
        return nullptr;
    PanelMenuPopUp* sub = MakeMenu(menuName, menuId);
    subMenus[subMenuCount++] = sub;
    return sub;
}

// With duplicate ids the submenu created first is found.
PanelMenuPopUp* PopUpMenuPanel::FindSubMenu(int32_t menuId)
{
    for (int32_t i = 0; i < subMenuCount; ++i)
        if (subMenus[i] && subMenus[i]->id == menuId)
            return subMenus[i];
    return nullptr;
}

void PopUpMenuPanel::AddMenuItem(const char* text, int32_t itemId, int32_t subMenuId)
{
    // An id with no submenu yet gives a plain item that opens nothing.
    if (mainMenu)
        mainMenu->AddItem(text, itemId, subMenuId == -1 ? nullptr : FindSubMenu(subMenuId), "", 1, 0, 0);
}

void PopUpMenuPanel::AddSubMenuItem(const char* text, int32_t itemId, int32_t subMenuId)
{
    if (PanelMenuPopUp* sub = FindSubMenu(subMenuId))
        sub->AddItem(text, itemId, nullptr, "", 1, 0, 0);
}

void PopUpMenuPanel::LinkSubMenu(const char* text, int32_t childId, int32_t parentId)
{
    PanelMenuPopUp* child = FindSubMenu(childId);
    PanelMenuPopUp* parentSub = FindSubMenu(parentId);
    // A submenu cannot be linked to itself.
    if (child && parentSub && child != parentSub)
        parentSub->AddItem(text, id, child, "", 1, 0, 0);
}

void PopUpMenuPanel::SetSubMenuTabStop(int32_t index, int32_t px, int32_t subMenuId)
{
    if (PanelMenuPopUp* sub = FindSubMenu(subMenuId))
        sub->SetTabStop(index, px);
}

void PopUpMenuPanel::ShowMenu(int32_t px, int32_t py)
{
    if (!mainMenu)
        return;
    // The colours are copied on each call, so a changed colour field takes effect the next time
    // the menu is shown.
    mainMenu->SetFrameColor(frameColour);
    mainMenu->SetTextColor(textColour);
    mainMenu->SetTextShadowColor(textShadowColour);
    mainMenu->SetHighlightTextColor(highlightTextColour);
    mainMenu->SetHighlightShadowColor(highlightShadowColour);
    mainMenu->SetHighlightBarColor(highlightBarColour);
    mainMenu->SetModalRecursive(1);
    mainMenu->Show();
    // The height is read after Show has laid the menu out. With py 400 and a height of 130, panel
    // and menu get their top at 270 and end at 400.
    const int32_t menuH = mainMenu->GetHeight();
    MoveWindow(px, py - menuH, mainMenu->w, menuH);
    mainMenu->Place(px, py - menuH);
}

void PopUpMenuPanel::SetAnchor(int32_t px, int32_t py, int32_t a, int32_t b, int32_t c)
{
    anchor[0] = px;
    if (px == 0)
        return;
    anchor[1] = py;
    anchor[2] = a;
    anchor[3] = b;
    anchor[4] = c;
}

// Does not call the base Reveal, which would set the full height at once. The closing timer is
// stopped first so that it cannot shrink the panel while it grows, and y returns to topY because
// closing moves it down.
void PopUpMenuPanel::Reveal()
{
    KillTimerEvent(closeTimer);
    closeTimer = nullptr;
    concealed = 0;
    visible = 1;
    y = topY;
    if (mainMenu) {
        mainMenu->concealed = 0;
        mainMenu->visible = 1;
    }
    isOpen = 1;
    if (!openTimer)
        openTimer = AddWindowTimer(kStepMs, this, kOpenTimer, 1);
    InvalidateWin(this);
    TakeKeys();
}

void PopUpMenuPanel::Conceal()
{
    KillTimerEvent(openTimer);
    openTimer = nullptr;
    isOpen = 0;
    PopUpPanel::Conceal();
    if (mainMenu && mainMenu->visible)
        mainMenu->Hide();
}

void PopUpMenuPanel::WMTimer(TimerEvent* event, uintptr_t userData)
{
    // The closing timer's ticks go to the base class, and so does a tick from an opening timer
    // that is no longer the current one.
    if (userData != kOpenTimer || event != openTimer) {
        PopUpPanel::WMTimer(event, userData);
        return;
    }
    // The last step is cut to fit: a full height of 130 runs 25, 50, 75, 100, 125, 130.
    if (height + kStepPixels >= fullHeight) {
        KillTimerEvent(openTimer);
        openTimer = nullptr;
        SetHeight(fullHeight);
    } else {
        SetHeight(height + kStepPixels);
    }
    InvalidateWin(this);
}
