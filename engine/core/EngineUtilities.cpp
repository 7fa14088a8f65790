// The engine's name tables, classifications, random values and geometry helpers.
#include "engine/core/EngineUtilities.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <iterator>

#include "Utils/RandomGenerator.h"
#include "engine/core/OrderRecord.h"
#include "engine/core/SimEngine.h"
#include "engine/platforms/PlatformMotion.h"
#include "engine/platforms/SimPlatform.h"
#include "simshared/EngineServices.h"
#include "simshared/NavMath.h"

namespace {

// Turns names into numeric codes and back, classifies platforms and pairs of them, draws random
// values and works out ranges, courses, speeds and slopes. In the plain string tables a name's
// position is its code, so inserting or moving an entry changes what callers get. Geometry goes
// through points: PlatformPoint reads a platform, RecordPoint reads an order record, and the
// functions on points do the arithmetic. Nothing here keeps changing state of its own; the mount
// table and its counter live in the SimWorld passed in.
const char* const kCategories[] = {"UNKNOWN", "SUB",  "SURF", "AIR",        "HELO",       "MOBILE_LAND", "LAND",
                                   "MINE",    "WEAP", "MISSILE", "PROJECTILE", "PROJECTILE", "DOWNED_PILOT"};
const char* const kTargetClasses[] = {"UPD", "UEV", "UAF", "UAE", "HOSTILE", "FRIEND", "MISSILE", "FIGHTER", "STRIKE", "HELO"};
const char* const kSensorKinds[] = {"UNKNOWN", "Active Sonar", "Active Intercept", "ESM",  "Visual", "MAD",
                                    "Infrared", "Passive Sonar", "Radar",           "FCRadar", "IFF", "CM"};
// The blanks fill places 8 to 14 so that MOVE stays 15. An empty name matches the first of them
// and gives 8.
const char* const kAirOrders[] = {"NONE", "VID", "TRACK", "ENGAGE", "RETURNTOBASE", "COVER", "SCRAM", "RETURNTOSTATION",
                                  "",     "",    "",      "",       "",             "",      "",      "MOVE",
                                  "TRANSIT", "RESCUE", "SEARCH"};
const char* const kRoles[] = {"ASW", "SUW", "AAW", "Strike", "Recon", "Comms", "MineSweep"};
struct TypeWord {
    const char* word;
    int type;
};
// Shell and bullet share 12, which PlatformTypeFromName also returns for an unknown word, so a 12
// does not tell these cases apart.
const TypeWord kTypeWords[] = {{"sub", 0},  {"ship", 1},  {"torp", 2},    {"cm", 3},   {"float", 4},
                               {"rock", 5}, {"mine", 6},  {"depth", 7},   {"plane", 8}, {"helo", 9},
                               {"missile", 10}, {"bio", 11}, {"shell", 12}, {"bullet", 12}};
// Each class has a bit of its own, so the values can be combined with OR.
const TypeWord kWeaponClasses[] = {{"AAM", 1}, {"ASM", 2}, {"SSM", 4}, {"SAM", 8}};

// Scans from the front and returns the first match: PROJECTILE stands at 10 and 11 in kCategories,
// and the lookup gives 10.
template <size_t N>
int IndexOf(const char* const (&table)[N], std::string_view name, bool anyCase, int unknown)
{
    for (size_t i = 0; i < N; ++i)
        if (anyCase ? SameIgnoringCase(table[i], name) : name == table[i])
            return static_cast<int>(i);
    return unknown;
}

template <size_t N>
const char* NameOf(const char* const (&table)[N], int index)
{
    // A code outside the table, negative ones included, gives an empty string rather than null, so
    // callers can print or compare the result directly.
    return index >= 0 && static_cast<size_t>(index) < N ? table[index] : "";
}

} // namespace

