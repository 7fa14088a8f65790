// Kinds 1 and 2: the back-reference commands, block pictures, packed blocks, doubling, and the
// frames that are skipped.
#include <gtest/gtest.h>

#include "Velmora/movie/MovieTesting.h"
#include "Velmora/movie/MovieVideo.h"

using namespace movietest;

// Checks the back-reference unpacker on hand-made commands, then whole frames of kinds 1 and 2
// through DecodeVideoFrame. Decoder stands in for an open movie with 64 x 64 buffers, and
// DeltaPayload writes the bit layout that DecodeTgvDeltaFrame reads. Delta cases first show a key
// frame, because the delta decoder needs its picture as the reference. Refused frames are checked
// as closely as shown ones: they must return false, and a refused delta frame must leave the last
// picture unchanged.
TEST(MovieVideo, BackReferenceCommands)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> commands;
        std::vector<uint8_t> out; // empty: refused
    };
    // In the 3-byte case, 0x80 0x40 0x03 gives l = 1, n = 4 and d = 3 + 1 = 4: after literal 5,
    // the copy starts at the 2. In the 4-byte case 5 bytes come from 4 back, so the last one
    // repeats a byte the copy itself wrote.
    const std::vector<Case> cases{
        {"1 literal, then 4 bytes from 1 back", {0x05, 0x00, 'a', 0xFC}, {'a', 'a', 'a', 'a', 'a'}},
        {"0xFC ends with no literal", {0xE0, 1, 2, 3, 4, 0xFC, 9}, {1, 2, 3, 4}},
        {"0xFF ends after 3 literals", {0xFF, 7, 8, 9}, {7, 8, 9}},
        {"3-byte command: 1 literal, 4 bytes from 4 back", {0xE0, 1, 2, 3, 4, 0x80, 0x40, 0x03, 5, 0xFC}, {1, 2, 3, 4, 5, 2, 3, 4, 5}},
        {"4-byte command: 5 bytes from 4 back", {0xE0, 1, 2, 3, 4, 0xC0, 0x00, 0x03, 0x00, 0xFC}, {1, 2, 3, 4, 1, 2, 3, 4, 1}},
        {"a copy from before the start", {0x05, 0x01, 'a', 0xFC}, {}},
        {"no end command", {0xE0, 1, 2, 3, 4}, {}},
        {"literals past the data", {0xE1, 1, 2}, {}},
    };
    for (const Case& c : cases) {
        // Bit 0 of 0x10 is clear, so the header is 2 bytes plus 3 of size and the commands start
        // at byte 5. The size is left 0, as the unpacker goes by the capacity.
        std::vector<uint8_t> data{0x10, 0xFB, 0, 0, 0};
        Append(data, c.commands);
        std::vector<uint8_t> out(16, 0xEE);
        const int64_t n = ExpandBackReferences(data.data(), data.size(), out.data(), out.size());
        if (c.out.empty()) {
            EXPECT_EQ(n, -1) << c.what;
            continue;
        }
        ASSERT_EQ(n, static_cast<int64_t>(c.out.size())) << c.what;
        EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + n), c.out) << c.what;
    }
    // The 4-byte command's length: ((b0 >> 2) & 3) x 256 + b3 + 5; output past the capacity is refused.
    std::vector<uint8_t> data{0x10, 0xFB, 0, 0, 0, 0xE0, 1, 2, 3, 4, 0xC4, 0x00, 0x00, 0x00, 0xFC};
    // 0xC4 gives 1 x 256 + 0 + 5 = 261 bytes from 1 back, after 4 literals: 265 in all, which fits
    // 300 but not 200.
    std::vector<uint8_t> out(300);
    EXPECT_EQ(ExpandBackReferences(data.data(), data.size(), out.data(), out.size()), 4 + 261);
    EXPECT_EQ(ExpandBackReferences(data.data(), data.size(), out.data(), 200), -1);
}

