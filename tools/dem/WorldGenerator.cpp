// Generation of our world: terrain model, the four kinds of database and the prebuilt grids.
#include "tools/dem/WorldGenerator.h"

#include "Velmora/media/dem/DemCoding.h"
#include "Velmora/media/dem/DemDatabase.h"
#include "Velmora/media/dem/DemGrid.h"

#include "platform/Paths.h"
#include "platform/Rand15.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>

namespace {

// Turns a text description of a world into elevation, terrain type and sea ice databases and the
// grids cut from them. ParseWorldDescription fills the description, WorldModel computes values for
// a position from it, and MakeWorld feeds these cell by cell through callbacks to WriteDatabase.
// The model draws on hashes and seeded random numbers only, so the same description gives the same
// values each time; WriteDatabase relies on this when it asks for cells twice. The grids come last
// because they are sampled from the finished databases.
constexpr double kDegrees = 3.14159265358979323846 / 180.0;
// Two arc-minutes: fine enough for the loaded areas, which add their own fractal detail.
constexpr int kDemRows = 30;
// Six rows per degree put the ice samples ten arc-minutes apart.
constexpr int kIceRows = 6;
// The prebuilt area: as large as the game's largest mission area.
constexpr double kPrebuiltExtentKm = 1111.2;
// 1111.2 km over 600 steps is 1.852 km, one nautical mile, per step; the 120 steps of the ice
// grids are 9.26 km each.
constexpr int kPrebuiltSize = 600;
constexpr int kPrebuiltIceSize = 120;

// The tokens are views into line, so they are valid only as long as the text behind it. Carriage
// returns count as blanks, which lets files with CRLF line ends parse the same way.
std::vector<std::string_view> Tokens(std::string_view line)
{
    std::vector<std::string_view> out;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r'))
            ++i;
        size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r')
            ++i;
        if (i > start)
            out.push_back(line.substr(start, i - start));
    }
    return out;
}

// The whole token must be used up, so "12x" fails. from_chars also reads "inf" and "nan", hence
// the isfinite test.
bool Number(std::string_view s, double& out)
{
    auto r = std::from_chars(s.data(), s.data() + s.size(), out);
    return r.ec == std::errc() && r.ptr == s.data() + s.size() && std::isfinite(out);
}

// out may already hold a value when the range test fails, so callers must go by the result. "90.5"
// fails because parsing stops at the point.
bool Whole(std::string_view s, int& out, int lo, int hi)
{
    auto r = std::from_chars(s.data(), s.data() + s.size(), out);
    return r.ec == std::errc() && r.ptr == s.data() + s.size() && out >= lo && out <= hi;
}

// x is mixed in before y is added, so swapping the two gives another value. Everything is
// unsigned, where overflow wraps by definition. A change to any step here changes every generated
// world.
uint32_t Hash(int32_t x, int32_t y, uint32_t seed)
{
    uint32_t h = seed ^ 0x9E3779B9u;
    h ^= static_cast<uint32_t>(x) * 0x27D4EB2Du;
    h = (h ^ (h >> 15)) * 0x85EBCA6Bu;
    h ^= static_cast<uint32_t>(y) * 0x165667B1u;
    h = (h ^ (h >> 13)) * 0xC2B2AE35u;
    return h ^ (h >> 16);
}

// The result is from -180 up to but not including 180: 190 gives -170, -190 gives 170 and 180
// gives -180. fmod keeps the sign of its input, hence the correction for negatives.
double Wrap180(double degrees)
{
    double d = std::fmod(degrees + 180.0, 360.0);
    if (d < 0)
        d += 360.0;
    return d - 180.0;
}

// Goes from 0 to 1 with no slope at either end, so neighbouring noise squares join without a
// crease. t must lie in 0 to 1.
double Smooth(double t) { return t * t * (3 - 2 * t); }

// The clamp also keeps the rounded value inside int16_t.
int16_t ToSample(double v) { return static_cast<int16_t>(std::lround(std::clamp(v, -11000.0, 9000.0))); }

// Columns run east from the zero meridian: 0 to 179 are their own western edge, 180 is -180 and
// 359 is -1.
int WestOf(int column) { return column < 180 ? column : column - 360; }

} // namespace

