// simrun --mission FILE [--root DIR] [--hull N] [--seed S] [--seconds N] [--every T]
// [--compression C] [--messages]: runs a mission of the install against the real engine library in
// 50 ms frames and prints every platform of the mirror at game time 0 and every T seconds; with
// --messages also every engine record the game's dispatcher receives, as enginerun prints it.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Utils/HiResClock.h"
#include "Velmora/command/ControllerTable.h"
#include "Velmora/db/GameDatabase.h"
#include "Velmora/shell/ConfigFile.h"
#include "Velmora/shell/InstallPaths.h"
#include "Velmora/simclient/EngineDispatcher.h"
#include "Velmora/simclient/EntityMirror.h"
#include "Velmora/simclient/MissionRun.h"
#include "Velmora/simclient/TimeManager.h"
#include "platform/Clock.h"
#include "platform/Paths.h"
#include "tools/enginerun/MessageText.h"

namespace {

int Usage()
{
    std::fprintf(stderr, "usage: simrun --mission FILE [--root DIR] [--hull N] [--seed S] [--seconds N] [--every T] "
                         "[--compression C] [--messages]\n");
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

} // namespace

int main(int argc, char** argv)
{
    std::string mission, root = "build/sample";
    double hull = -1, seed = 1, seconds = 600, every = 60, compression = 32;
    bool messages = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--messages") {
            messages = true;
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
        else
            ok = false;
        if (!ok)
            return Usage();
    }
    // A bare name of the install's mission folder, nothing else.
    if (mission.empty() || !platform::IsBareName(mission))
        return Usage();

    InstallFolders& folders = MutableInstallFolders();
    folders = InstallFolders{};
    folders.root = root;
    folders.scenario = platform::JoinPath(root, "scenario");
    folders.disc = platform::JoinPath(root, "disc");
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
    if (messages)
        SetEngineRecordWatcher(PrintReceived);
    if (!SimLoad(manager, db))
        return Fail("SimLoad failed");
    GetTimeManager()->SetTimeCompression(static_cast<int32_t>(compression));
    StartSim();
    AwaitAnnouncements(manager.scenario->entities.size(), 5000);

    std::printf("# simrun %s seed %d hull %d\n", mission.c_str(), manager.seed, player);
    int64_t frames = 0;
    double nextPrint = 0.0;
    for (;;) {
        UpdateSimulationFrame();
        ++frames;
        const double t = GameClockTime();
        while (nextPrint <= seconds && t >= nextPrint) {
            PrintMirror(nextPrint);
            nextPrint += every;
        }
        if (t >= seconds)
            break;
        platform::SleepMilliseconds(50);
    }
    std::printf("END %lld %zu\n", static_cast<long long>(frames), EntityTable().size());
    SimUnload();
    SetEngineRecordWatcher(nullptr);
    DestroyTimeManager();
    FreeControllerDefinitions();
    return 0;
}
