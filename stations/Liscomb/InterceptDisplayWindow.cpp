// The intercept display and its intensity meter.
#include "stations/Liscomb/InterceptDisplayWindow.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "stations/frame/BearingRing.h"
#include "stations/frame/StationFrame.h"

namespace {

// Degrees in one radian: dividing an angle in degrees by it gives the radians that cos and sin
// take.
constexpr double kDegrees = 57.29577951307855;
constexpr uint32_t kCursorColour = 0x00FF00;

// The action carries the address of the text, not a copy made here, so the buffer has to outlive
// this call; AppendReadouts passes the window's own m_texts. Null when no action could be
// appended.
_Action* AddInterceptText(_Action** actions, int32_t* count, int32_t target, const char* text)
{
    _Action* a = AppendAction(actions, count);
    if (a) {
        a->code = DLLACTION_WIDGETSETTING;
        a->target = target;
        a->operation = 1;
        a->pointer = reinterpret_cast<intptr_t>(text);
    }
    return a;
}

} // namespace

// Each row is cut with the three edges, and the smallest and largest crossing become its ends. For
// (10,0), (0,10), (20,10) row 5 meets the slanted edges at x 5 and 15.
std::vector<RowSpan> TriangleRows(GxPoint a, GxPoint b, GxPoint c)
{
    std::vector<RowSpan> rows;
    const int32_t top = std::min({a.y, b.y, c.y}), bottom = std::max({a.y, b.y, c.y});
    const GxPoint edges[3][2] = {{a, b}, {b, c}, {c, a}};
    for (int32_t y = top + 1; y < bottom; ++y) {
        double left = 1e9, right = -1e9;
        for (const auto& e : edges) {
            const GxPoint p = e[0], q = e[1];
            // A level edge would divide by zero below; leaving it out loses nothing, as its ends
            // also belong to the other two edges.
            if (p.y == q.y || y < std::min(p.y, q.y) || y > std::max(p.y, q.y))
                continue;
            const double x = p.x + static_cast<double>(q.x - p.x) * (y - p.y) / (q.y - p.y);
            left = std::min(left, x);
            right = std::max(right, x);
        }
        if (left <= right)
            rows.push_back({y, static_cast<int32_t>(std::lround(left)), static_cast<int32_t>(std::lround(right))});
    }
    return rows;
}

void ComputeInterceptPass(const PassiveDisplayReply& view, double now, InterceptPass& pass)
{
    // Only the level starts over. With no signal left the meter falls to 0, while bearing, index
    // and time stay for the read-outs.
    pass.strongest = 0;
    FadeBearingRows(view, now, pass.drawn, [&pass](int32_t b, double m, double time) {
        // Of equal levels the first one reported stays, since the test is strict. The index drops
        // the fraction, so 80.9 gives 80.
        if (m > pass.strongest && m <= 100) {
            pass.strongest = m;
            pass.strongestBearing = b;
            pass.strongestIndex = static_cast<int32_t>(m);
            pass.strongestTime = time;
        }
    });
}

InterceptDisplayWindow::InterceptDisplayWindow(DLLBaseWindow* parent, int32_t x, int32_t y, int32_t w, int32_t h, GxLayer3Base* layer)
    : DialWindow(parent, "intercept", x, y, w, h, layer, kTimerId, 150)
{
    outer = h / 2;
    // From the screen's dark green-grey to full green, channel by channel.
    const uint32_t from = 0x181512, to = 0x00FF00;
    // Signed arithmetic, because two of the channels fall on the way. At i = 50 the middle byte is
    // 21 + 234 * 50 / 100 = 138 and the top one 24 - 24 * 50 / 100 = 12.
    for (uint32_t i = 0; i <= 100; ++i) {
        uint32_t c = 0;
        for (int shift = 0; shift < 24; shift += 8) {
            const int32_t a = static_cast<int32_t>((from >> shift) & 0xFF), b = static_cast<int32_t>((to >> shift) & 0xFF);
            c |= static_cast<uint32_t>(a + (b - a) * static_cast<int32_t>(i) / 100) << shift;
        }
        colours[i] = c;
    }
}

