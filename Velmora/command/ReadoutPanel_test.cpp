// The navigation read-out: how ranges, route lengths, times and depths read, which values a
// contact without a fix hides, and that rows never overrun their fields or the panel.
#include "Velmora/command/ReadoutPanel.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

// Finds a row by its line number, not by its place in the vector, since the builders may leave
// gaps between lines. The pointer points into the vector passed in, so a temporary vector only
// suits a null check within the same statement.
const ReadoutRow* ReadoutRowAt(const std::vector<ReadoutRow>& rows, int32_t line)
{
    for (const ReadoutRow& r : rows)
        if (r.line == line)
            return &r;
    return nullptr;
}

// Values are cut, not rounded, and the limit applies to the number in the shown unit. In imperial,
// 9143 m is about 9998.9 yards and reads "9998", while 10,000 m is about 10,936 yards and reads
// "10" in thousands.
TEST(NavReadout, RangesSwitchToThousandsAtTenThousand)
{
    struct Case {
        double metres;
        bool metric;
        const char* text;
        // The text id of the unit: 985 metres, 984 kilometres, 1255 yards, 1655 thousands of
        // yards.
        int32_t unit;
    } cases[] = {
        {9999, true, "9999", 985},  {10000, true, "10", 984}, {0.9, true, "0", 985},
        {9000, false, "9842", 1255}, {10000, false, "10", 1655}, {9143, false, "9998", 1255},
    };
    for (const Case& c : cases) {
        const ReadoutValue v = FormatReadoutRange(c.metres, c.metric);
        EXPECT_EQ(v.text, c.text) << c.metres << " " << c.metric;
        EXPECT_EQ(v.unitText, c.unit) << c.metres << " " << c.metric;
    }
}

// 0.4 mile is 740.8 m or about 810.1 yards, so it reads "740" or "810". From one mile on the
// metric flag makes no difference and the fraction is dropped: 2.7 reads "2".
TEST(NavReadout, RouteLengthsBelowOneMileReadInMetresOrYards)
{
    struct Case {
        double miles;
        bool metric;
        const char* text;
        int32_t unit;
    } cases[] = {{0.4, false, "810", 1255}, {0.4, true, "740", 985}, {1.0, true, "1", 1064}, {2.7, false, "2", 1064}};
    for (const Case& c : cases) {
        const ReadoutValue v = FormatRouteLength(c.miles, c.metric);
        EXPECT_EQ(v.text, c.text) << c.miles;
        EXPECT_EQ(v.unitText, c.unit) << c.miles;
    }
}

// Seconds left over are dropped, so 86399 still reads "23:59" and 59 reads "00:00". At exactly
// 86400 the day field appears, and 90000 is one day and one hour.
TEST(NavReadout, TimeToGoReadsDaysOnlyFromADayOn)
{
    const std::pair<double, const char*> cases[] = {
        {90000, "01:01:00"}, {3600, "01:00"}, {-1, "--:--"}, {86399, "23:59"}, {86400, "01:00:00"}, {59, "00:00"}};
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(FormatTimeToGo(seconds), text) << seconds;
}

TEST(NavReadout, OwnDepthInMetresComesFromHeightAndLength)
{
    // The height is negative below the surface, and the depth comes out positive.
    EXPECT_EQ(FormatOwnDepthMetres(-100.3, 0), "100.0");
    ReadoutTexts texts;
    texts.metric = true;
    EntityReadout own;
    own.platformType = 1;
    own.ownShip = true;
    own.z = -100.3;
    // ownDepthFeet is left at 0 here, so a row reading 100.0 can only have taken its depth from z
    // and length.
    const auto rows = BuildEntityRows(own, texts, false);
    // Searches by content rather than by line. Comparing five characters lets unit text follow the
    // number.
    bool found = false;
    for (const ReadoutRow& r : rows)
        if (r.count == 2 && std::strncmp(r.text[1], "100.0", 5) == 0)
            found = true;
    EXPECT_TRUE(found);
}

