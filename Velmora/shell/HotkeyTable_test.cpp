// Key bindings: key codes from key messages, configuration strings, lookups, names, editing and
// "Hotkeys.txt".
#include "Velmora/shell/HotkeyTable.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/window/WindowMessages.h"

namespace {

// Builds key message parameters by hand and checks the codes, lookups, edits, names and text list
// that come out of them. The helper puts the scan code from bit 16 up and the extended flag in bit
// 24, the same places the table reads them from. Each test makes its own table, so tracked Alt
// keys and open edits do not carry over between tests. The last test also writes to disk, under
// the build directory.
intptr_t KeyData(int32_t scanCode, bool extended) { return static_cast<intptr_t>(scanCode << 16 | (extended ? 1 << 24 : 0)); }

const uint8_t kUp = 0, kDown = 0x80;

} // namespace

TEST(Hotkeys, KeyCodesFromKeyMessages)
{
    HotkeyTable table;
    struct Case {
        int32_t scanCode;
        bool extended;
        uint8_t shift, ctrl, alt;
        int32_t code;
    };
    // Expected codes are sums of the bases: 7032 is 1000 + 2000 + 4000 + 32, and 5046 is 1000 +
    // 4000 + 46. The two rows for scan code 72 differ only in the extended flag, which accounts
    // for the 500 between them.
    const Case cases[] = {
        {23, false, kUp, kDown, kUp, 2023},    // Ctrl+I
        {57, false, kUp, kUp, kUp, 57},        // Space
        {72, true, kUp, kUp, kUp, 572},        // Up of the cursor block
        {72, false, kUp, kUp, kUp, 72},        // keypad 8
        {32, false, kDown, kDown, kDown, 7032}, // Alt+Ctrl+Shift+D
        {46, false, kDown, kUp, kDown, 5046},
    };
    for (const Case& c : cases)
        EXPECT_EQ(table.MakeKeyCode(KeyData(c.scanCode, c.extended), &c.shift, &c.ctrl, &c.alt), c.code) << c.scanCode;
}

TEST(Hotkeys, GermanModeTakesTheTrackedAltKeys)
{
    HotkeyTable german(true);
    const uint8_t up = 0, down = 0x80;
    german.TrackAltKey(KeyData(56, true), true);
    EXPECT_EQ(german.MakeKeyCode(KeyData(16, false), &up, &up, &up), 8016) << "right Alt adds 8000";
    // The right Alt must be released first, since both flags add up: with it still held the next
    // code would be 14016 instead of 2000 + 4000 + 16 = 6016.
    german.TrackAltKey(KeyData(56, true), false);
    german.TrackAltKey(KeyData(56, false), true);
    EXPECT_EQ(german.MakeKeyCode(KeyData(16, false), &up, &down, &up), 6016) << "left Alt is 4000; the Alt argument is ignored";
}

TEST(Hotkeys, ConfigurationStringsChangeOnlyTheRowsTheyName)
{
    HotkeyTable table;
    // Covers both ways of leaving a table alone, an empty string and a null pointer. The second
    // string belongs to the general table, whose first row is 2.
    const char* strings[4] = {"", "44 x", "", nullptr};
    table.LoadFromConfig(strings);
    EXPECT_EQ(table.GetKey(0), 2023) << "an empty string keeps the defaults";
    EXPECT_EQ(table.GetKey(2), 44);
    EXPECT_EQ(table.GetKey(3), 0) << "text that does not parse gives 0";
    EXPECT_EQ(table.GetKey(4), 78) << "rows past the string keep their codes";
    EXPECT_EQ(table.ConfigString(1).substr(0, 8), "44 0 78 ");
}

TEST(Hotkeys, FindKeyAnswersTheFirstRowInTableOrder)
{
    HotkeyTable table;
    EXPECT_EQ(table.FindKey(57, 0), 1);
    EXPECT_EQ(table.FindKey(57, 4), 1);
    EXPECT_EQ(table.FindKey(32, 4), 13) << "D, the screenshot";
    EXPECT_EQ(table.GetCommandId(13), 1085);
    // The same key has two numbers: row 45 in the joint list is row 45 - 43 = 2 within the map
    // table.
    EXPECT_EQ(table.FindKey(572, 2), 2) << "within the map table";
    EXPECT_EQ(table.FindKey(572, 4), 45);
    EXPECT_EQ(table.FindKey(572, 1), -1);
    table.BeginEdit();
    table.SetKey(50, 32);
    EXPECT_EQ(table.FindKey(32, 4), 13) << "with two rows on one key the first wins";
    // Moves the first holder of key 32 to a code no other row has, so that the search goes on to
    // row 50.
    table.SetKey(13, 9999);
    EXPECT_EQ(table.FindKey(32, 4), 50) << "lookups read the edit copy while editing";
    table.EndEdit();
    EXPECT_EQ(table.FindKey(32, 4), 13) << "an edit that is not applied changes nothing";
}

