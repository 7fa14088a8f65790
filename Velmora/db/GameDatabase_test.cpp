// The game database: joining and sorting of table files, unscrambling, link resolution with its
// reports, check bytes, lookups and the ship-based aircraft.
#include "Velmora/db/GameDatabase.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "Velmora/db/DatabaseSource.h"

namespace {

// Every kind the database needs, small: two countries, two classes, a submarine with a torpedo
// launcher and a sonar on a mast, a frigate, two frigates of one class, a torpedo.
const char* const kBase = R"(
Country 2 "Sarnia"
abbreviation="SAR"
END
Country 1 "Veltmark"
abbreviation="VLT"
END
Class 10 "Haldor" countryLink=1 designation="SSK-"
END
Class 11 "Brenn" countryLink=2 designation="FF-"
END
Class 12 "Weapons" countryLink=1
END
Airstrip 1 "Deck"
END
Sensor 5 "Bow sonar" mastLink=3 kind=7
END
Profile 7 "FRIGATE"
END
Profile 8 "SUB1"
END
Mast 3 "Sail"
END
Launcher 4 "Tubes" weaponEntities=300
END
Model3D 0 "SUB1"
END
Model3D 0 "FRIGATE"
END
Object 20 "SUB1" category=1 type=0 launchers=4 sensors=5 profile=8 roles=0,3,3,0
END
Object 21 "FRIGATE" category=2 type=1 airstrips=1 profile=7
END
Object 22 "TORP" category=8 type=2 roles=1
END
Entity 100 "Haldor" classLink=10 tagName="SUB1" hullNumber=21
END
Entity 200 "Brenn" classLink=11 tagName="FRIGATE"
END
Entity 201 "Brenn II" classLink=11 tagName="FRIGATE"
END
Entity 300 "Eel" classLink=12 tagName="TORP"
END
)";

// One call of the error callback. The text is copied into a string, so a test can read it after
// the callback has returned; the source file and line arguments are dropped.
struct Report {
    int32_t code;
    int32_t value;
    std::string text;
    int32_t number;
};
// Global because the callback is a plain function with no argument through which it could reach
// the fixture. SetUp empties it before each test.
std::vector<Report> g_reports;

void Record(int32_t code, int32_t value, const char* text, int32_t number, const char*, int32_t)
{
    // A report without a text arrives as a null pointer, which std::string must not be built from,
    // so it is stored as an empty string.
    g_reports.push_back({code, value, text ? text : "", number});
}

class GameDatabaseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The reports and the folder outlive a single test, so both are cleared here; a table file
        // left by an earlier test would otherwise be joined into the next load. The path is
        // relative, so tests that share a working directory cannot run at the same time.
        g_reports.clear();
        std::filesystem::remove_all("data");
        std::filesystem::create_directories("data/Database");
        db.SetErrorCallback(&Record);
    }

    // Writes the records of source into one file per kind: data/Database/<stem>.e<letters>.
    void WriteTables(const char* source, const char* stem = "base", const std::string& key = "")
    {
        DatabaseSourceTables tables;
        std::string error;
        ASSERT_TRUE(ParseDatabaseSource(source, "test", tables, error)) << error;
        for (int k = 0; k < kDbTableCount; ++k) {
            // A copy, since the encoding below works in place on the bytes that are then written.
            std::vector<uint8_t> bytes = tables.bytes[k];
            // A kind without records gets no file. A second call with another stem therefore adds
            // files just for the kinds it names, beside those of the first call.
            if (bytes.empty())
                continue;
            EncodeTableBytes(bytes, key);
            WriteFile(std::string(stem) + ".e" + DatabaseKindLetters(static_cast<DbTable>(k)), bytes);
        }
    }
    void WriteFile(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        // Opening the stream truncates a file of the same name, so two calls with one stem replace
        // each other's files where their kinds overlap; tests that want both sets pass different
        // stems.
        std::ofstream("data/Database/" + name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                                       static_cast<std::streamsize>(bytes.size()));
    }
    // Keeps the order in which the reports arrived and their repeats, so comparing with a whole
    // vector checks order and count as well.
    std::vector<int32_t> Codes() const
    {
        std::vector<int32_t> codes;
        for (const Report& r : g_reports)
            codes.push_back(r.code);
        return codes;
    }

    GameDatabase db;
};

