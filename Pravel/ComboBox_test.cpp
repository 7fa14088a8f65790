// Combo boxes: the commands of a choice in their order, choosing by text, the list's height,
// the leave delay on the manual clock, the drop-down-list style, Tab from box to box, closing when
// the box loses the focus or its screen, and the toolkit's shut-down taking the lists first.
#include "Pravel/ComboBox.h"

#include <functional>

#include "Pravel/ControlsTesting.h"
#include "Pravel/TabGroup.h"

namespace {

class ComboBoxes : public ControlsTest {
protected:
    void SetUp() override
    {
        ControlsTest::SetUp();
        TestFont(); // 12-pixel rows
        ServeStrip("cbbutton.bmp", 20, 20, 3);
        panel->Show();
    }
    ComboBox* Make(int32_t style = 0, int32_t y = 100, int32_t maxHeight = 200)
    {
        auto* c = new ComboBox(panel.get(), 70, style, 100, y, 150, 20, maxHeight, nullptr, nullptr, "cbbutton.bmp", 20, 0);
        c->Show();
        return c;
    }
    void Point(int32_t x, int32_t y)
    {
        backend.cursorX = x;
        backend.cursorY = y;
        Move(x, y);
    }
};

} // namespace

TEST_F(ComboBoxes, ChoosingAnItemSendsItsCommandsInOrder)
{
    ComboBox* c = Make();
    c->AddItem("Alpha");
    c->AddItem("Bravo");
    EXPECT_EQ(c->list->y, 119);
    Down(240, 110); // the drop button opens the list
    Up(240, 110);
    ASSERT_TRUE(c->IsOpen());
    EXPECT_FALSE(c->list->IsConcealed());
    EXPECT_TRUE(panel->commands.empty());
    Down(150, 119 + 1 + 12 + 3); // the second row
    const std::vector<std::pair<int32_t, intptr_t>> expected = {{1, 70}, {2, 70}, {(70 << 16) | 0x300, 0}, {70, 0}, {70, 5}};
    std::vector<std::pair<int32_t, intptr_t>> got;
    for (const Report& r : panel->commands)
        got.emplace_back(r.id, r.value);
    EXPECT_EQ(got, expected);
    EXPECT_FALSE(c->IsOpen());
    EXPECT_EQ(c->text->GetText(), "Bravo");
    EXPECT_EQ(c->GetSelectedIndex(), 1);
    EXPECT_EQ(c->button->GetFrameIndex(), 0);
}

TEST_F(ComboBoxes, ChoosingByTextShowsTheTextEvenWithoutAnItem)
{
    ComboBox* c = Make();
    c->AddItem("Alpha");
    c->AddItem("Bravo");
    c->SelectByText("Bravo");
    EXPECT_EQ(c->GetSelectedIndex(), 1);
    c->SelectByText("Charlie");
    EXPECT_EQ(c->GetSelectedIndex(), -1);
    char out[16];
    c->GetText(out, sizeof out);
    EXPECT_STREQ(out, "Charlie");
    c->SelectItem(0);
    EXPECT_EQ(c->GetSelectedIndex(), 0);
    EXPECT_EQ(c->text->GetText(), "Alpha");
    c->RemoveAllItems();
    EXPECT_EQ(c->GetItemCount(), 0);
    EXPECT_EQ(c->GetSelectedIndex(), -1);
}

TEST_F(ComboBoxes, TheListIsCutToItsMaximumAndTheScreen)
{
    ComboBox* high = Make(0, 100, 200);
    ComboBox* low = Make(0, 500, 200);
    for (int i = 0; i < 40; ++i) {
        high->AddItem(("item " + std::to_string(i)).c_str());
        low->AddItem(("item " + std::to_string(i)).c_str());
    }
    EXPECT_EQ(high->list->h, 200);
    EXPECT_EQ(low->list->y + low->list->h, 600); // ends at the bottom of the screen
    ComboBox* few = Make(0, 200, 200);
    few->AddItem("one");
    few->AddItem("two");
    EXPECT_GE(few->list->h, 2 * 12); // as high as its content
    EXPECT_LT(few->list->h, 40);
}

