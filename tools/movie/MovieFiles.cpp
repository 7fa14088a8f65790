// Picture and wave writers of the movie tools, through the safe writer.
#include "tools/movie/MovieFiles.h"

#include <cstdlib>
#include <cstring>

#include "dibutils/dibUtils.h"
#include "platform/FileIO.h"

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
    picture.pitch = width * 2;
    picture.pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 2);
    std::memcpy(picture.pixels.data(), pixels, picture.pixels.size());
    std::vector<uint8_t> bytes;
    return EncodeScreenshotBmp24(picture, pixelMode, bytes) && platform::WriteWholeFileAtomic(path, bytes.data(), bytes.size());
}

bool WriteWave16(const std::string& path, const std::vector<int16_t>& samples, int32_t channels, int32_t rate)
{
    std::vector<uint8_t> b;
    auto put = [&b](uint32_t v, int n) {
        for (int i = 0; i < n; ++i)
            b.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    const uint32_t data = static_cast<uint32_t>(samples.size() * 2);
    b.insert(b.end(), {'R', 'I', 'F', 'F'});
    put(36 + data, 4);
    b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put(16, 4);
    put(1, 2);
    put(static_cast<uint32_t>(channels), 2);
    put(static_cast<uint32_t>(rate), 4);
    put(static_cast<uint32_t>(rate * channels * 2), 4);
    put(static_cast<uint32_t>(channels * 2), 2);
    put(16, 2);
    b.insert(b.end(), {'d', 'a', 't', 'a'});
    put(data, 4);
    for (int16_t s : samples)
        put(static_cast<uint16_t>(s), 2);
    return platform::WriteWholeFileAtomic(path, b.data(), b.size());
}

bool ParseToolNumber(const char* text, int32_t low, int32_t high, int32_t* out)
{
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (!*text || *end || v < low || v > high)
        return false;
    *out = static_cast<int32_t>(v);
    return true;
}
