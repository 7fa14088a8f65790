// Filtered rescaling after Schumacher's scheme: per-axis contribution lists, a horizontal and a
// vertical pass around each pixel, colour-keyed pixels kept; and nearest-neighbour resizing.
#include "dibutils/ImageZoom.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

constexpr double kPi = 3.14159265359;
// Contribution entries one list may hold; far more than any screen needs.
constexpr int64_t kMaxListEntries = int64_t(1) << 26;
constexpr int32_t kDesignWidth = 800;
constexpr int32_t kDesignHeight = 550;

// Lists from the 800 by 550 design size to one screen size, made with the Lanczos filter. They
// serve a zoom only if its filter and support match exactly; each axis is then matched by itself.
struct ScreenZoomCache {
    int32_t width = 0;
    int32_t height = 0;
    double support = 0;
    ContributionList x;
    ContributionList y;
};
// ZoomPixels holds plain pointers into this during a call, so it must not be replaced or released
// meanwhile.
std::unique_ptr<ScreenZoomCache> g_screenZoom;
uint64_t g_listsBuilt = 0;

double Sinc(double x)
{
    // The limit at zero is 1; the division below would be 0 / 0.
    if (x == 0.0)
        return 1.0;
    x *= kPi;
    return std::sin(x) / x;
}

struct Rgb {
    double r = 0, g = 0, b = 0;
};

// Channels expanded to 8 bits: 555 channels x 8; 565 red and blue x 8, green x 4.
void Expand(uint16_t p, bool is565, int32_t& r, int32_t& g, int32_t& b)
{
    // White in 565 becomes 248, 252, 248, since the low bits are filled with zeros. Blue sits in
    // the same bits in both formats.
    if (is565) {
        r = ((p >> 11) & 31) * 8;
        g = ((p >> 5) & 63) * 4;
    } else {
        r = ((p >> 10) & 31) * 8;
        g = ((p >> 5) & 31) * 8;
    }
    b = (p & 31) * 8;
}

// ZoomPixels adds a row sum and a column sum, each weighted to about 1 in total, so the result is
// halved: 240 from both gives 480 and then 240. The filter has negative lobes, so a sum can fall
// below 0 or above the channel's range.
int32_t HalveAndClamp(double sum)
{
    const double v = std::clamp(sum * 0.5, 0.0, 255.0);
    return static_cast<int32_t>(v);
}

const uint16_t* Row16(const PixelView& v, int64_t y)
{
    return reinterpret_cast<const uint16_t*>(v.bits + y * int64_t(v.pitch));
}

// The list for one axis: the cached design-screen list when it fits, else one made here.
const ContributionList* AxisList(int32_t source, int32_t dest, int32_t design, bool cached, ZoomFilter filter,
                                 double support, const ContributionList* cache, ContributionList& own)
{
    // The caller's own list stays unused here; otherwise the returned pointer refers to it, so it
    // must live as long as the result.
    if (cached && source == design && cache)
        return cache;
    if (!MakeContributionList(source, dest, double(dest) / double(source), filter, support, own))
        return nullptr;
    return &own;
}

} // namespace

double Lanczos3Filter(double t)
{
    // The filter is symmetric, so one side is enough.
    if (t < 0)
        t = -t;
    if (t < 3.0)
        return Sinc(t) * Sinc(t / 3.0);
    return 0.0;
}

bool MakeContributionList(int32_t sourceSize, int32_t destSize, double scale, ZoomFilter filter, double support,
                          ContributionList& out)
{
    // Clearing first means a refused request leaves an empty list, not an old one. On success,
    // destination pixel i owns the entries from i * n up to i * n + count[i].
    out = ContributionList{};
    if (sourceSize <= 0 || destSize <= 0 || !filter || !std::isfinite(scale) || scale <= 0 ||
        !std::isfinite(support) || support <= 0)
        return false;
    const bool enlarging = scale >= 1.0;
    // When shrinking, the filter is stretched to cover all source pixels that merge: support 3 at
    // scale 0.5 reaches 6 pixels each way and n is 13, against 3 and 7 when enlarging.
    const double width = enlarging ? support : support / scale;
    const double entries = 2.0 * width + 1.0;
    // Checked in floating point before the cast and the allocations, so a tiny scale cannot
    // overflow either.
    if (!std::isfinite(entries) || entries * double(destSize) > double(kMaxListEntries))
        return false;
    // Truncation loses nothing: an interval of length 2 * width holds at most floor(2 * width) + 1
    // whole numbers. The count < n test below guards against rounding at the ends.
    const int32_t n = static_cast<int32_t>(entries);
    out.n = n;
    out.count.assign(size_t(destSize), 0);
    out.index.assign(size_t(destSize) * size_t(n), 0);
    out.weight.assign(size_t(destSize) * size_t(n), 0.0f);
    for (int32_t i = 0; i < destSize; ++i) {
        // At scale 2 pixel 3 has its centre at 1.5, so with support 3 it takes source pixels -1 to
        // 4, six of the seven slots.
        const double centre = i / scale;
        const int64_t left = static_cast<int64_t>(std::ceil(centre - width));
        const int64_t right = static_cast<int64_t>(std::floor(centre + width));
        int32_t& count = out.count[size_t(i)];
        for (int64_t j = left; j <= right && count < n; ++j) {
            const double t = centre - double(j);
            // A stretched filter sees 1 / scale times as many samples, so each weight is
            // multiplied by scale to keep their total near 1.
            const double w = enlarging ? filter(t) : filter(t * scale) * scale;
            // Mirror at the edges; a source narrower than the filter's reach would mirror past
            // the opposite edge, so the index is kept inside the source.
            int64_t k = j < 0 ? -j : (j >= sourceSize ? 2 * int64_t(sourceSize) - j - 1 : j);
            // With a source of two pixels, j = -3 mirrors to 3 and is brought back to 1.
            k = std::clamp<int64_t>(k, 0, sourceSize - 1);
            const size_t at = size_t(i) * size_t(n) + size_t(count);
            out.index[at] = static_cast<int32_t>(k);
            out.weight[at] = static_cast<float>(w);
            ++count;
        }
    }
    ++g_listsBuilt;
    return true;
}

