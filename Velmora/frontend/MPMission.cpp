// A session's mission: the scenario choice and claims before it, its start, and the container's
// ties to the session while it runs.
#include "Velmora/frontend/MPMission.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "Velmora/command/ControllerTable.h"
#include "Velmora/command/GameContainer.h"
#include "Velmora/db/GameDatabase.h"
#include "Velmora/frontend/FrontEndScreens.h"
#include "Velmora/frontend/MPReport.h"
#include "Velmora/frontend/MissionSelectionScreen.h"
#include "Velmora/frontend/MultiplayerScreen.h"
#include "Velmora/frontend/PlayerLog.h"
#include "Velmora/goals/MissionGoals.h"
#include "Velmora/shell/DebugPrint.h"
#include "Velmora/shell/GameShell.h"
#include "Velmora/shell/TextLookup.h"
#include "Velmora/simclient/EngineLink.h"
#include "Velmora/simclient/GameScenario.h"
#include "Velmora/simclient/TacticalObject.h"
#include "Velmora/simclient/TimeManager.h"
#include "platform/Clock.h"
#include "platform/Paths.h"
#include "platform/Text.h"

namespace {

constexpr const char* kIncomingFolder = "incoming";

// The manager stays the caller's until SetFrontEndScenario takes it, so one whose mission does not
// load is simply dropped. The database and the station lookup are set before the load.
std::unique_ptr<ScenarioManager> NewManager(int32_t seed)
{
    auto manager = std::make_unique<ScenarioManager>(seed);
    manager->scenario->SetDatabase(FrontEndDatabase());
    manager->scenario->SetStationLookup(&StationListLookup());
    return manager;
}

// The container's view of the session: every call asks the session that exists now, so nothing
// dangles when it goes.
class ContainerSessionLink final : public ContainerSession {
public:
    bool IsHost() const override
    {
        const MPSession* s = GetSession();
        return s && s->LocalIsHost();
    }
    int32_t LocalPlayerId() const override
    {
        const MPSession* s = GetSession();
        return s && s->LocalPlayer() ? s->LocalPlayer()->id : -1;
    }
    const char* PlayerName(int32_t id) const override
    {
        const MPSession* s = GetSession();
        const MPPlayer* p = s ? s->FindPlayer(id) : nullptr;
        return p ? p->name.c_str() : nullptr;
    }
    void GameRoomRequest(int32_t request, int32_t value) override
    {
        if (MPSession* s = GetSession())
            s->SendGameRoomRequest(request, value);
    }
    bool AllPlayersMarked() const override
    {
        const MPSession* s = GetSession();
        // An empty player list counts as all marked, since all_of holds for an empty range;
        // without a session the answer is false.
        return s && std::all_of(s->Players().begin(), s->Players().end(),
                                [](const auto& p) { return (p->flags & MPPlayer::kLoaded) != 0; });
    }
    void ClearMarks() override
    {
        if (MPSession* s = GetSession())
            for (const auto& p : s->Players())
                p->flags &= static_cast<uint8_t>(~MPPlayer::kLoaded);
    }
    void SendGameState(int32_t state) override
    {
        if (MPSession* s = GetSession()) {
            s->SendGameState(state);
            MPReportState(state);
        }
    }
    void SendGameClock(double gameTime) override
    {
        if (MPSession* s = GetSession())
            s->SendTimeSync(gameTime);
    }
    void SendChat(int32_t kind, const char* text) override
    {
        if (MPSession* s = GetSession(); s && text)
            SendChatText(*s, text, kind, -1);
    }
    void ShowBox(int32_t textId, const char* text) override { ShowMultiplayerBox(textId, text ? text : ""); }
    void StopNotifications() override;
};

ContainerSessionLink g_link;
// True from TieContainer to EndSessionMission, which takes in the mission's start as well, because
// StartSessionMission ties first.
bool g_tied = false;

// The session's notifications to the running mission's container, in the container's records.
bool InGameNotify(void*, int32_t reason, const void* data)
{
    // The container is looked up at each notice, as there may be none. Chat and pause then answer
    // true, the other reasons false.
    GameContainer* container = GetGameContainer();
    switch (reason) {
    case kNotifySessionLost:
        if (data)
            MPReportLost(*static_cast<const int32_t*>(data));
        break;
    case kNotifyGameState:
        if (data)
            MPReportState(*static_cast<const int32_t*>(data));
        break;
    case kNotifyChat:
        if (data) {
            const auto* chat = static_cast<const ChatRecord*>(data);
            MPReportChat(chat->sender, chat->text);
            // The zeroed line and a copy of one byte less than the field keep the text terminated;
            // a longer chat is cut. The line lives on the stack for this call.
            ChatLine line{};
            line.sender = chat->sender;
            std::strncpy(line.text, chat->text.c_str(), sizeof line.text - 1);
            return container ? container->SessionNotify(reason, &line) : true;
        }
        return true;
    case kNotifyPause:
        if (data) {
            const auto* pause = static_cast<const PauseStateRecord*>(data);
            const PauseNotice notice{pause->holder, static_cast<uint8_t>(pause->paused != 0)};
            return container ? container->SessionNotify(reason, &notice) : true;
        }
        return true;
    default: break;
    }
    return container ? container->SessionNotify(reason, data) : false;
}

void ContainerSessionLink::StopNotifications()
{
    if (MPSession* s = GetSession())
        s->RemoveNotifyCallback(InGameNotify, nullptr);
}

void TieContainer()
{
    if (MPSession* s = GetSession()) {
        // Removed before it is added, so tying again without an EndSessionMission between does not
        // deliver each notice twice.
        s->RemoveNotifyCallback(InGameNotify, nullptr);
        s->AddNotifyCallback(InGameNotify, nullptr);
    }
    // The link is one object for all missions, so flags left set by an earlier one are cleared
    // before the container gets it.
    g_link.leaving = g_link.ended = false;
    SetContainerSession(&g_link);
    g_tied = true;
}

} // namespace

