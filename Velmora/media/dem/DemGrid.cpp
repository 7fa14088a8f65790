// Elevation grids: sampling from a database, bilinear lookups, projections and grid files.
#include "Velmora/media/dem/DemGrid.h"
#include "Velmora/media/dem/DemDatabase.h"

#include "platform/ByteIO.h"
#include "platform/FileIO.h"
#include "platform/NumericCast.h"
#include "platform/Paths.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace {

constexpr char kGridMagic[] = "DemGrid V.1";
// The text takes 11 characters, and ReadDemGrid compares all 24 bytes, so the remaining 13 have to
// be zero for a file to be accepted.
constexpr size_t kGridMagicSize = 24;

// Two samples per side is the minimum because conversions divide by the side minus one and a
// bilinear lookup needs a neighbour on each axis. The product is formed in 64 bits so that it
// cannot overflow before the comparison.
bool ValidSize(int32_t width, int32_t height)
{
    return width >= 2 && height >= 2 && width <= kDemGridMaxSide && height <= kDemGridMaxSide &&
           int64_t(width) * height <= kDemGridMaxSamples;
}

// The sample count is checked against the sides because lookups and the writer index the vector
// without bounds checks of their own.
bool UsableGrid(const DemGrid* grid)
{
    return grid && ValidSize(grid->width, grid->height) &&
           grid->samples.size() >= static_cast<size_t>(grid->width) * static_cast<size_t>(grid->height);
}

// Brings a coordinate onto the grid along one axis; false when it lies off a grid that does
// not wrap there. The last column (row) of a wrapping grid is the first one again.
bool PlaceOnAxis(double& g, int32_t count, bool wrap)
{
    // NaN and infinity have to go first: the caller casts the result to an integer, which is
    // undefined for them.
    if (!std::isfinite(g))
        return false;
    // The wrap period is count - 1, since the last line repeats the first. With 361 columns the
    // period is 360, so 360 becomes 0, 725 becomes 5 and -1 becomes 359.
    double last = count - 1;
    if (wrap) {
        g = std::fmod(g, last);
        if (g < 0)
            g += last;
        // Adding the period to a tiny negative remainder can round to exactly the period, for
        // example -1e-20 + 360, which is the first line again.
        if (g >= last || g < 0)
            g = 0;
        return true;
    }
    return g >= 0 && g <= last;
}

} // namespace

