// A sensor mounted on an engine platform: its mount physics, its id, its periodic sweep event,
// its own noise and jamming state, and the target and emitter tests that turn the mount's
// physics into detection reports for the platform's detection handling.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/ScheduledEvent.h"
#include "simshared/SensorBase.h"
#include "simshared/SimObject.h"

class SimPlatform;
class SimWorld;
class SaveStreamInterface;

// One detection or intercept, handed to the observer's detection handling (112 bytes saved).
struct DetectionReport {
    static constexpr uint32_t kSaveBytes = 112;
    double time = 0;
    uint8_t strength = 0;
    int32_t sensorKind = 0;
    uint32_t sensorFlags = 0;
    int32_t sensorId = 0;
    int32_t observerId = 0;
    int32_t emitterKind = 0;
    double sensorX = 0, sensorY = 0;
    double contactX = 0, contactY = 0, contactZ = 0;
    double bearing = 0, range = 0, course = 0, speed = 0;
    int32_t valid = 1;
    int32_t reserved = 0;

    void Save(uint8_t out[kSaveBytes]) const;
    // False for a report no sensor makes (values that are not finite).
    bool Restore(const uint8_t in[kSaveBytes]);
};

class Sensor;

// Runs a sensor's sweep every sweep interval (type 0).
class SensorSweepEvent final : public ScheduledEvent {
public:
    static constexpr int32_t kType = 0;
    SensorSweepEvent(EventTree& tree, double time, Sensor& sensor);
    ~SensorSweepEvent() override;
    void Execute() override;
    bool Save(SaveStreamInterface& stream, uint16_t tag) override;

private:
    Sensor& m_sensor;
};

class Sensor : public SensorBase, public SimObject {
public:
    static constexpr int kKind = 7;
    static constexpr double kFixedReach = 36576.0;   // a fixed sensor hears its platform within this
    static constexpr double kFixedLifetime = 7200.0; // seconds a fixed sensor lives
    static constexpr uint32_t kSaveBlockBytes = 48;

    enum SensorKind {
        kUnknown = 0,
        kActiveSonar = 1,
        kActiveIntercept = 2,
        kEsm = 3,
        kVisual = 4,
        kMad = 5,
        kInfrared = 6,
        kPassiveSonar = 7,
        kRadar = 8,
        kFireControlRadar = 9,
        kIff = 10,
        kCountermeasure = 11,
        kJammer = 12,
    };

    // From a Sensor record index (invalid when outside the table).
    Sensor(SimPlatform& platform, int32_t recordIndex);
    // The first record of this kind among the platform's sensor slots (invalid when none).
    static Sensor* OfKind(SimPlatform& platform, int32_t kind);
    // By record name (invalid when no record has it).
    static Sensor* Named(SimPlatform& platform, const char* name);
    // Tells its links (the sweep event deletes itself).
    ~Sensor() override;

    void SetEnabled(bool on);
    // A buoy: the sensor is put in the water 10 m down at (x, y), where it stays, and joins the
    // platform's sensors (switched off).
    void DropAt(double x, double y);
    // One sensing pass; the sensor may be destroyed by it (an expired fixed sensor).
    void Sweep();
    // The ocean is the sweep's: it does not change from one target to the next.
    bool TestTarget(SimPlatform& target) { return TestTarget(target, Ocean()); }
    bool TestTarget(SimPlatform& target, const SensorOcean& ocean);
    void TestEmitter(SimPlatform& target, const SensorOcean& ocean);
    void FollowPlatform();
    int SpeedNoisePercent(double speedKnots) const;
    // 35 to the game for this sensor's state.
    bool SendState(bool on);

    bool SaveState(SaveStreamInterface& stream, uint16_t tag) const;
    // The caller has read the record index and built the sensor from it.
    bool RestoreState(SaveStreamInterface& stream, uint16_t tag);

    uint8_t randomValue = 0;
    int32_t sensorId = 0;
    double createdAt = 0;
    double lastSweepAt = 0;
    double sweepInterval = 0;
    double jammedUntil = 0;
    uint8_t jamLevel = 0;
    uint8_t invalid = 0;
    int32_t recordIndex = -1;
    const char* recordName = "";
    uint8_t ownNoise = 0;
    SensorSweepEvent* sweepEvent = nullptr;
    SimPlatform* platform;

private:
    void Setup(int32_t recordIndex);
    // The own-noise rise above 75 % of the mount's top speed.
    int SpeedTerm(double speedKnots, int noise) const;
    SensorOcean Ocean() const;
};

// The ids of sensors: from 1 up, never reused while the engine runs.
int32_t NextSensorId();
// The last id given, read and set by the save.
int32_t LastSensorId();
void SetLastSensorId(int32_t id);

// The world's platforms in list order, and beside each what a sweep asks of it first: its side
// and its record's category and type (a record never changes; a side change rebuilds the list).
struct PlatformList {
    struct Key {
        int16_t side;
        int16_t category;
        int32_t type;
    };
    std::vector<SimPlatform*> platforms;
    std::vector<Key> keys;
};

// The world's platforms in list order, from a copy kept until the list changes.
const std::vector<SimPlatform*>& PlatformsInOrder(SimWorld& world);
// The same copy, held: a change of the list while it is held builds the next copy aside.
std::shared_ptr<const PlatformList> HeldPlatformsInOrder(SimWorld& world);
