// The raw BMP parse. Every header field that locates bytes is checked against the buffer before
// anything points into it, so a reader of DibInfo never leaves the file.
#include "dibutils/dibRaw.h"

#include <algorithm>

#include "dibutils/dibUtils.h"
#include "platform/ByteIO.h"

namespace {

const char kUnit[] = "dibutils\\dibRaw";

bool Fail(const GxServices& services, int32_t code, const char* name, int32_t line)
{
    ReportDibError(services, code, name, kUnit, line);
    return false;
}

} // namespace

const uint8_t* DibRow(const DibInfo& info, int32_t y)
{
    if (!info.pixelData || y < 0 || y >= info.height)
        return nullptr;
    const int32_t fileRow = info.topDown ? y : info.height - 1 - y;
    return info.pixelData + size_t(fileRow) * info.rowStride;
}

bool ParseDibBytes(const GxServices& services, const uint8_t* data, size_t size, const char* name, DibInfo& out)
{
    out = DibInfo{};
    if (!data || size < 2 || data[0] != 0x42 || data[1] != 0x4D)
        return Fail(services, kDibErrNoSignature, name, 49);
    platform::ByteReader file(data, size);
    file.Seek(10);
    const uint32_t pixelOffset = file.U32();
    const uint32_t headerSize = file.U32();
    if (!file.Ok())
        return Fail(services, kDibErrShortHeader, name, 44);
    if (headerSize == 12)
        return Fail(services, kDibErrCoreHeader, name, 70);
    if (headerSize != 40 && headerSize != 108)
        return Fail(services, kDibErrBadHeaderSize, name, 63);
    if (size - 14 < headerSize)
        return Fail(services, kDibErrShortHeader, name, 56);

    const int32_t width = file.I32();
    const int32_t height = file.I32();
    file.U16(); // planes
    const uint16_t bitCount = file.U16();
    const uint32_t compression = file.U32();
    file.Seek(14 + 32);
    const uint32_t coloursUsed = file.U32();

    // A height of INT32_MIN has no positive counterpart; top-down files have negative heights.
    const int64_t rows = height < 0 ? -int64_t(height) : int64_t(height);
    if (width <= 0 || rows == 0 || width > kDibMaxSide || rows > kDibMaxSide || int64_t(width) * rows > kDibMaxPixels)
        return Fail(services, kDibErrBadSize, name, 80);
    // Run-length and embedded compressions are not decoded; bit-field masks only occur with
    // depths that give no pixels here.
    if (compression != 0 && !(compression == 3 && bitCount != 8 && bitCount != 24))
        return Fail(services, kDibErrCompressed, name, 86);

    out.headerSize = headerSize;
    out.width = width;
    out.height = static_cast<int32_t>(rows);
    out.topDown = height < 0;
    out.bitCount = bitCount;
    out.compression = compression;
    if (bitCount != 8 && bitCount != 24)
        return true;

    if (bitCount == 8) {
        // More colours than the palette holds are cut to its 256 entries.
        out.colorCount = coloursUsed == 0 ? 256u : std::min<uint32_t>(coloursUsed, 256u);
        const uint64_t tableStart = 14 + uint64_t(headerSize);
        if (tableStart + uint64_t(out.colorCount) * 4 > size)
            return Fail(services, kDibErrShortData, name, 92);
        out.colorTable = data + tableStart;
    }
    const uint64_t rowBytes = uint64_t(width) * (bitCount / 8);
    out.rowStride = static_cast<size_t>((rowBytes + 3) & ~uint64_t(3));
    // The last row may lack its padding; every pixel must be inside the file.
    const uint64_t needed = uint64_t(pixelOffset) + uint64_t(out.rowStride) * uint64_t(rows - 1) + rowBytes;
    if (needed > size)
        return Fail(services, kDibErrShortData, name, 98);
    out.pixelData = data + pixelOffset;
    return true;
}

namespace {

uint32_t TableColour(const DibInfo& info, uint8_t index)
{
    if (index >= info.colorCount)
        return 0;
    const uint8_t* e = info.colorTable + 4 * size_t(index);
    return uint32_t(e[2]) << 16 | uint32_t(e[1]) << 8 | e[0];
}

} // namespace

bool DibToArgb(const DibInfo& main, const DibInfo* alpha, std::vector<uint32_t>& argb)
{
    argb.clear();
    if (!main.pixelData || (main.bitCount != 8 && main.bitCount != 24))
        return false;
    // An 8-bit alpha picture gives its index values, a 24-bit one the mean of each pixel's three
    // bytes (its grey level); the padding is never read.
    const bool haveAlpha = alpha && alpha->pixelData && (alpha->bitCount == 8 || alpha->bitCount == 24);
    const size_t alphaStep = haveAlpha ? alpha->bitCount / 8 : 1;
    argb.resize(size_t(main.width) * size_t(main.height));
    for (int32_t y = 0; y < main.height; ++y) {
        const uint8_t* row = DibRow(main, y);
        const uint8_t* alphaRow = haveAlpha ? DibRow(*alpha, y) : nullptr;
        uint32_t* out = argb.data() + size_t(y) * size_t(main.width);
        for (int32_t x = 0; x < main.width; ++x) {
            uint32_t rgb;
            if (main.bitCount == 8) {
                rgb = TableColour(main, row[x]);
            } else {
                const uint8_t* p = row + 3 * size_t(x);
                rgb = uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
            }
            uint32_t a = 255u;
            if (alphaRow && x < alpha->width) {
                const uint8_t* q = alphaRow + alphaStep * size_t(x);
                a = alphaStep == 1 ? q[0] : (uint32_t(q[0]) + q[1] + q[2] + 1) / 3;
            }
            out[x] = a << 24 | rgb;
        }
    }
    return true;
}

bool DibPaletteArgb(const DibInfo& info, std::vector<uint32_t>& argb)
{
    argb.assign(256, 0xFF000000u);
    bool keyed = false;
    for (uint32_t i = 0; i < 256 && i < info.colorCount; ++i) {
        const uint32_t rgb = TableColour(info, uint8_t(i));
        const bool key = rgb == 0xFF00FFu;
        keyed = keyed || key;
        argb[i] = (key ? 0u : 0xFF000000u) | rgb;
    }
    return keyed;
}

bool ParseDib(const GxServices& services, DibReadRecord& record)
{
    if (!record.haveBuffer)
        return false;
    return ParseDibBytes(services, record.buffer.data(), record.buffer.size(), record.name.c_str(), record.info);
}
