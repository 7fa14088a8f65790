// Brief slide items: every object state the editor offers is saved as the fields the game's slide
// choice reads and read back the same; states that do not fit their object are refused on saving
// and fields the editor never writes are dropped on loading; a package's working folder is kept
// only inside the Scenario folder.
#include "Velmora/editor/GoalTree.h"

#include <gtest/gtest.h>

namespace {

BriefTreeItem Item(int32_t kind, int32_t id, int32_t record, int32_t state)
{
    BriefTreeItem item;
    item.kind = kind;
    item.id = id;
    item.record = record;
    item.state = state;
    return item;
}

TEST(BriefSlideFields, EachStateIsWrittenAsTheGameReadsItAndReadBack)
{
    const struct {
        int32_t kind, id, record, state;
        int32_t outcome, object, second, condition;
    } rows[] = {
        {BriefTreeItem::kScenarioSlide, -1, 0, kSlideInScenario, -1, -1, 0, 0},
        {BriefTreeItem::kGoalSlide, 3, 0, kSlideInScenario, 2, 3, 0, 0},
        {BriefTreeItem::kGoalSlide, 3, 0, kSlideNotComplete, 2, 3, 0, 1},
        {BriefTreeItem::kGoalSlide, 1, 0, kSlideCompleted, 1, 1, 0, 1},
        {BriefTreeItem::kPlatformSlide, 3, 130, kSlideInScenario, 3, 130, 3, 0},
        {BriefTreeItem::kPlatformSlide, 3, 130, kSlideStillAlive, 3, 130, 3, 4},
        {BriefTreeItem::kPlatformSlide, 3, 130, kSlideDestroyed, 3, 130, 3, 3},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(::testing::Message() << "kind " << r.kind << " state " << r.state);
        BriefSlide slide;
        ASSERT_TRUE(WriteSlideFields(Item(r.kind, r.id, r.record, r.state), slide));
        EXPECT_EQ(slide.outcome, r.outcome);
        EXPECT_EQ(slide.objectId, r.object);
        EXPECT_EQ(slide.secondId, r.second);
        EXPECT_EQ(slide.condition, r.condition);
        BriefTreeItem back;
        ASSERT_TRUE(ReadSlideFields(slide, back));
        EXPECT_EQ(back.kind, r.kind);
        EXPECT_EQ(back.id, r.id);
        EXPECT_EQ(back.record, r.record);
        EXPECT_EQ(back.state, r.state);
    }
}

TEST(BriefSlideFields, AStateThatDoesNotFitItsObjectIsRefusedAndLeavesTheSlide)
{
    const BriefTreeItem refused[] = {
        Item(BriefTreeItem::kPlatformSlide, 3, 130, kSlideCompleted),
        Item(BriefTreeItem::kPlatformSlide, 3, 130, kSlideNotComplete),
        Item(BriefTreeItem::kGoalSlide, 2, 0, kSlideStillAlive),
        Item(BriefTreeItem::kGoalSlide, 2, 0, kSlideDestroyed),
        Item(BriefTreeItem::kGoal, 2, 0, kSlideInScenario),
        Item(BriefTreeItem::kGoalSlide, 2, 0, 9),
    };
    for (const BriefTreeItem& item : refused) {
        BriefSlide slide;
        slide.outcome = 7;
        EXPECT_FALSE(WriteSlideFields(item, slide)) << "kind " << item.kind << " state " << item.state;
        EXPECT_EQ(slide.outcome, 7);
    }
}

TEST(BriefSlideFields, FieldsTheEditorNeverWritesAreDroppedOnLoading)
{
    const int32_t dropped[][4] = {
        {1, 3, 0, 0},    // completed without the condition
        {2, 3, 5, 1},    // a goal slide with a second id
        {3, 130, 3, 1},  // a platform slide with a goal's condition
        {-1, 4, 0, 0},   // a scenario slide naming an object
        {-1, -1, 0, 4},  // a scenario slide with a condition
        {0, 1, 0, 0},    // an outcome the game has no slide rule for
    };
    for (const auto& d : dropped) {
        BriefSlide slide;
        slide.outcome = d[0];
        slide.objectId = d[1];
        slide.secondId = d[2];
        slide.condition = d[3];
        BriefTreeItem item;
        EXPECT_FALSE(ReadSlideFields(slide, item)) << d[0] << " " << d[1] << " " << d[2] << " " << d[3];
    }
}

TEST(BriefPackageOrigin, OnlyAFolderInsideTheScenarioFolderIsKept)
{
    const struct {
        const char* folder;
        bool inner;
    } rows[] = {
        {".", true},          {"pictures", true},   {"pictures/second", true}, {"pictures/", true},  {"", false},
        {"..", false},        {"../outside", false}, {"a/../../b", false},      {"a\\..\\b", false}, {"/tmp", false},
        {"\\share", false},   {"C:pictures", false}, {"two words", false},      {"a//b", false},     {"quo\"te", false},
    };
    for (const auto& r : rows)
        EXPECT_EQ(IsInnerFolder(r.folder), r.inner) << r.folder;

    BriefPackage package;
    ASSERT_TRUE(package.ParseContents("0 Patrol.cam 1 ../outside\n"));
    const BriefPackageOrigin read = PackageOrigin(package);
    EXPECT_EQ(read.campaignFile, "Patrol.cam");
    EXPECT_EQ(read.missionIndex, 1);
    EXPECT_EQ(read.folder, ".");

    BriefPackageOrigin origin{"Trial.cam", 2, "pictures"};
    SetPackageOrigin(package, origin);
    BriefPackage back;
    ASSERT_TRUE(back.ParseContents(package.Contents()));
    EXPECT_EQ(PackageOrigin(back).campaignFile, "Trial.cam");
    EXPECT_EQ(PackageOrigin(back).missionIndex, 2);
    EXPECT_EQ(PackageOrigin(back).folder, "pictures");
}

TEST(BriefPackageOrigin, TheWorkingFolderIsWrittenRelativeToTheScenarioFolder)
{
    const struct {
        const char *work, *written;
    } rows[] = {
        {"/game/Scenario", "."},
        {"/game/Scenario/", "."},
        {"/game/Scenario/pictures", "pictures"},
        {"/game/Scenario/pictures/night/", "pictures/night"},
        {"/game/ScenarioOld/pictures", "."},
        {"/game", "."},
        {"/tmp/pictures", "."},
        {"/game/Scenario/../pictures", "."},
    };
    for (const auto& r : rows)
        EXPECT_EQ(RelativeWorkFolder("/game/Scenario", r.work), r.written) << r.work;
}

} // namespace
