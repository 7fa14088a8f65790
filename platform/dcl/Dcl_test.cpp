// Round trips of our implode and explode, decoding of known streams, the cross-check with an
// independent decoder, and clean failure on damaged input.
#include "platform/dcl/Dcl.h"
#include "platform/Rand15.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#ifdef VELMORA_HAVE_STORM
#include <StormLib.h>
#endif

using namespace platform;

namespace {

// Feeds generated and handwritten data through the packer and unpacker and compares bytes, sizes
// and result codes. Inputs() gathers the generated cases, and both the round trip and the
// independent decoder walk that list. Trickle holds the source, read position and collected output
// of one run, which lets the callback tests choose how input is split; the other tests use the
// whole-buffer calls. The generators start from constant seeds, and no test leaves state behind
// for another.
std::vector<uint8_t> Bytes(std::string_view s) { return std::vector<uint8_t>(s.begin(), s.end()); }

std::vector<uint8_t> RandomBytes(size_t n, uint32_t seed)
{
    Rand15 r(seed);
    std::vector<uint8_t> v(n);
    // Drops the three lowest bits of each draw and keeps the next eight.
    for (auto& b : v)
        b = static_cast<uint8_t>(r.Next() >> 3);
    return v;
}

std::vector<uint8_t> Text(size_t n)
{
    static const char* words[] = {"periscope ", "depth ", "bearing ", "torpedo ", "sonar\n", "contact ", "range ", "the "};
    Rand15 r(7);
    std::string s;
    while (s.size() < n)
        s += words[r.Next() % 8];
    // Cuts the last word short so that the size is exactly n.
    s.resize(n);
    return Bytes(s);
}

// Random runs and repeats: every length and distance the format has.
std::vector<uint8_t> Mixed(size_t n)
{
    Rand15 r(99);
    std::vector<uint8_t> v;
    while (v.size() < n) {
        int kind = r.Next() % 3;
        // Literals are forced for the first 8 bytes, which also keeps the modulo below from
        // dividing by zero on an empty vector.
        if (kind == 0 || v.size() < 8) {
            v.push_back(static_cast<uint8_t>(r.Next()));
        } else {
            // Distances run from 1 to 4200, so some repeats start beyond the largest dictionary,
            // 4096.
            size_t dist = 1 + (static_cast<size_t>(r.Next()) % std::min<size_t>(v.size(), 4200));
            // Kind 1 gives lengths 2 to 7, kind 2 gives 2 to 601, past the longest single match of
            // 518.
            size_t len = 2 + r.Next() % (kind == 1 ? 6 : 600);
            // Copying byte by byte lets a repeat overlap itself: after "ab", distance 2 and length
            // 5 append "ababa".
            for (size_t i = 0; i < len; ++i)
                v.push_back(v[v.size() - dist]);
        }
    }
    v.resize(n);
    return v;
}

struct Case {
    const char* name;
    std::vector<uint8_t> data;
};

std::vector<Case> Inputs()
{
    // The last case has 519 equal bytes: after the first one, exactly 518 remain to be repeated.
    return {
        {"empty", {}},
        {"one byte", {0x5A}},
        {"two bytes", {0, 0xFF}},
        {"all equal 1 MB", std::vector<uint8_t>(1 << 20, 0xAB)},
        {"random 3 MB", RandomBytes(3 << 20, 1)},
        {"text 2 MB", Text(2 << 20)},
        {"mixed 1 MB", Mixed(1 << 20)},
        {"length 518 boundary", std::vector<uint8_t>(519, 'x')},
    };
}

} // namespace

TEST(Dcl, RoundTripsEveryKindOfInput)
{
    for (const Case& c : Inputs()) {
        std::vector<uint8_t> packed, unpacked;
        ASSERT_TRUE(ImplodeBuffer(c.data.data(), c.data.size(), packed)) << c.name;
        ASSERT_TRUE(ExplodeBuffer(packed.data(), packed.size(), unpacked)) << c.name;
        EXPECT_TRUE(unpacked == c.data) << c.name;
    }
}

TEST(Dcl, CompressesRedundantInput)
{
    std::vector<uint8_t> same(1 << 20, 0), packed;
    ASSERT_TRUE(ImplodeBuffer(same.data(), same.size(), packed));
    EXPECT_LT(packed.size(), same.size() / 100);
    auto text = Text(1 << 20);
    ASSERT_TRUE(ImplodeBuffer(text.data(), text.size(), packed));
    EXPECT_LT(packed.size(), text.size() / 3);
}

