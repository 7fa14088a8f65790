// The history behind one sensor display: a ring of rows in time that the owning sensor unit
// writes once per row period (background noise, then each contact). Broadband waterfall,
// narrowband tonal lines, rotating radar beam and active echo picture.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "Velmora/simclient/TimedEvent.h"
#include "stations/GameObjects.h"

class SaveStreamInterface;
class SensorUnit;
class SweepModel;

// Runs a model's row every period while its unit is on.
class SweepTimer final : public TimedEvent {
public:
    SweepTimer(SweepModel& model, double due, double period);
    ~SweepTimer() override;
    void Fire() override;
    // The unit's platform and mount, the model's place in the unit's list and the period.
    bool SaveOwner(SaveOut& o) const override;
    double period;

private:
    SweepModel* m_model;
    friend class SweepModel;
};

// Bearing bins: n x bearing / 360, truncated; indices wrap modulo n where they are used.
int32_t BearingBinOf(int32_t n, double bearing);

class SweepModel {
public:
    enum Type : int32_t { kPassive = 0, kNarrowband = 1, kRotating = 2, kPing = 3 };

    // period and rowCount as the model computes them; at least one row. startTimer false while a
    // saved game loads.
    SweepModel(SensorUnit& unit, double period, int32_t rowCount, bool startTimer);
    virtual ~SweepModel();
    SweepModel(const SweepModel&) = delete;
    SweepModel& operator=(const SweepModel&) = delete;

    virtual Type ModelType() const = 0;
    virtual void AddNoise(double, double, int, int) {}
    virtual void AddContact(double, const SensorContact&, double, double) {}
    // The first word of the model's reply: what a station hands back to remove it.
    virtual const void* Handle() const = 0;
    virtual double GetMaxRange() const { return -1.0; }
    // The type code and construction values, the base fields, the model's own fields.
    virtual void Save(SaveStreamInterface& stream) const = 0;
    virtual bool LoadRest(SaveStreamInterface& stream) = 0;

    // One period per call: true when a new row began.
    bool AdvanceRow(double t);
    void SetTimerActive(bool on);
    bool Matches(const void* handle) const { return handle && handle == Handle(); }
    SensorUnit& Unit() { return m_unit; }
    // The id the model and the reply its station holds carry.
    void Renumber(int32_t id)
    {
        SweepId = id;
        ReplyIdChanged();
    }

    int32_t Previous = 0, Oldest = 0, Newest = 0, RowCount = 1;
    double RowPeriod = 0, RowStart = 0;
    int32_t Reserved40 = 0, Reserved44 = 0, SampleCount = 0, SweepId = 0;
    SweepTimer* Timer = nullptr;
    // The station that asked for the display (0: none) and what it asked; released while the
    // station restarts on a saved block, for it to take back when it asks the same again.
    int32_t StationId = 0;
    std::array<double, 5> Asked{};
    bool Released = false;

protected:
    virtual void ReplyIdChanged() = 0;
    void SaveBase(SaveStreamInterface& stream) const;
    bool LoadBase(SaveStreamInterface& stream);
    SensorUnit& m_unit;

private:
    friend class SweepTimer;
};

class PassiveSweep final : public SweepModel {
public:
    PassiveSweep(SensorUnit& unit, double bins, double period, double history, bool startTimer);
    Type ModelType() const override { return kPassive; }
    void AddNoise(double t, double heading, int level, int kind) override;
    void AddContact(double t, const SensorContact& c, double bearing, double range) override;
    const void* Handle() const override { return Rows.data(); }
    void Save(SaveStreamInterface& stream) const override;
    bool LoadRest(SaveStreamInterface& stream) override;

    std::vector<BearingRow> Rows;
    double NoiseFloor = 0, BinCount = 360, HistoryLength = 0;
    PassiveDisplayReply reply{};

private:
    void ReplyIdChanged() override { reply.sweepId = SweepId; }
};

