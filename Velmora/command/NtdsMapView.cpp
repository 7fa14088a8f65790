// The NTDS tactical map: placement and drawing of the tactical objects, and the click tools.
#include "Velmora/command/NtdsMapView.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "Pravel/Font.h"
#include "Utils/FastMath.h"
#include "Velmora/command/MapMarks.h"
#include "Velmora/command/MapObjectList.h"
#include "Velmora/command/NavPlot.h"
#include "Velmora/graphics/GxLayer3Base.h"
#include "Velmora/shell/ConfigFile.h"
#include "Velmora/shell/TextLookup.h"
#include "Velmora/simclient/ContactTrack.h"
#include "Velmora/simclient/SaveFields.h"
#include "platform/Clock.h"

namespace {

// BearingLineColour picks from these by slot, wrapping after the eleventh. Some colours repeat, so
// two slots can share one: slots 1 and 5 both give 0x00F8F8.
constexpr uint32_t kBearingColours[11] = {0x00F800, 0x00F8F8, 0xF8F8F8, 0x0000F8, 0x0000F8, 0x00F8F8,
                                          0x00F800, 0xF80000, 0xF800F8, 0x0000F8, 0xF800F8};
// Indexed by an object's Colour() through TacticalColour, which clamps the index. The seven
// entries and the clamp's upper bound of 6 must change together.
constexpr uint32_t kObjectColours[7] = {0x03AEF8, 0x0000FF, 0x00FF00, 0x00FFFF, 0xFFFF00, 0x80C0C0, 0x4E4E4E};
// Metres. PlaceObjects gives a bearing line one of these lengths when its sample carries no range.
constexpr double kPlainLine = 18000.0, kLongLine = 37000.0;

// For a contact, IsDeleted is read on this map as having no fix. Its own position is then not
// used, and it is placed and drawn from the bearing line that PlaceObjects packs into its extra
// record.
bool IsUnfixedContact(TacticalObject& o) { return o.MapKind() == TacticalObject::kContact && o.IsDeleted(); }

} // namespace

int32_t CourseTowardClick(int32_t ox, int32_t oy, int32_t x, int32_t y)
{
    // Rounded, not cut: a click straight below the boat orders 180, not 181.
    if (x == ox && y == oy)
        return 0;
    // The arguments are swapped from the usual atan2 order so that 0 is up and angles grow
    // clockwise. oy - y turns the downward pixel axis round: a click level with the boat and 10
    // pixels to its right gives atan2(10, 0), which is 90.
    const double degrees = std::atan2(double(x - ox), double(oy - y)) * 57.29577951308232;
    // The rounded angle lies in -180..180 and is folded into 0..359. A click due left gives -90,
    // then 270, and one a hair left of straight up rounds to 0, not 360.
    return static_cast<int32_t>((std::lround(degrees) % 360 + 360) % 360);
}

bool IsDoubleClick(int64_t lastMs, int64_t nowMs)
{
    // A negative lastMs means no earlier press. A gap of 0 does not count either, which NotePress
    // relies on: it stores the current time for a first press and then asks here.
    const int64_t gap = nowMs - lastMs;
    return lastMs >= 0 && gap > 0 && gap < 350;
}

// Two pixels a knot, cut to whole pixels and capped at 20. 7.6 knots gives 15, and 10 knots or
// more gives 20. The sign of the speed is ignored.
int32_t LeaderLength(double knots) { return std::min(20, static_cast<int32_t>(2 * std::fabs(knots))); }

uint32_t BearingLineColour(int32_t slot)
{
    // A negative slot must not reach the remainder below, which would stay negative and index
    // before the table.
    if (slot < 0)
        return kBearingColours[0];
    return kBearingColours[slot % 11];
}

// An index outside the table takes the nearest end instead of reading past it.
uint32_t TacticalColour(int32_t index) { return kObjectColours[std::clamp(index, 0, 6)]; }

bool SegmentTouchesRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t left, int32_t top, int32_t right,
                        int32_t bottom)
{
    // All four edges count as inside. The rectangle must have left <= right and top <= bottom,
    // while the segment's ends may come in either order.
    auto inside = [&](int32_t x, int32_t y) { return x >= left && x <= right && y >= top && y <= bottom; };
    if (inside(x1, y1) || inside(x2, y2))
        return true;
    return std::min(x1, x2) <= right && std::max(x1, x2) >= left && std::min(y1, y2) <= bottom &&
           std::max(y1, y2) >= top;
}

// Takes metres to cells and cells to view pixels, using the chart's present reference point. On
// failure px and py are left as they were, so a caller has to test the result before using them.
bool ChartPixelOf(ChartWindow& chart, double x, double y, int32_t* px, int32_t* py)
{
    double column = 0, row = 0;
    if (!chart.Grid() || !chart.MetresToCell(x, y, &column, &row))
        return false;
    double fx = 0, fy = 0;
    chart.GridToView(column, row, &fx, &fy, 0);
    // Points from a save or a far contact may be anything: only pixels an int can hold are placed.
    constexpr double kFarthestPixel = 1e9;
    // Written as a negated "within range" so that NaN fails too, since every comparison with NaN
    // is false. The casts below need a value that fits an int32_t.
    if (!(std::fabs(fx) <= kFarthestPixel && std::fabs(fy) <= kFarthestPixel))
        return false;
    *px = static_cast<int32_t>(std::trunc(fx));
    *py = static_cast<int32_t>(std::trunc(fy));
    return true;
}

namespace {
// Shared by every view. The lines and texts are held here in metres, and each view takes its own
// copy in TakeMissionOverlays.
ChartOverlays g_missionOverlays;
} // namespace

// Replaces the shared set only. A view that already exists keeps its own lists until its
// TakeMissionOverlays runs again.
void SetMissionChartOverlays(ChartOverlays overlays) { g_missionOverlays = std::move(overlays); }
const ChartOverlays& MissionChartOverlays() { return g_missionOverlays; }

// Finds a free place for a label by moving it down past each label it overlaps, never sideways.
// With labels at (0,0)-(50,10) and (0,10)-(50,20) placed, a 40 x 10 label wanted at (5,3) moves to
// y 10, then to y 20, and stays there.
GxPoint StackLabel(const std::vector<GxRect>& placed, int32_t x, int32_t y, int32_t w, int32_t h)
{
    // Each placed label can push it down once at most.
    for (size_t pass = 0; pass <= placed.size(); ++pass) {
        // The comparisons are strict, so labels that only share an edge do not overlap. Without
        // that, a label moved to another's bottom edge would still hit it.
        const auto overlaps = [&](const GxRect& r) { return x < r.right && r.left < x + w && y < r.bottom && r.top < y + h; };
        const auto hit = std::find_if(placed.begin(), placed.end(), overlaps);
        if (hit == placed.end())
            break;
        // y only grows, and a label now above this one cannot be hit again, which is what bounds
        // the number of passes.
        y = hit->bottom;
    }
    return GxPoint{x, y};
}

// Walks the leg from start to end and stops at the first sample that is land or too shallow.
// Heights are negative under water. samples may be null; otherwise it receives the number of
// heights asked for, also when the leg is refused.
bool IsPathNavigable(const std::function<double(double, double)>& elevation, double x0, double y0, double x1,
                     double y1, double requiredDepth, int32_t* samples)
{
    const double length = std::hypot(x1 - x0, y1 - y0);
    // One sample every 50 m; a leg of no length samples both of its ends.
    const double step = length > 0 ? 1.0 / (length * 0.02) : 1.0;
    int32_t n = 0;
    for (double t = 0;;) {
        // t runs from 0 to 1 along the leg. A leg of 120 m has a step of 1 / 2.4, so it samples t
        // = 0, 0.417, 0.833 and 1.
        const double e = elevation(x0 + t * (x1 - x0), y0 + t * (y1 - y0));
        ++n;
        if (samples)
            *samples = n;
        // A height of 0 counts as land. Water exactly as deep as required is accepted.
        if (e >= 0 || -e < requiredDepth)
            return false;
        if (t >= 1)
            return true;
        // The last step is cut to exactly 1, so the end of the leg is sampled whatever its length
        // and the loop is sure to finish.
        t = t + step > 1 ? 1 : t + step;
    }
}

