// Contact tracks: what one owner (a platform, or a side's common picture) believes about another
// platform, built from detection reports: an estimate held inside an error band around the
// truth that the track's strength allows, an identity, and the platforms that observe it.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "engine/platforms/Sensor.h"
#include "simshared/SimObject.h"
#include "simshared/motion/MotionModel.h"

class DoctrineScript;
class SaveStreamInterface;
class SimPlatform;
class SimWorld;
class SideTracks;
class TrackEngagement;
struct EngagementCandidate;

struct PointXY;

// What tracks and platforms both answer: position and weapon summary, so doctrine and tactics
// treat a platform and a track of it alike.
class TrackBase : public SimObject {
public:
    static constexpr uint32_t kBaseBytes = 104;
    virtual void GetState(MotionState&) {}
    virtual double GetSpeedKnots() { return 0.0; }
    virtual void GetWeaponCoverage(int group, int32_t sectors[12]);
    // A course bent away from what lies ahead; unchanged but for a platform.
    virtual double ClearCourse(double course) { return course; }
    // 2D range and compass bearings between the states of both.
    double RangeTo(TrackBase& other);
    double RangeToPoint(const PointXY& point);
    double BearingSeenFrom(TrackBase& other);
    double BearingToPoint(const PointXY& point);
    bool SaveBase(SaveStreamInterface& stream, uint16_t tag) const;
    bool RestoreBase(SaveStreamInterface& stream);

    int32_t targetGroup = 0;
    int32_t weaponCount[4] = {};
    int32_t weaponCoverage[12] = {};
    double weaponReach[4] = {};
};

class Track;

// The platforms engaging a track, by engine id: a sorted array walked at every update of the
// track, which a tree's scattered nodes made slow. Its members are defined with TrackEngagement.
class EngagementTable {
public:
    using Entry = std::pair<int32_t, std::unique_ptr<TrackEngagement>>;
    using iterator = std::vector<Entry>::iterator;
    EngagementTable();
    ~EngagementTable();
    EngagementTable(const EngagementTable&) = delete;
    EngagementTable& operator=(const EngagementTable&) = delete;

    // The record of the id, made empty when there is none.
    std::unique_ptr<TrackEngagement>& operator[](int32_t id);
    iterator find(int32_t id);
    iterator erase(iterator it);
    size_t count(int32_t id) const;
    iterator begin() { return m_entries.begin(); }
    iterator end() { return m_entries.end(); }
    std::vector<Entry>::const_iterator begin() const { return m_entries.begin(); }
    std::vector<Entry>::const_iterator end() const { return m_entries.end(); }
    bool empty() const { return m_entries.empty(); }
    size_t size() const { return m_entries.size(); }
    Entry& at(size_t index) { return m_entries[index]; }

private:
    std::vector<Entry> m_entries;
};

// A track's reports, newest first, at most Track::kMaxReports of them: held oldest first in one
// block, so a track without reports allocates nothing and a copy with one allocates once (a
// double-ended queue allocates two blocks for every track, reports or not).
class TrackReports {
public:
    bool empty() const { return m_oldestFirst.empty(); }
    size_t size() const { return m_oldestFirst.size(); }
    const DetectionReport& front() const { return m_oldestFirst.back(); }
    // Newest at the front, oldest at the back.
    void push_front(const DetectionReport& r) { m_oldestFirst.push_back(r); }
    void push_back(const DetectionReport& r) { m_oldestFirst.insert(m_oldestFirst.begin(), r); }
    void pop_back() { m_oldestFirst.erase(m_oldestFirst.begin()); }
    // Newest first.
    std::vector<DetectionReport>::const_reverse_iterator begin() const { return m_oldestFirst.rbegin(); }
    std::vector<DetectionReport>::const_reverse_iterator end() const { return m_oldestFirst.rend(); }

private:
    std::vector<DetectionReport> m_oldestFirst;
};

// One platform's record on a track: its turn count, heading and the doctrine it runs on it.
struct TrackObserver {
    uint16_t platformId = 0;
    uint16_t turnCount = 0;
    double lastHeading = 0;
    uint32_t sensorBits = 0;
    SimPlatform* platform = nullptr;
    std::unique_ptr<DoctrineScript> doctrine;
    Track* track = nullptr;
};

class Track : public TrackBase {
public:
    static constexpr int kKind = 2;
    static constexpr int kMaxReports = 10;
    static constexpr double kBearingOnlyRange = 36576.0;
    enum Flag : uint32_t {
        kNew = 0x1,
        kLost = 0x4,
        kSideLinked = 0x8,
        kIdentified = 0x10,
        kSeenThrough = 0x20, // a decoy or companion the observer does not attack
        kKept = 0x40,        // never timed out
    };

    // From the first report of an owner's sensor.
    Track(SimPlatform* owner, SimPlatform* tracked, const DetectionReport& report);
    // A copy for another picture: same owner and tracked platform, the newest report only.
    explicit Track(Track& other);
    // A track of the platform (linked), or of a position when tracked is null, at time.
    Track(SimPlatform* tracked, double time);
    // Tells its links while the track's own fields still stand, then the observers' "losttrack".
    ~Track() override;
    void OnLinkNotify(SimObject* sender, int senderKind, int reason) override;
    // The tracked platform's true state (stored as the estimate); a lost track's estimate
    // dead-reckoned to now without storing it, so repeated reads agree.
    void GetState(MotionState& state) override;
    double GetSpeedKnots() override { return speed; }
    void GetWeaponCoverage(int group, int32_t sectors[12]) override;

