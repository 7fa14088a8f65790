// Weapon mounts and weapon choice: rounds per launch, the store grid, the choice of a weapon
// (transit, guided limit, ice, dead targets), the hand-over to the nearest arc, and launches.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "engine/core/EngineTesting.h"
#include "engine/core/GameDatabaseBuilder.h"
#include "engine/core/SimEngine.h"
#include "engine/platforms/AirOperations.h"
#include "engine/platforms/LaunchLink.h"
#include "engine/platforms/PlatformMotion.h"
#include "engine/platforms/SideCommand.h"
#include "engine/platforms/SimPlatform.h"
#include "engine/platforms/Tactic.h"
#include "engine/platforms/Track.h"
#include "engine/platforms/TrackEngagement.h"
#include "engine/platforms/WeaponMount.h"
#include "simshared/NavMath.h"
#include "simshared/motion/MemorySaveStream.h"

namespace {

// A launcher record with one weapon, trainable all round unless flags say otherwise.
LauncherRecord WeaponLauncher(int16_t weapon, int16_t stores, int16_t rate, uint16_t flags = 0)
{
    // Value-initialising sets every field to zero first, so what is not set below (restTrain,
    // reserveReloads, the store offsets) stays 0. A test that needs an arc off the bow, a reserve
    // or a grid sets those fields itself.
    LauncherRecord l{};
    l.storeCount = stores;
    // The half width counts to both sides of the rest train, so 180 covers the full circle and no
    // target falls outside the arc.
    l.arcHalfWidth = 180;
    l.flags = flags;
    l.reloadTime = 30;
    l.maxGuidedInFlight = 2;
    l.rateOfFire = rate;
    l.rows = 1;
    l.columns = stores;
    // The tests' expected counts rest on this stock of 10: a launch of two leaves 8, and two such
    // mounts sum to 20.
    l.stockCounts[0] = 10;
    // Zero would read as an entity index, so unused weapon slots must hold -1 before the one real
    // weapon goes in.
    for (auto& e : l.weaponEntities)
        e = -1;
    l.weaponEntities[0] = weapon;
    return l;
}

// Holds a small world for one test. Classes go into the database first, then Start builds the
// engine from it, and only then can Make and TrackOf create platforms and tracks, since both use
// the running engine. Changes to a record, such as a fuel capacity or a minimum height, are made
// before Start as well.
struct WeaponFixture {
    // A ship class carrying the given launchers, added before the engine starts.
    int16_t ShipWith(std::vector<LauncherRecord> launchers)
    {
        const int16_t ship = db.AddFrigate("Carrier");
        ObjectRecord* o = db.ObjectOf(ship);
        // Clearing the slots first makes the given list the ship's whole armament, so
        // mounts.size() and mounts[0] in the tests refer to nothing else.
        for (auto& slot : o->launchers)
            slot = -1;
        // Entry i goes to slot i, and tests rely on mounts[i] following that order. The list must
        // not be longer than the record's launcher slots.
        for (size_t i = 0; i < launchers.size(); ++i)
            o->launchers[i] = db.AddLauncher(launchers[i]);
        return ship;
    }
    void Start()
    {
        StartEngineWith(engine, db);
        // The terrain reaches the engine as a message, so it is queued and dispatched here, before
        // a test makes its first platform. Only the address of the sea is sent: the sea has to
        // outlive the engine, which the member order below ensures.
        MsgWorldAddress world{};
        world.terrain = &sea;
        WriteEngineMsg(*engine.ToEngineQueue(), world);
        DispatchToEngineMessages(engine);
    }
    SimPlatform* Make(int16_t entity, double x, double y, double z, double heading = 0)
    {
        // Ids count up from 1, so platforms made here never share one. A test that creates a
        // platform by itself picks a number well out of this range, such as 50 or 99.
        SimPlatform* p = SimPlatform::Create(engine, entity, ++lastId, false);
        p->Motion()->InitMotion(x, y, z, heading, 0, 0);
        p->announced = true;
        // The fixture takes ownership; the returned pointer is for use only and dies when the
        // entry is erased from the list.
        platforms.emplace_back(p);
        return p;
    }
    Track* TrackOf(SimPlatform* target)
    {
        // Each track is a heap object of its own, so the pointers handed out stay good while the
        // vector grows.
        tracks.push_back(std::make_unique<Track>(target, engine.World().now));
        return tracks.back().get();
    }
    GameDatabaseBuilder db;
    DrawnSea sea;
    SimEngine engine;
    int32_t lastId = 0;
    // Members are destroyed in reverse order: tracks first, then the platforms they point to, then
    // the engine, then the sea it was given by address. Moving one of these declarations changes
    // that order and can leave a pointer to something already gone.
    std::vector<std::unique_ptr<SimPlatform>> platforms;
    std::vector<std::unique_ptr<Track>> tracks;
};

TEST(WeaponMount, RoundsPerLaunchFollowTheRate)
{
    // The rounds taken are the rate divided by 60, but at least one: 120 / 60 gives 2 and 600 / 60
    // gives 10, while rates of 1 and 0 still take one round.
    struct Case {
        const char* what;
        int16_t rate;
        int taken;
    } cases[] = {
        {"no rate: one a launch", 0, 1},
        {"one a minute", 1, 1},
        {"one a second", 60, 1},
        {"120 a minute: two rounds", 120, 2},
        {"600 a minute: ten rounds", 600, 10},
    };
    for (const Case& c : cases) {
        WeaponFixture f;
        const int16_t torpedo = f.db.AddTorpedo("Mk1");
        const int16_t ship = f.ShipWith({WeaponLauncher(torpedo, 2, c.rate)});
        f.Start();
        SimPlatform* p = f.Make(ship, 0, 0, 0);
        // A fatal check, because the next line reads mounts[0].
        ASSERT_EQ(p->mounts.size(), 1u) << c.what;
        WeaponMount& m = *p->mounts[0];
        // A rate of 0 has no interval to compute, so the mount must hold 0 and not the result of a
        // division by zero. A rate of 120 gives 0.5 s.
        EXPECT_EQ(m.fireInterval, c.rate ? 60.0 / c.rate : 0.0) << c.what;
        // One call takes the rounds of a whole launch, not a single round. At 600 a minute it uses
        // up the full stock of 10, and with no reserve the count stays at 0.
        m.ExpendWeapon(static_cast<uint16_t>(torpedo));
        EXPECT_EQ(m.entries[0].count, 10 - c.taken) << c.what;
    }
}

TEST(WeaponMount, ReserveRefillsAnEmptyEntryAndEmptyMountIsFlagged)
{
    WeaponFixture f;
    const int16_t torpedo = f.db.AddTorpedo("Mk1");
    // Rate 0 means one round a launch, so one round in stock and one reload in reserve make
    // exactly two launches.
    LauncherRecord l = WeaponLauncher(torpedo, 1, 0);
    l.stockCounts[0] = 1;
    l.reserveReloads = 1;
    const int16_t ship = f.ShipWith({l});
    f.Start();
    WeaponMount& m = *f.Make(ship, 0, 0, 0)->mounts[0];
    // The answer tells whether the mount has anything left after the launch, not whether this
    // round went. The count drops from 1 to 0, the reserve brings it back to 1, and the answer is
    // true.
    EXPECT_TRUE(m.ExpendWeapon(static_cast<uint16_t>(torpedo))) << "the reserve refills the entry";
    EXPECT_EQ(m.entries[0].count, 1);
    EXPECT_FALSE(m.mountFlags & WeaponMount::kEmpty);
    // This call does take the last round, yet answers false because nothing is left. The same step
    // has to raise the empty flag, which the refill before it must not have done.
    EXPECT_FALSE(m.ExpendWeapon(static_cast<uint16_t>(torpedo))) << "no reserve left";
    EXPECT_EQ(m.entries[0].count, 0);
    EXPECT_TRUE(m.mountFlags & WeaponMount::kEmpty);
}

TEST(WeaponMount, StoresLieOnTheirGrid)
{
    WeaponFixture f;
    const int16_t torpedo = f.db.AddTorpedo("Mk1");
    LauncherRecord l = WeaponLauncher(torpedo, 6, 0, 0x1);
    // The helper lays all stores in one row, so rows and columns are both replaced; their product
    // has to match the six stores.
    l.rows = 2;
    l.columns = 3;
    l.firstStoreX = 0, l.firstStoreY = 0, l.firstStoreZ = 0;
    // First and last store span the grid. Across three columns x moves 20 / 2 = 10 a step; across
    // two rows y moves 10 and z moves 4. Store 5 lies in column 5 % 3 = 2 and row 5 / 3 = 1, so
    // its offset is (20, 10, 4).
    l.lastStoreX = 20, l.lastStoreY = 10, l.lastStoreZ = 4;
    const int16_t ship = f.ShipWith({l});
    f.Start();
    // The ship stands away from the origin, so a launch point that forgot the ship's position
    // would show. Its heading is 0, which lets the offsets be added without a turn.
    WeaponMount& m = *f.Make(ship, 1000, 2000, 0)->mounts[0];
    struct Case {
        int store;
        double x, y, z;
    } cases[] = {
        {0, 0, 0, 0},   // column 0, row 0
        {1, 10, 0, 0},  // column 1, row 0
        {2, 20, 0, 0},  // column 2, row 0
        {3, 0, 10, 4},  // column 0, row 1
        {5, 20, 10, 4}, // column 2, row 1
    };
    for (const Case& c : cases) {
        // The mount has a single launchPoint that each call overwrites, so it has to be read
        // before the next store is asked for.
        m.UpdateLaunchPoint(c.store);
        EXPECT_NEAR(m.launchPoint[0], 1000 + c.x, 1e-6) << c.store;
        EXPECT_NEAR(m.launchPoint[1], 2000 + c.y, 1e-6) << c.store;
        EXPECT_NEAR(m.launchPoint[2], c.z, 1e-6) << c.store;
    }
}

TEST(WeaponChoice, TransitOfHalfAnHourOrMoreIsChosenOnlyWhenForced)
{
    WeaponFixture f;
    const int16_t torpedo = f.db.AddTorpedo("Mk1");
    const int16_t ship = f.ShipWith({WeaponLauncher(torpedo, 2, 0)});
    const int16_t target = f.db.AddFrigate("Mark");
    f.db.ObjectOf(ship)->fuelCapacity = 0; // no fuel limit: only the transit counts
    f.Start();
    SimPlatform* shooter = f.Make(ship, 0, 0, 0);
    const double engage = shooter->EngagementRange(1, f.db.ObjectOf(torpedo)->maxRange, kCategoryWeapon);
    // The speed band is in knots; converted to metres per second it turns seconds of transit into
    // metres, so engage + 1700 * high is a range whose excess takes 1700 s to cover.
    const double high = shooter->Motion()->speedBandHigh * kKnotsToMetresPerSecond;
    // With a speed of zero the transit cases would all collapse to the engagement range and prove
    // nothing.
    ASSERT_GT(high, 0);
    // The limit is 1800 s, and the cases at 1700 and 1810 lie on either side of it. Forcing lifts
    // both the transit limit and the minimum range, and the chosen weapon then still has a value
    // above 0.
    struct Case {
        const char* what;
        double range;
        bool forced;
        bool chosen;
    } cases[] = {
        {"inside engagement range", engage * 0.8, false, true},
        {"a transit of 1700 s", engage + 1700 * high, false, true},
        {"a transit of 1810 s", engage + 1810 * high, false, false},
        {"a transit of 1810 s, forced", engage + 1810 * high, true, true},
        {"inside the minimum range", 100, false, false},
        {"inside the minimum range, forced", 100, true, true},
    };
    for (const Case& c : cases) {
        SimPlatform* other = f.Make(target, 0, c.range, 0);
        // Starts below zero so that a refusal, whether it writes 0 or nothing at all, cannot pass
        // for a weapon with a positive value.
        double value = -1;
        const int32_t w = shooter->SelectWeapon(f.TrackOf(other), &value, 0, c.forced);
        EXPECT_EQ(w, c.chosen ? torpedo : -1) << c.what;
        EXPECT_EQ(value > 0, c.chosen) << c.what;
    }
}

// An aircraft aboard strikes only after its time to readiness: the time to hit grows by it,
// so a jet at rest in the hangar is worth less to the plan than one on deck at alert 5.
TEST(WeaponChoice, AnAircraftAboardAddsItsTimeToReadinessToItsTimeToHit)
{
    WeaponFixture f;
    const int16_t torpedo = f.db.AddTorpedo("Mk1");
    const int16_t jet = f.db.AddAircraft("Jet");
    f.db.ObjectOf(jet)->launchers[0] = f.db.AddLauncher(WeaponLauncher(torpedo, 2, 0));
    const int16_t target = f.db.AddFrigate("Mark");
    f.Start();
    SimPlatform* shooter = f.Make(jet, 0, 0, 100);
    SimPlatform* other = f.Make(target, 0, 3000, 0);
    const ObjectRecord& w = *f.db.ObjectOf(torpedo);
    // ReachOf fills this from the two motion states, and TimeToHit depends on it, hence the fatal
    // check before any time is taken.
    WeaponReach reach;
    MotionState own, them;
    shooter->GetState(own);
    other->GetState(them);
    ASSERT_TRUE(ReachOf(*shooter, own, them, w, 1, reach));
    const WeaponMount& mount = *shooter->mounts[0];
    // Taken while the jet has no alert record, which is how an aircraft already in the air looks.
    // The later times are compared with this one, so geometry and weapon speed cancel out and only
    // the added readiness remains.
    const double airborne = TimeToHit(*shooter, mount, w, reach, own.heading, 0.0);
    // The states are indexes, not minutes: state 0 adds an hour, 1 half an hour, 3 five minutes
    // and 4 nothing.
    struct Case {
        int state;
        double readiness;
    } cases[] = {{0, 3600}, {1, 1800}, {3, 300}, {4, 0}};
    shooter->alertRecord = std::make_unique<AlertRecord>(*shooter);
    for (const Case& c : cases) {
        shooter->alertRecord->alertState = c.state;
        EXPECT_NEAR(TimeToHit(*shooter, mount, w, reach, own.heading, 0.0), airborne + c.readiness, 1e-9)
            << "alert " << c.state;
    }
    // A running timer replaces the time that goes with the state. The loop ended on state 4, which
    // adds nothing, so the 40 s can come only from the timer.
    shooter->alertRecord->readyTimer = 40;
    EXPECT_NEAR(TimeToHit(*shooter, mount, w, reach, own.heading, 0.0), airborne + 40, 1e-9) << "still getting ready";
}

// A side the computer plays plans a salvo with its four best candidates at most; the player's
// side sees every candidate, each one worse than the last appended in turn.
TEST(SalvoPlanning, OnlyASideTheComputerPlaysKeepsFourCandidates)
{
    for (const int computer : {1, 0}) {
        WeaponFixture f;
        const int16_t torpedo = f.db.AddTorpedo("Mk1");
        const int16_t ship = f.ShipWith({WeaponLauncher(torpedo, 2, 0)});
        f.db.ObjectOf(ship)->fuelCapacity = 0;
        const int16_t target = f.db.AddFrigate("Mark");
        f.Start();
        f.engine.World().Side(0)->computerPlayer = static_cast<uint8_t>(computer);
        SimPlatform* other = f.Make(target, 0, 0, 0);
        // This track is a local and not one of the fixture's. Declared after the fixture, it is
        // destroyed before the platforms it refers to.
        Track track(other, -10.0);
        // Nearest first: each later shooter needs longer, so it is worth less.
        for (int i = 0; i < 6; ++i)
            track.RegisterEngagement(*f.Make(ship, 0, 2000.0 + 500.0 * i, 0), 1, 0, -1);
        std::vector<EngagementCandidate> candidates;
        track.Evaluate(candidates, 0);
        // Six shooters are registered, at 2000 to 4500 m in steps of 500. The computer's side
        // keeps four of them and the player's side all six.
        EXPECT_EQ(candidates.size(), computer ? 4u : 6u) << "computer " << computer;
        // The strict comparison also settles the order: the list runs from best to worst, without
        // equal values.
        for (size_t i = 1; i < candidates.size(); ++i)
            EXPECT_GT(candidates[i - 1].value, candidates[i].value) << i;
    }
}

TEST(WeaponChoice, GuidedLimitDeadTargetAndIceRuleWeaponsOut)
{
    // The helper's launcher allows two guided weapons in flight, so a count of 1 still leaves room
    // and 2 does not. Ice bars a weapon only when its minimum height keeps it from going deep:
    // -600 passes under ice of 2, while 0 does not.
    struct Case {
        const char* what;
        int32_t inFlight;
        bool targetDead;
        double ice;
        int32_t weaponMinHeight;
        bool chosen;
    } cases[] = {
        {"free", 0, false, 0, -600, true},
        {"one of two guided in flight", 1, false, 0, -600, true},
        {"guided limit reached", 2, false, 0, -600, false},
        {"dead target is worth nothing", 0, true, 0, -600, false},
        {"under ice, a weapon that runs deep", 0, false, 2, -600, true},
        {"under ice, a weapon that cannot dive", 0, false, 2, 0, false},
    };
    for (const Case& c : cases) {
        WeaponFixture f;
        const int16_t torpedo = f.db.AddTorpedo("Mk1");
        f.db.ObjectOf(torpedo)->minHeight = c.weaponMinHeight;
        const int16_t sub = f.db.AddSubmarine("Boat");
        // ShipWith makes a frigate, so the submarine's slots are cleared and filled by hand in the
        // same way.
        ObjectRecord* o = f.db.ObjectOf(sub);
        for (auto& slot : o->launchers)
            slot = -1;
        o->launchers[0] = f.db.AddLauncher(WeaponLauncher(torpedo, 4, 0));
        o->fuelCapacity = 0;
        const int16_t target = f.db.AddFrigate("Mark");
        f.sea.ice = c.ice;
        f.Start();
        SimPlatform* shooter = f.Make(sub, 0, 0, -50);
        // Setting the counter directly stands in for real launches, so the case needs no weapons
        // in the water.
        shooter->mounts[0]->guidedInFlight = c.inFlight;
        SimPlatform* other = f.Make(target, 0, 3000, 0);
        // The target dies after it was made and before the track is opened, so the track refers to
        // a platform that exists but is dead.
        if (c.targetDead)
            other->Die();
        Track* track = f.TrackOf(other);
        // The value is optional: a caller that wants only the weapon passes null.
        EXPECT_EQ(shooter->SelectWeapon(track, nullptr, 0, false), c.chosen ? torpedo : -1) << c.what;
        // CanEngage answers for the guided limit alone here. It stays true for the dead target and
        // under ice, where SelectWeapon finds nothing, so a true answer is no promise of a weapon.
        EXPECT_EQ(shooter->CanEngage(track), c.inFlight < 2) << c.what;
    }
}

TEST(WeaponChoice, FireAtTargetOutsideEveryArcGoesToTheNearestArc)
{
    // The arcs run from 330 to 30 and from 60 to 120. Bearing 130 is 10 degrees from the second
    // arc and 100 from the first; 320 is 10 from the first and 100 from the second. The second
    // pair checks that the distance is measured across north.
    struct Case {
        const char* what;
        double bearing;
        size_t mount;
    } cases[] = {
        {"inside the first arc", 10, 0},
        {"inside the second arc", 100, 1},
        {"10 degrees past the second arc", 130, 1},
        {"10 degrees before the first arc", 320, 0},
    };
    for (const Case& c : cases) {
        WeaponFixture f;
        const int16_t torpedo = f.db.AddTorpedo("Mk1");
        LauncherRecord bow = WeaponLauncher(torpedo, 2, 0);
        bow.arcHalfWidth = 30;
        // Copied after the half width is set, so both arcs are 30 degrees to each side and differ
        // only in where they point.
        LauncherRecord beam = bow;
        beam.restTrain = 90;
        const int16_t ship = f.ShipWith({bow, beam});
        const int16_t target = f.db.AddFrigate("Mark");
        f.Start();
        SimPlatform* shooter = f.Make(ship, 0, 0, 0);
        double x, y;
        // The ship heads 0 from the origin, so the compass bearing used here is also the bearing
        // relative to its bow.
        ProjectPoint(0, 0, c.bearing, 5000, x, y);
        Track* track = f.TrackOf(f.Make(target, x, y, 0));
        ASSERT_TRUE(shooter->FireAtTarget(track, torpedo, 1.0, 0)) << c.what;
        for (size_t i = 0; i < shooter->mounts.size(); ++i) {
            const WeaponStore& store = *shooter->mounts[i]->stores[0];
            // Comparing with i == c.mount checks both ways: the expected mount has its store
            // assigned to this track, and the other mount must not.
            EXPECT_EQ(store.state == WeaponStore::kAssigned && store.target == track, i == c.mount) << c.what << " mount " << i;
        }
        // An assignment has to schedule the mount's run event, or nothing would later carry out
        // the launch.
        EXPECT_NE(shooter->mounts[c.mount]->runEvent, nullptr) << c.what;
    }
}

TEST(WeaponChoice, FireBestNeverAtAFriend)
{
    WeaponFixture f;
    const int16_t torpedo = f.db.AddTorpedo("Mk1");
    const int16_t ship = f.ShipWith({WeaponLauncher(torpedo, 2, 0)});
    const int16_t target = f.db.AddFrigate("Mark");
    f.Start();
    SimPlatform* shooter = f.Make(ship, 0, 0, 0);
    shooter->SetSide(0);
    // Friend and foe are of one class and equally far off, and the launcher bears all round, so
    // the side is the only thing that can decide the answer.
    SimPlatform* friendShip = f.Make(target, 0, 4000, 0);
    friendShip->SetSide(0);
    SimPlatform* foe = f.Make(target, 0, -4000, 0);
    foe->SetSide(1);
    EXPECT_FALSE(shooter->FireBestAt(*f.TrackOf(friendShip)));
    EXPECT_TRUE(shooter->FireBestAt(*f.TrackOf(foe)));
}

} // namespace

