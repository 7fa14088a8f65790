// The interactive map's scale bar, grid lines, measuring, read-outs, keys, zoom mode and edge
// scrolling.
#include "Pravel/MapWindow.h"

#include <cmath>
#include <cstdio>

#include "Pravel/Font.h"
#include "Pravel/MapObject.h"
#include "Pravel/Toolkit.h"

namespace {

constexpr double kRadToDeg = 57.29577951308232;

struct MetricStep {
    double km;
    const char* label;
};
// Ordered from large to small, because PickMapStep takes the first entry that fits.
const MetricStep kMapSteps[7] = {{1000, "1000 km"}, {100, "100 km"}, {10, "10 km"}, {1, "1 km"}, {0.1, "100 m"}, {0.01, "10 m"}, {0.001, "1 m"}};

// The largest step within nine tenths of the room; null below a metre.
const MetricStep* PickMapStep(double kmPerPixel, int32_t room)
{
    // The room in kilometres, less a tenth. At 0.3 km per pixel, 200 pixels give 54 km, so the 10
    // km step is chosen.
    const double b = room * kmPerPixel * 0.9;
    if (b < 0.001 || kmPerPixel <= 0)
        return nullptr;
    for (const MetricStep& s : kMapSteps)
        if (s.km <= b)
            return &s;
    // Any number that passed the check above is at least as large as the last step, so what
    // arrives here is a NaN.
    return nullptr;
}

// Without a font the height is 0; with one it is at least 1, so text rows keep some height.
int32_t MapFontHeight(Font* f) { return f ? std::max(1, f->GetDefaultHeight()) : 0; }

} // namespace

// Turns a position into whole degrees and minutes with hemisphere flags for the read-out. On
// failure the output is left untouched.
bool SplitLatLong(double latitude, double longitude, LatLongParts* out)
{
    // Written as a negated range so that a NaN latitude fails too. The longitude may be any finite
    // number, since it is wrapped next.
    if (!(latitude >= -90 && latitude <= 90) || !std::isfinite(longitude))
        return false;
    // Brings the longitude into the range above -180 up to and including 180: 190 becomes -170,
    // shown as 170 W, and -180 becomes 180 E.
    longitude = std::fmod(longitude, 360.0);
    if (longitude > 180)
        longitude -= 360;
    else if (longitude <= -180)
        longitude += 360;
    auto split = [](double v, int32_t* degrees, int32_t* minutes) {
        v = std::fabs(v);
        *degrees = static_cast<int32_t>(v);
        *minutes = static_cast<int32_t>((v - *degrees) * 60 + 0.5);
        // Rounding can reach 60 minutes: 12.995 degrees has 59.7, which rounds to 60 and is
        // carried to give 13 degrees 0 minutes.
        if (*minutes >= 60) {
            *minutes -= 60;
            ++*degrees;
        }
    };
    split(latitude, &out->latDegrees, &out->latMinutes);
    split(longitude, &out->lonDegrees, &out->lonMinutes);
    // The sign is taken from the unrounded value, as the split works on magnitudes. Zero counts as
    // north and east.
    out->north = latitude >= 0;
    out->east = longitude >= 0;
    return true;
}

// The map items that draw the window's scale bar and read-outs and its range marker, over every
// other item.
class MapScaleOverlay : public MapObject {
public:
    explicit MapScaleOverlay(MapWindow* w) : MapObject(static_cast<GridView*>(w)), window(w) {}
    void Draw(GxImage3* target, GridView*) override
    {
        if (window)
            window->DrawScaleAndReadouts(target);
    }
    MapWindow* window;
};

class MapRangeOverlay : public MapObject {
public:
    explicit MapRangeOverlay(MapWindow* w) : MapObject(static_cast<GridView*>(w)), window(w) {}
    void Draw(GxImage3* target, GridView*) override
    {
        if (window)
            window->DrawMeasureMarker(target);
    }
    MapWindow* window;
};

// Sets up the two overlay items and, on request, the read-out child window. The three text fonts
// start as the same font, the window's own or else the default.
MapWindow::MapWindow(BaseWindow* parentWindow, int32_t widgetId, int32_t px, int32_t py, int32_t pw, int32_t ph, const MapGrid* mapGrid,
                     int32_t keepOrder, const ColourBand* table, int32_t count, int32_t withInfoWindow)
    : GridView(parentWindow, widgetId, px, py, pw, ph, mapGrid, keepOrder, table, count), withInfo(withInfoWindow ? 1 : 0)
{
    SetWidgetName("MapWindow");
    Font* f = font ? font : GetDefaultFont();
    scaleFont = readoutFont = infoFont = f;
    rangeOverlay = new MapRangeOverlay(this);
    // Higher depths draw first, so -100 puts the overlays over items at the usual depth of 0.
    rangeOverlay->SetZ(-100, 1);
    scaleOverlay = new MapScaleOverlay(this);
    scaleOverlay->SetZ(-100, 1);
    // Both overlays share a depth; this makes the scale bar and read-outs draw after the range
    // marker.
    scaleOverlay->BringToFront(0);
    if (withInfo) {
        infoWindow = new MapInfoWindow(this, 0, 0, MapInfoWindow::kWidth, 1);
        AddChild(infoWindow);
        infoWindow->visible = 1; // shown with the map: it draws only while the map draws
        PlaceInfoWindow();
    }
}

