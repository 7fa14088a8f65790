// The load-campaign dialog.
#include "Velmora/editor/LoadCampaignDialog.h"

#include "Pravel/ListBox.h"
#include "Pravel/StaticText.h"
#include "Pravel/Toolkit.h"
#include "Velmora/editor/CampaignEditorDialog.h"
#include "Velmora/editor/EditorDialogFrame.h"
#include "Velmora/frontend/Campaign.h"
#include "Velmora/frontend/FileList.h"
#include "Velmora/shell/DebugPrint.h"
#include "platform/Paths.h"

namespace {

// Offers the campaigns of one folder in a left list and the missions of the selected campaign in a
// right one. A selection change reaches handleCommand, which calls ChooseCampaign to read the
// campaign file and rebuild the mission list and m_rows together. Validate turns the selected row
// back into a file name and a campaign index through m_rows, so the visible rows and m_rows must
// be filled in step.
listbox* CampaignList(BaseWindow* dialog, int32_t id, int32_t x, int32_t y, int32_t w)
{
    auto* list = new listbox(dialog, id, x, y, w, 140, nullptr, GetDefaultFont(), 0, 1, 0, 0);
    list->textColour = 0xFFFFFF;
    list->backgroundMode = 2;
    list->backColour = 0x808080;
    list->border = 1;
    list->SetBorderColor(0xFFFFFF);
    return list;
}

} // namespace

LoadCampaignDialog::LoadCampaignDialog(BaseWindow* owner, std::string scenarioFolder)
    : FramedDialog(owner, 1, 19708, 400, 300), m_folder(std::move(scenarioFolder))
{
    CampaignLabel(this, w / 2, 9, "Load Campaign", StaticText::kAlignCentre);
    CampaignLabel(this, 10, 55, "Select Campaign");
    m_campaigns = CampaignList(this, kCampaigns, 20, 82, 130);
    CampaignLabel(this, 160, 54, "Select Mission");
    m_missions = CampaignList(this, kMissions, 200, 84, 180);
    FileList files;
    files.folder = m_folder;
    files.List("cam");
    files.SortByName(0);
    // Just bare names are listed, because ChooseCampaign joins the row's text to m_folder to find
    // the file.
    for (const FileListEntry& e : files.entries)
        if (platform::IsBareName(e.fileName))
            m_campaigns->AddItem(e.fileName.c_str());
    ApplyEditorDialogFrame(this);
    AddEditorDialogButtons(this, w, h);
}

int32_t LoadCampaignDialog::handleCommand(int32_t command, intptr_t value)
{
    if (command == listbox::kSelectionChanged && value == kCampaigns) {
        ChooseCampaign();
        return 1;
    }
    return FramedDialog::handleCommand(command, value);
}

void LoadCampaignDialog::ChooseCampaign()
{
    // The old missions go before the early returns below, so with no selection or an unreadable
    // file the mission list stays empty and Validate returns 0.
    m_missions->RemoveAllItems();
    m_rows.clear();
    m_chosenCampaign.clear();
    const int32_t chosen = m_campaigns->GetSelectedIndex();
    if (chosen < 0)
        return;
    char name[512] = {};
    m_campaigns->GetItemText(chosen, name, sizeof name);
    m_chosenCampaign = name;
    Campaign campaign;
    if (!campaign.Read(platform::JoinPath(m_folder, m_chosenCampaign)))
        return;
    // Missions open from the Scenario folder only: a name that would leave it is not offered.
    for (size_t i = 0; i < campaign.scenarios.size(); ++i) {
        const std::string& mission = campaign.scenarios[i].scenario;
        if (!platform::IsBareName(mission)) {
            DebugPrint("load campaign: %s names a mission outside the scenario folder\n", m_chosenCampaign.c_str());
            continue;
        }
        // i counts the campaign's scenarios, not the rows. If scenario 1 of 0, 1 and 2 is skipped,
        // row 1 stands for index 2 and m_rows[1] holds that 2 with its file.
        m_missions->AddItem(mission.c_str(), nullptr, 0, 0, 0, static_cast<int32_t>(i));
        m_rows.emplace_back(static_cast<int32_t>(i), mission);
    }
}

int32_t LoadCampaignDialog::Validate()
{
    const int32_t row = m_missions->GetSelectedIndex();
    if (m_chosenCampaign.empty() || row < 0 || static_cast<size_t>(row) >= m_rows.size())
        return 0;
    campaignFile = m_chosenCampaign;
    missionIndex = m_rows[static_cast<size_t>(row)].first;
    missionFile = m_rows[static_cast<size_t>(row)].second;
    return 1;
}
