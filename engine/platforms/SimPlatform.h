// One simulated object of the engine (submarine, ship, aircraft, weapon, decoy, ...), known
// everywhere by its 16-bit engine id. Built from its Entity and Object records; owns its motion
// controller, order lists, sensors, weapon mounts, airstrips, doctrine and route grid.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "Utils/CursorList.h"
#include "engine/core/OrderRecord.h"
#include "engine/platforms/ListedPlatforms.h"
#include "engine/platforms/Sensor.h"
#include "engine/platforms/Tactic.h"
#include "engine/platforms/Track.h"
#include "simshared/SimObject.h"
#include "simshared/motion/SpatialRegistry.h"

class SimEngine;
class AlertRecord;
class Airstrip;
class DoctrineScript;
class PathGrid;
class PlatformMotion;
class ScheduledEvent;
class SimPlatform;
class WeaponMount;
struct ObjectRecord;
struct EntityRecord;

// The platform's entry in the world's spatial registry: the model's position at the world's now.
class PlatformSpatialItem : public SpatialItem {
public:
    explicit PlatformSpatialItem(SimPlatform& p) : platform(p) { cellShift = 10; }
    void GetPosition(double& x, double& y, double& z) override;
    void GetState(MotionState& state) override;
    void PrefetchState(int step) const override;
    // A restored platform is filed under its saved cell once: asking its model for the position
    // would run its commands up to that instant, which the saved run never did.
    uint32_t CellKey(int32_t* xCell, int32_t* yCell, int32_t* zCell) override;
    bool hasSavedCell = false;
    uint32_t savedKey = 0;
    int32_t savedCell[3] = {};
    SimPlatform& platform;
};

// A noise or emission of a platform or of the world (40 bytes in the save stream).
struct Transient {
    // The level at t: the stored level while persistent, else falling linearly to 0 at the end.
    int LevelAt(double t) const
    {
        if (persistent || duration <= 0)
            return level;
        const double left = duration - (t - startTime);
        // Times from the game may be anything: a share outside [0, 1] counts as its bound.
        const double share = left / duration;
        return !(share > 0) ? 0 : share >= 1 ? level : static_cast<int>(level * share);
    }
    bool Expired(double t) const { return !persistent && startTime + duration < t; }

    double startTime = 0;
    double duration = 0;
    uint16_t id = 0;
    int16_t value = 0;
    uint8_t level = 0;
    bool persistent = false;
    bool emission = false;
    int32_t x = 0, y = 0; // world transients only
};

class SimPlatform : public TrackBase {
public:
    static constexpr int kKind = 0;
    enum Flag : uint32_t {
        kDead = 0x1,
        kEquipmentDamaged = 0x2,
        kBadlyHit = 0x4,
        kRemoved = 0x40,
        kClearOfSea = 0x80,
        kGuided = 0x100,
        kCarried = 0x400,
        kTrackedBySides = 0x2000,
        kReturning = 0x4000,
        kJamOrder = 0x20000, // holds a jamming order of its own choice
        kJammerCarrier = 0x40000,
        kEmissionControl = 0x8000,
        kRadarJammed = 0x10000, // its best radar is jammed (UpdateRadarState)
        kUserCommandRuns = 0x100000,
        kTowed = 0x200000,
        kWorks = 0x400000,
        kEngineOff = 0x800000,
        kEjecting = 0x2000000,
        kDownedPilot = 0x4000000,
        kPilotSecond = 0x8000000,
        kOnDataLink = 0x40000000,
        kPendingDoctrine = 0x80000000,
    };
    static constexpr uint32_t kEngineControlled = 0x1;
    static constexpr uint32_t kDiedSinceUpdate = 0x10; // controlFlags: set by Die, taken by the update
    static constexpr int kNoSide = 8;

