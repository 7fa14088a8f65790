// Our generated world: a coarse whole-world layer with finer mission areas, written as the
// elevation, terrain-type and monthly ice databases plus the prebuilt grids of the sample install.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct WorldContinent {
    std::string name;
    double latitude = 0, longitude = 0;
    double halfLatitude = 1, halfLongitude = 1;
    double peak = 500;
};

// A mission area in whole degrees; its cells carry full detail.
struct WorldArea {
    std::string name;
    int north = 0, west = 0, south = 0, east = 0;
    int islands = 0;
    int seamounts = 0;
};

struct WorldDescription {
    uint32_t seed = 1;
    std::vector<WorldContinent> continents;
    std::vector<WorldArea> areas;
    double iceNorthOf = 60;     // no ice south of this latitude
    double iceWinterEdge = 68;  // the ice edge in March
    double iceSummerEdge = 80;  // the ice edge in September
    double icePack = 100;       // the greatest concentration, percent: below 100 the pack keeps its leads
};

// Lines of "seed", "continent", "area" and "icecap" (see content/world/world.txt); false with
// a message naming the line for anything else.
bool ParseWorldDescription(std::string_view text, WorldDescription& world, std::string* error);

class WorldModel {
public:
    explicit WorldModel(const WorldDescription& world);

    // The detailed terrain of a mission area (also defined outside one).
    double DetailedElevation(double latitude, double longitude) const;
    // The smooth large-scale terrain the coarse layer is made of.
    double BaseElevation(double latitude, double longitude) const;
    // One value for a whole coarse cell (band 0..179, column 0..359), rounded to steps that
    // let equal cells share their record.
    int16_t CoarseValue(int band, int column) const;
    // The area index of a cell, or -1 for a coarse cell.
    int AreaOf(int band, int column) const;
    // What the elevation database holds there: detail in areas, the coarse value elsewhere.
    double SurfaceElevation(double latitude, double longitude) const;
    // Terrain type code 1..8 (8 is water).
    int16_t TerrainType(double latitude, double longitude, double elevation) const;
    // Sea-ice concentration in percent for a month 1..12.
    int16_t IceConcentration(double latitude, double longitude, int month, double elevation) const;
    double IceEdge(int month) const;

    const WorldDescription& Description() const { return m_world; }

private:
    struct Bump {
        double latitude, longitude, radius, peak;
    };
    double Noise(double latitude, double longitude, double spacing, uint32_t salt) const;
    double ContinentElevation(double latitude, double longitude, double ocean) const;

    WorldDescription m_world;
    std::vector<std::vector<Bump>> m_bumps; // per area: islands and seamounts
};

// Samples per degree of longitude for a band, so that samples are about square on the ground.
uint8_t ColumnsForBand(int band, int rowsPerDegree, int minimum);

// Writes every file of the world into folder; false with a message on the first failure.
bool MakeWorld(const WorldDescription& world, const std::string& folder, std::string* error);
// The names MakeWorld writes, in the order it writes them.
std::vector<std::string> WorldFileNames();
