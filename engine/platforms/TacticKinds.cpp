// The doctrine tactic kinds' evaluations against a contact: reconnaissance, closing to strike
// range, approach on the weakest bearing, air pursuit, staying out of reach, the attack and
// shadowing, and the standard sequence the side command runs for one platform and one contact.
#include "engine/platforms/TacticKinds.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Utils/RandomGenerator.h"
#include "engine/core/EngineUtilities.h"
#include "engine/core/SimEngine.h"
#include "engine/core/SimWorld.h"
#include "engine/platforms/PlatformMotion.h"
#include "engine/platforms/SimPlatform.h"
#include "engine/platforms/Tactic.h"
#include "engine/platforms/Track.h"
#include "platform/NumericCast.h"
#include "simshared/GameDatabaseRecords.h"
#include "simshared/NavMath.h"

namespace {

// Judges one contact for one platform and, where a kind of tactic applies, arms it, scales its
// priority, fills in course, speed or height and offers it through Complete. Most evaluations
// first set the active priority to 0, so an early return reads as no offer to whoever looks at the
// tactic afterwards. EvaluateThreat is the driver: it uses the results of the closing evaluations
// to choose between approaching and attacking. The tactics it uses sit in the world's shared
// table, so their priorities must be written before each evaluation and their results read before
// the next use.
constexpr double kKindReconScale = 1097280.0; // 600 nautical miles of 1828.8 m

bool KindFightingType(SimPlatform& p)
{
    const int t = p.Type();
    return t == kTypeSub || t == kTypeShip || t == kTypePlane || t == kTypeHelo;
}

struct KindGeometry {
    MotionState own, target;
    double ownSpeed = 0, targetSpeed = 0, range = 0, bearing = 0;
};

// The contact's side comes from the track's estimate, not from the tracked platform. Range and
// bearing are horizontal, seen from the platform.
KindGeometry KindMeasure(SimPlatform& p, Track& k)
{
    KindGeometry g;
    p.GetState(g.own);
    k.GetState(g.target);
    g.ownSpeed = p.GetSpeedKnots();
    g.targetSpeed = k.GetSpeedKnots();
    g.range = Range2D(g.target.x - g.own.x, g.target.y - g.own.y);
    g.bearing = BearingTo(g.target.x - g.own.x, g.target.y - g.own.y);
    return g;
}

PointXY KindTrackPoint(const KindGeometry& g)
{
    return PointXY{g.target.x, g.target.y, g.target.z};
}

int32_t KindCourseValue(double course)
{
    return static_cast<int16_t>(platform::ToInt32(course));
}

// Without a generator the draw is 0, so callers get the low end of their random span.
double KindDraw(SimPlatform& p, double x)
{
    RandomGenerator* r = p.engine.Random();
    return r ? RandomScaled(*r, x) : 0.0;
}

// Speed offer: a submarine at most 15 knots, a plane at most its transit speed.
void OfferPursuitSpeed(Tactic& t, SimPlatform& p, const KindGeometry& g)
{
    double v = PursuitSpeed(p, KindTrackPoint(g));
    // No usable speed, NaN included, leaves the speed flag off, so the platform gets no speed
    // offer.
    if (!(v > 0))
        return;
    if (p.Type() == kTypeSub)
        v = std::min(v, 15.0);
    else if (p.Type() == kTypePlane)
        v = std::min(v, TransitSpeed(p, KindTrackPoint(g)));
    // Clamped first because converting a double outside the 16-bit range is undefined.
    t.speedValue = static_cast<uint16_t>(std::clamp(v, 0.0, 65535.0));
    t.requestFlags |= Tactic::kOffersSpeed;
}

// The vertical value of an approach to identify: aircraft keep within 1524 m of the contact's
// height; a submarine comes up to periscope depth near it and below 150 m far from it.
void OfferReconHeight(Tactic& t, SimPlatform& p, const KindGeometry& g)
{
    PlatformMotion* m = p.Motion();
    if (!m)
        return;
    bool offered = false;
    double z = 0;
    if (p.Type() != kTypeSub) {
        // A platform at 9000 m with a contact at 1000 m is sent to 2524 m. Inside the band nothing
        // is offered and the present height stands.
        if (g.target.z < g.own.z - 1524.0) {
            z = g.target.z + 1524.0;
            offered = true;
        } else if (g.target.z > g.own.z + 1524.0) {
            z = g.target.z - 1524.0;
            offered = true;
        }
    } else {
        const double periscope = m->SurfacedZ() - m->draught;
        if (g.range < 10000.0) {
            z = periscope;
            // Far from the contact only a submarine shallower than periscope depth is sent down;
            // one already deeper gets no order.
            offered = true;
        } else if (g.own.z > periscope) {
            z = -150.0;
            offered = true;
        }
    }
    if (offered) {
        t.verticalValue = platform::ToInt32(z);
        t.requestFlags |= Tactic::kOffersVertical;
    }
}

// A climb angle toward a height difference over a distance, folded into (-180, 180].
int32_t KindClimbAngle(double dz, double distance, double ownSpeed, double targetSpeed, double targetPitch)
{
    // The vertical plane is treated like the map, with the height difference as x and the distance
    // as y, so the intercept solver can allow for the target's pitch.
    double a = InterceptCourse(BearingTo(dz, distance), ownSpeed, targetPitch, targetSpeed);
    // A result of 350 becomes -10, so descents come out negative.
    if (a > 180.0)
        a -= 360.0;
    return platform::ToInt32(a);
}

} // namespace

