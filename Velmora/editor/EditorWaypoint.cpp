// Waypoints: their links along a route, leg arrows, leg figures, copies and written lines.
#include "Velmora/editor/EditorWaypoint.h"

#include <cmath>

#include "Pravel/GridView.h"
#include "Velmora/editor/EditorDocument.h"
#include "Velmora/editor/EditorPlatform.h"
#include "Velmora/missions/ScenarioRecords.h"
#include "Velmora/missions/ScenarioWriter.h"
#include "Velmora/shell/TextLookup.h"
#include "simshared/NavMath.h"

// Keeps one point of a platform's route and the arrow that leaves it for the next point. Points
// are chained by previous and next, while owner is the platform or waypoint whose tactic holds
// them. Each point draws only its outgoing arrow, so moving one also has to move the arrow of the
// point before it, or have the owner refresh its graphics. Selecting a point highlights the whole
// route. Lengths and times are worked out leg by leg and summed back along previous, and saving
// goes through a filled record.
EditorWaypoint::EditorWaypoint(GridView* view, double x, double y) : EditorTacticArea(view, x, y) {}

// Copies depth, speed and duration only. The new point has no previous, next or arrow, so the
// caller still has to link it into a route.
EditorWaypoint::EditorWaypoint(EditorWaypoint& source, EditorMapObject* newOwner, GridView* view) : EditorTacticArea(view, 0, 0)
{
    depth = source.depth;
    speed = source.speed;
    duration = source.duration;
    double x = source.GridX(), y = source.GridY();
    // Keeps the offset from the owner: a source at (12, 7) with its owner at (10, 5), copied for
    // an owner at (20, 20), lands at (22, 22). Without both owners the copy stays where the source
    // is, subject to the clamp below.
    if (source.owner && newOwner) {
        x += newOwner->GridX() - source.owner->GridX();
        y += newOwner->GridY() - source.owner->GridY();
    }
    if (EditorDocument* d = GetEditorDocument())
        d->ClampToArea(&x, &y);
    // The base version only places the point; this class's own override would also refresh links
    // and tactic graphics.
    MapPoint::SetPosition(x, y);
    owner = newOwner;
}

EditorWaypoint::~EditorWaypoint()
{
    if (legArrow)
        legArrow->Delete();
    legArrow = nullptr;
    // The owner's list must let go of this point before its memory does.
    if (owner && (owner->GetKind() == kEditorWaypoint || owner->GetKind() == kEditorPlatform))
        static_cast<EditorTacticArea*>(owner)->RemoveWaypoint(this);
    if (previous && (previous->GetKind() != kEditorWaypoint || previous == owner)) {
        // So its arrows follow the route as it now is.
        previous->SetPosition(previous->GridX(), previous->GridY());
    } else if (previous) {
        // Closes the gap: the point before now leads to the one after, or loses its arrow when
        // this was the last.
        static_cast<EditorWaypoint*>(previous)->SetNext(next);
    }
    if (next && next->GetKind() == kEditorWaypoint)
        static_cast<EditorWaypoint*>(next)->previous = previous;
}

// Sets this side of the link only; the other object's previous has to be set separately. Null
// removes the arrow, a first target creates it, and a later one just moves it.
void EditorWaypoint::SetNext(EditorMapObject* object)
{
    next = object;
    if (!object) {
        if (legArrow)
            legArrow->Delete();
        legArrow = nullptr;
        return;
    }
    if (!legArrow) {
        legArrow = new MapArrow(map, px, py, object->GridX(), object->GridY());
        legArrow->SetShadow(0);
        legArrow->SetColor(highlight ? 0x0000ff : 0xffffff);
    } else {
        legArrow->SetPositions(px, py, object->GridX(), object->GridY());
    }
}

void EditorWaypoint::SetHighlight(int32_t flag)
{
    if (flag)
        BringToFront(1);
    else
        SendToBack(1);
    highlight = flag;
    if (legArrow) {
        legArrow->SetColor(flag ? 0x0000ff : 0xffffff);
        if (flag)
            legArrow->BringToFront(0);
        else
            legArrow->SendToBack(0);
    }
    Redraw();
}

// Climbs the owner links, so a waypoint inside another waypoint's tactic still finds the platform
// at the top. Null when the chain ends at another kind of object.
EditorPlatform* EditorWaypoint::GetOwnerPlatform()
{
    EditorMapObject* o = owner;
    // A route is never deeper than the objects there are; the bound guards a bad chain.
    for (int32_t steps = 0; o && steps < 1 << 20; ++steps) {
        if (o->GetKind() == kEditorPlatform)
            return static_cast<EditorPlatform*>(o);
        if (o->GetKind() != kEditorWaypoint)
            return nullptr;
        o = static_cast<EditorWaypoint*>(o)->owner;
    }
    return nullptr;
}

void EditorWaypoint::Draw(GxImage3* target, GridView*)
{
    int32_t x = 0, y = 0;
    if (!GetPixel(&x, &y))
        return;
    const EditorIcons& icons = GetEditorIcons();
    GxImage3* icon = GetEditorFamily().smallIcons ? icons.smallWay[highlight ? 1 : 0] : icons.way[highlight ? 1 : 0];
    DrawIcon(target, icon, x, y);
}