TEST_F(GameDatabaseTest, LoadsSortsAndLinks)
{
    WriteTables(kBase);
    ASSERT_TRUE(db.Load("data"));
    EXPECT_TRUE(g_reports.empty());
    ASSERT_EQ(db.GetCountryCount(), 2);
    // The source lists country 2 before country 1, so finding record 1 at index 0 shows that the
    // table was sorted by record number.
    EXPECT_EQ(db.GetCountryRecord(0)->recordNumber, 1);
    EXPECT_STREQ(db.GetCountryRecord(1)->name, "Sarnia");

    const int32_t sub = db.FindEntityIndex(100);
    ASSERT_GE(sub, 0);
    const ObjectRecord* object = db.GetObjectRecordOfEntity(sub);
    ASSERT_NE(object, nullptr);
    EXPECT_STREQ(object->name, "SUB1");
    // Links now hold indices.
    EXPECT_EQ(object->launchers[0], db.FindLauncherIndex(4));
    // The source names one launcher; a slot that it leaves unused ends as -1, which cannot be
    // mistaken for index 0.
    EXPECT_EQ(object->launchers[1], -1);
    EXPECT_EQ(object->sensors[0], db.FindSensorIndex(5));
    EXPECT_EQ(object->profile, db.FindProfileIndex(8));
    // The tag is \"SUB1\" in the source, so this also checks that the lookup ignores case.
    EXPECT_EQ(object->model3d, db.Find3DIndex("sub1"));
    EXPECT_EQ(db.GetLauncherRecord(object->launchers[0])->weaponEntities[0], db.FindEntityIndex(300));
    EXPECT_EQ(db.GetSensorRecord(object->sensors[0])->mastLink, db.FindMastIndex(3));
    // Follows two links in a row: the entity's classLink is by now an index into the classes, and
    // that class's countryLink an index into the countries. Entity 100 leads to class 10 and from
    // there to country 1.
    EXPECT_EQ(db.GetClassRecord(db.GetEntityRecordAt(sub)->classLink)->countryLink, db.FindCountryIndex(1));
    // A class whose file type is 0 takes its first entity's platform category.
    EXPECT_EQ(db.GetClassRecord(static_cast<int16_t>(db.FindClassIndex(10)))->platformType, 1);
    EXPECT_EQ(db.FindMastIndexByName("SAIL"), db.FindMastIndex(3));
}

TEST_F(GameDatabaseTest, TwoFilesOfOneKindJoinAndSortTogether)
{
    WriteTables(kBase);
    // The second file holds records 3 and 0, the base file 2 and 1. Only sorting after the join
    // gives 0, 1, 2, 3, where each index equals its record number, whichever file is read first.
    WriteTables("Country 3 \"Ostria\"\nEND\nCountry 0 \"Zero\"\nEND\n", "extra");
    ASSERT_TRUE(db.Load("data"));
    ASSERT_EQ(db.GetCountryCount(), 4);
    for (int16_t i = 0; i < 4; ++i)
        EXPECT_EQ(db.GetCountryRecord(i)->recordNumber, i);
}

TEST_F(GameDatabaseTest, PartialTrailingRecordIsIgnored)
{
    WriteTables(kBase);
    // One whole record and 20 bytes of a next one. The whole record counts and the rest is
    // dropped, so the two base countries become 3.
    WriteFile("partial.ecd", std::vector<uint8_t>(CountryRecord::kSize + 20, 0x31));
    ASSERT_TRUE(db.Load("data"));
    EXPECT_EQ(db.GetCountryCount(), 3);
}

TEST_F(GameDatabaseTest, EveryMissingKindIsReportedByOneLoad)
{
    WriteTables(kBase);
    std::filesystem::remove("data/Database/base.e3d");
    std::filesystem::remove("data/Database/base.eod");
    EXPECT_FALSE(db.Load("data"));
    // Two kinds are removed and two codes expected, so the load must go on looking after the first
    // missing kind. The value of a report is the language letter and its text the kind letters,
    // which together form the extension, as in e3d.
    ASSERT_EQ(Codes(), (std::vector<int32_t>{13006, 13007}));
    EXPECT_EQ(g_reports[0].value, 'e');
    EXPECT_EQ(g_reports[0].text, "3d");
    EXPECT_EQ(g_reports[1].text, "od");
}

