// The motion controller's save record: a round trip keeps the platform's motion, and a short or
// bad record changes nothing.
#include <gtest/gtest.h>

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
    std::vector<uint8_t> withLookAhead = saved;
    const size_t image = saved.size() - 2 - (TerrainLookAhead::kImageBytes + 10 * TerrainLookAhead::kSampleBytes);
    ASSERT_EQ(withLookAhead[image - 4], 1); // the marker
    withLookAhead[image] = 9;               // samples of another count
    MemorySaveStream bad(withLookAhead);
    EXPECT_FALSE(b->Motion()->Restore(bad, 0x77));
    EXPECT_EQ(Image(*b->Motion()), before);
}

} // namespace
