// "TerminalHome": stale tracks, the doctrine's height limits, hits in the hull box, misses, and
// orders that stay numbers when the geometry degenerates.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/DoctrineScript.h"
#include "engine/core/EngineTesting.h"
#include "engine/core/GameDatabaseBuilder.h"
#include "engine/core/SimEngine.h"
#include "engine/platforms/PlatformMotion.h"
#include "engine/platforms/SimPlatform.h"
#include "engine/platforms/Track.h"
#include "simshared/NavMath.h"

namespace fs = std::filesystem;

namespace {

// Runs a doctrine once on a weapon placed by hand, with no clock turning. The process id in the
// folder's name keeps test processes running at the same time apart. Tracks are declared last and
// so go first, then the platforms, then the engine they belong to.
struct HomingFixture {
    HomingFixture()
    {
        root = fs::temp_directory_path() / ("velmora_homing_" + std::to_string(::getpid()));
        fs::create_directories(root / "Doctrine");
        ship = db.AddFrigate("Mark");
        torpedo = db.AddTorpedo("Fish");
        missile = db.AddTorpedo("Dart");
        // The missile starts as a second torpedo entity and is turned into a missile through its
        // object record. This has to happen before the engine is started with the database.
        ObjectRecord& m = *db.ObjectOf(missile);
        m.category = kCategoryMissile;
        m.type = kTypeMissile;
        m.maxSpeed = 600;
        m.maxHeight = 300;
        m.minHeight = 0;
        StartEngineWith(engine, db);
        engine.World().databaseFolder = root.string();
    }
    ~HomingFixture() { fs::remove_all(root); }
    SimPlatform* Make(int16_t entity, double x, double y, double z, double heading, double knots)
    {
        SimPlatform* p = SimPlatform::Create(engine, entity, ++lastId, false);
        p->Motion()->InitMotion(x, y, z, heading, 0, 0);
        p->Motion()->SetSpeedKnots(knots);
        platforms.emplace_back(p);
        return p;
    }
    // The weapon's doctrine of that text, its target track of the platform, and one run of it.
    void Run(SimPlatform& weapon, Track& track, const std::string& text)
    {
        // The counter gives each run a doctrine file of its own, h1, h2 and so on, so one run does
        // not overwrite the text of another.
        std::string name = std::to_string(++lastFile);
        name.insert(name.begin(), 'h');
        // The stream is a temporary and closes at the end of this statement, so the whole text is
        // on disk before the script is built from it.
        std::ofstream(root / "Doctrine" / (name + ".txt")) << text;
        weapon.doctrine = std::make_unique<DoctrineScript>(weapon, name, nullptr);
        weapon.doctrine->RunOnceFor(weapon, &track);
    }
    Track* TrackOf(SimPlatform& weapon, SimPlatform& target)
    {
        auto* t = new Track(&target, engine.World().now);
        // The fixture keeps the track itself, so a track that the weapon gives up can still be
        // looked at by the test.
        tracks.emplace_back(t);
        weapon.AddTargetTrack(t);
        return t;
    }
    fs::path root;
    GameDatabaseBuilder db;
    SimEngine engine;
    int16_t ship = 0, torpedo = 0, missile = 0;
    int32_t lastId = 0, lastFile = 0;
    std::vector<std::unique_ptr<SimPlatform>> platforms;
    std::vector<std::unique_ptr<Track>> tracks;
};

// The ages lie on both sides of the two limits, 30 and 60 seconds. At 70 seconds the owner
// decides: a track owned by another platform is dropped, the weapon's own is kept, and neither is
// steered on.
TEST(TerminalHome, StaleTracksStopATorpedo)
{
    struct Case {
        const char* what;
        double age;
        bool ownedByWeapon;
        bool steers;
        bool keeps;
    } cases[] = {
        {"fresh", 0, false, true, true},
        {"45 s old", 45, false, false, true},
        {"70 s old, owned elsewhere: given up", 70, false, false, false},
        {"70 s old, its own", 70, true, false, true},
    };
    for (const Case& c : cases) {
        HomingFixture f;
        // Starting at 100 keeps the time of the last report positive: a track 70 seconds old was
        // last reported at 30.
        f.engine.World().now = 100;
        SimPlatform* target = f.Make(f.ship, 0, 3000, 0, 90, 0);
        SimPlatform* fish = f.Make(f.torpedo, 0, 0, -30, 0, 40);
        SimPlatform* other = f.Make(f.ship, 5000, 0, 0, 0, 0);
        Track* t = f.TrackOf(*fish, *target);
        t->lastReportAt = 100 - c.age;
        t->owner = c.ownedByWeapon ? fish : other;
        f.Run(*fish, *t, "TerminalHome");
        // A priority other than 0 means that the run ordered a course.
        EXPECT_EQ(fish->courseRequest.priority != 0, c.steers) << c.what;
        EXPECT_EQ(fish->targets.Contains(t), c.keeps) << c.what;
    }
}

// The torpedo starts at -50 and the target lies 1000 m ahead. Aiming at -1 is a climb of 49 m,
// about 2.8 degrees, ordered as 2; a floor of 91.44 makes it 141.44 m, about 8.05 degrees, ordered
// as 8.
TEST(TerminalHome, DoctrineFloorAndCeilingAreFeet)
{
    struct Case {
        const char* what;
        const char* text;
        double aim; // metres
    } cases[] = {
        {"the motion's limits", "TerminalHome", -1.0},
        {"Floor 300 feet is 91.44 m", "var Floor var Ceiling if init then { Floor = 300 Ceiling = 1000 } endif TerminalHome",
         91.44},
    };
    for (const Case& c : cases) {
        HomingFixture f;
        SimPlatform* target = f.Make(f.ship, 0, 1000, 0, 90, 0);
        SimPlatform* fish = f.Make(f.torpedo, 0, 0, -50, 0, 40);
        Track* t = f.TrackOf(*fish, *target);
        f.Run(*fish, *t, c.text);
        MotionState s;
        fish->GetState(s);
        double distance = 0;
        // The distance comes from the same function the doctrine uses, with the same positions and
        // speeds, so the expected angle differs from the ordered one only if the aim height does.
        ASSERT_TRUE(ClosingIntercept(0, 0, 0, 40, 0, 1000, 90, 0, nullptr, &distance)) << c.what;
        double climb = BearingTo(c.aim - s.z, distance);
        if (climb > 180)
            climb -= 360;
        EXPECT_EQ(fish->pitchRequest.value, static_cast<int32_t>(std::trunc(climb))) << c.what;
        EXPECT_NE(fish->pitchRequest.priority, 0) << c.what;
    }
}

// The torpedo starts 5 m behind the ship's centre and 2 m below it, pointing along the hull, so
// its next step ends inside the box. Working, it is removed with reason 12 and costs the ship its
// warhead in strength; otherwise it gets reason 13 and the ship keeps its strength.
TEST(TerminalHome, HullBoxHitDetonatesOnlyAWorkingWeapon)
{
    for (bool works : {true, false}) {
        HomingFixture f;
        SimPlatform* target = f.Make(f.ship, 0, 0, 0, 0, 0);
        SimPlatform* fish = f.Make(f.torpedo, 0, -5, -2, 0, 20);
        if (works)
            fish->flags |= SimPlatform::kWorks;
        const int before = target->strength;
        Track* t = f.TrackOf(*fish, *target);
        f.Run(*fish, *t, "TerminalHome");
        EXPECT_TRUE(fish->flags & SimPlatform::kRemoved) << works;
        EXPECT_EQ(fish->removalReason, works ? 12 : 13) << works;
        EXPECT_EQ(target->strength, works ? before - fish->warhead : before) << works;
    }
}

// At 1100 m the range alone is too great for the miss test, which takes anything under 1000 m.
// What decides is that the intercept course lies straight behind, more than 90 degrees from the
// heading. The warhead works, so unchanged strength shows that the missile did not explode.
TEST(TerminalHome, MissileFarPastItsTargetIsRemovedAsAMiss)
{
    HomingFixture f;
    SimPlatform* target = f.Make(f.ship, 0, 0, 0, 0, 0);
    SimPlatform* dart = f.Make(f.missile, 0, 1100, 10, 0, 600);
    dart->flags |= SimPlatform::kWorks;
    const int before = target->strength;
    Track* t = f.TrackOf(*dart, *target);
    f.Run(*dart, *t, "TerminalHome");
    EXPECT_TRUE(dart->flags & SimPlatform::kRemoved);
    EXPECT_EQ(dart->removalReason, 14);
    EXPECT_EQ(target->strength, before);
}

// The bearing to the target is beyond the 60 degree limit, so an unguided torpedo returns before
// any course is ordered. The guided flag skips that check.
TEST(TerminalHome, TargetFarOffTheBowStopsTheWordUnlessGuided)
{
    for (bool guided : {false, true}) {
        HomingFixture f;
        SimPlatform* target = f.Make(f.ship, 3000, 1100, 0, 0, 0); // about 70 degrees off the bow
        SimPlatform* fish = f.Make(f.torpedo, 0, 0, -30, 0, 40);
        // The bit is set or cleared outright, so the result does not depend on the flags a new
        // torpedo starts with.
        fish->flags = guided ? fish->flags | SimPlatform::kGuided : fish->flags & ~SimPlatform::kGuided;
        Track* t = f.TrackOf(*fish, *target);
        f.Run(*fish, *t, "TerminalHome");
        EXPECT_EQ(fish->courseRequest.priority != 0, guided) << guided;
    }
}

// The guided flag takes the run past the bearing check and on to the orders, where the degenerate
// values would show.
TEST(TerminalHome, DegenerateGeometryOrdersOnlyNumbers)
{
    // A weapon lying still on its target's position: no look-ahead, no bearing, no closing.
    HomingFixture f;
    SimPlatform* target = f.Make(f.ship, 0, 0, -3, 0, 0);
    SimPlatform* fish = f.Make(f.torpedo, 0, 0, -3, 0, 0);
    fish->flags |= SimPlatform::kGuided;
    Track* t = f.TrackOf(*fish, *target);
    f.Run(*fish, *t, "TerminalHome");
    // Ordering nothing is also a good result here. If there is a course it must fit 16 bits, and a
    // climb must stay within 90 degrees either way.
    if (fish->courseRequest.priority != 0) {
        EXPECT_GE(fish->courseRequest.value, 0);
        EXPECT_LT(fish->courseRequest.value, 65536);
    }
    if (fish->pitchRequest.priority != 0) {
        EXPECT_LE(std::abs(fish->pitchRequest.value), 90);
    }
}

// A whole run on the engine's clock: a torpedo already in the water, pointed well off its target,
// its seeker on, homing until it hits or its run is over.
struct HomingRunSea {
    HomingRunSea()
    {
        root = fs::temp_directory_path() / ("velmora_homing_run_" + std::to_string(::getpid()));
        fs::create_directories(root / "Doctrine");
        // The seeker is switched on in the first run alone, while the homing word is run each
        // time.
        std::ofstream(root / "Doctrine" / "Seek.txt") << "if init then { Enable } endif\nTerminalHome\n";
        ship = db.AddFrigate("Mark");
        // As quiet as the sample scenarios' targets: a seeker that heard worst at the hull would
        // lose it in the last few hundred metres and the torpedo would run past.
        db.ObjectOf(ship)->signatures[1] = 60;
        fish = db.AddTorpedo("Fish");
        StartEngineOnTerrain(engine, db, clock, sea);
        engine.World().databaseFolder = root.string();
        // A fixed seed makes the engine's random draws the same in each run of the test.
        engine.Random()->Seed(3);
    }
    ~HomingRunSea() { fs::remove_all(root); }
    SimPlatform* Add(int32_t id, int16_t entity, int side, double x, double y, double depthFeet, double heading,
                     double knots, const char* doctrine)
    {
        // The platform arrives the way the game would send it, as a create message followed by an
        // activate message, both handled before the lookup. The lookup gives null if no such
        // platform came into being, so callers check the result.
        MsgCreatePlatform m{};
        m.header.id = static_cast<uint16_t>(id);
        m.entityIndex = entity;
        m.side = static_cast<uint8_t>(side);
        m.flags = kCreateSimulated;
        m.x = x;
        m.y = y;
        m.depthFeet = static_cast<int32_t>(depthFeet);
        m.launchTimeOrGuide = -1;
        m.speedKnots = static_cast<uint16_t>(knots);
        m.heading = static_cast<uint16_t>(heading);
        // Cuts a name that is too long for the field and still ends it with a zero.
        std::snprintf(m.doctrineName, sizeof m.doctrineName, "%s", doctrine);
        WriteEngineMsg(*engine.ToEngineQueue(), m);
        MsgActivatePlatform a{};
        a.header.id = static_cast<uint16_t>(id);
        WriteEngineMsg(*engine.ToEngineQueue(), a);
        DispatchToEngineMessages(engine);
        return engine.World().FindPlatform(id);
    }
    fs::path root;
    GameDatabaseBuilder db;
    DrawnSea sea;
    FakeTimeManager clock;
    SimEngine engine;
    // Declared after the engine and the clock because it is built from both; being later, it is
    // also destroyed before them.
    EngineClockRun run{engine, clock};
    int16_t ship = 0, fish = 0;
};

TEST(TerminalHome, TorpedoFiredOffItsTargetsBearingAcquiresTurnsAndHits)
{
    struct Case {
        const char* what;
        double offBow; // the torpedo's heading less the bearing to its target, degrees
        double range;  // metres to the target at the start
        double course; // the target's course, relative to its bearing from the torpedo
        double knots;  // the target's speed
    } cases[] = {
        {"30 degrees off, target stopped", 30, 1500, 90, 0},
        {"45 degrees off the other way, target stopped", -45, 1500, 90, 0},
        {"55 degrees off, target stopped end on", 55, 1200, 0, 0},
        {"40 degrees off, target crossing towards the bow", -40, 1100, 90, 12},
        {"35 degrees off, target crossing away", 35, 1600, 90, 10},
    };
    for (const Case& c : cases) {
        HomingRunSea s;
        // The target bears 70 degrees from the torpedo's start; the torpedo knows nothing of it
        // until its seeker finds it.
        const double bearing = 70, course = std::fmod(c.course + bearing, 360);
        // Bearings count clockwise from the y axis, so x takes the sine and y the cosine: 1500 m
        // at 70 degrees is about 1410 m in x and 513 m in y.
        const double x = c.range * std::sin(bearing * M_PI / 180), y = c.range * std::cos(bearing * M_PI / 180);
        SimPlatform* target = s.Add(1, s.ship, 1, x, y, 0, course, c.knots, "");
        // Adding 360 before the remainder keeps the heading from going negative, which matters
        // because it is sent as an unsigned number. An offset of -45 gives 25, one of 30 gives
        // 100.
        SimPlatform* torpedo = s.Add(2, s.fish, 0, 0, 0, -100, std::fmod(bearing + c.offBow + 360, 360), 40, "Seek");
        ASSERT_TRUE(target && torpedo) << c.what;
        torpedo->flags |= SimPlatform::kWorks;
        const int before = target->strength;
        s.run.Start();
        // The torpedo is looked up by id at each step because the object behind the earlier
        // pointer may be gone once it is removed. The run ends when it disappears, or after 300
        // seconds at the latest.
        for (double t = 5; t <= 300 && s.engine.World().FindPlatform(2); t += 5)
            s.run.RunTo(t);
        EXPECT_EQ(s.engine.World().FindPlatform(2), nullptr) << c.what << ": the torpedo is still running";
        // Disappearing is not enough, since a torpedo whose run is over disappears too; the loss
        // of strength shows that it hit.
        EXPECT_LT(target->strength, before) << c.what << ": the target took no damage";
    }
}

} // namespace
