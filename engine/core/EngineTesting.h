// Test doubles for the engine: the game-owned objects it calls (a clock whose game time the test
// sets, a recording ocean environment and save stream), events that record when they ran, and
// the start-up messages tests send, and a terrain drawn by the test.
#pragma once
#include <atomic>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "engine/BrinemarkPublic.h"
#include "engine/core/GameDatabaseBuilder.h"
#include "engine/core/GameMessageHandler.h"
#include "engine/core/ScheduledEvent.h"
#include "engine/core/SimEngine.h"
#include "simshared/EngineServices.h"
#include "simshared/StepHandshake.h"

// Game time is what the test last set; a pause freezes it as the real manager does.
class FakeTimeManager final : public TimeManagerInterface {
public:
    explicit FakeTimeManager(int32_t compression = 1) : m_compression(compression) {}

    void SetTime(double t) { m_time.store(t); }
    void AddTime(double seconds) { m_time.store(m_time.load() + seconds); }
    double GameTime() const { return m_time.load(); }
    void SetCompression(int32_t c) { m_compression.store(c); }
    int PauseCount() const { return m_pauseCount.load(); }
    int Advances() const { return m_advances.load(); }
    int Resyncs() const { return m_resyncs.load(); }
    int ChannelsTaken() const { return m_channelsTaken.load(); }
    std::vector<std::string> Calls() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_calls;
    }
    void Note(const std::string& call) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_calls.push_back(call);
    }

    ClockChannel* AddChannel() override
    {
        ++m_channelsTaken;
        Note("AddChannel");
        m_channel = ClockChannel{};
        m_channel.compression = m_compression.load();
        return &m_channel;
    }
    void Resync() override { ++m_resyncs; }
    int32_t AdvanceChannel(ClockChannel* channel) override
    {
        ++m_advances;
        channel->compression = m_compression.load();
        if (m_pauseCount.load() > 0) {
            channel->step = 0.0;
            return 1;
        }
        const double t = m_time.load();
        channel->step = t - channel->totalTime;
        channel->totalTime = t;
        return 0;
    }
    bool Pause(bool on, bool) override
    {
        Note(on ? "Pause(on)" : "Pause(off)");
        if (on)
            ++m_pauseCount;
        else if (m_pauseCount.load() > 0)
            --m_pauseCount;
        return m_pauseCount.load() > 0;
    }

    // Stepped: the test hands the steps (the game time moves to each step's time first).
    void SetStepped(bool on) { m_stepped.store(on); }
    bool Stepped() const override { return m_stepped.load(); }
    bool WaitForStep(EngineStep* step) override { return m_steps.Wait(step); }
    void StepDone() override { m_steps.Done(); }
    void ReleaseSteps() override { m_steps.Release(); }
    bool HandStep(double time, const std::function<void()>& whileWaiting = nullptr, bool runEvents = true)
    {
        SetTime(time);
        return m_steps.Hand(EngineStep{time, runEvents}, whileWaiting);
    }

private:
    std::atomic<double> m_time{0.0};
    std::atomic<int32_t> m_compression;
    std::atomic<int> m_pauseCount{0}, m_advances{0}, m_resyncs{0}, m_channelsTaken{0};
    std::atomic<bool> m_stepped{false};
    StepHandshake m_steps;
    ClockChannel m_channel;
    mutable std::mutex m_mutex;
    mutable std::vector<std::string> m_calls;
};

class FakeOcean final : public SoundSpeedProfileInterface {
public:
    // Answers of ToggleStorm in turn; true once the list is used up.
    explicit FakeOcean(std::vector<bool> answers = {}) : m_answers(std::move(answers)) {}
    int toggles = 0;
    int32_t PropagationType() const override { return 1; }
    uint8_t SeaState() const override { return 3; }
    uint8_t EnvironmentByte() const override { return 1; }
    double SonicLayerDepth() const override { return 0.0; }
    int32_t LossFactor() const override { return 2; }
    double AmbientNoise() const override { return 15.0; }
    bool ToggleStorm() override
    {
        size_t i = static_cast<size_t>(toggles++);
        return i < m_answers.size() ? m_answers[i] : true;
    }

private:
    std::vector<bool> m_answers;
};

// Sea 500 m deep with whatever ground the test draws, under 'ice' metres of ice; 'unknown' marks
// where the terrain has no answer.
class DrawnSea : public SolutionManagerInterface {
public:
    std::function<double(double, double)> ground = [](double, double) { return -500.0; };
    std::function<bool(double, double)> unknown = [](double, double) { return false; };
    double ice = 0;
    bool GetTerrainAt(double x, double y, int, double* e, double* i, int32_t* t, double* h) override
    {
        if (unknown(x, y))
            return false;
        if (e)
            *e = ground(x, y);
        if (i)
            *i = ice;
        if (t)
            *t = 0;
        if (h)
            *h = 0;
        return true;
    }
    bool GetTerrainAtDefault(double x, double y, double* e, int) override
    {
        if (e)
            *e = ground(x, y);
        return !unknown(x, y);
    }
    double GetGroundHeight(double x, double y) override { return unknown(x, y) ? -1 : ground(x, y); }
    void GetGridBounds(double* x, double* y) override { *x = *y = 1e7; }
};

