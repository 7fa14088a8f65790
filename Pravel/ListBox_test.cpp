// List boxes: selection and its two commands, refused rows, double clicks on the manual clock,
// scroll bars as items come and go, lookups by text, name and data, keys, and bounded copies.
#include "Pravel/ListBox.h"

#include "Pravel/ControlsTesting.h"
#include "Pravel/Scroller.h"

namespace {

// Sets up a font, a shown panel and boxes with bars on request. The last click is static and
// shared by all list boxes, so it is reset before each test; otherwise a click from one test could
// complete a double click in the next.
class ListBoxes : public ControlsTest {
protected:
    void SetUp() override
    {
        ControlsTest::SetUp();
        TestFont(); // 12-pixel rows
        listbox::ResetClicks();
        panel->Show();
    }
    // 120 high: 10 rows without the horizontal bar.
    listbox* Make(int32_t scrollBars = 1)
    {
        auto* l = new listbox(panel.get(), 60, 100, 100, 200, 120, nullptr, nullptr, 0, 1, 0, scrollBars);
        l->Show();
        return l;
    }
    // Pairs can be compared as a whole list, which checks the order of the commands as well as
    // their number.
    std::vector<std::pair<int32_t, intptr_t>> Commands() const
    {
        std::vector<std::pair<int32_t, intptr_t>> out;
        for (const Report& r : panel->commands)
            out.emplace_back(r.id, r.value);
        return out;
    }
};

} // namespace

TEST_F(ListBoxes, SelectingSendsBeforeAndAfterAChange)
{
    listbox* l = Make();
    l->AddItem("Alpha");
    l->AddItem("Heading", nullptr, 0, 0, 0, 0, 0, 0);
    l->AddItem("Bravo");
    l->SelectItem(2);
    EXPECT_EQ(Commands(), (std::vector<std::pair<int32_t, intptr_t>>{{1, 60}, {2, 60}}));
    l->SelectItem(2); // the same item: nothing
    l->SelectItem(1); // not selectable: nothing
    l->SelectItem(7);
    EXPECT_EQ(panel->commands.size(), 2u);
    EXPECT_EQ(l->GetSelectedIndex(), 2);
    // This is y 17 inside the box, and 17 / 12 gives row 1.
    Down(150, 100 + 12 + 5); // a click on the heading's row
    EXPECT_EQ(l->GetSelectedIndex(), 2);
    EXPECT_EQ(panel->commands.size(), 2u);
    // Only the selectable bit is set, so the zeros for the other fields change nothing. The item
    // is still the selected one, but its index is now reported as -1.
    l->SetItem(2, nullptr, 0, 0, 0, 0, 0, 0, 0, listbox::kSelectable);
    EXPECT_EQ(l->GetSelectedIndex(), -1);
}

TEST_F(ListBoxes, DoubleClicksNeedTheSameRowWithin350Milliseconds)
{
    struct Case {
        int64_t gap;
        int32_t secondRow;
        bool doubleClick;
    };
    // The cases are just inside the limit, exactly on it, quick but on another row, and two clicks
    // at the same clock time.
    for (const Case c : {Case{349, 0, true}, Case{350, 0, false}, Case{100, 1, false}, Case{0, 0, false}}) {
        listbox* l = Make();
        l->AddItem("Alpha");
        l->AddItem("Bravo");
        listbox::ResetClicks();
        panel->commands.clear();
        Down(150, 105);
        clock.Advance(c.gap);
        Down(150, 105 + 12 * c.secondRow);
        // The first click also sends the two selection commands, so the double click is searched
        // for among all reports.
        bool sent = false;
        for (const Report& r : panel->commands)
            sent |= r.id == (60 | listbox::kDoubleClick) && r.value == 0;
        EXPECT_EQ(sent, c.doubleClick) << c.gap << " ms, row " << c.secondRow;
        delete l;
        clock.Advance(1000);
    }
}

TEST_F(ListBoxes, TheVerticalBarComesWithOneItemMoreThanFits)
{
    listbox* l = Make();
    EXPECT_TRUE(l->VerticalBar()->IsConcealed());
    EXPECT_TRUE(l->HorizontalBar()->IsConcealed());
    for (int i = 0; i < 10; ++i)
        l->AddItem(("item " + std::to_string(i)).c_str());
    EXPECT_EQ(l->vShown, 0);
    l->AddItem("one more");
    EXPECT_EQ(l->vShown, 1);
    EXPECT_FALSE(l->VerticalBar()->IsConcealed());
    // Eleven items in 10 rows leave one step to scroll.
    EXPECT_EQ(l->VerticalBar()->maximum, 1);
    l->RemoveItem(0); // removing updates the bars too
    EXPECT_EQ(l->vShown, 0);
    // This makes 11 items again. The horizontal bar takes 20 of the 120 pixels, which leaves 8
    // rows.
    l->AddItem(std::string(40, 'w').c_str()); // wider than the box
    EXPECT_EQ(l->hShown, 1);
    EXPECT_EQ(l->vShown, 1); // the horizontal bar took a row away
}

