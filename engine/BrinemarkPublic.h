// The boundary between the program and the engine library Brinemark: the one export, the two
// queues, every message record that travels through them, and the game-owned objects the engine
// calls. The program includes this header and nothing else of the engine.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string_view>
#include <type_traits>

#include "engine/MsgQ.h"
#include "simshared/EngineServices.h"

// ---------------------------------------------------------------------------------------------
// The export. ConnectToTheSimEngine(&to, &from) creates the engine on its first call (queues,
// engine object, engine thread) and hands out the two queues; later calls hand out the same two.
// ConnectToTheSimEngine(nullptr, nullptr) stops the engine thread, waits for it and frees
// everything, leaving the game's clock as the engine found it; call it before unloading.
// ---------------------------------------------------------------------------------------------
extern "C" MsgQ* ConnectToTheSimEngine(MsgQ** toEngine, MsgQ** fromEngine);
using ConnectToTheSimEngineFn = MsgQ* (*)(MsgQ** toEngine, MsgQ** fromEngine);
inline constexpr const char* kConnectToTheSimEngineName = "ConnectToTheSimEngine";
inline constexpr const char* kEngineLibraryName = "Brinemark.DLL";
inline constexpr const char* kToSimEngineMsgQName = "ToSimEngineMsgQ";
inline constexpr const char* kFromSimEngineMsgQName = "FromSimEngineMsgQ";
inline constexpr int32_t kToSimEngineSlots = 32;
inline constexpr int32_t kFromSimEngineSlots = 256;

inline void DisconnectFromTheSimEngine(ConnectToTheSimEngineFn connect)
{
    if (connect)
        connect(nullptr, nullptr);
}

// ---------------------------------------------------------------------------------------------
// Message types.
// ---------------------------------------------------------------------------------------------
enum EngineMsgType : uint8_t {
    kMsgDBAddresses = 2,
    kMsgWorldAddress = 3,
    kMsgWorldExtra = 4,
    kMsgAlliances = 5,
    kMsgIni = 6,
    kMsgTimeManager = 7,
    kMsgGameServices = 8,
    kMsgStartSim = 9,
    kMsgStopSim = 10,
    kMsgCreatePlatform = 11,
    kMsgAddOrder = 12,
    kMsgAddOrderFinal = 13,
    kMsgSearchPattern = 14,
    kMsgEmbarkedPlatforms = 15,
    kMsgCreateWorldObject = 16,
    kMsgAddToGroup = 17,
    kMsgAddPlatformPart = 18,
    kMsgActivatePlatform = 19,
    kMsgRemoteState = 20,
    kMsgWeaponPresets = 21,
    kMsgApplyRemoteState = 22,
    kMsgPlatformInfo = 23,
    kMsgSetMotionState = 24,
    kMsgMotionState = 25,
    kMsgSetVelocity = 26,
    kMsgMotionVelocity = 27,
    kMsgMotionCommandToEngine = 28,
    kMsgMotionCommand = 29,
    kMsgRemovePlatform = 30,
    kMsgPlatformRemoved = 31,
    kMsgMountAngles = 32,
    kMsgWeaponEvent = 33,
    kMsgSensorControl = 34,
    kMsgSensorState = 35,
    kMsgDetection = 36,
    kMsgHit = 37,
    kMsgDamage = 38,
    kMsgCollision = 39,
    kMsgTransient = 41,
    kMsgTransientReport = 42,
    kMsgCarriedState = 43,
    kMsgEntityFlag = 44,
    kMsgSaveRestore = 45,
    kMsgSaveRestoreDone = 46,
    kMsgType47 = 47,
    kMsgWeaponCommand = 48,
    kMsgMotionDebug = 49,
    kMsgPilotState = 50,
};

// The first bytes of every message. Messages about a platform carry its engine id (16 bits,
// zero-extended) in `id`; start-up and control messages put their first payload value there.
struct EngineMsgHeader {
    uint16_t size;    // total bytes, header included
    uint8_t type;     // EngineMsgType
    uint8_t reserved;
    int32_t id;
};
static_assert(sizeof(EngineMsgHeader) == 8);