TEST_F(GameDatabaseTest, UnresolvedLinksAreReportedAndLeftAtMinusOne)
{
    WriteTables(kBase);
    // Each record breaks other links: the object its launcher, sensor, airstrip and profile, the
    // entity its class and tag name, the class its country and the launcher its weapon. The load
    // still succeeds, because an unresolved link is reported and does not stop it.
    WriteTables(R"(
Object 30 "ODD" launchers=0,44 sensors=55 airstrips=66 profile=77
END
Entity 400 "Ghost" classLink=99 tagName="NOSUCH"
END
Class 13 "Lost" countryLink=88
END
Launcher 9 "Empty" weaponEntities=999
END
)", "bad");
    ASSERT_TRUE(db.Load("data"));
    const std::vector<int32_t> codes = Codes();
    // Searches for each code instead of comparing the whole list, so neither the order of the
    // reports nor further ones, such as those for missing 3D models, matter here.
    for (int32_t code : {13014, 13015, 13016, 13017, 13018, 13019, 13020, 13021})
        EXPECT_NE(std::find(codes.begin(), codes.end(), code), codes.end()) << code;
    for (const Report& r : g_reports) {
        if (r.code == 13018) {
            EXPECT_EQ(r.text, "NOSUCH");
            EXPECT_EQ(r.number, 400);
        }
        if (r.code == 13017) {
            EXPECT_EQ(r.value, 44); // the empty slot before it is not reported
        }
    }
    const EntityRecord* ghost = db.FindEntityRecord(400);
    ASSERT_NE(ghost, nullptr);
    // Both links of the entity failed, and -1 replaces the record number 99 that the file held;
    // left in place, 99 would be read as an index.
    EXPECT_EQ(ghost->objectIndex, -1);
    EXPECT_EQ(ghost->classLink, -1);
}

TEST_F(GameDatabaseTest, ProfilesLinkToAnEntityOrToTheirClasses)
{
    WriteTables(kBase);
    WriteTables(R"(
Profile 9 "MIXED"
END
Profile 10 "NOBODY"
END
Entity 500 "A" classLink=10 tagName="MIXED"
END
Entity 501 "B" classLink=11 tagName="MIXED"
END
Entity 502 "C" classLink=10 tagName="MIXED"
END
Object 40 "MIXED" category=2
END
)", "more");
    ASSERT_TRUE(db.Load("data"));
    // In the expected links kind 2 is an entity and kind 1 a class. A profile used by one entity
    // links to that entity; one used by several links once to each of their classes. MIXED has
    // three entities of classes 10, 11 and 10, which gives two links.
    struct Case {
        int32_t profile;
        std::vector<std::pair<int, int>> links; // kind, index
    };
    const int32_t haldor = db.FindClassIndex(10), brenn = db.FindClassIndex(11);
    const Case cases[] = {
        {8, {{2, db.FindEntityIndex(100)}}},  // one entity
        {7, {{1, brenn}}},                    // two entities of one class
        {9, {{1, haldor}, {1, brenn}}},       // classes in order of first appearance
        {10, {}},
    };
    for (const Case& c : cases) {
        // The cases name record numbers while GetProfileRecord takes a table index, hence the
        // lookup first.
        const ProfileRecord* p = db.GetProfileRecord(static_cast<int16_t>(db.FindProfileIndex(c.profile)));
        ASSERT_NE(p, nullptr);
        const ProfileLinkRange range = db.GetProfileLinks(*p);
        // An assertion that ends the test, because the loop below indexes c.links up to
        // range.count and would run past its end if the range were longer.
        ASSERT_EQ(range.count, static_cast<int32_t>(c.links.size())) << c.profile;
        for (int32_t i = 0; i < range.count; ++i) {
            EXPECT_EQ(range.first[i].kind, c.links[static_cast<size_t>(i)].first);
            EXPECT_EQ(range.first[i].index, c.links[static_cast<size_t>(i)].second);
        }
    }
}

