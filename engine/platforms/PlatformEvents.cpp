// A platform's motion step and update events.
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
    Reschedule();
}
