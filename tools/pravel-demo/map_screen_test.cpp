// The chart screen of pravel-demo on the sample install: probes agree with the elevation
// database and are coloured as land or sea, the scale bar follows the chart's rule, a drag
// measures range and bearing, and the chart commands zoom and pan.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tools/ToolTesting.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// Runs the demo on the manual clock, so frames and background loads fall the same way each time.
// Error output is merged in, so a failed assertion that prints the output also shows why the demo
// stopped.
std::string Demo(const std::string& args)
{
    return RunCommandLine(std::string(PRAVEL_DEMO_PROGRAM) + " --screen map --manual-clock --root " + MAP_SAMPLE + " " + args + " 2>&1").out;
}

// Every line starting with the word, as the numbers after it.
std::vector<std::vector<double>> Lines(const std::string& out, const std::string& word)
{
    std::vector<std::vector<double>> all;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream in(line);
        std::string first;
        // Skips blank lines and lines with another first word, including merged error messages.
        if (!(in >> first) || first != word)
            continue;
        std::vector<double> v;
        // Reading stops at the first token that is not a number, so "probe 10 20 none" gives two
        // values instead of five.
        for (double d; in >> d;)
            v.push_back(d);
        all.push_back(v);
    }
    return all;
}

// Asks the separate elevation program for the same point. A failing exit status becomes NAN, which
// the caller must test, since comparisons with it are false.
double DemSample(double lat, double lon)
{
    char args[128];
    std::snprintf(args, sizeof args, " sample %s/disc/world/VeltDEM.dem %.6f %.6f", MAP_SAMPLE, lat, lon);
    const ProgramResult r = RunCommandLine(std::string(DEM_PROGRAM) + args + " 2>/dev/null");
    return r.status == 0 ? std::atof(r.out.c_str()) : NAN;
}

// Kilometres per pixel of an 800-pixel-wide view from its "view" line.
double KmPerPixel(const std::vector<double>& view) { return view[6] * view[0] / ((view[0] - 1) * 800); }

TEST(MapScreen, ProbesAgreeWithTheElevationDatabaseAndShowLandOrSea)
{
    struct Area {
        double lat, lon;
    };
    // Counted over both areas, because one of them may show hardly any land.
    int land = 0, sea = 0;
    // Keldran's default point in open water, and a coast with land to the east.
    for (const Area a : {Area{57, 5}, Area{58, 10}}) {
        char area[64];
        std::snprintf(area, sizeof area, "--area %g,%g", a.lat, a.lon);
        std::string args = std::string(area) + " --frames 12 --no-items --dump " + VELMORA_BINARY_DIR + "/testtmp/pravel-demo-map.bmp";
        // Six columns by five rows less the one point at 120,540 makes 29 probes.
        size_t count = 0;
        // Spread over the view, clear of the read-out and scale bar in the lower left.
        for (int x : {120, 280, 400, 500, 520, 680})
            for (int y : {80, 200, 300, 420, 540})
                if (!(x < 200 && y > 420)) {
                    args += " --probe " + std::to_string(x) + "," + std::to_string(y);
                    ++count;
                }
        const std::string out = Demo(args);
        const auto probes = Lines(out, "probe");
        const auto pixels = Lines(out, "pixel");
        // Checked before the loop, which pairs probe i with pixel i; both lists are printed in the
        // order of the options.
        ASSERT_EQ(probes.size(), count) << out;
        ASSERT_EQ(pixels.size(), probes.size()) << out;
        std::map<std::pair<int, int>, std::vector<double>> byPixel;
        for (size_t i = 0; i < probes.size(); ++i) {
            const std::vector<double>& p = probes[i];
            // Fails for a "none" line, which has only two numbers.
            ASSERT_EQ(p.size(), 5u);
            byPixel[{static_cast<int>(p[0]), static_cast<int>(p[1])}] = p;
            const double dem = DemSample(p[2], p[3]);
            ASSERT_FALSE(std::isnan(dem)) << p[2] << " " << p[3];
            // Allows 25 or a tenth of the value, whichever is larger: 25 at an elevation of 100,
            // but 30 at -300.
            EXPECT_LE(std::fabs(p[4] - dem), std::max(25.0, 0.1 * std::fabs(dem))) << "probe " << p[0] << "," << p[1];
            // Close to zero the allowed difference could turn land into sea, so the colour is not
            // judged there. Beyond 40 the tolerance is smaller than the value itself, and both
            // sources agree on the sign.
            if (std::fabs(dem) <= 40)
                continue;
            const double r = pixels[i][2], g = pixels[i][3], b = pixels[i][4];
            // Blue must be strictly the largest, so a grey pixel does not count as sea.
            const bool blueLargest = b > r && b > g;
            if (dem > 0) {
                EXPECT_FALSE(blueLargest) << "land at " << p[0] << "," << p[1] << " shows " << r << " " << g << " " << b;
                ++land;
            } else {
                EXPECT_TRUE(blueLargest) << "sea at " << p[0] << "," << p[1] << " shows " << r << " " << g << " " << b;
                ++sea;
            }
        }
        // The centre is the requested point; 100 pixels east is an eighth of the zoom east.
        const std::vector<double>& c = byPixel[{400, 300}];
        const std::vector<double>& e = byPixel[{500, 300}];
        ASSERT_FALSE(c.empty());
        ASSERT_FALSE(e.empty());
        EXPECT_NEAR(c[2], a.lat, 0.02);
        EXPECT_NEAR(c[3], a.lon, 0.02);
        // A degree of latitude is about 111.195 km, and a degree of longitude shrinks with the
        // cosine of the latitude: about 60.6 km at 57 degrees. The expected 50 km is then about
        // 0.83 degrees.
        const double east = (e[3] - c[3]) * 111.195 * std::cos(c[2] * kPi / 180);
        EXPECT_NEAR(east, 400.0 / 8, 400.0 / 8 * 0.03);
        EXPECT_NEAR(e[2], c[2], 0.02);
    }
    // Without these, the colour checks could pass by skipping every probe.
    EXPECT_GT(land, 3);
    EXPECT_GT(sea, 3);
}

