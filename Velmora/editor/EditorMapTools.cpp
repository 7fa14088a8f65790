// The editor map's tools that span several presses: the selection band, the minefield, the air
// corridor, the search-pattern area, the random start box, the map lines and the task groups.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "Pravel/MapObject.h"
#include "Velmora/editor/DragOutline.h"
#include "Velmora/editor/EditorAirOps.h"
#include "Velmora/editor/EditorAreaTools.h"
#include "Velmora/editor/EditorDialogFrame.h"
#include "Velmora/editor/EditorDocument.h"
#include "Velmora/editor/EditorGoalMarker.h"
#include "Velmora/editor/EditorMap.h"
#include "Velmora/editor/EditorMapLine.h"
#include "Velmora/editor/EditorPlatform.h"
#include "Velmora/editor/EditorTaskGroups.h"
#include "Velmora/editor/EditorWaypoint.h"
#include "Velmora/editor/MinefieldDialog.h"
#include "Velmora/missions/EntityLookups.h"
#include "simshared/GameDatabaseRecords.h"

namespace {

// Runs the map tools that need a drag or several presses, chosen by the current edit mode.
// ToolPress stores a first point or finishes the job, ToolMove makes or updates a preview object,
// and ToolRelease completes the minefield and selection bands. The bands keep their corners as
// view pixels and the corridor keeps its first point in grid units, with -1 standing for no point
// yet. Preview objects are held by the map until they are deleted and their pointers nulled, while
// finished objects are handed to the document.
constexpr int32_t kMineCategory = 7;
constexpr int32_t kMineStartDepth = 10;

// Takes the pointer by reference so that the member itself becomes null. The preview code makes a
// new item whenever it finds a null, so a stale pointer here would be moved after its deletion.
template <typename Item>
void DeleteItem(Item*& item)
{
    if (item)
        item->Delete();
    item = nullptr;
}

// A preview line: made on the first move, moved after.
void PlaceSegment(GridView* map, MapSegment*& item, double x1, double y1, double x2, double y2)
{
    if (!item) {
        item = new MapSegment(map, x1, y1, x2, y2);
        item->SetShadow(0);
    } else {
        item->SetPositions(x1, y1, x2, y2);
    }
}

} // namespace

// Empty slots are skipped, so this can be called whatever was being previewed. The corridor's
// outline is not among these; CancelCorridor deletes it.
void EditorMap::ClearPreviewObjects()
{
    DeleteItem(m_previewRectangle);
    DeleteItem(m_patternLine);
    for (MapSegment*& side : m_pentagon)
        DeleteItem(side);
}

void EditorMap::CancelCorridor()
{
    DeleteItem(m_corridorPreview);
    // The -1 in m_corridorX is what ToolMove and PlaceCorridorPoint test to see that no first
    // point is set.
    m_corridorX = m_corridorY = -1;
}

void EditorMap::DropPlacingCorridor()
{
    EditorAirCorridor* unfinished = m_document ? m_document->placingCorridor : nullptr;
    if (!unfinished)
        return;
    // Unlinked while the object still exists, so the document's lists no longer refer to it when
    // it goes.
    m_document->UnlinkObject(unfinished);
    unfinished->Delete();
    Redraw();
}

void EditorMap::CancelMapLine()
{
    // The line that still follows the pointer; the ones finished before stay.
    EditorMapLine* unfinished = m_currentLine;
    // Cleared ahead of the early return, so the member is null on every path out, also without a
    // document.
    m_currentLine = nullptr;
    if (!unfinished || !m_document)
        return;
    m_document->UnlinkObject(unfinished);
    unfinished->Delete();
    Redraw();
}

void EditorMap::PreviewRectangle(double x1, double y1, double x2, double y2)
{
    if (!m_previewRectangle) {
        m_previewRectangle = new MapRectangle(static_cast<GridView*>(this), x1, y1, x2, y2);
        m_previewRectangle->SetShadow(0);
    } else {
        m_previewRectangle->SetPositions(x1, y1, x2, y2);
    }
}

