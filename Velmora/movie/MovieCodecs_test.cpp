// Kinds 3 to 7 decoded from codec data built here bit by bit: the block codes, flat and skipped
// macroblocks, the DC predictors, escapes, predicted blocks and their vectors, the reference
// picture, and streams that break the limits.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>

#include "Velmora/movie/MovieBitWriter.h"
#include "Velmora/movie/MovieCodecs.h"
#include "Velmora/movie/MovieStream.h"
#include "Velmora/movie/MovieTransform.h"
#include "Velmora/movie/MovieVideo.h"

namespace {

// Every block the decoders transform, as it was before the transform.
std::vector<std::array<int32_t, 64>> g_codecTestBlocks;
// Text from the decoders' debug hook, joined without separators; the tests only search it for
// phrases.
std::string g_codecTestDebug;

// The hook is a plain function pointer with no context argument, so the records have to be
// globals. The copy is taken first because the transform works in place; the real transform then
// runs, so the pixels drawn still mean something.
void RecordingTransform(int32_t* block, int32_t shift)
{
    std::array<int32_t, 64> copy;
    std::copy(block, block + 64, copy.begin());
    g_codecTestBlocks.push_back(copy);
    InverseTransformBlock(block, shift);
}

void RecordDebug(const char* text) { g_codecTestDebug += text; }

// Fills the target before a decode, so a pixel that still holds it was not written. Bit 15 is
// clear, which the fifteen-bit test also relies on.
constexpr uint16_t kUntouched = 0x1234;

// One movie with its own control, stream and target. The stream and control hold raw pointers into
// the other members, so the control is declared before the stream and outlives it. The block and
// debug records are shared by all decoders: constructing another one empties them.
struct CodecDecoder {
    std::unique_ptr<MovieControl> control = std::make_unique<MovieControl>();
    std::unique_ptr<MovieStream> s = std::make_unique<MovieStream>();
    std::vector<uint16_t> target = std::vector<uint16_t>(128 * 128, kUntouched);
    explicit CodecDecoder(bool fifteenBits = false, uint32_t flags = 0)
    {
        s->control = control.get();
        control->target = target.data();
        control->flags = flags;
        control->debugLine = RecordDebug;
        // Without this the pixel format stays at the control's defaults. Here red takes bits
        // 10-14, green 5-9 and blue 0-4, leaving bit 15 free.
        if (fifteenBits)
            control->redBits = 5, control->greenBits = 5, control->blueBits = 5, control->redShift = 10, control->greenShift = 5, control->blueShift = 0;
        // The same size as the target vector. Frames larger than this must be refused, which the
        // tests for oversized frames depend on.
        s->bufferWidth = 128, s->bufferHeight = 128;
        s->codecHooks.transform = RecordingTransform;
        g_codecTestBlocks.clear();
        g_codecTestDebug.clear();
    }
    bool Frame(int32_t kind, const std::vector<uint8_t>& payload)
    {
        // The entry only points at the payload's bytes, so the vector has to live until the decode
        // returns.
        MovieVideoEntry e;
        e.payload = payload.data(), e.size = static_cast<uint32_t>(payload.size()), e.kind = kind;
        return DecodeVideoFrame(*s, e);
    }
};

// Low byte first, as the headers store their sizes: 64 becomes 40 00.
void Put16(std::vector<uint8_t>& b, int32_t v)
{
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}

std::vector<uint8_t> IntraPayload(int32_t w, int32_t h, int32_t q, uint8_t flags, const std::vector<uint8_t>& data)
{
    // An eight-byte header: width, height, q in byte 4, two zeros and the flags in byte 7. The
    // codec data follow from byte 8.
    std::vector<uint8_t> p;
    Put16(p, w);
    Put16(p, h);
    p.insert(p.end(), {static_cast<uint8_t>(q), 0, 0, flags});
    p.insert(p.end(), data.begin(), data.end());
    return p;
}

std::vector<uint8_t> MotionPayload(int32_t w, int32_t h, int32_t quantiser, const std::vector<uint8_t>& data)
{
    // A sixteen-byte header: width at byte 8, height at 10 and the quantiser at 13. It is cut to
    // one byte, so 255 arrives as the pattern of -1.
    std::vector<uint8_t> p(8, 0);
    Put16(p, w);
    Put16(p, h);
    p.insert(p.end(), {0, static_cast<uint8_t>(quantiser), 0, 0});
    p.insert(p.end(), data.begin(), data.end());
    return p;
}

// A kind-3 coded macroblock record from six blocks' code bits.
std::vector<uint8_t> Kind3Record(const LsbBitWriter& bits)
{
    // The length byte doubles as the record's type. Values such as 3, 6 and 12 mean flat
    // macroblocks, so short code data are raised to 13 and zero-filled: 10 bytes of codes give a
    // length of 13 and a record of 14 bytes.
    std::vector<uint8_t> r{static_cast<uint8_t>(std::max<size_t>(bits.Bytes().size(), 13))};
    r.insert(r.end(), bits.Bytes().begin(), bits.Bytes().end());
    r.resize(1 + r[0], 0);
    return r;
}

uint16_t MethodAColour(const MovieStream& s, int32_t y, int32_t cb, int32_t cr)
{
    // Negative chroma goes in as its unsigned bit pattern, and only the low 16 bits of the result
    // are kept. The colour state comes from the stream itself, so the expected value follows that
    // movie's pixel format.
    return static_cast<uint16_t>(MethodAPair(s.colour, static_cast<uint32_t>(y), static_cast<uint32_t>(cb), static_cast<uint32_t>(cr)));
}

// The pitch is in pixels and equals the frame's width in these tests, not the 128 of the buffer,
// because rows are packed. The square must lie inside the target; nothing here checks it.
bool SquareIs(const std::vector<uint16_t>& target, int32_t pitch, int32_t x0, int32_t y0, int32_t size, uint16_t colour)
{
    for (int32_t y = y0; y < y0 + size; ++y)
        for (int32_t x = x0; x < x0 + size; ++x)
            if (target[static_cast<size_t>(y * pitch + x)] != colour)
                return false;
    return true;
}

} // namespace

