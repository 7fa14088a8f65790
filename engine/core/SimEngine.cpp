// The engine object, its thread and the paced main loop.
#include "engine/core/SimEngine.h"

#include <chrono>

#include "Utils/HiResClock.h"
#include "engine/core/EngineMessageTable.h"
#include "engine/core/GameMessageHandler.h"

namespace {
std::atomic<SimEngine*> g_current{nullptr};
} // namespace

SimEngine::SimEngine() : m_events(std::make_unique<EventTree>()), m_world(std::make_unique<SimWorld>(*this))
{
    const int32_t slotSize = EngineQueueSlotSize();
    m_toEngine = std::make_unique<MsgQ>(kToSimEngineSlots, slotSize, kToSimEngineMsgQName);
    m_fromEngine = std::make_unique<MsgQ>(kFromSimEngineSlots, slotSize, kFromSimEngineMsgQName);
    m_flags.running.store(true, std::memory_order_release);
    g_current.store(this, std::memory_order_release);
}

SimEngine::~SimEngine()
{
    Shutdown(false);
    SimEngine* self = this;
    g_current.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
}

SimEngine* SimEngine::Current()
{
    return g_current.load(std::memory_order_acquire);
}

bool SimEngine::StartThread()
{
    if (m_thread.joinable() || m_inTestMode)
        return false;
    // Set here, not by the thread, so a shutdown right after the start still waits for it.
    m_threadActive.store(true, std::memory_order_release);
    m_thread = std::thread(&SimEngine::ThreadMain, this);
    return true;
}

void SimEngine::ThreadMain()
{
    // Until the clock arrives the queue is all there is to wait on.
    while (m_flags.running.load(std::memory_order_acquire) && !m_flags.started.load(std::memory_order_acquire) && !SteppedClock()) {
        DispatchToEngineMessages(*this);
        if (!m_flags.started.load(std::memory_order_acquire) && !SteppedClock())
            Sleep(kWaitForStartSleep);
    }
    if (SteppedClock())
        RunSteppedLoop();
    else if (m_flags.running.load(std::memory_order_acquire))
        RunMainLoop();
    m_threadActive.store(false, std::memory_order_release);
}

void SimEngine::RunSteppedLoop()
{
    TimeManagerInterface* clock = SteppedClock();
    EngineStep step;
    while (m_flags.running.load() && clock->WaitForStep(&step)) {
        RunStep(step);
        clock->StepDone();
    }
}

void SimEngine::RunStep(const EngineStep& step)
{
    DispatchToEngineMessages(*this);
    // After the messages: a restore among them replaces the world.
    SimWorld& w = *m_world;
    if (!step.runEvents || !w.started.load(std::memory_order_acquire) || !w.running.load(std::memory_order_acquire))
        return;
    if (!m_firstPassDone)
        BeforeFirstPass();
    w.clockTime = AdvanceClock();
    w.now = w.clockTime;
    if (w.clockTime != 0.0)
        RunDueEvents(false);
    w.RemoveMarkedPlatforms();
    w.ReportNewcomers();
}

void SimEngine::Shutdown(bool stopOnly)
{
    {
        // Under the lock, so a thread about to wait cannot miss the wake-up.
        std::lock_guard<std::mutex> lock(m_wakeMutex);
        m_flags.running.store(false);
    }
    m_wake.notify_all();
    if (TimeManagerInterface* clock = SteppedClock())
        clock->ReleaseSteps();
    if (stopOnly)
        return;
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id())
        m_thread.join();
    // The game's clock is left as the engine found it: a pause the engine holds is given back.
    SetEnginePause(false);
    m_events->DeleteAll();
    m_random.reset();
    m_timeManager = nullptr;
    m_clockChannel = nullptr;
    m_steppedClock.store(nullptr);
}

void SimEngine::StartSimulation()
{
    if (m_flags.started.load(std::memory_order_acquire))
        return;
    m_flags.started.store(true, std::memory_order_release);
    if (!m_restoring && !m_worldRestored)
        m_world->PrepareWorld();
}

SimEngine::WorldParts SimEngine::SwapWorld(WorldParts parts)
{
    WorldParts previous{std::move(m_world), std::move(m_events)};
    m_world = std::move(parts.world);
    m_events = std::move(parts.events);
    return previous;
}

void SimEngine::ReplaceWorld(WorldParts parts)
{
    m_world->ClearForRestore();
    // Deleted in place, as the engine's own teardown deletes them: reset() would clear the
    // pointer before the destructors that read it.
    delete m_world.get();
    m_world.release();
    delete m_events.get();
    m_events.release();
    m_world = std::move(parts.world);
    m_events = std::move(parts.events);
}

void SimEngine::CreateRandom()
{
    m_random = std::make_unique<RandomGenerator>();
}

void SimEngine::SetupClock(TimeManagerInterface* timeManager, uint32_t counterLow, uint32_t counterHigh)
{
    m_timeManager = timeManager;
    InitHiResClock(static_cast<int64_t>((static_cast<uint64_t>(counterHigh) << 32) | counterLow));
    m_random = std::make_unique<RandomGenerator>();
    m_clockChannel = timeManager ? timeManager->AddChannel() : nullptr;
    if (timeManager && timeManager->Stepped() && !m_inTestMode) {
        // Unseeded, the generator would take the calendar time at its first draw.
        m_random->Seed(kSteppedSeed);
        m_steppedClock.store(timeManager);
        // A stop that came before the clock was published saw nothing to release.
        if (!m_flags.running.load())
            timeManager->ReleaseSteps();
    }
}

