// The doctrine words that act: steering, speed and height orders offered through the world's
// doctrine command, engagement, sensors, air operations and the control of the doctrine itself.
#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/core/DoctrineWords.h"
#include "engine/core/EngineLog.h"
#include "engine/core/EngineUtilities.h"
#include "engine/core/MessagesToGame.h"
#include "engine/core/SimEngine.h"
#include "engine/core/SimWorld.h"
#include "engine/platforms/PlatformEvents.h"
#include "engine/platforms/PlatformMotion.h"
#include "engine/platforms/Tactic.h"
#include "engine/platforms/TacticKinds.h"
#include "engine/platforms/TrackEngagement.h"
#include "platform/NumericCast.h"
#include "simshared/NavMath.h"

namespace {

using Ctx = ScriptRunContext;
using Stack = ScriptStack;

// A word's argument, or nothing when the run faulted or the value is not a finite number: no
// NaN course, speed or expiry reaches the arbitration.
bool Finite(Stack& s, double& v)
{
    v = s.Pop();
    return !s.Faulted() && std::isfinite(v);
}

SimPlatform* Own(Ctx& c) { return Doctrine(c).own; }

// Own heading and the target's bearing from own (0 without a target).
double TargetBearingOrZero(Ctx& c)
{
    DoctrineRunContext& d = Doctrine(c);
    return d.target ? TargetBearing(*d.own, *d.target) : 0.0;
}

void OrderCourse(Ctx& c, double course, bool reduce)
{
    if (!std::isfinite(course))
        return;
    DoctrineRunContext& d = Doctrine(c);
    DoctrineOrderCourse(*d.own, d.target, reduce ? std::fmod(course, 360.0) : course);
}

void SetCrs(Ctx& c, Stack& s)
{
    double v;
    if (Finite(s, v) && Own(c))
        OrderCourse(c, v, false);
}
void SteerTo(Ctx& c, Stack&)
{
    if (Own(c))
        OrderCourse(c, TargetBearingOrZero(c), false);
}
void SteerAway(Ctx& c, Stack&)
{
    if (Own(c))
        OrderCourse(c, TargetBearingOrZero(c) + 180, true);
}
// Target to starboard when it lies clockwise of own heading.
bool ToStarboard(SimPlatform& own, double b) { return AngleDiff(OwnState(own).heading, b) > 0; }
void SteerAbeam(Ctx& c, Stack&)
{
    if (!Own(c))
        return;
    const double b = TargetBearingOrZero(c);
    OrderCourse(c, ToStarboard(*Own(c), b) ? b + 270 : b + 90, true);
}
void SteerOblique(Ctx& c, Stack& s)
{
    double a;
    if (!Finite(s, a) || !Own(c))
        return;
    const double b = TargetBearingOrZero(c);
    OrderCourse(c, ToStarboard(*Own(c), b) ? b + a : b - a + 360, true);
}
void SteerEvasive(Ctx& c, Stack&)
{
    if (!Own(c) || !Own(c)->engine.Random())
        return;
    OrderCourse(c, TargetBearingOrZero(c) + 150 + RandomScaled(*Own(c)->engine.Random(), 60), true);
}
void SteerXY(Ctx& c, Stack& s)
{
    double dy, dx;
    if (Finite(s, dy) && Finite(s, dx) && Own(c))
        OrderCourse(c, BearingTo(dx, dy), false);
}
void Intercept(Ctx& c, Stack&)
{
    DoctrineRunContext& d = Doctrine(c);
    if (!d.own || !d.target || !d.own->Motion())
        return;
    const MotionState t = TargetState(*d.target);
    OrderCourse(c, PursuitCourse(TargetBearing(*d.own, *d.target), TargetRange(*d.own, *d.target),
                                 d.own->Motion()->orderedSpeed, t.heading, t.speed), false);
}
void Snake(Ctx& c, Stack& s)
{
    double course;
    if (!Finite(s, course) || !Own(c))
        return;
    const double t = Own(c)->engine.World().now;
    const double ordered = std::fmod(course + 45.0 * std::sin(2.0 * t * M_PI / 180.0) + 360.0, 360.0);
    OrderCourse(c, ordered, false);
    EngineLog("Snake Crs %03d\n", platform::ToInt32(ordered));
}
void Circle(Ctx& c, Stack&)
{
    if (Own(c))
        OrderCourse(c, OwnState(*Own(c)).heading + 15, true);
}
// "Launch" takes a name and does nothing with it: aircraft go through "LaunchWithLoadout".
void ConsumeOne(Ctx&, Stack& s) { s.Pop(); }

void SetSpd(Ctx& c, Stack& s)
{
    double v;
    if (Finite(s, v) && Own(c))
        DoctrineOrderSpeed(*Own(c), Doctrine(c).target, v);
}
void SetAlt(Ctx& c, Stack& s)
{
    double feet;
    SimPlatform* own = Own(c);
    if (!Finite(s, feet) || !own)
        return;
    double h = feet * (1.0 / 3.0) * 0.9144;
    if (own->Type() == kTypeSub && own->Motion())
        h += own->Motion()->draught + 0.5;
    DoctrineOrderAltitude(*own, Doctrine(c).target, h);
}
void SetAltLayer(Ctx& c, Stack&)
{
    SimPlatform* own = Own(c);
    SoundSpeedProfileInterface* ocean = own ? own->engine.World().oceanEnvironment : nullptr;
    if (ocean)
        DoctrineOrderAltitude(*own, Doctrine(c).target, ocean->SonicLayerDepth() - 30.48);
}
// The world's doctrine command armed for an order of own platform that the helpers do not give.
Tactic& ArmDoctrineCommand(Ctx& c, int32_t blend, int32_t action)
{
    SimPlatform& own = *Own(c);
    Tactic& t = own.engine.World().DoctrineCommand();
    t.Activate(&own, Doctrine(c).target, blend);
    t.activePriority = own.doctrinePriority;
    t.holdTime = own.doctrineHoldTime;
    t.action = action;
    return t;
}
void SetPitch(Ctx& c, Stack& s)
{
    double p;
    SimPlatform* own = Own(c);
    if (!Finite(s, p) || !own)
        return;
    Tactic& t = ArmDoctrineCommand(c, 0, Tactic::kActionSteer);
    t.verticalValue = platform::ToInt32(p);
    t.requestFlags |= Tactic::kOffersVertical | Tactic::kClimbAngle;
    t.Complete(*own);
}
void SetSrcLevel(Ctx& c, Stack& s)
{
    const double x = s.Pop();
    if (!s.Faulted() && Own(c))
        Own(c)->sourceLevel = static_cast<float>(x);
}
// Along a trail near own: course and height towards its next point, stepping at the fixed interval.
void WakeFollow(Ctx& c, Stack&)
{
    DoctrineRunContext& d = Doctrine(c);
    if (!d.own || !d.own->Motion())
        return;
    const MotionState o = OwnState(*d.own);
    double heading = o.heading, height = 0;
    if (!d.own->engine.World().FindTrailHeading(heading, height, o.x, o.y, std::fabs(o.z) < 1e-10 ? 0.0 : o.z,
                                                 d.own->engineId))
        return;
    DoctrineOrderCourse(*d.own, d.target, heading);
    DoctrineOrderAltitude(*d.own, d.target, height == 0 ? -2.0 : height);
    d.own->Motion()->fixedStepping = true;
}
void TacticCenter(Ctx& c, Stack&)
{
    DoctrineRunContext& d = Doctrine(c);
    if (!d.own)
        return;
    const MotionState p = d.target ? TargetState(*d.target) : OwnState(*d.own);
    d.own->StartSearchPattern(2, p.x - 10000, p.y - 10000, p.x + 10000, p.y + 10000, &d.own->userOrders);
}

void Identify(Ctx& c, Stack& s)
{
    const char* name = s.Text(s.Pop());
    Track* t = Doctrine(c).target;
    if (!s.Faulted() && t)
        t->identity = TargetClassFromName(name ? name : "");
}
// The target's engagement planning with an empty candidate list of its own.
void PlanEngagement(Ctx& c)
{
    Track* target = Doctrine(c).target;
    if (!target || !Own(c))
        return;
    std::vector<EngagementCandidate> candidates;
    target->Evaluate(candidates, Own(c)->side);
}
// The attack with a named weapon: own offers the engagement through the world's attack tactic, at
// its priority and under own's group weights, then the target plans.
void Attack(Ctx& c, Stack& s)
{
    const char* name = s.Text(s.Pop());
    SimPlatform* own = Own(c);
    if (s.Faulted() || !name || !own)
        return;
    SimWorld& w = own->engine.World();
    const int entity = w.FindEntityByName(name);
    if (entity < 0)
        return;
    if (Track* target = Doctrine(c).target; target && w.tactics.size() > static_cast<size_t>(kTacticAttack))
        EvaluateAttack(*w.tactics[kTacticAttack], *own, *target, entity);
    PlanEngagement(c);
}
void AttackBest(Ctx& c, Stack&)
{
    SimPlatform* own = Own(c);
    if (!own)
        return;
    Tactic& t = ArmDoctrineCommand(c, 1, Tactic::kActionEngage);
    t.courseValue = -1;
    t.Complete(*own);
    if (Track* target = Doctrine(c).target)
        target->RegisterEngagement(*own, own->doctrinePriority, 0, -1);
    PlanEngagement(c);
}
// Own best weapon against the target, fired at once; a weapon track without a suitable weapon
// is answered at its launcher's track, when own holds one, with the weapon fired at the target.
// A target own's side counts as friendly is never fired at.
void FireBest(Ctx& c, Stack&)
{
    SimPlatform* own = Own(c);
    Track* target = Doctrine(c).target;
    if (!own || !target)
        return;
    own->FireBestAt(*target);
}
void Detonate(Ctx& c, Stack&)
{
    SimPlatform* own = Own(c);
    if (!own || (Doctrine(c).script && (Doctrine(c).script->EventMask() & DoctrineScript::kLostTrack)))
        return;
    own->Explode(nullptr, true, 0);
}
// The target's platform destroyed t seconds from now, own the source of the hit.
void TimedDetonateTgt(Ctx& c, Stack& s)
{
    double t;
    SimPlatform* own = Own(c);
    Track* target = Doctrine(c).target;
    if (!Finite(s, t) || !own || !target || !target->tracked)
        return;
    new DelayedDamageEvent(own->engine.Events(), own->engine.World().now + t, *target->tracked, own->engineId);
}
// The named store put out against the target's platform; a target without one launches nothing.
void CounterMeasure(Ctx& c, Stack& s)
{
    const char* name = s.Text(s.Pop());
    SimPlatform* own = Own(c);
    Track* target = Doctrine(c).target;
    if (s.Faulted() || !own || !target || !target->tracked)
        return;
    own->LaunchDecoy(name ? own->engine.World().FindEntityByName(name) : -1, target->tracked);
}
// The current order ends and the platform heads home: back aboard from the deck, or to its
// host's recovery pattern from the air.
void Land(Ctx& c, Stack&)
{
    if (SimPlatform* own = Own(c))
        own->ReleaseOrderLinks();
}
void Drop(Ctx& c, Stack&)
{
    if (Track* t = Doctrine(c).target)
        t->MarkLost();
}
void Shutdown(Ctx& c, Stack&)
{
    if (SimPlatform* own = Own(c))
        own->SetRemoved(13);
    c.stop = 2;
}

void PreEnable(Ctx& c, Stack&)
{
    SimPlatform* own = Own(c);
    if (!own)
        return;
    own->EnableAllSensors(false, false);
    if (own->objectRecord && (own->objectRecord->objectFlags & 0x40))
        own->flags |= SimPlatform::kGuided;
    if (own->Type() == kTypeTorpedo && own->doctrine) {
        double z = OwnState(*own).z;
        own->doctrine->SetVariable("PreenableDepth", std::fabs(z) < 1e-10 ? 0.0 : z);
    }
    SendEntityFlag(*own, 0);
}
void EnableSensors(Ctx& c, bool passiveOnly)
{
    SimPlatform* own = Own(c);
    if (!own)
        return;
    own->EnableAllSensors(true, passiveOnly);
    if (own->Type() == kTypeTorpedo)
        own->flags &= ~SimPlatform::kGuided;
    SendEntityFlag(*own, 1);
    if (own->Type() == kTypeMissile && own->Motion() && own->Motion()->orderedSpeed > 1800)
        DoctrineOrderSpeed(*own, Doctrine(c).target, 1800);
}
void Enable(Ctx& c, Stack&) { EnableSensors(c, false); }
void PassiveEnable(Ctx& c, Stack&) { EnableSensors(c, true); }
void SensorEnable(Ctx& c, Stack& s)
{
    const double on = s.Pop();
    const char* name = s.Text(s.Pop());
    if (s.Faulted() || !name || !Own(c))
        return;
    if (Sensor* sensor = Own(c)->FindSensorByName(name))
        sensor->SetEnabled(on > 0);
}

// Up to count aircraft of the category aboard go to launch readiness for the named role.
void LaunchWithLoadout(Ctx& c, Stack& s)
{
    double count, category;
    const bool countOk = Finite(s, count);
    const char* role = s.Text(s.Pop());
    const bool categoryOk = Finite(s, category);
    SimPlatform* own = Own(c);
    if (!countOk || !categoryOk || s.Faulted() || !role || !own)
        return;
    // Truncated as whole numbers; the clamp keeps the conversion defined.
    own->LaunchByRole(static_cast<int>(std::clamp(category, -1.0e6, 1.0e6)), MissionRoleFromName(role),
                      static_cast<int>(std::clamp(count, -1.0e6, 1.0e6)));
}
void Refuel(Ctx& c, Stack& s)
{
    double f;
    SimPlatform* own = Own(c);
    if (!Finite(s, f) || !own || !own->Motion())
        return;
    PlatformMotion& m = *own->Motion();
    m.fuel += f * m.fuelCapacity;
    if (m.fuel > m.fuelCapacity)
        m.fuel = m.fuelCapacity;
    own->UpdateWeight();
}

void SetDoctrine(Ctx& c, Stack& s)
{
    const char* name = s.Text(s.Pop());
    if (!s.Faulted() && name && Own(c))
        Own(c)->SetPendingDoctrine(name);
}
void SetTactic(Ctx& c, Stack& s)
{
    const char* name = s.Text(s.Pop());
    if (s.Faulted() || !name)
        return;
    Doctrine(c).tactic = name;
    Doctrine(c).tacticChosen = true;
}
void SetPriority(Ctx& c, Stack& s)
{
    double p;
    if (Finite(s, p) && Own(c))
        Own(c)->doctrinePriority = static_cast<uint8_t>(platform::ToInt64(p));
}
void SetPersist(Ctx& c, Stack& s)
{
    double v;
    if (Finite(s, v) && Own(c))
        Own(c)->doctrineHoldTime = v;
}

} // namespace

