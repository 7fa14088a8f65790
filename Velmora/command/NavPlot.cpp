// The navigation plot: its routes and waypoints, the records it trades with its station, its click
// selection, read-out box and weapon cones.
#include "Velmora/command/NavPlot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "Pravel/Font.h"
#include "Pravel/Toolkit.h"
#include "Velmora/command/GameContainer.h"
#include "Velmora/command/MapObjectList.h"
#include "Velmora/graphics/GxLayer3Base.h"
#include "Velmora/media/dem/DemGrid.h"
#include "Velmora/shell/ConfigFile.h"
#include "Velmora/shell/DebugPrint.h"
#include "Velmora/shell/MainWindow.h"
#include "Velmora/shell/TextLookup.h"
#include "Velmora/simclient/ContactTrack.h"
#include "Velmora/simclient/EntityMirror.h"
#include "Velmora/simclient/OwnShip.h"
#include "Velmora/simclient/SensorUnit.h"
#include "Velmora/simclient/SolutionChartTerrain.h"
#include "Velmora/simclient/SolutionManager.h"

namespace {

// Keeps a station's routes on a chart view, lets the user draw them and drag their waypoints, and
// reports what was picked or changed. Requests come in as actions through Setting and Value; mouse
// events pass through tool states, and results leave through Notify, to a callback or else to the
// parent window. The handlers share m_current, the route being edited, and m_dragIndex, the slot
// being dragged. Waypoints are kept as grid cells and turned into pixels, metres or degrees when
// needed. A drag must end by resetting m_dragIndex, the mouse capture and the chart's area
// selection.
constexpr double kDegree = 3.141592653589793 / 180;
// Colours hold red in the lowest byte, so 0x0000FF is red.
constexpr uint32_t kWaypointColour = 0xC8C8C8, kPickedColour = 0x0000FF;
constexpr uint32_t kValueColour = 0x04F7F9, kLabelColour = 0xB4B5BA;
constexpr double kOpeningExtent = 40.0; // grid cells across

NavPlot* g_plot = nullptr;
bool g_plotLog = false;

// Declared ahead of its body so that the builder pointer below can start out with it.
NavPlotWorld GameWorld();
NavPlotWorldBuilder g_worldBuilder = &GameWorld;

// The running mission's chart, objects and own ship, as the navigation window takes them.
NavPlotWorld GameWorld()
{
    // The own ship and the sensor state are given as functions and looked up at each call, so a
    // ship that appears later is found. The truth and dead settings are read once, here.
    NavPlotWorld w;
    w.map.objects = GetMapObjectList();
    w.map.ownShip = []() -> TacticalObject* { return GetOwnShip() ? GetOwnShip()->Entity() : nullptr; };
    w.map.truthView = g_gameConfig.GetShowTruth();
    w.map.hideDead = !g_gameConfig.GetShowTheDead();
    w.map.sensorState = [](int32_t mount) {
        OwnShip* own = GetOwnShip();
        SensorUnit* unit = own ? own->FindSensor(mount, 0) : nullptr;
        return unit ? static_cast<int32_t>(unit->PingState) : 0;
    };
    SolutionManager* solution = ChartTerrainManager();
    // Both the chart manager and the elevation grid are needed. Without them grid, terrain and
    // both conversions stay empty, and the plot's methods then give zero records or refuse. The
    // two lambdas keep the plain dem pointer, so that grid must outlive the plot.
    if (const DemGrid* dem = GetTerrainElevationGrid(); solution && dem) {
        w.grid = std::make_shared<MapGrid>(MapGridFromDem(*dem));
        w.terrain = std::make_shared<SolutionChartTerrain>(*solution);
        w.toLatLon = [dem](double c, double r, double* lat, double* lon) { return DemGridToLatLon(dem, c, r, lat, lon); };
        w.fromLatLon = [dem](double lat, double lon, double* c, double* r) { return LatLonToDemGrid(dem, lat, lon, c, r); };
    }
    w.metric = HostUnits() == 1;
    return w;
}

// The sign is a separate value because whole degrees cannot carry it near zero: 0 degrees, 30
// minutes with negative set gives -0.5.
double SignedDegrees(int32_t degrees, int32_t minutes, int32_t negative)
{
    const double v = degrees + minutes * 0.016666666666666666;
    return negative ? -v : v;
}

// Splits the absolute value and rounds to the nearest minute, with the sign in its own field. For
// 12.26 the rest is 15.6 minutes, plus 0.5 cut to 16.
void SplitDegrees(double value, int32_t* degrees, int32_t* minutes, int32_t* negative)
{
    *negative = value < 0 ? 1 : 0;
    const double a = std::fabs(value);
    *degrees = static_cast<int32_t>(std::trunc(a));
    *minutes = static_cast<int32_t>(std::trunc((a - *degrees) * 60 + 0.5));
    // Rounding can reach a full hour of minutes, which is carried: 12.995 gives 12 and 60, then 13
    // and 0.
    if (*minutes == 60) {
        *minutes = 0;
        ++*degrees;
    }
}

// Writes one line per notification: game time, id, then what the value means for that id. The
// moved waypoint and the drawn route come as typed pointers, as Notify knows which of its notes is
// meant.
void LogNotification(int32_t id, intptr_t value, const NavPlotWaypoint* moved, const NavPlotRouteExport* drawn)
{
    std::printf("plot %.2f %d", GameClockTime(), id);
    // The record holds whole minutes, so the printed degrees are rounded to them too, whatever the
    // four decimals suggest.
    auto degrees = [](const NavPlotLatLong& p) {
        double lat = 0, lon = 0;
        LatLongDegrees(p, &lat, &lon);
        std::printf(" %.4f %.4f", lat, lon);
    };
    switch (id) {
    case kNavPlotContact: {
        // Must be the same type that ReportSelection casts to before it turns the pointer into an
        // integer.
        auto* track = reinterpret_cast<ContactTrackInterface*>(value);
        std::printf(" %c%02d", track ? track->Letter() : '?', track ? track->Number() : 0);
        break;
    }
    case kNavPlotOwnShip:
    case kNavPlotPlatform: std::printf(" %d", value ? reinterpret_cast<const NavPlotPlatform*>(value)->platformId : 0); break;
    case kNavPlotWaypointMoved:
        if (moved) {
            std::printf(" %.1f %.1f", moved->x, moved->y);
            degrees(moved->position);
        }
        break;
    case kNavPlotRouteDrawn:
        if (drawn) {
            std::printf(" %d %d", drawn->id, drawn->count);
            for (int32_t i = 0; i < drawn->count; ++i)
                std::printf(" %.1f %.1f", drawn->points[i][0], drawn->points[i][1]);
        }
        break;
    default: std::printf(" %ld", static_cast<long>(value)); break;
    }
    std::printf("\n");
    // Flushed line by line, so a program reading the output gets the line at once.
    std::fflush(stdout);
}

// The plot's own pictures, its symbol sheets and its tools' cursors, are the game's, whatever
// folder the station that drives it has selected for its own.
class GameGraphicsFolder {
public:
    // Saves the current folder before choosing the game's, and the destructor puts it back. An
    // object of this class therefore has to live as long as the work that loads pictures. Without
    // a graphics context both ends do nothing.
    GameGraphicsFolder()
    {
        GxLayer3Base* gx = GetGraphicsContext();
        m_archives = gx ? gx->Services().archive : nullptr;
        if (m_archives) {
            m_archives->PushArchiveDirectory();
            m_archives->SetArchiveDirectory(gx->Services().graphicsFolder.c_str());
        }
    }
    ~GameGraphicsFolder()
    {
        if (m_archives)
            m_archives->PopArchiveDirectory();
    }
    // A copy would restore the folder a second time, so copying is ruled out.
    GameGraphicsFolder(const GameGraphicsFolder&) = delete;
    GameGraphicsFolder& operator=(const GameGraphicsFolder&) = delete;

private:
    GxArchiveReader* m_archives;
};

} // namespace

