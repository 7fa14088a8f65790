// Picture and wave writers of the movie tools, through the safe writer.
#include "tools/movie/MovieFiles.h"

#include <cstdlib>
#include <cstring>

#include "dibutils/dibUtils.h"
#include "platform/FileIO.h"
#include "tools/soundgen/SoundGen.h"

// Turns pictures and samples into complete file images in memory and then passes each to the
// atomic writer in one call, so a picture that can't be encoded returns false before the disk is
// touched. A strict number parser for the tools' arguments stands beside the writers.
bool WriteFrameBmp(const std::string& path, const std::vector<uint32_t>& pixels, int32_t width, int32_t height)
{
    std::vector<uint8_t> bytes;
    return EncodeFrameBmp24(pixels, width, height, bytes) && platform::WriteWholeFileAtomic(path, bytes.data(), bytes.size());
}

bool WriteFrameBmp16(const std::string& path, const uint16_t* pixels, int32_t width, int32_t height, int32_t pixelMode)
{
    DibPicture picture;
    picture.width = width;
    picture.height = height;
    picture.bitsPerPixel = 16;
    // Rows lie back to back with no padding, so pixels must hold width * height values.
    picture.pitch = width * 2;
    picture.pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 2);
    std::memcpy(picture.pixels.data(), pixels, picture.pixels.size());
    std::vector<uint8_t> bytes;
    return EncodeScreenshotBmp24(picture, pixelMode, bytes) && platform::WriteWholeFileAtomic(path, bytes.data(), bytes.size());
}

bool WriteWave16(const std::string& path, const std::vector<int16_t>& samples, int32_t channels, int32_t rate)
{
    const std::vector<uint8_t> b = EncodeWave(samples, static_cast<uint16_t>(channels), static_cast<uint32_t>(rate));
    return platform::WriteWholeFileAtomic(path, b.data(), b.size());
}

bool ParseToolNumber(const char* text, int32_t low, int32_t high, int32_t* out)
{
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    // Refuses empty text, anything left after the digits and values out of range; out is written
    // only on success.
    if (!*text || *end || v < low || v > high)
        return false;
    *out = static_cast<int32_t>(v);
    return true;
}