TEST(MovieKind3, FlatAndSkippedMacroblocks)
{
    CodecDecoder d;
    // Four macroblocks across: t = 3, an unknown t = 5, t = 6 and t = 12.
    std::vector<uint8_t> data{3, 0, 0, 0, 5, 9, 9, 9, 9, 9, 6, 10, 20, 30, 40, 0, 0, 12, 10, 99, 20, 99, 30, 99, 40, 99, 0, 99, 0, 99};
    // Each record is its length byte and that many bytes. The 6 form holds four luma and two
    // chroma values; the 12 form holds the same with a filler after each, and the 99s must have no
    // effect on the colour.
    ASSERT_TRUE(d.Frame(3, IntraPayload(64, 16, 100, 0, data)));
    int32_t q[64];
    BuildKind3Quantiser(q, 100);
    // With q = 100 the first factor is 65536, so the rounding step gives v back and the last shift
    // halves it: 10, 20, 30 and 40 become 5, 10, 15 and 20.
    auto index = [&](int32_t v) { return ((v * q[0] + 32768) >> 16) >> 1; };
    EXPECT_TRUE(SquareIs(d.target, 64, 0, 0, 16, MethodAColour(*d.s, 0, 0, 0))) << "t = 3 (0, 0, 0): index 0's colour";
    EXPECT_TRUE(SquareIs(d.target, 64, 16, 0, 16, kUntouched)) << "t = 5 keeps the target";
    for (int32_t mb : {2, 3})
        for (int32_t b = 0; b < 4; ++b)
            EXPECT_TRUE(SquareIs(d.target, 64, 16 * mb + 8 * (b & 1), 8 * (b >> 1), 8, MethodAColour(*d.s, index(10 * (b + 1)), 0, 0)))
                << "macroblock " << mb << " luma block " << b;
    EXPECT_EQ(d.control->width, 64);
    EXPECT_EQ(d.control->height, 16);
}

