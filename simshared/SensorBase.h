// The physics of one sensor mount, shared by the engine's sensors and the game's sensor units:
// its performance curves, where it sits on its platform, the beam it reports in, measurement
// errors, terrain masking, the detection and intercept tests, and the noise a platform radiates.
#pragma once
#include <cstdint>

#include "simshared/motion/MotionModel.h"

class RandomGenerator;
class SaveStreamInterface;
class SolutionManagerInterface;
struct SensorRecord;

// Up to six points of range (metres) against a level, appended in increasing range.
class SensorCurve {
public:
    static constexpr int kMaxPoints = 6;
    static constexpr uint32_t kSaveBytes = 52;

    void Clear() { count = 0; }
    // Points beyond the sixth are dropped.
    void AddPoint(uint32_t range, uint32_t value);
    void ScaleRanges(double factor);
    uint32_t MaxRange() const { return count > 0 ? ranges[count - 1] : 0; }
    bool InRange(double x) const { return count > 0 && x < ranges[count - 1]; }
    // Linear between the points, from 0 below the first, the last value beyond the last. The
    // full value: errors of a coarse accuracy class exceed a byte.
    int32_t Lookup(double x) const;
    void Save(uint8_t out[kSaveBytes]) const;
    // False (curve unchanged) when the count is outside 0-6.
    bool Restore(const uint8_t in[kSaveBytes]);

    uint32_t ranges[kMaxPoints] = {};
    uint32_t values[kMaxPoints] = {};
    int32_t count = 0;
};

// What the mount asks of the world: the terrain for masking and reverberation, and the random
// source of its measurement errors. Either may be null (no terrain, no errors).
struct SensorServices {
    SolutionManagerInterface* terrain = nullptr;
    RandomGenerator* random = nullptr;
};

// The ocean values a test runs in, as the game's environment object gives them.
struct SensorOcean {
    int ambient = 15;
    int seaState = 3;
    int envByte = 1;
    int propagationType = 1;
    int lossFactor = 2;
    int layerDepth = 0;
};

// The platform a test looks at.
struct SensorTarget {
    MotionState state;
    int signature = 0;
    int noise = 0;
    int horizon = 0;
};

// What a test measured. Only the fields the sensor can measure are written.
struct SensorMeasure {
    double bearing = 0, range = 0, course = 0, speed = 0, height = 0;
    int strength = 0;
};

class SensorBase {
public:
    enum Capability : uint32_t {
        kBearing = 0x01,
        kRange = 0x02,
        kCourse = 0x04,
        kSpeed = 0x08,
        kHeight = 0x10,
        kClassify = 0x20,
    };
    enum Operating : uint32_t {
        kCanOperate = 0x001,
        kPropagation = 0x002,
        kSeaStateAmbient = 0x004,
        kAspectLoss = 0x010,
        kAspectLossFront = 0x020,
        kOwnNoise = 0x100,
        kTerrain = 0x200,
        kHorizon = 0x400,
        kFixedPosition = 0x800,
        kMirroredArc = 0x2000,
    };
    static constexpr uint32_t kSaveBytes = 346;

    SensorBase() = default;
    SensorBase(const SensorBase&) = default;
    SensorBase& operator=(const SensorBase&) = default;
    virtual ~SensorBase() = default;

    // Fills the mount from its record (null: the defaults, a sensor that never detects).
    void Init(int32_t index, const SensorRecord* record);
    void UpdatePosition(const MotionState& platform);
    // The bearing the sensor reports for a true bearing: the centre of the beam holding it.
    double BeamBearing(double trueBearing) const;
    // Random errors of the curves at the range; either pointer may be null.
    void ApplyBearingError(double* bearing, double* range) const;
    bool TerrainMasks(double x0, double y0, double z0, double x1, double y1, double z1) const;

    // The detection test. With wantStrength the signal strength goes to out.strength, else the
    // excess over the threshold.
    bool Detect(const SensorOcean& ocean, int ownNoise, const SensorTarget& target, bool wantStrength,
                SensorMeasure& out) const;
    // Whether this sensor hears the emitter; sensitivity scales the emitter's ranges (percent).
    bool InterceptEmitter(const SensorBase& emitter, int sensitivity, const SensorOcean& ocean, int ownNoise,
                          int emitterHorizon, SensorMeasure& out) const;

    virtual bool Save(SaveStreamInterface& stream) const;
    // False when the stream ends or the block holds values no mount can have.
    virtual bool Restore(SaveStreamInterface& stream);

    int32_t index = -1;
    int32_t kind = 0;
    uint32_t capabilityFlags = 0;
    uint32_t operatingFlags = 0;
    SensorCurve rangeCurve, bearingErrorCurve, rangeErrorCurve;
    int32_t interceptKind = 0;
    int32_t maxTargetHeight = 0, minTargetHeight = 0;
    int32_t lowFrequency = 0, highFrequency = 0;
    double arcHalfWidth = 0, beamWidth = 0, beamStep = 0;
    double mountOffset[3] = {};
    double mountBearing = 0, mountElevation = 0;
    double maxOwnSpeed = 0;
    int32_t thresholdOffset = 0;
    uint8_t on = 0, damaged = 0;
    double position[3] = {};
    double speed = 0;
    double pointingAzimuth = 0, pointingElevation = 0;
    int32_t horizonRange = 0;

    SensorServices services;

private:
    double AspectAngle(const SensorTarget& target) const;
    double ElevationUnder(double x, double y) const;
    double Random(double x) const;
};

// The noise a platform radiates (speeds in knots, levels 0-255).
int RadiatedNoiseLevel(double speed, double quietSpeed, bool cavitating, int levelA, int levelB,
                       RandomGenerator* random);
