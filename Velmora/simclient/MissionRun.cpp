// The fresh-mission path of the running simulation.
#include "Velmora/simclient/MissionRun.h"

#include <cmath>
#include <cstdio>

#include "Utils/HiResClock.h"
#include "platform/Clock.h"
#include "Velmora/db/GameDatabase.h"
#include "Velmora/shell/DebugPrint.h"
#include "Velmora/shell/InstallPaths.h"
#include "Velmora/shell/ProgressScreen.h"
#include "Velmora/simclient/EngineDispatcher.h"
#include "Velmora/simclient/EngineLink.h"
#include "Velmora/simclient/EngineMessages.h"
#include "Velmora/simclient/EntityHandlers.h"
#include "Velmora/simclient/EntityMirror.h"
#include "Velmora/simclient/EntityUpdate.h"
#include "Velmora/simclient/SessionRelay.h"
#include "Velmora/simclient/ContactManager.h"
#include "Velmora/simclient/OwnShip.h"
#include "Velmora/simclient/SoundSpeedProfile.h"
#include "Velmora/simclient/TimeManager.h"
#include "Velmora/simclient/SolutionManager.h"
#include "Velmora/simclient/TimedEvent.h"
#include "platform/Paths.h"
#include "simshared/NavMath.h"
#include "simshared/SideRelation.h"