namespace {

TEST(WeaponLaunch, AimingErrorFollowsTheTrackStrength)
{
    // The error is the missing strength as a fraction, held between 0.1 and 0.33. Strength 80
    // gives 0.2 and 67 gives 0.33; strength 100 would give 0 but is raised to 0.1, and 20 would
    // give 0.8 but is cut to 0.33.
    const struct {
        int strength;
        double error;
    } cases[] = {{100, 0.1}, {90, 0.1}, {80, 0.2}, {67, 0.33}, {20, 0.33}, {0, 0.33}};
    for (const auto& c : cases)
        EXPECT_NEAR(AimingError(c.strength), c.error, 1e-12) << c.strength;
}

TEST(WeaponLaunch, RunLengthsOfTheNewWeapon)
{
    // The weapon enables short of the target by the error: 3000 x 0.8 = 2400, and 20000 x 0.8 =
    // 16000. The run-out passes the target by at least 5000 m, so 3000 gives 8000; at 20000 the
    // margin becomes 2 x 0.2 x 20000 = 8000, giving 28000. The run to enable never drops below 10:
    // 5 x 0.67 = 3.35 becomes 10.
    const struct {
        const char* what;
        double run, range, error;
        int launcherType, launcherCategory, trackCategory, weaponCategory;
        double runToEnable, runout;
    } cases[] = {
        {"a ship's torpedo at a surface track", 3000, 3000, 0.2, kTypeShip, kCategorySurf, kCategorySurf, kCategoryWeapon,
         2400, 8000},
        {"a long run: the run-out grows with the error", 20000, 20000, 0.2, kTypeShip, kCategorySurf, kCategorySurf,
         kCategoryWeapon, 16000, 28000},
        {"a helicopter's torpedo enables at once", 3000, 3000, 0.2, kTypeHelo, kCategoryHelo, kCategorySub,
         kCategoryWeapon, 10, 8000},
        {"at an aircraft", 3000, 3000, 0.2, kTypeShip, kCategorySurf, kCategoryAir, kCategoryMissile, 100, 8000},
        {"a plane close in", 3000, 4000, 0.2, kTypePlane, kCategoryAir, kCategorySurf, kCategoryMissile, 100, 8000},
        {"a very short run", 5, 5, 0.33, kTypeShip, kCategorySurf, kCategorySurf, kCategoryMissile, 10, 5005},
    };
    for (const auto& c : cases) {
        const RunLengths r =
            WeaponRunLengths(c.run, c.range, c.error, c.launcherType, c.launcherCategory, c.trackCategory, c.weaponCategory);
        EXPECT_NEAR(r.runToEnable, c.runToEnable, 1e-9) << c.what;
        EXPECT_NEAR(r.runout, c.runout, 1e-9) << c.what;
    }
}

// A plane that lets a missile go breaks away 45 degrees to one side for five seconds; a
// torpedo, a ship's missile and a plane already turning away change nothing.
TEST(WeaponLaunch, APlaneBreaksAwayAfterItsMissileLeaves)
{
    // All three conditions must hold together: the launcher is a plane, the weapon is a missile
    // and no turn is under way. Each later case breaks just one of them.
    struct Case {
        const char* what;
        bool plane, missile, turning;
        bool breaks;
    } cases[] = {
        {"a plane's missile", true, true, false, true},
        {"a plane's torpedo", true, false, false, false},
        {"a ship's missile", false, true, false, false},
        {"a plane turning away already", true, true, true, false},
    };
    for (const Case& c : cases) {
        WeaponFixture f;
        // The weapon starts as a torpedo in all cases; category and type are changed together
        // below to make it a missile.
        const int16_t weapon = f.db.AddTorpedo("Dart");
        f.db.ObjectOf(weapon)->roles[1] = 1; // good against ships
        f.db.ObjectOf(weapon)->roles[2] = 1; // and loaded for a plane's first role
        if (c.missile) {
            f.db.ObjectOf(weapon)->category = kCategoryMissile;
            f.db.ObjectOf(weapon)->type = kTypeMissile;
        }
        const int16_t shooterClass = c.plane ? f.db.AddAircraft("Jet") : f.ShipWith({});
        f.db.ObjectOf(shooterClass)->launchers[0] = f.db.AddLauncher(WeaponLauncher(weapon, 2, 0));
        const int16_t target = f.db.AddFrigate("Mark");
        f.Start();
        f.engine.CreateRandom();
        // Heading 100 is what the later check builds on: 45 degrees to either side gives 145 or
        // 55.
        SimPlatform* shooter = f.Make(shooterClass, 0, 0, c.plane ? 3000 : 0, 100);
        Tactic* earlier = nullptr;
        if (c.turning) {
            shooter->timedTactic = std::make_unique<Tactic>(0, "");
            shooter->timedTacticRemaining = 2.0;
            // The bare pointer is kept to compare identity later, since an equal but newly made
            // tactic would also mean that the turn was replaced.
            earlier = shooter->timedTactic.get();
        }
        SimPlatform* victim = f.Make(target, 0, 8000, 0);
        Track* track = f.TrackOf(victim);
        MotionState aim;
        victim->GetState(aim);
        WeaponMount& mount = *shooter->mounts[0];
        ASSERT_FALSE(mount.entries.empty()) << c.what;
        // The launch is called directly, without an assignment or a run event, so the result
        // depends on the launch step alone.
        ASSERT_TRUE(mount.LaunchWeapon(0, mount.entries[0], *track, aim, 0.0, 8000, 8000, f.engine.World().now))
            << c.what;
        if (!c.breaks) {
            // For shooters without a turn the earlier pointer is null, so this one check covers
            // both "no tactic was made" and "the old one was left in place".
            EXPECT_EQ(shooter->timedTactic.get(), earlier) << c.what;
            continue;
        }
        ASSERT_NE(shooter->timedTactic, nullptr) << c.what;
        const Tactic& t = *shooter->timedTactic;
        EXPECT_TRUE(t.courseValue == 145 || t.courseValue == 55) << t.courseValue;
        // Compared for equality and not by bit, so the tactic may ask for a course and nothing
        // else.
        EXPECT_EQ(t.requestFlags, Tactic::kOffersCourse);
        EXPECT_EQ(t.activePriority, 100);
        EXPECT_EQ(t.target, track);
        EXPECT_EQ(t.group, 1) << "a surface contact";
        EXPECT_EQ(shooter->timedTacticRemaining, 5.0);
    }
}

// The fall time is the height divided by the rate of closing on the water: 50 m/s plus the
// weapon's own downward speed. A negative result means that there is no fall time, and callers
// have to test for it before using the value.
TEST(WeaponLaunch, DroppedWeaponsFallToTheWater)
{
    // A 40-knot torpedo dropped from 300 m at pitch -45: 300 / (50 + 0.7071 x 20.32).
    EXPECT_NEAR(DropFallTime(300, -45, 40), 4.66, 0.01);
    // Without a speed of its own the pitch has no effect: 100 / 50 = 2 s.
    EXPECT_NEAR(DropFallTime(100, -45, 0), 2.0, 1e-9) << "a weapon without speed falls at 50 m/s";
    // Climbing faster than the fall: it would never reach the water, so the launch waits.
    EXPECT_LT(DropFallTime(300, 45, 200), 0);
    // Straight up at 50 m/s cancels the fall, so the divisor is zero. The answer must still be
    // negative, not infinite.
    EXPECT_LT(DropFallTime(300, 90, 50 / kKnotsToMetresPerSecond), 0) << "exactly no closing";
}

TEST(WeaponLaunch, DepthChargeBurstsNearTheAimHeight)
{
    // A draw from 0 to 600 moves the burst from 91.44 m below the aim to 91.44 m above it, with
    // 300 in the middle. The result is then kept 10 m off the floor and 10 m under the surface: a
    // draw of 0 at -150 gives -241.44, which a floor at -200 raises to -190, and 600 at -20 gives
    // 71.44, which becomes -10.
    const struct {
        const char* what;
        double draw, aim, ground, burst;
    } cases[] = {
        {"middle of the draw", 300, -100, -500, -100},
        {"lowest draw", 0, -200, -1000, -200 - 91.44},
        {"highest draw", 600, -200, -1000, -200 + 91.44},
        {"below the floor", 0, -150, -200, -190},
        {"too shallow", 600, -20, -500, -10},
    };
    for (const auto& c : cases) {
        const double b = DepthChargeBurst(c.draw, c.aim, c.ground);
        EXPECT_NEAR(b, c.burst, 1e-6) << c.what;
        EXPECT_LE(std::fabs(b - c.aim), 91.44 + 1e-6) << c.what;
    }
}

} // namespace

