// The sample weapon doctrines on a weapon the game launches through its remote state: a torpedo's
// run-out on the gyro course at the search depth, when the seeker comes on, and the homing; and a
// strike missile's flight along the fire control's waypoints, with its dive at the last one.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/DoctrineScript.h"
#include "engine/core/EngineTesting.h"
#include "engine/core/GameDatabaseBuilder.h"
#include "engine/core/GameMessageHandler.h"
#include "engine/core/SimEngine.h"
#include "engine/platforms/PlatformMotion.h"
#include "engine/platforms/Sensor.h"
#include "engine/platforms/SimPlatform.h"

namespace fs = std::filesystem;

namespace {

constexpr int32_t kFishId = 4500;

// A game-launched torpedo's presets as the fire control sends them (category 2): depths in feet,
// the enable run in metres.
WeaponCommandBlock TorpedoPresets(int16_t course, int32_t enableRun, int16_t searchFeet, int16_t knots = 40)
{
    WeaponCommandBlock b{};
    b.SetI32(0, 2);
    b.SetI16(8, searchFeet);
    b.SetI16(10, course);
    b.SetI16(12, 7);   // ceiling
    b.SetI16(14, 900); // floor
    b.SetU8(16, 1);
    b.SetI32(20, enableRun);
    b.SetI16(24, knots);
    return b;
}

// A game-launched strike missile's presets (category 3): the run distance in metres, then up to
// four waypoints (x, y) in metres; the ones left out stay (0, 0).
WeaponCommandBlock WaypointPresets(int32_t runout, const std::vector<std::pair<double, double>>& points)
{
    WeaponCommandBlock b{};
    b.SetI32(0, 3);
    b.SetI32(8, runout);
    for (size_t i = 0; i < points.size() && i < 4; ++i) {
        b.SetF64(16 + 16 * i, points[i].first);
        b.SetF64(24 + 16 * i, points[i].second);
    }
    return b;
}

struct RunFixture {
    // The weapon runs the sample doctrine of that file (named by its file name without the
    // extension).
    explicit RunFixture(const std::string& doctrineFile = "TorpedoRun.TXT")
    {
        root = fs::temp_directory_path() / ("velmora_torpedorun_" + std::to_string(::getpid()));
        const std::string name = fs::path(doctrineFile).stem().string();
        fs::create_directories(root / "Doctrine");
        fs::copy_file(fs::path(VELMORA_SOURCE_DIR) / "content/doctrine" / doctrineFile, root / "Doctrine" / (name + ".txt"),
                      fs::copy_options::overwrite_existing);
        frigate = db.AddFrigate("Mark");
        torpedo = db.AddTorpedo("Fish");
        std::strncpy(db.ObjectOf(torpedo)->doctrineName, name.c_str(), sizeof db.ObjectOf(torpedo)->doctrineName - 1);
        MsgQ& q = *engine.ToEngineQueue();
        WriteEngineMsg(q, MakeIni(0));
        WriteEngineMsg(q, MakeTimeManagerMsg(&clock));
        WriteEngineMsg(q, db.Addresses());
        DispatchToEngineMessages(engine);
        engine.World().databaseFolder = root.string();
        run.Start();
    }
    ~RunFixture() { fs::remove_all(root); }

    // A frigate lying stopped where the torpedo may meet it.
    void Frigate(double x, double y)
    {
        MsgCreatePlatform m{};
        m.header.id = 7;
        m.entityIndex = frigate;
        m.side = 1;
        m.flags = kCreateSimulated;
        m.x = x;
        m.y = y;
        m.heading = 90;
        m.launchTimeOrGuide = -1;
        WriteEngineMsg(*engine.ToEngineQueue(), m);
        MsgActivatePlatform a{};
        a.header.id = 7;
        WriteEngineMsg(*engine.ToEngineQueue(), a);
    }
    // The game's launch: the torpedo's state, its presets, then the platform, at 20 m heading north.
    void Launch(const WeaponCommandBlock& presets)
    {
        MsgQ& q = *engine.ToEngineQueue();
        MsgSetMotionState s{};
        s.header.id = kFishId;
        s.time = engine.World().now;
        s.z = -20;
        s.heading = 0;
        WriteEngineMsg(q, s);
        MsgSetVelocity v{};
        v.header.id = kFishId;
        v.time = s.time;
        v.vy = 20;
        WriteEngineMsg(q, v);
        MsgRemoteState r{};
        r.header.id = kFishId;
        r.command = presets;
        WriteEngineMsg(q, r);
        MsgApplyRemoteState a{};
        a.header.id = kFishId;
        a.entityIndex = torpedo;
        a.side = 0;
        a.flags = kCreateSimulated;
        WriteEngineMsg(q, a);
        Step(1);
    }
    void Order(int32_t kind, int16_t value)
    {
        MsgWeaponPresets m{};
        m.header.id = kFishId;
        m.kind = kind;
        m.value = value;
        WriteEngineMsg(*engine.ToEngineQueue(), m);
    }
    void Step(double seconds) { run.RunTo(engine.World().now + seconds); }
    SimPlatform* Fish() { return engine.World().FindPlatform(kFishId); }
    MotionState State()
    {
        MotionState s;
        Fish()->GetState(s);
        return s;
    }
    double Run() { return std::hypot(State().x, State().y); }
    bool SeekerOn()
    {
        bool on = false;
        CursorList<Sensor>& list = Fish()->sensors;
        list.Rewind();
        while (Sensor* s = list.Next())
            on = on || s->sweepEvent != nullptr;
        return on;
    }
    double Var(const char* name)
    {
        double v = 0;
        Fish()->doctrine->GetVariable(name, v);
        return v;
    }

