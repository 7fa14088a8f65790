// stationhost: prints the station lists of an install's "controllers.ini" and, with --load, loads
// the stations of one submarine class into an off-screen 800 x 600 window as the game does, shows
// each for a second and counts the elements its settings reached.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "Pravel/BaseWindow.h"
#include "Pravel/Scheduler.h"
#include "Pravel/Toolkit.h"
#include "Velmora/command/ControllerTable.h"
#include "Velmora/command/DLLHostWindow.h"
#include "Velmora/command/StationTexts.h"
#include "Velmora/command/WidgetFactory.h"
#include "Velmora/db/GameDatabase.h"
#include "Velmora/graphics/GxLayer3D3D.h"
#include "Velmora/shell/DebugPrint.h"
#include "platform/Clock.h"
#include "platform/Paths.h"

namespace {

int Usage()
{
    std::fprintf(stderr, "usage: stationhost [--root DIR] [--interface ID] [--load [--unbuilt]]\n");
    return 2;
}

void PrintDefinition(const ControllerDefinition& d)
{
    std::printf("interface %d \"%s\" class %s textlib \"%s\" units %d colours %zu\n", d.interfaceId, d.name.c_str(),
                d.classRecord ? "yes" : "no", d.textLibrary.c_str(), d.units, d.colours.size());
    for (size_t i = 0; i < d.groups.size(); ++i) {
        const StationGroup& g = d.groups[i];
        std::printf("group %zu \"%s\" id %d entries", i, g.name.c_str(), g.groupId);
        for (const StationEntry& e : g.entries)
            std::printf(" \"%s\"", e.file.c_str());
        std::printf("\n");
    }
}

// Windows, radio groups and menus, and the panel groups that switch built widgets: what the host
// made of the station's elements. The rest are areas the station draws or elements it could not make.
bool ElementBuilt(const DLLHostWindow& w, int32_t i)
{
    const WidgetDefinition& d = w.Definitions()[i];
    return DefinedWidgetBuilt(d) || DefinedPanelBuilt(d, w.Definitions(), w.DefinitionCount());
}

int32_t BuiltWidgets(const DLLHostWindow& w)
{
    int32_t built = 0;
    for (int32_t i = 0; i < w.DefinitionCount(); ++i)
        built += ElementBuilt(w, i) ? 1 : 0;
    return built;
}

} // namespace

int main(int argc, char** argv)
{
    std::string root = "build/sample";
    bool load = false;
    bool listUnbuilt = false;
    bool oneInterface = false;
    int32_t interfaceId = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--root" && i + 1 < argc) {
            root = argv[++i];
        } else if (arg == "--interface" && i + 1 < argc) {
            char* end = nullptr;
            interfaceId = static_cast<int32_t>(std::strtol(argv[++i], &end, 10));
            if (!end || *end)
                return Usage();
            oneInterface = true;
        } else if (arg == "--load") {
            load = true;
        } else if (arg == "--unbuilt") {
            listUnbuilt = true;
        } else {
            return Usage();
        }
    }
    if (std::getenv("VELMORA_DEBUG"))
        SetDebugOutput(true);

    // The classes come from the install's game database; without one, none is known.
    GameDatabase db;
    db.SetErrorCallback([](int32_t, int32_t, const char*, int32_t, const char*, int32_t) {});
    const bool haveDatabase = db.Load(root.c_str());
    auto findClass = [&](int32_t number) -> const void* {
        const int32_t index = haveDatabase ? db.FindClassIndex(number) : -1;
        return index >= 0 ? db.GetClassRecord(static_cast<int16_t>(index)) : nullptr;
    };
    const char letter = haveDatabase ? db.GetLanguageLetter() : 'e';
    if (!LoadControllerDefinitions(root, letter, findClass) && GetControllerTable()->definitions.empty()) {
        std::fprintf(stderr, "stationhost: no station lists in %s/controllers.ini\n", root.c_str());
        return 1;
    }
    ControllerTable& table = *GetControllerTable();
    ControllerDefinition* chosen = oneInterface ? table.Find(interfaceId) : &table.definitions.front();
    if (!chosen) {
        std::fprintf(stderr, "stationhost: no interface %d\n", interfaceId);
        return 1;
    }
    for (const ControllerDefinition& d : table.definitions)
        if (!oneInterface || &d == chosen)
            PrintDefinition(d);
    if (!load)
        return 0;

    // An off-screen window tree on a memory layer: the stations draw, time and route as in the game.
    // A manual clock, so that "the first second" of the stations is one second of their timers.
    platform::ManualClock clock(1000);
    platform::ScopedClock useClock(clock);
    auto layer = std::make_unique<GxLayer3D3D>(true);
    InitWidgetLibrary(nullptr, nullptr, layer.get(), nullptr, 800, 600, 3.0);
    InitScheduler();
    int status = 0;
    {
        BaseWindow top(nullptr, "stationhost", 0, 0, 800, 600, 0);
        const bool loaded = LoadStations(*chosen, &top, platform::JoinPath(root, "interface"));
        // Each station is shown in turn for its first second, its timers running.
        for (StationGroup& g : chosen->groups)
            for (StationEntry& e : g.entries)
                if (e.window) {
                    e.window->Show();
                    for (int32_t ms = 0; ms < 1000; ms += 50) {
                        clock.Advance(50);
                        DispatchDueTimers(static_cast<uint64_t>(clock.NowMilliseconds()));
                    }
                    e.window->Hide();
                }
        for (const StationGroup& g : chosen->groups)
            for (const StationEntry& e : g.entries)
                if (e.window)
                    std::printf("station \"%s\" id %d elements %d widgets %d sdf %d settings %d\n", e.file.c_str(), e.stationId,
                                e.window->DefinitionCount(), BuiltWidgets(*e.window), e.window->FromSdf() ? 1 : 0,
                                e.window->SettingsReceived());
        for (const StationGroup& g : chosen->groups)
            for (const StationEntry& e : g.entries)
                for (int32_t i = 0; listUnbuilt && e.window && i < e.window->DefinitionCount(); ++i)
                    if (!ElementBuilt(*e.window, i))
                        std::printf("unbuilt \"%s\" %d type %d\n", e.file.c_str(), e.window->Definitions()[i].id,
                                    e.window->Definitions()[i].type);
        std::printf("LoadStations %s\n", loaded ? "ok" : "failed");
        if (!loaded) {
            std::fprintf(stderr, "stationhost: the stations of \"%s\" did not load (the text library, or the ship-control "
                                 "station as the first entry, is missing)\n", chosen->name.c_str());
            status = 1;
        }
        std::fflush(stdout);
        UnloadStations(*chosen);
    }
    UnloadSubTextLibrary();
    FreeHostFonts();
    ShutdownScheduler();
    ShutdownWidgetLibrary();
    FreeControllerDefinitions();
    return status;
}