NtdsMapView::NtdsMapView(BaseWindow* parent, int32_t id, int32_t x, int32_t y, int32_t w, int32_t h,
                         const MapGrid* grid, ChartTerrain* terrain, NtdsMapWorld world, Font* mapFont)
    : ChartWindow(parent, id, x, y, w, h, grid, 0, nullptr, 0, 1, terrain), m_world(std::move(world)), m_font(mapFont)
{
    // TableSin and TableCos, used for bearing lines and course leaders, read the table this fills.
    InitCosineTable();
    SetPalette(3);
    edgeMargin = 3;
    // The chart fills the screen: its edges scroll it.
    screenEdgeMode = 1;
    if (layer) {
        // The archive is chosen only while the three images load. The push and the pop must stay
        // paired so that the earlier choice comes back.
        GxArchiveReader* archives = layer->Services().archive;
        if (archives) {
            archives->PushArchive();
            archives->SelectArchive("ntds");
        }
        // Without a layer the images stay unset, and the drawing code tests each one before using
        // it. The destructor hands them back to the same layer.
        m_symbols = layer->LoadImage("Ntds2Dsm.bmp", kGxImageMemory, nullptr);
        m_greySymbols = layer->LoadImage("Ntds2Dgrey.bmp", kGxImageMemory, nullptr);
        m_selection = layer->LoadImage("Select32.bmp", kGxImageMemory, nullptr);
        if (archives)
            archives->PopArchive();
    }
    // Comes last because it needs m_font to measure the texts and the chart's grid to convert the
    // lines.
    TakeMissionOverlays();
}

// Copies the shared overlays into this view. Lines are turned from metres into cells once, here,
// and one with an end that does not convert is left out. Texts keep their position in metres and
// are converted each time they are drawn.
void NtdsMapView::TakeMissionOverlays()
{
    m_missionLines.clear();
    m_missionTexts.clear();
    for (const MapViewState::Line& l : g_missionOverlays.lines) {
        MapViewState::Line cells;
        if (Grid() && MetresToCell(l.x1, l.y1, &cells.x1, &cells.y1) && MetresToCell(l.x2, l.y2, &cells.x2, &cells.y2))
            m_missionLines.push_back(cells);
    }
    // Taken by value, since the measured size is written into the copy while the shared list stays
    // as it is.
    for (MapViewState::Text t : g_missionOverlays.texts) {
        GxPoint size{0, 0};
        if (m_font && !t.text.empty())
            m_font->MeasureText(t.text.c_str(), static_cast<int32_t>(t.text.size()), &size);
        // The size is kept with the text so that the in-view test need not measure it every frame.
        // It stays 0 x 0 for an empty text or when there is no font.
        t.width = size.x;
        t.height = size.y;
        m_missionTexts.push_back(std::move(t));
    }
}

// Clears the switches as well as the lists, so a later ViewState saves the overlays as absent and
// not shown.
void NtdsMapView::DropMissionOverlays()
{
    m_showMissionLines = m_showMissionTexts = 0;
    m_missionLines.clear();
    m_missionTexts.clear();
}

void NtdsMapView::ToggleMissionLines()
{
    m_showMissionLines ^= 1;
    InvalidateThisWin();
}

void NtdsMapView::ToggleMissionTexts()
{
    m_showMissionTexts ^= 1;
    InvalidateThisWin();
}

// Puts the reference point at the middle of the grid. An axis that wraps counts one cell fewer:
// 100 columns give 50 without wrapping and 49.5 with it.
void NtdsMapView::UseViewReference()
{
    // Pixels come through the chart's reference point, which the chart itself moves to this
    // frame's view only as it draws its own items, after the symbols: without this they would
    // be placed with the view of the frame before.
    if (const MapGrid* g = Grid())
        SetReferencePoint(0.5 * (g->wrapX ? g->cols - 1 : g->cols), 0.5 * (g->wrapY ? g->rows - 1 : g->rows));
}

// Gathers what DrawMissionOverlays has to draw, in view pixels. Each OverlayText points into
// m_missionTexts, so the results hold only until that list changes. Without a grid both lists come
// back empty.
void NtdsMapView::MissionOverlaysInView(std::vector<GxRect>* lines, std::vector<OverlayText>* texts)
{
    lines->clear();
    texts->clear();
    if (!Grid())
        return;
    UseViewReference();
    GxRect view{};
    GetViewRect(&view);
    constexpr double kFarthestPixel = 1e9;
    if (m_showMissionLines)
        for (const MapViewState::Line& l : m_missionLines) {
            double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
            GridToView(l.x1, l.y1, &x1, &y1, 0);
            GridToView(l.x2, l.y2, &x2, &y2, 0);
            // A saved line may lie anywhere: only ends an int holds are drawn.
            if (!(std::fabs(x1) <= kFarthestPixel && std::fabs(y1) <= kFarthestPixel && std::fabs(x2) <= kFarthestPixel &&
                  std::fabs(y2) <= kFarthestPixel))
                continue;
            // Line ends are rounded to the nearest pixel, while ChartPixelOf cuts toward zero for
            // symbols and texts.
            const auto round = [](double v) { return static_cast<int32_t>(std::lround(v)); };
            // The rectangle serves as a pair of end points, so left may be greater than right and
            // top greater than bottom. Code that reads it must not treat it as an ordered
            // rectangle.
            const GxRect line{round(x1), round(y1), round(x2), round(y2)};
            if (SegmentTouchesRect(line.left, line.top, line.right, line.bottom, view.left, view.top, view.right, view.bottom))
                lines->push_back(line);
        }
    if (m_showMissionTexts)
        for (const MapViewState::Text& t : m_missionTexts) {
            int32_t px = 0, py = 0;
            if (t.text.empty() || !WorldToPixel(t.x, t.y, &px, &py))
                continue;
            // Summed in 64 bits because px may be as large as 1e9 and the width comes with the
            // text. The sums are narrowed only after they are known to fit.
            const int64_t right = int64_t{px} + t.width, bottom = int64_t{py} + t.height;
            if (right <= INT32_MAX && bottom <= INT32_MAX &&
                SegmentTouchesRect(px, py, static_cast<int32_t>(right), static_cast<int32_t>(bottom), view.left, view.top, view.right,
                                   view.bottom))
                texts->push_back({px, py, &t});
        }
}

void NtdsMapView::DrawMissionOverlays(GxImage3* surface)
{
    if (!layer)
        return;
    std::vector<GxRect> lines;
    std::vector<OverlayText> texts;
    // The lines need no font and are drawn even when there is none; the texts are then skipped.
    MissionOverlaysInView(&lines, &texts);
    layer->SetPenWidth(1);
    layer->SetColor(0xFFFFFF);
    for (const GxRect& l : lines)
        layer->DrawLine(surface, l.left, l.top, l.right, l.bottom);
    if (!m_font)
        return;
    for (const OverlayText& t : texts) {
        m_font->SetColor(static_cast<uint32_t>(t.text->colour));
        m_font->DrawText(surface, t.x, t.y, t.text->text.c_str(), static_cast<int32_t>(t.text->text.size()));
    }
}

NtdsMapView::~NtdsMapView()
{
    // A route tool or a waypoint drag may still have the timer running when the view goes.
    StopEdgeScrollTimer();
    if (layer) {
        layer->FreeImage(m_symbols);
        layer->FreeImage(m_greySymbols);
        layer->FreeImage(m_selection);
    }
}

bool NtdsMapView::WorldToPixel(double x, double y, int32_t* px, int32_t* py) { return ChartPixelOf(*this, x, y, px, py); }

// The view's own pixels, with the origin at its top left corner, the same space as the symbol
// positions.
void NtdsMapView::GetViewRect(GxRect* rect) const { *rect = GxRect{0, 0, viewW, viewH}; }

