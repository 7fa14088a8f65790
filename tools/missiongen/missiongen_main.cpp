// missiongen: writes a mission from our source form, in which a position may be given as
// @LAT,LON: it becomes metres on the grid the game builds around the mission's LATLONG. A
// position on land, or one less than 20 m above the bottom, is refused. The output is in the
// writer's form, packed for ".mup". With --chart the mission carries a depth chart of the water
// round its platforms as its picture: the player's boat in yellow, its own side in white and the
// others in red.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/ByteIO.h"
#include "platform/Paths.h"
#include "Velmora/media/dem/DemDatabase.h"
#include "Velmora/media/dem/DemGrid.h"
#include "Velmora/missions/ScenarioBitmap.h"
#include "Velmora/missions/ScenarioDocument.h"
#include "Velmora/missions/ScenarioTextReader.h"
#include "Velmora/missions/ScenarioWriter.h"

#ifndef VELMORA_DEFAULT_WORLD_DIR
// A relative path, so without --world the tool finds the elevation data only when run from the
// directory that holds build. A build may define the macro itself to point elsewhere.
#define VELMORA_DEFAULT_WORLD_DIR "build/sample/disc/world"
#endif

namespace {

// The area the game loads around a mission (size code 2): 1111.2 km each way, 600 x 600 cells.
constexpr double kExtentKm = 1111.2;
constexpr int32_t kCells = 600;
// Metres. Depths and elevations are both negative below the surface, so the clearance is
// subtracted from the depth.
constexpr double kClearance = 20.0;

struct Failure {
    std::string message;
};

// Blank lines are kept, so an index plus one is the line number in the source. A text that ends in
// a newline gives one more, empty, line, and an empty text gives a single empty line.
std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start <= text.size()) {
        const size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return lines;
}

// Takes the first LATLONG word and the two numbers after it. On false the outputs may be partly
// set, so the caller must not use them.
bool FindLatLong(const std::string& text, double& latitude, double& longitude)
{
    ScenarioTextReader reader(text.c_str());
    std::string word;
    while (reader.Word(word)) {
        if (word == "LATLONG")
            return reader.Double(latitude) && reader.Double(longitude);
    }
    return false;
}

// Holds the elevation samples round the mission and turns latitude and longitude into mission
// metres. Open must have succeeded before Place or Elevation is called, because both use m_grid
// without a check.
class AreaGrid {
public:
    bool Open(const std::string& worldDir, double latitude, double longitude, std::string& error)
    {
        const std::string path = platform::JoinPath(worldDir, "VeltDEM.dem");
        DemDatabasePtr world(OpenDem(path));
        if (!world) {
            error = "cannot open " + path;
            return false;
        }
        // The database is open only for this call; the sampled grid is what stays for all later
        // lookups.
        m_grid = SampleDemGridAt(world.get(), latitude, longitude, kExtentKm, kExtentKm, kCells, kCells, false, nullptr);
        if (!m_grid) {
            error = "cannot sample the area";
            return false;
        }
        return true;
    }
    // Mission metres and the elevation at a point; false outside the area.
    bool Place(double latitude, double longitude, double& x, double& y, double& elevation) const
    {
        double gx = 0, gy = 0;
        if (!LatLonToDemGrid(m_grid.get(), latitude, longitude, &gx, &gy) || !DemGridValueAt(m_grid.get(), gx, gy, &elevation))
            return false;
        // The samples lie on both edges of the area, so there is one interval fewer than samples:
        // 600 across give 1111200 / 599, about 1855.1 m each.
        const double metresPerCellX = kExtentKm * 1000.0 / (m_grid->width - 1);
        const double metresPerCellY = kExtentKm * 1000.0 / (m_grid->height - 1);
        x = gx * metresPerCellX;
        // Grid rows count down while mission y counts up, so row 0 is at y = 1111200 and the last
        // row at y = 0.
        y = ((m_grid->height - 1) - gy) * metresPerCellY;
        return true;
    }
    // The elevation at mission metres; false outside the area.
    bool Elevation(double x, double y, double& elevation) const
    {
        // The inverse of the scaling in Place, row flip included. The two must change together, or
        // the chart would show its marks over the wrong water.
        const double gx = x / (kExtentKm * 1000.0 / (m_grid->width - 1));
        const double gy = (m_grid->height - 1) - y / (kExtentKm * 1000.0 / (m_grid->height - 1));
        if (gx < 0 || gy < 0 || gx > m_grid->width - 1 || gy > m_grid->height - 1)
            return false;
        return DemGridValueAt(m_grid.get(), gx, gy, &elevation);
    }

private:
    std::unique_ptr<DemGrid> m_grid;
};