namespace {

TEST(WeaponMountSave, RestoresWhatWasSavedAndRefusesCutRecords)
{
    WeaponFixture f;
    const int16_t torpedo = f.db.AddTorpedo("Mk1");
    const int16_t ship = f.ShipWith({WeaponLauncher(torpedo, 3, 4)});
    const int16_t target = f.db.AddFrigate("Mark");
    f.Start();
    SimPlatform* shooter = f.Make(ship, 0, 0, 0);
    SimPlatform* other = f.Make(target, 0, 5000, 0);
    Track* track = f.TrackOf(other);
    // Restore is given only the stream and a number, so the restored store has to find its target
    // through the platform. The track is therefore put on the shooter's own list.
    shooter->targets.Append(track);
    WeaponMount& m = *shooter->mounts[0];
    // The value 2.5 and the train of 33 below are unusual on purpose: a copy that merely kept its
    // defaults would not match them.
    ASSERT_TRUE(m.Assign(track, static_cast<uint16_t>(torpedo), 2.5, 1));
    m.ExpendWeapon(static_cast<uint16_t>(torpedo));
    m.train = 33;
    MemorySaveStream out;
    ASSERT_TRUE(m.Save(out, 0x5A5A));
    // The bytes are copied out so that the whole, the cut and the altered record can each be read
    // from a stream of their own.
    const std::vector<uint8_t> bytes = out.Bytes();

    WeaponMount copy(*shooter, m.launcherIndex, 0, 0);
    MemorySaveStream in(bytes);
    ASSERT_TRUE(copy.Restore(in, 0x5A5A));
    EXPECT_EQ(copy.train, 33);
    ASSERT_EQ(copy.entries.size(), 1u);
    EXPECT_EQ(copy.entries[0].count, m.entries[0].count);
    // Pointers are compared: the copy must refer to the same record in the table, not to one with
    // equal contents.
    EXPECT_EQ(copy.entries[0].weaponRecord, m.entries[0].weaponRecord) << "the record comes back by index";
    EXPECT_EQ(copy.stores[0]->state, WeaponStore::kAssigned);
    EXPECT_EQ(copy.stores[0]->target, track) << "the target is found again by its platform";
    EXPECT_EQ(copy.stores[0]->assignValue, 2.5);
    // The copy's stores refer to the same track as the saved mount's, so they are dropped here
    // while that track still exists.
    copy.stores.clear();

    // The cuts leave nothing, stop inside the record, and lack just the last byte. The last one
    // shows that Restore must not accept a record whose end is missing.
    for (size_t cut : {size_t(0), size_t(100), bytes.size() - 1}) {
        WeaponMount cutCopy(*shooter, m.launcherIndex, 0, 0);
        // Train 7 differs from the saved 33, so a reader that wrote fields as it went, before
        // finding the stream too short, would be caught.
        cutCopy.train = 7;
        MemorySaveStream shortStream(std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(cut)));
        EXPECT_FALSE(cutCopy.Restore(shortStream, 0x5A5A)) << cut;
        EXPECT_EQ(cutCopy.train, 7) << "a refused record changes nothing, cut at " << cut;
    }
    // A saved record index outside the table restores no weapon record.
    std::vector<uint8_t> bad = bytes;
    // The entry is found by counting back from the end: 2, 6 and 2 bytes follow it. A change to
    // what Save writes after the entries has to be repeated here, or the bytes below alter some
    // other field.
    const size_t entryAt = bad.size() - 2 - 6 - 2 - MagazineEntry::kSaveBytes;
    // Read with the low byte first, the two bytes make 0x7FFF = 32767. That is positive, so a
    // check for negative indexes alone would let it through.
    bad[entryAt + 24] = 0xFF;
    bad[entryAt + 25] = 0x7F;
    WeaponMount badCopy(*shooter, m.launcherIndex, 0, 0);
    MemorySaveStream badStream(bad);
    // The mount as a whole is still accepted: a bad index costs the entry its record and leaves a
    // null that users of the entry have to expect.
    ASSERT_TRUE(badCopy.Restore(badStream, 0x5A5A));
    EXPECT_EQ(badCopy.entries[0].weaponRecord, nullptr);
    badCopy.stores.clear();
    // The fixture destroys its tracks before its platforms, so the shooter must not keep this one
    // on its list.
    shooter->targets.Remove(track);
}

} // namespace