// The texts stay imperial by default, so the depth row takes the displayed 312 feet as it is.
TEST(NavReadout, OwnShipRowsShowItsDisplayedFigures)
{
    ReadoutTexts texts;
    EntityReadout own;
    own.name = "Haldor";
    own.platformType = 1;
    own.ownShip = true;
    own.ownCourse = 45;
    own.ownSpeed = -8;
    own.ownDepthFeet = 312;
    own.damage = 20;
    const auto rows = BuildEntityRows(own, texts, false);
    ASSERT_NE(ReadoutRowAt(rows, 0), nullptr);
    EXPECT_STREQ(ReadoutRowAt(rows, 0)->text[0], "Haldor");
    ASSERT_NE(ReadoutRowAt(rows, 3), nullptr);
    EXPECT_STREQ(ReadoutRowAt(rows, 3)->text[1], "45");
    EXPECT_STRNE(ReadoutRowAt(rows, 4)->text[1], "");
    // atoi reads the leading number and ignores whatever unit text follows it.
    EXPECT_EQ(std::atoi(ReadoutRowAt(rows, 4)->text[1]), 8) << "speed astern reads as its size";
    EXPECT_EQ(std::atoi(ReadoutRowAt(rows, 5)->text[1]), 312);
    EXPECT_STREQ(ReadoutRowAt(rows, 6)->text[1], "20%");
    EXPECT_EQ(ReadoutRowAt(rows, 6)->colour[1], kReadoutRed);
    // A refresh leaves the name and class rows as they are.
    EXPECT_EQ(ReadoutRowAt(BuildEntityRows(own, texts, true), 0), nullptr);
}

// Bearing and range are given real values, so a row that ignored the missing fix would show them
// instead of dashes.
TEST(NavReadout, ContactWithoutFixHidesItsValuesButKeepsItsIdentity)
{
    ReadoutTexts texts;
    ContactReadout c;
    c.label = "S01";
    c.platformName = "Brenn";
    c.sensors = "T, S";
    c.fixed = false;
    c.bearing = 123;
    c.range = 4000;
    const auto rows = BuildContactRows(c, texts, 210);
    EXPECT_STREQ(ReadoutRowAt(rows, 0)->text[1], "S01");
    EXPECT_STREQ(ReadoutRowAt(rows, 4)->text[1], "Brenn");
    for (int32_t line : {10, 11}) {
        ASSERT_NE(ReadoutRowAt(rows, line), nullptr);
        EXPECT_STREQ(ReadoutRowAt(rows, line)->text[1], "---") << line;
        EXPECT_STREQ(ReadoutRowAt(rows, line)->text[3], "---") << line;
    }
    for (int32_t line : {12, 14})
        EXPECT_STREQ(ReadoutRowAt(rows, line)->text[1], "---") << line;
    EXPECT_STREQ(ReadoutRowAt(rows, 17)->text[1], "T, S");

    // Only the fix flag changes, so the numbers that now appear depend on it alone. 4000 m is
    // about 4374.5 yards, cut to 4374.
    c.fixed = true;
    const auto fixedRows = BuildContactRows(c, texts, 210);
    EXPECT_STREQ(ReadoutRowAt(fixedRows, 10)->text[1], "123");
    EXPECT_EQ(std::atoi(ReadoutRowAt(fixedRows, 10)->text[3]), 4374) << "4000 m in yards";
}

TEST(NavReadout, SensorListContinuesAfterCommasButStopsAtTheLastSlot)
{
    ReadoutTexts texts;
    ContactReadout c;
    for (int i = 0; i < 400; ++i)
        c.sensors += (i ? ", " : "") + std::string("Sensor") + std::to_string(i);
    const auto rows = BuildContactRows(c, texts, 120);
    int32_t highest = 0;
    for (const ReadoutRow& r : rows)
        highest = std::max(highest, r.line);
    // The panel keeps its rows in an array of kRows slots, so 49 is the highest line with a place.
    // Equality also shows that the list fills the panel instead of stopping early.
    EXPECT_EQ(highest, TextRowsPanel::kRows - 1);
    EXPECT_NE(ReadoutRowAt(rows, 18), nullptr);
}

// One byte of the field is kept for the terminating zero, so 300 characters become 199.
TEST(NavReadout, ColumnTextIsCutToItsField)
{
    ReadoutRow row;
    const std::string longName(300, 'x');
    row.Add(0, kReadoutValue, "%s", longName.c_str());
    EXPECT_EQ(std::strlen(row.text[0]), ReadoutRow::kTextSize - 1);
    // One column is already in use, so nine of these twelve calls are stored and the last three
    // must leave the row unchanged.
    for (int i = 0; i < 12; ++i)
        row.Add(i, kReadoutValue, "%d", i);
    EXPECT_EQ(row.count, ReadoutRow::kColumns);
}

