// Edit boxes and tab groups: typing rules and filters, line breaks, keys passed on or handled,
// the change command, copy and paste through the shared buffer, mouse selection, numbers, and
// the Tab key moving through a group.
#include "Pravel/EditBox.h"

#include "Pravel/ControlsTesting.h"
#include "Pravel/TabGroup.h"

namespace {

// Checks edit boxes by calling their key handlers directly, or with mouse steps in panel
// coordinates, and then reading back the text, the focus and the commands recorded by the panel.
// Box places each box at 100, 100, Type feeds it bytes as plain keys, and Changes counts the
// change commands of one id. A separate suite runs tab groups on bare widgets without the fixture.
class EditBoxes : public ControlsTest {
protected:
    void SetUp() override
    {
        ControlsTest::SetUp();
        TestFont(); // advance 9 a character, 12 high
        panel->Show();
    }
    EditBox* Box(int32_t w = 200, int32_t style = 0, int32_t boxId = 30)
    {
        // Height 0 lets a single-line box size itself from the font; a box with a style is 60 high
        // and shows 4 rows.
        auto* b = new EditBox(panel.get(), boxId, 100, 100, w, style ? 60 : 0, nullptr, nullptr, 0, style);
        b->Show();
        return b;
    }
    static void Type(EditBox* b, const std::string& keys)
    {
        // unsigned char, so that \xe9 arrives as 233 and not as a negative code.
        for (unsigned char c : keys)
            b->WMChar(c, 0);
    }
    int32_t Changes(int32_t boxId = 30) const
    {
        int32_t n = 0;
        // The plain id sent by Tab and Enter does not match and is not counted.
        for (const Report& r : panel->commands)
            n += r.id == ((boxId << 16) | EditBox::kChangeCode) && r.value == 0;
        return n;
    }
};

} // namespace

TEST_F(EditBoxes, LineBreaksInAMultiLineBox)
{
    EditBox* b = Box(200, EditBox::kMultiLine);
    Type(b, "ab\rc");
    // The break counts as one character.
    EXPECT_EQ(b->GetTextLength(), 4);
    char out[16];
    EXPECT_EQ(b->GetText(out, sizeof out), 4);
    EXPECT_STREQ(out, "ab\nc");
    EXPECT_EQ(b->RowCount(), 2);
    char small[3];
    EXPECT_EQ(b->GetText(small, sizeof small), 2); // cut to the caller's buffer
    EXPECT_STREQ(small, "ab");
}

TEST_F(EditBoxes, FiltersAndLimits)
{
    struct Case {
        int32_t maxLength;
        int32_t numeric;
        const char* typed;
        const char* kept;
    };
    // The numeric filter looks at single characters, so "1-2-" is kept though it is no number. Of
    // the high codes 127 to 129 are dropped and 233 stays.
    const Case cases[] = {
        {3, 0, "abcd", "abc"},
        {-1, 1, "1a-2-x", "1-2-"},
        {-1, 0, "a\x7f\x80\x81z\xe9", "az\xe9"},
        {-1, 0, "x\x01y", "xy"},
    };
    for (const Case& c : cases) {
        EditBox* b = Box();
        b->SetMaxLength(c.maxLength);
        b->SetNumericOnly(c.numeric);
        Type(b, c.typed);
        EXPECT_EQ(b->GetText(), c.kept) << c.typed;
        delete b;
    }
}

TEST_F(EditBoxes, PasteTypesEachCharacterUnderTheRules)
{
    EditBox* source = Box(200, 0, 31);
    source->SetText("hello");
    source->Select(0, 4);
    source->WMChar('C', 5);
    EXPECT_EQ(EditBox::CopyBuffer(), "hello");
    EditBox* target = Box(200, 0, 32);
    target->SetMaxLength(3);
    target->WMChar(22, 5);
    EXPECT_EQ(target->GetText(), "hel");
    // 'h', 'e' and the first 'l' each send a command; the refused 'l' and 'o' send none.
    EXPECT_EQ(Changes(32), 3);
}

TEST_F(EditBoxes, EscapePassesToTheParentsAndOtherKeysAreHandled)
{
    EditBox* b = Box();
    // 65 and 112 do nothing in the box but still count as handled.
    for (int32_t key : {35, 36, 37, 38, 39, 40, 46, 65, 112, 13})
        EXPECT_EQ(b->WMKeyDown(key, 0), 1) << key;
    EXPECT_EQ(b->WMKeyDown(27, 0), 0);
    EXPECT_EQ(b->WMKeyUp(27, 0), 0);
    EXPECT_EQ(b->WMKeyUp(65, 0), 1);
    b->SetEditable(0);
    EXPECT_EQ(b->WMChar('a', 0), 0); // a box that cannot be edited takes no characters
}

TEST_F(EditBoxes, AFullFieldRefusesButASelectionIsReplaced)
{
    EditBox* b = Box(40);
    Type(b, "abcdefg");
    EXPECT_EQ(b->GetText(), "abcdef"); // "abcde" + 3 < 40, "abcdef" fills it
    // Selecting the 'a' lifts the full-field test; deleting it puts the caret at -1, so 'z' goes
    // in at the front.
    b->Select(0, 0);
    Type(b, "z");
    EXPECT_EQ(b->GetText(), "zbcdef");
}

