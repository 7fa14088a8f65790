// Command channels: scheduling, superseding, cancelling, expiry, compaction and replay order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "simshared/motion/MotionModel.h"

namespace {

using namespace MotionChannel;

// A body at the origin heading east (bearing 90), level.
MotionInit East()
{
    MotionInit init;
    init.heading = 90;
    return init;
}

// Finished or discarded commands may stay in the array as done slots, so its size is not the
// number of live commands.
int LiveCount(const MotionModel& m, int c)
{
    int n = 0;
    for (const MotionCommand& cmd : m.commands[c])
        n += cmd.done ? 0 : 1;
    return n;
}

// Starts are compared exactly, which works because the tests look up the same constants they
// scheduled. The pointer goes into the channel's vector, so use it before scheduling again.
const MotionCommand* LiveAt(const MotionModel& m, int c, double start)
{
    for (const MotionCommand& cmd : m.commands[c])
        if (!cmd.done && cmd.start == start)
            return &cmd;
    return nullptr;
}

TEST(MotionCommands, OpenEndedCommandIsEndedByTheNextOne)
{
    MotionModel m(3, 0, nullptr);
    // A duration of -1.0 makes the command open-ended; its end also reads -1.0 until a later
    // command cuts it.
    m.ScheduleCommand(10, -1.0, SetHeadRad, 100);
    m.ScheduleCommand(20, -1.0, SetHeadRad, 200);
    ASSERT_EQ(LiveCount(m, SetHeadRad), 2);
    EXPECT_EQ(LiveAt(m, SetHeadRad, 10)->end, 20);
    EXPECT_EQ(LiveAt(m, SetHeadRad, 20)->end, -1.0);

    // A second open-ended command at the same start replaces the first.
    m.ScheduleCommand(20, -1.0, SetHeadRad, 300);
    ASSERT_EQ(LiveCount(m, SetHeadRad), 2);
    EXPECT_EQ(LiveAt(m, SetHeadRad, 20)->value, 300);
}

TEST(MotionCommands, EarlierCommandDiscardsLaterOnes)
{
    MotionModel m(3, 0, nullptr);
    m.ScheduleCommand(30, 5, VelX, 1);
    m.ScheduleCommand(40, 5, VelX, 2);
    // This one would end at 25, before either of the others starts, yet both go: what counts is
    // their later start, not an overlap.
    m.ScheduleCommand(20, 5, VelX, 3);
    EXPECT_EQ(LiveCount(m, VelX), 1);
    ASSERT_NE(LiveAt(m, VelX, 20), nullptr);
    // Slots come in fours, padded with done ones, and commandCount counts slots, not live
    // commands.
    EXPECT_EQ(m.commands[VelX].size() % 4, 0u);
    EXPECT_EQ(m.commandCount[VelX], m.commands[VelX].size());
}

TEST(MotionCommands, SchedulingInThePastRewindsFirst)
{
    MotionModel m(3, 0, nullptr);
    m.ScheduleCommand(0, -1.0, VelX, 10);
    // Runs from 80 to 90, so y gains 10 * 5 = 50, while x at 100 is 10 * 100 = 1000.
    m.ScheduleCommand(80, 10, SetAbsVelY, 5);
    EXPECT_NEAR(m.GetX(100), 1000, 1e-9);
    EXPECT_NEAR(m.GetY(100), 50, 1e-9);

    // Stopping at 50 winds the model back first; it then agrees with a model that never ran ahead.
    m.ScheduleCommand(50, -1.0, VelX, 0);
    // Gets all three commands before its first read, so it never has to undo anything.
    MotionModel fresh(3, 0, nullptr);
    fresh.ScheduleCommand(0, -1.0, VelX, 10);
    fresh.ScheduleCommand(80, 10, SetAbsVelY, 5);
    fresh.ScheduleCommand(50, -1.0, VelX, 0);
    // The times jump back and forth so that both models are also wound backward between reads.
    for (double t : {100.0, 40.0, 60.0, 85.0, 20.0, 120.0}) {
        EXPECT_NEAR(m.GetX(t), fresh.GetX(t), 1e-9) << t;
        EXPECT_NEAR(m.GetY(t), fresh.GetY(t), 1e-9) << t;
    }
    // x stops at 50 s, 10 * 50 = 500. The y command is on another channel, so it survives although
    // it starts after 50.
    EXPECT_NEAR(m.GetX(100), 500, 1e-9);
    EXPECT_NEAR(m.GetY(100), 50, 1e-9);
    EXPECT_NEAR(m.GetX(40), 400, 1e-9);
}

TEST(MotionCommands, InstantCommandLeavesItsValueInForce)
{
    MotionModel m(3, 0, nullptr);
    m.ScheduleCommand(5, 0, SetHeadRad, 100);
    m.ApplyCommands(10);
    EXPECT_EQ(m.pathHeadingRadius, 100);
}

TEST(MotionCommands, InstantPitchPairLevelsForwardAndRestoresBackward)
{
    MotionModel m(3, 0, nullptr);
    m.SetP(0, 12);
    m.ScheduleCommand(10, 0, SetP, 12);
    m.ScheduleCommand(10, 0, SetP, 0);
    // Reading 20, 5 and then 15 crosses the pair at 10 forward, backward and forward again.
    EXPECT_NEAR(m.GetPitch(20), 0, 1e-12);
    EXPECT_NEAR(m.GetPitch(5), 12, 1e-12);
    EXPECT_NEAR(m.GetPitch(15), 0, 1e-12);
}

TEST(MotionCommands, CarriedAccelerationIsCutForwardAndRestoredBackward)
{
    MotionModel m(3, 0, nullptr);
    m.SetAcc(0, 2);
    // Carries the same 2 that is already in force. Past 5 the acceleration is gone and speed stays
    // at 2 * 5 = 10; back at 3 it acts again, giving 2 * 3 = 6. An instant SetHeadRad, by
    // contrast, leaves its value in force.
    m.ScheduleCommand(5, 0, SetAcc, 2);
    EXPECT_NEAR(m.GetSpeed(10), 10, 1e-12);
    EXPECT_NEAR(m.GetSpeed(3), 6, 1e-12);
    EXPECT_NEAR(m.GetSpeed(8), 10, 1e-12);
}

TEST(MotionCommands, TimedTurnTurnsThenFliesStraight)
{
    const MotionInit init = East();
    MotionModel m(3, 0, &init);
    m.ScheduleCommand(0, -1.0, SetVel, 10);
    // About 157.1 m of arc, so 15.7 s.
    const double quarter = std::acos(-1.0) * 100 / 2 / 10; // a quarter circle of radius 100 at 10 m/s
    m.ScheduleCommand(0, quarter, SetHeadRad, 100);
    m.ScheduleCommand(0, quarter, SetObjHeadRad, 100);
    EXPECT_NEAR(m.GetHeading(quarter), 0, 1e-9); // port from east is north
    EXPECT_NEAR(m.GetX(quarter), 100, 1e-9);
    // The circle's centre is (0, 100), so the quarter turn from the origin ends at (100, 100).
    // Another 50 s north at 10 m/s adds 500 to y.
    EXPECT_NEAR(m.GetY(quarter), 100, 1e-9);
    EXPECT_NEAR(m.GetHeading(quarter + 50), 0, 1e-9);
    EXPECT_NEAR(m.GetX(quarter + 50), 100, 1e-9);
    EXPECT_NEAR(m.GetY(quarter + 50), 600, 1e-9);
    // The end of a timed turn puts the radius back to 0.
    EXPECT_EQ(m.pathHeadingRadius, 0);
}

// A setter that asks for a later replay while one runs.
class ReentrantModel : public MotionModel {
public:
    ReentrantModel() : MotionModel(3, 0, nullptr) {}
    void SetX(double t, double v) override
    {
        MotionModel::SetX(t, v);
        // Called while the replay to 1.5 is running. If it were obeyed, the command at 2 would set
        // y to 7 and appliedUntil would become 100.
        ApplyCommands(100);
    }
};

TEST(MotionCommands, ReplayIgnoresReentry)
{
    ReentrantModel m;
    m.ScheduleCommand(1, 0, SetX, 5);
    m.ScheduleCommand(2, 0, SetY, 7);
    m.ApplyCommands(1.5);
    EXPECT_EQ(m.state.x, 5);
    EXPECT_EQ(m.state.y, 0);
    EXPECT_EQ(m.appliedUntil, 1.5);
}

TEST(MotionCommands, CompactionShrinksOnlySparseArrays)
{
    struct Case {
        size_t slots;
        size_t expected;
    };
    // Five live commands would fit in 8 slots, yet 16 is expected to shrink to 12, and the 12 and
    // 8 slot arrays to keep their size.
    for (const Case& c : {Case{16, 12}, Case{12, 12}, Case{8, 8}}) {
        MotionModel m(3, 0, nullptr);
        std::vector<MotionCommand>& slots = m.commands[VelY];
        // New slots count as done by default: five are made live below and the rest are expected
        // to be done at the end.
        slots.resize(c.slots);
        // The slots are written directly here, so the count must be matched by hand.
        m.commandCount[VelY] = static_cast<uint16_t>(c.slots);
        // Gaps at 1, 3 and 5 make compaction move commands; start = k then shows that their order
        // was kept.
        const int live[5] = {0, 2, 4, 6, 7};
        for (int k = 0; k < 5; ++k) {
            MotionCommand& cmd = slots[live[k]];
            cmd.done = 0;
            cmd.start = k;
            cmd.end = k + 0.5;
            cmd.channel = VelY;
        }
        m.CompactCommands(VelY);
        EXPECT_EQ(slots.size(), c.expected) << c.slots;
        EXPECT_EQ(m.commandCount[VelY], c.expected);
        for (int k = 0; k < 5; ++k) {
            EXPECT_FALSE(slots[k].done);
            EXPECT_EQ(slots[k].start, k);
        }
        for (size_t k = 5; k < slots.size(); ++k)
            EXPECT_TRUE(slots[k].done);
    }
}

TEST(MotionCommands, ExpiryDropsOldCommandsButKeepsUnsentWhileMirroring)
{
    MotionModel m(3, 0, nullptr);
    m.ScheduleCommand(0, 1, VelX, 1);
    m.ExpireCommands(VelX, 1000);
    EXPECT_EQ(LiveCount(m, VelX), 0);

    MotionModel mirrored(3, 0, nullptr);
    // Comes before scheduling because it marks the commands already present as sent, which would
    // hide the difference between the two below.
    mirrored.StartMirroring();
    mirrored.ScheduleCommand(0, 1, VelX, 1, false);
    // Differs from the VelX command in its last argument, true, which marks it as sent and lets it
    // expire.
    mirrored.ScheduleCommand(0, 1, VelY, 1, true);
    mirrored.ExpireCommands(VelX, 1000);
    mirrored.ExpireCommands(VelY, 1000);
    EXPECT_EQ(LiveCount(mirrored, VelX), 1);
    EXPECT_EQ(LiveCount(mirrored, VelY), 0);
}

TEST(MotionCommands, StartMirroringMarksEverythingSent)
{
    MotionModel m(3, 0, nullptr);
    m.ScheduleCommand(5, 1, VelX, 1);
    m.ScheduleCommand(6, -1.0, SetVel, 3);
    m.StartMirroring();
    EXPECT_TRUE(m.mirroring);
    EXPECT_TRUE(LiveAt(m, VelX, 5)->sent);
    EXPECT_TRUE(LiveAt(m, SetVel, 6)->sent);
    // Set by hand so that the clearing by StopMirroring can be seen.
    m.depthPending = m.courseChange.pending = 1;
    EXPECT_FALSE(m.StopMirroring());
    EXPECT_FALSE(m.mirroring);
    EXPECT_FALSE(m.depthPending);
    EXPECT_FALSE(m.courseChange.pending);
}

TEST(MotionCommands, CancelStopsRunningAndDropsLaterCommands)
{
    MotionModel m(3, 0, nullptr);
    m.ScheduleCommand(0, 10, SetPitchRad, 50);
    m.ScheduleCommand(10, 0, SetPitchRad, 60);
    m.ScheduleCommand(10, 10, SetPitchRad, 70);
    EXPECT_TRUE(m.CancelChannel(SetPitchRad, 5));
    EXPECT_EQ(LiveCount(m, SetPitchRad), 1);
    // The running command is cut from 10 to 5, and the two that start at 10 are dropped.
    EXPECT_EQ(LiveAt(m, SetPitchRad, 0)->end, 5);
    // Nothing on the channel reaches past 5 any more, so a second cancel has nothing to change.
    EXPECT_FALSE(m.CancelChannel(SetPitchRad, 5));
    EXPECT_FALSE(m.CancelChannel(SetRollRad, 5));
    m.ApplyCommands(8);
    EXPECT_EQ(m.pathPitchRadius, 0);
}

// A mirror hears the engine's cancel after it has already run past it: the cancel must cut the
// command where the engine did, not where the mirror happened to be.
TEST(MotionCommands, ACancelHeardLateAgreesWithOneHeardInTime)
{
    struct Case {
        // The late model has run well past the cancel, just past it, past both commands, or
        // exactly to it.
        double ranTo, cancelAt;
    } cases[] = {{30, 12}, {12.5, 12}, {100, 0.5}, {12, 12}};
    for (const Case& c : cases) {
        MotionModel late(3, 0, nullptr), timely(3, 0, nullptr);
        for (MotionModel* m : {&late, &timely}) {
            m->ScheduleCommand(0, 20, VelZ, 2);
            m->ScheduleCommand(40, 10, VelZ, -1);
        }
        // 2 m/s for up to 20 s, then -1 m/s from 40 to 50. For ranTo 30 that is 40; for 100 it is
        // 40 - 10 = 30.
        const double climbed = 2 * std::min(c.ranTo, 20.0) - std::clamp(c.ranTo - 40, 0.0, 10.0);
        EXPECT_NEAR(late.GetZ(c.ranTo), climbed, 1e-9);
        late.CancelChannel(VelZ, c.cancelAt);
        timely.CancelChannel(VelZ, c.cancelAt);
        for (double t : {c.ranTo, c.cancelAt, 60.0, 5.0})
            EXPECT_NEAR(late.GetZ(t), timely.GetZ(t), 1e-9) << "ran to " << c.ranTo << ", cancelled at " << c.cancelAt << ", read at " << t;
        // The command at 40 starts after every cancel time and is dropped, leaving the climb up to
        // the cancel: 2 * 12 = 24, or 2 * 0.5 = 1.
        EXPECT_NEAR(late.GetZ(60), 2 * c.cancelAt, 1e-9);
    }
}

TEST(MotionCommands, OutOfRangeChannelsAreIgnored)
{
    MotionModel m(3, 0, nullptr);
    m.ScheduleCommand(0, 1, -1, 5);
    m.ScheduleCommand(0, 1, 28, 5);
    EXPECT_FALSE(m.CancelChannel(99, 0));
    for (int c = 0; c < kCount; ++c)
        EXPECT_TRUE(m.commands[c].empty());
}

TEST(MotionCommands, HasCommandFindsOpenEndedMatch)
{
    MotionModel m(3, 0, nullptr);
    m.ScheduleCommand(4, -1.0, SetVel, 3);
    m.ScheduleCommand(4, 2, VelX, 1);
    EXPECT_TRUE(m.HasCommand(4, -1.0, SetVel, 3));
    // Start, duration, channel and value must all match: here the value differs, below the
    // duration.
    EXPECT_FALSE(m.HasCommand(4, -1.0, SetVel, 2));
    EXPECT_TRUE(m.HasCommand(4, 2, VelX, 1));
    EXPECT_FALSE(m.HasCommand(4, 3, VelX, 1));
}

TEST(MotionCommands, SpeedEventsAreReportedOncePerSeries)
{
    MotionModel m(3, 0, nullptr);
    m.ScheduleCommand(2, 3, SetAcc2, 1);
    // More series than the stamp has values: the event must still be found by a fresh series.
    for (int series = 0; series < 40; ++series) {
        // Events are marked as reported per stamp, so a new stamp makes them visible again. Within
        // one series the start at 2 comes first, then the end at 2 + 3 = 5, then nothing.
        const uint8_t stamp = m.NextQueryStamp();
        MotionCommand cmd;
        bool isStart = false;
        ASSERT_TRUE(m.FindNextEvent(stamp, 0, 10, cmd, isStart)) << series;
        EXPECT_TRUE(isStart);
        ASSERT_TRUE(m.FindNextEvent(stamp, 0, 10, cmd, isStart));
        EXPECT_FALSE(isStart);
        EXPECT_EQ(cmd.end, 5);
        EXPECT_FALSE(m.FindNextEvent(stamp, 0, 10, cmd, isStart));
    }
}

TEST(MotionCommands, ProjectSpeedFollowsTheSchedule)
{
    MotionModel m(3, 0, nullptr);
    m.ScheduleCommand(0, 4, SetAcc2, 1); // jerk 1 for 4 s
    // ProjectSpeed takes no stamp argument, so a fresh series is opened before it.
    m.NextQueryStamp();
    double time = 0, jerk = 0, acc = 0, speed = 0;
    m.ProjectSpeed(6, time, jerk, acc, speed);
    // Time stops at the last event, 4, not at the 6 asked for. There the acceleration is 1 * 4 = 4
    // and the speed 4 * 4 / 2 = 8; the remaining 2 s add 4 * 2, giving 16.
    EXPECT_EQ(time, 4);
    EXPECT_NEAR(acc, 4, 1e-12);
    EXPECT_NEAR(speed, 8 + 4 * 2, 1e-12);
    EXPECT_EQ(m.bodyVelocity[1], 0); // the model itself is untouched
}

} // namespace