// The place depends on the view height, the font and the number of lines, so it is worked out
// again after a move and on each drawing of the items.
void MapWindow::PlaceInfoWindow()
{
    if (!infoWindow)
        return;
    const int32_t fh = MapFontHeight(infoFont);
    infoWindow->MoveWindow(10, InfoTop(), MapInfoWindow::kWidth, std::max(1, fh * (infoThreeLines ? 3 : 2)));
}

void MapWindow::DrawObjectsWrapped(GxImage3* target)
{
    GridView::DrawObjectsWrapped(target);
    // The read-out lies over what the map just painted: it paints again after it.
    if (infoWindow) {
        infoWindow->visible = 1; // a map shown again after a hide brings its read-out along
        PlaceInfoWindow();
        infoWindow->InvalidateThisWin();
    }
}

MapInfoWindow::MapInfoWindow(MapWindow* map, int32_t px, int32_t py, int32_t pw, int32_t ph)
    : BaseWindow(map, "mapinfo", px, py, pw, ph, kId), m_map(map)
{
}

// Draws the lines that UpdateInfoAt stored in the map, first as a shadow and then in colour; with
// no shadow offset the loop starts at the colour pass. Line i takes the rows from i * fh to (i +
// 1) * fh - 1. The result is 0 when the map shows no read-out.
int32_t MapInfoWindow::DrawWindow(GxImage3* target)
{
    if (!m_map || !m_map->InfoShows())
        return 0;
    Font* f = m_map->infoFont;
    const int32_t fh = MapFontHeight(f);
    const bool shadow = m_map->textShadowOffsetX != 0 || m_map->textShadowOffsetY != 0;
    for (int pass = shadow ? 0 : 1; pass < 2; ++pass) {
        const int32_t ox = pass ? 0 : m_map->textShadowOffsetX, oy = pass ? 0 : m_map->textShadowOffsetY;
        f->SetColor(pass ? m_map->infoColour : m_map->infoShadowColour);
        for (int i = 0; i < 3; ++i)
            if (!m_map->InfoLine(i).empty()) {
                const GxRect r{ox, i * fh + oy, kWidth + ox, (i + 1) * fh - 1 + oy};
                f->DrawTextInRect(target, m_map->InfoLine(i).c_str(), -1, &r, kTextNoClip);
            }
    }
    return 1;
}

// The mouse over the read-out is the map's, at the map's own position of the point.
void MapInfoWindow::WMLButtonDown(int32_t px, int32_t py) { m_map->WMLButtonDown(px + GetX() - m_map->GetX(), py + GetY() - m_map->GetY()); }
void MapInfoWindow::WMLButtonUp(int32_t px, int32_t py) { m_map->WMLButtonUp(px + GetX() - m_map->GetX(), py + GetY() - m_map->GetY()); }
void MapInfoWindow::WMMouseMove(int32_t px, int32_t py) { m_map->WMMouseMove(px + GetX() - m_map->GetX(), py + GetY() - m_map->GetY()); }
void MapInfoWindow::WMRButtonDown(int32_t px, int32_t py) { m_map->WMRButtonDown(px + GetX() - m_map->GetX(), py + GetY() - m_map->GetY()); }
void MapInfoWindow::WMRButtonUp(int32_t px, int32_t py) { m_map->WMRButtonUp(px + GetX() - m_map->GetX(), py + GetY() - m_map->GetY()); }
// Passed on unshifted, unlike the other mouse messages: the map subtracts its own position from
// the wheel's point itself.
void MapInfoWindow::WMMouseWheel(uintptr_t wParam, intptr_t lParam) { m_map->WMMouseWheel(wParam, lParam); }

// The added move lets the map act on the point of entry, such as updating its read-out, before the
// pointer moves again.
void MapInfoWindow::WMMouseEnter(BaseWindow* previous, int32_t px, int32_t py)
{
    const int32_t mx = px + GetX() - m_map->GetX(), my = py + GetY() - m_map->GetY();
    m_map->WMMouseEnter(previous, mx, my);
    m_map->WMMouseMove(mx, my);
}

MapWindow::~MapWindow()
{
    // Comes before the timers are stopped, because ending a visible measurement starts the redraw
    // timer.
    EndMeasure();
    for (TimerEvent** t : {&redrawTimer, &measureEdgeTimer, &edgeRepeatTimer, &edgeRestTimer})
        if (*t) {
            StopTimer(*t);
            *t = nullptr;
        }
    if (cursorRemembered && layer)
        layer->SetCursor(rememberedCursor.c_str(), true);
    // The overlays point back to this window, so they are deleted before the base class is torn
    // down.
    for (MapObject* o : {static_cast<MapObject*>(scaleOverlay), static_cast<MapObject*>(rangeOverlay)})
        if (o)
            o->Delete();
}

