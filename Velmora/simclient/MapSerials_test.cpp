// The mirrors' serials across a saved game: each mirror takes its saved serial back, what stands
// under it moves aside, the counter comes back; the section reads back only whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Velmora/simclient/EngineFeedText.h"
#include "Velmora/simclient/EntityMirror.h"
#include "Velmora/simclient/MapSerials.h"
#include "Velmora/simclient/SerialRegistryTesting.h"
#include "Velmora/simclient/TacticalObject.h"
#include "simshared/motion/MemorySaveStream.h"

namespace map_serials_test {

class MapSerialsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetTacticalObjectRegistry(&registry);
        SetTacticalSerialCounter(0);
        std::string out, error;
        for (const char* line : {"25 id=900 t=0 x=1000 y=2000 z=-50 speed=5 heading=90", "25 id=901 t=0 x=0 y=0 z=0 speed=0 heading=0",
                                 "23 id=900 side=2 flags=32", "23 id=901 side=1 flags=32",
                                 "advance 1"})
            ASSERT_TRUE(feed.Line(line, out, &error)) << line << ": " << error;
    }
    void TearDown() override
    {
        DeleteAllEntities();
        SetTacticalObjectRegistry(nullptr);
    }
    SerialRegistry registry;
    MirrorFeed feed;
};

// Every object stands under its own serial in the registry, and no two share one.
void ExpectOneObjectASerial(const SerialRegistry& registry, std::initializer_list<const TacticalObject*> objects)
{
    std::map<int32_t, const TacticalObject*> seen;
    for (const TacticalObject* o : objects) {
        EXPECT_EQ(registry.Find(o->Serial()), o);
        EXPECT_TRUE(seen.emplace(o->Serial(), o).second) << o->Serial();
    }
}

TEST_F(MapSerialsTest, MirrorsTakeTheirSavedSerialsAndWhatStoodThereMovesAside)
{
    EntityMirror* a = FindEntity(900);
    EntityMirror* b = FindEntity(901);
    ASSERT_TRUE(a && b);
    TacticalObject other; // a contact of the load under the serial the mirror had
    other.ChangeSerial(5);
    const int32_t bSerial = b->Serial();
    EXPECT_EQ(ApplyMapSerials({9, {{900, 5}, {901, bSerial}, {777, 4}}}), 1);
    EXPECT_EQ(a->Serial(), 5);
    EXPECT_EQ(b->Serial(), bSerial);
    if (a->motion) {
        EXPECT_EQ(a->motion->ownerSerial, 5);
    }
    EXPECT_NE(other.Serial(), 5);
    ExpectOneObjectASerial(registry, {a, b, &other});
    EXPECT_EQ(TacticalSerialCounter(), 9);
    EXPECT_EQ(CurrentMapSerials(), (SavedMapSerials{9, {{900, 5}, {901, bSerial}}}));
}

TEST_F(MapSerialsTest, TheCounterStaysAboveEverySerialAnObjectHolds)
{
    TacticalObject later; // a contact whose saved serial lies above the saved counter
    later.ChangeSerial(12);
    SetTacticalSerialCounter(12);
    ApplyMapSerials({9, {{900, 7}}});
    EXPECT_EQ(TacticalSerialCounter(), 12);
    EXPECT_EQ(FindEntity(900)->Serial(), 7);
}

// A counter a saved section left anywhere, up to the largest an int holds, comes back to the saved
// one or the highest serial an object holds, at once.
TEST_F(MapSerialsTest, TheCounterComesBackFromWhereverItStood)
{
    const int32_t highest = std::max(FindEntity(900)->Serial(), FindEntity(901)->Serial());
    TacticalObject later;
    later.ChangeSerial(40);
    struct Case {
        int32_t before, saved, after;
    };
    for (const Case& c : {Case{INT32_MAX, 9, 40}, Case{INT32_MAX, 50, 50}, Case{45, 3, 40}, Case{2, 3, 40}, Case{0, 1 << 30, 1 << 30}}) {
        SetTacticalSerialCounter(c.before);
        RestoreSerialCounter(c.saved);
        EXPECT_EQ(TacticalSerialCounter(), c.after) << c.before << " " << c.saved;
    }
    later.ChangeSerial(highest + 1);
    SetTacticalSerialCounter(INT32_MAX);
    RestoreSerialCounter(0);
    EXPECT_EQ(TacticalSerialCounter(), highest + 1);
}

