// The events of a platform: the periodic motion step and update of one the engine drives, which
// the platform owns and deletes when it goes, and a delayed detonation on it, linked to it.
#pragma once
#include "engine/core/ScheduledEvent.h"
#include "simshared/SimObject.h"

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

// Destroys its platform when it comes due, with the value as the hit's source id (type 14). Linked
// to the platform: it goes when the platform tells its links that it is destroyed or has died.
class DelayedDamageEvent final : public ScheduledEvent, public SimObject {
public:
    static constexpr int32_t kType = 14;
    static constexpr int kKind = 14;
    DelayedDamageEvent(EventTree& tree, double time, SimPlatform& platform, int32_t value);
    ~DelayedDamageEvent() override;
    void Execute() override;
    bool Save(SaveStreamInterface& stream, uint16_t tag) override;
    void OnLinkNotify(SimObject* sender, int senderKind, int reason) override;

private:
    SimPlatform* m_platform;
    int32_t m_value;
};
