// A pop-up panel that carries a menu tree instead of buttons: one main menu and up to 20
// submenus living inside the panel as its children. It opens upwards from a point of the
// screen, growing to its full height; the in-game orders menu is one.
#pragma once
#include <cstdint>

#include "Pravel/MenuPopUp.h"
#include "Pravel/PopUpPanel.h"

class PopUpMenuPanel;

class PanelMenuPopUp : public MenuPopUp {
public:
    // Taken out of the root pop-up windows, a child of the panel, moved by its position.
    PanelMenuPopUp(PopUpMenuPanel* owner, const char* name, int32_t id);
    ~PanelMenuPopUp() override;

    void WMRButtonDown(int32_t x, int32_t y) override;
    int32_t GetHeight() override { return rect.bottom - rect.top; }
    // Appends as every menu does; a menu already laid out is placed again, a submenu first
    // moving to its owner menu's right edge.
    void AddItem(const char* text, int32_t itemId, MenuPopUp* submenu, const char* helpText, int32_t itemEnabled, int32_t separator,
                 int32_t itemValue) override;

    PopUpMenuPanel* panel = nullptr;
};

class PopUpMenuPanel : public PopUpPanel {
public:
    static constexpr int32_t kMaxSubMenus = 20;

    // The menus' background image is loaded from menuBitmap; a null font takes the toolkit's.
    PopUpMenuPanel(BaseWindow* owner, const char* name, int32_t x, int32_t y, int32_t w, int32_t h, const char* menuBitmap, Font* font,
                   int32_t id);
    ~PopUpMenuPanel() override;

    void WMTimer(TimerEvent* event, uintptr_t userData) override;
    // Open: grows from its current height by 25 pixels each 10 ms to the full height.
    void Reveal() override;
    // Close: the menus close with the panel.
    void Conceal() override;

    PanelMenuPopUp* CreateMenu(const char* title, int32_t id);
    // Null once the 20 slots are taken.
    PanelMenuPopUp* CreateSubMenu(const char* name, int32_t id);
    PanelMenuPopUp* FindSubMenu(int32_t id);
    // subMenuId -1 for none.
    void AddMenuItem(const char* text, int32_t id, int32_t subMenuId);
    void AddSubMenuItem(const char* text, int32_t id, int32_t subMenuId);
    // Adds to the parent submenu an item, with the panel's id, that opens the child submenu.
    void LinkSubMenu(const char* text, int32_t childId, int32_t parentId);
    void SetSubMenuTabStop(int32_t index, int32_t x, int32_t subMenuId);
    // Opens the menu upwards from (x, y): the panel and the menu take the rectangle above it.
    void ShowMenu(int32_t x, int32_t y);
    // With x 0 only x is stored.
    void SetAnchor(int32_t x, int32_t y, int32_t a, int32_t b, int32_t c);

    PanelMenuPopUp* mainMenu = nullptr;
    PanelMenuPopUp* subMenus[kMaxSubMenus] = {};
    int32_t subMenuCount = 0;
    int32_t anchor[5] = {};
    uint32_t textColour = 0x00007DFF, textShadowColour = 0x00323732, frameColour = 0x0050504B, highlightTextColour = 0x0000FF00,
             highlightShadowColour = 0, highlightBarColour = 0;
    GxImage3* menuImage = nullptr;
    Font* menuFont = nullptr;
    TimerEvent* openTimer = nullptr;
    int32_t isOpen = 0;

private:
    PanelMenuPopUp* MakeMenu(const char* name, int32_t id);
};
