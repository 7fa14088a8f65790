// The front end's pictures: the logo's splash, the main menu's background, title and submarine
// pictures, and the progress screen's background. Text comes from DejaVu through FreeType.
#pragma once
#include <string>

#include "dibutils/dibUtils.h"

struct BitmapEntry;

bool IsFrontEndShape(const std::string& base);
// Draws the entry, 32 bits per pixel (0x00BBGGRR); false with why for a bad variant.
bool DrawFrontEndShape(const BitmapEntry& entry, const std::string& fontFolder, DibPicture& out, std::string* why);
