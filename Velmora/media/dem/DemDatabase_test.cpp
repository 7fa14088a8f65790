// Elevation database files: layout on disk, round trips, lookups, the cell cache and corrupt files.
#include "Velmora/media/dem/DemCoding.h"
#include "Velmora/media/dem/DemDatabase.h"
#include "Velmora/media/Registry.h"
#include "Velmora/shell/InstallPaths.h"

#include "platform/ByteIO.h"
#include "platform/FileIO.h"
#include "platform/SettingsStore.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>

namespace {

namespace fs = std::filesystem;

// The files stay in the build tree after a run and are overwritten by the next one, so tests that
// must not disturb each other need different file names.
fs::path TestDir() { return fs::path(VELMORA_BINARY_DIR) / "testtmp" / "dem_db_test"; }

std::string TempPath(const std::string& name)
{
    fs::path dir = TestDir();
    fs::create_directories(dir);
    return (dir / name).string();
}

using SampleFn = std::function<int16_t(double latitude, double longitude, int row, int column)>;

// The samples of the cell that holds (latitude, longitude), each from its own position.
std::vector<int16_t> MakeCell(const DemHeader& h, double latitude, double longitude, const SampleFn& f)
{
    // Truncation gives band 0 for 89.5 and band 90 for -0.5. A whole latitude belongs to the cell
    // south of it, and with floor a whole longitude belongs to the cell east of it.
    int band = static_cast<int>(90.0 - latitude);
    double west = std::floor(longitude);
    int columns = h.columns[band];
    std::vector<int16_t> s(static_cast<size_t>(h.rows) * columns);
    // With 4 x 4 samples and the default offsets, the cell at 89.5, 0.5 has its rows at 90, 89.75,
    // 89.5 and 89.25 and its columns at 0.125, 0.375, 0.625 and 0.875. The row offset is zero, so
    // row 0 lies exactly on the northern edge.
    for (int k = 0; k < h.rows; ++k)
        for (int j = 0; j < columns; ++j)
            s[static_cast<size_t>(k) * columns + j] =
                f(90.0 - band - (k + h.latitudeOffset) / h.rows, west + (j + h.longitudeOffset) / columns, k, j);
    return s;
}

struct CellAt {
    double latitude;
    double longitude;
};

// A failed assertion leaves only this helper, not the test that called it. The cells are written
// in list order, which fixes the order of their records in the file.
void WriteDatabase(const std::string& path, const DemHeader& h, const std::vector<CellAt>& cells, const SampleFn& f)
{
    DemDatabase* db = CreateDemFile(path, h);
    ASSERT_NE(db, nullptr);
    for (const CellAt& c : cells)
        ASSERT_TRUE(WriteDemCell(db, c.latitude, c.longitude, MakeCell(h, c.latitude, c.longitude, f)));
    // The result of closing matters, since the tables are written back only then.
    ASSERT_TRUE(CloseDem(db));
}

// Sixteen samples per cell keep file positions and expected values easy to work out by hand. The
// other fields keep their defaults: no packing, delta coding on, bilinear sampling.
DemHeader SmallHeader()
{
    DemHeader h;
    h.name = "Small test world";
    h.rows = 4;
    h.columns.fill(4);
    return h;
}

// On the grid of SmallHeader this gives whole numbers: a row step is 40 * 0.25 = 10, a column step
// 8 * 0.25 = 2, and the first column adds 8 * 0.125 = 1. Rounding therefore loses nothing, and
// interpolated values can be compared with the formula itself.
int16_t Linear(double latitude, double longitude, int, int)
{
    return static_cast<int16_t>(std::lround(40 * latitude + 8 * longitude));
}

std::vector<uint8_t> FileBytes(const std::string& path)
{
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(platform::ReadWholeFile(path, bytes));
    return bytes;
}

uint32_t U32At(const std::vector<uint8_t>& b, size_t at)
{
    platform::ByteReader r(b);
    r.Seek(at);
    return r.U32();
}

} // namespace

TEST(DemDatabaseFile, DefaultHeader)
{
    DemHeader h;
    // The fields are changed first, so the checks show that InitDemHeader really resets them.
    h.rows = 3;
    h.name = "x";
    EXPECT_EQ(InitDemHeader(h), 0);
    EXPECT_EQ(h.name, "Generic DEM file");
    EXPECT_EQ(h.rows, 60);
    for (uint8_t c : h.columns)
        EXPECT_EQ(c, 60);
    EXPECT_EQ(h.latitudeOffset, 0.0);
    EXPECT_EQ(h.longitudeOffset, 0.5);
    EXPECT_EQ(h.huffman, 0);
    EXPECT_EQ(h.delta, 1);
    EXPECT_EQ(h.samplingMode, 0);
}

