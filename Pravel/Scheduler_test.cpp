// The main loop on a manual clock: task order and rotation, event delivery limits, re-basing of
// late events, suspension, quit handling and removal from inside deliveries.
#include "Pravel/BaseWindow.h"
#include "Pravel/Scheduler.h"
#include "platform/Clock.h"
#include "platform/window/AppWindow.h"

using namespace platform;

namespace {

// Checks the scheduler's behaviour by comparing a log of strings with the expected order of
// deliveries. The fixture installs a manual clock that starts at 1000 ms, so time moves only where
// a test or one of its tasks advances it. Tasks, events and the window procedure all write through
// g_log, a global, because plain function pointers cannot capture the fixture. A test queues work,
// advances the clock, takes turns with PumpOnce and then reads the log.
std::vector<std::string>* g_log = nullptr;

void NoteTask(IdleTask*, uintptr_t user) { g_log->push_back("task " + std::to_string(user)); }

// Logs the time of delivery, not the due time: an event due at 1090 but delivered at 1200 reads
// "@1200".
int32_t NoteEvent(TimerEvent*, uint32_t, int32_t, uintptr_t user, uint64_t now)
{
    g_log->push_back("event " + std::to_string(user) + " @" + std::to_string(now));
    return 0;
}

// A window that logs its label, the timer's user data and the clock at each tick.
class LabelledTicker : public BaseWindow {
public:
    explicit LabelledTicker(std::string n) : label(std::move(n)) {}
    void WMTimer(TimerEvent*, uintptr_t user) override
    {
        // WMTimer is not handed the time as a callback is, so it is read from the clock, which
        // stands still during a turn unless a delivery moves it.
        g_log->push_back(label + std::to_string(user) + " @" + std::to_string(platform::Milliseconds()));
    }
    std::string label;
};

class Loop : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetMessageQueue();
        SetWindowBackend(&backend);
        // The scheduler's state outlives a test, so each one starts by shutting down and
        // initialising again; otherwise a stopped loop or a leftover event would reach the next
        // test.
        ShutdownScheduler();
        InitScheduler();
        // Set before the window exists, since its procedure writes through this pointer.
        g_log = &log;
        app = CreateHeadlessAppWindow([](AppWindow*, uint32_t m, uintptr_t w, intptr_t) -> intptr_t {
            g_log->push_back("message " + std::to_string(m) + " " + std::to_string(w));
            return 0;
        });
    }
    void TearDown() override
    {
        // Undoes the setup in a set order: the scheduler goes first, the window is destroyed while
        // its backend is still installed, and g_log stays valid until nothing can write to it.
        ShutdownScheduler();
        DestroyAppWindow(app);
        SetWindowBackend(nullptr);
        ResetMessageQueue();
        g_log = nullptr;
    }
    // WM_USER is 1024, hence the "message 1024 n" entries in the expected logs.
    void Post(uintptr_t n) { PostWindowMessage(app, WM_USER, n, 0); }

    // Must be declared before the ScopedClock, which refers to it: members are built in this order
    // and destroyed in reverse.
    ManualClock clock{1000};
    ScopedClock use{clock};
    RecordingWindowBackend backend;
    AppWindow* app = nullptr;
    std::vector<std::string> log;
};

} // namespace

TEST_F(Loop, TaskWithPeriodZeroRunsEveryTenSecondsUnderMessagesAndEveryIdleTurn)
{
    // The period becomes 10000, so the task is first due at 11000 and the three messages below get
    // their turns first.
    AddIdleTask(0, NoteTask, 1);
    for (uintptr_t i = 0; i < 3; ++i)
        Post(i);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(PumpOnce());
    EXPECT_EQ(log, (std::vector<std::string>{"message 1024 0", "message 1024 1", "message 1024 2"}));
    log.clear();
    clock.Advance(10000);
    Post(9);
    PumpOnce(); // due: the task runs before the waiting message
    PumpOnce();
    PumpOnce(); // idle: the task runs although it is not due
    PumpOnce();
    EXPECT_EQ(log, (std::vector<std::string>{"task 1", "message 1024 9", "task 1", "task 1"}));
}

