// The plot's side of the model: world and screen, zoom and pan, the solution line and the
// bearing residuals of the time-bearing strip, and the mouse edits of the solution.
#include <algorithm>
#include <cmath>

#include "stations/Vantrel/ContactSolutionModel.h"

using tma::Point;

namespace {

// Turns the solution on the plot (a reference point with its time, a course and a speed) into
// screen and strip positions, and turns mouse edits back into a solution. Residuals sets the
// earliest and latest times and the head and tail with their pixels, and LeftDown relies on these
// to tell which part of the line was grabbed. A button press sets dragMode, Move then rewrites the
// solution by that mode and sends the read-outs, and the release clears the mode and restamps the
// reference. Width, height and zoom are divisors throughout, so they must not be zero.
constexpr double kMaxKnots = 99.5;
constexpr double kFarFromOwnShip = 10000000.0;

// NaN and infinity become 0, and other values are held within 16777216 either way before
// truncating toward zero, because converting a double outside the int32 range is undefined.
int32_t TruncPixel(double v)
{
    // Far off-screen points still make lines the raster can clip.
    constexpr double kLimit = 1 << 24;
    return static_cast<int32_t>(std::clamp(std::isfinite(v) ? v : 0.0, -kLimit, kLimit));
}

} // namespace

// One pixel covers width/zoom metres across and height/zoom metres down: a 385 by 300 plot at zoom
// 2.5 gives 154 m and 120 m. Pixel w/2, an integer half, is the centre, and y is flipped because
// screen rows grow downward.
Point ContactSolutionModel::ToWorld(int32_t sx, int32_t sy) const
{
    const int32_t w = plot.width, h = plot.height;
    return {(sx - w / 2) * static_cast<double>(w) / plot.zoom + plot.centre.x,
            plot.centre.y - (sy - h / 2) * static_cast<double>(h) / plot.zoom};
}

// Must use the same integer halves as ToWorld. Truncation can put a round trip one pixel off.
void ContactSolutionModel::ToScreen(Point p, int32_t* sx, int32_t* sy) const
{
    const int32_t w = plot.width, h = plot.height;
    *sx = TruncPixel((p.x - plot.centre.x) * plot.zoom / w + w / 2);
    *sy = TruncPixel(h / 2 - (p.y - plot.centre.y) * plot.zoom / h);
}

void ContactSolutionModel::ZoomIn()
{
    if (plot.zoom < 160)
        plot.zoom *= 2;
}

void ContactSolutionModel::ZoomOut(bool button)
{
    // Starting from 2.5, the last halving gives 0.0390625; after that the button recentres and a
    // Ctrl click does nothing.
    if (plot.zoom > 0.05)
        plot.zoom *= 0.5;
    else if (button)
        CentreOnOwnShip();
}

void ContactSolutionModel::Pan(int dx, int dy)
{
    if (tma::Distance(plot.centre, Own()) > kFarFromOwnShip) {
        CentreOnOwnShip();
        return;
    }
    const int32_t w = plot.width, h = plot.height;
    // Integer halves and tenths are set against an exact half: at width 385 this is 192 - 38 -
    // 192.5, or 38.5 pixels left, and the branch below gives 37.5 right.
    if (dx < 0)
        plot.centre.x += w * (w / 2 - w / 10 - 0.5 * w) / plot.zoom;
    else if (dx > 0)
        plot.centre.x += w * (w / 10 + w / 2 - 0.5 * w) / plot.zoom;
    if (dy > 0)
        plot.centre.y -= h * (h / 2 - h / 10 - 0.5 * h) / plot.zoom;
    else if (dy < 0)
        plot.centre.y -= h * (h / 10 + h / 2 - 0.5 * h) / plot.zoom;
}

void ContactSolutionModel::CentreOnRuler()
{
    plot.centre = {(plot.head.x + plot.tail.x) * 0.5, (plot.head.y + plot.tail.y) * 0.5};
}

StripFrame ContactSolutionModel::Strip() const
{
    const int32_t w4 = static_cast<int32_t>(plot.width * 0.2525);
    StripFrame f{};
    f.x0 = static_cast<int32_t>(plot.width * 0.01263);
    f.y0 = static_cast<int32_t>(plot.height * 0.04545);
    f.h = static_cast<int32_t>(plot.height * 0.262238);
    f.w = ((w4 + 3) / 4 * 4) / 2;
    // How far the strip reaches either side of its centre, finer as the plot zooms in: at zoom 2.5
    // the 15.8 is held to 5, at zoom 40 the 3.95 becomes 3.
    f.halfRange = std::clamp(static_cast<int32_t>(25 / std::sqrt(plot.zoom)), 1, 5);
    return f;
}

