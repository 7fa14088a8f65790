// Fakes for the ship-control tests: an own ship, a motion model that reports a set state and
// records what is scheduled on it, a terrain, a towed array and host services that record calls.
#pragma once
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "simshared/EngineServices.h"
#include "simshared/GameDatabaseRecords.h"
#include "simshared/motion/MotionModel.h"
#include "stations/Drovask/ShipControl.h"

// Test code sets the public fields, the getters hand them back whatever time is asked for, and
// scheduling calls on the motion model are appended to vectors for the test to read. Nothing
// recorded feeds back into the state: after TurnTo the heading is still what the test put there.
// MakeTestBoat links the parts by pointer, so the object, the motion model and the clock must
// outlive the own ship's use of them.
struct FakeMotion : MotionModel {
    FakeMotion() : MotionModel(0, 0, nullptr) {}
    MotionState state;
    double vz = 0, pitchRate = 0;
    struct Command {
        double t, duration;
        int channel;
        double value;
    };
    std::vector<Command> commands;
    struct SpeedChange {
        double t, t1, t2, target;
    };
    std::vector<SpeedChange> speedChanges;
    std::vector<DepthRequest> depthChanges;
    struct Turn {
        double t, bearing, course, heading;
    };
    std::vector<Turn> turns;

    void GetState(double, MotionState& out) override { out = state; }
    double GetSpeed(double) override { return state.speed; }
    double GetHeading(double) override { return state.heading; }
    double GetZ(double) override { return state.z; }
    double GetPitch(double) override { return state.pitch; }
    // Heading is taken clockwise from the y axis, hence sine for x and cosine for y: speed 10 on
    // heading 90 gives x = 10 and y = 0, apart from rounding. The vertical part is vz alone, so a
    // set pitch does not change it.
    void GetVelocity(double, double* x, double* y, double* z) override
    {
        *x = state.speed * std::sin(state.heading * kNavDegToRadFake);
        *y = state.speed * std::cos(state.heading * kNavDegToRadFake);
        *z = vz;
    }
    void GetTurnRates(double, double* h, double* p, double* r) override
    {
        *h = 0;
        *p = pitchRate;
        *r = 0;
    }
    void GetMotionAttitude(double, double* h, double* p, double* r) override
    {
        *h = state.heading;
        *p = state.pitch;
        *r = state.roll;
    }
    void ScheduleCommand(double t, double duration, int channel, double value, bool) override
    {
        commands.push_back({t, duration, channel, value});
    }
    void ScheduleSpeedChange(double t, double t1, double t2, double target) override
    {
        speedChanges.push_back({t, t1, t2, target});
    }
    // The result is the same 100.0 for any request, so a test cannot use it to tell one depth
    // order from another; it reads depthChanges for that.
    double ChangeDepth(const DepthRequest& r) override
    {
        depthChanges.push_back(r);
        return 100.0;
    }
    void TurnTo(double t, double bearing, double course, double heading) override
    {
        turns.push_back({t, bearing, course, heading});
    }
    // Zero means that none of the four scheduling methods has been called.
    size_t Calls() const { return commands.size() + speedChanges.size() + depthChanges.size() + turns.size(); }
    static constexpr double kNavDegToRadFake = 0.017453292519944444;
};

struct FakeOwnShip : OwnShipInterface {
    struct Damage {
        double t;
        int32_t amount;
        int32_t cause;
    };
    std::vector<Damage> damage;
    std::vector<int32_t> launches; // kinds
    std::vector<int32_t> cancelled;
    int32_t sensorsDamaged = 0, mastsDamaged = 0, selected = 0;
    bool cavitating = false;

    void ApplyDamage(double t, int32_t amount, bool, int32_t cause) override { damage.push_back({t, amount, cause}); }
    void DamageRandomMast() override { ++mastsDamaged; }
    void DamageRandomSensor() override { ++sensorsDamaged; }
    void AgroundEffect(int32_t, int32_t) override {}
    void SelectTowedArray(int32_t which) override { selected = which; }
    void SetCavitating(bool on) override { cavitating = on; }
    int32_t RequestLaunch(int32_t kind, int32_t, double, int32_t, int32_t) override
    {
        launches.push_back(kind);
        // The handle is the launch count so far, so the first request gets 1. CancelLaunch removes
        // nothing from launches, so handles are not reused.
        return static_cast<int32_t>(launches.size());
    }
    void CancelLaunch(int32_t request) override { cancelled.push_back(request); }
    void SendEffect(int32_t, double, double, double, double, int32_t, int32_t, int32_t) override {}
};

struct FakeTerrain : SolutionManagerInterface {
    // Replaceable by a test, for example with a slope, and called afresh on each query. Ground
    // below the surface is negative, like the boat's z.
    std::function<double(double, double)> ground = [](double, double) { return -1000.0; };
    double ice = 0;
    bool GetTerrainAt(double x, double y, int, double* elevation, double* iceThickness, int32_t*, double*) override
    {
        // Null is accepted for these two outputs. The last two are never written, so a caller must
        // not read them without setting them first.
        if (elevation)
            *elevation = ground(x, y);
        if (iceThickness)
            *iceThickness = ice;
        return true;
    }
    // Unlike GetTerrainAt, this writes without a check, so elevation must not be null.
    bool GetTerrainAtDefault(double x, double y, double* elevation, int) override
    {
        *elevation = ground(x, y);
        return true;
    }
    double GetGroundHeight(double x, double y) override { return ground(x, y); }
    void GetGridBounds(double* x, double* y) override { *x = *y = 100000; }
};

struct FakeArray : OwnShipMastInterface {
    int32_t state = 0;
    // In the units of GetLength: 700 reads as fully out, 350 as half.
    double extension = 0;
    std::vector<int32_t> orders;
    int32_t GetState(double, double* moving) override
    {
        if (moving)
            *moving = 0;
        return state;
    }
    void Order(double, int32_t motion, int32_t) override { orders.push_back(motion); }
    double GetExtension(double) override { return extension; }
    double GetHeight(double) override { return 0; }
    int32_t GetLength() override { return 700; }
};

// A 30-ft-draught boat of 100 m, 25 kt and a 400 m turning value, 40 m down, on its clock.
inline void MakeTestBoat(ObjectRecord& object, FakeOwnShip& own, FakeMotion& motion, const double* now)
{
    object.draught = 9.144f;
    object.length = 100;
    object.beam = 10;
    object.maxSpeed = 25;
    object.maxPitch = 10;
    object.minHeight = -400;
    object.turningRadius = 400;
    object.strength = 77;
    object.significance = 50;
    own.Motion = &motion;
    // Kept as a pointer, so a test moves the boat's time by changing its own variable.
    own.GameTimeRef = now;
    own.ObjectRec = &object;
    own.CrushDepth = -500;
    motion.state.z = -40;
    motion.mass = 700;
}
