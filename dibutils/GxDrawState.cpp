// Draw state and software raster of the 2D layer. Every write goes through the clipped span or
// pixel helpers below, so coordinates of any size only ever touch pixels inside the view.
#include "dibutils/GxDrawState.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>
#include <utility>

namespace {

// Writes one kind of value into one view: a packed 16-bit colour, or an index byte per pixel.
struct Plotter {
    const PixelView& view;
    bool sixteen;
    uint16_t packed;
    uint8_t index;

    // Pixels xa..xb inclusive of row y; nothing when xa > xb.
    void Span(int64_t y, int64_t xa, int64_t xb) const
    {
        if (y < 0 || y >= view.height)
            return;
        xa = std::max<int64_t>(xa, 0);
        xb = std::min<int64_t>(xb, view.width - 1);
        if (xa > xb)
            return;
        uint8_t* row = view.bits + y * int64_t(view.pitch);
        if (sixteen) {
            uint16_t* p = reinterpret_cast<uint16_t*>(row);
            std::fill(p + xa, p + xb + 1, packed);
        } else {
            std::fill(row + xa, row + xb + 1, index);
        }
    }
    void Pixel(int64_t x, int64_t y) const
    {
        if (x < 0 || y < 0 || x >= view.width || y >= view.height)
            return;
        uint8_t* row = view.bits + y * int64_t(view.pitch);
        if (sixteen)
            reinterpret_cast<uint16_t*>(row)[x] = packed;
        else
            row[x] = index;
    }
};

// floor(num / den) for den > 0 with a numerator that may not fit 64 bits.
int64_t FloorDiv128(__int128 num, int64_t den)
{
    __int128 q = num / den;
    if (num % den != 0 && num < 0)
        --q;
    return static_cast<int64_t>(q);
}

// One segment of the thin walk, the end point not drawn. Steps that lie outside the view in the
// major direction are skipped in closed form, so far-off coordinates cost nothing; the pixels
// are exactly those of the step-by-step walk.
void ThinSegment(const Plotter& plot, int64_t x0, int64_t y0, int64_t x1, int64_t y1)
{
    const int64_t dx = x1 - x0, dy = y1 - y0;
    const int64_t adx = std::llabs(dx), ady = std::llabs(dy);
    const int64_t sx = dx < 0 ? -1 : 1, sy = dy < 0 ? -1 : 1;
    const bool xMajor = 2 * ady < 2 * adx;
    // Major axis: the one stepped every time; minor: stepped when the error allows.
    const int64_t major0 = xMajor ? x0 : y0, minor0 = xMajor ? y0 : x0;
    const int64_t smaj = xMajor ? sx : sy, smin = xMajor ? sy : sx;
    const int64_t dmaj = xMajor ? adx : ady, dmin = xMajor ? ady : adx;
    const int64_t limit = (xMajor ? plot.view.width : plot.view.height) - 1;
    if (dmaj == 0)
        return;
    // Steps k in [0, dmaj) whose major coordinate lies inside the view.
    int64_t kLo, kHi;
    if (smaj > 0) {
        kLo = -major0;
        kHi = limit - major0;
    } else {
        kLo = major0 - limit;
        kHi = major0;
    }
    kLo = std::max<int64_t>(kLo, 0);
    kHi = std::min<int64_t>(kHi, dmaj - 1);
    if (kLo > kHi)
        return;
    if (dmin == 0) {
        // Straight along an axis: the walk never steps sideways, so a row is one span.
        const int64_t a = major0 + smaj * kLo, b = major0 + smaj * kHi;
        if (xMajor) {
            plot.Span(minor0, std::min(a, b), std::max(a, b));
        } else {
            for (int64_t y = std::min(a, b); y <= std::max(a, b); ++y)
                plot.Pixel(minor0, y);
        }
        return;
    }
    // After k steps the minor axis has moved m = floor((2k dmin + dmaj) / (2 dmaj)) times and the
    // error is e0 + 2k dmin - 2m dmaj.
    const __int128 k = kLo;
    int64_t m = FloorDiv128(2 * k * dmin + dmaj, 2 * dmaj);
    int64_t e = static_cast<int64_t>((2 * dmin - dmaj) + 2 * k * dmin - __int128(2) * m * dmaj);
    int64_t major = major0 + smaj * kLo;
    int64_t minor = minor0 + smin * m;
    for (int64_t step = kLo; step <= kHi; ++step) {
        if (xMajor)
            plot.Pixel(major, minor);
        else
            plot.Pixel(minor, major);
        if (e >= 0) {
            minor += smin;
            e += 2 * dmin - 2 * dmaj;
        } else {
            e += 2 * dmin;
        }
        major += smaj;
    }
}

struct FixedPoint {
    int64_t x;
    int64_t y;
};

int64_t RowOf(int64_t fixedY)
{
    return fixedY >> 10;
}

// The parallelogram of a thick segment in 10-bit fixed point, filled row by row between two
// boundaries that walk its edges from the topmost corner.
void ThickSegment(const Plotter& plot, int64_t x0, int64_t y0, int64_t x1, int64_t y1, int32_t width)
{
    const double dx = double(x1 - x0), dy = double(y1 - y0);
    const double length = std::sqrt(dx * dx + dy * dy);
    if (length == 0.0)
        return;
    const double k = (width - 1) * 512.0 / length;
    const int64_t nx = std::llround(dy * k);
    const int64_t ny = std::llround(dx * k);
    const int64_t h = (width & 1) ? 512 : 0;
    const FixedPoint c[4] = {
        {x0 * 1024 + nx + h, y0 * 1024 - ny + h},
        {x1 * 1024 + nx + h, y1 * 1024 - ny + h},
        {x1 * 1024 - nx + h, y1 * 1024 + ny + h},
        {x0 * 1024 - nx + h, y0 * 1024 + ny + h},
    };
    int top = 0, bottom = 0;
    for (int i = 1; i < 4; ++i) {
        if (c[i].y < c[top].y)
            top = i;
        if (c[i].y > c[bottom].y)
            bottom = i;
    }
    const int64_t firstRow = RowOf(c[top].y), lastRow = RowOf(c[bottom].y);
    if (lastRow < 0 || firstRow >= plot.view.height)
        return;

    // Each row takes the pixels between the two boundaries at the row's middle, each boundary
    // walking the edges from the topmost corner down its side of the cycle. Its x comes from the
    // edge at that height, held inside the edge's own ends: an end edge that crosses less than a
    // row would otherwise be carried many pixels sideways, a stray span through the row of the
    // line's end. Rows past a tip take the tip's corner.
    struct Boundary {
        int from, to, dir;
    };
    auto xAt = [&](const Boundary& e, int64_t y) -> int64_t {
        const FixedPoint& p = c[e.from];
        const FixedPoint& q = c[e.to];
        if (p.y == q.y)
            return e.dir == 1 ? std::max(p.x, q.x) : std::min(p.x, q.x);
        const int64_t at = std::clamp(y, std::min(p.y, q.y), std::max(p.y, q.y));
        return p.x + static_cast<int64_t>(__int128(q.x - p.x) * (at - p.y) / (q.y - p.y));
    };
    Boundary b[2] = {{top, (top + 1) & 3, 1}, {top, (top + 3) & 3, 3}}; // forward and backward round the cycle
    const int64_t endRow = std::min<int64_t>(lastRow, plot.view.height - 1);
    for (int64_t row = std::max<int64_t>(firstRow, 0); row <= endRow; ++row) {
        const int64_t middle = row * 1024 + 512;
        int64_t xs[2];
        for (int s = 0; s < 2; ++s) {
            Boundary& e = b[s];
            while (e.to != bottom && middle > c[e.to].y) {
                e.from = e.to;
                e.to = (e.to + e.dir) & 3;
            }
            xs[s] = xAt(e, middle);
        }
        // The pixels whose middles the band covers; a band thinner than a pixel keeps the one
        // under its own middle, so a steep line has no holes.
        const int64_t lo = std::min(xs[0], xs[1]), hi = std::max(xs[0], xs[1]);
        const int64_t first = (lo + 511) >> 10, last = (hi - 512) >> 10;
        if (first <= last)
            plot.Span(row, first, last);
        else
            plot.Span(row, (lo + hi) / 2 >> 10, (lo + hi) / 2 >> 10);
    }
}

int32_t ClampPen(int32_t width)
{
    return std::clamp(width, 1, kMaxPenWidth);
}

// Whether any pixel of the view can lie on a circle of radius between inner and outer.
bool CircleMayTouchView(const PixelView& view, int64_t cx, int64_t cy, int64_t inner, int64_t outer)
{
    const double nearX = std::clamp<double>(double(cx), 0.0, view.width - 1.0);
    const double nearY = std::clamp<double>(double(cy), 0.0, view.height - 1.0);
    const double farX = std::max(std::fabs(double(cx)), std::fabs(double(cx) - (view.width - 1.0)));
    const double farY = std::max(std::fabs(double(cy)), std::fabs(double(cy) - (view.height - 1.0)));
    const double nearest = std::hypot(nearX - double(cx), nearY - double(cy));
    const double farthest = std::hypot(farX, farY);
    return double(outer) + 2.0 >= nearest && double(inner) - 2.0 <= farthest;
}

// The ring's span stepper: half-width of each row from the top of a circle downwards.
struct CircleStepper {
    int64_t q, x, d;
    explicit CircleStepper(int64_t radius) : q(radius), x(0), d(2 - 2 * radius) {}
    int64_t HalfWidth()
    {
        if (d < 0) {
            do {
                x += 1;
                d += 2 * x + 1;
            } while (d + q <= 0);
        }
        return x;
    }
    void NextRow()
    {
        if (d < 1 || d <= x) {
            x += 1;
            d += 2 + 2 * (x - (q - 1));
        } else {
            d += 3 - 2 * q;
        }
        q -= 1;
    }
};

} // namespace

