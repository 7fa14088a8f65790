// The message records: every type's fields at their offsets through the encoder and the
// decoder, the slot size, and the checks that drop a malformed message before any handler.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <set>

#include "engine/BrinemarkPublic.h"
#include "engine/core/EngineLog.h"
#include "engine/core/EngineMessageTable.h"
#include "engine/core/EngineTesting.h"
#include "engine/core/GameMessageHandler.h"
#include "engine/core/SimEngine.h"
#include "platform/DebugSink.h"

namespace {

// One expected field: its offset, its width and kind, and its value.
struct Field {
    // Counted from the start of the slot, header included. Bytes 0 to 2 hold the size and type and
    // are compared separately by the round-trip test.
    size_t offset;
    char kind; // b u8, h i16, H u16, i i32, I u32, f f32, d f64, p pointer, c char
    // A double holds every kind listed exactly, including the fake addresses, because those stay
    // below 2^53. A larger pointer value could be rounded and compare equal to a neighbour.
    double value;
};

// Hides the record type behind two functions, so that records of different types fit in one vector
// and one loop can test them all.
struct LayoutCase {
    uint8_t type;
    size_t size;
    std::function<bool(uint8_t*, size_t)> encode;
    // Decodes the first slot and encodes the record again into the second.
    std::function<bool(const uint8_t*, uint8_t*)> decodeEncode;
    // Only the listed fields are compared. An empty list, as for MsgStartSim, leaves just the size
    // and type to check.
    std::vector<Field> fields;
};

// The record type must be named at the call, since it cannot be deduced from a lambda passed as a
// std::function. Type number and size come from the record itself, so the offsets written out by
// hand are the independent half of the comparison.
template <typename Msg>
LayoutCase Case(std::function<void(Msg&)> fill, std::vector<Field> fields)
{
    LayoutCase c;
    c.type = Msg::kType;
    c.size = sizeof(Msg);
    // Holds fill by value, because the stored function runs long after this call's parameters are
    // gone.
    c.encode = [fill](uint8_t* slot, size_t n) {
        // Zeroed first, so a field that fill does not set is encoded as 0.
        Msg m{};
        fill(m);
        return EncodeEngineMsg(m, slot, n);
    };
    c.decodeEncode = [](const uint8_t* in, uint8_t* out) {
        Msg m{};
        // The pattern replaces the zeroes, so a field the decoder forgets to write keeps 0xEE
        // bytes and fails the comparison after the second encoding. With zeroes left in place, a
        // forgotten field expected to be 0 would pass unnoticed.
        std::memset(&m, 0xEE, sizeof m);
        // 128 is the size of both slots the round-trip test hands in; the function type carries no
        // size, so the two must change together.
        return DecodeEngineMsg(in, 128, m) && EncodeEngineMsg(m, out, 128);
    };
    c.fields = std::move(fields);
    return c;
}

// Copies the bytes out instead of casting the pointer, since a byte array need not be aligned for
// T and may not be read through a T pointer.
template <typename T>
T At(const uint8_t* slot, size_t offset)
{
    T v;
    std::memcpy(&v, slot + offset, sizeof v);
    return v;
}

::testing::AssertionResult FieldMatches(const uint8_t* slot, const Field& f)
{
    // Every branch that reaches the comparison sets this; the default branch returns a failure, so
    // a mistyped kind letter cannot pass as a match.
    double got;
    switch (f.kind) {
    case 'b': got = At<uint8_t>(slot, f.offset); break;
    case 'c': got = At<char>(slot, f.offset); break;
    case 'h': got = At<int16_t>(slot, f.offset); break;
    case 'H': got = At<uint16_t>(slot, f.offset); break;
    case 'i': got = At<int32_t>(slot, f.offset); break;
    case 'I': got = At<uint32_t>(slot, f.offset); break;
    case 'f': got = At<float>(slot, f.offset); break;
    case 'd': got = At<double>(slot, f.offset); break;
    case 'p': got = static_cast<double>(At<uintptr_t>(slot, f.offset)); break;
    default: return ::testing::AssertionFailure() << "bad kind";
    }
    // Exact equality is enough because the expected float values, such as 7.25 and -150.5, are
    // exact in binary. A value like 0.1 in an 'f' field would fail here, as the float and the
    // double round differently.
    if (got == f.value)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "offset " << f.offset << " kind " << f.kind << ": " << got << " != " << f.value;
}

// The result points at no object. The layout cases only carry its bits through a slot, so such a
// record must not be dispatched to an engine that would follow the pointer.
template <typename T>
T* FakeAddress(uintptr_t a)
{
    return reinterpret_cast<T*>(a);
}

// Lists one case for each record type. A new message type needs an entry here, because the
// round-trip test compares the listed types with the full number range and the table test takes
// its expected sizes from this list.
std::vector<LayoutCase> AllCases()
{
    // These must stay constexpr. The fill lambdas run after this function has returned, and a
    // constant read by value is not captured, whereas an ordinary local taken through [&] would be
    // a dangling reference by then.
    constexpr uintptr_t A1 = 0x7F0012345670, A2 = 0x7F00ABCDEF00, A3 = 0x5600000010;
    std::vector<LayoutCase> cases;
    // Start-up and control: records with addresses have their own 64-bit layout.
    cases.push_back(Case<MsgDBAddresses>([&](MsgDBAddresses& m) {
        // Each table takes 16 bytes, an 8-byte address followed by a 4-byte count, so the six
        // tables start at 8, 24, 40, 56, 72 and 88. The third value of each is not compared.
        m.objects = {FakeAddress<const void>(A1), 344, 0};
        m.launchers = {FakeAddress<const void>(A2), 10, 0};
        m.sensors = {FakeAddress<const void>(A3), 20, 0};
        m.airstrips = {nullptr, 0, 0};
        m.entities = {FakeAddress<const void>(A1 + 8), 58, 0};
        m.profiles = {FakeAddress<const void>(A2 + 8), 44, 0};
    }, {{8, 'p', A1}, {16, 'i', 344}, {24, 'p', A2}, {32, 'i', 10}, {40, 'p', A3}, {48, 'i', 20}, {56, 'p', 0}, {64, 'i', 0},
        {72, 'p', A1 + 8}, {80, 'i', 58}, {88, 'p', A2 + 8}, {96, 'i', 44}}));
    cases.push_back(Case<MsgWorldAddress>([&](MsgWorldAddress& m) { m.terrain = FakeAddress<SolutionManagerInterface>(A1); },
                                          {{8, 'p', A1}}));
    cases.push_back(Case<MsgWorldExtra>([&](MsgWorldExtra& m) {
        m.shorePoints = FakeAddress<FeaturePointSourceInterface>(A1);
        m.icePoints = FakeAddress<FeaturePointSourceInterface>(A2);
    }, {{8, 'p', A1}, {16, 'p', A2}}));
    cases.push_back(Case<MsgAlliances>([](MsgAlliances& m) {
        for (int i = 0; i < 8; ++i) {
            // The shift binds before the or: row 0 is 0x01 | 0x80 = 0x81, row 3 is 0x08 | 0x80 =
            // 0x88, and row 7 is 0x80 alone. The eight rows fill offsets 4 to 11, and the second
            // set follows at 12 to 19.
            m.friendlyRows[i] = static_cast<uint8_t>(1 << i | 0x80);
            m.secondRows[i] = static_cast<uint8_t>(0x10 + i);
        }
    }, {{4, 'b', 0x81}, {7, 'b', 0x88}, {11, 'b', 0x80}, {12, 'b', 0x10}, {19, 'b', 0x17}}));
    cases.push_back(Case<MsgIni>([&](MsgIni& m) {
        m.idBase = 4000;
        m.blockCount = 8;
        m.blockSize = 2000;
        m.databaseFolder = FakeAddress<const char>(A3);
        // The settings are embedded from offset 24: single bytes up to 35, then 32-bit numbers
        // from 36. The numbers at 48 and 56 are left at zero and are not compared.
        m.settings.quickAircraftLaunch = 1;
        m.settings.debugOutput = 2;
        m.settings.guidedWeaponSensorDB = 3;
        m.settings.salvoLimit = -4;
        m.settings.firingAltExcess = 5;
        m.settings.minAirAttackRng = 6;
        m.settings.refuelFlowRate = 7;
        m.settings.salvoPointIncrement = 8;
    }, {{4, 'i', 4000}, {8, 'i', 8}, {12, 'i', 2000}, {16, 'p', A3}, {24, 'b', 1}, {25, 'b', 2}, {35, 'b', 3}, {36, 'i', -4},
        {40, 'i', 5}, {44, 'i', 6}, {52, 'i', 7}, {60, 'i', 8}}));
    cases.push_back(Case<MsgTimeManager>([&](MsgTimeManager& m) {
        m.timeManager = FakeAddress<TimeManagerInterface>(A2);
        // The top bit is set, so the field is listed as 'I'; read as a signed number it would come
        // out negative and not match.
        m.counterLow = 0xDEADBEEF;
        m.counterHigh = 0x12;
    }, {{8, 'p', A2}, {16, 'I', 0xDEADBEEF}, {20, 'I', 0x12}}));
    cases.push_back(Case<MsgGameServices>([&](MsgGameServices& m) { m.oceanEnvironment = FakeAddress<SoundSpeedProfileInterface>(A1); },
                                          {{8, 'p', A1}}));
    cases.push_back(Case<MsgStartSim>([](MsgStartSim&) {}, {}));
    cases.push_back(Case<MsgStopSim>([](MsgStopSim&) {}, {}));
    cases.push_back(Case<MsgSaveRestore>([&](MsgSaveRestore& m) {
        m.stream = FakeAddress<SaveStreamInterface>(A3);
        m.save = 1;
        m.sectionTag = 0xBEEF;
    }, {{8, 'p', A3}, {16, 'b', 1}, {18, 'H', 0xBEEF}}));
    // Platform creation and orders.
    cases.push_back(Case<MsgCreatePlatform>([](MsgCreatePlatform& m) {
        m.header.id = 77;
        m.entityIndex = -3;
        m.side = 5;
        m.routeOrderKind = 9;
        m.routeOrderParam = -100000;
        m.routeOrderMode = 4;
        m.startMode = 2;
        m.commsInterval = 30;
        m.flags = 0x4D5;
        m.x = 150000.5;
        m.y = -2.25;
        m.depthFeet = -300;
        m.significance = 42;
        m.launchTimeOrGuide = -1;
        // Above 32767 on purpose: read as signed 16 bits, 65000 would come back as -536.
        m.speedKnots = 65000;
        m.heading = 359;
        m.hostOrLaunchesLeft = -7;
        // Seven bytes are the six letters and the terminator, which puts 'H' at 58, 'r' at 63 and
        // the zero at 64.
        std::memcpy(m.doctrineName, "Hunter", 7);
    }, {{4, 'i', 77}, {8, 'h', -3}, {10, 'b', 5}, {11, 'b', 9}, {12, 'i', -100000}, {16, 'b', 4}, {17, 'b', 2}, {18, 'b', 30}, {20, 'i', 0x4D5},
        {24, 'd', 150000.5}, {32, 'd', -2.25}, {40, 'i', -300}, {44, 'i', 42}, {48, 'i', -1}, {52, 'H', 65000}, {54, 'H', 359},
        {56, 'h', -7}, {58, 'c', 'H'}, {63, 'c', 'r'}, {64, 'c', 0}}));
    // The two order messages share one layout, so a single filler and a single field list serve
    // both, and only the type number tells them apart. The pairs further down that share a filler
    // work the same way.
    auto fillOrder = [](MsgAddOrderLayout& m) {
        m.header.id = 12;
        m.orderNumber = 901;
        m.parentNumber = 900;
        m.x = 1.5;
        m.y = 2.5;
        m.depthFeet = -120.0;
        m.speedKnots = 18;
        m.kind = 7;
        m.value1 = -1;
        m.value2 = 2;
        m.duration = 3.5;
        m.x1 = 10.0;
        m.y1 = 20.0;
        m.x2 = 30.0;
        m.y2 = 40.0;
        m.followedByTactics = 1;
    };
    const std::vector<Field> orderFields = {{4, 'i', 12}, {8, 'i', 901}, {12, 'i', 900}, {16, 'd', 1.5}, {24, 'd', 2.5},
                                            {32, 'd', -120.0}, {40, 'H', 18}, {44, 'i', 7}, {48, 'i', -1}, {52, 'i', 2},
                                            {56, 'd', 3.5}, {64, 'd', 10.0}, {72, 'd', 20.0}, {80, 'd', 30.0},
                                            {88, 'd', 40.0}, {96, 'i', 1}};
    // The filler is captured by value because it is a local of this function and the case outlives
    // it.
    cases.push_back(Case<MsgAddOrder>([fillOrder](MsgAddOrder& m) { fillOrder(m); }, orderFields));
    cases.push_back(Case<MsgAddOrderFinal>([fillOrder](MsgAddOrderFinal& m) { fillOrder(m); }, orderFields));
    cases.push_back(Case<MsgSearchPattern>([](MsgSearchPattern& m) {
        m.header.id = 3;
        m.patternType = 2;
        m.x1 = -1.0;
        m.y1 = -2.0;
        m.x2 = 3.0;
        m.y2 = 4.0;
    }, {{4, 'i', 3}, {8, 'i', 2}, {16, 'd', -1.0}, {24, 'd', -2.0}, {32, 'd', 3.0}, {40, 'd', 4.0}}));
    cases.push_back(Case<MsgEmbarkedPlatforms>([](MsgEmbarkedPlatforms& m) {
        m.header.id = 4;
        m.entityIndex = 321;
        m.count = 6;
        // Gives 10, 11, 12, 13 and 14 at offsets 16 to 20; the list checks the first, middle and
        // last.
        for (int i = 0; i < 5; ++i)
            m.readinessCounts[i] = static_cast<uint8_t>(10 + i);
    }, {{4, 'i', 4}, {8, 'h', 321}, {12, 'i', 6}, {16, 'b', 10}, {18, 'b', 12}, {20, 'b', 14}}));
    cases.push_back(Case<MsgCreateWorldObject>([](MsgCreateWorldObject& m) {
        // 65541 needs more than 16 bits, so an id cut to 16 bits on the way would come back as 5.
        m.header.id = 0x10005;
        m.hostId = -1;
        m.startX = 1.0;
        m.startY = 2.0;
        m.endX = 3.0;
        m.endY = 4.0;
        m.lineWidthMiles = 5;
        m.launchesPerHour = 6;
        m.heightBottomFeet = 7000;
        m.heightTopFeet = 8000;
    }, {{4, 'i', 0x10005}, {8, 'i', -1}, {16, 'd', 1.0}, {24, 'd', 2.0}, {32, 'd', 3.0}, {40, 'd', 4.0}, {48, 'i', 5},
        {52, 'i', 6}, {56, 'i', 7000}, {60, 'i', 8000}}));
    cases.push_back(Case<MsgAddToGroup>([](MsgAddToGroup& m) {
        m.header.id = 5;
        m.entityIndex = -2;
        m.count = 12;
    }, {{4, 'i', 5}, {8, 'h', -2}, {12, 'i', 12}}));
    cases.push_back(Case<MsgAddPlatformPart>([](MsgAddPlatformPart& m) {
        m.header.id = 6;
        m.x = 11.0;
        m.y = 12.0;
        m.heightFeet = 0.0;
        m.firstEntityIndex = 100;
        m.secondEntityIndex = -1;
        m.firstRole = 36;
        m.secondRole = 37;
    }, {{4, 'i', 6}, {8, 'd', 11.0}, {16, 'd', 12.0}, {24, 'd', 0.0}, {32, 'h', 100}, {34, 'h', -1}, {36, 'b', 36}, {37, 'b', 37}}));
    // The highest id that fits 16 bits.
    cases.push_back(Case<MsgActivatePlatform>([](MsgActivatePlatform& m) { m.header.id = 65535; }, {{4, 'i', 65535}}));
    cases.push_back(Case<MsgRemoteState>([](MsgRemoteState& m) {
        m.header.id = 20001;
        // Offsets given to the command count from the start of its block, which sits at 8 in the
        // slot. So 0, 8, 16 and 72 here are 8, 16, 24 and 80 in the field list.
        m.command.SetI32(0, 3);
        m.command.SetI32(8, 1500);
        m.command.SetF64(16, 123.25);
        m.command.SetF64(72, -9.5);
    }, {{4, 'i', 20001}, {8, 'i', 3}, {16, 'i', 1500}, {24, 'd', 123.25}, {80, 'd', -9.5}}));
    cases.push_back(Case<MsgWeaponPresets>([](MsgWeaponPresets& m) {
        m.header.id = 9;
        m.kind = 1;
        m.value = -45;
    }, {{4, 'i', 9}, {8, 'i', 1}, {12, 'h', -45}}));
    auto fillInfo = [](PlatformInfoLayout& m) {
        m.header.id = 33;
        m.hostId = 44;
        m.entityIndex = -5;
        m.side = 7;
        m.flags = 0x280;
        m.significance = 99;
    };
    const std::vector<Field> infoFields = {{4, 'i', 33}, {8, 'i', 44}, {12, 'h', -5}, {14, 'b', 7}, {16, 'i', 0x280}, {20, 'i', 99}};
    cases.push_back(Case<MsgApplyRemoteState>([fillInfo](MsgApplyRemoteState& m) { fillInfo(m); }, infoFields));
    cases.push_back(Case<MsgPlatformInfo>([fillInfo](MsgPlatformInfo& m) { fillInfo(m); }, infoFields));
    auto fillState = [](MotionStateLayout& m) {
        m.header.id = 8;
        m.time = 61.5;
        m.x = -1000.25;
        m.y = 2000.75;
        // The floats come in pairs, z at 32 and speed at 36, which keeps the double heading on an
        // 8-byte boundary at 40. Changing the width of one of them moves everything after it.
        m.z = -150.5f;
        m.speed = 7.25f;
        m.heading = 270.0;
        m.pitch = -3.5f;
        m.roll = 12.25f;
    };
    const std::vector<Field> stateFields = {{4, 'i', 8}, {8, 'd', 61.5}, {16, 'd', -1000.25}, {24, 'd', 2000.75}, {32, 'f', -150.5},
                                            {36, 'f', 7.25}, {40, 'd', 270.0}, {48, 'f', -3.5}, {52, 'f', 12.25}};
    cases.push_back(Case<MsgSetMotionState>([fillState](MsgSetMotionState& m) { fillState(m); }, stateFields));
    cases.push_back(Case<MsgMotionState>([fillState](MsgMotionState& m) { fillState(m); }, stateFields));
    auto fillVelocity = [](VelocityLayout& m) {
        m.header.id = 10;
        m.time = 5.0;
        m.vx = 1.5;
        m.vy = -2.5;
        m.vz = 0.25f;
        m.speed = 3.0f;
    };
    const std::vector<Field> velocityFields = {{4, 'i', 10}, {8, 'd', 5.0}, {16, 'd', 1.5}, {24, 'd', -2.5}, {32, 'f', 0.25}, {36, 'f', 3.0}};
    cases.push_back(Case<MsgSetVelocity>([fillVelocity](MsgSetVelocity& m) { fillVelocity(m); }, velocityFields));
    cases.push_back(Case<MsgMotionVelocity>([fillVelocity](MsgMotionVelocity& m) { fillVelocity(m); }, velocityFields));
    auto fillCommand = [](MotionCommandLayout& m) {
        m.header.id = 11;
        m.startTime = 100.5;
        m.duration = -1.0;
        m.value = 14.0;
        // The highest channel the message check accepts; 28 is dropped.
        m.channel = 27;
    };
    const std::vector<Field> commandFields = {{4, 'i', 11}, {8, 'd', 100.5}, {16, 'd', -1.0}, {24, 'd', 14.0}, {32, 'i', 27}};
    cases.push_back(Case<MsgMotionCommandToEngine>([fillCommand](MsgMotionCommandToEngine& m) { fillCommand(m); }, commandFields));
    cases.push_back(Case<MsgMotionCommand>([fillCommand](MsgMotionCommand& m) { fillCommand(m); }, commandFields));
    cases.push_back(Case<MsgRemovePlatform>([](MsgRemovePlatform& m) { m.header.id = 13; }, {{4, 'i', 13}}));
    cases.push_back(Case<MsgPlatformRemoved>([](MsgPlatformRemoved& m) {
        m.header.id = 14;
        m.removalReason = 15;
        m.lastHitSource = -1;
        m.lastHitShooter = 20002;
    }, {{4, 'i', 14}, {8, 'i', 15}, {12, 'i', -1}, {16, 'i', 20002}}));
    cases.push_back(Case<MsgMountAngles>([](MsgMountAngles& m) {
        m.header.id = 15;
        m.mount = 2;
        m.time = 1.0;
        m.duration = 2.0;
        for (int i = 0; i < 4; ++i)
            m.angles[i] = 0.5 * (i + 1);
    }, {{4, 'i', 15}, {8, 'i', 2}, {16, 'd', 1.0}, {24, 'd', 2.0}, {32, 'd', 0.5}, {40, 'd', 1.0}, {48, 'd', 1.5}, {56, 'd', 2.0}}));
    cases.push_back(Case<MsgWeaponEvent>([](MsgWeaponEvent& m) {
        // Encoding and decoding carry an id as it is, even a negative one. Ranges are judged
        // separately, by CheckToEngineMessage.
        m.header.id = -1;
        m.kind = 11;
        // Runs from -3.5 at offset 16 to 2.5 at offset 64 in steps of 1, so an element read from
        // the wrong place gives a different number.
        for (int i = 0; i < 7; ++i)
            m.values[i] = i - 3.5;
        m.particles[0] = 40;
        m.particles[1] = -41;
        // 1 + 76800 = 76801 does not fit 16 bits, so a narrower field would lose the upper part.
        m.variant = 1 + 256 * 300;
    }, {{4, 'i', -1}, {8, 'i', 11}, {16, 'd', -3.5}, {24, 'd', -2.5}, {56, 'd', 1.5}, {64, 'd', 2.5}, {72, 'i', 40},
        {76, 'i', -41}, {80, 'i', 76801}}));
    auto fillSensor = [](SensorStateLayout& m) {
        m.header.id = 16;
        m.sensorRecord = 140;
        m.time = 33.5;
        // A float at offset 28, not directly behind the double that ends at 24. The four bytes
        // between them are not compared.
        m.interval = 2.5f;
        m.x = -10;
        m.y = 20;
        m.z = -30;
        m.on = 1;
    };
    const std::vector<Field> sensorFields = {{4, 'i', 16}, {8, 'h', 140}, {16, 'd', 33.5}, {28, 'f', 2.5}, {32, 'i', -10},
                                             {36, 'i', 20}, {40, 'i', -30}, {44, 'i', 1}};
    cases.push_back(Case<MsgSensorControl>([fillSensor](MsgSensorControl& m) { fillSensor(m); }, sensorFields));
    cases.push_back(Case<MsgSensorState>([fillSensor](MsgSensorState& m) { fillSensor(m); }, sensorFields));
    cases.push_back(Case<MsgDetection>([](MsgDetection& m) {
        m.header.id = 17;
        m.detectedId = 18;
    }, {{4, 'i', 17}, {8, 'i', 18}}));
    cases.push_back(Case<MsgHit>([](MsgHit& m) {
        m.header.id = 19;
        m.level = 100;
        m.sourceId = 65000;
        m.strength = 250;
    }, {{4, 'i', 19}, {8, 'i', 100}, {16, 'H', 65000}, {24, 'i', 250}}));
    cases.push_back(Case<MsgDamage>([](MsgDamage& m) {
        m.header.id = 20;
        m.percent = 60;
        m.lastHitSource = 21;
        m.lastHitShooter = -1;
        m.hitKind = 2;
        m.damage = 40;
    }, {{4, 'i', 20}, {8, 'i', 60}, {12, 'i', 21}, {16, 'i', -1}, {20, 'i', 2}, {24, 'i', 40}}));
    cases.push_back(Case<MsgCollision>([](MsgCollision& m) {
        m.header.id = 22;
        m.otherId = 23;
        m.time = 7.75;
    }, {{4, 'i', 22}, {8, 'i', 23}, {16, 'd', 7.75}}));
    auto fillTransient = [](TransientLayout& m) {
        m.header.id = 0;
        m.x = -500;
        m.y = 600;
        m.startTime = 1.25;
        m.duration = 0.0;
        // Above 32767, so a signed read would give -25536 instead.
        m.transientId = 40000;
        m.value = -12;
        m.level = 200;
        // The field list expects 6 for the two together, so renumbering either flag fails this
        // case.
        m.flags = kTransientAdd | kTransientEmission;
    };
    const std::vector<Field> transientFields = {{4, 'i', 0}, {8, 'i', -500}, {12, 'i', 600}, {16, 'd', 1.25}, {24, 'd', 0.0},
                                                {32, 'H', 40000}, {34, 'h', -12}, {36, 'b', 200}, {40, 'i', 6}};
    cases.push_back(Case<MsgTransient>([fillTransient](MsgTransient& m) { fillTransient(m); }, transientFields));
    cases.push_back(Case<MsgTransientReport>([fillTransient](MsgTransientReport& m) { fillTransient(m); }, transientFields));
    cases.push_back(Case<MsgCarriedState>([](MsgCarriedState& m) {
        m.header.id = 24;
        m.hostId = 25;
        m.carried = 1;
    }, {{4, 'i', 24}, {8, 'i', 25}, {12, 'b', 1}}));
    cases.push_back(Case<MsgEntityFlag>([](MsgEntityFlag& m) {
        m.header.id = 26;
        m.value = 255.0;
    }, {{4, 'i', 26}, {8, 'd', 255.0}}));
    cases.push_back(Case<MsgSaveRestoreDone>([](MsgSaveRestoreDone& m) { m.status = 2; }, {{8, 'i', 2}}));
    cases.push_back(Case<MsgType47>([](MsgType47& m) {
        m.header.id = 27;
        m.secondId = 0;
        m.code = 11;
    }, {{4, 'i', 27}, {8, 'i', 0}, {12, 'i', 11}}));
    cases.push_back(Case<MsgWeaponCommand>([](MsgWeaponCommand& m) {
        m.header.id = 28;
        m.launcher = 3;
        m.weaponNumber = 2;
        // The block starts at offset 16 in the slot, so its offsets 0, 8, 10, 16, 20 and 24 appear
        // as 16, 24, 26, 32, 36 and 40 in the field list.
        m.command.SetI32(0, 2);
        m.command.SetI16(8, 150);
        m.command.SetI16(10, 270);
        m.command.SetU8(16, 1);
        m.command.SetI32(20, 3000);
        m.command.SetI16(24, 40);
    }, {{4, 'i', 28}, {8, 'i', 3}, {12, 'H', 2}, {16, 'i', 2}, {24, 'h', 150}, {26, 'h', 270}, {32, 'b', 1}, {36, 'i', 3000},
        {40, 'h', 40}}));
    cases.push_back(Case<MsgMotionDebug>([](MsgMotionDebug& m) {
        m.header.id = 29;
        m.time = 1.0;
        m.x = 2.0;
        m.y = 3.0;
        m.z = 4.0;
        m.speed = 5.0;
        m.heading = 6.0;
        m.pitch = 7.0;
        m.roll = 8.0;
    }, {{4, 'i', 29}, {8, 'd', 1.0}, {16, 'd', 2.0}, {24, 'd', 3.0}, {32, 'd', 4.0}, {40, 'd', 5.0}, {48, 'd', 6.0},
        {56, 'd', 7.0}, {64, 'd', 8.0}}));
    cases.push_back(Case<MsgPilotState>([](MsgPilotState& m) {
        m.header.id = 30;
        m.bits = 5;
    }, {{4, 'i', 30}, {8, 'i', 5}}));
    return cases;
}

// Encodes each record, compares it with the literal offsets, then decodes it, encodes it again and
// compares once more. The literal offsets matter: an encoder and decoder that agreed on the same
// wrong place would still survive a plain round trip.
TEST(EngineMessages, EveryTypeRoundTripsAtItsOffsets)
{
    const std::vector<LayoutCase> cases = AllCases();
    std::vector<int> seen;
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.type));
        seen.push_back(c.type);
        EXPECT_EQ(EngineMsgRecordSize(c.type), c.size);
        uint8_t slot[128];
        // The fill makes stray writes visible: a byte behind the record that is no longer 0xCD was
        // touched by the encoder.
        std::memset(slot, 0xCD, sizeof slot);
        ASSERT_TRUE(c.encode(slot, sizeof slot));
        EXPECT_EQ(At<uint16_t>(slot, 0), c.size);
        EXPECT_EQ(slot[2], c.type);
        for (const Field& f : c.fields)
            EXPECT_TRUE(FieldMatches(slot, f));
        // Reads the first byte after the record, which is inside the slot only while every record
        // is shorter than 128 bytes.
        EXPECT_EQ(slot[c.size], 0xCD) << "nothing written past the record";

        uint8_t again[128];
        // A different fill from the first slot, so bytes the second encoding leaves alone cannot
        // look like a copy of the first.
        std::memset(again, 0x11, sizeof again);
        ASSERT_TRUE(c.decodeEncode(slot, again));
        for (const Field& f : c.fields)
            EXPECT_TRUE(FieldMatches(again, f));
        EXPECT_EQ(At<uint16_t>(again, 0), c.size);
        EXPECT_EQ(again[2], c.type);
    }
    // The catalogue runs from 2 to 50 with a gap at 40.
    std::vector<int> expected;
    for (int t = 2; t <= 50; ++t)
        if (t != 40)
            expected.push_back(t);
    // The cases are not listed in type order, so they are sorted before comparing. Because seen is
    // a vector and not a set, a type listed twice fails as surely as one left out.
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(EngineMsgRecordSize(40), 0u);
    EXPECT_EQ(EngineMsgRecordSize(51), 0u);
}