// The spaces around the slash belong to neither half. Without a slash the whole text is the
// latitude and the longitude is "Unknown", but a lone slash gives two empty halves because the
// split did take place.
TEST(NavReadout, PositionLinesSplitAtTheirSlash)
{
    struct Case {
        const char* line;
        const char* latitude;
        const char* longitude;
    } cases[] = {{"57 10N / 005 20W", "57 10N", "005 20W"}, {"57 10N", "57 10N", "Unknown"}, {"", "Unknown", "Unknown"},
                 {"/", "", ""}};
    for (const Case& c : cases) {
        std::string lat, lon;
        SplitReadoutPosition(c.line, &lat, &lon);
        EXPECT_EQ(lat, c.latitude) << c.line;
        EXPECT_EQ(lon, c.longitude) << c.line;
    }
}

// Each mark kind's rows: the title, the position split into latitude and longitude, a ring's
// radius, a route's length to the waypoint and its time to go; no row beyond its own.
MarkReadout Mark(int32_t kind, const char* position, double radius, double miles, double seconds)
{
    MarkReadout m;
    m.kind = kind;
    m.position = position;
    m.ringRadius = radius;
    m.routeMiles = miles;
    m.secondsToGo = seconds;
    return m;
}

TEST(NavReadout, MarkRowsShowPositionRadiusAndRoute)
{
    ReadoutTexts texts;
    struct Case {
        MarkReadout mark;
        bool metric;
        std::vector<std::pair<int32_t, std::string>> values; // line, value column
    };
    // The first line has no slash, so the latitude and longitude come from the first two lines and
    // the depth line is ignored.
    const char* chart = "57-10 N\n005-20 W\nDepth 300 ft";
    // The radius is rounded to one decimal, 2.26 to "2.3", while lengths are cut. The trailing
    // space in an expected value marks where the number ends, so "3 " does not match "30".
    const std::vector<Case> cases = {
        {Mark(4, chart, 0, 0, -1), false, {{1, "57-10 N"}, {2, "005-20 W"}}},
        {Mark(4, "57-10 N", 0, 0, -1), false, {{1, "57-10 N"}, {2, "Unknown"}}},
        {Mark(4, "", 0, 0, -1), false, {{1, "Unknown"}, {2, "Unknown"}}},
        {Mark(5, "57 10N / 005 20W", 2.26, 0, -1), false, {{1, "57 10N"}, {2, "005 20W"}, {3, "2.3 "}}},
        {Mark(6, chart, 0, 3.0, 5400), false, {{1, "57-10 N"}, {2, "005-20 W"}, {3, "3 "}, {4, "01:30"}}},
        {Mark(6, chart, 0, 0.4, -1), true, {{3, "740 "}, {4, "--:--"}}},
        {Mark(6, chart, 0, 0.4, 90000), false, {{3, "810 "}, {4, "01:01:00"}}},
    };
    for (const Case& c : cases) {
        texts.metric = c.metric;
        const std::vector<ReadoutRow> rows = BuildMarkRows(c.mark, texts);
        const int32_t last = c.mark.kind == 4 ? 2 : c.mark.kind == 5 ? 3 : 4;
        ASSERT_EQ(rows.size(), static_cast<size_t>(last + 1)) << c.mark.kind;
        // The count alone would miss a row placed on a line beyond the kind's own.
        for (const ReadoutRow& r : rows)
            EXPECT_LE(r.line, last);
        ASSERT_NE(ReadoutRowAt(rows, 0), nullptr);
        EXPECT_EQ(ReadoutRowAt(rows, 0)->colour[0], kReadoutTitle);
        for (const auto& [line, value] : c.values) {
            const ReadoutRow* r = ReadoutRowAt(rows, line);
            ASSERT_NE(r, nullptr) << c.mark.kind << " line " << line;
            ASSERT_EQ(r->count, 2);
            // A radius's or a length's unit text follows its number.
            const std::string shown = r->text[1];
            // Latitude and longitude must match in full. Later lines are compared only over the
            // expected length, because a unit may follow.
            EXPECT_EQ(line <= 2 ? shown : shown.substr(0, value.size()), value) << shown << ": " << c.mark.kind << " line " << line;
            EXPECT_EQ(r->colour[1], kReadoutValue);
        }
    }
    EXPECT_TRUE(BuildMarkRows(Mark(7, chart, 0, 0, -1), texts).empty()) << "not a mark";
}

} // namespace
