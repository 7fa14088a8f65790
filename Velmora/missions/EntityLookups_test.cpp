// Lookups from Entity record numbers, display names, the name lookups of old missions and of their
// goals' targets, the default role, and what the mission reader takes from the database and the
// station lists.
#include "Velmora/missions/EntityLookups.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Velmora/db/DatabaseSource.h"
#include "Velmora/missions/ScenarioDocument.h"
#include "Velmora/shell/TextCatalog.h"
#include "Velmora/shell/TextLookup.h"

namespace {

// Builds a small game database on disk and checks what lookups, name searches, list fillers and
// the mission reader make of it. The fixture turns the source text below into tables in a data
// folder and loads them into the db member that the tests share by name, a fresh one for each
// test. Expected values come straight from these records, so changing a record number, role list,
// tag name or class link here means revisiting the assertions. Later tests also load mission text
// through ScenarioDocument, with fake stations or a compiled text catalog where needed.
const char* const kTables = R"(
Country 1 "Veltmark"
END
Class 10 "Haldor" countryLink=1 designation="SSK-"
END
Class 11 "Brenn" countryLink=1 designation="FF"
END
Class 12 "Skiff" countryLink=1
END
Airstrip 1 "Deck"
END
Sensor 5 "Sonar"
END
Profile 7 "FRIGATE"
END
Mast 3 "Sail"
END
Launcher 4 "Tubes" weaponEntities=300,301
END
Model3D 0 "SUB1"
END
Object 20 "SUB1" category=1 launchers=4 roles=0,3,3,0 significance=400
END
Object 21 "FRIGATE" category=2 roles=0,0,0,0
END
Object 22 "TORP" category=8 roles=5,0,0,0
END
Object 23 "SHELL" category=11 roles=0,0,0,4
END
Entity 100 "Haldor" classLink=10 tagName="SUB1" hullNumber=21
END
Entity 200 "Brenn" classLink=11 tagName="FRIGATE"
END
Entity 201 "Skiff" classLink=12 tagName="FRIGATE"
END
Entity 300 "Eel" classLink=12 tagName="TORP"
END
Entity 301 "Bang" classLink=12 tagName="SHELL"
END
)";

class EntityLookupsTest : public ::testing::Test {
protected:
    // Runs parse, write and load in that order, since Load reads the files WriteDatabaseTables has
    // just made. A failed ASSERT here is fatal, so the test body does not run against a half-built
    // database.
    void SetUp() override
    {
        // Tables left by an earlier test or run would otherwise mix with the ones written now.
        std::filesystem::remove_all("data");
        DatabaseSourceTables tables;
        std::string error;
        ASSERT_TRUE(ParseDatabaseSource(kTables, "t", tables, error)) << error;
        ASSERT_TRUE(WriteDatabaseTables(tables, "data", "t", 'e', "", error)) << error;
        ASSERT_TRUE(db.Load("data"));
    }
    GameDatabase db;
};

TEST_F(EntityLookupsTest, DisplayNamesFollowHullNumberAndDesignation)
{
    // Entity 100 has hull number 21 and class designation "SSK-", so the parts join without a
    // blank: "Haldor " + "SSK-" + "21". Entity 200 has no hull number and entity 201 has no
    // designation either, which covers the two shorter forms.
    EXPECT_STREQ(GetEntityDisplayName(db, 100), "Haldor SSK-21");
    EXPECT_STREQ(GetEntityDisplayName(db, 200), "Brenn FF");
    EXPECT_STREQ(GetEntityDisplayName(db, 201), "Skiff");
    // A class drops the hyphen its ships' hull numbers follow; a ship keeps it.
    EXPECT_STREQ(GetEntityClassText(db, 100), "Haldor SSK");
    EXPECT_STREQ(GetEntityClassText(db, 200), "Brenn FF");
    EXPECT_STREQ(GetEntityClassText(db, 201), "Skiff");
    EXPECT_STREQ(GetEntityCountryName(db, 100), "Veltmark");
    // A negative record and an unknown positive one are told apart: -2 gives class index 0, while
    // 999 gives -1.
    EXPECT_EQ(GetEntityCountryName(db, -2), nullptr);
    EXPECT_EQ(GetEntityClassIndex(db, -2), 0);
    EXPECT_EQ(GetEntityClassIndex(db, 999), -1);
    // The 400 is the significance of Object 20, reached from entity 100 through its tag name
    // "SUB1".
    EXPECT_EQ(GetEntityDefaultPoints(db, 100), 400);
    EXPECT_EQ(GetEntityDefaultPoints(db, 999), -1);
    EXPECT_STREQ(GetEntityObjectTagName(db, 300), "TORP");
}

