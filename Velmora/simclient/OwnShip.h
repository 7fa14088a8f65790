// The player's own submarine during a mission: the figures the stations read (depth, speed,
// course, water under the keel, the bottom profile along the keel line), kept current each frame
// from the player's entity and its motion model, whose orders the mirror passes to the engine.
#pragma once
#include <array>
#include <cstdint>
#include <list>
#include <memory>
#include <vector>

#include "engine/BrinemarkPublic.h"
#include "stations/GameObjects.h"

class EntityMirror;
class GameScenario;
class SaveStreamInterface;
class Mast;
class MotionModel;
class SensorUnit;
class TimedEvent;
class RandomGenerator;
struct RemoteSensorState;
struct ScenarioEntityData;

class OwnShip final : public OwnShipInterface {
public:
    OwnShip();
    ~OwnShip() override;

    // Links the player's entity: its motion model, the game time, its Object record and a crush
    // depth drawn from the mission's random values.
    void AttachEntity(EntityMirror& entity, GameScenario& scenario);
    // Puts the boat where the mission places it: position, depth (feet, negative below the
    // surface), course and speed (knots). Nothing without an attached entity.
    void ApplyScenarioStart(const ScenarioEntityData& start);
    // Refreshes the figures at game time t.
    void Update(double t);
    // The next point of the track ring: the boat's position at t; the oldest point goes when the
    // ring is full.
    void RecordTrackPoint(double t);
    // Sends the engine the boat's motion state at t for its debug log; false without an entity.
    bool SendMotionDebug(double t);
    // The attached entity, null once it is gone.
    EntityMirror* Entity() const;

    // The last aircraft entry of the player's platform: the object it carries (0: none).
    void SetCarriedObject(int16_t record) { CarriedObject = record; }
    bool CarriesObject(int32_t record) const { return CarriedObject == record; }

    double PosX = 0, PosY = 0, LastUpdateTime = 0;
    // A ring of past positions (x, y), one every 300 s of game time: 8 hours.
    int32_t TrackNewest = 0, TrackOldest = 0, TrackSize = 96;
    std::vector<std::array<double, 2>> TrackRing = std::vector<std::array<double, 2>>(96);
    uint8_t StartFlag = 0; // the mission streams the towed array from the start
    int16_t CarriedObject = 0;

    // Sensors. mount 0-14, 15 the data link; entityId 0 (or the own ship's) for the own ship's
    // mounts, another platform's id for an object the own ship launched. Made on first use
    // unless a saved game loads; null when the platform is unknown.
    SensorUnit* FindSensor(int32_t mount, int32_t entityId);
    SensorUnitView* FindSensor(int32_t mount) override;
    bool GetSensorPosition(int32_t mount, SensorPosition* out) override;
    // A unit for every sensor mount of the own ship's Object record (the stations' first use).
    void CreateMountUnits();
    // Host service 526: the mount's sensor kind, 0 without a unit.
    int32_t GetOwnShipSensorKind(int32_t mount);
    void SensorCommand(int32_t mount, bool on, int32_t entityId = 0);
    void SetSensorState(int32_t mount, int32_t state, int32_t entityId = 0);
    void OnSensorStateMsg(int32_t entityId, int32_t mount, bool on);
    void RemoveEntitySensors(int32_t entityId, int32_t mount);
    // Every own unit of that kind hears the emission.
    void ProcessSensorsOfKind(double t, EntityMirror& emitter, RemoteSensorState& state, int32_t kind);
    void AssignTracker(int32_t mount, int32_t index, double a, double b, int32_t c);
    const std::list<std::unique_ptr<SensorUnit>>& Sensors() const { return m_sensors; }
    // Damage the engine reported: a rise above 10 points loses a random mast or sensor.
    void OnDamage(int32_t percent, int32_t side);
    // A unit for a sensor mount of a platform the own ship launched (one that reports back).
    void AddLaunchedSensor(int32_t entityId, int32_t mount);
    // Every platform the own ship launched takes damage up to percent (an object it carries is
    // lost when the boat runs aground), with the grounding's sound; only while it carries one.
    void DamageLaunchedObjects(int32_t percent, int32_t kind);
    // The first unit on the selected mast becomes the selected sensor; the first choice raises
    // the mast at once. Nothing without a selected mast (one is only restored from a save).
    void SelectMastSensor(bool report);
    // TowedArrayMount becomes the mount of the unit on ActiveTowedArray; kept when none is.
    void FollowActiveTowedArray();
    Mast* SelectedMast = nullptr;
    // The next launch id: 1000, 1001, ... 65535, then 1000 again.
    uint16_t NextLaunchId();
    // Shows the engine an object the boat puts out (a raised mast, the streamed towed array) as
    // a transient of the own platform; answers its launch id. Recover takes it back.
    uint16_t Launch(int32_t launcher, int32_t kind, int32_t a, int32_t b, bool flag0, bool flag2);
    void Recover(uint16_t launchId);
    // Streams (a launch and the crew's report) or stows the towed array; nothing when it already is.
    void DeployTowedArray(bool deploy);
    // The own ship's section of a saved game: figures, track ring, station words and every sensor
    // unit with its contacts and displays. Loading rebuilds the units on their platforms (the own
    // ship's when theirs is gone); false on a damaged section.
    bool Save(SaveStreamInterface& stream) const;
    bool Load(SaveStreamInterface& stream);
    // A saved game's units as they ran (SensorUnit::SaveRunning's bytes), in the saved order:
    // each taken into the unit of its platform and mount, or into one made as a load makes them
    // (no timers, no messages). Units the save does not name follow them. Answers the units whose
    // bytes did not read or whose platform is gone.
    struct RunningSensor {
        int32_t platform = 0;
        int16_t mount = 0;
        std::vector<uint8_t> bytes;
    };
    int32_t RestoreRunningSensors(const std::vector<RunningSensor>& units);
    // The game's random values in [0, x): the mission's generator (0 without one).
    double Random(double x);
    // That generator; null without a mission.
    RandomGenerator* Generator();
    bool loadingSave = false;
    // Frames since the last sounding of the water under the keel (taken every fifth frame that
    // moves the game's time): a saved game keeps it, so that the loaded run sounds on the frames
    // the saved run did.
    static constexpr int32_t kSoundingFrames = 5;
    int32_t SoundingPhase() const { return m_frames; }
    void SetSoundingPhase(int32_t frames) { m_frames = frames; }