TEST_F(Loop, IdleTurnsRotateThroughTheTasksOncePerCycle)
{
    // Due at 1500, 1300 and 1400, so the list order is 2, 3, 1. The clock never moves here: every
    // run is an idle one.
    AddIdleTask(500, NoteTask, 1);
    AddIdleTask(300, NoteTask, 2);
    AddIdleTask(400, NoteTask, 3);
    for (int i = 0; i < 6; ++i)
        PumpOnce();
    // In list order (by due time) each once, then the cycle starts again.
    EXPECT_EQ(log, (std::vector<std::string>{"task 2", "task 3", "task 1", "task 2", "task 3", "task 1"}));
}

TEST_F(Loop, TasksDueAtTheSameTimeRunInTheOrderAdded)
{
    AddIdleTask(100, NoteTask, 1);
    AddIdleTask(100, NoteTask, 2);
    clock.Advance(100);
    // The waiting message rules out idle turns, so both runs below happen because the tasks are
    // due.
    Post(0);
    PumpOnce();
    PumpOnce();
    EXPECT_EQ(log, (std::vector<std::string>{"task 1", "task 2"}));
}

TEST_F(Loop, TasksSuspendedMeansOneMessagePerTurnEvenWhenDue)
{
    AddIdleTask(10, NoteTask, 1);
    SuspendIdleTasks();
    clock.Advance(50);
    Post(1);
    Post(2);
    PumpOnce();
    EXPECT_EQ(log, (std::vector<std::string>{"message 1024 1"}));
    ResumeIdleTasks();
    // One resume more than there were suspends; the count stops at 0.
    ResumeIdleTasks();
    EXPECT_FALSE(IdleTasksSuspended());
    // Message 2 is still waiting, but the due task goes ahead of it again.
    PumpOnce();
    EXPECT_EQ(log.back(), "task 1");
}

TEST_F(Loop, EventWithIntervalZeroIsDueOneMillisecondLater)
{
    // Interval 0 counts as 1, so the event is due at 1001 and the turn at 1000 must not deliver
    // it.
    AddTimerCallback(0, NoteEvent, 7, 0);
    PumpOnce();
    EXPECT_TRUE(log.empty());
    clock.Advance(1);
    PumpOnce();
    EXPECT_EQ(log, (std::vector<std::string>{"event 7 @1001"}));
    EXPECT_EQ(TimerEventCount(), 0);
}

TEST_F(Loop, AtMostTenDueEventsPerTurnInDueOrder)
{
    // The intervals fall from 100 to 90, so the event added last (10) is due first, at 1090, and
    // event 0 is due last, at 1100. The first turn delivers 10 down to 1 and leaves event 0 for
    // the second.
    for (uintptr_t i = 0; i < 11; ++i)
        AddTimerCallback(static_cast<uint32_t>(100 - i), NoteEvent, i, 0);
    clock.Advance(200);
    PumpOnce();
    ASSERT_EQ(log.size(), 10u);
    EXPECT_EQ(log.front(), "event 10 @1200");
    EXPECT_EQ(log.back(), "event 1 @1200");
    PumpOnce();
    ASSERT_EQ(log.size(), 11u);
    EXPECT_EQ(log.back(), "event 0 @1200");
}

TEST_F(Loop, LateRepeatingEventIsRebasedOnNow)
{
    TimerEvent* e = AddTimerCallback(100, NoteEvent, 1, 1);
    clock.Advance(400); // 300 ms late
    PumpOnce();
    // Due at 1100 and delivered at 1400, it is next due at 1400 + 100. Counting from the old due
    // time would give 1200 and a burst of catch-up deliveries.
    EXPECT_EQ(e->due, 1500u);
    clock.Advance(99);
    PumpOnce();
    EXPECT_EQ(log.size(), 1u);
    clock.Advance(1);
    PumpOnce();
    EXPECT_EQ(log, (std::vector<std::string>{"event 1 @1400", "event 1 @1500"}));
}

