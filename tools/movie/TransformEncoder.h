// Our encoder of the transform-coded movie frames (kinds 3 to 7). Kinds 5 to 7 choose per block
// between coding and copying from the reference by a vector search; the reference is what the
// player's own decoder makes of the frames already written.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

struct MovieControl;
struct MovieStream;

class TransformEncoder {
public:
    TransformEncoder(int32_t width, int32_t height);
    ~TransformEncoder();
    TransformEncoder(const TransformEncoder&) = delete;
    TransformEncoder& operator=(const TransformEncoder&) = delete;

    // The payload of one frame of kind 3..7 from 0x00RRGGBB pixels. quality 1..100: kinds 3 and 4
    // take it as their q, kinds 5 to 7 a quantiser of max(1, (100 - quality) / 4).
    std::vector<uint8_t> Encode(int32_t kind, const std::vector<uint32_t>& pixels, int32_t quality, bool kind4MethodA = false);

private:
    int32_t width_, height_;
    std::unique_ptr<MovieControl> control_;
    std::unique_ptr<MovieStream> decoder_;
    std::vector<uint16_t> target_;
};
