// The new-group dialog: names refused and taken, and which selected objects join the new group.
#include "Velmora/editor/NewGroupDialog.h"

#include "Pravel/EditBox.h"
#include "Velmora/editor/EditorGoalMarker.h"
#include "Velmora/editor/EditorTesting.h"

namespace {

using NewGroups = EditorTest;

// Checks which names the new-group dialog accepts and which selected objects end up in the group.
// Each test types a name into a dialog made for the purpose, calls Validate and looks at the
// document and at made. Members lists a group's objects in their order, so that joining order can
// be compared as well. It rewinds the group's own cursor and does not put it back.
std::vector<EditorMapObject*> Members(EditorGroup* g)
{
    std::vector<EditorMapObject*> out;
    g->members.Rewind();
    while (EditorMapObject* o = g->members.Next())
        out.push_back(o);
    return out;
}

TEST_F(NewGroups, ANameIsRefusedEmptyTakenOrWithAQuoteAndCaseMatters)
{
    auto* escorts = new EditorGroup;
    escorts->name = "Escorts";
    document->AddGroup(escorts);
    // The rows build on each other. "escorts" passes although "Escorts" exists, because case
    // counts, and the same name is then refused in the last row by the group just made.
    const struct {
        const char* name;
        int32_t box; // 0: made
    } cases[] = {{"", 446}, {"Escorts", 447}, {"Say \"go\"", 1750}, {"Line\rbreak", 1750}, {"escorts", 0}, {"escorts", 447}};
    // Starts at 1 for the group added above and rises only on rows that make one, which proves
    // that a refusal adds nothing.
    int32_t groups = 1;
    for (const auto& c : cases) {
        boxes.clear();
        NewGroupDialog d(panel.get(), *document, false);
        static_cast<EditBox*>(d.FindChildById(NewGroupDialog::kName))->SetText(c.name);
        EXPECT_EQ(d.Validate(), c.box ? 0 : 1) << c.name;
        EXPECT_EQ(boxes, c.box ? std::vector<int32_t>{c.box} : std::vector<int32_t>{}) << c.name;
        groups += c.box ? 0 : 1;
        EXPECT_EQ(document->groups.Count(), groups) << c.name;
    }
    // The values start at 100, 0 and 0; no owner chosen leaves none.
    auto* made = static_cast<EditorGroup*>(document->groups.Last());
    EXPECT_EQ((std::vector<int32_t>{made->firstValue, made->secondValue, made->thirdValue, made->ownerHullId}), (std::vector<int32_t>{100, 0, 0, -1}));
}

// Uses one single and one multiple selection in turn, then a dialog with addSelection false while
// the multiple selection still stands.
TEST_F(NewGroups, TheSelectionJoinsOnlyWhatBelongsToNoGroupInSelectionOrder)
{
    EditorPlatform* a = Add(2, 130, 10, 10);
    EditorPlatform* b = Add(2, 130, 20, 20);
    EditorPlatform* grouped = Add(2, 130, 30, 30);
    auto* goal = new EditorGoalMarker(view.get(), 40, 40);
    document->AddObject(goal);
    auto* old = new EditorGroup;
    old->name = "Old";
    document->AddGroup(old);
    old->AddMember(grouped);

    // A selected platform already in a group stays there; the new group starts empty.
    document->selection = grouped;
    {
        // The dialog lives in a block of its own, so it is gone before the selection changes and
        // the next one opens.
        NewGroupDialog d(panel.get(), *document, true);
        static_cast<EditBox*>(d.FindChildById(NewGroupDialog::kName))->SetText("First");
        ASSERT_EQ(d.Validate(), 1);
        EXPECT_TRUE(Members(d.made).empty());
        EXPECT_EQ(grouped->groupId, old->id);
    }
    // The single selection must be empty, since Validate looks at the multiple selection only
    // then.
    document->selection = nullptr;
    for (EditorMapObject* o : std::vector<EditorMapObject*>{b, grouped, goal, a})
        document->multiSelection.Append(o);
    NewGroupDialog d(panel.get(), *document, true);
    static_cast<EditBox*>(d.FindChildById(NewGroupDialog::kName))->SetText("Second");
    ASSERT_EQ(d.Validate(), 1);
    // The order selected was b, grouped, goal, a. The grouped platform drops out and the rest keep
    // their order, platforms and goal marker mixed.
    EXPECT_EQ(Members(d.made), (std::vector<EditorMapObject*>{b, goal, a}));
    EXPECT_EQ(grouped->groupId, old->id);
    EXPECT_EQ(a->groupId, d.made->id);
    // Without the selection wanted nothing joins.
    NewGroupDialog plain(panel.get(), *document, false);
    static_cast<EditBox*>(plain.FindChildById(NewGroupDialog::kName))->SetText("Third");
    ASSERT_EQ(plain.Validate(), 1);
    EXPECT_TRUE(Members(plain.made).empty());
}

} // namespace