// Sets the pixel position of each object's symbol for this frame, and for an unfixed contact also
// its bearing line. It runs before any drawing, because marks and lines use the symbol positions
// of other objects. An object that cannot be placed keeps the position it had.
void NtdsMapView::PlaceObjects()
{
    if (!m_world.objects || !Grid())
        return;
    m_world.objects->ForEach([&](TacticalObject& o) {
        const int32_t kind = o.MapKind();
        if (MapObjectList::KindMatches(kind, MapObjectList::kUserMarks)) {
            int32_t px = 0, py = 0;
            if (WorldToPixel(o.GetX(), o.GetY(), &px, &py))
                o.SetSymbolPosition(px, py);
            return;
        }
        // An object whose kind fits neither mask is not placed. The truth view widens the first
        // mask from 2 to 3.
        if (!MapObjectList::KindMatches(kind, m_world.truthView ? 3 : 2) && !MapObjectList::KindMatches(kind, 14))
            return;
        int32_t px = 0, py = 0;
        if (!IsUnfixedContact(o)) {
            if (WorldToPixel(o.GetX(), o.GetY(), &px, &py))
                o.SetSymbolPosition(px, py);
            return;
        }
        auto* contact = dynamic_cast<ContactTrack*>(&o);
        int slot = 0;
        // A contact without a sample has no bearing to draw from, so its earlier record and symbol
        // position stay as they were.
        const ContactSample* s = contact ? contact->NewestSample(&slot) : nullptr;
        if (!s)
            return;
        BearingLine line;
        line.originX = s->sensorX;
        line.originY = s->sensorY;
        line.slot = slot;
        line.bearing = s->bearing;
        line.course = s->value1;
        line.speed = s->value2;
        // A range in the sample wins. Without one the line is 37000 m if the sensor that made the
        // sample is in state 3, and 18000 m otherwise or when no sensorState is given.
        line.length = s->range > 0 ? s->range
                      : m_world.sensorState && m_world.sensorState(s->mount) == 3 ? kLongLine
                                                                                 : kPlainLine;
        // Bearings run clockwise from north, so sine goes with east (x) and cosine with north (y).
        // A line due east adds its whole length to x and nothing to y.
        line.endX = line.originX + TableSin(line.bearing) * line.length;
        line.endY = line.originY + TableCos(line.bearing) * line.length;
        uint8_t record[TacticalObject::kExtraRecordSize];
        PackBearingLine(line, record);
        // DrawTacticalObjects, DrawTacticalObject and command 1087 read the line back from this
        // record. The record is in metres, so it holds at any zoom, and the symbol itself goes to
        // the far end of the line.
        o.SetExtraRecord(record);
        // Both ends through the chart's own metres-to-cells, so the line is right on any grid.
        if (WorldToPixel(line.endX, line.endY, &px, &py))
            o.SetSymbolPosition(px, py);
    });
}

// Decides what is drawn this frame and records on each object whether it is on the map. It relies
// on PlaceObjects having run for the same view.
void NtdsMapView::DrawTacticalObjects(GxImage3* surface)
{
    if (!m_world.objects || !layer)
        return;
    GxRect r{};
    GetViewRect(&r);
    const TacticalObject::MapRect rect{r.left, r.top, r.right, r.bottom};
    // Labels are stacked only against those of the same frame. Kept over, the old places would
    // push every label further down with each redraw.
    m_labels.clear();
    layer->SetPenWidth(1);
    m_world.objects->ForEach([&](TacticalObject& o) {
        // User marks have filters of their own and go through DrawMark. They start as not on the
        // map, and DrawMark sets the flag for those it shows.
        if (auto* mark = MapObjectList::KindMatches(o.MapKind(), MapObjectList::kUserMarks) ? dynamic_cast<MapMark*>(&o) : nullptr) {
            o.ApplyMapFilters();
            o.SetOnMap(false);
            if (!o.Filtered())
                DrawMark(surface, *mark);
            return;
        }
        if (!o.IsVisibleOnMap(rect, m_world.truthView, m_world.hideDead))
            return;
        // An unfixed contact has two things to show, its symbol at the far end and the line back
        // to the sensor, so each is tested against the view.
        if (IsUnfixedContact(o) && o.RangeCircle() <= 0) {
            o.SetOnMap(false);
            if (o.SymbolX() >= r.left && o.SymbolX() <= r.right && o.SymbolY() >= r.top && o.SymbolY() <= r.bottom) {
                o.SetOnMap(true);
            } else {
                const uint8_t* extra = o.ExtraRecord();
                int32_t ox = 0, oy = 0;
                if (!extra)
                    return;
                const BearingLine line = UnpackBearingLine(extra);
                // The symbol is outside the view, but the line may still cross it. The contact is
                // then drawn while it stays marked as not on the map.
                if (!WorldToPixel(line.originX, line.originY, &ox, &oy) ||
                    !SegmentTouchesRect(ox, oy, o.SymbolX(), o.SymbolY(), r.left, r.top, r.right, r.bottom))
                    return;
            }
        }
        DrawTacticalObject(surface, o);
    });
}

// Draws one object in layers, later parts over earlier ones: course leader, symbol, bearing line,
// selection frame, label, range circle and trail. The symbol's pixel and the extra record must
// already be this frame's.
void NtdsMapView::DrawTacticalObject(GxImage3* surface, TacticalObject& o)
{
    const int32_t a = o.SymbolX(), b = o.SymbolY();
    const bool hitMark = o.HitMarkUntil() > 0;
    const bool unfixed = IsUnfixedContact(o);
    const uint8_t* extra = o.ExtraRecord();
    const BearingLine line = unfixed && extra ? UnpackBearingLine(extra) : BearingLine{};
    // While a hit mark is set there is no course leader, and the symbol comes from the normal
    // sheet even if the object is highlighted.
    if (!hitMark) {
        // An unfixed contact takes speed and course from the sample packed in its bearing line,
        // not from the object.
        const double speed = unfixed ? line.speed : std::fabs(o.GetSpeed());
        const double course = unfixed ? line.course : o.GetCourse();
        const int32_t L = LeaderLength(speed);
        const int32_t dx = static_cast<int32_t>(std::trunc(L * TableSin(course)));
        // Negated because pixels grow downward and north is up. A boat at 8 knots heading east
        // gets a leader of 16 pixels to the right and none down.
        const int32_t dy = static_cast<int32_t>(std::trunc(-(L * TableCos(course))));
        layer->SetPenWidth(1);
        // The black line one pixel right and down is a shadow that keeps the coloured one readable
        // on any chart colour. It has to be drawn first. The bearing line and the range circle do
        // the same.
        layer->SetColor(0);
        layer->DrawLine(surface, a + 1, b + 1, a + dx + 1, b + dy + 1);
        layer->SetColor(TacticalColour(o.Colour()));
        layer->DrawLine(surface, a, b, a + dx, b + dy);
    }
    GxImage3* sheet = o.IsHighlighted() && !hitMark ? m_greySymbols : m_symbols;
    // A negative column or row means the object has no symbol. The offset of 7 sets the 16-pixel
    // cell about the object's point.
    if (sheet && o.SymbolColumn() >= 0 && o.SymbolRow() >= 0)
        layer->DrawImage(sheet, o.SymbolColumn(), o.SymbolRow(), 16, 16, surface, a - 7, b - 7, true, 1.0f);
    if (unfixed && extra) {
        int32_t ox = 0, oy = 0;
        if (WorldToPixel(line.originX, line.originY, &ox, &oy)) {
            layer->SetPenWidth(1);
            layer->SetColor(0);
            layer->DrawLine(surface, a + 1, b + 1, ox + 1, oy + 1);
            layer->SetColor(BearingLineColour(line.slot));
            layer->DrawLine(surface, a, b, ox, oy);
        }
    }
    if (o.Selected() && m_selection)
        layer->DrawImage(m_selection, 0, 0, m_selection->width, m_selection->height, surface,
                         a - m_selection->width / 2 + 1, b - m_selection->height / 2 + 1, true, 1.0f);
    std::string text;
    if (showNames)
        text = o.GetPlatformName();
    // The label is added for contacts and for objects the player has named. With names on it reads
    // "Name (Label)", and with names off or empty the label stands alone.
    if (showLabels && (o.MapKind() == TacticalObject::kContact || o.HasPlayerName()))
        text = text.empty() ? std::string(o.GetLabel()) : text + " (" + o.GetLabel() + ")";
    if (!text.empty() && m_font) {
        GxPoint size{0, 0};
        m_font->MeasureText(text.c_str(), static_cast<int32_t>(text.size()), &size);
        // Starts three pixels right and below the symbol and moves down past the labels already
        // drawn this frame. The place is recorded at once so that the next object's label avoids
        // it.
        const GxPoint at = StackLabel(m_labels, a + 3, b + 3, size.x, size.y);
        m_labels.push_back(GxRect{at.x, at.y, at.x + size.x, at.y + size.y});
        m_font->SetColor(0xFFFFFF);
        m_font->DrawText(surface, at.x, at.y, text.c_str(), static_cast<int32_t>(text.size()));
    }
    if (o.RangeCircle() > 0) {
        // The radius is in metres: drawn at its distance in this view's pixels.
        int32_t ex = 0, ey = 0;
        // Projects a point one radius north of the object and measures the pixel distance to it,
        // so the circle follows the zoom. If that point cannot be placed, no circle is drawn.
        if (WorldToPixel(o.GetX(), o.GetY() + o.RangeCircle(), &ex, &ey)) {
            int32_t cx = 0, cy = 0;
            WorldToPixel(o.GetX(), o.GetY(), &cx, &cy);
            const int32_t R = static_cast<int32_t>(std::hypot(ex - cx, ey - cy));
            layer->SetColor(0);
            layer->DrawCircle(surface, a + 1, b + 1, R);
            layer->SetColor(0xFFFFFF);
            layer->DrawCircle(surface, a, b, R);
        }
    }
    if (!unfixed && TrailShown(o) && o.HasTrail() && !o.Trail().empty()) {
        layer->SetColor(TacticalColour(o.Colour()));
        layer->SetPenWidth(2);
        for (const auto& p : o.Trail()) {
            int32_t px = 0, py = 0;
            // Points outside the view are skipped one by one, so the part of a trail that is in
            // view still shows.
            if (WorldToPixel(p.x, p.y, &px, &py) && px >= 0 && py >= 0 && px <= viewW && py <= viewH)
                layer->DrawPoint(surface, px, py);
        }
        layer->SetPenWidth(1);
    }
}

