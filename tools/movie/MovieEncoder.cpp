// The movie encoder behind moviegen.
#include "tools/movie/MovieEncoder.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>

#include "Velmora/media/ImaAdpcm.h"
#include "Velmora/movie/MovieAudio.h"
#include "platform/Rand15.h"
#include "tools/movie/TransformEncoder.h"

namespace {

// Builds a whole movie in memory. GenerateMovie draws three discs and a tone from the seed, then
// takes each frame in turn: TrueColourPicture renders it, and either Palettize with KeyFrame or
// DeltaFrame, or the TransformEncoder, turns it into a chunk. The sound for the same stretch of
// time follows its picture. The previous picture, the sound coders' states and the count of
// samples written carry over from frame to frame, so frames must be encoded in order. What was
// encoded is returned beside the file for comparison.
constexpr int32_t kRedLevels = 6, kGreenLevels = 7, kBlueLevels = 6;
// Dither thresholds, the numbers 0 to 15 once each. The pattern repeats every 4 pixels both ways,
// so only a picture moved by multiples of 4 dithers to the same indices.
constexpr int32_t kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

// Spreads the levels over 0 to 255 with both ends exact; fractions are cut, so level 3 of 7 is 765
// / 6 = 127.
uint8_t Level(int32_t i, int32_t levels) { return static_cast<uint8_t>(i * 255 / (levels - 1)); }

// Low byte first. Only the low 16 bits are written, so a negative number cast to unsigned keeps
// its two's complement form.
void Put16(std::vector<uint8_t>& out, uint32_t v)
{
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void Put32(std::vector<uint8_t>& out, uint32_t v)
{
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

// Appends tag, size and payload. The size counts the 8 header bytes too, so an empty payload gives
// 8. The tag must have four characters; reversing turns "SCHl" into "lHCS".
void Chunk(std::vector<uint8_t>& file, const char* tag, bool reversed, const std::vector<uint8_t>& payload)
{
    for (int32_t i = 0; i < 4; ++i)
        file.push_back(static_cast<uint8_t>(tag[reversed ? 3 - i : i]));
    Put32(file, static_cast<uint32_t>(payload.size() + 8));
    file.insert(file.end(), payload.begin(), payload.end());
}

// x and y are the position at frame 0 and are never advanced: each picture works out its own
// position from the frame number, so it doesn't depend on earlier ones.
struct Disc {
    int32_t x, y, vx, vy, radius;
    double r, g, b;
};

// Discs bounce off the edges: a walk along twice the side, folded back.
int32_t Bounce(int32_t p, int32_t side)
{
    // At least 2, so the remainders below never divide by zero.
    const int32_t period = 2 * std::max(side, 1);
    // The second remainder lifts negative positions into range. With side 160, p = 170 folds back
    // to 150, and p = -10 becomes 310 and then 10. When p and the period are multiples of 4, so is
    // the result, which keeps discs on the dither grid.
    const int32_t m = ((p % period) + period) % period;
    return m < side ? m : period - m;
}

// One picture in true colour: the gradient, then the discs with soft edges; the bottom eighth is
// a flat band of one palette colour (for transform coding, a run of flat macroblocks).
std::vector<uint32_t> TrueColourPicture(int32_t w, int32_t h, const std::vector<Disc>& discs, int32_t frame)
{
    std::vector<uint32_t> out(static_cast<size_t>(w) * static_cast<size_t>(h));
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            // At height 120 the band is rows 105 to 119; below 8 rows there is none.
            const bool band = y >= h - h / 8;
            // The band's 0, 42, 102 are exactly red level 0, green level 1 and blue level 2, so
            // dithering leaves it as the single index 8 wherever no disc covers it.
            double r = band ? 0 : 30 + 140.0 * y / h, g = band ? 42 : 50 + 90.0 * x / w, b = band ? 102 : 120 + 120.0 * (x + y) / (w + h);
            // Later discs are blended over earlier ones.
            for (const Disc& d : discs) {
                const double cx = Bounce(d.x + d.vx * frame, w), cy = Bounce(d.y + d.vy * frame, h);
                const double dist = std::hypot(x - cx, y - cy);
                // Opacity falls from 1 to 0 over the outer 6 pixels: with radius 20, a pixel 17
                // from the centre is half covered.
                const double a = std::clamp((d.radius - dist) / 6.0, 0.0, 1.0);
                r += (d.r - r) * a, g += (d.g - g) * a, b += (d.b - b) * a;
            }
            auto byte = [](double v) { return static_cast<uint32_t>(std::clamp(std::lround(v), 0L, 255L)); };
            out[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] = byte(r) << 16 | byte(g) << 8 | byte(b);
        }
    return out;
}

// A true-colour picture as palette indices, dithered.
std::vector<uint8_t> Palettize(int32_t w, int32_t h, const std::vector<uint32_t>& colours)
{
    std::vector<uint8_t> out(colours.size());
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const uint32_t c = colours[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)];
            // Thresholds run from 1/32 to 31/32, never reaching 0 or 1, so a colour lying on a
            // level stays there. Red 128 scales to about 2.51 of 5: the eight lower thresholds
            // give level 2, the eight upper ones level 3.
            const double t = (kBayer[y & 3][x & 3] + 0.5) / 16.0;
            auto quantise = [t](double v, int32_t levels) {
                const double s = std::clamp(v, 0.0, 255.0) * (levels - 1) / 255.0;
                return std::min(static_cast<int32_t>(std::floor(s + t)), levels - 1);
            };
            // Index = (red * 7 + green) * 6 + blue, from 0 to 251. PaletteColour takes it apart
            // again, so the two must change together.
            out[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] =
                static_cast<uint8_t>((quantise(c >> 16 & 255, kRedLevels) * kGreenLevels + quantise(c >> 8 & 255, kGreenLevels)) * kBlueLevels +
                                     quantise(c & 255, kBlueLevels));
        }
    return out;
}

