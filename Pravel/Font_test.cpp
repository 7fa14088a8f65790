// Bitmap fonts: the description reader, glyph layout, measuring, colours, drawing and the
// failures of bad files.
#include <array>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <functional>

#include "Pravel/ErrorBox.h"
#include "Pravel/Font.h"
#include "Pravel/ToolkitTesting.h"
#include "Velmora/graphics/GxRenderer.h"
#include "Velmora/graphics/GxRendererD3D8.h"
#include "platform/gl/D3D8.h"
#include "Pravel/Toolkit.h"
#include "platform/Paths.h"
#include "platform/window/AppWindow.h"

namespace {

// Hands over the string's bytes with their exact size, so the reader gets no terminator to lean on
// and an empty string arrives as size 0.
bool Parse(const std::string& text, FontDescription& d, std::string* why = nullptr)
{
    return ParseFontDescription(reinterpret_cast<const uint8_t*>(text.data()), text.size(), d, why);
}

// The eight header lines the reader counts. Glyph lines are appended behind them, because a glyph
// line met before the header is complete is ignored.
const std::string kHeader = "font Test\ndef_width 8\ndef_height 12\nblock_width 16\nblock_height 16\nx_offset 0\ny_offset 0\nspacing 1\n";

// An 8-bit grey-palette bitmap: the coverage sheet of a tinted font.
void WriteCoverageBmp(const std::string& path, int32_t w, int32_t h, uint8_t coverage)
{
    // Bitmap rows are padded to a multiple of four bytes: a width of 20 stays 20, a width of 21
    // would take 24.
    const int32_t stride = (w + 3) & ~3;
    // The pixels follow a 14-byte file header, a 40-byte info header and 256 palette entries of 4
    // bytes, so they start at 1078; a 256 x 256 sheet makes a file of 1078 + 65536 = 66614 bytes.
    const uint32_t offset = 14 + 40 + 1024, size = offset + static_cast<uint32_t>(stride * h);
    std::vector<uint8_t> b;
    // Values are pushed byte by byte, low byte first as the format wants, so neither struct
    // padding nor the host's byte order gets into the file.
    auto u16 = [&](uint32_t v) { b.push_back(uint8_t(v)); b.push_back(uint8_t(v >> 8)); };
    auto u32 = [&](uint32_t v) { u16(v & 0xFFFF); u16(v >> 16); };
    b.push_back('B');
    b.push_back('M');
    u32(size); u32(0); u32(offset);
    // The height is written positive, which in this format means the rows are stored from the
    // bottom up. One even coverage hides that here, but WriteCoverageSheet has to allow for it.
    u32(40); u32(uint32_t(w)); u32(uint32_t(h)); u16(1); u16(8); u32(0); u32(uint32_t(stride * h)); u32(2835); u32(2835); u32(256); u32(0);
    // Palette entry i is the grey (i, i, i), so a pixel's index and its grey level are the same
    // number and either one reads as the coverage.
    for (uint32_t i = 0; i < 256; ++i)
        u32(i | i << 8 | i << 16);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < stride; ++x)
            b.push_back(x < w ? coverage : 0);
    // The stream is a temporary, closed at the end of this statement, so the file is complete on
    // disk before a caller loads it.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// An 8-bit grey-palette sheet of 256 x 256 whose coverage at (x, y), rows from the top, the
// function gives.
void WriteCoverageSheet(const std::string& path, const std::function<uint8_t(int32_t, int32_t)>& coverage)
{
    // Lays down valid headers, the palette and 65536 zero pixels; the loop below then overwrites
    // the pixels in place. A width of 256 needs no row padding, so a row is exactly 256 bytes.
    WriteCoverageBmp(path, 256, 256, 0);
    // Opening for both reading and writing keeps the contents; opening for output alone would
    // truncate the file and lose the headers just written.
    std::fstream f(path, std::ios::binary | std::ios::in | std::ios::out);
    const uint32_t offset = 14 + 40 + 1024;
    for (int32_t y = 0; y < 256; ++y) {
        std::string row(256, '\0');
        for (int32_t x = 0; x < 256; ++x)
            row[static_cast<size_t>(x)] = static_cast<char>(coverage(x, y));
        // Rows are stored bottom-up, so row y from the top goes to slot 255 - y: row 0 lands at
        // 1078 + 255 * 256 = 66358 and row 255 at 1078.
        f.seekp(offset + static_cast<std::streamoff>(255 - y) * 256);
        f.write(row.data(), 256);
    }
}

// Binary mode keeps line ends as given on every platform, so the bytes the reader sees are the
// ones in the test.
void WriteText(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// A started toolkit on a test layer, plus a folder holding "testfont": a sheet inked in every
// pixel, so a drawn glyph shows as a solid block exactly as large as its rectangle. The layer has
// no renderer device unless a test calls Init itself.
class Fonts : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The backend is a member of the fixture and is registered by address, so TearDown has to
        // unregister it before the fixture is destroyed.
        platform::SetWindowBackend(&backend);
        StartToolkitOn(layer);
        // Mode 1 stores 16-bit colours as 5-6-5, which the pixel values in these tests assume;
        // mode 0 is 5-5-5.
        SetGxPixelMode(1);
        // Each test has its own folder: the tests run in parallel processes.
        dir = std::string("pravel_fonts_") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        platform::MakeFolders(dir);
        WriteCoverageBmp(dir + "/testfont.bmp", 256, 256, 255);
        // The widths differ so that a mix-up of glyphs changes a measured total. With spacing 1
        // the advances are A 10, B 8, C 9, D 5 and E 3; codes without a line take the default 8
        // and advance 9.
        WriteText(dir + "/testfont.dim", kHeader + "A 9\nB 7\nC 8\nD 4\nE 2\n");
    }
    void TearDown() override
    {
        // The toolkit goes down first, while the window backend it was started with is still
        // registered.
        ShutdownWidgetLibrary();
        platform::SetWindowBackend(nullptr);
    }
    std::string Path(const char* file) const { return dir + "/" + file; }