// The other plot's switch is flipped too, not set to this view's value, so two views that differ
// go on differing. The test against this keeps a view that is itself the current plot from
// flipping twice, which would change nothing.
void NtdsMapView::ToggleLabels()
{
    showLabels = !showLabels;
    if (NavPlot* plot = NavPlot::Current(); plot && plot != this) {
        plot->showLabels = !plot->showLabels;
        plot->InvalidateThisWin();
    }
    InvalidateThisWin();
}

void NtdsMapView::ToggleNames()
{
    showNames = !showNames;
    if (NavPlot* plot = NavPlot::Current(); plot && plot != this) {
        plot->showNames = !plot->showNames;
        plot->InvalidateThisWin();
    }
    InvalidateThisWin();
}

bool NtdsMapView::TrailShown(const TacticalObject& object) const { return object.TrailShown(); }

void NtdsMapView::ToggleTrail(TacticalObject& object)
{
    // The switch lives on the object, not on this view, so it holds wherever that object's trail
    // is asked about.
    object.SetTrailShown(!object.TrailShown());
    InvalidateThisWin();
}

void NtdsMapView::OnAttackPointClick(int32_t x, int32_t y)
{
    toolMode = kNoTool;
    // The request is taken out of the member before it is called, so it runs at most once even if
    // the call leads back into this view. A click that gives no position in metres still uses up
    // the tool and the request.
    std::function<void(double, double)> request = std::move(m_attackPoint);
    m_attackPoint = nullptr;
    double column = 0, row = 0, mx = 0, my = 0;
    PixelToGrid(x, y, &column, &row);
    if (!request || !CellToMetres(column, row, &mx, &my))
        return;
    request(mx, my);
    // The point stays on the chart as a note, named after what it was asked for.
    auto* mark = new TextMark(mx, my);
    const std::string name = m_attackPointName.empty() ? std::string() : "(" + m_attackPointName + ")";
    m_attackPointName.clear();
    const char* format = GetText(1281);
    char text[128];
    // The text table supplies the format, and "%s" stands in when it is null or empty. The result
    // is cut to fit the buffer, at most 127 characters and the terminator.
    std::snprintf(text, sizeof text, format && format[0] ? format : "%s", name.c_str());
    mark->SetText(text);
}

void NtdsMapView::CentreOnMetres(double x, double y, int32_t steps)
{
    double column = 0, row = 0;
    // A position that is not finite, or that the chart cannot convert, leaves the view where it
    // is. The zoom passed on is the one last asked for, so centring does not undo a zoom under
    // way.
    if (std::isfinite(x) && std::isfinite(y) && MetresToCell(x, y, &column, &row))
        MoveView(column, row, RequestedZoom(), steps, 0);
}

void NtdsMapView::FollowOwnShip()
{
    if (!followOwnShip || !m_world.ownShip)
        return;
    if (TacticalObject* own = m_world.ownShip())
        CentreOnMetres(own->GetX(), own->GetY(), defaultMoveSteps);
}

// Turning it on without an own ship changes nothing. While following, edge scrolling is off, since
// the next frame would pull the view back to the ship anyway.
void NtdsMapView::SetFollowOwnShip(bool on)
{
    if (on) {
        TacticalObject* own = m_world.ownShip ? m_world.ownShip() : nullptr;
        if (!own)
            return;
        // Remembered only on the way from off to on. A second call while following would otherwise
        // store the 0 set below, and edge scrolling would never come back.
        if (!followOwnShip)
            m_edgeScrollBeforeFollow = edgeScrollEnabled != 0;
        followOwnShip = true;
        edgeScrollEnabled = 0;
        CentreOnMetres(own->GetX(), own->GetY(), 1);
        return;
    }
    // Restored only if following was on, so switching off twice does not overwrite a later change
    // to edge scrolling.
    if (followOwnShip)
        edgeScrollEnabled = m_edgeScrollBeforeFollow ? 1 : 0;
    followOwnShip = false;
    dragging = 0;
}

// Handles the map's own commands and passes the rest to the chart. A hidden view takes none and
// returns 0.
int32_t NtdsMapView::DoCommand(int32_t command)
{
    if (!visible)
        return 0;
    if (toolMode != kNoTool) {
        // Asking to measure while already measuring ends the tool: the command is turned into the
        // cancel command, 1054.
        if (command == kChartMeasure && toolMode == kMeasure)
            command = 1054;
        // While a tool is active only zoom and pan, 1019, cancel and the two centring commands go
        // on. Anything else is swallowed and reported as handled, so no second tool can start over
        // the first.
        const bool carried = (command >= kChartZoomIn && command <= kChartPanRight) || command == 1019 || command == 1054
                             || command == 1086 || command == 1087;
        if (!carried)
            return 1;
    }
    TacticalObject* own = m_world.ownShip ? m_world.ownShip() : nullptr;
    const bool ownAlive = own && own->MapKind() == TacticalObject::kOwnShip;
    switch (command) {
    case kChartMeasure:
        toolMode = kMeasure;
        return ChartWindow::DoCommand(command);
    case 1040:
        PlaceTextMarkAtPointer();
        return 1;
    case 1041:
        SetTool(kRangeRing);
        return 1;
    case 1042:
        RemoveSelectedMark();
        return 1;
    case 1054:
        CancelTool();
        return 1;
    case 1055:
        // A new route: the old one goes first.
        if (ownAlive) {
            if (m_world.ownerCommand)
                m_world.ownerCommand(8075, 0);
            SetTool(kRoute);
        }
        return 1;
    case 1056:
        if (ownAlive) {
            // 8076 goes to the owner only when ownerRouteLayer is given and answers true; the
            // waypoint tool starts either way.
            if (m_world.ownerCommand && m_world.ownerRouteLayer && m_world.ownerRouteLayer())
                m_world.ownerCommand(8076, 0);
            SetTool(kWaypoint);
        }
        return 1;
    case 1086:
        if (own)
            CentreOnMetres(own->GetX(), own->GetY(), defaultMoveSteps);
        return 1;
    case 1087: {
        TacticalObject* o = m_world.objects ? m_world.objects->FindSelected(MapObjectList::kEverything) : nullptr;
        if (!o)
            return 1;
        if (!o->IsDeleted()) {
            // An object with a fix is centred directly. Without one, only a contact that has a
            // packed bearing line moves the view.
            CentreOnMetres(o->GetX(), o->GetY(), defaultMoveSteps);
        } else if (const uint8_t* record = dynamic_cast<ContactTrack*>(o) ? o->ExtraRecord() : nullptr) {
            // No fix: the far end of the bearing line the chart last drew for it.
            const BearingLine line = UnpackBearingLine(record);
            CentreOnMetres(line.endX, line.endY, defaultMoveSteps);
        }
        return 1;
    }
    case 1088:
        SetFollowOwnShip(!followOwnShip);
        return 1;
    default:
        return ChartWindow::DoCommand(command);
    }
}

