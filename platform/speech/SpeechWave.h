// The recogniser's audio input: 16-bit PCM WAVE files, bounded reads.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

struct SpeechAudio {
    int32_t rate = 0;
    int32_t channels = 0;
    std::vector<int16_t> samples; // interleaved
};

// False with a reason for anything but a whole RIFF/WAVE file of 16-bit PCM.
bool ReadSpeechWave(const uint8_t* data, size_t size, SpeechAudio& out, std::string* why);
// The first channel at 16 kHz (linear interpolation from other rates).
std::vector<int16_t> SpeechMono16k(const SpeechAudio& audio);

} // namespace platform