namespace {

// Open sea 2000 m deep until the terrain manager of the mission area takes over.
class OpenSea final : public SolutionManagerInterface {
public:
    // The out pointers are optional: each is tested before it is written, so a caller passes null
    // for a figure it does not need. The answer is true wherever the position lies.
    bool GetTerrainAt(double, double, int, double* elevation, double* ice, int32_t* type, double* iceHeight) override
    {
        if (elevation)
            *elevation = -2000.0;
        if (ice)
            *ice = 0.0;
        if (type)
            *type = 0;
        if (iceHeight)
            *iceHeight = 0.0;
        return true;
    }
    bool GetTerrainAtDefault(double, double, double* elevation, int) override
    {
        if (elevation)
            *elevation = -2000.0;
        return true;
    }
    // The same depth as the two terrain queries give. The own ship takes its bottom profile from
    // GetTerrainAt and its sounding from this method, so a change to one figure alone would make
    // the two disagree.
    double GetGroundHeight(double, double) override { return -2000.0; }
    void GetGridBounds(double* maxX, double* maxY) override
    {
        if (maxX)
            *maxX = 1200000.0;
        if (maxY)
            *maxY = 1200000.0;
    }
};

// The ocean with the sound speed profile's defaults.
class DefaultOcean final : public SoundSpeedProfileInterface {
public:
    int32_t PropagationType() const override { return 1; }
    uint8_t SeaState() const override { return 3; }
    uint8_t EnvironmentByte() const override { return 1; }
    double SonicLayerDepth() const override { return 0.0; }
    int32_t LossFactor() const override { return 2; }
    double AmbientNoise() const override { return 15.0; }
    bool ToggleStorm() override { return false; }
};

// A static object, because SimLoad may hand its address to the mirror and the engine as the
// mission's terrain; it has to outlive both.
OpenSea g_sea;
DefaultOcean g_ocean;
// Made by the first SimLoad and kept from one mission to the next. SimUnload frees its grids but
// leaves the object, so the next load reuses it.
std::unique_ptr<SolutionManager> g_solution;
// Game time of the last goal check, in seconds. SimLoad sets it back to 0 and a loaded game puts
// its own value in through SetLastGoalCheckTime.
double g_lastGoalCheck = 0.0;
void (*g_goalCheck)() = nullptr;
// The clock stands from StartSim until the session's start.
bool g_heldForSession = false;
// The 3D world's ground cell.
constexpr double kGroundCellSize = 1024.0;

// Declared ahead because CorridorOf, just below, converts the aircraft of a corridor before the
// definition is reached.
UnitAircraft AircraftOf(const AircraftEntry& a);

UnitAirCorridor CorridorOf(ScenarioAirCorridor& c)
{
    UnitAirCorridor uc;
    uc.x1 = c.x1;
    uc.y1 = c.y1;
    uc.x2 = c.x2;
    uc.y2 = c.y2;
    for (int i = 0; i < 4; ++i)
        uc.values[i] = c.values[i];
    // Next takes no position, so the list itself remembers where the walk stands. That is why the
    // corridor comes in by non-const reference, and why a second walk of the same list inside this
    // loop would lose the place.
    for (AircraftEntry* a = c.aircraft.First(); a; a = c.aircraft.Next())
        uc.aircraft.push_back(AircraftOf(*a));
    return uc;
}

// Copies one waypoint and, by calling itself, the sub-waypoints below it to whatever depth they
// go. The walks do not disturb each other, since each level steps through the list of its own
// waypoint. Depth and speed travel as value1 and value2.
UnitWaypoint WaypointOf(ScenarioWaypoint& w)
{
    UnitWaypoint u;
    u.x = w.x;
    u.y = w.y;
    u.value1 = w.depth;
    u.value2 = w.speed;
    u.tactic = w.tactic;
    u.target1 = w.tacticTarget[0];
    u.target2 = w.tacticTarget[1];
    for (int i = 0; i < 4; ++i)
        u.box[i] = w.box[i];
    u.duration = w.duration;
    for (ScenarioWaypoint* s = w.subWaypoints.First(); s; s = w.subWaypoints.Next())
        u.nested.push_back(WaypointOf(*s));
    return u;
}

// Of an alert, the level alone goes over, cut to a byte. An entry without alerts gives hasAlerts
// false and an empty alertKinds.
UnitAircraft AircraftOf(const AircraftEntry& a)
{
    UnitAircraft u;
    u.entityRecord = a.entityRecord;
    u.count = a.count;
    u.hasAlerts = !a.alerts.empty();
    for (const AlertEntry& alert : a.alerts)
        u.alertKinds.push_back(static_cast<uint8_t>(alert.level));
    return u;
}

// The engine leaves the player's platform to the game: its mirror's orders go to the engine, and
// the own ship puts it where the mission places it.
void MirrorPlayerPlatform(ScenarioEntity& e, int32_t id, int32_t entityIndex, GameScenario& scenario)
{
    MsgPlatformInfo info = ZeroedEngineMsg<MsgPlatformInfo>();
    info.header.id = id;
    info.entityIndex = static_cast<int16_t>(entityIndex);
    info.side = static_cast<uint8_t>(e.alliance);
    info.hostId = 0;
    // The mirror must exist before the own ship can attach to it. When the handler gives none, no
    // own ship is made and SimLoad goes on to send the platform all the same.
    EntityMirror* mirror = HandlePlatformInfoMsg(info, false, true, 1);
    if (!mirror)
        return;
    DebugPrint("PRE-new MastManager.\n");
    // Comes before InitOS and AttachEntity: it replaces the whole sensor world with a blank one,
    // and AttachEntity then writes the ship's speed band into it. In the other order that band
    // would be lost.
    SetUpOwnShipWorld(&scenario);
    DebugPrint("PRE-InitOS.\n");
    OwnShip* own = InitOS();
    own->AttachEntity(*mirror, scenario);
    own->ApplyScenarioStart(e);
    // Set before CreateMountUnits, which reads it to decide whether the first towed array begins
    // streamed.
    own->StartFlag = e.player && e.player->streamTA ? 1 : 0;
    // A boat that carries the rescue submersible has it as one more aircraft entry, ready.
    if (e.player && e.player->loadoutDSRV) {
        // Appended to the scenario's own list, so the loop below and the later conversion in
        // UnitFromScenarioEntity both find it: the engine hears of the submersible as it does of
        // the other aircraft entries.
        auto* dsrv = new AircraftEntry;
        dsrv->entityRecord = kRescueSubmersibleObject;
        dsrv->count = 1;
        dsrv->alerts = {{1, 3, -1}};
        e.aircraft.Append(dsrv);
    }
    own->CreateMountUnits();
    for (AircraftEntry* a = e.aircraft.First(); a; a = e.aircraft.Next())
        own->SetCarriedObject(static_cast<int16_t>(a->entityRecord));
}

// Another player's boat, which that player's machine drives: mirrored from the mission's start
// as that machine's own ship starts, as the class its driver claimed; the orders its driver sends
// every player move it.
void MirrorOtherPlayerPlatform(const ScenarioEntity& e, int32_t entityIndex)
{
    MsgPlatformInfo info = ZeroedEngineMsg<MsgPlatformInfo>();
    info.header.id = e.hullId;
    info.entityIndex = static_cast<int16_t>(entityIndex);
    info.side = static_cast<uint8_t>(e.alliance);
    // The start is applied with the object the handler found for the claimed class, since its
    // draught decides the height at which the boat is placed.
    if (const EntityMirror* mirror = HandlePlatformInfoMsg(info, false, false, 1))
        MirrorScenarioStart(e.hullId, mirror->object, e);
}

// Logs the step and answers false, so that SimLoad can leave with one return statement.
bool Fail(const char* step)
{
    DebugPrint("SimLoad failed: %s\n", step);
    return false;
}

} // namespace