namespace {

TEST(WeaponMount, GoingWithItsPlatformLeavesNoRunEventOrLinkBehind)
{
    WeaponFixture f;
    const int16_t torpedo = f.db.AddTorpedo("Mk1");
    const int16_t ship = f.ShipWith({WeaponLauncher(torpedo, 2, 4)});
    const int16_t target = f.db.AddFrigate("Mark");
    f.Start();
    // The test owns this shooter itself, so that it can destroy it partway through while the
    // fixture and the target live on.
    auto shooter = std::unique_ptr<SimPlatform>(SimPlatform::Create(f.engine, ship, 50, false));
    shooter->Motion()->InitMotion(0, 0, 0, 0, 0, 0);
    Track* track = f.TrackOf(f.Make(target, 0, 4000, 0));
    WeaponMount& m = *shooter->mounts[0];
    ASSERT_TRUE(m.Assign(track, static_cast<uint16_t>(torpedo), 1.0, 0));
    // Without a run event in place, the count after the shooter goes would prove nothing.
    ASSERT_NE(m.runEvent, nullptr);
    const size_t events = f.engine.Events().Size();
    // A guided weapon in flight holds a link to the mount, as a launch leaves it.
    SimPlatform* weapon = f.Make(torpedo, 0, 100, -10);
    // Link and counter are set by hand to the state a launch leaves, so no real launch is needed.
    weapon->Link(&m);
    m.guidedInFlight = 1;
    // Destroying the platform destroys its mounts. The run event has to leave the queue with them,
    // and the weapon's link has to be cut, since the weapon outlives the mount it points to.
    shooter.reset();
    EXPECT_EQ(f.engine.Events().Size(), events - 1) << "the run event went with the mount";
    EXPECT_TRUE(f.engine.Events().Consistent());
    // The weapon was made last, so it is the one removed. Had its link survived, its going would
    // reach into the destroyed mount.
    f.platforms.pop_back(); // the weapon goes after its launcher: nothing reaches the mount now
    EXPECT_TRUE(f.engine.Events().Consistent());
}

} // namespace

