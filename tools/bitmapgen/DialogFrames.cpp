// Drawing of the dialogs' frame pieces.
#include "tools/bitmapgen/DialogFrames.h"

#include <algorithm>

#include "tools/bitmapgen/BitmapGen.h"

namespace {

struct Palette {
    uint32_t outline, light, face, dark, tile, grain;
};
// Colours are 0x00BBGGRR.
constexpr Palette kSteel{0x100C08, 0xD8D0C8, 0x908070, 0x403830, 0x605448, 0x6A5E52};
constexpr Palette kNavy{0x080404, 0xC0A080, 0x704828, 0x301808, 0x402010, 0x4A2818};

struct Piece {
    std::string name;
    Palette palette;
};

bool Parse(const BitmapEntry& e, Piece& out, std::string* why)
{
    const std::string rest = e.shape.substr(e.shape.find(':') == std::string::npos ? e.shape.size() : e.shape.find(':') + 1);
    const size_t colon = rest.find(':');
    out.name = rest.substr(0, colon);
    const std::string look = colon == std::string::npos ? std::string() : rest.substr(colon + 1);
    static const char* const kPieces[] = {"ul", "um", "ur", "ml", "mm", "mr", "ll", "lm", "lr"};
    if (std::find(std::begin(kPieces), std::end(kPieces), out.name) == std::end(kPieces) || (!look.empty() && look != "navy")) {
        if (why)
            *why = "a frame piece is frame:PIECE or frame:PIECE:navy, PIECE one of ul um ur ml mm mr ll lm lr";
        return false;
    }
    out.palette = look == "navy" ? kNavy : kSteel;
    return true;
}

// The colour at distance d from the frame's outer edge: outline, highlight (top and left sides)
// or shade, face, then a groove before the inside.
uint32_t Ring(const Palette& p, int32_t d, int32_t thickness, bool lit)
{
    if (d == 0)
        return p.outline;
    if (d == 1)
        return lit ? p.light : p.dark;
    if (d >= thickness - 2)
        return d == thickness - 2 ? p.dark : p.light;
    return p.face;
}

} // namespace

bool IsDialogFrameShape(const std::string& base) { return base == "frame"; }

bool CheckDialogFrameShape(const BitmapEntry& e, std::string* why)
{
    Piece piece;
    if (!Parse(e, piece, why))
        return false;
    if (e.hasHotSpot || e.width > 256 || e.height > 256) {
        if (why)
            *why = "a frame piece has no hot spot and is at most 256 x 256";
        return false;
    }
    return true;
}

bool DrawDialogFrameShape(const BitmapEntry& e, DibPicture& out, std::string* why)
{
    Piece piece;
    if (!CheckDialogFrameShape(e, why) || !Parse(e, piece, why))
        return false;
    const int32_t w = e.width, h = e.height;
    const bool top = piece.name[0] == 'u', bottom = piece.name[0] == 'l', left = piece.name[1] == 'l', right = piece.name[1] == 'r';
    out = BlankPicture(w, h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            uint32_t c = 0;
            if (piece.name == "mm") {
                // The tile: a quiet diagonal grain that repeats seamlessly every 4 pixels.
                c = (x + y) % 4 == 0 ? piece.palette.grain : piece.palette.tile;
            } else {
                // Distance to the outer edges this piece lies on; the edge's own thickness
                // across it, so corners and edges meet.
                int32_t d = 1 << 20, thickness = 0;
                bool lit = true;
                auto side = [&](bool on, int32_t distance, int32_t across, bool isLit) {
                    if (on && distance < d) {
                        d = distance;
                        thickness = across;
                        lit = isLit;
                    }
                };
                side(top, y, h, true);
                side(left, x, w, true);
                side(bottom, h - 1 - y, h, false);
                side(right, w - 1 - x, w, false);
                c = Ring(piece.palette, d, thickness, lit);
            }
            SetPixel(out, x, y, c);
        }
    return true;
}