SolutionManagerInterface& OpenSeaTerrain() { return g_sea; }
SoundSpeedProfileInterface& DefaultOceanEnvironment() { return g_ocean; }

// Copies a mission entity into the form the engine messages are built from. The entity is taken by
// non-const reference because walking its lists moves their cursors; its values stay as they are.
ScenarioUnit UnitFromScenarioEntity(ScenarioEntity& e)
{
    ScenarioUnit u;
    u.entityRecord = e.entityRecord;
    u.isEntity = e.isEntity != 0;
    u.alliance = static_cast<uint8_t>(e.alliance);
    u.tactic = static_cast<uint8_t>(e.tactic);
    u.tacticTarget = e.tacticTarget[0];
    u.tacticTarget2 = e.tacticTarget[1];
    u.launchMode = static_cast<uint8_t>(e.launchMode);
    u.commsInterval = static_cast<uint8_t>(e.commsInterval);
    u.loadoutType = e.loadoutType;
    u.autoDetect = e.autoDetect != 0;
    u.emcon = e.emcon != 0;
    u.x = e.x;
    u.y = e.y;
    u.height = e.z;
    u.points = e.points;
    u.launchTime = e.launchTime;
    u.formationLeaderHullId = e.formationLeaderHullId;
    u.sourceObjHullId = e.sourceObjHullId;
    u.maxAvailable = e.maxAvailable;
    u.speed = e.speed;
    u.course = e.course;
    // The length is bounded by the array, since a doctrine name that fills it completely has no
    // terminating zero.
    u.doctrine.assign(e.doctrine, strnlen(e.doctrine, sizeof e.doctrine));
    for (int i = 0; i < 4; ++i)
        u.box[i] = e.box[i];
    for (ScenarioWaypoint* w = e.waypoints.First(); w; w = e.waypoints.Next())
        u.waypoints.push_back(WaypointOf(*w));
    for (ScenarioWaypoint* w = e.transitWaypoints.First(); w; w = e.transitWaypoints.Next())
        u.transitWaypoints.push_back(WaypointOf(*w));
    for (AircraftEntry* a = e.aircraft.First(); a; a = e.aircraft.Next())
        u.aircraft.push_back(AircraftOf(*a));
    for (ScenarioAirCorridor* c = e.corridors.First(); c; c = e.corridors.Next())
        u.corridors.push_back(CorridorOf(*c));
    return u;
}

void ApplyStartPositions(GameScenario& scenario)
{
    for (auto& e : scenario.entities) {
        const double* b = e->randomStartBox;
        if (b[0] > 0) {
            // The box is x1, y1, x2, y2, with the y span counted up from its fourth value. A box
            // of 1000, 5000, 3000, 2000 gives x = 1000 plus up to 2000, and y = 2000 plus up to
            // 3000.
            e->x = b[0] + scenario.ScaledRandom(b[2] - b[0]);
            e->y = b[3] + scenario.ScaledRandom(b[1] - b[3]);
        }
        // Taken after the position is drawn, because the bearing runs from the new start point.
        // The fraction of a degree is dropped.
        if (ScenarioWaypoint* w = e->waypoints.First())
            e->course = static_cast<int32_t>(BearingTo(w->x - e->x, w->y - e->y));
    }
}

int32_t ChoosePlayerHull(const GameScenario& scenario, int32_t hull)
{
    for (const ScenarioEntity* e : scenario.drivable)
        if (hull < 0 || e->hullId == hull)
            return e->hullId;
    return -1;
}

