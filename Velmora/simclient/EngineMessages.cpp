// Builders of the game-to-engine messages and the four sending rules.
#include "Velmora/simclient/EngineMessages.h"

#include <cstring>
#include <string>

#include "Velmora/shell/ConfigFile.h"
#include "Velmora/shell/DebugPrint.h"
#include "Velmora/simclient/EngineLink.h"
#include "Velmora/simclient/SessionRelay.h"
#include "platform/Clock.h"
#include "simshared/SideRelation.h"

namespace {

// Turns game-side values into engine messages and delivers them. A builder fills a zeroed record,
// or copies one of equal layout, Send encodes it to bytes, and SendEngineRecord picks the way by
// rule: the queue of an engine on this machine, the session relay, or both. WriteLocal does the
// queue side through ReserveEngineSlot, so a message may land on the overflow list and still count
// as sent. A true result means handed over, not handled by the engine.
constexpr int kTries = 100;
// The pause between tries in WriteLocal, slept only while the simulation runs: 100 tries of 10 ms
// make about a second at most.
constexpr int kStartUpRetryMs = 10;
int32_t g_uniqueIds = 0;
std::string g_databaseFolder; // the engine copies it when it handles the settings

// Copies one record into a slot or a waiting block. Without a queue, or for a record longer than a
// slot, it answers false before reserving anything.
bool WriteLocal(const void* record, size_t size, int retrySleepMs)
{
    MsgQ* queue = ToEngineQueue();
    if (!queue || size > static_cast<size_t>(queue->SlotSize()))
        return false;
    for (int attempt = 0; attempt < kTries; ++attempt) {
        bool queued = false;
        if (uint8_t* slot = ReserveEngineSlot(&queued)) {
            // The whole slot is cleared because a record may be shorter, and bytes of an earlier
            // message would otherwise follow it.
            std::memset(slot, 0, static_cast<size_t>(queue->SlotSize()));
            std::memcpy(slot, record, size);
            // When queued is false the block is already on the overflow list; a commit would then
            // publish a queue slot that nobody filled.
            if (queued)
                queue->CommitWrite();
            return true;
        }
        // Before the run a null slot means the engine never made room: give up at once.
        if (!SimulationRunning())
            return false;
        platform::SleepMilliseconds(retrySleepMs);
    }
    DebugPrint("Engine message of type %d not sent\n", static_cast<const uint8_t*>(record)[2]);
    return false;
}


// The encoded bytes live on this stack frame, so they are valid only until SendEngineRecord
// returns.
template <typename Msg>
bool Send(const Msg& msg, SendRule rule, bool relay, int retrySleepMs = 0)
{
    uint8_t bytes[sizeof(Msg)];
    EncodeEngineMsg(msg, bytes, sizeof bytes);
    return SendEngineRecord(bytes, sizeof bytes, rule, relay, retrySleepMs);
}

// A record of another layout sent under a type of the same layout.
template <typename Msg, typename Layout>
bool Restamp(const Layout& layout, SendRule rule, bool relay)
{
    // The copy below takes the size of Msg: a larger Msg would read past the end of the layout, a
    // smaller one would cut it short.
    static_assert(sizeof(Msg) == sizeof(Layout));
    Msg m = ZeroedEngineMsg<Msg>();
    std::memcpy(static_cast<void*>(&m), &layout, sizeof m);
    return Send(m, rule, relay);
}

template <typename Msg>
bool SendHeaderOnly(int retrySleepMs)
{
    return Send(ZeroedEngineMsg<Msg>(), SendRule::StartUp, false, retrySleepMs);
}

} // namespace

// A local engine comes first: under ToHost and HostAlways the session is used only when there is
// none. The relay flag counts for ToHost and ToAll; HostAlways ignores it, and StartUp never uses
// the session. So without an engine and with relay false, ToHost answers false while HostAlways
// still sends if a session exists.
bool SendEngineRecord(const void* record, size_t size, SendRule rule, bool relay, int retrySleepMs)
{
    SessionRelay* session = GetSessionRelay();
    const bool local = ToEngineQueue() != nullptr;
    switch (rule) {
    case SendRule::StartUp:
        return local && WriteLocal(record, size, retrySleepMs);
    case SendRule::ToHost:
        if (local)
            return WriteLocal(record, size, retrySleepMs);
        if (relay && session) {
            session->SendToHost(record, size);
            return true;
        }
        return false;
    case SendRule::HostAlways:
        if (local)
            return WriteLocal(record, size, retrySleepMs);
        if (session) {
            session->SendToHost(record, size);
            return true;
        }
        return false;
    case SendRule::ToAll: {
        bool sent = false;
        if (relay && session) {
            session->SendToAll(record, size);
            sent = true;
        }
        // With a local engine its result alone counts: if the relay went out but the local write
        // failed, the answer is false, and a caller that repeats the call relays the message
        // twice.
        return local ? WriteLocal(record, size, retrySleepMs) : sent;
    }
    }
    return false;
}