namespace {

TEST(WeaponLaunch, AWeaponGoingLeavesTheTrackItSharesWithItsLauncher)
{
    WeaponFixture f;
    const int16_t torpedo = f.db.AddTorpedo("Mk1");
    const int16_t ship = f.ShipWith({WeaponLauncher(torpedo, 2, 4)});
    const int16_t target = f.db.AddFrigate("Mark");
    f.Start();
    SimPlatform* shooter = f.Make(ship, 0, 0, 0);
    SimPlatform* other = f.Make(target, 0, 3000, 0);
    // This track is not given to the fixture, because the platforms that take it on look after it;
    // holding it in both places would free it twice.
    auto* track = new Track(other, f.engine.World().now);
    ASSERT_TRUE(shooter->AddTargetTrack(track));
    // Owned apart from the fixture so that the weapon can go first while its launcher stays.
    auto weapon = std::unique_ptr<SimPlatform>(SimPlatform::Create(f.engine, torpedo, 99, false));
    weapon->Motion()->InitMotion(0, 50, -5, 0, 0, 0);
    ASSERT_TRUE(weapon->AddTargetTrack(track));
    weapon.reset();
    // A fatal check, so that the next line does not read a track the launcher no longer holds.
    ASSERT_TRUE(shooter->targets.Contains(track));
    EXPECT_EQ(track->tracked, other) << "the launcher's track lives on";
}

} // namespace

