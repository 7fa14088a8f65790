// Fuzzes the database reader. The input is expanded into a file: 433 bytes of header fields,
// 1028 bytes of byte counts, eight cell entries of (band, pad, column u16, offset u16) that point
// into the record area, then the record area itself. The raw input is also opened as a file.
#include "Velmora/media/dem/DemDatabase.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

constexpr size_t kEntries = 8;
constexpr size_t kEntrySize = 6;

std::vector<uint8_t> Expand(const uint8_t* data, size_t size, std::vector<int>& bands, std::vector<int>& columns)
{
    // Zero-filled tables let a short input still make a file of full length, and a zero offset
    // marks a cell as absent.
    std::vector<uint8_t> file(kDemFirstCellPosition, 0);
    size_t pos = 0;
    // The magic comes from the input as well, so an input that does not start with it gives a file
    // that OpenDemBytes refuses.
    size_t prefix = std::min(size, kDemOffsetTablePosition);
    if (prefix)
        std::memcpy(file.data(), data, prefix);
    pos = prefix;
    // An entry needs all six of its bytes; a shorter rest becomes part of the record area.
    for (size_t e = 0; e < kEntries && pos + kEntrySize <= size; ++e, pos += kEntrySize) {
        int band = data[pos] % kDemBands;
        int column = (data[pos + 2] | (data[pos + 3] << 8)) % kDemColumns;
        // Sixteen bits reach at most 65535 past the first record position, so an offset can land
        // on a record, inside one or past the end of the file.
        uint32_t offset = static_cast<uint32_t>(kDemFirstCellPosition) + (data[pos + 4] | (data[pos + 5] << 8));
        size_t at = kDemOffsetTablePosition + 4 * (static_cast<size_t>(band) * kDemColumns + column);
        for (int i = 0; i < 4; ++i)
            file[at + i] = static_cast<uint8_t>(offset >> (8 * i));
        bands.push_back(band);
        columns.push_back(column);
    }
    if (pos < size)
        file.insert(file.end(), data + pos, data + size);
    return file;
}

void Probe(DemDatabase* db, const std::vector<int>& bands, const std::vector<int>& columns)
{
    double v;
    int16_t rounded;
    for (size_t i = 0; i < bands.size(); ++i) {
        double north = 90.0 - bands[i];
        double west = columns[i];
        // The zero steps lie on the cell's northern and western edges, where interpolation may
        // need the neighbouring cells too.
        for (double dy : {0.0, 0.01, 0.5, 0.99})
            for (double dx : {0.0, 0.02, 0.5, 0.999}) {
                DemElevationAt(db, north - dy, west + dx, &v);
                // Subtracting 360 names the same cell through the longitude wrapping.
                DemElevationAtRounded(db, north - dy, west + dx - 360.0, &rounded);
            }
        std::vector<int16_t> samples;
        ReadDemCell(db, north - 0.5, west + 0.5, samples);
    }
    const double special[][2] = {{90, 0},   {-90, 0},      {-89.9999, 359.9999}, {0, -0.0},
                                 {NAN, 0},  {0, INFINITY}, {1e300, 1}};
    // These points depend on no cell entry, so they also run for the raw input, whose lists are
    // empty.
    for (const auto& p : special)
        DemElevationAt(db, p[0], p[1], &v);
    DemHeader header;
    GetDemHeader(db, header);
    GetDemCellSize(db, 45, 45, nullptr, nullptr);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<int> bands, columns;
    std::vector<uint8_t> file = Expand(data, size, bands, columns);
    // Null is the ordinary result for a header that does not hold up, and such an input simply
    // ends here.
    if (DemDatabase* db = OpenDemBytes(std::move(file))) {
        Probe(db, bands, columns);
        CloseDem(db);
    }
    if (DemDatabase* raw = OpenDemBytes(std::vector<uint8_t>(data, data + size))) {
        Probe(raw, {}, {});
        CloseDem(raw);
    }
    return 0;
}
