// Spin buttons and selectors: steps held within the limits, cycling entries and the choice
// command, widths under a maximum, the choice as entries go, and a selector whose list the
// toolkit's shut-down took first.
#include "Pravel/EditControl.h"

#include "Pravel/ControlsTesting.h"
#include "Pravel/DropDownSelector.h"
#include "Pravel/EditBox.h"
#include "Pravel/TabGroup.h"

namespace {

class ValueEditors : public ControlsTest {
protected:
    void SetUp() override
    {
        ControlsTest::SetUp();
        TestFont(); // advance 9, 12 high
        ServeStrip("upcrt.bmp", 10, 10, 3);
        ServeStrip("dncrt.bmp", 10, 10, 3);
        panel->Show();
    }
    std::vector<intptr_t> ChoiceCommands(int32_t selectorId) const
    {
        std::vector<intptr_t> out;
        for (const Report& r : panel->commands)
            if (r.id == selectorId)
                out.push_back(r.value);
        return out;
    }
};

} // namespace

TEST_F(ValueEditors, SpinsStayWithinTheirLimits)
{
    struct Case {
        const char* start;
        int32_t step, minimum, maximum;
        bool upward;
        const char* after;
    };
    const Case cases[] = {
        {"999", 5, -10, 1000, true, "999"}, {"995", 5, -10, 1000, true, "1000"}, {"-8", 5, -10, 1000, false, "-8"},
        {"-5", 5, -10, 1000, false, "-10"}, {"", 1, -10, 1000, true, "1"},       {"x", 1, -10, 1000, true, "1"},
    };
    for (const Case& c : cases) {
        auto* control = new EditControl(panel.get(), 80, 100, 100, nullptr, nullptr, 0);
        control->Show();
        control->SetRange(c.minimum, c.maximum);
        control->SetStep(c.step);
        control->edit->SetText(c.start);
        SpinButton* b = c.upward ? control->up : control->down;
        Down(b->x + 2, b->y + 2);
        Up(b->x + 2, b->y + 2);
        EXPECT_EQ(control->edit->GetText(), c.after) << c.start << (c.upward ? " up" : " down");
        delete control;
    }
}

TEST_F(ValueEditors, AHeldSpinRepeats)
{
    auto* control = new EditControl(panel.get(), 80, 100, 100, nullptr, nullptr, 0);
    control->Show();
    control->edit->SetInt(0);
    panel->commands.clear();
    const int64_t start = clock.NowMilliseconds();
    Down(control->up->x + 2, control->up->y + 2);
    RunUntil(start + 400); // the press, then 250, 300, 350, 400
    Up(control->up->x + 2, control->up->y + 2);
    EXPECT_EQ(control->edit->GetText(), "5");
    int32_t changes = 0;
    for (const Report& r : panel->commands)
        changes += r.id == ((80 << 16) | EditBox::kChangeCode);
    EXPECT_EQ(changes, 5); // the parent hears the box's change each step
    EXPECT_EQ(control->up->id, 82);
    EXPECT_EQ(control->down->id, 83);
}

TEST_F(ValueEditors, ASelectorWithoutAListCyclesAndReportsEachClick)
{
    auto* s = new DropDownSelector(panel.get(), 90, 100, 100, nullptr, 0xFFFFFF, 0, 0, 0);
    s->Show();
    char chosen[16] = "x";
    s->GetSelectedText(chosen, sizeof chosen);
    EXPECT_STREQ(chosen, "");
    s->AddItem("Slow", 0);
    s->AddItem("Fast", 0);
    std::vector<int32_t> picked;
    for (int i = 0; i < 3; ++i) {
        Down(s->x + 5, s->y + 5);
        Up(s->x + 5, s->y + 5);
        picked.push_back(s->GetSelectedIndex());
    }
    EXPECT_EQ(picked, (std::vector<int32_t>{0, 1, 0}));
    EXPECT_EQ(ChoiceCommands(90), (std::vector<intptr_t>{5, 5, 5}));
    s->GetSelectedText(chosen, sizeof chosen);
    EXPECT_STREQ(chosen, "Slow");
    EXPECT_STREQ(s->label->GetText(), "Slow");

    auto* single = new DropDownSelector(panel.get(), 91, 300, 100, nullptr, 0xFFFFFF, 0, 0, 0);
    single->Show();
    single->AddItem("Only", 0);
    for (int i = 0; i < 2; ++i) {
        Down(single->x + 5, single->y + 5);
        Up(single->x + 5, single->y + 5);
        EXPECT_EQ(single->GetSelectedIndex(), 0);
    }
    EXPECT_EQ(ChoiceCommands(91).size(), 2u);
}

// A press that another window took (a button that brought up the selector's screen) ends over the
// selector: its release is no click on the selector and chooses nothing.
TEST_F(ValueEditors, ASelectorStepsOnlyOnTheReleaseOfItsOwnPress)
{
    struct Case {
        const char* what;
        bool pressHere;
        int32_t chosen;
        size_t commands;
    };
    const Case cases[] = {
        {"press and release on it", true, 1, 1},
        {"a release alone", false, 0, 0},
    };
    for (const Case& c : cases) {
        auto* s = new DropDownSelector(panel.get(), 93, 100, 100, nullptr, 0xFFFFFF, 0, 0, 0);
        s->Show();
        s->AddItem("Loaded", 0);
        s->AddItem("Empty", 0);
        s->SelectByIndex(0);
        panel->commands.clear();
        if (c.pressHere)
            Down(s->x + 5, s->y + 5);
        Up(s->x + 5, s->y + 5);
        EXPECT_EQ(s->GetSelectedIndex(), c.chosen) << c.what;
        EXPECT_EQ(ChoiceCommands(93).size(), c.commands) << c.what;
        delete s;
    }
}

