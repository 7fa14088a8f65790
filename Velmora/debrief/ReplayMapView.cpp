// The replay's chart: placement and drawing of the replay world's objects.
#include "Velmora/debrief/ReplayMapView.h"

#include <algorithm>
#include <cmath>

#include "Pravel/Font.h"
#include "Utils/FastMath.h"
#include "Velmora/command/NtdsMapView.h"
#include "Velmora/debrief/ReplayWorld.h"
#include "Velmora/graphics/GxLayer3Base.h"

namespace {

// Bearing lines without a measured range: long for an intercept sensor, else the plain length.
constexpr double kInterceptLine = 37000.0, kPlainLine = 18000.0;
// An intercept fix without a range gets a 37 km line, any other sensor kind an 18 km one; a
// measured range above zero overrides both.
constexpr int32_t kInterceptSensor = 3;
// The view opens on the replay's action with this much room round it, never narrower than this.
constexpr double kFitMargin = 1.3, kNarrowestKm = 5.0;

// The highlighted kind is asked for in both modes; the truth flag only switches which other kind
// goes with it.
bool PassesFilter(int32_t kind, bool truth)
{
    return ReplayWorld::KindMatches(kind, truth ? 3 : 2) || ReplayWorld::KindMatches(kind, ReplayObject::kHighlightedKind);
}

} // namespace

// With name "A" and label "B" the text is "A (B)"; with names off it is "B" without parentheses,
// and with both flags off it is empty, which DrawObject takes as nothing to write.
std::string ReplayMapText(const ReplayObject& o, bool names, bool labels)
{
    const replay::Look& look = o.Look();
    std::string text;
    if (names)
        text = look.name;
    if (labels && (look.objectKind == ReplayObject::kContactKind || o.PlayerName()))
        text = text.empty() ? look.label : text + " (" + look.label + ")";
    return text;
}

ReplayMapView::ReplayMapView(BaseWindow* parent, int32_t id, int32_t x, int32_t y, int32_t w, int32_t h, const MapGrid* grid,
                             ChartTerrain* terrain, ReplayWorld* world, Font* mapFont)
    : ChartWindow(parent, id, x, y, w, h, grid, 0, nullptr, 0, 1, terrain), m_world(world), m_font(mapFont)
{
    InitCosineTable();
    SetPalette(3);
    zoomFactor = 0.48;
    edgeMargin = 3;
    edgeScrollEnabled = 0;
    // The symbol sheets come from another archive than the pane's own art, so the current
    // selection is pushed before the two loads and popped after them, in reverse order. The
    // caller, which is still loading its art, then finds its archive selected as before.
    if (layer) {
        GxArchiveReader* archives = layer->Services().archive;
        if (archives) {
            archives->PushArchiveDirectory();
            archives->PushArchive();
            archives->SetArchiveDirectory(layer->Services().graphicsFolder.c_str());
            archives->SelectArchive("ntds");
        }
        m_symbols = layer->LoadImage("Ntds2Dsm.bmp", kGxImageMemory, nullptr);
        m_greySymbols = layer->LoadImage("Ntds2Dgrey.bmp", kGxImageMemory, nullptr);
        if (archives) {
            archives->PopArchive();
            archives->PopArchiveDirectory();
        }
    }
}

ReplayMapView::~ReplayMapView()
{
    // The sheets go back to the layer that loaded them; without a layer none were loaded.
    if (layer) {
        layer->FreeImage(m_symbols);
        layer->FreeImage(m_greySymbols);
    }
}

bool ReplayMapView::WorldToPixel(double x, double y, int32_t* px, int32_t* py) { return ChartPixelOf(*this, x, y, px, py); }

void ReplayMapView::FitToReplay()
{
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0, column = 0, row = 0;
    if (!m_world || !Grid() || !m_world->Extent(x0, y0, x1, y1) || !MetresToCell((x0 + x1) / 2, (y0 + y1) / 2, &column, &row))
        return;
    // The box's height is turned into the width needed to show it. For a view of 480 by 340, a box
    // 10 km wide and 8 km high needs 8 x 480 / 340 = 11.3 km, more than its own 10, and the margin
    // makes that 14.7 km. A replay that stays on one spot has no extent and opens at 5 km.
    const double wide = viewH > 0 ? static_cast<double>(viewW) / viewH : 1.0;
    const double km = std::max({(x1 - x0) / 1000.0, (y1 - y0) / 1000.0 * wide, kNarrowestKm / kFitMargin}) * kFitMargin;
    SetViewDirect(column, row, km);
}

void ReplayMapView::PlaceObjects()
{
    if (!m_world || !Grid())
        return;
    m_world->ForEach([&](ReplayObject& o) {
        if (!PassesFilter(o.Kind(), showTruth))
            return;
        int32_t px = 0, py = 0;
        // An object with a plain position stands at its own pixel. When the position has no pixel,
        // the earlier screenX and screenY stay as they were.
        if (!o.SampleMode()) {
            if (WorldToPixel(o.GetX(), o.GetY(), &px, &py)) {
                o.screenX = px;
                o.screenY = py;
            }
            o.placedAtSample = false;
            return;
        }
        // The cast holds only while every object in sample mode is a ReplayContact. Such a contact
        // is placed at the far end of its bearing line, and DrawObject later finds the near end
        // from the object's own position. Sine goes to x and cosine to y, so bearing zero runs
        // along positive y.
        const replay::Fix& fix = static_cast<ReplayContact&>(o).Fix();
        const double length = fix.range > 0 ? fix.range : fix.sensorKind == kInterceptSensor ? kInterceptLine : kPlainLine;
        // Both ends through the chart's own metres-to-cells, so the line is right on any grid.
        if (WorldToPixel(o.GetX() + TableSin(fix.bearing) * length, o.GetY() + TableCos(fix.bearing) * length, &px, &py)) {
            o.screenX = px;
            o.screenY = py;
            o.placedAtSample = true;
        }
    });
}

