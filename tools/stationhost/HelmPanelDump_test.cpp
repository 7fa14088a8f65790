// The ship-control panel as a player sees it: the game runs off-screen into a mission with two
// different course and speed orders, and the last frames' read-out windows and course needles
// must differ, show the ordered values, and point where the dial face marks the course.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "dibutils/dibUtils.h"
#include "platform/FileIO.h"
#include "tools/ToolTesting.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

struct Rgb {
    int r, g, b;
};

struct Frame {
    DibPicture picture;
    Rgb At(int x, int y) const
    {
        uint32_t v = 0;
        const size_t at = static_cast<size_t>(y) * picture.pitch + 4 * static_cast<size_t>(x);
        for (int k = 0; k < 4; ++k)
            v |= static_cast<uint32_t>(picture.pixels[at + k]) << (8 * k);
        return {static_cast<int>(v & 0xFF), static_cast<int>((v >> 8) & 0xFF), static_cast<int>((v >> 16) & 0xFF)};
    }
};

// The last frame of a run with the course and speed orders given at game time 2 s.
Frame RunMission(const std::string& name, int course, int speed)
{
    const std::string bin = VELMORA_BINARY_DIR "/bin";
    const std::string env = PrivateSampleInstall(VELMORA_BINARY_DIR "/sample", bin, name);
    EXPECT_FALSE(env.empty()) << "no copy of the sample install";
    const std::string run = env + bin + "/Velmora --mission Keldran.ms --frames 600 --fixed-step 50 --order 2,7200," +
                            std::to_string(course) + " --order 2,7300," + std::to_string(speed) + " --dump-dir " + name +
                            " >" + name + ".out 2>&1";
    EXPECT_EQ(std::system(run.c_str()), 0) << run;
    Frame f;
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(platform::ReadWholeFile(name + "/last.bmp", bytes, size_t(8) << 20));
    const GxServices services;
    EXPECT_TRUE(DecodeBmp(services, bytes.data(), bytes.size(), "last.bmp", kPixelMode32, f.picture));
    return f;
}

struct Area {
    const char* what;
    int x, y, w, h;
};

int DifferentPixels(const Frame& a, const Frame& b, const Area& r)
{
    int n = 0;
    for (int y = r.y; y < r.y + r.h; ++y)
        for (int x = r.x; x < r.x + r.w; ++x) {
            const Rgb p = a.At(x, y), q = b.At(x, y);
            n += std::abs(p.r - q.r) + std::abs(p.g - q.g) + std::abs(p.b - q.b) > 60 ? 1 : 0;
        }
    return n;
}

// Bright pixels of a read-out window (its digits, in the colour the station gives them) on the
// window's black.
int LitPixels(const Frame& f, const Area& r)
{
    int n = 0;
    for (int y = r.y; y < r.y + r.h; ++y)
        for (int x = r.x; x < r.x + r.w; ++x) {
            const Rgb p = f.At(x, y);
            n += std::max({p.r, p.g, p.b}) > 150 ? 1 : 0;
        }
    return n;
}

bool Amber(const Rgb& p) { return p.r > 200 && p.g > 70 && p.g < 170 && p.b < 90; }
bool Green(const Rgb& p) { return p.g > 180 && p.r < 110 && p.b < 110; }

// The drawing angle (degrees counter-clockwise from east) along which most needle pixels lie,
// from the course gauge's pivot.
double NeedleAngle(const Frame& f, bool greenToo)
{
    const double px = 133 + 77, py = 187 + 77;
    int best = -1, bestCount = -1;
    for (int a = 0; a < 360; ++a) {
        int count = 0;
        for (double r = 14; r <= 58; r += 1) {
            const int x = static_cast<int>(std::lround(px + r * std::cos(a * kPi / 180)));
            const int y = static_cast<int>(std::lround(py - r * std::sin(a * kPi / 180)));
            const Rgb p = f.At(x, y);
            count += Amber(p) || (greenToo && Green(p)) ? 1 : 0;
        }
        if (count > bestCount) {
            bestCount = count;
            best = a;
        }
    }
    return best;
}

double AngleBetween(double a, double b)
{
    const double d = std::fmod(std::fabs(a - b), 360.0);
    return d > 180 ? 360 - d : d;
}

TEST(HelmPanelDump, ReadOutsAndNeedlesFollowTheOrders)
{
    const Frame a = RunMission("course135", 135, 12);
    const Frame b = RunMission("course300", 300, 5);
    ASSERT_EQ(a.picture.width, 800);
    ASSERT_EQ(b.picture.width, 800);
    // Windows the station writes: own heading and speed, the three ordered values.
    const Area readOuts[] = {{"heading", 83, 61, 36, 16},         {"speed", 88, 120, 24, 16},
                             {"ordered course", 466, 396, 36, 16}, {"ordered speed", 580, 396, 24, 16}};
    for (const Area& r : readOuts) {
        EXPECT_GT(LitPixels(a, r), 20) << r.what << " shows no digits";
        EXPECT_GT(DifferentPixels(a, b, r), 10) << r.what << " does not change with the orders";
    }
    const Area depth{"ordered depth", 677, 396, 48, 16};
    EXPECT_GT(LitPixels(a, depth), 20) << "the depth read-out shows no digits";
    const Area courseNeedles{"course gauge", 133, 187, 154, 154};
    EXPECT_GT(DifferentPixels(a, b, courseNeedles), 200) << "the course needles do not move";
    // The dial face marks compass course C at 90 - C; the ordered-course needle lies there. By
    // 30 s the boat has come round to 135, so its heading needle covers the ordered one.
    EXPECT_LE(AngleBetween(NeedleAngle(a, true), 90 - 135), 5) << NeedleAngle(a, true);
    EXPECT_LE(AngleBetween(NeedleAngle(b, false), 90 - 300), 5) << NeedleAngle(b, false);
}

} // namespace
