// The shared database records: byte layout of the written forms, bounded reads, table access and
// the game's fix-ups before the engine reads the Object table.
#include "simshared/GameDatabaseRecords.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Bytes 1, 2, 3, ... as a record image: a writer that skips, swaps or widens a field shows up as
// a byte at the wrong place.
std::vector<uint8_t> Pattern(size_t n)
{
    std::vector<uint8_t> bytes(n);
    // The values run 1, 8, 15 and so on modulo 256. Because 7 is odd, a value comes back only
    // after 256 bytes, so neighbouring bytes differ and a swap shows.
    for (size_t i = 0; i < n; ++i)
        bytes[i] = static_cast<uint8_t>(i * 7 + 1);
    return bytes;
}

// Holds the in-memory record and the written form against one byte image, in both directions.
// memcpy takes sizeof(Record) bytes from a vector of Record::kSize bytes, so the two sizes have to
// agree for each type tested here.
template <typename Record>
void ExpectWrittenFormIsTheLayout()
{
    SCOPED_TRACE(sizeof(Record));
    const std::vector<uint8_t> image = Pattern(Record::kSize);
    Record fromImage;
    std::memcpy(&fromImage, image.data(), sizeof fromImage);

    platform::ByteWriter out;
    WriteRecord(out, fromImage);
    EXPECT_EQ(out.Bytes(), image);

    platform::ByteReader in(image);
    Record read;
    // A failed ASSERT leaves only this helper, so the caller still goes on to the record types
    // after this one.
    ASSERT_TRUE(ReadRecord(in, read));
    EXPECT_EQ(in.Position(), Record::kSize);
    EXPECT_EQ(std::memcmp(&read, image.data(), sizeof read), 0);

    // One byte short: the read fails and the bytes before stay readable, nothing past the end.
    platform::ByteReader shortIn(image.data(), image.size() - 1);
    Record partial;
    EXPECT_FALSE(ReadRecord(shortIn, partial));
}

TEST(GameDatabaseRecords, WrittenFormsAreTheInMemoryLayout)
{
    ExpectWrittenFormIsTheLayout<ObjectRecord>();
    ExpectWrittenFormIsTheLayout<EntityRecord>();
    ExpectWrittenFormIsTheLayout<SensorRecord>();
    ExpectWrittenFormIsTheLayout<LauncherRecord>();
    ExpectWrittenFormIsTheLayout<AirstripRecord>();
    ExpectWrittenFormIsTheLayout<ProfileRecord>();
}

TEST(GameDatabaseRecords, GameOnlyRecordsWrittenFormsAreTheLayout)
{
    ExpectWrittenFormIsTheLayout<CountryRecord>();
    ExpectWrittenFormIsTheLayout<ClassRecord>();
    ExpectWrittenFormIsTheLayout<MastRecord>();
    ExpectWrittenFormIsTheLayout<Model3DRecord>();
    ExpectWrittenFormIsTheLayout<ShipbasedAircraftRecord>();
}

TEST(GameDatabaseRecords, FieldsLieAtTheirOffsetsLittleEndian)
{
    ObjectRecord o{};
    // Each byte of the value is different, so the order is visible: little-endian puts 04 at
    // offset 24 and 01 at offset 27.
    o.category = 0x01020304;
    o.strength = 0x0506;
    o.turningRadius = 1.0f; // 0x3F800000
    // In two's complement -2 ends in FFFE, so the low byte FE comes first, at 330, and FF follows
    // at 331.
    o.profile = -2;
    platform::ByteWriter out;
    WriteRecord(out, o);
    const auto& b = out.Bytes();
    // Fatal on purpose: the checks below index up to 331 and would read past a shorter buffer.
    ASSERT_EQ(b.size(), 344u);
    EXPECT_EQ(b[24], 0x04);
    EXPECT_EQ(b[27], 0x01);
    EXPECT_EQ(b[112], 0x06);
    EXPECT_EQ(b[113], 0x05);
    EXPECT_EQ(b[167], 0x3F);
    EXPECT_EQ(b[166], 0x80);
    EXPECT_EQ(b[330], 0xFE);
    EXPECT_EQ(b[331], 0xFF);
}

TEST(GameDatabaseRecords, TableAccessStaysInsideTheTable)
{
    std::vector<EntityRecord> entities(3, EntityRecord{});
    entities[2].recordNumber = 77;
    DatabaseTable<EntityRecord> table(entities);
    struct Case {
        int index;
        bool found;
    } cases[] = {{-1, false}, {0, true}, {2, true}, {3, false}, {32767, false}, {-32768, false}};
    // Three records make 0 to 2 the valid indexes; the cases take both neighbours of that range
    // and the two 16-bit extremes.
    for (const auto& c : cases)
        EXPECT_EQ(table.At(c.index) != nullptr, c.found) << c.index;
    EXPECT_EQ(table.At(2)->recordNumber, 77);
    // A null pointer with a positive count and a real pointer with a negative count must both
    // behave as an empty table.
    EXPECT_EQ(DatabaseTable<EntityRecord>(nullptr, 5).At(0), nullptr);
    EXPECT_EQ(DatabaseTable<EntityRecord>(entities.data(), -4).At(0), nullptr);
}