TEST(EngineMessages, DecoderRefusesAnotherTypeOrSize)
{
    uint8_t slot[128] = {};
    MsgHit hit{};
    hit.header.id = 5;
    ASSERT_TRUE(EncodeEngineMsg(hit, slot, sizeof slot));
    MsgDamage damage;
    EXPECT_FALSE(DecodeEngineMsg(slot, sizeof slot, damage));
    MsgHit back;
    // The strength field alone starts at 24, so 20 bytes cannot hold the record even though its
    // header is intact.
    EXPECT_FALSE(DecodeEngineMsg(slot, 20, back)) << "slot shorter than the record";
    // Changes the low byte of the stored size; the high byte is already 0. The record reaches at
    // least to byte 28, so 27 cannot be its size.
    slot[0] = 27;
    EXPECT_FALSE(DecodeEngineMsg(slot, sizeof slot, back));
    EXPECT_FALSE(EncodeEngineMsg(MsgAddOrder{}, slot, 100)) << "record larger than the slot";
}

TEST(EngineMessages, WritingRefusesAFullQueueAndSlotsTooSmall)
{
    // Four slots of 64 bytes each.
    MsgQ small(4, 64, "small");
    EXPECT_FALSE(WriteEngineMsg(small, MsgAddOrder{})) << "104 bytes do not fit 64";
    EXPECT_TRUE(WriteEngineMsg(small, MsgHit{})) << "the refused write left no reservation behind";
    EXPECT_TRUE(WriteEngineMsg(small, MsgHit{}));
    EXPECT_TRUE(WriteEngineMsg(small, MsgHit{}));
    // The three hits above were accepted and the fourth is refused, so a queue made with four
    // slots holds three messages at once.
    EXPECT_FALSE(WriteEngineMsg(small, MsgHit{})) << "full";
    MsgHit back;
    EXPECT_TRUE(DecodeEngineMsg(small.PeekRead(), 64, back));
}