    // Builds a platform of the Entity record at entityIndex under engineId (-1: the next free
    // id). Null, with a debug line, when the id is taken or outside 16 bits, the index lies
    // outside the Entity table, or the Entity names no Object record.
    static SimPlatform* Create(SimEngine& engine, int entityIndex, int32_t engineId, bool gameDriven);
    // The same, game-driven, for a restore: without the sensors and mounts of its records, which
    // the stream's own replace.
    static SimPlatform* CreateForRestore(SimEngine& engine, int entityIndex, int32_t engineId);
    ~SimPlatform() override;

    SimEngine& engine;
    uint16_t engineId = 0;
    int16_t entityIndex = -1;
    uint16_t hostId = 0;
    const ObjectRecord* objectRecord = nullptr;
    const EntityRecord* entityRecord = nullptr;
    SimPlatform* host = nullptr;

    int16_t side = kNoSide;
    int32_t significance = 0;
    uint32_t flags = 0;
    uint32_t controlFlags = 0;
    uint8_t identifiedBy[8] = {};
    double lastUpdateTime = 0;
    double doctrineHoldTime = 11.0;
    uint8_t doctrinePriority = 250;
    uint16_t formationGuide = 0;
    uint16_t formationFollower = 0;
    double stationBearing = 0, stationHeight = 0, stationRange = 0; // station on the guide
    bool replanRoute = false, replanUserOrders = false, replanMissionOrders = false; // lists hold dead orders
    uint16_t launchesLeft = 0;
    double launchTime = 0;
    double launchWindowEnd = 0;
    double searchArea[4] = {};
    int32_t missionRole = 0;
    int32_t buoysLeft = 0;
    bool announced = false;
    uint16_t strength = 1;
    uint16_t warhead = 0;
    double dwellUntil = -1.0;
    double damageCheckTime = -1.0;
    int32_t removalReason = 1;
    int32_t lastHitSource = -1;
    int32_t lastHitShooter = -1;
    int32_t launchTrackId = -1;
    int32_t launchMountId = -1;
    int32_t launchStoreIndex = -1; // the store of that mount it left: the game's weapon number
    int32_t routeOrderKind = 0, routeOrderParam = 0, routeOrderMode = 0;
    uint8_t groupWeights[7] = {};
    int32_t profileValues[5] = {};
    int32_t trailSpan = 0, trailLength = 0;

    // The doctrine the platform acts on, replaced at the update after SetPendingDoctrine.
    std::string doctrineName, pendingDoctrineName;
    std::unique_ptr<DoctrineScript> doctrine;
    std::unique_ptr<DoctrineScript> pendingDoctrine; // made (and its init run) when set
    float sourceLevel = 0; // set and read back by doctrine only

    CursorList<OrderRecord> route{true};
    CursorList<OrderRecord> userOrders{true};
    CursorList<OrderRecord> missionOrders{true};
    CursorList<OrderRecord>* currentOrders = &route;
    ListedPlatforms embarked; // the platforms aboard, in their order
    CursorList<Transient> transients{true};
    CursorList<Track> targets{false}; // contacts and targets, nearest first; not owned
    // The last entry of targets for each tracked platform id, rebuilt when the list changed
    // (DetectionHandling.cpp): a detection finds its track without walking every contact.
    struct TargetIndex {
        bool built = false;
        uint32_t revision = 0;
        std::unordered_map<int32_t, Track*> byTrackedId;
    } targetIndex;
    // targets in list order, rebuilt when the list changed: the walks of every update copy it
    // rather than chase the list's nodes through memory.
    struct TargetOrder {
        bool built = false;
        uint32_t revision = 0;
        std::vector<Track*> list;
    } targetOrder;
    const std::vector<Track*>& TargetsInOrder();
    CursorList<Sensor> sensors{true};
    PlatformSpatialItem spatialItem{*this};

