// The check-box list: presses flip the item under them with the list's two commands, a quick
// second press also reports a double press, and code sets checks silently.
#include "Velmora/editor/CheckListBox.h"

#include "Velmora/editor/EditorTesting.h"

namespace {

class CheckLists : public EditorTest {
protected:
    // At (100, 100); 12-pixel rows of the test font unless a check picture is taller.
    CheckListBox* Make()
    {
        TestFont();
        panel->Show();
        auto* l = new CheckListBox(panel.get(), 70, 100, 100, 200, 120);
        l->Show();
        l->AddCheckItem("Alpha", true);
        l->AddCheckItem("Bravo", false);
        panel->commands.clear();
        return l;
    }
    int32_t Sent(int32_t id, intptr_t value) const
    {
        int32_t n = 0;
        for (const Report& r : panel->commands)
            n += r.id == id && r.value == value;
        return n;
    }
};

TEST_F(CheckLists, APressFlipsTheItemUnderItBetweenItsTwoCommands)
{
    CheckListBox* l = Make();
    Down(150, 100 + 12 + 3); // Bravo
    EXPECT_TRUE(l->IsChecked(0));
    EXPECT_TRUE(l->IsChecked(1));
    EXPECT_EQ(l->GetItemData(1), 1);
    std::vector<std::pair<int32_t, intptr_t>> got;
    for (const Report& r : panel->commands)
        got.emplace_back(r.id, r.value);
    EXPECT_EQ(got, (std::vector<std::pair<int32_t, intptr_t>>{{1, 70}, {2, 70}}));
    clock.Advance(1000);
    Down(150, 100 + 12 * 5); // below the last item: nothing
    EXPECT_EQ(panel->commands.size(), 2u);
    l->SetCheck(0, false); // from code: no command
    EXPECT_FALSE(l->IsChecked(0));
    EXPECT_EQ(l->GetItemData(0), 0);
    EXPECT_EQ(panel->commands.size(), 2u);
}

TEST_F(CheckLists, ASecondPressWithin350MillisecondsIsADoublePress)
{
    const struct {
        int64_t gap;
        bool doublePress;
    } cases[] = {{1, true}, {349, true}, {350, true}, {351, false}, {0, false}};
    for (const auto& c : cases) {
        CheckListBox* l = Make();
        Down(150, 105);
        clock.Advance(c.gap);
        Down(150, 105);
        EXPECT_TRUE(l->IsChecked(0)) << c.gap << " ms: flipped twice";
        EXPECT_EQ(Sent(2, 70), 2) << c.gap << " ms";
        EXPECT_EQ(Sent(70 + CheckListBox::kDoublePress, 0), c.doublePress ? 1 : 0) << c.gap << " ms";
        delete l;
        clock.Advance(1000);
    }
}

TEST_F(CheckLists, TheRowsGrowToATallerCheckPicture)
{
    layer.Serve("filledcheckbox.bmp", [](TestLayer& t) { return t.Filled(16, 18, 16, 1); });
    layer.Serve("blankcheckbox.bmp", [](TestLayer& t) { return t.Filled(16, 18, 16, 2); });
    CheckListBox* l = Make();
    EXPECT_EQ(l->lineHeight, 18);
    Down(150, 100 + 18 + 2); // the second row of 18 pixels
    EXPECT_TRUE(l->IsChecked(1));
    EXPECT_TRUE(l->IsChecked(0));
}

} // namespace