// Returns true when the mode belongs to one of these tools and the press has been used, false to
// leave the press to the caller. A document must be open.
bool EditorMap::ToolPress(int32_t x, int32_t y, double gx, double gy)
{
    switch (m_mode) {
    case 2:
        SetPatternArea(x, y, gx, gy);
        return true;
    case 4:
        m_bandPressX = m_bandX = x;
        m_bandPressY = m_bandY = y;
        m_bandActive = true;
        m_document->modified = 1;
        return true;
    case 6: {
        EditorMapObject* selected = m_document->selection;
        // The kind is tested first because static_cast does no check of its own. A selected object
        // of another kind just ends the mode.
        if (selected && selected->GetKind() == kEditorPlatform)
            static_cast<EditorPlatform*>(selected)->SetRandomStartBoxFromView(x, y);
        // With nothing selected the mode stays on here, and the next ToolMove ends it.
        if (selected)
            SetEditMode(0);
        ClearPreviewObjects();
        m_document->modified = 1;
        Redraw();
        return true;
    }
    case 7:
        // Both corners start at the press, so a band that is never moved has no width or height.
        m_selectBand[0] = m_selectBand[2] = x;
        m_selectBand[1] = m_selectBand[3] = y;
        return true;
    case 9:
    case 10:
    case 11:
        PlaceTemplate(m_mode, gx, gy);
        m_document->modified = 1;
        return true;
    case 12:
        PlaceCorridorPoint(gx, gy);
        m_document->modified = 1;
        return true;
    case 14:
        PlaceCorridorEnd(gx, gy);
        m_document->modified = 1;
        return true;
    case 18:
        AddMapLinePoint(gx, gy);
        // The chart gets this press as well, unlike in the other tool modes.
        ChartWindow::WMLButtonDown(x, y);
        return true;
    default:
        return false;
    }
}

// True means that a preview took the move and the map was redrawn. False leaves the move to the
// caller, also in modes 14 and 18, which have already moved their line's end by then.
bool EditorMap::ToolMove(int32_t x, int32_t y, double gx, double gy)
{
    switch (m_mode) {
    case 2:
        PreviewPattern(gx, gy);
        break;
    case 4: {
        if (!m_bandActive)
            return false;
        m_bandX = x;
        m_bandY = y;
        double x1 = 0, y1 = 0;
        // The press is stored as a pixel, so it is converted again for each preview.
        PointerGrid(m_bandPressX, m_bandPressY, &x1, &y1);
        PreviewRectangle(x1, y1, gx, gy);
        break;
    }
    case 6: {
        EditorMapObject* selected = m_document ? m_document->selection : nullptr;
        if (!selected) {
            SetEditMode(0);
            return false;
        }
        double x0 = 0, y0 = 0;
        selected->GetPosition(&x0, &y0);
        // The pointer gives half the width and half the height of a box centred on the object:
        // with the object at (50, 50) and the pointer at (56, 47) the box runs from 44 to 56 and
        // from 47 to 53.
        const double hx = std::fabs(gx - x0), hy = std::fabs(gy - y0);
        PreviewRectangle(x0 - hx, y0 - hy, x0 + hx, y0 + hy);
        break;
    }
    case 7: {
        if (m_selectBand[0] == -1)
            return false;
        m_selectBand[2] = x;
        m_selectBand[3] = y;
        double x1 = 0, y1 = 0;
        PointerGrid(m_selectBand[0], m_selectBand[1], &x1, &y1);
        PreviewRectangle(x1, y1, gx, gy);
        m_selectBandActive = true;
        break;
    }
    case 12:
        // The exact comparison works because -1 is assigned and never calculated.
        if (m_corridorX == -1.0)
            return false;
        if (m_corridorPreview) {
            m_corridorPreview->SetEnds(m_corridorX, m_corridorY, gx, gy);
        } else {
            double cellX = 1, cellY = 1;
            OutlineCellSize(this, *m_document, &cellX, &cellY);
            m_corridorPreview = new DragOutline(static_cast<GridView*>(this), m_corridorX, m_corridorY, gx, gy, cellX, cellY);
        }
        break;
    case 14:
        // The far end follows the pointer; the move still pans the chart.
        if (EditorAirCorridor* corridor = m_document ? m_document->placingCorridor : nullptr) {
            double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
            corridor->GetEndpoints(&x1, &y1, &x2, &y2);
            corridor->SetEndpoints(x1, y1, gx, gy);
            Redraw();
        }
        return false;
    case 18:
        if (m_currentLine)
            m_currentLine->SetEndpoint(gx, gy);
        return false;
    default:
        return false;
    }
    Redraw();
    return true;
}