GxDrawState::GxDrawState() = default;
GxDrawState::~GxDrawState() = default;

void GxDrawState::PushDrawState()
{
    if (m_depth >= kDrawStateStackDepth)
        return;
    m_stack[m_depth++] = m_v;
}

void GxDrawState::PopDrawState()
{
    if (m_depth <= 0)
        return;
    m_v = m_stack[--m_depth];
}

uint32_t GxDrawState::SetColor(uint32_t color)
{
    if (m_pixelMode == kPixelMode32)
        return SetForegroundIndex(static_cast<uint8_t>(color));
    return SetForegroundColor(color);
}

uint32_t GxDrawState::SetBackColor(uint32_t color)
{
    if (m_pixelMode == kPixelMode32)
        return SetBackgroundIndex(static_cast<uint8_t>(color));
    return SetBackgroundColor(color);
}

int32_t GxDrawState::SetPenWidth(int32_t width)
{
    return std::exchange(m_v.penWidth, width);
}

int32_t GxDrawState::SetPenShape(int32_t shape)
{
    return std::exchange(m_v.penShape, shape);
}

bool GxDrawState::SetFrameInside(bool inside)
{
    return std::exchange(m_v.frameInside, inside);
}

int32_t GxDrawState::SetFillMode(int32_t mode)
{
    return std::exchange(m_v.fillMode, mode);
}

