// Fuzzes the sea floor with terrain answers taken from the input (any elevation, ice thickness,
// type code, NaN, infinity, failed queries) through tile rebuilds, drawing and the height
// queries: every index stays inside its mesh and every answer is a number.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <vector>

#include "Velmora/world3d/Environment.h"
#include "Velmora/world3d/FuzzInputTesting.h"
#include "Velmora/world3d/RecordingRendererTesting.h"
#include "Velmora/world3d/SeaFloor.h"
#include "Velmora/world3d/UnderwaterEffects.h"

namespace {

struct FuzzAnswer {
    double elevation, ice;
    int32_t type;
    bool fails;
};

double FuzzNumber(FuzzInput& in)
{
    const uint8_t kind = in.Byte();
    switch (kind % 8) {
    case 0: return std::numeric_limits<double>::quiet_NaN();
    case 1: return (kind & 8) ? std::numeric_limits<double>::infinity() : -std::numeric_limits<double>::infinity();
    case 2: return in.Word() * 1e6;
    default: return in.Word() / 4.0;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput in{data, size};
    std::vector<FuzzAnswer> answers(1 + in.Byte() % 32);
    for (FuzzAnswer& a : answers) {
        a.elevation = FuzzNumber(in);
        a.ice = FuzzNumber(in);
        a.type = static_cast<int32_t>(static_cast<int64_t>(in.Word()) * (in.Byte() % 4 == 0 ? 100000 : 1));
        a.fails = in.Byte() % 7 == 0;
    }
    // Each point of the world picks an answer by a hash of its whole metres (the floor asks
    // several times per vertex: a truncation, not fmod, keeps the answer cheap).
    auto pick = [&answers](double x, double y) -> const FuzzAnswer& {
        const double v = std::fabs(x) * 7 + std::fabs(y) * 13;
        const uint64_t h = v < 1e18 ? static_cast<uint64_t>(v) : 0;
        return answers[(h ^ h >> 17) % answers.size()];
    };
    RecordingRenderer renderer;
    Environment environment;
    environment.bottomType = static_cast<int32_t>(in.Word());
    environment.sunDirection[1] = in.Byte() / 255.0f;
    SeaFloor floor(&renderer, &environment);
    floor.SetTerrainQuery([&pick](double x, double y, bool, double* e, double* i, int32_t* t, double* h) {
        const FuzzAnswer& a = pick(x, y);
        if (a.fails)
            return false;
        if (e)
            *e = a.elevation;
        if (i)
            *i = a.ice;
        if (t)
            *t = a.type;
        if (h)
            *h = a.ice;
        return true;
    });
    if (in.Byte() % 2)
        floor.SetGroundHeightQuery([&pick](double x, double y) { return pick(x, y).elevation; });
    floor.SetLodDistance(in.Byte() * 200.0);
    floor.SetWaterAnimation(in.Byte() % 12);
    floor.SetDetailMode(in.Byte() % 3);
    double x = in.Word() * 64.0, y = in.Word() * 64.0, z = in.Word() / 8.0;
    for (int step = 0; step < 4; ++step) {
        // After the first pose the camera mostly moves on by up to a tile, as a camera does, so
        // the floor rebuilds the rows it leaves; one step in eight jumps anywhere (every tile).
        if (step > 0) {
            if (in.Byte() % 8 == 7) {
                x = in.Word() * 64.0, y = in.Word() * 64.0, z = in.Word() / 8.0;
            } else {
                x += static_cast<int8_t>(in.Byte()) * 32.0;
                y += static_cast<int8_t>(in.Byte()) * 32.0;
                z += static_cast<int8_t>(in.Byte()) / 4.0;
            }
        }
        floor.Update({x, y, z, in.Word() / 100.0, 0, 0, std::trunc(x / 2000) * 2000, std::trunc(y / 2000) * 2000}, step);
        floor.Draw(1);
        floor.Draw(2);
        floor.DrawUnderwaterEffects(0.1);
        floor.DrawIceSpikes();
        // What the renderer recorded is not looked at: its lists start each step empty, so they
        // do not grow with every pose.
        renderer.stageZero.clear();
        renderer.log.clear();
        for (int32_t i = 0; i < SeaFloor::kTiles; ++i)
            for (int32_t j = 0; j < SeaFloor::kTiles; ++j)
                for (const FloorMesh& m : floor.TileAt(i, j)->meshes)
                    for (uint16_t k : m.indices)
                        if (k >= m.vertices.size())
                            std::abort();
        for (int q = 0; q < 4; ++q) {
            const double px = x + in.Word() * 2.0, py = y + in.Word() * 2.0;
            if (!std::isfinite(floor.FloorHeightAt(px, py)) || !std::isfinite(floor.WaterHeightAt(px, py)))
                std::abort();
            floor.IsUnderIce(px, py);
            floor.IsInIceTile(px, py);
        }
    }
    return 0;
}
