// A gun's round: resolved when its flight time is up, from the target's state at that moment.
#include "engine/platforms/LaunchLink.h"

#include <algorithm>
#include <cstdio>

#include "Utils/RandomGenerator.h"
#include "engine/core/EngineUtilities.h"
#include "engine/core/MessagesToGame.h"
#include "engine/core/SimEngine.h"
#include "engine/core/SimWorld.h"
#include "engine/platforms/PlatformMotion.h"
#include "engine/platforms/SimPlatform.h"
#include "engine/platforms/Track.h"
#include "engine/platforms/WeaponMount.h"
#include "platform/ByteIO.h"
#include "simshared/EngineServices.h"
#include "simshared/GameDatabaseRecords.h"

namespace {

// Carries a gun's round from firing to fall. LaunchRound builds a LaunchLink and gives it to a
// LaunchLinkEvent timed at now plus the delay; when that executes, Resolve decides the hit from
// the target's state and ranging count at that moment, then deals damage, reports a splash or does
// nothing. Strength and launcher id are copied at launch, so they outlast the mount, and
// OnLinkNotify clears the pointer to a mount or target that is destroyed. A world save during the
// flight writes the link through Record.
const ObjectRecord* WeaponRecordOf(const SimWorld& world, int32_t entityIndex)
{
    const EntityRecord* e = world.EntityTable().At(entityIndex);
    return e ? world.ObjectTable().At(e->objectIndex) : nullptr;
}

} // namespace

// Target groups 0 to 3 have their own divisor in roles, others use hitDivisor. Reliability 80 with
// divisor 4 gives 20 percent; a divisor of 0 counts as 1, which also avoids dividing by zero.
double RoundHitChance(const ObjectRecord& weapon, int trackCategory)
{
    const int g = PlatformTypeGroup(trackCategory);
    const uint8_t divisor = g >= 0 && g <= 3 ? weapon.roles[g] : weapon.hitDivisor;
    return weapon.reliability / std::max(1.0, static_cast<double>(divisor));
}

LaunchLink::LaunchLink(SimEngine& e, int32_t kind, int32_t entity, WeaponMount* m, Track* t, double d)
    : engine(e), delay(d), linkKind(kind), entityIndex(entity), mount(m), target(t)
{
    m_kind = kKind;
    // Without a weapon record the strength stays 0. A negative strength is raised to 0 first,
    // since the cast would turn -1 into 65535.
    if (const ObjectRecord* w = WeaponRecordOf(engine.World(), entityIndex))
        weaponStrength = static_cast<uint16_t>(std::max<int16_t>(w->strength, 0));
    if (mount) {
        Link(mount);
        launcherId = mount->platform.engineId;
        if (target)
            if (const TrackObserver* o = target->FindObserver(launcherId))
                launchTurns = o->turnCount;
    }
    if (target)
        Link(target);
}

// The null pointers left here are what Resolve and Record test, so a round whose target has gone
// falls on nothing and is saved without one.
void LaunchLink::OnLinkNotify(SimObject* sender, int senderKind, int reason)
{
    SimObject::OnLinkNotify(sender, senderKind, reason);
    if (reason != kReasonDestroyed)
        return;
    if (sender == target)
        target = nullptr;
    if (sender == mount)
        mount = nullptr;
}

