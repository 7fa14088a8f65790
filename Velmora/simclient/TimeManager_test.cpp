// The shared game clock on a hand-driven clock: steps, the 300 s limit, pauses, the engine's
// pause request, channels before a restart, the second channel, the lock and the start hour.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "Utils/HiResClock.h"
#include "Velmora/simclient/TimeManager.h"
#include "platform/Clock.h"
#include "platform/DebugSink.h"

namespace {

// Each test drives a TimeManager on a hand-moved clock, so elapsed milliseconds are exact and the
// resulting times can be worked out on paper. The usual path is reset, add a channel, Resync, move
// the clock, call AdvanceChannel, then read the channel's record and the manager's total. The
// first channel added moves the shared total and a second one copies it, so the order of the
// AddChannel calls decides their roles. The later tests switch to stepped time, where advances
// count instead of the clock, and cover the handing of steps to an engine thread and the restoring
// of a saved sum.
class TimeManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The members are built before SetUp runs, so the manual clock is already in place here. A
        // TimeManager holds no usable state until Reset.
        ASSERT_TRUE(InitHiResClock());
        tm.Reset(false);
    }
    // The game's channel, started.
    ClockChannel* StartGameChannel()
    {
        ClockChannel* c = tm.AddChannel();
        // Without this a channel added after a reset has no reference, and its advances would
        // count nothing.
        tm.Resync();
        return c;
    }

    // The order of these members matters: scoped refers to clock, so it must be built after it and
    // destroyed before it.
    platform::ManualClock clock{1000};
    platform::ScopedClock scoped{clock};
    TimeManager tm;
};

TEST_F(TimeManagerTest, StepIsCompressionTimesRealTimeUpToFiveMinutes)
{
    struct Case {
        int32_t compression;
        int64_t elapsedMs;
        double step;
    };
    // The step is compression x elapsed ms / 1000, cut at 300 s: 16 x 1000 ms gives 16 s and 32 x
    // 50 ms gives 1.6 s. 4194304 x 1024 is exactly 2^32, which 32-bit arithmetic would wrap to 0.
    const Case cases[] = {
        {1, 10000, 10.0},
        {16, 1000, 16.0},
        {8, 50000, 300.0},   // 400 s clipped
        {4194304, 1024, 300.0}, // the product passes 32 bits: still a long step, not 0
        {32, 50, 1.6},
    };
    for (const Case& k : cases) {
        // Starting each case from a reset makes the total equal to its single step.
        tm.Reset(false);
        tm.SetTimeCompression(k.compression);
        ClockChannel* c = StartGameChannel();
        clock.Advance(k.elapsedMs);
        EXPECT_EQ(tm.AdvanceChannel(c), 0);
        EXPECT_DOUBLE_EQ(c->totalTime, k.step) << k.compression << " x " << k.elapsedMs;
        EXPECT_DOUBLE_EQ(c->step, k.step);
        EXPECT_DOUBLE_EQ(tm.TotalTime(), k.step);
        EXPECT_EQ(c->compression, k.compression);
    }
}

TEST_F(TimeManagerTest, PausedTimeIsNotCounted)
{
    ClockChannel* c = StartGameChannel();
    clock.Advance(2000);
    tm.AdvanceChannel(c);
    // Pauses are counted: two on and one off leave one, so the advance below returns 1 and its
    // step is 0. Pause returns whether the clock is still paused afterwards.
    EXPECT_TRUE(tm.Pause(true, true));
    EXPECT_TRUE(tm.Pause(true, true));
    EXPECT_TRUE(tm.Pause(false, true)) << "one pause still outstanding";
    clock.Advance(30000);
    EXPECT_EQ(tm.AdvanceChannel(c), 1);
    EXPECT_DOUBLE_EQ(c->step, 0.0);
    EXPECT_DOUBLE_EQ(c->totalTime, 2.0);
    EXPECT_FALSE(tm.Pause(false, true));
    clock.Advance(500);
    EXPECT_EQ(tm.AdvanceChannel(c), 0);
    // Had the paused stretch been carried over, this would read 32.5.
    EXPECT_DOUBLE_EQ(c->totalTime, 2.5) << "the 30 s of the pause add nothing";
    EXPECT_FALSE(tm.Pause(false, true)) << "a resume too many stays at zero";
    EXPECT_EQ(tm.PauseCount(), 0);
}

