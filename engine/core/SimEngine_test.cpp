// The engine object and its loop: start-up through the queue, events run strictly by due time,
// pacing, catching up with the game's clock paused, the thread's start and prompt stop.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <thread>

#include "engine/core/EngineTesting.h"
#include "engine/core/GameMessageHandler.h"
#include "engine/core/SimEngine.h"
#include "platform/DebugSink.h"

namespace {

// An engine that has had its start-up messages and the start, driven in test mode.
struct StartedEngine {
    // Only queues the three start-up messages; nothing is handled until a test calls RunUntil. The
    // order matters: settings, then the game's clock, then the start, so the simulation does not
    // start before it has a clock.
    explicit StartedEngine(int32_t compression = 1) : tm(compression)
    {
        MsgQ& q = *engine.ToEngineQueue();
        WriteEngineMsg(q, MakeIni(1));
        WriteEngineMsg(q, MakeTimeManagerMsg(&tm));
        WriteEngineMsg(q, MsgStartSim{});
    }
    // The event links itself into the engine's tree, and the fixture keeps no ownership: an event
    // still in the tree at the end is deleted by the engine's shutdown. The pointers into the
    // world let each log entry hold both the event's due time and the engine's clock at that
    // moment.
    OneShotEvent* At(double time, const std::string& label, OneShotEvent::Hook hook = nullptr)
    {
        return new OneShotEvent(engine.Events(), time, label, log, &engine.World().now, &engine.World().clockTime, hook);
    }
    // Each sleep lets the game's clock run on by that much real time at the channel's compression.
    std::function<void(int64_t)> ClockFollowsSleeps()
    {
        // Turns real milliseconds into game seconds: a 500 ms sleep at compression 8 moves the
        // clock by 4 s. The function captures this fixture, so it must not be used after the
        // fixture is gone.
        return [this](int64_t ms) {
            sleeps.push_back(ms);
            tm.AddTime(static_cast<double>(ms) * 0.001 * engine.GetTimeCompression());
        };
    }