// Clears world first, then fills it line by line, so after a failure it holds whatever was read
// before the bad line. Continents and areas add up, while a later seed or icecap line replaces an
// earlier one.
bool ParseWorldDescription(std::string_view text, WorldDescription& world, std::string* error)
{
    world = WorldDescription();
    int lineNumber = 0;
    auto fail = [&](const char* what) {
        if (error)
            *error = "line " + std::to_string(lineNumber) + ": " + what;
        return false;
    };
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        ++lineNumber;
        // Without a '#' find returns npos, and substr then keeps the whole line.
        line = line.substr(0, line.find('#'));
        std::vector<std::string_view> t = Tokens(line);
        if (t.empty())
            continue;
        if (t[0] == "seed") {
            double seed;
            // The bound is the largest uint32_t, so the cast below stays in range. A fraction is
            // accepted and dropped: 7.9 becomes 7.
            if (t.size() != 2 || !Number(t[1], seed) || seed < 0 || seed > 4294967295.0)
                return fail("seed VALUE");
            world.seed = static_cast<uint32_t>(seed);
        } else if (t[0] == "continent") {
            WorldContinent c;
            if (t.size() != 7 || !Number(t[2], c.latitude) || !Number(t[3], c.longitude) ||
                !Number(t[4], c.halfLatitude) || !Number(t[5], c.halfLongitude) || !Number(t[6], c.peak))
                return fail("continent NAME LAT LON HALF_LAT HALF_LON PEAK");
            if (std::fabs(c.latitude) > 90 || c.halfLatitude <= 0 || c.halfLongitude <= 0 || c.peak < 1 ||
                c.peak > 8000)
                return fail("continent out of range");
            c.name = std::string(t[1]);
            world.continents.push_back(c);
        } else if (t[0] == "area") {
            WorldArea a;
            if (t.size() != 8 || !Whole(t[2], a.north, -89, 90) || !Whole(t[3], a.west, -180, 179) ||
                !Whole(t[4], a.south, -90, 89) || !Whole(t[5], a.east, -179, 180) || !Whole(t[6], a.islands, 0, 200) ||
                !Whole(t[7], a.seamounts, 0, 200))
                return fail("area NAME NORTH WEST SOUTH EAST ISLANDS SEAMOUNTS (whole degrees)");
            // East must be greater than west, so an area can't cross the 180th meridian: 170 to
            // -170 is refused.
            if (a.north <= a.south || a.east <= a.west)
                return fail("area with no extent");
            a.name = std::string(t[1]);
            world.areas.push_back(a);
        } else if (t[0] == "icecap") {
            // Set before parsing, so a line without PACK means 100 even after an earlier line gave
            // another value.
            world.icePack = 100;
            if ((t.size() != 4 && t.size() != 5) || !Number(t[1], world.iceNorthOf) || !Number(t[2], world.iceWinterEdge) ||
                !Number(t[3], world.iceSummerEdge) || (t.size() == 5 && !Number(t[4], world.icePack)))
                return fail("icecap NORTH_OF WINTER_EDGE SUMMER_EDGE [PACK]");
            // Edges beyond the pole would overflow the seasonal swing into infinities.
            if (world.iceNorthOf < 0 || world.iceNorthOf > 89 || world.iceWinterEdge > world.iceSummerEdge ||
                world.iceWinterEdge < -90 || world.iceSummerEdge > 90 || !(world.icePack >= 1 && world.icePack <= 100))
                return fail("icecap out of range");
        } else {
            return fail("unknown entry");
        }
    }
    if (world.continents.size() > 64 || world.areas.size() > 64) {
        lineNumber = 0;
        return fail("at most 64 continents and 64 areas");
    }
    return true;
}

