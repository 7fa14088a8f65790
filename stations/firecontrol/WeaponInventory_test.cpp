/*
 * Exercises the weapon inventory's reading, writing and lookups. A sample stream is read and
 * written back unchanged, then damaged one field at a time or cut short, which must give the
 * built-in load instead. The built-in load is then used directly for its fixed contents, room
 * counts, names and unit conversions. The offset constants tie the damage tests to the sample's 18
 * stations, 3 type lists and 2 rooms, so they must change together with the sample.
 */
#include "stations/firecontrol/WeaponInventory.h"
#include "stations/firecontrol/FireControlTesting.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

std::vector<uint8_t> SampleInventoryStream() { return SampleLoadoutStream(); }

// Overwrites four bytes in place, lowest byte first, so at + 4 must not pass the end. The cast to
// unsigned keeps the shifts well defined for negative values: -2 becomes FE FF FF FF.
void PutInt(std::vector<uint8_t>& bytes, size_t at, int32_t v)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<uint8_t>(uint32_t(v) >> (8 * i));
}

// The stations start after two four-byte words, the format and the station count. The later
// offsets add up the records before them, with 4 more for each count passed on the way.
constexpr size_t kStationsAt = 8;
constexpr size_t kListCountAt = kStationsAt + 18 * kStationRecordBytes;
constexpr size_t kRoomCountAt = kListCountAt + 4 + 3 * kTypeListRecordBytes;
constexpr size_t kStockCountAt = kRoomCountAt + 4 + 2 * kRoomRecordBytes;

std::string SubTextForTest(int32_t id)
{
    // Texts have the form id:name. The last three cases test the parser's limits: an id that is
    // refused, a text without a colon, and a name of 200 characters.
    switch (id) {
    case 402: return "-----";
    case 403: return "900:Heavy torpedo";
    case 404: return "901:Light torpedo";
    case 405: return "902:Decoy";
    case 406: return "99999:Too large an id";
    case 407: return "no colon";
    case 408: return "77:" + std::string(200, 'x');
    default: return "";
    }
}

} // namespace

TEST(WeaponInventoryStream, ATrustedStreamIsTakenAndWrittenBackByteForByte)
{
    const std::vector<uint8_t> bytes = SampleInventoryStream();
    auto inventory = WeaponInventory::FromBytes(bytes.data(), bytes.size());
    EXPECT_EQ(inventory->Layout(), InventoryLayout::Stream);
    EXPECT_EQ(inventory->GetStationCount(), 18);
    EXPECT_EQ(inventory->GetTypeListCount(), 3);
    EXPECT_EQ(inventory->GetRoomCount(), 2);
    EXPECT_EQ(inventory->GetStockCount(), 3);
    EXPECT_EQ(inventory->GetLoadedWeaponId(7), 900);
    EXPECT_EQ(inventory->GetLoadedWeaponId(12), 0);
    EXPECT_EQ(inventory->CountInRoom(0, 901), 4);
    EXPECT_FALSE(inventory->IsModified());
    EXPECT_EQ(inventory->SaveBytes(), bytes);
}

TEST(WeaponInventoryStream, TwentyStationsTakeTheLoadoutStationsGroups)
{
    // External and internal do not add up to the total: 12 + 4 leaves four of the 20 stations to
    // other groups, and 6 + 8 leaves four of the 18.
    WeaponInventory::GroupCounts groups;
    ASSERT_TRUE(WeaponInventory::GroupCountsFor(20, &groups));
    EXPECT_EQ(groups.external, 12);
    EXPECT_EQ(groups.internal, 4);
    EXPECT_EQ(groups.Total(), 20);
    ASSERT_TRUE(WeaponInventory::GroupCountsFor(18, &groups));
    EXPECT_EQ(groups.external, 6);
    EXPECT_EQ(groups.internal, 8);
    EXPECT_FALSE(WeaponInventory::GroupCountsFor(19, &groups));
}

