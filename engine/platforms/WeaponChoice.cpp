// The platform's side of fighting: its mounts, which weapon to use against a track and how good
// that choice is, the range it engages at, and the hand-over of a chosen weapon to a mount.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/core/EngineUtilities.h"
#include "engine/core/SimEngine.h"
#include "engine/core/SimWorld.h"
#include "engine/platforms/AirOperations.h"
#include "engine/platforms/PlatformMotion.h"
#include "engine/platforms/SimPlatform.h"
#include "engine/platforms/TrackEngagement.h"
#include "engine/platforms/WeaponMount.h"
#include "simshared/GameDatabaseRecords.h"
#include "simshared/NavMath.h"

namespace {

// Knots from the record become metres per second. A weapon with zero speed is turned away by
// ReachOf, which is what keeps the division by this speed in TimeToHit valid for candidates from
// SelectWeapon.
double WeaponSpeedMs(const ObjectRecord& w) { return w.maxSpeed * kKnotsToMetresPerSecond; }

// A group outside the role table reads as factor 0, which callers take as "cannot attack", so an
// unknown group needs no check of its own.
uint8_t AttackFactor(const ObjectRecord& w, int group)
{
    return group >= 0 && group < kObjectRoleCount ? w.roles[group] : 0;
}

} // namespace

// With no terrain loaded, or when the terrain lookup fails, the answer is no ice, so such places
// never rule out a weapon.
bool IceAt(SimWorld& world, double x, double y)
{
    double ice = 0;
    if (world.terrain && world.terrain->GetTerrainAt(x, y, 1, nullptr, &ice, nullptr, nullptr))
        return ice != 0;
    return false;
}

// Solves the intercept at the weapon's top speed for the distance D, then lets ReachAfterRun split
// D into platform transit and weapon flight. On false, R, t0 and F are not filled in, so the
// caller must drop the candidate.
bool ReachOf(SimPlatform& u, const MotionState& own, const MotionState& target, const ObjectRecord& w, int group,
             WeaponReach& out)
{
    double runTime = 0;
    if (!u.Motion() || WeaponSpeedMs(w) <= 0 || !InterceptGeometry(own, target, w.maxSpeed, &runTime, &out.D))
        return false;
    ReachAfterRun(u, w, group, out);
    return true;
}

// Needs out.D already set. When D lies beyond the engagement range R, the platform must first
// close the gap: with D 30000 m, R 18000 m and a high speed of 10 m/s, t0 is 12000 / 10 = 1200 s.
void ReachAfterRun(SimPlatform& u, const ObjectRecord& w, int group, WeaponReach& out)
{
    PlatformMotion* mo = u.Motion();
    out.R = u.EngagementRange(group, w.maxRange, w.category);
    out.t0 = out.F = 0;
    const double highMs = mo->speedBandHigh * kKnotsToMetresPerSecond;
    if (out.D > out.R) {
        // Without a speed band the transit never ends.
        out.t0 = highMs > 0 ? (out.D - out.R) / highMs : 1e9;
        // Twice the transit time: fuel is counted for the way out and the way back, both at the
        // high speed.
        out.F = 2 * out.t0 * mo->FuelRateForPower(mo->PowerAt(mo->speedBandHigh, 1));
    } else {
        // Already in range: R shrinks to the real distance, so TimeToHit charges only the flight
        // the weapon makes. R therefore never ends up above D.
        out.R = out.D;
    }
}

// Adds up the seconds until impact: weapon flight, platform transit, turning the mount's arc onto
// the bearing, and waiting for the next launch. Call it only after ReachOf succeeded, which has
// checked the motion and the weapon speed used here.
double TimeToHit(SimPlatform& u, const WeaponMount& m, const ObjectRecord& w, const WeaponReach& reach, double heading,
                 double bearing)
{
    const PlatformMotion& mo = *u.Motion();
    double J = reach.R / WeaponSpeedMs(w) + reach.t0;
    // The arc centre is the heading plus the rest angle, wrapped to one circle: heading 350 with
    // rest 90 gives 80. Against a bearing of 200 that is 120 degrees off, so a half arc of 60
    // leaves 60 degrees to turn.
    const double off = std::fabs(AngleDiff(std::fmod(heading + m.restTrain, 360.0), bearing));
    if (off > m.halfArc) {
        const double slow = mo.slowSpeed != 0 ? mo.slowSpeed : mo.speedBandLow;
        // The turn rate is scaled by slow over high speed: rate 3, slow 10 and high 30 give 2
        // degrees a second, so 60 degrees cost 30 s. A platform that cannot turn pays a flat 1800
        // s, which makes the mount a poor choice without excluding it.
        const double turn = mo.speedBandHigh > 0 ? 2 * mo.turnRate * slow / mo.speedBandHigh : 0;
        J += turn > 0 ? (off - m.halfArc) / turn : 1800.0;
    }
    const double now = u.engine.World().now;
    if (m.nextLaunchTime > now)
        J += m.nextLaunchTime - now;
    // An aircraft aboard strikes only once it is ready to launch.
    if (u.alertRecord)
        J += u.alertRecord->ReadinessTime();
    return J;
}

