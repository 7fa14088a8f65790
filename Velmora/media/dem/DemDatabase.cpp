// Opening, reading, caching and writing elevation database files.
#include "Velmora/media/dem/DemDatabase.h"
#include "Velmora/media/dem/DemCoding.h"
#include "Velmora/shell/InstallPaths.h"

#include "platform/ByteIO.h"
#include "platform/FileIO.h"
#include "platform/NumericCast.h"
#include "platform/Paths.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <list>
#include <unordered_map>

namespace {

// Keeps an elevation database as a fixed header, a table of cell offsets and a run of coded
// records, and answers point queries from it through a cache of decoded cells. A query picks
// nearest or bilinear lookup, which fetches cells through GetDemCell; a miss goes on to
// LoadDemCell and ReadDemCell, which finds the record by its offset and decodes it. Building goes
// the other way: OpenDemFile writes a provisional header, WriteDemCell appends records, and
// CloseDem fills in the tables and commits the file. A database is either read or built, and the
// two don't mix.
constexpr char kDemMagic[] = "DemFile V.1";
constexpr size_t kMaxFolderLength = 255;
constexpr int kCellCount = kDemBands * kDemColumns;

// Ties the positions in the file to the sizes of the fields before them, so changing one without
// the other stops the build instead of shifting the tables. The last 1024 bytes are the zeros that
// HeaderBytes appends.
static_assert(kDemMagicSize + kDemNameSize + 3 * 4 + 2 * 8 + 1 + kDemBands == kDemFrequencyTablePosition);
static_assert(kDemFrequencyTablePosition + 257 * 4 == kDemOffsetTablePosition);
static_assert(kDemOffsetTablePosition + kCellCount * 4 == kDemReservedPosition);
static_assert(kDemReservedPosition + 1024 == kDemFirstCellPosition);

} // namespace

struct DemDatabase {
    // Borrowed from writer while a database is being built, owned by this struct otherwise.
    std::FILE* file = nullptr;
    // A database being built is staged beside its name and replaces it only at CloseDem.
    std::unique_ptr<platform::SafeFileWriter> writer;
    bool inMemory = false;
    std::vector<uint8_t> memory;
    bool readOnly = true;

    std::string name;
    int32_t huffman = 0;
    int32_t delta = 1;
    int32_t samplingMode = 0;
    double latitudeOffset = 0.0;
    double longitudeOffset = 0.5;
    uint8_t rows = 60;
    std::array<uint8_t, kDemBands> columns{};
    std::array<uint32_t, 257> frequencies{};
    // Indexed by band * kDemColumns + column. 0 means that the cell is missing, which no record
    // can collide with because the header occupies that position.
    std::vector<int32_t> offsets = std::vector<int32_t>(kCellCount, 0);

    std::unique_ptr<DemHuffmanTree> tree;
    // Filled just for a packed database being built; reading needs the tree alone.
    std::unique_ptr<DemHuffmanCodes> codes;

    int cacheBudget = kDemCacheBudget;
    // Sum of rows * columns over the cached cells, including those remembered as missing, so that
    // adding and evicting stay balanced.
    int cacheLoad = 0;
    std::list<DemCell> cache; // most recently used first
    // Cells by key, so small cells (thousands fit the budget) are found without a walk.
    std::unordered_map<int32_t, std::list<DemCell>::iterator> cacheIndex;

    // Per-database buffers in place of fixed static ones, sized by each cell.
    std::vector<uint8_t> coded;
    std::vector<uint8_t> scratch;
    // Records written so far by their coded bytes, so equal cells share one record.
    std::unordered_map<std::string, int32_t> records;
    // Where the next record goes. Used while building.
    int64_t end = 0;
    // Counts attempts to read a stored record, failed ones included, but not cache hits or missing
    // cells.
    int cellReads = 0;

    ~DemDatabase()
    {
        if (file && !writer)
            std::fclose(file); // a writer's stream goes with the writer
    }

    DemCellForm Form() const { return {huffman != 0, delta != 0}; }
};

