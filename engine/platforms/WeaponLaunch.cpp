// A mount's launch pass: picks the assigned store to fire next, aims, keeps the launcher inside
// the weapon's launch envelope through the world's weapon-run tactic, trains the mount and
// launches the weapon as a new platform whose doctrine runs it out.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "Utils/FastMath.h"
#include "Utils/RandomGenerator.h"
#include "engine/core/DoctrineScript.h"
#include "engine/core/EngineLog.h"
#include "engine/core/EngineUtilities.h"
#include "engine/core/MessagesToGame.h"
#include "engine/core/SimEngine.h"
#include "engine/core/SimWorld.h"
#include "engine/platforms/LaunchLink.h"
#include "engine/platforms/PlatformMotion.h"
#include "engine/platforms/SimPlatform.h"
#include "engine/platforms/Tactic.h"
#include "engine/platforms/TrackEngagement.h"
#include "engine/platforms/WeaponMount.h"
#include "platform/NumericCast.h"
#include "simshared/GameDatabaseRecords.h"
#include "simshared/NavMath.h"

namespace {


// The first unnamed tactic of the world with priority 0: a scratch offer of the weapon run.
Tactic* WeaponRunTactic(SimWorld& world)
{
    // The first match wins, and a tactic whose Name() is null is passed over. The object found is
    // shared by whoever uses it next, so a user has to Activate it and reset its flags before
    // filling it in.
    for (auto& t : world.tactics)
        if (t->priority == 0 && t->Name() && !t->Name()[0])
            return t.get();
    return nullptr;
}

// LaunchWeapon tests own.z == 0 exactly to recognise a launcher at the surface. Without this snap
// a residue such as 1e-12 would count as airborne and give a torpedo the steeper entry angle.
double ZeroedHeight(double z) { return std::fabs(z) < 1e-10 ? 0.0 : z; }

// Heights that differ by less than the motion code's zero are one height: a window edge worked out
// in feet (300 ft is 91.43999999999998 m) meets a floor worked out in yards (91.44 m), and a
// platform held at that floor would otherwise be asked for ever to go below it.
bool Above(double z, double limit) { return z - limit >= 1e-10; }

// A plane that has let a missile go turns 45 degrees off its heading, either way, for a few
// seconds (held back as its timed tactic, then offered).
void BreakAway(SimPlatform& plane, Track& track, double heading)
{
    // The tactic is built here but handed over through timedTactic, which owns it from then on. A
    // turn of 315 is 45 degrees to the left, so heading 350 becomes 35 or 305. Without a random
    // generator the turn is to the left.
    auto t = std::make_unique<Tactic>(0, "");
    t->Activate(&plane, &track, 0);
    t->requestFlags = Tactic::kOffersCourse;
    t->action = Tactic::kActionSteer;
    t->activePriority = 100;
    t->group = PlatformTypeGroup(track.category);
    RandomGenerator* random = plane.engine.Random();
    const double turn = random && RandomScaled(*random, 1.0) > 0.5 ? 45.0 : 315.0;
    t->courseValue = static_cast<int32_t>(std::fmod(heading + turn, 360.0));
    plane.timedTactic = std::move(t);
    plane.timedTacticRemaining = 5.0;
}

} // namespace

// The error falls as the track gets stronger but stays within 0.1 to 0.33. Strength 80 gives 0.2,
// a perfect 100 still gives 0.1, and 50 would give 0.5 but is held to 0.33.
double AimingError(int trackStrength) { return std::clamp((100 - trackStrength) * 0.01, 0.1, 0.33); }

// LaunchWeapon passes the run to the intercept point as run, the present distance as range and the
// AimingError fraction as v. A surface launcher with a run and range of 10000 and v of 0.2 gets
// runToEnable 8000 and runout 15000, because the 5000 floor beats the 4000 margin.
RunLengths WeaponRunLengths(double run, double range, double v, int launcherType, int launcherCategory, int trackCategory,
                            int weaponCategory)
{
    RunLengths out;
    // The order of the tests matters: a plane closer than 5000, or an air target, gets 100 even
    // where the second test would have given 10.
    if ((range < 5000 && launcherType == kTypePlane) || trackCategory == kCategoryAir)
        out.runToEnable = 100.0;
    else if (weaponCategory == kCategoryWeapon && launcherCategory > kCategorySurf)
        out.runToEnable = 10.0;
    else
        out.runToEnable = std::max(run * (1 - v), 10.0);
    out.runout = run + std::max(2 * v * run, 5000.0);
    return out;
}

// Divides the height by a sink rate of 50 m/s plus whatever the downward pitch adds. From 300 m a
// level drop takes 6 s; nose up, the sine is positive and lengthens the fall. A negative result
// means refusal, so callers must test it before ordering anything with it.
double DropFallTime(double height, double pitch, double topSpeedKnots)
{
    const double closing = 50 - TableSin(pitch) * topSpeedKnots * kKnotsToMetresPerSecond;
    // A weapon that would not close the water has no fall time: the launch waits.
    if (!(closing > 0))
        return -1.0;
    return height / closing;
}

// A draw of 0 to 600 spreads the burst 300 ft (91.44 m) to either side of the target's height.
// With aimZ at -50, a draw of 300 bursts at -50 and a draw of 600 would reach 41.44, so it is held
// at -10. With the ground at -60, a draw of 0 gives -141.44 and the burst moves up to -50.
double DepthChargeBurst(double draw, double aimZ, double ground)
{
    const double b = (draw - 300) * kFeetToMetres + aimZ;
    if (b < ground)
        return ground + 10;
    return b > -10 ? -10 : b;
}

