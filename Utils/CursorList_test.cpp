// The game's item list: order, walks under removal, saved cursors, insertion, ownership.
#include "Utils/CursorList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

// The constructor from an int counts up and the destructor counts down, so the ownership test can
// tell from alive whether a list deleted an item.
struct Item {
    explicit Item(int v) : value(v) { ++alive; }
    ~Item() { --alive; }
    int value;
    static int alive;
};
int Item::alive = 0;

// The walk uses the list's own cursor and leaves it past the end, so a test that cares about the
// cursor checks it before calling this.
std::vector<int> Walk(CursorList<Item>& list)
{
    std::vector<int> out;
    for (Item* i = list.First(); i; i = list.Next())
        out.push_back(i->value);
    return out;
}

} // namespace

TEST(CursorList, AppendAndPrependPlaceTheCursorOnTheNewItem)
{
    Item a(1), b(2), c(3);
    CursorList<Item> list;
    EXPECT_EQ(list.Append(&b), 1);
    EXPECT_EQ(list.Current(), &b);
    EXPECT_EQ(list.Append(&c), 2);
    EXPECT_EQ(list.Prepend(&a), 3);
    EXPECT_EQ(list.Current(), &a);
    // Prepend left the cursor on a, so Next steps to b without a rewind.
    EXPECT_EQ(list.Next(), &b);
    EXPECT_EQ(Walk(list), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(list.Last(), &c);
    // The walk above ended past the last item, where Next would answer null.
    list.Rewind();
    EXPECT_EQ(list.Next(), &a);
}

TEST(CursorList, RemovingDuringAWalkVisitsEveryItemOnce)
{
    // The sets cover no removal, the head, the middle, the tail, two neighbours, and everything.
    const std::vector<std::vector<int>> removals = {{}, {1}, {3}, {5}, {2, 3}, {1, 2, 3, 4, 5}};
    for (const auto& remove : removals) {
        std::vector<Item> items;
        // The list keeps pointers to the elements, so the vector must not move them while it
        // fills.
        items.reserve(5);
        CursorList<Item> list;
        for (int v = 1; v <= 5; ++v) {
            items.emplace_back(v);
            list.Append(&items.back());
        }
        std::vector<int> seen;
        for (Item* i = list.First(); i; i = list.Next()) {
            seen.push_back(i->value);
            if (std::find(remove.begin(), remove.end(), i->value) != remove.end()) {
                // Removal steps the cursor back, so the loop's Next finds the successor. With {2,
                // 3}, removing 2 leaves the cursor on 1, Next gives 3, removing that returns to 1,
                // and Next gives 4. When everything goes, the cursor falls back before the first
                // each time and Next gives the new head.
                EXPECT_TRUE(list.RemoveCurrent());
            }
        }
        EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 4, 5}));
        EXPECT_EQ(list.Count(), 5 - static_cast<int>(remove.size()));
        std::vector<int> left;
        for (int v = 1; v <= 5; ++v)
            if (std::find(remove.begin(), remove.end(), v) == remove.end())
                left.push_back(v);
        EXPECT_EQ(Walk(list), left);
    }
}

TEST(CursorList, SavedCursorsFollowARemovedNode)
{
    Item a(1), b(2), c(3);
    CursorList<Item> list;
    list.Append(&a);
    list.Append(&b);
    list.Append(&c);
    // Contains is used here to place the cursor, which Append had left on c.
    ASSERT_TRUE(list.Contains(&b));
    ASSERT_TRUE(list.PushCursor()); // an outer walk stands on b
    EXPECT_TRUE(list.Remove(&b));   // a nested step removes it
    ASSERT_TRUE(list.PopCursor());
    // The saved position moved from b to a when b went, so the outer walk goes on with c and skips
    // nothing.
    EXPECT_EQ(list.Next(), &c);
    // The same at the head: the saved walk restarts at the new first item.
    list.First();
    ASSERT_TRUE(list.PushCursor());
    // Nothing stands before a, so the saved position becomes "before the first" and the next step
    // gives the new head, c.
    EXPECT_TRUE(list.Remove(&a));
    ASSERT_TRUE(list.PopCursor());
    EXPECT_EQ(list.Next(), &c);
}

TEST(CursorList, SavedCursorStackIsBounded)
{
    CursorList<Item> list;
    EXPECT_FALSE(list.PopCursor());
    // Even an empty list has a position to save, so the limit shows without items: 32 saves
    // succeed and the next is refused.
    for (int i = 0; i < CursorListBase::kSavedCursors; ++i)
        ASSERT_TRUE(list.PushCursor());
    EXPECT_FALSE(list.PushCursor());
}

