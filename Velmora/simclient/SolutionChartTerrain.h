// The terrain manager and its elevation grid as the chart widgets of the toolkit see them.
#pragma once
#include "Pravel/MapGrid.h"

class SolutionManager;
struct DemGrid;

// The record of a grid for the map views; the grid must outlive the record.
MapGrid MapGridFromDem(const DemGrid& grid);

// The charts' way to the mission's terrain manager: its elevation grid (null while no mission
// area is loaded), and the manager itself (null likewise).
const DemGrid* GetTerrainElevationGrid();
SolutionManager* ChartTerrainManager();

class SolutionChartTerrain : public ChartTerrain {
public:
    explicit SolutionChartTerrain(SolutionManager& terrain) : sm(terrain) {}
    bool MetresToCell(double x, double y, double* column, double* row) override;
    bool CellToMetres(double column, double row, double* x, double* y) override;
    bool MetresToCellOffset(double dx, double dy, double* dcolumn, double* drow) override;
    bool CellOffsetToMetres(double dcolumn, double drow, double* dx, double* dy) override;
    double GroundHeight(double x, double y) override;
    bool TerrainAt(double x, double y, int32_t detail, double* elevation, double* ice) override;
    bool IceGridSize(int32_t* cols, int32_t* rows) override;
    bool IceGridValueAt(double gx, double gy, double* value) override;
    const uint8_t* IceThickness(size_t* size) override;
    const uint8_t* AuxiliaryOverlay(size_t* size, int32_t* cols, int32_t* rows) override;

private:
    SolutionManager& sm;
};