TEST(EngineMessages, SlotSizeIsThePowerOfTwoAboveTheLargestRecord)
{
    // Holds while the largest record has 64 to 127 bytes. A record of 128 would push the slot to
    // 256, and the 128-byte buffers used throughout these tests would have to grow with it.
    EXPECT_EQ(EngineQueueSlotSize(), 128);
}

TEST(EngineMessages, DoctrineNameIsReadNoFurtherThanItsField)
{
    MsgCreatePlatform m{};
    // Fills the whole field and leaves no terminator, so the name can only end at the field's
    // width.
    std::memset(m.doctrineName, 'A', sizeof m.doctrineName);
    EXPECT_EQ(m.DoctrineName().size(), kDoctrineNameWidth);
    // Only the first six bytes change. The letters after the zero and the 'A's behind them must
    // not appear in the name.
    std::memcpy(m.doctrineName, "Sub\0zz", 6);
    EXPECT_EQ(m.DoctrineName(), "Sub");
}

TEST(EngineMessages, WeaponCommandBlockIgnoresOffsetsPastItsEnd)
{
    WeaponCommandBlock b{};
    // The block has 80 bytes, and a value must fit whole: a double at 76 would need bytes up to
    // 83, a 32-bit number at 78 up to 81, and 80 is already the first byte outside. None of the
    // three writes may leave even part of its value.
    b.SetF64(76, 1.0);
    b.SetI32(78, 1);
    b.SetU8(80, 1);
    for (uint8_t byte : b.bytes)
        ASSERT_EQ(byte, 0);
    // 73 + 8 = 81, one byte too many, so the read answers zero.
    EXPECT_EQ(b.F64(73), 0.0);
    EXPECT_EQ(b.I32(1000), 0);
    // 78 + 2 = 80 ends exactly at the block's end, so this is the last offset a 16-bit value can
    // use.
    b.SetI16(78, -2);
    EXPECT_EQ(b.I16(78), -2);
}