// Turns degrees into the record that stations use. A failed conversion or an unusable value gives
// a record of zeros, which reads the same as the point at 0, 0.
NavPlotLatLong LatLongRecord(bool converted, double latitude, double longitude)
{
    NavPlotLatLong r{};
    // The latitude test is written as a negated range so that a NaN, which fails every comparison,
    // is turned away as well.
    if (!converted || !(latitude >= -90 && latitude <= 90) || !std::isfinite(longitude))
        return r;
    // Brings the longitude into the range above -180 up to and including 180: 190 becomes -170,
    // and -180 becomes 180.
    longitude = std::fmod(longitude, 360.0);
    if (longitude > 180)
        longitude -= 360;
    else if (longitude <= -180)
        longitude += 360;
    SplitDegrees(latitude, &r.latitudeDegrees, &r.latitudeMinutes, &r.south);
    SplitDegrees(longitude, &r.longitudeDegrees, &r.longitudeMinutes, &r.west);
    return r;
}

// Checks the fields in order and returns the text id of the first one out of range, or 0.
// SetWaypointLatLong shows that text.
int32_t LatLongEntryError(const NavPlotLatLong& e)
{
    if (e.latitudeDegrees < 0 || e.latitudeDegrees > 90)
        return 1172;
    if (e.latitudeMinutes < 0 || e.latitudeMinutes > 59)
        return 1173;
    if (e.longitudeDegrees < 0 || e.longitudeDegrees > 180)
        return 1174;
    if (e.longitudeMinutes < 0 || e.longitudeMinutes > 59)
        return 1175;
    return 0;
}

// The way back from LatLongRecord, to within its rounding to minutes: 12 degrees 30 minutes with
// south set gives -12.5.
void LatLongDegrees(const NavPlotLatLong& e, double* latitude, double* longitude)
{
    *latitude = SignedDegrees(e.latitudeDegrees, e.latitudeMinutes, e.south);
    *longitude = SignedDegrees(e.longitudeDegrees, e.longitudeMinutes, e.west);
}

// The buffer takes seven characters and the terminator; a longer number is cut, not written past
// the end.
void FormatRouteName(int32_t id, char name[8]) { std::snprintf(name, 8, "%d", id); }

// Keeps a count within the four waypoint slots of a route. 6 is logged and becomes 4; -1 becomes 0
// without a message.
int32_t RouteCount(int32_t n)
{
    if (n > 4)
        DebugPrint("NavPlot: a route of %d waypoints keeps its first 4\n", n);
    return std::clamp(n, 0, 4);
}

// The same eight by eight pixels that DrawWaypoint fills, with the right and lower edges left out:
// for wx 100, x from 96 to 103 hits and 104 misses.
bool WaypointBoxHit(int32_t wx, int32_t wy, int32_t x, int32_t y)
{
    return x >= wx - 4 && x < wx + 4 && y >= wy - 4 && y < wy + 4;
}

// Gives point j of n evenly spaced steps from the start to the click, with the last one on the
// click itself. From 0 to 100 in 4 steps: 25, 50, 75, 100. A count of 0 gives the end point.
GxPoint RouteStepPixel(int32_t ox, int32_t oy, int32_t x, int32_t y, int32_t j, int32_t n)
{
    const double f = n > 0 ? static_cast<double>(j + 1) / n : 1.0;
    return GxPoint{static_cast<int32_t>(ox + f * (x - ox)), static_cast<int32_t>(oy + f * (y - oy))};
}

// Course runs clockwise from the y axis, hence sine for x and cosine for y. The points lie 1000
// units out, 15 degrees to either side: course 0 gives offsets of about (259, 966) and (-259,
// 966).
void ConePoints(double x, double y, double course, double points[2][2])
{
    for (int32_t i = 0; i < 2; ++i) {
        const double a = (course + (i == 0 ? 15 : -15)) * kDegree;
        points[i][0] = x + 1000 * std::sin(a);
        points[i][1] = y + 1000 * std::cos(a);
    }
}

// ---- The plot ---------------------------------------------------------------------------------

NavPlot* NavPlot::Current() { return g_plot; }

// The base is built first, from the world's plain grid and terrain pointers; only then is the
// world moved into m_plotWorld. Moving the shared pointers leaves the objects where they are, so
// the base's pointers stay good.
NavPlot::NavPlot(BaseWindow* parent, int32_t id, int32_t x, int32_t y, int32_t w, int32_t h, NavPlotWorld world, Font* font)
    : NtdsMapView(parent, id, x, y, w, h, world.grid.get(), world.terrain.get(), world.map, font), m_plotWorld(std::move(world))
{
    g_plot = this;
    DropMissionOverlays();
    // A plot is a station's element: only its own edges scroll it.
    screenEdgeMode = 0;
}

NavPlot::~NavPlot()
{
    // A newer plot may have taken the place since, and must not be cleared by the older one's end.
    if (g_plot == this)
        g_plot = nullptr;
}

// A value is often the address of m_waypointNote, m_routeNote or m_platformNote, which the next
// notice of that sort overwrites. A receiver that needs the data later has to copy it.
void NavPlot::Notify(int32_t id, intptr_t value)
{
    if (g_plotLog)
        LogNotification(id, value, id == kNavPlotWaypointMoved ? &m_waypointNote : nullptr,
                        id == kNavPlotRouteDrawn ? &m_routeNote : nullptr);
    if (m_plotWorld.notify)
        m_plotWorld.notify(id, value);
    else if (parent)
        SendWindowCommand(parent, id, value);
}