double MapWindow::KmPerPixel() const
{
    if (!grid)
        return 0;
    // Kilometres per cell times the cells across the view, over its width in pixels. A grid of 101
    // columns over 100 km has 100 cells of 1 km; 50 of them across 200 pixels make 0.25 km per
    // pixel.
    return (grid->extentX / (grid->cols - 1)) * extentX / std::max(1, viewW);
}

// The length is the step in whole pixels: 10 km at 0.3 km per pixel gives 33. When no step fits,
// both outputs stay as they were.
bool MapWindow::ChooseScaleBarStep(double kmPerPixel, int32_t room, int32_t* length, std::string* label)
{
    const MetricStep* s = PickMapStep(kmPerPixel, room);
    if (!s)
        return false;
    *length = static_cast<int32_t>(s->km / kmPerPixel + 0.5);
    *label = s->label;
    return true;
}

// The same step as the scale bar for the same room, but left unrounded so that the lines do not
// drift over the width of the view.
bool MapWindow::ChooseGridStep(double kmPerPixel, int32_t room, double* step)
{
    const MetricStep* s = PickMapStep(kmPerPixel, room);
    if (!s)
        return false;
    *step = s->km / kmPerPixel;
    return true;
}

bool MapWindow::FormatRangeBearing(double rangeKm, double bearing, std::string* rangeText, std::string* bearingText)
{
    // From here on one decimal could print as 360.0, so the bearing turns to 0.
    if (bearing >= 359.95)
        bearing = 0;
    char buffer[64];
    // Below a kilometre the range is given in whole metres: 0.4567 km becomes "457 m".
    if (rangeKm >= 1)
        std::snprintf(buffer, sizeof buffer, "%1.1f km", rangeKm);
    else
        std::snprintf(buffer, sizeof buffer, "%1.0f m", rangeKm * 1000);
    *rangeText = buffer;
    std::snprintf(buffer, sizeof buffer, "%1.1f deg", bearing);
    *bearingText = buffer;
    // A zero range has no direction. Both texts are filled in all the same, and the caller uses
    // the result to draw nothing.
    return rangeKm > 0;
}

bool MapWindow::FormatLatLong(double gx, double gy, std::string* text)
{
    double lat = 0, lon = 0;
    // A grid without a converter, or a point that it cannot place, gives no text.
    if (!grid || !grid->toLatLon || !grid->toLatLon(grid->context, gx, gy, &lat, &lon))
        return false;
    LatLongParts p{};
    if (!SplitLatLong(lat, lon, &p))
        return false;
    char buffer[96];
    // The line break separates the two read-out lines, and UpdateInfoAt splits there. Latitude
    // 60.5 with longitude -5.25 gives "60-30 N" and "005-15 W".
    std::snprintf(buffer, sizeof buffer, "%02d-%02d %s\n%03d-%02d %s", p.latDegrees, p.latMinutes, p.north ? "N" : "S", p.lonDegrees, p.lonMinutes,
                  p.east ? "E" : "W");
    *text = buffer;
    return true;
}

// Leaves three font lines under the read-out for the scale bar and its label. With a view of 480,
// a font of 12, two lines and no shadow offset, the top is 480 - 36 - 24 = 420.
int32_t MapWindow::InfoTop() const
{
    const int32_t fh = MapFontHeight(infoFont);
    const int32_t height = fh * (infoThreeLines ? 3 : 2);
    return viewH + textShadowOffsetY - 3 * fh - height;
}

// Draws a bracket open at the top, 8 pixels high, with the label below it. It runs once for the
// shadow and once for the colour, with the offset moving bar and label together. The font must not
// be null; the caller checks it.
void MapWindow::DrawScaleBar(GxImage3* target, Font* f, int32_t length, const std::string& label, uint32_t colour, int32_t ox, int32_t oy)
{
    GxPoint size{};
    f->MeasureText(label.c_str(), -1, &size);
    f->SetColor(colour);
    layer->PushDrawState();
    layer->SetColor(colour);
    const int32_t x0 = ox + 10;
    const int32_t fh = MapFontHeight(infoFont);
    // Under the read-out when there is one, otherwise measured from the bottom: a view of 480 and
    // a label 12 high put the bar at 452 and the label at 462.
    const int32_t y0 = withInfo ? InfoTop() + fh * (infoThreeLines ? 3 : 2) + 1 + oy : viewH + oy - 2 * size.y - 4;
    const GxPoint pts[4] = {{x0, y0}, {x0, y0 + 8}, {x0 + length, y0 + 8}, {x0 + length, y0}};
    layer->DrawPolyline(target, pts, 4);
    layer->PopDrawState();
    const GxRect r{x0, y0 + 10, viewW + ox - 10, y0 + 10 + size.y - 1};
    f->DrawTextInRect(target, label.c_str(), -1, &r, kTextNoClip);
}

