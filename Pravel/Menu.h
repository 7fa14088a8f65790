// The menu bar: a row of titles, each a one-item menu whose item opens the drop-down menu.
#pragma once
#include <cstdint>
#include <vector>

#include "Pravel/MenuPopUp.h"

class Menu : public BaseWidget {
public:
    Menu(BaseWindow* parent, int32_t id, int32_t x, int32_t y, int32_t w, int32_t h);
    // Deletes the titles and with them their drop-down menus.
    ~Menu() override;

    void Show() override;
    void Hide() override;
    void loadMemObjects() override;
    void unloadMemObjects() override;
    void WMLButtonDown(int32_t, int32_t) override {}
    void WMMouseLeave(BaseWindow* next) override;
    void WMMouseMove(int32_t x, int32_t y) override;
    void InvalidateThisWin() override;
    void MoveWindow(int32_t x, int32_t y, int32_t w, int32_t h) override;
    // Switches clicks on or off for every menu.
    void Enable(int32_t flag) override;
    void DrawBody(GxImage3* surface) override;

    // The title menu made for the drop-down.
    MenuPopUp* AddMenu(const char* title, int32_t id, MenuPopUp* dropDown);
    void SetBackgroundImage(GxImage3* image) { backgroundImage = image; }
    void ApplyBackgroundImage();
    void SetTextColor(uint32_t colour);
    void SetTextShadowColor(uint32_t colour);
    int32_t EnableItemByText(const char* text, int32_t flag);
    int32_t EnableItemById(int32_t itemId, int32_t flag);
    int32_t GetItemEnabledByText(const char* text);
    int32_t GetItemEnabledById(int32_t itemId);
    int32_t GetItemCheckById(int32_t itemId);
    int32_t SetItemCheckByText(const char* text, int32_t flag);
    int32_t SetItemCheckById(int32_t itemId, int32_t flag);

    // direction 0 opens the title's drop-down, 1 the next title's, 2 the previous title's.
    void SwitchTo(MenuPopUp* title, int32_t direction);
    void CloseOpenMenu();
    // The title whose drop-down is open, or null.
    MenuPopUp* OpenTitle();
    static MenuPopUp* DropDownOf(MenuPopUp* title);
    // Whether the window is one of the bar's menus (titles, drop-downs and their submenus).
    bool HoldsMenu(const BaseWindow* window);
    // A title deleted on its own leaves the bar.
    void ForgetTitle(MenuPopUp* title);

    std::vector<MenuPopUp*> titles;
    int32_t nextX = 0;
    int32_t frame = 1;
    uint32_t frameColour = 0xB0B0B0;
    int32_t spacing = 10;
    GxImage3* backgroundImage = nullptr;
};