TEST_F(ComboBoxes, LeavingTheListBrieflyKeepsItOpen)
{
    ComboBox* c = Make();
    for (int i = 0; i < 5; ++i)
        c->AddItem(("item " + std::to_string(i)).c_str());
    Down(240, 110);
    Up(240, 110);
    ASSERT_TRUE(c->IsOpen());
    Point(150, 130); // into the list
    const int64_t start = clock.NowMilliseconds();
    Point(400, 400); // out
    EXPECT_TRUE(c->list->LeaveTimerRunning());
    RunUntil(start + 500);
    Point(150, 135); // back in time
    RunUntil(start + 2000);
    EXPECT_TRUE(c->IsOpen());
    Point(400, 400);
    RunUntil(start + 2000 + 600);
    EXPECT_FALSE(c->IsOpen());
}

TEST_F(ComboBoxes, ADropDownListIgnoresTypingAndTabMovesOn)
{
    ComboBox* c = Make(ComboBox::kDropDownList);
    c->AddItem("Alpha");
    c->text->WMChar('x', 0);
    EXPECT_EQ(c->text->GetTextLength(), 0);
    TabGroup group(2);
    auto* next = new EditBox(panel.get(), 71, 100, 300, 100, 0, nullptr, nullptr, 0, 0);
    next->Show();
    group.AddCompound(c, c->text);
    group.Add(next);
    SetFocusWindow(c->text);
    c->text->WMChar(9, 0);
    EXPECT_EQ(GetFocusWindow(), next);
    ComboBox* editable = Make(0, 300);
    editable->text->WMChar('x', 0);
    EXPECT_EQ(editable->text->GetText(), "x");
    panel->children.Clear();
}

TEST_F(ComboBoxes, TabWalksComboBoxesHoweverTheGroupWasGivenThem)
{
    // A combo box added as a member, one added as a compound of itself and one with its text part:
    // each takes the focus in turn, its list open with the pointer in it, and Tab in its text part
    // or its open list moves on.
    ComboBox* boxes[3] = {Make(ComboBox::kDropDownList, 100), Make(ComboBox::kDropDownList, 140), Make(ComboBox::kDropDownList, 180)};
    for (ComboBox* c : boxes)
        c->AddItem("Alpha");
    auto* last = new EditBox(panel.get(), 71, 100, 300, 100, 0, nullptr, nullptr, 0, 0);
    last->Show();
    TabGroup group(4);
    group.Add(boxes[0]);
    group.AddCompound(boxes[1], boxes[1]);
    group.AddCompound(boxes[2], boxes[2]->text);
    group.Add(last);
    SetFocusWindow(boxes[0]->text);
    boxes[0]->text->WMChar(9, 0);
    EXPECT_EQ(GetFocusWindow(), boxes[1]->text);
    EXPECT_TRUE(boxes[1]->IsOpen());
    EXPECT_EQ(backend.cursorX, boxes[1]->list->GetX() + 5);
    EXPECT_EQ(backend.cursorY, boxes[1]->list->GetY() + 5);
    EXPECT_EQ(boxes[1]->list->WMChar(9, 0), 1);
    EXPECT_FALSE(boxes[1]->IsOpen());
    EXPECT_EQ(GetFocusWindow(), boxes[2]->text);
    EXPECT_TRUE(boxes[2]->IsOpen());
    boxes[2]->text->WMChar(9, 0);
    EXPECT_FALSE(boxes[2]->IsOpen());
    EXPECT_EQ(GetFocusWindow(), last);
    // A box not on the screen yet (a dialog being made gives its first box the focus) leaves the
    // pointer where it is.
    auto* unshown = new BaseWindow(panel.get(), "unshown", 0, 0, 400, 300, 0);
    panel->AddChild(unshown);
    auto* early = new ComboBox(unshown, 72, ComboBox::kDropDownList, 100, 100, 150, 20, 200, nullptr, nullptr, "cbbutton.bmp", 20, 0);
    early->AddItem("Alpha");
    backend.cursorX = backend.cursorY = 1;
    SetFocusWindow(early);
    EXPECT_EQ(backend.cursorX, 1);
    EXPECT_EQ(backend.cursorY, 1);
    panel->children.Clear(); // the members go before the group
}

