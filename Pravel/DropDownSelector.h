// The drop-down selector: a framed label showing the chosen entry of a list of texts. A click
// drops down a list under it or, without a list, steps to the next entry.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "Pravel/ListBox.h"
#include "Pravel/StaticText.h"

class DropDownSelector;

// The label hands its clicks and moves to the selector, so the whole selector reacts.
class PassThroughLabel : public StaticText {
public:
    using StaticText::StaticText;
    void WMLButtonDown(int32_t x, int32_t y) override;
    void WMLButtonUp(int32_t x, int32_t y) override;
    void WMRButtonDown(int32_t x, int32_t y) override;
    void WMRButtonUp(int32_t x, int32_t y) override;
    void WMMouseMove(int32_t x, int32_t y) override;
    void WMMouseEnter(BaseWindow* previous, int32_t x, int32_t y) override;
};

class DropDownList : public listbox {
public:
    DropDownList(DropDownSelector* owner, int32_t id);
    // The toolkit's shut-down deletes root pop-up windows while screens may live on: the
    // selector then goes on without a list.
    ~DropDownList() override;
    void WMLButtonDown(int32_t x, int32_t y) override;
    void WMMouseLeave(BaseWindow* next) override;
    void WMMouseMove(int32_t x, int32_t y) override;
    DropDownSelector* selector;
};

class DropDownSelector : public BaseWidget {
public:
    static constexpr int32_t kChosen = 5;
    static constexpr uint32_t kDisabledColour = 0x808080;

    DropDownSelector(BaseWindow* parent, int32_t id, int32_t x, int32_t y, Font* font, uint32_t textColour, int32_t frameStyle, int32_t withList,
                     int32_t keepState);
    ~DropDownSelector() override;

    int32_t GetTypeCode() override { return kWidgetDropDownSelector; }
    void WMLButtonDown(int32_t x, int32_t y) override;
    void WMLButtonUp(int32_t x, int32_t y) override;
    void WMMouseLeave(BaseWindow* next) override;
    void MoveWindow(int32_t x, int32_t y, int32_t w, int32_t h) override;
    void Conceal() override;
    void Reveal() override;
    int32_t GetState() override { return state; }
    void SetState(int32_t value) override;
    void SetFont(Font* newFont) override;
    void Enable(int32_t flag) override;
    void SetCursorBitmap(const char* bitmap) override;
    void DrawBody(GxImage3* surface) override;
    void loadMemObjects() override;
    void unloadMemObjects() override;

    void AddItem(const char* text, int32_t data);
    void SetItemText(int32_t index, const char* text);
    void RemoveAllItems();
    void RemoveLastItem(const char* text);
    void RemoveItemByText(const char* text);
    void SelectByIndex(int32_t index);
    void SelectByText(const char* text);
    int32_t GetSelectedIndex() const { return selected; }
    // "" while nothing is chosen; at most length - 1 bytes and a terminator.
    int32_t GetSelectedText(char* buffer, int32_t length) const;
    int32_t GetWidth() const { return w; }
    int32_t EntryCount() const { return static_cast<int32_t>(entries.size()); }
    const std::string& Entry(int32_t i) const { return entries[static_cast<size_t>(i)]; }
    void SetTextColor(uint32_t colour);
    void SetFrameStyle(int32_t style) { frameStyle = style; }
    void SetBackgroundBitmap(const char* name);
    void SetMaxWidth(int32_t designWidth);
    int32_t FindItemByText(const char* text);
    void SetItemData(int32_t index, int32_t data);
    int32_t FindItemByData(int32_t start, int32_t data);
    int32_t GetItemData(int32_t index) const;
    int32_t GetItemText(int32_t index, char* buffer, int32_t size) const;
    int32_t GetItemCount() const;
    void RemoveListItem(int32_t index);
    // Drops the list down or closes it; closing with takeChoice makes its selection the choice.
    void ToggleList(bool takeChoice);
    bool IsDropped() const { return dropped != 0; }
    bool InList(const BaseWindow* window) const;
    // The list chose an entry.
    void ChooseFromList(int32_t index);

    PassThroughLabel* label = nullptr;
    DropDownList* list = nullptr;
    int32_t dropped = 0;
    uint32_t textColour = 0;
    int32_t backgroundMode = 0;
    uint32_t backColour = 0;
    int32_t frameStyle = 0;
    int32_t keepState = 0;
    int32_t maxWidth = -1;
    int32_t state = 2;

private:
    // Cuts a text to the maximum width: from its end, or at its last blank.
    std::string Fit(const std::string& text, bool atBlank) const;
    int32_t Need(const std::string& text, int32_t* height) const;
    void Grow(const std::string& text);
    void ShowChoice();

    std::vector<std::string> entries;
    int32_t selected = -1;
    // A press on the selector whose release has not come yet.
    bool pressed = false;
    std::string bitmap;
};
