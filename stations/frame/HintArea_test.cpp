// The tool-tip area row: its rectangle from two corners, its style and text.
#include <gtest/gtest.h>

#include "stations/frame/StationFrame.h"

namespace {

// Checks the widget record that HintArea builds from an id, two corners and a tip number. The
// corners come out as a position and a size, and the optional style and text fall back to
// defaults.
TEST(HintArea, TheRowCoversTheRectangleBetweenItsCornersAndShowsItsTip)
{
    struct Case {
        int32_t left, top, right, bottom, x, y, w, h;
    };
    // 340 to 470 gives a width of 130. Corners in the wrong order are not swapped: 30 to 20 gives
    // -10.
    const Case cases[] = {{340, 5, 470, 25, 340, 5, 130, 20}, {0, 0, 0, 0, 0, 0, 0, 0}, {30, 40, 20, 35, 30, 40, -10, -5}};
    for (const Case& c : cases) {
        const WidgetDefinition d = HintArea(13836, c.left, c.top, c.right, c.bottom, 13);
        EXPECT_EQ(d.type, 29);
        EXPECT_EQ(d.id, 13836);
        EXPECT_EQ(d.toolTip, 13);
        EXPECT_EQ(d.x, c.x);
        EXPECT_EQ(d.y, c.y);
        EXPECT_EQ(d.width, c.w) << c.left << "-" << c.right;
        EXPECT_EQ(d.height, c.h) << c.top << "-" << c.bottom;
    }
}

TEST(HintArea, ItsStyleIsMinusOneAndItHasNoTextUnlessGiven)
{
    const WidgetDefinition plain = HintArea(1, 0, 0, 10, 10, 5);
    EXPECT_EQ(plain.style, -1);
    EXPECT_EQ(plain.text, nullptr);
    // The text is compared by address, so the record must keep the caller's pointer and not a
    // copy.
    const char empty[] = "";
    const WidgetDefinition styled = HintArea(1, 0, 0, 10, 10, 5, 0, empty);
    EXPECT_EQ(styled.style, 0);
    EXPECT_EQ(styled.text, empty);
    EXPECT_EQ(styled.widget, nullptr);
    EXPECT_EQ(styled.clickSound, nullptr);
    EXPECT_EQ(styled.parameter, 0);
}

} // namespace
