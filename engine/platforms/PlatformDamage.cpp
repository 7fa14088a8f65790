// Damage, death and ejection: hits take strength away and put equipment out of action as the
// strength falls past 75, 50 and 25 %; a platform at 0 dies (sinks, falls) or goes; a weapon's
// detonation hits its target or everything within its blast; a shot-down jet's pilot may eject.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "Utils/FastMath.h"
#include "Utils/RandomGenerator.h"
#include "engine/core/EngineUtilities.h"
#include "engine/core/MessagesToGame.h"
#include "engine/core/SimEngine.h"
#include "engine/core/SimWorld.h"
#include "engine/platforms/Formation.h"
#include "engine/platforms/AirOperations.h"
#include "engine/platforms/LaunchLink.h"
#include "engine/platforms/PlatformEvents.h"
#include "engine/platforms/PlatformMotion.h"
#include "engine/platforms/SimPlatform.h"
#include "engine/platforms/Tactic.h"
#include "engine/platforms/Track.h"
#include "engine/platforms/WeaponMount.h"
#include "platform/NumericCast.h"
#include "simshared/GameDatabaseRecords.h"
#include "simshared/NavMath.h"

namespace {

// Without a generator every draw is 0, so each test of the form "draw below a limit" comes out
// true. Draws share one generator: adding, dropping or reordering them changes the results that
// follow.
double DamageDraw(SimPlatform& p, double x)
{
    RandomGenerator* r = p.engine.Random();
    return r ? RandomScaled(*r, x) : 0.0;
}

// At least 1, because the percentages are divided by it.
int FullStrength(const SimPlatform& p)
{
    return p.objectRecord && p.objectRecord->strength > 0 ? p.objectRecord->strength : 1;
}

// Optical sensors are left out of the share that has to fail and are never picked to fail.
bool OpticalSensor(const Sensor& s)
{
    return s.kind == Sensor::kVisual || s.kind == Sensor::kInfrared;
}

void TraceEquipment(SimPlatform& p, int failed, int line)
{
    SimWorld& w = p.engine.World();
    if (!w.trace)
        return;
    char text[96];
    std::snprintf(text, sizeof text, "Equipment id=%d failed=%d line=%d", p.engineId, failed, line);
    w.trace(text);
}

} // namespace

