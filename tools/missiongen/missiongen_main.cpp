// missiongen: writes a mission from our source form, in which a position may be given as
// @LAT,LON: it becomes metres on the grid the game builds around the mission's LATLONG. A
// position on land, or one less than 20 m above the bottom, is refused. The output is in the
// writer's form, packed for ".mup".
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
#include "Velmora/missions/ScenarioDocument.h"
#include "Velmora/missions/ScenarioTextReader.h"
#include "Velmora/missions/ScenarioWriter.h"

#ifndef VELMORA_DEFAULT_WORLD_DIR
#define VELMORA_DEFAULT_WORLD_DIR "build/sample/disc/world"
#endif

namespace {

// The area the game loads around a mission (size code 2): 1111.2 km each way, 600 x 600 cells.
constexpr double kExtentKm = 1111.2;
constexpr int32_t kCells = 600;
constexpr double kClearance = 20.0;

struct Failure {
    std::string message;
};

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
        const double metresPerCellX = kExtentKm * 1000.0 / (m_grid->width - 1);
        const double metresPerCellY = kExtentKm * 1000.0 / (m_grid->height - 1);
        x = gx * metresPerCellX;
        y = ((m_grid->height - 1) - gy) * metresPerCellY;
        return true;
    }

private:
    std::unique_ptr<DemGrid> m_grid;
};

// Replaces every @LAT,LON of a line by its metres; the number after it, on POS and waypoint
// lines, is the depth that must clear the bottom.
bool ConvertLine(std::string& line, const AreaGrid* grid, std::string& error)
{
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
        const size_t after = static_cast<size_t>(end - line.c_str());
        double x = 0, y = 0, elevation = 0;
        if (!grid->Place(latitude, longitude, x, y, elevation)) {
            error = "position outside the mission area";
            return false;
        }
        if (elevation >= 0) {
            error = "position on land (" + std::to_string(elevation) + " m)";
            return false;
        }
        if (hasDepth) {
            char* depthEnd = nullptr;
            const double depth = std::strtod(line.c_str() + after, &depthEnd);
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
    line = out;
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3 && !(argc == 5 && std::strcmp(argv[3], "--world") == 0)) {
        std::fprintf(stderr, "usage: missiongen SRC OUT [--world DIR]\n");
        return 2;
    }
    const std::string source = argv[1];
    const std::string worldDir = argc == 5 ? argv[4] : VELMORA_DEFAULT_WORLD_DIR;
    std::vector<uint8_t> bytes;
    if (!platform::ReadWholeFile(source, bytes, Scenario::kMaxFileBytes)) {
        std::fprintf(stderr, "missiongen: cannot read %s\n", source.c_str());
        return 1;
    }
    const std::string text(bytes.begin(), bytes.end());
    std::unique_ptr<AreaGrid> grid;
    double latitude = 0, longitude = 0;
    if (text.find('@') != std::string::npos && FindLatLong(text, latitude, longitude)) {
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
    if (!loaded || !document.reports.empty())
        return 1;
    if (!ScenarioWriter::Save(document, argv[2])) {
        std::fprintf(stderr, "missiongen: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