MPServices GameSessionServices()
{
    // The check bytes and the language are read once, here, so the database must be set before the
    // services are made; without one they keep the defaults of MPServices. The callbacks look up
    // the log, the scenario and the clock at each call and so follow later changes.
    MPServices services;
    if (const GameDatabase* db = FrontEndDatabase()) {
        db->GetCheckBytes(services.checkBytes.data());
        services.language = db->GetLanguage();
    }
    services.version1 = (kVersionMajor << 16) | kVersionMinor;
    services.milliseconds = [] { return platform::Milliseconds(); };
    services.triggerGoal = FireReportedGoal;
    services.chosenScenario = [](ScenarioChoiceRecord& out) {
        const PlayerLog* log = GetPlayerLog();
        if (!log || log->scenarioFile.empty())
            return false;
        out.name = log->scenarioFile;
        out.seed = log->seed;
        out.check1 = log->check1;
        out.check2 = log->check2;
        return true;
    };
    services.scenarioEntitySide = [](int32_t hullId) -> int32_t {
        ScenarioManager* manager = FrontEndScenario();
        if (!manager || !manager->loaded)
            return 255;
        // Both ids are cut to 16 bits, since a hull word carries no more of the id than that. 255
        // stands for no side, as it does without a scenario.
        for (const ScenarioEntity* e : manager->scenario->drivable)
            if (static_cast<uint16_t>(e->hullId) == static_cast<uint16_t>(hullId))
                return e->alliance;
        return 255;
    };
    services.setGameTime = [](double seconds) {
        if (TimeManager* clock = GetTimeManager())
            clock->SetTotalTimeUnlessLocked(seconds);
    };
    services.gameTime = [] {
        const TimeManager* clock = GetTimeManager();
        return clock ? clock->TotalTime() : 0.0;
    };
    services.steppedGameTime = [] {
        const TimeManager* clock = GetTimeManager();
        // A time is given when the clock is stepped, a session mission is tied and the simulation
        // runs; if one of these fails the answer is -1.0.
        return clock && clock->Stepped() && SessionMissionRunning() && SimulationRunning() ? GameClockTime() : -1.0;
    };
    return services;
}

bool ChooseSessionScenario(const std::string& fileName, int32_t seed)
{
    MPSession* session = GetSession();
    if (!session || !session->LocalIsHost() || !platform::IsBareName(fileName))
        return false;
    auto manager = NewManager(seed);
    // The mission loads into a manager of its own, so a file that fails leaves the front end's
    // scenario, the player record and the claims as they were.
    if (!manager->LoadScenario(fileName.c_str()))
        return false;
    uint8_t check1 = kNoCheck1, check2 = kNoCheck2;
    ComputeScenarioCheck(ScenarioFilePath(fileName.c_str()), &check1, &check2);
    const ScenarioManager* before = FrontEndScenario();
    // Compared before SetFrontEndScenario replaces the earlier scenario. The seed counts too:
    // Duel.mp with seed 77 and then 78 is a change, while the same file and seed again keep the
    // claims.
    const bool changed = !before || before->fileName != manager->fileName || before->seed != seed;
    if (PlayerLog* log = GetPlayerLog())
        log->SetScenario(fileName, seed, check1, check2);
    SetFrontEndScenario(std::move(manager));
    // Boats claimed in another mission mean nothing in this one.
    if (changed)
        session->SendGameRoomRequest(3, 0);
    session->SendScenarioChoice(fileName, check1, check2, seed, 0);
    return true;
}