TEST_F(EditBoxes, TheChangeCommandFollowsTypingBackspaceAndSetTextButNotDelete)
{
    EditBox* b = Box();
    Type(b, "abc");
    EXPECT_EQ(Changes(), 3);
    b->WMChar(8, 0);
    EXPECT_EQ(b->GetText(), "ab");
    EXPECT_EQ(Changes(), 4);
    // The caret goes to -1, so the next key takes the 'a'.
    b->WMKeyDown(36, 0); // home
    b->WMKeyDown(46, 0); // delete
    EXPECT_EQ(b->GetText(), "b");
    EXPECT_EQ(Changes(), 4);
    b->SetText("xyz");
    EXPECT_EQ(Changes(), 5);
    EXPECT_EQ(b->GetCaret(), 2);
    b->WMChar(8, 0);
    b->WMChar(8, 0);
    b->WMChar(8, 0);
    b->WMChar(8, 0); // nothing left to delete
    EXPECT_EQ(b->GetTextLength(), 0);
    // The fourth backspace must not take the caret below -1.
    EXPECT_EQ(b->GetCaret(), -1);
}

TEST_F(EditBoxes, EnterAndTabReportOrMoveThroughTheGroup)
{
    EditBox* b = Box();
    // No group yet, so Enter and Tab go to the parent.
    b->WMChar(13, 0);
    b->WMChar(9, 0);
    ASSERT_EQ(panel->commands.size(), 2u);
    EXPECT_EQ(panel->commands[0].value, 1);
    EXPECT_EQ(panel->commands[1].value, 0);
    EXPECT_EQ(panel->commands[1].id, 30);

    TabGroup group(3);
    EditBox* second = Box(200, 0, 33);
    group.Add(b);
    group.Add(second);
    SetFocusWindow(b);
    EXPECT_EQ(group.Current(), 0);
    b->WMChar(9, 0);
    EXPECT_EQ(GetFocusWindow(), second);
    // Moving within the group sends no command.
    EXPECT_EQ(panel->commands.size(), 2u);
    panel->children.Clear(); // the members go before the group
}

TEST_F(EditBoxes, NumbersInAndOut)
{
    EditBox* b = Box();
    // Not 0, so that the check shows the empty box really wrote its result.
    int32_t v = 7;
    EXPECT_EQ(b->GetInt(&v), 1);
    EXPECT_EQ(v, 0);
    b->SetText("abc");
    EXPECT_EQ(b->GetInt(&v), 0);
    b->SetInt(-42);
    EXPECT_EQ(b->GetInt(&v), 1);
    EXPECT_EQ(v, -42);
    b->SetDouble(2.5);
    EXPECT_EQ(b->GetText(), "2.50");
    double d = 0;
    EXPECT_EQ(b->GetDouble(&d), 1);
    EXPECT_DOUBLE_EQ(d, 2.5);
    b->SetText(std::string(70000, 'x').c_str());
    EXPECT_EQ(b->GetTextLength(), EditBox::kMaxText);
}

TEST_F(EditBoxes, ADragSelectsOnOneRowAndCopies)
{
    EditBox* b = Box();
    b->SetText("abcdef");
    // Characters start at x 3 and are 9 wide: 'b' is at 12..20, 'e' at 39..47.
    Down(100 + 14, 105);
    // Pixel 14 in the box hit 'b', index 1, and 42 hits 'e', index 4, so 2..3 is selected.
    Move(100 + 42, 105);
    Up(100 + 42, 105);
    EXPECT_TRUE(b->HasSelection());
    b->WMChar(3, 5);
    EXPECT_EQ(EditBox::CopyBuffer(), "cd"); // from after the anchor to before the end
    Type(b, "Z");
    EXPECT_EQ(b->GetText(), "abZef");
}

TEST(TabGroups, CapacityAndTheRingSkipsHiddenMembers)
{
    BaseWidget a(1, 0, 0, 10, 10), bee(2, 0, 0, 10, 10), c(3, 0, 0, 10, 10), d(4, 0, 0, 10, 10);
    a.visible = c.visible = 1;
    TabGroup group(3);
    EXPECT_EQ(group.Add(&a), 1);
    EXPECT_EQ(group.Add(&bee), 1);
    EXPECT_EQ(group.Add(&c), 1);
    // The group holds 3, so d is refused and its tabGroup stays null.
    EXPECT_EQ(group.Add(&d), 0);
    EXPECT_EQ(a.tabGroup, &group);
    EXPECT_EQ(d.tabGroup, nullptr);
    // A widget outside the group gives the number of members, 3 here and 0 for the empty group
    // below, not the capacity.
    EXPECT_EQ(group.IndexOf(&d), 3);
    EXPECT_EQ(group.IndexOf(&a), 0);
    // The ring passes over bee, which is not visible, and then wraps from c to a.
    group.FocusNext();
    EXPECT_EQ(GetFocusWindow(), &c);
    group.FocusNext();
    EXPECT_EQ(GetFocusWindow(), &a);

    TabGroup single(2);
    single.Add(&a);
    SetFocusWindow(nullptr);
    single.FocusNext();
    EXPECT_EQ(GetFocusWindow(), &a);
    TabGroup empty(2);
    EXPECT_EQ(empty.IndexOf(&a), 0);
    // Must return although there is no member to move to.
    empty.FocusNext();
    ResetDispatchState();
}
