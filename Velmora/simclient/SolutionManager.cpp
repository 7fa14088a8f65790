// Terrain of the mission area over the elevation grids of the world database.
#include "Velmora/simclient/SolutionManager.h"

#include <cmath>
#include <cstdio>

#include "Velmora/media/dem/DemDatabase.h"
#include "Velmora/media/dem/DemGrid.h"
#include "Velmora/shell/DebugPrint.h"
#include "Velmora/simclient/EngineLink.h"
#include "Velmora/simclient/FractalDetail.h"
#include "Velmora/world3d/WorldMath.h"
#include "platform/Paths.h"

namespace {

// Loads the elevation, terrain type and ice grids of one mission area and answers position queries
// on them. LoadArea frees the old area, reads or samples the new grids, has LoadIceData add ice to
// a sampled or prebuilt area, and last computes the factors from metres to cells. Interpolating
// queries share one path: Place puts a coordinate on the grid or refuses it, Split makes a cell
// and a fraction of it, and Bilinear blends the four corners. Queries take no lock, so the grids
// may change only while the simulation is stopped.
struct AreaSize {
    double extentKm;
    int32_t cells;
};
// Indexed by the size code. The first two have the same spacing, about 0.93 km a cell, and the
// third has twice that.
constexpr AreaSize kSizes[3] = {{555.6, 600}, {277.8, 300}, {1111.2, 600}};

// Interpolation needs two columns and two rows, and the conversions divide by the extents and by
// the sizes less one, so none of these may be 0.
bool Usable(const DemGrid* g) { return g && g->width >= 2 && g->height >= 2 && g->widthExtent > 0 && g->heightExtent > 0; }

// Out of line: the rare wrapping grid keeps its call to fmod off the queries' hot path.
[[gnu::noinline, gnu::cold]] bool PlaceWrapped(double& v, int32_t last)
{
    // An infinite position has no place in the period (its remainder is not a number).
    if (!std::isfinite(v))
        return false;
    // The period is last, not last + 1, so the last column is the same place as the first: with
    // last = 4, position 4 becomes 0.
    v = std::fmod(v, static_cast<double>(last));
    // fmod keeps the sign of its input: with last = 4, -1.5 stays -1.5 and becomes 2.5 here. A
    // tiny negative value can round up to last itself, which Split accepts.
    if (v < 0)
        v += last;
    return true;
}

// A position along one axis into [0, last]: wrapped by the period when the grid wraps, else
// refused outside.
bool Place(double& v, int32_t last, bool wraps)
{
    // Not a number fails both comparisons.
    return wraps ? PlaceWrapped(v, last) : v >= 0 && v <= last;
}

// Cell and fractions; the last column or row interpolates the cell before it with fraction 1.
void Split(double v, int32_t last, int32_t& cell, double& fraction)
{
    cell = static_cast<int32_t>(v);
    fraction = v - cell;
    // Keeps cell + 1 inside the grid for the reads that follow. With last = 4, position 4.0 gives
    // cell 3 and fraction 1.0, while 2.25 gives cell 2 and fraction 0.25.
    if (cell >= last) {
        cell = last - 1;
        fraction += 1.0;
    }
}

// a and b lie on the cell's first row and c and d on the next; fx runs from a to b, fy from the
// first row to the next.
double Bilinear(double a, double b, double c, double d, double fx, double fy)
{
    return (a * (1 - fx) + b * fx) * (1 - fy) + (c * (1 - fx) + d * fx) * fy;
}

// The elevation grid as a query reads it, its fields taken once: the ground height samples it
// four times a call, and every sample is inline.
struct ElevationSampler {
    // Keeps a bare pointer to the samples, so a sampler must not outlive its grid or a reload. The
    // factors must belong to the same grid.
    ElevationSampler(const DemGrid& g, double factorX, double factorY)
        : samples(g.samples.data()), width(g.width), lastColumn(g.width - 1), lastRow(g.height - 1),
          wrapX(g.wrapX != 0), wrapY(g.wrapY != 0), factorX(factorX), factorY(factorY)
    {
    }

