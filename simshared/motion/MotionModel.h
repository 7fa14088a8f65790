// Kinematic model of one moving body, driven by 28 channels of timed commands. The engine and the
// game run the same model on the same commands, so either side can place a body at any time.
#pragma once
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

class SaveStreamInterface;

// Channel numbers of the timed commands.
namespace MotionChannel {
enum Value : int32_t {
    Inval = 0,
    SetX,
    SetY,
    SetZ,
    SetH,
    SetP,
    SetObjP,
    SetR,
    VelX,
    VelY,
    VelZ,
    SetAbsVelX,
    SetAbsVelY,
    SetAbsVelZ,
    SetVel,
    SetAcc,
    SetAcc2,
    SetEllipseAxis,
    SetEllipseOrient,
    SetHeadRad,
    SetObjHeadRad,
    SetPitchRad,
    SetObjPitchRad,
    SetRollRad,
    SetObjRollRad,
    SetAbsAccX,
    SetAbsAccY,
    SetAbsAccZ,
};
constexpr int kCount = 28;
} // namespace MotionChannel

// One timed command: from start (until end, -1.0 = open-ended) the channel's quantity is value.
struct MotionCommand {
    double start = -1.0;
    double end = -1.0;
    double value = 0.0;
    int32_t channel = 0;
    uint8_t reportStamps = 0; // high nibble: stamp that reported the start event; low: the end event
    uint8_t done = 1;         // slot free or command dead
    uint8_t sent = 0;         // already mirrored to the other side
    uint8_t startApplied = 0;
    uint8_t endApplied = 0;
    uint8_t reserved[7] = {};
};
static_assert(sizeof(MotionCommand) == 40);

// Start state: position, one reserved value, heading (compass degrees), pitch and roll (degrees).
struct MotionInit {
    double x = 0, y = 0, z = 0, reserved = 0, heading = 0, pitch = 0, roll = 0;
};

// State of the body at a time: position, speed (m/s), heading (compass degrees), pitch, roll (degrees).
struct MotionState {
    double x = 0, y = 0, z = 0, speed = 0, heading = 0, pitch = 0, roll = 0;
};

// A whole depth change. Heights are z (negative below the surface); a band whose lower bound
// equals its upper bound is absent. Bands A and B change depth by pitch arcs (A pitches the path
// and the body, B the path only), band C by vertical moves at the vertical rate.
struct DepthRequest {
    double time = 0, target = 0, maxPitch = 0, radius = 0;
    double aUpper = 0, aLower = 0, bUpper = 0, bLower = 0, cUpper = 0, cLower = 0;
    double verticalRate = 0;
};

// A pending turn of heading, course or pitch: re-planned when the speed profile changes.
struct PendingTurn {
    double time = 0, target = 0, radius = 0;
    uint8_t pending = 0;
};

// The body roll manoeuvre, with its heading-hold mode (bank while a heading change is pending).
struct RollManeuver {
    double time = 0, target = 0, radius = 0;
    uint8_t active = 0;
    uint8_t headingHold = 0;
};

// Position and the two attitudes (radians; headings as mathematical angles, counter-clockwise
// from east).
struct MotionStateBlock {
    double x = 0, y = 0, z = 0;
    double pathPitch = 0, pathRoll = 0, pathHeading = 0;
    double bodyPitch = 0, bodyRoll = 0, bodyHeading = 0;
};

// The saved fields of a model, in the order of its save image.
struct MotionModelFields {
    float shapeFactorA = 0, shapeFactorB = 0;
    double mass = 0;
    std::array<uint16_t, MotionChannel::kCount> commandCount{};
    std::array<int32_t, MotionChannel::kCount> searchStart{};
    uint8_t queryStamp = 0, applying = 0, forward = 1, mirroring = 0;
    double referenceTime = 0, appliedUntil = 0, expiryMargin = 300.0;
    MotionStateBlock state;
    double bodyVelocity[3] = {}, bodyAcceleration[3] = {}, bodyJerk[3] = {}; // lateral, forward, up
    double pathPitchRadius = 0, pathRollRadius = 0, pathHeadingRadius = 0;
    double ellipsePhase = 0, ellipsePhaseNow = 0, ellipseAxis = 0;
    double bodyPitchRadius = 0, bodyRollRadius = 0, bodyHeadingRadius = 0;
    double worldVelocity[3] = {}, worldAcceleration[3] = {};
    DepthRequest depthRequest;
    uint8_t depthPending = 0;
    PendingTurn headingChange, courseChange, pitchChange;
    RollManeuver roll;
    int32_t mode = 0;
    // Display cache, valid for cacheTime only: position, body pitch and roll (degrees), body
    // heading (compass degrees), body velocity.
    double cacheTime = -1.0;
    // Not saved: no channel has an event due before this time while dueKnown holds every
    // channel (-inf: unknown). Beside the cache, so a query that finds nothing due reads one line.
    double nothingDueBefore = -HUGE_VAL;
    double cacheX = 0, cacheY = 0, cacheZ = 0, cachePitch = 0, cacheRoll = 0, cacheHeading = 0;
    double cacheVelocity[3] = {};
    // Per channel its slots (live and free); commandCount mirrors their number.
    std::array<std::vector<MotionCommand>, MotionChannel::kCount> commands;
    // Not saved: per channel the earliest time a forward replay could find an event due, known
    // for the channels whose bit is set. A restore starts with none known.
    uint32_t dueKnown = 0;
    std::array<double, MotionChannel::kCount> dueFrom{};
};

