// One sensor mount of the own ship (or of an object it launched): the shared mount physics plus
// what the stations see: on/off and ping state, the timer of its detection passes, the mast it
// sits on, its contacts, its trackers and the display sweeps that stations draw.
#pragma once
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <utility>
#include <vector>

#include "Velmora/simclient/ContactManager.h"
#include "Velmora/simclient/TimedEvent.h"
#include "simshared/SensorBase.h"
#include "stations/GameObjects.h"

class EntityMirror;
class Mast;
class SensorUnit;
class SweepModel;
struct RemoteSensorState;
struct SensorRecord;
struct MastRecord;
struct ProfileRecord;
class SaveOut;
class SaveIn;

// The game's world as a sensor unit sees it. Tests build their own.
struct SensorWorld {
    // Every platform the pass looks at, the own ship's included.
    std::function<void(const std::function<void(EntityMirror&)>&)> forEachEntity;
    std::function<EntityMirror*(int32_t id)> findEntity;
    std::function<double()> gameTime;
    std::function<double(double x)> random; // the game's values in [0, x)
    SensorOcean ocean;                      // refreshed from the profile before use
    std::function<void(SensorOcean&)> readOcean;
    std::function<Mast*(int32_t mastId)> findMast;
    ContactManager* contacts = nullptr;
    std::function<void(int role, int message, int32_t value)> crewVoice;
    // Tells the engine an emitting sensor changed state, and where a fixed one lies (whole metres;
    // 0, 0, 0 for a sensor that moves with its carrier).
    std::function<void(bool on, double t, double interval, int32_t entityId, int32_t sensorIndex, int32_t x, int32_t y, int32_t z)>
        sensorControl;
    std::function<const SensorRecord*(int32_t index)> sensorRecord;
    // A Mast record by index, for another platform's emitter on a mast (no mast is made for it).
    std::function<const MastRecord*(int32_t index)> mastRecord;
    // A Profile record by index; null looks in the mirror's database.
    std::function<const ProfileRecord*(int32_t index)> profileRecord;
    // A ping heard: its sound at the emitter (volume 0 up to maxPingVolume); null plays nothing.
    std::function<void(const char* name, double x, double y, double z, int32_t volume)> pingSound;
    int32_t maxPingVolume = 0;
    // Drops the contact track of a letter and number (relayed); filled by the contact tracks.
    std::function<void(uint8_t letter, uint8_t number)> dropTrack;
    // The own ship's platform id and its lower speed band.
    int32_t ownId = 0;
    double ownSpeedBand = 0;
};
SensorWorld& GetSensorWorld();

// The sound of an intercepted ping: by the emitter's platform type (8 weapon, 2 surface ship,
// 1 submarine), louder the nearer it is inside the listener's curve range.
struct PingSound {
    const char* name = "ping";
    int32_t volume = 0;
};
PingSound PingSoundOf(int32_t platformType, double range, uint32_t curveRange, int32_t maxVolume);

// Runs a unit's detection passes every ping interval while the unit is on.
class PingTimer final : public TimedEvent {
public:
    PingTimer(SensorUnit& unit, double due, double interval);
    ~PingTimer() override;
    void Fire() override;
    // The unit's platform, its mount and the interval.
    bool SaveOwner(SaveOut& o) const override;
    double interval;

private:
    SensorUnit* m_unit;
    friend class SensorUnit;
};

