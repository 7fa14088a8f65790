// The timed-event tree: firing order and ties, removal keeping order and the cached earliest,
// the clock at 0.0, rescheduling, deep degenerate trees, and saving and restoring.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "Velmora/simclient/TimedEvent.h"
#include "simshared/EngineServices.h"

namespace {

std::vector<int> g_fired;

// Records its argument when fired and leaves the tree by rescheduling to a due time of 0.
class Recorder : public TimedEvent {
public:
    Recorder(double due, int argument, bool saved = false) : TimedEvent(kPingTimer, due, argument)
    {
        SetNotSaved(!saved);
    }
    void Fire() override
    {
        g_fired.push_back(Argument());
        SetDueTime(0.0);
        Reschedule();
    }
    void Save(SaveStreamInterface& stream, void*) override
    {
        const double due = DueTime();
        const int32_t arg = Argument();
        stream.Write(&due, sizeof due);
        stream.Write(&arg, sizeof arg);
    }
};

class MemoryStream final : public SaveStreamInterface {
public:
    std::vector<uint8_t> bytes;
    size_t readAt = 0;
    int32_t Write(const void* buffer, uint32_t n) override
    {
        const auto* p = static_cast<const uint8_t*>(buffer);
        bytes.insert(bytes.end(), p, p + n);
        return 1;
    }
    int32_t Read(void* buffer, uint32_t n) override
    {
        if (bytes.size() - readAt < n)
            return 0;
        std::memcpy(buffer, bytes.data() + readAt, n);
        readAt += n;
        return 1;
    }
};

class TimedEventTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_fired.clear();
        channel.totalTime = 1.0;
        SetTimedEventChannel(&channel);
    }
    void TearDown() override
    {
        DeleteAllTimedEvents();
        SetTimedEventChannel(nullptr);
    }
    // In-order due times of the whole tree.
    static std::vector<double> InOrder()
    {
        std::vector<double> out;
        std::function<void(TimedEvent*)> walk = [&](TimedEvent* e) {
            if (!e)
                return;
            walk(e->Earlier());
            out.push_back(e->DueTime());
            walk(e->Later());
        };
        walk(TimedEventRoot());
        return out;
    }
    ClockChannel channel;
};

TEST_F(TimedEventTest, FiresInDueOrderLastInsertedFirstOnTies)
{
    new Recorder(10, 1);
    new Recorder(5, 2);
    new Recorder(10, 3);
    new Recorder(7, 4);
    FireTimedEvents(100.0);
    EXPECT_EQ(g_fired, (std::vector<int>{2, 4, 3, 1}));
    EXPECT_EQ(TimedEventRoot(), nullptr);
    EXPECT_EQ(EarliestTimedEvent(), nullptr);
}

// Fires on a beat of its period, as the game's sweeps, pings and emitters do.
class Beat : public TimedEvent {
public:
    Beat(double due, double period) : TimedEvent(kSweepTimer, due, 0), m_period(period) {}
    void Fire() override
    {
        ++fired;
        SetDueTime(NextBeat(DueTime(), m_period));
        Unlink();
        Insert();
    }
    int fired = 0;

private:
    double m_period;
};

// A clock that runs a few beats past an event (time compression) gets every beat; one that jumped
// far past it (a save's huge time) gets one firing, and the event goes on after the clock on its
// own beat.
TEST_F(TimedEventTest, APeriodicEventFarBehindTheClockFiresOnceNotOncePerMissedBeat)
{
    struct Case {
        double due, period, clock;
        int fired;
        double next;
    } cases[] = {
        {1.0, 1.0, 1.5, 1, 2.0},
        {1.0, 0.5, 9.0, 17, 9.5},
        {1.0, 1.0, 99.0, 99, 100.0},
        {1.0, 1.0, 1e9, 1, 1e9 + 1},
        {2.0, 0.25, 31536000.1, 1, 31536000.25},
        {0.5, 0.1, 1e12, 1, -1}, // -1: any due time after the clock
    };
    for (const Case& c : cases) {
        auto* beat = new Beat(c.due, c.period);
        FireTimedEvents(c.clock);
        EXPECT_EQ(beat->fired, c.fired) << c.clock;
        if (c.next > 0) {
            EXPECT_NEAR(beat->DueTime(), c.next, 1e-6 * c.next) << c.clock;
        }
        EXPECT_GT(beat->DueTime(), c.clock);
        DeleteAllTimedEvents();
    }
}

TEST_F(TimedEventTest, FiresOnlyWhatIsDue)
{
    new Recorder(10, 1);
    new Recorder(20, 2);
    FireTimedEvents(0.0);
    EXPECT_TRUE(g_fired.empty());
    new Recorder(-5, 3);
    FireTimedEvents(0.0);
    EXPECT_TRUE(g_fired.empty()) << "nothing fires while the clock reads 0.0";
    FireTimedEvents(10.0);
    EXPECT_EQ(g_fired, (std::vector<int>{3, 1}));
    EXPECT_DOUBLE_EQ(EarliestTimedEvent()->DueTime(), 20.0);
}

