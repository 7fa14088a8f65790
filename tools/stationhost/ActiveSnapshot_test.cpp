// The active sonar as a player sees it: the game runs the sonar test mission off-screen. Pinging
// in medium frequency paints the picture under its amber bearing scale; high frequency shows the
// host's view with the cursor over the sector ahead. The display paints each ping as it draws,
// so these runs draw every frame (--draw-all), as a player's screen does.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "dibutils/dibUtils.h"
#include "platform/FileIO.h"
#include "tools/ToolTesting.h"
#include "tools/stationhost/SonarSnapshot.h"

namespace {

struct ActiveShot {
    DibPicture picture;
    bool ok = false;
    const uint8_t* At(int x, int y) const { return picture.pixels.data() + static_cast<size_t>(y) * picture.pitch + 4 * static_cast<size_t>(x); }
    // The label colour, amber: red full, green about half, no blue (the bytes are R, G, B).
    bool Amber(int x, int y) const { return At(x, y)[0] > 200 && At(x, y)[1] > 80 && At(x, y)[1] < 160 && At(x, y)[2] < 60; }
    bool Lit(int x, int y) const { return At(x, y)[0] + At(x, y)[1] + At(x, y)[2] > 30; }
};

ActiveShot LoadActiveShot(const std::string& path)
{
    ActiveShot s;
    std::vector<uint8_t> bytes;
    if (!platform::ReadWholeFile(path, bytes, size_t(8) << 20))
        return s;
    const GxServices services;
    s.ok = DecodeBmp(services, bytes.data(), bytes.size(), path.c_str(), kPixelMode32, s.picture);
    return s;
}

constexpr int kPlotLeft = 66, kPlotRight = 426, kPlotTop = 85, kPlotBottom = 464;

TEST(ActiveSnapshot, PingsPaintThePictureUnderTheBearingScale)
{
    const std::string bin = VELMORA_BINARY_DIR "/bin";
    const std::string env = PrivateSampleInstall(VELMORA_BINARY_DIR "/sample", bin, "active");
    ASSERT_FALSE(env.empty());
    const std::string run = env + bin +
                            "/Velmora --mission Maren.ms --frames 700 --fixed-step 50 --draw-all --press 5,9010,13228,0 --press 6,9010,13210,0 "
                            "--snapshot 30,act --press 31,9010,13227,0 --snapshot 33,high --dump-dir active >active.out 2>&1";
    ASSERT_EQ(std::system(run.c_str()), 0) << run;
    const ActiveShot act = LoadActiveShot("active/act.bmp"), high = LoadActiveShot("active/high.bmp");
    ASSERT_TRUE(act.ok && high.ok);
    int scale = 0, lit = 0;
    for (int x = kPlotLeft; x <= kPlotRight; ++x)
        scale += act.Amber(x, kPlotTop - 1) ? 1 : 0;
    for (int y = kPlotTop; y <= kPlotBottom; ++y)
        for (int x = kPlotLeft; x <= kPlotRight; ++x)
            lit += act.Lit(x, y) ? 1 : 0;
    EXPECT_GT(scale, (kPlotRight - kPlotLeft) * 9 / 10) << "the bearing scale's line";
    EXPECT_GT(lit, 2000) << "the pings' cells";
    // High frequency: the cursor's square in the middle of the plot, straight ahead.
    const int cx = kPlotLeft + 180, cy = kPlotTop + 190;
    int square = 0;
    for (int d = -5; d <= 5; ++d)
        square += high.Amber(cx + d, cy - 5) && high.Amber(cx + d, cy + 5) ? 1 : 0;
    EXPECT_GE(square, 9) << "the cursor square at " << cx << "," << cy;
}


TEST(ActiveSnapshot, AnEchoStandsBrightAtTheTargetsRangeOnItsBearing)
{
    // Continuous pings on the 5000-yard scale: Orvik, 3 km off, comes back as the brightest row of
    // its columns at its true range, well above the noise of the picture there.
    const std::string bin = VELMORA_BINARY_DIR "/bin";
    const std::string env = PrivateSampleInstall(VELMORA_BINARY_DIR "/sample", bin, "echo");
    ASSERT_FALSE(env.empty());
    const std::string run = env + bin +
                            "/Velmora --mission Maren.ms --frames 1200 --fixed-step 50 --draw-all --report 10 --press 5,9010,13228,0 "
                            "--press 6,9010,13210,0 --snapshot 50,act --dump-dir echo >echo.out 2>&1";
    ASSERT_EQ(std::system(run.c_str()), 0) << run;
    std::ifstream in("echo.out");
    const std::string report((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto bearings = SonarBearingsAt(report, "50.0");
    const auto ranges = SonarRangesAt(report, "50.0");
    ASSERT_TRUE(bearings.count("Orvik") && ranges.count("Orvik")) << report;
    const SonarShot shot = LoadSonarShot("echo/act.bmp");
    ASSERT_FALSE(shot.picture.pixels.empty());
    const int column = kPlotLeft + static_cast<int>(361 * std::fmod(180 + bearings.at("Orvik"), 360.0) / 360);
    std::vector<int> rows;
    for (int y = kPlotTop; y <= kPlotBottom; ++y) {
        int sum = 0;
        for (int x = column - 4; x <= column + 4; ++x)
            sum += shot.Sum(x, y);
        rows.push_back(sum);
    }
    const auto brightest = std::max_element(rows.begin(), rows.end());
    const int y = kPlotTop + static_cast<int>(brightest - rows.begin());
    const double yards = (465 - y) * 5000.0 / 380, truth = ranges.at("Orvik") * 1.0936;
    EXPECT_LE(std::fabs(yards - truth), std::max(0.05 * truth, 150.0)) << "brightest row at y " << y << ", Orvik at " << truth << " yd";
    std::vector<int> sorted = rows;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_GE(*brightest, 2 * sorted[sorted.size() / 2]) << "the echo against the median row of its columns";
}

} // namespace
