// The navigation window: the map with its read-out, the mouse on the chart and the hotkeys.
#include "Velmora/command/NavWindow.h"

#include <algorithm>
#include <cstdio>

#include "Pravel/Font.h"
#include "Pravel/Toolkit.h"
#include "Velmora/command/ClassifyDialog.h"
#include "Velmora/command/DLLHostWindow.h"
#include "Velmora/command/GameContainer.h"
#include "Velmora/command/MapObjectList.h"
#include "Velmora/command/MarkEditDialog.h"
#include "Velmora/command/NavChartFrame.h"
#include "Velmora/command/NavPlot.h"
#include "Velmora/command/NtdsMapView.h"
#include "Velmora/command/ReadoutPanel.h"
#include "Velmora/command/StationRouter.h"
#include "Velmora/media/dem/DemGrid.h"
#include "Velmora/shell/ConfigFile.h"
#include "Velmora/shell/GameShell.h"
#include "Velmora/simclient/ContactManager.h"
#include "Velmora/simclient/EntityMirror.h"
#include "Velmora/simclient/OwnShip.h"
#include "Velmora/simclient/SensorUnit.h"
#include "Velmora/simclient/SolutionChartTerrain.h"
#include "Velmora/simclient/SolutionManager.h"
#include "stations/GameObjects.h"

namespace {

// Set by the constructor and cleared by the destructor. The plain functions registered as map
// hooks capture nothing, so they reach the window through this pointer and must cope with null.
NavWindow* g_navWindow = nullptr;

// Handed to StartTimer as user data; WMTimer compares against them to tell the two timers apart.
constexpr uintptr_t kNavRefreshTimer = 0x4E3250, kNavHoverTimer = 0x4E3100;
// The map's zoom when the screen first opens (kilometres across).
constexpr double kOpeningZoomKm = 100.0;

// The map of the navigation window: clicks and moves also reach the window, and presses over the
// frame's buttons go to the buttons.
class NavMapView final : public NtdsMapView {
public:
    using NtdsMapView::NtdsMapView;
    NavWindow* nav = nullptr;
    // Noted at the press and read at the release, because by then the tool may already have ended
    // and IsToolActive would no longer tell.
    bool toolClick = false;

    // Adds the map's own position to the point and stores the result in the frame before asking
    // it, since IsOverButtons takes no arguments. True implies that a frame exists, which is why
    // the callers use GetNavChartFrame() without a null test.
    bool OverButtons(int32_t px, int32_t py)
    {
        NavChartFrame* frame = GetNavChartFrame();
        if (!frame)
            return false;
        frame->pointerX = px + x;
        frame->pointerY = py + y;
        return frame->IsOverButtons();
    }
    void WMLButtonDown(int32_t px, int32_t py) override
    {
        if (OverButtons(px, py)) {
            GetNavChartFrame()->OnButtonPress();
            return;
        }
        // A click that a tool takes selects nothing when the button comes up.
        toolClick = IsToolActive();
        NtdsMapView::WMLButtonDown(px, py);
    }
    void WMLButtonUp(int32_t px, int32_t py) override
    {
        if (OverButtons(px, py)) {
            GetNavChartFrame()->OnButtonRelease();
            return;
        }
        // The map finishes its own handling before the window selects. The point is passed on
        // unchanged because the map sits at 0,0 of the window, so both share the same coordinates.
        NtdsMapView::WMLButtonUp(px, py);
        if (nav && !toolClick)
            nav->WMLButtonUp(px, py);
        toolClick = false;
    }
    void WMMouseMove(int32_t px, int32_t py) override
    {
        NtdsMapView::WMMouseMove(px, py);
        if (nav)
            nav->WMMouseMove(px, py);
    }
    void WMRButtonDown(int32_t px, int32_t py) override
    {
        // A right click during a tool ends it and opens no menu.
        if (!EndToolByRightClick() && nav)
            nav->WMRButtonDown(px, py);
    }
    void WMRButtonUp(int32_t px, int32_t py) override
    {
        if (nav)
            nav->WMRButtonUp(px, py);
    }
};

Font* ShellSmallFont() { return Shell().smallFont; }

// True means the object is hidden. Without a window nothing is filtered.
bool NavFilterMatch(int32_t filterKind, TacticalObject& object)
{
    return g_navWindow && g_navWindow->FilterHides(filterKind, object);
}

// A contact about to be deleted: no selection, menu or read-out may keep it.
void NavContactRemoved(TacticalObject& contact)
{
    if (!g_navWindow)
        return;
    // The contact must still be alive here: it is deselected, passed to the window, and its
    // address is then compared with what the read-out shows. A read-out showing another object is
    // left alone.
    contact.SetSelected(false);
    g_navWindow->OnTacticalObjectRemoved(&contact);
    if (g_navWindow->Readout() && g_navWindow->Readout()->ShownObject() == &contact)
        g_navWindow->ClearReadout();
}

} // namespace

