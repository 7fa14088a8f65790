// The game's mirror of one engine platform (the system's EntityRecord; that name is the
// database's Entity record here): its database records, side and alliance, its own copy of the
// platform's motion model to place it at any game time, its noises and damage, and its map
// symbol. All mirrors of a mission stand in one table keyed by platform id. Window thread only.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "Velmora/simclient/TacticalObject.h"
#include "simshared/SimObject.h"
#include "simshared/motion/MotionModel.h"

class GameDatabase;
class SceneWorld;
class SideRelationTable;
class SolutionManagerInterface;
struct ClockChannel;
struct RemoteSensorState;
struct EntityRecord;
struct ObjectRecord;
struct Model3DRecord;
class EntityMirror;

// The player's motion model: while mirroring, the player's orders go to the engine.
class EntityMotionModel final : public MotionModel {
public:
    static constexpr int kCancelTries = 100;
    EntityMotionModel(EntityMirror* owner, double t);
    int32_t GetMode() override { return mode; }
    bool CancelChannel(int channel, double t) override;
    void ScheduleCommand(double t, double duration, int channel, double value, bool sent = false) override;
    void ApplyCommands(double t) override;

    int32_t mirroredId = 0;
    int32_t ownerSerial = 0;
    double commandLag = 0; // seconds a command may arrive after its start
};

// A transient noise: 32 bytes in a save file.
struct NoiseEvent {
    double start = 0, duration = 0;
    int32_t x = 0, y = 0; // world noises only
    uint16_t id = 0, sound = 0;
    uint8_t level = 0, constant = 0, noiseClass = 0, extra = 0;
};

class EntityMirror final : public SimObject, public TacticalObject {
public:
    static constexpr int32_t kKindCode = 0x454E; // SimObject kind of an entity

    EntityMirror();
    ~EntityMirror() override;

    int UpdateSymbol() override;
    bool IsHighlighted() override { return m_highlight != 0 || destroyed; }
    const char* GetPlatformName() override;
    double GetSpeed() override;
    double GetCourse() override;
    // Compass bearing and horizontal distance from the own ship's entity; 0 without one.
    double GetBearingFromOwnShip() override;
    double GetRangeFromOwnShip() override;
    int GetPlatformType() override;
    uint16_t GetPlatformFlags() override;
    int GetPlatformCategory() override;
    double GetX() override;
    double GetY() override;
    double GetZ() override;
    double GetPlatformLength() override;
    int GetAlliance() override { return alliance; }
    void UpdateLabel() override;
    bool IsCarried() override { return carried != 0; }

    // The motion state at time t, with a carried entity's host position and angles added.
    MotionState StateAt(double t);
    // Loudness of the entity's transients of one class (0 or 1) at time t; expired ones go.
    int TransientNoise(double t, int noiseClass);
    // Loudness of the world's noises heard at the entity's position.
    int NearbyNoise(double t);
    void AddSensorHolder(int32_t mount, int32_t entityId) { sensorHolders.push_back({mount, entityId}); }

    int32_t id = 0;
    int32_t hostId = -1;
    const EntityRecord* entity = nullptr;
    const ObjectRecord* object = nullptr;
    const Model3DRecord* model = nullptr;
    int32_t entityIndex = -1;
    int32_t side = -1;
    int32_t alliance = 3;
    EntityMotionModel* motion = nullptr;
    double fourDoubles[4] = {};
    // The state block.
    double lowerSpeedBand = 0;
    int32_t trackNumber = -1;
    uint8_t motionStateReceived = 0, velocityReceived = 0;
    uint8_t reportToContacts = 0, collidable = 1, carried = 0, waveMotionOff = 0, emitter = 0;
    double emitterInterval = 0, emitterAccumulator = 0;
    int32_t damage = 0;
    uint8_t destroyed = 0;
    uint8_t marked = 0; // a station marked the platform's contact; the sensors report it
    int32_t damageLook = 0;
    double collisionTime = 0;
    std::vector<NoiseEvent> noises;
    std::vector<std::pair<int32_t, int32_t>> sensorHolders;
    // The scene object's named mount parts and the angles the engine last gave each.
    struct MountPart {
        double time = 0, duration = 0;
        double angles[4] = {};
    };
    std::vector<MountPart> mountParts;
    // The active sensors the engine reported, one per sensor index: the objects that live and
    // are saved with the entity, found by their sensor index.
    std::vector<std::unique_ptr<RemoteSensorState>> remoteSensors;
    RemoteSensorState* FindAttachedObject(int32_t sensorIndex);
    int32_t wakes = 0; // wakes shown (0 or 1)
    int32_t smokeTrail = 0;
};

