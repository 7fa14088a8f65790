// The shared game clock: one lock serialises every change of the clock; the compression, pause
// count and flags are atomics because the engine thread reads them while the window thread sets them.
#include "Velmora/simclient/TimeManager.h"

#include <memory>

#include "Utils/HiResClock.h"
#include "platform/DebugSink.h"

namespace {
// Keeps one total of game seconds and hands it to at most two channels, whose public blocks the
// callers read. Reset comes first, then AddChannel; the clock stands still until a reference is
// set. After that AdvanceChannel on the first channel moves the total, from real milliseconds or
// from fixed steps, and the second channel copies it. The methods named Locked, and Find and
// Publish, expect the caller to hold m_lock.
std::unique_ptr<TimeManager> g_timeManager;
}

void TimeManager::SetReference(int64_t nowMs, bool restartChannels)
{
    std::lock_guard<std::mutex> lock(m_lock);
    SetReferenceLocked(nowMs, true, restartChannels);
}

// The caller holds m_lock, which a std::mutex cannot take twice on one thread. Only the inner
// channel state changes here; the public blocks show it at the next Publish.
void TimeManager::SetReferenceLocked(int64_t nowMs, bool started, bool restartChannels)
{
    // Stepped, the total counts its steps from here.
    m_steppedBase = m_totalTime;
    m_steppedGameMs = 0;
    m_reference = nowMs;
    m_started = started;
    for (Channel& c : m_channels) {
        c.reference = nowMs;
        c.started = started;
        if (restartChannels) {
            c.gameTime = m_totalTime;
            c.timeOfDay = m_timeOfDayOffset;
            c.delta = 0.0;
        }
    }
}

bool TimeManager::SetTotalTimeUnlessLocked(double seconds)
{
    if (m_totalTimeLocked.load(std::memory_order_acquire))
        return true;
    SetTotalTime(seconds);
    return true;
}

void TimeManager::SetTotalTime(double seconds)
{
    std::lock_guard<std::mutex> lock(m_lock);
    // The total has to be set before the reference, which copies it into the stepped base and the
    // channels. The jump therefore never appears as a channel step.
    m_totalTime = seconds;
    m_lastStep = 0.0;
    m_timeOfDayOffset = m_startTimeOfDay;
    SetReferenceLocked(NowLocked(), true, true);
}

TimeManager::SteppedSum TimeManager::CurrentSteppedSum() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return SteppedSum{m_steppedBase, m_steppedGameMs};
}

void TimeManager::RestoreTotalTime(double seconds, const SteppedSum* sum)
{
    // Takes and releases m_lock itself, so it must run before the lock below.
    SetTotalTime(seconds);
    std::lock_guard<std::mutex> lock(m_lock);
    // The saved sum is taken only if it gives exactly the same time: base 100 and 2500 ms fit
    // 102.5. Later steps then round as they would have without the save; otherwise counting starts
    // at seconds with 0 ms.
    if (Stepped() && sum && sum->gameMs >= 0 && sum->base + static_cast<double>(sum->gameMs) / 1000.0 == seconds) {
        m_steppedBase = sum->base;
        m_steppedGameMs = sum->gameMs;
    }
    const int32_t compression = m_compression.load(std::memory_order_acquire);
    for (int i = 0; i < m_channelCount; ++i) {
        FollowTotalLocked(m_channels[i]);
        Publish(m_channels[i], compression);
    }
}

void TimeManager::SetStartHour(int hour)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_startTimeOfDay = m_timeOfDayOffset = static_cast<double>(hour) * 3600.0;
}

ClockChannel* TimeManager::AddChannel()
{
    std::lock_guard<std::mutex> lock(m_lock);
    // Two channels per reset: the game's and the engine's. A third caller shares the last.
    const int i = m_channelCount < kChannels ? m_channelCount++ : kChannels - 1;
    Channel& c = m_channels[i];
    // Starting from 0, a channel added when the total is 50 reports a step of 50 at its first
    // follow, unless a restart copies the total first.
    c.gameTime = 0.0;
    c.delta = 0.0;
    c.timeOfDay = m_timeOfDayOffset;
    c.index = i;
    c.reference = m_reference;
    c.started = m_started;
    Publish(c, m_compression.load(std::memory_order_acquire));
    // The block lies inside the manager, so the pointer ends with DestroyTimeManager.
    return &c.pub;
}

void TimeManager::Resync()
{
    std::lock_guard<std::mutex> lock(m_lock);
    SetReferenceLocked(NowLocked(), true, true);
}

int64_t TimeManager::NowLocked() const
{
    // A stepped clock reads no clock: the reference only marks the clock as started.
    return Stepped() ? m_reference : GetHiResMilliseconds();
}

// Zero or less turns stepping off. The stepped total is built on m_steppedBase, so switching on in
// mid-run needs a Resync afterwards, or the total falls back to the old base.
void TimeManager::SetStepped(int32_t ms) { m_steppedMs.store(ms > 0 ? ms : 0, std::memory_order_release); }

bool TimeManager::HandStep(const EngineStep& step, const std::function<void()>& whileWaiting)
{
    // m_lock is not held here, so whileWaiting may call methods that take it.
    return Stepped() && m_steps.Hand(step, whileWaiting);
}

// Looks only at channels added since the last Reset; an older pointer may find nothing, and
// AdvanceChannel then leaves its block as it is.
TimeManager::Channel* TimeManager::Find(ClockChannel* channel)
{
    for (int i = 0; i < m_channelCount; ++i)
        if (&m_channels[i].pub == channel)
            return &m_channels[i];
    return nullptr;
}