    // The six arbitrated requests the motion step applies, and the copies of this step's offers.
    TacticRequest courseRequest, blendedCourseRequest, altCourseRequest, speedRequest, heightRequest, pitchRequest;
    CursorList<Tactic> tacticList{true};
    // A tactic held back for timedTacticRemaining seconds, then offered once and deleted.
    std::unique_ptr<Tactic> timedTactic;
    double timedTacticRemaining = 0;
    // The platform's side of a tactic's Complete: weighs the offer by the group's weight, offers
    // its values to the requests and files a copy (Part of the tactic's own record).
    void OfferTactic(Tactic& tactic);
    // An engaging offer registers the platform with its target track.
    void RegisterOffer(Tactic& tactic);

    // The route planner of ships and submarines; null for other types.
    std::unique_ptr<PathGrid> pathGrid;
    // A course bent away from the ground ahead (ships and submarines); others keep course.
    double ClearCourse(double course) override;
    // The ready weapons against the group in each 30-degree sector of compass bearing round the
    // platform, by each working mount's arc (and its mirrored arc); a later mount overwrites.
    void GetWeaponCoverage(int group, int32_t sectors[12]) override;

    PlatformMotion* Motion() { return m_motion.get(); }
    bool EngineControlled() const { return controlFlags & kEngineControlled; }
    int32_t Category() const;
    int32_t Type() const;
    // The host when the platform rides on one, else null.
    SimPlatform* CarryingHost() const { return (flags & kCarried) ? host : nullptr; }

    // x, y, z, speed (knots), heading, pitch, roll at the world's now; a carried platform adds
    // its host's state.
    void GetState(MotionState& state) override;
    // x and y of GetState, without the rest: what a range needs. now is the world's, which a
    // caller going through many platforms has at hand.
    void GetPlanePosition(double now, double& x, double& y);
    double GetSpeedKnots() override;
    // Asks memory ahead for what reading the state touches, in two steps of a chain: 0 the
    // platform's own fields, 1 (once those have come) its motion model.
    void PrefetchState(int step) const;

    void SetSide(int s);
    void SetRemoved(int reason);
    void SetCarried(bool on);
    void AttachToHost(SimPlatform* other);
    // Makes the named doctrine (null: none) the next one; its init runs now and again when it is
    // applied. One that names a successor in its own creation run gives way to it, up to a few
    // in a row.
    void SetPendingDoctrine(const char* name);
    void ApplyPendingDoctrine();
    void SetMissionRole(int role, bool resetAlert);
    bool HasGroupWeight(int group) const;
    OrderRecord* FindOrderById(int32_t number);
    void AppendOrder(OrderRecord* order) { userOrders.Append(order); }

