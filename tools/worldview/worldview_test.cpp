// worldview on the sample install against the real engine: ships land where simrun places them,
// the background is the fog's clear colour, free cameras keep out of the surface band, a camera
// script places the camera, damaged scripts start nothing, and pictures compare.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "dibutils/GxServices.h"
#include "dibutils/dibRaw.h"
#include "dibutils/dibUtils.h"
#include "platform/FileIO.h"
#include "tools/ToolTesting.h"

namespace {

ProgramResult Worldview(const std::string& args, const std::string& root = WORLDVIEW_SAMPLE)
{
    return RunCommandLine(std::string(WORLDVIEW_PROGRAM) + " --root " + root + " " + args + " 2>/dev/null");
}

// The numbers after the first word of the first line that starts with it.
std::vector<double> Line(const std::string& out, const std::string& word)
{
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream in(line);
        std::string first;
        if (!(in >> first) || first != word)
            continue;
        std::vector<double> v;
        for (double d; in >> d;)
            v.push_back(d);
        return v;
    }
    return {};
}

std::vector<double> ObjectLine(const std::string& out, int id)
{
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        int found = 0;
        double x, y, z;
        if (std::sscanf(line.c_str(), "object %d %lf %lf %lf", &found, &x, &y, &z) == 4 && found == id)
            return {x, y, z};
    }
    return {};
}