// The order of the steps matters: clock and engine first, then the addresses of database, terrain
// and ocean, then the corridors and platforms that depend on them. The manager must already hold a
// scenario, as it is dereferenced at once.
bool SimLoad(ScenarioManager& manager, const GameDatabase& db, int playerSlot, bool startEngine)
{
    GameScenario& scenario = *manager.scenario;
    ScenarioEntity* player = manager.GetEntityToControl();
    const int32_t playerHull = player ? player->hullId : 0;
    TimeManager* tm = GetTimeManager();
    if (!tm)
        return Fail("no clock");
    // A multiplayer client runs no engine: its builders go to the host.
    if (startEngine && !ConnectEngine())
        return Fail("the engine library did not load");
    // Tells whether there is an engine queue in this process. Without one, a start-up message that
    // cannot be sent does not end the load, which is how a multiplayer client passes through the
    // same steps as the host.
    const bool local = ToEngineQueue() != nullptr;
    tm->Reset(false);
    tm->SetStartHour(scenario.timeOfDay);
    g_lastGoalCheck = 0.0;
    // Gives player slots separate blocks of 2000 ids: slot 0 counts from 4000, slot 1 from 6000,
    // slot 2 from 8000.
    SetUniqueIdCounter(playerSlot * 2000 + 4000);
    DebugPrint("HULL STORE = %d\n", GetUniqueIdCounter());
    SetMirrorDatabase(&db);
    // Must be known before the player's platform is mirrored, because SetUpOwnShipWorld copies
    // this id into the sensor world.
    SetOwnShipId(playerHull);
    SetPlayerSide(player ? player->alliance : 0);
    CreateEntityTable();
    // Set before InitOS runs further down, since that adds the track point timer to the timed
    // events.
    SetTimedEventChannel(GameClockChannel());

    const InstallFolders& folders = GetInstallFolders();
    // An installation that names no database folder keeps its database in the root folder.
    const std::string database = folders.database.empty() ? folders.root : folders.database;
    DebugPrint("PRE-sendIniMsg.\n");
    if (!sendIniMsg(database.c_str()) && local)
        return Fail("settings");
    DebugPrint("PRE-sendTimeManagerMsg.\n");
    if (!sendTimeManagerMsg(tm, HiResClockStart()) && local)
        return Fail("clock");
    // A stepped engine reads its queue only at steps, from its first one on.
    SetEngineMessagesHeld(local && tm->Stepped());
    EngineDatabaseTables t{};
    t.objects = {db.GetObjectTable(), db.GetObjectCount(), 0};
    t.launchers = {db.GetLauncherTable(), db.GetLauncherCount(), 0};
    t.sensors = {db.GetSensorTable(), db.GetSensorCount(), 0};
    t.airstrips = {db.GetAirstripTable(), db.GetAirstripCount(), 0};
    t.entities = {db.GetEntityTable(), db.GetEntityCount(), 0};
    t.profiles = {db.GetProfileTable(), db.GetProfileCount(), 0};
    DebugPrint("PRE-sendDBAddressesMsg.\n");
    if (!sendDBAddressesMsg(t) && local)
        return Fail("database tables");
    DebugPrint("PRE-new SolutionManager.\n");
    // The terrain of the mission area; open sea where the world's terrain is missing.
    SolutionManagerInterface* terrain = &g_sea;
    if (!g_solution) {
        g_solution = std::make_unique<SolutionManager>(platform::JoinPath(folders.disc, "world"));
        g_solution->SetLoadProgress(StepLoadProgress);
    }
    // The terrain is most of the load: its thousands of rows move the loading bar in small steps.
    SetProgressStep(0.005);
    // On failure the pointer still holds the open sea, so the mission loads without terrain
    // instead of stopping.
    if (g_solution->LoadAreaWithDefaults(scenario.latitude, scenario.longitude, 2, 7, scenario.month, scenario.gridName,
                                         scenario.terrainName)) {
        g_solution->SetCellSize(kGroundCellSize);
        terrain = g_solution.get();
    } else {
        DebugPrint("SimLoad: no terrain for %f %f month %d; open sea\n", scenario.latitude, scenario.longitude,
                   scenario.month);
    }
    // Has to precede the player's platform: SetUpOwnShipWorld copies this pointer into the mast
    // world and the sound speed profile, and would otherwise copy the old one.
    SetMirrorTerrain(terrain);
    DebugPrint("PRE-sendWorldAddressesMsg.\n");
    if (!sendWorldAddressesMsg(terrain) && local)
        return Fail("terrain");
    if (!sendWorldExtraMsg(nullptr, nullptr) && local)
        return Fail("world features");
    DebugPrint("POST-sendWorldAddressesMsg.\n");
    SessionRelay* session = GetSessionRelay();
    if (session && session->IsHost())
        session->SendGameState(1); // the world is loaded
    // The mission's ocean; its profile is generated once the own ship is in place.
    SoundSpeedProfile& ssp = GetSoundSpeedProfile();
    ssp.Latitude = scenario.latitude;
    ssp.Longitude = scenario.longitude;
    ssp.CloudHeight = scenario.cloudHeight;
    ssp.Weather = scenario.weather;
    ssp.BottomType = scenario.bottomType;
    // The base class is named because the profile also has a method called SeaState, which would
    // hide the field.
    ssp.SoundSpeedProfileView::SeaState = scenario.seaState;
    ssp.ProfileType = scenario.ssp;
    ssp.Publish();
    if (!sendGameServicesMsg(&ssp) && local)
        return Fail("ocean");
    if (!sendAlliancesMsg(MirrorSides()) && local)
        return Fail("alliances");

    // Turns a database record number into an index of the entity table, for the send functions
    // that work from record numbers.
    const EntityIndexLookup lookup = [&db](int32_t record) { return db.FindEntityIndex(record); };
    for (auto& c : scenario.corridors)
        SendWorldObject(CorridorOf(*c), 0, lookup);

    // Runs before a platform is mirrored or sent, so the mirror and the engine are given the same
    // random start point. A second call would draw new points.
    ApplyStartPositions(scenario);
    // Sends the air stations hosted by one platform. It is called after that platform has gone
    // out, so the host comes ahead of its parts in the queue.
    auto sendStations = [&](const ScenarioEntity& e) {
        for (auto& st : scenario.airStations) {
            if (st->sourceObjHullId != e.hullId)
                continue;
            // A record number of 0 or less means the station has no such entity, and goes out as
            // index -1 without a database search.
            const int32_t first = st->first.entityRecord > 0 ? db.FindEntityIndex(st->first.entityRecord) : -1;
            const int32_t second = st->second.entityRecord > 0 ? db.FindEntityIndex(st->second.entityRecord) : -1;
            sendAddPlatformPartMsg(e.hullId, st->x, st->y, st->z, static_cast<int16_t>(first),
                                   static_cast<int16_t>(second), static_cast<uint8_t>(st->loadout1),
                                   static_cast<uint8_t>(st->loadout2));
        }
    };
    // The player's platform once, with the player flag: sent again without it, the engine would
    // drive a copy of its own whose reports would move the own ship.
    if (player) {
        MirrorPlayerPlatform(*player, playerHull, db.FindEntityIndex(player->entityRecord), scenario);
        if (!SendScenarioPlatform(UnitFromScenarioEntity(*player), playerHull, true, lookup))
            DebugPrint("Platform %d (entity %d) not sent\n", playerHull, player->entityRecord);
        sendStations(*player);
        // Takes a step and reads the replies after each platform, so they are handled as the load
        // goes instead of piling up to its end.
        PumpEngineAtPresentTime();
    }
    if (session)
        for (const SessionRelay::Driver& d : session->Drivers()) {
            // The word carries the hull id in its upper 16 bits and the entity record in its lower
            // 16: 0x000C0123 is hull 12 with record 291. Shifting it unsigned keeps a set top bit
            // from spreading into the hull id.
            const int32_t hull = static_cast<int32_t>(static_cast<uint32_t>(d.hullWord) >> 16);
            if (hull <= 0 || hull == playerHull)
                continue;
            for (auto& e : scenario.entities)
                if (e->hullId == hull) {
                    MirrorOtherPlayerPlatform(*e, db.FindEntityIndex(d.hullWord & 0xFFFF));
                    break;
                }
        }
    // A client leaves every other platform to the host; the host leaves each player's
    // submarine to that player's machine.
    const bool client = session && !session->IsHost();
    for (auto& e : scenario.entities) {
        if (e.get() == player || client)
            continue;
        if (const char* driver = session ? session->HullDriverName(e->hullId) : nullptr) {
            DebugPrint("ProcessEntities() MATCH FOUND Hull: %d & Entity: %d is drivenby player: %s\n", e->hullId,
                       e->entityRecord, driver);
            continue;
        }
        // A mission entity without a positive hull id gets the next number of this player's block,
        // so it still has an id of its own in the engine.
        const int32_t id = e->hullId > 0 ? e->hullId : NextUniqueId();
        if (!SendScenarioPlatform(UnitFromScenarioEntity(*e), id, false, lookup))
            DebugPrint("Platform %d (entity %d) not sent\n", id, e->entityRecord);
        sendStations(*e);
        PumpEngineAtPresentTime();
    }
    ssp.Generate(ssp.ProfileType);
    return true;
}

