// The NTDS tactical map: a chart of the mission's terrain on which every object of the map object
// list is drawn as an NTDS symbol with its course-and-speed leader, label, selection frame, range
// circle and trail, and contacts without a position fix along their bearing lines; its click tools
// order a course or lay a route.
#pragma once
#include <climits>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Pravel/ChartWindow.h"
#include "Velmora/command/MapViewState.h"
#include "stations/StationPublic.h"

class ContactTrack;
class Font;
class MapMark;
class RouteMark;
class MapObjectList;
class SaveStreamInterface;
class TacticalObject;
struct MarkGrid;

// What the map reads of the game; tests and tools build their own.
struct NtdsMapWorld {
    MapObjectList* objects = nullptr;
    std::function<TacticalObject*()> ownShip;
    bool truthView = false;
    bool hideDead = false;
    // The length of a bearing line without a range: 37000 m for a mount in state 3, else 18000 m.
    std::function<int32_t(int32_t mount)> sensorState;
    // The helm order of the course tool (degrees).
    std::function<void(int32_t degrees)> orderCourse;
    // Milliseconds for the double-click test.
    std::function<int64_t()> milliseconds;
    // The route's waypoints to the helm with a mode: 0 a waypoint added, 1 the route tool ended,
    // 2 a waypoint moved, 3 one deleted.
    std::function<void(int32_t mode)> sendRouteToHelm;
    // A command of the window that holds the map (8075 deletes the route, 8076 flips the route layer).
    std::function<void(int32_t id, int32_t value)> ownerCommand;
    std::function<bool()> ownerRouteLayer;
    // Opens the mark's edit dialog; false when it has none.
    std::function<bool(MapMark& mark)> editMark;
    // Grid cells to latitude/longitude (degrees) and back; false when the position has none.
    std::function<bool(double column, double row, double* latitude, double* longitude)> toLatLon;
    std::function<bool(double latitude, double longitude, double* column, double* row)> fromLatLon;
};

// The running mission's chart lines and text labels, positions in metres: each tactical map made
// while the mission runs takes them (a saved game's view state brings its own into the map it
// loads into). The text's width and height are the map's to measure.
struct ChartOverlays {
    std::vector<MapViewState::Line> lines;
    std::vector<MapViewState::Text> texts;
};
void SetMissionChartOverlays(ChartOverlays overlays);
const ChartOverlays& MissionChartOverlays();

// The course from the own ship's symbol (ox, oy) towards a click (screen y grows downwards):
// right of it 090, above 000, on it 000.
int32_t CourseTowardClick(int32_t ox, int32_t oy, int32_t x, int32_t y);
// Two presses count as a double click when the second comes more than 0 and under 350 ms later.
bool IsDoubleClick(int64_t lastMs, int64_t nowMs);
// The pointer a tool shows (null: the chart's own).
const char* ToolCursor(int32_t tool);
// Leader length in pixels of a speed in knots: twice the speed, at most 20.
int32_t LeaderLength(double knots);
// The bearing-line colour of a sensor slot (0x00RRGGBB); slots past the table take the colour
// of slot - 11.
uint32_t BearingLineColour(int32_t slot);
// An object's colour by its colour index (0x00RRGGBB).
uint32_t TacticalColour(int32_t index);
// The view pixel of a world position (metres) on a chart: false without a grid, or for a point
// no int pixel holds (a far or broken position).
bool ChartPixelOf(ChartWindow& chart, double x, double y, int32_t* px, int32_t* py);
bool SegmentTouchesRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t left, int32_t top, int32_t right,
                        int32_t bottom);
// Samples the ground every 50 m from (x0, y0) to (x1, y1), both ends included: false at the first
// sample on land or shallower than the required depth (metres, positive).
bool IsPathNavigable(const std::function<double(double x, double y)>& elevation, double x0, double y0, double x1,
                     double y1, double requiredDepth, int32_t* samples = nullptr);

