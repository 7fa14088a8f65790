// The air corridor panel: its two pages, the values it applies, the direction written at once,
// and the aircraft it adds and removes.
#include "Velmora/editor/AirCorridorPanel.h"

#include "Pravel/ListBox.h"
#include "Pravel/SimpleButton.h"
#include "Pravel/StaticText.h"
#include "Velmora/editor/EditorAirOps.h"
#include "Velmora/editor/EditorPanelTesting.h"

namespace {

// Runs the panel on a corridor that is both in the document and selected, as HandleCommand acts on
// the selection while Show and Apply take their object as an argument. The dialog runner is
// replaced by one that notes the dialog's name in opened and answers 4, Cancel, so no dialog is
// really run. Results are read from the corridor, from the controls and from the message numbers
// in boxes.
class AirCorridorPanelTest : public EditorPanelTest {
protected:
    void SetUp() override
    {
        EditorPanelTest::SetUp();
        // The formats are needed by the assertions: 560 puts the count before the name, which
        // gives "1 Kestrel" further down.
        Texts("562 \"Page %d of %d\"\n560 \"%d %s\"\n518 \"Remove %s?\"\n658 \"Full\"\n");
        corridor = new EditorAirCorridor(view.get(), 20, 20);
        corridor->SetEndpoints(20, 20, 40, 30);
        document->AddObject(corridor);
        document->selection = corridor;
        corridors = std::make_unique<AirCorridorPanel>(panel.get(), *document, [this](FramedDialog&, const char* name) {
            opened.push_back(name);
            return 4;
        });
    }
    void TearDown() override
    {
        // The panel holds a reference to the document, so it goes before the base class takes the
        // fixture down.
        corridors.reset();
        EditorPanelTest::TearDown();
    }
    std::string Line()
    {
        std::string out;
        corridor->WriteToMission(out);
        // Without a line break find gives npos, and substr then returns the whole text.
        return out.substr(0, out.find('\n'));
    }
    EditorAirCorridor* corridor = nullptr;
    std::unique_ptr<AirCorridorPanel> corridors;
    std::vector<std::string> opened;
};

TEST_F(AirCorridorPanelTest, BothPagesTitleThemselvesOfTwoAndTheCorridorKeepsItsPage)
{
    corridors->Show(corridor);
    EXPECT_EQ(corridors->PageIndex(), 0);
    EXPECT_EQ(corridors->WidthBox()->IsConcealed(), 0);
    EXPECT_NE(corridors->AircraftList()->IsConcealed(), 0);
    corridors->HandleCommand(AirCorridorPanel::kNextPage, 0);
    EXPECT_EQ(corridors->PageIndex(), 1);
    EXPECT_EQ(corridor->panelPage, 1);
    EXPECT_NE(corridors->WidthBox()->IsConcealed(), 0);
    EXPECT_EQ(corridors->AircraftList()->IsConcealed(), 0);
    corridors->Hide();
    // Nothing but the corridor is handed over here, so page 1 can come back only from its
    // panelPage.
    corridors->Show(corridor);
    EXPECT_EQ(corridors->PageIndex(), 1);
    corridors->HandleCommand(AirCorridorPanel::kPreviousPage, 0);
    EXPECT_EQ(corridor->panelPage, 0);
}

TEST_F(AirCorridorPanelTest, AnEmptyWidthAppliesZeroAndLettersKeepTheWidth)
{
    corridor->SetWidth(25);
    const struct {
        const char *width, *second;
        int32_t widthAfter, secondAfter;
    } cases[] = {{"40", "12", 40, 12}, {"abc", "7x", 40, 12}, {"", "", 0, 0}, {"12abc", "3", 0, 3}};
    // The cases build on each other: "abc" and "7x" are expected to leave the 40 and 12 of the
    // first case, and "12abc" the 0 of the third.
    for (const auto& c : cases) {
        corridors->Show(corridor);
        corridors->WidthBox()->SetText(c.width);
        corridors->SecondBox()->SetText(c.second);
        EXPECT_EQ(corridors->Apply(corridor), 1);
        EXPECT_EQ(corridor->GetWidth(), c.widthAfter) << c.width;
        EXPECT_EQ(corridor->secondValue, c.secondAfter) << c.second;
    }
}

TEST_F(AirCorridorPanelTest, TheDirectionButtonSwapsTheWrittenEndsAtOnce)
{
    corridors->Show(corridor);
    const std::string before = Line();
    const int32_t direction = corridor->GetDirection();
    // The value sent is the button's state, and the panel writes 3 minus it: from direction 2,
    // state 2 gives 1, and state 1 then gives 2 again.
    corridors->HandleCommand(AirCorridorPanel::kDirection, direction == 2 ? 2 : 1);
    EXPECT_EQ(corridor->GetDirection(), direction == 2 ? 1 : 2);
    EXPECT_NE(Line(), before);
    corridors->HandleCommand(AirCorridorPanel::kDirection, direction == 2 ? 1 : 2);
    EXPECT_EQ(Line(), before);
}

TEST_F(AirCorridorPanelTest, AddingStopsAtFiveTypesAndRemovingAsksFirst)
{
    // Gives the entities 160, 170, 1160 and 1170 with the counts 1 to 4, so no type occurs twice.
    for (int32_t i = 0; i < 4; ++i)
        corridor->aircraft.Append(new CorridorAircraft{160 + 10 * (i % 2) + 1000 * (i / 2), i + 1});
    corridors->HandleCommand(AirCorridorPanel::kAdd, 0);
    EXPECT_EQ(opened, std::vector<std::string>{"addaircraft"});
    // The stubbed runner never calls Validate, so the fifth type has to be appended by hand before
    // the limit can be tested.
    corridor->aircraft.Append(new CorridorAircraft{190, 1});
    boxes.clear();
    corridors->HandleCommand(AirCorridorPanel::kAdd, 0);
    EXPECT_EQ(boxes, std::vector<int32_t>{658});
    EXPECT_EQ(opened.size(), 1u);

    corridor->panelPage = 1;
    corridors->Show(corridor);
    listbox* list = corridors->AircraftList();
    ASSERT_EQ(list->GetItemCount(), 5);
    char text[80];
    list->GetItemText(0, text, sizeof text);
    EXPECT_STREQ(text, "1 Kestrel");
    EXPECT_EQ(list->GetItemData(1), 170);
    list->SelectItem(1);
    // Any answer but 1 counts as a refusal: the question is asked, yet the five types stay. The
    // selection is untouched, so the next attempt concerns the same item.
    answer = 0;
    boxes.clear();
    corridors->HandleCommand(AirCorridorPanel::kRemove, 0);
    EXPECT_EQ(boxes, std::vector<int32_t>{518});
    EXPECT_EQ(corridor->aircraft.Count(), 5);
    answer = 1;
    corridors->HandleCommand(AirCorridorPanel::kRemove, 0);
    EXPECT_EQ(corridor->aircraft.Count(), 4);
    EXPECT_EQ(list->GetItemCount(), 4);
    // The count alone would not tell which type went, so the rest is searched for 170.
    corridor->aircraft.Rewind();
    while (CorridorAircraft* a = corridor->aircraft.Next())
        EXPECT_NE(a->entity, 170);
}

} // namespace