// Takes the strength away first, then lets equipment fail, then decides whether an aircraft
// survives, and only then acts on death. Later steps read what earlier ones left in strength and
// flags, so the order matters. Source and shooter are noted even for a hit that does no damage.
void SimPlatform::TakeDamage(int damage, int sourceId, bool report, int hitKind, int shooterId)
{
    lastHitSource = sourceId;
    lastHitShooter = shooterId;
    if (damage <= 0)
        return;
    damage = damage > 0xFFFF ? 0xFFFF : damage; // the hit is a 16-bit value
    SimWorld& w = engine.World();
    const int full = FullStrength(*this);
    // Read before anything changes, so that leaving the formation, the chance to eject and Die
    // happen on the killing hit alone and not when a wreck is hit again.
    const bool wasDead = flags & kDead;
    const int before = strength * 100 / full;
    strength = static_cast<uint16_t>(strength - std::min<int>(strength, damage));
    const int after = strength * 100 / full;
    // The new strength must be in place, as the callee works out the old percentage from it. With
    // 200 at full strength, a hit of 60 goes from 100 to 70 % and passes -30.
    DistributeEquipmentDamage(after - before);
    // -1 means that no check was ever set. The first hit that leaves 75 % or less sets one 25
    // minutes ahead, plus a draw of up to 10.
    if (after <= 75 && damageCheckTime == -1.0)
        damageCheckTime = w.now + (25.0 + DamageDraw(*this, 10.0)) * 60.0;
    if (after <= 25)
        flags |= kBadlyHit;
    const int type = Type();
    if ((type == kTypePlane || type == kTypeHelo) && strength > 0) {
        // With a full strength of 100, a hit of 51 kills outright and makes no draw; one of 50
        // leaves it to the draw. An aircraft still carried never survives as a cripple. One
        // already taken to 0 by the equipment step does not come here.
        if (damage > full / 2 || DamageDraw(*this, 100.0) < 50.0 || (flags & kCarried)) {
            strength = 0;
        } else {
            // Crippled: weapons out of action and home.
            strength = static_cast<uint16_t>(std::min(strength, static_cast<uint16_t>(full * 33 / 100)));
            for (auto& m : mounts)
                m->mountFlags &= ~WeaponMount::kWorks;
            ReleaseOrderLinks();
        }
    }
    // Only the hit that kills a flying plane of more than 600 maxSpeed can set the flag; Eject
    // acts on it later.
    if (type == kTypePlane && strength == 0 && !wasDead && !(flags & kCarried) && m_motion &&
        m_motion->maxSpeed > 600.0 && DamageDraw(*this, 100.0) < 25.0)
        flags |= kEjecting;
    if (strength == 0) {
        if (!wasDead)
            LeaveFormation(*this);
        flags |= kDead;
    }
    // The parked aircraft get the whole damage, not just what the strength could absorb, and get
    // it even when this platform was dead before.
    if (EngineControlled())
        for (auto& strip : airstrips)
            strip->DamageParked(damage, sourceId, true, hitKind, shooterId);
    const bool dead = flags & kDead;
    if (type <= kTypeShip && !dead && m_motion)
        m_motion->ScheduleSpeedTo(w.now, m_motion->GetSpeedKnots() * kKnotsToMetres, 0.0); // takes m/s
    if (m_motion)
        m_motion->Model().ApplyCommands(w.now);
    if (report)
        SendDamage(*this, damage, hitKind);
    if (!dead)
        return;
    // The significance word's neighbour: the 16 bits that follow it are cleared.
    significance &= 0xFFFF;
    // These types stay in the world as wrecks that sink or fall. Carried ones and all other types
    // have no such end and are removed at once.
    if (type == kTypeSub || type == kTypeShip || type == kTypePlane || type == kTypeHelo) {
        if (flags & kCarried)
            SetRemoved(12);
        else if (!wasDead)
            Die();
    } else {
        SetRemoved(12);
    }
}

