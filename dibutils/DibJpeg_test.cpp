// JPEG pictures: colour and greyscale files made here with libjpeg's compressor, the 565 and 555
// outputs, data that ends early, and files the decoder refuses.
#include "dibutils/FakeArchiveReader.h"
#include "dibutils/dibUtils.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "platform/DebugSink.h"

namespace {

// Compresses rows of 8-bit samples (components per pixel: 1 grey, 3 RGB, 4 CMYK).
std::vector<uint8_t> Compress(int width, int height, int components, const std::vector<uint8_t>& samples,
                              bool progressive = false, int quality = 95)
{
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    // The standard error manager ends the process on a fatal error, so a bad set of arguments
    // stops the whole test run here.
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    // Starting from a null pointer makes libjpeg allocate the output with malloc and grow it as
    // needed. The pointer and size are final only after jpeg_finish_compress, and the buffer is
    // then ours to free.
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &out, &size);
    c.image_width = JDIMENSION(width);
    c.image_height = JDIMENSION(height);
    c.input_components = components;
    c.in_color_space = components == 1 ? JCS_GRAYSCALE : components == 3 ? JCS_RGB : JCS_CMYK;
    // The defaults depend on the input colour space, so that is set first; quality and progression
    // then change what the defaults chose.
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, quality, TRUE);
    if (progressive)
        jpeg_simple_progression(&c);
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < c.image_height) {
        // Rows are packed without padding, so samples must hold width * height * components bytes.
        // The cast is there because libjpeg takes a non-const row, though it only reads it.
        JSAMPROW row = const_cast<JSAMPLE*>(samples.data() + size_t(c.next_scanline) * width * components);
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    std::vector<uint8_t> bytes(out, out + size);
    std::free(out);
    return bytes;
}

// 16 x 16 in four quadrants: red, green / blue, white.
std::vector<uint8_t> Quadrants()
{
    std::vector<uint8_t> rgb(16 * 16 * 3);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            uint8_t* p = &rgb[size_t(y * 16 + x) * 3];
            // The quadrant number is 0 and 1 for the top half, 2 and 3 for the bottom: x 12, y 3
            // gives 1, green. Compression can smear colours near the seams at 8, so the tests
            // probe well inside each quadrant.
            const int q = (y >= 8) * 2 + (x >= 8);
            const uint8_t colours[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
            p[0] = colours[q][0];
            p[1] = colours[q][1];
            p[2] = colours[q][2];
        }
    return rgb;
}

uint16_t Pixel16(const DibPicture& p, int x, int y)
{
    // Rows are found by the pitch in bytes, and each pixel is stored low byte first.
    const uint8_t* q = p.pixels.data() + size_t(y) * p.pitch + 2 * x;
    return uint16_t(q[0] | q[1] << 8);
}

// Channels of a 565 pixel scaled to 0..255.
void Channels565(uint16_t v, int& r, int& g, int& b)
{
    // Scaling by the channel's largest value makes full intensity exactly 255: 31 * 255 / 31. A
    // middle value of 16 gives 131.
    r = ((v >> 11) & 31) * 255 / 31;
    g = ((v >> 5) & 63) * 255 / 63;
    b = (v & 31) * 255 / 31;
}

// RecordError is a plain function with no fixture to write to, so the codes go into a global,
// which the fixture's constructor empties for each test.
std::vector<int32_t> g_codes;
int32_t RecordError(int32_t, int32_t code, const char*, const char*, int32_t)
{
    g_codes.push_back(code);
    return 0;
}

class JpegTest : public ::testing::Test {
protected:
    JpegTest()
    {
        g_codes.clear();
        services.reportError = RecordError;
    }
    // Catches the decoder's debug output, where libjpeg's warnings end up.
    platform::DebugCapture debug;
    GxServices services;
};

} // namespace