void PrepareScreenZoom(int32_t screenWidth, int32_t screenHeight, double support)
{
    auto cache = std::make_unique<ScreenZoomCache>();
    cache->width = screenWidth;
    cache->height = screenHeight;
    cache->support = support;
    // The factor 0.00125 is 1 / 800, the design width: a 1024-pixel screen gives 1.28.
    if (!MakeContributionList(kDesignWidth, screenWidth, screenWidth * 0.00125, Lanczos3Filter, support, cache->x) ||
        !MakeContributionList(kDesignHeight, screenHeight, screenHeight / double(kDesignHeight), Lanczos3Filter,
                              support, cache->y)) {
        // If either axis fails the earlier cache goes as well, so later zooms make their own
        // lists.
        g_screenZoom.reset();
        return;
    }
    g_screenZoom = std::move(cache);
}

void ReleaseScreenZoom()
{
    g_screenZoom.reset();
}

uint64_t ContributionListsBuilt()
{
    return g_listsBuilt;
}

// Each result is the halved sum of a weighted run along its source row and another along its
// source column, with no intermediate image. Refusals come before the first write. For 8-bit
// sources the pixels go through pen, whose pixel mode must agree with the destination and whose
// width should be 1, as wider points are discs; its colour is left changed.
bool ZoomPixels(const PixelView& source, ZoomFilter filter, double support, int32_t newWidth, int32_t newHeight,
                const PixelView& dest, int32_t pixelMode, GxDrawState& pen)
{
    if (newWidth <= 0 || newHeight <= 0 || !filter)
        return false;
    const bool eightBit = source.bitsPerPixel == 8;
    if (!eightBit && source.bitsPerPixel != 16)
        return false;
    if (!IsDrawableView(source, source.bitsPerPixel) || (eightBit && !source.palette))
        return false;
    if (!IsDrawableView(dest, 16) || dest.bitsPerPixel != 16)
        return false;
    if (!eightBit && pixelMode != kPixelMode555 && pixelMode != kPixelMode565)
        return false;

    const ScreenZoomCache* cache = g_screenZoom.get();
    const bool cacheFits = cache && filter == Lanczos3Filter && cache->support == support;
    ContributionList ownX, ownY;
    const ContributionList* lx = AxisList(source.width, newWidth, kDesignWidth, cacheFits && newWidth == cache->width,
                                          filter, support, cache ? &cache->x : nullptr, ownX);
    const ContributionList* ly = AxisList(source.height, newHeight, kDesignHeight,
                                          cacheFits && newHeight == cache->height, filter, support,
                                          cache ? &cache->y : nullptr, ownY);
    if (!lx || !ly)
        return false;

    const bool is565 = pixelMode == kPixelMode565;
    // Full red and blue without green, in the format of the pixels.
    const uint16_t key = is565 ? 0xF81F : 0x7C1F;
    // A 16-bit pixel, or an index through the palette, expanded to 8-bit channels.
    auto channels = [&](int64_t x, int64_t y, int32_t& r, int32_t& g, int32_t& b, bool& keyed) {
        uint16_t p;
        if (eightBit) {
            p = source.palette[source.bits[y * int64_t(source.pitch) + x]];
            keyed = false;
        } else {
            p = Row16(source, y)[x];
            keyed = p == key;
        }
        Expand(p, is565, r, g, b);
    };

    // Sampling still follows newWidth and newHeight, so a smaller destination shows the top left
    // part of the zoom, not a smaller zoom.
    const int32_t width = std::min(newWidth, dest.width), height = std::min(newHeight, dest.height);
    for (int32_t y = 0; y < height; ++y) {
        const int64_t sy = int64_t(y) * source.height / newHeight;
        uint16_t* out = reinterpret_cast<uint16_t*>(dest.bits + int64_t(y) * dest.pitch);
        for (int32_t x = 0; x < width; ++x) {
            const int64_t sx = int64_t(x) * source.width / newWidth;
            int32_t r, g, b;
            bool keyed;
            channels(sx, sy, r, g, b, keyed);
            // The nearest source pixel alone decides transparency, so keyed areas keep hard edges.
            // This must come before the loops, which reuse keyed for their neighbours.
            if (keyed) {
                out[x] = key;
                continue;
            }
            double sr = 0, sg = 0, sb = 0;
            const size_t hx = size_t(x) * size_t(lx->n);
            for (int32_t c = 0; c < lx->count[size_t(x)]; ++c) {
                channels(lx->index[hx + c], sy, r, g, b, keyed);
                // Leaving out keyed neighbours keeps the key colour from bleeding into the
                // picture.
                if (keyed)
                    continue;
                const double w = lx->weight[hx + c];
                sr += r * w;
                sg += g * w;
                sb += b * w;
            }
            const size_t vy = size_t(y) * size_t(ly->n);
            for (int32_t c = 0; c < ly->count[size_t(y)]; ++c) {
                channels(sx, ly->index[vy + c], r, g, b, keyed);
                if (keyed)
                    continue;
                const double w = ly->weight[vy + c];
                sr += r * w;
                sg += g * w;
                sb += b * w;
            }
            const int32_t fr = HalveAndClamp(sr), fg = HalveAndClamp(sg), fb = HalveAndClamp(sb);
            if (eightBit) {
                pen.SetColor(uint32_t(fr) | uint32_t(fg) << 8 | uint32_t(fb) << 16);
                pen.DrawPoint(dest, x, y);
            } else if (is565) {
                // The clamp to 255 keeps each channel within its field: 255 >> 3 is 31 and 255 >>
                // 2 is 63.
                out[x] = static_cast<uint16_t>((fr >> 3) << 11 | (fg >> 2) << 5 | fb >> 3);
            } else {
                out[x] = static_cast<uint16_t>((fr >> 3) << 10 | (fg >> 3) << 5 | fb >> 3);
            }
        }
    }
    return true;
}