void EditorMap::ToolRelease()
{
    if (!m_document)
        return;
    if (m_mode == 4 && m_bandActive)
        LayMinefield();
    // A band pressed and released in place selects what lies in it: nothing.
    else if (m_mode == 7 && m_selectBand[0] != -1)
        SelectInBand();
}

// Goes depth first through waypoints that have waypoints of their own, adding a parent before its
// children. The list carries its own reading position, so it is saved and restored around the walk
// for the sake of a caller that is reading the same list.
void EditorMap::SelectPlatformChildren(EditorTacticArea* object)
{
    CursorList<EditorWaypoint>& list = object->tacticWaypoints;
    list.PushCursor();
    list.Rewind();
    while (EditorWaypoint* w = list.Next()) {
        m_document->multiSelection.Append(w);
        SelectPlatformChildren(w);
        w->SetSelected(1);
    }
    list.PopCursor();
}

void EditorMap::SelectInBand()
{
    EditorDocument& d = *m_document;
    DeleteItem(m_previewRectangle);
    m_selectBandActive = false;
    if (d.selection)
        Select(nullptr);
    // The old members lose their flag before the list is emptied, since afterwards they could not
    // be reached through it.
    d.multiSelection.Rewind();
    while (EditorMapObject* o = d.multiSelection.Next())
        o->SetSelected(0);
    d.multiSelection.Clear();
    // The band's corners are read after this call, so leaving the mode must not reset them.
    SetEditMode(0);
    // The drag may go in any direction: a press at x 200 and a release at x 120 still give left
    // 120 and right 200.
    const int32_t left = std::min(m_selectBand[0], m_selectBand[2]), right = std::max(m_selectBand[0], m_selectBand[2]);
    const int32_t top = std::min(m_selectBand[1], m_selectBand[3]), bottom = std::max(m_selectBand[1], m_selectBand[3]);
    CursorList<EditorMapObject>& multi = d.multiSelection;
    // Appends without looking for duplicates; where a platform may already be in the list, the
    // code below asks Contains first.
    const auto take = [&](EditorMapObject* o) {
        multi.Append(o);
        o->SetSelected(1);
    };
    d.objects.PushCursor();
    d.objects.Rewind();
    while (EditorMapObject* o = d.objects.Next()) {
        double vx = 0, vy = 0;
        // A false result leaves the position at (0, 0), so without this test an object far off the
        // view would be caught by a band over the view's corner.
        if (!o->IsVisible() || !o->GetViewPosition(&vx, &vy))
            continue;
        const auto px = static_cast<int32_t>(vx), py = static_cast<int32_t>(vy);
        // Right and bottom are excluded: a band from 120 to 200 takes pixel 199 but not 200.
        if (px < left || px >= right || py < top || py >= bottom)
            continue;
        if (o->GetKind() == kEditorPlatform) {
            auto* p = static_cast<EditorPlatform*>(o);
            // The platform may be in the list already, carried by another one that was taken
            // earlier in this walk.
            if (!multi.Contains(p))
                multi.Append(p);
            if (p->HasTacticWaypoints()) {
                SelectPlatformChildren(p);
                p->transitWaypoints.PushCursor();
                p->transitWaypoints.Rewind();
                while (EditorWaypoint* w = p->transitWaypoints.Next()) {
                    take(w);
                    SelectPlatformChildren(w);
                }
                p->transitWaypoints.PopCursor();
            }
            // What hangs on the platform is taken with it, wherever it lies.
            for (CursorList<EditorMapObject>* hanging : {&p->goalMarkers, &p->airStations}) {
                hanging->PushCursor();
                hanging->Rewind();
                while (EditorMapObject* h = hanging->Next())
                    take(h);
                hanging->PopCursor();
            }
            p->SetSelected(1);
            p->hosted.PushCursor();
            p->hosted.Rewind();
            while (EditorPlatform* carried = p->hosted.Next())
                if (!multi.Contains(carried))
                    take(carried);
            p->hosted.PopCursor();
        } else if (o->GetKind() == kEditorGoalMarker && !static_cast<EditorGoalMarker*>(o)->GetPlatform()) {
            // A marker without a platform is judged by its own position; one that has a platform
            // comes in through that platform's list above.
            take(o);
        }
    }
    d.objects.PopCursor();
    // Marks the band as finished: ToolMove and ToolRelease both look for -1 in the first entry.
    for (int32_t& side : m_selectBand)
        side = -1;
    // A single catch becomes the ordinary selection. It leaves the multiple selection first, so it
    // is not held in both.
    if (multi.Count() == 1) {
        EditorMapObject* only = multi.First();
        multi.Remove(only);
        Select(only);
    }
    Redraw();
}

