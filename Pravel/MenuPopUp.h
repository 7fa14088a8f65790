// Drop-down menus: a framed column of items with texts, command ids, submenus, enabled and
// checked states and separators. Menus form trees (a submenu opens to the right of its item
// after a short rest of the pointer); a free-standing menu is a context menu that takes all
// input while open. Menus are root pop-up windows; the menu bar is in Menu.h.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Pravel/BaseWidget.h"

class Menu;
class MenuPopUp;

// Sent to the owner when menus close without a choice, with the value -1.
constexpr int32_t kMenuClosedCommand = 6132;

struct MenuItem {
    std::string text; // at most 255 characters
    int32_t id = 0;
    std::string helpText; // at most 255 characters
    MenuPopUp* submenu = nullptr;
    int32_t enabled = 1;
    int32_t checked = 0;
    int32_t separator = 0;
    int32_t value = 0;
};

// The help line shows the hovered item's help text; without one registered, help texts are
// not shown. The application registers the setter of its edit box.
using HelpLine = std::function<void(const char* text)>;
void SetMenuHelpLine(HelpLine line);
// The usual help line: an edit box of the screen (null unregisters it).
class EditBox;
void SetMenuHelpLineBox(EditBox* box);
void SetMenuHelpLineText(const char* text);
// Menus take clicks (the menu bar's Enable switches it for every menu).
void SetMenusTakeClicks(int32_t flag);
int32_t MenusTakeClicks();

class MenuPopUp : public BaseWidget {
public:
    // A top-level menu, its own root: hidden, concealed, a root pop-up window.
    MenuPopUp(BaseWindow* owner, const char* name, int32_t id);
    // A title of a menu bar, with its font.
    MenuPopUp(BaseWindow* owner, const char* name, int32_t id, int32_t x, int32_t y, Font* font);
    // A free menu placed at (x, y).
    MenuPopUp(BaseWindow* owner, const char* name, int32_t id, int32_t x, int32_t y);
    // Deletes the submenus of its items.
    ~MenuPopUp() override;

    void Show() override;
    void Hide() override;
    void WMTimer(TimerEvent* event, uintptr_t userData) override;
    void WMLButtonDown(int32_t x, int32_t y) override;
    void WMMouseEnter(BaseWindow* previous, int32_t x, int32_t y) override;
    void WMMouseLeave(BaseWindow* next) override;
    void WMMouseMove(int32_t x, int32_t y) override;
    int32_t WMChar(int32_t code, int32_t kind) override;
    void WMKillFocus() override {}
    int32_t GetHeight() override { return rect.bottom - y; }
    void DrawBody(GxImage3* surface) override;
    // Appends an unchecked item; a submenu joins this menu's tree.
    virtual void AddItem(const char* text, int32_t itemId, MenuPopUp* submenu, const char* helpText, int32_t itemEnabled, int32_t separator,
                         int32_t itemValue);

    void Place(int32_t x, int32_t y);
    void Layout();
    void ClearAndAlign();
    void SetModalRecursive(int32_t flag);
    void SetStayOpen(int32_t flag);
    void SetFrameColor(uint32_t colour);
    void SetTextColor(uint32_t colour);
    void SetTextShadowColor(uint32_t colour);
    void SetHighlightTextColor(uint32_t colour);
    void SetHighlightShadowColor(uint32_t colour);
    void SetHighlightBarColor(uint32_t colour);
    void SetBackgroundImage(GxImage3* image);
    // Index 1 to 10 sets slot 0 to 9; others are ignored.
    void SetTabStop(int32_t index, int32_t x);
    int32_t EnableItemByText(const char* text, int32_t flag);
    int32_t EnableItemById(int32_t itemId, int32_t flag);
    int32_t GetItemEnabledByText(const char* text);
    int32_t GetItemEnabledById(int32_t itemId);
    int32_t GetItemCheckById(int32_t itemId);
    int32_t SetItemCheckByText(const char* text, int32_t flag);
    int32_t SetItemCheckById(int32_t itemId, int32_t flag);
    void CheckOnly(int32_t itemId);
    // Closes the tree (or the bar's drop-down) without a choice and tells the owner.
    void CloseMenus();

    int32_t ItemCount() const { return static_cast<int32_t>(items.size()); }
    const MenuItem& Item(int32_t index) const { return items[static_cast<size_t>(index)]; }
    int32_t HoverIndex() const { return hoverIndex; }
    MenuPopUp* Root() const { return root; }
    // Whether a screen point is over this menu, or over any menu of its tree.
    bool Contains(int32_t sx, int32_t sy) const;
    MenuPopUp* FindInTree(int32_t sx, int32_t sy);
    // The menu and every submenu below it.
    void ForEachInTreeOf(const std::function<void(MenuPopUp*)>& action);

    std::string title;
    std::vector<MenuItem> items;
    GxRect rect{0, 0, 0, 0};
    int32_t itemHeight = 0;
    int32_t hoverIndex = -1, lastIndex = -1, openSubIndex = -1;
    Menu* bar = nullptr;
    int32_t titleMenu = 0;
    MenuPopUp* root = this;
    MenuPopUp* parentMenu = nullptr; // the menu whose item opens this one
    // Submenus joining the tree register again as root pop-ups, to be drawn above this menu
    // (menus that live inside a panel are its children instead).
    int32_t registersAsRoot = 1;
    int32_t grabInput = 0;
    // Where the keys went before the root menu took them; they go back there when it hides.
    BaseWindow* focusBefore = nullptr;
    int32_t stayOpen = 0;
    int32_t commandSent = 0;
    GxImage3* backgroundImage = nullptr;
    int32_t tileBackground = 1;
    uint32_t textColour = 0, textShadowColour = 0xffffff, highlightTextColour = 0xffffff, highlightShadowColour = 0xC0C0C0,
             highlightBarColour = 0xB0B0B0, frameColour = 0xB0B0B0;
    int32_t tabStops[10] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    TimerEvent* closeTimer = nullptr;
    TimerEvent* subTimer = nullptr;

protected:
    enum : uintptr_t { kCloseTimer = 1, kSubmenuTimer = 2 };
    void ApplyTabStops();
    void ChooseItem(int32_t index);
    void HoverChanged();
    void OpenSubmenu(int32_t index);
    void HideSubmenus();
    void StartCloseTimer();
    void StopTimers();
    // Where chosen commands go: the bar's parent, the root's owner, or the owner.
    BaseWindow* CommandTarget();
    bool TreeHolds(const BaseWindow* window) const;
    MenuItem* FindItem(const std::function<bool(const MenuItem&)>& match);
    MenuItem* FindItemByText(const char* text);
    MenuItem* FindItemById(int32_t itemId);
    // The tree joins another: root, grab setting, bar; submenus registered again above it.
    void AdoptInto(MenuPopUp* newRoot, int32_t grab, Menu* newBar);
    void Init(BaseWindow* owner, const char* name);
};