void TimeManager::FollowTotalLocked(Channel& c)
{
    // The step is measured from this channel's own last time, so one that follows less often gets
    // the whole gap: from 10 to 12.5 is 2.5.
    c.delta = m_totalTime - c.gameTime;
    c.gameTime = m_totalTime;
    c.timeOfDay = m_totalTime + m_timeOfDayOffset;
}

void TimeManager::Publish(Channel& c, int32_t compression)
{
    c.pub.totalTime = c.gameTime;
    c.pub.step = c.delta;
    c.pub.timeOfDay = c.timeOfDay;
    c.pub.compression = compression;
}

// Returns 1 only for a paused clock; an unknown channel or a clock not yet started gives 0, as a
// normal advance does.
int32_t TimeManager::AdvanceChannel(ClockChannel* channel)
{
    std::lock_guard<std::mutex> lock(m_lock);
    Channel* c = Find(channel);
    if (!c)
        return 0;
    const int32_t compression = m_compression.load(std::memory_order_acquire);
    // The second channel only follows the clock.
    if (m_channelCount == kChannels && c->index == 1) {
        FollowTotalLocked(*c);
        Publish(*c, compression);
        return 0;
    }
    if (m_pauseCount.load(std::memory_order_acquire) != 0) {
        c->delta = 0.0;
        Publish(*c, compression);
        return 1;
    }
    if (!c->started)
        return 0;
    if (const int32_t ms = SteppedMs(); ms > 0) {
        const int64_t add = static_cast<int64_t>(ms) * compression;
        m_lastCompression = compression;
        const double before = m_totalTime;
        // Keeps the step between 0 and kMaxStep, in whole milliseconds.
        m_steppedGameMs += add > static_cast<int64_t>(kMaxStep * 1000) ? static_cast<int64_t>(kMaxStep * 1000) : add < 0 ? 0 : add;
        // Rebuilt from an integer sum so that rounding errors do not pile up: base 10 with one 20
        // ms step at compression 4 gives 80 ms and 10.08.
        m_totalTime = m_steppedBase + static_cast<double>(m_steppedGameMs) / 1000.0;
        m_lastStep = m_totalTime - before;
        FollowTotalLocked(*c);
        Publish(*c, compression);
        return 0;
    }
    const int64_t now = GetHiResMilliseconds();
    // A clock that went backwards adds nothing rather than a huge unsigned step.
    const int64_t elapsed = now > c->reference ? now - c->reference : 0;
    // Moves on even when the step is cut below, so time beyond kMaxStep is dropped and not caught
    // up later.
    c->reference = now;
    m_reference = now;
    m_lastCompression = compression;
    // 16 ms at compression 4 gives 0.064 seconds.
    double step = static_cast<double>(static_cast<int64_t>(compression) * elapsed) * 0.001;
    if (step > kMaxStep)
        step = kMaxStep;
    if (step < 0.0)
        step = 0.0;
    m_totalTime += step;
    m_lastStep = step;
    FollowTotalLocked(*c);
    Publish(*c, compression);
    return 0;
}

bool TimeManager::Pause(bool on, bool force)
{
    // While the engine's request stands, calls without force change nothing, whether they pause or
    // resume.
    if (m_enginePauseRequest.load(std::memory_order_acquire) && !force) {
        platform::DebugWrite("Brinemark REALLY WANTS TO PAUSE!!!\n");
        return IsPaused();
    }
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (on) {
            m_lastStep = 0.0;
            // Pauses nest: two calls with on need two without before the clock runs again.
            m_pauseCount.fetch_add(1, std::memory_order_acq_rel);
        } else if (m_pauseCount.fetch_sub(1, std::memory_order_acq_rel) <= 1) {
            // fetch_sub returns the count before the subtraction, so 1 means the last pause ended.
            // A resume without a pause would leave -1, which this sets back to 0.
            m_pauseCount.store(0, std::memory_order_release);
            // Restart the real-time reference so the paused interval is not counted.
            if (!Stepped())
                SetReferenceLocked(GetHiResMilliseconds(), true, false);
        }
    }
    return IsPaused();
}

void TimeManager::Reset(bool keepLock)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_totalTime = m_lastStep = m_timeOfDayOffset = m_startTimeOfDay = 0.0;
    m_pauseCount.store(0, std::memory_order_release);
    m_compression.store(1, std::memory_order_release);
    m_lastCompression = 1;
    m_channelCount = 0;
    // Leaves the clock not started, so AdvanceChannel adds no time until SetReference, Resync,
    // SetTotalTime or a resume starts it. The total is already zero here because the stepped base
    // is copied from it.
    SetReferenceLocked(0, false, true);
    m_enginePauseRequest.store(false, std::memory_order_release);
    m_steps.Reset();
    if (!keepLock)
        m_totalTimeLocked.store(false, std::memory_order_release);
    m_initialised.store(true, std::memory_order_release);
}

double TimeManager::GetStartTimeOfDay() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_startTimeOfDay;
}

int32_t TimeManager::ChannelCount() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_channelCount;
}

double TimeManager::TotalTime() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_totalTime;
}

double TimeManager::ChannelTime(int index) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return index >= 0 && index < m_channelCount ? m_channels[index].gameTime : 0.0;
}

double TimeManager::LastStep() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_lastStep;
}

bool CreateTimeManager()
{
    // Replaces any earlier manager, which ends the channel pointers it gave out. If the clock
    // fails to start, the new manager stays in place without a Reset.
    g_timeManager = std::make_unique<TimeManager>();
    if (!InitHiResClock())
        return false;
    g_timeManager->Reset(false);
    return g_timeManager->Initialised();
}

void DestroyTimeManager() { g_timeManager.reset(); }

// Null before CreateTimeManager and after DestroyTimeManager.
TimeManager* GetTimeManager() { return g_timeManager.get(); }
