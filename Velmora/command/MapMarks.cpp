// The player's chart marks: their texts, the route chain, ring radii and saved forms.
#include "Velmora/command/MapMarks.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Velmora/simclient/EntitySave.h"
#include "Velmora/simclient/SaveFields.h"

namespace {

// Builds, moves and measures the chart marks and writes each one's own part of a saved entry.
// Route marks share this pointer to the newest: a constructor appends to the chain, the destructor
// unlinks, and the length and first-waypoint walks follow the previous links. Positions stay in
// metres and pass through the MarkGrid conversions only when saved or loaded. Each LoadOwn reads
// the fields in the order its SaveOwn writes them, so the two must change together.
RouteMark* g_lastWaypoint = nullptr;

constexpr double kNauticalMilesPerMetre = 0.0005399568034557236;
// A saved text is never longer than the longest a mark keeps; more is a broken section.
constexpr int32_t kMaxSavedMarkText = 256;

void PutMarkText(SaveOut& out, const std::string& text)
{
    if (text.empty()) {
        out.I16(0);
        return;
    }
    out.I16(1);
    // The count includes the closing zero: "Wreck" is written as 1, 6, its five characters and 0.
    out.I32(static_cast<int32_t>(text.size() + 1));
    out.Bytes(text.data(), text.size());
    out.U8(0);
}

std::string GetMarkText(SaveIn& in, size_t keep)
{
    if (!in.Flag())
        return "";
    const int32_t n = in.I32();
    // The count is checked before it sizes a buffer. An empty return also means a valid empty
    // text, so only in.ok tells the caller of the failure.
    if (!in.ok || n <= 0 || n > kMaxSavedMarkText) {
        in.ok = false;
        return "";
    }
    std::string text(static_cast<size_t>(n), '\0');
    in.Bytes(text.data(), text.size());
    // Cuts at the first zero, which drops the terminator; strnlen stays within the buffer when the
    // bytes hold none.
    text.resize(strnlen(text.c_str(), text.size()));
    return text.substr(0, keep);
}

// A grid point of a saved entry back to metres; false when it is not one the chart has.
bool PointToMetres(const MarkGrid& grid, double column, double row, double* x, double* y)
{
    // Calling an empty std::function throws, so it is tested first.
    return grid.toMetres && grid.toMetres(column, row, x, y) && std::isfinite(*x) && std::isfinite(*y);
}

void PutPoint(SaveOut& out, const MarkGrid& grid, double x, double y)
{
    // Both fields are written even when the conversion fails; SaveOwn returns nothing, so out.ok
    // carries the failure to the result of MapObjectList::Save.
    double column = 0, row = 0;
    if (!grid.toCell || !grid.toCell(x, y, &column, &row))
        out.ok = false;
    out.F64(column);
    out.F64(row);
}

} // namespace

MapMark::MapMark(int32_t kind, int32_t pickRadius, double x, double y) : m_x(x), m_y(y)
{
    m_mapKind = kind;
    m_pickRadius = pickRadius;
    m_hasTrail = false;
}

void MapMark::MoveTo(double x, double y)
{
    m_x = x;
    m_y = y;
}

void MapMark::EndEdit()
{
    // The callback is moved out and the member emptied before the call, so a callback that sets
    // closeEdit or calls EndEdit again neither destroys the running function nor runs twice.
    if (std::function<void()> close = std::move(closeEdit)) {
        closeEdit = nullptr;
        close();
    }
}

TextMark::TextMark(double x, double y) : MapMark(kTextMark, 7, x, y) {}

void TextMark::SetText(const char* text) { m_text = text ? std::string(text).substr(0, kMaxText) : std::string(); }

void TextMark::SaveOwn(SaveOut& out, const MarkGrid&)
{
    SaveTacticalPart(out, *this);
    out.Marker();
    PutMarkText(out, m_text);
    out.Marker();
}

bool TextMark::LoadOwn(SaveIn& in, const MarkGrid&)
{
    if (!LoadTacticalPart(in, *this) || !in.Marker())
        return false;
    m_text = GetMarkText(in, kMaxText);
    // The kind is compared after the tactical part is read, so an entry that leaves the mark with
    // another kind is refused.
    return in.Marker() && m_mapKind == kTextMark;
}

RouteMark::RouteMark(double x, double y) : MapMark(kRouteWaypoint, 3, x, y)
{
    m_previous = g_lastWaypoint;
    if (m_previous)
        m_previous->m_next = this;
    g_lastWaypoint = this;
}

// Joins the neighbours on both sides; when the only waypoint goes, the chain's end becomes null.
// The base destructor's EndEdit runs after this body, when the mark is already out of the chain.
RouteMark::~RouteMark()
{
    if (m_previous)
        m_previous->m_next = m_next;
    if (m_next)
        m_next->m_previous = m_previous;
    if (g_lastWaypoint == this)
        g_lastWaypoint = m_previous;
}

void RouteMark::RememberPosition()
{
    m_rememberedX = m_x;
    m_rememberedY = m_y;
}

void RouteMark::RestorePosition()
{
    // The remembered point is kept after the move, so a later call returns to it again.
    if (HasRememberedPosition())
        MoveTo(m_rememberedX, m_rememberedY);
}

double RouteMark::DistanceNm(double ownX, double ownY) const
{
    double metres = 0;
    const RouteMark* m = this;
    // Adds the legs back to the oldest waypoint, where m stops, then the leg from there to the own
    // ship. With the ship at 0 and waypoints at 1852, 3704 and 5556 m in line, that is 5556 m or 3
    // miles.
    for (; m->m_previous; m = m->m_previous)
        metres += std::hypot(m->m_x - m->m_previous->m_x, m->m_y - m->m_previous->m_y);
    metres += std::hypot(m->m_x - ownX, m->m_y - ownY);
    return metres * kNauticalMilesPerMetre;
}