    fs::path root;
    GameDatabaseBuilder db;
    FakeTimeManager clock;
    SimEngine engine;
    int16_t frigate = 0, torpedo = 0;
    int enables = 0, disables = 0;
    int32_t removedFor = -1; // the weapon's removal reason, -1 while it runs
    EngineClockRun run{engine, clock, [this](const uint8_t* record, size_t size) {
                           MsgEntityFlag f{};
                           if (record[2] == kMsgEntityFlag && DecodeEngineMsg(record, size, f) && f.header.id == kFishId)
                               ++(f.value == 1 ? enables : disables);
                           MsgPlatformRemoved r{};
                           if (record[2] == kMsgPlatformRemoved && DecodeEngineMsg(record, size, r) && r.header.id == kFishId)
                               removedFor = r.removalReason;
                       }};
};

} // namespace

TEST(TorpedoRun, SeekerComesOnOnceAtTheEnableRun)
{
    struct Case {
        const char* name;
        int32_t enableRun;
        std::vector<int32_t> orders; // wire orders at 10 s, 20 s, ...
        double offBefore;            // the seeker is still off at this run (metres)
        double onBy;                 // and on by this one; 0: never
        int enables;
    };
    const Case cases[] = {
        {"no wire: the preset run", 1200, {}, 1100, 1350, 1},
        {"the wire cut after two course orders: the preset run", 1200, {1, 1}, 1100, 1350, 1},
        {"enable order over the wire before the run", 3000, {4}, 150, 500, 1},
        {"held off by pre-enable before the run", 1200, {3}, 2500, 0, 0},
        {"enabled, held off, enabled again by order", 600, {0, 0, 0, 0, 3, 4}, 550, 800, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunFixture f;
        f.Launch(TorpedoPresets(0, c.enableRun, 20));
        ASSERT_NE(f.Fish(), nullptr);
        ASSERT_NE(f.Fish()->doctrine, nullptr);
        EXPECT_FALSE(f.SeekerOn());
        for (int32_t kind : c.orders) {
            f.Step(10);
            if (kind)
                f.Order(kind, 5);
        }
        while (f.Run() < c.offBefore) {
            if (c.orders.size() < 5 && f.SeekerOn()) {
                ADD_FAILURE() << "the seeker is on at " << f.Run() << " m";
                break;
            }
            f.Step(1);
        }
        const double limit = c.onBy > 0 ? c.onBy : c.offBefore + 300;
        while (f.Run() < limit)
            f.Step(1);
        f.Step(2);
        EXPECT_EQ(f.SeekerOn(), c.onBy > 0);
        EXPECT_EQ(f.Var("Enabled"), c.onBy > 0 ? 1.0 : 0.0);
        f.Step(60);
        EXPECT_EQ(f.enables, c.enables) << "each enable is announced once";
    }
}

TEST(TorpedoRun, RunsOutOnItsGyroCourseAsTheWireTurnsIt)
{
    RunFixture f;
    f.Launch(TorpedoPresets(30, 5000, 20));
    f.Step(20);
    EXPECT_NEAR(f.State().heading, 30, 1.0);
    f.Order(1, 5);
    f.Order(1, 5);
    f.Step(20);
    EXPECT_NEAR(f.State().heading, 40, 1.0) << "two turns of 5 degrees";
}

TEST(TorpedoRun, RunsAtItsPresetSearchDepthAndSpeed)
{
    struct Case {
        int16_t feet, knots;
        double metres;
    };
    for (const Case& c : {Case{100, 40, -30.48}, Case{20, 30, -6.096}}) {
        RunFixture f;
        f.Launch(TorpedoPresets(0, 8000, c.feet, c.knots));
        EXPECT_NEAR(f.Var("SearchDepth"), c.metres, 1e-9);
        f.Step(90);
        EXPECT_NEAR(f.State().z, c.metres, 1.0) << c.feet << " ft";
        EXPECT_NEAR(f.Fish()->GetSpeedKnots(), c.knots, 0.5);
        EXPECT_FALSE(f.SeekerOn());
    }
}

TEST(TorpedoRun, EnabledSeekerTurnsOntoATargetOffItsCourseAndHits)
{
    RunFixture f;
    f.Frigate(700, 2600);
    f.Step(1);
    SimPlatform* target = f.engine.World().FindPlatform(7);
    ASSERT_NE(target, nullptr);
    const int strength = target->strength;
    f.Launch(TorpedoPresets(0, 1200, 10));
    double turned = 0;
    for (int i = 0; i < 400 && f.Fish() && !(f.Fish()->flags & SimPlatform::kRemoved); ++i) {
        f.Step(1);
        if (f.Fish() && turned == 0 && f.State().heading > 3 && f.State().heading < 180)
            turned = f.Run();
    }
    EXPECT_GT(turned, 1100) << "no turn before the seeker came on";
    EXPECT_TRUE(f.Fish() == nullptr || (f.Fish()->flags & SimPlatform::kRemoved)) << "the torpedo is gone";
    EXPECT_TRUE(f.engine.World().FindPlatform(7) == nullptr || target->strength < strength) << "the frigate is hit";
}

namespace {

// The test torpedo made a strike missile like the sample's: a sea-skimmer of 480 knots that turns
// on 2 km, homes only on land targets and flies the sample missile doctrine.
void MakeStrikeMissile(RunFixture& f)
{
    ObjectRecord& r = *f.db.ObjectOf(f.torpedo);
    r.category = kCategoryMissile;
    r.type = kTypeMissile;
    r.maxSpeed = 480;
    r.slowSpeed = 300;
    r.maxHeight = 300;
    r.minHeight = 0;
    r.turningRadius = 2000.0f;
    r.maxRange = 500000;
    std::fill(std::begin(r.roles), std::end(r.roles), 0);
    r.roles[3] = 1;
    r.targetFlags = 0x20;
    r.objectFlags = 0x4;
}

// Where a missile's flight took it, a state each half second from its launch until it went.
struct RouteFlight {
    std::vector<double> firstNear; // when it first came within the pass distance of each waypoint; -1 never
    double endAt = -1;             // when it went
    double endFromLast = 0;        // how far from the last waypoint
    int32_t removedFor = -1;
};

constexpr double kPassDistance = 600;

RouteFlight FlyRoute(RunFixture& f, const std::vector<std::pair<double, double>>& points, double seconds)
{
    RouteFlight r;
    r.firstNear.assign(points.size(), -1);
    MotionState s = f.State();
    for (int i = 0; i < 2 * seconds && f.removedFor < 0; ++i) {
        f.Step(0.5);
        if (!f.Fish() || f.removedFor >= 0)
            break;
        s = f.State();
        for (size_t k = 0; k < points.size(); ++k)
            if (r.firstNear[k] < 0 && std::hypot(s.x - points[k].first, s.y - points[k].second) < kPassDistance)
                r.firstNear[k] = f.engine.World().now;
    }
    r.removedFor = f.removedFor;
    r.endAt = f.engine.World().now;
    r.endFromLast = std::hypot(s.x - points.back().first, s.y - points.back().second);
    return r;
}

} // namespace

TEST(MissileRun, FliesEachWaypointInTurnThenDivesAtTheLast)
{
    struct Case {
        const char* name;
        std::vector<std::pair<double, double>> points;
        bool land;          // low land round the last waypoint
        int32_t removedFor; // 4 into the sea, 12 exploding on the ground
    };
    const Case cases[] = {
        {"a dogleg of four", {{0, 8000}, {-6000, 16000}, {4000, 24000}, {12000, 16000}}, false, 4},
        {"back the way it came", {{0, 12000}, {8000, 14000}, {8000, 2000}}, false, 4},
        {"one off the bow", {{10000, 10000}}, false, 4},
        {"onto land", {{0, 12000}, {8000, 14000}}, true, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DrawnSea sea; // the sea it leaves and dives into
        // A lambda takes no structured binding (clang before 16).
        const double lx = c.points.back().first, ly = c.points.back().second;
        if (c.land)
            sea.ground = [lx, ly](double x, double y) { return std::hypot(x - lx, y - ly) < 3000 ? 10.0 : -500.0; };
        RunFixture f("MissileRun.txt");
        f.engine.World().terrain = &sea;
        MakeStrikeMissile(f);
        f.Launch(WaypointPresets(200000, c.points));
        ASSERT_NE(f.Fish(), nullptr);
        ASSERT_NE(f.Fish()->doctrine, nullptr);
        const RouteFlight r = FlyRoute(f, c.points, 400);
        for (size_t k = 0; k < c.points.size(); ++k) {
            EXPECT_GE(r.firstNear[k], 0) << "waypoint " << k << " never passed";
            if (k > 0) {
                EXPECT_GT(r.firstNear[k], r.firstNear[k - 1]) << "waypoint " << k << " passed out of turn";
            }
        }
        EXPECT_EQ(r.removedFor, c.removedFor);
        EXPECT_GT(r.endAt, r.firstNear.back());
        EXPECT_LT(r.endAt, r.firstNear.back() + 30) << "it flew on long after its last waypoint";
        EXPECT_LT(r.endFromLast, 2000) << "it went down far from its last waypoint";
    }
}
