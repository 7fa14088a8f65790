// The terrain manager and its elevation grid as the chart widgets of the toolkit see them.
#include "Velmora/simclient/SolutionChartTerrain.h"

#include "Velmora/media/dem/DemGrid.h"
#include "Velmora/simclient/EntityMirror.h"
#include "Velmora/simclient/SolutionManager.h"

namespace {

// Presents the terrain manager to the toolkit's charts in two ways. MapGridFromDem fills a flat
// record that points at a DemGrid, and DemLatLon is the callback that turns the record's untyped
// context back into that grid. SolutionChartTerrain passes queries on to a manager held by
// reference, which must outlive it. Samples and ice bytes are not copied, so their pointers end
// with the next load or free of the grids.
bool DemLatLon(const void* context, double gx, double gy, double* latitude, double* longitude)
{
    return DemGridToLatLon(static_cast<const DemGrid*>(context), gx, gy, latitude, longitude);
}

} // namespace

MapGrid MapGridFromDem(const DemGrid& grid)
{
    MapGrid g;
    g.cols = grid.width;
    g.rows = grid.height;
    g.extentX = grid.widthExtent;
    g.extentY = grid.heightExtent;
    g.wrapX = grid.wrapX;
    g.wrapY = grid.wrapY;
    // A grid without a projection reports kind 0, which a real projection can have too, so 0 does
    // not prove that one is missing.
    g.projectionKind = grid.projection ? grid.projection->kind : 0;
    // A grid whose samples do not fill its sizes is shown as none.
    g.samples = grid.samples.size() == static_cast<size_t>(grid.width) * static_cast<size_t>(grid.height) && grid.width > 0 ? grid.samples.data() : nullptr;
    g.toLatLon = DemLatLon;
    g.context = &grid;
    return g;
}

// The cast also gives null when the mirrored terrain is another implementation of the interface.
SolutionManager* ChartTerrainManager() { return dynamic_cast<SolutionManager*>(MirrorTerrain()); }

const DemGrid* GetTerrainElevationGrid()
{
    const SolutionManager* sm = ChartTerrainManager();
    return sm ? sm->GetElevationGrid() : nullptr;
}

bool SolutionChartTerrain::TerrainAt(double x, double y, int32_t detail, double* elevation, double* ice)
{
    return sm.GetTerrainAt(x, y, detail, elevation, ice, nullptr, nullptr);
}

bool SolutionChartTerrain::MetresToCell(double x, double y, double* c, double* r) { return sm.MetresToCell(x, y, c, r); }
bool SolutionChartTerrain::CellToMetres(double c, double r, double* x, double* y) { return sm.CellToMetres(c, r, x, y); }
bool SolutionChartTerrain::MetresToCellOffset(double dx, double dy, double* dc, double* dr) { return sm.MetresToCellOffset(dx, dy, dc, dr); }
bool SolutionChartTerrain::CellOffsetToMetres(double dc, double dr, double* dx, double* dy) { return sm.CellOffsetToMetres(dc, dr, dx, dy); }

double SolutionChartTerrain::GroundHeight(double x, double y)
{
    double e = 0;
    // The last argument 0 leaves out the fractal detail; -1 stands for no grid or a position
    // outside it.
    return sm.GetTerrainAtDefault(x, y, &e, 0) ? e : -1;
}

bool SolutionChartTerrain::IceGridSize(int32_t* cols, int32_t* rows)
{
    const DemGrid* g = sm.GetIceGrid();
    // Both sizes stay as the caller set them when there is no ice grid.
    if (!g)
        return false;
    *cols = g->width;
    *rows = g->height;
    return true;
}

bool SolutionChartTerrain::IceGridValueAt(double gx, double gy, double* value) { return DemGridValueAt(sm.GetIceGrid(), gx, gy, value); }

const uint8_t* SolutionChartTerrain::IceThickness(size_t* size)
{
    *size = sm.GetIceThickness().size();
    // An empty thickness gives null with size 0, so a caller can test either.
    return *size ? sm.GetIceThickness().data() : nullptr;
}

// The auxiliary overlay is the terrain manager's ice byte buffer.
const uint8_t* SolutionChartTerrain::AuxiliaryOverlay(size_t* size, int32_t* cols, int32_t* rows)
{
    // Must run before the size is worked out, since it sets the columns and rows.
    const uint8_t* bytes = sm.GetBuffer(cols, rows);
    *size = bytes ? static_cast<size_t>(*cols) * static_cast<size_t>(*rows) : 0;
    return bytes;
}