    // The column or row holding a position and the fraction in it; false outside.
    bool Column(double x, int32_t& i, double& fx) const
    {
        double c = x * factorX;
        if (!Place(c, lastColumn, wrapX))
            return false;
        Split(c, lastColumn, i, fx);
        return true;
    }
    bool Row(double y, int32_t& j, double& fy) const
    {
        // Row 0 is the northern edge while y grows northward from the last row: with lastRow = 3,
        // a y worth one cell gives row 2.
        double r = lastRow - y * factorY;
        if (!Place(r, lastRow, wrapY))
            return false;
        Split(r, lastRow, j, fy);
        return true;
    }
    bool Locate(double x, double y, int32_t& i, int32_t& j, double& fx, double& fy) const
    {
        // When the column is refused, j and fy are never set, so a caller must not read them after
        // false.
        return Column(x, i, fx) && Row(y, j, fy);
    }

    double At(int32_t i, int32_t j, double fx, double fy) const
    {
        // Reads one column and one row past (i, j), which Split's limit of last - 1 allows. The
        // index is built in size_t so that large grids do not overflow 32 bits.
        const int16_t* s = samples + static_cast<size_t>(j) * width + i;
        return Bilinear(s[0], s[1], s[width], s[width + 1], fx, fy);
    }
    // At the position (x, y) located in cell (i, j), with the fractal detail when asked.
    double Elevation(int32_t i, int32_t j, double fx, double fy, double x, double y, int detail) const
    {
        const double h = At(i, j, fx, fy);
        return detail ? ApplyFractalDetailFrom(FractalTable(), x, y, h) : h;
    }

    const int16_t* samples;
    size_t width;
    int32_t lastColumn, lastRow;
    bool wrapX, wrapY;
    double factorX, factorY;
};

// GetTerrainAtDefault in every case: any grid, any position.
[[gnu::noinline]] bool ElevationAnywhere(const DemGrid* g, double factorX, double factorY, double x, double y,
                                         double* elevation, int detail)
{
    // Without an output the answer is only whether a grid exists; the position is not tested.
    if (!g || !elevation)
        return g != nullptr;
    const ElevationSampler sampler(*g, factorX, factorY);
    int32_t i, j;
    double fx, fy;
    if (!sampler.Locate(x, y, i, j, fx, fy))
        return false;
    *elevation = sampler.Elevation(i, j, fx, fy, x, y, detail);
    return true;
}

} // namespace

// Made absolute: the terrain reader puts its own folder in front of a relative name.
SolutionManager::SolutionManager(std::string worldFolder) : m_folder(platform::AbsolutePath(worldFolder))
{
    // Either database may stay null: Loaded looks at this one alone, and an area without the types
    // database reads as terrain type 0.
    m_world = OpenDem(Path("VeltDEM.dem"));
    m_types = OpenDem(Path("TerrainTypes.dem"));
}

SolutionManager::~SolutionManager()
{
    m_elevation.reset();
    m_ice.reset();
    m_typeGrid.reset();
    CloseDem(m_world);
    CloseDem(m_types);
    CloseDem(m_iceDatabase);
    FreeFractalDetail();
}

std::string SolutionManager::Path(const std::string& name) const { return platform::JoinPath(m_folder, name); }

// The databases stay open, so the next LoadArea can sample them again.
void SolutionManager::FreeAll()
{
    m_elevation.reset();
    FreeIceData();
    m_typeGrid.reset();
    m_factorX = m_factorY = 0;
}

// The buffer's columns and rows keep their old values; GetBuffer does not report them once the
// bytes are empty.
void SolutionManager::FreeIceData()
{
    m_ice.reset();
    m_thickness.clear();
    m_iceBytes.clear();
}

void SolutionManager::ComputeFactors()
{
    if (!Usable(m_elevation.get())) {
        m_factorX = m_factorY = 0;
        return;
    }
    // A grid of n columns spans n - 1 intervals: 3 columns over 2 km give 2 / 2000 = 0.001 columns
    // a metre, so x = 1000 is column 1.
    m_factorX = (m_elevation->width - 1) / (m_elevation->widthExtent * 1000.0);
    m_factorY = (m_elevation->height - 1) / (m_elevation->heightExtent * 1000.0);
}