TEST_F(ListBoxes, LookupsByTextNameAndData)
{
    listbox* l = Make();
    l->AddItem("Fire Control", "fc.bmp", 0, 0, 0, 11);
    l->AddItem("Sonar", "sonar.bmp", 0, 0, 0, 22);
    l->AddItem(nullptr, "blank.bmp", 0, 0, 0, 33);
    EXPECT_EQ(l->FindItem("fire control", 0), 0);
    EXPECT_EQ(l->FindItem("fire control", 1), -1);
    EXPECT_EQ(l->FindItem("", 1), 2); // an item without text reads as ""
    EXPECT_EQ(l->FindItemByName("SONAR.BMP"), -1);
    EXPECT_EQ(l->FindItemByName("sonar.bmp"), 1);
    EXPECT_EQ(l->FindItemByData(22, 0), 1);
    // The search starts at item 2, past the only match.
    EXPECT_EQ(l->FindItemByData(22, 2), -1);
    // Removal by text is case sensitive, unlike the first FindItem call above.
    EXPECT_EQ(l->RemoveItemByText("sonar"), 0);
    EXPECT_EQ(l->RemoveItemByText("Sonar"), 1);
    EXPECT_EQ(l->GetItemCount(), 2);
    l->SortItems();
    // The item without text sorts before every other.
    EXPECT_STREQ(l->ItemText(0), "");
    EXPECT_STREQ(l->ItemText(1), "Fire Control");
}

TEST_F(ListBoxes, CopiesAreCutToTheCallersBuffer)
{
    listbox* l = Make();
    l->AddItem("Periscope depth");
    char small[5];
    // Nothing is selected yet, so the result is 0 and the buffer is not written.
    EXPECT_EQ(l->GetSelectedText(small, sizeof small), 0);
    l->SelectItem(0);
    EXPECT_EQ(l->GetSelectedText(small, sizeof small), 1);
    EXPECT_STREQ(small, "Peri");
    EXPECT_EQ(l->GetItemText(0, small, sizeof small), 1);
    EXPECT_STREQ(small, "Peri");
    EXPECT_EQ(l->GetItemText(3, small, sizeof small), 0);
}

TEST_F(ListBoxes, KeysMoveTheSelectionThroughTheBar)
{
    listbox* l = Make();
    // Item 2 is the only one that cannot be selected.
    for (int i = 0; i < 30; ++i)
        l->AddItem(("item " + std::to_string(i)).c_str(), nullptr, 0, 0, 0, 0, 0, i != 2);
    l->SelectItem(1);
    EXPECT_EQ(l->WMChar(40, 1), 0); // never consumed
    EXPECT_EQ(l->GetSelectedIndex(), 3); // the unselectable row is stepped over
    l->WMChar(38, 1);
    EXPECT_EQ(l->GetSelectedIndex(), 1);
    // The down and up keys scrolled one line each way, so the top is 0 again. A page of 10 rows
    // moves it to 10, and the selection keeps its screen row 1, which is item 11.
    l->WMChar(34, 1);
    EXPECT_EQ(l->GetTopIndex(), 10);
    EXPECT_EQ(l->GetSelectedIndex(), 11);

    listbox* bare = Make(0);
    bare->AddItem("a");
    bare->AddItem("b");
    bare->SelectItem(0);
    for (int32_t key : {33, 34, 38, 40})
        bare->WMChar(key, 1);
    EXPECT_EQ(bare->GetSelectedIndex(), 0); // no bar: the keys do nothing
}

TEST_F(ListBoxes, RemovingTheSelectedItemClearsTheSelection)
{
    listbox* l = Make();
    l->AddItem("a");
    l->AddItem("b");
    l->AddItem("c");
    l->SelectItem(2);
    l->RemoveItem(0);
    // The same item is still selected; its index fell from 2 to 1 when the row above it went.
    EXPECT_EQ(l->GetSelectedIndex(), 1);
    // Index 1 is now "c", the selected item.
    l->RemoveItem(1);
    EXPECT_EQ(l->GetSelectedIndex(), -1);
    l->RemoveAllItems();
    EXPECT_EQ(l->GetItemCount(), 0);
}