TEST(CursorList, InsertAfter)
{
    Item a(1), b(2), c(3), n(9), stranger(7);
    struct Case {
        int before;        // how many of a, b, c are in the list first
        Item* after;       // null: after the cursor
        Item* cursorOn;    // where the cursor stands when after is null
        bool answer;
        std::vector<int> expected;
    };
    // False has two outcomes here. Into an empty list the item still goes in, even when a is named
    // but absent; into a filled list an unknown neighbour means nothing is inserted.
    const Case cases[] = {
        {0, nullptr, nullptr, false, {9}},
        {0, &a, nullptr, false, {9}},
        {3, &a, nullptr, true, {1, 9, 2, 3}},
        {3, &c, nullptr, true, {1, 2, 3, 9}},
        {3, &stranger, nullptr, false, {1, 2, 3}},
        {3, nullptr, &b, true, {1, 2, 9, 3}},
    };
    for (const Case& k : cases) {
        CursorList<Item> list;
        Item* all[] = {&a, &b, &c};
        for (int i = 0; i < k.before; ++i)
            list.Append(all[i]);
        // Without this the cursor would stand on c, the last one appended, and the item would go
        // to the end.
        if (k.cursorOn)
            list.Contains(k.cursorOn);
        EXPECT_EQ(list.InsertAfter(&n, k.after), k.answer);
        EXPECT_EQ(Walk(list), k.expected);
        EXPECT_EQ(list.Count(), static_cast<int>(k.expected.size()));
    }
}

TEST(CursorList, OwningListsFreeTheirItems)
{
    ASSERT_EQ(Item::alive, 0);
    Item* kept = nullptr;
    {
        CursorList<Item> owning(true);
        owning.Append(new Item(1));
        owning.Append(new Item(2));
        owning.Append(new Item(3));
        EXPECT_TRUE(owning.RemoveCurrent(true)); // the cursor is on 3
        EXPECT_EQ(Item::alive, 2);
        // First puts the cursor on item 1 as well as returning it, so the removal below takes that
        // one.
        kept = owning.First();
        EXPECT_TRUE(owning.RemoveCurrent(false)) << "not asked: the item stays with the caller";
        EXPECT_EQ(Item::alive, 2);
        // The head was removed, so the cursor is before the first and has no item, although item 2
        // is still linked.
        EXPECT_EQ(owning.Current(), nullptr);
        EXPECT_EQ(owning.Count(), 1);
    }
    // The list's destructor deleted item 2 at the end of the scope. Item 1 had been unlinked
    // without being freed, so the test deletes it itself.
    EXPECT_EQ(Item::alive, 1) << "the item left in the list went with it";
    delete kept;
}

TEST(CursorList, NonOwningClearLeavesItemsAndResetsTheList)
{
    Item a(1), b(2);
    {
        CursorList<Item> list;
        list.Append(&a);
        list.Append(&b);
        // The saved position is there to show that Clear drops it, since its node is freed.
        list.PushCursor();
        list.Clear();
        EXPECT_EQ(list.Count(), 0);
        EXPECT_EQ(list.First(), nullptr);
        EXPECT_FALSE(list.PopCursor());
        EXPECT_FALSE(list.RemoveCurrent());
        EXPECT_EQ(list.Append(&a), 1);
    }
    // Both items can still be read after the list is gone, and 1 + 2 gives 3.
    EXPECT_EQ(a.value + b.value, 3);
}

// Every link and unlink moves the revision; walks, finds and failed removals leave it.
TEST(CursorList, RevisionMovesOnlyWhenItemsComeOrGo)
{
    Item a(1), b(2), c(3);
    CursorList<Item> list;
    uint32_t seen = list.Revision();
    // Each call compares with the revision at the call before and then remembers the new one, so
    // it reports only on the steps in between.
    auto moved = [&] {
        const bool m = list.Revision() != seen;
        seen = list.Revision();
        return m;
    };
    list.Append(&a);
    EXPECT_TRUE(moved());
    list.Prepend(&b);
    EXPECT_TRUE(moved());
    list.InsertAfter(&c, &a);
    EXPECT_TRUE(moved());
    list.First();
    list.Next();
    list.Contains(&c);
    list.PushCursor();
    list.PopCursor();
    // No node holds null, so this removal fails and must leave the revision alone.
    EXPECT_FALSE(list.Remove(nullptr));
    EXPECT_FALSE(moved());
    EXPECT_TRUE(list.Remove(&a));
    EXPECT_TRUE(moved());
    list.Clear();
    EXPECT_TRUE(moved());
}