// Tactics also carry groups such as 8 and 9, which have no entry in the weights; they count as 0
// instead of reading past the array.
int GroupWeight(const SimPlatform& p, int group)
{
    return group >= 0 && group < 7 ? p.groupWeights[group] : 0;
}

// Reach is kept for groups 0 to 3 only; for the others the contact counts as having none.
double TrackReach(const Track& k, int group)
{
    return group >= 0 && group < 4 ? k.weaponReach[group] : 0.0;
}

// Adds only the height. The caller must have armed the tactic before, as Activate would clear the
// flag, and must complete it afterwards.
void OfferIdentifyHeight(Tactic& t, SimPlatform& p, Track& k)
{
    OfferReconHeight(t, p, KindMeasure(p, k));
}

// Applies only while the contact's side is unknown and its identity is below 3. Submarines leave
// out categories from kCategoryAir upwards, which relies on the order of those constants.
void EvaluateRecon(Tactic& t, SimPlatform& p, Track& k)
{
    t.activePriority = 0;
    if (!KindFightingType(p) || (p.Type() == kTypeSub && k.category >= kCategoryAir))
        return;
    if (k.identifiedSide != -1 || k.identity >= 3)
        return;
    const KindGeometry g = KindMeasure(p, k);
    t.Activate(&p, &k, 0);
    t.ScaleByDistance(g.range, kKindReconScale);
    if (t.activePriority == 0)
        return;
    t.action = Tactic::kActionRecon;
    // Set after Activate, which puts in the group derived from the target.
    t.group = 4;
    t.courseValue = KindCourseValue(PursuitCourse(g.bearing, g.range, g.ownSpeed, g.target.heading, g.targetSpeed));
    t.requestFlags |= Tactic::kOffersCourse;
    OfferPursuitSpeed(t, p, g);
    OfferReconHeight(t, p, g);
    t.Complete(p);
}

// Needs at least one weapon for the contact's group, which must be 0 to 3 to index the platform's
// weapon tables.
void EvaluateTargetClosest(Tactic& t, SimPlatform& p, Track& k)
{
    t.activePriority = 0;
    const int g = k.targetGroup;
    if (g < 0 || g >= 4 || p.weaponCount[g] < 1)
        return;
    // Speed times 1828.8 is the distance in metres covered in an hour: 20 knots give 36576. With a
    // reach of 30000 the doubled reach, 60000, is larger and sets the scale.
    const double maxRange = std::max(p.GetSpeedKnots() * 1828.8, 2.0 * p.weaponReach[g]);
    const KindGeometry geo = KindMeasure(p, k);
    t.Activate(&p, &k, 1);
    t.ScaleByDistance(geo.range, maxRange);
    if (t.activePriority == 0)
        return;
    t.group = g;
    t.action = Tactic::kActionClose;
    t.Complete(p);
}