uint32_t GxDrawState::SetForegroundColor(uint32_t color)
{
    m_v.forePacked = PackColor(color, m_pixelMode);
    return std::exchange(m_v.foreColor, color);
}

uint8_t GxDrawState::SetForegroundIndex(uint8_t index)
{
    return std::exchange(m_v.foreIndex, index);
}

uint32_t GxDrawState::SetBackgroundColor(uint32_t color)
{
    m_v.backPacked = PackColor(color, m_pixelMode);
    return std::exchange(m_v.backColor, color);
}

uint8_t GxDrawState::SetBackgroundIndex(uint8_t index)
{
    return std::exchange(m_v.backIndex, index);
}

void GxDrawState::MoveTo(int32_t x, int32_t y)
{
    m_v.currentX = x;
    m_v.currentY = y;
}

const int32_t* GxDrawState::PenMask(int32_t width)
{
    const int32_t w = ClampPen(width);
    std::unique_ptr<int32_t[]>& slot = m_penMasks[w - 1];
    if (slot)
        return slot.get();
    const int32_t r = (w + 1) / 2, e = r - 1;
    std::unique_ptr<int32_t[]> half(new (std::nothrow) int32_t[r]);
    std::unique_ptr<int32_t[]> rows(new (std::nothrow) int32_t[w]);
    if (!half || !rows)
        return nullptr;
    for (int32_t j = 0; j <= e; ++j)
        half[j] = static_cast<int32_t>(std::floor(std::sqrt(double(e * e - j * j)) + 0.5));
    // Mirror the quarter disc about its diagonal so it is symmetric.
    for (int32_t j = 0; j <= e; ++j) {
        const int32_t k = half[j];
        if (half[k] < j)
            half[k] = j;
    }
    if (w & 1) {
        for (int32_t d = 0; d <= e; ++d)
            rows[e + d] = rows[e - d] = half[d];
    } else {
        for (int32_t d = 0; d <= e; ++d)
            rows[w / 2 + d] = rows[w / 2 - 1 - d] = half[d];
    }
    slot = std::move(rows);
    return slot.get();
}