TEST(DemDatabaseFile, BytesOnDisk)
{
    DemHeader h = SmallHeader();
    // A narrower band 0 makes the two cells differ in size, 8 and 16 samples, so a writer that
    // took one width for all bands would be caught.
    h.columns[0] = 2;
    std::string path = TempPath("layout.dem");
    WriteDatabase(path, h, {{89.5, 0.5}, {-0.5, -0.5}}, [](double, double, int k, int j) {
        return static_cast<int16_t>(k * 100 + j);
    });
    std::vector<uint8_t> b = FileBytes(path);
    ASSERT_GT(b.size(), kDemFirstCellPosition);
    // The rest of the array is zero, so the comparison covers the padding after the text as well.
    char magic[24] = "DemFile V.1";
    EXPECT_EQ(std::memcmp(b.data(), magic, 24), 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[24])), "Small test world");
    // The name field fills bytes 24 to 223, and its last byte is a terminator.
    EXPECT_EQ(b[24 + 199], 0);
    // Three 32-bit fields follow the name: huffman, delta and the sampling mode.
    EXPECT_EQ(U32At(b, 224), 0u);
    EXPECT_EQ(U32At(b, 228), 1u);
    EXPECT_EQ(U32At(b, 232), 0u);
    platform::ByteReader r(b);
    // The two offsets are doubles at 236 and 244; this one is the longitude offset.
    r.Seek(244);
    EXPECT_EQ(r.F64(), 0.5);
    EXPECT_EQ(b[252], 4);
    // The column counts start at 253, one byte per band, so the narrowed band 0 comes before the 4
    // of band 1.
    EXPECT_EQ(b[253], 2);
    EXPECT_EQ(b[254], 4);
    for (size_t i = kDemReservedPosition; i < kDemFirstCellPosition; ++i)
        ASSERT_EQ(b[i], 0);

    // The first record sits right after the reserved block; band 0 column 0 is its cell.
    EXPECT_EQ(U32At(b, kDemOffsetTablePosition), kDemFirstCellPosition);
    // A record is a 16-bit count, low byte first, followed by that many coded bytes.
    uint16_t count = static_cast<uint16_t>(b[kDemFirstCellPosition] | (b[kDemFirstCellPosition + 1] << 8));
    std::vector<int16_t> first = {0, 1, 100, 101, 200, 201, 300, 301};
    std::vector<uint8_t> coded;
    ASSERT_TRUE(DeltaEncodeDemCell(first.data(), 4, 2, coded));
    ASSERT_EQ(count, coded.size());
    EXPECT_TRUE(std::equal(coded.begin(), coded.end(), b.begin() + kDemFirstCellPosition + 2));
    // Band 90 (0 to 1 degree south), column 359 (1 degree west) holds the second record.
    size_t second = kDemOffsetTablePosition + 4 * (90 * 360 + 359);
    // Records are packed without gaps: the second starts after the two count bytes and the coded
    // bytes of the first.
    EXPECT_EQ(U32At(b, second), kDemFirstCellPosition + 2 + count);

    // The byte counts of every coded byte reach the file at close.
    std::vector<int16_t> other(16);
    for (int k = 0; k < 4; ++k)
        for (int j = 0; j < 4; ++j)
            other[k * 4 + j] = static_cast<int16_t>(k * 100 + j);
    // The encoder appends, so coded now holds the bytes of both cells, and the counts below cover
    // the whole file.
    ASSERT_TRUE(DeltaEncodeDemCell(other.data(), 4, 4, coded));
    uint32_t expected[256] = {};
    for (uint8_t c : coded)
        ++expected[c];
    for (int v = 0; v < 256; ++v)
        ASSERT_EQ(U32At(b, kDemFrequencyTablePosition + 4 * v), expected[v]) << v;

    DemDatabasePtr db(OpenDem(path));
    ASSERT_TRUE(db);
    DemHeader back;
    ASSERT_TRUE(GetDemHeader(db.get(), back));
    // The table has 257 entries, (1461 - 433) / 4, but only the first 256 stand for byte values,
    // so the last is left out of the comparison.
    EXPECT_EQ(std::vector<uint32_t>(back.frequencies.begin(), back.frequencies.begin() + 256),
              std::vector<uint32_t>(expected, expected + 256));
    EXPECT_STREQ(GetDemName(db.get()), "Small test world");
    EXPECT_FALSE(GetDemHeader(nullptr, back));
    EXPECT_EQ(GetDemName(nullptr), nullptr);
    EXPECT_TRUE(CloseDem(nullptr));
}

