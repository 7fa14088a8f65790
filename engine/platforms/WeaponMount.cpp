// Weapon mounts and their stores: construction from the Launcher record, loading by mission role,
// store assignment, expenditure and reloads, weapon suitability and the run event's schedule.
#include "engine/platforms/WeaponMount.h"

#include <algorithm>
#include <cmath>

#include "Utils/FastMath.h"
#include "engine/core/EngineLog.h"
#include "engine/core/EngineUtilities.h"
#include "engine/core/SimEngine.h"
#include "engine/core/SimWorld.h"
#include "engine/platforms/SimPlatform.h"
#include "engine/platforms/Track.h"
#include "simshared/GameDatabaseRecords.h"

namespace {

// The weapon's target bits and the group each counts toward (-1: none).
constexpr struct {
    // Bits 0x20 and 0x40 have no row here, so a weapon bearing just those counts toward no group
    // although CanEngage still tests them.
    uint8_t bit;
    int group;
} kWeaponGroupBits[] = {{0x01, 0}, {0x02, 1}, {0x04, 2}, {0x08, 2}, {0x10, 3}, {0x80, 2}};

bool IsProjectile(const ObjectRecord& w) { return w.category == kCategoryProjectile || w.category == kCategoryProjectile2; }

} // namespace

// Counts matching bits, not weapons: targetFlags 0x8C holds 0x04, 0x08 and 0x80, so group 2 gives
// 3 and group 0 gives 0. The totals below multiply by this number.
int WeaponGroupCount(const ObjectRecord& weapon, int group)
{
    int n = 0;
    for (const auto& row : kWeaponGroupBits)
        if (row.group == group && (weapon.targetFlags & row.bit))
            ++n;
    return n;
}

void WeaponStore::AssignTarget(Track* track, double now)
{
    // Release must come before the new target is stored, or the old track would stay linked. It
    // also turns an assigned store back to loaded, so callers set kAssigned after this call.
    Release();
    target = track;
    if (track)
        Link(track);
    // Assign treats the store as busy while the expiry is at or after now: assigned at 100, it is
    // held through 111 and open to others after that.
    assignmentExpiry = now + 11.0;
}

void WeaponStore::Release()
{
    if (target) {
        Unlink(target);
        target = nullptr;
    }
    // An empty store stays empty; only an assignment is undone here.
    if (state == kAssigned)
        state = kLoaded;
}

void WeaponStore::OnLinkNotify(SimObject* sender, int senderKind, int reason)
{
    SimObject::OnLinkNotify(sender, senderKind, reason);
    // The sender is the object going away, so the pointer is dropped without an Unlink. The store
    // keeps its weapon and becomes available again.
    if (sender == target && senderKind == Track::kKind && reason == kReasonDestroyed) {
        target = nullptr;
        if (state == kAssigned)
            state = kLoaded;
        assignmentExpiry = -1.0;
    }
}

WeaponRunEvent::WeaponRunEvent(EventTree& tree, double time, WeaponMount& mount)
    : ScheduledEvent(tree, kType, time), m_mount(mount)
{
}

WeaponRunEvent::~WeaponRunEvent()
{
    // Whoever deletes the event, the mount is not left with a dangling pointer; the comparison
    // spares a newer event that has already taken its place.
    if (m_mount.runEvent == this)
        m_mount.runEvent = nullptr;
}

void WeaponRunEvent::Execute() { m_mount.ProcessLaunches(Time()); }