uint32_t PaletteColour(int32_t i)
{
    // Undoes Palettize's index: 8 gives blue 2, green 1, red 0, the colour 0x002A66. The 252
    // combinations leave 252 to 255 with red 6, which is past the last level and becomes black.
    const int32_t b = i % kBlueLevels, g = i / kBlueLevels % kGreenLevels, r = i / kBlueLevels / kGreenLevels;
    if (r >= kRedLevels)
        return 0;
    return static_cast<uint32_t>(Level(r, kRedLevels)) << 16 | static_cast<uint32_t>(Level(g, kGreenLevels)) << 8 | Level(b, kBlueLevels);
}

// Needs no earlier frame: a 12-byte header, the whole palette as 256 red, green, blue triples,
// then the packed indices.
std::vector<uint8_t> KeyFrame(int32_t w, int32_t h, const std::vector<uint8_t>& picture)
{
    std::vector<uint8_t> p;
    Put16(p, static_cast<uint32_t>(w));
    Put16(p, static_cast<uint32_t>(h));
    Put16(p, 0);
    Put16(p, 256);
    Put32(p, 0);
    for (int32_t i = 0; i < 256; ++i) {
        const uint32_t c = PaletteColour(i);
        p.push_back(static_cast<uint8_t>(c >> 16));
        p.push_back(static_cast<uint8_t>(c >> 8));
        p.push_back(static_cast<uint8_t>(c));
    }
    const std::vector<uint8_t> packed = PackBackReferences(picture);
    p.insert(p.end(), packed.begin(), packed.end());
    return p;
}

// Writes the lowest bit first and moves the caller's bit position on. It only sets bits, so the
// area must start zeroed and be large enough. Value 5 in 3 bits at position 6 sets bit 6 of the
// first byte and bit 0 of the second.
void PutBits(std::vector<uint8_t>& area, size_t& bit, uint32_t value, uint32_t width)
{
    for (uint32_t k = 0; k < width; ++k, ++bit)
        if (value >> k & 1)
            area[bit / 8] |= static_cast<uint8_t>(1u << (bit % 8));
}

