// The raw BMP parse: checks a file's headers against its length and locates the colour table
// and pixel rows. The texture loader reads bitmaps through it as well.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct GxServices;

struct DibInfo {
    uint32_t headerSize = 0;       // 40 or 108
    int32_t width = 0;
    int32_t height = 0;            // always positive; topDown tells the row order
    bool topDown = false;
    uint16_t bitCount = 0;
    uint32_t compression = 0;
    const uint8_t* colorTable = nullptr; // colorCount entries of (blue, green, red, unused)
    uint32_t colorCount = 0;       // 8-bit: colours used (0 = 256), at most 256
    const uint8_t* pixelData = nullptr;  // null for depths other than 8 and 24
    size_t rowStride = 0;          // bytes between file rows
};

// Row y counted from the top of the picture (0 <= y < height), or null without pixel data.
const uint8_t* DibRow(const DibInfo& info, int32_t y);

// Checks the bytes of a whole BMP file; a failure is reported with its code and the name.
bool ParseDibBytes(const GxServices& services, const uint8_t* data, size_t size, const char* name, DibInfo& out);

// A texture's pixels as A8R8G8B8 values, top row first, at the main bitmap's size: colour from
// the main bitmap (8-bit through its palette, or 24-bit), alpha from the byte at the same row and
// column of the alpha bitmap's rows (its index values for an 8-bit one). Without an alpha bitmap,
// and where a smaller one has no byte, alpha is 255. False when the main bitmap has no pixels.
bool DibToArgb(const DibInfo& main, const DibInfo* alpha, std::vector<uint32_t>& argb);
// The 256 palette entries of an 8-bit bitmap as A8R8G8B8, exact magenta (255, 0, 255) with alpha 0
// as the colour key; answers whether any entry is keyed.
bool DibPaletteArgb(const DibInfo& info, std::vector<uint32_t>& argb);

// The loading record: name, the file buffer it owns, and the parse result pointing into it.
struct DibReadRecord {
    std::string name;
    std::vector<uint8_t> buffer;
    bool haveBuffer = false;
    DibInfo info;
};

// Reads the named member of the current archive into the record; failure reports error 10.
bool ReadDibFromArchive(const GxServices& services, DibReadRecord& record);
// No buffer answers false without a report; otherwise ParseDibBytes.
bool ParseDib(const GxServices& services, DibReadRecord& record);
