// The elevation database: a world-wide raster of 16-bit values in 1-degree cells, read cell by
// cell through a small cache, or written once cell by cell. Serves "VeltDEM.dem",
// "TerrainTypes.dem" and "VeltICD%02d.dem". Plain functions over an opaque record.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

constexpr int kDemBands = 180;
constexpr int kDemColumns = 360;
constexpr size_t kDemMagicSize = 24;
constexpr size_t kDemNameSize = 200;
constexpr size_t kDemFrequencyTablePosition = 433;
constexpr size_t kDemOffsetTablePosition = 1461;
constexpr size_t kDemReservedPosition = 260661;
constexpr size_t kDemFirstCellPosition = 261685;
constexpr int kDemCacheBudget = 50000;

struct DemHeader {
    std::string name = "Generic DEM file";
    uint8_t rows = 60;
    std::array<uint8_t, kDemBands> columns; // northmost band first
    double latitudeOffset = 0.0;
    double longitudeOffset = 0.5;
    int32_t huffman = 0;
    int32_t delta = 1;
    std::array<uint32_t, 257> frequencies{};
    int32_t samplingMode = 0; // 0 bilinear, else nearest sample

    DemHeader() { columns.fill(60); }
};

// One cached cell: keys are the northern and western edges in whole degrees.
struct DemCell {
    int16_t latitudeKey = 0;  // 90 .. -89
    int16_t longitudeKey = 0; // -180 .. 179
    uint8_t rows = 0;
    uint8_t columns = 0;
    std::vector<int16_t> samples; // empty for a cell that is not in the file
};

struct DemDatabase;

int InitDemHeader(DemHeader& header);

// The folder of the terrain files, fixed at the first call: the install value "DemDirectory",
// else the disc folder joined with "World", else "World".
const std::string& GetDemDirectory();
// The same rule over the registry layer's store as it is now (what GetDemDirectory uses).
std::string ComputeDemDirectory();
// The terrain folder joined with name; an absolute name (or one with a drive colon) stands as
// it is. Empty for an empty name.
std::string MakeDemPath(std::string_view name);

DemDatabase* OpenDem(std::string_view name);
DemDatabase* CreateDemFile(std::string_view name, const DemHeader& header);
DemDatabase* OpenDemFile(std::string_view name, bool create, const DemHeader* header);
// A read-only database over bytes already in memory (tools, tests, fuzzing).
DemDatabase* OpenDemBytes(std::vector<uint8_t> bytes);
// Writes back the tables of a created database and frees everything; false when a table write
// failed. A null database is ignored (true).
bool CloseDem(DemDatabase* database);

struct DemCloser {
    void operator()(DemDatabase* database) const { CloseDem(database); }
};
using DemDatabasePtr = std::unique_ptr<DemDatabase, DemCloser>;

bool GetDemHeader(const DemDatabase* database, DemHeader& header);
const char* GetDemName(const DemDatabase* database);
bool GetDemCellSize(const DemDatabase* database, double latitude, double longitude, int* rows, int* columns);
// The value at a point (bilinear, or the nearest sample by the file's sampling mode); false
// where none of the samples around the point is stored. value may be null.
bool DemElevationAt(DemDatabase* database, double latitude, double longitude, double* value);
bool DemElevationAtRounded(DemDatabase* database, double latitude, double longitude, int16_t* value);
// Stores the cell that holds the point (rows x band columns samples, row 0 northmost); each cell
// once. An empty span succeeds without writing. Cells whose coded bytes equal an earlier cell's
// share its record.
bool WriteDemCell(DemDatabase* database, double latitude, double longitude, std::span<const int16_t> samples);
void ClearDemCache(DemDatabase* database);
void FlushDemCache(DemDatabase* database);

// Cache lookup by whole-degree keys; null for a cell that is not stored. The cell stays valid
// until the next cache call or until the database is closed.
const DemCell* GetDemCell(DemDatabase* database, int latitudeKey, int longitudeKey);
// A new cell read from the file, or null.
std::unique_ptr<DemCell> LoadDemCell(DemDatabase* database, double latitude, double longitude);
// Reads and decodes one stored cell into samples (resized to its rows x columns).
bool ReadDemCell(DemDatabase* database, double latitude, double longitude, std::vector<int16_t>& samples);

// Diagnostics: stored cell records read so far, and the cache's sample load.
int GetDemCellReads(const DemDatabase* database);
int GetDemCacheLoad(const DemDatabase* database);
// The record offset of a cell (0 when absent), by band index 0..179 and column 0..359.
int32_t GetDemCellOffset(const DemDatabase* database, int band, int column);