// ---------------------------------------------------------------------------------------------
// Start-up and control. Records that carry addresses hold real pointers; their layouts differ
// from the others' fixed offsets and their sizes are asserted below.
// ---------------------------------------------------------------------------------------------

// One game database table handed over in place: the engine reads it and never writes it.
struct DatabaseTableRef {
    const void* records;
    int32_t count;
    int32_t unused;
};

struct MsgDBAddresses {
    static constexpr uint8_t kType = kMsgDBAddresses;
    EngineMsgHeader header; // id unused
    DatabaseTableRef objects, launchers, sensors, airstrips, entities, profiles;
};

struct MsgWorldAddress {
    static constexpr uint8_t kType = kMsgWorldAddress;
    EngineMsgHeader header; // id unused
    SolutionManagerInterface* terrain;
};

struct MsgWorldExtra {
    static constexpr uint8_t kType = kMsgWorldExtra;
    EngineMsgHeader header; // id unused
    FeaturePointSourceInterface* shorePoints;
    FeaturePointSourceInterface* icePoints;
};

struct MsgAlliances {
    static constexpr uint8_t kType = kMsgAlliances;
    uint16_t size;
    uint8_t type;
    uint8_t reserved;
    uint8_t friendlyRows[8]; // per side: bit j set = side j is friendly
    uint8_t secondRows[8];
};

// The engine settings block of MsgIni, kept whole by the engine object.
struct EngineSettings {
    uint8_t quickAircraftLaunch;
    uint8_t debugOutput; // EngineLog writes only while this is nonzero
    uint8_t replenishStations;
    uint8_t speedOrdersPersist;
    uint8_t airFuelHeavy;
    uint8_t surfAutoEngageAir;
    uint8_t airAutoEngageAir;
    uint8_t surfAutoIDAir;
    uint8_t engageDoctrine;
    uint8_t allowAAMTargeting;
    uint8_t salvoWarheadMethod;
    uint8_t guidedWeaponSensorDB;
    int32_t salvoLimit;
    int32_t firingAltExcess;
    int32_t minAirAttackRng;
    int32_t minHeloAttackRng;
    int32_t refuelFlowRate;
    int32_t salvoMissilesPerPointIncrement;
    int32_t salvoPointIncrement;
};
static_assert(sizeof(EngineSettings) == 40);

struct MsgIni {
    static constexpr uint8_t kType = kMsgIni;
    uint16_t size;
    uint8_t type;
    uint8_t reserved;
    int32_t idBase;     // the engine numbers its own platforms from idBase + blockCount x blockSize
    int32_t blockCount;
    int32_t blockSize;
    const char* databaseFolder; // zero-terminated, owned by the game
    EngineSettings settings;
};

struct MsgTimeManager {
    static constexpr uint8_t kType = kMsgTimeManager;
    EngineMsgHeader header; // id unused
    TimeManagerInterface* timeManager;
    uint32_t counterLow;  // high-resolution counter value at which the game's clock started
    uint32_t counterHigh;
};

struct MsgGameServices {
    static constexpr uint8_t kType = kMsgGameServices;
    EngineMsgHeader header; // id unused
    SoundSpeedProfileInterface* oceanEnvironment;
};

struct MsgStartSim {
    static constexpr uint8_t kType = kMsgStartSim;
    EngineMsgHeader header;
    uint8_t unused[8];
};

struct MsgStopSim {
    static constexpr uint8_t kType = kMsgStopSim;
    EngineMsgHeader header;
    uint8_t unused[8];
};

struct MsgSaveRestore {
    static constexpr uint8_t kType = kMsgSaveRestore;
    EngineMsgHeader header; // id unused
    SaveStreamInterface* stream;
    uint8_t save;       // 1 = save, 0 = restore
    uint8_t announce;   // restore: 1 = the game holds mirrors; tell it the restored world
    uint16_t sectionTag; // written between the sections of the engine's stream
};

