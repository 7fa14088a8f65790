// Map projections and elevation grids: conversions, lookups with wrap-around, sampling, grid files.
#include "Velmora/media/dem/DemDatabase.h"
#include "Velmora/media/dem/DemGrid.h"
#include "Velmora/media/dem/MapProjection.h"

#include "platform/ByteIO.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>

namespace {

namespace fs = std::filesystem;

// The same rounded pi as the projection code, so expected distances here use the same
// degree-to-radian factor.
constexpr double kPiUsed = 3.14159265359;

// Nothing in this file deletes the results, so each use takes its own file name; "missing.dgd"
// must stay unwritten for the load check that relies on it.
std::string TempPath(const std::string& name)
{
    fs::path dir = fs::path(VELMORA_BINARY_DIR) / "testtmp" / "dem_grid_test";
    fs::create_directories(dir);
    return (dir / name).string();
}

// An arc-minute grid centred on latitude 0, longitude 0 with one degree between samples. The
// extent spans the intervals, not the samples: 3 columns give 120 arc-minutes and a western edge
// at -60. The vector replaces the one CreateDemGrid made, so it must hold exactly width * height
// values.
std::unique_ptr<DemGrid> Grid(int32_t width, int32_t height, std::vector<int16_t> samples)
{
    auto g = CreateDemGrid(width, height);
    g->samples = std::move(samples);
    g->projection = CreateMapProjection(0, 0, 1);
    g->widthExtent = 60.0 * (width - 1);
    g->heightExtent = 60.0 * (height - 1);
    g->originX = -g->widthExtent / 2;
    g->originY = -g->heightExtent / 2;
    return g;
}

} // namespace