// One malformed or well-formed message and what the check makes of it.
struct CheckCase {
    const char* what;
    std::function<size_t(uint8_t*)> build; // answers the slot size to check
    MsgVerdict verdict;
};

// Starts a builder from a well-formed record, which it can then spoil in one place. Answers the
// full slot size; a builder that wants a shorter slot returns its own number.
template <typename Msg>
size_t Put(uint8_t* slot, const Msg& m)
{
    EncodeEngineMsg(m, slot, 128);
    return 128;
}

TEST(EngineMessages, ChecksDropMalformedMessages)
{
    // Static, because the builders below capture nothing and could not name an ordinary local.
    static FakeTimeManager tm;
    static RecordingStream stream;
    // Limits are tested from both sides: ids 65535 and 65536, sides 7 and 8, channels 27 and 28.
    // Type 40 with a stored size of 3 is Unhandled and not Drop, so the type must be looked at
    // before the size. In the overflow case 0x40000000 blocks of 4 make 2^32, which 32-bit
    // arithmetic would wrap to 0 and let through as a small range.
    const std::vector<CheckCase> cases = {
        {"a start", [](uint8_t* s) { return Put(s, MsgStartSim{}); }, MsgVerdict::Handle},
        {"a short slot", [](uint8_t* s) { Put(s, MsgStartSim{}); return size_t{6}; }, MsgVerdict::Drop},
        {"size one short", [](uint8_t* s) { Put(s, MsgStartSim{}); s[0] = 15; return size_t{128}; }, MsgVerdict::Drop},
        {"size of another type", [](uint8_t* s) { Put(s, MsgHit{}); s[2] = kMsgCollision; return size_t{128}; }, MsgVerdict::Drop},
        {"record longer than the slot", [](uint8_t* s) { Put(s, MsgAddOrder{}); return size_t{100}; }, MsgVerdict::Drop},
        {"unhandled type", [](uint8_t* s) { Put(s, MsgPlatformInfo{}); return size_t{128}; }, MsgVerdict::Unhandled},
        {"unhandled type with any size", [](uint8_t* s) { s[0] = 3; s[2] = 40; return size_t{128}; }, MsgVerdict::Unhandled},
        {"type above the catalogue", [](uint8_t* s) { Put(s, MsgPilotState{}); return size_t{128}; }, MsgVerdict::Unhandled},
        {"platform id 65535", [](uint8_t* s) { MsgHit m{}; m.header.id = 65535; return Put(s, m); }, MsgVerdict::Handle},
        {"platform id 65536", [](uint8_t* s) { MsgHit m{}; m.header.id = 65536; return Put(s, m); }, MsgVerdict::Drop},
        {"negative platform id", [](uint8_t* s) { MsgActivatePlatform m{}; m.header.id = -1; return Put(s, m); }, MsgVerdict::Drop},
        {"side 7", [](uint8_t* s) { MsgCreatePlatform m{}; m.side = 7; return Put(s, m); }, MsgVerdict::Handle},
        {"side 8", [](uint8_t* s) { MsgCreatePlatform m{}; m.side = 8; return Put(s, m); }, MsgVerdict::Drop},
        {"remote side 200", [](uint8_t* s) { MsgApplyRemoteState m{}; m.side = 200; return Put(s, m); }, MsgVerdict::Drop},
        {"remote host out of range", [](uint8_t* s) { MsgApplyRemoteState m{}; m.hostId = 70000; return Put(s, m); }, MsgVerdict::Drop},
        {"channel 27", [](uint8_t* s) { MsgMotionCommandToEngine m{}; m.channel = 27; return Put(s, m); }, MsgVerdict::Handle},
        {"channel 28", [](uint8_t* s) { MsgMotionCommandToEngine m{}; m.channel = 28; return Put(s, m); }, MsgVerdict::Drop},
        {"channel -1", [](uint8_t* s) { MsgMotionCommandToEngine m{}; m.channel = -1; return Put(s, m); }, MsgVerdict::Drop},
        {"collision with id out of range", [](uint8_t* s) { MsgCollision m{}; m.otherId = -5; return Put(s, m); }, MsgVerdict::Drop},
        {"full-width doctrine name", [](uint8_t* s) { MsgCreatePlatform m{}; std::memset(m.doctrineName, 'x', 22); return Put(s, m); }, MsgVerdict::Handle},
        {"doctrine name leaving its folder", [](uint8_t* s) { MsgCreatePlatform m{}; std::memcpy(m.doctrineName, "../evil", 8); return Put(s, m); }, MsgVerdict::Drop},
        {"doctrine name with a folder", [](uint8_t* s) { MsgCreatePlatform m{}; std::memcpy(m.doctrineName, "a\\b", 4); return Put(s, m); }, MsgVerdict::Drop},
        {"id base of the game", [](uint8_t* s) { return Put(s, MakeIni(1)); }, MsgVerdict::Handle},
        {"id base past 16 bits", [](uint8_t* s) { MsgIni m = MakeIni(1); m.blockSize = 8000; return Put(s, m); }, MsgVerdict::Drop},
        {"id base overflowing", [](uint8_t* s) { MsgIni m = MakeIni(1); m.blockCount = 0x40000000; m.blockSize = 4; return Put(s, m); }, MsgVerdict::Drop},
        {"negative block count", [](uint8_t* s) { MsgIni m = MakeIni(1); m.blockCount = -1; return Put(s, m); }, MsgVerdict::Drop},
        {"no time manager", [](uint8_t* s) { return Put(s, MakeTimeManagerMsg(nullptr)); }, MsgVerdict::Drop},
        {"a time manager", [](uint8_t* s) { return Put(s, MakeTimeManagerMsg(&tm)); }, MsgVerdict::Handle},
        {"save without a stream", [](uint8_t* s) { return Put(s, MsgSaveRestore{}); }, MsgVerdict::Drop},
        {"save with a stream", [](uint8_t* s) { MsgSaveRestore m{}; m.stream = &stream; return Put(s, m); }, MsgVerdict::Handle},
        {"negative table count", [](uint8_t* s) { MsgDBAddresses m{}; m.sensors.count = -1; return Put(s, m); }, MsgVerdict::Drop},
        {"records counted but missing", [](uint8_t* s) { MsgDBAddresses m{}; m.objects.count = 3; return Put(s, m); }, MsgVerdict::Drop},
    };
    for (const CheckCase& c : cases) {
        uint8_t slot[128] = {};
        size_t n = c.build(slot);
        std::string reason;
        EXPECT_EQ(CheckToEngineMessage(slot, n, &reason), c.verdict) << c.what << " (" << reason << ")";
        // A dropped message must say why, since that text ends up in the log line. The other
        // verdicts carry no such promise.
        if (c.verdict == MsgVerdict::Drop) {
            EXPECT_FALSE(reason.empty()) << c.what;
        }
    }
    // A null slot is dropped without being read, and a caller that does not want the reason may
    // pass null for it.
    EXPECT_EQ(CheckToEngineMessage(nullptr, 128, nullptr), MsgVerdict::Drop);
}