// ---------------------------------------------------------------------------------------------
// Platform creation and orders (game to engine).
// ---------------------------------------------------------------------------------------------

// Creation flags of MsgCreatePlatform and MsgApplyRemoteState.
enum : int32_t {
    kCreateMissionRoleMask = 0x0F, // the loadout role, 0-3 or 9
    kCreateTrackedBySides = 0x20,
    kCreateSimulated = 0x40,
    kCreateGameDriven = 0x80,
    kCreateDiesAtOnce = 0x200,
    kCreateEmissionControl = 0x400,
};

inline constexpr size_t kDoctrineNameWidth = 22;

struct MsgCreatePlatform {
    static constexpr uint8_t kType = kMsgCreatePlatform;
    EngineMsgHeader header; // id: the platform id as the game numbered the mission's units
    int16_t entityIndex;
    uint8_t side;
    uint8_t routeOrderKind;
    int32_t routeOrderParam;
    uint8_t routeOrderMode;
    uint8_t startMode; // 2 = waits aboard its host until its launch time
    uint8_t commsInterval;
    uint8_t unused1;
    int32_t flags;
    double x;
    double y;
    int32_t depthFeet;
    int32_t significance;
    int32_t launchTimeOrGuide; // start mode 2: launch time in seconds; else formation guide id, -1 none
    uint16_t speedKnots;
    uint16_t heading;
    int16_t hostOrLaunchesLeft; // start mode 2: host platform id; else launches still to come
    char doctrineName[kDoctrineNameWidth]; // zero-terminated unless it fills the field

    // The name, read no further than its field.
    std::string_view DoctrineName() const
    {
        const void* end = std::memchr(doctrineName, 0, kDoctrineNameWidth);
        return std::string_view(doctrineName, end ? static_cast<size_t>(static_cast<const char*>(end) - doctrineName) : kDoctrineNameWidth);
    }
};

// Orders: types 12 and 13 share this layout and differ only in how the engine files them.
struct MsgAddOrderLayout {
    EngineMsgHeader header;
    int32_t orderNumber;
    int32_t parentNumber; // 0: top level
    double x;
    double y;
    double depthFeet;     // 0: none
    uint16_t speedKnots;  // 0: none
    uint8_t unused1[2];
    int32_t kind;
    int32_t value1;
    int32_t value2;
    double duration; // seconds the platform dwells at the point
    double x1, y1, x2, y2; // search area corners; x1 > 0: the order searches it
    int32_t followedByTactics;
    uint8_t unused2[4];
};
struct MsgAddOrder : MsgAddOrderLayout {
    static constexpr uint8_t kType = kMsgAddOrder;
};
struct MsgAddOrderFinal : MsgAddOrderLayout {
    static constexpr uint8_t kType = kMsgAddOrderFinal;
};

struct MsgSearchPattern {
    static constexpr uint8_t kType = kMsgSearchPattern;
    EngineMsgHeader header;
    int32_t patternType;
    uint8_t unused[4];
    double x1, y1, x2, y2;
};

struct MsgEmbarkedPlatforms {
    static constexpr uint8_t kType = kMsgEmbarkedPlatforms;
    EngineMsgHeader header; // id: host platform
    int16_t entityIndex;
    uint8_t unused1[2];
    int32_t count;
    uint8_t readinessCounts[5];
    uint8_t unused2[3];
};

struct MsgCreateWorldObject {
    static constexpr uint8_t kType = kMsgCreateWorldObject;
    EngineMsgHeader header; // id: flow id (low 16 bits used)
    int32_t hostId;         // 0 or less: none
    uint8_t unused[4];
    double startX, startY, endX, endY;
    int32_t lineWidthMiles;
    int32_t launchesPerHour;
    int32_t heightBottomFeet;
    int32_t heightTopFeet;
};

struct MsgAddToGroup {
    static constexpr uint8_t kType = kMsgAddToGroup;
    EngineMsgHeader header; // id: flow id
    int16_t entityIndex;
    uint8_t unused[2];
    int32_t count;
};