void EditorMap::LayMinefield()
{
    EditorDocument& d = *m_document;
    MinefieldRequest request;
    MinefieldDialog dialog(this, &request, d.Services().database);
    // Only a result of 3 lays mines, so without a dialog handler the 4 makes this call do nothing
    // but clear up.
    const int32_t result = m_host.runDialog ? m_host.runDialog(dialog, "minefield") : 4;
    if (result == 3) {
        double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        PointerGrid(m_bandPressX, m_bandPressY, &x1, &y1);
        PointerGrid(m_bandX, m_bandY, &x2, &y2);
        const ObjectRecord* record = d.Services().database ? GetEntityObjectRecord(*d.Services().database, static_cast<int32_t>(request.mineEntity)) : nullptr;
        for (const auto& [mx, my] : MinefieldPoints(x1, y1, x2, y2, request.columns, request.rows)) {
            auto* mine = new EditorPlatform(static_cast<GridView*>(this), mx, my, kMineCategory, 0, 0, 0, kMineStartDepth);
            mine->SetAlliance(static_cast<int32_t>(request.side));
            mine->SetEntity(static_cast<int32_t>(request.mineEntity));
            mine->SetVisibleAll(1, d.tacticDisplay);
            mine->SetDepth(MineDepth(request.depth));
            mine->SetPosition(mx, my);
            // Without a database or a matching record the value is -1.
            mine->displayValue = record ? record->significance : -1;
            d.AddObject(mine);
        }
    }
    // From here on the steps run whatever the dialog answered, so turning it down also removes the
    // preview and ends the band.
    ClearPreviewObjects();
    SetEditMode(0);
    m_bandActive = false;
    m_bandPressX = m_bandPressY = m_bandX = m_bandY = -1;
    Redraw();
}

// Called for both presses: the first stores its point and shows the prompt, the second builds the
// corridor and hands it to the document.
void EditorMap::PlaceCorridorPoint(double gx, double gy)
{
    if (m_corridorX == -1.0) {
        m_corridorX = gx;
        m_corridorY = gy;
        if (m_host.showPrompt)
            m_host.showPrompt(EditorText(540));
        return;
    }
    // The two presses, whether or not the pointer moved between them: without a move there is no
    // preview, and its zeros would lay the corridor along the grid's edge.
    const GridSegment clicked{m_corridorX, m_corridorY, gx, gy};
    const MapGrid* g = Grid();
    // The corridor takes its ends from this result and not straight from the presses. Without a
    // grid both sizes are passed as 0.
    const GridSegment across = CorridorAcrossGrid(clicked, g ? g->cols : 0, g ? g->rows : 0);
    auto* corridor = new EditorAirCorridor(static_cast<GridView*>(this), 0, 0);
    corridor->SetEndpoints(across.x1, across.y1, across.x2, across.y2);
    corridor->SetVisibleAll(1, 1);
    m_document->AddObject(corridor);
    // Deletes the outline and sets the stored point back to -1, so the next press in this mode
    // starts a new corridor.
    CancelCorridor();
    SetEditMode(0);
    if (m_host.setStatusText)
        m_host.setStatusText("");
    Redraw();
}

bool EditorMap::StartPlatformCorridor(EditorPlatform& platform)
{
    if (!m_document)
        return false;
    // A platform with three corridors still passes, so this way of adding them stops at four.
    if (platform.airCorridors.Count() > 3) {
        m_document->ShowMessage(657, 359, kEditorIconError);
        return false;
    }
    // A corridor still being placed from an earlier choice goes first.
    SetEditMode(0);
    // Stored only after the switch to mode 0, so that the switch cannot take the new corridor for
    // the unfinished one.
    m_document->placingCorridor = platform.AddAirCorridor();
    SetEditMode(14);
    return true;
}