TEST(MapScreen, TheScaleBarFollowsTheChartRule)
{
    // Largest first, so the first step that fits is the one wanted.
    const double steps[] = {1000, 500, 100, 50, 10, 5, 1, 0.5, 0.1, 0.05, 0.01, 0.005, 0.001};
    for (double zoom : {400.0, 90.0, 7.0}) {
        const std::string out = Demo("--frames 6 --zoom " + std::to_string(zoom));
        const auto views = Lines(out, "view");
        const auto scales = Lines(out, "scalebar");
        ASSERT_FALSE(views.empty()) << out;
        ASSERT_FALSE(scales.empty()) << out;
        const double kpp = KmPerPixel(views.back());
        // The bar may be at most 290 pixels long. At zoom 400 a pixel is about 0.5 km, which
        // allows about 145 km and so picks 100, a bar of about 200 pixels.
        const double b = 290 * kpp;
        double step = 0;
        for (double s : steps)
            if (s <= b) {
                step = s;
                break;
            }
        EXPECT_NEAR(scales.back()[1], step, 1e-9) << zoom;
        // The length is rounded to the nearest whole pixel.
        EXPECT_EQ(scales.back()[0], std::floor(step / kpp + 0.5)) << zoom;
    }
}

TEST(MapScreen, ADragMeasuresRangeAndBearing)
{
    struct Case {
        int x, y;
        double pixels, bearing;
    };
    // 100 pixels to the right must read as east, and 100 pixels up as north.
    for (const Case c : {Case{500, 300, 100, 90.0}, Case{400, 200, 100, 0.0}}) {
        const std::string events = std::string(VELMORA_BINARY_DIR) + "/testtmp/map_drag_events.txt";
        std::FILE* f = std::fopen(events.c_str(), "w");
        ASSERT_NE(f, nullptr);
        // The drag passes a halfway point, 450,300 in the first case, and reaches its target
        // before the button is released. Fifty frames advance the clock by at least 800 ms, beyond
        // the last event.
        std::fprintf(f, "200 move 400 300\n260 down 400 300\n320 move %d %d\n380 move %d %d\n440 move %d %d\n520 up %d %d\n", (400 + c.x) / 2,
                     (300 + c.y) / 2, c.x, c.y, c.x, c.y, c.x, c.y);
        std::fclose(f);
        const std::string out = Demo("--frames 50 --events " + events);
        const auto views = Lines(out, "view");
        const auto measures = Lines(out, "measure");
        ASSERT_FALSE(views.empty()) << out;
        ASSERT_FALSE(measures.empty()) << out;
        const double kpp = KmPerPixel(views.front());
        EXPECT_NEAR(measures.back()[0], c.pixels * kpp, c.pixels * kpp * 0.01);
        // Exact equality works because the demo prints one decimal and turns a bearing just under
        // 360 into 0.0.
        EXPECT_DOUBLE_EQ(measures.back()[1], c.bearing);
    }
}

TEST(MapScreen, ChartCommandsZoomAndPan)
{
    const std::string events = std::string(VELMORA_BINARY_DIR) + "/testtmp/map_key_events.txt";
    std::FILE* f = std::fopen(events.c_str(), "w");
    ASSERT_NE(f, nullptr);
    // The keys are spaced 600 apart so that each animation ends, and prints its own view line,
    // before the next begins.
    std::fprintf(f, "200 key PageUp\n800 key PageDown\n1400 key Right\n2000 key Up\n2600 key PageDown\n");
    std::fclose(f);
    const std::string out = Demo("--frames 200 --events " + events);
    const auto views = Lines(out, "view");
    const auto commands = Lines(out, "command");
    ASSERT_EQ(commands.size(), 5u) << out;
    // In key order: zoom in, zoom out, pan right, pan up, zoom out.
    const double ids[] = {1003, 1004, 1008, 1005, 1004};
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(commands[i][0], ids[i]);
        EXPECT_EQ(commands[i][1], 1);
    }
    // The starting view and one more for each of the five keys.
    ASSERT_EQ(views.size(), 6u) << out;
    EXPECT_NEAR(views[1][6], views[0][6] / 2, 1e-3);
    EXPECT_NEAR(views[2][6], views[0][6], 1e-3);
    EXPECT_NEAR(views[5][6], views[0][6] * 2, 1e-3);
    // A fifth of the view: zoom km across 800 pixels (600 down), in cells.
    const double cellsX = views[0][0] * views[0][6] / views[0][2], cellsY = views[0][1] * views[0][6] * 0.75 / views[0][3];
    // At zoom 400 a fifth is 80 km across and 60 km down. Panning up lowers the row number, hence
    // the minus sign below.
    EXPECT_NEAR(views[3][4] - views[2][4], 0.2 * cellsX, 1e-3);
    EXPECT_NEAR(views[4][5] - views[3][5], -0.2 * cellsY, 1e-3);
}

} // namespace