// Scatters islands and seamounts over each area. Every area has its own generator, seeded from the
// world seed and its index, so changing the counts of one leaves the others alone. m_bumps[i]
// belongs to areas[i], which DetailedElevation depends on. The order of the uniform() calls is
// part of the result.
WorldModel::WorldModel(const WorldDescription& world) : m_world(world)
{
    for (size_t i = 0; i < m_world.areas.size(); ++i) {
        const WorldArea& a = m_world.areas[i];
        platform::Rand15 random(m_world.seed ^ static_cast<uint32_t>(0x5151 * (i + 1)));
        auto uniform = [&] { return random.Next() / 32767.0; };
        std::vector<Bump> bumps;
        // Taking off one degree here and adding 0.5 below keeps centres half a degree inside the
        // area. For south 10 and north 12 they fall between 10.5 and 11.5; an area one degree high
        // puts them all on its middle line.
        double height = a.north - a.south - 1.0;
        double width = a.east - a.west - 1.0;
        for (int k = 0; k < a.islands + a.seamounts; ++k) {
            Bump b;
            b.latitude = a.south + 0.5 + uniform() * height;
            b.longitude = a.west + 0.5 + uniform() * width;
            bool island = k < a.islands;
            b.radius = island ? 0.06 + 0.24 * uniform() : 0.15 + 0.25 * uniform();
            // Islands rise 40 to 440 m above the sea, while seamounts stop 150 to 650 m below it.
            b.peak = island ? 40 + 400 * uniform() : -(150 + 500 * uniform());
            bumps.push_back(b);
        }
        m_bumps.push_back(std::move(bumps));
    }
}

// Blends hashed values at the four corners of a square of spacing degrees, giving a result from -1
// to 1. Each salt gives an independent layer, so two uses that must not resemble each other need
// different salts.
double WorldModel::Noise(double latitude, double longitude, double spacing, uint32_t salt) const
{
    double x = (Wrap180(longitude) + 180.0) / spacing;
    double y = (latitude + 90.0) / spacing;
    // Number of lattice columns around the globe: spacing 9 gives 40, and column 40 is then column
    // 0 again, so both sides of the 180th meridian use the same corner values.
    int period = std::max(1, static_cast<int>(std::lround(360.0 / spacing)));
    double x0 = std::floor(x), y0 = std::floor(y);
    double fx = Smooth(x - x0), fy = Smooth(y - y0);
    int ix = static_cast<int>(x0), iy = static_cast<int>(y0);
    auto lattice = [&](int i, int j) {
        int wrapped = ((i % period) + period) % period;
        // The low 16 bits map to the range evenly: 0 gives -1 and 65535 gives exactly 1.
        return (Hash(wrapped, j, m_world.seed * 31u + salt) & 0xFFFF) / 32767.5 - 1.0;
    };
    double a = lattice(ix, iy) + (lattice(ix + 1, iy) - lattice(ix, iy)) * fx;
    double b = lattice(ix, iy + 1) + (lattice(ix + 1, iy + 1) - lattice(ix, iy + 1)) * fx;
    return a + (b - a) * fy;
}

// Gives each continent a profile over its distance and keeps the highest, so overlapping
// continents merge and none can dig below the ocean floor passed in.
double WorldModel::ContinentElevation(double latitude, double longitude, double ocean) const
{
    double best = ocean;
    for (const WorldContinent& c : m_world.continents) {
        double dy = (latitude - c.latitude) / c.halfLatitude;
        double dx = Wrap180(longitude - c.longitude) / c.halfLongitude;
        // Noise moves q by at most 0.15, so anything skipped here would have q above 2.3 and be
        // plain ocean anyway. The test only saves the noise calls.
        if (std::fabs(dy) > 2.5 || std::fabs(dx) > 2.5)
            continue;
        double q = std::sqrt(dx * dx + dy * dy) + 0.10 * Noise(latitude, longitude, 1.5, 3) +
                   0.05 * Noise(latitude, longitude, 0.5, 4);
        // q is the distance as a share of the half extents, with the coast at 1. Inland the ground
        // climbs from 4 m; from 1 to 1.2 a shelf falls from -15 to -180 m, so q 1.1 is -97.5; up
        // to 1.55 a smooth slope leads down to the ocean floor.
        double v;
        if (q < 1.0)
            v = 4 + c.peak * std::pow(1.0 - q, 0.8) * (0.75 + 0.25 * Noise(latitude, longitude, 2.0, 5));
        else if (q < 1.2)
            v = -15 - (q - 1.0) / 0.2 * 165;
        else if (q < 1.55)
            v = -180 + (ocean + 180) * Smooth((q - 1.2) / 0.35);
        else
            v = ocean;
        best = std::max(best, v);
    }
    return best;
}

