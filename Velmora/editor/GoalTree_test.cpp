// Brief slide items: every object state the editor offers is saved as the fields the game's slide
// choice reads and read back the same; states that do not fit their object are refused on saving
// and fields the editor never writes are dropped on loading. The tree shows a campaign's objects,
// saves its slides as a package and loads them back.
#include "Velmora/editor/GoalTree.h"

#include <gtest/gtest.h>

namespace {

// Checks brief slides at two levels: the conversion between an editor item and the numeric slide
// fields, then a whole GoalTree working over small files written to disk. The first tests push
// tables of rows through WriteSlideFields and ReadSlideFields without a tree. The later ones share
// a fixture that writes two missions and a campaign, loads them, adds slides by hand and compares
// the tree as indented rows of text. The save tests go through SavePackage to files and back
// through LoadPackage, so a slide's object has to be found again from the ids stored in its
// fields.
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
    // The first four columns are the item, the last four the fields it must become. A goal puts
    // its id in objectId, while a platform puts its record there and its hull id in secondId: hull
    // 3, record 130 gives object 130, second 3. "In scenario" and "not complete" share outcome 2
    // for a goal and differ only in the condition, 0 against 1.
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
        // Read into a fresh item, so that nothing left from the one written can make the
        // comparison pass.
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
    // The rows cover three ways to fail: a goal's state on a platform or a platform's on a goal, a
    // kind that is an object and not a slide, and a state number outside those used above.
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
        // A marker value: finding 7 again after the refusal shows that outcome was not written
        // before the item was found unfit.
        slide.outcome = 7;
        EXPECT_FALSE(WriteSlideFields(item, slide)) << "kind " << item.kind << " state " << item.state;
        EXPECT_EQ(slide.outcome, 7);
    }
}

TEST(BriefSlideFields, FieldsTheEditorNeverWritesAreDroppedOnLoading)
{
    // Columns are outcome, objectId, secondId and condition. Each row but the last stays close to
    // a valid one: {1, 3, 0, 0} is goal 3 completed, {1, 3, 0, 1}, with only the condition taken
    // away.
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

} // namespace

#include <filesystem>
#include <fstream>

#include "Velmora/editor/EditorTesting.h"
#include "platform/FileIO.h"

