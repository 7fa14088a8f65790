// The navigation screen on the test layer: the corner pane's states, hotkeys while a menu is
// open, the orders its keys send through ship control, the mouse on the chart and the layout
// section of a saved game.
#include "Velmora/command/NavChartFrame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

#include "Velmora/command/CombatLog.h"
#include "Velmora/command/GameContainerTesting.h"
#include "Velmora/command/HostServices.h"
#include "Velmora/command/MapObjectList.h"
#include "Velmora/command/NavWindow.h"
#include "Velmora/command/NtdsMapView.h"
#include "Velmora/command/ReadoutPanel.h"
#include "Velmora/command/WidgetFactory.h"
#include "Velmora/shell/ConfigFile.h"
#include "Velmora/shell/ScreenTable.h"
#include "Velmora/simclient/ContactManager.h"
#include "Velmora/simclient/ContactTrack.h"
#include "Velmora/simclient/EngineFeedText.h"
#include "Velmora/simclient/EntityMirror.h"
#include "Velmora/simclient/SaveFields.h"
#include "simshared/EngineServices.h"
#include "simshared/GameDatabaseRecords.h"
#include "simshared/motion/MemorySaveStream.h"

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
        ClearNamedRecords();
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

// The chart in the corner hides the pointer's position; back at full size it shows it again.
TEST_F(NavScreenTest, TheSmallChartHidesThePointersPositionUntilItIsBackAtFullSize)
{
    NavChartFrame& f = MakeFrame(true);
    NtdsMapView& map = *f.Window()->Map();
    for (int32_t round = 0; round < 2; ++round) {
        f.SwapWindows();
        EXPECT_TRUE(map.infoHidden) << round;
        f.SwapWindows();
        EXPECT_FALSE(map.infoHidden) << round;
        EXPECT_TRUE(map.showInfo) << round;
    }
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

// A contact of an alliance and platform type at a pixel of the map.
class AlliedSymbol final : public TacticalObject {
public:
    AlliedSymbol(int32_t alliance, int32_t type, int32_t x, int32_t y) : m_alliance(alliance), m_type(type)
    {
        SetMapKind(kContact);
        SetSymbol(0, 0, 0);
        SetSymbolPosition(x, y);
    }
    int GetAlliance() override { return m_alliance; }
    int GetPlatformType() override { return m_type; }

private:
    int m_alliance, m_type;
};

// The filter keys and the filter menu's items hide what their labels name, and show it again.
TEST_F(NavScreenTest, TheFilterKeysHideWhatTheirLabelsSay)
{
    g_config.ShowTruth = false;
    NavChartFrame& f = MakeFrame(false);
    NavWindow& nav = *f.Window();
    AlliedSymbol friendlySub(0, 1, 100, 100), hostileShip(1, 2, 150, 100), neutralShip(2, 2, 200, 100),
        unknownSub(3, 1, 250, 100), classifiedFriend(4, 2, 300, 100), hostilePlane(1, 3, 350, 100);
    AlliedSymbol* all[] = {&friendlySub, &hostileShip, &neutralShip, &unknownSub, &classifiedFriend, &hostilePlane};
    const struct {
        int32_t key, item;
        std::vector<AlliedSymbol*> hidden;
    } cases[] = {
        {1075, 8002, {&friendlySub, &classifiedFriend}},
        {1076, 8003, {&hostileShip, &hostilePlane}},
        {1077, 8004, {&neutralShip}},
        {1078, 8005, {&unknownSub}},
        {1079, 8006, {&hostileShip, &neutralShip, &classifiedFriend}},
        {1080, 8007, {&friendlySub, &unknownSub}},
    };
    GxImage3* surface = layer.Filled(800, 600, 16, 0);
    auto shown = [&](AlliedSymbol* o) {
        nav.Map()->DrawTacticalObjects(surface);
        return o->OnMap();
    };
    for (const auto& c : cases) {
        EXPECT_EQ(nav.HandleKeyCommand(c.key), 1);
        for (AlliedSymbol* o : all) {
            const bool hide = std::find(c.hidden.begin(), c.hidden.end(), o) != c.hidden.end();
            EXPECT_EQ(shown(o), !hide) << "key " << c.key << " alliance " << o->GetAlliance() << " type "
                                       << o->GetPlatformType();
        }
        EXPECT_EQ(nav.handleCommand(c.item, 0), 1);
        for (AlliedSymbol* o : all)
            EXPECT_TRUE(shown(o)) << "item " << c.item << " alliance " << o->GetAlliance();
    }
    layer.FreeImage(surface);
}

// A contact the station drops is deleted at once: no selection, menu or read-out keeps it.
TEST_F(NavScreenTest, ADroppedContactLeavesNoMenuOrReadoutBehind)
{
    CreateContactManager();
    NavChartFrame& f = MakeFrame(false);
    NavWindow& nav = *f.Window();
    auto* track = new ContactTrack(GetContactManager());
    track->letter = 'S';
    track->number = 4;
    GetContactManager()->AddTrack(track);
    track->SetSolution(0, 1000, 1000, -50, 0, 0, 0, 0);
    track->SetSelected(true);
    nav.ShowInReadout(nullptr, false);
    ASSERT_EQ(nav.Readout()->ShownObject(), track);
    nav.ContactMenu(track);
    ASSERT_TRUE(nav.MenuOpen());
    GetContactManager()->DropTrack(*track);
    EXPECT_FALSE(nav.MenuOpen());
    EXPECT_EQ(nav.Readout()->ShownObject(), nullptr);
    EXPECT_EQ(GetMapObjectList()->FindSelected(MapObjectList::kEverything), nullptr);
    nav.ShowInReadout(nullptr, false);
    EXPECT_EQ(nav.Readout()->ShownObject(), nullptr);
    DestroyContactManager();
}

std::vector<TacticalObject*> g_followedIn3D;

// The read-out takes the 3D view along to the platform or contact selected on the chart, once,
// and lets it go when it clears; an object shown without selecting it, or a mark, leaves the view.
TEST_F(NavScreenTest, TheReadoutMakesThe3DViewFollowTheSelection)
{
    g_followedIn3D.clear();
    SetReadoutFollower([](TacticalObject* o) { g_followedIn3D.push_back(o); });
    NavChartFrame& f = MakeFrame(false);
    NavWindow& nav = *f.Window();
    PlottedSymbol ship(TacticalObject::kTruthPlatform, 100, 100);
    PlottedSymbol contact(TacticalObject::kContact, 200, 200);
    PlottedSymbol note(TacticalObject::kTextMark, 300, 300);
    ship.SetSelected(true);
    nav.ShowInReadout(nullptr, false);
    nav.ShowInReadout(nullptr, false); // a refresh
    EXPECT_EQ(g_followedIn3D, std::vector<TacticalObject*>{&ship});
    nav.ClearReadout();
    EXPECT_EQ(g_followedIn3D, (std::vector<TacticalObject*>{&ship, nullptr}));
    ship.SetSelected(false);
    contact.SetSelected(true);
    nav.ShowInReadout(nullptr, false);
    EXPECT_EQ(g_followedIn3D.back(), &contact);
    contact.SetSelected(false);
    g_followedIn3D.clear();
    nav.ShowInReadout(&ship, false);
    note.SetSelected(true);
    nav.ShowInReadout(nullptr, false);
    EXPECT_EQ(g_followedIn3D, std::vector<TacticalObject*>{nullptr}) << "only the contact let go";
    SetReadoutFollower(nullptr);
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

// The mission's mirror tells the chart of a platform that sinks and of its removal: the symbol is
// marked gone and loses its selection (the dead hidden, no truth view), and no menu or read-out
// keeps it once the engine removes her.
TEST_F(NavScreenTest, ASunkThenRemovedPlatformLeavesTheChart)
{
    g_config.ShowTruth = false;
    DestroyEntityTable(); // the feed brings its own clock: the table is made again on it
    MirrorFeed feed;
    StartCombatHooks(false);
    NavChartFrame& f = MakeFrame(false);
    NavWindow& nav = *f.Window();
    nav.hideDead = 1;
    std::string out, error;
    for (const char* line : {"23 id=900 side=1", "25 id=900 t=0 x=1000 y=1000 z=0 speed=0 heading=0", "23 id=901 side=1",
                             "25 id=901 t=0 x=3000 y=1000 z=0 speed=0 heading=0"})
        ASSERT_TRUE(feed.Line(line, out, &error)) << error;
    EntityMirror* arlet = FindEntity(900);
    EntityMirror* other = FindEntity(901);
    ASSERT_TRUE(arlet && other);
    arlet->SetSelected(true);
    nav.ShowInReadout(arlet, true);
    nav.ContactMenu(arlet);
    ASSERT_TRUE(nav.MenuOpen());

    ASSERT_TRUE(feed.Line("38 id=900 damage=100 kind=1", out, &error)) << error;
    EXPECT_EQ(arlet->MapKind(), TacticalObject::kPlatformGone);
    EXPECT_TRUE(arlet->IsHighlighted());
    EXPECT_FALSE(arlet->Selected());
    EXPECT_FALSE(nav.MenuOpen());
    EXPECT_EQ(nav.Readout()->ShownObject(), nullptr);
    EXPECT_EQ(other->MapKind(), TacticalObject::kTruthPlatform) << "only she is gone";

    // Removed while the player has her selected and looks at her, the dead shown: nothing of hers
    // is left behind.
    nav.hideDead = 0;
    other->SetSelected(true);
    nav.ShowInReadout(other, true);
    nav.ContactMenu(other);
    ASSERT_TRUE(nav.MenuOpen());
    nav.CloseMenu(true);
    nav.ContactMenu(arlet); // a lost symbol gets no menu
    EXPECT_FALSE(nav.MenuOpen());
    ASSERT_TRUE(feed.Line("31 id=901 reason=4", out, &error)) << error;
    EXPECT_EQ(FindEntity(901), nullptr);
    EXPECT_EQ(nav.Readout()->ShownObject(), nullptr);
    EXPECT_EQ(GetMapObjectList()->FindSelected(MapObjectList::kEverything), nullptr);
    EXPECT_FALSE(nav.MenuOpen());
    ASSERT_TRUE(feed.Line("31 id=900 reason=12", out, &error)) << error;
    EXPECT_EQ(FindEntity(900), nullptr);
    GetMirrorHooks() = MirrorHooks{};
}

// A platform that sank while the chart did not exist yet is drawn gone once the player opens it.
TEST_F(NavScreenTest, AChartOpenedAfterASinkingShowsHerGone)
{
    DestroyEntityTable(); // the feed brings its own clock: the table is made again on it
    MirrorFeed feed;
    StartCombatHooks(false);
    std::string out, error;
    for (const char* line : {"23 id=900 side=1", "25 id=900 t=0 x=1000 y=1000 z=0 speed=0 heading=0", "23 id=901 side=1",
                             "25 id=901 t=0 x=3000 y=1000 z=0 speed=0 heading=0", "38 id=900 damage=100 kind=1",
                             "38 id=901 damage=99 kind=1"})
        ASSERT_TRUE(feed.Line(line, out, &error)) << error;
    ASSERT_EQ(FindEntity(900)->MapKind(), TacticalObject::kTruthPlatform) << "no chart to tell";
    MakeFrame(false);
    EXPECT_EQ(FindEntity(900)->MapKind(), TacticalObject::kPlatformGone);
    EXPECT_TRUE(FindEntity(900)->IsHighlighted());
    EXPECT_EQ(FindEntity(901)->MapKind(), TacticalObject::kTruthPlatform);
    GetMirrorHooks() = MirrorHooks{};
}

// Corner mode 1, closed, view mode 2, marker, read-out hidden, filters, marker.
const std::vector<uint8_t> kLayoutGolden = {1, 0, 0, 0, 1, 2, 0xE0, 0x25, 0, 1, 0, 1, 0, 0, 1, 1, 0xE0, 0x25};

// A chart's section carries its map's view after the layout. A load that finds no chart holds
// the section for the chart made next, once; a section written before the map's part (the
// layout alone) reads too, and a map part cut short fails.
TEST_F(NavScreenTest, TheChartsSectionCarriesItsMapAndWaitsForTheNextChart)
{
    NavChartFrame& f = MakeFrame(true);
    ASSERT_NE(f.Window()->Map(), nullptr);
    f.Window()->Map()->showNames = true;
    f.Window()->Map()->ToggleMissionTexts();
    f.Window()->routeLayer = 1;
    MemorySaveStream saved;
    ASSERT_TRUE(f.Save(saved, true));
    const size_t sectionBytes = saved.Bytes().size();
    SaveOut closing(saved);
    closing.Marker();
    MemorySaveStream in(saved.Bytes());
    NavChartSection section;
    ASSERT_TRUE(ReadNavChartSection(in, section));
    EXPECT_EQ(in.Position(), sectionBytes) << "the section ends before the saver's marker";
    ASSERT_TRUE(section.map);
    EXPECT_EQ(section.map->showNames, 1);
    EXPECT_EQ(section.map->showMissionTexts, 0);

    delete frame;
    frame = nullptr;
    HoldNavChartSection(section);
    NavChartFrame& g = MakeFrame(true);
    EXPECT_TRUE(g.Window()->Map()->showNames);
    EXPECT_FALSE(g.Window()->Map()->GetShowMissionTexts());
    EXPECT_TRUE(g.Window()->Map()->GetShowMissionLines());
    EXPECT_EQ(g.Window()->routeLayer, 1);
    delete frame;
    frame = nullptr;
    NavChartFrame& h = MakeFrame(true);
    EXPECT_FALSE(h.Window()->Map()->showNames) << "the held section went to the first chart only";

    std::vector<uint8_t> earlier = kLayoutGolden;
    earlier.insert(earlier.end(), {0xE0, 0x25});
    MemorySaveStream old(earlier);
    NavChartSection layoutOnly;
    ASSERT_TRUE(ReadNavChartSection(old, layoutOnly));
    EXPECT_FALSE(layoutOnly.map);
    EXPECT_EQ(layoutOnly.layout.cornerMode, 1);
    std::vector<uint8_t> cut(saved.Bytes().begin(), saved.Bytes().begin() + static_cast<std::ptrdiff_t>(sectionBytes - 5));
    MemorySaveStream cutStream(cut);
    EXPECT_FALSE(ReadNavChartSection(cutStream, layoutOnly));
}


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

// The texts of the menu items the tests below read.
void LoadNavTexts()
{
    std::vector<uint8_t> catalog;
    ASSERT_TRUE(CompileTextCatalog("1014 \"UNKNOWN\"\n1018 \"SURFACE\"\n1019 \"SUBSURFACE\"\n1020 \"AIR\"\n"
                                   "1113 \"Engage with\"\n1116 \"Show trail\"\n1117 \"Reference\"\n1143 \"Engage\"\n"
                                   "1254 \"Hide trail\"\n1399 \"Special operations\"\n1135 \"Show mission lines\"\n"
                                   "1136 \"Hide mission lines\"\n1137 \"Show mission texts\"\n1138 \"Hide mission texts\"\n",
                                   catalog, nullptr));
    std::ofstream("NavTexts.cat", std::ios::binary).write(reinterpret_cast<const char*>(catalog.data()), catalog.size());
    FreeTextLibrary();
    ASSERT_TRUE(LoadTextLibrary("NavTexts.dll"));
}

// The root item of the open menu with an id (the low 16 bits), or null.
const MenuItem* RootItem(NavWindow& nav, int32_t id)
{
    if (!nav.OpenMenu())
        return nullptr;
    for (const MenuItem& item : nav.OpenMenu()->items)
        if ((item.id & 0xFFFF) == id)
            return &item;
    return nullptr;
}

std::string ItemText(const MenuItem* item) { return item ? item->text.substr(0, item->text.find('\x02')) : "(none)"; }

TEST_F(NavScreenTest, TheTrailItemShowsAndHidesTheObjectsTrail)
{
    LoadNavTexts();
    NavChartFrame& f = MakeFrame(false);
    NavWindow& nav = *f.Window();
    MarkSymbol contact(TacticalObject::kContact);
    nav.ContactMenu(&contact);
    EXPECT_EQ(ItemText(RootItem(nav, 8024)), "Show trail");
    EXPECT_EQ(nav.handleCommand(8024, contact.Serial()), 1);
    EXPECT_FALSE(nav.MenuOpen());
    EXPECT_TRUE(nav.Map()->TrailShown(contact));
    nav.ContactMenu(&contact);
    EXPECT_EQ(ItemText(RootItem(nav, 8024)), "Hide trail");
    nav.handleCommand(8024, contact.Serial());
    EXPECT_FALSE(nav.Map()->TrailShown(contact));
    // A lost object's trail stays as it is, whatever a stale menu sends.
    contact.SetHighlight(true);
    nav.handleCommand(8024, contact.Serial());
    EXPECT_FALSE(nav.Map()->TrailShown(contact));
}

// The map menu's Symbols items show and hide the mission's own lines and texts on the chart, as
// their hotkeys do; each item reads what it will do.
TEST_F(NavScreenTest, TheSymbolsMenuHidesAndShowsTheMissionsLinesAndTexts)
{
    LoadNavTexts();
    NavChartFrame& f = MakeFrame(false);
    NavWindow& nav = *f.Window();
    NtdsMapView& map = *nav.Map();
    auto symbolItem = [&](int32_t id) {
        nav.MapMenu();
        const MenuItem* symbols = RootItem(nav, 8018);
        std::string text = "(none)";
        if (symbols && symbols->submenu)
            for (const MenuItem& item : symbols->submenu->items)
                if (item.id == id)
                    text = ItemText(&item);
        nav.CloseMenu(true);
        return text;
    };
    ASSERT_TRUE(map.GetShowMissionLines());
    ASSERT_TRUE(map.GetShowMissionTexts());
    EXPECT_EQ(symbolItem(8008), "Hide mission lines");
    EXPECT_EQ(symbolItem(8009), "Hide mission texts");
    EXPECT_EQ(nav.handleCommand(8008, 0), 1);
    EXPECT_FALSE(map.GetShowMissionLines());
    EXPECT_TRUE(map.GetShowMissionTexts());
    EXPECT_EQ(symbolItem(8008), "Show mission lines");
    nav.handleCommand(8009, 0);
    EXPECT_FALSE(map.GetShowMissionTexts());
    EXPECT_EQ(symbolItem(8009), "Show mission texts");
    EXPECT_EQ(f.DoCommand(1081), 1);
    EXPECT_TRUE(map.GetShowMissionLines()) << "the hotkey of the lines' item";
    f.DoCommand(1082);
    EXPECT_TRUE(map.GetShowMissionTexts()) << "the hotkey of the texts' item";
}

// A platform seen in the truth view draws a trail only when its type can move.
TEST_F(NavScreenTest, OnlyPlatformsThatMoveOfferATrail)
{
    LoadNavTexts();
    NavChartFrame& f = MakeFrame(false);
    NavWindow& nav = *f.Window();
    for (const int16_t speed : {0, 25}) {
        ObjectRecord type{};
        type.maxSpeed = speed;
        EntityMirror platform;
        platform.object = &type;
        nav.ContactMenu(&platform);
        EXPECT_EQ(RootItem(nav, 8024) != nullptr, speed != 0) << speed;
        nav.CloseMenu(true);
        nav.handleCommand(8024, platform.Serial());
        EXPECT_EQ(nav.Map()->TrailShown(platform), speed != 0) << speed;
    }
}

TEST_F(NavScreenTest, TheReferenceItemOpensTheBookAtTheObjectsRecord)
{
    Make();
    NavChartFrame& f = MakeFrame(false);
    NavWindow& nav = *f.Window();
    std::vector<const EntityRecord*> opened;
    bool opens = true;
    SetNavReferenceOpener([&](const EntityRecord& record) {
        opened.push_back(&record);
        return opens;
    });
    EntityRecord platformRecord{}, classifiedRecord{};
    EntityMirror platform;
    platform.entity = &platformRecord;
    EntityMirror unknown; // no database record
    ContactTrack contact(nullptr);
    contact.SetMapKind(TacticalObject::kContact);
    ContactTrack unclassified(nullptr);
    unclassified.SetMapKind(TacticalObject::kContact);
    contact.classifiedEntity = &classifiedRecord;
    const int32_t pausesBefore = LocalPauseCount();
    for (TacticalObject* o : {static_cast<TacticalObject*>(&platform), static_cast<TacticalObject*>(&unknown),
                              static_cast<TacticalObject*>(&contact), static_cast<TacticalObject*>(&unclassified)})
        EXPECT_EQ(nav.handleCommand(8021, o->Serial()), 1);
    EXPECT_EQ(opened, (std::vector<const EntityRecord*>{&platformRecord, &classifiedRecord}));
    // The game waits while the book is read.
    EXPECT_EQ(LocalPauseCount(), pausesBefore + 2);
    // A book that does not open leaves the game running.
    opens = false;
    nav.handleCommand(8021, platform.Serial());
    EXPECT_EQ(opened.size(), 3u);
    EXPECT_EQ(LocalPauseCount(), pausesBefore + 2);
    PauseGameLocal(false, nullptr);
    PauseGameLocal(false, nullptr);
    SetNavReferenceOpener(nullptr);
}

double F64At(const uint8_t* record, size_t at)
{
    uint64_t u = 0;
    for (int i = 7; i >= 0; --i)
        u = (u << 8) | record[at + static_cast<size_t>(i)];
    double v = 0;
    std::memcpy(&v, &u, sizeof v);
    return v;
}

int32_t I32At(const uint8_t* record, size_t at)
{
    return static_cast<int32_t>(static_cast<uint32_t>(record[at]) | static_cast<uint32_t>(record[at + 1]) << 8 |
                                static_cast<uint32_t>(record[at + 2]) << 16 | static_cast<uint32_t>(record[at + 3]) << 24);
}

TEST_F(NavScreenTest, TargetRecordsDescribeContactsAndPlatforms)
{
    LoadNavTexts();
    uint8_t record[kNavTargetRecordSize];
    // A contact plotted on the map: its own bearing, course, speed and position.
    ContactTrack plotted(nullptr);
    plotted.SetMapKind(TacticalObject::kContact);
    plotted.letter = 'S';
    plotted.number = 7;
    plotted.entityId = 4711;
    plotted.SetSolution(10, 3000, 4000, -50, 45, 5000, 270, 12);
    ASSERT_TRUE(MakeNavTargetRecord(plotted, record));
    EXPECT_EQ(I32At(record, 0), 1);
    EXPECT_EQ(record[44], 'S');
    EXPECT_EQ(record[45], 7);
    EXPECT_EQ(F64At(record, 72), plotted.GetCourse());
    EXPECT_EQ(F64At(record, 80), plotted.GetSpeed());
    EXPECT_EQ(F64At(record, 88), plotted.GetX());
    EXPECT_EQ(F64At(record, 96), plotted.GetY());
    EXPECT_EQ(I32At(record, 132), -1);
    EXPECT_EQ(I32At(record, 144), 4711);
    EXPECT_TRUE(std::all_of(record + 4, record + 44, [](uint8_t b) { return b == 0; }));

    // A contact whose plotted position is gone: its solution's six values in order.
    ContactTrack gone(nullptr);
    gone.SetMapKind(TacticalObject::kContact);
    gone.hasSolution = 1;
    gone.solutionBearing = 10;
    gone.solutionRange = 20;
    gone.course = 30;
    gone.speed = 40;
    ASSERT_TRUE(gone.IsDeleted());
    ASSERT_TRUE(MakeNavTargetRecord(gone, record));
    EXPECT_EQ(I32At(record, 0), 5);
    const double solution[6] = {10, 20, 30, 40, 0, 0};
    for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ(F64At(record, 56 + 8 * i), solution[i]) << i;

    // A true platform: its type's category text.
    struct Case {
        int32_t type;
        const char* category;
    } const cases[] = {{1, "SUBSURFACE"}, {13, "SUBSURFACE"}, {2, "SURFACE"}, {12, "SURFACE"},
                       {3, "AIR"},        {14, "AIR"},        {0, "UNKNOWN"}, {15, "UNKNOWN"}};
    for (const Case& c : cases) {
        class Typed final : public TacticalObject {
        public:
            explicit Typed(int32_t t) : type(t) { SetMapKind(kTruthPlatform); }
            int GetPlatformType() override { return type; }
            double GetRangeFromOwnShip() override { return 1234; }
            int32_t type;
        } platform(c.type);
        ASSERT_TRUE(MakeNavTargetRecord(platform, record));
        EXPECT_EQ(I32At(record, 0), 2);
        EXPECT_STREQ(reinterpret_cast<const char*>(record + 4), c.category) << c.type;
        EXPECT_EQ(F64At(record, 64), 1234);
        EXPECT_EQ(I32At(record, 136), c.type);
    }
    // Marks and the own ship give none.
    for (const int32_t kind : {TacticalObject::kOwnShip, TacticalObject::kTextMark, TacticalObject::kRouteWaypoint}) {
        MarkSymbol mark(kind);
        EXPECT_FALSE(MakeNavTargetRecord(mark, record)) << kind;
    }
}

std::vector<std::vector<int32_t>> g_entriesRun;
// The first four bytes and the letter of each target record an entry was given (-1: none).
std::vector<std::pair<int32_t, char>> g_labelTargets, g_runTargets;
std::pair<int32_t, char> TargetSeen(intptr_t argument)
{
    const auto* record = reinterpret_cast<const uint8_t*>(argument);
    return record ? std::pair<int32_t, char>{I32At(record, 0), static_cast<char>(record[44])} : std::pair<int32_t, char>{-1, 0};
}
const char* TubeLabel(int32_t, int32_t, int32_t, intptr_t target)
{
    g_labelTargets.push_back(TargetSeen(target));
    return "Tube 1";
}
const char* HiddenLabel(int32_t, int32_t, int32_t, intptr_t) { return ""; }
void RecordEntry(int32_t code, int32_t key, int32_t value, intptr_t target)
{
    g_entriesRun.push_back({code, key, value});
    g_runTargets.push_back(TargetSeen(target));
}

// Engage-with entries offer themselves for a contact that is not friendly, special operations for
// any contact; each runs told of the object it was chosen for.
TEST_F(NavScreenTest, StationEntriesOfTheContactMenuRunForTheirObject)
{
    LoadNavTexts();
    NavChartFrame& f = MakeFrame(false);
    NavWindow& nav = *f.Window();
    const OrderRegistration entries[] = {{8105, 8600, &TubeLabel, &RecordEntry, 3}, {8105, 8601, &HiddenLabel, &RecordEntry, 4},
                                         {8109, 8650, &TubeLabel, &RecordEntry, 17}};
    for (const OrderRegistration& r : entries)
        RegisterNamedRecord(&r);
    g_entriesRun.clear();
    g_labelTargets.clear();
    ContactTrack contact(nullptr);
    contact.SetMapKind(TacticalObject::kContact);
    contact.letter = 'T';
    contact.number = 3;
    contact.SetSolution(5, 1000, 1000, 0, 0, 0, 0, 0);
    for (const int32_t alliance : {0, 1}) {
        contact.alliance = alliance;
        nav.ContactMenu(&contact);
        ASSERT_TRUE(nav.MenuOpen());
        const MenuItem* engage = RootItem(nav, 8105);
        EXPECT_EQ(engage != nullptr, alliance != 0) << alliance;
        if (engage) {
            ASSERT_NE(engage->submenu, nullptr);
            ASSERT_EQ(engage->submenu->items.size(), 1u); // the entry without a label is not offered
            EXPECT_EQ(engage->submenu->items[0].id, (8600 << 16) | 8105);
        }
        const MenuItem* special = RootItem(nav, 8109);
        ASSERT_NE(special, nullptr) << alliance;
        ASSERT_NE(special->submenu, nullptr);
        EXPECT_EQ(special->submenu->items[0].id, (8650 << 16) | 8109);
        nav.CloseMenu(true);
    }
    // The labels were asked with the contact's record: a contact (kind 1) labelled T.
    ASSERT_FALSE(g_labelTargets.empty());
    for (const auto& seen : g_labelTargets)
        EXPECT_EQ(seen, (std::pair<int32_t, char>{1, 'T'}));
    g_runTargets.clear();
    EXPECT_EQ(nav.handleCommand((8600 << 16) | 8105, contact.Serial()), 1);
    EXPECT_EQ(g_entriesRun, (std::vector<std::vector<int32_t>>{{8105, 8600, 3}}));
    EXPECT_EQ(I32At(nav.OfferedTarget(), 0), 1);
    EXPECT_EQ(nav.OfferedTarget()[44], 'T');
    EXPECT_EQ(g_runTargets, (std::vector<std::pair<int32_t, char>>{{1, 'T'}})) << "the entry is given the record";
    // A key registered for another slot runs nothing; nor does a mark, which no entry can target.
    MarkSymbol mark(TacticalObject::kTextMark);
    nav.handleCommand((8600 << 16) | 8109, contact.Serial());
    nav.handleCommand((8650 << 16) | 8109, mark.Serial());
    EXPECT_EQ(g_entriesRun.size(), 1u);
    // A sunk boat offers and runs none.
    own.DamagePercent = 100;
    nav.ContactMenu(&contact);
    EXPECT_EQ(RootItem(nav, 8105), nullptr);
    EXPECT_EQ(RootItem(nav, 8109), nullptr);
    nav.CloseMenu(true);
    nav.handleCommand((8650 << 16) | 8109, contact.Serial());
    EXPECT_EQ(g_entriesRun.size(), 1u);
    ClearNamedRecords();
}

// From the map menu an engage-with entry has no object: the map asks for a point instead.
TEST_F(NavScreenTest, TheMapMenusEngageEntryAsksTheMapForAPoint)
{
    LoadNavTexts();
    NavChartFrame& f = MakeFrame(false);
    NavWindow& nav = *f.Window();
    const OrderRegistration entry{8105, 8600, &TubeLabel, &RecordEntry, 3};
    RegisterNamedRecord(&entry);
    g_entriesRun.clear();
    nav.MapMenu();
    const MenuItem* engage = RootItem(nav, 8105);
    ASSERT_NE(engage, nullptr);
    EXPECT_EQ(ItemText(engage), "Engage");
    EXPECT_EQ(nav.OpenMenu()->items.front().id, 8105);
    EXPECT_EQ(nav.handleCommand((8600 << 16) | 8105, 0), 1);
    EXPECT_EQ(nav.Map()->ToolMode(), NtdsMapView::kAttackPoint);
    EXPECT_TRUE(nav.Map()->HasAttackPointRequest());
    EXPECT_TRUE(g_entriesRun.empty());
    nav.Map()->CancelTool();
    EXPECT_FALSE(nav.Map()->HasAttackPointRequest());
    // With the boat sunk the map menu has no engage entries.
    own.DamagePercent = 100;
    nav.MapMenu();
    EXPECT_EQ(RootItem(nav, 8105), nullptr);
    nav.CloseMenu(true);
    ClearNamedRecords();
}

// A right click on the corner pane opens the chart's menu where the pointer is, the first time
// too (the chart itself never saw the pointer there).
TEST_F(NavScreenTest, ARightClickOnTheCornerPaneOpensTheMenuAtThePointer)
{
    LoadNavTexts();
    Make();
    NavChartFrame& f = MakeFrame(true);
    NavWindow& nav = *f.Window();
    for (const auto& [px, py] : {std::pair{560, 60}, std::pair{600, 130}}) {
        f.WMRButtonDown(px, py);
        ASSERT_TRUE(nav.MenuOpen()) << px;
        EXPECT_EQ(nav.OpenMenu()->x, px - 10) << px;
        EXPECT_EQ(nav.OpenMenu()->y, py - 10) << py;
        nav.CloseMenu(true);
    }
}

// A menu opened at the chart's foot, tall submenus and all, stands clear of the task bar.
TEST_F(NavScreenTest, MenusOpenedLowStandAboveTheTaskBar)
{
    LoadNavTexts();
    Make();
    ASSERT_GT(TaskBarHeight(), 0);
    NavChartFrame& f = MakeFrame(false);
    NavWindow& nav = *f.Window();
    for (int32_t key = 8600; key < 8612; ++key) {
        const OrderRegistration entry{8105, key, &TubeLabel, &RecordEntry, 0};
        RegisterNamedRecord(&entry);
    }
    for (const int32_t y : {100, 420, 590}) {
        nav.menuX = 150;
        nav.menuY = y;
        nav.MapMenu();
        ASSERT_TRUE(nav.MenuOpen());
        int32_t menus = 0;
        nav.OpenMenu()->ForEachInTreeOf([&](MenuPopUp* m) {
            ++menus;
            EXPECT_LE(m->y + m->h, 600 - TaskBarHeight()) << y << " " << m->title;
            EXPECT_GE(m->y, 0) << y << " " << m->title;
        });
        EXPECT_GE(menus, 5);
        nav.CloseMenu(true);
    }
}

// Labels are values: one taken before another keeps its own text.
TEST_F(NavScreenTest, AMenuLabelKeepsItsTextWhenTheNextIsMade)
{
    LoadNavTexts();
    // Held as returned: a label living in a shared buffer would read as the second here.
    const auto first = NavMenuLabel(1116, 1083);
    const auto second = NavMenuLabel(1254, 1083);
    EXPECT_EQ(std::string(first).substr(0, std::string(first).find('\x02')), "Show trail");
    EXPECT_EQ(std::string(second).substr(0, std::string(second).find('\x02')), "Hide trail");
}

} // namespace