// The DEMON figures of a profile are the two bytes after its tonals; a profile without them keeps
// zeros there (no propulsion lines).
TEST_F(GameDatabaseTest, ProfilePropulsionFiguresLieAfterTheTonals)
{
    WriteTables(kBase);
    WriteTables(R"(
Profile 9 "SCREW" tonals=58,112,0,0,0 bladeFigure=9 harmonics=5
END
Profile 10 "QUIET" tonals=40,0,0,0,0
END
)", "more");
    ASSERT_TRUE(db.Load("data"));
    const ProfileRecord* screw = db.GetProfileRecord(static_cast<int16_t>(db.FindProfileIndex(9)));
    const ProfileRecord* quiet = db.GetProfileRecord(static_cast<int16_t>(db.FindProfileIndex(10)));
    ASSERT_NE(screw, nullptr);
    ASSERT_NE(quiet, nullptr);
    EXPECT_EQ(screw->thresholds[1], 112);
    // Reads the record as raw bytes to pin the offsets 32 and 33 themselves; the checks by field
    // name would still pass if the fields moved within the structure.
    const auto* bytes = reinterpret_cast<const uint8_t*>(screw);
    EXPECT_EQ(bytes[32], 9);
    EXPECT_EQ(bytes[33], 5);
    EXPECT_EQ(screw->bladeFigure, 9);
    EXPECT_EQ(screw->harmonics, 5);
    EXPECT_EQ(quiet->bladeFigure, 0);
    EXPECT_EQ(quiet->harmonics, 0);
}

TEST_F(GameDatabaseTest, ClassTypeZeroOverAnAircraftOfSubtypeThreeBecomesFourteen)
{
    WriteTables(kBase);
    // The class gives no platform type, so it takes one from its entity's object. Category 3 would
    // give 3, as category 1 gave 1 for class 10, but together with type 3 it becomes 14.
    WriteTables("Class 20 \"Gull\" countryLink=1\nEND\nObject 50 \"GULL\" category=3 type=3\nEND\n"
                "Entity 600 \"Gull\" classLink=20 tagName=\"GULL\"\nEND\n",
                "air");
    ASSERT_TRUE(db.Load("data"));
    EXPECT_EQ(db.GetClassRecord(static_cast<int16_t>(db.FindClassIndex(20)))->platformType, 14);
}

TEST_F(GameDatabaseTest, CheckBytesAreComputedAtLoadAndASecondLoadChangesNothing)
{
    WriteTables(kBase);
    ASSERT_TRUE(db.Load("data"));
    uint8_t first[10];
    db.GetCheckBytes(first);
    for (uint8_t b : first)
        EXPECT_NE(b, 0xFF);
    // The bytes cover the tables as read: links rewritten afterwards do not change them.
    std::vector<uint8_t> country;
    {
        // The country bytes are built again from the source, since the table in db has been sorted
        // and made ready by now and is no longer what the files held.
        DatabaseSourceTables tables;
        std::string error;
        ASSERT_TRUE(ParseDatabaseSource(kBase, "t", tables, error));
        country = tables.bytes[static_cast<int>(DbTable::Country)];
    }
    EXPECT_EQ(first[6], GameDatabase::ComputeCheckByte(country.data(), static_cast<int64_t>(country.size())));
    // The tenth check byte is derived from the other nine: their sum modulo kCheckModulus. Nine
    // bytes add up to at most 9 * 255 = 2295, so the sum cannot overflow.
    uint32_t sum = 0;
    for (int i = 0; i < 9; ++i)
        sum += first[i];
    EXPECT_EQ(first[9], sum % GameDatabase::kCheckModulus);

    // A database loads once: the second call returns false and must leave the check bytes of the
    // first as they were.
    EXPECT_FALSE(db.Load("data"));
    uint8_t second[10];
    db.GetCheckBytes(second);
    EXPECT_EQ(std::memcmp(first, second, 10), 0);
}