// A unit's contact records: a list, so that each keeps its address. Every change of who is in it
// moves its generation, by which the unit's index by id knows to build itself again (a count
// alone misses a list emptied and filled to the same size).
class SensorContactRecords {
public:
    using List = std::list<SensorContact>;
    SensorContactRecords() = default;
    SensorContactRecords(const SensorContactRecords&) = delete;
    // Taking another's generation could match an index built on this one: a new list is a change.
    SensorContactRecords& operator=(const SensorContactRecords&) = delete;
    SensorContactRecords& operator=(List&& list)
    {
        m_list = std::move(list);
        ++m_generation;
        return *this;
    }
    List::iterator begin() { return m_list.begin(); }
    List::iterator end() { return m_list.end(); }
    List::const_iterator begin() const { return m_list.begin(); }
    List::const_iterator end() const { return m_list.end(); }
    size_t size() const { return m_list.size(); }
    bool empty() const { return m_list.empty(); }
    SensorContact& front() { return m_list.front(); }
    SensorContact& back() { return m_list.back(); }
    const SensorContact& front() const { return m_list.front(); }
    const SensorContact& back() const { return m_list.back(); }
    void clear()
    {
        m_list.clear();
        ++m_generation;
    }
    void push_back(const SensorContact& c)
    {
        m_list.push_back(c);
        ++m_generation;
    }
    List::iterator erase(List::const_iterator at)
    {
        ++m_generation;
        return m_list.erase(at);
    }
    template <class Pred>
    size_t remove_if(Pred pred)
    {
        const size_t n = m_list.remove_if(pred);
        if (n > 0)
            ++m_generation;
        return n;
    }
    uint64_t Generation() const { return m_generation; }

private:
    List m_list;
    uint64_t m_generation = 0;
};

class SensorUnit : public SensorBase, public SensorContactList, public SensorUnitView {
public:
    enum PingStateValue : int32_t { kIdle = 0, kOnePing = 1, kContinuous = 2 };
    // The sensor kind that hears other platforms' active sonars and seekers.
    static constexpr int32_t kActiveInterceptKind = 2;

    // entity: the platform carrying the mount; mount 0..14 from its Object record, 15 the data
    // link. loading: a saved game is being restored (no timers, no records read).
    SensorUnit(EntityMirror* entity, int32_t mount, bool loading = false);
    ~SensorUnit() override;
    SensorUnit(const SensorUnit&) = delete;
    SensorUnit& operator=(const SensorUnit&) = delete;

    virtual void SetActive(bool on);
    virtual bool DetectionPass(double t);
    virtual void SweepTick(SweepModel& model, double t);
    void SetPingState(int32_t state);
    bool IsOperational(double t);
    // An emission of another platform's sensor reaches this unit.
    void InterceptEmission(double t, EntityMirror& emitter, RemoteSensorState& state);

    PassiveDisplayReply* AddPassiveSweep(double bins, double period, double history);
    NarrowbandDisplayReply* AddNarrowbandSweep(double period, double history, int32_t band);
    RotatingDisplayReply* AddRotatingSweep(double maxRange, double beams);
    PingDisplayReply* AddPingSweep(double maxRange, double rangeRate, int32_t bins, int32_t slices);
    TrackerTableReply* GetTrackerTable();
    SweepModel* FindSweep(int32_t sweepId);
    // Every sweep whose rows (the first word of its reply) are handle.
    void RemoveSweeps(const void* handle);
    // Every sweep the station asked for is released; released sweeps go.
    void ReleaseStationSweeps(int32_t stationId);
    void RemoveReleasedSweeps();
    void AssignTracker(int32_t index, double t, double a, double b, int32_t c);

    // A contact is gone with its target.
    void ForgetTarget(int32_t entityId);
    // A station's mark: the contact manager takes the unit's current detection of the platform as
    // a contact at time t, and the detection keeps the contact's number. False when the unit holds
    // no detection of it or no contact manager listens.
    bool ReportContact(int32_t entityId, double t, int32_t observer);
    bool SaveUnit(SaveStreamInterface& stream) const;
    bool LoadUnit(SaveStreamInterface& stream);
    // The unit as a running mission has it, for a saved game that goes on exactly: the sensor's
    // fields, its pings and clock, its contacts, its display ids. RestoreRunning takes them into
    // this unit, which keeps its timer, display models and channels (the stations and the tree
    // hold them); false, changing nothing, when the bytes do not read.
    // attach false only reads: a unit without channels takes none from the contacts.
    bool SaveRunning(SaveStreamInterface& stream) const;
    bool RestoreRunning(SaveStreamInterface& stream, bool attach = true);