    // The orders at activation: route defaults, heights clear of the ground, the heading to the
    // first point, return points, and speeds and heights shifted to the legs that fly them.
    void PrepareOrders();
    // Starts the periodic motion step and update of a platform the engine drives.
    void EnterWorld();
    // The periodic update: motion duties, trail, doctrine, the tactic list, radar state, weapon
    // summaries, air operations, jamming, the data link, contacts, the way home and the purge of
    // dead orders.
    void Update();
    // Holds the targets of this step's offers as contacts, marks the groups closed on and fires
    // chosen weapons at tracks of no known platform; a platform on the data link then forgets the
    // offers. A computer's aircraft with no weapon for any group it closes on goes home.
    void RunTacticList();
    // A computer's plane or helicopter (no jammer) whose every mount is empty and unassigned goes
    // home.
    void ReturnWhenWeaponsSpent();
    // A ship with a guide but no station on it (range 0) takes the guide's heading and speed
    // and is attached to it.
    void JoinGuideAtZeroRange();
    // Counts the timed tactic down by dt; at 0 it is offered and goes.
    void RunTimedTactic(double dt);
    // On the side's data link: a submarine near the surface, others without airstrip orders.
    void UpdateDataLink();
    // The platform's transient level at t: class 0 (noise) the sum of its levels with the world's
    // heard level, as 5 ln(sum); class 1 (emission) the strongest level. Expired ones go.
    int TransientLevel(double t, bool emission);
    // The strongest world transient heard here at t, as 5 ln(level); 0 when none.
    int WorldTransientLevel(double t);
    // One point per trailSpan / trailLength seconds into the ring of trail points, each filed in
    // the world's trail cells (the point it replaces leaves its cell).
    void RecordTrail();
    // Adds a contact: refused when lost, or already held (by track or by tracked platform). On an
    // attack route at the tracked platform it becomes a TRACK user order's target; unless seen
    // through, the doctrine's new-track event runs for it.
    bool AddTargetTrack(Track* track);
    // Engages every hostile contact it holds (identity 3 or 4), and on the data link every hostile
    // track of its side's picture: a newcomer takes up the fight its side is already in.
    void RegisterThreats();
    // Nearest first, tracks seen through behind the others: one pass from the tail per call.
    void SortTargets();
    // Drops contacts not updated for too long: unidentified after 120 s, others after 300 s,
    // a submarine's after 1200 s, all of a torpedo's after 60 s; kept ones and tracks of
    // platforms every side knows never.
    void TimeOutContacts();
    // Every contact, last to first, brought up to date between sensor reports: its estimate runs
    // on, held tactics lapse and the observers' tactics and salvo planning run every update.
    void UpdateContacts();
    Track* FindTargetEntry(uint16_t id);
    // The entry of targets nearest the tail whose tracked platform has that id, through the index.
    Track* FindOwnTrackOf(int32_t trackedId);

