// The classify dialog's platform lists over the sample install's database, and what its OK
// writes into a contact.
#include "Velmora/command/NavPlatformLists.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "Velmora/db/GameDatabase.h"
#include "Velmora/simclient/ContactTrack.h"
#include "platform/Paths.h"

namespace {

// Checks the platform lists against the records of the database they were built from, so no
// expected names or counts are written down here. SetUp loads the sample into db, and the cases
// that need records build their own lists over it and skip when loaded is false. The case on
// contact types calls a static function and runs without a database. The last two cases fill a
// ContactTrack by hand, pass it in and read its fields back.
class NavPlatformListsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The empty callback takes the load's error reports; a failed load is told by the result
        // kept in loaded.
        db.SetErrorCallback([](int32_t, int32_t, const char*, int32_t, const char*, int32_t) {});
        // The sample install's database (not built in the sanitizer subset); the cases that need
        // it skip without it.
        loaded = db.Load(platform::JoinPath(VELMORA_BINARY_DIR, "sample").c_str());
    }
    // The lists hold pointers to this database's records, so it has to outlive them; as a fixture
    // member it outlasts the locals of a case.
    GameDatabase db;
    bool loaded = false;
};

TEST_F(NavPlatformListsTest, EachCategoryHoldsItsKindInDatabaseOrderAndAllHoldsThemAll)
{
    if (!loaded)
        GTEST_SKIP() << "no sample install in this build";
    const NavPlatformLists lists(&db);
    // Where each record stands in the database.
    auto position = [&](const EntityRecord* e) {
        // Searches by address, not by content: two records with equal fields would still have
        // different places.
        for (int32_t i = 0; i < db.GetEntityCount(); ++i)
            if (db.GetEntityRecordAt(i) == e)
                return i;
        return -1;
    };
    size_t listed = 0;
    // Runs over the three single kinds and leaves kAll out, so that their sizes can be added up
    // and compared with it below.
    for (int32_t c = 0; c < 3; ++c) {
        const auto& list = lists.List(c);
        EXPECT_FALSE(list.empty()) << c;
        listed += list.size();
        // Starting at -1 lets a record at position 0 pass the strict comparison, while one that is
        // not in the database, also -1, fails it.
        int32_t last = -1;
        for (const EntityRecord* e : list) {
            const ObjectRecord* o = db.GetObjectRecord(e->objectIndex);
            ASSERT_NE(o, nullptr);
            if (c == NavPlatformLists::kSubsurface)
                EXPECT_EQ(o->category, 1);
            else if (c == NavPlatformLists::kSurface)
                EXPECT_EQ(o->category, 2);
            else
                EXPECT_TRUE((o->category == 3 || o->category == 4) && o->type != 3) << o->category << " " << o->type;
            EXPECT_GT(position(e), last);
            last = position(e);
        }
    }
    // An object has one category value and the three kinds accept different ones, so no record is
    // counted twice and the sum must equal the full list.
    EXPECT_EQ(lists.List(NavPlatformLists::kAll).size(), listed);
    EXPECT_TRUE(std::is_sorted(lists.List(NavPlatformLists::kAll).begin(), lists.List(NavPlatformLists::kAll).end(),
                               [&](const EntityRecord* a, const EntityRecord* b) { return position(a) < position(b); }));
    // Without a database there is nothing to list.
    const NavPlatformLists none(nullptr);
    EXPECT_TRUE(none.List(NavPlatformLists::kAll).empty());
    EXPECT_TRUE(none.Items(NavPlatformLists::kAll).empty());
}