TEST_F(TimeManagerTest, EnginePauseRequestRefusesUnforcedPauses)
{
    platform::DebugCapture capture;
    tm.SetEnginePauseRequest(true);
    // The refused pause returns false because the count stays at 0, and it leaves its line in the
    // debug output, which the capture has to be in place to catch.
    EXPECT_FALSE(tm.Pause(true, false));
    EXPECT_EQ(tm.PauseCount(), 0);
    EXPECT_EQ(capture.Text(), "Brinemark REALLY WANTS TO PAUSE!!!\n");
    EXPECT_TRUE(tm.Pause(true, true)) << "the game's own pause is forced";
    tm.SetEnginePauseRequest(false);
    // With the request withdrawn, an unforced resume takes the count from 1 back to 0.
    EXPECT_FALSE(tm.Pause(false, false));
}

TEST_F(TimeManagerTest, ChannelAddedAfterResetWaitsForARestart)
{
    ClockChannel* c = tm.AddChannel();
    clock.Advance(5000);
    EXPECT_EQ(tm.AdvanceChannel(c), 0);
    EXPECT_DOUBLE_EQ(c->totalTime, 0.0);
    EXPECT_DOUBLE_EQ(tm.TotalTime(), 0.0);
    // The restart sets the reference to the present, so the 5 s before it are dropped: 3 s later
    // the total is 3.0 and not 8.0.
    tm.Resync();
    clock.Advance(3000);
    tm.AdvanceChannel(c);
    EXPECT_DOUBLE_EQ(c->totalTime, 3.0);

    // SetTotalTime starts it as well.
    tm.Reset(false);
    c = tm.AddChannel();
    tm.SetTotalTime(100.0);
    clock.Advance(1000);
    tm.AdvanceChannel(c);
    EXPECT_DOUBLE_EQ(c->totalTime, 101.0);
}

TEST_F(TimeManagerTest, SecondChannelOnlyFollows)
{
    ClockChannel* game = tm.AddChannel();
    ClockChannel* engine = tm.AddChannel();
    ASSERT_NE(game, engine);
    tm.Resync();
    clock.Advance(4000);
    // The engine's channel goes first here, and although 4 s have passed it finds the total still
    // at 0, since the game's channel has not added them yet.
    tm.AdvanceChannel(engine);
    EXPECT_DOUBLE_EQ(tm.TotalTime(), 0.0);
    EXPECT_DOUBLE_EQ(engine->totalTime, 0.0);
    tm.AdvanceChannel(game);
    EXPECT_DOUBLE_EQ(game->totalTime, 4.0);
    clock.Advance(60000);
    tm.AdvanceChannel(engine);
    EXPECT_DOUBLE_EQ(engine->totalTime, 4.0) << "following never moves the clock";
    // A follower's step is the change in the total since its own last advance, here from 0 to 4.
    EXPECT_DOUBLE_EQ(engine->step, 4.0);
    EXPECT_DOUBLE_EQ(tm.TotalTime(), 4.0);
    // While paused the second channel still follows and reports running.
    tm.Pause(true, true);
    EXPECT_EQ(tm.AdvanceChannel(engine), 0);
    EXPECT_EQ(tm.AdvanceChannel(game), 1);
}

