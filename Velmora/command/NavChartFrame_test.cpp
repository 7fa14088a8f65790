// The navigation screen on the test layer: the corner pane's states, hotkeys while a menu is
// open, the orders its keys send through ship control, the mouse on the chart and the layout
// section of a saved game.
#include "Velmora/command/NavChartFrame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>
#include <vector>

#include "Velmora/command/GameContainerTesting.h"
#include "Velmora/command/HostServices.h"
#include "Velmora/command/MapObjectList.h"
#include "Velmora/command/NavWindow.h"
#include "Velmora/command/NtdsMapView.h"
#include "Velmora/shell/ConfigFile.h"
#include "simshared/EngineServices.h"

namespace {

// A byte stream for the layout section (the test host has a stream of its own under another name).
class NavLayoutStream final : public SaveStreamInterface {
public:
    NavLayoutStream() = default;
    NavLayoutStream(const uint8_t* data, size_t size) : bytes(data, data + size) {}
    explicit NavLayoutStream(std::vector<uint8_t> b) : bytes(std::move(b)) {}
    int32_t Read(void* buffer, uint32_t n) override
    {
        if (n > bytes.size() - position)
            return 0;
        std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(position), n, static_cast<uint8_t*>(buffer));
        position += n;
        return 1;
    }
    int32_t Write(const void* buffer, uint32_t n) override
    {
        bytes.insert(bytes.end(), static_cast<const uint8_t*>(buffer), static_cast<const uint8_t*>(buffer) + n);
        return 1;
    }
    const std::vector<uint8_t>& Bytes() const { return bytes; }
    std::vector<uint8_t> bytes;
    size_t position = 0;
};

class FakeNavPane final : public NavPane {
public:
    using NavPane::NavPane;
    void SetFullView(bool on) override { fullView = on; }
    void ToggleInnerView(bool) override
    {
        if (!concealed)
            inner = !inner;
    }
    int32_t HandleKeyCommand(int32_t command) override
    {
        keys.push_back(command);
        return 1;
    }
    uint8_t GetViewMode() override { return viewMode; }
    void SetViewMode(uint8_t mode) override { viewMode = mode; }
    bool fullView = false, inner = true;
    uint8_t viewMode = 0;
    std::vector<int32_t> keys;
};

NavPane* MakeFakePane(NavChartFrame* frame, int32_t x, int32_t y, int32_t w, int32_t h)
{
    return new FakeNavPane(frame, "3D", x, y, w, h, 27);
}

class MarkSymbol final : public TacticalObject {
public:
    explicit MarkSymbol(int32_t kind) { SetMapKind(kind); }
};

// A route mark at a map position.
class RouteMarkAt final : public TacticalObject {
public:
    RouteMarkAt(double x, double y) : m_x(x), m_y(y) { SetMapKind(kRouteWaypoint); }
    double GetX() override { return m_x; }
    double GetY() override { return m_y; }

private:
    double m_x, m_y;
};

// An object of a kind with a symbol, standing at a pixel of the map.
class PlottedSymbol final : public TacticalObject {
public:
    PlottedSymbol(int32_t kind, int32_t x, int32_t y)
    {
        SetMapKind(kind);
        SetSymbol(0, 0, 0);
        SetSymbolPosition(x, y);
    }
};

using NavOrder = std::tuple<int32_t, int32_t, intptr_t>;

class NavScreenTest : public ContainerScreen {
protected:
    void SetUp() override
    {
        ContainerScreen::SetUp();
        g_config.Disable3D = false;
        CreateMapObjectList();
        SetNavStationSender([this](int32_t station, int32_t command, intptr_t value) { orders.emplace_back(station, command, value); });
    }
    void TearDown() override
    {
        delete frame;
        frame = nullptr;
        SetNavStationSender(nullptr);
        SetNavPaneFactory(nullptr);
        DestroyMapObjectList();
        ApplyHostColours({}, 0);
        ContainerScreen::TearDown();
    }
    NavChartFrame& MakeFrame(bool withPane)
    {
        SetNavPaneFactory(withPane ? MakeFakePane : nullptr);
        frame = new NavChartFrame(root, "Nav", 0, 0, 800, 600, 16);
        return *frame;
    }
    FakeNavPane* Pane() { return static_cast<FakeNavPane*>(frame->Pane()); }

