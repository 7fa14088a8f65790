// The generated world: its description, its terrain model and the files it writes.
#include "tools/dem/WorldGenerator.h"

#include "Velmora/media/dem/DemDatabase.h"
#include "Velmora/media/dem/DemGrid.h"

#include "platform/FileIO.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

namespace {

namespace fs = std::filesystem;

// The continent is centred at 50 north, 3 west and reaches 3 degrees north and south and 4 degrees
// east and west, so its nominal east edge is -3 + 4 = 1, the east side of the area. Moving either
// one can leave the area all land or all sea, which the file test refuses. The first comment has a
// line to itself and the second follows an entry, so both forms go through the parser. The icecap
// entry gives three numbers and leaves icePack at its default of 100.
constexpr const char* kSmallWorld = R"(# a small world for tests
seed 99
continent Westland  50 -3  3 4  800   # its coast runs through the area
area Strait 52 -1 50 1 3 1
icecap 84 86 88
)";

// A parse failure is recorded but does not stop the caller, which then works on whatever was
// filled in.
WorldDescription SmallWorld()
{
    WorldDescription world;
    std::string error;
    EXPECT_TRUE(ParseWorldDescription(kSmallWorld, world, &error)) << error;
    return world;
}

// The read is checked here because two failed reads could otherwise compare as equal.
std::vector<uint8_t> Bytes(const fs::path& path)
{
    std::vector<uint8_t> b;
    EXPECT_TRUE(platform::ReadWholeFile(path.string(), b)) << path;
    return b;
}

} // namespace

TEST(WorldDescription, ParsesEveryEntry)
{
    WorldDescription world = SmallWorld();
    EXPECT_EQ(world.seed, 99u);
    // The sizes are asserted, not just expected, because the lines after them index element 0.
    ASSERT_EQ(world.continents.size(), 1u);
    EXPECT_EQ(world.continents[0].name, "Westland");
    EXPECT_EQ(world.continents[0].halfLongitude, 4);
    ASSERT_EQ(world.areas.size(), 1u);
    const WorldArea& a = world.areas[0];
    EXPECT_EQ(a.name, "Strait");
    EXPECT_EQ(a.north, 52);
    EXPECT_EQ(a.west, -1);
    EXPECT_EQ(a.south, 50);
    EXPECT_EQ(a.east, 1);
    EXPECT_EQ(a.islands, 3);
    EXPECT_EQ(a.seamounts, 1);
    EXPECT_EQ(world.iceNorthOf, 84);
    EXPECT_EQ(world.iceSummerEdge, 88);
}

TEST(WorldDescription, RefusesMalformedLinesNamingThem)
{
    struct Case {
        const char* text;
        const char* message;
    } cases[] = {
        {"seed -1", "line 1"},
        {"\n\nseed 1 2", "line 3"},
        {"continent A 1 2 3 4", "line 1"},
        {"continent A 95 2 3 4 100", "out of range"},
        {"continent A 10 2 0 4 100", "out of range"},
        {"continent A 10 2 3 4 nan", "line 1"},
        {"area A 10 5 10 6 0 0", "no extent"},
        {"area A 10 5 9 6.5 0 0", "whole degrees"},
        {"area A 91 5 9 6 0 0", "whole degrees"},
        {"area A 10 5 9 6 -1 0", "whole degrees"},
        {"icecap 60 80 70", "out of range"},
        {"icecap 60 -1e308 1e308", "out of range"},
        {"icecap 60 70 91", "out of range"},
        {"icecap 60 70 80 0", "out of range"},
        {"icecap 60 70 80 101", "out of range"},
        {"icecap 60 70 80 nan", "line 1"},
        {"icecap 60 70 80 90 1", "line 1"},
        {"mountain X", "unknown entry"},
    };
    for (const Case& c : cases) {
        WorldDescription world;
        std::string error;
        EXPECT_FALSE(ParseWorldDescription(c.text, world, &error)) << c.text;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.text << " -> " << error;
    }
    // Text holding only comments and white space is a valid world that keeps its defaults, and the
    // error pointer may be null.
    WorldDescription world;
    EXPECT_TRUE(ParseWorldDescription("# nothing\n\n  \t\n", world, nullptr));
}