    // Sensors and detection handling (DetectionHandling.cpp).
    // One sensor per sensor slot of the Object record that names a record.
    void BuildSensors();
    // At entry into the world each sensor is switched as its kind starts.
    void SwitchSensorsOnEntry();
    // Nulls when no usable sensor matches; each may run inside a walk of sensors.
    Sensor* FindSensorById(int32_t id);
    Sensor* FindSensorOfKind(int32_t kind);
    // By the index of its Sensor record; by name, through the record of that name.
    Sensor* FindSensorByRecord(int32_t index);
    Sensor* FindSensorByName(const char* name);
    // Every sensor on or off; passiveOnly leaves the emitting ones as they are.
    void EnableAllSensors(bool on, bool passiveOnly);
    // Emission control: off switches active sonars and radars off; leaving it, radars come on
    // (not a submarine's).
    void SetSensorsEnabled(bool off);
    void UpdateSensorsOffFlag();
    // The reach of its best radar that is on and working, cut while jammed, and that radar's
    // band and arc; kRadarJammed when some such radar is jammed now.
    void UpdateRadarState();
    double radarRange = 0;
    int32_t radarValueA = 0, radarValueB = 0; // the best radar's frequency band
    double radarArc = 0;                       // degrees; 360 all round
    bool SideIsComputerPlayed() const;
    // A weapon or missile, or of a guided class: what its record makes it for good.
    bool WeaponByRecord() const;
    // A detection of target by this platform's sensor: finds or makes its track, identifies it,
    // wakes the doctrine and shares the track over the data link.
    void ProcessDetection(SimPlatform& target, const DetectionReport& report, Sensor* sensor);
    // Onto the side's data link (private tracks merge into the side's) or off it (private copies).
    void SetDataLink(bool on);
    // Extra loss by where depth lies among the profile values, growing with range (metres).
    int32_t ProfileLoss(double depth, double range) const;
    // Switches off for good the emitter that the track's newest report intercepted.
    void DestroyReportedEmitter(Track* track);
    void OnLinkNotify(SimObject* sender, int senderKind, int reason) override;
    // A transient of the platform with the next id (reported); answers the id.
    uint16_t StartTransient(int16_t value, uint8_t level, double duration, bool persistent, bool emission);
    void StopTransient(uint16_t id);
    // Air operations (AirOperations.cpp). Takes the platform aboard this host: it rides carried
    // at the host's position, gets a readiness record and joins embarked; the host's 5 s
    // operation starts with its first platform aboard.
    void Embark(SimPlatform* platform);
    // Off embarked; the operation stops with the last one.
    void RemoveEmbarked(SimPlatform* platform);
    // Queues an aircraft aboard for launch from a suitable airstrip: the airstrip's slot answer;
    // 0 when it is not aboard or no airstrip suits; the count of its mission orders when it has any.
    int32_t LaunchAircraft(SimPlatform* aircraft, const char* doctrineName);
    // A helicopter needs a strip flagged 0x4, others 0x2 (launch) or 0x1 (recovery); of those the
    // one holding fewest aircraft.
    Airstrip* FindLaunchAirstrip(const SimPlatform& aircraft);
    Airstrip* FindRecoveryAirstrip(const SimPlatform& aircraft);
    // The aircraft aboard of that unit type nearest the state (below it) is raised to it.
    SimPlatform* RaiseAlert(int entityIndex, int state);
    // Up to count aircraft of the category with a weight for the role go to launch readiness.
    void LaunchByRole(int category, int role, int count);
    // On an aircraft aboard: one readiness step up, within the host's room of four at Alert15 and
    // at Alert5; true when it reached launch.
    bool UpgradeAlert();
    // The host's operation for its platforms aboard: readiness timers by step seconds, launch
    // windows, then the airstrips.
    void UpdateEmbarked(double step);
    void UpdateAirstrips(double step);
    // One airstrip per airstrip index of the Object record.
    void BuildAirstrips();
    // Decoys (DecoyLaunch.cpp). A store of the Entity storeEntity put out against threat (may
    // be null): the new decoy, announced; null when this platform carries no such store or cannot
    // launch now (aboard, removed, carried, or parked on its airstrip).
    SimPlatform* LaunchDecoy(int storeEntity, SimPlatform* threat);
    // Each update of a jamming aircraft the engine plays (JamTarget.cpp): its contacts' strongest
    // working radar becomes the target of its COVER order; a target held jammed is kept.
    void SelectJamTarget();
    std::unique_ptr<AlertRecord> alertRecord;
    std::vector<std::unique_ptr<Airstrip>> airstrips;
    ScheduledEvent* opEvent = nullptr;
    int32_t alert15Count = 0, alert5Count = 0;
    // Stores the search area and puts the pattern's points at the head of into (SearchPattern.h),
    // flown at speed (knots) and height (metres); 0 orders neither.
    void StartSearchPattern(int type, double x1, double y1, double x2, double y2, CursorList<OrderRecord>* into,
                            double speed = 0, double height = 0);
    // The same at the platform's present speed and height (the game's search orders).
    void StartSearchPatternAsNow(int type, double x1, double y1, double x2, double y2, CursorList<OrderRecord>* into);
    // Damage (PlatformDamage.cpp). Loses damage points of strength (16 bits); equipment fails as
    // the strength falls past 75, 50 and 25 %, aircraft are lost or crippled, and at 0 the
    // platform dies (or goes, when carried or not a vessel). Reports when asked.
    void TakeDamage(int damage, int sourceId, bool report, int hitKind, int shooterId);
    // After the strength percentage changed by change points: when it fell past a line, mounts
    // and non-optical sensors fail (or recover) until their share matches the damage.
    void DistributeEquipmentDamage(int change);
    // The delayed check armed at 75 %: once due, the equipment is distributed again.
    void RunDelayedDamageCheck();
    // The dying sequence: the doctrine "dead", no power, sinking or falling at a random attitude.
    void Die();
    // At the first update after death, what tracks or targets the platform (others' contacts
    // of it, tactics, orders and engagements aimed at it, the mount guiding it, a detonation due
    // on it) hears of its end as of a removal. Its own contacts, parts, host and side keep it
    // until it is removed.
    void TellLinksOfDeath();
    // While ejecting: a jet's pilot leaves it; a falling pilot's parachute opens (or not).
    void Eject();
    // Ends the current order and turns the platform homewards.
    void ReleaseOrderLinks();
    // Detonates this weapon: its warhead hits the target, or without one (with area) every
    // platform within its blast on the same side of the surface; the weapon is removed.
    void Explode(SimPlatform* target, bool area, int hitKind);
    // A transient of the platform: with add, appended; without, every one of that id removed.
    void AddTransient(uint16_t id, int16_t value, double start, double duration, uint8_t level, bool persistent,
                      bool add, bool emission, bool report);