void SolutionManager::LowerMarkedCells(DemGrid* elevation, const DemGrid* types)
{
    // Equal counts are needed because index k must name the same cell in both grids.
    if (!elevation || !types || elevation->samples.size() != types->samples.size())
        return;
    // Cells at 0 or below keep their value; above it, 40 becomes 15 and 10 becomes -15. A second
    // pass would lower again those still above 0, so each load runs it once on fresh samples.
    for (size_t k = 0; k < elevation->samples.size(); ++k)
        if (types->samples[k] == 8 && elevation->samples[k] > 0)
            elevation->samples[k] = static_cast<int16_t>(elevation->samples[k] - 25);
}

// The checks come before FreeAll, so a refused call keeps the current area, while a failure after
// it leaves no area at all. With both file names the grids come from those files and no ice is
// loaded; otherwise they come from the prebuilt grid or the world database.
bool SolutionManager::LoadArea(double latitude, double longitude, int sizeCode, int iceFlags, int month, bool prebuilt,
                               const std::string& elevationFile, const std::string& typesFile)
{
    if (month < 1 || month > 12)
        return false;
    // The engine thread reads the grids without a lock.
    if (SimulationRunning())
        return false;
    // The names are joined to the world folder, so one that is not a bare name is refused.
    for (const std::string* name : {&elevationFile, &typesFile})
        if (!name->empty() && !platform::IsBareName(*name))
            return false;
    FreeAll();
    // Set before LoadIceData, which chooses its source by it.
    m_prebuilt = prebuilt;
    // Depends on the position alone, so an area has the same seed on every load: latitude 80 and
    // longitude 20 give 17000 + 6600 = 23600.
    const int32_t seed = static_cast<int32_t>((latitude + 90) * 100 + (longitude + 180) * 33);
    bool ok = false;
    // One name alone is not enough and falls through to the other sources.
    if (!elevationFile.empty() && !typesFile.empty()) {
        m_elevation = LoadDemGridFile(Path(elevationFile));
        m_typeGrid = LoadDemGridFile(Path(typesFile));
        ok = Usable(m_elevation.get()) && Usable(m_typeGrid.get());
        if (ok) {
            LowerMarkedCells(m_elevation.get(), m_typeGrid.get());
            PrepareFractalDetail(seed, 0.1f);
        }
    } else {
        if (prebuilt) {
            m_elevation = LoadDemGridFile(Path("DemWorld.dgd"));
        } else if (m_world) {
            const AreaSize& a = kSizes[sizeCode >= 0 && sizeCode < 3 ? sizeCode : 0];
            m_elevation = SampleDemGridAt(m_world, latitude, longitude, a.extentKm, a.extentKm, a.cells, a.cells, false, m_progress);
            // Uses the same centre, extent and cell counts as the elevation, so that both grids
            // share cell indices. A missing type grid does not fail the load.
            if (m_elevation && m_types)
                m_typeGrid = SampleDemGridAt(m_types, latitude, longitude, a.extentKm, a.extentKm, a.cells, a.cells, false, m_progress);
            if (m_elevation && m_typeGrid)
                LowerMarkedCells(m_elevation.get(), m_typeGrid.get());
        }
        if (Usable(m_elevation.get())) {
            // Reads the elevation grid's extent and centre, so that grid must be in place first.
            // An ice failure fails the whole area.
            ok = LoadIceData(iceFlags, month);
            PrepareFractalDetail(seed, 0.1f);
        }
    }
    // Drops whatever was loaded, so that no query meets half an area.
    if (!ok || !Usable(m_elevation.get())) {
        FreeAll();
        return false;
    }
    ComputeFactors();
    return true;
}