// Rebuilds the list from the record, so pointers to the earlier mounts must not be kept across
// this call.
void SimPlatform::BuildMounts()
{
    mounts.clear();
    if (!objectRecord)
        return;
    int16_t number = 0;
    for (int slot = 0; slot < kObjectLauncherSlots; ++slot) {
        const int16_t index = objectRecord->launchers[slot];
        if (index < 0)
            continue;
        auto mount = std::make_unique<WeaponMount>(*this, index, 0, static_cast<int16_t>(slot));
        // Mounts with fixed stores take no number, so the numbers run without gaps over the
        // others: if slot 0 has fixed stores, slot 1 becomes mount 0 and slot 2 becomes mount 1.
        // The slot passed to the constructor still refers to the record.
        if (!(mount->mountFlags & WeaponMount::kFixedStores))
            mount->mountNumber = number++;
        mounts.push_back(std::move(mount));
    }
}

void SimPlatform::SetMissionRole(int role, bool /*resetAlert*/)
{
    // Setting the current role again does nothing; in particular the stores are not reloaded.
    if (role == missionRole)
        return;
    missionRole = role;
    // Each mount falls back to the stores of role 2 on its own when it cannot load the requested
    // role. missionRole keeps the requested role even then.
    for (auto& m : mounts)
        if (!m->LoadStores(role))
            m->LoadStores(2);
}

void SimPlatform::UpdateWeight()
{
    if (!objectRecord || !m_motion)
        return;
    // Only aircraft carry their stores' weight; other platforms keep the record's weight as it is.
    if (Type() != kTypePlane && Type() != kTypeHelo) {
        m_motion->SetWeight(objectRecord->weight);
        return;
    }
    double w = PlatformMotion::PropulsionDivisor(objectRecord->weight);
    // Stores count by the number left in each entry, so the result goes stale as weapons are
    // released or loaded. The two projectile categories add nothing.
    for (auto& m : mounts)
        for (const MagazineEntry& e : m->entries)
            if (e.weaponRecord && e.weaponRecord->category != kCategoryProjectile && e.weaponRecord->category != kCategoryProjectile2)
                w += PlatformMotion::PropulsionDivisor(e.weaponRecord->weight) * e.count;
    if (engine.Settings().airFuelHeavy)
        w += m_motion->fuel * 0.0005;
    m_motion->SetWeight(w);
}

void SimPlatform::UpdateWeaponSummary(int group)
{
    // The summary arrays are indexed by group, so anything outside 0 to 3 is ignored here.
    if (group >= 0 && group < 4)
        SummarizeWeapons(group, group);
}

// Writes a ready count into each 30-degree sector of true bearing that a working mount covers.
// Counts are not summed: where arcs overlap, the mount later in the list overwrites the earlier
// one.
void SimPlatform::GetWeaponCoverage(int group, int32_t sectors[12])
{
    std::fill(sectors, sectors + 12, 0);
    MotionState s;
    GetState(s);
    // Sectors are whole-degree bearings divided by 30 toward zero; one below 0 counts up by 12.
    auto fill = [&](double from, double to, int32_t n) {
        // Heading 10 with a half arc of 45 and rest angle 0 spans -35 to 55, giving k from -1 to
        // 1, that is sectors 11, 0 and 1. The limit of 12 steps stops an arc wider than a circle
        // from going round again.
        const int64_t k1 = static_cast<int64_t>(std::trunc(from)) / 30;
        const int64_t k2 = static_cast<int64_t>(std::trunc(to)) / 30;
        for (int64_t k = k1; k <= k2 && k - k1 < 12; ++k)
            sectors[((k % 12) + 12) % 12] = n;
    };
    for (const auto& m : mounts) {
        if (!(m->mountFlags & WeaponMount::kWorks))
            continue;
        const int32_t n = m->ReadyCount(group);
        if (n <= 0)
            continue;
        const double c = m->restTrain, w = m->halfArc;
        // Converting an infinite or NaN angle to an integer is undefined, so such a mount is
        // skipped before fill sees it.
        if (!std::isfinite(s.heading + c + w))
            continue;
        fill(s.heading + c - w, s.heading + c + w, n);
        if (m->mountFlags & WeaponMount::kMirroredArc)
            fill(s.heading - c - w, s.heading - c + w, n);
    }
}

