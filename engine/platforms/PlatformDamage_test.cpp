// Damage and death: equipment lost at the 75/50/25 % lines, the delayed check, aircraft lost or
// crippled, pilots ejecting, blast damage by distance and side of the surface.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/core/EngineTesting.h"
#include "engine/core/GameDatabaseBuilder.h"
#include "engine/core/SimEngine.h"
#include "engine/core/SimWorld.h"
#include "engine/core/GameMessageHandler.h"
#include "engine/core/OrderRecord.h"
#include "engine/platforms/PlatformEvents.h"
#include "engine/platforms/PlatformMotion.h"
#include "engine/platforms/SimPlatform.h"
#include "engine/platforms/Tactic.h"
#include "engine/platforms/Track.h"
#include "engine/platforms/WeaponMount.h"

namespace {

// Hits platforms with chosen damage and checks what is left of them: strength, working equipment,
// speed, flags and links. DamageFixture collects entity records in its database, Start hands that
// database to the engine, and Make then builds platforms from the records, so the tests finish
// their changes to records before Start. Those tests call TakeDamage or Explode directly and read
// the result without running the clock; outcomes left to chance are counted over 1000 runs and
// held to a range. DeathRig instead creates two frigates through the message queue and runs the
// clock, because news of a death goes out in a later update event.
struct DamageFixture {
    // A ship of strength 200 with two launchers, eight radars and one visual sensor.
    int16_t Ship()
    {
        const int16_t torpedo = db.AddTorpedo("Fish");
        const int16_t radar = db.AddSensor("Radar", 8, 20000, 4);
        const int16_t eye = db.AddSensor("Lookout", 4, 8000, 4);
        const int16_t ship = db.AddFrigate("Hulk");
        ObjectRecord* o = db.ObjectOf(ship);
        o->strength = 200;
        // All slots are cleared to -1 first, so the ship carries exactly what is set below. The
        // equipment test relies on the resulting two mounts and nine sensors.
        for (auto& s : o->sensors)
            s = -1;
        for (auto& l : o->launchers)
            l = -1;
        for (auto& a : o->airstrips)
            a = -1;
        for (int i = 0; i < 8; ++i)
            o->sensors[i] = radar;
        o->sensors[8] = eye;
        o->launchers[0] = db.AddLauncher("Tubes A", torpedo, 2);
        o->launchers[1] = db.AddLauncher("Tubes B", torpedo, 2);
        return ship;
    }
    int16_t Aircraft(int type, double maxSpeed, uint16_t strengthValue)
    {
        const int16_t a = db.AddAircraft(type == kTypeHelo ? "Rotor" : "Jet");
        ObjectRecord* o = db.ObjectOf(a);
        o->type = type;
        o->category = type == kTypeHelo ? kCategoryHelo : kCategoryAir;
        o->maxSpeed = static_cast<float>(maxSpeed);
        o->strength = strengthValue;
        return a;
    }
    void Start()
    {
        StartEngineOnTerrain(engine, db, clock, sea);
    }
    // Ids count up from 1 within a fixture. The caller must see to the platform's lifetime: the
    // tests either hold it in a unique_ptr or pass it to the world with AddPlatform.
    SimPlatform* Make(int16_t entity, double x, double y, double z)
    {
        SimPlatform* p = SimPlatform::Create(engine, entity, ++lastId, false);
        p->Motion()->InitMotion(x, y, z, 0, 0, 0);
        // Set by hand because PlatformUpdateEvent would otherwise announce the platform at its
        // first update.
        p->announced = true;
        return p;
    }
    // The game's side of the queue: what the engine sends is read and dropped.
    void Drain()
    {
        // The loops of 1000 runs call this at the start of each run, so messages do not pile up
        // from one run to the next.
        MsgQ& q = *engine.FromEngineQueue();
        while (q.PeekRead())
            q.ReleaseRead();
    }
    static int Failed(SimPlatform& p)
    {
        int n = 0;
        // The two kinds of equipment are marked in opposite ways: a mount has failed when its
        // kWorks bit is clear, a sensor when its damaged field is set.
        for (auto& m : p.mounts)
            n += (m->mountFlags & WeaponMount::kWorks) ? 0 : 1;
        // The list keeps its own read position, so it must be rewound before each walk; a second
        // call would otherwise start where the last one ended.
        p.sensors.Rewind();
        while (Sensor* s = p.sensors.Next())
            n += s->damaged ? 1 : 0;
        return n;
    }
    // Members are destroyed in reverse order, so the engine goes before the database, sea and
    // clock it was started with. Keep it declared after them.
    GameDatabaseBuilder db;
    DrawnSea sea;
    FakeTimeManager clock;
    SimEngine engine;
    int32_t lastId = 0;
};

TEST(PlatformDamage, CrossingSeventyFivePercentFailsAboutAThirdOfTheEquipment)
{
    DamageFixture f;
    const int16_t ship = f.Ship();
    f.Start();
    int failed = 0, working = 0;
    bool opticalFailed = false;
    for (int run = 0; run < 1000; ++run) {
        f.Drain();
        std::unique_ptr<SimPlatform> p(f.Make(ship, 0, 0, 0));
        // The share worked out at the end assumes ten pieces that can fail per ship, so a wrong
        // count stops the test here.
        ASSERT_EQ(p->mounts.size(), 2u);
        ASSERT_EQ(p->sensors.Count(), 9);
        const double now = f.engine.World().now;
        // 200 - 60 leaves 140, or 70 %. That is under the 75 % line at 150 and still above the 50
        // % line at 100, so just one line is crossed.
        p->TakeDamage(60, 7, false, 0, 9);
        EXPECT_EQ(p->strength, 140);
        // World time is in seconds; the delayed check must fall from 25 up to, but not including,
        // 35 minutes after the hit.
        EXPECT_GE(p->damageCheckTime, now + 25 * 60.0);
        EXPECT_LT(p->damageCheckTime, now + 35 * 60.0);
        failed += DamageFixture::Failed(*p);
        working += 10; // two mounts and eight radars; the lookout never fails
        p->sensors.Rewind();
        // The result is gathered with |= over all runs, so a single failed lookout in 1000 ships
        // is enough to fail the test.
        while (Sensor* s = p->sensors.Next())
            opticalFailed |= s->kind == Sensor::kVisual && s->damaged;
        // 70 % to 60 % crosses no line: nothing new fails, nothing recovers.
        const int before = DamageFixture::Failed(*p);
        // The time is compared exactly below: a check armed again by the second hit would almost
        // surely land on another moment.
        const double check = p->damageCheckTime;
        p->TakeDamage(20, 7, false, 0, 9);
        EXPECT_EQ(DamageFixture::Failed(*p), before);
        EXPECT_EQ(p->damageCheckTime, check) << "the delayed check is armed once";
    }
    // 1000 ships with ten pieces each make 10000 chances, so 2500 to 3500 failures pass. The cast
    // keeps the division from being done in integers, which would give 0.
    const double share = static_cast<double>(failed) / working;
    EXPECT_GE(share, 0.25);
    EXPECT_LE(share, 0.35);
    EXPECT_FALSE(opticalFailed);
}

TEST(PlatformDamage, NothingButTheSourceChangesOnAZeroHit)
{
    DamageFixture f;
    const int16_t ship = f.Ship();
    f.Start();
    std::unique_ptr<SimPlatform> p(f.Make(ship, 0, 0, 0));
    // The second argument comes back as lastHitSource and the last as lastHitShooter; the
    // different values 31 and 32 would show up a swap.
    p->TakeDamage(0, 31, true, 2, 32);
    EXPECT_EQ(p->lastHitSource, 31);
    EXPECT_EQ(p->lastHitShooter, 32);
    EXPECT_EQ(p->strength, 200);
    // -1 means that no delayed check is armed.
    EXPECT_EQ(p->damageCheckTime, -1.0);
    EXPECT_EQ(DamageFixture::Failed(*p), 0);
    EXPECT_FALSE(p->flags & SimPlatform::kDead);
}

TEST(PlatformDamage, ShipSinksAtZeroStrength)
{
    DamageFixture f;
    const int16_t ship = f.Ship();
    f.Start();
    std::unique_ptr<SimPlatform> p(f.Make(ship, 0, 0, 0));
    p->controlFlags |= SimPlatform::kEngineControlled;
    // 200 - 150 leaves 50, exactly 25 %, so this also pins down that the line itself counts as
    // badly hit.
    p->TakeDamage(150, 1, false, 0, 0);
    EXPECT_TRUE(p->flags & SimPlatform::kBadlyHit) << "25 % or less";
    EXPECT_TRUE(p->flags & SimPlatform::kEquipmentDamaged);
    // Far more than the 50 points left: strength must stop at 0 and not wrap round or go negative.
    p->TakeDamage(60000, 1, false, 0, 0);
    EXPECT_TRUE(p->flags & SimPlatform::kDead);
    EXPECT_EQ(p->strength, 0);
    EXPECT_FALSE(p->flags & SimPlatform::kRemoved) << "a ship sinks; it is not removed at once";
    // The doctrine is still pending here, since no update has run since the hit.
    EXPECT_EQ(p->pendingDoctrineName, "dead");
    EXPECT_LE(p->Motion()->orderedSpeed, 4.0);
}

TEST(PlatformDamage, AShipThatSurvivesAHitKeepsHerSpeedUnderTheDamagedLimit)
{
    // The frigate's top speed is 30 knots; a hit caps it at her strength share of that.
    struct Case {
        // The limit is 30 * (200 - damage) / 200 knots: damage of 60 gives 30 * 140 / 200 = 21.
        // The cases at 10 knots make sure that the limit only holds her back and is not taken as a
        // new ordered speed.
        int knots, damage;
        double after; // knots a minute after the hit
    } cases[] = {
        {10, 60, 10.0}, // 70 %: the limit of 21 knots leaves her at 10
        {25, 60, 21.0}, // 70 %: slowed to the limit
        {10, 100, 10.0}, // 50 %: the limit of 15 knots leaves her at 10
        {20, 120, 12.0}, // 40 %: slowed to 12
    };
    for (const Case& c : cases) {
        DamageFixture f;
        const int16_t ship = f.Ship();
        f.Start();
        std::unique_ptr<SimPlatform> p(f.Make(ship, 0, 0, 0));
        p->Motion()->SetSpeedKnots(c.knots);
        const double now = f.engine.World().now;
        // The model gives metres per second, hence the division. This confirms that the starting
        // speed holds at once, before the hit is judged against it.
        ASSERT_NEAR(p->Motion()->Model().GetSpeed(now) / kKnotsToMetres, c.knots, 1e-6);
        p->TakeDamage(c.damage, 1, false, 0, 0);
        // The motion model is asked for the speed at a future time, so the engine need not run.
        // The tight tolerance requires the slowing down to be complete within the minute.
        EXPECT_NEAR(p->Motion()->Model().GetSpeed(now + 60) / kKnotsToMetres, c.after, 1e-6)
            << c.knots << " knots hit for " << c.damage;
    }
}

TEST(PlatformDamage, HelicoptersAreLostOrCrippled)
{
    DamageFixture f;
    const int16_t helo = f.Aircraft(kTypeHelo, 150, 100);
    const int16_t torpedo = f.db.AddTorpedo("Dart");
    // Without a launcher there would be no mount on which to see that a survivor's weapons are out
    // of action.
    f.db.ObjectOf(helo)->launchers[0] = f.db.AddLauncher("Rack", torpedo, 1);
    f.Start();
    int lostHeavy = 0, lostLight = 0;
    constexpr int kRuns = 1000;
    for (int run = 0; run < kRuns; ++run) {
        f.Drain();
        std::unique_ptr<SimPlatform> heavy(f.Make(helo, 0, 0, 100));
        // 51 of 100 is just over half, the smallest whole hit that must be fatal every time.
        heavy->TakeDamage(51, 1, false, 0, 0);
        lostHeavy += heavy->strength == 0;
        std::unique_ptr<SimPlatform> light(f.Make(helo, 0, 0, 100));
        light->TakeDamage(10, 1, false, 0, 0);
        if (light->strength == 0) {
            ++lostLight;
        } else {
            // A hit of 10 would leave 90 by plain subtraction; a crippled helicopter is instead
            // brought down to a third of her strength or less.
            EXPECT_LE(light->strength, 33);
            ASSERT_FALSE(light->mounts.empty());
            EXPECT_FALSE(light->mounts[0]->mountFlags & WeaponMount::kWorks) << "weapons out of action";
        }
    }
    EXPECT_EQ(lostHeavy, kRuns) << "a hit for more than half is always lost";
    // Between 401 and 599 losses in 1000 pass, a wide band around one half that leaves room for
    // chance.
    EXPECT_GT(lostLight, kRuns * 40 / 100);
    EXPECT_LT(lostLight, kRuns * 60 / 100);
}

TEST(PlatformDamage, FastJetsPilotEjectsAQuarterOfTheTime)
{
    struct Case {
        const char* what;
        double maxSpeed;
        bool carried;
        // Both bounds are inclusive, so 0 and 0 demand that not one pilot ejects. The row at
        // exactly 600 knots shows that the speed must be exceeded, not just reached.
        int low, high; // ejections in 1000
    } cases[] = {
        {"over 600 knots", 700, false, 200, 300},
        {"600 knots or less", 600, false, 0, 0},
        {"carried", 700, true, 0, 0},
    };
    for (const Case& c : cases) {
        DamageFixture f;
        const int16_t jet = f.Aircraft(kTypePlane, c.maxSpeed, 20);
        const int16_t ship = f.Ship();
        f.Start();
        // Declared outside the loop so that the host outlives each jet attached to it.
        std::unique_ptr<SimPlatform> host(f.Make(ship, 0, 0, 0));
        int ejections = 0;
        for (int run = 0; run < 1000; ++run) {
            f.Drain();
            std::unique_ptr<SimPlatform> p(f.Make(jet, 0, 0, 3000));
            if (c.carried) {
                p->AttachToHost(host.get());
                p->SetCarried(true);
            }
            p->TakeDamage(20, 1, false, 0, 0);
            // Ejection is counted among deaths, so every run must end in one; the hit of 20 equals
            // the jet's whole strength.
            ASSERT_TRUE(p->flags & SimPlatform::kDead) << c.what;
            // Comparing with 0 turns the flag into 0 or 1; adding the masked value itself would
            // count the bit's weight.
            ejections += (p->flags & SimPlatform::kEjecting) != 0;
        }
        EXPECT_GE(ejections, c.low) << c.what;
        EXPECT_LE(ejections, c.high) << c.what;
    }
}

TEST(PlatformDamage, BlastDamagesByDistanceOnItsSideOfTheSurface)
{
    struct Case {
        const char* what;
        bool mine;
        uint16_t warhead;
        double weaponZ;
        double targetZ, targetDistance;
        bool aircraft, sweeper;
        // Strength the target should lose. 99 is not a real amount but a marker telling the loop
        // to work the value out from the formula.
        int damage;
    } cases[] = {
        {"mine of 50 at 200 m", true, 50, -20, -20, 200, false, false, 6},
        {"a minesweeper takes nothing", true, 50, -20, -20, 200, false, true, 0},
        {"outside the blast", true, 50, -20, -20, 450, false, false, 0},
        {"torpedo below a ship at the surface", false, 150, -30, 0, 100, false, false, 99},
        {"torpedo below an aircraft", false, 150, -30, 500, 100, true, false, 0},
    };
    for (const Case& c : cases) {
        DamageFixture f;
        const int16_t weaponEntity = f.db.AddTorpedo("Blast");
        ObjectRecord* w = f.db.ObjectOf(weaponEntity);
        w->strength = c.warhead;
        if (c.mine)
            w->category = kCategoryMine;
        const int16_t target = c.aircraft ? f.Aircraft(kTypePlane, 400, 20000) : f.Ship();
        // Enough strength for the target to outlive any blast in the table, so the strength lost
        // equals the damage done.
        f.db.ObjectOf(target)->strength = 20000;
        if (c.sweeper)
            f.db.ObjectOf(target)->roles[6] = 1;
        f.Start();
        SimWorld& world = f.engine.World();
        SimPlatform* weapon = f.Make(weaponEntity, 0, 0, c.weaponZ);
        SimPlatform* victim = f.Make(target, c.targetDistance, 0, c.targetZ);
        world.AddPlatform(weapon, false);
        world.AddPlatform(victim, false);
        const double dz = c.targetZ - c.weaponZ;
        // The slant distance is cut to whole metres before use: 100 m across and 30 m up give
        // 104.4, taken as 104.
        const double d = std::trunc(std::sqrt(c.targetDistance * c.targetDistance + dz * dz));
        // The radius is four times the warhead but at least 400 m: a warhead of 50 reaches 400 and
        // one of 150 reaches 600. The two rules meet at 100.
        const double radius = c.warhead < 100 ? 400.0 : 4.0 * c.warhead;
        int expected = c.damage;
        // For the torpedo below the ship this is (496 / 600) cubed * 151 = 85.3, cut to 85. The
        // mine's fixed 6 follows the same rule: 0.5 cubed * 51 = 6.375.
        if (expected == 99) // the cube of the share of the radius left, of W + 1
            expected = static_cast<int>(std::pow((radius - d) / radius, 3) * (c.warhead + 1));
        weapon->Explode(nullptr, true, 0);
        EXPECT_EQ(20000 - victim->strength, expected) << c.what;
        // The flag only marks the weapon; the object is deleted later by its update event, which
        // does not run here, so it can still be read.
        EXPECT_TRUE(weapon->flags & SimPlatform::kRemoved) << c.what;
        if (expected > 0) {
            EXPECT_EQ(victim->lastHitSource, weapon->engineId) << c.what;
        }
    }
}

TEST(PlatformDamage, ABlastSkipsWhatAnEarlierHitRemoved)
{
    DamageFixture f;
    const int16_t weaponEntity = f.db.AddTorpedo("Blast");
    f.db.ObjectOf(weaponEntity)->strength = 500;
    const int16_t other = f.db.AddTorpedo("Neighbour");
    f.db.ObjectOf(other)->category = kCategoryMine; // removed by its first hit
    f.Start();
    SimWorld& world = f.engine.World();
    SimPlatform* weapon = f.Make(weaponEntity, 0, 0, -10);
    world.AddPlatform(weapon, false);
    SimPlatform* first = f.Make(other, 50, 0, -10);
    SimPlatform* second = f.Make(other, 60, 0, -10);
    world.AddPlatform(first, false);
    world.AddPlatform(second, false);
    // Marked before the blast but still in the world, so the blast has to pass over it itself.
    first->SetRemoved(12);
    weapon->Explode(nullptr, true, 0);
    EXPECT_EQ(first->lastHitSource, -1) << "a platform already marked for removal is skipped";
    // The second mine shows that the blast carries on past the skipped one and does not stop
    // there.
    EXPECT_EQ(second->lastHitSource, weapon->engineId);
    EXPECT_TRUE(second->flags & SimPlatform::kRemoved) << "a mine hit is removed at once";
}

} // namespace