TEST(MovieKind3, BlockCodes)
{
    CodecDecoder d;
    LsbBitWriter bits;
    // Block 0: DC 5; +Q; one zero; two zeros; -Q; 3 x Q; the escape to -128; 57 zeros.
    bits.Put(5, 8);
    // The codes with a clear lowest bit are three bits long. Those with it set take eight: the low
    // two bits choose a level (3) or a zero run (1), and the upper six hold the number.
    bits.Put(2, 3), bits.Put(0, 3), bits.Put(4, 3), bits.Put(6, 3);
    bits.Put(3 << 2 | 3, 8);
    bits.Put(0xFF, 8), bits.Put(0x80, 8);
    bits.Put(57 << 2 | 1, 8);
    // Blocks 1-5: DC -7, then 63 zeros at once: flat.
    for (int32_t b = 1; b < 6; ++b)
        bits.Put(static_cast<uint32_t>(-7) & 255, 8), bits.Put(63 << 2 | 1, 8);
    ASSERT_TRUE(d.Frame(3, IntraPayload(16, 16, 40, 0, Kind3Record(bits))));
    // Kind 3 sends even its flat blocks through the transform, unlike kind 4, so all six are
    // recorded.
    ASSERT_EQ(g_codecTestBlocks.size(), 6u);
    int32_t q[64];
    BuildKind3Quantiser(q, 40);
    std::array<int32_t, 64> want{};
    want[0] = 5 * q[0];
    const uint8_t* o = kMovieCoefficientOrder;
    // The order table turns a position in the code into a place in the block, and the quantiser is
    // indexed by that place. +Q takes position 1, the zeros take 2 to 4, and the next three levels
    // land on 5, 6 and 7.
    want[o[1]] = q[o[1]], want[o[5]] = -q[o[5]], want[o[6]] = 3 * q[o[6]], want[o[7]] = -128 * q[o[7]];
    EXPECT_EQ(g_codecTestBlocks[0], want);
    std::array<int32_t, 64> flat{};
    flat[0] = -7 * q[0];
    EXPECT_EQ(g_codecTestBlocks[5], flat);
    // Blocks 2 and 3 are flat: every pixel of the bottom half is one colour.
    EXPECT_TRUE(SquareIs(d.target, 16, 0, 8, 8, d.target[8 * 16]));
    EXPECT_TRUE(SquareIs(d.target, 16, 8, 8, 8, d.target[8 * 16]));
}

TEST(MovieKind3, QuantiserTable)
{
    int32_t q[64];
    BuildKind3Quantiser(q, 100);
    EXPECT_EQ(q[0], 8192 * 8);
    // 14 x 2 / 14 + 8 is 10, so the last factor is 1076190.
    EXPECT_EQ(q[63], 107619 * (14 * 2 / 14 + 8)) << "a = 8, step = 2";
    BuildKind3Quantiser(q, 0);
    // A lower q means coarser steps: the factor is 30 here against 8 at q = 100.
    EXPECT_EQ(q[0], 8192 * 30);
}

