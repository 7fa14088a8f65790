// "TerminalHome": steers a weapon onto its target on every run of its doctrine, decides a hit or
// a miss from where the next motion step takes it, and puts its motion into fixed stepping near
// the end of the run. Without a target it flies to its first user order.
#include <cmath>
#include <cstdio>
#include <vector>

#include "Utils/FastMath.h"
#include "engine/core/DoctrineWords.h"
#include "engine/core/EngineUtilities.h"
#include "engine/core/MessagesToGame.h"
#include "engine/core/SimEngine.h"
#include "engine/core/SimWorld.h"
#include "engine/platforms/Formation.h"
#include "engine/platforms/PlatformMotion.h"
#include "engine/platforms/Sensor.h"
#include "engine/platforms/Tactic.h"
#include "engine/platforms/TerrainLookAhead.h"
#include "engine/platforms/WaypointTactic.h"
#include "platform/NumericCast.h"
#include "simshared/NavMath.h"

namespace {

// Turns a height such as 1e-12 into a plain zero, so rounding residue at the surface does not
// reach the angle calculations.
double ZeroSmall(double z) { return std::fabs(z) < 1e-10 ? 0.0 : z; }

// Ends the weapon's use of a track it has held too long without news.
void GiveUpTrack(SimPlatform& own, Track& track)
{
    track.RemovePlatform(own);
    own.Unlink(&track);
    own.targets.Remove(&track);
}

void OrderCourseValue(Tactic& t, double course)
{
    if (!std::isfinite(course))
        return;
    // Rounds to the nearest whole degree, 89.6 to 90 for example. The 16-bit cast keeps the value
    // between 0 and 65535; 359.7 becomes 360 and is not brought back to 0.
    t.courseValue = static_cast<int32_t>(static_cast<uint16_t>(platform::ToInt32(std::trunc(course + 0.5))));
    t.requestFlags |= Tactic::kOffersCourse;
    t.action = Tactic::kActionSteer;
}

// Flies the weapon towards its first user order (no usable target).
void HomeOnOrder(SimPlatform& own, Track* target)
{
    OrderRecord* first = own.userOrders.First();
    if (!first)
        return;
    PlatformMotion& m = *own.Motion();
    MotionState o;
    own.GetState(o);
    o.z = ZeroSmall(o.z);
    const double D = o.speed * kKnotsToMetresPerSecond;
    Tactic& t = ArmDoctrineCommandFor(own, target);
    const double R = RangeToRecordPoint(own, *first);
    // D is metres per second, so this is the last five seconds before the last order: about 103 m
    // at 40 knots. With more orders to come the weapon does not begin this final approach.
    if (own.userOrders.Count() == 1 && R < 5 * D) {
        m.lookahead.reset();
        m.OrderDepth(o.z);
        // The flag set at the end of this block keeps later runs out of it, so the report goes out
        // once.
        if (!m.fixedStepping) {
            SimWorld& world = own.engine.World();
            SimPlatform* nearest = nullptr;
            // The search reaches 400 m, or four times the warhead if that is more: a warhead of
            // 300 gives 1200.
            double best = std::max(400.0, 4.0 * own.warhead);
            const std::vector<SimPlatform*>& all = PlatformsInOrder(world);
            for (auto it = all.rbegin(); it != all.rend(); ++it) {
                SimPlatform* p = *it;
                if (p == &own || p->Category() == kCategoryWeapon || p->Category() == kCategoryMissile)
                    continue;
                const double r = SlantRangeBetween(own, *p);
                // The second condition lets in a platform exactly at the limit while none has been
                // found. After that a tie keeps the earlier find.
                if (r < best || (!nearest && r <= best)) {
                    best = r;
                    nearest = p;
                }
            }
            SendType47(own.engine, own.engineId, nearest ? nearest->engineId : 0, 4);
            m.fixedStepping = true;
        }
        double climb = BearingTo(first->Z() - 2.0 - o.z, R);
        // Bearings run from 0 to 360, so a downward angle arrives as a large one: 10 m down over
        // 100 m is about 354.3, becomes -5.7 and is ordered as -5.
        if (climb > 180)
            climb -= 360;
        if (std::isfinite(climb)) {
            t.verticalValue = platform::ToInt32(std::trunc(climb));
            t.requestFlags |= Tactic::kClimbAngle | Tactic::kOffersVertical;
        }
        own.heightRequest.priority = 0;
    } else if (own.userOrders.Count() > 1 && IsReached(*first, 1.0)) {
        // A reached order is cancelled and the weapon steers for the next one in the same run. The
        // list has to be read again because its first entry has changed.
        CancelOrder(own, own.userOrders, first);
        first = own.userOrders.First();
        if (!first)
            return;
    }
    OrderCourseValue(t, BearingToRecordPoint(own, *first));
    t.Complete(own);
}

} // namespace