struct MsgAddPlatformPart {
    static constexpr uint8_t kType = kMsgAddPlatformPart;
    EngineMsgHeader header; // id: owning platform
    double x;
    double y;
    double heightFeet; // 0: 1524.0 m
    int16_t firstEntityIndex;  // -1: none
    int16_t secondEntityIndex; // -1: none
    uint8_t firstRole;
    uint8_t secondRole;
    uint8_t unused[2];
};

struct MsgActivatePlatform {
    static constexpr uint8_t kType = kMsgActivatePlatform;
    EngineMsgHeader header;
    uint8_t unused[8];
};

// The 80-byte weapon command: a command code first, the rest laid out per code at fixed
// offsets from the block's start.
struct WeaponCommandBlock {
    uint8_t bytes[80];

    int32_t Code() const { return I32(0); }
    uint8_t U8(size_t offset) const { return offset < sizeof bytes ? bytes[offset] : 0; }
    int16_t I16(size_t offset) const { return Read<int16_t>(offset); }
    int32_t I32(size_t offset) const { return Read<int32_t>(offset); }
    double F64(size_t offset) const { return Read<double>(offset); }
    void SetU8(size_t offset, uint8_t v) { if (offset < sizeof bytes) bytes[offset] = v; }
    void SetI16(size_t offset, int16_t v) { Write(offset, v); }
    void SetI32(size_t offset, int32_t v) { Write(offset, v); }
    void SetF64(size_t offset, double v) { Write(offset, v); }

private:
    // Out-of-range offsets read 0 and write nothing.
    template <typename T>
    T Read(size_t offset) const
    {
        T v{};
        if (offset <= sizeof bytes - sizeof(T))
            std::memcpy(&v, bytes + offset, sizeof(T));
        return v;
    }
    template <typename T>
    void Write(size_t offset, T v)
    {
        if (offset <= sizeof bytes - sizeof(T))
            std::memcpy(bytes + offset, &v, sizeof(T));
    }
};
static_assert(sizeof(WeaponCommandBlock) == 80);

struct MsgRemoteState {
    static constexpr uint8_t kType = kMsgRemoteState;
    EngineMsgHeader header; // id: weapon platform
    WeaponCommandBlock command;
};

struct MsgWeaponPresets {
    static constexpr uint8_t kType = kMsgWeaponPresets;
    EngineMsgHeader header;
    int32_t kind; // 1 turn pre-enable course, 3 disable, 4 enable, 5 remove
    int16_t value;
    uint8_t unused[2];
};

struct MsgRemovePlatform {
    static constexpr uint8_t kType = kMsgRemovePlatform;
    EngineMsgHeader header;
    uint8_t unused[12];
};

// ---------------------------------------------------------------------------------------------
// Platform identity, motion and velocity: shared layouts of the two directions.
// ---------------------------------------------------------------------------------------------

struct PlatformInfoLayout {
    EngineMsgHeader header;
    int32_t hostId; // 16-bit id zero-extended; 0: none
    int16_t entityIndex;
    uint8_t side;
    uint8_t unused;
    int32_t flags;
    int32_t significance; // read only in MsgApplyRemoteState
};
struct MsgApplyRemoteState : PlatformInfoLayout {
    static constexpr uint8_t kType = kMsgApplyRemoteState;
};
struct MsgPlatformInfo : PlatformInfoLayout {
    static constexpr uint8_t kType = kMsgPlatformInfo;
};

struct MotionStateLayout {
    EngineMsgHeader header;
    double time;
    double x;
    double y;
    float z;
    float speed; // metres per second; not used by the engine when it receives the state
    double heading; // compass degrees
    float pitch;
    float roll;
};
struct MsgSetMotionState : MotionStateLayout {
    static constexpr uint8_t kType = kMsgSetMotionState;
};
struct MsgMotionState : MotionStateLayout {
    static constexpr uint8_t kType = kMsgMotionState;
};