    platform::RecordingWindowBackend backend;
    TestLayer layer;
    std::string dir;
};

// Where a 16-bit image holds a value.
struct Box {
    // Starts inside out, so the first matching pixel sets all four edges. If nothing matches, left
    // stays above right and a comparison with a real box fails.
    int32_t left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
};
// Gives the bounding box of the matching pixels, edges inclusive. It does not show that the box is
// filled; holes inside it go unnoticed.
Box Painted(const GxImage3* image, uint16_t value)
{
    Box b;
    for (int32_t y = 0; y < image->height; ++y)
        for (int32_t x = 0; x < image->width; ++x)
            if (TestLayer::Pixel16(image, x, y) == value) {
                b.left = std::min(b.left, x);
                b.top = std::min(b.top, y);
                b.right = std::max(b.right, x);
                b.bottom = std::max(b.bottom, y);
            }
    return b;
}

} // namespace

TEST(FontDescription, GlyphLayoutFromTheCellGrid)
{
    FontDescription d;
    ASSERT_TRUE(Parse("font Grid\ndef_width 8\ndef_height 14\nblock_width 16\nblock_height 16\nx_offset 0\ny_offset 0\nspacing 0\nA 9\n", d));
    EXPECT_STREQ(d.name, "Grid");
    EXPECT_EQ(d.headerCount, 8);
    // The sheet is 16 cells across: code 65 is column 65 % 16 = 1 and row 65 / 16 = 4, so with
    // 16-pixel cells its corner is (16, 64). Code 255 is column 15, row 15, hence (240, 240).
    EXPECT_EQ(d.glyphs[65].sheetX, 16);
    EXPECT_EQ(d.glyphs[65].sheetY, 64);
    EXPECT_EQ(d.glyphs[65].width, 9);
    // Glyph lines carry a width alone; the height comes from def_height for the whole font.
    EXPECT_EQ(d.glyphs[65].height, 14);
    EXPECT_EQ(d.glyphs[66].width, 8); // no line of its own: the default width
    EXPECT_EQ(d.glyphs[255].sheetX, 240);
    EXPECT_EQ(d.glyphs[255].sheetY, 240);
}