TEST(DemDatabaseFile, EveryFormRoundTripsCellsAndHeader)
{
    // The list covers the first and last bands, both sides of the prime meridian and both sides of
    // the 180-degree line, where index arithmetic is most likely to slip.
    const std::vector<CellAt> cells = {{89.2, 0.3}, {89.9, -0.1}, {-89.5, 179.5}, {0.5, -179.5}, {45.5, 12.5},
                                       {-33.2, -71.7}};
    // The remainder term makes neighbours jump by up to 153 in a row, while the values stay
    // between about -8100 and 4700, within 16 bits.
    SampleFn rugged = [](double latitude, double longitude, int k, int j) {
        return static_cast<int16_t>(std::lround(latitude * 50 - longitude * 20 + ((k * 31 + j * 17) % 23) * 9));
    };
    struct Form {
        int32_t huffman;
        int32_t delta;
    };
    for (Form form : {Form{0, 0}, Form{0, 1}, Form{1, 1}, Form{1, 0}}) {
        DemHeader h;
        h.name = "Forms";
        h.rows = 12;
        // Widths run from 3 to 22 and change from band to band, so each cell must be decoded with
        // the width of its own band; the one at 45.5 lies in band 44 and has 3 + 4 = 7 columns.
        for (int b = 0; b < kDemBands; ++b)
            h.columns[b] = static_cast<uint8_t>(3 + b % 20);
        h.latitudeOffset = 0.5;
        h.longitudeOffset = 0.25;
        h.samplingMode = 1;
        h.delta = form.delta;
        if (form.huffman) {
            // First pass without packing gathers the byte counts.
            std::string counts = TempPath("counts.dem");
            // h.huffman must still be 0 here. The delta setting is already that of the final file,
            // so the counts describe the same coded bytes that will be packed.
            WriteDatabase(counts, h, cells, rugged);
            // The counts are complete only after the first file has been closed, so they are taken
            // from a fresh open of it.
            DemDatabasePtr first(OpenDem(counts));
            DemHeader gathered;
            ASSERT_TRUE(GetDemHeader(first.get(), gathered));
            h.frequencies = gathered.frequencies;
            h.huffman = 1;
        }
        std::string path = TempPath("form.dem");
        WriteDatabase(path, h, cells, rugged);
        DemDatabasePtr db(OpenDem(path));
        ASSERT_TRUE(db);
        DemHeader back;
        ASSERT_TRUE(GetDemHeader(db.get(), back));
        EXPECT_EQ(back.name, h.name);
        EXPECT_EQ(back.rows, h.rows);
        EXPECT_EQ(back.columns, h.columns);
        EXPECT_EQ(back.latitudeOffset, h.latitudeOffset);
        EXPECT_EQ(back.longitudeOffset, h.longitudeOffset);
        EXPECT_EQ(back.huffman, h.huffman);
        EXPECT_EQ(back.delta, h.delta);
        EXPECT_EQ(back.samplingMode, h.samplingMode);
        // Without packing, the file holds the counts gathered while writing, not the zeros in h,
        // so the two tables agree only in the packed forms.
        if (form.huffman) {
            EXPECT_EQ(back.frequencies, h.frequencies);
        }
        for (const CellAt& c : cells) {
            std::vector<int16_t> samples;
            ASSERT_TRUE(ReadDemCell(db.get(), c.latitude, c.longitude, samples)) << form.huffman << form.delta;
            EXPECT_EQ(samples, MakeCell(h, c.latitude, c.longitude, rugged));
        }
        std::vector<int16_t> none;
        // No cell was written here, so reading it fails rather than giving zeros.
        EXPECT_FALSE(ReadDemCell(db.get(), 10.5, 10.5, none));
    }
}

TEST(DemDatabaseFile, EqualCellsShareOneRecord)
{
    DemHeader h = SmallHeader();
    std::string path = TempPath("shared.dem");
    // The first two cells hold -4000 throughout and the third holds 7, so there are two distinct
    // records for three cells.
    WriteDatabase(path, h, {{10.5, 10.5}, {20.5, 20.5}, {30.5, 30.5}}, [](double latitude, double, int, int) {
        return static_cast<int16_t>(latitude < 25 ? -4000 : 7);
    });
    DemDatabasePtr db(OpenDem(path));
    ASSERT_TRUE(db);
    // Latitude 10.5 is band 90 - 11 = 79 and 20.5 is band 69; longitudes from 0 to 179 are their
    // own column numbers.
    EXPECT_EQ(GetDemCellOffset(db.get(), 79, 10), GetDemCellOffset(db.get(), 69, 20));
    EXPECT_NE(GetDemCellOffset(db.get(), 79, 10), GetDemCellOffset(db.get(), 59, 30));
    double v = 0;
    ASSERT_TRUE(DemElevationAt(db.get(), 20.5, 20.5, &v));
    EXPECT_EQ(v, -4000);
    // Each of the two records takes 2 count bytes and 17 coded bytes, 38 in all. Separate records
    // for the three cells would take 57.
    EXPECT_EQ(FileBytes(path).size(), kDemFirstCellPosition + 2 * (2 + 17));
}

