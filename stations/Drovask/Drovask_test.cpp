// Drovask.so in the test host: the start records, orders reaching the own ship's motion model,
// and the saved block through the host's save message and a restoring start.
#include <gtest/gtest.h>

#include <algorithm>

#include "stations/Drovask/DrovaskFakes.h"
#include "stations/testhost/StationTestHost.h"
#include "Velmora/graphics/GxImage3.h"

namespace {

const std::string kPlugin = std::string(VELMORA_BINARY_DIR) + "/lib/Drovask.so";
constexpr intptr_t kStationSize = (550 << 16) | 800;

struct Fixture {
    ObjectRecord object{};
    FakeMotion motion;
    FakeOwnShip own;
    FakeTerrain terrain;
    FakeArray port, starboard, snorkel;
    double now = 10;

    Fixture()
    {
        MakeTestBoat(object, own, motion, &now);
        motion.state.heading = 45;
        port.extension = 700;
    }
    // Loads the plug-in, answers its requests with this boat and runs its start (restoring from
    // the test services' load stream when one is set). False when the library did not load.
    bool Start(TestStation& s)
    {
        std::string error;
        if (!s.Load(kPlugin, &error)) {
            ADD_FAILURE() << error;
            return false;
        }
        Answer(s);
        s.Command(DLLCMD_GETSERVICES, 0, 0);
        s.Command(DLLCMD_STARTEVENT, 0, kStationSize);
        return true;
    }
    // Answers the station's requests for the own ship, its masts and the terrain.
    void Answer(TestStation& s)
    {
        s.onRecord = [this](TestStation&, _Action& r, int32_t) {
            if (r.code == 13734)
                r.data = reinterpret_cast<intptr_t>(static_cast<OwnShipInterface*>(&own));
            else if (r.code == 534)
                r.data = reinterpret_cast<intptr_t>(static_cast<SolutionManagerInterface*>(&terrain));
            else if (r.code == 15600) {
                OwnShipMastInterface* masts[] = {&starboard, &port, &snorkel};
                if (r.value >= 0 && r.value <= 2)
                    r.data = reinterpret_cast<intptr_t>(masts[r.value]);
            }
        };
    }
};

std::vector<std::pair<int32_t, int32_t>> Codes(const TestStation::Result& r)
{
    std::vector<std::pair<int32_t, int32_t>> out;
    for (const _Action& a : r.records)
        out.emplace_back(a.code, a.target);
    return out;
}

TEST(Drovask, StartAsksForTheBoatAndSetsUpItsGauges)
{
    TestServices::Get().Reset();
    TestStation station;
    std::string error;
    ASSERT_TRUE(station.Load(kPlugin, &error)) << error;
    EXPECT_EQ(station.getId(), 9140);
    WidgetDefinition* widgets = nullptr;
    EXPECT_EQ(station.getElements(&widgets), 60);
    station.Command(DLLCMD_GETSERVICES, 0, 0);
    const auto start = station.Command(DLLCMD_STARTEVENT, 0, kStationSize);
    const std::vector<std::pair<int32_t, int32_t>> expected = {
        {13734, 0}, {15600, 0}, {15600, 0}, {15600, 0}, {534, 0},    {140, 13732}, {140, 13732}, {140, 13753}, {140, 13753},
        {140, 13750}, {140, 13749}, {140, 13756}, {230, 13756}, {230, 13749}, {230, 13750}, {140, 13748}, {200, 0},
    };
    EXPECT_EQ(Codes(start), expected);
    ASSERT_EQ(start.records.size(), expected.size());
    EXPECT_STREQ(reinterpret_cast<const char*>(start.records[1].data), "SSX9 Port TA");
    EXPECT_EQ(start.records[1].value, 1);
    EXPECT_EQ(start.records[3].value, 2);
    EXPECT_EQ(start.records[15].operation, 13);
    // Without an own ship the timers find nothing to do.
    for (int i = 0; i < 4; ++i)
        for (const auto& tick : station.Tick())
            EXPECT_EQ(tick.count, 0);
    station.Command(DLLCMD_EXIT, 0, 0);
    EXPECT_EQ(TestServices::Get().LiveBlocks(), 0u);
}

TEST(Drovask, TheTrimDisplaySitsOnItsElementScaledToTheDisplay)
{
    // Element 13751 is (427, 50, 324 x 127) on the 800 x 600 design screen; the display draws a
    // green frame round itself. Each size twice, as two missions of one loaded library.
    struct Case {
        int32_t width, height, x, y, w, h;
    };
    const Case cases[] = {{640, 480, 341, 40, 259, 101}, {800, 600, 427, 50, 324, 127}, {1024, 768, 546, 64, 414, 162}};
    TestServices::Get().Reset();
    TestStation station;
    std::string error;
    ASSERT_TRUE(station.Load(kPlugin, &error)) << error;
    GxImage3* screen = TestServices::Get().Screen();
    auto green = [&](int32_t x, int32_t y) {
        const uint16_t p = reinterpret_cast<const uint16_t*>(screen->pixels + size_t(y) * screen->pitch)[x];
        return (p >> 11) == 0 && (p & 0x1F) == 0 && ((p >> 5) & 0x3F) > 48;
    };
    for (int mission = 0; mission < 2; ++mission)
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << ", mission " << mission);
            const int32_t scale[4] = {c.width, 800, c.height, 600};
            std::copy_n(scale, 4, TestServices::Get().designScale);
            station.Command(DLLCMD_GETSERVICES, 0, 0);
            station.Command(DLLCMD_STARTEVENT, 0, intptr_t(c.height * 11 / 12) << 16 | c.width);
            station.Command(DLLCMD_LOADMEMOBJECTS, 0, 0);
            for (int32_t y = 0; y < screen->height; ++y)
                std::fill_n(reinterpret_cast<uint16_t*>(screen->pixels + size_t(y) * screen->pitch), screen->width, uint16_t(0));
            station.Command(DLLCMD_DRAW, 0, reinterpret_cast<intptr_t>(screen));
            // The frame's left and top edges, and its right and bottom edges where the test's
            // 800 x 600 screen shows them.
            EXPECT_TRUE(green(c.x, c.y + c.h / 2));
            EXPECT_TRUE(green(c.x + c.w / 2, c.y));
            if (c.x + c.w <= 800) {
                EXPECT_TRUE(green(c.x + c.w - 1, c.y + c.h / 2));
                EXPECT_TRUE(green(c.x + c.w / 2, c.y + c.h - 1));
            }
            EXPECT_FALSE(green(c.x - 2, c.y + c.h / 2));
            EXPECT_FALSE(green(c.x + c.w / 2, c.y - 2));
            station.Command(DLLCMD_UNLOADMEMOBJECTS, 0, 0);
            station.Command(DLLCMD_EXIT, 0, 0);
        }
    EXPECT_EQ(TestServices::Get().LiveBlocks(), 0u);
}