// A point at angle c from the centre lies 2R tan(c / 2) from the origin, which makes one degree
// about 111.1 km with a radius of 6366 km.
TEST(MapProjection, StereographicKnownPoints)
{
    auto p = CreateMapProjection(0, 0, 0);
    ASSERT_TRUE(p);
    // Starting at 1 lets the zeros expected below prove that the outputs were written.
    double x = 1, y = 1;
    LatLonToProjection(p.get(), 0, 0, &x, &y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    LatLonToProjection(p.get(), 1, 0, &x, &y);
    EXPECT_NEAR(x, 0, 1e-9);
    EXPECT_NEAR(y, 2 * kEarthRadiusKm * std::tan(0.5 * kPiUsed / 180), 1e-9);
    EXPECT_NEAR(y, 111.1, 0.05);
    LatLonToProjection(p.get(), 0, 1, &x, &y);
    EXPECT_NEAR(x, 2 * kEarthRadiusKm * std::tan(0.5 * kPiUsed / 180), 1e-9);
    EXPECT_NEAR(y, 0, 1e-9);

    // With the centre on the pole, latitude 89 is one degree away at every longitude, so only the
    // distance is checked and not the direction.
    auto pole = CreateMapProjection(90, 0, 0);
    LatLonToProjection(pole.get(), 89, 90, &x, &y);
    EXPECT_NEAR(std::hypot(x, y), 2 * kEarthRadiusKm * std::tan(0.5 * kPiUsed / 180), 1e-9);
}

// Offsets are plain differences times 60, with no shortening of longitudes by latitude: from (10,
// 20) to (10.5, 21) is x = 60 and y = 30.
TEST(MapProjection, ArcMinuteOffsets)
{
    auto p = CreateMapProjection(10, 20, 1);
    double x = 0, y = 0;
    LatLonToProjection(p.get(), 10.5, 21, &x, &y);
    EXPECT_DOUBLE_EQ(x, 60);
    EXPECT_DOUBLE_EQ(y, 30);
    double latitude = 0, longitude = 0;
    ProjectionToLatLon(p.get(), 60, 30, &latitude, &longitude);
    EXPECT_DOUBLE_EQ(latitude, 10.5);
    EXPECT_DOUBLE_EQ(longitude, 21);
    // 24000 arc-minutes are 400 degrees, added to the centre's 20. The null latitude also shows
    // that one output can be left out.
    ProjectionToLatLon(p.get(), 60 * 400, 0, nullptr, &longitude);
    EXPECT_DOUBLE_EQ(longitude, 420) << "no wrapping of longitudes";
}

TEST(MapProjection, StereographicRoundTrips)
{
    struct Centre {
        double latitude, longitude;
    } centres[] = {{0, 0}, {57, 5}, {80, 20}, {-60, -170}, {89.5, 179.9}, {30, -40}};
    for (const Centre& c : centres) {
        auto p = CreateMapProjection(c.latitude, c.longitude, 0);
        ASSERT_TRUE(p);
        for (double dlat : {-7.0, -0.3, 0.0, 2.5, 8.0})
            for (double dlon : {-9.0, -0.01, 0.0, 4.0, 11.0}) {
                // Keeps the points off the poles, where every longitude is the same place and none
                // could be expected back. Centre 89.5 plus 8 becomes 89.9.
                double latitude = std::clamp(c.latitude + dlat, -89.9, 89.9);
                double longitude = c.longitude + dlon;
                double x = 0, y = 0, backLat = 0, backLon = 0;
                LatLonToProjection(p.get(), latitude, longitude, &x, &y);
                ProjectionToLatLon(p.get(), x, y, &backLat, &backLon);
                EXPECT_NEAR(backLat, latitude, 1e-7) << c.latitude << " " << c.longitude;
                // Longitudes come back within -180..180 while the input may lie outside: 179.9 +
                // 11 = 190.9 returns as -169.1. The remainder turns that difference of -360 into
                // 0.
                double dl = std::remainder(backLon - longitude, 360.0);
                // Near the poles a tiny shift on the ground is a large change of longitude, so the
                // error is scaled by the cosine of the latitude to keep one tolerance usable
                // everywhere.
                EXPECT_NEAR(dl * std::cos(latitude * kPiUsed / 180), 0, 1e-7) << c.latitude << " " << c.longitude;
            }
    }
    // A point more than 90 degrees from the centre comes back to the far hemisphere.
    auto p = CreateMapProjection(20, 10, 0);
    double x = 0, y = 0, latitude = 0, longitude = 0;
    // 2R is the distance at exactly 90 degrees, as tan(45) is 1. A larger one makes
    // ProjectionToLatLon pick the negative z, which this round trip depends on.
    LatLonToProjection(p.get(), -40, 150, &x, &y);
    EXPECT_GT(std::hypot(x, y), 2 * kEarthRadiusKm);
    ProjectionToLatLon(p.get(), x, y, &latitude, &longitude);
    EXPECT_NEAR(latitude, -40, 1e-7);
    EXPECT_NEAR(longitude, 150, 1e-7);
}

TEST(MapProjection, RefusesBadCentresAndToleratesNull)
{
    EXPECT_FALSE(CreateMapProjection(90.001, 0, 0));
    EXPECT_FALSE(CreateMapProjection(-91, 0, 1));
    EXPECT_FALSE(CreateMapProjection(std::nan(""), 0, 0));
    EXPECT_FALSE(CreateMapProjection(0, std::numeric_limits<double>::infinity(), 0));
    EXPECT_TRUE(CreateMapProjection(-90, 0, 0));
    // A null projection counts as the arc-minute kind.
    EXPECT_EQ(GetProjectionKind(nullptr), 1);
    double latitude = 5, longitude = 5, x = 7, y = 7;
    // The null projection overwrites the 5s with a centre of 0, 0, whereas the two conversions
    // below leave their outputs alone: x keeps its 7 and latitude keeps the 0 written here.
    GetProjectionOrigin(nullptr, &latitude, &longitude);
    EXPECT_EQ(latitude, 0);
    EXPECT_EQ(longitude, 0);
    LatLonToProjection(nullptr, 1, 1, &x, &y);
    EXPECT_EQ(x, 7);
    ProjectionToLatLon(nullptr, 1, 1, &latitude, &longitude);
    EXPECT_EQ(latitude, 0);
    auto p = CreateMapProjection(33, -44, 0);
    auto clone = CloneMapProjection(p.get());
    ASSERT_TRUE(clone);
    // The clone is recalculated from centre and kind, so equal bytes mean that the matrices came
    // out bit for bit the same.
    EXPECT_EQ(std::memcmp(p.get(), clone.get(), sizeof(MapProjection)), 0);
    EXPECT_FALSE(CloneMapProjection(nullptr));
}

// Positions count samples, gx along the row and gy down the rows, and values are bilinear. (0.5,
// 0.5) is the mean of all four, 110 / 4 = 27.5; (0.25, 1) is 30 + 0.25 * 20 = 35.
TEST(DemGridLookup, TwoByTwoGrid)
{
    auto g = Grid(2, 2, {10, 20, 30, 50});
    struct Case {
        double gx, gy, value;
    } cases[] = {{0, 0, 10}, {1, 0, 20}, {0, 1, 30}, {1, 1, 50}, {0.5, 0.5, 27.5}, {0.25, 1, 35}, {1, 0.5, 35}};
    for (const Case& c : cases) {
        double v = -1;
        ASSERT_TRUE(DemGridValueAt(g.get(), c.gx, c.gy, &v)) << c.gx << " " << c.gy;
        EXPECT_DOUBLE_EQ(v, c.value) << c.gx << " " << c.gy;
    }
    int16_t rounded = 0;
    ASSERT_TRUE(DemGridValueAtRounded(g.get(), 0.5, 0.5, &rounded));
    EXPECT_EQ(rounded, 28);
    // The mean is -27.5. Adding a half and rounding down would give -27, so the negative case
    // needs its own check.
    auto negative = Grid(2, 2, {-10, -20, -30, -50});
    ASSERT_TRUE(DemGridValueAtRounded(negative.get(), 0.5, 0.5, &rounded));
    EXPECT_EQ(rounded, -28) << "half away from zero";
}

// Without wrap the valid range is 0 to 3 across and 0 to 2 down, both ends included. NaN must fail
// in either mode, although it is neither below nor above a limit.
TEST(DemGridLookup, EdgesWithAndWithoutWrap)
{
    auto g = Grid(4, 3, {0, 10, 20, 40, 100, 110, 120, 140, 200, 210, 220, 240});
    const double nan = std::nan("");
    struct Case {
        double gx, gy;
        bool ok;
    } plain[] = {{-0.0001, 0, false}, {3.0001, 0, false}, {3, 2, true},    {0, -0.0001, false},
                 {0, 2.0001, false},  {nan, 0, false},    {0, nan, false}, {1e300, 0, false}};
    for (const Case& c : plain)
        EXPECT_EQ(DemGridValueAt(g.get(), c.gx, c.gy, nullptr), c.ok) << c.gx << " " << c.gy;

    // The wrap period is width - 1 = 3, not 4, so column 3 reads the 0 of column 0 and not the 40
    // stored there.
    g->wrapX = 1;
    double v = 0;
    ASSERT_TRUE(DemGridValueAt(g.get(), 3, 0, &v));
    EXPECT_EQ(v, 0) << "the last column is the first one again";
    // -0.5 moves to 2.5, between 20 and 40, so the stored last column still takes part in the
    // interpolation.
    ASSERT_TRUE(DemGridValueAt(g.get(), -0.5, 0, &v));
    EXPECT_EQ(v, 30) << "halfway between the last two columns";
    // 3001 is 1000 whole periods plus 1, which leaves column 1 of row 1.
    ASSERT_TRUE(DemGridValueAt(g.get(), 3 * 1000 + 1, 1, &v));
    EXPECT_EQ(v, 110);
    // A finite position stays valid however large when it wraps. It fits no integer type, so it
    // has to be reduced before any conversion to one.
    ASSERT_TRUE(DemGridValueAt(g.get(), 1e300, 1, nullptr));
    EXPECT_FALSE(DemGridValueAt(g.get(), 0, -0.5, &v));
    g->wrapY = 1;
    // The vertical period is height - 1 = 2, so -0.5 becomes 1.5, halfway between 100 and 200.
    ASSERT_TRUE(DemGridValueAt(g.get(), 0, -0.5, &v));
    EXPECT_EQ(v, 150);
    EXPECT_FALSE(DemGridValueAt(g.get(), nan, 0, &v));
    EXPECT_FALSE(DemGridValueAt(nullptr, 0, 0, &v));
}

TEST(DemGridSize, LimitsAndBlocks)
{
    EXPECT_FALSE(CreateDemGrid(1, 5));
    EXPECT_FALSE(CreateDemGrid(5, 1));
    EXPECT_FALSE(CreateDemGrid(-4, 5));
    // Here the side limit alone refuses, as the sample count is far below its own limit.
    EXPECT_FALSE(CreateDemGrid(kDemGridMaxSide + 1, 2));
    // Both sides are allowed, but 2^14 * 2^14 = 2^28 samples exceed the limit of 2^24.
    EXPECT_FALSE(CreateDemGrid(kDemGridMaxSide, kDemGridMaxSide));
    auto g = CreateDemGrid(2, 3);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->samples.size(), 6u);

    // The expected values follow from 111.12 km a degree: 222.24 km are 2 degrees, and 240 / 2 =
    // 120 columns. For kind 1, 480 arc-minutes are 8 degrees, giving 30; for kind 2 the same 480
    // count as km, giving 55.6, rounded to 56.
    EXPECT_EQ(DemGridBlockSize(0, 240, 222.24), 120);
    EXPECT_EQ(DemGridBlockSize(1, 240, 480), 30);
    EXPECT_EQ(DemGridBlockSize(2, 240, 480), 56) << "only kind 1 counts 60 units a degree";
    EXPECT_EQ(DemGridBlockSize(0, 600, 1111.2), 60);
    // Far less than one column a degree still gives a block of 1, since a block of 0 would never
    // advance. The tiny extent on the next line tests the other end, where the quotient is far too
    // large for an int32_t.
    EXPECT_EQ(DemGridBlockSize(0, 10, 1e9), 1);
    EXPECT_GE(DemGridBlockSize(0, 10, 1e-300), 1);
}

