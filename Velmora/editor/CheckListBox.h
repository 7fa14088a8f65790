// A list box whose items carry a check: an item's data is 1 (checked) or 0, its picture the filled
// or the blank check box of the editor's archive. A press on an item flips it.
#pragma once
#include <cstdint>

#include "Pravel/ListBox.h"

class CheckListBox : public listbox {
public:
    static constexpr const char* kChecked = "filledcheckbox.bmp";
    static constexpr const char* kUnchecked = "blankcheckbox.bmp";
    static constexpr int32_t kDoublePressMs = 350;
    static constexpr int32_t kDoublePress = 0x20000;

    // White text on 0x808080 with the editor's simple scroll-bar skins.
    CheckListBox(BaseWindow* parent, int32_t id, int32_t x, int32_t y, int32_t w, int32_t h);

    void loadMemObjects() override;
    // Picks the item under the press; a selectable one sends (1, id), flips, sends (2, id); a second
    // press within 350 ms (not in the same millisecond) also sends (id + 0x20000, 0).
    void WMLButtonDown(int32_t x, int32_t y) override;

    int32_t AddCheckItem(const char* text, bool checked, int32_t indent = 0);
    // From code: the check and its picture, no command.
    void SetCheck(int32_t index, bool checked);
    bool IsChecked(int32_t index) const;

    // The item the last press flipped (-1 before any): what the owner's command 2 is about.
    int32_t pressedIndex = -1;

private:
    int64_t m_lastPress = 0;
    bool m_pressed = false;
};