bool TakeScenarioChoice(const ScenarioChoiceRecord& choice)
{
    // The earlier scenario goes first, so a choice that fails leaves the front end with none.
    // ChooseSessionScenario on the host keeps the old one instead.
    DestroyFrontEndScenario();
    const char* folder = nullptr;
    bool found = platform::IsBareName(choice.name) && ScenarioMatchesCheck(choice.name.c_str(), choice.check1, choice.check2);
    if (!found && platform::IsBareName(choice.name)) {
        uint8_t a = 0, b = 0;
        ComputeScenarioCheck(ScenarioFilePath(choice.name.c_str(), kIncomingFolder), &a, &b);
        if (a == choice.check1 && b == choice.check2) {
            DebugPrint("YO HOST!  FOUND THE SCENARIO in incoming!!\n");
            folder = kIncomingFolder;
            found = true;
        }
    }
    auto manager = NewManager(choice.seed);
    if (found && manager->LoadScenario(choice.name.c_str(), folder)) {
        // With no entity chosen ChosenSessionHull gives 0, and StartSessionMission refuses until a
        // boat is claimed.
        manager->playerEntity = -1;
        SetFrontEndScenario(std::move(manager));
        return true;
    }
    // The host's name is a peer's text: an argument of the checked format, never a format.
    char text[512];
    if (!FormatText(text, sizeof text, 1555, "s", platform::PrintableName(choice.name).c_str()))
        text[0] = '\0';
    std::string message = text;
    if (const char* more = GetText(1557))
        message += more;
    ShowMultiplayerBox(1555, message);
    return false;
}

bool ClaimSessionHull(int32_t hullId)
{
    ScenarioManager* manager = FrontEndScenario();
    // SelectPlayerEntity stands last because it changes which entity is controlled; it runs only
    // once a session and a loaded scenario are known to be there.
    if (!GetSession() || !manager || !manager->loaded || manager->SelectPlayerEntity(hullId) < 0)
        return false;
    const ScenarioEntity* boat = manager->GetEntityToControl();
    // Hull 1 with entity record 100 packs to (1 << 16) | 100 = 65636. The shift is done unsigned,
    // so a hull id from 0x8000 up does not overflow a signed value.
    return ClaimSessionDrivable(static_cast<int32_t>((static_cast<uint32_t>(boat->hullId & 0xFFFF) << 16) |
                                                     (static_cast<uint32_t>(boat->entityRecord) & 0xFFFF)));
}

bool ClaimSessionDrivable(int32_t data)
{
    MPSession* session = GetSession();
    ScenarioManager* manager = FrontEndScenario();
    // The unsigned shift drops the value and brings no sign bits in: 0x0002FF9B, hull 2 with value
    // -101, gives 2.
    const int32_t hullId = static_cast<int32_t>(static_cast<uint32_t>(data) >> 16);
    if (!session || !manager || !manager->loaded || data == 0 || manager->SelectPlayerEntity(hullId) < 0)
        return false;
    session->SendGameRoomRequest(1, data);
    return true;
}

ClaimMark MarkForDrivable(int32_t hullId, int32_t ownValue, const MPPlayerList& players, const MPPlayer* local)
{
    for (const auto& p : players) {
        // The low half is signed: 0xFF9B reads as -101. A zero value is no claim even with a hull
        // above it, and the first matching player in the list decides.
        const int32_t value = static_cast<int16_t>(p->hullWord & 0xFFFF);
        if (!p->hullWord || p->HullId() != (hullId & 0xFFFF) || value == 0)
            continue;
        return {value, p->name, p.get() == local};
    }
    return {ownValue, {}, true};
}

int32_t ChosenSessionHull()
{
    ScenarioManager* manager = FrontEndScenario();
    const ScenarioEntity* boat = manager && manager->loaded ? manager->GetEntityToControl() : nullptr;
    return boat ? boat->hullId : 0;
}

bool SessionScenarioLoaded()
{
    const ScenarioManager* manager = FrontEndScenario();
    return manager && manager->loaded;
}

bool StartSessionMission()
{
    MPSession* session = GetSession();
    if (!session || !SessionScenarioLoaded() || ChosenSessionHull() <= 0)
        return false;
    // Copied, so the report does not depend on what StartChosenMission leaves of the front end's
    // scenario.
    const std::string fileName = FrontEndScenario()->fileName;
    // Tied before the start, so the container has its link and the session's notices can reach it
    // while the mission starts; EndSessionMission undoes this when the start fails.
    TieContainer();
    if (StartChosenMission()) {
        MPReportMission(fileName);
        return true;
    }
    EndSessionMission();
    return false;
}

void EndSessionMission()
{
    if (!g_tied)
        return;
    g_link.StopNotifications();
    // The notices have stopped by now. The link is withdrawn only while it is still this one, so
    // another link set since then stays.
    if (GetContainerSession() == &g_link)
        SetContainerSession(nullptr);
    g_tied = false;
}

bool SessionMissionRunning() { return g_tied; }