// False means no grid or a result that is not finite; the outputs may have been written even so.
bool NavPlot::GridPointOfPixel(int32_t x, int32_t y, double* column, double* row)
{
    const MapGrid* g = Grid();
    if (!g)
        return false;
    PixelToGrid(x, y, column, row);
    // Where the grid wraps a point past its edge comes round from the other side.
    if (g->wrapX && g->cols > 1)
        *column = *column - std::floor(*column / (g->cols - 1)) * (g->cols - 1);
    if (g->wrapY && g->rows > 1)
        *row = *row - std::floor(*row / (g->rows - 1)) * (g->rows - 1);
    return std::isfinite(*column) && std::isfinite(*row);
}

GxPoint NavPlot::WaypointPixel(const WaypointMapObject& w)
{
    GxPoint p{0, 0};
    GridToViewRounded(w.column, w.row, &p.x, &p.y, 0);
    return p;
}

// With no converter, or one that fails, the answer is the record of zeros.
NavPlotLatLong NavPlot::LatLongOfCell(double column, double row)
{
    double lat = 0, lon = 0;
    const bool ok = m_plotWorld.toLatLon && m_plotWorld.toLatLon(column, row, &lat, &lon);
    return LatLongRecord(ok, lat, lon);
}

PlotRoute* NavPlot::FindRoute(int32_t id)
{
    for (auto& r : m_routes)
        if (r->id == id)
            return r.get();
    return nullptr;
}

// Empties the slots but leaves count as it was, so code that walks the slots has to expect null
// ones. A drag index into the current route is dropped, since its waypoint is gone.
void NavPlot::DestroyWaypoints(PlotRoute& route)
{
    if (&route == m_current)
        m_dragIndex = -1;
    for (auto& w : route.waypoints)
        w.reset();
}

// Each waypoint keeps a plain pointer to its route. That works because routes are held by
// unique_ptr: the vector may grow, but the route itself does not move.
void NavPlot::BuildWaypoints(PlotRoute& route, const NavPlotRoute& record)
{
    DestroyWaypoints(route);
    route.count = RouteCount(record.count);
    for (int32_t i = 0; i < route.count; ++i) {
        auto w = std::make_unique<WaypointMapObject>();
        w->index = i;
        w->route = &route;
        // Without a grid, or when the metres cannot be converted, the waypoint is still made and
        // stands at cell 0, 0.
        if (!Grid() || !MetresToCell(record.points[i][0], record.points[i][1], &w->column, &w->row))
            w->column = w->row = 0;
        route.waypoints[i] = std::move(w);
    }
}

// Prepares a route and hands over to the drawing tool; the waypoints come later, from the click
// that FinishRoute handles. A known id loses its old waypoints but keeps its terrainChecked, as
// the argument counts for a new route alone. Nothing happens while another tool is active.
void NavPlot::BeginRoute(int32_t id, int32_t n, bool terrainChecked)
{
    if (IsToolActive())
        return;
    PlotRoute* route = FindRoute(id);
    if (route) {
        DestroyWaypoints(*route);
    } else {
        auto made = std::make_unique<PlotRoute>();
        made->id = id;
        FormatRouteName(id, made->name);
        made->terrainChecked = terrainChecked ? 1 : 0;
        route = made.get();
        m_routes.push_back(std::move(made));
    }
    // Set ahead of any waypoint: FinishRoute takes from it how many to place.
    route->count = RouteCount(n);
    m_current = route;
    SetTool(kWaypoint);
}

// For an id the plot already holds, the record is ignored and may be null: the route becomes
// current, takes the editable flag and keeps its waypoints. An unknown id without a record changes
// nothing.
void NavPlot::AddRoute(int32_t id, const NavPlotRoute* record, bool editable)
{
    PlotRoute* route = FindRoute(id);
    if (!route) {
        if (!record)
            return;
        auto made = std::make_unique<PlotRoute>();
        made->id = id;
        FormatRouteName(id, made->name);
        made->terrainChecked = record->terrainChecked;
        BuildWaypoints(*made, *record);
        route = made.get();
        m_routes.push_back(std::move(made));
    }
    m_current = route;
    route->editable = editable ? 1 : 0;
    InvalidateThisWin();
}

// While all routes are shown the route stays on the plot and merely stops being current; otherwise
// it is removed with its waypoints.
void NavPlot::DeleteCurrentRoute()
{
    if (!m_current)
        return;
    for (auto& w : m_current->waypoints)
        if (w)
            w->selected = false;
    if (!m_showAllRoutes) {
        // Cancelled before the route goes, because CancelTool puts a dragged waypoint back through
        // m_current.
        if (IsToolActive())
            CancelTool();
        PlotRoute* gone = m_current;
        DestroyWaypoints(*gone);
        m_routes.erase(std::remove_if(m_routes.begin(), m_routes.end(), [gone](const auto& r) { return r.get() == gone; }),
                       m_routes.end());
    }
    // Until here m_current may point at the route just erased, so nothing in between may use it.
    m_current = nullptr;
    InvalidateThisWin();
}

// Asking for the state already set does nothing, so a second list is not read while all routes are
// shown. Switching off drops every route but the current one.
void NavPlot::ShowAllRoutes(bool on, const NavPlotRouteList* list)
{
    if (on == m_showAllRoutes)
        return;
    m_showAllRoutes = on;
    if (!on) {
        // A drag in progress is undone, while drawing a new route, which has no drag index, goes
        // on.
        if (IsToolActive() && m_dragIndex >= 0)
            CancelTool();
        m_routes.erase(std::remove_if(m_routes.begin(), m_routes.end(), [this](const auto& r) { return r.get() != m_current; }),
                       m_routes.end());
    } else if (list && list->routes) {
        // A station's list: at most as many as a route id could name, and no null entries.
        const int32_t n = std::clamp(list->count, 0, 4096);
        for (int32_t i = 0; i < n; ++i) {
            const NavPlotRoute* record = list->routes[i];
            // An id already held is passed over, so a route being edited keeps its own waypoints
            // and a list with the same id twice adds it once.
            if (!record || FindRoute(record->id))
                continue;
            auto made = std::make_unique<PlotRoute>();
            made->id = record->id;
            FormatRouteName(record->id, made->name);
            made->terrainChecked = record->terrainChecked;
            BuildWaypoints(*made, *record);
            m_routes.push_back(std::move(made));
        }
    }
    InvalidateThisWin();
}

void NavPlot::SetRouteEditable(bool on)
{
    if (m_current)
        m_current->editable = on ? 1 : 0;
}

// Looks in the current route only. The hit tests select one waypoint at most, so the first found
// is the one.
WaypointMapObject* NavPlot::SelectedWaypoint() const
{
    if (!m_current)
        return nullptr;
    for (auto& w : m_current->waypoints)
        if (w && w->selected)
            return w.get();
    return nullptr;
}

