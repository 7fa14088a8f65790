// Air corridors and air stations: their lines on the map, picking, the altitude check and
// their AIRCORRIDOR and AIRSTATION blocks.
#include "Velmora/editor/EditorAirOps.h"

#include <cmath>

#include "Pravel/GridView.h"
#include "Pravel/MapObject.h"
#include "Velmora/editor/DragOutline.h"
#include "Velmora/editor/EditorDocument.h"
#include "Velmora/editor/EditorPlatform.h"
#include "Velmora/missions/EntityLookups.h"
#include "Velmora/missions/MissionText.h"
#include "Velmora/missions/ScenarioRecords.h"
#include "Velmora/missions/ScenarioWriter.h"

namespace {

constexpr uint32_t kHostLinkColour = 0x0000ff; // red

std::string NumberedName(int32_t textId, int32_t number) { return BoundName(std::string(MissionTextOf(textId)) + " " + std::to_string(number)); }

// Inside the square of half size half around (cx, cy), right and bottom edges excluded.
bool InSquare(int32_t x, int32_t y, int32_t cx, int32_t cy, int32_t half) { return cx - half <= x && x < cx + half && cy - half <= y && y < cy + half; }

} // namespace

// Starts with no outline, so until SetEndpoints runs GetWidth gives 0 and GetDirection -1. The
// corridor is not entered in the owner's list here, though the destructor takes it out of that
// list.
EditorAirCorridor::EditorAirCorridor(GridView* view, double x, double y, EditorPlatform* ownerPlatform)
    : EditorMapObject(view, x, y), owner(ownerPlatform)
{
    name = NumberedName(1324, ++GetEditorFamily().corridorNumber);
}

EditorAirCorridor::EditorAirCorridor(EditorAirCorridor& source, GridView* view, EditorPlatform* newOwner, double x, double y)
    : EditorAirCorridor(view, x, y, newOwner)
{
    // Each end keeps its offset from the anchor: with the source at (10, 10) and an end at (20,
    // 30), a copy at (40, 40) gets that end at (50, 60).
    double x1 = source.m_x1 - source.GridX() + x, y1 = source.m_y1 - source.GridY() + y;
    double x2 = source.m_x2 - source.GridX() + x, y2 = source.m_y2 - source.GridY() + y;
    if (EditorDocument* d = GetEditorDocument()) {
        // Each end is clamped by itself, so a copy set near the border can come out shorter or at
        // another slant than its source.
        d->ClampToArea(&x1, &y1);
        d->ClampToArea(&x2, &y2);
    }
    secondValue = source.secondValue;
    SetEndpoints(x1, y1, x2, y2);
}

EditorAirCorridor::~EditorAirCorridor()
{
    if (m_outline)
        m_outline->Delete();
    m_outline = nullptr;
    // A platform that goes away first must call ForgetOwner, or this would reach through a pointer
    // to a platform that is gone.
    if (owner)
        owner->airCorridors.Remove(this);
    owner = nullptr;
}

// The first call builds the outline and sets width 10 and direction 1. Later calls only move the
// ends, so a width or direction chosen in between survives.
void EditorAirCorridor::SetEndpoints(double x1, double y1, double x2, double y2)
{
    m_x1 = x1;
    m_y1 = y1;
    m_x2 = x2;
    m_y2 = y2;
    if (!m_outline) {
        double cellX = 1, cellY = 1;
        if (EditorDocument* d = GetEditorDocument())
            OutlineCellSize(map, *d, &cellX, &cellY);
        m_outline = new DragOutline(map, x1, y1, x2, y2, cellX, cellY);
        // SetSelected and SetVisibleAll may have run while there was no outline to pass their
        // state to, so the new one picks up the corridor's current selection and visibility here.
        m_outline->SetColor(selected ? 0x0000ff : 0xffffff);
        m_outline->SetShadow(0);
        m_outline->SetVisibleAll(IsVisible());
        m_hasOutline = true;
        m_width = 10;
        m_direction = 1;
    } else {
        m_outline->SetEnds(x1, y1, x2, y2);
    }
}

void EditorAirCorridor::GetEndpoints(double* x1, double* y1, double* x2, double* y2) const
{
    *x1 = m_x1;
    *y1 = m_y1;
    *x2 = m_x2;
    *y2 = m_y2;
}

void EditorAirCorridor::Shift(double dx, double dy)
{
    // The base class is called by name because this class's own SetPosition does nothing: a
    // corridor moves only through Shift and SetEndpoints.
    MapPoint::SetPosition(px + dx, py + dy);
    // Without an outline the ends are still unset, and calling SetEndpoints would create one from
    // them.
    if (m_hasOutline)
        SetEndpoints(m_x1 + dx, m_y1 + dy, m_x2 + dx, m_y2 + dy);
}