TEST_F(TimeManagerTest, LockedTotalTimeStays)
{
    ClockChannel* c = StartGameChannel();
    EXPECT_TRUE(tm.SetTotalTimeUnlessLocked(50.0));
    EXPECT_DOUBLE_EQ(tm.TotalTime(), 50.0);
    tm.LockTotalTime();
    EXPECT_TRUE(tm.SetTotalTimeUnlessLocked(80.0));
    EXPECT_DOUBLE_EQ(tm.TotalTime(), 50.0);
    // The clock has not moved, so this advance adds nothing and only brings the locked total into
    // the channel's record.
    tm.AdvanceChannel(c);
    EXPECT_DOUBLE_EQ(c->totalTime, 50.0);
    // The total goes back to 0 but the lock survives, so the 80 below is ignored although the call
    // still returns true.
    tm.Reset(true);
    EXPECT_TRUE(tm.SetTotalTimeUnlessLocked(80.0));
    EXPECT_DOUBLE_EQ(tm.TotalTime(), 0.0) << "a reset that keeps the lock";
    tm.Reset(false);
    tm.SetTotalTimeUnlessLocked(80.0);
    EXPECT_DOUBLE_EQ(tm.TotalTime(), 80.0);
}

TEST_F(TimeManagerTest, StartHourGivesTheTimeOfDay)
{
    tm.SetStartHour(6);
    ClockChannel* c = StartGameChannel();
    // 6 h x 3600 s = 21600 s. The channel's time of day already includes it before any advance.
    EXPECT_DOUBLE_EQ(tm.GetStartTimeOfDay(), 21600.0);
    EXPECT_DOUBLE_EQ(c->timeOfDay, 21600.0);
    clock.Advance(90000);
    // The compression is set after the 90 s have passed and still applies to all of them: 90 x 2 =
    // 180 s, below the 300 s limit.
    tm.SetTimeCompression(2);
    tm.AdvanceChannel(c);
    EXPECT_DOUBLE_EQ(c->timeOfDay, c->totalTime + 21600.0);
    EXPECT_DOUBLE_EQ(c->totalTime, 180.0);
}

TEST_F(TimeManagerTest, CreateResetsTheProgramsManager)
{
    ASSERT_TRUE(CreateTimeManager());
    ASSERT_NE(GetTimeManager(), nullptr);
    EXPECT_TRUE(GetTimeManager()->Initialised());
    EXPECT_EQ(GetTimeManager()->TimeCompression(), 1);
    // This manager is separate from the fixture's; destroying it makes the global pointer null
    // again.
    DestroyTimeManager();
    EXPECT_EQ(GetTimeManager(), nullptr);
}

// The engine thread advances its channel and pauses while the window thread advances the
// game's, changes the compression and pauses: ThreadSanitizer finds any unguarded field.
TEST_F(TimeManagerTest, EngineAndWindowThreadsShareTheClock)
{
    ClockChannel* game = tm.AddChannel();
    tm.Resync();
    // One step before the race: an engine pause caught by the pause request may hold the
    // game's clock for the rest of the run, which is allowed, but it must never lose time.
    clock.Advance(10);
    tm.AdvanceChannel(game);
    const double before = tm.TotalTime();
    ASSERT_GT(before, 0.0);
    std::atomic<bool> ready{false};
    std::thread engine([&] {
        // The game's channel was added before this thread started, so this one is second and can
        // only follow.
        ClockChannel* mine = tm.AddChannel();
        ready.store(true);
        double last = 0.0;
        for (int i = 0; i < 2000; ++i) {
            tm.AdvanceChannel(mine);
            // The total may stand still between two advances but must not go back, not even across
            // a Resync.
            EXPECT_GE(mine->totalTime, last);
            last = mine->totalTime;
            if (i % 50 == 0) {
                tm.Pause(true, false);
                tm.Pause(false, false);
            }
            if (i % 200 == 0)
                tm.Resync();
        }
    });
    // Waits until the engine's channel exists, so that both loops overlap.
    while (!ready.load())
        std::this_thread::yield();
    for (int i = 0; i < 2000; ++i) {
        clock.Advance(10);
        tm.AdvanceChannel(game);
        if (i % 100 == 0)
            tm.SetTimeCompression(1 + i % 7);
        if (i % 70 == 0) {
            tm.Pause(true, true);
            tm.Pause(false, true);
        }
        // The request is up for one round in 300, so some of the engine's unforced pauses can meet
        // it.
        tm.SetEnginePauseRequest(i % 300 == 0);
        (void)tm.IsPaused();
    }
    engine.join();
    EXPECT_GT(tm.TotalTime(), 0.0);
    // Only a loss of time is ruled out, because a held clock may add nothing during the loop.
    EXPECT_GE(tm.TotalTime(), before);
}

} // namespace

