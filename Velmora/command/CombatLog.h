// The mission's host messages to the stations from the entity mirror, the navigation screen's
// word of platforms that sink or go, and "--combat-log": one line on standard output per launch
// the host makes, per engine damage and per removal.
#pragma once
#include <cstdint>

struct LaunchRecord;

// Hooks the mirror's station messages, its gone symbols (to the navigation window, when there is
// one) and, with the log on, its combat reports for the running mission; the goals' hook state
// restores them when the mission ends.
void StartCombatHooks(bool log);
bool CombatLogOn();
// "launch T ID ENTITY KIND NUMBER X Y Z BEARING GYRO" for a launch the host made. gyro: the
// presets' gyro course of a category-2 or 11 weapon, else -1.
void LogLaunch(int32_t id, int32_t entity, int32_t kindAndNumber, const LaunchRecord& launch, const uint8_t* presets);