TEST(FontDescription, VersionTwoGivesCodesAndDefaultsApply)
{
    FontDescription d;
    ASSERT_TRUE(Parse("Version 2\nfont V2\ndef_width 5\ndef_height 9\nblock_width 12\nblock_height 12\nx_offset 1\ny_offset 1\n"
                      "spacing 2\n65 9\n200 3\n",
                      d));
    EXPECT_EQ(d.version, 2);
    EXPECT_EQ(d.glyphs[65].width, 9);
    EXPECT_EQ(d.glyphs[200].width, 3);
    // The line "65 9" was read as code 65 and not as a line for the character '6', which therefore
    // keeps the default width.
    EXPECT_EQ(d.glyphs[int{'6'}].width, 5);
    EXPECT_EQ(d.spacing, 2);
    // Without the offset keys the glyphs sit one pixel into their cells.
    ASSERT_TRUE(Parse("font X\ndef_width 5\ndef_height 9\nblock_width 12\nblock_height 12\nspacing 0\n", d));
    EXPECT_EQ(d.xOffset, 1);
    EXPECT_EQ(d.yOffset, 1);
}

TEST(FontDescription, EarlyAndRepeatedGlyphLinesAreIgnored)
{
    FontDescription d;
    // "A 3" comes before the header is complete and is dropped, leaving A at the default 8. Of the
    // two B lines the first wins. The blank lines at the end, with and without a carriage return,
    // must not count as bad glyph lines.
    ASSERT_TRUE(Parse("font T\ndef_width 8\nA 3\ndef_height 12\nblock_width 16\nblock_height 16\nx_offset 0\ny_offset 0\nspacing 1\n"
                      "B 5\nB 6\n\n\r\n",
                      d));
    EXPECT_EQ(d.glyphs[int{'A'}].width, 8);
    EXPECT_EQ(d.glyphs[int{'B'}].width, 5);
}

TEST(FontDescription, LongLinesAreReadInPiecesOfTwentyFour)
{
    FontDescription d;
    // The name is cut at 24 characters; the rest of the line is a line of its own, ignored
    // because the header is not complete yet.
    ASSERT_TRUE(Parse("font ABCDEFGHIJKLMNOPQRSTUVWXYZ\ndef_width 8\ndef_height 12\nblock_width 16\nblock_height 16\nx_offset 0\n"
                      "y_offset 0\nspacing 1\n",
                      d));
    // "font " takes 5 of the 24 characters, which leaves 19 for the name: A to S. The limit is
    // that of the line piece, as the name field itself has room for more.
    EXPECT_STREQ(d.name, "ABCDEFGHIJKLMNOPQRS");
}

TEST(FontDescription, BadFilesAreErrorsWithAReason)
{
    struct Case {
        std::string text;
        const char* why;
    };
    // The cells are 16 wide, so width 15 is still good and 17 is the one that fails. Code 300 lies
    // outside the 256 glyphs, and 9999 is above kMaxCell. An empty file gets as far as the
    // geometry check, where the cell sides are still 0.
    const Case cases[] = {
        {"font T\ndef_width\n", "no value"},
        {kHeader + "A 15\nB 17\n", "wider than its cell"},
        {kHeader + "A\n", "bad glyph line"},
        {kHeader + "A -3\n", "negative"},
        {"Version 2\n" + kHeader + "300 4\n", "bad glyph line"},
        {"Version 2\n" + kHeader + "x 4\n", "bad glyph line"},
        {"font T\ndef_width 8\ndef_height 12\nblock_width 0\nblock_height 16\nx_offset 0\ny_offset 0\nspacing 1\n", "cell size"},
        {"font T\ndef_width 8\ndef_height 12\nblock_width 9999\nblock_height 16\nx_offset 0\ny_offset 0\nspacing 1\n", "cell size"},
        {"font T\ndef_width 8\ndef_height 12\nblock_width 16\nblock_height 16\nx_offset 16\ny_offset 0\nspacing 1\n", "offset"},
        {"font T\ndef_width 20\ndef_height 12\nblock_width 16\nblock_height 16\nx_offset 0\ny_offset 0\nspacing 1\n", "default glyph"},
        {"font T\ndef_width 8\ndef_height 12\nblock_width 16\nblock_height 16\nx_offset 0\ny_offset 0\nspacing -99\n", "spacing"},
        {"", "cell size"},
    };
    for (const Case& c : cases) {
        // A fresh description and reason for each case, so that nothing left by the case before
        // can satisfy the checks.
        FontDescription d;
        std::string why;
        EXPECT_FALSE(Parse(c.text, d, &why)) << c.text;
        EXPECT_NE(why.find(c.why), std::string::npos) << why;
    }
}

