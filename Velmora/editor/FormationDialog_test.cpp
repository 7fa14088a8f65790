// The formation dialog: the leaders it offers, its refusals and the formation OK makes.
#include "Velmora/editor/FormationDialog.h"

#include "Pravel/ComboBox.h"
#include "Pravel/EditBox.h"
#include "Velmora/editor/EditorPanelTesting.h"

namespace {

// Runs the formation dialog against a document holding a submarine, an aircraft and a ship, all in
// the multi-selection. The tests build the dialog directly, set its name box, call Validate and
// compare the message boxes recorded in boxes with the expected ids. The replies to those boxes
// come from answer, or from answers for a particular text id. The last test goes through the
// editor screen's command instead and checks when the dialog is opened at all.
class FormationDialogTest : public EditorPanelTest {
protected:
    void SetUp() override
    {
        // The base set-up comes first, since adding platforms needs its document.
        EditorPanelTest::SetUp();
        sub = Add(1, 100, 20, 20, -100);
        plane = Add(3, 170, 25, 25, 500, 250);
        ship = Add(2, 130, 30, 30);
        // The order matters to the tests: the submarine comes first and makes it a formation of
        // vessels, and the ship comes last and so is the leader proposed.
        for (EditorPlatform* p : {sub, plane, ship})
            document->multiSelection.Append(p);
    }
    static void Name(FormationDialog& d, const char* name) { static_cast<EditBox*>(d.FindChildById(FormationDialog::kName))->SetText(name); }
    static ComboBox* Leader(FormationDialog& d) { return static_cast<ComboBox*>(d.FindChildById(FormationDialog::kLeader)); }
    EditorPlatform *sub = nullptr, *plane = nullptr, *ship = nullptr;
};

// Covers the three ways the candidates are found: a vessel first, an aircraft first, and a single
// selected platform. The selected one wins even though the multi-selection is still filled.
TEST_F(FormationDialogTest, AMixedSelectionOffersTheVesselsAndEndsWithTheLastChosen)
{
    FormationDialog dialog(panel.get(), *document);
    EXPECT_EQ(dialog.Candidates(), (std::vector<EditorPlatform*>{sub, ship}));
    EXPECT_EQ(Leader(dialog)->GetItemCount(), 2);
    // Two candidates were offered and the later one, the ship at index 1, stays selected.
    EXPECT_EQ(Leader(dialog)->GetSelectedIndex(), 1);
    EXPECT_EQ(dialog.FindChildById(FormationDialog::kCandidates)->IsConcealed(), 0);

    // An aircraft first makes it a formation of aircraft.
    while (EditorMapObject* o = document->multiSelection.First())
        document->multiSelection.Remove(o);
    for (EditorPlatform* p : {plane, sub, ship})
        document->multiSelection.Append(p);
    FormationDialog flight(panel.get(), *document);
    EXPECT_EQ(flight.Candidates(), std::vector<EditorPlatform*>{plane});

    // A selected object is the only leader offered.
    document->selection = sub;
    FormationDialog single(panel.get(), *document);
    EXPECT_EQ(single.Candidates(), std::vector<EditorPlatform*>{sub});
    EXPECT_NE(single.FindChildById(FormationDialog::kCandidates)->IsConcealed(), 0);
}

// Each case goes one step further through Validate's checks. All use the same dialog, which shows
// that a refusal leaves it usable for the next try.
TEST_F(FormationDialogTest, TheQuestionAndTheNameKeepTheDialogOpenUntilAllIsWell)
{
    // Puts the name Screen in use, so that the third case meets a duplicate.
    document->AddFormation("Screen", Add(2, 130, 40, 40));
    FormationDialog dialog(panel.get(), *document);
    const struct {
        int32_t answer;
        const char* name;
        std::vector<int32_t> boxes;
    } cases[] = {
        {0, "North", {456}},   {1, "", {456, 457}},           {1, "Screen", {456, 458}},
        {1, "The \"Ghost\"", {456, 1750}}, {1, "two\nlines", {456, 1750}},
    };
    for (const auto& c : cases) {
        // Cleared for each case, so the comparison sees only the boxes of this one attempt.
        boxes.clear();
        answer = c.answer;
        Name(dialog, c.name);
        EXPECT_EQ(dialog.Validate(), 0) << c.name;
        EXPECT_EQ(boxes, c.boxes) << c.name;
    }
    // Only the formation made at the start exists, and the submarine follows nobody: no refusal
    // left a partial change behind.
    EXPECT_EQ(document->formations.size(), 1u);
    EXPECT_EQ(sub->leader, nullptr);
}

// The name is the only thing set; the leader is the ship because it was offered last. The aircraft
// is in the multi-selection too but cannot follow a vessel.
TEST_F(FormationDialogTest, OkMakesTheChosenShipLeadAndTheSubmarineFollowWhileTheAircraftStaysOut)
{
    FormationDialog dialog(panel.get(), *document);
    Name(dialog, "North");
    EXPECT_EQ(dialog.Validate(), 1);
    ASSERT_EQ(document->formations.size(), 1u);
    EXPECT_EQ(document->formations[0].name, "North");
    EXPECT_EQ(document->formations[0].leader, ship);
    EXPECT_EQ(sub->leader, ship);
    EXPECT_EQ(plane->leader, nullptr);
    EXPECT_TRUE(ship->IsFormationLeader());
}

TEST_F(FormationDialogTest, ALeadersRouteGivesWayOnlyWhenTheUserAgreesAndPimWaypointsStay)
{
    // The leader's tactic (7 a transit route, 9 and 10 PIM waypoints, 11 none), the answer to 391:
    // the boxes, whether the formation is made, and the leader's tactic and waypoints after.
    const struct {
        int32_t tactic, answer;
        std::vector<int32_t> boxes;
        bool made;
        int32_t tacticAfter, waypointsAfter;
    } cases[] = {
        {7, 0, {456, 391}, false, 7, 4}, {7, 1, {456, 391}, true, 11, 0}, {9, 0, {456}, true, 9, 4},
        {10, 0, {456}, true, 10, 4},     {11, 0, {456}, true, 11, 0},
    };
    for (const auto& c : cases) {
        EditorPlatform* leader = Add(2, 130, 60, 60);
        leader->tacticCode = c.tactic;
        // Every tactic except 11 gets a pattern of waypoints, four as the table expects, so a
        // cleared route can be told from a kept one.
        if (c.tactic != 11)
            leader->CreatePatternWaypoints(leader->tacticWaypoints, 64, 64, false);
        document->selection = leader;
        // Each case founds North again; a formation left from the case before would be refused as
        // a duplicate.
        document->formations.clear();
        FormationDialog dialog(panel.get(), *document);
        Name(dialog, "North");
        boxes.clear();
        // Only question 391 takes the case's answer. Question 456 still has to be accepted, or
        // Validate would stop before it reaches the tactic.
        answers = {{391, c.answer}};
        EXPECT_EQ(dialog.Validate(), c.made ? 1 : 0) << c.tactic << " " << c.answer;
        EXPECT_EQ(boxes, c.boxes) << c.tactic << " " << c.answer;
        EXPECT_EQ(document->formations.size(), c.made ? 1u : 0u) << c.tactic << " " << c.answer;
        EXPECT_EQ(leader->tacticCode, c.tacticAfter) << c.tactic << " " << c.answer;
        EXPECT_EQ(leader->tacticWaypoints.Count(), c.waypointsAfter) << c.tactic << " " << c.answer;
    }
    document->selection = nullptr;
}

} // namespace

