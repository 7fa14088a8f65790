// Mutual links: both sides, notification on destruction, walks that change the set.
#include "simshared/SimObject.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace {

struct Notice {
    const SimObject* receiver;
    const SimObject* sender;
    int senderKind;
    int reason;
    bool senderStillLinked; // as the receiver saw its own set when told
};

// Records every notification it receives, then behaves as the base.
class Recorder : public SimObject {
public:
    Recorder(std::vector<Notice>* log, int kind) : m_log(log) { SetKind(kind); }
    void OnLinkNotify(SimObject* sender, int senderKind, int reason) override
    {
        // Logged before the hook and the base call: the base drops the sender on reason 1, which
        // would make senderStillLinked false whatever NotifyLinks had done.
        m_log->push_back({this, sender, senderKind, reason, IsLinked(sender)});
        if (onNotify)
            onNotify(sender);
        SimObject::OnLinkNotify(sender, senderKind, reason);
    }
    std::function<void(SimObject*)> onNotify;

private:
    // Not owned. The log must outlive the recorder, which can still be told while other objects
    // are destroyed; the tests declare the log first for this.
    std::vector<Notice>* m_log;
};

} // namespace

TEST(SimObject, LinkingTwiceKeepsOneEntryOnEachSide)
{
    // With force 1 Link goes past its own lookup to the insert, so that round depends on the set
    // itself refusing a duplicate.
    for (int force : {0, 1}) {
        SimObject a, b;
        a.Link(&b, force);
        a.Link(&b, force);
        b.Link(&a, force);
        EXPECT_EQ(a.Links().Count(), 1) << force;
        EXPECT_EQ(b.Links().Count(), 1) << force;
        EXPECT_TRUE(a.IsLinked(&b));
        EXPECT_TRUE(b.IsLinked(&a));
    }
}

TEST(SimObject, DestroyingNotifiesEachLinkOnceAndNoneKeepsIt)
{
    std::vector<Notice> log;
    Recorder r1(&log, 10), r2(&log, 11), r3(&log, 12);
    {
        // Destroyed at the end of this block, which sends the notices. m_kind belongs to the base,
        // so 42 can still be read when the Recorder part is gone.
        Recorder dying(&log, 42);
        dying.Link(&r1);
        dying.Link(&r2);
        r3.Link(&dying);
        r1.Link(&r2); // a link that does not involve the dying object stays
    }
    ASSERT_EQ(log.size(), 3u);
    std::vector<const SimObject*> told;
    for (const Notice& n : log) {
        EXPECT_EQ(n.senderKind, 42);
        EXPECT_EQ(n.reason, SimObject::kReasonDestroyed);
        EXPECT_FALSE(n.senderStillLinked) << "dropped before the notification arrives";
        told.push_back(n.receiver);
    }
    // The walk follows addresses, not the order of linking, so both lists are sorted before they
    // are compared. std::less orders unrelated pointers, which a plain < need not do.
    std::sort(told.begin(), told.end(), std::less<const SimObject*>());
    std::vector<const SimObject*> expected{&r1, &r2, &r3};
    std::sort(expected.begin(), expected.end(), std::less<const SimObject*>());
    EXPECT_EQ(told, expected);
    // What remains in r1 and r2 is their link to each other.
    EXPECT_EQ(r1.Links().Count(), 1);
    EXPECT_EQ(r2.Links().Count(), 1);
    EXPECT_EQ(r3.Links().Count(), 0);
}

TEST(SimObject, OtherReasonsTellEveryLinkAndKeepTheLinks)
{
    std::vector<Notice> log;
    Recorder hub(&log, 3), a(&log, 0), b(&log, 0);
    hub.Link(&a);
    hub.Link(&b);
    // The answer is a count only for reason 1; for 7 it is 0 although two objects were told.
    EXPECT_EQ(hub.NotifyLinks(7), 0);
    ASSERT_EQ(log.size(), 2u);
    for (const Notice& n : log) {
        EXPECT_EQ(n.sender, &hub);
        EXPECT_EQ(n.senderKind, 3);
        EXPECT_EQ(n.reason, 7);
        EXPECT_TRUE(n.senderStillLinked);
    }
    EXPECT_EQ(hub.Links().Count(), 2);
    EXPECT_TRUE(a.IsLinked(&hub));
    EXPECT_TRUE(b.IsLinked(&hub));
}

