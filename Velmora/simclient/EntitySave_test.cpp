// The entities' save section: save, load, save again gives the same bytes; every cut and every
// broken marker or count fails the load without harm.
#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "Velmora/simclient/EngineFeedText.h"
#include "Velmora/simclient/EntityHandlers.h"
#include "Velmora/simclient/EntityMirror.h"
#include "Velmora/simclient/EntitySave.h"
#include "Velmora/simclient/RemoteSensorState.h"
#include "Velmora/simclient/SerialRegistryTesting.h"
#include "Velmora/simclient/TacticalObject.h"
#include "simshared/motion/MemorySaveStream.h"

namespace {

// Checks the entities' save section by round trip: feed lines build two mirrors, 900 and the 901
// it hosts, the section is saved, loaded into an emptied table and saved again, and the bytes must
// match. The mirrors live in a global table that LoadFresh empties first, so a mirror pointer
// taken before it is dead afterwards and has to be looked up again. Further tests cut or change
// the bytes, read the section aside, or restore it over mirrors that already stand.
class EntitySaveTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string out, error;
        for (const char* line : {"25 id=900 t=0 x=1000 y=2000 z=-50 speed=5 heading=90", "23 id=900 side=2 flags=32",
                                 "29 id=900 start=1 duration=30 value=2 channel=14",
                                 "42 id=900 tid=7 level=30 duration=20 flags=2", "23 id=901 host=900 side=1 flags=256",
                                 "42 id=0 x=500 y=600 tid=3 level=40 duration=100 flags=2",
                                 "35 id=900 sensor=4 t=250 interval=30 x=7 on=1", "35 id=900 sensor=5 t=1 on=0",
                                 "advance 200"})
            ASSERT_TRUE(feed.Line(line, out, &error)) << line << ": " << error;
        // Gives 900 state beyond what the feed lines set; the one trail point made here is what
        // the load test counts later.
        FindEntity(900)->UpdateHistory();
        FindEntity(900)->MarkHit();
        FindEntity(900)->AddSensorHolder(2, 77);
    }
    std::vector<uint8_t> Saved()
    {
        MemorySaveStream s;
        EXPECT_TRUE(SaveAllEntities(s));
        return s.Bytes();
    }
    // A failed load leaves the mirrors read so far in the table, so emptying it here also clears
    // what an earlier broken section left. That lets the loops below call this once per cut.
    bool LoadFresh(const std::vector<uint8_t>& bytes)
    {
        DeleteAllEntities();
        MemorySaveStream s(bytes);
        return LoadAllEntities(s);
    }
    MirrorFeed feed;
};

TEST_F(EntitySaveTest, SaveLoadSaveGivesTheSameEntitiesAndBytes)
{
    const std::vector<uint8_t> first = Saved();
    // Taken by value now, since the load deletes the mirrors they are read from.
    const double x = FindEntity(900)->GetX();
    const int32_t track = FindEntity(901)->trackNumber;
    ASSERT_TRUE(LoadFresh(first));
    ASSERT_EQ(EntityTable().size(), 2u);
    EXPECT_DOUBLE_EQ(FindEntity(900)->GetX(), x);
    EXPECT_EQ(FindEntity(900)->noises.size(), 1u);
    EXPECT_EQ(FindEntity(900)->Trail().size(), 1u);
    EXPECT_EQ(FindEntity(901)->trackNumber, track);
    EXPECT_EQ(FindEntity(901)->carried, 1);
    EXPECT_EQ(WorldNoises().size(), 1u);
    ASSERT_EQ(FindEntity(900)->remoteSensors.size(), 2u);
    // Sensor 4 was fed with on=1 and t=250, sensor 5 with on=0; after the advance of 200 the first
    // still has its timer and the second has none.
    ASSERT_NE(FindEntity(900)->FindAttachedObject(4)->timer, nullptr) << "still emitting";
    EXPECT_EQ(FindEntity(900)->FindAttachedObject(5)->timer, nullptr);
    EXPECT_EQ(Saved(), first);
}

TEST_F(EntitySaveTest, TheExtraRecordTravelsWithItsObject)
{
    uint8_t extra[TacticalObject::kExtraRecordSize];
    // 1, 8, 15 and so on: neighbouring bytes differ, so a shifted or partly read record fails the
    // comparison.
    for (size_t i = 0; i < sizeof extra; ++i)
        extra[i] = static_cast<uint8_t>(i * 7 + 1);
    FindEntity(901)->SetExtraRecord(extra);
    const std::vector<uint8_t> first = Saved();
    ASSERT_TRUE(LoadFresh(first));
    EXPECT_EQ(FindEntity(900)->ExtraRecord(), nullptr);
    ASSERT_NE(FindEntity(901)->ExtraRecord(), nullptr);
    EXPECT_EQ(std::memcmp(FindEntity(901)->ExtraRecord(), extra, sizeof extra), 0);
    EXPECT_EQ(Saved(), first);
    for (size_t cut = first.size() - 120; cut < first.size(); cut += 5)
        EXPECT_FALSE(LoadFresh(std::vector<uint8_t>(first.begin(), first.begin() + cut))) << cut;
}

