// Every message the game sends to the engine: one builder per type that fills the shared record
// and sends it by one of four rules, which also decide where it goes on a multiplayer client
// (no local engine): to the host, to every peer, or nowhere. Window thread only.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/BrinemarkPublic.h"

class SideRelationTable;

enum class SendRule {
    StartUp,    // local engine only; false on a client
    ToHost,     // local engine; on a client, to the host when relayed
    HostAlways, // local engine; on a client, to the host
    ToAll,      // to every peer when relayed, then the local engine
};

// A zeroed record to fill: padding and unnamed bytes go out as zero.
template <typename Msg>
Msg ZeroedEngineMsg()
{
    Msg m;
    std::memset(static_cast<void*>(&m), 0, sizeof m);
    return m;
}

// Sends a finished record (size and type stamped). A slot that cannot be had is tried again up
// to 100 times, retrySleepMs apart; false when the message was not sent anywhere.
bool SendEngineRecord(const void* record, size_t size, SendRule rule, bool relay, int retrySleepMs = 0);

struct EngineDatabaseTables {
    DatabaseTableRef objects, launchers, sensors, airstrips, entities, profiles;
};

// Start-up and control.
bool sendDBAddressesMsg(const EngineDatabaseTables& tables);
bool sendWorldAddressesMsg(SolutionManagerInterface* terrain);
bool sendWorldExtraMsg(FeaturePointSourceInterface* shorePoints, FeaturePointSourceInterface* icePoints);
bool sendAlliancesMsg(const SideRelationTable& sides);
// The engine settings from the configuration; the folder text is kept until the next call.
bool sendIniMsg(const char* databaseFolder);
bool sendTimeManagerMsg(TimeManagerInterface* timeManager, int64_t clockStartCounter);
bool sendGameServicesMsg(SoundSpeedProfileInterface* ocean);
bool sendStartSimMsg();
bool sendStopSimMsg();
// A restore with announce tells the game's mirrors the restored world (a save without its own
// mirrors); without, the game takes them from its own section.
bool sendSaveRestoreMsg(SaveStreamInterface* stream, bool save, uint16_t sectionTag, bool announce = true);

// Platforms and orders: finished records.
bool sendCreatePlatformMsg(const MsgCreatePlatform& msg, bool relay);
bool sendAddOrderMsg(const MsgAddOrderLayout& msg, bool finalOrder, bool relay);
bool sendSearchPatternMsg(const MsgSearchPattern& msg, bool relay);
bool sendEmbarkedPlatformsMsg(const MsgEmbarkedPlatforms& msg, bool relay);
bool sendCreateWorldObjectMsg(const MsgCreateWorldObject& msg, bool relay);
bool sendAddToGroupMsg(const MsgAddToGroup& msg, bool relay);
// An air station hosted by a platform: position and depth, the entity-table indices of its two
// aircraft (-1 none) and their loadout roles.
bool sendAddPlatformPartMsg(int32_t ownerId, double x, double y, double depth, int16_t firstEntityIndex,
                            int16_t secondEntityIndex, uint8_t firstRole, uint8_t secondRole);
bool sendActivatePlatformMsg(int32_t id);
bool sendRemoteStateMsg(int32_t id, const WeaponCommandBlock& state);
// Nothing is sent for an id of 0 or less (false).
bool sendWeaponPresetsMsg(int32_t id, int32_t kind, int16_t value);
bool sendDepthOrderMsg(int32_t id, int32_t entityIndex, uint16_t value, const WeaponCommandBlock& block);

// Records of the engine's own layouts, re-stamped with the game-to-engine type.
bool sendApplyRemoteStateMsg(const PlatformInfoLayout& info, bool relay);
bool sendSetMotionStateMsg(const MotionStateLayout& state, bool relay);
bool sendSetVelocityMsg(const VelocityLayout& velocity, bool relay);
bool sendMotionCommandMsg(const MotionCommandLayout& command, bool relay);
bool sendRemovePlatformMsg(int32_t id, bool relay);
bool sendSensorControlMsg(const SensorStateLayout& control, bool relay);
bool sendHitMsg(const MsgHit& hit, bool relay);
bool sendCollisionMsg(const MsgCollision& collision, bool relay);
bool sendLaunchMsg(const TransientLayout& transient, bool relay);
// Where the game places a platform (id, time, position, speed and angles) for the engine to
// compare with its own (it logs the differences).
bool sendMotionDebugMsg(const MsgMotionDebug& state);

// Composite builders of single messages.
// Sensor on or off: the mount's Sensor record index, game time, setting and three values.
bool SendSensorControl(uint8_t on, double time, double setting, int32_t id, uint16_t sensorIndex, int32_t a,
                       int32_t b, int32_t c, bool relay);
// A command on a motion channel; channel 0 cancels the channel named by value (duration -1).
bool QueueMotionCommand(int32_t id, double start, double duration, int32_t channel, double value, bool relay);
bool SendCollision(int32_t id, int32_t otherId, double time, bool relay);

// The game's running id counter: NextUniqueId answers counter + 1 and keeps it.
int32_t NextUniqueId();
int32_t GetUniqueIdCounter();
void SetUniqueIdCounter(int32_t value);