TEST(WeaponMount, WeaponSummaryCountsWorkingMountsPerTargetGroup)
{
    WeaponFixture f;
    const int16_t torpedo = f.db.AddTorpedo("Mk1"); // against submarines and ships
    const int16_t ship = f.ShipWith({WeaponLauncher(torpedo, 2, 0), WeaponLauncher(torpedo, 2, 0)});
    f.Start();
    SimPlatform* p = f.Make(ship, 0, 0, 0);
    for (int g = 0; g < 4; ++g)
        p->UpdateWeaponSummary(g);
    // Two mounts with 10 rounds each give 20, for submarines and for ships alike: the same rounds
    // count in each group they can be used against.
    EXPECT_EQ(p->weaponCount[0], 20);
    EXPECT_EQ(p->weaponCount[1], 20);
    EXPECT_EQ(p->weaponCount[2], 0) << "no weapon against aircraft";
    EXPECT_GT(p->weaponReach[1], 0.0);
    EXPECT_EQ(p->weaponReach[2], 0.0);
    // The rounds are still aboard; clearing this flag alone must take the mount's 10 out of the
    // sum.
    p->mounts[0]->mountFlags &= ~WeaponMount::kWorks; // out of action
    // Only group 1 is computed again, so the other groups keep their old figures until they are
    // updated too.
    p->UpdateWeaponSummary(1);
    EXPECT_EQ(p->weaponCount[1], 10);
    p->UpdateWeaponSummary(7); // past the table: nothing is written
    EXPECT_EQ(p->weaponCount[1], 10);
}

