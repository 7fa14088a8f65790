// Rescaling: the Lanczos3 kernel, contribution lists and their edges, the design-screen cache,
// colour keys through the filter, and nearest-neighbour sampling.
#include "dibutils/ImageZoom.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Checks the rescaler against small in-memory images and hand-worked lists. Image16 owns 16-bit
// pixels with spare columns after each row and 64 spare values at the end, and lends them out
// through View, so a test can look for writes beyond the visible picture. The kernel and
// contribution-list tests call the maths directly, while the others run ZoomPixels or
// ResizePixelsNearest with a draw state. A view points into its image's vector, so the image has
// to outlive the call.
struct Image16 {
    Image16(int w, int h, uint16_t fill = 0, int extraPitch = 3)
        : width(w), height(h), stride(w + extraPitch), pixels(size_t(stride) * h + 64, fill)
    {
    }
    uint16_t& At(int x, int y) { return pixels[size_t(y) * stride + x]; }
    PixelView View()
    {
        return PixelView{reinterpret_cast<uint8_t*>(pixels.data()), width, height, stride * 2, 16, nullptr};
    }
    int width, height, stride;
    std::vector<uint16_t> pixels;
};

// Packs one grey level as 565 by dropping low bits: 128 gives red 16, green 32 and blue 16.
uint16_t Grey565(int v)
{
    return uint16_t((v >> 3) << 11 | (v >> 2) << 5 | v >> 3);
}

} // namespace

TEST(ImageZoom, Lanczos3KernelValues)
{
    EXPECT_DOUBLE_EQ(Lanczos3Filter(0.0), 1.0);
    EXPECT_NEAR(Lanczos3Filter(1.0), 0.0, 1e-9);
    EXPECT_NEAR(Lanczos3Filter(2.0), 0.0, 1e-9);
    EXPECT_EQ(Lanczos3Filter(3.0), 0.0);
    EXPECT_EQ(Lanczos3Filter(-4.5), 0.0);
    EXPECT_DOUBLE_EQ(Lanczos3Filter(-1.5), Lanczos3Filter(1.5));
    // sinc(0.5) x sinc(1/6) = (2 / pi) x (sin(pi / 6) x 6 / pi)
    const double pi = 3.14159265359;
    // Works out to about 0.6366 x 0.9549 = 0.608.
    EXPECT_NEAR(Lanczos3Filter(0.5), (2 / pi) * (0.5 * 6 / pi), 1e-9);
    // Between 1 and 2 the first sinc is negative and the second still positive, about -0.212 x
    // 0.637 = -0.135, so weights can be negative.
    EXPECT_LT(Lanczos3Filter(1.5), 0.0);
}

TEST(ImageZoom, ContributorCountsAndWeightsForEnlargingAndReducing)
{
    struct Case {
        int32_t from, to, n;
    };
    // The expected n agrees with 2 x 3 + 1 = 7 when the size grows or stays. Reducing widens the
    // reach by 1 / scale: 800 to 400 gives 2 x 6 + 1 = 13, and 1024 to 800 gives 2 x 3.84 + 1 =
    // 8.68, cut to 8.
    for (const Case& c : {Case{800, 1024, 7}, Case{550, 768, 7}, Case{1024, 800, 8}, Case{800, 400, 13}, Case{10, 10, 7}}) {
        ContributionList list;
        ASSERT_TRUE(MakeContributionList(c.from, c.to, double(c.to) / c.from, Lanczos3Filter, 3.0, list));
        EXPECT_EQ(list.n, c.n) << c.from << " -> " << c.to;
        ASSERT_EQ(list.count.size(), size_t(c.to));
        for (int32_t i = 0; i < c.to; ++i) {
            ASSERT_GE(list.count[size_t(i)], 1);
            ASSERT_LE(list.count[size_t(i)], list.n);
            double sum = 0;
            for (int32_t k = 0; k < list.count[size_t(i)]; ++k) {
                // Each position owns a block of n slots, but just its first count[i] entries are
                // checked, as a position may use fewer.
                const int32_t index = list.index[size_t(i) * list.n + k];
                ASSERT_GE(index, 0);
                ASSERT_LT(index, c.from);
                sum += list.weight[size_t(i) * list.n + k];
            }
            // The sum decides the brightness of a flat area. The tolerance accepts sums slightly
            // off 1, since samples of this kernel need not add up to exactly 1.
            EXPECT_NEAR(sum, 1.0, 0.03) << c.from << " -> " << c.to << " at " << i;
        }
    }
}

