// Messages to the engine: the exact bytes of every builder (pointer fields hold the objects
// passed), the composite senders of mission units, and where each sending rule delivers on a
// host, on a client and without any engine or session.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "Velmora/shell/ConfigFile.h"
#include "Velmora/shell/DebugPrint.h"
#include "Velmora/simclient/EngineLink.h"
#include "Velmora/simclient/EngineMessages.h"
#include "Velmora/simclient/FakeEngineQueues.h"
#include "Velmora/simclient/FakeSessionRelay.h"
#include "Velmora/simclient/ScenarioMessages.h"
#include "simshared/SideRelation.h"

namespace {

// One expected value in a message, named by its byte offset so that the check does not depend on
// the engine's structs. Numbers of any width travel as double, which holds each 32-bit integer
// exactly; Expected narrows them again by kind.
struct Field {
    size_t offset;
    char kind; // b u8, h i16, H u16, i i32, f f32, d f64, p pointer, s text
    double value = 0;
    const void* pointer = nullptr;
    const char* text = nullptr;
};
// The p and s kinds take their content from pointer and text and ignore value. P and S fill the
// unused members so that a case can list them among plain three-part fields.
Field P(size_t offset, const void* p) { return {offset, 'p', 0, p}; }
Field S(size_t offset, const char* t) { return {offset, 's', 0, nullptr, t}; }

// Copies v into the expected bytes at offset, with memcpy because a byte buffer promises no
// alignment for a double or pointer. ASSERT_LE leaves only this function: a field past the end
// fails the test and is not written, while Expected carries on with the next field.
template <typename T>
void Put(std::vector<uint8_t>& b, size_t offset, T v)
{
    ASSERT_LE(offset + sizeof v, b.size());
    std::memcpy(b.data() + offset, &v, sizeof v);
}

// The record a builder should write: zeros, then the header and the listed fields.
std::vector<uint8_t> Expected(uint8_t type, size_t size, const std::vector<Field>& fields)
{
    // Starting from zeros makes the comparison cover padding and unlisted fields as well: a byte
    // that a builder leaves dirty differs from the 0 here.
    std::vector<uint8_t> b(size, 0);
    // The size fills bytes 0 and 1 and the type byte 2. Byte 3 is listed by no case, so it must be
    // zero in each record.
    Put<uint16_t>(b, 0, static_cast<uint16_t>(size));
    b[2] = type;
    for (const Field& f : fields) {
        switch (f.kind) {
        case 'b': Put<uint8_t>(b, f.offset, static_cast<uint8_t>(f.value)); break;
        case 'h': Put<int16_t>(b, f.offset, static_cast<int16_t>(f.value)); break;
        case 'H': Put<uint16_t>(b, f.offset, static_cast<uint16_t>(f.value)); break;
        case 'i': Put<int32_t>(b, f.offset, static_cast<int32_t>(f.value)); break;
        case 'f': Put<float>(b, f.offset, static_cast<float>(f.value)); break;
        case 'd': Put<double>(b, f.offset, f.value); break;
        case 'p': Put<const void*>(b, f.offset, f.pointer); break;
        // Text is copied without its terminator, which the zero fill supplies: "Patrol" at 58
        // takes bytes 58 to 63 and byte 64 stays 0. There is no bounds check here, so the text
        // must fit in the record.
        case 's': std::memcpy(b.data() + f.offset, f.text, std::strlen(f.text)); break;
        }
    }
    return b;
}

// Plays the engine's side of the link. The queues are members, so they exist before SetUp connects
// to them and are still there when TearDown disconnects. Tests call a sender, then Drain, and
// compare what came out.
class EngineMessagesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(ConnectEngine());
        // With the counter at 0 the first NextUniqueId answers 1, whatever ran before.
        // UnitSendsItsSeriesInOrder relies on this for the id of its world object.
        SetUniqueIdCounter(0);
    }
    void TearDown() override
    {
        DisconnectEngine();
        SetSimulationRunning(false);
    }
    // The messages the engine would read, each cut to its size field.
    std::vector<std::vector<uint8_t>> Drain()
    {
        // Reads until PeekRead gives null, so a second call right after returns nothing. Tests use
        // that both to fetch messages and to show that none were sent.
        std::vector<std::vector<uint8_t>> out;
        while (uint8_t* slot = to.PeekRead()) {
            uint16_t size = 0;
            std::memcpy(&size, slot, 2);
            // The cut at 128 keeps the copy inside the slot even if the size field were larger;
            // the loop below then has nothing to check.
            out.emplace_back(slot, slot + std::min<size_t>(size, 128));
            // Bytes past the record are zero too.
            for (size_t i = size; i < 128; ++i)
                EXPECT_EQ(slot[i], 0) << "byte " << i << " of type " << int(slot[2]);
            // Released only after the copy and the zero check, because from here on the slot may
            // be written again.
            to.ReleaseRead();
        }
        return out;
    }
    // Reads a 32-bit field of a drained record; offset + 4 must lie within the record's size, as
    // nothing checks it.
    static int32_t I32(const std::vector<uint8_t>& m, size_t offset)
    {
        int32_t v;
        std::memcpy(&v, m.data() + offset, 4);
        return v;
    }
    // Byte 2 of each record, in queue order. Comparing this list checks both which messages were
    // sent and their sequence.
    static std::vector<int> Types(const std::vector<std::vector<uint8_t>>& ms)
    {
        std::vector<int> t;
        for (const auto& m : ms)
            t.push_back(m[2]);
        return t;
    }

    // 64 slots are ample for the longest series here, 12 messages, so nothing has to wait for a
    // slot before Drain runs.
    MsgQ to{64, 128, kToSimEngineMsgQName};
    MsgQ from{8, 128, kFromSimEngineMsgQName};
    // Declared after both queues because it takes their addresses; members are built in this order
    // and destroyed in reverse.
    FakeEngineQueues fake{&to, &from};
};