TEST_F(Fonts, MeasuresWidthsWithSpacingTabsAndLines)
{
    Font font(Path("testfont.bmp").c_str(), 1, Font::OnFailure::Report);
    ASSERT_TRUE(font.Loaded()) << font.LastError();
    struct Case {
        const char* text;
        int32_t length, flags, w, h;
    };
    // A tab moves to the next multiple of 30 beyond the pen: BBBD ends at 8 * 3 + 5 = 29 and goes
    // to 30, while CCCE ends at 9 * 3 + 3 = 30 and goes on to 60. Code 2 goes to tab stop 2, at
    // 80. Over several lines the widest counts: A is 10, BB is 16, height 2 * 12. On a single line
    // it is 10 + 9 + 16 = 35. Length -1 reads up to the terminator.
    const Case cases[] = {
        {"BC", -1, kTextSingleLine, 17, 12}, // 7 + 1 + 8 + 1
        {"BBBD\t", -1, kTextSingleLine, 30, 12},
        {"CCCE\t", -1, kTextSingleLine, 60, 12},
        {"A\nBB", -1, 0, 16, 24},
        {"A\nBB", -1, kTextSingleLine, 35, 12}, // the line end is a glyph of default width
        {"A\x02", -1, kTextSingleLine, 80, 12},
        {"ABC", 1, kTextSingleLine, 10, 12},
        {"ABC", 0, kTextSingleLine, 0, 0},
    };
    for (const Case& c : cases) {
        // Starts at -1 so that the zero-length case proves the zeros were written and not merely
        // left alone.
        GxPoint size{-1, -1};
        font.MeasureTextEx(c.text, c.length, &size, c.flags);
        EXPECT_EQ(size.x, c.w) << c.text;
        EXPECT_EQ(size.y, c.h) << c.text;
    }
    // The bare glyph width, without the spacing that measuring adds.
    EXPECT_EQ(font.GetCharWidth('A'), 9);
    // Code 200 has no glyph line, which is reported as -1 here although measuring and drawing give
    // such codes the default width.
    EXPECT_EQ(font.GetCharWidth(200), -1);
    EXPECT_EQ(font.GetMaxHeight(), 12);
    EXPECT_STREQ(font.GetFileName(), "testfont.bmp");
}

TEST_F(Fonts, ColoursAreStoredInThePixelFormat)
{
    Font font(Path("testfont.bmp").c_str(), 1, Font::OnFailure::Report);
    ASSERT_TRUE(font.Loaded());
    EXPECT_EQ(font.SetColor(0x00FF8000), 0x00F8FCF8u); // white, as it comes back in 5-6-5
    // The argument is 0x00BBGGRR, so 0x00FF8000 is blue 255, green 128, red 0. In 5-6-5 that is 31
    // for blue and 128 >> 2 = 32 for green, 32 << 5 | 31 = 0x041F. The next call returns it as
    // 0x00F88000, the dropped low bits coming back as zeros.
    EXPECT_EQ(font.PackedColor(), 0x041Fu);
    EXPECT_EQ(font.SetColor(0x000000FF), 0x00F88000u);
    // The colour is set again after the switch because the font keeps the packed value, which is
    // only meaningful in the mode it was packed in. Green 255 now has five bits: 31 << 5 = 0x03E0,
    // returned as 0xF8.
    SetGxPixelMode(0);
    font.SetColor(0x0000FF00);
    EXPECT_EQ(font.PackedColor(), 0x03E0u);
    EXPECT_EQ(font.SetColor(0), 0x0000F800u);
    SetGxPixelMode(1);
}

TEST_F(Fonts, DrawsTintedGlyphsWithSpacingBetweenThem)
{
    Font font(Path("testfont.bmp").c_str(), 1, Font::OnFailure::Report);
    ASSERT_TRUE(font.Loaded());
    font.SetColor(0x0000FF00);
    const uint16_t green = 0x07E0;
    GxImage3* target = layer.Filled(100, 40, 16, 0);
    font.DrawText(target, 10, 5, "AB", -1);
    // A is 9 wide and 12 high, so it covers x 10..18 and y 5..16. Its advance of 10 puts B at 20,
    // where a width of 7 ends at 26; the checks sit on both sides of these edges.
    EXPECT_EQ(TestLayer::Pixel16(target, 10, 5), green);
    EXPECT_EQ(TestLayer::Pixel16(target, 18, 16), green);
    EXPECT_EQ(TestLayer::Pixel16(target, 19, 5), 0); // the spacing after A
    EXPECT_EQ(TestLayer::Pixel16(target, 20, 5), green);
    EXPECT_EQ(TestLayer::Pixel16(target, 27, 5), 0);
    EXPECT_EQ(TestLayer::Pixel16(target, 10, 17), 0);
    layer.FreeImage(target);
}

