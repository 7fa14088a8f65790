// Fuzz target: any bytes as a run of frames of kinds 5 to 7, each a kind byte (5 + its value mod
// 3), a 16-bit little-endian length and that many payload bytes, decoded in turn so that
// predicted frames copy from the pictures before them.
#include <memory>
#include <vector>

#include "Velmora/movie/MovieStream.h"
#include "Velmora/movie/MovieVideo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto control = std::make_unique<MovieControl>();
    auto s = std::make_unique<MovieStream>();
    s->control = control.get();
    constexpr int32_t kWidth = 96, kHeight = 64;
    std::vector<uint16_t> target(kWidth * kHeight), reference(target.size());
    control->target = target.data(), control->reference = reference.data();
    control->width = kWidth, control->height = kHeight;
    s->bufferWidth = kWidth, s->bufferHeight = kHeight;
    for (size_t at = 0; at + 3 <= size;) {
        const int32_t kind = 5 + data[at] % 3;
        const size_t length = std::min<size_t>(data[at + 1] | data[at + 2] << 8, size - at - 3);
        std::vector<uint8_t> payload(data + at + 3, data + at + 3 + length);
        at += 3 + length;
        MovieVideoEntry e;
        e.payload = payload.data(), e.size = static_cast<uint32_t>(payload.size()), e.kind = kind;
        DecodeVideoFrame(*s, e);
    }
    return 0;
}