// Where a label w x h wanted at (x, y) goes: a line further down at a time while it would overlap
// a label already placed, so the labels of symbols on one spot stay readable.
GxPoint StackLabel(const std::vector<GxRect>& placed, int32_t x, int32_t y, int32_t w, int32_t h);

class NtdsMapView : public ChartWindow {
public:
    enum Tool : int32_t { kNoTool = 0, kRangeRing = 1, kRangeCircle = 2, kCourse = 3, kRoute = 4, kWaypoint = 5,
                          kWaypointDrag = 6, kMeasure = 7, kTextMark = 8, kAttackPoint = 9 };

    NtdsMapView(BaseWindow* parent, int32_t id, int32_t x, int32_t y, int32_t w, int32_t h, const MapGrid* grid,
                ChartTerrain* terrain, NtdsMapWorld world, Font* mapFont);
    ~NtdsMapView() override;

    void DrawBody(GxImage3* surface) override;
    void DrawObjectsWrapped(GxImage3* target) override;
    void WMLButtonDown(int32_t x, int32_t y) override;
    void WMLButtonUp(int32_t x, int32_t y) override;
    void WMMouseMove(int32_t x, int32_t y) override;
    void WMTimer(TimerEvent* event, uintptr_t userData) override;

    // The chart's commands: 1054 ends the tool, 1086 centres on the own ship, 1087 on the
    // selection, 1088 follows the own ship; the chart's own commands otherwise. While a tool is
    // active only the view's steps, the centring and 1054 act. Nothing while hidden (answers 0).
    int32_t DoCommand(int32_t command) override;
    // Following keeps the view on the own ship and stops the edge scrolling; only with an own ship.
    void SetFollowOwnShip(bool on);
    // With followOwnShip: centres the view on the own ship with the present zoom.
    void FollowOwnShip();
    // Truth view: the platforms as they are, not the contacts' solutions.
    void SetTruthView(bool on) { m_world.truthView = on; }
    // The chart's label and name switches; each also flips the station's navigation plot's own.
    void ToggleLabels();
    void ToggleNames();
    bool TruthView() const { return m_world.truthView; }
    // The mission's own lines and texts on the chart (the map menu's 8008 and 8009).
    bool GetShowMissionLines() const { return m_showMissionLines != 0; }
    bool GetShowMissionTexts() const { return m_showMissionTexts != 0; }
    void ToggleMissionLines();
    void ToggleMissionTexts();
    // Draws the mission's lines (white) and texts (each in its colour) that touch the view.
    void DrawMissionOverlays(GxImage3* surface);
    // The mission's lines (view pixels of their ends) and texts (their pixel) that show now.
    struct OverlayText {
        int32_t x, y;
        const MapViewState::Text* text;
    };
    void MissionOverlaysInView(std::vector<GxRect>* lines, std::vector<OverlayText>* texts);
    const std::vector<MapViewState::Line>& MissionLines() const { return m_missionLines; }
    const std::vector<MapViewState::Text>& MissionTexts() const { return m_missionTexts; }

    // Places every object at its pixel, then draws the symbols over the chart.
    void PlaceObjects();
    void DrawTacticalObjects(GxImage3* surface);
    void DrawTacticalObject(GxImage3* surface, TacticalObject& object);
    // Pixel of a world position (metres); false without a grid.
    bool WorldToPixel(double x, double y, int32_t* px, int32_t* py);
    void GetViewRect(GxRect* rect) const;

    // The route tools scroll the chart while the pointer rests at its edge: a repeating timer
    // runs while they are active.
    static constexpr uintptr_t kEdgeScrollTimer = 16448;
    void StartEdgeScrollTimer();
    void StopEdgeScrollTimer();
    bool EdgeScrollTimerRunning() const { return m_edgeTimer != nullptr; }
    // One tick of it with the pointer at p (view pixels): the view moves at the edge, and the
    // route tools' line follows the pointer.
    virtual void EdgeScrollStep(GxPoint p);
    // The route tools' line from its start (RubberBandStart) to a view pixel.
    void UpdateRubberBand(int32_t x, int32_t y);
    // Where the line starts: the route's last waypoint, or the own ship; false: no line.
    virtual bool RubberBandStart(int32_t* x, int32_t* y);
    bool HasRubberBand() const { return m_rubberTo.x != kNoRubberBand; }