// Tests the entry step by step and moves the selected waypoint when all pass. After a shown error
// the notice is still sent, with the position the waypoint has kept, so the station learns what is
// in force.
void NavPlot::SetWaypointLatLong(const NavPlotLatLong& entry)
{
    const auto error = [this](int32_t text) {
        if (m_plotWorld.showError)
            m_plotWorld.showError(text);
        else
            ShowMessageBox(GetText(text), GetText(1177), 0x10);
    };
    double lat = 0, lon = 0, column = 0, row = 0;
    LatLongDegrees(entry, &lat, &lon);
    bool report = true;
    if (const int32_t text = LatLongEntryError(entry)) {
        error(text);
    } else if (!m_plotWorld.fromLatLon || !m_plotWorld.fromLatLon(lat, lon, &column, &row)) {
        // A position that cannot be converted ends without an error text and without a notice.
        report = false;
    } else if (double e = 0; !ElevationAt(column, row, &e)) {
        error(1239);
    } else if (m_current && m_current->count == 1 && !(e < 0)) {
        // A route of a single waypoint must have it below zero elevation. The negated comparison
        // refuses a NaN as well as 0.
        error(1176);
    } else if (WaypointMapObject* w = SelectedWaypoint()) {
        w->column = column;
        w->row = row;
        InvalidateThisWin();
    }
    WaypointMapObject* w = SelectedWaypoint();
    if (!report || !w)
        return;
    // Kept in a member, not a local, because its address goes out with the notice.
    m_waypointNote = NavPlotWaypoint{};
    CellToMetres(w->column, w->row, &m_waypointNote.x, &m_waypointNote.y);
    m_waypointNote.position = LatLongOfCell(w->column, w->row);
    Notify(kNavPlotWaypointMoved, reinterpret_cast<intptr_t>(&m_waypointNote));
}

// On false the record is left untouched; GridToLatLong, by contrast, writes zeros when it fails.
bool NavPlot::GetWaypointLatLong(int32_t id, int32_t index, NavPlotLatLong* out)
{
    PlotRoute* route = FindRoute(id);
    if (!out || !route || index < 0 || index >= route->count || !route->waypoints[index])
        return false;
    *out = LatLongOfCell(route->waypoints[index]->column, route->waypoints[index]->row);
    return true;
}

void NavPlot::GridToLatLong(double x, double y, NavPlotLatLong* out)
{
    double column = 0, row = 0;
    if (!out)
        return;
    *out = Grid() && MetresToCell(x, y, &column, &row) ? LatLongOfCell(column, row) : NavPlotLatLong{};
}

// Selects a contact by its letter and number, except in truth view. The old selection is cleared
// after the search, so an unknown key changes nothing.
void NavPlot::SelectContactByKey(uint8_t letter, uint8_t number)
{
    MapObjectList* list = m_plotWorld.map.objects;
    if (TruthView() || !list)
        return;
    ContactTrack* found = nullptr;
    list->ForEach([&](TacticalObject& o) {
        // The callback has no way to stop the walk, so once a match is found the remaining objects
        // are passed over here.
        if (found || o.MapKind() != TacticalObject::kContact)
            return;
        if (auto* c = dynamic_cast<ContactTrack*>(&o); c && c->letter == letter && c->number == number)
            found = c;
    });
    if (!found)
        return;
    list->SetSelected(false, true, MapObjectList::kEverything);
    ClearWaypointSelection();
    found->SetSelected(true);
    // DoCommand looks up the selected object for 1087, so the contact has to be selected before
    // this.
    if (!found->OnMap())
        DoCommand(1087);
    InvalidateThisWin();
}

// Covers all routes, not just the current one, since a route that is no longer current can still
// hold a selected waypoint.
void NavPlot::ClearWaypointSelection()
{
    for (auto& r : m_routes)
        for (auto& w : r->waypoints)
            if (w)
                w->selected = false;
}

bool NavPlot::AnyWaypointSelected() const
{
    for (auto& r : m_routes)
        for (auto& w : r->waypoints)
            if (w && w->selected)
                return true;
    return false;
}

// Tests the press against the current route, if it may be edited, and sets the selection in the
// same pass: where boxes overlap the lowest index wins, and a miss deselects the route's
// waypoints.
bool NavPlot::HitTestWaypoint(int32_t x, int32_t y)
{
    if (!m_current || !m_current->editable)
        return false;
    bool hit = false;
    for (int32_t i = 0; i < m_current->count; ++i) {
        WaypointMapObject* w = m_current->waypoints[i].get();
        if (!w)
            continue;
        const GxPoint p = WaypointPixel(*w);
        w->selected = !hit && WaypointBoxHit(p.x, p.y, x, y);
        hit = hit || w->selected;
    }
    if (hit) {
        // Remembered so that WMMouseMove can tell a click from the start of a drag.
        m_pressPoint = GxPoint{x, y};
        m_dragPending = true;
        // The press belongs to the waypoint: the chart neither pans nor selects an area with it.
        if (!m_chartDragHeld)
            m_chartDragBefore = areaSelectEnabled;
        // While this is set, a further press does not save areaSelectEnabled again; that would
        // store the 0 written below as the value to restore.
        m_chartDragHeld = true;
        areaSelectEnabled = 0;
    }
    return hit;
}

// Takes the first waypoint whose centre lies in the rectangle, edges included, and deselects the
// others of this route.
bool NavPlot::SelectWaypointsInRect(PlotRoute& route, int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    bool hit = false;
    for (auto& w : route.waypoints) {
        if (!w)
            continue;
        const GxPoint p = WaypointPixel(*w);
        w->selected = !hit && p.x >= left && p.x <= right && p.y >= top && p.y <= bottom;
        hit = hit || w->selected;
    }
    return hit;
}

// Decides whether a waypoint may stand at a pixel. Routes without terrainChecked accept any place;
// for the others the point must lie below zero elevation and the legs that touch it must be
// navigable.
bool NavPlot::CheckPlotWaypoint(int32_t x, int32_t y, bool dragging)
{
    if (!m_current || !m_current->terrainChecked)
        return true;
    double column = 0, row = 0, e = 0, mx = 0, my = 0;
    if (!GridPointOfPixel(x, y, &column, &row) || !ElevationAt(column, row, &e) || !(e < 0) || !CellToMetres(column, row, &mx, &my))
        return false;
    TacticalObject* own = m_plotWorld.map.ownShip ? m_plotWorld.map.ownShip() : nullptr;
    const auto ground = [this](double px, double py) { return QueryGroundHeight(px, py); };
    const auto metresOf = [this](const WaypointMapObject& w, double* px, double* py) { return CellToMetres(w.column, w.row, px, py); };
    // Without an own ship the leg starts at the point itself and has no length.
    double ox = own ? own->GetX() : mx, oy = own ? own->GetY() : my;
    // A drag changes two legs at most. Moving waypoint 1 of three tests the leg from 0 to 1 and
    // then from 1 to 2; waypoint 0 is tested from the own ship, and the last one has no leg after
    // it.
    if (dragging && m_dragIndex >= 0 && m_dragIndex < m_current->count) {
        if (m_dragIndex > 0 && m_current->waypoints[m_dragIndex - 1])
            metresOf(*m_current->waypoints[m_dragIndex - 1], &ox, &oy);
        if (!IsPathNavigable(ground, ox, oy, mx, my, 1.0))
            return false;
        const int32_t next = m_dragIndex + 1;
        double nx = 0, ny = 0;
        if (next < m_current->count && m_current->waypoints[next] && metresOf(*m_current->waypoints[next], &nx, &ny))
            return IsPathNavigable(ground, mx, my, nx, ny, 1.0);
        return true;
    }
    // For a route being drawn, one test from the own ship to the click covers the whole route,
    // because FinishRoute places the waypoints along that line.
    return IsPathNavigable(ground, ox, oy, mx, my, 1.0);
}