// One contact's tonal lines on the narrowband display.
struct NarrowbandLine {
    int32_t contactId = 0;
    int32_t objectIndex = -1;
    std::vector<double> bearings;
    std::vector<uint8_t> levels[5];
    std::vector<int32_t> frequencyIndex;
};

class NarrowbandSweep final : public SweepModel, public NarrowbandDisplayReply {
public:
    NarrowbandSweep(SensorUnit& unit, double period, double history, int32_t low, int32_t high, bool startTimer);
    Type ModelType() const override { return kNarrowband; }
    void AddNoise(double t, double heading, int level, int kind) override;
    void AddContact(double t, const SensorContact& c, double bearing, double range) override;
    const void* Handle() const override { return &Lines; }
    void Save(SaveStreamInterface& stream) const override;
    bool LoadRest(SaveStreamInterface& stream) override;

    void RenderLevels(double x, int32_t rowsBack, double span, uint8_t* out, int32_t len) override;
    void RenderLevelsAndFrequencies(double x, int32_t rowsBack, double span, int32_t* out, int32_t len) override;
    bool FindTonal(double x, int32_t* contactId, int32_t* frequency) override;

    int32_t LowLimit = 0, HighLimit = 0;
    std::vector<NarrowbandLine> Lines;
    double HistoryLength = 0;
    uint8_t NoiseLevel = 100;

private:
    void ReplyIdChanged() override { sweepId = SweepId; }
    // The row rowsBack before the newest complete one; -1 when there is none.
    int32_t RowBack(int32_t rowsBack) const;
};

class RotatingSweep final : public SweepModel {
public:
    // The unit's ping interval must be above 0 (one revolution per interval).
    RotatingSweep(SensorUnit& unit, double maxRange, double beams, bool startTimer);
    Type ModelType() const override { return kRotating; }
    void AddNoise(double t, double heading, int level, int kind) override;
    void AddContact(double t, const SensorContact& c, double bearing, double range) override;
    const void* Handle() const override { return Rows.data(); }
    void Save(SaveStreamInterface& stream) const override;
    bool LoadRest(SaveStreamInterface& stream) override;

    double RotationRate = 0, BeamWidth = 0, MaxRange = 0, RangeStep = 0;
    std::vector<RangeRow> Rows;
    double BeamBearing = 0;
    RotatingDisplayReply reply{};

private:
    void ReplyIdChanged() override { reply.sweepId = SweepId; }
};

class PingSweep final : public SweepModel {
public:
    PingSweep(SensorUnit& unit, double maxRange, double rangeRate, int32_t bins, int32_t slices, bool startTimer);
    Type ModelType() const override { return kPing; }
    void AddNoise(double t, double heading, int level, int kind) override;
    void AddContact(double t, const SensorContact& c, double bearing, double range) override;
    const void* Handle() const override { return Rows.data(); }
    double GetMaxRange() const override { return MaxRange; }
    void Save(SaveStreamInterface& stream) const override;
    bool LoadRest(SaveStreamInterface& stream) override;

    double MaxRange = 0, RangeRate = 0;
    int32_t BinCount = 360, SliceCount = 1;
    std::vector<EchoRow> Rows;
    PingDisplayReply reply{};

private:
    void ReplyIdChanged() override { reply.sweepId = SweepId; }
};

// A model read back from a save: the type code and construction values, then its fields. Null
// (and nothing more read) for a damaged section or an unknown type.
std::unique_ptr<SweepModel> LoadSweepModel(SensorUnit& unit, SaveStreamInterface& stream);

// The five tonal frequency tables of an Object record (by index): one table per tonal.
struct TonalLines {
    std::vector<int32_t> tables[5];
    bool Empty() const { return tables[0].empty(); }
};
const TonalLines* GetTonalLines(int32_t objectIndex);
// Tests give their own tables (null: the game database's).
void SetTonalLinesSource(const TonalLines* (*source)(int32_t objectIndex));