class MotionModel : public MotionModelFields {
public:
    static constexpr size_t kStateImageBytes = 816;
    // Slots one channel may hold; a sound plan keeps a handful, superseding and expiring the rest.
    static constexpr size_t kMaxSlots = 1024;

    MotionModel(int32_t mode, double t, const MotionInit* init);
    virtual ~MotionModel();
    MotionModel(const MotionModel&) = delete;
    MotionModel& operator=(const MotionModel&) = delete;

    // Plain settings.
    virtual void SetMode(int32_t mode);
    virtual void SetModeAt(int32_t mode, double t);
    virtual int32_t GetMode();
    virtual void SetShapeFactor(double t, double a);
    virtual void SetShapeFactors(double t, double a, double b);
    virtual void SetMass(double t, double m);

    // Command channels.
    virtual void ExpireCommands(int channel, double t);
    virtual void CompactCommands(int channel);
    virtual bool CancelChannel(int channel, double t);
    virtual void StartMirroring();
    virtual bool StopMirroring();
    virtual bool HasCommand(double start, double duration, int channel, double value);
    virtual void ScheduleCommand(double t, double duration, int channel, double value, bool sent = false);
    virtual void ApplyCommands(double t);
    virtual bool NextDueCommand(double t, int channel, int count, int& index, double& time, double& value,
                                bool& isStart);
    virtual bool FindNextEvent(uint8_t stamp, double t0, double t1, MotionCommand& command, bool& isStart);
    virtual void ProjectSpeed(double t, double& time, double& jerk, double& acc, double& speed);
    virtual uint8_t NextQueryStamp();

    // Start state and state setters (each first advances the state to t).
    virtual void Init(double t, const MotionInit& init);
    virtual void SetPosition(double t, double x, double y, double z);
    virtual void SetObjAttitude(double t, double heading, double pitch, double roll);
    virtual void SetMotionAttitude(double t, double heading, double pitch, double roll);
    virtual void SetX(double t, double v);
    virtual void SetY(double t, double v);
    virtual void SetZ(double t, double v);
    virtual void SetH(double t, double bearing);
    virtual void SetP(double t, double degrees);
    virtual void SetObjP(double t, double degrees);
    virtual void SetR(double t, double degrees);

    // Getters: the body at time t (applying due commands first).
    virtual void GetState(double t, MotionState& out);
    virtual void GetPosition(double t, double* x, double* y, double* z);
    virtual void GetObjAttitude(double t, double* heading, double* pitch, double* roll);
    virtual void GetMotionAttitude(double t, double* heading, double* pitch, double* roll);
    virtual double GetX(double t);
    virtual double GetY(double t);
    virtual double GetZ(double t);
    virtual double GetHeading(double t);
    virtual double GetPitch(double t);
    virtual double GetRoll(double t);
    virtual void Advance(double t);
    virtual double GetSpeed(double t);
    virtual void GetVelocityVector(double t, double out[4]);
    virtual void GetVelocity(double t, double* vx, double* vy, double* vz);
    virtual void GetTurnRates(double t, double* heading, double* pitch, double* roll);

    // Velocity, acceleration and radius setters of the channels.
    virtual void SetBodyVelocity(double t, const double v[3]);
    virtual void SetVelX(double t, double v);
    virtual void SetVelY(double t, double v);
    virtual void SetVelZ(double t, double v);
    virtual void SetAbsVelX(double t, double v);
    virtual void SetAbsVelY(double t, double v);
    virtual void SetAbsVelZ(double t, double v);
    virtual void SetAbsAccX(double t, double v);
    virtual void SetAbsAccY(double t, double v);
    virtual void SetAbsAccZ(double t, double v);
    virtual void SetVel(double t, double v);
    virtual void SetAcc(double t, double v);
    virtual void SetAcc2(double t, double v);

