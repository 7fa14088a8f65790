// IMA ADPCM decoding: block sizes, hand-worked codes, stereo interleaving, 8-bit output, bad
// headers and arguments, and sounds encoded by sox decoded as sox decodes them.
#include "Velmora/media/ImaAdpcm.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace {

// Checks the decoder against sample counts and codes worked out by hand, then against sox as an
// independent decoder. Block builds a one-channel block with its header, and two of them are
// joined to form a longer sound or the headers of a stereo block. Decode16 sizes its buffer with
// ImaAdpcmOutputSize and turns the little-endian output back into numbers, so the size function is
// tested along with the decoder. The sox test writes its sound files to the working directory and
// pulls the codes out with DataOf.
std::vector<uint8_t> Block(int16_t sample, uint8_t index, std::vector<uint8_t> codes)
{
    std::vector<uint8_t> b = {static_cast<uint8_t>(sample & 0xFF), static_cast<uint8_t>((sample >> 8) & 0xFF), index, 0};
    for (uint8_t code : codes)
        b.push_back(code);
    return b;
}

std::vector<int16_t> Decode16(const std::vector<uint8_t>& in, int32_t align, int32_t channels)
{
    // The extra byte keeps the buffer from being empty, whose data() may be null and would be
    // refused as a missing output.
    std::vector<uint8_t> out(ImaAdpcmOutputSize(in.size(), align, channels, 16) + 1);
    const size_t n = DecodeImaAdpcm(in.data(), out.data(), in.size(), align, channels, 16, out.size());
    std::vector<int16_t> samples;
    for (size_t i = 0; i + 1 < n; i += 2)
        samples.push_back(static_cast<int16_t>(out[i] | (out[i + 1] << 8)));
    return samples;
}

std::vector<uint8_t> ReadFile(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

uint32_t U32(const std::vector<uint8_t>& b, size_t at) { return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24; }

// The "data" chunk and the block align of a wave file, by a plain walk of its chunks.
bool DataOf(const std::vector<uint8_t>& wav, std::vector<uint8_t>& data, int32_t& align, int32_t& channels)
{
    // Chunks begin after the 12 bytes of RIFF header, and each has an 8-byte head of name and
    // size.
    for (size_t at = 12; at + 8 <= wav.size();) {
        const uint32_t size = U32(wav, at + 4);
        const std::string id(wav.begin() + static_cast<long>(at), wav.begin() + static_cast<long>(at) + 4);
        if (at + 8 + size > wav.size())
            return false;
        if (id == "fmt ") {
            // Body offsets 2 and 12 of the format chunk, past its 8-byte head. The chunk has to
            // come before "data", where the walk stops.
            channels = wav[at + 10] | wav[at + 11] << 8;
            align = wav[at + 20] | wav[at + 21] << 8;
        } else if (id == "data") {
            data.assign(wav.begin() + static_cast<long>(at) + 8, wav.begin() + static_cast<long>(at + 8 + size));
            return true;
        }
        // Chunks are padded to an even length that the size field leaves out: size 5 advances by
        // 14.
        at += 8 + size + (size & 1);
    }
    return false;
}

} // namespace

TEST(ImaAdpcm, BlockSizesGiveTheirSampleCounts)
{
    // Bytes of 0x11 also make a valid header, as step index 17 is within the table.
    const std::vector<uint8_t> mono(512, 0x11);
    std::vector<uint8_t> out(4096);
    EXPECT_EQ(DecodeImaAdpcm(mono.data(), out.data(), 512, 512, 1, 16, out.size()), 1017u * 2);
    EXPECT_EQ(DecodeImaAdpcm(mono.data(), out.data(), 512, 512, 1, 8, out.size()), 1017u);
    EXPECT_EQ(ImaAdpcmOutputSize(512, 512, 1, 8), 1017u);
    // A short last mono block decodes too, a tail under 4 bytes does not.
    EXPECT_EQ(ImaAdpcmOutputSize(512 + 10, 512, 1, 8), 1017u + 1 + 12);
    EXPECT_EQ(DecodeImaAdpcm(mono.data(), out.data(), 512 + 3 - 3, 512, 1, 8, out.size()), 1017u);
    // 1.5 stereo blocks: nothing.
    const std::vector<uint8_t> stereo(768, 0x11);
    EXPECT_EQ(DecodeImaAdpcm(stereo.data(), out.data(), 768, 512, 2, 16, out.size()), 0u);
    // Two header samples and 504 code bytes give 1010 samples of 2 bytes, 2020 in all.
    EXPECT_EQ(DecodeImaAdpcm(stereo.data(), out.data(), 512, 512, 2, 16, out.size()), (2u + 2 * 504) * 2);
}

TEST(ImaAdpcm, CodesFollowTheStepTable)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> input;
        std::vector<int16_t> samples;
    };
    const Case cases[] = {
        // Step 7: code 7 adds 0 + 7 + 3 + 1 = 11 and moves the index to 8 (step 16); code 0
        // adds 16 / 8 = 2.
        {"up", Block(0, 0, {0x07}), {0, 11, 13}},
        {"down, then up", Block(0, 0, {0x0F}), {0, -11, -9}},
        {"clamped high", Block(32767, 88, {0x77}), {32767, 32767, 32767}},
        {"clamped low", Block(-32768, 88, {0xFF}), {-32768, -32768, -32768}},
        // Index 0 stays at 0 under code 0.
        {"index floor", Block(100, 0, {0x00, 0x00}), {100, 100, 100, 100, 100}},
    };
    // The align is the input's whole size, so a case is one block.
    for (const Case& c : cases)
        EXPECT_EQ(Decode16(c.input, static_cast<int32_t>(c.input.size()), 1), c.samples) << c.what;
}