TEST_F(ValueEditors, WidthsGrowUnderTheMaximumAndNeverShrink)
{
    auto* s = new DropDownSelector(panel.get(), 90, 100, 100, nullptr, 0xFFFFFF, 0, 0, 0);
    s->SetMaxWidth(60);
    s->AddItem("An extremely long entry", 0);
    // "W" is 9 wide: an entry needs 4 + its width + 6 pixels, at most 60: five characters.
    EXPECT_EQ(s->Entry(0), "An ex");
    EXPECT_EQ(s->GetWidth(), 55);
    s->AddItem("ab", 0);
    EXPECT_EQ(s->GetWidth(), 55);
    s->SetItemText(1, "short words here");
    EXPECT_EQ(s->Entry(1), "short"); // cut at a blank
    s->SetItemText(1, "Unbrokenlongword");
    EXPECT_EQ(s->Entry(1), "Unbro"); // no blank: at the last character that fits
}

TEST_F(ValueEditors, TheChoiceFollowsItsEntryAsEntriesGo)
{
    auto* s = new DropDownSelector(panel.get(), 90, 100, 100, nullptr, 0xFFFFFF, 0, 0, 0);
    for (const char* e : {"a", "b", "c", "d"})
        s->AddItem(e, 0);
    s->SelectByText("c");
    s->RemoveItemByText("a");
    EXPECT_EQ(s->GetSelectedIndex(), 1);
    char chosen[4];
    s->GetSelectedText(chosen, sizeof chosen);
    EXPECT_STREQ(chosen, "c");
    s->RemoveItemByText("c");
    EXPECT_EQ(s->GetSelectedIndex(), -1);
    s->SelectByIndex(1); // "d", the last
    s->RemoveLastItem("d");
    EXPECT_EQ(s->GetSelectedIndex(), 0);
    s->RemoveLastItem("b");
    EXPECT_EQ(s->GetSelectedIndex(), -1); // the only entry went
    s->SelectByText("zz");
    EXPECT_EQ(s->GetSelectedIndex(), -1);
}

TEST_F(ValueEditors, AListSelectorChoosesFromItsList)
{
    auto* s = new DropDownSelector(panel.get(), 92, 100, 100, nullptr, 0xFFFFFF, 0, 1, 0);
    s->Show();
    for (const char* e : {"North", "South", "East"})
        s->AddItem(e, 0);
    Down(s->x + 5, s->y + 5);
    Up(s->x + 5, s->y + 5);
    ASSERT_TRUE(s->IsDropped());
    Down(s->list->x + 10, s->list->y + 1 + 12 * 2 + 4); // "East"
    EXPECT_FALSE(s->IsDropped());
    EXPECT_EQ(s->GetSelectedIndex(), 2);
    EXPECT_EQ(ChoiceCommands(92), (std::vector<intptr_t>{5}));
}

TEST_F(ValueEditors, TheToolkitsShutDownMayDeleteTheSelectorsListFirst)
{
    auto* s = new DropDownSelector(panel.get(), 92, 100, 100, nullptr, 0xFFFFFF, 0, 1, 0);
    s->Show();
    for (const char* e : {"North", "South"})
        s->AddItem(e, 0);
    Down(s->x + 5, s->y + 5);
    Up(s->x + 5, s->y + 5);
    ASSERT_TRUE(s->IsDropped());
    ShutdownWidgetLibrary(); // deletes every root pop-up window, the list among them, while the screen lives on
    EXPECT_FALSE(s->IsDropped());
    // What is left steps through its entries as a selector without a list.
    s->AddItem("East", 0);
    Down(s->x + 5, s->y + 5);
    Up(s->x + 5, s->y + 5);
    EXPECT_EQ(s->GetSelectedIndex(), 0);
    EXPECT_EQ(ChoiceCommands(92), (std::vector<intptr_t>{5}));
    panel->Hide(); // unloads the selector
    panel.reset();
}

// Tab through a dialog's numeric controls: each control passes the focus on to its edit box, so
// the digits typed after each Tab land in the next control's box, and Tab goes on from there.
TEST_F(ValueEditors, TabGivesEachNumericControlsBoxTheFocus)
{
    TabGroup group(4);
    std::vector<EditControl*> controls;
    for (int32_t i = 0; i < 3; ++i) {
        auto* control = new EditControl(panel.get(), 90 + i, 100, 100 + 30 * i, nullptr, nullptr, 0);
        control->Show();
        control->edit->SetText("");
        group.AddCompound(control, control->edit);
        controls.push_back(control);
    }
    SetFocusWindow(controls[0]->edit);
    for (const char* digits : {"12", "345", "6"}) {
        for (const char* c = digits; *c; ++c)
            SendChar(GetFocusWindow(), *c, 0);
        SendChar(GetFocusWindow(), 9, 0); // Tab
    }
    EXPECT_EQ(controls[0]->edit->GetText(), "12");
    EXPECT_EQ(controls[1]->edit->GetText(), "345");
    EXPECT_EQ(controls[2]->edit->GetText(), "6");
    EXPECT_EQ(GetFocusWindow(), controls[0]->edit) << "the ring goes round to the first box";
    SetFocusWindow(nullptr);
    for (EditControl* control : controls)
        delete control;
}