namespace {

TEST_F(FormationDialogTest, TheScreensFormationCommandNeedsAPlatformThatMayLead)
{
    std::vector<std::string> opened;
    // The runner records the name of the dialog it is handed and returns at once, so no dialog
    // waits for input.
    auto editor = Screen([&](FramedDialog&, const char* name) {
        opened.push_back(name);
        return 4;
    });
    EditorDocument& d = *editor->Document();
    // Category 6 is outside the 1 to 3 that may form up, while the frigate's category 2 is inside.
    auto* building = new EditorPlatform(view.get(), 10, 10, 6, 0, 0, 0, 0);
    auto* frigate = new EditorPlatform(view.get(), 12, 12, 2, 0, 0, 10, 0);
    d.AddObject(building);
    d.AddObject(frigate);
    const struct {
        EditorMapObject* selected;
        std::vector<int32_t> boxes;
        std::vector<std::string> opened;
    } cases[] = {{nullptr, {363}, {}}, {building, {647}, {}}, {frigate, {}, {"formation"}}};
    // No selection brings box 363, the building brings 647, and only the frigate gets as far as
    // opening the dialog.
    for (const auto& c : cases) {
        boxes.clear();
        opened.clear();
        d.selection = c.selected;
        editor->handleCommand(8500, 0);
        EXPECT_EQ(boxes, c.boxes);
        EXPECT_EQ(opened, c.opened);
    }
    d.selection = nullptr;
}

} // namespace