void SimPlatform::UpdateWeaponSummaries() { SummarizeWeapons(0, 3); }

// Resets and recomputes reach and ready count for the given groups only. Reach is the largest over
// the working mounts, while counts are summed.
void SimPlatform::SummarizeWeapons(int firstGroup, int lastGroup)
{
    for (int g = firstGroup; g <= lastGroup; ++g) {
        weaponReach[g] = 0;
        weaponCount[g] = 0;
    }
    // The sensors are looked at only for a mount that needs the fire-control radar.
    int jammed = -1;
    // Three states: -1 not looked yet, 0 clear, 1 jammed. The sensor list is walked once at most
    // per call, and its cursor is saved and restored so that a caller in the middle of its own
    // walk is not disturbed.
    auto fireControlJammed = [&] {
        if (jammed < 0) {
            const double now = engine.World().now;
            jammed = 0;
            sensors.PushCursor();
            sensors.Rewind();
            while (Sensor* s = sensors.Next())
                if (s->kind == Sensor::kFireControlRadar && s->jamLevel != 0 && now < s->jammedUntil)
                    jammed = 1;
            sensors.PopCursor();
        }
        return jammed == 1;
    };
    for (auto& m : mounts) {
        if (!(m->mountFlags & WeaponMount::kWorks) ||
            ((m->mountFlags & WeaponMount::kNeedsFireControl) && fireControlJammed()))
            continue;
        // The category of the first entry stands for the whole mount when its reach is turned into
        // an engagement range.
        const ObjectRecord* first = m->entries.empty() ? nullptr : m->entries.front().weaponRecord;
        const int category = first ? first->category : 0;
        for (int g = firstGroup; g <= lastGroup; ++g) {
            weaponCount[g] += m->ReadyCount(g);
            if (!m->entries.empty())
                weaponReach[g] = std::max(weaponReach[g], EngagementRange(g, m->MaxReach(g), category));
        }
    }
}

// Turns a weapon's nominal range into the distance this platform type wants to fire from. The
// order of the tests matters, since the first match decides: a ship's kCategoryProjectile2 weapon
// gets 0.9 of its range even against group 2, which otherwise gets 0.75.
double SimPlatform::EngagementRange(int group, double range, int category)
{
    const double minAir = engine.Settings().minAirAttackRng, minHelo = engine.Settings().minHeloAttackRng;
    switch (Type()) {
    case kTypeSub:
        return category == kCategoryWeapon ? 0.6 * range : 0.9 * range;
    case kTypePlane: {
        if (group == 0 && category == kCategoryWeapon)
            return 2000.0;
        // The configured minimum is a floor that can exceed the weapon's own range: 10000 m with
        // minAir 6000 gives max(9000, 12000) = 12000.
        double d = group == 0 ? 0.25 * range : group == 2 ? 0.75 * range : std::max(0.9 * range, 2 * minAir);
        if (category == kCategoryMine) {
            MotionState s;
            GetState(s);
            // Replaces the figure above for mines: twice the height, but at least 250, so 300 m up
            // gives 600 and 50 m up gives 250.
            d = std::max(2 * std::fabs(s.z), 250.0);
        }
        return d;
    }
    case kTypeHelo:
        if (category == kCategoryMine)
            return 100.0;
        if (group == 0)
            return category == kCategoryWeapon ? 1000.0 : 0.25 * range;
        return std::max(0.9 * range, 2 * minHelo);
    default:
        if (category == kCategoryProjectile2)
            return 0.9 * range;
        if (group == 2)
            return 0.75 * range;
        if (category == kCategoryMine)
            return 100.0;
        return 0.9 * range;
    }
}