bool sendDBAddressesMsg(const EngineDatabaseTables& t)
{
    auto m = ZeroedEngineMsg<MsgDBAddresses>();
    m.objects = t.objects;
    m.launchers = t.launchers;
    m.sensors = t.sensors;
    m.airstrips = t.airstrips;
    m.entities = t.entities;
    m.profiles = t.profiles;
    return Send(m, SendRule::StartUp, false, kStartUpRetryMs);
}

// The message carries the pointer, not the object, so the terrain must outlive the engine's use of
// it. A pointer means nothing on another machine, which is why such messages go by StartUp, the
// rule without a relay.
bool sendWorldAddressesMsg(SolutionManagerInterface* terrain)
{
    auto m = ZeroedEngineMsg<MsgWorldAddress>();
    m.terrain = terrain;
    return Send(m, SendRule::StartUp, false, kStartUpRetryMs);
}

bool sendWorldExtraMsg(FeaturePointSourceInterface* shorePoints, FeaturePointSourceInterface* icePoints)
{
    auto m = ZeroedEngineMsg<MsgWorldExtra>();
    m.shorePoints = shorePoints;
    m.icePoints = icePoints;
    return Send(m, SendRule::StartUp, false, kStartUpRetryMs);
}

// Sends both rows of each side as they stand now; a later change to the table needs another
// message.
bool sendAlliancesMsg(const SideRelationTable& sides)
{
    auto m = ZeroedEngineMsg<MsgAlliances>();
    for (int i = 0; i < SideRelationTable::kSides; ++i) {
        m.friendlyRows[i] = sides.Row(i);
        m.secondRows[i] = sides.SecondRow(i);
    }
    return Send(m, SendRule::StartUp, false, kStartUpRetryMs);
}

bool sendIniMsg(const char* databaseFolder)
{
    // The message points at this string's characters, so it must stay unchanged until the engine
    // has handled the settings. A null folder is sent as an empty string.
    g_databaseFolder = databaseFolder ? databaseFolder : "";
    auto m = ZeroedEngineMsg<MsgIni>();
    // The engine numbers the platforms it creates above the game's blocks of hull ids.
    m.idBase = 4000;
    m.blockCount = 8;
    m.blockSize = 2000;
    m.databaseFolder = g_databaseFolder.c_str();
    EngineSettings& s = m.settings;
    const ConfigRecord& c = g_config;
    s.quickAircraftLaunch = c.QuickAircraftLaunch;
    // Taken from the debug switch as it stands now, not from g_config like the other settings.
    s.debugOutput = DebugOutputEnabled() ? 1 : 0;
    s.replenishStations = c.ReplenishStations;
    s.speedOrdersPersist = c.SpeedOrdersPersist;
    s.airFuelHeavy = c.AirFuelHeavy;
    s.surfAutoEngageAir = c.SurfAutoEngageAir;
    s.airAutoEngageAir = c.AirAutoEngageAir;
    s.surfAutoIDAir = c.SurfAutoIDAir;
    s.engageDoctrine = c.EngageDoctrine;
    s.allowAAMTargeting = c.AllowAAMTargeting;
    s.salvoWarheadMethod = c.SalvoWarheadMethod;
    s.guidedWeaponSensorDB = c.GuidedWeaponSensorDB;
    s.salvoLimit = c.SalvoLimit;
    s.firingAltExcess = c.FiringAltExcess;
    s.minAirAttackRng = c.MinAirAttackRng;
    s.minHeloAttackRng = c.MinHeloAttackRng;
    s.refuelFlowRate = c.RefuelFlowRate;
    s.salvoMissilesPerPointIncrement = c.SalvoMissilesPerPointIncrement;
    s.salvoPointIncrement = c.SalvoPointIncrement;
    return Send(m, SendRule::StartUp, false, kStartUpRetryMs);
}