TEST(DemGridSample, FromADatabaseBlockByBlock)
{
    // One degree a cell, 4 x 4 samples a cell, value = 40 latitude + 8 longitude.
    DemHeader h;
    h.rows = 4;
    h.columns.fill(4);
    std::string path = TempPath("sample.dem");
    DemDatabase* w = CreateDemFile(path, h);
    ASSERT_NE(w, nullptr);
    // Bands count degrees southwards from the north pole, so 78 to 80 cover latitudes 12 down to
    // 9, and the columns cover longitudes 19 to 23. That leaves a margin of stored cells around
    // the grid sampled below.
    for (int band = 78; band <= 80; ++band)
        for (int column = 19; column <= 22; ++column) {
            // Row k lies k / 4 degree south of the cell's northern edge, while column j lies in
            // the middle of its quarter, hence the + 0.5 for columns only. A row step changes the
            // value by 10 and a column step by 2, so the stored plane has no rounding error.
            std::vector<int16_t> s(16);
            for (int k = 0; k < 4; ++k)
                for (int j = 0; j < 4; ++j)
                    s[k * 4 + j] =
                        static_cast<int16_t>(std::lround(40 * (90 - band - k / 4.0) + 8 * (column + (j + 0.5) / 4)));
            ASSERT_TRUE(WriteDemCell(w, 89.5 - band, column + 0.5, s));
        }
    ASSERT_TRUE(CloseDem(w));
    DemDatabasePtr db(OpenDem(path));
    ASSERT_TRUE(db);

    // Arc-minute grid around (11, 21): 2 degrees wide, 1 high, a sample every 6 minutes.
    int progress = 0;
    // 21 columns have 20 intervals, so 120 arc-minutes give the 6-minute step, and likewise 60
    // over 10 down the rows.
    auto grid = SampleDemGrid(db.get(), 1, 11, 21, 120, 60, 21, 11, true, [&] { ++progress; });
    ASSERT_TRUE(grid);
    EXPECT_EQ(grid->originX, -60);
    EXPECT_EQ(grid->originY, -30);
    EXPECT_EQ(grid->wrapX, 0);
    EXPECT_EQ(GetDemCacheLoad(db.get()), 0) << "flushed";
    // Blocks of 11 columns (10.5 rounded) and 11 rows: each row of both blocks reports once.
    EXPECT_EQ(progress, 11 * 2);
    for (int r = 0; r < 11; ++r)
        for (int c = 0; c < 21; ++c) {
            // Bilinear interpolation reproduces a plane exactly, so only the final rounding
            // remains: row 0, column 1 is 460 + 160.8, stored as 621.
            double latitude = 11.5 - r * 0.1, longitude = 20 + c * 0.1;
            ASSERT_EQ(grid->samples[r * 21 + c], std::lround(40 * latitude + 8 * longitude)) << r << " " << c;
        }
    double latitude = 0, longitude = 0;
    ASSERT_TRUE(DemGridToLatLon(grid.get(), 0, 0, &latitude, &longitude));
    EXPECT_DOUBLE_EQ(latitude, 11.5) << "row 0 is the northern edge";
    EXPECT_DOUBLE_EQ(longitude, 20);
    double gx = 0, gy = 0;
    // One sample is 0.1 degree: (21.3 - 20) / 0.1 = 13 and (11.5 - 10.75) / 0.1 = 7.5.
    ASSERT_TRUE(LatLonToDemGrid(grid.get(), 10.75, 21.3, &gx, &gy));
    EXPECT_NEAR(gx, 13, 1e-9);
    EXPECT_NEAR(gy, 7.5, 1e-9);

    // Outside the stored cells the samples are 0; a stereographic grid keeps its centre.
    auto wide = SampleDemGridAt(db.get(), 11, 21, 1111.2, 555.6, 40, 20, false, nullptr);
    ASSERT_TRUE(wide);
    // The grid spans about 10 by 5 degrees, so its corner lies well outside the stored cells,
    // while row 10, column 20 is next to the centre.
    EXPECT_EQ(wide->samples[0], 0);
    EXPECT_NE(wide->samples[10 * 40 + 20], 0);
    // Sampling without the flush leaves the cells it read in the cache.
    EXPECT_GT(GetDemCacheLoad(db.get()), 0);
    // 40 columns and 20 rows put the centre between samples, at (39 / 2, 19 / 2).
    ASSERT_TRUE(DemGridToLatLon(wide.get(), 19.5, 9.5, &latitude, &longitude));
    EXPECT_NEAR(latitude, 11, 1e-9);
    EXPECT_NEAR(longitude, 21, 1e-9);

    // Each call spoils one argument of the accepted arc-minute call. The null progress callback is
    // not the cause of the refusals, as the wide grid was sampled with one too.
    EXPECT_FALSE(SampleDemGrid(nullptr, 1, 11, 21, 120, 60, 21, 11, false, nullptr));
    EXPECT_FALSE(SampleDemGrid(db.get(), 1, 91, 21, 120, 60, 21, 11, false, nullptr));
    EXPECT_FALSE(SampleDemGrid(db.get(), 1, 11, 21, 0, 60, 21, 11, false, nullptr));
    EXPECT_FALSE(SampleDemGrid(db.get(), 1, 11, 21, std::nan(""), 60, 21, 11, false, nullptr));
    EXPECT_FALSE(SampleDemGrid(db.get(), 1, 11, 21, 120, -1, 21, 11, false, nullptr));
    EXPECT_FALSE(SampleDemGrid(db.get(), 1, 11, 21, 120, 60, 1, 11, false, nullptr));
}

