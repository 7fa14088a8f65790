// The editor map.
#include "Velmora/editor/EditorMap.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Pravel/MapGeoRect.h"
#include "Pravel/Toolkit.h"
#include "Velmora/editor/EditorAirOps.h"
#include "Velmora/editor/EditorDialogFrame.h"
#include "Velmora/editor/EditorDocument.h"
#include "Velmora/editor/EditorGoalMarker.h"
#include "Velmora/editor/EditorMapObject.h"
#include "Velmora/editor/EditorPlatform.h"
#include "Velmora/editor/EditorTextLabel.h"
#include "Velmora/media/dem/DemDatabase.h"
#include "Velmora/media/dem/DemGrid.h"
#include "Velmora/missions/MissionText.h"
#include "Velmora/shell/DebugPrint.h"
#include "Velmora/shell/TextCatalog.h"
#include "Velmora/simclient/SolutionChartTerrain.h"
#include "Velmora/simclient/SolutionManager.h"
#include "platform/Paths.h"
#include "platform/window/AppWindow.h"

namespace {

// The overview: the whole world in arc-minutes, 80 degrees either side of the equator.
constexpr int32_t kWorldColumns = 720, kWorldRows = 320;
// The ratios match on both axes: 21600 / 720 and 9600 / 320 are both 30, so one sample stands for
// 30 arc-minutes, half a degree, either way.
constexpr double kWorldWidth = 360 * 60.0, kWorldHeight = 160 * 60.0;

// Adapts a MapProjection to the interface the area box takes through its MapGeoServices. It owns
// the projection, which therefore lives exactly as long as the adapter.
class DemProjection : public MapGeoProjection {
public:
    explicit DemProjection(std::unique_ptr<MapProjection> p) : projection(std::move(p)) {}
    bool ToLatLon(double x, double y, double* latitude, double* longitude) const override
    {
        ProjectionToLatLon(projection.get(), x, y, latitude, longitude);
        // The conversion's own outcome is not reported, so a point counts as converted only when
        // both results are finite. Both outputs have been written even when this returns false.
        return std::isfinite(*latitude) && std::isfinite(*longitude);
    }
    std::unique_ptr<MapProjection> projection;
};

std::unique_ptr<MapGeoProjection> MakeDemProjection(double latitude, double longitude, int32_t kind)
{
    std::unique_ptr<MapProjection> p = CreateMapProjection(latitude, longitude, kind);
    if (!p)
        return nullptr;
    return std::make_unique<DemProjection>(std::move(p));
}

bool LatLonToMapGrid(const MapGrid* grid, double latitude, double longitude, double* gx, double* gy)
{
    // The cast is unchecked: this function may only be handed grids whose context, when set,
    // points at a DemGrid. A null grid or context answers false and leaves gx and gy alone.
    return grid && grid->context && LatLonToDemGrid(static_cast<const DemGrid*>(grid->context), latitude, longitude, gx, gy);
}

std::unique_ptr<DemGrid> LoadWorldOverview(const std::string& worldFolder)
{
    DemDatabase* world = OpenDem(platform::JoinPath(worldFolder, "VeltDEM.dem"));
    if (!world)
        return nullptr;
    std::unique_ptr<DemGrid> grid = SampleDemGrid(world, 1, 0, 0, kWorldWidth, kWorldHeight, kWorldColumns, kWorldRows, false, {});
    // Closed before the grid is examined, so the database is released on the failing path as well
    // as the good one.
    CloseDem(world);
    // A wrapping axis has a period of its size minus one, so a grid of a single column would leave
    // PointerGrid nothing to wrap by.
    if (!grid || grid->width < 2 || grid->height < 2)
        return nullptr;
    // East and west edges meet on a whole-world grid. PointerGrid reads this flag to fold a
    // pointer beyond either edge back into the columns.
    grid->wrapX = 1;
    return grid;
}

std::string Number(double v)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", v);
    return text;
}

} // namespace