WeaponMount::WeaponMount(SimPlatform& p, int16_t index, int32_t id, int16_t slot, bool loadStores)
    : platform(p), launcherIndex(index), mountNumber(slot)
{
    m_kind = kKind;
    SimWorld& world = platform.engine.World();
    // A restore must keep the saved id, since the mount is registered under it in the world's
    // table below.
    mountId = platform.engine.Restoring() ? id : NextMountId(world);
    lastPassTime = world.now;
    if (const LauncherRecord* r = Launcher()) {
        const int16_t storeCount = std::max<int16_t>(r->storeCount, 0);
        restTrain = r->restTrain;
        name = RecordText(r->name);
        halfArc = r->arcHalfWidth;
        // Fixed stores take precedence: with both bits set, kMirroredArc is not raised.
        if (r->flags & 0x1)
            mountFlags |= kFixedStores;
        else if (r->flags & 0x2)
            mountFlags |= kMirroredArc;
        if (r->flags & 0x4)
            mountFlags |= kNeedsFireControl;
        reloadTime = r->reloadTime;
        // Turns rounds per minute into seconds between rounds: 120 gives 0.5. A rate of zero gives
        // 0, which ExpendWeapon takes as one round per call.
        fireInterval = r->rateOfFire != 0 ? 60.0 / r->rateOfFire : 0.0;
        // At least 1 in both directions, because UpdateLaunchPoint divides by the column count.
        gridRows = std::max<int16_t>(r->rows, 1);
        gridColumns = std::max<int16_t>(r->columns, 1);
        const double first[3] = {r->firstStoreX, r->firstStoreY, r->firstStoreZ};
        const double last[3] = {r->lastStoreX, r->lastStoreY, r->lastStoreZ};
        const double at[3] = {r->mountX, r->mountY, r->mountZ};
        // A fixed mount with several stores sits midway between the first and last: x of 2 and 6
        // gives 4. Other mounts use the position in the record.
        for (int i = 0; i < 3; ++i)
            mountPosition[i] = (mountFlags & kFixedStores) && storeCount > 1 ? (first[i] + last[i]) * 0.5 : at[i];
        if (platform.Type() == kTypeShip && mountPosition[0] == 0 && mountPosition[1] == 0 && mountPosition[2] == 0)
            mountPosition[2] = 1.0;
        // Offsets are relative to the mount, so the position has to be final by now, including the
        // ship adjustment above. With a single store the last offset equals the first, which
        // leaves no spread.
        for (int i = 0; i < 3; ++i) {
            firstStoreOffset[i] = first[i] - mountPosition[i];
            lastStoreOffset[i] = storeCount >= 2 ? last[i] - mountPosition[i] : firstStoreOffset[i];
        }
        guidedLimit = r->maxGuidedInFlight;
        restElevation = r->restElevation;
        if (!(mountFlags & kFixedStores) && restElevation == 0)
            restElevation = 20.0;
        train = restTrain;
        elevation = restElevation;
        for (int i = 0; i < storeCount; ++i)
            stores.push_back(std::make_unique<WeaponStore>());
    }
    // The attempts run in order until one yields an entry: the mission role, the role preferred by
    // the group weights, then role 2. LoadStores clears the magazine first, so entries from
    // different attempts do not mix.
    if (loadStores && !LoadStores(platform.missionRole) && !LoadStores(PreferredRole(platform.groupWeights)))
        LoadStores(2);
    world.weaponMounts[mountId] = this;
}

WeaponMount::~WeaponMount()
{
    // The event's destructor writes to this mount's runEvent, so it has to run while the mount is
    // still whole.
    delete runEvent;
    SimWorld& world = platform.engine.World();
    auto it = world.weaponMounts.find(mountId);
    // Erases the table entry only if it still points here, so another mount registered under the
    // same id keeps its place.
    if (it != world.weaponMounts.end() && it->second == this)
        world.weaponMounts.erase(it);
    stores.clear();
    NotifyLinks(kReasonDestroyed);
}

double WeaponMount::Now() const { return platform.engine.World().now; }

const LauncherRecord* WeaponMount::Launcher() const
{
    return platform.engine.World().LauncherTable().At(launcherIndex);
}

void WeaponMount::ClearRanging()
{
    std::fill(std::begin(rangingBlock), std::end(rangingBlock), uint8_t{0});
    rangingTargetId = 0;
}

// Skips entries whose weapon record is null, as Restore can leave them, so such stock can be
// neither assigned nor expended. A match may have a count of 0. The pointer leads into the entries
// vector and is invalid once LoadStores or Restore replaces its contents.
MagazineEntry* WeaponMount::EntryFor(uint16_t weaponEntity)
{
    for (MagazineEntry& e : entries)
        if (e.weaponEntity == weaponEntity && e.weaponRecord)
            return &e;
    return nullptr;
}