void NtdsMapView::DrawBody(GxImage3* surface)
{
    // The view moves before anything is drawn: the chart, the symbols placed on it and the lines
    // drawn from them all take this frame's view.
    FollowOwnShip();
    ChartWindow::DrawBody(surface);
}

// The order matters: the reference point, then the placing, then the drawing that uses the placed
// pixels. The chart draws its own items next, and the rubber band goes over everything.
void NtdsMapView::DrawObjectsWrapped(GxImage3* target)
{
    UseViewReference();
    PlaceObjects();
    if (layer) {
        layer->PushDrawState();
        DrawTacticalObjects(target);
        DrawMissionOverlays(target);
        layer->PopDrawState();
    }
    ChartWindow::DrawObjectsWrapped(target);
    int32_t fx = 0, fy = 0;
    if (layer && HasRubberBand() && (toolMode == kRoute || toolMode == kWaypoint) && RubberBandStart(&fx, &fy)) {
        layer->PushDrawState();
        layer->SetPenWidth(1);
        layer->SetColor(0x0000FF);
        layer->DrawLine(target, fx, fy, m_rubberTo.x, m_rubberTo.y);
        layer->PopDrawState();
    }
}

// The band starts at the last waypoint or, before there is one, at the own ship's symbol. With
// neither it returns false and no band is drawn.
bool NtdsMapView::RubberBandStart(int32_t* x, int32_t* y)
{
    if (RouteMark* last = GetLastWaypoint())
        return WorldToPixel(last->GetX(), last->GetY(), x, y);
    TacticalObject* own = m_world.ownShip ? m_world.ownShip() : nullptr;
    if (!own)
        return false;
    *x = own->SymbolX();
    *y = own->SymbolY();
    return true;
}

void NtdsMapView::StartEdgeScrollTimer()
{
    // Any running timer is stopped first, so m_edgeTimer is always the only one and can be stopped
    // later.
    StopEdgeScrollTimer();
    m_edgeTimer = StartTimer(kEdgeScrollTimer, 1);
}

void NtdsMapView::StopEdgeScrollTimer()
{
    if (m_edgeTimer)
        StopTimer(m_edgeTimer);
    m_edgeTimer = nullptr;
}

void NtdsMapView::WMTimer(TimerEvent* event, uintptr_t userData)
{
    // Both the id and the event must match, so a tick from a timer already replaced does not
    // scroll.
    if (userData == kEdgeScrollTimer && event == m_edgeTimer) {
        EdgeScrollStep(PointerInView());
        return;
    }
    ChartWindow::WMTimer(event, userData);
}

// Runs on the timer so that the chart goes on scrolling while the pointer rests at an edge and
// sends no moves. Scrolling comes first, then a dragged waypoint is put under the pointer in the
// moved view.
void NtdsMapView::EdgeScrollStep(GxPoint p)
{
    if (edgeScrollEnabled)
        ScrollAtEdge(p, 1);
    if (toolMode == kRoute || toolMode == kWaypoint)
        UpdateRubberBand(p.x, p.y);
    else if (toolMode == kWaypointDrag)
        DragWaypointTo(p.x, p.y);
}

RouteMark* NtdsMapView::DraggedWaypoint() const
{
    // The waypoint is held by serial and looked up each time, so one removed during the drag gives
    // null and not a stale pointer. -1 means no drag.
    if (m_draggedSerial < 0 || !m_world.objects)
        return nullptr;
    return dynamic_cast<RouteMark*>(m_world.objects->Find(m_draggedSerial));
}

// Moves the waypoint with the pointer without testing depth or land. The test is made once, when
// the button is released.
void NtdsMapView::DragWaypointTo(int32_t x, int32_t y)
{
    RouteMark* mark = DraggedWaypoint();
    double column = 0, row = 0, mx = 0, my = 0;
    if (!mark || !Grid())
        return;
    PixelToGrid(x, y, &column, &row);
    if (!CellToMetres(column, row, &mx, &my))
        return;
    mark->MoveTo(mx, my);
    InvalidateThisWin();
}

bool NtdsMapView::BeginWaypointDrag(int32_t x, int32_t y)
{
    TacticalObject* o = m_world.objects ? m_world.objects->FindAt({x, y}, TacticalObject::kRouteWaypoint) : nullptr;
    if (!o)
        return false;
    m_world.objects->SelectAt({x, y}, MapObjectList::kEverything);
    TacticalObject* selected = m_world.objects->FindSelected(MapObjectList::kEverything);
    // Several objects may lie under the pointer. The drag is prepared only if the waypoint is the
    // one that got selected, because SetTool drags the selected object.
    if (!selected || selected->Serial() != o->Serial())
        return false;
    m_pressPoint = GxPoint{x, y};
    // Only a press so far. WMMouseMove turns it into a drag once the pointer has moved more than
    // three pixels, so a plain click just selects.
    m_dragPending = true;
    return true;
}

// A moved waypoint changes two legs, the one that reaches it and the one that leaves it, so the
// spot and both legs have to pass. The first waypoint is reached from the own ship, and the last
// has no leg after it.
bool NtdsMapView::CheckDraggedWaypoint(RouteMark& mark, int32_t x, int32_t y)
{
    double mx = 0, my = 0, fromX = 0, fromY = 0;
    if (!WaypointSpotAt(x, y, &mx, &my))
        return false;
    if (LegStart(mark.Previous(), &fromX, &fromY) && !LegNavigable(fromX, fromY, mx, my))
        return false;
    RouteMark* next = mark.Next();
    return !next || LegNavigable(mx, my, next->GetX(), next->GetY());
}

void NtdsMapView::WMLButtonUp(int32_t x, int32_t y)
{
    m_dragPending = false;
    if (toolMode != kWaypointDrag) {
        ChartWindow::WMLButtonUp(x, y);
        return;
    }
    RouteMark* mark = DraggedWaypoint();
    // Looked up and checked before m_draggedSerial is cleared below, since both steps need the
    // serial. A drop that fails the check puts the waypoint back where SetTool remembered it, and
    // the helm is not told.
    const bool kept = mark && CheckDraggedWaypoint(*mark, x, y);
    if (kept)
        DragWaypointTo(x, y);
    else if (mark)
        mark->RestorePosition();
    EndRouteTool();
    m_draggedSerial = -1;
    toolMode = kNoTool;
    InvalidateThisWin();
    if (kept && m_world.sendRouteToHelm)
        m_world.sendRouteToHelm(2);
}

void NtdsMapView::UpdateRubberBand(int32_t x, int32_t y)
{
    if (m_rubberTo.x == x && m_rubberTo.y == y)
        return;
    m_rubberTo = GxPoint{x, y};
    InvalidateThisWin();
}

void NtdsMapView::WMMouseMove(int32_t x, int32_t y)
{
    if (const char* cursor = ToolCursor(toolMode); cursor && layer)
        layer->SetCursor(cursor, true);
    if (toolMode == kRoute || toolMode == kWaypoint) {
        if (edgeScrollEnabled)
            ScrollAtEdge(GxPoint{x, y}, 1);
        UpdateRubberBand(x, y);
    } else if (toolMode == kWaypointDrag) {
        DragWaypointTo(x, y);
    } else if (toolMode == kNoTool && m_dragPending && (std::abs(x - m_pressPoint.x) > 3 || std::abs(y - m_pressPoint.y) > 3)) {
        // The move must exceed three pixels on one axis: from (100, 100), (103, 102) is still a
        // click and (104, 100) starts the drag.
        SetTool(kWaypointDrag);
    }
    ChartWindow::WMMouseMove(x, y);
}

void NtdsMapView::EndRouteTool()
{
    // Released only if this view holds the capture, so another window's capture is left alone.
    if (GetCaptureWindow() == this)
        ReleaseCaptureWindow();
    StopEdgeScrollTimer();
    // Tested before the end point is reset below, because afterwards nothing would tell that a
    // band is on screen and has to be erased.
    if (HasRubberBand())
        InvalidateThisWin();
    m_rubberTo = GxPoint{kNoRubberBand, kNoRubberBand};
}