EditorMap::EditorMap(BaseWindow* parent, int32_t x, int32_t y, int32_t w, int32_t h, SolutionManager& solution, ChartTerrain* terrain,
                     std::string worldFolder)
    : ChartWindow(parent, kWindowId, x, y, w, h, nullptr, 0, nullptr, 0, 0, terrain), m_solution(solution), m_worldFolder(std::move(worldFolder))
{
    SetPalette(3);
    MapGeoServices services;
    services.makeProjection = MakeDemProjection;
    services.toGrid = LatLonToMapGrid;
    // Held by a raw pointer and released through Delete() in the destructor. It stays hidden until
    // EnterAreaChoice has an overview to show it on.
    m_areaBox = new MapGeoRect(static_cast<GridView*>(this), 0, 0, services);
    m_areaBox->SetSize(kAreaBoxKm, kAreaBoxKm);
    m_areaBox->SetColor(0x00FFFF);
    m_areaBox->SetVisible(0);
}

EditorMap::~EditorMap()
{
    // The chart only detaches its items: a tool's preview left running is the map's to delete.
    ClearPreviewObjects();
    CancelCorridor();
    if (m_areaBox)
        m_areaBox->Delete();
}

void EditorMap::SetDocument(EditorDocument* document, EditorMapHost host)
{
    // The document is borrowed: the map does not delete it. While it is null, InAreaChoice answers
    // true and the editing handlers turn presses away.
    m_document = document;
    m_host = std::move(host);
}

// A missing document counts as area choice, so code past a false answer may use m_document without
// a check of its own.
bool EditorMap::InAreaChoice() const { return !m_document || m_document->noMission; }

void EditorMap::loadMemObjects()
{
    // A reload (a display mode change) keeps an open mission and reloads its area.
    if (m_document && !m_document->noMission)
        LoadMissionArea();
    else
        EnterAreaChoice(false);
    ChartWindow::loadMemObjects();
    // A press made before the reload must not go on as a drag afterwards, when the same pixel may
    // lie over other ground.
    m_dragPending = m_dragStarted = m_dragMoved = false;
    m_pressX = m_pressY = -1;
}

bool EditorMap::EnterAreaChoice(bool clearDocument)
{
    // The overview is loaded once and kept for later visits. After a failure m_world stays null,
    // so the next call tries again.
    if (!m_world)
        m_world = LoadWorldOverview(m_worldFolder);
    if (m_document) {
        m_document->noMission = 1;
        if (clearDocument) {
            // The tool and the selection go before Clear, because leaving them still reaches into
            // objects: an unplaced one is deleted and the selected one is unmarked.
            SetEditMode(0);
            Select(nullptr);
            m_document->Clear();
        }
    }
    if (!m_world) {
        // Without the overview there is nothing to choose from: say so, and keep the commands off.
        DebugPrint("world overview in %s did not load\n", m_worldFolder.c_str());
        SetGrid(nullptr);
        m_areaBox->SetVisible(0);
        if (m_document)
            m_document->ShowMessage(1, 359, kEditorIconError);
        if (m_host.enableMissionCommands)
            m_host.enableMissionCommands();
        return false;
    }
    // SetGrid takes an address, so the grid is kept in a member rather than a local that would end
    // with this call.
    m_worldGrid = MapGridFromDem(*m_world);
    SetGrid(&m_worldGrid);
    SetShading(9, 16, 16, 16);
    SetSampleStep(1);
    SetZoomLimits(1500, 20000);
    // Grid points count from 0, so the middle is half of the last index: 720 columns give 359.5
    // and 320 rows give 159.5. The span, 9600, lies between the zoom limits set above.
    SetViewDirect((m_worldGrid.cols - 1) / 2.0, (m_worldGrid.rows - 1) / 2.0, kWorldHeight);
    m_areaBox->SetVisible(1);
    // Only the display is switched off. m_scaleBarWanted keeps the user's choice, and
    // ShowLoadedArea applies it again.
    showScaleBar = 0;
    if (m_host.enableMissionCommands)
        m_host.enableMissionCommands();
    Redraw();
    return true;
}