    NavChartFrame* frame = nullptr;
    std::vector<NavOrder> orders;
};

TEST(NavFrameGeometry, PaneScalesWithTheScreenWidth)
{
    const struct {
        int32_t width, paneWidth, paneHeight, paneX;
    } cases[] = {{640, 220, 176, 420}, {800, 275, 220, 525}, {1024, 352, 281, 672}};
    for (const auto& c : cases) {
        const NavPaneGeometry g = ComputePaneGeometry(c.width, c.width);
        EXPECT_EQ(g.width, c.paneWidth) << c.width;
        EXPECT_EQ(g.height, c.paneHeight) << c.width;
        EXPECT_EQ(g.x, c.paneX) << c.width;
    }
}

TEST_F(NavScreenTest, CloseThenSwapStaysClosedAndReopensToTheSwappedState)
{
    NavChartFrame& f = MakeFrame(true);
    ASSERT_NE(Pane(), nullptr);
    EXPECT_EQ(f.CornerState(), NavChartFrame::kNormal);
    EXPECT_EQ(f.DoCommand(1029), 1);
    EXPECT_EQ(f.CornerState(), NavChartFrame::kClosed);
    EXPECT_TRUE(Pane()->IsConcealed());
    EXPECT_EQ(f.DoCommand(1039), 1);
    EXPECT_EQ(f.CornerState(), NavChartFrame::kClosed) << "swap while closed stays closed";
    EXPECT_EQ(f.SavedState(), 1);
    f.DoCommand(1029);
    EXPECT_EQ(f.CornerState(), NavChartFrame::kSwapped);
    EXPECT_TRUE(Pane()->fullView);
}

TEST_F(NavScreenTest, SwapWhileClosedFillsTheScreenWithThePaneAndHidesTheChart)
{
    NavChartFrame& f = MakeFrame(true);
    f.ToggleCornerWindow();
    ASSERT_EQ(f.SavedState(), 0);
    f.SwapWindows();
    EXPECT_FALSE(Pane()->IsConcealed());
    EXPECT_EQ(Pane()->w, 800);
    EXPECT_EQ(Pane()->h, 600);
    EXPECT_TRUE(f.Window()->IsConcealed());
    EXPECT_EQ(f.Window()->fullSize, 0);
    EXPECT_EQ(f.Window()->w, f.PaneGeometry().width);
    EXPECT_EQ(f.Window()->x, f.PaneGeometry().x);
}

TEST_F(NavScreenTest, SwapAndBackExchangeTheTwoViews)
{
    NavChartFrame& f = MakeFrame(true);
    f.SwapWindows();
    EXPECT_EQ(f.CornerState(), NavChartFrame::kSwapped);
    EXPECT_EQ(f.Window()->h, f.PaneGeometry().height);
    EXPECT_EQ(Pane()->h, 600);
    f.SwapWindows();
    EXPECT_EQ(f.CornerState(), NavChartFrame::kNormal);
    EXPECT_EQ(f.Window()->w, 800);
    EXPECT_EQ(Pane()->w, f.PaneGeometry().width);
}

TEST_F(NavScreenTest, WithoutAPaneTheCornerStaysClosedAndTheButtonsDoNothing)
{
    NavChartFrame& f = MakeFrame(false);
    EXPECT_EQ(f.CornerState(), NavChartFrame::kClosed);
    f.DoCommand(1029);
    f.DoCommand(1039);
    EXPECT_EQ(f.CornerState(), NavChartFrame::kClosed);
    EXPECT_FALSE(f.Window()->IsConcealed());
    EXPECT_EQ(f.Window()->fullSize, 1);
}