namespace {

// Two frigates in a running world: platform 1 hunts platform 2.
struct DeathRig {
    DeathRig()
    {
        const int16_t ship = db.AddFrigate("Kestrel");
        StartEngineOnTerrain(engine, db, clock, sea);
        for (int32_t id : {1, 2}) {
            MsgCreatePlatform m{};
            m.header.id = id;
            m.entityIndex = ship;
            m.flags = kCreateSimulated;
            m.side = static_cast<uint8_t>(id - 1);
            m.y = id == 2 ? 6000 : 0;
            m.launchTimeOrGuide = -1;
            // Each platform is created before it is activated, and both before the simulation
            // starts; the queue is read in that order.
            WriteEngineMsg(*engine.ToEngineQueue(), m);
            MsgActivatePlatform a{};
            a.header.id = id;
            WriteEngineMsg(*engine.ToEngineQueue(), a);
        }
        WriteEngineMsg(*engine.ToEngineQueue(), MsgStartSim{});
        // The messages take effect only when the engine runs, so the platforms can be looked up
        // only after this.
        run.RunTo(2);
        hunter = engine.World().FindPlatform(1);
        victim = engine.World().FindPlatform(2);
    }
    GameDatabaseBuilder db;
    DrawnSea sea;
    FakeTimeManager clock;
    SimEngine engine;
    // Holds references to the engine and the clock, so it must be declared after both.
    EngineClockRun run{engine, clock};
    SimPlatform* hunter = nullptr;
    SimPlatform* victim = nullptr;
};

} // namespace

