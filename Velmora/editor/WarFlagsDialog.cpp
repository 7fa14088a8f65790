// The war-flags dialog.
#include "Velmora/editor/WarFlagsDialog.h"

#include "Pravel/ControlBitmap.h"
#include "Pravel/ListBox.h"
#include "Pravel/SimpleButton.h"
#include "Pravel/StaticText.h"
#include "Pravel/Toolkit.h"
#include "Velmora/editor/EditorDialogFrame.h"
#include "Velmora/editor/OwnSideDialog.h"

// The flags pointer is kept and written through until the dialog closes, so the caller's eight
// bytes must outlive it.
WarFlagsDialog::WarFlagsDialog(BaseWindow* owner, uint8_t* flags) : FramedDialog(owner, 1, 19709, 350, 300), m_flags(flags)
{
    WhiteLabel(this, w / 2, 16, 1320, StaticText::kAlignCentre);
    WhiteLabel(this, 27, 70, 1318);
    m_sides = new listbox(this, kSides, 26, 105, 100, 100, nullptr, GetDefaultFont(), 0, 1, 0, 0);
    m_sides->textColour = 0xFFFFFF;
    m_sides->backgroundMode = 2;
    m_sides->backColour = 0x808080;
    m_sides->SetBorderColor(0xFFFFFF);
    m_sides->border = 1;
    // The item's position is the side's number and the index into m_flags.
    for (int32_t s = 0; s < 8; ++s)
        m_sides->AddItem(SideChoiceText(s).c_str(), nullptr, 0, 0, 0, s);
    WhiteLabel(this, 150, 70, 1319);
    WhiteLabel(this, 150, 105, 1321);
    WhiteLabel(this, 150, 135, 1322);
    m_group = std::make_unique<RadioGroup>(2, 1);
    {
        ArchiveScope editor("missioneditor");
        // The order of adding sets the meaning of the index: at war is 0 and at peace is 1.
        m_group->Add(new SimpleButton(this, kAtWar, 235, 105, "check.bmp", 2, SimpleButton::kLatch));
        m_group->Add(new SimpleButton(this, kAtPeace, 235, 135, "check.bmp", 2, SimpleButton::kLatch));
    }
    ApplyEditorDialogFrame(this);
    AddEditorDialogButtons(this, w, h);
}

// Defined here because the header only declares RadioGroup, and the unique_ptr needs the full type
// to delete it.
WarFlagsDialog::~WarFlagsDialog() = default;

void WarFlagsDialog::StoreCurrent()
{
    // Until a side is picked m_current is -1, and OK then changes nothing.
    if (m_current >= 0 && m_current < 8)
        m_flags[m_current] = m_group->GetSelectedIndex() == 0 ? 1 : 0;
}

int32_t WarFlagsDialog::handleCommand(int32_t command, intptr_t value)
{
    if (command == listbox::kSelectionChanged && value == kSides) {
        // The choice must be stored before m_current moves on. Going from side 2 to side 5 writes
        // flag 2, then loads flag 5 into the buttons; the other way round, side 5 would get side
        // 2's choice.
        StoreCurrent();
        m_current = m_sides->GetSelectedIndex();
        if (m_current >= 0 && m_current < 8)
            m_group->SelectIndex(m_flags[m_current] ? 0 : 1);
        return 1;
    }
    return FramedDialog::handleCommand(command, value);
}

int32_t WarFlagsDialog::Validate()
{
    // The side picked last has had no later selection change to store it.
    StoreCurrent();
    return 1;
}
