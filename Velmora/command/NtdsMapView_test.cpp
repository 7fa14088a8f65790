// The NTDS map: course clicks, double clicks, leaders, bearing-line colours, leg checks, and a
// fixture map drawn against its golden picture.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "Pravel/ControlsTesting.h"
#include "Pravel/MapTesting.h"
#include "Velmora/command/MapMarks.h"
#include "Velmora/command/MapObjectList.h"
#include "Velmora/command/NtdsFlatSea.h"
#include "Velmora/command/NtdsMapView.h"
#include "Velmora/simclient/ContactManager.h"
#include "Velmora/simclient/SaveFields.h"
#include "Velmora/command/SectionStreamTesting.h"

namespace {

// Screen rows grow downward, so a click above the ship is north: (100, 50) from a ship at (100,
// 100) gives 0, and one below gives 180. Courses come out as whole degrees from 0 to 359.
TEST(NtdsMap, CourseClicksAroundTheOwnShip)
{
    // Two cases are easy to break. A click on the ship itself has no direction and must give 0. A
    // click 1 pixel right and 100 down lies at about 179.43 degrees and must give 179.
    const struct {
        int32_t x, y, course;
    } cases[] = {{150, 100, 90}, {100, 50, 0}, {100, 100, 0}, {100, 150, 180}, {50, 100, 270}, {150, 50, 45}, {50, 150, 225}, {101, 200, 179}};
    for (const auto& c : cases)
        EXPECT_EQ(CourseTowardClick(100, 100, c.x, c.y), c.course) << c.x << "," << c.y;
}

// Both helpers are plain arithmetic, so their limits can be pinned here without a map;
// ADoubleClickOnAMarkEditsIt checks the same double-click limits through the view.
TEST(NtdsMap, DoubleClicksAndLeaders)
{
    // The arguments are the time of the earlier click and of this one, in milliseconds. A gap of
    // 349 counts and 350 does not. Equal times are no double click, nor is an earlier time of -1,
    // although that gap would be only 101.
    EXPECT_TRUE(IsDoubleClick(1000, 1349));
    EXPECT_FALSE(IsDoubleClick(1000, 1350));
    EXPECT_FALSE(IsDoubleClick(1000, 1000));
    EXPECT_FALSE(IsDoubleClick(-1, 100));
    // The length is 2 pixels a knot whatever the sign of the speed, held to 20: 4 knots give 8, -6
    // give 12, 10 give 20, and 15 would give 30 but are cut to 20.
    const struct {
        double knots;
        int32_t pixels;
    } leaders[] = {{15, 20}, {4, 8}, {0, 0}, {-6, 12}, {10, 20}};
    for (const auto& l : leaders)
        EXPECT_EQ(LeaderLength(l.knots), l.pixels) << l.knots;
}

// The table has 11 colours and a slot beyond it wraps round, so slot 11 takes the colour of slot 0
// and slot 15 that of slot 4. Without the wrap a contact with a high slot would read past the end.
TEST(NtdsMap, BearingLineColoursNeverLeaveTheTable)
{
    for (int slot = 11; slot <= 14; ++slot)
        EXPECT_EQ(BearingLineColour(slot), BearingLineColour(slot - 11)) << slot;
    EXPECT_EQ(BearingLineColour(7), 0xF80000u);
    EXPECT_EQ(BearingLineColour(15), BearingLineColour(4));
}

// The depth function returns height against the surface, so -100 is 100 m of water and 5 is dry
// land. The sixth number is the depth of water the leg needs, and the optional last argument
// receives the number of samples taken.
TEST(NtdsMap, LegChecksSampleEveryFiftyMetresAndBothEnds)
{
    auto deep = [](double, double) { return -100.0; };
    int32_t samples = 0;
    // A leg from a point to itself still has a start and an end, so it gives 2 samples and no
    // division by a zero length may spoil the result.
    EXPECT_TRUE(IsPathNavigable(deep, 10, 10, 10, 10, 20, &samples));
    EXPECT_EQ(samples, 2) << "a leg of no length samples both ends";
    // 1000 m in steps of 50 m make 20 intervals and therefore 21 samples, both ends included.
    EXPECT_TRUE(IsPathNavigable(deep, 0, 0, 1000, 0, 20, &samples));
    EXPECT_EQ(samples, 21);
    // The samples near the shoal fall at 600 and 650 m. The first shoal reaches from 610 to 660
    // and is hit at 650; the next reaches only to 640, lies between the two and is passed over.
    // That gap belongs to the expected behaviour, so a change of the step changes these results.
    auto shoal = [](double x, double) { return x > 610 && x < 660 ? -10.0 : -100.0; };
    EXPECT_FALSE(IsPathNavigable(shoal, 0, 0, 1000, 0, 20)) << "the sample at 650 m finds it";
    auto narrow = [](double x, double) { return x > 610 && x < 640 ? -10.0 : -100.0; };
    EXPECT_TRUE(IsPathNavigable(narrow, 0, 0, 1000, 0, 20)) << "between two samples";
    auto island = [](double x, double) { return x >= 590 && x <= 660 ? 5.0 : -100.0; };
    EXPECT_FALSE(IsPathNavigable(island, 0, 0, 1000, 0, 20));
    // The water is 100 m deep everywhere on this leg, so the need for 150 m alone makes it fail.
    EXPECT_FALSE(IsPathNavigable(deep, 0, 0, 100, 0, 150)) << "too shallow for the boat";
}

// The first four numbers are the two ends of the segment, the last four the left, top, right and
// bottom of the view.
TEST(NtdsMap, SegmentsTouchingTheView)
{
    // Neither end of this segment is inside the view, so a test of the ends alone would miss it.
    // The edges count as inside, which the next case shows with an end exactly on the corner (800,
    // 600).
    EXPECT_TRUE(SegmentTouchesRect(-10, 50, 900, 50, 0, 0, 800, 600)) << "crossing";
    EXPECT_TRUE(SegmentTouchesRect(800, 600, 900, 700, 0, 0, 800, 600)) << "an end on the edge";
    // This segment passes the whole height of the view, but both its ends are left of x 0, so it
    // touches nothing.
    EXPECT_FALSE(SegmentTouchesRect(-50, -50, -10, 700, 0, 0, 800, 600));
}

// Labels of symbols on one spot stack a line apart; labels clear of the others stay put.
TEST(NtdsMap, LabelsOnOneSpotStackALineApart)
{
    // Rectangles are left, top, right, bottom. The one in `one` is 24 wide and 12 high, the size
    // every new label has below, and `two` adds a second directly beneath it.
    const std::vector<GxRect> none, one = {{10, 20, 34, 32}}, two = {{10, 20, 34, 32}, {10, 32, 34, 44}};
    const struct {
        const std::vector<GxRect>* placed;
        int32_t x, y, ax, ay;
    } cases[] = {
        {&none, 10, 20, 10, 20}, {&one, 10, 20, 10, 32}, {&two, 10, 20, 10, 44}, {&two, 30, 25, 30, 44},
        {&one, 34, 20, 34, 20},  {&one, 10, 32, 10, 32}, {&one, -10, 10, -10, 32},
    };
    // A label that overlaps a placed one drops to that one's bottom edge and is tried again; x is
    // kept. At (30, 25) with `two` it hits the first, goes to 32, hits the second and ends at 44.
    // Edges that merely touch are no overlap, so (34, 20) and (10, 32) stay. At (-10, 10) the drop
    // is to 32, not by one label height to 22.
    for (const auto& c : cases) {
        const GxPoint at = StackLabel(*c.placed, c.x, c.y, 24, 12);
        EXPECT_EQ(at.x, c.ax) << c.x << "," << c.y;
        EXPECT_EQ(at.y, c.ay) << c.x << "," << c.y;
    }
}

// A map object with a fixed position, speed and course. The tests do not add it to the
// MapObjectList, yet the list finds it: being constructed is enough, as with the marks. The list
// therefore has to exist before the platforms, and each test declares them in that order.
class MapPlatform final : public TacticalObject {
public:
    MapPlatform(int32_t kind, double x, double y, double knots, double course) : m_x(x), m_y(y), m_knots(knots), m_course(course)
    {
        // Kind 0 is the tests' own ship and takes the sheet cell at (64, 240); another kind takes
        // the cell at (32, 0). The two cells have different shades, so a pixel tells which symbol
        // was drawn.
        SetMapKind(kind);
        SetSymbol(kind == 0 ? 64 : 32, kind == 0 ? 240 : 0, kind == 0 ? 4 : 2);
    }
    double GetX() override { return m_x; }
    double GetY() override { return m_y; }
    double GetSpeed() override { return m_knots; }
    double GetCourse() override { return m_course; }

private:
    double m_x, m_y, m_knots, m_course;
};

// The base fixture supplies the panel and the drawing layer; this one adds generated symbol
// sheets, so the map tests need no bitmap files. The sheets are registered under the names the map
// asks for.
class NtdsMapTest : public ControlsTest {
protected:
    void SetUp() override
    {
        ControlsTest::SetUp();
        // Sheets of solid 10 x 10 marks on the colour key, a different shade per cell.
        auto sheet = [](uint16_t base) {
            // The image is 5-6-5 colour. Adding 0x0841 raises red and blue by one step and green
            // by two, and 0x20 raises green by one. Columns and rows run to 15, so with either
            // base no channel spills into its neighbour, and red gives the column while the rest
            // of green gives the row.
            return [base](TestLayer& l) {
                GxImage3* image = l.Filled(256, 256, 16, l.ColourKey());
                // The border of 3 pixels around each mark keeps the colour key, so a symbol is a
                // 10 x 10 block centred in its 16 x 16 cell. Rows are reached through the pitch,
                // which may be larger than the width in bytes.
                for (int32_t y = 0; y < 256; ++y)
                    for (int32_t x = 0; x < 256; ++x)
                        if (x % 16 >= 3 && x % 16 <= 12 && y % 16 >= 3 && y % 16 <= 12)
                            reinterpret_cast<uint16_t*>(image->pixels + static_cast<size_t>(y) * image->pitch)[x] =
                                static_cast<uint16_t>(base + (x / 16) * 0x0841 + (y / 16) * 0x20);
                return image;
            };
        };
        layer.Serve("Ntds2Dsm.bmp", sheet(0x8000));
        // The grey sheet has the same layout on a darker base, so a symbol taken from the wrong
        // sheet has a different colour.
        layer.Serve("Ntds2Dgrey.bmp", sheet(0x4208));
        layer.Serve("Select32.bmp", [](TestLayer& l) {
            GxImage3* image = l.Filled(32, 32, 16, l.ColourKey());
            // Each step sets one pixel on each of the four sides, which gives a white frame one
            // pixel wide; the inside keeps the colour key.
            for (int32_t i = 0; i < 32; ++i)
                for (const auto& [x, y] : {std::pair{i, 0}, {i, 31}, {0, i}, {31, i}})
                    reinterpret_cast<uint16_t*>(image->pixels + static_cast<size_t>(y) * image->pitch)[x] = 0xFFFF;
            return image;
        });
    }
    // A grid cell is a kilometre across, and rows count from the north while metres count from the
    // south: column 30, row 30 is (30 km, 70 km). The third number of SetViewDirect is the cells
    // across the view, so 40 on a map 400 pixels wide gives 10 pixels a kilometre.
    TestGrid sea{101, 101, 100, 100, -500};
    // A test makes a coast by setting landEastOf, in metres, and takes it away again with 1e18,
    // which no position on the chart reaches.
    NtdsFlatSea terrain;
};

// Contact T11: one passive detection from a sensor at (x, y) metres, no fix.
ContactTrack* BearingOnlyContact(ContactManager& contacts, double x, double y, double bearing)
{
    // The caller gets a pointer to look at and to select; the tests do not delete it.
    auto* track = new ContactTrack(&contacts);
    track->letter = 'T';
    track->number = 11;
    contacts.AddTrack(track);
    track->AddDetection(0, 2, 11, 50, x, y, -50, bearing, 0, 120, 6, 0, 0);
    return track;
}

// The picture is made from one object of each sort: the own ship, a selected platform, a contact
// with a position and one known by its bearing alone. Symbol positions are checked by arithmetic
// first, so a failure there says more than a count of differing pixels.
TEST_F(NtdsMapTest, TheFixtureMapMatchesItsGoldenPicture)
{
    MapObjectList objects;
    ContactManager contacts;
    MapPlatform own(0, 50000, 50000, 8, 90);
    MapPlatform launched(1, 60000, 45000, 30, 200);
    launched.SetSelected(true);
    auto* fixed = new ContactTrack(&contacts);
    fixed->letter = 'S';
    fixed->number = 3;
    // The solution places this contact at (40 km, 62 km): 10 km west and 12 km north of the view's
    // centre, which is pixel (100, 30) in the checks below.
    fixed->SetSolution(0, 40000, 62000, -50, 0, 0, 45, 15);
    contacts.AddTrack(fixed);
    ContactTrack* bearingOnly = BearingOnlyContact(contacts, 50000, 50000, 300);

    NtdsMapWorld world;
    world.objects = &objects;
    // The callback refers to the local object, so the own ship has to outlive the view. It is
    // declared first and so destroyed after it.
    world.ownShip = [&]() -> TacticalObject* { return &own; };
    auto view = std::make_unique<NtdsMapView>(panel.get(), 1, 0, 0, 400, 300, sea.Map(), &terrain, world, TestFont());
    // The constructor makes the view a child of the panel. Taking it out again leaves the
    // unique_ptr as its one owner; without this the panel would keep a pointer to a view freed at
    // the end of the test.
    panel->RemoveChild(view.get());
    view->SetViewDirect(50, 50, 40);
    GxImage3* image = layer.Filled(400, 300, 16, 0);
    // The first frame of a new map is blank, so the second call draws the picture that is
    // compared.
    view->RenderToImage(image, 1);
    view->RenderToImage(image, 1);

    EXPECT_NEAR(own.SymbolX(), 200, 1);
    EXPECT_NEAR(own.SymbolY(), 150, 1);
    EXPECT_TRUE(bearingOnly->OnMap());
    // 18000 m at 300 degrees: 180 px at 10 px a kilometre.
    const double a = 300 * 0.017453292519943295;
    // The sine of 300 degrees is -0.866 and the cosine 0.5, so the far end of the line stands near
    // (44, 60). North is up, which is why the cosine is subtracted from the row.
    EXPECT_NEAR(bearingOnly->SymbolX(), 200 + 180 * std::sin(a), 1.5);
    EXPECT_NEAR(bearingOnly->SymbolY(), 150 - 180 * std::cos(a), 1.5);
    EXPECT_NEAR(fixed->SymbolX(), 100, 1);
    EXPECT_NEAR(fixed->SymbolY(), 30, 1);

    std::vector<Rgb> pixels;
    for (int32_t y = 0; y < 300; ++y)
        for (int32_t x = 0; x < 400; ++x)
            pixels.push_back(PixelRgb(image, x, y));
    const std::string golden = std::string(VELMORA_TEST_DIR) + "/ntds_golden/fixture.ppm";
    // With the variable set, this run's picture replaces the golden one and is then read back, so
    // the comparison below passes whatever was drawn. Look at the new picture before keeping it.
    if (std::getenv("VELMORA_WRITE_GOLDEN"))
        WritePpm(golden, pixels, 400, 300);
    std::vector<Rgb> expected;
    int32_t w = 0, h = 0;
    ASSERT_TRUE(ReadPpm(golden, expected, &w, &h)) << golden;
    // The loop below uses one index for both pictures, so it may run only when they hold the same
    // number of pixels.
    ASSERT_EQ(w * h, 400 * 300);
    int32_t differ = 0;
    // A pixel counts as different when at least one channel is off by more than 16, which leaves
    // room for the rounding of 16-bit colours.
    for (size_t i = 0; i < pixels.size(); ++i)
        differ += std::abs(pixels[i].r - expected[i].r) > 16 || std::abs(pixels[i].g - expected[i].g) > 16 ||
                  std::abs(pixels[i].b - expected[i].b) > 16;
    // One pixel in a hundred may differ, here 1200 of 120000.
    EXPECT_LE(differ, 400 * 300 / 100);

    // Points no pixel can hold are not placed.
    int32_t px = -1, py = -1;
    EXPECT_TRUE(view->WorldToPixel(50000, 50000, &px, &py));
    // Turning a NaN or a number beyond the range of int32_t into a pixel is undefined in C++, so
    // the view has to refuse before it converts.
    for (double bad : {std::nan(""), 1e300, -1e300})
        EXPECT_FALSE(view->WorldToPixel(bad, 50000, &px, &py)) << bad;
    layer.FreeImage(image);
}

// The view follows the own ship: it moves before the frame is drawn, so the symbol stands where this
// frame's view puts the ship, and is drawn there.
TEST_F(NtdsMapTest, SymbolsTakeTheViewOfTheFrameThatDrawsThem)
{
    MapObjectList objects;
    MapPlatform own(0, 50000, 50000, 0, 0);
    NtdsMapWorld world;
    world.objects = &objects;
    world.ownShip = [&]() -> TacticalObject* { return &own; };
    auto* view = new NtdsMapView(panel.get(), 1, 0, 0, 400, 300, sea.Map(), &terrain, world, TestFont());
    // With one step, a move of the view is complete in the next frame rather than spread over
    // several.
    view->defaultMoveSteps = 1;
    view->followOwnShip = true;
    view->visible = 1;
    panel->Draw(1); // a new map's first frame is blank
    const struct {
        double column, row;
    } starts[] = {{40, 60}, {50, 50}, {70, 35}};
    // Each start puts the ship well off the centre. From column 40, row 60 the view is centred on
    // (40 km, 40 km), where the ship would stand at (300, 50). Following brings it to (200, 150)
    // within the same frame, so a symbol placed by the view from before the move would fail here.
    for (const auto& start : starts) {
        view->SetViewDirect(start.column, start.row, 40);
        panel->Draw(1);
        int32_t px = -1, py = -1;
        ASSERT_TRUE(view->WorldToPixel(own.GetX(), own.GetY(), &px, &py));
        // Symbol and transform are compared exactly, because both must come from the same view;
        // the checks against the centre allow a pixel of rounding.
        EXPECT_EQ(own.SymbolX(), px) << start.column << "," << start.row;
        EXPECT_EQ(own.SymbolY(), py) << start.column << "," << start.row;
        EXPECT_NEAR(own.SymbolX(), 200, 1) << start.column << "," << start.row;
        EXPECT_NEAR(own.SymbolY(), 150, 1) << start.column << "," << start.row;
        // The own ship's cell of the sheet: column 64, row 240.
        const uint16_t mark = static_cast<uint16_t>(0x8000 + 4 * 0x0841 + 15 * 0x20);
        // Symbol positions count from the view's corner and the screen from its own, hence the
        // added GetX and GetY. Column 64 and row 240 are cell (4, 15), whose shade works out as
        // 0xA2E4.
        EXPECT_EQ(TestLayer::Pixel16(layer.screen, view->GetX() + own.SymbolX(), view->GetY() + own.SymbolY()), mark);
    }
}

// The chart's centring commands: the own ship (1086), the selection (1087, a contact without a
// fix by the far end of its bearing line), following (1088); a tool lets only some through.
TEST_F(NtdsMapTest, CommandsCentreOnTheOwnShipTheSelectionAndFollow)
{
    MapObjectList objects;
    ContactManager contacts;
    MapPlatform own(0, 50000, 50000, 0, 0);
    MapPlatform other(1, 60000, 45000, 0, 0);
    // 18000 m due east of (50 km, 30 km): the line ends at (68 km, 30 km).
    ContactTrack* bearingOnly = BearingOnlyContact(contacts, 50000, 30000, 90);
    NtdsMapWorld world;
    world.objects = &objects;
    world.ownShip = [&]() -> TacticalObject* { return &own; };
    auto* view = new NtdsMapView(panel.get(), 1, 0, 0, 400, 300, sea.Map(), &terrain, world, TestFont());
    // A centring command starts a move instead of jumping; one step lets it finish within the
    // frames centredOn draws.
    view->defaultMoveSteps = 1;
    view->visible = 1;
    panel->Draw(1); // a new map's first frame is blank
    // Two frames are drawn so that a move just started has arrived before the position is read.
    // The tolerance of 2 pixels is 200 m on this chart.
    auto centredOn = [&](double x, double y) {
        panel->Draw(1);
        panel->Draw(1);
        int32_t px = -1, py = -1;
        return view->WorldToPixel(x, y, &px, &py) && std::abs(px - 200) <= 2 && std::abs(py - 150) <= 2;
    };
    // The answer is 1 even where the command has no effect, so the position after it is what tells
    // the cases apart. For those cases x and y are the start, (30 km, 70 km).
    const struct {
        TacticalObject* selected;
        int32_t tool, command, answer;
        double x, y; // where the view is centred after, the start when it stays
    } cases[] = {
        {nullptr, 0, 1086, 1, 50000, 50000},
        {&other, 0, 1087, 1, 60000, 45000},
        {bearingOnly, 0, 1087, 1, 68000, 30000},
        {nullptr, 0, 1087, 1, 30000, 70000},               // nothing selected: the view stays
        {nullptr, NtdsMapView::kCourse, 1086, 1, 50000, 50000}, // a tool lets the centring through
        {&other, NtdsMapView::kCourse, 1087, 1, 60000, 45000},
        {nullptr, NtdsMapView::kCourse, 1088, 1, 30000, 70000}, // but not following
        {nullptr, NtdsMapView::kCourse, 1021, 1, 30000, 70000}, // nor the chart's own commands
    };
    for (const auto& c : cases) {
        view->SetViewDirect(30, 30, 40); // centred on (30 km, 70 km)
        // The objects live through the whole loop, so a selection left from the case before would
        // change what 1087 centres on.
        objects.SetSelected(false, true, MapObjectList::kEverything);
        if (c.selected)
            c.selected->SetSelected(true);
        if (c.tool) {
            ASSERT_TRUE(view->SetTool(c.tool));
        }
        // The command is given while the case's tool is active. Following must not start in these
        // cases, and the tool must still be there afterwards.
        EXPECT_EQ(view->DoCommand(c.command), c.answer) << c.command;
        EXPECT_TRUE(centredOn(c.x, c.y)) << c.command << " tool " << c.tool;
        EXPECT_FALSE(view->followOwnShip) << c.command;
        EXPECT_EQ(view->ToolMode(), c.tool) << "the tool stays";
        // Command 1054 ends the tool and clears the way for the next case, whose SetTool would
        // otherwise be refused. It answers 1 with no tool active too.
        EXPECT_EQ(view->DoCommand(1054), 1);
        EXPECT_FALSE(view->IsToolActive());
    }

    // Command 1088 is a switch: the first use starts following and turns scrolling at the edges
    // off, the second reverses both. The view would otherwise be pulled two ways at once.
    view->SetViewDirect(30, 30, 40);
    EXPECT_EQ(view->DoCommand(1088), 1);
    EXPECT_TRUE(view->followOwnShip);
    EXPECT_EQ(view->edgeScrollEnabled, 0);
    EXPECT_TRUE(centredOn(50000, 50000));
    EXPECT_EQ(view->DoCommand(1088), 1);
    EXPECT_FALSE(view->followOwnShip);
    EXPECT_EQ(view->edgeScrollEnabled, 1);

    // A hidden map answers 0, where a visible one answers 1 even if a tool blocks the command. It
    // is shown again before centredOn, which needs it drawn.
    view->visible = 0;
    view->SetViewDirect(30, 30, 40);
    EXPECT_EQ(view->DoCommand(1086), 0) << "a hidden map does nothing";
    view->visible = 1;
    EXPECT_TRUE(centredOn(30000, 70000));

    // An empty std::function throws when called, so the map has to test for it before it asks for
    // the own ship.
    world.ownShip = nullptr;
    auto* lone = new NtdsMapView(panel.get(), 2, 0, 0, 400, 300, sea.Map(), &terrain, world, TestFont());
    lone->visible = 1;
    lone->DoCommand(1088);
    EXPECT_FALSE(lone->followOwnShip) << "nothing to follow";
}

// The task bar covers the chart's bottom rows: the scale bar stands above them, not under them.
TEST_F(NtdsMapTest, TheScaleBarStandsAboveTheCoveredRows)
{
    MapObjectList objects;
    NtdsMapWorld world;
    world.objects = &objects;
    auto* view = new NtdsMapView(panel.get(), 1, 0, 0, 400, 300, sea.Map(), &terrain, world, TestFont());
    view->visible = 1;
    view->SetViewDirect(50, 50, 40);
    panel->Draw(1); // a new map's first frame is blank
    for (const int32_t covered : {0, 50, 80}) {
        view->coveredBottom = covered;
        panel->Draw(1);
        // The bar's left end: a white upright of a few rows at x 10.
        int32_t lowest = -1, rows = 0;
        // Rows are read from the top down, so `lowest` ends at the bottom white pixel of the
        // column. With none it stays -1, and the check on `rows` fails.
        for (int32_t y = 0; y < 300; ++y)
            if (TestLayer::Pixel16(layer.screen, view->GetX() + 10, view->GetY() + y) == 0xFFFF) {
                lowest = y;
                ++rows;
            }
        EXPECT_GT(rows, 0) << covered;
        // The bar must end above the strip and within 60 rows of it. With 50 rows covered its
        // lowest pixel lies between 190 and 249.
        EXPECT_LT(lowest, 300 - covered) << covered;
        EXPECT_GE(lowest, 300 - covered - 60) << covered;
    }
}

// The own ship, which has sailed east along y = 50 km to (50 km, 50 km).
class TrailedPlatform final : public TacticalObject {
public:
    TrailedPlatform()
    {
        SetMapKind(kOwnShip);
        SetSymbol(64, 240, 4);
        // On the test's view these points fall at columns 100, 130 and 160 of row 150, left of the
        // ship's own symbol around column 200, so that symbol cannot pass for a trail point.
        for (const double x : {40000.0, 43000.0, 46000.0})
            m_trail.push_back({x, 50000});
    }
    double GetX() override { return 50000; }
    double GetY() override { return 50000; }
};

TEST_F(NtdsMapTest, ATrailShowsOnlyWhileItsObjectsTrailIsOn)
{
    MapObjectList objects;
    TrailedPlatform ship;
    NtdsMapWorld world;
    world.objects = &objects;
    auto view = std::make_unique<NtdsMapView>(panel.get(), 1, 0, 0, 400, 300, sea.Map(), &terrain, world, TestFont());
    panel->RemoveChild(view.get());
    view->SetViewDirect(50, 50, 40);
    GxImage3* image = layer.Filled(400, 300, 16, 0);
    // Two renders are needed for the first call, as a new map begins with a blank frame; in later
    // calls the second merely repeats the first. The pixel under each trail point is then read
    // through the view's own transform.
    auto trailPixels = [&]() {
        view->RenderToImage(image, 1);
        view->RenderToImage(image, 1);
        std::vector<Rgb> out;
        for (const auto& point : ship.Trail()) {
            int32_t px = -1, py = -1;
            EXPECT_TRUE(view->WorldToPixel(point.x, point.y, &px, &py));
            out.push_back(PixelRgb(image, px, py));
        }
        return out;
    };
    // The trail is off until it is switched on, so this first picture is the background for both
    // comparisons.
    const std::vector<Rgb> off = trailPixels();
    EXPECT_FALSE(view->TrailShown(ship));
    view->ToggleTrail(ship);
    EXPECT_TRUE(view->TrailShown(ship));
    const std::vector<Rgb> on = trailPixels();
    view->ToggleTrail(ship);
    const std::vector<Rgb> again = trailPixels();
    // Each point has to change when the trail is on and return to exactly the same colour when it
    // is off again. No tolerance is needed, as nothing else changes between the frames.
    for (size_t i = 0; i < off.size(); ++i) {
        EXPECT_TRUE(on[i].r != off[i].r || on[i].g != off[i].g || on[i].b != off[i].b) << i;
        EXPECT_TRUE(again[i].r == off[i].r && again[i].g == off[i].g && again[i].b == off[i].b) << i;
    }
    layer.FreeImage(image);
}

// The pointer's latitude, longitude and depth stand above the rows the task bar covers, clear of
// the scale bar under them, and go while the map sits small in the corner.
TEST_F(NtdsMapTest, ThePointersPositionStandsAboveTheCoveredRowsOverTheScaleBar)
{
    MapObjectList objects;
    NtdsMapWorld world;
    world.objects = &objects;
    auto* view = new NtdsMapView(panel.get(), 1, 0, 0, 400, 300, sea.Map(), &terrain, world, TestFont());
    view->visible = 1;
    view->SetViewDirect(50, 50, 40);
    panel->Draw(1); // a new map's first frame is blank
    // The left 200 columns of the view are copied row by row, so dividing an index by 200 gives
    // its row.
    auto columns = [&]() {
        std::vector<uint16_t> out;
        for (int32_t y = 0; y < 300; ++y)
            for (int32_t x = 0; x < 200; ++x)
                out.push_back(TestLayer::Pixel16(layer.screen, view->GetX() + x, view->GetY() + y));
        return out;
    };
    for (const int32_t covered : {0, 50}) {
        view->coveredBottom = covered;
        // The read-out belongs to the pointer, so a mouse move has to come first. If the line were
        // empty, the frames with and without it would be equal and would show nothing, hence the
        // assertion.
        view->WMMouseMove(200, 150);
        ASSERT_FALSE(view->InfoLine(0).empty());
        // The same map is drawn twice and only the read-out's switch differs, so each differing
        // pixel belongs to the read-out.
        view->infoHidden = true;
        panel->Draw(1);
        const std::vector<uint16_t> hidden = columns();
        view->infoHidden = false;
        panel->Draw(1);
        const std::vector<uint16_t> shown = columns();
        // The read-out's rows: where the two frames differ.
        int32_t last = -1;
        // The index rises with the row, so the last difference found gives the read-out's lowest
        // row.
        for (size_t i = 0; i < shown.size(); ++i)
            if (shown[i] != hidden[i])
                last = static_cast<int32_t>(i / 200);
        ASSERT_GE(last, 0) << covered;
        EXPECT_LT(last, 300 - covered) << covered;
        // The scale bar's upright at x 10 starts below the read-out's last row.
        int32_t barTop = 300;
        // The scan goes upward and keeps overwriting, so it ends at the topmost white pixel in
        // column 10. White from the read-out in that column would count too and fail the next
        // check. With no white at all barTop stays 300 and the last check fails.
        for (int32_t y = 299; y >= 0; --y)
            if (TestLayer::Pixel16(layer.screen, view->GetX() + 10, view->GetY() + y) == 0xFFFF)
                barTop = y;
        EXPECT_GT(barTop, last) << covered;
        EXPECT_LT(barTop, 300 - covered) << covered;
    }
}

// The attack-point tool hands the clicked position, in metres, to its question once, then ends.
TEST_F(NtdsMapTest, TheAttackPointToolAnswersItsQuestionWithTheClickOnce)
{
    MapObjectList objects;
    NtdsMapWorld world;
    world.objects = &objects;
    auto view = std::make_unique<NtdsMapView>(panel.get(), 1, 0, 0, 400, 300, sea.Map(), &terrain, world, TestFont());
    panel->RemoveChild(view.get());
    view->SetViewDirect(50, 50, 40);
    GxImage3* image = layer.Filled(400, 300, 16, 0);
    view->RenderToImage(image, 1);
    std::vector<std::pair<double, double>> answers;
    // Each answer is added to a list, so a second call would show as a second entry and not merely
    // replace the first.
    view->SetAttackPointRequest([&](double x, double y) { answers.emplace_back(x, y); });
    ASSERT_TRUE(view->SetTool(NtdsMapView::kAttackPoint));
    // 100 pixels right of and 50 above the centre: 10 km east and 5 km north of (50 km, 50 km).
    view->WMLButtonDown(300, 100);
    // The press alone gives the answer; no release has been sent yet.
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_NEAR(answers[0].first, 60000, 300); // within 3 pixels
    EXPECT_NEAR(answers[0].second, 55000, 300);
    EXPECT_FALSE(view->IsToolActive());
    // The request goes with the tool. The further click at the same place finds neither and adds
    // no answer.
    EXPECT_FALSE(view->HasAttackPointRequest());
    view->WMLButtonDown(300, 100);
    view->WMLButtonUp(300, 100);
    EXPECT_EQ(answers.size(), 1u);
    layer.FreeImage(image);
}


// The marks' tools and commands on a chart 10 pixels a kilometre centred on (50 km, 50 km).
class NtdsMarksTest : public NtdsMapTest {
protected:
    // The fixture stands in for the map's owner. Each callback notes its call as text in `calls`,
    // so a test can compare not only what was sent but also in which order.
    void SetUp() override
    {
        NtdsMapTest::SetUp();
        world.objects = &objects;
        world.ownShip = [this]() -> TacticalObject* { return &own; };
        world.sendRouteToHelm = [this](int32_t mode) { calls.push_back("route " + std::to_string(mode)); };
        world.ownerCommand = [this](int32_t id, int32_t value) {
            calls.push_back("owner " + std::to_string(id) + " " + std::to_string(value));
            // The owner clears the old route on this command, and the fixture does the same. The
            // map sends 8075 when the route tool starts; without this the old waypoints would stay
            // and be counted with the new ones.
            if (id == 8075)
                objects.RemoveAll(TacticalObject::kRouteWaypoint);
        };
        // The route layer counts as on, which is why the tool for a single waypoint has something
        // to switch off and sends 8076.
        world.ownerRouteLayer = [] { return true; };
        // The clock stands still unless a test moves `now`. Two clicks at the same time are no
        // double click, so tests can click one spot repeatedly without opening an edit.
        world.milliseconds = [this] { return now; };
        world.editMark = [this](MapMark& m) {
            edited.push_back(m.Serial());
            return true;
        };
        // A cell is a minute of arc: longitude from the west edge, latitude from the south edge;
        // nothing south of the equator converts.
        world.toLatLon = [](double c, double r, double* lat, double* lon) {
            *lat = (100 - r) / 60;
            *lon = c / 60;
            // Column 40, row 70 becomes 0.5 degrees north and 0 degrees 40 minutes east, the
            // position (40 km, 30 km). A column below 0 gives a negative longitude, which means
            // west.
            return true;
        };
        world.fromLatLon = [](double lat, double lon, double* c, double* r) {
            *c = lon * 60;
            *r = 100 - lat * 60;
            // The results are written even for a southern latitude, so it is the returned false
            // that tells the view not to use them.
            return lat >= 0;
        };
        view = std::make_unique<NtdsMapView>(panel.get(), 1, 0, 0, 400, 300, sea.Map(), &terrain, world, TestFont());
        panel->RemoveChild(view.get());
        view->visible = 1;
        view->SetViewDirect(50, 50, 40);
        image = layer.Filled(400, 300, 16, 0);
        // This uses up the blank first frame, so a single Render in a test draws a full map.
        Render();
    }
    void TearDown() override
    {
        // The view goes first, while the fixture's panel and terrain still stand. The image has to
        // be freed before the base TearDown, which ends the layer it came from.
        view.reset();
        layer.FreeImage(image);
        NtdsMapTest::TearDown();
    }
    void Render() { view->RenderToImage(image, 1); }
    // Marks are returned in the list's order, and the tests rely on it: the waypoint laid first is
    // route[0]. The cast gives null for an object of that kind that is no MapMark.
    std::vector<MapMark*> Marks(int32_t kind)
    {
        std::vector<MapMark*> found;
        objects.ForEach([&](TacticalObject& o) {
            if (o.MapKind() == kind)
                found.push_back(dynamic_cast<MapMark*>(&o));
        });
        return found;
    }
    // A full click at one spot. The release matters: a press left open could turn the next move
    // into a drag.
    void Click(int32_t x, int32_t y)
    {
        view->WMLButtonDown(x, y);
        view->WMLButtonUp(x, y);
    }

