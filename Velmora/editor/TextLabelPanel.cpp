// The text label panel.
#include "Velmora/editor/TextLabelPanel.h"

#include <cstdio>

#include "Pravel/ComboBox.h"
#include "Pravel/ControlBitmap.h"
#include "Pravel/EditBox.h"
#include "Pravel/StaticText.h"
#include "Velmora/editor/EditorDialogFrame.h"
#include "Velmora/editor/EditorTextLabel.h"

TextLabelPanel::TextLabelPanel(BaseWindow* parent) : EditorPanel(parent)
{
    // The scope stays open to the end of the constructor, so it also covers the bitmaps named in
    // the loop below.
    ArchiveScope editor("missioneditor");
    m_title = PanelLabel(parent, 635, 130, EditorText(1326), 0xFFFFFF, StaticText::kAlignCentre);
    m_textLabel = PanelLabel(parent, 495, 160, EditorText(1327), 0xFFFFFF, 0);
    m_text = PanelEditBox(parent, 495, 180, 150);
    m_colourLabel = PanelLabel(parent, 495, 210, EditorText(1328), 0xFFFFFF, 0);
    m_colour = PanelComboBox(parent, 0, 495, 230, 120, 100, true);
    for (int32_t i = 0; i < 8; ++i) {
        char bitmap[32];
        std::snprintf(bitmap, sizeof bitmap, "side%d.bmp", i);
        // An item's position is its index into kColours, which Show and Apply rely on: item 2 gets
        // text 1331 and side2.bmp and stands for kColours[2], 0x00FF00.
        m_colour->AddItem(EditorText(1329 + i), bitmap, 0, 0, 0, i);
    }
    Hide();
}

void TextLabelPanel::Place(bool show)
{
    const PlacementEntry entries[] = {
        {m_title, 635, 130}, {m_textLabel, 495, 160}, {m_text, 495, 180}, {m_colourLabel, 495, 210}, {m_colour, 495, 230},
    };
    // The count must match the entries above, which repeat the constructor's positions.
    PlaceControls(entries, 5, show);
}

void TextLabelPanel::Hide() { Place(false); }

void TextLabelPanel::Show(EditorMapObject* object)
{
    // The controls appear before the type check, so an object that is no text label leaves them
    // showing their earlier contents.
    Place(true);
    auto* label = dynamic_cast<EditorTextLabel*>(object);
    if (!label)
        return;
    SetEditText(m_text, label->Text());
    ArchiveScope editor("missioneditor");
    for (int32_t i = 0; i < 8; ++i)
        if (kColours[i] == label->colour) {
            m_colour->SelectItem(i);
            break;
        }
}

int32_t TextLabelPanel::Apply(EditorMapObject* object)
{
    auto* label = dynamic_cast<EditorTextLabel*>(object);
    if (!label)
        return 1;
    char text[kMaxText + 1];
    // The buffer holds kMaxText characters and the terminator, which bounds what reaches the
    // label.
    m_text->GetText(text, sizeof text);
    label->SetText(text);
    const int32_t chosen = m_colour->GetSelectedIndex();
    // With nothing chosen the index is -1, which must not reach the table; the label then keeps
    // its colour.
    if (chosen >= 0 && chosen < 8)
        label->colour = kColours[chosen];
    return 1;
}