struct Picture {
    int32_t width = 0, height = 0;
    std::vector<uint32_t> pixels;
    uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

Picture Load(const std::string& file)
{
    Picture p;
    std::vector<uint8_t> bytes;
    DibInfo info;
    const GxServices services;
    if (platform::ReadWholeFile(file, bytes) && ParseDibBytes(services, bytes.data(), bytes.size(), file.c_str(), info) && DibToArgb(info, nullptr, p.pixels))
        p.width = info.width, p.height = info.height;
    return p;
}

int Channel(uint32_t c, int i) { return static_cast<int>((c >> (8 * i)) & 0xFF); }

bool Near(uint32_t a, uint32_t b, int tolerance)
{
    for (int i = 0; i < 3; ++i)
        if (std::abs(Channel(a, i) - Channel(b, i)) > tolerance)
            return false;
    return true;
}

// Pixels that are not the background (the corner's colour): count and centre.
struct Blob {
    double count = 0, x = 0, y = 0;
};

Blob Find(const Picture& p)
{
    Blob b;
    const uint32_t background = p.At(0, 0);
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            if (!Near(p.At(x, y), background, 24))
                b.count += 1, b.x += x, b.y += y;
    if (b.count > 0)
        b.x /= b.count, b.y /= b.count;
    return b;
}

// Keldran's platforms at game time 0 as simrun places them. The start is the same for every
// case, so simrun runs once per test program.
const std::string& KeldranAtStart()
{
    static const std::string out =
        RunCommandLine(std::string(SIMRUN_PROGRAM) + " --root " WORLDVIEW_SAMPLE " --mission Keldran.ms --seconds 0 2>/dev/null").out;
    return out;
}

// A surface ship of Keldran at game time 0, as simrun places it.
bool SurfaceShip(int& id, double& x, double& y)
{
    std::istringstream lines(KeldranAtStart());
    std::string line;
    while (std::getline(lines, line)) {
        double t, z;
        int side, record;
        if (std::sscanf(line.c_str(), "%lf %d %d %d %lf %lf %lf", &t, &id, &record, &side, &x, &y, &z) == 7 && z == 0 && id != 1)
            return true;
    }
    return false;
}

TEST(Worldview, AShipLandsWhereItsPositionProjectsAndShrinksWithDistance)
{
    int id = 0;
    double x = 0, y = 0;
    ASSERT_TRUE(SurfaceShip(id, x, y));
    double area[2] = {};
    for (int i = 0; i < 2; ++i) {
        const double range = i == 0 ? 400 : 800;
        char camera[128];
        // Due west of the ship, 10 m up, looking east.
        std::snprintf(camera, sizeof camera, "--camera %.1f,%.1f,10,90,0", x - range, y);
        const std::string file = "ship" + std::to_string(i) + ".bmp";
        const ProgramResult r = Worldview("--mission Keldran.ms " + std::string(camera) + " --without sky,sea,floor,wakes --dump " + file);
        ASSERT_EQ(r.status, 0) << r.out;
        const std::vector<double> object = ObjectLine(r.out, id);
        ASSERT_EQ(object.size(), 3u) << r.out;
        EXPECT_NEAR(object[0], x, 1.0);
        const Picture p = Load(file);
        ASSERT_EQ(p.width, 800);
        const Blob b = Find(p);
        area[i] = b.count;
        ASSERT_GT(b.count, 50) << "no ship in the picture";
        // Straight ahead, 10 m below the eye: the centre column, a little under the middle row.
        const double projectedY = 300 + 10 / range / std::tan(30 * 3.14159265 / 180) * 300;
        EXPECT_NEAR(b.x, 400, 0.03 * 800);
        EXPECT_NEAR(b.y, projectedY, 0.04 * 600);
    }
    EXPECT_GT(area[0] / area[1], 3.0);
    EXPECT_LT(area[0] / area[1], 5.3);
}

// The mission runs in worldview as in the game (simrun runs it the game's way): its platforms'
// doctrines turn them, so after 90 s each stands where simrun has it, not on its first course.
TEST(Worldview, TheMissionRunsAsTheGameRunsIt)
{
    const std::string game =
        RunCommandLine(std::string(SIMRUN_PROGRAM) + " --root " WORLDVIEW_SAMPLE " --mission Keldran.ms --seconds 90 --every 90 2>/dev/null").out;
    const ProgramResult r = Worldview("--mission Keldran.ms --at 90 --size 160 120 --dump late.bmp");
    ASSERT_EQ(r.status, 0) << r.out;
    std::istringstream lines(game);
    std::string line;
    int compared = 0;
    while (std::getline(lines, line)) {
        double t, x, y, z;
        int id, record, side;
        if (std::sscanf(line.c_str(), "%lf %d %d %d %lf %lf %lf", &t, &id, &record, &side, &x, &y, &z) != 7 || t != 90.0)
            continue;
        const std::vector<double> object = ObjectLine(r.out, id);
        if (object.size() != 3)
            continue; // not drawn (the own ship's view leaves it out)
        EXPECT_NEAR(object[0], x, 25.0) << line;
        EXPECT_NEAR(object[1], y, 25.0) << line;
        ++compared;
    }
    EXPECT_GE(compared, 2) << game << r.out;
}

TEST(Worldview, AChaseCameraHasItsShipInTheMiddleOfTheView)
{
    int id = 0;
    double x = 0, y = 0;
    ASSERT_TRUE(SurfaceShip(id, x, y));
    const ProgramResult r = Worldview("--mission Keldran.ms --without sky,sea,floor --follow " + std::to_string(id) + " --dump follow.bmp");
    ASSERT_EQ(r.status, 0) << r.out;
    const std::vector<double> camera = Line(r.out, "camera");
    ASSERT_EQ(camera.size(), 7u);
    EXPECT_EQ(camera[6], 0);
    EXPECT_EQ(camera[4], -10); // looking down at a surface ship
    const Picture p = Load("follow.bmp");
    ASSERT_EQ(p.width, 800);
    const Blob b = Find(p);
    ASSERT_GT(b.count, 1000);
    EXPECT_NEAR(b.x, 400, 0.03 * 800);
}

// The clear colour of a clear day at Keldran (latitude 57, day 180) from the sun's height.
uint32_t ExpectedClear(double seconds, bool underWater)
{
    const double pi = 3.14159265358979323846;
    const double h = seconds * 2 * pi / 86400 - pi / 2, l = -57 * pi / 180, d = 180;
    double v[3] = {std::cos(h), std::cos(l) * std::sin(h) + (d - 91) / 455 + 0.1 * std::sin(l) * std::cos(h), std::sin(h) * std::sin(l)};
    const double n = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    const double s = v[1] / n;
    const double horizon[3] = {0.25, 0.15, 0.15}, day[3] = {0.32, 0.35, 0.6};
    double fog[3];
    for (int c = 0; c < 3; ++c)
        fog[c] = s >= 0 ? (1 - s) * (1 - s) * horizon[c] + (1 - (1 - s) * (1 - s)) * day[c] : (1 + s) * (1 + s) * horizon[c];
    if (underWater) {
        const double blue = fog[2];
        fog[0] = blue * 0.0627451, fog[1] = blue * 0.32156864, fog[2] = blue * 0.3882353;
    }
    const int low[3] = {7, 3, 7};
    uint32_t out = 0;
    for (int c = 0; c < 3; ++c) {
        const int q = static_cast<int>(std::lround(fog[c] * 255)) & ~low[c];
        out = out << 8 | static_cast<uint32_t>(std::lround(q * 1.05));
    }
    return out;
}

TEST(Worldview, TheBackgroundIsTheFogsClearColour)
{
    struct Case {
        const char* args;
        double seconds;
        bool underWater;
    } cases[] = {{"--time 12:00 --camera 500000,500000,100,0,0", 43200, false},
                 {"--time 00:00 --camera 500000,500000,100,0,0", 0, false},
                 {"--time 12:00 --camera 500000,500000,-50,0,0", 43200, true}};
    for (const Case& c : cases) {
        const ProgramResult r = Worldview(std::string("--mission Keldran.ms --no-objects --without sky,sea,floor --dump clear.bmp ") + c.args);
        ASSERT_EQ(r.status, 0) << r.out;
        const std::vector<double> clear = Line(r.out, "clear");
        ASSERT_EQ(clear.size(), 3u) << r.out;
        const uint32_t expected = ExpectedClear(c.seconds, c.underWater);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(clear[i], Channel(expected, 2 - i), 1) << c.args;
        const Picture p = Load("clear.bmp");
        ASSERT_GT(p.width, 0);
        const uint32_t printed = static_cast<uint32_t>(clear[0]) << 16 | static_cast<uint32_t>(clear[1]) << 8 | static_cast<uint32_t>(clear[2]);
        EXPECT_TRUE(Near(p.At(5, 5), printed, 12)) << c.args << " " << std::hex << p.At(5, 5);
        EXPECT_TRUE(Near(p.At(790, 590), printed, 12)) << c.args;
    }
}

TEST(Worldview, FreeCamerasKeepOutOfTheSurfaceBandAndAboveTheBottom)
{
    struct Case {
        const char* z;
        double expected;
        const char* without;
    } cases[] = {{"2", 6, ""}, {"-3", -6, ""}, {"-2000", -490, " --without floor"}, {"-2000", 10, ""}};
    for (const Case& c : cases) {
        const ProgramResult r = Worldview(std::string("--mission Keldran.ms --no-objects --camera 500000,500000,") + c.z + ",0,0" + c.without);
        ASSERT_EQ(r.status, 0);
        const std::vector<double> camera = Line(r.out, "camera");
        ASSERT_EQ(camera.size(), 7u) << r.out;
        EXPECT_EQ(camera[6], 2);
        // Without a floor the bottom is 500 m down; with one, the terrain's floor.
        const std::vector<double> ground = Line(r.out, "ground");
        if (c.expected == 10) {
            ASSERT_EQ(ground.size(), 4u) << r.out;
            EXPECT_NEAR(camera[2], ground[0] + 10, 0.1) << c.z;
        } else {
            EXPECT_EQ(camera[2], c.expected) << c.z << c.without;
        }
    }
}

// An install of links to the sample's files beside a camera script of the test's own (a file, not a link).
std::string RootWithScript(const std::string& name, const std::string& script)
{
    const std::string root = "root_" + name;
    const std::string command = "rm -rf " + root + " && mkdir " + root + " && for f in " WORLDVIEW_SAMPLE "/*; do ln -s \"$f\" " + root + "/; done";
    if (std::system(command.c_str()) != 0)
        return "";
    // The script's link goes first: the writer follows links, so it would rewrite the sample's own.
    std::remove((root + "/camscript.dat").c_str());
    platform::WriteWholeFileAtomic(root + "/camscript.dat", reinterpret_cast<const uint8_t*>(script.data()), script.size());
    return root;
}

TEST(Worldview, ACameraScriptPlacesTheCameraBesideItsShip)
{
    int id = 0;
    double x = 0, y = 0;
    ASSERT_TRUE(SurfaceShip(id, x, y));
    const std::string root = RootWithScript("good", "1\n4 1 30 1\n0 0 50 -90 0 0 0\n0 0 0 0\n");
    ASSERT_FALSE(root.empty());
    const std::string event = "--event 4," + std::to_string(id) + ",0 --camera-mode 1";
    const ProgramResult r = Worldview("--mission Keldran.ms " + event, root);
    ASSERT_EQ(r.status, 0) << r.out;
    const std::vector<double> camera = Line(r.out, "camera"), ship = ObjectLine(r.out, id);
    ASSERT_EQ(camera.size(), 7u);
    ASSERT_EQ(ship.size(), 3u);
    EXPECT_NEAR(camera[0], ship[0] - 5, 0.2);
    EXPECT_NEAR(camera[1], ship[1], 0.2);
    EXPECT_NEAR(camera[2], ship[2] + 50, 0.2);
    EXPECT_NEAR(camera[3], 90, 0.1);
    EXPECT_EQ(camera[6], 1);

    const char* damaged[] = {"1\n4 1 0 1\n0 0 50 -90 0 0 0\n0 0 0 0\n", "1\n4 1 30 0\n0 0 0 0\n", "1\n4 1 30 1\n0 0 50 -90 0 0 0\n1 0 0 0\n",
                             "1\n4 1 30 1\n0 0 50", "999999999\n", "1\n4 1 nan 1\n0 0 50 -90 0 0 0\n0 0 0 0\n"};
    int n = 0;
    for (const char* text : damaged) {
        const std::string bad = RootWithScript("bad" + std::to_string(n++), text);
        const ProgramResult d = Worldview("--mission Keldran.ms " + event, bad);
        EXPECT_EQ(d.status, 0) << text;
        const std::vector<double> c = Line(d.out, "camera");
        ASSERT_EQ(c.size(), 7u) << text;
        EXPECT_FALSE(std::fabs(c[0] - (ship[0] - 5)) < 0.5 && std::fabs(c[2] - (ship[2] + 50)) < 0.5) << "a shot started from " << text;
    }
}

TEST(Worldview, PicturesCompareWithinTheTolerance)
{
    const std::string view = "--mission Keldran.ms --camera 500000,500000,100,0,-5 ";
    ASSERT_EQ(Worldview(view + "--time 12:00 --dump noon.bmp").status, 0);
    const ProgramResult same = Worldview(view + "--time 12:00 --compare noon.bmp");
    EXPECT_EQ(same.status, 0) << same.out;
    EXPECT_NE(same.out.find("compare differ="), std::string::npos);
    EXPECT_EQ(Worldview(view + "--time 00:00 --compare noon.bmp").status, 1);
}

TEST(Worldview, TheBenchReplaysTheFramesDrawCalls)
{
    int id = 0;
    double x = 0, y = 0;
    ASSERT_TRUE(SurfaceShip(id, x, y));
    char camera[128];
    std::snprintf(camera, sizeof camera, "--camera %.1f,%.1f,10,90,0", x - 400, y);
    const ProgramResult r = Worldview("--mission Keldran.ms --without sky,sea,floor,wakes,trails,particles " + std::string(camera) + " --bench 10");
    ASSERT_EQ(r.status, 0) << r.out;
    int frames = 0, triangles = 0;
    double ratio = 0;
    ASSERT_EQ(std::sscanf(r.out.substr(r.out.find("bench ")).c_str(), "bench frames=%d triangles=%d ratio=%lf", &frames, &triangles, &ratio), 3) << r.out;
    EXPECT_EQ(frames, 10);
    EXPECT_GT(triangles, 300); // the ship's model at least
    EXPECT_GT(ratio, 0);
}

// The share of pixels in rows [top, bottom) that differ between two pictures by more than
// tolerance in some channel; -1 when they do not load or differ in size.
double ChangedShare(const std::string& a, const std::string& b, int top, int bottom, int tolerance = 12)
{
    const Picture p = Load(a), q = Load(b);
    if (p.width == 0 || p.width != q.width || p.height != q.height)
        return -1;
    double changed = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = 0; x < p.width; ++x)
            changed += Near(p.At(x, y), q.At(x, y), tolerance) ? 0 : 1;
    return changed / (static_cast<double>(bottom - top) * p.width);
}

