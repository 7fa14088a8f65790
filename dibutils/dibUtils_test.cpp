// BMP loading into the display's formats, the numbered errors and their callback, the size probe,
// archive members and the 24-bit writer. Every file is built here, byte by byte.
#include "dibutils/dibRaw.h"
#include "dibutils/FakeArchiveReader.h"
#include "dibutils/dibUtils.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <tuple>
#include <vector>

#include "platform/ByteIO.h"
#include "platform/DebugSink.h"

namespace {

// A BMP file described field by field; the defaults make a valid bottom-up bitmap.
struct BmpSpec {
    // MakeBmp writes exactly the rows it is given, so the defaults alone make a header without
    // pixels. A test that wants an 8-bit or 24-bit picture to load has to fill in rows that match
    // width and height.
    int32_t width = 1;
    int32_t height = 1;
    uint16_t bitCount = 24;
    // 12 selects the short core layout. Any other value gets the 40-byte layout and is padded only
    // above 40, so 64 makes a complete but unsupported header.
    uint32_t headerSize = 40;
    uint32_t compression = 0;
    uint32_t coloursUsed = 0;
    std::vector<uint32_t> palette;           // 0x00RRGGBB, written as blue, green, red, 0
    std::vector<std::vector<uint8_t>> rows;  // file order, unpadded
    // Applied after the file is complete, so the headers still promise the full data.
    size_t cut = 0;                          // bytes dropped from the end
    bool badSignature = false;
};

// Lays the file out in order: 14-byte file header, info header, colour table, padded rows. Nothing
// is checked against anything else, so a spec can claim sizes or counts that its data does not
// back up.
std::vector<uint8_t> MakeBmp(const BmpSpec& s)
{
    platform::ByteWriter w;
    const uint32_t tableBytes = uint32_t(s.palette.size()) * 4;
    // Follows from the declared header size and the palette entries actually present. A 40-byte
    // header with 256 entries gives 14 + 40 + 1024 = 1078.
    const uint32_t offset = 14 + s.headerSize + tableBytes;
    w.U8(s.badSignature ? 'X' : 'B');
    w.U8('M');
    w.U32(0); // file size: readers do not trust it
    w.U32(0);
    w.U32(offset);
    w.U32(s.headerSize);
    if (s.headerSize == 12) {
        // Core headers hold unsigned 16-bit sizes, so 40000 fits here, while a negative height
        // cannot be expressed.
        w.U16(uint16_t(s.width));
        w.U16(uint16_t(s.height));
        w.U16(1);
        w.U16(s.bitCount);
    } else {
        // Written signed, because a negative height is how a BMP says that its top row comes
        // first.
        w.I32(s.width);
        w.I32(s.height);
        w.U16(1);
        w.U16(s.bitCount);
        w.U32(s.compression);
        w.U32(0);
        // 2835 pixels per metre is 72 dpi: 72 / 0.0254 is about 2834.6.
        w.I32(2835);
        w.I32(2835);
        // Independent of palette.size(), so a test can claim more entries than the file holds. 0
        // stands for the full table of the depth.
        w.U32(s.coloursUsed);
        w.U32(0);
        // A 108-byte header gets 68 zero bytes here, which keeps the colour table behind the whole
        // header.
        if (s.headerSize > 40)
            w.Zeros(s.headerSize - 40);
    }
    for (uint32_t c : s.palette) {
        w.U8(uint8_t(c));
        w.U8(uint8_t(c >> 8));
        w.U8(uint8_t(c >> 16));
        w.U8(0);
    }
    for (const auto& row : s.rows) {
        w.Raw(row.data(), row.size());
        // BMP rows end on a 4-byte boundary: 9 bytes get 3 more, and the outer remainder turns the
        // 4 of an 8-byte row into 0.
        w.Zeros((4 - row.size() % 4) % 4);
    }
    std::vector<uint8_t> bytes = w.Bytes();
    // The minimum keeps the unsigned subtraction from wrapping when cut is larger than the file.
    bytes.resize(bytes.size() - std::min(s.cut, bytes.size()));
    return bytes;
}

// Reads one pixel low byte first, stepping by the picture's own pitch with y = 0 at the top.
// Neither coordinate is checked, so stay inside a picture that has 16-bit pixels.
uint16_t Pixel16(const DibPicture& p, int x, int y)
{
    const uint8_t* q = p.pixels.data() + size_t(y) * p.pitch + 2 * x;
    return uint16_t(q[0] | q[1] << 8);
}

uint32_t Pixel32(const DibPicture& p, int x, int y)
{
    const uint8_t* q = p.pixels.data() + size_t(y) * p.pitch + 4 * x;
    // The top byte is widened to unsigned before the shift, since a value of 0x80 or more moved up
    // by 24 does not fit a signed int.
    return uint32_t(q[0] | q[1] << 8 | q[2] << 16 | uint32_t(q[3]) << 24);
}

// The units and lines pinned below are the game's fixed bitmap error table, not places in our sources.
struct Reported {
    // One callback call. The code is stored as it arrives, with 12000 already added, and the
    // strings are copies, so a record stays valid after the caller's names are gone.
    int32_t textId, code, line;
    std::string file, unit;
};
// Shared by the callback and the tests because the reporter is a plain function without a context
// argument. The fixture empties it before each test, and looping tests clear it again for each
// case.
std::vector<Reported> g_reports;
// What RecordError returns. The fixture does not reset it, so a test that changes it must set it
// back to 0 before it ends.
int32_t g_callbackAnswer = 0;

int32_t RecordError(int32_t textId, int32_t code, const char* file, const char* unit, int32_t line)
{
    // The braces follow the order of Reported's members, which puts line ahead of the two strings,
    // unlike the parameter list.
    g_reports.push_back({textId, code, line, file, unit});
    return g_callbackAnswer;
}

class DibTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, but the report list and the error text table
    // outlive it. Both are put back here so that results do not depend on the order of the tests;
    // index -1 resets the whole table to "not set".
    DibTest()
    {
        g_reports.clear();
        services.reportError = RecordError;
        SetDibErrorText(-1, -1);
    }
    platform::DebugCapture debug;
    GxServices services;
};

