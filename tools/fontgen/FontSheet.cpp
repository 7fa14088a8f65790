// Rendering of a font sheet through FreeType and its files.
#include "tools/fontgen/FontSheet.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdio>
#include <map>

#include "platform/ByteIO.h"
#include "platform/Text.h"

namespace {

// Control characters and the C1 range draw nothing and take no room.
bool IsControl(int32_t c) { return c < 32 || (c >= 127 && c < 160); }

} // namespace

// Glyphs are drawn by FreeType one at a time and copied into their cells, all on a common
// baseline. Everything that can fail is checked before out is first written, so a false return
// leaves the caller's sheet as it was.
bool RenderFontSheet(const std::string& fontFile, int32_t pixelSize, int32_t cellWidth, int32_t cellHeight, const std::string& name,
                     FontSheet& out, std::string* error)
{
    if (pixelSize <= 0 || cellWidth <= 0 || cellHeight <= 0 || cellWidth > 256 || cellHeight > 256)
        return platform::Fail(error, "sizes out of range");
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0)
        return platform::Fail(error, "FreeType did not start");
    FT_Face face = nullptr;
    if (FT_New_Face(library, fontFile.c_str(), 0, &face) != 0) {
        FT_Done_FreeType(library);
        return platform::Fail(error, "cannot load " + fontFile);
    }
    bool ok = FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixelSize)) == 0;
    // FreeType gives these metrics in 1/64 pixel, and adding 63 before the shift rounds up so that
    // no part of a row is lost: 900 becomes 15 pixels, not 14. The descender is negative below the
    // baseline, hence the sign change.
    const int32_t ascender = static_cast<int32_t>((face->size->metrics.ascender + 63) >> 6);
    const int32_t descender = static_cast<int32_t>((-face->size->metrics.descender + 63) >> 6);
    const int32_t lineHeight = ascender + descender;
    if (!ok || lineHeight > cellHeight) {
        FT_Done_Face(face);
        FT_Done_FreeType(library);
        return platform::Fail(error, "a line of " + std::to_string(lineHeight) + " pixels does not fit cells " + std::to_string(cellHeight) + " high");
    }
    out = FontSheet{};
    out.name = name;
    out.cellWidth = cellWidth;
    out.cellHeight = cellHeight;
    out.glyphHeight = lineHeight;
    // -1 marks a character without a glyph and must stay distinct from 0, which is a real glyph
    // that does not move the pen.
    out.widths.assign(256, -1);
    out.coverage.assign(static_cast<size_t>(out.SheetWidth()) * out.SheetHeight(), 0);
    for (int32_t c = 32; c < 256; ++c) {
        if (IsControl(c))
            continue;
        const FT_UInt index = FT_Get_Char_Index(face, static_cast<FT_ULong>(c));
        if (index == 0 || FT_Load_Glyph(face, index, FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL) != 0)
            continue;
        const FT_GlyphSlot g = face->glyph;
        // Rounded to the nearest pixel, unlike the line metrics: 600/64 is 9.375 and gives 9.
        const int32_t advance = static_cast<int32_t>((g->advance.x + 32) >> 6);
        out.widths[static_cast<size_t>(c)] = std::clamp(advance, 0, cellWidth);
        // The code itself gives the place in the grid: 'A' is 65, so column 1 of row 4, and with
        // 34-pixel cells its corner is at (34, 136).
        const int32_t cellX = (c % 16) * cellWidth, cellY = (c / 16) * cellHeight;
        // A glyph that reaches left of its pen is moved right as a whole, so it neither loses its
        // edge nor draws into the cell before it.
        const int32_t left = std::max(0, static_cast<int32_t>(g->bitmap_left));
        // bitmap_top counts up from the baseline, while rows count down from the cell's top: with
        // an ascender of 15 and a bitmap_top of 11 the glyph starts in row 4.
        const int32_t top = ascender - g->bitmap_top;
        for (int32_t row = 0; row < static_cast<int32_t>(g->bitmap.rows); ++row) {
            const int32_t y = top + row;
            if (y < 0 || y >= cellHeight)
                continue;
            // Rows are stepped by the pitch, since FreeType's rows may be longer in memory than
            // the glyph is wide.
            const uint8_t* src = g->bitmap.buffer + static_cast<ptrdiff_t>(row) * g->bitmap.pitch;
            for (int32_t col = 0; col < static_cast<int32_t>(g->bitmap.width); ++col) {
                const int32_t x = left + col;
                if (x >= cellWidth)
                    break;
                uint8_t& dst = out.coverage[static_cast<size_t>(cellY + y) * out.SheetWidth() + static_cast<size_t>(cellX + x)];
                dst = std::max(dst, src[col]);
            }
        }
    }
    // The digit zero sets the width for missing characters; without that glyph it is 0.
    out.defaultWidth = std::max(out.widths['0'], 0);
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    return true;
}

