// Bitmap-utility errors, the BMP loader's conversion to the display's formats, the size probe
// and the 24-bit writer.
#include "dibutils/dibUtils.h"

#include <array>
#include <cstdio>
#include <mutex>

#include "dibutils/dibRaw.h"
#include "platform/ByteIO.h"
#include "platform/DebugSink.h"
#include "platform/Paths.h"
#include "platform/Text.h"

namespace {

// Turns parsed BMP files into pictures in the display's pixel format, copies them into locked
// views and writes pictures back as 24-bit BMP files. DecodeBmp and LoadBmpPicture parse first and
// then let BuildPicture copy the pixels out, which must happen while the file bytes are alive,
// because DibInfo points into them. The encoders share one writer and answer false without a
// report. Parse and size-probe failures go through ReportDibError, which takes its text ids from a
// table shared between threads under a lock.
const char kUnit[] = "dibutils\\dibUtils";

// Held just inside the setter and getter of the table. ReportDibError calls the callback after the
// lock is released, so the callback may use either of them.
std::mutex g_errorLock;
// Starts with -1 in every slot, the same answer GetDibErrorText gives for a code out of range.
std::array<int32_t, kDibErrorCount> g_errorText = [] {
    std::array<int32_t, kDibErrorCount> t{};
    t.fill(-1);
    return t;
}();

// Stores the low byte first, one byte at a time, so the result depends neither on the target's
// alignment nor on the machine's byte order: 0xF81F becomes 1F F8.
void Put16(uint8_t* p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

uint16_t Get16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

// Expects a DibInfo that parsed successfully. DibRow puts the top row first whatever the file's
// order, and the rows are packed without the file's padding. Depths other than 8 and 24 get a
// width and height but no pixels.
void BuildPicture(const DibInfo& info, int32_t pixelMode, DibPicture& out)
{
    out.width = info.width;
    out.height = info.height;
    const size_t w = size_t(info.width), h = size_t(info.height);
    if (info.bitCount == 8) {
        out.bitsPerPixel = 8;
        out.pitch = info.width;
        out.pixels.resize(w * h);
        for (int32_t y = 0; y < info.height; ++y) {
            const uint8_t* src = DibRow(info, y);
            std::copy(src, src + w, out.pixels.data() + size_t(y) * w);
        }
        // View and the writer accept a palette of exactly 256 entries, so the table is always full
        // size; entries the file does not define stay 0.
        out.palette.assign(256, 0);
        for (uint32_t i = 0; i < info.colorCount; ++i) {
            const uint8_t* e = info.colorTable + 4 * i;
            // The file stores blue, green, red, while PackColor wants red in the lowest byte,
            // hence the swap.
            out.palette[i] = PackColor(uint32_t(e[2]) | uint32_t(e[1]) << 8 | uint32_t(e[0]) << 16, pixelMode);
        }
    } else if (info.bitCount == 24 && pixelMode == kPixelMode32) {
        out.bitsPerPixel = 32;
        out.pitch = info.width * 4;
        // The loop sets three bytes per pixel, so this fill is what makes the fourth one 0.
        out.pixels.assign(w * h * 4, 0);
        for (int32_t y = 0; y < info.height; ++y) {
            const uint8_t* src = DibRow(info, y);
            uint8_t* dst = out.pixels.data() + size_t(y) * w * 4;
            for (size_t x = 0; x < w; ++x, src += 3, dst += 4) {
                dst[0] = src[2]; // red in the lowest byte
                dst[1] = src[1];
                dst[2] = src[0];
            }
        }
    } else if (info.bitCount == 24) {
        out.bitsPerPixel = 16;
        out.pitch = info.width * 2;
        out.pixels.resize(w * h * 2);
        for (int32_t y = 0; y < info.height; ++y) {
            const uint8_t* src = DibRow(info, y);
            uint8_t* dst = out.pixels.data() + size_t(y) * w * 2;
            for (size_t x = 0; x < w; ++x, src += 3, dst += 2) {
                const uint32_t b = src[0], g = src[1], r = src[2];
                // Magenta (255, 0, 255) becomes 0x7C1F in 555 and 0xF81F in 565, the key values of
                // those modes. Green keeps six bits in 565 and five in 555.
                const uint32_t v = pixelMode == kPixelMode555 ? (r & 0xF8) << 7 | (g & 0xF8) << 2 | b >> 3
                                                              : (r & 0xF8) << 8 | (g & 0xFC) << 3 | b >> 3;
                Put16(dst, static_cast<uint16_t>(v));
            }
        }
    }
}

} // namespace

// Index -1 sets every entry at once; other indices outside the table are ignored.
void SetDibErrorText(int32_t index, int32_t textId)
{
    std::lock_guard<std::mutex> lock(g_errorLock);
    if (index == -1)
        g_errorText.fill(textId);
    else if (index >= 0 && index < kDibErrorCount)
        g_errorText[index] = textId;
}

int32_t GetDibErrorText(int32_t code)
{
    std::lock_guard<std::mutex> lock(g_errorLock);
    return code >= 0 && code < kDibErrorCount ? g_errorText[code] : -1;
}

// Writes the message to the debug sink in every case, then hands the error to the callback if
// there is one and returns its answer, or 0 without one. Codes go out offset by 12000, so 10
// arrives as 12010.
int32_t ReportDibError(const GxServices& services, int32_t code, const char* fileName, const char* unit, int32_t line)
{
    // snprintf cuts a longer message to this size and still terminates it.
    char text[2048];
    if (fileName && *fileName)
        std::snprintf(text, sizeof text, "Dib Util Internal Error code: %d for file: %s\nin source file: %s  line: %d\n",
                      code, platform::PrintableName(fileName).c_str(), unit, line);
    else
        std::snprintf(text, sizeof text, "Dib Util Internal Error code: %d for file null\nin source file: %s  line: %d\n",
                      code, unit, line);
    platform::DebugWrite(text);
    if (!services.reportError)
        return 0;
    return services.reportError(GetDibErrorText(code), 12000 + code, fileName ? fileName : "", unit, line);
}

// The view borrows the picture's vectors: resizing or destroying them leaves it dangling.
PixelView DibPicture::View()
{
    PixelView v;
    // data() of an empty vector need not be null, and IsDrawableView relies on null to refuse a
    // view without pixels.
    v.bits = pixels.empty() ? nullptr : pixels.data();
    v.width = width;
    v.height = height;
    v.pitch = pitch;
    v.bitsPerPixel = bitsPerPixel;
    v.palette = palette.size() == 256 ? palette.data() : nullptr;
    return v;
}

// The match is case-sensitive and may sit anywhere in the name.
bool IsJpegName(std::string_view name)
{
    return name.find(".jpg") != std::string_view::npos;
}

// The picture is reset first, so a failed parse leaves it empty. The bytes are needed just for the
// call, since BuildPicture copies what it uses.
bool DecodeBmp(const GxServices& services, const uint8_t* data, size_t size, const char* name, int32_t pixelMode, DibPicture& out)
{
    out = DibPicture{};
    DibInfo info;
    if (!ParseDibBytes(services, data, size, name, info))
        return false;
    BuildPicture(info, pixelMode, out);
    return true;
}

bool LoadBmpPicture(const GxServices& services, const std::string& name, bool fromArchive, int32_t pixelMode, DibPicture& out)
{
    out = DibPicture{};
    // Owns the file bytes that record.info points into, so it has to live until BuildPicture
    // returns.
    DibReadRecord record;
    record.name = name;
    if (fromArchive) {
        if (!ReadDibFromArchive(services, record))
            return false;
    } else {
        // A failed read is not reported here: haveBuffer stays false and ParseDib then answers
        // false silently. The archive path reports its own failure.
        record.haveBuffer = platform::ReadWholeFile(name, record.buffer, kDibMaxFileBytes);
    }
    if (!ParseDib(services, record))
        return false;
    BuildPicture(record.info, pixelMode, out);
    return true;
}

// Copies the overlapping top-left area and leaves the rest of the target untouched. Depths must
// match, as nothing is converted, and the palette is not copied.
bool CopyPictureInto(const DibPicture& picture, const PixelView& target)
{
    if (picture.bitsPerPixel == 0 || picture.bitsPerPixel != target.bitsPerPixel ||
        !IsDrawableView(target, target.bitsPerPixel) || picture.pitch <= 0 ||
        picture.pixels.size() < size_t(picture.pitch) * size_t(picture.height))
        return false;
    const int32_t rows = std::min(picture.height, target.height);
    // A 16-bit picture 100 wide going into a target 64 wide copies 128 bytes per row; each side
    // then advances by its own pitch.
    const size_t bytes = size_t(std::min(picture.width, target.width)) * size_t(picture.bitsPerPixel / 8);
    for (int32_t y = 0; y < rows; ++y)
        std::copy_n(picture.pixels.data() + size_t(y) * picture.pitch, bytes, target.bits + size_t(y) * target.pitch);
    return true;
}

// Reads just the headers and sets the outputs on success alone; either pointer may be null. Unlike
// ParseDibBytes it accepts 12-byte core headers and keeps the height's sign, so a top-down file
// answers a negative height. A file that cannot be opened gives false without a report.
bool GetBmpFileSize(const GxServices& services, const char* fileName, int32_t* width, int32_t* height)
{
    if (!fileName)
        return false;
    std::FILE* f = platform::OpenFile(fileName, "rb");
    if (!f)
        return false;
    uint8_t fileHeader[14];
    uint8_t info[40] = {};
    // Code 0 means no failure. The branches just record an error, so that the file is closed in
    // one place before anything is reported.
    int32_t code = 0, line = 0;
    int32_t w = 0, h = 0;
    size_t infoBytes = 0;
    if (std::fread(fileHeader, 1, sizeof fileHeader, f) != sizeof fileHeader) {
        code = kDibErrShortHeader, line = 281;
    } else if (fileHeader[0] != 0x42 || fileHeader[1] != 0x4D) {
        // Four bytes are enough to read the header size; whether the rest must be present depends
        // on that size.
        code = kDibErrNoSignature, line = 289;
    } else if ((infoBytes = std::fread(info, 1, sizeof info, f)) < 4) {
        code = kDibErrShortHeader, line = 301;
    } else {
        platform::ByteReader r(info, sizeof info);
        const uint32_t headerSize = r.U32();
        if (headerSize == 12) {
            // A small core-header file may hold fewer than 40 bytes after its file header.
            uint8_t core[12];
            if (std::fseek(f, 14, SEEK_SET) != 0 || std::fread(core, 1, sizeof core, f) != sizeof core) {
                code = kDibErrBadHeaderSize, line = 331;
            } else {
                // Core headers hold 16-bit sizes, width at offset 4 and height at offset 6.
                w = Get16(core + 4);
                h = Get16(core + 6);
            }
        } else if (headerSize == 40 || headerSize == 108) {
            if (infoBytes < sizeof info) {
                code = kDibErrShortHeader, line = 301;
            } else {
                w = r.I32();
                h = r.I32();
            }
        } else {
            code = kDibErrCoreHeader, line = 321;
        }
    }
    std::fclose(f);
    if (code != 0) {
        ReportDibError(services, code, fileName, kUnit, line);
        return false;
    }
    if (width)
        *width = w;
    if (height)
        *height = h;
    return true;
}

namespace {

// The one 24-bit writer. A screenshot leaves image size and resolutions 0 and takes a 32-bit
// picture's bytes as a screen holds them (blue, green, red); otherwise 32-bit is 0x00BBGGRR.
bool WriteBmp24(const DibPicture& picture, int32_t pixelMode, bool screenshot, std::vector<uint8_t>& out)
{
    out.clear();
    const int32_t bpp = picture.bitsPerPixel;
    // The size limit keeps the row and image sizes of the headers inside 32 bits.
    if ((bpp != 8 && bpp != 16 && bpp != 32) || picture.width <= 0 || picture.height <= 0 ||
        int64_t(picture.width) * picture.height > kDibMaxPixels || picture.pitch < int64_t(picture.width) * (bpp / 8) ||
        picture.pixels.size() < size_t(picture.pitch) * size_t(picture.height) ||
        (bpp == 8 && picture.palette.size() != 256))
        return false;
    // Rows are padded to a multiple of four bytes: width 5 has 15 colour bytes and a stride of 16.
    const uint32_t stride = (uint32_t(picture.width) * 3 + 3) & ~3u;
    const uint32_t imageBytes = stride * uint32_t(picture.height);
    platform::ByteWriter w;
    w.U8('B');
    w.U8('M');
    w.U32(54 + imageBytes);
    w.U32(0);
    // Pixels start right after the 14-byte file header and the 40-byte info header.
    w.U32(54);
    w.U32(40);
    w.I32(picture.width);
    w.I32(picture.height);
    w.U16(1);
    w.U16(24);
    w.U32(0);
    w.U32(screenshot ? 0 : imageBytes);
    // The field counts pixels per metre: 72 / 0.0254 is about 2835.
    w.I32(screenshot ? 0 : 2835); // 72 dots per inch
    w.I32(screenshot ? 0 : 2835);
    w.U32(0);
    w.U32(0);
    // The positive height written above means bottom-up rows, so the last row goes first.
    for (int32_t y = picture.height - 1; y >= 0; --y) {
        const uint8_t* row = picture.pixels.data() + size_t(y) * picture.pitch;
        for (int32_t x = 0; x < picture.width; ++x) {
            uint32_t c;
            if (bpp == 8)
                c = UnpackColor(picture.palette[row[x]], pixelMode);
            else if (bpp == 16)
                c = UnpackColor(Get16(row + 2 * x), pixelMode);
            else if (screenshot)
                c = uint32_t(row[4 * x + 2]) | uint32_t(row[4 * x + 1]) << 8 | uint32_t(row[4 * x]) << 16;
            else
                c = uint32_t(row[4 * x]) | uint32_t(row[4 * x + 1]) << 8 | uint32_t(row[4 * x + 2]) << 16;
            // Every branch leaves c as 0x00BBGGRR, so these three writes give the file's order of
            // blue, green, red.
            w.U8(static_cast<uint8_t>(c >> 16));
            w.U8(static_cast<uint8_t>(c >> 8));
            w.U8(static_cast<uint8_t>(c));
        }
        w.Zeros(stride - uint32_t(picture.width) * 3);
    }
    out = std::move(w.Bytes());
    return true;
}

} // namespace

bool EncodeBmp24(const DibPicture& picture, int32_t pixelMode, std::vector<uint8_t>& out)
{
    return WriteBmp24(picture, pixelMode, false, out);
}

bool EncodeScreenshotBmp24(const DibPicture& picture, int32_t pixelMode, std::vector<uint8_t>& out)
{
    return WriteBmp24(picture, pixelMode, true, out);
}

// Takes pixels with red in bits 16 to 23 and drops the top byte. They are reordered to the
// red-first layout EncodeBmp24 expects: 0x00112233 is stored as 11 22 33 and reaches the file as
// 33 22 11.
bool EncodeFrameBmp24(const std::vector<uint32_t>& pixels, int32_t width, int32_t height, std::vector<uint8_t>& out)
{
    out.clear();
    if (width <= 0 || height <= 0 || int64_t(width) * height > kDibMaxPixels ||
        pixels.size() < size_t(width) * size_t(height))
        return false;
    DibPicture picture;
    picture.width = width;
    picture.height = height;
    picture.bitsPerPixel = 32;
    picture.pitch = width * 4;
    picture.pixels.resize(size_t(picture.pitch) * size_t(height));
    for (size_t i = 0; i < size_t(width) * size_t(height); ++i) {
        const uint32_t p = pixels[i];
        picture.pixels[4 * i] = static_cast<uint8_t>(p >> 16);
        picture.pixels[4 * i + 1] = static_cast<uint8_t>(p >> 8);
        picture.pixels[4 * i + 2] = static_cast<uint8_t>(p);
    }
    // The pixel mode has no effect here, because the writer uses it for 8-bit and 16-bit pictures
    // alone.
    return EncodeBmp24(picture, 0, out);
}
