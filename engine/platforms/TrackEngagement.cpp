// Track engagement and salvo planning: the registered platforms' weapons ranked by value, fired
// until the weapons in flight and just ordered match what the target is worth and can take.
#include "engine/platforms/TrackEngagement.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/core/EngineUtilities.h"
#include "engine/core/SimEngine.h"
#include "engine/core/SimWorld.h"
#include "engine/platforms/PlatformMotion.h"
#include "engine/platforms/SideCommand.h"
#include "engine/platforms/SimPlatform.h"
#include "engine/platforms/Track.h"
#include "engine/platforms/WeaponMount.h"
#include "simshared/GameDatabaseRecords.h"
#include "simshared/NavMath.h"

namespace {

// Keeps a sorted table of the platforms registered against a track and turns their weapons into
// fire orders. RegisterEngagement makes or refreshes a platform's record; Evaluate scores the
// usable magazine entries of registered platforms into a ranked list, then orders fire down that
// list through FireAtTarget. The geometry functions give the time and distance to an intercept,
// with a cheap lower bound that drops distant platforms first. OnWeaponLaunched and OnWeaponGone
// keep the tallies that the next Evaluate reads, and salvoComplete holds planning off until those
// in flight run down.
bool IsProjectileRecord(const ObjectRecord& w)
{
    return w.category == kCategoryProjectile || w.category == kCategoryProjectile2;
}

// The platform's first route order attacks another platform than the track's.
bool CommittedElsewhere(SimPlatform& u, const Track& track)
{
    const OrderRecord* first = u.route.First();
    // No first order, or a track with no tracked platform, counts as not committed.
    return first && first->values[1] == 2 && track.tracked && first->values[0] != track.tracked->engineId;
}

// In seconds, since metres over metres per second are held against it.
constexpr double kLongestTransit = 1800.0;

// True only when ReachAfterRun would give a transit of kLongestTransit or more for any run
// InterceptGeometry could find.
bool TransitSurelyTooLong(SimPlatform& u, const ObjectRecord& w, int group, const MotionState& own,
                          const MotionState& target)
{
    const double run = RunDistanceAtLeast(own, target, w.maxSpeed);
    const double reach = u.EngagementRange(group, w.maxRange, w.category);
    // Written as a negation so that a NaN also answers false and leaves the decision to the full
    // calculation.
    if (!(run > reach))
        return false;
    const double highMs = u.Motion()->speedBandHigh * kKnotsToMetresPerSecond;
    // A platform with no speed cannot close the gap at all. Otherwise a run of 60000 m with a
    // reach of 20000 m at 20 m/s takes 2000 s, which is too long.
    return !(highMs > 0) || (run - reach) / highMs >= kLongestTransit;
}

} // namespace

// Defined here because the header only forward-declares TrackEngagement, and the unique_ptr
// members need the complete type to delete it.
EngagementTable::EngagementTable() = default;
EngagementTable::~EngagementTable() = default;

namespace {
bool KeyBefore(const EngagementTable::Entry& e, int32_t id) { return e.first < id; }
} // namespace

// The returned reference points into the vector, so it holds only until the next insertion or
// erase; the TrackEngagement it owns does not move.
std::unique_ptr<TrackEngagement>& EngagementTable::operator[](int32_t id)
{
    auto it = std::lower_bound(m_entries.begin(), m_entries.end(), id, KeyBefore);
    // Inserting at the lower bound keeps the ids sorted, as the binary searches need: asking for 5
    // among 3 and 9 puts a null entry before 9.
    if (it == m_entries.end() || it->first != id)
        it = m_entries.emplace(it, id, nullptr);
    return it->second;
}

EngagementTable::iterator EngagementTable::find(int32_t id)
{
    auto it = std::lower_bound(m_entries.begin(), m_entries.end(), id, KeyBefore);
    return it != m_entries.end() && it->first == id ? it : m_entries.end();
}

EngagementTable::iterator EngagementTable::erase(iterator it) { return m_entries.erase(it); }

size_t EngagementTable::count(int32_t id) const
{
    auto it = std::lower_bound(m_entries.begin(), m_entries.end(), id, KeyBefore);
    return it != m_entries.end() && it->first == id ? 1 : 0;
}

