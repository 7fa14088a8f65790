// Engine sensors and tracks: the profile loss, the track's error band, its ten reports, the
// doctrine priority by range, who plans a track's salvo, an expiring fixed sensor under a walk of
// the list, the sweep interval, the list a sweep holds, and the save blocks of sensors and tracks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "engine/core/EngineTesting.h"
#include "engine/core/EngineUtilities.h"
#include "engine/platforms/ListSnapshot.h"
#include "engine/platforms/PlatformMotion.h"
#include "engine/core/GameDatabaseBuilder.h"
#include "engine/core/GameMessageHandler.h"
#include "engine/core/SimEngine.h"
#include "engine/platforms/SideTracks.h"
#include "engine/platforms/SimPlatform.h"
#include "engine/platforms/Track.h"
#include "engine/platforms/WeaponMount.h"
#include "simshared/NavMath.h"
#include "simshared/motion/MemorySaveStream.h"

namespace {

struct World {
    explicit World(std::function<void(GameDatabaseBuilder&)> build = {})
    {
        frigate = db.AddFrigate("Kestrel");
        if (build)
            build(db);
        MsgQ& q = *engine.ToEngineQueue();
        WriteEngineMsg(q, MakeIni(0));
        WriteEngineMsg(q, MakeTimeManagerMsg(&clock));
        WriteEngineMsg(q, db.Addresses());
        MsgWorldAddress world{};
        world.terrain = &sea;
        WriteEngineMsg(q, world);
        DispatchToEngineMessages(engine);
        engine.Random()->Seed(4711);
    }
    SimPlatform* Add(int32_t id, int16_t entity, double x, double y, int side = 0)
    {
        MsgCreatePlatform m{};
        m.header.id = id;
        m.entityIndex = entity;
        m.flags = kCreateSimulated;
        m.side = static_cast<uint8_t>(side);
        m.x = x;
        m.y = y;
        m.launchTimeOrGuide = -1;
        WriteEngineMsg(*engine.ToEngineQueue(), m);
        MsgActivatePlatform a{};
        a.header.id = id;
        WriteEngineMsg(*engine.ToEngineQueue(), a);
        DispatchToEngineMessages(engine);
        return engine.World().FindPlatform(id);
    }
    void Start() { run.Start(); }
    void RunTo(double t) { run.RunTo(t); }
    GameDatabaseBuilder db;
    FakeTimeManager clock;
    DrawnSea sea;
    SimEngine engine;
    EngineClockRun run{engine, clock};
    int16_t frigate = 0;
};

// A frigate without sensors of its own.
int16_t AddBlindShip(GameDatabaseBuilder& db, const char* name)
{
    const int16_t ship = db.AddFrigate(name);
    std::fill(std::begin(db.ObjectOf(ship)->sensors), std::end(db.ObjectOf(ship)->sensors), int16_t(-1));
    return ship;
}

DetectionReport Report(SimPlatform& observer, double bearing, double range, uint8_t strength, uint32_t flags, int kind = 8)
{
    DetectionReport r;
    r.time = observer.engine.World().now;
    r.strength = strength;
    r.sensorKind = kind;
    r.sensorFlags = flags;
    r.observerId = observer.engineId;
    MotionState s;
    observer.GetState(s);
    r.sensorX = s.x;
    r.sensorY = s.y;
    r.bearing = bearing;
    r.range = range;
    ProjectPoint(s.x, s.y, bearing, range, r.contactX, r.contactY);
    return r;
}

TEST(ProfileLoss, Cases)
{
    World w;
    SimPlatform* p = w.Add(1, w.frigate, 0, 0);
    ASSERT_NE(p, nullptr);
    struct Case {
        int32_t values[5];
        double depth, range;
        int32_t expected;
    } cases[] = {
        {{10, 50, 100, 200, 400}, 60, 30000, 20},  // i 2 raised to 3: sqrt(200) + 6
        {{10, 50, 100, 200, 400}, 5, 30000, 14},   // i 0 raised to 2: sqrt(100) + 4
        {{10, 50, 100, 200, 400}, 500, 30000, 0},  // beyond every value
        {{10, 50, -100, 200, 400}, 5, 30000, 4},   // a negative threshold has no root
    };
    for (const Case& c : cases) {
        std::copy(std::begin(c.values), std::end(c.values), p->profileValues);
        EXPECT_EQ(p->ProfileLoss(c.depth, c.range), c.expected) << c.depth;
    }
}

TEST(TrackUpdate, FullStrengthGivesTheTruth)
{
    World w;
    SimPlatform* own = w.Add(1, w.frigate, 0, 0);
    SimPlatform* other = w.Add(2, w.frigate, 0, 10000, 1);
    w.Start();
    w.RunTo(1.0);
    MotionState truth;
    other->GetState(truth);
    // A report 30 % long in range: strength 100 pulls the estimate onto the true range.
    Track t(own, other, Report(*own, 0, 13000, 100, SensorBase::kBearing | SensorBase::kRange));
    EXPECT_NEAR(std::hypot(t.x, t.y), std::hypot(truth.x, truth.y), 1e-6);
    EXPECT_NEAR(t.speed, truth.speed, 1e-9);
    EXPECT_NEAR(std::fabs(AngleDiff(t.course, truth.heading)), 0, 1e-9);
    // Strength 50 lets it stray by half.
    Track loose(own, other, Report(*own, 0, 30000, 50, SensorBase::kBearing | SensorBase::kRange));
    EXPECT_NEAR(std::hypot(loose.x, loose.y), 1.5 * std::hypot(truth.x, truth.y), 1e-6);
}

// A track's owner off the data link plans the salvo at each update of its private track; a track
// the side holds is the side's to plan, whoever owns it.
TEST(TrackUpdate, TheOwnerPlansOnlyItsPrivateTracks)
{
    for (const bool sideHolds : {false, true}) {
        World w;
        MsgIni salvoes = MakeIni(0);
        salvoes.settings.salvoLimit = 2;
        WriteEngineMsg(*w.engine.ToEngineQueue(), salvoes);
        DispatchToEngineMessages(w.engine);
        SimPlatform* own = w.Add(1, w.frigate, 0, 0);
        SimPlatform* other = w.Add(2, w.frigate, 0, 5000, 1);
        w.Start();
        w.RunTo(1.0);
        own->SetDataLink(false);
        auto* t = new Track(own, other, Report(*own, 0, 5000, 100, SensorBase::kBearing | SensorBase::kRange));
        t->identity = 4;
        own->AddTargetTrack(t);
        if (sideHolds)
            w.engine.World().sideTracks[0].AddTrack(t);
        ASSERT_TRUE(t->RegisterEngagement(*own, 1, 0, -1));
        w.engine.World().now += 5.0;
        t->Update();
        bool assigned = false;
        for (auto& m : own->mounts)
            for (auto& store : m->stores)
                assigned = assigned || store->target == t;
        EXPECT_EQ(assigned, !sideHolds) << (sideHolds ? "held by the side" : "private");
        // A private track is its maker's to delete, while the platforms that link to it live.
        if (!sideHolds)
            delete t;
    }
}

TEST(TrackUpdate, TenReportsAreKept)
{
    World w;
    SimPlatform* own = w.Add(1, w.frigate, 0, 0);
    SimPlatform* other = w.Add(2, w.frigate, 0, 10000, 1);
    Track t(own, other, Report(*own, 0, 10000, 60, SensorBase::kBearing, 1));
    for (int kind = 2; kind <= 11; ++kind)
        t.AddReport(Report(*own, 0, 10000, 60, SensorBase::kBearing, kind), nullptr);
    EXPECT_EQ(t.reports.size(), 10u);
    EXPECT_FALSE(t.HasReportOfKind(1));
    EXPECT_TRUE(t.HasReportOfKind(2));
    EXPECT_EQ(t.Newest()->sensorKind, 11);
}

TEST(TrackUpdate, FirstReportSpeedByCategory)
{
    EXPECT_EQ(DefaultTrackSpeed(kCategorySurf), 12);
    EXPECT_EQ(DefaultTrackSpeed(kCategorySub), 8);
    EXPECT_LT(DefaultTrackSpeed(kCategoryMobileLand), 0); // kept until a report brings one
}

TEST(TrackUpdate, DoctrinePriorityByRange)
{
    struct Case {
        double range;
        int expected;
    } cases[] = {{0, 200}, {25000, 100}, {50000, 0}, {60000, 0}, {NAN, 200}, {-5, 200}};
    for (const Case& c : cases)
        EXPECT_EQ(DoctrinePriorityForRange(c.range), c.expected) << c.range;
}

TEST(TrackLost, RepeatedReadsAgree)
{
    World w;
    SimPlatform* own = w.Add(1, w.frigate, 0, 0);
    auto* t = new Track(nullptr, 0.0);
    t->owner = own;
    t->x = 100;
    t->y = 200;
    t->speed = 10;
    t->course = 90;
    t->lastUpdateAt = 0;
    w.engine.World().now = 100;
    MotionState a, b;
    t->GetState(a);
    t->GetState(b);
    EXPECT_NEAR(a.x, 100 + 10 * kKnotsToMetresPerSecond * 100, 1e-6);
    EXPECT_EQ(a.x, b.x);
    EXPECT_EQ(t->x, 100);
    delete t;
}

TEST(SensorSweep, ExpiredFixedSensorLeavesWalksValid)
{
    int16_t fixedIndex = -1, radarIndex = -1, tender = -1;
    World w([&](GameDatabaseBuilder& db) {
        fixedIndex = db.AddSensor("Buoy", 7, 20000, 5);
        db.sensors[fixedIndex].flags = 0x1 | 0x400;
        radarIndex = db.AddSensor("Mast Radar", 8, 20000, 5);
        tender = db.AddFrigate("Tender");
        ObjectRecord& o = *db.ObjectOf(tender);
        o.sensors[0] = fixedIndex;
        o.sensors[1] = radarIndex;
    });
    SimPlatform* p = w.Add(1, tender, Sensor::kFixedReach, 0);
    ASSERT_EQ(p->sensors.Count(), 2);
    w.Start();
    w.RunTo(10.0);
    p->sensors.Rewind();
    Sensor* fixed = p->sensors.Next();
    ASSERT_EQ(fixed->recordIndex, fixedIndex);
    // A walk of the list in progress elsewhere, standing on the fixed sensor.
    p->sensors.PushCursor();
    fixed->on = 1;
    w.engine.World().now = Sensor::kFixedLifetime + 1;
    fixed->Sweep();
    p->sensors.PopCursor();
    Sensor* next = p->sensors.Next();
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->recordIndex, radarIndex);
    EXPECT_EQ(p->sensors.Count(), 1);
}