void GxDrawState::DrawDisc(const PixelView& image, int32_t x, int32_t y, int32_t width)
{
    const int32_t w = ClampPen(width);
    const int32_t* mask = PenMask(w);
    if (!mask)
        return;
    const Plotter plot{image, true, m_v.forePacked, m_v.foreIndex};
    const int64_t e = (w + 1) / 2 - 1, b = (w & 1) ? 0 : 1;
    for (int32_t i = 0; i < w; ++i)
        plot.Span(int64_t(y) - e - b + i, int64_t(x) - mask[i] - b, int64_t(x) + mask[i]);
}

void GxDrawState::DrawPoint(const PixelView& image, int32_t x, int32_t y)
{
    if (!IsDrawableView(image, 16) || image.bitsPerPixel != 16)
        return;
    if (m_v.penWidth < 2)
        Plotter{image, true, m_v.forePacked, m_v.foreIndex}.Pixel(x, y);
    else
        DrawDisc(image, x, y, m_v.penWidth);
}

void GxDrawState::DrawThickPolyline(const PixelView& image, const RasterPoint* points, int32_t count)
{
    const int32_t w = ClampPen(m_v.penWidth);
    if (m_v.penShape == 1) {
        for (int32_t i = 0; i < count; ++i)
            DrawDisc(image, points[i].x, points[i].y, w);
    }
    const Plotter plot{image, true, m_v.forePacked, m_v.foreIndex};
    for (int32_t i = 0; i + 1 < count; ++i)
        ThickSegment(plot, points[i].x, points[i].y, points[i + 1].x, points[i + 1].y, w);
}

void GxDrawState::DrawPolyline(const PixelView& image, const RasterPoint* points, int32_t count)
{
    if (!points || count <= 0 || !IsDrawableView(image, 16) || image.bitsPerPixel != 16)
        return;
    if (m_v.penWidth >= 2) {
        DrawThickPolyline(image, points, count);
        return;
    }
    const Plotter plot{image, true, m_v.forePacked, m_v.foreIndex};
    for (int32_t i = 0; i + 1 < count; ++i)
        ThinSegment(plot, points[i].x, points[i].y, points[i + 1].x, points[i + 1].y);
    plot.Pixel(points[count - 1].x, points[count - 1].y);
}

