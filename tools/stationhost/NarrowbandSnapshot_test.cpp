// The narrowband sonar as a player sees it: the game runs the sonar test mission off-screen, the
// band knob is turned to 500 Hz, and the frequency-bearing plot shows the merchant's tonal lines on
// its true bearing, each at its own distance from the centre, and nothing far from every platform.
// The DEMON station's rocker steps its turns per knot both ways.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "dibutils/dibUtils.h"
#include "tools/ToolTesting.h"
#include "tools/stationhost/SonarSnapshot.h"

namespace {

constexpr double kPlotX = 399, kPlotY = 252, kPlotRadius = 178, kBandTop = 500;

bool LinePixel(const SonarShot& s, int x, int y) { return s.Red(x, y) >= 90 && s.Red(x, y) - s.Green(x, y) >= 60; }

// Line pixels within 1.5 degrees of a bearing between two distances from the plot centre.
int LinePixelsOnRay(const SonarShot& s, double bearing, double from, double to)
{
    int found = 0;
    std::vector<bool> seen(800 * 600, false);
    for (double b = bearing - 1.5; b <= bearing + 1.5; b += 0.25)
        for (double r = from; r <= to; r += 0.5) {
            const int x = static_cast<int>(std::lround(kPlotX + r * std::sin(b * M_PI / 180)));
            const int y = static_cast<int>(std::lround(kPlotY - r * std::cos(b * M_PI / 180)));
            if (x < 0 || y < 0 || x >= 800 || y >= 600 || seen[static_cast<size_t>(y) * 800 + x])
                continue;
            seen[static_cast<size_t>(y) * 800 + x] = true;
            found += LinePixel(s, x, y) ? 1 : 0;
        }
    return found;
}

TEST(NarrowbandSnapshot, TheMerchantsTonalsStandOnItsBearingAtTheirFrequencies)
{
    const std::string bin = VELMORA_BINARY_DIR "/bin";
    const std::string dir = "narrowband-snapshots";
    const std::string env = PrivateSampleInstall(VELMORA_BINARY_DIR "/sample", bin, "narrowband");
    ASSERT_FALSE(env.empty()) << "no copy of the sample install";
    const std::string run = env + bin +
                            "/Velmora --mission Maren.ms --frames 1200 --fixed-step 50 --crew sonar,off --report 10 "
                            "--press 5,9050,0,0 --press 6,9050,12019,3 --snapshot 55,nb --dump-dir " +
                            dir + " >narrowband.out 2>&1";
    ASSERT_EQ(std::system(run.c_str()), 0) << run;
    std::ifstream in("narrowband.out");
    const std::string report((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The merchant's bearing moves about a tenth of a degree a second: 50 s stands for 55 s.
    const auto at50 = SonarBearingsAt(report, "50.0");
    ASSERT_EQ(at50.count("Carrow Star"), 1u) << report;
    const double carrow = at50.at("Carrow Star");
    const SonarShot shot = LoadSonarShot(dir + "/nb.bmp");
    ASSERT_EQ(shot.picture.width, 800);
    // The merchant's tonals in the band (its profile's lines: 58, 112, 236 and 420 Hz).
    for (double f : {58.0, 112.0, 236.0, 420.0}) {
        const double r = f * kPlotRadius / kBandTop, slack = 0.05 * r + 2;
        EXPECT_GT(LinePixelsOnRay(shot, carrow, r - slack, r + slack), 0) << f << " Hz at " << r << " pixels on " << carrow;
    }
    // Rays 40 degrees or more from every platform and from the cursor (000) hold no lines.
    for (double b : {150.0, 200.0, 300.0}) {
        bool clear = std::fabs(std::remainder(b, 360.0)) >= 40;
        for (const auto& [name, bearing] : at50)
            clear = clear && std::fabs(std::remainder(b - bearing, 360.0)) >= 40;
        if (clear)
            EXPECT_LT(LinePixelsOnRay(shot, b, 4, kPlotRadius - 4), 3) << "the ray at " << b;
    }
}

TEST(NarrowbandSnapshot, TheDemonRockerStepsTheTurnsPerKnotEachWay)
{
    const std::string bin = VELMORA_BINARY_DIR "/bin";
    const std::string env = PrivateSampleInstall(VELMORA_BINARY_DIR "/sample", bin, "demon");
    ASSERT_FALSE(env.empty()) << "no copy of the sample install";
    // The rocker sends 0 for a step down the scale and 1 for a step up, as its argument.
    const std::string run = env + bin +
                            "/Velmora --mission Maren.ms --frames 200 --fixed-step 50 --crew sonar,off --readouts --press 5,9030,0,0 "
                            "--press 6,9030,12104,0 --press 7,9030,12104,0 --press 8,9030,12104,1 >demon.out 2>&1";
    ASSERT_EQ(std::system(run.c_str()), 0) << run;
    std::ifstream in("demon.out");
    std::string line, shown;
    while (std::getline(in, line))
        if (line.compare(0, 8, "readout ") == 0 && line.find(" 9030 12108 ") != std::string::npos)
            shown += line.substr(8) + "\n";
    EXPECT_EQ(shown, "6.0 9030 12108 1\n7.0 9030 12108 2\n8.0 9030 12108 1\n");
}

} // namespace