TEST(ImageZoom, ContributorsMirrorAtTheEdgesAndStayInsideNarrowSources)
{
    ContributionList list;
    ASSERT_TRUE(MakeContributionList(800, 1024, 1.28, Lanczos3Filter, 3.0, list));
    // Position 0 is centred on column 0: columns -3..3 mirror to 3, 2, 1, 0, 1, 2, 3.
    ASSERT_EQ(list.count[0], 7);
    EXPECT_EQ(std::vector<int32_t>(list.index.begin(), list.index.begin() + 7), (std::vector<int32_t>{3, 2, 1, 0, 1, 2, 3}));
    // Slot 3 is column 0 itself, at distance 0 from the centre, where the kernel is 1.
    EXPECT_FLOAT_EQ(list.weight[3], 1.0f);

    // The far edge: j >= size maps to 2 x size - j - 1.
    ContributionList same;
    ASSERT_TRUE(MakeContributionList(10, 10, 1.0, Lanczos3Filter, 3.0, same));
    const size_t last = size_t(9) * same.n;
    // Position 9 reaches columns 6 to 12. Columns 10, 11 and 12 map to 9, 8 and 7, so the last
    // column appears twice, whereas the near edge does not repeat column 0.
    EXPECT_EQ(std::vector<int32_t>(same.index.begin() + last, same.index.begin() + last + same.count[9]),
              (std::vector<int32_t>{6, 7, 8, 9, 9, 8, 7}));

    // With one or two columns a single mirroring is not enough: column -3 becomes 3, still
    // outside. The indices must be inside the source even then.
    for (int32_t from : {1, 2}) {
        ContributionList narrow;
        ASSERT_TRUE(MakeContributionList(from, 9, 9.0 / from, Lanczos3Filter, 3.0, narrow));
        for (size_t i = 0; i < narrow.count.size(); ++i)
            for (int32_t k = 0; k < narrow.count[i]; ++k) {
                EXPECT_GE(narrow.index[i * narrow.n + k], 0);
                EXPECT_LT(narrow.index[i * narrow.n + k], from);
            }
    }
}

TEST(ImageZoom, ListsForImpossibleSizesAreRefused)
{
    ContributionList list;
    EXPECT_FALSE(MakeContributionList(0, 10, 1.0, Lanczos3Filter, 3.0, list));
    EXPECT_FALSE(MakeContributionList(10, 0, 0.0, Lanczos3Filter, 3.0, list));
    EXPECT_FALSE(MakeContributionList(-5, 10, -2.0, Lanczos3Filter, 3.0, list));
    EXPECT_FALSE(MakeContributionList(10, 10, NAN, Lanczos3Filter, 3.0, list));
    EXPECT_FALSE(MakeContributionList(10, 10, 1.0, nullptr, 3.0, list));
    // At this scale the reach would be 3 / 1e-12 columns, far beyond a 32-bit count, so a
    // positive, finite scale can still be refused.
    EXPECT_FALSE(MakeContributionList(10, 10, 1e-12, Lanczos3Filter, 3.0, list));
    // The same list went through every refused call, so none of them left entries behind.
    EXPECT_TRUE(list.count.empty());

    GxDrawState pen;
    Image16 src(4, 4), dst(4, 4, 0x1234);
    EXPECT_FALSE(ZoomPixels(src.View(), Lanczos3Filter, 3.0, 0, 4, dst.View(), kPixelMode565, pen));
    EXPECT_FALSE(ZoomPixels(src.View(), Lanczos3Filter, 3.0, 4, -1, dst.View(), kPixelMode565, pen));
    EXPECT_EQ(dst.At(0, 0), 0x1234);
}