void EvaluateAttack(Tactic& t, SimPlatform& p, Track& k, int32_t weaponChoice)
{
    t.Activate(&p, &k, 1);
    t.action = Tactic::kActionEngage;
    t.group = k.targetGroup;
    // This field carries the weapon choice here. The course flag stays off, so it is not offered
    // as a course.
    t.courseValue = weaponChoice;
    t.Complete(p);
}

// Contacts of strength 60 or more are left out. The course is the plain bearing without lead, and
// the priority is not reduced by range.
void EvaluateCloseOnBearing(Tactic& t, SimPlatform& p, Track& k)
{
    t.activePriority = 0;
    if (!KindFightingType(p) || k.strength >= 60)
        return;
    const KindGeometry g = KindMeasure(p, k);
    t.Activate(&p, &k, 0);
    t.action = Tactic::kActionSteer;
    t.group = k.targetGroup;
    t.courseValue = KindCourseValue(g.bearing);
    t.requestFlags |= Tactic::kOffersCourse;
    t.Complete(p);
}

void EvaluateStayOutside(Tactic& t, SimPlatform& p, Track& k, double minimumRange)
{
    t.activePriority = 0;
    const KindGeometry g = KindMeasure(p, k);
    // The radius is the larger of the caller's minimum and the contact's reach against this
    // platform's group. With both at 0 no range is inside it and nothing is offered.
    const double a = std::max(minimumRange, TrackReach(k, p.targetGroup));
    if (!(g.range < a) || !KindFightingType(p))
        return;
    t.Activate(&p, &k, 1);
    // The urge to leave grows toward the contact: priority 25 at half the radius gives 0.25 * 25 +
    // 1, stored as 7.
    t.ScaleByDistance(g.range, a);
    if (t.activePriority == 0)
        return;
    t.action = Tactic::kActionSteer;
    t.group = 8;
    // The reverse of the bearing, kept below 360: 300 becomes 480 and then 120.
    t.courseValue = KindCourseValue(std::fmod(g.bearing + 180.0, 360.0));
    t.requestFlags |= Tactic::kOffersCourse;
    t.Complete(p);
}

void EvaluateCloseLowestThreat(Tactic& t, SimPlatform& p, Track& k)
{
    t.activePriority = 0;
    if (!KindFightingType(p))
        return;
    const KindGeometry g = KindMeasure(p, k);
    int32_t sectors[12] = {};
    k.GetWeaponCoverage(p.targetGroup, sectors);
    // Twelve sectors of 30 degrees: a bearing of 95 falls in sector 3. The clamp keeps a bearing
    // of 360 from giving index 12.
    const int c = std::clamp(platform::ToInt32(g.bearing / 30.0), 0, 11);
    int chosen = c;
    // The scan starts at the present sector and wraps, so 10 + 3 gives sector 1. The strict
    // comparison keeps the first of equal sectors; with equal coverage all round the present one
    // stays.
    for (int i = 0; i < 12; ++i) {
        const int s = (c + i) % 12;
        if (sectors[s] < sectors[chosen])
            chosen = s;
    }
    // Distance of the aim point from the contact: its reach, or 100 m less than the present range
    // if that is smaller. A range of 12000 and a reach of 15000 give 11900.
    const double d = std::min(g.range - 100.0, TrackReach(k, p.targetGroup));
    double ax = 0, ay = 0;
    ProjectPoint(g.target.x, g.target.y, chosen * 30.0, d, ax, ay);
    t.Activate(&p, &k, 1);
    t.group = k.targetGroup;
    t.action = Tactic::kActionSteer;
    t.courseValue = KindCourseValue(BearingTo(ax - g.own.x, ay - g.own.y));
    t.requestFlags |= Tactic::kOffersCourse;
    t.Complete(p);
}