// Call it after SimLoad. Resync comes first so that the time spent loading does not count as game
// time.
void StartSim()
{
    TimeManager* tm = GetTimeManager();
    if (tm)
        tm->Resync();
    SoundSpeedProfile& ssp = GetSoundSpeedProfile();
    ssp.Generate(ssp.ProfileType);
    // In a session the game container starts the engine once every player's machine has loaded;
    // the clock stands meanwhile, so a slow loader misses nothing.
    if (!GetSessionRelay()) {
        // The clock is held once: the flag keeps a second call from pausing it again, and
        // ReleaseSessionClock undoes that single pause.
        sendStartSimMsg();
    } else if (tm && !g_heldForSession) {
        tm->Pause(true, true);
        g_heldForSession = true;
    }
    DebugPrint("STARTING THE SIM WHOWHWOHWOHWOHWOHWOHWOHWOHWOHWOHWHO\n");
    SetSimulationRunning(true);
}

bool SessionStartPending() { return g_heldForSession; }

void ReleaseSessionClock()
{
    TimeManager* tm = GetTimeManager();
    if (!tm)
        return;
    if (g_heldForSession) {
        g_heldForSession = false;
        tm->Pause(false, true);
    }
    // Runs even when no hold was in force, so game time goes on from this moment in either case.
    tm->Resync();
}