namespace {

// Entities are written ahead of the goals, although the goals are the first argument.
std::string MissionText(const char* goals, const char* entities)
{
    return std::string("VERSION 2\nOWNALLIANCE 0\n") + entities + goals;
}

// The record number is what a platform slide stores as its object; the hull is the id the tree
// gives the platform's node. The two must be kept apart when rows are added, as in record 130 with
// hull 3.
std::string Entity(int32_t record, int32_t hull, const char* name)
{
    return "ENTITY " + std::to_string(record) + " SURFENTITY\nHULLID " + std::to_string(hull) + "\nALLIANCE 0\nPOS 10000.0 10000.0 0\nUNIQUENAME \"" +
           name + "\"\nEND\n";
}

// The parent id of -1 makes each goal a top-level one.
std::string GoalBlock(int32_t id, const char* name)
{
    return "GOAL 10000.0 10000.0 5.0\nBEGIN\nGOALNAME \"" + std::string(name) + "\"\nGOALID " + std::to_string(id) +
           "\nPARENTGOALID -1\nGOALTYPE 3\nSTARTTIME 0\nENDTIME 0\nPOINTS 10\nEND\n";
}

// Gives each test the same two missions, campaign and three pictures, with an empty tree that the
// test loads itself. Haldor is hull 1 and Brenn hull 3 in the first mission; Arlet, hull 4, is
// only in the second, which the tests of mission indices rely on.
class SlideTree : public EditorTest {
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        // Packages left by an earlier test would otherwise still be there to load, and could hide
        // a save that wrote nothing.
        std::filesystem::remove_all("slidetree");
        std::filesystem::create_directories(scenario + "/pictures");
        // The joined strings are temporaries that live until the whole statement ends, so the
        // pointers from c_str() hold while MissionText copies them.
        Write("First.ms", MissionText((GoalBlock(1, "Patrol") + GoalBlock(3, "Hold")).c_str(), (Entity(100, 1, "Haldor") + Entity(130, 3, "Brenn")).c_str()));
        // The second mission shares Brenn's hull and adds one of its own.
        Write("Second.ms", MissionText(GoalBlock(2, "Escort").c_str(), (Entity(130, 3, "Brenn") + Entity(131, 4, "Arlet")).c_str()));
        // The order of the lines gives the mission indices: First.ms is 0 and Second.ms is 1.
        Write("Camp.cam", "[Name] Camp\n[Scenario] First.ms FirstBrief\n[Scenario] Second.ms SecondBrief\n");
        // The contents are only "BM" and the file's name, enough to make the three files differ;
        // they are not real images.
        for (const char* picture : {"a.bmp", "b.bmp", "c.bmp"})
            Write(std::string("pictures/") + picture, std::string("BM") + picture);
        tree = new GoalTree(panel.get(), 300, 0, 0, 200, 300);
    }
    void Write(const std::string& name, const std::string& text) { std::ofstream(scenario + "/" + name, std::ios::binary) << text; }
    // Lists the tree depth first, two spaces a level, as text followed by kind and id: "  Brenn
    // 1:3" is a node one level down, kind 1, id 3. A node without an item, such as the root, shows
    // its text alone. Roots and children are pushed in reverse so that the stack gives them back
    // in display order.
    std::vector<std::string> Rows() const
    {
        std::vector<std::string> rows;
        std::vector<std::pair<TreeNode*, int>> stack;
        for (auto r = tree->roots.rbegin(); r != tree->roots.rend(); ++r)
            stack.emplace_back(*r, 0);
        while (!stack.empty()) {
            auto [n, depth] = stack.back();
            stack.pop_back();
            const BriefTreeItem* i = GoalTree::Item(n);
            rows.push_back(std::string(static_cast<size_t>(depth) * 2, ' ') + n->text + (i ? " " + std::to_string(i->kind) + ":" + std::to_string(i->id) : ""));
            for (auto c = n->children.rbegin(); c != n->children.rend(); ++c)
                stack.emplace_back(*c, depth + 1);
        }
        return rows;
    }
    // The id and record must agree with the mission text for the slide to find its object on
    // loading; nothing is checked here.
    std::unique_ptr<BriefTreeItem> Slide(int32_t kind, int32_t id, int32_t record, int32_t state, const char* picture, const char* text)
    {
        auto item = std::make_unique<BriefTreeItem>();
        item->kind = kind;
        item->id = id;
        item->record = record;
        item->state = state;
        item->slide.picture = picture;
        item->slide.text = text;
        return item;
    }
    // The result of the read is not looked at, so a caller that compares two files should first
    // make sure they are not empty. The last argument passes a limit of 16 MiB.
    std::vector<uint8_t> Bytes(const std::string& name)
    {
        std::vector<uint8_t> bytes;
        platform::ReadWholeFile(scenario + "/" + name, bytes, size_t(1) << 24);
        return bytes;
    }

    std::string scenario = "slidetree/Scenario";
    GoalTree* tree = nullptr;
};

TEST_F(SlideTree, ACampaignsMissionsShowTheirGoalsAndOneNodePerHull)
{
    tree->LoadCampaign(scenario, "Camp.cam", 1, &db);
    // Brenn's hull 3 is in both missions and gets one node, from the first. Within each mission
    // the goals precede the platforms, and a goal's row also names its mission file.
    const std::vector<std::string> want = {"First.ms",   "  Patrol First.ms 0:1", "  Hold First.ms 0:3", "  Haldor 1:1", "  Brenn 1:3",
                                           "  Escort Second.ms 0:2", "  Arlet 1:4"};
    EXPECT_EQ(Rows(), want);
    // Mission 0 alone, and an index past the campaign's list loads what there is.
    tree->LoadCampaign(scenario, "Camp.cam", 0, &db);
    // Five rows: the root, Patrol, Hold, Haldor and Brenn.
    EXPECT_EQ(Rows().size(), 5u);
    tree->LoadCampaign(scenario, "Camp.cam", 7, &db);
    EXPECT_EQ(Rows(), want);
}