// One call and the record it must produce. The fields list just the non-zero values, since
// Expected fills the rest with zeros.
struct BuilderCase {
    const char* name;
    std::function<bool()> send;
    uint8_t type;
    size_t size;
    std::vector<Field> fields;
};

TEST_F(EngineMessagesTest, EveryBuilderWritesItsExactBytes)
{
    // Only the addresses matter: the records carry pointers and the test compares those, so single
    // bytes serve as the interface objects. Static storage lets lambdas without a capture name
    // them, whereas the local tm has to be captured.
    static char tables[6][4];
    static char terrain, ocean, stream, timeManager;
    auto* tm = reinterpret_cast<TimeManagerInterface*>(&timeManager);
    SideRelationTable sides;
    // In the expected record each side's byte, from offset 4, starts as its own bit. Making 1 and
    // 2 friendly sets both bits in both rows: 2 | 4 = 0x06 at offsets 5 and 6. The second rows
    // begin at 12, so side 3 puts 0x81 at 15.
    sides.SetFriendly(1, 2);
    sides.SetSecondRow(3, 0x81);
    // g_config is shared by the whole program, so it is copied here and put back after the last
    // case.
    ConfigRecord savedConfig = g_config;
    g_config.QuickAircraftLaunch = true;
    g_config.SurfAutoIDAir = true;
    g_config.GuidedWeaponSensorDB = true;
    // Expected as 6 at offset 36, and the increment as -4 at offset 60; the negative number shows
    // that the sign survives.
    g_config.SalvoLimit = 6;
    g_config.SalvoPointIncrement = -4;
    SetDebugOutput(true);
    WeaponCommandBlock block{};
    // The same block goes into two messages at different places. In the remote state it starts at
    // 8, putting 7 at 8 and 2.5 at 80; in the depth order it starts at 16, putting them at 16 and
    // 88.
    block.SetI32(0, 7);
    block.SetF64(72, 2.5);
    PlatformInfoLayout info{};
    info.header.id = 901;
    info.hostId = 900;
    info.entityIndex = 12;
    info.side = 3;
    info.flags = 0x240;
    MotionStateLayout state{};
    state.header.id = 902;
    state.time = 10.5;
    state.x = 100.0;
    state.heading = 45.0;
    state.roll = 1.5f;
    VelocityLayout velocity{};
    velocity.header.id = 903;
    velocity.vx = -3.0;
    velocity.speed = 4.0f;
    MsgHit hit{};
    hit.header.id = 904;
    hit.level = 60;
    hit.sourceId = 77;
    hit.strength = 900;
    TransientLayout launch{};
    launch.header.id = 905;
    launch.startTime = 20.0;
    launch.duration = 3.0;
    launch.transientId = 1000;
    launch.value = 6;
    launch.level = 80;
    // The two flags together are the 6 expected at offset 40.
    launch.flags = kTransientAdd | kTransientEmission;
    MsgCreatePlatform create{};
    create.header.id = 906;
    create.entityIndex = 33;
    create.flags = 0x40;
    MsgSearchPattern search{};
    search.header.id = 907;
    search.patternType = 2;
    search.x2 = 5.0;
    MsgEmbarkedPlatforms embarked{};
    embarked.header.id = 908;
    embarked.count = 4;
    // The counts start at offset 16, so index 4 is the byte at 20.
    embarked.readinessCounts[4] = 2;
    MsgCreateWorldObject object{};
    object.header.id = 909;
    object.heightTopFeet = 9000;
    MsgAddToGroup group{};
    group.header.id = 909;
    group.entityIndex = 5;
    group.count = 3;
    MsgAddOrderLayout order{};
    order.header.id = 910;
    order.orderNumber = 4;
    order.duration = 600.0;

    // Each case is sent and drained alone, so their order does not matter. The same order record
    // goes out as type 12 or 13 depending on finalOrder. The clock counter 0x123456789A is split
    // into a low half 0x3456789A at 16 and a high half 0x12 at 20. The cancelled motion command
    // must carry duration -1 although 12.5 was passed.
    const std::vector<BuilderCase> cases = {
        {"database tables",
         [] {
             EngineDatabaseTables t{};
             DatabaseTableRef* refs[] = {&t.objects, &t.launchers, &t.sensors, &t.airstrips, &t.entities, &t.profiles};
             for (int i = 0; i < 6; ++i)
                 *refs[i] = {tables[i], 10 + i, 0};
             return sendDBAddressesMsg(t);
         },
         2, 104,
         {P(8, tables[0]), {16, 'i', 10}, P(24, tables[1]), {32, 'i', 11}, P(40, tables[2]), {48, 'i', 12},
          P(56, tables[3]), {64, 'i', 13}, P(72, tables[4]), {80, 'i', 14}, P(88, tables[5]), {96, 'i', 15}}},
        {"terrain", [] { return sendWorldAddressesMsg(reinterpret_cast<SolutionManagerInterface*>(&terrain)); }, 3, 16,
         {P(8, &terrain)}},
        {"feature sources absent", [] { return sendWorldExtraMsg(nullptr, nullptr); }, 4, 24, {}},
        {"alliances", [&] { return sendAlliancesMsg(sides); }, 5, 20,
         {{4, 'b', 0x01}, {5, 'b', 0x06}, {6, 'b', 0x06}, {7, 'b', 0x08}, {8, 'b', 0x10}, {9, 'b', 0x20}, {10, 'b', 0x40},
          {11, 'b', 0x80}, {15, 'b', 0x81}}},
        {"settings",
         [] { return sendIniMsg("db"); },
         6, 64,
         {{4, 'i', 4000}, {8, 'i', 8}, {12, 'i', 2000}, {24, 'b', 1}, {25, 'b', 1}, {31, 'b', 1}, {35, 'b', 1},
          {36, 'i', 6}, {60, 'i', -4}}},
        {"clock", [tm] { return sendTimeManagerMsg(tm, 0x123456789A); }, 7, 24,
         {P(8, tm), {16, 'i', 0x3456789A}, {20, 'i', 0x12}}},
        {"ocean", [] { return sendGameServicesMsg(reinterpret_cast<SoundSpeedProfileInterface*>(&ocean)); }, 8, 16,
         {P(8, &ocean)}},
        {"start", [] { return sendStartSimMsg(); }, 9, 16, {}},
        {"stop", [] { return sendStopSimMsg(); }, 10, 16, {}},
        {"create platform", [&] { return sendCreatePlatformMsg(create, true); }, 11, 80,
         {{4, 'i', 906}, {8, 'h', 33}, {20, 'i', 0x40}}},
        {"route order", [&] { return sendAddOrderMsg(order, false, true); }, 12, 104,
         {{4, 'i', 910}, {8, 'i', 4}, {56, 'd', 600.0}}},
        {"transit order", [&] { return sendAddOrderMsg(order, true, true); }, 13, 104,
         {{4, 'i', 910}, {8, 'i', 4}, {56, 'd', 600.0}}},
        {"search pattern", [&] { return sendSearchPatternMsg(search, true); }, 14, 48,
         {{4, 'i', 907}, {8, 'i', 2}, {32, 'd', 5.0}}},
        {"embarked", [&] { return sendEmbarkedPlatformsMsg(embarked, true); }, 15, 24,
         {{4, 'i', 908}, {12, 'i', 4}, {20, 'b', 2}}},
        {"world object", [&] { return sendCreateWorldObjectMsg(object, true); }, 16, 64, {{4, 'i', 909}, {60, 'i', 9000}}},
        {"group", [&] { return sendAddToGroupMsg(group, true); }, 17, 16, {{4, 'i', 909}, {8, 'h', 5}, {12, 'i', 3}}},
        {"air station", [] { return sendAddPlatformPartMsg(911, 1500.0, -2500.0, -30.0, 40, -1, 2, 9); }, 18, 40,
         {{4, 'i', 911}, {8, 'd', 1500.0}, {16, 'd', -2500.0}, {24, 'd', -30.0}, {32, 'h', 40}, {34, 'h', -1},
          {36, 'b', 2}, {37, 'b', 9}}},
        {"activate", [] { return sendActivatePlatformMsg(912); }, 19, 16, {{4, 'i', 912}}},
        {"remote state", [&] { return sendRemoteStateMsg(913, block); }, 20, 88,
         {{4, 'i', 913}, {8, 'i', 7}, {80, 'd', 2.5}}},
        {"weapon presets", [] { return sendWeaponPresetsMsg(914, 4, -2); }, 21, 16,
         {{4, 'i', 914}, {8, 'i', 4}, {12, 'h', -2}}},
        {"apply remote state", [&] { return sendApplyRemoteStateMsg(info, true); }, 22, 24,
         {{4, 'i', 901}, {8, 'i', 900}, {12, 'h', 12}, {14, 'b', 3}, {16, 'i', 0x240}}},
        {"motion state", [&] { return sendSetMotionStateMsg(state, true); }, 24, 56,
         {{4, 'i', 902}, {8, 'd', 10.5}, {16, 'd', 100.0}, {40, 'd', 45.0}, {52, 'f', 1.5}}},
        {"velocity", [&] { return sendSetVelocityMsg(velocity, true); }, 26, 56,
         {{4, 'i', 903}, {16, 'd', -3.0}, {36, 'f', 4.0}}},
        {"motion command", [] { return QueueMotionCommand(915, 30.0, 12.5, 3, 0.25, true); }, 28, 40,
         {{4, 'i', 915}, {8, 'd', 30.0}, {16, 'd', 12.5}, {24, 'd', 0.25}, {32, 'i', 3}}},
        {"motion cancel", [] { return QueueMotionCommand(915, 30.0, 12.5, 0, 3.0, true); }, 28, 40,
         {{4, 'i', 915}, {8, 'd', 30.0}, {16, 'd', -1.0}, {24, 'd', 3.0}}},
        {"remove", [] { return sendRemovePlatformMsg(916, true); }, 30, 20, {{4, 'i', 916}}},
        {"sensor", [] { return SendSensorControl(1, 42.5, 0.5, 917, 140, 7, -8, 9, true); }, 34, 48,
         {{4, 'i', 917}, {8, 'h', 140}, {16, 'd', 42.5}, {28, 'f', 0.5}, {32, 'i', 7}, {36, 'i', -8}, {40, 'i', 9},
          {44, 'i', 1}}},
        {"hit", [&] { return sendHitMsg(hit, true); }, 37, 28,
         {{4, 'i', 904}, {8, 'i', 60}, {16, 'H', 77}, {24, 'i', 900}}},
        {"collision", [] { return SendCollision(918, 919, 99.5, true); }, 39, 24,
         {{4, 'i', 918}, {8, 'i', 919}, {16, 'd', 99.5}}},
        {"launch", [&] { return sendLaunchMsg(launch, true); }, 41, 48,
         {{4, 'i', 905}, {16, 'd', 20.0}, {24, 'd', 3.0}, {32, 'H', 1000}, {34, 'h', 6}, {36, 'b', 80}, {40, 'i', 6}}},
        {"save", [] { return sendSaveRestoreMsg(reinterpret_cast<SaveStreamInterface*>(&stream), true, 9696); }, 45, 24,
         {P(8, &stream), {16, 'b', 1}, {18, 'H', 9696}}},
        {"depth order", [&] { return sendDepthOrderMsg(920, 17, 300, block); }, 48, 96,
         {{4, 'i', 920}, {8, 'i', 17}, {12, 'H', 300}, {16, 'i', 7}, {88, 'd', 2.5}}},
        {"motion debug",
         [] {
             MsgMotionDebug m{};
             m.header.id = 921;
             m.time = 60.0;
             m.x = 1500.0;
             m.heading = 90.5;
             m.roll = -2.0;
             return sendMotionDebugMsg(m);
         },
         49, 72, {{4, 'i', 921}, {8, 'd', 60.0}, {16, 'd', 1500.0}, {48, 'd', 90.5}, {64, 'd', -2.0}}},
    };
    for (const BuilderCase& c : cases) {
        // A refused send ends the test here, since there would be no record to compare.
        ASSERT_TRUE(c.send()) << c.name;
        auto sent = Drain();
        ASSERT_EQ(sent.size(), 1u) << c.name;
        std::vector<uint8_t> expected = Expected(c.type, c.size, c.fields);
        if (c.type == kMsgIni) {
            // The folder text is the game's copy, kept after the call.
            const char* folder = nullptr;
            // The address of the kept folder text cannot be known beforehand. It is read from the
            // record, its text is checked, and the pointer is then copied into the expected bytes
            // so that the whole record can still be compared.
            std::memcpy(&folder, sent[0].data() + 16, sizeof folder);
            ASSERT_NE(folder, nullptr);
            EXPECT_STREQ(folder, "db");
            std::memcpy(expected.data() + 16, &folder, sizeof folder);
        }
        EXPECT_EQ(sent[0], expected) << c.name;
    }
    // Both halves matter: the builder answers false, and the empty queue shows that it refused
    // before sending.
    EXPECT_FALSE(sendWeaponPresetsMsg(0, 1, 1)) << "no presets for platform 0";
    EXPECT_TRUE(Drain().empty());
    g_config = savedConfig;
    SetDebugOutput(false);
}