    SimEngine engine;
    FakeTimeManager tm;
    RunLog log;
    std::vector<int64_t> sleeps;
};

TEST(SimEngine, TestModeRunsEventsStrictlyByDueTime)
{
    StartedEngine s(1);
    s.tm.SetTime(0.25);
    s.At(5.0, "five");
    s.At(1.0, "one");
    s.At(3.0, "three-first");
    // "two-again" is due exactly at the running event's own time, so the loop has to look up the
    // earliest event afresh after each run; a list of due events gathered before the pass would
    // miss it.
    s.At(3.0, "three-second");
    // Schedules two more while it runs: one already due, which runs in the same pass, and a later one.
    s.At(2.0, "two", [](OneShotEvent& e) {
        new OneShotEvent(e.Tree(), *e.NowPtr(), "two-again", e.Log(), e.NowPtr(), e.ClockPtr());
        new OneShotEvent(e.Tree(), *e.NowPtr() + 0.5, "two-and-a-half", e.Log(), e.NowPtr(), e.ClockPtr());
    });
    s.engine.RunUntil(6.0, s.ClockFollowsSleeps());

    // Events with equal times run last inserted first, which is why "three-second" comes before
    // "three-first". Nothing may depend on insertion order being kept.
    const std::vector<std::string> expected = {"one", "two", "two-again", "two-and-a-half", "three-second", "three-first", "five"};
    EXPECT_EQ(s.log.Labels(), expected);
    const double due[] = {1.0, 2.0, 2.0, 2.5, 3.0, 3.0, 5.0};
    const std::vector<RunLog::Entry> entries = s.log.Copy();
    ASSERT_EQ(entries.size(), std::size(due));
    for (size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(entries[i].now, due[i]) << entries[i].label << ": now is the event's due time";
        EXPECT_GE(entries[i].clockTime, due[i]) << entries[i].label << ": never before its time";
        // The bound of 0.011 s leaves room for one 10 ms nap plus the 1 ms minimum sleep. The
        // first wait, for example, is from 0.25 to 1.0, a paced sleep of 750 ms.
        EXPECT_LE(entries[i].clockTime - due[i], 0.011) << entries[i].label << ": the loop slept just long enough";
    }
    EXPECT_EQ(s.tm.Resyncs(), 1) << "the clock restarts before the first pass";
    EXPECT_EQ(s.tm.PauseCount(), 0);
}

TEST(SimEngine, PacingSleepFollowsTheNextEventAndTheCompression)
{
    struct Row {
        double ahead; // seconds to the next event; NAN: no event
        uint32_t compression;
        int64_t sleep;
    };
    // The sleep is the seconds ahead times 1000, divided by the compression, with the fraction
    // dropped: 2.5 s at 8 gives 312.5, so 312. With no event the idle step of 1 s is divided the
    // same way. A compression of 0 counts as 1. An event exactly 5 s ahead already counts as
    // beyond the horizon and gives the 10 ms nap, as does a late one. Results under 1 ms, such as
    // 0.4 or 1000/4000, are raised to 1 so the loop does not spin.
    const Row rows[] = {
        {2.5, 1, 2500}, {2.5, 8, 312}, {NAN, 1, 1000}, {NAN, 8, 125}, {NAN, 0, 1000}, {2.5, 0, 2500},
        {7.0, 1, 10},   {5.0, 1, 10},  {4.75, 1, 4750}, {-0.5, 1, 10}, {0.0, 1, 1},   {0.0004, 1, 1},
        {NAN, 4000, 1},
    };
    for (const Row& r : rows) {
        EventTree tree;
        const double clock = 100.0;
        // NAN compares unequal even to itself, so the "no event" rows need isnan. For them the
        // tree stays empty and PacingSleep is asked about no event at all.
        if (!std::isnan(r.ahead))
            new ScheduledEvent(tree, 1, clock + r.ahead);
        EXPECT_EQ(SimEngine::PacingSleep(tree.Earliest(), clock, r.compression), r.sleep) << r.ahead << " at " << r.compression;
    }
}

TEST(SimEngine, APassAsksForThePacedSleep)
{
    struct Row {
        int32_t compression;
        bool withEvent;
        int64_t sleep;
    };
    // Compressions of 0 and -3 must give the same sleeps as 1. Without that floor, -3 converted to
    // uint32_t would be over four thousand million, and the 2500 ms wait would shrink to the 1 ms
    // minimum.
    for (Row r : {Row{8, true, 312}, Row{8, false, 125}, Row{1, true, 2500}, Row{0, false, 1000}, Row{-3, true, 2500}}) {
        StartedEngine s(r.compression);
        s.tm.SetTime(10.0);
        if (r.withEvent)
            s.At(12.5, "later");
        // The clock already stands at the target, so exactly one pass runs. It gets the start-up
        // messages and the first-pass work out of the way, and leaves the 12.5 s event 2.5 s ahead
        // for the pass that is measured.
        ASSERT_EQ(s.engine.RunUntil(10.0, nullptr), 1);
        // The first pass has run; one more pass reports its sleep directly.
        EXPECT_EQ(s.engine.RunPass(), r.sleep) << r.compression << " " << r.withEvent;
    }
}

TEST(SimEngine, OverdueEventsRunWithTheGameClockPaused)
{
    StartedEngine s(1);
    FakeTimeManager* tm = &s.tm;
    s.engine.RunUntil(0.0, nullptr); // start-up messages handled, clock not yet running
    s.tm.SetTime(100.0);
    struct Seen {
        int pausesWhileRunning = 0;
    } seen;
    // The hook captures nothing, so it reaches this test's locals through two statics. They point
    // at stack objects and are valid only while this test runs.
    static Seen* current;
    current = &seen;
    static FakeTimeManager* clock;
    clock = tm;
    auto record = [](OneShotEvent& e) {
        current->pausesWhileRunning += clock->PauseCount();
        clock->Note("event " + std::to_string(*e.NowPtr()));
    };
    // This event is 50 s behind, more than the 10 s threshold, so the engine pauses the clock. The
    // event at 95 is only 5 s behind but still runs under the same hold, because the clock is
    // released only once the engine has caught up.
    s.At(50.0, "late", record);
    s.At(60.0, "later", record);
    s.At(95.0, "recent", record);
    // A message waiting for the same pass: handled while the clock is still held.
    WriteEngineMsg(*s.engine.ToEngineQueue(), MakeTimeManagerMsg(tm));
    s.engine.RunUntil(100.0, s.ClockFollowsSleeps());

    EXPECT_EQ(seen.pausesWhileRunning, 3) << "each event ran while the engine held the clock";
    const std::vector<std::string> calls = s.tm.Calls();
    // The first AddChannel comes from the start-up messages. The second comes from the message
    // queued above, and its place before "Pause(off)" shows that a pass handles its messages
    // before it lets the clock go.
    const std::vector<std::string> expected = {"AddChannel", "Pause(on)", "event 50.000000", "event 60.000000", "event 95.000000",
                                               "AddChannel", "Pause(off)"};
    EXPECT_EQ(calls, expected);
    EXPECT_EQ(s.tm.PauseCount(), 0);
    EXPECT_EQ(std::count(s.sleeps.begin(), s.sleeps.end(), 1), 3) << "1 ms between events while catching up";
}

TEST(SimEngine, LagOfTenSecondsOrLessDoesNotPause)
{
    StartedEngine s(1);
    s.tm.SetTime(100.0);
    // The lag is exactly 100 - 90 = 10 s. The threshold must be exceeded, not just reached, so the
    // event runs without a pause.
    s.At(90.0, "just in time");
    s.engine.RunUntil(100.0, nullptr);
    EXPECT_EQ(s.log.Labels(), std::vector<std::string>{"just in time"});
    const std::vector<std::string> calls = s.tm.Calls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "Pause(on)"), 0);
}

