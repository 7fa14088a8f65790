// The own-side dialog and the pieces the mission-wide dialogs share.
#include "Velmora/editor/OwnSideDialog.h"

#include "Pravel/ComboBox.h"
#include "Pravel/ControlBitmap.h"
#include "Pravel/StaticText.h"
#include "Pravel/Toolkit.h"
#include "Velmora/editor/EditorDialogFrame.h"

// Supplies the side texts, white labels and combo boxes that other editor dialogs use too, and the
// own-side dialog built from them. The dialog fills its list with sides 0 to 8, selects the
// current one and on OK copies the choice to ownSide, where the caller reads it.
std::string SideChoiceText(int32_t side)
{
    if (side == 8)
        return EditorText(513);
    return std::string(EditorText(317)) + " " + std::to_string(side);
}

StaticText* WhiteLabel(BaseWindow* dialog, int32_t x, int32_t y, int32_t textId, int32_t alignment)
{
    auto* label = new StaticText(dialog, 0, x, y, EditorText(textId), GetDefaultFont(), nullptr, 0, 0, alignment);
    label->textColour = 0xFFFFFF;
    return label;
}

ComboBox* EditorChoiceBox(BaseWindow* dialog, int32_t id, int32_t x, int32_t y, int32_t w, int32_t listHeight)
{
    // Must stay open until loadMemObjects has run, as the button bitmap is given by name only.
    ArchiveScope editor("missioneditor");
    auto* box = new ComboBox(dialog, id, ComboBox::kDropDownList, x, y, w, 20, listHeight, nullptr, GetDefaultFont(), "cbbutton.bmp", 20, 0);
    box->SetTextColor(0xFFFFFF);
    box->SetBackgroundColor(0x808080);
    box->SetBorderColor(0xFFFFFF);
    box->SetListBorder(1, 0xFFFFFF);
    box->loadMemObjects();
    return box;
}

OwnSideDialog::OwnSideDialog(BaseWindow* owner, int32_t side) : FramedDialog(owner, 1, 14600, 300, 200), ownSide(side), m_lock(owner)
{
    WhiteLabel(this, w / 2, 10, 625, StaticText::kAlignCentre);
    WhiteLabel(this, 30, 60, 626);
    m_sides = EditorChoiceBox(this, kSides, 30, 90, 160, 160);
    for (int32_t s = 0; s <= 8; ++s)
        m_sides->AddItem(SideChoiceText(s).c_str(), nullptr, 0, 0, 0, s);
    // A side outside 0 to 8 has no entry. Nothing is selected then, and Validate leaves that side
    // as it is.
    if (side >= 0 && side <= 8)
        m_sides->SelectItem(side);
    ApplyEditorDialogFrame(this);
    AddEditorDialogButtons(this, w, h);
}

int32_t OwnSideDialog::Validate()
{
    // The entries were added in the order of their numbers, so the index is the side.
    const int32_t chosen = m_sides->GetSelectedIndex();
    if (chosen >= 0)
        ownSide = chosen;
    return 1;
}