// Turns an entity record number into a table index the way the sender expects: 105 gives 5 and 100
// gives 0, while anything below 100 gives -1, meaning not found.
int32_t Lookup(int32_t record) { return record >= 100 ? record - 100 : -1; }

// A unit with a different value in nearly each field, so that two swapped fields show up in the
// bytes. Height -45.9 is expected as -45, because the record's integer field drops the fraction
// instead of rounding.
ScenarioUnit Unit()
{
    ScenarioUnit u;
    u.entityRecord = 105;
    u.alliance = 2;
    u.tactic = 4;
    u.tacticTarget = 300;
    u.tacticTarget2 = 7;
    u.launchMode = kRandomTrack;
    u.commsInterval = 12;
    u.loadoutType = 3;
    u.autoDetect = true;
    u.emcon = true;
    u.x = 1000.5;
    u.y = -2000.25;
    u.height = -45.9;
    u.points = 50;
    u.launchTime = 600;
    u.formationLeaderHullId = 21;
    u.sourceObjHullId = 8;
    u.maxAvailable = 3;
    u.speed = 12;
    u.course = 270;
    u.doctrine = "Patrol";
    return u;
}

// Checks the creation record for both launch modes and for a player's unit, then the activation
// that must follow it.
TEST_F(EngineMessagesTest, CreatePlatformCarriesTheUnit)
{
    struct Case {
        const char* name;
        std::function<void(ScenarioUnit&)> change;
        bool player;
        std::vector<Field> fields;
    };
    // Fields that come out the same in all three cases; each case adds those that depend on its
    // change.
    const std::vector<Field> common = {{8, 'h', 5}, {10, 'b', 2}, {11, 'b', 4}, {12, 'i', 300}, {16, 'b', 7},
                                       {18, 'b', 12}, {24, 'd', 1000.5}, {32, 'd', -2000.25}, {40, 'i', -45},
                                       {44, 'i', 50}, {52, 'H', 12}, {54, 'H', 270}, S(58, "Patrol")};
    // Offsets 48 and 56 have two uses. In formation they hold the leader 21 and the available
    // count 3; with kLaunch they hold the launch time 600 and the source 8.
    const Case cases[] = {
        {"formation", [](ScenarioUnit&) {}, false,
         {{4, 'i', 0x2345}, {17, 'b', 1}, {20, 'i', 0x463}, {48, 'i', 21}, {56, 'h', 3}}},
        {"launched", [](ScenarioUnit& u) { u.launchMode = kLaunch; }, false,
         {{4, 'i', 0x2345}, {17, 'b', 2}, {20, 'i', 0x463}, {48, 'i', 600}, {56, 'h', 8}}},
        {"player, no entity block", [](ScenarioUnit& u) { u.isEntity = false; u.autoDetect = false; u.emcon = false; },
         true, {{4, 'i', 0x2345}, {17, 'b', 1}, {20, 'i', 0x83}, {48, 'i', 21}, {56, 'h', 3}}},
    };
    for (const Case& c : cases) {
        ScenarioUnit u = Unit();
        c.change(u);
        // The id is wider than 16 bits on purpose: the creation record is expected to hold only
        // 0x2345, while the activation carries the full 0x12345.
        ASSERT_TRUE(SendScenarioPlatform(u, 0x12345, c.player, Lookup)) << c.name;
        auto sent = Drain();
        ASSERT_EQ(Types(sent), (std::vector<int>{11, 19})) << c.name;
        std::vector<Field> fields = common;
        fields.insert(fields.end(), c.fields.begin(), c.fields.end());
        EXPECT_EQ(sent[0], Expected(11, 80, fields)) << c.name;
        EXPECT_EQ(I32(sent[1], 4), 0x12345) << c.name;
    }
    // A doctrine name longer than its field keeps its terminator.
    ScenarioUnit u = Unit();
    // 30 letters are cut to 19 plus a zero, which fills the 20 bytes from offset 58. Reading the
    // text back as a C string works only because of that zero.
    u.doctrine = std::string(30, 'D');
    ASSERT_TRUE(SendScenarioPlatform(u, 1, false, Lookup));
    auto sent = Drain();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(sent[0].data() + 58)), std::string(19, 'D'));
}