// The platform type and the category (subtype) of an Object record; 0 and 13 without one.
int ObjectPlatformType(const ObjectRecord* object);
int ObjectCategory(const ObjectRecord* object);

// Services the mirror uses of the rest of the game, filled in by the subsystems that give them;
// null members are not called.
struct MirrorHooks {
    // value is pointer-sized: message 15623 carries (platform id << 16) | reason.
    std::function<void(int station, int message, intptr_t value)> sendStationMessage;
    std::function<void(EntityMirror&)> onTacticalObjectRemoved;
    // The navigation screen marks the symbol of a platform destroyed (damage 100) or removed
    // (deleted once the hook returns) as gone; it is told after the contacts.
    std::function<void(EntityMirror&, bool removed)> markSymbolGone;
    std::function<void(EntityMirror&, int32_t attacker, int32_t reason, int32_t damage, int32_t n)> reportEntityEvent;
    std::function<void(int32_t detecting, int32_t detected)> reportDetection;
    std::function<void(EntityMirror&, int32_t attacker)> reportAttack;
    std::function<void(int role, int message, int32_t value, int32_t value2)> playCrewVoice;
    // A sound of the world at a position (the sound manager's positioned sounds, by kind).
    std::function<void(int32_t kind, const char* name, double x, double y, double z)> playPositionedSound;
    // A mast's own sound (its database record's), by the Mast record index.
    std::function<void(int32_t mastIndex)> playMastSound;
    // The own ship's sensors of that kind process an emission (OwnShip::ProcessSensorsOfKind).
    std::function<void(double time, EntityMirror&, RemoteSensorState&, int32_t kind)> processSensorsOfKind;
    // A new entity joins the score roster (RegisterEntityForScore).
    std::function<void(EntityMirror&)> registerForScore;
    // An entity that reports to the contacts moved (EntityRecord::ReportFriendlyPosition).
    std::function<void(EntityMirror&)> reportFriendlyPosition;
    // The own ship launched a platform whose object has sensors of its own: its mounts join the
    // own ship's sensors.
    std::function<void(EntityMirror&)> registerLaunchedSensors;
    // A sensor of a platform the own ship launched changed state (the own ship's mount follows).
    std::function<void(EntityMirror&, int32_t sensorIndex, bool on)> launchedSensorState;
    // The mission's 3D world is made once the table exists and goes before it.
    std::function<void()> afterTableCreated;
    std::function<void()> beforeTableDestroyed;
    // Each engine damage (removed false, value the percent) and removal (removed true, value the
    // reason) of a platform, with the hit's source and shooter.
    std::function<void(EntityMirror&, bool removed, int32_t value, int32_t source, int32_t shooter)> reportCombat;
};
MirrorHooks& GetMirrorHooks();

// The table. CreateEntityTable takes the game's clock channel from the program's TimeManager.
void CreateEntityTable();
void DestroyEntityTable();
bool EntityTableReady();
EntityMirror* FindEntity(int32_t id);
// Takes ownership; false (entity untouched) when the id is already there.
bool InsertEntity(EntityMirror* entity);
// Out of the table without deleting it.
void RemoveEntity(EntityMirror* entity);
// Deletes every entity (their scene objects removed) and the world's noises; the table stays.
void DeleteAllEntities();
const std::map<int32_t, EntityMirror*>& EntityTable();
std::vector<NoiseEvent>& WorldNoises();
const ClockChannel* GameClockChannel();

// What the mirror is bound to: the game database (null: entities carry no records), the 3D
// world, the side table, the player's side and the own ship's platform id (0 none).
void SetMirrorDatabase(const GameDatabase* database);
const GameDatabase* MirrorDatabase();
void SetMirrorWorld(SceneWorld* world);
SceneWorld* MirrorWorld();
SideRelationTable& MirrorSides();
// Terrain and depth (null: open sea everywhere).
void SetMirrorTerrain(SolutionManagerInterface* terrain);
SolutionManagerInterface* MirrorTerrain();
void SetPlayerSide(int32_t side);
int32_t PlayerSide();
void SetOwnShipId(int32_t id);
int32_t OwnShipId();
// Whether this machine tests collisions (no session, or the session's host).
bool CollisionsHere();

// The nearest entity other than the own ship at its scene transform; typeMask 0 any type,
// bearing below 0 any bearing. False when none qualifies.
bool FindNearestEntity(double x, double y, double z, EntityMirror** out, uint32_t typeMask, double bearing);
