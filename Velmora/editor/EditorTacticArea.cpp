// Tactics of platforms and waypoints: boxes, pattern waypoints and the lines they write.
#include "Velmora/editor/EditorTacticArea.h"

#include <cmath>

#include "Pravel/GridView.h"
#include "Velmora/editor/EditorDocument.h"
#include "Velmora/editor/EditorPlatform.h"
#include "Velmora/editor/EditorWaypoint.h"
#include "Velmora/missions/ScenarioRecords.h"
#include "Velmora/missions/ScenarioWriter.h"

// A tactic code decides what an object carries: a box for codes 0 to 3 and 8, a chain of waypoints
// for 4 to 7, 9 and 10. The box is held as offsets from the object's position and drawn as an
// outline; the chain is a list whose waypoints also link to their neighbours, with an arrow from
// the object to the chain. Moving the object calls for the graphics to be placed again, and saving
// gathers everything into a record for the scenario writer. Clearing looks at the current code to
// choose what to delete, so it has to run before the code is changed.
bool IsBoxTactic(int32_t code) { return (code >= 0 && code <= 3) || code == 8; }
bool IsWaypointTactic(int32_t code) { return (code >= 4 && code <= 7) || code == 9 || code == 10; }
bool IsClosedTactic(int32_t code) { return code == 5 || code == 10; }

EditorTacticArea::EditorTacticArea(GridView* view, double x, double y) : EditorMapObject(view, x, y) {}

EditorTacticArea::~EditorTacticArea()
{
    ClearTactic();
    // Clearing a box tactic leaves the arrow alone, so it is removed here as well; a missing arrow
    // does no harm.
    DeleteArrow();
}

void EditorTacticArea::DeleteArrow()
{
    if (arrow)
        arrow->Delete();
    arrow = nullptr;
}

void EditorTacticArea::SetArrowTo(double x, double y)
{
    if (!arrow) {
        arrow = new MapArrow(map, px, py, x, y);
        arrow->SetShadow(0);
    } else {
        arrow->SetPositions(px, py, x, y);
    }
}

void EditorTacticArea::PlaceBoxOutline()
{
    // For an object at (10, 10), offsets {-2, -1, 2, 1} give corners (8, 9) and (12, 11).
    const double x1 = px + box[0], y1 = py + box[1], x2 = px + box[2], y2 = py + box[3];
    if (!boxOutline)
        boxOutline = new MapRectangle(map, x1, y1, x2, y2);
    else
        boxOutline->SetPositions(x1, y1, x2, y2);
}

bool EditorTacticArea::OnSubmarine()
{
    if (GetKind() == kEditorPlatform)
        return static_cast<EditorPlatform*>(this)->category == kCategorySub;
    if (GetKind() == kEditorWaypoint) {
        EditorPlatform* p = static_cast<EditorWaypoint*>(this)->GetOwnerPlatform();
        return p && p->category == kCategorySub;
    }
    return false;
}

void EditorTacticArea::SetTacticTarget(EditorPlatform* target, int32_t kind)
{
    tacticTarget = target;
    targetKind = target ? kind : 0;
    // The hull id is kept beside the pointer, and writing falls back on it when there is no target
    // object. A null target resets it to -1 and the kind to 0.
    targetHullId = target ? target->hullId : -1;
}

void EditorTacticArea::FillTactic(int32_t& code, int32_t (&target)[2], double (&boxOut)[4], CursorList<ScenarioWaypoint>& waypoints)
{
    code = tacticCode;
    target[0] = tacticTarget ? tacticTarget->hullId : targetHullId;
    target[1] = tacticTarget && targetKind > 0 ? targetKind : 0;
    EditorDocument* d = GetEditorDocument();
    // The box stays zero for tactics without one, and also when there is no document to convert
    // grid units to metres.
    boxOut[0] = boxOut[1] = boxOut[2] = boxOut[3] = 0;
    if (d && IsBoxTactic(tacticCode)) {
        d->CellToMetres(px + box[0], py + box[1], &boxOut[0], &boxOut[1]);
        d->CellToMetres(px + box[2], py + box[3], &boxOut[2], &boxOut[3]);
    }
    // The list has one shared cursor; saving and restoring it lets a caller's own walk over the
    // list go on undisturbed.
    tacticWaypoints.PushCursor();
    tacticWaypoints.Rewind();
    while (EditorWaypoint* w = tacticWaypoints.Next()) {
        auto* record = new ScenarioWaypoint;
        w->FillRecord(*record);
        waypoints.Append(record);
    }
    tacticWaypoints.PopCursor();
}

void EditorTacticArea::WriteTactic(std::string& out)
{
    ScenarioWaypoint record;
    FillTactic(record.tactic, record.tacticTarget, record.box, record.subWaypoints);
    ScenarioWriter::WriteTactic(out, record.tactic, record.tacticTarget, record.box, record.subWaypoints, OnSubmarine());
}