ProgramResult DemSample(const std::string& file, double latitude, double longitude)
{
    char args[128];
    std::snprintf(args, sizeof args, " sample %s/disc/world/%s %.4f %.4f", WORLDVIEW_SAMPLE, file.c_str(), latitude, longitude);
    return RunCommandLine(std::string(DEM_PROGRAM) + args + " 2>/dev/null");
}

TEST(Worldview, FromAboveTheSeaHidesTheFloor)
{
    const std::string view = "--mission Keldran.ms --time 12:00 --no-objects --without sky --camera 500000,500000,30,0,-30 --option TransparentWater=0 ";
    ASSERT_EQ(Worldview(view + "--dump all.bmp").status, 0);
    ASSERT_EQ(Worldview(view + "--without sky,floor --dump nofloor.bmp").status, 0);
    ASSERT_EQ(Worldview(view + "--without sky,sea --dump nosea.bmp").status, 0);
    EXPECT_LT(ChangedShare("all.bmp", "nofloor.bmp", 0, 600), 0.01);
    EXPECT_GT(ChangedShare("all.bmp", "nosea.bmp", 300, 600), 0.30);
}

TEST(Worldview, UnderWaterTheCameraKeepsAboveTheFloorOfTheTerrain)
{
    const double latitude = 57, longitude = 5;
    const std::string view = "--mission Keldran.ms --time 12:00 --no-objects --camera @57,5,-2000,0,-20 ";
    const ProgramResult r = Worldview(view + "--dump under.bmp");
    ASSERT_EQ(r.status, 0) << r.out;
    const std::vector<double> camera = Line(r.out, "camera"), ground = Line(r.out, "ground");
    ASSERT_EQ(camera.size(), 7u) << r.out;
    ASSERT_EQ(ground.size(), 4u) << r.out;
    EXPECT_NEAR(camera[2], ground[0] + 10, 0.1);
    EXPECT_EQ(ground[1], 0);
    const ProgramResult dem = DemSample("VeltDEM.dem", latitude, longitude);
    ASSERT_EQ(dem.status, 0);
    const double depth = std::atof(dem.out.c_str());
    ASSERT_LT(depth, -100);
    EXPECT_NEAR(ground[0], depth, 15 + 0.1 * -depth);
    ASSERT_EQ(Worldview(view + "--without floor --dump underbare.bmp").status, 0);
    EXPECT_GT(ChangedShare("under.bmp", "underbare.bmp", 300, 600), 0.20);
}