// Replaces the area's ice. Flag 1 keeps the ice grid, 2 makes the thickness and 4 the byte buffer;
// with none of them the old ice is only freed, and the result is true if an elevation grid is
// present.
bool SolutionManager::LoadIceData(int iceFlags, int month)
{
    FreeIceData();
    // The month alone does not decide: a call without ice flags records the month but opens
    // nothing, so a later call with flags must still open the database.
    if (!m_prebuilt && (month != m_iceMonth || !m_iceDatabase)) {
        m_iceMonth = month;
        CloseDem(m_iceDatabase);
        // Cleared at once, since the open below may be skipped and the destructor would then close
        // the same database twice.
        m_iceDatabase = nullptr;
        if (iceFlags & 7) {
            char name[32];
            std::snprintf(name, sizeof name, "VeltICD%02d.dem", month);
            m_iceDatabase = OpenDem(Path(name));
        }
    }
    if (!Usable(m_elevation.get()))
        return false;
    if (!(iceFlags & 7))
        return true;
    // The area's centre: where the ice database is read, and the floes' seed.
    double lat = 0, lon = 0;
    if (m_prebuilt) {
        char name[32];
        std::snprintf(name, sizeof name, "IceWorld%02d.dgd", month);
        m_ice = LoadDemGridFile(Path(name));
    } else if (m_iceDatabase && m_elevation->projection) {
        // The centre lies half way along the intervals: 600 columns give 299.5, between the two
        // middle ones.
        DemGridToLatLon(m_elevation.get(), (m_elevation->width - 1) * 0.5, (m_elevation->height - 1) * 0.5, &lat, &lon);
        // Covers the elevation's extent with 120 by 120 cells whatever its size, so cell indices
        // of the two grids do not match.
        m_ice = SampleDemGridAt(m_iceDatabase, lat, lon, m_elevation->widthExtent, m_elevation->heightExtent, 120, 120,
                                false, m_progress);
    }
    // LoadArea then drops the area; after a direct call the elevation stays, without ice.
    if (!Usable(m_ice.get())) {
        m_ice.reset();
        return false;
    }
    if (iceFlags & 4) {
        m_iceBytes.resize(m_ice->samples.size());
        for (size_t k = 0; k < m_ice->samples.size(); ++k) {
            // Only the low byte is kept: 300 becomes 44 and -1 becomes 255.
            m_iceBytes[k] = static_cast<uint8_t>(m_ice->samples[k] & 0xFF);
            if (m_progress && !m_prebuilt && k % 16 == 15)
                m_progress();
        }
        m_iceColumns = m_ice->width;
        m_iceRows = m_ice->height;
    }
    if ((iceFlags & 2) && !m_prebuilt) {
        // One thickness byte per elevation cell: the ice grid's concentration turned into floes of
        // 0.7 to 1.8 m with leads of open water between them, the same for an area on every run.
        const double seed = (lon + 180) * 33 + (lat + 90) * 100;
        // Converting a negative, too large or non-finite double to uint32_t is undefined, so such
        // seeds become 0; 4e9 is just below the 32-bit limit.
        platform::Rand15 random(std::isfinite(seed) && seed >= 0 && seed < 4e9 ? static_cast<uint32_t>(seed) : 0u);
        m_thickness = ResampleDemGrid(m_elevation.get(), m_ice.get(), 0, random, m_progress);
        // Queries index the thickness by elevation cell, so a result of another size is dropped.
        // The load still succeeds and the thickness reads 0.
        if (m_thickness.size() != m_elevation->samples.size())
            m_thickness.clear();
    }
    // Last, because the buffer and the thickness above are both made from this grid.
    if (!(iceFlags & 1))
        m_ice.reset();
    return true;
}

const uint8_t* SolutionManager::GetBuffer(int32_t* columns, int32_t* rows) const
{
    const bool whole = !m_iceBytes.empty() && static_cast<size_t>(m_iceColumns) * static_cast<size_t>(m_iceRows) == m_iceBytes.size();
    *columns = whole ? m_iceColumns : 0;
    *rows = whole ? m_iceRows : 0;
    return whole ? m_iceBytes.data() : nullptr;
}