void TrackEngagement::OnLinkNotify(SimObject* sender, int senderKind, int reason)
{
    SimObject::OnLinkNotify(sender, senderKind, reason);
    if (reason == kReasonDestroyed && senderKind == SimPlatform::kKind && launched > 0) {
        --launched;
        // Saturation ends only when no launched weapon is left, not when the count drops under the
        // limit: at a limit of 2, losing one of two keeps it set.
        if (launched == 0)
            saturated = 0;
    }
}

bool InterceptGeometry(SimPlatform& platform, double weaponSpeed, Track& target, double* time, double* distance)
{
    MotionState s, t;
    platform.GetState(s);
    InterceptTargetState(target, t);
    return InterceptGeometry(s, t, weaponSpeed, time, distance);
}

void InterceptTargetState(Track& target, MotionState& t)
{
    target.GetState(t);
    // The pitch the tracked platform is ordered to replaces the one in its state; without a
    // tracked platform or its motion the state's pitch stands.
    if (target.tracked && target.tracked->Motion())
        t.pitch = target.tracked->Motion()->orderedPitch;
}

// Solves the vertical and horizontal triangles apart: g is the weapon's climb angle with lead, and
// both speeds are cut to their horizontal share before the closing is computed in 2D. A climb of
// 60 degrees leaves half the weapon's speed for the run.
bool InterceptGeometry(const MotionState& s, const MotionState& t, double weaponSpeed, double* time, double* distance)
{
    const double range = Range2D(t.x - s.x, t.y - s.y);
    const double c = InterceptCourse(BearingTo(t.x - s.x, t.y - s.y), weaponSpeed, t.heading, t.speed);
    double g = InterceptCourse(BearingTo(t.z - s.z, range), weaponSpeed, t.pitch, t.speed);
    return ClosingIntercept(s.x, s.y, c, weaponSpeed * std::fabs(std::cos(g * M_PI / 180.0)), t.x, t.y, t.heading,
                            t.speed * std::fabs(std::cos(t.pitch * M_PI / 180.0)), time, distance);
}

// Speeds enter only as ratios, so both may be in any one unit. A result of 0 means no useful
// bound, which is still a true one.
double RunDistanceAtLeast(const MotionState& s, const MotionState& t, double weaponSpeed)
{
    if (!(weaponSpeed > 0))
        return 0;
    const double range = Range2D(t.x - s.x, t.y - s.y);
    const double dz = std::fabs(t.z - s.z);
    const double slant = std::sqrt(range * range + dz * dz);
    const double targetSpeed = std::fabs(t.speed);
    // The sine of the widest lead angle. A target as fast as the weapon caps it at 1, which makes
    // c negative below and gives up the bound.
    const double lead = std::min(1.0, targetSpeed / weaponSpeed);
    if (!(slant > 0))
        return 0;
    // The cosine of the climb angle plus the widest lead angle, a little under it for rounding.
    const double c = (range * std::sqrt(1 - lead * lead) - dz * lead) / slant - 1e-6;
    // c is the cosine of a sum of two angles; at zero or less the weapon might climb so steeply
    // that no horizontal speed is assured.
    if (!(c > 0))
        return 0;
    // The weapon's horizontal speed is at least this, and the two close at most at the sum of theirs.
    const double own = weaponSpeed * c;
    // With a range of 30000, own 300 and target 100, closing takes at least 75 time units, so the
    // weapon runs at least 22500. The fraction grows with own speed, so using the lowest keeps it
    // a lower bound.
    return range * own / (own + targetSpeed) * (1 - 1e-6);
}

bool Track::RegisterEngagement(SimPlatform& platform, int priority, int force, int32_t weaponIndex)
{
    if (flags & kLost)
        return false;
    // Outside this category range, a platform whose first route order already has one of these
    // values is not registered; tracks inside the range may still draw it.
    if (category < kCategoryMine || category > kCategoryProjectile2) {
        const OrderRecord* first = platform.route.First();
        if (first && (first->values[1] == 2 || first->kind == 7))
            return false;
    }
    // -1 stands for any suitable weapon and needs CanEngage; a registration that names a weapon
    // skips that check.
    if (weaponIndex == -1 && !platform.CanEngage(this))
        return false;
    auto& record = engagements[platform.engineId];
    if (!record) {
        record = std::make_unique<TrackEngagement>();
        record->platformId = platform.engineId;
    }
    // Registering again overwrites the weapon, priority and force but keeps launched and
    // saturated, so the salvo count carries on.
    record->weaponIndex = weaponIndex;
    // Priority multiplies a candidate's value, so 0 would make all of the platform's weapons rank
    // equal at nothing.
    record->priority = static_cast<uint8_t>(priority == 0 ? 1 : priority);
    record->force = static_cast<uint8_t>(force);
    Link(&platform);
    return true;
}