// The record is six bytes, the platform's engine id in two and the mount id in four, low byte
// first. Shifting the bytes out by hand keeps the layout the same whatever the host's byte order.
bool WeaponRunEvent::Save(SaveStreamInterface& stream, uint16_t tag)
{
    uint8_t target[6];
    const uint16_t id = m_mount.platform.engineId;
    const int32_t mountId = m_mount.mountId;
    target[0] = static_cast<uint8_t>(id);
    target[1] = static_cast<uint8_t>(id >> 8);
    for (int i = 0; i < 4; ++i)
        target[2 + i] = static_cast<uint8_t>(static_cast<uint32_t>(mountId) >> (8 * i));
    return SaveRecord(stream, true, target, sizeof target, tag);
}

// One pass drops dead assignments, picks a store, works out the intercept and then walks a chain
// of gates. A gate that fails either skips the store or offers the launcher a correcting manoeuvre
// and skips it, so a launch may take many passes. The early returns and the normal end all call
// Reschedule.
void WeaponMount::ProcessLaunches(double T)
{
    SimWorld& world = platform.engine.World();
    const EngineSettings& settings = platform.engine.Settings();
    // The mount's turning rate in degrees per second, used for train and elevation alike and also
    // sent with the angle messages.
    const double r = (mountFlags & kGun) ? 40.0 : 20.0;
    Tactic* tactic = WeaponRunTactic(world);
    const OrderRecord* mission = platform.missionOrders.First();
    // A platform with no mission orders may fire; one whose first order lacks flag 0x200 may not.
    // The scratch tactic is required up front because the manoeuvre offers below use it without
    // another null check.
    if (!(mountFlags & kWorks) || (mission && !(mission->flags & 0x200)) || !platform.Motion() || !tactic) {
        Reschedule(true);
        return;
    }
    // A value of -1 means no launch is due, so the mount only swings back to its rest train. Here
    // d is measured from rest to train, hence the subtraction: train 350 with rest 0 gives d =
    // -10, and a 5 degree step leads to 355.
    if (nextLaunchTime == -1.0) {
        if (train != restTrain) {
            const double dt = T - lastPassTime;
            lastPassTime = T;
            const double d = AngleDiff(restTrain, train);
            double s = std::min(r * dt, std::fabs(d));
            s = d < 0 ? -s : s;
            train = std::fmod(train - s + 360.0, 360.0);
        }
        Reschedule(true);
        return;
    }
    Sensor* fcRadar = nullptr;
    if (mountFlags & kNeedsFireControl) {
        // Without a working lock source the pass ends with nextLaunchTime untouched, so the next
        // pass tries again instead of treating the mount as idle.
        fcRadar = platform.FindSensorOfKind(Sensor::kFireControlRadar);
        if (!fcRadar || T < fcRadar->jammedUntil) {
            Reschedule(true);
            return;
        }
    }
    // The elapsed time must be read before lastPassTime is overwritten at the end, since it limits
    // how far the mount can turn in this pass.
    const double dt = T - lastPassTime;
    // Cleared here and set again by a launch or, failing that, by the search over assigned stores
    // after the loop.
    nextLaunchTime = -1.0;
    PlatformMotion& motion = *platform.Motion();
    MotionState own;
    platform.GetState(own);
    own.z = ZeroedHeight(own.z);
    const double V = platform.GetSpeedKnots();
    // u and e are the mount's present bearing and elevation in world terms, while train and
    // elevation are relative to the platform. They have to be recomputed whenever the mount is
    // turned.
    double u = std::fmod(own.heading + train, 360.0);
    double e = std::fmod(own.pitch + elevation, 360.0);
    mountFlags &= ~kHadAssignment;

    for (int i = 0; i < StoreCount(); ++i) {
        WeaponStore& store = *stores[static_cast<size_t>(i)];
        if (store.state != WeaponStore::kAssigned)
            continue;
        MagazineEntry* entry = EntryFor(store.weaponEntity);
        Track* track = store.target;
        // Either condition leads to skipping the store, but the release test uses a strict
        // comparison for time: at exactly assignmentExpiry the store is skipped and stays assigned
        // until a later pass.
        if (!entry || entry->count == 0 || !track || (track->flags & Track::kLost) || T >= store.assignmentExpiry) {
            if (!track || (track->flags & Track::kLost) || T > store.assignmentExpiry || !entry || entry->count == 0)
                store.Release();
            // Forgetting the choice lets another store be picked, otherwise the mount would stay
            // tied to one that can no longer fire.
            if (chosenStore == i)
                chosenStore = -1;
            continue;
        }
        mountFlags |= kHadAssignment;
        // An earlier ready time takes the choice over. If store 0 is ready at 10 and store 1 at 8,
        // store 0 is chosen first and then store 1 replaces it. The choice outlives the pass.
        if (chosenStore == -1 || store.readyTime < earliestReady) {
            earliestReady = store.readyTime;
            chosenStore = i;
        }
        if (chosenStore != i || T < store.readyTime)
            continue;
        if (settings.engageDoctrine)
            if (DoctrineScript* d = track->ObserverDoctrine(platform))
                d->RunEngaging(platform, track);
        // The doctrine script that just ran may have changed this store's target or lost the
        // track, so the local pointer is compared again before anything is computed from it.
        if (store.target != track || (track->flags & Track::kLost))
            continue;
        UpdateLaunchPoint(i);
        const ObjectRecord& W = *entry->weaponRecord;
        const double wSpeed = W.maxSpeed;
        SimPlatform* P = track->tracked;
        // Ranging belongs to one target; a change of tracked platform starts it afresh.
        if (P && P->engineId != rangingTargetId) {
            ClearRanging();
            rangingTargetId = P->engineId;
        }
        MotionState A;
        track->GetState(A);
        if (P) {
            MotionState truth;
            P->GetState(truth);
            // Close in, the real state replaces the track's estimate, except against submarines.
            // The climb angle is taken from the real platform at any distance when it has motion.
            if (track->category != kCategorySub && Range2D(truth.x - launchPoint[0], truth.y - launchPoint[1]) < 5000)
                A = truth;
            if (P->Motion())
                A.pitch = P->Motion()->climbAngle;
        }
        A.z = ZeroedHeight(A.z);
        const double D = Range2D(A.x - launchPoint[0], A.y - launchPoint[1]);
        // g is the lead course over the ground, not the bearing to the target. The aim, the arc
        // tests and the weapon's ordered course all use it.
        const double g = InterceptCourse(BearingTo(A.x - launchPoint[0], A.y - launchPoint[1]), wSpeed, A.heading, A.speed);
        // The same lead calculation in the vertical plane: height difference and distance act as
        // the two axes, so 0 is level and 90 straight up. Values over 180 become negative, 350
        // turning into -10, so that a downward shot compares correctly with the limits below.
        double eps = InterceptCourse(BearingTo(A.z - launchPoint[2], D), wSpeed, A.pitch, A.speed);
        if (eps > 180)
            eps -= 360;
        // Blocks: ground, ice, the guided limit.
        const double ground = GroundHeight(world.terrain, own.x, own.y);
        // A weapon confined to the surface or below cannot be dropped from above onto high ground
        // or ice, and one confined to the air cannot be fired up through ice. Both cases skip the
        // store without offering a manoeuvre.
        if (W.maxHeight <= 0 && launchPoint[2] > 0) {
            if (ground > W.maxHeight || IceAt(world, launchPoint[0], launchPoint[1]))
                continue;
        } else if (W.minHeight >= 0 && launchPoint[2] < 0 && IceAt(world, launchPoint[0], launchPoint[1])) {
            continue;
        }
        // A guidedLimit below 1 means there is no limit. LaunchWeapon raises guidedInFlight for
        // weapons carrying the same flag.
        if ((W.objectFlags & 0x40) && guidedLimit >= 1 && guidedInFlight >= guidedLimit)
            continue;
        double t = 0, R = 0;
        // The cosines reduce both speeds to their horizontal parts, so a weapon climbing at 60
        // degrees closes at half speed. On success t is the time to the meeting point and R the
        // run to it; without a meeting point the store waits.
        if (!ClosingIntercept(launchPoint[0], launchPoint[1], g, std::fabs(TableCos(eps)) * wSpeed, A.x, A.y, A.heading,
                              std::fabs(TableCos(A.pitch)) * A.speed, &t, &R))
            continue;
        // The tactic still carries whatever its last user left, so its flags and hold time are set
        // anew for this store.
        tactic->Activate(&platform, track, 0);
        tactic->activePriority = 251;
        tactic->requestFlags = 0;
        tactic->holdTime = 11.0;
        bool manoeuvring = false;
        // Used whenever the launcher must move first. Extending the expiry by 11 seconds keeps the
        // assignment alive while the platform manoeuvres.
        auto offer = [&] {
            tactic->action = Tactic::kActionSteer;
            tactic->requestFlags |= Tactic::kNoBlend;
            tactic->blend = 0;
            tactic->group = 8;
            tactic->Complete(platform);
            store.assignmentExpiry = world.now + 11.0;
        };
        const int type = platform.Type();
        if (W.maxRange > R && type != kTypeMissile) {
            const double z = own.z;
            // The window's top is the weapon's ceiling plus the configured excess, but no more
            // than half the weapon's range above the target, less 30.48 m. With a range of 20000
            // and a target at 100 m, the top is at most 10069.52 m.
            double Q = (settings.firingAltExcess + W.maxHeight) * kFeetToMetres;
            const double O = std::trunc(W.maxRange / 2.0) + A.z;
            if (Q > O)
                Q = O - 30.48;
            double M;
            if ((type == kTypePlane || type == kTypeHelo) && W.category == kCategoryMissile && ground > 0)
                M = W.minHeight * kFeetToMetres + ground + 152.4;
            else if (type == kTypeSub && W.category == kCategoryMissile)
                M = motion.draught - 45.72;
            else
                M = W.minHeight * kFeetToMetres - 45.72;
            // The bottom gets the matching bound, so the launcher is not asked to sit further
            // below the target than half the weapon's range.
            const double N = A.z - std::trunc(W.maxRange / 2.0);
            if (M < N)
                M = N + 30.48;
            const bool aaw = W.roles[2] != 0;
            bool heightOffer = false;
            // The height asked for lies 15.24 m inside the window, so that small height changes do
            // not push the launcher straight out again: a top of 3000 m asks for 2984.
            if (Above(z, Q)) {
                tactic->verticalValue = platform::ToInt32(std::trunc(Q - 15.24));
                heightOffer = true;
            } else if (Above(M, z)) {
                tactic->verticalValue = platform::ToInt32(std::trunc(aaw ? 4.572 - motion.halfHeight : M + 1.524));
                heightOffer = true;
            } else if (type == kTypeSub && aaw && z < 3.048 - motion.halfHeight) {
                tactic->verticalValue = platform::ToInt32(std::trunc(4.572 - motion.halfHeight));
                heightOffer = true;
            }
            if (heightOffer) {
                // verticalValue is a height here, so the flag that makes it a climb angle must be
                // cleared.
                tactic->requestFlags = (tactic->requestFlags | Tactic::kOffersVertical) & ~Tactic::kClimbAngle;
                manoeuvring = true;
            }
        }
        const double Rng = platform.EngagementRange(track->targetGroup, GetWeaponMaxRange(&W), W.category);
        // A missile acting as launcher skips the range test. Others need the run to be in range,
        // or, with a nonzero assignMode, just the present distance.
        bool launch = type == kTypeMissile || R < Rng || (D < Rng && store.assignMode != 0);
        // After terrain blocked the line, the mount waits 10 seconds before trying again.
        launch = launch && T - losBlockedAt >= 10;
        const bool checkSight = !(W.objectFlags & 0x20) &&
                                (((W.objectFlags & 0x6) == 0x6) || type == kTypePlane || type == kTypeHelo);
        if (launch && checkSight) {
            // Aircraft are tested from below their true height, though not under 1 m, so they need
            // some clearance over the terrain. For weapons with both bits of 0x6 the missile case
            // puts both ends at 1 m.
            double sz = own.z + motion.topHeight;
            if (type == kTypePlane)
                sz = std::max(1.0, own.z - 152.4);
            else if (type == kTypeHelo)
                sz = std::max(1.0, own.z - 60.96);
            double ez = A.z + (P && P->Motion() ? P->Motion()->topHeight : 1.0);
            if (W.category == kCategoryMissile && (W.objectFlags & 0x6) == 0x6)
                sz = ez = 1.0;
            double sx = own.x, sy = own.y;
            // The test starts 1828.8 m down the course for land launchers, so ground close around
            // them does not block the shot.
            if (platform.Category() == kCategoryLand)
                ProjectPoint(own.x, own.y, g, 1828.8, sx, sy);
            if (TerrainBlocksPath(world.terrain, sx, sy, sz, A.x, A.y, ez, 200.0)) {
                losBlockedAt = T;
                launch = false;
            }
        }
        if (!launch) {
            if (manoeuvring)
                offer();
            continue;
        }
        if (fcRadar && (!fcRadar->on || fcRadar->damaged))
            fcRadar->SetEnabled(true);
        if (W.category == kCategoryMissile) {
            // The launcher is slowed only when it is more than 5 knots above the limit. With a
            // weapon speed of 500 and a low band of 120, a plane at 600 is asked for 500. Below
            // the surface the limit is 15.
            const double s = std::max(std::min(wSpeed, 640.0), motion.speedBandLow);
            if (s + 5 < V || (own.z < 0 && V > 15)) {
                tactic->speedValue = static_cast<uint16_t>(own.z < 0 ? std::trunc(std::min(V, 15.0)) : std::trunc(s));
                tactic->requestFlags |= Tactic::kOffersSpeed;
                manoeuvring = true;
            }
        }
        // The planes' minimum attack distance is a quarter of the engagement range, capped by the
        // setting, so a short-ranged weapon is not forced to open further than it can shoot.
        const double Bd = std::min(std::trunc(Rng * 0.25), static_cast<double>(settings.minAirAttackRng));
        if (track->category > kCategorySub &&
            ((type == kTypeHelo && settings.minHeloAttackRng > R) || (type == kTypePlane && Bd > R))) {
            tactic->requestFlags |= Tactic::kOffersCourse;
            const double v = std::max(V, motion.speedBandHigh) * kKnotsToMetresPerSecond;
            // The hold time is the distance to open divided by speed: a helicopter with a minimum
            // of 1000 at 50 m/s flies off for 60 seconds.
            if (v > 0)
                tactic->holdTime = type == kTypeHelo ? (settings.minHeloAttackRng + 2000) / v : Bd * 3 / v;
            // A target ahead to the right sends the launcher left, and the reverse: with heading 0
            // and g at 10, the course is 280. If the target is already more than 90 degrees off,
            // the present heading is kept.
            const double d = AngleDiff(own.heading, g);
            tactic->courseValue = platform::ToInt32(std::trunc(d > 0 && d < 90     ? std::fmod(g + 270, 360)
                                                               : d < 0 && d > -90 ? std::fmod(g + 90, 360)
                                                                                  : own.heading));
            tactic->activePriority = 252;
            tactic->Activate(&platform, nullptr, 0);
            tactic->activePriority = 252;
            offer();
            continue;
        }
        // a1 is the target's offset from the rest bearing, a2 its offset from the same rest angle
        // on the opposite side. The second counts only for mounts with a mirrored arc.
        const double a1 = AngleDiff(std::fmod(own.heading + restTrain, 360.0), g);
        const double a2 = AngleDiff(std::fmod(own.heading - restTrain + 360.0, 360.0), g);
        const bool inArc = std::fabs(a1) <= halfArc || type == kTypeMissile ||
                           ((mountFlags & kMirroredArc) && std::fabs(a2) <= halfArc);
        if (!inArc) {
            if (motion.CanTurnToPoint(A.x, A.y)) {
                // The turn brings the target inside the arc's edge by half the half-arc, at most
                // 20 degrees. With halfArc 30, rest 0 and g at 100 to the right, the course is 85
                // and the target then lies 15 degrees off, well within 30.
                const double m = std::min(halfArc * 0.5, 20.0);
                const double c = a1 > 0 ? g - (halfArc - m) : g + (halfArc - m);
                tactic->courseValue = platform::ToInt32(std::trunc(std::fmod(c - restTrain + 720.0, 360.0)));
                tactic->requestFlags |= Tactic::kOffersCourse;
                if (W.category == kCategoryMissile)
                    tactic->holdTime = 300.0;
            }
            offer();
            continue;
        }
        if (track->category > kCategorySub && (type == kTypePlane || type == kTypeHelo)) {
            // Measured from the rest elevation, the shot may lie up to halfArc above but only 40
            // degrees below. Outside that the aircraft is asked to pitch, unless it is already
            // within its minimum attack distance.
            const double e1 = AngleDiff(std::fmod(own.pitch + restElevation + 360.0, 360.0), std::fmod(eps + 360.0, 360.0));
            if (e1 > halfArc || e1 < -40) {
                const bool holds = (type == kTypeHelo && settings.minHeloAttackRng >= R) ||
                                   (type == kTypePlane && settings.minAirAttackRng >= R);
                if (!holds) {
                    tactic->requestFlags |= Tactic::kOffersVertical | Tactic::kClimbAngle;
                    // The climb angle that puts the rest elevation on the firing line: eps -30
                    // with rest -5 asks for -25.
                    tactic->verticalValue = platform::ToInt32(std::trunc(eps - restElevation));
                }
                offer();
                continue;
            }
        } else if (type != kTypeMissile && type != kTypePlane && type != kTypeHelo && restElevation < 89) {
            // Mounts resting at 89 degrees or more skip this test, since they launch upward
            // whatever the target's elevation.
            if (std::fabs(AngleDiff(std::fmod(own.pitch + restElevation + 360.0, 360.0), std::fmod(eps + 360.0, 360.0))) >
                halfArc) {
                offer();
                continue;
            }
        }
        // Shooting waits while a height or speed change is still wanted; the present heading is
        // offered so the launcher does not wander off the arc it has just satisfied.
        if (manoeuvring) {
            tactic->courseValue = platform::ToInt32(std::trunc(own.heading));
            tactic->requestFlags |= Tactic::kOffersCourse;
            offer();
            continue;
        }

        // Aim.
        double aimZ = A.z;
        // Fixed stores take the mount's present angles as the aim, so both errors come out zero
        // and no turning is done. Pointing is left to the platform, through the arc tests above.
        if (mountFlags & kFixedStores) {
            aimTrain = u;
            aimElevation = e;
        } else {
            aimTrain = g;
            if (W.category == kCategoryProjectile) {
                const double k = wSpeed * wSpeed * kKnotsToMetresPerSecond;
                // Half the arcsine of 9.8 R / k, so a ratio of 0.5 gives 15 degrees. Capping the
                // ratio at 1 keeps asin defined for a run beyond reach and leaves 45 degrees as
                // the flat-ground maximum.
                double theta = k > 0 ? std::asin(std::min(1.0, 9.8 * R / k)) * 57.29577951307855 * 0.5 : 45.0;
                if (eps > theta)
                    theta += eps;
                theta = std::min(theta, 80.0);
                // aimZ becomes the greatest target height accepted at this elevation: with a range
                // of 20000 it is 10000 at 45 degrees and about 7071 at 30. For other categories it
                // stays at the target's own height, so the later comparison passes.
                aimZ = W.maxRange * 0.5 / std::sin(M_PI / 4) * std::sin(theta * M_PI / 180.0);
                aimElevation = theta;
            } else if (W.category == kCategoryProjectile2) {
                // Aims at the height the target will have after t seconds of its present climb or
                // dive, seen over the run R.
                aimElevation = BearingTo(TableSin(A.pitch) * A.speed * kKnotsToMetresPerSecond * t + A.z - launchPoint[2], R);
            } else {
                aimElevation = BearingTo(A.z - launchPoint[2], D);
            }
            if (aimElevation > 180)
                aimElevation -= 360;
        }
        double dT = AngleDiff(u, aimTrain);
        double dE = AngleDiff(e > 180 ? e - 360 : e, aimElevation);
        // A turn of a tenth of a degree or less, or an aim that moved no more than that since the
        // last report, is not worth a message.
        if (std::fabs(dT) > 0.1 && std::fabs(AngleDiff(sentTrain, aimTrain)) > 0.1) {
            sentTrain = aimTrain;
            // The message carries the time the turn will take, so 30 degrees at 20 per second is
            // sent as 1.5, with the rate signed for direction.
            SendMountAngles(platform, mountNumber, std::fabs(dT) / r, u, e, dT < 0 ? -r : r, 0);
        }
        if (std::fabs(dE) > 0.1 && std::fabs(aimElevation - sentElevation) > 0.1) {
            sentElevation = aimElevation;
            SendMountAngles(platform, mountNumber, std::fabs(dE) / r, u, e, 0, dE < 0 ? -r : r);
        }
        if (std::fabs(dT) > 0.1) {
            // The step never exceeds the remaining error, so the mount cannot swing past the aim:
            // at 20 degrees per second and 0.5 s, an error of -25 gives -10. As an error is at
            // most half a circle, one wrap below is enough.
            const double step = dT < 0 ? std::max(-r * dt, dT) : std::min(r * dt, dT);
            train += step;
            if (train < 0)
                train += 360;
            else if (train >= 360)
                train -= 360;
            u = std::fmod(own.heading + train, 360.0);
            dT = AngleDiff(u, aimTrain);
        }
        if (std::fabs(dE) > 0.1) {
            const double step = dE < 0 ? std::max(-r * dt, dE) : std::min(r * dt, dE);
            elevation += step;
            e = std::fmod(own.pitch + elevation + 360.0, 360.0);
            dE = AngleDiff(e > 180 ? e - 360 : e, aimElevation);
        }
        // The errors tested are those left after this pass's turn, so a mount that arrives now can
        // fire now. Writing the test as a negated whole makes a value that is not a number fail
        // it.
        if (!(std::fabs(dT) <= 0.2 && std::fabs(dE) <= 0.1 && A.z <= aimZ))
            continue;
        const double flight = wSpeed > 0 ? R / (wSpeed * kKnotsToMetresPerSecond) : 0;
        // A holdUntil of -1 means no hold. Otherwise the weapon waits until it would arrive no
        // earlier than that time: with a hold of 150 and a 30 second flight, it leaves from 120
        // on.
        if (track->holdUntil != -1.0 && W.category != kCategoryProjectile && W.category != kCategoryProjectile2 &&
            T + flight < track->holdUntil)
            continue;

        // Fire.
        UpdateLaunchPoint(i);
        platform.heightRequest.priority = 0;
        platform.pitchRequest.priority = 0;
        if (W.category == kCategoryProjectile || W.category == kCategoryProjectile2) {
            const double values[7] = {launchPoint[0] - own.x, launchPoint[1] - own.y, launchPoint[2] - own.z,
                                      std::trunc(train), std::trunc(elevation), 0, wSpeed};
            SendWeaponEvent(platform.engine, &platform, 7, values);
            // The round falls when its flight time is up.
            LaunchRound(*this, *track, W.category, store.weaponEntity, t);
            RangeIn(*track, W, R);
        } else if (!LaunchWeapon(i, *entry, *track, A, g, R, D, T)) {
            // A refused launch leaves the store assigned and the ammunition uncounted, so a later
            // pass can try again.
            continue;
        }
        chosenStore = -1;
        store.state = WeaponStore::kEmpty;
        const uint16_t fired = store.weaponEntity;
        // The entity number is copied first because the store's own field may be cleared just
        // below, and the result decides between the reload time and the shorter wait between
        // shots.
        const bool refilled = ExpendWeapon(fired);
        const double next = T + (refilled ? reloadTime : fireInterval);
        nextLaunchTime = next;
        store.readyTime = next;
        // Gun stores keep their weapon and target for the next round, whereas other stores are
        // released and emptied.
        if (W.category != kCategoryProjectile && W.category != kCategoryProjectile2) {
            store.Release();
            store.weaponEntity = 0;
        }
    }
    // Nothing was fired, so the earliest ready time of the assigned stores is taken. With none
    // assigned the value stays -1 and the next pass returns the mount to rest.
    if (nextLaunchTime == -1.0) {
        for (const auto& s : stores)
            if (s->state == WeaponStore::kAssigned && (nextLaunchTime == -1.0 || s->readyTime < nextLaunchTime))
                nextLaunchTime = s->readyTime;
    }
    lastPassTime = T;
    Reschedule(true);
}