std::string WriteTempFile(const std::string& name, const std::vector<uint8_t>& bytes)
{
    // The tests pass bare names, so the files land in the working directory and each test removes
    // its own. The name comes back even when the file could not be opened; the load that follows
    // then fails.
    std::FILE* f = std::fopen(name.c_str(), "wb");
    if (f) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    return name;
}

} // namespace

TEST_F(DibTest, EightBitBitmapRowsComeTopFirstWithThePaletteConverted)
{
    BmpSpec s;
    s.width = 4;
    s.height = 2;
    s.bitCount = 8;
    // coloursUsed stays 0, which means the full 256 entries for 8-bit pixels, so the table has to
    // be complete.
    s.palette.assign(256, 0);
    s.palette[1] = 0xFF0000; // red
    s.palette[2] = 0x0000FF; // blue
    s.palette[3] = 0xFFFFFF;
    s.rows = {{1, 2, 3, 0}, {3, 3, 2, 1}}; // bottom row first in the file
    const std::vector<uint8_t> file = MakeBmp(s);

    struct Case {
        int32_t mode;
        uint16_t red, blue, white;
    };
    // Full red is 31 in five bits: shifted by 11 it gives 0xF800 in 565, shifted by 10 it gives
    // 0x7C00 in 555. Blue sits in the low five bits of both.
    for (const Case& c : {Case{kPixelMode565, 0xF800, 0x001F, 0xFFFF}, Case{kPixelMode555, 0x7C00, 0x001F, 0x7FFF}}) {
        DibPicture p;
        ASSERT_TRUE(DecodeBmp(services, file.data(), file.size(), "pal.bmp", c.mode, p));
        EXPECT_EQ(p.width, 4);
        EXPECT_EQ(p.height, 2);
        EXPECT_EQ(p.bitsPerPixel, 8);
        EXPECT_EQ(p.pitch, 4);
        // The indices stay as they are in the file and only the row order is turned round. The
        // colours are converted in the palette instead.
        EXPECT_EQ(p.pixels, (std::vector<uint8_t>{3, 3, 2, 1, 1, 2, 3, 0}));
        ASSERT_EQ(p.palette.size(), 256u);
        EXPECT_EQ(p.palette[1], c.red);
        EXPECT_EQ(p.palette[2], c.blue);
        EXPECT_EQ(p.palette[3], c.white);
        EXPECT_EQ(p.palette[255], 0);
    }
    EXPECT_TRUE(g_reports.empty());
}

TEST_F(DibTest, TwentyFourBitPixelsTakeTheDisplaysFormat)
{
    BmpSpec s;
    s.width = 3;
    s.height = 1;
    s.rows = {{0, 0, 255, 0, 255, 0, 255, 0, 0}}; // red, green, blue stored blue-green-red
    const std::vector<uint8_t> file = MakeBmp(s);
    ASSERT_EQ(file.size(), 54u + 12u); // a 9-byte row padded to 12

    DibPicture p;
    ASSERT_TRUE(DecodeBmp(services, file.data(), file.size(), "rgb.bmp", kPixelMode565, p));
    EXPECT_EQ(p.bitsPerPixel, 16);
    // 3 pixels x 2 bytes: decoded rows are packed and do not keep the file's 4-byte padding.
    EXPECT_EQ(p.pitch, 6);
    EXPECT_EQ(Pixel16(p, 0, 0), 0xF800);
    EXPECT_EQ(Pixel16(p, 1, 0), 0x07E0);
    EXPECT_EQ(Pixel16(p, 2, 0), 0x001F);

    // The same picture object is decoded into again, so a load has to replace the earlier depth,
    // pitch and pixels completely.
    ASSERT_TRUE(DecodeBmp(services, file.data(), file.size(), "rgb.bmp", kPixelMode555, p));
    EXPECT_EQ(Pixel16(p, 0, 0), 0x7C00);
    EXPECT_EQ(Pixel16(p, 1, 0), 0x03E0);
    EXPECT_EQ(Pixel16(p, 2, 0), 0x001F);

    ASSERT_TRUE(DecodeBmp(services, file.data(), file.size(), "rgb.bmp", kPixelMode32, p));
    EXPECT_EQ(p.bitsPerPixel, 32);
    EXPECT_EQ(p.pitch, 12);
    EXPECT_EQ(Pixel32(p, 0, 0), 0x000000FFu); // red in the lowest byte
    EXPECT_EQ(Pixel32(p, 1, 0), 0x0000FF00u);
    EXPECT_EQ(Pixel32(p, 2, 0), 0x00FF0000u);
}