// Beats every period from its first time on, counting its runs and the time it ran at.
class Beat : public ScheduledEvent {
public:
    Beat(EventTree& tree, double first, double period, const double* now)
        : ScheduledEvent(tree, 1, first), m_period(period), m_now(now)
    {
    }
    // The next time is counted from the beat's own due time, not from the clock, so a late engine
    // skips no beat and the period does not drift. The time has to move on before Insert, since
    // the tree is ordered by it; an event left at its old time is taken out by the engine.
    void Execute() override
    {
        ++runs;
        lastRun = *m_now;
        SetTime(Time() + m_period);
        Insert();
    }
    int runs = 0;
    double lastRun = -1;

private:
    double m_period;
    const double* m_now;
};

// An engine behind its clock runs every beat it missed, in order, however far behind it is (it
// holds the game's clock while it catches up), and each beat sees its own time.
TEST(SimEngine, AnEngineBehindItsClockRunsEveryBeatItMissed)
{
    // With beats at 1, 2, 3 and so on, the number of runs is the whole seconds up to the clock,
    // including a beat due exactly then: 3600.5 gives 3600 runs, the last at 3600.0, and the next
    // beat waits at 3601.
    struct Case {
        double clock;
        int runs;
        double lastRun;
    } cases[] = {{301.0, 301, 301.0}, {600.0, 600, 600.0}, {3600.5, 3600, 3600.0}, {20000.0, 20000, 20000.0}};
    for (const Case& c : cases) {
        StartedEngine s(1);
        // Gets the start-up done while the clock is still at zero, so that the pass measured below
        // does nothing but catch up.
        s.engine.RunUntil(0.0, nullptr);
        auto* beat = new Beat(s.engine.Events(), 1.0, 1.0, &s.engine.World().now);
        s.tm.SetTime(c.clock);
        // All the missed beats must fit in one pass, up to 20000 of them. The null hook drops the
        // 1 ms sleep between events; with real sleeps the largest case would take at least 20 s.
        ASSERT_EQ(s.engine.RunUntil(c.clock, nullptr), 1) << c.clock;
        EXPECT_EQ(beat->runs, c.runs) << c.clock;
        EXPECT_EQ(beat->lastRun, c.lastRun) << c.clock;
        EXPECT_GT(beat->Time(), c.clock) << c.clock;
        EXPECT_EQ(s.tm.PauseCount(), 0) << c.clock << ": the hold on the clock is released";
    }
}

