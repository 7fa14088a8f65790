// A sonar screen's table: the row of buttons to the six sonar stations, their group, then the
// screen's own elements in the order given.
#include <gtest/gtest.h>

#include <cstring>

#include "stations/frame/StationFrame.h"

namespace {

// Checks the table that SonarScreenTable builds: six button rows, a group row that points at the
// caller's member ids, then the caller's own rows. The first test passes no own rows and looks at
// the contents; the second passes two and looks at where they land.
TEST(SonarScreenTable, TheSixStationButtonsLieAlongTheTopInTheRowsOrderWithTheirCaptions)
{
    // These ids are in another order than the buttons: 9030 is fifth here but third along the row.
    // The button order must not come from this array.
    int32_t members[6] = {9040, 9050, 9010, 9020, 9030, 9060};
    const char* const bitmaps[6] = {"a.bmp", "b.bmp", "c.bmp", "d.bmp", "e.bmp", "f.bmp"};
    const std::vector<WidgetDefinition> table = SonarScreenTable(members, bitmaps, {31, 32, 33, 34, 35, 36}, {});
    ASSERT_EQ(table.size(), 7u);
    struct Case {
        int32_t id, x, tip;
    };
    // From 470 and 28, x grows by 50 and the tip by 1 a button, so the sixth has 720 and 33.
    const Case cases[6] = {{9040, 470, 28}, {9050, 520, 29}, {9030, 570, 30}, {9010, 620, 31}, {9020, 670, 32}, {9060, 720, 33}};
    for (int32_t i = 0; i < 6; ++i) {
        const WidgetDefinition& d = table[static_cast<size_t>(i)];
        EXPECT_EQ(d.id, cases[i].id) << i;
        EXPECT_EQ(d.x, cases[i].x) << i;
        EXPECT_EQ(d.y, 15) << i;
        EXPECT_EQ(d.width, 31 + i) << i;
        EXPECT_EQ(d.toolTip, cases[i].tip) << i;
        EXPECT_EQ(d.type, 5) << i;
        // Compared by address: the table keeps the caller's pointers, so the strings must outlive
        // it.
        EXPECT_EQ(d.text, bitmaps[i]) << i;
        ASSERT_NE(d.clickSound, nullptr);
        EXPECT_STREQ(d.clickSound, "SWO_WINSEL.WAV");
    }
    const WidgetDefinition& group = table[6];
    EXPECT_EQ(group.type, 10);
    EXPECT_EQ(group.id, 81);
    // The group also refers to the caller's array and does not copy it.
    EXPECT_EQ(group.widget, members);
    EXPECT_EQ(group.x, 6); // the member count
    EXPECT_EQ(group.y, 1); // the members are still ids
}

TEST(SonarScreenTable, TheScreensOwnElementsFollowInTheirOrder)
{
    int32_t members[6] = {};
    const char* const bitmaps[6] = {"", "", "", "", "", ""};
    WidgetDefinition first{}, second{};
    first.id = 13301;
    second.id = 13302;
    const std::vector<WidgetDefinition> table = SonarScreenTable(members, bitmaps, {1, 1, 1, 1, 1, 1}, {first, second});
    ASSERT_EQ(table.size(), 9u);
    EXPECT_EQ(table[7].id, 13301);
    EXPECT_EQ(table[8].id, 13302);
}

} // namespace
