// The goal and score managers on the running simulation.
#include "Velmora/goals/MissionGoals.h"

#include <map>
#include <string>

#include "Velmora/db/GameDatabase.h"
#include "Velmora/goals/CampaignMemory.h"
#include "Velmora/goals/DatabaseScoreNames.h"
#include "Velmora/goals/GoalManager.h"
#include "Velmora/goals/ScoreManager.h"
#include "Velmora/shell/DebugPrint.h"
#include "Velmora/shell/InstallPaths.h"
#include "Velmora/simclient/EngineDispatcher.h"
#include "Velmora/simclient/EngineMessages.h"
#include "Velmora/simclient/EntityHandlers.h"
#include "Velmora/simclient/EntityMirror.h"
#include "Velmora/simclient/GameScenario.h"
#include "Velmora/simclient/SessionRelay.h"
#include "Velmora/simclient/MissionRun.h"
#include "Velmora/simclient/OwnShip.h"
#include "Velmora/simclient/ScenarioMessages.h"
#include "Velmora/simclient/SensorUnit.h"
#include "Velmora/simclient/TimeManager.h"
#include "Velmora/soundmanager/SoundManager.h"
#include "platform/Paths.h"
#include "simshared/GameDatabaseRecords.h"
#include "simshared/NavMath.h"