void EvaluateCloseToNeutrals(Tactic& t, SimPlatform& p, Track& k)
{
    t.activePriority = 0;
    // The side indexes sideTracks below, so a platform without a valid side must leave here.
    if (!KindFightingType(p) || p.side < 0 || p.side >= SimPlatform::kNoSide)
        return;
    const KindGeometry g = KindMeasure(p, k);
    CursorList<Track>& list = p.engine.World().sideTracks[p.side].tracks;
    Track* chosen = nullptr;
    double best = 0;
    // The list's cursor is saved so that a caller's own walk over the same tracks is not
    // disturbed. The loop must not return early, or PopCursor would be skipped.
    list.PushCursor();
    list.Rewind();
    while (Track* n = list.Next()) {
        if (n->identifiedSide != 8)
            continue;
        MotionState s;
        n->GetState(s);
        const double b = BearingTo(s.x - g.own.x, s.y - g.own.y);
        // Only tracks less than 45 degrees to either side of the contact's bearing count, so the
        // detour still leads roughly toward it.
        if (!(std::fabs(AngleDiff(g.bearing, b)) < 45.0))
            continue;
        const double r = Range2D(s.x - g.own.x, s.y - g.own.y);
        if (!chosen || r < best) {
            chosen = n;
            best = r;
        }
    }
    list.PopCursor();
    // With the nearest one at 1000 m or less the platform is already close enough, and no course
    // is offered.
    if (!chosen || !(best > 1000.0))
        return;
    MotionState s;
    chosen->GetState(s);
    // The tactic is armed about the chosen track and not about k, so target and group are those of
    // the neutral.
    t.Activate(&p, chosen, 1);
    t.group = chosen->targetGroup;
    t.action = Tactic::kActionSteer;
    t.courseValue = KindCourseValue(BearingTo(s.x - g.own.x, s.y - g.own.y));
    t.requestFlags |= Tactic::kOffersCourse;
    t.Complete(p);
}

// Returns with an active priority of 0 once the platform is close enough, which EvaluateThreat
// takes as leave to attack. With a standoff the measured range decides; with 0 the reach of the
// selected weapon against the moving contact does.
void EvaluateStrikeRangeClosest(Tactic& t, SimPlatform& p, Track& k, double standoff, bool commanded)
{
    t.activePriority = 0;
    if (!KindFightingType(p))
        return;
    PlatformMotion* m = p.Motion();
    const KindGeometry g = KindMeasure(p, k);
    // Distance still to go. The positive default lets the approach go ahead when no weapon or no
    // intercept is found.
    double left = 1.0;
    if (standoff != 0) {
        left = g.range - standoff;
        if (!(left > 0))
            return;
    } else {
        const int32_t weapon = p.SelectWeapon(&k, nullptr, 0, false);
        const EntityRecord* e = p.engine.World().EntityTable().At(weapon);
        const ObjectRecord* w = e ? p.engine.World().ObjectTable().At(e->objectIndex) : nullptr;
        if (w) {
            MotionState target = g.target;
            double targetSpeed = g.targetSpeed;
            // Heading and speed come from the tracked platform when there is one, while the
            // position stays the track's estimate.
            if (k.tracked) {
                MotionState truth;
                k.tracked->GetState(truth);
                target.heading = truth.heading;
                targetSpeed = k.tracked->GetSpeedKnots();
            }
            const double speed = w->maxSpeed;
            const double course = InterceptCourse(g.bearing, speed, target.heading, targetSpeed);
            double time = 0, distance = 0;
            if (speed > 0 && ClosingIntercept(g.own.x, g.own.y, course, speed, target.x, target.y, target.heading,
                                              targetSpeed, &time, &distance)) {
                // The platform closes to nine tenths of the engagement range. An intercept at
                // 30000 with a range of 20000 leaves 12000 to go; one at 15000 gives -3000, and
                // the approach ends.
                left = distance - 0.9 * p.EngagementRange(k.targetGroup, w->maxRange, w->category);
                if (!(left > 0))
                    return;
            }
        }
    }
    t.Activate(&p, &k, 0);
    // Only an approach of the platform's own accord is weighed against its endurance. A commanded
    // one keeps its full priority however far the contact is.
    if (!commanded && m && m->fuel != 0) {
        t.ScaleByDistance(g.range, m->EnduranceRange());
        if (t.activePriority == 0)
            return;
    }
    t.action = Tactic::kActionSteer;
    t.courseValue = KindCourseValue(g.bearing);
    t.requestFlags |= Tactic::kOffersCourse;
    OfferPursuitSpeed(t, p, g);
    if (m) {
        // The ceiling is applied last and so wins if the limits cross. For a contact at 12000
        // under a ceiling of 10000 the result is 9993.904.
        const double z = std::min(std::max(g.target.z, m->floorHeight + 15.24), m->ceilingHeight - 6.096);
        const int type = p.Type();
        const int c = k.category;
        if (z != g.own.z && (type == kTypePlane || type == kTypeHelo || type == kTypeMissile) &&
            (c == kCategoryAir || c == kCategoryHelo || c == kCategoryMissile)) {
            t.requestFlags |= Tactic::kOffersVertical;
            // The flag tells how to read the vertical value, so both must change together:
            // helicopters get a height, the others an angle.
            if (type == kTypeHelo) {
                t.verticalValue = platform::ToInt32(z);
                t.requestFlags &= ~Tactic::kClimbAngle;
            } else {
                t.requestFlags |= Tactic::kClimbAngle;
                t.verticalValue = KindClimbAngle(z - g.own.z, left, g.ownSpeed, g.targetSpeed, g.target.pitch);
            }
        }
    }
    if (commanded) {
        t.group = 8;
        t.requestFlags |= Tactic::kEngagementFlag;
    }
    t.Complete(p);
}

