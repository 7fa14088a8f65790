// The sound speed station as a player sees it: the game runs the sonar test mission off-screen;
// the profile shows whole, an XBT launch hides it until the probe starts (the boat's 196 ft over
// three feet a second: 65 s after the launch) and it is whole again once the probe is down.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "dibutils/dibUtils.h"
#include "platform/FileIO.h"
#include "tools/ToolTesting.h"

namespace {

struct SspShot {
    DibPicture picture;
    bool ok = false;
    const uint8_t* At(int x, int y) const { return picture.pixels.data() + static_cast<size_t>(y) * picture.pitch + 4 * static_cast<size_t>(x); }
    // Green as the profile draws it: blue and red dark, green bright (the bytes are R, G, B).
    bool Green(int x, int y) const { return At(x, y)[1] > 150 && At(x, y)[0] < 80 && At(x, y)[2] < 80; }
};

SspShot LoadShot(const std::string& path)
{
    SspShot s;
    std::vector<uint8_t> bytes;
    if (!platform::ReadWholeFile(path, bytes, size_t(8) << 20))
        return s;
    const GxServices services;
    s.ok = DecodeBmp(services, bytes.data(), bytes.size(), path.c_str(), kPixelMode32, s.picture);
    return s;
}

std::string RunGame(const std::string& name, const std::string& options)
{
    const std::string bin = VELMORA_BINARY_DIR "/bin";
    const std::string env = PrivateSampleInstall(VELMORA_BINARY_DIR "/sample", bin, name);
    EXPECT_FALSE(env.empty()) << "no copy of the sample install";
    const std::string run = env + bin + "/Velmora --mission Maren.ms " + options + " --dump-dir " + name + " >" + name + ".out 2>&1";
    EXPECT_EQ(std::system(run.c_str()), 0) << run;
    std::ifstream in(name + ".out");
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(SoundSpeedSnapshot, AnXbtLaunchRevealsTheProfileAsTheProbeSinks)
{
    // The engine may hold the clock to catch up on a loaded machine: the frames leave room for it.
    const std::string out = RunGame("ssp", "--frames 800 --fixed-step 50 --order 1,1030,0 --order 1,1030,0 --order 1,1030,0 "
                                           "--order 1,1030,0 --press 5,9060,0,0 --snapshot 20,ssp_full --press 30,9060,13653,0 "
                                           "--snapshot 60,ssp_probe --snapshot 320,ssp_done");
    constexpr int kLeft = 112, kRight = 378, kTop = 62, kBottom = 473;
    // Green pixels inside the frame, rows that are green across the frame (the layer line) left out.
    auto profile = [&](const SspShot& s, int& deepest) {
        int count = 0;
        deepest = -1;
        for (int y = kTop; y <= kBottom; ++y) {
            int row = 0;
            for (int x = kLeft; x <= kRight; ++x)
                row += s.Green(x, y) ? 1 : 0;
            if (row > (kRight - kLeft) * 9 / 10)
                continue;
            count += row;
            if (row > 0)
                deepest = y;
        }
        return count;
    };
    const SspShot full = LoadShot("ssp/ssp_full.bmp"), probe = LoadShot("ssp/ssp_probe.bmp"), done = LoadShot("ssp/ssp_done.bmp");
    ASSERT_TRUE(full.ok && probe.ok && done.ok) << "a shot is missing; the game printed at the end:\n"
                                                << out.substr(out.size() > 4000 ? out.size() - 4000 : 0);
    int fullDeepest = 0, probeDeepest = 0, doneDeepest = 0;
    EXPECT_GE(profile(full, fullDeepest), 30);
    EXPECT_GT(fullDeepest, kTop + (kBottom - kTop) * 4 / 10) << "the profile reaches down the plot";
    EXPECT_EQ(profile(probe, probeDeepest), 0) << "nothing before the probe starts";
    EXPECT_GE(profile(done, doneDeepest), 30);
    EXPECT_NEAR(doneDeepest, fullDeepest, 3);
}

} // namespace
