// The mission settings dialog: its checks in order, the start hour's question and the times it
// moves, and the settings OK stores.
#include "Velmora/editor/MissionSettingsDialog.h"

#include "Pravel/ComboBox.h"
#include "Pravel/EditBox.h"
#include "Pravel/EditControl.h"
#include "Velmora/editor/EditorGoalMarker.h"
#include "Velmora/editor/EditorPanelTesting.h"

namespace {

// Checks what Validate accepts and what it has already written to the document when it refuses.
// Each test fills the document first, builds the dialog on it, types into the edit controls or
// picks in the combo boxes, and then calls Validate as OK would. The results are read from the
// document itself and from boxes, the ids of the message boxes shown. The document must be set up
// before the dialog is made, because the controls show the values found at that moment.
class MissionSettingsTest : public EditorPanelTest {
protected:
    // The number fields are EditControls and the text lies in their inner edit box. The cast is
    // unchecked, so id must be one of kSeaState, kHour and kCloudHeight.
    static EditBox* Field(MissionSettingsDialog& d, int32_t id) { return static_cast<EditControl*>(d.FindChildById(id))->edit; }
    // The counterpart for the four choices: bottom, month, weather and sound speed are combo
    // boxes, and an id of a number field would be cast to the wrong type.
    static ComboBox* Choice(MissionSettingsDialog& d, int32_t id) { return static_cast<ComboBox*>(d.FindChildById(id)); }
    // Makes a goal marker with the given times, in seconds, and hands it to the document. The
    // returned pointer serves only to read the times back while the document still holds the
    // marker.
    EditorGoalMarker* Goal(double start, double end)
    {
        auto* g = new EditorGoalMarker(view.get(), 20, 20);
        g->goal.startTime = start;
        g->goal.endTime = end;
        document->AddObject(g);
        return g;
    }
};

TEST_F(MissionSettingsTest, ACloudHeightTheSpinReachesIsRefusedAndTheChecksStoreWhatPassedBeforeARefusal)
{
    // A height of 301 lies outside what Validate accepts (1000 to 20000) but is still shown, so
    // the dialog can open on such a mission.
    document->cloudHeight = 301;
    document->seaState = 2;
    document->timeOfDay = 0;
    MissionSettingsDialog dialog(panel.get(), *document);
    auto* spin = static_cast<EditControl*>(dialog.FindChildById(MissionSettingsDialog::kCloudHeight));
    // Two presses of the down button leave 300, so the spin can reach heights that Validate then
    // refuses.
    spin->down->WMLButtonDown(1, 1);
    spin->down->WMLButtonUp(1, 1);
    spin->down->WMLButtonDown(1, 1);
    spin->down->WMLButtonUp(1, 1);
    EXPECT_EQ(spin->edit->GetText(), "300");
    // All rows share one document and one dialog, so the expected values build on the rows before
    // and the order matters. Row "1200", "7" stores the height and then stops at the sea state,
    // which stays 2. Row "1500", "4", "24" stores height and sea state 4 and stops at the hour. In
    // row "4x" the sea state therefore stays 4, not 2. The last row passes without a box because
    // hour 0 equals the stored hour.
    const struct {
        const char *cloud, *sea, *hour;
        int32_t accepted, box, cloudAfter, seaAfter;
    } cases[] = {
        {"500", "3", "0", 0, 670, 301, 2},      {"12000abc", "3", "0", 0, 670, 301, 2}, {"20001", "3", "0", 0, 670, 301, 2},
        {"1200", "7", "0", 0, 677, 1200, 2},    {"1500", "4", "24", 0, 678, 1500, 4},    {"1500", "4x", "3", 0, 677, 1500, 4},
        {"2000", "0", "0", 1, 0, 2000, 0},
    };
    for (const auto& c : cases) {
        // The list of boxes is emptied per row, so that it holds just what this Validate showed.
        boxes.clear();
        Field(dialog, MissionSettingsDialog::kCloudHeight)->SetText(c.cloud);
        Field(dialog, MissionSettingsDialog::kSeaState)->SetText(c.sea);
        Field(dialog, MissionSettingsDialog::kHour)->SetText(c.hour);
        EXPECT_EQ(dialog.Validate(), c.accepted) << c.cloud << " " << c.sea << " " << c.hour;
        EXPECT_EQ(boxes, c.box ? std::vector<int32_t>{c.box} : std::vector<int32_t>{}) << c.cloud << " " << c.sea;
        EXPECT_EQ(document->cloudHeight, c.cloudAfter) << c.cloud;
        EXPECT_EQ(document->seaState, c.seaAfter) << c.sea;
    }
}

TEST_F(MissionSettingsTest, AnHourChangeMovesGoalAndLaunchTimesOnlyOnYesAndIsStoredEitherWay)
{
    // Runs once for each answer to the question: 0 declines, 1 agrees. The hour is stored in both
    // cases, only the shift of the times depends on the answer.
    for (int32_t answer : {0, 1}) {
        // The second pass needs objects with their first times again, so those of the first pass
        // are removed.
        document->DeleteAllObjects();
        document->timeOfDay = 6;
        EditorGoalMarker* timed = Goal(3600, 7200);
        // A start time of 0 marks the goal as one that is not moved: its end time also stays 7200
        // on yes.
        EditorGoalMarker* untimed = Goal(0, 7200);
        // 1800.7 less 3600 would be negative, so the start stays, fraction included, while the end
        // of the same goal still moves from 9000 to 5400. Each time is judged by itself.
        EditorGoalMarker* early = Goal(1800.7, 9000);
        EditorPlatform* launched = Add(3, 170, 30, 30, 500, 250);
        launched->launchMode = 2;
        launched->launchTime = 4000;
        // This platform has the same launch mode and launch time as the one above but keeps its
        // time. The two differ in the first two arguments of Add and in the position, so the
        // launch mode alone does not decide the shift.
        EditorPlatform* ship = Add(2, 130, 40, 40);
        ship->launchMode = 2;
        ship->launchTime = 4000;
        boxes.clear();
        // The height is checked before the hour. Without a value from 1000 to 20000 here Validate
        // would stop at box 670 and never reach the question.
        document->cloudHeight = 2000;
        MissionSettingsDialog dialog(panel.get(), *document);
        Field(dialog, MissionSettingsDialog::kHour)->SetText("5");
        // The loop variable hides the fixture's member of the same name, and this-> is needed to
        // reach the member that holds the answer for the box.
        this->answer = answer;
        EXPECT_EQ(dialog.Validate(), 1);
        EXPECT_EQ(boxes, std::vector<int32_t>{675});
        EXPECT_EQ(document->timeOfDay, 5);
        // From hour 6 to hour 5 is one hour back, so the times move by -3600 seconds: 7200 becomes
        // 3600 and a launch at 4000 becomes 400.
        const double shift = answer ? -3600 : 0;
        EXPECT_EQ(timed->goal.startTime, answer ? 3600 - 3600 : 3600) << answer;
        EXPECT_EQ(timed->goal.endTime, 7200 + shift);
        EXPECT_EQ(untimed->goal.startTime, 0);
        EXPECT_EQ(untimed->goal.endTime, 7200);
        // A time that would fall below zero keeps its value.
        EXPECT_EQ(early->goal.startTime, 1800.7);
        EXPECT_EQ(early->goal.endTime, 9000 + shift);
        EXPECT_EQ(launched->launchTime, answer ? 400 : 4000);
        EXPECT_EQ(ship->launchTime, 4000);
    }
}

TEST_F(MissionSettingsTest, OkStoresTheChoicesAndAnUnchangedHourAsksNothing)
{
    // Texts for the entries of the four combo boxes: four weathers, twelve months, three bottoms
    // and three sound-speed profiles. The picks 3 and 2 below are thus the last entries of their
    // lists.
    Texts("403 \"Clear\"\n404 \"Cloudy\"\n405 \"Rain\"\n406 \"Storm\"\n"
          "428 \"January\"\n429 \"February\"\n430 \"March\"\n431 \"April\"\n432 \"May\"\n433 \"June\"\n434 \"July\"\n"
          "435 \"August\"\n436 \"September\"\n437 \"October\"\n438 \"November\"\n439 \"December\"\n"
          "557 \"Rock\"\n558 \"Sand\"\n559 \"Mud\"\n613 \"Summer\"\n614 \"Winter\"\n615 \"Arctic\"\n");
    document->month = 4;
    document->weather = 2;
    document->ssp = 1;
    document->bottomType = 1;
    document->timeOfDay = 8;
    document->cloudHeight = 3000;
    MissionSettingsDialog dialog(panel.get(), *document);
    // chosen is the index the dialog must show for the document's value, pick the index selected
    // next. The month counts from 1 in the document and from 0 in the list: 4 shows index 3, and
    // index 10 is stored as 11. The other three use the index as it is.
    const struct {
        int32_t id, chosen, pick;
    } choices[] = {{MissionSettingsDialog::kMonth, 3, 10},
                   {MissionSettingsDialog::kWeather, 2, 3},
                   {MissionSettingsDialog::kSoundSpeed, 1, 2},
                   {MissionSettingsDialog::kBottom, 1, 2}};
    for (const auto& c : choices) {
        EXPECT_EQ(Choice(dialog, c.id)->GetSelectedIndex(), c.chosen) << c.id;
        Choice(dialog, c.id)->SelectItem(c.pick);
    }
    EXPECT_EQ(Field(dialog, MissionSettingsDialog::kHour)->GetText(), "8");
    Field(dialog, MissionSettingsDialog::kSeaState)->SetText("4");
    EXPECT_EQ(dialog.Validate(), 1);
    // Hour 8 was neither typed over nor changed, so the question 675 must not appear.
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(document->month, 11);
    EXPECT_EQ(document->weather, 3);
    EXPECT_EQ(document->ssp, 2);
    EXPECT_EQ(document->bottomType, 2);
    EXPECT_EQ(document->seaState, 4);
    EXPECT_EQ(document->timeOfDay, 8);
    EXPECT_EQ(document->cloudHeight, 3000);
}

} // namespace