TEST_F(GameDatabaseTest, ObjectsAreMadeReadyForTheEngineAfterTheCheckBytes)
{
    WriteTables(kBase);
    ASSERT_TRUE(db.Load("data"));
    uint8_t before[10];
    db.GetCheckBytes(before);
    // Strength 0 in the file: at least 1; a torpedo without a range gets 25000; a ship without
    // a turning radius 1000 m.
    const ObjectRecord* torpedo = db.GetObjectRecordAt(db.FindObjectIndex(22));
    const ObjectRecord* frigate = db.GetObjectRecordAt(db.FindObjectIndex(21));
    ASSERT_TRUE(torpedo && frigate);
    // The base source sets none of these three values, so what is read here are the defaults
    // filled in by the load.
    EXPECT_EQ(torpedo->strength, 1);
    EXPECT_EQ(torpedo->maxRange, 25000);
    EXPECT_EQ(frigate->turningRadius, 1000.0f);
    std::vector<uint8_t> objects;
    {
        DatabaseSourceTables tables;
        std::string error;
        ASSERT_TRUE(ParseDatabaseSource(kBase, "t", tables, error));
        objects = tables.bytes[static_cast<int>(DbTable::Object)];
    }
    // Check byte 0 covers the Object table. It must match the source's bytes, which lack the
    // defaults checked above, so filling those in has to come after the check bytes are computed.
    EXPECT_EQ(before[0], GameDatabase::ComputeCheckByte(objects.data(), static_cast<int64_t>(objects.size())));
}

TEST_F(GameDatabaseTest, ScrambledTablesLoadEqualToPlainOnes)
{
    std::string key, configured;
    // The key is the text with its length in front: \"Kel9dran\" has 8 characters, which gives
    // \"8Kel9dran\". The tables are scrambled with this key, while SetKey takes the configured
    // form and must arrive at the same key.
    ASSERT_TRUE(MakeDatabaseKey("Kel9dran", nullptr, key, configured));
    EXPECT_EQ(key, "8Kel9dran");
    WriteTables(kBase, "base", key);

    // The reference database reads unscrambled files from a folder of its own, so the two sets
    // cannot be joined by one load.
    GameDatabase plain;
    std::filesystem::create_directories("plain/Database");
    {
        DatabaseSourceTables tables;
        std::string error;
        ASSERT_TRUE(ParseDatabaseSource(kBase, "t", tables, error));
        for (int k = 0; k < kDbTableCount; ++k) {
            if (tables.bytes[k].empty())
                continue;
            std::ofstream(std::string("plain/Database/p.e") + DatabaseKindLetters(static_cast<DbTable>(k)), std::ios::binary)
                .write(reinterpret_cast<const char*>(tables.bytes[k].data()), static_cast<std::streamsize>(tables.bytes[k].size()));
        }
    }
    ASSERT_TRUE(plain.Load("plain"));

    ASSERT_TRUE(db.SetKey(configured.c_str()));
    EXPECT_STREQ(db.GetKey(), key.c_str());
    ASSERT_TRUE(db.Load("data"));
    // Must hold before the comparison below, whose length comes from db's count; with fewer
    // records in plain it would read past the end of that table.
    ASSERT_EQ(db.GetObjectCount(), plain.GetObjectCount());
    // Compares the tables after linking, byte by byte, so record order, resolved links and
    // filled-in defaults have to agree too.
    EXPECT_EQ(std::memcmp(db.GetObjectTable(), plain.GetObjectTable(), sizeof(ObjectRecord) * static_cast<size_t>(db.GetObjectCount())), 0);
    EXPECT_EQ(std::memcmp(db.GetEntityTable(), plain.GetEntityTable(), sizeof(EntityRecord) * static_cast<size_t>(db.GetEntityCount())), 0);
    uint8_t a[10], b[10];
    db.GetCheckBytes(a);
    plain.GetCheckBytes(b);
    EXPECT_EQ(std::memcmp(a, b, 10), 0);
}