TEST(Worldview, UnderTheArcticIceTheCanopyHangsOverheadWithItsBergs)
{
    const double latitude = 80.2, longitude = 20.5;
    // The March pack there is close but not whole: its floes have leads of open water between them.
    const double concentration = std::atof(DemSample("VeltICD03.dem", latitude, longitude).out.c_str());
    EXPECT_GE(concentration, 50);
    EXPECT_LT(concentration, 100);
    const std::string view = "--mission Vesk.ms --time 12:00 --no-objects --camera @80.2,20.5,-50,0,40 ";
    const ProgramResult r = Worldview(view + "--dump canopy.bmp");
    ASSERT_EQ(r.status, 0) << r.out;
    const std::vector<double> ground = Line(r.out, "ground");
    ASSERT_EQ(ground.size(), 4u) << r.out;
    EXPECT_EQ(ground[1], 1);
    EXPECT_EQ(ground[2], 0); // no waves over the ice
    // Floes 0.7 to 1.8 m thick (open water in a lead), not one slab: cameras a few kilometres
    // apart stand under floes of different thickness.
    std::set<double> floes;
    for (const char* at : {"@80.2,20.5", "@80.05,20.5", "@80.2,20.9", "@80.3,20.1", "@80.15,20.7"}) {
        const ProgramResult f = Worldview(std::string("--mission Vesk.ms --no-objects --size 64 48 --camera ") + at + ",-50,0,40");
        const std::vector<double> g = Line(f.out, "ground");
        ASSERT_EQ(g.size(), 4u) << f.out;
        EXPECT_TRUE(g[3] == 0 || (g[3] >= 0.7 && g[3] <= 1.8)) << at << " " << g[3];
        floes.insert(g[3]);
    }
    EXPECT_GE(floes.size(), 2u);
    EXPECT_NE(r.out.find("\niceberg "), std::string::npos);
    ASSERT_EQ(Worldview(view + "--without floor --dump nocanopy.bmp").status, 0);
    EXPECT_GT(ChangedShare("canopy.bmp", "nocanopy.bmp", 0, 300), 0.40);

    // Open water: no canopy and no bergs.
    const ProgramResult open = Worldview("--mission Keldran.ms --time 12:00 --no-objects --camera @57,5,-50,0,40");
    ASSERT_EQ(open.status, 0) << open.out;
    const std::vector<double> openGround = Line(open.out, "ground");
    ASSERT_EQ(openGround.size(), 4u);
    EXPECT_EQ(openGround[1], 0);
    EXPECT_EQ(openGround[3], 0);
    EXPECT_EQ(open.out.find("\niceberg "), std::string::npos);
}

// From under a lead the day shines down through open water, brighter than the floes beside it.
// The camera stands in a lead of the sample's Vesk pack, just north of a floe's edge, looking up
// and south: the lead fills the top of the picture, the floe its bottom. A camera under the middle
// of a floe gives the floes' brightness.
TEST(Worldview, UnderALeadTheDayShinesDownBetweenTheFloes)
{
    const std::string common = "--mission Vesk.ms --time 12:00 --no-objects --size 320 240 ";
    const ProgramResult floe = Worldview(common + "--camera @80.2,20.5,-30,0,60 --dump floe.bmp");
    ASSERT_EQ(floe.status, 0) << floe.out;
    const ProgramResult lead = Worldview(common + "--camera @80.299,20.4,-30,180,50 --dump lead.bmp");
    ASSERT_EQ(lead.status, 0) << lead.out;
    const std::vector<double> ground = Line(lead.out, "ground");
    ASSERT_EQ(ground.size(), 4u) << lead.out;
    EXPECT_EQ(ground[1], 0) << "the camera is not under the canopy";
    EXPECT_EQ(ground[3], 0) << "no ice in a lead";
    auto brightness = [](const Picture& p, int x, int y) { return (Channel(p.At(x, y), 0) + Channel(p.At(x, y), 1) + Channel(p.At(x, y), 2)) / 3.0; };
    const Picture under = Load("floe.bmp"), edge = Load("lead.bmp");
    ASSERT_EQ(under.width, 320);
    ASSERT_EQ(edge.width, 320);
    double floeBrightest = 0;
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x)
            floeBrightest = std::max(floeBrightest, brightness(under, x, y));
    double open = 0, ice = 0;
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x) {
            const double b = brightness(edge, x, y);
            open += b > floeBrightest + 25 ? 1 : 0;
            ice += b <= floeBrightest ? 1 : 0;
        }
    const double area = 320.0 * 240;
    EXPECT_GT(open / area, 0.05) << "no bright lead overhead";
    EXPECT_GT(ice / area, 0.05) << "no floe beside the lead";
    // In the polar night the lead is dark: its light is the day's.
    ASSERT_EQ(Worldview("--mission Vesk.ms --month 12 --time 00:00 --no-objects --size 320 240 --camera @80.299,20.4,-30,180,50 --dump night.bmp").status, 0);
    const Picture night = Load("night.bmp");
    ASSERT_EQ(night.width, 320);
    double day = 0, dark = 0;
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x)
            day += brightness(edge, x, y), dark += brightness(night, x, y);
    EXPECT_LT(dark / area, day / area - 40);
}

// A platform of Keldran at game time 0 other than the player's, under water or on the surface.
bool KeldranPlatform(bool submerged, double& x, double& y, double& z)
{
    std::istringstream lines(KeldranAtStart());
    std::string line;
    while (std::getline(lines, line)) {
        double t;
        int id, side, record;
        if (std::sscanf(line.c_str(), "%lf %d %d %d %lf %lf %lf", &t, &id, &record, &side, &x, &y, &z) == 7 && id != 1 && (z < 0) == submerged)
            return true;
    }
    return false;
}

TEST(Worldview, TheWaterSwallowsWhatLiesFarUnderIt)
{
    struct Case {
        bool submerged;
        double range, height;
        int tolerance;
        double least, most;
    } cases[] = {{true, 40, 0, 12, 500, 1e9}, {true, 300, 0, 12, 0, 30}, {false, 300, 10, 24, 200, 1e9}};
    for (const Case& c : cases) {
        double x = 0, y = 0, z = 0;
        ASSERT_TRUE(KeldranPlatform(c.submerged, x, y, z));
        char camera[128];
        // Due west, level, looking east.
        std::snprintf(camera, sizeof camera, "--camera %.1f,%.1f,%.1f,90,0", x - c.range, y, z + c.height);
        const std::string view = "--mission Keldran.ms --time 12:00 --without sky " + std::string(camera);
        ASSERT_EQ(Worldview(view + " --dump fog.bmp").status, 0);
        ASSERT_EQ(Worldview(view + " --no-objects --dump fogbare.bmp").status, 0);
        const double changed = ChangedShare("fog.bmp", "fogbare.bmp", 0, 600, c.tolerance) * 800 * 600;
        EXPECT_GE(changed, c.least) << c.range << " " << c.submerged;
        EXPECT_LE(changed, c.most) << c.range << " " << c.submerged;
    }
}