TEST(EngineMessages, EachUnhandledTypeWritesTheErrorLineOnce)
{
    SimEngine engine;
    MsgQ& q = *engine.ToEngineQueue();
    // The argument of MakeIni becomes the debug byte, so 1 keeps the log switched on for the lines
    // expected below.
    ASSERT_TRUE(WriteEngineMsg(q, MakeIni(1)));
    DispatchToEngineMessages(engine);
    // Every number from 0 to 51 that is not in the table test's list of messages to the engine,
    // and 255 as the far end. Some of them, such as 40, name no message at all.
    const std::vector<int> unhandled = {0, 1, 23, 25, 27, 29, 31, 32, 33, 35, 36, 38, 40, 42, 43, 44, 46, 47, 50, 51, 255};
    for (int type : unhandled) {
        // A new capture for each type, so the comparison sees the text of this dispatch alone and
        // a second line would fail it.
        platform::DebugCapture capture;
        // The slot is written by hand because numbers like 40 have no record to encode. Nothing is
        // visible to the reader until CommitWrite.
        uint8_t* slot = q.ReserveWrite();
        ASSERT_NE(slot, nullptr);
        // Low byte first, so the stored size is 16. It matches many of these types only by chance,
        // which does not matter, as an unhandled type is reported whatever its size.
        slot[0] = 16;
        slot[1] = 0;
        slot[2] = static_cast<uint8_t>(type);
        q.CommitWrite();
        DispatchToEngineMessages(engine);
        EXPECT_EQ(capture.Text(), "ERROR ERROR Unhandled Msg To Sim Engine\n") << type;
        EXPECT_EQ(q.PeekRead(), nullptr) << "the slot is released";
    }
}