// change is the step in percent that led to the present strength, negative for a loss: at 70 % a
// change of -30 means it was 100 before. Equipment is touched only when the step passes 75, 50 or
// 25 on the way down, and the number out of action is then brought to the share of strength lost.
void SimPlatform::DistributeEquipmentDamage(int change)
{
    const int full = FullStrength(*this);
    const int p = strength * 100 / full;
    const int prev = p - change;
    const int type = Type();
    if (prev > 25 && p <= 25) {
        flags |= kEquipmentDamaged;
        // TakeDamage relies on this: it finds the strength at 0, skips the draw for survival and
        // goes on to the death.
        if (type == kTypePlane || type == kTypeHelo)
            strength = 0;
    }
    int crossed = 0;
    // The last match is the lowest line passed: from 80 to 40 % gives 50.
    for (int line : {75, 50, 25})
        if (prev > line && p <= line)
            crossed = line;
    if (!crossed)
        return;
    std::vector<WeaponMount*> mountList;
    for (auto& m : mounts)
        mountList.push_back(m.get());
    std::vector<Sensor*> sensorList;
    // The walk position is saved and restored, so a caller in the middle of its own walk of the
    // sensors is not disturbed.
    sensors.PushCursor();
    sensors.Rewind();
    while (Sensor* s = sensors.Next())
        sensorList.push_back(s);
    sensors.PopCursor();
    const int n = static_cast<int>(mountList.size() + sensorList.size());
    if (n == 0)
        return;
    int optical = 0, failed = 0;
    for (WeaponMount* m : mountList)
        failed += (m->mountFlags & WeaponMount::kWorks) ? 0 : 1;
    for (Sensor* s : sensorList) {
        optical += OpticalSensor(*s) ? 1 : 0;
        failed += s->damaged ? 1 : 0;
    }
    // With 10 items, 2 of them optical, and 40 % strength left, 8 * 60 / 100 gives 4 that should
    // be out of action.
    const int target = (n - optical) * (100 - std::max(0, p)) / 100;
    // A pick that cannot be changed uses up a try, so the limit ends the loop even when the target
    // is out of reach. When more are out than the target, picks are put back into action instead.
    for (int tries = 0; tries < 99 && failed != target; ++tries) {
        // The checked truncation: a draw that is not a number picks the first item.
        const int i = std::clamp(platform::ToInt32(DamageDraw(*this, n - 0.0001)), 0, n - 1);
        // One index covers both lists, mounts first: with 3 mounts, 5 is the sensor at position 2.
        const bool isMount = i < static_cast<int>(mountList.size());
        if (failed < target) {
            if (isMount) {
                WeaponMount& m = *mountList[static_cast<size_t>(i)];
                if (m.mountFlags & WeaponMount::kWorks) {
                    m.mountFlags &= ~WeaponMount::kWorks;
                    ++failed;
                }
            } else {
                Sensor& s = *sensorList[static_cast<size_t>(i) - mountList.size()];
                if (!s.damaged && !OpticalSensor(s)) {
                    s.damaged = 1;
                    // Only a sensor that others can intercept and that is switched on has its
                    // state sent. The switch itself stays on, so a sensor that works again is
                    // announced below.
                    if (EngineControlled() && s.interceptKind != 0 && s.on)
                        s.SendState(false);
                    ++failed;
                }
            }
        } else {
            if (isMount) {
                WeaponMount& m = *mountList[static_cast<size_t>(i)];
                if (!(m.mountFlags & WeaponMount::kWorks)) {
                    m.mountFlags |= WeaponMount::kWorks;
                    --failed;
                }
            } else {
                Sensor& s = *sensorList[static_cast<size_t>(i) - mountList.size()];
                if (s.damaged) {
                    s.damaged = 0;
                    if (EngineControlled() && s.interceptKind != 0 && s.on)
                        s.SendState(true);
                    --failed;
                }
            }
        }
    }
    TraceEquipment(*this, failed, crossed);
}

// Runs at most once for each time set. It leaves 0 and not -1, so TakeDamage does not set a second
// check.
void SimPlatform::RunDelayedDamageCheck()
{
    const double now = engine.World().now;
    if (!(damageCheckTime > 0) || !(now > damageCheckTime))
        return;
    damageCheckTime = 0;
    // The strength stays as it is; only the equipment is looked at again. At 60 % a change of -25
    // counts as a fall from 85, passes 75 and brings the failures up to 40 %, which catches up on
    // losses since the last line was passed. A change of 25 passes no line.
    DistributeEquipmentDamage(DamageDraw(*this, 1.0) > 0.25 ? 25 : -25);
}

void SimPlatform::ReleaseOrderLinks()
{
    // The target of an order that follows it hears that this platform is gone.
    if (OrderRecord* first = currentOrders->First())
        if ((first->flags & 0x08) && first->target)
            first->target->OnLinkNotify(this, kKind, kReasonDestroyed);
    // Homewards: a launch still on deck goes back aboard; one in the air asks for recovery.
    if (OrderRecord* mission = missionOrders.First()) {
        // The kinds of both ends are checked before the casts. An entry that is already recovering
        // is left alone.
        if (mission->guide && mission->guide->Kind() == AirstripEntry::kKind && mission->target &&
            mission->target->Kind() == Airstrip::kKind) {
            auto* entry = static_cast<AirstripEntry*>(mission->guide);
            if (!(entry->entryFlags & AirstripEntry::kRecovering))
                static_cast<Airstrip*>(mission->target)->MarkReturn(entry);
        }
        // A platform with a mission order stops here even if nothing was marked; only one without
        // asks its host for a strip.
        return;
    }
    if (host)
        if (Airstrip* strip = host->FindRecoveryAirstrip(*this))
            strip->RequestRecovery(this);
}