double WorldModel::BaseElevation(double latitude, double longitude) const
{
    // The two layers add at most 700 m either way, so the open floor lies between -5000 and -3600
    // m.
    double ocean = -4300 + 450 * Noise(latitude, longitude, 9.0, 1) + 250 * Noise(latitude, longitude, 3.0, 2);
    return ContinentElevation(latitude, longitude, ocean);
}

double WorldModel::DetailedElevation(double latitude, double longitude) const
{
    double base = BaseElevation(latitude, longitude);
    double e;
    if (base < 0) {
        // Roughness grows with depth: 10 m at the surface, 22 m at -1000, and 60 m from about
        // -4167 downwards. This keeps shallow water from being broken up by the fine noise.
        double amplitude = std::min(60.0, 10.0 - base * 0.012);
        e = base + amplitude * (Noise(latitude, longitude, 0.25, 6) + 0.5 * Noise(latitude, longitude, 0.07, 7));
    } else {
        e = base + 60 * Noise(latitude, longitude, 0.3, 8) + 25 * Noise(latitude, longitude, 0.08, 9);
    }
    // A degree of longitude shortens towards the poles, to half at latitude 60. Scaling by it
    // keeps the bumps round on the ground.
    double shrink = std::cos(latitude * kDegrees);
    for (size_t i = 0; i < m_bumps.size(); ++i) {
        const WorldArea& a = m_world.areas[i];
        if (latitude > a.north + 1 || latitude < a.south - 1)
            continue;
        for (const Bump& b : m_bumps[i]) {
            double dy = latitude - b.latitude;
            double dx = Wrap180(longitude - b.longitude) * shrink;
            // Flanks reach down to the surrounding floor, wider in deep water.
            double reach = b.radius * (1 + std::max(0.0, -e) / 1200.0);
            // d2 is 0 at the centre and 1 at the foot, where the bump meets the floor without a
            // step. With peak 200, floor -1000 and d2 0.25 the result is -100. Taking the maximum
            // means a bump never lowers ground that is already higher. e carries over, so later
            // bumps build on earlier ones.
            double d2 = (dx * dx + dy * dy) / (reach * reach);
            if (d2 < 1)
                e = std::max(e, b.peak + (e - b.peak) * d2);
        }
    }
    return e;
}

// One height stands for the whole one-degree cell, taken at its centre. -1234 uses step 100 and
// becomes -1200; -4310 uses step 250 and becomes -4250.
int16_t WorldModel::CoarseValue(int band, int column) const
{
    double v = BaseElevation(89.5 - band, WestOf(column) + 0.5);
    // Few distinct values, so that equal cells of a band share one record.
    double step = v > -600 ? 50.0 : v > -2500 ? 100.0 : 250.0;
    return ToSample(std::round(v / step) * step);
}

// Areas have whole-degree edges, so a cell is either entirely inside or not in the area at all.
// Where areas overlap, the first one listed wins. Band 44, column 350 is the cell from 45 to 46
// north and -10 to -9 east.
int WorldModel::AreaOf(int band, int column) const
{
    int north = 90 - band, south = 89 - band, west = WestOf(column), east = west + 1;
    for (size_t i = 0; i < m_world.areas.size(); ++i) {
        const WorldArea& a = m_world.areas[i];
        if (south >= a.south && north <= a.north && west >= a.west && east <= a.east)
            return static_cast<int>(i);
    }
    return -1;
}

// Makes the same choice between detail and coarse value as the elevation database does per cell,
// so the ice is laid over the same coastlines.
double WorldModel::SurfaceElevation(double latitude, double longitude) const
{
    // Latitude -90 would give band 180, one past the last, so it is clamped into 179. The column
    // clamp does the same for a tiny negative longitude that rounds up to 360.
    int band = std::clamp(static_cast<int>(90.0 - latitude), 0, 179);
    double wrapped = std::fmod(longitude, 360.0);
    if (wrapped < 0)
        wrapped += 360.0;
    int column = std::clamp(static_cast<int>(wrapped), 0, 359);
    if (AreaOf(band, column) >= 0)
        return ToSample(DetailedElevation(latitude, longitude));
    return CoarseValue(band, column);
}