TEST(DemGridFile, LayoutAndRoundTrip)
{
    auto g = CreateDemGrid(3, 2);
    g->projection = CreateMapProjection(57.25, -5.5, 0);
    g->widthExtent = 222.24;
    g->heightExtent = 111.12;
    g->originX = -111.12;
    g->originY = -55.56;
    g->wrapX = 1;
    g->wrapY = 0;
    g->samples = {-4000, 12, 300, -1, 0, 32767};
    std::vector<uint8_t> bytes = DemGridBytes(g.get());
    // 92 header bytes and 6 samples of 2 bytes make 104.
    ASSERT_EQ(bytes.size(), kDemGridHeaderSize + 12);
    // The initializer fills the rest of the array with zeros, so the comparison covers the 11
    // characters and the 13 bytes of padding.
    char magic[24] = "DemGrid V.1";
    EXPECT_EQ(std::memcmp(bytes.data(), magic, 24), 0);
    platform::ByteReader r(bytes);
    // The fields after the magic take 4 bytes for the kind, 16 for the centre, 8 for the sizes, 32
    // for extents and origin and 8 for the wraps, which ends the header at 92. One sample later
    // the position is 94.
    r.Seek(24);
    EXPECT_EQ(r.I32(), 0);
    EXPECT_EQ(r.F64(), 57.25);
    EXPECT_EQ(r.F64(), -5.5);
    EXPECT_EQ(r.I32(), 3);
    EXPECT_EQ(r.I32(), 2);
    EXPECT_EQ(r.F64(), 222.24);
    EXPECT_EQ(r.F64(), 111.12);
    EXPECT_EQ(r.F64(), -111.12);
    EXPECT_EQ(r.F64(), -55.56);
    EXPECT_EQ(r.I32(), 1);
    EXPECT_EQ(r.I32(), 0);
    EXPECT_EQ(r.I16(), -4000);
    EXPECT_EQ(r.Position(), 94u);

    std::string path = TempPath("grid.dgd");
    ASSERT_TRUE(SaveDemGridFile(path, g.get()));
    auto back = LoadDemGridFile(path);
    ASSERT_TRUE(back);
    EXPECT_EQ(DemGridBytes(back.get()), bytes);
    // The file holds only the kind and the centre, so equality shows that the reader rebuilt the
    // matrices from them.
    EXPECT_EQ(std::memcmp(back->projection.get(), g->projection.get(), sizeof(MapProjection)), 0);
    EXPECT_EQ(back->samples, g->samples);
    EXPECT_FALSE(LoadDemGridFile(TempPath("missing.dgd")));

    int calls = 0;
    // The writer accepts two calls and fails the third; a count above 3 would mean that writing
    // went on after the failure.
    EXPECT_FALSE(WriteDemGrid(g.get(), [&](const void*, size_t) { return ++calls < 3; }));
    EXPECT_EQ(calls, 3) << "the first failing write ends the file";
    EXPECT_FALSE(WriteDemGrid(nullptr, [](const void*, size_t) { return true; }));
    EXPECT_FALSE(SaveDemGridFile(TempPath("none.dgd"), nullptr));
}