TEST_F(JpegTest, ColourFilesDecodeToThe565And555Formats)
{
    for (bool progressive : {false, true}) {
        const std::vector<uint8_t> file = Compress(16, 16, 3, Quadrants(), progressive);
        DibPicture p;
        ASSERT_TRUE(DecodeJpeg(services, file.data(), file.size(), "q.jpg", true, p));
        EXPECT_EQ(p.width, 16);
        EXPECT_EQ(p.height, 16);
        EXPECT_EQ(p.bitsPerPixel, 16);
        EXPECT_EQ(p.pitch, 32);
        struct Probe {
            int x, y, r, g, b;
        };
        for (const Probe& q : {Probe{3, 3, 255, 0, 0}, Probe{12, 3, 0, 255, 0}, Probe{3, 12, 0, 0, 255},
                               Probe{12, 12, 255, 255, 255}}) {
            // One step of a five-bit channel is about 8 in 255, so a tolerance of 24 covers the
            // lost bits and some compression loss.
            int r, g, b;
            Channels565(Pixel16(p, q.x, q.y), r, g, b);
            EXPECT_NEAR(r, q.r, 24) << q.x << "," << q.y;
            EXPECT_NEAR(g, q.g, 24) << q.x << "," << q.y;
            EXPECT_NEAR(b, q.b, 24) << q.x << "," << q.y;
        }
        DibPicture p555;
        ASSERT_TRUE(DecodeJpeg(services, file.data(), file.size(), "q.jpg", false, p555));
        // The same decoded samples, packed the other way: the top five bits of each channel agree.
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                // Green has six bits in 565 and five in 555, so the shift by 6 drops its lowest
                // bit before the two are compared. Bit 15 is unused in 555 and has to stay clear.
                const uint16_t a = Pixel16(p, x, y), b = Pixel16(p555, x, y);
                ASSERT_EQ(a >> 11, (b >> 10) & 31);
                ASSERT_EQ((a >> 6) & 31, (b >> 5) & 31);
                ASSERT_EQ(a & 31, b & 31);
                ASSERT_EQ(b & 0x8000, 0);
            }
    }
    EXPECT_TRUE(g_codes.empty());
}

TEST_F(JpegTest, GreyscaleFilesComeOutGrey)
{
    const int w = 24, h = 8;
    std::vector<uint8_t> grey(size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            grey[size_t(y) * w + x] = uint8_t(x * 10);
    const std::vector<uint8_t> file = Compress(w, h, 1, grey);
    DibPicture p;
    // In 555 the three channels have the same width, so a grey pixel must have three equal values.
    // In 565 green would have an extra bit.
    ASSERT_TRUE(DecodeJpeg(services, file.data(), file.size(), "g.jpg", false, p));
    ASSERT_EQ(p.width, w);
    ASSERT_EQ(p.pixels.size(), size_t(w) * h * 2);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint16_t v = Pixel16(p, x, y);
            const int r = (v >> 10) & 31, g = (v >> 5) & 31, b = v & 31;
            ASSERT_EQ(r, g);
            ASSERT_EQ(g, b);
            // For x 23 the sample is 230, which packs to 28 and comes back as 224; the tolerance
            // covers this and the compression loss.
            EXPECT_NEAR(r * 8, x * 10, 16) << x << "," << y;
        }
}

TEST_F(JpegTest, DataThatEndsEarlyKeepsWhatWasDecodedWithAWarning)
{
    std::vector<uint8_t> rgb(64 * 64 * 3);
    // A busy pattern compresses badly, so most of the file is picture data and the cut below falls
    // there, well after the headers.
    for (size_t i = 0; i < rgb.size(); ++i)
        rgb[i] = uint8_t((i * 37) ^ (i >> 7));
    std::vector<uint8_t> file = Compress(64, 64, 3, rgb, false, 90);
    file.resize(file.size() * 2 / 3);
    DibPicture p;
    // When the data runs out, the decoder's source warns and supplies an end marker. A warning
    // does not jump out of the decoder, so the call succeeds with a picture of full size.
    ASSERT_TRUE(DecodeJpeg(services, file.data(), file.size(), "cut.jpg", true, p));
    EXPECT_EQ(p.width, 64);
    EXPECT_EQ(p.height, 64);
    EXPECT_EQ(p.pixels.size(), 64u * 64u * 2u);
    EXPECT_NE(debug.Text().find("Premature end of JPEG file"), std::string::npos);
    EXPECT_TRUE(g_codes.empty());
}

