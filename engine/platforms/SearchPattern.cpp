/*
 * Turns a search area given by two corners into route points and files them on one of a platform's
 * order lists. The shape functions push points through a builder and stop once it reports the
 * limit passed; the entry point then drops the whole pattern. The points are worked out in full
 * before the first order record is made, so a refused pattern leaves the list as it was.
 */
#include "engine/platforms/SearchPattern.h"

#include <algorithm>
#include <cmath>

#include "engine/core/EngineLog.h"
#include "engine/core/EngineUtilities.h"
#include "engine/core/OrderRecord.h"
#include "engine/core/SimEngine.h"
#include "engine/platforms/PlatformMotion.h"
#include "engine/platforms/SimPlatform.h"
#include "simshared/NavMath.h"

namespace {

constexpr double kLeg = 9144.0;

// One point beyond the limit is let in and kept as the mark of overflow: 2000 points are accepted,
// the 2001st makes Add return false and Full true.
class PatternBuilder {
public:
    explicit PatternBuilder(RandomGenerator* random) : m_random(random) {}
    // False once the pattern has grown past its limit: the caller stops building.
    bool Add(int32_t kind, double x, double y)
    {
        if (m_points.size() > kMaxPatternPoints)
            return false;
        m_points.push_back({kind, x, y});
        return m_points.size() <= kMaxPatternPoints;
    }
    bool Full() const { return m_points.size() > kMaxPatternPoints; }
    // Half a degree of jitter either way on every bearing the ladder takes.
    double Jitter() { return m_random ? RandomScaled(*m_random, 1.0) - 0.5 : 0.0; }
    std::vector<PatternPoint> Take() { return std::move(m_points); }

private:
    RandomGenerator* m_random;
    std::vector<PatternPoint> m_points;
};

// Legs go out in pairs and come back in pairs. For an area 40000 square h is 20000: pairs of 9144
// and 18288 go out, 27432 ends the loop, and one size back the same pairs shrink again, turning
// 270 instead of 90.
void ExpandingSquare(PatternBuilder& out, double x1, double y1, double x2, double y2)
{
    double qx = (x1 + x2) / 2, qy = (y1 + y2) / 2;
    const double h = std::max(std::fabs(x2 - x1) / 2, std::fabs(y2 - y1) / 2);
    out.Add(0, qx, qy);
    // Taking h - 1 keeps the first leg below h, so a tiny area still gets its first pair.
    double leg = std::min(h - 1, kLeg), b = 0;
    auto move = [&](double turn) {
        ProjectPoint(qx, qy, b, leg, qx, qy);
        b = std::fmod(b + turn, 360.0);
        return out.Add(0, qx, qy);
    };
    while (leg < h) {
        if (!move(90) || !move(90))
            return;
        leg += kLeg;
    }
    b = std::fmod(b + 90, 360.0);
    leg -= kLeg;
    while (leg >= kLeg) {
        if (!move(270) || !move(270))
            return;
        leg -= kLeg;
    }
}

// Points are placed from a base (sx, sy): at leaves the base alone, while shift moves it along y,
// so jitter on a shift carries into the points that follow.
void Ladder(PatternBuilder& out, int type, double x1, double y1, double x2, double y2)
{
    const double dx = x2 - x1, dy = y2 - y1;
    double sx = x1, sy = y1;
    out.Add(type, sx, sy);
    if (dx == 0 || dy == 0)
        return;
    const double t = std::min(kLeg, std::min(std::fabs(dx), std::fabs(dy)) / 2);
    const double u = dy < 0 ? -t : t;
    // Both counts stay doubles because a thin area can push them past an integer's range; the
    // builder's limit ends the loops first.
    const double n = std::trunc(dx / t), m = std::trunc(std::fabs(dy) / t / 2);
    auto at = [&](int32_t kind, double a, double b) {
        double x, y;
        ProjectPoint(sx, sy, BearingTo(a, b) + out.Jitter(), Range2D(a, b), x, y);
        return out.Add(kind, x, y);
    };
    auto shift = [&](int32_t kind, double c) {
        ProjectPoint(sx, sy, (c < 0 ? 180.0 : 0.0) + out.Jitter(), std::fabs(c), sx, sy);
        return out.Add(kind, sx, sy);
    };
    for (double i = 0; i < m; ++i)
        if (!at(1, dx, 0) || !at(1, dx, u) || !at(1, 0, u) || !shift(1, 2 * u))
            return;
    for (double i = 0; i < m; ++i) {
        for (double k = 1; k <= n; ++k)
            if (!at(type, k * t, 0))
                return;
        if (!at(type, dx, 0) || !at(type, dx, -u))
            return;
        for (double k = n; k >= 0; --k)
            if (!at(type, k * t, -u))
                return;
        if (!shift(type, -2 * u))
            return;
    }
}

} // namespace

