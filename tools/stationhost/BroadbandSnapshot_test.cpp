// The broadband sonar as a player sees it: the game runs the sonar test mission off-screen, shows
// the broadband station, snapshots it north-up and south-up, and the waterfall's brightest trace
// must stand on a platform's true bearing while the baffle marker lights its own column. The
// waterfall takes its new rows as it draws, so the run draws every frame (--draw-all).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tools/ToolTesting.h"
#include "tools/stationhost/SonarSnapshot.h"

namespace {

constexpr int kTraceLeft = 81, kTraceRight = 432, kTraceTop = 90, kTraceBottom = 246, kTraceWidth = 352;

struct Columns {
    std::vector<double> mean; // by column from kTraceLeft
};

Columns ColumnMeans(const SonarShot& s, int top, int bottom)
{
    Columns c;
    for (int x = kTraceLeft; x <= kTraceRight; ++x) {
        double sum = 0;
        for (int y = top; y <= bottom; ++y)
            sum += s.Sum(x, y);
        c.mean.push_back(sum / (bottom - top + 1));
    }
    return c;
}

void CheckPicture(const SonarShot& s, int top, int bottom, int centre, const std::map<std::string, double>& bearings, const char* what)
{
    const Columns c = ColumnMeans(s, top, bottom);
    // The baffle marker: own heading 000, so bearing 180.
    const int marker = kTraceLeft + static_cast<int>(std::fmod(180 + centre, 360) * kTraceWidth / 360);
    int lit = 0;
    for (int y = top; y <= bottom; ++y)
        lit += s.Red(marker, y) > 200 ? 1 : 0;
    EXPECT_GE(lit, (bottom - top + 1) * 8 / 10) << what << ": the marker column " << marker;
    int brightest = -1;
    for (int i = 0; i < static_cast<int>(c.mean.size()); ++i)
        if (std::abs(kTraceLeft + i - marker) > 4 && (brightest < 0 || c.mean[static_cast<size_t>(i)] > c.mean[static_cast<size_t>(brightest)]))
            brightest = i;
    const int column = kTraceLeft + brightest;
    auto expected = [&](const std::string& name) {
        return kTraceLeft + static_cast<int>(std::fmod(bearings.at(name) + centre, 360) * kTraceWidth / 360);
    };
    const int carrow = expected("Carrow Star"), orvik = expected("Orvik");
    EXPECT_TRUE(std::abs(column - carrow) <= 3 || std::abs(column - orvik) <= 3)
        << what << ": brightest column " << column << ", Carrow Star at " << carrow << ", Orvik at " << orvik;
    std::vector<double> sorted = c.mean;
    std::sort(sorted.begin(), sorted.end());
    const double median = sorted[sorted.size() / 2];
    EXPECT_GE(c.mean[static_cast<size_t>(carrow - kTraceLeft)], 1.5 * median) << what << ": Carrow Star's column against the median";
}

TEST(BroadbandSnapshot, TracesStandOnTheTrueBearingsNorthAndSouthUp)
{
    const std::string bin = VELMORA_BINARY_DIR "/bin";
    const std::string dir = "broadband-snapshots";
    const std::string env = PrivateSampleInstall(VELMORA_BINARY_DIR "/sample", bin, "broadband");
    ASSERT_FALSE(env.empty()) << "no copy of the sample install";
    const std::string run = env + bin +
                            "/Velmora --mission Maren.ms --frames 1400 --fixed-step 50 --draw-all --crew sonar,off --report 10 --press 5,9040,0,0 "
                            "--snapshot 50,bb180 --press 51,9040,11200,0 --snapshot 66,bb0 --dump-dir " +
                            dir + " >broadband.out 2>&1";
    ASSERT_EQ(std::system(run.c_str()), 0) << run;
    std::ifstream in("broadband.out");
    const std::string report((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto at50 = SonarBearingsAt(report, "50.0"), at60 = SonarBearingsAt(report, "60.0");
    // Orvik may have fired on the boat by then: the check is of the two hulls.
    for (const auto* at : {&at50, &at60})
        ASSERT_TRUE(at->count("Carrow Star") && at->count("Orvik")) << report;
    CheckPicture(LoadSonarShot(dir + "/bb180.bmp"), kTraceTop, kTraceBottom, 180, at50, "north up");
    // South up since 51 s: the newest 25 rows.
    CheckPicture(LoadSonarShot(dir + "/bb0.bmp"), kTraceTop, kTraceTop + 24, 0, at60, "south up");
}

// Keldran starts with the port towed array streamed: shown as the towed array, it is that array's
// waterfall, on which Orvik, north-west of the boat and out of the spherical array's reach, stands
// out of the noise.
TEST(BroadbandSnapshot, TheStreamedTowedArrayHearsOrvikInKeldran)
{
    const std::string bin = VELMORA_BINARY_DIR "/bin";
    const std::string dir = "broadband-towed";
    const std::string env = PrivateSampleInstall(VELMORA_BINARY_DIR "/sample", bin, "broadband-towed");
    ASSERT_FALSE(env.empty()) << "no copy of the sample install";
    const std::string run = env + bin +
                            "/Velmora --mission Keldran.ms -seed 5 --frames 1220 --fixed-step 50 --draw-all --crew sonar,off --report 10 "
                            "--press 5,9040,0,0 --press 6,9040,10300,0 --snapshot 60,towed --dump-dir " +
                            dir + " >towed.out 2>&1";
    ASSERT_EQ(std::system(run.c_str()), 0) << run;
    std::ifstream in("towed.out");
    const std::string report((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto at60 = SonarBearingsAt(report, "60.0");
    ASSERT_TRUE(at60.count("Orvik")) << report;
    const Columns c = ColumnMeans(LoadSonarShot(dir + "/towed.bmp"), kTraceTop, kTraceBottom);
    const int orvik = static_cast<int>(std::fmod(at60.at("Orvik") + 180, 360) * kTraceWidth / 360);
    double strongest = 0;
    for (int i = std::max(0, orvik - 2); i <= std::min(kTraceWidth - 1, orvik + 2); ++i)
        strongest = std::max(strongest, c.mean[static_cast<size_t>(i)]);
    std::vector<double> sorted = c.mean;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_GE(strongest, 1.5 * sorted[sorted.size() / 2]) << "Orvik at " << at60.at("Orvik") << " degrees, column " << orvik;
}

} // namespace