TEST(SimEngine, ClockNotStartedRunsNoEventButHandlesMessages)
{
    StartedEngine s(1);
    s.At(0.5, "early");
    MsgGameServices services{};
    FakeOcean ocean;
    services.oceanEnvironment = &ocean;
    WriteEngineMsg(*s.engine.ToEngineQueue(), services);
    // One pass runs with the game's clock still at zero. The services message must get through
    // even so, because messages do not wait for the clock to move.
    s.engine.RunUntil(0.0, nullptr);
    EXPECT_TRUE(s.log.Labels().empty());
    EXPECT_EQ(s.engine.World().oceanEnvironment, &ocean);
    EXPECT_EQ(s.engine.World().clockTime, 0.0);
}

TEST(SimEngine, NothingRunsBeforeTheStartAndASecondStartChangesNothing)
{
    SimEngine engine;
    FakeTimeManager tm;
    WriteEngineMsg(*engine.ToEngineQueue(), MakeTimeManagerMsg(&tm));
    tm.SetTime(10.0);
    RunLog log;
    new OneShotEvent(engine.Events(), 1.0, "a", log, &engine.World().now, &engine.World().clockTime);
    // Without a start message RunUntil gives up once the waiting messages are handled, and answers
    // 0 passes instead of waiting for a start. The event is overdue by 9 s at this point, yet
    // stays in the tree until the simulation starts.
    EXPECT_EQ(engine.RunUntil(20.0, nullptr), 0);
    EXPECT_TRUE(log.Labels().empty());
    EXPECT_FALSE(engine.World().started.load());

    WriteEngineMsg(*engine.ToEngineQueue(), MsgStartSim{});
    EXPECT_EQ(engine.RunUntil(10.0, nullptr), 1);
    EXPECT_EQ(log.Labels(), std::vector<std::string>{"a"});
    WriteEngineMsg(*engine.ToEngineQueue(), MsgStartSim{});
    // The clock is already at the target from the call before, and still one pass runs: the target
    // is checked after a pass, not before it.
    EXPECT_EQ(engine.RunUntil(10.0, nullptr), 1);
    EXPECT_TRUE(engine.World().started.load());
    EXPECT_EQ(tm.Resyncs(), 1) << "the loop's start happens once";
}

TEST(SimEngine, StopMessageEndsTheLoopAfterItsPass)
{
    StartedEngine s(1);
    s.tm.SetTime(1.0);
    s.engine.RunUntil(1.0, nullptr);
    WriteEngineMsg(*s.engine.ToEngineQueue(), MsgStopSim{});
    // The pass that reads the stop message is completed and counted, hence 1, and the loop then
    // ends far short of the target of 1000.
    EXPECT_EQ(s.engine.RunUntil(1000.0, s.ClockFollowsSleeps()), 1);
    EXPECT_FALSE(s.engine.World().running.load());
}

TEST(SimEngine, AnEventThatDoesNotMoveOnIsTakenOut)
{
    StartedEngine s(1);
    s.tm.SetTime(2.0);
    ScheduledEvent* stuck = new ScheduledEvent(s.engine.Events(), 7, 1.0); // runs and stays where it is
    s.At(1.5, "after");
    platform::DebugCapture capture;
    s.engine.RunUntil(2.0, nullptr);
    // Had the engine left the event linked, it would remain the earliest one and be picked again
    // without end, and "after" at 1.5 would not get its turn.
    EXPECT_FALSE(stuck->Linked());
    EXPECT_EQ(s.log.Labels(), std::vector<std::string>{"after"});
    EXPECT_NE(capture.Text().find("did not move on"), std::string::npos);
    // Being taken out of the tree does not delete the event. The engine's shutdown no longer
    // reaches it, so the test has to free it.
    delete stuck;
}

