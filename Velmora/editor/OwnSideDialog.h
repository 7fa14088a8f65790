// The player's own side, chosen among sides 0-7 and the "all sides" entry; with the small pieces
// that the editor's mission-wide dialogs share (side texts, white labels, their combo boxes).
#pragma once
#include <cstdint>
#include <string>

#include "Pravel/FramedDialog.h"
#include "Velmora/editor/EditorPanel.h"

class ComboBox;
class StaticText;

// "Side N" for 0-7, text 513 for 8.
std::string SideChoiceText(int32_t side);
// A white label of a language text.
StaticText* WhiteLabel(BaseWindow* dialog, int32_t x, int32_t y, int32_t textId, int32_t alignment = 0);
// A drop-down combo box of the editor's dialogs: white on 0x808080, white frames.
ComboBox* EditorChoiceBox(BaseWindow* dialog, int32_t id, int32_t x, int32_t y, int32_t w, int32_t listHeight);

class OwnSideDialog : public FramedDialog {
public:
    enum : int32_t { kSides = 500 };

    OwnSideDialog(BaseWindow* owner, int32_t ownSide);
    // Takes the chosen entry when there is one.
    int32_t Validate() override;

    // The own side after OK (0-7, or 8 for all).
    int32_t ownSide;

private:
    EditorMenuBarLock m_lock;
    ComboBox* m_sides = nullptr;
};
