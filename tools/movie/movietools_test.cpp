// moviegen and movieplay end to end: every frame and sample comes back as encoded, and hostile
// files end in order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Runs a tool through the shell and returns its standard output; standard error stays in
// tool_err.txt for callers that need it. Both files are overwritten by the next call. The 60
// second limit turns a hang into a status of 124, and a shell that did not exit normally gives -1,
// so neither can pass for the tools' own 0, 1 or 2.
std::string RunTool(const std::string& command, int* status)
{
    const std::string line = "timeout 60 " + command + " > tool_out.txt 2> tool_err.txt";
    const int raw = std::system(line.c_str());
    *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    std::ifstream in("tool_out.txt");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A file that cannot be opened gives an empty vector, not an error, so callers notice it by size.
std::vector<uint8_t> FileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The stream is a temporary, so it is flushed and closed at the end of the statement, before a
// tool opens the file.
void PutFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Little-endian, and at + 3 must lie inside the vector. The top byte is widened to unsigned before
// its shift, since 0x80 or more moved up by 24 would run into the sign bit of an int.
uint32_t U32(const std::vector<uint8_t>& b, size_t at) { return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24; }

// Rows of 24-bit pixels, top first.
struct Bmp {
    // Both stay 0 when the file is missing or too short for its headers, which the callers' size
    // checks then report.
    int32_t width = 0, height = 0;
    // Three bytes a pixel in the order red, green, blue, so index % 3 == 1 is green.
    std::vector<uint8_t> rgb;
};

Bmp ReadBmp(const std::string& path)
{
    const std::vector<uint8_t> d = FileBytes(path);
    Bmp b;
    // 54 bytes are the 14 of the file header and the 40 of the info header; the fields read below
    // all lie within them.
    if (d.size() < 54)
        return b;
    const uint32_t offset = U32(d, 10);
    b.width = static_cast<int32_t>(U32(d, 18)), b.height = static_cast<int32_t>(U32(d, 22));
    // Stored rows are padded to a multiple of four bytes: a width of 5 needs 15 bytes and takes
    // 16, while a width of 64 takes exactly 192.
    const size_t stride = (static_cast<size_t>(b.width) * 3 + 3) & ~size_t(3);
    for (int32_t y = 0; y < b.height; ++y) {
        // The file stores the bottom row first, so at height 48 the top row (y = 0) is stored row
        // 47.
        const size_t row = offset + static_cast<size_t>(b.height - 1 - y) * stride;
        // Counting the channel down turns the stored order into red, green, blue. A byte past the
        // end of the file becomes 0, so a cut file still yields the full number of values and
        // shows up as differing pixels.
        for (int32_t x = 0; x < b.width; ++x)
            for (int32_t c = 2; c >= 0; --c) // stored blue, green, red
                b.rgb.push_back(row + 3 * x + c < d.size() ? d[row + 3 * x + c] : 0);
    }
    return b;
}

// Takes the samples to start at byte 44, right after a plain header without extra chunks. A
// missing file gives an empty list.
std::vector<int16_t> ReadWave(const std::string& path)
{
    const std::vector<uint8_t> d = FileBytes(path);
    std::vector<int16_t> s;
    for (size_t i = 44; i + 1 < d.size(); i += 2)
        s.push_back(static_cast<int16_t>(d[i] | d[i + 1] << 8));
    return s;
}

// An independent reading of the file's sound: chunk by chunk, each decoder written out plainly.
struct Chunk {
    // The four bytes as they stand in the file, so a reversed tag stays reversed.
    std::string tag;
    std::vector<uint8_t> payload;
};

// Walks the file by the size at byte 4 of each chunk, which counts the 8 header bytes: a size of
// 20 means 12 bytes of payload and the next tag 20 bytes on. Each size must be at least 8 and end
// within the file, so this is for files that moviegen wrote.
std::vector<Chunk> Chunks(const std::vector<uint8_t>& file)
{
    std::vector<Chunk> out;
    for (size_t at = 0; at + 8 <= file.size();) {
        const uint32_t size = U32(file, at + 4);
        out.push_back({std::string(file.begin() + at, file.begin() + at + 4), std::vector<uint8_t>(file.begin() + at + 8, file.begin() + at + size)});
        at += size;
    }
    return out;
}

int16_t Clamp16(int64_t v) { return static_cast<int16_t>(std::clamp<int64_t>(v, -32768, 32767)); }

// Gives two channels whether the source is mono or stereo, since that is how movieplay writes its
// sound, and the result is compared with it value by value. A compression of 10 takes the
// step-table branch; any other value takes the filter branch.
std::vector<int16_t> IndependentDecode(const std::vector<uint8_t>& file, bool stereo, int compression)
{
    static const int kStep[89] = {7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,    28,
                                  31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,   118,
                                  130,   143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,   494,
                                  544,   598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,
                                  2272,  2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,
                                  9493,  10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
    std::vector<int16_t> out;
    // Declared outside the loop because the step-table coding runs on from chunk to chunk;
    // resetting it would shift every later sample. The filter branch instead reloads its history
    // from the start of each chunk.
    int pred[2] = {0, 0}, index[2] = {0, 0};
    std::string last;
    for (const Chunk& c : Chunks(file)) {
        const bool audio = c.tag == "SCDl" || c.tag == "lDCS";
        // Of audio chunks standing directly after one another only the first is decoded. The order
        // SCDl, TGVk, SCDl, SCDl gives decoded, passed over, decoded, passed over. That is why
        // last is updated before the test that leaves the loop early.
        const bool first = audio && last != "SCDl" && last != "lDCS";
        last = c.tag;
        if (!first)
            continue;
        const std::vector<uint8_t>& p = c.payload;
        if (compression == 10) {
            for (uint8_t byte : p)
                for (int ch = 0; ch < 2; ++ch) {
                    // The high nibble belongs to the first channel and the low one to the second.
                    // The stereo flag is not asked here, so for mono sound both nibbles have to
                    // carry the sample.
                    const int n = ch == 0 ? byte >> 4 : byte & 15;
                    const int step = kStep[index[ch]];
                    // Each part of the step is shifted, and so rounded down, by itself. With step
                    // 7 and n = 5 the sum is 0 + 7 + 1 = 8, while a single (2 * 5 + 1) * 7 / 8
                    // would give 9 and drift away from the player's result.
                    int diff = step >> 3;
                    if (n & 4)
                        diff += step;
                    if (n & 2)
                        diff += step >> 1;
                    if (n & 1)
                        diff += step >> 2;
                    pred[ch] = Clamp16(pred[ch] + ((n & 8) ? -diff : diff));
                    static const int adjust[8] = {-1, -1, -1, -1, 2, 4, 6, 8};
                    // Kept within the 89 entries of kStep. After n = 5 at index 0, the index moves
                    // up by 4 and the next step is 11.
                    index[ch] = std::clamp(index[ch] + adjust[n & 7], 0, 88);
                    out.push_back(static_cast<int16_t>(pred[ch]));
                }
        } else {
            static const double k1[4] = {0, 240, 460, 392}, k2[4] = {0, 0, -208, -220};
            // The history of each channel comes from the chunk, newest sample first, in bytes 4 to
            // 7 and 8 to 11. Bytes 0 to 3 are not used here.
            int s[2][2] = {{int16_t(p[4] | p[5] << 8), int16_t(p[6] | p[7] << 8)}, {int16_t(p[8] | p[9] << 8), int16_t(p[10] | p[11] << 8)}};
            // A block holds 28 samples a channel. Stereo needs 2 header bytes and 28 bytes of
            // paired nibbles, which makes 30; mono needs 1 and 14, which makes 15. A remainder
            // shorter than a block is left out.
            const size_t blockBytes = stereo ? 30 : 15;
            for (size_t b = 12; b + blockBytes <= p.size(); b += blockBytes)
                for (int i = 0; i < 28; ++i)
                    for (int ch = 0; ch < (stereo ? 2 : 1); ++ch) {
                        // In stereo the first header byte holds both filters and the second both
                        // shifts; in mono one byte holds filter and shift. The filter must be 0 to
                        // 3 to stay inside k1 and k2.
                        const int filter = stereo ? (ch ? p[b] & 15 : p[b] >> 4) : p[b] >> 4;
                        const int shift = stereo ? (ch ? p[b + 1] & 15 : p[b + 1] >> 4) : p[b] & 15;
                        const uint8_t byte = stereo ? p[b + 2 + i] : p[b + 1 + i / 2];
                        int n = stereo ? (ch ? byte & 15 : byte >> 4) : ((i & 1) ? byte & 15 : byte >> 4);
                        // The nibble is signed: 8 to 15 stand for -8 to -1.
                        if (n >= 8)
                            n -= 16;
                        // Works in 256ths, with 128 added to round. For n = 3, shift 8, filter 1
                        // and a previous sample of 100 the sum is 12288 + 24000 + 128 = 36416,
                        // which gives 142. The floor matters for negative sums, where a plain cast
                        // would round towards zero.
                        const double sum = n * std::ldexp(1.0, 20 - shift) + k1[filter] * s[ch][0] + k2[filter] * s[ch][1] + 128;
                        const int v = Clamp16(static_cast<int64_t>(std::floor(sum / 256)));
                        // The older sample must be moved before the newest is overwritten. The
                        // clamped value goes into the history, so clipping affects the samples
                        // that follow.
                        s[ch][1] = s[ch][0], s[ch][0] = v;
                        out.push_back(static_cast<int16_t>(v));
                        // A mono sample is written twice to fill both output channels.
                        if (!stereo)
                            out.push_back(static_cast<int16_t>(v));
                    }
        }
    }
    return out;
}

// Signal to noise ratio in decibels over the length of the source; 20 means that the noise has a
// hundredth of the signal's power. A mono source is compared with both decoded channels. The
// decoded list must hold at least two values for each source frame, which the caller asserts
// first.
double SnrDb(const std::vector<int16_t>& source, const std::vector<int16_t>& decoded, bool stereo)
{
    double signal = 0, noise = 0;
    const size_t frames = source.size() / (stereo ? 2 : 1);
    for (size_t i = 0; i < frames; ++i)
        for (int ch = 0; ch < 2; ++ch) {
            const double s = source[stereo ? 2 * i + ch : i], d = decoded[2 * i + ch];
            signal += s * s, noise += (s - d) * (s - d);
        }
    // The floor of 1 keeps the division defined when both lists are equal.
    return 10 * std::log10(signal / std::max(noise, 1.0));
}

struct RoundTrip {
    const char* audio;
    bool stereo, reversed;
    // Passed to movieplay as --pixel; it also decides how many bits of green the test compares.
    const char* pixel;
};

// Needs no state of its own. The tests work in the current folder under shared names such as src,
// out and tool_out.txt, so two of them must not run in the same folder at once.
class MovieTools : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(MovieTools, FramesAndSoundComeBackAsEncoded)
{
    const RoundTrip c = GetParam();
    // Emptied for each case, so that pictures left by an earlier one cannot stand in for frames
    // this run failed to write.
    std::system("rm -rf src out && mkdir -p src out");
    std::string gen = std::string(MOVIEGEN_TOOL) + " m.wve --frames 12 --size 64 48 --fps 15 --kinds 1,2,2 --runs 2 --source src --audio " + c.audio;
    if (c.stereo)
        gen += " --stereo";
    if (c.reversed)
        gen += " --reversed-tags";
    int status = 0;
    const std::string wrote = RunTool(gen, &status);
    ASSERT_EQ(status, 0) << wrote;
    EXPECT_NE(wrote.find("frames 12 kinds 1,2,2 audio 12"), std::string::npos) << wrote;
    const std::string played = RunTool(std::string(MOVIEPLAY_TOOL) + " m.wve --sound --out out --pixel " + c.pixel, &status);
    ASSERT_EQ(status, 0) << played;
    EXPECT_NE(played.find("end error 0 frames 12 played"), std::string::npos) << played;
    const bool six = std::string(c.pixel) == "565";
    for (int i = 0; i < 12; ++i) {
        char a[32], b[32];
        std::snprintf(a, sizeof a, "src/src%04d.bmp", i);
        std::snprintf(b, sizeof b, "out/frame%04d.bmp", i);
        const Bmp source = ReadBmp(a), frame = ReadBmp(b);
        // ReadBmp gives 0 by 0 for a missing file, so an absent frame stops the test here, before
        // the pixel loop.
        ASSERT_EQ(frame.width, 64) << b;
        ASSERT_EQ(frame.height, 48) << b;
        ASSERT_EQ(source.rgb.size(), frame.rgb.size());
        size_t differing = 0;
        for (size_t k = 0; k < source.rgb.size(); ++k) {
            // Only bits that the 16-bit buffer can hold are compared: six of green in 565, five of
            // everything else. A red of 0x57 in the source and 0x50 in the frame both become 0x50
            // and count as equal.
            const uint8_t mask = (k % 3 == 1 && six) ? 0xFC : 0xF8;
            differing += (source.rgb[k] & mask) != (frame.rgb[k] & mask);
        }
        // Kinds 1 and 2 must come back exactly, apart from those cut bits; not one differing byte
        // is allowed.
        EXPECT_EQ(differing, 0u) << "frame " << i;
    }
    const std::vector<int16_t> source = ReadWave("src/src.wav"), decoded = ReadWave("out/audio.wav");
    const size_t frames = source.size() / (c.stereo ? 2 : 1);
    // The played sound has two channels even for a mono source. It may run longer than the source,
    // but must not be shorter.
    ASSERT_GE(decoded.size(), 2 * frames);
    if (std::string(c.audio) == "pcm") {
        for (size_t i = 0; i < frames; ++i)
            for (int ch = 0; ch < 2; ++ch)
                ASSERT_EQ(decoded[2 * i + ch], source[c.stereo ? 2 * i + ch : i]) << "sample frame " << i;
    } else {
        // Lossy sound cannot equal its source, so it is checked twice. Equality with the second
        // decoder catches a fault in the player's decoding, and the ratio to the source catches a
        // bad encoding that both decoders would reproduce faithfully.
        const std::vector<int16_t> independent = IndependentDecode(FileBytes("m.wve"), c.stereo, std::string(c.audio) == "ima" ? 10 : 7);
        EXPECT_EQ(decoded, independent);
        EXPECT_GE(SnrDb(source, decoded, c.stereo), 20.0);
    }
}

// Each coding meets all four mixes of stereo and reversed tags, and both pixel formats at least
// once. The pixel format is not crossed with the other two.
INSTANTIATE_TEST_SUITE_P(Codings, MovieTools,
                         ::testing::Values(RoundTrip{"pcm", false, false, "565"}, RoundTrip{"pcm", true, true, "555"},
                                           RoundTrip{"xa", false, true, "565"}, RoundTrip{"xa", true, false, "555"},
                                           RoundTrip{"ima", false, false, "555"}, RoundTrip{"ima", true, true, "565"},
                                           RoundTrip{"pcm", false, true, "565"}, RoundTrip{"xa", true, true, "565"},
                                           RoundTrip{"ima", true, false, "555"}, RoundTrip{"ima", false, true, "565"},
                                           RoundTrip{"xa", false, false, "555"}, RoundTrip{"pcm", true, false, "565"}));

// PSNR over red, green and blue after both pictures are cut to 5 bits; `down` is 2 when the
// decoded picture has its rows on every other line; rows past `rows` are left out.
double CutPsnr(const Bmp& source, const Bmp& decoded, int32_t rows, int32_t down)
{
    double error = 0;
    size_t n = 0;
    for (int32_t y = 0; y < rows; ++y)
        for (int32_t x = 0; x < source.width; ++x)
            for (int32_t c = 0; c < 3; ++c) {
                // The low three bits are dropped from both pictures, so the loss of the 16-bit
                // buffer does not count as coding error.
                const size_t a = (static_cast<size_t>(y) * static_cast<size_t>(source.width) + static_cast<size_t>(x)) * 3 + static_cast<size_t>(c);
                // With down at 2, source row 5 is compared with decoded row 10; the rows between
                // are not looked at.
                const size_t b = (static_cast<size_t>(y * down) * static_cast<size_t>(decoded.width) + static_cast<size_t>(x)) * 3 + static_cast<size_t>(c);
                const double d = (source.rgb[a] & 0xF8) - (decoded.rgb[b] & 0xF8);
                error += d * d, ++n;
            }
    // A steady difference of 8, one step of the 5-bit scale, has a mean square of 64 and gives
    // about 30 dB. The floor of 1e-6 keeps equal pictures at a finite value of about 108.
    return 10 * std::log10(255.0 * 255.0 / std::max(error / static_cast<double>(n), 1e-6));
}

struct CodecTrip {
    const char* kinds;
    int32_t width, height, quality;
    const char* generate; // more moviegen options
    const char* play;     // more movieplay options
    // In decibels, with the kind as index. A 0 means that the kind is not checked, and entries
    // left off the end of a list are 0.
    double minimum[8];    // by kind
};

// Encodes, plays, and gives the lowest PSNR of each kind's frames (kinds 5-7 without their last
// row, which the player never converts) and the file's size.
std::map<int32_t, double> PlayCodecTrip(const CodecTrip& c, size_t* bytes)
{
    std::system("rm -rf src out && mkdir -p src out");
    int status = 0;
    const std::string gen = std::string(MOVIEGEN_TOOL) + " c.wve --frames 5 --fps 15 --audio pcm --source src --size " + std::to_string(c.width) +
                            " " + std::to_string(c.height) + " --kinds " + c.kinds + " --quality " + std::to_string(c.quality) + " " + c.generate;
    const std::string wrote = RunTool(gen, &status);
    EXPECT_EQ(status, 0) << wrote;
    *bytes = FileBytes("c.wve").size();
    const std::string played = RunTool(std::string(MOVIEPLAY_TOOL) + " c.wve --sound --out out --buffer 640 480 " + c.play, &status);
    EXPECT_EQ(status, 0) << played;
    // These checks are EXPECT because an ASSERT returns without a value, which a function with a
    // result cannot do.
    EXPECT_NE(played.find("end error 0 frames 5 played"), std::string::npos) << played;
    std::map<int32_t, double> lowest;
    std::istringstream lines(played);
    std::string line;
    // The kind of each frame is known only from the lines movieplay prints, such as "frame 0 kind
    // 5 320 240". Lines that do not yield all four numbers, like the closing ones, are passed
    // over.
    while (std::getline(lines, line)) {
        int32_t frame = 0, kind = 0, w = 0, h = 0;
        if (std::sscanf(line.c_str(), "frame %d kind %d %d %d", &frame, &kind, &w, &h) != 4)
            continue;
        char a[32], b[32];
        std::snprintf(a, sizeof a, "src/src%04d.bmp", frame);
        std::snprintf(b, sizeof b, "out/frame%04d.bmp", frame);
        const Bmp source = ReadBmp(a), decoded = ReadBmp(b);
        EXPECT_EQ(decoded.width, c.width) << b;
        // A picture twice as high as its source means that the rows were doubled, which movieplay
        // does for kinds 3 and 4 only.
        const int32_t down = decoded.height == 2 * c.height ? 2 : 1;
        const double psnr = CutPsnr(source, decoded, kind >= 5 ? c.height - 1 : c.height, down);
        // The right side is evaluated before lowest[kind] creates its entry, so count still tells
        // a first frame from a later one and the minimum does not start from 0.
        lowest[kind] = lowest.count(kind) ? std::min(lowest[kind], psnr) : psnr;
    }
    return lowest;
}

TEST(MovieToolsCodecs, TransformCodedFramesComeBackClose)
{
    // The trips cover both pixel formats, doubled rows, both ways of coding kind 4 and mixed
    // lists. In the doubled trips 240 rows become 480, which just fills the buffer.
    const std::vector<CodecTrip> trips{
        {"3", 320, 240, 90, "", "--pixel 565", {0, 0, 0, 30}},
        {"3", 640, 240, 90, "", "--pixel 555 --double-height", {0, 0, 0, 30}},
        {"4", 320, 240, 90, "", "--pixel 555", {0, 0, 0, 0, 30}},
        {"4", 640, 240, 90, "", "--pixel 565 --double-height", {0, 0, 0, 0, 30}},
        {"4", 320, 240, 90, "--kind4-method-a", "--pixel 565", {0, 0, 0, 0, 26}},
        {"5,6,7,6", 320, 240, 90, "", "--pixel 565", {0, 0, 0, 0, 0, 30, 28, 28}},
        {"1,3,5,7,6", 320, 240, 90, "--reversed-tags", "--pixel 555", {0, 0, 0, 30, 0, 30, 28, 28}},
    };
    for (const CodecTrip& c : trips) {
        size_t bytes = 0;
        const std::map<int32_t, double> lowest = PlayCodecTrip(c, &bytes);
        for (int32_t kind = 3; kind <= 7; ++kind) {
            if (c.minimum[kind] == 0)
                continue;
            // Checked before the value is read, since at() throws for a kind that was not shown.
            ASSERT_TRUE(lowest.count(kind)) << c.kinds << ": no frame of kind " << kind;
            EXPECT_GE(lowest.at(kind), c.minimum[kind]) << "kinds " << c.kinds << " " << c.width << " x " << c.height << " " << c.generate << " "
                                                         << c.play << ": kind " << kind;
        }
    }
}

TEST(MovieToolsCodecs, LowerQualityIsSmallerAndFurther)
{
    // Both runs differ in quality alone, so pictures and sound are the same and the file sizes can
    // be compared. For kinds 5 to 7 the quantiser is (100 - 90) / 4 = 2 in the fine run and 12 in
    // the coarse one.
    for (const char* kinds : {"3", "4", "5,6"}) {
        size_t fine = 0, coarse = 0;
        const std::map<int32_t, double> high = PlayCodecTrip({kinds, 320, 240, 90, "", "", {}}, &fine);
        const std::map<int32_t, double> low = PlayCodecTrip({kinds, 320, 240, 50, "", "", {}}, &coarse);
        EXPECT_LT(coarse, fine) << kinds;
        for (const auto& [kind, psnr] : high)
            EXPECT_LT(low.at(kind), psnr) << "kinds " << kinds << ": kind " << kind;
    }
}

TEST(MovieToolsCodecs, TheSampleMovieShowsEveryKind)
{
    int status = 0;
    const std::string played = RunTool(std::string(MOVIEPLAY_TOOL) + " " + SAMPLE_CODECS_MOVIE + " --sound", &status);
    EXPECT_EQ(status, 0);
    // Matches the text OnFrame prints for each frame, so the sample must hold each of the seven
    // kinds at 320 by 240.
    for (int32_t kind = 1; kind <= 7; ++kind)
        EXPECT_NE(played.find("kind " + std::to_string(kind) + " 320 240"), std::string::npos) << "kind " << kind << ":\n" << played;
    EXPECT_NE(played.find("end error 0"), std::string::npos) << played;
}

// A damaged file may play in part or be refused, so both 0 and 1 are accepted. A crash or a
// timeout gives another status, and the closing "end error" line shows that movieplay got to the
// end of its run.
void ExpectOrderlyEnd(const std::vector<uint8_t>& bytes, const std::string& what)
{
    PutFile("h.wve", bytes);
    int status = 0;
    const std::string played = RunTool(std::string(MOVIEPLAY_TOOL) + " h.wve --sound", &status);
    EXPECT_TRUE(status == 0 || status == 1) << what << ": status " << status;
    EXPECT_NE(played.find("end error "), std::string::npos) << what << ":\n" << played;
}

std::vector<uint8_t> ChunkBytes(const char* tag, const std::vector<uint8_t>& payload)
{
    std::vector<uint8_t> b(tag, tag + 4);
    // The size counts the tag and itself: 12 bytes of payload give 20, stored as 20, 0, 0, 0.
    const uint32_t size = static_cast<uint32_t>(payload.size() + 8);
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<uint8_t>(size >> (8 * i)));
    b.insert(b.end(), payload.begin(), payload.end());
    return b;
}

TEST(MovieToolsHostile, CutFilesAndBrokenChunksEndInOrder)
{
    int status = 0;
    RunTool(std::string(MOVIEGEN_TOOL) + " m.wve --frames 6 --size 32 32 --kinds 1,2 --audio ima --stereo", &status);
    ASSERT_EQ(status, 0);
    const std::vector<uint8_t> whole = FileBytes("m.wve");
    // Where each chunk starts, so that the cuts can fall both between chunks and inside them.
    std::vector<size_t> boundaries;
    for (size_t at = 0; at + 8 <= whole.size(); at += U32(whole, at + 4))
        boundaries.push_back(at);
    for (size_t at : boundaries) {
        // The cut at 0 leaves an empty file.
        ExpectOrderlyEnd(std::vector<uint8_t>(whole.begin(), whole.begin() + at), "cut at " + std::to_string(at));
        // 13 bytes are the 8 of the chunk header and 5 of its payload.
        ExpectOrderlyEnd(std::vector<uint8_t>(whole.begin(), whole.begin() + at + 13), "cut inside at " + std::to_string(at + 13));
    }
    // The first chunk alone. Putting it before a broken chunk gives the player a proper start, so
    // that the damage under test is what it meets next.
    const std::vector<uint8_t> header(whole.begin(), whole.begin() + boundaries[1]);
    auto with = [&](std::vector<uint8_t> tail) {
        std::vector<uint8_t> b = header;
        b.insert(b.end(), tail.begin(), tail.end());
        return b;
    };
    // The size field says 4, less than the 8 bytes the header itself takes up.
    std::vector<uint8_t> small{'T', 'G', 'V', 'k', 4, 0, 0, 0};
    ExpectOrderlyEnd(with(small), "a size below 8");
    ExpectOrderlyEnd(with(ChunkBytes("TGVk", std::vector<uint8_t>(2 << 20, 7))), "a 2 MB video payload");
    ExpectOrderlyEnd(with(ChunkBytes("SCDl", std::vector<uint8_t>(60 << 10, 0x77))), "a 60 KB audio payload");
    // The count is 0x2C, 1, which is 300 in little-endian and more than a one-byte index can
    // address. The resize below supplies all 300 entries, so the count is wrong for its size and
    // not for missing data.
    std::vector<uint8_t> palette{16, 0, 16, 0, 0, 0, 0x2C, 1, 0, 0, 0, 0};
    palette.resize(12 + 300 * 3 + 16, 9);
    ExpectOrderlyEnd(with(ChunkBytes("TGVk", palette)), "a palette of 300 entries");
    // Built without the good header because this chunk takes its place at the start of the file.
    ExpectOrderlyEnd(ChunkBytes("SCHl", {'P', 'T', 0, 0, 0xFD, 0x82, 1, 2, 0x83, 1, 10}), "a field list without its end");
    std::vector<uint8_t> backwards{16, 0, 16, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 2, 3, 0x10, 0xFB, 0, 1, 0, 0x05, 0x40, 0xFC};
    ExpectOrderlyEnd(with(ChunkBytes("TGVk", backwards)), "a back-reference before the start");
    std::vector<uint8_t> vectors{4, 0, 0, 0, 0, 0, 13, 0, 0, 0, 0, 0};
    // The rest is filled with 0xFF, the largest value a byte can hold, which the second case below
    // relies on.
    vectors.resize(200, 0xFF);
    ExpectOrderlyEnd(with(ChunkBytes("TGVf", vectors)), "index width 13");
    // Only the byte that held 13 changes, so the values that follow are now what is out of range.
    vectors[6] = 4;
    ExpectOrderlyEnd(with(ChunkBytes("TGVf", vectors)), "vectors and indices out of range");
    // Both sides are 0x0A10, or 2576, against movieplay's default buffer of 640 by 480.
    std::vector<uint8_t> large{0x10, 0x0A, 0x10, 0x0A, 0, 0, 1, 0, 0, 0, 0, 0, 1, 2, 3, 0x10, 0xFB, 0, 0, 0, 0xFC};
    ExpectOrderlyEnd(with(ChunkBytes("TGVk", large)), "a frame larger than the buffer");
}

TEST(MovieToolsHostile, FramesOrSoundThatCannotBeWrittenFailTheRunNamingTheFile)
{
    int status = 0;
    RunTool(std::string(MOVIEGEN_TOOL) + " w.wve --frames 2 --size 32 32 --kinds 1 --audio pcm", &status);
    ASSERT_EQ(status, 0);
    // Folders are made under the very names movieplay will write to. Opening a folder as a file
    // fails for any user, which file permissions alone would not ensure.
    std::system("rm -rf unwritable unwritable2 && mkdir -p unwritable/frame0000.bmp unwritable2/audio.wav");
    // A folder where the first frame goes; then one where the sound goes.
    const struct {
        const char* out;
        const char* named;
    } cases[] = {{"unwritable", "unwritable/frame0000.bmp"}, {"unwritable2", "unwritable2/audio.wav"}};
    for (const auto& c : cases) {
        RunTool(std::string(MOVIEPLAY_TOOL) + " w.wve --out " + c.out, &status);
        EXPECT_EQ(status, 1) << c.out;
        // Read before the next RunTool, which overwrites it.
        std::ifstream err("tool_err.txt");
        std::stringstream text;
        text << err.rdbuf();
        EXPECT_NE(text.str().find(c.named), std::string::npos) << text.str();
    }
}

TEST(MovieToolsHostile, AFrameTooTallToDoubleIsWrittenAtTheBuffersSize)
{
    int status = 0;
    // 256 rows doubled are 512, more than the 480 of the default buffer, while the frame as it is
    // would fit.
    RunTool(std::string(MOVIEGEN_TOOL) + " dh.wve --frames 2 --size 320 256 --kinds 3 --audio none", &status);
    ASSERT_EQ(status, 0);
    std::system("rm -rf dh && mkdir dh");
    const std::string played = RunTool(std::string(MOVIEPLAY_TOOL) + " dh.wve --double-height --out dh", &status);
    EXPECT_EQ(status, 0) << played;
    for (const char* frame : {"dh/frame0000.bmp", "dh/frame0001.bmp"}) {
        const Bmp b = ReadBmp(frame);
        // A width above 0 shows that the picture was written and can be read. Only its size is
        // checked, not its content.
        EXPECT_GT(b.width, 0) << frame;
        EXPECT_LE(b.width, 640) << frame;
        EXPECT_LE(b.height, 480) << frame;
    }
}

TEST(MovieToolsHostile, AFileWithNothingToPlayFailsTheRun)
{
    int status = 0;
    RunTool(std::string(MOVIEGEN_TOOL) + " n.wve --frames 2 --size 32 32 --kinds 1 --audio pcm", &status);
    ASSERT_EQ(status, 0);
    const std::vector<uint8_t> whole = FileBytes("n.wve");
    std::vector<uint8_t> random(4096);
    uint32_t state = 12345;
    // A fixed starting state makes the same bytes on every run, so a failure can be repeated.
    for (uint8_t& b : random)
        b = static_cast<uint8_t>((state = state * 214013 + 2531011) >> 16);
    const struct {
        const char* what;
        // The size at byte 4 of the file is that of the first chunk, so this keeps exactly that
        // chunk.
        std::vector<uint8_t> bytes;
    } cases[] = {{"4 KB of random bytes", random}, {"the header chunk alone", std::vector<uint8_t>(whole.begin(), whole.begin() + U32(whole, 4))}};
    for (const auto& c : cases) {
        PutFile("n2.wve", c.bytes);
        const std::string played = RunTool(std::string(MOVIEPLAY_TOOL) + " n2.wve", &status);
        // The status is 1 either through an error of the player or through movieplay's own rule
        // for a run without picture or sound. The error number is therefore left open below.
        EXPECT_EQ(status, 1) << c.what << ":\n" << played;
        EXPECT_NE(played.find("end error"), std::string::npos) << c.what;
    }
}

TEST(MovieToolsHostile, AMissingFileEndsWithErrorOne)
{
    int status = 0;
    const std::string played = RunTool(std::string(MOVIEPLAY_TOOL) + " no-such.wve", &status);
    EXPECT_EQ(status, 1);
    // movieplay prints a played time of 0 whenever there is an error, so the whole line is fixed.
    EXPECT_NE(played.find("end error 1 frames 0 played 0"), std::string::npos) << played;
}

} // namespace
