// Sensor mounts: curves, beams, masking, the detection and intercept tests, noise, save blocks.
#include "simshared/SensorBase.h"

#include <gtest/gtest.h>

#include <limits>

#include <cmath>
#include <cstring>
#include <functional>

#include "Utils/RandomGenerator.h"
#include "simshared/EngineServices.h"
#include "simshared/GameDatabaseRecords.h"
#include "simshared/motion/MemorySaveStream.h"

namespace {

// Terrain of a given height function that counts its elevation samples.
class FakeTerrain final : public SolutionManagerInterface {
public:
    // Ground 1000 m below the surface unless a test replaces the function, so the sight lines of a
    // test start out clear of it.
    std::function<double(double, double)> height = [](double, double) { return -1000.0; };
    double ice = 0;
    // Only GetTerrainAtDefault counts here. GetTerrainAt and GetGroundHeight answer from the same
    // height function but leave the counter alone.
    int samples = 0;
    // Either output may be null, and only the ones asked for are written. The last two are
    // ignored, so a caller must not rely on them being filled.
    bool GetTerrainAt(double x, double y, int, double* e, double* i, int32_t*, double*) override
    {
        if (e)
            *e = height(x, y);
        if (i)
            *i = ice;
        return true;
    }
    bool GetTerrainAtDefault(double x, double y, double* e, int) override
    {
        ++samples;
        *e = height(x, y);
        return true;
    }
    double GetGroundHeight(double x, double y) override { return height(x, y); }
    void GetGridBounds(double*, double*) override {}
};

// The points must come in increasing range, because the curve takes the last one as its maximum
// range.
SensorCurve Curve(std::initializer_list<std::pair<uint32_t, uint32_t>> points)
{
    SensorCurve c;
    for (auto [r, v] : points)
        c.AddPoint(r, v);
    return c;
}

// A sensor at the origin looking at everything within 200 km, levels from the signal alone.
SensorBase Open(int kind, uint32_t operating)
{
    SensorBase s;
    s.kind = kind;
    s.operatingFlags = operating;
    s.capabilityFlags = SensorBase::kBearing | SensorBase::kRange;
    // A single point of value 0 makes the curve look up as 0 at every range, so it sets the reach
    // without changing a level. The services stay null, so there is neither terrain nor random
    // error.
    s.rangeCurve = Curve({{200000, 0}});
    return s;
}

SensorTarget At(double x, double y, double z, int signature, int noise = 0)
{
    SensorTarget t;
    t.state.x = x;
    t.state.y = y;
    t.state.z = z;
    t.signature = signature;
    t.noise = noise;
    return t;
}

// The strength (or excess) of a detection, -1 when there is none.
int Level(const SensorBase& s, const SensorTarget& t, SensorOcean ocean = {}, bool strength = true, int own = 0)
{
    // A detection can have strength 0, so callers test for a level of at least 0 rather than for a
    // nonzero one.
    SensorMeasure m;
    return s.Detect(ocean, own, t, strength, m) ? m.strength : -1;
}

TEST(SensorCurve, LookupCases)
{
    // At 1500 the value is halfway from 100 to 50, which is 75. At 500 it is halfway from the
    // implied 0 to 100, which is 50, although the curve itself falls.
    const SensorCurve falling = Curve({{1000, 100}, {2000, 50}});
    SensorRecord r{};
    // Init builds the error curves from the record's accuracy class. Cut to a byte, the expected
    // 1500 would become 220 and 950 would become 182.
    r.accuracyClass = 1;
    r.kind = 8;
    SensorBase coarse;
    coarse.Init(0, &r);
    // Two points share the range 1000. The later one wins there, giving 30, and the next segment
    // starts from it, so 1500 gives 40. The segment of zero width must not be divided by.
    const SensorCurve equal = Curve({{1000, 10}, {1000, 30}, {2000, 50}});
    struct Case {
        const SensorCurve* curve;
        double x;
        int32_t expected;
    } cases[] = {
        {&falling, 1500, 75},  {&falling, 500, 50},  {&falling, 2500, 50}, {&falling, 2000, 50},
        {&coarse.rangeErrorCurve, 20000, 1500}, {&coarse.rangeErrorCurve, 12500, 950}, // full values
        {&coarse.bearingErrorCurve, 12500, 4},  {&equal, 1000, 30}, {&equal, 1500, 40},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.curve->Lookup(c.x), c.expected) << c.x;
    EXPECT_EQ(SensorCurve{}.Lookup(500), 0);
}

TEST(SensorCurve, InRangeIsBelowTheLastRange)
{
    // An empty curve holds no range, not even 0, so a mount without points cannot detect.
    EXPECT_FALSE(SensorCurve{}.InRange(0));
    const SensorCurve c = Curve({{500, 1}, {1000, 2}});
    EXPECT_TRUE(c.InRange(999.9));
    EXPECT_FALSE(c.InRange(1000));
}

TEST(SensorCurve, SeventhPointIsDropped)
{
    SensorCurve c;
    for (uint32_t i = 1; i <= 7; ++i)
        c.AddPoint(i * 100, i);
    EXPECT_EQ(c.count, 6);
    EXPECT_EQ(c.MaxRange(), 600u);
}

TEST(SensorBase, InitTakesTheRecord)
{
    SensorRecord r{};
    r.kind = 7;
    r.interceptKind = 2;
    // The record packs the capabilities from bit 13 up, here 0x21 for bearing and classify. The
    // lower bits are operating flags in the record's own positions, so Init has to translate them:
    // the expected word is not the low part of this one.
    r.flags = 0x1 | 0x2 | 0x8 | 0x40 | 0x400 | 0x1000 | (0x21u << 13);
    r.curveRanges[0] = 5000;
    r.curveValues[0] = 0;
    r.curveRanges[2] = 9000; // an empty point between is skipped
    r.curveValues[2] = 40;
    r.maxOwnSpeed = 18;
    r.accuracyClass = 0;
    SensorBase s;
    s.Init(3, &r);
    EXPECT_EQ(s.index, 3);
    EXPECT_EQ(s.kind, 7);
    EXPECT_EQ(s.capabilityFlags, 0x21u);
    EXPECT_EQ(s.operatingFlags, 0x1u | 0x2 | 0x10 | 0x100 | 0x800 | 0x2000);
    EXPECT_EQ(s.rangeCurve.count, 2);
    EXPECT_EQ(s.rangeCurve.MaxRange(), 9000u);
    // Accuracy class 0 leaves the curve empty, and an empty curve looks up as an error of 0.
    EXPECT_EQ(s.bearingErrorCurve.count, 0);
    // The record gives knots and the mount keeps metres per second. A knot counts as 2000 yards an
    // hour, or 0.508 m/s, so 18 becomes 9.144.
    EXPECT_NEAR(s.maxOwnSpeed, 18 * 2000 * 0.9144 / 3600, 1e-12);
    SensorBase none;
    none.Init(1, nullptr);
    EXPECT_EQ(none.kind, 0);
    EXPECT_EQ(none.rangeCurve.count, 0);
}

TEST(SensorBase, BeamBearingCases)
{
    SensorBase s;
    // With width and step both 5, bearing 7 falls in the beam from 5 to 10 and reports 7.5. Beams
    // are counted from the mount bearing, so with the mount at 90, bearing 91 reports 92.5. With
    // width 2 and step 1 the first beam on each side spans 2 degrees, giving centres 1 and 359.
    struct Case {
        double width, step, arc, mount, bearing, expected;
    } cases[] = {
        {5, 5, 0, 0, 7, 7.5},        {5, 5, 0, 0, 353, 352.5}, {5, 5, 0, 90, 91, 92.5},
        {0, 0, 0, 0, 33.3, 33.3},    // no beams: the true bearing
        {0, 5, 0, 0, 33.3, 33.3},    {2, 1, 0, 0, 1.5, 1.0},   // widening beams, all round
        {2, 1, 0, 0, 358.5, 359.0},
    };
    for (const Case& c : cases) {
        s.beamWidth = c.width;
        s.beamStep = c.step;
        s.arcHalfWidth = c.arc;
        s.mountBearing = c.mount;
        EXPECT_NEAR(s.BeamBearing(c.bearing), c.expected, 1e-9) << c.width << " " << c.bearing;
    }
    // Every call widens from the mount: repeated calls agree.
    s.beamWidth = 2;
    s.beamStep = 1;
    s.arcHalfWidth = 0;
    s.mountBearing = 0;
    // Bearing 10 lies beyond the first beam of 2 degrees, so the search has to widen before it
    // answers. The widened value must not be left in beamStep, or the second call would differ.
    const double first = s.BeamBearing(10);
    EXPECT_EQ(s.BeamBearing(10), first);
    EXPECT_EQ(s.beamStep, 1);
}

TEST(SensorBase, TerrainMaskSamplesEvery400Metres)
{
    FakeTerrain terrain;
    SensorBase s;
    s.services.terrain = &terrain;
    // A line shorter than one 400 m step takes no sample at all, so ground below it cannot mask.
    // The 800 m line then takes two.
    EXPECT_FALSE(s.TerrainMasks(0, 0, 10, 399, 0, 0));
    EXPECT_EQ(terrain.samples, 0);
    EXPECT_FALSE(s.TerrainMasks(0, 0, 10, 800, 0, 0));
    EXPECT_EQ(terrain.samples, 2);
    // A hill at 400 m that the line passes below.
    terrain.height = [](double x, double) { return std::fabs(x - 400) < 1 ? 50.0 : -100.0; };
    // The line drops from 10 to 0 and is 5 m up at the hill, well below its 50 m. The hill is only
    // 2 m wide, so this also shows that a sample falls at 400 m. The level line at 100 m clears
    // it.
    EXPECT_TRUE(s.TerrainMasks(0, 0, 10, 800, 0, 0));
    EXPECT_FALSE(s.TerrainMasks(0, 0, 100, 800, 0, 100));
}

TEST(SensorBase, DetectRangeBoxAndArc)
{
    SensorBase s = Open(8, SensorBase::kCanOperate);
    s.rangeCurve = Curve({{10000, 0}});
    // Capabilities decide what is reported, not what is detected, so the test runs with none.
    s.capabilityFlags = 0;
    // The reach is a box along the axes, not a circle: (9000, 9000) is about 12728 m away and
    // still seen. The limit itself is outside, so a target at exactly 10000 m is missed.
    struct Case {
        double x, y;
        bool seen;
    } box[] = {{6000, 6000, true}, {9000, 9000, true}, {0, -9990, true}, {10500, 0, false}, {0, 10000, false}};
    for (const Case& c : box)
        EXPECT_EQ(Level(s, At(c.x, c.y, 0, 50)) >= 0, c.seen) << c.x << "," << c.y;
    // An arc of 45 degrees each way about 090.
    s.arcHalfWidth = 45;
    s.pointingAzimuth = 90;
    // The arc runs from 045 to 135, and the cases at 45.01 and 44.99 pin its edge to a hundredth
    // of a degree.
    struct Arc {
        double bearing;
        bool seen;
    } arcs[] = {{60, true}, {120, true}, {45.01, true}, {44.99, false}, {0, false}, {180, false}};
    for (const Arc& a : arcs) {
        const double r = 5000;
        // Bearings run clockwise from north with x east and y north, hence sine for x and cosine
        // for y.
        EXPECT_EQ(Level(s, At(r * std::sin(a.bearing * M_PI / 180), r * std::cos(a.bearing * M_PI / 180), 0, 50)) >= 0,
                  a.seen)
            << a.bearing;
    }
    // The mirrored arc holds the other side too.
    s.operatingFlags |= SensorBase::kMirroredArc;
    // With the mount bearing at 90 and the pointing azimuth at 0, targets due east and due west
    // are both held, while due north lies outside either arc.
    s.mountBearing = 90;
    s.pointingAzimuth = 0;
    EXPECT_GE(Level(s, At(-5000, 0, 0, 50)), 0);
    EXPECT_GE(Level(s, At(5000, 0, 0, 50)), 0);
    EXPECT_LT(Level(s, At(0, 5000, 0, 50)), 0);
}

TEST(SensorBase, SaturatingLevels)
{
    // Signature 200 and noise 100 make 255, not 44.
    SensorBase simple = Open(8, SensorBase::kCanOperate);
    EXPECT_EQ(Level(simple, At(1000, 0, 0, 200, 100)), 255);
    // Ambient 250 and sea state 3 at the surface make 100, not 9.
    SensorBase sea = Open(8, SensorBase::kCanOperate | SensorBase::kSeaStateAmbient | SensorBase::kOwnNoise);
    SensorOcean loud;
    loud.ambient = 250;
    // Without wantStrength the result is the excess: signal 200 less the capped noise of 100.
    EXPECT_EQ(Level(sea, At(1000, 0, 0, 200, 0), loud, false), 100);
}

TEST(SensorBase, SeaStateAddsAtTheSurfaceOnly)
{
    SensorBase s = Open(8, SensorBase::kCanOperate | SensorBase::kSeaStateAmbient | SensorBase::kOwnNoise);
    const SensorOcean ocean; // ambient 15, sea state 3
    // Sea state 3 adds 15 to the ambient 15, so the noise is 30. With sensor and target at 166 m
    // depth only the ambient remains.
    EXPECT_EQ(Level(s, At(1000, 0, 0, 100), ocean, false), 100 - 30);
    s.position[2] = -166;
    EXPECT_EQ(Level(s, At(1000, 0, -166, 100), ocean, false), 100 - 15);
}

TEST(SensorBase, LayerDoublesThePath)
{
    SensorBase s = Open(8, SensorBase::kCanOperate | SensorBase::kPropagation);
    s.position[2] = -50;
    SensorOcean ocean;
    ocean.ambient = 0;
    ocean.layerDepth = 0;
    // Type 0 leaves the spreading loss alone, so the change in level below comes from the layer
    // only.
    ocean.propagationType = 0;
    EXPECT_EQ(Level(s, At(10000, 0, -150, 100), ocean), 80); // 100 - 5 log10(10000)
    ocean.layerDepth = -100;
    // The layer at 100 m lies between the sensor at 50 m and the target at 150 m. The slant path
    // of about 10000.5 m counts twice, and the loss grows from 20 to about 21.5.
    EXPECT_EQ(Level(s, At(10000, 0, -150, 100), ocean), 78); // 100 - 5 log10(20001)
}

TEST(SensorBase, ConvergenceZonesAndAttenuation)
{
    SensorBase s = Open(7, SensorBase::kCanOperate | SensorBase::kPropagation);
    SensorOcean plain;
    plain.ambient = 0;
    plain.propagationType = 0;
    SensorOcean deep = plain;
    deep.propagationType = 2;
    SensorOcean lossy = plain;
    lossy.propagationType = 1;
    struct Case {
        double range;
        int zoneGain, attenuation;
    } cases[] = {{54864, 20, 30}, {55364, 10, 30}, {53864, 0, 30}, {109728, 15, 30}, {5000, 0, 10}};
    // The gain peaks at 54864 m, is halved 500 m away and gone at 1000 m. At twice that range a
    // second zone gives 15. Attenuation is 10 at 5 km, and in proportion would pass 100 at the
    // zones, but it is held at 30.
    for (const Case& c : cases) {
        const int base = Level(s, At(c.range, 0, 0, 200), plain);
        // Taking differences at the same range cancels signature and spreading. A missed detection
        // would return -1 and make them meaningless, so the case stops here.
        ASSERT_GE(base, 0) << c.range;
        EXPECT_EQ(Level(s, At(c.range, 0, 0, 200), deep) - base, c.zoneGain) << c.range;
        EXPECT_EQ(base - Level(s, At(c.range, 0, 0, 200), lossy), c.attenuation) << c.range;
    }
}

TEST(SensorBase, TerrainHidesTargetsNearGround)
{
    FakeTerrain terrain;
    SensorBase s = Open(8, SensorBase::kCanOperate | SensorBase::kTerrain);
    s.services.terrain = &terrain;
    s.position[2] = 10;
    terrain.height = [](double x, double) { return x > 4000 ? 5.0 : -100.0; };
    // The sight line rises from 10 to 20 m and clears the 5 m land, so it is the target's
    // closeness to the ground that hides it, not masking along the way.
    EXPECT_LT(Level(s, At(5000, 0, 20, 50)), 0);  // 15 m above land
    EXPECT_GE(Level(s, At(3000, 0, 0, 50)), 0);   // at sea
    // An island between hides what stands behind it.
    s.operatingFlags = SensorBase::kCanOperate;
    terrain.height = [](double x, double) { return x > 1500 && x < 2500 ? 80.0 : -100.0; };
    EXPECT_LT(Level(s, At(4000, 0, 0, 50)), 0);
    EXPECT_GE(Level(s, At(-4000, 0, 0, 50)), 0);
}

TEST(SensorBase, OutputsFollowTheCapabilities)
{
    SensorBase s = Open(8, SensorBase::kCanOperate);
    s.capabilityFlags = 0;
    SensorMeasure m;
    // The -1 marks a field the test must leave untouched. Course and speed follow another rule,
    // checked below.
    m.bearing = -1;
    m.range = -1;
    SensorTarget t = At(3000, 4000, 0, 50);
    t.state.heading = 33;
    t.state.speed = 12;
    ASSERT_TRUE(s.Detect({}, 0, t, true, m));
    EXPECT_EQ(m.bearing, -1);
    EXPECT_EQ(m.range, -1);
    // Without the course capability the reported course points from the target back to the sensor:
    // bearing 36.87 plus 180 gives 216.87, not the true heading of 33.
    EXPECT_NEAR(m.course, std::fmod(std::atan2(3000, 4000) * 180 / M_PI + 180, 360), 1e-9);
    EXPECT_EQ(m.speed, 0);
    // These are the five measuring bits, without kClassify. The null random source keeps the
    // results exact.
    s.capabilityFlags = 0x1F;
    ASSERT_TRUE(s.Detect({}, 0, t, true, m));
    EXPECT_NEAR(m.range, 5000, 1e-9);
    EXPECT_EQ(m.course, 33);
    EXPECT_EQ(m.speed, 12);
    EXPECT_EQ(m.height, 0);
}

TEST(SensorBase, InterceptScalesTheEmittersReach)
{
    SensorBase emitter = Open(8, SensorBase::kCanOperate);
    emitter.rangeCurve = Curve({{10000, 0}, {20000, 60}});
    emitter.position[0] = 12000;
    SensorBase ear = Open(3, SensorBase::kCanOperate);
    ear.rangeCurve = Curve({{30000, 1}});
    SensorMeasure m;
    SensorOcean quiet;
    quiet.ambient = 0;
    ASSERT_TRUE(ear.InterceptEmitter(emitter, 100, quiet, 0, 0, m));
    // At 12000 m the emitter's curve is a fifth of the way from 0 to 60, so it takes 12 from the
    // level of 100.
    EXPECT_EQ(m.strength, 100 - 12);
    EXPECT_NEAR(m.bearing, 90, 1e-9);
    EXPECT_FALSE(ear.InterceptEmitter(emitter, 50, quiet, 0, 0, m)); // 12000 m is beyond 10000 m
    // The sensitivity scales ranges for one test only. Both mounts must keep their curves, or
    // repeated intercepts would shrink the reach each time.
    EXPECT_EQ(ear.rangeCurve.MaxRange(), 30000u);
    EXPECT_EQ(emitter.rangeCurve.MaxRange(), 20000u);
    // The layer between halves the level.
    ear.operatingFlags |= SensorBase::kPropagation;
    ear.position[2] = -50;
    emitter.position[2] = -150;
    emitter.position[0] = 15000; // level 100 - 30 = 70
    quiet.layerDepth = 0;
    ASSERT_TRUE(ear.InterceptEmitter(emitter, 100, quiet, 0, 0, m));
    EXPECT_EQ(m.strength, 70);
    quiet.layerDepth = -100;
    ASSERT_TRUE(ear.InterceptEmitter(emitter, 100, quiet, 0, 0, m));
    EXPECT_EQ(m.strength, 35);
}

TEST(RadiatedNoiseLevel, SpeedTermCases)
{
    RandomGenerator random(5);
    // At the quiet speed there is no speed term and no random part, so the level is exactly 20 +
    // 5.
    EXPECT_EQ(RadiatedNoiseLevel(10, 10, false, 20, 5, &random), 25);
    // Above the quiet speed the term is drawn at random, so repeated draws are held to a range: 15
    // to 20 over the base of 25.
    for (int i = 0; i < 20; ++i) {
        const int level = RadiatedNoiseLevel(35, 10, false, 20, 5, &random);
        EXPECT_GE(level, 40);
        EXPECT_LE(level, 45);
    }
    // The sum of 500 is capped at 255. A null random source is accepted.
    EXPECT_EQ(RadiatedNoiseLevel(0, 10, false, 250, 250, nullptr), 255);
}

// A generator read back from a damaged save may draw a value that is not a number: the noise
// level stays a level, never an integer cast of a NaN.
TEST(RadiatedNoiseLevel, ADrawThatIsNotANumberGivesALevel)
{
    RandomGenerator random(5);
    uint8_t state[RandomGenerator::kStateBytes];
    random.SaveState(state);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Only the first 98 four-byte words become NaN. The rest of the state stays as saved.
    for (size_t i = 0; i < 98 * 4; i += 4)
        std::memcpy(state + i, &nan, 4);
    if (!random.RestoreState(state))
        return; // a generator that refuses such a state never draws a NaN
    // Both settings of the cavitation flag must survive the bad draw. Converting a NaN to an
    // integer is undefined in C++, so the level has to be bounded before the cast.
    for (bool cavitating : {false, true}) {
        const int level = RadiatedNoiseLevel(35, 10, cavitating, 20, 5, &random);
        EXPECT_GE(level, 0);
        EXPECT_LE(level, 255);
    }
}

TEST(SensorBase, SaveRestoreRoundTrip)
{
    SensorRecord r{};
    r.kind = 1;
    r.flags = 0x3 | (0x3u << 13);
    r.curveRanges[0] = 12000;
    r.curveValues[0] = 30;
    r.accuracyClass = 2;
    r.arcHalfWidth = 60;
    SensorBase a;
    a.Init(4, &r);
    a.position[0] = 123.5;
    a.on = 1;
    MemorySaveStream out;
    ASSERT_TRUE(a.Save(out));
    ASSERT_EQ(out.Bytes().size(), SensorBase::kSaveBytes);
    SensorBase b;
    MemorySaveStream in(out.Bytes());
    ASSERT_TRUE(b.Restore(in));
    MemorySaveStream again;
    // Saving the restored mount again compares every stored byte at once, so a field that is
    // written but not read back shows up here.
    b.Save(again);
    EXPECT_EQ(again.Bytes(), out.Bytes());
    // A curve count beyond six is refused and leaves the mount as it was.
    std::vector<uint8_t> bad = out.Bytes();
    // Offset 16 holds a curve's point count, which is 1 in the saved block.
    bad[16] = 7;
    SensorBase c;
    MemorySaveStream badIn(bad);
    EXPECT_FALSE(c.Restore(badIn));
    // The saved kind is 1, so a 0 here shows that nothing was copied before the block was refused.
    EXPECT_EQ(c.kind, 0);
    // One byte short of the full block must fail too.
    MemorySaveStream shortIn(std::vector<uint8_t>(out.Bytes().begin(), out.Bytes().end() - 1));
    EXPECT_FALSE(c.Restore(shortIn));
}

} // namespace
