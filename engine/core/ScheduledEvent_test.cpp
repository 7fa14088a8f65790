// The event queue: run order by due time (the newest first among equal times), the earliest
// event through every kind of removal, rescheduling, the save walk, and the same order as the
// unbalanced tree it replaced.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <thread>
#include <tuple>
#include <utility>

#include "engine/core/EngineTesting.h"
#include "engine/core/ScheduledEvent.h"
#include "platform/DebugSink.h"
#include "platform/Rand15.h"

namespace {

// An event that only carries a label; the test drives the tree by hand.
class Marker final : public ScheduledEvent {
public:
    Marker(EventTree& tree, double time, int label) : ScheduledEvent(tree, 50, time), label(label) {}
    int label;
};

int EarliestLabel(const EventTree& tree)
{
    return tree.Earliest() ? static_cast<Marker*>(tree.Earliest())->label : -1;
}

// Takes the earliest event out and deletes it, as a run of a one-shot event does.
int PopEarliest(EventTree& tree)
{
    Marker* m = static_cast<Marker*>(tree.Earliest());
    int label = m->label;
    delete m;
    return label;
}

TEST(ScheduledEvent, EqualTimesRunNewestFirst)
{
    EventTree tree;
    new Marker(tree, 5.0, 1);
    new Marker(tree, 3.0, 2);
    new Marker(tree, 5.0, 3);
    new Marker(tree, 3.0, 4);
    new Marker(tree, 5.0, 5);
    EXPECT_EQ(EarliestLabel(tree), 4);
    std::vector<int> order;
    while (!tree.Empty())
        order.push_back(PopEarliest(tree));
    EXPECT_EQ(order, (std::vector<int>{4, 2, 5, 3, 1}));
    EXPECT_EQ(tree.Earliest(), nullptr);
    EXPECT_TRUE(tree.Empty());
}

// Random inserts and removals from anywhere against a plain model of the order.
TEST(ScheduledEvent, MatchesAModelUnderRandomInsertsAndRemovals)
{
    platform::Rand15 rng(12345);
    EventTree tree;
    std::vector<Marker*> live;
    long sequence = 0;
    std::map<Marker*, long> inserted;
    auto modelEarliest = [&]() -> Marker* {
        Marker* best = nullptr;
        for (Marker* m : live)
            if (!best || m->Time() < best->Time() || (m->Time() == best->Time() && inserted[m] > inserted[best]))
                best = m;
        return best;
    };
    for (int step = 0; step < 4000; ++step) {
        const int action = rng.Next() % 10;
        if (action < 5 || live.empty()) {
            Marker* m = new Marker(tree, (rng.Next() % 50) * 0.5, step);
            inserted[m] = sequence++;
            live.push_back(m);
        } else if (action < 8) {
            Marker* victim = live[static_cast<size_t>(rng.Next()) % live.size()];
            live.erase(std::find(live.begin(), live.end(), victim));
            inserted.erase(victim);
            delete victim;
        } else {
            Marker* first = modelEarliest();
            ASSERT_EQ(tree.Earliest(), first) << "step " << step;
            live.erase(std::find(live.begin(), live.end(), first));
            inserted.erase(first);
            delete first;
        }
        ASSERT_EQ(tree.Earliest(), modelEarliest()) << "step " << step;
        ASSERT_TRUE(tree.Consistent()) << "step " << step;
    }
    EXPECT_EQ(tree.CountActive(), static_cast<int32_t>(live.size()));
}

TEST(ScheduledEvent, RemovingANodeWithTwoChildrenKeepsTheRest)
{
    // Removed at every position of a small full tree: root, inner nodes, leaves.
    const double times[] = {8, 4, 12, 2, 6, 10, 14, 1, 3, 5, 7};
    for (size_t victim = 0; victim < std::size(times); ++victim) {
        EventTree tree;
        std::vector<Marker*> events;
        for (size_t i = 0; i < std::size(times); ++i)
            events.push_back(new Marker(tree, times[i], static_cast<int>(i)));
        delete events[victim];
        ASSERT_TRUE(tree.Consistent()) << victim;
        std::vector<double> order;
        while (!tree.Empty()) {
            order.push_back(tree.Earliest()->Time());
            PopEarliest(tree);
        }
        std::vector<double> expected(std::begin(times), std::end(times));
        expected.erase(expected.begin() + static_cast<long>(victim));
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(order, expected) << victim;
    }
}

TEST(ScheduledEvent, CacheFollowsTheEarliestAndEmptiesWithTheTree)
{
    EventTree tree;
    Marker* a = new Marker(tree, 2.0, 1);
    Marker* b = new Marker(tree, 1.0, 2);
    EXPECT_EQ(tree.Earliest(), b);
    b->Unlink();
    EXPECT_EQ(tree.Earliest(), a);
    EXPECT_FALSE(b->Linked());
    b->Unlink(); // twice is harmless
    b->SetTime(0.5);
    b->Insert();
    EXPECT_EQ(tree.Earliest(), b);
    delete b;
    delete a;
    EXPECT_EQ(tree.Earliest(), nullptr);
    EXPECT_TRUE(tree.Empty());
}

TEST(ScheduledEvent, RescheduleMovesTheEventOrDeletesIt)
{
    struct Row {
        double newTime;
        bool survives;
    };
    for (Row r : {Row{3.0, true}, Row{0.0, false}, Row{-2.0, false}, Row{1e-9, true}}) {
        EventTree tree;
        new Marker(tree, 2.0, 1);
        Marker* m = new Marker(tree, 1.0, 2);
        m->SetTime(r.newTime);
        EXPECT_EQ(m->Reschedule(), r.survives) << r.newTime;
        EXPECT_EQ(tree.CountActive(), r.survives ? 2 : 1);
        if (r.survives && r.newTime > 2.0) {
            EXPECT_EQ(EarliestLabel(tree), 1);
        }
    }
}

TEST(ScheduledEvent, TimeThatIsNotANumberNeverBlocksTheTree)
{
    EventTree tree;
    new Marker(tree, std::nan(""), 1);
    new Marker(tree, 4.0, 2);
    EXPECT_EQ(EarliestLabel(tree), 2);
    PopEarliest(tree);
    EXPECT_TRUE(std::isinf(tree.Earliest()->Time()));
}

TEST(ScheduledEvent, LongChainsAreCountedAndWalkedInOrder)
{
    EventTree tree;
    constexpr int kCount = 3000; // ever-later times: the old tree's worst case, one long chain
    for (int i = 1; i <= kCount; ++i)
        new Marker(tree, i, i);
    EXPECT_EQ(tree.CountActive(), kCount);
    int visited = 0;
    double last = 0.0;
    bool ascending = true; // along the save walk: from the latest to the earliest
    last = kCount + 1;
    tree.ForEachInSaveOrder([&](ScheduledEvent& e) {
        ++visited;
        ascending &= e.Time() < last;
        last = e.Time();
    });
    EXPECT_EQ(visited, kCount);
    EXPECT_TRUE(ascending) << "the latest first";
    tree.DeleteAll();
    EXPECT_TRUE(tree.Empty());
}

// An event that counts its deletions and may take a partner with it, as an owner's event does.
class Tracked final : public ScheduledEvent {
public:
    Tracked(EventTree& tree, double time, std::map<int, int>& deleted, int label)
        : ScheduledEvent(tree, 51, time), deleted(deleted), label(label)
    {
    }
    ~Tracked() override
    {
        ++deleted[label];
        if (owner)
            owner->partner = nullptr;
        if (partner) {
            partner->owner = nullptr;
            delete partner;
        }
    }
    std::map<int, int>& deleted;
    int label;
    Tracked* partner = nullptr;
    Tracked* owner = nullptr;
};

TEST(ScheduledEvent, DeleteAllDeletesEveryEventOnceAndTheTreeRunsOn)
{
    // Queues in each shape the bulk delete meets: small, with entries of departed events left
    // inside, and a large one that has become a sorted run with a heap beside it.
    struct Row {
        int count, departed, popped;
    };
    for (Row r : {Row{1, 0, 0}, Row{40, 10, 3}, Row{70000, 200, 5}}) {
        EventTree tree;
        std::map<int, int> deleted;
        std::vector<Tracked*> events;
        platform::Rand15 rng(static_cast<uint32_t>(r.count));
        for (int i = 0; i < r.count; ++i)
            events.push_back(new Tracked(tree, 1.0 + rng.Next() % 5000, deleted, i));
        // Departed from the middle (stale entries stay queued), then some taken from the top
        // (a large heap turns into its run at the first pop).
        for (int i = 0; i < r.departed; ++i)
            delete std::exchange(events[static_cast<size_t>(i) * 7 % events.size()], nullptr);
        for (int i = 0; i < r.popped; ++i) {
            auto* e = static_cast<Tracked*>(tree.Earliest());
            std::replace(events.begin(), events.end(), e, static_cast<Tracked*>(nullptr));
            delete e;
        }
        // Events made after the pops, some owning a partner that their destructor deletes.
        std::vector<Tracked*> late;
        for (int i = 0; i < 6; ++i)
            late.push_back(new Tracked(tree, 0.5 * i, deleted, r.count + i));
        for (auto [owner, partner] : {std::pair{0, 1}, std::pair{5, 2}}) {
            late[owner]->partner = late[partner];
            late[partner]->owner = late[owner];
        }
        tree.DeleteAll();
        EXPECT_TRUE(tree.Empty()) << r.count;
        EXPECT_EQ(tree.Size(), 0u) << r.count;
        EXPECT_EQ(tree.Earliest(), nullptr) << r.count;
        EXPECT_EQ(deleted.size(), static_cast<size_t>(r.count + 6)) << r.count;
        EXPECT_TRUE(std::all_of(deleted.begin(), deleted.end(), [](const auto& d) { return d.second == 1; }))
            << r.count;
        // New events run in their order, with handles reused.
        for (double t : {4.0, 1.0, 3.0, 1.0, 2.0})
            new Marker(tree, t, static_cast<int>(t * 10));
        EXPECT_TRUE(tree.Consistent()) << r.count;
        std::vector<int> order;
        while (!tree.Empty())
            order.push_back(PopEarliest(tree));
        EXPECT_EQ(order, (std::vector<int>{10, 10, 20, 30, 40})) << r.count;
    }
}

TEST(ScheduledEvent, SaveWalkRebuildsTheSameRunOrder)
{
    EventTree tree;
    int label = 0;
    for (double t : {5.0, 3.0, 8.0, 3.0, 1.0, 4.0, 9.0, 3.0, 8.0})
        new Marker(tree, t, label++);
    tree.Earliest()->SetActive(false);
    std::vector<std::pair<double, int>> saved;
    tree.ForEachInSaveOrder([&](ScheduledEvent& e) { saved.push_back({e.Time(), static_cast<Marker&>(e).label}); });
    EXPECT_EQ(tree.CountActive(), 8);

    // A restore inserts the records in the order they were saved.
    EventTree restored;
    for (const auto& [time, l] : saved)
        new Marker(restored, time, l);
    std::vector<int> before, after;
    while (!tree.Empty())
        before.push_back(PopEarliest(tree));
    while (!restored.Empty())
        after.push_back(PopEarliest(restored));
    EXPECT_EQ(before, (std::vector<int>{4, 7, 3, 1, 5, 0, 8, 2, 6}));
    EXPECT_EQ(after, before);
}

// The unbalanced tree the queue replaced, kept as the reference of the run order: earlier-or-equal
// times to one side, strictly later to the other, the earliest found at the far earlier end.
class ReferenceTree {
public:
    struct Node {
        double time;
        int label;
        Node *parent = nullptr, *earlier = nullptr, *later = nullptr;
        bool linked = false;
    };
    void Insert(Node* n)
    {
        n->linked = true;
        if (!m_root) {
            m_root = n;
            return;
        }
        for (Node* at = m_root;;) {
            Node*& child = n->time > at->time ? at->later : at->earlier;
            if (!child) {
                child = n;
                n->parent = at;
                return;
            }
            at = child;
        }
    }
    void Unlink(Node* n)
    {
        if (!n->linked)
            return;
        Node* replacement;
        if (n->earlier && n->later) {
            replacement = n->earlier;
            while (replacement->later)
                replacement = replacement->later;
            Unlink(replacement);
            replacement->earlier = n->earlier;
            replacement->later = n->later;
            if (n->earlier)
                n->earlier->parent = replacement;
            n->later->parent = replacement;
            replacement->linked = true;
        } else {
            replacement = n->earlier ? n->earlier : n->later;
        }
        if (replacement)
            replacement->parent = n->parent;
        if (!n->parent)
            m_root = replacement;
        else if (n->parent->earlier == n)
            n->parent->earlier = replacement;
        else
            n->parent->later = replacement;
        n->parent = n->earlier = n->later = nullptr;
        n->linked = false;
    }
    Node* Earliest() const
    {
        Node* n = m_root;
        while (n && n->earlier)
            n = n->earlier;
        return n;
    }

private:
    Node* m_root = nullptr;
};

TEST(ScheduledEvent, RunsInTheReferenceTreesOrderUnderRandomWork)
{
    platform::Rand15 rng(4242);
    EventTree tree;
    ReferenceTree reference;
    std::vector<std::unique_ptr<ReferenceTree::Node>> nodes;
    std::map<int, Marker*> events;
    std::vector<int> live;
    std::vector<int> ranQueue, ranReference;
    int nextLabel = 0;
    for (int step = 0; step < 20000; ++step) {
        const int action = rng.Next() % 12;
        if (action < 5 || live.empty()) {
            const double t = (rng.Next() % 40) * 0.25; // many equal times
            const int label = nextLabel++;
            nodes.push_back(std::make_unique<ReferenceTree::Node>(ReferenceTree::Node{t, label}));
            reference.Insert(nodes.back().get());
            events[label] = new Marker(tree, t, label);
            live.push_back(label);
        } else if (action < 7) {
            // Unlink from anywhere.
            const size_t i = static_cast<size_t>(rng.Next()) % live.size();
            const int label = live[i];
            live.erase(live.begin() + static_cast<long>(i));
            reference.Unlink(nodes[static_cast<size_t>(label)].get());
            delete events[label];
            events.erase(label);
        } else if (action < 9) {
            // Reschedule from anywhere, often to a time already taken.
            const int label = live[static_cast<size_t>(rng.Next()) % live.size()];
            const double t = (rng.Next() % 40) * 0.25 + 0.25;
            ReferenceTree::Node* n = nodes[static_cast<size_t>(label)].get();
            reference.Unlink(n);
            n->time = t;
            reference.Insert(n);
            events[label]->SetTime(t);
            ASSERT_TRUE(events[label]->Reschedule());
        } else {
            ReferenceTree::Node* first = reference.Earliest();
            ASSERT_NE(tree.Earliest(), nullptr);
            ranReference.push_back(first->label);
            reference.Unlink(first);
            const int label = PopEarliest(tree);
            ranQueue.push_back(label);
            events.erase(label);
            live.erase(std::find(live.begin(), live.end(), label));
        }
        ASSERT_EQ(ranQueue, ranReference) << "step " << step;
    }
    while (ReferenceTree::Node* first = reference.Earliest()) {
        ranReference.push_back(first->label);
        reference.Unlink(first);
        ranQueue.push_back(PopEarliest(tree));
    }
    EXPECT_EQ(ranQueue, ranReference);
    EXPECT_TRUE(tree.Empty());
}

// A queue loaded with many events before the first run (as a mission start loads it) keeps the
// same order through runs, inserts before and after its head, removals and reschedules.
TEST(ScheduledEvent, LargeQueueKeepsTheOrderThroughEveryKindOfChange)
{
    platform::Rand15 rng(977);
    EventTree tree;
    // Model: (time, newest first, event) in run order; by label, each event's key and place.
    std::set<std::tuple<double, long, Marker*>> model;
    std::vector<std::tuple<double, long, Marker*>> keyOf;
    std::vector<size_t> liveAt;
    std::vector<Marker*> live;
    long sequence = 0;
    auto insert = [&](Marker* m) {
        auto key = std::make_tuple(m->Time(), -sequence++, m);
        model.insert(key);
        if (static_cast<size_t>(m->label) == keyOf.size()) {
            keyOf.push_back(key);
            liveAt.push_back(live.size());
            live.push_back(m);
        }
        keyOf[static_cast<size_t>(m->label)] = key;
    };
    auto forget = [&](Marker* m) {
        model.erase(keyOf[static_cast<size_t>(m->label)]);
        const size_t i = liveAt[static_cast<size_t>(m->label)];
        live[i] = live.back();
        liveAt[static_cast<size_t>(live[i]->label)] = i;
        live.pop_back();
        return m;
    };
    auto randomTime = [&] { return 1.0 + (rng.Next() % 3000) * 0.25; }; // many equal times
    for (int i = 0; i < 70000; ++i)
        insert(new Marker(tree, randomTime(), static_cast<int>(keyOf.size())));
    for (int step = 0; step < 120000 && !live.empty(); ++step) {
        const int action = rng.Next() % 10;
        if (action < 4) {
            Marker* first = std::get<2>(*model.begin());
            ASSERT_EQ(tree.Earliest(), first) << "step " << step;
            delete forget(first);
        } else if (action < 6) {
            // Around the head: before it, on it, after it.
            const double head = std::get<0>(*model.begin());
            insert(new Marker(tree, std::max(0.25, head + (rng.Next() % 40) * 0.25 - 5.0), static_cast<int>(keyOf.size())));
        } else if (action < 8) {
            delete forget(live[static_cast<size_t>(rng.Next()) % live.size()]);
        } else {
            Marker* m = live[static_cast<size_t>(rng.Next()) % live.size()];
            model.erase(keyOf[static_cast<size_t>(m->label)]);
            m->SetTime(randomTime());
            ASSERT_TRUE(m->Reschedule());
            insert(m);
        }
        if (step % 40000 == 1000) {
            ASSERT_TRUE(tree.Consistent()) << "step " << step;
            ASSERT_EQ(tree.Size(), model.size());
            std::vector<Marker*> saved;
            tree.ForEachInSaveOrder([&](ScheduledEvent& e) { saved.push_back(static_cast<Marker*>(&e)); });
            std::vector<Marker*> expected;
            for (auto it = model.rbegin(); it != model.rend(); ++it)
                expected.push_back(std::get<2>(*it));
            ASSERT_EQ(saved, expected) << "step " << step;
        }
    }
    for (const auto& key : std::set<std::tuple<double, long, Marker*>>(model)) {
        ASSERT_EQ(tree.Earliest(), std::get<2>(key));
        delete std::get<2>(key);
    }
    EXPECT_TRUE(tree.Empty());
}

// A large queue's sorted run, then new events in the heap beside it, then most of the run's
// events leaving from the middle: the compaction puts every live entry back in one heap, which
// must grow to hold them, and the order holds through it.
TEST(ScheduledEvent, CompactionOfALargeRunWithNewEventsKeepsEveryEvent)
{
    EventTree tree;
    std::vector<Marker*> run;
    for (int i = 0; i < 70000; ++i)
        run.push_back(new Marker(tree, 10.0 + i * 0.001, i));
    EXPECT_EQ(PopEarliest(tree), 0); // the first pop sorts the run
    std::vector<Marker*> later;
    for (int i = 0; i < 1000; ++i)
        later.push_back(new Marker(tree, 5.0 + i * 0.001, 100000 + i));
    for (size_t i = 2; i < run.size(); ++i)
        delete run[i];
    ASSERT_TRUE(tree.Consistent());
    EXPECT_EQ(tree.Size(), 1001u);
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(PopEarliest(tree), 100000 + i);
    EXPECT_EQ(PopEarliest(tree), 1);
    EXPECT_TRUE(tree.Empty());
}

// An event with a payload of its own size, filled with its label, to see that no other event's
// block overlaps it.
template <size_t N>
class Payload final : public ScheduledEvent {
public:
    Payload(EventTree& tree, double time, unsigned char label) : ScheduledEvent(tree, 51, time)
    {
        std::memset(bytes, label, N);
        this->label = label;
    }
    bool Intact() const
    {
        return std::all_of(bytes, bytes + N, [&](unsigned char b) { return b == label; });
    }
    unsigned char label;
    unsigned char bytes[N];
};

struct AnyPayload {
    ScheduledEvent* event;
    std::function<bool()> intact;
};

template <size_t N>
AnyPayload MakePayload(EventTree& tree, double time, unsigned char label)
{
    auto* e = new Payload<N>(tree, time, label);
    return {e, [e] { return e->Intact(); }};
}

// Sizes on both sides of every block-size step and of the largest pooled block: a block that
// rounds down, or a size filed under the wrong step, would let one event's bytes run into another's.
TEST(ScheduledEvent, EventsOfEverySizeKeepTheirBytesThroughDeletesAndReuse)
{
    using Maker = AnyPayload (*)(EventTree&, double, unsigned char);
    const Maker makers[] = {MakePayload<1>,   MakePayload<7>,   MakePayload<8>,   MakePayload<9>,
                            MakePayload<24>,  MakePayload<25>,  MakePayload<120>, MakePayload<183>,
                            MakePayload<200>, MakePayload<201>, MakePayload<216>, MakePayload<400>};
    platform::Rand15 rng(99);
    EventTree tree;
    std::vector<AnyPayload> live;
    for (int round = 0; round < 3000; ++round) {
        if (live.empty() || rng.Next() % 3 != 0) {
            const Maker make = makers[static_cast<size_t>(rng.Next()) % std::size(makers)];
            live.push_back(make(tree, rng.Next() * 0.25, static_cast<unsigned char>(round)));
        } else {
            const size_t victim = static_cast<size_t>(rng.Next()) % live.size();
            ASSERT_TRUE(live[victim].intact()) << "round " << round;
            delete live[victim].event;
            live.erase(live.begin() + static_cast<std::ptrdiff_t>(victim));
        }
    }
    for (const AnyPayload& p : live)
        EXPECT_TRUE(p.intact());
    EXPECT_EQ(tree.Size(), live.size());
    EXPECT_TRUE(tree.Consistent());
}

// The engine makes its events on its own thread and may delete them on another after that thread
// ended; two engines may run at once.
TEST(ScheduledEvent, EventsAreMadeAndDeletedOnSeveralThreadsAtOnce)
{
    std::vector<std::unique_ptr<EventTree>> handedOver(3);
    std::vector<std::thread> engines;
    for (size_t t = 0; t < handedOver.size(); ++t)
        engines.emplace_back([&handedOver, t] {
            auto tree = std::make_unique<EventTree>();
            for (int i = 0; i < 2000; ++i) {
                new Marker(*tree, (i * 37 + static_cast<int>(t)) % 101, i);
                if (i % 3 == 2)
                    delete tree->Earliest();
            }
            handedOver[t] = std::move(tree);
        });
    for (std::thread& engine : engines)
        engine.join();
    for (auto& tree : handedOver) {
        EXPECT_EQ(tree->Size(), 2000u - 2000u / 3);
        EXPECT_TRUE(tree->Consistent());
        tree.reset();
    }
}

// An event that, each run, puts itself back step seconds on (unless it stays where it is), and
// may first make an event due at its own time that deletes itself when it runs.
class Stepper final : public ScheduledEvent {
public:
    Stepper(EventTree& tree, double time, double step, bool stays, bool company, int& runs)
        : ScheduledEvent(tree, 51, time), m_step(step), m_stays(stays), m_company(company), m_runs(runs)
    {
    }
    void Execute() override
    {
        ++m_runs;
        if (m_stays)
            return;
        const double t = Time();
        SetTime(t + m_step);
        Insert();
        if (m_company)
            new OneShot(Tree(), t);
    }

private:
    class OneShot final : public ScheduledEvent {
    public:
        OneShot(EventTree& tree, double time) : ScheduledEvent(tree, 52, time) {}
        void Execute() override { delete this; }
    };
    double m_step;
    bool m_stays, m_company;
    int& m_runs;
};

// An event the queue runs may come back only later than it ran: at its own time (even when a
// newer event due then runs first), earlier, later by less than its time can show, or staying
// where it was, it would run for ever within one pass, so it is left out of the queue, whole for
// its owner to put back.
TEST(ScheduledEvent, ARunEventComesBackOnlyLater)
{
    const struct Case {
        const char* name;
        double step;
        bool stays, company;
        int runs;
        bool queued;
    } cases[] = {
        {"a second on", 1.0, false, false, 4, true},
        {"a quarter second on", 0.25, false, false, 13, true},
        {"a second on, with an event at its own time that deletes itself", 1.0, false, true, 4, true},
        {"at its own time", 0.0, false, false, 1, false},
        {"at its own time behind a newer event", 0.0, false, true, 1, false},
        {"earlier", -1.0, false, false, 1, false},
        {"by less than its time shows", 1e-20, false, false, 1, false},
        {"staying where it was", 0.0, true, false, 1, false},
    };
    for (const Case& c : cases) {
        EventTree tree;
        int runs = 0;
        auto* e = new Stepper(tree, 5.0, c.step, c.stays, c.company, runs);
        new Marker(tree, 9.0, 1);
        int turns = 0;
        bool movedOn = true;
        platform::DebugCapture capture;
        for (ScheduledEvent* next; (next = tree.Earliest()) && next->Time() <= 8.0 && turns < 10000; ++turns)
            movedOn = tree.Run(*next) && movedOn;
        EXPECT_EQ(runs, c.runs) << c.name;
        EXPECT_EQ(e->Linked(), c.queued) << c.name;
        EXPECT_EQ(movedOn, c.queued) << c.name;
        EXPECT_EQ(capture.Text().find("did not move on") != std::string::npos, !c.queued) << c.name;
        // Queued, it is due past the pass (at 9 beside the marker it was inserted later, so runs first).
        EXPECT_EQ(tree.Earliest()->Type(), c.queued ? 51 : 50) << c.name;
        EXPECT_EQ(e->Time() > 8.0, c.queued) << c.name;
        EXPECT_TRUE(tree.Consistent()) << c.name;
        // Left out, it is the owner's to put back.
        e->SetTime(8.5);
        e->Insert();
        EXPECT_TRUE(e->Linked()) << c.name;
        EXPECT_EQ(tree.Earliest(), e) << c.name;
    }
}

TEST(PeriodicCheckEvent, TogglesEveryHalfHourUntilTheStormEnds)
{
    EventTree tree;
    FakeOcean ocean({false, false, true});
    new PeriodicCheckEvent(tree, 100.0, &ocean);
    std::vector<double> runs;
    while (ScheduledEvent* e = tree.Earliest()) {
        runs.push_back(e->Time());
        e->Execute();
    }
    EXPECT_EQ(runs, (std::vector<double>{100.0, 1900.0, 3700.0}));
    EXPECT_EQ(ocean.toggles, 3);
}

TEST(PeriodicCheckEvent, SavesItsRecord)
{
    EventTree tree;
    FakeOcean ocean;
    auto* e = new PeriodicCheckEvent(tree, 1800.5, &ocean);
    RecordingStream stream;
    ASSERT_TRUE(e->Save(stream, 0xA55A));
    const std::vector<uint8_t> expected = {9, 0, 0, 0, 0, 0, 0, 0, 0, 0x22, 0x9C, 0x40, 1, 1, 0, 0x5A, 0xA5};
    EXPECT_EQ(stream.bytes, expected);
}

} // namespace