TEST_F(GameDatabaseTest, KeysLongerThanThirtyOneCharactersAreRefused)
{
    // Every configured text either gives a key of at most 31 characters of the run, or none.
    int refused = 0;
    // One database serves the whole loop, so a refused text must also leave no key behind from a
    // text accepted before it.
    for (char c = '0'; c <= 'z'; ++c) {
        const std::string text(5, c);
        if (db.SetKey(text.c_str())) {
            const std::string key = db.GetKey();
            EXPECT_LE(key.size(), 31u);
            // The first character encodes how many follow it, counted from '0': '8' is followed by
            // 8, a size of 9. The limit of 31 is reached with 'N', which is '0' + 30.
            EXPECT_EQ(key.size(), static_cast<size_t>(key[0] - '0' + 1));
        } else {
            EXPECT_EQ(db.GetKey(), nullptr);
            ++refused;
        }
    }
    // Without this the test would pass even if the loop never met a text that is refused.
    EXPECT_GT(refused, 0);
    EXPECT_FALSE(db.SetKey(""));
}

TEST_F(GameDatabaseTest, RecordsPastTheIndexRangeAreRefusedWithAReport)
{
    WriteTables(kBase);
    // Two records more than a table may hold, and the two base countries join them, so four in all
    // are beyond the limit.
    std::vector<uint8_t> many(size_t(GameDatabase::kMaxRecords + 2) * CountryRecord::kSize, 0);
    // Sets just the first byte of each record, which repeats after 256 records; the rest stays
    // zero. Unique records are not needed, as the test looks at the count alone.
    for (size_t i = 0; i < many.size() / CountryRecord::kSize; ++i)
        many[i * CountryRecord::kSize] = static_cast<uint8_t>(i);
    WriteFile("many.ecd", many);
    ASSERT_TRUE(db.Load("data"));
    EXPECT_EQ(db.GetCountryCount(), GameDatabase::kMaxRecords);
    // One report for the whole table, not one for each record refused.
    EXPECT_EQ(Codes(), std::vector<int32_t>{kDbErrorTableTooLarge});
}

TEST_F(GameDatabaseTest, LookupsAnswerNothingOutsideTheirTables)
{
    WriteTables(kBase);
    // Differs from the base file's object 20 in case as well as number, so it is a duplicate only
    // if names are compared without case.
    WriteTables("Object 23 \"sub1\" category=1\nEND\n", "dup");
    ASSERT_TRUE(db.Load("data"));
    // Of two Object records with one tag name the later in the table is found.
    EXPECT_EQ(db.FindObjectRecordNumberByName("SUB1"), 23);
    EXPECT_EQ(db.FindObjectIndexByName(""), -1);
    // Lookups that return an index answer -1 for no match, as index 0 is valid; this one returns a
    // record number and answers 0.
    EXPECT_EQ(db.FindObjectRecordNumberByName(""), 0);
    EXPECT_EQ(db.GetEntityRecord(-1), nullptr);
    EXPECT_EQ(db.GetEntityRecordAt(db.GetEntityCount()), nullptr);
    EXPECT_EQ(db.FindEntityIndex(0), -1);
    EXPECT_EQ(db.FindObjectIndex(-5), -1);
    EXPECT_EQ(db.Find3DIndex(""), -1);
    EXPECT_EQ(db.FindEntityOfClass(-1), nullptr);
    // Starts as a non-null pointer that is never followed, so that the null check below proves
    // that the call itself cleared it.
    const ClassRecord* out = reinterpret_cast<const ClassRecord*>(&db);
    EXPECT_EQ(db.GetClassRecordNumber(99, &out), 0);
    EXPECT_EQ(out, nullptr);
    db.SetLanguage(7);
    EXPECT_EQ(db.GetLanguageLetter(), 'e');
}