namespace {

// A gun's shell: a round of category 10 against ships, warhead 40, its hit chance its reliability.
int16_t AddShell(GameDatabaseBuilder& db, uint8_t reliability)
{
    // ObjectOf looks a record up by entity, so a first entity is made just to reach the record.
    // The entity returned at the end is a second one on the same object and shares everything set
    // here.
    const int16_t o = db.AddObject("Shell", kCategoryProjectile, 12);
    ObjectRecord& r = *db.ObjectOf(db.AddEntity("Shell", o));
    r.strength = 40;
    r.maxSpeed = 1500;
    r.maxRange = 10000;
    r.reliability = reliability;
    r.roles[1] = 1;
    r.targetFlags = 0x02;
    return static_cast<int16_t>(db.AddEntity("Shell Round", o));
}

// The update's summary of all four groups at once is each group's own summary.
TEST(WeaponMount, WeaponSummariesOfAllGroupsAreEachGroupsOwn)
{
    // Out of action applies to mounts[0]. The tubes are added before the gun, so that mount is the
    // tubes whenever a case has them.
    struct Case {
        const char* what;
        bool gun, torpedoes, firstOutOfAction;
        int fireControl = 0; // the torpedo tubes need the fire-control radar: 1 clear, 2 jammed
    };
    const Case cases[] = {
        {"torpedoes and a gun", true, true, false},
        {"the torpedo tubes out of action", true, true, true},
        {"a gun only", true, false, false},
        {"nothing that works", false, true, true},
        {"tubes on a clear fire-control radar", true, true, false, 1},
        {"tubes on a jammed fire-control radar", true, true, false, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WeaponFixture f;
        const int16_t torpedo = f.db.AddTorpedo("Mk1");
        const int16_t shell = AddShell(f.db, 100);
        std::vector<LauncherRecord> launchers;
        if (c.torpedoes)
            launchers.push_back(WeaponLauncher(torpedo, 2, 0));
        if (c.gun)
            launchers.push_back(WeaponLauncher(shell, 1, 60));
        const int16_t ship = f.ShipWith(launchers);
        f.Start();
        SimPlatform* p = f.Make(ship, 0, 0, 0);
        if (c.firstOutOfAction)
            p->mounts[0]->mountFlags &= ~WeaponMount::kWorks;
        if (c.fireControl) {
            p->mounts[0]->mountFlags |= WeaponMount::kNeedsFireControl;
            // The ship's last sensor is turned into the fire-control radar the tubes need, so the
            // class must bring at least one sensor.
            Sensor* radar = p->sensors.Last();
            ASSERT_NE(radar, nullptr);
            radar->kind = Sensor::kFireControlRadar;
            // The time limit below runs into the future in both cases, so the level alone decides
            // whether the radar counts as jammed.
            radar->jamLevel = c.fireControl == 2 ? 50 : 0;
            radar->jammedUntil = f.engine.World().now + 10;
        }
        p->UpdateWeaponSummaries();
        // The call for a single group writes to the same arrays, so the results for all groups are
        // copied out before the loop overwrites them.
        const std::vector<int32_t> counts(std::begin(p->weaponCount), std::end(p->weaponCount));
        const std::vector<double> reaches(std::begin(p->weaponReach), std::end(p->weaponReach));
        for (int g = 0; g < 4; ++g) {
            // No real summary is -1, so a call that failed to write its group would show up.
            p->weaponCount[g] = -1;
            p->weaponReach[g] = -1;
            p->UpdateWeaponSummary(g);
            EXPECT_EQ(counts[static_cast<size_t>(g)], p->weaponCount[g]) << "group " << g;
            // The reaches are compared exactly: both ways have to arrive at the same number, not
            // just a close one.
            EXPECT_EQ(reaches[static_cast<size_t>(g)], p->weaponReach[g]) << "group " << g;
        }
        // The jammed case has no term here because its gun, which does not need the radar, still
        // counts against ships.
        EXPECT_EQ(counts[1] > 0, c.gun || (c.torpedoes && !c.firstOutOfAction));
        EXPECT_EQ(reaches[1] > 0, counts[1] > 0);
        // Only the torpedoes reach submarines.
        EXPECT_EQ(counts[0] > 0, c.torpedoes && !c.firstOutOfAction && c.fireControl != 2);
    }
}

// A gun's rounds never count toward the need: each planning pass hands it one for every free
// store, up to the salvo limit.
TEST(SalvoPlanning, AGunTakesRoundsUpToTheSalvoLimitEachPass)
{
    // The expected number is the smaller of the limit and the four stores: limit 6 still gives 4.
    struct Case {
        const char* what;
        int32_t limit;
        int assigned;
    } cases[] = {
        {"limit 2 of four stores", 2, 2},
        {"limit 6: every store", 6, 4},
        {"limit 1", 1, 1},
    };
    for (const Case& c : cases) {
        WeaponFixture f;
        const int16_t shell = AddShell(f.db, 100);
        ObjectRecord& round = *f.db.ObjectOf(shell);
        // All sensor slots are emptied first, so that the one added next is the round's only
        // sensor.
        std::fill(std::begin(round.sensors), std::end(round.sensors), int16_t(-1));
        round.sensors[0] = f.db.AddSensor("Lookout", 4, 9000, 10); // it sees its target
        const int16_t ship = f.ShipWith({WeaponLauncher(shell, 4, 60)});
        const int16_t target = f.db.AddFrigate("Mark");
        f.Start();
        // The salvo settings reach the engine as a message, which has to be dispatched before the
        // pass that reads them.
        MsgIni ini = MakeIni(0);
        ini.settings.salvoLimit = c.limit;
        ini.settings.salvoWarheadMethod = 1;
        WriteEngineMsg(*f.engine.ToEngineQueue(), ini);
        DispatchToEngineMessages(f.engine);
        SimPlatform* shooter = f.Make(ship, 0, 0, 0);
        SimPlatform* other = f.Make(target, 0, 4000, 0);
        Track track(other, -10.0);
        // Evaluate plans only with registered shooters, so a refusal here would make the count
        // below meaningless.
        ASSERT_TRUE(track.RegisterEngagement(*shooter, 1, 0, -1)) << c.what;
        std::vector<EngagementCandidate> candidates;
        // One call is one planning pass. Besides filling the candidates it assigns stores on the
        // shooter's mounts, and those are what is counted.
        track.Evaluate(candidates, 0);
        int assigned = 0;
        for (auto& store : shooter->mounts[0]->stores)
            assigned += store->state == WeaponStore::kAssigned && store->target == &track;
        EXPECT_EQ(assigned, c.assigned) << c.what;
    }
}

TEST(GunRounds, FallWhenTheirFlightIsDoneAndHitOnlyARangedInSurfaceTarget)
{
    struct Case {
        const char* what;
        uint8_t reliability; // 100: a round that may hit always does
        uint16_t turnCount;
        double targetZ;
        bool launcherGoes, trackGoes;
        bool damaged;
    };
    const Case cases[] = {
        {"ranged in, afloat", 100, 0, 0, false, false, true},
        {"still ranging in", 99, 2, 0, false, false, false},
        {"target deep under the water", 100, 0, -100, false, false, false},
        {"launcher gone before the fall", 100, 0, 0, true, false, false},
        {"track gone before the fall", 100, 0, 0, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WeaponFixture f;
        const int16_t shell = AddShell(f.db, c.reliability);
        const int16_t ship = f.ShipWith({WeaponLauncher(shell, 1, 60)});
        const int16_t target = f.db.AddFrigate("Mark");
        f.Start();
        f.engine.CreateRandom();
        SimPlatform* shooter = f.Make(ship, 0, 0, 0);
        SimPlatform* victim = f.Make(target, 0, 3000, c.targetZ);
        Track* track = f.TrackOf(victim);
        // The track keeps a record for each observer. This count is the number of rounds the
        // shooter still needs to range in, and a round fired while it is above 0 misses.
        track->GetObserverRecord(*shooter).turnCount = c.turnCount;
        const uint16_t before = victim->strength;
        // The round is an event and not a platform. It carries the shell's warhead and its
        // launcher's id, so it can outlive the launcher and find it missing when it falls.
        LaunchLinkEvent* round = LaunchRound(*shooter->mounts[0], *track, kCategoryProjectile, shell, 4.5);
        EXPECT_EQ(round->Time(), f.engine.World().now + 4.5);
        EXPECT_EQ(round->Link().weaponStrength, 40);
        EXPECT_EQ(round->Link().launcherId, shooter->engineId);
        // The shooter was made first, so it is the first entry. Its pointer is dead from here on
        // and is not used again.
        if (c.launcherGoes)
            f.platforms.erase(f.platforms.begin());
        if (c.trackGoes)
            f.tracks.clear();
        EXPECT_EQ(victim->strength, before) << "nothing before the round falls";
        // The clock is set by hand and the event executed directly, so no other event can act on
        // the target in between.
        f.engine.World().now = round->Time();
        // Counted only after the launcher or track has gone, because their going may remove events
        // of its own.
        const size_t events = f.engine.Events().Size();
        // The event leaves the queue as it executes, so the round must not be touched after this
        // line.
        round->Execute();
        EXPECT_EQ(f.engine.Events().Size(), events - 1) << "the round's event went";
        EXPECT_EQ(victim->strength < before, c.damaged);
        if (c.damaged) {
            // The loss is the shell's full warhead strength of 40.
            EXPECT_EQ(victim->strength, before - 40);
        }
    }
}

TEST(GunRounds, AMissedShellSplashesNearItsTargetAndOtherRoundsFallUnseen)
{
    // Still ranging in: every round misses. Only a shell's miss (category 10) is reported, as a
    // splash in the water within 100 m of the target.
    for (const int32_t kind : {kCategoryProjectile, kCategoryProjectile2}) {
        SCOPED_TRACE(kind);
        WeaponFixture f;
        const int16_t shell = AddShell(f.db, 99);
        const int16_t ship = f.ShipWith({WeaponLauncher(shell, 1, 60)});
        const int16_t target = f.db.AddFrigate("Mark");
        f.Start();
        f.engine.CreateRandom();
        SimPlatform* shooter = f.Make(ship, 0, 0, 0);
        SimPlatform* victim = f.Make(target, 200, 3000, 0);
        Track* track = f.TrackOf(victim);
        track->GetObserverRecord(*shooter).turnCount = 3;
        MsgQ& q = *f.engine.FromEngineQueue();
        // Empties the queue and keeps only the weapon events. A slot is decoded before it is
        // released, since it may be reused afterwards, and it is released even when it holds
        // another message, or the loop would see the same slot again without end.
        auto splashes = [&q] {
            std::vector<MsgWeaponEvent> out;
            while (const uint8_t* slot = q.PeekRead()) {
                MsgWeaponEvent w;
                if (DecodeEngineMsg(slot, q.SlotSize(), w))
                    out.push_back(w);
                q.ReleaseRead();
            }
            return out;
        };
        // Drops what the start and the new platforms have queued, so that later results come from
        // the round alone.
        splashes();
        const uint16_t before = victim->strength;
        // The kind is passed separately from the shell, so one shell record serves both runs and
        // only the kind differs.
        LaunchLinkEvent* round = LaunchRound(*shooter->mounts[0], *track, kind, shell, 2.0);
        f.engine.World().now = round->Time();
        round->Execute();
        EXPECT_EQ(victim->strength, before);
        const std::vector<MsgWeaponEvent> seen = splashes();
        if (kind != kCategoryProjectile) {
            EXPECT_TRUE(seen.empty());
            continue;
        }
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].header.id, -1);
        EXPECT_EQ(seen[0].kind, 3) << "into the water";
        // The first three values are the place of the splash: near the target's 200 and 3000, and
        // at height 0 whatever the scatter. The value at index 6 is the shell's warhead.
        EXPECT_LE(std::fabs(seen[0].values[0] - 200), 100.0);
        EXPECT_LE(std::fabs(seen[0].values[1] - 3000), 100.0);
        EXPECT_EQ(seen[0].values[2], 0.0);
        EXPECT_EQ(seen[0].values[6], 40.0);
    }
}

TEST(GunRounds, HitChanceIsTheReliabilityOverTheTargetGroupsDivisor)
{
    ObjectRecord w{};
    w.reliability = 90;
    w.roles[0] = 3; // against submarines
    // A divisor of 0 means none is given, so the reliability of 90 stands as it is. Against
    // submarines 90 / 3 gives 30, and a mine falls to the general divisor, 90 / 2 = 45.
    w.roles[1] = 0; // against ships: no divisor
    w.hitDivisor = 2; // every other category
    EXPECT_DOUBLE_EQ(RoundHitChance(w, kCategorySub), 30.0);
    EXPECT_DOUBLE_EQ(RoundHitChance(w, kCategorySurf), 90.0);
    EXPECT_DOUBLE_EQ(RoundHitChance(w, kCategoryMine), 45.0);
}

TEST(GunRounds, TheFirstRoundsAtAFarTargetRangeIn)
{
    // The gun reaches 10 km, so rounds are sure from 5 km: at 10 km five rounds range in, at 7.5
    // km two; a second round of the same kind counts one down, a new kind takes the smaller.
    WeaponFixture f;
    const int16_t shell = AddShell(f.db, 90);
    const int16_t ship = f.ShipWith({WeaponLauncher(shell, 1, 60)});
    const int16_t target = f.db.AddFrigate("Mark");
    f.Start();
    SimPlatform* shooter = f.Make(ship, 0, 0, 0);
    SimPlatform* victim = f.Make(target, 0, 10000, 0);
    // The weight adds 25 / sqrt(10000) = 0.25, less than one whole round, so only the range counts
    // in the steps below.
    victim->Motion()->weight = 10000; // too heavy to shorten the ranging
    const ObjectRecord& w = *shooter->mounts[0]->entries[0].weaponRecord;
    WeaponMount& m = *shooter->mounts[0];
    struct Step {
        double range;
        int32_t category;
        uint16_t turns;
    };
    Track* track = f.TrackOf(victim);
    // A copy that differs only in category, so the change of kind is all that RangeIn can react
    // to.
    ObjectRecord other = w;
    other.category = kCategoryProjectile2;
    // The steps build on one another through one track. The first gives 5 and the same kind counts
    // down to 4. The new kind at 7500 m would need 2, which is smaller and is taken. Then it
    // counts 1, 0 and stays at 0: the count is unsigned and must not wrap round.
    const Step steps[] = {{10000, kCategoryProjectile, 5}, {10000, kCategoryProjectile, 4},
                          {7500, kCategoryProjectile2, 2}, {4000, kCategoryProjectile2, 1},
                          {4000, kCategoryProjectile2, 0}, {4000, kCategoryProjectile2, 0}};
    for (const Step& s : steps) {
        m.RangeIn(*track, s.category == kCategoryProjectile ? w : other, s.range);
        EXPECT_EQ(track->GetObserverRecord(*shooter).turnCount, s.turns) << s.range;
        EXPECT_EQ(track->lastWeaponCategory, s.category);
    }
    // A light target is found sooner by eye: 25 / sqrt(weight) more rounds at once.
    Track* light = f.TrackOf(victim);
    victim->Motion()->weight = 25;
    // A fresh track has no earlier count or kind to carry over. At 4000 m the range asks for no
    // rounds, and the weight of 25 adds 25 / sqrt(25) = 5.
    m.RangeIn(*light, w, 4000);
    EXPECT_EQ(light->GetObserverRecord(*shooter).turnCount, 5);
}

} // namespace

