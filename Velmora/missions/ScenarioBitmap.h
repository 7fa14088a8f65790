// The small 8-bit palette picture a mission carries at its end, and its text block
// ("BITMAP w h bpp x", "PALETTE", 256 palette words, the pixel words).
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class ScenarioTextReader;

struct ScenarioBitmap {
    static constexpr int32_t kMaxSide = 1024;
    int32_t width = 0;
    int32_t height = 0;
    int32_t bitsPerPixel = 8;
    int32_t pitch = 0;           // bytes from one row to the next
    uint16_t palette[256] = {};  // the 2D layer's 16-bit colours
    std::vector<uint8_t> pixels; // height rows of pitch bytes

    // Null for sizes outside 1..1024, or a depth other than 8.
    static std::unique_ptr<ScenarioBitmap> Create(int32_t width, int32_t height, int32_t bitsPerPixel);
};

// Reads the block after the word "BITMAP"; rgb565 selects the layer's 5-6-5 colours (else 5-5-5).
// Null when the sizes are refused or the words run out.
std::unique_ptr<ScenarioBitmap> ReadBitmapBlock(ScenarioTextReader& reader, bool rgb565 = true);
void WriteBitmapBlock(std::string& out, const ScenarioBitmap& bitmap, bool rgb565 = true);

// Palette words: red in the low byte, then green and blue, each the 8-bit form of the colour.
uint16_t PaletteWordToColor(uint32_t word, bool rgb565);
uint32_t ColorToPaletteWord(uint16_t color, bool rgb565);