TEST(DemDatabaseWrite, RefusesWhatCannotBeWritten)
{
    DemHeader h = SmallHeader();
    std::string path = TempPath("refuse.dem");
    DemDatabase* db = CreateDemFile(path, h);
    ASSERT_NE(db, nullptr);
    std::vector<int16_t> cell(16, 5);
    EXPECT_TRUE(WriteDemCell(db, 1.5, 1.5, cell));
    // Longitudes 1.5 and 1.9 fall in the same one-degree cell, so this is a second write even
    // though the point differs.
    EXPECT_FALSE(WriteDemCell(db, 1.5, 1.9, cell)) << "same cell twice";
    EXPECT_FALSE(WriteDemCell(db, 2.5, 1.5, std::vector<int16_t>(15, 5))) << "too few samples";
    // Latitude -90 would be band 180, one past the last, while 90 itself would belong to band 0.
    EXPECT_FALSE(WriteDemCell(db, -90.0, 1.5, cell));
    EXPECT_FALSE(WriteDemCell(db, 90.5, 1.5, cell));
    EXPECT_FALSE(WriteDemCell(db, std::nan(""), 1.5, cell));
    EXPECT_TRUE(WriteDemCell(db, 3.5, 1.5, {})) << "nothing to write";
    std::vector<int16_t> cliff(16, 0);
    // The neighbouring samples differ by 20000, more than the delta code can hold, so the whole
    // cell is refused instead of being stored with a changed value.
    cliff[1] = 20000;
    EXPECT_FALSE(WriteDemCell(db, 4.5, 1.5, cliff)) << "difference beyond the code";
    EXPECT_FALSE(WriteDemCell(nullptr, 1.5, 1.5, cell));
    // The refusals above do not spoil the database: it still closes well, and the cells written
    // before them are kept.
    ASSERT_TRUE(CloseDem(db));

    DemDatabasePtr read(OpenDem(path));
    ASSERT_TRUE(read);
    EXPECT_FALSE(WriteDemCell(read.get(), 5.5, 5.5, cell)) << "read-only";
    // Latitude 4.5 lies in band 85 and 3.5 in band 86, both in column 1.
    EXPECT_EQ(GetDemCellOffset(read.get(), 85, 1), 0) << "the refused cell left no record";
    EXPECT_EQ(GetDemCellOffset(read.get(), 86, 1), 0) << "an empty write left no record";

    DemHeader bad = SmallHeader();
    bad.rows = 0;
    EXPECT_EQ(CreateDemFile(TempPath("bad.dem"), bad), nullptr);
    bad = SmallHeader();
    // One band without columns is enough to refuse the header.
    bad.columns[17] = 0;
    EXPECT_EQ(CreateDemFile(TempPath("bad.dem"), bad), nullptr);
    // Creating needs a header, so a null one fails, unlike opening for reading.
    EXPECT_EQ(OpenDemFile(TempPath("bad.dem"), true, nullptr), nullptr);
    EXPECT_EQ(OpenDem(TempPath("missing.dem")), nullptr);
    EXPECT_EQ(OpenDem(""), nullptr);
}

TEST(DemDatabaseLookup, BilinearValuesOfALinearSurfaceAreExact)
{
    DemHeader h = SmallHeader();
    std::string path = TempPath("linear.dem");
    std::vector<CellAt> cells;
    // The 16 cells reach one degree beyond the points tested, which lie from 10 to 12 and from 20
    // to 22. Points near a cell edge, such as longitude 20.01 west of the first column at 20.125,
    // then find their neighbours stored.
    for (int lat = 9; lat <= 12; ++lat)
        for (int lon = 19; lon <= 22; ++lon)
            cells.push_back({lat + 0.5, lon + 0.5});
    WriteDatabase(path, h, cells, Linear);
    DemDatabasePtr db(OpenDem(path));
    ASSERT_TRUE(db);
    const double points[][2] = {{11.0, 21.0},   {11.9, 20.01}, {10.0001, 21.999}, {10.5, 20.125},
                                {11.3, 21.87},  {12.0, 20.0},  {10.75, 21.625},   {11.01, 20.99}};
    for (const auto& p : points) {
        double v = 0;
        ASSERT_TRUE(DemElevationAt(db.get(), p[0], p[1], &v)) << p[0] << " " << p[1];
        // For a linear surface, interpolation gives the formula back: at 11.3, 21.87 it is 452 +
        // 174.96 = 626.96, which the rounded call returns as 627.
        EXPECT_NEAR(v, 40 * p[0] + 8 * p[1], 1e-9) << p[0] << " " << p[1];
        int16_t rounded = 0;
        ASSERT_TRUE(DemElevationAtRounded(db.get(), p[0], p[1], &rounded));
        EXPECT_EQ(rounded, std::lround(40 * p[0] + 8 * p[1]));
    }
    EXPECT_TRUE(DemElevationAt(db.get(), 11.0, 21.0, nullptr));
    EXPECT_FALSE(DemElevationAt(db.get(), std::nan(""), 21.0, nullptr));
    EXPECT_FALSE(DemElevationAt(db.get(), 11.0, std::numeric_limits<double>::infinity(), nullptr));
    EXPECT_FALSE(DemElevationAt(db.get(), 90.0001, 21.0, nullptr));
    EXPECT_FALSE(DemElevationAt(nullptr, 11.0, 21.0, nullptr));
}