namespace {

bool ReadAt(DemDatabase& db, int64_t offset, void* dst, size_t n)
{
    if (offset < 0)
        return false;
    if (db.inMemory) {
        // The offset is checked first so that the subtraction can't wrap around.
        if (static_cast<uint64_t>(offset) > db.memory.size() || n > db.memory.size() - static_cast<size_t>(offset))
            return false;
        if (n)
            std::memcpy(dst, db.memory.data() + offset, n);
        return true;
    }
    if (!db.file || fseeko(db.file, static_cast<off_t>(offset), SEEK_SET) != 0)
        return false;
    return std::fread(dst, 1, n, db.file) == n;
}

bool WriteAt(DemDatabase& db, int64_t offset, const void* src, size_t n)
{
    if (!db.file || fseeko(db.file, static_cast<off_t>(offset), SEEK_SET) != 0)
        return false;
    return std::fwrite(src, 1, n, db.file) == n;
}

bool ValidLayout(uint8_t rows, const std::array<uint8_t, kDemBands>& columns, double latitudeOffset,
                 double longitudeOffset)
{
    if (rows == 0)
        return false;
    for (uint8_t c : columns)
        if (c == 0)
            return false;
    // Offsets place samples within their cell; anything else (or NaN) breaks the lookups.
    auto sane = [](double v) { return std::isfinite(v) && v >= -1.0 && v <= 1.0; };
    // The lookups turn these offsets into integer sample positions, and the bound keeps their
    // correction loops to a few turns.
    return sane(latitudeOffset) && sane(longitudeOffset);
}

// The text without its terminator, padded with zeros to the full field. ParseHeader compares the
// padding too.
std::vector<uint8_t> PaddedMagic()
{
    std::vector<uint8_t> magic(kDemMagicSize, 0);
    std::memcpy(magic.data(), kDemMagic, sizeof kDemMagic - 1);
    return magic;
}

// Reads the fields in the order in which HeaderBytes writes them; the two must change together. On
// failure db can be partly filled, and the callers then discard it.
bool ParseHeader(const uint8_t* bytes, size_t size, DemDatabase& db)
{
    platform::ByteReader in(bytes, size);
    const uint8_t* magic = in.Take(kDemMagicSize);
    if (!magic || std::memcmp(magic, PaddedMagic().data(), kDemMagicSize) != 0)
        return false;
    db.name = in.FixedString(kDemNameSize);
    db.huffman = in.I32();
    db.delta = in.I32();
    db.samplingMode = in.I32();
    db.latitudeOffset = in.F64();
    db.longitudeOffset = in.F64();
    db.rows = in.U8();
    for (auto& c : db.columns)
        c = in.U8();
    for (auto& f : db.frequencies)
        f = in.U32();
    // The offset table is most of the header: one bounds check for all of it, then plain decoding.
    const uint8_t* table = in.Take(db.offsets.size() * 4);
    if (!in.Ok() || !table)
        return false;
    // The table is little-endian on disk, so a matching machine can copy it whole, while others
    // assemble each offset from its bytes.
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(db.offsets.data(), table, db.offsets.size() * 4);
    } else {
        for (size_t i = 0; i < db.offsets.size(); ++i, table += 4)
            db.offsets[i] = static_cast<int32_t>(uint32_t(table[0]) | uint32_t(table[1]) << 8 |
                                                 uint32_t(table[2]) << 16 | uint32_t(table[3]) << 24);
    }
    return ValidLayout(db.rows, db.columns, db.latitudeOffset, db.longitudeOffset);
}

// Serves a new file, whose offsets are still 0. Its length becomes the position of the first
// record.
std::vector<uint8_t> HeaderBytes(const DemDatabase& db)
{
    platform::ByteWriter out;
    out.Raw(PaddedMagic().data(), kDemMagicSize);
    out.FixedString(db.name, kDemNameSize);
    out.I32(db.huffman);
    out.I32(db.delta);
    out.I32(db.samplingMode);
    out.F64(db.latitudeOffset);
    out.F64(db.longitudeOffset);
    out.U8(db.rows);
    for (uint8_t c : db.columns)
        out.U8(c);
    for (uint32_t f : db.frequencies)
        out.U32(f);
    for (int32_t o : db.offsets)
        out.I32(o);
    out.Zeros(1024);
    return std::move(out.Bytes());
}

// Must run after the counts and readOnly are set, since the tree depends on the first and the
// choice to build codes on the second.
void PrepareHuffman(DemDatabase& db)
{
    if (!db.huffman)
        return;
    db.tree = std::make_unique<DemHuffmanTree>();
    BuildDemHuffmanTree(db.frequencies.data(), *db.tree);
    if (!db.readOnly) {
        db.codes = std::make_unique<DemHuffmanCodes>();
        BuildDemHuffmanCodes(*db.tree, *db.codes);
    }
}