namespace {

// Holds pointers into its own members, so it must not be copied. The 0xDEAD fill shows which
// pixels a frame never wrote.
struct Decoder {
    MovieControl control;
    MovieStream s;
    std::vector<uint16_t> target = std::vector<uint16_t>(64 * 64, 0xDEAD), reference = target;
    Decoder()
    {
        s.control = &control;
        control.target = target.data();
        control.reference = reference.data();
        s.bufferWidth = 64, s.bufferHeight = 64;
    }
    // The entry only borrows the payload; a temporary passed by a test lives until the call has
    // returned.
    bool Frame(int32_t kind, const std::vector<uint8_t>& payload)
    {
        MovieVideoEntry e;
        e.payload = payload.data(), e.size = static_cast<uint32_t>(payload.size()), e.kind = kind;
        return DecodeVideoFrame(s, e);
    }
};

// A kind-2 payload with the vectors (x, y), raw and packed blocks, and B-bit indices.
std::vector<uint8_t> DeltaPayload(const std::vector<std::pair<int, int>>& vectors, const std::vector<std::vector<uint8_t>>& raw,
                                  const std::vector<std::vector<uint8_t>>& packed, uint32_t bits, const std::vector<uint32_t>& indices)
{
    std::vector<uint8_t> p;
    PutLe(p, static_cast<uint32_t>(vectors.size()), 2);
    PutLe(p, static_cast<uint32_t>(raw.size()), 2);
    PutLe(p, static_cast<uint32_t>(packed.size()), 2);
    PutLe(p, bits, 2);
    PutLe(p, 0, 4);
    // The same rounding to 4 bytes as in the decoder; otherwise the blocks after the vectors would
    // be read from the wrong place.
    std::vector<uint8_t> area(((20 * vectors.size() + 31) / 8) & ~size_t(3));
    size_t bit = 0;
    // Writes the lowest bit first, matching BitField. The position runs on from call to call
    // through bit, so it has to be set back to 0 before another area is started.
    auto put = [&bit](std::vector<uint8_t>& a, uint32_t v, uint32_t w) {
        for (uint32_t k = 0; k < w; ++k, ++bit)
            if (v >> k & 1)
                a[bit / 8] |= static_cast<uint8_t>(1 << (bit % 8));
    };
    for (auto [x, y] : vectors)
        put(area, static_cast<uint32_t>(x) & 0x3FF, 10), put(area, static_cast<uint32_t>(y) & 0x3FF, 10);
    Append(p, area);
    for (const auto& b : raw)
        Append(p, b);
    for (const auto& b : packed)
        Append(p, b);
    // Four spare bytes keep the payload long enough, so that a case with bad indices fails for the
    // index and not for a short payload.
    std::vector<uint8_t> list((indices.size() * bits + 7) / 8 + 4);
    bit = 0;
    for (uint32_t i : indices)
        put(list, i, bits);
    Append(p, list);
    return p;
}

// Steps of 7 make the 32 pixels of an 8 x 4 picture all different (0 to 217), so a misplaced block
// shows. Longer ramps wrap: pixel 37 is 259 - 256 = 3.
std::vector<uint8_t> Ramp(int32_t n)
{
    std::vector<uint8_t> v(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i)
        v[static_cast<size_t>(i)] = static_cast<uint8_t>(i * 7);
    return v;
}

// The pixel expected for an index v whose palette colour is the grey (v, v, v): 217 gives 27 << 11
// | 54 << 5 | 27 = 0xDEDB.
uint16_t Grey565(uint8_t v) { return static_cast<uint16_t>((v >> 3) << 11 | (v >> 2) << 5 | v >> 3); }

} // namespace

TEST(MovieVideo, KeyFramesGoThroughThePixelTable)
{
    Decoder d;
    ASSERT_TRUE(d.Frame(1, KeyPayload(8, 4, Ramp(32))));
    EXPECT_EQ(d.control.width, 8);
    EXPECT_EQ(d.control.height, 4);
    for (int32_t i = 0; i < 32; ++i)
        EXPECT_EQ(d.target[static_cast<size_t>(i)], Grey565(static_cast<uint8_t>(i * 7))) << i;
    // The output rows are as far apart as the picture is wide, so 4 rows of 8 fill exactly the
    // first 32 pixels.
    EXPECT_EQ(d.target[32], 0xDEAD) << "nothing past the picture";
    // Horizontally doubled, each index becomes two equal pixels.
    Decoder twice;
    twice.control.flags |= kMovieDoubleWidth;
    ASSERT_TRUE(twice.Frame(1, KeyPayload(8, 4, Ramp(32))));
    for (int32_t i = 0; i < 32; ++i) {
        EXPECT_EQ(twice.target[2 * static_cast<size_t>(i)], Grey565(static_cast<uint8_t>(i * 7)));
        EXPECT_EQ(twice.target[2 * static_cast<size_t>(i) + 1], Grey565(static_cast<uint8_t>(i * 7)));
    }
}