void EditorMap::PlaceCorridorEnd(double gx, double gy)
{
    // Placed: leaving the mode keeps it.
    EditorAirCorridor* corridor = m_document->placingCorridor;
    m_document->placingCorridor = nullptr;
    if (corridor) {
        // Only the far end takes the pressed point. The near end is read back from the corridor,
        // and then the whole segment is clipped, so either end may be changed.
        GridSegment ends;
        corridor->GetEndpoints(&ends.x1, &ends.y1, &ends.x2, &ends.y2);
        ends.x2 = gx;
        ends.y2 = gy;
        const MapGrid* g = Grid();
        ClipToGrid(ends, g ? g->cols : 0, g ? g->rows : 0);
        corridor->SetEndpoints(ends.x1, ends.y1, ends.x2, ends.y2);
    }
    SetEditMode(0);
    Redraw();
}

void EditorMap::PreviewPattern(double gx, double gy)
{
    // The cast gives null for no selection as well as for an object of another type, and then
    // nothing is previewed.
    auto* object = dynamic_cast<EditorTacticArea*>(m_document ? m_document->selection : nullptr);
    if (!object)
        return;
    double x0 = 0, y0 = 0;
    object->GetPosition(&x0, &y0);
    switch (object->tacticCode) {
    case 0:
    case 2: {
        const double hx = std::fabs(gx - x0), hy = std::fabs(gy - y0);
        PreviewRectangle(x0 - hx, y0 - hy, x0 + hx, y0 + hy);
        break;
    }
    case 1:
    case 3:
    case 8:
        // Here the object is a corner of the rectangle, not its centre as in the case above.
        PreviewRectangle(x0, y0, gx, gy);
        break;
    case 5:
    case 10: {
        // With the object at (0, 0) and the pointer at (10, 20) the midpoints are 5 and 10, and
        // the corners run (0, 0), (5, 0), (10, 10), (5, 20), (0, 10). The first is repeated at the
        // end so that side i can always go from corner i to i + 1 and the fifth side closes the
        // shape.
        const double xm = x0 + (gx - x0) / 2, ym = y0 + (gy - y0) / 2;
        const double corners[6][2] = {{x0, y0}, {xm, y0}, {gx, ym}, {xm, gy}, {x0, ym}, {x0, y0}};
        for (int i = 0; i < 5; ++i)
            PlaceSegment(this, m_pentagon[i], corners[i][0], corners[i][1], corners[i + 1][0], corners[i + 1][1]);
        break;
    }
    case 4:
    case 6:
    case 7:
    case 9:
        PlaceSegment(this, m_patternLine, x0, y0, gx, gy);
        break;
    default:
        break;
    }
}

void EditorMap::SetPatternArea(int32_t x, int32_t y, double gx, double gy)
{
    if (auto* object = dynamic_cast<EditorTacticArea*>(m_document->selection)) {
        const int32_t code = object->tacticCode;
        // The order of the tests matters: code 6 adds a single waypoint per press, and only the
        // other codes are asked whether they lay a whole pattern or a box.
        if (code == 6)
            object->AddTacticWaypoint(gx, gy);
        else if (IsWaypointTactic(code))
            object->CreatePatternWaypoints(object->tacticWaypoints, gx, gy, false);
        else if (IsBoxTactic(code))
            object->SetBoxFromView(x, y);
        if (code <= 10) {
            object->SetTacticVisible(object->IsVisible());
            object->UpdatePose();
        }
    }
    // Reached without a fitting selection too, so the press ends the mode in either case.
    SetEditMode(0, true);
    m_document->modified = 1;
    ClearPreviewObjects();
    Redraw();
}

// Each press ends the current line and starts the next one at the same point, so the lines join
// up. Presses at A, B and C leave A-B, B-C and a line from C that still follows the pointer, which
// CancelMapLine takes away.
void EditorMap::AddMapLinePoint(double gx, double gy)
{
    if (m_currentLine)
        m_currentLine->SetEndpoint(gx, gy);
    m_currentLine = new EditorMapLine(static_cast<GridView*>(this), gx, gy);
    m_document->AddMapLine(m_currentLine);
    m_document->modified = 1;
}

void EditorMap::PlaceTemplate(int32_t mode, double gx, double gy)
{
    // ToolPress passes only 9, 10 or 11, so the last choice stands for 11.
    const TaskGroupKind kind = mode == 9 ? TaskGroupKind::Sag : mode == 10 ? TaskGroupKind::Arg : TaskGroupKind::Cvbg;
    EditorPlatform* leader = PlaceTaskGroup(*m_document, static_cast<GridView*>(this), kind, gx, gy);
    SetEditMode(0);
    Select(leader);
    Redraw();
}
