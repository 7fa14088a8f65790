// Screen 8, the mission selection: training missions, single missions, saved games or a campaign
// and its missions; the chosen mission's description and the submarine to drive. OK goes on to
// the briefing (slides for a campaign, then the text brief); Cancel back to the main menu.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Pravel/BaseWindow.h"
#include "Velmora/frontend/FileList.h"
#include "Velmora/multiplayer/MPSession.h"

class ComboBox;
struct GxImage3;
class ImageBox;
class ScenarioManager;
class SimpleButton;
class TextBox;
class listbox;

class MissionSelectionScreen : public BaseWindow {
public:
    enum : int32_t {
        kOk = 100, kCancel = 101, kSingle = 104, kTraining = 105, kDrivables = 106, kScenarioList = 107,
        kDescription = 108, kCampaignList = 109, kMissionPicture = 111, kSubPicture = 112, kClasses = 115,
        kSubDescription = 116, kSaved = 117,
    };
    MissionSelectionScreen(BaseWindow* parent, int32_t width, int32_t height);
    ~MissionSelectionScreen() override;
    void loadMemObjects() override;
    void unloadMemObjects() override;
    int32_t WMChar(int32_t code, int32_t kind) override;
    int32_t handleCommand(int32_t id, intptr_t value) override;

    void RefreshForMode();
    void SelectScenario(int32_t index);
    // In a session: which boats the players claimed, by name; another's cannot be picked.
    void MarkPlayerClaims(const MPPlayerList& players);
    // On a session's client: the host's choice is the one mission listed.
    void FillClientScenario();

    FileList scenarioFiles, campaignFiles;
    listbox* scenarioList = nullptr;
    listbox* campaignList = nullptr;
    TextBox* description = nullptr;
    TextBox* subDescription = nullptr;
    ComboBox* drivables = nullptr;
    ComboBox* classes = nullptr;
    ImageBox* missionPicture = nullptr;
    ImageBox* subPicture = nullptr;
    SimpleButton* modeButtons[3] = {};
    int32_t listY = 86, listHeight = 330;

private:
    void LoadClassPictures();
    void FreePictures();
    void ShowMissionPicture();

    // Each station-list interface's picture, by interface id; the chart of the chosen mission.
    std::vector<std::pair<uint16_t, GxImage3*>> m_classPictures;
    GxImage3* m_missionImage = nullptr;

    int32_t FillScenarioList(int32_t start);
    void ChooseCampaign(int32_t index);
    void SelectSavedGame(const std::string& fileName);
    void FillDrivableList(int32_t entityId, int32_t value);
    void FillClassList();
    void ShowNothingChosen();
    void ShowDrivable();
    void ShowPlatform(int32_t index);
    void ChooseClass();
    // In a session: the chosen boat's item data (0 none), and its claim as it stands.
    int32_t ChosenBoatData() const;
    void ClaimChosenBoat();
    void Ok();
    void SetDescription(TextBox* box, const char* text);
};

// A drivable boat's item in the boat box: numbered (text 1410 while its class may be chosen, its
// value then negative, else text 1411), with the name of the player who claimed it.
std::string DrivableLabel(int32_t number, int32_t value, const std::string& player);

// The mission the selection loaded, handed to the mission start with OK.
ScenarioManager* FrontEndScenario();
std::unique_ptr<ScenarioManager> TakeFrontEndScenario();
// A session's mission: the host's choice, or the one a client took from it.
void SetFrontEndScenario(std::unique_ptr<ScenarioManager> manager);
void DestroyFrontEndScenario();