// The result tells whether the computed intercept lies within weaponRange; it is false when the
// pursuit is refused or has no intercept. The offer is made in either case once the opening checks
// pass.
bool EvaluateAirPursuit(Tactic& t, SimPlatform& p, Track& k, double weaponRange, double weaponSpeed)
{
    t.activePriority = 0;
    if (p.Type() != kTypePlane || !k.tracked || k.tracked->Type() != kTypePlane)
        return false;
    PlatformMotion* m = p.Motion();
    t.Activate(&p, &k, 0);
    if (t.activePriority == 0 || !m)
        return false;
    KindGeometry g = KindMeasure(p, k);
    MotionState truth;
    k.tracked->GetState(truth);
    // Within 5000 m of the real aircraft its true state replaces the track's estimate. Range and
    // bearing must be recomputed with it, as the steps below combine them.
    if (Range2D(truth.x - g.own.x, truth.y - g.own.y) < 5000.0) {
        g.target = truth;
        g.targetSpeed = k.tracked->GetSpeedKnots();
        g.range = Range2D(truth.x - g.own.x, truth.y - g.own.y);
        g.bearing = BearingTo(truth.x - g.own.x, truth.y - g.own.y);
    }
    t.action = Tactic::kActionSteer;
    // A weapon speed of 0 means the intercept is worked out with the platform's own speed.
    const double speed = weaponSpeed == 0 ? g.ownSpeed : weaponSpeed;
    bool inside = false;
    double aimCourse = g.bearing, aimDistance = g.range;
    const double c = InterceptCourse(g.bearing, speed, g.target.heading, g.targetSpeed);
    double time = 0, distance = 0;
    if (speed > 0 && ClosingIntercept(g.own.x, g.own.y, c, speed, g.target.x, g.target.y, g.target.heading,
                                      g.targetSpeed, &time, &distance)) {
        inside = distance < weaponRange;
        // Aims for three quarters of the weapon range: an intercept at 20000 with a range of 16000
        // gives |20000 - 12000| = 8000.
        aimDistance = std::fabs(distance - 0.75 * weaponRange);
        aimCourse = c;
    }
    t.courseValue = KindCourseValue(PursuitCourse(aimCourse, aimDistance, g.ownSpeed, g.target.heading, g.targetSpeed));
    auto clampHeight = [&](double z) { return std::min(std::max(z, m->floorHeight + 15.24), m->ceilingHeight - 3.048); };
    const double z = clampHeight(g.target.z);
    // More than 100 m off the wanted height an angle is offered; nearer than that, the height
    // itself is held.
    if (std::fabs(z - g.own.z) > 100.0 && p.Type() != kTypeHelo) {
        t.requestFlags |= Tactic::kClimbAngle;
        t.verticalValue = KindClimbAngle(z - g.own.z, aimDistance, g.ownSpeed, g.targetSpeed, g.target.pitch);
    } else {
        t.requestFlags &= ~Tactic::kClimbAngle;
        t.verticalValue = platform::ToInt32(z);
    }
    double v = m->maxSpeed;
    if (g.range < 1.5 * weaponRange && std::fabs(AngleDiff(g.own.heading, aimCourse)) > 135.0) {
        // The target is behind: break away at a random height and speed.
        t.requestFlags &= ~Tactic::kClimbAngle;
        // Subtracting 1500 centres a draw of 0 to 3000 on the target's height. The clamp comes
        // after the draw so that the result still respects floor and ceiling.
        t.verticalValue = platform::ToInt32(clampHeight(g.target.z - 1500.0 + KindDraw(p, 3000.0)));
        // The whole part of the draw counts quarters of the speed span: from 200 to 600, a 2 gives
        // 400.
        v = m->slowSpeed + (m->maxSpeed - m->slowSpeed) * 0.25 * platform::ToInt32(KindDraw(p, 4.0));
    } else if (RangeRate(g.own.heading, g.ownSpeed, g.bearing, g.target.heading, g.targetSpeed) < 0) {
        // A whole draw of 0 keeps full speed and 1 takes off a tenth, so 600 becomes 540.
        v = m->maxSpeed - platform::ToInt32(KindDraw(p, 2.0)) * 0.1 * m->maxSpeed;
    }
    t.speedValue = static_cast<uint16_t>(std::clamp(v, 0.0, 65535.0));
    // The flags are added, not assigned, so the choice between angle and height made above
    // survives.
    t.requestFlags |= Tactic::kOffersCourse | Tactic::kOffersSpeed | Tactic::kOffersVertical;
    t.Complete(p);
    return inside;
}