TEST_F(GameDatabaseTest, ShipbasedAircraftOpenLinksTheDefaultComplement)
{
    WriteTables(kBase);
    WriteTables(R"(
Shipbased 2 classRecord=11 isDefault=0 slots=300,1
END
Shipbased 1 classRecord=11 isDefault=1 slots=300,2,100,1,200,0,201,5
END
)", "air");
    ASSERT_TRUE(db.Load("data"));
    EXPECT_TRUE(db.OpenShipbasedAircraft());
    // The table is already open, so a second call returns false; the count of 2 below shows that
    // it did not add the rows again.
    EXPECT_FALSE(db.OpenShipbasedAircraft());
    ASSERT_EQ(db.GetShipbasedAircraftCount(), 2);
    // The source lists row 2 first; index 0 holds row 1, so these rows are sorted as well.
    const ShipbasedAircraftRecord* first = db.GetShipbasedAircraftRecord(0);
    EXPECT_EQ(first->isDefault, 1);
    // The class receives the table index of its row marked isDefault, here 0, and not that row's
    // record number 1.
    EXPECT_EQ(db.GetClassRecord(static_cast<int16_t>(db.FindClassIndex(11)))->defaultAircraft, 0);
    for (int32_t i = 0; i < db.GetClassCount(); ++i) {
        const ClassRecord* c = db.GetClassRecord(static_cast<int16_t>(i));
        if (c->recordNumber != 11) {
            EXPECT_EQ(c->defaultAircraft, -1) << "class " << c->recordNumber << " has no row";
        }
    }
    // The source gives slots as pairs of entity record number and count, so 300,2 fills slot 0 and
    // 100,1 slot 1. Their links now hold entity indices.
    EXPECT_EQ(first->slots[0].entityLink, db.FindEntityIndex(300));
    EXPECT_EQ(first->slots[1].entityLink, db.FindEntityIndex(100));
    // The list ends at the first empty count: the slot after it keeps its record number.
    EXPECT_EQ(first->slots[3].entityLink, 201);
    db.CloseShipbasedAircraft();
    EXPECT_EQ(db.GetShipbasedAircraftCount(), 0);
}

TEST_F(GameDatabaseTest, AnAirportsSizesAreItsFirstThreeDesignerFloats)
{
    WriteTables(kBase);
    WriteTables(R"(
Object 40 "Airport" category=6 sizes=100,2000,30000.5
END
)", "sizes");
    ASSERT_TRUE(db.Load("data"));
    const ObjectRecord* airport = nullptr;
    for (int32_t i = 0; i < db.GetObjectCount(); ++i) {
        // Searches by record number, because sorting decides at which index object 40 ends up.
        if (db.GetObjectRecordAt(i)->recordId == 40)
            airport = db.GetObjectRecordAt(i);
    }
    ASSERT_NE(airport, nullptr);
    float sizes[3] = {};
    // Copies the bits into floats, which is valid whatever type designer32 has. The three values
    // are exact in a float, 30000.5 included, so they can be compared for equality.
    std::memcpy(sizes, airport->designer32, sizeof sizes);
    EXPECT_EQ(sizes[0], 100.0f);
    EXPECT_EQ(sizes[1], 2000.0f);
    EXPECT_EQ(sizes[2], 30000.5f);
}

TEST(PrintDatabaseError, PrintsTheLinesOfEachCode)
{
    struct Case {
        int32_t code;
        int32_t value;
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        {13006, 'e', "3d", "\nERROR CODE: 13006.  Unable to open databases of type *.e3d.\nin file db on line: 7.\n"},
        {13018, 0, "NOSUCH", "\nERROR CODE: 13018. Tagname not found in Object DB\ntagname: NOSUCH  in entityDB record number: 400\nin file db on line: 7.\n"},
        {13021, 77, nullptr, "\nERROR CODE: 13021. No record number 77 was found in the Profile DB\nObject record number 400 has no profile.\nin file db on line: 7.\n"},
        {12999, 0, nullptr, "Unhandled Error 12999 occurred with the game database.\n"},
        // A tag name from the files reaches the terminal with its control bytes escaped.
        {13018, 0, "MK\x1b[2J\x07", "\nERROR CODE: 13018. Tagname not found in Object DB\ntagname: MK\\x1B[2J\\x07  in entityDB record number: 400\nin file db on line: 7.\n"},
        {13013, 0, "A\x9b" "1m", "\nERROR CODE: 13013. Duplicate Tagname found in the Object DB\nTagname: A\\x9B1m was found twice.\nin file db on line: 7.\n"},
    };
    for (const Case& c : cases) {
        char buffer[512] = {};
        // The stream is given one byte less than the zeroed buffer, so the last byte stays zero
        // and the result is terminated however long the output is.
        std::FILE* f = fmemopen(buffer, sizeof buffer - 1, "w");
        PrintDatabaseError(f, c.code, c.value, c.text, 400, "db", 7);
        // Closing flushes the stream; before that the buffer need not hold the text yet.
        std::fclose(f);
        EXPECT_STREQ(buffer, c.expected) << c.code;
    }
}

} // namespace