void MapWindow::DrawGridLines(GxImage3* target, double step, uint32_t colour, int32_t ox, int32_t oy)
{
    // Lines less than a pixel apart would fill the view. The negated test also stops a NaN, and a
    // step of zero would keep the loops below from ending.
    if (!(step >= 1))
        return;
    layer->PushDrawState();
    layer->SetColor(colour);
    layer->SetPenWidth(1);
    // Counts from the pixel where grid coordinate 0 lies, so the lines move with the map. If that
    // is at -30 and the step is 50, the remainder -30 becomes 20, the first line in the view.
    double x = std::fmod(-viewOffsetX / cellsPerPixelX, step);
    if (x < 0)
        x += step;
    for (; x < viewW; x += step) {
        const int32_t px = static_cast<int32_t>(std::lround(x)) + ox;
        // Ten pixels beyond each end, so the shifted shadow lines still cross the whole view.
        layer->DrawLine(target, px, oy - 10, px, viewH + oy + 10);
    }
    double y = std::fmod(-viewOffsetY / cellsPerPixelY, step);
    if (y < 0)
        y += step;
    for (; y < viewH; y += step) {
        const int32_t py = static_cast<int32_t>(std::lround(y)) + oy;
        layer->DrawLine(target, ox - 10, py, viewW + ox + 10, py);
    }
    layer->PopDrawState();
}

void MapWindow::DrawRangeMarker(GxImage3* target, GxPoint start, GxPoint end)
{
    const double d = std::hypot(end.x - start.x, end.y - start.y);
    // The circle is centred on the start and passes through the end. Beyond a radius of 3999
    // pixels the line is dropped along with the circle.
    const int32_t r = static_cast<int32_t>(d + 0.5);
    if (r > 3999)
        return;
    layer->PushDrawState();
    layer->SetColor(markerColour);
    layer->SetPenWidth(1);
    if (markerLine)
        layer->DrawLine(target, start.x, start.y, end.x, end.y);
    if (markerCircle && r > 0)
        layer->DrawCircle(target, start.x, start.y, r);
    layer->PopDrawState();
}

void MapWindow::DrawReadoutTexts(GxImage3* target, Font* f, const std::string& range, const std::string& bearing, uint32_t colour, int32_t ox,
                                 int32_t oy)
{
    if (!f)
        return;
    f->SetColor(colour);
    GxPoint bs{}, rs{};
    f->MeasureText(bearing.c_str(), -1, &bs);
    f->MeasureText(range.c_str(), -1, &rs);
    // Both texts sit above the scale bar's place, range over bearing.
    const int32_t bottom = viewH + oy - 4;
    // Built from the bottom up. With a view of 480 and texts 12 high, the bearing starts at 464
    // and the range at 449, 3 pixels of gap between them.
    int32_t top = bottom - bs.y;
    if (!bearing.empty()) {
        const GxRect r{ox + 10, top, viewW + ox - 10, top + bs.y - 1};
        f->DrawTextInRect(target, bearing.c_str(), -1, &r, kTextNoClip | kTextCentreY);
        top -= rs.y + 3;
    }
    if (!range.empty()) {
        const GxRect r{ox + 10, top, viewW + ox - 10, top + rs.y - 1};
        f->DrawTextInRect(target, range.c_str(), -1, &r, kTextNoClip | kTextCentreY);
    }
}

void MapWindow::MeasureRangeBearing(double* range, double* bearing) const
{
    *range = *bearing = 0;
    if (!grid)
        return;
    // Each axis has its own kilometres per cell, so cells that are not square still give a true
    // range.
    const double dy = (grid->extentY / (grid->rows - 1)) * (measureEndY - measureStartY);
    const double dx = (grid->extentX / (grid->cols - 1)) * (measureEndX - measureStartX);
    *range = std::sqrt(dx * dx + dy * dy);
    // Clockwise from the top of the map; rows grow downwards, hence the minus. Equal steps right
    // and up give 45, and straight left gives -90, which becomes 270.
    double b = std::atan2(dx, -dy) * kRadToDeg;
    if (b < 0)
        b += 360;
    *bearing = b;
}

void MapWindow::DrawScaleAndReadouts(GxImage3* target)
{
    if (!grid)
        return;
    const bool shadowPass = textShadowOffsetX != 0 || textShadowOffsetY != 0;
    const double kpp = KmPerPixel();
    // State 2 means that both ends of the measurement are known, so the bar disappears once there
    // is a range to show, not at the press.
    const bool hidden = hideScaleWhileMeasuring && measureEnabled && measureState == 2;
    int32_t length = 0;
    std::string label;
    if (showScaleBar && !hidden && scaleFont && ChooseScaleBarStep(kpp, ScaleRoom(), &length, &label) && !label.empty()) {
        if (shadowPass)
            DrawScaleBar(target, scaleFont, length, label, scaleShadowColour, textShadowOffsetX, textShadowOffsetY);
        DrawScaleBar(target, scaleFont, length, label, scaleColour, 0, 0);
    }
    if (measureEnabled && readoutFont && measureState == 2) {
        double range = 0, bearing = 0;
        MeasureRangeBearing(&range, &bearing);
        std::string rt, bt;
        if (FormatRangeBearing(range, bearing, &rt, &bt)) {
            if (shadowPass)
                DrawReadoutTexts(target, readoutFont, rt, bt, readoutShadowColour, textShadowOffsetX, textShadowOffsetY);
            DrawReadoutTexts(target, readoutFont, rt, bt, readoutColour, 0, 0);
        }
    }
}

