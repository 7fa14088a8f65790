// Station lists: the grammar of "controllers.ini" on small files.
#include "Velmora/command/ControllerTable.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "Velmora/shell/DebugPrint.h"
#include "platform/DebugSink.h"

namespace {

// Small station lists are read through the fixture's Read into a fresh ControllerTable, and the
// definitions, groups and lookups that result are checked. The last test instead writes a real
// file and goes through LoadControllerDefinitions and the global table. SetUp turns debug output
// on so that capture can see the messages about skipped keys. TearDown turns it off again and
// frees the global table, so neither carries over into the next test.
class ControllerTableTest : public ::testing::Test {
protected:
    void SetUp() override { SetDebugOutput(true); }
    void TearDown() override
    {
        SetDebugOutput(false);
        FreeControllerDefinitions();
    }
    ControllerTable Read(const std::string& text, char letter = 'e')
    {
        ControllerTable table;
        table.Read(text, letter);
        return table;
    }
    platform::DebugCapture capture;
};

// Reduces a group to its file names in order, so one comparison checks content, count and order
// together.
std::vector<std::string> EntryFiles(const StationGroup& g)
{
    std::vector<std::string> files;
    for (const StationEntry& e : g.entries)
        files.push_back(e.file);
    return files;
}

TEST_F(ControllerTableTest, ReadsADefinitionWithGroupsColoursAndTextLibrary)
{
    const auto table = Read("; the sample boat\n"
                            "[Interface] \"SSX9\" 1201\n"
                            "[BitmapName] \"ssx9.bmp\"\n"
                            "[TEXTDLL] \"subtext\"\n"
                            "[Units] \"0\"\n"
                            "[Color] \"255,0,0\"\n[Color] \"0,255,0\"\n[Color] \"red\"\n"
                            "[DLL] \"Drovask.DLL\" \"GRP_HELM.bmp\" 6\n"
                            "[DLL] \"Periscope.DLL\"\n"
                            "[Nav] \"GRP_NAV.bmp\" 12\n"
                            "[DLL] \"Radar.DLL\"\n"
                            "[END]\n");
    ASSERT_EQ(table.definitions.size(), 1u);
    const ControllerDefinition& d = table.definitions[0];
    EXPECT_EQ(d.interfaceId, 1201);
    EXPECT_EQ(d.name, "SSX9");
    EXPECT_EQ(d.bitmapName, "ssx9.bmp");
    EXPECT_EQ(d.textLibrary, "SUBTEXTE.DLL");
    EXPECT_EQ(d.units, 0);
    // Red lands in the lowest byte: "255,0,0" is stored as 0x0000FF and "0,255,0" as 0x00FF00. The
    // word "red" has no numbers and still takes a place in the list, as 0.
    EXPECT_EQ(d.colours, (std::vector<uint32_t>{0x0000FF, 0x00FF00, 0}));
    ASSERT_EQ(d.groups.size(), 2u);
    EXPECT_EQ(d.groups[0].name, "GRP_HELM.bmp");
    EXPECT_EQ(d.groups[0].groupId, 6);
    EXPECT_EQ(EntryFiles(d.groups[0]), (std::vector<std::string>{"Drovask.DLL", "Periscope.DLL"}));
    EXPECT_EQ(d.groups[1].groupId, 12);
    // [Nav] opens group 12 and puts an entry "NAV" in it. Radar.DLL gives no group of its own, so
    // it joins the group opened last.
    EXPECT_EQ(EntryFiles(d.groups[1]), (std::vector<std::string>{"NAV", "Radar.DLL"}));
    EXPECT_EQ(d.groups[0].entries[0].stationId, 0);
    EXPECT_EQ(d.groups[0].entries[0].second, -1);
}

TEST_F(ControllerTableTest, TextLibraryNameTakesTheLanguageLetter)
{
    struct Case {
        const char* written;
        char letter;
        const char* stored;
    };
    // The stored name is the written one in upper case, without its ".dll" endings, then the
    // letter, then ".DLL": "a.dll.dll" with 'f' gives "AF.DLL". The 18 characters of the fourth
    // name pass, and 20 leave the field empty.
    const Case cases[] = {
        {"subtext", 'e', "SUBTEXTE.DLL"},
        {"SubText.dll", 'g', "SUBTEXTG.DLL"},
        {"a.dll.dll", 'f', "AF.DLL"},
        {"nineteen_character", 'e', "NINETEEN_CHARACTERE.DLL"},
        {"twenty_characters_xx", 'e', ""},      // 20 characters: ignored
        {"..\\outside", 'e', ""},              // not a bare name
    };
    for (const Case& c : cases) {
        const auto table = Read(std::string("[Interface] \"S\" 1 [TEXTDLL] \"") + c.written + "\"", c.letter);
        ASSERT_EQ(table.definitions.size(), 1u);
        EXPECT_EQ(table.definitions[0].textLibrary, c.stored) << c.written;
    }
}

TEST_F(ControllerTableTest, KeysOutsideADefinitionAndUnknownWordsAreSkipped)
{
    const auto table = Read("[DLL] \"Early.DLL\" \"G\" 1\n"
                            "[interface] \"Lower\" 5\n"
                            "[Interface] \"A\" 7\n"
                            "[DLL] \"Orphan.DLL\"\n"
                            "[Nav] \"GRP_NAV.bmp\" 12\n"
                            "[END]\n"
                            "[DLL] \"After.DLL\" \"G\" 2\n"
                            "[Color] \"1,2,3\"\n"
                            "[Interface] \"A\" 7\n"
                            "[Interface] \"B\" 65543\n");
    // The two definitions with id 7 and the one with 65543 are kept. Key words are case-sensitive,
    // so "[interface]" opens nothing.
    ASSERT_EQ(table.definitions.size(), 3u);
    const ControllerDefinition& a = table.definitions[0];
    ASSERT_EQ(a.groups.size(), 1u); // the orphan came before any group
    EXPECT_EQ(EntryFiles(a.groups[0]), (std::vector<std::string>{"NAV"}));
    // The colour comes after [END], when no definition is open, so it is not added to the one just
    // closed.
    EXPECT_TRUE(a.colours.empty());
    EXPECT_NE(capture.Text().find("Invalid key word: \"[interface]\""), std::string::npos);
    EXPECT_NE(capture.Text().find("Orphan.DLL"), std::string::npos);
    // A repeated id: the first definition answers; ids compare as 16 bits.
    EXPECT_EQ(table.Find(7), &table.definitions[0]);
    EXPECT_EQ(table.Find(7 + 65536), &table.definitions[0]);
    // 65543 is 65536 + 7, so its low 16 bits are 7 and the search stops at the first "A" before it
    // reaches "B".
    EXPECT_EQ(table.Find(65543)->name, "A");
    EXPECT_EQ(table.Find(8), nullptr);
}

TEST_F(ControllerTableTest, OverlongAndUnsafeNamesAreRefused)
{
    const std::string longName(262, 'n');
    const auto table = Read("[Interface] \"" + longName + "\" 3 [DLL] \"X.DLL\" \"G\" 1 [END]\n"
                            "[Interface] \"../up\" 4 [END]\n"
                            "[Interface] \"" + std::string(261, 'm') + "\" 5\n"
                            "[BitmapName] \"twenty_characters_xx\"\n"
                            "[DLL] \"twenty_characters.DLL\" \"G\" 1\n"
                            "[DLL] \"sub/Radar.DLL\" \"G\" 2\n"
                            "[DLL] \"Radar.DLL\" \"twenty_characters_gg\" 3\n"
                            "[DLL] \"Sonar.DLL\" \"G\" 4\n");
    // A refused interface name drops its whole definition: 262 characters and "../up" are refused,
    // while 261 characters pass.
    ASSERT_EQ(table.definitions.size(), 1u);
    const ControllerDefinition& d = table.definitions[0];
    EXPECT_EQ(d.interfaceId, 5);
    EXPECT_EQ(d.bitmapName, "");
    ASSERT_EQ(d.groups.size(), 1u);
    // The first three [DLL] lines fail on a 21-character file name, a path in the file name and a
    // 20-character group name. None of them opens a group, so group 4 is the first.
    EXPECT_EQ(d.groups[0].groupId, 4);
    EXPECT_EQ(EntryFiles(d.groups[0]), (std::vector<std::string>{"Sonar.DLL"}));
}

TEST_F(ControllerTableTest, TruncatedFilesEndQuietly)
{
    // Nothing is expected of these results; the check is that each cut-off text returns from Read
    // at all.
    for (const char* text : {"[Interface]", "[Interface] \"A", "[Interface] \"A\"", "[DLL] \"", "[Color] \"1,2",
                             "[Interface] \"A\" 1 [DLL] \"X.DLL\" \"G\"", "[Interface] \"A\" -", ";"}) {
        const auto table = Read(text);
        (void)table;
    }
    const auto partial = Read("[Interface] \"A\" 1 [DLL] \"X.DLL\" \"G\"");
    ASSERT_EQ(partial.definitions.size(), 1u);
    EXPECT_TRUE(partial.definitions[0].groups.empty()); // two values of three, and no group to join
}

TEST_F(ControllerTableTest, LoadNeedsTheFileAndAKnownClass)
{
    std::remove("controllers.ini"); // left by an earlier run of this test in its folder
    EXPECT_FALSE(LoadControllerDefinitions(".", 'e', [](int32_t) -> const void* { return nullptr; }));
    ASSERT_NE(GetControllerTable(), nullptr);
    EXPECT_TRUE(GetControllerTable()->definitions.empty());
    std::ofstream("controllers.ini") << "[Interface] \"A\" 3 [END] [Interface] \"B\" 4 [END]\n";
    // Static, so the lambda below can return its address without a capture. Only null or not null
    // matters here.
    static const int known = 0;
    EXPECT_FALSE(LoadControllerDefinitions(".", 'e', [](int32_t) -> const void* { return nullptr; }));
    FreeControllerDefinitions();
    EXPECT_TRUE(LoadControllerDefinitions(".", 'e', [](int32_t n) -> const void* { return n == 4 ? &known : nullptr; }));
    EXPECT_FALSE(GetControllerTable()->IsKnownInterface(3));
    EXPECT_TRUE(GetControllerTable()->IsKnownInterface(4));
    EXPECT_FALSE(GetControllerTable()->IsKnownInterface(5));
}

} // namespace
