// The game program Velmora: the shell on the services this build has.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Velmora/command/ClassifyDialog.h"
#include "Velmora/command/DLLHostWindow.h"
#include "Velmora/command/EscapeMenu.h"
#include "Velmora/command/LoadoutFile.h"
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
#include "Velmora/frontend/OptionsScreen.h"
#include "Velmora/frontend/PlayerLog.h"
#include "Velmora/frontend/ReferenceData.h"
#include "Velmora/frontend/ReferencePageReader.h"
#include "Velmora/frontend/ReferenceScreen.h"
#include "Velmora/frontend/SavedGame.h"
#include "Velmora/goals/MissionGoals.h"
#include "Velmora/media/dem/DemDatabase.h"
#include "Velmora/multiplayer/MessagePump.h"
#include "Velmora/multiplayer/Launch.h"
#include "Velmora/multiplayer/MultiplayerLayer.h"
#include "Velmora/shell/CommandLine.h"
#include "Velmora/shell/ConfigFile.h"
#include "Velmora/shell/GameShell.h"
#include "Velmora/shell/InstallPaths.h"
#include "Velmora/shell/ScreenTable.h"
#include "Velmora/shell/ShellSound.h"
#include "Velmora/simclient/EngineLink.h"
#include "Velmora/simclient/TacticalObject.h"
#include "platform/Paths.h"
#include "platform/Text.h"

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
    // Asked while the mission runs: the record is looked up then, as a debrief may reload it.
    place.memory = []() -> CampaignMissionState* {
        PlayerLog* record = GetPlayerLog();
        CampaignProgress* progress = record ? record->FindCampaign(record->campaignName) : nullptr;
        return progress ? progress->Current() : nullptr;
    };
    return place;
}

// The classify dialog's look-up in the front end's book: the page and photo of the entry filed
// for the record's class.
bool ClassifyEntryOf(const EntityRecord& entity, std::string& text, std::string& photo)
{
    return ReferenceEntryTextOf(entity, text, &photo);
}

// "--save-at T FILE" and "--hash N": at the first frame boundary at or after their times, a save
// ("saved FILE T") or the hashes of what a save would write ("hash T ENGINE GAME").
class Checkpoints {
public:
    void Start(const CommandLineOptions& options)
    {
        m_saves = options.saveAts;
        std::stable_sort(m_saves.begin(), m_saves.end(), [](const auto& a, const auto& b) { return a.time < b.time; });
        m_next = 0;
        m_hashEvery = options.hashEvery;
        m_nextHash = 0;
    }
    // A resumed game drops the saves due by its time; the hashes go on at their next multiple.
    void ResumeAt(double t)
    {
        while (m_next < m_saves.size() && m_saves[m_next].time <= t)
            ++m_next;
        if (m_hashEvery > 0)
            m_nextHash = NextMultipleAbove(t, m_hashEvery);
    }
    // The hash first: a run loaded from a save made here hashes from its next multiple on.
    void AtBoundary(double t)
    {
        if (m_hashEvery > 0 && t >= m_nextHash) {
            uint64_t engine = 0, game = 0;
            if (HashRunningMission(engine, game))
                std::printf("hash %.3f %016llx %016llx\n", t, static_cast<unsigned long long>(engine), static_cast<unsigned long long>(game));
            else
                std::fprintf(stderr, "hash failed %.3f\n", t);
            m_nextHash = NextMultipleAbove(t, m_hashEvery);
        }
        for (; m_next < m_saves.size() && m_saves[m_next].time <= t; ++m_next) {
            const std::string& file = m_saves[m_next].file;
            std::string why;
            if (SaveRunningMission(file, {}, &why))
                std::printf("saved %s %.3f\n", file.c_str(), t);
            else
                std::fprintf(stderr, "save failed %s: %s\n", file.c_str(), why.c_str());
        }
        std::fflush(stdout);
    }

private:
    std::vector<CommandLineOptions::SaveAt> m_saves;
    size_t m_next = 0;
    double m_hashEvery = 0, m_nextHash = 0;
};