void MapWindow::DrawMeasureMarker(GxImage3* target)
{
    if (!measureEnabled || measureState != 2)
        return;
    GxPoint a{}, b{};
    GridToViewRounded(measureStartX, measureStartY, &a.x, &a.y, 1);
    GridToViewRounded(measureEndX, measureEndY, &b.x, &b.y, 1);
    DrawRangeMarker(target, a, b);
}

void MapWindow::DrawGrid(GxImage3* target)
{
    double step = 0;
    // Uses the scale bar's room, so a grid square is as wide as the bar is long, apart from
    // rounding.
    if (!showGrid || !grid || !ChooseGridStep(KmPerPixel(), ScaleRoom(), &step))
        return;
    if (textShadowOffsetX || textShadowOffsetY)
        DrawGridLines(target, step, gridShadowColour, textShadowOffsetX, textShadowOffsetY);
    DrawGridLines(target, step, gridColour, 0, 0);
}

void MapWindow::StartRedrawTimer()
{
    // Requests made while the timer is pending share one redraw; WMTimer stops it when it fires.
    if (!redrawTimer)
        redrawTimer = StartTimer(kMapRedrawTimer, 10);
}

// measureState is 0 when idle, 1 with a start and 2 with an end as well. A null point cancels and
// releases the capture. The result is 1 only when a measurement has begun.
int32_t MapWindow::StartMeasure(const GxPoint* point, int32_t capture)
{
    if (measureEdgeTimer) {
        StopTimer(measureEdgeTimer);
        measureEdgeTimer = nullptr;
    }
    if (!grid || !measureEnabled)
        return 0;
    // A marker is on the screen from the last measurement and has to be painted away.
    if (measureState > 1)
        StartRedrawTimer();
    if (!point) {
        measureState = 0;
        if (captured)
            ReleaseCaptureWindow();
        captured = 0;
        return 0;
    }
    measureState = 1;
    // Kept in grid coordinates, so the start stays at its place while the map scrolls or zooms.
    GridPointOf(*point, &measureStartX, &measureStartY);
    if (capture) {
        SetCaptureWindow(this);
        captured = 1;
    }
    return 1;
}

// Returns 1 when the end of a measurement was set, 2 when none is running and the pointer is at an
// edge that can scroll, and 0 otherwise. A null point takes back the end but keeps the start.
int32_t MapWindow::UpdateMeasure(const GxPoint* point, int32_t scroll)
{
    if (measureEdgeTimer) {
        StopTimer(measureEdgeTimer);
        measureEdgeTimer = nullptr;
    }
    if (grid && measureState > 0) {
        if (!point) {
            if (measureState == 2)
                StartRedrawTimer();
            measureState = 1;
            return 0;
        }
        double gx = 0, gy = 0;
        GridPointOf(*point, &gx, &gy);
        // The end lies on the repetition nearest the start.
        if (grid->wrapX) {
            // The map repeats every cols - 1 cells. With 101 columns and a start at 97, an end at
            // 3 is 94 below it, more than half of 100, so it becomes 103 and the range spans 6
            // cells.
            const double p = grid->cols - 1;
            while (gx - measureStartX > p / 2)
                gx -= p;
            while (gx - measureStartX < -p / 2)
                gx += p;
        }
        if (grid->wrapY) {
            const double p = grid->rows - 1;
            while (gy - measureStartY > p / 2)
                gy -= p;
            while (gy - measureStartY < -p / 2)
                gy += p;
        }
        measureEndX = gx;
        measureEndY = gy;
        measureState = 2;
        StartRedrawTimer();
        if (scroll && edgeScrollEnabled) {
            ScrollAtEdge(*point, 1);
            if (captured) {
                // A pointer held still sends no moves, so the timer repeats the update at the same
                // pixel, which lies over a new grid point after each scroll.
                measureEdgeTimer = StartTimer(kMeasureEdgeTimer, 1);
                edgePoint = *point;
            }
        }
        return 1;
    }
    // Until the repeat timer runs this merely asks whether a scroll would count; from then on it
    // also moves the view.
    if (measureState == 0 && point && point->x <= viewW && point->y <= viewH && ScrollAtEdge(*point, edgeRepeatTimer != nullptr))
        return 2;
    return 0;
}