TEST(DemGridFile, CorruptFilesAreRefused)
{
    auto g = CreateDemGrid(3, 2);
    g->projection = CreateMapProjection(10, 10, 1);
    g->widthExtent = 120;
    g->heightExtent = 60;
    const std::vector<uint8_t> good = DemGridBytes(g.get());
    // The unchanged file has to be accepted first, or the refusals below would prove nothing about
    // the changed bytes.
    ASSERT_TRUE(ReadDemGridBytes(good.data(), good.size()));
    // Overwrites bytes of a copy of the good file from offset at. The copy does not grow, so the
    // patch must fit inside it. Offsets follow the layout test: latitude 28, longitude 36, sizes
    // 44 and 48, extents 52 and 60, origin 68 and 76.
    auto with = [&](size_t at, auto write) {
        platform::ByteWriter w;
        write(w);
        std::vector<uint8_t> b = good;
        std::copy(w.Bytes().begin(), w.Bytes().end(), b.begin() + static_cast<std::ptrdiff_t>(at));
        return b;
    };
    const double nan = std::nan(""), inf = std::numeric_limits<double>::infinity();
    // Each case breaks one thing, so a refusal points to one check. The 4000 x 4000 grid has
    // 16,000,000 samples, just under the limit of 16,777,216, and so can fail only because the
    // stream is short.
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"empty", {}},
        {"magic", with(0, [](auto& w) { w.U8('d'); })},
        {"magic padding", with(23, [](auto& w) { w.U8(1); })},
        {"latitude", with(28, [](auto& w) { w.F64(95); })},
        {"NaN latitude", with(28, [&](auto& w) { w.F64(nan); })},
        {"infinite longitude", with(36, [&](auto& w) { w.F64(inf); })},
        {"width 1", with(44, [](auto& w) { w.I32(1); })},
        {"negative height", with(48, [](auto& w) { w.I32(-2); })},
        {"huge width", with(44, [](auto& w) { w.I32(0x7FFFFFFF); })},
        {"huge grid", with(44, [](auto& w) { w.I32(16384); w.I32(16384); })},
        {"zero width extent", with(52, [](auto& w) { w.F64(0); })},
        {"negative height extent", with(60, [](auto& w) { w.F64(-60); })},
        {"NaN extent", with(52, [&](auto& w) { w.F64(nan); })},
        {"infinite origin", with(68, [&](auto& w) { w.F64(-inf); })},
        {"NaN origin", with(76, [&](auto& w) { w.F64(nan); })},
        {"one sample short", std::vector<uint8_t>(good.begin(), good.end() - 1)},
        {"larger grid than the samples", with(44, [](auto& w) { w.I32(4000); w.I32(4000); })},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(ReadDemGridBytes(c.bytes.data(), c.bytes.size())) << c.what;
    // A null reader is an empty std::function, and calling one throws, so it must be refused
    // before the first read.
    EXPECT_FALSE(ReadDemGrid(nullptr));
}

