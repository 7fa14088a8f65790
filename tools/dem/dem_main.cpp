// dem: writes our generated world, samples and describes elevation databases and grid files.
#include "tools/dem/WorldGenerator.h"

#include "Velmora/media/dem/DemDatabase.h"
#include "Velmora/media/dem/DemGrid.h"

#include "platform/FileIO.h"
#include "platform/Paths.h"
#include "platform/Text.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>

namespace {

// Returns the exit status, so a caller can end with it directly: 2 for a bad command line, while
// work that fails ends with 1.
int Usage()
{
    std::fprintf(stderr,
                 "usage: dem make OUTDIR [WORLD]   write the generated world (WORLD: its description,\n"
                 "                                 default content/world/world.txt)\n"
                 "       dem sample FILE LAT LON   the value a database or grid file gives at a point\n"
                 "       dem info FILE             the header of a database or grid file\n");
    return 2;
}

// The whole text must be a number: "12x" stops before the end and is refused, as are empty text,
// leading spaces and a plus sign. from_chars ignores the locale, so the decimal mark is always a
// point. It also accepts "inf" and "nan", which the last test turns away; out may have been
// written by then, so use it only on true.
bool Number(const char* text, double& out)
{
    const char* end = text + std::strlen(text);
    auto r = std::from_chars(text, end, out);
    return r.ec == std::errc() && r.ptr == end && std::isfinite(out);
}

// Paths on the command line are taken as given, not through the terrain folder.
std::string Absolute(const char* path) { return std::filesystem::absolute(path).string(); }

// The 12 bytes compared are the 11 characters of the mark and its terminating zero. A file that
// can't be opened or is shorter gives false, so the callers go on to try it as a database and
// report the failure there.
bool IsGridFile(const std::string& path)
{
    std::FILE* f = platform::OpenFile(path, "rb");
    if (!f)
        return false;
    char magic[12] = {};
    bool grid = std::fread(magic, 1, sizeof magic, f) == sizeof magic && std::memcmp(magic, "DemGrid V.1", 12) == 0;
    std::fclose(f);
    return grid;
}

int Make(const char* folder, const char* description)
{
    std::vector<uint8_t> text;
    if (!platform::ReadWholeFile(description, text, 1 << 20)) {
        std::fprintf(stderr, "dem: can't read the world description %s\n", description);
        return 1;
    }
    WorldDescription world;
    std::string error;
    // The bytes read have no terminating zero, so the length has to travel with the pointer.
    if (!ParseWorldDescription(std::string_view(reinterpret_cast<const char*>(text.data()), text.size()), world,
                               &error)) {
        // The message goes through PrintableName so that control bytes don't reach the terminal.
        std::fprintf(stderr, "dem: %s: %s\n", description, platform::PrintableName(error).c_str());
        return 1;
    }
    if (!MakeWorld(world, Absolute(folder), &error)) {
        std::fprintf(stderr, "dem: %s\n", error.c_str());
        return 1;
    }
    return 0;
}

// Bad coordinates are a usage error with status 2. An unreadable file and a point without a value
// both give 1, but "no data" is an answer and goes to standard output, while errors go to standard
// error.
int Sample(const char* file, const char* latitudeText, const char* longitudeText)
{
    double latitude, longitude;
    if (!Number(latitudeText, latitude) || !Number(longitudeText, longitude))
        return Usage();
    std::string path = Absolute(file);
    double value = 0;
    bool ok;
    // The content decides the kind of file, not its extension.
    if (IsGridFile(path)) {
        auto grid = LoadDemGridFile(path);
        if (!grid) {
            std::fprintf(stderr, "dem: %s is not a readable grid file\n", file);
            return 1;
        }
        double gx = 0, gy = 0;
        // The grid position is read only if the conversion succeeded; a failure in either step
        // ends as "no data".
        ok = LatLonToDemGrid(grid.get(), latitude, longitude, &gx, &gy) && DemGridValueAt(grid.get(), gx, gy, &value);
    } else {
        DemDatabasePtr db(OpenDem(path));
        if (!db) {
            std::fprintf(stderr, "dem: %s is not a readable elevation database\n", file);
            return 1;
        }
        ok = DemElevationAt(db.get(), latitude, longitude, &value);
    }
    if (!ok) {
        std::printf("no data\n");
        return 1;
    }
    std::printf("%.3f\n", value);
    return 0;
}

// path opens the file; file is the name as typed, used for the messages and the report.
int GridInfo(const std::string& path, const char* file)
{
    auto grid = LoadDemGridFile(path);
    if (!grid) {
        std::fprintf(stderr, "dem: %s is not a readable grid file\n", file);
        return 1;
    }
    double latitude = 0, longitude = 0;
    GetProjectionOrigin(grid->projection.get(), &latitude, &longitude);
    int32_t kind = GetProjectionKind(grid->projection.get());
    // The limits start at the wrong ends of the 16-bit range, so the first sample replaces both. A
    // grid without samples would print 32767 .. -32768.
    int lo = 32767, hi = -32768;
    for (int16_t s : grid->samples) {
        lo = std::min<int>(lo, s);
        hi = std::max<int>(hi, s);
    }
    std::printf("grid file       %s\n", file);
    // Only kind 0 is told apart; every other kind is printed as arc-minutes.
    std::printf("projection      %d (%s)\n", kind, kind == 0 ? "stereographic, km" : "arc-minutes");
    std::printf("centre          %.6f %.6f\n", latitude, longitude);
    std::printf("size            %d x %d\n", grid->width, grid->height);
    std::printf("extent          %.3f x %.3f\n", grid->widthExtent, grid->heightExtent);
    std::printf("origin          %.3f %.3f\n", grid->originX, grid->originY);
    std::printf("wrap            x %d, y %d\n", grid->wrapX, grid->wrapY);
    std::printf("values          %d .. %d\n", lo, hi);
    return 0;
}

int Info(const char* file)
{
    std::string path = Absolute(file);
    if (IsGridFile(path))
        return GridInfo(path, file);
    DemDatabasePtr db(OpenDem(path));
    DemHeader h;
    // The null test comes first, so GetDemHeader is reached only with an open database.
    if (!db || !GetDemHeader(db.get(), h)) {
        std::fprintf(stderr, "dem: %s is neither an elevation database nor a grid file\n", file);
        return 1;
    }
    int stored = 0;
    // Cells with equal content can share a record, so the set counts distinct offsets beside the
    // number of stored cells: three cells with offsets 500, 500 and 900 give 3 stored, 2 records.
    std::set<int32_t> records;
    for (int band = 0; band < kDemBands; ++band)
        for (int column = 0; column < kDemColumns; ++column)
            if (int32_t offset = GetDemCellOffset(db.get(), band, column)) {
                ++stored;
                records.insert(offset);
            }
    std::printf("database        %s\n", file);
    std::printf("name            %s\n", platform::PrintableName(h.name).c_str()); // from the file
    std::printf("rows            %d\n", h.rows);
    // These bands show how the sample count changes with latitude: the north pole, the middle
    // latitudes, the equator and the south pole.
    std::printf("columns         band 0: %d, band 45: %d, band 89: %d, band 179: %d\n", h.columns[0], h.columns[45],
                h.columns[89], h.columns[179]);
    std::printf("sample offsets  latitude %.3f, longitude %.3f\n", h.latitudeOffset, h.longitudeOffset);
    std::printf("coding          %s%s\n", h.delta ? "differences" : "raw samples", h.huffman ? ", Huffman-packed" : "");
    std::printf("sampling        %s\n", h.samplingMode ? "nearest sample" : "bilinear");
    std::printf("cells           %d stored, %zu records\n", stored, records.size());
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // The count is tested before argv[1] is read. Surplus arguments match none of the commands and
    // fall through to the usage text. Each command's return value becomes the exit status.
    if (argc >= 3 && std::strcmp(argv[1], "make") == 0 && argc <= 4)
        return Make(argv[2], argc == 4 ? argv[3] : VELMORA_DEFAULT_WORLD);
    if (argc == 5 && std::strcmp(argv[1], "sample") == 0)
        return Sample(argv[2], argv[3], argv[4]);
    if (argc == 3 && std::strcmp(argv[1], "info") == 0)
        return Info(argv[2]);
    return Usage();
}