// The order of the tests decides: ground 1000 m high gives 5 at latitude 70 but 3 at latitude 20.
// Noise only matters for what is left, heights from 12 to 900 m outside the earlier latitude
// limits.
int16_t WorldModel::TerrainType(double latitude, double longitude, double elevation) const
{
    if (elevation <= 0)
        return 8;
    if (latitude >= 66 || latitude <= -60)
        return 5;
    if (elevation > 900)
        return 3;
    if (elevation < 12)
        return 7;
    if (std::fabs(latitude) < 33)
        return 4;
    double n = Noise(latitude, longitude, 0.5, 10);
    return n > 0.3 ? 6 : n < -0.55 ? 1 : 2;
}

// A cosine over twelve months with its southernmost point in month 3 and its northernmost in month
// 9. With a winter edge of 60 and a summer edge of 80, month 3 gives 60, month 6 gives 70 and
// month 9 gives 80.
double WorldModel::IceEdge(int month) const
{
    double mid = (m_world.iceWinterEdge + m_world.iceSummerEdge) / 2;
    double amplitude = (m_world.iceSummerEdge - m_world.iceWinterEdge) / 2;
    return mid - amplitude * std::cos(2 * 3.14159265358979323846 * (month - 3) / 12.0);
}

int16_t WorldModel::IceConcentration(double latitude, double longitude, int month, double elevation) const
{
    if (elevation >= 0 || latitude < m_world.iceNorthOf)
        return 0;
    // Concentration climbs 35 per degree north of the edge, so without noise it is 35 one degree
    // in and reaches 100 after almost three. The noise shifts it by up to 45, which frays the edge
    // and can put ice a little south of it.
    double c = (latitude - IceEdge(month)) * 35 + 30 * Noise(latitude, longitude, 0.8, 11) +
               15 * Noise(latitude, longitude, 0.25, 12);
    return static_cast<int16_t>(std::lround(std::clamp(c, 0.0, m_world.icePack)));
}

// Thins the columns towards the poles so that samples stay about equally far apart on the ground.
// With 30 rows, band 89 gets 30 columns, band 30 gets 15, and band 0 would round to 0 and gets the
// minimum. minimum must not exceed rowsPerDegree, or the clamp has no valid range.
uint8_t ColumnsForBand(int band, int rowsPerDegree, int minimum)
{
    double c = std::round(rowsPerDegree * std::cos((89.5 - band) * kDegrees));
    return static_cast<uint8_t>(std::clamp(static_cast<int>(c), minimum, std::min(rowsPerDegree, 255)));
}

namespace {

// Fills the samples of one cell; false when the cell is not written.
using CellSource = std::function<bool(int band, int column, std::vector<int16_t>& samples)>;

// With Huffman coding on, source is called for every cell twice, once to count bytes and once to
// write, and must answer alike both times or the code won't fit the data. The header is a copy, so
// the counts don't reach the caller.
bool WriteDatabase(const std::string& path, DemHeader header, const CellSource& source, std::string* error)
{
    auto fail = [&](const std::string& what) {
        if (error)
            *error = path + ": " + what;
        return false;
    };
    std::vector<int16_t> samples;
    if (header.huffman) {
        // The code comes from the byte counts of the difference form of every cell.
        header.frequencies = {};
        std::vector<uint8_t> coded, scratch;
        // Counting uses the header's own delta setting, since the frequencies must describe the
        // bytes that the second pass will code. No code exists yet, hence the null pointer passed
        // below.
        DemCellForm plain{false, header.delta != 0};
        for (int band = 0; band < kDemBands; ++band)
            for (int column = 0; column < kDemColumns; ++column) {
                if (!source(band, column, samples))
                    continue;
                if (!EncodeDemCell(plain, nullptr, samples.data(), header.rows, header.columns[band], coded, scratch))
                    return fail("a cell can't be coded");
                for (uint8_t b : coded)
                    ++header.frequencies[b];
            }
    }
    DemDatabase* db = CreateDemFile(path, header);
    if (!db)
        return fail("can't be created");
    for (int band = 0; band < kDemBands; ++band)
        for (int column = 0; column < kDemColumns; ++column) {
            if (!source(band, column, samples))
                continue;
            if (!WriteDemCell(db, 89.5 - band, WestOf(column) + 0.5, samples)) {
                CloseDem(db);
                return fail("cell " + std::to_string(band) + "/" + std::to_string(column) + " can't be written");
            }
        }
    // Closing can fail as well, so its result decides whether the database counts as written.
    if (!CloseDem(db))
        return fail("tables can't be written");
    return true;
}

DemHeader LayerHeader(const char* name, int rows, int minimumColumns)
{
    DemHeader h;
    h.name = name;
    h.rows = static_cast<uint8_t>(rows);
    for (int band = 0; band < kDemBands; ++band)
        h.columns[band] = ColumnsForBand(band, rows, minimumColumns);
    return h;
}

// Sample positions of a cell in the order of the file.
template <typename Fn>
void ForEachSample(const DemHeader& h, int band, int column, Fn fn)
{
    // Rows run from north to south and columns from west to east, with index k * columns + j. The
    // header's offsets shift each position within its step, so samples must be computed with the
    // header they are written with.
    int columns = h.columns[band];
    for (int k = 0; k < h.rows; ++k)
        for (int j = 0; j < columns; ++j)
            fn(k * columns + j, 90.0 - band - (k + h.latitudeOffset) / h.rows,
               WestOf(column) + (j + h.longitudeOffset) / columns);
}

std::string IceName(int month)
{
    char name[32];
    std::snprintf(name, sizeof name, "VeltICD%02d.dem", month);
    return name;
}

std::string IceGridName(int month)
{
    char name[32];
    std::snprintf(name, sizeof name, "IceWorld%02d.dgd", month);
    return name;
}

} // namespace

