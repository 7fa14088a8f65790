// Old binary missions: platforms with their boxes and names, the goal tree's numbering, radii and
// expressions, and files that end early or carry a wrong record size.
#include "Velmora/missions/LegacyMission.h"

#include <gtest/gtest.h>

#include "Velmora/missions/Scenario.h"
#include "platform/ByteIO.h"

namespace {

// Builds old missions as bytes, imports them and checks what arrives. OldMission and OldGoals lay
// out the records, the import delivers its results through these callbacks, and the tests read
// them from the three lists in order of delivery. Errors are swallowed, so a stopped import shows
// only in what the lists hold.
class CollectingScenario : public Scenario {
public:
    bool OnEntity(std::unique_ptr<ScenarioEntity> e) override
    {
        entities.push_back(std::move(e));
        return false;
    }
    void OnGoal(std::unique_ptr<ScenarioGoal> g) override { goals.push_back(std::move(g)); }
    void OnTextLabel(std::unique_ptr<ScenarioTextLabel> l) override { labels.push_back(std::move(l)); }
    void ReportError(int32_t, const char*) override {}
    std::vector<std::unique_ptr<ScenarioEntity>> entities;
    std::vector<std::unique_ptr<ScenarioGoal>> goals;
    std::vector<std::unique_ptr<ScenarioTextLabel>> labels;
};

// The defaults make a record that imports. The box holds offsets from the position, so x 1000 with
// -10 and 10 gives the edges 990 and 1010.
struct OldPlatformSpec {
    double x = 0, y = 0;
    int32_t kind = 1, side = 0, tactic = 9;
    const char* name = "Frigate";
    double box[4] = {-10, -10, 10, 10};
    int32_t goal1 = 0;
    int32_t size = 192;
};

// The id is only a key that a platform's goal1 can refer to; the imported goals are numbered anew.
struct OldGoalSpec {
    int32_t id = 0, kind = 0;
    double radius = 0;
    std::vector<OldGoalSpec> children;
};

void OldText(platform::ByteWriter& w, const std::string& text)
{
    // The length counts the closing zero, so "title" is written as 6, and an empty text as 1
    // followed by that zero.
    w.U32(static_cast<uint32_t>(text.size() + 1));
    w.Raw(text.data(), text.size());
    w.U8(0);
}

void OldGoals(platform::ByteWriter& w, const std::vector<OldGoalSpec>& goals)
{
    w.U32(static_cast<uint32_t>(goals.size()));
    for (const OldGoalSpec& g : goals) {
        const size_t start = w.Size();
        w.I32(g.id);
        w.FixedString("goal", 44);
        w.I32(g.kind);
        // Padding is measured from the record's start, so the platform type lands at byte 76, the
        // radius at 80 and the text at 140. The subtraction is unsigned: fields running past a
        // mark would ask for a huge run of zeros.
        w.Zeros(76 - (w.Size() - start));
        w.I32(g.kind == 2 ? 3 : 0); // the old platform type of an area goal's object
        w.Zeros(80 - (w.Size() - start));
        w.F64(g.radius);
        w.Zeros(140 - (w.Size() - start));
        OldText(w, "what to do");
        w.U32(0); // no data
        w.I32(g.children.empty() ? 0 : 1);
        if (!g.children.empty())
            OldGoals(w, g.children);
    }
}

std::vector<uint8_t> OldMission(const std::vector<OldPlatformSpec>& platforms, const std::vector<OldGoalSpec>& goals)
{
    platform::ByteWriter w;
    for (const char* t : {"description", "title", "", "intel", "tasking"})
        OldText(w, t);
    w.F64(57.0);
    w.F64(5.0);
    w.I32(10);
    w.Zeros(20);
    w.I32(2);
    w.I32(1);
    w.I32(1);
    w.Zeros(4);
    w.U32(static_cast<uint32_t>(platforms.size()));
    for (const OldPlatformSpec& p : platforms) {
        const size_t start = w.Size();
        // Only this field follows the spec's size; the record is still filled to 192 bytes, so a
        // wrong size is a false statement and not a shorter record.
        w.I32(p.size);
        w.Zeros(4);
        w.F64(p.x);
        w.F64(p.y);
        w.I32(p.kind);
        w.I32(p.side);
        w.FixedString(p.name, 36);
        w.I32(p.tactic);
        w.Zeros(88 - (w.Size() - start));
        for (double v : p.box)
            w.F64(v);
        w.Zeros(144 - (w.Size() - start)); // no waypoints
        w.I32(p.goal1);
        w.Zeros(192 - (w.Size() - start));
    }
    OldGoals(w, goals);
    return w.Bytes();
}

LegacyMapping Mapping()
{
    return ParseLegacyMapping("2,,\nFrigate,140,3\nKilo,110,5\n");
}

} // namespace