TEST(SensorSaveState, RoundTripAndRefusals)
{
    World w;
    SimPlatform* p = w.Add(1, w.frigate, 0, 0);
    Sensor* s = p->sensors.First();
    ASSERT_NE(s, nullptr);
    s->jamLevel = 40;
    MemorySaveStream out;
    ASSERT_TRUE(s->SaveState(out, 0x5A5A));
    MemorySaveStream in(std::vector<uint8_t>(out.Bytes().begin() + 4, out.Bytes().end()));
    Sensor copy(*p, s->recordIndex);
    ASSERT_TRUE(copy.RestoreState(in, 0x5A5A));
    EXPECT_EQ(copy.sensorId, s->sensorId);
    EXPECT_EQ(copy.jamLevel, 40);
    EXPECT_EQ(copy.rangeCurve.MaxRange(), s->rangeCurve.MaxRange());
    MemorySaveStream shortIn(std::vector<uint8_t>(out.Bytes().begin() + 4, out.Bytes().end() - 3));
    Sensor other(*p, s->recordIndex);
    EXPECT_FALSE(other.RestoreState(shortIn, 0));
}

// A sweep interval comes in through a save and through record 34 (the game's switch, or a
// player's): each takes 0 (one sweep) or a finite interval the engine can run, none far shorter
// than a motion step, and refuses the rest.
TEST(SensorSaveState, AnIntervalTheEngineCannotRunIsRefusedEveryWayIn)
{
    const double nan = std::nan("");
    const struct Case {
        double interval;
        bool saved, message;
    } cases[] = {
        {0, true, true},        {1.0 / 32, true, true},  {1.0 / 30, true, true},  {5, true, true},
        {86400, true, true},    {86401, false, true},    {1e-10, false, false},   {1e-6, false, false},
        {0.03, false, false},   {-1, false, false},      {nan, false, false},
    };
    World w;
    SimPlatform* p = w.Add(1, w.frigate, 0, 0);
    Sensor* s = p->sensors.First();
    ASSERT_NE(s, nullptr);
    for (const Case& c : cases) {
        s->sweepInterval = c.interval;
        MemorySaveStream out;
        ASSERT_TRUE(s->SaveState(out, 7));
        MemorySaveStream in(std::vector<uint8_t>(out.Bytes().begin() + 4, out.Bytes().end()));
        Sensor copy(*p, s->recordIndex);
        EXPECT_EQ(copy.RestoreState(in, 7), c.saved) << c.interval;

        MsgSensorControl m{};
        m.header.id = 1;
        m.interval = static_cast<float>(c.interval);
        m.time = 10;
        m.on = 1;
        uint8_t slot[128] = {};
        ASSERT_TRUE(EncodeEngineMsg(m, slot, sizeof slot));
        EXPECT_EQ(CheckToEngineMessage(slot, sizeof slot, nullptr), c.message ? MsgVerdict::Handle : MsgVerdict::Drop)
            << c.interval;
    }
}