TEST_F(ComboBoxes, TheToolkitsShutDownMayDeleteTheListsFirst)
{
    ComboBox* opened = Make();
    ComboBox* closed = Make(0, 300);
    opened->AddItem("Alpha");
    closed->AddItem("Bravo");
    Down(240, 110);
    Up(240, 110);
    ASSERT_TRUE(opened->IsOpen());
    ShutdownWidgetLibrary(); // deletes every root pop-up window, the lists among them, while the screen lives on
    for (ComboBox* c : {opened, closed}) {
        EXPECT_FALSE(c->IsOpen());
        // What is left answers as a combo box without items.
        EXPECT_EQ(c->GetItemCount(), 0);
        EXPECT_EQ(c->AddItem("Charlie"), -1);
        c->SelectItem(0);
        EXPECT_EQ(c->GetSelectedIndex(), -1);
        c->SelectByText("Delta");
        EXPECT_EQ(c->text->GetText(), "Delta");
        char out[16] = "x";
        EXPECT_EQ(c->GetItemText(0, out, sizeof out), 0);
        c->button->Click(0, 0);
        EXPECT_FALSE(c->IsOpen());
        c->SetTextColor(0x00FF00);
        c->SetFont(font.get());
        c->InvalidateThisWin();
    }
    closed->Enable(0);
    panel->Hide(); // unloads every combo box
    panel->Show();
    panel.reset();
}