void Track::OnWeaponLaunched(SimPlatform& platform, SimPlatform& weapon)
{
    auto it = engagements.find(platform.engineId);
    if (it == engagements.end())
        return;
    TrackEngagement& record = *it->second;
    const int32_t limit = platform.engine.Settings().salvoLimit;
    ++record.launched;
    // Evaluate orders nothing more from a saturated record.
    if (record.launched >= limit)
        record.saturated = 1;
    for (auto& m : platform.mounts)
        if (m->mountFlags & WeaponMount::kWorks)
            for (auto& s : m->stores)
                s->Release();
    if (record.weaponIndex > -1) {
        // A registration for a named weapon ends with its first launch. The erase destroys the
        // record, so neither record nor it may be used after this.
        engagements.erase(it);
        // The cursor is saved and restored so that a walk of the list already under way keeps its
        // place.
        platform.tacticList.PushCursor();
        platform.tacticList.Rewind();
        while (Tactic* t = platform.tacticList.Next())
            if (t->action == Tactic::kActionEngage && t->target == this) {
                t->Unlink(this);
                t->target = nullptr;
            }
        platform.tacticList.PopCursor();
    } else {
        // The link brings the weapon's destruction to the record's OnLinkNotify, which counts
        // launched down again.
        record.Link(&weapon);
    }
}

void Track::OnWeaponGone(const SimPlatform& weapon)
{
    const int32_t c = weapon.Category();
    if (weapon.launchTrackId != trackId || (c != kCategoryWeapon && c != kCategoryMissile && c != kCategoryMine))
        return;
    // The subtraction is capped at the tally, so a weapon of strength 50 against a tally of 30
    // leaves 0 rather than -20.
    if (inFlightWarhead != 0)
        inFlightWarhead -= std::min<int32_t>(weapon.objectRecord ? weapon.objectRecord->strength : 0, inFlightWarhead);
    // A kCategoryWeapon counts as two, matching what Evaluate adds when it orders one.
    if (inFlightCount != 0)
        inFlightCount = std::max(0, inFlightCount - (c == kCategoryWeapon ? 2 : 1));
    // Either tally running out is enough to let Evaluate plan a new salvo.
    if (inFlightWarhead <= 0 || inFlightCount <= 0)
        salvoComplete = 0;
}