TEST(TrackSaveState, RoundTrip)
{
    World w;
    SimPlatform* own = w.Add(1, w.frigate, 0, 0);
    SimPlatform* other = w.Add(2, w.frigate, 0, 10000, 1);
    Track t(own, other, Report(*own, 10, 9000, 70, SensorBase::kBearing | SensorBase::kRange));
    t.identity = 4;
    MemorySaveStream out;
    ASSERT_TRUE(t.SaveState(out, 7));
    Track back(nullptr, 0.0);
    MemorySaveStream in(out.Bytes());
    ASSERT_TRUE(back.RestoreState(in, 7, w.engine.World()));
    EXPECT_EQ(back.trackId, t.trackId);
    EXPECT_EQ(back.identity, 4);
    EXPECT_EQ(back.owner, own);
    EXPECT_EQ(back.tracked, other);
    EXPECT_EQ(back.reports.size(), 1u);
    EXPECT_EQ(back.x, t.x);
    for (size_t cut : {size_t(10), out.Bytes().size() / 2, out.Bytes().size() - 1}) {
        Track broken(nullptr, 0.0);
        MemorySaveStream part(std::vector<uint8_t>(out.Bytes().begin(), out.Bytes().begin() + static_cast<long>(cut)));
        EXPECT_FALSE(broken.RestoreState(part, 7, w.engine.World())) << cut;
    }
}