TEST_F(JpegTest, DataTheDecoderRefusesIsReportedAndGivesNoPicture)
{
    const std::vector<uint8_t> good = Compress(16, 16, 3, Quadrants());
    // The width field of the frame header, to claim a picture too large to accept.
    size_t sof = 0;
    // The file is baseline, so its frame header starts with 0xFF 0xC0. After the marker come two
    // length bytes and one precision byte, which puts the height at offset 5 and the width at
    // offset 7, high byte first.
    for (size_t i = 0; i + 1 < good.size(); ++i)
        if (good[i] == 0xFF && good[i + 1] == 0xC0) {
            sof = i;
            break;
        }
    ASSERT_GT(sof, 0u);
    std::vector<uint8_t> huge = good;
    // 0xFF10 is 65296, still under libjpeg's own limit of 65500, so the file gets past the library
    // and is refused by the decoder's own size check.
    huge[sof + 5] = 0xFF; // height 0xFF10
    huge[sof + 7] = 0xFF; // width 0xFF10
    std::vector<uint8_t> zeroWidth = good;
    // The library refuses an empty picture while reading the header, before our size check runs,
    // so this case gives 12009 and not 12006.
    zeroWidth[sof + 7] = 0;
    zeroWidth[sof + 8] = 0;
    // libjpeg has no conversion from four components to RGB, so this well-formed file fails when
    // decompression starts.
    std::vector<uint8_t> cmyk(8 * 8 * 4, 100);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        int32_t code;
    };
    // 12009 stands for any failure that jumps out of libjpeg, and 12006 for a size the decoder
    // turns down itself. With only a start marker, the source adds an end marker, and the library
    // then finds no image between them.
    const Case cases[] = {
        {"empty", {}, 12009},
        {"not a jpeg", {'B', 'M', 1, 2, 3, 4, 5, 6}, 12009},
        {"header cut short", std::vector<uint8_t>(good.begin(), good.begin() + 40), 12009},
        {"start marker only", {0xFF, 0xD8}, 12009},
        {"marker longer than the data", {0xFF, 0xD8, 0xFF, 0xE1, 0xFF, 0xFF, 1, 2, 3}, 12009},
        {"too large", huge, 12006},
        {"zero width", zeroWidth, 12009},
        {"four components", Compress(8, 8, 4, cmyk), 12009},
    };
    for (const Case& c : cases) {
        g_codes.clear();
        DibPicture p;
        // A leftover width, so that the 0 below shows the picture was cleared.
        p.width = 5;
        EXPECT_FALSE(DecodeJpeg(services, c.bytes.data(), c.bytes.size(), "bad.jpg", true, p)) << c.what;
        EXPECT_EQ(p.width, 0);
        EXPECT_TRUE(p.pixels.empty());
        EXPECT_EQ(g_codes, std::vector<int32_t>{c.code}) << c.what;
    }
}

// The file with its last scan (marker, header and entropy data) repeated before the end marker.
std::vector<uint8_t> WithLastScanRepeated(const std::vector<uint8_t>& file, int copies)
{
    size_t lastScan = 0;
    // Inside compressed data 0xFF is followed by a zero byte or a restart marker, so this pair
    // does not turn up among the samples. The last match wins.
    for (size_t i = 0; i + 1 < file.size(); ++i)
        if (file[i] == 0xFF && file[i + 1] == 0xDA)
            lastScan = i;
    const size_t end = file.size() - 2; // the end marker
    std::vector<uint8_t> out(file.begin(), file.begin() + end);
    // The original scan is already in out, so the result holds that many scans more than the file
    // had.
    for (int k = 0; k < copies; ++k)
        out.insert(out.end(), file.begin() + lastScan, file.begin() + end);
    out.insert(out.end(), file.begin() + end, file.end());
    return out;
}

TEST_F(JpegTest, AFileOfEndlessScansIsRefused)
{
    const std::vector<uint8_t> progressive = Compress(16, 16, 3, Quadrants(), true);
    ASSERT_GT(progressive.size(), 4u);
    ASSERT_EQ(progressive[progressive.size() - 1], 0xD9);
    DibPicture p;
    EXPECT_TRUE(DecodeJpeg(services, progressive.data(), progressive.size(), "scans.jpg", true, p));
    // Fifty more scans stay well below the decoder's limit of 500.
    const std::vector<uint8_t> some = WithLastScanRepeated(progressive, 50);
    EXPECT_TRUE(DecodeJpeg(services, some.data(), some.size(), "scans.jpg", true, p)) << "repeated scans are only warned about";
    EXPECT_EQ(p.width, 16);
    g_codes.clear();
    // With 600 more the scan number passes 500, and the progress callback jumps out of the
    // decoder, which is reported as 12009.
    const std::vector<uint8_t> endless = WithLastScanRepeated(progressive, 600);
    EXPECT_FALSE(DecodeJpeg(services, endless.data(), endless.size(), "scans.jpg", true, p));
    // p still held the picture from the decode before, so this also shows that a failure empties
    // it.
    EXPECT_TRUE(p.pixels.empty());
    EXPECT_EQ(g_codes, std::vector<int32_t>{12009});
}

TEST_F(JpegTest, MembersComeFromTheReaderAndAMissingOneIsSilent)
{
    const std::vector<uint8_t> file = Compress(16, 16, 3, Quadrants());
    FakeArchiveReader reader([&](const std::string& name, std::vector<uint8_t>& bytes) {
        if (name != "map.jpg")
            return false;
        bytes = file;
        return true;
    });
    services.archive = &reader;
    DibPicture p;
    EXPECT_TRUE(LoadJpegPicture(services, "map.jpg", true, p));
    EXPECT_EQ(p.width, 16);
    // A failed read returns before any decoding, so no code is reported, but p has already been
    // cleared of the picture loaded above.
    EXPECT_FALSE(LoadJpegPicture(services, "none.jpg", true, p));
    EXPECT_TRUE(p.pixels.empty());
    EXPECT_TRUE(g_codes.empty());
}
