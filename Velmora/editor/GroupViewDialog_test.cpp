// The group view: which groups a group may take, moving one under another, what Cancel keeps,
// the owner filter and new groups.
#include "Velmora/editor/GroupViewDialog.h"

#include "Pravel/ComboBox.h"
#include "Pravel/EditBox.h"
#include "Pravel/EditControl.h"
#include "Pravel/ListBox.h"
#include "Pravel/TreeList.h"
#include "Velmora/editor/EditorTesting.h"

namespace {

// Drives GroupViewDialog without a modal loop. Every test starts from A holding B with C beside
// them, builds the dialog over the document, picks rows in controls found by id and passes the
// matching command to handleCommand. Results are read on both sides: item data and tree nodes in
// the dialog, parent ids and values in the document. Choose sends the item-chosen command after
// selecting, and the tests that add or remove select a list row first, because those commands act
// on the row.
class GroupViews : public EditorTest {
protected:
    void SetUp() override
    {
        // Has to come before the groups: Group puts them into document.
        EditorTest::SetUp();
        a = Group("A");
        b = Group("B");
        // B stays in document->groups as well as under A, so that list is flat and holds three
        // groups here.
        a->AddSubgroup(b);
        c = Group("C");
    }
    EditorGroup* Group(const std::string& name)
    {
        auto* g = new EditorGroup;
        g->name = name;
        document->AddGroup(g);
        return g;
    }
    // Picks the group in the group box, as a click does.
    static void Choose(GroupViewDialog& d, EditorGroup* g)
    {
        auto* box = static_cast<ComboBox*>(d.FindChildById(GroupViewDialog::kGroupChoice));
        // The box is searched by group id, so the choice does not depend on row order.
        box->SelectItem(box->FindItemByData(g->id, 0));
        d.handleCommand(GroupViewDialog::kGroupChoice, ComboBox::kItemChosen);
    }
    static std::vector<int32_t> Data(GroupViewDialog& d, int32_t id)
    {
        auto* list = static_cast<listbox*>(d.FindChildById(id));
        std::vector<int32_t> out;
        // Collects the item data, which for a group is its id; comparing the whole vector checks
        // the order too.
        for (int32_t i = 0; i < list->GetItemCount(); ++i)
            out.push_back(list->GetItemData(i));
        return out;
    }
    EditorGroup *a = nullptr, *b = nullptr, *c = nullptr;
};

TEST_F(GroupViews, AGroupMayTakeNeitherItselfNorWhatItHoldsNorItsParent)
{
    GroupViewDialog d(panel.get(), *document);
    EXPECT_FALSE(d.DetailShown());
    Choose(d, a);
    EXPECT_TRUE(d.DetailShown());
    EXPECT_EQ(Data(d, GroupViewDialog::kMembers), std::vector<int32_t>{b->id});
    EXPECT_EQ(Data(d, GroupViewDialog::kCandidates), std::vector<int32_t>{c->id});
    Choose(d, b);
    // B itself and its parent A drop out, which leaves C.
    EXPECT_EQ(Data(d, GroupViewDialog::kCandidates), std::vector<int32_t>{c->id});
    Choose(d, c);
    // B is not offered on its own, though it is neither C nor related to it: it already sits under
    // A.
    EXPECT_EQ(Data(d, GroupViewDialog::kCandidates), std::vector<int32_t>{a->id}); // A with B below it
}

TEST_F(GroupViews, AddingAGroupMovesItsNodeAndCancelKeepsItDroppingOnlyUncommittedValues)
{
    a->firstValue = 10;
    {
        GroupViewDialog d(panel.get(), *document);
        Choose(d, a);
        // Row 0 is C, the only candidate A has.
        static_cast<listbox*>(d.FindChildById(GroupViewDialog::kCandidates))->SelectItem(0);
        d.handleCommand(GroupViewDialog::kAdd, 0);
        EXPECT_EQ(c->parentId, a->id);
        TreeNode* node = d.Tree()->FindNodeByData(c->id);
        ASSERT_NE(node, nullptr);
        // The open dialog's tree must already show the move, without being built anew by the test.
        EXPECT_EQ(node->parent, d.Tree()->FindNodeByData(a->id));
        EXPECT_EQ(Data(d, GroupViewDialog::kMembers), (std::vector<int32_t>{b->id, c->id}));
        // The typed 77 stays in the control; only Validate would carry it into the group.
        static_cast<EditControl*>(d.FindChildById(GroupViewDialog::kFirst))->edit->SetText("77");
        d.handleCommand(kDialogCancel, 0);
    }
    // The first dialog is gone by now, so these checks read the document alone.
    EXPECT_EQ(c->parentId, a->id);
    EXPECT_TRUE(a->subgroups.Contains(c));
    EXPECT_EQ(a->firstValue, 10);
    // Removing it again puts it back at the top of the tree.
    GroupViewDialog d(panel.get(), *document);
    Choose(d, a);
    auto* members = static_cast<listbox*>(d.FindChildById(GroupViewDialog::kMembers));
    members->SelectItem(members->FindItemByData(c->id, 0));
    d.handleCommand(GroupViewDialog::kRemove, 0);
    EXPECT_EQ(c->parentId, -1);
    EXPECT_EQ(d.Tree()->FindNodeByData(c->id)->parent, nullptr);
    static_cast<EditControl*>(d.FindChildById(GroupViewDialog::kFirst))->edit->SetText("55");
    // A is still the chosen group after the removal, so its 55 is what gets committed.
    EXPECT_EQ(d.Validate(), 1);
    EXPECT_EQ(a->firstValue, 55);
}

TEST_F(GroupViews, TheOwnerFilterHidesTheDetailAndANewGroupShowsWhateverItFilters)
{
    // Set up before the dialog is built; 42 is the value the owner filter is searched for below.
    EditorPlatform* carrier = Add(2, 130, 10, 10);
    carrier->driveable = std::make_unique<DriveableSettings>();
    carrier->hullId = 42;
    GroupViewDialog d(panel.get(), *document);
    // Stands in for the modal run: it types the name into control 200, confirms, and returns the
    // result the dialog left.
    d.runDialog = [](FramedDialog& inner, const char*) {
        static_cast<EditBox*>(inner.FindChildById(200))->SetText("Fresh");
        inner.handleCommand(kDialogOK, 0);
        return inner.result;
    };
    Choose(d, a);
    auto* filter = static_cast<ComboBox*>(d.FindChildById(GroupViewDialog::kOwnerFilter));
    filter->SelectItem(filter->FindItemByData(42, 0));
    d.handleCommand(GroupViewDialog::kOwnerFilter, ComboBox::kItemChosen);
    EXPECT_FALSE(d.DetailShown());
    EXPECT_EQ(d.Current(), nullptr);
    EXPECT_TRUE(d.Tree()->roots.empty()); // no group has that owner
    d.handleCommand(GroupViewDialog::kNew, 0);
    auto* fresh = static_cast<EditorGroup*>(document->groups.Last());
    ASSERT_EQ(fresh->name, "Fresh");
    EXPECT_EQ(d.Current(), fresh);
    // The filter gave an empty tree a moment ago, so the new group must have lifted it. Four
    // groups exist, but B hangs under A and is no root.
    EXPECT_EQ(d.Tree()->roots.size(), 3u); // A, C and the new one
    ASSERT_NE(d.Tree()->selectedNode, nullptr);
    EXPECT_EQ(d.Tree()->selectedNode->data, fresh->id);
}

TEST_F(GroupViews, DeletingAGroupFreesWhatItHeld)
{
    EditorPlatform* ship = Add(2, 130, 10, 10);
    a->AddMember(ship);
    GroupViewDialog d(panel.get(), *document);
    // Chosen through the tree this time, with no command sent for it by the test.
    d.Tree()->SelectNodeByData(a->id);
    d.handleCommand(GroupViewDialog::kDelete, 0);
    // One message box, 451, comes up before the group goes.
    EXPECT_EQ(boxes, std::vector<int32_t>{451});
    EXPECT_EQ(document->groups.Count(), 2);
    EXPECT_EQ(ship->groupId, -1);
    EXPECT_EQ(b->parentId, -1);
    // B moves up to the top and stands beside C.
    EXPECT_EQ(d.Tree()->roots.size(), 2u);
}

} // namespace
