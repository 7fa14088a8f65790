// The engine's one world: its run flags, the simulation time, what the game handed over in its
// start-up messages, the platforms (by id and in order of addition), the passive world objects,
// the world's transients, the spatial registry and what the game sent ahead of its own platforms.
#pragma once
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Utils/CursorList.h"
#include "engine/BrinemarkPublic.h"
#include "engine/platforms/SideCommand.h"
#include "engine/platforms/SideTracks.h"
#include "engine/platforms/SimPlatform.h"
#include "engine/platforms/Tactic.h"
#include "simshared/GameDatabaseRecords.h"
#include "simshared/SideRelation.h"
#include "simshared/motion/SpatialRegistry.h"

class SimEngine;
class DoctrineInterpreter;
struct PlatformList;
class WorldObjectRecord;

// What the game sent for a platform of its own before announcing it.
struct PendingPlatformState {
    bool hasState = false;
    MsgSetMotionState heldState{};
    bool hasVelocity = false;
    MsgSetVelocity heldVelocity{};
    bool hasCommand = false;
    MsgRemoteState heldCommand{};
};

// Run flags, shared between the engine thread and the game's thread. The engine keeps them: a
// restore replaces the world while the game's thread may be stopping the engine.
struct RunFlags {
    std::atomic<bool> running{false};        // the engine thread may run; cleared to stop it
    std::atomic<bool> started{false};        // the simulation has been started
    std::atomic<bool> pausedByEngine{false}; // the engine holds a pause on the game's clock
};

class SimWorld {
public:
    explicit SimWorld(SimEngine& engine);
    ~SimWorld();
    SimWorld(const SimWorld&) = delete;
    SimWorld& operator=(const SimWorld&) = delete;

    SimEngine& engine;

    // The engine's run flags (RunFlags).
    std::atomic<bool>& running;
    std::atomic<bool>& started;
    std::atomic<bool>& pausedByEngine;
    bool destroying = false;

    double clockTime = 0.0; // the clock channel's time at the start of the pass
    double now = 0.0;       // the due time of the event being run, else clockTime

    // The game database tables, read in place and never written.
    DatabaseTableRef objects{}, launchers{}, sensors{}, airstrips{}, entities{}, profiles{};
    DatabaseTable<ObjectRecord> ObjectTable() const { return Table<ObjectRecord>(objects); }
    DatabaseTable<EntityRecord> EntityTable() const { return Table<EntityRecord>(entities); }
    DatabaseTable<SensorRecord> SensorTable() const { return Table<SensorRecord>(sensors); }
    DatabaseTable<LauncherRecord> LauncherTable() const { return Table<LauncherRecord>(launchers); }
    DatabaseTable<AirstripRecord> AirstripTable() const { return Table<AirstripRecord>(airstrips); }
    DatabaseTable<ProfileRecord> ProfileTable() const { return Table<ProfileRecord>(profiles); }

    SolutionManagerInterface* terrain = nullptr;
    FeaturePointSourceInterface* shorePoints = nullptr;
    FeaturePointSourceInterface* icePoints = nullptr;
    SoundSpeedProfileInterface* oceanEnvironment = nullptr;
    SideRelationTable sideRelations;
    std::string databaseFolder;
    double motionDefaults[4] = {0.25, 1.0, 0.0, 0.0}; // the first: every platform's first step interval

    // Engine ids the engine gives its own platforms: the next free one at or above the base.
    int32_t idBase = 0;
    int32_t nextPlatformId = 0;
    void SetIdBase(int32_t base);
    // -1 when every id from the base up is taken.
    int32_t AllocatePlatformId();

    // The world's tactics in their fixed order; the first carries the doctrine words' orders.
    std::vector<std::unique_ptr<Tactic>> tactics;
    Tactic& DoctrineCommand() { return *tactics.front(); }
    static constexpr int kTacticCount = 23;

    // Compiles and runs every doctrine of the world; made at first use.
    DoctrineInterpreter& Doctrine();

    WorldSpatialRegistry registry;
    std::map<uint16_t, SimPlatform*> platformsById; // every platform that exists
    // Files the platform under its id, in the map and in the array FindPlatform reads (every
    // engagement of every track asks for its platform at each update); Unfile takes only the
    // platform's own entry.
    void FilePlatform(SimPlatform& p);
    void UnfilePlatform(SimPlatform& p);
    std::map<int32_t, PendingPlatformState> pending;
    CursorList<SimPlatform> platforms{true};         // in the world, in order of addition
    // The platforms as a flat copy in list order, rebuilt when the list changed: sensor sweeps
    // walk it instead of the list (Sensor.cpp).
    struct PlatformSnapshot {
        bool built = false;
        uint32_t revision = 0;
        std::shared_ptr<PlatformList> list; // Sensor.h
        // Whether every platform of the list is on oneSide (SetSide unbuilds the snapshot).
        bool allOnOneSide = false;
        int16_t oneSide = 0;
    } platformSnapshot;
    std::vector<MsgCreatePlatform> worldObjects;     // passive objects waiting to be reported
    std::vector<Transient> transients;               // the world's own
    std::vector<std::unique_ptr<WorldObjectRecord>> airObjects; // air traffic flows
    // Weapon mounts by their unique id; each new mount takes the counter plus 1 (saved with the
    // world). The mounts enter and leave the table themselves.
    std::map<int32_t, SimObject*> weaponMounts;
    int32_t mountIdCounter = 0;
    SideTracks sideTracks[8];                        // each side's common picture
    // Each side's commander (after the pictures: it lets go of its platforms first).
    std::unique_ptr<SideCommand> sideCommands[8];
    SideCommand* Side(int side) { return side >= 0 && side < 8 ? sideCommands[side].get() : nullptr; }
    int32_t sideUpdating = -1; // the side whose update is running, for its trace lines
    // Platforms that may steer on a track's updates (SimPlatform::WeaponByRecord), counted as they
    // are made and deleted, and whether a restored platform carries the guided flag without its
    // record giving it: with neither, a track's update has nobody to tell.
    int32_t weaponPlatforms = 0;
    bool guidedBeyondRecords = false;
    bool MayHoldWeapons() const { return weaponPlatforms > 0 || guidedBeyondRecords; }
    // Engine-side trace lines (detections, tracks) for tools; not set in the game.
    std::function<void(const char*)> trace;