void WeaponMount::RangeIn(Track& track, const ObjectRecord& W, double R)
{
    // The first rounds of a new engagement fall short or over: the more, the farther past the
    // gun's reach the target lies (a light target is found sooner).
    const double k = platform.Type() == kTypePlane ? W.maxRange : W.maxRange * 0.5;
    // Each fifth of k beyond k adds one round: a ship's gun with maxRange 20000 has k 10000, so a
    // run of 14000 gives 2. Runs within k add none.
    double L = k > 0 ? std::trunc(std::max(0.0, R - k) / k * 5) : 0;
    SimPlatform* P = track.tracked;
    // Target weight adds rounds by the inverse square root: a weight of 100 adds 2, a weight of
    // 2500 adds none.
    if (P && W.category == kCategoryProjectile && P->Motion() && P->Motion()->weight > 0)
        L += std::trunc(25 / std::sqrt(P->Motion()->weight));
    const auto rounds = static_cast<uint16_t>(std::clamp(L, 0.0, 65535.0));
    TrackObserver& observer = track.GetObserverRecord(platform);
    // A change of weapon category on the track starts a new count, keeping a smaller one left
    // over, so 3 left against 5 new stays 3. Further rounds of that category count it down to
    // zero. The comparison has to come before lastWeaponCategory is overwritten.
    if (track.lastWeaponCategory != W.category)
        observer.turnCount = observer.turnCount == 0 ? rounds : std::min(observer.turnCount, rounds);
    else if (observer.turnCount > 0)
        --observer.turnCount;
    track.lastWeaponCategory = W.category;
}