TEST(Worldview, SeaFloorAndCanopyMatchTheirGoldenPictures)
{
    struct Case {
        const char* view;
        const char* golden;
    } cases[] = {{"--mission Keldran.ms --camera 500000,500000,30,0,-30", "sea_noon.bmp"},
                 {"--mission Keldran.ms --camera @57,5,-2000,0,-20", "sea_floor.bmp"},
                 {"--mission Vesk.ms --camera @80.2,20.5,-50,0,40", "ice_canopy.bmp"}};
    for (const Case& c : cases) {
        const ProgramResult r = Worldview(std::string(c.view) + " --time 12:00 --no-objects --size 160 120 --compare " WORLDVIEW_GOLDEN "/" + c.golden);
        EXPECT_EQ(r.status, 0) << c.golden << "\n" << r.out;
    }
}

// With the sky, its clouds, a moving ship's wake and an explosion in view, the replay draws every
// triangle the frame drew, and the sky's and the effects' own replays take their share of time.
TEST(Worldview, TheBenchReplaysTheSkyAndTheEffectsToo)
{
    int id = 0;
    double x = 0, y = 0;
    ASSERT_TRUE(SurfaceShip(id, x, y));
    char args[256];
    std::snprintf(args, sizeof args, "--mission Keldran.ms --time 12:00 --weather 1 --option Want3DClouds=1 --camera %.1f,%.1f,60,90,-5 "
                  "--effect EmitTableParticle,%.1f,%.1f,5,20 --bench 5", x - 400, y, x - 100, y);
    const ProgramResult r = Worldview(args);
    ASSERT_EQ(r.status, 0) << r.out;
    int frames = 0, triangles = 0, replayed = 0;
    double ratio = 0, sky = -1, effects = -1;
    ASSERT_EQ(std::sscanf(r.out.substr(r.out.find("bench ")).c_str(), "bench frames=%d triangles=%d ratio=%lf replayed=%d sky=%lf effects=%lf", &frames,
                          &triangles, &ratio, &replayed, &sky, &effects),
              6)
        << r.out;
    EXPECT_GT(triangles, 500);
    EXPECT_NEAR(replayed, triangles, 0.02 * triangles);
    EXPECT_GT(sky, 0);
    EXPECT_GT(effects, 0);
}

TEST(Worldview, TheBenchReplaysTheSurfacesToo)
{
    const ProgramResult r = Worldview("--mission Keldran.ms --time 12:00 --without sky --camera 500000,500000,30,0,-10 --option TerrainAnimWater=3 --bench 5");
    ASSERT_EQ(r.status, 0) << r.out;
    int frames = 0, triangles = 0;
    double ratio = 0;
    ASSERT_EQ(std::sscanf(r.out.substr(r.out.find("bench ")).c_str(), "bench frames=%d triangles=%d ratio=%lf", &frames, &triangles, &ratio), 3) << r.out;
    EXPECT_GE(triangles, 500);
    EXPECT_GT(ratio, 0); // timed, so only reported
}

TEST(Worldview, RefusedArgumentsAndMissingMissions)
{
    EXPECT_EQ(Worldview("").status, 2);
    EXPECT_EQ(Worldview("--mission ../Keldran.ms").status, 2);
    EXPECT_EQ(Worldview("--mission Keldran.ms --without nothing").status, 2);
    EXPECT_EQ(Worldview("--mission Keldran.ms --time 25:00").status, 2);
    EXPECT_EQ(Worldview("--mission Keldran.ms --option Nothing=1").status, 2);
    EXPECT_EQ(Worldview("--mission Keldran.ms --option TransparentWater").status, 2);
    EXPECT_EQ(Worldview("--mission Keldran.ms --option EMBM=maybe").status, 2);
    EXPECT_EQ(Worldview("--mission Nowhere.ms").status, 1);
}

} // namespace

namespace {

// Pixels that differ between two pictures of one size: count and centre.
Blob Difference(const std::string& a, const std::string& b, int tolerance = 24)
{
    const Picture p = Load(a), q = Load(b);
    Blob d;
    if (p.width == 0 || p.width != q.width || p.height != q.height)
        return {-1, 0, 0};
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            if (!Near(p.At(x, y), q.At(x, y), tolerance))
                d.count += 1, d.x += x, d.y += y;
    if (d.count > 0)
        d.x /= d.count, d.y /= d.count;
    return d;
}

// Mean of a channel sum (or blue minus red) over rows [top, bottom).
double RowMean(const Picture& p, int top, int bottom, bool blueExcess)
{
    double sum = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = 0; x < p.width; ++x) {
            const uint32_t c = p.At(x, y);
            sum += blueExcess ? Channel(c, 0) - Channel(c, 2) : Channel(c, 0) + Channel(c, 1) + Channel(c, 2);
        }
    return sum / (static_cast<double>(bottom - top) * p.width);
}

TEST(WorldviewEffects, TheSkyIsBrighterThanTheSeaByDayAndBlueInClearWeather)
{
    const std::string view = "--mission Keldran.ms --no-objects --camera 500000,500000,20,0,0 --size 160 120 ";
    ASSERT_EQ(Worldview(view + "--time 12:00 --weather 1 --dump sky_noon.bmp").status, 0);
    ASSERT_EQ(Worldview(view + "--time 00:00 --weather 1 --dump sky_night.bmp").status, 0);
    ASSERT_EQ(Worldview(view + "--time 12:00 --weather 2 --dump sky_overcast.bmp").status, 0);
    const Picture noon = Load("sky_noon.bmp"), night = Load("sky_night.bmp"), overcast = Load("sky_overcast.bmp");
    ASSERT_EQ(noon.width, 160);
    const double above = RowMean(noon, 0, 55, false), below = RowMean(noon, 65, 120, false);
    EXPECT_GT(above, 1.15 * below);
    EXPECT_GT(above, 2.5 * RowMean(night, 0, 55, false));
    EXPECT_LT(RowMean(overcast, 0, 55, true), 0.5 * RowMean(noon, 0, 55, true));
}