TEST_F(NavScreenTest, AnOpenMenuSwallowsEveryHotkeyButTheStationKeys)
{
    NavChartFrame& f = MakeFrame(true);
    NavWindow& nav = *f.Window();
    for (int32_t id : {1002, 1018, 1029, 1032, 1038, 1039, 1059, 1069, 1074, 1093, 1011}) {
        nav.MapMenu();
        ASSERT_TRUE(nav.MenuOpen());
        const int32_t state = f.CornerState();
        if (id != 1002) {
            EXPECT_EQ(f.DoCommand(id), 1) << id;
        }
        EXPECT_EQ(f.CornerState(), state) << id;
        nav.CloseMenu(true);
    }
    EXPECT_TRUE(orders.empty());
    EXPECT_TRUE(Pane()->keys.empty());
    for (int32_t id : {1044, 1047, 1051, 1052, 1096}) {
        nav.MapMenu();
        EXPECT_EQ(f.DoCommand(id), 0) << id;
        EXPECT_FALSE(nav.MenuOpen()) << id;
    }
}

TEST_F(NavScreenTest, DepthAndSpeedKeysOrderThroughShipControl)
{
    NavChartFrame& f = MakeFrame(false);
    for (int32_t units : {0, 1}) {
        ApplyHostColours({}, units);
        orders.clear();
        for (int32_t id = 1069; id <= 1072; ++id)
            EXPECT_EQ(f.DoCommand(id), 1);
        const int32_t shallow = units == 1 ? 30 : 100, deep = units == 1 ? 243 : 800;
        const std::vector<NavOrder> depth = {{9140, 13766, 0}, {9140, 13728, 0}, {9140, 13728, shallow}, {9140, 13728, deep}};
        EXPECT_EQ(orders, depth) << units;
    }
    orders.clear();
    for (int32_t id = 1059; id <= 1068; ++id)
        f.DoCommand(id);
    ASSERT_EQ(orders.size(), 10u);
    for (int32_t i = 0; i < 10; ++i)
        EXPECT_EQ(std::get<1>(orders[static_cast<size_t>(i)]), 13744 - i);
    orders.clear();
    f.DoCommand(1093);
    f.DoCommand(1094);
    EXPECT_EQ(orders, (std::vector<NavOrder>{{9140, 13753, -30}, {9140, 13753, 30}}));
    // A sunk boat takes no orders.
    own.DamagePercent = 100;
    orders.clear();
    f.DoCommand(1070);
    EXPECT_TRUE(orders.empty());
}

TEST_F(NavScreenTest, DeletingRoutesTellsShipControlWithNoList)
{
    NavChartFrame& f = MakeFrame(false);
    EXPECT_EQ(f.ForwardCommand(8075, 0), 1);
    ASSERT_EQ(orders.size(), 1u);
    EXPECT_EQ(orders[0], NavOrder(9140, 13765, 0));
    EXPECT_EQ(f.Window()->LastExportMode(), 3);
    EXPECT_EQ(f.Window()->RouteExport(), nullptr);
}