namespace {

// Ties the goal and score managers to the running simulation. StartMissionGoals builds both
// managers, holds back the groups that goals will create, files the goals and puts its own
// functions in front of the mirror's hooks. From then on damage, attack and detection reports flow
// through those hooks to the managers, and the periodic check adds own-ship detections and area
// tests. DefaultGoalServices supplies what the goal manager needs in return: clock, platforms,
// audio and messages. The hook state is shared by all of this, and StopMissionGoals must restore
// it before another mission installs its own.
struct GoalHookState {
    MirrorHooks previous;
    bool installed = false;
    std::map<int32_t, double> lastSeen; // contact id -> the sensor pass last reported
    std::function<void(int32_t, int32_t, double)> listener;
};
GoalHookState& GoalHooks()
{
    static GoalHookState* state = new GoalHookState; // never destroyed: hooks may outlive statics
    return *state;
}

const ClassRecord* GoalClassOf(const EntityRecord* entity)
{
    const GameDatabase* db = MirrorDatabase();
    return db && entity ? db->GetClassRecord(entity->classLink) : nullptr;
}

// One clock reading serves the whole table, so distances are compared between positions of the
// same moment. A platform without an entity or class record keeps -1 in those fields and so fails
// a goal that filters on them.
void FillEntityView(std::vector<GoalEntityView>& out)
{
    if (!EntityTableReady())
        return;
    const double now = GameClockTime();
    out.reserve(EntityTable().size());
    for (auto& [id, e] : EntityTable()) {
        const MotionState s = e->StateAt(now);
        GoalEntityView v;
        v.id = id;
        v.x = s.x;
        v.y = s.y;
        v.z = s.z;
        v.knots = s.speed * kMetresPerSecondToKnots;
        v.length = e->GetPlatformLength();
        v.platformType = e->GetPlatformType();
        v.side = e->side;
        v.highlighted = e->IsHighlighted();
        if (e->entity) {
            v.shipRecord = e->entity->recordNumber;
            if (const ClassRecord* c = GoalClassOf(e->entity)) {
                v.classRecord = c->recordNumber;
                v.country = c->countryLink;
            }
        }
        out.push_back(v);
    }
}

bool GoalsInSession() { return GetSessionRelay() != nullptr; }
// Events are passed only in single player or on the session's host.
bool GoalsEvaluateHere()
{
    SessionRelay* s = GetSessionRelay();
    return !s || s->IsHost();
}

void RemoveGoalPlatform(int32_t id)
{
    // The -1 values name no hitter or shooter for this removal. The mirror handles the message
    // first, then the removal is sent on.
    auto msg = ZeroedEngineMsg<MsgPlatformRemoved>();
    msg.header.id = id;
    msg.removalReason = 8;
    msg.lastHitSource = -1;
    msg.lastHitShooter = -1;
    HandlePlatformRemovedMsg(msg, true);
    sendRemovePlatformMsg(id, false);
}

// A goal's new platform: announced here and to the peers as the engine would announce it, placed
// at the goal's position at rest, then handed to the engine.
void CreateGoalPlatform(int32_t entityRecord, double x, double y)
{
    const GameDatabase* db = MirrorDatabase();
    // Without a database or a matching record the index is -1 and nothing is created but a debug
    // line. The message carries this table index, not the record number.
    const int32_t index = db ? db->FindEntityIndex(entityRecord) : -1;
    if (index < 0) {
        DebugPrint("Goal platform: no entity %d\n", entityRecord);
        return;
    }
    PlatformInfoLayout info{};
    info.header.size = sizeof info;
    info.header.type = kMsgPlatformInfo;
    info.header.id = NextUniqueId();
    info.entityIndex = static_cast<int16_t>(index);
    info.side = 0;
    // Stamped now: the engine starts a platform at its state's time.
    const double now = GameClockTime();
    MotionStateLayout state{};
    state.header.size = sizeof state;
    state.header.type = kMsgMotionState;
    state.header.id = info.header.id;
    state.time = now;
    state.x = x;
    state.y = y;
    // The braces zero the speeds, which is what puts the platform at rest. Info, state and
    // velocity share one id, and both motion messages carry the same time.
    VelocityLayout velocity{};
    velocity.header.size = sizeof velocity;
    velocity.header.type = kMsgMotionVelocity;
    velocity.header.id = info.header.id;
    velocity.time = now;
    // The motion is applied here only if the platform info was accepted, since it needs a platform
    // to apply to. The sends below do not depend on that result.
    if (HandlePlatformInfoMsg(info, true, false, 1)) {
        HandleMotionStateMsg(state, false);
        HandleMotionPositionMsg(velocity, false);
    }
    sendSetMotionStateMsg(state, true);
    sendSetVelocityMsg(velocity, true);
    sendApplyRemoteStateMsg(info, true);
    DebugPrint("Goal platform %d (entity %d) at %.0f, %.0f\n", info.header.id, entityRecord, x, y);
}

// Where a goal's sound may lie, in the order tried: the name itself, a member of the sound
// folder's archive, a file of the mission folder.
std::vector<std::string> GoalAudioFiles(const std::string& name)
{
    const InstallFolders& folders = GetInstallFolders();
    // An empty scenario folder falls back to the install root. For "a.wav" the list is then
    // "a.wav", the archive path ending in "sfx.agg+a.wav", and "a.wav" in the chosen folder; the
    // plus sign parts archive from member.
    const std::string& missions = folders.scenario.empty() ? folders.root : folders.scenario;
    return {name, platform::JoinPath(folders.sfx, "sfx.agg") + "+" + name, platform::JoinPath(missions, name)};
}

bool PlayGoalAudioFile(const char* name)
{
    SoundManager* sound = GetSoundManager();
    if (!sound || !name)
        return false;
    // The answer names the file that was played; an empty one means that no candidate could be
    // used, and the caller gets false.
    const std::string file = sound->PlayGoalAudio(GoalAudioFiles(name));
    if (file.empty())
        return false;
    DebugPrint("Goal audio \"%s\"\n", file.c_str());
    return true;
}

void JoinScoreRoster(EntityMirror& e)
{
    ScoreManager* score = GetScoreManager();
    if (!score)
        return;
    const int type = e.GetPlatformType(), category = e.GetPlatformCategory();
    if (type == 8 || type == 9 || type == 14 || category == 2 || category == 3 || category == 7 || category == 10 ||
        category == 12)
        return;
    // Both the mission start and the registration hook come through here, so a platform already on
    // the roster must be left alone or its recorded damage would be entered a second time.
    int32_t known = 0;
    if (score->GetEntityDamage(e.id, &known))
        return;
    DamageReport r;
    r.side = e.side;
    r.shipRecord = e.entity ? e.entity->recordNumber : -1;
    r.entityId = e.id;
    score->AddDamageReport(r);
}

// The score is updated on every machine that has a score manager, while goals are told only in
// single player or on the host. A platform missing from the roster gets no damage record, but the
// goals still hear of it.
void ReportGoalEntityEvent(EntityMirror& e, int32_t attacker, int32_t reason, int32_t damage, int32_t cause)
{
    if (ScoreManager* score = GetScoreManager()) {
        int32_t known = 0;
        if (score->GetEntityDamage(e.id, &known)) {
            // The stored report is copied first so that fields not set below, such as the
            // platform's own side and record, survive the update.
            DamageReport r;
            for (const DamageReport& d : score->DamageReports())
                if (d.entityId == e.id)
                    r = d;
            r.damage = damage;
            r.causeEntity = attacker;
            // An attacker that is negative or gone from the mirror leaves the cause side and
            // record as the earlier report had them, though causeEntity is still overwritten.
            if (EntityMirror* by = attacker >= 0 ? FindEntity(attacker) : nullptr) {
                r.causeSide = by->side;
                r.causeRecord = by->entity ? by->entity->recordNumber : -1;
            }
            r.cause = cause;
            r.time = GameClockTime();
            score->UpdateDamageReport(r);
        }
    }
    GoalManager* goals = GetGoalManager();
    if (!goals || !GoalsEvaluateHere())
        return;
    // Damage is passed on before destruction, so a goal that watches damage sees the final value
    // first. Reason 7 is the one that counts as destroyed here.
    goals->OnPlatformDamage(e.id, attacker, damage);
    if (reason == 7)
        goals->OnEntityDestroyed(e.id);
}

void GoalAreaCheck()
{
    // Detections go in first, so the area and time check that follows runs with this pass's
    // contacts already reported.
    ReportOwnShipDetections();
    if (GoalManager* goals = GetGoalManager())
        goals->CheckAreaAndTimeGoals();
}

// The local player's name as the debrief shows it, and the names from the mission's database.
std::function<std::string()>& LocalPlayerNameSource()
{
    static auto* source = new std::function<std::string()>;
    return *source;
}
DatabaseScoreNames& ScoreNamesOfGame()
{
    // The object is made once, but the name source is looked up at each request, so a source set
    // later still takes effect. An empty name becomes "Captain".
    static auto* names = new DatabaseScoreNames(MirrorDatabase, [] {
        const std::function<std::string()>& source = LocalPlayerNameSource();
        std::string name = source ? source() : std::string();
        return name.empty() ? std::string("Captain") : name;
    });
    return *names;
}

} // namespace