TEST(WorldModel, BandsIceAndTypes)
{
    // Bands count south from the north pole, so 89 and 90 touch the equator and get the full 60
    // columns. Band 60 lies between 29 and 30 north, where a degree of longitude has about 0.87 of
    // its equatorial length, and 60 x 0.87 gives 52. At the poles the product falls below one, and
    // the minimum passed as the last argument takes over.
    EXPECT_EQ(ColumnsForBand(89, 60, 3), 60);
    EXPECT_EQ(ColumnsForBand(90, 60, 3), 60);
    EXPECT_EQ(ColumnsForBand(60, 60, 3), 52);
    EXPECT_EQ(ColumnsForBand(0, 60, 3), 3);
    EXPECT_EQ(ColumnsForBand(179, 6, 1), 1);

    WorldModel model(SmallWorld());
    EXPECT_DOUBLE_EQ(model.IceEdge(3), 86);
    EXPECT_DOUBLE_EQ(model.IceEdge(9), 88);
    // The caller passes the elevation in, so the same point can be tried as deep sea and as land.
    // Latitude 83 is south of the limit of 84 in the icecap entry.
    EXPECT_EQ(model.IceConcentration(89.9, 0, 1, -3000), 100);
    EXPECT_EQ(model.IceConcentration(89.9, 0, 1, 10), 0) << "no sea ice on land";
    EXPECT_EQ(model.IceConcentration(83, 0, 1, -3000), 0) << "none south of the limit";
    // A pack below 100 % keeps the deep ice at that concentration, so its floes have leads.
    WorldDescription packed = SmallWorld();
    std::string error;
    // The optional fourth number sets icePack. It is parsed into an already filled description, so
    // an icecap line has to replace the values that were there.
    ASSERT_TRUE(ParseWorldDescription("icecap 84 86 88 90", packed, &error)) << error;
    EXPECT_EQ(packed.icePack, 90);
    const WorldModel pack(packed);
    EXPECT_EQ(pack.IceConcentration(89.9, 0, 1, -3000), 90);
    EXPECT_EQ(pack.IceConcentration(83, 0, 1, -3000), 0);
    // Elevation 0 counts as water, not land; the file test relies on the same boundary when it
    // compares types with elevations.
    EXPECT_EQ(model.TerrainType(51, 0, -1), 8);
    EXPECT_EQ(model.TerrainType(51, 0, 0), 8);
    EXPECT_EQ(model.TerrainType(51, 0, 5), 7);
    EXPECT_EQ(model.TerrainType(70, 0, 300), 5);
    // The area from 52 to 50 north covers bands 38 and 39, as 90 - 52 = 38 and band 40 starts at
    // its south side. Its longitudes -1 to 1 become columns 359 and 0, so the lookup must work
    // across the wrap. The south and east sides are exclusive, which leaves band 40 and column 1
    // outside.
    EXPECT_EQ(model.AreaOf(38, 359), 0);
    EXPECT_EQ(model.AreaOf(39, 0), 0);
    EXPECT_EQ(model.AreaOf(40, 0), -1);
    EXPECT_EQ(model.AreaOf(39, 1), -1);
    EXPECT_EQ(model.AreaOf(39, 358), -1);
    // Latitude 45.5 falls in band 44, which runs from 46 down to 45, and longitude 100.5 in column
    // 100. The cell is outside the area, so the coarse value must come back unchanged.
    EXPECT_EQ(model.SurfaceElevation(45.5, 100.5), model.CoarseValue(44, 100));
}