// Longitude into [0, 360); fmod is exact, so -10, 350 and 710 meet in the same place.
double WrapLongitude(double longitude)
{
    // fmod keeps the sign, so -10 stays -10 and needs the addition to become 350.
    double l = std::fmod(longitude, 360.0);
    if (l < 0)
        l += 360.0;
    // A tiny negative value plus 360 can round to exactly 360, which belongs at 0.
    if (l >= 360.0)
        l -= 360.0;
    return l;
}

// Unique while the longitude key lies in -180..179, so keys go through WrapLongitudeKey first.
// Keys 90 and -180 give 180 * 360 + 0 = 64800.
int32_t CacheKey(int latitudeKey, int longitudeKey) { return (latitudeKey + 90) * 360 + (longitudeKey + 180); }

int WrapLongitudeKey(int key)
{
    // Widened so that adding 180 can't overflow for a large key. For 190 the remainder is 10 and
    // the result -170.
    int64_t k = (static_cast<int64_t>(key) + 180) % 360;
    if (k < 0)
        k += 360;
    return static_cast<int>(k) - 180;
}

// Band index and column of the cell that holds a point; false for latitudes outside (-90, 90].
bool CellOf(double latitude, double longitude, int& band, int& column)
{
    // Written as a negated test so that NaN is refused as well.
    if (!(latitude <= 90.0 && latitude > -90.0) || !std::isfinite(longitude))
        return false;
    // Latitude 45.5 falls in band 44, and so does 46. A band owns its northern edge and leaves the
    // southern one to the next band.
    band = static_cast<int>(90.0 - latitude);
    // Just above -90 the subtraction can round to 180, one past the last band.
    if (band > kDemBands - 1)
        band = kDemBands - 1;
    column = static_cast<int>(WrapLongitude(longitude));
    if (column >= kDemColumns)
        column = 0;
    return true;
}

bool CellSample(const DemCell* cell, int row, int column, double& value)
{
    // A null cell is the ordinary case of missing data, not an error.
    if (!cell || row < 0 || column < 0 || row >= cell->rows || column >= cell->columns)
        return false;
    size_t index = static_cast<size_t>(row) * cell->columns + static_cast<size_t>(column);
    if (index >= cell->samples.size())
        return false;
    value = cell->samples[index];
    return true;
}

// One sample row of the bilinear lookup: the values left and right of the point.
bool RowValue(DemDatabase* db, int band, int row, int cellColumn, double u, double& value)
{
    // Bands beyond the poles have no data, which lets the caller fall back on its other row.
    if (band < 0 || band >= kDemBands)
        return false;
    int columns = db->columns[band];
    double xs = u * columns - db->longitudeOffset;
    int j = static_cast<int>(xs);
    double fx = xs - j;
    // The cast truncates toward zero, so a negative position must be moved down by hand. With 60
    // columns, offset 0.5 and u = 0.004, xs is -0.26; j becomes -1 and fx 0.74, and the loop below
    // turns that into column 59 of the cell to the west.
    if (fx < 0) {
        fx += 1;
        j -= 1;
    }
    int cc = cellColumn;
    while (j >= columns) {
        j -= columns;
        ++cc;
    }
    while (j < 0) {
        --cc;
        j += columns;
    }
    int latitudeKey = 90 - band;
    double left = 0;
    double right = 0;
    // The left value is copied out before the right cell is fetched, which may evict it.
    bool hasLeft = CellSample(GetDemCell(db, latitudeKey, cc), row, j, left);
    // Past the last column the right neighbour is column 0 of the next cell east. GetDemCell wraps
    // the key, so this also works across longitude 0.
    bool hasRight = j + 1 < columns ? CellSample(GetDemCell(db, latitudeKey, cc), row, j + 1, right)
                                    : CellSample(GetDemCell(db, latitudeKey, cc + 1), row, 0, right);
    // With one neighbour missing the other is used unblended, so data reaches up to the edge of a
    // gap.
    if (hasLeft && hasRight)
        value = left + (right - left) * fx;
    else if (hasLeft)
        value = left;
    else if (hasRight)
        value = right;
    else
        return false;
    return true;
}