TEST_F(DibTest, TopDownAndLongHeaderBitmapsAreReadInTheirOwnOrder)
{
    BmpSpec s;
    s.width = 2;
    s.height = -2; // top row first
    s.rows = {{0, 0, 255, 0, 0, 255}, {255, 0, 0, 255, 0, 0}};
    const std::vector<uint8_t> topDown = MakeBmp(s);
    DibPicture p;
    ASSERT_TRUE(DecodeBmp(services, topDown.data(), topDown.size(), "td.bmp", kPixelMode565, p));
    // The sign of the height only selects the row order; the decoded picture reports it as
    // positive.
    EXPECT_EQ(p.height, 2);
    EXPECT_EQ(Pixel16(p, 0, 0), 0xF800);
    EXPECT_EQ(Pixel16(p, 0, 1), 0x001F);

    // A 108-byte header: the colour table follows the whole header.
    BmpSpec v4;
    v4.headerSize = 108;
    v4.bitCount = 8;
    v4.width = 2;
    // The table holds 2 entries of 4 bytes, so the pixels start at 14 + 108 + 8 = 130. A reader
    // that assumed a 40-byte header would take header padding for colours.
    v4.coloursUsed = 2;
    v4.palette = {0x000000, 0x00FF00};
    v4.rows = {{1, 0}};
    const std::vector<uint8_t> file = MakeBmp(v4);
    ASSERT_TRUE(DecodeBmp(services, file.data(), file.size(), "v4.bmp", kPixelMode565, p));
    EXPECT_EQ(p.palette[1], 0x07E0);
    // The stored row is 4 bytes long, two of them padding that must not reach the picture.
    EXPECT_EQ(p.pixels, (std::vector<uint8_t>{1, 0}));
}

TEST_F(DibTest, OtherDepthsGiveTheSizeWithoutPixels)
{
    for (uint16_t bits : {1, 4, 16, 32}) {
        BmpSpec s;
        s.width = 5;
        s.height = 3;
        s.bitCount = bits;
        // The file has neither colour table nor rows, yet the load succeeds: for these depths the
        // decoder must not insist on data that it will not use.
        const std::vector<uint8_t> file = MakeBmp(s);
        DibPicture p;
        ASSERT_TRUE(DecodeBmp(services, file.data(), file.size(), "deep.bmp", kPixelMode565, p)) << bits;
        EXPECT_EQ(p.width, 5);
        EXPECT_EQ(p.height, 3);
        EXPECT_EQ(p.bitsPerPixel, 0);
        EXPECT_TRUE(p.pixels.empty());
    }
}

TEST_F(DibTest, ColoursUsedBeyondThePaletteAreCutTo256)
{
    BmpSpec s;
    s.bitCount = 8;
    // Taken literally this is a 400,000-byte table in a file of 1082 bytes. The count has to be
    // capped before the table is checked against the file's end, or the load would fail with error
    // 7.
    s.coloursUsed = 100000;
    s.palette.assign(256, 0x0000FF);
    s.rows = {{255}};
    const std::vector<uint8_t> file = MakeBmp(s);
    DibPicture p;
    ASSERT_TRUE(DecodeBmp(services, file.data(), file.size(), "many.bmp", kPixelMode565, p));
    EXPECT_EQ(p.palette.size(), 256u);
    EXPECT_EQ(p.palette[255], 0x001F);
}

TEST_F(DibTest, MalformedFilesAreReportedWithTheirNumberAndGiveNoPicture)
{
    // A sound 4 x 4 picture with 16 colours. Most cases below spoil one property of it or of the
    // default spec, so the expected number can be traced to that one change.
    auto eight = [] {
        BmpSpec s;
        s.bitCount = 8;
        s.width = 4;
        s.height = 4;
        s.palette.assign(16, 0x808080);
        s.coloursUsed = 16;
        s.rows.assign(4, std::vector<uint8_t>(4, 1));
        return s;
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        int32_t code;
        int32_t line;
    };
    std::vector<Case> cases;
    // With no bytes the data pointer may be null, so the length must be tested before the
    // signature is read. Fewer than two bytes counts as a missing signature, not as a short
    // header.
    cases.push_back({"empty", {}, 1, 49});
    cases.push_back({"one byte", {'B'}, 1, 49});
    cases.push_back({"signature only", {'B', 'M'}, 2, 44});
    {
        BmpSpec s;
        s.badSignature = true;
        cases.push_back({"no signature", MakeBmp(s), 1, 49});
    }
    {
        BmpSpec s;
        // The loader refuses core headers, while GetBmpFileSize reads them.
        s.headerSize = 12;
        cases.push_back({"core header", MakeBmp(s), 3, 70});
    }
    {
        BmpSpec s;
        s.headerSize = 64;
        cases.push_back({"odd header size", MakeBmp(s), 4, 63});
    }
    {
        BmpSpec s;
        s.headerSize = 108;
        // 122 bytes less 80 leaves 42: the file header and 28 bytes of the info header. The size
        // field can be read and is acceptable, so the error is the short header and not a bad
        // header size.
        s.cut = 80;
        cases.push_back({"header cut short", MakeBmp(s), 2, 56});
    }
    for (auto [w, h] : {std::pair{0, 4}, std::pair{-4, 4}, std::pair{4, 0}, std::pair{40000, 1},
                        std::pair{1, INT32_MIN}, std::pair{4097, 4096}}) {
        // The data stays that of a 4 x 4 picture, so error 6 also shows that the size is judged
        // before the amount of data. 40000 exceeds the side limit, INT32_MIN has no positive
        // counterpart in 32 bits, and 4097 x 4096 = 16,781,312 passes both side limits but exceeds
        // the 16,777,216 pixels allowed.
        BmpSpec s = eight();
        s.width = w;
        s.height = h;
        cases.push_back({"bad size", MakeBmp(s), 6, 80});
    }
    for (uint32_t compression : {1u, 2u, 4u}) {
        BmpSpec s = eight();
        // The rows are as long as uncompressed ones, so nothing but this field can cause the
        // refusal.
        s.compression = compression;
        cases.push_back({"compressed", MakeBmp(s), 5, 86});
    }
    {
        BmpSpec s = eight();
        // The table would need 1024 bytes after offset 54, but the file ends at 118. The table
        // check has its own reported line, 92, apart from 98 for the rows.
        s.coloursUsed = 0; // means 256 entries, but only 16 are there and the rows are short
        s.rows.clear();
        cases.push_back({"table past the end", MakeBmp(s), 7, 92});
    }
    {
        BmpSpec s = eight();
        // 11 of the 16 pixel bytes remain.
        s.cut = 5;
        cases.push_back({"short pixel data", MakeBmp(s), 7, 98});
    }
    {
        BmpSpec s;
        s.width = 3;
        // 1000 rows of 12 bytes are claimed and one is present.
        s.height = 1000;
        s.rows = {{1, 2, 3, 4, 5, 6, 7, 8, 9}};
        cases.push_back({"rows missing", MakeBmp(s), 7, 98});
    }
    for (const Case& c : cases) {
        g_reports.clear();
        DibPicture p;
        // A leftover value from an earlier load; a failed decode must clear it, so that callers
        // never see a size without pixels.
        p.width = 99;
        EXPECT_FALSE(DecodeBmp(services, c.bytes.data(), c.bytes.size(), "bad.bmp", kPixelMode565, p)) << c.what;
        EXPECT_TRUE(p.pixels.empty());
        EXPECT_EQ(p.width, 0);
        // A failure is reported exactly once; a second report would show the player two messages
        // for one file.
        ASSERT_EQ(g_reports.size(), 1u) << c.what;
        EXPECT_EQ(g_reports[0].code, 12000 + c.code) << c.what;
        EXPECT_EQ(g_reports[0].line, c.line) << c.what;
        EXPECT_EQ(g_reports[0].unit, "dibutils\\dibRaw");
        EXPECT_EQ(g_reports[0].file, "bad.bmp");
    }
}