TEST(ImageZoom, FlatColourStaysFlatAndKeyedPixelsStayKeyed)
{
    for (int32_t mode : {kPixelMode565, kPixelMode555}) {
        // These are the values ColorKeyForMode gives for the two modes.
        const uint16_t key = mode == kPixelMode565 ? 0xF81F : 0x7C1F;
        const uint16_t grey = mode == kPixelMode565 ? Grey565(128) : uint16_t(16 << 10 | 16 << 5 | 16);
        Image16 src(20, 15, grey);
        src.At(5, 5) = key;
        src.At(19, 14) = key;
        Image16 dst(37, 29, 0);
        GxDrawState pen;
        ASSERT_TRUE(ZoomPixels(src.View(), Lanczos3Filter, 3.0, 37, 29, dst.View(), mode, pen));
        for (int y = 0; y < 29; ++y)
            for (int x = 0; x < 37; ++x) {
                // The source pixel under a destination pixel, by truncation. Source column 5
                // covers x = 10 and 11, and row 5 covers y = 10 and 11, so that key fills a 2 x 2
                // block; the corner key covers just (36, 28).
                const int sx = x * 20 / 37, sy = y * 15 / 29;
                const bool keyed = (sx == 5 && sy == 5) || (sx == 19 && sy == 14);
                const uint16_t v = dst.At(x, y);
                if (keyed) {
                    ASSERT_EQ(v, key) << x << "," << y;
                    continue;
                }
                // A filtered colour that landed on the key would turn into a hole when the image
                // is copied transparently.
                ASSERT_NE(v, key);
                // Far from the keyed pixels the flat grey comes back within rounding.
                if (std::abs(sx - 5) > 3 || std::abs(sy - 5) > 3) {
                    if (std::abs(sx - 19) > 3 || std::abs(sy - 14) > 3) {
                        const int blue = v & 31;
                        EXPECT_NEAR(blue, 16, 1) << x << "," << y;
                    }
                }
            }
    }
}

TEST(ImageZoom, DesignScreenListsAreBuiltOnceAndReused)
{
    PrepareScreenZoom(1024, 768, 3.0);
    Image16 src(800, 550, Grey565(200), 0);
    Image16 dst(1024, 768, 0, 0);
    GxDrawState pen;
    // Read after PrepareScreenZoom, so the lists it builds are not counted. The counter runs from
    // the start of the process, which is why differences are compared.
    const uint64_t before = ContributionListsBuilt();
    ASSERT_TRUE(ZoomPixels(src.View(), Lanczos3Filter, 3.0, 1024, 768, dst.View(), kPixelMode565, pen));
    EXPECT_EQ(ContributionListsBuilt(), before);
    EXPECT_NEAR((dst.At(500, 400) >> 11) & 31, 200 >> 3, 1);

    // Any other size builds its own lists.
    Image16 other(640, 480, 0, 0);
    ASSERT_TRUE(ZoomPixels(src.View(), Lanczos3Filter, 3.0, 640, 480, other.View(), kPixelMode565, pen));
    // Two more lists, one for each axis.
    EXPECT_EQ(ContributionListsBuilt(), before + 2);
}

TEST(ImageZoom, EightBitSourcesAreDrawnThroughThePen)
{
    std::vector<uint16_t> palette(256, 0);
    palette[3] = 0x07E0; // green in 565
    std::vector<uint8_t> indices(6 * 6, 3);
    PixelView src{indices.data(), 6, 6, 6, 8, palette.data()};
    Image16 dst(9, 9, 0);
    GxDrawState pen;
    pen.SetPixelMode(kPixelMode565);
    ASSERT_TRUE(ZoomPixels(src, Lanczos3Filter, 3.0, 9, 9, dst.View(), kPixelMode565, pen));
    const uint16_t centre = dst.At(4, 4);
    EXPECT_EQ(centre >> 11, 0);
    // Palette green unpacks to 252 of 255; the margin of 2 leaves room for rounding in the filter.
    EXPECT_NEAR((centre >> 5) & 63, 63, 2);
    EXPECT_EQ(centre & 31, 0);
    // The pen is left with the last pixel's colour.
    EXPECT_EQ(pen.Values().forePacked, dst.At(8, 8));

    // Without a palette the indices have no colours, so the call must refuse.
    src.palette = nullptr;
    EXPECT_FALSE(ZoomPixels(src, Lanczos3Filter, 3.0, 9, 9, dst.View(), kPixelMode565, pen));
}