// A unit with each kind of attachment, to pin down the order of the messages, the numbering of the
// orders and how later messages refer to earlier ones.
TEST_F(EngineMessagesTest, UnitSendsItsSeriesInOrder)
{
    ScenarioUnit u = Unit();
    // A first corner of 0 still counts as a search box; only a negative one means there is none.
    u.box[0] = 0.0;
    u.box[2] = 500.0;
    UnitWaypoint w1;
    w1.x = 1;
    w1.value1 = -60;
    w1.value2 = 15;
    w1.duration = 90.0;
    // Two nested points make this waypoint three orders: its own and one for each point, which
    // name it as their parent.
    w1.nested.resize(2);
    w1.nested[0].x = 11;
    w1.nested[1].x = 12;
    UnitWaypoint w2;
    w2.x = 2;
    u.waypoints = {w1, w2};
    UnitWaypoint transit;
    transit.x = 50;
    transit.value1 = -20;
    transit.value2 = 8;
    u.transitWaypoints = {transit};
    UnitAircraft alerts;
    alerts.entityRecord = 120;
    alerts.count = 3;
    alerts.hasAlerts = true;
    // Alert kinds are sent as counts per kind. Two aircraft of kind 0 and one of kind 3 give 2 at
    // offset 16 and 1 at offset 19. The entry without alerts puts its whole count, 4, at offset
    // 16.
    alerts.alertKinds = {0, 0, 3};
    UnitAircraft unknown;
    // Record 7 resolves to -1, so this entry must send nothing, neither among the unit's own
    // aircraft nor in the corridor.
    unknown.entityRecord = 7;
    UnitAircraft plain;
    plain.entityRecord = 121;
    plain.count = 4;
    u.aircraft = {alerts, unknown, plain};
    UnitAirCorridor corridor;
    corridor.x1 = 10;
    corridor.values[3] = 30000;
    corridor.aircraft = {plain, unknown};
    u.corridors = {corridor};

    // Two numbers are used up first, so the unit's orders must start at 3 and show that they
    // continue the shared counter.
    NextOrderNumber();
    NextOrderNumber(); // n = 2
    ASSERT_TRUE(SendScenarioPlatform(u, 40, false, Lookup));
    auto sent = Drain();
    // Creation comes first and activation last. Between them come the search, four route orders,
    // the transit order, two aircraft entries, and the corridor followed by its one known
    // aircraft.
    ASSERT_EQ(Types(sent), (std::vector<int>{11, 14, 12, 12, 12, 12, 13, 15, 15, 16, 17, 19}));
    EXPECT_EQ(sent[1], Expected(14, 48, {{4, 'i', 40}, {8, 'i', 4}, {32, 'd', 500.0}}));
    // Numbers n+1 (parent 0), n+2 and n+3 (parent n+1), n+4 (parent 0).
    const int numbers[4][2] = {{3, 0}, {4, 3}, {5, 3}, {6, 0}};
    // Offset 8 holds the order's own number and offset 12 its parent's, where 0 means the order
    // stands on its own.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(I32(sent[2 + i], 8), numbers[i][0]) << i;
        EXPECT_EQ(I32(sent[2 + i], 12), numbers[i][1]) << i;
    }
    EXPECT_EQ(sent[2], Expected(12, 104,
                                {{4, 'i', 40}, {8, 'i', 3}, {16, 'd', 1.0}, {32, 'd', -60.0}, {40, 'H', 15}, {44, 'i', 11},
                                 {56, 'd', 90.0}, {64, 'd', -1.0}, {72, 'd', -1.0}, {80, 'd', -1.0}, {88, 'd', -1.0},
                                 {96, 'i', 2}}));
    EXPECT_EQ(sent[6], Expected(13, 104,
                                {{4, 'i', 40}, {16, 'd', 50.0}, {32, 'd', -20.0}, {40, 'H', 8}, {44, 'i', 4},
                                 {48, 'i', 300}, {52, 'i', 7}}));
    EXPECT_EQ(sent[7], Expected(15, 24, {{4, 'i', 40}, {8, 'h', 20}, {12, 'i', 3}, {16, 'b', 2}, {19, 'b', 1}}))
        << "alerts 0, 0, 3 count 2, 0, 0, 1, 0";
    EXPECT_EQ(sent[8], Expected(15, 24, {{4, 'i', 40}, {8, 'h', 21}, {12, 'i', 4}, {16, 'b', 4}}));
    // The corridor takes id 1 from the counter that SetUp cleared and names the unit, 40, as its
    // owner. The group message after it repeats id 1, which ties the aircraft to this corridor.
    EXPECT_EQ(sent[9], Expected(16, 64, {{4, 'i', 1}, {8, 'i', 40}, {16, 'd', 10.0}, {60, 'i', 30000}}));
    EXPECT_EQ(sent[10], Expected(17, 16, {{4, 'i', 1}, {8, 'h', 21}, {12, 'i', 4}}));
}