TEST_F(Fonts, UntintedSheetsCopyTheirColoursAroundTheColourKey)
{
    // A 16-bit sheet: every cell the colour key with a blue bar in its top row.
    layer.Serve("colours.bmp", [](TestLayer& l) {
        GxImage3* sheet = l.Filled(256, 256, 16, l.ColourKey());
        for (int32_t y = 0; y < 256; y += 16)
            for (int32_t x = 0; x < 256; ++x)
                reinterpret_cast<uint16_t*>(sheet->pixels + static_cast<size_t>(y) * sheet->pitch)[x] = 0x001F;
        return sheet;
    });
    // The font's path has no folder, so its description is looked for beside it in the working
    // directory and not in the test's folder.
    WriteText("colours.dim", kHeader + "A 9\n");
    Font font("colours.bmp", 0, Font::OnFailure::Report);
    ASSERT_TRUE(font.Loaded()) << font.LastError();
    // A background value unlike the blue bar shows which pixels the drawing left alone. A covers x
    // 3..11, so 12 is the first column beyond it.
    GxImage3* target = layer.Filled(40, 20, 16, 0x7777);
    font.DrawText(target, 3, 4, "A", -1);
    EXPECT_EQ(TestLayer::Pixel16(target, 3, 4), 0x001F);
    EXPECT_EQ(TestLayer::Pixel16(target, 11, 4), 0x001F);
    EXPECT_EQ(TestLayer::Pixel16(target, 12, 4), 0x7777);
    EXPECT_EQ(TestLayer::Pixel16(target, 5, 5), 0x7777); // the key is transparent
    layer.FreeImage(target);
}

TEST_F(Fonts, SheetSmallerThanItsGridDrawsOnlyWhatItHas)
{
    // The description asks for a 256 x 256 grid, but this sheet ends inside the second column and
    // row of cells. Loading still succeeds, and glyphs such as 0xFF at (240, 240) or A at (16, 64)
    // lie wholly outside the pixels, so drawing has to clip its reads to the sheet.
    WriteCoverageBmp(Path("tiny.bmp"), 20, 20, 255);
    WriteText(Path("tiny.dim"), kHeader);
    Font font(Path("tiny.bmp").c_str(), 1, Font::OnFailure::Report);
    ASSERT_TRUE(font.Loaded());
    font.SetColor(0x00FFFFFF);
    GxImage3* target = layer.Filled(300, 40, 16, 0);
    font.DrawText(target, 0, 0, "\x01\xFF\x7F AB", -1);
    const GxRect all{0, 0, 299, 39};
    font.DrawTextInRect(target, "\xFF\xFE", -1, &all, kTextRight | kTextBottom);
    EXPECT_EQ(TestLayer::Pixel16(target, 299, 39), 0);
    layer.FreeImage(target);
}