// Replaces every @LAT,LON of a line by its metres; the number after it, on POS and waypoint
// lines, is the depth that must clear the bottom.
bool ConvertLine(std::string& line, const AreaGrid* grid, std::string& error)
{
    // A line whose first visible character is a semicolon passes unchanged, so an @ in it is
    // neither converted nor refused.
    const size_t first = line.find_first_not_of(" \t");
    if (first != std::string::npos && line[first] == ';')
        return true;
    std::string out;
    size_t pos = 0;
    const bool hasDepth = line.find("POS") != std::string::npos || line.find("WAYPOINT") != std::string::npos;
    while (true) {
        const size_t at = line.find('@', pos);
        if (at == std::string::npos) {
            out += line.substr(pos);
            break;
        }
        out += line.substr(pos, at - pos);
        // The missing grid matters only once an @ turns up, so a mission given wholly in metres
        // converts without any elevation data.
        if (!grid) {
            error = "a position @LAT,LON needs LATLONG first";
            return false;
        }
        char* end = nullptr;
        const double latitude = std::strtod(line.c_str() + at + 1, &end);
        if (*end != ',') {
            error = "expected @LAT,LON";
            return false;
        }
        const double longitude = std::strtod(end + 1, &end);
        // An offset into line, which stays untouched while the loop builds out; the pointers from
        // strtod would not survive a change to it.
        const size_t after = static_cast<size_t>(end - line.c_str());
        double x = 0, y = 0, elevation = 0;
        if (!grid->Place(latitude, longitude, x, y, elevation)) {
            error = "position outside the mission area";
            return false;
        }
        // An elevation of exactly 0 counts as land.
        if (elevation >= 0) {
            error = "position on land (" + std::to_string(elevation) + " m)";
            return false;
        }
        if (hasDepth) {
            char* depthEnd = nullptr;
            const double depth = std::strtod(line.c_str() + after, &depthEnd);
            // When no number follows, strtod leaves depthEnd at its start and the check is
            // skipped. For a depth of -50 the bottom must be at -70 or lower: -65 is refused,
            // since -65 > -70.
            if (depthEnd != line.c_str() + after && elevation > depth - kClearance) {
                char text[128];
                std::snprintf(text, sizeof text, "depth %.0f m is less than %.0f m above the bottom at %.1f m", depth, kClearance, elevation);
                error = text;
                return false;
            }
        }
        char metres[96];
        std::snprintf(metres, sizeof metres, "%.1f %.1f", x, y);
        out += metres;
        pos = after;
    }
    // Stored only after every position has passed, so a refused line keeps its source text.
    line = out;
    return true;
}

// The chart is the size of the selection's picture box, so it is shown as drawn. Its palette:
// water from shallow to deep, land from low to high, then the marks.
constexpr int32_t kChartSide = 145;
// Indices 0 to 99 are water, 100 to 119 land, 120 the grid lines and 249 to 252 the marks. Water
// must stay below kLandFirst, because the drawing tells water from land by index < kWaterShades.
constexpr uint8_t kWaterShades = 100, kLandFirst = 100, kLandShades = 20, kGridLine = 120, kOutline = 249, kPlayer = 250, kOwnSide = 251,
                  kOtherSide = 252;

// Packs red in the low byte, then green, then blue. Each part must be 0 to 255, or it would spill
// into its neighbours.
uint16_t Colour(int32_t r, int32_t g, int32_t b)
{
    return PaletteWordToColor(static_cast<uint32_t>(r) | static_cast<uint32_t>(g) << 8 | static_cast<uint32_t>(b) << 16, true);
}

// Adding 0.5 before the cut rounds to nearest, which holds for results that aren't negative: 130
// to 8 at 0.25 is 99.5 and gives 100.
int32_t Blend(int32_t from, int32_t to, double t) { return static_cast<int32_t>(from + (to - from) * t + 0.5); }