struct VelocityLayout {
    EngineMsgHeader header;
    double time;
    double vx;
    double vy;
    float vz;
    float speed;
    uint8_t unused[16];
};
struct MsgSetVelocity : VelocityLayout {
    static constexpr uint8_t kType = kMsgSetVelocity;
};
struct MsgMotionVelocity : VelocityLayout {
    static constexpr uint8_t kType = kMsgMotionVelocity;
};

inline constexpr int32_t kLastMotionChannel = 27;

struct MotionCommandLayout {
    EngineMsgHeader header;
    double startTime;
    double duration; // -1.0: open-ended
    double value;
    int32_t channel; // 1-27; 0 cancels the channel named by value
    uint8_t unused[4];
};
struct MsgMotionCommandToEngine : MotionCommandLayout {
    static constexpr uint8_t kType = kMsgMotionCommandToEngine;
};
struct MsgMotionCommand : MotionCommandLayout {
    static constexpr uint8_t kType = kMsgMotionCommand;
};

// ---------------------------------------------------------------------------------------------
// Sensors, weapons, damage.
// ---------------------------------------------------------------------------------------------

struct SensorStateLayout {
    EngineMsgHeader header;
    int16_t sensorRecord; // database Sensor record index
    uint8_t unused1[6];
    double time;
    uint8_t unused2[4];
    float interval;
    int32_t x, y, z; // fixed-position sensors only
    int32_t on;
};
struct MsgSensorControl : SensorStateLayout {
    static constexpr uint8_t kType = kMsgSensorControl;
};
struct MsgSensorState : SensorStateLayout {
    static constexpr uint8_t kType = kMsgSensorState;
};

// The shortest sweep interval the engine runs, but 0 (a single sweep): each sweep passes over the
// world, and an interval far below a motion step sweeps millions of times a step. The engine's own
// shortest is half its shortest step (a homing weapon's sensor: 1/30 s). A save, record 34 and the
// tools' scenarios are held to this one bound.
constexpr double kShortestSweepInterval = 1.0 / 32;
// 0, or a finite interval of at least kShortestSweepInterval.
constexpr bool SweepIntervalRunnable(double seconds)
{
    return seconds == 0 || (seconds >= kShortestSweepInterval && seconds <= std::numeric_limits<double>::max());
}

struct MsgHit {
    static constexpr uint8_t kType = kMsgHit;
    EngineMsgHeader header;
    int32_t level; // damage percent to reach; 100 destroys
    uint8_t unused1[4];
    uint16_t sourceId;
    uint8_t unused2[6];
    int32_t strength; // logged only
};

struct MsgCollision {
    static constexpr uint8_t kType = kMsgCollision;
    EngineMsgHeader header;
    int32_t otherId;
    uint8_t unused[4];
    double time;
};

// Bits of the transient messages' flags word.
enum : int32_t { kTransientPersistent = 0x1, kTransientAdd = 0x2, kTransientEmission = 0x4 };

struct TransientLayout {
    EngineMsgHeader header; // id: platform, or 0 for a transient of the world
    int32_t x, y;           // world transients only
    double startTime;
    double duration;
    uint16_t transientId;
    int16_t value;
    uint8_t level;
    uint8_t unused1[3];
    int32_t flags;
    uint8_t unused2[4];
};
struct MsgTransient : TransientLayout {
    static constexpr uint8_t kType = kMsgTransient;
};
struct MsgTransientReport : TransientLayout {
    static constexpr uint8_t kType = kMsgTransientReport;
};

struct MsgWeaponCommand {
    static constexpr uint8_t kType = kMsgWeaponCommand;
    EngineMsgHeader header; // id: launching platform
    int32_t launcher;
    uint16_t weaponNumber;
    uint8_t unused[2];
    WeaponCommandBlock command;
};

struct MsgMotionDebug {
    static constexpr uint8_t kType = kMsgMotionDebug;
    EngineMsgHeader header;
    double time, x, y, z, speed, heading, pitch, roll;
};

