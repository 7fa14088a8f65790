// The sound speed profile: shapes by latitude, layer and bottom, the storm switch, and its
// 712-byte save block.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Velmora/simclient/GoldenFileTesting.h"
#include "Velmora/simclient/SoundSpeedProfile.h"
#include "platform/FileIO.h"
#include "simshared/motion/MemorySaveStream.h"

namespace {

// Open sea of one depth everywhere.
class FlatBottom final : public SolutionManagerInterface {
public:
    explicit FlatBottom(double depth) : m_depth(depth) {}
    // Sets the elevation alone; the ice outputs keep what the caller put there.
    bool GetTerrainAt(double, double, int, double* e, double*, int32_t*, double*) override
    {
        if (e)
            *e = m_depth;
        return true;
    }
    bool GetTerrainAtDefault(double, double, double* e, int) override
    {
        *e = m_depth;
        return true;
    }
    double GetGroundHeight(double, double) override { return m_depth; }
    void GetGridBounds(double*, double*) override {}

private:
    double m_depth;
};

// The profile keeps a pointer to sea, so sea must outlive it. The draw is a fraction of each
// range: 0.5 turns Generate's draw of up to 800 feet into 400.
SoundSpeedProfile Profile(double latitude, double bottom, FlatBottom& sea, double draw)
{
    SoundSpeedProfile p;
    p.Latitude = latitude;
    p.world.terrain = &sea;
    p.world.ownPosition = [](double& x, double& y) {
        x = y = 0;
        return true;
    };
    p.world.random = [draw](double x) { return draw * x; };
    (void)bottom;
    return p;
}

TEST(SoundSpeedProfile, IsothermalAtTheEquator)
{
    FlatBottom sea(-3000);
    SoundSpeedProfile p = Profile(0, -3000, sea, 0.5);
    p.Generate(1);
    EXPECT_EQ(p.LayerDepth, 0.0);
    EXPECT_EQ(p.BottomDepth, -1524.0) << "deeper counts as -1524";
    // The getter reads the engine's copy, so this also shows that Generate published its result.
    EXPECT_EQ(p.AmbientNoise(), 35.0);
    // Seven points cover the change of spacing at point 4, from 15.24 m to 30.48 m.
    const double depths[] = {0, -15.24, -30.48, -45.72, -60.96, -91.44, -121.92};
    for (int i = 0; i < 7; ++i) {
        EXPECT_NEAR(p.Depths[i], depths[i], 1e-9) << i;
        EXPECT_EQ(p.Temperatures[i], 85.0);
        // The temperature is the same at each point, so depth alone changes the speed.
        EXPECT_NEAR(p.SoundSpeeds[i], (4700.0 - 0.051 * depths[i]) / 3, 1e-9);
    }
    // 19 steps of 30.48 m below -60.96.
    EXPECT_NEAR(p.Depths[23], -640.08, 1e-9);
    // -15.24 * 0 is a negative zero, which compares equal to 0 and would pass the check of the
    // depths above.
    EXPECT_FALSE(std::signbit(p.Depths[0])) << "the surface";
}

TEST(SoundSpeedProfile, LayerShapesAndTheirLimits)
{
    const struct {
        const char* what;
        double latitude, bottom;
        int type;
        bool isothermal;
    } cases[] = {
        {"linear", 40, -1200, 0, false},
        {"curved", 40, -1200, 2, false},
        {"shallow water", 40, -60, 0, true},
        {"shallow curved", 40, -60, 2, true},
        {"polar", 85, -1200, 0, false},
    };
    for (const auto& c : cases) {
        // With a draw of 0.5 the layer lies at -243.84 for type 0 and at -121.92 for type 2, so a
        // bottom at -1200 leaves room for both and one at -60 for neither.
        FlatBottom sea(c.bottom);
        SoundSpeedProfile p = Profile(c.latitude, c.bottom, sea, 0.5);
        p.Generate(c.type);
        EXPECT_EQ(p.LayerDepth == 0.0, c.isothermal) << c.what;
        EXPECT_EQ(p.NominalLayerDepth == 0.0, c.isothermal) << c.what << ": shallow water forgets its layer";
        const double ts = 85.0 - c.latitude * 0.5555555555555556, td = 50.0 - c.latitude * 0.13333333333333333;
        // Strict order also covers the joint at point 4, where the spacing changes.
        for (int i = 1; i < 24; ++i)
            EXPECT_LT(p.Depths[i], p.Depths[i - 1]) << c.what << " " << i;
        if (c.isothermal)
            continue;
        EXPECT_EQ(p.Temperatures[0], ts);
        // The two temperatures meet near latitude 82.9; at 85 the surface has 37.8 and the deep
        // 38.7, so Generate sets the drop to 0 and the deepest point equals td exactly.
        if (c.latitude > 82.9) {
            // No drop: below the layer the water is as warm as the deep, warmer than the surface.
            EXPECT_EQ(p.Temperatures[23], td) << c.what;
            EXPECT_GT(p.Temperatures[23], p.Temperatures[0]);
        }
        if (c.type == 2) {
            // For the layer at -121.92 a step is 39.624 m, which puts the last point at -874.776.
            EXPECT_NEAR(p.Depths[24 - 1], p.LayerDepth - 19 * (p.LayerDepth + 914.4) * 0.05, 1e-9);
        }
    }
}

TEST(SoundSpeedProfile, NominalLayerSurvivesRegeneration)
{
    FlatBottom sea(-1200);
    SoundSpeedProfile p = Profile(40, -1200, sea, 0.25);
    p.Generate(0);
    const double nominal = p.NominalLayerDepth;
    // A quarter of 800 feet on top of 400 gives 600 feet, or -182.88 m.
    EXPECT_NEAR(nominal, (-400.0 - 200.0) / 3 * 0.9144, 1e-9);
    // Another draw shows what is drawn again: a new nominal layer would be 1120 feet, while the
    // kept one moves the layer by 45 - 25 feet, to -176.784 m.
    p.world.random = [](double x) { return 0.9 * x; };
    p.Generate(0);
    EXPECT_EQ(p.NominalLayerDepth, nominal);
    EXPECT_NEAR(p.LayerDepth, 45.0 / 3 * 0.9144 + nominal - 7.62, 1e-9);
}

TEST(SoundSpeedProfile, StormToggles)
{
    SoundSpeedProfile p;
    p.StartStormCycle();
    // The cycle starts in state 2, so the first toggle goes to 3 and returns false.
    EXPECT_FALSE(p.ToggleStorm());
    EXPECT_EQ(p.EnvironmentByte(), 3);
    EXPECT_TRUE(p.ToggleStorm());
    EXPECT_EQ(p.EnvironmentByte(), 2);
    // The view follows the engine's toggles on the window thread's next look.
    EXPECT_FALSE(p.ToggleStorm());
    // The engine's copy already holds 3 here; the view keeps 2 until TakeEngineChanges.
    EXPECT_EQ(p.Weather, 2);
    p.TakeEngineChanges();
    EXPECT_EQ(p.Weather, 3);
    EXPECT_EQ(p.StormState, 3);
}

// The engine reads the ocean on its thread while a station has the profile generated again
// (and the engine toggles the storm): it sees whole published states, and no toggle is lost.
TEST(SoundSpeedProfile, EngineReadsWhileTheWindowRegenerates)
{
    FlatBottom sea(-3000);
    SoundSpeedProfile p = Profile(40, -3000, sea, 0.5);
    p.Generate(0);
    // Type 1 clears the nominal layer and the next type 0 draws it again, but the constant draw of
    // 0.5 gives the same depth each time. The engine may therefore see two values, 0 and this one.
    const double layered = p.LayerDepth;
    ASSERT_LT(layered, 0.0);
    std::atomic<bool> stop{false};
    std::atomic<int> toggles{0};
    // Both seen and lastCalm belong to the engine thread until the join; the window side reads
    // them afterwards.
    std::set<double> seen;
    bool lastCalm = false;
    std::thread engine([&] {
        while (!stop.load(std::memory_order_acquire)) {
            seen.insert(p.SonicLayerDepth());
            (void)(p.PropagationType() + p.SeaState() + p.EnvironmentByte() + p.LossFactor() + p.AmbientNoise());
            // The limit lets the toggling end while the reads go on until stop is set.
            if (toggles.load(std::memory_order_relaxed) < 2000) {
                lastCalm = p.ToggleStorm();
                toggles.fetch_add(1, std::memory_order_relaxed);
            }
        }
    });
    // Runs at least 2000 rounds and goes on until the engine has made its 2000 toggles, so each
    // toggle competes with regeneration.
    for (int i = 0; i < 2000 || toggles.load() < 2000; ++i) {
        p.ProfileType = i % 2 == 0 ? 1 : 0;
        p.Generate(p.ProfileType); // the station action regenerates it
        p.TakeEngineChanges();
    }
    stop.store(true, std::memory_order_release);
    engine.join();
    // A third value would be a layer depth from the middle of Generate, such as the one it holds
    // before an isothermal profile sets it to 0.
    for (double layer : seen)
        EXPECT_TRUE(layer == 0.0 || layer == layered) << layer;
    // The last toggle may have come after the loop's last look, so it is taken once more after the
    // join.
    p.TakeEngineChanges();
    // A true lastCalm means that the last toggle found state 3 and left 2.
    EXPECT_EQ(p.Weather, lastCalm ? 2 : 3);
    EXPECT_EQ(p.EnvironmentByte(), lastCalm ? 2 : 3);
}

TEST(SoundSpeedProfile, SaveBlockLayout)
{
    // The bottom at -800 lies below the drawn layer at -121.92, so the block holds a curved
    // profile and a layer other than zero.
    FlatBottom sea(-800);
    SoundSpeedProfile p = Profile(57, -800, sea, 0.5);
    p.ProfileType = 2;
    p.Generate(2);
    MemorySaveStream out;
    ASSERT_TRUE(p.Save(out, 0xA1B2C3D4, 4123));
    const std::vector<uint8_t>& b = out.Bytes();
    ASSERT_EQ(b.size(), SoundSpeedProfile::kSaveBytes);
    auto i32 = [&](size_t at) {
        int32_t v;
        std::memcpy(&v, &b[at], 4);
        return v;
    };
    auto f64 = [&](size_t at) {
        double v;
        std::memcpy(&v, &b[at], 8);
        return v;
    };
    EXPECT_EQ(i32(0), 2);                // ProfileType, object offset 8
    EXPECT_EQ(f64(24), p.LayerDepth);    // offset 32
    EXPECT_EQ(f64(72), p.BottomDepth);   // offset 80
    EXPECT_EQ(f64(80), 35.0);            // AmbientNoise, offset 88
    // The three arrays start at 96, 288 and 480, each 24 doubles or 192 bytes long.
    EXPECT_EQ(f64(96 + 5 * 8), p.Temperatures[5]);
    EXPECT_EQ(f64(288 + 23 * 8), p.SoundSpeeds[23]);
    EXPECT_EQ(f64(480 + 23 * 8), p.Depths[23]);
    EXPECT_EQ(i32(672), 24);             // PointCount, offset 680
    EXPECT_EQ(static_cast<uint32_t>(i32(704)), 0xA1B2C3D4u);
    EXPECT_EQ(i32(708), 4123);

    SoundSpeedProfile back;
    MemorySaveStream in(b);
    ASSERT_TRUE(back.Load(in));
    MemorySaveStream again;
    // Load drops the stamp and the counter, so the same two values must be passed again for the
    // blocks to match.
    back.Save(again, 0xA1B2C3D4, 4123);
    EXPECT_EQ(again.Bytes(), b);

    // An empty stream, one that ends inside the first temperature, and one that lacks the last
    // byte of the id counter, which Load skips but still requires.
    for (size_t cut : {0, 100, 711}) {
        SoundSpeedProfile q;
        MemorySaveStream part(std::vector<uint8_t>(b.begin(), b.begin() + static_cast<long>(cut)));
        EXPECT_FALSE(q.Load(part)) << cut;
        // The saved type is 2, so the 1 set by Reset shows that nothing was taken over.
        EXPECT_EQ(q.ProfileType, 1) << "a failed load changes nothing";
    }
    std::vector<uint8_t> bad = b;
    // Changes the low byte of the count from 24 to 25; the length stays right, so the refusal
    // comes from the count check.
    bad[672] = 25; // point count
    SoundSpeedProfile q;
    MemorySaveStream badIn(bad);
    EXPECT_FALSE(q.Load(badIn));
}

// Every field of the block holds a value of its own, so a field written in the wrong place or
// width shows.
TEST(SoundSpeedProfile, SaveBlockMatchesTheGoldenFile)
{
    FlatBottom sea(-800);
    SoundSpeedProfile p = Profile(57.25, -800, sea, 0.5);
    p.Longitude = -11.5;
    // Sea state and bottom type are written directly into the view; the Generate below publishes
    // them.
    p.SoundSpeedProfileView::SeaState = 4;
    p.BottomType = 3;
    p.CloudHeight = 1200;
    p.ProfileType = 2;
    p.Generate(2);
    // The order matters: the cycle sets state 2, the toggle moves the engine's copy to 3, and
    // TakeEngineChanges brings the 3 into the view, which is what Save writes.
    p.StartStormCycle();
    p.ToggleStorm();
    p.TakeEngineChanges();
    // Set after StartStormCycle, which would put it back to 1620. The engine's copy has no timer,
    // so no Publish is needed.
    p.StormTimer = 900.5;
    MemorySaveStream out;
    ASSERT_TRUE(p.Save(out, 0xA1B2C3D4, 4123));
    ExpectGoldenFile(out.Bytes(), "SoundSpeedProfile_golden.bin");

    SoundSpeedProfile back;
    MemorySaveStream in(out.Bytes());
    ASSERT_TRUE(back.Load(in));
    EXPECT_EQ(back.Longitude, -11.5);
    // 3 rather than the cycle's 2 shows that the toggle reached the block.
    EXPECT_EQ(back.StormState, 3);
    MemorySaveStream again;
    ASSERT_TRUE(back.Save(again, 0xA1B2C3D4, 4123));
    EXPECT_EQ(again.Bytes(), out.Bytes());
}

} // namespace