// A loaded game's mirrors take the saved display phases (when each is next brought up to date),
// and the next object made draws its phase from the saved generator, as it did in the saved run.
TEST_F(MapSerialsTest, MirrorsTakeTheirDisplayPhasesAndTheGeneratorGoesOn)
{
    FindEntity(900)->displayPhase = 0.125;
    FindEntity(901)->displayPhase = 0.03;
    const SavedDisplayPhases saved = CurrentDisplayPhases();
    const double next = [] {
        TacticalObject probe;
        return probe.displayPhase;
    }();
    FindEntity(900)->displayPhase = 0.2;
    FindEntity(901)->displayPhase = 0.2;
    SetTacticalPhaseGenerator(12345);
    SavedDisplayPhases withMissing = saved;
    withMissing.mirrors.emplace_back(777, 0.1);
    EXPECT_EQ(ApplyDisplayPhases(withMissing), 1) << "777 is not in the game";
    EXPECT_EQ(FindEntity(900)->displayPhase, 0.125);
    EXPECT_EQ(FindEntity(901)->displayPhase, 0.03);
    TacticalObject made;
    EXPECT_EQ(made.displayPhase, next);
}

std::vector<uint8_t> Written(const SavedMapSerials& s)
{
    MemorySaveStream out;
    EXPECT_TRUE(WriteMapSerials(out, s));
    return out.Bytes();
}

// A block's reader: the written bytes read back whole into saved, to their end; every refused one
// fails with a reason.
template <typename Saved, typename Read>
void ExpectReadsBackOnlyWhole(const std::vector<uint8_t>& bytes, const Saved& saved, Read read,
                              const std::vector<std::vector<uint8_t>>& refused)
{
    MemorySaveStream in(bytes);
    std::optional<Saved> back;
    ASSERT_TRUE(read(in, back, nullptr));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, saved);
    EXPECT_EQ(in.Position(), bytes.size());
    for (const std::vector<uint8_t>& r : refused) {
        MemorySaveStream s(r);
        std::string why;
        EXPECT_FALSE(read(s, back, &why)) << r.size();
        EXPECT_FALSE(why.empty());
    }
}

TEST(MapSerialsSection, ReadsBackWholeAndOnlyWhole)
{
    const SavedMapSerials saved{9, {{900, 5}, {4001, 9}}};
    const std::vector<uint8_t> bytes = Written(saved);
    // Cut after the tag, a serial above the counter or of none, a count no save holds.
    std::vector<std::vector<uint8_t>> refused;
    for (size_t cut : {4u, 8u, 11u, 16u, 24u})
        refused.emplace_back(bytes.begin(), bytes.begin() + cut);
    refused.emplace_back(bytes.begin(), bytes.end() - 1);
    for (const SavedMapSerials& bad : {SavedMapSerials{9, {{900, 10}}}, SavedMapSerials{9, {{900, 0}}}, SavedMapSerials{-1, {}},
                                       SavedMapSerials{INT32_MAX, {}}})
        refused.push_back(Written(bad));
    std::vector<uint8_t> huge = bytes;
    huge[11] = 0x7F;
    refused.push_back(huge);
    ExpectReadsBackOnlyWhole(bytes, saved, ReadMapSerials, refused);
}

TEST(MapSerialsSection, AStreamWithoutTheSectionStaysWhereItWas)
{
    for (const std::vector<uint8_t>& bytes : {std::vector<uint8_t>{}, std::vector<uint8_t>{0x53, 0x45}, std::vector<uint8_t>{0, 0, 0, 0}}) {
        MemorySaveStream s(bytes);
        std::optional<SavedMapSerials> out = SavedMapSerials{};
        EXPECT_TRUE(ReadMapSerials(s, out, nullptr));
        EXPECT_FALSE(out);
        EXPECT_EQ(s.Position(), 0u);
    }
}

TEST(DisplayPhasesSection, ReadsBackWholeAndOnlyWhole)
{
    const SavedDisplayPhases saved{0xDEADBEEF, {{900, 0.125}, {4001, 0.0}}};
    MemorySaveStream out;
    ASSERT_TRUE(WriteDisplayPhases(out, saved));
    const std::vector<uint8_t> bytes = out.Bytes();
    // Cut anywhere after the tag, a phase that is not a number, a count no save holds.
    std::vector<std::vector<uint8_t>> refused;
    for (size_t cut = 4; cut < bytes.size(); cut += 3)
        refused.emplace_back(bytes.begin(), bytes.begin() + cut);
    std::vector<uint8_t> nan = bytes;
    nan[12 + 4 + 6] = 0xF8;
    nan[12 + 4 + 7] = 0x7F;
    refused.push_back(nan);
    std::vector<uint8_t> huge = bytes;
    huge[11] = 0x7F;
    refused.push_back(huge);
    ExpectReadsBackOnlyWhole(bytes, saved, ReadDisplayPhases, refused);
    // A save written before the phases were kept: nothing read.
    const std::vector<uint8_t> serials = Written(SavedMapSerials{9, {}});
    MemorySaveStream other(serials);
    std::optional<SavedDisplayPhases> back;
    EXPECT_TRUE(ReadDisplayPhases(other, back, nullptr));
    EXPECT_FALSE(back);
    EXPECT_EQ(other.Position(), 0u);
}

} // namespace map_serials_test
