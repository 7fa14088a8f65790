// "editor.ini": reading, writing, the recent-file list's rules and the names it refuses.
#include "Velmora/editor/EditorSettings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Velmora/shell/DebugPrint.h"
#include "platform/DebugSink.h"

namespace {

using Names = std::vector<std::string>;

TEST(EditorSettings, ReadsWhatItWrites)
{
    EditorSettings s;
    // Each name goes to the front, so the one added last is written first.
    s.AddRecent("b.mu", false);
    s.AddRecent("a.mup", false);
    s.fullOptions = true;
    EXPECT_EQ(s.Write(), "[FILE] \"a.mup\"\n[FILE] \"b.mu\"\n[FULLOPTIONS] 1\n");
    EditorSettings back;
    back.Read(s.Write());
    EXPECT_EQ(back.recent, s.recent);
    EXPECT_TRUE(back.fullOptions);
    back.fullOptions = false;
    EXPECT_EQ(back.Write(), "[FILE] \"a.mup\"\n[FILE] \"b.mu\"\n");
}

TEST(EditorSettings, KeepsFiveNewestFirstWithoutRepeats)
{
    EditorSettings s;
    // The second "2.mu" is refused and does not move up. Had it moved to the front, the list would
    // end in "2.mu" instead of "3.mu".
    for (const char* name : {"1.mu", "2.mu", "3.mu", "2.mu", "4.mu", "5.mu", "6.mu", "7.mu"})
        s.AddRecent(name, false);
    EXPECT_EQ(s.recent, (Names{"7.mu", "6.mu", "5.mu", "4.mu", "3.mu"}));
    EXPECT_FALSE(s.AddRecent("5.mu", false));
    for (const char* outside : {"../x.mu", "/tmp/x.mu", "a/b.mu", ""})
        EXPECT_FALSE(s.AddRecent(outside, false)) << outside;
    s.MoveToFront(2);
    EXPECT_EQ(s.recent, (Names{"5.mu", "7.mu", "6.mu", "4.mu", "3.mu"}));
    // An index past the end is ignored, so the order stays.
    s.MoveToFront(9);
    EXPECT_EQ(s.recent.front(), "5.mu");
}

TEST(EditorSettings, ANameTheFileCouldNotHoldIsRefused)
{
    EditorSettings s;
    s.AddRecent("plain.mu", false);
    // Quotes in the middle, alone and at the end: the reader would take each as the end of the
    // name.
    for (const char* name : {"a\"b.mu", "\"", "end\""})
        EXPECT_FALSE(s.AddRecent(name, false)) << name;
    EditorSettings back;
    back.Read(s.Write());
    EXPECT_EQ(back.recent, Names{"plain.mu"});
}

TEST(EditorSettings, ReadsWordByWord)
{
    // The cases compare the reported messages too, so debug output has to be on while they run.
    SetDebugOutput(true);
    struct Case {
        const char* text;
        Names recent;
        bool full;
        // Counts the words reported as invalid. "[RECENT] \"a.mu\"" gives two, since the name
        // after an unknown key is read as a word of its own; an unterminated name gives one, the
        // text after its quote.
        int unknown;
    } cases[] = {
        {"[FILE] \"a.mu\"\n[FILE] \"b b.mu\"\n", {"a.mu", "b b.mu"}, false, 0},
        {"[FILE] \"a.mu\" ; [FILE] \"b.mu\"\n[FILE] \"c.mu\"", {"a.mu", "c.mu"}, false, 0},
        {";comment [FULLOPTIONS] 1\n[FULLOPTIONS] 2", {}, true, 0},
        {"[FULLOPTIONS] 0 [FILE] \"a.mu\"", {"a.mu"}, false, 0},
        {"[RECENT] \"a.mu\" [FILE] \"b.mu\"", {"b.mu"}, false, 2},
        {"[FILE] \"a.mu\" [FILE] \"a.mu\"", {"a.mu"}, false, 0},
        {"[FILE] \"1\" [FILE] \"2\" [FILE] \"3\" [FILE] \"4\" [FILE] \"5\" [FILE] \"6\"", {"1", "2", "3", "4", "5"}, false, 0},
        // Names that would lead out of the scenario folder, or none at all.
        {"[FILE] \"../../etc/passwd\" [FILE] \"/tmp/x.mu\" [FILE] \"sub\\\\x.mu\" [FILE] \"\" [FILE] \"ok.mu\"", {"ok.mu"}, false, 1},
        {"[FILE] \"unterminated", {}, false, 1},
        {"[FULLOPTIONS]", {}, false, 0},
    };
    for (const Case& c : cases) {
        // A new capture for each case, so messages from one do not count in the next.
        platform::DebugCapture capture;
        EditorSettings s;
        s.Read(c.text);
        EXPECT_EQ(s.recent, c.recent) << c.text;
        EXPECT_EQ(s.fullOptions, c.full) << c.text;
        std::string expected;
        for (int i = 0; i < c.unknown; ++i)
            expected += "QUOREL: Invalid key word!\n";
        EXPECT_EQ(capture.Text(), expected) << c.text;
    }
    SetDebugOutput(false);
}

TEST(EditorSettings, AnEmptyListLeavesTheFileAsItWas)
{
    // A file left by an earlier run would make the check for its absence fail.
    std::filesystem::remove("editor_settings.ini");
    EditorSettings s;
    ASSERT_TRUE(WriteEditorSettings("editor_settings.ini", s));
    EXPECT_FALSE(std::filesystem::exists("editor_settings.ini"));
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // next call.
    std::ofstream("editor_settings.ini") << "[FILE] \"kept.mu\"\n";
    ASSERT_TRUE(WriteEditorSettings("editor_settings.ini", s));
    EditorSettings back;
    ASSERT_TRUE(ReadEditorSettings("editor_settings.ini", back));
    EXPECT_EQ(back.recent, Names{"kept.mu"});
    s.AddRecent("new.mu", false);
    ASSERT_TRUE(WriteEditorSettings("editor_settings.ini", s));
    // The settings are reset before the read, because reading adds to the list and "kept.mu" would
    // otherwise still be in it.
    ASSERT_TRUE(ReadEditorSettings("editor_settings.ini", back = EditorSettings{}));
    EXPECT_EQ(back.recent, Names{"new.mu"});
    EXPECT_FALSE(ReadEditorSettings("no_such_editor.ini", back));
}

} // namespace