// Makes a wreck that goes on moving: power and fuel go to 0, and the last orders let it sink or
// fall. It removes only a carried aircraft; TakeDamage sees to the other removals. Strength and
// kDead are set here as well, so the state is complete whatever the caller did before.
void SimPlatform::Die()
{
    SimWorld& w = engine.World();
    if (m_motion && !m_motion->Model().mirroring) {
        // Starting to mirror marks every command as heard: the model is brought up to now first.
        m_motion->Model().ApplyCommands(w.now);
        m_motion->Model().StartMirroring();
    }
    if (EngineControlled() && !(flags & kRemoved))
        SetPendingDoctrine("dead");
    if (!EngineControlled()) {
        controlFlags |= 0x1 | 0x4 | 0x8;
        announced = true;
    } else {
        // Switched-on sensors that others can intercept are reported as off, since a dead platform
        // no longer emits.
        sensors.PushCursor();
        sensors.Rewind();
        while (Sensor* s = sensors.Next())
            if (s->interceptKind != 0 && s->on)
                s->SendState(false);
        sensors.PopCursor();
    }
    const int type = Type();
    if (m_motion) {
        PlatformMotion& m = *m_motion;
        m.power = m.powerTarget = m.fuel = 0;
        if (type == kTypeTorpedo || type == kTypeMissile) {
            m.OrderSpeed(1.0 + DamageDraw(*this, 3.0), 0.0);
            m.planeTarget = -0.001;
            m.Model().ScheduleCommand(w.now, -1.0, 10, -2.0 - DamageDraw(*this, 3.0));
        } else if (type == kTypePlane || type == kTypeHelo) {
            // SetWeight is called only to raise a lighter aircraft to 250; a heavier one keeps its
            // weight.
            if (m.weight < 250)
                m.SetWeight(250);
            m.dragFactor *= 0.1;
            m.OrderSpeed(100.0, 0.0);
            if (flags & kCarried)
                SetRemoved(12);
            m.planeAngle = -1.0;
        } else {
            m.OrderSpeed(1.0 + DamageDraw(*this, 3.0), 0.0);
            m.planeTarget = -0.001;
        }
        if (type == kTypePlane || type == kTypeHelo || type == kTypeMissile) {
            // The pitch lies between -80 and -45: a draw of 10 gives -70. The roll goes in steps
            // of 10 degrees around level, so k = 9 gives 30.
            const double pitch = DamageDraw(*this, 35.0) - 80.0;
            const int k = platform::ToInt32(DamageDraw(*this, 12.0));
            m.OrderPitch(pitch);
            m.OrderRoll((k - 6) * 10.0);
        } else {
            const int k = platform::ToInt32(DamageDraw(*this, 10.0));
            const int k2 = platform::ToInt32(DamageDraw(*this, 10.0));
            // Subs, ships and torpedoes tilt less steeply but may roll further: k = 5 gives a
            // pitch of -25, and k2 = 8 a roll of 81.
            m.OrderPitch(4.0 * k - 45.0);
            m.OrderRoll((k2 - 5) * 27.0);
        }
    }
    strength = 0;
    flags |= kDead;
    controlFlags |= kDiedSinceUpdate;
}

