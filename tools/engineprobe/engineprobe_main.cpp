// engineprobe: loads the engine library through the engine link, sends the start-up messages
// (empty database tables, an open sea, calm weather), starts it, keeps the game clock running in
// 50 ms frames and prints the game's and the engine's clocks once per real second.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Utils/HiResClock.h"
#include "Velmora/shell/InstallPaths.h"
#include "Velmora/simclient/EngineLink.h"
#include "Velmora/simclient/EngineMessages.h"
#include "Velmora/simclient/MissionRun.h"
#include "Velmora/simclient/TimeManager.h"
#include "platform/Clock.h"
#include "simshared/SideRelation.h"

namespace {

int Usage()
{
    std::fprintf(stderr, "usage: engineprobe [--root DIR] [--seconds N] [--compression C]\n");
    return 2;
}

// Every step that fails ends here, even the first, so both shutdown calls must cope with parts
// that were not started yet. The engine goes first because it has been given the time manager's
// address.
int Fail(const char* step)
{
    std::fprintf(stderr, "engineprobe: %s failed\n", step);
    DisconnectEngine();
    DestroyTimeManager();
    return 1;
}

// The engine's messages are read and dropped: there is no mirror here.
void DrainFromEngine()
{
    // There may be no queue. Messages are released unread until none is left, and the overflow is
    // flushed after that, when the queue has been emptied.
    if (MsgQ* from = FromEngineQueue())
        while (from->PeekRead())
            from->ReleaseRead();
    FlushEngineOverflow();
}

} // namespace

int main(int argc, char** argv)
{
    std::string root;
    double seconds = 60.0;
    int compression = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Every option takes a value, so a last argument with nothing after it is refused before
        // its name is looked at.
        if (i + 1 >= argc)
            return Usage();
        if (a == "--root")
            root = argv[++i];
        else if (a == "--seconds")
            seconds = std::atof(argv[++i]);
        else if (a == "--compression")
            compression = std::atoi(argv[++i]);
        else
            return Usage();
    }
    // atof and atoi return 0 for text that is no number, so such values are caught by these lower
    // limits.
    if (seconds <= 0.0 || compression < 1 || compression > 1024)
        return Usage();
    if (root.empty())
        ReadInstallPaths();
    else
        MutableInstallFolders().root = root;

    if (!CreateTimeManager())
        return Fail("clock");
    TimeManager& tm = *GetTimeManager();
    // The game's channel is added before the engine connects; the print below reads the engine's
    // time by the fixed channel number 1.
    ClockChannel* game = tm.AddChannel();
    if (!ConnectEngine())
        return Fail("connect");

    // The engine gets the addresses of these two objects in the messages below, so they must stay
    // alive until it is disconnected.
    SolutionManagerInterface& sea = OpenSeaTerrain();
    SoundSpeedProfileInterface& ocean = DefaultOceanEnvironment();
    const InstallFolders& folders = GetInstallFolders();
    // Without a database folder of its own, the installation's root is used.
    const std::string database = folders.database.empty() ? folders.root : folders.database;
    // The messages from here to the start go out one by one, and the first that can't be sent ends
    // the run with the name of its step.
    if (!sendIniMsg(database.c_str()))
        return Fail("settings");
    if (!sendTimeManagerMsg(&tm, HiResClockStart()))
        return Fail("clock message");
    if (!sendDBAddressesMsg(EngineDatabaseTables{}))
        return Fail("database tables");
    if (!sendWorldAddressesMsg(&sea))
        return Fail("terrain");
    if (!sendWorldExtraMsg(nullptr, nullptr))
        return Fail("world extra");
    if (!sendGameServicesMsg(&ocean))
        return Fail("ocean");
    if (!sendAlliancesMsg(SideRelationTable()))
        return Fail("alliances");

    tm.SetTimeCompression(compression);
    tm.Resync();
    if (!sendStartSimMsg())
        return Fail("start");
    // The flag goes up only once the start message has been sent, and comes down before the stop
    // message.
    SetSimulationRunning(true);

    int64_t lastPrint = platform::Milliseconds();
    auto print = [&] {
        std::printf("game %.1f engine %.1f paused %d\n", game->totalTime, tm.ChannelTime(1), tm.IsPaused() ? 1 : 0);
        std::fflush(stdout);
    };
    // The limit is in game seconds. With 40 seconds at compression 32 the loop takes about 1.25
    // real seconds, and a 50 ms frame moves the game by about 1.6 seconds, so the end can be
    // overshot by a frame or more.
    while (game->totalTime < seconds) {
        platform::SleepMilliseconds(50);
        tm.AdvanceChannel(game);
        DrainFromEngine();
        const int64_t now = platform::Milliseconds();
        if (now - lastPrint >= 1000) {
            lastPrint = now;
            print();
        }
    }
    // A run shorter than one real second has printed nothing yet, and this line also gives the
    // final clocks that the test reads.
    print();

    SetSimulationRunning(false);
    if (!sendStopSimMsg())
        return Fail("stop");
    DisconnectEngine();
    DestroyTimeManager();
    return 0;
}
