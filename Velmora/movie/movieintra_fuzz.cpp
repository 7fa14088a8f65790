// Fuzz target: any bytes as a frame of kind 3 or 4, decoded into buffers just big enough for
// the largest frame the dispatch lets through. Byte 0 picks the kind (bit 0), horizontal and
// vertical doubling (bits 1, 2) and the pixel format (bit 3); the rest is the payload.
#include <memory>
#include <vector>

#include "Velmora/movie/MovieStream.h"
#include "Velmora/movie/MovieVideo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    auto control = std::make_unique<MovieControl>();
    auto s = std::make_unique<MovieStream>();
    s->control = control.get();
    const uint8_t mode = data[0];
    if (mode & 8)
        control->redBits = 5, control->greenBits = 5, control->blueBits = 5, control->redShift = 10, control->greenShift = 5, control->blueShift = 0;
    control->flags = ((mode & 2) ? kMovieDoubleWidth : 0u) | ((mode & 4) ? kMovieDoubleHeight : 0u);
    constexpr int32_t kWidth = 96, kHeight = 64;
    std::vector<uint16_t> target(kWidth * kHeight), reference(target.size());
    control->target = target.data(), control->reference = reference.data();
    control->width = kWidth, control->height = kHeight;
    s->bufferWidth = kWidth, s->bufferHeight = kHeight;
    // The payload in a buffer of its own size, so a read past it is caught.
    std::vector<uint8_t> payload(data + 1, data + size);
    MovieVideoEntry e;
    e.payload = payload.data(), e.size = static_cast<uint32_t>(payload.size()), e.kind = (mode & 1) ? 4 : 3;
    DecodeVideoFrame(*s, e);
    return 0;
}