TEST(GameDatabaseRecords, ProfileLinksAreTakenOnlyFromInsideTheLinkTable)
{
    // With three links, first 2 and count 2 would end at 4, and the whole range is refused rather
    // than cut to one link. First 0x7FFFFFFF plus 2 does not fit in 32 signed bits, so the bounds
    // test must hold without relying on that sum.
    std::vector<ProfileLink> links{{1, 0, 4}, {2, 0, 9}, {2, 0, 11}};
    struct Case {
        int32_t first, count, expected;
    } cases[] = {{0, 3, 3}, {1, 2, 2}, {2, 2, 0}, {-1, 1, 0}, {0, 0, 0}, {0, -1, 0}, {0x7FFFFFFF, 2, 0}};
    for (const auto& c : cases) {
        ProfileRecord p{};
        p.firstLink = c.first;
        p.linkCount = c.count;
        ProfileLinkRange r = ProfileLinks(p, links);
        EXPECT_EQ(r.count, c.expected) << c.first << "," << c.count;
        // For a refused range only the count is promised; its pointer is left unchecked.
        if (c.expected) {
            EXPECT_EQ(r.first, links.data() + c.first);
        }
    }
}

TEST(GameDatabaseRecords, TextFieldsAreBoundedBothWays)
{
    EntityRecord e{};
    SetRecordText(e.tagName, "AVeryLongTagNameThatDoesNotFit");
    EXPECT_EQ(RecordText(e.tagName), "AVeryLongTagNameTha"); // 19 bytes and the terminator
    std::memset(e.tagName, 'x', sizeof e.tagName);         // no terminator at all
    EXPECT_EQ(RecordText(e.tagName).size(), kTagNameWidth);
    // The field is still full of x here, so an empty result proves that null clears the text
    // instead of leaving it alone.
    SetRecordText(e.tagName, nullptr);
    EXPECT_EQ(RecordText(e.tagName), "");
}

TEST(GameDatabaseRecords, NormalizeForEngineWritesTheThreeDefaults)
{
    // Strength below 1 becomes 1 for the types tried with it. A zero radius becomes 1000 except
    // for torpedo, missile, plane and helo, and a zero range becomes 25000 only for torpedo and
    // missile. Values already set, such as radius 350 or range 9000, stay.
    struct Case {
        int32_t type;
        int16_t strength;
        float radius;
        int32_t range;
        int16_t wantStrength;
        float wantRadius;
        int32_t wantRange;
    } cases[] = {
        {kTypeShip, 0, 0.0f, 0, 1, 1000.0f, 0},
        {kTypeSub, -5, 350.0f, 0, 1, 350.0f, 0},
        {kTypeTorpedo, 40, 0.0f, 0, 40, 0.0f, 25000},
        {kTypeMissile, 200, 0.0f, 0, 200, 0.0f, 25000},
        {kTypeMissile, 200, 0.0f, 9000, 200, 0.0f, 9000},
        {kTypePlane, 1, 0.0f, 0, 1, 0.0f, 0},
        {kTypeHelo, 1, 0.0f, 0, 1, 0.0f, 0},
        {kTypeCountermeasure, 1, 0.0f, 0, 1, 1000.0f, 0},
        {kTypeShell, 1, 0.0f, 0, 1, 1000.0f, 0},
    };
    for (const auto& c : cases) {
        std::vector<ObjectRecord> objects(1, ObjectRecord{});
        objects[0].type = c.type;
        objects[0].strength = c.strength;
        objects[0].turningRadius = c.radius;
        objects[0].maxRange = c.range;
        NormalizeForEngine(objects);
        SCOPED_TRACE(c.type);
        EXPECT_EQ(objects[0].strength, c.wantStrength);
        EXPECT_EQ(objects[0].turningRadius, c.wantRadius);
        EXPECT_EQ(objects[0].maxRange, c.wantRange);
        // Running it again changes nothing.
        ObjectRecord again = objects[0];
        // This call takes a single record where the first took the vector, so both forms must
        // agree; memcmp also catches a change in a field the table does not list.
        NormalizeForEngine(again);
        EXPECT_EQ(std::memcmp(&again, &objects[0], sizeof again), 0);
    }
}

} // namespace