void EditorMap::LoadMissionArea()
{
    if (!m_document)
        return;
    EditorDocument& d = *m_document;
    d.areaFallback = false;
    int32_t step = 2;
    // On failure the document keeps its own latitude and longitude. Only areaFallback records that
    // the ground shown belongs to another place.
    if (!m_solution.LoadAreaWithDefaults(d.latitude, d.longitude, 2, 7, d.month, d.gridName, d.terrainName)) {
        DebugPrint("mission area %f %f did not load: the fallback area stands in\n", d.latitude, d.longitude);
        d.areaFallback = true;
        step = 1;
        if (!LoadFallbackArea(m_solution, d.month)) {
            if (m_host.log)
                m_host.log("area " + Number(d.latitude) + " " + Number(d.longitude) + " fallback");
            // With neither area loaded the map keeps the grid and no-mission flag it had, since
            // ShowLoadedArea is not reached.
            return;
        }
    }
    // The ground's triangles as a mission's are.
    m_solution.SetCellSize(1024);
    // The step is 2 for the mission's own area and 1 for the fallback area.
    ShowLoadedArea(step);
    d.RenderThumbnail();
}

void EditorMap::ShowLoadedArea(int32_t sampleStep)
{
    // The elevation grid must have been loaded beforehand. Without it the call changes nothing,
    // and the map stays in area choice if it was there.
    if (!m_document || !m_solution.GetElevationGrid())
        return;
    EditorDocument& d = *m_document;
    m_areaGrid = MapGridFromDem(*m_solution.GetElevationGrid());
    SetGrid(&m_areaGrid);
    SetSampleStep(sampleStep);
    // The larger extent is taken so that the longer side of an area that is not square sets the
    // span of the view.
    SetViewDirect((m_areaGrid.cols - 1) / 2.0, (m_areaGrid.rows - 1) / 2.0, std::max(m_areaGrid.extentX, m_areaGrid.extentY));
    // Cleared before the host is told and before LogView: the mission commands follow this flag,
    // and LogView writes nothing while InAreaChoice is true.
    d.noMission = 0;
    m_areaBox->SetVisible(0);
    showScaleBar = m_scaleBarWanted ? 1 : 0;
    if (m_host.enableMissionCommands)
        m_host.enableMissionCommands();
    if (m_host.log) {
        char line[96];
        std::snprintf(line, sizeof line, "area %.4f %.4f", d.latitude, d.longitude);
        m_host.log(line);
    }
    LogView();
    Redraw();
}

bool LoadFallbackArea(SolutionManager& solution, int32_t month)
{
    return solution.LoadAreaByNumber(5, month >= 1 && month <= 12 ? month : 5);
}

bool MapViewLine(GridView& map, SolutionManager& solution, std::string& line)
{
    // The centre pixel of the map and the metres one pixel spans.
    const double cx = map.w / 2.0, cy = map.h / 2.0;
    double g0x = 0, g0y = 0, g1x = 0, g1y = 0, m0x = 0, m0y = 0, m1x = 0, m1y = 0;
    // Two diagonal neighbours are converted and their difference gives the scale. A map 801 pixels
    // wide has its centre at 400.5, so pixels 400 and 401 are compared across.
    map.PixelToGrid(std::floor(cx), std::floor(cy), &g0x, &g0y);
    map.PixelToGrid(std::floor(cx) + 1, std::floor(cy) + 1, &g1x, &g1y);
    // Both points must convert. When either fails, line is left as the caller passed it.
    if (!solution.CellToMetres(g0x, g0y, &m0x, &m0y) || !solution.CellToMetres(g1x, g1y, &m1x, &m1y))
        return false;
    char text[128];
    // The differences are taken as absolute values because grid or metre axes may run against the
    // pixel axes. A scale is a size without direction.
    std::snprintf(text, sizeof text, "mapview %.1f %.1f %.3f %.3f", m0x, m0y, std::abs(m1x - m0x), std::abs(m1y - m0y));
    line = text;
    return true;
}