TEST(SimEngine, AdvanceClockSleepsWhileTheGameClockIsPaused)
{
    StartedEngine s(1);
    s.tm.SetTime(3.0);
    s.engine.RunUntil(3.0, nullptr);
    s.tm.Pause(true, false);
    s.tm.SetTime(9.0);
    std::vector<int64_t> sleeps;
    // The limit of 2 passes is what ends this call: the paused clock stays at 3.0 and would not
    // reach 100, so the default limit would mean a million passes. Four sleeps of 0 ms in two
    // passes mean that each pass advances the clock twice.
    s.engine.RunUntil(100.0, [&sleeps](int64_t ms) { sleeps.push_back(ms); }, 2);
    EXPECT_EQ(s.engine.World().clockTime, 3.0) << "a paused clock hands out no time";
    EXPECT_EQ(std::count(sleeps.begin(), sleeps.end(), 0), 4) << "paused answer 1: a sleep of 0 ms per advance";
}

TEST(SimEngine, ShutdownGivesBackThePauseTheEngineHolds)
{
    // Declared outside the inner scope so that it outlives the engine, whose destructor still
    // calls it to release the pause.
    FakeTimeManager tm;
    {
        SimEngine engine;
        WriteEngineMsg(*engine.ToEngineQueue(), MakeTimeManagerMsg(&tm));
        // Handles the queued message directly, without a start or a pass, so that the engine has a
        // clock to pause.
        DispatchToEngineMessages(engine);
        engine.SetEnginePause(true);
        EXPECT_EQ(tm.PauseCount(), 1);
        EXPECT_TRUE(engine.World().pausedByEngine.load());
        // Asking for a pause that is already held must not add a second one: the engine gives back
        // a single pause, and the game's clock would otherwise stay stopped.
        engine.SetEnginePause(true);
        EXPECT_EQ(tm.PauseCount(), 1) << "one pause at most";
    }
    EXPECT_EQ(tm.PauseCount(), 0);
}

TEST(SimEngine, ShutdownDeletesEveryEvent)
{
    RunLog log;
    int alive = 0;
    struct Counted final : ScheduledEvent {
        Counted(EventTree& t, double time, int& n) : ScheduledEvent(t, 3, time), count(n) { ++count; }
        ~Counted() override { --count; }
        int& count;
    };
    {
        SimEngine engine;
        // Two events share the time 2.0, so the check also covers the deletion of events with
        // equal keys.
        for (double t : {4.0, 2.0, 9.0, 2.0})
            new Counted(engine.Events(), t, alive);
        EXPECT_EQ(alive, 4);
        engine.Shutdown(false);
        EXPECT_EQ(alive, 0);
        EXPECT_TRUE(engine.Events().Empty());
    }
}