bool SimPlatform::WeaponUsable(WeaponMount& mount, const ObjectRecord& w, Track& track)
{
    const bool guided = w.objectFlags & 0x40;
    // A guidedLimit of 0 means no limit on weapons guided at once.
    if (guided && mount.guidedLimit != 0 && mount.guidedInFlight >= mount.guidedLimit)
        return false;
    if (guided && engine.Settings().guidedWeaponSensorDB && w.buoysOrSensorMask != 0 && !(w.objectFlags & 0x2000)) {
        const TrackObserver& o = track.GetObserverRecord(*this);
        // One shared bit is enough: mask 5 passes with observer bits 4, but not with 2.
        if (!(static_cast<uint32_t>(w.buoysOrSensorMask) & o.sensorBits))
            return false;
    }
    return true;
}

// A quick test of stores and target type only. Range, ice, fuel and time are not considered, so
// SelectWeapon may still return -1 after this says true.
bool SimPlatform::CanEngage(Track* track)
{
    if (!track)
        return false;
    const int g = PlatformTypeGroup(track->category);
    for (auto& m : mounts) {
        if (!(m->mountFlags & WeaponMount::kWorks))
            continue;
        for (const MagazineEntry& e : m->entries)
            if (e.count > 0 && e.weaponRecord && WeaponMount::CanEngage(*track, e) && AttackFactor(*e.weaponRecord, g) &&
                WeaponUsable(*m, *e.weaponRecord, *track))
                return true;
    }
    return false;
}

// Scores every loaded weapon on every working mount and returns the entity of the best, or -1 for
// none. The forced flag lifts the transit, minimum range and fuel limits, but not the tests of
// target type, ice and usability.
int32_t SimPlatform::SelectWeapon(Track* track, double* valueOut, int category, bool forced)
{
    if (valueOut)
        *valueOut = 0;
    if (!track || !m_motion)
        return -1;
    // A dead target is worth nothing: no weapon is spent on it.
    if (track->tracked && ((track->tracked->flags & kDead) || track->tracked->strength == 0))
        return -1;
    SimWorld& world = engine.World();
    MotionState s, t;
    GetState(s);
    // A rounding remainder just below zero would otherwise count as submerged in the ice test.
    if (std::fabs(s.z) < 1e-10)
        s.z = 0;
    track->GetState(t);
    MotionState interceptState;
    InterceptTargetState(*track, interceptState);
    const double b = BearingTo(t.x - s.x, t.y - s.y);
    const int g = PlatformTypeGroup(track->category);
    // Starts below zero so that a weapon worth exactly 0 can still be chosen. On equal values the
    // earlier one stays.
    double best = -1.0;
    int32_t result = -1;
    const PlatformMotion& mo = *m_motion;
    for (auto& m : mounts) {
        if (!(m->mountFlags & WeaponMount::kWorks))
            continue;
        for (const MagazineEntry& e : m->entries) {
            const ObjectRecord* w = e.weaponRecord;
            if (e.count == 0 || !w || !WeaponMount::CanEngage(*track, e) || AttackFactor(*w, g) == 0)
                continue;
            if (category != 0 && w->category != category)
                continue;
            // From below the surface, a weapon that cannot go under water is ruled out by ice
            // above the platform or, when the track has a platform behind it, above the target.
            if (w->minHeight >= 0 && s.z < 0 &&
                (IceAt(world, s.x, s.y) || (track->tracked && IceAt(world, t.x, t.y))))
                continue;
            if (!WeaponUsable(*m, *w, *track))
                continue;
            WeaponReach reach;
            if (!ReachOf(*this, s, interceptState, *w, track->targetGroup, reach))
                continue;
            const double minimum = std::max<double>(w->minRange, reach.R / 2);
            // The return fuel must be strictly less than what is aboard; a platform with no fuel
            // capacity is exempt.
            if (!forced && (reach.t0 >= 1800.0 || reach.D <= minimum || (mo.fuelCapacity > 0 && !(reach.F < mo.fuel))))
                continue;
            const double J = TimeToHit(*this, *m, *w, reach, s.heading, b);
            // Without a platform behind the track its strength is assumed: 90 for a submarine, 400
            // for anything else.
            const double c = track->tracked ? track->tracked->strength : track->category == kCategorySub ? 90 : 400;
            const double f = AttackFactor(*w, track->targetGroup) ? AttackFactor(*w, track->targetGroup) : 1;
            if (c <= 0 || J <= 0)
                continue;
            // Share of the target destroyed, divided by the attack factor and the seconds to
            // impact. Strength 50 against 100 with factor 2 and 100 s gives 0.5 / 2 / 100 =
            // 0.0025. Strength beyond the target's earns nothing extra, and a higher factor lowers
            // the value.
            const double value = std::min<double>(w->strength, c) / c / f / J;
            if (value > best) {
                best = value;
                result = e.weaponEntity;
                if (valueOut && value > *valueOut)
                    *valueOut = value;
            }
        }
    }
    return result;
}

