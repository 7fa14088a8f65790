// The platform panel: pages by category, hull defaults, what applying writes, positions typed in
// and the tactic target.
#include "Velmora/editor/PlatformPanel.h"

#include <string>

#include "Pravel/ComboBox.h"
#include "Pravel/EditControl.h"
#include "Pravel/SimpleButton.h"
#include "Pravel/StaticText.h"
#include "Velmora/editor/EditorPanelTesting.h"
#include "Velmora/editor/EditorPlatform.h"

namespace {

class PlatformPanelTest : public EditorPanelTest {
protected:
    void SetUp() override
    {
        EditorPanelTest::SetUp();
        Texts("514 \"None\"\n562 \"Page %d of %d\"\n1271 \"Attack\"\n1272 \"Escort\"\n");
        ServeStrip("check.bmp", 18, 18, 2);
        platforms = std::make_unique<PlatformPanel>(panel.get(), *document, nullptr);
    }
    void TearDown() override
    {
        platforms.reset();
        EditorPanelTest::TearDown();
    }
    EditorPlatform* Selected(int32_t category, int32_t entity, int32_t depth = 0)
    {
        EditorPlatform* p = Add(category, entity, 30, 30, depth);
        document->selection = p;
        platforms->Show(p);
        return p;
    }
    // The panel's control with that id (the first one made).
    template <class T>
    T* Control(int32_t id)
    {
        for (size_t i = 0; i < panel->children.Count(); ++i)
            if (panel->children.At(i)->id == id)
                if (auto* c = dynamic_cast<T*>(panel->children.At(i)))
                    return c;
        return nullptr;
    }
    std::unique_ptr<PlatformPanel> platforms;
};

TEST_F(PlatformPanelTest, PagesFollowTheCategoryAndWhatThePlatformCarries)
{
    const struct {
        int32_t category, entity;
        bool driveable, isEntity;
        int32_t pages;
    } cases[] = {
        {1, 100, false, true, 3}, {1, 100, true, true, 4}, // player settings only with driveable settings
        {2, 130, false, true, 4}, {2, 195, false, true, 3}, // an airstrip makes the aircraft page
        {3, 170, false, true, 4}, {6, 180, false, true, 4}, {6, 180, false, false, 3}, {7, 190, false, true, 3},
        {4, 160, false, true, 0}, // no pages: the panel stays hidden
    };
    for (const auto& c : cases) {
        EditorPlatform* p = Add(c.category, c.entity, 30, 30);
        p->SetDriveable(c.driveable);
        p->isEntity = c.isEntity;
        EXPECT_EQ(PlatformPanel::CountPages(*p), c.pages) << c.category << " " << c.entity;
    }
}

TEST_F(PlatformPanelTest, ASubmarineWithoutPlayerSettingsPassesOverThatPageBothWays)
{
    EditorPlatform* sub = Selected(1, 100, -100);
    const int32_t expected[][3] = {{1, 2, 3}, {3, 3, 3}, {1, 2, 3}, {0, 1, 3}};
    const int32_t moves[] = {PlatformPanel::kNextPage, PlatformPanel::kNextPage, PlatformPanel::kPreviousPage, PlatformPanel::kPreviousPage};
    for (size_t i = 0; i < 4; ++i) {
        platforms->HandleCommand(moves[i], 2);
        EXPECT_EQ(platforms->PageIndex(), expected[i][0]) << i;
        EXPECT_EQ(platforms->PageNumber(), expected[i][1]) << i;
        EXPECT_EQ(platforms->PageCount(), expected[i][2]) << i;
        EXPECT_EQ(sub->panelCounter, platforms->PageIndex()) << i;
    }
}

TEST_F(PlatformPanelTest, AHullPickedGetsTheHullsSpeedDepthAndPoints)
{
    // Deep water under (30, 30): the submarine's default is three quarters of its deepest depth.
    const struct {
        int32_t category, entity, depth, speed, points;
    } cases[] = {
        {1, 100, -225, 7, 0},   // slow speed 5 x 1.5
        {2, 130, 0, 9, 0},      // no slow speed: a third of 30 knots
        {3, 170, 2000, 180, 0}, // a fifth of the ceiling
        {4, 160, 600, 46, 0},
        {7, 190, 0, 0, 40},     // between its two heights; its significance as points
        {2, 195, 0, 0, 0},      // a downed pilot drifts where he is
    };
    for (const auto& c : cases) {
        EditorPlatform* p = Add(c.category, c.entity, 30, 30, -50, 3);
        p->points = 77;
        platforms->ApplyHullDefaults(*p);
        EXPECT_EQ(p->depth, c.depth) << c.entity;
        EXPECT_EQ(p->speed, c.speed) << c.entity;
        EXPECT_EQ(p->points, c.points) << c.entity;
    }
    // A platform whose hull is not in the database keeps its values.
    EditorPlatform* unknown = Add(2, 999, 30, 30, -50, 3);
    platforms->ApplyHullDefaults(*unknown);
    EXPECT_EQ(unknown->speed, 3);
    EXPECT_EQ(unknown->depth, -50);
}

// A hull picked from the lists renames the panel's title at once and counts the pages the hull
// brings: the frigate's deck adds the aircraft page the raft had not.
TEST_F(PlatformPanelTest, AHullPickedFromTheListsRetitlesThePanelAndCountsItsPages)
{
    EditorPlatform* ship = Selected(2, 195);
    EXPECT_EQ(platforms->PageCount(), 3);
    // The item whose text starts so.
    auto pick = [&](int32_t id, const std::string& start) {
        auto* combo = Control<ComboBox>(id);
        ASSERT_NE(combo, nullptr) << id;
        int32_t at = -1;
        for (int32_t i = 0; i < combo->GetItemCount(); ++i) {
            char text[128] = {};
            combo->GetItemText(i, text, sizeof text);
            at = std::string(text).rfind(start, 0) == 0 ? i : at;
        }
        ASSERT_GE(at, 0) << "no item " << start << " in " << id;
        combo->SelectItem(at);
        platforms->HandleCommand(id, ComboBox::kItemChosen);
    };
    pick(PlatformPanel::kClass, "Brenn");
    pick(PlatformPanel::kHull, "Brenn");
    ASSERT_EQ(ship->entity, 130);
    EXPECT_EQ(platforms->PageCount(), 4);
    const std::string name = ship->GetName();
    int32_t titles = 0;
    for (size_t i = 0; i < panel->children.Count(); ++i)
        if (auto* text = dynamic_cast<StaticText*>(panel->children.At(i))) {
            const std::string shown = text->GetText();
            titles += shown.size() >= name.size() + 3 && shown.compare(shown.size() - name.size() - 3, std::string::npos, " : " + name) == 0;
        }
    EXPECT_EQ(titles, 1) << "no title names " << name;
}

TEST_F(PlatformPanelTest, ApplyingWritesNumbersAsTypedAndDriveableSettingsFollowTheCheck)
{
    EditorPlatform* sub = Selected(1, 100, -100);
    sub->probability = 60;
    Control<EditBox>(PlatformPanel::kDepth)->SetText("150");
    Control<EditBox>(PlatformPanel::kSpeed)->SetText("fast");
    Control<EditControl>(PlatformPanel::kProbability)->edit->SetText("12abc");
    auto* driveable = Control<SimpleButton>(PlatformPanel::kDriveable);
    driveable->SetState(1);
    platforms->Apply(sub);
    EXPECT_EQ(sub->depth, -150);
    EXPECT_EQ(sub->speed, 0); // speed, depth and course boxes write 0 for what is no number
    EXPECT_EQ(sub->probability, 60);
    ASSERT_NE(sub->driveable, nullptr);
    EXPECT_EQ(sub->driveable->tasking.Text(), nullptr);
    driveable->SetState(2);
    platforms->Apply(sub);
    EXPECT_EQ(sub->driveable, nullptr);
}

TEST_F(PlatformPanelTest, APositionOffTheGridTurnsTheBoxRedAndLongTextsAreCut)
{
    EditorPlatform* ship = Selected(2, 130);
    platforms->HandleCommand(PlatformPanel::kNextPage, 2);
    const double x = ship->GridX(), y = ship->GridY();
    auto* latitude = Control<EditBox>(PlatformPanel::kLatitude);
    latitude->SetText("89-00N");
    platforms->HandleCommand((PlatformPanel::kLatitude << 16) + 768, 0);
    EXPECT_EQ(latitude->textColour, 0x0000FFu);
    EXPECT_EQ(ship->GridX(), x);
    EXPECT_EQ(ship->GridY(), y);
    latitude->SetText(std::string(600, '5').c_str());
    platforms->HandleCommand((PlatformPanel::kLatitude << 16) + 768, 0);
    EXPECT_EQ(ship->GridY(), y);
}

TEST_F(PlatformPanelTest, TheTargetKindNoneClearsTheTargetAndItsHullId)
{
    EditorPlatform* target = Add(2, 130, 40, 40);
    EditorPlatform* ship = Selected(2, 130);
    auto* kinds = Control<ComboBox>(PlatformPanel::kTargetKind);
    auto* targets = Control<ComboBox>(PlatformPanel::kTarget);
    kinds->SelectItem(kinds->FindItemByData(1, 0));
    targets->SelectItem(targets->FindItemByData(target->serial, 0));
    platforms->Apply(ship);
    EXPECT_EQ(ship->tacticTarget, target);
    EXPECT_EQ(ship->targetHullId, target->hullId);
    kinds->SelectItem(kinds->FindItemByData(0, 0));
    platforms->HandleCommand(PlatformPanel::kTargetKind, ComboBox::kItemChosen);
    char text[80];
    targets->GetText(text, sizeof text);
    EXPECT_STREQ(text, "");
    platforms->Apply(ship);
    EXPECT_EQ(ship->tacticTarget, nullptr);
    EXPECT_EQ(ship->targetHullId, -1);
}

} // namespace