    // SensorContactList
    SensorContact* FindById(int32_t id) override;
    SensorContact* FindBest(double bearing, double range, int32_t classification, int32_t level, int32_t bearingTolerance,
                            int32_t rangeTolerance) override;
    uint8_t GetTrackBytes(double bearing, double range, int32_t classification, int32_t level, int32_t bearingTolerance,
                          int32_t rangeTolerance, uint8_t* slot) override;
    int32_t GetContactId(double bearing, double range, int32_t classification, int32_t level, int32_t bearingTolerance,
                         int32_t rangeTolerance) override;
    int32_t GetFrequency(double bearing, double range, int32_t classification, int32_t level, int32_t bearingTolerance,
                         int32_t rangeTolerance) override;
    int32_t ContactCount() override { return static_cast<int32_t>(Contacts.size()); }
    SensorContact* ContactAt(int32_t index) override;
    // SensorUnitView
    int32_t SensorKind() const override { return kind; }
    bool IsActive() const override { return on != 0; }
    SensorContactList& ContactList() override { return *this; }

    // The own noise and the ambient level for this unit at t (0-100 each).
    int OwnNoise(double t, bool inPass);
    int Ambient(bool inPass) const;
    // Moves the mount to its carrier's state at t, and onto its mast; false when the mast is in.
    bool FollowCarrier(double t, bool& onBottom);
    double Random(double x) const;
    int32_t EntityId() const;

    EntityMirror* Entity = nullptr;
    PingTimer* Timer = nullptr;
    Mast* MountMast = nullptr;
    int32_t PingState = kContinuous;
    double LastPingTime = 0;
    double PingInterval = 0;
    uint16_t PingCount = 0;
    double CreatedTime = 0;
    double MinRowPeriod = 0;
    SensorContactRecords Contacts;
    SensorTracker** Trackers = nullptr;
    int32_t TrackerCount = 0;
    uint8_t TrackerGroup = 0;
    uint8_t IdGroup = 0;
    ContactManager::Table* IdTable = nullptr;
    int16_t MountIndex = 0;
    int32_t NextSweepId = 0;
    std::list<std::unique_ptr<SweepModel>> Sweeps;
    double gameTime = 0; // the time the replies point stations to
    // Each frame: an off unit has no timers to move its clock, yet the stations read it as the
    // game's (a clock that stands still looks like a paused game to them).
    void FollowGameClock(double t)
    {
        if (!on)
            gameTime = t;
    }

protected:
    // s: the target's motion state at t, as the pass found it.
    void AddOrUpdateContact(double t, EntityMirror& target, const MotionState& s, SensorContact& record, int noiseLevel);
    // The detection to the contact manager under the unit's letter, with the contact's number back.
    void ReportToContacts(SensorContact& c, double t, int32_t observer);
    void Attach(SweepModel* model);

private:
    // Contacts by id: a pass looks every platform up, most of them missing, so the index is an
    // open-addressed table of a power of two of slots (a null contact is an empty slot) holding
    // m_indexed records. It covers the list while the list is at m_indexedGeneration; first of
    // an id wins.
    std::vector<std::pair<int32_t, SensorContact*>> m_index;
    size_t m_indexed = 0;
    uint64_t m_indexedGeneration = ~uint64_t{0};
    void IndexContact(SensorContact& c);
    void RebuildIndex();
    void DropIndex() { m_indexedGeneration = Contacts.Generation() - 1; }
    SensorContact* FindIndexed(int32_t id);
    SensorContact& AppendContact(const SensorContact& record);

    std::unique_ptr<TrackerTableReply> m_trackerReply;
    std::vector<int32_t> m_warned; // torpedoes already reported
};

// The data link of mount 15: refreshes the positions of the own side's platforms.
class ExtraSensorUnit final : public SensorUnit {
public:
    ExtraSensorUnit(EntityMirror* entity, bool loading = false);
    bool DetectionPass(double t) override;
    void SetActive(bool on) override;
};
