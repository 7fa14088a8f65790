// Frame update, collisions and scene placement of the entity mirror.
#include "Velmora/simclient/EntityUpdate.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "Velmora/db/GameDatabase.h"
#include "Velmora/simclient/EngineMessages.h"
#include "Velmora/simclient/EntityHandlers.h"
#include "Velmora/simclient/EntityMirror.h"
#include "Velmora/simclient/SessionRelay.h"
#include "Velmora/simclient/SceneWorld.h"
#include "Velmora/simclient/TimeManager.h"
#include "platform/Clock.h"
#include "simshared/NavMath.h"

namespace {

// Moves the mirrors on the game clock and tests them for collisions. AdvanceGameClock brings the
// clock channel forward, and UpdateAllEntities, called after it, reads the channel's step, samples
// the motion models of the mirrors that are due and writes the result into sceneTransform. Waves
// and wakes work on that transform before the scene gets it. The collision passes then use the
// same transforms and turn hits into motion changes and damage messages. A peer's collision record
// enters through ApplyCollisionRecord and ends in the same motion change.
constexpr double kCollisionInterval = 0.2;
double g_collisionClock = 0.0;

double MassOf(const EntityMirror& e) { return e.object ? e.object->weight : 0.0; }

// Both motion states at the game time, and the closing speed along the line between them.
double ClosingSpeed(EntityMirror& a, EntityMirror& b, double t)
{
    const MotionState sa = a.StateAt(t), sb = b.StateAt(t);
    const double bearing = BearingTo(sb.x - sa.x, sb.y - sa.y);
    const double ta = std::fabs(AngleDiff(sa.heading, bearing)) * kNavDegToRad;
    const double tb = std::fabs(AngleDiff(sb.heading, bearing)) * kNavDegToRad;
    // Both speeds are projected on the one bearing from a to b. With a heading for b at 10 and b
    // heading for a at 5 this is |5 * -1 - 10 * 1| = 15; equal course and speed give 0.
    return std::fabs(sb.speed * std::cos(tb) - sa.speed * std::cos(ta));
}

void CollisionDamage(EntityMirror& e, EntityMirror& other, double fraction)
{
    if (e.GetPlatformCategory() == 11 || e.damage >= 100)
        return;
    const int32_t p = std::max(1, static_cast<int32_t>(std::lround(100.0 * fraction)));
    auto m = ZeroedEngineMsg<MsgDamage>();
    m.header.id = e.id;
    // percent carries the new total, not the increase: damage 95 and fraction 0.1 give p = 10 and
    // a total capped at 100.
    m.percent = std::min(100, e.damage + p);
    m.lastHitSource = -1;
    m.lastHitShooter = other.id;
    m.hitKind = 3;
    m.damage = static_cast<int32_t>(std::lround((e.object ? e.object->strength : 0) * fraction));
    HandleDamageMsg(m, true, true);
}

bool Skipped(EntityMirror& a, EntityMirror& b, double t)
{
    auto excluded = [](EntityMirror& e) {
        const int c = e.GetPlatformCategory();
        return c == 2 || c == 3 || c == 10 || e.carried;
    };
    if (excluded(a) || excluded(b))
        return true;
    if (a.GetPlatformType() == 6 && b.GetPlatformType() == 6)
        return true;
    if (a.hostId == b.id || b.hostId == a.id)
        return true;
    // Both must be past their own collisionTime. A hit at t = 10 sets it to 11, so hulls that stay
    // in contact are not damaged again on the next 0.2 second pass.
    return !(t > a.collisionTime && t > b.collisionTime);
}

void TestCollisions(double t)
{
    SceneWorld* world = MirrorWorld();
    if (!world)
        return;
    std::vector<EntityMirror*> shown;
    for (auto& [id, e] : EntityTable())
        if (e->sceneObject && e->collidable)
            shown.push_back(e);
    for (size_t i = 0; i < shown.size(); ++i) {
        for (size_t j = i + 1; j < shown.size(); ++j) {
            EntityMirror& a = *shown[i];
            EntityMirror& b = *shown[j];
            // Only neighbours: within the two hulls' lengths and a margin.
            const double reach = (a.object ? a.object->length : 0) + (b.object ? b.object->length : 0) + 50.0;
            if (std::fabs(a.sceneTransform[0] - b.sceneTransform[0]) > reach ||
                std::fabs(a.sceneTransform[1] - b.sceneTransform[1]) > reach)
                continue;
            if (Skipped(a, b, t) || !world->ModelsIntersect(a.sceneObject, b.sceneObject))
                continue;
            // The player's mirrored platforms collide here; the engine's own in the engine.
            for (auto [self, other] : {std::pair{&a, &b}, std::pair{&b, &a}}) {
                if (self->motion->mirroring)
                    ApplyCollisionEffect(t, *self, *other, true);
                else
                    SendCollision(self->id, other->id, t, true);
            }
            const double closing = ClosingSpeed(a, b, t);
            // One closing speed serves both sides, but the mass ratio is turned round. At speed 15
            // with masses 1000 and 4000, a takes min(4, 1) = 1 and b takes 0.25.
            CollisionDamage(a, b, CollisionDamageFraction(MassOf(a), closing, MassOf(b)));
            CollisionDamage(b, a, CollisionDamageFraction(MassOf(b), closing, MassOf(a)));
            a.collisionTime = b.collisionTime = t + 1.0;
        }
    }
}

// Damage of an ice collision (kind 5): p percent, at least 1, added up to 100.
void IceDamage(EntityMirror& e, int32_t percent, int32_t strength)
{
    auto m = ZeroedEngineMsg<MsgDamage>();
    m.header.id = e.id;
    m.percent = std::min(100, e.damage + percent);
    m.lastHitSource = -1;
    m.lastHitShooter = -1;
    m.hitKind = 5;
    m.damage = strength;
    HandleDamageMsg(m, true, true);
}

// The world is used without a null test, so the caller must have found one, as UpdateAllEntities
// does. In the first loop the search stops at the first ice feature that intersects, so a mirror
// is hit by one feature at most in a pass.
void TestIceCollisions(double t)
{
    SceneWorld* world = MirrorWorld();
    for (auto& [id, e] : EntityTable()) {
        if (!e->sceneObject || !e->collidable || e->carried || e->GetPlatformCategory() == 5 || !(t > e->collisionTime))
            continue;
        for (int32_t ice : world->IceFeaturesNear(e->sceneTransform[0], e->sceneTransform[1])) {
            if (ice >= 0 || !world->ModelsIntersect(e->sceneObject, ice))
                continue;
            double v[3] = {};
            e->motion->GetVelocity(t, &v[0], &v[1], &v[2]);
            const bool large = ice >= -10;
            // A large feature throws the platform back.
            if (large) {
                e->motion->ScheduleCommand(t, -1.0, MotionChannel::SetAbsVelX, -2 * v[0]);
                e->motion->ScheduleCommand(t, -1.0, MotionChannel::SetAbsVelY, -2 * v[1]);
                e->motion->ScheduleCommand(t, 15.0, MotionChannel::SetAbsAccX, -v[0] / 15);
                e->motion->ScheduleCommand(t, 15.0, MotionChannel::SetAbsAccY, -v[1] / 15);
            }
            if (e->GetPlatformCategory() != 11 || e->id == OwnShipId()) {
                const double speed = std::hypot(v[0], v[1], v[2]);
                // Below -100 the mass plays no part: speed 14 gives 14 / 700 = 0.02, so 2 percent.
                // Other features count as a mass of 1000. A fraction that rounds to 0 still costs
                // 1 percent.
                const double fraction = ice < -100 ? speed / 700.0 : CollisionDamageFraction(MassOf(*e), speed, 1000);
                e->collisionTime = t + 1;
                const int32_t p = std::max(1, static_cast<int32_t>(std::lround(100.0 * fraction)));
                IceDamage(*e, p, (e->object ? e->object->strength : 0) * p / 100);
            }
            break;
        }
    }
    // Ice breakers' contact with the ice: category 2 platforms.
    for (auto& [id, e] : EntityTable()) {
        if (!e->sceneObject || e->GetPlatformCategory() != 2 || !(t > e->collisionTime) ||
            !world->CollideWithIceFeatures(e->sceneObject))
            continue;
        IceDamage(*e, 100, (e->object ? e->object->strength : 0) * (100 - e->damage) / 100);
        e->collisionTime = t + 9999;
    }
}

// Writes to sceneTransform and leaves the motion model alone. It needs a freshly sampled
// transform, as a second run on the same one would pull it towards the waves again.
void SurfaceMotion(EntityMirror& e, double timeOfDay)
{
    SceneWorld* world = MirrorWorld();
    const int type = e.GetPlatformType();
    if (!world || !e.object || e.waveMotionOff || e.IsHighlighted() || (type != 2 && type != 12))
        return;
    double* s = e.sceneTransform;
    const double L = e.object->length * 0.5;
    double h = e.object->heightAboveWater * 0.5;
    h = h == 0 ? 1.0 : std::fabs(h);
    // The share of the waves the hull feels: 1 at z = 0, falling to 0 at h above or below. With
    // heightAboveWater 20, h is 10 and z = -4 gives 0.6.
    const double w = std::max(0.0, (h - std::fabs(s[2])) / h);
    const double hd = s[3] * kNavDegToRad;
    const double h1 = world->WaveHeightAt(s[0] + L * std::sin(hd), s[1] + L * std::cos(hd));
    const double h2 = world->WaveHeightAt(s[0] - L * std::sin(hd), s[1] - L * std::cos(hd));
    const double p = s[4] * kNavDegToRad;
    const double zb = s[2] + L * std::sin(p), zs = s[2] - L * std::sin(p);
    // Each end is drawn to the wave height under it by w, then the centre to their mean by w
    // again. Level at z = -4 with w = 0.6 and both waves at 1, A = B = -1 and z = -2.2.
    const double A = zb + w * (h1 - zb), B = zs + w * (h2 - zs);
    const double z = s[2] + w * ((A + B) / 2 - s[2]);
    s[2] = z;
    if (L > 0)
        s[4] = std::atan2(A - z, L) * kNavRadToDeg;
    if (e.entity && e.entity->objectIndex >= 0 && e.object->recordId == 402) {
        s[5] = 10.0;
    } else if (h1 != 0 && h2 != 0) {
        // Heavier hulls roll slower and less: weight 5000 gives k = 1 and a swing of 1, weight
        // 50000 gives k = 0.1 and a swing of 0.3. The floor of 1 on the weight avoids a division
        // by zero.
        const double k = std::clamp(5000.0 / std::max(static_cast<double>(e.object->weight), 1.0), 0.1, 2.0);
        s[5] = std::min(3 * k, 1.0) * std::sin(k * timeOfDay);
    }
}

void Wakes(EntityMirror& e)
{
    SceneWorld* world = MirrorWorld();
    if (!world || !e.object)
        return;
    const int type = e.GetPlatformType();
    const double speed = e.sceneTransform[6], z = e.sceneTransform[2];
    bool keep = false;
    if (type == 2)
        keep = speed >= 1.0 && e.damageLook != 3;
    else if (type == 1)
        keep = z > -e.object->heightAboveWater;
    // The wakes flag remembers what the scene was last told, so an effect is sent on a change and
    // not on every update.
    if (keep && !e.wakes) {
        e.wakes = 1;
        world->Effect(WorldEffect{"Wake", e.sceneObject, 0, 0, 0, e.object->length * (type == 2 ? 0.1 : -0.3), 0, ""});
    } else if (!keep && e.wakes) {
        e.wakes = 0;
        world->Effect(WorldEffect{"RemoveWake", e.sceneObject, 0, 0, 0, 0, 0, ""});
    }
}

} // namespace