// Gathers the listeners first and calls them afterwards, because a listener may change the link
// set while it hears of the death.
void SimPlatform::TellLinksOfDeath()
{
    std::vector<SimObject*> told;
    FlexLL& links = Links();
    links.PushCursor();
    links.Rewind();
    while (auto* o = static_cast<SimObject*>(links.Next())) {
        const int kind = o->Kind();
        // A track counts only when this platform is the one it tracks; a track linked for another
        // reason is passed over, as are the kinds not named here.
        if (kind == Track::kKind ? static_cast<Track*>(o)->tracked == this
                                 : kind == Tactic::kKind || kind == OrderRecord::kKind || kind == LaunchLink::kKind ||
                                       kind == WeaponMount::kKind || kind == DelayedDamageEvent::kKind)
            told.push_back(o);
    }
    links.PopCursor();
    // Tracks first in track-number order, as at removal; the rest as the link set holds them.
    std::stable_sort(told.begin(), told.end(), [](SimObject* a, SimObject* b) {
        const bool ta = a->Kind() == Track::kKind, tb = b->Kind() == Track::kKind;
        if (ta != tb)
            return ta;
        return ta && static_cast<Track*>(a)->trackId < static_cast<Track*>(b)->trackId;
    });
    for (SimObject* o : told)
        // One that went while an earlier one heard has left the link set.
        if (IsLinked(o)) {
            // The link goes before the call, so the listener already finds it gone.
            Unlink(o);
            o->OnLinkNotify(this, kKind, kReasonDestroyed);
        }
}

// Serves both halves of an ejection, each marked by kEjecting. On the plane it creates the pilot
// as a platform of its own; on that pilot it waits for launchTime and opens the parachute. An
// early return on the plane's side leaves the flag set, so the next call tries again.
void SimPlatform::Eject()
{
    if (!EngineControlled() || !(flags & kEjecting))
        return;
    SimWorld& w = engine.World();
    if (Type() == kTypePlane) {
        MotionState s;
        GetState(s);
        if (std::fabs(s.roll) >= 60.0)
            return; // tries again at the next update
        const int pilotEntity = w.FindEntityByName("Downed Pilot");
        if (pilotEntity < 0)
            return;
        SimPlatform* pilot = SimPlatform::Create(engine, pilotEntity, -1, false);
        if (!pilot)
            return;
        // The pilot starts 90 above the plane in the plane's own axes, turned with its attitude.
        // For a level plane the offset stays (0, 0, 90) and the elevation is 90 degrees.
        double ox = 0, oy = 0, oz = 90.0;
        RotatePoint(ox, oy, oz, s.heading, s.pitch, s.roll, false);
        const double z = std::fabs(s.z) < 1e-10 ? 0.0 : s.z;
        const double bearing = BearingTo(ox, oy);
        double elevation = std::atan2(oz, std::hypot(ox, oy)) * 180.0 / M_PI;
        elevation = std::remainder(elevation, 360.0);
        pilot->SetSide(side);
        if (PlatformMotion* pm = pilot->Motion()) {
            pm->fuel = 0;
            pm->InitMotion(s.x + ox, s.y + oy, z + oz, bearing, elevation, 0);
            double v[4] = {};
            if (m_motion)
                m_motion->GetVelocityVector(v);
            // The pilot keeps a tenth of the plane's velocity: 250 becomes 25.
            pm->SetVelocity(v[0] / 10.0, v[1] / 10.0, v[2] / 10.0);
        }
        pilot->AttachToHost(this);
        pilot->flags &= ~(kDownedPilot | kPilotSecond);
        pilot->flags |= kEjecting;
        pilot->launchTime = w.now + 5.0 + DamageDraw(*this, 5.0);
        // A pilot the world does not take has to be deleted here. The plane's flag is cleared only
        // after this succeeds, so one plane yields one pilot.
        if (!w.AddPlatform(pilot, true)) {
            w.DeletePlatform(pilot);
            return;
        }
        flags &= ~kEjecting;
        if (PlatformMotion* pm = pilot->Motion())
            pm->Model().ScheduleCommand(w.now, -1.0, 27, -9.81);
        SendPilotState(*pilot);
        return;
    }
    // The falling pilot: the parachute opens at launchTime, or fails one time in ten.
    if (launchTime != 0 && w.now > launchTime) {
        // Both marks go before the draw, so a parachute that fails is not tried again and the
        // pilot falls on with its drag unchanged.
        launchTime = 0;
        flags &= ~kEjecting;
        if (DamageDraw(*this, 100.0) < 10.0)
            return;
        if (m_motion)
            m_motion->dragFactor = 1.0;
        flags &= ~kPilotSecond;
        flags |= kDownedPilot;
        SendPilotState(*this);
    }
}