void InterceptDisplayWindow::DrawWindow(GxImage3* target)
{
    // The pass and the meter are brought up to date before the early return, so the meter follows
    // the signal even when there is no image to draw on.
    if (view)
        ComputeInterceptPass(*view, Now(), pass);
    if (meter)
        meter->SetLevel(pass.strongest);
    GxImage3* image = GetClippingImage(target);
    if (!layer || !image || !image->pixels)
        return;
    const int32_t w = width, h = height;
    layer->PushDrawState();
    layer->SetForegroundColor(colours[0]);
    layer->FillRectangle(image, 0, 0, w - 1, h - 1);
    layer->SetPenWidth(2);
    for (int32_t b = 0; b < 360; ++b) {
        if (pass.drawn[b] <= 0)
            continue;
        // Bearings run clockwise from the top, cos and sin anticlockwise from the right: bearing
        // 90 becomes 0, and 180 becomes -90, then 270. The sine is subtracted below because y
        // grows downwards.
        double a = 90 - b;
        if (a < 0)
            a += 360;
        const double c = std::cos(a / kDegrees), s = std::sin(a / kDegrees);
        // The table ends at index 100, so a brighter level takes the last colour.
        layer->SetForegroundColor(colours[pass.drawn[b] > 100 ? 100 : pass.drawn[b]]);
        layer->DrawLine(image, w / 2, h / 2, w / 2 + static_cast<int32_t>(outer * c), h / 2 - static_cast<int32_t>(outer * s));
    }
    // The cursor: a small triangle on the rim pointing in.
    const double cb = cursor;
    // The same turn as for the beams with the sign the other way: bearing 0 gives -90, whose sine
    // of -1 added to y points up.
    auto at = [&](double angle, double r) {
        return GxPoint{w / 2 + static_cast<int32_t>(r * std::cos((angle - 90) / kDegrees)),
                       w / 2 + static_cast<int32_t>(r * std::sin((angle - 90) / kDegrees))};
    };
    // On a radius of 146 the tip lies at 131 and the base at 145, 5 degrees to either side of the
    // cursor.
    const GxPoint tip = at(cb, outer - 15), left = at(cb + 5, outer - 1), right = at(cb - 5, outer - 1);
    layer->SetPenWidth(1);
    layer->SetForegroundColor(kCursorColour);
    layer->DrawLine(image, tip.x, tip.y, left.x, left.y);
    layer->DrawLine(image, left.x, left.y, right.x, right.y);
    layer->DrawLine(image, right.x, right.y, tip.x, tip.y);
    for (const RowSpan& row : TriangleRows(tip, left, right))
        layer->DrawLine(image, row.left, row.y, row.right, row.y);
    layer->PopDrawState();
}

bool InterceptDisplayWindow::WithinDial(GxPoint p) const
{
    // Distance from the centre, with the rim itself still inside. On a 292-pixel dial the corner
    // (1,1) is about 205 away, beyond the radius of 146.
    const double dx = p.x - width / 2, dy = p.y - width / 2;
    return std::sqrt(dx * dx + dy * dy) <= outer;
}

int32_t InterceptDisplayWindow::WMTimer(TimerInfo*, _Action** actions, int32_t* count)
{
    InvalidateThisWin();
    return AppendReadouts(actions, count);
}

int32_t InterceptDisplayWindow::AppendReadouts(_Action** actions, int32_t* count)
{
    if (view)
        ComputeInterceptPass(*view, Now(), pass);
    const int32_t elapsed = static_cast<int32_t>(Now() - pass.strongestTime);
    // A smaller elapsed time is a new intercept: the time since the one before is the interval.
    if (elapsed < lastElapsed)
        interval = lastElapsed;
    SensorContactList* lookup = view ? view->contacts : nullptr;
    const SensorContact* heard = lookup ? lookup->FindBest(pass.strongestBearing, 0, 0, 0, 3, -1) : nullptr;
    label = heard ? heard->TrackSlot : 0;
    std::snprintf(m_texts[0], sizeof m_texts[0], "%d", pass.strongestBearing);
    std::snprintf(m_texts[1], sizeof m_texts[1], "%d", pass.strongestIndex);
    std::snprintf(m_texts[2], sizeof m_texts[2], "%d", elapsed);
    std::snprintf(m_texts[3], sizeof m_texts[3], "%d", interval);
    // Without a contact the text is "-0".
    std::snprintf(m_texts[4], sizeof m_texts[4], "%c%d", label ? label : '-', heard ? heard->TrackNumber : 0);
    std::snprintf(m_texts[5], sizeof m_texts[5], "%d", heard ? heard->Frequency : 0);
    // Matched by index with m_texts: bearing, intensity, elapsed seconds, interval, track,
    // frequency.
    const int32_t targets[6] = {13302, 13304, 13306, 13305, 13303, 13301};
    int32_t added = 0;
    for (int32_t i = 0; i < 6; ++i)
        added += AddInterceptText(actions, count, targets[i], m_texts[i]) ? 1 : 0;
    // Stored last, as the comparison above needs the value of the previous call.
    lastElapsed = elapsed;
    return added;
}