    // The list is declared before the own ship, so it is built first and destroyed last, and the
    // ship can enter and leave it.
    MapObjectList objects;
    MapPlatform own{0, 50000, 50000, 0, 0};
    NtdsMapWorld world;
    std::unique_ptr<NtdsMapView> view;
    GxImage3* image = nullptr;
    std::vector<std::string> calls;
    std::vector<int32_t> edited;
    int64_t now = 1000;
};

TEST_F(NtdsMarksTest, ATextMarkStandsWhereTheToolClicked)
{
    ASSERT_TRUE(view->SetTool(NtdsMapView::kTextMark));
    // Pixel (120, 80) is 80 left of and 70 above the centre, which is (42 km, 57 km).
    Click(120, 80);
    EXPECT_FALSE(view->IsToolActive());
    const auto marks = Marks(TacticalObject::kTextMark);
    ASSERT_EQ(marks.size(), 1u);
    EXPECT_EQ(dynamic_cast<TextMark*>(marks[0])->Text(), "") << "a new mark has no text";
    Render();
    EXPECT_NEAR(marks[0]->SymbolX(), 120, 1);
    EXPECT_NEAR(marks[0]->SymbolY(), 80, 1);
    EXPECT_TRUE(marks[0]->OnMap());
    EXPECT_EQ(TestLayer::Pixel16(image, 120, 76), 0xFFFF) << "the cross's white upright";
    // Off the view it is neither drawn nor picked.
    view->SetViewDirect(10, 10, 40);
    // The view now reaches from -10 to 30 km east, and the mark at 42 km lies outside. OnMap must
    // be cleared by this frame, or a click could still pick the symbol at its old place.
    Render();
    EXPECT_FALSE(marks[0]->OnMap());
}

TEST_F(NtdsMarksTest, ARangeRingPassesThroughItsSecondClick)
{
    EXPECT_EQ(view->DoCommand(1041), 1);
    EXPECT_EQ(view->ToolMode(), NtdsMapView::kRangeRing);
    Click(200, 150);
    EXPECT_EQ(view->ToolMode(), NtdsMapView::kRangeRing) << "waits for the edge";
    // The first click set the centre and this one sets the radius, the distance between the two:
    // 30 and 40 pixels make 50.
    Click(230, 190); // 3 km east, 4 km south: 5 km
    EXPECT_FALSE(view->IsToolActive());
    const auto rings = Marks(TacticalObject::kRangeRing);
    ASSERT_EQ(rings.size(), 1u);
    auto* ring = dynamic_cast<RangeRingMark*>(rings[0]);
    // Two per cent of 5 km is 100 m, one pixel at this scale.
    EXPECT_NEAR(ring->RadiusMetres(), 5000, 5000 * 0.02);
    EXPECT_NEAR(ring->GetX(), 50000, 100);
    EXPECT_NEAR(ring->GetY(), 50000, 100);
    Render();
    // White ring pixels 50 pixels out (within 2), none half-way.
    int32_t onRing = 0, inside = 0;
    // Steps of 5 degrees give 72 directions. In each, five pixels from 48 to 52 out are tried,
    // because a ring drawn on whole pixels does not keep to one exact radius.
    for (int a = 0; a < 360; a += 5) {
        const double r = a * 0.017453292519943295;
        bool hit = false;
        for (int d = -2; d <= 2; ++d)
            hit = hit || TestLayer::Pixel16(image, 200 + static_cast<int32_t>(std::lround((50 + d) * std::cos(r))),
                                            150 + static_cast<int32_t>(std::lround((50 + d) * std::sin(r)))) == 0xFFFF;
        onRing += hit;
        inside += TestLayer::Pixel16(image, 200 + static_cast<int32_t>(std::lround(25 * std::cos(r))),
                                     150 + static_cast<int32_t>(std::lround(25 * std::sin(r)))) == 0xFFFF;
    }
    // Six directions may miss. At 25 pixels out nothing white is allowed, so a filled disc would
    // fail.
    EXPECT_GE(onRing, 66) << "of 72 directions";
    EXPECT_EQ(inside, 0);
}

TEST_F(NtdsMarksTest, TheRouteToolLaysWaypointsUntilARightClickHandsTheRouteOver)
{
    // The mark enters the object list when it is made, so the pointer is not kept.
    new RouteMark(40000, 40000); // an old route, which a new one replaces
    EXPECT_EQ(view->DoCommand(1055), 1);
    EXPECT_EQ(view->ToolMode(), NtdsMapView::kRoute);
    // The old waypoint is gone before the first click: the command sent 8075 to the owner, and the
    // fixture's callback removed the route.
    EXPECT_TRUE(Marks(TacticalObject::kRouteWaypoint).empty());
    Click(250, 150);
    Click(300, 100);
    EXPECT_EQ(view->ToolMode(), NtdsMapView::kRoute);
    // With land east of 60 km, the click at column 350 means 65 km and is ashore. The one at
    // column 190 means 49 km and is in water itself.
    terrain.landEastOf = 60000;
    Click(350, 150); // on land: refused, the tool stays
    Click(190, 150); // in water, but the leg from the last waypoint crosses land
    terrain.landEastOf = 1e18;
    // The right click lays no waypoint of its own; it ends the tool and sends the route once, with
    // mode 1.
    view->WMRButtonDown(300, 300);
    EXPECT_FALSE(view->IsToolActive());
    const auto route = Marks(TacticalObject::kRouteWaypoint);
    ASSERT_EQ(route.size(), 2u);
    EXPECT_NEAR(route[0]->GetX(), 55000, 200); // within 2 pixels
    EXPECT_NEAR(route[1]->GetY(), 55000, 200);
    // The refused clicks leave no trace here, and the route is sent once at the end, not after
    // each waypoint.
    EXPECT_EQ(calls, (std::vector<std::string>{"owner 8075 0", "route 1"}));

    // One waypoint: handed over at once with mode 0, after the route layer is switched off.
    calls.clear();
    EXPECT_EQ(view->DoCommand(1056), 1);
    Click(200, 50);
    EXPECT_FALSE(view->IsToolActive());
    EXPECT_EQ(calls, (std::vector<std::string>{"owner 8076 0", "route 0"}));
    // The tool for a single waypoint sends 8076 and not 8075, so the two waypoints of the earlier
    // route stay and the new one makes three.
    EXPECT_EQ(Marks(TacticalObject::kRouteWaypoint).size(), 3u);
}

TEST_F(NtdsMarksTest, TheRouteToolsScrollAtTheEdgeAndDrawTheirLineToThePointer)
{
    EXPECT_FALSE(view->EdgeScrollTimerRunning());
    ASSERT_EQ(view->DoCommand(1055), 1);
    EXPECT_TRUE(view->EdgeScrollTimerRunning());
    // The capture keeps mouse messages coming when the pointer leaves the map, which scrolling at
    // the edge depends on.
    EXPECT_EQ(GetCaptureWindow(), view.get());
    // The pointer at (-40, 320) is outside the map on two sides and must move the view west and
    // south together. In the middle of the map nothing moves.
    struct Case {
        GxPoint pointer;
        int32_t east, south; // the sign of the view's move
    } const cases[] = {{{0, 150}, -1, 0}, {{399, 150}, 1, 0}, {{200, 0}, 0, -1}, {{200, 299}, 0, 1}, {{-40, 320}, -1, 1}, {{200, 150}, 0, 0}};
    // Differences up to 1e-9 count as no move, so rounding in the view's centre cannot pass for a
    // scroll.
    const auto sign = [](double v) { return v > 1e-9 ? 1 : v < -1e-9 ? -1 : 0; };
    for (const Case& c : cases) {
        view->SetViewDirect(50, 50, 40);
        view->EdgeScrollStep(c.pointer);
        // The view's centre is counted in grid cells and rows grow southward, so a move south is
        // positive.
        EXPECT_EQ(sign(view->CentreX() - 50), c.east) << c.pointer.x << " " << c.pointer.y;
        EXPECT_EQ(sign(view->CentreY() - 50), c.south) << c.pointer.x << " " << c.pointer.y;
    }
    // The line runs from the own ship to the pointer, in red.
    view->SetViewDirect(50, 50, 40);
    // This pointer is far from the edges, so the step does not scroll; it gives the line its far
    // end. The line then runs along row 150 from column 200 to 300, and column 250 is its middle.
    view->EdgeScrollStep(GxPoint{300, 150});
    Render();
    EXPECT_EQ(TestLayer::Pixel16(image, 250, 150), 0xF800);
    // Ending the tool ends the line, the timer and the capture.
    view->DoCommand(1054);
    EXPECT_FALSE(view->EdgeScrollTimerRunning());
    EXPECT_NE(GetCaptureWindow(), view.get());
    Render();
    EXPECT_NE(TestLayer::Pixel16(image, 250, 150), 0xF800);
    // The single waypoint's tool ends with its one click.
    ASSERT_EQ(view->DoCommand(1056), 1);
    // From here the tool ends by its own click, not by a command, and has to release the timer and
    // the capture on that path too.
    EXPECT_TRUE(view->EdgeScrollTimerRunning());
    Click(250, 100);
    EXPECT_FALSE(view->IsToolActive());
    EXPECT_FALSE(view->EdgeScrollTimerRunning());
    EXPECT_NE(GetCaptureWindow(), view.get());
    // Other tools run no timer.
    ASSERT_TRUE(view->SetTool(NtdsMapView::kRangeRing));
    EXPECT_FALSE(view->EdgeScrollTimerRunning());
}

TEST_F(NtdsMarksTest, AWaypointDraggedIntoDeepWaterStaysThereAndAnywhereElseGoesBack)
{
    auto* first = new RouteMark(55000, 50000);
    auto* second = new RouteMark(60000, 50000);
    // A press picks marks by their symbols, and these get their places when a frame is drawn. The
    // waypoints now stand at columns 250 and 300 of row 150.
    Render();
    // The metres under a pixel, by the view's own transform.
    const auto metres = [this](int32_t x, int32_t y) {
        // The pixel goes to a grid cell and the cell to metres, so the expected positions carry
        // the same rounding as the view's and can be compared within 1 m.
        double c = 0, r = 0, mx = 0, my = 0;
        view->PixelToGrid(x, y, &c, &r);
        terrain.CellToMetres(c, r, &mx, &my);
        return std::pair{mx, my};
    };
    // A press and a move of 3 pixels is no drag yet; the 4th pixel starts it.
    view->WMLButtonDown(300, 150);
    EXPECT_TRUE(second->Selected());
    // The press alone selects the mark. Distance is measured from the press at (300, 150): this
    // move is 3 pixels away, the next at (300, 154) is 4, and only then does the drag tool start.
    // A slightly unsteady click therefore moves nothing.
    view->WMMouseMove(303, 150);
    EXPECT_EQ(view->ToolMode(), NtdsMapView::kNoTool);
    view->WMMouseMove(300, 154);
    ASSERT_EQ(view->ToolMode(), NtdsMapView::kWaypointDrag);
    EXPECT_EQ(view->DraggedWaypoint(), second);
    EXPECT_TRUE(view->EdgeScrollTimerRunning());
    view->WMMouseMove(300, 170);
    EXPECT_NEAR(second->GetY(), metres(300, 170).second, 1) << "it follows the pointer";
    // The release is at row 180 while the last move was at 170, and the waypoint has to end at
    // 180.
    view->WMLButtonUp(300, 180);
    EXPECT_FALSE(view->IsToolActive());
    EXPECT_FALSE(view->EdgeScrollTimerRunning());
    const auto [keptX, keptY] = metres(300, 180);
    EXPECT_NEAR(second->GetX(), keptX, 1);
    EXPECT_NEAR(second->GetY(), keptY, 1);
    // Mode 2 is sent to the helm once, at the release, and not for each move on the way.
    EXPECT_EQ(calls, std::vector<std::string>{"route 2"});

    // Columns translate at 10 pixels a kilometre: 350 is 65 km, beyond the coast at 62 km; 750 is
    // 105 km, beyond the chart's 100; 240 is 54 km, in water, while the second waypoint at 60 km
    // lies beyond the coast at 56.5 km.
    struct Case {
        int32_t waypoint; // 0 first, 1 second
        double landEastOf;
        int32_t toX, toY;
    } const cases[] = {
        {1, 62000, 350, 180}, // ashore
        {1, 1e18, 750, 180},  // off the chart
        {0, 56500, 240, 150}, // in water, but the leg on to the second crosses land
    };
    for (const Case& c : cases) {
        calls.clear();
        terrain.landEastOf = c.landEastOf;
        RouteMark* mark = c.waypoint == 0 ? first : second;
        const double x = mark->GetX(), y = mark->GetY();
        // The symbol has to be drawn at the mark's present place before its coordinates are used
        // for the press.
        Render();
        view->WMLButtonDown(mark->SymbolX(), mark->SymbolY());
        view->WMMouseMove(c.toX, c.toY);
        ASSERT_EQ(view->ToolMode(), NtdsMapView::kWaypointDrag);
        view->WMLButtonUp(c.toX, c.toY);
        // The comparison is exact: the old position has to be put back as it was, not worked out
        // again from a pixel.
        EXPECT_EQ(mark->GetX(), x) << c.toX;
        EXPECT_EQ(mark->GetY(), y) << c.toX;
        EXPECT_TRUE(calls.empty()) << c.toX;
    }
    terrain.landEastOf = 1e18;

    // Ending the tool puts the waypoint back; a waypoint taken away ends its drag.
    Render();
    view->WMLButtonDown(second->SymbolX(), second->SymbolY());
    view->WMMouseMove(320, 120);
    view->DoCommand(1054);
    // The second waypoint returns to where the first, accepted drag left it, row 180. The release
    // that follows comes after the drag has ended and must do nothing.
    EXPECT_NEAR(second->GetY(), keptY, 1);
    view->WMLButtonUp(320, 120);
    Render();
    view->WMLButtonDown(second->SymbolX(), second->SymbolY());
    view->WMMouseMove(320, 120);
    // The serial is read while the mark still exists. The view is told first and drops its drag,
    // then the mark leaves the list, and then it is deleted; in another order the view could be
    // left holding a mark already freed.
    const int32_t serial = second->Serial();
    view->OnMarkRemoved(serial);
    objects.Remove(serial);
    delete second;
    EXPECT_FALSE(view->IsToolActive());
    EXPECT_EQ(view->DraggedWaypoint(), nullptr);
    // Move and release still arrive after the mark is gone. They must not touch it, nor take hold
    // of the other waypoint.
    view->WMMouseMove(330, 120);
    view->WMLButtonUp(330, 120);
    EXPECT_NEAR(first->GetX(), 55000, 1);
}

TEST_F(NtdsMarksTest, TheRangeCircleToolSetsTheCircleOfThePickedObjectThroughTheClick)
{
    MapPlatform other(1, 60000, 50000, 0, 0); // 100 pixels east of the centre
    Render();
    ASSERT_TRUE(view->SetTool(NtdsMapView::kRangeCircle));
    Click(250, 250); // empty water: nothing picked, the tool waits
    EXPECT_FALSE(view->IsRangeCircleTarget(other.Serial()));
    EXPECT_EQ(view->ToolMode(), NtdsMapView::kRangeCircle);
    // The pick allows for a click a little off the symbol's centre, here by 2 pixels.
    Click(other.SymbolX() + 2, other.SymbolY());
    EXPECT_TRUE(view->IsRangeCircleTarget(other.Serial()));
    Click(other.SymbolX(), other.SymbolY() - 40); // 4 km north of it
    EXPECT_FALSE(view->IsToolActive());
    // 40 pixels make 4000 m, and 150 m of tolerance is a pixel and a half. The own ship's circle
    // stays 0, since the tool sets the picked object's alone.
    EXPECT_NEAR(other.RangeCircle(), 4000, 150);
    EXPECT_EQ(own.RangeCircle(), 0);

    // The picked object going before the second click leaves nothing to set.
    auto gone = std::make_unique<MapPlatform>(1, 40000, 50000, 0, 0);
    Render();
    ASSERT_TRUE(view->SetTool(NtdsMapView::kRangeCircle));
    Click(gone->SymbolX(), gone->SymbolY());
    // The object is destroyed between the two clicks. The second click still ends the tool, so it
    // must not go on waiting for an object that is not there.
    gone.reset();
    Click(100, 100);
    EXPECT_FALSE(view->IsToolActive());
}

TEST_F(NtdsMarksTest, EachToolShowsItsPointerAndEndingItGivesTheOldOneBack)
{
    // The range circle tool would wait for ever on these clicks, as no object is near them, so a
    // right click ends it. The route tool takes any number of clicks and ends the same way.
    struct Case {
        int32_t tool;
        const char* cursor;
        int32_t clicks; // that end it; 0: a right click does
    } const cases[] = {
        {NtdsMapView::kRangeRing, "rngcircle.bmp", 2}, {NtdsMapView::kRangeCircle, "rngcircle.bmp", 0},
        {NtdsMapView::kCourse, "position.bmp", 1},     {NtdsMapView::kRoute, "waypoint.bmp", 0},
        {NtdsMapView::kWaypoint, "waypoint.bmp", 1},   {NtdsMapView::kTextMark, "cross.bmp", 1},
        {NtdsMapView::kAttackPoint, "attackpt.bmp", 1},
    };
    for (const Case& c : cases) {
        // A pointer with a name no tool uses is set first, so its return proves that the old one
        // was kept and not just a default chosen.
        layer.SetCursor("hand.bmp", false);
        ASSERT_TRUE(view->SetTool(c.tool)) << c.cursor;
        EXPECT_EQ(layer.GetCursorName(), c.cursor);
        view->WMMouseMove(250, 120);
        EXPECT_EQ(layer.GetCursorName(), c.cursor) << "a move keeps it";
        // The clicks are 10 pixels apart, which gives the range ring's second click a radius above
        // zero.
        for (int32_t i = 0; i < c.clicks; ++i)
            Click(250 + 10 * i, 120);
        if (!c.clicks)
            view->WMRButtonDown(250, 120);
        EXPECT_FALSE(view->IsToolActive()) << c.cursor;
        EXPECT_EQ(layer.GetCursorName(), "hand.bmp") << c.cursor;
    }
    // A range ring's first click keeps the tool and its pointer.
    layer.SetCursor("arrow.bmp", false);
    view->SetTool(NtdsMapView::kRangeRing);
    Click(250, 120);
    EXPECT_EQ(layer.GetCursorName(), "rngcircle.bmp");
    // Cancelling by command gives the old pointer back just as finishing the tool does.
    view->DoCommand(1054);
    EXPECT_EQ(layer.GetCursorName(), "arrow.bmp");
}

TEST_F(NtdsMarksTest, ToolsAreRefusedDuringATool)
{
    ASSERT_TRUE(view->SetTool(NtdsMapView::kCourse));
    for (int32_t tool : {NtdsMapView::kRangeRing, NtdsMapView::kRoute, NtdsMapView::kTextMark})
        EXPECT_FALSE(view->SetTool(tool)) << tool;
    // The command answers 1 although the tool it would start is refused, so the tool mode and not
    // the answer shows the result.
    EXPECT_EQ(view->DoCommand(1041), 1);
    EXPECT_EQ(view->DoCommand(1055), 1);
    EXPECT_EQ(view->ToolMode(), NtdsMapView::kCourse);
    // Not even 8075 was sent. This matters, because the owner clears the old route on it and a
    // refused command would otherwise lose the route.
    EXPECT_TRUE(calls.empty());
    // Without a living own ship there is no route to lay.
    EXPECT_EQ(view->DoCommand(1054), 1);
    // The object still exists and is still returned by the callback; its kind alone says that the
    // ship is gone, and the route commands have to look at it.
    own.SetMapKind(TacticalObject::kOwnShipGone);
    EXPECT_EQ(view->DoCommand(1055), 1);
    EXPECT_EQ(view->DoCommand(1056), 1);
    EXPECT_FALSE(view->IsToolActive());
}

TEST_F(NtdsMarksTest, DeletingTheSelectedMarkTakesOnlyMarks)
{
    auto* note = new TextMark(50000, 50000);
    auto* waypoint = new RouteMark(52000, 50000);
    own.SetSelected(true);
    // The command counts as handled with an answer of 1 even though the selected object is not a
    // mark and stays.
    EXPECT_EQ(view->DoCommand(1042), 1);
    EXPECT_EQ(objects.Find(own.Serial()), &own) << "the own ship is no mark";
    own.SetSelected(false);
    int closed = 0;
    // The mark carries a callback that closes its open edit. It has to run before the mark is
    // deleted, as an edit left open would refer to a mark that is gone.
    note->closeEdit = [&closed] { ++closed; };
    note->SetSelected(true);
    view->DoCommand(1042);
    EXPECT_EQ(closed, 1) << "its open edit is cancelled first";
    EXPECT_TRUE(Marks(TacticalObject::kTextMark).empty());
    // Deleting a text mark does not concern the helm, while deleting a waypoint below reports the
    // changed route with mode 3.
    EXPECT_TRUE(calls.empty());
    waypoint->SetSelected(true);
    view->DoCommand(1042);
    EXPECT_FALSE(HasRoute());
    EXPECT_EQ(calls, (std::vector<std::string>{"route 3"}));
}

// A second station mark at a spot already taken is refused with a null pointer, and no mark is
// added.
TEST_F(NtdsMarksTest, AStationMarkIsNotLaidTwiceOnOneSpot)
{
    // Offsets are in metres. One metre along both axes still counts as the same spot; 1.5 m along
    // either axis does not.
    struct Case {
        double dx, dy;
        bool adds;
    } const cases[] = {{0, 0, false}, {1, 1, false}, {-1, 0.5, false}, {1.5, 0, true}, {0, -1.5, true}};
    for (const Case& c : cases) {
        // Each case starts with no marks, otherwise the second mark of an earlier case would also
        // be in the way.
        objects.RemoveAll(MapObjectList::kUserMarks);
        ASSERT_NE(view->AddStationMark(30000, 40000), nullptr);
        EXPECT_EQ(view->AddStationMark(30000 + c.dx, 40000 + c.dy) != nullptr, c.adds) << c.dx << " " << c.dy;
        EXPECT_EQ(Marks(TacticalObject::kTextMark).size(), c.adds ? 2u : 1u);
    }
    // Another kind of mark there does not count.
    objects.RemoveAll(MapObjectList::kUserMarks);
    // A waypoint is a mark too, but only station marks are compared with each other, so the spot
    // is free. NaN is no position and is refused.
    new RouteMark(30000, 40000);
    EXPECT_NE(view->AddStationMark(30000, 40000), nullptr);
    EXPECT_EQ(view->AddStationMark(std::nan(""), 40000), nullptr);
}

TEST_F(NtdsMarksTest, ADoubleClickOnAMarkEditsIt)
{
    auto* note = new TextMark(50000, 50000);
    Render();
    const struct {
        int64_t gap;
        bool edits;
    } cases[] = {{349, true}, {350, false}, {0, false}, {1, true}};
    for (const auto& c : cases) {
        edited.clear();
        // Five seconds separate this case from the last click of the one before; a shorter pause
        // could make the first click here the second half of a double click.
        now += 5000;
        Click(200, 150);
        now += c.gap;
        Click(200, 150);
        // The limits are those of IsDoubleClick: gaps of 1 to 349 ms edit the mark, while 0 and
        // 350 do not.
        EXPECT_EQ(edited.size(), c.edits ? 1u : 0u) << c.gap << " ms";
        if (c.edits) {
            EXPECT_EQ(edited[0], note->Serial());
        }
    }
    // Away from any mark a double click is a plain press.
    edited.clear();
    now += 5000;
    Click(20, 20);
    now += 100;
    Click(20, 20);
    EXPECT_TRUE(edited.empty());
}

TEST_F(NtdsMarksTest, AnEnteredWaypointPositionMovesTheWaypointOnlyWhereTheBoatCanGo)
{
    terrain.landEastOf = 70000;
    // A refusal is the number the call returns, and 0 means that the entry can close.
    struct Case {
        NavPlotLatLong entry; // degrees, minutes, south; degrees, minutes, west
        int32_t refusal;
        double x, y; // where the waypoint ends
    } const cases[] = {
        {{0, 50, 0, 0, 50, 0}, 0, 50000, 50000},
        {{0, 30, 0, 0, 40, 0}, 0, 40000, 30000},
        {{91, 0, 0, 0, 40, 0}, 1172, 20000, 20000},
        {{0, 60, 0, 0, 40, 0}, 1173, 20000, 20000},
        {{0, 10, 0, 181, 0, 0}, 1174, 20000, 20000},
        {{0, 10, 0, 0, 60, 0}, 1175, 20000, 20000},
        {{0, 10, 0, 2, 0, 0}, 1239, 20000, 20000},  // east of the chart
        {{0, 10, 0, 0, 10, 1}, 1239, 20000, 20000}, // west of it
        {{0, 50, 0, 1, 15, 0}, 1176, 20000, 20000}, // ashore
        {{0, 10, 1, 0, 40, 0}, 0, 20000, 20000},    // converts to no point: closes, nothing moves
    };
    // A fresh waypoint for each case leaves the list at the end of its turn, so no leg to another
    // waypoint enters into the result.
    for (const Case& c : cases) {
        calls.clear();
        RouteMark waypoint(20000, 20000);
        // Ranges of degrees and minutes are checked first, then the chart, then the water. One
        // minute is one cell: 1 degree 15 minutes east is column 75, on the chart but beyond the
        // coast at 70 km, while 2 degrees are column 120 and off the chart.
        EXPECT_EQ(view->MoveWaypointTo(waypoint, c.entry), c.refusal) << c.entry.latitudeDegrees << " " << c.entry.longitudeDegrees;
        EXPECT_NEAR(waypoint.GetX(), c.x, 1e-6);
        EXPECT_NEAR(waypoint.GetY(), c.y, 1e-6);
        const bool moved = c.x != 20000;
        EXPECT_EQ(calls, moved ? std::vector<std::string>{"route 2"} : std::vector<std::string>{}) << "the helm hears of a move only";
    }
    // The entry opens on where the waypoint stands.
    RouteMark here(50000, 50000), west(-10000, 20000);
    // The sign of an angle moves into the south and west flags, and the numbers stay positive: x
    // of -10 km is 10 minutes with west set to 1.
    const NavPlotLatLong shown = view->LatLongOfMark(here);
    EXPECT_EQ(std::vector<int32_t>({shown.latitudeDegrees, shown.latitudeMinutes, shown.south, shown.longitudeDegrees,
                                    shown.longitudeMinutes, shown.west}),
              std::vector<int32_t>({0, 50, 0, 0, 50, 0}));
    const NavPlotLatLong w = view->LatLongOfMark(west);
    EXPECT_EQ(std::vector<int32_t>({w.latitudeMinutes, w.longitudeMinutes, w.west}), std::vector<int32_t>({20, 10, 1}));
}

// The mission's own lines and texts: a map made while the mission runs takes them (lines into grid
// cells, texts measured in its font) and draws those that reach into its view, white lines and
// each text in its colour, each kind behind its own switch.
TEST_F(NtdsMarksTest, TheMissionsLinesAndTextsShowWhereTheyReachTheView)
{
    ChartOverlays overlays;
    // Mission lines are given in metres. The view below reaches from 30 to 70 km east, so the
    // second line and the text at 95 km are outside it.
    overlays.lines = {{40000, 50000, 60000, 50000}, {90000, 90000, 95000, 95000}}; // across the centre; far off
    MapViewState::Text gate;
    gate.text = "Gate";
    gate.x = 45000;
    gate.y = 55000;
    gate.colour = 0x00FF00;
    MapViewState::Text far = gate;
    far.text = "Far";
    far.x = 95000;
    far.y = 5000;
    overlays.texts = {gate, far};
    // The overlays are set for the length of the constructor only. The map has to keep its own
    // copy, as they are emptied straight after it, which also keeps them out of later tests.
    SetMissionChartOverlays(overlays);
    auto map = std::make_unique<NtdsMapView>(panel.get(), 3, 0, 0, 400, 300, sea.Map(), &terrain, world, TestFont());
    SetMissionChartOverlays({});
    panel->RemoveChild(map.get());
    map->visible = 1;
    map->SetViewDirect(50, 50, 40);
    ASSERT_EQ(map->MissionLines().size(), 2u);
    EXPECT_NEAR(map->MissionLines()[0].x1, 40, 1e-9);
    EXPECT_NEAR(map->MissionLines()[0].y1, 50, 1e-9);
    EXPECT_NEAR(map->MissionLines()[0].x2, 60, 1e-9);
    ASSERT_EQ(map->MissionTexts().size(), 2u);
    EXPECT_GT(map->MissionTexts()[0].width, 0);
    EXPECT_GT(map->MissionTexts()[0].height, 0);

    struct Case {
        bool lines, texts;
    };
    // After the first case each one changes a single switch, so a line that goes with the texts'
    // switch, or the reverse, would show. The map offers toggles and no setters, hence the
    // comparison before each.
    for (const Case c : {Case{true, true}, Case{false, true}, Case{false, false}, Case{true, false}}) {
        if (map->GetShowMissionLines() != c.lines)
            map->ToggleMissionLines();
        if (map->GetShowMissionTexts() != c.texts)
            map->ToggleMissionTexts();
        std::vector<GxRect> lines;
        std::vector<NtdsMapView::OverlayText> texts;
        map->MissionOverlaysInView(&lines, &texts);
        ASSERT_EQ(lines.size(), c.lines ? 1u : 0u) << c.lines << c.texts;
        // 10 pixels a kilometre round (50 km, 50 km) at (200, 150).
        if (c.lines) {
            // A GxRect serves here as the two ends of a line, left and top for the first, right
            // and bottom for the second. Equal top and bottom mean a level line, not an empty
            // rectangle.
            EXPECT_NEAR(lines[0].left, 100, 2);
            EXPECT_NEAR(lines[0].top, 150, 2);
            EXPECT_NEAR(lines[0].right, 300, 2);
            EXPECT_EQ(lines[0].bottom, lines[0].top);
        }
        ASSERT_EQ(texts.size(), c.texts ? 1u : 0u) << c.lines << c.texts;
        int32_t tx = 0, ty = 0;
        ASSERT_TRUE(map->WorldToPixel(45000, 55000, &tx, &ty));
        if (c.texts) {
            EXPECT_EQ(texts[0].x, tx);
            EXPECT_EQ(texts[0].y, ty);
            EXPECT_EQ(texts[0].text->text, "Gate");
        }
        GxImage3* picture = layer.Filled(400, 300, 16, 0);
        map->RenderToImage(picture, 1);
        bool white = false;
        // Column 250 is on the line but clear of the own ship's symbol at 200. Nine rows are
        // searched, which covers the line's thickness and rounding.
        for (int32_t y = 146; y <= 154; ++y) {
            const Rgb p = PixelRgb(picture, 250, y);
            white = white || (p.r > 200 && p.g > 200 && p.b > 200);
        }
        EXPECT_EQ(white, c.lines) << "the line's middle";
        // The text begins at its point and fills the measured width and height to the right and
        // down, so this box holds it. Counting strongly green pixels does not depend on the shape
        // of the letters.
        int32_t green = 0;
        for (int32_t y = ty; y < ty + map->MissionTexts()[0].height; ++y)
            for (int32_t x = tx; x < tx + map->MissionTexts()[0].width; ++x) {
                const Rgb p = PixelRgb(picture, x, y);
                green += p.g > 200 && p.r < 60 && p.b < 60;
            }
        EXPECT_EQ(green > 0, c.texts) << "the text in its colour";
        layer.FreeImage(picture);
    }
}

TEST_F(NtdsMarksTest, TheViewStateReadsBackEqual)
{
    view->showLabels = false;
    view->showNames = true;
    view->infoHidden = true;
    view->SetViewDirect(30, 40, 20);
    SectionTestStream saved;
    ASSERT_TRUE(view->Save(saved));
    std::string golden = VELMORA_TEST_DIR;
    golden += "/ntds_golden/view_state.bin";
    // With the variable set, the saved bytes become the new golden file, and the comparison after
    // it can no longer fail for a changed format.
    if (std::getenv("VELMORA_WRITE_GOLDEN"))
        std::ofstream(golden, std::ios::binary)
            .write(reinterpret_cast<const char*>(saved.bytes.data()), static_cast<std::streamsize>(saved.bytes.size()));
    // A file that cannot be opened gives an empty vector, so the comparison fails and names the
    // path.
    std::ifstream file(golden, std::ios::binary);
    const std::vector<uint8_t> expected((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_EQ(saved.bytes, expected) << golden;

    auto other = std::make_unique<NtdsMapView>(panel.get(), 2, 0, 0, 400, 300, sea.Map(), &terrain, world, TestFont());
    panel->RemoveChild(other.get());
    // The loaded position is reached by a move of the view; with one step the single frame below
    // completes it, and the centre can then be read.
    other->defaultMoveSteps = 1;
    SectionTestStream in;
    in.bytes = saved.bytes;
    ASSERT_TRUE(other->Load(in));
    // The whole section has to be consumed, or whatever follows it in a save would be read from
    // the wrong place.
    EXPECT_EQ(in.at, saved.bytes.size());
    other->RenderToImage(image, 1);
    EXPECT_FALSE(other->showLabels);
    EXPECT_TRUE(other->showNames);
    EXPECT_TRUE(other->infoHidden);
    EXPECT_NEAR(other->CentreX(), 30, 1e-6);
    EXPECT_NEAR(other->CentreY(), 40, 1e-6);
    SectionTestStream again;
    // Saving the second view must give the same bytes, which also covers fields that have no check
    // of their own here.
    ASSERT_TRUE(other->Save(again));
    EXPECT_EQ(again.bytes, saved.bytes);
}

TEST_F(NtdsMarksTest, AViewStateKeepsTheMissionsLinesAndPassesOverAPlotPartWithNoPlot)
{
    MapViewState state;
    state.lines = {{1, 2, 3, 4}, {5, 6, 7, 8}};
    state.texts = {{"Gate", 10, 20, 0xFF00, 24, 9}};
    state.centreX = 50;
    state.centreY = 50;
    state.zoom = 40;
    state.overlayMode = 1;
    // The plot's part is filled with a recognisable value, though this map has no plot to hand it
    // to. Loading still has to step over those bytes.
    state.plotPart.assign(kPlotViewPartBytes, 7);
    SectionTestStream written;
    SaveOut out(written);
    WriteMapViewState(out, state);
    SectionTestStream in;
    in.bytes = written.bytes;
    ASSERT_TRUE(view->Load(in));
    EXPECT_EQ(in.at, written.bytes.size()) << "the plot's 28 bytes are read";
    EXPECT_EQ(view->GetOverlayMode(), 1);
    // The saved state is read back through ReadMapViewState, so the lines and texts are checked as
    // data and not by their bytes.
    SectionTestStream again;
    ASSERT_TRUE(view->Save(again));
    SectionTestStream back;
    back.bytes = again.bytes;
    SaveIn read(back);
    MapViewState reread;
    ASSERT_TRUE(ReadMapViewState(read, reread));
    ASSERT_EQ(reread.lines.size(), 2u);
    EXPECT_EQ(reread.lines[1].y2, 8);
    ASSERT_EQ(reread.texts.size(), 1u);
    EXPECT_EQ(reread.texts[0].text, "Gate");
    EXPECT_TRUE(reread.plotPart.empty()) << "no plot, no plot part";

    // Broken sections change nothing: every cut, a flag of 2, a zoom of 0, an unknown overlay.
    std::vector<std::vector<uint8_t>> bad;
    // The cuts come at every fifth byte, from an empty section upward. The full length is not
    // among them, so each has to be refused.
    for (size_t n = 0; n < written.bytes.size(); n += 5)
        bad.emplace_back(written.bytes.begin(), written.bytes.begin() + static_cast<std::ptrdiff_t>(n));
    // The unary plus turns each lambda into a plain function pointer; without it the four have
    // different types and cannot share one list.
    for (auto change : {+[](MapViewState& s) { s.showNames = 2; }, +[](MapViewState& s) { s.zoom = 0; },
                        +[](MapViewState& s) { s.overlayMode = 3; }, +[](MapViewState& s) { s.followOwnShip = 9; }}) {
        // Each change starts from a copy of the good state, so one wrong field alone causes the
        // refusal.
        MapViewState broken = state;
        change(broken);
        SectionTestStream w;
        SaveOut o(w);
        WriteMapViewState(o, broken);
        bad.push_back(w.bytes);
    }
    // This setting has to survive each refused section. A Load that applied fields as it read
    // them, before finding the error, could change it.
    view->showLabels = false;
    for (const auto& b : bad) {
        SectionTestStream s;
    s.bytes = b;
        EXPECT_FALSE(view->Load(s)) << b.size() << " bytes";
        EXPECT_FALSE(view->showLabels);
    }
}

} // namespace