// Rebuilds the magazine from the launcher record's four slots. The result tells whether an entry
// was made, not whether it holds rounds.
bool WeaponMount::LoadStores(int role)
{
    entries.clear();
    mountFlags |= kEmpty;
    const LauncherRecord* r = Launcher();
    SimWorld& world = platform.engine.World();
    if (r) {
        for (int slot = 0; slot < 4; ++slot) {
            const int16_t entity = r->weaponEntities[slot];
            // An unused slot is passed over, whereas a slot whose records cannot be found ends the
            // loading below.
            if (entity == -1)
                continue;
            const EntityRecord* e = world.EntityTable().At(entity);
            const ObjectRecord* w = e ? world.ObjectTable().At(e->objectIndex) : nullptr;
            if (!w)
                break;
            // The role filters only what planes and helicopters carry, and projectiles are exempt
            // even there; other platforms load the same stock for any role.
            const bool aircraft = platform.Type() == kTypePlane || platform.Type() == kTypeHelo;
            if (aircraft && !IsProjectile(*w) && (role < 0 || role >= kObjectRoleCount || w->roles[role] == 0))
                continue;
            MagazineEntry m;
            m.weaponEntity = static_cast<uint16_t>(entity);
            // A negative stock in the record becomes 0, so it cannot turn into a huge unsigned
            // count.
            m.count = m.fullCount = static_cast<uint16_t>(std::max<int16_t>(r->stockCounts[slot], 0));
            m.reserveReloads = r->reserveReloads;
            m.weaponRecord = w;
            entries.push_back(m);
            mountFlags &= ~kEmpty;
            if (IsProjectile(*w))
                mountFlags |= kGun;
            if (r->reserveReloads != 0)
                mountFlags |= kHasReserve;
        }
    }
    if (!platform.engine.Restoring())
        platform.UpdateWeight();
    return !(mountFlags & kEmpty);
}

// Asks the launcher record rather than the loaded entries, so the answer does not depend on what
// is left in the magazine.
bool WeaponMount::HasStoreForRole(int role) const
{
    const LauncherRecord* r = Launcher();
    if (!r || role < 0 || role >= kObjectRoleCount)
        return false;
    SimWorld& world = platform.engine.World();
    for (int16_t entity : r->weaponEntities) {
        const EntityRecord* e = world.EntityTable().At(entity);
        const ObjectRecord* w = e ? world.ObjectTable().At(e->objectIndex) : nullptr;
        if (!w)
            return false;
        if (w->roles[role] != 0)
            return true;
    }
    return false;
}

void WeaponMount::UpdateLaunchPoint(int i)
{
    // Stores are numbered along a row first: with 4 columns, store 6 is column 2 of row 1. Columns
    // spread x and rows spread y and z, so an x spread of 3 puts column 2 at 2 from the first
    // store.
    const int column = i % gridColumns, row = i / gridColumns;
    double p[3] = {firstStoreOffset[0], firstStoreOffset[1], firstStoreOffset[2]};
    if (gridColumns > 1)
        p[0] += (lastStoreOffset[0] - firstStoreOffset[0]) * column / (gridColumns - 1);
    if (gridRows > 1) {
        p[1] += row * (lastStoreOffset[1] - firstStoreOffset[1]) / (gridRows - 1);
        p[2] += row * (lastStoreOffset[2] - firstStoreOffset[2]) / (gridRows - 1);
    }
    // Train and elevation turn the store about the mount, so this has to happen before the mount's
    // position is added. Fixed stores do not turn.
    if (!(mountFlags & kFixedStores))
        RotatePoint(p[0], p[1], p[2], train, elevation, 0, false);
    for (int k = 0; k < 3; ++k)
        p[k] += mountPosition[k];
    MotionState s;
    platform.GetState(s);
    if (std::fabs(s.z) < 1e-10)
        s.z = 0;
    // The point is now in the platform's frame; the platform's attitude is applied before its
    // world position, or the position itself would be rotated.
    RotatePoint(p[0], p[1], p[2], s.heading, s.pitch, s.roll, false);
    launchPoint[0] = p[0] + s.x;
    launchPoint[1] = p[1] + s.y;
    launchPoint[2] = p[2] + s.z;
    launcherSpeed = platform.GetSpeedKnots();
}