TEST(DemDatabaseLookup, LatitudeLimitsAndLongitudeWrapping)
{
    DemHeader h = SmallHeader();
    std::string path = TempPath("limits.dem");
    std::vector<CellAt> cells = {{89.5, 0.5}, {89.5, 1.5}, {-89.5, 0.5}, {45.5, -10.5}, {45.5, -9.5}, {44.5, -10.5},
                                 {44.5, -9.5}, {46.5, -10.5}, {46.5, -9.5}};
    WriteDatabase(path, h, cells, [](double latitude, double longitude, int k, int j) {
        return static_cast<int16_t>(std::lround(latitude * 3 + longitude * 2 + k * 11 + j * 5));
    });
    DemDatabasePtr db(OpenDem(path));
    ASSERT_TRUE(db);
    // At 90 exactly, the top sample row of band 0; the longitude 0.125 is sample column 0.
    double v = 0;
    ASSERT_TRUE(DemElevationAt(db.get(), 90.0, 0.125, &v));
    // Row 0 lies on the pole itself, so no interpolation between rows enters: 270 + 0.25 rounds to
    // 270.
    EXPECT_EQ(v, std::lround(90 * 3 + 0.125 * 2));
    ASSERT_TRUE(DemElevationAt(db.get(), 90.0, 0.375, &v));
    EXPECT_EQ(v, std::lround(90 * 3 + 0.375 * 2) + 5);
    // -90 lies in band 180, which does not exist.
    EXPECT_FALSE(DemElevationAt(db.get(), -90.0, 0.5, &v));
    // This point lies south of the last sample row, at -89.75, with no further band below, and
    // still gets a value.
    ASSERT_TRUE(DemElevationAt(db.get(), -89.99, 0.5, &v));

    double a = 0, b = 0, c = 0;
    // -10, 350, 710 and -730 differ by whole turns, so they must give exactly equal results. The
    // point falls between the columns at -10.125 and -9.875, so the wrapping has to hold for two
    // cells at once.
    ASSERT_TRUE(DemElevationAt(db.get(), 45.3, -10.0, &a));
    ASSERT_TRUE(DemElevationAt(db.get(), 45.3, 350.0, &b));
    ASSERT_TRUE(DemElevationAt(db.get(), 45.3, 710.0, &c));
    EXPECT_EQ(a, b);
    EXPECT_EQ(a, c);
    ASSERT_TRUE(DemElevationAt(db.get(), 45.3, -730.0, &b));
    EXPECT_EQ(a, b);

    int rows = 0, columns = 0;
    // The size lookup has the same limits as the elevation lookup: 90 belongs to band 0 and -90 to
    // no band.
    EXPECT_TRUE(GetDemCellSize(db.get(), 90.0, 0, &rows, &columns));
    EXPECT_EQ(rows, 4);
    EXPECT_EQ(columns, 4);
    EXPECT_TRUE(GetDemCellSize(db.get(), -89.99, 0, nullptr, nullptr));
    EXPECT_FALSE(GetDemCellSize(db.get(), -90.0, 0, &rows, &columns));
    EXPECT_FALSE(GetDemCellSize(db.get(), 90.5, 0, &rows, &columns));
    EXPECT_FALSE(GetDemCellSize(nullptr, 0, 0, &rows, &columns));
}

TEST(DemDatabaseLookup, PrimeMeridianAndAbsentNeighbours)
{
    DemHeader h = SmallHeader();
    SampleFn byCell = [](double, double longitude, int, int) {
        return static_cast<int16_t>(longitude < 0 || longitude > 180 ? 100 : 200);
    };
    std::string both = TempPath("meridian.dem");
    WriteDatabase(both, h, {{30.5, -0.5}, {30.5, 0.5}}, byCell);
    DemDatabasePtr db(OpenDem(both));
    ASSERT_TRUE(db);
    // Just east of the meridian: between the last column of key -1 and the first of key 0.
    double v = 0;
    ASSERT_TRUE(DemElevationAt(db.get(), 30.5, 0.01, &v));
    // The column position in the eastern cell is 0.01 * 4 - 0.5 = -0.46, left of its first sample.
    // Counted from the last western sample that is 0.54, so the value is 154.
    EXPECT_NEAR(v, 100 + 100 * (0.01 * 4 - 0.5 + 1), 1e-9);
    ASSERT_TRUE(DemElevationAt(db.get(), 30.5, 359.99, &v));
    // 359.99 is the same as -0.01, at column position 0.99 * 4 - 0.5 = 3.46 of the western cell.
    // That is 0.46 past its last sample and gives 146.
    EXPECT_NEAR(v, 100 + 100 * (0.99 * 4 - 0.5 - 3), 1e-9);

    std::string west = TempPath("meridian-west.dem");
    WriteDatabase(west, h, {{30.5, -0.5}}, byCell);
    DemDatabasePtr half(OpenDem(west));
    ASSERT_TRUE(half);
    ASSERT_TRUE(DemElevationAt(half.get(), 30.5, 0.01, &v));
    EXPECT_EQ(v, 100) << "the left value alone, without interpolation";
    EXPECT_FALSE(DemElevationAt(half.get(), 30.5, 100.5, &v));
    // At 0.2 the column position is 0.3, so both samples around the point belong to the absent
    // eastern cell, and no value is left to fall back on.
    EXPECT_FALSE(DemElevationAt(half.get(), 30.5, 0.2, &v));
}