bool NavWindow::FilterHides(int32_t filterKind, TacticalObject& object) const
{
    // The switches apply to the platform filter kind alone; a test for another kind, or an object
    // that does not belong to it, hides nothing.
    if (filterKind != TacticalObject::kFilterKindPlatforms || !MapObjectList::KindMatches(object.MapKind(), filterKind))
        return false;
    // Alliance 4 shares the switch of alliance 0, so allianceFilter[0] hides both. Values outside
    // 0 to 3 after this mapping have no switch and pass on to the type test, which also keeps the
    // array index in range.
    const int32_t alliance = object.GetAlliance() == 4 ? 0 : object.GetAlliance();
    if (alliance >= 0 && alliance < 4 && allianceFilter[alliance])
        return true;
    // Surface: ships and downed pilots; subsurface: submarines.
    const int32_t type = object.GetPlatformType();
    // A type other than 1, 2 or 12 has no symbol switch and can be hidden by its alliance alone.
    return (symbolFilter[0] && (type == 2 || type == 12)) || (symbolFilter[1] && type == 1);
}

NavWindow* GetNavWindow() { return g_navWindow; }

NavWindow::NavWindow(BaseWindow* parentWindow, const char* windowName, int32_t px, int32_t py, int32_t pw, int32_t ph, int32_t windowId)
    : BaseWindow(parentWindow, windowName, px, py, pw, ph, windowId)
{
    // Set before the two hooks are registered, so that a call through them finds the window.
    g_navWindow = this;
    SetMapFilterMatch(NavFilterMatch);
    SetContactRemovedListener(NavContactRemoved);
    // The font follows the screen width, not the window's: 640 gives the small font, 800 the plain
    // one. The window's width stands in when there is no layer.
    const int32_t modeWidth = layer ? layer->ScreenWidth() : pw;
    menuFont = modeWidth <= 640 ? Shell().smallFont : Shell().plainFont;
    // Remembered only for comparison: Draw hides the map once either pointer differs from the
    // current one.
    builtObjects = GetMapObjectList();
    builtTerrain = MirrorTerrain();
    SolutionManager* solution = ChartTerrainManager();
    const DemGrid* dem = GetTerrainElevationGrid();
    // Grid and terrain are made together or not at all. The map gets raw pointers to them while
    // the window keeps ownership, so they must outlive the map.
    if (solution && dem) {
        grid = std::make_unique<MapGrid>(MapGridFromDem(*dem));
        terrain = std::make_unique<SolutionChartTerrain>(*solution);
    }
    NtdsMapWorld world;
    world.objects = GetMapObjectList();
    // Looked up at each call instead of captured, because the own ship or its entity can be
    // absent; the map then gets null.
    world.ownShip = []() -> TacticalObject* { return GetOwnShip() ? GetOwnShip()->Entity() : nullptr; };
    world.truthView = g_gameConfig.GetShowTruth();
    world.hideDead = !g_gameConfig.GetShowTheDead();
    // These callbacks capture the window, which is sound because the window deletes the map in its
    // destructor.
    world.orderCourse = [this](int32_t degrees) { OrderHelm(degrees); };
    world.sendRouteToHelm = [this](int32_t mode) { ExportRouteMarks(mode); };
    world.ownerCommand = [this](int32_t id, int32_t value) { handleCommand(id, value); };
    world.ownerRouteLayer = [this] { return routeLayer != 0; };
    // The member map is still null at this point. The lambda reads it through the captured window
    // when it runs, by which time it has been assigned.
    world.editMark = [this](MapMark& mark) { return EditMarkModally(mark, this, map); };
    // Without an elevation grid both conversions stay empty, so code using them has to test them
    // first.
    if (dem) {
        world.toLatLon = [dem](double c, double r, double* lat, double* lon) { return DemGridToLatLon(dem, c, r, lat, lon); };
        world.fromLatLon = [dem](double lat, double lon, double* c, double* r) { return LatLonToDemGrid(dem, lat, lon, c, r); };
    }
    // A missing own ship or sensor reads as state 0, the same as a unit whose PingState is 0.
    world.sensorState = [](int32_t mount) {
        OwnShip* own = GetOwnShip();
        SensorUnit* unit = own ? own->FindSensor(mount, 0) : nullptr;
        return unit ? static_cast<int32_t>(unit->PingState) : 0;
    };
    // The world is moved into the map, so it must be complete by this line and not be used
    // afterwards.
    auto* view = new NavMapView(this, 29, 0, 0, pw, ph, grid.get(), terrain.get(), std::move(world), ShellSmallFont());
    view->nav = this;
    view->edgeMargin = 3;
    map = view;
    AddChild(map);
    // The object list gets conversions that come from this map; the destructor empties them again.
    if (MapObjectList* list = GetMapObjectList())
        list->markGrid = view->MarkConversions();
    readout = new ReadoutPanel(this, "DDI", 10, 10, 210, 120, 406, ShellSmallFont());
    // Captures the map view, so the read-out must not use this callback after the map is deleted.
    readout->markPosition = [view](double x, double y) { return view->PositionText(x, y); };
    AddChild(readout);
    if (layer) {
        StationArchiveScope scope(GetStationFolder(), "nav");
        menuImage = layer->LoadImage("m_midmid.bmp", kGxImageMemory, nullptr);
    }
    // Platforms that sank before the chart was first opened are drawn gone from the start. (The
    // own ship's loss is the container's to handle, not a new chart's.)
    if (EntityTableReady())
        for (const auto& [id, e] : EntityTable())
            if (e->damage >= 100 && !e->IsHighlighted() && e->MapKind() != TacticalObject::kOwnShip)
                OnTacticalObjectRemoved(e);
}