// Waits, on the test thread, until the engine thread has logged n events (or gives up).
bool WaitForRuns(const RunLog& log, size_t n)
{
    // Polls for at least 5 s in 1 ms steps before giving up, so an engine that has stalled fails
    // the test instead of hanging it.
    for (int i = 0; i < 5000; ++i) {
        if (log.Copy().size() >= n)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

TEST(SimEngine, ThreadRunsEventsInOrderAndStopsPromptly)
{
    // At compression 1000 the idle sleep of 1 s shrinks to 1 ms of real time, so the thread keeps
    // up with the clock steps below.
    FakeTimeManager tm(1000);
    RunLog log;
    auto engine = std::make_unique<SimEngine>();
    const double* now = &engine->World().now;
    const double* clock = &engine->World().clockTime;
    ASSERT_TRUE(engine->StartThread());
    EXPECT_FALSE(engine->StartThread());
    MsgQ& q = *engine->ToEngineQueue();
    ASSERT_TRUE(WriteEngineMsg(q, MakeIni(1)));
    ASSERT_TRUE(WriteEngineMsg(q, MakeTimeManagerMsg(&tm)));
    // Inserted before the start message: the queue hands the tree over to the engine thread.
    for (auto [time, label] : {std::pair{1.5, "c"}, {0.5, "a"}, {1.0, "b2"}, {1.0, "b1"}, {40.0, "far"}})
        new OneShotEvent(engine->Events(), time, label, log, now, clock);
    ASSERT_TRUE(WriteEngineMsg(q, MsgStartSim{}));
    // Moves the clock to 2.0 in eight steps with about 2 ms of real time each. That makes four of
    // the five events due; "far" at 40 is beyond the horizon, and until it comes closer the thread
    // only takes 10 ms naps.
    for (double t = 0.25; t <= 2.0; t += 0.25) {
        tm.SetTime(t);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(WaitForRuns(log, 4));
    EXPECT_EQ(log.Labels(), (std::vector<std::string>{"a", "b1", "b2", "c"}));
    EXPECT_GT(tm.Advances(), 0);
    EXPECT_TRUE(engine->ThreadActive());

    // Stopping cuts the engine's wait for its next event short.
    tm.SetCompression(1);
    // Puts "far" 4 s ahead, inside the 5 s horizon, so at compression 1 the thread settles into a
    // real wait of about 4 s. The 20 ms pause below gives it time to wake from its 10 ms nap and
    // get there. A stop that did not cut this wait short would miss the 1 s limit.
    tm.SetTime(36.0);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const auto start = std::chrono::steady_clock::now();
    engine.reset();
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_LT(took, std::chrono::milliseconds(1000));
    EXPECT_EQ(tm.PauseCount(), 0);
}

TEST(SimEngine, StopMessageEndsTheThread)
{
    FakeTimeManager tm(1);
    SimEngine engine;
    ASSERT_TRUE(engine.StartThread());
    WriteEngineMsg(*engine.ToEngineQueue(), MakeTimeManagerMsg(&tm));
    WriteEngineMsg(*engine.ToEngineQueue(), MsgStartSim{});
    WriteEngineMsg(*engine.ToEngineQueue(), MsgStopSim{});
    // Shutdown is deliberately not called here: the thread has to end by itself from the stop
    // message. The loop gives it at least 5 s, which covers the 50 ms polls before the start.
    for (int i = 0; i < 5000 && engine.ThreadActive(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_FALSE(engine.ThreadActive());
    EXPECT_FALSE(engine.World().running.load());
}

TEST(SimEngine, ShutdownBeforeTheStartEndsThePollingThread)
{
    SimEngine engine;
    ASSERT_TRUE(engine.StartThread());
    const auto start = std::chrono::steady_clock::now();
    engine.Shutdown(false);
    EXPECT_FALSE(engine.ThreadActive());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
}

TEST(SimEngine, WritingToAFullGameQueueWaitsForTheGameOrTheStop)
{
    enum class Then { GameReads, EngineStops };
    for (Then then : {Then::GameReads, Then::EngineStops}) {
        SimEngine engine;
        MsgQ& q = *engine.FromEngineQueue();
        // Each reserved slot must be committed to count as used. After 255 unread messages the
        // queue is full, and the next reservation has to wait.
        for (int i = 0; i < 255; ++i) {
            ASSERT_NE(engine.ReserveToGameSlot(), nullptr) << i;
            q.CommitWrite();
        }
        std::atomic<bool> done{false};
        uint8_t* got = nullptr;
        std::thread writer([&] {
            got = engine.ReserveToGameSlot();
            done = true;
        });
        if (then == Then::GameReads) {
            // One message read frees one slot, which is enough to let the waiting writer go on.
            ASSERT_NE(q.PeekRead(), nullptr);
            q.ReleaseRead();
        } else {
            // Only clears the running flag. No engine thread exists here; the writer notices the
            // stop between its 1 ms waits and gets null.
            engine.Shutdown(true);
        }
        // The plain pointer is written by the other thread, so it may be read only after this
        // join.
        writer.join();
        EXPECT_TRUE(done.load());
        EXPECT_EQ(got != nullptr, then == Then::GameReads);
    }
}

// An engine on its own thread under a stepped clock; the test hands the steps. The clock and the
// log outlive the engine, whose stop releases its wait for a step.
struct SteppedEngine {
    SteppedEngine()
    {
        // The clock must be stepped before the engine thread gets to see it, and all three
        // messages are queued before that thread starts. It therefore finds a stepped clock from
        // the outset and does not fall into the paced loop.
        tm.SetStepped(true);
        MsgQ& q = *engine.ToEngineQueue();
        WriteEngineMsg(q, MakeIni(1));
        WriteEngineMsg(q, MakeTimeManagerMsg(&tm));
        WriteEngineMsg(q, MsgStartSim{});
        engine.StartThread();
    }
    OneShotEvent* At(double time, const std::string& label, OneShotEvent::Hook hook = nullptr)
    {
        return new OneShotEvent(engine.Events(), time, label, log, &engine.World().now, &engine.World().clockTime, hook);
    }

    RunLog log;
    FakeTimeManager tm;
    SimEngine engine;
};

TEST(SimEngine, SteppedClockRunsEachDueEventOnceInTimeOrderWithoutSleepingOrPausing)
{
    SteppedEngine s;
    ASSERT_TRUE(s.tm.HandStep(0.0)) << "the first step takes the start-up messages";
    EXPECT_EQ(s.engine.Random()->SeedValue(), SimEngine::kSteppedSeed) << "never the calendar time";
    // Counted only after the first step, so waits the thread took before it knew that the clock is
    // stepped do not matter. The test relies on HandStep returning once the step is finished: it
    // then reads the log and adds events from its own thread.
    const int64_t sleeps = s.engine.SleepsTaken();
    s.At(1.0, "one");
    s.At(3.0, "three");
    s.At(2.0, "two", [](OneShotEvent& e) {
        new OneShotEvent(e.Tree(), *e.NowPtr(), "two-again", e.Log(), e.NowPtr(), e.ClockPtr());
        new OneShotEvent(e.Tree(), *e.NowPtr() + 0.5, "two-and-a-half", e.Log(), e.NowPtr(), e.ClockPtr());
    });
    s.At(50.0, "fifty");
    struct Row {
        double step;
        std::vector<std::string> ran;
    };
    // Each step runs what is due at or before its time. At 2.0 that includes "two-again", inserted
    // during the step, while "two-and-a-half" waits for 3.25. In the last row the lag of 50 s
    // would make a paced engine pause the clock.
    const Row rows[] = {
        {0.5, {}},
        {2.0, {"one", "two", "two-again"}},
        {2.0, {}}, // the present time again: nothing runs twice
        {3.25, {"two-and-a-half", "three"}},
        {100.0, {"fifty"}}, // 50 s late: run, with the clock left alone
    };
    size_t before = 0;
    for (const Row& r : rows) {
        ASSERT_TRUE(s.tm.HandStep(r.step));
        const std::vector<RunLog::Entry> entries = s.log.Copy();
        ASSERT_EQ(entries.size(), before + r.ran.size()) << r.step;
        for (size_t i = 0; i < r.ran.size(); ++i) {
            EXPECT_EQ(entries[before + i].label, r.ran[i]) << r.step;
            // The event due at 1.0 also sees a clock of 2.0 here: the clock jumps to the step's
            // time before the events run and does not follow their due times.
            EXPECT_EQ(entries[before + i].clockTime, r.step) << "the engine's clock is the step's time";
        }
        before = entries.size();
    }
    EXPECT_EQ(s.engine.SleepsTaken(), sleeps) << "a stepped engine never sleeps";
    for (const std::string& call : s.tm.Calls())
        EXPECT_NE(call, "Pause(on)") << "a stepped engine never holds the game's clock";
}

TEST(SimEngine, SteppedClockLeavesAMessageSentBetweenStepsForTheNextStep)
{
    SteppedEngine s;
    ASSERT_TRUE(s.tm.HandStep(0.0));
    ASSERT_TRUE(s.engine.DebugOutputOn());
    MsgQ& q = *s.engine.ToEngineQueue();
    WriteEngineMsg(q, MakeIni(0));
    EXPECT_TRUE(s.engine.DebugOutputOn()) << "read only at the next step";
    ASSERT_TRUE(s.tm.HandStep(0.05));
    EXPECT_FALSE(s.engine.DebugOutputOn());
    // Equal indices mean that the step emptied the queue and did not merely peek at the message.
    EXPECT_EQ(q.ReadIndex(), q.WriteIndex());
}

TEST(SimEngine, AFirstStepRestartsTheGamesClockUnlessTheWorldWasRestored)
{
    for (const bool restored : {false, true}) {
        FakeTimeManager tm;
        tm.SetStepped(true);
        SimEngine engine;
        MsgQ& q = *engine.ToEngineQueue();
        WriteEngineMsg(q, MakeIni(1));
        WriteEngineMsg(q, MakeTimeManagerMsg(&tm));
        WriteEngineMsg(q, MsgStartSim{});
        // The mark is a plain bool read by the engine thread, so it has to be set before that
        // thread starts.
        if (restored)
            engine.MarkWorldRestored();
        engine.StartThread();
        ASSERT_TRUE(tm.HandStep(0.0));
        // A second step shows that the restart belongs to the first pass alone: a fresh world must
        // still count one.
        ASSERT_TRUE(tm.HandStep(0.05));
        EXPECT_EQ(tm.Resyncs(), restored ? 0 : 1) << (restored ? "a restored world" : "a fresh world");
    }
}

TEST(SimEngine, SteppedClockDoesNotStallOnAFullGameQueue)
{
    SteppedEngine s;
    MsgQ& from = *s.engine.FromEngineQueue();
    int collected = 0;
    // Plays the game's reader. The test thread is busy inside HandStep while the step runs, so it
    // can empty the queue only through this function; without it the engine would wait for a free
    // slot and the step would not end.
    auto drain = [&] {
        while (from.PeekRead()) {
            ++collected;
            from.ReleaseRead();
        }
    };
    ASSERT_TRUE(s.tm.HandStep(0.0, drain));
    static SimEngine* engine;
    static int flood;
    engine = &s.engine;
    flood = 3 * from.SlotCount();
    // One event writes three queues' worth of messages to the game within one step.
    s.At(1.0, "flood", [](OneShotEvent&) {
        for (int i = 0; i < flood; ++i) {
            // Null means that the engine is stopping, and the hook then gives up the rest of the
            // messages.
            uint8_t* slot = engine->ReserveToGameSlot();
            if (!slot)
                return;
            std::memset(slot, 0, static_cast<size_t>(engine->FromEngineQueue()->SlotSize()));
            engine->FromEngineQueue()->CommitWrite();
        }
    });
    // Forgets whatever the first step sent, so that the count below covers the flood alone. It
    // must match exactly, so the messages still queued when the event ends have to be collected
    // before HandStep returns.
    collected = 0;
    ASSERT_TRUE(s.tm.HandStep(1.0, drain));
    EXPECT_EQ(collected, flood);
    EXPECT_EQ(s.log.Labels(), std::vector<std::string>{"flood"});
}

TEST(SimEngine, StopEndsAThreadWaitingForAStep)
{
    auto s = std::make_unique<SteppedEngine>();
    ASSERT_TRUE(s->tm.HandStep(0.0));
    // The thread is waiting for a step that will not come. Shutdown must release that wait before
    // it joins the thread, or it would block here.
    s->engine.Shutdown(false);
    EXPECT_FALSE(s->engine.ThreadActive());
    EXPECT_FALSE(s->tm.HandStep(1.0)) << "the stop released the waits";
}

} // namespace
