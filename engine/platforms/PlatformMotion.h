// A platform's motion controller around its engine motion model: construction from the Object
// record, position and attitude for the rest of the engine, and the first orders. The model
// mirrors every command it schedules, cancels or applies to the game.
#pragma once
#include <cstdint>

#include "simshared/motion/MotionModel.h"

class SimPlatform;
struct ObjectRecord;

inline constexpr double kKnotsToMetres = 2000.0 * 0.9144 / 3600.0; // a knot in metres per second
inline constexpr double kFeetToMetres = (1.0 / 3.0) * 0.9144;

class EngineMotionModel : public MotionModel {
public:
    explicit EngineMotionModel(SimPlatform& platform);

    // A cancel that changed something reaches the game as a command on channel 0.
    bool CancelChannel(int channel, double t) override;
    // Mirrored first when the model mirrors and the game knows the platform.
    void ScheduleCommand(double t, double duration, int channel, double value, bool sent = false) override;
    // Mirrors every command not yet sent, then applies.
    void ApplyCommands(double t) override;

    SimPlatform& owner;

private:
    bool MirrorsNow() const;
};

class PlatformMotion {
public:
    // Builds the model and derives hull, speed and turning values from the platform's Object record.
    explicit PlatformMotion(SimPlatform& platform);
    virtual ~PlatformMotion() = default;
    PlatformMotion(const PlatformMotion&) = delete;
    PlatformMotion& operator=(const PlatformMotion&) = delete;

    EngineMotionModel& Model() { return m_model; }

    // At the world's now. Carried platforms add their host's position.
    double GetWorldX();
    double GetWorldY();
    double GetWorldZ();
    double GetHeading();
    double GetPitch();
    double GetSpeedKnots();
    void GetVelocityVector(double out[4]);
    double SurfacedZ() const { return -2.4384 - topHeight; }

    void InitMotion(double x, double y, double z, double heading, double pitch, double roll);
    void SetVelocity(double vx, double vy, double vz);
    void SetSpeedKnots(double knots);
    void SetWeight(double w);

    // Orders; each answers whether it did something. A repeat of the last order as a whole number
    // does nothing.
    bool OrderCourseRudder(double bearing, double rudder);
    bool OrderSpeed(double knots, double accelTime);
    double ScheduleSpeedTo(double t, double speed, double accelTime);

    // The last orders.
    double orderedHeight = 0, orderedSpeed = 0, orderedHeading = 0, orderedPitch = 0, orderedRoll = 0;
    double courseOverGround = -1.0, climbAngle = 0, speedAlongHeading = 0;
    double velocityKnots[4] = {};
    double lastStepTime = 0, lastTransitTime = 0, lastObservedTime = 0;
    double stepInterval = 0.25;
    bool stopped = false; // aground: speed orders are refused
    double weight = 0;
    double fuel = 0;
    uint32_t fuelCapacity = 0;

    // From the Object record.
    double maxSpeed = 0, slowSpeed = 0, speedBandLow = 0, speedBandHigh = 0, currentMaxSpeed = 0;
    double ceilingHeight = 0, floorHeight = 0;
    double maxPitch = 0, pitchLimit = 0, turnLimit = 0, turnRate = 0;
    double turningRadius = 0;
    float halfLength = 0, halfBeam = 0, halfHeight = 0, size = 0, topHeight = 0, draught = 0;
    double responseTime = 10;

private:
    double Now() const;
    SimPlatform& m_platform;
    EngineMotionModel m_model;
};