double SimPlatform::AttackRange(Track* target)
{
    // A null target also yields -1 here, so it is never dereferenced below.
    const int32_t w = SelectWeapon(target, nullptr, 0, false);
    if (w == -1)
        return 0.0;
    SimWorld& world = engine.World();
    const EntityRecord* e = world.EntityTable().At(w);
    const ObjectRecord* W = e ? world.ObjectTable().At(e->objectIndex) : nullptr;
    if (!W)
        return 0.0;
    MotionState s, t;
    GetState(s);
    target->GetState(t);
    const double b = BearingTo(t.x - s.x, t.y - s.y);
    const double r = RangeRate(s.heading, s.speed, b, t.heading, t.speed);
    const double R = EngagementRange(target->targetGroup, W->maxRange, W->category);
    // The engagement range is adjusted for how the distance changes while the weapon runs, and a
    // negative result becomes 0, the same answer as having no weapon.
    return std::max(0.0, RangeAfterRun(R, W->maxSpeed, r));
}

// Offers the weapon first to mounts already bearing on the target, and the first to accept ends
// the search. Only when none accepts does the mount whose arc centre is nearest the bearing get
// it, although the target is outside its arc.
bool SimPlatform::FireAtTarget(Track* track, int32_t weaponEntity, double value, int mode)
{
    if (!announced || !track || !m_motion)
        return false;
    MotionState s, t;
    GetState(s);
    track->GetState(t);
    const double b = BearingTo(t.x - s.x, t.y - s.y);
    WeaponMount* nearest = nullptr;
    int smallest = 360;
    for (auto& m : mounts) {
        if (!(m->mountFlags & WeaponMount::kWorks))
            continue;
        for (const MagazineEntry& e : m->entries) {
            if (e.weaponEntity != weaponEntity || e.count == 0)
                continue;
            const double a = std::fabs(AngleDiff(std::fmod(m_motion->GetHeading() + m->restTrain, 360.0), b));
            if (a < m->halfArc) {
                if (m->Assign(track, static_cast<uint16_t>(weaponEntity), value, mode))
                    return true;
            } else if (a < smallest) {
                smallest = static_cast<int>(a);
                nearest = m.get();
            }
        }
    }
    return nearest ? nearest->Assign(track, static_cast<uint16_t>(weaponEntity), value, mode) : false;
}

// Picks and assigns a weapon unless the track is identified as a friend or its platform belongs to
// a friendly side; either one is enough to refuse.
bool SimPlatform::FireBestAt(Track& target)
{
    SimWorld& world = engine.World();
    const bool friendIdentified = target.identity == 2 || target.identity == 5;
    const SimPlatform* other = target.tracked;
    if (friendIdentified || (other && world.sideRelations.GetRelation(side, other->side, false) == kRelationFriendly))
        return false;
    // The assignment carries the platform's doctrine priority, not the score SelectWeapon worked
    // out.
    const double value = doctrinePriority;
    int32_t w = SelectWeapon(&target, nullptr, 0, false);
    if (w != -1)
        return FireAtTarget(&target, w, value, 0);
    const bool weaponTrack = target.category == kCategoryWeapon || target.category == kCategoryMissile;
    if (weaponTrack && other && other->hostId != 0)
        if (Track* launcher = FindTargetEntry(other->hostId)) {
            w = SelectWeapon(launcher, nullptr, 0, false);
            if (w != -1)
                return FireAtTarget(&target, w, value, 0);
        }
    return false;
}