namespace {

// The stepped clock: frames add their share of game time whatever the real clock does.
TEST_F(TimeManagerTest, SteppedFramesAddTheirShareAndNoClockIsRead)
{
    tm.SetStepped(50);
    tm.Reset(false);
    EXPECT_TRUE(tm.Stepped()) << "a reset keeps the clock stepped";
    ClockChannel* game = StartGameChannel();
    ClockChannel* engine = tm.AddChannel();
    struct Frame {
        int32_t compression; // 0: paused
        double total;        // after the frame
    };
    // A frame adds 50 ms x compression: 0.05 s at 1, 0.8 s at 16 and 0.2 s at 4. So 0.10 goes to
    // 0.90 and 1.70, then 1.90 and 1.95, and the paused rows keep 0.10.
    const Frame frames[] = {
        {1, 0.05}, {1, 0.10}, {0, 0.10}, {0, 0.10}, {16, 0.90}, {16, 1.70}, {4, 1.90}, {1, 1.95},
    };
    for (const Frame& f : frames) {
        // A compression change acts from the next step on; real time passing changes nothing.
        if (f.compression > 0)
            tm.SetTimeCompression(f.compression);
        else
            tm.Pause(true, true);
        // Were this real time read, even a frame at compression 1 would add over 123 s.
        clock.Advance(123457);
        EXPECT_EQ(tm.AdvanceChannel(game), f.compression > 0 ? 0 : 1);
        EXPECT_DOUBLE_EQ(game->totalTime, f.total) << f.compression;
        EXPECT_NEAR(game->step, f.compression > 0 ? f.compression * 0.05 : 0.0, 1e-12) << "a paused frame adds 0";
        if (f.compression == 0)
            tm.Pause(false, true);
        tm.AdvanceChannel(engine);
        EXPECT_DOUBLE_EQ(engine->totalTime, f.total) << "the engine's channel reads the game's time";
    }
}

TEST_F(TimeManagerTest, SteppedTimeIsAWholeNumberOfMillisecondsAfterManyFrames)
{
    tm.SetStepped(50);
    tm.Reset(false);
    tm.SetTotalTime(60.0);
    tm.SetTimeCompression(16);
    ClockChannel* game = tm.AddChannel();
    tm.Resync();
    for (int i = 0; i < 600; ++i)
        tm.AdvanceChannel(game);
    // 600 x 50 ms x 16 is 480000 ms, so 60 + 480 = 540. The comparison is exact on purpose: adding
    // a rounded 0.8 six hundred times could drift, while a whole count of milliseconds does not.
    EXPECT_EQ(game->totalTime, 540.0);
    for (int i = 0; i < 200; ++i)
        tm.AdvanceChannel(game);
    EXPECT_EQ(game->totalTime, 700.0) << "200 more frames: exactly 160 s later";
}

TEST_F(TimeManagerTest, AStepAtThePresentTimeKeepsIt)
{
    tm.SetStepped(50);
    tm.Reset(false);
    ClockChannel* game = StartGameChannel();
    std::vector<double> seen;
    std::thread engine([this, &seen] {
        ClockChannel* mine = tm.AddChannel();
        EngineStep step;
        // The wait returns false once the steps are released, which ends the thread. StepDone
        // comes after the reading is stored, so each HandStep returns with its entry in place.
        while (tm.WaitForStep(&step)) {
            tm.AdvanceChannel(mine);
            seen.push_back(mine->totalTime);
            tm.StepDone();
        }
    });
    tm.SetTimeCompression(2);
    // The game advances first, 50 ms x 2 = 0.1 s, because the engine's channel can only read what
    // is already in the total.
    tm.AdvanceChannel(game);
    ASSERT_TRUE(tm.HandStep(EngineStep{game->totalTime, true}, nullptr));
    ASSERT_TRUE(tm.HandStep(EngineStep{game->totalTime, true}, nullptr));
    EXPECT_DOUBLE_EQ(tm.TotalTime(), 0.1);
    // Must come before the join, or the engine thread would go on waiting for a step.
    tm.ReleaseSteps();
    engine.join();
    EXPECT_FALSE(tm.HandStep(EngineStep{0.1, true}, nullptr)) << "no step once released";
    const std::vector<double> expected = {0.1, 0.1};
    EXPECT_EQ(seen, expected);
}

TEST_F(TimeManagerTest, ARealTimeClockTakesNoSteps)
{
    EXPECT_FALSE(tm.Stepped());
    EXPECT_FALSE(tm.HandStep(EngineStep{1.0, true}, nullptr));
}

} // namespace

