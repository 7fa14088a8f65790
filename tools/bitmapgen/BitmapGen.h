// The sample install's generated bitmaps: a manifest of cursor, glyph and control bitmaps
// (archive, name, size, hot spot, shape) and the drawing of each on the colour key.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dibutils/dibUtils.h"
#include "tools/bitmapgen/ControlStrips.h"

// Colours are 0x00BBGGRR. Magenta packs to the layer's colour key in every 16-bit mode.
constexpr uint32_t kBitmapKey = 0xFF00FF;
constexpr uint32_t kBitmapBlack = 0x000000;
constexpr uint32_t kBitmapWhite = 0xFFFFFF;
// The frame counter's strip: ten glyphs side by side, '0' first.
constexpr int32_t kDigitWidth = 9;
constexpr int32_t kDigitHeight = 15;
// Cursors are drawn through save-under images of this size.
constexpr int32_t kMaxCursorSide = 64;

struct BitmapEntry {
    std::string archive;   // the archive the bitmap is packed into
    std::string name;      // member name, "*.bmp"
    int32_t width = 0;
    int32_t height = 0;
    bool hasHotSpot = false;
    int32_t hotX = 0;
    int32_t hotY = 0;
    std::string shape;     // a shape name, optionally ":" and its variant
    int32_t line = 0;      // in the manifest
};

// One entry per line: archive name width height hotx hoty shape; "-" for both hot-spot values
// where there is none; '#' starts a comment. False with "line N: why" on the first bad line.
bool ParseBitmapManifest(std::string_view text, std::vector<BitmapEntry>& out, std::string* why);

// The entry's picture, 32 bits per pixel; false (with why) for an unknown shape. Labels and digit
// strips take DejaVu from the font folder.
bool DrawBitmapEntry(const BitmapEntry& entry, DibPicture& out, std::string* why, const std::string& fontFolder = kDefaultFontFolder);

// A 32-bit picture of the size, every pixel 0.
DibPicture BlankPicture(int32_t width, int32_t height);
// Writes 0x00BBGGRR to a pixel inside a picture from BlankPicture.
void SetPixel(DibPicture& picture, int32_t x, int32_t y, uint32_t colour);
// 0x00BBGGRR of one pixel of a 32-bit picture (the key outside it).
uint32_t PixelAt(const DibPicture& picture, int32_t x, int32_t y);