TEST_F(DibTest, ReportsCarryTheTextIdAndTheCallbacksAnswer)
{
    // Order matters: -1 fills the whole table, so a single entry has to be set after it or it
    // would be overwritten.
    SetDibErrorText(-1, 273);
    SetDibErrorText(4, 300);
    SetDibErrorText(11, 999); // outside the table: ignored
    EXPECT_EQ(GetDibErrorText(0), 273);
    EXPECT_EQ(GetDibErrorText(4), 300);
    // The table covers codes 0 to 10, and reading past it answers -1 just like an entry that was
    // never set.
    EXPECT_EQ(GetDibErrorText(11), -1);
    g_callbackAnswer = 6;
    // The callback's answer is handed back unchanged, so the caller can act on the player's
    // choice.
    EXPECT_EQ(ReportDibError(services, 4, "x.bmp", "dibutils\\dibRaw", 63), 6);
    EXPECT_EQ(ReportDibError(services, 3, "y.bmp", "dibutils\\dibRaw", 70), 6);
    g_callbackAnswer = 0;
    ASSERT_EQ(g_reports.size(), 2u);
    EXPECT_EQ(g_reports[0].textId, 300);
    EXPECT_EQ(g_reports[0].code, 12004);
    EXPECT_EQ(g_reports[1].textId, 273);

    // Without a reporter the result is 0, but the debug text is still written. It shows the bare
    // code 10, while the callback would get 12010.
    services.reportError = nullptr;
    debug.Clear();
    EXPECT_EQ(ReportDibError(services, 10, "Menu.bmp", "dibutils\\dibCUtils", 36), 0);
    EXPECT_EQ(debug.Text(), "Dib Util Internal Error code: 10 for file: Menu.bmp\nin source file: dibutils\\dibCUtils  line: 36\n");
    debug.Clear();
    // An empty name changes the wording to "for file null", without the colon.
    ReportDibError(services, 1, "", "dibutils\\dibRaw", 49);
    EXPECT_EQ(debug.Text(), "Dib Util Internal Error code: 1 for file null\nin source file: dibutils\\dibRaw  line: 49\n");
    // A name from a page or a mission reaches the debug output as text, the game's box as it is.
    debug.Clear();
    services.reportError = RecordError;
    g_reports.clear();
    // Control bytes become \x and two hex digits in the debug text, so a newline in a name cannot
    // break the two-line message. The callback still receives the original bytes.
    ReportDibError(services, 2, "\x1b]0;x\x07\n.bmp", "dibutils\\dibRaw", 49);
    EXPECT_EQ(debug.Text(), "Dib Util Internal Error code: 2 for file: \\x1B]0;x\\x07\\x0A.bmp\nin source file: dibutils\\dibRaw  line: 49\n");
    ASSERT_EQ(g_reports.size(), 1u);
    EXPECT_EQ(g_reports[0].file, "\x1b]0;x\x07\n.bmp");
}