// Contact strength steers the shadowing: above 15 the platform gives way, below 10 it closes, and
// from 10 to 15 it copies the contact's heading and speed.
void EvaluateSurveillance(Tactic& t, SimPlatform& p, Track& k)
{
    const KindGeometry g = KindMeasure(p, k);
    t.Activate(&p, &k, 0);
    t.activePriority = t.priority;
    const int n = k.strength;
    double course = g.target.heading, speed = g.targetSpeed;
    if (n > 15) {
        const double c0 = std::trunc(std::fmod(g.bearing + 180.0, 360.0));
        const double d = AngleDiff(g.target.heading, c0);
        // The contact is heading away from the platform, so it is followed on its own heading one
        // knot slower, but never below 0.
        if (std::fabs(d) > 130.0) {
            speed = std::max(0.0, g.targetSpeed - 1.0);
        } else {
            // Turns 80 degrees off the line from the contact to the platform, to the side given by
            // the sign of d. With c0 at 200 the course is 280 for a positive d, else 480 - 360 =
            // 120.
            course = std::fmod(c0 + (d > 0 ? 80.0 : 280.0), 360.0);
            // A contact coming almost straight on is matched in speed; otherwise 5 knots is
            // enough.
            speed = std::fabs(d) < 45.0 ? g.targetSpeed : 5.0;
        }
    } else if (n < 10) {
        // The speed must be settled first because the intercept course depends on it. Own speed 10
        // and a range rate of 3 give 18 knots.
        speed = g.ownSpeed + RangeRate(g.own.heading, g.ownSpeed, g.bearing, g.target.heading, g.targetSpeed) + 5.0;
        course = InterceptCourse(g.bearing, speed, g.target.heading, g.targetSpeed);
    }
    t.action = Tactic::kActionSteer;
    t.group = 9;
    t.courseValue = KindCourseValue(course);
    t.speedValue = static_cast<uint16_t>(std::clamp(speed, 0.0, 65535.0));
    t.requestFlags |= Tactic::kOffersCourse | Tactic::kOffersSpeed;
    t.Complete(p);
}