void LaunchLink::Resolve()
{
    SimWorld& world = engine.World();
    // Found by id and not through the mount, which may be gone by now. If the launcher itself is
    // gone, the round has no effect.
    SimPlatform* launcher = launcherId != 0 ? world.FindPlatform(launcherId) : nullptr;
    if (!target || !target->tracked || !launcher)
        return;
    SimPlatform& victim = *target->tracked;
    MotionState s;
    victim.GetState(s);
    const TrackObserver& observer = target->GetObserverRecord(*launcher);
    const ObjectRecord* w = WeaponRecordOf(world, entityIndex);
    if (!w)
        return;
    const double p = RoundHitChance(*w, target->category);
    RandomGenerator* random = engine.Random();
    // Rounds that are still ranging in never hit.
    const double r = observer.turnCount == 0 ? (random ? RandomScaled(*random, 100.0) : 0.0) : 100.0;
    // A low r is a hit: with p at 25 a draw of 20 hits and one of 30 misses. With p at 100 the
    // fixed 100 hits too, and without a generator r is 0 and hits.
    const bool hit = r <= p;
    if (world.trace) {
        char line[96];
        std::snprintf(line, sizeof line, "Round id=%d target=%d hit=%d", launcherId, victim.engineId, hit ? 1 : 0);
        world.trace(line);
    }
    if (hit) {
        // With a top height of 10, a hull at z -12 is wholly under and takes nothing, while one at
        // -8 is damaged. Either way the hit ends here without a splash.
        const double top = victim.Motion() ? victim.Motion()->topHeight : 0.0;
        // A round does nothing to a hull under the water.
        if (s.z > -top)
            victim.TakeDamage(weaponStrength, launcherId, true, 1, launcherId);
        return;
    }
    if (linkKind != 10)
        return;
    // The miss falls up to 100 to either side of the target on both axes. These draws follow the
    // hit draw, so changing their order changes what a seeded run gives.
    const double dx = random ? RandomBetween(*random, 100.0, -100.0) : 0.0;
    const double dy = random ? RandomBetween(*random, 100.0, -100.0) : 0.0;
    const double x = s.x + dx, y = s.y + dy;
    const double h = GroundHeight(world.terrain, x, y);
    // Ground below 0 is water. Event 3 needs that and a target at or below the surface; otherwise
    // event 11 goes out, at ground height if the target is no higher than the ground, else at 0.
    if (h < 0 && s.z <= 0) {
        const double values[7] = {x, y, 0, 0, 0, 0, static_cast<double>(weaponStrength)};
        SendWeaponEvent(engine, nullptr, 3, values);
    } else {
        const double values[7] = {x, y, s.z <= h ? h : 0, 0, 0, 0, static_cast<double>(weaponStrength)};
        SendWeaponEvent(engine, nullptr, 11, values);
    }
}

// The record is 56 bytes long with both mount and target. A missing one writes just its -1 marker
// and shortens the record by 4, so a reader has to follow the markers and not fixed offsets.
std::vector<uint8_t> LaunchLink::Record(uint16_t tag) const
{
    platform::ByteWriter o;
    o.I32(kKind);
    o.F64(delay);
    o.I32(linkKind);
    o.I32(reserved);
    o.I32(entityIndex);
    o.U16(tag);
    if (mount) {
        o.I32(1);
        o.I32(mount->mountId);
    } else {
        o.I32(-1);
    }
    o.U16(tag);
    // The target by its track key, as the rest of the stream names tracks: the tracked platform
    // and the track's owner together may fit more than one track.
    if (target) {
        o.I32(kTargetByKey);
        o.I32(target->trackId);
    } else {
        o.I32(-1);
    }
    o.U16(tag);
    o.U16(weaponStrength);
    o.I32(launchTurns);
    o.U16(launcherId);
    o.U16(tag);
    return o.Bytes();
}

LaunchLinkEvent::LaunchLinkEvent(EventTree& tree, double time, std::unique_ptr<LaunchLink> link)
    : ScheduledEvent(tree, kType, time), m_link(std::move(link))
{
}

void LaunchLinkEvent::Execute()
{
    m_link->Resolve();
    // Has to come last: it destroys the link along with the event.
    delete this;
}

bool LaunchLinkEvent::Save(SaveStreamInterface& stream, uint16_t tag)
{
    // The link's record stands where other events put their target's fields.
    const std::vector<uint8_t> record = m_link->Record(tag);
    return SaveRecord(stream, true, record.data(), static_cast<uint32_t>(record.size()), tag);
}

// The returned event is not the caller's to delete, and the pointer is no longer valid once the
// round has fallen.
LaunchLinkEvent* LaunchRound(WeaponMount& mount, Track& target, int32_t linkKind, int32_t entityIndex, double delay)
{
    SimEngine& engine = mount.platform.engine;
    auto link = std::make_unique<LaunchLink>(engine, linkKind, entityIndex, &mount, &target, delay);
    return new LaunchLinkEvent(engine.Events(), engine.World().now + delay, std::move(link));
}