    // Geometry of arcs and turns.
    virtual double TurnAngleAt(double dt, double a0, double r, double v, double a, double j);
    virtual double ArcToAngle(double ignored, double r, double s);
    virtual double TurnSideOffset(double r);
    virtual double EffectiveTurnRadius(double r);
    virtual double EllipsePerimeter(double a, double b);
    virtual double EllipseAngleAfter(double ignored, double r, double b, double d);
    virtual void SetEllipseAxis(double t, double v);
    virtual double GetEllipseAxis(double t);
    virtual void SetEllipseOrient(double t, double v);
    virtual void SetHeadRad(double t, double v);
    virtual void SetObjHeadRad(double t, double v);
    virtual void SetPitchRad(double t, double v);
    virtual void SetObjPitchRad(double t, double v);
    virtual void SetRollRad(double t, double v);
    virtual void SetObjRollRad(double t, double v);
    virtual void RotateVector(double& x, double& y, double& z, double heading, double pitch, double roll,
                              bool inverse);
    virtual bool SolveCubic(double a, double b, double c, double d, double& root);
    virtual double ArcOffset(double a0, double a1, double r, double direction);

    // Manoeuvre planning (angles in degrees, bearings compass, radii as positive magnitudes).
    virtual void ContinueManeuvers(double t);
    virtual double ChangeDepth(const DepthRequest& request);
    virtual bool PlanVerticalArc(double& t, double z0, double z1, double p0, double maxPitch, double radius,
                                 double v, double a, double j, bool path, bool body);
    virtual double ChangePitch(double t, double pitch, double radius);
    virtual bool PlanPitchChange(double& t, double from, double to, double radius, bool path, bool body);
    virtual void TurnTo(double t, double bearing, double courseRadius, double headingRadius);
    virtual double ChangeCourse(double t, double bearing, double radius);
    virtual double ChangeHeading(double t, double bearing, double radius);
    virtual double StartTurn(double t, double from, double to, double radius);
    virtual bool PlanTurn(double& t, double from, double to, double radius);
    virtual void HoldHeading(double angle, double radius);
    virtual void UpdateHeadingHold(double t);
    virtual void ScheduleSpeedChange(double t, double t1, double t2, double targetSpeed);
    virtual bool ApplyCollision(double t, MotionModel* other);

    // Save image: 816 bytes of state, then per channel a 16-bit marker and its slots.
    virtual void Save(SaveStreamInterface& stream);
    // Refuses (false, model unchanged) a short or inconsistent image.
    virtual bool Restore(SaveStreamInterface& stream);

    // Time to run distance from t under the scheduled speed profile; the speed state (time, jerk,
    // acceleration, speed) is carried along. False when no non-negative time solves it.
    bool TimeToCover(double t, double distance, double& time, double& jerk, double& acc, double& speed,
                     double& duration);
    // The state block after dt from the reference time; phaseOut receives the ellipse phase then.
    MotionStateBlock StateAfter(double dt, double* phaseOut = nullptr);
    // Whether the body moves forward under its speed state at the reference time.
    bool MovingForward() const;
    // The 816-byte state part of the save image, padding zero.
    void WriteStateImage(uint8_t out[kStateImageBytes]) const;

private:
    // Forgets the channel's due bound after its slots, flags or search start change.
    void ForgetDue(int channel)
    {
        dueKnown &= ~(1u << channel);
        nothingDueBefore = -HUGE_VAL;
    }
    // Whether a forward replay to t may find an event due on the channel.
    bool MayBeDue(int channel, double t);
    bool SettleReplanning(double t, bool& replanAll, bool& replanTurns, bool& replanHold);
    void ApplyEvent(int channel, int index, double time, double value, bool isStart, bool& replanAll,
                    bool& replanTurns, bool& replanHold);
    void FillCache(double t, const MotionStateBlock& s, const double velocity[3]);
    void ExtrapolatedVelocity(double dt, double out[3]) const;
    void Snapshot(double& time, double& jerk, double& acc, double& speed) const;
    // One event of the speed channels on a carried speed state: a start sets the channel's
    // quantity (speed, acceleration or jerk) to the command's value, an end sets it to 0.
    static void TakeSpeedEvent(const MotionCommand& command, bool isStart, double& jerk, double& acc, double& speed);
    bool PlanSingleArc(double& t, double from, double to, double radius, const int channels[2], int count);
    double PlanTurnChange(PendingTurn& record, double t, double bearing, double radius, bool body);
    void VerticalMove(double& t, double& z, double target);
    // Turns (x, y) by angle h as the heading rotation does, through the sine and cosine kept from
    // the last angle: a platform holding its course asks every query for the same pair.
    void RotateHeadingKept(double& x, double& y, double h);
    double KeptBearing(double angle);

    // Neither saved nor copied with the fields: keyed by the angle's bits, so never stale. Both
    // start as the values of angle +0.
    uint64_t m_turnKey = 0;
    double m_turnCos = 1, m_turnSin = 0;
    uint64_t m_bearingKey = 0;
    double m_bearing = 90;
};

// Compass bearing (degrees) to the stored mathematical angle (radians) and back, both in one turn.
double BearingToMotionAngle(double bearing);
double MotionAngleToBearing(double angle);