// A delta frame from the previous picture, or empty when its blocks need more than 12-bit indices.
std::vector<uint8_t> DeltaFrame(int32_t w, int32_t h, const std::vector<uint8_t>& previous, const std::vector<uint8_t>& picture,
                                const std::vector<Disc>& discs)
{
    // Pictures are cut into 4x4 blocks with no partial ones; for other sizes the empty result
    // makes the caller write a key frame.
    if (w % 4 || h % 4)
        return {};
    // The zero vector comes first, so an unchanged block is matched at once.
    std::vector<std::pair<int32_t, int32_t>> vectors{{0, 0}};
    // A block's source lies against the disc's motion, and a bounce turns either direction round,
    // so all four sign pairs are offered, without duplicates. The limit of 500 keeps components
    // inside the signed 10-bit field, -512 to 511.
    for (const Disc& d : discs)
        for (int32_t sx : {-1, 1})
            for (int32_t sy : {-1, 1})
                if (std::find(vectors.begin(), vectors.end(), std::make_pair(sx * d.vx, sy * d.vy)) == vectors.end() && std::abs(d.vx) < 500 &&
                    std::abs(d.vy) < 500)
                    vectors.push_back({sx * d.vx, sy * d.vy});
    // 160x120 gives 40 blocks across and 1200 in all.
    const size_t across = static_cast<size_t>(w) / 4, blocks = across * static_cast<size_t>(h) / 4;
    std::vector<std::array<uint8_t, 16>> raw, packedBlocks;
    // Maps from a block's pixels to its table position, so equal blocks are stored once and share
    // an index.
    std::map<std::array<uint8_t, 16>, uint32_t> rawIndex, packedIndex;
    std::vector<uint32_t> choice(blocks); // vector k, or raw / packed entry tagged
    // Final indices depend on how many vectors and raw blocks there turn out to be, so choices are
    // tagged now and resolved after the loop. A table too long for the low 16 bits never gets that
    // far: the 4096 limit rejects it first.
    constexpr uint32_t kRawTag = 0x10000, kPackedTag = 0x20000;
    for (size_t i = 0; i < blocks; ++i) {
        const int32_t bx = static_cast<int32_t>(i % across) * 4, by = static_cast<int32_t>(i / across) * 4;
        std::array<uint8_t, 16> block;
        for (int32_t row = 0; row < 4; ++row)
            std::memcpy(&block[4 * row], &picture[static_cast<size_t>(by + row) * w + bx], 4);
        bool found = false;
        for (size_t k = 0; k < vectors.size() && !found; ++k) {
            const int32_t sx = bx + vectors[k].first, sy = by + vectors[k].second;
            // A source block must lie wholly inside the previous picture.
            if (sx < 0 || sy < 0 || sx + 4 > w || sy + 4 > h)
                continue;
            found = true;
            // Only an exact match counts, so prediction adds no loss. The first vector that
            // matches wins.
            for (int32_t row = 0; row < 4 && found; ++row)
                found = std::memcmp(&block[4 * row], &previous[static_cast<size_t>(sy + row) * w + sx], 4) == 0;
            if (found)
                choice[i] = static_cast<uint32_t>(k);
        }
        if (found)
            continue;
        std::vector<uint8_t> colours;
        for (uint8_t c : block)
            if (std::find(colours.begin(), colours.end(), c) == colours.end())
                colours.push_back(c);
        // Up to four colours pack into 8 bytes, four indices and 2 bits for each pixel, instead of
        // 16.
        if (colours.size() <= 4) {
            // On a duplicate, emplace keeps the existing entry and its position, and nothing is
            // added to the table.
            auto [it, added] = packedIndex.emplace(block, static_cast<uint32_t>(packedBlocks.size()));
            if (added)
                packedBlocks.push_back(block);
            choice[i] = kPackedTag | it->second;
        } else {
            auto [it, added] = rawIndex.emplace(block, static_cast<uint32_t>(raw.size()));
            if (added)
                raw.push_back(block);
            choice[i] = kRawTag | it->second;
        }
    }
    // One index space in a fixed order: vectors, then raw blocks, then packed blocks. The payload
    // stores its tables in that order too.
    const size_t v = vectors.size(), r = raw.size(), k = packedBlocks.size(), entries = v + r + k;
    if (entries > 4096)
        return {};
    // The smallest width that can number the entries, and at least 1: 300 entries take 9 bits,
    // 4096 take 12.
    uint32_t bits = 1;
    while ((size_t(1) << bits) < entries)
        ++bits;
    std::vector<uint8_t> p;
    Put16(p, static_cast<uint32_t>(v));
    Put16(p, static_cast<uint32_t>(r));
    Put16(p, static_cast<uint32_t>(k));
    Put16(p, bits);
    Put32(p, 0);
    // 20 bits for each vector, rounded up to whole 4-byte words: one vector takes 4 bytes, five
    // take 16.
    std::vector<uint8_t> area(((20 * v + 31) / 8) & ~size_t(3));
    size_t bit = 0;
    for (const auto& [x, y] : vectors) {
        // The mask keeps 10 bits of two's complement, so -4 is stored as 0x3FC.
        PutBits(area, bit, static_cast<uint32_t>(x) & 0x3FF, 10);
        PutBits(area, bit, static_cast<uint32_t>(y) & 0x3FF, 10);
    }
    p.insert(p.end(), area.begin(), area.end());
    for (const auto& b : raw)
        p.insert(p.end(), b.begin(), b.end());
    for (const auto& b : packedBlocks) {
        std::vector<uint8_t> colours;
        for (uint8_t c : b)
            if (std::find(colours.begin(), colours.end(), c) == colours.end())
                colours.push_back(c);
        // Fills unused places with the first colour. The search below returns the first match, so
        // a pixel never refers to the filling.
        colours.resize(4, colours[0]);
        uint32_t word = 0;
        for (int32_t j = 0; j < 16; ++j) {
            const uint32_t c = static_cast<uint32_t>(std::find(colours.begin(), colours.end(), b[j]) - colours.begin());
            // The first pixel goes into the top two bits, the last into the lowest.
            word |= c << (2 * (15 - j));
        }
        p.insert(p.end(), colours.begin(), colours.end());
        Put32(p, word);
    }
    std::vector<uint8_t> indices((blocks * bits + 7) / 8);
    bit = 0;
    for (uint32_t c : choice) {
        // With 5 vectors and 10 raw blocks, packed block 3 becomes index 18; untagged choices are
        // vector numbers already.
        uint32_t index = c;
        if (c & kRawTag)
            index = static_cast<uint32_t>(v) + (c & 0xFFFF);
        else if (c & kPackedTag)
            index = static_cast<uint32_t>(v + r) + (c & 0xFFFF);
        PutBits(indices, bit, index, bits);
    }
    p.insert(p.end(), indices.begin(), indices.end());
    return p;
}

