// The edit dialogs of the chart's marks (id 9000): a text mark's text. Each runs modally with the
// game paused, and is cancelled when its mark goes while it is open.
#pragma once
#include <cstdint>
#include <string>

#include "Pravel/FramedDialog.h"

class EditBox;
class MapMark;
class TextMark;

class TextMarkDialog final : public FramedDialog {
public:
    TextMarkDialog(BaseWindow* owner, TextMark& mark);
    // The mark takes the box's text; the placeholder left untouched stores an empty text.
    int32_t Validate() override;
    EditBox* Box() const { return m_box; }

private:
    TextMark& m_mark;
    EditBox* m_box = nullptr;
    std::string m_placeholder;
};

// Opens the mark's edit and waits for it; false for a mark that has none.
bool EditMarkModally(MapMark& mark, BaseWindow* owner);