void SetLocalPlayerNameSource(std::function<std::string()> source) { LocalPlayerNameSource() = std::move(source); }

namespace {
std::function<CampaignPlace()>& CampaignPlaceSource()
{
    static auto* source = new std::function<CampaignPlace()>;
    return *source;
}
} // namespace

void SetCampaignPlaceSource(std::function<CampaignPlace()> source) { CampaignPlaceSource() = std::move(source); }

namespace {
bool IsCampaignGameMode(int32_t gameMode) { return gameMode == 2 || gameMode == 5; }
// The memory is asked for anew at each call instead of being kept, because the player record
// behind it may be read again during the mission.
CampaignMissionState* MemoryOf(const CampaignPlace& place) { return place.memory ? place.memory() : nullptr; }
} // namespace

void ApplyCampaignChecks(ScenarioManager& manager, int32_t gameMode)
{
    // The source is asked only in a campaign mode. A place without memory passes null on to the
    // checks.
    if (IsCampaignGameMode(gameMode) && CampaignPlaceSource())
        ApplyCampaignPlatformChecks(manager, MemoryOf(CampaignPlaceSource()()));
}

// None of these functions captures anything: each finds the manager, relay or own ship when it is
// called, so the services stay usable when those objects are replaced.
GoalServices DefaultGoalServices()
{
    GoalServices s;
    s.now = [] { return GameClockTime(); };
    // The sum is not wrapped at midnight: a start of 80000 and a clock of 10000 give 90000. Goal
    // windows are compared with this running value.
    s.timeOfDay = [] {
        const TimeManager* tm = GetTimeManager();
        return (tm ? tm->GetStartTimeOfDay() : 0.0) + GameClockTime();
    };
    s.entities = FillEntityView;
    // A platform that is gone reads as 100 rather than 0, so a goal that waits for heavy damage
    // does not take it for an unhurt one.
    s.platformDamage = [](int32_t id) -> double {
        EntityMirror* e = EntityTableReady() ? FindEntity(id) : nullptr;
        return e ? e->damage : 100.0;
    };
    // One recent sighting by any own-ship sensor is enough. A contact last seen at 1000 is held
    // until just before 19000 on the game clock.
    s.detectionHeld = [](int32_t id) {
        OwnShip* own = GetOwnShip();
        if (!own)
            return false;
        const double now = GameClockTime();
        for (const auto& u : own->Sensors())
            for (const SensorContact& c : u->Contacts)
                if (c.ContactId == id && now - c.LastSeen < 18000.0)
                    return true;
        return false;
    };
    // The own ship's id is 0 when there is none; goals use -1 for no platform, so it is translated
    // here.
    s.ownShipId = [] { return OwnShipId() != 0 ? OwnShipId() : -1; };
    s.inSession = GoalsInSession;
    s.isHost = [] { return GetSessionRelay() && GetSessionRelay()->IsHost(); };
    s.sendToAll = [](const uint8_t* record, size_t size) {
        if (SessionRelay* session = GetSessionRelay())
            session->SendToAll(record, size);
    };
    s.removePlatform = RemoveGoalPlatform;
    s.createPlatform = CreateGoalPlatform;
    s.playAudio = PlayGoalAudioFile;
    s.stopAudio = [] {
        if (SoundManager* sound = GetSoundManager())
            sound->StopGoalAudio();
    };
    s.fired = [](const MissionGoal& goal, int32_t value, double time) {
        DebugPrint("Goal %d \"%s\" fired at %.1f by %d\n", goal.id, goal.name, time, value);
        if (GoalHooks().listener)
            GoalHooks().listener(goal.id, value, time);
    };
    return s;
}