void PumpEngineAtPresentTime()
{
    // Step first, then read: the replies that the step produces are handled within the same call.
    TakeEngineStep(GameClockTime());
    PumpEngineMessages();
}

size_t AwaitAnnouncements(size_t expected, int64_t limitMs)
{
    // With messages held the wait is counted in steps and limitMs plays no part. Game time stands
    // still throughout, so a slow and a fast machine reach the same state.
    if (EngineMessagesHeld()) {
        // Steps at the present time, as many as it takes within a count: never the machine's speed.
        for (int step = 0; step < kEngineWaitSteps && EntityTable().size() < expected; ++step)
            PumpEngineAtPresentTime();
        return EntityTable().size();
    }
    // Otherwise the engine works on its own and real time is the limit. The table is looked at
    // about every 10 ms, so a limit of 1000 ms allows some hundred tries.
    const int64_t start = platform::Milliseconds();
    while (EntityTable().size() < expected && platform::Milliseconds() - start < limitMs) {
        platform::SleepMilliseconds(10);
        PumpEngineMessages();
    }
    // The wait is not game time.
    if (TimeManager* tm = GetTimeManager())
        tm->Resync();
    return EntityTable().size();
}

// The order within a frame is fixed: timed events, clock, engine step, engine messages, entity
// mirror, own ship, contact markers, goals. The later ones read what the earlier ones have just
// brought up to date.
void UpdateSimulationFrame()
{
    if (const ClockChannel* c = GameClockChannel())
        FireTimedEvents(c->totalTime);
    // A stepped engine follows the frame: one step to the frame's time, none while paused.
    if (AdvanceGameClock() > 0.0)
        TakeEngineStep(GameClockTime());
    PumpEngineMessages();
    UpdateAllEntities();
    const double now = GameClockTime();
    if (OwnShip* own = GetOwnShip())
        own->Update(now);
    if (ContactManager* contacts = GetContactManager())
        contacts->UpdateMarkers();
    // The interval is counted from the check that was made, not from a fixed beat. With frames of
    // 0.1 s, checks fall at 0.6, 1.2 and 1.8 s, and one frame of 5 s brings a single check, not
    // ten.
    if (now > g_lastGoalCheck + 0.5) {
        SessionRelay* session = GetSessionRelay();
        if (g_goalCheck && (!session || session->IsHost()))
            g_goalCheck();
        // Moves on even when no check is set or when this machine is a client, so a check set
        // later does not find a backlog.
        g_lastGoalCheck = now;
    }
}

void SetAreaAndTimeGoalCheck(void (*check)()) { g_goalCheck = check; }
double GetLastGoalCheckTime() { return g_lastGoalCheck; }
void SetLastGoalCheckTime(double t) { g_lastGoalCheck = t; }

// Takes the mission down in nearly the reverse of its building: the engine is stopped and
// disconnected before the entity table, the terrain and the database pointer it worked with are
// let go.
void SimUnload()
{
    SetSimulationRunning(false);
    g_heldForSession = false;
    sendStopSimMsg();
    DisconnectEngine();
    // The timers go while the own ship still exists; the track point timer of InitOS is among
    // them.
    DeleteAllTimedEvents();
    SetTimedEventChannel(nullptr);
    DestroyOwnShip();
    DestroyEntityTable();
    ClearDeferredMotion();
    SetMirrorTerrain(nullptr);
    // Grids are freed only once the engine thread is gone.
    if (g_solution)
        g_solution->FreeAll();
    SetMirrorDatabase(nullptr);
    SetOwnShipId(0);
    SetUniqueIdCounter(0);
}