// Ends the drawing tool and replaces the current route's waypoints with count new ones, evenly
// spaced from the own ship to the click. The same loop fills the export record, so the notice and
// the plot agree.
void NavPlot::FinishRoute(int32_t x, int32_t y)
{
    ReleaseCaptureWindow();
    if (layer)
        layer->SetCursor("arrow.bmp", true);
    NtdsMapView::CancelTool();
    m_routeDrawState = 0;
    if (!m_current)
        return;
    PlotRoute& route = *m_current;
    DestroyWaypoints(route);
    // A click outside the view is brought 4 pixels inside its edge: with viewW 800, 900 becomes
    // 796 and -3 becomes 4.
    if (x > viewW)
        x = viewW - 4;
    else if (x < 0)
        x = 4;
    if (y > viewH)
        y = viewH - 4;
    else if (y < 0)
        y = 4;
    TacticalObject* own = m_plotWorld.map.ownShip ? m_plotWorld.map.ownShip() : nullptr;
    // With no own ship the line has no length, and all waypoints land on the click.
    const int32_t ox = own ? own->SymbolX() : x, oy = own ? own->SymbolY() : y;
    m_routeNote = NavPlotRouteExport{};
    m_routeNote.id = route.id;
    m_routeNote.count = route.count;
    m_routeNote.terrainChecked = route.terrainChecked;
    for (int32_t j = 0; j < route.count; ++j) {
        const GxPoint p = RouteStepPixel(ox, oy, x, y, j, route.count);
        auto w = std::make_unique<WaypointMapObject>();
        w->index = j;
        w->route = &route;
        GridPointOfPixel(p.x, p.y, &w->column, &w->row);
        CellToMetres(w->column, w->row, &m_routeNote.points[j][0], &m_routeNote.points[j][1]);
        m_routeNote.positions[j] = LatLongOfCell(w->column, w->row);
        route.waypoints[j] = std::move(w);
    }
    InvalidateThisWin();
    // Sent last: a receiver that calls back into the plot finds the tool ended and the route
    // complete.
    Notify(kNavPlotRouteDrawn, reinterpret_cast<intptr_t>(&m_routeNote));
}

void NavPlot::SelectByClick(int32_t x, int32_t y)
{
    MapObjectList* list = m_plotWorld.map.objects;
    if (zoomMode || zoomKeyDown)
        return;
    // A selected waypoint was already reported when the button went down, so the objects under the
    // click are left alone.
    if (!AnyWaypointSelected()) {
        if (list && list->SelectAt({x, y}, MapObjectList::kEverything)) {
            ClearWaypointSelection();
            ReportSelection();
        } else {
            Notify(kNavPlotNothing, 0);
        }
    }
    InvalidateThisWin();
}

// Sends one notice for the selected object, or kNavPlotNothing. It runs after a click and on
// loading, so the station starts with the present selection.
void NavPlot::ReportSelection()
{
    MapObjectList* list = m_plotWorld.map.objects;
    TacticalObject* o = list ? list->FindSelected(MapObjectList::kEverything) : nullptr;
    if (!o) {
        Notify(kNavPlotNothing, 0);
        return;
    }
    const int32_t kind = o->MapKind();
    if (kind == TacticalObject::kContact) {
        // The receiver turns the integer back into a ContactTrackInterface pointer. The cast to
        // that base has to come first, as its address may differ from the contact's own.
        if (auto* c = dynamic_cast<ContactTrack*>(o))
            Notify(kNavPlotContact, reinterpret_cast<intptr_t>(static_cast<ContactTrackInterface*>(c)));
        return;
    }
    if (!MapObjectList::KindMatches(kind, 3))
        return;
    // Stations see the platform's id, never the host's object.
    auto* e = dynamic_cast<EntityMirror*>(o);
    m_platformNote.platformId = e ? e->id : o->Serial();
    Notify(kind == TacticalObject::kOwnShip ? kNavPlotOwnShip : kNavPlotPlatform, reinterpret_cast<intptr_t>(&m_platformNote));
}

// Filters commands before the base view gets them; 1 is also the answer for a command that is
// swallowed, as all are while the plot is not visible.
int32_t NavPlot::DoCommand(int32_t command)
{
    if (!visible)
        return 1;
    if (IsToolActive()) {
        // Goes straight to the base as 1054, since the switch below swallows that number.
        if (command == kChartMeasure && ToolMode() == kMeasure)
            return NtdsMapView::DoCommand(1054);
        // With a tool active, zooming, panning and these three numbers still work, so the chart
        // can be moved in the middle of a drawing or a drag.
        const bool carried = (command >= kChartZoomIn && command <= kChartPanRight) || command == 1019 || command == 1086 ||
                             command == 1087;
        return carried ? NtdsMapView::DoCommand(command) : 1;
    }
    switch (command) {
    case 1040: case 1041: case 1042: case 1054: case 1055: case 1056: case 1088: return 1;
    case 1087: {
        // A selected live platform has precedence; otherwise the view moves to the selected
        // waypoint and keeps its zoom.
        MapObjectList* list = m_plotWorld.map.objects;
        if (list && list->FindSelected(MapObjectList::kLivePlatforms))
            return NtdsMapView::DoCommand(1087);
        if (WaypointMapObject* w = SelectedWaypoint())
            MoveView(w->column, w->row, RequestedZoom(), defaultMoveSteps, 0);
        return 1;
    }
    default: return NtdsMapView::DoCommand(command);
    }
}

