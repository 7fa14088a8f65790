// The game's load on the mixer: 21 streams (4 ambient loops, 4 positioned effect channels, 10 crew
// voice channels of IMA ADPCM, a message, music and the engine loop) mixed for 10 s at 22,050 Hz,
// refills and decoding included.
#include <benchmark/benchmark.h>

#include "Velmora/sound/SoundTesting.h"

namespace {

// IMA ADPCM blocks of arbitrary codes (any code decodes), 512 bytes a block, mono.
std::string WriteAdpcm(const std::string& name, uint32_t blocks)
{
    // The fields must agree with the blocks below: a 4-byte header holding one sample, then 508
    // bytes of two codes each, make 1 + 1016 = 1017 samples. The extra bytes are 0x03F9, low byte
    // first, which is 1017.
    WaveFormat f;
    f.formatTag = kWaveFormatImaAdpcm;
    f.channels = 1;
    f.samplesPerSec = 22050;
    f.bitsPerSample = 4;
    f.blockAlign = 512;
    f.avgBytesPerSec = 22050 * 512 / 1017;
    f.extra = {0xF9, 0x03}; // 1,017 samples a block
    std::vector<uint8_t> data;
    // A fixed seed gives the same codes in each run, so timings compare.
    uint32_t state = 12345;
    for (uint32_t b = 0; b < blocks; ++b) {
        // The block header: first sample 0, step index 20, and a zero byte.
        PutLe(data, 0, 2);
        data.push_back(20);
        data.push_back(0);
        for (int i = 0; i < 508; ++i) {
            state = state * 214013u + 2531011u;
            // Takes higher bits because the lowest ones of such a generator repeat after very few
            // steps.
            data.push_back(static_cast<uint8_t>(state >> 16));
        }
    }
    const std::string path = SoundPath(name);
    SaveWaveFile(path.c_str(), static_cast<uint32_t>(data.size()), blocks * 1017, f, data.data());
    return path;
}

void MixTwentyOneStreams(benchmark::State& state)
{
    // The null backend gets no sink, so the output is not gathered and the timing is free of a
    // growing vector.
    SoundRig rig(22050, SoundLibraryStartup::Threads::Off, platform::sound::Backend::Null);
    const std::string ambient = WriteToneWave("ambient.wav", 22050, 220, 4000, 22050 * 3);
    const std::string effect = WriteToneWave("effect.wav", 22050, 880, 6000, 11025);
    const std::string music = WriteConstantWave("music.wav", 44100, 2, 16, 44100 * 4, {300, -300});
    const std::string engine = WriteConstantWave("engine.wav", 11025, 1, 8, 11025 * 2, {20});
    const std::string voice = WriteAdpcm("voice.wav", 40);
    // 300 blocks are 305,100 samples, nearly 14 s, so the message lasts through the 10 s mixed.
    const std::string message = WriteAdpcm("message.wav", 300);
    const WaveFormat mono16 = PcmWaveFormat(1, 22050, 16);
    for (auto _ : state) {
        // The order of filling matters, since the queueing loops go by index: 0 to 3 ambient, 4 to
        // 7 effects, 8 to 17 voices, then message, music and engine.
        std::vector<PlayHandle*> handles;
        for (int i = 0; i < 4; ++i) handles.push_back(CreateFileStreamHandle(ambient.c_str(), true, true, true, 0, 0, false, false, false, nullptr, 0));
        for (int i = 0; i < 4; ++i) {
            PlayHandle* q = CreateQueueStreamHandle(16, 0, 0, true, &mono16, false, false);
            SetSoundPosition3D(q, 10.0 * i, 0, 5);
            handles.push_back(q);
        }
        for (int i = 0; i < 10; ++i) handles.push_back(CreateQueueStreamHandle(16, 0, 0, false, nullptr, false, false));
        handles.push_back(CreateFileStreamHandle(message.c_str(), false, true, true, 0, 0, true, false, false, nullptr, 0));
        handles.push_back(CreateFileStreamHandle(music.c_str(), true, true, true, 0, 0, false, false, false, nullptr, 0));
        handles.push_back(CreateFileStreamHandle(engine.c_str(), true, true, true, 0, 0, false, false, false, nullptr, 0));
        for (int second = 0; second < 10; ++second) {
            for (int i = 4; i < 8; ++i) QueueStreamFile(handles[i], effect.c_str(), 1, false);
            // A voice lasts about 1.8 s, so files with ids 1 and 2 wait. When the id returns to 0
            // it cuts in on higher ones and drops them.
            for (int i = 8; i < 18; ++i) QueueStreamFile(handles[i], voice.c_str(), static_cast<int16_t>(second % 3), false);
            AdvanceSoundClock(1000);
        }
        // Without this, streams of earlier turns would add to the load of later ones.
        for (PlayHandle* h : handles) ReleasePlayHandle(h);
    }
}
BENCHMARK(MixTwentyOneStreams)->Unit(benchmark::kMillisecond);

} // namespace
