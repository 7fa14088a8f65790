// Our movie encoder: generated pictures (soft-edged discs moving over a gradient above a flat
// band) and a rising tone, written as a chunk stream of palettized frames (reduced to a
// 256-colour palette) or transform-coded ones, with PCM, 4-bit adaptive or IMA sound.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct MovieGenOptions {
    int32_t frames = 30;
    int32_t width = 160, height = 120;
    int32_t fps = 15;
    std::vector<int32_t> kinds{1, 2};
    enum class Audio { None, Pcm, Xa, Ima } audio = Audio::Pcm;
    bool stereo = false;
    int32_t rate = 22050;
    bool reversedTags = false;
    int32_t runs = 1;
    int32_t quality = 100;      // kinds 3 to 7
    bool kind4MethodA = false; // kind 4 frames shown by method A (flag bit 1 clear)
    uint32_t seed = 1;
};

struct MovieGenResult {
    std::vector<uint8_t> file;
    std::vector<std::vector<uint32_t>> sourceFrames; // 0x00RRGGBB, as encoded (the palette's colours for kinds 1 and 2)
    std::vector<int16_t> sourceAudio;                // interleaved when stereo
    int32_t audioChunks = 0;
};

MovieGenResult GenerateMovie(const MovieGenOptions& options);

// Back-reference packing of bytes, as kind-1 frames carry their picture.
std::vector<uint8_t> PackBackReferences(const std::vector<uint8_t>& data);
