// The motion controller's save record: a round trip keeps the platform's motion, and a short or
// bad record changes nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "engine/core/EngineTesting.h"
#include "engine/core/GameDatabaseBuilder.h"
#include "engine/core/GameMessageHandler.h"
#include "engine/core/SimEngine.h"
#include "engine/platforms/PlatformMotion.h"
#include "platform/ByteIO.h"
#include "simshared/motion/MemorySaveStream.h"

namespace {

std::vector<uint8_t> Image(const PlatformMotion& m)
{
    MemorySaveStream s;
    EXPECT_TRUE(m.Save(s, 0x77));
    return s.Bytes();
}

TEST(PlatformMotion, SaveRecordRoundTripsAndRefusesWhatIsShort)
{
    GameDatabaseBuilder db;
    const int16_t sub = db.AddSubmarine("Varg");
    SimEngine engine;
    StartEngineWith(engine, db);
    SimPlatform* a = SimPlatform::Create(engine, sub, 1, false);
    SimPlatform* b = SimPlatform::Create(engine, sub, 2, false);
    ASSERT_TRUE(a && b);
    PlatformMotion& m = *a->Motion();
    m.InitMotion(100, 200, -80, 45, 0, 0);
    m.OrderSpeed(12, 0);
    m.OrderCourseRudder(120, 0);
    m.fixedStepping = true;
    m.fuel = 1234.5;
    engine.World().now = 30.0;

    const std::vector<uint8_t> saved = Image(m);
    MemorySaveStream in(saved);
    ASSERT_TRUE(b->Motion()->Restore(in, 0x77));
    EXPECT_EQ(in.Position(), saved.size());
    EXPECT_EQ(Image(*b->Motion()), saved);
    MotionState sa, sb;
    a->GetState(sa);
    b->GetState(sb);
    EXPECT_EQ(sa.x, sb.x);
    EXPECT_EQ(sa.heading, sb.heading);
    EXPECT_TRUE(b->Motion()->fixedStepping);
    EXPECT_EQ(b->Motion()->fuel, 1234.5);

    // The submarine's look-ahead travels with it.
    ASSERT_TRUE(b->Motion()->lookahead);
    EXPECT_EQ(b->Motion()->lookahead->sampleCount, 10);

    // Cut anywhere, or with a look-ahead image it cannot take: the controller stays as it was.
    const std::vector<uint8_t> before = Image(*b->Motion());
    for (size_t n = 0; n < saved.size(); n += 97) {
        MemorySaveStream cut(std::vector<uint8_t>(saved.begin(), saved.begin() + static_cast<long>(n)));
        EXPECT_FALSE(b->Motion()->Restore(cut, 0x77)) << n;
        EXPECT_EQ(Image(*b->Motion()), before) << n;
    }
    // A value of the record that is not a number (its power, fuel, a velocity, its last step's
    // time, its last height) refuses it the same way.
    for (size_t at : {size_t(0), size_t(40), size_t(72), size_t(216), size_t(272)}) {
        std::vector<uint8_t> bad = saved;
        const double nan = std::numeric_limits<double>::quiet_NaN();
        std::memcpy(bad.data() + at, &nan, 8);
        MemorySaveStream notANumber(bad);
        EXPECT_FALSE(b->Motion()->Restore(notANumber, 0x77)) << at;
        EXPECT_EQ(Image(*b->Motion()), before) << at;
    }
    std::vector<uint8_t> withLookAhead = saved;
    const size_t image = saved.size() - 2 - (TerrainLookAhead::kImageBytes + 10 * TerrainLookAhead::kSampleBytes);
    ASSERT_EQ(withLookAhead[image - 4], 1); // the marker
    withLookAhead[image] = 9;               // samples of another count
    MemorySaveStream bad(withLookAhead);
    EXPECT_FALSE(b->Motion()->Restore(bad, 0x77));
    EXPECT_EQ(Image(*b->Motion()), before);
}

// The controller keeps the record's weight as it is; the propulsion takes a weight of 0 as 1 and
// a negative one as a hundredth of its size. A plane banks to hold its heading from the start.
TEST(PlatformMotion, RecordWeightKeptAndPlanesHoldHeading)
{
    GameDatabaseBuilder db;
    const int16_t ship = db.AddFrigate("Kestrel");
    const int16_t plane = db.AddAircraft("Harrier");
    SimEngine engine;
    StartEngineWith(engine, db);
    struct Case {
        int32_t weight;
        double divisor;
    } cases[] = {{3500, 3500}, {0, 1}, {-500, 5}};
    int32_t id = 0;
    for (const Case& c : cases) {
        db.ObjectOf(ship)->weight = c.weight;
        SimPlatform* p = SimPlatform::Create(engine, ship, ++id, false);
        ASSERT_NE(p, nullptr);
        PlatformMotion& m = *p->Motion();
        EXPECT_EQ(m.weight, c.weight);
        EXPECT_DOUBLE_EQ(m.PowerAt(20, 0), 1000 * std::min(m.dragFactor, 0.8) * m.frontalArea * 400 / c.divisor)
            << c.weight;
        EXPECT_TRUE(std::isfinite(m.EnduranceRange())) << c.weight;
    }
    SimPlatform* a = SimPlatform::Create(engine, plane, ++id, false);
    SimPlatform* s = SimPlatform::Create(engine, ship, ++id, false);
    ASSERT_TRUE(a && s);
    const RollManeuver& roll = a->Motion()->Model().roll;
    EXPECT_EQ(roll.headingHold, 1);
    EXPECT_DOUBLE_EQ(roll.radius, a->Motion()->turningRadius / 2);
    EXPECT_NEAR(roll.target, a->Motion()->maxPitch * M_PI / 180, 1e-12);
    EXPECT_EQ(s->Motion()->Model().roll.headingHold, 0);
}

} // namespace