TEST(LegacyMission, PlatformsTakeTheirRecordsBoxesAndNumbers)
{
    OldPlatformSpec frigate;
    frigate.x = 1000;
    frigate.y = 2000;
    OldPlatformSpec unknown;
    unknown.name = "Nobody";
    unknown.tactic = 0; // no search pattern: the box is dropped
    OldPlatformSpec player;
    // An old kind 6 is expected back as kind 1 with a station interface.
    player.kind = 6;
    player.name = "Kilo";
    CollectingScenario s;
    EXPECT_TRUE(ImportLegacyMissionBytes(s, OldMission({frigate, unknown, player}, {}), Mapping()));
    ASSERT_EQ(s.entities.size(), 3u);
    const ScenarioEntity& f = *s.entities[0];
    EXPECT_EQ(f.hullId, 1);
    EXPECT_EQ(f.entityRecord, 140);
    EXPECT_EQ(f.tactic, 0);
    EXPECT_DOUBLE_EQ(f.box[0], 990);
    EXPECT_DOUBLE_EQ(f.box[1], 1990);
    EXPECT_DOUBLE_EQ(f.box[2], 1010);
    EXPECT_DOUBLE_EQ(f.box[3], 2010);
    EXPECT_EQ(s.entities[1]->entityRecord, -1);
    EXPECT_EQ(s.entities[1]->box[0], -1);
    EXPECT_EQ(s.labels.size(), 1u);
    EXPECT_EQ(s.entities[2]->hasStationInterface, 1);
    EXPECT_EQ(s.entities[2]->kind, 1);
    EXPECT_EQ(s.version, 2);
    EXPECT_DOUBLE_EQ(s.latitude, 57.0);
    EXPECT_EQ(std::string(s.missionTitle.View()), "title");
}

TEST(LegacyMission, GoalTreeNumbersDepthFirstWithRadiiAndExpressions)
{
    OldPlatformSpec a, b, target;
    // 7 is the old id of the second goal, which is why the expression below names platform 3, the
    // third one written.
    target.goal1 = 7;
    OldGoalSpec first{1, 2, 1000, {OldGoalSpec{0, 0, 0, {}}}};
    OldGoalSpec second{7, 9, 0, {OldGoalSpec{0, 0, 0, {}}}};
    CollectingScenario s;
    ImportLegacyMissionBytes(s, OldMission({a, b, target}, {first, second}), Mapping());
    ASSERT_EQ(s.goals.size(), 4u);
    // Each goal is delivered after its children.
    std::vector<std::pair<int32_t, int32_t>> idParent;
    for (const auto& g : s.goals)
        idParent.push_back({g->id, g->parentGoalId});
    // Numbers are given on the way down: first is 0, its child 1, second 2, its child 3. Delivery
    // runs the other way within each branch, so 1 comes before 0 and 3 before 2.
    EXPECT_EQ(idParent, (std::vector<std::pair<int32_t, int32_t>>{{1, 0}, {0, -1}, {3, 2}, {2, -1}}));
    EXPECT_NEAR(s.goals[1]->radius, 0.5468, 1e-9);
    EXPECT_EQ(std::string(s.goals[3]->expression.View()), "IF not ( PlatformDamage  3 == 100 ) then GoalTriggered ENDIF");
    EXPECT_EQ(s.goals[1]->attachedObject, 1); // the frigate's type names the first platform
}

TEST(LegacyMission, StopsAtWhatDoesNotFitAndKeepsWhatWasRead)
{
    OldPlatformSpec good, bad;
    bad.size = 180;
    // In the first case a good platform follows the bad one, so a count of 1 shows that reading
    // stops and does not skip ahead. The 100-byte cut removes the empty goal count (4 bytes) and
    // half of the second record. The 60-byte cut falls after 53 bytes of texts, inside the
    // latitude.
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        size_t entities;
    } cases[] = {
        {"a record size of 180", OldMission({good, bad, good}, {}), 1},
        {"cut inside the second platform", [&] { auto b = OldMission({good, good}, {}); b.resize(b.size() - 100); return b; }(), 1},
        {"cut inside the header", [&] { auto b = OldMission({good}, {}); b.resize(60); return b; }(), 0},
        {"nothing", {}, 0},
    };
    for (const auto& c : cases) {
        CollectingScenario s;
        EXPECT_TRUE(ImportLegacyMissionBytes(s, c.bytes, Mapping())) << c.what;
        EXPECT_EQ(s.entities.size(), c.entities) << c.what;
    }
}

TEST(LegacyMission, GoalsNestedPastThirtyTwoStop)
{
    OldGoalSpec deep{1, 0, 0, {}};
    // This makes 41 goals, each inside the next. The platform stands before the goals in the
    // bytes, so it is kept, and 34 below is an upper bound, not an exact count.
    for (int i = 0; i < 40; ++i)
        deep = OldGoalSpec{0, 0, 0, {deep}};
    CollectingScenario s;
    ImportLegacyMissionBytes(s, OldMission({OldPlatformSpec{}}, {deep}), Mapping());
    EXPECT_EQ(s.entities.size(), 1u);
    EXPECT_LE(s.goals.size(), 34u);
}