// Creates the weapon, sets its motion, doctrine and orders, and only then adds it to the world.
// Both refusals come before the track's in-flight totals change and delete X, so a false return
// leaves those totals intact.
bool WeaponMount::LaunchWeapon(int i, const MagazineEntry& entry, Track& track, const MotionState& A, double g, double R,
                               double D, double T)
{
    SimWorld& world = platform.engine.World();
    const ObjectRecord& W = *entry.weaponRecord;
    const double wSpeed = W.maxSpeed;
    SimPlatform* X = SimPlatform::Create(platform.engine, entry.weaponEntity, -1, false);
    if (!X || !X->Motion()) {
        delete X;
        EngineLog("Weapon launch refused: no platform for entity %d\n", entry.weaponEntity);
        return false;
    }
    MotionState own;
    platform.GetState(own);
    own.z = ZeroedHeight(own.z);
    const double V = platform.GetSpeedKnots();
    // Taken in [-180, 180): an elevation just below level must not become a vertical launch.
    double p0 = std::min(std::fmod(own.pitch + elevation + 540.0, 360.0) - 180.0, 89.0);
    const int xType = X->Type();
    // Torpedoes and depth charges enter nose down, at 45 degrees from the air and 5 from the
    // surface. Below the surface they keep the mount's elevation.
    if (xType == kTypeTorpedo || xType == kTypeDepthCharge) {
        if (own.z > 0)
            p0 = -45;
        else if (own.z == 0)
            p0 = -5;
    }
    double tf = 0;
    const double sp = X->Motion()->maxSpeed;
    const bool dropped = (W.category == kCategoryWeapon || W.category == kCategoryMine) && launchPoint[2] > 1.0;
    if (dropped) {
        // The fall to the water: refused rather than ordered with a time that is no number.
        tf = DropFallTime(launchPoint[2], p0, sp);
        if (!(tf > 0)) {
            EngineLog("Weapon launch held: no fall time from %.1f m\n", launchPoint[2]);
            delete X;
            return false;
        }
    }

    // From here on the launch is no longer refused, so the track can count the weapon as on its
    // way.
    track.inFlightWarhead += W.strength;
    track.inFlightCount += 1;
    X->launchTrackId = track.trackId;
    std::fill(std::begin(X->groupWeights), std::end(X->groupWeights), uint8_t{0});
    const int group = PlatformTypeGroup(track.category);
    if (group >= 0 && group < 7)
        X->groupWeights[group] = 1;
    // A weapon released by a missile is attached to the missile's host, the same platform that is
    // told of the launch at the end.
    SimPlatform* host = platform.Type() == kTypeMissile && platform.host ? platform.host : &platform;
    X->AttachToHost(host);
    PlatformMotion& xm = *X->Motion();
    if (xm.fuel == 0.0) {
        xm.fuelCapacity = 1000;
        xm.fuel = 1000.0;
    }
    X->SetSide(platform.side);
    const double v = AimingError(track.strength);
    // A draw from 0 to 100 at or under the reliability makes the weapon work, so 90 means about
    // nine in ten. Without a generator the flag is not set here.
    if (RandomGenerator* random = platform.engine.Random())
        if (RandomScaled(*random, 100) <= W.reliability)
            X->flags |= SimPlatform::kWorks;
    if (xType == kTypeMissile && own.z == 0) {
        const double values[7] = {launchPoint[0] - own.x, launchPoint[1] - own.y, launchPoint[2] - own.z, 0, 0, 0, 0};
        SendWeaponEvent(platform.engine, &platform, 12, values);
    }
    if (xType == kTypeMissile || xType == kTypeTorpedo)
        SendType47(platform.engine, platform.engineId, X->engineId, own.z > 1.0 ? 7 : xType == kTypeMissile ? 1 : 10);
    UpdateLaunchPoint(i);
    // The weapon remembers its mount and store, and the mount counts it against guidedLimit.
    if (W.objectFlags & 0x40) {
        ++guidedInFlight;
        X->Link(this);
        X->launchMountId = mountId;
        X->launchStoreIndex = i;
    }
    // At the 89 degree cap the mount's train says little about direction, so the weapon starts on
    // the intercept course instead.
    const double h0 = p0 == 89 ? g : std::fmod(own.heading + train, 360.0);
    // Weapons with this flag start at 45 degrees and full speed; the rest leave with the
    // launcher's speed at the elevation worked out above.
    if (W.objectFlags & 0x80) {
        xm.InitMotion(launchPoint[0], launchPoint[1], launchPoint[2], h0, 45, 0);
        xm.SetSpeedKnots(xm.maxSpeed);
    } else {
        xm.InitMotion(launchPoint[0], launchPoint[1], launchPoint[2], h0, p0, 0);
        xm.SetSpeedKnots(V);
    }
    // Must come before X->doctrine is read, so that the variables below reach the doctrine it
    // leaves in place.
    X->ApplyPendingDoctrine();
    const RunLengths run =
        WeaponRunLengths(R, D, v, platform.Type(), platform.Category(), track.category, W.category);
    if (DoctrineScript* d = X->doctrine.get()) {
        d->SetVariable("RunToEnable", run.runToEnable);
        d->SetVariable("Runout", run.runout);
        if (xType == kTypeTorpedo) {
            // For a circling search the computed runout is replaced by -1, so this must follow the
            // general setting of that variable.
            const bool circle = platform.Category() > kCategorySurf && track.category == kCategorySub;
            d->SetVariable("CircleSearchPattern", circle ? 1.0 : 0.0);
            if (circle)
                d->SetVariable("Runout", -1.0);
        }
        d->SetVariable("PreenableCourse", g);
        d->SetVariable("PreEnableSpeed", wSpeed);
    }
    if (dropped) {
        // The speed order and the scheduled command share the fall time tf, so the command comes
        // due as the weapon meets the water.
        xm.OrderPitch(p0);
        xm.SetSpeedKnots(sp);
        if (tf > 0) {
            xm.OrderSpeed(sp, tf);
            xm.Model().ScheduleCommand(world.now, tf, 13, -50.0);
        }
    } else {
        xm.OrderSpeed(xm.maxSpeed, 0);
    }
    if (xType != kTypeDepthCharge)
        xm.OrderCourseRudder(g, 0);
    Tactic* tactic = nullptr;
    // This is the same scratch tactic the launch pass has been filling in. Activating it for X
    // takes it away from the launcher, which is harmless to the pass because each store activates
    // it again.
    for (auto& t : world.tactics)
        if (t->priority == 0 && t->Name() && !t->Name()[0]) {
            tactic = t.get();
            break;
        }
    if (tactic) {
        tactic->Activate(X, &track, 0);
        tactic->activePriority = 1;
        tactic->holdTime = 0.0;
        tactic->action = Tactic::kActionSteer;
        X->courseRequest.Offer(platform::ToInt32(std::trunc(g)), *tactic, world.now);
    }
    const double ground = GroundHeight(world.terrain, own.x, own.y);
    DoctrineScript* xd = X->doctrine.get();
    switch (xType) {
    case kTypeTorpedo:
        // The search runs no shallower than 6.6 m: a surface target gives -6.6, one at -100 keeps
        // -100.
        if (xd)
            xd->SetVariable("SearchDepth", std::min(A.z, -6.6));
        break;
    case kTypeDepthCharge: {
        xm.OrderDepth(-1000);
        RandomGenerator* random = platform.engine.Random();
        // Without a generator the middle draw of 300 is used, which sets the burst at the target's
        // height before the limits apply.
        const double b = DepthChargeBurst(random ? RandomScaled(*random, 600) : 300, A.z, ground);
        if (xd)
            xd->SetVariable("DetonateDepth", b);
        break;
    }
    case kTypeMissile:
        if (platform.Type() == kTypeSub && p0 < 60) {
            if (xm.orderedHeight < 15.24)
                xm.OrderDepth(15.24);
        } else if (!(W.objectFlags & 0x80) && (own.z <= 0 || own.z <= ground + 30.48) && tactic) {
            // Low launches fly level for 10 seconds: a climb angle of 0 is offered at priority
            // 250, for launchers at or below sea level or within 30.48 m of the ground. Others are
            // ordered to hold the launch height.
            tactic->Activate(X, &track, 0);
            tactic->requestFlags = Tactic::kOffersVertical | Tactic::kClimbAngle;
            tactic->verticalValue = 0;
            tactic->action = Tactic::kActionSteer;
            tactic->activePriority = 250;
            tactic->blend = 0;
            tactic->group = PlatformTypeGroup(track.category);
            tactic->holdTime = 10.0;
            tactic->Complete(*X);
        } else {
            xm.OrderDepth(launchPoint[2]);
        }
        break;
    default:
        xm.OrderDepth(A.z);
        break;
    }
    if (launchPoint[2] < 0) {
        if (W.category == kCategoryMissile)
            platform.StartTransient(5, 20, 20.0, false, true);
        else
            platform.StartTransient(4, 10, 15.0, false, true);
    }
    // Sharing the launcher's last step time makes the weapon's first motion step start from the
    // same moment as the launcher's next one.
    if (PlatformMotion* lm = platform.Motion())
        xm.lastStepTime = lm->lastStepTime;
    world.AddPlatform(X, true);
    X->Link(&track);
    // A guided weapon uses the launcher's own track, so updates to it reach the weapon. With flag
    // 0x4000 it gets a separate copy, which is deleted here if X does not accept it.
    if (X->flags & SimPlatform::kGuided) {
        X->AddTargetTrack(&track);
    } else if (W.objectFlags & 0x4000) {
        auto* copy = new Track(track);
        if (!X->AddTargetTrack(copy))
            delete copy;
    }
    // A weapon with no sensors, guidance or mounts cannot find the target itself, so it is sent to
    // the target's position as known at launch, 1 m lower.
    if (X->sensors.Count() == 0 && !(X->flags & SimPlatform::kGuided) && X->mounts.empty()) {
        auto* order = new OrderRecord(X);
        order->kind = 9;
        order->X() = A.x;
        order->Y() = A.y;
        order->Z() = A.z - 1;
        order->flags |= 0x20;
        X->userOrders.Append(order);
    }
    // A timed tactic already running is left alone rather than replaced.
    if (platform.Type() == kTypePlane && xType == kTypeMissile && !platform.timedTactic)
        BreakAway(platform, track, own.heading);
    track.lastWeaponCategory = W.category;
    // Only one script hears of the launch: the observer doctrine for this track if there is one,
    // else the platform's own.
    if (DoctrineScript* od = track.ObserverDoctrine(platform))
        od->RunWeaponAway(platform, &track, X);
    else if (platform.doctrine)
        platform.doctrine->RunWeaponAway(platform, &track, X);
    if (world.trace) {
        char line[128];
        std::snprintf(line, sizeof line, "Launch id=%d weapon=%d mount=%d store=%d target=%d", platform.engineId,
                      X->engineId, mountNumber, i, track.tracked ? track.tracked->engineId : -1);
        world.trace(line);
    }
    // For a weapon released by a missile, the launch is reported for the host, on the parent track
    // when the missile's track has one.
    if (platform.Type() == kTypeMissile && platform.host)
        (track.parent ? *track.parent : track).OnWeaponLaunched(*platform.host, *X);
    else
        track.OnWeaponLaunched(platform, *X);
    (void)T;
    return true;
}