TEST_F(EngineMessagesTest, UnsentPartsOfAUnit)
{
    ScenarioUnit u = Unit();
    u.entityRecord = 3; // resolves to nothing
    // An unresolved entity stops the sender before its first message, so no activation goes out
    // for a platform that was never created.
    EXPECT_FALSE(SendScenarioPlatform(u, 40, false, Lookup));
    EXPECT_TRUE(Drain().empty());
    u = Unit();
    u.box[0] = -0.5;
    ASSERT_TRUE(SendScenarioPlatform(u, 40, false, Lookup));
    EXPECT_EQ(Types(Drain()), (std::vector<int>{11, 19})) << "a negative first box corner sends no search";
}

// Where each rule delivers: the local queue, the host, every peer.
TEST_F(EngineMessagesTest, SendingRulesOnHostAndClient)
{
    // One sending call with its expected result in each role. The three counts are of session
    // sends only; the local queue is judged by queued.
    struct Case {
        const char* name;
        std::function<bool()> send;
        bool host, client;                   // result on a host, on a client
        int hostPeers, clientHost, clientPeers; // session sends
        bool queued;                         // on the host, into the local queue
    };
    // On a host each of the rules reaches the local engine whether relayed or not. The differences
    // lie in what peers get and in what a client does without an engine, where a message that goes
    // nowhere must answer false.
    const Case cases[] = {
        {"to all, relayed", [] { return QueueMotionCommand(5, 1, 1, 2, 1, true); }, true, true, 1, 0, 1, true},
        {"to all, not relayed", [] { return QueueMotionCommand(5, 1, 1, 2, 1, false); }, true, false, 0, 0, 0, true},
        {"to host, relayed", [] { return SendCollision(5, 6, 1, true); }, true, true, 0, 1, 0, true},
        {"to host, not relayed", [] { return SendCollision(5, 6, 1, false); }, true, false, 0, 0, 0, true},
        {"host always", [] { return sendActivatePlatformMsg(5); }, true, true, 0, 1, 0, true},
        {"start-up", [] { return sendStartSimMsg(); }, true, false, 0, 0, 0, true},
    };
    for (const Case& c : cases) {
        {
            // The session lives only for this block, so the client part and the final check do not
            // see it.
            FakeSessionRelay session(true);
            EXPECT_EQ(c.send(), c.host) << c.name;
            int peers = 0;
            for (const auto& s : session.sent)
                peers += s.toAll ? 1 : 0;
            EXPECT_EQ(peers, c.hostPeers) << c.name;
            // Together with the count of peers this shows that a host sends nothing addressed to a
            // host, itself included.
            EXPECT_EQ(session.sent.size(), static_cast<size_t>(c.hostPeers)) << c.name;
            EXPECT_EQ(Drain().size(), c.queued ? 1u : 0u) << c.name;
        }
        DisconnectEngine(); // a client runs no engine
        {
            FakeSessionRelay session(false);
            EXPECT_EQ(c.send(), c.client) << c.name;
            int toHost = 0, toAll = 0;
            for (const auto& s : session.sent) {
                (s.toAll ? toAll : toHost)++;
                uint16_t size = 0;
                std::memcpy(&size, s.bytes.data(), 2);
                // The first two bytes must equal the number of bytes sent, so the record travels
                // whole and with nothing around it.
                EXPECT_EQ(size, s.bytes.size()) << c.name << ": the record, size first";
            }
            EXPECT_EQ(toHost, c.clientHost) << c.name;
            EXPECT_EQ(toAll, c.clientPeers) << c.name;
        }
        // The session's block has ended and the engine is still disconnected, so each rule is left
        // without a destination.
        EXPECT_FALSE(c.send()) << c.name << ": no engine and no session";
        // The next case begins as a host and needs the engine again.
        ASSERT_TRUE(ConnectEngine());
    }
}

} // namespace