void EditorAirCorridor::SetWidth(int32_t width)
{
    // A width set before the first SetEndpoints is dropped, not remembered; the same holds for
    // SetDirection.
    if (!m_hasOutline)
        return;
    m_width = width;
    m_outline->SetHalfWidth(width);
    Redraw();
}

void EditorAirCorridor::SetDirection(int32_t direction)
{
    if (!m_hasOutline)
        return;
    m_direction = direction;
    m_outline->SetDirection(direction);
    Redraw();
}

void EditorAirCorridor::SetSelected(int32_t flag)
{
    // Kept even when there is no outline, since SetEndpoints reads it when it builds one.
    selected = flag;
    if (m_outline)
        m_outline->SetColor(flag ? 0x0000ff : 0xffffff);
    Redraw();
}

void EditorAirCorridor::SetVisibleAll(int32_t visible, int32_t)
{
    SetVisible(visible);
    if (m_outline)
        m_outline->SetVisibleAll(visible);
}

void EditorAirCorridor::Draw(GxImage3* target, GridView* view) { MapPoint::Draw(target, view); }

// Picks at three spots only, not along the line: squares of half size 6 pixels at the ends and 3
// at the midpoint. For an end at pixel column 100, columns 94 to 105 hit and 106 misses.
bool EditorAirCorridor::HitTest(GridView*, int32_t x, int32_t y)
{
    if (!map || !IsVisible())
        return false;
    int32_t ax = 0, ay = 0, bx = 0, by = 0, mx = 0, my = 0;
    map->GridToViewRounded(m_x1, m_y1, &ax, &ay, 0);
    map->GridToViewRounded(m_x2, m_y2, &bx, &by, 0);
    map->GridToViewRounded(Midpoint(m_x1, m_x2), Midpoint(m_y1, m_y2), &mx, &my, 0);
    return InSquare(x, y, ax, ay, 6) || InSquare(x, y, bx, by, 6) || InSquare(x, y, mx, my, 3);
}

void EditorAirCorridor::FillRecord(ScenarioAirCorridor& r)
{
    EditorDocument* d = GetEditorDocument();
    double ax = 0, ay = 0, bx = 0, by = 0;
    // With no document there is no conversion to metres, and both ends go out as zeros.
    if (d) {
        d->CellToMetres(m_x1, m_y1, &ax, &ay);
        d->CellToMetres(m_x2, m_y2, &bx, &by);
    }
    // A corridor flown the other way (or without an outline) is written from its far end.
    const bool forward = GetDirection() == 1;
    // The record has no field for the direction; the order of its ends carries it. Drawn from (10,
    // 10) to (20, 30) with direction 2, the corridor lists (20, 30) first.
    r.x1 = forward ? ax : bx;
    r.y1 = forward ? ay : by;
    r.x2 = forward ? bx : ax;
    r.y2 = forward ? by : ay;
    r.values[0] = GetWidth();
    r.values[1] = secondValue;
    r.values[2] = lowAltitude;
    r.values[3] = highAltitude;
    CopyToField(r.name, name);
    // Saves the list's own cursor, so a caller that is itself walking the aircraft keeps its
    // place; PopCursor below must match it on every path.
    aircraft.PushCursor();
    aircraft.Rewind();
    while (CorridorAircraft* a = aircraft.Next()) {
        auto* entry = new AircraftEntry;
        entry->entityRecord = a->entity;
        entry->count = a->count;
        r.aircraft.Append(entry);
    }
    aircraft.PopCursor();
}

void EditorAirCorridor::WriteToMission(std::string& out)
{
    ScenarioAirCorridor record;
    FillRecord(record);
    ScenarioWriter::WriteAirCorridor(out, record);
}

EditorAirStation::EditorAirStation(GridView* view, EditorPlatform* host, double x, double y) : EditorMapObject(view, x, y)
{
    if (!host)
        return;
    // SetHost only stores the host and draws the link, so entering the station in the host's list
    // is a separate step.
    SetHost(host);
    host->AddAirStation(this);
    depth = 5000;
    MakeUniqueName(MissionTextOf(652), name);
}

EditorAirStation::EditorAirStation(GridView* view, EditorPlatform* newHost, EditorAirStation& source, double x, double y)
    : EditorAirStation(view, newHost, x, y)
{
    depth = source.depth;
    first = source.first;
    second = source.second;
    first.spare = second.spare = 0;
    loadout1 = source.loadout1;
    loadout2 = source.loadout2;
}