// A platform and a track of it answer the same questions through their common base: the track's
// update takes the platform's weapon summary, and ranges and bearings come from either's state.
TEST(TrackBase, PlatformAndItsTrackAnswerAlike)
{
    World w;
    SimPlatform* own = w.Add(1, w.frigate, 0, 0);
    SimPlatform* other = w.Add(2, w.frigate, 3000, 4000, 1);
    w.Start();
    other->weaponCount[1] = 3;
    other->weaponReach[1] = 9000;
    Track t(own, other, Report(*own, 37, 5000, 100, SensorBase::kBearing | SensorBase::kRange));
    EXPECT_EQ(t.weaponCount[1], 3);
    EXPECT_EQ(t.weaponReach[1], 9000);
    TrackBase& platform = *other;
    TrackBase& track = t;
    EXPECT_NEAR(platform.RangeTo(*own), 5000, 1e-6);
    EXPECT_NEAR(track.RangeTo(*own), 5000, 1e-6);
    EXPECT_NEAR(track.BearingSeenFrom(*own), platform.BearingSeenFrom(*own), 1e-9);
    EXPECT_NEAR(platform.BearingSeenFrom(*own), std::atan2(3000, 4000) * 180 / M_PI, 1e-6);
    EXPECT_NEAR(own->BearingToPoint(PointXY{0, -10}), 180, 1e-9);
    EXPECT_NEAR(own->RangeToPoint(PointXY{0, -10}), 10, 1e-9);
    EXPECT_EQ(track.ClearCourse(123), 123);
    EXPECT_EQ(platform.GetSpeedKnots(), other->Motion()->GetSpeedKnots());
}