// The load sequence's terrain check: the world elevation database opens (each mission loads its
// own terrain manager over its area, and the editor and the replay theirs).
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
        // A campaign's mission started past the front end is played as the record's next.
        CommandLineOptions& o = Shell().options;
        if (!o.campaign.empty()) {
            std::string why, mission;
            // The mission plays for the player named, never for another record that stands in.
            const std::string named(g_config.PlayerName, strnlen(g_config.PlayerName, sizeof g_config.PlayerName));
            if (!GetPlayerLog())
                why = "no player record";
            else if (!named.empty() && named != GetPlayerLog()->PlayerName())
                why = "\"" + platform::PrintableName(named) + "\" cannot name a player record";
            else
                mission = StartCampaignMission(o.campaign, ScenarioListFolder(), *GetPlayerLog(), &why);
            if (mission.empty())
                std::fprintf(stderr, "Velmora: --campaign %s: %s\n", o.campaign.c_str(), why.c_str());
            // A failed one names a path, which no development start takes: the start fails.
            o.mission = mission.empty() ? "./" + o.campaign : mission;
        }
        // The chart's reference item opens the front end's book.
        SetNavReferenceOpener(PrepareReferenceEntryOf);
        SetClassifyReferenceLookup(ClassifyEntryOf);
        // The stations' descriptions (15630) are the same book's pages, before and in a mission.
        SetReferencePageLookup([](const EntityRecord& entity, std::string& page) { return ReferenceEntryTextOf(entity, page, nullptr); });
    }
    void BeginMissionChoice(int32_t gameMode) override
    {
        ::LoadPlayerLog();
        if (PlayerLog* log = GetPlayerLog())
            log->gameMode = gameMode;
    }
    void CheckOptionValues(CommandLineOptions& o) override
    {
        TimedOrder order;
        TimedPress press;
        TimedSnapshot snapshot;
        auto check = [&o](const std::vector<std::string>& values, const char* option, const char* takes, auto parse) {
            for (const std::string& text : values)
                if (!parse(text))
                    o.refused.push_back(std::string(option) + " needs " + takes + " (\"" + platform::PrintableName(text) + "\" is not that)");
        };
        check(o.orders, "--order", "T,ID,VALUE", [&](const std::string& t) { return ParseTimedOrder(t, order); });
        check(o.presses, "--press", "T,STATION,ID,VALUE", [&](const std::string& t) { return ParseTimedPress(t, press); });
        check(o.selects, "--select", "T,STATION,ID,INDEX", [&](const std::string& t) { return ParseTimedPress(t, press); });
        check(o.snapshots, "--snapshot", "T,NAME", [&](const std::string& t) { return ParseTimedSnapshot(t, snapshot); });
    }
    bool GlobalKeysAllowed() override
    {
        const auto* options = dynamic_cast<const OptionsScreen*>(GetScreen(kScreenOptions));
        return !options || options->AllowsHotkeys();
    }
    void EndMissionChoice() override
    {
        DestroyFrontEndScenario();
        ::LoadPlayerLog();
        if (PlayerLog* log = GetPlayerLog())
            log->ClearScenario();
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
    // A development start saves as a single mission does, or a campaign's as its campaign's.
    bool SimLoad(int32_t choice, intptr_t argument) override
    {
        if (!MissionServices::SimLoad(choice, argument))
            return false;
        if (choice == kCommandLineMission && Manager()) {
            RememberMenuMission(*Manager(), Shell().options.campaign.empty() ? kGameModeSingle : kGameModeCampaign);
            SetMissionSaver(CanSaveMenuMission, SaveMenuMissionThroughDialog);
        }
        return true;
    }
    void StartSim() override
    {
        MissionServices::StartSim();
        m_checkpoints.Start(Shell().options);
    }
    // The frame boundary before the simulation's step: the engine's world after its last step,
    // the game as the last frame left it.
    void MissionFrame() override
    {
        if (SimulationRunning())
            m_checkpoints.AtBoundary(GameClockTime());
        MissionServices::MissionFrame();
    }
    bool StartSavedGame(const std::string& path) override
    {
        std::string why;
        size_t at = 0;
        if (!StartSavedGameFile(path, &why, &at)) {
            std::fprintf(stderr, "load failed %s: %s at byte %zu\n", path.c_str(), why.c_str(), at);
            return false;
        }
        const double t = GameClockTime();
        ResumeScheduleAt(t);
        std::printf("loaded %s %.3f\n", path.c_str(), t);
        std::fflush(stdout);
        return true;
    }
    void ResumeScheduleAt(double t) override
    {
        MissionServices::ResumeScheduleAt(t);
        m_checkpoints.ResumeAt(t);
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
    Checkpoints m_checkpoints;
};

} // namespace

int main(int argc, char** argv)
{
    GameServices services;
    return GameMain(argc, argv, services);
}
