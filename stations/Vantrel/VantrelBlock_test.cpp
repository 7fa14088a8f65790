// The saved block: its exact bytes, the round trip, and the values the reader refuses.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>

#include "stations/Vantrel/ContactSolutionModel.h"
#include "stations/Vantrel/VantrelBlock.h"

namespace {

// Checks the saved block and the crew's tail through their write and read functions. A golden file
// gives the expected bytes and GoldenModel the same values as fields, so writing is compared with
// the file, and reading is checked by writing the result out again. Other tests patch bytes at
// fixed offsets, or push fields to extremes, and look at what the model holds after the read. The
// crew tests run an original and a restored model side by side and compare their timing and random
// draws.
std::vector<uint8_t> VantrelGolden()
{
    std::ifstream in(VELMORA_TEST_DIR "/VantrelBlock_golden.bin", std::ios::binary);
    // A file that cannot be opened gives an empty vector, not an error, so the size assertion in a
    // test is what reports it.
    return {std::istreambuf_iterator<char>(in), {}};
}

// The fractions are multiples of a quarter or a half, which doubles hold exactly, so the byte
// comparison depends on no rounding.
void GoldenModel(ContactSolutionModel& m)
{
    m.window = 1200;
    m.selected = 2;
    m.previousSelected = 1;
    m.mergeIndex = 0;
    m.previousMerge = 3;
    m.contactSelected = 1;
    PlotState& p = m.plot;
    p.lockBearing = 1;
    p.lockCourse = 0;
    p.lockRange = 1;
    p.lockSpeed = 0;
    p.centredOnce = 1;
    p.speed = 12.5;
    p.course = 45.25;
    p.bearing = 300.5;
    p.range = 8000.75;
    p.reference = {1234.5, -5678.25};
    p.zoom = 5;
    p.centre = {100.5, -200.25};
    p.tailSx = 10;
    p.tailSy = 20;
    p.headSx = 30;
    p.headSy = 40;
    p.cursorRange = 5000;
    p.cursorBearing = 270;
    p.tail = {1.5, 2.5};
    p.head = {3.5, 4.5};
    p.somethingDrawn = 0;
    p.latest = 900.5;
    p.earliest = 300.25;
    p.referenceTime = 950;
}

TEST(VantrelBlock, WritesTheFieldsInTheirOrder)
{
    ContactSolutionModel m;
    GoldenModel(m);
    const std::vector<uint8_t> golden = VantrelGolden();
    ASSERT_EQ(golden.size(), kVantrelBlockBytes);
    EXPECT_EQ(WriteVantrelBlock(m), golden);
}

TEST(VantrelBlock, ReadsBackEqualAndMarksTheListsStale)
{
    ContactSolutionModel back;
    const std::vector<uint8_t> golden = VantrelGolden();
    ASSERT_TRUE(ReadVantrelBlock(back, golden.data(), golden.size()));
    // Writing the restored model again compares each stored field at once, without listing them
    // here.
    EXPECT_EQ(WriteVantrelBlock(back), golden);
    // A fresh model has this flag at 0, so the 1 can only come from the read.
    EXPECT_EQ(back.listsStale, 1);
}

TEST(VantrelBlock, UnusableValuesKeepTheDefaults)
{
    std::vector<uint8_t> block = VantrelGolden();
    ASSERT_EQ(block.size(), kVantrelBlockBytes);
    const double nan = std::numeric_limits<double>::quiet_NaN(), zero = 0;
    const int32_t oddWindow = 700;
    // The fields are packed without padding: six doubles from speed at 26 put zoom at 26 + 48 =
    // 74. The copies go through memcpy because such offsets are not aligned for a double.
    std::memcpy(block.data(), &oddWindow, 4);
    std::memcpy(block.data() + 26, &nan, 8); // speed
    std::memcpy(block.data() + 74, &zero, 8); // zoom
    ContactSolutionModel m;
    ASSERT_TRUE(ReadVantrelBlock(m, block.data(), block.size()));
    // 700 is not an accepted window, so the default of 600 stays.
    EXPECT_EQ(m.window, 600);
    EXPECT_EQ(m.plot.speed, 10);
    EXPECT_EQ(m.plot.zoom, 2.5);
    // Course lies between the two spoiled fields and still comes through: a bad value costs only
    // its own field, not the block.
    EXPECT_EQ(m.plot.course, 45.25);

    ContactSolutionModel untouched;
    // One byte short refuses the whole block, and the stale flag shows that the model was not
    // marked as loaded.
    EXPECT_FALSE(ReadVantrelBlock(untouched, block.data(), block.size() - 1));
    EXPECT_EQ(untouched.listsStale, 0);
}

TEST(VantrelBlock, IndexesOutsideTheRebuiltListsAreCleared)
{
    ContactSolutionModel m;
    std::vector<uint8_t> golden = VantrelGolden();
    const int32_t far = 1000000;
    // Offsets 4 and 12 hold selected and mergeIndex. The read accepts the large values, and the
    // test looks at them only after a tick has rebuilt the lists.
    std::memcpy(golden.data() + 4, &far, 4);
    std::memcpy(golden.data() + 12, &far, 4);
    ASSERT_TRUE(ReadVantrelBlock(m, golden.data(), golden.size()));
    std::vector<_Action> out;
    m.TimerTick(out); // no contacts: the lists are empty
    EXPECT_EQ(m.contactSelected, 0);
    EXPECT_EQ(m.selected, 0);
    EXPECT_EQ(m.mergeIndex, 0);
    EXPECT_EQ(m.SelectedTrack(), nullptr);
}

TEST(VantrelBlock, ScreenPointsFarOffTheScreenAreBroughtIn)
{
    ContactSolutionModel m;
    GoldenModel(m);
    m.plot.tailSx = std::numeric_limits<int32_t>::min();
    m.plot.headSx = std::numeric_limits<int32_t>::max();
    m.plot.headSy = -7;
    const std::vector<uint8_t> block = WriteVantrelBlock(m);
    ContactSolutionModel back;
    ASSERT_TRUE(ReadVantrelBlock(back, block.data(), block.size()));
    // The limit is 16777216 pixels either way. A small negative such as -7 is off the screen too
    // but within the limit, so it is kept.
    EXPECT_EQ(back.plot.tailSx, -(1 << 24));
    EXPECT_EQ(back.plot.headSx, 1 << 24);
    EXPECT_EQ(back.plot.headSy, -7);
}

} // namespace

