// Screenshots: the screen as a 24-bit bottom-up BMP with the screenshot headers.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "dibutils/dibUtils.h"

class GxLayer3Base;
struct GxImage3;

// A 16-bit memory image of the screen rectangle; null when it cannot be made.
GxImage3* CaptureScreenRect(GxLayer3Base& layer, int32_t x, int32_t y, int32_t width, int32_t height);
// The whole screen's 16-bit pixels as they stand now (black where the capture fails; empty for
// no size).
DibPicture CaptureScreen(GxLayer3Base& layer, int32_t width, int32_t height);
// The file's bytes for the whole screen of width x height (black where the capture fails).
bool ScreenshotBytes(GxLayer3Base& layer, int32_t pixelMode, int32_t width, int32_t height, std::vector<uint8_t>& out);
// Writes the file, replacing one of that name; false when it could not.
bool WriteScreenshot(GxLayer3Base& layer, int32_t pixelMode, int32_t width, int32_t height, const std::string& path);
// Writes a picture that CaptureScreen took; false for an empty one or when it could not.
bool WriteScreenshotPicture(const DibPicture& picture, int32_t pixelMode, const std::string& path);
// "dump%08d.bmp" of the clock's reading in the folder; a name already taken takes the next
// number, so two screenshots in one millisecond both stay.
std::string NextScreenshotName(const std::string& folder, int64_t now);