void ReportOwnShipDetections()
{
    GoalManager* goals = GetGoalManager();
    OwnShip* own = GetOwnShip();
    if (!goals || !own || !GoalsEvaluateHere())
        return;
    // Ids are collected first and delivered after the loops, so whatever a detection sets off
    // cannot disturb the contact lists being walked.
    std::vector<int32_t> fresh;
    for (const auto& u : own->Sensors())
        for (const SensorContact& c : u->Contacts) {
            if (c.ContactId <= 0)
                continue;
            // The map keeps the newest time per contact across all sensors. Seen at 10 by one
            // sensor and at 12 by the next, a contact is reported twice in this pass; with 9 in
            // second place, once. Unchanged times on the next check report nothing.
            auto [it, added] = GoalHooks().lastSeen.emplace(c.ContactId, c.LastSeen);
            if (!added && it->second >= c.LastSeen)
                continue;
            it->second = c.LastSeen;
            fresh.push_back(c.ContactId);
        }
    for (int32_t id : fresh)
        goals->OnDetection(id);
}

void FireReportedGoal(int32_t goalId, int32_t value, double time)
{
    if (GoalManager* goals = GetGoalManager())
        goals->TriggerGoalById(goalId, value, time);
}

void SetGoalFiredListener(std::function<void(int32_t, int32_t, double)> listener) { GoalHooks().listener = std::move(listener); }

void HoldGoalGroups(GameScenario& scenario, GoalManager& goals, ScenarioGoal& goal)
{
    for (GoalItem* item = goal.items.First(); item; item = goal.items.Next()) {
        // Only items of kind 0 with a group number are holders; the rest keep their group pointer
        // untouched.
        if (item->kind != 0 || item->value == 0)
            continue;
        if ((item->group = goals.FindHeldGroup(item->value)))
            continue; // a second goal holding the same group
        // The group is registered as held before its contents are walked, so a goal inside that
        // names the same group finds it above and the recursion ends. A number with no group
        // leaves the pointer null and the walk empty.
        item->group = goals.HoldGroup(scenario.WithdrawGroup(item->value));
        // The goals inside the group hold their own groups back from the start too.
        std::vector<MissionGroup*> walk;
        if (item->group)
            walk.push_back(item->group);
        // Nested subgroups go on the stack, while a goal found inside recurses, since it has an
        // item list of its own to search.
        while (!walk.empty()) {
            MissionGroup* g = walk.back();
            walk.pop_back();
            for (auto& m : g->members) {
                if (m->kind == GroupMember::kGoal && m->goal)
                    HoldGoalGroups(scenario, goals, *m->goal);
                else if (m->kind == GroupMember::kSubgroup && m->group)
                    walk.push_back(m->group.get());
            }
        }
    }
}

