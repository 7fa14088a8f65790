// Plain lists: allocation rules, head order, and the IterFlexLL cursor under changes.
#include "Utils/SimpleFlexLL.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Small integers stand in for pointers, which works because the lists compare values and do not
// dereference them. Zero is avoided: as a null pointer it would look like the end of a walk.
void* V(intptr_t n) { return reinterpret_cast<void*>(n); }
intptr_t N(void* v) { return reinterpret_cast<intptr_t>(v); }

// Reads the nodes through Head, so it can be called during a walk without moving the cursor.
std::vector<intptr_t> Values(const SimpleFlexLL& list)
{
    std::vector<intptr_t> out;
    for (SimpleFlexLLNode* n = list.Head(); n; n = n->next)
        out.push_back(N(n->value));
    return out;
}

// Goes through Rewind and Next, so unlike Values it moves the list's own cursor and leaves it past
// the end.
std::vector<intptr_t> Walk(IterFlexLL& list)
{
    std::vector<intptr_t> out;
    list.Rewind();
    while (void* v = list.Next())
        out.push_back(N(v));
    return out;
}

// Links are consistent both ways (prev of each node is the one before it).
bool LinksConsistent(const SimpleFlexLL& list)
{
    // The head must have a null prev; an empty list passes.
    SimpleFlexLLNode* prev = nullptr;
    for (SimpleFlexLLNode* n = list.Head(); n; n = n->next) {
        if (n->prev != prev)
            return false;
        prev = n;
    }
    return true;
}

// The allocator callbacks are plain function pointers and carry no state, so what they record is
// kept in globals.
int g_allocs = 0;
int g_frees = 0;
size_t g_lastSize = 0;
std::string g_lastFile;
void* CountingAlloc(size_t size)
{
    ++g_allocs;
    g_lastSize = size;
    return std::malloc(size);
}
void* CountingDebugAlloc(size_t size, const char* file, int line)
{
    // A std::string must not be built from a null pointer.
    g_lastFile = file ? file : "";
    EXPECT_GT(line, 0);
    // Counts through CountingAlloc, so g_allocs covers both kinds of allocator.
    return CountingAlloc(size);
}
void CountingFree(void* p)
{
    ++g_frees;
    std::free(p);
}
void* FailingAlloc(size_t) { return nullptr; }

// Clears the counters when constructed and does nothing at scope end, so it has to come before the
// first allocation a test counts.
struct CountersReset {
    CountersReset() { g_allocs = g_frees = 0; g_lastSize = 0; g_lastFile.clear(); }
};

} // namespace

// Covers both ways NewNode can come back empty: no callback set at all, and a callback that
// answers null. In either case Add links nothing.
TEST(SimpleFlexLL, WithoutAllocatorNothingIsStored)
{
    SimpleFlexLL list;
    EXPECT_FALSE(list.Add(V(1)));
    EXPECT_EQ(list.Head(), nullptr);
    SimpleFlexLL failing;
    failing.SetAllocator(&FailingAlloc, &CountingFree);
    EXPECT_FALSE(failing.Add(V(1)));
    EXPECT_EQ(failing.Count(), 0);
}

TEST(SimpleFlexLL, AddPushesAtTheHeadAndTheDestructorFreesEveryNode)
{
    CountersReset reset;
    {
        // The inner scope runs the destructor before the frees are counted below.
        SimpleFlexLL list;
        list.SetAllocator(&CountingAlloc, &CountingFree);
        for (intptr_t v = 1; v <= 4; ++v)
            ASSERT_TRUE(list.Add(V(v)));
        EXPECT_EQ(Values(list), (std::vector<intptr_t>{4, 3, 2, 1}));
        EXPECT_TRUE(LinksConsistent(list));
        EXPECT_EQ(g_lastSize, sizeof(SimpleFlexLLNode));
    }
    EXPECT_EQ(g_allocs, 4);
    EXPECT_EQ(g_frees, 4);
}

// NewNode turns to the debug allocator only when the plain one is null; both setters share the
// single free callback.
TEST(SimpleFlexLL, DebugAllocatorIsUsedWhenNoPlainOneIsSet)
{
    CountersReset reset;
    SimpleFlexLL list;
    list.SetDebugAllocator(&CountingDebugAlloc, &CountingFree);
    ASSERT_TRUE(list.Add(V(7)));
    EXPECT_FALSE(g_lastFile.empty());
    EXPECT_EQ(g_lastSize, sizeof(SimpleFlexLLNode));
    EXPECT_TRUE(list.Remove(V(7)));
    EXPECT_EQ(g_frees, 1);
}