TEST_F(TimedEventTest, RemovalKeepsOrderAndTheCachedEarliest)
{
    struct Case {
        const char* name;
        std::vector<double> due;
        size_t remove; // index into due
        std::vector<double> after;
    };
    const Case cases[] = {
        {"root with two children", {50, 30, 70, 20, 40, 60, 80}, 0, {20, 30, 40, 60, 70, 80}},
        {"root whose earlier child has no later child", {50, 30, 70, 20}, 0, {20, 30, 70}},
        {"a lone earlier leaf that is the earliest, under a two-child root", {50, 30, 70}, 0, {30, 70}},
        {"the cached earliest", {50, 30, 70, 20, 25}, 3, {25, 30, 50, 70}},
        {"a leaf", {50, 30, 70}, 2, {30, 50}},
        {"the only event", {50}, 0, {}},
    };
    for (const Case& c : cases) {
        std::vector<Recorder*> events;
        for (double d : c.due)
            events.push_back(new Recorder(d, 0));
        delete events[c.remove];
        EXPECT_EQ(InOrder(), c.after) << c.name;
        if (c.after.empty())
            EXPECT_EQ(EarliestTimedEvent(), nullptr) << c.name;
        else
            EXPECT_DOUBLE_EQ(EarliestTimedEvent()->DueTime(), c.after.front()) << c.name;
        DeleteAllTimedEvents();
    }
}

TEST_F(TimedEventTest, RescheduleWaitsForTheClockAndDeletesAtZero)
{
    auto* e = new Recorder(10, 1);
    auto* other = new Recorder(5, 2);
    channel.totalTime = 0.0;
    e->SetDueTime(3.0);
    e->Reschedule();
    EXPECT_EQ(EarliestTimedEvent(), other) << "not moved before the clock runs";
    channel.totalTime = 1.0;
    e->Reschedule();
    EXPECT_EQ(EarliestTimedEvent(), e);
    delete other;
    e->SetDueTime(-1.0);
    e->Reschedule(); // deletes it
    EXPECT_EQ(TimedEventRoot(), nullptr);
}

// An event whose Fire leaves it due would stall the frame: it is taken out.
TEST_F(TimedEventTest, AnEventThatStaysDueLeavesTheTree)
{
    struct Stuck : TimedEvent {
        Stuck() : TimedEvent(kSweepTimer, 1.0, 0) {}
        void Fire() override { ++fired; }
        int fired = 0;
    };
    auto* s = new Stuck;
    new Recorder(2.0, 7);
    FireTimedEvents(5.0);
    EXPECT_EQ(s->fired, 1);
    EXPECT_FALSE(s->Linked());
    EXPECT_EQ(g_fired, (std::vector<int>{7}));
    delete s;
}

// Periodic events keep arriving later than all others: a list thousands deep.
TEST_F(TimedEventTest, DegenerateTreesNeedNoRecursion)
{
    const int n = 20000;
    for (int i = 1; i <= n; ++i)
        new Recorder(i, i, i % 2 == 0);
    EXPECT_EQ(CountSavedEvents(TimedEventRoot()), n / 2);
    MemoryStream out;
    EXPECT_TRUE(SaveTimedEvents(out, nullptr));
    EXPECT_EQ(out.bytes.size(), 4u + (n / 2) * 12u);
    FireTimedEvents(static_cast<double>(n));
    EXPECT_EQ(g_fired.size(), static_cast<size_t>(n));
}

TEST_F(TimedEventTest, SavedEventsRestoreToTheSameFiringOrder)
{
    new Recorder(40, 1, true);
    new Recorder(20, 2, false);
    new Recorder(60, 3, true);
    new Recorder(10, 4, false);
    new Recorder(30, 5, true);
    MemoryStream out;
    ASSERT_TRUE(SaveTimedEvents(out, nullptr));
    int32_t count = 0;
    ASSERT_EQ(out.Read(&count, 4), 1);
    EXPECT_EQ(count, 3);
    ASSERT_EQ(out.bytes.size(), 4u + 3 * 12u);
    DeleteAllTimedEvents();

    std::vector<int> preorder;
    for (int i = 0; i < count; ++i) {
        double due = 0;
        int32_t arg = 0;
        ASSERT_EQ(out.Read(&due, sizeof due), 1);
        ASSERT_EQ(out.Read(&arg, sizeof arg), 1);
        preorder.push_back(arg);
        new Recorder(due, arg, true);
    }
    EXPECT_EQ(preorder, (std::vector<int>{1, 5, 3})) << "node, earlier subtree, later subtree";
    FireTimedEvents(100.0);
    EXPECT_EQ(g_fired, (std::vector<int>{5, 1, 3}));
}

} // namespace

// A tree whose ties came about by removals and re-insertions, rebuilt in its pre-order from
// scratch (as a loaded game does), fires in the same order as the original.
TEST_F(TimedEventTest, ATreeRebuiltInItsPreOrderFiresTiesAsTheOriginal)
{
    // Ties, then moves that leave them in an order no plain insertion gives.
    const auto build = [] {
        std::vector<Recorder*> events;
        for (int i = 0; i < 6; ++i)
            events.push_back(new Recorder(i % 2 ? 10 : 20, i));
        events[3]->Unlink();
        events[3]->Insert();
        events[0]->Unlink();
        events[0]->SetDueTime(10);
        events[0]->Insert();
    };
    build();
    const std::vector<TimedEvent*> order = TimedEventsInTreeOrder();
    ASSERT_EQ(order.size(), 6u);
    // A different insertion order first: the rebuild must undo it.
    RebuildTimedEventTree(std::vector<TimedEvent*>(order.rbegin(), order.rend()));
    FireTimedEvents(5.0);
    ASSERT_NE(TimedEventsInTreeOrder(), order);
    RebuildTimedEventTree(order);
    EXPECT_EQ(TimedEventsInTreeOrder(), order);
    FireTimedEvents(100.0);
    const std::vector<int> rebuilt = g_fired;

    g_fired.clear();
    build();
    FireTimedEvents(100.0);
    EXPECT_EQ(rebuilt, g_fired);
}
