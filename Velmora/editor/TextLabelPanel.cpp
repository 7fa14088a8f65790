// The text label panel.
#include "Velmora/editor/TextLabelPanel.h"

#include <cstdio>

#include "Pravel/ComboBox.h"
#include "Pravel/ControlBitmap.h"
#include "Pravel/EditBox.h"
#include "Pravel/StaticText.h"
#include "Velmora/editor/EditorDialogFrame.h"
#include "Velmora/editor/EditorTextLabel.h"

namespace {

StaticText* WhiteLabel(BaseWindow* parent, int32_t x, int32_t y, int32_t textId, Font* font, int32_t alignment)
{
    auto* label = new StaticText(parent, 0, x, y, EditorText(textId), font, nullptr, 0, 0, alignment);
    label->textColour = 0xFFFFFF;
    return label;
}

} // namespace

TextLabelPanel::TextLabelPanel(BaseWindow* parent, Font* font) : EditorPanel(parent)
{
    ArchiveScope editor("missioneditor");
    m_title = WhiteLabel(parent, 635, 130, 1326, font, StaticText::kAlignCentre);
    m_textLabel = WhiteLabel(parent, 495, 160, 1327, font, 0);
    m_text = new EditBox(parent, 0, 495, 180, 150, 20, nullptr, font, 0, 0);
    m_text->SetTextColor(0xFFFFFF);
    m_text->backgroundMode = 2;
    m_text->backColour = 0x636363;
    m_colourLabel = WhiteLabel(parent, 495, 210, 1328, font, 0);
    m_colour = new ComboBox(parent, 0, 0x50200103, 495, 230, 120, 20, 100, nullptr, font, "arrows.bmp", 20, 0);
    m_colour->SetTextColor(0xFFFFFF);
    m_colour->SetBackgroundColor(0x636363);
    m_colour->SetListBorder(1, 0xFFFFFF);
    for (int32_t i = 0; i < 8; ++i) {
        char bitmap[32];
        std::snprintf(bitmap, sizeof bitmap, "side%d.bmp", i);
        m_colour->AddItem(EditorText(1329 + i), bitmap, 0, 0, 0, i);
    }
    Hide();
}

void TextLabelPanel::Place(bool show)
{
    const PlacementEntry entries[] = {
        {m_title, 635, 130}, {m_textLabel, 495, 160}, {m_text, 495, 180}, {m_colourLabel, 495, 210}, {m_colour, 495, 230},
    };
    PlaceControls(entries, 5, show);
}

void TextLabelPanel::Hide() { Place(false); }

void TextLabelPanel::Show(EditorMapObject* object)
{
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
    m_text->GetText(text, sizeof text);
    label->SetText(text);
    const int32_t chosen = m_colour->GetSelectedIndex();
    if (chosen >= 0 && chosen < 8)
        label->colour = kColours[chosen];
    return 1;
}
