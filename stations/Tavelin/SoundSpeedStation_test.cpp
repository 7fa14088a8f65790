// The sound speed station on fake profiles: the depth scale, the table rows, the layer marker,
// the probe's reveal after a launch, the saved probe times and profiles that cannot be drawn.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>

#include "stations/Tavelin/SoundSpeedStation.h"
#include "stations/Tavelin/TavelinSaved.h"
#include "stations/frame/StationFrame.h"
#include "stations/testhost/NoStationHandlers.h"
#include "stations/testhost/StationTestHost.h"
#include "Velmora/graphics/GxLayer3D3D.h"

namespace {
// One element because an array can't have zero; the constants below give the count as 0, so the
// station has no widgets.
WidgetDefinition g_sspNoWidgets[1] = {};
const StationConstants g_sspNoStation = {g_sspNoWidgets, 0, nullptr, 0, 9060, "Tavelin", "SSP.bmp"};
} // namespace
// Defines the function that each station supplies to the shared frame, here with an empty station
// so that the plot can be tested without Tavelin's own tables.
const StationConstants& GetStationConstants() { return g_sspNoStation; }

namespace {

struct SspFakeOwnShip : OwnShipInterface {
    double now = 0;
    // The clock is this object's own member, so a test moves game time by assigning now. A copy of
    // the object would still point at the original's clock.
    SspFakeOwnShip() { GameTimeRef = &now; }
    void ApplyDamage(double, int32_t, bool, int32_t) override {}
    void DamageRandomMast() override {}
    void DamageRandomSensor() override {}
    void AgroundEffect(int32_t, int32_t) override {}
    void SelectTowedArray(int32_t) override {}
    void SetCavitating(bool) override {}
    int32_t RequestLaunch(int32_t, int32_t, double, int32_t, int32_t) override { return 0; }
    void CancelLaunch(int32_t) override {}
    void SendEffect(int32_t, double, double, double, double, int32_t, int32_t, int32_t) override {}
};

// 24 points from the surface to the bottom, evenly spaced.
SoundSpeedProfileView SspProfile(double bottom, double layer)
{
    SoundSpeedProfileView p;
    p.BottomDepth = bottom;
    p.LayerDepth = layer;
    for (int i = 0; i < 24; ++i) {
        // Dividing by 23 puts point 0 at the surface and point 23 at the bottom. The speeds rise
        // by 2.5 a point to 1520 at point 8, then fall to 1482.5 at point 23, so the curve has a
        // bend.
        p.Depths[i] = bottom * i / 23.0;
        p.SoundSpeeds[i] = 1500 + (i < 8 ? i : 16 - i) * 2.5;
    }
    return p;
}

// Ties a ship, a profile, a model and a plot together by pointers into the rig itself, so a rig
// must stay where it was built. The plot has the size and right edge of the station's widget
// table.
struct SspRig {
    SspFakeOwnShip own;
    SoundSpeedProfileView profile = SspProfile(-1000, -60);
    SoundSpeedStationModel model;
    SoundSpeedPlotWindow plot{nullptr, 60, 55, 710, 420, TestServices::Get().Layer(), 320, 60};
    SspRig()
    {
        own.Depth = 196;
        model.own = &own;
        model.profile = &profile;
        model.plot = &plot;
        plot.model = &model;
    }
    void Draw() { plot.DrawWindow(TestServices::Get().Screen()); }
};

TEST(SoundSpeedStation, TheBottomChoosesTheDepthScale)
{
    struct {
        double bottom;
        // The values sit near the scale edges: -1524 m is 4999.9 ft and still fits the 5000 scale,
        // -153 m is just past 500 ft, and -3000 m exceeds every limit and takes the fallback index
        // 3.
        int32_t index;
    } cases[] = {{-1524, 4}, {-100, 0}, {-153, 1}, {-600, 2}, {-1000, 3}, {-3000, 3}};
    for (const auto& c : cases) {
        SspRig rig;
        rig.profile.BottomDepth = c.bottom;
        EXPECT_EQ(rig.model.ScaleIndexFor(), c.index) << c.bottom;
    }
    SspRig rig;
    rig.model.profile = nullptr;
    EXPECT_EQ(rig.model.ScaleIndexFor(), 3);
}

TEST(SoundSpeedStation, BeforeALaunchTheWholeProfileAndTheLayerShow)
{
    SspRig rig;
    rig.Draw();
    EXPECT_EQ(rig.plot.segmentsDrawn, 23);
    EXPECT_EQ(rig.plot.rowsDrawn, 23) << "only 23 table rows";
    EXPECT_TRUE(rig.plot.layerShown);
}

TEST(SoundSpeedStation, SpeedsShowInMetresASecond)
{
    // The game's speeds are yards a second: at the surface, 4700 ft/s over three at the equator
    // and 1672 in the sample's northern sea.
    struct Case {
        double stored, shown;
    } cases[] = {{4700.0 / 3, 1432.56}, {1672.0, 1528.88}};
    for (const Case& c : cases) {
        SspRig rig;
        rig.profile.SoundSpeeds[0] = c.stored;
        rig.Draw();
        // firstRowSpeed holds the converted value before it is formatted, so the check doesn't
        // depend on the text: 1672 * 0.9144 is 1528.877.
        EXPECT_NEAR(rig.plot.firstRowSpeed, c.shown, 0.01) << c.stored;
    }
}

TEST(SoundSpeedStation, ALaunchRevealsTheProfileAsTheProbeSinks)
{
    SspRig rig;
    rig.own.now = 30;
    rig.model.LaunchProbe();
    // The depth of 196 delays the start by 65.33 s, during which nothing of the profile may show.
    EXPECT_DOUBLE_EQ(rig.model.probeStart, 30 + 196 / 3.0);
    EXPECT_DOUBLE_EQ(rig.model.probeEnd, rig.model.probeStart + 100) << "a tenth of the bottom's depth";
    const double start = rig.model.probeStart;
    const struct {
        double t;
        // The points lie 43.48 m apart. After 25 s the probe is at -250, past points 0 to 5, which
        // makes 6 segments; after 50 s it is at -500, past points 0 to 11, which makes 12. At 99 s
        // all 23 are drawn but the layer still waits for the end. At exactly the start time
        // nothing shows yet.
        int32_t segments;
        bool layer;
    } steps[] = {{31, 0, false}, {start, 0, false}, {start + 25, 6, false}, {start + 50, 12, false}, {start + 99, 23, false},
                 {start + 100, 23, true}};
    for (const auto& s : steps) {
        rig.own.now = s.t;
        rig.Draw();
        EXPECT_EQ(rig.plot.segmentsDrawn, s.segments) << s.t;
        EXPECT_EQ(rig.plot.layerShown, s.layer) << s.t;
    }
    // The last point moves with the bottom so that the profile still ends there. Only the duration
    // is compared, as the clock has moved on since the first launch.
    rig.profile.BottomDepth = rig.profile.Depths[23] = -3000;
    rig.model.LaunchProbe();
    EXPECT_DOUBLE_EQ(rig.model.probeEnd - rig.model.probeStart, 152.4) << "deeper than 1524 m";
}

TEST(SoundSpeedStation, AProfileWithANonFiniteValueIsNotDrawn)
{
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    const struct {
        int32_t point;
        bool speed;
        // One bad value at any point, in either array, must suppress the whole profile and not
        // just its own segment. The points chosen include the first and the last.
        double value;
    } cases[] = {{3, true, nan}, {0, false, nan}, {23, false, -inf}, {10, true, inf}};
    for (const auto& c : cases) {
        SspRig rig;
        (c.speed ? rig.profile.SoundSpeeds : rig.profile.Depths)[c.point] = c.value;
        rig.Draw();
        EXPECT_EQ(rig.plot.segmentsDrawn, 0) << c.point;
        EXPECT_EQ(rig.plot.rowsDrawn, 0) << c.point;
    }
    SspRig rig;
    // The values themselves are all good here, so only the count can cause the refusal, and it
    // must do so before any loop reads past the 24 entries.
    rig.profile.PointCount = 100;
    rig.Draw();
    EXPECT_EQ(rig.plot.segmentsDrawn, 0) << "a count beyond the arrays";
}

TEST(SoundSpeedStation, SavedProbeTimesThatCannotBeTimesMeanNoLaunch)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        double end, start;
        bool launched;
    } cases[] = {{200, 100, true}, {-1, -1, false}, {nan, 100, false}, {200, -5, false}, {1e308 * 10, 100, false}};
    for (const auto& c : cases) {
        SoundSpeedStationModel m;
        m.RestoreProbe(c.end, c.start);
        EXPECT_EQ(m.Launched(), c.launched) << c.end << " " << c.start;
    }
}

TEST(TavelinSaved, TheBlockIsTheEndThenTheStart)
{
    std::ifstream in(VELMORA_SOURCE_DIR "/stations/Tavelin/TavelinSaved_golden.bin", std::ios::binary);
    const std::vector<uint8_t> golden{std::istreambuf_iterator<char>(in), {}};
    // The braces take the end first, the reverse of the model's declaration order. Both numbers
    // are exact in binary, so they can be compared for equality after the round trip.
    EXPECT_EQ(WriteTavelinBlock({512.5, 400.25}), golden);
    TavelinSaved back;
    ASSERT_TRUE(ReadTavelinBlock(golden.data(), golden.size(), back));
    EXPECT_EQ(back.probeEnd, 512.5);
    EXPECT_EQ(back.probeStart, 400.25);
    TavelinSaved untouched{7, 8};
    // A block of 15 bytes is too short. The read must fail and leave the caller's 7 in place, not
    // store part of a block.
    EXPECT_FALSE(ReadTavelinBlock(golden.data(), 15, untouched));
    EXPECT_EQ(untouched.probeEnd, 7);
}

} // namespace