namespace {

// Ticks until the crew's pass (the count goes back to 0); how many ticks that took.
int32_t TicksToPass(ContactSolutionModel& m, double& clock)
{
    // Four tries are one more than the longest wait, which is three ticks from a count of 0; -1
    // means that no pass came.
    for (int32_t n = 1; n <= 4; ++n) {
        clock += 1;
        std::vector<_Action> out;
        m.TimerTick(out);
        if (m.ticksSinceUpdate == 0)
            return n;
    }
    return -1;
}

} // namespace

TEST(VantrelCrew, ACrewReadBackPassesAtTheSameTickAndDrawsTheSameNumbers)
{
    for (int32_t ticks : {0, 1, 2}) {
        double clock = 40;
        ContactSolutionModel m;
        m.block.gameClock = &clock;
        m.random.Seed(99 + static_cast<unsigned>(ticks));
        // One draw moves the generator away from its seed, so restoring the seed alone would not
        // pass.
        m.random.Next();
        m.ticksSinceUpdate = ticks;
        m.lastClock = clock;
        const std::vector<uint8_t> crew = WriteVantrelCrew(m);
        ASSERT_EQ(crew.size(), kVantrelCrewBytes);
        ContactSolutionModel back;
        back.block.gameClock = &clock;
        back.random.Seed(1);
        ASSERT_TRUE(ReadVantrelCrew(back, crew.data(), crew.size()));
        EXPECT_EQ(back.lastClock, 40);
        // TicksToPass advances the clock it is given, so each model needs its own copy to start
        // from the same time.
        double clockBack = clock;
        back.block.gameClock = &clockBack;
        // A count of 2 leaves one tick to go, a count of 0 leaves three.
        EXPECT_EQ(TicksToPass(back, clockBack), 3 - ticks);
        EXPECT_EQ(TicksToPass(m, clock), 3 - ticks);
        // Drawn after both passes, so a pass that used up a different number of draws would show
        // here as well.
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(back.random.Next(), m.random.Next());
    }
}

TEST(VantrelCrew, AShortTailOrACountNoCrewReachesLeavesTheModelAsItWas)
{
    ContactSolutionModel m;
    m.ticksSinceUpdate = 2;
    m.lastClock = 7.5;
    std::vector<uint8_t> crew = WriteVantrelCrew(m);
    std::vector<std::vector<uint8_t>> refused = {{crew.begin(), crew.end() - 1}, crew, crew, crew};
    // The count is stored low byte first from byte 0, so byte 0 sets its value and the top bit of
    // byte 3 its sign. The clock follows at byte 4.
    refused[1][0] = 3;    // three ticks pass at once
    refused[2][3] = 0x80; // a negative count
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::memcpy(refused[3].data() + 4, &nan, 8);
    for (const std::vector<uint8_t>& r : refused) {
        ContactSolutionModel untouched;
        untouched.random.Seed(5);
        EXPECT_FALSE(ReadVantrelCrew(untouched, r.data(), r.size()));
        // A refusal must come before anything is stored: count, clock and random state all keep
        // what they had.
        EXPECT_EQ(untouched.ticksSinceUpdate, 0);
        EXPECT_EQ(untouched.lastClock, -1);
        EXPECT_EQ(untouched.random.State(), 5u);
    }
}