void EditorWaypoint::SetPosition(double x, double y)
{
    // The point moves first, because the arrows below are drawn from its new px and py.
    MapPoint::SetPosition(x, y);
    if (legArrow && next)
        legArrow->SetPositions(px, py, next->GridX(), next->GridY());
    // The arrow arriving here belongs to the previous point, so that point moves its end. When the
    // previous object is the owner, the owner redraws its tactic graphics instead.
    if (previous && previous != owner)
        previous->MoveLinkEnd(x, y);
    else if (previous == owner && owner && (owner->GetKind() == kEditorWaypoint || owner->GetKind() == kEditorPlatform))
        static_cast<EditorTacticArea*>(owner)->UpdateTacticGraphics();
    UpdateTacticGraphics();
}

void EditorWaypoint::MoveLinkEnd(double x, double y)
{
    if (legArrow)
        legArrow->SetPositions(px, py, x, y);
}

void EditorWaypoint::SetSelected(int32_t flag)
{
    if (owner && (owner->GetKind() == kEditorWaypoint || owner->GetKind() == kEditorPlatform)) {
        auto* area = static_cast<EditorTacticArea*>(owner);
        // Saving and restoring the cursor lets a caller that is itself walking this list carry on
        // where it was.
        area->tacticWaypoints.PushCursor();
        area->tacticWaypoints.Rewind();
        while (EditorWaypoint* w = area->tacticWaypoints.Next())
            w->SetHighlight(flag);
        area->tacticWaypoints.PopCursor();
        if (owner->GetKind() == kEditorPlatform) {
            auto* p = static_cast<EditorPlatform*>(owner);
            p->transitWaypoints.PushCursor();
            p->transitWaypoints.Rewind();
            while (EditorWaypoint* w = p->transitWaypoints.Next())
                w->SetHighlight(flag);
            p->transitWaypoints.PopCursor();
            if (p->arrow)
                p->arrow->SetColor(flag ? 0x0000ff : 0xffffff);
        }
    }
    EditorMapObject::SetSelected(flag);
}

void EditorWaypoint::SetDepth(int32_t value)
{
    // The limit comes from the platform at the top of the owner chain; without one the value is
    // kept as given.
    if (EditorPlatform* p = GetOwnerPlatform())
        depth = p->ClampDepth(value);
    else
        depth = value;
}

void EditorWaypoint::SetVisibleAll(int32_t visible, int32_t flag)
{
    SetVisible(visible);
    if (legArrow)
        legArrow->SetVisible(visible);
    SetTacticVisible(visible && flag);
}

void EditorWaypoint::FillRecord(ScenarioWaypoint& out)
{
    GetMetres(&out.x, &out.y);
    out.depth = depth;
    out.speed = speed;
    out.duration = duration;
    FillTactic(out.tactic, out.tacticTarget, out.box, out.subWaypoints);
}

void EditorWaypoint::WriteToMission(std::string& out)
{
    ScenarioWaypoint record;
    FillRecord(record);
    ScenarioWriter::WriteWaypoint(out, record, OnSubmarine(), "WAYPOINT");
}

bool EditorWaypoint::Validate()
{
    // A tactic that needs a target is refused while its hull id is -1. A linked target object's id
    // counts before the stored targetHullId.
    if (targetKind != 0 && (tacticTarget ? tacticTarget->hullId : targetHullId) == -1) {
        if (EditorDocument* d = GetEditorDocument())
            d->ShowMessage(1587, 359, kEditorIconWarning);
        return false;
    }
    return true;
}

double EditorWaypoint::GetLegLength()
{
    EditorMapObject* other = LegEnd();
    EditorDocument* d = GetEditorDocument();
    if (!other || !d)
        return 0;
    // Both ends are turned into metres first, since the map positions are grid cells.
    double ax = 0, ay = 0, bx = 0, by = 0;
    d->CellToMetres(px, py, &ax, &ay);
    d->CellToMetres(other->GridX(), other->GridY(), &bx, &by);
    return Range2D(bx - ax, by - ay);
}

double EditorWaypoint::GetLegTime()
{
    // The speed is that of the object at the other end of the leg, not this point's own. Zero
    // speed gives 0 rather than a division by zero. At 10 knots, about 5.14 m/s, a leg of 5140 m
    // takes about 1000 s.
    EditorMapObject* other = LegEnd();
    if (!other || other->speed == 0)
        return 0;
    return GetLegLength() / (other->speed * kKnotsToMetresPerSecond);
}

// Adds the given leg figure for this point and every waypoint before it, stopping at the first
// object that is not a waypoint, such as the platform. With legs measured backwards, platform to A
// of 100 m and A to B of 200 m give 300 m from B. The step bound ends a looped chain.
double EditorWaypoint::SumOverRoute(double (EditorWaypoint::*leg)())
{
    double total = 0;
    EditorMapObject* o = this;
    for (int32_t steps = 0; o && o->GetKind() == kEditorWaypoint && steps < 1 << 20; ++steps) {
        auto* w = static_cast<EditorWaypoint*>(o);
        total += (w->*leg)();
        o = w->previous;
    }
    return total;
}

double EditorWaypoint::GetRouteLength() { return SumOverRoute(&EditorWaypoint::GetLegLength); }

double EditorWaypoint::GetRouteTime() { return SumOverRoute(&EditorWaypoint::GetLegTime); }