TEST(WeaponInventoryStream, HostileStreamsGiveTheBuiltInLoadNamingTheField)
{
    struct Case {
        const char* name;
        size_t at;
        int32_t value;
        const char* field;
    };
    // The indexes sit just outside their limits: with three lists the last index is 2, so 3 is
    // refused, and with two rooms 2 is. INT32_MIN has the bits of 2^31, a count that would be huge
    // if read as unsigned.
    const Case cases[] = {
        {"format 1046", 0, 1046, "format word"},
        {"format 1048", 0, 1048, "format word"},
        {"17 stations", 4, 17, "station count"},
        {"65 stations", 4, 65, "station count"},
        {"type list past the lists", kStationsAt + 3 * kStationRecordBytes, 3, "station type-list index"},
        {"type list below -1", kStationsAt, -2, "station type-list index"},
        {"loaded entry 10", kStationsAt + 4, 10, "station loaded entry"},
        {"room past the rooms", kStationsAt + 8 * kStationRecordBytes + 8, 2, "station room index"},
        {"room count 2^31", kRoomCountAt, INT32_MIN, "room count"},
        {"room weapon count 2^31", kRoomCountAt + 4 + 12, INT32_MIN, "room weapon count"},
        {"type-list count 1000", kListCountAt, 1000, "type-list count"},
        {"stock count -1", kStockCountAt, -1, "stock count"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes = SampleInventoryStream();
        PutInt(bytes, c.at, c.value);
        std::vector<std::string> lines;
        // The lambda captures nothing and reaches the lines through this static pointer. It is set
        // again on each pass because lines is a new vector each time.
        static std::vector<std::string>* sink;
        sink = &lines;
        FireControlServices services;
        services.log = [](const char* line) { sink->push_back(line); };
        auto inventory = WeaponInventory::FromBytes(bytes.data(), bytes.size(), services);
        EXPECT_EQ(inventory->Layout(), InventoryLayout::BuiltIn);
        EXPECT_EQ(inventory->GetStationCount(), 18);
        // Seven lists and ten stock entries differ from the sample's three and three, so a load
        // half taken from the damaged stream would show here.
        EXPECT_EQ(inventory->GetTypeListCount(), 7);
        EXPECT_EQ(inventory->GetRoomCount(), 2);
        EXPECT_EQ(inventory->GetStockCount(), 10);
        EXPECT_TRUE(inventory->IsModified());
        EXPECT_NE(inventory->FallbackReason().find(c.field), std::string::npos) << inventory->FallbackReason();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find(c.field), std::string::npos);
    }
}

TEST(WeaponInventoryStream, AStreamCutAtAnyOffsetGivesTheBuiltInLoad)
{
    const std::vector<uint8_t> bytes = SampleInventoryStream();
    // Every offset of the header, each record's start and the counts, and every 31st byte between.
    std::vector<size_t> cuts;
    // Gives 0 to 64 one by one, then 95, 126 and so on.
    for (size_t cut = 0; cut < bytes.size(); cut += cut < 64 ? 1 : 31)
        cuts.push_back(cut);
    // Cuts fall 4, 3 and 1 bytes before a station boundary and exactly on it. At i = 0 that begins
    // at offset 4, where the station count starts.
    for (size_t i = 0; i <= 18; ++i)
        for (size_t d : {0, 1, 3, 4})
            cuts.push_back(kStationsAt + i * kStationRecordBytes - 4 + d);
    // The guard drops cuts at or past the full length, since a complete stream would be accepted
    // and fail the test.
    for (size_t at : {kListCountAt, kRoomCountAt, kStockCountAt, bytes.size() - 1})
        for (size_t d : {0, 1, 4, 5})
            if (at + d < bytes.size())
                cuts.push_back(at + d);
    for (size_t cut : cuts) {
        // A copy of exactly the cut length, so a read past it would be seen by the sanitizer.
        std::vector<uint8_t> part(bytes.begin(), bytes.begin() + cut);
        auto inventory = WeaponInventory::FromBytes(part.data(), part.size());
        ASSERT_EQ(inventory->Layout(), InventoryLayout::BuiltIn) << cut;
        ASSERT_EQ(inventory->GetStationCount(), 18) << cut;
    }
}

TEST(WeaponInventoryBuiltIn, HoldsTheFixedLoadAndWritesItBack)
{
    WeaponInventory inventory(nullptr, 1, true);
    EXPECT_EQ(inventory.Layout(), InventoryLayout::BuiltIn);
    EXPECT_EQ(inventory.GetLoadedWeaponId(0), 1396);
    EXPECT_EQ(inventory.GetLoadedWeaponId(10), 1537);
    EXPECT_EQ(inventory.GetLoadedWeaponId(17), 0);
    EXPECT_EQ(inventory.GetRoomId(1), 25);
    EXPECT_EQ(inventory.CountInRoom(1, 1414), 13);
    EXPECT_EQ(inventory.GetStockOf(1585), 2);
    const WeaponTypeEntry* torpedo = inventory.GetTypeEntry(0, 0);
    ASSERT_NE(torpedo, nullptr);
    EXPECT_EQ(torpedo->Category(), 2);
    EXPECT_EQ(torpedo->I16(TorpedoPreset::kFloor), 250);
    EXPECT_EQ(torpedo->I32(TorpedoPreset::kRunToEnable), 9144);
    const std::vector<uint8_t> bytes = inventory.SaveBytes();
    // Stock entries take 6 bytes each, and four-byte counts stand before the lists, rooms and
    // stock.
    EXPECT_EQ(bytes.size(), 4 + 4 + 18 * kStationRecordBytes + 4 + 7 * kTypeListRecordBytes + 4 + 2 * kRoomRecordBytes + 4 + 10 * 6);
    auto again = WeaponInventory::FromBytes(bytes.data(), bytes.size());
    // The layout tells where the load came from, not what it holds: the same contents now report
    // Stream.
    EXPECT_EQ(again->Layout(), InventoryLayout::Stream);
    EXPECT_EQ(again->SaveBytes(), bytes);
}

