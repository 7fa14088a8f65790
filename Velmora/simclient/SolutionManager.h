// Terrain and depth of the mission area: elevation, ground height over triangulated cells, ice
// thickness and height, terrain type, and conversions between mission metres and grid cells.
// The engine thread calls the four interface operations without a lock, so grids are loaded
// and freed only while the simulation does not run.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "simshared/EngineServices.h"

struct DemDatabase;
struct DemGrid;

class SolutionManager final : public SolutionManagerInterface {
public:
    // worldFolder holds "VeltDEM.dem", "TerrainTypes.dem", the ice databases and prebuilt grids.
    explicit SolutionManager(std::string worldFolder);
    ~SolutionManager() override;
    SolutionManager(const SolutionManager&) = delete;
    SolutionManager& operator=(const SolutionManager&) = delete;

    bool Loaded() const { return m_world != nullptr; }
    void FreeAll();
    void FreeIceData();
    // Refused (false) while the simulation runs, for a month outside 1-12 (before anything is
    // freed) and for grids of fewer than two columns or rows.
    bool LoadArea(double latitude, double longitude, int sizeCode, int iceFlags, int month, bool prebuilt,
                  const std::string& elevationFile, const std::string& typesFile);
    bool LoadAreaWithDefaults(double latitude, double longitude, int sizeCode, int iceFlags, int month,
                              const std::string& elevationFile, const std::string& typesFile)
    {
        return LoadArea(latitude, longitude, sizeCode, iceFlags, month, false, elevationFile, typesFile);
    }
    // The prebuilt area of the world folder ("DemWorld.dgd" and the month's "IceWorld%02d.dgd"),
    // where a mission's own area cannot be had.
    bool LoadAreaByNumber(int iceFlags, int month) { return LoadArea(0, 0, 2, iceFlags, month, true, "", ""); }
    bool LoadIceData(int iceFlags, int month);
    // Called as a load advances: after each sampled row of a block, every 16 cells of the ice
    // buffer copied and after each row of the ice thickness, so a loading screen moves with it.
    void SetLoadProgress(std::function<void()> step) { m_progress = std::move(step); }
    static void LowerMarkedCells(DemGrid* elevation, const DemGrid* types);

    const DemGrid* GetElevationGrid() const { return m_elevation.get(); }
    const DemGrid* GetIceGrid() const { return m_ice.get(); }
    const std::vector<uint8_t>& GetIceThickness() const { return m_thickness; }
    // The ice byte buffer (the low byte of each ice-grid sample) and its columns and rows; null
    // while the area's ice was loaded without it.
    const uint8_t* GetBuffer(int32_t* columns, int32_t* rows) const;
    // Installs grids made elsewhere (tests, the editor); the factors follow the elevation grid.
    void SetGrids(std::unique_ptr<DemGrid> elevation, std::unique_ptr<DemGrid> ice, std::vector<uint8_t> thickness,
                  std::unique_ptr<DemGrid> types);

    bool GetTerrainAt(double x, double y, int detail, double* elevation, double* iceThickness, int32_t* terrainType,
                      double* iceHeight) override;
    bool GetTerrainAtDefault(double x, double y, double* elevation, int detail) override;
    bool GetElevationAndType(double x, double y, int detail, double* elevation, double* iceThickness,
                             int32_t* terrainType);
    // Over the triangle of the ground cell holding the point; -1 when unknown (or no cell size).
    double GetGroundHeight(double x, double y) override;
    void SetCellSize(double size) { m_cellSize = size; }
    void GetGridBounds(double* maxX, double* maxY) override;
    void GetCellsPerMetre(double* x, double* y) const;
    bool MetresToCell(double x, double y, double* column, double* row) const;
    bool CellToMetres(double column, double row, double* x, double* y) const;
    bool MetresToCellOffset(double dx, double dy, double* dcolumn, double* drow) const;
    bool CellOffsetToMetres(double dcolumn, double drow, double* dx, double* dy) const;
    bool SetCellElevation(DemGrid* grid, int column, int row, double value);

private:
    std::string Path(const std::string& name) const;
    void ComputeFactors();

    std::string m_folder;
    DemDatabase* m_world = nullptr;
    DemDatabase* m_types = nullptr;
    DemDatabase* m_iceDatabase = nullptr;
    int m_iceMonth = -1;
    bool m_prebuilt = false;
    std::unique_ptr<DemGrid> m_elevation, m_ice, m_typeGrid;
    std::vector<uint8_t> m_thickness;
    std::vector<uint8_t> m_iceBytes;
    int32_t m_iceColumns = 0, m_iceRows = 0;
    double m_factorX = 0, m_factorY = 0;
    double m_cellSize = 0;
    std::function<void()> m_progress;
};