// Takes ownership of the grids. A part that is unusable or does not match the elevation is dropped
// without an error.
void SolutionManager::SetGrids(std::unique_ptr<DemGrid> elevation, std::unique_ptr<DemGrid> ice,
                               std::vector<uint8_t> thickness, std::unique_ptr<DemGrid> types)
{
    // Comes first, since the thickness and the types are measured against the new elevation: a 3
    // by 3 grid takes exactly 9 thickness bytes.
    m_elevation = Usable(elevation.get()) ? std::move(elevation) : nullptr;
    m_ice = Usable(ice.get()) ? std::move(ice) : nullptr;
    m_thickness = m_elevation && thickness.size() == m_elevation->samples.size() ? std::move(thickness) : std::vector<uint8_t>{};
    m_typeGrid = m_elevation && types && types->samples.size() == m_elevation->samples.size() ? std::move(types) : nullptr;
    ComputeFactors();
}

bool SolutionManager::GetTerrainAt(double x, double y, int detail, double* elevation, double* iceThickness,
                                   int32_t* terrainType, double* iceHeight)
{
    const DemGrid* g = m_elevation.get();
    if (!g)
        return false;
    // With no output wanted, true means only that an area is loaded, whatever the position.
    if (!elevation && !iceThickness && !terrainType && !iceHeight)
        return true;
    const ElevationSampler sampler(*g, m_factorX, m_factorY);
    int32_t i, j;
    double fx, fy;
    if (!sampler.Locate(x, y, i, j, fx, fy))
        return false;
    // Index of the cell's north-western corner, with w the step to the row below. The thickness
    // uses the same indices, having one byte per elevation cell.
    const size_t k = static_cast<size_t>(j) * g->width + i, w = static_cast<size_t>(g->width);
    if (elevation)
        *elevation = sampler.Elevation(i, j, fx, fy, x, y, detail);
    if (iceThickness) {
        double t = 0;
        if (!m_thickness.empty()) {
            const uint8_t* b = m_thickness.data();
            // A byte counts tenths: 7 gives 0.7. Blending with open water can leave a thin film,
            // which the next test turns into none.
            t = Bilinear(b[k], b[k + 1], b[k + w], b[k + w + 1], fx, fy) * 0.1;
            if (t < 0.0127)
                t = 0;
            if (detail) {
                // The detail scales the thickness, so open water stays 0, but thin ice can drop
                // below the limit and is tested again.
                t *= 1 + 0.25 * FractalValueScaled(x, y, 1.0);
                if (t < 0.0127)
                    t = 0;
            }
        }
        *iceThickness = t;
    }
    // Without an ice grid, or outside it, the output is left untouched and the query still
    // succeeds, so callers must set a value beforehand.
    if (iceHeight && m_ice) {
        const DemGrid& ice = *m_ice;
        // The elevation's factors do not fit here, as the ice grid has its own cell counts and
        // extents.
        double ic = x * (ice.width - 1) / (ice.widthExtent * 1000.0);
        double ir = (ice.height - 1) - y * (ice.height - 1) / (ice.heightExtent * 1000.0);
        if (Place(ic, ice.width - 1, ice.wrapX != 0) && Place(ir, ice.height - 1, ice.wrapY != 0)) {
            int32_t ii, jj;
            double gx, gy;
            Split(ic, ice.width - 1, ii, gx);
            Split(ir, ice.height - 1, jj, gy);
            const size_t q = static_cast<size_t>(jj) * ice.width + ii, iw = static_cast<size_t>(ice.width);
            const int16_t* s = ice.samples.data();
            *iceHeight = Bilinear(s[q], s[q + 1], s[q + iw], s[q + iw + 1], gx, gy);
        }
    }
    // Types are codes and cannot be blended, so the cell's north-western corner is read: column
    // 2.9 gives the type of column 2.
    if (terrainType)
        *terrainType = m_typeGrid ? m_typeGrid->samples[static_cast<size_t>(j) * m_typeGrid->width + i] : 0;
    return true;
}

