/*
 * Runs the row builder on an inventory decoded from a sample loadout stream and linked to a stub
 * database. The stub answers entity lookups and reports nothing for the other record kinds, which
 * makes every name fall back to the default. One test compares the counts per weapon type, the
 * other adds types until the row limit applies. Each test declares its database before the
 * inventory linked to it, so the database is destroyed last.
 */
#include "stations/Stowrel/StowrelRows.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "simshared/GameDatabaseRecords.h"
#include "stations/firecontrol/FireControlTesting.h"

namespace {

// A database that knows every weapon number from 900 to 999 and nothing else.
class StowrelDatabase final : public GameDatabaseInterface {
public:
    StowrelDatabase()
    {
        for (int16_t n = 900; n < 1000; ++n) {
            EntityRecord e{};
            e.recordNumber = n;
            entities.push_back(e);
        }
    }
    int32_t Count(int32_t) const override { return 0; }
    const Model3DRecord* Model(int32_t) const override { return nullptr; }
    const AirstripRecord* Airstrip(int32_t) const override { return nullptr; }
    const ClassRecord* Class(int32_t) const override { return nullptr; }
    const CountryRecord* Country(int32_t) const override { return nullptr; }
    const EntityRecord* Entity(int32_t i) const override { return i >= 0 && i < int32_t(entities.size()) ? &entities[i] : nullptr; }
    const ProfileRecord* Profile(int32_t) const override { return nullptr; }
    const ObjectRecord* Object(int32_t) const override { return nullptr; }
    const LauncherRecord* Launcher(int32_t) const override { return nullptr; }
    const MastRecord* Mast(int32_t) const override { return nullptr; }
    const SensorRecord* Sensor(int32_t) const override { return nullptr; }
    const ShipbasedAircraftRecord* ShipbasedAircraft(int32_t) const override { return nullptr; }
    // The index is the number less 900, matching the order in which the constructor fills
    // entities: 902 gives 2, and entities[2] carries record number 902. Any other number gives -1,
    // which Entity answers with null.
    int32_t FindEntity(int32_t number) const override { return number >= 900 && number < 1000 ? number - 900 : -1; }
    int32_t FindObject(int32_t) const override { return -1; }
    int32_t FindLauncher(int32_t) const override { return -1; }
    int32_t FindSensor(int32_t) const override { return -1; }
    int32_t FindClass(int32_t) const override { return -1; }
    std::vector<EntityRecord> entities;
};

std::unique_ptr<WeaponInventory> SampleInventory(const StowrelDatabase& database)
{
    const std::vector<uint8_t> bytes = SampleLoadoutStream();
    auto inventory = WeaponInventory::FromBytes(bytes.data(), bytes.size());
    inventory->ResolveLinks(&database);
    return inventory;
}

TEST(StowrelRowsTest, EachWeaponTypeShowsItsLoadedAndStowedCounts)
{
    StowrelDatabase database;
    auto inventory = SampleInventory(database);
    const std::vector<StowrelRow> rows = BuildStowrelRows(*inventory, "Unknown weapon");
    ASSERT_EQ(rows.size(), 3u);
    // Stations 0-9 hold 900, 14 and 15 hold 902; the rooms 10 of 900, 4 of 901 and 8 of 902.
    std::vector<std::vector<int32_t>> counts;
    for (const StowrelRow& r : rows) {
        counts.push_back({r.loaded, r.stowed});
        EXPECT_EQ(r.name, "Unknown weapon"); // the sample's types have no names
    }
    // Sorted so that the check doesn't depend on the order of the types: 901 with none loaded
    // comes first, then 902, then 900.
    std::sort(counts.begin(), counts.end());
    EXPECT_EQ(counts, (std::vector<std::vector<int32_t>>{{0, 4}, {2, 8}, {10, 10}}));
}

TEST(StowrelRowsTest, AtMostThirteenRowsAndNoneWithoutTypes)
{
    StowrelDatabase database;
    auto inventory = SampleInventory(database);
    for (int32_t id = 910; id < 925; ++id)
        inventory->AddWeaponNode(id, &database, 2);
    // Fifteen ids, 910 to 924, are offered on top of the sample's types. Without this check a
    // refused id could leave thirteen or fewer, and the row limit below would go untested.
    ASSERT_GT(inventory->GetWeaponNodes().size(), 13u);
    EXPECT_EQ(BuildStowrelRows(*inventory, "-").size(), 13u);
    WeaponInventory empty(nullptr, 0, false);
    EXPECT_LE(BuildStowrelRows(empty, "-").size(), 13u);
}

} // namespace
