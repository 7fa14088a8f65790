// simrun --mission FILE [--root DIR] [--hull N] [--seed S] [--seconds N] [--every T]
// [--compression C] [--messages] [--sensors S [--mast T,NAME,CMD]...]: runs a mission of the
// install against the real engine library in 50 ms frames and prints every platform of the mirror
// at game time 0 and every T seconds; with --messages also every engine record the game's
// dispatcher receives, as enginerun prints it; with --sensors, every S seconds the ocean, the own
// ship's sensor units, their contacts and its masts; with --contacts, every S seconds the player's
// contacts; with --map, at the end the tactical map as a BMP with its symbols and bearing lines;
// with --goals, the mission's goals, each goal as it fires and the score at the end.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Utils/HiResClock.h"
#include "Velmora/command/ControllerTable.h"
#include "Velmora/command/MapObjectList.h"
#include "Velmora/db/GameDatabase.h"
#include "Velmora/goals/GoalManager.h"
#include "Velmora/goals/MissionGoals.h"
#include "Velmora/goals/ScoreManager.h"
#include "Velmora/shell/ConfigFile.h"
#include "Velmora/shell/InstallPaths.h"
#include "Velmora/simclient/ContactManager.h"
#include "Velmora/simclient/EngineDispatcher.h"
#include "Velmora/simclient/EntityMirror.h"
#include "Velmora/simclient/Mast.h"
#include "Velmora/simclient/MissionRun.h"
#include "Velmora/simclient/OwnShip.h"
#include "Velmora/simclient/SensorUnit.h"
#include "Velmora/simclient/SolutionManager.h"
#include "Velmora/simclient/SoundSpeedProfile.h"
#include "Velmora/simclient/TimeManager.h"
#include "platform/Clock.h"
#include "platform/Paths.h"
#include "tools/enginerun/MessageText.h"
#include "tools/simrun/MapDump.h"