void AddMissionGoal(GoalManager& goals, ScoreManager& score, ScenarioGoal& sg)
{
    // Call this once per goal, as the radius is scaled in place: 1.5 becomes 1.5 * 1828.8 = 2743.2
    // metres, the unit the area tests use.
    MissionGoal& g = goals.AddGoal(sg);
    // The mission gives the radius in units of 2000 yards.
    g.radius *= 2000.0 * 0.9144;
    GoalResult row;
    row.goalId = g.id;
    CopyToField(row.name, g.name);
    row.points = g.points;
    row.critical = g.critical;
    row.failureText = std::string(g.failureMessage.View());
    score.AddGoalResult(row);
}

bool GoalTakesPart(const GameScenario& scenario, const ScenarioGoal& goal, int32_t playerHull, bool host)
{
    // The attached object takes precedence: with object 12 and target 30, only 12 is looked for.
    // If it is missing the goal stays out, even on the host.
    const int32_t attached = goal.attachedObject != -1 ? goal.attachedObject : goal.attachedTarget;
    if (attached != -1) {
        for (const auto& e : scenario.entities)
            if (e && e->hullId == attached)
                return true;
        return false;
    }
    // The host keeps every player's goals: it scores them all.
    return goal.driveableHullId == -1 || host || goal.driveableHullId == playerHull;
}