// Starts drawing a route or dragging the selected waypoint, and refuses any other tool. Both take
// the mouse capture, which the matching end, FinishRoute, CancelTool or the button release, gives
// back.
bool NavPlot::SetTool(int32_t tool)
{
    if (IsToolActive())
        return false;
    if (tool == kWaypoint) {
        if (!NtdsMapView::SetTool(kWaypoint))
            return false;
        SetCaptureWindow(this);
        // State 1 waits for the pointer to enter the view; WMMouseMove then makes it 2, and a
        // click counts from there on.
        m_routeDrawState = 1;
        return true;
    }
    WaypointMapObject* w = SelectedWaypoint();
    if (tool != kWaypointDrag || !m_current || !m_current->editable || !w)
        return false;
    ForceTool(kWaypointDrag);
    // The press moves the waypoint: the chart under it measures nothing.
    mapPressed = 0;
    EndMeasure();
    m_dragIndex = w->index;
    // The place to return to if the drag is cancelled or its end is refused.
    w->rememberedColumn = w->column;
    w->rememberedRow = w->row;
    SetCaptureWindow(this);
    StartEdgeScrollTimer();
    return true;
}

void NavPlot::CancelTool()
{
    // Read before the base call at the end, as the cursor and the capture depend on which tool was
    // active.
    const int32_t was = ToolMode();
    if (was == kWaypoint || was == kWaypointDrag)
        ReleaseCaptureWindow();
    m_routeDrawState = 0;
    // A remembered cell of -1 means there is nothing to go back to; a completed drop sets it so.
    if (m_current && m_dragIndex >= 0 && m_dragIndex < 4)
        if (WaypointMapObject* w = m_current->waypoints[m_dragIndex].get(); w && w->rememberedColumn != -1 && w->rememberedRow != -1) {
            w->column = w->rememberedColumn;
            w->row = w->rememberedRow;
        }
    m_dragIndex = -1;
    if (m_chartDragHeld) {
        areaSelectEnabled = m_chartDragBefore;
        m_chartDragHeld = false;
    }
    if (layer && (was == kWaypoint || was == kWaypointDrag))
        layer->SetCursor("arrow.bmp", true);
    NtdsMapView::CancelTool();
}

// Sorts a press by mode: zooming and measuring go to the base classes, drawing may end the route,
// and otherwise a waypoint is looked for before the chart gets the press.
void NavPlot::WMLButtonDown(int32_t x, int32_t y)
{
    m_pressed = true;
    if (zoomMode || zoomKeyDown) {
        ChartWindow::WMLButtonDown(x, y);
        return;
    }
    if (ToolMode() == kMeasure) {
        NtdsMapView::WMLButtonDown(x, y);
        return;
    }
    if (ToolMode() == kWaypoint) {
        // A refused point leaves the tool active, so the user can click elsewhere.
        if (m_routeDrawState == 2 && CheckPlotWaypoint(x, y, false)) {
            FinishRoute(x, y);
            // Makes WMLButtonUp ignore the release of this click, which would otherwise select
            // whatever lies under it.
            m_pressed = false;
        }
        return;
    }
    if (HitTestWaypoint(x, y)) {
        if (m_plotWorld.map.objects)
            m_plotWorld.map.objects->SetSelected(false, false, MapObjectList::kEverything);
        const WaypointMapObject* w = SelectedWaypoint();
        Notify(w ? kNavPlotWaypointPicked : kNavPlotNothing, w ? w->index : 0);
    }
    ChartWindow::WMLButtonDown(x, y);
}

// Ends what the press began. A release without a recorded press is ignored.
void NavPlot::WMLButtonUp(int32_t x, int32_t y)
{
    m_dragPending = false;
    if (!m_pressed)
        return;
    m_pressed = false;
    // The press on a waypoint did not become a drag, so the chart gets its area selection back
    // here; a real drag gives it back further down or in CancelTool.
    if (m_chartDragHeld && ToolMode() != kWaypointDrag) {
        areaSelectEnabled = m_chartDragBefore;
        m_chartDragHeld = false;
    }
    if (ToolMode() == kNoTool) {
        if (!dragging)
            SelectByClick(x, y);
        ChartWindow::WMLButtonUp(x, y);
        return;
    }
    if (ToolMode() != kWaypointDrag)
        return;
    WaypointMapObject* w = m_current && m_dragIndex >= 0 && m_dragIndex < 4 ? m_current->waypoints[m_dragIndex].get() : nullptr;
    if (w && CheckPlotWaypoint(x, y, true)) {
        // A release beyond the edge is held to the view: with viewW 800, x 900 counts as 800.
        GridPointOfPixel(std::clamp(x, 0, viewW), std::clamp(y, 0, viewH), &w->column, &w->row);
        w->rememberedColumn = w->rememberedRow = -1;
        m_waypointNote = NavPlotWaypoint{};
        CellToMetres(w->column, w->row, &m_waypointNote.x, &m_waypointNote.y);
        m_waypointNote.position = LatLongOfCell(w->column, w->row);
        // The drag is closed down completely before the notice goes out, so a receiver may start
        // another tool.
        m_dragIndex = -1;
        NtdsMapView::CancelTool();
        ReleaseCaptureWindow();
        if (m_chartDragHeld) {
            areaSelectEnabled = m_chartDragBefore;
            m_chartDragHeld = false;
        }
        Notify(kNavPlotWaypointMoved, reinterpret_cast<intptr_t>(&m_waypointNote));
    } else {
        CancelTool(); // the waypoint goes back to where the drag began
    }
    InvalidateThisWin();
}

// The waypoint follows the pointer without any terrain test; that comes at the release, which can
// still send it back.
void NavPlot::DragWaypointTo(int32_t x, int32_t y)
{
    if (m_current && m_dragIndex >= 0 && m_dragIndex < 4)
        if (WaypointMapObject* w = m_current->waypoints[m_dragIndex].get()) {
            GridPointOfPixel(x, y, &w->column, &w->row);
            InvalidateThisWin();
        }
}

void NavPlot::EdgeScrollStep(GxPoint p)
{
    // While the pointer has not yet entered the view, the drawing tool does not scroll the chart.
    if (ToolMode() == kWaypoint && m_routeDrawState != 2)
        return;
    NtdsMapView::EdgeScrollStep(p);
    // After the scroll the same pixel covers another cell, so the waypoint is set again to stay
    // under the pointer.
    if (ToolMode() == kWaypointDrag)
        DragWaypointTo(p.x, p.y);
}

// The line of a route being drawn starts at the own ship. False, with the outputs untouched, means
// there is no ship or the drawing has not begun.
bool NavPlot::RubberBandStart(int32_t* x, int32_t* y)
{
    TacticalObject* own = m_plotWorld.map.ownShip ? m_plotWorld.map.ownShip() : nullptr;
    if (!own || m_routeDrawState != 2)
        return false;
    *x = own->SymbolX();
    *y = own->SymbolY();
    return true;
}