namespace {

// Callbacks that hand out input a few bytes at a time and collect output.
struct Trickle {
    // Not owned; the vector must outlive the run.
    const std::vector<uint8_t>* in;
    size_t pos = 0;
    unsigned step;
    std::vector<uint8_t> out;
};

unsigned TrickleRead(char* buffer, unsigned* size, void* param)
{
    auto* t = static_cast<Trickle*>(param);
    // A source of 20 bytes with step 7 is handed out as 7, 7, 6 and then 0, which marks the end of
    // input. A step of 0 would look like an empty source.
    size_t n = std::min<size_t>({*size, t->step, t->in->size() - t->pos});
    std::memcpy(buffer, t->in->data() + t->pos, n);
    t->pos += n;
    return static_cast<unsigned>(n);
}

void TrickleWrite(char* buffer, unsigned* size, void* param)
{
    auto* t = static_cast<Trickle*>(param);
    t->out.insert(t->out.end(), buffer, buffer + *size);
}

} // namespace

TEST(Dcl, CallbackInterfaceWithEveryDictionaryAndSmallReads)
{
    auto data = Mixed(300000);
    for (unsigned dict : {1024u, 2048u, 4096u}) {
        for (unsigned step : {1u, 7u, 4096u}) {
            Trickle packIo{&data, 0, step, {}};
            unsigned type = kDclBinary;
            std::vector<char> work(kDclImplodeWorkSize);
            ASSERT_EQ(Implode(TrickleRead, TrickleWrite, work.data(), &packIo, &type, &dict), kDclNoError);
            // The second header byte gives the dictionary as 64 shifted left by it: 64 << 4 is
            // 1024, 64 << 6 is 4096. Explode is passed no size and depends on this byte.
            EXPECT_EQ(packIo.out[1], dict == 1024 ? 4 : dict == 2048 ? 5 : 6);
            Trickle unpackIo{&packIo.out, 0, step, {}};
            ASSERT_EQ(Explode(TrickleRead, TrickleWrite, nullptr, &unpackIo), kDclNoError) << dict << " " << step;
            EXPECT_TRUE(unpackIo.out == data) << dict << " " << step;
        }
    }
}

TEST(Dcl, RefusesTextModeAndOddDictionaries)
{
    std::vector<uint8_t> data = {1, 2, 3};
    Trickle io{&data, 0, 10, {}};
    unsigned ascii = kDclAscii, binary = kDclBinary, dict = 4096, odd = 3000;
    // The work buffer is null in both calls, so the arguments have to be refused before it is
    // needed.
    EXPECT_EQ(Implode(TrickleRead, TrickleWrite, nullptr, &io, &ascii, &dict), kDclInvalidMode);
    EXPECT_EQ(Implode(TrickleRead, TrickleWrite, nullptr, &io, &binary, &odd), kDclInvalidDictSize);
    std::vector<uint8_t> out;
    // Dictionary byte 6 is an accepted value, which leaves mode byte 1 as the odd one in the
    // header.
    std::vector<uint8_t> textMode = {1, 6, 0, 0};
    EXPECT_FALSE(ExplodeBuffer(textMode.data(), textMode.size(), out));
    // 3 and 7 lie just outside the accepted 4 to 6. Explode is called directly because
    // ExplodeBuffer reports only success or failure, not the code.
    for (uint8_t bits : {0, 3, 7, 255}) {
        std::vector<uint8_t> header = {0, bits, 0, 0};
        Trickle bad{&header, 0, 10, {}};
        EXPECT_EQ(Explode(TrickleRead, TrickleWrite, nullptr, &bad), kDclInvalidDictSize) << int(bits);
    }
}