void EditorMap::LogView()
{
    std::string line;
    if (m_host.log && Grid() && !InAreaChoice() && MapViewLine(*this, m_solution, line))
        m_host.log(line);
}

void EditorMap::PointerGrid(int32_t x, int32_t y, double* gx, double* gy) const
{
    PixelToGrid(x, y, gx, gy);
    const MapGrid* g = Grid();
    // Without a grid the base conversion's result is returned unwrapped.
    if (!g)
        return;
    if (g->wrapX && g->cols > 1) {
        // Columns 0 and cols - 1 are treated as the same meridian, so the period is cols - 1. With
        // 720 columns it is 719: a pointer at 720 becomes 1, and one at -0.5 becomes 718.5. The
        // test for more than one column also keeps fmod from dividing by zero.
        const double p = g->cols - 1;
        *gx = std::fmod(*gx, p);
        // fmod keeps the sign of its first argument, so a point left of the grid is still negative
        // here and needs one period added to fall in the range from 0 up to the period.
        if (*gx < 0)
            *gx += p;
    }
    if (g->wrapY && g->rows > 1) {
        const double p = g->rows - 1;
        *gy = std::fmod(*gy, p);
        if (*gy < 0)
            *gy += p;
    }
}

void EditorMap::ShowScaleBar(bool on)
{
    // Remembered even on the overview, where the bar stays hidden, so that the next area shown
    // follows the switch.
    m_scaleBarWanted = on;
    if (!InAreaChoice())
        showScaleBar = on ? 1 : 0;
    Redraw();
}

int32_t EditorMap::DragSlop() const { return GetEditorFamily().smallIcons ? 3 : 6; }

void EditorMap::SetEditMode(int32_t mode, bool keep)
{
    // Setting the current mode again does nothing at all: no cleanup, prompt or log line.
    // PlaceCurrent depends on this function running in full, and so makes sure the mode differs
    // first.
    if (mode == m_mode)
        return;
    // A tactic chosen in the panel but never placed on the map is no tactic.
    if (m_mode == 2 && !keep && m_document) {
        // The cast gives null for an empty selection or any object that is not a tactic area, and
        // then there is nothing to take back.
        if (auto* object = dynamic_cast<EditorTacticArea*>(m_document->selection)) {
            object->ClearTactic();
            m_document->modified = 1;
            if (m_host.showPanels)
                m_host.showPanels(object, false);
        }
    }
    // A tool left before its press takes its unplaced object with it.
    if (m_mode == 1 && m_current) {
        EditorMapObject* unplaced = m_current;
        // Cleared before Select and Delete run, so that nothing they call can find the object here
        // while it is going away.
        m_current = nullptr;
        // An unplaced object can also be the selection. It is deselected first, or the document
        // would keep a pointer to a deleted object.
        if (m_document && m_document->selection == unplaced)
            Select(nullptr);
        unplaced->Delete();
    }
    // Leaving a placing tool releases its button, unless another placing tool takes over.
    const bool placing = m_mode == 1 || m_mode == 12 || m_mode == 15;
    // Modes 1, 12 and 15 hold a tool button down. Going from 1 to 15 leaves the buttons alone,
    // since the new tool's button is the pressed one; going from 1 to 0 releases it.
    if (placing && mode != 1 && mode != 12 && mode != 15 && m_host.clearTools)
        m_host.clearTools();
    // The old mode picks the cleanup below, while m_mode already holds the new one for whatever
    // that cleanup calls.
    const int32_t left = m_mode;
    m_mode = mode;
    // A tool's preview items and half-made objects go with its mode.
    ClearPreviewObjects();
    if (left == 12)
        CancelCorridor();
    if (left == 18)
        CancelMapLine();
    if (left == 14)
        DropPlacingCorridor();
    // What the object menu's item was chosen for counts until its tool ends.
    if ((left == 1 || left == 16) && m_document)
        m_document->sourceObject = nullptr;
    // The status line: empty at rest, else the mode's prompt blinking.
    static const std::pair<int32_t, int32_t> kPrompts[] = {{1, 367},  {3, 367},  {4, 368},  {5, 369},  {6, 377},  {7, 370},
                                                           {8, 371},  {9, 372},  {10, 373}, {11, 374}, {12, 362}, {13, 375},
                                                           {14, 376}, {15, 380}, {16, 381}, {18, 1307}, {19, 1308}};
    // Modes without a row, such as 0 and 2, clear the status line instead.
    const auto* prompt = std::find_if(std::begin(kPrompts), std::end(kPrompts), [mode](const auto& row) { return row.first == mode; });
    if (prompt != std::end(kPrompts) && m_host.showPrompt)
        m_host.showPrompt(EditorText(prompt->second));
    else if (m_host.setStatusText)
        m_host.setStatusText("");
    // WMMouseEnter tests the same set of modes when the pointer comes back to the map. A mode
    // added to one list has to be added to the other.
    if (layer)
        layer->SetCursor(mode == 1 || mode == 15 || (mode >= 9 && mode <= 11) || mode == 13 || mode == 18 || mode == 19 ? "cross.bmp" : "arrow.bmp",
                         true);
    if (m_host.log)
        m_host.log("mode " + std::to_string(mode));
}

