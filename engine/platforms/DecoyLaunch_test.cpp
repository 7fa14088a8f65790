// Decoys: which launcher may put out which store, and where each kind of launcher leaves it.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/core/EngineTesting.h"
#include "engine/core/GameDatabaseBuilder.h"
#include "engine/core/OrderRecord.h"
#include "engine/core/SimEngine.h"
#include "engine/core/SimWorld.h"
#include "engine/platforms/PlatformMotion.h"
#include "engine/platforms/SimPlatform.h"
#include "simshared/NavMath.h"

namespace {

// Each test case starts from a fresh world with three launchers and five stores, paired by the
// bits of storeByte: LaunchDecoy needs at least one bit in common. The submarine has 0x1 for
// Bubble, the ship 0x2, 0x4 and 0x8 for Chaff, Noise and Towfish, and the jet 0x10 for Flare. So
// the submarine asked for Chaff (0x1 against 0x2) is refused.
struct DecoySea {
    DecoySea()
    {
        sub = db.AddSubmarine("Varg");
        // The lengths fix the stern offsets expected below: half of 80 puts the bubble 40 m behind
        // the submarine's centre, and half of the ship's 120 plus 50 m of tow puts the towed decoy
        // at 110.
        db.ObjectOf(sub)->length = 80;
        db.ObjectOf(sub)->storeByte = 0x1;
        ship = db.AddFrigate("Kestrel");
        db.ObjectOf(ship)->length = 120;
        db.ObjectOf(ship)->storeByte = 0x2 | 0x4 | 0x8;
        jet = db.AddAircraft("Jet");
        db.ObjectOf(jet)->storeByte = 0x10;
        bubble = Store("Bubble", 0x1);
        chaff = Store("Chaff", 0x2);
        noise = Store("Noise", 0x4);
        towed = Store("Towfish", 0x8);
        flare = Store("Flare", 0x10);
        StartEngineOnTerrain(engine, db, clock, sea);
        // The ring range has a random part of up to 50 m, so a fixed seed makes each run draw the
        // same numbers.
        engine.Random()->Seed(5);
    }
    int16_t Store(const char* name, uint8_t bits)
    {
        const int16_t e = db.AddEntity(name, db.AddObject(name, kCategoryWeapon, kTypeCountermeasure));
        db.ObjectOf(e)->storeByte = bits;
        return e;
    }
    // Ids count up from 1 within one DecoySea. Every platform made here is on side 1, the threat
    // too, which does not matter because LaunchDecoy takes nothing but a bearing from it.
    SimPlatform* Make(int16_t entity, double x, double y, double z, double heading, double knots)
    {
        SimPlatform* p = SimPlatform::Create(engine, entity, ++lastId, false);
        p->SetSide(1);
        p->Motion()->InitMotion(x, y, z, heading, 0, 0);
        p->Motion()->SetSpeedKnots(knots);
        engine.World().AddPlatform(p, true);
        return p;
    }