int32_t NtdsMapView::PointerInfoTop() const
{
    // Above the rows the task bar covers, with the scale bar under it.
    const int32_t fh = infoFont ? std::max(1, infoFont->GetDefaultHeight()) : 0;
    // Six text lines above the bottom of the view: with a font 12 pixels high and no covered rows
    // that is 72 pixels up, before the shadow offset is added.
    return viewH + textShadowOffsetY - 6 * fh - coveredBottom;
}

const char* ToolCursor(int32_t tool)
{
    switch (tool) {
    case NtdsMapView::kRangeRing:
    case NtdsMapView::kRangeCircle: return "rngcircle.bmp";
    case NtdsMapView::kCourse: return "position.bmp";
    case NtdsMapView::kRoute:
    case NtdsMapView::kWaypoint: return "waypoint.bmp";
    case NtdsMapView::kTextMark: return "cross.bmp";
    case NtdsMapView::kAttackPoint: return "attackpt.bmp";
    default: return nullptr;
    }
}

// Does nothing unless SetTool saved a cursor, so it can be called at the end of any tool, and
// twice over. An empty saved name falls back to the arrow.
void NtdsMapView::RestoreToolCursor()
{
    if (!m_cursorSaved)
        return;
    m_cursorSaved = false;
    if (layer)
        layer->SetCursor(m_savedCursor.empty() ? "arrow.bmp" : m_savedCursor.c_str(), true);
    m_savedCursor.clear();
}

// Starts a tool only when none is active. kMeasure is refused because DoCommand starts it together
// with the chart's own measuring.
bool NtdsMapView::SetTool(int32_t tool)
{
    if (toolMode != kNoTool || tool <= kNoTool || tool > kAttackPoint || tool == kMeasure)
        return false;
    if (tool == kWaypointDrag) {
        // Only the selected route waypoint is dragged.
        TacticalObject* o = m_world.objects ? m_world.objects->FindSelected(MapObjectList::kEverything) : nullptr;
        auto* mark = dynamic_cast<RouteMark*>(o);
        if (!mark)
            return false;
        // Remembered before the first move, so that a cancelled or refused drag can put the
        // waypoint back.
        mark->RememberPosition();
        m_draggedSerial = mark->Serial();
        m_dragPending = false;
        toolMode = kWaypointDrag;
        SetCaptureWindow(this);
        StartEdgeScrollTimer();
        return true;
    }
    toolMode = tool;
    m_clickStage = 0;
    if (layer && ToolCursor(tool)) {
        // No tool was active, so this is the cursor from before any tool and not another tool's.
        m_savedCursor = layer->GetCursorName();
        m_cursorSaved = true;
        layer->SetCursor(ToolCursor(tool), true);
    }
    if (tool == kRoute || tool == kWaypoint) {
        const GxPoint p = PointerInView();
        // Gives the band an end at once, without waiting for the first mouse move.
        UpdateRubberBand(p.x, p.y);
        SetCaptureWindow(this);
        StartEdgeScrollTimer();
    }
    return true;
}

// Ends whatever tool is active and undoes what it left half done. It is also how a route is
// finished: the waypoints already placed stay, and the route goes to the helm.
void NtdsMapView::CancelTool()
{
    const int32_t was = toolMode;
    // The ring and circle tools start the chart's measuring line only at their first click, so
    // before that there is nothing to end.
    if (was == kMeasure || ((was == kRangeRing || was == kRangeCircle) && m_clickStage == 1))
        EndMeasure();
    EndRouteTool();
    // Must come before the serial is cleared, since the waypoint is found through it.
    if (RouteMark* dragged = DraggedWaypoint())
        dragged->RestorePosition();
    m_draggedSerial = -1;
    m_dragPending = false;
    m_clickStage = 0;
    m_circleTarget = -1;
    toolMode = kNoTool;
    RestoreToolCursor();
    m_attackPoint = nullptr;
    if (was == kRoute && m_world.sendRouteToHelm)
        m_world.sendRouteToHelm(1);
}

bool NtdsMapView::EndToolByRightClick()
{
    if (toolMode == kNoTool)
        return false;
    DoCommand(1054);
    return true;
}

void NtdsMapView::WMRButtonDown(int32_t x, int32_t y)
{
    if (!EndToolByRightClick())
        ChartWindow::WMRButtonDown(x, y);
}

void NtdsMapView::OnCourseClick(int32_t x, int32_t y)
{
    TacticalObject* own = m_world.ownShip ? m_world.ownShip() : nullptr;
    // The course is taken on the screen, from the own ship's symbol to the click. The tool ends
    // even if there is no ship or nobody to take the order.
    if (own && m_world.orderCourse)
        m_world.orderCourse(CourseTowardClick(own->SymbolX(), own->SymbolY(), x, y));
    toolMode = kNoTool;
}

bool NtdsMapView::NotePress()
{
    const int64_t now = m_world.milliseconds ? m_world.milliseconds() : platform::Milliseconds();
    // A first press is stored with a gap of 0, which is not a double click. Presses at 1000, 1200
    // and 1300 ms give no, yes, no: the second resets to -1, so the third starts a new pair.
    if (m_lastClick == -1)
        m_lastClick = now;
    const bool twice = IsDoubleClick(m_lastClick, now);
    m_lastClick = twice ? -1 : now;
    return twice;
}

void NtdsMapView::WMLButtonDown(int32_t x, int32_t y)
{
    // Kept in a local because the handlers below may clear toolMode, and the test after the switch
    // needs to know whether a tool took this click.
    const int32_t tool = toolMode;
    switch (tool) {
    case kCourse: OnCourseClick(x, y); break;
    case kRangeRing: OnRangeRingClick(x, y); break;
    case kRoute:
    case kWaypoint: OnWaypointClick(x, y); break;
    case kTextMark:
        PlaceTextMarkAt(x, y);
        toolMode = kNoTool;
        break;
    case kMeasure:
        // Cleared before the chart gets the click that fixes its measurement, so the map counts as
        // free of tools from then on.
        toolMode = kNoTool;
        ChartWindow::WMLButtonDown(x, y);
        break;
    case kRangeCircle: OnRangeCircleClick(x, y); break;
    case kAttackPoint: OnAttackPointClick(x, y); break;
    default: break;
    }
    if (tool != kNoTool) {
        // A click that ended its tool gives the pointer back.
        if (toolMode == kNoTool)
            RestoreToolCursor();
        return;
    }
    // The press is noted on every click without a tool, and the edit is tried only on the second
    // of a pair. If no mark takes the edit, the click goes on as a normal one.
    if (NotePress() && EditMarkAt(x, y))
        return;
    // A press on a waypoint may become its drag: the chart neither pans nor measures with it.
    if (BeginWaypointDrag(x, y))
        return;
    if (m_world.objects)
        m_world.objects->SelectAt({x, y}, MapObjectList::kEverything);
    ChartWindow::WMLButtonDown(x, y);
}

MapMark* NtdsMapView::PlaceTextMarkAt(int32_t x, int32_t y)
{
    double column = 0, row = 0, mx = 0, my = 0;
    PixelToGrid(x, y, &column, &row);
    if (!Grid() || !CellToMetres(column, row, &mx, &my))
        return nullptr;
    InvalidateThisWin();
    return new TextMark(mx, my);
}

void NtdsMapView::PlaceTextMarkAtPointer()
{
    const GxPoint p = PointerInView();
    PlaceTextMarkAt(p.x, p.y);
    if (toolMode == kTextMark)
        toolMode = kNoTool;
}

// Takes two clicks, the centre and then a point on the ring. A click that has no position in
// metres is ignored, and the tool waits for another.
void NtdsMapView::OnRangeRingClick(int32_t x, int32_t y)
{
    double column = 0, row = 0, mx = 0, my = 0;
    PixelToGrid(x, y, &column, &row);
    if (!Grid() || !CellToMetres(column, row, &mx, &my))
        return;
    if (m_clickStage == 0) {
        m_clickStage = 1;
        m_firstX = mx;
        m_firstY = my;
        // The chart's range line runs from here to the pointer until the second click.
        ChartWindow::DoCommand(kChartMeasure);
        return;
    }
    new RangeRingMark(m_firstX, m_firstY, mx, my);
    EndMeasure();
    m_clickStage = 0;
    toolMode = kNoTool;
    InvalidateThisWin();
}

