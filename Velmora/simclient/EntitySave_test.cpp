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
#include "Velmora/simclient/TacticalObject.h"
#include "simshared/motion/MemorySaveStream.h"

namespace {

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
    ASSERT_NE(FindEntity(900)->FindAttachedObject(4)->timer, nullptr) << "still emitting";
    EXPECT_EQ(FindEntity(900)->FindAttachedObject(5)->timer, nullptr);
    EXPECT_EQ(Saved(), first);
}

TEST_F(EntitySaveTest, TheExtraRecordTravelsWithItsObject)
{
    uint8_t extra[TacticalObject::kExtraRecordSize];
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
    EXPECT_EQ(FindEntity(900), kept);
    EXPECT_EQ(TacticalSerialCounter(), serials);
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

} // namespace