TEST_F(DibTest, ArchiveMembersComeThroughTheInstalledReader)
{
    BmpSpec s;
    s.rows = {{0, 0, 255}};
    const std::vector<uint8_t> file = MakeBmp(s);
    std::vector<std::string> asked;
    // The lambda holds file and asked by reference, so both are declared before the reader and
    // outlive it.
    FakeArchiveReader reader([&](const std::string& name, std::vector<uint8_t>& bytes) {
        asked.push_back(name);
        if (name != "red.bmp")
            return false;
        bytes = file;
        return true;
    });
    services.archive = &reader;
    DibPicture p;
    ASSERT_TRUE(LoadBmpPicture(services, "red.bmp", true, kPixelMode565, p));
    EXPECT_EQ(Pixel16(p, 0, 0), 0xF800);
    EXPECT_TRUE(g_reports.empty());

    // The reader's refusal becomes error 10, reported under another unit than the decoder's
    // errors.
    EXPECT_FALSE(LoadBmpPicture(services, "gone.bmp", true, kPixelMode565, p));
    ASSERT_EQ(g_reports.size(), 1u);
    EXPECT_EQ(g_reports[0].code, 12010);
    EXPECT_EQ(g_reports[0].unit, "dibutils\\dibCUtils");
    EXPECT_EQ(g_reports[0].line, 36);
    // The names reach the reader unchanged and once each: a refused member is not tried a second
    // time.
    EXPECT_EQ(asked, (std::vector<std::string>{"red.bmp", "gone.bmp"}));
}

TEST_F(DibTest, FilesOutsideTheArchiveLoadAndAMissingOneIsSilent)
{
    BmpSpec s;
    s.rows = {{255, 0, 0}};
    WriteTempFile("dib_blue.bmp", MakeBmp(s));
    DibPicture p;
    ASSERT_TRUE(LoadBmpPicture(services, "dib_blue.bmp", false, kPixelMode565, p));
    EXPECT_EQ(Pixel16(p, 0, 0), 0x001F);
    // Without an installed reader, archive members fall back to files.
    ASSERT_TRUE(LoadBmpPicture(services, "DIB_BLUE.BMP", true, kPixelMode565, p));

    // With fromArchive false a missing file is an ordinary answer, not an error, unlike the
    // missing member that gives error 10.
    EXPECT_FALSE(LoadBmpPicture(services, "dib_no_such_file.bmp", false, kPixelMode565, p));
    EXPECT_TRUE(g_reports.empty());
    std::remove("dib_blue.bmp");
}

TEST_F(DibTest, OnlyALowerCaseJpgNameIsTakenAsJpeg)
{
    EXPECT_TRUE(IsJpegName("map.jpg"));
    // The test looks for ".jpg" anywhere in the name, so a further suffix does not matter.
    EXPECT_TRUE(IsJpegName("dir\\photo.jpg.bak"));
    EXPECT_FALSE(IsJpegName("MAP.JPG"));
    EXPECT_FALSE(IsJpegName("map.jpeg"));
    EXPECT_FALSE(IsJpegName("map.bmp"));
}

TEST_F(DibTest, SizeProbeReadsHeadersOnly)
{
    BmpSpec info;
    info.width = 640;
    // The probe hands the sign back, -480 here, while DecodeBmp gives the positive height. Callers
    // that need a plain size must drop the sign themselves.
    info.height = -480;
    // no pixel rows at all: the probe does not need them
    BmpSpec core;
    core.headerSize = 12;
    core.width = 40000; // 16-bit fields, widened without sign
    core.height = 300;
    // The row brings the file to 66 bytes, longer than the 54 that the two usual headers take; the
    // next spec covers the shorter case.
    core.rows.assign(1, std::vector<uint8_t>(40, 0));
    BmpSpec tinyCore; // 2 x 2 pixels: 42 bytes in all, less than a 40-byte header would need
    tinyCore.headerSize = 12;
    tinyCore.width = 2;
    tinyCore.height = 2;
    tinyCore.rows = {{1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}};
    std::vector<uint8_t> coreCut = MakeBmp(core);
    // Keeps the file header and 10 of the 12 core header bytes, so just the bit count is missing.
    // Width and height are there, but the probe still refuses.
    coreCut.resize(14 + 10);
    BmpSpec bad;
    // The probe reports an unknown header size as error 3, where the loader uses 4.
    bad.headerSize = 64;
    BmpSpec noSig;
    noSig.badSignature = true;
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        bool ok;
        // width and height are compared for files that succeed, code and line for those that fail.
        int32_t width, height, code, line;
    };
    const std::vector<uint8_t> tiny = {'B', 'M', 0, 0};
    // The short case below takes the first 30 bytes. Width and height end at byte 26 and are
    // present, so the probe must insist on the whole header.
    const std::vector<uint8_t> infoFile = MakeBmp(info);
    const Case cases[] = {
        {"probe_info.bmp", MakeBmp(info), true, 640, -480, 0, 0},
        {"probe_core.bmp", MakeBmp(core), true, 40000, 300, 0, 0},
        {"probe_tinycore.bmp", MakeBmp(tinyCore), true, 2, 2, 0, 0},
        {"probe_corecut.bmp", coreCut, false, 0, 0, 4, 331},
        {"probe_tiny.bmp", tiny, false, 0, 0, 2, 281},
        {"probe_nosig.bmp", MakeBmp(noSig), false, 0, 0, 1, 289},
        {"probe_bad.bmp", MakeBmp(bad), false, 0, 0, 3, 321},
        {"probe_short.bmp", std::vector<uint8_t>(infoFile.begin(), infoFile.begin() + 30), false, 0, 0, 2, 301},
    };
    for (const Case& c : cases) {
        g_reports.clear();
        WriteTempFile(c.name, c.bytes);
        int32_t w = -1, h = -1;
        EXPECT_EQ(GetBmpFileSize(services, c.name, &w, &h), c.ok) << c.name;
        if (c.ok) {
            EXPECT_EQ(w, c.width);
            EXPECT_EQ(h, c.height);
            EXPECT_TRUE(g_reports.empty());
        } else {
            ASSERT_EQ(g_reports.size(), 1u) << c.name;
            EXPECT_EQ(g_reports[0].code, 12000 + c.code) << c.name;
            EXPECT_EQ(g_reports[0].line, c.line) << c.name;
            EXPECT_EQ(g_reports[0].unit, "dibutils\\dibUtils");
        }
        std::remove(c.name);
    }
    g_reports.clear();
    int32_t w = 0, h = 0;
    EXPECT_FALSE(GetBmpFileSize(services, "probe_missing.bmp", &w, &h));
    // A null name is treated like a file that does not open.
    EXPECT_FALSE(GetBmpFileSize(services, nullptr, &w, &h));
    EXPECT_TRUE(g_reports.empty());
}

