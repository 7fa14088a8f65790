// Wave files: reading and writing the RIFF/WAVE layout through the media-file layer (so a sound
// may be a member of an aggregate archive under a compound name), and the path of a sound in
// the sound folder.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/MediaFile.h"

// Result codes (0 is success; the media layer's codes pass through).
constexpr uint32_t kWaveOutOfMemory = 57344;
constexpr uint32_t kWaveCannotOpen = 57600;
constexpr uint32_t kWaveBadFormat = 57601;
constexpr uint32_t kWaveCannotRead = 57602;
constexpr uint32_t kWaveDataShort = 57603;
constexpr uint32_t kWaveCannotWrite = 57604;

constexpr uint16_t kWaveFormatPcm = 1;
constexpr uint16_t kWaveFormatImaAdpcm = 17;

struct WaveFormat {
    uint16_t formatTag = kWaveFormatPcm;
    uint16_t channels = 1;
    uint32_t samplesPerSec = 22050;
    uint32_t avgBytesPerSec = 22050;
    uint16_t blockAlign = 1;
    uint16_t bitsPerSample = 8;
    // For any tag but PCM: the extra bytes (IMA ADPCM: the first two are the samples per block).
    std::vector<uint8_t> extra;
};

// Plain PCM of that shape, its block and byte rate derived.
inline WaveFormat PcmWaveFormat(uint16_t channels, uint32_t rate, uint16_t bits)
{
    WaveFormat f;
    f.channels = channels;
    f.samplesPerSec = rate;
    f.bitsPerSample = bits;
    f.blockAlign = static_cast<uint16_t>(channels * bits / 8);
    f.avgBytesPerSec = rate * f.blockAlign;
    return f;
}

struct WaveReader {
    platform::MediaFile* file = nullptr;
    WaveFormat format;
    platform::MediaChunk riff;
    platform::MediaChunk data;
    uint32_t left = 0; // data bytes still to read
};

struct WaveWriter {
    platform::MediaFile* file = nullptr;
    platform::MediaChunk riff, fact, data;
};

// The sound folder joined to the name (an absolute name stays as it is); nothing for a null
// name. The folder is the setting "sfxInstallPath" of the product key, read once, else "Sfx".
std::optional<std::string> ResolveSoundPath(const char* name);
// Forgets the folder read (the sound library's shut-down, tests).
void ResetSoundFolder();
bool WaveFileExists(const char* name);

uint32_t OpenWaveFile(const char* path, WaveReader* reader);
uint32_t StartWaveDataRead(WaveReader* reader);
uint32_t ReadWaveData(WaveReader* reader, uint32_t count, uint8_t* buffer, uint32_t* bytesRead);
void CloseWaveFile(WaveReader* reader);
// The whole data chunk; nothing changes in the outs on failure.
uint32_t LoadWaveFile(const char* path, std::vector<uint8_t>* data, WaveFormat* format);

uint32_t CreateWaveFile(const char* path, const WaveFormat& format, WaveWriter* writer);
uint32_t StartWaveDataWrite(WaveWriter* writer);
uint32_t WriteWaveData(WaveWriter* writer, uint32_t count, const uint8_t* data, uint32_t* bytesWritten);
// Closes the chunks, stores the sample count in the "fact" chunk and closes the file.
uint32_t CloseWaveWriteFile(WaveWriter* writer, uint32_t sampleCount);
// Copies every "DISP" and "plst" chunk of the file being read into the file being written
// (before its data chunk starts).
uint32_t CopyExtraWaveChunks(WaveReader* reader, WaveWriter* writer);
uint32_t SaveWaveFile(const char* path, uint32_t byteCount, uint32_t sampleCount, const WaveFormat& format, const uint8_t* data);
