// Elevation grids: a regular raster of 16-bit values over a rectangle of a map projection,
// sampled from an elevation database or read from a grid file ("DemGrid V.1").
#pragma once
#include "Velmora/media/dem/MapProjection.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

struct DemDatabase;

// Grids larger than this are refused, whatever a file claims.
constexpr int32_t kDemGridMaxSide = 16384;
constexpr int64_t kDemGridMaxSamples = int64_t(1) << 24;
constexpr size_t kDemGridHeaderSize = 92;

struct DemGrid {
    std::unique_ptr<MapProjection> projection;
    double widthExtent = 0;  // km for kind 0, arc-minutes otherwise
    double heightExtent = 0;
    double originX = 0; // projected x of the western edge
    double originY = 0;
    int32_t width = 0;  // columns
    int32_t height = 0; // rows, row 0 the northern edge
    int32_t wrapX = 0;
    int32_t wrapY = 0;
    std::vector<int16_t> samples; // row-major
};

using DemGridProgress = std::function<void()>;
// Callbacks of the grid file: move exactly count bytes; false on failure.
using DemGridWriter = std::function<bool(const void* buffer, size_t count)>;
using DemGridReader = std::function<bool(void* buffer, size_t count)>;

// Null when either size is below 2, the grid is larger than the limits, or memory fails.
std::unique_ptr<DemGrid> CreateDemGrid(int32_t width, int32_t height);
std::unique_ptr<DemGrid> SampleDemGrid(DemDatabase* database, int32_t kind, double centreLatitude,
                                       double centreLongitude, double widthExtent, double heightExtent,
                                       int32_t width, int32_t height, bool flush, const DemGridProgress& progress);
std::unique_ptr<DemGrid> SampleDemGridAt(DemDatabase* database, double centreLatitude, double centreLongitude,
                                         double widthExtent, double heightExtent, int32_t width, int32_t height,
                                         bool flush, const DemGridProgress& progress);
// Columns (or rows) walked together so that one block stays within about one degree.
int32_t DemGridBlockSize(int32_t kind, int32_t count, double extent);

bool DemGridValueAt(const DemGrid* grid, double gx, double gy, double* value);
bool DemGridValueAtRounded(const DemGrid* grid, double gx, double gy, int16_t* value);
// Conversions between grid positions and latitude/longitude; false for a grid without a
// projection, and from latitude/longitude also for one without extent.
bool DemGridToLatLon(const DemGrid* grid, double gx, double gy, double* latitude, double* longitude);
bool LatLonToDemGrid(const DemGrid* grid, double latitude, double longitude, double* gx, double* gy);

bool WriteDemGrid(const DemGrid* grid, const DemGridWriter& write);
// Null for a wrong magic, a short stream, sizes below 2 or above the limits, or extents and
// origins that are not finite (extents must also be above 0).
std::unique_ptr<DemGrid> ReadDemGrid(const DemGridReader& read);
std::unique_ptr<DemGrid> ReadDemGridBytes(const uint8_t* bytes, size_t size);
std::vector<uint8_t> DemGridBytes(const DemGrid* grid);
// Through MakeDemPath (the name itself when that gives nothing).
bool SaveDemGridFile(std::string_view name, const DemGrid* grid);
std::unique_ptr<DemGrid> LoadDemGridFile(std::string_view name);