TEST_F(Loop, SuspendedEventsStayQueuedAndDrainTenPerTurnAfterwards)
{
    // Suspensions nest: two suspends need two resumes, so the turn after the first resume still
    // delivers nothing.
    SuspendTimers();
    SuspendTimers();
    for (uintptr_t i = 0; i < 15; ++i)
        AddTimerCallback(10, NoteEvent, i, 0);
    clock.Advance(100);
    PumpOnce();
    ResumeTimers();
    PumpOnce();
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(TimerEventCount(), 15);
    ResumeTimers();
    ResumeTimers(); // more resumes than suspends leave the count at 0
    EXPECT_FALSE(TimersSuspended());
    PumpOnce();
    EXPECT_EQ(log.size(), 10u);
    PumpOnce();
    EXPECT_EQ(log.size(), 15u);
    // Had the surplus resume taken the count below 0, this single suspend would not be enough to
    // stop the timers.
    SuspendTimers();
    EXPECT_TRUE(TimersSuspended());
    ResumeTimers();
}

TEST_F(Loop, QuitTakenByAModalTurnIsConsumedThere)
{
    PostQuitMessage(0);
    Post(5);
    // The turn that takes the quit reports false and removes it, so the next turn carries on and
    // returns true.
    EXPECT_FALSE(RunOneTurn());
    EXPECT_TRUE(RunOneTurn());
    EXPECT_EQ(log, (std::vector<std::string>{"message 1024 5"}));
}

TEST_F(Loop, MainLoopEndsOnQuitAndStopKeepsItStopped)
{
    AddIdleTask(1000, [](IdleTask*, uintptr_t) {
        // The fourth run posts the quit and still logs its own frame, which gives four entries
        // before the loop ends.
        if (g_log->size() == 3)
            PostQuitMessage(0);
        g_log->push_back("frame");
    }, 0);
    RunMainLoop();
    EXPECT_EQ(log.size(), 4u);
    StopMainLoop();
    // A quit is used up by one turn; a stop is not, so the second call must return false as well.
    EXPECT_FALSE(PumpOnce());
    EXPECT_FALSE(PumpOnce());
}

// A frame that moves a manual clock further than its own period is due again every turn: the
// messages it leaves (a quit, a close from a signal) must still get their turn.
TEST_F(Loop, ATaskDueEveryTurnLeavesEveryOtherTurnToAWaitingMessage)
{
    // Static so that the lambda can reach the clock without a capture and still convert to a
    // function pointer.
    static ManualClock* frameClock;
    frameClock = &clock;
    AddIdleTask(50, [](IdleTask*, uintptr_t) {
        g_log->push_back("frame");
        frameClock->Advance(5000);
    }, 0);
    clock.Advance(50);
    Post(1);
    Post(2);
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(PumpOnce());
    EXPECT_EQ(log, (std::vector<std::string>{"frame", "message 1024 1", "frame", "message 1024 2", "frame"}));
    // The last turn above went to the frame, so this one belongs to the queue and finds the quit
    // although the task is due again.
    PostQuitMessage(0);
    EXPECT_FALSE(PumpOnce());
}

TEST_F(Loop, DeliveriesMayRemoveThemselves)
{
    static TimerEvent* self = nullptr;
    self = AddTimerCallback(10, [](TimerEvent* e, uint32_t, int32_t, uintptr_t, uint64_t) -> int32_t {
        // Even a one-shot event still counts as queued for a kill from its own delivery, so the
        // call returns nonzero.
        g_log->push_back(KillTimerEvent(e) ? "killed" : "not queued");
        return 0;
    }, 0, 0);
    static IdleTask* task = nullptr;
    task = AddIdleTask(10, [](IdleTask* t, uintptr_t) {
        // Nothing may be read from the task after this call; the log line below does not use it.
        RemoveIdleTask(t);
        g_log->push_back("task removed");
    }, 0);
    TimerEvent* repeating = AddTimerCallback(10, [](TimerEvent* e, uint32_t, int32_t, uintptr_t, uint64_t) -> int32_t {
        KillTimerEvent(e);
        g_log->push_back("repeat killed");
        return 0;
    }, 0, 1);
    clock.Advance(10);
    // One turn runs the due task first and then both due events.
    PumpOnce();
    EXPECT_EQ(log, (std::vector<std::string>{"task removed", "killed", "repeat killed"}));
    EXPECT_EQ(TimerEventCount(), 0);
    EXPECT_EQ(IdleTaskCount(), 0);
    // The event is gone and its pointer stale, so the call may look the address up in the queue
    // but must not read through it.
    EXPECT_EQ(KillTimerEvent(repeating), 0); // stale handles are ignored
    (void)self;
    (void)task;
}