TEST(MovieKind3, BrokenBlocksEndInsideTheirData)
{
    struct Case {
        const char* what;
        std::vector<uint32_t> codes; // (value, bits) pairs for block 0, after its DC
    };
    const std::vector<Case> cases{
        {"a run past position 63", {2, 3, 63 << 2 | 1, 8}},
        {"a run count of 0", {0 << 2 | 1, 8}},
        {"a run count of 1", {2, 3, 1 << 2 | 1, 8}},
        {"an escape at the data's end", {0xFF, 8}},
        {"codes to the data's end", {}},
    };
    for (const Case& c : cases) {
        // A fresh decoder for each case, so the target starts untouched and the check on its first
        // pixel proves that this macroblock was drawn.
        CodecDecoder d;
        LsbBitWriter bits;
        bits.Put(1, 8);
        for (size_t k = 0; k + 1 < c.codes.size(); k += 2)
            bits.Put(c.codes[k], static_cast<int32_t>(c.codes[k + 1]));
        std::vector<uint8_t> record{static_cast<uint8_t>(bits.Bytes().size() + (c.codes.empty() ? 1 : 0))};
        record.insert(record.end(), bits.Bytes().begin(), bits.Bytes().end());
        record.resize(1 + record[0], 0);
        if (record[0] < 13) {
            record[0] = 13;
            record.resize(14, 0);
        }
        // A broken block ends early but does not fail the frame.
        EXPECT_TRUE(d.Frame(3, IntraPayload(16, 16, 50, 0, record))) << c.what;
        EXPECT_NE(d.target[0], kUntouched) << c.what << ": the macroblock is drawn";
    }
    // Quantiser bytes 0 and 255 and a record longer than the frame: still inside the data.
    for (int32_t q : {0, 255}) {
        CodecDecoder d;
        // The record claims 40 bytes and only three follow. The decode still returns true, yet
        // leaves the target alone.
        EXPECT_TRUE(d.Frame(3, IntraPayload(16, 16, q, 0, {40, 1, 2, 3}))) << q;
        EXPECT_EQ(d.target[0], kUntouched) << "a record past the data is not drawn";
    }
}

TEST(MovieKind3, VerticalDoublingWritesEveryOtherRow)
{
    CodecDecoder d(false, kMovieDoubleHeight);
    ASSERT_TRUE(d.Frame(3, IntraPayload(16, 16, 100, 0, {3, 20, 0, 0})));
    // Picture row y lands on target row 2y, so 16 rows cover rows 0 to 30 and the odd ones keep
    // the fill value.
    for (int32_t y = 0; y < 32; ++y)
        EXPECT_EQ(d.target[static_cast<size_t>(y * 16)] == kUntouched, y % 2 == 1) << "row " << y;
    CodecDecoder tooTall(false, kMovieDoubleHeight);
    EXPECT_FALSE(tooTall.Frame(3, IntraPayload(16, 80, 100, 0, {3, 20, 0, 0}))) << "160 rows once doubled";
}

namespace {

// One kind-4 block: a DC difference and codes.
void Kind4Block(MsbBitWriter& w, int32_t dc, bool chroma, const std::vector<std::pair<int32_t, int32_t>>& runLevels)
{
    // The DC is coded as a difference: its size code, then that many bits. 20 has size 5 and bits
    // 10100; -5 has size 3 and bits 010, which is -5 + 7. The chroma flag only selects the table
    // of size codes.
    PutMpegDc(w, dc, chroma);
    for (auto [run, level] : runLevels)
        PutMpegCoefficient(w, run, level, false);
    PutMpegEnd(w);
}

} // namespace

TEST(MovieKind4, DcPredictorsRestartEveryFrameAndChromaIsApart)
{
    MsbBitWriter w(4);
    // These are differences, not values. The three luma zeros repeat the 20 before them, while 3
    // and -5 each start from their own predictor. A predictor shared by the two chroma blocks
    // would make the last one -2.
    const int32_t dcs[6] = {20, 0, 0, 0, 3, -5};
    for (int32_t b = 0; b < 6; ++b)
        Kind4Block(w, dcs[b], b >= 4, {{0, 1}}); // one coefficient: each block is transformed
    const std::vector<uint8_t> payload = IntraPayload(16, 16, 60, 2, w.Bytes());
    CodecDecoder d;
    // The second pass repeats the payload on the same stream. Predictors that ran on from the
    // first frame would make its first DC 40 instead of 20.
    for (int32_t frame = 0; frame < 2; ++frame) {
        g_codecTestBlocks.clear();
        ASSERT_TRUE(d.Frame(4, payload));
        ASSERT_EQ(g_codecTestBlocks.size(), 6u);
        const int32_t want[6] = {20, 20, 20, 20, 3, -5};
        for (int32_t b = 0; b < 6; ++b)
            EXPECT_EQ(g_codecTestBlocks[static_cast<size_t>(b)][0], want[b] * 65536) << "frame " << frame << " block " << b;
    }
}

