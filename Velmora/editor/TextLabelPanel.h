// The side panel of a text label on the editor map: its text and one of eight colours.
#pragma once
#include <cstdint>

#include "Velmora/editor/EditorPanel.h"

class ComboBox;
class EditBox;
class StaticText;

class TextLabelPanel : public EditorPanel {
public:
    // The colour items' values, red in the low byte.
    static constexpr uint32_t kColours[8] = {0xFF0000, 0x0000FF, 0x00FF00, 0xFFFF80, 0x0080FF, 0x80FFFF, 0xFF0080, 0x008000};
    static constexpr int32_t kMaxText = 255;

    explicit TextLabelPanel(BaseWindow* parent);

    void Hide() override;
    // The label's text from the box; its colour from the item chosen, kept when none ever was.
    int32_t Apply(EditorMapObject* object) override;
    // The label's text, and its colour's item when it has one of the eight (else the old choice stays).
    void Show(EditorMapObject* object) override;

    EditBox* TextBox() const { return m_text; }
    ComboBox* ColourBox() const { return m_colour; }

private:
    void Place(bool show);

    StaticText* m_title = nullptr;
    StaticText* m_textLabel = nullptr;
    EditBox* m_text = nullptr;
    StaticText* m_colourLabel = nullptr;
    ComboBox* m_colour = nullptr;
};