// Lists the 27 files in the order MakeWorld writes them. The monthly names come from shared
// helpers, but the three fixed names are spelled out in both places and must be changed together.
std::vector<std::string> WorldFileNames()
{
    std::vector<std::string> names = {"VeltDEM.dem", "TerrainTypes.dem"};
    for (int month = 1; month <= 12; ++month)
        names.push_back(IceName(month));
    names.push_back("DemWorld.dgd");
    for (int month = 1; month <= 12; ++month)
        names.push_back(IceGridName(month));
    return names;
}

// Stops at the first failure and leaves the files already finished in the folder.
bool MakeWorld(const WorldDescription& world, const std::string& folder, std::string* error)
{
    if (!platform::MakeFolders(folder)) {
        if (error)
            *error = folder + ": can't be made";
        return false;
    }
    std::string root = platform::ResolvePathForWrite(folder);
    auto at = [&](const std::string& name) { return platform::JoinPath(root, name); };
    WorldModel model(world);

    // Elevation: detail in the areas (kept for the terrain types), one value elsewhere.
    DemHeader dem = LayerHeader("Velmora world elevation", kDemRows, 3);
    dem.huffman = 1;
    // Filled on first request and kept until the end, because each detailed cell is needed by both
    // passes over the elevation and again by the terrain types.
    std::map<int, std::vector<int16_t>> detail;
    auto detailed = [&](int band, int column) -> const std::vector<int16_t>& {
        // References into a std::map stay valid when other cells are added, so handing one out is
        // sound.
        auto& cell = detail[band * kDemColumns + column];
        if (cell.empty()) {
            cell.resize(static_cast<size_t>(dem.rows) * dem.columns[band]);
            ForEachSample(dem, band, column, [&](size_t i, double latitude, double longitude) {
                cell[i] = ToSample(model.DetailedElevation(latitude, longitude));
            });
        }
        return cell;
    };
    auto elevation = [&](int band, int column, std::vector<int16_t>& samples) {
        if (model.AreaOf(band, column) >= 0)
            samples = detailed(band, column);
        else
            samples.assign(static_cast<size_t>(dem.rows) * dem.columns[band], model.CoarseValue(band, column));
        return true;
    };
    if (!WriteDatabase(at("VeltDEM.dem"), dem, elevation, error))
        return false;

    // Copied from the elevation header so that rows, columns and offsets agree; typeCells pairs
    // e[i] with samples[i] and would mix up positions otherwise.
    DemHeader types = dem;
    types.name = "Velmora terrain types";
    types.samplingMode = 1;
    auto typeCells = [&](int band, int column, std::vector<int16_t>& samples) {
        if (model.AreaOf(band, column) >= 0) {
            const std::vector<int16_t>& e = detailed(band, column);
            samples.resize(e.size());
            ForEachSample(types, band, column, [&](size_t i, double latitude, double longitude) {
                samples[i] = model.TerrainType(latitude, longitude, e[i]);
            });
        } else {
            int16_t v = model.CoarseValue(band, column);
            samples.assign(static_cast<size_t>(types.rows) * types.columns[band],
                           model.TerrainType(89.5 - band, WestOf(column) + 0.5, v));
        }
        return true;
    };
    if (!WriteDatabase(at("TerrainTypes.dem"), types, typeCells, error))
        return false;

    // Sea ice by month, north of the ice limit only; cells without ice are left out.
    DemHeader ice = LayerHeader("", kIceRows, 1);
    // Bands count down from the pole, so a limit of 60 gives 30 bands and 62.5 gives 28, the last
    // one only partly north of the limit. IceConcentration returns 0 for the samples south of it.
    int iceBands = std::clamp(static_cast<int>(std::ceil(90.0 - world.iceNorthOf)), 0, kDemBands);
    // Elevation doesn't depend on the month, so it is computed once here and used for all twelve
    // databases.
    std::map<int, std::vector<double>> iceElevation;
    for (int band = 0; band < iceBands; ++band)
        for (int column = 0; column < kDemColumns; ++column) {
            auto& e = iceElevation[band * kDemColumns + column];
            e.resize(static_cast<size_t>(ice.rows) * ice.columns[band]);
            ForEachSample(ice, band, column, [&](size_t i, double latitude, double longitude) {
                e[i] = model.SurfaceElevation(latitude, longitude);
            });
        }
    for (int month = 1; month <= 12; ++month) {
        char name[64];
        std::snprintf(name, sizeof name, "Velmora sea ice, month %d", month);
        ice.name = name;
        auto iceCells = [&](int band, int column, std::vector<int16_t>& samples) {
            if (band >= iceBands)
                return false;
            // Every band below iceBands was filled above, so this lookup finds an existing entry
            // and never an empty one.
            const std::vector<double>& e = iceElevation[band * kDemColumns + column];
            samples.resize(e.size());
            bool any = false;
            ForEachSample(ice, band, column, [&](size_t i, double latitude, double longitude) {
                samples[i] = model.IceConcentration(latitude, longitude, month, e[i]);
                any = any || samples[i] != 0;
            });
            return any;
        };
        if (!WriteDatabase(at(IceName(month)), ice, iceCells, error))
            return false;
    }

    // The prebuilt area: around the first mission area within the ice limit, else the first one.
    double centreLatitude = 0, centreLongitude = 0;
    // An area counts as icy when its middle latitude reaches the ice limit, so the monthly ice
    // grids cover water that can freeze. With no areas at all the centre stays at 0, 0.
    auto icy = std::find_if(world.areas.begin(), world.areas.end(),
                            [&](const WorldArea& a) { return (a.north + a.south) / 2.0 >= world.iceNorthOf; });
    if (icy == world.areas.end())
        icy = world.areas.begin();
    if (icy != world.areas.end()) {
        centreLatitude = (icy->north + icy->south) / 2.0;
        centreLongitude = (icy->west + icy->east) / 2.0;
    }
    // Reads a database back from disk, so it may only run after WriteDatabase has closed that
    // file. A failed open yields a null grid and shares the error path with a failed save.
    auto sampleInto = [&](const std::string& databaseName, const std::string& gridName, int size) {
        DemDatabasePtr db(OpenDem(at(databaseName)));
        auto grid = db ? SampleDemGridAt(db.get(), centreLatitude, centreLongitude, kPrebuiltExtentKm,
                                         kPrebuiltExtentKm, size, size, true, nullptr)
                       : nullptr;
        if (!grid || !SaveDemGridFile(at(gridName), grid.get())) {
            if (error)
                *error = at(gridName) + ": can't be made";
            return false;
        }
        return true;
    };
    if (!sampleInto("VeltDEM.dem", "DemWorld.dgd", kPrebuiltSize))
        return false;
    for (int month = 1; month <= 12; ++month)
        if (!sampleInto(IceName(month), IceGridName(month), kPrebuiltIceSize))
            return false;
    return true;
}