TEST_F(Fonts, TextInARectangleIsAlignedAndClipped)
{
    Font font(Path("testfont.bmp").c_str(), 1, Font::OnFailure::Report);
    ASSERT_TRUE(font.Loaded());
    font.SetColor(0x000000FF);
    const uint16_t red = 0xF800;
    struct Case {
        GxRect rect;
        int32_t flags;
        Box want;
    };
    // A measures 10 with its spacing, but 9 columns are painted. Aligned right in 0..99 it starts
    // at 99 - 10 + 1 = 90 and paints up to 98, the last column being the spacing. Centred it
    // starts at (100 - 10) / 2 = 45 and (40 - 12) / 2 = 14; at the bottom, at 39 - 12 + 1 = 28.
    const Case cases[] = {
        {{0, 0, 99, 39}, kTextRight, {90, 0, 98, 11}},
        {{0, 0, 99, 39}, kTextCentreX | kTextCentreY, {45, 14, 53, 25}},
        {{10, 0, 99, 39}, kTextBottom, {10, 28, 18, 39}},
        {{0, 0, 4, 39}, 0, {0, 0, 4, 11}},             // clipped to the rectangle
        {{0, 0, 4, 39}, kTextNoClip, {0, 0, 8, 11}},    // not clipped
    };
    for (const Case& c : cases) {
        GxImage3* target = layer.Filled(100, 40, 16, 0);
        font.DrawTextInRect(target, "A", -1, &c.rect, c.flags);
        const Box b = Painted(target, red);
        EXPECT_EQ(b.left, c.want.left) << c.flags;
        EXPECT_EQ(b.top, c.want.top) << c.flags;
        EXPECT_EQ(b.right, c.want.right) << c.flags;
        EXPECT_EQ(b.bottom, c.want.bottom) << c.flags;
        layer.FreeImage(target);
    }
    GxImage3* target = layer.Filled(100, 40, 16, 0);
    const GxRect all{0, 0, 99, 39};
    font.DrawTextInRect(target, "A\nBB", -1, &all, kTextRight);
    const Box b = Painted(target, red);
    // The second line occupies rows 12..23. Its two glyphs start at 84 and 92, and the last one
    // paints 92..98.
    EXPECT_EQ(b.bottom, 23);
    EXPECT_EQ(b.right, 98);
    EXPECT_EQ(TestLayer::Pixel16(target, 84, 12), red); // BB: 16 wide with spacing, from 99 - 16 + 1
    EXPECT_EQ(TestLayer::Pixel16(target, 83, 12), 0);
    layer.FreeImage(target);
}

TEST_F(Fonts, ThreeDimensionalTextIsOneQuadPerGlyph)
{
    Font font(Path("testfont.bmp").c_str(), 1, Font::OnFailure::Report);
    ASSERT_TRUE(font.Loaded());
    std::vector<GxScreenVertex> v;
    std::vector<uint16_t> ix;
    font.BuildText3D(10, 20, "AB", 0x80, -1, v, ix);
    ASSERT_EQ(v.size(), 8u);
    // Two triangles for each quad, both starting at its top-left corner; the second glyph's
    // indices are the same pattern moved on by four vertices.
    EXPECT_EQ(ix, (std::vector<uint16_t>{0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}));
    // A: cell (16, 64), 9 wide and 12 high; corners top-left, top-right, bottom-right, bottom-left.
    EXPECT_FLOAT_EQ(v[0].x, 10.0f);
    EXPECT_FLOAT_EQ(v[0].y, 20.0f);
    EXPECT_FLOAT_EQ(v[2].x, 19.0f);
    EXPECT_FLOAT_EQ(v[2].y, 31.0f);
    // Texture positions start one texel in from the cell corner (16, 64), where PrepareTexture
    // puts the glyph. They run from 17 to 27 across and 65 to 77 down, one texel more each way
    // than the 9 by 11 the quad covers on screen.
    EXPECT_FLOAT_EQ(v[0].u, 17.0f / 256);
    EXPECT_FLOAT_EQ(v[1].u, 27.0f / 256);
    EXPECT_FLOAT_EQ(v[0].v, 65.0f / 256);
    EXPECT_FLOAT_EQ(v[3].v, 77.0f / 256);
    EXPECT_FLOAT_EQ(v[0].z, 1.0f);
    EXPECT_FLOAT_EQ(v[0].rhw, 1.0f);
    EXPECT_EQ(v[0].diffuse, 0x80F8FCF8u); // white as stored in 5-6-5, alpha on top
    EXPECT_FLOAT_EQ(v[4].x, 20.0f);       // B after A's width and the spacing
    // The same vectors are passed again and must come back with 8 vertices, so the call replaces
    // their contents. The tab and code 1 move the pen without making a quad: the tab goes from 0
    // to 30, A ends at 30 + 10 = 40, and tab stop 1 is 40 as well.
    font.BuildText3D(0, 0, "\tA\x01B", 0xFF, -1, v, ix);
    ASSERT_EQ(v.size(), 8u);
    EXPECT_FLOAT_EQ(v[0].x, 30.0f);
    EXPECT_FLOAT_EQ(v[4].x, 40.0f);
    font.DrawText3D(0, 0, "AB", 0xFF, -1); // no device for the texture: nothing
    EXPECT_EQ(font.PrepareTexture(), 0);
}

