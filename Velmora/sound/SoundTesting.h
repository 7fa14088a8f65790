// Test fixture of the sound library: the file backend into memory, posted messages recorded,
// and small wave files written into the working folder.
#pragma once
#include <cmath>
#include <filesystem>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "Velmora/sound/SoundLibrary.h"

struct SoundRig {
    std::vector<int16_t> out; // 16-bit stereo frames
    std::mutex postMutex;
    std::vector<std::pair<uint32_t, intptr_t>> posts;
    uint32_t rate;

    explicit SoundRig(uint32_t rateHz = 22050, SoundLibraryStartup::Threads threads = SoundLibraryStartup::Threads::Off,
                      platform::sound::Backend backend = platform::sound::Backend::File)
        : rate(rateHz)
    {
        ResetSoundLibraryForTest();
        SoundLibraryStartup s;
        s.backend = backend;
        s.rate = rateHz;
        s.threads = threads;
        if (backend == platform::sound::Backend::File)
            s.sink = [this](const int16_t* f, uint32_t n) { out.insert(out.end(), f, f + 2 * size_t(n)); };
        s.post = [this](uint32_t message, uintptr_t, intptr_t l) {
            std::lock_guard lock(postMutex);
            posts.emplace_back(message, l);
        };
        started = InitSoundLibrary(s);
    }
    ~SoundRig() { ResetSoundLibraryForTest(); }
    SoundRig(const SoundRig&) = delete;
    SoundRig& operator=(const SoundRig&) = delete;

    bool started = false;
    int16_t Left(size_t frame) const { return frame < out.size() / 2 ? out[2 * frame] : 0; }
    int16_t Right(size_t frame) const { return frame < out.size() / 2 ? out[2 * frame + 1] : 0; }
    size_t Frames() const { return out.size() / 2; }
    size_t PostCount()
    {
        std::lock_guard lock(postMutex);
        return posts.size();
    }
};

// An absolute path in the working folder.
inline std::string SoundPath(const std::string& name) { return (std::filesystem::current_path() / name).string(); }

inline void PutLe(std::vector<uint8_t>& d, int32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i) d.push_back(static_cast<uint8_t>((v >> (8 * i)) & 0xFF));
}

// A PCM wave of frames frames, every sample of channel c equal to values[c] (8-bit: -128..127).
inline std::string WriteConstantWave(const std::string& name, uint32_t rate, uint16_t channels, uint16_t bits, uint32_t frames,
                                     std::vector<int32_t> values)
{
    const WaveFormat f = PcmWaveFormat(channels, rate, bits);
    std::vector<uint8_t> data;
    for (uint32_t i = 0; i < frames; ++i)
        for (uint16_t c = 0; c < channels; ++c) PutLe(data, bits == 8 ? values[c] + 128 : values[c], bits / 8);
    const std::string path = SoundPath(name);
    SaveWaveFile(path.c_str(), static_cast<uint32_t>(data.size()), frames, f, data.data());
    return path;
}

// A 16-bit mono sine tone.
inline std::string WriteToneWave(const std::string& name, uint32_t rate, double hz, int32_t amplitude, uint32_t frames)
{
    const WaveFormat f = PcmWaveFormat(1, rate, 16);
    std::vector<uint8_t> data;
    for (uint32_t i = 0; i < frames; ++i)
        PutLe(data, static_cast<int32_t>(std::lround(amplitude * std::sin(2 * M_PI * hz * i / rate))), 2);
    const std::string path = SoundPath(name);
    SaveWaveFile(path.c_str(), static_cast<uint32_t>(data.size()), frames, f, data.data());
    return path;
}

// Stereo IMA ADPCM at 11,025 Hz, 20 blocks of 17 samples a channel: the left channel holds 8000,
// the right -8000. Answers the writer's code.
inline uint32_t WriteStereoAdpcmWave(const std::string& path)
{
    WaveFormat f;
    f.formatTag = kWaveFormatImaAdpcm;
    f.channels = 2;
    f.samplesPerSec = 11025;
    f.bitsPerSample = 4;
    f.blockAlign = 24; // two 4-byte headers and 16 bytes of codes: 17 samples a channel
    f.avgBytesPerSec = 11025 * 24 / 17;
    f.extra = {17, 0};
    std::vector<uint8_t> data;
    for (int block = 0; block < 20; ++block) {
        PutLe(data, 8000, 2), data.push_back(0), data.push_back(0);
        PutLe(data, -8000, 2), data.push_back(0), data.push_back(0);
        data.insert(data.end(), 16, 0);
    }
    return SaveWaveFile(path.c_str(), static_cast<uint32_t>(data.size()), 340, f, data.data());
}