// The engine's most frequent query: the elevation alone, without the other outputs' tests. The
// common case (a grid that does not wrap, a position inside it, detail cells of 32-bit values)
// runs here without a call, so that its values stay in scratch registers with no frame to save;
// any other case takes the general path, with the same results.
bool SolutionManager::GetTerrainAtDefault(double x, double y, double* elevation, int detail)
{
    const DemGrid* g = m_elevation.get();
    if (!g || !elevation || (g->wrapX | g->wrapY) != 0 ||
        (detail && !(FractalTableCellIsNear(x * 0.001) && FractalTableCellIsNear(y * 0.001)))) [[unlikely]]
        return ElevationAnywhere(g, m_factorX, m_factorY, x, y, elevation, detail);
    const ElevationSampler sampler(*g, m_factorX, m_factorY);
    int32_t i, j;
    double fx, fy;
    if (!sampler.Locate(x, y, i, j, fx, fy))
        return false;
    // The table cell is passed row first, so y comes before x in the call below.
    const double h = sampler.At(i, j, fx, fy);
    *elevation = detail ? ApplyFractalDetailAt(FractalTable(), FractalTableCellNear(y * 0.001),
                                               FractalTableCellNear(x * 0.001), h)
                        : h;
    return true;
}

// Reads the single sample at the truncated column and row, without blending or wrapping, so values
// step from cell to cell where GetTerrainAt slopes.
bool SolutionManager::GetElevationAndType(double x, double y, int detail, double* elevation, double* iceThickness,
                                          int32_t* terrainType)
{
    const DemGrid* g = m_elevation.get();
    if (!g)
        return false;
    const double c = x * m_factorX, r = (g->height - 1) - y * m_factorY;
    // Written as a negated range so that not a number is refused too. The last column and row are
    // allowed because no neighbour is read.
    if (!(c >= 0 && c <= g->width - 1 && r >= 0 && r <= g->height - 1))
        return false;
    const size_t k = static_cast<size_t>(r) * g->width + static_cast<size_t>(c);
    if (elevation)
        *elevation = detail ? ApplyFractalDetail(x, y, g->samples[k]) : g->samples[k];
    if (iceThickness) {
        // The same limit as in GetTerrainAt, since 0.5 / 39.37 is about 0.0127.
        double t = m_thickness.empty() ? 0.0 : m_thickness[k] * 0.1;
        *iceThickness = t * 39.37 < 0.5 ? 0.0 : t;
    }
    if (terrainType)
        *terrainType = m_typeGrid ? m_typeGrid->samples[k] : 0;
    return true;
}

// Lays square cells of m_cellSize metres over the area, takes the elevation with fractal detail at
// the four corners of the one holding the point, and interpolates on one of its two triangles.
double SolutionManager::GetGroundHeight(double x, double y)
{
    const double s = m_cellSize;
    const DemGrid* g = m_elevation.get();
    // A cell size of 0 would divide by zero: unknown.
    if (!(s > 0) || !g)
        return -1.0;
    // The corners share two columns and two rows of the grid: each placed once.
    const double i = std::trunc(x / s), j = std::trunc(y / s);
    const double x0 = i * s, x1 = (i + 1) * s, y0 = j * s, y1 = (j + 1) * s;
    const ElevationSampler sampler(*g, m_factorX, m_factorY);
    int32_t c0, c1, r0, r1;
    double fc0, fc1, fr0, fr1;
    // All four corners must be on the grid, so on a grid that does not wrap a point inside it
    // still gives -1 when its ground cell reaches past the edge.
    if (!sampler.Column(x0, c0, fc0) || !sampler.Column(x1, c1, fc1) || !sampler.Row(y0, r0, fr0) ||
        !sampler.Row(y1, r1, fr1))
        return -1.0;
    const float* table = FractalTable();
    // Taken from the corner and not from the point, so that neighbouring ground cells agree on the
    // height of a shared corner.
    const int tc0 = FractalTableCell(x0 * 0.001), tc1 = FractalTableCell(x1 * 0.001);
    const int tr0 = FractalTableCell(y0 * 0.001), tr1 = FractalTableCell(y1 * 0.001);
    const double h00 = ApplyFractalDetailAt(table, tr0, tc0, sampler.At(c0, r0, fc0, fr0));
    const double h01 = ApplyFractalDetailAt(table, tr1, tc0, sampler.At(c0, r1, fc0, fr1));
    const double h10 = ApplyFractalDetailAt(table, tr0, tc1, sampler.At(c1, r0, fc1, fr0));
    const double h11 = ApplyFractalDetailAt(table, tr1, tc1, sampler.At(c1, r1, fc1, fr1));
    const double fx = (x - x0) / s, fy = (y - y0) / s;
    // The diagonal joins h10 and h01. With h00 = 10, h10 = 14, h01 = 18 and both fractions 0.25
    // the height is 10 + 1 + 2 = 13. At fx + fy = 1 both formulas give the same height, so the
    // ground has no step there.
    if (fx + fy <= 1.0)
        return h00 + (h10 - h00) * fx + (h01 - h00) * fy;
    return h11 + (h01 - h11) * (1.0 - fx) + (h10 - h11) * (1.0 - fy);
}