TEST(Hotkeys, AKeyMessageCallsItsBoundCommandOnlyWhenDown)
{
    HotkeyTable table;
    // The last case below depends on scan code 100 being unbound, so this is checked first.
    ASSERT_EQ(table.FindKey(100, 4), -1);
    const struct {
        int32_t scanCode;
        bool down;
        int32_t command;
    } cases[] = {{32, true, 1085}, {32, false, 0}, {100, true, 0}};
    // BoundCommand reads Shift, Ctrl and Alt from the window layer here, so the expected commands
    // assume that none of them is held.
    for (const auto& c : cases)
        EXPECT_EQ(table.BoundCommand(KeyData(c.scanCode, false), c.down), c.command) << c.scanCode << (c.down ? " down" : " up");

    // The Alt keys are tracked through it, bound or not.
    HotkeyTable german(true);
    EXPECT_EQ(german.BoundCommand(KeyData(56, true), true), 0);
    EXPECT_EQ(german.MakeKeyCode(KeyData(16, false), &kUp, &kUp, &kUp), 8016);
    // The key up returns no command but must still clear the flag, which the next code of plain 16
    // proves.
    german.BoundCommand(KeyData(56, true), false);
    EXPECT_EQ(german.MakeKeyCode(KeyData(16, false), &kUp, &kUp, &kUp), 16);
}

TEST(Hotkeys, EditsApplyToTheLiveTablesAndTheirStrings)
{
    HotkeyTable table;
    table.SetKey(0, 1);
    EXPECT_EQ(table.GetKey(0), 2023) << "no edit under way";
    table.BeginEdit();
    table.SetKey(0, 2024);
    // Row 89 is the last row of the last table, so its code must come out as the final number of
    // the fourth string.
    table.SetKey(89, 87);
    std::string strings[4];
    table.ApplyEdit(strings);
    table.EndEdit();
    EXPECT_EQ(strings[0], "2024 57");
    EXPECT_EQ(strings[3].substr(strings[3].rfind(' ') + 1), "87");
    EXPECT_EQ(table.GetKeyForCommand(1001), 2024);
    table.BeginEdit();
    table.ResetEditToDefaults();
    // Resetting touches only the edit copy; applying is what carries the defaults to the live
    // rows.
    table.ApplyEdit(strings);
    EXPECT_EQ(table.GetKey(0), 2023);
}

TEST(Hotkeys, PadColumnFillsToSixTabStops)
{
    EXPECT_EQ(HotkeyTable::PadColumn(0), "\t\t\t\t\t\t");
    EXPECT_EQ(HotkeyTable::PadColumn(17), "\t\t\t\t");
    // Lengths 47 and 48 sit on either side of the limit: 47 / 8 = 5 leaves one tab, 48 / 8 = 6
    // leaves none.
    EXPECT_EQ(HotkeyTable::PadColumn(47), "\t");
    EXPECT_EQ(HotkeyTable::PadColumn(48), "");
}

TEST(Hotkeys, KeyNamesWithoutTexts)
{
    HotkeyTable table;
    char name[64];
    table.GetKeyName(572, name, sizeof name, false);
    EXPECT_STREQ(name, "Up");
    table.GetKeyName(57, name, sizeof name, true);
    EXPECT_STREQ(name, "Space");
    // A size of 2 holds one character and the terminator, the smallest buffer that can show this
    // name.
    table.GetKeyName(32, name, 2, false);
    EXPECT_STREQ(name, "D");
}

TEST(Hotkeys, HotkeysFileListsTheSpecialKeysFirst)
{
    const std::string dir = std::string(VELMORA_BINARY_DIR) + "/testtmp/hotkeys";
    std::filesystem::create_directories(dir);
    HotkeyTable table;
    ASSERT_TRUE(table.WriteHotkeysFile(dir));
    std::ifstream in(dir + "/Hotkeys.txt");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    ASSERT_EQ(lines.size(), 4u + 90u);
    // Without a text library the command texts are empty: the tabs and the key name remain.
    EXPECT_EQ(lines[1], "\t\t\t\t\t\tI");
    EXPECT_EQ(lines[2], "\t\t\t\t\t\tSpace");
    EXPECT_EQ(lines[3], "") << "the general keys' heading";
}
