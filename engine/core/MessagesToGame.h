// The builders of the engine's messages to the game, one per message. Each waits in 1 ms steps
// while the game has not read; when the engine stops meanwhile it gives up and answers true.
#pragma once
#include <cstdint>
#include <vector>

#include "engine/BrinemarkPublic.h"

class SimEngine;
class SimPlatform;

// 25, 27, 23 from zeroed slots for a passive world object.
bool SendInitialPlatformState(SimEngine& engine, const MsgCreatePlatform& record);
// 25, 27, 23, then the sensor states, then the model's commands up to now; only for a platform
// the engine drives (others answer true and send nothing).
bool AnnouncePlatform(SimPlatform& platform);
bool SendAllSensorStates(SimPlatform& platform);
// The ids of the platforms the engine drives and has announced: the game holds a mirror of each.
std::vector<int32_t> AnnouncedPlatformIds(SimEngine& engine);
// After a restore, so that the game's mirrors match the restored world, without changing it: each
// announced platform sends its motion and sensor states again, with its platform record when the
// game did not know it (not in `known`); a known one the restored world lacks is reported removed
// (reason 0). Before the answer 46; only for a restore that asks for it (the game's), since reading
// the states moves the models' commands up to the present.
bool AnnounceRestoredWorld(SimEngine& engine, const std::vector<int32_t>& known);
bool SendSensorState(SimPlatform& platform, int16_t sensorRecord, double time, float interval, bool on,
                     const int32_t* fixedPosition);
bool SendMotionState(SimPlatform& platform);
bool SendMotionVelocity(SimPlatform& platform);
// Only for a platform the engine drives and the game knows.
bool SendMotionCommand(SimPlatform& platform, double start, double duration, int32_t channel, double value);
bool SendPlatformRemoved(SimPlatform& platform);
bool SendDamage(SimPlatform& platform, int32_t damage, int32_t hitKind);
// Compass bearings a and b go as mathematical angles in radians, c and d as radians.
bool SendMountAngles(SimPlatform& platform, int32_t mount, double duration, double a, double b, double c, double d);
// values: the seven doubles from offset 16 (null: zeros); then the two particle values and the variant.
bool SendWeaponEvent(SimEngine& engine, SimPlatform* platform, int32_t kind, const double values[7],
                     int32_t particleA = 0, int32_t particleB = 0, int32_t variant = 0);
bool SendTransientReport(SimPlatform& platform, double start, uint16_t id, int16_t value, uint8_t level,
                         double duration, bool persistent, bool add, bool emission);
bool SendCarriedState(SimPlatform& platform, int32_t hostId, bool carried);
bool SendEntityFlag(SimPlatform& platform, int32_t value);
bool SendPilotState(SimPlatform& platform);
bool SendDetection(SimEngine& engine, SimPlatform* detector, SimPlatform* detected);
bool SendSaveRestoreDone(SimEngine& engine, int32_t status = 0);
bool SendType47(SimEngine& engine, int32_t id1, int32_t id2, int32_t code);

// Mathematical angle in radians of a compass bearing in degrees.
double BearingToRadians(double bearing);