// May be called in any state, as the button, the measuring key and the destructor do. A redraw is
// asked for when a marker was showing.
void MapWindow::EndMeasure()
{
    if (measureEdgeTimer) {
        StopTimer(measureEdgeTimer);
        measureEdgeTimer = nullptr;
    }
    if (measureState == 2)
        StartRedrawTimer();
    measureState = 0;
    if (captured)
        ReleaseCaptureWindow();
    captured = 0;
}

int32_t MapWindow::ScrollAtEdge(GxPoint p, int32_t move)
{
    const int32_t m = edgeMargin, o = edgeOvershoot;
    int32_t dx = 0, dy = 0;
    // The shift grows with the depth into the margin. With a margin of 5, an overshoot of 10 and a
    // width of 200, x = 2 gives -13 and x = 197 gives 13.
    if (p.x < m)
        dx = p.x - o - m;
    else if (p.x >= viewW - m)
        dx = m + o + p.x - viewW + 1;
    if (p.y < m)
        dy = p.y - o - m;
    else if (p.y >= viewH - m)
        dy = m + o + p.y - viewH + 1;
    double nx = centreX, ny = centreY;
    bool counts = false;
    if (dx || dy) {
        double gx = 0, gy = 0;
        PixelToGrid(viewW / 2 + dx, viewH / 2 + dy, &gx, &gy);
        // An axis that is not at an edge keeps the exact centre, so it cannot creep through the
        // pixel conversion.
        if (dx)
            nx = gx;
        if (dy)
            ny = gy;
        // If the view did not move last time, the same pointer gives the same target again. That
        // counts as no scroll, which is what ends the repetition at the limit of the map.
        counts = nx != lastScrollX || ny != lastScrollY;
        if (move && counts)
            MoveView(nx, ny, requestedZoom, 1, 1);
    }
    if (move) {
        lastScrollX = nx;
        lastScrollY = ny;
    }
    return counts ? 1 : 0;
}

// Tests the same margins as ScrollAtEdge, so the cursor's arrow matches the direction of the
// scroll. Null means the pointer is at no edge.
const char* MapWindow::ChooseEdgeCursor(GxPoint p) const
{
    const int32_t m = edgeMargin;
    if (p.x < m)
        return p.y < m ? "scroll_ul.bmp" : p.y < viewH - m ? "scroll_l.bmp" : "scroll_dl.bmp";
    if (p.x >= viewW - m)
        return p.y < m ? "scroll_ur.bmp" : p.y < viewH - m ? "scroll_r.bmp" : "scroll_dr.bmp";
    if (p.y < m)
        return "scroll_u.bmp";
    if (p.y >= viewH - m)
        return "scroll_d.bmp";
    return nullptr;
}

GxPoint MapWindow::PointerInView()
{
    GxPoint p{};
    GetCursorClientPos(&p);
    p.x -= GetX();
    p.y -= GetY();
    return p;
}

// Maps the screen's outer margins onto the view's, so that edge scrolling starts at the screen's
// edge even if the view is smaller. With a screen of 1000, a view of 800 and a margin of 5, x =
// 997 becomes 797. Points between the margins go just inside the view's margin, where nothing
// scrolls.
GxPoint ScreenEdgePoint(GxPoint s, int32_t screenW, int32_t screenH, int32_t viewW, int32_t viewH, int32_t m)
{
    GxPoint p = s;
    if (s.x >= screenW - m)
        p.x = s.x + viewW - screenW;
    else if (s.x > m)
        p.x = m + 1;
    if (s.y >= screenH - m)
        p.y = s.y + viewH - screenH;
    else if (s.y > m)
        p.y = viewH - m - 1;
    return p;
}

GxPoint MapWindow::EdgePointer()
{
    if (!screenEdgeMode || !layer || layer->ScreenWidth() <= 0 || layer->ScreenHeight() <= 0)
        return PointerInView();
    GxPoint screen{};
    GetCursorClientPos(&screen);
    return ScreenEdgePoint(screen, layer->ScreenWidth(), layer->ScreenHeight(), viewW, viewH, edgeMargin);
}

void MapWindow::RestoreEdgeCursor()
{
    if (edgeRepeatTimer) {
        StopTimer(edgeRepeatTimer);
        edgeRepeatTimer = nullptr;
    }
    if (layer)
        layer->SetCursor(cursorRemembered ? rememberedCursor.c_str() : "arrow.bmp", true);
    cursorRemembered = false;
    edgeCursor.clear();
}