NavWindow::~NavWindow()
{
    // The menu goes first, while the window and its children are still whole.
    CloseMenu(true);
    if (refreshTimer)
        StopTimer(refreshTimer);
    if (hoverTimer)
        StopTimer(hoverTimer);
    // The read-out is deleted before the map because its position callback holds the map. Both go
    // here in the body, ahead of the grid and terrain, which are members and are destroyed only
    // after the body ends.
    for (BaseWindow** child : {reinterpret_cast<BaseWindow**>(&readout), reinterpret_cast<BaseWindow**>(&map)})
        if (*child) {
            RemoveChild(*child);
            delete *child;
            *child = nullptr;
        }
    if (layer && menuImage)
        layer->FreeImage(menuImage);
    // The list can outlast the window, and its conversions came from the map just deleted.
    if (MapObjectList* list = GetMapObjectList())
        list->markGrid = {};
    // If a newer window has taken over the global pointer, the hooks now serve that one and must
    // stay registered.
    if (g_navWindow == this) {
        g_navWindow = nullptr;
        SetMapFilterMatch(nullptr);
        SetContactRemovedListener(nullptr);
    }
}

void NavWindow::loadMemObjects()
{
    // Passing true leaves the stored setting as it is and only applies it; false would flip it
    // first. The same holds for the allied setting.
    RefreshTruth(true);
    RefreshAllied(true);
    hideDead = g_gameConfig.GetShowTheDead() ? 0 : 1;
    // Loading twice in a row keeps the running timer. Unloading nulls the pointer, so the next
    // load starts a new one.
    if (!refreshTimer)
        refreshTimer = StartTimer(kNavRefreshTimer, kRefreshTimer);
    BaseWindow::loadMemObjects();
    if (map)
        map->loadMemObjects();
    // The chart opens on the own ship.
    if (!centred && map && map->Grid())
        if (OwnShip* own = GetOwnShip(); own && own->Entity()) {
            double column = 0, row = 0;
            // The flag is set only when the position converts to a grid cell, so a failed attempt
            // is repeated at the next load. Once set, here or by KeepView, later loads leave the
            // view alone.
            if (map->MetresToCell(own->Entity()->GetX(), own->Entity()->GetY(), &column, &row)) {
                map->SetViewDirect(column, row, kOpeningZoomKm);
                centred = true;
            }
        }
    MapObjectList* list = GetMapObjectList();
    if (list && list->Count() > 0) {
        // An existing selection is kept. With none, the own ship is selected if the list can
        // supply it.
        if (!list->FindSelected(MapObjectList::kEverything) && list->ownShip)
            if (TacticalObject* own = list->ownShip()) {
                list->SetSelected(false, true, MapObjectList::kEverything);
                own->SetSelected(true);
            }
        // SelectNext runs only if nothing is selected even now, for instance because there is no
        // own ship. If it finds no platform either, the read-out is emptied.
        if (list->FindSelected(MapObjectList::kEverything) || list->SelectNext(MapObjectList::kPlatforms))
            ShowInReadout(nullptr, false);
        else
            ClearReadout();
    }
    layoutChanged = 1;
}

