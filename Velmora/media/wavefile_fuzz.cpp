// The RIFF/WAVE reader on arbitrary bytes: written to a file, loaded whole, its extra chunks
// copied into a new file and its data read in pieces.
#include "Velmora/media/WaveFile.h"

#include <cstdio>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string path = "wavefile_fuzz_" + std::to_string(::getpid()) + ".wav";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    std::vector<uint8_t> bytes;
    WaveFormat format;
    LoadWaveFile(path.c_str(), &bytes, &format);
    WaveReader reader;
    if (OpenWaveFile(path.c_str(), &reader) == 0) {
        WaveWriter writer;
        static const std::string copy = "wavefile_fuzz_copy_" + std::to_string(::getpid()) + ".wav";
        if (CreateWaveFile(copy.c_str(), WaveFormat(), &writer) == 0) {
            CopyExtraWaveChunks(&reader, &writer);
            StartWaveDataWrite(&writer);
            CloseWaveWriteFile(&writer, 0);
            std::remove(copy.c_str());
        }
        if (StartWaveDataRead(&reader) == 0) {
            uint8_t piece[97];
            uint32_t got = 0;
            for (int i = 0; i < 64 && ReadWaveData(&reader, sizeof piece, piece, &got) == 0 && got > 0; ++i) {
            }
        }
        CloseWaveFile(&reader);
    }
    std::remove(path.c_str());
    return 0;
}