    // Tools: refused while one is active.
    virtual bool SetTool(int32_t tool);
    virtual void CancelTool();
    // A right click during a tool ends it (the route tool hands its route over); false with none.
    bool EndToolByRightClick();
    void WMRButtonDown(int32_t x, int32_t y) override;
    bool IsToolActive() const { return toolMode != kNoTool; }
    int32_t ToolMode() const { return toolMode; }
    void OnCourseClick(int32_t x, int32_t y);
    // The attack-point tool's question: the click's position in metres goes to it, once.
    // The click also leaves a text mark, named after the request's name when it has one.
    void SetAttackPointRequest(std::function<void(double x, double y)> request, std::string name = {})
    {
        m_attackPoint = std::move(request);
        m_attackPointName = std::move(name);
    }
    bool HasAttackPointRequest() const { return static_cast<bool>(m_attackPoint); }
    void OnAttackPointClick(int32_t x, int32_t y);

    // The marks' tools: a text mark at a view pixel, the two clicks of a range ring, a waypoint of
    // the route tools when the water there and the leg to it are deep enough for the own ship.
    MapMark* PlaceTextMarkAt(int32_t x, int32_t y);
    void PlaceTextMarkAtPointer();
    void OnRangeRingClick(int32_t x, int32_t y);
    // The range-circle tool: the first click picks a platform or contact, the second sets its
    // range circle through the click.
    void OnRangeCircleClick(int32_t x, int32_t y);
    bool IsRangeCircleTarget(int32_t serial) const { return toolMode == kRangeCircle && m_clickStage == 1 && m_circleTarget == serial; }
    void OnWaypointClick(int32_t x, int32_t y);
    bool CheckWaypoint(int32_t x, int32_t y);
    // Why the own ship cannot have a waypoint at a grid point: 1239 off the chart, 1176 land or
    // water shallower than she needs; 0 when she can.
    int32_t WaypointSpotRefusal(double column, double row);
    // The chart's latitude/longitude text of a position (metres); empty where it has none.
    std::string PositionText(double x, double y);
    // A mark's latitude and longitude as the position entry shows them (all zero when it has none).
    NavPlotLatLong LatLongOfMark(MapMark& mark);
    // Moves a route waypoint to an entered position and hands the route to the helm. Answers the
    // refusal's text id (the entry's ranges, then WaypointSpotRefusal), or 0: moved, or left where
    // it was when the position converts to no grid point.
    int32_t MoveWaypointTo(RouteMark& mark, const NavPlotLatLong& entry);
    // A double click's edit of the user mark under the point; false when there is none.
    bool EditMarkAt(int32_t x, int32_t y);
    // A press on a route waypoint selects it and arms its drag, which starts once the pointer
    // moves more than 3 pixels; false when no waypoint is under the press.
    bool BeginWaypointDrag(int32_t x, int32_t y);
    // The waypoint being dragged, or null.
    RouteMark* DraggedWaypoint() const;
    // Deletes the selected user mark (command 1042); false when none is selected.
    bool RemoveSelectedMark();
    // Told before a mark goes by other ways (a station's removal).
    void OnMarkRemoved(int32_t serial);
    // A station's text mark at a position (metres), unless a text mark stands within 1 m of it
    // (both axes); null then.
    MapMark* AddStationMark(double x, double y);
    // The view-state section of a saved game. Load applies nothing of a section that fails.
    bool Save(SaveStreamInterface& stream);
    bool Load(SaveStreamInterface& stream);
    MapViewState ViewState();
    void ApplyViewState(MapViewState state);
    // Metres and grid cells of this chart, for the marks' saved section.
    MarkGrid MarkConversions();
    void DrawMark(GxImage3* surface, MapMark& mark);