void NavWindow::unloadMemObjects()
{
    if (refreshTimer)
        StopTimer(refreshTimer);
    if (hoverTimer)
        StopTimer(hoverTimer);
    // Nulled so that neither the destructor nor a second unload stops the same timers again.
    refreshTimer = hoverTimer = nullptr;
    CloseMenu(true);
    BaseWindow::unloadMemObjects();
}

void NavWindow::Draw(int32_t force)
{
    // The map reads the mission's object list and terrain: once the mission has gone it draws nothing.
    if (map && (GetMapObjectList() != builtObjects || MirrorTerrain() != builtTerrain))
        map->visible = 0;
    // Full size, the task bar lies over the chart's bottom rows; in the corner nothing does.
    if (map)
        map->coveredBottom = fullSize ? TaskBarHeight() : 0;
    // The map's visibility and covered rows are settled before this call, so that this very draw
    // uses them.
    BaseWindow::Draw(force);
    if (layoutChanged)
        layoutChanged = 0;
}

void NavWindow::MoveWindow(int32_t nx, int32_t ny, int32_t nw, int32_t nh)
{
    // The base call comes first so that w and h hold the new size when the map is fitted to it.
    BaseWindow::MoveWindow(nx, ny, nw, nh);
    if (map)
        map->MoveWindow(0, 0, w, h);
}

void NavWindow::WMTimer(TimerEvent* event, uintptr_t userData)
{
    if (userData == kNavRefreshTimer) {
        ShowInReadout(nullptr, false);
        InvalidateThisWin();
    } else if (userData == kNavHoverTimer) {
        // The hover timer is used as a one-shot. The member is cleared only if it still refers to
        // this event, since a later mouse move may have put a newer timer there.
        StopTimer(event);
        if (event == hoverTimer)
            hoverTimer = nullptr;
        MapObjectList* list = GetMapObjectList();
        // With something selected, a resting pointer does not touch the read-out.
        if (!list || !list->FindSelected(MapObjectList::kEverything))
            ShowInReadout(nullptr, false);
    }
}

void NavWindow::WMMouseMove(int32_t, int32_t)
{
    // Each move restarts the wait, so the timer fires only after the pointer has been still for
    // the whole interval.
    if (hoverTimer)
        StopTimer(hoverTimer);
    hoverTimer = StartTimer(kNavHoverTimer, kHoverTimer);
}

// Left empty on purpose of the selection logic: selecting happens at the release.
void NavWindow::WMLButtonDown(int32_t, int32_t) {}

void NavWindow::WMLButtonUp(int32_t px, int32_t py)
{
    MapObjectList* list = GetMapObjectList();
    if (!list || (map && map->zoomKeyDown))
        return;
    // A click that ended a map tool changes no selection.
    if (map && map->IsToolActive())
        return;
    // A click on empty chart clears the read-out; a hit shows the new selection.
    if (!list->SelectAt({px, py}, MapObjectList::kEverything))
        ClearReadout();
    else
        ShowInReadout(nullptr, false);
}

void NavWindow::WMRButtonDown(int32_t px, int32_t py)
{
    // Reset at each press, so a flag left from an earlier click cannot affect this one.
    // WMRButtonUp reads it when the release hits nothing.
    rightDownOnObject = 0;
    MapObjectList* list = GetMapObjectList();
    if (list && !(map && map->zoomKeyDown) && list->FindAt({px, py}, MapObjectList::kEverything))
        rightDownOnObject = 1;
}