void NtdsMapView::OnRangeCircleClick(int32_t x, int32_t y)
{
    if (!m_world.objects)
        return;
    if (m_clickStage == 0) {
        TacticalObject* o = m_world.objects->FindAt({x, y}, MapObjectList::kLivePlatforms);
        // Nothing under the pointer, or a highlighted object, leaves the tool waiting at its first
        // stage.
        if (!o || o->IsHighlighted()) {
            m_circleTarget = -1;
            return;
        }
        m_circleTarget = o->Serial();
        m_clickStage = 1;
        ChartWindow::DoCommand(kChartMeasure);
        return;
    }
    double column = 0, row = 0, mx = 0, my = 0;
    PixelToGrid(x, y, &column, &row);
    // The target was kept by serial because it may go between the two clicks. The tool then ends
    // without setting a circle.
    TacticalObject* target = m_world.objects->Find(m_circleTarget);
    if (target && Grid() && CellToMetres(column, row, &mx, &my)) {
        // Through the click from where the symbol stands, in metres.
        double sx = 0, sy = 0;
        // Measured from the drawn symbol and not from the object's own position. A click 3000 m
        // east and 4000 m north of it gives a radius of 5000 m.
        PixelToGrid(target->SymbolX(), target->SymbolY(), &column, &row);
        if (CellToMetres(column, row, &sx, &sy))
            target->SetRangeCircle(std::hypot(mx - sx, my - sy));
    }
    m_circleTarget = -1;
    EndMeasure();
    m_clickStage = 0;
    toolMode = kNoTool;
    InvalidateThisWin();
}

// Returns 0 when a waypoint may stand here, or else the number of the text that says why not: 1239
// off the chart, 1176 on land or in water too shallow.
int32_t NtdsMapView::WaypointSpotRefusal(double column, double row)
{
    const MapGrid* g = Grid();
    double mx = 0, my = 0;
    // The negated range test also refuses NaN cells. The last valid cell is cols - 1 and rows - 1.
    if (!g || !(column >= 0 && row >= 0 && column <= g->cols - 1 && row <= g->rows - 1) ||
        !CellToMetres(column, row, &mx, &my))
        return 1239;
    TacticalObject* own = m_world.ownShip ? m_world.ownShip() : nullptr;
    // The boat's length serves as the least depth. A boat 110 m long is refused where the ground
    // lies at -90 and accepted at -120. Without a boat any water will do.
    const double required = own ? own->GetPlatformLength() : 0;
    const double e = QueryGroundHeight(mx, my);
    return e >= 0 || -e < required ? 1176 : 0;
}

NavPlotLatLong NtdsMapView::LatLongOfMark(MapMark& mark)
{
    double column = 0, row = 0, lat = 0, lon = 0;
    const bool converted = Grid() && MetresToCell(mark.GetX(), mark.GetY(), &column, &row) && m_world.toLatLon &&
                           m_world.toLatLon(column, row, &lat, &lon);
    return LatLongRecord(converted, lat, lon);
}

int32_t NtdsMapView::MoveWaypointTo(RouteMark& mark, const NavPlotLatLong& entry)
{
    // Returns a text number for the user, or 0. 0 also comes back when the entry cannot be
    // converted to a position, and the mark then stays where it was.
    if (const int32_t text = LatLongEntryError(entry))
        return text;
    double lat = 0, lon = 0, column = 0, row = 0, mx = 0, my = 0;
    LatLongDegrees(entry, &lat, &lon);
    if (!m_world.fromLatLon || !m_world.fromLatLon(lat, lon, &column, &row) || !std::isfinite(column) || !std::isfinite(row))
        return 0;
    if (const int32_t text = WaypointSpotRefusal(column, row))
        return text;
    if (!CellToMetres(column, row, &mx, &my))
        return 0;
    mark.MoveTo(mx, my);
    InvalidateThisWin();
    if (m_world.sendRouteToHelm)
        m_world.sendRouteToHelm(2);
    return 0;
}

bool NtdsMapView::WaypointSpotAt(int32_t x, int32_t y, double* mx, double* my)
{
    double column = 0, row = 0;
    PixelToGrid(x, y, &column, &row);
    // mx and my are written only after the spot has been accepted, so they mean nothing when this
    // returns false.
    return WaypointSpotRefusal(column, row) == 0 && CellToMetres(column, row, mx, my);
}

bool NtdsMapView::LegStart(RouteMark* previous, double* x, double* y)
{
    // A leg starts at the waypoint before it, or at the own ship if there is none. Callers take
    // false to mean that there is no leg to test.
    TacticalObject* from = previous ? static_cast<TacticalObject*>(previous) : (m_world.ownShip ? m_world.ownShip() : nullptr);
    if (!from)
        return false;
    *x = from->GetX();
    *y = from->GetY();
    return true;
}

bool NtdsMapView::LegNavigable(double x0, double y0, double x1, double y1)
{
    TacticalObject* own = m_world.ownShip ? m_world.ownShip() : nullptr;
    // The same depth rule as WaypointSpotRefusal, applied along the whole leg.
    return IsPathNavigable([this](double px, double py) { return QueryGroundHeight(px, py); }, x0, y0, x1, y1,
                           own ? own->GetPlatformLength() : 0);
}

bool NtdsMapView::CheckWaypoint(int32_t x, int32_t y)
{
    double mx = 0, my = 0, fromX = 0, fromY = 0;
    if (!WaypointSpotAt(x, y, &mx, &my))
        return false;
    return !LegStart(GetLastWaypoint(), &fromX, &fromY) || LegNavigable(fromX, fromY, mx, my);
}

void NtdsMapView::OnWaypointClick(int32_t x, int32_t y)
{
    if (!CheckWaypoint(x, y))
        return;
    double column = 0, row = 0, mx = 0, my = 0;
    PixelToGrid(x, y, &column, &row);
    // The result needs no test, since CheckWaypoint has just converted the same pixel.
    CellToMetres(column, row, &mx, &my);
    new RouteMark(mx, my);
    InvalidateThisWin();
    // A single waypoint ends its tool and goes to the helm at once. The route tool stays active
    // for more clicks until CancelTool ends it.
    if (toolMode == kWaypoint) {
        EndRouteTool();
        toolMode = kNoTool;
        if (m_world.sendRouteToHelm)
            m_world.sendRouteToHelm(0);
    }
}

bool NtdsMapView::EditMarkAt(int32_t x, int32_t y)
{
    TacticalObject* o = m_world.objects ? m_world.objects->FindAt({x, y}, MapObjectList::kUserMarks) : nullptr;
    auto* mark = dynamic_cast<MapMark*>(o);
    return mark && m_world.editMark && m_world.editMark(*mark);
}

bool NtdsMapView::RemoveSelectedMark()
{
    TacticalObject* o = m_world.objects ? m_world.objects->FindSelected(MapObjectList::kEverything) : nullptr;
    auto* mark = o && MapObjectList::KindMatches(o->MapKind(), MapObjectList::kUserMarks) ? dynamic_cast<MapMark*>(o) : nullptr;
    if (!mark)
        return false;
    // Read now because the mark no longer exists when the helm is told.
    const bool waypoint = mark->MapKind() == TacticalObject::kRouteWaypoint;
    // An open edit of it is cancelled before the mark goes.
    mark->EndEdit();
    // The view forgets the serial and the list lets go of the mark before it is deleted, so
    // neither is left with a pointer to freed memory.
    OnMarkRemoved(mark->Serial());
    m_world.objects->Remove(mark->Serial());
    delete mark;
    if (waypoint && m_world.sendRouteToHelm)
        m_world.sendRouteToHelm(3);
    InvalidateThisWin();
    return true;
}

void NtdsMapView::OnMarkRemoved(int32_t serial)
{
    // A dragged waypoint that goes ends its drag, with nothing to put back.
    if (serial == m_draggedSerial) {
        m_draggedSerial = -1;
        EndRouteTool();
        if (toolMode == kWaypointDrag)
            toolMode = kNoTool;
    }
    InvalidateThisWin();
}