TEST(DemDatabaseLookup, NearestSampleMode)
{
    DemHeader h = SmallHeader();
    h.samplingMode = 1;
    std::string path = TempPath("nearest.dem");
    // The value spells out the sample it came from: tens for the row, units for the column.
    WriteDatabase(path, h, {{89.5, 5.5}, {-89.5, 5.5}, {20.5, 5.5}}, [](double, double, int k, int j) {
        return static_cast<int16_t>(k * 10 + j);
    });
    DemDatabasePtr db(OpenDem(path));
    ASSERT_TRUE(db);
    // Latitude 20.76 is row position 0.24 * 4 = 0.96, so row 1. Longitude 5.5 is column position
    // 0.5 * 4 - 0.5 = 1.5, and the half goes up to column 2. At -90 this mode answers from the
    // last row of band 179, whereas bilinear lookup finds nothing there.
    struct Case {
        double latitude, longitude;
        int expected;
    } cases[] = {
        {21.0, 5.125, 0},      {20.76, 5.125, 1 * 10}, {20.74, 5.99, 1 * 10 + 3}, {20.2, 5.5, 3 * 10 + 2},
        {21.0 - 0.12, 5.0, 0}, {90.0, 5.6, 2},         {-90.0, 5.9, 33},
    };
    for (const Case& c : cases) {
        double v = -1;
        ASSERT_TRUE(DemElevationAt(db.get(), c.latitude, c.longitude, &v)) << c.latitude << " " << c.longitude;
        EXPECT_EQ(v, c.expected) << c.latitude << " " << c.longitude;
    }
    EXPECT_FALSE(DemElevationAt(db.get(), 25.0, 5.5, nullptr));
}

TEST(DemDatabaseCache, KeepsThirteenDefaultCellsAndRemembersAbsentOnes)
{
    // Default cells hold 60 * 60 = 3600 samples. Thirteen of them make 46800, within the budget of
    // 50000; a fourteenth would make 50400.
    DemHeader h;
    std::string path = TempPath("cache.dem");
    std::vector<CellAt> cells;
    for (int i = 0; i < 15; ++i)
        cells.push_back({50.5, i + 0.5});
    WriteDatabase(path, h, cells, [](double, double longitude, int k, int j) {
        return static_cast<int16_t>(std::floor(longitude) * 100 + k + j + 7);
    });
    DemDatabasePtr db(OpenDem(path));
    ASSERT_TRUE(db);
    // The key is the northern edge, so the cell written at latitude 50.5 is found under 51.
    ASSERT_NE(GetDemCell(db.get(), 51, 0), nullptr);
    EXPECT_EQ(GetDemCellReads(db.get()), 1);
    ASSERT_NE(GetDemCell(db.get(), 51, 360), nullptr) << "the same cell, from the cache";
    EXPECT_EQ(GetDemCellReads(db.get()), 1);
    for (int i = 1; i <= 12; ++i)
        ASSERT_NE(GetDemCell(db.get(), 51, i), nullptr);
    EXPECT_EQ(GetDemCellReads(db.get()), 13);
    EXPECT_EQ(GetDemCacheLoad(db.get()), 13 * 3600);
    ASSERT_NE(GetDemCell(db.get(), 51, 0), nullptr) << "still cached after 12 others";
    EXPECT_EQ(GetDemCellReads(db.get()), 13);
    // Keys 1 to 12 come from the cache and only 13 is read, the 14th read. Key 0 is by then both
    // the first one loaded and the one unused longest, and it is pushed out.
    for (int i = 1; i <= 13; ++i)
        ASSERT_NE(GetDemCell(db.get(), 51, i), nullptr);
    EXPECT_EQ(GetDemCellReads(db.get()), 14);
    const DemCell* again = GetDemCell(db.get(), 51, 0);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(GetDemCellReads(db.get()), 15) << "evicted after 13 other cells";
    EXPECT_EQ(again->latitudeKey, 51);
    EXPECT_EQ(again->longitudeKey, 0);
    EXPECT_EQ(again->samples[0], 7);
    // Index 61 is row 1, column 1 of a 60-column cell, hence 0 * 100 + 1 + 1 + 7 = 9.
    EXPECT_EQ(again->samples[61], 9);

    ClearDemCache(db.get());
    EXPECT_EQ(GetDemCacheLoad(db.get()), 0);
    EXPECT_EQ(GetDemCell(db.get(), 51, 100), nullptr);
    EXPECT_EQ(GetDemCell(db.get(), 51, 100), nullptr);
    // The absent cell has no samples but is still charged as a full one, so remembered gaps take
    // up cache budget too.
    EXPECT_EQ(GetDemCacheLoad(db.get()), 3600) << "an absent cell is remembered once";
    EXPECT_EQ(GetDemCell(db.get(), 91, 0), nullptr);
    // The largest int leaves 127 when divided by 360, and no cell is stored at that longitude.
    EXPECT_EQ(GetDemCell(db.get(), 51, std::numeric_limits<int>::max()), nullptr);
    // 3 - 1800 = -1797 wraps back to key 3, which is stored.
    EXPECT_NE(GetDemCell(db.get(), 51, 3 - 360 * 5), nullptr);
    EXPECT_EQ(GetDemCell(db.get(), -91, 0), nullptr);
    ClearDemCache(nullptr);
}