    // Weapons (WeaponChoice.cpp): one mount per launcher slot that names a record, in slot order.
    std::vector<std::unique_ptr<WeaponMount>> mounts;
    void BuildMounts();
    // The Entity index of the best weapon against the track, or -1; valueOut (may be null) gets
    // its value. category 0 takes any; forced lifts the transit, minimum range and fuel limits.
    int32_t SelectWeapon(Track* track, double* valueOut, int category, bool forced);
    // The distance at which this platform engages a target of the group with such a weapon.
    double EngagementRange(int group, double range, int category);
    // The range at which the best weapon reaches the target after its run; 0 without one.
    double AttackRange(Track* target);
    bool CanEngage(Track* track);
    // Hands the weapon to the mount whose arc covers the track, else to the nearest arc.
    bool FireAtTarget(Track* track, int32_t weaponEntity, double value, int mode);
    void UpdateWeight();
    // weaponCount and weaponReach of the group (0-3) from the working mounts; a mount that needs
    // the fire-control radar counts nothing while that radar is jammed.
    void UpdateWeaponSummary(int group);
    // The same for the four groups, with one look at the sensors and the mounts.
    void UpdateWeaponSummaries();
    // "FireBest": the best weapon fired at the track; a weapon track without a suitable weapon
    // is answered with the weapon chosen against its launcher's track. Never at a friend.
    bool FireBestAt(Track& target);
    // Whether the weapon of the entry may be used now by the mount against the track (guided
    // limit, required sensors).
    bool WeaponUsable(WeaponMount& mount, const ObjectRecord& weapon, Track& track);

    struct TrailPoint {
        int32_t time = 0, id = 0, x = 0, y = 0, z = 0;
        int32_t cellKey = 0; // the world's trail cell it is filed in
        bool used = false;
    };
    std::vector<TrailPoint> trail;
    int32_t trailOldest = 0, trailNewest = -1;

    // The platform's periodic events; deleted with it.
    ScheduledEvent* motionStepEvent = nullptr;
    ScheduledEvent* updateEvent = nullptr;

private:
    // The first usable sensor that matches value.
    Sensor* FindSensor(bool (*matches)(const Sensor&, int32_t), int32_t value);
    // UpdateWeaponSummary for the groups firstGroup to lastGroup.
    void SummarizeWeapons(int firstGroup, int lastGroup);
    SimPlatform(SimEngine& engine, int entityIndex, uint16_t engineId, bool engineControlled, bool equip);
    static SimPlatform* Make(SimEngine& engine, int entityIndex, int32_t engineId, bool gameDriven, bool equip);
    // Ships, submarines and rocks on or above the ground, aircraft clear of it.
    void PlaceAtStartHeight();
    // A platform every side knows of is a contact of the first platform of each other side.
    void ShowToEverySide();
    std::unique_ptr<PlatformMotion> m_motion;
    bool m_makingDoctrine = false, m_successorNamed = false;
    int m_removalOnEntry = 0; // removed by its doctrine's creation run, before the game heard of it
    // The trail point RecordTrail laid last and its time (-2: none; a restored trail is read
    // into a new platform).
    int32_t m_trailKept = -2, m_trailKeptTime = 0;
    std::string m_successor;
};