void ApplyCollisionEffect(double time, EntityMirror& entity, EntityMirror& other, bool relay)
{
    if (SessionRelay* session = GetSessionRelay(); session && relay) {
        // Size at 0, type at 2, the ids at 4 and 8, time at 16; the zeroed array gives the gaps a
        // fixed value. ApplyCollisionRecord reads the same offsets, so the two must change
        // together.
        uint8_t r[24] = {};
        const uint16_t size = sizeof r;
        std::memcpy(r, &size, 2);
        r[2] = kCollisionRecordType;
        std::memcpy(r + 4, &entity.id, 4);
        std::memcpy(r + 8, &other.id, 4);
        std::memcpy(r + 16, &time, 8);
        session->SendToAll(r, sizeof r);
    }
    entity.motion->ApplyCollision(time, other.motion);
}

void ApplyCollisionRecord(const uint8_t* r, size_t size)
{
    uint16_t declared = 0;
    if (!r || size < 24)
        return;
    std::memcpy(&declared, r, 2);
    if (declared != 24 || r[2] != kCollisionRecordType)
        return;
    int32_t a = 0, b = 0;
    double time = 0;
    std::memcpy(&a, r + 4, 4);
    std::memcpy(&b, r + 8, 4);
    std::memcpy(&time, r + 16, 8);
    EntityMirror* e = FindEntity(a);
    EntityMirror* other = FindEntity(b);
    // Relay is false here, so a record received from a peer is not sent out to the session again.
    if (e && other && e != other && std::isfinite(time))
        ApplyCollisionEffect(time, *e, *other, false);
}