// Edge scrolling runs in two stages: the rest timer fires once after the pointer has stayed at an
// edge, then the repeat timer scrolls on each tick until UpdateMeasure stops answering 2.
void MapWindow::WMTimer(TimerEvent* event, uintptr_t userData)
{
    if (event == redrawTimer && userData == kMapRedrawTimer) {
        StopTimer(redrawTimer);
        redrawTimer = nullptr;
        Redraw();
    } else if (event == measureEdgeTimer && userData == kMeasureEdgeTimer) {
        // Passed as a copy, since UpdateMeasure writes edgePoint itself.
        const GxPoint p = edgePoint;
        UpdateMeasure(&p, 1);
    } else if (event == edgeRestTimer && userData == kEdgeRestTimer) {
        StopTimer(edgeRestTimer);
        edgeRestTimer = nullptr;
        const GxPoint p = EdgePointer();
        if (layer) {
            rememberedCursor = layer->GetCursorName();
            cursorRemembered = true;
        }
        if (const char* c = ChooseEdgeCursor(p)) {
            edgeCursor = c;
            edgeRepeatTimer = StartTimer(kEdgeRepeatTimer, 10);
        }
    } else if (event == edgeRepeatTimer && userData == kEdgeRepeatTimer) {
        const GxPoint p = EdgePointer();
        // Leaving the window ends the scroll. In screen edge mode the point has been mapped into
        // the view, so this does not apply.
        if (!screenEdgeMode && (p.x < 0 || p.y < 0 || p.x >= w || p.y >= h)) {
            RestoreEdgeCursor();
            return;
        }
        // Chosen anew on each tick, as the pointer may have slid along the edge into a corner.
        const char* c = ChooseEdgeCursor(p);
        if (layer)
            layer->SetCursor(c ? c : "arrow.bmp", true);
        if (UpdateMeasure(&p, 1) != 2)
            RestoreEdgeCursor();
    } else {
        GridView::WMTimer(event, userData);
    }
}

void MapWindow::WMLButtonDown(int32_t px, int32_t py)
{
    const GxPoint p{px, py};
    if (!zoomMode && !zoomKeyDown) {
        // The press is just noted here: WMMouseMove begins the measurement once the pointer has
        // passed the drag threshold, so a plain click measures nothing.
        if (measureOnDrag) {
            pressX = px;
            pressY = py;
            mapPressed = 1;
        } else if (measureEnabled && measureOnPress) {
            StartMeasure(&p, 1);
        }
        return;
    }
    // The first click with the key held turns the waiting state into zoom mode, which lasts until
    // WMKeyUp.
    if (zoomKeyDown) {
        if (layer)
            layer->SetCursor(zoomCursor.c_str(), true);
        zoomKeyDown = 0;
        zoomMode = 1;
    }
    double gx = 0, gy = 0;
    GridPointOf(p, &gx, &gy);
    // The window layer cannot place the pointer, so it stays where the click was.
    MoveView(gx, gy, requestedZoom * zoomFactor, defaultMoveSteps, 1);
}

void MapWindow::WMRButtonDown(int32_t px, int32_t py)
{
    if (zoomKeyDown) {
        if (layer)
            layer->SetCursor(zoomCursor.c_str(), true);
        zoomKeyDown = 0;
        zoomMode = 1;
    }
    // The right button zooms the opposite way by dividing, so a factor of zero has to be kept out.
    if (!zoomMode || zoomFactor == 0)
        return;
    double gx = 0, gy = 0;
    GridPointOf(GxPoint{px, py}, &gx, &gy);
    MoveView(gx, gy, requestedZoom / zoomFactor, defaultMoveSteps, 1);
}

void MapWindow::WMLButtonUp(int32_t, int32_t)
{
    if (!zoomMode && measureOnDrag && mapPressed) {
        mapPressed = 0;
        dragStarted = 0;
    }
    EndMeasure();
}

void MapWindow::WMMouseMove(int32_t px, int32_t py)
{
    const GxPoint p{px, py};
    if (!zoomMode && measureOnDrag) {
        if (mapPressed && !dragStarted && (std::abs(px - pressX) > dragThreshold || std::abs(py - pressY) > dragThreshold)) {
            dragStarted = 1;
            // Measures from the place of the press, not from where the threshold was crossed.
            const GxPoint press{pressX, pressY};
            StartMeasure(&press, 1);
        }
        // UpdateMeasure runs on every move. An answer of 2 starts the wait of 600, unless a timer
        // of this chain is already running.
        if (UpdateMeasure(&p, 1) == 2 && !measureEdgeTimer && !edgeRepeatTimer && !edgeRestTimer && !dragging && edgeScrollEnabled)
            edgeRestTimer = StartTimer(kEdgeRestTimer, 600);
    }
    if ((showInfo || infoHeld) && grid && withInfo)
        UpdateInfoAt(px, py);
    GridView::WMMouseMove(px, py);
}

void MapWindow::UpdateInfoAt(double px, double py)
{
    // Cleared first, so a point without a position shows no text instead of the last one.
    for (std::string& line : infoLines)
        line.clear();
    PixelToGrid(px, py, &infoPointX, &infoPointY);
    infoPointSet = 1;
    std::string text;
    if ((showInfo || infoHeld) && FormatLatLong(infoPointX, infoPointY, &text)) {
        size_t start = 0;
        // Cuts the text at its line breaks into at most three lines; the usual two leave the third
        // empty.
        for (int i = 0; i < 3 && start <= text.size(); ++i) {
            const size_t end = text.find('\n', start);
            infoLines[i] = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
            if (end == std::string::npos)
                break;
            start = end + 1;
        }
    }
    Redraw();
}