bool SameIgnoringCase(std::string_view a, std::string_view b)
{
    // Equal lengths are what allow the loop to index b by a's size.
    if (a.size() != b.size())
        return false;
    // tolower is undefined for negative values other than EOF, so each char passes through
    // unsigned char first.
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

int PlatformCategoryFromName(std::string_view name) { return IndexOf(kCategories, name, false, 15); }
int TargetClassFromName(std::string_view name) { return IndexOf(kTargetClasses, name, false, 10); }
int SensorKindFromName(std::string_view name) { return IndexOf(kSensorKinds, name, false, 0); }
int AirOrderFromName(std::string_view name) { return IndexOf(kAirOrders, name, true, 19); }
int MissionRoleFromName(std::string_view name) { return IndexOf(kRoles, name, true, 9); }
const char* PlatformCategoryName(int category) { return NameOf(kCategories, category); }
const char* SensorKindName(int kind) { return NameOf(kSensorKinds, kind); }
const char* MissionRoleName(int role) { return NameOf(kRoles, role); }

int PlatformTypeFromName(std::string_view word)
{
    for (const TypeWord& t : kTypeWords)
        if (word == t.word)
            return t.type;
    return 12;
}

int WeaponClassMask(std::string_view name)
{
    for (const TypeWord& t : kWeaponClasses)
        if (SameIgnoringCase(t.word, name))
            return t.type;
    return 0;
}

int32_t OctalDigitsToDecimal(int32_t n)
{
    int32_t result = 0;
    int32_t place = 1;
    // Each octal digit is three bits. 493 is octal 755, so the passes add 5, 50 and 700; a sixth
    // digit is dropped, which makes 32768 give 0.
    for (int i = 0; i < 5; ++i) {
        result += ((n >> (3 * i)) & 7) * place;
        place *= 10;
    }
    return result;
}

bool IsPlaneType(int type) { return type == 8; }

int PlatformTypeGroup(int category)
{
    switch (category) {
    case 1: return 0;
    case 2: return 1;
    case 3:
    case 4:
    case 9:
    case 12: return 2;
    case 6: return 3;
    default: return 9;
    }
}

int DefaultHitChance(int shooter, int target)
{
    struct Row {
        int shooter, target, chance;
    };
    // The pairs are directed: 1 against 2 gives 80, while 2 against 1 gives 90.
    static const Row kRows[] = {{1, 2, 80}, {1, 3, 90}, {1, 8, 99}, {2, 1, 90}, {2, 3, 80}, {2, 8, 99},
                                {3, 1, 99}, {3, 2, 75}, {3, 8, 1},  {8, 1, 75}, {8, 2, 99}, {8, 3, 0}};
    for (const Row& r : kRows)
        if (r.shooter == shooter && r.target == target)
            return r.chance;
    return 50;
}

bool IsEngageablePair(int a, int b)
{
    // True when exactly one side is 1 and the other is not 2: 1 with 3 passes, 3 with 4 fails for
    // want of a 1.
    return !(a == 2 || b == 2 || a == b || (a != 1 && b != 1));
}

int PreferredRole(const uint8_t weights[7])
{
    // Without a weight that counts, the platform is armed for the air.
    int best = 2;
    // 0 means nothing chosen yet, which is unambiguous because zero weights are skipped below.
    int bestWeight = 0;
    for (int g = 0; g < 4; ++g)
        if (weights[g] != 0 && weights[g] < 100 && (bestWeight == 0 || weights[g] < bestWeight)) {
            best = g;
            bestWeight = weights[g];
        }
    return best;
}

double RandomScaled(RandomGenerator& random, double x)
{
    return random.Uniform() * x;
}

double RandomBetween(RandomGenerator& random, double high, double low)
{
    double v = low + random.Uniform() * (high - low);
    if (v > high)
        v = high;
    // The low bound is applied last, so it wins when the bounds are swapped: high 10 and low 20
    // draw between 10 and 20, are cut to 10, then raised to 20.
    if (v < low)
        v = low;
    return v;
}

double RangeBetweenPoints(const PointXY& a, const PointXY& b) { return Range2D(b.x - a.x, b.y - a.y); }
double SlantRangeBetweenPoints(const PointXY& a, const PointXY& b) { return Range3D(b.x - a.x, b.y - a.y, b.z - a.z); }
double BearingBetweenPoints(const PointXY& a, const PointXY& b) { return BearingTo(b.x - a.x, b.y - a.y); }

PointXY PlatformPoint(SimPlatform& p)
{
    MotionState s;
    p.GetState(s);
    // A height within 1e-10 of zero is returned as exactly 0, which also turns a negative zero
    // into a plain one.
    return {s.x, s.y, std::fabs(s.z) < 1e-10 ? 0.0 : s.z};
}

PointXY RecordPoint(const OrderRecord& r) { return {r.X(), r.Y(), r.Z()}; }
double RangeBetween(SimPlatform& a, SimPlatform& b) { return RangeBetweenPoints(PlatformPoint(a), PlatformPoint(b)); }
double SlantRangeBetween(SimPlatform& a, SimPlatform& b) { return SlantRangeBetweenPoints(PlatformPoint(a), PlatformPoint(b)); }
double BearingBetween(SimPlatform& a, SimPlatform& b) { return BearingBetweenPoints(PlatformPoint(a), PlatformPoint(b)); }
double RangeToRecordPoint(SimPlatform& p, const OrderRecord& r) { return RangeBetweenPoints(PlatformPoint(p), RecordPoint(r)); }
double BearingToRecordPoint(SimPlatform& p, const OrderRecord& r) { return BearingBetweenPoints(PlatformPoint(p), RecordPoint(r)); }
double RangeToXY(SimPlatform& p, const PointXY& point) { return RangeBetweenPoints(PlatformPoint(p), point); }
double RelativeBearing(double heading, double dx, double dy) { return AngleDiff(heading, BearingTo(dx, dy)); }

// Only b's heading sets the line, so swapping the arguments can change the answer.
double AngleOffLineBetween(SimPlatform& a, SimPlatform& b)
{
    const PointXY pa = PlatformPoint(a), pb = PlatformPoint(b);
    MotionState sb;
    b.GetState(sb);
    return AngleOffLine(pa.x - pb.x, pa.y - pb.y, sb.heading);
}

double PursuitCourseTo(SimPlatform& p, double speed, SimPlatform& target)
{
    MotionState t;
    target.GetState(t);
    return PursuitCourse(BearingBetween(p, target), RangeBetween(p, target), speed, t.heading, t.speed);
}

// The record supplies the position alone; the target's course and speed come from the caller, and
// the range plays no part, unlike in PursuitCourseTo.
double InterceptCourseToRecord(SimPlatform& p, double ownSpeed, const OrderRecord& r, double course, double speed)
{
    return InterceptCourse(BearingToRecordPoint(p, r), ownSpeed, course, speed);
}

double PursuitSpeed(SimPlatform& p, const PointXY& target)
{
    PlatformMotion* m = p.Motion();
    if ((p.Kind() != 0 && p.Kind() != 1) || !m)
        return 0;
    const double own = p.GetSpeedKnots();
    if (p.Type() == kTypeShip)
        return own;
    const double r = RangeBetweenPoints(PlatformPoint(p), target);
    // The distance left after one second at the present speed, read as metres per second. From
    // rest at 10 m that is 10 m/s, about 19.7 knots; inside one second's run it is negative and
    // the slow speed takes over.
    double v = (r - own * kKnotsToMetresPerSecond) * kMetresPerSecondToKnots;
    v = std::min(v, 0.9 * m->maxSpeed);
    // Applied after the upper limit, so slowSpeed prevails if it exceeds 0.9 of the top speed.
    return std::max(v, m->slowSpeed);
}

double TransitSpeed(SimPlatform& p, const PointXY& target)
{
    PlatformMotion* m = p.Motion();
    if (!m)
        return 0;
    const double s = 0.9 * m->maxSpeed;
    // Leaving here on zero fuel also keeps it out of the division below.
    if (p.Type() != kTypePlane || m->fuel == 0)
        return s;
    const double d = SlantRangeBetweenPoints(PlatformPoint(p), target);
    // Burn over the whole distance: the rate times the seconds of flight. A speed of 0 counts as
    // no burn instead of dividing by zero.
    auto fuelFor = [&](double v) {
        return v > 0 ? m->FuelRateForPower(m->PowerAt(v, 1)) * d / (v * kKnotsToMetresPerSecond) : 0.0;
    };
    // The two burns are added, not averaged: with fuel 100, burns of 25 and 21 make 0.46 and
    // select speedBandHigh.
    return (fuelFor(s) + fuelFor(m->speedBandHigh)) / m->fuel > 0.45 ? m->speedBandHigh : s;
}

double GetWeaponMaxRange(const ObjectRecord* record)
{
    return record ? static_cast<double>(record->maxRange) : 0.0;
}

SimObject* FindWeaponMount(const SimWorld& world, int32_t id)
{
    const auto it = world.weaponMounts.find(id);
    return it == world.weaponMounts.end() ? nullptr : it->second;
}

int32_t GetMountIdCounter(const SimWorld& world) { return world.mountIdCounter; }
// Sets the last id given, not the next one: after 41, NextMountId returns 42.
void SetMountIdCounter(SimWorld& world, int32_t n) { world.mountIdCounter = n; }

// weaponMounts is not consulted, so whoever sets the counter must leave it at or above the ids in
// use.
int32_t NextMountId(SimWorld& world)
{
    // Wraps as the 32-bit counter does rather than overflowing.
    world.mountIdCounter = static_cast<int32_t>(static_cast<uint32_t>(world.mountIdCounter) + 1u);
    return world.mountIdCounter;
}

double GroundHeight(SolutionManagerInterface* terrain, double x, double y)
{
    return terrain ? terrain->GetGroundHeight(x, y) : -1.0;
}

double TerrainSlope(SolutionManagerInterface* terrain, double x, double y, double bearing)
{
    const double h0 = GroundHeight(terrain, x, y);
    double x1, y1;
    ProjectPoint(x, y, bearing, 1.0, x1, y1);
    // The rise goes in as the east part and the 1 m step as the north part, so a rise of 1 m gives
    // 45 degrees and a fall of 1 m gives 315. Without a terrain both heights are -1 and the slope
    // is 0.
    return BearingTo(GroundHeight(terrain, x1, y1) - h0, 1.0);
}