// Streams written by hand from the format's definition.
TEST(Dcl, DecodesKnownStreams)
{
    // Bits are taken from the lowest upwards. A literal is a 0 flag and eight bits, so 'A' uses
    // all of 0x82 and the lowest bit of 0x24. The match is longer than its distance and so reads
    // bytes it has just written: 2 + 11 gives 13 characters. The end mark is a 1 flag, seven 0
    // bits and eight 1 bits, the bytes 0x01 0xFF.
    struct Known {
        std::vector<uint8_t> packed;
        std::string plain;
    } known[] = {
        // Literal 'A', literal 'I', then a match of length 11 at distance 2, then the end mark.
        {{0x00, 0x04, 0x82, 0x24, 0x25, 0x8F, 0x80, 0x7F}, "AIAIAIAIAIAIA"},
        // Nothing but the end mark.
        {{0x00, 0x06, 0x01, 0xFF}, ""},
    };
    for (const Known& k : known) {
        std::vector<uint8_t> out;
        ASSERT_TRUE(ExplodeBuffer(k.packed.data(), k.packed.size(), out));
        EXPECT_EQ(std::string(out.begin(), out.end()), k.plain);
    }
    std::vector<uint8_t> empty;
    ASSERT_TRUE(ImplodeBuffer(nullptr, 0, empty));
    // Exact bytes are compared, so this also pins ImplodeBuffer's header: binary mode and
    // dictionary byte 6.
    EXPECT_EQ(empty, known[1].packed);
}

TEST(Dcl, DamagedInputFailsCleanly)
{
    auto data = Text(20000);
    std::vector<uint8_t> packed, out;
    ASSERT_TRUE(ImplodeBuffer(data.data(), data.size(), packed));
    // Every truncation fails: the end mark is missing.
    for (size_t cut : {size_t(0), size_t(1), size_t(2), size_t(3), packed.size() / 2, packed.size() - 1})
        EXPECT_FALSE(ExplodeBuffer(packed.data(), cut, out)) << cut;
    // A match before the first byte of output.
    std::vector<uint8_t> tooFar = {0x00, 0x06, 0x1F, 0x00, 0x00};
    // In 0x1F the lowest bit flags a match, the next two bits give length 3, and the two after
    // them with six 0 bits give distance 1.
    EXPECT_FALSE(ExplodeBuffer(tooFar.data(), tooFar.size(), out));
    // Flipped bytes never crash, and whatever comes out stays within the limit.
    Rand15 r(3);
    for (int round = 0; round < 200; ++round) {
        auto bad = packed;
        // The index starts at 2 to keep the header intact, so the damage reaches the decoding
        // itself. The mask is 1 to 255, never 0, so the byte does change.
        bad[2 + r.Next() % (bad.size() - 2)] ^= static_cast<uint8_t>(1 + r.Next() % 255);
        // The result is ignored because a changed literal can still decode to the end, only to
        // different text.
        ExplodeBuffer(bad.data(), bad.size(), out, 30000);
        EXPECT_LE(out.size(), 30000u);
    }
}

TEST(Dcl, OutputLimitStopsTheRun)
{
    std::vector<uint8_t> same(100000, 'q'), packed, out;
    ASSERT_TRUE(ImplodeBuffer(same.data(), same.size(), packed));
    // One byte below the real size must fail and the exact size must pass, so the limit is
    // inclusive.
    EXPECT_FALSE(ExplodeBuffer(packed.data(), packed.size(), out, 99999));
    EXPECT_LE(out.size(), 99999u);
    EXPECT_TRUE(ExplodeBuffer(packed.data(), packed.size(), out, 100000));
}

#ifdef VELMORA_HAVE_STORM
TEST(Dcl, IndependentDecoderReadsOurOutput)
{
    for (const Case& c : Inputs()) {
        if (c.data.empty())
            continue; // the independent decoder refuses an empty destination
        std::vector<uint8_t> packed;
        ASSERT_TRUE(ImplodeBuffer(c.data.data(), c.data.size(), packed));
        // One byte of slack: the decoder copies instead of decoding when both sizes are equal.
        std::vector<uint8_t> out(std::max(c.data.size(), packed.size()) + 1);
        // Goes in as the capacity of the destination and comes back as the decoded size, which is
        // checked before the bytes are compared.
        int outSize = static_cast<int>(out.size());
        ASSERT_TRUE(SCompExplode(out.data(), &outSize, packed.data(), static_cast<int>(packed.size()))) << c.name;
        ASSERT_EQ(static_cast<size_t>(outSize), c.data.size()) << c.name;
        EXPECT_EQ(std::memcmp(out.data(), c.data.data(), c.data.size()), 0) << c.name;
    }
}
#endif