TEST_F(EntityLookupsTest, DefaultRoleIsTheSmallestPriorityEarlierFirst)
{
    EXPECT_EQ(GetEntityDefaultRole(db, 100), 1); // 0,3,3,0: ASUW
    // Object 21 has zero for all four priorities, and zero never competes, so the answer is 9, the
    // same as for the unknown record 999.
    EXPECT_EQ(GetEntityDefaultRole(db, 200), 9);
    EXPECT_EQ(GetEntityDefaultRole(db, 300), 0);
    EXPECT_EQ(GetEntityDefaultRole(db, 999), 9);
    // Launcher 4 fires entities 300 and 301. Entity 300 leads to Object "TORP" with priority 5 for
    // role 0, which is enough. Entity 301 leads to "SHELL" with priority 4 for role 3, yet its
    // category 11 keeps it from counting.
    EXPECT_TRUE(EntityHasWeaponForRole(db, 100, 0));  // the torpedo serves ASW
    EXPECT_FALSE(EntityHasWeaponForRole(db, 100, 3)); // the shell's type does not count
    EXPECT_FALSE(EntityHasWeaponForRole(db, 200, 0));
}

TEST_F(EntityLookupsTest, OldMissionsFindPlatformsByName)
{
    // Country matching ignores case and the trailing blank, as "VELTMARK " still finds "Veltmark".
    EXPECT_EQ(FindEntityByNames(db, "VELTMARK ", "Haldor", "Haldor SSK-21", ""), 100);
    // The class text may carry a last word the class name does not have.
    EXPECT_EQ(FindEntityByNames(db, "Veltmark", "Brenn class", "Brenn FF", ""), 200);
    // No ship is called "nobody", so the header name decides through the tag name. Entities 200
    // and 201 both carry "FRIGATE"; class "Skiff" singles out 201.
    EXPECT_EQ(FindEntityByNames(db, "Veltmark", "Skiff", "nobody", "FRIGATE"), 201);
    EXPECT_EQ(FindEntityByNames(db, "Sarnia", "Haldor", "Haldor SSK-21", ""), 0);
    EXPECT_EQ(FindEntityByTagName(db, "TORP"), 300);
    // Unlike the country above, a tag name must match in case.
    EXPECT_EQ(FindEntityByTagName(db, "torp"), 0);
}

// Knows a station for class record 10 alone, so entity 100 can get the flag and entity 200, of
// class 11, cannot.
struct FakeStations : StationInterfaceLookup {
    bool IsKnownInterface(int32_t classRecordNumber) const override { return classRecordNumber == 10; }
};

TEST_F(EntityLookupsTest, EntitiesTakeRoleAndStationFlagFromTheDatabase)
{
    FakeStations stations;
    ScenarioDocument d;
    d.SetDatabase(&db);
    d.SetStationLookup(&stations);
    const std::string text = "VERSION 2\nENTITY 100 SUBENTITY\nDRIVEABLE 1\nEND\nENTITY 200 SURFENTITY\nEND\n"
                             "NONENTITY 100 SUBENTITY\nEND\n";
    ASSERT_TRUE(d.LoadFromMemory(text.data(), text.size(), "m.ms", false, false));
    ASSERT_EQ(d.objects.size(), 3u);
    EXPECT_EQ(d.objects[0].entity->hasStationInterface, 1);
    // Role 1 is the default role of entity 100. The NONENTITY further down names the same record
    // but keeps 9 and no station flag.
    EXPECT_EQ(d.objects[0].entity->loadoutType, 1);
    EXPECT_EQ(d.objects[1].entity->hasStationInterface, 0);
    EXPECT_EQ(d.objects[1].entity->loadoutType, 9);
    EXPECT_EQ(d.objects[2].entity->hasStationInterface, 0);
    EXPECT_EQ(d.objects[2].entity->loadoutType, 9);
}

