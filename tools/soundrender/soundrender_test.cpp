// soundrender's output file: a read-only target, a full disk and a run killed at any write leave
// the old file whole; a finished run replaces it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "tools/ToolTesting.h"

namespace fs = std::filesystem;

namespace {

// Runs the soundrender program on a small generated wave file and checks what it leaves at the
// output path. SetUp rebuilds the work folder for each test with exactly two files, ramp.wav and
// an output holding "the old mix". Render then runs the tool under optional limits, and the tests
// compare the output's bytes and, for the full disk, the number of files.
class SoundRenderOutput : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = fs::absolute("work").string();
        fs::remove_all(dir);
        fs::create_directories(dir);
        out = dir + "/mix.wav";
        // Half a second of a rising ramp, PCM mono 22,050 Hz 16-bit.
        std::string wave = "RIFF....WAVEfmt ";
        // Appends the lowest bytes of v, low byte first: put(22050, 4) gives 22 56 00 00 in hex.
        auto put = [&wave](uint32_t v, int bytes) {
            for (int k = 0; k < bytes; ++k)
                wave.push_back(static_cast<char>(v >> (8 * k)));
        };
        put(16, 4), put(1, 2), put(1, 2), put(22050, 4), put(44100, 4), put(2, 2), put(16, 2);
        wave += "data";
        // The data length: 11025 samples of 2 bytes, equal to the sample rate only because the
        // sound lasts half a second.
        put(22050, 4);
        for (uint32_t i = 0; i < 11025; ++i)
            put(i * 3, 2);
        // Fills the four dots after RIFF with the file size less 8: 22094 - 8 = 22086.
        for (int k = 0; k < 4; ++k)
            wave[4 + k] = static_cast<char>((wave.size() - 8) >> (8 * k));
        std::ofstream(dir + "/ramp.wav", std::ios::binary) << wave;
        std::ofstream(out, std::ios::binary) << "the old mix";
    }
    ProgramResult Render(const ProgramLimits& limits = {}) const
    {
        return RunProgram({SOUNDRENDER_TOOL, out, "--folder", dir, "play", "ramp.wav"}, limits);
    }
    static std::string Contents(const std::string& path)
    {
        std::ifstream f(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(f), {});
    }
    size_t Files() const { return static_cast<size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator())); }
    std::string dir, out;
};

TEST_F(SoundRenderOutput, AReadOnlyTargetIsRefusedAndKept)
{
    // Renaming over a file needs write permission on the folder only, so the tool itself has to
    // refuse a read-only target.
    fs::permissions(out, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const ProgramResult r = Render();
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find("read-only"), std::string::npos) << r.out;
    EXPECT_EQ(Contents(out), "the old mix");
}

TEST_F(SoundRenderOutput, AFullDiskFailsAndKeepsTheOldFile)
{
    // 20000 lies well below the 44100 bytes of samples in a whole mix, so writing fails midway.
    const ProgramResult r = Render({20000, {}});
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find("cannot write"), std::string::npos) << r.out;
    EXPECT_EQ(Contents(out), "the old mix");
    EXPECT_EQ(Files(), 2u); // no temporary file stays behind
}

TEST_F(SoundRenderOutput, AKilledRunLeavesTheOldFileOrTheWholeNewOne)
{
    const ProgramResult whole = Render();
    ASSERT_EQ(whole.status, 0) << whole.out;
    const std::string mix = Contents(out);
    // 11025 frames of 4 bytes are 44100, so the reference mix holds the full sound.
    ASSERT_GT(mix.size(), 44000u);
    bool finished = false;
    // Each pass lets one more write through, until a run finishes without being killed; the final
    // check fails if none of the 1000 does.
    for (int cut = 0; cut < 1000 && !finished; ++cut) {
        SCOPED_TRACE(cut);
        std::ofstream(out, std::ios::binary) << "the old mix";
        const ProgramResult r =
            Render({0, {"LD_PRELOAD=" KILL_AFTER_WRITES, "VELMORA_KILL_AFTER_WRITES=" + std::to_string(cut), "ASAN_OPTIONS=verify_asan_link_order=0"}});
        finished = r.signal == 0;
        if (finished) {
            EXPECT_EQ(r.status, 0) << r.out;
        } else {
            ASSERT_EQ(r.signal, SIGKILL) << r.out;
        }
        const std::string now = Contents(out);
        EXPECT_TRUE(now == "the old mix" || now == mix) << now.size() << " bytes";
    }
    EXPECT_TRUE(finished);
}

} // namespace