TEST(ImageZoom, NothingIsWrittenOutsideASmallerDestinationOrIn32BitMode)
{
    Image16 src(10, 10, Grey565(100));
    Image16 dst(5, 5, 0xAAAA, 4);
    GxDrawState pen;
    // The 30 x 30 result is larger than the 5 x 5 view and has to be clipped to it.
    ASSERT_TRUE(ZoomPixels(src.View(), Lanczos3Filter, 3.0, 30, 30, dst.View(), kPixelMode565, pen));
    for (int y = 0; y < 5; ++y)
        for (int x = 5; x < dst.stride; ++x)
            ASSERT_EQ(dst.At(x, y), 0xAAAA);
    // Covers the 64 spare values that follow the fifth row.
    for (size_t i = size_t(dst.stride) * 5; i < dst.pixels.size(); ++i)
        ASSERT_EQ(dst.pixels[i], 0xAAAA);

    Image16 untouched(5, 5, 0xAAAA);
    EXPECT_FALSE(ZoomPixels(src.View(), Lanczos3Filter, 3.0, 5, 5, untouched.View(), kPixelMode32, pen));
    EXPECT_EQ(untouched.At(2, 2), 0xAAAA);
    // An 8-bit destination cannot take 16-bit pixels.
    std::vector<uint8_t> bytes(25, 0);
    EXPECT_FALSE(ZoomPixels(src.View(), Lanczos3Filter, 3.0, 5, 5, PixelView{bytes.data(), 5, 5, 5, 8, nullptr},
                            kPixelMode565, pen));
}

TEST(ImageZoom, NearestNeighbourStepping)
{
    // The step is 4 / 8 = 0.5 and halves round up: 0.5 gives 1 and 2.5 gives 3. The last position,
    // 3.5, would give 4 and is held at column 3.
    EXPECT_EQ(NearestSamples(4, 8), (std::vector<int32_t>{0, 1, 1, 2, 2, 3, 3, 3}));
    EXPECT_EQ(NearestSamples(8, 4), (std::vector<int32_t>{0, 2, 4, 6}));
    EXPECT_EQ(NearestSamples(5, 5), (std::vector<int32_t>{0, 1, 2, 3, 4}));
    EXPECT_EQ(NearestSamples(1, 3), (std::vector<int32_t>{0, 0, 0}));
    EXPECT_TRUE(NearestSamples(0, 3).empty());
    EXPECT_TRUE(NearestSamples(3, -1).empty());
}

TEST(ImageZoom, NearestResizeCopiesEveryDepth)
{
    GxDrawState pen;
    pen.SetPixelMode(kPixelMode565);
    // 8-bit: exact index bytes.
    std::vector<uint8_t> src8 = {1, 2, 3, 4, 5, 6, 7, 8};
    std::vector<uint8_t> dst8(8 * 2, 0);
    ASSERT_TRUE(ResizePixelsNearest(PixelView{src8.data(), 4, 2, 4, 8, nullptr}, PixelView{dst8.data(), 8, 2, 8, 8, nullptr},
                                    kPixelMode565, pen));
    EXPECT_EQ(dst8, (std::vector<uint8_t>{1, 2, 2, 3, 3, 4, 4, 4, 5, 6, 6, 7, 7, 8, 8, 8}));

    // 16-bit: drawn through the pen, which reproduces 565 pixels exactly.
    Image16 src(8, 1);
    // Gives every column a different value, so sampling the wrong column shows up.
    for (int x = 0; x < 8; ++x)
        src.At(x, 0) = uint16_t(0x1111 * x + 0x0841);
    Image16 dst(4, 1);
    ASSERT_TRUE(ResizePixelsNearest(src.View(), dst.View(), kPixelMode565, pen));
    for (int x = 0; x < 4; ++x)
        EXPECT_EQ(dst.At(x, 0), src.At(2 * x, 0));

    // 32-bit: whole pixels.
    std::vector<uint32_t> src32 = {0x11223344, 0x55667788};
    std::vector<uint32_t> dst32(4, 0);
    ASSERT_TRUE(ResizePixelsNearest(PixelView{reinterpret_cast<uint8_t*>(src32.data()), 2, 1, 8, 32, nullptr},
                                    PixelView{reinterpret_cast<uint8_t*>(dst32.data()), 4, 1, 16, 32, nullptr},
                                    kPixelMode32, pen));
    EXPECT_EQ(dst32, (std::vector<uint32_t>{0x11223344, 0x55667788, 0x55667788, 0x55667788})); // samples 0, 1, 1, 1

    // Source and destination depths differ, 16 against 8 bits, so nothing can be copied.
    EXPECT_FALSE(ResizePixelsNearest(src.View(), PixelView{dst8.data(), 8, 2, 8, 8, nullptr}, kPixelMode565, pen));
}
