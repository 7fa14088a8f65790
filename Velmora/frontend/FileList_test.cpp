// Mission listings: header values and titles, missions a session cannot fill, the reserved names.
#include "Velmora/frontend/FileList.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "Velmora/missions/Scenario.h"
#include "platform/FileIO.h"
#include "platform/dcl/Dcl.h"

// Feeds small texts and files to the listing code and compares the rows, values and answers that
// come back. The header scans and name tests work on strings alone; the two FileListing tests
// write real folders below the working directory, list them with a FileList and check the order.
// Those two set folder by hand, because the constructor points it at the install.
TEST(ScenarioHeaderScan, TitlesValuesAndWhereReadingStops)
{
    struct Case {
        const char* text;
        int32_t players;
        bool kept;
        const char* title;
        int32_t difficulty, playable, sides;
    };
    // In "[Name]" followed by "DIFFICULTY 3" the difficulty stays 0, because the title line ends
    // the scan. DIFFICULTY 9 is clamped to 4 and -4 to 0, and a keyword without a number counts as
    // 0.
    const Case cases[] = {
        {"[Name] Convoy\n", -1, true, "Convoy", 0, 0, 0},
        {"[Name]\nDIFFICULTY 3\n", -1, true, "", 0, 0, 0},
        {"[Name]", -1, true, "", 0, 0, 0},
        {"DIFFICULTY 9\nTOTALNUMSIDES 2\nNUMDRIVEABLES 2\nMISSIONTITLE\nBEGINTEXT\nCorran<R>Screen\nENDTEXT\n", -1, true, "Corran Screen", 4, 2, 2},
        {"NUMDRIVEABLES 2\n", 3, false, "", 0, 2, 0},
        {"NUMDRIVEABLES 3\n", 3, true, "", 0, 3, 0},
        {"VERSION 2\n", 3, true, "", 0, 0, 0},
        {"; DIFFICULTY 3\nENTITY 1 X\nDIFFICULTY 2\n", -1, true, "", 0, 0, 0},
        {"DIFFICULTY\nNUMDRIVEABLES x\nDIFFICULTY -4\n", -1, true, "", 0, 0, 0},
        {"MISSIONTITLE\nBEGINTEXT\nno end", -1, true, "no end", 0, 0, 0},
    };
    for (const Case& c : cases) {
        ScenarioHeader h;
        EXPECT_EQ(ScanScenarioHeader(c.text, c.players, h), c.kept) << c.text;
        EXPECT_EQ(h.title, c.title) << c.text;
        EXPECT_EQ(h.difficulty, c.difficulty) << c.text;
        // The refused text still reports 2, since the count is stored before it is compared with
        // the players.
        EXPECT_EQ(h.playable, c.playable) << c.text;
        EXPECT_EQ(h.sides, c.sides) << c.text;
    }
}

TEST(ScenarioHeaderScan, ALongLineIsCutNotOverrun)
{
    std::string text = "[Name] " + std::string(5000, 'x');
    ScenarioHeader h;
    ScanScenarioHeader(text, -1, h);
    // The line of 5007 characters is cut to 256, and "[Name] " takes 7 of them, leaving 249.
    EXPECT_EQ(h.title.size(), 256u - 7);
}

TEST(ReservedNames, DevicesWithAndWithoutExtension)
{
    // "console" begins like "con", but the whole name is compared. "aux.txt" is reserved only once
    // its extension is stripped.
    const struct {
        const char* name;
        bool strip, reserved;
    } cases[] = {{"aux.txt", true, true}, {"aux.txt", false, false}, {"COM1", false, true}, {"com0", false, false}, {"LPT9", false, true},
                 {"clock$", false, true}, {"console", false, false}, {"nul.ms", true, true}, {"Convoy", true, false}};
    for (const auto& c : cases)
        EXPECT_EQ(IsReservedDeviceName(c.name, c.strip), c.reserved) << c.name;
}

TEST(FreeDiskSpace, ZeroAlwaysFitsAndAFolderThatIsNotThereHasNone)
{
    EXPECT_TRUE(HasFreeDiskSpaceAt(".", 0));
    EXPECT_FALSE(HasFreeDiskSpaceAt("no-such-folder", 1));
    EXPECT_FALSE(HasFreeDiskSpaceAt(".", UINT64_MAX));
}

