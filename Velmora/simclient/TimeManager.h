// The game clock that the game and the engine share: integer time compression over real time,
// the total game time and time of day, pause requests, and two clock channels (the game's first,
// the engine's second) through which each side advances and reads the clock.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>

#include "simshared/EngineServices.h"
#include "simshared/StepHandshake.h"

class TimeManager final : public TimeManagerInterface {
public:
    static constexpr double kMaxStep = 300.0; // seconds one advance may add
    static constexpr int kChannels = 2;

    // Not initialised until Reset.
    TimeManager() = default;
    TimeManager(const TimeManager&) = delete;
    TimeManager& operator=(const TimeManager&) = delete;

    // Real-time reference = nowMs for the manager and its channels; restartChannels also puts
    // every channel's time back on the total time (seen by a channel's reader at its next advance).
    void SetReference(int64_t nowMs, bool restartChannels);
    void SetEnginePauseRequest(bool on) { m_enginePauseRequest.store(on, std::memory_order_release); }
    void LockTotalTime() { m_totalTimeLocked.store(true, std::memory_order_release); }
    // True and nothing changed when the time is locked; else SetTotalTime.
    bool SetTotalTimeUnlessLocked(double seconds);
    void SetTotalTime(double seconds);
    // What a stepped clock sums: the total it counts from (set at each new reference) and the
    // game milliseconds since.
    struct SteppedSum {
        double base = 0.0;
        int64_t gameMs = 0;
    };
    SteppedSum CurrentSteppedSum() const;
    // A saved game's clock, read by every channel at once. A stepped clock given the saved run's
    // sum (when it makes the total) goes on adding to it, so that its totals are those of the
    // saved run to the last bit.
    void RestoreTotalTime(double seconds, const SteppedSum* sum);
    void SetStartHour(int hour);
    ClockChannel* AddChannel() override;
    void Resync() override;
    void SetTimeCompression(int32_t factor) { m_compression.exchange(factor, std::memory_order_acq_rel); }
    int32_t AdvanceChannel(ClockChannel* channel) override;
    bool Pause(bool on, bool force) override;
    bool IsPaused() const { return m_pauseCount.load(std::memory_order_acquire) > 0; }
    void Reset(bool keepLock);
    double GetStartTimeOfDay() const;

    // Stepped (ms above 0, kept by Reset): each unpaused advance of the game's channel adds exactly
    // ms x compression / 1000 s and no clock is read; the engine runs only the steps handed to it.
    void SetStepped(int32_t ms);
    int32_t SteppedMs() const { return m_steppedMs.load(std::memory_order_acquire); }
    bool Stepped() const override { return SteppedMs() > 0; }
    // Game side: hands the engine a step to that game time and waits for it, calling whileWaiting
    // meanwhile; false when no engine takes steps.
    bool HandStep(const EngineStep& step, const std::function<void()>& whileWaiting);
    // Game side: true once an engine takes steps (waiting for its first, bounded); false when
    // the clock is not stepped, none came or it stopped.
    bool EngineTakesSteps(const std::function<void()>& whileWaiting) { return Stepped() && m_steps.AwaitEngine(whileWaiting); }
    bool WaitForStep(EngineStep* step) override { return m_steps.Wait(step); }
    void StepDone() override { m_steps.Done(); }
    void ReleaseSteps() override { m_steps.Release(); }

    bool Initialised() const { return m_initialised.load(std::memory_order_acquire); }
    int32_t TimeCompression() const { return m_compression.load(std::memory_order_acquire); }
    int32_t PauseCount() const { return m_pauseCount.load(std::memory_order_acquire); }
    int32_t ChannelCount() const;
    double TotalTime() const;
    double LastStep() const;
    // A channel's game time as of its last advance, read under the lock (any thread).
    double ChannelTime(int index) const;

private:
    // What the manager keeps of a channel; `pub` is the record its reader holds, written only by
    // AddChannel and AdvanceChannel of that channel, so each reader owns its record's bytes.
    struct Channel {
        ClockChannel pub;
        int64_t reference = 0;
        bool started = false; // a reference was set from a real clock reading
        double gameTime = 0.0;
        double timeOfDay = 0.0;
        double delta = 0.0;
        int32_t index = 0;
    };

    void SetReferenceLocked(int64_t nowMs, bool started, bool restartChannels);
    int64_t NowLocked() const;
    void FollowTotalLocked(Channel& c);
    static void Publish(Channel& c, int32_t compression);
    Channel* Find(ClockChannel* channel);

    mutable std::mutex m_lock;
    double m_totalTime = 0.0;
    double m_lastStep = 0.0;
    double m_timeOfDayOffset = 0.0;
    double m_startTimeOfDay = 0.0;
    int64_t m_reference = 0;
    bool m_started = false;
    // Stepped: game milliseconds added since the total was last set, so the total stays a whole
    // number of milliseconds past it however many frames pass.
    int64_t m_steppedGameMs = 0;
    double m_steppedBase = 0.0;
    std::atomic<int32_t> m_steppedMs{0};
    StepHandshake m_steps;
    int32_t m_lastCompression = 1;
    int32_t m_channelCount = 0;
    Channel m_channels[kChannels];
    std::atomic<int32_t> m_compression{1};
    std::atomic<int32_t> m_pauseCount{0};
    std::atomic<bool> m_totalTimeLocked{false};
    std::atomic<bool> m_enginePauseRequest{false};
    std::atomic<bool> m_initialised{false};
};

// The program's one manager. Create starts the high-resolution clock and resets the manager;
// false when there is no clock.
bool CreateTimeManager();
void DestroyTimeManager();
TimeManager* GetTimeManager();
