// Mission text helpers: text blocks both ways, keyword tables, latitude and longitude, times.
#include "Velmora/missions/MissionText.h"

#include <gtest/gtest.h>

#include <fstream>

#include "Velmora/missions/ScenarioTextReader.h"
#include "Velmora/missions/TextBuffer.h"
#include "Velmora/shell/TextCatalog.h"
#include "Velmora/shell/TextLookup.h"

namespace {

// Checks the helpers against literal results, mostly ids and keywords that need no language
// library; the coordinate test loads a small one of its own and frees it. ReadBlock feeds a string
// through a reader and returns the block's text. With rest given it also reads the following word,
// which shows where the block left the reader.
std::string ReadBlock(const std::string& source, bool expectBegin, std::string* rest = nullptr)
{
    ScenarioTextReader reader(source.c_str());
    TextBuffer text;
    ReadTextBlock(reader, text, expectBegin);
    if (rest)
        reader.Word(*rest);
    return std::string(text.View());
}

TEST(TextBlock, ReadsLinesJoinedAndTurnsTheMarkerIntoALineBreak)
{
    struct Case {
        const char* source;
        bool expectBegin;
        const char* text;
        const char* next; // the word after the block
    };
    // The Windows case loses the carriage return of each line and its blank line, and the rest is
    // joined without a space.
    const Case cases[] = {
        {"BEGINTEXT\nfirst<R>\nsecond line\nENDTEXT\nEND", true, "first\nsecond line", "END"},
        {"BEGINTEXT\nkept<R>lost after the marker\nmore\nENDTEXT\n", true, "kept\nmore", ""},
        {"BEGINTEXT\r\nwindows\r\n\r\nlines\r\nENDTEXT\r\n", true, "windowslines", ""},
        // Without BEGINTEXT nothing but the one word is read.
        {"NOTTEXT\nstays\n", true, "", "stays"},
        // Already past BEGINTEXT (a goal's description).
        {"\ndescription\nENDTEXT\nEND\n", false, "description", "END"},
    };
    for (const Case& c : cases) {
        std::string next;
        EXPECT_EQ(ReadBlock(c.source, c.expectBegin, &next), c.text) << c.source;
        EXPECT_EQ(next, c.next) << c.source;
    }
}

TEST(TextBlock, LongTextIsWrittenInLinesThatReadBack)
{
    const std::string text(600, 'x');
    std::string out;
    WriteTextBlock(out, text.data(), static_cast<int32_t>(text.size()));
    // Breaks follow the characters at index 256 and 512; index 0 makes none, so the first line
    // holds 257, and 257 + 256 + 87 = 600.
    EXPECT_EQ(out, "BEGINTEXT\n" + std::string(257, 'x') + "\n" + std::string(256, 'x') + "\n" + std::string(87, 'x') + "\nENDTEXT\n");
    EXPECT_EQ(ReadBlock(out, true), text);

    // Two breaks in a row become two markers, so the empty line between them survives although
    // blank file lines are skipped.
    const std::string lines = "one\ntwo\n\nthree";
    out.clear();
    WriteTextBlock(out, lines.data(), static_cast<int32_t>(lines.size()));
    EXPECT_EQ(ReadBlock(out, true), lines);
}

TEST(KeywordTables, ReadAndWriteTheirWords)
{
    EXPECT_EQ(SearchPatternFromName("LADDERBOX"), 1);
    EXPECT_EQ(SearchPatternFromName(""), 11);
    EXPECT_EQ(SearchPatternFromName("ZIGZAG"), 12);
    EXPECT_STREQ(GetSearchPatternName(10), "PIMAREAWAYPOINTS");
    EXPECT_STREQ(GetSearchPatternName(11), "");
    EXPECT_EQ(EntityKindFromKeyword("SUBMARINE"), 3);
    EXPECT_EQ(EntityKindFromKeyword("subentity"), 3);
    // Kinds 0 and 5 are left out: their keyword is empty and reads back as 3.
    for (int32_t kind : {1, 2, 3, 4, 6, 7, 8, 9})
        EXPECT_EQ(EntityKindFromKeyword(GetEntityKindKeyword(kind)), kind);
    // Kind 5 has no keyword but still a text id, and so has every kind up to 15; from 16 on there
    // is no text at all.
    EXPECT_EQ(GetEntityKindTextId(5), 418);
    EXPECT_EQ(GetEntityKindTextId(15), 418);
    EXPECT_EQ(GetEntityKindText(16), nullptr);
    EXPECT_EQ(MissionRoleFromKeyword("STRIKE"), 3);
    EXPECT_EQ(MissionRoleFromKeyword("Strike"), 9);
    EXPECT_STREQ(GetMissionRoleKeyword(1), "ASUW");
    EXPECT_STREQ(GetMissionRoleKeyword(5), "");
    EXPECT_EQ(GetMissionRoleTextId(5), 418);
    EXPECT_EQ(ClampMonth(13), 1);
    EXPECT_EQ(ClampMonth(12), 12);
    EXPECT_EQ(ClampBottomType(5), 0);
    EXPECT_EQ(ClampBottomType(2), 2);
    EXPECT_EQ(GetMonthTextId(3), 430);
    EXPECT_EQ(GetBottomTypeTextId(2), 557);
    EXPECT_EQ(GetCategoryTextId(11), 514);
}

TEST(KeywordTables, GoalActionTextsAreTheGoalPanelsOwn)
{
    // The goal panel's action choice and the stored value meet through these ids.
    const struct { int32_t action, text; } cases[] = {{0, 1752}, {1, 1753}, {2, 1754}, {3, 1752}, {-1, 1752}};
    // Actions 3 and -1 lie outside the three entries and must get the first one's id.
    for (const auto& c : cases)
        EXPECT_EQ(GetGoalPanelTextId(c.action), c.text) << c.action;
}

TEST(LatLong, FormatsDegreesMinutesAndHemisphere)
{
    std::vector<uint8_t> catalog;
    ASSERT_TRUE(CompileTextCatalog("21 \"N\"\n22 \"S\"\n23 \"E\"\n24 \"W\"\n", catalog, nullptr));
    // The temporary stream closes at the end of this statement, so the catalog is written out
    // before the library is loaded.
    std::ofstream("Hemi.cat", std::ios::binary).write(reinterpret_cast<const char*>(catalog.data()), static_cast<std::streamsize>(catalog.size()));
    ASSERT_TRUE(LoadTextLibrary("Hemi.dll"));
    std::string lat, lon;
    FormatLatLong(-33.5, 151.25, lat, lon);
    EXPECT_EQ(lat, "33-30 S");
    EXPECT_EQ(lon, "151-15 E");
    FormatLatLong(5.0, -7.999, lat, lon);
    EXPECT_EQ(lat, "05-00 N");
    EXPECT_EQ(lon, "007-60 W"); // minutes round up without carrying
    FreeTextLibrary();

    EXPECT_DOUBLE_EQ(ParseLatLongText("33-30 S"), -33.5);
    EXPECT_DOUBLE_EQ(ParseLatLongText("151-15 E"), 151.25);
    // Only capital S and W negate, so the small w leaves 10 + 30 / 60 positive.
    EXPECT_DOUBLE_EQ(ParseLatLongText("10-30 w"), 10.5);
}

TEST(DayHourMinute, ParsesAndFormats)
{
    double seconds = -1;
    EXPECT_TRUE(ParseDayHourMinute("1:2:3", seconds));
    EXPECT_DOUBLE_EQ(seconds, 93780.0);
    // seconds still holds 93780 from the parse before, so the 0 below shows that a failed parse
    // resets it.
    EXPECT_FALSE(ParseDayHourMinute("5", seconds));
    EXPECT_DOUBLE_EQ(seconds, 0.0);
    // The extra 59.9 seconds do not fill a minute and vanish from the result.
    EXPECT_EQ(FormatDayHourMinute(93780.0 + 59.9), "01:02:03");
    EXPECT_EQ(FormatDayHourMinute(-5), "00:00:00");
}

} // namespace