TEST(FileListing, ListsByPatternWithHeadersAndLeavesOutWhatItCannotUse)
{
    std::filesystem::create_directories("Scenario/Sub");
    auto put = [](const std::string& name, const std::string& text) { platform::WriteWholeFileAtomic("Scenario/" + name, text.data(), text.size()); };
    // With 3 players, a count of 1 drops b.ms and 2 drops two.ms; A.ms has 4 and stays.
    put("b.ms", "VERSION 2\nDIFFICULTY 3\nNUMDRIVEABLES 1\nMISSIONTITLE\nBEGINTEXT\nBravo\nENDTEXT\n");
    put("A.ms", "VERSION 2\nNUMDRIVEABLES 4\n");
    put("two.ms", "VERSION 2\nNUMDRIVEABLES 2\n");
    // Its extension keeps it from being opened in spite of readHeaders, so the content needs no
    // header.
    put("save.mss", "binary");
    put("noext", "x");
    // A packed mission that explodes past the cap is left out.
    std::vector<uint8_t> big(Scenario::kMaxFileBytes + 10, ' '), packed;
    ASSERT_TRUE(platform::ImplodeBuffer(big.data(), big.size(), packed));
    ASSERT_TRUE(platform::WriteWholeFileAtomic("Scenario/big.mup", packed.data(), packed.size()));
    const std::string small = "VERSION 2\n[Name] Packed\n";
    std::vector<uint8_t> smallPacked;
    ASSERT_TRUE(platform::ImplodeBuffer(small.data(), small.size(), smallPacked));
    ASSERT_TRUE(platform::WriteWholeFileAtomic("Scenario/small.mup", smallPacked.data(), smallPacked.size()));

    FileList list;
    list.folder = "Scenario";
    list.readHeaders = true;
    list.players = 3;
    list.List("ms");
    list.List(".mup");
    list.List("mss");
    list.SortByName(0);
    std::vector<std::string> names, titles;
    for (const auto& e : list.entries) {
        names.push_back(e.fileName);
        titles.push_back(e.title);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"A.ms", "save.mss", "small.mup"}));
    // A.ms and save.mss bring no title, so the file name without its extension stands in.
    EXPECT_EQ(titles, (std::vector<std::string>{"A", "save", "Packed"}));
    EXPECT_EQ(list.entries[1].rating, 'g');
    // A.ms holds 4 and the other two stay at 0, so it must come first.
    list.SortByValue(0);
    EXPECT_EQ(list.entries[0].fileName, "A.ms");
}

// Saved games list the last one written first, whatever their names or the folder's order.
TEST(FileListing, SavedGamesNewestFirst)
{
    std::filesystem::remove_all("Saves");
    std::filesystem::create_directories("Saves");
    // One clock reading serves all the files, so the two set 10 minutes back get equal times and
    // test the tie.
    const auto now = std::filesystem::file_time_type::clock::now();
    const struct {
        const char* name;
        int minutesAgo;
    } files[] = {{"MISSION 1.mss", 50}, {"MISSION 5.mss", 1}, {"MISSION 2.mss", 40}, {"MISSION 4.mss", 10}, {"MISSION 3.mss", 30}, {"b.mss", 10}};
    for (const auto& f : files) {
        const std::string path = std::string("Saves/") + f.name;
        ASSERT_TRUE(platform::WriteWholeFileAtomic(path, "x", 1));
        // Set after the write, which would otherwise leave the current time on the file.
        std::filesystem::last_write_time(path, now - std::chrono::minutes(f.minutesAgo));
    }
    FileList list;
    list.folder = "Saves";
    list.List("mss");
    list.SortByNewest(0);
    std::vector<std::string> names;
    for (const auto& e : list.entries)
        names.push_back(e.fileName);
    EXPECT_EQ(names, (std::vector<std::string>{"MISSION 5.mss", "b.mss", "MISSION 4.mss", "MISSION 3.mss", "MISSION 2.mss", "MISSION 1.mss"}))
        << "equal times in name order";
}
