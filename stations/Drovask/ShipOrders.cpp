// Helm, speed and depth orders: each becomes timed commands on the own ship's motion model.
#include <algorithm>
#include <cmath>

#include "simshared/GameDatabaseRecords.h"
#include "simshared/NavMath.h"
#include "simshared/motion/MotionModel.h"
#include "stations/Drovask/ShipControl.h"

namespace {

// Turns helm, bell, speed and depth orders into commands on the own ship's motion model, and keeps
// the air bank that drives an emergency blow. Speed and depth orders are tied: a speed order that
// ends a contact applies the depth again, and the depth rate is taken from the ordered speed.
// While emergencyBlow is set, both are refused and the blow sets its own speed and depth.
// UpdateAirBank must run regularly, because a blow's speed comes from the air it finds there.
constexpr double kFeetPerMetre = 1.0936 * 3;
constexpr double kMetresPerFoot = (1.0 / 3) * 0.9144;
constexpr double kMsToKnots = 1.0936 * 0.0005 * 3600;

double Clamp(double v, double lo, double hi) { return std::min(std::max(v, lo), hi); }

// A divisor of zero (a record without a maximum speed or length) gives 0, never NaN.
double Ratio(double a, double b) { return b != 0 ? a / b : 0.0; }

} // namespace

// Bell 4 is stop. Ahead, the 0.1 keeps multiples of five in the lower bell: 10 gives 9.9 * 0.2 + 1
// + 4 = 6.98, so bell 6, which SpeedForBell turns back into 10.
int32_t BellForSpeed(double k)
{
    if (k == 0)
        return 4;
    if (k > 0)
        return static_cast<int32_t>(std::min((k - 0.1) * 0.2 + 1, 5.0) + 4);
    return static_cast<int32_t>(std::max((k + 0.1) * 0.2 - 1, -5.0) + 4);
}

double ShipControl::Now() const
{
    return own && own->GameTimeRef ? *own->GameTimeRef : 0.0;
}

const ObjectRecord* ShipControl::Object() const
{
    // Without a ship or record, callers read this zeroed one, so they need no null check but must
    // allow for zero fields.
    static const ObjectRecord none{};
    return own && own->ObjectRec ? own->ObjectRec : &none;
}

double ShipControl::SurfaceFeet() const
{
    return Object()->draught * kFeetPerMetre;
}

int32_t ShipControl::KeelFeet() const
{
    if (!own || !own->Motion)
        return 0;
    const double z = own->Motion->GetZ(Now());
    // The two parts are truncated separately: z -10.25 and draught 5.3 give 33 + 17 = 50, though
    // the untruncated sum is 51.02.
    return static_cast<int32_t>(std::fabs(z) * kFeetPerMetre) + static_cast<int32_t>(Object()->draught * kFeetPerMetre);
}

void ShipControl::Voice(int32_t role, int32_t message, int32_t value)
{
    if (host.crewVoice)
        host.crewVoice(role, message, value, -1);
}

// Callers must have checked own and own->Motion.
void ShipControl::Schedule(double t, double duration, int32_t channel, double value)
{
    own->Motion->ScheduleCommand(t, duration, channel, value);
}

double ShipControl::StationRandom(double x)
{
    // The host's 15-bit generator, seeded from the game seed, so replays draw the same values.
    const int32_t r = host.random ? (host.random() & 0x7FFF) : 0;
    return r * x / 32767.0;
}

double ShipControl::SideSpeed(double heading)
{
    double vx = 0, vy = 0, vz = 0;
    own->Motion->GetVelocity(Now(), &vx, &vy, &vz);
    // The sine of the angle less 90 has the size of its cosine, so the result is the speed along
    // the heading. The floor of 1 keeps 4.064 / v finite for the turn radius.
    const double off = AngleDiff(std::fabs(AngleDiff(BearingTo(vx, vy), heading)), 90);
    return std::max(std::fabs(Range2D(vx, vy) * std::sin(off * kNavDegToRad)), 1.0);
}

double ShipControl::SpeedLimit(double z, double maxSpeed)
{
    double limit = ShallowSpeedLimit(z, Object()->minHeight, maxSpeed) * (100 - own->DamagePercent) * 0.01;
    // The deduction applies only above 0.508, so it can't push the limit below zero.
    if (own->BowPlanesRigged && limit > 0.508)
        limit -= 0.508;
    return limit;
}