// 3D text on an OpenGL device: glyphs whose top six rows are inked and the rest clear, drawn
// over a cleared view. Blended by coverage, in the font colour, only inside their quads, from
// sheets that place the glyphs anywhere in their cells.
TEST_F(Fonts, Fonts3D)
{
    const DisplayChoice choice{0, 0, 1};
    // This test needs a real renderer behind the layer, which the fixture does not set up; without
    // it DrawText3D would draw nothing.
    ASSERT_TRUE(layer.Init(nullptr, false, &choice, GxServices{})) << layer.LastError();
    GxRendererD3D8& r = *layer.Renderer();
    constexpr uint32_t kBackground = 0xFF000080;
    struct Sheet {
        const char* name;
        int32_t xOffset, yOffset;
    };
    struct Case {
        uint8_t alpha;
        double share; // of the font colour where ink lies
    };
    for (const Sheet& sheet : {Sheet{"inked0", 0, 0}, Sheet{"inked1", 2, 1}}) {
        WriteCoverageSheet(Path((std::string(sheet.name) + ".bmp").c_str()), [&](int32_t x, int32_t y) {
            // Undoing the sheet's offsets gives the position within the glyph, so both sheets hold
            // the same ink in different places and must draw alike. The ink is 10 columns wide,
            // more than A's 9 and B's 7, so no clear column falls within a glyph's width.
            const int32_t row = y % 16 - sheet.yOffset, col = x % 16 - sheet.xOffset;
            return row >= 0 && row < 6 && col >= 0 && col < 10 ? 255 : 0;
        });
        WriteText(Path((std::string(sheet.name) + ".dim").c_str()),
                  "font Inked\ndef_width 8\ndef_height 12\nblock_width 16\nblock_height 16\nx_offset " + std::to_string(sheet.xOffset) +
                      "\ny_offset " + std::to_string(sheet.yOffset) + "\nspacing 1\nA 9\nB 7\n");
        Font font(Path((std::string(sheet.name) + ".bmp").c_str()).c_str(), 1, Font::OnFailure::Report);
        ASSERT_TRUE(font.Loaded()) << font.LastError();
        font.SetColor(0x0000FF00); // green
        for (const Case& c : {Case{255, 1.0}, Case{128, 0.5}}) {
            r.SetViewport(0, 0, 800, 600);
            r.BeginScene();
            r.clearColour = kBackground;
            r.Clear(3);
            // Depth and fog that would hide the text: the text sets them aside.
            r.SetZTest(1);
            r.SetZWrite(1);
            r.SetFog(1, 1, 0, 0, 0, 1, 1);
            // Taken before the text so that the comparison afterwards catches a state that was
            // pushed and not popped, or popped once too often.
            const int32_t depth = r.RenderStateDepth();
            font.DrawText3D(100, 50, "AB", c.alpha, -1);
            EXPECT_EQ(r.RenderStateDepth(), depth) << "the render state is restored";
            r.SetFog(0, 0, 0, 0, 0, 0, 0);
            r.EndScene();
            platform::gl::Surface* bb = r.GetBackBuffer();
            ASSERT_NE(bb, nullptr);
            // 5-6-5 channels scaled to 0..255.
            auto at = [bb](int32_t x, int32_t y) {
                // The pitch is in bytes, so the row is found before the cast to 16-bit pixels.
                const uint16_t p = reinterpret_cast<const uint16_t*>(bb->Bits() + y * bb->Pitch())[x];
                return std::array<int32_t, 3>{(p >> 11) * 255 / 31, ((p >> 5) & 63) * 255 / 63, (p & 31) * 255 / 31};
            };
            // A at x 100..109, B at 110..117 (widths 9 and 7, spacing 1); rows 50..61, inked 50..55.
            int32_t inked = 0, inkCells = 0, stray = 0;
            for (int32_t y = 40; y < 72; ++y)
                for (int32_t x = 90; x < 130; ++x) {
                    const auto p = at(x, y);
                    // The background blue 0x80 is stored in five bits as 16 and reads back as 16 *
                    // 255 / 31 = 131, hence a tolerance instead of an exact match.
                    const bool background = p[0] == 0 && p[1] == 0 && std::abs(p[2] - 0x80) <= 8;
                    // Samples stay a pixel inside the ink and skip columns 109 and 110 where the
                    // glyphs meet, since edge pixels depend on rasterising and filtering. That
                    // leaves 14 columns by 4 rows, 56 pixels.
                    if (x >= 101 && x <= 116 && y >= 51 && y <= 54 && x != 109 && x != 110) {
                        ++inkCells;
                        // A plain blend is expected: at alpha 128 green is about 127 and the
                        // background's blue falls to 64. The tolerance of 12 covers the rounding
                        // to 5-6-5.
                        inked += p[0] == 0 && std::abs(p[1] - int32_t(255 * c.share)) <= 12 && std::abs(p[2] - int32_t(0x80 * (1 - c.share))) <= 12;
                    } else if ((x < 99 || x > 119 || y < 49 || y > 56) && !background) {
                        ++stray;
                    }
                }
            EXPECT_EQ(inked, inkCells) << sheet.name << " alpha " << int(c.alpha);
            EXPECT_EQ(stray, 0) << sheet.name << " alpha " << int(c.alpha) << ": colour outside the inked rows of the quads";
            // GetBackBuffer handed out a reference, given back here once the pixels have been
            // read.
            bb->Release();
        }
    }
}

