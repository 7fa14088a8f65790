// The periodic events of a platform the engine drives: its motion step and its update. The
// platform owns them and deletes them when it goes.
#pragma once
#include "engine/core/ScheduledEvent.h"

class SimPlatform;

class MotionStepEvent final : public ScheduledEvent {
public:
    static constexpr int32_t kType = 1;
    MotionStepEvent(EventTree& tree, double time, SimPlatform& platform);
    // The platform forgets it (shutdown deletes events before platforms).
    ~MotionStepEvent() override;
    // The step at this time, then again after the platform's step interval.
    void Execute() override;
    bool Save(SaveStreamInterface& stream, uint16_t tag) override;

private:
    SimPlatform& m_platform;
};

class PlatformUpdateEvent final : public ScheduledEvent {
public:
    static constexpr int32_t kType = 2;
    PlatformUpdateEvent(EventTree& tree, double time, SimPlatform& platform);
    ~PlatformUpdateEvent() override;
    // Announces a platform the game does not know, updates it, removes it (with a report) when
    // it is marked, else runs again a second later (a step interval with fixed stepping).
    void Execute() override;
    bool Save(SaveStreamInterface& stream, uint16_t tag) override;

private:
    SimPlatform& m_platform;
};
