// The sea floor on a made-up terrain: which meshes a tile gets, the level of detail of coasts,
// what a move rebuilds, the height and ice queries, and textures of unknown codes.
#include "Velmora/world3d/SeaFloor.h"

#include <gtest/gtest.h>

#include <cmath>

#include "Velmora/world3d/Environment.h"
#include "Velmora/world3d/RecordingRendererTesting.h"
#include "Velmora/world3d/UnderwaterEffects.h"

namespace {

// Terrain from three functions of the position.
struct FakeTerrain {
    std::function<double(double, double)> elevation = [](double, double) { return -100.0; };
    std::function<double(double, double)> ice = [](double, double) { return 0.0; };
    int32_t type = 2;
    int32_t queries = 0;
    TerrainQuery Query()
    {
        // The lambda captures this and reads elevation, ice and type at call time, so a test may
        // replace them after the query was handed to the floor. The terrain must stay at its
        // address for as long as the floor can call it. Outputs are written only where the caller
        // passed a pointer.
        return [this](double x, double y, bool, double* e, double* i, int32_t* t, double* h) {
            ++queries;
            if (e)
                *e = elevation(x, y);
            if (i)
                *i = ice(x, y);
            if (t)
                *t = type;
            // The last output is 1 wherever there is ice and 0 elsewhere, whatever the thickness.
            if (h)
                *h = ice(x, y) > 0 ? 1 : 0;
            return true;
        };
    }
};

// Member order matters: the floor is declared last, so it is built after the renderer, environment
// and terrain it refers to and destroyed before them.
struct FloorFixture {
    RecordingRenderer r;
    Environment environment;
    FakeTerrain terrain;
    SeaFloor floor{&r, &environment};
    FloorFixture() { floor.SetTerrainQuery(terrain.Query()); }
    // The last two values are x and y cut toward zero to a multiple of 2000: 43008 gives 42000 and
    // -3000 gives -2000. The time is fixed at 10, so two moves differ only in position.
    void Move(double x, double y, double z) { floor.Update({x, y, z, 0, 0, 0, std::trunc(x / 2000) * 2000, std::trunc(y / 2000) * 2000}, 10); }
    // The meshes of the tile holding a point that have triangles, as digits.
    std::string Meshes(double x, double y) const
    {
        std::string out;
        const FloorTile* t = floor.TileHolding(x, y);
        // Digits are the FloorTile mesh numbers in rising order, so "34" means sea floor and ice
        // canopy. A point outside the grid gives an empty string, because the loop also stops on a
        // null tile.
        for (int32_t m = 0; t && m < FloorTile::kMeshes; ++m)
            if (t->meshes[static_cast<size_t>(m)].Triangles() > 0)
                out += static_cast<char>('0' + m);
        return out;
    }
};

constexpr double kTile = 4096;

TEST(SeaFloor, EachTileGetsTheMeshesOfItsTerrain)
{
    struct Case {
        const char* name;
        double height, ice;
        bool partIce;
        const char* meshes;
    } cases[] = {
        {"land", 50, 0, false, "1"},
        {"sea", -80, 0, false, "3"},
        {"sea under ice", -80, 3, false, "34"},
        {"sea with floes", -80, 3, true, "034"},
    };
    for (const Case& c : cases) {
        FloorFixture f;
        f.terrain.elevation = [&c](double, double) { return c.height; };
        // With partIce the ice covers the first 1000 m of each 4096 m. Samples on the tile's edges
        // (0 and 4096) then have ice while those at 1024, 2048 and 3072 have none, so one tile
        // needs both open water and canopy.
        f.terrain.ice = [&c](double x, double) { return !c.partIce || std::fmod(std::fabs(x), kTile) < 1000 ? c.ice : 0.0; };
        f.Move(kTile * 0.5, kTile * 0.5, 30);
        EXPECT_EQ(f.Meshes(kTile * 0.5, kTile * 0.5), c.meshes) << c.name;
    }
}

TEST(SeaFloor, ACoastIsCutAtSeaLevelAndBuiltFineEvenFarAway)
{
    FloorFixture f;
    // A coast running north-south at x = 30000 + 500, far beyond the detail distance.
    f.terrain.elevation = [](double x, double) { return x - 30500; };
    f.floor.SetLodDistance(10000);
    f.Move(100, 100, 30);
    const FloorTile* coast = f.floor.TileHolding(30500, 100);
    // The tile from 16384 to 20480 is also beyond the detail distance but wholly below sea level,
    // so it shows that the coast, not the distance, raises the other tile to 5 vertices a side.
    const FloorTile* sea = f.floor.TileHolding(20000, 100);
    ASSERT_TRUE(coast && sea);
    EXPECT_GT(coast->distance, 10000);
    EXPECT_EQ(coast->side, 5);
    EXPECT_EQ(sea->side, 3);
    EXPECT_EQ(f.Meshes(30500, 100), "123");
    // The cut points lie at sea level on the coast line.
    int32_t cut = 0;
    // Elevation rises one metre per metre, so between samples at 29696 (-804 m) and 30720 (220 m)
    // the cut falls at 29696 + 804 = 30500. Vertices are relative to the camera origin, which is
    // added back before comparing; here it is 0.
    for (const GxVertex& v : coast->meshes[FloorTile::kBeach].vertices)
        if (v.y == 0) {
            EXPECT_NEAR(v.x + std::trunc(100.0 / 2000) * 2000, 30500, 1);
            ++cut;
        }
    // Without a cut vertex the loop above would pass having checked nothing.
    EXPECT_GT(cut, 0);
}

TEST(SeaFloor, AMoveRebuildsOnlyWhatChanged)
{
    // One tile of movement brings in a single new row or column of 17, while a jump of two
    // rebuilds all 17 x 17 = 289. Crossing the water surface from 30 to -30 also rebuilds
    // everything, but a change of height above it rebuilds nothing.
    struct Case {
        double dx, dy, z;
        int32_t rebuilt;
    } cases[] = {{1, 0, 30, 17}, {0, -1, 30, 17}, {2, 0, 30, 289}, {0, 0, -30, 289}, {0, 0, 60, 0}};
    for (const Case& c : cases) {
        FloorFixture f;
        f.floor.SetLodDistance(1e9); // every tile fine, so detail never changes
        f.Move(kTile * 10.5, kTile * 10.5, 30);
        ASSERT_EQ(f.floor.RebuiltTiles(), 289);
        f.Move(kTile * (10.5 + c.dx), kTile * (10.5 + c.dy), c.z);
        EXPECT_EQ(f.floor.RebuiltTiles(), c.rebuilt) << c.dx << " " << c.dy << " " << c.z;
    }
}

TEST(SeaFloor, WaterHeightIsZeroAtLowLevelsAndOverIce)
{
    FloorFixture f;
    f.terrain.ice = [](double x, double) { return x > 20000 ? 2.0 : 0.0; };
    f.Move(100, 100, 30);
    double highest = 0;
    for (int32_t level : {0, 1, 2, 7}) {
        // No Update follows, so the new level must take effect in the next height query.
        f.floor.SetWaterAnimation(level);
        for (double x = 100; x < 20000; x += 733) {
            const double h = f.floor.WaterHeightAt(x, 300);
            if (level <= 2)
                EXPECT_EQ(h, 0.0) << level;
            else
                highest = std::max(highest, std::fabs(h));
            // The fmod keeps x between 21000 and 30000, inside the ice, so this must hold at level
            // 7 as well.
            EXPECT_EQ(f.floor.WaterHeightAt(21000 + std::fmod(x, 9000), 300), 0.0) << "over the ice";
        }
    }
    // The largest of 28 positions is taken because a wave may pass through zero at a single one.
    EXPECT_GT(highest, 0.1);
}

TEST(SeaFloor, FloorHeightFollowsTheGroundCallback)
{
    FloorFixture f;
    // The fixture's terrain lies at -100, yet the answer is -500 until a ground callback is set:
    // this query does not fall back on the terrain query.
    EXPECT_EQ(f.floor.FloorHeightAt(123, -456), -500.0);
    f.floor.SetGroundHeightQuery([](double x, double y) { return -200 - 0.01 * x + 0.003 * y * y / 1000; });
    const double c = f.floor.CellSize();
    for (double i : {-3.0, 0.0, 7.0})
        for (double j : {-2.0, 5.0})
            EXPECT_DOUBLE_EQ(f.floor.FloorHeightAt(i * c, j * c), -200 - 0.01 * i * c + 0.003 * j * c * j * c / 1000);
    // Between the corners, within their heights.
    const double h = f.floor.FloorHeightAt(-1.3 * c, 2.6 * c);
    // The point lies in the cell from -2c to -c and from 2c to 3c. Its highest corner is (-2c,
    // 3c), which gives the bound, about -151 for a cell of 1024 m.
    EXPECT_LT(h, -200 + 0.01 * 2 * c + 0.003 * 9 * c * c / 1000);
    EXPECT_GT(h, -200 - 0.01 * c);
}

TEST(SeaFloor, WithoutTerrainTheFloorLiesAt500MetresAndTheLandAlternates)
{
    RecordingRenderer r;
    Environment environment;
    SeaFloor floor(&r, &environment);
    floor.Update({100, 100, 30, 0, 0, 0, 0, 0}, 0);
    for (int32_t i = 0; i < 17; ++i)
        for (int32_t j = 0; j < 17; ++j) {
            const FloorTile* t = floor.TileAt(i, j);
            ASSERT_EQ(t->meshes[FloorTile::kFloor].vertices[0].y, -500.0f);
            // The remainder of a negative odd sum is -1 in C++, so the comparison is with 0 and
            // not with 1.
            if ((t->column + t->row) % 2 != 0)
                continue; // transitions replace the odd tiles' codes
            const double cx = t->x + 2048, cy = t->y + 2048;
            // The code alternates in 4000 m squares (0.00025 = 1/4000) cut toward zero, which
            // differ from the 4096 m tiles. A centre at (-2048, 6144) gives 0 + 1, odd, so type
            // 96; one at (6144, 6144) gives 1 + 1, even, so 32.
            const bool even = (static_cast<int64_t>(std::trunc(cx * 0.00025)) + static_cast<int64_t>(std::trunc(cy * 0.00025))) % 2 == 0;
            EXPECT_EQ(t->meshes[FloorTile::kLand].code.type, even ? 32 : 96) << cx << " " << cy;
        }
}

TEST(SeaFloor, ACameraFarOutsideTheWorldKeepsTheTilesNumbered)
{
    RecordingRenderer r;
    Environment environment;
    SeaFloor floor(&r, &environment);
    // One floor meets all positions in turn, so state left by one is carried into the next. The
    // third lies exactly 2^32 tiles out, a number that would wrap to 0 in 32 bits. The 100 must
    // stay last, since the check after the loop needs the camera home again.
    const double far[] = {1e10, -1e12, 4294967296.0 * 4096, INFINITY, -INFINITY, NAN, 100};
    for (double x : far) {
        floor.Update({x, -x, 30, 0, 0, 0, 0, 0}, 0);
        const FloorTile* t = floor.TileAt(0, 0);
        ASSERT_NE(t, nullptr) << x;
        // Widened first because the absolute value of the smallest int32_t does not fit in 32
        // bits.
        EXPECT_LE(std::abs(static_cast<int64_t>(t->column)), 2'000'000) << x;
        EXPECT_LE(std::abs(static_cast<int64_t>(t->row)), 2'000'000) << x;
    }
    // And back home the floor is the floor again.
    EXPECT_EQ(floor.TileAt(8, 8)->meshes[FloorTile::kFloor].vertices[0].y, -500.0f);
}

TEST(SeaFloor, CodesOutsideTheTableTakeTheSandyFloor)
{
    RecordingRenderer r;
    TerrainTextureSet set(&r);
    for (TerrainCode c : {TerrainCode{250, 0}, TerrainCode{-3, 0}, TerrainCode{151, 7}, TerrainCode{16, -1}})
        EXPECT_EQ(set.Name(c), "bath_sand");
    // Type 151 is in the table, so the 151 case above falls back on account of its second value
    // alone.
    EXPECT_EQ(set.Name({151, 0}), "bath_rck");
    EXPECT_EQ(set.Name({0, 0}), "");

    // A bottom type past the table's variants draws the sandy floor.
    FloorFixture f;
    f.environment.bottomType = 9;
    f.r.visible = [](float, float, float, float) { return true; };
    f.Move(100, 100, -30);
    // Cleared after the move so that the names checked below come from the draw pass alone.
    f.r.stageZero.clear();
    f.floor.Draw(1);
    ASSERT_FALSE(f.r.stageZero.empty());
    for (const std::string& name : f.r.stageZero)
        EXPECT_EQ(name, "bath_sand");
}

TEST(SeaFloor, NegativeCoordinatesFindTheTileTheyLieIn)
{
    FloorFixture f;
    f.Move(-3000, -5000, 30);
    // -4095 and -4097 lie on either side of a tile border. Cutting toward zero instead of rounding
    // down would put -1 in the tile starting at 0 and fail the first check.
    for (double x : {-1.0, -4095.0, -4097.0, -20000.5, 1.0})
        for (double y : {-1.0, -8193.0}) {
            const FloorTile* t = f.floor.TileHolding(x, y);
            ASSERT_TRUE(t) << x << " " << y;
            EXPECT_LE(t->x, x);
            EXPECT_GT(t->x + kTile, x);
            EXPECT_LE(t->y, y);
            EXPECT_GT(t->y + kTile, y);
        }
    EXPECT_EQ(f.floor.TileHolding(f.floor.OriginX() - 1, 0), nullptr);
}

TEST(SeaFloor, UnderIceOnlyWhereTheCanopyHasTriangles)
{
    FloorFixture f;
    f.terrain.ice = [](double x, double) { return x < -2000 ? 2.0 : 0.0; };
    f.Move(-3000, 100, -30);
    EXPECT_TRUE(f.floor.IsUnderIce(-3000, 100));
    EXPECT_TRUE(f.floor.IsInIceTile(-3000, 100));
    EXPECT_FALSE(f.floor.IsUnderIce(9000, 100));
    EXPECT_FALSE(f.floor.IsInIceTile(9000, 100));
    // Under water the canopy hangs at the ice's underside.
    const FloorTile* t = f.floor.TileHolding(-3000, 100);
    for (const GxVertex& v : t->meshes[FloorTile::kIce].vertices)
        EXPECT_TRUE(v.y == -2.0f || v.y == 0.0f) << v.y;
}

TEST(UnderwaterEffects, NothingAboveWaterAndNoRaysWithALowSun)
{
    struct Case {
        double z;
        float sunY;
        int32_t rays, specks;
    } cases[] = {{30, 0.9f, 0, 0}, {-30, 0.15f, 0, 25}, {-30, 0.1f, 0, 25}, {-30, 0.6f, 10, 25}};
    for (const Case& c : cases) {
        FloorFixture f;
        f.environment.sunDirection[1] = c.sunY;
        // The environment is set up before this call, and the distance from (0, 0) is about 7071
        // m, far past the 400 m needed.
        f.Move(5000, 5000, c.z); // rays start at (0, 0) and are placed once the camera is 400 m away
        f.floor.DrawUnderwaterEffects(0.1);
        const UnderwaterEffects& e = *f.floor.Effects();
        EXPECT_EQ(e.raysDrawn, c.rays) << c.z << " " << c.sunY;
        EXPECT_EQ(e.specksDrawn, c.specks) << c.z << " " << c.sunY;
    }
}

TEST(UnderwaterEffects, ARayUnderIceStaysDark)
{
    FloorFixture f;
    f.terrain.ice = [](double x, double) { return x < 5000 ? 1.0 : 0.0; };
    f.environment.sunDirection[1] = 0.6f;
    // The camera stands on the ice edge so that rays can land on both sides of it.
    f.Move(5000, 5000, -30);
    f.floor.DrawUnderwaterEffects(0.1);
    int32_t dark = 0;
    for (const LightRay& ray : f.floor.Effects()->Rays()) {
        EXPECT_EQ(ray.active, ray.x >= 5000) << ray.x;
        dark += ray.active ? 0 : 1;
    }
    // At least one ray must have landed under the ice, or the loop would have tested only lit
    // ones.
    EXPECT_GT(dark, 0);
}

TEST(UnderwaterEffects, SpikesRecurEvery2400MetresAndFadeBeyond250)
{
    FloorFixture f;
    f.terrain.ice = [](double, double) { return 3.0; };
    f.Move(1000, 1000, -30);
    UnderwaterEffects& e = *f.floor.Effects();
    e.UpdateSpikes({1000, 1000, -30, 0, 0, 0, 0, 0});
    // A copy, not a reference, so the second update cannot overwrite the positions being compared.
    // Spikes are matched by index, so each must keep its slot when the camera moves by whole
    // periods.
    const auto first = e.Spikes();
    e.UpdateSpikes({1000 + 2400 * 3, 1000 - 2400 * 2, -30, 0, 0, 0, 0, 0});
    const auto second = e.Spikes();
    int32_t far = 0;
    for (size_t i = 0; i < first.size(); ++i) {
        EXPECT_TRUE(first[i].active);
        EXPECT_NEAR(second[i].x - first[i].x, 2400 * 3, 0.01);
        EXPECT_NEAR(second[i].y - first[i].y, -2400 * 2, 0.01);
        EXPECT_NEAR(first[i].depth, -2.4, 1e-9);
        const double d = std::hypot(first[i].x - 1000, first[i].y - 1000);
        if (d > 250) {
            // Alpha is 1 up to 250 m and then falls linearly: 0.5 at 725 m and 0 at 1200 m, which
            // is half the 2400 m period.
            EXPECT_NEAR(first[i].alpha, 1 - (d - 250) / 950, 1e-9);
            ++far;
        } else {
            EXPECT_EQ(first[i].alpha, 1.0);
        }
    }
    EXPECT_GT(far, 0);
}

} // namespace
