// The mission's 8-bit picture and its text block.
#include "Velmora/missions/ScenarioBitmap.h"

#include <cstdio>
#include <cstdlib>
#include <new>

#include "Velmora/missions/ScenarioTextReader.h"

namespace {

// The pixel words carry the rows packed, width bytes each, the last word filled with zeros.
size_t PixelWordCount(const ScenarioBitmap& b)
{
    // Adding 3 rounds up to whole words: 5 by 3 pixels are 15 bytes, and (15 + 3) / 4 gives 4
    // words.
    return (static_cast<size_t>(b.width) * static_cast<size_t>(b.height) + 3) / 4;
}

bool ReadHexWord(ScenarioTextReader& reader, uint32_t& value)
{
    std::string word;
    // Eight hex digits are the most that fit 32 bits, so the cast below loses nothing where
    // unsigned long is wider.
    if (!reader.Word(word) || word.size() > 8)
        return false;
    char* end = nullptr;
    const unsigned long v = std::strtoul(word.c_str(), &end, 16);
    // The whole word must be hex: "12g4" stops at the g and is refused.
    if (*end != '\0')
        return false;
    value = static_cast<uint32_t>(v);
    return true;
}

void AppendWords(std::string& out, const uint32_t* words, size_t count)
{
    char buffer[16];
    for (size_t i = 0; i < count; ++i) {
        std::snprintf(buffer, sizeof buffer, " %08x", words[i]);
        out += buffer;
        // Breaks the line after 28 words. The 256 palette words thus fill nine lines and leave
        // four words on an open tenth.
        if ((i + 1) % 28 == 0)
            out += '\n';
    }
}

} // namespace

std::unique_ptr<ScenarioBitmap> ScenarioBitmap::Create(int32_t width, int32_t height, int32_t bitsPerPixel)
{
    if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide || bitsPerPixel != 8)
        return nullptr;
    std::unique_ptr<ScenarioBitmap> bitmap(new (std::nothrow) ScenarioBitmap());
    if (!bitmap)
        return nullptr;
    bitmap->width = width;
    bitmap->height = height;
    bitmap->bitsPerPixel = bitsPerPixel;
    // Rows are padded to a multiple of four bytes: width 5 gives pitch 8, width 8 stays 8.
    bitmap->pitch = (width + 3) & ~3;
    bitmap->pixels.assign(static_cast<size_t>(bitmap->pitch) * static_cast<size_t>(height), 0);
    return bitmap;
}

uint16_t PaletteWordToColor(uint32_t word, bool rgb565)
{
    const uint32_t r = word & 0xFF, g = (word >> 8) & 0xFF, b = (word >> 16) & 0xFF;
    // Keeps the top 5, 6 and 5 bits: pure red, word 0x0000FF, becomes 0xF800, or 0x7C00 in the
    // 5-5-5 form below.
    if (rgb565)
        return static_cast<uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
    return static_cast<uint16_t>(((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3));
}

// The bits dropped on the way in come back as zeros, so a red of 255 returns as 248.
uint32_t ColorToPaletteWord(uint16_t color, bool rgb565)
{
    uint32_t r, g, b;
    if (rgb565) {
        r = ((color >> 11) & 31) << 3;
        g = ((color >> 5) & 63) << 2;
        b = (color & 31) << 3;
    } else {
        r = ((color >> 10) & 31) << 3;
        g = ((color >> 5) & 31) << 3;
        b = (color & 31) << 3;
    }
    return r | (g << 8) | (b << 16);
}

std::unique_ptr<ScenarioBitmap> ReadBitmapBlock(ScenarioTextReader& reader, bool rgb565)
{
    int32_t width = 0, height = 0, bits = 0, unused = 0;
    if (!reader.Int(width) || !reader.Int(height) || !reader.Int(bits))
        return nullptr;
    // The fourth number is read only to get past it.
    reader.Int(unused);
    std::unique_ptr<ScenarioBitmap> bitmap = ScenarioBitmap::Create(width, height, bits);
    if (!bitmap)
        return nullptr;
    reader.SkipLine();
    const char* mark = reader.Mark();
    std::string word;
    // The word PALETTE is optional. If something else stands here, the reader goes back so that it
    // can serve as the first palette word.
    if (!reader.Word(word) || word != "PALETTE")
        reader.Reset(mark);
    for (uint16_t& colour : bitmap->palette) {
        uint32_t value = 0;
        if (!ReadHexWord(reader, value))
            return nullptr;
        colour = PaletteWordToColor(value, rgb565);
    }
    const size_t rowBytes = static_cast<size_t>(bitmap->width);
    const size_t total = rowBytes * static_cast<size_t>(bitmap->height);
    const size_t words = PixelWordCount(*bitmap);
    for (size_t w = 0; w < words; ++w) {
        uint32_t value = 0;
        if (!ReadHexWord(reader, value))
            return nullptr;
        for (size_t k = 0; k < 4; ++k) {
            // Text bytes are packed by width but stored by pitch, low byte of each word first.
            // With width 5 and pitch 8, byte 7 is row 1, column 2 and lands at index 10.
            const size_t at = w * 4 + k;
            if (at < total)
                bitmap->pixels[(at / rowBytes) * static_cast<size_t>(bitmap->pitch) + at % rowBytes] = static_cast<uint8_t>(value >> (8 * k));
        }
    }
    return bitmap;
}

void WriteBitmapBlock(std::string& out, const ScenarioBitmap& bitmap, bool rgb565)
{
    char line[96];
    std::snprintf(line, sizeof line, "BITMAP %d %d %d %d\n", bitmap.width, bitmap.height, bitmap.bitsPerPixel, 0);
    out += line;
    out += "PALETTE\n";
    uint32_t palette[256];
    for (int i = 0; i < 256; ++i)
        palette[i] = ColorToPaletteWord(bitmap.palette[i], rgb565);
    AppendWords(out, palette, 256);
    // The first newline closes the open palette line, the second leaves a blank line before the
    // pixels.
    out += "\n\n";
    const size_t rowBytes = static_cast<size_t>(bitmap.width);
    const size_t total = rowBytes * static_cast<size_t>(bitmap.height);
    std::vector<uint32_t> words(PixelWordCount(bitmap), 0);
    for (size_t at = 0; at < total && rowBytes; ++at) {
        const size_t from = (at / rowBytes) * static_cast<size_t>(bitmap.pitch) + at % rowBytes;
        // Pixels missing from a short buffer are written as 0, so the word count still matches the
        // header.
        const uint8_t value = from < bitmap.pixels.size() ? bitmap.pixels[from] : 0;
        words[at / 4] |= static_cast<uint32_t>(value) << (8 * (at % 4));
    }
    AppendWords(out, words.data(), words.size());
    out += '\n';
}
