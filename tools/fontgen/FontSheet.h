// A bitmap font rendered from a TrueType face: 256 character cells of 8-bit coverage in a
// 16 x 16 grid, the width of each character, and the files the toolkit's font reader takes.
#pragma once
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

struct FontSheet {
    std::string name;
    int32_t cellWidth = 0, cellHeight = 0;
    int32_t glyphHeight = 0;  // line height, the same for every character
    int32_t defaultWidth = 0; // for characters the face does not have
    int32_t spacing = 0;
    std::vector<int32_t> widths;  // 256 entries, -1 where the face has no glyph
    std::vector<uint8_t> coverage; // (16 x cellWidth) x (16 x cellHeight), top row first
    int32_t SheetWidth() const { return 16 * cellWidth; }
    int32_t SheetHeight() const { return 16 * cellHeight; }
};

// Renders Latin-1 characters 32..255 of the face at the pixel size. False with a reason when
// the face does not load or the cell cannot hold the line height.
bool RenderFontSheet(const std::string& fontFile, int32_t pixelSize, int32_t cellWidth, int32_t cellHeight, const std::string& name,
                     FontSheet& out, std::string* error);
// The ".dim" text (version 2: character codes and widths).
std::string DescribeFontSheet(const FontSheet& sheet);
// An 8-bit bottom-up BMP whose palette is a grey ramp, so index = coverage.
std::vector<uint8_t> EncodeCoverageBmp(const FontSheet& sheet);
// The sheet of the face at the pixel size in cells of twice that, rendered once per process and
// kept; null with a reason when it cannot be rendered.
const FontSheet* CachedFontSheet(const std::string& fontFile, int32_t pixelSize, std::string* error);
// A character's advance (the default width where the face has none).
inline int32_t AdvanceOf(const FontSheet& s, unsigned char c) { return std::max(0, s.widths[c] < 0 ? s.defaultWidth : s.widths[c]); }
int32_t TextWidth(const FontSheet& s, const std::string& text);
// Calls ink(x, y, coverage) for each covered pixel of the text set with its pen at (x, top).
template <class Ink>
void ForEachTextPixel(const FontSheet& s, const std::string& text, int32_t x, int32_t top, Ink ink)
{
    for (unsigned char c : text) {
        const int32_t cx = (c % 16) * s.cellWidth, cy = (c / 16) * s.cellHeight;
        const int32_t advance = AdvanceOf(s, c);
        for (int32_t row = 0; row < s.glyphHeight && row < s.cellHeight; ++row)
            for (int32_t col = 0; col < advance && col < s.cellWidth; ++col)
                if (const uint8_t a = s.coverage[static_cast<size_t>(cy + row) * s.SheetWidth() + static_cast<size_t>(cx + col)])
                    ink(x + col, top + row, a);
        x += advance;
    }
}
// Writes base + ".bmp" and base + ".dim".
bool WriteFontFiles(const FontSheet& sheet, const std::string& basePath, std::string* error);