std::vector<PatternPoint> SearchPatternPoints(int type, double x1, double y1, double x2, double y2,
                                              RandomGenerator* random)
{
    PatternBuilder out(random);
    if (!std::isfinite(x1) || !std::isfinite(y1) || !std::isfinite(x2) || !std::isfinite(y2))
        return {};
    switch (type) {
    case 0:
        ExpandingSquare(out, x1, y1, x2, y2);
        break;
    case 1:
    case 8:
        Ladder(out, type, x1, y1, x2, y2);
        break;
    case 2: {
        // The draw for y comes before the one for x; swapped, the same generator state would give
        // another point. Without a generator the point is the first corner.
        const double y = y1 + (random ? RandomScaled(*random, y2 - y1) : 0.0);
        const double x = x1 + (random ? RandomScaled(*random, x2 - x1) : 0.0);
        out.Add(2, x, y);
        break;
    }
    case 3:
        out.Add(3, x1, y1);
        out.Add(3, x1, y2);
        out.Add(3, x2, y2);
        out.Add(3, x2, y1);
        break;
    default:
        break;
    }
    if (out.Full()) {
        EngineLog("Search pattern %d over (%.0f, %.0f)-(%.0f, %.0f) refused: more than %zu points\n", type, x1, y1,
                  x2, y2, kMaxPatternPoints);
        return {};
    }
    return out.Take();
}

// A speed or height of 0 means none is ordered, so its flag stays unset and a height of exactly 0
// cannot be ordered here. Flag 0x02 rests on the list's address, so pass the platform's own
// userOrders, not a copy.
OrderRecord* AddRoutePoint(SimPlatform& p, CursorList<OrderRecord>& list, int32_t kind, double x, double y,
                           double speed, double height, double time)
{
    auto* o = new OrderRecord(&p);
    o->kind = kind;
    if (&list == &p.userOrders)
        o->flags |= 0x02;
    else
        o->flags &= ~0x02u;
    o->X() = x;
    o->Y() = y;
    if (speed != 0) {
        o->Speed() = speed;
        o->flags |= OrderRecord::kSpeedOrdered;
    }
    if (height != 0) {
        const double floor = p.Motion() ? p.Motion()->floorHeight : 0.0;
        o->Z() = std::max(height, GroundHeight(p.engine.World().terrain, x, y) + floor);
        o->flags |= OrderRecord::kHeightOrdered;
    }
    o->time = time;
    list.Prepend(o);
    return o;
}

// The area is stored first, so it changes even when the pattern turns out empty or is refused.
void StartSearchPattern(SimPlatform& p, CursorList<OrderRecord>& list, int type, double x1, double y1, double x2,
                        double y2, double speed, double height)
{
    p.searchArea[0] = x1;
    p.searchArea[1] = y1;
    p.searchArea[2] = x2;
    p.searchArea[3] = y2;
    for (const PatternPoint& q : SearchPatternPoints(type, x1, y1, x2, y2, p.engine.Random()))
        AddRoutePoint(p, list, q.kind, q.x, q.y, speed, height, -1.0);
}

// A null list does nothing, not even storing the area. The leading :: is needed because this
// member hides the free function.
void SimPlatform::StartSearchPattern(int type, double x1, double y1, double x2, double y2,
                                     CursorList<OrderRecord>* into, double speed, double height)
{
    if (into)
        ::StartSearchPattern(*this, *into, type, x1, y1, x2, y2, speed, height);
}

// A height within 1e-10 of zero is passed as 0, so a platform on the surface gets points without a
// height order; one lying still gets them without a speed order.
void SimPlatform::StartSearchPatternAsNow(int type, double x1, double y1, double x2, double y2,
                                          CursorList<OrderRecord>* into)
{
    MotionState s;
    GetState(s);
    StartSearchPattern(type, x1, y1, x2, y2, into, GetSpeedKnots(), std::fabs(s.z) < 1e-10 ? 0.0 : s.z);
}