void MapWindow::WMMouseWheel(uintptr_t wParam, intptr_t lParam)
{
    // The high word is signed: the narrow cast keeps a turn towards the user negative, and that
    // zooms like the right button.
    const int32_t delta = static_cast<int16_t>((wParam >> 16) & 0xffff);
    GxPoint p{static_cast<int16_t>(lParam & 0xffff), static_cast<int16_t>((lParam >> 16) & 0xffff)};
    p.x -= GetX();
    p.y -= GetY();
    double gx = 0, gy = 0;
    GridPointOf(p, &gx, &gy);
    if (delta < 0 && zoomFactor != 0)
        MoveView(gx, gy, requestedZoom / zoomFactor, defaultMoveSteps, 1);
    else
        MoveView(gx, gy, requestedZoom * zoomFactor, defaultMoveSteps, 1);
}

void MapWindow::WMMouseEnter(BaseWindow* previous, int32_t px, int32_t py)
{
    if (zoomMode && layer)
        layer->SetCursor(zoomCursor.c_str(), true);
    GridView::WMMouseEnter(previous, px, py);
}

int32_t MapWindow::WMKeyDown(int32_t virtualKey, intptr_t keyData)
{
    // Bit 30 is set when the key was already down. Without this test auto-repeat would set
    // zoomKeyDown again after a click had used it up; the pan keys do repeat.
    const bool repeatKey = (keyData & 0x40000000) != 0;
    if (virtualKey == infoHoldKey && infoHoldEnabled && !repeatKey) {
        infoHeld = 1;
        Redraw();
    }
    if (virtualKey == zoomKey && zoomKeyEnabled && !repeatKey)
        zoomKeyDown = 1;
    if (keysEnabled) {
        if (virtualKey == panLeftKey)
            PanXMinus();
        else if (virtualKey == panRightKey)
            PanXPlus();
        else if (virtualKey == panUpKey)
            PanYMinus();
        else if (virtualKey == panDownKey)
            PanYPlus();
        else if (centreKey && virtualKey == centreKey)
            CenterOnPoint(nullptr);
    }
    return 0;
}

int32_t MapWindow::WMKeyUp(int32_t virtualKey, intptr_t)
{
    if (virtualKey == infoHoldKey && infoHeld) {
        infoHeld = 0;
        Redraw();
    }
    // Ends zoom mode as well as the waiting state, whether or not a click came between.
    if (virtualKey == zoomKey) {
        zoomKeyDown = 0;
        zoomMode = 0;
        if (layer)
            layer->SetCursor(normalCursor.c_str(), true);
    }
    return 0;
}

// Panning accepts characters of any kind, while zooming, centring and the switches need kind 0.
// The result is 1 when the character was used.
int32_t MapWindow::WMChar(int32_t code, int32_t kind)
{
    int32_t matched = 0;
    const bool plain = kind == 0;
    if (keysEnabled) {
        if (plain && Matches(zoomInChars, code)) {
            ZoomByFactor();
            matched = 1;
        } else if (plain && Matches(zoomOutChars, code)) {
            ZoomByInverseFactor();
            matched = 1;
        } else if (Matches(panLeftChars, code)) {
            PanXMinus();
            matched = 1;
        } else if (Matches(panRightChars, code)) {
            PanXPlus();
            matched = 1;
        } else if (Matches(panUpChars, code)) {
            PanYMinus();
            matched = 1;
        } else if (Matches(panDownChars, code)) {
            PanYPlus();
            matched = 1;
        } else if (plain && Matches(centreChars, code)) {
            CenterOnPoint(nullptr);
            matched = 1;
        }
    }
    if (!plain)
        return matched;
    if (scaleToggleEnabled && Matches(scaleToggleChars, code)) {
        showScaleBar = !showScaleBar;
        Redraw();
        matched = 1;
    } else if (Matches(infoToggleChars, code)) {
        showInfo = !showInfo;
        Redraw();
        matched = 1;
    } else if (gridToggleEnabled && Matches(gridToggleChars, code)) {
        showGrid = !showGrid;
        Redraw();
        matched = 1;
    } else if (measureKeyEnabled && Matches(measureChars, code)) {
        matched = 1;
        // The key works as a switch: a finished range is removed, otherwise a new start is set.
        if (measureState > 1) {
            EndMeasure();
        } else {
            // A stored point serves once and then the pointer is used again. A point outside the
            // view starts nothing, though the key still counts as used.
            GxPoint p = useStoredPoint ? GxPoint{storedPointX, storedPointY} : PointerInView();
            useStoredPoint = 0;
            if (p.x >= 0 && p.y >= 0 && p.x < viewW && p.y < viewH)
                StartMeasure(&p, 1);
        }
    }
    return matched;
}

void MapWindow::MoveWindow(int32_t nx, int32_t ny, int32_t nw, int32_t nh)
{
    // The base goes first, because the read-out's place is taken from the view height.
    GridView::MoveWindow(nx, ny, nw, nh);
    PlaceInfoWindow();
}