// Returns a zero-filled grid, or null when the size is out of range or memory runs out. The
// projection is left for the caller to set.
std::unique_ptr<DemGrid> CreateDemGrid(int32_t width, int32_t height)
{
    if (!ValidSize(width, height))
        return nullptr;
    try {
        auto grid = std::make_unique<DemGrid>();
        grid->width = width;
        grid->height = height;
        grid->samples.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
        return grid;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// Estimates how many samples span one degree along an axis, so a block covers roughly one degree.
// For kind 0, 1000 samples over an extent of 222.24 (two degrees) give blocks of 500.
int32_t DemGridBlockSize(int32_t kind, int32_t count, double extent)
{
    double unitsPerDegree = kind == 1 ? 60.0 : 111.12;
    int32_t block = platform::ToInt32(std::round(count * unitsPerDegree / extent), 1);
    // SampleDemGrid steps its loops by this value, so a result of zero would keep them from
    // advancing.
    return block < 1 ? 1 : block;
}

std::unique_ptr<DemGrid> SampleDemGrid(DemDatabase* database, int32_t kind, double centreLatitude,
                                       double centreLongitude, double widthExtent, double heightExtent,
                                       int32_t width, int32_t height, bool flush, const DemGridProgress& progress)
{
    // The comparisons are written in negated form so that NaN fails them too.
    if (!database || !(centreLatitude >= -90.0 && centreLatitude <= 90.0) || !(widthExtent > 0) ||
        !(heightExtent > 0) || !std::isfinite(widthExtent) || !std::isfinite(heightExtent))
        return nullptr;
    auto grid = CreateDemGrid(width, height);
    if (!grid)
        return nullptr;
    grid->projection = CreateMapProjection(centreLatitude, centreLongitude, kind);
    if (!grid->projection)
        return nullptr;
    grid->widthExtent = widthExtent;
    grid->heightExtent = heightExtent;
    // Half the extent is subtracted on each axis, which puts the projection centre in the middle
    // of the grid.
    grid->originX = -widthExtent / 2;
    grid->originY = -heightExtent / 2;
    // Samples sit on both edges, so there is one interval fewer than samples: 5 columns over an
    // extent of 100 are 25 apart, at -50, -25, 0, 25 and 50.
    double sx = widthExtent / (width - 1);
    double sy = heightExtent / (height - 1);
    int32_t blockWidth = DemGridBlockSize(kind, width, widthExtent);
    int32_t blockHeight = DemGridBlockSize(kind, height, heightExtent);
    // Block by block, so the lookups of one block stay within a few cached cells.
    for (int32_t by = 0; by < height; by += blockHeight) {
        int32_t rowEnd = std::min(height, by + blockHeight);
        for (int32_t bx = 0; bx < width; bx += blockWidth) {
            int32_t columnEnd = std::min(width, bx + blockWidth);
            for (int32_t r = by; r < rowEnd; ++r) {
                for (int32_t c = bx; c < columnEnd; ++c) {
                    double latitude = 0, longitude = 0, value = 0;
                    // Rows run downwards while projected y runs upwards, hence the minus sign.
                    // With a height extent of 100, row 0 lies at y = 50 and the last row at y =
                    // -50.
                    ProjectionToLatLon(grid->projection.get(), c * sx + grid->originX, -(r * sy + grid->originY),
                                       &latitude, &longitude);
                    // A point for which the database gives no elevation stays 0 and cannot be told
                    // apart from a real elevation of 0.
                    int16_t sample = 0;
                    if (DemElevationAt(database, latitude, longitude, &value))
                        sample = platform::ToInt16(std::round(value));
                    grid->samples[static_cast<size_t>(r) * width + c] = sample;
                }
                // Called once per finished block, so the number of calls depends on the block
                // sizes and not on the number of rows.
                if (progress)
                    progress();
            }
            if (columnEnd >= width)
                break;
        }
        if (rowEnd >= height)
            break;
    }
    if (flush)
        FlushDemCache(database);
    return grid;
}

std::unique_ptr<DemGrid> SampleDemGridAt(DemDatabase* database, double centreLatitude, double centreLongitude,
                                         double widthExtent, double heightExtent, int32_t width, int32_t height,
                                         bool flush, const DemGridProgress& progress)
{
    return SampleDemGrid(database, 0, centreLatitude, centreLongitude, widthExtent, heightExtent, width, height,
                         flush, progress);
}

// Interpolates between the four samples around a fractional grid position. On failure the output
// is left untouched; a null output turns the call into a mere test of whether the position is on
// the grid.
bool DemGridValueAt(const DemGrid* grid, double gx, double gy, double* value)
{
    if (!UsableGrid(grid))
        return false;
    if (!PlaceOnAxis(gx, grid->width, grid->wrapX != 0) || !PlaceOnAxis(gy, grid->height, grid->wrapY != 0))
        return false;
    // Both coordinates are non-negative after PlaceOnAxis, so the cast rounds down and the
    // fractions lie in [0, 1).
    int32_t ix = static_cast<int32_t>(gx);
    int32_t iy = static_cast<int32_t>(gy);
    double fx = gx - ix;
    double fy = gy - iy;
    // Exactly on the last column there is no right-hand neighbour, so the cell before it is used
    // with its fraction moved to the far edge. With 10 columns, gx = 9 becomes ix = 8 and fx = 1,
    // which yields column 9 itself.
    if (ix >= grid->width - 1) {
        ix = grid->width - 2;
        fx += 1;
    }
    if (iy >= grid->height - 1) {
        iy = grid->height - 2;
        fy += 1;
    }
    const int16_t* row = grid->samples.data() + static_cast<size_t>(iy) * grid->width;
    const int16_t* next = row + grid->width;
    // First along both rows, then between them. For samples 10, 20 above 30, 40 and both fractions
    // 0.5, a is 15, b is 35 and the result is 25.
    double a = row[ix] + (row[ix + 1] - row[ix]) * fx;
    double b = next[ix] + (next[ix + 1] - next[ix]) * fx;
    if (value)
        *value = a + (b - a) * fy;
    return true;
}

bool DemGridValueAtRounded(const DemGrid* grid, double gx, double gy, int16_t* value)
{
    double v;
    if (!DemGridValueAt(grid, gx, gy, &v))
        return false;
    // std::round takes halves away from zero, so 2.5 gives 3 and -2.5 gives -3.
    if (value)
        *value = platform::ToInt16(std::round(v));
    return true;
}

// Converts grid coordinates, fractional ones included, by the same mapping SampleDemGrid uses.
// Positions beyond the edges are not rejected but extrapolated.
bool DemGridToLatLon(const DemGrid* grid, double gx, double gy, double* latitude, double* longitude)
{
    // Without a projection there is nothing to convert with, and the outputs would stay unset.
    if (!grid || !grid->projection || grid->width < 2 || grid->height < 2)
        return false;
    double x = gx / (grid->width - 1) * grid->widthExtent + grid->originX;
    double y = -(gy / (grid->height - 1) * grid->heightExtent + grid->originY);
    ProjectionToLatLon(grid->projection.get(), x, y, latitude, longitude);
    return true;
}

bool LatLonToDemGrid(const DemGrid* grid, double latitude, double longitude, double* gx, double* gy)
{
    // A grid without extent has no scale to convert with.
    if (!grid || !grid->projection || grid->width < 2 || grid->height < 2 || !(grid->widthExtent > 0) ||
        !(grid->heightExtent > 0))
        return false;
    double x = 0, y = 0;
    LatLonToProjection(grid->projection.get(), latitude, longitude, &x, &y);
    // Inverts the scaling in DemGridToLatLon. With 5 columns, an extent of 100 and an origin of
    // -50, x = 25 gives 75 * 4 / 100 = 3. The result may lie off the grid, which callers have to
    // check.
    if (gx)
        *gx = (x - grid->originX) * (grid->width - 1) / grid->widthExtent;
    if (gy)
        *gy = (-y - grid->originY) * (grid->height - 1) / grid->heightExtent;
    return true;
}

bool WriteDemGrid(const DemGrid* grid, const DemGridWriter& write)
{
    if (!UsableGrid(grid) || !write)
        return false;
    // Each field is encoded into its own buffer and passed to the callback in one call; the &&
    // chain below stops at the first call that returns false.
    auto field = [&](auto fill) {
        platform::ByteWriter out;
        fill(out);
        return write(out.Bytes().data(), out.Size());
    };
    double latitude = 0, longitude = 0;
    GetProjectionOrigin(grid->projection.get(), &latitude, &longitude);
    size_t count = static_cast<size_t>(grid->width) * static_cast<size_t>(grid->height);
    // This order is the file format and must match the reads in ReadDemGrid. The fields ahead of
    // the samples take 92 bytes, and the samples follow row by row in a single call.
    return field([](platform::ByteWriter& o) { o.FixedString(kGridMagic, kGridMagicSize); }) &&
           field([&](platform::ByteWriter& o) { o.I32(GetProjectionKind(grid->projection.get())); }) &&
           field([&](platform::ByteWriter& o) { o.F64(latitude); }) &&
           field([&](platform::ByteWriter& o) { o.F64(longitude); }) &&
           field([&](platform::ByteWriter& o) { o.I32(grid->width); }) &&
           field([&](platform::ByteWriter& o) { o.I32(grid->height); }) &&
           field([&](platform::ByteWriter& o) { o.F64(grid->widthExtent); }) &&
           field([&](platform::ByteWriter& o) { o.F64(grid->heightExtent); }) &&
           field([&](platform::ByteWriter& o) { o.F64(grid->originX); }) &&
           field([&](platform::ByteWriter& o) { o.F64(grid->originY); }) &&
           field([&](platform::ByteWriter& o) { o.I32(grid->wrapX); }) &&
           field([&](platform::ByteWriter& o) { o.I32(grid->wrapY); }) &&
           field([&](platform::ByteWriter& o) {
               for (size_t i = 0; i < count; ++i)
                   o.I16(grid->samples[i]);
           });
}

std::unique_ptr<DemGrid> ReadDemGrid(const DemGridReader& read)
{
    if (!read)
        return nullptr;
    uint8_t buffer[kGridMagicSize];
    bool ok = true;
    // A failure is sticky: once one read fails, the callback is not called again and later fields
    // decode from an empty reader. That lets the header be read straight through and checked once,
    // before its values are used. No field may exceed the 24 bytes of the buffer.
    auto next = [&](size_t n) {
        ok = ok && read(buffer, n);
        return platform::ByteReader(buffer, ok ? n : 0);
    };
    auto i32 = [&] { return next(4).I32(); };
    auto f64 = [&] { return next(8).F64(); };

    char magic[kGridMagicSize] = {};
    std::memcpy(magic, kGridMagic, sizeof kGridMagic - 1);
    if (!read(buffer, kGridMagicSize) || std::memcmp(buffer, magic, kGridMagicSize) != 0)
        return nullptr;
    int32_t kind = i32();
    double latitude = f64();
    double longitude = f64();
    int32_t width = i32();
    int32_t height = i32();
    double widthExtent = f64();
    double heightExtent = f64();
    double originX = f64();
    double originY = f64();
    int32_t wrapX = i32();
    int32_t wrapY = i32();
    if (!ok || !ValidSize(width, height))
        return nullptr;
    // Zero or non-finite extents would divide by zero in every conversion.
    if (!(widthExtent > 0) || !(heightExtent > 0) || !std::isfinite(widthExtent) || !std::isfinite(heightExtent) ||
        !std::isfinite(originX) || !std::isfinite(originY))
        return nullptr;
    auto projection = CreateMapProjection(latitude, longitude, kind);
    if (!projection)
        return nullptr;
    // Samples are read row by row into a growing array, so a short stream that claims a large
    // grid fails before the whole grid is allocated.
    std::vector<int16_t> samples;
    std::vector<uint8_t> row(static_cast<size_t>(width) * 2);
    try {
        for (int32_t r = 0; r < height; ++r) {
            if (!read(row.data(), row.size()))
                return nullptr;
            // Samples are stored low byte first. Bytes 0x34 0x12 give 0x1234, and 0xFF 0xFF give
            // 65535, which the cast turns into -1.
            for (int32_t c = 0; c < width; ++c)
                samples.push_back(static_cast<int16_t>(row[2 * c] | (row[2 * c + 1] << 8)));
        }
        // The grid is only built after every row has arrived, so a caller gets a complete grid or
        // null.
        auto grid = std::make_unique<DemGrid>();
        grid->projection = std::move(projection);
        grid->widthExtent = widthExtent;
        grid->heightExtent = heightExtent;
        grid->originX = originX;
        grid->originY = originY;
        grid->width = width;
        grid->height = height;
        grid->wrapX = wrapX;
        grid->wrapY = wrapY;
        grid->samples = std::move(samples);
        return grid;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// The reader is captured by reference, so its position carries over from one callback to the next.
// Bytes after the last sample are ignored.
std::unique_ptr<DemGrid> ReadDemGridBytes(const uint8_t* bytes, size_t size)
{
    platform::ByteReader in(bytes, size);
    return ReadDemGrid([&](void* buffer, size_t count) { return in.Bytes(buffer, count); });
}

std::vector<uint8_t> DemGridBytes(const DemGrid* grid)
{
    std::vector<uint8_t> out;
    bool ok = WriteDemGrid(grid, [&](const void* buffer, size_t count) {
        const uint8_t* b = static_cast<const uint8_t*>(buffer);
        out.insert(out.end(), b, b + count);
        return true;
    });
    // A failed write may already have appended some fields; clearing them makes an empty vector
    // the sign of failure.
    if (!ok)
        out.clear();
    return out;
}

bool SaveDemGridFile(std::string_view name, const DemGrid* grid)
{
    std::string path = MakeDemPath(name);
    // When MakeDemPath yields nothing, the name itself serves as the path; LoadDemGridFile
    // resolves names the same way.
    if (path.empty())
        path = std::string(name);
    // The whole grid is encoded before the file is touched, so an unusable grid leaves an existing
    // file as it was.
    std::vector<uint8_t> bytes = DemGridBytes(grid);
    if (path.empty() || bytes.empty())
        return false;
    return platform::WriteWholeFileAtomic(path, bytes.data(), bytes.size());
}

std::unique_ptr<DemGrid> LoadDemGridFile(std::string_view name)
{
    std::string path = MakeDemPath(name);
    if (path.empty())
        path = std::string(name);
    std::vector<uint8_t> bytes;
    // The largest permitted grid at two bytes per sample plus the header bounds how much is read
    // into memory.
    size_t limit = kDemGridHeaderSize + 2 * static_cast<size_t>(kDemGridMaxSamples);
    if (path.empty() || !platform::ReadWholeFile(path, bytes, limit))
        return nullptr;
    return ReadDemGridBytes(bytes.data(), bytes.size());
}
