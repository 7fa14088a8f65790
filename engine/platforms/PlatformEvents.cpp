// A platform's motion step and update events, and a delayed detonation on it.
#include "engine/platforms/PlatformEvents.h"

#include "engine/core/MessagesToGame.h"
#include "engine/core/SimEngine.h"
#include "engine/platforms/PlatformMotion.h"
#include "engine/platforms/SimPlatform.h"

MotionStepEvent::MotionStepEvent(EventTree& tree, double time, SimPlatform& platform)
    : ScheduledEvent(tree, kType, time), m_platform(platform)
{
}

MotionStepEvent::~MotionStepEvent()
{
    if (m_platform.motionStepEvent == this)
        m_platform.motionStepEvent = nullptr;
}

void MotionStepEvent::Execute()
{
    PlatformMotion& motion = *m_platform.Motion();
    motion.Step(Time());
    SetTime(Time() + motion.stepInterval);
    Reschedule();
}

PlatformUpdateEvent::PlatformUpdateEvent(EventTree& tree, double time, SimPlatform& platform)
    : ScheduledEvent(tree, kType, time), m_platform(platform)
{
}

PlatformUpdateEvent::~PlatformUpdateEvent()
{
    if (m_platform.updateEvent == this)
        m_platform.updateEvent = nullptr;
}

void PlatformUpdateEvent::Execute()
{
    SimPlatform& p = m_platform;
    if (!p.announced)
        p.announced = AnnouncePlatform(p);
    p.Update();
    if (p.flags & SimPlatform::kRemoved) {
        // Removing the platform deletes this event with it: nothing of it is touched after.
        p.engine.World().RemovePlatform(&p, p.announced && p.EngineControlled());
        return;
    }
    const PlatformMotion& motion = *p.Motion();
    SetTime(Time() + (motion.fixedStepping ? motion.stepInterval : 1.0));
    if (!Reschedule())
        return;
    if ((p.flags & SimPlatform::kDead) && (p.controlFlags & SimPlatform::kDiedSinceUpdate)) {
        // Died since the last update: what tracks or targets it hears of its end now, and from
        // now on the engine steps and updates the hull afresh.
        p.controlFlags &= ~SimPlatform::kDiedSinceUpdate;
        p.TellLinksOfDeath();
        const double now = p.engine.World().now;
        SetTime(now + 1.0);
        Insert();
        delete p.motionStepEvent;
        p.motionStepEvent = new MotionStepEvent(p.engine.Events(), now + motion.stepInterval, p);
    }
}

namespace {

// The platform's id, the target field of both periodic events.
bool SavePlatformEventTarget(uint8_t out[2], const SimPlatform& platform)
{
    out[0] = static_cast<uint8_t>(platform.engineId);
    out[1] = static_cast<uint8_t>(platform.engineId >> 8);
    return true;
}

} // namespace

bool MotionStepEvent::Save(SaveStreamInterface& stream, uint16_t tag)
{
    uint8_t target[2];
    SavePlatformEventTarget(target, m_platform);
    return SaveRecord(stream, true, target, sizeof target, tag);
}

bool PlatformUpdateEvent::Save(SaveStreamInterface& stream, uint16_t tag)
{
    uint8_t target[2];
    SavePlatformEventTarget(target, m_platform);
    return SaveRecord(stream, true, target, sizeof target, tag);
}

DelayedDamageEvent::DelayedDamageEvent(EventTree& tree, double time, SimPlatform& platform, int32_t value)
    : ScheduledEvent(tree, kType, time), m_platform(&platform), m_value(value)
{
    m_kind = kKind;
    Link(&platform);
}

DelayedDamageEvent::~DelayedDamageEvent()
{
    // Its own going is nothing the platform needs to hear of.
    if (m_platform)
        SimObject::Unlink(m_platform);
}

void DelayedDamageEvent::Execute()
{
    SimPlatform* p = m_platform;
    const auto source = static_cast<uint16_t>(m_value);
    // Gone before the damage: the death it brings tells the platform's links, this one among them.
    delete this;
    p->TakeDamage(p->strength, source, true, 0, 0);
}

bool DelayedDamageEvent::Save(SaveStreamInterface& stream, uint16_t tag)
{
    uint8_t target[2 + 4];
    SavePlatformEventTarget(target, *m_platform);
    for (int i = 0; i < 4; ++i)
        target[2 + i] = static_cast<uint8_t>(static_cast<uint32_t>(m_value) >> (8 * i));
    return SaveRecord(stream, true, target, sizeof target, tag);
}

void DelayedDamageEvent::OnLinkNotify(SimObject* sender, int senderKind, int reason)
{
    SimObject::OnLinkNotify(sender, senderKind, reason);
    if (reason == kReasonDestroyed && sender == m_platform && senderKind == SimPlatform::kKind) {
        m_platform = nullptr;
        delete this;
    }
}
