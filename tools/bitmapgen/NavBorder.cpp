// Drawing of the navigation screen's border pieces and corner-pane buttons.
#include "tools/bitmapgen/NavBorder.h"

#include <algorithm>
#include <cstdlib>

#include "tools/bitmapgen/BitmapGen.h"

namespace {

// Colours are 0x00BBGGRR: a navy rim round a pale steel bead.
constexpr uint32_t kNavRim = 0x301808, kNavBead = 0xC8B4A0, kNavMid = 0x80644C, kNavFace = 0x503C2C, kNavInk = 0x40F0FF,
                   kNavPressed = 0x302418, kNavGreyInk = 0x706860;

// Takes what follows the first colon, so "navborder:close-rel" gives "close-rel". A shape without
// a colon gives an empty piece, which CheckNavBorderShape refuses.
std::string PieceOf(const BitmapEntry& e)
{
    const size_t colon = e.shape.find(':');
    return colon == std::string::npos ? std::string() : e.shape.substr(colon + 1);
}

// Splits at the first dash and accepts only the listed kinds and looks. Both outputs are written
// as soon as a dash is found, even when the result is false, so they count only after true.
bool IsButton(const std::string& piece, std::string* kind, std::string* look)
{
    const size_t dash = piece.find('-');
    if (dash == std::string::npos)
        return false;
    *kind = piece.substr(0, dash);
    *look = piece.substr(dash + 1);
    return (*kind == "close" || *kind == "reopen" || *kind == "swap") && (*look == "rel" || *look == "press" || *look == "disable");
}

// The bead profile across an edge of thickness t at distance d from its outer side.
uint32_t Bead(int32_t d, int32_t t)
{
    // The rim is tested first, so it wins on thin edges: t = 5 gives rim, mid, bead, mid, rim,
    // while t = 2 is all rim.
    if (d == 0 || d == t - 1)
        return kNavRim;
    return d == t / 2 ? kNavBead : kNavMid;
}

} // namespace

bool IsNavBorderShape(const std::string& base) { return base == "navborder"; }

bool CheckNavBorderShape(const BitmapEntry& e, std::string* why)
{
    const std::string piece = PieceOf(e);
    std::string kind, look;
    const bool known = piece == "horz" || piece == "vert" || piece == "corner" || piece == "tee" || IsButton(piece, &kind, &look);
    if (!known || e.hasHotSpot || e.width > 256 || e.height > 256) {
        if (why)
            *why = "a navigation border piece is navborder:horz, vert, corner, tee or close|reopen|swap-rel|press|disable, "
                   "without hot spot, at most 256 x 256";
        return false;
    }
    return true;
}

bool DrawNavBorderShape(const BitmapEntry& e, DibPicture& out, std::string* why)
{
    // Checking again here lets the branches below treat their last else as the one remaining case;
    // a refused entry leaves out untouched.
    if (!CheckNavBorderShape(e, why))
        return false;
    const std::string piece = PieceOf(e);
    const int32_t w = e.width, h = e.height;
    out = BlankPicture(w, h);
    std::string kind, look;
    if (!IsButton(piece, &kind, &look)) {
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                uint32_t c = kNavMid;
                if (piece == "horz")
                    c = Bead(y, h);
                else if (piece == "vert")
                    c = Bead(x, w);
                else // corners and joins: the two beads crossing
                    c = std::min(x, w - 1 - x) < std::min(y, h - 1 - y) ? Bead(x, w) : Bead(y, h);
                SetPixel(out, x, y, c);
            }
        return true;
    }
    const bool pressed = look == "press", disabled = look == "disable";
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            uint32_t c = pressed ? kNavPressed : kNavFace;
            // The order settles the corners: the outer rim comes first, then top and left before
            // bottom and right. Pressing swaps light and dark, so the button looks sunken.
            const bool edge = x == 0 || y == 0 || x == w - 1 || y == h - 1;
            if (edge)
                c = kNavRim;
            else if (x == 1 || y == 1)
                c = pressed ? kNavRim : kNavBead;
            else if (x == w - 2 || y == h - 2)
                c = pressed ? kNavBead : kNavRim;
            SetPixel(out, x, y, c);
        }
    const uint32_t ink = disabled ? kNavGreyInk : kNavInk;
    const int32_t shift = pressed ? 1 : 0;
    // The glyph's half-size leaves room for the bevel: 24 x 20 gives 10 - 4 = 6. The floor of 2
    // keeps a glyph on small buttons.
    const int32_t cx = w / 2 + shift, cy = h / 2 + shift, r = std::max(2, std::min(w, h) / 2 - 4);
    // Clips the glyph to the area inside the two-pixel bevel, which the pressed shift or the floor
    // on r could otherwise overrun.
    auto dot = [&](int32_t x, int32_t y) {
        if (x > 1 && y > 1 && x < w - 2 && y < h - 2)
            SetPixel(out, x, y, ink);
    };
    if (kind == "close") {
        for (int32_t i = -r; i <= r; ++i) {
            dot(cx + i, cy + i);
            dot(cx + i, cy - i);
            // A second stroke one pixel to the right thickens both diagonals.
            dot(cx + i + 1, cy + i);
            dot(cx + i + 1, cy - i);
        }
    } else if (kind == "reopen") {
        // A small window outline: the pane comes back.
        for (int32_t i = -r; i <= r; ++i) {
            dot(cx + i, cy - r);
            dot(cx + i, cy - r + 1);
            dot(cx + i, cy + r);
            dot(cx - r, cy + i);
            dot(cx + r, cy + i);
        }
    } else {
        // Two arrows passing each other: the views change places.
        for (int32_t i = -r; i <= r; ++i) {
            dot(cx + i, cy - 2);
            dot(cx + i, cy + 2);
        }
        // The heads open backwards from their tips, one row wider each way per step: the upper
        // arrow points right, the lower left.
        for (int32_t i = 0; i <= 2; ++i) {
            dot(cx + r - i, cy - 2 - i);
            dot(cx + r - i, cy - 2 + i);
            dot(cx - r + i, cy + 2 - i);
            dot(cx - r + i, cy + 2 + i);
        }
    }
    return true;
}