TEST(WeaponInventoryRooms, TakingFromAnEmptyRoomEntryLeavesItAtZero)
{
    WeaponInventory inventory(nullptr, 1, true);
    // Both calls return the count after the change: 1396 starts at 5, drops to 4 and goes back to
    // 5. An entry at zero stays there, while -1 means no such weapon or room.
    EXPECT_EQ(inventory.TakeFromRoom(0, 1585), 0);
    EXPECT_EQ(inventory.CountInRoom(0, 1585), 0);
    EXPECT_EQ(inventory.TakeFromRoom(0, 1396), 4);
    EXPECT_EQ(inventory.TakeFromRoom(0, 4242), -1);
    EXPECT_EQ(inventory.TakeFromRoom(7, 1396), -1);
    EXPECT_EQ(inventory.ReturnToRoom(0, 1396), 5);
}

TEST(WeaponInventoryChoices, AnEmptyStationWithAnEmptyRoomOffersOnlyTheDefault)
{
    const std::vector<uint8_t> bytes = SampleInventoryStream();
    FireControlServices services;
    services.subText = &SubTextForTest;
    auto inventory = WeaponInventory::FromBytes(bytes.data(), bytes.size(), services);
    inventory->ResolveLinks(nullptr);
    EXPECT_TRUE(inventory->BuildLoadChoices(16));
    ASSERT_EQ(inventory->GetLoadChoices(16)->size(), 1u);
    EXPECT_EQ((*inventory->GetLoadChoices(16))[0], (LoadChoice{-1, "-----"}));
    EXPECT_TRUE(inventory->BuildLoadChoices(10));
    const std::vector<LoadChoice> internal = {{-1, "-----"}, {0, "Heavy torpedo"}, {1, "Light torpedo"}};
    EXPECT_EQ(*inventory->GetLoadChoices(10), internal);
    // The first build for station 10 returned true because its choices changed; building them
    // again gives the same list and so false.
    EXPECT_FALSE(inventory->BuildLoadChoices(10));
    EXPECT_EQ(inventory->GetLoadChoices(99), nullptr);
}

TEST(WeaponInventoryNames, NamedWeaponTextsAreBounded)
{
    WeaponInventory inventory(nullptr, 1, true, FireControlServices{&SubTextForTest, nullptr, nullptr});
    EXPECT_EQ(inventory.FindWeaponIdByName("Decoy"), 902);
    EXPECT_EQ(inventory.GetWeaponName(900), "Heavy torpedo");
    // The 200-character name is cut to 63 characters rather than refused, unlike the id 99999
    // below, which is dropped.
    EXPECT_EQ(inventory.GetWeaponName(77), std::string(63, 'x'));
    EXPECT_EQ(inventory.FindWeaponIdByName("Too large an id"), 0);
    EXPECT_EQ(inventory.GetWeaponName(4242), "-----");
}

TEST(WeaponInventoryUnits, ConvertUnitsByQuantityAndUnit)
{
    WeaponInventory inventory(nullptr, 1, true);
    struct Case {
        int32_t quantity, unit;
        double value, expected;
    };
    // For example, 30 feet become 30 * 0.3048 = 9.144 metres and 4000 yards become 2 miles of 2000
    // yards. Pairs such as 2,1 and 8,1 return the value unchanged.
    const Case cases[] = {
        {1, 1, 30, 9.144},   {1, 4, 100, 91.44},   {4, 3, 1, 1828.8}, {1, 2, 75, 75},
        {5, 2, 9144, 9144 * 1.0936 * 0.0005}, {3, 4, 4000, 2},  {8, 1, 7, 7}, {2, 1, 30, 30}, {1, 1, 0, 0},
    };
    // The tolerance is tight enough to pin the rounded factor 1.0936: 9144 metres must give
    // 4.99994 miles, and an exact 5 would fail.
    for (const Case& c : cases)
        EXPECT_NEAR(inventory.ConvertUnits(c.quantity, c.unit, c.value), c.expected, 1e-9) << c.quantity << "," << c.unit;
}