// ---------------------------------------------------------------------------------------------
// Engine to game.
// ---------------------------------------------------------------------------------------------

struct MsgPlatformRemoved {
    static constexpr uint8_t kType = kMsgPlatformRemoved;
    EngineMsgHeader header;
    int32_t removalReason;
    int32_t lastHitSource;  // -1: none
    int32_t lastHitShooter; // -1: none
};

struct MsgMountAngles {
    static constexpr uint8_t kType = kMsgMountAngles;
    EngineMsgHeader header;
    int32_t mount;
    uint8_t unused[4];
    double time;
    double duration;
    double angles[4];
};

struct MsgWeaponEvent {
    static constexpr uint8_t kType = kMsgWeaponEvent;
    EngineMsgHeader header; // id: platform, -1 when none
    int32_t kind;
    uint8_t unused1[4];
    double values[7]; // x, y, z, bearing offset, elevation, size, strength (meaning by kind)
    int32_t particles[2];
    int32_t variant;
    uint8_t unused2[4];
};

struct MsgDetection {
    static constexpr uint8_t kType = kMsgDetection;
    EngineMsgHeader header; // id: detecting platform
    int32_t detectedId;
    uint8_t unused[36];
};

struct MsgDamage {
    static constexpr uint8_t kType = kMsgDamage;
    EngineMsgHeader header;
    int32_t percent;
    int32_t lastHitSource;
    int32_t lastHitShooter;
    int32_t hitKind;
    int32_t damage;
};

struct MsgCarriedState {
    static constexpr uint8_t kType = kMsgCarriedState;
    EngineMsgHeader header;
    int32_t hostId;
    uint8_t carried;
    uint8_t unused[3];
};

struct MsgEntityFlag {
    static constexpr uint8_t kType = kMsgEntityFlag;
    EngineMsgHeader header;
    double value; // a byte value 0-255
};

struct MsgSaveRestoreDone {
    static constexpr uint8_t kType = kMsgSaveRestoreDone;
    EngineMsgHeader header;
    int32_t status; // 0 done, 1 unreadable, 2 damaged, 3 unknown version
    uint8_t unused[4];
};

struct MsgType47 {
    static constexpr uint8_t kType = kMsgType47;
    EngineMsgHeader header; // id: first platform
    int32_t secondId;       // 0: none
    int32_t code;
};

struct MsgPilotState {
    static constexpr uint8_t kType = kMsgPilotState;
    EngineMsgHeader header;
    int32_t bits;
};

// ---------------------------------------------------------------------------------------------
// Encoding. A message is written whole into its slot (size and type set from its record) and
// read back only when the slot's type and size are the record's.
// ---------------------------------------------------------------------------------------------

template <typename Msg>
bool EncodeEngineMsg(const Msg& msg, void* slot, size_t slotSize)
{
    static_assert(std::is_trivially_copyable_v<Msg> && sizeof(Msg) <= 0xFFFF);
    if (!slot || sizeof(Msg) > slotSize)
        return false;
    auto* bytes = static_cast<uint8_t*>(slot);
    std::memcpy(bytes, &msg, sizeof(Msg));
    const uint16_t size = sizeof(Msg);
    std::memcpy(bytes, &size, sizeof size);
    bytes[2] = Msg::kType;
    return true;
}

// Writes one message into a queue: reserve, fill, commit. False when the queue is full (or the
// record does not fit its slots); the caller keeps the message and tries again later.
template <typename Msg>
bool WriteEngineMsg(MsgQ& queue, const Msg& msg)
{
    if (sizeof(Msg) > static_cast<size_t>(queue.SlotSize()))
        return false;
    uint8_t* slot = queue.ReserveWrite();
    if (!slot)
        return false;
    EncodeEngineMsg(msg, slot, static_cast<size_t>(queue.SlotSize()));
    return queue.CommitWrite();
}