// The 4-bit adaptive coder, closed loop: each block takes the filter and shift that come closest.
int32_t XaStep(int32_t nibble, int32_t filter, int32_t shift, int32_t& s1, int32_t& s2) { return MovieXaSample(nibble, filter, shift, &s1, &s2); }

// Nibbles are kept as unsigned 4-bit values, ready to be joined into bytes.
struct XaBlock {
    int32_t filter = 0, shift = 0;
    int32_t nibbles[28] = {};
};

// Tries all 52 pairs of filter and shift on 28 samples. A stride of 2 picks one channel out of
// interleaved sound. s1 and s2 are the decoded history, which the next block of that channel must
// start from.
XaBlock EncodeXaBlock(const int16_t* samples, size_t stride, int32_t& s1, int32_t& s2)
{
    XaBlock best;
    double bestError = -1;
    for (int32_t filter = 0; filter < 4; ++filter)
        for (int32_t shift = 0; shift <= 12; ++shift) {
            XaBlock b;
            b.filter = filter, b.shift = shift;
            // Each trial runs on copies, so a rejected one leaves the history alone.
            int32_t a = s1, c = s2;
            double error = 0;
            for (int32_t i = 0; i < 28; ++i) {
                const int32_t target = samples[i * stride];
                // One nibble step in 256ths of a sample: 4096 sample units at shift 0, a single
                // unit at shift 12. Small shifts reach loud samples, large ones are finer.
                const double scale = std::ldexp(1.0, 20 - shift);
                static constexpr int32_t first[4] = {0, 240, 460, 392}, second[4] = {0, 0, -208, -220};
                // Solves for the nibble: the target in 256ths less the filter's prediction and the
                // 128 for rounding. For target 100 with filter 0 and shift 8 this is 25472 / 4096,
                // about 6.2, so 6.
                const double want = (target * 256.0 - first[filter] * a - second[filter] * c - 128) / scale;
                const int32_t nibble = std::clamp(static_cast<int32_t>(std::lround(want)), -8, 7);
                b.nibbles[i] = nibble & 0xF;
                // The error is taken from the decoded sample, which also becomes the history for
                // the next one, so rounding errors are seen and made up for.
                const double e = XaStep(nibble, filter, shift, a, c) - target;
                error += e * e;
            }
            if (bestError < 0 || error < bestError)
                best = b, bestError = error;
        }
    // Only the winner is run on the caller's history.
    for (int32_t i = 0; i < 28; ++i)
        XaStep(best.nibbles[i], best.filter, best.shift, s1, s2);
    return best;
}