TEST_F(SlideTree, DropsPlaceSlidesUnderObjectsAndObjectsBesideEachOther)
{
    tree->LoadCampaign(scenario, "Camp.cam", 0, &db);
    TreeNode* patrol = tree->FindGoalNode(1);
    TreeNode* brenn = tree->FindPlatformNode(3);
    TreeNode* slide = tree->AddSlideNode("a.bmp", Slide(BriefTreeItem::kGoalSlide, 1, 0, kSlideCompleted, "a.bmp", "x"), patrol);
    TreeNode* other = tree->AddSlideNode("b.bmp", Slide(BriefTreeItem::kPlatformSlide, 3, 130, kSlideDestroyed, "b.bmp", "y"), brenn);
    // A slide may not go onto the root, an object may not go onto a slide, and the root may not be
    // dragged at all.
    EXPECT_EQ(tree->CanDrop(slide, tree->root), 0);
    EXPECT_EQ(tree->CanDrop(brenn, slide), 0);
    EXPECT_EQ(tree->CanDrop(tree->root, brenn), 0);
    ASSERT_EQ(tree->CanDrop(slide, other), 1);
    // As the list does before telling: under the target, then placed.
    tree->MoveNode(slide, other, 0);
    tree->OnNodeDropped(slide, other);
    // Dropped on another slide, the slide ends beside it under that slide's object, not beneath
    // the slide itself.
    EXPECT_EQ(slide->parent, brenn);
    ASSERT_EQ(brenn->children.size(), 2u);
    EXPECT_EQ(brenn->children[1], slide);
    tree->MoveNode(brenn, patrol, 0);
    tree->OnNodeDropped(brenn, patrol);
    EXPECT_EQ(brenn->parent, tree->root);
    // An object dropped on an object becomes its next sibling: Patrol is the root's child 0, so
    // Brenn moves from child 3 to child 1.
    EXPECT_EQ(tree->root->children[1], brenn);
}

TEST_F(SlideTree, SavingTwiceWritesTheSameBytesAndLoadingPutsEachSlideBack)
{
    tree->LoadCampaign(scenario, "Camp.cam", 1, &db);
    tree->AddSlideNode("a.bmp", Slide(BriefTreeItem::kScenarioSlide, -1, 0, 0, "a.bmp", "Always"), tree->root);
    tree->AddSlideNode("b.bmp", Slide(BriefTreeItem::kGoalSlide, 3, 0, kSlideCompleted, "b.bmp", "Held"), tree->FindGoalNode(3));
    tree->AddSlideNode("c.bmp", Slide(BriefTreeItem::kPlatformSlide, 3, 130, kSlideDestroyed, "c.bmp", "Sunk"), tree->FindPlatformNode(3));
    std::string why;
    // The origin's folder is left empty here; on loading it comes back as "pictures", the picture
    // folder relative to the scenario folder.
    const BriefPackageOrigin origin{"Camp.cam", 1, ""};
    ASSERT_TRUE(tree->SavePackage("TrialBrief", scenario, scenario + "/pictures", origin, &why)) << why;
    // The same tree under a second name must give identical files, so neither the package's name
    // nor the moment of saving may reach their contents.
    ASSERT_TRUE(tree->SavePackage("TrialCopy", scenario, scenario + "/pictures", origin, &why)) << why;
    for (const char* ext : {".ndx", ".grp", ".agg"}) {
        EXPECT_FALSE(Bytes(std::string("TrialBrief") + ext).empty()) << ext;
        EXPECT_EQ(Bytes(std::string("TrialBrief") + ext), Bytes(std::string("TrialCopy") + ext)) << ext;
    }
    // Nothing is written into the working folder.
    EXPECT_FALSE(std::filesystem::exists(scenario + "/pictures/briefcontents.txt"));

    // Emptied so that what is compared below can only come from the package.
    tree->DeleteAllNodes();
    BriefPackageOrigin read;
    ASSERT_TRUE(tree->LoadPackage("TrialBrief.grp", scenario, &db, read, &why)) << why;
    EXPECT_EQ(read.campaignFile, "Camp.cam");
    EXPECT_EQ(read.missionIndex, 1);
    EXPECT_EQ(read.folder, "pictures");
    // Objects with slides now lead, Brenn ahead of Hold although Hold came first before the save.
    // The objects without slides follow the scenario slide in mission order.
    const std::vector<std::string> want = {"First.ms", "  Brenn 1:3", "    c.bmp 3:3", "  Hold First.ms 0:3", "    b.bmp 2:3", "  a.bmp -1:-1",
                                           "  Patrol First.ms 0:1", "  Haldor 1:1", "  Escort Second.ms 0:2", "  Arlet 1:4"};
    EXPECT_EQ(Rows(), want);
    const std::vector<TreeNode*> slides = tree->SlideNodes();
    // Stops the test here if slides are missing, as the lines below index into the list. It
    // follows the rows: c.bmp is 0 and b.bmp is 1.
    ASSERT_EQ(slides.size(), 3u);
    EXPECT_EQ(GoalTree::Item(slides[0])->slide.text, "Sunk");
    EXPECT_EQ(GoalTree::Item(slides[0])->state, kSlideDestroyed);
    EXPECT_EQ(GoalTree::Item(slides[0])->record, 130);
    EXPECT_EQ(GoalTree::Item(slides[1])->state, kSlideCompleted);
}