TEST(DemGridConvert, RefusesGridsWithoutScale)
{
    // The samples lie one degree apart around (0, 0), so the centre is sample (1, 1), and (2, 0)
    // is the north-eastern corner at latitude 1, longitude 1.
    auto g = Grid(3, 3, std::vector<int16_t>(9, 0));
    double gx = 0, gy = 0, latitude = 0, longitude = 0;
    EXPECT_TRUE(LatLonToDemGrid(g.get(), 0, 0, &gx, &gy));
    EXPECT_DOUBLE_EQ(gx, 1);
    EXPECT_DOUBLE_EQ(gy, 1);
    EXPECT_TRUE(DemGridToLatLon(g.get(), 2, 0, &latitude, &longitude));
    EXPECT_DOUBLE_EQ(latitude, 1);
    EXPECT_DOUBLE_EQ(longitude, 1);
    // With no extent there is no scale to turn arc-minutes into columns.
    g->widthExtent = 0;
    EXPECT_FALSE(LatLonToDemGrid(g.get(), 0, 0, &gx, &gy));
    EXPECT_FALSE(LatLonToDemGrid(nullptr, 0, 0, &gx, &gy));
    EXPECT_FALSE(DemGridToLatLon(nullptr, 0, 0, &latitude, &longitude));
}

TEST(DemGridConvert, RefusesGridsWithoutProjection)
{
    auto g = Grid(3, 3, std::vector<int16_t>(9, 0));
    g->projection.reset();
    // -7 is no result of these calls, so finding it afterwards shows that a refused conversion
    // leaves its outputs untouched.
    double gx = -7, gy = -7, latitude = -7, longitude = -7;
    EXPECT_FALSE(LatLonToDemGrid(g.get(), 0, 0, &gx, &gy));
    EXPECT_FALSE(DemGridToLatLon(g.get(), 1, 1, &latitude, &longitude));
    EXPECT_EQ(gx, -7);
    EXPECT_EQ(latitude, -7);
    // A new grid has no projection until it is sampled or read.
    auto fresh = CreateDemGrid(4, 4);
    ASSERT_TRUE(fresh);
    EXPECT_FALSE(DemGridToLatLon(fresh.get(), 0, 0, &latitude, &longitude));
}
