// Sorted skip list: order, uniqueness, cursors under removal, nested walks, limits.
#include "Utils/FlexLL.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <set>
#include <vector>

#include "platform/Rand15.h"

namespace {

// Exercises the skip list through records whose first field is the key, as the default compare
// requires. Small helpers create owned records, insert them and collect a walk as a key vector, so
// most expectations compare plain sequences. Hand-built cases cover cursors, limits and compare
// functions, while two randomized tests apply the same operations to a std::set and demand equal
// answers.
struct Keyed {
    int32_t key;
    int payload;
};

// Rewinds and exhausts the current cursor, so calling this during another walk needs a pushed
// cursor.
std::vector<int32_t> Walk(FlexLL& list)
{
    std::vector<int32_t> keys;
    list.Rewind();
    while (void* p = list.Next())
        keys.push_back(static_cast<Keyed*>(p)->key);
    return keys;
}

// Owns the records so that tests can insert by value.
struct Records {
    // Holding each record by unique_ptr keeps its address stable when the vector grows, which
    // matters because the list stores raw pointers.
    std::vector<std::unique_ptr<Keyed>> all;
    Keyed* Make(int32_t key)
    {
        all.push_back(std::make_unique<Keyed>(Keyed{key, 0}));
        return all.back().get();
    }
};

void InsertKeys(FlexLL& list, Records& records, std::initializer_list<int32_t> keys)
{
    for (int32_t k : keys)
        ASSERT_NE(list.Insert(records.Make(k), FlexLLKey(k)), nullptr) << k;
}

} // namespace

TEST(FlexLL, WalksInCompareOrderAndRefusesDuplicates)
{
    FlexLL list;
    // Destroyed before the list, which is harmless because the list's destructor frees nodes
    // without reading their data.
    Records r;
    InsertKeys(list, r, {1, 3, 2});
    EXPECT_EQ(Walk(list), (std::vector<int32_t>{1, 2, 3}));
    Keyed* dup = r.Make(2);
    EXPECT_EQ(list.Insert(dup, FlexLLKey(2)), nullptr);
    EXPECT_EQ(list.Count(), 3);
    // Records were made in the order 1, 3, 2, so index 2 is the original record with key 2, not
    // the refused one.
    EXPECT_EQ(static_cast<Keyed*>(list.Find(FlexLLKey(2))), r.all[2].get()) << "the first record stays";
}

TEST(FlexLL, ExtremeKeysOrderWithoutOverflow)
{
    // A compare by subtraction would put INT32_MIN after INT32_MAX.
    FlexLL list;
    Records r;
    InsertKeys(list, r, {INT32_MAX, 0, INT32_MIN, -1, 1});
    EXPECT_EQ(Walk(list), (std::vector<int32_t>{INT32_MIN, -1, 0, 1, INT32_MAX}));
    ASSERT_NE(list.Find(FlexLLKey(INT32_MIN)), nullptr);
    // One past INT32_MAX would wrap to INT32_MIN, which is in the list, if the key were narrowed
    // to 32 bits. With 64-bit pointers it must be found absent.
    EXPECT_EQ(list.Find(FlexLLKey(int64_t(INT32_MAX) + 1)), nullptr);
}

TEST(FlexLL, FindAndRemoveOfAbsentKeysAnswerNull)
{
    FlexLL list;
    Records r;
    EXPECT_EQ(list.Find(FlexLLKey(5)), nullptr);
    EXPECT_EQ(list.Remove(FlexLLKey(5)), nullptr);
    InsertKeys(list, r, {4, 6});
    EXPECT_EQ(list.Find(FlexLLKey(5)), nullptr);
    EXPECT_EQ(list.Remove(FlexLLKey(5)), nullptr);
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(static_cast<Keyed*>(list.Remove(FlexLLKey(4)))->key, 4);
    EXPECT_EQ(list.Remove(FlexLLKey(4)), nullptr);
    EXPECT_EQ(Walk(list), (std::vector<int32_t>{6}));
}

TEST(FlexLL, RemovingTheElementUnderTheCursorContinuesWithItsSuccessor)
{
    // After Next answers k the cursor stands on k's successor; that successor is removed.
    struct Case {
        int32_t removeAfter;
        std::vector<int32_t> expectedWalk;
    };
    const Case cases[] = {
        {10, {10, 30, 40}},
        {20, {10, 20, 40}},
        {30, {10, 20, 30}},
    };
    // Removing 40 after 30 is the end case: the cursor moves to null and the walk stops. The other
    // two cases continue past the gap.
    for (const Case& c : cases) {
        FlexLL list;
        Records r;
        InsertKeys(list, r, {10, 20, 30, 40});
        std::vector<int32_t> seen;
        list.Rewind();
        while (void* p = list.Next()) {
            const int32_t key = static_cast<Keyed*>(p)->key;
            seen.push_back(key);
            if (key == c.removeAfter) {
                ASSERT_NE(list.Remove(FlexLLKey(key + 10)), nullptr);
            }
        }
        EXPECT_EQ(seen, c.expectedWalk) << c.removeAfter;
        EXPECT_EQ(list.Count(), 3);
    }
}