// One channel's coder. Its state follows what the codes decode to, not the source, so samples must
// be given in order and each channel needs its own coder.
struct ImaCoder {
    int32_t predictor = 0, index = 0;
    int32_t Encode(int32_t target)
    {
        int32_t best = 0, bestError = -1;
        // Tries all 16 codes and keeps the closest; on a tie the lower code stays.
        for (int32_t n = 0; n < 16; ++n) {
            const int32_t v = std::clamp(predictor + MovieImaDifference(index, n), -32768, 32767);
            const int32_t e = std::abs(v - target);
            if (bestError < 0 || e < bestError)
                best = n, bestError = e;
        }
        predictor = std::clamp(predictor + MovieImaDifference(index, best), -32768, 32767);
        // The low three bits are the size of the step and choose the adjustment, the fourth is the
        // sign. The index stays within the 89 entries of the IMA step table.
        index = std::clamp(index + kImaIndexAdjust[best & 7], 0, 88);
        return best;
    }
};

std::vector<uint8_t> AudioHeader(const MovieGenOptions& o)
{
    const int32_t compression = o.audio == MovieGenOptions::Audio::Pcm ? 0 : o.audio == MovieGenOptions::Audio::Xa ? 7 : 10;
    std::vector<uint8_t> p{'P', 'T', 0, 0};
    // Fields before the marker are not read; one code after it is unknown.
    p.insert(p.end(), {0x06, 0x01, 0x05, 0x0B, 0x02, 0x12, 0x34, 0xFD});
    // Each field is a code, a length in bytes and the value, high byte first: the rate below takes
    // three bytes, so 22050 is 00 56 22.
    p.insert(p.end(), {0x81, 0x01, 16, 0x82, 0x01, static_cast<uint8_t>(o.stereo ? 2 : 1), 0x83, 0x01, static_cast<uint8_t>(compression)});
    p.insert(p.end(), {0x84, 0x03, static_cast<uint8_t>(o.rate >> 16), static_cast<uint8_t>(o.rate >> 8), static_cast<uint8_t>(o.rate)});
    p.insert(p.end(), {0x85, 0x04, 1, 2, 3, 4, 0x8A, 0, 0, 0});
    return p;
}

} // namespace

