// Jamming aircraft: which of their contacts' radars they choose to cover, and when they change.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "engine/core/EngineTesting.h"
#include "engine/core/GameDatabaseBuilder.h"
#include "engine/core/OrderRecord.h"
#include "engine/core/SimEngine.h"
#include "engine/core/SimWorld.h"
#include "engine/platforms/SideCommand.h"
#include "engine/platforms/SimPlatform.h"
#include "engine/platforms/UserCommand.h"

namespace {

// Runs SelectJamTarget and UpdateRadarState in a small engine world with a jammer aircraft, a
// plain one and four frigate types that differ in radar range. Tests create platforms through the
// engine's message queue, hand the aircraft contacts directly, and read its choice back from its
// user orders. The jammer learns of jamming through the kRadarJammed mark, so a test that changes
// jamLevel or jammedUntil has to call UpdateRadarState before SelectJamTarget can see the change.
struct JamSea {
    JamSea()
    {
        jammer = db.AddAircraft("Prowler");
        db.ObjectOf(jammer)->sensors[0] = db.AddSensor("Jammer", Sensor::kJammer, 60000, 5);
        plain = db.AddAircraft("Hawk");
        for (int32_t range : {20000, 40000, 60000, 80000}) {
            const int16_t ship = db.AddFrigate("Picket");
            ObjectRecord& o = *db.ObjectOf(ship);
            // The slots are emptied first, so the radar put in slot 0 is the ship's one sensor and
            // its range alone decides how strong the ship is.
            for (int16_t& s : o.sensors)
                s = -1;
            o.sensors[0] = db.AddSensor("Search Radar", Sensor::kRadar, range, 4);
            ships.push_back(ship);
        }
        // The engine is started once these records are in place; a test that adds more afterwards
        // has to send the database addresses again.
        StartEngineOnTerrain(engine, db, clock, sea);
    }
    SimPlatform* Add(int32_t id, int16_t entity, int side, double x)
    {
        MsgCreatePlatform m{};
        m.header.id = id;
        m.entityIndex = entity;
        m.side = static_cast<uint8_t>(side);
        m.flags = kCreateSimulated;
        m.x = x;
        m.y = 30000;
        m.depthFeet = entity == jammer || entity == plain ? 10000 : 0;
        m.launchTimeOrGuide = -1;
        WriteEngineMsg(*engine.ToEngineQueue(), m);
        MsgActivatePlatform a{};
        a.header.id = id;
        WriteEngineMsg(*engine.ToEngineQueue(), a);
        // Both messages are handled here, so the platform can be looked up on the next line. The
        // result may be null, which the callers assert against.
        DispatchToEngineMessages(engine);
        return engine.World().FindPlatform(id);
    }
    // A contact of the platform on a radar ship that radiates; jammed by someone else when asked.
    Track* Contact(SimPlatform& own, SimPlatform& ship, bool jammed)
    {
        // The first sensor is the radar, because the constructor gave these ships no other.
        Sensor* radar = ship.sensors.First();
        radar->on = 1;
        radar->damaged = 0;
        radar->jamLevel = jammed ? 40 : 0;
        // The jamming runs out 60 seconds from now; a test that moves the time on by 61 is past
        // it.
        radar->jammedUntil = jammed ? engine.World().now + 60 : 0;
        ship.UpdateRadarState(); // as the ship's update keeps it
        auto* t = new Track(&ship, engine.World().now);
        own.AddTargetTrack(t);
        return t;
    }
    // The track of the one live COVER order, or null when there is none; more than one fails.
    static Track* Covered(SimPlatform& p)
    {
        Track* covered = nullptr;
        int live = 0;
        p.userOrders.Rewind();
        // Dead orders are passed over, so a cancelled order that is still in the list is not
        // mistaken for a second choice.
        while (OrderRecord* o = p.userOrders.Next())
            if (!(o->flags & OrderRecord::kDead) && o->command == kUserCover) {
                covered = static_cast<Track*>(o->target);
                ++live;
            }
        // Changing target without cancelling the old order would leave two live ones and fail
        // here.
        EXPECT_LE(live, 1);
        return covered;
    }