// Returns null when the bitmap can't be created or no object carries an entity. The grid must
// already be open.
std::unique_ptr<ScenarioBitmap> DrawChart(const ScenarioDocument& mission, const AreaGrid& grid)
{
    struct Mark {
        double x, y;
        uint8_t colour;
        int32_t radius;
    };
    std::vector<Mark> marks;
    // The bounds start inside out, so the first platform sets all four. Without platforms they
    // stay so, and the function returns before using them.
    double x0 = 1e30, y0 = 1e30, x1 = -1e30, y1 = -1e30;
    for (const ScenarioMapObject& o : mission.objects) {
        if (!o.entity)
            continue;
        const ScenarioEntity& e = *o.entity;
        const bool player = e.driveable != 0 || e.player;
        // The player test comes before the side, so the player's boat is never drawn in its side's
        // colour.
        marks.push_back({e.x, e.y, player ? kPlayer : e.alliance == mission.ownAlliance ? kOwnSide : kOtherSide, player ? 3 : 2});
        x0 = std::min(x0, e.x), y0 = std::min(y0, e.y), x1 = std::max(x1, e.x), y1 = std::max(y1, e.y);
    }
    auto chart = ScenarioBitmap::Create(kChartSide, kChartSide, 8);
    if (!chart || marks.empty())
        return nullptr;
    // A square round the platforms with room about them, at least 20 km across.
    const double span = std::max({20000.0, (x1 - x0) * 1.6, (y1 - y0) * 1.6});
    const double cx = (x0 + x1) / 2, cy = (y0 + y1) / 2, metresPerPixel = span / kChartSide;
    for (int32_t i = 0; i < kWaterShades; ++i) {
        const double t = i / double(kWaterShades - 1);
        chart->palette[i] = Colour(Blend(130, 8, t), Blend(200, 28, t), Blend(235, 92, t));
    }
    for (int32_t i = 0; i < kLandShades; ++i) {
        const double t = i / double(kLandShades - 1);
        chart->palette[kLandFirst + i] = Colour(Blend(80, 170, t), Blend(130, 150, t), Blend(60, 110, t));
    }
    chart->palette[kGridLine] = Colour(70, 110, 140);
    chart->palette[kOutline] = Colour(0, 0, 0);
    chart->palette[kPlayer] = Colour(255, 230, 0);
    chart->palette[kOwnSide] = Colour(250, 250, 250);
    chart->palette[kOtherSide] = Colour(230, 50, 40);
    // About five grid lines across, 1, 2 or 5 times a power of ten metres apart.
    const double rough = span / 5, power = std::pow(10.0, std::floor(std::log10(rough)));
    // Rounds down to the step: a span of 20000 m has rough 4000 and power 1000, the ratio 4 picks
    // 2, and the lines are 2000 m apart.
    const double gridStep = power * (rough / power < 2 ? 1 : rough / power < 5 ? 2 : 5);
    for (int32_t py = 0; py < kChartSide; ++py)
        for (int32_t px = 0; px < kChartSide; ++px) {
            // Samples at the pixel's centre, so column 72 of 145 falls exactly on cx. Rows run
            // down while y runs up, hence the minus for y below.
            const double x = cx + (px + 0.5 - kChartSide / 2.0) * metresPerPixel;
            const double y = cy - (py + 0.5 - kChartSide / 2.0) * metresPerPixel;
            double elevation = 0;
            // The square root spends more shades on shallow water: 750 m deep is a quarter of
            // 3000, its root is 0.5, and the index is 50. Anything deeper than 3000 m shares the
            // last shade. Land is linear and levels off at 1500 m.
            uint8_t index = 0;
            // Points beyond the sampled area are drawn as the deepest water.
            if (!grid.Elevation(x, y, elevation))
                index = kWaterShades - 1;
            else if (elevation < 0)
                index = static_cast<uint8_t>(std::lround((kWaterShades - 1) * std::sqrt(std::min(1.0, -elevation / 3000.0))));
            else
                index = static_cast<uint8_t>(kLandFirst + std::lround((kLandShades - 1) * std::min(1.0, elevation / 1500.0)));
            // A pixel is on a line when it and its neighbour to the left or above fall in
            // different grid squares. With a step of 2000 and 138 m pixels, x = 4050 is in square
            // 2 and 3912 in square 1, so it is drawn. Land keeps its own shade.
            if (index < kWaterShades && (std::floor(x / gridStep) != std::floor((x - metresPerPixel) / gridStep) ||
                                         std::floor(y / gridStep) != std::floor((y + metresPerPixel) / gridStep)))
                index = kGridLine;
            // Rows are pitch bytes apart, which need not equal the chart's width.
            chart->pixels[static_cast<size_t>(py) * chart->pitch + px] = index;
        }
    // The player's boat last, so it stays on top.
    std::stable_sort(marks.begin(), marks.end(), [](const Mark& a, const Mark& b) { return a.colour != kPlayer && b.colour == kPlayer; });
    for (const Mark& m : marks) {
        // The inverse of the pixel-to-metre step above, so a platform at the centre lands on pixel
        // 72, 72.
        const int32_t mx = static_cast<int32_t>(std::floor((m.x - cx) / metresPerPixel + kChartSide / 2.0));
        const int32_t my = static_cast<int32_t>(std::floor((cy - m.y) / metresPerPixel + kChartSide / 2.0));
        for (int32_t dy = -m.radius - 1; dy <= m.radius + 1; ++dy)
            for (int32_t dx = -m.radius - 1; dx <= m.radius + 1; ++dx) {
                const int32_t px = mx + dx, py = my + dy;
                if (px < 0 || py < 0 || px >= kChartSide || py >= kChartSide)
                    continue;
                // The loops reach one pixel past the radius, and that ring becomes the black
                // outline: radius 3 gives a 9 by 9 mark, radius 2 a 7 by 7 one.
                const bool edge = std::abs(dx) > m.radius || std::abs(dy) > m.radius;
                chart->pixels[static_cast<size_t>(py) * chart->pitch + px] = edge ? kOutline : m.colour;
            }
    }
    return chart;
}

} // namespace