TEST(MovieKind4, EscapesAndQuantiser)
{
    MsbBitWriter w(4);
    PutMpegDc(w, 0, false);
    // A level past 127 follows a zero byte: 0 then 200 is +200. Below -127 the lead byte is 128
    // and 256 is taken off, so the 56 on the next line is -200.
    w.Put(kMpegEscape.bits, 6), w.Put(0, 6), w.Put(0, 8), w.Put(200, 8);
    w.Put(kMpegEscape.bits, 6), w.Put(0, 6), w.Put(128, 8), w.Put(56, 8);
    // Here the byte is the level itself, 0xF0 being -16. The run of 1 skips position 3, which is
    // why the check looks at position 4.
    w.Put(kMpegEscape.bits, 6), w.Put(1, 6), w.Put(0xF0, 8);
    PutMpegEnd(w);
    for (int32_t b = 1; b < 6; ++b)
        Kind4Block(w, 0, b >= 4, {});
    CodecDecoder d;
    ASSERT_TRUE(d.Frame(4, IntraPayload(16, 16, 70, 2, w.Bytes())));
    ASSERT_EQ(g_codecTestBlocks.size(), 1u) << "blocks without AC coefficients are flat";
    int32_t q[64];
    BuildKind4Quantiser(q, 70);
    const uint8_t* o = kMovieCoefficientOrder;
    EXPECT_EQ(g_codecTestBlocks[0][o[1]], 200 * q[o[1]]);
    EXPECT_EQ(g_codecTestBlocks[0][o[2]], -200 * q[o[2]]);
    EXPECT_EQ(g_codecTestBlocks[0][o[4]], -16 * q[o[4]]) << "other levels are signed bytes";
    BuildKind4Quantiser(q, 100);
    // At q = 100 every entry is eight times the base table's.
    for (int32_t i = 0; i < 64; ++i)
        EXPECT_EQ(q[i], 8 * MovieDequantBase()[i]) << i;
    BuildKind4Quantiser(q, 1);
    EXPECT_EQ(q[0], 65536);
}

TEST(MovieKind4, PatternsOutsideTheTablesEndTheBlock)
{
    MsbBitWriter w(4);
    PutMpegDc(w, 10, false);
    PutMpegCoefficient(w, 0, 3, false);
    w.Put(0, 16); // matches no code
    CodecDecoder d;
    // The frame ends in the middle of its blocks and still counts as decoded; the coefficients
    // read before the bad pattern reach the transform.
    EXPECT_TRUE(d.Frame(4, IntraPayload(16, 16, 50, 2, w.Bytes())));
    ASSERT_GE(g_codecTestBlocks.size(), 1u);
    // A run past position 63 ends its block without a write.
    MsbBitWriter past(4);
    PutMpegDc(past, 0, false);
    // From position 1 a run of 31 puts the first level at 32. The second starts at 33 and would
    // need position 64, so it must end the block.
    PutMpegCoefficient(past, 31, 1, false), PutMpegCoefficient(past, 31, 1, false), PutMpegCoefficient(past, 31, 1, false);
    CodecDecoder p;
    EXPECT_TRUE(p.Frame(4, IntraPayload(16, 16, 50, 2, past.Bytes())));
    ASSERT_GE(g_codecTestBlocks.size(), 1u);
    const uint8_t* o = kMovieCoefficientOrder;
    EXPECT_NE(g_codecTestBlocks[0][o[32]], 0);
    // A DC size code that does not exist and data that end at once.
    CodecDecoder e;
    EXPECT_TRUE(e.Frame(4, IntraPayload(32, 32, 50, 0, {0xFF, 0xFF, 0xFF, 0xFF})));
    // Only the header is present here, so every macroblock is read past the end of the data.
    EXPECT_TRUE(e.Frame(4, IntraPayload(32, 32, 255, 2, {})));
}