void EditorMap::SetCurrentObject(EditorMapObject* object) { m_current = object; }

void EditorMap::Select(EditorMapObject* object)
{
    if (!m_document)
        return;
    EditorMapObject* old = m_document->selection;
    // Selecting the same object again skips the unmarking, so its highlight does not drop out in
    // between.
    if (old && old != object)
        old->SetSelected(0);
    // Set before ClearMultiSelection, which leaves the mark on a member that is also the
    // selection. Selecting null does not empty the multi-selection: HitTest relies on that, and a
    // press on empty ground clears it separately.
    m_document->selection = object;
    // One selected object, or a multi-selection: never both.
    if (object)
        ClearMultiSelection();
    // The document already holds the new selection when the host is called, which is why the old
    // one is passed along.
    if (m_host.selecting)
        m_host.selecting(old, object);
    if (object)
        object->SetSelected(1);
    if (m_host.log)
        m_host.log(std::string("select ") + (object ? std::to_string(object->serial) : std::string("none")));
    Redraw();
}

void EditorMap::ClearMultiSelection()
{
    if (!m_document)
        return;
    // Taking the first member until none is left needs no list cursor, so removing during the loop
    // upsets no iteration.
    while (EditorMapObject* o = m_document->multiSelection.First()) {
        m_document->multiSelection.Remove(o);
        if (o != m_document->selection)
            o->SetSelected(0);
    }
}

void EditorMap::MoveMultiSelection(int32_t x, int32_t y)
{
    double fromX = 0, fromY = 0, toX = 0, toY = 0;
    PointerGrid(m_pressX, m_pressY, &fromX, &fromY);
    PointerGrid(x, y, &toX, &toY);
    // The list carries its own cursor, so it is saved and restored around the loop in case a
    // caller is walking the same list.
    m_document->multiSelection.PushCursor();
    m_document->multiSelection.Rewind();
    while (EditorMapObject* o = m_document->multiSelection.Next()) {
        // Every member gets the same offset, which keeps the group's shape. With the press at 10
        // and the pointer at 12.5, a member at 40 goes to 42.5.
        o->SetPosition(o->GridX() + toX - fromX, o->GridY() + toY - fromY);
        o->UpdatePose();
    }
    m_document->multiSelection.PopCursor();
    // The offset has now been applied. Unless the press point moved along, the next mouse move
    // would add it a second time.
    m_pressX = x;
    m_pressY = y;
    m_document->modified = 1;
    Redraw();
}

