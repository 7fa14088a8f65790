// The navigation plot a station places in its panel (element 14002): the NTDS chart cut down to
// one station's picture, with the station's routes of up to four waypoints, a read-out box for a
// selected contact, the cones of homing weapons, and notifications to the station of what the
// player selects, drags or draws.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "Velmora/command/NtdsMapView.h"
#include "stations/StationPublic.h"

class NavPlot;
struct WidgetDefinition;

// What the plot needs besides the chart's world; tests build their own.
struct NavPlotWorld {
    NtdsMapWorld map;
    // The chart's grid and terrain, kept while the plot lives.
    std::shared_ptr<const MapGrid> grid;
    std::shared_ptr<ChartTerrain> terrain;
    // Grid cells to latitude/longitude (degrees) and back; false when the position has none.
    std::function<bool(double column, double row, double* latitude, double* longitude)> toLatLon;
    std::function<bool(double latitude, double longitude, double* column, double* row)> fromLatLon;
    // A notification to the station; empty: a window command to the plot's parent.
    std::function<void(int32_t id, intptr_t value)> notify;
    // An entry error box with the text of that id; empty: the game's message box.
    std::function<void(int32_t textId)> showError;
    // The read-out gives ranges in metres (else yards).
    bool metric = false;
};

// Latitude/longitude in degrees as the player reads them: all zero when the conversion failed or
// the latitude lies beyond a pole; the longitude brought into (-180, 180]; minutes rounded, 60
// carried into the degrees.
NavPlotLatLong LatLongRecord(bool converted, double latitude, double longitude);
// 0 when the entry holds, else the text id of the first field out of range (1172-1175).
int32_t LatLongEntryError(const NavPlotLatLong& entry);
// Signed degrees of an entry (south and west negative).
void LatLongDegrees(const NavPlotLatLong& entry, double* latitude, double* longitude);
// The route's name: its id as decimal text, cut to the seven characters the name holds.
void FormatRouteName(int32_t id, char name[8]);
// Counts a route holds: 0..4 (more are cut to the first four).
int32_t RouteCount(int32_t n);
// A waypoint at (wx, wy) is hit from 4 pixels left and above to 3 right and below.
bool WaypointBoxHit(int32_t wx, int32_t wy, int32_t x, int32_t y);
// Waypoint j of n on the way from the own ship (ox, oy) to a click (x, y).
GxPoint RouteStepPixel(int32_t ox, int32_t oy, int32_t x, int32_t y, int32_t j, int32_t n);
// The two points of a homing weapon's cone: 1000 m out at course + 15 and course - 15 degrees.
void ConePoints(double x, double y, double course, double points[2][2]);

struct PlotRoute;

// A waypoint of a plot route, at a grid position.
class WaypointMapObject {
public:
    double column = 0, row = 0;
    int32_t index = 0;
    double rememberedColumn = -1, rememberedRow = -1; // where a drag began
    bool selected = false;
    PlotRoute* route = nullptr;
};

struct PlotRoute {
    int32_t id = 0;
    char name[8] = {};
    int32_t count = 0;
    uint8_t terrainChecked = 0;
    uint8_t editable = 1;
    std::unique_ptr<WaypointMapObject> waypoints[4];
};

class NavPlot final : public NtdsMapView {
public:
    NavPlot(BaseWindow* parent, int32_t id, int32_t x, int32_t y, int32_t w, int32_t h, NavPlotWorld world, Font* font);
    ~NavPlot() override;
    // The plot built last, or null.
    static NavPlot* Current();

    // Settings (code 140) and values (code 150) of the element; false when the operation is not one of the plot's.
    bool Setting(const _Action& action);
    bool Value(_Action& action);

