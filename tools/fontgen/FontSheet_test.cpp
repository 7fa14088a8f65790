// A generated font: its description reads back, its files load as a toolkit font, and the
// text it draws is there and readable in size.
#include "Pravel/Font.h"
#include "Pravel/ToolkitTesting.h"
#include "Pravel/Toolkit.h"
#include "platform/Paths.h"
#include "tools/fontgen/FontSheet.h"

namespace {
// The tests render one system font at 12 pixels into 16 x 16 cells and follow the sheet through
// its text description, its files on disk and a toolkit font that draws from them. Each test makes
// its own sheet, so none relies on another having run first.
const char* const kSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
}

TEST(FontSheet, DejaVuRendersIntoCellsAndDescribesItself)
{
    FontSheet sheet;
    std::string why;
    ASSERT_TRUE(RenderFontSheet(kSans, 12, 16, 16, "fru_plain", sheet, &why)) << why;
    EXPECT_LE(sheet.glyphHeight, 16);
    EXPECT_GT(sheet.widths['W'], sheet.widths['i']);
    EXPECT_GT(sheet.widths[0xE9], 0); // é
    // A line feed has no glyph: the sheet marks it with -1, and the parsed description below gives
    // it width 0.
    EXPECT_EQ(sheet.widths[10], -1);
    const std::string dim = DescribeFontSheet(sheet);
    FontDescription d;
    ASSERT_TRUE(ParseFontDescription(reinterpret_cast<const uint8_t*>(dim.data()), dim.size(), d, &why)) << why;
    EXPECT_EQ(d.version, 2);
    EXPECT_EQ(d.blockWidth, 16);
    EXPECT_EQ(d.glyphs[int{'W'}].width, sheet.widths['W']);
    EXPECT_EQ(d.glyphs[int{'\n'}].width, 0);
    EXPECT_STREQ(d.name, "fru_plain");
    // The cell of 'A' has ink and the cell of the space has none.
    auto ink = [&](int32_t c) {
        // The sheet is 256 pixels wide with 16 cells to a row, so 'A' (65) has its cell at x = 16,
        // y = 64. Coverage of 128 or less does not count as ink.
        int32_t n = 0;
        for (int32_t y = 0; y < 16; ++y)
            for (int32_t x = 0; x < 16; ++x)
                n += sheet.coverage[static_cast<size_t>((c / 16) * 16 + y) * 256 + static_cast<size_t>((c % 16) * 16 + x)] > 128;
        return n;
    };
    EXPECT_GT(ink('A'), 10);
    EXPECT_EQ(ink(' '), 0);
}

TEST(FontSheet, RefusesWhatCannotBeMade)
{
    FontSheet sheet;
    std::string why;
    EXPECT_FALSE(RenderFontSheet("/nonexistent.ttf", 12, 16, 16, "x", sheet, &why));
    EXPECT_FALSE(RenderFontSheet(kSans, 40, 16, 16, "x", sheet, &why));
    EXPECT_NE(why.find("does not fit"), std::string::npos);
    EXPECT_FALSE(RenderFontSheet(kSans, 12, 0, 16, "x", sheet, &why));
}

TEST(FontSheet, FilesLoadAsAToolkitFontThatDrawsText)
{
    FontSheet sheet;
    std::string why;
    ASSERT_TRUE(RenderFontSheet(kSans, 12, 16, 16, "plain", sheet, &why)) << why;
    platform::MakeFolders("fontsheet_out");
    ASSERT_TRUE(WriteFontFiles(sheet, "fontsheet_out/plain", &why)) << why;
    TestLayer layer;
    StartToolkitOn(layer);
    {
        // The inner block ends the font's life before the library is shut down.
        Font font("fontsheet_out/plain.bmp", 1, Font::OnFailure::Report);
        ASSERT_TRUE(font.Loaded()) << font.LastError();
        GxPoint size;
        font.MeasureText("Velmora", -1, &size);
        EXPECT_GT(size.x, 30);
        EXPECT_EQ(size.y, sheet.glyphHeight);
        font.SetColor(0x00FFFFFF);
        GxImage3* target = layer.Filled(120, 20, 16, 0);
        font.DrawText(target, 2, 2, "Velmora", -1);
        // The target was filled with 0, so a pixel that is not 0 came from the text.
        int32_t lit = 0;
        for (int32_t y = 0; y < 20; ++y)
            for (int32_t x = 0; x < 120; ++x)
                lit += TestLayer::Pixel16(target, x, y) != 0;
        EXPECT_GT(lit, 40);
        layer.FreeImage(target);
    }
    ShutdownWidgetLibrary();
}