// A greedy packer: at each position it takes the longest earlier match found and writes a command
// of two, three or four bytes. Bytes without a match wait as literals and go out with or before
// the next command. Empty input gives just the header and the end byte.
std::vector<uint8_t> PackBackReferences(const std::vector<uint8_t>& data)
{
    // The unpacked size has three bytes, so the input must be shorter than 16 MiB.
    std::vector<uint8_t> out{0x10, 0xFB, static_cast<uint8_t>(data.size() >> 16), static_cast<uint8_t>(data.size() >> 8),
                             static_cast<uint8_t>(data.size())};
    // The window and length are the reach of the longest command; the chain limit bounds the time
    // spent at each position, at the cost of perhaps missing a longer match.
    constexpr size_t kWindow = 131072, kMaxLength = 1028, kChain = 24;
    // head holds the newest position for each hash, prev the one before it with the same hash; -1
    // ends a chain.
    std::vector<int64_t> head(1 << 16, -1), prev(data.size(), -1);
    // Reads three bytes, so callers first check that i + 2 is inside the data.
    auto hash = [&](size_t i) { return (data[i] * 506832829u ^ data[i + 1] * 2654435761u ^ data[i + 2] * 40503u) >> 16 & 0xFFFF; };
    size_t literalStart = 0, i = 0;
    // Writes pending literals in groups of 4 to 112 until no more than keep are left. With 121
    // pending it writes 112, then 8, and leaves 1 for the 2-bit count of the next command. The
    // largest group byte is 0xFB, just below the end bytes.
    auto flushLiterals = [&](size_t upTo, size_t keep) {
        while (upTo - literalStart > keep) {
            const size_t n = std::min<size_t>((upTo - literalStart) / 4 * 4, 112);
            out.push_back(static_cast<uint8_t>(0xE0 + n / 4 - 1));
            out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(literalStart),
                       data.begin() + static_cast<std::ptrdiff_t>(literalStart + n));
            literalStart += n;
        }
    };
    auto insert = [&](size_t at) {
        if (at + 2 < data.size()) {
            const uint32_t h = hash(at);
            prev[at] = head[h];
            head[h] = static_cast<int64_t>(at);
        }
    };
    while (i < data.size()) {
        size_t bestLength = 0, bestDistance = 0;
        if (i + 2 < data.size()) {
            int64_t candidate = head[hash(i)];
            // Chains run from newest to oldest, so the first candidate out of the window ends the
            // search.
            for (size_t step = 0; step < kChain && candidate >= 0 && i - static_cast<size_t>(candidate) <= kWindow; ++step) {
                const size_t c = static_cast<size_t>(candidate);
                size_t n = 0;
                // Comparing the bytes makes hash collisions harmless. A match may run past i into
                // its own output: a row of equal bytes matches itself at distance 1.
                while (i + n < data.size() && n < kMaxLength && data[c + n] == data[i + n])
                    ++n;
                if (n > bestLength)
                    bestLength = n, bestDistance = i - c;
                candidate = prev[c];
            }
        }
        // The shorter the command, the nearer and shorter the match it can hold. Three bytes at
        // distance 5000 fit none of them and stay literals.
        const bool twoByte = bestLength >= 3 && bestDistance <= 1024;
        const bool threeByte = bestLength >= 4 && bestDistance <= 16384;
        const bool fourByte = bestLength >= 5;
        if (!twoByte && !threeByte && !fourByte) {
            insert(i);
            ++i;
            continue;
        }
        // Must come before l is taken, since a command has only two bits for its literal count.
        flushLiterals(i, 3);
        const size_t l = i - literalStart;
        size_t n = bestLength, d = bestDistance - 1;
        if (twoByte && n <= 10) {
            // Length 5 at distance 300 with 2 literals has d = 299 and gives 0x2A, 0x2B. The top
            // bit stays clear, which tells this form from the others.
            out.push_back(static_cast<uint8_t>((d >> 8) << 5 | (n - 3) << 2 | l));
            out.push_back(static_cast<uint8_t>(d));
        } else if (threeByte && n <= 67) {
            out.push_back(static_cast<uint8_t>(0x80 | (n - 4)));
            out.push_back(static_cast<uint8_t>(l << 6 | d >> 8));
            out.push_back(static_cast<uint8_t>(d));
        } else if (fourByte) {
            n = std::min(n, kMaxLength);
            // Bit 16 of the distance and the top two bits of the length share the first byte with
            // the literal count.
            out.push_back(static_cast<uint8_t>(0xC0 | (d >> 16) << 4 | ((n - 5) >> 8) << 2 | l));
            out.push_back(static_cast<uint8_t>(d >> 8));
            out.push_back(static_cast<uint8_t>(d));
            out.push_back(static_cast<uint8_t>(n - 5));
        } else {
            n = std::min<size_t>(n, twoByte ? 10 : 67);
            if (twoByte) {
                out.push_back(static_cast<uint8_t>((d >> 8) << 5 | (n - 3) << 2 | l));
                out.push_back(static_cast<uint8_t>(d));
            } else {
                out.push_back(static_cast<uint8_t>(0x80 | (n - 4)));
                out.push_back(static_cast<uint8_t>(l << 6 | d >> 8));
                out.push_back(static_cast<uint8_t>(d));
            }
        }
        // The command's own literals follow its bytes and come before the copied ones.
        out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(literalStart), data.begin() + static_cast<std::ptrdiff_t>(i));
        // Positions inside the match are entered too, so later matches can start there.
        for (size_t k = 0; k < n; ++k)
            insert(i + k);
        i += n;
        literalStart = i;
    }
    flushLiterals(data.size(), 3);
    // The end byte, 0xFC to 0xFF, carries the last 0 to 3 literals.
    out.push_back(static_cast<uint8_t>(0xFC + (data.size() - literalStart)));
    out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(literalStart), data.end());
    return out;
}