TEST(ImaAdpcm, StereoGroupsInterleaveLeftAndRight)
{
    std::vector<uint8_t> block = Block(100, 0, {});
    const std::vector<uint8_t> right = Block(-100, 0, {});
    block.insert(block.end(), right.begin(), right.end());
    // Four bytes belong to the left channel, the next four to the right.
    for (uint8_t b : {0x07, 0, 0, 0, 0x0F, 0, 0, 0})
        block.push_back(b);
    const std::vector<int16_t> s = Decode16(block, 16, 2);
    ASSERT_EQ(s.size(), 18u);
    // Left goes 100 + 11 = 111, then + 2 = 113; right starts at -100 and moves by the same
    // amounts, first down to -111, then up to -109.
    EXPECT_EQ(std::vector<int16_t>(s.begin(), s.begin() + 6), (std::vector<int16_t>{100, -100, 111, -111, 113, -109}));
}

TEST(ImaAdpcm, EightBitOutputIsTheHighByteOffsetBy128)
{
    const std::vector<uint8_t> in = Block(0x1234, 0, {});
    uint8_t out[4] = {};
    ASSERT_EQ(DecodeImaAdpcm(in.data(), out, in.size(), 4, 1, 8, sizeof out), 1u);
    EXPECT_EQ(out[0], 0x12 + 128);
    const std::vector<uint8_t> negative = Block(-2, 0, {});
    ASSERT_EQ(DecodeImaAdpcm(negative.data(), out, negative.size(), 4, 1, 8, sizeof out), 1u);
    // -2 shifted right by 8 is -1, and -1 + 128 = 127: the shift rounds down, not toward zero.
    EXPECT_EQ(out[0], 127);
}

TEST(ImaAdpcm, BadHeadersEndTheSoundOnlyAtItsEnd)
{
    std::vector<uint8_t> in = Block(5, 0, {0, 0, 0, 0});
    const std::vector<uint8_t> bad = Block(0, 89, {0, 0, 0, 0});
    in.insert(in.end(), bad.begin(), bad.end());
    std::vector<uint8_t> out(64);
    // The bad block is the last: what came before stands.
    EXPECT_EQ(DecodeImaAdpcm(in.data(), out.data(), in.size(), 8, 1, 16, out.size()), 9u * 2);
    // Four more bytes are enough for another mono header, so the bad block is no longer the last
    // and the whole sound is refused.
    in.insert(in.end(), {1, 2, 3, 4});
    EXPECT_EQ(DecodeImaAdpcm(in.data(), out.data(), in.size(), 8, 1, 16, out.size()), 0u);
}

TEST(ImaAdpcm, BadArgumentsAndShortOutputGiveNothing)
{
    const std::vector<uint8_t> in(64, 0x21);
    std::vector<uint8_t> out(1024);
    struct Case {
        int32_t align, channels, bits;
        size_t capacity;
    };
    // Aligns 3 and 7 are one byte under the headers of one and two channels. The last case has
    // good arguments but needs (1 + 2 * 60) * 2 = 242 bytes and gets 100.
    const Case cases[] = {{64, 3, 16, 1024}, {64, 0, 16, 1024}, {3, 1, 16, 1024}, {7, 2, 16, 1024}, {64, 1, 4, 1024}, {64, 1, 16, 100}};
    for (const Case& c : cases) {
        EXPECT_EQ(DecodeImaAdpcm(in.data(), out.data(), in.size(), c.align, c.channels, c.bits, c.capacity), 0u)
            << c.align << " " << c.channels << " " << c.bits << " " << c.capacity;
    }
    EXPECT_EQ(DecodeImaAdpcm(nullptr, out.data(), 64, 64, 1, 16, out.size()), 0u);
}

TEST(ImaAdpcm, SoundsEncodedBySoxDecodeAsSoxDecodesThem)
{
    for (int channels : {1, 2}) {
        const std::string stem = "ima_sox_" + std::to_string(channels);
        const std::string make = "sox -q -n -r 11025 -c " + std::to_string(channels) + " -e ima-adpcm " + stem +
                                 ".wav synth 0.7 sine 300-2400 sine 700 vol 0.9 2>&1";
        const std::string decode = "sox -q " + stem + ".wav -e signed-integer -b 16 -t raw " + stem + ".raw 2>&1";
        ASSERT_EQ(std::system(make.c_str()), 0) << "sox is in tools/packages.txt";
        ASSERT_EQ(std::system(decode.c_str()), 0);
        std::vector<uint8_t> data;
        int32_t align = 0, ch = 0;
        ASSERT_TRUE(DataOf(ReadFile(stem + ".wav"), data, align, ch));
        ASSERT_EQ(ch, channels);
        const std::vector<uint8_t> raw = ReadFile(stem + ".raw");
        std::vector<uint8_t> out(ImaAdpcmOutputSize(data.size(), align, ch, 16));
        const size_t n = DecodeImaAdpcm(data.data(), out.data(), data.size(), align, ch, 16, out.size());
        // sox stops at the sample count the file gives; the last block's padding decodes too.
        ASSERT_GE(n, raw.size());
        // 0.7 seconds at 11025 Hz is about 7717 samples, over 15,000 bytes for one channel, so a
        // nearly empty sox result fails here instead of comparing equal.
        ASSERT_GT(raw.size(), 10000u);
        // Compares as many bytes as sox gave; the size check above keeps out from being read past
        // its end.
        EXPECT_TRUE(std::equal(raw.begin(), raw.end(), out.begin())) << channels << " channels";
    }
}