// The second entity names a class that does not exist. Its label comes ahead of it in the object
// list, so two ENTITY blocks yield three objects, and the entity itself follows with record 0 and
// an error code.
TEST_F(EntityLookupsTest, OldMissionLookupFailureLeavesANoteAndStillHandsTheRecordOver)
{
    ScenarioDocument d;
    d.SetDatabase(&db);
    const std::string text = "VERSION 1\nENTITY \"Haldor\" SUBENTITY\nPOS 100 200 0\nCOUNTRY \"Veltmark\"\nCLASS \"Haldor\"\n"
                             "SHIPNAME \"Haldor SSK-21\"\nDRIVEABLE 1\nEND\n"
                             "ENTITY \"Ghost\" SURFENTITY\nPOS 50 60 0\nCOUNTRY \"Veltmark\"\nCLASS \"Nope\"\nSHIPNAME \"Ghost\"\nEND\n";
    ASSERT_TRUE(d.LoadFromMemory(text.data(), text.size(), "old.ms", false, true));
    ASSERT_EQ(d.objects.size(), 3u);
    EXPECT_EQ(d.objects[0].entity->entityRecord, 100);
    EXPECT_EQ(d.objects[0].entity->loadoutType, 1);
    ASSERT_TRUE(d.objects[1].label);
    EXPECT_EQ(d.objects[1].label->text.View(), "Veltmark Nope Ghost");
    // The entity stands at x 50, and a label is placed 10 to the left of where it is put.
    EXPECT_DOUBLE_EQ(d.objects[1].label->x, 40.0);
    ASSERT_TRUE(d.objects[2].entity);
    EXPECT_EQ(d.objects[2].entity->entityRecord, 0);
    EXPECT_EQ(d.objects[2].entity->errorCode, 13005);
}

struct Note {
    std::string text;
    double x, y;
};

