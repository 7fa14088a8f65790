// Shades of a base colour and the lines of bevel frames.
#include "Pravel/Bevel.h"
#include "Pravel/ToolkitTesting.h"
#include "Pravel/Toolkit.h"

namespace {

// The bevel style is global to the library, so SetUp puts it back to 0; otherwise a style set by
// one test would turn the frames of the next.
class Bevels : public ::testing::Test {
protected:
    void SetUp() override
    {
        StartToolkitOn(layer);
        SetBevelStyle(0);
    }
    void TearDown() override { ShutdownWidgetLibrary(); }
    TestLayer layer;
};

// The lighter colour is A, as the kind names in the header assume.
constexpr uint32_t kA = 0xFFFFFF, kB = 0x404040;

} // namespace

TEST(Shades, ShadeColourScalesEachChannelAndHolds)
{
    struct Case {
        uint32_t colour;
        int32_t from, to;
        uint32_t want;
    };
    // The ratios run from 1/4 to 3. From 3 to 1 triples a channel, 0x10 to 0x30; from 1 to 0 is
    // (1/3) / (4/3), a quarter, 0x80 to 0x20; from 0 to 2 doubles 0xFF, which must stop at 0xFF
    // without spilling into the next byte.
    const Case cases[] = {
        {0x00C0C0C0, 0, 3, 0x00FFFFFF}, {0x00BFBFBF, 1, 3, 0x00404040}, {0x00BFBFBF, 2, 3, 0x007F7F7F},
        {0x00BFBFBF, 3, 3, 0x00BFBFBF}, {0x00102030, 3, 1, 0x00306090}, {0x00FF0000, 0, 2, 0x00FF0000},
        {0x00000300, 1, 3, 0x00000100}, {0x00808080, 1, 0, 0x00202020},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ShadeColour(c.colour, c.from, c.to), c.want) << std::hex << c.colour << " " << c.from << "->" << c.to;
}

TEST(Shades, BevelColoursOfABaseColour)
{
    uint32_t light, middle, dark, darkest;
    // Rounding shows here: 191 * 4 / 3 is 254.67 and gives 255, 191 * 2 / 3 is 127.33 and gives
    // 127, and 191 / 3 is 63.67 and gives 64.
    BevelColours(0xBFBFBF, 0, &light, &middle, &dark, &darkest);
    EXPECT_EQ(light, 0xFFFFFFu);
    EXPECT_EQ(middle, 0xBFBFBFu);
    EXPECT_EQ(dark, 0x7F7F7Fu);
    EXPECT_EQ(darkest, 0x404040u);
    BevelColours(0x404040, 1, &light, &middle, &dark, &darkest); // factors 2, 1.5, 1, 0.5
    EXPECT_EQ(light, 0x808080u);
    EXPECT_EQ(middle, 0x606060u);
    EXPECT_EQ(dark, 0x404040u);
    EXPECT_EQ(darkest, 0x202020u);
    // Passes if no output is written through a null pointer.
    BevelColours(0x123456, 1, nullptr, nullptr, nullptr, nullptr);
}

TEST_F(Bevels, RaisedFrameLightsTopAndLeftAndStepsInwards)
{
    DrawBevelEx(nullptr, kA, kB, 10, 20, 50, 40, 2, kBevelRaised, 0);
    // Stops the test here on a wrong count, because the loop below indexes eight lines.
    ASSERT_EQ(layer.lines.size(), 8u);
    struct Want {
        uint32_t colour;
        GxPoint a, b;
    };
    // Sides come in drawing order. The inner line of a side is one pixel in at both ends, so the
    // top goes from 50..10 at y 20 to 49..11 at y 21.
    const Want want[] = {
        {kA, {50, 20}, {10, 20}}, {kA, {49, 21}, {11, 21}}, // top, outer then inner
        {kA, {10, 20}, {10, 40}}, {kA, {11, 21}, {11, 39}}, // left
        {kB, {10, 40}, {50, 40}}, {kB, {11, 39}, {49, 39}}, // bottom
        {kB, {50, 40}, {50, 20}}, {kB, {49, 39}, {49, 21}}, // right
    };
    for (size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(layer.lines[i].colour, want[i].colour) << i;
        EXPECT_EQ(layer.lines[i].a.x, want[i].a.x) << i;
        EXPECT_EQ(layer.lines[i].a.y, want[i].a.y) << i;
        EXPECT_EQ(layer.lines[i].b.x, want[i].b.x) << i;
        EXPECT_EQ(layer.lines[i].b.y, want[i].b.y) << i;
    }
}