bool EditorMap::HitTest(int32_t x, int32_t y, bool shift, bool end)
{
    EditorMapObject* hit = ObjectAt(x, y);
    if (!hit || !m_document)
        return false;
    CursorList<EditorMapObject>& multi = m_document->multiSelection;
    if (multi.Contains(hit)) {
        // Without End a press on a member changes nothing, which lets the same press begin
        // dragging the whole group.
        if (end) {
            multi.Remove(hit);
            hit->SetSelected(0);
        }
    } else if (shift && multi.Count() > 0) {
        // Shift only extends a multi-selection that already has members. With none, the press
        // falls through to an ordinary selection.
        multi.Append(hit);
        hit->SetSelected(1);
        // The selection moves into the multi-selection, still marked; the panels let it go first.
        EditorMapObject* was = m_document->selection;
        // This unmarks the old selection but leaves the multi-selection alone, so the old one has
        // to be marked again once it has joined.
        Select(nullptr);
        if (was && was != hit && !multi.Contains(was)) {
            multi.Append(was);
            was->SetSelected(1);
        }
    } else {
        // The object becomes the single selection, and Select empties the multi-selection on the
        // way.
        Select(hit);
    }
    return true;
}

EditorMapObject* EditorMap::ObjectAt(int32_t x, int32_t y)
{
    if (!m_document)
        return nullptr;
    EditorMapObject* found = nullptr;
    m_document->objects.PushCursor();
    m_document->objects.Rewind();
    while (EditorMapObject* o = m_document->objects.Next()) {
        const int32_t was = o->selected;
        const bool hit = o->HitTest(this, x, y);
        // The object's own test may change its selected flag. Putting the flag back makes this a
        // pure query, and the callers decide what gets selected.
        o->selected = was;
        if (hit) {
            found = o;
            // Leaves the loop rather than the function, so that the saved list cursor is still
            // restored.
            break;
        }
    }
    m_document->objects.PopCursor();
    return found;
}

void EditorMap::PlaceCurrent(double gx, double gy)
{
    EditorMapObject* placed = m_current;
    // Cleared first because SetEditMode deletes an object still held here when mode 1 ends. From
    // now on the document's list holds it.
    m_current = nullptr;
    placed->SetPosition(gx, gy);
    placed->UpdatePose();
    m_document->AddObject(placed);
    // An aircraft launched from a platform flies from it; a goal for a platform is about it.
    if (auto* source = dynamic_cast<EditorPlatform*>(m_document->sourceObject)) {
        auto* aircraft = dynamic_cast<EditorPlatform*>(placed);
        if (aircraft && aircraft->category == kCategoryAir)
            aircraft->SetHost(source);
        // The kind test is what makes the static_cast valid. This whole step must come before
        // SetEditMode, which resets sourceObject.
        if (placed->GetKind() == kEditorGoalMarker)
            static_cast<EditorGoalMarker*>(placed)->AttachToPlatform(source);
    }
    placed->SetVisibleAll(1, m_document->tacticDisplay);
    m_document->modified = 1;
    // Air stations and goal markers arrive here in modes 13, 15 and 16. Posing as mode 1 gives
    // them all the same ending: the tool button is released and sourceObject is reset.
    m_mode = 1; // left without deleting the object just placed
    SetEditMode(0);
    Select(placed);
    if (m_host.setStatusText)
        m_host.setStatusText("");
}