// Looks for a store in passes, from the cheapest choice to the most disruptive, and stops at the
// first one taken. A missing or lost track, or a weapon without an entry, takes nothing.
bool WeaponMount::Assign(Track* track, uint16_t weaponEntity, double value, int mode)
{
    const double now = Now();
    WeaponStore* taken = nullptr;
    MagazineEntry* entry = track && !(track->flags & Track::kLost) ? EntryFor(weaponEntity) : nullptr;
    if (entry) {
        const int entryIndex = static_cast<int>(entry - entries.data());
        auto busy = [&](const WeaponStore& s) { return s.target && s.assignmentExpiry >= now; };
        auto assign = [&](WeaponStore& s) {
            s.AssignTarget(track, now);
            s.state = WeaponStore::kAssigned;
            s.assignValue = value;
            s.assignMode = static_cast<uint8_t>(mode);
            taken = &s;
        };
        // LoadStore sets the weapon, target and state, and adds the reload delay when the weapon
        // changes.
        auto load = [&](int i) {
            LoadStore(i, value, WeaponStore::kAssigned, entryIndex, track);
            WeaponStore& s = *stores[static_cast<size_t>(i)];
            s.assignValue = value;
            s.assignmentExpiry = now + 11.0;
            s.assignMode = static_cast<uint8_t>(mode);
            taken = &s;
        };
        const int n = StoreCount();
        // First choice: a store already holding this weapon, free and past its ready time. The
        // second pass drops the ready condition. Neither looks at the magazine count.
        for (int i = 0; i < n && !taken; ++i) {
            WeaponStore& s = *stores[static_cast<size_t>(i)];
            if (s.weaponEntity == weaponEntity && !busy(s) && s.state >= 1 && now > s.readyTime)
                assign(s);
        }
        for (int i = 0; i < n && !taken; ++i) {
            WeaponStore& s = *stores[static_cast<size_t>(i)];
            if (s.weaponEntity == weaponEntity && !busy(s) && s.state >= 1)
                assign(s);
        }
        if (entry->count != 0) {
            // With stock left, a store that is empty or has no target is loaded with the weapon,
            // even if that replaces another kind.
            for (int i = 0; i < n && !taken; ++i) {
                WeaponStore& s = *stores[static_cast<size_t>(i)];
                if (s.state == WeaponStore::kEmpty || !s.target)
                    load(i);
            }
            // Next come stores whose earlier assignment has run out but which still have a target.
            for (int i = 0; i < n && !taken; ++i) {
                WeaponStore& s = *stores[static_cast<size_t>(i)];
                if (s.state >= 1 && !busy(s))
                    load(i);
            }
            // Last resort: takes a store of this weapon from a current assignment of lower value.
            // One held at 0.4 yields to 0.6, but not to another 0.4.
            for (int i = 0; i < n && !taken; ++i) {
                WeaponStore& s = *stores[static_cast<size_t>(i)];
                if (s.weaponEntity == weaponEntity && s.state >= 1 && s.assignValue < value)
                    assign(s);
            }
        }
    }
    if (taken) {
        if (mountFlags & kNeedsFireControl) {
            Sensor* radar = platform.FindSensorOfKind(Sensor::kFireControlRadar);
            // An embarked platform without such a radar of its own uses its host's.
            if (!radar && platform.host)
                radar = platform.host->FindSensorOfKind(Sensor::kFireControlRadar);
            if (radar)
                radar->SetEnabled(true);
        }
        // A nextLaunchTime of -1 means none is set; otherwise only an earlier ready time replaces
        // it.
        if (taken->state == WeaponStore::kAssigned && (nextLaunchTime == -1.0 || nextLaunchTime > taken->readyTime))
            nextLaunchTime = taken->readyTime;
    }
    Reschedule(false);
    return taken != nullptr;
}