// The trail switch is the object's own flag: saved with it and read back by the load and by the
// read aside, which leaves the table and the serial counter as they were and refuses a section
// cut anywhere.
TEST_F(EntitySaveTest, TheTrailFlagTravelsAndTheReadAsideChangesNothing)
{
    FindEntity(901)->SetTrailShown(true);
    const std::vector<uint8_t> first = Saved();
    const EntityMirror* kept = FindEntity(900);
    const int32_t serials = TacticalSerialCounter();
    std::map<int32_t, bool> seen;
    MemorySaveStream aside(first);
    ASSERT_TRUE(ReadEntitiesAside(aside, [&](const EntityMirror& e) { seen[e.id] = e.TrailShown(); }));
    EXPECT_EQ(aside.Position(), first.size());
    EXPECT_EQ(seen, (std::map<int32_t, bool>{{900, false}, {901, true}}));
    EXPECT_EQ(EntityTable().size(), 2u);
    // The same pointer, not just an equal mirror: the table's own object was not replaced.
    EXPECT_EQ(FindEntity(900), kept);
    EXPECT_EQ(TacticalSerialCounter(), serials);
    // The first cut is the empty section, which must fail too and not pass as zero entities.
    for (size_t cut = 0; cut < first.size(); cut += 11) {
        MemorySaveStream s(first.data(), cut);
        EXPECT_FALSE(ReadEntitiesAside(s, {})) << cut;
    }
    ASSERT_TRUE(LoadFresh(first));
    EXPECT_FALSE(FindEntity(900)->TrailShown());
    EXPECT_TRUE(FindEntity(901)->TrailShown());
}

TEST_F(EntitySaveTest, BrokenSectionsFail)
{
    const std::vector<uint8_t> good = Saved();
    for (size_t cut = 0; cut < good.size(); cut += 7)
        EXPECT_FALSE(LoadFresh(std::vector<uint8_t>(good.begin(), good.begin() + cut))) << cut;
    struct Case {
        const char* name;
        size_t offset;
        uint8_t value;
    };
    // Offsets count from the section's start: the entity count fills the first 4 bytes and the
    // first entity's record follows. 0xFF in byte 3 turns the count 2 into 0xFF000002, and 101 is
    // the first damage value out of range.
    const Case cases[] = {
        {"entity count past the limit", 3, 0xFF},
        {"first marker", 4 + 80, 0},
        {"damage above 100", 4 + 40, 101},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bad = good;
        bad[c.offset] = c.value;
        EXPECT_FALSE(LoadFresh(bad)) << c.name;
    }
    EXPECT_TRUE(LoadFresh(good));
}

// A loaded game's mirrors come from the section, in place of what the mission's fresh start
// made: a mirror of a saved id stays the same object with the saved state, a saved one the start
// lacks is made, one the save lacks goes without a word, each under its saved serial even where a
// fresh object stood under it; what does not fit changes nothing.
TEST_F(EntitySaveTest, RestoreReplacesTheFreshStartsMirrorsInPlace)
{
    SerialRegistry registry;
    SetTacticalObjectRegistry(&registry);
    // SetUp made the mirrors before this registry was set, so they are entered by hand under the
    // serials they already have.
    for (const auto& [id, e] : EntityTable())
        registry.Add(*e, e->Serial());
    const std::vector<uint8_t> saved = Saved();
    const int32_t serial901 = FindEntity(901)->Serial();
    EntityMirror* kept = FindEntity(900);
    // The fresh start: 900 elsewhere, no 901, a 902 standing under 901's serial.
    EntityMirror* gone = FindEntity(901);
    RemoveEntity(gone);
    delete gone;
    std::string out, error;
    for (const char* line : {"23 id=902 side=1", "25 id=902 t=0 x=1 y=2 z=0", "25 id=900 t=0 x=9 y=9 z=0", "advance 5"})
        ASSERT_TRUE(feed.Line(line, out, &error)) << line << ": " << error;
    // 901's saved serial is now taken, so the restore has to give it back to 901 although 902
    // holds it.
    FindEntity(902)->ChangeSerial(serial901);
    int heard = 0;
    GetMirrorHooks().sendStationMessage = [&](int, int, intptr_t) { ++heard; };
    GetMirrorHooks().markSymbolGone = [&](EntityMirror&, bool) { ++heard; };
    const std::vector<uint8_t> fresh = Saved();

    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        int32_t ownShip;
    };
    // The third case has intact bytes; it is refused because own ship 902 is not among the saved
    // ids 900 and 901.
    const Case refused[] = {
        {"cut short", std::vector<uint8_t>(saved.begin(), saved.end() - 3), 0},
        {"a marker changed", [&] { auto b = saved; b[4 + 80] = 0; return b; }(), 0},
        {"without the own ship", saved, 902},
    };
    for (const Case& c : refused) {
        SetOwnShipId(c.ownShip);
        EXPECT_FALSE(RestoreAllEntities(c.bytes.data(), c.bytes.size())) << c.name;
        SetOwnShipId(0);
        EXPECT_EQ(Saved(), fresh) << c.name << ": nothing changed";
        EXPECT_EQ(FindEntity(900), kept) << c.name;
    }
    SetOwnShipId(900);
    // Starting at -1 shows that both counts are really written: 901 is made, 902 is dropped, and
    // 900 counts as neither.
    int32_t made = -1, dropped = -1;
    ASSERT_TRUE(RestoreAllEntities(saved.data(), saved.size(), &made, &dropped));
    EXPECT_EQ(made, 1);
    EXPECT_EQ(dropped, 1);
    EXPECT_EQ(heard, 0) << "what the fresh start made goes silently";
    EXPECT_EQ(FindEntity(900), kept) << "who points at the own ship's mirror keeps it";
    EXPECT_EQ(FindEntity(902), nullptr);
    ASSERT_NE(FindEntity(901), nullptr);
    EXPECT_EQ(registry.At(serial901), FindEntity(901));
    EXPECT_EQ(FindEntity(900)->motion->ownerSerial, FindEntity(900)->Serial());
    SetOwnShipId(0);
    EXPECT_EQ(Saved(), saved);
    SetTacticalObjectRegistry(nullptr);
}

} // namespace