// Writes only while a side is being updated and a trace is set. Call it right after the
// evaluation, since the table's tactics are shared and the next use overwrites the priority it
// reports.
void NoteSideOrder(SimPlatform& p, Track& k, int index)
{
    SimWorld& w = p.engine.World();
    if (!w.trace || w.sideUpdating < 0 || index < 0 || index >= static_cast<int>(w.tactics.size()))
        return;
    const Tactic& t = *w.tactics[static_cast<size_t>(index)];
    if (t.activePriority == 0)
        return;
    char line[128];
    std::snprintf(line, sizeof line, "SideOrder id=%d side=%d target=%d tactic=%d priority=%d", p.engineId, p.side,
                  k.tracked ? k.tracked->engineId : -1, index, t.activePriority);
    w.trace(line);
}

// The given priority goes to the first two tactics only; the one toward neutrals keeps the
// priority it already has.
void EvaluateClosing(SimPlatform& p, Track& k, uint8_t priority)
{
    auto& table = p.engine.World().tactics;
    table[kTacticCloseLowestThreat]->priority = priority;
    table[kTacticCloseOnBearing]->priority = priority;
    EvaluateCloseLowestThreat(*table[kTacticCloseLowestThreat], p, k);
    NoteSideOrder(p, k, kTacticCloseLowestThreat);
    EvaluateCloseOnBearing(*table[kTacticCloseOnBearing], p, k);
    NoteSideOrder(p, k, kTacticCloseOnBearing);
    EvaluateCloseToNeutrals(*table[kTacticCloseToNeutrals], p, k);
    NoteSideOrder(p, k, kTacticCloseToNeutrals);
}

void EvaluateThreat(SimPlatform& p, Track& k, int bonus, int sidePriority)
{
    auto& table = p.engine.World().tactics;
    Tactic& closest = *table[kTacticTargetClosest];
    EvaluateTargetClosest(closest, p, k);
    NoteSideOrder(p, k, kTacticTargetClosest);
    // The offer and its trace line have already gone out, so the bonus does not change them; it
    // only feeds the priority passed on below.
    closest.activePriority = static_cast<uint8_t>(closest.activePriority + bonus);
    // The stronger of the two counts: 26 with a bonus of 10 against a side priority of 30 gives
    // 36.
    const uint8_t b = static_cast<uint8_t>(std::max<int>(closest.activePriority, sidePriority));
    Tactic& strike = *table[kTacticStrikeRangeClosest];
    strike.priority = b;
    EvaluateStrikeRangeClosest(strike, p, k, 0, false);
    NoteSideOrder(p, k, kTacticStrikeRangeClosest);
    // Above 10 there is still ground to cover, so the platform approaches and the attack is left
    // out. The value is 0 when the contact is within strike range, but also when it lies beyond
    // endurance.
    if (strike.activePriority > 10) {
        EvaluateClosing(p, k, b);
        return;
    }
    table[kTacticAttack]->priority = b;
    EvaluateAttack(*table[kTacticAttack], p, k, -1);
    NoteSideOrder(p, k, kTacticAttack);
    if (p.Type() == kTypePlane) {
        const int32_t weapon = p.SelectWeapon(&k, nullptr, 0, false);
        const EntityRecord* e = p.engine.World().EntityTable().At(weapon);
        const ObjectRecord* w = e ? p.engine.World().ObjectTable().At(e->objectIndex) : nullptr;
        // Without a selected weapon there is no range or speed to plan the pursuit with, so it is
        // skipped.
        if (w) {
            table[kTacticAirPursuit]->priority = b;
            EvaluateAirPursuit(*table[kTacticAirPursuit], p, k, p.EngagementRange(k.targetGroup, w->maxRange, w->category),
                               w->maxSpeed);
            NoteSideOrder(p, k, kTacticAirPursuit);
        }
    }
    // A fixed priority, independent of the threat's. The minimum of 0 below leaves the contact's
    // own reach as the radius.
    table[kTacticStayOutside]->priority = 25;
    EvaluateStayOutside(*table[kTacticStayOutside], p, k, 0);
    NoteSideOrder(p, k, kTacticStayOutside);
}