TEST_F(Fonts, NamesResolveWithoutRegardToCase)
{
    std::string upper = platform::LowerAscii(dir);
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // The folder is in capitals, the separator is a backslash and the file name is in mixed case,
    // while the files on disk have none of these. GetFileName still returns the name as it was
    // passed in.
    Font font((upper + "\\TestFont.BMP").c_str(), 0, Font::OnFailure::Report);
    EXPECT_TRUE(font.Loaded()) << font.LastError();
    EXPECT_STREQ(font.GetFileName(), "TestFont.BMP");
}

TEST_F(Fonts, FailuresLeaveTheFontUnloadedWithAReason)
{
    WriteText(Path("badfont.dim"), kHeader + "A 99\n");
    WriteCoverageBmp(Path("badfont.bmp"), 256, 256, 255);
    WriteCoverageBmp(Path("nodim.bmp"), 16, 16, 255);
    // Served by the layer, so the image itself can be loaded and the failure comes from the name
    // not ending in ".bmp".
    layer.Serve("sheet.tga", [](TestLayer& l) { return l.Filled(4, 4, 8, 0); });
    struct Case {
        const char* path;
        const char* why;
    };
    const Case cases[] = {{"missing.bmp", "did not load"},
                          {"sheet.tga", "not a .bmp"},
                          {"nodim.bmp", "cannot be read"},
                          {"badfont.bmp", "wider than its cell"}};
    for (const Case& c : cases) {
        // The served image is registered under its bare name; the other cases are looked up in the
        // test's folder.
        const std::string path = std::string(c.path) == "sheet.tga" ? c.path : Path(c.path);
        Font font(path.c_str(), 1, Font::OnFailure::Report);
        EXPECT_FALSE(font.Loaded()) << c.path;
        EXPECT_NE(font.LastError().find(c.why), std::string::npos) << font.LastError();
        // Non-zero at the start, so a zero afterwards shows that measuring with an unloaded font
        // writes its result. The drawing call below is given no surface, so it must return before
        // using one.
        GxPoint size{5, 5};
        font.MeasureText("AB", -1, &size);
        EXPECT_EQ(size.x, 0);
        font.DrawText(nullptr, 0, 0, "AB", -1);
    }
    HostDrawText(nullptr, nullptr, 0, 0, "x", 1);
    GxPoint size{3, 3};
    HostMeasureText(nullptr, "x", 1, &size);
    EXPECT_EQ(size.x, 0);
    EXPECT_EQ(HostSetTextColor(nullptr, 5), 0u);
}

TEST_F(Fonts, BadFontFileIsFatalThroughTheErrorReport)
{
    // This style runs the test again in a fresh process for each death check instead of carrying
    // on in a forked copy, so SetUp also runs there.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    WriteText(Path("fatal.dim"), "font F\ndef_width x\n");
    WriteCoverageBmp(Path("fatal.bmp"), 16, 16, 255);
    // No failure mode is passed, so the default, Fatal, applies. The two messages tell the causes
    // apart: here the bitmap is present and the description is bad, below there is no bitmap at
    // all.
    EXPECT_EXIT(Font(Path("fatal.bmp").c_str(), 1), ::testing::ExitedWithCode(kFatalExitStatus), "Read Error - Bad File Format");
    EXPECT_EXIT(Font(Path("none.bmp").c_str(), 1), ::testing::ExitedWithCode(kFatalExitStatus), "Bitmap Failed To Load");
}
