// Snapshots of the sonar stations in a headless game: the dumped screen, and the true bearings of
// the sonar mission's platforms from the game's report lines.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "dibutils/dibUtils.h"
#include "platform/FileIO.h"

struct SonarShot {
    DibPicture picture;
    // The bytes are R, G, B.
    int Red(int x, int y) const { return picture.pixels[static_cast<size_t>(y) * picture.pitch + 4 * static_cast<size_t>(x)]; }
    int Green(int x, int y) const { return picture.pixels[static_cast<size_t>(y) * picture.pitch + 4 * static_cast<size_t>(x) + 1]; }
    int Sum(int x, int y) const
    {
        const size_t at = static_cast<size_t>(y) * picture.pitch + 4 * static_cast<size_t>(x);
        return picture.pixels[at] + picture.pixels[at + 1] + picture.pixels[at + 2];
    }
};

inline SonarShot LoadSonarShot(const std::string& path)
{
    SonarShot s;
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(platform::ReadWholeFile(path, bytes, size_t(8) << 20)) << path;
    const GxServices services;
    EXPECT_TRUE(DecodeBmp(services, bytes.data(), bytes.size(), path.c_str(), kPixelMode32, s.picture)) << path;
    return s;
}

// Where each named platform stands (x east, y north, metres) in the report lines at time t.
inline std::map<std::string, std::pair<double, double>> SonarPlacesAt(const std::string& report, const char* t)
{
    std::map<std::string, std::pair<double, double>> where;
    std::istringstream in(report);
    std::string line;
    while (std::getline(in, line)) {
        if (line.compare(0, std::strlen(t) + 1, std::string(t) + " ") != 0)
            continue;
        std::istringstream words(line);
        double time, x, y, z, heading, knots;
        int id, record, side;
        words >> time >> id >> record >> side >> x >> y >> z >> heading >> knots;
        const size_t q = line.find('"');
        where[line.substr(q + 1, line.rfind('"') - q - 1)] = {x, y};
    }
    return where;
}

// True bearings from the own ship (id 1) of each named platform in the report lines at time t.
inline std::map<std::string, double> SonarBearingsAt(const std::string& report, const char* t)
{
    auto where = SonarPlacesAt(report, t);
    std::map<std::string, double> bearings;
    const auto own = where["Haldor"];
    for (const auto& [name, p] : where)
        if (name != "Haldor")
            bearings[name] = std::fmod(std::atan2(p.first - own.first, p.second - own.second) * 180 / M_PI + 360, 360);
    return bearings;
}

// True horizontal ranges in metres from the own ship of each named platform at time t.
inline std::map<std::string, double> SonarRangesAt(const std::string& report, const char* t)
{
    auto where = SonarPlacesAt(report, t);
    std::map<std::string, double> ranges;
    const auto own = where["Haldor"];
    for (const auto& [name, p] : where)
        if (name != "Haldor")
            ranges[name] = std::hypot(p.first - own.first, p.second - own.second);
    return ranges;
}