std::vector<StripDot> ContactSolutionModel::Residuals(const std::vector<Shown>& shown)
{
    std::vector<StripDot> dots;
    const double start = tma::WindowStart(plot.present, window);
    // -1 means no time is known; LeftDown and Move test for it. With nothing shown, head and tail
    // keep their old places.
    plot.earliest = plot.latest = -1.0;
    for (const Shown& s : shown) {
        if (s.mid > start && (plot.earliest == -1.0 || plot.earliest > s.mid))
            plot.earliest = s.mid;
        if (s.mid > plot.latest)
            plot.latest = s.mid;
    }
    if (shown.empty())
        return dots;
    const bool latestSet = plot.latest != -1.0;
    // The crew's solution too is carried to the latest detection: it solves only every third tick,
    // and a head left at its last pass would shift every dot by the contact's bearing rate.
    plot.head = latestSet ? tma::Advance(plot.reference, plot.course, plot.speed, plot.latest - plot.referenceTime) : Own();
    plot.tail = latestSet ? tma::Advance(plot.head, plot.course, plot.speed, plot.earliest - plot.latest) : plot.head;
    ToScreen(plot.head, &plot.headSx, &plot.headSy);
    ToScreen(plot.tail, &plot.tailSx, &plot.tailSy);

    const StripFrame f = Strip();
    const int32_t k = f.halfRange;
    // A tenth more than the window: 600 s spans 660 s, so the newest dot stays below the strip's
    // top.
    const int32_t span = static_cast<int32_t>(window / 60 * 1.1 * 60);
    const double spread = plot.latest - plot.earliest;
    for (const Shown& s : shown) {
        // Motion is straight and steady, so the contact's place at the detection is the same
        // fraction of the way from tail to head. A single time gives 0, where the two ends
        // coincide.
        const double fraction = spread != 0 ? (s.mid - plot.earliest) / spread : 0.0;
        const Point x{plot.tail.x + (plot.head.x - plot.tail.x) * fraction, plot.tail.y + (plot.head.y - plot.tail.y) * fraction};
        // A detection 2.2 degrees clockwise of the solution gives -1.98, so its dot goes left;
        // with k at 5 and f.w at 50 that is -9.9, truncated to 9 pixels.
        double e = tma::BearingDifference(s.bearing, tma::Bearing(s.own, x)) * 0.9;
        if (!std::isfinite(e))
            continue;
        e = std::clamp(e, -static_cast<double>(k), static_cast<double>(k));
        const int32_t dx = f.x0 + f.w / 2 + static_cast<int32_t>((f.w / 2) * e / k);
        const int32_t dy = span > 0 ? f.y0 + f.h - (TruncPixel(s.mid - plot.earliest) * f.h) / span : f.y0 + f.h;
        dots.push_back({dx, dy});
    }
    return dots;
}

// ---- Mouse ----------------------------------------------------------------------------------

void ContactSolutionModel::LeftDown(int32_t x, int32_t y, bool ctrl, bool shift, std::vector<_Action>& out)
{
    const int32_t w = plot.width, h = plot.height;
    if (ctrl) {
        // Must come before ZoomIn: the offset is in pixels of the zoom the click was made at.
        plot.centre.x += w * static_cast<double>(x - w / 2) / plot.zoom;
        plot.centre.y -= h * static_cast<double>(y - h / 2) / plot.zoom;
        ZoomIn();
        return;
    }
    if (CrewOn())
        return;
    if (shift) {
        plot.dragMode = 1;
        Move(x, y, out);
        return;
    }
    const double length = std::hypot(plot.headSx - plot.tailSx, plot.headSy - plot.tailSy);
    // A third of the drawn line, held between 2 and 10 pixels: a 12-pixel line gives 4. On short
    // lines the grab zones overlap, and the middle wins because it is tested first.
    const int32_t r = std::clamp(static_cast<int32_t>(length) / 3, 2, 10);
    const int32_t mx = (plot.headSx + plot.tailSx) / 2, my = (plot.headSy + plot.tailSy) / 2;
    const bool earliestSet = plot.earliest != -1.0;
    if (earliestSet && std::hypot(x - mx, y - my) <= r) {
        plot.dragMode = 2;
    } else if (!earliestSet || std::hypot(x - plot.headSx, y - plot.headSy) <= r) {
        plot.dragMode = 3;
    } else if (std::hypot(x - plot.tailSx, y - plot.tailSy) <= r) {
        plot.dragMode = 1;
    }
}

void ContactSolutionModel::LeftUp()
{
    plot.dragMode = 0;
    // The drags treat reference as the contact's place at the present time, so its time must
    // follow, or Residuals would carry it forward again.
    plot.referenceTime = plot.present;
}

bool ContactSolutionModel::RightDown(int32_t x, int32_t y, bool ctrl, bool shift, int32_t windowX, int32_t windowY,
                                     std::vector<_Action>& out)
{
    if (ctrl) {
        ZoomOut(false);
        return false;
    }
    if (shift && !CrewOn()) {
        plot.dragMode = 3;
        Move(x, y, out);
        return false;
    }
    // Ten pixels up and left of the pointer, held at zero or more: x 3 in a window at 55 gives 48.
    // A Shift click also ends here while the crew is on.
    Append(out, DLLACTION_WIDGETSETTING, 13461, 2, 0, std::max(0, y + windowY - 10), 0, std::max(0, x + windowX - 10));
    return true;
}