    // Whether the object's history trail shows (the menus' trail toggle, the object's own flag,
    // so that a saved game keeps it); off at first.
    bool TrailShown(const TacticalObject& object) const;
    void ToggleTrail(TacticalObject& object);
    // Answers whether the press was a double click.
    bool NotePress();

    // The pointer's latitude/longitude lines, their first row at the top (view pixels): the
    // read-out's window stands there.
    int32_t PointerInfoTop() const;
    int32_t InfoTop() const override { return PointerInfoTop(); }
    bool InfoShows() const override { return !infoHidden && ChartWindow::InfoShows(); }

    // Hidden while the map sits small in the corner; the pointer's read-out keeps its own switch.
    bool infoHidden = false;
    bool showLabels = true, showNames = false;
    // Rows at the bottom of the view that another window covers (the task bar): the scale bar
    // stands above them.
    int32_t coveredBottom = 0;
    bool followOwnShip = false;

protected:
    // A tool that SetTool does not start here (the plot's waypoint drag).
    void ForceTool(int32_t tool) { toolMode = tool; }
    // A chart without the mission's lines and texts (the stations' plots).
    void DropMissionOverlays();
    Font* MapFont() const { return m_font; }

private:
    // The pixels of grid points on this view, whichever view placed them last.
    void UseViewReference();
    // Moves the view centre to a world position (metres), keeping the zoom.
    void CentreOnMetres(double x, double y, int32_t steps);
    bool m_edgeScrollBeforeFollow = true;

    NtdsMapWorld m_world;
    Font* m_font = nullptr;
    GxImage3* m_symbols = nullptr;
    GxImage3* m_greySymbols = nullptr;
    GxImage3* m_selection = nullptr;
    int32_t toolMode = kNoTool;
    int64_t m_lastClick = -1;
    std::vector<GxRect> m_labels; // the labels placed so far this frame
    std::function<void(double x, double y)> m_attackPoint;
    std::string m_attackPointName;
    // The mission's chart lines (grid cells) and texts (metres, measured in the map's font), as
    // the mission or a saved game brought them.
    void TakeMissionOverlays();
    std::vector<MapViewState::Line> m_missionLines;
    std::vector<MapViewState::Text> m_missionTexts;
    uint8_t m_showMissionLines = 1, m_showMissionTexts = 1;
    // The range ring tool's first click (metres), while it waits for the second.
    int32_t m_clickStage = 0;
    double m_firstX = 0, m_firstY = 0;
    // The range-circle tool's object by serial: it may go before the second click.
    int32_t m_circleTarget = -1;
    TimerEvent* m_edgeTimer = nullptr;
    static constexpr int32_t kNoRubberBand = INT32_MIN;
    GxPoint m_rubberTo{kNoRubberBand, kNoRubberBand};
    // Ends what the route tools hold: the mouse, the timer and the line.
    void EndRouteTool();
    // A tool shows its own pointer; the one it replaced comes back when the tool ends.
    std::string m_savedCursor;
    bool m_cursorSaved = false;
    void RestoreToolCursor();
    // The waypoint drag: the mark by serial (a station may take it away meanwhile), the press
    // that armed it.
    int32_t m_draggedSerial = -1;
    bool m_dragPending = false;
    GxPoint m_pressPoint{0, 0};
    void DragWaypointTo(int32_t x, int32_t y);
    // A dragged waypoint's new place: water deep enough, and both its legs navigable.
    bool CheckDraggedWaypoint(RouteMark& mark, int32_t x, int32_t y);
    // The metres of a view pixel where the own ship may have a waypoint; false where not.
    bool WaypointSpotAt(int32_t x, int32_t y, double* mx, double* my);
    // Where the leg to a waypoint starts: the waypoint before it, else the own ship; false with
    // neither.
    bool LegStart(RouteMark* previous, double* x, double* y);
    bool LegNavigable(double x0, double y0, double x1, double y1);
};