bool sendTimeManagerMsg(TimeManagerInterface* timeManager, int64_t clockStartCounter)
{
    auto m = ZeroedEngineMsg<MsgTimeManager>();
    m.timeManager = timeManager;
    // Splits the 64-bit counter into two halves: 0x100000002 gives low 2 and high 1. The cast to
    // unsigned comes before the shift so that a negative value keeps its bit pattern.
    m.counterLow = static_cast<uint32_t>(static_cast<uint64_t>(clockStartCounter));
    m.counterHigh = static_cast<uint32_t>(static_cast<uint64_t>(clockStartCounter) >> 32);
    return Send(m, SendRule::StartUp, false, kStartUpRetryMs);
}

bool sendGameServicesMsg(SoundSpeedProfileInterface* ocean)
{
    auto m = ZeroedEngineMsg<MsgGameServices>();
    m.oceanEnvironment = ocean;
    return Send(m, SendRule::StartUp, false, kStartUpRetryMs);
}

// Start and stop carry no data beyond the header and need an engine on this machine.
bool sendStartSimMsg() { return SendHeaderOnly<MsgStartSim>(kStartUpRetryMs); }
bool sendStopSimMsg() { return SendHeaderOnly<MsgStopSim>(kStartUpRetryMs); }

bool sendSaveRestoreMsg(SaveStreamInterface* stream, bool save, uint16_t sectionTag, bool announce)
{
    auto m = ZeroedEngineMsg<MsgSaveRestore>();
    m.stream = stream;
    m.save = save ? 1 : 0;
    // Only a restore can announce: with save true this is 0 whatever the caller passed.
    m.announce = !save && announce ? 1 : 0;
    m.sectionTag = sectionTag;
    return Send(m, SendRule::StartUp, false);
}

bool sendCreatePlatformMsg(const MsgCreatePlatform& msg, bool relay) { return Send(msg, SendRule::ToHost, relay); }

bool sendAddOrderMsg(const MsgAddOrderLayout& msg, bool finalOrder, bool relay)
{
    return finalOrder ? Restamp<MsgAddOrderFinal>(msg, SendRule::ToHost, relay)
                      : Restamp<MsgAddOrder>(msg, SendRule::ToHost, relay);
}

bool sendSearchPatternMsg(const MsgSearchPattern& msg, bool relay) { return Send(msg, SendRule::ToHost, relay); }
bool sendEmbarkedPlatformsMsg(const MsgEmbarkedPlatforms& msg, bool relay) { return Send(msg, SendRule::ToHost, relay); }
bool sendCreateWorldObjectMsg(const MsgCreateWorldObject& msg, bool relay) { return Send(msg, SendRule::ToHost, relay); }
bool sendAddToGroupMsg(const MsgAddToGroup& msg, bool relay) { return Send(msg, SendRule::ToHost, relay); }

bool sendAddPlatformPartMsg(int32_t ownerId, double x, double y, double depth, int16_t firstEntityIndex,
                            int16_t secondEntityIndex, uint8_t firstRole, uint8_t secondRole)
{
    auto m = ZeroedEngineMsg<MsgAddPlatformPart>();
    m.header.id = ownerId;
    m.x = x;
    m.y = y;
    // The depth argument is stored as it comes, with no change of sign or unit.
    m.heightFeet = depth;
    m.firstEntityIndex = firstEntityIndex;
    m.secondEntityIndex = secondEntityIndex;
    m.firstRole = firstRole;
    m.secondRole = secondRole;
    return Send(m, SendRule::StartUp, false);
}

bool sendActivatePlatformMsg(int32_t id)
{
    auto m = ZeroedEngineMsg<MsgActivatePlatform>();
    m.header.id = id;
    return Send(m, SendRule::HostAlways, false, kStartUpRetryMs);
}

bool sendRemoteStateMsg(int32_t id, const WeaponCommandBlock& state)
{
    auto m = ZeroedEngineMsg<MsgRemoteState>();
    m.header.id = id;
    m.command = state;
    return Send(m, SendRule::HostAlways, false);
}

bool sendWeaponPresetsMsg(int32_t id, int32_t kind, int16_t value)
{
    // Ids of 0 and below are refused here, before any rule is looked at.
    if (id <= 0)
        return false;
    auto m = ZeroedEngineMsg<MsgWeaponPresets>();
    m.header.id = id;
    m.kind = kind;
    m.value = value;
    return Send(m, SendRule::HostAlways, false);
}