void Track::Evaluate(std::vector<EngagementCandidate>& candidates, int side)
{
    SimPlatform* P = tracked;
    SimWorld* w = P ? &P->engine.World() : nullptr;
    // The null test of P comes first because w is null with it. A track under one second old
    // waits.
    if (!P || (P->flags & SimPlatform::kDead) || !P->objectRecord || w->now - createdAt < 1.0 || salvoComplete)
        return;
    const EngineSettings& settings = P->engine.Settings();
    const ObjectRecord& pr = *P->objectRecord;
    // Percentage of recorded strength left, for a target without a warhead. It scales a need
    // already based on current strength: 40 of 100 points gives 40 * 40 / 100 = 16.
    const int32_t p = pr.strength != 0 && P->warhead == 0 ? P->strength * 100 / pr.strength : 100;
    int32_t s = P->strength;
    int airstrips = 0;
    for (int16_t a : pr.airstrips)
        airstrips += a >= 0;
    // Many mounts or an airstrip raise the need: strength 100 with five mounts asks for 150
    // warhead points, with eight for 200.
    if (P->mounts.size() >= 8 || airstrips > 0)
        s *= 2;
    else if (P->mounts.size() >= 4)
        s = s * 3 / 2;
    const int32_t warheadNeed = std::max(1, s * p / 100);
    // Guards the division below against a zero setting.
    const int32_t increment = settings.salvoPointIncrement != 0 ? settings.salvoPointIncrement : 1;
    const int32_t countNeed = std::max(1, (P->significance * settings.salvoMissilesPerPointIncrement / increment) * p / 100);
    // Ships and land targets may be measured by number of weapons; the rest are measured by
    // warhead points.
    bool countMode = settings.salvoWarheadMethod == 0 && (P->Type() == kTypeShip || P->Category() == kCategoryLand);
    // Tests weapons in flight while candidates are gathered; shortAssigned also counts the orders
    // of this call and steers the firing.
    auto shortInFlight = [&] { return countMode ? inFlightCount < countNeed : inFlightWarhead < warheadNeed; };
    auto shortAssigned = [&] { return countMode ? assignedCount < countNeed : assignedWarhead < warheadNeed; };
    if (engagements.empty())
        return;
    MotionState ts, interceptState;
    GetState(ts);
    InterceptTargetState(*this, interceptState);
    // A side the computer plays plans with its four best candidates at most.
    const SideCommand* command = w->Side(side);
    const bool computerSide = command && command->computerPlayer;
    const int32_t group = targetGroup;

    // By index: a record is read through its own address, which stays where it is.
    for (size_t index = 0; index < engagements.size(); ++index) {
        const int32_t id = engagements.at(index).first;
        TrackEngagement* record = engagements.at(index).second.get();
        // A registered platform that is not found is passed over, and its record stays.
        SimPlatform* U = w->FindPlatform(id);
        if (!U || !U->Motion())
            continue;
        MotionState us;
        U->GetState(us);
        // The bearing and the fire-control radar are found when an entry first needs them: most
        // registered platforms have no weapon for the track at this moment.
        double bearing = 0;
        bool bearingFound = false;
        // -1 means not looked up yet, then 0 or 1 for the rest of this platform's entries.
        int fcAvailable = -1;
        auto fireControlAvailable = [&] {
            if (fcAvailable < 0) {
                const Sensor* fc = U->FindSensorOfKind(Sensor::kFireControlRadar);
                fcAvailable = fc && (fc->jamLevel == 0 || fc->jammedUntil <= w->now) ? 1 : 0;
            }
            return fcAvailable == 1;
        };
        PlatformMotion& mo = *U->Motion();
        double runSpeed = -1, runDistance = 0;
        bool runCloses = false;
        for (auto& M : U->mounts) {
            if (!(M->mountFlags & WeaponMount::kWorks))
                continue;
            for (const MagazineEntry& e : M->entries) {
                if (!shortInFlight() || (record->saturated && record->weaponIndex == -1))
                    break;
                const ObjectRecord* W = e.weaponRecord;
                if (e.count == 0 || !W)
                    continue;
                if ((M->mountFlags & WeaponMount::kNeedsFireControl) && !fireControlAvailable())
                    continue;
                if (!U->WeaponUsable(*M, *W, *this))
                    continue;
                if (W->minHeight >= 0 && ts.z < 0 && (IceAt(*w, us.x, us.y) || IceAt(*w, ts.x, ts.y)))
                    continue;
                // A named weapon matches by entity alone, without the CanEngage and role tests.
                // The group bounds are checked before roles is indexed.
                const bool matches = e.weaponEntity == record->weaponIndex ||
                                     (record->weaponIndex == -1 && group < 7 && WeaponMount::CanEngage(*this, e) &&
                                      group >= 0 && W->roles[group] != 0);
                if (!matches)
                    continue;
                // A platform far from the track never gets there within the transit's limit: its
                // run is known too long without the intercept's trigonometry.
                if (TransitSurelyTooLong(*U, *W, group, us, interceptState))
                    continue;
                // Entries of one speed share their run to the track.
                if (W->maxSpeed != runSpeed) {
                    double runTime = 0;
                    runSpeed = W->maxSpeed;
                    runCloses = W->maxSpeed > 0 && InterceptGeometry(us, interceptState, runSpeed, &runTime, &runDistance);
                }
                if (!runCloses)
                    continue;
                WeaponReach reach;
                // Each entry gets a fresh reach, so the cached runDistance stays intact for the
                // next entry of the same speed.
                reach.D = runDistance;
                ReachAfterRun(*U, *W, group, reach);
                double m = W->minRange;
                if (W->category == kCategoryMissile && (W->objectFlags & 0x6) && !(W->objectFlags & 0x9))
                    m *= 2;
                // The least distance is the larger of the weapon's minimum and half of R: a
                // minimum of 2000 with R at 10000 gives 5000.
                m = std::max(m, reach.R / 2);
                if (reach.t0 >= kLongestTransit)
                    continue;
                if ((W->category == kCategoryWeapon || W->category == kCategoryMissile) && reach.D <= m)
                    continue;
                // Fuel is checked only for a platform that has a fuel capacity.
                if (mo.fuelCapacity > 0 && !(reach.F < mo.fuel))
                    continue;
                if (!bearingFound) {
                    bearing = BearingTo(ts.x - us.x, ts.y - us.y);
                    bearingFound = true;
                }
                const double J = TimeToHit(*U, *M, *W, reach, us.heading, bearing);
                // Falls back to 1 for a group out of range or a role of 0, which a named weapon
                // can have, so the value never divides by zero.
                const uint8_t factor = group >= 0 && group < kObjectRoleCount && W->roles[group] ? W->roles[group] : 1;
                if (P->strength == 0 || J <= 0)
                    continue;
                EngagementCandidate c;
                c.weapon = W;
                c.force = record->force;
                c.weaponEntity = e.weaponEntity;
                c.platform = U;
                c.time = J;
                // Strength beyond the target's earns nothing: priority 2, weapon 300 against
                // target 100, factor 2 and 50 to hit give 2 * 1 / 2 / 50 = 0.02. Larger role
                // numbers and longer times rank lower.
                c.value = record->priority * std::min<double>(W->strength, P->strength) / P->strength / factor / J;
                // Best first: a forced candidate beats every unforced one and forced ones of lower value.
                size_t at = 0;
                for (; at < candidates.size(); ++at) {
                    const EngagementCandidate& o = candidates[at];
                    // The comparison is strict, so of two equal candidates the one found first
                    // stays ahead.
                    if ((c.force && (!o.force || o.value < c.value)) || (!c.force && !o.force && o.value < c.value))
                        break;
                }
                if (at < candidates.size()) {
                    // From four entries on, an insertion pushes out the last one, so only the
                    // append below can lengthen the list, and only for a side the computer does
                    // not play.
                    if (candidates.size() >= 4)
                        candidates.pop_back();
                    candidates.insert(candidates.begin() + static_cast<long>(at), c);
                } else if (!computerSide || at < 4) {
                    candidates.push_back(c);
                }
            }
        }
    }

    // Planning starts from what is in flight, and each order adds to it, so one call does not
    // order the same need twice.
    assignedWarhead = inFlightWarhead;
    assignedCount = inFlightCount;
    const int32_t plannedBefore = assignedCount;
    const int32_t limit = settings.salvoLimit;
    for (const EngagementCandidate& c : candidates) {
        const bool projectile = IsProjectileRecord(*c.weapon);
        if (!projectile && !c.force && !shortAssigned())
            continue;
        // Looked up again because a record can be erased after the ranking, as OnWeaponLaunched
        // does for a named weapon.
        auto it = engagements.find(c.platform->engineId);
        if (it == engagements.end() || !w->FindPlatform(c.platform->engineId))
            continue;
        TrackEngagement& record = *it->second;
        // A forced record, or a track in the mine to projectile categories, overrides the
        // platform's attack order elsewhere.
        if (!record.force && CommittedElsewhere(*c.platform, *this) && !(category >= kCategoryMine && category <= kCategoryProjectile2))
            continue;
        if (record.saturated)
            continue;
        // A gun's rounds never count toward the need: it goes on past it, up to the salvo limit.
        for (int n = record.launched; n < limit && (projectile || shortAssigned()); ++n) {
            const int mode = c.weaponEntity == record.weaponIndex ? 1 : 0;
            // A refusal ends this candidate only; the next in rank is still tried. Counting starts
            // at launched, so a limit of 4 with one launched allows three orders.
            if (!c.platform->FireAtTarget(this, c.weaponEntity, c.value, mode))
                break;
            if (!projectile) {
                assignedWarhead += c.weapon->strength;
                ++assignedCount;
                if (c.weapon->category == kCategoryWeapon) {
                    ++assignedCount;
                    // Once such a weapon is ordered, the need is measured in warhead points for
                    // the rest of the call; the lambdas hold countMode by reference and follow at
                    // once.
                    countMode = false;
                }
            }
        }
    }
    // Only weapons in flight complete the salvo, not those just ordered. The flag then stops
    // Evaluate at its start until OnWeaponGone clears it.
    if (countMode ? inFlightCount >= countNeed : inFlightWarhead >= warheadNeed)
        salvoComplete = 1;
    // Traced only when this call ordered something that counts, so gun rounds alone leave no line.
    if (w->trace && assignedCount != plannedBefore) {
        char line[96];
        std::snprintf(line, sizeof line, "Salvo id=%d planned=%d inflight=%d", P->engineId, assignedCount, inFlightCount);
        w->trace(line);
    }
}
