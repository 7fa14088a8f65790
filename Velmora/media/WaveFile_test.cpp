// Wave files: refusals of the header and format, a written file read back with its "fact"
// chunk, data sizes beyond the file, and the sound folder.
#include "Velmora/media/WaveFile.h"

#include <fstream>
#include <iterator>

#include "Velmora/media/Registry.h"
#include "platform/Paths.h"
#include "platform/SettingsStore.h"

namespace {

// Tests the wave code on real files, in a folder named after the running test. Wave and Fmt build
// files byte by byte, so headers can be made wrong on purpose, and Put stores them; other tests
// write through the library and read the result back. The sound folder test puts its own settings
// store in place and must take it out again, since the registry store and the cached folder
// outlive a test.
std::string Folder()
{
    const std::string dir = std::string("wave_") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    platform::MakeFolders(dir);
    return dir;
}

void Le16(std::string& s, uint32_t v)
{
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>((v >> 8) & 0xFF);
}
void Le32(std::string& s, uint32_t v)
{
    Le16(s, v & 0xFFFF);
    Le16(s, v >> 16);
}

// A wave file from its parts: form type, "fmt " body, data bytes, and an optional data size
// that differs from the bytes.
std::string Wave(const std::string& form, const std::string& fmt, const std::string& data, int64_t dataSize = -1)
{
    // The form type opens the RIFF body and is counted in its size. No pad byte is added, so parts
    // of odd length would misplace what follows.
    std::string body = form + "fmt ";
    Le32(body, static_cast<uint32_t>(fmt.size()));
    body += fmt;
    body += "data";
    // A negative dataSize means the true length; another value is stored as given, while the RIFF
    // size still counts the real bytes.
    Le32(body, static_cast<uint32_t>(dataSize < 0 ? static_cast<int64_t>(data.size()) : dataSize));
    body += data;
    std::string file = "RIFF";
    Le32(file, static_cast<uint32_t>(body.size()));
    return file + body;
}

// With extraSize left at -1 the body is the 16 bytes of PCM. Otherwise the count is written as
// given, even if it does not match extra, which lets a test claim 40 bytes and supply 2.
std::string Fmt(uint32_t tag, uint32_t channels, uint32_t align, uint32_t bits, int32_t extraSize = -1, const std::string& extra = "")
{
    std::string f;
    Le16(f, tag);
    Le16(f, channels);
    Le32(f, 11025);
    Le32(f, 11025 * align);
    Le16(f, align);
    Le16(f, bits);
    if (extraSize >= 0) {
        Le16(f, static_cast<uint32_t>(extraSize));
        f += extra;
    }
    return f;
}

std::string Put(const std::string& name, const std::string& bytes)
{
    const std::string path = Folder() + "/" + name;
    // The stream is a temporary, so the file is flushed and closed before the path is returned.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

} // namespace

TEST(WaveFile, HeadersAndFormatsAreCheckedBeforeUse)
{
    struct Case {
        const char* what;
        std::string bytes;
        uint32_t code;
    };
    // The extra bytes F9 01 are 505 samples per block, which fits a mono block of 256: one sample
    // in the 4-byte header and two in each of the other 252 bytes. The stereo case with align 6
    // falls short of the 8 header bytes.
    const Case cases[] = {
        {"PCM with a 16-byte fmt", Wave("WAVE", Fmt(1, 1, 1, 8), "abcd"), 0},
        {"another form", Wave("AVI ", Fmt(1, 1, 1, 8), "abcd"), kWaveBadFormat},
        {"not RIFF", "RIFX" + Wave("WAVE", Fmt(1, 1, 1, 8), "abcd").substr(4), kWaveBadFormat},
        {"short fmt", Wave("WAVE", Fmt(1, 1, 1, 8).substr(0, 14), "abcd"), kWaveBadFormat},
        {"IMA ADPCM", Wave("WAVE", Fmt(17, 1, 256, 4, 2, "\xF9\x01"), "abcd"), 0},
        {"IMA ADPCM, 3 channels", Wave("WAVE", Fmt(17, 3, 256, 4, 2, "\xF9\x01"), "abcd"), kWaveBadFormat},
        {"IMA ADPCM, 8 bits", Wave("WAVE", Fmt(17, 1, 256, 8, 2, "\xF9\x01"), "abcd"), kWaveBadFormat},
        {"IMA ADPCM, align below the headers", Wave("WAVE", Fmt(17, 2, 6, 4, 2, "\xF9\x01"), "abcd"), kWaveBadFormat},
        {"extra bytes past the fmt chunk", Wave("WAVE", Fmt(17, 1, 256, 4, 40, "\xF9\x01"), "abcd"), kWaveBadFormat},
        {"data size beyond the file", Wave("WAVE", Fmt(1, 1, 1, 8), "abcd", 0x7FFFFFF0), kWaveDataShort},
        {"empty file", "", kWaveBadFormat},
    };
    int n = 0;
    for (const Case& c : cases) {
        std::vector<uint8_t> data;
        WaveFormat format;
        // The counter gives each case its own file, as all share one folder.
        EXPECT_EQ(LoadWaveFile(Put("case" + std::to_string(n++) + ".wav", c.bytes).c_str(), &data, &format), c.code) << c.what;
        if (c.code == 0) {
            EXPECT_EQ(std::string(data.begin(), data.end()), "abcd") << c.what;
        }
    }
    // Null outs are allowed; the missing file is reported before they matter.
    EXPECT_EQ(LoadWaveFile((Folder() + "/none.wav").c_str(), nullptr, nullptr), kWaveCannotOpen);
}

TEST(WaveFile, WrittenFileReadsBackWithItsFormatDataAndSampleCount)
{
    for (uint16_t tag : {kWaveFormatPcm, kWaveFormatImaAdpcm}) {
        WaveFormat format;
        format.formatTag = tag;
        format.channels = 2;
        format.samplesPerSec = 22050;
        format.blockAlign = tag == kWaveFormatPcm ? 4 : 512;
        format.bitsPerSample = tag == kWaveFormatPcm ? 16 : 4;
        format.avgBytesPerSec = 22050 * 4;
        if (tag != kWaveFormatPcm)
            format.extra = {0xF9, 0x01};
        // The odd length, larger than one block, also tests the end of a chunk that is not on an
        // even byte.
        std::vector<uint8_t> samples(10001);
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = static_cast<uint8_t>(i * 13);
        const std::string path = Folder() + "/written" + std::to_string(tag) + ".wav";
        // The sample count is passed separately and stored as given; nothing checks it against the
        // byte count.
        ASSERT_EQ(SaveWaveFile(path.c_str(), static_cast<uint32_t>(samples.size()), 2500, format, samples.data()), 0u);
        std::vector<uint8_t> back;
        WaveFormat read;
        ASSERT_EQ(LoadWaveFile(path.c_str(), &back, &read), 0u);
        EXPECT_EQ(back, samples);
        EXPECT_EQ(read.formatTag, tag);
        EXPECT_EQ(read.channels, 2);
        EXPECT_EQ(read.blockAlign, format.blockAlign);
        EXPECT_EQ(read.bitsPerSample, format.bitsPerSample);
        EXPECT_EQ(read.extra, format.extra);
        // The "fact" chunk holds the count given at the close.
        platform::MediaFile* f = platform::MediaOpen(path.c_str(), nullptr, platform::kMediaRead);
        platform::MediaChunk riff, fact;
        ASSERT_EQ(platform::MediaDescend(f, &riff, nullptr, 0), 0u);
        fact.id = platform::MakeFourCC('f', 'a', 'c', 't');
        ASSERT_EQ(platform::MediaDescend(f, &fact, &riff, platform::kMediaFindChunk), 0u);
        uint8_t count[4];
        ASSERT_EQ(platform::MediaRead(f, count, 4), 4);
        EXPECT_EQ(count[0] | count[1] << 8 | count[2] << 16 | count[3] << 24, 2500);
        platform::MediaClose(f);
    }
}

TEST(WaveFile, ReadingInPiecesStopsAtTheDataEnd)
{
    std::string samples(5004, 'x');
    samples.replace(5000, 4, "tail");
    const std::string path = Put("pieces.wav", Wave("WAVE", Fmt(1, 1, 1, 8), samples));
    WaveReader reader;
    ASSERT_EQ(OpenWaveFile(path.c_str(), &reader), 0u);
    ASSERT_EQ(StartWaveDataRead(&reader), 0u);
    std::vector<uint8_t> buffer(3000);
    uint32_t got = 0, total = 0;
    // The pieces are 3000, 2004 and 0 bytes; the last call succeeds with nothing read and ends the
    // loop.
    while (ReadWaveData(&reader, 3000, buffer.data(), &got) == 0 && got > 0)
        total += got;
    EXPECT_EQ(total, 5004u);
    // The second piece starts at sample 3000, so sample 5000 lies at 2000 in the buffer, and the
    // empty third read left it there.
    EXPECT_EQ(std::string(buffer.begin() + 2000, buffer.begin() + 2004), "tail");
    CloseWaveFile(&reader);
}

TEST(WaveFile, SoundNamesResolveInTheSoundFolder)
{
    platform::SettingsStore store;
    SetRegistryStore(&store);
    // Drops a folder that an earlier test in this process may have cached.
    ResetSoundFolder();
    EXPECT_EQ(*ResolveSoundPath("voice.wav"), "Sfx/voice.wav");
    EXPECT_EQ(*ResolveSoundPath("/abs/voice.wav"), "/abs/voice.wav");
    // The folder "x" differs from "Sfx", so the two agree only if the folder plays no part in the
    // result.
    EXPECT_EQ(*ResolveSoundPath("C:\\Sounds\\voice.wav"), platform::JoinPathUnlessAbsolute("x", "C:\\Sounds\\voice.wav"));
    EXPECT_FALSE(ResolveSoundPath(nullptr));
    RegistryKey key = nullptr;
    ASSERT_TRUE(CreateProductKey(&key, kHiveLocalMachine, true));
    WriteRegistryString(key, "sfxInstallPath", "/data/sounds");
    CloseRegistryKey(key);
    EXPECT_EQ(*ResolveSoundPath("voice.wav"), "Sfx/voice.wav"); // read once
    ResetSoundFolder();
    EXPECT_EQ(*ResolveSoundPath("voice.wav"), "/data/sounds/voice.wav");
    ResetSoundFolder();
    // The store is a local object, so the registry must let go of it before it is destroyed.
    SetRegistryStore(nullptr);
}

TEST(WaveFile, DisplayAndPlaylistChunksAreCopiedIntoANewFile)
{
    // A wave with a "DISP" chunk (odd length) and a "plst" chunk after its data.
    std::string wave = Wave("WAVE", Fmt(1, 1, 1, 8), "abcd");
    std::string extra = "DISP";
    Le32(extra, 5);
    extra += "shown";
    // Pads the 5 bytes to an even length; the stored size stays 5.
    extra += '\0';
    extra += "plst";
    Le32(extra, 4);
    extra += "list";
    extra += "junk";
    Le32(extra, 2);
    extra += "zz";
    wave += extra;
    // The RIFF size leaves out its own 8-byte header: 84 bytes in all give 76. Wave() had stored
    // 40, which would leave the added chunks outside the RIFF body.
    const uint32_t riffSize = static_cast<uint32_t>(wave.size() - 8);
    for (int k = 0; k < 4; ++k)
        wave[4 + k] = static_cast<char>((riffSize >> (8 * k)) & 0xFF);
    WaveReader reader;
    ASSERT_EQ(OpenWaveFile(Put("source.wav", wave).c_str(), &reader), 0u);
    WaveFormat format;
    WaveWriter writer;
    const std::string copy = Folder() + "/copy.wav";
    ASSERT_EQ(CreateWaveFile(copy.c_str(), format, &writer), 0u);
    // Has to come before StartWaveDataWrite, or the copies would land inside the data chunk.
    ASSERT_EQ(CopyExtraWaveChunks(&reader, &writer), 0u);
    ASSERT_EQ(StartWaveDataWrite(&writer), 0u);
    uint32_t written = 0;
    ASSERT_EQ(WriteWaveData(&writer, 2, reinterpret_cast<const uint8_t*>("xy"), &written), 0u);
    ASSERT_EQ(CloseWaveWriteFile(&writer, 2), 0u);
    CloseWaveFile(&reader);
    std::ifstream f(copy, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(f)), {});
    // The length is given because the size field holds zero bytes, at which a plain literal would
    // end.
    EXPECT_NE(bytes.find(std::string("DISP\x05\0\0\0shown", 13)), std::string::npos);
    EXPECT_NE(bytes.find(std::string("plst\x04\0\0\0list", 12)), std::string::npos);
    EXPECT_EQ(bytes.find("junk"), std::string::npos);
    std::vector<uint8_t> data;
    ASSERT_EQ(LoadWaveFile(copy.c_str(), &data, nullptr), 0u);
    EXPECT_EQ(std::string(data.begin(), data.end()), "xy");
}