void NavPlot::WMMouseMove(int32_t x, int32_t y)
{
    switch (ToolMode()) {
    case kWaypoint:
        if (m_routeDrawState == 1) {
            // Leaves before the chart sees the move, and the state stays 1.
            if (x < 0 || y < 0 || x >= viewW || y >= viewH)
                return;
            m_routeDrawState = 2;
        }
        if (layer)
            layer->SetCursor("waypoint.bmp", true);
        UpdateRubberBand(x, y);
        break;
    case kWaypointDrag:
        DragWaypointTo(x, y);
        break;
    case kNoTool:
        // Up to 3 pixels still count as a click: pressed at 100, a move to 103 does nothing and
        // 104 starts the drag.
        if (m_dragPending && (std::abs(x - m_pressPoint.x) > 3 || std::abs(y - m_pressPoint.y) > 3)) {
            m_dragPending = false;
            SetTool(kWaypointDrag);
        }
        break;
    default: break;
    }
    ChartWindow::WMMouseMove(x, y);
}

void NavPlot::WMMouseLeave(BaseWindow* next)
{
    // Leaving the plot cancels no tool.
    ChartWindow::WMMouseLeave(next);
}

void NavPlot::loadMemObjects()
{
    NtdsMapView::loadMemObjects();
    SetTruthView(g_gameConfig.GetShowTruth());
    // The plot first opens on the own ship, as the chart does.
    TacticalObject* own = m_plotWorld.map.ownShip ? m_plotWorld.map.ownShip() : nullptr;
    double column = 0, row = 0;
    // Done once. If the ship or the grid is missing, m_centred stays false and a later load tries
    // again.
    if (!m_centred && own && Grid() && MetresToCell(own->GetX(), own->GetY(), &column, &row)) {
        SetViewDirect(column, row, kOpeningExtent);
        m_centred = true;
    }
    ReportSelection();
}

void NavPlot::DrawWaypoint(GxImage3* target, const WaypointMapObject& w)
{
    const GxPoint p = WaypointPixel(w);
    layer->PushDrawState();
    layer->SetPenWidth(1);
    layer->SetFillMode(2);
    layer->SetColor(0);
    // A black square one pixel to the right and down, drawn first so that the coloured one leaves
    // its edge showing as a shadow.
    layer->FillRectangle(target, p.x - 3, p.y - 3, p.x + 5, p.y + 5);
    layer->SetColor(w.selected ? kPickedColour : kWaypointColour);
    layer->FillRectangle(target, p.x - 4, p.y - 4, p.x + 4, p.y + 4);
    bool from = false;
    GxPoint q{0, 0};
    // The leg comes from the waypoint before, or from the own ship for the first one; without
    // either no line is drawn.
    if (w.index > 0 && w.route && w.route->waypoints[w.index - 1]) {
        q = WaypointPixel(*w.route->waypoints[w.index - 1]);
        from = true;
    } else if (TacticalObject* own = w.index == 0 && m_plotWorld.map.ownShip ? m_plotWorld.map.ownShip() : nullptr) {
        q = GxPoint{own->SymbolX(), own->SymbolY()};
        from = true;
    }
    layer->SetColor(kWaypointColour);
    if (from)
        layer->DrawLine(target, q.x, q.y, p.x, p.y);
    // The route's name stands at its last waypoint, so it appears once per route.
    if (w.route && w.index == w.route->count - 1 && MapFont()) {
        MapFont()->SetColor(0xFFFFFF);
        MapFont()->DrawText(target, p.x + 6, p.y, w.route->name, static_cast<int32_t>(std::strlen(w.route->name)));
    }
    layer->PopDrawState();
}

// Draws two lines ahead of each own-launched object that passes the filter below, from its symbol
// to the points ConePoints gives.
void NavPlot::DrawCones(GxImage3* target)
{
    MapObjectList* list = m_plotWorld.map.objects;
    if (!list)
        return;
    list->ForEach([&](TacticalObject& o) {
        if (o.MapKind() != TacticalObject::kOwnLaunched || o.GetPlatformType() != 8 || !o.OnMap() || o.HitMarkUntil() > 0 ||
            o.IsHighlighted() || o.GetPlatformCategory() == 3)
            return;
        double points[2][2];
        ConePoints(o.GetX(), o.GetY(), o.GetCourse(), points);
        for (const auto& point : points) {
            int32_t px = 0, py = 0;
            if (!WorldToPixel(point[0], point[1], &px, &py))
                continue;
            layer->SetColor(0);
            // The shadow, offset by one pixel, goes down before the coloured line that covers it.
            layer->DrawLine(target, o.SymbolX() + 1, o.SymbolY() + 1, px + 1, py + 1);
            // A weapon the engine has flagged (its seeker has a target) shows its cone in red.
            layer->SetColor(o.Track().engineFlag ? 0x0000FF : TacticalColour(o.Colour()));
            layer->DrawLine(target, o.SymbolX(), o.SymbolY(), px, py);
        }
    });
}

// Shows the selected contact's label and four rows of values in the corner. A deleted contact
// keeps its label but has dashes for its values.
void NavPlot::DrawReadout(GxImage3* target)
{
    MapObjectList* list = m_plotWorld.map.objects;
    auto* c = dynamic_cast<ContactTrack*>(list ? list->FindSelected(2) : nullptr);
    Font* f = MapFont();
    if (!c || !f)
        return;
    const bool fixed = !c->IsDeleted();
    const int32_t lineHeight = std::max(1, f->GetDefaultHeight());
    int32_t labelWidth = 0;
    // The labels are measured first because the values line up behind the widest one, whatever the
    // loaded texts are.
    for (int32_t id : {939, 940, 1029, 1028}) {
        GxPoint size{0, 0};
        const char* t = GetText(id);
        f->MeasureText(t, static_cast<int32_t>(std::strlen(t)), &size);
        labelWidth = std::max(labelWidth, size.x + 4);
    }
    auto put = [&](int32_t x, int32_t y, uint32_t colour, const std::string& text) {
        f->SetColor(colour);
        f->DrawText(target, x, y, text.c_str(), static_cast<int32_t>(text.size()));
    };
    put(10, 10, kValueColour, c->GetLabel());
    char buffer[64];
    const double range = c->GetRangeFromOwnShip();
    const std::string rangeText = [&] {
        if (!fixed)
            return std::string("---");
        // Figures are cut to whole numbers, not rounded: outside metric a range of 1000 gives
        // 1093.6 and shows 1093.
        if (m_plotWorld.metric)
            std::snprintf(buffer, sizeof buffer, "%d %s", static_cast<int32_t>(range), GetText(985));
        else
            std::snprintf(buffer, sizeof buffer, "%d %s", static_cast<int32_t>(range * 1.0936), GetText(1255));
        return std::string(buffer);
    }();
    std::snprintf(buffer, sizeof buffer, "%d", static_cast<int32_t>(c->GetCourse()));
    // Copied into a string at once, as the next value is written into the same buffer.
    const std::string course = fixed ? buffer : "---";
    std::snprintf(buffer, sizeof buffer, "%d %s", static_cast<int32_t>(std::fabs(c->GetSpeed())), GetText(943));
    const std::string speed = fixed ? buffer : "---";
    std::snprintf(buffer, sizeof buffer, "%d", static_cast<int32_t>(c->GetBearingFromOwnShip()));
    const std::string bearing = fixed ? buffer : "---";
    const std::pair<int32_t, const std::string*> rows[] = {{939, &course}, {940, &speed}, {1029, &rangeText}, {1028, &bearing}};
    // The first row starts one line and a 3 pixel gap below the label at 10: a line height of 12
    // gives rows at 25, 40, 55 and 70.
    int32_t y = lineHeight + 13;
    for (const auto& [label, value] : rows) {
        put(10, y, kLabelColour, GetText(label));
        put(labelWidth + 10, y, kValueColour, *value);
        y += lineHeight + 3;
    }
}