void SolutionManager::GetGridBounds(double* maxX, double* maxY)
{
    const DemGrid* g = m_elevation.get();
    if (maxX)
        *maxX = g ? g->widthExtent * 1000.0 : 0.0;
    if (maxY)
        *maxY = g ? g->heightExtent * 1000.0 : 0.0;
}

// Both factors are positive although rows fall as y grows; they are 0 while no area is loaded.
void SolutionManager::GetCellsPerMetre(double* x, double* y) const
{
    if (x)
        *x = m_factorX;
    if (y)
        *y = m_factorY;
}

// A position is an offset from the grid's south-western corner, the last row.
bool SolutionManager::MetresToCell(double x, double y, double* column, double* row) const
{
    // Writes the offset first and then moves the row's origin: on a 3 by 3 grid of 2 km, (1000,
    // 1000) gives (1, -1) and then (1, 1). Positions outside the grid are converted too, not
    // refused.
    const bool ok = MetresToCellOffset(x, y, column, row);
    if (ok)
        *row += m_elevation->height - 1;
    return ok;
}

bool SolutionManager::CellToMetres(double column, double row, double* x, double* y) const
{
    const DemGrid* g = m_elevation.get();
    // Undoes MetresToCell by taking the row relative to the last row before converting.
    return CellOffsetToMetres(column, g ? row - (g->height - 1) : 0, x, y);
}

// A difference has no origin, so only the scale and the direction count: a step north gives a
// negative row offset. Without a grid both outputs are 0.
bool SolutionManager::MetresToCellOffset(double dx, double dy, double* dcolumn, double* drow) const
{
    const DemGrid* g = m_elevation.get();
    *dcolumn = g ? (g->width - 1) * dx / (g->widthExtent * 1000.0) : 0;
    *drow = g ? -(g->height - 1) * dy / (g->heightExtent * 1000.0) : 0;
    return g != nullptr;
}

bool SolutionManager::CellOffsetToMetres(double dcolumn, double drow, double* dx, double* dy) const
{
    const DemGrid* g = m_elevation.get();
    *dx = g ? dcolumn * g->widthExtent * 1000.0 / (g->width - 1) : 0;
    *dy = g ? -drow * g->heightExtent * 1000.0 / (g->height - 1) : 0;
    return g != nullptr;
}

bool SolutionManager::SetCellElevation(DemGrid* grid, int column, int row, double value)
{
    if (!Usable(grid))
        return false;
    double c = column, r = row;
    // On a wrapping grid of 5 columns, column -1 becomes 3; without wrapping it is refused.
    if (!Place(c, grid->width - 1, grid->wrapX != 0) || !Place(r, grid->height - 1, grid->wrapY != 0))
        return false;
    int32_t i = static_cast<int32_t>(c), j = static_cast<int32_t>(r);
    if (i == grid->width - 1)
        --i;
    if (j == grid->height - 1)
        --j;
    // Clamped before the cast, which is undefined outside the 16-bit range: 40000 becomes 32767.
    // Fractions are cut off, so -10.7 is stored as -10.
    const double v = value < -32768 ? -32768 : value > 32767 ? 32767 : value;
    grid->samples[static_cast<size_t>(j) * grid->width + i] = static_cast<int16_t>(v);
    return true;
}