void ShipControl::SetOrderedCourse(int32_t c)
{
    manualRudder = false;
    if (c == orderedCourse)
        return;
    orderedCourse = c;
    if (!own || !own->Motion)
        return;
    const double t = Now();
    const double h = own->Motion->GetHeading(t);
    const double d = AngleDiff(h, c);
    // The terms add up to d / 3: 30 degrees off gives 8.33 + 1.67 = 10. Only the stored rudder is
    // clamped; the radius uses r as it is.
    const double r = (d / 3) * (60 - std::fabs(d / 3)) / 60 + d * std::fabs(d / 3) / 180;
    own->Rudder = static_cast<int32_t>(Clamp(r, -30, 30));
    const double v = SideSpeed(h);
    // The radius shrinks with more rudder and grows as the ship slows. With turningRadius 300, r
    // 10 and v 4.064 it is 150.
    const double radius = r == 0 ? 0.0 : std::fabs(std::sqrt(4.064 / v) * (Object()->turningRadius * 0.5 * -10 / r));
    own->Motion->TurnTo(t, c, radius, radius);
}

void ShipControl::SetRudderOrder(int32_t a)
{
    manualRudder = true;
    if (a == rudderOrder)
        return;
    rudderOrder = a;
    if (!own || !own->Motion)
        return;
    const double r = Clamp(a, -30, 30);
    const double v = SideSpeed(own->Course);
    // Unlike the course order, the radius keeps its sign, which carries the side of the turn:
    // rudder 10 gives a negative radius, -10 a positive one.
    const double radius = r == 0 ? 0.0 : std::sqrt(4.064 / v) * (Object()->turningRadius * 0.5 * -10 / r);
    const double t = Now();
    Schedule(t, -1, MotionChannel::SetHeadRad, radius);
    Schedule(t, -1, MotionChannel::SetObjHeadRad, radius);
}

int32_t ShipControl::SpeedForBell(int32_t b) const
{
    if (b == 9)
        return Object()->maxSpeed;
    if (b >= 5 && b <= 8)
        return 5 * b - 20;
    if (b >= 0 && b <= 3)
        return 4 * b - 16;
    return 0;
}

double ShipControl::ScheduleSpeed(double t, double target, double current, double factor)
{
    (void)current; // the model starts from its own speed profile
    // A factor below 1 counts as 1, so a change takes at least 6; a factor of 2.5 takes 15. The
    // duration is returned so that a second change can be queued behind the first.
    const double d = std::max(factor, 1.0) * 6;
    own->Motion->ScheduleSpeedChange(t, d / 2, d, target);
    return d + 1e-10;
}

void ShipControl::ApplySpeedOrder(bool fromBell)
{
    if (emergencyBlow || !own || !own->Motion)
        return;
    const int32_t previous = orderedSpeed;
    if (fromBell) {
        orderedSpeed = SpeedForBell(bell);
    } else {
        // This caps only ahead orders; astern ones are held by the clamp to SpeedLimit below.
        orderedSpeed = std::min<int32_t>(orderedSpeed, Object()->maxSpeed);
        bell = BellForSpeed(orderedSpeed);
    }
    const double t = Now();
    const double s = own->Motion->GetSpeed(t);
    const int32_t sk = static_cast<int32_t>(std::round(s * kMsToKnots));
    if (orderedSpeed == sk && orderedSpeed == previous)
        return;
    // orderedSpeed must already be updated here, since ApplyDepthOrder derives its rate from it.
    if (contact) {
        contact = false;
        ApplyDepthOrder();
    }
    const double o = orderedSpeed * kKnotsToMetresPerSecond;
    const double m = Object()->maxSpeed * kKnotsToMetresPerSecond;
    // A change from rest to full speed gives 10, hence a duration of 60 in ScheduleSpeed.
    const double f = Ratio(std::fabs(o - s) * 10, m);
    const double limit = SpeedLimit(own->Motion->GetZ(t), m);
    const double target = Clamp(o, -limit, limit);
    // A reversal stops the ship first, then starts the other way 1 later. With f 5 and target -4,
    // stopping takes 5 / 2 * 6 = 15 and the second change starts at t + 16.
    if ((s > 0 && target < 0) || (s < 0 && target > 0)) {
        const double d1 = ScheduleSpeed(t, 0, s, Ratio(f, std::sqrt(std::fabs(target))));
        ScheduleSpeed(t + d1 + 1, target, 0, f);
    } else if ((s > 1.27 && target < 1.27) || (s < -1.27 && target > -1.27)) {
        // Slowing through 1.27 is split there: the first part is timed by the speed difference,
        // the rest by the mass alone.
        const double c = s < 0 ? -1.27 : 1.27;
        const double g = own->Motion->mass / 70;
        if (std::fabs(c) < std::fabs(s)) {
            const double d1 = ScheduleSpeed(t, c, s, f);
            ScheduleSpeed(t + d1, target, c, g);
        } else {
            ScheduleSpeed(t, target, s, g);
        }
    } else {
        ScheduleSpeed(t, target, s, f);
    }
}

