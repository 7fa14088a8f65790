// The periodic watch over the running boat: indications, speed limit, cavitation, test depth,
// contact with the sea floor and the ice, and the end of an emergency surfacing.
#include <algorithm>
#include <cmath>

#include "simshared/EngineServices.h"
#include "simshared/GameDatabaseRecords.h"
#include "simshared/NavMath.h"
#include "simshared/motion/MotionModel.h"
#include "stations/Drovask/ShipControl.h"

namespace {

constexpr double kMsToKnots = 1.0936 * 0.0005 * 3600;

double Clamp(double v, double lo, double hi) { return std::min(std::max(v, lo), hi); }

// Moves towards the target by at most step and lands exactly on it once it is within reach: from 0
// to 10 with step 1.5 gives 1.5, from 9 gives 10.
double Slew(double from, double to, double step)
{
    return from + Clamp(to - from, -step, step);
}

// Folds a bearing of 0 to 360 into a signed angle, so 350 becomes -10 while 180 stays 180. The
// contact code needs this to compare floor slopes with pitch.
double SignedBearing(double b) { return b > 180 ? b - 360 : b; }

// Vertical part of a body-frame offset (x starboard, y ahead, z up) after pitch and roll.
double VerticalOffset(const double o[3], double pitch, double roll)
{
    const double p = pitch * kNavDegToRad, r = roll * kNavDegToRad;
    // Level, this is just o[2]. A point 10 m ahead at 30 degrees of pitch rises 5 m, and positive
    // roll lowers the starboard side.
    return o[1] * std::sin(p) + std::cos(p) * (o[2] * std::cos(r) - o[0] * std::sin(r));
}

} // namespace