// Later drawing covers earlier: the chart's objects, the cones, the waypoints of all routes, then
// the read-out on top. The helpers use layer without testing it and rely on the check here.
void NavPlot::DrawObjectsWrapped(GxImage3* target)
{
    NtdsMapView::DrawObjectsWrapped(target);
    if (!layer)
        return;
    layer->PushDrawState();
    layer->SetPenWidth(1);
    DrawCones(target);
    for (auto& r : m_routes)
        for (auto& w : r->waypoints)
            if (w)
                DrawWaypoint(target, *w);
    DrawReadout(target);
    layer->PopDrawState();
}

// Packs the view into bytes, lowest byte first whatever the machine: three doubles at 0 to 23 and
// the overlay mode at 24 to 27. LoadViewPart reads the same layout, so the two must change
// together.
std::vector<uint8_t> NavPlot::SaveViewPart()
{
    std::vector<uint8_t> part(kPlotViewPartBytes);
    // Where the view is going: a save during a move keeps its end.
    const double values[3] = {targetX, targetY, RequestedZoom()};
    for (int32_t i = 0; i < 3; ++i) {
        uint64_t bits = 0;
        std::memcpy(&bits, &values[i], 8);
        for (int32_t b = 0; b < 8; ++b)
            part[i * 8 + b] = static_cast<uint8_t>(bits >> (8 * b));
    }
    const auto mode = static_cast<uint32_t>(GetOverlayMode());
    for (int32_t b = 0; b < 4; ++b)
        part[24 + b] = static_cast<uint8_t>(mode >> (8 * b));
    return part;
}

void NavPlot::LoadViewPart(const std::vector<uint8_t>& part)
{
    // A part of another size is ignored as a whole, which also keeps the reads below within the
    // vector.
    if (part.size() != kPlotViewPartBytes)
        return;
    double values[3];
    for (int32_t i = 0; i < 3; ++i) {
        uint64_t bits = 0;
        for (int32_t b = 0; b < 8; ++b)
            bits |= static_cast<uint64_t>(part[i * 8 + b]) << (8 * b);
        std::memcpy(&values[i], &bits, 8);
    }
    uint32_t mode = 0;
    for (int32_t b = 0; b < 4; ++b)
        mode |= static_cast<uint32_t>(part[24 + b]) << (8 * b);
    // A part from a damaged save keeps the view where it is.
    if (std::isfinite(values[0]) && std::isfinite(values[1]) && std::isfinite(values[2]) && values[2] > 0)
        MoveView(values[0], values[1], values[2], defaultMoveSteps, 0);
    // The overlay mode is set even when the view values were refused.
    SetOverlayMode(static_cast<int32_t>(mode));
}

// Carries out a station's request; false means the operation is unknown here. What value, target,
// count and data mean depends on the operation, and data may hold an address, which must point at
// the type the case casts to.
bool NavPlot::Setting(const _Action& a)
{
    // Held for the whole call, because a request can start a tool or draw on pictures that belong
    // to the game's folder.
    const GameGraphicsFolder folder;
    const bool flag = a.value == 1;
    switch (a.operation) {
    case 1: ShowAllRoutes(flag, reinterpret_cast<const NavPlotRouteList*>(a.data)); return true;
    case 2:
        // Acts on a change alone, so repeating the request does not set following again.
        if (flag != followOwnShip)
            SetFollowOwnShip(flag);
        return true;
    case 3:
        switch (a.value) {
        case 0: PanXMinus(); break;
        case 1: PanXPlus(); break;
        case 2: PanYMinus(); break;
        case 3: PanYPlus(); break;
        default: break;
        }
        return true;
    case 4: SetRouteEditable(flag); return true;
    // Letter and number are the low bytes of their fields; higher bits are dropped.
    case 5: SelectContactByKey(static_cast<uint8_t>(a.target & 0xFF), static_cast<uint8_t>(a.data & 0xFF)); return true;
    case 6: BeginRoute(a.target, a.count, flag); return true;
    case 7: DeleteCurrentRoute(); return true;
    case 10: AddRoute(a.target, reinterpret_cast<const NavPlotRoute*>(a.data), flag); return true;
    case 11:
        if (a.value == 0)
            ZoomByFactor();
        else if (a.value == 1)
            ZoomByInverseFactor();
        return true;
    case 16:
        if (a.data)
            SetWaypointLatLong(*reinterpret_cast<const NavPlotLatLong*>(a.data));
        return true;
    default: return false;
    }
}

// Answers by writing into the caller's memory: operation 1 reads two doubles at data and writes to
// pointer, while operation 9 writes to data itself. True means the operation is known, even if
// nothing could be written.
bool NavPlot::Value(_Action& a)
{
    switch (a.operation) {
    case 1:
        if (a.data && a.pointer) {
            const auto* position = reinterpret_cast<const double*>(a.data);
            GridToLatLong(position[0], position[1], reinterpret_cast<NavPlotLatLong*>(a.pointer));
        }
        return true;
    case 9:
        if (a.data)
            GetWaypointLatLong(a.target, static_cast<int32_t>(a.value), reinterpret_cast<NavPlotLatLong*>(a.data));
        return true;
    default: return false;
    }
}

// ---- The factory's element --------------------------------------------------------------------

BaseWindow* MakeNavPlot(BaseWindow* parent, WidgetDefinition& d, Font* font)
{
    // A station's panel is built with its own folder selected.
    NavPlot* plot = nullptr;
    {
        // The inner block ends this object, and so restores the station's folder, as soon as the
        // plot is built.
        const GameGraphicsFolder folder;
        // Width and height are raised to at least 1, so a definition with 0 or less still gives a
        // view with an area.
        plot = new NavPlot(parent, d.id, d.x, d.y, std::max(1, d.width), std::max(1, d.height), g_worldBuilder(), font);
    }
    plot->edgeMargin = 3;
    return plot;
}

// Counts for plots made afterwards; null brings back the running mission's world.
void SetNavPlotWorldBuilder(NavPlotWorldBuilder builder) { g_worldBuilder = builder ? builder : &GameWorld; }

void SetNavPlotLog(bool on) { g_plotLog = on; }