TEST_F(Loop, AOneShotEventQueuedAgainByItsDeliveryLivesOn)
{
    static int calls = 0;
    // Reset on each run, since a static keeps its value when the test is repeated in one process.
    calls = 0;
    AddTimerCallback(10, [](TimerEvent* e, uint32_t, int32_t, uintptr_t, uint64_t) -> int32_t {
        ++calls;
        if (calls == 1)
            InsertTimerEvent(e); // due again 10 ms from the delivery
        else if (calls == 2) {
            InsertTimerEvent(e);
            KillTimerEvent(e); // queued again, then killed: gone
        }
        return 0;
    }, 0, 0);
    clock.Advance(10);
    PumpOnce();
    EXPECT_EQ(calls, 1);
    // The one-shot event put itself back, so the scheduler must not free it after the delivery; it
    // is now due at 1020.
    EXPECT_EQ(TimerEventCount(), 1);
    clock.Advance(10);
    PumpOnce();
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(TimerEventCount(), 0);
    // A third interval passes without a call, which shows that the kill outweighed the insert made
    // just before it.
    clock.Advance(10);
    PumpOnce();
    EXPECT_EQ(calls, 2);
}

TEST_F(Loop, WindowTimersReachWMTimerAndDieWithTheWindow)
{
    class Ticker : public BaseWindow {
    public:
        void WMTimer(TimerEvent*, uintptr_t user) override { g_log->push_back("tick " + std::to_string(user)); }
    };
    auto* w = new Ticker();
    w->StartTimer(3, 50);
    TimerEvent* other = w->StartTimer(4, 50);
    // Stops one of two timers on the same window; the other must go on ticking.
    w->StopTimer(other);
    clock.Advance(50);
    PumpOnce();
    EXPECT_EQ(log, (std::vector<std::string>{"tick 3"}));
    // The destructor removes the timers aimed at the window. Timer 3 would otherwise tick at 1100
    // on a deleted object.
    delete w;
    EXPECT_EQ(TimerEventCount(), 0);
    clock.Advance(50);
    PumpOnce();
    EXPECT_EQ(log.size(), 1u);
}

// A window's timers held back by a delay tick that much later, on their old period after it; the
// other windows' timers and callbacks keep their times.
TEST_F(Loop, DelayedWindowTimersFallDueLaterAndKeepTheirPeriod)
{
    LabelledTicker held("held "), other("free ");
    held.StartTimer(1, 100);
    held.StartTimer(2, 150);
    other.StartTimer(3, 100);
    AddTimerCallback(100, NoteEvent, 4, 0);
    // Timer 1 moves from 1100 to 1130 and then ticks at 1230. Timer 2 moves from 1150 to 1180, and
    // its next tick at 1330 lies beyond the run, which ends at 1300.
    DelayWindowTimers({&held}, 30);
    // Callback events carry a null window, so a null entry in the list must not match them: event
    // 4 stays due at 1100.
    DelayWindowTimers({nullptr}, 30);
    for (int i = 0; i < 30; ++i) {
        clock.Advance(10);
        PumpOnce();
    }
    const std::vector<std::string> expected = {"free 3 @1100", "event 4 @1100", "held 1 @1130", "held 2 @1180", "free 3 @1200",
                                               "held 1 @1230", "free 3 @1300"};
    EXPECT_EQ(log, expected);
}

// Windows held back together keep the order of their timers that fall due together, whatever
// order the windows are named in; held back one by one they would follow the naming order.
TEST_F(Loop, WindowsDelayedTogetherKeepTheOrderOfTheirTiesAndPeriods)
{
    LabelledTicker a("a"), b("b"), c("c"), free("free");
    // Started in the order c, a, b but named below as a, b, c. The ties at 1130 and 1230 must come
    // out as c, a, b.
    c.StartTimer(1, 100);
    a.StartTimer(2, 100);
    b.StartTimer(3, 100);
    a.StartTimer(4, 250);
    free.StartTimer(5, 100);
    DelayWindowTimers(std::vector<BaseWindow*>{&a, &b, &c, nullptr}, 30);
    // An empty list delays nothing.
    DelayWindowTimers(std::vector<BaseWindow*>{}, 30);
    for (int i = 0; i < 30; ++i) {
        clock.Advance(10);
        PumpOnce();
    }
    const std::vector<std::string> expected = {"free5 @1100", "c1 @1130", "a2 @1130", "b3 @1130", "free5 @1200",
                                               "c1 @1230", "a2 @1230", "b3 @1230", "a4 @1280", "free5 @1300"};
    EXPECT_EQ(log, expected);
}