void ContactSolutionModel::RightUp()
{
    if (plot.dragMode == 3) {
        plot.dragMode = 0;
        plot.referenceTime = plot.present;
    }
}

void ContactSolutionModel::ApplyMoveResult(std::vector<_Action>& out, bool bearing, bool range, bool course, bool speed)
{
    SendReadouts(out, bearing, range, course, speed);
}

void ContactSolutionModel::Move(int32_t x, int32_t y, std::vector<_Action>& out)
{
    const Point own = Own();
    const Point at = ToWorld(x, y);
    // Cut to whole degrees, and a head drag takes its bearing from here, so 45.9 counts as 45.
    plot.cursorBearing = static_cast<int32_t>(tma::Bearing(own, at));
    plot.cursorRange = TruncPixel(tma::Distance(own, at) * tma::kYardsPerMetre);
    const double present = plot.present;
    const bool earliestSet = plot.earliest != -1.0;
    // Without a detection shown the solution has no earliest time to run from.
    const double run = earliestSet ? present - plot.earliest : 0.0;
    auto knots = [](Point a, Point b, double seconds) {
        // Gives -1 when no time has passed, and callers then leave the speed alone. 3086.4 m in
        // 600 s comes to about 10.1 knots.
        return seconds > 0 ? tma::Distance(a, b) * tma::kYardsPerMetre / seconds * 1.8 : -1.0;
    };
    auto fromReference = [&] {
        if (!plot.lockRange)
            plot.range = tma::Distance(own, plot.reference) * tma::kYardsPerMetre;
        if (!plot.lockBearing)
            plot.bearing = tma::Bearing(own, plot.reference);
    };
    switch (plot.dragMode) {
    case 1: {
        const Point oldTail = plot.tail;
        plot.tail = at;
        if (!plot.lockCourse)
            plot.course = tma::Bearing(plot.tail, plot.reference);
        if (!plot.lockSpeed) {
            double v = knots(plot.reference, plot.tail, run);
            if (v > kMaxKnots) {
                // Too fast: put the old tail back, then work out speed and course again from it.
                plot.tail = oldTail;
                v = knots(plot.reference, plot.tail, run);
                if (!plot.lockCourse)
                    plot.course = tma::Bearing(plot.tail, plot.reference);
            }
            if (v >= 0 && std::isfinite(v))
                plot.speed = std::min(v, kMaxKnots);
        }
        ApplyMoveResult(out, false, false, !plot.lockCourse, !plot.lockSpeed);
        break;
    }
    case 3:
        if (earliestSet && plot.earliest != plot.latest) {
            const double b = plot.lockBearing ? plot.bearing : plot.cursorBearing;
            const double r = plot.lockRange ? plot.range : plot.cursorRange;
            // The tail is the end that stays put, so it must be worked out before reference is
            // overwritten.
            plot.tail = tma::Advance(plot.reference, plot.course, plot.speed, -run);
            // For now reference holds the head at the latest detection, so the speed below is
            // taken over latest - earliest; afterwards it is carried from the tail to the present.
            plot.reference = tma::PolarYards(own, b, r);
            if (!plot.lockCourse)
                plot.course = tma::Bearing(plot.tail, plot.reference);
            if (!plot.lockSpeed) {
                const double v = knots(plot.reference, plot.tail, plot.latest - plot.earliest);
                if (v >= 0 && std::isfinite(v))
                    plot.speed = std::min(v, kMaxKnots);
            }
            plot.reference = tma::Advance(plot.tail, plot.course, plot.speed, run);
        } else {
            if (!plot.lockBearing)
                plot.bearing = plot.cursorBearing;
            if (!plot.lockRange)
                plot.range = plot.cursorRange;
            // One detection time gives no second point, so course and speed stay as they are.
            plot.tail = plot.head = tma::PolarYards(own, plot.bearing, plot.range);
            plot.reference = tma::Advance(plot.tail, plot.course, plot.speed, run);
        }
        fromReference();
        ApplyMoveResult(out, !plot.lockBearing, !plot.lockRange, !plot.lockCourse, !plot.lockSpeed);
        break;
    case 2: {
        const int32_t mx = (plot.headSx + plot.tailSx) / 2, my = (plot.headSy + plot.tailSy) / 2;
        // The same shift for both ends keeps the line's length and direction and brings its middle
        // under the pointer.
        plot.headSx += x - mx;
        plot.headSy += y - my;
        plot.tailSx += x - mx;
        plot.tailSy += y - my;
        plot.tail = ToWorld(plot.tailSx, plot.tailSy);
        plot.reference = tma::Advance(plot.tail, plot.course, plot.speed, run);
        fromReference();
        ApplyMoveResult(out, !plot.lockBearing, !plot.lockRange, false, false);
        break;
    }
    default: break;
    }
}
