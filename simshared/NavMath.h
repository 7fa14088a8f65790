// Navigation math on the flat x/y plane shared by the engine, the game and the stations.
// Angles in and out are compass degrees (0 north along +y, 90 east along +x, clockwise);
// speeds are knots unless said otherwise; one knot is 2000 x 0.9144 / 3600 metres per second.
#pragma once

class SolutionManagerInterface;

constexpr double kNavDegToRad = 0.017453292519944444;
constexpr double kNavRadToDeg = 57.29577951307855;
constexpr double kKnotsToMetresPerSecond = 2000.0 * 0.9144 / 3600.0;
// The game's own way back (yards of a metre, a knot as 2000 yards an hour), kept as it reads.
constexpr double kMetresPerSecondToKnots = 1.0936 * 0.0005 * 3600.0;

// Compass bearing of the displacement (dx, dy), in [0, 360); 0 for no displacement.
double BearingTo(double dx, double dy);
double Range2D(double dx, double dy);
double Range3D(double dx, double dy, double dz);
// to - from folded once into [-180, 180] (inputs within one turn of each other).
double AngleDiff(double from, double to);
// How far the displacement lies off the line of heading, either way along it: [0, 90].
double AngleOffLine(double dx, double dy, double heading);
void ProjectPoint(double x, double y, double bearing, double range, double& outX, double& outY);
// a + b in [0, 360).
double AddAngles(double a, double b);
// Course that meets a target seen at bearing; the sine is clamped when the target is too fast.
double InterceptCourse(double bearing, double ownSpeed, double targetCourse, double targetSpeed);
// The range left when A has run the whole range while B moved (speeds in knots).
double RangeAfterRun(double range, double speedA, double speedB);
// Time (s) for point 1 to close point 2 and the horizontal distance it runs meanwhile. False,
// writing nothing, when the two are not closing. Outputs may be null.
bool ClosingIntercept(double x1, double y1, double course1, double speed1, double x2, double y2, double course2,
                      double speed2, double* time, double* distance);
// Closest point of approach of two straight tracks: time (distance units per speed unit,
// negative when past), bearing and range of point 2 from point 1 then. Outputs may be null.
void ClosestApproach(double x1, double y1, double course1, double speed1, double x2, double y2, double course2,
                     double speed2, double* time, double* bearing, double* range);
// The same from point 2's offset and velocity relative to point 1.
void ClosestApproachRelative(double dx, double dy, double vx, double vy, double* time, double* bearing,
                             double* range);
// A track's velocity as the closest approach resolves it (x east, y north, speed units).
void TrackVelocity(double course, double speed, double& vx, double& vy);
// False only when no courses can bring two tracks this far apart (dx, dy) at these speeds to a
// closest approach inside radius within horizon: a cheap test before ClosestApproach.
bool MayComeWithin(double dx, double dy, double speed1, double speed2, double radius, double horizon);
// A point at bearing/range from the origin moved for 300 s along course at speed (knots):
// its bearing from the origin and its range divided by divisor.
void ProjectedBearingRange(double divisor, double bearing, double range, double course, double speed,
                           double& outBearing, double& outRange);
// Course to chase a target: the intercept course, or a 30-degree lead when close and nearly
// along the target's course; the bearing itself at 45720 m or more.
double PursuitCourse(double bearing, double range, double ownSpeed, double targetCourse, double targetSpeed);
// Positive when the range opens.
double RangeRate(double ownCourse, double ownSpeed, double bearing, double targetCourse, double targetSpeed);
// Crossing of the line through (x0, y0) with slope m0 and the line through (x1, y1) with slope m1.
void LineIntersection(double x0, double y0, double m0, double x1, double y1, double m1, double& x, double& y);
// Walks from point 1 toward point 2 in steps of step metres and answers whether the ground or
// the ice is in the way. A null terrain, or a step that is not positive, blocks nothing.
bool TerrainBlocksPath(SolutionManagerInterface* terrain, double x1, double y1, double z1, double x2, double y2,
                       double z2, double step);
// Depth z is negative downward.
bool IsCavitating(int platformType, double depth, double rateA, double rateB, double rateLimit, double speedA,
                  double speedB, double speedShallow, double speedAt33, double speedAt166);
// Speed allowed near the surface (z and zLimit negative downward).
double ShallowSpeedLimit(double z, double zLimit, double fullSpeed);
// Low and high speed bands of a platform category; outputs may be null.
void ComputeSpeedBands(int category, double givenSpeed, double maxSpeed, double* low, double* high);
// Radar horizon in metres of an antenna at height metres.
double HorizonRange(double height);