void ReplayMapView::DrawObjectsWrapped(GxImage3* target)
{
    // Pixels come through the chart's reference point, which must be this frame's before placing.
    if (const MapGrid* g = Grid())
        SetReferencePoint(0.5 * (g->wrapX ? g->cols - 1 : g->cols), 0.5 * (g->wrapY ? g->rows - 1 : g->rows));
    PlaceObjects();
    if (layer) {
        // Pen width and colours set for the objects must not carry over into the chart's own
        // drawing below.
        layer->PushDrawState();
        DrawReplayObjects(target);
        layer->PopDrawState();
    }
    ChartWindow::DrawObjectsWrapped(target);
    if (afterDraw)
        afterDraw();
}

void ReplayMapView::DrawReplayObjects(GxImage3* surface)
{
    // Cleared before the early return, so LastDrawn never shows objects of an earlier frame.
    m_drawn.clear();
    if (!m_world || !layer)
        return;
    GxRect r{};
    GetViewRect(&r);
    layer->SetPenWidth(1);
    m_world->ForEach([&](ReplayObject& o) {
        if (!o.IsVisible(r, showTruth))
            return;
        if (o.SampleMode()) {
            if (!o.placedAtSample)
                return;
            // A far end outside the view does not rule the contact out, because its line may still
            // cross the chart. In a view 480 wide, a far end at x 600 with the contact at x 400 on
            // the same row is drawn; with the contact at x 500 it is skipped.
            const bool inside = o.screenX >= r.left && o.screenX <= r.right && o.screenY >= r.top && o.screenY <= r.bottom;
            int32_t ox = 0, oy = 0;
            if (!inside && (!WorldToPixel(o.GetX(), o.GetY(), &ox, &oy) ||
                            !SegmentTouchesRect(ox, oy, o.screenX, o.screenY, r.left, r.top, r.right, r.bottom)))
                return;
        }
        DrawObject(surface, o, r);
    });
}

void ReplayMapView::DrawObject(GxImage3* surface, ReplayObject& o, const GxRect&)
{
    const int32_t a = o.screenX, b = o.screenY;
    const replay::Look& look = o.Look();
    // Hit marks have no leader. For the others the line is drawn twice, first in colour 0 one
    // pixel right and down as a shadow, then in its own colour on top. Pixel rows grow downwards,
    // hence the minus: length 20 on course zero gives dx 0 and dy -20, straight up.
    if (!look.hitMark) {
        const int32_t L = LeaderLength(o.GetSpeed());
        const double course = o.GetCourse();
        const int32_t dx = static_cast<int32_t>(std::trunc(L * TableSin(course)));
        const int32_t dy = static_cast<int32_t>(std::trunc(-(L * TableCos(course))));
        layer->SetColor(0);
        layer->DrawLine(surface, a + 1, b + 1, a + dx + 1, b + dy + 1);
        layer->SetColor(ReplayLeaderColour(look.colour));
        layer->DrawLine(surface, a, b, a + dx, b + dy);
    }
    GxImage3* sheet = look.objectKind == ReplayObject::kHighlightedKind && !look.hitMark ? m_greySymbols : m_symbols;
    // A negative column or row means no symbol, but the lines and text are still drawn. The
    // 16-pixel cell starts 7 pixels left and above, so at a = 100 it covers 93 to 108.
    if (sheet && look.column >= 0 && look.row >= 0)
        layer->DrawImage(sheet, look.column, look.row, 16, 16, surface, a - 7, b - 7, true, 1.0f);
    // The symbol stands at the far end of the bearing, so this line leads back to the contact's
    // own position.
    if (o.SampleMode()) {
        int32_t ox = 0, oy = 0;
        if (WorldToPixel(o.GetX(), o.GetY(), &ox, &oy)) {
            layer->SetPenWidth(1);
            layer->SetColor(0);
            layer->DrawLine(surface, a + 1, b + 1, ox + 1, oy + 1);
            layer->SetColor(BearingLineColour(static_cast<ReplayContact&>(o).Fix().slot));
            layer->DrawLine(surface, a, b, ox, oy);
        }
    }
    const std::string text = ReplayMapText(o, showNames, showLabels);
    if (!text.empty() && m_font) {
        m_font->SetColor(0xFFFFFF);
        m_font->DrawText(surface, a + 2, b + 2, text.c_str(), static_cast<int32_t>(text.size()));
    }
    // Recorded even when neither symbol nor text was drawn, in drawing order and in view pixels;
    // the reader adds the chart's position.
    m_drawn.push_back(Drawn{o.Id(), look.objectKind, a, b, look.name});
}

int32_t ReplayMapView::DoCommand(int32_t command)
{
    if (!visible)
        return 1;
    if (command == kToggleLabels || command == kToggleNames) {
        // Both commands share one path: the reference picks the flag to flip, and the redraw shows
        // the change at once.
        bool& flag = command == kToggleLabels ? showLabels : showNames;
        flag = !flag;
        Redraw();
        return 1;
    }
    return ChartWindow::DoCommand(command);
}

int32_t ReplayMapView::WMChar(int32_t code, int32_t kind) { return code == 13 && kind == 0 ? 0 : 1; }