bool BilinearValue(DemDatabase* db, double latitude, double longitude, double& value)
{
    const int rows = db->rows;
    double t = 90.0 - latitude;
    int b = static_cast<int>(t);
    int c = static_cast<int>(longitude);
    double u = longitude - c;
    double ys = (t - b) * rows - db->latitudeOffset;
    int k = static_cast<int>(ys);
    double fy = ys - k;
    // Same downward correction as for columns in RowValue.
    if (fy < 0) {
        fy += 1;
        k -= 1;
    }
    while (k >= rows) {
        k -= rows;
        ++b;
    }
    while (k < 0) {
        --b;
        k += rows;
    }
    double upper = 0;
    double lower = 0;
    bool hasUpper = RowValue(db, b, k, c, u, upper);
    // The lower row may lie in the next band, which can have another number of columns. So u is
    // passed as a fraction of the cell, and RowValue scales it for each row by itself.
    bool hasLower = k + 1 < rows ? RowValue(db, b, k + 1, c, u, lower) : RowValue(db, b + 1, 0, c, u, lower);
    if (hasUpper && hasLower)
        value = upper + (lower - upper) * fy;
    else if (hasUpper)
        value = upper;
    else if (hasLower)
        value = lower;
    else
        return false;
    return true;
}

bool NearestValue(DemDatabase* db, double latitude, double longitude, double& value)
{
    const int rows = db->rows;
    // Shifts by half a sample so that truncation picks the nearest one. With 60 rows and offset 0,
    // latitude 89.99 gives y = 0.0183 and k = 1, whose sample at 0.0167 degrees below the pole is
    // nearer than the one at 0.
    double y = (90.0 - latitude) - (db->latitudeOffset - 0.5) / rows;
    int b = static_cast<int>(y);
    int k = static_cast<int>((y - b) * rows);
    if (b < 0) {
        b = 0;
        k = 0;
    } else if (b >= kDemBands) {
        b = kDemBands - 1;
        k = rows - 1;
    }
    // Catches a y slightly below 0 near the north pole, where truncation still gives band 0.
    k = std::clamp(k, 0, rows - 1);
    int columns = db->columns[b];
    double x = longitude - (db->longitudeOffset - 0.5) / columns;
    // The half-sample shift can push a point near longitude 0 westward past it, into the last
    // cell.
    if (x < 0)
        x += 360.0;
    int c = static_cast<int>(x);
    int j = std::clamp(static_cast<int>((x - c) * columns), 0, columns - 1);
    return CellSample(GetDemCell(db, 90 - b, c), k, j, value);
}

} // namespace

int InitDemHeader(DemHeader& header)
{
    header = DemHeader();
    return 0;
}

// The configured folder wins, then World on the install disc, and last the relative folder World.
std::string ComputeDemDirectory()
{
    std::string folder = "World";
    if (auto dem = ReadInstallValue(kDemDirectoryValue))
        folder = *dem;
    else if (auto cd = ReadInstallFolder(&InstallFolders::disc))
        folder = platform::JoinPath(*cd, "World");
    if (folder.size() > kMaxFolderLength)
        folder.resize(kMaxFolderLength);
    return folder;
}

const std::string& GetDemDirectory()
{
    // Worked out on the first call and kept, so later changes to the install values are not seen
    // while the program runs.
    static const std::string folder = ComputeDemDirectory();
    return folder;
}

std::string MakeDemPath(std::string_view name)
{
    if (name.empty())
        return {};
    return platform::JoinPathUnlessAbsolute(GetDemDirectory(), name);
}

DemDatabase* OpenDem(std::string_view name) { return OpenDemFile(name, false, nullptr); }

DemDatabase* CreateDemFile(std::string_view name, const DemHeader& header) { return OpenDemFile(name, true, &header); }