TEST(WorldviewEffects, TheLensFlareShowsOnlyFacingTheSun)
{
    const std::string base = "--mission Keldran.ms --no-objects --time 12:00 --weather 1 --size 160 120 ";
    const ProgramResult probe = Worldview(base + "--camera 500000,500000,20,0,0");
    const std::vector<double> sun = Line(probe.out, "sun");
    ASSERT_EQ(sun.size(), 3u) << probe.out;
    // The sun's direction in renderer axes (x east, y up, z north) as compass heading and pitch.
    const double heading = std::atan2(sun[0], sun[2]) * 180 / M_PI, pitch = std::asin(sun[1]) * 180 / M_PI;
    struct Case {
        double heading, pitch;
        double most;
        bool atLeast;
    } cases[] = {{heading, pitch - 10, 50, true}, {heading + 180, 0, 5, false}};
    for (const Case& c : cases) {
        char camera[96];
        std::snprintf(camera, sizeof camera, "--camera 500000,500000,20,%.2f,%.2f ", c.heading, c.pitch);
        ASSERT_EQ(Worldview(base + camera + "--dump flare_on.bmp").status, 0);
        ASSERT_EQ(Worldview(base + camera + "--without flare --dump flare_off.bmp").status, 0);
        const double changed = Difference("flare_on.bmp", "flare_off.bmp", 4).count;
        if (c.atLeast)
            EXPECT_GE(changed, c.most) << camera;
        else
            EXPECT_LE(changed, c.most) << camera;
    }
}

TEST(WorldviewEffects, ASplashAppearsWhereItsPositionProjects)
{
    const std::string view = "--mission Keldran.ms --no-objects --time 12:00 --camera 500000,500000,100,0,-14 --frames 3 --size 320 240 ";
    ASSERT_EQ(Worldview(view + "--dump splash_off.bmp").status, 0);
    ASSERT_EQ(Worldview(view + "--effect EmitSplash,500000,500400,0,20 --dump splash_on.bmp").status, 0);
    const Blob d = Difference("splash_on.bmp", "splash_off.bmp", 12);
    EXPECT_GT(d.count, 5);
    EXPECT_NEAR(d.x, 160, 0.04 * 320);
    // Each kind with every bad size in one run (a start of the program per size would only repeat
    // the load); the huge size comes last so that nothing it uses up hides what the others do.
    for (const char* kind : {"EmitSplash", "EmitTableParticle", "EmitWaterSpray"}) {
        std::string effects;
        for (const char* size : {"-5", "nan", "inf", "1e9"})
            effects += std::string("--effect ") + kind + ",500000,500400,0," + size + " ";
        const ProgramResult r = Worldview(view + effects);
        EXPECT_EQ(r.status, 0) << effects;
    }
}

// An explosion's light on the sea: the night sea under the camera brightens round it, the
// sunlit one does not change. The rows are those of the near sea, below the explosion's own sprite.
TEST(WorldviewEffects, AnExplosionLightsTheSeaRoundItAtNightOnly)
{
    auto meanOfRows = [](const Picture& p, int from, int to) {
        double sum = 0;
        for (int y = from; y < to; ++y)
            for (int x = 0; x < p.width; ++x)
                sum += Channel(p.At(x, y), 0) + Channel(p.At(x, y), 1) + Channel(p.At(x, y), 2);
        return sum / ((to - from) * p.width);
    };
    for (const char* time : {"23:00", "12:00"}) {
        const std::string view = std::string("--mission Keldran.ms --no-objects --time ") + time + " --camera 500000,500000,100,0,-14 --frames 3 --size 320 240 ";
        ASSERT_EQ(Worldview(view + "--dump night_off.bmp").status, 0);
        ASSERT_EQ(Worldview(view + "--effect EmitTableParticle,500000,500400,5,20 --dump night_on.bmp").status, 0);
        const Picture off = Load("night_off.bmp"), on = Load("night_on.bmp");
        ASSERT_EQ(off.height, 240);
        ASSERT_EQ(on.height, 240);
        const double before = meanOfRows(off, 200, 240), after = meanOfRows(on, 200, 240);
        if (std::string(time) == "23:00") {
            EXPECT_GT(after, before + 30) << time;
        } else {
            EXPECT_NEAR(after, before, 1) << time;
        }
    }
}

// The same light on a ship: on a winter night an explosion in the water beside a surface ship
// brightens her hull (the pixels the ship covers by day; the explosion's own sprite lies nearer the
// camera and off to her side), while by day the sun drowns it.
TEST(WorldviewEffects, AnExplosionBesideAShipLightsHerHullAtNight)
{
    int id = 0;
    double x = 0, y = 0;
    ASSERT_TRUE(SurfaceShip(id, x, y));
    char camera[160], effect[160];
    // Due west of the ship, 10 m up, looking east; the explosion 150 m short of her and 120 m north.
    std::snprintf(camera, sizeof camera, "--mission Keldran.ms --camera %.1f,%.1f,10,90,0 --frames 3 --size 400 300 --without sky,sea,floor,wakes ", x - 400, y);
    std::snprintf(effect, sizeof effect, "--effect EmitTableParticle,%.1f,%.1f,0,20 ", x - 150, y + 120);
    ASSERT_EQ(Worldview(std::string(camera) + "--time 12:00 --dump hull_day.bmp").status, 0);
    const Picture day = Load("hull_day.bmp");
    ASSERT_EQ(day.width, 400);
    const uint32_t background = day.At(0, 0);
    for (const char* time : {"23:00", "12:00"}) {
        const std::string view = std::string(camera) + "--month 12 --time " + time + " ";
        ASSERT_EQ(Worldview(view + "--dump hull_off.bmp").status, 0);
        ASSERT_EQ(Worldview(view + effect + "--dump hull_on.bmp").status, 0);
        const Picture off = Load("hull_off.bmp"), on = Load("hull_on.bmp");
        ASSERT_EQ(off.width, 400);
        ASSERT_EQ(on.width, 400);
        double before = 0, after = 0, pixels = 0;
        // Inside the ship's daytime outline by a pixel: her rocking moves the edges between runs.
        auto ship = [&](int px, int py) { return !Near(day.At(px, py), background, 24); };
        for (int py = 1; py < 299; ++py)
            for (int px = 1; px < 399; ++px) {
                if (!ship(px, py) || !ship(px - 1, py) || !ship(px + 1, py) || !ship(px, py - 1) || !ship(px, py + 1))
                    continue;
                pixels += 1;
                for (int c = 0; c < 3; ++c)
                    before += Channel(off.At(px, py), c), after += Channel(on.At(px, py), c);
            }
        ASSERT_GT(pixels, 150) << "no ship in the picture";
        before /= pixels, after /= pixels;
        if (std::string(time) == "23:00") {
            EXPECT_GT(after, before + 60) << time;
        } else {
            EXPECT_NEAR(after, before, 3) << time;
        }
    }
}

} // namespace