TEST(FlexLL, RemovingEveryElementDuringAWalkVisitsEachOnce)
{
    FlexLL list;
    Records r;
    InsertKeys(list, r, {5, 1, 4, 2, 3});
    std::vector<int32_t> seen;
    list.Rewind();
    while (void* p = list.Next()) {
        seen.push_back(static_cast<Keyed*>(p)->key);
        // The cursor has already moved on to the successor, so removing the element just returned
        // does not disturb the walk.
        list.Remove(FlexLLKey(static_cast<Keyed*>(p)->key));
    }
    EXPECT_EQ(seen, (std::vector<int32_t>{1, 2, 3, 4, 5}));
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.First(), nullptr);
}

TEST(FlexLL, NestedWalkLeavesTheOuterWalkIntact)
{
    FlexLL list;
    Records r;
    InsertKeys(list, r, {1, 2, 3, 4});
    std::vector<std::pair<int32_t, int>> outer;
    list.Rewind();
    while (void* p = list.Next()) {
        // Without the push, the inner walk would run the shared cursor to the end and the outer
        // loop would stop after its first element.
        ASSERT_TRUE(list.PushCursor());
        int inner = static_cast<int>(Walk(list).size());
        ASSERT_TRUE(list.PopCursor());
        outer.push_back({static_cast<Keyed*>(p)->key, inner});
    }
    EXPECT_EQ(outer, (std::vector<std::pair<int32_t, int>>{{1, 4}, {2, 4}, {3, 4}, {4, 4}}));
}

TEST(FlexLL, RemovalInsideANestedWalkKeepsTheOuterCursorValid)
{
    // The outer cursor stands on 2 when the inner walk removes 2: the outer walk goes on with 3.
    FlexLL list;
    Records r;
    InsertKeys(list, r, {1, 2, 3});
    list.Rewind();
    ASSERT_EQ(static_cast<Keyed*>(list.Next())->key, 1);
    ASSERT_TRUE(list.PushCursor());
    list.Rewind();
    EXPECT_EQ(static_cast<Keyed*>(list.Next())->key, 1);
    // Both cursors stand on 2 at this point, the outer one after its single step and the inner one
    // after its own.
    EXPECT_NE(list.Remove(FlexLLKey(2)), nullptr);
    ASSERT_TRUE(list.PopCursor());
    void* next = list.Next();
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(static_cast<Keyed*>(next)->key, 3);
    EXPECT_EQ(list.Next(), nullptr);
}

TEST(FlexLL, CursorStackIsBounded)
{
    FlexLL list;
    EXPECT_FALSE(list.PopCursor());
    // Starts at 1 because the outermost cursor exists without a push, so 19 pushes fill the 20
    // slots.
    for (int i = 1; i < FlexLL::kCursorDepth; ++i)
        ASSERT_TRUE(list.PushCursor()) << i;
    EXPECT_FALSE(list.PushCursor());
    EXPECT_EQ(list.CursorIndex(), FlexLL::kCursorDepth - 1);
    for (int i = 1; i < FlexLL::kCursorDepth; ++i)
        ASSERT_TRUE(list.PopCursor());
    EXPECT_FALSE(list.PopCursor());
    EXPECT_EQ(list.CursorIndex(), 0);
}

TEST(FlexLL, ClearIsHarmlessWhenEmptyAndEndsEveryWalk)
{
    FlexLL list;
    EXPECT_EQ(list.Clear(), 0);
    Records r;
    InsertKeys(list, r, {1, 2, 3});
    list.Rewind();
    list.Next();
    EXPECT_EQ(list.Clear(), 3);
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.Next(), nullptr) << "a cleared list has no walk to continue";
    // The list must be usable after clearing, with its level count growing again from zero.
    InsertKeys(list, r, {7});
    EXPECT_EQ(Walk(list), (std::vector<int32_t>{7}));
    // An argument of 1 restarts and returns the only element; 0 then continues and meets the end.
    EXPECT_EQ(list.Iterate(1), static_cast<void*>(r.all.back().get()));
    EXPECT_EQ(list.Iterate(0), nullptr);
}

TEST(FlexLL, MaximumLevelIsClampedAndEveryLevelCountWorks)
{
    // Pairs of requested and kept levels. With one level the structure is a plain linked list, and
    // it must still sort and find.
    const std::pair<int, int> levels[] = {{-3, 1}, {0, 1}, {1, 1}, {12, 12}, {13, 13}, {100, 13}};
    for (auto [asked, kept] : levels) {
        FlexLL list(nullptr, asked);
        EXPECT_EQ(list.MaxLevel(), kept);
        Records r;
        // Descending keys put each new element at the front, so the head's links change on each
        // insertion.
        for (int32_t k = 200; k > 0; --k)
            list.Insert(r.Make(k), FlexLLKey(k));
        std::vector<int32_t> walk = Walk(list);
        ASSERT_EQ(walk.size(), 200u);
        EXPECT_TRUE(std::is_sorted(walk.begin(), walk.end()));
        EXPECT_NE(list.Find(FlexLLKey(137)), nullptr);
    }
}