std::vector<int32_t> NearestSamples(int32_t sourceSize, int32_t destSize)
{
    std::vector<int32_t> samples;
    if (sourceSize <= 0 || destSize <= 0)
        return samples;
    samples.reserve(size_t(destSize));
    const int64_t s = sourceSize, d = destSize;
    // An integer error walk: the source position advances while e is not negative. For 4 to 2, e
    // starts at 6, falls twice to -2 as the position reaches 2, and the samples are 0 and 2.
    int64_t e = 2 * s - d, at = 0;
    for (int64_t i = 0; i < d; ++i) {
        // The position can step past the end: for 2 to 4 it reaches 2 before the last sample, and
        // the limit makes the result 0, 1, 1, 1.
        samples.push_back(static_cast<int32_t>(std::min(at, s - 1)));
        while (e >= 0) {
            e -= 2 * d;
            ++at;
        }
        e += 2 * s;
    }
    return samples;
}

bool ResizePixelsNearest(const PixelView& source, const PixelView& dest, int32_t pixelMode, GxDrawState& pen)
{
    const int32_t bpp = source.bitsPerPixel;
    if ((bpp != 8 && bpp != 16 && bpp != 32) || dest.bitsPerPixel != bpp || !IsDrawableView(source, bpp) ||
        !IsDrawableView(dest, bpp))
        return false;
    const std::vector<int32_t> cols = NearestSamples(source.width, dest.width);
    const std::vector<int32_t> rows = NearestSamples(source.height, dest.height);
    // 16-bit pixels in a known mode are unpacked and drawn through the pen, with the same needs on
    // its mode and width as in ZoomPixels; the rest are copied byte for byte.
    const bool drawn = bpp == 16 && (pixelMode == kPixelMode555 || pixelMode == kPixelMode565);
    const size_t bytes = size_t(bpp / 8);
    for (int32_t y = 0; y < dest.height; ++y) {
        const uint8_t* in = source.bits + int64_t(rows[size_t(y)]) * source.pitch;
        uint8_t* out = dest.bits + int64_t(y) * dest.pitch;
        for (int32_t x = 0; x < dest.width; ++x) {
            const uint8_t* p = in + size_t(cols[size_t(x)]) * bytes;
            if (drawn) {
                pen.SetColor(UnpackColor(*reinterpret_cast<const uint16_t*>(p), pixelMode));
                pen.DrawPoint(dest, x, y);
            } else {
                std::copy_n(p, bytes, out + size_t(x) * bytes);
            }
        }
    }
    return true;
}
