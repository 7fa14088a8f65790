// The list box: a scrolling list of one-line items, each an optional small picture and a text.
// One item at a time is selected with the mouse or the keys; a double click is reported to the
// parent. The combo box's drop-down part is one.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Pravel/BaseWidget.h"

class Scroller;
class ScrollGroup;

struct ListBoxScrollBars {
    std::string vTrack, vUp, vDown, vThumb;
    int32_t vWidth = 20, vArrow = 20;
    std::string hTrack, hLeft, hRight, hThumb;
    int32_t hArrow = 20, hHeight = 20;
};

class listbox : public BaseWidget {
public:
    static constexpr size_t kNameSize = 52;
    static constexpr int32_t kDoubleClickMs = 350;
    static constexpr int32_t kDoubleClick = 0x20000;
    enum : int32_t { kSelectionChanging = 1, kSelectionChanged = 2 };
    // SetItem field bits.
    enum : int32_t { kName = 0x01, kMark = 0x02, kIndent = 0x04, kAlign = 0x08, kData = 0x10, kColour = 0x20, kSelectable = 0x40, kReload = 0x80 };

    struct Item {
        char name[kNameSize] = {};
        std::string text; // an item without text reads as ""
        int32_t indent = 0;
        int32_t alignment = 0;
        int32_t mark = 0;
        int32_t data = 0;
        GxImage3* picture = nullptr;
        uint32_t colour = 0;
        int32_t selectable = 1;
    };

    listbox(BaseWindow* parent, int32_t id, int32_t x, int32_t y, int32_t w, int32_t h, const char* background, Font* font, int32_t picturesFollowLoad,
            int32_t enabled, int32_t ownerWord, int32_t scrollBars, const ListBoxScrollBars& bars = ListBoxScrollBars());
    ~listbox() override;

    int32_t GetTypeCode() override { return kWidgetListBox; }
    void loadMemObjects() override;
    void unloadMemObjects() override;
    void WMLButtonDown(int32_t x, int32_t y) override;
    void WMMouseEnter(BaseWindow* previous, int32_t x, int32_t y) override;
    void WMMouseMove(int32_t, int32_t) override {}
    int32_t WMChar(int32_t code, int32_t kind) override;
    int32_t handleScroll(int32_t position, intptr_t source) override;
    void MoveWindow(int32_t x, int32_t y, int32_t w, int32_t h) override;
    void Reveal() override;
    void SetFont(Font* newFont) override;
    // Also the bars: the list's fill paints over them.
    void InvalidateThisWin() override;
    void DrawBody(GxImage3* surface) override;

    // The new item's index is the count less one; position -1 appends, any other value inserts
    // after the item of the last lookup.
    int32_t AddItem(const char* text, const char* name = nullptr, int32_t mark = 0, int32_t indent = 0, int32_t alignment = 0, int32_t data = 0,
                    uint32_t colour = 0, int32_t selectable = 1, int32_t loadPicture = 0, int32_t position = -1);
    int32_t SetItem(int32_t index, const char* name, int32_t mark, int32_t indent, int32_t alignment, int32_t data, uint32_t colour,
                    int32_t selectable, int32_t reload, int32_t flags);
    void SetItemText(int32_t index, const char* text);
    int32_t RemoveItem(int32_t index);
    int32_t RemoveItemByText(const char* text);
    void RemoveAllItems();
    void SelectItem(int32_t index);
    int32_t GetSelectedIndex() const;
    // Both copy at most size - 1 bytes and a terminator; 0 when there is nothing to copy.
    int32_t GetSelectedText(char* buffer, int32_t size) const;
    int32_t GetItemText(int32_t index, char* buffer, int32_t size) const;
    const char* ItemText(int32_t index) const;
    int32_t GetItemCount() const { return static_cast<int32_t>(items.size()); }
    int32_t GetItemData(int32_t index) const;
    void SetItemData(int32_t index, int32_t value);
    int32_t FindItem(const char* text, int32_t caseSensitive);
    int32_t FindItemByName(const char* name);
    int32_t FindItemByData(int32_t value, int32_t start);
    void SortItems();
    void SetTopIndex(int32_t index);
    int32_t GetTopIndex() const { return topIndex; }
    void SetBorderColor(uint32_t colour);
    void MoveAndLayout(int32_t x, int32_t y, int32_t w, int32_t h);
    int32_t GetVisibleRowCount() const;
    int32_t GetTextAreaWidth() const;
    int32_t GetMinimumHeight() const;
    int32_t GetContentHeight() const;
    const Item* GetItem(int32_t index) const;
    Scroller* VerticalBar() const { return vBar; }
    Scroller* HorizontalBar() const { return hBar; }
    void SetScrollGroup(ScrollGroup* group) { scrollGroup = group; }
    // Forgets the last click, so that the next one is never a double click (tests, new screens).
    static void ResetClicks();

    int32_t lineHeight = 0;
    uint32_t textColour = 0xFFFFFF;
    uint32_t selectedTextColour = 0xFFFFFF;
    uint32_t highlightColour = 0xFF0000;
    int32_t border = 0;
    uint32_t borderColour = 0xFFFFFF;
    int32_t backgroundMode = 1;
    uint32_t backColour = 0;
    int32_t picturesFollowLoad = 0;
    int32_t ownerWord = 0;
    int32_t vShown = 0, hShown = 0;
    int32_t horizontalOffset = 0;

private:
    void UpdateScrollBars();
    void PlaceBars();
    void LoadPicture(Item& item);
    void FreePicture(Item& item);

    std::vector<std::unique_ptr<Item>> items;
    Item* selected = nullptr;
    int32_t selectedIndex = -1;
    int32_t topIndex = 0;
    int32_t cursor = -1; // the item the last lookup stopped on
    Scroller* vBar = nullptr;
    Scroller* hBar = nullptr;
    ListBoxScrollBars barSettings;
    ScrollGroup* scrollGroup = nullptr;
    std::string backgroundName;
};