// Which first reports identify the ship they make a track of: identity 4 for a hostile one, 5 for
// a friend; a weapon's radar marks a friend 5 without identifying it.
TEST(DetectionHandling, FirstReportsIdentifyByKind)
{
    struct Case {
        const char* what;
        bool missileObserver, torpedoTarget;
        int targetSide, kind;
        uint8_t strength;
        uint32_t flags;
        int identity;
        bool identified;
    } cases[] = {
        {"lookout, hostile ship", false, false, 1, 4, 50, 0, 4, true},
        {"radar, hostile ship", false, false, 1, 8, 90, 0, 0, false},
        {"passive sonar alone", false, false, 1, 7, 90, 0, 0, false},
        {"passive sonar classifying", false, false, 1, 7, 90, SensorBase::kClassify, 4, true},
        {"active sonar at 35", false, false, 1, 1, 35, 0, 0, false},
        {"active sonar at 36", false, false, 1, 1, 36, 0, 4, true},
        {"radar, torpedo", false, true, 1, 8, 10, 0, 4, true},
        {"missile's radar, friendly ship", true, false, 0, 8, 90, 0, 5, false},
        {"missile's lookout, friendly ship", true, false, 0, 4, 90, 0, 5, true},
    };
    for (const Case& c : cases) {
        int16_t missile = -1, torpedo = -1;
        World w([&](GameDatabaseBuilder& db) {
            missile = db.AddEntity("Dart", db.AddObject("Dart", kCategoryMissile, kTypeMissile));
            torpedo = db.AddTorpedo("Eel");
        });
        SimPlatform* own = w.Add(1, c.missileObserver ? missile : w.frigate, 0, 0);
        SimPlatform* other = w.Add(2, c.torpedoTarget ? torpedo : w.frigate, 0, 5000, c.targetSide);
        ASSERT_TRUE(own && other) << c.what;
        own->groupWeights[1] = 1; // a missile looks only at the groups it is meant for
        w.Start();
        const uint32_t flags = SensorBase::kBearing | SensorBase::kRange | c.flags;
        own->ProcessDetection(*other, Report(*own, 0, 5000, c.strength, flags, c.kind), nullptr);
        Track* t = own->FindTargetEntry(2);
        ASSERT_NE(t, nullptr) << c.what;
        EXPECT_EQ(t->identity, c.identity) << c.what;
        EXPECT_EQ((t->flags & Track::kIdentified) != 0, c.identified) << c.what;
        EXPECT_EQ(other->identifiedBy[0] != 0, c.identified) << c.what;
    }
}

// Each report finds the platform's own track of its target however the contact list changed
// in between: new contacts, a contact dropped, the list sorted again, a tracked platform gone.
TEST(DetectionHandling, ReportsFindTheOwnTrackAfterTheListChanges)
{
    World w;
    SimPlatform* own = w.Add(1, w.frigate, 0, 0);
    SimPlatform* a = w.Add(2, w.frigate, 0, 5000, 1);
    SimPlatform* b = w.Add(3, w.frigate, 0, 9000, 1);
    SimPlatform* c = w.Add(4, w.frigate, 3000, 0, 1);
    ASSERT_TRUE(own && a && b && c);
    w.Start();
    const uint32_t flags = SensorBase::kBearing | SensorBase::kRange;
    auto report = [&](SimPlatform& target) {
        MotionState s;
        target.GetState(s);
        own->ProcessDetection(target, Report(*own, BearingTo(s.x, s.y), std::hypot(s.x, s.y), 60, flags), nullptr);
    };
    report(*a);
    Track* ta = own->FindTargetEntry(2);
    ASSERT_NE(ta, nullptr);
    report(*b);
    report(*a);
    report(*c);
    EXPECT_EQ(own->targets.Count(), 3);
    EXPECT_EQ(own->FindTargetEntry(2), ta);
    EXPECT_EQ(ta->reports.size(), 2u);

    // Dropped as a timed-out contact is: the next report of it makes a new track.
    Track* tb = own->FindTargetEntry(3);
    ASSERT_NE(tb, nullptr);
    own->targets.Remove(tb);
    own->Unlink(tb);
    delete tb;
    EXPECT_EQ(own->FindTargetEntry(3), nullptr);
    report(*b);
    Track* again = own->FindTargetEntry(3);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->reports.size(), 1u);
    EXPECT_EQ(own->targets.Count(), 3);

    // Sorting rebuilds the list in another order.
    own->SortTargets();
    own->SortTargets();
    EXPECT_EQ(own->targets.First()->tracked, c);
    report(*c);
    EXPECT_EQ(own->FindTargetEntry(4)->reports.size(), 2u);
    EXPECT_EQ(own->FindTargetEntry(2), ta);

    // Two contacts of one platform: the last in the list answers, also once sorting swapped them.
    ASSERT_EQ(own->targets.Last(), again);
    auto* through = new Track(own, b, Report(*own, 0, 9000, 60, flags));
    through->flags |= Track::kSeenThrough;
    ASSERT_TRUE(own->targets.InsertAfter(through, ta));
    own->Link(through);
    EXPECT_EQ(own->FindTargetEntry(3), again);
    own->SortTargets();
    EXPECT_EQ(own->targets.Last(), through);
    EXPECT_EQ(own->FindTargetEntry(3), through);
    EXPECT_EQ(own->FindTargetEntry(2), ta);
    own->targets.Remove(through);
    own->Unlink(through);
    delete through;
    EXPECT_EQ(own->FindTargetEntry(3), again);

    // A track whose platform went answers for nobody.
    ta->tracked = nullptr;
    EXPECT_EQ(own->FindTargetEntry(2), nullptr);
    EXPECT_EQ(own->targets.Count(), 3);
}