void StartMissionGoals(GameScenario& scenario, const GameDatabase* database, int32_t playerHull, int32_t gameMode)
{
    // The old hooks are undone while the old manager still exists; only then is it destroyed and a
    // new one made.
    StopMissionGoals();
    DestroyGoalManager();
    GoalManager& goals = CreateGoalManager();
    ScoreManager& score = CreateScoreManager();
    goals.SetScoreManager(&score);
    score.names = &ScoreNamesOfGame();
    score.gameMode = gameMode;
    score.localPlayerId = playerHull;
    CampaignPlace place;
    if (IsCampaignGameMode(gameMode) && CampaignPlaceSource()) {
        // The place is asked for once and kept for the whole mission. Its memory function is still
        // called each time it is needed.
        place = CampaignPlaceSource()();
        score.campaignMission = place.mission;
        score.campaignCount = place.count;
        score.campaignName = place.name.substr(0, 255);
        if (place.memory) {
            // The services outlive this function's local place, so they capture the mission number
            // and the memory function by value.
            const int32_t mission = place.mission;
            goals.Services().campaignMission = [mission] { return mission; };
            goals.Services().campaignGoal = [memory = place.memory](int32_t m, int32_t goalId, bool* achieved) {
                const CampaignMissionState* state = memory();
                return state && state->GetGoalState(m, goalId, achieved);
            };
        }
    }
    // A mission with no title goes by its file name, as the mission list shows it.
    const char* title = scenario.missionTitle.Text();
    score.SetScenarioName(title && title[0] ? title : scenario.GetPath());
    score.LoadPlayers();
    // Single play counts as not being host here, so goals for another drivable hull are left out,
    // although GoalsEvaluateHere is true in that case.
    const bool host = GetSessionRelay() && GetSessionRelay()->IsHost();
    for (auto& sg : scenario.goals)
        if (sg && GoalTakesPart(scenario, *sg, playerHull, host)) {
            // Groups are held before the goal is handed to the manager, because this step fills in
            // the group pointers of the goal's own items.
            HoldGoalGroups(scenario, goals, *sg);
            RegisterCampaignGoal(MemoryOf(place), place.mission, sg->id);
            AddMissionGoal(goals, score, *sg);
        }
    // A goal that fires brings its held groups in: platforms straight to the engine, goals
    // straight to the manager. The scenario outlives the manager's hooks (StopMissionGoals).
    int32_t playerSide = 0;
    // The side stays 0 if no platform carries the player's hull id.
    for (const auto& e : scenario.entities)
        if (e->hullId == playerHull)
            playerSide = e->alliance;
    // The scenario is captured by reference and must outlive this function; the place is a copy.
    // The inner functions refer to that copy, which holds for as long as Activate runs.
    goals.Services().activateGroup = [&scenario, database, place, playerSide](MissionGroup& group) {
        GroupActivation to;
        to.scaledRandom = [&scenario](double x) { return scenario.ScaledRandom(x); };
        to.entity = [database, &place, playerSide](std::unique_ptr<ScenarioEntity> e) {
            // A platform the campaign remembers as destroyed is dropped here and never reaches the
            // engine.
            if (!CampaignKeepsPlatform(MemoryOf(place), *e, playerSide)) {
                DebugPrint("Campaign: group platform %d (entity %d) was destroyed earlier\n", e->hullId, e->entityRecord);
                return;
            }
            if (!database)
                return;
            const EntityIndexLookup lookup = [database](int32_t record) { return database->FindEntityIndex(record); };
            // A positive hull id is kept, so goals that name the platform by it still match;
            // otherwise a fresh id is drawn.
            const int32_t id = e->hullId > 0 ? e->hullId : NextUniqueId();
            if (!SendScenarioPlatform(UnitFromScenarioEntity(*e), id, false, lookup))
                DebugPrint("Group platform %d (entity %d) not sent\n", id, e->entityRecord);
            PumpEngineMessages();
        };
        // A goal brought in by a group needs no HoldGoalGroups call, as the walk at mission start
        // already went through the goals inside held groups. The managers are looked up now, and
        // without either of them the goal is dropped.
        to.goal = [&place](std::unique_ptr<ScenarioGoal> sg) {
            GoalManager* goals = GetGoalManager();
            ScoreManager* score = GetScoreManager();
            if (!goals || !score)
                return;
            RegisterCampaignGoal(MemoryOf(place), place.mission, sg->id);
            AddMissionGoal(*goals, *score, *sg);
        };
        group.Activate(to);
    };
    // This waits until all starting goals are filed, so a goal can depend on one that comes later
    // in the mission's list.
    goals.ResolvePrerequisites();
    // Platforms already announced join the score roster.
    if (EntityTableReady())
        for (auto& [id, e] : EntityTable())
            JoinScoreRoster(*e);

    GoalHookState& state = GoalHooks();
    // Clock times from an earlier mission would otherwise hide this mission's contacts, whose
    // times may be lower.
    state.lastSeen.clear();
    MirrorHooks& hooks = GetMirrorHooks();
    // The saved hooks must be the ones from before this module. If ours were still installed, each
    // function below would find itself in previous and call itself without end.
    state.previous = hooks;
    state.installed = true;
    hooks.registerForScore = [](EntityMirror& e) {
        if (GoalHooks().previous.registerForScore)
            GoalHooks().previous.registerForScore(e);
        JoinScoreRoster(e);
    };
    // The earlier hook runs first, then the score and goals are told, so whoever was listening
    // before keeps getting reports.
    hooks.reportEntityEvent = [](EntityMirror& e, int32_t attacker, int32_t reason, int32_t damage, int32_t n) {
        if (GoalHooks().previous.reportEntityEvent)
            GoalHooks().previous.reportEntityEvent(e, attacker, reason, damage, n);
        ReportGoalEntityEvent(e, attacker, reason, damage, n);
    };
    hooks.reportAttack = [](EntityMirror& e, int32_t attacker) {
        if (GoalHooks().previous.reportAttack)
            GoalHooks().previous.reportAttack(e, attacker);
        // The hook names the platform attacked first, while OnAttack takes the attacker first.
        if (GoalManager* g = GetGoalManager(); g && GoalsEvaluateHere())
            g->OnAttack(attacker, e.id);
    };
    hooks.reportDetection = [](int32_t detecting, int32_t detected) {
        if (GoalHooks().previous.reportDetection)
            GoalHooks().previous.reportDetection(detecting, detected);
        GoalManager* g = GetGoalManager();
        if (!g || !GoalsEvaluateHere())
            return;
        // What the own ship finds is a detection; a report from any other platform goes in as a
        // counter-detection with both ids.
        if (detecting == OwnShipId())
            g->OnDetection(detected);
        else
            g->OnCounterDetection(detecting, detected);
    };
    SetAreaAndTimeGoalCheck(GoalAreaCheck);
}

void RunMissionGoalChecks() { GoalAreaCheck(); }

void StopMissionGoals()
{
    GoalHookState& state = GoalHooks();
    // A second call does nothing, which also keeps the mission time recorded by the first.
    // StartMissionGoals relies on this when no mission ran before.
    if (!state.installed)
        return;
    GetMirrorHooks() = state.previous;
    state.previous = MirrorHooks{};
    state.installed = false;
    SetAreaAndTimeGoalCheck(nullptr);
    if (GoalManager* goals = GetGoalManager())
        goals->Services().activateGroup = nullptr; // it refers to the mission being ended
    // The end time is stamped while the clock still belongs to this mission, for a score manager
    // that lives on after it.
    if (ScoreManager* score = GetScoreManager())
        score->missionTime = GameClockTime();
}