namespace {

int Usage()
{
    std::fprintf(stderr, "usage: simrun --mission FILE [--root DIR] [--hull N] [--seed S] [--seconds N] [--every T] "
                         "[--compression C] [--fixed-step MS] [--messages] [--sensors S [--mast T,NAME,CMD]...] [--contacts S] [--map FILE.bmp] "
                         "[--goals]\n");
    return 2;
}

int Fail(const char* step)
{
    std::fprintf(stderr, "simrun: %s\n", step);
    return 1;
}

bool Number(const char* text, double lo, double hi, double& out)
{
    char* end = nullptr;
    out = std::strtod(text, &end);
    return end != text && *end == 0 && out >= lo && out <= hi;
}

void PrintMirror(double t)
{
    for (auto& [id, e] : EntityTable()) {
        const MotionState s = e->StateAt(t);
        std::printf("%.1f %d %d %d %.1f %.1f %.1f %.1f %.1f \"%s\"\n", t, id, e->entity ? e->entity->recordNumber : -1,
                    e->side, s.x, s.y, s.z, s.heading, s.speed * 1.0936 * 0.0005 * 3600, e->GetPlatformName());
    }
}

void PrintReceived(const uint8_t* slot, size_t size) { PrintEngineMessage(GameClockTime(), slot, size); }
// A mast order of the command line: at game time t, command (0 stop, 1 lower, 2 raise, 3 damage)
// on the own ship's mast of that database name.
struct MastOrder {
    double t = 0;
    std::string name;
    int32_t command = 0;
    bool done = false;
};

bool ParseMastOrder(const std::string& text, MastOrder& out)
{
    const size_t first = text.find(','), last = text.rfind(',');
    if (first == std::string::npos || last == first)
        return false;
    double t = 0, command = 0;
    if (!Number(text.substr(0, first).c_str(), 0, 86400 * 7, t) || !Number(text.substr(last + 1).c_str(), 0, 3, command))
        return false;
    out.t = t;
    out.name = text.substr(first + 1, last - first - 1);
    out.command = static_cast<int32_t>(command);
    return !out.name.empty();
}

void PrintSensors(double at, bool first)
{
    const SoundSpeedProfile& p = GetSoundSpeedProfile();
    std::printf("ssp %d %.2f %.2f %.1f\n", p.ProfileType, p.LayerDepth, p.BottomDepth, p.AmbientNoise());
    if (first)
        for (int i = 0; i < SoundSpeedProfileView::kPoints; ++i)
            std::printf("sspoint %d %.2f %.1f %.2f\n", i, p.Depths[i], p.Temperatures[i], p.SoundSpeeds[i]);
    OwnShip* own = GetOwnShip();
    if (!own)
        return;
    std::vector<const SensorUnit*> units;
    for (const auto& u : own->Sensors())
        units.push_back(u.get());
    std::stable_sort(units.begin(), units.end(), [](const SensorUnit* a, const SensorUnit* b) { return a->MountIndex < b->MountIndex; });
    for (const SensorUnit* u : units)
        std::printf("unit %d %d %c active=%d ping=%d contacts=%zu\n", u->MountIndex, u->kind, u->IdGroup ? u->IdGroup : '-',
                    u->on ? 1 : 0, u->PingState, u->Contacts.size());
    for (const SensorUnit* u : units) {
        std::vector<const SensorContact*> contacts;
        for (const SensorContact& c : u->Contacts)
            contacts.push_back(&c);
        std::stable_sort(contacts.begin(), contacts.end(),
                         [](const SensorContact* a, const SensorContact* b) { return a->ContactId < b->ContactId; });
        for (const SensorContact* c : contacts)
            std::printf("sensor %d %d %.1f %.1f %d %d %d\n", u->MountIndex, c->ContactId, c->Bearing, c->Range, c->Level,
                        c->SignalLevel, c->Frequency);
    }
    if (MastManager* masts = GetMastManager()) {
        // Masts move smoothly: read at the report's own time, not the frame's.
        const double t = at;
        for (const auto& m : masts->Masts()) {
            double left = 0;
            const int32_t state = m->GetState(t, &left);
            std::printf("mast \"%s\" %d %.2f %.1f\n", m->Name, state, m->GetExtension(t), left);
        }
    }
}

// One line per contact in list order: the newest sample's bearing and range as its sensor measured
// them (range 0.0 when none).
void PrintContacts()
{
    ContactManager* contacts = GetContactManager();
    if (!contacts)
        return;
    for (const auto& c : contacts->Contacts()) {
        int slots = 0;
        size_t samples = 0;
        for (const auto& slot : c->slots) {
            slots += slot.empty() ? 0 : 1;
            samples += slot.size();
        }
        const ContactSample* newest = c->NewestSample(nullptr);
        std::printf("contact %s %d %c %d %d %zu %.1f %.1f %d %.1f\n", c->GetLabel(), c->entityId,
                    c->letter ? c->letter : '-', c->number, slots, samples, newest ? newest->bearing : 0.0,
                    newest && newest->range > 0 ? newest->range : 0.0, c->hasSolution, c->firstDetection);
    }
}

// The goals as the mission defines them, then a line per goal as it fires.
void StartSimrunGoals(GameScenario& scenario, const GameDatabase& db, int32_t player)
{
    StartMissionGoals(scenario, &db, player, 1);
    for (const auto& g : GetGoalManager()->Goals())
        std::printf("goaldef %d %d %.1f %.1f %.1f %.0f %.0f %d %d \"%s\"\n", g->id, g->goalType, g->x, g->y, g->radius,
                    g->startTime, g->endTime, g->points, g->critical ? 1 : 0, g->name);
    SetGoalFiredListener([](int32_t id, int32_t value, double time) {
        std::printf("goal %d fired %.1f %d\n", id, time, value);
        std::fflush(stdout);
    });
    RunMissionGoalChecks();
}

void PrintScore()
{
    const ScoreManager* score = GetScoreManager();
    if (!score)
        return;
    int32_t achieved = 0, possible = 0;
    const int32_t percent = score->GetScore(score->localPlayerId, &achieved, &possible);
    std::printf("score %d %d %d %d\n", achieved, possible, percent, score->IsMissionSuccessful(-1) ? 1 : 0);
}

} // namespace