TEST(EngineMessages, DroppedMessageLeavesOneLineAndChangesNothing)
{
    SimEngine engine;
    MsgQ& q = *engine.ToEngineQueue();
    ASSERT_TRUE(WriteEngineMsg(q, MakeIni(1)));
    DispatchToEngineMessages(engine);
    // Opened after the settings were dispatched, so that only the output of the bad message is
    // captured.
    platform::DebugCapture capture;
    uint8_t* slot = q.ReserveWrite();
    EncodeEngineMsg(MsgStartSim{}, slot, 128);
    // Spoiled between reserving and committing, while the slot still belongs to the writer.
    slot[0] = 12; // a size that does not match
    q.CommitWrite();
    DispatchToEngineMessages(engine);
    // Still false, which shows that the start handler never ran.
    EXPECT_FALSE(engine.World().started.load());
    EXPECT_EQ(capture.Text(), "Dropped message type 9 to the engine: size does not match the type\n");
}

TEST(EngineMessages, EngineLogFollowsTheDebugByte)
{
    struct Row {
        bool engineExists;
        int debugByte; // -1: no settings yet
        bool writes;
    };
    // Only one combination is silent: an engine exists and its debug byte is 0. Without an engine,
    // or before the settings have arrived, lines are written.
    const Row rows[] = {{false, -1, true}, {true, -1, true}, {true, 0, false}, {true, 1, true}};
    for (const Row& r : rows) {
        // Declared inside the loop so that each engine is destroyed before the next row; a row
        // that expects no engine must not find one left over.
        std::unique_ptr<SimEngine> engine;
        if (r.engineExists)
            engine = std::make_unique<SimEngine>();
        // Uses the engine without testing it, so a row with a debug byte of 0 or more must also
        // have engineExists set.
        if (r.debugByte >= 0) {
            ASSERT_TRUE(WriteEngineMsg(*engine->ToEngineQueue(), MakeIni(static_cast<uint8_t>(r.debugByte))));
            DispatchToEngineMessages(*engine);
        }
        platform::DebugCapture capture;
        EngineLog("line %d\n", 7);
        // A null format writes nothing, so the capture holds the first line alone or stays empty.
        EngineLog(nullptr);
        EXPECT_EQ(capture.Text(), r.writes ? "line 7\n" : "") << r.engineExists << " " << r.debugByte;
    }
}

