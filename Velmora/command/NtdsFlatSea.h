// The NTDS map tests' terrain: a flat sea 100 x 100 km, a cell a kilometre, metres from the
// south-west corner, with land east of a line the test may set.
#pragma once
#include <cstddef>
#include <cstdint>

#include "Pravel/MapGrid.h"

class NtdsFlatSea final : public ChartTerrain {
public:
    bool MetresToCell(double x, double y, double* c, double* r) override
    {
        *c = x / 1000;
        *r = 100 - y / 1000;
        return true;
    }
    bool CellToMetres(double c, double r, double* x, double* y) override
    {
        *x = c * 1000;
        *y = (100 - r) * 1000;
        return true;
    }
    bool MetresToCellOffset(double dx, double dy, double* dc, double* dr) override
    {
        *dc = dx / 1000;
        *dr = -dy / 1000;
        return true;
    }
    bool CellOffsetToMetres(double dc, double dr, double* dx, double* dy) override
    {
        *dx = dc * 1000;
        *dy = -dr * 1000;
        return true;
    }
    // Land east of landEastOf metres.
    double GroundHeight(double x, double) override { return x > landEastOf ? 20 : -500; }
    double landEastOf = 1e18;
    bool IceGridSize(int32_t*, int32_t*) override { return false; }
    bool IceGridValueAt(double, double, double*) override { return false; }
    const uint8_t* IceThickness(size_t* size) override
    {
        *size = 0;
        return nullptr;
    }
    const uint8_t* AuxiliaryOverlay(size_t* size, int32_t*, int32_t*) override
    {
        *size = 0;
        return nullptr;
    }
};