// Ship control takes back each waypoint it passes through the host's service: the mark leaves the
// map and the station gets the route that is left, as the record it reads.
TEST_F(NavScreenTest, AMarkAStationTakesBackLeavesTheRouteShipControlGets)
{
    NavChartFrame& f = MakeFrame(false);
    auto* first = new RouteMarkAt(1000, 2000);
    auto* second = new RouteMarkAt(3000, 4000);
    auto* third = new RouteMarkAt(5000, 6000);
    MarkSymbol ship(TacticalObject::kTruthPlatform);
    intptr_t address = 0;
    ASSERT_TRUE(HostServiceValue(DLLSERVICE_REMOVEMAPOBJECT, nullptr, &address));
    const auto removeMapObject = reinterpret_cast<DLLServiceRemoveMapObject>(address);
    f.Window()->ExportRouteMarks(1);
    ASSERT_EQ(orders.size(), 1u);
    const auto* sent = reinterpret_cast<const RouteRecord*>(std::get<2>(orders[0]));
    ASSERT_NE(sent, nullptr);
    EXPECT_EQ(sent->mode, 1);
    EXPECT_EQ(sent->count, 3);

    const int32_t passed = first->Serial();
    orders.clear();
    removeMapObject(passed);
    EXPECT_EQ(GetMapObjectList()->Find(passed), nullptr);
    ASSERT_EQ(orders.size(), 1u);
    EXPECT_EQ(std::get<0>(orders[0]), 9140);
    EXPECT_EQ(std::get<1>(orders[0]), 13765);
    const auto* route = reinterpret_cast<const RouteRecord*>(std::get<2>(orders[0]));
    ASSERT_NE(route, nullptr);
    EXPECT_EQ(route->mode, 3);
    ASSERT_EQ(route->count, 2);
    const struct {
        int32_t id;
        double x, y;
    } left[] = {{second->Serial(), 3000, 4000}, {third->Serial(), 5000, 6000}};
    for (int32_t i = 0; i < 2; ++i) {
        EXPECT_EQ(route->waypoints[i].id, left[i].id) << i;
        EXPECT_EQ(route->waypoints[i].x, left[i].x) << i;
        EXPECT_EQ(route->waypoints[i].y, left[i].y) << i;
    }

    // A platform stays with its owner, and a serial already taken back changes nothing.
    orders.clear();
    removeMapObject(ship.Serial());
    removeMapObject(passed);
    EXPECT_EQ(GetMapObjectList()->Find(ship.Serial()), &ship);
    EXPECT_TRUE(orders.empty());

    // With the last waypoint taken back the station has no route left.
    removeMapObject(second->Serial());
    removeMapObject(third->Serial());
    ASSERT_EQ(orders.size(), 2u);
    EXPECT_EQ(orders[1], NavOrder(9140, 13765, 0));
    EXPECT_EQ(f.Window()->RouteExport(), nullptr);
}

// The layers menu's truth item switches the map between the platforms as they are and the plot.
TEST_F(NavScreenTest, TheTruthLayerItemSwitchesWhatTheMapShows)
{
    g_config.ShowTruth = false;
    NavChartFrame& f = MakeFrame(false);
    NavWindow& nav = *f.Window();
    PlottedSymbol platform(TacticalObject::kTruthPlatform, 100, 100);
    PlottedSymbol contact(TacticalObject::kContact, 200, 200);
    GxImage3* surface = layer.Filled(800, 600, 16, 0);
    for (const bool truth : {true, false, true}) {
        EXPECT_EQ(nav.handleCommand(8080, 0), 1);
        EXPECT_EQ(g_gameConfig.GetShowTruth(), truth);
        nav.Map()->DrawTacticalObjects(surface);
        EXPECT_EQ(platform.OnMap(), truth);
        EXPECT_EQ(contact.OnMap(), !truth);
    }
    layer.FreeImage(surface);
    g_config.ShowTruth = false;
}

TEST_F(NavScreenTest, RightReleaseAfterAPressOnAnObjectOpensNoMapMenu)
{
    NavChartFrame& f = MakeFrame(false);
    NavWindow& nav = *f.Window();
    MarkSymbol ship(TacticalObject::kTruthPlatform);
    ship.SetSymbolPosition(200, 200);
    ship.SetOnMap(true);
    nav.WMRButtonDown(200, 200);
    ship.SetSymbolPosition(500, 500); // the symbol moved on under the pointer
    nav.WMRButtonUp(200, 200);
    EXPECT_FALSE(nav.MenuOpen());
    nav.WMRButtonDown(300, 300);
    nav.WMRButtonUp(300, 300);
    ASSERT_TRUE(nav.MenuOpen());
    EXPECT_EQ(nav.OpenMenu()->title, "MapMenu");
    nav.CloseMenu(true);
}