// An index outside the stores or entries leaves everything unchanged.
void WeaponMount::LoadStore(int i, double value, int32_t state, int entryIndex, Track* track)
{
    if (i < 0 || i >= StoreCount() || entryIndex < 0 || entryIndex >= static_cast<int>(entries.size()))
        return;
    WeaponStore& s = *stores[static_cast<size_t>(i)];
    const uint16_t weapon = entries[static_cast<size_t>(entryIndex)].weaponEntity;
    // Changing from another weapon costs a reload, counted from the old ready time: 100 with a
    // reloadTime of 30 becomes 130. A store that held nothing, or the same weapon, is not delayed.
    if (s.weaponEntity != 0 && s.weaponEntity != weapon)
        s.readyTime += reloadTime;
    s.assignValue = value;
    s.Release();
    s.weaponEntity = weapon;
    if (track && !(track->flags & Track::kLost))
        s.AssignTarget(track, Now());
    // Has to follow Release and AssignTarget, which would turn an assigned state back to loaded.
    s.state = state;
    if (state == WeaponStore::kAssigned && (nextLaunchTime == -1.0 || s.readyTime < nextLaunchTime))
        nextLaunchTime = s.readyTime;
    Reschedule(false);
}

// Takes about a second's fire from the stock and returns true when that used up the load and a
// reserve refilled it.
bool WeaponMount::ExpendWeapon(uint16_t weaponEntity)
{
    bool refilled = false;
    if (MagazineEntry* e = EntryFor(weaponEntity)) {
        // An interval of 0.25 s takes 4 rounds; one of 2 s truncates to 0 and is raised to 1.
        int n = fireInterval > 0 ? static_cast<int>(1.0 / fireInterval) : 1;
        n = std::max(n, 1);
        // Taking no more than is left keeps the unsigned count from wrapping: 3 rounds less 4
        // leaves 0.
        e->count = static_cast<uint16_t>(e->count - std::min<int>(e->count, n));
        if (e->count == 0 && e->reserveReloads != 0) {
            e->count = e->fullCount;
            --e->reserveReloads;
            refilled = true;
        }
    }
    // The flag covers the whole magazine, after any refill; a mount without entries counts as
    // empty too.
    const bool empty = std::all_of(entries.begin(), entries.end(), [](const MagazineEntry& e) { return e.count == 0; });
    mountFlags = empty ? mountFlags | kEmpty : mountFlags & ~kEmpty;
    platform.UpdateWeight();
    return refilled;
}

// Weights the stock by matching target bits: 4 rounds of strength 50 with two bits in the group
// give 400.
int32_t WeaponMount::WarheadTotal(int group) const
{
    int32_t total = 0;
    for (const MagazineEntry& e : entries)
        if (e.weaponRecord)
            total += WeaponGroupCount(*e.weaponRecord, group) * e.weaponRecord->strength * e.count;
    return total;
}

// The same weighting without strength, so 4 rounds with two bits in the group count as 8.
int32_t WeaponMount::ReadyCount(int group) const
{
    int32_t n = 0;
    for (const MagazineEntry& e : entries)
        if (e.weaponRecord)
            n += WeaponGroupCount(*e.weaponRecord, group) * e.count;
    return n;
}

// The longest maxRange among stocked weapons that count toward the group, or 0 if there are none.
// For group 0 a helicopter's reach is capped at 2500.
double WeaponMount::MaxReach(int group) const
{
    double reach = 0.0;
    for (const MagazineEntry& e : entries)
        if (e.weaponRecord && e.count > 0 && WeaponGroupCount(*e.weaponRecord, group) > 0)
            reach = std::max(reach, static_cast<double>(e.weaponRecord->maxRange));
    if (group == 0 && platform.Type() == kTypeHelo)
        reach = std::min(reach, 2500.0);
    return reach;
}