MapMark* NtdsMapView::AddStationMark(double x, double y)
{
    if (!std::isfinite(x) || !std::isfinite(y))
        return nullptr;
    bool taken = false;
    if (m_world.objects)
        m_world.objects->ForEach([&](TacticalObject& o) {
            // A text mark within a metre on both axes counts as the same station. With one at
            // (5000, 5000), (5000.8, 4999.5) is refused and (5002, 5000) is added.
            taken = taken || (o.MapKind() == TacticalObject::kTextMark && std::fabs(o.GetX() - x) <= 1 && std::fabs(o.GetY() - y) <= 1);
        });
    if (taken)
        return nullptr;
    auto* mark = new TextMark(x, y);
    mark->SetText(GetText(1256));
    InvalidateThisWin();
    return mark;
}

// Returns an empty string if there is no grid or the position does not convert.
std::string NtdsMapView::PositionText(double x, double y)
{
    double column = 0, row = 0;
    std::string text;
    if (!Grid() || !MetresToCell(x, y, &column, &row) || !FormatLatLong(column, row, &text))
        return {};
    return text;
}

MapViewState NtdsMapView::ViewState()
{
    MapViewState state;
    state.showLabels = showLabels ? 1 : 0;
    state.showNames = showNames ? 1 : 0;
    state.showMissionLines = m_showMissionLines;
    state.showMissionTexts = m_showMissionTexts;
    state.lines = m_missionLines;
    state.texts = m_missionTexts;
    state.followOwnShip = followOwnShip ? 1 : 0;
    state.infoConcealed = infoHidden ? 1 : 0;
    // Where the view is going: a save during a move keeps its end.
    state.centreX = targetX;
    state.centreY = targetY;
    state.zoom = RequestedZoom();
    state.overlayMode = GetOverlayMode();
    // The other plot's part is saved inside this state, and ApplyViewState hands it back. A view
    // that is itself the plot does not include itself.
    if (NavPlot* plot = NavPlot::Current(); plot && plot != this)
        state.plotPart = plot->SaveViewPart();
    return state;
}

bool NtdsMapView::Save(SaveStreamInterface& stream)
{
    SaveOut out(stream);
    WriteMapViewState(out, ViewState());
    return out.ok;
}

bool NtdsMapView::Load(SaveStreamInterface& stream)
{
    SaveIn in(stream);
    MapViewState state;
    // Everything is read into a local state first, so a failed read leaves the view as it was.
    if (!ReadMapViewState(in, state))
        return false;
    ApplyViewState(std::move(state));
    return true;
}

void NtdsMapView::ApplyViewState(MapViewState state)
{
    // A plot part with no plot to take it is passed over (it has been read).
    showLabels = state.showLabels != 0;
    showNames = state.showNames != 0;
    if (NavPlot* plot = NavPlot::Current(); plot && plot != this) {
        plot->showLabels = showLabels;
        plot->showNames = showNames;
        if (!state.plotPart.empty())
            plot->LoadViewPart(state.plotPart);
    }
    m_showMissionLines = state.showMissionLines;
    m_showMissionTexts = state.showMissionTexts;
    // These come back in cells, as ViewState stored them, and need no conversion from metres,
    // unlike those in TakeMissionOverlays.
    m_missionLines = std::move(state.lines);
    m_missionTexts = std::move(state.texts);
    // Comes before the view is set below, because turning following on starts a move to the own
    // ship and the saved centre and zoom have to win.
    SetFollowOwnShip(state.followOwnShip != 0);
    infoHidden = !g_gameConfig.GetDisable3D() && state.infoConcealed != 0;
    // At once, where the saved view stood: the symbols take the saved run's pixels.
    SetViewDirect(state.centreX, state.centreY, state.zoom);
    SetOverlayMode(state.overlayMode);
    InvalidateThisWin();
}

MarkGrid NtdsMapView::MarkConversions()
{
    MarkGrid g;
    // Both functions hold a pointer to this view, so they must not be called after it is gone.
    // Each tests for the grid on every call.
    g.toCell = [this](double x, double y, double* c, double* r) { return Grid() && MetresToCell(x, y, c, r); };
    g.toMetres = [this](double c, double r, double* x, double* y) { return Grid() && CellToMetres(c, r, x, y); };
    return g;
}

// Draws one user mark by its type and marks it as on the map. The caller must have a layer, and
// PlaceObjects must have placed all marks, since a waypoint's leg runs to another mark's symbol.
void NtdsMapView::DrawMark(GxImage3* surface, MapMark& mark)
{
    const int32_t x = mark.SymbolX(), y = mark.SymbolY();
    layer->PushDrawState();
    layer->SetPenWidth(1);
    if (auto* text = dynamic_cast<TextMark*>(&mark)) {
        GxRect r{};
        GetViewRect(&r);
        // A text mark is drawn only when its point is in view. Waypoints and rings are not tested,
        // since their leg or circle may cross the view when the point does not.
        if (x >= r.left && x <= r.right && y >= r.top && y <= r.bottom) {
            mark.SetOnMap(true);
            layer->SetColor(0);
            layer->DrawLine(surface, x - 4, y + 1, x + 6, y + 1);
            layer->DrawLine(surface, x + 1, y - 4, x + 1, y + 6);
            layer->SetColor(0xFFFFFF);
            layer->DrawLine(surface, x - 5, y, x + 5, y);
            layer->DrawLine(surface, x, y - 5, x, y + 5);
            if (mark.Selected())
                layer->DrawRectangle(surface, x - 7, y - 7, x + 7, y + 7);
            if (!text->Text().empty() && m_font) {
                m_font->SetColor(0xFFFFFF);
                m_font->DrawText(surface, x + 5, y, text->Text().c_str(), static_cast<int32_t>(text->Text().size()));
            }
        }
    } else if (auto* waypoint = dynamic_cast<RouteMark*>(&mark)) {
        mark.SetOnMap(true);
        int32_t fx = 0, fy = 0;
        bool from = false;
        // The leg comes from the waypoint before, or from the own ship for the first one. With
        // neither, only the square is drawn.
        if (RouteMark* previous = waypoint->Previous()) {
            fx = previous->SymbolX();
            fy = previous->SymbolY();
            from = true;
        } else if (TacticalObject* own = m_world.ownShip ? m_world.ownShip() : nullptr) {
            fx = own->SymbolX();
            fy = own->SymbolY();
            from = true;
        }
        layer->SetFillMode(2);
        layer->SetColor(0x00FFFF);
        if (from)
            layer->DrawLine(surface, fx, fy, x, y);
        layer->SetColor(0);
        // The shadow is the same six-pixel square moved one pixel right and down, so it has to be
        // filled before the coloured one.
        layer->FillRectangle(surface, x - 2, y - 2, x + 4, y + 4);
        layer->SetColor(mark.Selected() ? 0x0000FF : 0x00FFFF);
        layer->FillRectangle(surface, x - 3, y - 3, x + 3, y + 3);
    } else if (auto* ring = dynamic_cast<RangeRingMark*>(&mark)) {
        mark.SetOnMap(true);
        // The radius is a distance: drawn at its length in this view's pixels.
        int32_t ex = 0, ey = 0, R = 0;
        if (WorldToPixel(mark.GetX(), mark.GetY() + ring->RadiusMetres(), &ex, &ey))
            R = static_cast<int32_t>(std::hypot(ex - x, ey - y));
        // The first pass draws the black shadow one pixel off, the second the white ring over it.
        // If the radius could not be placed, R stays 0 and only the centre point shows.
        for (int pass = 0; pass < 2; ++pass) {
            const int32_t o = pass == 0 ? 1 : 0;
            layer->SetColor(pass == 0 ? 0 : 0xFFFFFF);
            layer->SetPenWidth(3);
            layer->DrawPoint(surface, x + o, y + o);
            layer->SetPenWidth(1);
            if (R > 0)
                layer->DrawCircle(surface, x + o, y + o, R);
        }
        if (mark.Selected())
            layer->DrawRectangle(surface, x - 4, y - 4, x + 4, y + 4);
        if (!ring->Name().empty() && m_font) {
            m_font->SetColor(0xFFFFFF);
            m_font->DrawText(surface, x + 6, y, ring->Name().c_str(), static_cast<int32_t>(ring->Name().size()));
        }
    }
    layer->PopDrawState();
}
