// The game's answers to what the stations ask of it: the chain of routers a station's action
// goes through when its host window does not carry it out itself, the crew reports posted to the
// container's crew log, the cached own ship and the radio message colours.
#pragma once
#include <cstdint>

#include "stations/StationPublic.h"

class OwnShipInterface;
class OwnShipMastInterface;
class SolutionManagerInterface;
class SoundSpeedProfileInterface;
class StationWindow;

// What the routers reach of the game that other parts own. Each may stay null: its requests are
// then answered with null (or nothing happens), as the game does without that object.
struct RouterWorld {
    SolutionManagerInterface* terrain = nullptr;    // 534
    SoundSpeedProfileInterface* ocean = nullptr;    // 251, 13651
    OwnShipMastInterface* (*findMast)(const char* name) = nullptr; // 15600
    // A crew voice: role, message number, value (-1 none), delay in ms (0 at once).
    void (*crewVoice)(int32_t role, int32_t message, int32_t value, int32_t delayMs) = nullptr;
    // Game time in seconds (for the radio voice's two-second rule).
    double (*gameTime)() = nullptr;
    // A launch's sound at the launcher (a file of the station's effects).
    void (*launchSound)(const char* name, double x, double y, double z) = nullptr;
};
void SetRouterWorld(const RouterWorld& world);
const RouterWorld& GetRouterWorld();

// The own ship the stations get with 13734 (null before a mission).
void CacheOwnShip(OwnShipInterface* ship);
OwnShipInterface* CachedOwnShip();

// The rotating radio colour index (-1 before the first message); saved with the container.
int32_t GetRadioColourIndex();
void SetRadioColourIndex(int32_t index);
uint32_t RadioColour(int32_t index);

// "speaker: text" in the kind's colour on the crew log; nothing for a null or empty text.
void PostCrewReport(const char* text, int32_t kind);

// The whole chain; true when one router handled the action. Unhandled 410 goes to the stations.
int32_t RouteStationAction(StationWindow* window, _Action* action, int32_t code);
// The first router alone (host service 513 with station -1).
int32_t RouteHostActionRecord(_Action* action, int32_t count);
// Installs the chain as the station host's routers.
void InstallStationRouter();
// "--station-log": after the routers answered, one stdout line per record a station handed them
// (the widget codes 100-230 left out).
void SetStationActionLog(bool on);
// With the log on: "service STATION ID VALUE" for each host service a station's table was given.
void LogStationServices(int32_t stationId, const _Action* records, int32_t count);