// Samples the motion model once at the present game time, then derives the indications, warnings
// and contact from that one state. Corrections go back as scheduled changes on the model, so st
// keeps the values from before them for the rest of the tick. The flags left in the members carry
// contact, warnings and stress to the next tick.
void ShipControl::MotionWatchTick()
{
    if (!own || !own->Motion)
        return;
    MotionModel& motion = *own->Motion;
    const ObjectRecord* object = Object();
    const double t = Now();
    // On the first tick, or when the clock has gone back, dt becomes 0 and the tick ends below.
    // That call just sets the clock; the work starts with the next one.
    if (lastTick == 0 || t < lastTick)
        lastTick = t;
    const double dt = t - lastTick;
    if (dt <= 0)
        return;
    lastTick = t;
    MotionState st;
    motion.GetState(t, st);
    const double z = st.z;
    const double draught = object->draught;
    // The height at which the keel, lying draught below z, is 30.48 m under the surface: with a
    // draught of 9.144 that is -21.336.
    const double z100 = draught - 30.48;

    // Steering display.
    if (!manualRudder) {
        // The shown rudder follows the course error in whole degrees up to 10: an error of 4.7
        // shows 4, one of 40 shows 10.
        const double e = AngleDiff(st.heading, orderedCourse);
        rudderOrder = static_cast<int32_t>((e > 0 ? 1 : e < 0 ? -1 : 0) * std::min(std::fabs(e), 10.0));
    } else {
        orderedCourse = own->Course;
    }

    // Hull pops at steep angles.
    if (std::fabs(st.pitch) >= 7 && z < object->minHeight / 2 && t - lastPop > 60 && StationRandom(10) < dt) {
        lastPop = t;
        own->RequestLaunch(9, static_cast<int32_t>(StationRandom(5) + 2), 6.0, 0, 1);
    }

    double mh = 0, mp = 0, mr = 0;
    motion.GetMotionAttitude(t, &mh, &mp, &mr);
    const double s = motion.GetSpeed(t);
    // The sine of 90 minus the difference is its cosine, so this is the speed along the course: 10
    // m/s at 60 degrees off leaves 5.
    const double forward = s * std::sin((90 - std::fabs(AngleDiff(mh, own->Course))) * kNavDegToRad);

    // Speed limit near the surface and with damage.
    const double o = orderedSpeed * kKnotsToMetresPerSecond;
    const double m = object->maxSpeed * kKnotsToMetresPerSecond;
    const double g = m != 0 ? std::fabs(o - s) * 10 / m : 0.0;
    const double limit = SpeedLimit(z, m);
    // The limit is compared by its whole metres per second, so a drift from 4.2 to 4.9 reschedules
    // nothing and a step to 5.1 does. In contact or in an emergency blow, the speed changes made
    // there must stand.
    if (!contact && !emergencyBlow && std::max(s, o) > limit &&
        static_cast<int64_t>(lastLimit) != static_cast<int64_t>(limit)) {
        lastLimit = limit;
        ScheduleSpeed(t, std::min(o, limit), s, g);
    }

    // Planes.
    double hr = 0, pr = 0, rr = 0;
    motion.GetTurnRates(t, &hr, &pr, &rr);
    const double divisor = forward * 2.53 / object->length;
    // The planes are worked back from the pitch rate: 5 m/s forward and a 100 m hull give a
    // divisor of 0.1265, so a rate of 0.5 shows 3 degrees. Zero speed or zero length would divide
    // badly and shows 0 instead.
    const double planes = forward == 0 || !(std::isfinite(divisor)) || divisor == 0
                              ? 0.0
                              : static_cast<int32_t>(Clamp(pr / divisor, -30, 30));
    const double sternTarget = z >= z100 && !emergencyBlow ? planes : -planes;
    // The indicators move 3 degrees per second, 1.5 in a half-second tick. They are kept as
    // doubles because steps below one degree would be lost if the truncated values were carried
    // on.
    const double step = 3 * dt;
    rudderIndication = Slew(rudderIndication, rudderOrder, step);
    sternIndication = Slew(sternIndication, sternTarget, step);
    bowIndication = Slew(bowIndication, own->BowPlanesRigged ? planes : 0.0, step);
    own->Rudder = static_cast<int32_t>(rudderIndication);
    own->SternPlanes = static_cast<int32_t>(sternIndication);
    own->BowPlanes = static_cast<int32_t>(bowIndication);

    own->SetCavitating(IsCavitating(0, z, own->BowPlanes, own->SternPlanes, object->maxPitch, orderedSpeed,
                                    forward * kMsToKnots, cavitationSpeeds[0], cavitationSpeeds[1], object->maxSpeed));

    // Test depth.
    const double f = own->CrushDepth;
    // Heights are negative below the surface, so with a CrushDepth of -300 this warning starts
    // below -280. The flag holds the voice to one report per crossing.
    if (z < f + 20) {
        if (!depthWarning)
            Voice(3, 14);
        depthWarning = true;
    } else {
        depthWarning = false;
    }
    if (z < f) {
        if (!crushWarning)
            Voice(3, 15);
        crushWarning = true;
        // At -330 with a CrushDepth of -300, k is -1 and squaring drops the sign: stress grows by
        // 1 + 29 = 30 per second, against 1 per second just past the limit.
        const double k = f != 0 ? std::fabs(z - f) / (0.1 * f) : 0.0;
        const double inc = (1 + 29 * k * k) * dt;
        // Testing the sum before adding it catches the one tick that passes 300. Nothing in this
        // method lowers the stress, so the damage is not repeated.
        if (crushStress <= 300 && crushStress + inc > 300)
            own->ApplyDamage(t, object->strength, true, 4);
        crushStress += inc;
        if (t - lastPop > 10 && StationRandom(10) < dt)
            own->RequestLaunch(9, static_cast<int32_t>(StationRandom(5) + 5), 10.0, 0, 1);
    } else if (z > f + 10) {
        crushWarning = false;
    }

    // Sea floor and ice.
    if (terrain) {
        const double gh = terrain->GetGroundHeight(st.x, st.y);
        double elevation = 0, ice = 0;
        terrain->GetTerrainAt(st.x, st.y, 1, &elevation, &ice, nullptr, nullptr);
        double vx = 0, vy = 0, vz = 0;
        motion.GetVelocity(t, &vx, &vy, &vz);
        const double hl = object->length / 2;
        const double dk = draught - 1;
        const double sinPitch = std::sin(st.pitch * kNavDegToRad);
        // Picks the end that meets the ground first: the stern when going astern, unless the boat
        // is sinking with its bow down.
        const bool astern = s < 0 && !(vz < 0 && st.pitch < 0);
        double ex = 0, ey = 0, zEnd;
        if (astern) {
            zEnd = z - hl * sinPitch - dk;
            ProjectPoint(st.x, st.y, st.heading + 180, hl, ex, ey);
        } else {
            zEnd = z + hl * sinPitch - dk;
            ProjectPoint(st.x, st.y, st.heading, hl, ex, ey);
        }
        const double gEnd = terrain->GetGroundHeight(ex, ey);
        // Grounded when the leading end or the keel amidships is more than 0.1 m into the floor,
        // or when the water is too shallow for the boat at any height.
        const bool grounded = gEnd - 0.1 > zEnd || gh - 0.1 > z - dk || gh > -dk;
        const double h = VerticalOffset(own->SailTop, st.pitch, st.roll);
        const double sail = own->SailTop[2];
        const bool underIce = ice > 0.03048 && z - dk < 0 &&
                              (z + h > -ice || z + sail / 2 + hl * sinPitch > -ice || z + sail / 2 - hl * sinPitch > -ice);
        double slope = 0;
        if (!grounded && !underIce) {
            contact = false;
            // Coming off the bottom into deep enough water, the boat is ordered to one metre above
            // the floor: a floor at -100 gives 99 m, or 324 feet. Clearing wasGrounded below makes
            // this happen once per grounding.
            if (gh < -dk && wasGrounded) {
                orderedDepth = static_cast<int32_t>(std::fabs((gh + 1) * 1.0936 * 3));
                ApplyDepthOrder();
            }
            wasGrounded = wasUnderIce = false;
        } else {
            if (grounded) {
                slope = SignedBearing(BearingTo(gEnd - gh, hl));
                // With ice overhead as well, the boat is not lifted off the floor, since that
                // would press it into the ice.
                if (!underIce) {
                    if (z - dk < gh) {
                        Schedule(t, 0, MotionChannel::SetZ, z);
                        Schedule(t, 0, MotionChannel::SetZ, gh + dk);
                    }
                    if (zEnd < gEnd) {
                        Schedule(t, 0, MotionChannel::SetP, st.pitch);
                        Schedule(t, 0, MotionChannel::SetP, SignedBearing(BearingTo(gEnd - (z - dk), hl)));
                    }
                }
            }
            if (underIce) {
                if ((z + h > -ice && ice > 2.4384) || (z + h <= -ice && z + h / 2 > -ice)) {
                    Schedule(t, 0, MotionChannel::SetZ, z);
                    // Puts the sail top 0.6 m below the ice: 3 m of ice and h of 5 give a height
                    // of -8.6.
                    Schedule(t, 0, MotionChannel::SetZ, -ice - h - 0.6);
                    motion.depthPending = 0;
                    if (vz > 1e-10)
                        Schedule(t, std::fabs(-ice - (sail / 2 + z)) * 10, MotionChannel::SetAbsVelZ, 0.1);
                }
                if (s != 0 && contact) {
                    motion.ScheduleSpeedChange(t, 0.5, 1.0, 0);
                    orderedSpeed = 0;
                }
            }
            // contact still holds the previous tick's value here, so stopping and impact damage
            // belong to the first touch and later ticks just hold the boat.
            if (!contact && std::fabs(s) > 1e-10) {
                const double tilt = std::fabs(st.pitch - slope) * kNavDegToRad;
                double stop = 1.0;
                if (!underIce) {
                    const double hardness = object->significance;
                    const double k = hardness > 0 ? hardness : std::fabs(hardness) * 0.01;
                    // Stopping time grows with speed and shrinks as the hull meets the floor at a
                    // steeper angle: k of 1 at 4 m/s with no tilt gives 1.1 s.
                    stop = 0.5 * std::sqrt(std::sqrt(k) * std::fabs(s)) * std::cos(tilt) + 0.1;
                }
                motion.ScheduleSpeedChange(t, stop / 2, stop, 0);
                if (grounded) {
                    const int32_t d = static_cast<int32_t>((std::sin(tilt) + 0.1) * (vz + s) * 5);
                    own->ApplyDamage(t, std::max(d, 1), true, 2);
                    if (d > 10) {
                        const int32_t r = static_cast<int32_t>(StationRandom(3));
                        if (r == 1)
                            own->DamageRandomSensor();
                        else if (r >= 2 && s < 0)
                            own->HitFlags[0] = 1;
                        else if (r >= 2)
                            own->HitFlags[r - 1] = 1;
                        own->RequestLaunch(8, d, 40, 0, 1);
                        own->RequestLaunch(13, d, 40, 0, 0);
                    }
                }
                if (underIce) {
                    if (st.pitch != 0)
                        Schedule(t, 0, MotionChannel::SetP, 0);
                    if (s != 0 || ice > 1.2192) {
                        // At 3 m/s while rising at 0.5 m/s this gives 7, enough for the mast
                        // damage below.
                        const int32_t d = static_cast<int32_t>((std::fabs(s) + vz) * 2);
                        own->ApplyDamage(t, d, true, 5);
                        if (d > 5) {
                            own->DamageRandomMast();
                            own->AgroundEffect(100, 5);
                            own->RequestLaunch(10, d, 40, 0, 1);
                            own->RequestLaunch(13, d, 40, 0, 0);
                        }
                    }
                    if (ice > 2.4384 && (lastIceReport < 0 || t - lastIceReport >= 60)) {
                        Voice(8, 13);
                        lastIceReport = t;
                    }
                }
            }
            contact = true;
            wasGrounded = grounded;
            wasUnderIce = underIce;
            motion.depthPending = 0;
        }
    }

    // The end of an emergency surfacing.
    if (surfacingEnd != -1 && surfacingEnd - s * 0.25 < t) {
        surfacingEnd = -1;
        // The flag has to fall before the speed order is applied, because speed orders do not
        // reach the motion model during a blow.
        emergencyBlow = false;
        ApplySpeedOrder(true);
        if (s > 5) {
            const double hp = st.heading * kNavDegToRad, pp = st.pitch * kNavDegToRad;
            const double ahead = object->length / 2, up = object->beam / 2;
            // Takes the point half a length ahead and half a beam up, turns it by pitch, then
            // splits the forward part into east and north by heading.
            const double forwardPart = ahead * std::cos(pp) - up * std::sin(pp);
            own->SendEffect(6, forwardPart * std::sin(hp), forwardPart * std::cos(hp), ahead * std::sin(pp) + up * std::cos(pp),
                            s * 10, 0, 0, 2);
        }
    }
}
