// The pieces the picture windows share: colours as the display packs them, the fading ramp, the
// dial's bearings, the fading bearing ring and the press that leaving the window ends.
#include "stations/frame/DisplayWindow.h"

#include <gtest/gtest.h>

#include <vector>

#include "stations/frame/BearingRing.h"
#include "stations/frame/StationFrame.h"
#include "stations/testhost/NoStationHandlers.h"
#include "Velmora/graphics/GxLayer3D3D.h"
#include "stations/testhost/StationTestHost.h"

// The frame's station side, for the frame's objects linked into this test.
namespace {
WidgetDefinition g_noWidgets[1] = {};
const StationConstants g_noStation = {g_noWidgets, 0, nullptr, 0, 9999, "none", "none.bmp"};
} // namespace
// Stands outside the unnamed namespace because the frame's objects, compiled separately, must be
// able to link to it.
const StationConstants& GetStationConstants() { return g_noStation; }

namespace {

TEST(DisplayWindow, ColoursArePackedAsTheDisplayHasThemWithRedInTheLowByte)
{
    // 0x00BBGGRR in, 5-6-5 red-green-blue out.
    const uint32_t colours[5] = {0x000000FF, 0x0000FF00, 0x00FF0000, 0x00FFFFFF, 0};
    uint16_t packed[5] = {};
    ASSERT_TRUE(PackColours(TestServices::Get().Layer(), colours, 5, packed));
    // Red, 0xFF in the lowest input byte, lands in the top five bits as 0xF800, while blue goes
    // from the third byte to the lowest five bits as 0x001F.
    const uint16_t expected[5] = {0xF800, 0x07E0, 0x001F, 0xFFFF, 0};
    for (int32_t i = 0; i < 5; ++i)
        EXPECT_EQ(packed[i], expected[i]) << "colour " << i;
}

TEST(DisplayWindow, WithoutALayerNothingIsPacked)
{
    const uint32_t colours[1] = {0x00FFFFFF};
    // A mark that must survive the failed call.
    uint16_t packed[1] = {0x1234};
    EXPECT_FALSE(PackColours(nullptr, colours, 1, packed));
    EXPECT_EQ(packed[0], 0x1234);
}

TEST(DisplayWindow, TheRampScalesEachChannelByItsStepOverOneHundredAndOne)
{
    uint32_t palette[102] = {};
    // One entry past the ramp, which ends at 100; the mark shows that nothing is written beyond
    // it.
    palette[101] = 0xDEAD;
    FadeRamp(0x00FF8040, 0x00080000, palette);
    struct Case {
        int32_t index;
        uint32_t colour;
    };
    // Divisions round down. At step 50 the channels 0xFF, 0x80 and 0x40 give 255 * 50 / 101 = 126
    // (0x7E), 63 (0x3F) and 31 (0x1F); at step 1 they give 2, 1 and 0.
    const Case cases[] = {{0, 0x00080000}, {1, 0x00020100}, {50, 0x007E3F1F}, {100, 0x00FC7E3F}, {101, 0xDEAD}};
    for (const Case& c : cases)
        EXPECT_EQ(palette[c.index], c.colour) << "step " << c.index;
}

TEST(DisplayWindow, TheDialsBearingsRunClockwiseFromNorth)
{
    // Screen y grows downwards, so the height above the centre is 50 - y. For (100, 50) the angle
    // is 0 and 450 mod 360 gives 90; for (50, 100) it is -90 degrees, and 540 mod 360 gives 180.
    struct Case {
        int32_t x, y, bearing;
    };
    // A dial 100 wide: its centre at (50, 50), which answers 0.
    const Case cases[] = {{50, 0, 0}, {85, 15, 45}, {100, 50, 90}, {50, 100, 180}, {0, 50, 270}, {15, 15, 315}, {50, 50, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(DialBearingAt(c.x, c.y, 100), c.bearing) << c.x << "," << c.y;
}

// A ring of rows of 720 cells (two a degree).
struct Ring {
    std::vector<BearingRow> rows;
    // The oldest index stays at 0 while Push moves the newest, and the walk begins with the row
    // after the oldest, so the first push, into row 1, is seen. At most seven pushes fit: an
    // eighth brings the newest back to 0, and the walk would then visit nothing.
    int32_t newest = 0, oldest = 0, size = 8;
    PassiveDisplayReply reply{};
    Ring()
    {
        rows.resize(static_cast<size_t>(size));
        for (BearingRow& r : rows)
            r.bins.assign(720, 0);
        // The reply points at this object's own indices and rows, so a test can change newest,
        // oldest or size afterwards and the walk sees it. A copied Ring would still point into the
        // first one.
        reply = PassiveDisplayReply{rows.data(), &newest, &oldest, &size, nullptr, 0, nullptr, nullptr, 0};
    }
    void Push(double time, int32_t bearing, uint8_t level)
    {
        newest = (newest + 1) % size;
        BearingRow& r = rows[static_cast<size_t>(newest)];
        // The row may hold an earlier signal once the ring has come round.
        std::fill(r.bins.begin(), r.bins.end(), 0);
        // Two cells a degree: bearing 45 is stored in cell 90, the one the walk reads, 45 * 720 /
        // 360. Odd cells are not sampled in a row of this length.
        r.bins[static_cast<size_t>(bearing) * 2] = level;
        r.time = time;
    }
};

// One call of the walk's callback, with the faded level before it is cut to a whole number.
struct Raise {
    int32_t bearing;
    double level, time;
};

// Fills drawn and returns the callback's calls in the order they came, from older rows to newer.
std::vector<Raise> Walk(const Ring& ring, double now, int32_t (&drawn)[360])
{
    std::vector<Raise> raised;
    FadeBearingRows(ring.reply, now, drawn, [&](int32_t b, double t, double time) { raised.push_back({b, t, time}); });
    return raised;
}

TEST(DisplayWindow, ASignalFadesOverTenSecondsAndTooBrightALevelIsPassedOver)
{
    struct Case {
        uint8_t level;
        double age;
        int32_t drawn;
    };
    // Level 80 at 5 s gives 80 * 5 * 0.1 = 40. An age of exactly 10 is already too old. Level 200
    // is passed over when fresh, as it is not below 101, but after 5 s it has faded to 100 and is
    // drawn.
    const Case cases[] = {{80, 0, 80}, {80, 5, 40}, {80, 9.5, 4}, {80, 10, 0}, {200, 0, 0}, {200, 5, 100}};
    for (const Case& c : cases) {
        Ring ring;
        ring.Push(100, 45, c.level);
        int32_t drawn[360];
        const std::vector<Raise> raised = Walk(ring, 100 + c.age, drawn);
        EXPECT_EQ(drawn[45], c.drawn) << int(c.level) << " at " << c.age << " s";
        // Where nothing is drawn the callback must stay silent too.
        EXPECT_EQ(raised.size(), c.drawn ? 1u : 0u);
        if (!raised.empty()) {
            EXPECT_EQ(raised[0].bearing, 45);
            EXPECT_DOUBLE_EQ(raised[0].time, 100);
        }
    }
}

TEST(DisplayWindow, OfTwoSignalsOnOneBearingTheBrighterStaysAndOnlyARiseIsTold)
{
    Ring ring;
    // Seen at time 101 this row is one second old and has faded to 90 * 9 * 0.1 = 81. The fresh 30
    // stays below that and is not told; the fresh 95 rises above it.
    ring.Push(100, 200, 90);
    ring.Push(101, 200, 30);
    ring.Push(101, 200, 95);
    int32_t drawn[360];
    const std::vector<Raise> raised = Walk(ring, 101, drawn);
    EXPECT_EQ(drawn[200], 95);
    ASSERT_EQ(raised.size(), 2u);
    EXPECT_DOUBLE_EQ(raised[0].level, 81);
    EXPECT_DOUBLE_EQ(raised[1].level, 95);
}

TEST(DisplayWindow, ARingWithIndicesOutsideItDrawsNothing)
{
    struct Case {
        int32_t newest, oldest, size;
    };
    // In turn: the newest just past the end, the newest negative, the oldest just past the end, an
    // empty ring and a negative size.
    const Case cases[] = {{8, 0, 8}, {-1, 0, 8}, {3, 8, 8}, {3, 0, 0}, {3, 0, -2}};
    for (const Case& c : cases) {
        Ring ring;
        ring.Push(100, 10, 50);
        ring.newest = c.newest;
        ring.oldest = c.oldest;
        ring.size = c.size;
        int32_t drawn[360];
        // Filled with 7 so that the zeros below prove the array is cleared before the indices are
        // checked.
        std::fill(std::begin(drawn), std::end(drawn), 7);
        EXPECT_TRUE(Walk(ring, 100, drawn).empty());
        EXPECT_EQ(drawn[10], 0) << c.newest << " " << c.oldest << " " << c.size;
        EXPECT_EQ(drawn[0], 0);
    }
    Ring none;
    // A missing index pointer has to end the walk before it is read.
    none.reply.previous = nullptr;
    int32_t drawn[360];
    EXPECT_TRUE(Walk(none, 100, drawn).empty());
}

TEST(DisplayWindow, APressEndsWhenTheButtonComesUpOrThePointerLeavesOrComesBack)
{
    DisplayWindow window{nullptr, "picture", 0, 0, 100, 100, TestServices::Get().Layer(), 1, 0};
    // The flag is set by hand before each handler, so each one has to clear it by itself.
    window.pressed = true;
    window.WMMouseLeave(nullptr, nullptr, nullptr);
    EXPECT_FALSE(window.pressed);
    window.pressed = true;
    window.WMMouseEnter(nullptr, GxPoint{5, 5}, nullptr, nullptr);
    EXPECT_FALSE(window.pressed);
    window.pressed = true;
    window.WMLButtonUp(GxPoint{5, 5}, nullptr, nullptr);
    EXPECT_FALSE(window.pressed);
    // Without an interval the window keeps no timer.
    window.loadMemObjects();
    // The load above adds a timer only for an interval above 0, and this window was made with 0.
    EXPECT_EQ(window.timer, nullptr);
}

} // namespace

namespace {

// A dial 100 wide whose face is the circle of radius 40 round the centre.
class Dial : public DialWindow {
public:
    Dial() : DialWindow(nullptr, "dial", 0, 0, 100, 100, TestServices::Get().Layer(), 1, 0) {}
    // Compares squared distances, so no root is needed; a point exactly 40 from the centre still
    // counts as on the face.
    bool WithinDial(GxPoint p) const override { return (p.x - 50) * (p.x - 50) + (p.y - 50) * (p.y - 50) <= 40 * 40; }
};

TEST(DialWindow, APressOnTheFacePutsTheCursorThereAndADragMovesItUntilThePressEnds)
{
    Dial dial;
    // No point used below lies on bearing 7, so a cursor still at 7 has not been moved.
    dial.cursor = 7;
    dial.WMLButtonDown(GxPoint{2, 2}, nullptr, nullptr); // off the face
    EXPECT_EQ(dial.cursor, 7);
    EXPECT_FALSE(dial.pressed);
    dial.WMMouseMove(GxPoint{90, 50}, nullptr, nullptr); // no press: the cursor stays
    EXPECT_EQ(dial.cursor, 7);
    dial.WMLButtonDown(GxPoint{50, 20}, nullptr, nullptr);
    EXPECT_TRUE(dial.pressed);
    EXPECT_EQ(dial.cursor, 0);
    dial.WMMouseMove(GxPoint{99, 50}, nullptr, nullptr); // a drag may leave the face
    EXPECT_EQ(dial.cursor, 90);
    dial.WMMouseLeave(nullptr, nullptr, nullptr);
    dial.WMMouseMove(GxPoint{50, 90}, nullptr, nullptr);
    // The last move points due south and would have given 180 had leaving the window not ended the
    // press.
    EXPECT_EQ(dial.cursor, 90);
}

} // namespace