TEST_F(DibTest, TheWriterProducesA24BitFileThatReadsBackTheSamePixels)
{
    BmpSpec s;
    s.width = 3;
    s.height = 2;
    // The last pixel's 8, 16 and 24 are multiples of 8, so they survive the cut to five or six
    // bits.
    s.rows = {{0, 0, 255, 0, 255, 0, 255, 0, 0}, {255, 255, 255, 0, 0, 0, 8, 16, 24}};
    const std::vector<uint8_t> file = MakeBmp(s);
    for (int32_t mode : {kPixelMode555, kPixelMode565, kPixelMode32}) {
        DibPicture p;
        ASSERT_TRUE(DecodeBmp(services, file.data(), file.size(), "w.bmp", mode, p));
        std::vector<uint8_t> written;
        ASSERT_TRUE(EncodeBmp24(p, mode, written));
        EXPECT_EQ(written.size(), 54u + 2 * 12u);
        DibPicture back;
        ASSERT_TRUE(DecodeBmp(services, written.data(), written.size(), "w.bmp", mode, back));
        // Decoded pixels are compared and not file bytes: white is written as 0xF8 from a 16-bit
        // picture, but cutting it to five bits again gives the same 31.
        EXPECT_EQ(back.pixels, p.pixels) << "mode " << mode;
        if (mode == kPixelMode32) { // nothing lost at full depth
            EXPECT_EQ(std::vector<uint8_t>(written.begin() + 54, written.end()),
                      std::vector<uint8_t>(file.begin() + 54, file.end()));
        }
    }

    BmpSpec pal;
    pal.bitCount = 8;
    pal.width = 2;
    pal.palette = {0x000000, 0xFF0000};
    pal.coloursUsed = 2;
    pal.rows = {{1, 0}};
    const std::vector<uint8_t> palFile = MakeBmp(pal);
    DibPicture p;
    ASSERT_TRUE(DecodeBmp(services, palFile.data(), palFile.size(), "p.bmp", kPixelMode565, p));
    std::vector<uint8_t> written;
    ASSERT_TRUE(EncodeBmp24(p, kPixelMode565, written));
    // Red was already packed to 0xF800 in the palette, so it comes out as 0xF8 and not 0xFF. The
    // last two zeros pad the 6-byte row to 8.
    EXPECT_EQ(std::vector<uint8_t>(written.begin() + 54, written.end()),
              (std::vector<uint8_t>{0, 0, 0xF8, 0, 0, 0, 0, 0}));

    DibPicture empty;
    EXPECT_FALSE(EncodeBmp24(empty, kPixelMode565, written));

    // Sizes whose row or image bytes do not fit the headers are refused, not wrapped.
    for (auto [w, h, pitch] : {std::tuple{0x40000000, 1, 4}, std::tuple{INT32_MAX, 1, INT32_MAX}, std::tuple{5000, 5000, 20000}}) {
        // 0x40000000 pixels need 3,221,225,472 bytes per 24-bit row, beyond a signed 32-bit field.
        // 5000 x 5000 fits the fields but claims 100,000,000 source bytes where 16 exist.
        DibPicture huge;
        huge.width = w;
        huge.height = h;
        huge.bitsPerPixel = 32;
        huge.pitch = pitch;
        huge.pixels.resize(16);
        EXPECT_FALSE(EncodeBmp24(huge, kPixelMode32, written)) << w << " x " << h;
        // The buffer held a good file from the steps above, so a refusal has to empty it;
        // otherwise stale bytes could be saved as the new picture.
        EXPECT_TRUE(written.empty());
    }
}

TEST_F(DibTest, APictureCopiesIntoAReusedImageClippedToBoth)
{
    BmpSpec s;
    s.bitCount = 8;
    s.width = 3;
    s.height = 3;
    s.palette = {0};
    s.coloursUsed = 1;
    // The indices 1 to 9 lie beyond the single palette entry; they are kept as they are and do not
    // make the file malformed.
    s.rows = {{7, 8, 9}, {4, 5, 6}, {1, 2, 3}};
    const std::vector<uint8_t> file = MakeBmp(s);
    DibPicture p;
    ASSERT_TRUE(DecodeBmp(services, file.data(), file.size(), "c.bmp", kPixelMode565, p));
    std::vector<uint8_t> target(5 * 2, 0xEE);
    // The view is 4 x 2 with 5 bytes per row, so the fifth byte of each row lies outside the image
    // and must keep its 0xEE.
    PixelView v{target.data(), 4, 2, 5, 8, nullptr};
    ASSERT_TRUE(CopyPictureInto(p, v));
    // The picture limits the copy to 3 columns and the target limits it to 2 rows. The fourth
    // column is inside the image but not covered, so it stays too.
    EXPECT_EQ(target, (std::vector<uint8_t>{1, 2, 3, 0xEE, 0xEE, 4, 5, 6, 0xEE, 0xEE}));
    v.bitsPerPixel = 16;
    EXPECT_FALSE(CopyPictureInto(p, v));
}

