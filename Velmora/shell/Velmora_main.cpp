// The game program Velmora: the shell on the services this build has.
#include <cstring>
#include <string>

#include "Velmora/command/ClassifyDialog.h"
#include "Velmora/command/DLLHostWindow.h"
#include "Velmora/command/MissionServices.h"
#include "Velmora/command/MissionSoundWorld.h"
#include "Velmora/command/NavWindow.h"
#include "Velmora/db/GameDatabase.h"
#include "Velmora/debrief/DebriefScreen.h"
#include "Velmora/debrief/MissionResult.h"
#include "Velmora/editor/MissionEditor.h"
#include "Velmora/frontend/Campaign.h"
#include "Velmora/frontend/FileList.h"
#include "Velmora/frontend/FrontEndScreens.h"
#include "Velmora/frontend/MissionSelectionScreen.h"
#include "Velmora/frontend/MultiplayerLaunch.h"
#include "Velmora/frontend/MultiplayerScreen.h"
#include "Velmora/frontend/PlayerLog.h"
#include "Velmora/frontend/ReferenceData.h"
#include "Velmora/frontend/ReferencePageReader.h"
#include "Velmora/frontend/ReferenceScreen.h"
#include "Velmora/goals/MissionGoals.h"
#include "Velmora/media/dem/DemDatabase.h"
#include "Velmora/multiplayer/MessagePump.h"
#include "Velmora/multiplayer/Launch.h"
#include "Velmora/multiplayer/MultiplayerLayer.h"
#include "Velmora/shell/ConfigFile.h"
#include "Velmora/shell/GameShell.h"
#include "Velmora/shell/InstallPaths.h"
#include "Velmora/shell/ScreenTable.h"
#include "Velmora/shell/ShellSound.h"
#include "platform/Paths.h"

namespace {

bool SessionExists() { return GetSession() != nullptr; }

// The mode the player chose the mission under in the front end (a development start: 1).
bool PlayerRecordGameMode(int32_t* mode)
{
    const PlayerLog* log = GetPlayerLog();
    if (!log)
        return false;
    *mode = log->gameMode;
    return true;
}

// The chosen campaign mission, with the count of missions its campaign file lists.
CampaignPlace PlayerRecordCampaignPlace()
{
    CampaignPlace place;
    const PlayerLog* log = GetPlayerLog();
    if (!log)
        return place;
    place.mission = log->campaignMission;
    place.name = log->campaignName;
    Campaign campaign;
    if (platform::IsBareName(log->campaignFile) && campaign.Read(platform::JoinPath(ScenarioListFolder(), log->campaignFile)))
        place.count = static_cast<int32_t>(campaign.scenarios.size());
    return place;
}

// The classify dialog's look-up in the front end's book: the page and photo of the entry filed
// for the record's class.
bool ClassifyEntryOf(const EntityRecord& entity, std::string& text, std::string& photo)
{
    const GameDatabase* database = FrontEndDatabase();
    if (!database || (!GetScreen(kScreenReference) && !CreateScreen(kScreenReference, nullptr)))
        return false;
    auto* screen = dynamic_cast<ReferenceScreen*>(GetScreen(kScreenReference));
    if (!screen)
        return false;
    const EntityRecord& filed = ReferenceEntityOf(*database, entity);
    const std::string name(filed.tagName, strnlen(filed.tagName, sizeof filed.tagName));
    char photoName[ReferencePageReader::kNameSize] = {};
    int32_t length = 0;
    const char* page = screen->GetEntryText(GetReferenceCategory(*database, &filed), name.c_str(), &length, photoName);
    if (!page)
        return false;
    text.assign(page, static_cast<size_t>(length));
    photo.assign(photoName, strnlen(photoName, sizeof photoName));
    return true;
}

// The terrain manager stands for now as the world elevation database being open.
class GameServices final : public MissionServices {
public:
    bool CreateTerrainManager() override
    {
        m_world = OpenDem("VeltDEM.dem");
        return m_world != nullptr;
    }
    void DestroyTerrainManager() override
    {
        CloseDem(m_world);
        m_world = nullptr;
    }
    void CreateSoundManager() override { StartShellSound(ShellSoundStartup(), &m_sound); }
    void DestroySoundManager() override { StopShellSound(); }
    void StopMusic() override { StopShellMusic(); }
    void PlayFrontEndMusic() override { ::PlayFrontEndMusic(); }
    // The front end's player record and screens (mission selection and briefings).
    void CreatePlayerLog() override
    {
        ::CreatePlayerLog(GetInstallFolders().root);
        RecordMissionResultsInPlayerLog(); // before the read: stored results are score records
        ::LoadPlayerLog();
        SetFrontEndDatabase(Database());
        // From here the session-dependent settings and the mission's score know the game mode.
        SetGameConfigQueries(SessionExists, PlayerRecordGameMode);
        SetCampaignPlaceSource(PlayerRecordCampaignPlace);
        // The chart's reference item opens the front end's book.
        SetNavReferenceOpener(PrepareReferenceEntryOf);
        SetClassifyReferenceLookup(ClassifyEntryOf);
    }
    void BeginMissionChoice(int32_t gameMode) override
    {
        ::LoadPlayerLog();
        if (PlayerLog* log = GetPlayerLog())
            log->gameMode = gameMode;
    }
    void DestroyPlayerLog() override { ::DestroyPlayerLog(); }
    // The network's queue; the settings a session imposes apply while one exists.
    void InitMultiplayer() override
    {
        ::InitMultiplayer();
        SetGameConfigQueries(SessionExists, PlayerRecordGameMode);
        SetLaunchFromCommandLine(Shell().options);
        // A launched game opens on the multiplayer screen.
        if (IsMultiplayerLaunch())
            SetLogoNextScreen(kScreenMultiplayer);
    }
    void ShutdownMultiplayer() override { ::ShutdownMultiplayer(); }
    void PumpMultiplayer() override
    {
        RunPendingLaunch();
        PumpMultiplayerMessages();
    }
    // Records that arrive during a mission load wait for its end, loaded or not.
    void SetMissionStarting(bool starting) override { SuspendMultiplayerPump(starting); }
    bool MultiplayerSession() override { return GetSession() != nullptr; }
    void DestroyScenarioManager() override { DestroyFrontEndScenario(); }
    // A multiplayer window's first frame is kept as a screenshot too.
    void FrameDrawn() override
    {
        MissionServices::FrameDrawn();
        if (!Shell().options.dumpDir.empty())
            if (const char* name = MultiplayerWindowToDump())
                DumpScreen(name);
    }
    BaseWindow* MakeMissionScreen(int32_t number, BaseWindow* parent, int32_t width, int32_t height) override
    {
        if (number == 7)
            return new DebriefScreen(parent, width, height, false);
        if (number == kScreenMissionEditor) {
            const CommandLineOptions& o = Shell().options;
            const bool started = o.screen == kScreenMissionEditor;
            return MakeMissionEditorScreen(parent, width, height, o.editorLog, started ? o.editorOpen : std::string(),
                                           started ? o.editorPassword : std::string());
        }
        if (BaseWindow* screen = MakeFrontEndScreen(number, parent, width, height))
            return screen;
        return MissionServices::MakeMissionScreen(number, parent, width, height);
    }

private:
    DemDatabase* m_world = nullptr;
    MissionSoundWorld m_sound;
};

} // namespace

int main(int argc, char** argv)
{
    GameServices services;
    return GameMain(argc, argv, services);
}