namespace {
// A global counter, since the compare callback is a plain function pointer and has no context
// argument.
int g_compares = 0;
int CountingCompare(const void* element, const void* key)
{
    ++g_compares;
    return FlexLLComparePointers(element, key);
}
} // namespace

TEST(FlexLL, FindIsLogarithmic)
{
    // With levels growing at 1/4 per step a find over 10,000 elements takes a few dozen compares;
    // a list stuck at level 1 would take thousands.
    FlexLL list(&CountingCompare, 12);
    Records r;
    for (int32_t k = 0; k < 10000; ++k)
        list.Insert(r.Make(k * 2), FlexLLKey(k * 2));
    // Insertions also compare, so the count restarts to measure lookups alone.
    g_compares = 0;
    for (int32_t k = 0; k < 10000; k += 7)
        ASSERT_NE(list.Find(FlexLLKey(k * 2)), nullptr);
    const double average = g_compares / (10000.0 / 7.0);
    // The bound is loose because the levels are random, yet far below the thousands of compares a
    // linear search would need.
    EXPECT_LT(average, 120.0);
}

TEST(FlexLL, AgreesWithAnOrderedSetUnderRandomChanges)
{
    FlexLL list;
    Records r;
    std::set<int32_t> model;
    platform::Rand15 rng(99);
    for (int i = 0; i < 20000; ++i) {
        // Keys repeat often in a range this small, so duplicate inserts and successful removals
        // both occur. Negative keys are covered as well.
        const int32_t key = rng.Next() % 3000 - 1500;
        switch (rng.Next() % 3) {
        case 0:
            // The set reports whether the key was new, which must match a non-null answer. A
            // refused record stays owned by the helper.
            EXPECT_EQ(list.Insert(r.Make(key), FlexLLKey(key)) != nullptr, model.insert(key).second);
            break;
        case 1:
            EXPECT_EQ(list.Remove(FlexLLKey(key)) != nullptr, model.erase(key) == 1);
            break;
        default:
            EXPECT_EQ(list.Find(FlexLLKey(key)) != nullptr, model.count(key) == 1);
        }
    }
    EXPECT_EQ(list.Count(), static_cast<int>(model.size()));
    EXPECT_EQ(Walk(list), std::vector<int32_t>(model.begin(), model.end()));
}

TEST(FlexLL, ListsThatEmptyAndFillAgainKeepAgreeingWithAnOrderedSet)
{
    // Few keys: the list empties and refills over and over, so its highest level in use drops to
    // nothing and climbs back (with up to 64 keys, to several levels) many times.
    for (int32_t keys : {1, 3, 8, 64}) {
        FlexLL list(nullptr, 12);
        Records r;
        std::set<int32_t> model;
        platform::Rand15 rng(static_cast<uint32_t>(keys));
        int emptied = 0;
        for (int i = 0; i < 6000; ++i) {
            // Stretches of 500 steps alternate, steps 0 to 499 filling and 500 to 999 draining,
            // which gives six of each.
            const int32_t key = rng.Next() % keys;
            // Filling and draining in long stretches, so that both ends are reached.
            const bool filling = (i / 500) % 2 == 0;
            if (rng.Next() % 4 == 0) {
                ASSERT_EQ(list.Find(FlexLLKey(key)) != nullptr, model.count(key) == 1) << keys;
            } else if (filling) {
                ASSERT_EQ(list.Insert(r.Make(key), FlexLLKey(key)) != nullptr, model.insert(key).second) << keys;
            } else {
                ASSERT_EQ(list.Remove(FlexLLKey(key)) != nullptr, model.erase(key) == 1) << keys;
                // Counts draining steps that end with an empty set, including removals tried when
                // it was already empty. It only proves that the empty state was reached.
                emptied += model.empty() ? 1 : 0;
            }
            // Checked after each step, so a stale head link shows up at the operation that caused
            // it.
            ASSERT_EQ(list.First() == nullptr, model.empty()) << keys;
        }
        EXPECT_GT(emptied, 0) << keys;
        EXPECT_EQ(list.Count(), static_cast<int>(model.size())) << keys;
        EXPECT_EQ(Walk(list), std::vector<int32_t>(model.begin(), model.end())) << keys;
    }
}

TEST(FlexLL, SetCompareNullRestoresTheDefault)
{
    // Negating the default compare reverses the order, which shows that sorting follows the
    // callback alone.
    FlexLL list([](const void* e, const void* k) { return -FlexLLComparePointers(e, k); });
    Records r;
    InsertKeys(list, r, {1, 2, 3});
    EXPECT_EQ(Walk(list), (std::vector<int32_t>{3, 2, 1}));
    // The list must be emptied before the compare changes, because nodes linked in descending
    // order cannot be searched with an ascending compare.
    list.Clear();
    list.SetCompare(nullptr);
    InsertKeys(list, r, {1, 2, 3});
    EXPECT_EQ(Walk(list), (std::vector<int32_t>{1, 2, 3}));
}