void SimEngine::SetEnginePause(bool on)
{
    if (on == m_flags.pausedByEngine.load(std::memory_order_acquire) || !m_timeManager)
        return;
    if (on) {
        m_flags.pausedByEngine.store(m_timeManager->Pause(true, false), std::memory_order_release);
    } else {
        m_timeManager->Pause(false, false);
        m_flags.pausedByEngine.store(false, std::memory_order_release);
    }
}

double SimEngine::AdvanceClock()
{
    if (!m_timeManager || !m_clockChannel)
        return 0.0;
    const int32_t n = m_timeManager->AdvanceChannel(m_clockChannel);
    if (n > 0)
        Sleep(static_cast<int64_t>(n) * 1000 - 1000);
    return m_clockChannel->totalTime;
}

void SimEngine::ResyncClock()
{
    if (m_timeManager)
        m_timeManager->Resync();
}

uint32_t SimEngine::GetTimeCompression() const
{
    // A compression below 1 would stall pacing or divide by zero.
    if (!m_clockChannel || m_clockChannel->compression < 1)
        return 1;
    return static_cast<uint32_t>(m_clockChannel->compression);
}

void SimEngine::ApplySettings(const EngineSettings& settings, int32_t nextPlatformId, std::string databaseFolder)
{
    m_settings = settings;
    m_debugOutput.store(settings.debugOutput != 0, std::memory_order_release);
    m_world->SetIdBase(nextPlatformId);
    m_world->databaseFolder = std::move(databaseFolder);
}

void SimEngine::Sleep(int64_t ms)
{
    if (m_inTestMode) {
        if (m_sleepHook)
            m_sleepHook(ms);
        return;
    }
    m_sleepsTaken.fetch_add(1, std::memory_order_acq_rel);
    if (ms <= 0) {
        std::this_thread::yield();
        return;
    }
    std::unique_lock<std::mutex> lock(m_wakeMutex);
    m_wake.wait_for(lock, std::chrono::milliseconds(ms), [this] { return !m_flags.running.load(std::memory_order_acquire); });
}

uint8_t* SimEngine::ReserveToGameSlot()
{
    for (;;) {
        if (uint8_t* slot = m_fromEngine->ReserveWrite())
            return slot;
        if (!m_flags.running.load(std::memory_order_acquire))
            return nullptr;
        Sleep(1);
    }
}

void SimEngine::BeforeFirstPass()
{
    // The clock restarts from now so the first pass does not see the set-up time. A restored
    // world goes on at the saved run's clock, which the game has set to the last bit: a new
    // reference would make a stepped clock sum its steps from another total.
    m_firstPassDone = true;
    m_world->ReportNewcomers();
    if (!m_worldRestored)
        ResyncClock();
}

void SimEngine::RunMainLoop()
{
    BeforeFirstPass();
    while (m_flags.running.load(std::memory_order_acquire)) {
        const int64_t ms = RunPass();
        if (m_flags.running.load(std::memory_order_acquire))
            Sleep(ms);
    }
}

void SimEngine::RunDueEvents(bool catchingUp)
{
    SimWorld& w = *m_world;
    ScheduledEvent* e;
    while (w.running.load(std::memory_order_acquire) && (e = m_events->Earliest()) != nullptr && w.clockTime >= e->Time()) {
        w.now = e->Time();
        m_events->Run(*e);
        if (catchingUp)
            Sleep(1);
    }
}

int64_t SimEngine::RunPass()
{
    SimWorld& w = *m_world;
    w.clockTime = AdvanceClock();
    w.now = w.clockTime;
    if (w.clockTime != 0.0) {
        const ScheduledEvent* earliest = m_events->Earliest();
        const bool catchingUp = earliest && w.clockTime - earliest->Time() > kLagThreshold;
        if (catchingUp)
            SetEnginePause(true);
        RunDueEvents(catchingUp);
    }
    w.RemoveMarkedPlatforms();
    DispatchToEngineMessages(*this);
    // A restore among the messages replaces the world.
    SimWorld& after = *m_world;
    after.ReportNewcomers();
    SetEnginePause(false);
    after.clockTime = AdvanceClock();
    return PacingSleep(m_events->Earliest(), after.clockTime, GetTimeCompression());
}

int64_t SimEngine::PacingSleep(const ScheduledEvent* earliest, double clockTime, uint32_t compression)
{
    const double d = earliest ? earliest->Time() - clockTime : kIdleStep;
    if (!(d >= 0.0) || d >= kHorizon)
        return kOutOfRangeSleep;
    const int64_t ms = static_cast<int64_t>(d * 1000.0 / static_cast<double>(compression < 1 ? 1 : compression));
    return ms < 1 ? 1 : ms;
}

int SimEngine::RunUntil(double gameTime, std::function<void(int64_t)> sleepHook, int maxPasses)
{
    if (m_thread.joinable())
        return 0;
    m_inTestMode = true;
    m_sleepHook = std::move(sleepHook);
    int passes = 0;
    if (!m_flags.started.load(std::memory_order_acquire))
        DispatchToEngineMessages(*this);
    if (m_flags.started.load(std::memory_order_acquire)) {
        if (!m_firstPassDone)
            BeforeFirstPass();
        while (m_flags.running.load(std::memory_order_acquire) && passes < maxPasses) {
            const int64_t ms = RunPass();
            ++passes;
            if (m_world->clockTime >= gameTime)
                break;
            Sleep(ms);
        }
    }
    m_sleepHook = nullptr;
    m_inTestMode = false;
    return passes;
}
