// The area confirmation dialog.
#include "Velmora/editor/AreaConfirmDialog.h"

#include "Pravel/ControlBitmap.h"
#include "Pravel/SimpleButton.h"
#include "Pravel/StaticText.h"
#include "Pravel/Toolkit.h"
#include "Velmora/editor/EditorDialogFrame.h"

namespace {

StaticText* Label(BaseWindow* dialog, int32_t x, int32_t y, const char* text, int32_t alignment = 0)
{
    auto* label = new StaticText(dialog, 0, x, y, text, GetDefaultFont(), nullptr, 0, 0, alignment);
    label->textColour = 0xFFFFFF;
    return label;
}

} // namespace

AreaConfirmDialog::AreaConfirmDialog(BaseWindow* owner, const std::string& text, bool fullOptions)
    : FramedDialog(owner, 1, 541, 350, 250)
{
    Label(this, w / 2, 19, EditorText(307), StaticText::kAlignCentre);
    Label(this, 25, 49, text.c_str());
    Label(this, 25, 81, EditorText(1315));
    // The group is held by a plain pointer and deleted in the destructor.
    m_group = new RadioGroup(2, 1);
    {
        ArchiveScope editor("missioneditor");
        auto* single = new SimpleButton(this, kSingle, 35, 110, "check.bmp", 2, SimpleButton::kLatch);
        m_campaignButton = new SimpleButton(this, kCampaign, 35, 140, "check.bmp", 2, SimpleButton::kLatch);
        m_group->Add(single);
        m_group->Add(m_campaignButton);
        // The buttons start at x 35, so adding 40 to the width leaves a gap of 5: a button 20 wide
        // ends at 55 and its label starts at 60.
        const int32_t labelX = single->w + 40;
        Label(this, labelX, 110, EditorText(1316));
        StaticText* campaignLabel = Label(this, labelX, 140, EditorText(1317));
        // The campaign button is hidden but still in the group, so the indexes stay the same and
        // the single mission remains selected.
        if (!fullOptions) {
            m_campaignButton->Conceal();
            campaignLabel->Conceal();
        }
    }
    // Indexes follow the order of the Add calls: 0 is the single mission, 1 the campaign, as
    // handleCommand reads them.
    m_group->SelectIndex(0);
    ApplyEditorDialogFrame(this);
    AddEditorDialogButtons(this, w, h);
}

AreaConfirmDialog::~AreaConfirmDialog() { delete m_group; }

int32_t AreaConfirmDialog::handleCommand(int32_t command, intptr_t value)
{
    // The choice is copied before the base class handles OK, so the caller can read campaign once
    // the dialog has ended.
    if (command == 3)
        campaign = m_group->GetSelectedIndex() == 1 ? 1 : 0;
    return FramedDialog::handleCommand(command, value);
}