TEST_F(ComboBoxes, TheListClosesWhenTheBoxLosesTheFocusOrLeavesTheScreen)
{
    using Act = std::function<void(ComboBox*, BaseWindow* holder, EditBox* field)>;
    struct Case {
        const char* what;
        Act act;
        bool staysOpen;
    };
    const Case cases[] = {
        {"another widget takes the focus", [](ComboBox*, BaseWindow*, EditBox* field) { SetFocusWindow(field); }, false},
        {"a click gives the focus to a field that does not follow the pointer",
         [this](ComboBox*, BaseWindow*, EditBox*) {
             Point(150, 130); // into the list
             Point(150, 410); // over the field
             Down(150, 410);
             Up(150, 410);
         },
         false},
        {"a modal window takes the input", [](ComboBox*, BaseWindow*, EditBox* field) { SetModalWindow(field); }, false},
        {"the box's panel is concealed", [](ComboBox*, BaseWindow* holder, EditBox*) { holder->Conceal(); }, false},
        {"the box's panel is hidden", [](ComboBox*, BaseWindow* holder, EditBox*) { holder->Hide(); }, false},
        {"the focus moves into the list", [](ComboBox* c, BaseWindow*, EditBox*) { SetFocusWindow(c->list); }, true},
        {"the pointer leaves the list for a moment",
         [this](ComboBox*, BaseWindow*, EditBox*) {
             Point(150, 130);
             Point(600, 500); // over the panel, which takes the focus
         },
         true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        auto* holder = new BaseWindow(panel.get(), "holder", 0, 0, 400, 300, 0);
        panel->AddChild(holder);
        holder->Show();
        auto* c = new ComboBox(holder, 70, 0, 100, 100, 150, 20, 200, nullptr, nullptr, "cbbutton.bmp", 20, 0);
        c->Show();
        for (int i = 0; i < 5; ++i)
            c->AddItem(("item " + std::to_string(i)).c_str());
        auto* field = new EditBox(panel.get(), 71, 100, 400, 100, 20, nullptr, nullptr, 0, 0);
        field->focusOnHover = 0;
        field->Show();
        Point(240, 110); // the drop button, which takes the focus
        Down(240, 110);
        Up(240, 110);
        ASSERT_TRUE(c->IsOpen());
        panel->Draw(0);
        ASSERT_TRUE(c->IsOpen());
        k.act(c, holder, field);
        panel->Draw(0); // the next frame
        EXPECT_EQ(c->IsOpen(), k.staysOpen);
        if (!k.staysOpen) {
            EXPECT_TRUE(c->list->IsConcealed());
            EXPECT_EQ(c->button->GetFrameIndex(), 0); // the drop button is up again
            EXPECT_EQ(c->button->pressed, 0);
        }
        delete holder;
        delete field;
        ResetDispatchState();
    }
}

TEST_F(ComboBoxes, TheListOpensUnderTheBoxWhereverTheBoxWentAfterItWasMade)
{
    struct Case {
        const char* what;
        int32_t boxX, boxY;     // the box moved within the panel, or -1
        int32_t panelX, panelY; // the panel moved, or -1
        int32_t listHeight;     // what the list may be once open
    };
    const Case cases[] = {
        {"the box moved up", 100, 20, -1, -1, 2 * 12},
        {"the box moved down near the screen's bottom", 100, 570, -1, -1, 600 - 589},
        {"the box's panel moved", -1, -1, 40, 90, 2 * 12},
    };
    for (const Case& c : cases) {
        ComboBox* box = Make(0, 200, 200);
        box->AddItem("Harrier");
        box->AddItem("Lynx");
        if (c.boxX >= 0)
            box->MoveWindow(c.boxX, c.boxY, -1, -1);
        if (c.panelX >= 0)
            panel->MoveWindow(c.panelX, c.panelY, -1, -1);
        box->ToggleList(false);
        ASSERT_TRUE(box->IsOpen()) << c.what;
        EXPECT_EQ(box->list->x, box->x) << c.what;
        EXPECT_EQ(box->list->y, box->y + box->h - 1) << c.what; // its top row is the box's bottom row
        EXPECT_LE(box->list->y + box->list->h, 600) << c.what;
        EXPECT_GE(box->list->h, std::min(c.listHeight, 2 * 12)) << c.what;
        box->ToggleList(false);
        if (c.panelX >= 0)
            panel->MoveWindow(0, 0, -1, -1);
        delete box;
    }
}

TEST_F(ComboBoxes, UnderAScaledWindowEachPartTakesTheScaleOnce)
{
    panel->scaled = 1;
    const struct {
        int32_t width, height;
    } screens[] = {{640, 480}, {1024, 768}};
    for (const auto& s : screens) {
        SetDesignScale(s.width, 800, s.height, 600);
        const auto sx = [&](int32_t v) { return v * s.width / 800; };
        const auto sy = [&](int32_t v) { return v * s.height / 600; };
        ComboBox* c = Make(0, 100);
        c->AddItem("Alpha");
        EXPECT_EQ(c->x, sx(100)) << s.width;
        EXPECT_EQ(c->w, sx(150)) << s.width;
        EXPECT_EQ(c->h, sy(20)) << s.width;
        // The text part and the drop button share the box's width; the list is as wide as the box.
        EXPECT_EQ(c->text->w, sx(130)) << s.width;
        EXPECT_EQ(c->text->h, c->h) << s.width;
        EXPECT_EQ(c->button->x - c->x, c->text->w) << s.width;
        EXPECT_LE(c->button->x + c->button->w, c->x + c->w) << s.width;
        EXPECT_EQ(c->list->w, c->w) << s.width;
        // The drop button opens the list where it is drawn.
        Down(c->x + c->w - 2, c->y + c->h / 2);
        Up(c->x + c->w - 2, c->y + c->h / 2);
        EXPECT_TRUE(c->IsOpen()) << s.width;
        c->CloseList();
        delete c;
    }
}