TEST_F(DibTest, TheRawParseGivesRowsFromTheTop)
{
    BmpSpec s;
    s.bitCount = 8;
    s.width = 2;
    s.height = 3;
    s.palette = {0, 0};
    s.coloursUsed = 2;
    s.rows = {{5, 6}, {3, 4}, {1, 2}};
    const std::vector<uint8_t> file = MakeBmp(s);
    DibInfo info;
    ASSERT_TRUE(ParseDibBytes(services, file.data(), file.size(), "r.bmp", info));
    EXPECT_EQ(info.colorCount, 2u);
    // The raw parse keeps the file's padded row length, 4 for 2 pixels, unlike the packed pitch of
    // a decoded picture.
    EXPECT_EQ(info.rowStride, 4u);
    EXPECT_EQ(DibRow(info, 0)[0], 1);
    EXPECT_EQ(DibRow(info, 2)[1], 6);
    // One past the last row and -1 both give null, so callers can test the pointer instead of the
    // range.
    EXPECT_EQ(DibRow(info, 3), nullptr);
    EXPECT_EQ(DibRow(info, -1), nullptr);

    DibReadRecord record;
    EXPECT_FALSE(ParseDib(services, record)); // no buffer: no report
    EXPECT_TRUE(g_reports.empty());
}

TEST_F(DibTest, A24BitMaskGivesEachPixelsGreyLevel)
{
    BmpSpec colour;
    colour.width = 3;
    colour.height = 2;
    colour.rows = {{1, 2, 3, 4, 5, 6, 7, 8, 9}, {10, 11, 12, 13, 14, 15, 16, 17, 18}};
    BmpSpec mask = colour;
    // Grey levels 0x10, 0x80, 0xFF, then 0x40, a non-grey pixel (mean 0x20) and 0x00.
    mask.rows = {{0x40, 0x40, 0x40, 0x00, 0x20, 0x40, 0, 0, 0}, {0x10, 0x10, 0x10, 0x80, 0x80, 0x80, 0xFF, 0xFF, 0xFF}};
    const std::vector<uint8_t> colourFile = MakeBmp(colour), maskFile = MakeBmp(mask);
    DibInfo main, alpha;
    ASSERT_TRUE(ParseDibBytes(services, colourFile.data(), colourFile.size(), "t.bmp", main));
    ASSERT_TRUE(ParseDibBytes(services, maskFile.data(), maskFile.size(), "ta.bmp", alpha));
    std::vector<uint32_t> argb;
    ASSERT_TRUE(DibToArgb(main, &alpha, argb));
    ASSERT_EQ(argb.size(), 6u);
    const uint32_t expectedAlpha[] = {0x10, 0x80, 0xFF, 0x40, 0x20, 0x00};
    for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ(argb[i] >> 24, expectedAlpha[i]) << "pixel " << i;
    // The top row starts with the file bytes 10, 11, 12 as blue, green, red, which gives 0x0C0B0A
    // with red highest. That is the reverse of the 32-bit DibPicture layout.
    EXPECT_EQ(argb[0] & 0xFFFFFFu, 0x0C0B0Au) << "the colours stay the main picture's";
}

TEST_F(DibTest, TexturePixelsTakeAlphaFromTheMaskBitmap)
{
    BmpSpec colour;
    colour.width = 3;
    colour.height = 2;
    colour.rows = {{0, 0, 255, 0, 255, 0, 255, 0, 0}, {1, 2, 3, 4, 5, 6, 7, 8, 9}};
    BmpSpec mask;
    mask.bitCount = 8;
    mask.width = 3;
    mask.height = 2;
    // The palette is entirely black, yet the mask works: for an 8-bit mask the index itself is the
    // alpha, so 40 becomes 0x28.
    mask.palette.assign(256, 0);
    mask.rows = {{10, 20, 30}, {40, 50, 60}};
    BmpSpec smallMask = mask;
    smallMask.width = 2;
    smallMask.height = 1;
    smallMask.rows = {{70, 80}};
    const std::vector<uint8_t> colourFile = MakeBmp(colour), maskFile = MakeBmp(mask), smallFile = MakeBmp(smallMask);
    DibInfo main, alpha, small;
    ASSERT_TRUE(ParseDibBytes(services, colourFile.data(), colourFile.size(), "t.bmp", main));
    ASSERT_TRUE(ParseDibBytes(services, maskFile.data(), maskFile.size(), "ta.bmp", alpha));
    ASSERT_TRUE(ParseDibBytes(services, smallFile.data(), smallFile.size(), "ta.bmp", small));

    std::vector<uint32_t> argb;
    ASSERT_TRUE(DibToArgb(main, &alpha, argb));
    // Top row first: the file's second row.
    EXPECT_EQ(argb, (std::vector<uint32_t>{0x28030201, 0x32060504, 0x3C090807, 0x0AFF0000, 0x1400FF00, 0x1E0000FF}));
    // A smaller mask leaves the pixels it does not cover opaque.
    ASSERT_TRUE(DibToArgb(main, &small, argb));
    // The mask is laid on from the top left: 70 and 80 become 0x46 and 0x50, and the remaining
    // four pixels get 0xFF.
    EXPECT_EQ(argb, (std::vector<uint32_t>{0x46030201, 0x50060504, 0xFF090807, 0xFFFF0000, 0xFF00FF00, 0xFF0000FF}));
    ASSERT_TRUE(DibToArgb(main, nullptr, argb));
    EXPECT_EQ(argb[0], 0xFF030201u);

    BmpSpec pal;
    pal.bitCount = 8;
    pal.width = 2;
    pal.palette = {0x00FF00, 0xFF00FF};
    pal.coloursUsed = 2;
    pal.rows = {{1, 0}};
    const std::vector<uint8_t> palFile = MakeBmp(pal);
    DibInfo paletted;
    ASSERT_TRUE(ParseDibBytes(services, palFile.data(), palFile.size(), "p.bmp", paletted));
    ASSERT_TRUE(DibToArgb(paletted, nullptr, argb));
    // Expanding the pixels keeps magenta opaque; only the palette form below turns it transparent.
    EXPECT_EQ(argb, (std::vector<uint32_t>{0xFFFF00FF, 0xFF00FF00}));
    std::vector<uint32_t> entries;
    EXPECT_TRUE(DibPaletteArgb(paletted, entries));
    EXPECT_EQ(entries[0], 0xFF00FF00u);
    EXPECT_EQ(entries[1], 0x00FF00FFu); // the colour key is transparent
    // Entries beyond the two in the file are filled with opaque black, so an index past the table
    // still finds a colour.
    EXPECT_EQ(entries[2], 0xFF000000u);

    BmpSpec deep;
    deep.bitCount = 32;
    const std::vector<uint8_t> deepFile = MakeBmp(deep);
    DibInfo noPixels;
    ASSERT_TRUE(ParseDibBytes(services, deepFile.data(), deepFile.size(), "d.bmp", noPixels));
    // Parsing accepts a depth without pixel support, so callers must check this result too, even
    // when a mask is at hand.
    EXPECT_FALSE(DibToArgb(noPixels, &alpha, argb));
}

