// The controls' bitmaps: frame strips stacked with one-pixel separator rows (arrow buttons,
// labelled push buttons, indicator lights, a digit strip with glyphs through FreeType, a strip
// with a caption a frame), the scroll bars' thumbs and tracks, and a panel with sunken wells.
#pragma once
#include <cstdint>
#include <string>

#include "dibutils/dibUtils.h"

struct BitmapEntry;

constexpr const char* kDefaultFontFolder = "/usr/share/fonts/truetype/dejavu";

// Whether the shape's base name is one of these.
bool IsControlShape(const std::string& base);
// The entry's size against its shape (frame counts, separators); false with why.
bool CheckControlShape(const BitmapEntry& entry, std::string* why);
// Draws the entry, 32 bits per pixel; labels and digits come from DejaVu in the font folder.
bool DrawControlShape(const BitmapEntry& entry, const std::string& fontFolder, DibPicture& out, std::string* why);