    PlotRoute* FindRoute(int32_t id);
    PlotRoute* CurrentRoute() const { return m_current; }
    const std::vector<std::unique_ptr<PlotRoute>>& Routes() const { return m_routes; }
    void BeginRoute(int32_t id, int32_t n, bool terrainChecked);
    void AddRoute(int32_t id, const NavPlotRoute* record, bool editable);
    void DeleteCurrentRoute();
    void ShowAllRoutes(bool on, const NavPlotRouteList* list);
    void SetRouteEditable(bool on);
    void SetWaypointLatLong(const NavPlotLatLong& entry);
    bool GetWaypointLatLong(int32_t id, int32_t index, NavPlotLatLong* out);
    void GridToLatLong(double x, double y, NavPlotLatLong* out);
    void SelectContactByKey(uint8_t letter, uint8_t number);
    void ClearWaypointSelection();
    bool AnyWaypointSelected() const;
    // With an editable current route: selects its waypoint under the point and arms a drag.
    bool HitTestWaypoint(int32_t x, int32_t y);
    bool SelectWaypointsInRect(PlotRoute& route, int32_t left, int32_t top, int32_t right, int32_t bottom);
    void FinishRoute(int32_t x, int32_t y);
    bool CheckPlotWaypoint(int32_t x, int32_t y, bool dragging);
    GxPoint WaypointPixel(const WaypointMapObject& w);

    // The plot's click selection: the notification of what the click picked.
    void SelectByClick(int32_t x, int32_t y);
    // The notification of what is selected now (14003 with 0 for nothing).
    void ReportSelection();

    int32_t DoCommand(int32_t command) override;
    bool SetTool(int32_t tool) override;
    void CancelTool() override;
    void WMLButtonDown(int32_t x, int32_t y) override;
    void WMLButtonUp(int32_t x, int32_t y) override;
    void WMMouseMove(int32_t x, int32_t y) override;
    // The edge scroll waits until the pointer has entered the plot to draw a route; a dragged
    // waypoint follows the pointer as the chart moves under it.
    void EdgeScrollStep(GxPoint p) override;
    // A route drawn on the plot always starts at the own ship.
    bool RubberBandStart(int32_t* x, int32_t* y) override;
    void WMMouseLeave(BaseWindow* next) override;
    void DrawObjectsWrapped(GxImage3* target) override;
    void loadMemObjects() override;

    // The plot's part of the chart's saved view: centre, zoom (grid cells) and overlay, 28 bytes.
    std::vector<uint8_t> SaveViewPart();
    void LoadViewPart(const std::vector<uint8_t>& part);

private:
    // The dragged waypoint of the current route to a view pixel.
    void DragWaypointTo(int32_t x, int32_t y);
    void Notify(int32_t id, intptr_t value);
    void DestroyWaypoints(PlotRoute& route);
    void BuildWaypoints(PlotRoute& route, const NavPlotRoute& record);
    bool GridPointOfPixel(int32_t x, int32_t y, double* column, double* row);
    NavPlotLatLong LatLongOfCell(double column, double row);
    WaypointMapObject* SelectedWaypoint() const;
    void DrawWaypoint(GxImage3* target, const WaypointMapObject& w);
    void DrawCones(GxImage3* target);
    void DrawReadout(GxImage3* target);

    NavPlotWorld m_plotWorld;
    std::vector<std::unique_ptr<PlotRoute>> m_routes;
    PlotRoute* m_current = nullptr;
    bool m_showAllRoutes = false;
    bool m_centred = false;
    int32_t m_dragIndex = -1;
    int32_t m_routeDrawState = 0;
    bool m_pressed = false, m_dragPending = false;
    // The chart's own drag, held off while a waypoint has the press.
    bool m_chartDragHeld = false;
    int32_t m_chartDragBefore = 0;
    GxPoint m_pressPoint{0, 0};
    // What notifications point to stays here until the next one.
    NavPlotPlatform m_platformNote{};
    NavPlotWaypoint m_waypointNote{};
    NavPlotRouteExport m_routeNote{};
};

// The widget factory's maker of element 14002, and its settings and values.
BaseWindow* MakeNavPlot(BaseWindow* parent, WidgetDefinition& definition, Font* font);
// Builds the plot's world from the running mission; tools and tests set their own builder.
using NavPlotWorldBuilder = NavPlotWorld (*)();
void SetNavPlotWorldBuilder(NavPlotWorldBuilder builder);
// A line on standard output per notification ("--plot-log").
void SetNavPlotLog(bool on);