namespace {

// A stepped game clock that starts at 0 and changes its compression after `frames` frames.
class SteppedRun {
public:
    explicit SteppedRun(TimeManager& tm) : m_tm(tm)
    {
        m_tm.SetStepped(50);
        m_tm.Reset(false);
        m_game = m_tm.AddChannel();
        m_tm.Resync();
    }
    // Sets the compression before the first of the n advances, so it covers all of them, and
    // returns the channel's total after the last.
    double Frames(int n, int32_t compression)
    {
        m_tm.SetTimeCompression(compression);
        for (int i = 0; i < n; ++i)
            m_tm.AdvanceChannel(m_game);
        return m_game->totalTime;
    }
    ClockChannel* Channel() const { return m_game; }

private:
    TimeManager& m_tm;
    ClockChannel* m_game = nullptr;
};

} // namespace

TEST_F(TimeManagerTest, ARestoredClockGoesOnToTheSameBitsAsTheSavedRun)
{
    // The saved run: 21 frames at 1, then 75 at 16 (the sums start again at each compression).
    SteppedRun saved(tm);
    saved.Frames(21, 1);
    const double atSave = saved.Frames(75, 16);
    // Taken before any further frame, so it belongs to atSave: 21 x 0.05 = 1.05 s as the base and
    // 75 x 800 = 60000 ms since, together 61.05 s.
    const TimeManager::SteppedSum sum = tm.CurrentSteppedSum();
    std::vector<double> after;
    for (int i = 0; i < 500; ++i)
        after.push_back(saved.Frames(1, 16));

    struct Case {
        const char* what;
        bool withSum;
    };
    for (const Case c : {Case{"with the saved sum", true}, Case{"from the total alone", false}}) {
        TimeManager loaded;
        loaded.SetStepped(50);
        loaded.Reset(false);
        ClockChannel* game = loaded.AddChannel();
        loaded.Resync();
        loaded.SetTimeCompression(16);
        loaded.RestoreTotalTime(atSave, c.withSum ? &sum : nullptr);
        EXPECT_EQ(game->totalTime, atSave) << c.what << ": the channel reads the restored time at once";
        int differing = 0;
        for (double expected : after) {
            loaded.AdvanceChannel(game);
            // Counts totals that are not bit for bit equal, so one number sums up all 500 frames.
            differing += game->totalTime != expected ? 1 : 0;
        }
        if (c.withSum)
            EXPECT_EQ(differing, 0) << "every later total is the saved run's to the last bit";
        else
            EXPECT_GT(differing, 0) << "the same total summed from another base parts in the last bits (the test's premise)";
    }
}

TEST_F(TimeManagerTest, ASavedSumThatDoesNotMakeTheTotalIsNotTaken)
{
    SteppedRun run(tm);
    run.Frames(10, 16);
    // 5.0 s and 1000 ms make 6.0, not 20.0, so the sum is refused. The next frame then adds 0.8 to
    // 20.0; counting from the wrong sum would give 6.8.
    TimeManager::SteppedSum wrong{5.0, 1000};
    tm.RestoreTotalTime(20.0, &wrong);
    EXPECT_EQ(run.Channel()->totalTime, 20.0);
    EXPECT_EQ(run.Frames(1, 16), 20.8) << "a sum that does not add up to the total counts from the total";
}