void EditorMap::WMLButtonDown(int32_t x, int32_t y)
{
    m_dragStarted = m_dragMoved = false;
    // Zooming comes before everything else, so it works on the overview and in the middle of a
    // tool without using up the tool's press.
    if (zoomMode || zoomKeyDown) {
        ChartWindow::WMLButtonDown(x, y);
        return;
    }
    if (InAreaChoice() || !m_document)
        return;
    double gx = 0, gy = 0;
    PointerGrid(x, y, &gx, &gy);
    switch (m_mode) {
    case 1:
        if (m_current)
            PlaceCurrent(gx, gy);
        return;
    case 5:
        m_document->Paste(gx, gy);
        SetEditMode(0);
        Redraw();
        return;
    case 15:
    case 16:
        // Modes 15 and 16 share this path. They differ in sourceObject: when it is a platform,
        // PlaceCurrent attaches the marker to it.
        m_current = new EditorGoalMarker(static_cast<GridView*>(this), gx, gy);
        PlaceCurrent(gx, gy);
        return;
    case 13:
        // The selected platform's aircraft fly the station; without one the press only ends the tool.
        if (auto* host = dynamic_cast<EditorPlatform*>(m_document->selection)) {
            m_current = new EditorAirStation(static_cast<GridView*>(this), host, gx, gy);
            PlaceCurrent(gx, gy);
        } else {
            SetEditMode(0);
        }
        return;
    case 8:
        // The selected platform's transit path, from the press toward it.
        if (auto* p = dynamic_cast<EditorPlatform*>(m_document->selection)) {
            p->CreateTransitWaypoints(gx, gy);
            // New waypoints follow the display switch: with tactics hidden, the platform's are
            // hidden again after the path is made.
            if (!m_document->tacticDisplay)
                p->SetTacticVisible(0);
            // Marked again: the new waypoints join the route's highlight.
            p->SetSelected(1);
            m_document->modified = 1;
        }
        SetEditMode(0, true);
        Redraw();
        return;
    case 19: {
        auto* label = new EditorTextLabel(static_cast<GridView*>(this), gx, gy, GetDefaultFont());
        std::string name;
        MakeUniqueName(EditorText(1306), name);
        label->SetText(name.c_str());
        m_document->AddObject(label);
        m_document->modified = 1;
        SetEditMode(0, true);
        Redraw();
        ChartWindow::WMLButtonDown(x, y);
        return;
    }
    case 0: {
        // GetKeyState is negative while the key is held down.
        const bool hit = HitTest(x, y, platform::GetKeyState(platform::VK_SHIFT) < 0, platform::GetKeyState(platform::VK_END) < 0);
        if (!hit) {
            // Both calls are needed, because Select(nullptr) leaves a multi-selection standing.
            Select(nullptr);
            ClearMultiSelection();
        }
        // Only a press on an object can turn into a drag. Its pixel is kept for the slop test and
        // as the group's starting point.
        m_dragPending = hit;
        m_pressX = x;
        m_pressY = y;
        return;
    }
    default:
        ToolPress(x, y, gx, gy);
        return;
    }
}

void EditorMap::WMMouseMove(int32_t x, int32_t y)
{
    double gx = 0, gy = 0;
    if (InAreaChoice()) {
        if (Grid() && m_world) {
            double latitude = 0, longitude = 0;
            PointerGrid(x, y, &gx, &gy);
            // When the pointer's grid point has no position, the box stays where it last was.
            if (DemGridToLatLon(m_world.get(), gx, gy, &latitude, &longitude))
                m_areaBox->SetCentre(latitude, longitude);
        }
        ChartWindow::WMMouseMove(x, y);
        return;
    }
    PointerGrid(x, y, &gx, &gy);
    if (m_mode == 1 && m_current) {
        m_current->SetPosition(gx, gy);
        m_current->UpdatePose();
        Redraw();
    } else if (m_mode == 0 && m_dragPending && m_document && !m_document->selection && m_document->multiSelection.Count() > 0) {
        // A group follows from the first move, without the slop that a single object has to
        // overcome.
        MoveMultiSelection(x, y);
        return;
    } else if (m_mode == 0 && m_dragPending && m_document && m_document->selection) {
        // With a slop of 6, a press at 100 stays a click up to 106, and 107 arms the drag. The
        // object itself moves only with the next mouse move.
        const int32_t slop = DragSlop();
        if (!m_dragStarted) {
            // Small wobbles of a click leave the object; leaving the square only arms the drag.
            if (std::abs(x - m_pressX) > slop || std::abs(y - m_pressY) > slop)
                m_dragStarted = true;
        } else {
            // The object is put at the pointer itself, not shifted by the distance from the press.
            m_document->selection->SetPosition(gx, gy);
            m_document->selection->UpdatePose();
            m_dragMoved = true;
            Redraw();
        }
    } else if (ToolMove(x, y, gx, gy)) {
        return;
    }
    ChartWindow::WMMouseMove(x, y);
}

