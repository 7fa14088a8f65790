// Decoys and countermeasures a platform puts out against a threat: which stores it may launch,
// where each kind of launcher leaves them, and how they move off.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/DoctrineScript.h"
#include "engine/core/EngineUtilities.h"
#include "engine/core/SimEngine.h"
#include "engine/core/SimWorld.h"
#include "engine/platforms/PlatformMotion.h"
#include "engine/platforms/SimPlatform.h"
#include "simshared/NavMath.h"

namespace {

// Bits of the Object record's store byte.
constexpr uint8_t kStoreBelow = 0x4; // a ship's store that goes into the water, not up
constexpr uint8_t kStoreTowed = 0x8;

constexpr double kTowDepth = -4.572;        // 15 ft: also the shallowest a submarine's decoy starts
constexpr double kTowLength = 50.0;         // behind the stern
constexpr double kShipDecoyHeight = 30.48;  // 100 ft above or below the ship
constexpr double kShipDecoyPitch = 45.0;
constexpr double kShipDecoyRange = 175.0;   // plus up to 50 m
constexpr double kShipDecoyOffBearing = 60.0; // right of the threat
constexpr double kSubDecoySpeed = 15.0;     // m/s astern
constexpr double kDecoySpeed = 50.0;        // m/s

} // namespace

SimPlatform* SimPlatform::LaunchDecoy(int storeEntity, SimPlatform* threat)
{
    SimWorld& w = engine.World();
    // Parked, preparing or taken back aboard on an airstrip: nothing leaves the aircraft.
    if (const OrderRecord* first = missionOrders.First(); first && first->firstValue <= 4)
        return nullptr;
    if ((flags & (kRemoved | kCarried)) || !m_motion || !objectRecord)
        return nullptr;
    const EntityRecord* entity = w.EntityTable().At(storeEntity);
    const ObjectRecord* store = entity ? w.ObjectTable().At(entity->objectIndex) : nullptr;
    if (!store)
        return nullptr;
    const bool towed = (store->storeByte & kStoreTowed) != 0;
    if ((towed && !(flags & kTowed)) || !(objectRecord->storeByte & store->storeByte))
        return nullptr;
    SimPlatform* d = Create(engine, storeEntity, -1, false);
    if (!d || !d->Motion()) {
        if (d)
            w.DeletePlatform(d);
        return nullptr;
    }
    std::memset(d->groupWeights, 0, sizeof d->groupWeights);
    d->AttachToHost(this);
    d->SetSide(side);

    MotionState s;
    GetState(s);
    const double z0 = std::fabs(s.z) < 1e-10 ? 0.0 : s.z;
    const double hm = m_motion->GetHeading();
    const double halfLength = m_motion->halfLength;
    double x = s.x, y = s.y, z = z0, pitch = 0, along = 0, speed = kDecoySpeed;
    const int32_t category = Category();
    const bool sub = category == kCategorySub;
    const bool tow = category == kCategorySurf && towed;
    if (sub) {
        x -= halfLength * std::sin(hm * kNavDegToRad);
        y -= halfLength * std::cos(hm * kNavDegToRad);
        z = std::min(z, kTowDepth);
        along = hm;
        speed = kSubDecoySpeed;
    } else if (tow) {
        // The ship hands its one towed store over; the decoy rides in the ship's frame. The
        // game is told it is carried by its announcement, which it has not had yet.
        d->flags |= kTowed | kCarried;
        flags &= ~kTowed;
        x = 0;
        y = -(halfLength + kTowLength);
        z = kTowDepth;
    } else if (category == kCategorySurf) {
        const bool below = (store->storeByte & kStoreBelow) != 0;
        z = z0 + (below ? -kShipDecoyHeight : kShipDecoyHeight);
        pitch = below ? -kShipDecoyPitch : kShipDecoyPitch;
        const double toThreat = threat ? BearingBetween(*this, *threat) : s.heading;
        along = std::fmod(toThreat + kShipDecoyOffBearing, 360.0);
        RandomGenerator* random = engine.Random();
        const double range = kShipDecoyRange + (random ? RandomScaled(*random, 50.0) : 0.0);
        x += range * std::sin(along * kNavDegToRad);
        y += range * std::cos(along * kNavDegToRad);
    } else {
        pitch = -s.pitch;
        along = std::fmod(s.heading + 180.0, 360.0);
    }

    PlatformMotion& m = *d->Motion();
    if (tow) {
        // Heading and pitch are kept relative to the ship, as its position is.
        m.InitMotion(x, y, z, 0, 0, 0);
    } else {
        double v[4] = {};
        m_motion->GetVelocityVector(v);
        const double p = pitch * kNavDegToRad, a = along * kNavDegToRad;
        const double push = sub ? -speed : speed; // a submarine's decoy leaves astern
        const double vx = v[0] + push * std::cos(p) * std::sin(a);
        const double vy = v[1] + push * std::cos(p) * std::cos(a);
        const double vz = sub ? 0.0 : v[2] + speed * std::sin(p);
        // Our motion runs along the heading, not along a velocity of its own: a free decoy is
        // headed along its velocity, or a submarine's would go forward.
        const double horizontal = Range2D(vx, vy);
        const double heading = horizontal > 1e-9 ? BearingTo(vx, vy) : along;
        const double elevation = std::atan2(vz, horizontal) * kNavRadToDeg;
        m.InitMotion(x, y, z, heading, elevation, 0);
        m.planeAngle = 0;
        m.SetVelocity(vx, vy, vz);
        if (sub) {
            if (d->pendingDoctrine)
                d->pendingDoctrine->SetVariable("OrderedDepth", z);
        } else if (vz != 0) {
            m.OrderSpeed(0, std::fabs(std::min(-3.048 - z, 15.24) / vz));
        }
    }
    m.orderedPitch = 0;
    m.lastStepTime = w.now;
    if (!w.AddPlatform(d, true)) {
        w.DeletePlatform(d);
        return nullptr;
    }
    return d;
}
