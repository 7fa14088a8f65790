// Small functions shared by the engine's platform, tactic, track and doctrine code: the name
// tables of its enumerations, default hit chances, random values, ranges and bearings, ground.
#pragma once
#include <cstdint>
#include <string_view>

class SimObject;
class SimPlatform;
class SimWorld;
class OrderRecord;
struct ObjectRecord;
class RandomGenerator;
class SolutionManagerInterface;

// Name lookups. Unknown names give the value after the table (see each).
int PlatformCategoryFromName(std::string_view name); // exact; 15 when unknown
int TargetClassFromName(std::string_view name);      // exact; 10 when unknown
int SensorKindFromName(std::string_view name);       // exact; 0 when unknown
int AirOrderFromName(std::string_view name);         // any case; "" finds 8; 19 when unknown
int MissionRoleFromName(std::string_view name);      // any case; 9 when unknown
int PlatformTypeFromName(std::string_view word);     // exact; 12 when unknown
int WeaponClassMask(std::string_view name);          // any case; 0 when unknown
const char* PlatformCategoryName(int category);      // "" outside the table
const char* SensorKindName(int kind);
const char* MissionRoleName(int role);
// Names from records and doctrine compared without regard to case.
bool SameIgnoringCase(std::string_view a, std::string_view b);
// The five low octal digits of n read as decimal digits.
int32_t OctalDigitsToDecimal(int32_t n);

bool IsPlaneType(int type);
// 0 submarine, 1 surface, 2 air, 3 land, 9 none.
int PlatformTypeGroup(int category);
int DefaultHitChance(int shooterCategory, int targetCategory);
bool IsEngageablePair(int a, int b);
// The role of the smallest nonzero weight below 100 among the four target groups (the earlier on a
// tie), 2 without one.
int PreferredRole(const uint8_t weights[7]);

double RandomScaled(RandomGenerator& random, double x);
double RandomBetween(RandomGenerator& random, double high, double low);

struct PointXY {
    double x = 0, y = 0, z = 0;
};

double RangeBetweenPoints(const PointXY& a, const PointXY& b);
double SlantRangeBetweenPoints(const PointXY& a, const PointXY& b);
double BearingBetweenPoints(const PointXY& a, const PointXY& b);
PointXY PlatformPoint(SimPlatform& p);
PointXY RecordPoint(const OrderRecord& r);
double RangeBetween(SimPlatform& a, SimPlatform& b);
double SlantRangeBetween(SimPlatform& a, SimPlatform& b);
double BearingBetween(SimPlatform& a, SimPlatform& b);
double RangeToRecordPoint(SimPlatform& p, const OrderRecord& r);
double BearingToRecordPoint(SimPlatform& p, const OrderRecord& r);
double RangeToXY(SimPlatform& p, const PointXY& point);
double RelativeBearing(double heading, double dx, double dy);
// How far a's displacement from b lies off b's course, either way along it: [0, 90].
double AngleOffLineBetween(SimPlatform& a, SimPlatform& b);

// Courses (degrees) and speeds (knots) to reach a target.
double PursuitCourseTo(SimPlatform& p, double speed, SimPlatform& target);
double InterceptCourseToRecord(SimPlatform& p, double ownSpeed, const OrderRecord& r, double course, double speed);
// A ship keeps its speed; others close at the range less one second's run, held between the
// slow speed and 0.9 of the top speed. 0 for an object that is not a platform.
double PursuitSpeed(SimPlatform& p, const PointXY& target);
// 0.9 of the top speed; a plane whose fuel would go below 55 % over the run there flies at the
// top of its speed band.
double TransitSpeed(SimPlatform& p, const PointXY& target);
// The maximum range (metres) of a weapon's Object record; 0 without one.
double GetWeaponMaxRange(const ObjectRecord* record);

// The world's weapon mounts by unique id (null when none) and their id counter.
SimObject* FindWeaponMount(const SimWorld& world, int32_t id);
int32_t GetMountIdCounter(const SimWorld& world);
void SetMountIdCounter(SimWorld& world, int32_t n);
// The id of a new mount: the counter plus 1, which becomes the counter.
int32_t NextMountId(SimWorld& world);

// The terrain's ground height (-1 when it cannot answer or there is none).
double GroundHeight(SolutionManagerInterface* terrain, double x, double y);
// Slope along a bearing in degrees: rising 0 to 90, falling 270 to 360.
double TerrainSlope(SolutionManagerInterface* terrain, double x, double y, double bearing);
