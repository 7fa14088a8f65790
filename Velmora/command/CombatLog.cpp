// Station messages from the mirror and the combat log's lines.
#include "Velmora/command/CombatLog.h"

#include <cstdio>

#include "Velmora/command/GameContainer.h"
#include "Velmora/command/NavWindow.h"
#include "Velmora/simclient/EntityMirror.h"
#include "Velmora/simclient/TacticalObject.h"
#include "stations/StationPublic.h"

namespace {

bool g_log = false;

} // namespace

void StartCombatHooks(bool log)
{
    g_log = log;
    MirrorHooks& hooks = GetMirrorHooks();
    hooks.sendStationMessage = [](int station, int message, intptr_t value) {
        if (GameContainer* container = GetGameContainer())
            container->SendToStations(station, message, value);
    };
    // Only a chart that exists hears of it; one first opened later looks for the sunk platforms
    // itself.
    hooks.markSymbolGone = [](EntityMirror& e, bool removed) {
        NavWindow* nav = GetNavWindow();
        if (!nav)
            return;
        // A removed platform is deleted next: no selection may lead the read-out back to her.
        if (removed)
            e.SetSelected(false);
        nav->OnTacticalObjectRemoved(&e);
    };
    if (!log)
        return;
    hooks.reportCombat = [](EntityMirror& e, bool removed, int32_t value, int32_t source, int32_t shooter) {
        std::printf("%s %.1f %d %d %d %d\n", removed ? "removed" : "damage", GameClockTime(), e.id, value, source, shooter);
        std::fflush(stdout);
    };
}

bool CombatLogOn() { return g_log; }

void LogLaunch(int32_t id, int32_t entity, int32_t kindAndNumber, const LaunchRecord& launch, const uint8_t* presets)
{
    if (!g_log)
        return;
    int32_t gyro = -1;
    if (presets) {
        const int32_t category = presets[0] | presets[1] << 8 | presets[2] << 16 | presets[3] << 24;
        if (category == 2 || category == 11)
            gyro = static_cast<int16_t>(presets[10] | presets[11] << 8);
    }
    std::printf("launch %.1f %d %d %d %d %.1f %.1f %.1f %.1f %d\n", GameClockTime(), id, entity, kindAndNumber >> 16, kindAndNumber & 0xFFFF,
                launch.x, launch.y, launch.z, launch.bearing, gyro);
    std::fflush(stdout);
}
