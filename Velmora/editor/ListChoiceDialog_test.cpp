// The list dialogs: OK without a choice, joining and disbanding formations, and the group tree
// whose checks follow down a subtree.
#include "Velmora/editor/ListChoiceDialog.h"

#include "Pravel/ListBox.h"
#include "Velmora/editor/CheckListBox.h"
#include "Velmora/editor/EditorTesting.h"

namespace {

// Exercises ListChoiceDialog in its three modes against real document objects. The formation test
// selects rows and calls Validate directly, then checks leaders, numbers and the ids of the
// message boxes raised. The group tests read the rows back as texts and checks, and Press sends a
// mouse press at a row's height so that the change travels through the dialog's command handling
// to the subtree. Visibility is checked only after Validate, since that is when the checks reach
// the document.
class ListChoices : public EditorTest {
protected:
    EditorGroup* Group(const char* name, EditorGroup* parent = nullptr)
    {
        auto* g = new EditorGroup;
        g->name = name;
        document->AddGroup(g);
        // The group is in the document's list either way; the parent link only decides where the
        // tree shows it.
        if (parent)
            parent->AddSubgroup(g);
        return g;
    }
    static std::vector<std::string> Texts(listbox* l)
    {
        std::vector<std::string> out;
        // Leading blanks are kept, so comparing the texts checks the indent as well.
        for (int32_t i = 0; i < l->GetItemCount(); ++i)
            out.push_back(l->ItemText(i));
        return out;
    }
    static std::vector<int32_t> Checks(CheckListBox* l)
    {
        std::vector<int32_t> out;
        for (int32_t i = 0; i < l->GetItemCount(); ++i)
            out.push_back(l->IsChecked(i));
        return out;
    }
    // A press on row index of the list, as the mouse gives it.
    static void Press(CheckListBox* l, int32_t index) { l->WMLButtonDown(5, index * l->lineHeight + 1); }
};

TEST_F(ListChoices, FormationsNeedAChoiceJoinOnlyWithASelectionAndDisbandInOrder)
{
    EditorPlatform* lead1 = Add(2, 130, 10, 10);
    EditorPlatform* lead2 = Add(2, 130, 20, 20);
    EditorPlatform* ship = Add(2, 130, 30, 30);
    // The order matters: Alpha becomes row 0 and formation 1, Bravo row 1 and formation 2.
    document->AddFormation("Alpha", lead1);
    document->AddFormation("Bravo", lead2);
    {
        ListChoiceDialog d(panel.get(), *document, ListChoiceDialog::kJoin);
        auto* list = static_cast<listbox*>(d.FindChildById(ListChoiceDialog::kList));
        EXPECT_EQ(Texts(list), (std::vector<std::string>{"Alpha", "Bravo"}));
        // A fresh list has no selected row, so OK is refused.
        EXPECT_EQ(d.Validate(), 0);
        EXPECT_EQ(boxes, std::vector<int32_t>{623});
        list->SelectItem(1);
        EXPECT_EQ(d.Validate(), 1); // nothing selected: nothing joins
        EXPECT_EQ(ship->leader, nullptr);
        document->selection = ship;
        ship->tacticCode = 3; // a tactic of its own: asked before it goes
        // Drops the 623 from above; otherwise the next comparison would see two ids.
        boxes.clear();
        EXPECT_EQ(d.Validate(), 1);
        EXPECT_EQ(boxes, std::vector<int32_t>{392});
        // 11 is one of the two codes that JoinNamedFormation does not ask about.
        EXPECT_EQ(ship->tacticCode, 11);
        EXPECT_EQ(ship->leader, lead2);
    }
    ListChoiceDialog d(panel.get(), *document, ListChoiceDialog::kDisband);
    static_cast<listbox*>(d.FindChildById(ListChoiceDialog::kList))->SelectItem(0);
    EXPECT_EQ(d.Validate(), 1);
    ASSERT_EQ(document->formations.size(), 1u);
    EXPECT_EQ(document->formations[0].name, "Bravo");
    // Bravo was number 2 and moves up once Alpha's entry is erased.
    EXPECT_EQ(lead2->formationNumber, 1);
    EXPECT_TRUE(lead1->formationName.empty());
    // Disbanding Alpha leaves the members of Bravo with their leader.
    EXPECT_EQ(ship->leader, lead2);
}

TEST_F(ListChoices, AGroupsCheckFollowsDownItsSubtreeButNotUp)
{
    TestFont();
    EditorGroup* a = Group("Alpha");
    EditorGroup* b = Group("Bravo", a);
    EditorGroup* c = Group("Charlie", b);
    Group("Delta");
    EditorPlatform* ship = Add(2, 130, 10, 10);
    // The ship sits in the deepest group, so its visibility at the end shows which check had the
    // last word.
    c->AddMember(ship);
    ListChoiceDialog d(panel.get(), *document, ListChoiceDialog::kGroups);
    auto* list = static_cast<CheckListBox*>(d.FindChildById(ListChoiceDialog::kList));
    EXPECT_EQ(Texts(list), (std::vector<std::string>{"Alpha", "   Bravo", "      Charlie", "Delta"}));
    EXPECT_EQ(Checks(list), (std::vector<int32_t>{1, 1, 1, 1}));
    // Depths are 0, 1, 2, 0: the change runs through Bravo and Charlie and ends at Delta.
    Press(list, 0);
    EXPECT_EQ(Checks(list), (std::vector<int32_t>{0, 0, 0, 1}));
    // Charlie has nothing deeper below it, so only its own check changes, and its unchecked
    // parents stay so.
    Press(list, 2);
    EXPECT_EQ(Checks(list), (std::vector<int32_t>{0, 0, 1, 1}));
    Press(list, 1);
    EXPECT_EQ(Checks(list), (std::vector<int32_t>{0, 1, 1, 1}));
    // Leaves the checks at 0, 1, 0, 1. On Validate, Bravo first shows Charlie along with itself,
    // then Charlie's own row hides the ship again.
    Press(list, 2);
    ASSERT_EQ(d.Validate(), 1);
    EXPECT_FALSE(ship->IsVisible());
}

TEST_F(ListChoices, ADeepOrLoopingGroupTreeListsEachGroupOnceIndentedAtMostTenLevels)
{
    const char* const names[] = {"g0", "g1", "g2", "g3", "g4", "g5", "g6", "g7", "g8", "g9", "g10", "g11", "g12"};
    // Each group becomes the parent of the next, so g12 ends up at depth 12.
    std::vector<EditorGroup*> chain{Group(names[0])};
    for (int i = 1; i < 13; ++i)
        chain.push_back(Group(names[i], chain.back()));
    ListChoiceDialog d(panel.get(), *document, ListChoiceDialog::kGroups);
    auto* list = static_cast<CheckListBox*>(d.FindChildById(ListChoiceDialog::kList));
    ASSERT_EQ(list->GetItemCount(), 13);
    // Thirty blanks are three for each of at most ten levels; uncapped, g12 would have 36.
    std::string tenth(30, ' '), twelfth(30, ' ');
    tenth += "g10";
    twelfth += "g12";
    EXPECT_EQ(std::string(list->ItemText(10)), tenth);
    EXPECT_EQ(std::string(list->ItemText(12)), twelfth);
    // A subgroup link back to the top, as a file may give it.
    chain.back()->subgroups.Append(chain.front());
    // The link went straight into the subgroup list, so g0 still has parentId -1 and starts the
    // walk, which ends once all 13 groups are listed.
    ListChoiceDialog again(panel.get(), *document, ListChoiceDialog::kGroups);
    EXPECT_EQ(static_cast<CheckListBox*>(again.FindChildById(ListChoiceDialog::kList))->GetItemCount(), 13);
    // Undoes the loop before the fixture is torn down.
    chain.back()->subgroups.Remove(chain.front());
}

} // namespace