TEST_F(Bevels, KindsAndStylesChooseTheSideColours)
{
    struct Case {
        int32_t kind, style, width;
        // A frame of width 1 has one line per side, compared with the second entry; the table
        // gives both entries the same colour there.
        uint32_t top[2], left[2], bottom[2], right[2]; // outer and inner line colour of each side
    };
    const Case cases[] = {
        {kBevelSunken, 0, 2, {kB, kB}, {kB, kB}, {kA, kA}, {kA, kA}},
        {kBevelRaised, 0, 2, {kA, kA}, {kA, kA}, {kB, kB}, {kB, kB}},
        {kBevelRidge, 0, 2, {kA, kB}, {kA, kB}, {kB, kA}, {kB, kA}},
        {kBevelGroove, 0, 2, {kB, kA}, {kB, kA}, {kA, kB}, {kA, kB}},
        {kBevelRaised, 1, 2, {kA, kA}, {kB, kB}, {kB, kB}, {kA, kA}},
        {kBevelRidge, 0, 1, {kB, kB}, {kB, kB}, {kA, kA}, {kA, kA}}, // width 1: only inner lines
    };
    for (const Case& c : cases) {
        // Lines pile up across draws, so without this the count and the indexes below would
        // include the earlier cases.
        layer.lines.clear();
        DrawBevelEx(nullptr, kA, kB, 0, 0, 30, 30, c.width, c.kind, c.style);
        ASSERT_EQ(layer.lines.size(), static_cast<size_t>(4 * c.width));
        const uint32_t* sides[4] = {c.top, c.left, c.bottom, c.right};
        for (int side = 0; side < 4; ++side) {
            const size_t first = static_cast<size_t>(side * c.width);
            EXPECT_EQ(layer.lines[first].colour, sides[side][c.width == 1 ? 1 : 0]) << c.kind << " style " << c.style << " side " << side;
            EXPECT_EQ(layer.lines[first + static_cast<size_t>(c.width) - 1].colour, sides[side][1]) << c.kind << " side " << side;
        }
    }
}

TEST_F(Bevels, WidthIsHeldToHalfTheRectangle)
{
    // Twice 3 is not below the height of 4, so the width becomes (4 + 1) / 2 = 2, and four sides
    // of two lines make eight.
    DrawBevelEx(nullptr, kA, kB, 0, 0, 9, 3, 3, kBevelRaised, 0); // 10 x 4: width 2
    EXPECT_EQ(layer.lines.size(), 8u);
    layer.lines.clear();
    DrawBevelEx(nullptr, kA, kB, 0, 0, 2, 20, 5, kBevelRaised, 0); // 3 wide: width 2
    EXPECT_EQ(layer.lines.size(), 8u);
    layer.lines.clear();
    // Three draws that must add nothing: right edge left of the left edge, width 0, and a negative
    // width. One check at the end covers them together.
    DrawBevelEx(nullptr, kA, kB, 5, 0, 4, 10, 1, kBevelRaised, 0);
    DrawBevelEx(nullptr, kA, kB, 0, 0, 10, 10, 0, kBevelRaised, 0);
    DrawBevelEx(nullptr, kA, kB, 0, 0, 10, 10, -3, kBevelRaised, 0);
    EXPECT_TRUE(layer.lines.empty());
}

TEST_F(Bevels, LibraryStyleAndShadedBevels)
{
    SetBevelStyle(2);
    DrawBevel(nullptr, kA, kB, 0, 0, 10, 10, 1, kBevelRaised);
    EXPECT_EQ(layer.lines[0].colour, kB); // style 2 turns a raised frame round
    layer.lines.clear();
    DrawShadedBevel(nullptr, 0xBFBFBF, 0, 0, 0, 10, 10, 1, kBevelRaised, 0);
    EXPECT_EQ(layer.lines[0].colour, 0xFFFFFFu);
    EXPECT_EQ(layer.lines[3].colour, 0x404040u);
    SetBevelStyle(0);
}

TEST_F(Bevels, FrameLandsOnThePixels)
{
    GxImage3* target = layer.Filled(20, 20, 16, 0);
    // The image has 16 bits per pixel. Red 0x80 keeps its top five bits, 16, and 16 shifted up by
    // 11 is the 0x8000 expected on the bottom edge.
    DrawBevelEx(target, 0xFFFFFF, 0x000080, 2, 2, 17, 17, 2, kBevelRaised, 0);
    EXPECT_EQ(TestLayer::Pixel16(target, 10, 2), 0xFFFF);
    EXPECT_EQ(TestLayer::Pixel16(target, 10, 3), 0xFFFF);
    EXPECT_EQ(TestLayer::Pixel16(target, 10, 17), 0x8000);
    // The middle of the frame and the row just above it must keep the fill value, since the bevel
    // draws edges only.
    EXPECT_EQ(TestLayer::Pixel16(target, 10, 10), 0);
    EXPECT_EQ(TestLayer::Pixel16(target, 10, 1), 0);
    layer.FreeImage(target);
}
