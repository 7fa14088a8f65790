// The ready-made classes of the test database: every link they make lands inside its table, and
// the addresses message hands over the tables the game would.
#include "engine/core/GameDatabaseBuilder.h"

#include <gtest/gtest.h>

namespace {

// Checks the builder from the engine's side, reading the tables through the addresses message. The
// first test makes all four ready-made classes in one database, then follows each entity to its
// object and on to sensors, launchers, airstrips and profile. The second spoils a plain object and
// expects the message to point at the corrected records.
TEST(GameDatabaseBuilder, ReadyMadeClassesLinkInsideTheirTables)
{
    GameDatabaseBuilder db;
    // The initialisers run in order, and the frigate and submarine each add a torpedo first, so
    // the entity indices come out as 1, 3, 4 and 5.
    struct Case {
        int16_t entity;
        int32_t category, type;
        int sensors, launchers, airstrips;
    } cases[] = {
        {db.AddFrigate("Kestrel"), kCategorySurf, kTypeShip, 2, 1, 1},
        {db.AddSubmarine("Varg"), kCategorySub, kTypeSub, 1, 1, 0},
        {db.AddTorpedo("Mk9"), kCategoryWeapon, kTypeTorpedo, 1, 0, 0},
        {db.AddAircraft("Hawk"), kCategoryAir, kTypePlane, 1, 0, 0},
    };
    // Taken after the last Add call, because further growth could move the tables it points to.
    const MsgDBAddresses m = db.Addresses();
    DatabaseTable<EntityRecord> entities(static_cast<const EntityRecord*>(m.entities.records), m.entities.count);
    DatabaseTable<ObjectRecord> objects(static_cast<const ObjectRecord*>(m.objects.records), m.objects.count);
    for (const auto& c : cases) {
        const EntityRecord* e = entities.At(c.entity);
        // An assertion that ends the test, because the next line dereferences the pointer; the
        // EXPECT lines let the remaining checks run.
        ASSERT_NE(e, nullptr);
        const ObjectRecord* o = objects.At(e->objectIndex);
        ASSERT_NE(o, nullptr);
        SCOPED_TRACE(RecordText(e->name));
        EXPECT_EQ(RecordText(e->tagName), RecordText(o->name));
        EXPECT_EQ(o->category, c.category);
        EXPECT_EQ(o->type, c.type);
        int sensors = 0, launchers = 0, airstrips = 0;
        for (int16_t s : o->sensors)
            if (s >= 0) {
                ++sensors;
                EXPECT_LT(s, m.sensors.count);
            }
        for (int16_t l : o->launchers)
            if (l >= 0) {
                ++launchers;
                // Must stop on failure: the index is used on db.launchers just below.
                ASSERT_LT(l, m.launchers.count);
                // The launcher's weapon is a weapon class of the same database.
                const EntityRecord* w = entities.At(db.launchers[l].weaponEntities[0]);
                ASSERT_NE(w, nullptr);
                // Relies on the weapon categories being numbered from kCategoryMine upwards.
                EXPECT_GE(objects.At(w->objectIndex)->category, kCategoryMine);
            }
        for (int16_t a : o->airstrips)
            if (a >= 0) {
                ++airstrips;
                EXPECT_LT(a, m.airstrips.count);
            }
        EXPECT_EQ(sensors, c.sensors);
        EXPECT_EQ(launchers, c.launchers);
        EXPECT_EQ(airstrips, c.airstrips);
        // Of the four classes only the submarine sets a profile; the others pass through the
        // negative value.
        EXPECT_TRUE(o->profile < 0 || o->profile < m.profiles.count);
        EXPECT_GE(o->strength, 1);
    }
}

TEST(GameDatabaseBuilder, AddressesAreTheNormalizedTables)
{
    GameDatabaseBuilder db;
    const int16_t ship = db.AddObject("Barge", kCategorySurf, kTypeShip);
    // Zero strength and zero turning radius are the inputs that normalizing raises to 1 and 1000.
    db.objects[ship].strength = 0;
    db.objects[ship].turningRadius = 0.0f;
    const MsgDBAddresses m = db.Addresses();
    // Equal pointers show that the message refers to the builder's own vector and not to a copy.
    EXPECT_EQ(m.objects.records, db.objects.data());
    EXPECT_EQ(m.objects.count, 1);
    EXPECT_EQ(m.entities.records, nullptr);
    EXPECT_EQ(m.entities.count, 0);
    EXPECT_EQ(db.objects[ship].strength, 1);
    EXPECT_EQ(db.objects[ship].turningRadius, 1000.0f);
}

} // namespace