TEST(SimObject, UnlinkAndClearLinks)
{
    SimObject a, b, stranger;
    a.Link(&b);
    // Neither set holds the other object, so both removals find nothing and the link to b stays.
    a.Unlink(&stranger);
    EXPECT_EQ(a.Links().Count(), 1);
    EXPECT_EQ(stranger.Links().Count(), 0);
    b.Unlink(&a);
    EXPECT_FALSE(a.IsLinked(&b));
    EXPECT_FALSE(b.IsLinked(&a));
    a.Link(&b);
    a.ClearLinks(); // one-sided: b still holds a until it is told otherwise
    EXPECT_EQ(a.Links().Count(), 0);
    EXPECT_TRUE(b.IsLinked(&a));
    // a's set is already empty, so this removes just b's entry for a. a's destructor walks its own
    // set and could not have told b.
    b.Unlink(&a);
}

TEST(SimObject, HandlersMayUnlinkOtherMembersDuringTheWalk)
{
    // The first receiver breaks the hub's links to every other receiver: they are not told, and
    // nobody is told twice.
    std::vector<Notice> log;
    Recorder hub(&log, 1);
    std::vector<std::unique_ptr<Recorder>> members;
    for (int i = 0; i < 6; ++i) {
        members.push_back(std::make_unique<Recorder>(&log, 0));
        hub.Link(members.back().get());
    }
    for (auto& m : members)
        m->onNotify = [&hub, &members, self = m.get()](SimObject*) {
            for (auto& other : members)
                if (other.get() != self)
                    hub.Unlink(other.get());
        };
    hub.NotifyLinks(5);
    // NotifyLinks fixed its count at 6 before the first handler removed five members, so the other
    // five rounds must come up empty.
    EXPECT_EQ(log.size(), 1u);
    EXPECT_EQ(hub.Links().Count(), 1);
}

TEST(SimObject, AHandlerMayDestroyAnotherLinkedObject)
{
    std::vector<Notice> log;
    // Heap objects, so that the test can choose when each one dies, the victim inside a handler.
    auto hub = std::make_unique<Recorder>(&log, 1);
    auto victim = std::make_unique<Recorder>(&log, 2);
    Recorder killer(&log, 3);
    hub->Link(victim.get());
    hub->Link(&killer);
    // The victim's destructor takes it out of the hub's set if the hub has not told it yet. The
    // hub is in its base destructor by then, so its own OnLinkNotify is the base one and logs
    // nothing.
    killer.onNotify = [&victim](SimObject*) { victim.reset(); };
    hub.reset();
    EXPECT_EQ(killer.Links().Count(), 0);
    // Whichever order the hub walked, the victim was told at most once and the walk finished.
    int toldByHub = 0;
    for (const Notice& n : log)
        if (n.senderKind == 1)
            ++toldByHub;
    // One notice when the killer has the lower address and removes the victim before its turn, two
    // when the victim is told first.
    EXPECT_GE(toldByHub, 1);
    EXPECT_LE(toldByHub, 2);
}

TEST(SimObject, ManyHeapObjectsStayCorrectlyLinked)
{
    // Addresses far apart on a 64-bit heap must still order and find correctly.
    std::vector<Notice> log;
    std::vector<std::unique_ptr<Recorder>> members;
    const int count = 12000;
    for (int i = 0; i < count; ++i)
        members.push_back(std::make_unique<Recorder>(&log, 0));
    auto hub = std::make_unique<Recorder>(&log, 9);
    for (auto& m : members)
        hub->Link(m.get());
    for (auto& m : members)
        hub->Link(m.get()); // duplicates refused
    ASSERT_EQ(hub->Links().Count(), count);
    for (int i = 0; i < count; i += 97)
        ASSERT_TRUE(hub->IsLinked(members[i].get()));
    std::vector<const void*> walk;
    // Next continues from the cursor, so the walk starts with Rewind; a null answer ends it.
    hub->Links().Rewind();
    while (void* p = hub->Links().Next())
        walk.push_back(p);
    EXPECT_TRUE(std::is_sorted(walk.begin(), walk.end(), std::less<const void*>()));
    for (int i = 0; i < count; i += 2)
        hub->Unlink(members[i].get());
    EXPECT_EQ(hub->Links().Count(), count / 2);
    hub.reset();
    // Unlink tells nobody, so the log holds just the 6,000 notices from the hub's destruction.
    EXPECT_EQ(log.size(), static_cast<size_t>(count / 2));
    for (auto& m : members)
        ASSERT_EQ(m->Links().Count(), 0);
}