TEST(DemDatabaseCorrupt, BadHeadersAreNotDatabases)
{
    DemHeader h = SmallHeader();
    std::string path = TempPath("good.dem");
    WriteDatabase(path, h, {{10.5, 10.5}}, Linear);
    const std::vector<uint8_t> good = FileBytes(path);
    {
        DemDatabasePtr db(OpenDemBytes(good));
        ASSERT_TRUE(db);
    }
    // Each case starts from a fresh copy of the good file and changes one place, so a refusal can
    // be put down to that change.
    auto patched = [&](size_t at, std::vector<uint8_t> bytes) {
        std::vector<uint8_t> b = good;
        std::copy(bytes.begin(), bytes.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
        return b;
    };
    auto f64 = [](double d) {
        platform::ByteWriter w;
        w.F64(d);
        return w.Bytes();
    };
    // The padding case shows that all 24 magic bytes count, not just the text. Band 77 holds no
    // cell, yet its zero width is refused. The far offset is finite, so the offsets are checked
    // for range as well as for being numbers.
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"empty", {}},
        {"magic", patched(0, {'d'})},
        {"magic padding", patched(20, {'x'})},
        {"ends inside the offset table", std::vector<uint8_t>(good.begin(), good.begin() + kDemReservedPosition - 1)},
        {"zero rows", patched(252, {0})},
        {"zero columns", patched(253 + 77, {0})},
        {"NaN latitude offset", patched(236, f64(std::nan("")))},
        {"infinite longitude offset", patched(244, f64(std::numeric_limits<double>::infinity()))},
        {"far offset", patched(244, f64(1e9))},
    };
    for (const Case& c : cases) {
        DemDatabase* db = OpenDemBytes(c.bytes);
        EXPECT_EQ(db, nullptr) << c.what;
        CloseDem(db);
    }
    // The reserved block and the records are not needed to open.
    DemDatabasePtr bare(OpenDemBytes(std::vector<uint8_t>(good.begin(), good.begin() + kDemReservedPosition)));
    ASSERT_TRUE(bare);
    // The offset table still names a record at 261685, past the 260661 bytes kept, so the cell
    // reads as absent.
    EXPECT_FALSE(DemElevationAt(bare.get(), 10.5, 10.5, nullptr));
}

TEST(DemDatabaseCorrupt, BadCellsReadAsAbsent)
{
    DemHeader h = SmallHeader();
    std::string path = TempPath("cells.dem");
    WriteDatabase(path, h, {{10.5, 10.5}}, Linear);
    const std::vector<uint8_t> good = FileBytes(path);
    // Latitude 10.5 is band 79 and longitude 10.5 is column 10, so this is the table entry of the
    // only stored cell.
    const size_t entry = kDemOffsetTablePosition + 4 * (79 * 360 + 10);
    const size_t last = good.size() - 1;
    auto with = [&](size_t at, std::vector<uint8_t> bytes) {
        std::vector<uint8_t> b = good;
        if (at + bytes.size() > b.size())
            b.resize(at + bytes.size());
        std::copy(bytes.begin(), bytes.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
        return b;
    };
    // Counts are signed 16-bit, low byte first: 00 80 is -32768 and FF 7F is 32767, more than the
    // file holds. Three bytes cannot code 16 samples, and an offset on the last byte leaves no
    // room for the two-byte count.
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"negative count", with(kDemFirstCellPosition, {0x00, 0x80})},
        {"zero count", with(kDemFirstCellPosition, {0x00, 0x00})},
        {"count past the end", with(kDemFirstCellPosition, {0xFF, 0x7F})},
        {"stream shorter than the cell", with(kDemFirstCellPosition, {0x03, 0x00})},
        {"offset past the end", with(entry, {0x00, 0x00, 0x00, 0x70})},
        {"negative offset", with(entry, {0x00, 0x00, 0x00, 0xF0})},
        {"offset on the last byte", with(entry, {static_cast<uint8_t>(last), static_cast<uint8_t>(last >> 8),
                                                 static_cast<uint8_t>(last >> 16), 0})},
        {"huffman flag over an empty table", with(224, {1})},
    };
    for (const Case& c : cases) {
        DemDatabasePtr db(OpenDemBytes(c.bytes));
        // Opening succeeds in each case, because a damaged record is noticed only when its cell is
        // read.
        ASSERT_TRUE(db) << c.what;
        EXPECT_FALSE(DemElevationAt(db.get(), 10.5, 10.5, nullptr)) << c.what;
        std::vector<int16_t> samples;
        EXPECT_FALSE(ReadDemCell(db.get(), 10.5, 10.5, samples)) << c.what;
    }
}

