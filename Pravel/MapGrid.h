// What the map widgets read of an elevation grid and ask of the terrain manager. The toolkit may
// not see the game's grids, so the game fills these in (the demo and the navigation screens).
#pragma once
#include <cstddef>
#include <cstdint>

// An elevation grid as the map widgets see it: samples (i, j) sit at grid position (i, j), row 0 is
// the northern edge; extents in kilometres for projection kind 0, minutes of arc otherwise.
struct MapGrid {
    int32_t cols = 0, rows = 0;
    double extentX = 0, extentY = 0;
    int32_t wrapX = 0, wrapY = 0;
    int32_t projectionKind = 0;
    const int16_t* samples = nullptr; // cols x rows, row by row; borrowed
    // Grid position to latitude and longitude in degrees; false when it fails. Null: no projection.
    bool (*toLatLon)(const void* context, double gx, double gy, double* latitude, double* longitude) = nullptr;
    const void* context = nullptr;
};

// A colour band: colour 0x00RRGGBB, bounds in metres (or overlay units) in either order.
struct ColourBand {
    uint32_t colour;
    double first, second;
};

// The terrain manager's operations the chart forwards to (positions in mission metres, cells of
// the grid the chart shows).
class ChartTerrain {
public:
    virtual ~ChartTerrain() = default;
    virtual bool MetresToCell(double x, double y, double* column, double* row) = 0;
    virtual bool CellToMetres(double column, double row, double* x, double* y) = 0;
    virtual bool MetresToCellOffset(double dx, double dy, double* dcolumn, double* drow) = 0;
    virtual bool CellOffsetToMetres(double dcolumn, double drow, double* dx, double* dy) = 0;
    // Ground height in metres; -1 when unknown.
    virtual double GroundHeight(double x, double y) = 0;
    // Elevation (with fractal detail when asked) and ice thickness at a point in metres, each out
    // optional; false outside the area or where the terrain cannot answer.
    virtual bool TerrainAt(double, double, int32_t, double*, double*) { return false; }
    // Size of the ice grid; false when there is none.
    virtual bool IceGridSize(int32_t* cols, int32_t* rows) = 0;
    // The ice grid's value at its own grid position; false outside or without one.
    virtual bool IceGridValueAt(double gx, double gy, double* value) = 0;
    // Ice thickness bytes, one per elevation cell; null (size 0) when none.
    virtual const uint8_t* IceThickness(size_t* size) = 0;
    // Auxiliary overlay bytes with their columns and rows; null when none.
    virtual const uint8_t* AuxiliaryOverlay(size_t* size, int32_t* cols, int32_t* rows) = 0;
};