    // The order of these members matters: they are destroyed from last to first, so the run and
    // the engine go before the clock, the sea and the database they were given.
    GameDatabaseBuilder db;
    DrawnSea sea;
    FakeTimeManager clock;
    SimEngine engine;
    EngineClockRun run{engine, clock};
    int16_t sub = 0, ship = 0, jet = 0, bubble = 0, chaff = 0, noise = 0, towed = 0, flare = 0;
    int32_t lastId = 0;
};

MotionState StateOf(SimPlatform& p)
{
    MotionState s;
    p.GetState(s);
    return s;
}

TEST(Decoy, EachLauncherPutsItsStoreWhereItsKindGoes)
{
    DecoySea f;
    f.run.Start();
    f.run.RunTo(2.0);
    // A submarine just under the surface heading east at 5 kn, a ship heading north with its
    // threat due north of it, a jet heading east; the rows run in order on the one world.
    SimPlatform* sub = f.Make(f.sub, 0, 0, -2, 90, 5);
    SimPlatform* ship = f.Make(f.ship, 20000, 0, 0, 0, 0);
    SimPlatform* threat = f.Make(f.sub, 20000, 8000, -100, 180, 0);
    SimPlatform* jet = f.Make(f.jet, 40000, 0, 3000, 90, 0);
    enum Placement { Refused, Offset, Ring };
    struct Case {
        const char* what;
        SimPlatform* launcher;
        int16_t store;
        Placement placement;
        double dx, dy, z; // Offset: from the launcher; Ring: z only
        double heading;   // of the decoy's motion
        bool carried;
    } cases[] = {
        {"submarine: from the stern, astern, no shallower than 15 ft", sub, f.bubble, Offset, -40, 0, -4.572, 270, false},
        {"a store the submarine does not carry", sub, f.chaff, Refused, 0, 0, 0, 0, false},
        {"ship's chaff: out on the threat's bearing + 60, 100 ft up", ship, f.chaff, Ring, 0, 0, 30.48, 60, false},
        {"ship's water decoy: the same ring, 100 ft down", ship, f.noise, Ring, 0, 0, -30.48, 60, false},
        {"ship's towed decoy: 50 m behind the stern at 15 ft, carried", ship, f.towed, Offset, 0, -110, -4.572, 0, true},
        {"a second towed decoy while the first is out", ship, f.towed, Refused, 0, 0, 0, 0, false},
        {"jet: from where it is, back along its heading", jet, f.flare, Offset, 0, 0, 3000, 270, false},
    };
    SimPlatform* subDecoy = nullptr;
    // The rows depend on their order: the second Towfish is refused because the first one cleared
    // the ship's kTowed.
    for (const Case& c : cases) {
        const MotionState from = StateOf(*c.launcher);
        // Read before the launch, since launching the towed store clears this flag on the ship.
        const bool towedBefore = c.launcher->flags & SimPlatform::kTowed;
        SimPlatform* d = c.launcher->LaunchDecoy(c.store, threat);
        if (c.placement == Refused) {
            EXPECT_EQ(d, nullptr) << c.what;
            continue;
        }
        ASSERT_NE(d, nullptr) << c.what;
        // The first row that launches is the submarine's, so this keeps its decoy for the check of
        // movement at the end.
        if (!subDecoy)
            subDecoy = d;
        EXPECT_TRUE(f.engine.World().platforms.Contains(d)) << c.what;
        EXPECT_TRUE(d->announced) << c.what;
        EXPECT_EQ(d->side, 1) << c.what;
        EXPECT_EQ(d->host, c.launcher) << c.what;
        EXPECT_EQ(d->entityIndex, c.store) << c.what;
        EXPECT_EQ(d->CarryingHost() != nullptr, c.carried) << c.what;
        const MotionState s = StateOf(*d);
        if (c.placement == Offset) {
            EXPECT_NEAR(s.x - from.x, c.dx, 1e-6) << c.what;
            EXPECT_NEAR(s.y - from.y, c.dy, 1e-6) << c.what;
        } else {
            // The threat bears 0 from the ship, so the ring lies at 0 + 60 degrees, 175 m out plus
            // a random part below 50 m.
            const double range = Range2D(s.x - from.x, s.y - from.y);
            EXPECT_GE(range, 175.0) << c.what;
            EXPECT_LT(range, 225.0) << c.what;
            EXPECT_NEAR(BearingTo(s.x - from.x, s.y - from.y), 60.0, 1e-6) << c.what;
            // The ship lies still, so the decoy's velocity is the push alone and its climb angle
            // equals the launch pitch of 45 degrees, up or down.
            EXPECT_NEAR(AngleDiff(c.z > 0 ? 45.0 : -45.0, d->Motion()->climbAngle), 0.0, 1e-6) << c.what;
        }
        EXPECT_NEAR(s.z, c.z, 1e-6) << c.what;
        // For the submarine, 5 kn east is about 2.6 m/s and the push is 15 m/s astern. That leaves
        // some 12.4 m/s westwards, hence heading 270.
        EXPECT_NEAR(d->Motion()->GetHeading(), c.heading, 1e-6) << c.what;
        if (c.carried) {
            EXPECT_TRUE(towedBefore) << c.what;
            EXPECT_TRUE(d->flags & SimPlatform::kTowed) << c.what;
            EXPECT_FALSE(c.launcher->flags & SimPlatform::kTowed) << "the ship hands its towed store over";
            EXPECT_NEAR(s.heading, from.heading, 1e-6) << "a towed decoy lies along its ship";
        }
    }
    // The free decoys move off along their headings; the towed one keeps its place astern.
    const double x0 = StateOf(*subDecoy).x;
    f.run.RunTo(4.0);
    // At about 12.4 m/s two seconds would carry it some 25 m, so the bound of 10 m leaves room for
    // a change of speed.
    EXPECT_LT(StateOf(*subDecoy).x, x0 - 10) << "astern, westwards";
}

// A platform that cannot launch now puts nothing out, whatever it carries.
TEST(Decoy, NothingLeavesAPlatformAboardRemovedOrParked)
{
    struct Case {
        const char* what;
        uint32_t flags;
        int32_t approachState; // of a first mission order; -1 none
        bool launches;
    } cases[] = {
        {"free and flying", 0, -1, true},
        {"carried", SimPlatform::kCarried, -1, false},
        {"marked for removal", SimPlatform::kRemoved, -1, false},
        {"parked on its airstrip", 0, 4, false},
        {"past the airstrip's states", 0, 5, true},
    };
    // A new world for each row keeps one row's flags and orders from reaching the next. The values
    // 4 and 5 lie on either side of the limit that LaunchDecoy tests in the first mission order.
    for (const Case& c : cases) {
        DecoySea f;
        f.run.Start();
        SimPlatform* jet = f.Make(f.jet, 0, 0, 3000, 0, 0);
        jet->flags |= c.flags;
        if (c.approachState >= 0) {
            auto* order = new OrderRecord(jet);
            order->firstValue = c.approachState;
            jet->missionOrders.Append(order);
        }
        EXPECT_EQ(jet->LaunchDecoy(f.flare, nullptr) != nullptr, c.launches) << c.what;
        jet->flags &= ~c.flags;
    }
}

} // namespace
