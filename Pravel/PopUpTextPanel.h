// A pop-up panel showing a larger, framed copy of a text box's lines with its own scroll-bar
// skin; closing it hands its scrolling back to the source box.
#pragma once
#include <cstdint>

#include "Pravel/PopUpPanel.h"

class Font;
class TextBox;

class PopUpTextPanel : public PopUpPanel {
public:
    PopUpTextPanel(BaseWindow* owner, const char* name, int32_t x, int32_t y, int32_t w, int32_t h, Font* font, int32_t id);

    // Open: the source's lines, at its end (following it) or at its top line.
    void Reveal() override;
    // Close: the source takes the panel's place in the text, following its end only when the
    // panel was at its end.
    void Conceal() override;

    void SetTextBox(TextBox* source);
    // Copies the source again.
    void Refresh();
    TextBox* GetPanelBox() const { return box; }

    TextBox* box = nullptr;
    TextBox* source = nullptr;

private:
    void CopySource();
};
