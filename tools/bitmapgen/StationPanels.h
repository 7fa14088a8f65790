// Station consoles: the ship-control panel's background (framed read-out windows, labelled dial
// faces with tick marks under each gauge, captions) and the gauge needle texture with its alpha.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "dibutils/dibUtils.h"

struct BitmapEntry;

// "helmpanel" and "tmapanel" (800 x 550) and "needle:colour" / "needle:alpha" (square).
bool IsStationPanelShape(const std::string& base);
bool CheckStationPanelShape(const BitmapEntry& entry, std::string* why);
// Draws the entry, 32 bits per pixel (0x00BBGGRR); captions come from DejaVu in the font folder.
bool DrawStationPanelShape(const BitmapEntry& entry, const std::string& fontFolder, DibPicture& out, std::string* why);

// An alpha picture is written as an 8-bit grey bitmap (index = coverage), as the renderer reads
// a texture's alpha bitmap.
bool EncodesAsGrey(const BitmapEntry& entry);
// The blue channel of each pixel as the index; width and height are multiples of 16.
std::vector<uint8_t> EncodeGreyBmp8(const DibPicture& picture);

// Where the gauges of a station turn their needles: the pixel the needle square is centred on,
// for a gauge at (x, y) of size w x h with the start angle and sweep of its scale (a scale of
// less than 270 degrees turns about a point near the edge away from its start).
struct GaugePivot {
    double x, y;
};
GaugePivot GaugePivotOf(int32_t x, int32_t y, int32_t w, int32_t h, int32_t startAngle, int32_t sweep);