void ShipControl::ApplyDepthOrder()
{
    if (emergencyBlow || !own || !own->Motion)
        return;
    contact = false;
    const ObjectRecord* object = Object();
    const double surface = SurfaceFeet();
    // Orders less than 12 feet below the surfaced keel depth mean surface. With draught 5 (16.4
    // feet), an order of 25 becomes 16, and z is then capped at 0.
    if (orderedDepth < surface + 12)
        orderedDepth = static_cast<int32_t>(surface + 0.5);
    const double z = std::min(object->draught - orderedDepth * kMetresPerFoot, 0.0);
    const double t = Now();
    double a = std::fabs(own->Motion->GetSpeed(t));
    if (a < 1e-6)
        a = 0;
    double rate = std::max(a, std::fabs(orderedSpeed * kKnotsToMetresPerSecond)) * 2.9527559055118107;
    rate = std::min<double>(rate, object->maxPitch);
    // A stopped ship with no ordered speed, or a record without a maxPitch, would otherwise get no
    // rate at all.
    if (rate == 0)
        rate = 10;
    const double half = object->turningRadius * 0.5;
    DepthRequest request;
    if (a < 1e-10 && orderedSpeed == 0) {
        request = {t, z, rate, half, -3000, -3000, -3000, -3000, 0, -3000, 0.508};
    } else {
        // Model heights with the keel at 100 feet, and at 12 feet below its surfaced depth.
        const double z100 = object->draught - 30.48;
        const double z12 = object->draught - (surface + 12) * kMetresPerFoot;
        request = {t, z, rate, own->BowPlanesRigged ? half : half * 1.2, z100, -3000, z12, z100, 0, z12, 1.016};
    }
    own->Motion->ChangeDepth(request);
}

void ShipControl::UpdateAirBank()
{
    if (!own)
        return;
    const double now = Now();
    const double dt = lastAirUpdate < 0 ? 1 : now - lastAirUpdate;
    // Stored before the early returns, so time spent not charging is never credited later.
    lastAirUpdate = now;
    double& air = own->AirBank;
    if (emergencyBlow)
        air = std::max(air - dt * 100 / (100 - air + 1), 0.0);
    if (!charge)
        return;
    // Charging slows as the bank fills, 8 per time unit when empty and 1 at 7 points; the + 1
    // avoids dividing by zero.
    double gain = dt / ((air + 1) / 8);
    if (ventilate) {
        own->AirCharged = 0;
        air = std::min(air + gain, 100.0);
        return;
    }
    // On the boat's own air the compressors may add only ten points until it ventilates.
    if (static_cast<int32_t>(gain + own->AirCharged) > 10)
        return;
    // Capped before both additions, so AirCharged counts only air that went into the bank.
    gain = std::min(gain, 100 - air);
    air += gain;
    own->AirCharged += gain;
}

void ShipControl::BlowToSurface(double t, double w)
{
    const double s = own->Motion->GetSpeed(t);
    if (s < 0)
        w = -std::fabs(w);
    own->Motion->ScheduleSpeedChange(t, 22.5, 45, w);
    const double e = own->Motion->ChangeDepth(DepthRequest{t, 0, 15, 150, 20, -3000, 30, 30, 30, 30, 0});
    // Set directly, because ApplyDepthOrder does nothing while emergencyBlow is set.
    orderedDepth = static_cast<int32_t>(SurfaceFeet() + 0.5);
    surfacingEnd = e + t - 5;
}

void ShipControl::SetEmergencyBlow(bool on)
{
    if (!own || !own->Motion)
        return;
    const double t = Now();
    const double zl = Object()->draught - (SurfaceFeet() + 12) * kMetresPerFoot;
    const double air = own->AirBank;
    if (on) {
        emergencyBlow = true;
        if (own->Motion->GetZ(t) < zl) {
            blowStartLevel = static_cast<int32_t>(air);
            // A full bank gives 38 * 1.05 * 0.508 = 20.3, half a bank 10.1.
            BlowToSurface(t, air * 0.01 * 38 * 1.05 * 0.508);
        }
        return;
    }
    // Stopping early reschedules the rise with the speed earned by the air spent: from 80 down to
    // 50 gives 0.3 * 20.27 = 6.1. The flag must be cleared afterwards, as this test reads it.
    if (air != 0 && emergencyBlow)
        BlowToSurface(t, (blowStartLevel * 0.01 - air * 0.01) * 38 * 1.05 * 0.508);
    emergencyBlow = false;
}

void ShipControl::SetVentilate(bool on)
{
    // Kept even without a snorkel; UpdateAirBank goes by this flag alone.
    ventilate = on;
    if (snorkel)
        snorkel->Order(Now(), on ? 2 : 1, 1);
}

void ShipControl::ReportSteadyCourse(int32_t c)
{
    if (!own)
        return;
    if (c != own->Course) {
        // The report is armed by a mismatch and spoken once on the first match, so holding the
        // course stays silent until the ship leaves it again.
        steadyArmed = true;
    } else if (steadyArmed) {
        Voice(1, 28, own->Course);
        steadyArmed = false;
    }
}
