// The front end's screens for the program's factory, and the way from the briefing into the game.
#include "Velmora/frontend/FrontEndScreens.h"

#include <cctype>
#include <string_view>

#include "Pravel/Toolkit.h"
#include "Velmora/command/ControllerTable.h"
#include "Velmora/command/EscapeMenu.h"
#include "Velmora/command/MissionServices.h"
#include "Velmora/frontend/BriefPackage.h"
#include "Velmora/frontend/BriefScreens.h"
#include "Velmora/frontend/Campaign.h"
#include "Velmora/frontend/CreditsScreen.h"
#include "Velmora/frontend/FileList.h"
#include "Velmora/frontend/LogBookScreen.h"
#include "Velmora/frontend/MissionSelectionScreen.h"
#include "Velmora/frontend/MissionStatus.h"
#include "Velmora/frontend/MultiplayerScreen.h"
#include "Velmora/frontend/OptionsScreen.h"
#include "Velmora/frontend/PlayerLog.h"
#include "Velmora/frontend/ReferenceScreen.h"
#include "Velmora/frontend/SavedGame.h"
#include "Velmora/frontend/WeaponLoadoutScreen.h"
#include "Velmora/graphics/GxLayer3Base.h"
#include "Velmora/shell/GameShell.h"
#include "Velmora/shell/InstallPaths.h"
#include "Velmora/shell/ScreenTable.h"
#include "Velmora/simclient/GameScenario.h"
#include "Velmora/simclient/TacticalObject.h"
#include "platform/Paths.h"

namespace {
// Makes the front end's screens by number and carries a chosen mission or a saved game into play.
// Both ways in go through StartMissionOf, which sets up saving and the tasking text and then hands
// the ScenarioManager over to StartMission. A save is resumed only after its mission has started,
// and SetMissionStartResumesSave is switched back off right after that start. SelectCampaignSlides
// works apart from this and fills a slide show from a campaign's brief package. The database
// pointer is kept but not owned.
const GameDatabase* g_frontEndDatabase = nullptr;

std::string ScenarioFolder() { return ScenarioListFolder(); }
} // namespace

void SetFrontEndDatabase(const GameDatabase* database) { g_frontEndDatabase = database; }
const GameDatabase* FrontEndDatabase() { return g_frontEndDatabase; }

BaseWindow* MakeFrontEndScreen(int32_t number, BaseWindow* parent, int32_t width, int32_t height)
{
    switch (number) {
    case kScreenMissionSelect: return new MissionSelectionScreen(parent, width, height);
    case kScreenTextBrief: return new TextBriefScreen(parent, width, height);
    case kScreenSlideBrief: return new SlideBriefScreen(parent, width, height);
    case kScreenOptions: return new OptionsScreen(parent, width, height);
    case kScreenWeaponLoadout: return new WeaponLoadoutScreen(parent, width, height);
    case kScreenLogBook: return new LogBookScreen(parent, width, height);
    case kScreenReference: return new ReferenceScreen(parent, "Kellarn Ref Screen", 0, 0, width, height, 0, kScreenReference, kScreenMainMenu, nullptr);
    case kScreenCredits: return new CreditsScreen(parent, width, height);
    case kScreenMultiplayer: return new MultiplayerScreen(parent, width, height);
    default: return nullptr;
    }
}

namespace {

bool StartMissionOf(std::unique_ptr<ScenarioManager> manager)
{
    ShowScreen(kScreenProgress, true);
    RunFrameHook();
    // The escape menu saves a mission the menus started, from what the manager knows now.
    if (manager) {
        PlayerLog* log = GetPlayerLog();
        RememberMenuMission(*manager, log ? log->gameMode : kGameModeSingle);
        SetMissionSaver(CanSaveMenuMission, SaveMenuMissionThroughDialog);
        const ScenarioEntity* player = manager->GetEntityToControl();
        // Both pointers are tested, since there may be no entity or one without player data; an
        // empty text is then passed on.
        ShowTaskingInMissionStatus(player && player->player ? std::string(player->player->tasking.View()) : std::string());
    }
    // release gives up ownership, and the manager travels as a plain number in the start's
    // argument, so whatever needs it has to run above this line. A null manager arrives as 0.
    return StartMission(kFrontEndMission, reinterpret_cast<intptr_t>(manager.release()));
}

// Gives back false in one step, so a caller can return it directly; why may be null.
bool RefuseStart(std::string* why, const char* reason)
{
    if (why)
        *why = reason;
    return false;
}

} // namespace

bool StartChosenMission()
{
    // Tells the start beforehand whether a save will follow. It is cleared right after, so a later
    // start does not inherit it.
    SetMissionStartResumesSave(ResumeIsPending());
    const bool started = StartMissionOf(TakeFrontEndScenario());
    SetMissionStartResumesSave(false);
    // A saved game goes on from where it was saved (nothing without one pending), and so do the
    // run's schedules, as after "--load".
    if (started && ResumePendingSave())
        if (ShellServices* services = Shell().services)
            services->ResumeScheduleAt(GameClockTime());
    // Dropped even when the start failed, so a stale save is not applied to the next mission.
    SetPendingResume({});
    return started;
}