// A given target takes the full warhead alone, even when area is set; without one, an area weapon
// hits what lies within its radius. The weapon is removed on every path, and with no warhead that
// is all that happens.
void SimPlatform::Explode(SimPlatform* target, bool area, int hitKind)
{
    SimWorld& world = engine.World();
    const int w = warhead;
    if (world.destroying) {
        SetRemoved(12);
        return;
    }
    if (target && w > 0) {
        if (world.trace) {
            MotionState me, them;
            GetState(me);
            target->GetState(them);
            char line[128];
            std::snprintf(line, sizeof line, "Hit id=%d target=%d damage=%d distance=%.1f", engineId, target->engineId, w,
                          Range3D(them.x - me.x, them.y - me.y, them.z - me.z));
            world.trace(line);
        }
        // The weapon is the source of the hit and its host the shooter.
        target->TakeDamage(w, engineId, true, hitKind, hostId);
    } else if (!target && w > 0 && area) {
        MotionState me;
        GetState(me);
        // The two rules meet at a warhead of 100, where both give 400; one of 250 reaches 1000.
        const double radius = w < 100 ? 400.0 : 4.0 * w;
        const bool mine = Category() == kCategoryMine;
        // Heights within 1e-10 of 0 count as the surface. A target there is hit from above and
        // below, while a burst exactly there reaches only the surface and land.
        auto sign = [](double z) { return std::fabs(z) < 1e-10 ? 0 : z < 0 ? -1 : 1; };
        // A copy of the candidates by id: a hit may remove or delete any of them.
        std::vector<uint16_t> around;
        world.platforms.PushCursor();
        world.platforms.Rewind();
        while (SimPlatform* p = world.platforms.Next())
            around.push_back(p->engineId);
        world.platforms.PopCursor();
        for (auto it = around.rbegin(); it != around.rend(); ++it) {
            SimPlatform* p = world.FindPlatform(*it);
            if (!p || p == this || (p->flags & kRemoved) || p->Category() == kCategoryWeapon ||
                (p == host && p->Category() == kCategoryMissile))
                continue;
            MotionState o;
            p->GetState(o);
            // The distance loses its fraction, so 400.9 still counts as inside a radius of 400.
            // The share is then 0, and TakeDamage only notes the source.
            const double d = std::trunc(Range3D(o.x - me.x, o.y - me.y, o.z - me.z));
            if (!(d <= radius))
                continue;
            // The blast stays on its own side of the surface; land is reached from either.
            if (sign(o.z) != 0 && p->Category() != kCategoryLand && sign(o.z) != sign(me.z))
                continue;
            if (mine && p->groupWeights[6] != 0)
                continue;
            // The damage falls with the cube of the remaining share: a warhead of 200 has a radius
            // of 800, and at 400 gives 0.125 * 201, cut to 25.
            const double share = (radius - d) / radius;
            const int damage = platform::ToInt32(std::trunc(share * share * share * (w + 1)));
            p->TakeDamage(damage, engineId, true, mine && hitKind == 0 ? 3 : hitKind, hostId);
        }
        // Sent once after the hits, also when nothing was in range.
        const double values[7] = {me.x, me.y, std::fabs(me.z) < 1e-10 ? 0.0 : me.z, 0, 0, 0, static_cast<double>(w)};
        SendWeaponEvent(engine, nullptr, 0, values);
    }
    SetRemoved(12);
}
