// The bitmap utilities: numbered errors with a replaceable callback, the size probe, and the
// image loader that turns ".bmp" and ".jpg" bytes into decoded pixels for the 2D layer.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dibutils/GxServices.h"
#include "dibutils/PixelView.h"

// Error codes (the reporter adds 12000 for the callback).
enum : int32_t {
    kDibErrNoSignature = 1,    // not "BM"
    kDibErrShortHeader = 2,    // a header is cut short
    kDibErrCoreHeader = 3,     // 12-byte core header (loading), or a bad header size (probe)
    kDibErrBadHeaderSize = 4,  // header size not 40/108/12 (loading), or core header unreadable (probe)
    kDibErrCompressed = 5,     // compressed pixel data
    kDibErrBadSize = 6,        // zero, negative or too large width or height
    kDibErrShortData = 7,      // colour table or pixel rows reach past the end of the file
    kDibErrJpegDecode = 9,     // the JPEG decoder refused the data
    kDibErrMemberRead = 10,    // the member is not in the current archive
};
constexpr int32_t kDibErrorCount = 11;
// Largest picture the loaders accept, in pixels and per side.
constexpr int64_t kDibMaxPixels = int64_t(1) << 24;
constexpr int32_t kDibMaxSide = 32768;
// Largest file the loaders read: bigger than any picture they accept, with room for headers.
constexpr size_t kDibMaxFileBytes = size_t(512) << 20;

// Index -1 sets every entry; otherwise one entry (0..10).
void SetDibErrorText(int32_t index, int32_t textId);
// -1 until set (and for codes outside the table).
int32_t GetDibErrorText(int32_t code);
// Writes the error line to the debug output and answers the services' reporter's result (0
// without one). Unit and line are the game's fixed error table (e.g. "dibutils\\dibRaw" line 49:
// no signature), which players and support quote; they are not places in these sources.
int32_t ReportDibError(const GxServices& services, int32_t code, const char* fileName, const char* unit, int32_t line);

// The member of the services' current archive, or the file of that name without an archive.
bool ReadDibMember(const GxServices& services, const std::string& name, std::vector<uint8_t>& bytes);

// Pixels decoded from a file, top row first.
struct DibPicture {
    int32_t width = 0;
    int32_t height = 0;
    int32_t bitsPerPixel = 0;       // 8, 16, 32; 0 for a depth the loader does not decode
    int32_t pitch = 0;              // bytes per row
    std::vector<uint8_t> pixels;    // pitch x height bytes; empty when bitsPerPixel is 0
    std::vector<uint16_t> palette;  // 8-bit pictures: 256 entries packed for the pixel mode

    PixelView View();
};

// ".jpg" anywhere in the name, case-sensitive (a "JPG" name goes the bitmap way).
bool IsJpegName(std::string_view name);

// A BMP: 8-bit with palette, 24-bit as 16-bit pixels (555 in mode 0, 565 in mode 1) or 32-bit
// 0x00BBGGRR (mode 2); other depths give the size and no pixels. fromArchive takes the member
// through ReadDibMember (missing: error 10), else the file (missing: false without a report).
// Malformed files are reported with their error code and answer false.
bool LoadBmpPicture(const GxServices& services, const std::string& name, bool fromArchive, int32_t pixelMode, DibPicture& out);
bool DecodeBmp(const GxServices& services, const uint8_t* data, size_t size, const char* name, int32_t pixelMode, DibPicture& out);

// A JPEG member as 16-bit pixels (565 when to565, else 555); greyscale files come out grey.
// A member that cannot be read answers false silently; data the decoder refuses is reported
// (error 9). Data that ends early decodes what is there and pads the rest.
bool LoadJpegPicture(const GxServices& services, const std::string& name, bool to565, DibPicture& out);
bool DecodeJpeg(const GxServices& services, const uint8_t* data, size_t size, const char* name, bool to565, DibPicture& out);

// Copies a picture into an image of the same depth (a reused image), clipped to both sizes.
bool CopyPictureInto(const DibPicture& picture, const PixelView& target);

// Width and height from a ".bmp" file's headers. A file that does not open answers false without
// a report; a bad header is reported.
bool GetBmpFileSize(const GxServices& services, const char* fileName, int32_t* width, int32_t* height);

// A 24-bit bottom-up BMP of a picture: 8-bit through its palette, 16-bit expanded from the pixel
// mode's format (JPEG pictures made for 565 need kPixelMode565), 32-bit from 0x00BBGGRR.
bool EncodeBmp24(const DibPicture& picture, int32_t pixelMode, std::vector<uint8_t>& out);
// The screenshot form: image size and resolutions 0, and a 32-bit picture's bytes as a screen of
// X8R8G8B8 pixels holds them (blue, green, red).
bool EncodeScreenshotBmp24(const DibPicture& picture, int32_t pixelMode, std::vector<uint8_t>& out);
// The same for a presented frame: 0x00RRGGBB pixels, top row first, width x height of them.
bool EncodeFrameBmp24(const std::vector<uint32_t>& pixels, int32_t width, int32_t height, std::vector<uint8_t>& out);