bool StartSavedGameFile(const std::string& path, std::string* why, size_t* at)
{
    // Reset before anything can fail, so the caller does not read an old value after a refusal.
    if (at)
        *at = 0;
    SavedGameHeader header;
    if (!ReadSavedGameFile(path, header, why))
        return false;
    // As the Saved list's OK: the mission from its file, with the saved seed and boat.
    auto manager = std::make_unique<ScenarioManager>(header.seed);
    manager->scenario->SetDatabase(FrontEndDatabase());
    manager->scenario->SetStationLookup(&StationListLookup());
    if (!manager->LoadScenario(header.missionFile.c_str()))
        return RefuseStart(why, "its mission does not load");
    const int32_t chosen = manager->SelectPlayerEntity(header.entityId);
    if (chosen < 0)
        return RefuseStart(why, "its boat is not in the mission");
    manager->playerEntity = chosen;
    ScenarioEntity* player = manager->GetEntityToControl();
    // A saved value of 0 or less leaves the mission's own record in place; the log's chosenValue
    // then takes whichever applies.
    if (header.value > 0)
        player->entityRecord = header.value;
    if (PlayerLog* log = GetPlayerLog()) {
        log->gameMode = header.campaign ? kGameModeCampaign : kGameModeSingle;
        log->SetScenario(header.missionFile, header.seed);
        log->chosenEntity = header.entityId;
        log->chosenValue = player->entityRecord;
        if (header.campaign) {
            log->SelectCampaign(header.campaignName, -1);
            log->campaignMission = header.campaignMission;
            log->SetCampaignFile(header.campaignFile);
        }
    }
    // This function resumes from its own path at the end, so a save still pending from elsewhere
    // is dropped.
    SetPendingResume({});
    SetMissionStartResumesSave(true);
    const bool started = StartMissionOf(std::move(manager));
    SetMissionStartResumesSave(false);
    if (!started)
        return RefuseStart(why, "its mission does not start");
    // Comes after the start, so a false from here means the mission has started but the save was
    // not taken up.
    return ResumeSavedGame(path, why, at);
}

// Cuts a trailing ".grp" in any case: "Intro.GRP" gives "Intro", while "Intro.txt" stays. A name
// that is just ".grp" is returned whole, so only an empty name gives an empty result.
std::string BriefPackageName(const std::string& named)
{
    constexpr std::string_view kExtension = ".grp";
    if (named.size() <= kExtension.size())
        return named;
    const size_t at = named.size() - kExtension.size();
    // The cast to unsigned char matters because tolower is undefined for negative values other
    // than EOF.
    for (size_t i = 0; i < kExtension.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(named[at + i])) != kExtension[i])
            return named;
    return named.substr(0, at);
}

void SelectCampaignSlides(SlideShow& show)
{
    PlayerLog* log = GetPlayerLog();
    GxLayer3Base* layer = GetGraphicsContext();
    if (!log || !layer)
        return;
    Campaign campaign;
    std::string packageName;
    const GameScenario* mission = nullptr;
    // A won campaign shows its victory brief, found through the campaign's name and with no
    // mission set; otherwise the brief of the current mission in the campaign file is used. A
    // failed check on either way leaves show untouched.
    if (log->campaignSuccess) {
        if (!platform::IsBareName(log->campaignName) || !campaign.Read(platform::JoinPath(ScenarioFolder(), log->campaignName + ".cam")))
            return;
        packageName = BriefPackageName(campaign.victoryBrief);
    } else {
        if (!platform::IsBareName(log->campaignFile) || !campaign.Read(platform::JoinPath(ScenarioFolder(), log->campaignFile)))
            return;
        if (log->campaignMission < 0 || static_cast<size_t>(log->campaignMission) >= campaign.scenarios.size())
            return;
        packageName = BriefPackageName(campaign.scenarios[static_cast<size_t>(log->campaignMission)].brief);
        if (ScenarioManager* manager = FrontEndScenario())
            mission = manager->scenario.get();
    }
    if (packageName.empty() || !platform::IsBareName(packageName))
        return;
    GxArchiveReader& archive = *layer->Services().archive;
    // The reader belongs to the graphics layer's services, so its state is pushed here and popped
    // in reverse order at the end. A return added in between would have to pop as well.
    archive.PushArchive();
    archive.PushArchiveDirectory();
    archive.SetArchiveDirectory(ScenarioFolder().c_str());
    BriefPackage package;
    std::vector<uint8_t> bytes;
    // A failure at any of the three steps adds no slides, but the folder, name and prefix below
    // are still set.
    if (archive.SelectArchive(packageName.c_str()) && archive.ReadArchiveMember("briefcontents.txt", bytes) &&
        package.ParseContents(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()))) {
        SlideSituation situation;
        const CampaignProgress* progress = log->currentCampaign >= 0 && static_cast<size_t>(log->currentCampaign) < log->campaigns.size()
                                               ? &log->campaigns[static_cast<size_t>(log->currentCampaign)]
                                               : nullptr;
        // The log's indexes are checked before use; when either is out of range, situation.state
        // keeps its default.
        if (progress && progress->current >= 0 && static_cast<size_t>(progress->current) < progress->states.size())
            situation.state = &progress->states[static_cast<size_t>(progress->current)];
        situation.mission = mission;
        for (size_t i : SelectSlides(package, situation)) {
            const BriefSlide& s = package.slides[i];
            SlideItem item;
            item.picture = s.picture;
            item.audio = s.audio;
            item.x = s.x;
            item.y = s.y;
            item.width = s.width;
            item.height = s.height;
            const std::string member = BriefPackage::TextMemberName(s, i);
            std::vector<uint8_t> textBytes;
            // A text that is missing or has 65536 bytes or more leaves item.text empty, and the
            // slide is still added.
            if (!member.empty() && archive.ReadArchiveMember(member.c_str(), textBytes) && textBytes.size() < 65536)
                item.text.assign(textBytes.begin(), textBytes.end());
            show.slides.push_back(std::move(item));
        }
    }
    archive.PopArchiveDirectory();
    archive.PopArchive();
    show.packageFolder = ScenarioFolder();
    show.packageName = packageName;
    // For a package "Intro" the prefix ends in "Intro.agg+".
    show.audioPrefix = platform::JoinPath(ScenarioFolder(), packageName + ".agg") + "+";
}