TEST(WorldFiles, WrittenDeterministicallyAndReadBackExactly)
{
    fs::path base = fs::path(VELMORA_BINARY_DIR) / "testtmp" / "dem_world_test";
    // Files left from an earlier run would spoil the count of files below.
    fs::remove_all(base);
    WorldDescription world = SmallWorld();
    std::string error;
    ASSERT_TRUE(MakeWorld(world, (base / "a").string(), &error)) << error;
    ASSERT_TRUE(MakeWorld(world, (base / "b").string(), &error)) << error;
    // The comparison is byte for byte, so anything that differs between runs, such as a time stamp
    // in a header, fails here.
    for (const std::string& name : WorldFileNames())
        ASSERT_EQ(Bytes(base / "a" / name), Bytes(base / "b" / name)) << name;
    size_t files = 0;
    for (auto& entry : fs::directory_iterator(base / "a")) {
        (void)entry;
        ++files;
    }
    // The loop above has read every listed name, so an equal count means that the folder holds
    // nothing beyond the list.
    EXPECT_EQ(files, WorldFileNames().size());

    WorldModel model(world);
    DemDatabasePtr dem(OpenDem((base / "a" / "VeltDEM.dem").string()));
    DemDatabasePtr types(OpenDem((base / "a" / "TerrainTypes.dem").string()));
    ASSERT_TRUE(dem);
    ASSERT_TRUE(types);
    DemHeader h;
    ASSERT_TRUE(GetDemHeader(dem.get(), h));
    EXPECT_EQ(h.huffman, 1);
    EXPECT_EQ(h.samplingMode, 0);
    DemHeader t;
    ASSERT_TRUE(GetDemHeader(types.get(), t));
    // Terrain types are codes, and blending two of them would give a third, unrelated type, so
    // this database must use the nearest sample. Its rows and columns match the elevations so that
    // samples can be compared index by index.
    EXPECT_EQ(t.samplingMode, 1);
    EXPECT_EQ(t.rows, h.rows);
    EXPECT_EQ(t.columns, h.columns);

    // A detailed cell of the area holds the model's values at its sample positions.
    int band = 38, column = 0;
    std::vector<int16_t> samples;
    // The point is the middle of the cell: 89.5 - 38 = 51.5 north, 0.5 east.
    ASSERT_TRUE(ReadDemCell(dem.get(), 89.5 - band, column + 0.5, samples));
    int columns = h.columns[band];
    ASSERT_EQ(samples.size(), static_cast<size_t>(h.rows) * columns);
    bool land = false, sea = false;
    for (int k = 0; k < h.rows; ++k)
        for (int j = 0; j < columns; ++j) {
            // Rows run from north to south and columns from west to east. The header's offsets, in
            // fractions of a sample step, shift each position inside the cell.
            double latitude = 90.0 - band - (k + h.latitudeOffset) / h.rows;
            double longitude = column + (j + h.longitudeOffset) / columns;
            int16_t e = samples[k * columns + j];
            ASSERT_EQ(e, std::lround(model.DetailedElevation(latitude, longitude))) << k << " " << j;
            land = land || e > 0;
            sea = sea || e < 0;
        }
    EXPECT_TRUE(land && sea) << "the test area holds a coast";
    std::vector<int16_t> typeSamples;
    ASSERT_TRUE(ReadDemCell(types.get(), 89.5 - band, column + 0.5, typeSamples));
    // Type 8 has to appear exactly where the stored, rounded elevation is at or below zero.
    for (size_t i = 0; i < samples.size(); ++i)
        ASSERT_EQ(typeSamples[i] == 8, samples[i] <= 0) << i;

    // Coarse cells are one value; every cell of the world is stored.
    ASSERT_TRUE(ReadDemCell(dem.get(), -30.5, 120.5, samples));
    // Latitude -30.5 lies in band 120, which runs from -30 to -31.
    for (int16_t s : samples)
        ASSERT_EQ(s, model.CoarseValue(120, 120));
    // Steps of 7 and 11 check 26 x 33 = 858 of the 64800 cells. An offset of zero means that the
    // cell is not stored.
    for (int b = 0; b < 180; b += 7)
        for (int c = 0; c < 360; c += 11)
            ASSERT_NE(GetDemCellOffset(dem.get(), b, c), 0) << b << " " << c;

    // Ice lies north of the limit only, more of it in March than in September.
    DemDatabasePtr march(OpenDem((base / "a" / "VeltICD03.dem").string()));
    DemDatabasePtr september(OpenDem((base / "a" / "VeltICD09.dem").string()));
    ASSERT_TRUE(march && september);
    double v = 0;
    EXPECT_FALSE(DemElevationAt(march.get(), 60, 0, &v));
    ASSERT_TRUE(DemElevationAt(march.get(), 89.9, 0, &v));
    EXPECT_EQ(v, 100);
    int marchCells = 0, septemberCells = 0;
    // Bands 0 to 5 reach from the pole down to 84 north, the ice limit of this world. Each
    // comparison adds 0 or 1 to its count.
    for (int b = 0; b < 6; ++b)
        for (int c = 0; c < 360; ++c) {
            marchCells += GetDemCellOffset(march.get(), b, c) != 0;
            septemberCells += GetDemCellOffset(september.get(), b, c) != 0;
        }
    EXPECT_GT(marchCells, septemberCells);
    EXPECT_GT(septemberCells, 0);

    // The prebuilt grids are the databases sampled around the area.
    auto grid = LoadDemGridFile((base / "a" / "DemWorld.dgd").string());
    ASSERT_TRUE(grid);
    EXPECT_EQ(grid->width, 600);
    EXPECT_EQ(grid->widthExtent, 1111.2);
    double latitude = 0, longitude = 0;
    // The grid is centred on the middle of the area: halfway between 52 and 50 north, and between
    // -1 and 1 east.
    GetProjectionOrigin(grid->projection.get(), &latitude, &longitude);
    EXPECT_EQ(latitude, 51);
    EXPECT_EQ(longitude, 0);
    // Sampling the written database again with the same centre, extent and size must give the same
    // samples as the stored grid.
    auto again = SampleDemGridAt(dem.get(), 51, 0, 1111.2, 1111.2, 600, 600, true, nullptr);
    ASSERT_TRUE(again);
    EXPECT_EQ(grid->samples, again->samples);
    auto iceGrid = LoadDemGridFile((base / "a" / "IceWorld01.dgd").string());
    ASSERT_TRUE(iceGrid);
    EXPECT_EQ(iceGrid->width, 120);
}

TEST(WorldFiles, UnwritableFolderFails)
{
    fs::path base = fs::path(VELMORA_BINARY_DIR) / "testtmp" / "dem_world_test_blocked";
    fs::remove_all(base);
    fs::create_directories(base);
    { std::FILE* f = std::fopen((base / "file").string().c_str(), "wb"); std::fclose(f); }
    std::string error;
    // A plain file stands where a parent folder is needed, so the world folder can't be created
    // whatever the user's permissions are.
    EXPECT_FALSE(MakeWorld(SmallWorld(), (base / "file" / "world").string(), &error));
    EXPECT_FALSE(error.empty());
}