TEST_F(EntityLookupsTest, OldGoalNamesFoundGiveRecordsAndEachNameMissedLeavesItsNoteBelowTheGoal)
{
    // A '%' of the catalog's own, and a conversion that is no "%s", stay as written; labels sit 10
    // left of and 10 below where they are put.
    std::vector<uint8_t> catalog;
    ASSERT_TRUE(CompileTextCatalog("1300 \"100% sure: no %s here (%d)\"\n1301 \"No such class\"\n1302 \"No such ship\"\n", catalog,
                                   nullptr));
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the library is loaded.
    std::ofstream("OldGoalTexts.cat", std::ios::binary)
        .write(reinterpret_cast<const char*>(catalog.data()), static_cast<std::streamsize>(catalog.size()));
    // Drops any catalog loaded before, so the texts 1300 to 1302 can only come from the file just
    // written.
    FreeTextLibrary();
    ASSERT_TRUE(LoadTextLibrary("OldGoalTexts.dll"));
    // A missed country or class gives -1, a missed ship 0. For a goal at 300, 400 the notes have
    // fixed heights: country 390, class 385, ship 380. In the second case the class is found, so
    // 385 stays empty and the ship note does not move up. The third case puts "%s%n" in a name to
    // show that it is inserted as text, not read as a format.
    struct Case {
        const char* names;
        int32_t country, classRecord, ship;
        std::vector<Note> notes;
    } cases[] = {
        {"COUNTRY \"veltmark\"\nCLASS \"Haldor\"\nSHIPNAME \"Haldor SSK-21\"\n", 1, 10, 100, {}},
        {"COUNTRY \"Sarnia\"\nCLASS \"Haldor\"\nSHIPNAME \"Haldor SSK-21\"\n", -1, 10, 0,
         {{"100% sure: no Sarnia here (%d)", 290, 390}, {"No such ship", 290, 380}}},
        {"COUNTRY \"%s%n\"\nCLASS \"Nope\"\nSHIPNAME \"Skiff\"\n", -1, -1, 0,
         {{"100% sure: no %s%n here (%d)", 290, 390}, {"No such class", 290, 385}, {"No such ship", 290, 380}}},
    };
    for (const Case& c : cases) {
        ScenarioDocument d;
        d.SetDatabase(&db);
        const std::string text = std::string("VERSION 1\nGOAL 300 400 50\nGOALNAME \"Sink her\"\n") + c.names + "END\n";
        ASSERT_TRUE(d.LoadFromMemory(text.data(), text.size(), "old.ms", false, true)) << c.names;
        std::vector<Note> notes;
        const ScenarioGoal* goal = nullptr;
        for (const ScenarioMapObject& o : d.objects) {
            if (o.label)
                notes.push_back({std::string(o.label->text.View()), o.label->x, o.label->y});
            if (o.goal)
                goal = o.goal.get();
        }
        ASSERT_TRUE(goal) << c.names;
        EXPECT_EQ(goal->country, c.country) << c.names;
        EXPECT_EQ(goal->classRecord, c.classRecord) << c.names;
        EXPECT_EQ(goal->ship, c.ship) << c.names;
        // Must be fatal, because the loop below indexes both lists with the same counter.
        ASSERT_EQ(notes.size(), c.notes.size()) << c.names;
        for (size_t i = 0; i < notes.size(); ++i) {
            EXPECT_EQ(notes[i].text, c.notes[i].text) << c.names;
            EXPECT_DOUBLE_EQ(notes[i].x, c.notes[i].x) << c.names;
            EXPECT_DOUBLE_EQ(notes[i].y, c.notes[i].y) << c.names;
        }
    }
    // The text library outlives this test's documents, so it is released here for the tests that
    // follow.
    FreeTextLibrary();
}

// Keeps items in the order added until SortByText orders them by text, then by value. A negative
// selected means no selection; GetSelectedValue still writes it to the output but returns false.
struct Sink : ListItemSink {
    std::vector<std::pair<std::string, int32_t>> items;
    int32_t selected = -1;
    void Clear() override { items.clear(); }
    void AddItem(const std::string& text, int32_t value) override { items.emplace_back(text, value); }
    void SortByText() override { std::sort(items.begin(), items.end()); }
    bool GetSelectedValue(int32_t& value) const override
    {
        value = selected;
        return selected >= 0;
    }
};

TEST_F(EntityLookupsTest, ListFillersOfferClassesAndEntities)
{
    Sink classes, entities;
    FillClassList(db, classes, 0, 0, false);
    EXPECT_EQ(classes.items.size(), 3u);
    // Type 1 leaves Haldor, whose entity has an Object of category 1. A count of 1 after the 3
    // above also shows that the filler clears the list first.
    FillClassList(db, classes, 0, 1, false);
    ASSERT_EQ(classes.items.size(), 1u);
    EXPECT_EQ(classes.items[0].first, "Haldor SSK");
    // Nothing is selected in the class list yet, so no entity may be offered.
    FillEntityListForClass(db, classes, entities, false);
    EXPECT_TRUE(entities.items.empty());
    // Selecting the item value the class filler itself stored ties the two fillers together: what
    // one writes, the other must accept.
    classes.selected = classes.items[0].second;
    FillEntityListForClass(db, classes, entities, false);
    ASSERT_EQ(entities.items.size(), 1u);
    EXPECT_EQ(entities.items[0], (std::pair<std::string, int32_t>{"Haldor SSK-21", 100}));
}

} // namespace