// A submarine coming up to its side's data link keeps private copies of the side's aircraft
// contacts that are not known friends; a ship coming up takes none, and nothing else is copied.
TEST(DetectionHandling, ASubmarineAtTheLinkCopiesTheSidesAircraftThatAreNotFriends)
{
    struct Contact {
        int id;
        bool air; // else a ship
        int identity;
        bool copied;
    };
    const Contact contacts[] = {
        {10, true, 0, true},  {11, true, 1, true},  {12, true, 2, false}, {13, true, 3, true},
        {14, true, 4, true},  {15, true, 5, false}, {16, false, 4, false},
    };
    for (const bool submarine : {true, false}) {
        int16_t boat = -1, jet = -1;
        World w([&](GameDatabaseBuilder& db) {
            boat = db.AddSubmarine("Boat");
            jet = db.AddAircraft("Jet");
        });
        SimPlatform* own = w.Add(1, submarine ? boat : w.frigate, 0, 0);
        ASSERT_NE(own, nullptr);
        own->flags &= ~SimPlatform::kOnDataLink;
        SideTracks& side = w.engine.World().sideTracks[0];
        for (const Contact& c : contacts) {
            SimPlatform* other = w.Add(c.id, c.air ? jet : w.frigate, 1000.0 * c.id, 20000, 1);
            ASSERT_NE(other, nullptr);
            auto* t = new Track(other, 0.0);
            t->identity = c.identity;
            t->category = other->Category();
            side.AddTrack(t);
        }
        own->SetDataLink(true);
        EXPECT_TRUE(own->flags & SimPlatform::kOnDataLink);
        for (const Contact& c : contacts) {
            const Track* copy = own->FindTargetEntry(static_cast<uint16_t>(c.id));
            EXPECT_EQ(copy != nullptr, submarine && c.copied) << "contact " << c.id << (submarine ? " (sub)" : " (ship)");
            if (copy) {
                EXPECT_NE(copy, side.FindOf(static_cast<uint16_t>(c.id))) << "a copy of its own";
                EXPECT_EQ(copy->identity, c.identity);
            }
        }
    }
}

// A platform leaving its side's link takes its own copy of every side track it does not cover,
// walking the side's list from its end; what it holds already (its own track or the side's one)
// and what is lost are not copied, and each contact is found again by its platform.
TEST(DetectionHandling, LeavingTheLinkCopiesWhatIsNotCovered)
{
    World w;
    SimPlatform* own = w.Add(1, w.frigate, 0, 0);
    ASSERT_NE(own, nullptr);
    ASSERT_TRUE(own->flags & SimPlatform::kOnDataLink);
    SideTracks& side = w.engine.World().sideTracks[0];
    std::map<int, Track*> sideTrack;
    for (int id = 10; id <= 14; ++id) {
        SimPlatform* other = w.Add(id, w.frigate, 1000.0 * id, 20000, 1);
        ASSERT_NE(other, nullptr);
        sideTrack[id] = new Track(other, 0.0);
        side.AddTrack(sideTrack[id]);
    }
    sideTrack[13]->MarkLost();
    auto* ownOf11 = new Track(w.engine.World().FindPlatform(11), 0.0);
    ASSERT_TRUE(own->AddTargetTrack(ownOf11));
    ASSERT_TRUE(own->AddTargetTrack(sideTrack[12]));
    ASSERT_EQ(own->FindTargetEntry(12), sideTrack[12]); // the index is built before the copies

    own->SetDataLink(false);
    EXPECT_FALSE(own->flags & SimPlatform::kOnDataLink);
    std::vector<int> held;
    for (Track* t : SnapshotOf(own->targets))
        held.push_back(t->tracked ? t->tracked->engineId : -1);
    EXPECT_EQ(held, (std::vector<int>{11, 12, 14, 10}));
    EXPECT_EQ(own->FindTargetEntry(11), ownOf11);
    EXPECT_EQ(own->FindTargetEntry(12), sideTrack[12]);
    EXPECT_EQ(own->FindTargetEntry(13), nullptr);
    for (int id : {10, 14}) {
        Track* copy = own->FindTargetEntry(static_cast<uint16_t>(id));
        ASSERT_NE(copy, nullptr) << id;
        EXPECT_NE(copy, sideTrack[id]) << id;
        EXPECT_EQ(copy->parent, sideTrack[id]) << id;
    }
}

