// Jamming aircraft: which of their contacts' radars they choose to cover, and when they change.
#include <gtest/gtest.h>

#include "engine/core/EngineTesting.h"
#include "engine/core/GameDatabaseBuilder.h"
#include "engine/core/OrderRecord.h"
#include "engine/core/SimEngine.h"
#include "engine/core/SimWorld.h"
#include "engine/platforms/SideCommand.h"
#include "engine/platforms/SimPlatform.h"
#include "engine/platforms/UserCommand.h"

namespace {

struct JamSea {
    JamSea()
    {
        jammer = db.AddAircraft("Prowler");
        db.ObjectOf(jammer)->sensors[0] = db.AddSensor("Jammer", Sensor::kJammer, 60000, 5);
        plain = db.AddAircraft("Hawk");
        for (int32_t range : {20000, 40000, 60000, 80000}) {
            const int16_t ship = db.AddFrigate("Picket");
            ObjectRecord& o = *db.ObjectOf(ship);
            for (int16_t& s : o.sensors)
                s = -1;
            o.sensors[0] = db.AddSensor("Search Radar", Sensor::kRadar, range, 4);
            ships.push_back(ship);
        }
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
        DispatchToEngineMessages(engine);
        return engine.World().FindPlatform(id);
    }
    // A contact of the platform on a radar ship that radiates; jammed by someone else when asked.
    Track* Contact(SimPlatform& own, SimPlatform& ship, bool jammed)
    {
        Sensor* radar = ship.sensors.First();
        radar->on = 1;
        radar->damaged = 0;
        radar->jamLevel = jammed ? 40 : 0;
        radar->jammedUntil = jammed ? engine.World().now + 60 : 0;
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
        while (OrderRecord* o = p.userOrders.Next())
            if (!(o->flags & OrderRecord::kDead) && o->command == kUserCover) {
                covered = static_cast<Track*>(o->target);
                ++live;
            }
        EXPECT_LE(live, 1);
        return covered;
    }

    GameDatabaseBuilder db;
    DrawnSea sea;
    FakeTimeManager clock;
    SimEngine engine;
    int16_t jammer = 0, plain = 0;
    std::vector<int16_t> ships; // radars of 20, 40, 60 and 80 km
};

TEST(JamTarget, CoversTheStrongestRadarAndKeepsOneHeldJammed)
{
    JamSea f;
    SimPlatform* j = f.Add(1, f.jammer, 0, 0);
    SimPlatform* weak = f.Add(2, f.ships[0], 1, 10000);
    SimPlatform* strong = f.Add(3, f.ships[1], 1, 20000);
    SimPlatform* stronger = f.Add(4, f.ships[2], 1, 30000);
    SimPlatform* strongest = f.Add(5, f.ships[3], 1, 40000);
    ASSERT_TRUE(j && weak && strong && stronger && strongest);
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
    j->SelectJamTarget();
    EXPECT_EQ(f.Covered(*j), strongTrack) << "its own target stays while held jammed";

    Track* strongerTrack = f.Contact(*j, *stronger, false);
    j->SelectJamTarget();
    EXPECT_EQ(f.Covered(*j), strongerTrack) << "a stronger radar nobody jams takes over";
    EXPECT_NE(weakTrack, nullptr);
}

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
        f.engine.World().Side(0)->computerPlayer = c.computerPlayed ? 1 : 0;
        f.Contact(*a, *ship, false);
        a->SelectJamTarget();
        EXPECT_EQ(f.Covered(*a) != nullptr, c.chooses) << c.what;
    }
}

} // namespace