// The size and type fields of a slot (0 for a slot too short to hold them).
inline uint16_t EngineMsgSize(const void* slot, size_t slotSize)
{
    uint16_t size = 0;
    if (slot && slotSize >= 2)
        std::memcpy(&size, slot, sizeof size);
    return size;
}
inline uint8_t EngineMsgTypeOf(const void* slot, size_t slotSize)
{
    return slot && slotSize >= 3 ? static_cast<const uint8_t*>(slot)[2] : 0;
}

template <typename Msg>
bool DecodeEngineMsg(const void* slot, size_t slotSize, Msg& out)
{
    static_assert(std::is_trivially_copyable_v<Msg>);
    if (sizeof(Msg) > slotSize || EngineMsgTypeOf(slot, slotSize) != Msg::kType ||
        EngineMsgSize(slot, slotSize) != sizeof(Msg))
        return false;
    std::memcpy(&out, slot, sizeof(Msg));
    return true;
}

// The layouts. Records without addresses keep their published offsets exactly.
static_assert(offsetof(MsgAlliances, friendlyRows) == 4 && offsetof(MsgAlliances, secondRows) == 12 && sizeof(MsgAlliances) == 20);
static_assert(offsetof(MsgIni, idBase) == 4 && offsetof(MsgIni, blockSize) == 12);
static_assert(offsetof(MsgCreatePlatform, entityIndex) == 8 && offsetof(MsgCreatePlatform, side) == 10 &&
              offsetof(MsgCreatePlatform, routeOrderParam) == 12 && offsetof(MsgCreatePlatform, routeOrderMode) == 16 &&
              offsetof(MsgCreatePlatform, startMode) == 17 && offsetof(MsgCreatePlatform, commsInterval) == 18 && offsetof(MsgCreatePlatform, flags) == 20 &&
              offsetof(MsgCreatePlatform, x) == 24 && offsetof(MsgCreatePlatform, depthFeet) == 40 &&
              offsetof(MsgCreatePlatform, launchTimeOrGuide) == 48 && offsetof(MsgCreatePlatform, speedKnots) == 52 &&
              offsetof(MsgCreatePlatform, heading) == 54 && offsetof(MsgCreatePlatform, hostOrLaunchesLeft) == 56 &&
              offsetof(MsgCreatePlatform, doctrineName) == 58 && sizeof(MsgCreatePlatform) == 80);
static_assert(offsetof(MsgAddOrder, x) == 16 && offsetof(MsgAddOrder, speedKnots) == 40 && offsetof(MsgAddOrder, kind) == 44 &&
              offsetof(MsgAddOrder, duration) == 56 && offsetof(MsgAddOrder, x1) == 64 && offsetof(MsgAddOrder, y2) == 88 &&
              offsetof(MsgAddOrder, followedByTactics) == 96 && sizeof(MsgAddOrder) == 104 && sizeof(MsgAddOrderFinal) == 104);
static_assert(offsetof(MsgSearchPattern, x1) == 16 && sizeof(MsgSearchPattern) == 48);
static_assert(offsetof(MsgEmbarkedPlatforms, count) == 12 && offsetof(MsgEmbarkedPlatforms, readinessCounts) == 16 && sizeof(MsgEmbarkedPlatforms) == 24);
static_assert(offsetof(MsgCreateWorldObject, startX) == 16 && offsetof(MsgCreateWorldObject, lineWidthMiles) == 48 &&
              offsetof(MsgCreateWorldObject, heightTopFeet) == 60 && sizeof(MsgCreateWorldObject) == 64);
static_assert(offsetof(MsgAddToGroup, count) == 12 && sizeof(MsgAddToGroup) == 16);
static_assert(offsetof(MsgAddPlatformPart, heightFeet) == 24 && offsetof(MsgAddPlatformPart, firstEntityIndex) == 32 &&
              offsetof(MsgAddPlatformPart, firstRole) == 36 && sizeof(MsgAddPlatformPart) == 40);