// Gives back one aircraft for each filled slot, so whoever fills a slot must first take one from
// the host's pool. After ForgetHost there is no host and nothing is returned.
EditorAirStation::~EditorAirStation()
{
    if (m_host) {
        m_host->RemoveAirStation(this);
        // Its aircraft go back to the host's pool.
        if (first.entity > 0)
            m_host->AdjustAircraftCount(first.entity, +1);
        if (second.entity > 0)
            m_host->AdjustAircraftCount(second.entity, +1);
    }
    m_host = nullptr;
    if (m_link)
        m_link->Delete();
    m_link = nullptr;
}

void EditorAirStation::SetHost(EditorPlatform* host)
{
    m_host = host;
    hostHullId = host ? host->hullId : -1;
    if (host)
        MoveHostLink();
}

// hostHullId keeps its last value here, while FillRecord goes by m_host and from now on writes -1.
void EditorAirStation::ForgetHost()
{
    m_host = nullptr;
    if (m_link)
        m_link->Delete();
    m_link = nullptr;
}

void EditorAirStation::MoveHostLink()
{
    if (!m_host)
        return;
    // The link is made on first need and afterwards only moved, so its colour and shadow are set
    // once.
    if (!m_link) {
        m_link = new MapSegment(map, m_host->GridX(), m_host->GridY(), px, py);
        m_link->SetColor(kHostLinkColour);
        m_link->SetShadow(0);
        m_link->SetVisible(IsVisible());
    } else {
        m_link->SetPositions(m_host->GridX(), m_host->GridY(), px, py);
    }
}

void EditorAirStation::SetPosition(double x, double y)
{
    // The base must store the new position first, because MoveHostLink reads px and py.
    MapPoint::SetPosition(x, y);
    MoveHostLink();
}

// The coordinates passed in are ignored: the link is laid again from the host's own position, so
// the host must already stand at its new place.
void EditorAirStation::MoveLinkEnd(double, double) { MoveHostLink(); }

void EditorAirStation::Draw(GxImage3* target, GridView*)
{
    int32_t x = 0, y = 0;
    if (!layer || !GetPixel(&x, &y))
        return;
    const EditorIcons& icons = GetEditorIcons();
    DrawIcon(target, GetEditorFamily().smallIcons ? icons.smallStation : icons.station, x, y);
}

void EditorAirStation::SetVisibleAll(int32_t visible, int32_t)
{
    SetVisible(visible);
    if (m_link)
        m_link->SetVisible(visible);
}

bool EditorAirStation::CheckAircraftAltitude(int32_t entity)
{
    EditorDocument* d = GetEditorDocument();
    const GameDatabase* db = d ? d->Services().database : nullptr;
    const ObjectRecord* r = db && entity > 0 ? GetEntityObjectRecord(*db, entity) : nullptr;
    // An empty slot, an unknown aircraft or no document leaves nothing to check and passes.
    if (!r)
        return true;
    // Ground height in metres and the ceiling in yards are both brought to feet by a factor of 3.
    // Ground of 50 m gives 150 ft and a lowest altitude of 200; at or below sea level the lowest
    // is 50. Fractions are cut off, so ground at 30.6 ft asks for 80.
    const double g = d->GroundHeight(px, py) * 3;
    const double a = depth;
    const double lowest = g > 0 ? std::trunc(g + 50) : 50;
    if (g <= a && a <= static_cast<double>(r->maxHeight) * 3 && a >= lowest)
        return true;
    d->ShowMessage(553, 359, kEditorIconWarning);
    return false;
}

// Stops at the first aircraft that fails, so one call shows at most one message.
bool EditorAirStation::Validate() { return CheckAircraftAltitude(first.entity) && CheckAircraftAltitude(second.entity); }

void EditorAirStation::FillRecord(ScenarioAirStation& r)
{
    GetMetres(&r.x, &r.y);
    r.z = depth;
    CopyToField(r.name, name);
    // Read from the host at the time of writing rather than from hostHullId, which holds the id as
    // it was when SetHost ran.
    r.sourceObjHullId = m_host ? m_host->hullId : -1;
    r.first.entityRecord = first.entity;
    r.second.entityRecord = second.entity;
    r.loadout1 = loadout1;
    r.loadout2 = loadout2;
}

void EditorAirStation::WriteToMission(std::string& out)
{
    ScenarioAirStation record;
    FillRecord(record);
    ScenarioWriter::WriteAirStation(out, record);
}