// The caller owns the result and hands it back to CloseDem. On an early return the unique_ptr
// closes whatever was opened.
DemDatabase* OpenDemFile(std::string_view name, bool create, const DemHeader* header)
{
    if ((create && !header) || name.empty())
        return nullptr;
    std::string path = MakeDemPath(name);
    if (path.empty())
        path = std::string(name);
    auto db = std::make_unique<DemDatabase>();
    db->readOnly = !create;
    if (create) {
        if (!ValidLayout(header->rows, header->columns, header->latitudeOffset, header->longitudeOffset))
            return nullptr;
        db->name = header->name.substr(0, kDemNameSize - 1);
        db->huffman = header->huffman;
        db->delta = header->delta;
        db->samplingMode = header->samplingMode;
        db->latitudeOffset = header->latitudeOffset;
        db->longitudeOffset = header->longitudeOffset;
        db->rows = header->rows;
        db->columns = header->columns;
        // A packed file needs its counts in advance, because the codes must exist before the first
        // cell is written. An unpacked one starts from zero counts, which WriteDemCell adds up.
        if (db->huffman)
            db->frequencies = header->frequencies;
        db->writer = std::make_unique<platform::SafeFileWriter>();
        if (!db->writer->Open(path) || !(db->file = db->writer->Stream()))
            return nullptr;
        // The offsets written here are all 0; CloseDem overwrites them with the real ones.
        std::vector<uint8_t> bytes = HeaderBytes(*db);
        if (!WriteAt(*db, 0, bytes.data(), bytes.size()))
            return nullptr;
        db->end = static_cast<int64_t>(bytes.size());
    } else {
        db->file = platform::OpenFile(path, "rb");
        if (!db->file)
            return nullptr;
        // The reserved bytes after the offset table are not read.
        std::vector<uint8_t> bytes(kDemReservedPosition);
        if (!ReadAt(*db, 0, bytes.data(), bytes.size()) || !ParseHeader(bytes.data(), bytes.size(), *db))
            return nullptr;
    }
    PrepareHuffman(*db);
    return db.release();
}

DemDatabase* OpenDemBytes(std::vector<uint8_t> bytes)
{
    auto db = std::make_unique<DemDatabase>();
    db->inMemory = true;
    db->memory = std::move(bytes);
    if (!ParseHeader(db->memory.data(), db->memory.size(), *db))
        return nullptr;
    PrepareHuffman(*db);
    return db.release();
}

// Releases the database whatever the result, so the pointer must not be used afterwards. A null
// database counts as closed.
bool CloseDem(DemDatabase* database)
{
    if (!database)
        return true;
    std::unique_ptr<DemDatabase> db(database);
    ClearDemCache(database);
    bool ok = true;
    if (!db->readOnly && db->file) {
        platform::ByteWriter table;
        // A packed file's counts were written at creation and must stay as they are, since its
        // cells depend on the tree built from them.
        if (!db->huffman) {
            for (uint32_t f : db->frequencies)
                table.U32(f);
            ok = WriteAt(*db, kDemFrequencyTablePosition, table.Bytes().data(), table.Size()) && ok;
        }
        platform::ByteWriter offsets;
        for (int32_t o : db->offsets)
            offsets.I32(o);
        ok = WriteAt(*db, kDemOffsetTablePosition, offsets.Bytes().data(), offsets.Size()) && ok;
    }
    if (db->writer) {
        // The stream belongs to the writer, so the pointer is dropped before the writer finishes
        // with it.
        db->file = nullptr;
        if (ok)
            ok = db->writer->Commit();
        db->writer.reset(); // a failed database leaves the old file as it was
    } else if (db->file) {
        ok = std::fclose(db->file) == 0 && ok;
        db->file = nullptr;
    }
    return ok;
}

bool GetDemHeader(const DemDatabase* database, DemHeader& header)
{
    if (!database)
        return false;
    header.name = database->name;
    header.rows = database->rows;
    header.columns = database->columns;
    header.latitudeOffset = database->latitudeOffset;
    header.longitudeOffset = database->longitudeOffset;
    header.huffman = database->huffman;
    header.delta = database->delta;
    header.frequencies = database->frequencies;
    header.samplingMode = database->samplingMode;
    return true;
}

// The text belongs to the database and is gone after CloseDem.
const char* GetDemName(const DemDatabase* database) { return database ? database->name.c_str() : nullptr; }

// The longitude is ignored because the layout depends on the band alone.
bool GetDemCellSize(const DemDatabase* database, double latitude, double, int* rows, int* columns)
{
    if (!database || !(latitude <= 90.0 && latitude > -90.0))
        return false;
    int band = std::min(static_cast<int>(90.0 - latitude), kDemBands - 1);
    if (rows)
        *rows = database->rows;
    if (columns)
        *columns = database->columns[band];
    return true;
}