bool InsideWorldWindow(double x, double y, double z)
{
    // A NaN coordinate fails its comparison and so counts as outside.
    return x >= 0 && x <= 1200000.0 && y >= 0 && y <= 1200000.0 && std::fabs(z) <= 32767.0;
}

double CollisionDamageFraction(double a, double v, double b)
{
    double ratio = a <= 0.01 ? 20.0 : b / a;
    ratio = std::clamp(ratio, 0.05, 20.0);
    const double factor = std::min(v / 15.0, 1.0);
    // Masses 2000 against 1000 at speed 7.5 give ratio 0.5 and factor 0.5, so 0.5 * 0.25 = 0.125.
    return std::min(ratio * factor * factor, 1.0);
}

double AdvanceGameClock()
{
    if (!EntityTableReady())
        return 0.0;
    TimeManager* tm = GetTimeManager();
    auto* channel = const_cast<ClockChannel*>(GameClockChannel());
    if (!tm || !channel)
        return 0.0;
    const int32_t r = tm->AdvanceChannel(channel);
    if (r > 1)
        platform::SleepMilliseconds((r - 1) * 1000);
    return channel->step;
}

void UpdateAllEntities()
{
    if (!EntityTableReady())
        return;
    auto* channel = GameClockChannel();
    const double t = GameClockTime();
    const double delta = channel ? channel->step : 0.0;
    const double timeOfDay = channel ? channel->timeOfDay : 0.0;
    SceneWorld* world = MirrorWorld();
    for (auto& [id, e] : EntityTable()) {
        e->displayPhase += delta;
        bool due = false;
        // Slack for the rounding of summed frame steps.
        if (e->displayPhase >= e->displayInterval - 1e-9) {
            // Taking off the whole delta on a long frame leaves no backlog: phase 0.1, interval
            // 0.25 and delta 1 give 1.1, one update, and 0.1 left. The offset that spreads the
            // mirrors over the frames survives.
            e->displayPhase -= std::max(e->displayInterval, delta);
            due = true;
        }
        bool inside = true;
        if (due) {
            const MotionState s = e->StateAt(t);
            inside = InsideWorldWindow(s.x, s.y, s.z);
            if (inside) {
                const double transform[7] = {s.x, s.y, s.z, s.heading, s.pitch, s.roll, s.speed};
                std::copy(transform, transform + 7, e->sceneTransform);
                if (e->sceneObject) {
                    // SurfaceMotion goes first because Wakes reads the height it sets; the scene
                    // gets the transform after both.
                    SurfaceMotion(*e, timeOfDay);
                    Wakes(*e);
                    if (world)
                        world->SetTransform(e->sceneObject, e->sceneTransform);
                }
            }
        }
        if (inside && e->emitter && e->emitterInterval > 0) {
            e->emitterAccumulator += delta;
            // Unlike display updates, bursts are made up for: delta 1 at interval 0.25 emits four.
            // The test for an interval above 0 keeps this loop from running forever.
            while (e->emitterAccumulator >= e->emitterInterval) {
                e->emitterAccumulator -= e->emitterInterval;
                if (world)
                    world->Effect(WorldEffect{"EmitChaffBurst", e->sceneObject, 0, 0, 0, 10.0, 0.25, ""});
            }
        }
    }
    if (CollisionsHere()) {
        g_collisionClock += delta;
        if (g_collisionClock >= kCollisionInterval) {
            g_collisionClock -= std::max(kCollisionInterval, delta);
            TestCollisions(t);
            if (MirrorWorld())
                TestIceCollisions(t);
        }
    }
}