namespace {

// A kind 5-7 coded block: DC, then (run, level) codes.
void CodedBlock(MsbBitWriter& w, int32_t dc, const std::vector<std::pair<int32_t, int32_t>>& runLevels = {})
{
    // The DC is a plain signed byte, not a difference as in kind 4, and the levels use the other
    // escape layout, with ten level bits before the run.
    w.Put(static_cast<uint32_t>(dc) & 255, 8);
    for (auto [run, level] : runLevels)
        PutMpegCoefficient(w, run, level, true);
    PutMpegEnd(w);
}

// A kind-5 picture whose macroblocks have different DCs: w x h.
std::vector<uint8_t> KeyPicture(int32_t w, int32_t h, int32_t base)
{
    // Kinds 5 to 7 are read in two-byte words, kind 4 in four-byte ones; the writer's word size
    // has to match the decoder's.
    MsbBitWriter bits(2);
    int32_t n = 0;
    for (int32_t y = 0; y < h; y += 16)
        for (int32_t x = 0; x < w; x += 16, ++n)
            for (int32_t b = 0; b < 6; ++b)
                CodedBlock(bits, base + 13 * n - 5 * b, {{0, 2}, {3, -1}});
    // The DC moves by 13 per macroblock and by -5 per block, so a copy from the wrong place shows
    // up. With a base of -40, block 3 of macroblock 2 gets -40 + 26 - 15 = -29. Bases must keep
    // the sums within a signed byte.
    return MotionPayload(w, h, 8, bits.Bytes());
}

// A kind 6/7 picture of predicted macroblocks, each with its vector and offsets.
struct PredictedMb {
    // Each value must lie in -16..16, the range of the small-value code. All zeros repeats the
    // reference in place.
    int32_t vx = 0, vy = 0, offset = 0;
};

std::vector<uint8_t> PredictedPicture(int32_t w, int32_t h, const std::vector<PredictedMb>& mbs)
{
    MsbBitWriter bits(2);
    for (const PredictedMb& m : mbs) {
        // A set bit marks a predicted macroblock; the vector and one offset per block follow. With
        // everything zero a macroblock takes nine bits. The list must hold one entry per
        // macroblock, row by row, since its length is not checked against the size.
        bits.Put(1, 1);
        PutSmallValue(bits, m.vx), PutSmallValue(bits, m.vy);
        for (int32_t b = 0; b < 6; ++b)
            PutSmallValue(bits, m.offset);
    }
    return MotionPayload(w, h, 8, bits.Bytes());
}

std::vector<uint16_t> Shown(const CodecDecoder& d, int32_t w, int32_t h)
{
    // Leaves out the last row, which the motion kinds do not convert and which would still hold
    // the fill value.
    std::vector<uint16_t> out;
    for (int32_t y = 0; y + 1 < h; ++y)
        out.insert(out.end(), d.target.begin() + y * w, d.target.begin() + y * w + w);
    return out;
}

} // namespace

TEST(MovieMotion, PredictedBlocksCopyTheReference)
{
    CodecDecoder d;
    ASSERT_TRUE(d.Frame(5, KeyPicture(32, 32, -40)));
    const std::vector<uint16_t> key = Shown(d, 32, 32);
    // A copy, because the next frame replaces the reference picture.
    const std::vector<uint32_t> picture = d.s->motion.previous;
    EXPECT_EQ(d.target[31 * 32], kUntouched) << "the last picture row is never converted";
    // Vector (0, 0), offset code 0 (d = 64): the same picture.
    ASSERT_TRUE(d.Frame(6, PredictedPicture(32, 32, std::vector<PredictedMb>(4))));
    EXPECT_EQ(Shown(d, 32, 32), key);
    EXPECT_EQ(d.s->motion.previous, picture);
    // An offset of +3 raises each stored sample by 3.
    ASSERT_TRUE(d.Frame(6, PredictedPicture(32, 32, std::vector<PredictedMb>(4, PredictedMb{0, 0, 3}))));
    // One addition raises all four packed samples at once. It matches only while no byte passes
    // 255, since a carry would spill into its neighbour.
    EXPECT_EQ(d.s->motion.previous[0], picture[0] + 0x03030303u);
}