MovieGenResult GenerateMovie(const MovieGenOptions& o)
{
    MovieGenResult result;
    // The seed fixes the whole movie. The order of the draws below matters as well: one more or
    // one fewer changes everything after it.
    platform::Rand15 random(o.seed);
    std::vector<Disc> discs;
    const int32_t w = o.width, h = o.height;
    for (int32_t i = 0; i < 3; ++i) {
        Disc d;
        d.radius = std::max(4, std::min(w, h) / 6 + random.Next() % 9);
        // Starts are rounded down to multiples of 4, to sit on the dither grid like the steps.
        d.x = random.Next() % std::max(1, w) / 4 * 4, d.y = random.Next() % std::max(1, h) / 4 * 4;
        // Steps of whole dither cells, so a moved disc matches its old picture exactly.
        d.vx = 4 * (random.Next() % 3 - 1 + (i == 0 ? 1 : 0)), d.vy = 4 * (random.Next() % 3 - 1);
        d.r = 80 + random.Next() % 176, d.g = 80 + random.Next() % 176, d.b = random.Next() % 256;
        discs.push_back(d);
    }
    // The tone: 440 Hz rising to 880 Hz over the movie; the right channel a fifth above.
    const int64_t totalSamples = static_cast<int64_t>(o.frames) * o.rate / std::max(1, o.fps);
    const int32_t channels = o.stereo ? 2 : 1;
    if (o.audio != MovieGenOptions::Audio::None) {
        double phaseL = 0, phaseR = 0;
        // The phase is summed sample by sample because the pitch keeps changing; this keeps the
        // wave continuous.
        for (int64_t i = 0; i < totalSamples; ++i) {
            const double f = 440.0 * std::pow(2.0, static_cast<double>(i) / static_cast<double>(std::max<int64_t>(totalSamples, 1)));
            phaseL += 2 * M_PI * f / o.rate;
            phaseR += 2 * M_PI * f * 1.5 / o.rate;
            result.sourceAudio.push_back(static_cast<int16_t>(std::lround(12000 * std::sin(phaseL))));
            if (o.stereo)
                result.sourceAudio.push_back(static_cast<int16_t>(std::lround(12000 * std::sin(phaseR))));
        }
    }
    std::vector<uint8_t>& file = result.file;
    const bool rev = o.reversedTags;
    if (o.audio != MovieGenOptions::Audio::None) {
        Chunk(file, "SCHl", rev, AudioHeader(o));
        Chunk(file, "SCCl", rev, std::vector<uint8_t>(8, 0));
    }
    std::vector<uint8_t> previous; // the last palettized picture: kind 2 frames predict from it
    // One encoder for the whole movie, as it keeps the decoded picture that later frames predict
    // from.
    TransformEncoder transform(w, h);
    int32_t xaL1 = 0, xaL2 = 0, xaR1 = 0, xaR2 = 0;
    ImaCoder imaL, imaR;
    // Samples of each channel written so far, the start of the next sound chunk.
    int64_t audioDone = 0;
    for (int32_t f = 0; f < o.frames; ++f) {
        const std::vector<uint32_t> colours = TrueColourPicture(w, h, discs, f);
        // The kinds repeat in a cycle: {1, 2} alternates key and delta frames. An empty list means
        // key frames throughout.
        const int32_t kind = o.kinds.empty() ? 1 : o.kinds[static_cast<size_t>(f) % o.kinds.size()];
        if (kind >= 3) {
            static const char* const kTags[5][2] = {{"MUVf", "pQGT"}, {"UV2f", "pIQT"}, {"MADk", "kDAM"}, {"MADm", "mDAM"}, {"MADe", "eDAM"}};
            // The table already holds both spellings of the tag, so Chunk must not reverse it
            // again. It has rows for kinds 3 to 7 only.
            Chunk(file, kTags[kind - 3][rev ? 1 : 0], false, transform.Encode(kind, colours, o.quality, o.kind4MethodA));
            result.sourceFrames.push_back(colours);
        } else {
            const std::vector<uint8_t> picture = Palettize(w, h, colours);
            std::vector<uint8_t> payload;
            // Without an earlier palettized picture, or when DeltaFrame returns nothing, the frame
            // is written as a key frame instead.
            if (kind == 2 && !previous.empty())
                payload = DeltaFrame(w, h, previous, picture, discs);
            if (!payload.empty())
                Chunk(file, "TGVf", rev, payload);
            else
                Chunk(file, "TGVk", rev, KeyFrame(w, h, picture));
            previous = picture;
            std::vector<uint32_t> rgb(picture.size());
            for (size_t i = 0; i < picture.size(); ++i)
                rgb[i] = PaletteColour(picture[i]);
            result.sourceFrames.push_back(std::move(rgb));
        }
        if (o.audio == MovieGenOptions::Audio::None)
            continue;
        // Counted from the start of the movie, so rounding doesn't build up: 22050 Hz at 12 frames
        // a second gives chunks of 1837 and 1838 samples in turn.
        const int64_t end = static_cast<int64_t>(f + 1) * o.rate / std::max(1, o.fps);
        std::vector<uint8_t> a;
        const int16_t* src = result.sourceAudio.data();
        if (o.audio == MovieGenOptions::Audio::Pcm) {
            Put32(a, static_cast<uint32_t>(end - audioDone));
            for (int64_t i = audioDone * channels; i < end * channels; ++i)
                Put16(a, static_cast<uint16_t>(src[i]));
            audioDone = end;
        } else if (o.audio == MovieGenOptions::Audio::Ima) {
            for (int64_t i = audioDone; i < end; ++i) {
                const int32_t l = src[i * channels], r = src[i * channels + channels - 1];
                const int32_t nl = imaL.Encode(l);
                // Mono puts the same code in both halves of the byte.
                const int32_t nr = o.stereo ? imaR.Encode(r) : nl;
                a.push_back(static_cast<uint8_t>(nl << 4 | nr));
            }
            audioDone = end;
        } else {
            // Whole blocks of 28; the last chunk pads the tone with silence.
            const int64_t last = f + 1 == o.frames ? (end - audioDone + 27) / 28 * 28 + audioDone : audioDone + (end - audioDone) / 28 * 28;
            std::vector<int16_t> block(static_cast<size_t>(28 * channels));
            // The history goes in before any block is encoded, since encoding changes it. Mono
            // writes its one pair twice.
            for (int32_t v : {xaL1, xaL2})
                Put16(a, static_cast<uint16_t>(v));
            a.insert(a.begin(), {0, 0, 0, 0});
            for (int32_t v : o.stereo ? std::vector<int32_t>{xaR1, xaR2} : std::vector<int32_t>{xaL1, xaL2})
                Put16(a, static_cast<uint16_t>(v));
            for (int64_t at = audioDone; at < last; at += 28) {
                for (int32_t i = 0; i < 28 * channels; ++i) {
                    const int64_t k = at * channels + i;
                    // Only the padding of the last chunk reaches past the tone.
                    block[static_cast<size_t>(i)] = k < static_cast<int64_t>(result.sourceAudio.size()) ? src[k] : 0;
                }
                if (o.stereo) {
                    // Both channels share the interleaved buffer; the right one starts one sample
                    // later.
                    const XaBlock l = EncodeXaBlock(block.data(), 2, xaL1, xaL2), r = EncodeXaBlock(block.data() + 1, 2, xaR1, xaR2);
                    a.push_back(static_cast<uint8_t>(l.filter << 4 | r.filter));
                    a.push_back(static_cast<uint8_t>(l.shift << 4 | r.shift));
                    for (int32_t i = 0; i < 28; ++i)
                        a.push_back(static_cast<uint8_t>(l.nibbles[i] << 4 | r.nibbles[i]));
                } else {
                    const XaBlock m = EncodeXaBlock(block.data(), 1, xaL1, xaL2);
                    a.push_back(static_cast<uint8_t>(m.filter << 4 | m.shift));
                    for (int32_t i = 0; i < 28; i += 2)
                        a.push_back(static_cast<uint8_t>(m.nibbles[i] << 4 | m.nibbles[i + 1]));
                }
            }
            // Samples short of a whole block wait for the next chunk: of 1470, 52 blocks take
            // 1456, and the other 14 join the next 1470 to make exactly 53.
            audioDone = last;
        }
        const int32_t runs = std::max(1, o.runs);
        // Every runs-th chunk, from the first, is written runs times in a row, the others once:
        // with 3, chunks 0 and 3 appear three times. audioChunks doesn't count the repeats.
        const int32_t copies = result.audioChunks % runs == 0 ? runs - 1 : 0;
        for (int32_t c = 0; c <= copies; ++c)
            Chunk(file, "SCDl", rev, a);
        ++result.audioChunks;
    }
    Chunk(file, "SCEl", false, {});
    return result;
}