int main(int argc, char** argv)
{
    std::string mission, root = "build/sample";
    double hull = -1, seed = 1, seconds = 600, every = 60, compression = 32, sensors = 0, contactsEvery = 0, fixedStep = 0;
    bool messages = false, goals = false;
    std::string mapFile;
    std::vector<MastOrder> mastOrders;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--messages") {
            messages = true;
            continue;
        }
        if (a == "--goals") {
            goals = true;
            continue;
        }
        if (i + 1 >= argc)
            return Usage();
        const char* v = argv[++i];
        bool ok = true;
        if (a == "--mission")
            mission = v;
        else if (a == "--root")
            root = v;
        else if (a == "--hull")
            ok = Number(v, 1, 65535, hull);
        else if (a == "--seed")
            ok = Number(v, 0, 2147483647.0, seed);
        else if (a == "--seconds")
            ok = Number(v, 0, 86400 * 7, seconds);
        else if (a == "--every")
            ok = Number(v, 0.05, 86400, every);
        else if (a == "--compression")
            ok = Number(v, 1, 1024, compression);
        else if (a == "--fixed-step")
            ok = Number(v, 1, 10000, fixedStep);
        else if (a == "--sensors")
            ok = Number(v, 0.05, 86400, sensors);
        else if (a == "--map")
            mapFile = v;
        else if (a == "--contacts")
            ok = Number(v, 0.05, 86400, contactsEvery);
        else if (a == "--mast") {
            MastOrder order;
            ok = ParseMastOrder(v, order);
            mastOrders.push_back(order);
        }
        else
            ok = false;
        if (!ok)
            return Usage();
    }
    // A bare name of the install's mission folder, nothing else; masts need the sensor report.
    if (mission.empty() || !platform::IsBareName(mission) || (!mastOrders.empty() && sensors == 0))
        return Usage();

    // The install's folders as the game has them (its database folder holds the doctrines).
    MutableInstallFolders() = InstallFoldersUnder(root);
    GameDatabase db;
    if (!db.Load(root.c_str()))
        return Fail("the game database did not load");
    ScenarioManager manager(static_cast<int32_t>(seed));
    manager.scenario->SetDatabase(&db);
    // Only a platform whose class has a station list can be played.
    LoadStationLists(root, &db);
    manager.scenario->SetStationLookup(&StationListLookup());
    if (!manager.LoadScenario(mission.c_str()))
        return Fail("the mission did not load");
    const int32_t player = ChoosePlayerHull(*manager.scenario, static_cast<int32_t>(hull));
    if (player < 0) {
        std::fprintf(stderr, "simrun: %s has no playable platform%s%.0f (a drivable platform whose class has a station list)\n",
                     mission.c_str(), hull < 0 ? "" : " with hull ", hull < 0 ? 0.0 : hull);
        return 1;
    }
    manager.SelectPlayerEntity(player);
    if (!CreateTimeManager())
        return Fail("no clock");
    GetTimeManager()->SetStepped(static_cast<int32_t>(fixedStep));
    if (messages)
        SetEngineRecordWatcher(PrintReceived);
    // Before the platforms: each registers on the tactical maps as it is made.
    CreateMapObjectList();
    std::unique_ptr<SolutionManager> mapArea;
    if (!mapFile.empty())
        mapArea = LoadMapArea(root, manager.scenario->latitude, manager.scenario->longitude);
    if (!SimLoad(manager, db))
        return Fail("SimLoad failed");
    GetTimeManager()->SetTimeCompression(static_cast<int32_t>(compression));
    StartSim();
    AwaitAnnouncements(manager.scenario->entities.size(), 5000);

    std::printf("# simrun %s seed %d hull %d\n", mission.c_str(), manager.seed, player);
    if (goals)
        StartSimrunGoals(*manager.scenario, db, player);
    int64_t frames = 0;
    double nextPrint = 0.0, nextSensors = 0.0, nextContacts = 0.0;
    bool firstSensors = true;
    for (;;) {
        UpdateSimulationFrame();
        ++frames;
        const double t = GameClockTime();
        for (MastOrder& order : mastOrders) {
            if (order.done || t < order.t)
                continue;
            order.done = true;
            const int32_t index = db.FindMastIndexByName(order.name.c_str());
            Mast* mast = index >= 0 && GetMastManager() ? GetMastManager()->FindMast(index) : nullptr;
            if (mast)
                mast->Order(order.t, order.command, 1);
            else
                std::fprintf(stderr, "simrun: no mast \"%s\"\n", order.name.c_str());
        }
        while (nextPrint <= seconds && t >= nextPrint) {
            PrintMirror(nextPrint);
            nextPrint += every;
        }
        while (sensors > 0 && nextSensors <= seconds && t >= nextSensors) {
            PrintSensors(nextSensors, firstSensors);
            firstSensors = false;
            nextSensors += sensors;
        }
        while (contactsEvery > 0 && nextContacts <= seconds && t >= nextContacts) {
            PrintContacts();
            nextContacts += contactsEvery;
        }
        if (t >= seconds)
            break;
        if (fixedStep == 0)
            platform::SleepMilliseconds(50);
    }
    const bool mapDrawn = mapFile.empty() || DumpTacticalMap(root, mapFile, mapArea.get());
    if (goals)
        PrintScore();
    std::printf("END %lld %zu\n", static_cast<long long>(frames), EntityTable().size());
    StopMissionGoals();
    SimUnload();
    DestroyMapObjectList();
    DestroyGoalManager();
    DestroyScoreManager();
    SetEngineRecordWatcher(nullptr);
    DestroyTimeManager();
    FreeControllerDefinitions();
    return mapDrawn ? 0 : 1;
}
