// The standard search patterns (expanding square, ladder, random point, perimeter) as route
// points of a platform, and the making of one route point.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Utils/CursorList.h"

class OrderRecord;
class RandomGenerator;
class SimPlatform;

// A pattern bigger than this is refused: a thin or huge area would make millions of points.
constexpr size_t kMaxPatternPoints = 2000;

struct PatternPoint {
    int32_t kind;
    double x, y;
};

// The points of a pattern in the order they are made; empty for a type that builds nothing, or
// (with a debug line) for a pattern of more than kMaxPatternPoints points. The random source gives
// the random point and the ladder's half-degree jitter; without one there is no jitter.
std::vector<PatternPoint> SearchPatternPoints(int type, double x1, double y1, double x2, double y2,
                                              RandomGenerator* random);

// A new point of the platform at the head of list; a height is kept clear of the ground.
OrderRecord* AddRoutePoint(SimPlatform& p, CursorList<OrderRecord>& list, int32_t kind, double x, double y,
                           double speed, double height, double time);

// Stores the search area and puts the pattern's points into list; the last made stands first.
void StartSearchPattern(SimPlatform& p, CursorList<OrderRecord>& list, int type, double x1, double y1, double x2,
                        double y2, double speed, double height);
