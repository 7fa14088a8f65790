// The drop-down choice: a text part (an edit box), a drop button at its right end and a list
// box that opens below it as a root pop-up window. With the drop-down-list style the text part
// only shows the choice; otherwise it can be typed in.
#pragma once
#include <cstdint>

#include "Pravel/EditBox.h"
#include "Pravel/ListBox.h"
#include "Pravel/SimpleButton.h"

class ComboBox;

class ComboText : public EditBox {
public:
    ComboText(ComboBox* owner, int32_t id, int32_t w, int32_t h, const char* background, Font* font, int32_t bevel);
    void WMLButtonDown(int32_t x, int32_t y) override;
    void WMMouseLeave(BaseWindow* next) override;
    int32_t WMChar(int32_t code, int32_t kind) override;
    ComboBox* combo;
};

class ComboButton : public SimpleButton {
public:
    ComboButton(ComboBox* owner, int32_t id, int32_t x, int32_t w, int32_t h, const char* bitmap);
    void WMLButtonDown(int32_t x, int32_t y) override;
    void WMLButtonUp(int32_t x, int32_t y) override;
    void WMMouseEnter(BaseWindow* previous, int32_t x, int32_t y) override;
    void WMMouseLeave(BaseWindow* next) override;
    // A press and release at the point: closes an open list.
    void Click(int32_t x, int32_t y);
    ComboBox* combo;
};

class ComboList : public listbox {
public:
    static constexpr int32_t kLeaveDelay = 600;
    ComboList(ComboBox* owner, int32_t id, int32_t y, int32_t w, const char* background, Font* font, const ListBoxScrollBars& bars);
    ~ComboList() override;
    void WMTimer(TimerEvent* event, uintptr_t userData) override;
    void WMLButtonDown(int32_t x, int32_t y) override;
    void WMMouseLeave(BaseWindow* next) override;
    void WMMouseMove(int32_t x, int32_t y) override;
    int32_t WMChar(int32_t code, int32_t kind) override;
    void Conceal() override;
    void Draw(int32_t force) override;
    bool LeaveTimerRunning() const { return leaveTimer != nullptr; }
    ComboBox* combo;

private:
    TimerEvent* leaveTimer = nullptr;
};

class ComboBox : public BaseWidget {
public:
    static constexpr int32_t kDropDownList = 3;
    static constexpr int32_t kItemChosen = 5;
    static constexpr int32_t kMaxChoiceText = 79;

    ComboBox(BaseWindow* parent, int32_t id, int32_t style, int32_t x, int32_t y, int32_t w, int32_t h, int32_t maxOpenHeight, const char* background,
             Font* font, const char* buttonBitmap, int32_t buttonWidth, int32_t bevel, const ListBoxScrollBars& bars = ComboScrollBars());
    ~ComboBox() override;

    int32_t GetTypeCode() override { return kWidgetComboBox; }
    void loadMemObjects() override;
    void unloadMemObjects() override;
    void WMMouseLeave(BaseWindow* next) override;
    // Opens the list, moves the pointer 5 pixels inside its top left corner (when the box is on
    // the screen) and gives the text part the keyboard focus.
    void WMSetFocus() override;
    void InvalidateThisWin() override;
    void Reveal() override;
    void SetFont(Font* newFont) override;
    void Enable(int32_t flag) override;
    void SetCursorBitmap(const char* bitmap) override;
    void DrawBody(GxImage3* surface) override;

    int32_t AddItem(const char* text, const char* name = nullptr, int32_t mark = 0, int32_t indent = 0, int32_t alignment = 0, int32_t data = 0,
                    uint32_t colour = 0, int32_t selectable = 1, int32_t loadPicture = 0);
    void SelectItem(int32_t index);
    void SelectByText(const char* text);
    int32_t GetSelectedIndex() const;
    int32_t GetText(char* buffer, int32_t size) const;
    void RemoveAllItems();
    int32_t RemoveItem(int32_t index);
    int32_t RemoveItemByText(const char* text);
    int32_t FindItemByName(const char* name);
    int32_t GetItemCount() const;
    int32_t GetItemText(int32_t index, char* buffer, int32_t size) const;
    int32_t GetItemData(int32_t index) const;
    void SetItemData(int32_t index, int32_t value);
    int32_t FindItemByData(int32_t value, int32_t start);
    void SetListBorderColor(uint32_t colour);
    void SetBackgroundColor(uint32_t colour);
    void SetTransparent();
    void SetBorderColor(uint32_t colour);
    void SetListBorder(int32_t flag, uint32_t colour);
    void SetTextColor(uint32_t colour);
    void SetBevelColor(uint32_t colour);
    // Opens or closes the list; closing with takeChoice puts the list's selection in the text part.
    void ToggleList(bool takeChoice);
    // The list's height: its content, cut to the maximum open height and the screen's bottom.
    void FitListHeight();
    // Closes an open list without a choice and lets the drop button up, sending nothing.
    void CloseList();
    // Whether an open list should close: the box or a window above it is no longer shown, or
    // the keyboard focus has moved out of the box other than by following the pointer.
    bool LeftPlay();
    // The box and every window above it are shown.
    bool Shown() const;
    bool IsOpen() const { return open != 0; }
    // Whether the window belongs to the combo box (its parts, the list and the list's bars).
    bool Owns(const BaseWindow* window) const;
    // The list, its scroll bars or their parts.
    bool InList(const BaseWindow* window) const;
    bool IsDropDownList() const { return (style & 3) == kDropDownList; }
    static ListBoxScrollBars ComboScrollBars();

    ComboText* text = nullptr;
    ComboButton* button = nullptr;
    // The list is a root pop-up window, and the toolkit's shut-down deletes those while screens
    // may live on: the list then tells the box, which goes on as a box without items.
    ComboList* list = nullptr;
    int32_t style = 0;
    int32_t open = 0;
    int32_t chosen = 0;
    int32_t maxOpenHeight = 0;
    int32_t buttonWidth = 0, buttonHeight = 0;
    int32_t bevel = 0;
    uint32_t bevelColour = 0xB0B0B0;
    int32_t border = 0;
    uint32_t borderColour = 0xFFFFFF;
    uint32_t textColour = 0xFFFFFF;
    int32_t transparent = 0;
    int32_t widenList = 0;
    BaseWindow* focusSeen = nullptr; // the focus window when an open list last looked
};
