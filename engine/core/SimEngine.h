// The engine object: the queues, the world, the event tree, the game's clock, and the engine
// thread that runs the paced discrete-event loop. One instance lives between the game's connect
// and disconnect; the thread is started and stopped by explicit calls.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "Utils/RandomGenerator.h"
#include "engine/BrinemarkPublic.h"
#include "engine/core/ScheduledEvent.h"
#include "engine/core/SimWorld.h"

class SimEngine {
public:
    // Pacing constants of the main loop.
    static constexpr double kLagThreshold = 10.0;  // seconds behind before the game's clock is paused
    static constexpr double kHorizon = 5.0;         // seconds ahead beyond which the loop only naps
    static constexpr int64_t kOutOfRangeSleep = 10; // ms
    static constexpr double kIdleStep = 1.0;        // seconds of game time slept with no events
    static constexpr int64_t kWaitForStartSleep = 50; // ms between polls before the start
    static constexpr int32_t kSteppedSeed = 1;        // the generator's seed under a stepped clock

    // Creates the queues and the world and sets `running`; no thread yet. Becomes Current().
    SimEngine();
    // Shutdown(false).
    ~SimEngine();
    SimEngine(const SimEngine&) = delete;
    SimEngine& operator=(const SimEngine&) = delete;

    // The engine object that EngineLog consults; null when none exists.
    static SimEngine* Current();

    MsgQ* ToEngineQueue() const { return m_toEngine.get(); }
    MsgQ* FromEngineQueue() const { return m_fromEngine.get(); }
    SimWorld& World() { return *m_world; }
    EventTree& Events() { return *m_events; }
    RunFlags& Flags() { return m_flags; }

    // A world and the event tree its events live in: a restore reads into fresh ones and keeps
    // them only when the whole stream checked. Anything that holds World() across a restore holds
    // the world it replaced.
    struct WorldParts {
        std::unique_ptr<SimWorld> world;
        std::unique_ptr<EventTree> events;
    };
    // Puts parts in place of the engine's world and events; answers those they replace.
    WorldParts SwapWorld(WorldParts parts);
    // Empties the engine's world and events and deletes them, while the engine still points at
    // them (their teardown reaches the world through the engine), then puts parts in place.
    void ReplaceWorld(WorldParts parts);

    // Starts the engine thread: it handles the game's messages every 50 ms until the
    // simulation starts, then runs the main loop until `running` is cleared; once the game's clock
    // is stepped, it runs only the steps the game hands it. False when a thread already ran.
    bool StartThread();
    bool ThreadActive() const { return m_threadActive.load(std::memory_order_acquire); }
    // Clears `running`; unless stopOnly, also waits for the thread, releases a pause the engine
    // holds on the game's clock and deletes every event.
    void Shutdown(bool stopOnly);
    // MsgStartSim: once only.
    void StartSimulation();
    // Set while a saved simulation is being read back.
    bool Restoring() const { return m_restoring; }
    void SetRestoring(bool on = true)
    {
        m_restoring = on;
        m_world->RecheckPlatforms(); // the restore writes the platforms' flags in place
    }
    // "REASON at byte N" of the last restore that failed, for tools; empty after a good one.
    std::string lastRestoreFailure;
    // Set once a saved world replaced this one: the start does not prepare it again.
    void MarkWorldRestored()
    {
        m_worldRestored = true;
        m_world->RecheckPlatforms();
    }
    // A generator for an engine that has no clock of the game's.
    void CreateRandom();

    // The game's clock through its TimeManager.
    void SetupClock(TimeManagerInterface* timeManager, uint32_t counterLow, uint32_t counterHigh);
    TimeManagerInterface* TimeManager() const { return m_timeManager; }
    ClockChannel* Channel() const { return m_clockChannel; }
    void SetEnginePause(bool on);
    double AdvanceClock();
    void ResyncClock();
    // The channel's compression, at least 1.
    uint32_t GetTimeCompression() const;
    RandomGenerator* Random() const { return m_random.get(); }

    // MsgIni.
    void ApplySettings(const EngineSettings& settings, int32_t nextPlatformId, std::string databaseFolder);
    const EngineSettings& Settings() const { return m_settings; }
    bool DebugOutputOn() const { return m_debugOutput.load(std::memory_order_acquire); }
    int32_t NextPlatformId() const { return m_world->nextPlatformId; }

    // The main loop. BeforeFirstPass runs once; each RunPass answers the milliseconds to sleep.
    void BeforeFirstPass();
    int64_t RunPass();
    // Real time left until the next event at the given compression (at least 1 ms), 10 ms when
    // the next event is late or beyond the horizon, one idle step when there is none.
    static int64_t PacingSleep(const ScheduledEvent* earliest, double clockTime, uint32_t compression);

    // One step of a stepped clock: the waiting messages; with runEvents, once started, the first
    // pass's work, every event due at or before the clock and the newcomers' reports.
    void RunStep(const EngineStep& step);
    // The game's clock when it is stepped, else null.
    TimeManagerInterface* SteppedClock() const { return m_steppedClock.load(); }

    // Test mode: on the calling thread, handles the waiting messages until the simulation has
    // started, then runs passes until the clock reaches gameTime, the engine stops, or maxPasses
    // have run. Every sleep goes to sleepHook (null: no sleep). Answers the passes run.
    int RunUntil(double gameTime, std::function<void(int64_t)> sleepHook, int maxPasses = 1000000);

    // The engine's side of "FromSimEngineMsgQ": a free slot, waiting in 1 ms steps while the game
    // has not read; null once the engine is stopping, and the message is given up.
    uint8_t* ReserveToGameSlot();

    // The engine's sleep: a real wait that a stop cuts short, or the test hook.
    void Sleep(int64_t ms);
    // Real waits the thread has taken (tests: a stepped engine takes none).
    int64_t SleepsTaken() const { return m_sleepsTaken.load(std::memory_order_acquire); }

private:
    void ThreadMain();
    void RunMainLoop();
    void RunSteppedLoop();
    void RunDueEvents(bool catchingUp);

    std::unique_ptr<MsgQ> m_toEngine;
    std::unique_ptr<MsgQ> m_fromEngine;
    RunFlags m_flags;
    // The events before the world: the world's teardown may still reach the (empty) tree.
    std::unique_ptr<EventTree> m_events;
    std::unique_ptr<SimWorld> m_world;

    std::thread m_thread;
    std::atomic<bool> m_threadActive{false};
    std::mutex m_wakeMutex;
    std::condition_variable m_wake;
    std::function<void(int64_t)> m_sleepHook;
    bool m_inTestMode = false;
    std::atomic<int64_t> m_sleepsTaken{0};
    bool m_firstPassDone = false;

    TimeManagerInterface* m_timeManager = nullptr;
    ClockChannel* m_clockChannel = nullptr;
    // Sequentially consistent with `running`, so a stop either sees it and releases the waits,
    // or the thread sees the stop before it waits.
    std::atomic<TimeManagerInterface*> m_steppedClock{nullptr};
    std::unique_ptr<RandomGenerator> m_random;

    EngineSettings m_settings{};
    // Until MsgIni says otherwise the engine writes its debug lines, so early faults show.
    std::atomic<bool> m_debugOutput{true};
    bool m_restoring = false;
    bool m_worldRestored = false;
};