TEST(EngineMessages, EngineLogCutsLongLinesAtItsBuffer)
{
    platform::DebugCapture capture;
    // Longer than the logger's 2000-byte buffer, which leaves 1999 characters once the terminator
    // is counted.
    std::string text(3000, 'x');
    EngineLog("%s", text.c_str());
    EXPECT_EQ(capture.Text().size(), 1999u);
}

TEST(EngineMessages, StartUpMessagesReachTheEngine)
{
    SimEngine engine;
    FakeTimeManager tm(4);
    FakeOcean ocean;
    MsgQ& q = *engine.ToEngineQueue();
    MsgIni ini = MakeIni(1);
    ini.settings.salvoLimit = 6;
    // Five messages are queued before a single dispatch, which must handle them all in one call.
    ASSERT_TRUE(WriteEngineMsg(q, ini));
    ASSERT_TRUE(WriteEngineMsg(q, MakeTimeManagerMsg(&tm)));
    MsgAlliances alliances{};
    // 0x03 has bits 0 and 1 set in both rows, which makes sides 0 and 1 friendly to each other.
    // Side 2 is missing from row 0, hence the hostile answer checked at the end.
    alliances.friendlyRows[0] = 0x03;
    alliances.friendlyRows[1] = 0x03;
    alliances.secondRows[2] = 0x01;
    ASSERT_TRUE(WriteEngineMsg(q, alliances));
    MsgGameServices services{};
    services.oceanEnvironment = &ocean;
    ASSERT_TRUE(WriteEngineMsg(q, services));
    MsgDBAddresses db{};
    // The engine keeps the address it is sent and copies no records, as the check on
    // objects.records shows, so the memory has to outlive its use. Static storage guarantees that
    // here.
    static const uint8_t records[344] = {};
    db.objects = {records, 1, 0};
    ASSERT_TRUE(WriteEngineMsg(q, db));
    DispatchToEngineMessages(engine);

    EXPECT_EQ(engine.NextPlatformId(), 20000);
    EXPECT_EQ(engine.Settings().salvoLimit, 6);
    EXPECT_EQ(engine.World().databaseFolder, "data/db");
    EXPECT_EQ(engine.TimeManager(), &tm);
    EXPECT_EQ(tm.ChannelsTaken(), 1);
    // The 4 given to the fake time manager above.
    EXPECT_EQ(engine.GetTimeCompression(), 4u);
    EXPECT_NE(engine.Random(), nullptr);
    EXPECT_EQ(engine.World().oceanEnvironment, &ocean);
    EXPECT_EQ(engine.World().objects.records, records);
    EXPECT_EQ(engine.World().sideRelations.GetRelation(0, 1, false), kRelationFriendly);
    EXPECT_EQ(engine.World().sideRelations.GetRelation(0, 2, false), kRelationHostile);
    EXPECT_EQ(engine.World().sideRelations.SecondRow(2), 0x01);
}