int32_t RouteMark::SecondsToGo(double miles, double speed)
{
    // Written as a negation so that a NaN speed also gives -1.
    if (!(speed > 0))
        return -1;
    const double seconds = std::trunc(miles * 1852.0 / speed);
    // Converting a double outside the int range is undefined, so a huge or NaN time becomes
    // 2147483647.
    return seconds < 2147483647.0 ? static_cast<int32_t>(seconds) : 2147483647;
}

void RouteMark::SaveOwn(SaveOut& out, const MarkGrid& grid)
{
    SaveTacticalPart(out, *this);
    out.Marker();
    if (HasRememberedPosition()) {
        PutPoint(out, grid, m_rememberedX, m_rememberedY);
    } else {
        // The pair -1, -1 stands for no remembered position, and LoadOwn reads it so.
        out.F64(-1);
        out.F64(-1);
    }
    out.Marker();
}

bool RouteMark::LoadOwn(SaveIn& in, const MarkGrid& grid)
{
    if (!LoadTacticalPart(in, *this) || !in.Marker())
        return false;
    const double column = in.Finite(), row = in.Finite();
    // Cleared before the pair is judged, so a refused or absent point leaves nothing remembered.
    m_rememberedX = m_rememberedY = kNone;
    if (in.ok && !(column == -1 && row == -1)) {
        double x = 0, y = 0;
        if (!PointToMetres(grid, column, row, &x, &y))
            return in.ok = false;
        m_rememberedX = x;
        m_rememberedY = y;
    }
    return in.Marker() && m_mapKind == kRouteWaypoint;
}

RouteMark* GetLastWaypoint() { return g_lastWaypoint; }

RouteMark* FirstWaypoint()
{
    RouteMark* m = g_lastWaypoint;
    while (m && m->Previous())
        m = m->Previous();
    return m;
}

bool HasRoute() { return g_lastWaypoint != nullptr; }

RangeRingMark::RangeRingMark(double centreX, double centreY, double edgeX, double edgeY)
    : MapMark(kRangeRing, 4, centreX, centreY), m_edgeX(edgeX), m_edgeY(edgeY)
{
    // Measured in metres, so the ring passes through its second point on any grid.
    m_radius = std::hypot(edgeX - centreX, edgeY - centreY) / kUnitMetres;
}

// The edge point does not move with the radius, so after this call the ring need not pass through
// it.
void RangeRingMark::SetRingRadius(double radius) { m_radius = std::isfinite(radius) && radius > 0 ? radius : 0; }

void RangeRingMark::SetName(const char* name) { m_name = name ? name : ""; }

void RangeRingMark::SaveOwn(SaveOut& out, const MarkGrid& grid)
{
    SaveTacticalPart(out, *this);
    out.Marker();
    // The extents between the two points the ring was made from, in grid cells.
    double c0 = 0, r0 = 0, c1 = 0, r1 = 0;
    if (!grid.toCell || !grid.toCell(m_x, m_y, &c0, &r0) || !grid.toCell(m_edgeX, m_edgeY, &c1, &r1))
        out.ok = false;
    out.F64(std::fabs(c1 - c0));
    out.F64(std::fabs(r1 - r0));
    out.F64(c0);
    out.F64(r0);
    out.F64(c1);
    out.F64(r1);
    out.F64(m_radius);
    PutMarkText(out, m_name);
    out.Marker();
}

bool RangeRingMark::LoadOwn(SaveIn& in, const MarkGrid& grid)
{
    if (!LoadTacticalPart(in, *this) || !in.Marker())
        return false;
    // The two extents are read only to step past them; the points that follow hold the same
    // information.
    in.Finite();
    in.Finite();
    const double c0 = in.Finite(), r0 = in.Finite(), c1 = in.Finite(), r1 = in.Finite();
    const double radius = in.Finite();
    if (!in.ok)
        return false;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    if (!PointToMetres(grid, c0, r0, &x0, &y0) || !PointToMetres(grid, c1, r1, &x1, &y1))
        return in.ok = false;
    MoveTo(x0, y0);
    m_edgeX = x1;
    m_edgeY = y1;
    // The saved radius replaces the one measured by the constructor, because SetRingRadius may
    // have changed it before the save.
    SetRingRadius(radius);
    m_name = GetMarkText(in, kMaxSavedMarkText);
    return in.Marker() && m_mapKind == kRangeRing;
}

// Truncates both parts toward zero: 12.37 gives 12 and 3, and -2.5 gives -2 and -5.
void SplitRingRadius(double radius, int32_t* whole, int32_t* tenths)
{
    // A loaded radius may be any finite size; the parts are whole numbers an int holds.
    if (!(radius == radius))
        radius = 0;
    radius = std::clamp(radius, -2147483647.0, 2147483647.0);
    const double w = std::trunc(radius);
    *whole = static_cast<int32_t>(w);
    *tenths = static_cast<int32_t>(std::trunc((radius - w) * 10));
}

// Keeps the fraction: 12.37 with whole 5 gives 5.37.
double RingRadiusWithWhole(double radius, int32_t whole) { return whole + (radius - std::trunc(radius)); }

// Replaces the whole fraction, hundredths included: 12.37 with tenths 8 gives 12.8.
double RingRadiusWithTenths(double radius, int32_t tenths) { return std::trunc(radius) + tenths * 0.1; }
