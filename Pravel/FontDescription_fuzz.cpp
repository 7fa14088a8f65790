// Font descriptions from any bytes: the reader answers, never crashes, and what it accepts fits
// the cell grid.
#include <cstdint>
#include <cstdlib>

#include "Pravel/Font.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FontDescription d;
    std::string why;
    if (!ParseFontDescription(data, size, d, &why))
        return 0;
    for (const FontGlyph& g : d.glyphs) {
        // Every glyph rectangle lies inside its cell, so drawing never reads past the sheet's grid.
        if (g.width < 0 || g.height < 0 || g.sheetX + d.xOffset + g.width > 16 * d.blockWidth ||
            g.sheetY + d.yOffset + g.height > 16 * d.blockHeight)
            std::abort();
    }
    return 0;
}