    // Transient ids: from 1000 up, wrapping from 65535 back to 1000.
    uint16_t NextTransientId()
    {
        const uint16_t id = m_nextTransientId;
        m_nextTransientId = m_nextTransientId == 0xFFFF ? 1000 : static_cast<uint16_t>(m_nextTransientId + 1);
        return id;
    }

    // The next transient id, read and set by the save.
    uint16_t PeekTransientId() const { return m_nextTransientId; }
    void SetNextTransientId(uint16_t id) { m_nextTransientId = id < 1000 ? 1000 : id; }
    // Empties the world for a restore: events, platforms, side pictures and commanders, world
    // objects and transients go; tables, terrain, settings and the tactics stay.
    void ClearForRestore();
    // A restore's fresh world takes from the one it is to replace what a save does not carry:
    // the tables, terrain, ocean, side relations, ids' base, database folder, the doctrine
    // interpreter's limits and the user command's sub-tactics (their ids name them in requests).
    void TakeUnsavedFrom(const SimWorld& from);

    // A platform by id; one marked for removal counts as absent unless a restore runs.
    SimPlatform* FindPlatform(int32_t id) const;
    bool AddPlatform(SimPlatform* platform, bool announce);
    // With report, tells the game first and stops when that fails.
    bool RemovePlatform(SimPlatform* platform, bool report);
    // Deletes a platform whether or not it is in the world.
    void DeletePlatform(SimPlatform* platform);
    // Removes, with a report, every platform marked for removal.
    void RemoveMarkedPlatforms();
    // At the start: every platform enters the world and the game hears of those it does not know.
    void PrepareWorld();
    // The heights of a platform's route points kept in reach of its type: swimmers above the
    // bottom and not above the surface, ships on the surface or a shoal, aircraft above the ground.
    void LimitRouteHeights(SimPlatform& platform);
    // Reports the passive objects still waiting, and announces the platforms the game does not know.
    void ReportNewcomers();
    // The next pass looks through the list again for marked and unannounced platforms: called by
    // whatever marks a platform or rewrites platforms in place (a restore). Linking and unlinking
    // need no call: the list's revision says so.
    void RecheckPlatforms()
    {
        m_removalWalk.settled = m_newcomerWalk.settled = false;
        platformSnapshot.built = false;
    }

    int FindEntityByName(std::string_view name) const;
    const ObjectRecord* FindObjectById(int16_t id) const;
    int FindSensorRecord(std::string_view name, const SensorRecord** record = nullptr) const;

    // The key of the trail cell holding (x, y): cells of 1024 by 2048 metres.
    static int32_t TrailCellKey(double x, double y);
    // The platforms' trail points by cell: the platform's id and the point's place in its trail.
    struct TrailEntry {
        uint16_t platformId;
        int32_t index;
    };
    std::map<int32_t, std::vector<TrailEntry>> trailCells;
    // Files a point of p's trail under its cell key; unfiling takes it out, and an empty cell goes.
    void FileTrailPoint(const SimPlatform& p, int32_t index);
    void UnfileTrailPoint(const SimPlatform& p, int32_t index);
    // A heading along the trail point nearest (x, y) in its cell, among those within 15.24 m of
    // height z: towards the next point (or the platform, from its newest), with the height there.
    // A turn of over 135 degrees (over 60 one time in five) takes the point before instead when
    // that is an older point in use; without it the result is false. False, writing nothing,
    // without a cell, a point or the platform that laid it. The trail of the platform asking
    // (asker, 0 none) is never followed: from its own newest point it would steer at itself.
    bool FindTrailHeading(double& heading, double& height, double x, double y, double z, uint16_t asker = 0);
    // The categories the spatial registry holds.
    static bool Registered(int32_t category);

private:
    // By engine id, filed with platformsById: pages of 256 ids made as ids are filed, so a
    // world (each restore builds one) clears only the pages it uses, not all 65,536 slots.
    static constexpr int kSlotPageBits = 8;
    std::unique_ptr<SimPlatform*[]> m_platformSlots[0x10000 >> kSlotPageBits];
    uint16_t m_nextTransientId = 1000;
    std::unique_ptr<DoctrineInterpreter> m_doctrine;
    // A walk of the platforms that last left nothing to do, at the list's revision then: every
    // pass would otherwise walk a thousand platforms twice to find nothing.
    struct SettledWalk {
        bool settled = false;
        uint32_t revision = 0;
        bool Holds(uint32_t now) const { return settled && revision == now; }
    };
    SettledWalk m_removalWalk, m_newcomerWalk;
    template <typename Record>
    static DatabaseTable<Record> Table(const DatabaseTableRef& ref)
    {
        return DatabaseTable<Record>(static_cast<const Record*>(ref.records), ref.count);
    }
};