// Chooses between track and order, measures the target, predicts one motion step, settles hit or
// miss, and only then orders climb, speed and course. A return before the end leaves the course as
// it was.
void DoctrineTerminalHome(ScriptRunContext& c, ScriptStack&)
{
    DoctrineRunContext& d = Doctrine(c);
    SimPlatform* ownPtr = d.own;
    if (!ownPtr || !ownPtr->Motion())
        return;
    if (d.script && (d.script->EventMask() & DoctrineScript::kLostTrack))
        return;
    SimPlatform& own = *ownPtr;
    PlatformMotion& m = *own.Motion();
    SimWorld& world = own.engine.World();
    Track* track = d.target;
    SimPlatform* P = track ? track->tracked : nullptr;
    if (!P || !own.HasGroupWeight(PlatformTypeGroup(track->category))) {
        HomeOnOrder(own, track);
        return;
    }
    const int type = own.Type();
    const bool torpedo = type == kTypeTorpedo, missile = type == kTypeMissile;
    // A torpedo stops steering on a track older than 30 seconds. Past 60 seconds it also drops the
    // track, unless the track is its own.
    if (torpedo && track->Age(world.now) > 30) {
        if (track->Age(world.now) > 60 && track->owner != &own)
            GiveUpTrack(own, *track);
        return;
    }
    if (own.flags & SimPlatform::kRemoved)
        return;
    MotionState o, tgt;
    own.GetState(o);
    o.z = ZeroSmall(o.z);
    double R = SlantRangeBetween(own, *P);
    // Close in, the target's real state is used, further out the track's estimate. R is then
    // measured again to the estimate, so that range and position belong together.
    if (R < (torpedo ? 200.0 : 5000.0)) {
        P->GetState(tgt);
    } else {
        track->GetState(tgt);
        R = Range3D(tgt.x - o.x, tgt.y - o.y, tgt.z - o.z);
    }
    tgt.pitch = R <= 100 && P->Motion() ? P->Motion()->climbAngle : 0;
    double aim = tgt.z + (missile ? 1.0 : torpedo ? -1.0 : 0.0);
    double floor = m.floorHeight + 1.0, ceiling = m.ceilingHeight - 1.0;
    if (own.doctrine) {
        double v;
        // The doctrine's own limits, in feet, replace the motion's limits and their 1 m margin:
        // 300 feet is 91.44 m.
        if (own.doctrine->GetVariable("Floor", v))
            floor = v * kFeetToMetres;
        if (own.doctrine->GetVariable("Ceiling", v))
            ceiling = v * kFeetToMetres;
    }
    const double s = missile ? m.maxSpeed : o.speed;
    const double ic = InterceptCourse(BearingTo(tgt.x - o.x, tgt.y - o.y), s, tgt.heading, tgt.speed);
    // Speed in knots is compared directly with metres here: at 40 knots the look-ahead is dropped
    // within 200 m, and the present depth is held until a new order.
    if (5 * o.speed > R && m.lookahead) {
        m.lookahead.reset();
        m.OrderDepth(o.z);
    }
    const double D = o.speed * kKnotsToMetresPerSecond;
    const double L = D * m.stepInterval;
    // A point one motion step straight ahead in the weapon's axes, turned into world axes and
    // moved to the weapon's position.
    double px = 0, py = L, pz = 0;
    RotatePoint(px, py, pz, o.heading, o.pitch, o.roll, false);
    px += o.x;
    py += o.y;
    pz += o.z;
    if (torpedo)
        pz = std::min(std::max(pz, floor), ceiling);
    const PlatformMotion* tm = P->Motion();
    // A target without motion gets a box of size zero, and the strict comparisons below can then
    // find nothing inside it.
    const double tHalfBeam = tm ? tm->halfBeam : 0, tHalfLength = tm ? tm->halfLength : 0;
    const double tHalfHeight = tm ? tm->halfHeight : 0, tDraught = tm ? tm->draught : 0;
    bool hit = false;
    // The predicted point is turned into the target's axes, so the hull can be tested as an
    // upright box whatever the target's heading, pitch and roll.
    double bx = px - tgt.x, by = py - tgt.y, bz = pz - tgt.z;
    RotatePoint(bx, by, bz, tgt.heading, tgt.pitch, tgt.roll, true);
    bool inside = std::fabs(bx) < tHalfBeam && std::fabs(by) < tHalfLength && -tDraught < bz && bz < tHalfHeight;
    if (!inside) {
        // The reverse view, the target in the weapon's axes: a is sideways, f ahead and v up.
        double a = tgt.x - o.x, f = tgt.y - o.y, v = tgt.z - o.z;
        RotatePoint(a, f, v, o.heading, o.pitch, o.roll, true);
        const double W = std::min(2 * tHalfLength, 2 * tHalfBeam);
        bool close = false;
        if (W > f && (R < 1000 || std::fabs(AngleDiff(o.heading, ic)) > 90)) {
            // A torpedo's vertical allowance depends on the side it passes: under the target the
            // draught counts, above it the half height. Other weapons are allowed one step's
            // travel.
            const double T = torpedo ? 3.0 + m.halfHeight + (v > 0 ? tDraught : tHalfHeight) : L;
            // The target must also lie within one step behind: a weapon long past it is no hit.
            close = std::fabs(a) < L && std::fabs(v) < T && f > -L;
        }
        const bool alongside = W > f && (R < 1000 || std::fabs(AngleDiff(o.heading, ic)) > 90);
        if (close) {
            inside = true;
        } else if (alongside) {
            // Alongside or past the target without touching it: a missile is spent, anything
            // else levels off and turns back. A target still ahead is no miss yet.
            if (missile) {
                own.SetRemoved(14);
                return;
            }
            Tactic& t = ArmDoctrineCommandFor(own, track);
            t.verticalValue = 0;
            t.requestFlags |= Tactic::kOffersVertical | Tactic::kClimbAngle;
            t.Complete(own);
        }
    }
    if (inside) {
        if (own.flags & SimPlatform::kWorks) {
            track->RemoveObserver(own);
            // The weapon may already be marked as removed by now, and must then not explode as
            // well.
            if (!(own.flags & SimPlatform::kRemoved)) {
                own.SetPendingDoctrine(nullptr);
                own.Explode(P, true, 0);
                own.DestroyReportedEmitter(track);
            }
            hit = true;
        } else {
            own.SetRemoved(13);
        }
    }
    if (!hit && !(own.flags & SimPlatform::kGuided)) {
        const double off = std::fabs(AngleDiff(o.heading, BearingTo(tgt.x - o.x, tgt.y - o.y)));
        // Lets such a torpedo keep steering beyond 60 degrees while it is far off: at 40 knots,
        // more than 400 m.
        const bool keepHoming = torpedo && own.objectRecord && (own.objectRecord->objectFlags & 0x1000) && 10 * o.speed < R;
        if (off >= 60 && !keepHoming)
            return;
    }
    aim = std::min(std::max(aim, floor), ceiling);
    Tactic& t = ArmDoctrineCommandFor(own, track);
    double closeTime = 10.0, closeDistance = 0;
    if (ClosingIntercept(o.x, o.y, o.heading, o.speed * std::fabs(TableCos(o.pitch)), tgt.x, tgt.y, tgt.heading,
                         tgt.speed * std::fabs(TableCos(tgt.pitch)), &closeTime, &closeDistance)) {
        // The height to gain by the time of meeting: the target's climb over that time is added to
        // the present difference.
        const double e = tgt.speed * kKnotsToMetresPerSecond * TableSin(tgt.pitch) * closeTime + aim - o.z;
        const bool lead = aim > GroundHeight(world.terrain, tgt.x, tgt.y) && aim > 0 && !torpedo;
        double climb = lead ? BearingTo(e, closeDistance) : BearingTo(aim - o.z, closeDistance);
        if (climb > 180)
            climb -= 360;
        if (std::isfinite(climb)) {
            t.verticalValue = platform::ToInt32(std::trunc(climb));
            t.requestFlags |= Tactic::kClimbAngle | Tactic::kOffersVertical;
        }
    } else {
        closeTime = 10.0;
    }
    if (hit)
        return;
    if (missile) {
        t.speedValue = static_cast<uint16_t>(std::trunc(m.maxSpeed));
        t.requestFlags |= Tactic::kOffersSpeed;
    }
    if (SlantRangeBetween(own, *P) < 5000) {
        const double V = own.engine.GetTimeCompression();
        // The time left is weighed against time compression: at a compression of 5, fixed stepping
        // begins with 20 seconds to go.
        if (4 * V >= closeTime)
            m.fixedStepping = true;
        const bool fast = P->Category() == kCategoryAir || P->Category() == kCategoryWeapon ||
                          P->Category() == kCategoryMissile;
        // The flag bit makes this report go out once. For fast targets it waits until the time
        // left is no more than the compression.
        if (!(own.flags & 0x10000000u) && (!fast || V >= closeTime)) {
            own.flags |= 0x10000000u;
            const bool kills = (own.flags & SimPlatform::kWorks) && own.warhead >= P->strength;
            SendType47(own.engine, own.engineId, P->engineId, (torpedo ? 11 : 4) + (kills ? 1 : 0));
        }
        const DetectionReport* newest = track->Newest();
        if (Sensor* sensor = newest ? own.FindSensorById(newest->sensorId) : nullptr) {
            // The sensor sweeps faster as the target nears: with 40 seconds left and a step of 0.5
            // the interval is 2 seconds, and it does not fall below half a step.
            const double interval = std::max(0.5 * m.stepInterval, 0.05 * closeTime);
            if (std::isfinite(interval) && interval > 0 && interval != sensor->sweepInterval) {
                sensor->sweepInterval = interval;
                if (sensor->sweepEvent) {
                    sensor->sweepEvent->SetTime(world.now + interval);
                    sensor->sweepEvent->Insert();
                }
                sensor->SendState(true);
            }
        }
    }
    OrderCourseValue(t, ic);
    t.Complete(own);
}