void NavWindow::WMRButtonUp(int32_t px, int32_t py)
{
    MapObjectList* list = GetMapObjectList();
    if (!list || (map && map->zoomKeyDown))
        return;
    // Menu positions are in the coordinates the window itself is placed in: with the window at x
    // 40, a release at 10 gives menuX 50.
    menuX = px + x;
    menuY = py + y;
    if (TacticalObject* o = list->FindAt({px, py}, MapObjectList::kEverything)) {
        // Everything is deselected first, so the object under the pointer ends up as the sole
        // selection its menu refers to.
        list->SetSelected(false, true, MapObjectList::kEverything);
        o->SetSelected(true);
        ShowInReadout(nullptr, false);
        if (o->MapKind() != TacticalObject::kOwnShip)
            ContactMenu(o);
        else
            OwnShipMenu();
        return;
    }
    // The press was on an object but the release was not: the click is dropped, with no menu and
    // the selection unchanged.
    if (rightDownOnObject) {
        rightDownOnObject = 0;
        return;
    }
    // On empty chart, a right click first drops an existing selection; only with nothing selected
    // does it open the map menu. With a contact selected it thus takes two clicks to reach that
    // menu.
    if (!list->FindSelected(MapObjectList::kEverything)) {
        MapMenu();
    } else {
        list->SetSelected(false, true, MapObjectList::kEverything);
        ClearReadout();
    }
}

void NavWindow::ShowInReadout(TacticalObject* object, bool force)
{
    // While a map tool is active it keeps the read-out to itself, and only a forced call gets
    // through. The periodic and hover refreshes are unforced, so they do not overwrite it.
    if (!readout || (map && map->IsToolActive() && !force))
        return;
    readout->ShowObject(object);
}

void NavWindow::ClearReadout()
{
    if (readout)
        readout->ClearRows();
}

void NavWindow::ToggleReadout()
{
    if (!readout)
        return;
    if (readoutShown)
        readout->Conceal();
    else
        readout->Reveal();
    // Records the user's choice. SetSmallLayout hides the panel without changing this flag, so
    // that leaving the small layout can restore what was chosen.
    readoutShown = readoutShown ? 0 : 1;
}

void NavWindow::SetSmallLayout(bool on)
{
    if (map)
        map->infoHidden = on;
    if (!readout)
        return;
    if (on) {
        readout->Conceal();
    } else if (readoutShown) {
        // A read-out the user switched off stays off when the window returns to full size.
        readout->Reveal();
    }
}

void NavWindow::Redraw() { InvalidateThisWin(); }

bool NavWindow::IsPointerFree()
{
    GameContainer* container = GetGameContainer();
    if ((container && container->IsAnyPanelOpen()) || MenuOpen() || IsConcealed())
        return false;
    // The frame's pane blocks the pointer only at full size and while visible. Its right and
    // bottom edges are exclusive: a pane at x 100 with width 50 covers 100 to 149.
    if (NavChartFrame* frame = GetNavChartFrame(); frame && frame->Pane() && fullSize) {
        GxPoint p{0, 0};
        GetCursorClientPos(&p);
        const BaseWindow* pane = frame->Pane();
        if (pane->visible && p.x >= pane->x && p.x < pane->x + pane->w && p.y >= pane->y && p.y < pane->y + pane->h)
            return false;
    }
    return true;
}

TacticalObject* NavWindow::ObjectUnderPointer()
{
    MapObjectList* list = GetMapObjectList();
    if (!list || !IsPointerFree())
        return nullptr;
    GxPoint p{0, 0};
    GetCursorClientPos(&p);
    // The cursor is tested against the window's rectangle and then shifted by its origin, because
    // FindAt takes window coordinates.
    if (p.x < x || p.x >= x + w || p.y < y || p.y >= y + h)
        return nullptr;
    return list->FindAt({p.x - x, p.y - y}, MapObjectList::kEverything);
}

bool NavWindow::OwnShipAlive() const
{
    const OwnShipInterface* ship = CachedOwnShip();
    // No cached ship counts as not alive, and so does damage of 100 or more.
    return ship && ship->DamagePercent < 100;
}