const FontSheet* CachedFontSheet(const std::string& fontFile, int32_t pixelSize, std::string* error)
{
    // Entries are never removed and a std::map does not move them when it grows, so the pointers
    // handed out stay valid. Failures are not stored, and the next call tries again.
    static std::map<std::pair<std::string, int32_t>, FontSheet> sheets;
    const auto key = std::make_pair(fontFile, pixelSize);
    if (auto it = sheets.find(key); it != sheets.end())
        return &it->second;
    FontSheet sheet;
    // Size 16 gives cells of 34 pixels. From size 127 on the cell stays at 256, the largest
    // RenderFontSheet accepts.
    const int32_t cell = std::min(256, pixelSize * 2 + 2);
    if (!RenderFontSheet(fontFile, pixelSize, cell, cell, "sheet", sheet, error))
        return nullptr;
    return &sheets.emplace(key, std::move(sheet)).first->second;
}

int32_t TextWidth(const FontSheet& s, const std::string& text)
{
    int32_t w = 0;
    // Read as unsigned char so that codes from 128 up do not turn into negative indexes.
    for (unsigned char c : text)
        w += AdvanceOf(s, c);
    return w;
}

std::string DescribeFontSheet(const FontSheet& sheet)
{
    // Every line stays within the reader's 24 characters.
    std::string text = "Version 2\n";
    // "font " and 18 characters make 23, or 24 with the line break.
    text += "font " + sheet.name.substr(0, 18) + "\n";
    text += "def_width " + std::to_string(sheet.defaultWidth) + "\n";
    text += "def_height " + std::to_string(sheet.glyphHeight) + "\n";
    text += "block_width " + std::to_string(sheet.cellWidth) + "\n";
    text += "block_height " + std::to_string(sheet.cellHeight) + "\n";
    text += "x_offset 0\ny_offset 0\n";
    text += "spacing " + std::to_string(sheet.spacing) + "\n";
    for (int32_t c = 0; c < 256; ++c) {
        // An 'A' 9 pixels wide becomes "65 9". A missing printable character gets no line, while a
        // control character gets an explicit 0.
        const int32_t w = c < static_cast<int32_t>(sheet.widths.size()) ? sheet.widths[static_cast<size_t>(c)] : -1;
        if (w >= 0)
            text += std::to_string(c) + " " + std::to_string(w) + "\n";
        else if (IsControl(c))
            text += std::to_string(c) + " 0\n";
    }
    return text;
}

std::vector<uint8_t> EncodeCoverageBmp(const FontSheet& sheet)
{
    const uint32_t w = static_cast<uint32_t>(sheet.SheetWidth()), h = static_cast<uint32_t>(sheet.SheetHeight());
    // BMP rows are padded to a multiple of four bytes. The sheet is 16 cells wide, so the padding
    // comes to zero here.
    const uint32_t stride = (w + 3) & ~3u;
    // File header, info header and 256 palette entries of four bytes: the pixels start at byte
    // 1078. A 544 x 544 sheet makes a file of 297014 bytes.
    const uint32_t offset = 14 + 40 + 256 * 4;
    platform::ByteWriter out;
    out.U8('B');
    out.U8('M');
    out.U32(offset + stride * h);
    out.U32(0);
    out.U32(offset);
    out.U32(40);
    out.I32(static_cast<int32_t>(w));
    out.I32(static_cast<int32_t>(h));
    out.U16(1);
    out.U16(8);
    out.U32(0);
    out.U32(stride * h);
    out.U32(2835);
    out.U32(2835);
    out.U32(256);
    out.U32(0);
    for (uint32_t i = 0; i < 256; ++i)
        out.U32(i | (i << 8) | (i << 16));
    // A positive height means the bottom row comes first. Testing before the decrement lets the
    // unsigned counter reach row 0 and stop there.
    for (uint32_t row = h; row-- > 0;) {
        out.Raw(sheet.coverage.data() + static_cast<size_t>(row) * w, w);
        out.Zeros(stride - w);
    }
    return std::move(out.Bytes());
}

bool WriteFontFiles(const FontSheet& sheet, const std::string& basePath, std::string* error)
{
    const std::vector<uint8_t> bmp = EncodeCoverageBmp(sheet);
    const std::string dim = DescribeFontSheet(sheet);
    // The .dim is written only after the .bmp succeeded, so a failed .bmp leaves an existing .dim
    // alone.
    if (!platform::WriteWholeFileAtomic(basePath + ".bmp", bmp.data(), bmp.size()) ||
        !platform::WriteWholeFileAtomic(basePath + ".dim", dim.data(), dim.size()))
        return platform::Fail(error, "cannot write " + basePath + ".bmp/.dim");
    return true;
}