void RegisterDoctrineOrderWords(ScriptInterpreter& interpreter)
{
    static const DoctrineWord words[] = {
        {"SetCrs", 1, SetCrs},
        {"SetSpd", 1, SetSpd},
        {"SetAlt", 1, SetAlt},
        {"SetAltLayer", 0, SetAltLayer},
        {"SetPitch", 1, SetPitch},
        {"SetSrcLevel", 1, SetSrcLevel},
        {"SteerAbeam", 0, SteerAbeam},
        {"SteerTo", 0, SteerTo},
        {"SteerOblique", 1, SteerOblique},
        {"SteerAway", 0, SteerAway},
        {"SteerEvasive", 0, SteerEvasive},
        {"SteerXY", 2, SteerXY},
        {"Intercept", 0, Intercept},
        {"TerminalHome", 0, DoctrineTerminalHome},
        {"WakeFollow", 0, WakeFollow},
        {"TacticCenter", 0, TacticCenter},
        {"Identify", 1, Identify},
        {"Attack", 1, Attack},
        {"AttackBest", 0, AttackBest},
        {"FireBest", 0, FireBest},
        {"CounterMeasure", 1, CounterMeasure},
        {"Drop", 0, Drop},
        {"Detonate", 0, Detonate},
        {"TimedDetonateTgt", 1, TimedDetonateTgt},
        {"Shutdown", 0, Shutdown},
        {"Enable", 0, Enable},
        {"PreEnable", 0, PreEnable},
        {"Snake", 1, Snake},
        {"Circle", 0, Circle},
        {"PassiveEnable", 0, PassiveEnable},
        {"SensorEnable", 2, SensorEnable},
        {"Launch", 1, ConsumeOne},
        {"LaunchWithLoadout", 3, LaunchWithLoadout},
        {"Land", 0, Land},
        {"Refuel", 1, Refuel},
        {"SetDoctrine", 1, SetDoctrine},
        {"SetTactic", 1, SetTactic},
        {"SetPriority", 1, SetPriority},
        {"SetPersist", 1, SetPersist},
    };
    RegisterDoctrineWords(interpreter, words, std::size(words));
}