TEST(EngineMessages, AlliancesReplaceTheWholeTable)
{
    SimEngine engine;
    SideRelationTable& t = engine.World().sideRelations;
    // Leaves entries in the table that the message does not mention. Merging the message into the
    // table instead of replacing it would keep them, and the checks below would fail.
    t.SetFriendly(0, 3);
    t.SetSecondRow(5, 0xFF);
    MsgAlliances alliances{};
    for (int side = 0; side < SideRelationTable::kSides; ++side)
        alliances.friendlyRows[side] = static_cast<uint8_t>(1u << side);
    alliances.secondRows[1] = 0x10;
    ASSERT_TRUE(WriteEngineMsg(*engine.ToEngineQueue(), alliances));
    DispatchToEngineMessages(engine);
    EXPECT_EQ(t.GetRelation(0, 3, false), kRelationHostile);
    EXPECT_EQ(t.GetRelation(3, 3, false), kRelationFriendly);
    EXPECT_EQ(t.SecondRow(5), 0);
    EXPECT_EQ(t.SecondRow(1), 0x10);
    // Row 1 of the second set is 0x10, which is bit 4, so side 1 sees side 4 as neutral when the
    // last argument is true.
    EXPECT_EQ(t.GetRelation(1, 4, true), kRelationNeutral);
}

} // namespace

// Compares the table with lists written out here by hand, so that a wrong direction or id flag in
// the table cannot confirm itself. A new message type has to be entered in these lists too.
TEST(EngineMessages, TheTableDescribesEachTypeOnceAgainstTheRecords)
{
    // The records' sizes from the layouts above, and the published directions and id fields.
    std::map<int, size_t> recordSizes;
    for (const LayoutCase& c : AllCases())
        recordSizes[c.type] = c.size;
    const std::set<int> toEngine = {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22,
                                    24, 26, 28, 30, 34, 37, 39, 41, 45, 48, 49};
    const std::set<int> withoutPlatformId = {2, 3, 4, 5, 6, 7, 8, 9, 10, 16, 17, 33, 45, 46};
    std::set<int> seen;
    for (const EngineMessageEntry& e : EngineMessageTable()) {
        SCOPED_TRACE(static_cast<int>(e.type));
        EXPECT_TRUE(seen.insert(e.type).second) << "described twice";
        // Stops before the lookup with [] on the next line, which would insert an unknown type
        // with size 0 and so spoil the count compared at the end.
        ASSERT_TRUE(recordSizes.count(e.type));
        EXPECT_EQ(e.size, recordSizes[e.type]);
        // Compares addresses, not contents: the lookup must return the table's own entry and not a
        // copy.
        EXPECT_EQ(FindEngineMessage(e.type), &e);
        const bool engineTakes = toEngine.count(e.type) > 0;
        EXPECT_EQ(e.direction == MsgDirection::ToEngine, engineTakes);
        EXPECT_EQ(e.handle != nullptr, engineTakes) << "a handler exactly for the game's messages";
        // Only the game's messages may have a field check, and for them it may still be null.
        if (!engineTakes) {
            EXPECT_EQ(e.check, nullptr);
        }
        EXPECT_EQ(e.carriesPlatformId, withoutPlatformId.count(e.type) == 0);
        ASSERT_NE(e.name, nullptr);
        EXPECT_FALSE(std::string(e.name).empty());
    }
    // Each entry was new and known, so equal counts mean that no record type is missing from the
    // table.
    EXPECT_EQ(seen.size(), recordSizes.size());
    // Below the first type, in the gap, just past the last type, and the largest number a byte can
    // hold.
    for (int type : {0, 1, 40, 51, 255})
        EXPECT_EQ(FindEngineMessage(static_cast<uint8_t>(type)), nullptr) << type;
}