TEST(MovieMotion, KindSevenIsNotAReference)
{
    CodecDecoder d;
    ASSERT_TRUE(d.Frame(5, KeyPicture(32, 32, -40)));
    const std::vector<uint16_t> key = Shown(d, 32, 32);
    // This picture is shown but must not replace the reference; the all-zero kind 6 frame after it
    // brings the key picture back.
    ASSERT_TRUE(d.Frame(7, KeyPicture(32, 32, 30)));
    EXPECT_NE(Shown(d, 32, 32), key);
    ASSERT_TRUE(d.Frame(6, PredictedPicture(32, 32, std::vector<PredictedMb>(4))));
    EXPECT_EQ(Shown(d, 32, 32), key) << "kind 6 predicts from the picture before the kind-7 one";
}

TEST(MovieMotion, VectorCodesReachSixteenEachWay)
{
    CodecDecoder d;
    ASSERT_TRUE(d.Frame(5, KeyPicture(48, 48, -60)));
    const MotionPictures before = d.s->motion;
    std::vector<PredictedMb> mbs(9);
    mbs[4] = {-16, 0, 0}; // the middle one from its left neighbour
    // The two macroblocks swap contents. The left one is decoded first, so if the middle one read
    // from the picture being written, it would get its own old samples back instead of the left
    // one's.
    mbs[3] = {16, 0, 0};  // the middle-left one from the middle
    MsbBitWriter check(2);
    PutSmallValue(check, -16), PutSmallValue(check, 16);
    // The twelve bits are padded to 1100 0010 1111 0000, which is 0xC2F0, and stored low byte
    // first.
    EXPECT_EQ(check.Bytes(), (std::vector<uint8_t>{0xF0, 0xC2})) << "11 0000 and 10 1111 in one 16-bit word";
    ASSERT_TRUE(d.Frame(6, PredictedPicture(48, 48, mbs)));
    const MotionPictures& after = d.s->motion;
    // A word holds two pixels, so x must be even and a row is stepped over in words, not pixels.
    auto word = [](const MotionPictures& p, int32_t x, int32_t y) { return p.previous[static_cast<size_t>(y * p.words + x / 2)]; };
    for (int32_t y = 16; y < 32; ++y)
        for (int32_t x = 0; x < 16; x += 2) {
            EXPECT_EQ(word(after, 16 + x, y), word(before, x, y)) << x << "," << y;
            EXPECT_EQ(word(after, x, y), word(before, 16 + x, y)) << x << "," << y;
        }
}

TEST(MovieMotion, HostileFramesStayInsideThePictures)
{
    CodecDecoder d;
    ASSERT_TRUE(d.Frame(5, KeyPicture(32, 32, 0)));
    // Vectors that leave the picture copy its nearest edge and say so.
    ASSERT_TRUE(d.Frame(6, PredictedPicture(32, 32, std::vector<PredictedMb>(4, PredictedMb{-16, 16, 0}))));
    EXPECT_NE(g_codecTestDebug.find("outside the picture"), std::string::npos);
    // A reference, so it follows the pictures through the later frames. After a kind 6 frame,
    // previous holds the new picture and current the one it was predicted from, which is why the
    // check compares the two.
    const MotionPictures& p = d.s->motion;
    EXPECT_EQ(p.previous[16 * p.words + 8] >> 24, p.current[31 * p.words] >> 24)
        << "macroblock (16, 16) from (0, 32): its first sample is the bottom-left one";
    // A frame shorter than its macroblocks repeats the rest of the last picture.
    const std::vector<uint32_t> last = p.previous;
    std::vector<uint8_t> cut = KeyPicture(32, 32, 50);
    // Leaves the 16-byte header and 24 bytes of codes, too few for four macroblocks. The last word
    // of the picture must therefore still be the old one.
    cut.resize(40);
    ASSERT_TRUE(d.Frame(6, cut));
    EXPECT_EQ(d.s->motion.previous.back(), last.back());
    EXPECT_NE(g_codecTestDebug.find("ends before its last macroblock"), std::string::npos);
    // A size change is skipped; so are frames beyond the buffers and headers cut short.
    EXPECT_FALSE(d.Frame(6, PredictedPicture(48, 32, std::vector<PredictedMb>(6))));
    // One byte short of the header.
    EXPECT_FALSE(d.Frame(5, std::vector<uint8_t>(15, 0)));
    CodecDecoder big;
    // 256 pixels across do not fit the 128-pixel buffer.
    EXPECT_FALSE(big.Frame(5, KeyPicture(256, 16, 0)));
    // Quantisers 0 and -1 (255), codes running past position 63, escapes at the end.
    for (int32_t quantiser : {0, 255}) {
        // The first level lands at position 32 and the second would need 64. A level of 400 goes
        // through the escape, and the data end with an escape code that has nothing behind it.
        MsbBitWriter w(2);
        w.Put(0, 8);
        for (int32_t k = 0; k < 3; ++k)
            PutMpegCoefficient(w, 31, 400, true);
        w.Put(kMpegEscape.bits, 6);
        CodecDecoder h;
        EXPECT_TRUE(h.Frame(5, MotionPayload(16, 16, quantiser, w.Bytes())));
    }
}