// A blind hull, and a blind watcher with one steady 20 km radar sweeping every 5 s.
std::function<void(GameDatabaseBuilder&)> HullAndWatcher(int16_t& hull, int16_t& watcher)
{
    return [&hull, &watcher](GameDatabaseBuilder& db) {
        hull = AddBlindShip(db, "Hull");
        watcher = AddBlindShip(db, "Watcher");
        db.ObjectOf(watcher)->sensors[0] = db.AddSensor("Steady", 8, 20000, 5);
    };
}

// Sweeps look at the platforms as they stand: one that joins is seen from the next sweep on, one
// that was removed never again.
TEST(SensorSweep, SeesPlatformsThatJoinAndLeave)
{
    int16_t watcher = -1, hull = -1;
    World w(HullAndWatcher(hull, watcher));
    ASSERT_NE(w.Add(1, watcher, 0, 0), nullptr);
    w.Add(2, hull, 0, 5000, 1);
    std::map<int, std::vector<double>> seen;
    w.engine.World().trace = [&](const char* line) {
        int target = 0;
        if (std::sscanf(line, "Detect id=1 target=%d", &target) == 1)
            seen[target].push_back(w.engine.World().now);
    };
    w.Start();
    w.RunTo(12.0);
    ASSERT_FALSE(seen[2].empty());
    w.Add(3, hull, 4000, 0, 1);
    MsgRemovePlatform gone{};
    gone.header.id = 2;
    WriteEngineMsg(*w.engine.ToEngineQueue(), gone);
    DispatchToEngineMessages(w.engine);
    const double removedAt = w.engine.World().now;
    w.RunTo(30.0);
    EXPECT_LE(seen[2].back(), removedAt);
    ASSERT_FALSE(seen[3].empty());
    EXPECT_LT(seen[3].front(), removedAt + 5.5);
}

// A sweep over a world all of its own side tests nobody; a platform that goes over to another
// side is seen from the next sweep on.
TEST(SensorSweep, SeesAPlatformThatChangesSide)
{
    int16_t watcher = -1, hull = -1;
    World w(HullAndWatcher(hull, watcher));
    ASSERT_NE(w.Add(1, watcher, 0, 0), nullptr);
    SimPlatform* other = w.Add(2, hull, 0, 5000);
    ASSERT_NE(other, nullptr);
    std::vector<double> seen;
    w.engine.World().trace = [&](const char* line) {
        if (std::strncmp(line, "Detect id=1 target=2 ", 21) == 0)
            seen.push_back(w.engine.World().now);
    };
    w.Start();
    w.RunTo(12.0);
    EXPECT_TRUE(seen.empty());
    const double changedAt = w.engine.World().now;
    other->SetSide(1);
    w.RunTo(24.0);
    ASSERT_FALSE(seen.empty());
    EXPECT_LT(seen.front(), changedAt + 5.5);
}

// A side changed while a sweep runs counts for the candidates the sweep has yet to test: here the
// handling of one detection brings a hull of the watcher's side over, and the same sweep sees it.
TEST(SensorSweep, SeesASideChangedDuringTheSweep)
{
    int16_t watcher = -1, hull = -1;
    World w(HullAndWatcher(hull, watcher));
    ASSERT_NE(w.Add(1, watcher, 0, 0), nullptr);
    SimPlatform* turncoat = w.Add(2, hull, 0, 4000);
    ASSERT_NE(w.Add(3, hull, 0, 5000, 1), nullptr); // tested first: the walk goes from the last
    std::map<int, std::vector<double>> seen;
    w.engine.World().trace = [&](const char* line) {
        int target = 0;
        if (std::sscanf(line, "Detect id=1 target=%d", &target) != 1)
            return;
        seen[target].push_back(w.engine.World().now);
        if (target == 3 && turncoat->side == 0)
            turncoat->SetSide(1);
    };
    w.Start();
    w.RunTo(12.0);
    ASSERT_FALSE(seen[3].empty());
    ASSERT_FALSE(seen[2].empty());
    EXPECT_EQ(seen[2].front(), seen[3].front());
}

