// The editor screen's side panels: the panel of the selected object shown alone, edits applied as
// the selection moves on, and the panels' buttons heard through the screen.
#include "Velmora/editor/SidePanelSet.h"

#include "Pravel/ComboBox.h"
#include "Pravel/EditBox.h"
#include "Velmora/editor/EditorAirOps.h"
#include "Velmora/editor/EditorMap.h"
#include "Velmora/editor/EditorMapLine.h"
#include "Velmora/editor/EditorPanelTesting.h"
#include "Velmora/editor/EditorTextLabel.h"
#include "Velmora/editor/TextLabelPanel.h"

namespace {

// Runs a whole editor screen and checks its side panels through the map's selection, as a user
// would drive them. SetUp builds the screen and gives its document three objects: a label and a
// corridor, which have panels, and a line, which has none. The tests then select, type or send a
// command, and read the result from the panels, the objects and the document's modified mark.
class SidePanelSetTest : public EditorPanelTest {
protected:
    void SetUp() override
    {
        EditorPanelTest::SetUp();
        Texts("562 \"Page %d of %d\"\n560 \"%d %s\"\n");
        editor = Screen();
        doc = editor->Document();
        GridView* map = editor->Map();
        label = Keep(new EditorTextLabel(map, 10, 10, nullptr));
        corridor = Keep(new EditorAirCorridor(map, 20, 20));
        corridor->SetEndpoints(20, 20, 40, 30);
        line = Keep(new EditorMapLine(map, 30, 30));
    }
    void TearDown() override
    {
        // The screen must go while the base fixture is still set up; left to the member's
        // destructor, it would outlive the base TearDown.
        editor.reset();
        EditorPanelTest::TearDown();
    }
    template <class T>
    T* Keep(T* object)
    {
        // The fixture never deletes what it adds here and keeps plain pointers only.
        doc->AddObject(object);
        return object;
    }
    TextLabelPanel* Labels() { return static_cast<TextLabelPanel*>(editor->Panels()->Panel(SidePanelSet::kLabel)); }
    AirCorridorPanel* Corridors() { return static_cast<AirCorridorPanel*>(editor->Panels()->Panel(SidePanelSet::kCorridor)); }

    std::unique_ptr<MissionEditor> editor;
    EditorDocument* doc = nullptr;
    EditorTextLabel* label = nullptr;
    EditorAirCorridor* corridor = nullptr;
    EditorMapLine* line = nullptr;
};

TEST_F(SidePanelSetTest, TheSelectionChoosesThePanelAndOnlyItsControlsShow)
{
    SidePanelSet* panels = editor->Panels();
    ASSERT_NE(panels, nullptr);
    EXPECT_STREQ(panels->ShownName(), "scenario");
    // The cases run in order on one screen: the second label case shows that a panel comes back
    // after the empty column the line leaves.
    const struct {
        EditorMapObject* object;
        const char* shown;
        bool labelBox, widthBox;
    } cases[] = {
        {label, "label", true, false},
        {corridor, "corridor", false, true},
        {line, "none", false, false},
        {label, "label", true, false},
        {nullptr, "scenario", false, false},
    };
    for (const auto& c : cases) {
        editor->Map()->Select(c.object);
        EXPECT_STREQ(panels->ShownName(), c.shown);
        EXPECT_EQ(Labels()->TextBox()->IsConcealed() == 0, c.labelBox) << c.shown;
        EXPECT_EQ(Corridors()->WidthBox()->IsConcealed() == 0, c.widthBox) << c.shown;
    }
    // Each panel's controls are told apart: the label panel's box is its own, not the corridor's.
    const auto& own = panels->Controls(SidePanelSet::kLabel);
    EXPECT_NE(std::find(own.begin(), own.end(), Labels()->TextBox()), own.end());
    const auto& other = panels->Controls(SidePanelSet::kCorridor);
    EXPECT_EQ(std::find(other.begin(), other.end(), Labels()->TextBox()), other.end());
}

TEST_F(SidePanelSetTest, MovingTheSelectionOnAppliesTheEditsOfTheObjectLeft)
{
    editor->Map()->Select(label);
    Labels()->TextBox()->SetText("Harbour mouth");
    Labels()->ColourBox()->SelectItem(1);
    // Typing alone does not touch the object; its text is still empty until the selection moves.
    EXPECT_EQ(label->Text().View(), "");
    // Cleared after the edits, so the 1 expected below must come from the change of selection.
    doc->modified = 0;
    editor->Map()->Select(corridor);
    EXPECT_EQ(label->Text().View(), "Harbour mouth");
    EXPECT_EQ(label->colour, TextLabelPanel::kColours[1]);
    EXPECT_EQ(doc->modified, 1);

    // Shown again, the label's panel holds what was applied.
    editor->Map()->Select(label);
    EXPECT_EQ(Labels()->TextBox()->GetText(), "Harbour mouth");
}

TEST_F(SidePanelSetTest, ApplyingAnObjectWithoutAPanelStillMarksTheMissionModified)
{
    SidePanelSet* panels = editor->Panels();
    doc->modified = 0;
    // Null returns before the mark is set, so modified stays 0; the line has no slot, yet still
    // sets it to 1.
    panels->ApplyTo(nullptr);
    EXPECT_EQ(doc->modified, 0);
    panels->ApplyTo(line);
    EXPECT_EQ(doc->modified, 1);
}

TEST_F(SidePanelSetTest, APanelButtonReachesItsPanelThroughTheScreen)
{
    editor->Map()->Select(corridor);
    const int32_t direction = corridor->GetDirection();
    // The value sent is the one that changes something: from direction 2 it sends 2 and expects 1,
    // otherwise it sends 1 and expects 2.
    editor->handleCommand(AirCorridorPanel::kDirection, direction == 2 ? 2 : 1);
    EXPECT_EQ(corridor->GetDirection(), direction == 2 ? 1 : 2);
}

} // namespace