namespace {

struct Platform {
    int id = 0;
    double x = 0, y = 0, z = 0, heading = 0, knots = 0;
};

// The platforms of Keldran at game time t (0 or a multiple of 10 up to 90), as simrun moves them. One
// run reports every time the cases ask for, so simrun runs once per test program.
std::vector<Platform> PlatformsAt(double t)
{
    static const std::string report =
        RunCommandLine(std::string(SIMRUN_PROGRAM) + " --root " WORLDVIEW_SAMPLE " --mission Keldran.ms --seconds 90 --every 10 2>/dev/null").out;
    std::istringstream lines(report);
    std::string line;
    std::vector<Platform> out;
    while (std::getline(lines, line)) {
        double time = 0;
        int record = 0, side = 0;
        Platform p;
        if (std::sscanf(line.c_str(), "%lf %d %d %d %lf %lf %lf %lf %lf", &time, &p.id, &record, &side, &p.x, &p.y, &p.z, &p.heading, &p.knots) == 9 &&
            time == t)
            out.push_back(p);
    }
    return out;
}

// The wake's pixels: a camera 250 m behind and 400 m above the platform, looking 60 degrees
// down along its heading, with and without wakes.
Blob WakePixels(const Platform& p, double at)
{
    const double h = p.heading * M_PI / 180;
    char args[200];
    std::snprintf(args, sizeof args, "--mission Keldran.ms --time 12:00 --size 320 240 --at %.0f --camera %.1f,%.1f,400,%.1f,-60 ", at,
                  p.x - 250 * std::sin(h), p.y - 250 * std::cos(h), p.heading);
    if (Worldview(std::string(args) + "--dump wake_on.bmp").status != 0 || Worldview(std::string(args) + "--without wakes --dump wake_off.bmp").status != 0)
        return {-1, 0, 0};
    return Difference("wake_on.bmp", "wake_off.bmp", 12);
}

// A ship under way when the mission starts has her wake laid astern from the first frame, as
// she has later on. The ship looked at holds her first course: one that has turned to close on
// a contact lays her wake off the line the camera looks along.
TEST(WorldviewEffects, AMovingShipDrawsAWakeBehindItFromTheFirstFrame)
{
    const std::vector<Platform> first = PlatformsAt(0);
    const auto heldCourse = [&](const Platform& p) {
        for (const Platform& f : first)
            if (f.id == p.id)
                return f.heading == p.heading;
        return false;
    };
    for (const double at : {90.0, 1.0}) {
        const std::vector<Platform> platforms = PlatformsAt(at == 1 ? 0 : at);
        const Platform* ship = nullptr;
        for (const Platform& p : platforms)
            if (!ship && p.z == 0 && p.knots >= 1 && heldCourse(p))
                ship = &p;
        ASSERT_NE(ship, nullptr) << at;
        const Blob wake = WakePixels(*ship, at);
        EXPECT_GE(wake.count, 150) << at;
        // The ship projects a little above the middle; its wake trails down the picture.
        EXPECT_NEAR(wake.x, 160, 32) << at;
        EXPECT_GT(wake.y, 120) << at;
    }
}

TEST(WorldviewEffects, TheDeepOwnSubmarineLeavesNoWake)
{
    const std::vector<Platform> platforms = PlatformsAt(90);
    ASSERT_FALSE(platforms.empty());
    ASSERT_LT(platforms[0].z, -5) << "the own boat runs submerged";
    EXPECT_LE(WakePixels(platforms[0], 90).count, 20);
}

} // namespace