TEST(SimpleFlexLL, RemoveTakesTheFirstMatchFromTheHead)
{
    struct Case {
        std::vector<intptr_t> added; // in order of Add
        intptr_t remove;
        bool removed;
        std::vector<intptr_t> left; // from the head
    };
    // The cursor is never started here, so IterFlexLL::Remove goes straight to the base removal.
    // The rows cover each relinking path: the head moves m_head, the middle joins both neighbours,
    // the tail has no next to fix.
    const Case cases[] = {
        {{1, 2, 3}, 3, true, {2, 1}},       // the head
        {{1, 2, 3}, 2, true, {3, 1}},       // the middle
        {{1, 2, 3}, 1, true, {3, 2}},       // the tail
        {{1, 2, 3}, 9, false, {3, 2, 1}},   // absent
        {{1, 2, 1}, 1, true, {2, 1}},       // a duplicate: the one nearer the head goes
        {{}, 1, false, {}},
    };
    for (const Case& c : cases) {
        HeapIterFlexLL list;
        for (intptr_t v : c.added)
            list.Add(V(v));
        EXPECT_EQ(list.Remove(V(c.remove)), c.removed);
        EXPECT_EQ(Values(list), c.left);
        EXPECT_TRUE(LinksConsistent(list));
    }
}

// Remove gives up before it searches when there is no free callback, so the node stays linked and
// the answer is false even for a value that is present.
TEST(SimpleFlexLL, WithoutFreeCallbackRemoveKeepsTheNode)
{
    SimpleFlexLL list;
    list.SetAllocator(&std::malloc, nullptr);
    list.Add(V(1));
    EXPECT_FALSE(list.Remove(V(1)));
    EXPECT_EQ(Values(list), (std::vector<intptr_t>{1}));
    std::free(list.Head()); // the list leaves its nodes; this test owns them
}

// Removing 2 moves the cursor to 3 and sets the skip flag; the next Iterate(0) uses up the flag
// and answers 3. Without the flag it would step on to 4.
TEST(IterFlexLL, RemovingTheValueUnderTheCursorDoesNotAdvanceTwice)
{
    HeapIterFlexLL list;
    for (intptr_t v = 4; v >= 1; --v)
        list.Add(V(v)); // head to tail: 1 2 3 4
    EXPECT_EQ(N(list.Iterate(1)), 1);
    EXPECT_EQ(N(list.Iterate(0)), 2);
    EXPECT_TRUE(list.Remove(V(2)));
    EXPECT_EQ(N(list.Iterate(0)), 3);
    EXPECT_EQ(N(list.Iterate(0)), 4);
    EXPECT_EQ(list.Iterate(0), nullptr);
    // A null cursor is not advanced, so asking again past the end stays null.
    EXPECT_EQ(list.Iterate(0), nullptr);
}

TEST(IterFlexLL, AWalkThatRemovesSomeValuesVisitsEachOnce)
{
    struct Case {
        std::vector<intptr_t> removeWhenSeen;
    };
    // Removing 5, the tail, leaves a null cursor with the flag set, and the next call must still
    // end the walk. The last row empties the list while walking it.
    const Case cases[] = {{{}}, {{1}}, {{5}}, {{2, 4}}, {{1, 2, 3, 4, 5}}};
    for (const Case& c : cases) {
        HeapIterFlexLL list;
        for (intptr_t v = 5; v >= 1; --v)
            list.Add(V(v));
        std::vector<intptr_t> seen;
        list.Rewind();
        while (void* v = list.Next()) {
            seen.push_back(N(v));
            for (intptr_t r : c.removeWhenSeen)
                if (r == N(v))
                    list.Remove(v);
        }
        EXPECT_EQ(seen, (std::vector<intptr_t>{1, 2, 3, 4, 5}));
        EXPECT_EQ(list.Count(), 5 - static_cast<int>(c.removeWhenSeen.size()));
        EXPECT_TRUE(LinksConsistent(list));
    }
}

// After 1 is removed the cursor is already on 2 with the skip flag set. If Add cleared that flag,
// Next would step to 3 and 2 would go unseen.
TEST(IterFlexLL, AddingDuringAWalkAfterARemovalSkipsNothing)
{
    HeapIterFlexLL list;
    for (intptr_t v = 3; v >= 1; --v)
        list.Add(V(v)); // 1 2 3
    std::vector<intptr_t> seen;
    list.Rewind();
    while (void* v = list.Next()) {
        seen.push_back(N(v));
        if (N(v) == 1) {
            list.Remove(v);
            list.Add(V(9)); // goes to the head, behind the walk
        }
    }
    EXPECT_EQ(seen, (std::vector<intptr_t>{1, 2, 3}));
    EXPECT_EQ(Values(list), (std::vector<intptr_t>{9, 2, 3}));
}