TEST(MovieVideo, DeltaFramesCopyMovePackAndRefuse)
{
    // An 8 x 4 picture: two blocks side by side.
    const std::vector<uint8_t> key = Ramp(32);
    struct Case {
        const char* what;
        std::vector<uint8_t> payload;
        std::vector<uint8_t> picture; // empty: skipped
    };
    // Block 0 takes its pixels from 4 to the right and block 1 from 4 to the left, both out of the
    // key frame and not out of each other's new pixels.
    std::vector<uint8_t> swapped(32);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 8; ++x)
            swapped[static_cast<size_t>(y * 8 + x)] = key[static_cast<size_t>(y * 8 + (x + 4) % 8)];
    // The raw block holds its rows of 4 in order; in the packed one, word 0 selects the first
    // colour, 44, for all 16 pixels.
    std::vector<uint8_t> rawThenPacked(32);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 8; ++x)
            rawThenPacked[static_cast<size_t>(y * 8 + x)] = x < 4 ? static_cast<uint8_t>(100 + y * 4 + x) : 44;
    std::vector<uint8_t> allLast(32, 0x33);
    const std::vector<uint8_t> rawBlock{100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112, 113, 114, 115};
    // Among the refused: vector 8 needs 8 + 4 pixels of a width of 8; index 2 with one vector and
    // no blocks gives 2 - 1 = 1, not below 0; and the last payload announces one raw block and
    // 12-bit indices, so it would need 12 + 16 + 3 = 31 bytes but has 12.
    const std::vector<Case> cases{
        {"vector (0, 0) everywhere repeats the picture", DeltaPayload({{0, 0}}, {}, {}, 1, {0, 0}), key},
        {"vectors swap the two blocks", DeltaPayload({{4, 0}, {-4, 0}}, {}, {}, 1, {0, 1}), swapped},
        {"a raw block and a packed block of word 0", DeltaPayload({}, {rawBlock}, {{44, 1, 2, 3, 0, 0, 0, 0}}, 1, {0, 1}), rawThenPacked},
        {"a packed block of word 0xFFFFFFFF", DeltaPayload({}, {}, {{1, 2, 3, 0x33, 0xFF, 0xFF, 0xFF, 0xFF}}, 1, {0, 0}), allLast},
        {"a vector out of the picture", DeltaPayload({{8, 0}}, {}, {}, 1, {0, 0}), {}},
        {"an index past the blocks", DeltaPayload({{0, 0}}, {}, {}, 2, {0, 2}), {}},
        {"an index width of 13", DeltaPayload({{0, 0}}, {}, {}, 13, {0, 0}), {}},
        {"index data past the payload", std::vector<uint8_t>{0, 0, 1, 0, 0, 0, 12, 0, 0, 0, 0, 0}, {}},
    };
    for (const Case& c : cases) {
        Decoder d;
        ASSERT_TRUE(d.Frame(1, KeyPayload(8, 4, key)));
        // The delta frame now draws into the other buffer. Its reference is the stream's 8-bit
        // picture, so the swap must not change the result.
        std::swap(d.control.target, d.control.reference);
        const bool shown = d.Frame(2, c.payload);
        EXPECT_EQ(shown, !c.picture.empty()) << c.what;
        const std::vector<uint8_t>& want = c.picture.empty() ? key : c.picture;
        // Holds for refused frames because the decoder swaps its two pictures only after the last
        // block.
        EXPECT_EQ(d.s.tgv.current, want) << c.what << ": a skipped frame keeps the last picture";
        if (shown) {
            for (int32_t i = 0; i < 32; ++i)
                EXPECT_EQ(d.control.target[i], Grey565(want[static_cast<size_t>(i)])) << c.what << " pixel " << i;
        }
    }
}

TEST(MovieVideo, FramesOutsideTheBuffersAreSkipped)
{
    Decoder d;
    EXPECT_FALSE(d.Frame(1, KeyPayload(65, 4, Ramp(65 * 4))));
    EXPECT_FALSE(d.Frame(1, KeyPayload(8, 65, std::vector<uint8_t>(8 * 65, 1))));
    EXPECT_EQ(d.target[0], 0xDEAD);
    Decoder twice;
    twice.control.flags |= kMovieDoubleWidth;
    EXPECT_FALSE(twice.Frame(1, KeyPayload(40, 4, std::vector<uint8_t>(160, 1)))) << "80 pixels wide once doubled";
    // The two key frames above were refused before reaching the stream's pictures, so this delta
    // frame has nothing to build on.
    EXPECT_FALSE(d.Frame(2, DeltaPayload({{0, 0}}, {}, {}, 1, {0, 0}))) << "no key frame yet";
    EXPECT_FALSE(d.Frame(3, std::vector<uint8_t>(64, 0))) << "a kind-3 frame of size 0";
}