// At the first update after its death, what tracks or targets the platform hears of its end:
// the hunter's contact of it is lost, a tactic and an order aimed at it let go, a detonation due
// on it goes; its own contact of the hunter stays, and the engine steps the hull afresh.
TEST(PlatformDamage, TheFirstUpdateAfterDeathTellsWhatTracksOrTargetsThePlatform)
{
    DeathRig r;
    ASSERT_TRUE(r.hunter && r.victim);
    DetectionReport report;
    report.sensorKind = Sensor::kRadar;
    report.strength = 80;
    // A platform that holds a contact of the other already keeps its own and refuses the new one.
    auto fresh = std::make_unique<Track>(r.hunter, r.victim, report);
    // True means the hunter has taken the track over, so the unique_ptr must let go. On refusal it
    // keeps the track and deletes it.
    if (r.hunter->AddTargetTrack(fresh.get()))
        fresh.release();
    Track* contact = r.hunter->FindOwnTrackOf(2);
    ASSERT_NE(contact, nullptr);
    auto tactic = std::make_unique<Tactic>(100, "Close");
    tactic->Activate(r.hunter, r.victim, 0);
    auto* order = new OrderRecord(r.hunter);
    order->command = 3;
    order->target = r.victim;
    // The link ties the order to the victim so that word of its death can reach it, as
    // DelayedDamageEvent does in its constructor.
    order->Link(r.victim);
    r.hunter->userOrders.Append(order);
    // The event belongs to no one here: it deletes itself when it executes or when its platform's
    // end is told. It is due in 100 s and the test runs for less than 32 more, so its absence
    // later must come from the notice.
    new DelayedDamageEvent(r.engine.Events(), r.engine.World().now + 100, *r.victim, 1);
    auto freshOwn = std::make_unique<Track>(r.victim, r.hunter, report);
    if (r.victim->AddTargetTrack(freshOwn.get()))
        freshOwn.release();
    Track* ownContact = r.victim->FindOwnTrackOf(1);
    ASSERT_NE(ownContact, nullptr);

    r.victim->TakeDamage(60000, 1, false, 0, 0);
    ASSERT_TRUE(r.victim->flags & SimPlatform::kDead);
    // TakeDamage only flags the death; TellLinksOfDeath is called from the platform's update
    // event, so the links must still stand here.
    EXPECT_EQ(contact->tracked, r.victim) << "nothing is told before the update";
    EXPECT_EQ(tactic->target, r.victim);
    // The serial is kept and not the pointer, because the old event is deleted and a new one could
    // be given the same address.
    const uint64_t oldStep = r.victim->motionStepEvent->Serial();
    // Without fixed stepping updates come one second apart, so 1.5 s takes in at least one.
    r.run.RunTo(r.engine.World().now + 1.5);

    // The update clears this flag before telling the links, so later updates do not tell them
    // again.
    EXPECT_FALSE(r.victim->controlFlags & SimPlatform::kDiedSinceUpdate);
    EXPECT_EQ(contact->tracked, nullptr);
    EXPECT_TRUE(contact->lost);
    EXPECT_EQ(tactic->target, nullptr);
    EXPECT_EQ(tactic->action, Tactic::kActionNone);
    int liveOrders = 0;
    r.hunter->userOrders.Rewind();
    // A cancelled order may stay in the list marked kDead, so the live ones are counted and not
    // the length of the list.
    while (OrderRecord* o = r.hunter->userOrders.Next())
        liveOrders += !(o->flags & OrderRecord::kDead);
    EXPECT_EQ(liveOrders, 0) << "the order on it is cancelled";
    int delayed = 0;
    r.engine.Events().ForEachInSaveOrder([&](ScheduledEvent& e) { delayed += e.Type() == DelayedDamageEvent::kType; });
    EXPECT_EQ(delayed, 0);
    EXPECT_TRUE(r.victim->targets.Contains(ownContact));
    EXPECT_EQ(ownContact->owner, r.victim);
    EXPECT_EQ(ownContact->tracked, r.hunter);
    // Fatal if null, because the next check reads through the pointer.
    ASSERT_NE(r.victim->motionStepEvent, nullptr);
    EXPECT_NE(r.victim->motionStepEvent->Serial(), oldStep) << "a fresh motion step";
    EXPECT_NE(r.victim->updateEvent, nullptr);
    // The hull sinks on; its removal later finds nothing left to tell.
    r.run.RunTo(r.engine.World().now + 30);
    // A dead hull stays in the world until kRemoved is set; only then does its update event remove
    // it.
    EXPECT_EQ(r.engine.World().FindPlatform(2), r.victim);
}
