// Gauges and the rotary knob: click angles, the value scale both ways, the dial's digits, the
// knob's positions and what clicks report to the parent.
#include "Pravel/RotaryGauge.h"

#include <cstring>

#include "Pravel/ControlsTesting.h"
#include "Pravel/RotaryKnob.h"
#include "Velmora/graphics/GxRendererD3D8.h"
#include "dibutils/dibUtils.h"
#include "platform/FileIO.h"

namespace {

class Gauges : public ControlsTest {};

TEST(GaugeClickAngle, CountsCounterClockwiseFromTheRight)
{
    struct Case {
        int32_t dx, dy, angle;
    } cases[] = {{10, 0, 0}, {0, -10, 90}, {-10, 0, 180}, {0, 10, 270}, {10, -10, 45}, {10, 10, 315}, {0, 0, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(GaugeClickAngle(c.dx, c.dy), c.angle) << c.dx << "," << c.dy;
}

TEST_F(Gauges, AFullScaleMapsValuesToAnglesAndBack)
{
    RotaryGauge gauge(panel.get(), 5, "", 0, 0, 100, 100, "", 0, 30, 300, 150, 1);
    EXPECT_FALSE(gauge.partial);
    EXPECT_EQ(gauge.ValueToAngle(50), 130);
    EXPECT_EQ(gauge.AngleToValue(130), 50);
    EXPECT_EQ(gauge.ValueToAngle(0), 30);
    EXPECT_EQ(gauge.ValueToAngle(150), 330);
}

TEST_F(Gauges, APartialScaleTurnsAboutTheEdgeAwayFromItsStart)
{
    struct Case {
        int32_t start, quadrant, pivotX, pivotY;
    } cases[] = {{45, 2, 40, 80}, {125, 0, 80, 40}, {215, 3, 40, 0}, {305, 1, 0, 40}, {90, -1, 40, 40}};
    for (const Case& c : cases) {
        RotaryGauge gauge(panel.get(), 5, "", 0, 0, 80, 80, "needle", -30, c.start, 110, 30, 1);
        EXPECT_TRUE(gauge.partial);
        EXPECT_EQ(gauge.quadrant, c.quadrant) << c.start;
        EXPECT_EQ(gauge.pivotX, c.pivotX) << c.start;
        EXPECT_EQ(gauge.pivotY, c.pivotY) << c.start;
    }
    // The middle of a -30..30 scale sits in the middle of its arc.
    RotaryGauge planes(panel.get(), 5, "", 0, 0, 80, 80, "", -30, 125, 110, 30, 1);
    EXPECT_EQ(planes.ValueToAngle(0), 125 + 55);
    EXPECT_EQ(planes.AngleToValue(125 + 55), 0);
}

TEST_F(Gauges, AClickSetsNeedleAAndTellsTheParent)
{
    auto* gauge = new RotaryGauge(panel.get(), 7, "", 0, 0, 100, 100, "", 0, 30, 300, 150, 1);
    gauge->WMLButtonDown(50 - 20, 50 - 20 * 0); // angle 180: value 75
    EXPECT_EQ(gauge->needleA, 75);
    ASSERT_EQ(panel->commands.size(), 1u);
    EXPECT_EQ(panel->commands[0].id, 7);
    EXPECT_EQ(panel->commands[0].value, 75);
    // Without needle A the gauge only shows.
    auto* shown = new RotaryGauge(panel.get(), 8, "", 0, 0, 100, 100, "", 0, 30, 300, 150, 0);
    shown->WMLButtonDown(30, 50);
    EXPECT_EQ(panel->commands.size(), 1u);
}

TEST_F(Gauges, NeedlesAreLinesFromThePivotAtTheirCompassAngles)
{
    layer.Serve("face.bmp", [](TestLayer& l) { return l.Filled(100, 100, 16, 0x1111); });
    auto* gauge = new RotaryGauge(panel.get(), 5, "face.bmp", 0, 0, 100, 100, "", 0, 0, 360, 360, 1);
    gauge->loadMemObjects();
    ASSERT_NE(gauge->face, nullptr);
    gauge->SetNeedleA(90);
    gauge->SetNeedleB(180);
    GxImage3* surface = layer.Filled(100, 100, 16, 0);
    layer.copies.clear();
    layer.lines.clear();
    gauge->DrawBody(surface);
    ASSERT_EQ(layer.copies.size(), 1u);
    EXPECT_EQ(layer.copies[0].source, gauge->face);
    ASSERT_EQ(layer.lines.size(), 6u);
    EXPECT_EQ(layer.lines[0].colour, 255u);
    EXPECT_EQ(layer.lines[0].a.x, 50);
    EXPECT_EQ(layer.lines[0].a.y, 50);
    EXPECT_EQ(layer.lines[0].b.x, 97); // east, pivot x - 3 long
    EXPECT_EQ(layer.lines[0].b.y, 50);
    EXPECT_EQ(layer.lines[3].colour, 0u);
    EXPECT_EQ(layer.lines[3].b.x, 50); // south
    EXPECT_EQ(layer.lines[3].b.y, 97);
    for (int i = 1; i < 3; ++i)
        EXPECT_EQ(layer.lines[i].b.x, 97);
    layer.FreeImage(surface);
}

TEST(DialGauge, ClickAnglesPickDigits)
{
    struct Case {
        int32_t angle, digit;
    } cases[] = {{265, 4}, {60, -1}, {61, 8}, {62, 8}, {75, 9}, {0, -1}, {143, 0}, {155, 1}, {200, 2}, {300, 5}, {340, 6}, {16, 7}};
    for (const Case& c : cases)
        EXPECT_EQ(DialGauge::DigitForAngle(c.angle), c.digit) << c.angle;
}

TEST_F(Gauges, ADialClickSendsTheDigitAndPointsAtItsBearing)
{
    auto* dial = new DialGauge(panel.get(), 9, "", 0, 0, 100, 100, "");
    dial->SetNeedleB(7);
    const int32_t b = dial->needleB;
    EXPECT_EQ(b, (450 - 16) % 360);
    // Straight down: 270, digit 4 at 265 degrees, bearing 185.
    dial->WMLButtonDown(50, 90);
    ASSERT_EQ(panel->commands.size(), 1u);
    EXPECT_EQ(panel->commands[0].value, 4);
    EXPECT_EQ(dial->needleA, 185);
    EXPECT_EQ(dial->needleB, b);
    // On the border of 8 and 9 nothing happens.
    dial->WMLButtonDown(50 + 50, 50 - 87); // about 60 degrees
    EXPECT_EQ(panel->commands.size(), 1u);
}

TEST_F(Gauges, KnobPositionsSplitTheArc)
{
    RotaryKnob knob(panel.get(), 3, "", 0, 0, 60, 60, "", -90, 180, 4, 1);
    EXPECT_EQ(knob.startAngle, 270);
    EXPECT_DOUBLE_EQ(knob.step, 45);
    EXPECT_EQ(knob.PositionAngle(0), (22 + 270) % 360);
    EXPECT_EQ(knob.PositionAngle(5), (67 + 270) % 360);
    EXPECT_EQ(knob.PositionAt(300), 0);
    EXPECT_EQ(knob.PositionAt(0), 2);
    // A whole turn is a sweep of 0: every position at the start.
    RotaryKnob round(panel.get(), 3, "", 0, 0, 60, 60, "", 0, 360, 4, 1);
    EXPECT_EQ(round.step, 0);
    for (int32_t p = 0; p < 4; ++p)
        EXPECT_EQ(round.PositionAngle(p), 0);
    EXPECT_EQ(round.PositionAt(200), 0);
}

TEST_F(Gauges, KnobNeedlesStayOnItsPositions)
{
    auto* knob = new RotaryKnob(panel.get(), 3, "", 0, 0, 60, 60, "", 0, 350, 4, 1);
    EXPECT_FALSE(knob->SetNeedleA(4));
    EXPECT_FALSE(knob->SetNeedleA(-1));
    EXPECT_TRUE(knob->SetNeedleA(3));
    EXPECT_EQ(knob->needleA, 3);
    knob->SetNeedleB(4);
    EXPECT_EQ(knob->needleB, 3);
    knob->SetNeedleB(-2);
    EXPECT_EQ(knob->needleB, 0);
    knob->WMLButtonDown(30 - 20, 30); // 180 degrees: position 2 of 87.5-degree sectors
    ASSERT_EQ(panel->commands.size(), 1u);
    EXPECT_EQ(panel->commands[0].value, 2);
}

// Texture mode on an OpenGL device: a needle picture white in its top left quarter and black
// elsewhere, drawn over the gauge's square and turned by the needle's drawing angle.
TEST_F(Gauges, TexturedNeedlesTurnByTheirAnglesInTheirColours)
{
    const DisplayChoice choice{0, 0, 1};
    ASSERT_TRUE(layer.Init(nullptr, false, &choice, GxServices{})) << layer.LastError();
    GxRendererD3D8* r = layer.Renderer();
    const std::string folder = "pravel_needles";
    ASSERT_TRUE(platform::MakeFolders(folder));
    DibPicture picture;
    picture.width = picture.height = 2;
    picture.bitsPerPixel = 32;
    picture.pitch = 8;
    const uint32_t texels[4] = {0xFFFFFF, 0, 0, 0};
    picture.pixels.resize(16);
    std::memcpy(picture.pixels.data(), texels, 16);
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(EncodeBmp24(picture, kPixelMode32, bytes));
    ASSERT_TRUE(platform::WriteWholeFileAtomic(folder + "/needle.bmp", bytes.data(), bytes.size()));
    r->readFromArchive = 0;
    r->textureFolder = folder;

    // Value and drawing angle agree on this scale; needle A is not shown.
    auto* gauge = new RotaryGauge(panel.get(), 5, "", 100, 100, 64, 64, "needle.bmp", 0, 0, 360, 360, 0);
    gauge->loadMemObjects();
    ASSERT_NE(gauge->needle, nullptr);
    EXPECT_EQ(r->TextureCount("needle"), 1);
    gauge->visible = 1;
    // The quarter the white corner lands in, by the needle's angle: a turn by minus the angle.
    struct Case {
        int32_t value;
        int32_t qx, qy; // 0 left or top, 1 right or bottom
    };
    const Case cases[] = {{0, 0, 0}, {90, 1, 0}, {180, 1, 1}, {270, 0, 1}};
    for (const Case& c : cases) {
        gauge->SetNeedleB(c.value);
        layer.lines.clear();
        gauge->Draw(0);
        EXPECT_TRUE(layer.lines.empty()) << "no line needles in texture mode";
        platform::gl::Surface* bb = r->GetBackBuffer();
        ASSERT_NE(bb, nullptr);
        for (int32_t qy = 0; qy < 2; ++qy)
            for (int32_t qx = 0; qx < 2; ++qx) {
                const int32_t px = gauge->x + 16 + 32 * qx, py = gauge->y + 16 + 32 * qy;
                const uint16_t pixel = reinterpret_cast<const uint16_t*>(bb->Bits() + py * bb->Pitch())[px];
                const bool red = (pixel >> 11) >= 28 && (pixel & 0x7FF) < 0x100;
                EXPECT_EQ(red, qx == c.qx && qy == c.qy) << "value " << c.value << " quarter " << qx << "," << qy << " pixel " << std::hex << pixel;
            }
        bb->Release();
    }
    EXPECT_EQ(r->RenderStateDepth(), 0) << "the render state is restored";

    // A partial scale's square moves 0.825 of its half side (26 pixels here) towards the pivot's
    // edge: right, left, down and up for quadrants 0 to 3. Unturned, its white quarter is the top left.
    struct Shift {
        int32_t quadrant, x, y; // a pixel in the moved white quarter; (116, 116) leaves it
    };
    const Shift shifts[] = {{0, 142, 116}, {1, 102, 116}, {2, 116, 142}, {3, 116, 102}};
    for (const Shift& c : shifts) {
        DrawTexturedGauge(gauge, gauge->needle, false, 0, gauge->colourA, 0, gauge->colourB, c.quadrant);
        platform::gl::Surface* bb = r->GetBackBuffer();
        ASSERT_NE(bb, nullptr);
        auto at = [bb](int32_t px, int32_t py) { return reinterpret_cast<const uint16_t*>(bb->Bits() + py * bb->Pitch())[px]; };
        // Mostly red: filtering blends the quarter's edge with its black neighbour.
        auto reddish = [](uint16_t p) { return (p >> 11) >= 16 && ((p >> 5) & 63) <= 4 && (p & 31) <= 2; };
        EXPECT_TRUE(reddish(at(c.x, c.y))) << "quadrant " << c.quadrant << " pixel " << std::hex << at(c.x, c.y);
        EXPECT_FALSE(reddish(at(116, 116))) << "quadrant " << c.quadrant << " pixel " << std::hex << at(116, 116);
        bb->Release();
    }
    gauge->unloadMemObjects();
    EXPECT_EQ(gauge->needle, nullptr);
    EXPECT_EQ(r->TextureCount("needle"), 0);
}

} // namespace