// The first node holding 7 is the head, not the cursor's node, so the cursor must stay where it
// is. Moving it would leave it on a node other than the one last answered.
TEST(IterFlexLL, RemoveOfAnEarlierDuplicateKeepsTheCursorNode)
{
    HeapIterFlexLL list;
    list.Add(V(7));
    list.Add(V(5));
    list.Add(V(7)); // 7 5 7
    list.Rewind();
    list.Next();
    list.Next();
    EXPECT_EQ(N(list.Next()), 7); // the second 7
    EXPECT_TRUE(list.Remove(V(7))); // the head 7 goes
    // The cursor still stands on the tail 7, so this step runs off the end.
    EXPECT_EQ(list.Next(), nullptr);
    EXPECT_EQ(Values(list), (std::vector<intptr_t>{5, 7}));
}

TEST(IterFlexLL, InsertAroundTheCursor)
{
    struct Case {
        int steps;      // Next calls after Rewind; 0 leaves no cursor
        bool before;
        std::vector<intptr_t> expected;
    };
    // Before the head there is no prev node to relink, so that row goes through Add. After the
    // tail there is no next node whose prev needs setting.
    const Case cases[] = {
        {0, true, {9, 1, 2, 3}},  // no cursor: Add
        {1, true, {9, 1, 2, 3}},  // cursor on the head: Add
        {2, true, {1, 9, 2, 3}},
        {3, true, {1, 2, 9, 3}},
        {0, false, {9, 1, 2, 3}}, // no cursor: Add
        {1, false, {1, 9, 2, 3}},
        {3, false, {1, 2, 3, 9}}, // after the tail
    };
    for (const Case& c : cases) {
        HeapIterFlexLL list;
        for (intptr_t v = 3; v >= 1; --v)
            list.Add(V(v));
        // With 0 steps the cursor is still the null one the constructor set.
        if (c.steps > 0) {
            list.Rewind();
            for (int i = 0; i < c.steps; ++i)
                list.Next();
        }
        EXPECT_TRUE(c.before ? list.InsertBeforeCursor(V(9)) : list.InsertAfterCursor(V(9)));
        EXPECT_EQ(Values(list), c.expected) << c.steps << " " << c.before;
        EXPECT_TRUE(LinksConsistent(list));
    }
}

TEST(IterFlexLL, ResetCursorStartsTheNextWalkAtTheHead)
{
    HeapIterFlexLL list;
    list.Add(V(2));
    list.Add(V(1));
    // The constructor calls ResetCursor, which arms the restart, so no Rewind is needed.
    EXPECT_EQ(N(list.Next()), 1) << "a fresh list walks from the head";
    EXPECT_EQ(N(list.Next()), 2);
    EXPECT_EQ(list.Next(), nullptr);
    // Next disarms the restart after its first use, so an ended walk does not wrap round to the
    // head.
    EXPECT_EQ(list.Next(), nullptr) << "an ended walk stays ended";
    list.ResetCursor();
    std::vector<intptr_t> seen;
    while (void* v = list.Next())
        seen.push_back(N(v));
    EXPECT_EQ(seen, (std::vector<intptr_t>{1, 2}));
    // Taking every value out the way an owner empties its list before deleting it.
    list.ResetCursor();
    int taken = 0;
    // Removing 1 puts the cursor on 2 with the flag set, so Next answers 2; removing that leaves a
    // null cursor and the loop ends with the list empty.
    while (void* v = list.Next()) {
        EXPECT_TRUE(list.Remove(v));
        ++taken;
    }
    EXPECT_EQ(taken, 2);
    EXPECT_EQ(list.Head(), nullptr);
}

// The first Append finds no head and links there; later ones walk to the tail, so each costs the
// length of the list.
TEST(IterFlexLL, AppendKeepsInsertionOrder)
{
    HeapIterFlexLL list;
    for (intptr_t v = 1; v <= 3; ++v)
        ASSERT_TRUE(list.Append(V(v)));
    EXPECT_EQ(Walk(list), (std::vector<intptr_t>{1, 2, 3}));
    EXPECT_TRUE(LinksConsistent(list));
    SimpleFlexLL none;
    EXPECT_FALSE(none.Append(V(1)));
}

// CanFree is false, so the cursor stays on 1, whose node remains linked, and Next moves on to 2 in
// the ordinary way.
TEST(IterFlexLL, RemoveWithoutFreeCallbackLeavesTheWalkAlone)
{
    IterFlexLL list;
    list.SetAllocator(&std::malloc, nullptr);
    list.Add(V(2));
    list.Add(V(1));
    list.Rewind();
    EXPECT_EQ(N(list.Next()), 1);
    EXPECT_FALSE(list.Remove(V(1)));
    EXPECT_EQ(N(list.Next()), 2);
    // Without a free callback the destructor returns before it reads m_head, so the nodes can be
    // freed here while the list still points at them.
    for (SimpleFlexLLNode* n = list.Head(); n;) {
        // The link is read before its node is freed.
        SimpleFlexLLNode* next = n->next;
        std::free(n);
        n = next;
    }
}
