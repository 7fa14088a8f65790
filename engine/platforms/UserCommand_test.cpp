// The player's orders as the engine runs them: at a buoy drop point a platform with buoys left
// puts a passive and an active sonar buoy into the water under it.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "engine/core/EngineTesting.h"
#include "engine/core/GameDatabaseBuilder.h"
#include "engine/core/OrderRecord.h"
#include "engine/core/SimEngine.h"
#include "engine/platforms/PlatformMotion.h"
#include "engine/platforms/SearchPattern.h"
#include "engine/platforms/Sensor.h"
#include "engine/platforms/SimPlatform.h"
#include "engine/platforms/UserCommand.h"
#include "engine/platforms/WaypointTactic.h"

namespace {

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
        std::fill(std::begin(o.sensors), std::end(o.sensors), int16_t(-1));
        if (c.sonars) {
            o.sensors[0] = db.AddSensor("Dipper", Sensor::kPassiveSonar, 8000, 10);
            o.sensors[1] = db.AddSensor("Pinger", Sensor::kActiveSonar, 6000, 10);
        }
        SimEngine engine;
        StartEngineWith(engine, db);
        SimPlatform* p = SimPlatform::Create(engine, helo, 1, false);
        p->Motion()->InitMotion(3000, 4000, 100, 0, 0, 0);
        p->buoysLeft = c.buoys;
        AddRoutePoint(*p, p->userOrders, 1, 9000, 9000, 0, 0, -1);
        OrderRecord* drop = AddRoutePoint(*p, p->userOrders, kPointBuoyDrop, 3000, 4000, 0, 0, -1);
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
            EXPECT_EQ(s->position[2], -10.0) << c.what;
            EXPECT_TRUE(s->on) << c.what;
        }
        ASSERT_EQ(kinds.size(), c.dropped) << c.what;
        if (c.dropped == 2) {
            EXPECT_EQ(kinds[0], Sensor::kPassiveSonar);
            EXPECT_EQ(kinds[1], Sensor::kActiveSonar);
        }
        engine.World().DeletePlatform(p);
    }
}

} // namespace