bool DemElevationAt(DemDatabase* database, double latitude, double longitude, double* value)
{
    if (!database || !(latitude <= 90.0 && latitude >= -90.0) || !std::isfinite(longitude))
        return false;
    // Must come before the lookups, which take the integer part of a longitude in [0, 360) as the
    // cell column.
    longitude = WrapLongitude(longitude);
    double v = 0;
    bool ok = database->samplingMode ? NearestValue(database, latitude, longitude, v)
                                     : BilinearValue(database, latitude, longitude, v);
    if (ok && value)
        *value = v;
    return ok;
}

bool DemElevationAtRounded(DemDatabase* database, double latitude, double longitude, int16_t* value)
{
    double v;
    if (!DemElevationAt(database, latitude, longitude, &v))
        return false;
    // A null value just asks whether there is an elevation at the point.
    if (value)
        *value = platform::ToInt16(std::round(v));
    return true;
}

bool WriteDemCell(DemDatabase* database, double latitude, double longitude, std::span<const int16_t> samples)
{
    int band, column;
    if (!database || !CellOf(latitude, longitude, band, column))
        return false;
    // Succeeds without storing anything, so the cell stays missing and can still be written later.
    if (samples.empty())
        return true;
    DemDatabase& db = *database;
    // A reference into the table, assigned once a record is in place, so a failed write leaves the
    // cell missing.
    int32_t& offset = db.offsets[band * kDemColumns + column];
    // A nonzero offset means that the cell was already written; it can't be replaced.
    if (db.readOnly || offset != 0)
        return false;
    int rows = db.rows;
    int columns = db.columns[band];
    if (samples.size() < static_cast<size_t>(rows) * columns)
        return false;
    if (!EncodeDemCell(db.Form(), db.codes.get(), samples.data(), rows, columns, db.coded, db.scratch))
        return false;
    std::string key(db.coded.begin(), db.coded.end());
    auto shared = db.records.find(key);
    // Sharing works across bands too, because a record holds no dimensions and each cell decodes
    // it with its own.
    if (shared != db.records.end()) {
        offset = shared->second;
    } else {
        int64_t at = db.end;
        // Offsets are signed 32-bit, so a record has to end within that range.
        if (at + 2 + static_cast<int64_t>(db.coded.size()) > std::numeric_limits<int32_t>::max())
            return false;
        // Low byte first: 300 bytes are stored as 0x2C 0x01. EncodeDemCell has already limited the
        // size to what the signed count can hold.
        uint8_t count[2] = {static_cast<uint8_t>(db.coded.size() & 0xFF), static_cast<uint8_t>(db.coded.size() >> 8)};
        if (!WriteAt(db, at, count, 2) || !WriteAt(db, at + 2, db.coded.data(), db.coded.size()))
            return false;
        // Moved on after both writes succeed, so the next record overwrites a half-written one.
        db.end = at + 2 + static_cast<int64_t>(db.coded.size());
        offset = static_cast<int32_t>(at);
        db.records.emplace(std::move(key), offset);
    }
    // Counts every cell written, including one that shares an earlier record, so the totals can
    // exceed the bytes in the file.
    if (!db.huffman)
        for (uint8_t b : db.coded)
            ++db.frequencies[b];
    return true;
}

// Frees the cached cells, so pointers from GetDemCell are invalid afterwards.
void ClearDemCache(DemDatabase* database)
{
    if (!database)
        return;
    database->cacheIndex.clear();
    database->cache.clear();
    database->cacheLoad = 0;
}

void FlushDemCache(DemDatabase* database) { ClearDemCache(database); }