void GxDrawState::DrawLine(const PixelView& image, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    if (image.bitsPerPixel == 16) {
        const RasterPoint line[2] = {{x1, y1}, {x2, y2}};
        DrawPolyline(image, line, 2);
        return;
    }
    // Any other depth gets index bytes, one byte per pixel of the row.
    if (!IsDrawableView(image, 8))
        return;
    const Plotter plot{image, false, m_v.forePacked, m_v.foreIndex};
    if (m_v.penWidth >= 2) {
        ThickSegment(plot, x1, y1, x2, y2, ClampPen(m_v.penWidth));
    } else {
        ThinSegment(plot, x1, y1, x2, y2);
        plot.Pixel(x2, y2);
    }
}

void GxDrawState::LineTo(const PixelView& image, int32_t x, int32_t y)
{
    DrawLine(image, m_v.currentX, m_v.currentY, x, y);
    MoveTo(x, y);
}

void GxDrawState::DrawHLine(const PixelView& image, int32_t x1, int32_t x2, int32_t y)
{
    if (!IsDrawableView(image, 16) || image.bitsPerPixel != 16)
        return;
    Plotter{image, true, m_v.forePacked, m_v.foreIndex}.Span(y, std::min(x1, x2), std::max(x1, x2));
}

void GxDrawState::DrawVLine(const PixelView& image, int32_t x, int32_t y1, int32_t y2)
{
    if (!IsDrawableView(image, 16) || image.bitsPerPixel != 16 || x < 0 || x >= image.width)
        return;
    const Plotter plot{image, true, m_v.forePacked, m_v.foreIndex};
    const int64_t top = std::max<int64_t>(std::min(y1, y2), 0);
    const int64_t bottom = std::min<int64_t>(std::max(y1, y2), image.height - 1);
    for (int64_t y = top; y <= bottom; ++y)
        plot.Pixel(x, y);
}

void GxDrawState::DrawCircle(const PixelView& image, int32_t cx, int32_t cy, int32_t radius)
{
    if (!IsDrawableView(image, 16) || image.bitsPerPixel != 16)
        return;
    const Plotter plot{image, true, m_v.forePacked, m_v.foreIndex};
    const int64_t r = std::max(radius, 0);
    if (m_v.penWidth < 2) {
        if (!CircleMayTouchView(image, cx, cy, r, r))
            return;
        plot.Pixel(cx, cy + r);
        plot.Pixel(cx, cy - r);
        plot.Pixel(cx + r, cy);
        plot.Pixel(cx - r, cy);
        int64_t x = r, e = -r;
        const int64_t last = std::llround(double(r) * 0.707106781186595);
        for (int64_t y = 1; y <= last; ++y) {
            e += 2 * y - 1;
            if (e >= 0) {
                e += 2 - 2 * x;
                x -= 1;
            }
            plot.Pixel(cx + y, cy + x);
            plot.Pixel(cx - y, cy + x);
            plot.Pixel(cx + y, cy - x);
            plot.Pixel(cx - y, cy - x);
            plot.Pixel(cx + x, cy + y);
            plot.Pixel(cx - x, cy + y);
            plot.Pixel(cx + x, cy - y);
            plot.Pixel(cx - x, cy - y);
        }
        return;
    }
    const int32_t w = ClampPen(m_v.penWidth);
    const int64_t outerRadius = r + (w - 1) / 2;
    // A pen wider than the circle leaves no hole: the ring becomes a disc.
    const bool hasInner = outerRadius - w >= 0;
    const int64_t innerRadius = hasInner ? outerRadius - w : -1;
    if (!CircleMayTouchView(image, cx, cy, std::max<int64_t>(innerRadius, 0), outerRadius))
        return;
    CircleStepper outer(outerRadius);
    for (; outer.q > innerRadius; outer.NextRow()) {
        const int64_t x = outer.HalfWidth();
        plot.Span(cy - outer.q, cx - x, cx + x);
        if (outer.q > 0)
            plot.Span(cy + outer.q, cx - x, cx + x);
    }
    if (!hasInner)
        return;
    CircleStepper inner(innerRadius);
    for (; outer.q >= 0; outer.NextRow(), inner.NextRow()) {
        const int64_t xo = outer.HalfWidth(), xi = inner.HalfWidth();
        for (int64_t row : {cy - outer.q, cy + outer.q}) {
            plot.Span(row, cx - xo, cx - xi - 1);
            plot.Span(row, cx + xi + 1, cx + xo);
            if (outer.q == 0)
                break;
        }
    }
}