int32_t NavWindow::HandleKeyCommand(int32_t id)
{
    // An open menu swallows hotkeys: 1 reports the key as handled though nothing is done.
    if (MenuOpen())
        return 1;
    const bool visible = !IsConcealed();
    // This and the next two groups run before the visibility test, so they work while the chart is
    // concealed. The offset maps 1059 to 8033 and 1068 to 8042, the speed items of the menu.
    if (id >= 1059 && id <= 1068)
        return handleCommand(id + 6974, 0), 1;
    // Maps 1069 to 8029 and 1072 to 8032.
    if (id >= 1069 && id <= 1072)
        return handleCommand(id + 6960, 0), 1;
    if (id == 1093 || id == 1094)
        return handleCommand(id == 1093 ? 8086 : 8087, 0), 1;
    // The remaining keys need the chart on screen; when it is concealed they are consumed without
    // effect.
    if (!visible)
        return 1;
    switch (id) {
    case 1032:
        if (map)
            map->ToggleLabels();
        return 1;
    case 1033:
        if (map)
            map->ToggleNames();
        return 1;
    case 1036: handleCommand(8080, 0); return 1;
    case 1073: handleCommand(8012, 0); return 1;
    case 1074: handleCommand(8065, 0); return 1;
    case 1089: handleCommand(8013, 0); return 1;
    case 1083:
    case 1084: {
        MapObjectList* list = GetMapObjectList();
        TacticalObject* o = list ? list->FindSelected(MapObjectList::kLivePlatforms) : nullptr;
        // Needs a selected live platform that is not highlighted, and passes its serial, not its
        // pointer. Otherwise the key is still reported as handled.
        if (o && !o->IsHighlighted())
            handleCommand(id == 1083 ? 8024 : 8021, o->Serial());
        return 1;
    }
    default: break;
    }
    // Maps 1075 to 8002 and 1082 to 8009.
    if (id >= 1075 && id <= 1082) {
        handleCommand(id + 6927, 0);
        return 1;
    }
    // Commands not matched above are the map's to answer; without a map the result is 0, not
    // handled.
    return map ? map->DoCommand(id) : 0;
}

void NavWindow::OpenMenuAtSelection()
{
    if (IsConcealed())
        return;
    MapObjectList* list = GetMapObjectList();
    // Only a selected platform counts here, so with none selected the map menu opens. The menu
    // position is not set here.
    TacticalObject* o = list ? list->FindSelected(MapObjectList::kPlatforms) : nullptr;
    if (!o)
        MapMenu();
    else if (o->MapKind() == TacticalObject::kOwnShip)
        OwnShipMenu();
    else
        ContactMenu(o);
}

void NavWindow::RefreshTruth(bool toggle)
{
    // Despite the name, false flips the setting and true merely applies the current one.
    if (!toggle)
        g_gameConfig.SetShowTruth(!g_gameConfig.GetShowTruth());
    // The map draws what the setting now says, whoever changed it.
    if (map) {
        map->SetTruthView(g_gameConfig.GetShowTruth());
        map->InvalidateThisWin();
    }
    if (NavPlot* plot = NavPlot::Current()) {
        plot->SetTruthView(g_gameConfig.GetShowTruth());
        plot->InvalidateThisWin();
    }
    MapObjectList* list = GetMapObjectList();
    TacticalObject* o = list ? list->FindSelected(MapObjectList::kPlatforms) : nullptr;
    if (!o)
        return;
    const int32_t kind = o->MapKind();
    const bool truth = g_gameConfig.GetShowTruth();
    // Decides whether the selected platform disappears from the view now in force. The own ship,
    // what it launched and its gone state are exempt. The truth view drops contacts; the other
    // view drops true platforms, and gone ones if the dead are hidden. For example, switching the
    // truth view on with a contact selected gives hidden = true.
    const bool hidden = kind != TacticalObject::kOwnShip && kind != TacticalObject::kOwnLaunched && kind != TacticalObject::kOwnShipGone &&
                        ((truth && kind == TacticalObject::kContact) ||
                         (!truth && (kind == TacticalObject::kTruthPlatform || (kind == TacticalObject::kPlatformGone && hideDead))));
    if (hidden) {
        // The selection moves to the own ship, so that no undrawn object stays selected. The list
        // cannot be null here, since the selected object came from it.
        list->SetSelected(false, true, MapObjectList::kEverything);
        if (list->ownShip)
            if (TacticalObject* own = list->ownShip())
                own->SetSelected(true);
    }
}

void NavWindow::RefreshAllied(bool toggle)
{
    if (!toggle)
        g_gameConfig.SetShowAllied(!g_gameConfig.GetShowAllied());
    // The data link reports the own side's platforms while allied units are shown.
    if (OwnShip* own = GetOwnShip(); own && own->Entity())
        if (SensorUnit* link = own->FindSensor(ContactTrackBase::kLinkSlot, 0); link && link->IsActive() != g_gameConfig.GetShowAllied())
            link->SetActive(g_gameConfig.GetShowAllied());
    if (map)
        map->InvalidateThisWin();
}
