// The player's orders as the engine runs them: at a buoy drop point a platform with buoys left
// puts a passive and an active sonar buoy into the water under it; a cover order puts the jammers
// at the masthead, pointed at the contact.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/core/EngineTesting.h"
#include "engine/core/GameDatabaseBuilder.h"
#include "engine/core/OrderRecord.h"
#include "engine/core/SimEngine.h"
#include "engine/platforms/PlatformMotion.h"
#include "engine/platforms/SearchPattern.h"
#include "engine/platforms/Sensor.h"
#include "engine/platforms/SimPlatform.h"
#include "engine/platforms/Track.h"
#include "engine/platforms/UserCommand.h"
#include "engine/platforms/WaypointTactic.h"

namespace {

// Runs a single tactic step with the platform already on the drop point, once for each loadout. A
// drop costs one of buoysLeft although two sensors go into the water, so 2 becomes 1. With no
// buoys left, or no sonar class to make one from, the count stays as it was.
TEST(UserOrders, ABuoyDropPointPutsAPassiveAndAnActiveBuoyUnderThePlatform)
{
    struct Case {
        const char* what;
        bool sonars;
        int32_t buoys;
        size_t dropped;
        int32_t left;
    } cases[] = {
        {"two buoys left", true, 2, 2, 1},
        {"none left", true, 0, 0, 0},
        {"no sonar classes aboard", false, 2, 0, 2},
    };
    for (const Case& c : cases) {
        GameDatabaseBuilder db;
        const int16_t helo = db.AddAircraft("Lynx");
        ObjectRecord& o = *db.ObjectOf(helo);
        // Emptying the slots first leaves just the sonars added below, so the last case has no
        // class a buoy could be made from.
        std::fill(std::begin(o.sensors), std::end(o.sensors), int16_t(-1));
        if (c.sonars) {
            o.sensors[0] = db.AddSensor("Dipper", Sensor::kPassiveSonar, 8000, 10);
            o.sensors[1] = db.AddSensor("Pinger", Sensor::kActiveSonar, 6000, 10);
        }
        SimEngine engine;
        StartEngineWith(engine, db);
        SimPlatform* p = SimPlatform::Create(engine, helo, 1, false);
        // The same x and y as the drop point, so the distance to it is 0 and one step is enough to
        // arrive.
        p->Motion()->InitMotion(3000, 4000, 100, 0, 0, 0);
        p->buoysLeft = c.buoys;
        AddRoutePoint(*p, p->userOrders, 1, 9000, 9000, 0, 0, -1);
        OrderRecord* drop = AddRoutePoint(*p, p->userOrders, kPointBuoyDrop, 3000, 4000, 0, 0, -1);
        // The platform's own sonars share the list and the kinds with the buoys, so the sensors
        // present before the step are noted by pointer to tell the new ones apart.
        std::vector<Sensor*> before;
        p->sensors.Rewind();
        while (Sensor* s = p->sensors.Next())
            before.push_back(s);

        UserCommandTactic tactic;
        tactic.Execute(*p, 1.0);

        EXPECT_EQ(drop->kind, kPointStation) << c.what;
        EXPECT_NE(p->userOrders.First(), drop) << c.what << ": the point went to the end";
        EXPECT_EQ(p->buoysLeft, c.left) << c.what;
        std::vector<int32_t> kinds;
        p->sensors.Rewind();
        while (Sensor* s = p->sensors.Next()) {
            if (std::find(before.begin(), before.end(), s) != before.end())
                continue;
            kinds.push_back(s->kind);
            EXPECT_TRUE(s->operatingFlags & SensorBase::kFixedPosition) << c.what;
            EXPECT_EQ(s->position[0], 3000) << c.what;
            EXPECT_EQ(s->position[1], 4000) << c.what;
            // The platform is at height 100, but a buoy's z is its own depth and does not depend
            // on that height.
            EXPECT_EQ(s->position[2], -10.0) << c.what;
            EXPECT_TRUE(s->on) << c.what;
        }
        // An ASSERT, because a wrong count must end the test before kinds[0] and kinds[1] are read
        // below.
        ASSERT_EQ(kinds.size(), c.dropped) << c.what;
        if (c.dropped == 2) {
            EXPECT_EQ(kinds[0], Sensor::kPassiveSonar);
            EXPECT_EQ(kinds[1], Sensor::kActiveSonar);
        }
        engine.World().DeletePlatform(p);
    }
}

// Platform and contact are 3000 apart in x and 4000 in y, a 3-4-5 triangle: range 5000 and bearing
// atan2(3000, 4000), which is 36.87 degrees clockwise from the y axis.
TEST(UserOrders, CoverPutsEveryJammerAtTheMastheadPointedAtTheContact)
{
    GameDatabaseBuilder db;
    const int16_t prowler = db.AddAircraft("Prowler");
    const int16_t ship = db.AddFrigate("Picket");
    ObjectRecord& o = *db.ObjectOf(prowler);
    std::fill(std::begin(o.sensors), std::end(o.sensors), int16_t(-1));
    o.sensors[0] = db.AddSensor("Nose", Sensor::kRadar, 90000, 5);
    o.sensors[1] = db.AddSensor("Long", Sensor::kJammer, 40000, 5);
    o.sensors[2] = db.AddSensor("Short", Sensor::kJammer, 30000, 5);
    for (int16_t i : {o.sensors[1], o.sensors[2]}) {
        db.sensors[static_cast<size_t>(i)].mountX = 3; // the mount's own place does not count
        db.sensors[static_cast<size_t>(i)].mountBearing = 90;
    }
    o.heightAboveWater = 5;
    SimEngine engine;
    StartEngineWith(engine, db);
    SimPlatform* p = SimPlatform::Create(engine, prowler, 1, false);
    p->Motion()->InitMotion(1000, 2000, 3000, 10, 0, 0);
    SimPlatform* q = SimPlatform::Create(engine, ship, 2, false);
    q->Motion()->InitMotion(4000, 6000, 0, 0, 0, 0);
    Track contact(q, 0);
    auto* order = new OrderRecord(p);
    order->command = kUserCover;
    order->target = &contact;
    order->Link(&contact);
    p->userOrders.Append(order);

    UserCommandTactic tactic;
    tactic.Execute(*p, 1.0);

    const double mastZ = 3000 + p->Motion()->topHeight;
    // The contact lies at height 0, so the jammers look down: the drop is the whole masthead
    // height over the level range of 5000, which makes the angle negative.
    const double elevation = std::atan2(-mastZ, 5000.0) * 180 / M_PI;
    int jammers = 0;
    p->sensors.Rewind();
    while (Sensor* s = p->sensors.Next()) {
        if (s->kind != Sensor::kJammer)
            continue;
        ++jammers;
        EXPECT_EQ(s->position[0], 1000);
        EXPECT_EQ(s->position[1], 2000);
        EXPECT_NEAR(s->position[2], mastZ, 1e-9);
        EXPECT_NEAR(s->pointingAzimuth, 36.8699, 1e-3);
        EXPECT_NEAR(s->pointingElevation, elevation, 1e-6);
    }
    // Without this count the loop above would also pass if it met no jammer.
    EXPECT_EQ(jammers, 2);
    // A top height above 0 makes the z check tell the masthead from the platform's own height.
    EXPECT_GT(p->Motion()->topHeight, 0);
    // The order points at contact, a local of this test, so the orders go before the platforms and
    // the track do.
    p->userOrders.Clear();
    engine.World().DeletePlatform(p);
    engine.World().DeletePlatform(q);
}

} // namespace