TEST(Drovask, OrdersReachTheMotionModelAndTheBlockSurvivesASave)
{
    TestServices::Get().Reset();
    Fixture f;
    std::vector<uint8_t> saved;
    {
        TestStation station;
        ASSERT_TRUE(f.Start(station));
        EXPECT_EQ(f.own.Course, 45); // seeded from the motion state
        EXPECT_EQ(f.own.ActiveTowedArray, &f.starboard);

        const auto speed = station.Command(DLLCMD_MESSAGE, 13729, 12);
        ASSERT_EQ(speed.count, 1);
        EXPECT_EQ(speed.records[0].code, 13705);
        EXPECT_EQ(speed.records[0].data, 12);
        ASSERT_EQ(f.motion.speedChanges.size(), 1u);
        EXPECT_NEAR(f.motion.speedChanges[0].target, 12 * 2000 * 0.9144 / 3600, 1e-9);

        const auto course = station.Command(DLLCMD_MESSAGE, 13730, 135);
        EXPECT_EQ(course.records[0].code, 13706);
        EXPECT_EQ(course.records[0].data, 135);
        ASSERT_EQ(f.motion.turns.size(), 1u);
        EXPECT_EQ(f.motion.turns[0].bearing, 135);

        const auto bell = station.Command(DLLCMD_MESSAGE, 13743, 0); // ahead full
        ASSERT_EQ(bell.count, 2);
        EXPECT_EQ(*reinterpret_cast<const int32_t*>(bell.records[0].pointer), 20);
        EXPECT_EQ(bell.records[1].code, 13743);

        station.Command(DLLCMD_MESSAGE, 13703, 0); // charge on
        station.Command(DLLCMD_MESSAGE, 13715, 0); // rig out the bow planes
        EXPECT_EQ(f.own.launches, std::vector<int32_t>{12});

        MemorySaveStream stream;
        StationSaveRecord record{&stream, kStationSaveMarker};
        station.Command(DLLCMD_MESSAGE, HostMessageCommand(kHostMessageSave), reinterpret_cast<intptr_t>(&record));
        saved = stream.Bytes();
        station.Command(DLLCMD_EXIT, 0, 0);
    }
    ASSERT_EQ(saved.size(), 81u);
    EXPECT_EQ(saved[20], 1); // charge

    // A short block is refused; the whole one is taken back.
    for (size_t size : {size_t{30}, saved.size()}) {
        TestStation station;
        MemorySaveStream stream;
        stream.Bytes().assign(saved.begin(), saved.begin() + static_cast<std::ptrdiff_t>(size));
        TestServices::Get().loadStream = &stream;
        ASSERT_TRUE(f.Start(station));
        MemorySaveStream again;
        StationSaveRecord record{&again, kStationSaveMarker};
        station.Command(DLLCMD_MESSAGE, HostMessageCommand(kHostMessageSave), reinterpret_cast<intptr_t>(&record));
        // A whole block comes back byte for byte; a refused one leaves the defaults.
        if (size == saved.size()) {
            EXPECT_EQ(again.Bytes(), saved);
        } else {
            EXPECT_EQ(again.Bytes()[20], 0); // the refused block left charging off
        }
        station.Command(DLLCMD_EXIT, 0, 0);
        TestServices::Get().loadStream = nullptr;
    }
    EXPECT_TRUE(TestServices::Get().faults.empty());
}