TEST_F(NavScreenTest, ALostObjectGetsNoContactMenu)
{
    NavChartFrame& f = MakeFrame(false);
    NavWindow& nav = *f.Window();
    MarkSymbol ship(TacticalObject::kTruthPlatform);
    nav.ContactMenu(&ship);
    EXPECT_TRUE(nav.MenuOpen());
    nav.CloseMenu(true);
    ship.SetHighlight(true);
    nav.ContactMenu(&ship);
    EXPECT_FALSE(nav.MenuOpen());
    MarkSymbol mark(TacticalObject::kTextMark);
    nav.ContactMenu(&mark);
    EXPECT_FALSE(nav.MenuOpen());
}

// Corner mode 1, closed, view mode 2, marker, read-out hidden, filters, marker.
const std::vector<uint8_t> kLayoutGolden = {1, 0, 0, 0, 1, 2, 0xE0, 0x25, 0, 1, 0, 1, 0, 0, 1, 1, 0xE0, 0x25};

TEST(NavLayoutSection, WritesItsFieldsInOrderAndReadsThemBack)
{
    NavLayout layout;
    layout.cornerMode = 1;
    layout.closed = 1;
    layout.viewMode = 2;
    layout.readoutShown = 0;
    const uint8_t filters[7] = {1, 0, 1, 0, 0, 1, 1};
    std::copy(std::begin(filters), std::end(filters), layout.filters);
    NavLayoutStream out;
    ASSERT_TRUE(WriteNavLayout(out, layout, true));
    EXPECT_EQ(out.Bytes(), kLayoutGolden);
    NavLayoutStream in(kLayoutGolden);
    NavLayout read;
    ASSERT_TRUE(ReadNavLayout(in, read, true));
    EXPECT_EQ(read.cornerMode, 1);
    EXPECT_EQ(read.closed, 1);
    EXPECT_EQ(read.viewMode, 2);
    EXPECT_EQ(read.readoutShown, 0);
    EXPECT_TRUE(std::equal(std::begin(filters), std::end(filters), read.filters));
}

TEST(NavLayoutSection, RefusesStatesOutsideTheirRangeAndCutSections)
{
    struct Case {
        size_t at;
        uint8_t value;
    } cases[] = {{0, 3}, {3, 0x80}, {4, 2}, {6, 0}};
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = kLayoutGolden;
        bytes[c.at] = c.value;
        NavLayoutStream in(bytes);
        NavLayout read;
        EXPECT_FALSE(ReadNavLayout(in, read, true)) << c.at;
    }
    for (size_t n = 0; n < kLayoutGolden.size(); ++n) {
        NavLayoutStream in(kLayoutGolden.data(), n);
        NavLayout read;
        EXPECT_FALSE(ReadNavLayout(in, read, true)) << n;
    }
}

TEST_F(NavScreenTest, WithoutAPaneTheSectionSavesModeZeroClosed)
{
    NavChartFrame& f = MakeFrame(false);
    NavLayoutStream out;
    ASSERT_TRUE(f.Save(out, false));
    ASSERT_GE(out.Bytes().size(), 5u);
    EXPECT_EQ(out.Bytes()[0], 0);
    EXPECT_EQ(out.Bytes()[4], 1);
}

TEST_F(NavScreenTest, ALoadedLayoutSwapsThenClosesThePane)
{
    NavChartFrame& f = MakeFrame(true);
    NavLayoutStream in(kLayoutGolden);
    ASSERT_TRUE(f.Load(in, true));
    EXPECT_EQ(f.CornerState(), NavChartFrame::kClosed);
    EXPECT_EQ(f.SavedState(), 1);
    EXPECT_EQ(Pane()->viewMode, 2);
    EXPECT_EQ(f.Window()->readoutShown, 0);
    EXPECT_EQ(f.Window()->allianceFilter[0], 1);
    EXPECT_EQ(f.Window()->routeLayer, 1);
}

} // namespace