TEST_F(NavPlatformListsTest, ItemsNameEachClassAndCountryOnceSortedByText)
{
    if (!loaded)
        GTEST_SKIP() << "no sample install in this build";
    const NavPlatformLists lists(&db);
    const auto items = lists.Items(NavPlatformLists::kAll);
    ASSERT_FALSE(items.empty());
    for (size_t i = 1; i < items.size(); ++i)
        EXPECT_LT(items[i - 1].text, items[i].text); // sorted, no text twice
    for (const auto& item : items) {
        const ClassRecord* cls = db.GetClassRecord(item.record->classLink);
        ASSERT_NE(cls, nullptr);
        // The length is bounded by the array, as a name may fill it without a terminator. Finding
        // the text at 0 with rfind from 0 makes this a prefix test.
        EXPECT_EQ(item.text.rfind(std::string(cls->name, strnlen(cls->name, sizeof cls->name)) + "  (", 0), 0u) << item.text;
        EXPECT_EQ(item.text.back(), ')');
        // The record standing for the class is its first in database order.
        for (const EntityRecord* e : lists.List(NavPlatformLists::kAll)) {
            // The full list is in database order, so the first record with the same class link is
            // the one the item must hold; later ones are not looked at.
            if (e->classLink == item.record->classLink) {
                EXPECT_EQ(e, item.record) << item.text;
                break;
            }
        }
    }
}

TEST_F(NavPlatformListsTest, TheDialogOpensOnTheCategoryOfTheContactsType)
{
    const struct {
        // Types without a kind of their own, such as 0, 5 and the out-of-range -1, are expected to
        // open on 3, the list of all.
        int32_t type, category;
    } cases[] = {{1, 0}, {7, 0}, {8, 0}, {13, 0}, {2, 1}, {12, 1}, {3, 2}, {4, 2}, {9, 2}, {14, 2}, {0, 3}, {5, 3}, {6, 3}, {10, 3}, {11, 3}, {-1, 3}};
    for (const auto& c : cases)
        EXPECT_EQ(NavPlatformLists::CategoryOfType(c.type), c.category) << c.type;
}

TEST_F(NavPlatformListsTest, TheFirstChoiceIsTheClassificationThenTheStationsClass)
{
    if (!loaded)
        GTEST_SKIP() << "no sample install in this build";
    const NavPlatformLists lists(&db);
    const auto items = lists.Items(NavPlatformLists::kAll);
    // The steps below use items 0, 1 and 2, so that each rule gives a different index.
    ASSERT_GE(items.size(), 3u);
    ContactTrack contact(nullptr);
    EXPECT_EQ(NavPlatformLists::InitialItem(items, contact), 0u);
    contact.SetStationFlags(items[2].record->classLink);
    EXPECT_EQ(NavPlatformLists::InitialItem(items, contact), 2u);
    // The station's class still names item 2 here, so getting 1 shows that the classified record
    // is asked first.
    contact.classifiedEntity = items[1].record;
    EXPECT_EQ(NavPlatformLists::InitialItem(items, contact), 1u);
    // A class the list does not hold is forgotten.
    contact.classifiedEntity = nullptr;
    // Stands for a class that no item has; the call falls back to item 0 and also sets the
    // contact's station class to -1.
    contact.SetStationFlags(32000);
    EXPECT_EQ(NavPlatformLists::InitialItem(items, contact), 0u);
    EXPECT_EQ(contact.StationFlags(), -1);
}

TEST_F(NavPlatformListsTest, OkWritesConfidenceAllianceAndThePlatform)
{
    if (!loaded)
        GTEST_SKIP() << "no sample install in this build";
    const NavPlatformLists lists(&db);
    const auto items = lists.Items(NavPlatformLists::kSurface);
    ASSERT_FALSE(items.empty());
    ContactTrack contact(nullptr);
    contact.SetMapKind(TacticalObject::kContact);
    // The braces fill ClassifyChoice in its field order: confidence 2, alliance 1, then the
    // platform.
    ApplyClassification(contact, {2, 1, items[0].record}, &db);
    EXPECT_EQ(contact.confidence, 2);
    EXPECT_EQ(contact.alliance, 1);
    EXPECT_EQ(contact.classifiedEntity, items[0].record);
    // The object record follows from the entity's objectIndex, so both pointers must describe the
    // same platform.
    EXPECT_EQ(contact.classifiedObject, db.GetObjectRecord(items[0].record->objectIndex));
    // Without a platform chosen only the confidence and the alliance change.
    ApplyClassification(contact, {0, 3, nullptr}, &db);
    EXPECT_EQ(contact.confidence, 0);
    EXPECT_EQ(contact.alliance, 3);
    EXPECT_EQ(contact.classifiedEntity, items[0].record);
}

} // namespace