TEST(Drovask, HostMessagesAnswerAsTheHostRouterExpects)
{
    TestServices::Get().Reset();
    Fixture f;
    f.own.PeriscopeDepth = 60;
    TestStation station;
    ASSERT_TRUE(f.Start(station));
    static RouteRecord ignoredRoute{4, 0, nullptr};
    struct Case {
        const char* what;
        intptr_t a, b;
        int32_t code;
        intptr_t value, data;
    } cases[] = {
        {"ventilate on", 13701, 0, 13701, 0, 1},
        {"ventilate off", 13701, 0, 13701, 0, 0},
        {"charge", 13703, 0, 0, 0, 0},
        {"vents", 13702, 0, 0, 0, 0},
        {"blow on", 13700, 0, 13700, 1, 0},
        {"blow off", 13700, 0, 0, 0, 0},
        {"depth", 13728, 200, 13704, 0, 200},
        {"periscope depth", 13766, 0, 13704, 0, 60},
        {"rudder", 13753, -12, 13707, 0, -12},
        {"deploy", 13745, 0, 0, 0, 0},
        {"route mode 4", 13765, reinterpret_cast<intptr_t>(&ignoredRoute), 13765, 0, 0},
    };
    for (const Case& k : cases) {
        const auto r = station.Command(DLLCMD_MESSAGE, k.a, k.b);
        ASSERT_GE(r.count, 1) << k.what;
        EXPECT_EQ(r.records[0].code, k.code) << k.what;
        EXPECT_EQ(r.records[0].value, k.value) << k.what;
        EXPECT_EQ(r.records[0].data, k.data) << k.what;
    }
    EXPECT_EQ(f.snorkel.orders, (std::vector<int32_t>{2, 1}));
    // While stowed the array button swaps the arrays.
    const auto swap = station.Command(DLLCMD_MESSAGE, 13775, 2);
    EXPECT_EQ(f.own.selected, 1);
    EXPECT_EQ(f.own.ActiveTowedArray, &f.port);
    bool selectsStop = false;
    for (const _Action& a : swap.records)
        selectsStop = selectsStop || (a.code == DLLACTION_WIDGETSETTING && a.target == 82);
    EXPECT_TRUE(selectsStop);
    station.Command(DLLCMD_EXIT, 0, 0);
}

// A mission that starts with the port array streamed: the station takes it as the array in use,
// so its retrieve order reaches that array and not the stowed starboard one.
TEST(Drovask, AnArrayTheBoatStreamsAtTheStartIsTheOneItWorks)
{
    TestServices::Get().Reset();
    Fixture f;
    f.port.state = 1;
    f.own.ActiveTowedArray = &f.port;
    TestStation station;
    ASSERT_TRUE(f.Start(station));
    station.Command(DLLCMD_LOADMEMOBJECTS, 0, 0);
    EXPECT_EQ(f.own.ActiveTowedArray, &f.port);
    station.Command(DLLCMD_MESSAGE, 13747, 0);
    for (int i = 0; i < 8; ++i) {
        f.now += 1;
        station.Tick();
    }
    EXPECT_EQ(f.port.orders, (std::vector<int32_t>{1}));
    EXPECT_TRUE(f.starboard.orders.empty());
    station.Command(DLLCMD_EXIT, 0, 0);
}

} // namespace