void GxDrawState::DrawRectangle(const PixelView& image, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    if (!IsDrawableView(image, 16) || image.bitsPerPixel != 16)
        return;
    const Plotter plot{image, true, m_v.forePacked, m_v.foreIndex};
    int64_t left = std::min(x1, x2), right = std::max(x1, x2);
    int64_t top = std::min(y1, y2), bottom = std::max(y1, y2);
    if (m_v.penWidth < 2) {
        plot.Span(top, left, right);
        if (top != bottom)
            plot.Span(bottom, left, right);
        for (int64_t y = std::max<int64_t>(top + 1, 0); y <= std::min<int64_t>(bottom - 1, image.height - 1); ++y) {
            plot.Pixel(left, y);
            plot.Pixel(right, y);
        }
        return;
    }
    const int64_t w = ClampPen(m_v.penWidth), m = w - 1;
    if (!m_v.frameInside) {
        left -= m / 2;
        top -= m / 2;
        right += m / 2;
        bottom += m / 2;
    }
    auto bar = [&](int64_t xa, int64_t ya, int64_t xb, int64_t yb) {
        for (int64_t y = std::max<int64_t>(ya, 0); y <= std::min<int64_t>(yb, image.height - 1); ++y)
            plot.Span(y, xa, xb);
    };
    if (left + m < right - w && top + m < bottom - w) {
        bar(left, top, right, top + m);
        bar(left, bottom - m, right, bottom);
        bar(left, top + w, left + m, bottom - w);
        bar(right - m, top + w, right, bottom - w);
    } else {
        bar(left, top, right, bottom);
    }
}

void GxDrawState::FillRectangle(const PixelView& image, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    if (!IsDrawableView(image, 16) || image.bitsPerPixel != 16 || m_v.fillMode == kFillNone)
        return;
    const int64_t left = std::max<int64_t>(std::min(x1, x2), 0);
    const int64_t right = std::min<int64_t>(std::max(x1, x2), image.width - 1);
    const int64_t top = std::max<int64_t>(std::min(y1, y2), 0);
    const int64_t bottom = std::min<int64_t>(std::max(y1, y2), image.height - 1);
    if (left > right || top > bottom)
        return;
    const uint16_t colour = m_v.backPacked;
    if (m_v.fillMode == kFillOpaque) {
        const Plotter plot{image, true, colour, m_v.backIndex};
        for (int64_t y = top; y <= bottom; ++y)
            plot.Span(y, left, right);
        return;
    }
    if (m_v.fillMode != kFillHalf)
        return;
    // Half and half: each channel halved by one shift, the mask dropping bits that would cross.
    const uint16_t mask = m_pixelMode == kPixelMode565 ? 0x7BEF : 0x3DEF;
    const uint16_t half = static_cast<uint16_t>((colour >> 1) & mask);
    for (int64_t y = top; y <= bottom; ++y) {
        uint16_t* row = reinterpret_cast<uint16_t*>(image.bits + y * int64_t(image.pitch));
        for (int64_t x = left; x <= right; ++x)
            row[x] = static_cast<uint16_t>(half + ((row[x] >> 1) & mask));
    }
}
