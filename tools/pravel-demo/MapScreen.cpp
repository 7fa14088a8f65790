// The demo's chart screen over the terrain of a mission area, loaded as a mission loads it.
#include "tools/pravel-demo/MapScreen.h"

#include <cmath>
#include <cstdio>
#include <memory>

#include "Pravel/ChartWindow.h"
#include "Pravel/MapObject.h"
#include "Velmora/simclient/SolutionChartTerrain.h"
#include "Velmora/simclient/SolutionManager.h"
#include "platform/Paths.h"

namespace {

// The chart of the demo reports the commands it carries out.
class DemoChart : public ChartWindow {
public:
    using ChartWindow::ChartWindow;
    // The base class runs first so that the printed line can carry its result as well as the
    // command.
    int32_t DoCommand(int32_t command) override
    {
        const int32_t done = ChartWindow::DoCommand(command);
        std::printf("command %d %d\n", command, done);
        return done;
    }
    // True when no animation steps remain and no move timer runs. MapFrame waits for this, so an
    // animated zoom or pan is reported once, at its end.
    bool Settled() const { return animStepsLeft == 0 && !moveTimer; }
};

// Arrow keys pan, Page Up and Page Down zoom, Home centres on the pointer, F2-F4 toggle the scale,
// the read-out and the overlay, M measures.
int32_t DemoKeyBindings(int32_t virtualKey, intptr_t)
{
    switch (virtualKey) {
    case 0x21:
        return kChartZoomIn;
    case 0x22:
        return kChartZoomOut;
    case 0x26:
        return kChartPanUp;
    case 0x28:
        return kChartPanDown;
    case 0x25:
        return kChartPanLeft;
    case 0x27:
        return kChartPanRight;
    case 0x24:
        return kChartCentreOnPointer;
    case 0x71:
        return kChartToggleScale;
    case 0x72:
        return kChartToggleInfo;
    case 0x73:
        return kChartNextOverlay;
    // A letter key's virtual code equals its upper-case ASCII code, so the character literal works
    // here.
    case 'M':
        return kChartMeasure;
    default:
        return 0;
    }
}

// Holds what the chart borrows by pointer. Members are destroyed in reverse order, so the terrain
// goes before the solution it was built from. The chart pointer is not deleted here.
struct MapScreenState {
    std::unique_ptr<SolutionManager> solution;
    std::unique_ptr<SolutionChartTerrain> terrain;
    MapGrid grid;
    DemoChart* chart = nullptr;
    MapScreenOptions options;
    double wantedZoom = 0;
    bool started = false, probed = false;
    // No real zoom is negative, so the first settled frame always differs and gets reported.
    double lastX = -1, lastY = -1, lastZoom = -1, lastScaleZoom = -1;
    double lastRange = -1, lastBearing = -1;
};
// Null until BuildMapScreen succeeds and again after EndMapScreen; the other functions test it.
MapScreenState* g_map = nullptr;

// The test picks these seven numbers by position: columns first, zoom last.
void PrintView(const DemoChart& c, const MapGrid& g)
{
    std::printf("view %d %d %.3f %.3f %.4f %.4f %.4f\n", g.cols, g.rows, g.extentX, g.extentY, c.CentreX(), c.CentreY(), c.Zoom());
}

void PrintScale(DemoChart& c)
{
    int32_t length = 0;
    double pixels = 0;
    std::string label;
    const double kpp = c.KmPerPixel();
    // Prints only if both steps can be chosen. The grid step comes back in pixels, and multiplying
    // by kilometres per pixel turns it into the distance: 200 pixels at 0.5 gives 100.
    if (c.ChooseScaleBarStep(kpp, c.ScaleRoom(), &length, &label) && c.ChooseGridStep(kpp, c.ScaleRoom(), &pixels))
        std::printf("scalebar %d %g\n", length, pixels * kpp);
}

void AddSampleItems(DemoChart& chart, Font* plain, const MapGrid& g)
{
    // An exercise area round the centre, a transit route and the area's name.
    const double cx = (g.cols - 1) / 2.0, cy = (g.rows - 1) / 2.0;
    // Kilometres between neighbouring columns; a row of cols samples has cols - 1 gaps.
    const double cell = g.extentX / (g.cols - 1);
    auto* area = new MapCircle(static_cast<GridView*>(&chart), cx, cy, 60);
    area->SetColor(0x40e0ff);
    // Four x, y pairs in grid cells. The offsets from the centre are in kilometres, hence the
    // division by the cell size; a larger y lies lower on the chart.
    const double route[] = {cx - 90 / cell, cy + 70 / cell, cx - 40 / cell, cy + 30 / cell, cx + 10 / cell, cy + 25 / cell, cx + 60 / cell,
                            cy - 20 / cell};
    auto* line = new MapPolyline(static_cast<GridView*>(&chart), route, 4);
    line->SetColor(0xffffff);
    for (int i = 0; i < 4; ++i)
        new MapPoint(static_cast<GridView*>(&chart), route[i * 2], route[i * 2 + 1]);
    auto* name = new MapText(static_cast<GridView*>(&chart), cx, cy, "Exercise area", plain);
    name->SetOffset(6, -2);
    name->SetAlignment(0, 2);
    name->SetColor(0xffffff);
}

} // namespace