// Returns 2 for a wrong command line, 1 for any other failure and 0 on success. The output is
// written last, so a refused position or a mission with errors leaves it untouched.
int main(int argc, char** argv)
{
    std::string worldDir = VELMORA_DEFAULT_WORLD_DIR;
    bool chart = false, usage = argc < 3;
    // A --world with no directory after it falls through to the usage message.
    for (int i = 3; i < argc && !usage; ++i) {
        if (std::strcmp(argv[i], "--world") == 0 && i + 1 < argc)
            worldDir = argv[++i];
        else if (std::strcmp(argv[i], "--chart") == 0)
            chart = true;
        else
            usage = true;
    }
    if (usage) {
        std::fprintf(stderr, "usage: missiongen SRC OUT [--world DIR] [--chart]\n");
        return 2;
    }
    const std::string source = argv[1];
    std::vector<uint8_t> bytes;
    if (!platform::ReadWholeFile(source, bytes, Scenario::kMaxFileBytes)) {
        std::fprintf(stderr, "missiongen: cannot read %s\n", source.c_str());
        return 1;
    }
    const std::string text(bytes.begin(), bytes.end());
    std::unique_ptr<AreaGrid> grid;
    double latitude = 0, longitude = 0;
    // The elevation data is opened only when a chart or an @ needs it. Without a usable LATLONG
    // the grid stays null, which ConvertLine or the chart step then reports.
    if ((chart || text.find('@') != std::string::npos) && FindLatLong(text, latitude, longitude)) {
        grid = std::make_unique<AreaGrid>();
        std::string error;
        if (!grid->Open(worldDir, latitude, longitude, error)) {
            std::fprintf(stderr, "missiongen: %s\n", error.c_str());
            return 1;
        }
    }
    std::vector<std::string> lines = SplitLines(text);
    std::string converted;
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string error;
        if (!ConvertLine(lines[i], grid.get(), error)) {
            std::fprintf(stderr, "%s:%zu: %s\n", source.c_str(), i + 1, error.c_str());
            return 1;
        }
        converted += lines[i];
        converted += '\n';
    }
    ScenarioDocument document;
    const bool loaded = document.LoadFromMemory(converted.data(), converted.size(), source.c_str(), false, false);
    for (const ScenarioReport& r : document.reports)
        std::fprintf(stderr, "%s: error %d %s\n", source.c_str(), r.id, r.argument.c_str());
    // Any report refuses the mission, even when the loader itself returned success.
    if (!loaded || !document.reports.empty())
        return 1;
    if (chart) {
        // Must follow the load, since the marks come from the document's objects.
        document.bitmap = grid ? DrawChart(document, *grid) : nullptr;
        if (!document.bitmap) {
            std::fprintf(stderr, "missiongen: %s: a chart needs LATLONG and a platform\n", source.c_str());
            return 1;
        }
    }
    if (!ScenarioWriter::Save(document, argv[2])) {
        std::fprintf(stderr, "missiongen: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