    void AddReport(const DetectionReport& report, const Sensor* sensor);
    void Update();
    TrackObserver& GetObserverRecord(SimPlatform& platform);
    TrackObserver* FindObserver(uint16_t platformId);
    // Gives the platform's observer record a doctrine of that name (null: none) and runs its init
    // once; a tactic that init chooses stands instead. The old one is deleted either way (at the
    // end of its run when it is the one choosing), so replace changes nothing.
    void ApplyTactic(SimPlatform& platform, const char* name, bool replace);
    DoctrineScript* ObserverDoctrine(SimPlatform& platform);
    // The update's work for the platform's observer record, when it has one: a submarine counts
    // its turns, the record's doctrine runs on the track, the side classifies it.
    void RunObserverDoctrine(SimPlatform& platform);
    // Runs "losttrack" of the platform's doctrine and its observer doctrine, then drops the record.
    void RemoveObserver(SimPlatform& platform);
    // RemoveObserver, then the platform's engagement record goes and its side's rank of the track.
    void RemovePlatform(SimPlatform& platform);
    // True when the platform observes or engages the track.
    bool Watches(const SimPlatform& platform);
    void SetDoctrinePriority(TrackObserver& observer);

    void MarkLost();
    double Age(double now) const { return now - lastReportAt; }
    bool HasReportOfKind(int kind) const;
    double GetCourse() const { return course; }
    const DetectionReport* Newest() const { return reports.empty() ? nullptr : &reports.front(); }

    // Engagement planning (TrackEngagement.cpp).
    bool RegisterEngagement(SimPlatform& platform, int priority, int force, int32_t weaponIndex);
    void OnWeaponLaunched(SimPlatform& platform, SimPlatform& weapon);
    // A weapon launched at this track is gone: the in-flight tallies drop.
    void OnWeaponGone(const SimPlatform& weapon);
    // Plans the salvo of every registered platform and fires; candidates is an empty list the
    // caller gives (at most four entries stay for a side the computer plays).
    void Evaluate(std::vector<EngagementCandidate>& candidates, int side);
    EngagementTable engagements;

    bool SaveState(SaveStreamInterface& stream, uint16_t tag) const;
    // Owner and tracked platform are found by id in the world; false on a stream that ends or
    // holds values no track can have.
    bool RestoreState(SaveStreamInterface& stream, uint16_t tag, SimWorld& world);

    double createdAt = 0;
    int32_t trackId = 0;
    uint32_t flags = 0;
    int32_t identifiedSide = -1; // -1 not identified
    uint32_t seenBits = 0;
    int32_t assignedWarhead = 0, inFlightWarhead = 0, assignedCount = 0, inFlightCount = 0;
    uint8_t salvoComplete = 0;
    double holdUntil = -1.0;
    double lastUpdateAt = -1.0;
    double firstSeenAt = 0;
    double lastReportAt = 0;
    double maxSensorRange = 0;
    int32_t identity = 0; // 0-1 unknown, 2 assumed friendly, 3 assumed hostile, 4 hostile, 5 friendly
    int32_t category = 6;
    uint8_t strength = 0;
    int32_t lastWeaponCategory = 15;
    double headingAtLastTurn = 0;
    double x = 0, y = 0, z = 0, speed = 0, course = 0, pitch = 0, roll = 0;
    bool lost = false;
    // How many side pictures hold it, and the one that does when it is known to be the only
    // one (SideTracks keeps both): most tracks are in none or one, and answer without a search.
    uint8_t sidePictures = 0;
    const SideTracks* onlyPicture = nullptr;
    SimPlatform* owner = nullptr;
    SimPlatform* tracked = nullptr;
    Track* parent = nullptr;
    TrackReports reports; // newest first
    std::map<uint16_t, TrackObserver> observers;
    uint8_t sideFlags[8] = {};
    // The track it was copied from, as a restore read it (what it follows, its holder's side and
    // id); the world's restore links it once every track is back.
    bool restoreParent = false;
    int32_t restoreIds[3] = {-1, -1, -1};

private:
    static constexpr int kMaxTacticChain = 8;
    // Deletes a doctrine that left its observer record, unless it is running (then its run does).
    static void DropDoctrine(std::unique_ptr<DoctrineScript> doctrine);
    SimWorld* World() const;
    void Integrate(const MotionState& truth, double trueSpeed);
    void RunObserver(uint16_t key);
    int m_tacticChain = 0;
    bool m_closing = false;
};

// An engine trace line of the track's event ("new", "identity", "lost", "shared") when the world
// has a trace.
void TraceTrack(Track& track, const char* event);
int32_t GetNextTrackId();
void SetNextTrackId(int32_t id);
// A submarine observer's doctrine priority for a track at this 2D range: 200 at contact, 0 at
// 50 km and beyond.
int DoctrinePriorityForRange(double range);
// The speed a first report without one gives a track of the category (knots; -1 keeps it).
double DefaultTrackSpeed(int32_t category);