    void ApplyDamage(double t, int32_t amount, bool delayed, int32_t cause) override;
    void DamageRandomMast() override;
    void DamageRandomSensor() override;
    // The stations' names for DamageLaunchedObjects, SelectMastSensor, Launch (of a transient of the
    // boat: its source, level and duration), Recover and the effect of a weapon event.
    void AgroundEffect(int32_t percent, int32_t kind) override;
    void SelectTowedArray(int32_t report) override;
    void SetCavitating(bool on) override;
    int32_t RequestLaunch(int32_t launcher, int32_t kind, double duration, int32_t flag0, int32_t flag2) override;
    void CancelLaunch(int32_t launchId) override;
    void SendEffect(int32_t event, double x, double y, double z, double strength, int32_t a, int32_t b, int32_t c) override;

private:
    void UpdateFigures(double t);

    std::list<std::unique_ptr<SensorUnit>> m_sensors;
    GameScenario* m_scenario = nullptr;
    uint16_t m_launchId = 999;
    int32_t m_entityId = 0;
    int32_t m_frames = 0;
    bool m_cavitating = false;
};

// The record of a launch (or, launch false, a recovery): the own platform's transient whose id
// is the launch id, the launcher in its value, the kind in its level, a and b in the bytes of its
// duration, flags bit 0 flag0, bit 1 launch, bit 2 flag2.
TransientLayout MakeLaunchRecord(int32_t ownId, double time, uint16_t launchId, int32_t launcher, int32_t kind, int32_t a,
                                 int32_t b, bool launch, bool flag0, bool flag2);

// The effect record of a weapon event the boat makes (spray, bubbles): offsets from the boat in
// the first three values, the strength in the seventh, then the two particle words and the variant.
MsgWeaponEvent MakeEffectRecord(int32_t ownId, int32_t event, double x, double y, double z, double strength, int32_t a,
                                int32_t b, int32_t variant);

// The boat's speed in whole knots at game time t: the model's world-frame velocity plus its body
// velocity turned to its heading (its level part only).
int32_t OwnShipSpeedKnots(MotionModel& model, double t);

// The mission's one own ship: made at load (with its track timer, due 300 s on), destroyed at
// unload; null in between missions.
OwnShip* InitOS();
// The world the own ship's sensors, masts and the ocean read: the entity table, the clock, the
// mission's random values, the contacts, the masts and the profile. Made with the own ship.
// Puts platform id where the mission starts a boat, in the mirror: the mission's depth in feet to
// the height of the hull of that class, its knots to metres per second. The own ship starts so,
// and so does another player's boat on every machine that mirrors it.
void MirrorScenarioStart(int32_t id, const ObjectRecord* object, const ScenarioEntityData& start);

void SetUpOwnShipWorld(GameScenario* scenario);
OwnShip* GetOwnShip();
void DestroyOwnShip();
// The own ship's timers of a saved game: damage reported ahead of its time, and the track timer.
TimedEvent* MakeDamageTimer(double due, int32_t points, int32_t kind);
TimedEvent* MakeTrackPointTimer(double due, double interval);