// Works in two stages: the track's category must match the weapon's target bits, then one of the
// weapon's sensors must be able to work against the tracked platform.
bool WeaponMount::CanEngage(Track& track, const MagazineEntry& entry)
{
    const ObjectRecord* w = entry.weaponRecord;
    if (!w)
        return false;
    const uint16_t bits = w->targetFlags;
    SimPlatform* p = track.tracked;
    bool accepted = false;
    switch (track.category) {
    case kCategorySub: accepted = bits & 0x01; break;
    case kCategorySurf:
        // Against a kTypeFloat platform the surface bit is not enough; the weapon must also be a
        // projectile.
        accepted = (bits & 0x02) && !(p && p->Type() == kTypeFloat && !IsProjectile(*w));
        break;
    case kCategoryAir: accepted = bits & 0x04; break;
    case kCategoryHelo: accepted = bits & 0x08; break;
    case kCategoryLand: accepted = bits & 0x10; break;
    case kCategoryMine: accepted = bits & 0x40; break;
    case kCategoryWeapon: accepted = bits & 0x20; break;
    case kCategoryMissile: {
        if (!p || !(bits & 0x80) || !p->objectRecord)
            return false;
        const uint16_t m = p->objectRecord->objectFlags;
        if (w->category == kCategoryMissile) {
            // With the setting on, object flag 0x1 rules a missile out unless 0x2 or 0x4 is also
            // set; with it off, 0x1 or 0x8 rules it out. Flags 0x3 therefore pass only with the
            // setting on.
            if (p->engine.Settings().allowAAMTargeting)
                accepted = !((m & 0x1) && !(m & 0x6));
            else
                accepted = !(m & 0x9);
        } else {
            accepted = (m & w->objectFlags) != 0;
        }
        break;
    }
    case kCategoryDownedPilot: accepted = w->category == kCategoryProjectile2; break;
    default: accepted = false; break;
    }
    if (!accepted)
        return false;
    // Without a platform behind the track there are no emitters to examine, so the category
    // decides alone.
    if (!p)
        return true;
    SimWorld& world = p->engine.World();
    bool result = false;
    for (int16_t index : w->sensors) {
        const SensorRecord* r = index >= 0 ? world.SensorTable().At(index) : nullptr;
        if (!r)
            continue;
        // A sensor with this flag needs nothing from the target. Others need a sensor on the
        // target that is on, undamaged and of the matching kind.
        if (r->flags & 0x1)
            return true;
        // The cursor belongs to the platform's list and may be in use by a caller, so it is saved
        // and put back; nothing may return between push and pop.
        p->sensors.PushCursor();
        p->sensors.Rewind();
        while (Sensor* s = p->sensors.Next())
            if (s->on && !s->damaged && s->interceptKind == r->kind)
                result = true;
        p->sensors.PopCursor();
    }
    return result;
}

// Brings the run event in line with the earliest ready time among assigned stores, and removes it
// when no store is assigned. Call it after changing a store's state or ready time.
void WeaponMount::Reschedule(bool soon)
{
    double d = 0;
    bool any = false;
    for (const auto& s : stores)
        if (s->state == WeaponStore::kAssigned && (!any || s->readyTime < d)) {
            d = s->readyTime;
            any = true;
        }
    if (!any) {
        EngineLog("No launcher reschedule\n");
        delete runEvent;
        runEvent = nullptr;
        return;
    }
    const double now = Now();
    // A future ready time is used as it is. With now at 100 and a store ready since 98, the event
    // runs at 100, or at 100.05 when soon is set.
    const double t = d > now ? d : soon ? now + 0.05 : now;
    if (runEvent) {
        // An unchanged time leaves the event where it is; a changed one has to be inserted again
        // to take its new place in the tree.
        if (runEvent->Time() != t) {
            runEvent->SetTime(t);
            runEvent->Insert();
        }
    } else if (!platform.engine.Restoring()) {
        runEvent = new WeaponRunEvent(platform.engine.Events(), t, *this);
    }
}

void WeaponMount::OnLinkNotify(SimObject* sender, int senderKind, int reason)
{
    SimObject::OnLinkNotify(sender, senderKind, reason);
    // Kinds 5, 9 and 6 are not counted as guided weapons. The loss of any other linked object
    // frees one place in guidedInFlight, which stops at 0.
    if (reason == kReasonDestroyed && senderKind != 9 && senderKind != 5 && senderKind != WeaponStore::kKind) {
        if (guidedInFlight > 0)
            --guidedInFlight;
        Reschedule(false);
    }
}
