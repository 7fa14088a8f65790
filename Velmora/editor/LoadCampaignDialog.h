// The campaign chooser: the ".cam" files of the Scenario folder and the missions of the one chosen.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "Pravel/FramedDialog.h"

class listbox;

class LoadCampaignDialog : public FramedDialog {
public:
    enum : int32_t { kCampaigns = 100, kMissions = 200 };

    LoadCampaignDialog(BaseWindow* owner, std::string scenarioFolder);

    int32_t handleCommand(int32_t command, intptr_t value) override;
    // Stays open until a campaign and one of its missions are chosen.
    int32_t Validate() override;

    // After OK: the campaign file, the mission's file and its index in the campaign (from 0).
    std::string campaignFile, missionFile;
    int32_t missionIndex = -1;

private:
    void ChooseCampaign();

    std::string m_folder;
    listbox* m_campaigns = nullptr;
    listbox* m_missions = nullptr;
    // Per mission list row: its index in the campaign and its file.
    std::vector<std::pair<int32_t, std::string>> m_rows;
    std::string m_chosenCampaign;
};