void EditorTacticArea::ClearTactic()
{
    // The code is still the old one here. The other branch also serves objects without a tactic,
    // where the list is simply empty.
    if (IsBoxTactic(tacticCode)) {
        if (boxOutline)
            boxOutline->Delete();
        boxOutline = nullptr;
        box[0] = box[1] = box[2] = box[3] = 0;
    } else {
        DeleteWaypoints(tacticWaypoints);
        DeleteArrow();
    }
    tacticCode = kTacticNone;
}

void EditorTacticArea::DeleteWaypoints(CursorList<EditorWaypoint>& list)
{
    EditorDocument* d = GetEditorDocument();
    // Each waypoint is unlinked before it goes, so its destructor leaves the others alone.
    while (EditorWaypoint* w = list.First()) {
        // Taking the waypoint out of the list is also what ends the loop, which asks for the first
        // entry each time.
        list.Remove(w);
        if (d)
            d->UnlinkObject(w);
        w->next = w->previous = w->owner = nullptr;
        w->SetNext(nullptr);
        w->Delete();
    }
}

void EditorTacticArea::SetBox(double x1, double y1, double x2, double y2)
{
    // Offsets let the box move along with the object without being recomputed.
    box[0] = x1 - px;
    box[1] = y1 - py;
    box[2] = x2 - px;
    box[3] = y2 - py;
    PlaceBoxOutline();
}

bool EditorTacticArea::SetBoxFromView(int32_t pixelX, int32_t pixelY)
{
    double gx = 0, gy = 0;
    // A pixel that does not map to the grid leaves the box untouched.
    return ViewPixelToGrid(pixelX, pixelY, &gx, &gy) && SetBoxFromGrid(gx, gy);
}

bool EditorTacticArea::SetBoxFromGrid(double gx, double gy)
{
    if (!std::isfinite(gx) || !std::isfinite(gy))
        return false;
    // With the object at (10, 10) and the point (13, 8), codes 0 and 2 give {-3, -2, 3, 2},
    // centred on the object. The others give {0, 0, 3, -2}, so the second corner may lie below or
    // left of the first.
    if (tacticCode == 0 || tacticCode == 2) {
        const double hx = std::fabs(gx - px), hy = std::fabs(gy - py);
        box[0] = -hx;
        box[1] = -hy;
        box[2] = hx;
        box[3] = hy;
    } else {
        box[0] = box[1] = 0;
        box[2] = gx - px;
        box[3] = gy - py;
    }
    PlaceBoxOutline();
    UpdatePose();
    return true;
}

void EditorTacticArea::AppendWaypoint(EditorMapObject* newOwner, CursorList<EditorWaypoint>& list, EditorWaypoint* waypoint)
{
    waypoint->owner = newOwner;
    if (EditorWaypoint* last = list.Last()) {
        waypoint->previous = last;
        last->SetNext(waypoint);
        waypoint->SetNext(nullptr);
    } else {
        // The first tactic waypoint has the object itself as its predecessor, which is what allows
        // inserting before it. In any other list the first has none.
        waypoint->previous = (&list == &tacticWaypoints) ? newOwner : nullptr;
        waypoint->SetNext(nullptr);
    }
    list.Append(waypoint);
}

void EditorTacticArea::CreatePatternWaypoints(CursorList<EditorWaypoint>& list, double a, double b, bool transit)
{
    double points[4][2];
    // With the object at (0, 0) and (a, b) = (8, 4), this branch takes the midpoints of the
    // rectangle's sides: (4, 0), (8, 2), (4, 4), (0, 2). The other branch takes quarter steps
    // along the diagonal: (2, 1), (4, 2), (6, 3), (8, 4).
    if (tacticCode != 4 && tacticCode != 7 && tacticCode != 9 && !transit) {
        const double points0[4][2] = {{Midpoint(px, a), py}, {a, Midpoint(py, b)}, {Midpoint(px, a), b}, {px, Midpoint(py, b)}};
        for (int i = 0; i < 4; ++i) {
            points[i][0] = points0[i][0];
            points[i][1] = points0[i][1];
        }
    } else {
        const double hx = Midpoint(px, a), hy = Midpoint(py, b);
        const double q[4][2] = {{Midpoint(px, hx), Midpoint(py, hy)}, {hx, hy}, {Midpoint(hx, a), Midpoint(hy, b)}, {a, b}};
        for (int i = 0; i < 4; ++i) {
            points[i][0] = q[i][0];
            points[i][1] = q[i][1];
        }
    }
    EditorWaypoint* made[4];
    for (int i = 0; i < 4; ++i)
        made[i] = new EditorWaypoint(map, points[i][0], points[i][1]);
    if (!transit) {
        for (EditorWaypoint* w : made)
            AppendWaypoint(this, list, w);
        if (EditorWaypoint* first = list.First())
            SetArrowTo(first->GridX(), first->GridY());
    } else {
        // Transit runs toward the object, so the farthest point is appended first and the nearest
        // last, and the nearest then links to the object.
        for (int i = 3; i >= 0; --i)
            AppendWaypoint(this, list, made[i]);
        made[0]->SetNext(this);
        for (EditorWaypoint* w : made)
            w->measureToPrevious = 0;
    }
    for (EditorWaypoint* w : made) {
        w->speed = speed;
        w->SetDepth(depth);
    }
    // Has to follow the appending, which sets the newest waypoint's next link to null.
    if (IsClosedTactic(tacticCode) && !transit)
        made[3]->SetNext(this);
    if (EditorDocument* d = GetEditorDocument()) {
        for (EditorWaypoint* w : made)
            d->AddObject(w);
    }
    UpdatePose();
}