// A rescheduled event falls due at its new time, after the events due then already, and goes
// on with its own period; the queue lists events in due order.
TEST_F(Loop, RescheduledEventFallsDueAtItsNewTimeAfterThoseDueThen)
{
    class Ticker : public BaseWindow {
    public:
        void WMTimer(TimerEvent*, uintptr_t user) override
        {
            g_log->push_back("tick " + std::to_string(user) + " @" + std::to_string(platform::Milliseconds()));
        }
    };
    Ticker w;
    TimerEvent* slow = w.StartTimer(1, 300);
    w.StartTimer(2, 100);
    AddTimerCallback(40, NoteEvent, 3, 0);
    std::vector<uintptr_t> order;
    for (TimerEvent* e : QueuedTimerEvents())
        order.push_back(e->userData);
    EXPECT_EQ(order, (std::vector<uintptr_t>{3, 2, 1}));
    // Moves the event from 1300 to 1040, behind callback 3, which is already due then. Its period
    // of 300 stays, so it ticks again at 1340.
    RescheduleTimerEvent(slow, 1040);
    RescheduleTimerEvent(nullptr, 1040);
    for (int i = 0; i < 40; ++i) {
        clock.Advance(10);
        PumpOnce();
    }
    const std::vector<std::string> expected = {"event 3 @1040", "tick 1 @1040", "tick 2 @1100", "tick 2 @1200",
                                               "tick 2 @1300", "tick 1 @1340", "tick 2 @1400"};
    EXPECT_EQ(log, expected);
    KillAllWindowTimers(&w);
    EXPECT_TRUE(QueuedTimerEvents().empty());
}

TEST_F(Loop, KillByTargetTakesTheFirstMatchInDueOrder)
{
    AddTimerCallback(30, NoteEvent, 1, 0);
    AddTimerCallback(20, NoteEvent, 1, 0);
    AddTimerCallback(10, NoteEvent, 2, 0);
    // Two events match, due at 1030 and 1020. The one due at 1020 goes although it was added
    // second; the other is delivered after event 2.
    KillCallbackTimer(NoteEvent, 1);
    clock.Advance(100);
    PumpOnce();
    EXPECT_EQ(log, (std::vector<std::string>{"event 2 @1100", "event 1 @1100"}));
}

TEST_F(Loop, DueTimesDoNotWrapAtThirtyTwoBits)
{
    clock.Set(0xFFFFFF00LL);
    // Due at 0x100000100. Cut to 32 bits that would be 0x100, long past, and the event would fire
    // in the first turn.
    AddTimerCallback(0x200, NoteEvent, 1, 0);
    AddTimerCallback(0x10, NoteEvent, 2, 0);
    clock.Advance(0x20);
    PumpOnce();
    EXPECT_EQ(log, (std::vector<std::string>{"event 2 @" + std::to_string(0xFFFFFF20LL)}));
    // Brings the clock to 0x100000110, just past the first event's due time.
    clock.Advance(0x1F0);
    PumpOnce();
    EXPECT_EQ(log.size(), 2u);
}

TEST_F(Loop, UserDataIsPointerSized)
{
    static int marker = 0;
    const uintptr_t address = reinterpret_cast<uintptr_t>(&marker);
    static uintptr_t seen = 0;
    AddIdleTask(1, [](IdleTask*, uintptr_t user) { seen = user; }, address);
    // The clock has not moved, so the task runs as an idle one; its period of 1 does not matter.
    PumpOnce();
    EXPECT_EQ(seen, address);
    // A null target is refused with a null result, for tasks, callbacks and windows alike.
    EXPECT_EQ(AddIdleTask(5, nullptr, 0), nullptr);
    EXPECT_EQ(AddTimerCallback(5, nullptr, 0, 0), nullptr);
    EXPECT_EQ(AddWindowTimer(5, nullptr, 0, 0), nullptr);
}