namespace {

// The weapons a platform has ready by 30-degree sector of compass bearing: its mount's arc turned
// by its heading, the mirrored arc too when the mount has one; a track of the platform answers
// the same, a track of no known platform its own copy.
TEST(WeaponMount, CoverageBySectorFollowsTheArcsAcrossNorth)
{
    struct Case {
        const char* what;
        double heading, centre, halfWidth;
        bool mirrored, works;
        std::vector<int> sectors;
    } cases[] = {
        {"spanning north from 330 to 370", 350, 0, 20, false, true, {11, 0}},
        {"from -40 to 40: below 0 counts up by 12", 0, 0, 40, false, true, {11, 0, 1}},
        {"abeam to starboard on an easterly heading", 90, 90, 10, false, true, {5, 6}},
        {"and its mirror to port", 0, 90, 10, true, true, {2, 3, 9, 10}},
        {"a mount out of action covers nothing", 350, 0, 20, false, false, {}},
    };
    for (const Case& c : cases) {
        WeaponFixture f;
        const int16_t torpedo = f.db.AddTorpedo("Mk1");
        const int16_t ship = f.ShipWith({WeaponLauncher(torpedo, 2, 0)});
        f.Start();
        SimPlatform* p = f.Make(ship, 0, 0, 0, c.heading);
        ASSERT_EQ(p->mounts.size(), 1u) << c.what;
        WeaponMount& m = *p->mounts[0];
        m.restTrain = c.centre;
        m.halfArc = c.halfWidth;
        // Only the two flags under test are replaced; the mount's other flags stay as the launcher
        // record set them.
        m.mountFlags = (m.mountFlags & ~(WeaponMount::kMirroredArc | WeaponMount::kWorks)) |
                       (c.mirrored ? uint32_t{WeaponMount::kMirroredArc} : 0u) |
                       (c.works ? uint32_t{WeaponMount::kWorks} : 0u);
        // Looks for the first target group the mount has rounds for, so the test does not depend
        // on which groups the torpedo suits.
        int group = 0;
        while (group < 3 && m.ReadyCount(group) == 0)
            ++group;
        // The count has to be above 0 even for the mount out of action: ReadyCount does not look
        // at the working flag, and it is the coverage that leaves such a mount out.
        const int32_t n = m.ReadyCount(group);
        ASSERT_GT(n, 0) << c.what;
        // Each covered sector gets the mount's whole ready count; it is not shared out among them.
        // An arc from 330 to 370 touches 330 / 30 = 11 and 370 / 30 = 12, which wraps to sector 0.
        int32_t expected[12] = {};
        for (int k : c.sectors)
            expected[k] = n;
        int32_t seen[12];
        // Filled with -1 so that the call has to write all twelve sectors, including a 0 where
        // nothing bears.
        std::fill(std::begin(seen), std::end(seen), -1);
        p->GetWeaponCoverage(group, seen);
        int32_t byTrack[12] = {};
        f.TrackOf(p)->GetWeaponCoverage(group, byTrack);
        for (int k = 0; k < 12; ++k) {
            EXPECT_EQ(seen[k], expected[k]) << c.what << ": sector " << k;
            EXPECT_EQ(byTrack[k], expected[k]) << c.what << ": the track asks its platform, sector " << k;
        }
    }
    WeaponFixture f;
    f.Start();
    // A track may be made without a platform; it then has nobody to ask and falls back on the
    // figures stored in it.
    Track* unknown = f.TrackOf(nullptr);
    unknown->weaponCoverage[4] = 3;
    int32_t copy[12] = {};
    unknown->GetWeaponCoverage(1, copy);
    EXPECT_EQ(copy[4], 3) << "a track of no known platform answers its own copy";
}

} // namespace
