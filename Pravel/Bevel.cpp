// Bevel frames and shades.
#include "Pravel/Bevel.h"

#include "Pravel/Toolkit.h"

namespace {

// DrawBevel passes this on; DrawBevelEx and DrawShadedBevel use the style they are given, so
// changing it does not affect them.
int32_t g_style = 0;

struct Ratio {
    int64_t num, den;
};

Ratio Factor(int32_t shade)
{
    switch (shade) {
    case 0: return {4, 3};
    case 1: return {1, 3};
    case 2: return {2, 3};
    default: return {1, 1};
    }
}

} // namespace

// For 0xC0 from shade 0 to 3 the ratio is 4/3, so (2 * 192 * 4 + 3) / 6 gives 256, which is then
// held to 255. The top byte of the colour is dropped and comes out as zero.
uint32_t ShadeColour(uint32_t colour, int32_t fromShade, int32_t toShade)
{
    const Ratio f = Factor(fromShade), t = Factor(toShade);
    // channel x (f.num / f.den) / (t.num / t.den), rounded half up, in exact integers.
    const int64_t num = f.num * t.den, den = f.den * t.num;
    uint32_t out = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        const int64_t c = (colour >> shift) & 0xFF;
        int64_t v = (2 * c * num + den) / (2 * den);
        if (v > 255)
            v = 255;
        out |= static_cast<uint32_t>(v) << shift;
    }
    return out;
}

void BevelColours(uint32_t base, int32_t strong, uint32_t* light, uint32_t* middle, uint32_t* dark, uint32_t* darkest)
{
    // Dividing by shade 2's factor of 2/3 instead of 1 makes the strong colours one and a half
    // times as bright, up to the limit of 255.
    const int32_t t = strong ? 2 : 3;
    if (light) *light = ShadeColour(base, 0, t);
    if (middle) *middle = ShadeColour(base, 3, t);
    if (dark) *dark = ShadeColour(base, 2, t);
    if (darkest) *darkest = ShadeColour(base, 1, t);
}

void SetBevelStyle(int32_t style) { g_style = style; }
int32_t GetBevelStyle() { return g_style; }

void DrawBevel(GxImage3* target, uint32_t a, uint32_t b, int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t width, int32_t kind)
{
    DrawBevelEx(target, a, b, left, top, right, bottom, width, kind, g_style);
}

void DrawBevelEx(GxImage3* target, uint32_t a, uint32_t b, int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t width, int32_t kind,
                 int32_t style)
{
    GxLayer3Base* layer = GetGraphicsContext();
    if (!layer || left > right || top > bottom)
        return;
    const int64_t sizeX = int64_t(right) - left + 1, sizeY = int64_t(bottom) - top + 1;
    // Keeps opposite sides from crossing: on a rectangle 3 wide a width of 5 becomes 2, and the
    // left and right sides then share the middle column.
    if (2 * int64_t(width) >= sizeX)
        width = static_cast<int32_t>((sizeX + 1) / 2);
    if (2 * int64_t(width) >= sizeY)
        width = static_cast<int32_t>((sizeY + 1) / 2);
    if (width <= 0)
        return;
    // Anticlockwise from the top right, so side n joins corner n to the next: top, left, bottom,
    // right.
    const GxPoint corners[4] = {{right, top}, {left, top}, {left, bottom}, {right, bottom}};
    const GxPoint inward[4] = {{-1, 1}, {1, 1}, {1, -1}, {-1, -1}};
    const int32_t h = (kind == 1 || kind == 3) ? 0 : 2;
    const bool invert = kind != 0 && kind != 1;
    for (int32_t side = 0; side < 4; ++side) {
        // Bit 1 of the sum gives two neighbouring sides one colour and the other two the other.
        // Raised with style 0 gives a, a, b, b; each further style step moves the pattern on by
        // one side, so style 1 gives a, b, b, a.
        const bool outerIsB = (style + h + side) & 2;
        const uint32_t outer = outerIsB ? b : a;
        const uint32_t inner = invert ? (outerIsB ? a : b) : outer;
        const int32_t i0 = side, i1 = (side + 1) % 4;
        GxPoint line[2] = {corners[i0], corners[i1]};
        for (int32_t n = 0; n < width; ++n) {
            // An odd width gives its extra line to the inner colour, so a frame of width 1 has
            // inner lines only.
            layer->SetColor(n < width / 2 ? outer : inner);
            layer->DrawPolyline(target, line, 2);
            line[0].x += inward[i0].x;
            line[0].y += inward[i0].y;
            line[1].x += inward[i1].x;
            line[1].y += inward[i1].y;
        }
    }
}

void DrawShadedBevel(GxImage3* target, uint32_t base, int32_t strong, int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t width,
                     int32_t kind, int32_t style)
{
    uint32_t light = 0, darkest = 0;
    BevelColours(base, strong, &light, nullptr, nullptr, &darkest);
    DrawBevelEx(target, light, darkest, left, top, right, bottom, width, kind, style);
}