TEST_F(SlideTree, ARefusedSaveNamesTheSlideAndKeepsTheOldPackage)
{
    tree->LoadCampaign(scenario, "Camp.cam", 0, &db);
    tree->AddSlideNode("a.bmp", Slide(BriefTreeItem::kScenarioSlide, -1, 0, 0, "a.bmp", "Always"), tree->root);
    std::string why;
    ASSERT_TRUE(tree->SavePackage("Kept", scenario, scenario + "/pictures", {"Camp.cam", 0, ""}, &why)) << why;
    const std::vector<uint8_t> before = Bytes("Kept.grp");
    // The picture exists and the platform is in the mission; only the state is wrong, since
    // "completed" belongs to goals. The refusal therefore comes from the slide's fields.
    tree->AddSlideNode("b.bmp", Slide(BriefTreeItem::kPlatformSlide, 3, 130, kSlideCompleted, "b.bmp", "No"), tree->FindPlatformNode(3));
    EXPECT_FALSE(tree->SavePackage("Kept", scenario, scenario + "/pictures", {"Camp.cam", 0, ""}, &why));
    EXPECT_NE(why.find("b.bmp"), std::string::npos) << why;
    EXPECT_EQ(Bytes("Kept.grp"), before);
}

TEST_F(SlideTree, ASlideOfAnObjectInNoLoadedMissionIsDropped)
{
    // Both missions are loaded so that Arlet has a node to hang a slide under.
    tree->LoadCampaign(scenario, "Camp.cam", 1, &db);
    tree->AddSlideNode("a.bmp", Slide(BriefTreeItem::kPlatformSlide, 4, 131, kSlideStillAlive, "a.bmp", "Arlet"), tree->FindPlatformNode(4));
    tree->AddSlideNode("b.bmp", Slide(BriefTreeItem::kGoalSlide, 1, 0, kSlideNotComplete, "b.bmp", "Patrol"), tree->FindGoalNode(1));
    std::string why;
    // The origin names mission 0, so loading reads First.ms alone and Arlet's slide finds no
    // object, while Patrol's does. The picture folder given is the scenario folder itself, which
    // holds neither picture; the save must succeed all the same.
    ASSERT_TRUE(tree->SavePackage("Late", scenario, scenario, {"Camp.cam", 0, ""}, &why)) << why;
    BriefPackageOrigin read;
    ASSERT_TRUE(tree->LoadPackage("Late", scenario, &db, read, &why)) << why;
    const std::vector<TreeNode*> slides = tree->SlideNodes();
    ASSERT_EQ(slides.size(), 1u);
    EXPECT_STREQ(slides[0]->text, "b.bmp");
    // A package name that climbs out of the scenario folder must not load.
    EXPECT_FALSE(tree->LoadPackage("../Late", scenario, &db, read, &why));
}

} // namespace