EditorWaypoint* EditorTacticArea::AddTacticWaypoint(double x, double y)
{
    auto* w = new EditorWaypoint(map, x, y);
    AppendWaypoint(this, tacticWaypoints, w);
    w->speed = speed;
    w->SetDepth(depth);
    if (EditorDocument* d = GetEditorDocument())
        d->AddObject(w);
    DeleteArrow();
    SetArrowTo(x, y);
    UpdatePose();
    return w;
}

EditorWaypoint* EditorTacticArea::InsertWaypointBefore(EditorWaypoint* w, CursorList<EditorWaypoint>* other)
{
    // The new waypoint goes halfway between w and its predecessor, so without a predecessor there
    // is nothing to insert.
    if (!w || !w->previous)
        return nullptr;
    EditorMapObject* v = w->previous;
    auto* n = new EditorWaypoint(map, Midpoint(v->GridX(), w->GridX()), Midpoint(v->GridY(), w->GridY()));
    n->owner = this;
    auto insertBefore = [&](CursorList<EditorWaypoint>& list) {
        // The node before w, or the front.
        EditorWaypoint* before = nullptr;
        list.PushCursor();
        list.Rewind();
        while (EditorWaypoint* it = list.Next()) {
            if (it == w)
                break;
            before = it;
        }
        list.PopCursor();
        if (before)
            list.InsertAfter(n, before);
        else
            list.Prepend(n);
    };
    if (tacticWaypoints.Contains(w))
        insertBefore(tacticWaypoints);
    else if (other && other->Count() == 0)
        other->Append(n);
    else if (other && other->Contains(w))
        insertBefore(*other);
    n->SetDepth(depth);
    n->speed = speed;
    // The predecessor may be the object itself, which has no next link to set.
    if (v->GetKind() == kEditorWaypoint)
        static_cast<EditorWaypoint*>(v)->SetNext(n);
    n->previous = v;
    n->SetNext(w);
    w->previous = n;
    // The new waypoint is now the first of the chain, so the arrow must point to it. This works
    // only because it is already in the list.
    if (v == this)
        UpdateTacticGraphics();
    if (EditorDocument* d = GetEditorDocument())
        d->AddObject(n);
    return n;
}

EditorWaypoint* EditorTacticArea::InsertWaypointAtStart() { return InsertWaypointBefore(GetFirstTacticWaypoint(), nullptr); }

// The last remaining tactic waypoint has to stay; waypoints outside the tactic list are not
// restricted here.
bool EditorTacticArea::CanRemoveWaypoint(EditorWaypoint* w) { return !tacticWaypoints.Contains(w) || tacticWaypoints.Count() > 1; }

void EditorTacticArea::RemoveWaypoint(EditorWaypoint* w) { tacticWaypoints.Remove(w); }

void EditorTacticArea::CreateTacticGraphics()
{
    // Makes the arrow when it is missing, whereas the update below only moves an arrow that
    // exists.
    if (EditorWaypoint* first = GetFirstTacticWaypoint())
        SetArrowTo(first->GridX(), first->GridY());
    if (IsClosedTactic(tacticCode)) {
        if (EditorWaypoint* last = GetLastTacticWaypoint())
            last->SetNext(this);
    }
}

void EditorTacticArea::UpdateTacticGraphics()
{
    if (EditorWaypoint* first = GetFirstTacticWaypoint()) {
        if (arrow)
            arrow->SetPositions(px, py, first->GridX(), first->GridY());
    }
    if (IsClosedTactic(tacticCode)) {
        // The closing link ends at the object, so its end has to follow when the object moves.
        if (EditorWaypoint* last = GetLastTacticWaypoint())
            last->MoveLinkEnd(px, py);
    }
    if (boxOutline)
        PlaceBoxOutline();
}

void EditorTacticArea::SetTacticVisible(int32_t visible)
{
    // A hidden object's tactic cannot be shown, but hiding goes through whatever the object's own
    // state.
    if (visible && !IsVisible())
        return;
    if (IsBoxTactic(tacticCode)) {
        if (boxOutline)
            boxOutline->SetVisible(visible);
        return;
    }
    tacticWaypoints.PushCursor();
    tacticWaypoints.Rewind();
    while (EditorWaypoint* w = tacticWaypoints.Next())
        w->SetVisibleAll(visible, 1);
    tacticWaypoints.PopCursor();
    if (arrow)
        arrow->SetVisible(visible);
}
