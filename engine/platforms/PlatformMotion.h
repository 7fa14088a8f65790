// A platform's motion controller around its engine motion model: construction from the Object
// record, position and attitude for the rest of the engine, and the first orders. The model
// mirrors every command it schedules, cancels or applies to the game.
#pragma once
#include <cstdint>
#include <memory>

#include "engine/BrinemarkPublic.h"
#include "engine/platforms/TerrainLookAhead.h"
#include "simshared/motion/MotionModel.h"

class SimPlatform;
class SaveStreamInterface;
struct ObjectRecord;

inline constexpr double kKnotsToMetres = 2000.0 * 0.9144 / 3600.0; // a knot in metres per second
inline constexpr double kFeetToMetres = (1.0 / 3.0) * 0.9144;

// Position and attitude of a motion state record as a model's starting state.
inline MotionInit MotionInitOf(const MotionStateLayout& m)
{
    MotionInit init;
    init.x = m.x;
    init.y = m.y;
    init.z = m.z;
    init.heading = m.heading;
    init.pitch = m.pitch;
    init.roll = m.roll;
    return init;
}

class EngineMotionModel : public MotionModel {
public:
    explicit EngineMotionModel(SimPlatform& platform);

    // A cancel that changed something reaches the game as a command on channel 0.
    bool CancelChannel(int channel, double t) override;
    // Mirrored first when the model mirrors and the game knows the platform.
    void ScheduleCommand(double t, double duration, int channel, double value, bool sent = false) override;
    // Mirrors every command not yet sent, then applies.
    void ApplyCommands(double t) override;

    // A restored image may hold commands the game has not heard of.
    void MarkUnsent() { m_mayHoldUnsent = true; }

    SimPlatform& owner;

private:
    bool MirrorsNow() const;
    // Only then does ApplyCommands look for commands to mirror: state reads are frequent.
    bool m_mayHoldUnsent = false;
};

class PlatformMotion {
public:
    // Builds the model and derives hull, speed and turning values from the platform's Object record.
    explicit PlatformMotion(SimPlatform& platform);
    virtual ~PlatformMotion() = default;
    PlatformMotion(const PlatformMotion&) = delete;
    PlatformMotion& operator=(const PlatformMotion&) = delete;

    EngineMotionModel& Model() { return m_model; }
    // Asks memory ahead for the model's state and cache, which a state query reads.
    void PrefetchModel() const;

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
    bool OrderHeadingRate(double rudder);
    bool OrderSpeed(double knots, double accelTime);
    double ScheduleSpeedTo(double t, double speed, double accelTime);
    // Keeps the target inside the floor and ceiling, and a submarine under ice clear of it.
    bool OrderDepth(double z);
    bool OrderPitch(double pitch);
    bool OrderRoll(double roll);

    // Fuel and power.
    static double PropulsionDivisor(double w) { return w == 0 ? 1 : w < 0 ? -w / 100 : w; }
    double PowerAtSpeed(double k, double d, double a, double knots, double e, double w) const;
    double PowerAt(double knots, double e) const;
    double FuelRateForPower(double p) const;
    double EnduranceRange() const;

    // The 280-byte block, the model's image, the tag, the look-ahead marker (-1: none) and the
    // tag. Restore changes nothing unless the whole record reads.
    bool Save(SaveStreamInterface& stream, uint16_t tag) const;
    bool Restore(SaveStreamInterface& stream, uint16_t tag);
    static constexpr size_t kBlockBytes = 280;

    // The motion step at t (the world's now) and the update's motion duties; see PlatformStep.cpp.
    void Step(double t);
    void UpdateBeforeStep(double dt);
    // The requests that steer: held, and not outranked by their rival.
    bool CourseOrderDue(double t) const;
    bool AltCourseOrderDue(double t) const;
    bool HeightOrderDue(double t) const;
    bool PitchOrderDue(double t) const;
    double RudderFor(double bearing);
    double TurnRateFor(double rudder);
    // The rudder that carries the platform through (x, y) on one circle; 0 when that circle is
    // too tight for it.
    double RudderToPoint(double x, double y);
    bool CanTurnToPoint(double x, double y) { return RudderToPoint(x, y) != 0; }
    void BurnFuel(double dt);
    // Propulsion demand follows its target at the response rate while fuel lasts.
    void UpdatePower(double dt);
    // An aircraft with too little fuel left to reach its host with a tenth in hand.
    bool FuelLow();

    // The last orders.
    double orderedHeight = 0, orderedSpeed = 0, orderedHeading = 0, orderedPitch = 0, orderedRoll = 0;
    double courseOverGround = -1.0, climbAngle = 0, speedAlongHeading = 0;
    double velocityKnots[4] = {};
    double lastStepTime = 0, lastTransitTime = 0, lastObservedTime = 0;
    double stepInterval = 0.25;
    bool fixedStepping = false;
    bool stopped = false; // aground: speed orders are refused
    double rudderOrder = 0;
    double horizonRange = 0;
    double lastHeight = 0;
    double power = 0, powerTarget = 0, planeAngle = 0, planeTarget = 0;
    int32_t velocityValues[6] = {}; // passed through SetVelocity
    double hullNoiseTime = 0;
    uint32_t cavitationTransient = 0; // id of the running cavitation transient, 0 none
    double weight = 0;
    double fuel = 0;
    uint32_t fuelCapacity = 0;
    // The ground ahead, for ships, submarines and aircraft (and what the record asks one for).
    std::unique_ptr<TerrainLookAhead> lookahead;

    // From the Object record.
    double maxSpeed = 0, slowSpeed = 0, speedBandLow = 0, speedBandHigh = 0, currentMaxSpeed = 0;
    double ceilingHeight = 0, floorHeight = 0;
    double maxPitch = 0, pitchLimit = 0, turnLimit = 0, turnRate = 0;
    double turningRadius = 0;
    float halfLength = 0, halfBeam = 0, halfHeight = 0, size = 0, topHeight = 0, draught = 0;
    double responseTime = 10;
    double dragFactor = 0, frontalArea = 1, sideArea = 50, planArea = 50, hullFactor = 0;
    double fuelRateCruise = 0, fuelRateSlope = 0, powerAtMax = 0, powerAtCruise = 0;

private:
    // Ground contact of the step; true when it ends the step.
    bool GroundContact(double t, const MotionState& state);
    void Stopping(double t, double speedKnots, int damage);
    // Missiles and aircraft meeting the ground, the sea or the ice; true when it ends the step.
    bool FlightGroundContact(double t, const MotionState& state, double g, double allowance);
    // Floats and downed pilots come to rest on the water or the ground.
    void FloatGroundContact(double t, const MotionState& state, double g, double allowance);
    void StepOrders(double t, const MotionState& state);

    double Now() const;
    SimPlatform& m_platform;
    EngineMotionModel m_model;
};