TEST(MovieCodecs, FifteenBitOutputSetsTheTopBit)
{
    struct Case {
        int32_t kind;
        std::vector<uint8_t> payload;
    };
    MsbBitWriter k4(4);
    // The luma DCs are differences, so they climb through 60, 120, 180 and 240 across the four
    // blocks.
    for (int32_t b = 0; b < 6; ++b)
        Kind4Block(k4, b < 4 ? 60 : -40, b >= 4, {{0, 5}, {2, -3}});
    LsbBitWriter k3;
    for (int32_t b = 0; b < 6; ++b)
        k3.Put(static_cast<uint32_t>(b < 4 ? 120 : -100) & 255, 8), k3.Put(3 << 2 | 3, 8), k3.Put(62 << 2 | 1, 8);
    const std::vector<Case> cases{{3, IntraPayload(16, 16, 90, 0, Kind3Record(k3))},
                                  {3, IntraPayload(16, 16, 90, 0, {3, 127, 127, 127})},
                                  {4, IntraPayload(16, 16, 90, 2, k4.Bytes())},
                                  {4, IntraPayload(16, 16, 90, 0, k4.Bytes())},
                                  {5, KeyPicture(16, 16, 100)}};
    for (const Case& c : cases) {
        CodecDecoder d(true);
        ASSERT_TRUE(d.Frame(c.kind, c.payload)) << c.kind;
        // Only 15 rows are checked, because kind 5 leaves the last one unconverted. The fill value
        // has its top bit clear, so a pixel that was never written fails as well.
        for (int32_t i = 0; i < 16 * 15; ++i)
            ASSERT_TRUE(d.target[static_cast<size_t>(i)] & 0x8000) << "kind " << c.kind << " pixel " << i;
    }
}

TEST(MovieCodecs, EachMovieKeepsItsOwnColourTables)
{
    // Two movies in different pixel formats and brightness, decoded in turn: neither's pictures
    // change with the other's tables.
    const std::vector<uint8_t> flat = IntraPayload(16, 16, 100, 0, {3, 40, 20, 236});
    CodecDecoder a(false), b(true);
    // Set before this movie decodes its first frame, so its pictures differ from the other's in
    // brightness as well as format.
    b.control->brightness = 50;
    ASSERT_TRUE(a.Frame(3, flat));
    const uint16_t first = a.target[0];
    ASSERT_TRUE(b.Frame(5, KeyPicture(16, 16, 30)));
    ASSERT_TRUE(b.Frame(3, flat));
    EXPECT_NE(b.target[0], first);
    // The first movie decodes the same payload again after the second has drawn two frames of
    // different kinds. Tables shared between them would now hold the second movie's format and
    // change this pixel.
    ASSERT_TRUE(a.Frame(3, flat));
    EXPECT_EQ(a.target[0], first);
}