TEST(DemFile, ANewDatabaseReplacesTheOldOneOnlyWhenClosed)
{
    const fs::path dir = TestDir() / "staged";
    // The folder is emptied first, so that the file count at the end shows what this test alone
    // left behind.
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string path = (dir / "VeltDEM.dem").string();
    WriteDatabase(path, SmallHeader(), {{10.5, 10.5}}, Linear);
    std::vector<uint8_t> old;
    ASSERT_TRUE(platform::ReadWholeFile(path, old));

    DemHeader h = SmallHeader();
    h.name = "Rebuilt world";
    DemDatabase* building = CreateDemFile(path, h);
    ASSERT_NE(building, nullptr);
    ASSERT_TRUE(WriteDemCell(building, 20.5, 20.5, MakeCell(h, 20.5, 20.5, Linear)));
    // While it is built, readers still find the old database whole.
    std::vector<uint8_t> during;
    ASSERT_TRUE(platform::ReadWholeFile(path, during));
    EXPECT_EQ(during, old);
    // This reader stays open while the new file takes the old one's place, so closing the builder
    // must work with a reader on the same path.
    DemDatabasePtr reader(OpenDem(path));
    ASSERT_TRUE(reader);
    EXPECT_TRUE(DemElevationAt(reader.get(), 10.5, 10.5, nullptr));
    ASSERT_TRUE(CloseDem(building));

    DemDatabasePtr rebuilt(OpenDem(path));
    ASSERT_TRUE(rebuilt);
    DemHeader back;
    ASSERT_TRUE(GetDemHeader(rebuilt.get(), back));
    EXPECT_EQ(back.name, "Rebuilt world");
    // Only the finished database remains, with no working file beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

TEST(DemFolder, InstallValuesChooseTheFolder)
{
    // A new empty store for each step keeps the values of one step out of the next.
    // ComputeDemDirectory is used because GetDemDirectory would keep its first answer.
    platform::SettingsStore none;
    SetRegistryStore(&none);
    EXPECT_EQ(ComputeDemDirectory(), "World");
    platform::SettingsStore cd;
    SetRegistryStore(&cd);
    ASSERT_TRUE(WriteInstallValue("cdInstallPath", "/media/disc"));
    EXPECT_EQ(ComputeDemDirectory(), "/media/disc/World");
    // Both values are now in the same store, which shows that DemDirectory wins over the disc
    // folder.
    ASSERT_TRUE(WriteInstallValue("DemDirectory", "/srv/terrain"));
    EXPECT_EQ(ComputeDemDirectory(), "/srv/terrain");
    platform::SettingsStore longName;
    SetRegistryStore(&longName);
    ASSERT_TRUE(WriteInstallValue("DemDirectory", std::string(300, 'a')));
    // A longer value is cut to 255 characters rather than refused.
    EXPECT_EQ(ComputeDemDirectory().size(), 255u);
    // The stores are local to this test, so the registry layer must let go of the last one before
    // it is destroyed.
    SetRegistryStore(nullptr);

    EXPECT_EQ(MakeDemPath(""), "");
    EXPECT_EQ(MakeDemPath("/abs/VeltDEM.dem"), "/abs/VeltDEM.dem");
    EXPECT_EQ(MakeDemPath("\\abs\\VeltDEM.dem"), "/abs/VeltDEM.dem");
    EXPECT_EQ(MakeDemPath("C:\\terrain\\VeltDEM.dem"), "C:/terrain/VeltDEM.dem");
    // The folder depends on the settings found at the first call in the process, so the expected
    // path is built from GetDemDirectory and not from a fixed name.
    EXPECT_EQ(MakeDemPath("VeltDEM.dem"), GetDemDirectory() + "/VeltDEM.dem");
}

TEST(DemFolder, FolderAndFileNamesIgnoreCase)
{
    fs::path dir = TestDir() / "disc" / "world";
    fs::create_directories(dir);
    DemHeader h = SmallHeader();
    WriteDatabase((dir / "VeltDEM.dem").string(), h, {{10.5, 10.5}}, Linear);
    // Both the folder and the file differ in case from what was created, so a case-sensitive file
    // system needs the lookup to match each part of the path.
    std::string other = (TestDir() / "disc" / "World" / "veltdem.DEM").string();
    DemDatabasePtr db(OpenDem(other));
    ASSERT_TRUE(db);
    EXPECT_TRUE(DemElevationAt(db.get(), 10.5, 10.5, nullptr));
}