// Returns a cell owned by the cache, or null when it is missing or can't be decoded. The pointer
// lasts until the cell is evicted or the cache cleared, so a later call can invalidate it.
const DemCell* GetDemCell(DemDatabase* database, int latitudeKey, int longitudeKey)
{
    if (!database || latitudeKey > 90 || latitudeKey < -90)
        return nullptr;
    DemDatabase& db = *database;
    longitudeKey = WrapLongitudeKey(longitudeKey);
    int32_t key = CacheKey(latitudeKey, longitudeKey);
    auto found = db.cacheIndex.find(key);
    if (found != db.cacheIndex.end()) {
        // Splicing moves the list node without copying, so the iterators in the index stay valid.
        db.cache.splice(db.cache.begin(), db.cache, found->second);
        const DemCell& cell = db.cache.front();
        return cell.samples.empty() ? nullptr : &cell;
    }
    // The latitude key is the cell's northern edge, which CellOf assigns to that cell, so the key
    // can serve as a coordinate.
    std::unique_ptr<DemCell> loaded = LoadDemCell(database, latitudeKey, longitudeKey);
    DemCell cell;
    if (loaded) {
        cell = std::move(*loaded);
    } else {
        // Remembered empty, so a missing cell is looked for once while it stays cached.
        int band = 90 - latitudeKey;
        cell.latitudeKey = static_cast<int16_t>(latitudeKey);
        cell.longitudeKey = static_cast<int16_t>(longitudeKey);
        cell.rows = db.rows;
        // Key -90 has no band and gets 0 columns, so remembering it costs nothing in the budget.
        cell.columns = band >= 0 && band < kDemBands ? db.columns[band] : 0;
    }
    db.cacheLoad += cell.rows * cell.columns;
    // The new cell is counted but not yet in the list, so it can't be evicted here. One larger
    // than the whole budget empties the cache and is then kept alone.
    while (!db.cache.empty() && db.cacheLoad > db.cacheBudget) {
        const DemCell& last = db.cache.back();
        db.cacheLoad -= last.rows * last.columns;
        db.cacheIndex.erase(CacheKey(last.latitudeKey, last.longitudeKey));
        db.cache.pop_back();
    }
    db.cache.push_front(std::move(cell));
    db.cacheIndex[key] = db.cache.begin();
    const DemCell& front = db.cache.front();
    return front.samples.empty() ? nullptr : &front;
}

std::unique_ptr<DemCell> LoadDemCell(DemDatabase* database, double latitude, double longitude)
{
    int band, column;
    if (!database || !CellOf(latitude, longitude, band, column))
        return nullptr;
    if (database->offsets[band * kDemColumns + column] == 0)
        return nullptr;
    auto cell = std::make_unique<DemCell>();
    cell->latitudeKey = static_cast<int16_t>(90 - band);
    // Maps columns 0..359 to the key range of WrapLongitudeKey, so 350 becomes -10; eviction
    // rebuilds the index key from these fields.
    cell->longitudeKey = static_cast<int16_t>(column >= 180 ? column - 360 : column);
    cell->rows = database->rows;
    cell->columns = database->columns[band];
    if (!ReadDemCell(database, latitude, longitude, cell->samples))
        return nullptr;
    return cell;
}

bool ReadDemCell(DemDatabase* database, double latitude, double longitude, std::vector<int16_t>& samples)
{
    int band, column;
    // A database being built can't be read back.
    if (!database || !database->readOnly || !CellOf(latitude, longitude, band, column))
        return false;
    DemDatabase& db = *database;
    int32_t offset = db.offsets[band * kDemColumns + column];
    if (offset <= 0)
        return false;
    ++db.cellReads;
    uint8_t countBytes[2];
    if (!ReadAt(db, offset, countBytes, 2))
        return false;
    // The count is signed, so 0xFFFF reads as -1 and is refused below. The buffer therefore never
    // exceeds 32767 bytes.
    int count = static_cast<int16_t>(countBytes[0] | (countBytes[1] << 8));
    if (count < 1)
        return false;
    db.coded.resize(static_cast<size_t>(count));
    // Widened before adding, since an offset near the 32-bit limit would overflow.
    if (!ReadAt(db, static_cast<int64_t>(offset) + 2, db.coded.data(), db.coded.size()))
        return false;
    int rows = db.rows;
    int columns = db.columns[band];
    // Sized before decoding because the decoder writes through a bare pointer. After a failed
    // decode the vector can hold part of a cell.
    samples.assign(static_cast<size_t>(rows) * columns, 0);
    return DecodeDemCell(db.Form(), db.tree.get(), db.coded.data(), db.coded.size(), rows, columns, samples.data(),
                         db.scratch);
}

int GetDemCellReads(const DemDatabase* database) { return database ? database->cellReads : 0; }

int GetDemCacheLoad(const DemDatabase* database) { return database ? database->cacheLoad : 0; }

// Indices out of range give 0, the same answer as a missing cell.
int32_t GetDemCellOffset(const DemDatabase* database, int band, int column)
{
    if (!database || band < 0 || band >= kDemBands || column < 0 || column >= kDemColumns)
        return 0;
    return database->offsets[band * kDemColumns + column];
}
