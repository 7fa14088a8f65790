// The own submarine's masts and trailed cables: each a time-driven state machine that raises,
// lowers, holds or breaks, knows how far it is out and where its tip is, and breaks when the boat
// goes too fast, dives too steeply, backs down or rises under ice. MastManager keeps the
// mission's masts, made on first use from their database records.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <vector>

#include "simshared/motion/MotionModel.h"
#include "stations/GameObjects.h"

class SaveStreamInterface;
class SolutionManagerInterface;
class MastSpeedCheck;
class TimedEvent;
struct MastRecord;

// The record's length (feet) in whole metres, as the mast and an emitter on it stand.
int16_t MastLengthMetres(const MastRecord& r);

// What a mast reads of the boat and the world. Tests build their own.
struct MastWorld {
    // The own ship's motion state at t; false without an own ship.
    std::function<bool(double t, MotionState& out)> ownState;
    SolutionManagerInterface* terrain = nullptr;
    std::function<double()> gameTime;
    // A crew voice (role, message); a mast's own sound by its record index.
    std::function<void(int role, int message)> crewVoice;
    std::function<void(int32_t mastId)> mastSound;
    std::function<int32_t()> ownDamage;
    // A raised hull mast shows itself to the engine as a launched object (answers its launch id)
    // until it is taken back; a towed cable ordered out or in streams or stows the array.
    std::function<int32_t(int32_t launcher, int32_t kind, bool flag0, bool flag2)> launch;
    std::function<void(int32_t launchId)> recover;
    std::function<void(bool deploy)> towedArray;
};

class Mast final : public OwnShipMastInterface {
public:
    enum State : int32_t { kLowered = 0, kRaised = 1, kDamaged = 2 };
    enum Command : int32_t { kStop = 0, kLower = 1, kRaise = 2, kDamage = 3 };
    enum Kind : int32_t { kHull = 0, kTowed = 1, kFloating = 2 };

    // record null: a mast without record (id -1, every field zero).
    Mast(int32_t mastId, const MastRecord* record, const MastWorld& world);
    ~Mast() override;

    // Seconds until the commanded movement ends (0 when nothing moves).
    double SetState(double t, int32_t command, bool report);
    void SetStateNow(double t, int32_t state, bool report);
    int32_t GetState(double t, double* left) override;
    double GetExtension(double t) override;
    double GetTipHeight();
    // Moves a sensor's position onto the mast: a hull mast's head, a cable's free end.
    void CorrectPosition(double t, SensorPosition& p);
    int32_t SegmentCount(double t);
    void UpdateCable(double t);
    // Raised, or lowering with time left.
    bool IsOut(double t);
    bool Save(SaveStreamInterface& stream) const;
    bool Load(SaveStreamInterface& stream);

    void Order(double t, int32_t motion, int32_t flag) override { SetState(t, motion, flag != 0); }
    double GetHeight(double) override { return GetTipHeight(); }
    int32_t GetLength() override { return Length; }
    void GetMounting(double* x, double* y, double* z) override
    {
        *x = OffsetX, *y = OffsetY, *z = OffsetZ;
    }

    // The overspeed check after its 10 s.
    void CheckSpeed(double due);
    // A saved game's pending check, due then: the mast's check (made when it has none).
    TimedEvent* RestoreSpeedCheck(double due);
    // One frame's checks (overspeed, ice, steep dive, backing down, paying out).
    void Update(double t);

    int32_t MastId = -1;
    std::vector<SensorPosition> CablePoints; // kinds 1 and 2: Length / SegmentLength + 1 points
    double CableUpdateTime = 0;
    int32_t StateValue = kLowered;
    double EndTime = 0;
    double Extension = 0;
    int32_t ExposureLaunchId = 0;
    double FloatSpeed = 0, SinkSpeed = 0; // metres per second
    int16_t SegmentLength = 0;
    float OffsetX = 0, OffsetY = 0, OffsetZ = 0;
    int32_t MastKind = kHull;
    int16_t MaxSpeed = 0; // knots, 0 no limit
    int16_t Length = 0;   // metres
    double TravelTime = 0;
    uint8_t OnBottom = 0;
    uint8_t SpeedCheckPending = 0;
    double LastSpeedWarning = -1.0;
    char Name[24] = {};

private:
    double Now() const { return m_world.gameTime ? m_world.gameTime() : 0.0; }
    void FreezeExtension(double t);
    void Break(double t);
    // A hull mast's object for the engine: launched when it goes up, taken back when it comes
    // down or breaks.
    void Expose(bool shown);

    const MastWorld& m_world;
    MastSpeedCheck* m_speedCheck = nullptr;
    friend class MastSpeedCheck;
};

class MastManager {
public:
    explicit MastManager(MastWorld world);
    ~MastManager();

    // The mast of a database Mast record index; made (at the front) when the record exists,
    // unless a saved game loads.
    Mast* FindMast(int32_t mastId);
    Mast* FindMastByName(const char* name);
    void Update(double t);
    bool Save(SaveStreamInterface& stream) const;
    // Rebuilds the list (in the reverse order of the save); false on a damaged section.
    bool Load(SaveStreamInterface& stream);
    // A saved game's section in place of the running mission's masts: each saved mast's state goes
    // into the mast of its id (made when there is none; whoever points at a mast keeps it), the
    // list takes the save's order, so that a later save writes what the saved run did, and a mast
    // the save lacks goes. Read aside first: a damaged section changes nothing (false).
    bool Restore(const uint8_t* data, size_t size);
    const std::list<std::unique_ptr<Mast>>& Masts() const { return m_masts; }
    MastWorld& World() { return m_world; }
    // While a saved game loads FindMast makes nothing.
    bool loading = false;
    // The database the masts come from; set by the game, left null by tests that add records.
    std::function<const MastRecord*(int32_t mastId)> record;

private:
    MastWorld m_world;
    std::list<std::unique_ptr<Mast>> m_masts;
};

// The mission's mast list (null outside a mission).
MastManager* GetMastManager();
void CreateMastManager(MastWorld world);
void DestroyMastManager();
