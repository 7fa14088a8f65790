// A bitmap font rendered from a TrueType face: 256 character cells of 8-bit coverage in a
// 16 x 16 grid, the width of each character, and the files the toolkit's font reader takes.
#pragma once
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
// Writes base + ".bmp" and base + ".dim".
bool WriteFontFiles(const FontSheet& sheet, const std::string& basePath, std::string* error);