// The list a sweep holds stays as it was while the world's changes: the next reader gets a new
// copy with the change, and the side, category and type beside each platform.
TEST(SensorSweep, AHeldListOutlivesAChange)
{
    int16_t watcher = -1, hull = -1;
    World w(HullAndWatcher(hull, watcher));
    SimPlatform* first = w.Add(1, watcher, 0, 0);
    ASSERT_NE(first, nullptr);
    const std::shared_ptr<const PlatformList> held = HeldPlatformsInOrder(w.engine.World());
    EXPECT_EQ(HeldPlatformsInOrder(w.engine.World()), held); // unchanged: the same copy
    SimPlatform* second = w.Add(2, hull, 0, 5000, 3);
    const std::shared_ptr<const PlatformList> next = HeldPlatformsInOrder(w.engine.World());
    ASSERT_NE(next, held);
    EXPECT_EQ(held->platforms, std::vector<SimPlatform*>{first});
    ASSERT_EQ(next->platforms, (std::vector<SimPlatform*>{first, second}));
    ASSERT_EQ(next->keys.size(), 2u);
    EXPECT_EQ(next->keys[1].side, 3);
    EXPECT_EQ(next->keys[1].category, second->Category());
    EXPECT_EQ(next->keys[1].type, second->Type());
    second->SetSide(5);
    EXPECT_EQ(HeldPlatformsInOrder(w.engine.World())->keys[1].side, 5);
}

// A single-sweep sensor (interval 0) reports once and switches itself off; the others report
// every interval.
TEST(SensorSweep, IntervalZeroSweepsOnce)
{
    int16_t watcher = -1, hull = -1;
    World w([&](GameDatabaseBuilder& db) {
        // A blind target: a ship that saw the watcher would bring its radars back on (it leaves
        // emission control when the track of it is shared).
        hull = AddBlindShip(db, "Hull");
        const int16_t once = db.AddSensor("Flash", 8, 20000, 0);
        const int16_t steady = db.AddSensor("Steady", 8, 20000, 5);
        watcher = AddBlindShip(db, "Watcher");
        ObjectRecord& o = *db.ObjectOf(watcher);
        o.sensors[0] = once;
        o.sensors[1] = steady;
    });
    SimPlatform* p = w.Add(1, watcher, 0, 0);
    w.Add(2, hull, 0, 5000, 1);
    ASSERT_EQ(p->sensors.Count(), 2);
    std::map<int32_t, std::vector<double>> sweeps;
    w.engine.World().trace = [&](const char* line) {
        int sensor = 0;
        if (std::sscanf(line, "Detect id=1 target=2 sensor=%d", &sensor) == 1)
            sweeps[sensor].push_back(w.engine.World().now);
    };
    w.Start();
    Sensor* once = p->sensors.First();
    Sensor* steady = p->sensors.Next();
    w.RunTo(31.0);
    EXPECT_EQ(sweeps[once->sensorId].size(), 1u);
    EXPECT_FALSE(once->on);
    EXPECT_EQ(once->sweepEvent, nullptr);
    const std::vector<double>& t = sweeps[steady->sensorId];
    ASSERT_GE(t.size(), 5u);
    for (size_t i = 1; i < t.size(); ++i)
        EXPECT_NEAR(t[i] - t[i - 1], 5.0, 1e-9);
}

// An aircraft that enters the world from its host under emission control keeps its radar off;
// one of a host without it, or one placed at the start, switches it on.
TEST(SensorSwitching, AnAircraftTakesItsHostsEmissionControlAsItEntersTheWorld)
{
    struct Case {
        const char* what;
        bool hostSilent;
        double at;
        bool radarOn;
    } cases[] = {
        {"from a silent host", true, 30, false},
        {"from a host that radiates", false, 30, true},
        {"placed at the start", true, 0.5, true},
    };
    for (const Case& c : cases) {
        int16_t hawk = 0;
        World w([&](GameDatabaseBuilder& db) { hawk = db.AddAircraft("Hawk"); });
        SimPlatform* ship = w.Add(1, w.frigate, 0, 0);
        ASSERT_NE(ship, nullptr);
        if (c.hostSilent)
            ship->SetSensorsEnabled(true);
        w.Start();
        ASSERT_EQ((ship->flags & SimPlatform::kEmissionControl) != 0, c.hostSilent) << c.what;
        w.engine.World().now = c.at;
        SimPlatform* a = SimPlatform::Create(w.engine, hawk, 9, false);
        ASSERT_NE(a, nullptr);
        a->Motion()->InitMotion(0, 500, 1000, 0, 0, 0);
        a->SetSide(0);
        a->host = ship;
        a->hostId = ship->engineId;
        w.engine.World().AddPlatform(a, true);
        Sensor* radar = a->FindSensorOfKind(Sensor::kRadar);
        ASSERT_NE(radar, nullptr);
        EXPECT_EQ(radar->on != 0, c.radarOn) << c.what;
        EXPECT_EQ((a->flags & SimPlatform::kEmissionControl) != 0, !c.radarOn) << c.what;
    }
}

} // namespace