void EditorMap::WMLButtonUp(int32_t x, int32_t y)
{
    // The document counts as modified only when a move was really applied. Passing the slop arms
    // the drag without changing anything.
    if (m_dragMoved && m_document)
        m_document->modified = 1;
    // The dragged object's panel shows where it went.
    if (m_dragPending && m_dragStarted && m_document && m_document->selection) {
        if (m_host.showPanels)
            m_host.showPanels(m_document->selection, true);
        m_document->selection->UpdatePose();
    }
    // Reset last, since the steps above still read these flags.
    m_dragPending = m_dragStarted = m_dragMoved = false;
    ToolRelease();
    ChartWindow::WMLButtonUp(x, y);
}

void EditorMap::ChooseAreaAt(int32_t x, int32_t y)
{
    if (!InAreaChoice() || !m_world || !m_document)
        return;
    double gx = 0, gy = 0, latitude = 0, longitude = 0;
    PointerGrid(x, y, &gx, &gy);
    // A pixel without a position on the overview ends the choice before any question is asked.
    if (!DemGridToLatLon(m_world.get(), gx, gy, &latitude, &longitude))
        return;
    std::string latitudeText, longitudeText;
    ::FormatLatLong(latitude, longitude, latitudeText, longitudeText);
    char text[512];
    const char* format = EditorText(541);
    std::snprintf(text, sizeof text, "%s %s", latitudeText.c_str(), longitudeText.c_str());
    std::string question = text;
    // The catalogue text serves as a printf format only when it holds exactly two %s conversions.
    // Any other text would read arguments that were not passed, so the bare position is shown
    // instead.
    if (FormatConversions(format).value_or("") == "ss") {
        std::snprintf(text, sizeof text, format, latitudeText.c_str(), longitudeText.c_str());
        question = text;
    }
    int32_t campaign = 0;
    // Without a confirmation callback the area is taken as it stands, and campaign stays 0.
    const bool ok = m_host.confirmArea ? m_host.confirmArea(question, &campaign) : true;
    // The choice counts even when the area is not taken.
    campaignMission = campaign != 0;
    if (!ok)
        return;
    // LoadMissionArea reads the position from the document, so it has to be stored first.
    m_document->latitude = latitude;
    m_document->longitude = longitude;
    LoadMissionArea();
    if (m_host.setStatusText)
        m_host.setStatusText("");
    Select(nullptr);
}

void EditorMap::WMRButtonDown(int32_t x, int32_t y)
{
    if (InAreaChoice()) {
        if (!zoomMode)
            ChooseAreaAt(x, y);
        return;
    }
    if (m_mode == 0 && !zoomMode && m_document) {
        // The object menu for a platform (a mine's none), the display menu off every object.
        const bool hit = HitTest(x, y, false, false);
        auto* p = hit ? dynamic_cast<EditorPlatform*>(m_document->selection) : nullptr;
        if (!hit || (p && p->category != kCategoryMine)) {
            // The map's own position turns its pixel into the menu's point, less 2 each way. Pixel
            // 100 on a map at 200 gives 298, so the pointer starts just inside the menu's corner.
            if (m_host.showMenu)
                m_host.showMenu(hit, this->x + x - 2, this->y + y - 2);
            return;
        }
        // A mine is selected, with neither a menu nor a zoom.
        if (p)
            return;
    }
    // Reached in zoom mode, during a tool, and for a hit that leaves no platform selected.
    ChartWindow::WMRButtonDown(x, y);
}

void EditorMap::WMMouseEnter(BaseWindow* previous, int32_t x, int32_t y)
{
    ChartWindow::WMMouseEnter(previous, x, y);
    if (layer && (m_mode == 1 || m_mode == 15 || (m_mode >= 9 && m_mode <= 11) || m_mode == 13 || m_mode == 18 || m_mode == 19))
        layer->SetCursor("cross.bmp", true);
}

void EditorMap::WMMouseLeave(BaseWindow* next)
{
    if (layer && (!next || next->id != 19600))
        layer->SetCursor("arrow.bmp", true);
    ChartWindow::WMMouseLeave(next);
}