class RecordingStream final : public SaveStreamInterface {
public:
    std::vector<uint8_t> bytes;
    int32_t Read(void*, uint32_t) override { return 0; }
    int32_t Write(const void* buffer, uint32_t n) override
    {
        const uint8_t* b = static_cast<const uint8_t*>(buffer);
        bytes.insert(bytes.end(), b, b + n);
        return 1;
    }
};

// What ran, at which simulation time, in which order; shared by the events of one test.
struct RunLog {
    struct Entry {
        std::string label;
        double now;
        double clockTime;
    };
    mutable std::mutex mutex;
    std::vector<Entry> entries;
    void Add(std::string label, double now, double clockTime)
    {
        std::lock_guard<std::mutex> lock(mutex);
        entries.push_back({std::move(label), now, clockTime});
    }
    std::vector<Entry> Copy() const
    {
        std::lock_guard<std::mutex> lock(mutex);
        return entries;
    }
    std::vector<std::string> Labels() const
    {
        std::vector<std::string> out;
        for (const Entry& e : Copy())
            out.push_back(e.label);
        return out;
    }
};

// Runs once: records itself and deletes itself, optionally scheduling a follower first.
class OneShotEvent final : public ScheduledEvent {
public:
    using Hook = void (*)(OneShotEvent&);
    OneShotEvent(EventTree& tree, double time, std::string label, RunLog& log, const double* now, const double* clockTime,
                 Hook hook = nullptr)
        : ScheduledEvent(tree, 100, time), m_label(std::move(label)), m_log(log), m_now(now), m_clock(clockTime), m_hook(hook)
    {
    }
    void Execute() override
    {
        m_log.Add(m_label, *m_now, *m_clock);
        if (m_hook)
            m_hook(*this);
        delete this;
    }
    RunLog& Log() const { return m_log; }
    const double* NowPtr() const { return m_now; }
    const double* ClockPtr() const { return m_clock; }

private:
    std::string m_label;
    RunLog& m_log;
    const double* m_now;
    const double* m_clock;
    Hook m_hook;
};

inline MsgIni MakeIni(uint8_t debugOutput)
{
    MsgIni m{};
    m.idBase = 4000;
    m.blockCount = 8;
    m.blockSize = 2000;
    m.databaseFolder = "data/db";
    m.settings.debugOutput = debugOutput;
    return m;
}

inline MsgTimeManager MakeTimeManagerMsg(TimeManagerInterface* tm)
{
    MsgTimeManager m{};
    m.timeManager = tm;
    return m;
}

// What a test engine reads before its first platform: the settings, then the database.
inline void StartEngineWith(SimEngine& engine, GameDatabaseBuilder& db)
{
    WriteEngineMsg(*engine.ToEngineQueue(), MakeIni(0));
    WriteEngineMsg(*engine.ToEngineQueue(), db.Addresses());
    DispatchToEngineMessages(engine);
}

// The same with the game's clock (which brings the random source) and a terrain.
inline void StartEngineOnTerrain(SimEngine& engine, GameDatabaseBuilder& db, TimeManagerInterface& clock,
                                 SolutionManagerInterface& terrain)
{
    MsgQ& q = *engine.ToEngineQueue();
    WriteEngineMsg(q, MakeIni(0));
    WriteEngineMsg(q, MakeTimeManagerMsg(&clock));
    WriteEngineMsg(q, db.Addresses());
    MsgWorldAddress world{};
    world.terrain = &terrain;
    WriteEngineMsg(q, world);
    DispatchToEngineMessages(engine);
}

// Platform i of the benchmarks' thousand: ships and submarines by turns on a 40-wide grid 2.5 km
// apart, each at a drawn speed and heading.
template <typename Rng>
MsgCreatePlatform BenchFleetPlatform(int i, int16_t ship, int16_t sub, Rng& rng)
{
    MsgCreatePlatform m{};
    m.header.id = i + 1;
    m.entityIndex = i % 2 ? ship : sub;
    m.flags = kCreateSimulated;
    m.x = (i % 40) * 2500.0;
    m.y = (i / 40) * 2500.0;
    m.depthFeet = i % 2 ? 0 : -300;
    m.speedKnots = static_cast<uint16_t>(5 + rng.Next() % 15);
    m.heading = static_cast<uint16_t>(rng.Next() % 360);
    m.launchTimeOrGuide = -1;
    return m;
}

// A test engine run on its game clock: the simulation started, run to a game time with the clock
// following each pass, and the game's queue drained (each record to onRecord when given).
class EngineClockRun {
public:
    using RecordSink = std::function<void(const uint8_t* record, size_t size)>;
    EngineClockRun(SimEngine& engine, FakeTimeManager& clock, RecordSink onRecord = {})
        : m_engine(engine), m_clock(clock), m_onRecord(std::move(onRecord))
    {
    }
    void Start()
    {
        WriteEngineMsg(*m_engine.ToEngineQueue(), MsgStartSim{});
        RunTo(0.0);
    }
    void RunTo(double t)
    {
        m_engine.RunUntil(t, [this](int64_t ms) {
            Drain();
            m_clock.AddTime(static_cast<double>(ms) * 0.001);
        });
        Drain();
    }
    void Drain()
    {
        MsgQ& q = *m_engine.FromEngineQueue();
        while (const uint8_t* slot = q.PeekRead()) {
            if (m_onRecord)
                m_onRecord(slot, EngineMsgSize(slot, q.SlotSize()));
            q.ReleaseRead();
        }
    }

private:
    SimEngine& m_engine;
    FakeTimeManager& m_clock;
    RecordSink m_onRecord;
};