namespace {

// Bytes made bad in the ways a damaged install shows them.
void Damage(const std::string& file, int how)
{
    std::vector<uint8_t> bytes;
    if (!platform::ReadWholeFile(file, bytes) || bytes.size() < 64)
        return;
    auto put32 = [&bytes](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    switch (how % 5) {
    case 0: bytes.resize(bytes.size() / 3); break;           // truncated
    case 1: put32(18, 0x7FFFFFF0u), put32(22, 3); break;     // absurd width
    case 2: bytes[28] = 13; break;                           // a depth no bitmap has
    case 3:
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<uint8_t>(i * 2654435761u >> 13); // random bytes
        break;
    default: put32(18, 0xFFFFFFFFu), put32(22, 0xFFFFFFFFu); break; // negative sizes
    }
    platform::WriteWholeFileAtomic(file, bytes.data(), bytes.size());
}

TEST(WorldviewEffects, DamagedEffectTexturesDrawNothingButStopNothing)
{
    const std::string root = "damaged_root", staging = "damaged_3d";
    ASSERT_EQ(RunCommandLine("rm -rf " + root + " " + staging + " && mkdir -p " + root + "/graphics && for f in " WORLDVIEW_SAMPLE "/*; do "
                             "[ \"$(basename $f)\" = graphics ] || ln -s \"$f\" " + root + "/; done && for f in " WORLDVIEW_SAMPLE "/graphics/*; do "
                             "case \"$(basename $f)\" in 3d.*) ;; *) ln -s \"$f\" " + root + "/graphics/;; esac; done")
                  .status,
              0);
    ASSERT_EQ(RunCommandLine(std::string(ARCHIVE_PROGRAM) + " extract " WORLDVIEW_SAMPLE "/graphics/3d.ndx " + staging + " >/dev/null").status, 0);
    const char* const names[] = {"cld3", "cld4", "lightrain", "volCloud", "flare1", "flare2", "flare3", "sternwake", "sternwake_solid", "smktrl",
                                 "newexp_surf01", "air_1", "splash_1", "smoke", "steam", "waterParticle", "chaff", "plume2", "gun_fire"};
    int how = 0;
    for (const char* name : names) {
        Damage(staging + "/" + name + ".bmp", how++);
        Damage(staging + "/" + name + "a.bmp", how++);
    }
    ASSERT_EQ(RunCommandLine(std::string(ARCHIVE_PROGRAM) + " create " + root + "/graphics/3d.ndx " + staging + " >/dev/null").status, 0);
    for (const char* weather : {"1", "3"}) {
        const ProgramResult r = Worldview("--mission Keldran.ms --time 12:00 --camera 500000,500000,20,0,10 --size 160 120 --frames 3 --option "
                                          "Want3DClouds=1 --effect EmitTableParticle,500000,500300,5,20 --effect EmitSplash,500000,500300,0,20 "
                                          "--effect EmitWaterSpray,500000,500300,0,1 --weather " +
                                              std::string(weather) + " --dump damaged.bmp",
                                          root);
        EXPECT_EQ(r.status, 0) << weather << "\n" << r.out;
        EXPECT_EQ(Load("damaged.bmp").width, 160) << weather;
    }
}


// Sighting: the own boat at 18 m and the frigate 130 1.3 km off. The station views of the view
// renderer, periscope and high-frequency sonar, as the stations draw them. A start of Sighting
// mostly waits (for a platform that is launched later), so each pair of pictures is made side by side.
class WorldviewStations : public ::testing::Test {
protected:
    static constexpr int kWidth = 400, kHeight = 300, kShip = 130;
    // The frigate's bearing relative to the own heading (degrees, -180..180) and its range.
    void SetUp() override
    {
        // Where the platforms start does not depend on the case: one run serves them all.
        static const ProgramResult o = Worldview("--mission Sighting.ms --without sky,sea,floor --size 64 48");
        ASSERT_EQ(o.status, 0) << o.out;
        const std::vector<double> own = Line(o.out, "ownship"), ship = ObjectLine(o.out, kShip);
        ASSERT_EQ(own.size(), 5u) << o.out;
        ASSERT_EQ(ship.size(), 3u) << o.out;
        EXPECT_NEAR(own[3], -18, 1.0);
        const double dx = ship[0] - own[1], dy = ship[1] - own[2];
        range = std::hypot(dx, dy);
        EXPECT_NEAR(range, 1300, 100);
        bearing = std::remainder(std::atan2(dx, dy) * 180 / M_PI - own[4], 360.0);
    }
    // Pixels that differ between two pictures of the same size.
    static std::vector<std::pair<int, int>> Differing(const Picture& a, const Picture& b)
    {
        std::vector<std::pair<int, int>> at;
        for (int y = 0; y < a.height; ++y)
            for (int x = 0; x < a.width; ++x)
                if (!Near(a.At(x, y), b.At(x, y), 12))
                    at.emplace_back(x, y);
        return at;
    }
    double range = 0, bearing = 0;
};

TEST_F(WorldviewStations, ThePeriscopeShowsTheShipOffItsLineOfSightAndPicksIt)
{
    char view[160];
    std::snprintf(view, sizeof view, "--mission Sighting.ms --view periscope --bearing %.2f --size %d %d ", bearing - 5, kWidth, kHeight);
    auto hidden = std::async(std::launch::async, [&view] { return Worldview(std::string(view) + "--hide 130 --dump peri_hidden.bmp"); });
    ASSERT_EQ(Worldview(std::string(view) + "--dump peri.bmp").status, 0);
    ASSERT_EQ(hidden.get().status, 0);
    const Picture with = Load("peri.bmp"), without = Load("peri_hidden.bmp");
    ASSERT_EQ(with.width, kWidth);
    ASSERT_EQ(without.width, kWidth);
    const std::vector<std::pair<int, int>> ship = Differing(with, without);
    ASSERT_GT(ship.size(), 20u) << "no ship in the periscope";
    double cx = 0;
    for (const auto& [x, y] : ship)
        cx += x;
    cx /= static_cast<double>(ship.size());
    // 5 degrees right of the line of sight under a vertical field of view of 30 degrees.
    const double aspect = static_cast<double>(kWidth) / kHeight;
    const double expected = kWidth / 2.0 * (1 + std::tan(5 * M_PI / 180) / (std::tan(15 * M_PI / 180) * aspect));
    EXPECT_NEAR(cx, expected, 0.03 * kWidth);
    // The sky above the sea, the sea below the horizon.
    EXPECT_GT(Channel(with.At(kWidth / 2, 5), 0), Channel(with.At(kWidth / 2, kHeight - 5), 0));

    // A pick on the ship's pixel nearest its middle with the ship all round it, and one in the sky.
    std::set<std::pair<int, int>> onShip(ship.begin(), ship.end());
    auto inside = [&onShip](const std::pair<int, int>& p) {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (!onShip.count({p.first + dx, p.second + dy}))
                    return false;
        return true;
    };
    std::pair<int, int> middle{-1, -1};
    for (const auto& p : ship)
        if (inside(p) && (middle.first < 0 || std::abs(p.first - cx) < std::abs(middle.first - cx)))
            middle = p;
    ASSERT_GE(middle.first, 0);
    char picks[96];
    std::snprintf(picks, sizeof picks, "--pick %d,%d --pick %d,5", middle.first, middle.second, kWidth / 2);
    const ProgramResult r = Worldview(std::string(view) + picks);
    ASSERT_EQ(r.status, 0) << r.out;
    const std::vector<double> hit = Line(r.out, "pick");
    ASSERT_EQ(hit.size(), 2u) << r.out;
    EXPECT_EQ(hit[0], kShip);
    EXPECT_NEAR(hit[1], range, 0.15 * range);
    EXPECT_NE(r.out.find("pick none\n"), std::string::npos) << r.out;
}

TEST_F(WorldviewStations, TheSonarViewShowsTheShipAndNothingOfTheSeaOrSky)
{
    // The sonar head looks along the own heading with a field of 90 degrees (flags 17).
    ASSERT_LT(std::fabs(bearing), 40);
    const std::string view = "--mission Sighting.ms --view sonar --size 400 300 ";
    auto hidden = std::async(std::launch::async, [&view] { return Worldview(view + "--hide 130 --dump sonar_hidden.bmp"); });
    ASSERT_EQ(Worldview(view + "--dump sonar.bmp").status, 0);
    ASSERT_EQ(hidden.get().status, 0);
    const Picture with = Load("sonar.bmp"), without = Load("sonar_hidden.bmp");
    ASSERT_EQ(with.width, 400);
    ASSERT_EQ(without.width, 400);
    auto lit = [](const Picture& p) {
        size_t n = 0;
        for (uint32_t c : p.pixels)
            n += !Near(c, 0, 8);
        return n;
    };
    EXPECT_GE(lit(with), 20u);
    EXPECT_LE(static_cast<double>(lit(without)), 0.005 * static_cast<double>(without.pixels.size()));
}

} // namespace