static_assert(sizeof(MsgActivatePlatform) == 16 && sizeof(MsgStartSim) == 16 && sizeof(MsgStopSim) == 16);
static_assert(offsetof(MsgRemoteState, command) == 8 && sizeof(MsgRemoteState) == 88);
static_assert(offsetof(MsgWeaponPresets, value) == 12 && sizeof(MsgWeaponPresets) == 16);
static_assert(sizeof(MsgRemovePlatform) == 20);
static_assert(offsetof(MsgPlatformInfo, entityIndex) == 12 && offsetof(MsgPlatformInfo, side) == 14 &&
              offsetof(MsgPlatformInfo, flags) == 16 && offsetof(MsgPlatformInfo, significance) == 20 &&
              sizeof(MsgPlatformInfo) == 24 && sizeof(MsgApplyRemoteState) == 24);
static_assert(offsetof(MsgMotionState, z) == 32 && offsetof(MsgMotionState, heading) == 40 &&
              offsetof(MsgMotionState, roll) == 52 && sizeof(MsgMotionState) == 56 && sizeof(MsgSetMotionState) == 56);
static_assert(offsetof(MsgMotionVelocity, vz) == 32 && offsetof(MsgMotionVelocity, speed) == 36 &&
              sizeof(MsgMotionVelocity) == 56 && sizeof(MsgSetVelocity) == 56);
static_assert(offsetof(MsgMotionCommand, value) == 24 && offsetof(MsgMotionCommand, channel) == 32 &&
              sizeof(MsgMotionCommand) == 40 && sizeof(MsgMotionCommandToEngine) == 40);
static_assert(offsetof(MsgSensorState, time) == 16 && offsetof(MsgSensorState, interval) == 28 &&
              offsetof(MsgSensorState, on) == 44 && sizeof(MsgSensorState) == 48 && sizeof(MsgSensorControl) == 48);
static_assert(offsetof(MsgHit, sourceId) == 16 && offsetof(MsgHit, strength) == 24 && sizeof(MsgHit) == 28);
static_assert(offsetof(MsgCollision, time) == 16 && sizeof(MsgCollision) == 24);
static_assert(offsetof(MsgTransient, startTime) == 16 && offsetof(MsgTransient, transientId) == 32 &&
              offsetof(MsgTransient, level) == 36 && offsetof(MsgTransient, flags) == 40 &&
              sizeof(MsgTransient) == 48 && sizeof(MsgTransientReport) == 48);
static_assert(offsetof(MsgWeaponCommand, weaponNumber) == 12 && offsetof(MsgWeaponCommand, command) == 16 &&
              sizeof(MsgWeaponCommand) == 96);
static_assert(offsetof(MsgMotionDebug, roll) == 64 && sizeof(MsgMotionDebug) == 72);
static_assert(sizeof(MsgPlatformRemoved) == 20 && offsetof(MsgMountAngles, angles) == 32 && sizeof(MsgMountAngles) == 64);
static_assert(offsetof(MsgWeaponEvent, values) == 16 && offsetof(MsgWeaponEvent, particles) == 72 &&
              offsetof(MsgWeaponEvent, variant) == 80 && sizeof(MsgWeaponEvent) == 88);
static_assert(sizeof(MsgDetection) == 48 && sizeof(MsgDamage) == 28 && sizeof(MsgCarriedState) == 16);
static_assert(sizeof(MsgEntityFlag) == 16 && sizeof(MsgSaveRestoreDone) == 16 && sizeof(MsgType47) == 16 && sizeof(MsgPilotState) == 12);
// The records that carry addresses, at their 64-bit sizes.
static_assert(sizeof(void*) != 8 || (sizeof(MsgDBAddresses) == 104 && sizeof(MsgWorldAddress) == 16 &&
                                     sizeof(MsgWorldExtra) == 24 && sizeof(MsgIni) == 64 && offsetof(MsgIni, settings) == 24 &&
                                     sizeof(MsgTimeManager) == 24 && sizeof(MsgGameServices) == 16 &&
                                     sizeof(MsgSaveRestore) == 24 && offsetof(MsgSaveRestore, sectionTag) == 18));