bool BuildMapScreen(BaseWindow* root, Font* plain, const MapScreenOptions& options)
{
    // The unique_ptr frees everything on the early return, and g_map is set only once the whole
    // screen stands.
    auto state = std::make_unique<MapScreenState>();
    state->options = options;
    state->solution = std::make_unique<SolutionManager>(platform::JoinPath(platform::JoinPath(options.root, "disc"), "world"));
    // As a mission loads its area: the large size, every ice flag, January.
    if (!state->solution->LoadAreaWithDefaults(options.latitude, options.longitude, 2, 7, 1, "", "")) {
        std::fprintf(stderr, "pravel-demo: no terrain at %g,%g in %s\n", options.latitude, options.longitude, options.root.c_str());
        return false;
    }
    // The grid has to live in the heap state, not in a local, because the chart is given its
    // address.
    state->grid = MapGridFromDem(*state->solution->GetElevationGrid());
    const MapGrid& g = state->grid;
    state->terrain = std::make_unique<SolutionChartTerrain>(*state->solution);
    SetChartKeyBindings(DemoKeyBindings);
    auto* chart = new DemoChart(root, 500, 0, 0, 800, 600, &g, 0, nullptr, 0, 1, state->terrain.get());
    chart->SetFont(plain);
    chart->scaleFont = chart->readoutFont = chart->infoFont = plain;
    chart->units = options.units;
    chart->SetPalette(options.palette);
    chart->AttachTerrainOverlays();
    // Samples count from 0, so the middle of 101 columns is 50.
    chart->SetViewDirect((g.cols - 1) / 2.0, (g.rows - 1) / 2.0, options.zoomKm);
    SetFocusWindow(chart);
    // The read-out shows the centre until the pointer moves.
    chart->UpdateInfoAt(400, 300);
    if (options.items)
        AddSampleItems(*chart, plain, g);
    state->chart = chart;
    g_map = state.release();
    return true;
}

// Runs after each flip as the frame hook of the main loop, and does nothing while no chart exists.
void MapFrame()
{
    MapScreenState* s = g_map;
    if (!s || !s->chart)
        return;
    DemoChart& c = *s->chart;
    // Exact comparison of doubles is enough here: an unmoved view returns the very values stored
    // below.
    if (c.Settled() && (c.CentreX() != s->lastX || c.CentreY() != s->lastY || c.Zoom() != s->lastZoom)) {
        PrintView(c, s->grid);
        s->lastX = c.CentreX();
        s->lastY = c.CentreY();
        s->lastZoom = c.Zoom();
    }
    // Compares the zoom alone, so a pan gives a new view line but no new scale bar line.
    if (c.Settled() && c.Zoom() != s->lastScaleZoom) {
        PrintScale(c);
        s->lastScaleZoom = c.Zoom();
    }
    // The positions belong to the view of the first call, which comes after the first frame was
    // drawn.
    if (!s->probed) {
        s->probed = true;
        for (const auto& [px, py] : s->options.probes) {
            double gx = 0, gy = 0, lat = 0, lon = 0, e = 0;
            c.PixelToGrid(px, py, &gx, &gy);
            // A probe off the grid or without an elevation still prints a line, ending in "none",
            // so the lines match the requested probes in number and order.
            if (s->grid.toLatLon(s->grid.context, gx, gy, &lat, &lon) && c.ElevationAt(gx, gy, &e))
                std::printf("probe %d %d %.6f %.6f %.1f\n", px, py, lat, lon, e);
            else
                std::printf("probe %d %d none\n", px, py);
        }
    }
    if (c.MeasureState() == 2) {
        double range = 0, bearing = 0;
        c.MeasureRangeBearing(&range, &bearing);
        if (range != s->lastRange || bearing != s->lastBearing) {
            // With one decimal, 359.97 would print as 360.0; from 359.95 up it becomes 0.0
            // instead. The unrounded bearing is what gets remembered.
            std::printf("measure %.3f %.1f\n", range, bearing >= 359.95 ? 0.0 : bearing);
            s->lastRange = range;
            s->lastBearing = bearing;
        }
    }
    // Output to a pipe is buffered, so flush to let a reader see each frame's lines at once.
    std::fflush(stdout);
}

void PrintProbePixels(const std::vector<uint32_t>& pixels, int width, int height)
{
    if (!g_map)
        return;
    for (const auto& [px, py] : g_map->options.probes) {
        // Probes outside the frame print nothing, so there may be fewer pixel lines than probes.
        if (px < 0 || py < 0 || px >= width || py >= height)
            continue;
        // Rows are stored one after another: in an 800-wide frame, pixel 400,300 is at 300 * 800 +
        // 400 = 240400. Red is in bits 16 to 23, blue in the lowest eight.
        const uint32_t p = pixels[static_cast<size_t>(py) * static_cast<size_t>(width) + static_cast<size_t>(px)];
        std::printf("pixel %d %d %u %u %u\n", px, py, (p >> 16) & 0xff, (p >> 8) & 0xff, p & 0xff);
    }
}

// Called at the end of a run of whichever screen was shown; without a map the delete gets null and
// does nothing. The chart must be gone first, as it points into this state.
void EndMapScreen()
{
    SetChartKeyBindings(nullptr);
    delete g_map;
    g_map = nullptr;
}