// A reorder leaves the list as clearing it and appending the items in the new order would, but
// only for the list's own count of items.
TEST(CursorList, ReorderLeavesTheListAsClearAndAppendWould)
{
    Item a(1), b(2), c(3);
    Item* order[] = {&c, &a, &b};
    CursorList<Item> reordered, rebuilt;
    for (CursorList<Item>* list : {&reordered, &rebuilt}) {
        list->Append(&a);
        list->Append(&b);
        list->Append(&c);
        list->First();
        // Both lists start with a saved cursor, so the failing PopCursor further down proves that
        // each way of rebuilding discards it.
        list->PushCursor();
    }
    const uint32_t before = reordered.Revision();
    // Two items are offered for a list of three, so the call is refused before anything changes.
    EXPECT_FALSE(reordered.Reorder(order, 2));
    EXPECT_EQ(reordered.Revision(), before);
    EXPECT_EQ(Walk(reordered), (std::vector<int>{1, 2, 3}));
    reordered.First();
    reordered.PushCursor();
    ASSERT_TRUE(reordered.Reorder(order, 3));
    rebuilt.Clear();
    for (Item* i : order)
        rebuilt.Append(i);
    EXPECT_NE(reordered.Revision(), before);
    for (CursorList<Item>* list : {&reordered, &rebuilt}) {
        EXPECT_EQ(list->Count(), 3);
        // The new order ends with b, and the cursor stands there as it would after the last
        // Append.
        EXPECT_EQ(list->Current(), &b);
        EXPECT_EQ(list->Last(), &b);
        EXPECT_EQ(list->Next(), nullptr);
        EXPECT_FALSE(list->PopCursor());
        EXPECT_EQ(Walk(*list), (std::vector<int>{3, 1, 2}));
        // Removal relinks the nodes both ways.
        EXPECT_TRUE(list->Remove(&a));
        EXPECT_EQ(Walk(*list), (std::vector<int>{3, 2}));
        EXPECT_EQ(list->Last(), &b);
    }
    CursorList<Item> empty;
    // The count of 0 matches the empty list, so this succeeds without reading order.
    EXPECT_TRUE(empty.Reorder(order, 0));
    EXPECT_EQ(empty.First(), nullptr);
}

// A reorder told which places changed reaches them from either end and leaves the rest.
TEST(CursorList, ReorderOfAFewPlacesReachesThemFromEitherEnd)
{
    std::vector<Item> items;
    for (int v = 0; v < 7; ++v)
        items.emplace_back(v);
    // The pairs cover both directions. Places 5 to 6 take 2 nodes from the tail against 7 from the
    // head, while 0 to 1 are nearest the head. For 3 to 3 both ways take 4, and the tie goes to
    // the head.
    const struct {
        int first, last;
        std::vector<int> order;
    } cases[] = {
        {0, 1, {1, 0, 2, 3, 4, 5, 6}},
        {5, 6, {0, 1, 2, 3, 4, 6, 5}},
        {1, 4, {0, 4, 1, 2, 3, 5, 6}},
        {2, 6, {0, 1, 6, 2, 3, 4, 5}},
        {0, 6, {6, 5, 4, 3, 2, 1, 0}},
        {3, 3, {0, 1, 2, 3, 4, 5, 6}},
    };
    for (const auto& c : cases) {
        CursorList<Item> list;
        // The vector is complete by now, so the addresses stay good for the list and for order.
        for (Item& i : items)
            list.Append(&i);
        std::vector<Item*> order;
        for (int v : c.order)
            order.push_back(&items[static_cast<size_t>(v)]);
        ASSERT_TRUE(list.Reorder(order.data(), 7, c.first, c.last)) << c.first;
        // The cursor ends on the last item even when the changed places stop short of it.
        EXPECT_EQ(list.Current(), order.back());
        EXPECT_EQ(Walk(list), c.order) << c.first << "-" << c.last;
        // Walked backwards too: the links both ways still agree.
        std::vector<int> back;
        // The list has no backward step, so removal serves as one: RemoveCurrent moves the cursor
        // to the previous node. Inserting at the front of back restores forward order, and the
        // loop ends when the head is gone and Current is null.
        list.Contains(order.back());
        for (Item* i = list.Current(); i; i = list.RemoveCurrent() ? list.Current() : nullptr)
            back.insert(back.begin(), i->value);
        EXPECT_EQ(back, c.order);
    }
}
