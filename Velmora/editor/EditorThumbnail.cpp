// The mission area's thumbnail: a throw-away chart of thumbnail size renders the terrain.
#include "Velmora/editor/EditorThumbnail.h"

#include <algorithm>
#include <cstring>

#include "Pravel/ChartWindow.h"
#include "Pravel/Toolkit.h"
#include "Velmora/graphics/GxImage3.h"
#include "Velmora/graphics/GxLayer3Base.h"
#include "Velmora/missions/ScenarioBitmap.h"
#include "Velmora/simclient/SolutionChartTerrain.h"
#include "Velmora/simclient/SolutionManager.h"

namespace {

constexpr int32_t kThumbnailChartId = 13579;

} // namespace

std::unique_ptr<ScenarioBitmap> RenderAreaThumbnail(SolutionManager& solution, bool rgb565)
{
    GxLayer3Base* layer = GetGraphicsContext();
    const DemGrid* dem = solution.GetElevationGrid();
    if (!layer || !dem)
        return nullptr;
    const MapGrid grid = MapGridFromDem(*dem);
    SolutionChartTerrain terrain(solution);
    // No parent: the chart is never shown, only rendered once.
    ChartWindow chart(nullptr, kThumbnailChartId, 0, 0, kThumbnailSide, kThumbnailSide, &grid, 0, nullptr, 0, 0, &terrain);
    if (!chart.Grid())
        return nullptr;
    chart.SetPalette(3);
    chart.SetSampleStep(2);
    chart.AttachTerrainOverlays();
    chart.SetViewDirect((grid.cols - 1) / 2.0, (grid.rows - 1) / 2.0, std::max(grid.extentX, grid.extentY));
    GxImage3* image = layer->CreateImage(kThumbnailSide, kThumbnailSide, 8, kGxImageMemory, nullptr);
    if (!image)
        return nullptr;
    std::unique_ptr<ScenarioBitmap> bitmap;
    if (image->pixels && image->pitch >= static_cast<uint32_t>(kThumbnailSide)) {
        std::memset(image->pixels, 0, static_cast<size_t>(image->pitch) * kThumbnailSide);
        chart.RenderToImage(image, 0);
        bitmap = ScenarioBitmap::Create(kThumbnailSide, kThumbnailSide, 8);
    }
    if (bitmap) {
        for (int32_t row = 0; row < kThumbnailSide; ++row)
            std::memcpy(bitmap->pixels.data() + static_cast<size_t>(row) * bitmap->pitch, image->pixels + static_cast<size_t>(row) * image->pitch,
                        kThumbnailSide);
        // The chart's colours (blue, green, red, spare per entry) as the chosen 16-bit format holds
        // them, whatever the layer runs in.
        const uint8_t* entries = chart.Palette();
        for (int i = 0; i < 256; ++i) {
            const uint8_t* e = entries + 4 * i;
            bitmap->palette[i] = PaletteWordToColor(uint32_t(e[2]) | (uint32_t(e[1]) << 8) | (uint32_t(e[0]) << 16), rgb565);
        }
    }
    layer->FreeImage(image);
    return bitmap;
}
