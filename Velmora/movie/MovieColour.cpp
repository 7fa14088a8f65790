// The colour tables of the transform-coded frames.
#include "Velmora/movie/MovieColour.h"

#include <algorithm>

#include "Velmora/movie/MoviePlayer.h"

namespace {

// Prepares the sums and lookups that turn luma and colour difference samples into packed pixels.
// BuildMovieColourTables returns at once while the recorded format and brightness still match;
// otherwise it fills method A's tables through PackColourA, method B's lane tables directly and
// the saturation tables through Saturation. Pixel output then only adds and looks up entries, so
// the build has to come before a frame is converted.
struct Field {
    int32_t bits, shift;
};

int32_t Truncated(int32_t v, int32_t bits)
{
    const int32_t t = v / (1 << (8 - bits));
    return std::clamp(t, 1 - (1 << bits), (1 << bits) - 1);
}

// Halves round away from zero: with 5 bits, 20 gives (20 + 4) / 8 = 3 and -20 gives -3. The clamp
// matters at the top, where 255 gives 259 / 8 = 32, one more than the field holds. The shift by 7
// - bits requires bits to be at most 7.
int32_t Rounded(int32_t v, int32_t bits)
{
    const int32_t half = 1 << (7 - bits), r = (v >= 0 ? v + half : v - half) / (1 << (8 - bits));
    return std::clamp(r, 1 - (1 << bits), (1 << bits) - 1);
}

// [x]: 16.16 fixed point to the nearest whole number.
int32_t Fixed(int32_t x) { return (x + 32768) >> 16; }

int32_t SignedIndex(int32_t i) { return i < 64 ? 2 * i + 1 : 2 * i + 1 - 256; }

uint32_t Saturation(int32_t value, Field f, int32_t brightness, bool twoPixels)
{
    const int32_t w = std::clamp(value * brightness / 100, 0, 255);
    // For w = 100 and 5 bits the low half gets 104 >> 3 = 13 and the high half 100 >> 3 = 12, so
    // the two pixels straddle the exact 12.5.
    uint32_t e = static_cast<uint32_t>(std::min((w + (1 << (7 - f.bits))) >> (8 - f.bits), (1 << f.bits) - 1)) << f.shift;
    if (twoPixels)
        e |= static_cast<uint32_t>(w >> (8 - f.bits)) << (f.shift + 16);
    return e;
}

} // namespace

uint32_t PackColourA(int32_t red, int32_t green, int32_t blue, const MovieControl& c)
{
    const Field fields[6] = {{c.blueBits, c.blueShift},       {c.greenBits, c.greenShift},       {c.redBits, c.redShift},
                             {c.blueBits, c.blueShift + 16}, {c.greenBits, c.greenShift + 16}, {c.redBits, c.redShift + 16}};
    const int32_t values[6] = {Rounded(blue, c.blueBits),    Rounded(green, c.greenBits),    Rounded(red, c.redBits),
                               Truncated(blue, c.blueBits), Truncated(green, c.greenBits), Truncated(red, c.redBits)};
    uint32_t entry = 0;
    for (int32_t k = 0; k < 6; ++k) {
        // A blue of -3 in 5 bits is stored as 29, and the borrow takes 32 when green starts at bit
        // 5, so the entry is worth -3 and a luma field of 10 added later gives 7.
        entry += (static_cast<uint32_t>(values[k]) & ((1u << fields[k].bits) - 1)) << fields[k].shift;
        if (values[k] < 0 && k < 5)
            entry -= 1u << fields[k + 1].shift;
    }
    return entry;
}

void BuildMovieColourTables(MovieColourTables& t, const MovieControl& c)
{
    // A setting that affects the tables must appear both here and in the assignments at the end,
    // or changing it would leave stale tables.
    if (t.brightness == c.brightness && t.redBits == c.redBits && t.greenBits == c.greenBits && t.blueBits == c.blueBits &&
        t.redShift == c.redShift && t.greenShift == c.greenShift && t.blueShift == c.blueShift && t.bitsPerPixel == c.bitsPerPixel)
        return;
    for (int32_t i = 0; i < 128; ++i) {
        const int32_t v = SignedIndex(i);
        t.lumaA[i] = PackColourA(v + 128, v + 128, v + 128, c);
        t.blueA[i] = PackColourA(0, Fixed(v * -22550), Fixed(v * 116129), c);
        t.redA[i] = PackColourA(Fixed(v * 91881), Fixed(v * -46799), 0, c);
    }
    for (int32_t v = -256; v < 256; ++v) {
        const int32_t a = std::clamp(v, -64, 63);
        const double h = a + 0.5;
        auto lane = [](double x) { return static_cast<uint32_t>(static_cast<int32_t>(x)) & 511; };
        const uint32_t at = LaneIndex(v);
        // The factor is 2^23 + 2^11 + 1, so one product adds a to all three lanes. The constant
        // starts them at 145, 123 and 169, which keeps each positive down to a = -64. Unused bits
        // above the blue and green lanes catch the carries of wrapped negative entries.
        t.lumaB[at] = static_cast<uint32_t>(static_cast<int64_t>(a) * 8390657 + 1216600233);
        t.blueB[at] = (lane(0.5 - 0.3441 * h) << 11) + lane(1.772 * h + 0.5);
        t.redB[at] = ((lane(1.402 * h + 0.5) << 12) + lane(0.5 - 0.7141 * h)) << 11;
    }
    const bool twoPixels = c.bitsPerPixel <= 16;
    for (int32_t i = 0; i < 512; ++i) {
        const int32_t j = i < 384 ? i : i - 512;
        t.saturationRed[i] = Saturation(-177 + 2 * j, {c.redBits, c.redShift}, c.brightness, twoPixels);
        t.saturationGreen[i] = Saturation(-133 + 2 * j, {c.greenBits, c.greenShift}, c.brightness, twoPixels);
        t.saturationBlue[i] = Saturation(-225 + 2 * j, {c.blueBits, c.blueShift}, c.brightness, twoPixels);
    }
    for (int32_t i = -512; i < 512; ++i)
        t.clamp[(i - 384) & 1023] = static_cast<uint8_t>(std::clamp(i, -128, 127) + 128);
    t.marker = c.redBits + c.greenBits + c.blueBits == 15 ? 0x80008000u : 0;
    t.redBits = c.redBits, t.greenBits = c.greenBits, t.blueBits = c.blueBits;
    t.redShift = c.redShift, t.greenShift = c.greenShift, t.blueShift = c.blueShift;
    t.brightness = c.brightness, t.bitsPerPixel = c.bitsPerPixel;
}