bool sendDepthOrderMsg(int32_t id, int32_t entityIndex, uint16_t value, const WeaponCommandBlock& block)
{
    auto m = ZeroedEngineMsg<MsgWeaponCommand>();
    m.header.id = id;
    // The order travels as a weapon command: the entity index takes the launcher field and the
    // value the weapon number.
    m.launcher = entityIndex;
    m.weaponNumber = value;
    m.command = block;
    return Send(m, SendRule::HostAlways, false);
}

bool sendApplyRemoteStateMsg(const PlatformInfoLayout& info, bool relay)
{
    return Restamp<MsgApplyRemoteState>(info, SendRule::ToHost, relay);
}
bool sendSetMotionStateMsg(const MotionStateLayout& state, bool relay)
{
    return Restamp<MsgSetMotionState>(state, SendRule::ToHost, relay);
}
bool sendSetVelocityMsg(const VelocityLayout& velocity, bool relay)
{
    return Restamp<MsgSetVelocity>(velocity, SendRule::ToHost, relay);
}
bool sendMotionCommandMsg(const MotionCommandLayout& command, bool relay)
{
    return Restamp<MsgMotionCommandToEngine>(command, SendRule::ToAll, relay);
}

bool sendRemovePlatformMsg(int32_t id, bool relay)
{
    auto m = ZeroedEngineMsg<MsgRemovePlatform>();
    m.header.id = id;
    return Send(m, SendRule::ToAll, relay);
}

bool sendSensorControlMsg(const SensorStateLayout& control, bool relay)
{
    return Restamp<MsgSensorControl>(control, SendRule::ToAll, relay);
}
bool sendHitMsg(const MsgHit& hit, bool relay) { return Send(hit, SendRule::ToAll, relay); }
// Unlike a hit, which goes to every side and the local engine, a collision stays local where an
// engine runs and is relayed only from a machine without one.
bool sendCollisionMsg(const MsgCollision& collision, bool relay) { return Send(collision, SendRule::ToHost, relay); }
bool sendLaunchMsg(const TransientLayout& transient, bool relay)
{
    return Restamp<MsgTransient>(transient, SendRule::ToAll, relay);
}
bool sendMotionDebugMsg(const MsgMotionDebug& state)
{
    MsgMotionDebug m = ZeroedEngineMsg<MsgMotionDebug>();
    // Copying the caller's state replaces the header too, so the size and type set for this
    // message are kept aside and put back. The caller's other header fields, such as the id,
    // remain.
    const EngineMsgHeader header = m.header;
    m = state;
    m.header.size = header.size;
    m.header.type = header.type;
    return Send(m, SendRule::ToHost, false);
}

bool SendSensorControl(uint8_t on, double time, double setting, int32_t id, uint16_t sensorIndex, int32_t a,
                       int32_t b, int32_t c, bool relay)
{
    auto m = ZeroedEngineMsg<MsgSensorControl>();
    m.header.id = id;
    // The field is signed: an index above 32767 turns negative, so 65535 is stored as -1.
    m.sensorRecord = static_cast<int16_t>(sensorIndex);
    m.time = time;
    m.interval = static_cast<float>(setting);
    m.x = a;
    m.y = b;
    m.z = c;
    m.on = on;
    return sendSensorControlMsg(m, relay);
}

bool QueueMotionCommand(int32_t id, double start, double duration, int32_t channel, double value, bool relay)
{
    auto m = ZeroedEngineMsg<MsgMotionCommandToEngine>();
    m.header.id = id;
    m.startTime = start;
    // Channel 0 ignores the caller's duration: 30.0 on channel 0 is sent as -1.0, on channel 1 as
    // 30.0.
    m.duration = channel == 0 ? -1.0 : duration;
    m.value = value;
    m.channel = channel;
    return sendMotionCommandMsg(m, relay);
}

bool SendCollision(int32_t id, int32_t otherId, double time, bool relay)
{
    auto m = ZeroedEngineMsg<MsgCollision>();
    m.header.id = id;
    m.otherId = otherId;
    m.time = time;
    return sendCollisionMsg(m, relay);
}

// Counts up before answering, so the first id is 1, and after SetUniqueIdCounter(41) the next is
// 42. Setting the counter back makes ids repeat.
int32_t NextUniqueId() { return ++g_uniqueIds; }
int32_t GetUniqueIdCounter() { return g_uniqueIds; }
void SetUniqueIdCounter(int32_t value) { g_uniqueIds = value; }