    GameDatabaseBuilder db;
    DrawnSea sea;
    FakeTimeManager clock;
    // Declared after the database, sea and clock it is started on, so it is destroyed before them.
    SimEngine engine;
    int16_t jammer = 0, plain = 0;
    std::vector<int16_t> ships; // radars of 20, 40, 60 and 80 km
};

// The covered radar goes from 40 km to 60 km. The 80 km one is a contact from the second step on
// but stays jammed, so it does not win.
TEST(JamTarget, CoversTheStrongestRadarAndKeepsOneHeldJammed)
{
    JamSea f;
    SimPlatform* j = f.Add(1, f.jammer, 0, 0);
    SimPlatform* weak = f.Add(2, f.ships[0], 1, 10000);
    SimPlatform* strong = f.Add(3, f.ships[1], 1, 20000);
    SimPlatform* stronger = f.Add(4, f.ships[2], 1, 30000);
    SimPlatform* strongest = f.Add(5, f.ships[3], 1, 40000);
    ASSERT_TRUE(j && weak && strong && stronger && strongest);
    // SelectJamTarget returns at once for a side the engine does not play, so this is checked
    // before the choices are.
    ASSERT_TRUE(j->SideIsComputerPlayed());

    // Each step adds a contact (or jams the covered one) and names the track covered after it.
    Track* weakTrack = f.Contact(*j, *weak, false);
    Track* strongTrack = f.Contact(*j, *strong, false);
    j->SelectJamTarget();
    EXPECT_EQ(f.Covered(*j), strongTrack) << "the stronger of two radars";
    EXPECT_TRUE(j->flags & SimPlatform::kJamOrder);

    f.Contact(*j, *strongest, true);
    j->SelectJamTarget();
    EXPECT_EQ(f.Covered(*j), strongTrack) << "a radar someone else jams is left alone";

    Sensor* covered = strong->sensors.First();
    covered->jamLevel = 40;
    covered->jammedUntil = f.engine.World().now + 60;
    // Turns the two sensor fields into the platform's jammed mark, which is what SelectJamTarget
    // tests; without this call the step would prove nothing about a jammed target.
    strong->UpdateRadarState();
    j->SelectJamTarget();
    EXPECT_EQ(f.Covered(*j), strongTrack) << "its own target stays while held jammed";

    // 60 km beats the covered 40 km, so the old order has to be cancelled and a new one made.
    Track* strongerTrack = f.Contact(*j, *stronger, false);
    j->SelectJamTarget();
    EXPECT_EQ(f.Covered(*j), strongerTrack) << "a stronger radar nobody jams takes over";
    EXPECT_NE(weakTrack, nullptr);
}

// The radar state a platform's update keeps: its best radar that is on and working, its reach
// cut by the share jammed, that radar's band and arc, and the jammed mark.
TEST(RadarState, TheBestWorkingRadarCutWhileJammed)
{
    struct Radar {
        int32_t range;
        bool on, damaged;
        uint8_t jamLevel;
        // Half the arc in degrees: 45 gives an arc of 90, while 0 stands for all round and gives
        // 360.
        double arcHalfWidth;
    };
    // The range and arc are what UpdateRadarState should leave on the platform. A jam level of 60
    // takes 60 % off the reach, so 60000 becomes 24000. The cut comes before the comparison:
    // beside a clear 40000 radar the cut one loses, yet the platform still carries the jammed
    // mark.
    struct Case {
        const char* what;
        std::vector<Radar> radars;
        double range, arc;
        bool jammed;
    } cases[] = {
        {"one all round", {{40000, true, false, 0, 0}}, 40000, 360, false},
        {"the longer of two, its arc", {{20000, true, false, 0, 0}, {60000, true, false, 0, 45}}, 60000, 90, false},
        {"off and damaged ones count nothing", {{60000, false, false, 0, 0}, {80000, true, true, 0, 0}, {20000, true, false, 0, 0}}, 20000, 360, false},
        {"jammed to 40 %", {{60000, true, false, 60, 0}}, 24000, 360, true},
        {"a jammed one under a clear one", {{60000, true, false, 60, 0}, {40000, true, false, 0, 0}}, 40000, 360, true},
        {"none", {}, 0, 0, false},
    };
    for (const Case& c : cases) {
        JamSea f;
        const int16_t ship = f.db.AddFrigate("Picket");
        ObjectRecord& o = *f.db.ObjectOf(ship);
        std::fill(std::begin(o.sensors), std::end(o.sensors), int16_t(-1));
        for (size_t i = 0; i < c.radars.size(); ++i) {
            o.sensors[i] = f.db.AddSensor("Radar", Sensor::kRadar, c.radars[i].range, 4);
            // Frequencies start at 3000, so the later check on radarValueA shows that the band
            // came from one of these radars and was not left at zero.
            f.db.sensors.back().lowFrequency = 3000 + static_cast<int32_t>(i);
            f.db.sensors.back().arcHalfWidth = static_cast<int32_t>(c.radars[i].arcHalfWidth);
        }
        // The ship and its radars were added after the engine was started, so the table addresses
        // go out again. They are queued ahead of the create message that Add sends, and are
        // handled before it.
        WriteEngineMsg(*f.engine.ToEngineQueue(), f.db.Addresses());
        SimPlatform* p = f.Add(2, ship, 1, 0);
        ASSERT_NE(p, nullptr) << c.what;
        size_t i = 0;
        p->sensors.Rewind();
        while (Sensor* s = p->sensors.Next()) {
            // Relies on the platform listing its sensors in the order of the record's slots.
            const Radar& r = c.radars[i++];
            s->on = r.on;
            s->damaged = r.damaged;
            s->jamLevel = r.jamLevel;
            // Set on radars with jam level 0 too: the cases that expect no mark show that a
            // running time alone does not count as jamming.
            s->jammedUntil = f.engine.World().now + 30;
        }
        p->UpdateRadarState();
        EXPECT_NEAR(p->radarRange, c.range, 1e-6) << c.what;
        EXPECT_EQ(p->radarArc, c.arc) << c.what;
        EXPECT_EQ((p->flags & SimPlatform::kRadarJammed) != 0, c.jammed) << c.what;
        if (c.range > 0) {
            EXPECT_GE(p->radarValueA, 3000) << c.what;
        }
        // One second past the 30 set above.
        f.engine.World().now += 31; // the jamming is over
        p->UpdateRadarState();
        EXPECT_FALSE(p->flags & SimPlatform::kRadarJammed) << c.what;
    }
}

// A jammer passes over a radar its platform's last update found jammed, whoever jams it, and
// takes it once an update finds the jamming over.
TEST(JamTarget, ARadarJammedAtItsPlatformsLastUpdateIsPassedOver)
{
    JamSea f;
    SimPlatform* j = f.Add(1, f.jammer, 0, 0);
    SimPlatform* ship = f.Add(2, f.ships[1], 1, 10000);
    ASSERT_TRUE(j && ship);
    Track* track = f.Contact(*j, *ship, true);
    j->SelectJamTarget();
    EXPECT_EQ(f.Covered(*j), nullptr);
    // The jamming ended at 60 seconds, but the time is moved by hand and no platform update runs,
    // so the mark from the earlier update still stands.
    f.engine.World().now += 61;
    j->SelectJamTarget();
    EXPECT_EQ(f.Covered(*j), nullptr) << "its platform has not looked again";
    // This update clears the mark, and the next selection takes the radar.
    ship->UpdateRadarState();
    j->SelectJamTarget();
    EXPECT_EQ(f.Covered(*j), track);
}

// The second and third cases each change one condition of the first. The contact is a working,
// unjammed radar, so a missing order can be put down to that condition.
TEST(JamTarget, OnlyJammersTheEnginePlaysChoose)
{
    struct Case {
        const char* what;
        bool jammer, computerPlayed;
        bool chooses;
    } cases[] = {
        {"a jammer of a side the engine plays", true, true, true},
        {"an aircraft without a jammer", false, true, false},
        {"a jammer of the game's side", true, false, false},
    };
    for (const Case& c : cases) {
        JamSea f;
        SimPlatform* a = f.Add(1, c.jammer ? f.jammer : f.plain, 0, 0);
        SimPlatform* ship = f.Add(2, f.ships[0], 1, 10000);
        ASSERT_TRUE(a && ship) << c.what;
        // Set before the selection, because SelectJamTarget asks about the side at the time of the
        // call.
        f.engine.World().Side(0)->computerPlayer = c.computerPlayed ? 1 : 0;
        f.Contact(*a, *ship, false);
        a->SelectJamTarget();
        EXPECT_EQ(f.Covered(*a) != nullptr, c.chooses) << c.what;
    }
}

} // namespace