TEST(DibBmpWriter, FrameBecomesABottomUpBmpThatLoadsBack)
{
    // 3 x 2 frame, top row red green blue, bottom row white black grey.
    const std::vector<uint32_t> frame{0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0x000000, 0x808080};
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(EncodeFrameBmp24(frame, 3, 2, bytes));
    ASSERT_EQ(bytes.size(), 54u + 2 * 12); // rows of 9 bytes padded to 12
    // The first stored row is the bottom one, blue-green-red per pixel.
    EXPECT_EQ(bytes[54], 0xFF);
    // The third pixel of the bottom row, 6 bytes in, is the grey one.
    EXPECT_EQ(bytes[57], 0x00);
    EXPECT_EQ(bytes[60], 0x80);
    // The top row: red is stored as 00 00 FF.
    EXPECT_EQ(bytes[54 + 12 + 0], 0x00);
    EXPECT_EQ(bytes[54 + 12 + 2], 0xFF);
    EXPECT_FALSE(EncodeFrameBmp24(frame, 4, 2, bytes)); // fewer pixels than the size claims
    EXPECT_FALSE(EncodeFrameBmp24(frame, 0, 2, bytes));
    // The product of the two negative sides is 6, the same as the pixel count, so each side must
    // be checked by itself.
    EXPECT_FALSE(EncodeFrameBmp24(frame, -3, -2, bytes));
}

TEST(DibBmpWriter, ScreenshotsLeaveImageSizeAndResolutionsZero)
{
    // 2 x 1 in 5-5-5: white 0x7FFF and pure red 0x7C00.
    DibPicture p;
    p.width = 2;
    p.height = 1;
    p.bitsPerPixel = 16;
    // Two pixels of 2 bytes. The value also suits the single 32-bit pixel used further down, so it
    // is not changed there.
    p.pitch = 4;
    p.pixels = {0xFF, 0x7F, 0x00, 0x7C};
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(EncodeScreenshotBmp24(p, kPixelMode555, bytes));
    ASSERT_EQ(bytes.size(), 54u + 8);
    // Reads a little-endian field at a file offset. It holds bytes by reference, so after the next
    // encode it reads the new file.
    auto u32 = [&](size_t at) { return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 | uint32_t(bytes[at + 3]) << 24; };
    EXPECT_EQ(u32(2), 62u) << "file size";
    EXPECT_EQ(u32(34), 0u) << "image size";
    EXPECT_EQ(u32(38), 0u);
    EXPECT_EQ(u32(42), 0u);
    // 31 is widened by a shift of 3 to 0xF8, with the low bits left at zero, so white does not
    // reach 0xFF.
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 54, bytes.begin() + 60), (std::vector<uint8_t>{0xF8, 0xF8, 0xF8, 0x00, 0x00, 0xF8}));
    // The ordinary writer keeps its image size and 72 dpi.
    ASSERT_TRUE(EncodeBmp24(p, kPixelMode555, bytes));
    // Two pixels take 6 bytes, padded to 8.
    EXPECT_EQ(u32(34), 8u);
    EXPECT_EQ(u32(38), 2835u);
    // A 32-bit screen holds blue, green, red in its first three bytes.
    p.width = 1;
    p.bitsPerPixel = 32;
    p.pixels = {0x10, 0x20, 0x30, 0x00};
    ASSERT_TRUE(EncodeScreenshotBmp24(p, kPixelMode32, bytes));
    // The three bytes pass through in their order. The ordinary writer takes the lowest byte as
    // red and would store 0x30, 0x20, 0x10.
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 54, bytes.begin() + 57), (std::vector<uint8_t>{0x10, 0x20, 0x30}));
}
