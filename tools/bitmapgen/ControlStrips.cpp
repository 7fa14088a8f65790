// Drawing of the controls' strips: bevelled frames, arrows, lights, labels and digits.
#include "tools/bitmapgen/ControlStrips.h"

#include <algorithm>
#include <iterator>
#include <cmath>
#include <charconv>
#include <map>
#include <vector>

#include "tools/bitmapgen/BitmapGen.h"
#include "tools/bitmapgen/Raster.h"
#include "tools/bitmapgen/DialogFrames.h"
#include "tools/bitmapgen/NavBorder.h"
#include "tools/fontgen/FontSheet.h"

namespace {

// Colours are 0x00BBGGRR.
constexpr uint32_t kFace = 0xB0A090, kLight = 0xE8DCD0, kDark = 0x585048, kShadow = 0x201810;
// The red skin is used by the thumb and the track, and by arrows whose variant starts with "red-".
constexpr uint32_t kRedFace = 0x3030B8, kRedLight = 0x7070F0, kRedDark = 0x101060;
constexpr uint32_t kInkColour = 0x201008, kGreyInk = 0x807870, kAmber = 0x20C0FF;

// A working canvas of one 32-bit colour per pixel, stored row by row from the top left. Shapes are
// drawn here and copied to the output picture at the end. Writes are clipped to the canvas, so
// drawing code may run past its edges, but nothing clips at the borders between frames: a shape
// that could spill into the next frame has to limit itself.
struct Picture {
    int32_t w, h;
    std::vector<uint32_t> px;
    // The width is widened before the multiplication, so the product is formed in size_t and not
    // in 32 bits.
    Picture(int32_t width, int32_t height, uint32_t fill) : w(width), h(height), px(static_cast<size_t>(width) * height, fill) {}
    void Set(int32_t x, int32_t y, uint32_t c)
    {
        if (x >= 0 && y >= 0 && x < w && y < h)
            px[static_cast<size_t>(y) * w + x] = c;
    }
    // Unlike Set, this does no range check, so the caller must pass a point inside the picture.
    uint32_t Get(int32_t x, int32_t y) const { return px[static_cast<size_t>(y) * w + x]; }
    auto Putter()
    {
        // The returned function holds a pointer to this picture and must not outlive it. Here it
        // goes straight into a drawing call.
        return [this](int32_t x, int32_t y, uint32_t c) { Set(x, y, c); };
    }
    void Rect(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t c) { FillBlock(Putter(), x0, y0, x1, y1, c); }
    // A raised (or sunken) block with a two-pixel bevel.
    void Block(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t face, uint32_t light, uint32_t dark, bool sunken)
    {
        // The 2 is the bevel's width in pixels. Both corners are inclusive, as in Rect, which is
        // why callers pass fw - 1 and top + fh - 1.
        BevelBlock(Putter(), x0, y0, x1, y1, 2, face, light, dark, sunken);
    }
};

// Mixes two colours channel by channel, where alpha 0 keeps the lower one and 255 gives the upper
// one. Adding 127 before the division rounds to the nearest value: 0 under 255 at alpha 128 gives
// (32640 + 127) / 255 = 128. The alpha must stay within 0 to 255, or a channel could spill into
// its neighbour.
uint32_t Blend(uint32_t under, uint32_t over, int32_t alpha)
{
    uint32_t out = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        const int32_t a = (under >> shift) & 0xFF, b = (over >> shift) & 0xFF;
        out |= static_cast<uint32_t>((a * (255 - alpha) + b * alpha + 127) / 255) << shift;
    }
    return out;
}

// The text centred in the frame at (0, top) of size fw x fh, moved by (dx, dy).
void Text(Picture& p, const FontSheet& s, const std::string& text, int32_t top, int32_t fw, int32_t fh, int32_t dx, int32_t dy,
          uint32_t colour)
{
    const int32_t x = (fw - TextWidth(s, text)) / 2 + dx;
    const int32_t y0 = top + (fh - s.glyphHeight) / 2 + dy;
    // Glyph pixels carry a coverage value, so the text is blended with what is already drawn and
    // the background has to be painted first. The range test keeps wide or shifted text inside its
    // own frame and also satisfies Get, which does not check.
    ForEachTextPixel(s, text, x, y0, [&](int32_t px, int32_t py, uint8_t a) {
        if (px >= 0 && px < fw && py >= top && py < top + fh)
            p.Set(px, py, Blend(p.Get(px, py), colour, a));
    });
}

// A filled triangle pointing in the direction, centred in the frame.
void Triangle(Picture& p, int32_t top, int32_t fw, int32_t fh, const std::string& dir, int32_t shift, uint32_t colour)
{
    // The shift moves the triangle right and down together, so that the arrow follows a pressed
    // button's face.
    const double cx = fw / 2.0 + shift, cy = top + fh / 2.0 + shift;
    const double r = std::max(2.0, std::min(fw, fh) * 0.28);
    for (int32_t y = top; y < top + fh; ++y)
        for (int32_t x = 0; x < fw; ++x) {
            // The 0.5 measures from pixel centres. Screen rows grow downwards, so "down" needs no
            // change, "up" negates v, and the sideways directions swap the axes first. In a 16 x
            // 16 frame r is 4.48: the apex lies 4.48 ahead of the centre, and the base 2.69 behind
            // it with a half-width of 5.38.
            double u = x + 0.5 - cx, v = y + 0.5 - cy; // v grows along the pointing direction
            if (dir == "up")
                v = -v;
            else if (dir == "left")
                std::swap(u, v), v = -v;
            else if (dir == "right")
                std::swap(u, v);
            // Apex at v = r, base at v = -r * 0.6.
            if (v <= r && v >= -r * 0.6 && std::abs(u) <= (r - v) * 0.75)
                p.Set(x, y, colour);
        }
}

// Positions and sizes are pixels of the whole bitmap, counted from its top left corner.
struct Box {
    int32_t x, y, w, h;
    std::string heading; // drawn in the place on the panel, with no well
};

// The shape text split into what the drawing needs. Parse fills the fields that belong to the base
// shape and leaves the others at their defaults, so a field means something only for the shapes
// named beside it. The frame count stays 1 unless the shape sets it.
struct Parsed {
    std::string base, variant;
    int32_t frames = 1;
    std::string text;                  // labels
    std::vector<std::string> captions; // captions: one per frame
    std::vector<int32_t> tabEdges;     // tabs: each tab's left edge, then the strip's width
    std::vector<Box> boxes;            // boxes
    int32_t start = 0, sweep = 0;      // knob: the pointer's compass angle at frame 0 and over all frames
    std::string marked;                // tickbox, radio: the frames that show the mark, as digits
};

// A whole number from -9999 to 9999.
bool ParseNumber(const std::string& text, int32_t& value)
{
    // from_chars accepts a minus sign but no plus sign and no leading space, and the comparison
    // with last refuses trailing characters, as in "12x". The value may already have been
    // overwritten when false is returned, so callers must not use it then.
    const char* first = text.data();
    const char* last = first + text.size();
    const auto r = std::from_chars(first, last, value);
    return !text.empty() && r.ec == std::errc() && r.ptr == last && value >= -9999 && value <= 9999;
}

// Empty parts are kept: "a,,b" gives three parts and an empty text gives one empty part. Callers
// that need real texts therefore have to test for empty ones themselves.
std::vector<std::string> Split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    size_t from = 0;
    for (;;) {
        const size_t at = text.find(separator, from);
        parts.push_back(text.substr(from, at == std::string::npos ? std::string::npos : at - from));
        if (at == std::string::npos)
            return parts;
        from = at + 1;
    }
}

// "x,y,w,h" with a place from 0 and a size from 1, each below 10000.
bool ParseBox(const std::string& text, Box& box)
{
    const std::vector<std::string> parts = Split(text, ',');
    if (parts.size() != 4)
        return false;
    int32_t v[4] = {};
    // The first two numbers are the place and may be 0, while the last two are the size and must
    // be at least 1. The box is filled after all four have passed, so a refused text leaves its
    // place and size alone.
    for (int i = 0; i < 4; ++i) {
        const char* first = parts[i].data();
        const char* last = first + parts[i].size();
        const auto r = std::from_chars(first, last, v[i]);
        if (parts[i].empty() || r.ec != std::errc() || r.ptr != last || v[i] < (i < 2 ? 0 : 1) || v[i] > 9999)
            return false;
    }
    box.x = v[0];
    box.y = v[1];
    box.w = v[2];
    box.h = v[3];
    return true;
}

// Splits the shape at its first colon into base and variant, then checks the variant by the rules
// of that base. A later colon stays in the variant: "labels:2:OK" becomes the base "labels" with
// the variant "2:OK", which splits again into two frames and the text. The bitmap's size matters
// here just for boxes and tabs, whose numbers must fit it; the frame heights are checked later by
// CheckControlShape.
bool Parse(const BitmapEntry& e, Parsed& out, std::string* why)
{
    const size_t colon = e.shape.find(':');
    out.base = e.shape.substr(0, colon);
    out.variant = colon == std::string::npos ? std::string() : e.shape.substr(colon + 1);
    auto fail = [&](const std::string& text) {
        if (why)
            *why = text;
        return false;
    };
    // The direction without its skin prefix is used for the check alone. The variant keeps "red-",
    // because the drawing picks its colours from it and cuts the prefix off again.
    std::string dir = out.variant;
    if (dir.rfind("red-", 0) == 0)
        dir = dir.substr(4);
    if (out.base == "arrows") {
        if (dir != "up" && dir != "down" && dir != "left" && dir != "right")
            return fail("arrows need a direction: up, down, left or right (red-... for the red skin)");
        out.frames = 3;
    } else if (out.base == "thumb" || out.base == "track") {
        if (out.variant != "v" && out.variant != "h")
            return fail(out.base + " needs v or h");
    } else if (out.base == "light") {
        if (out.variant != "green" && out.variant != "yellow" && out.variant != "red")
            return fail("a light is green, yellow or red");
        out.frames = 2;
    } else if (out.base == "digitstrip") {
        out.frames = 11;
    } else if (out.base == "labels") {
        const size_t sep = out.variant.find(':');
        const std::string count = out.variant.substr(0, sep);
        // The missing colon is tested first, since sep + 1 would wrap round to 0 in that case. The
        // count is one digit, so "12:OK" is refused.
        if (sep == std::string::npos || count.size() != 1 || count[0] < '1' || count[0] > '8' || sep + 1 >= out.variant.size())
            return fail("labels need FRAMES:TEXT, 1 to 8 frames and a text ('_' for a space)");
        out.frames = count[0] - '0';
        out.text = out.variant.substr(sep + 1);
        std::replace(out.text.begin(), out.text.end(), '_', ' ');
    } else if (out.base == "tickbox" || out.base == "radio") {
        // FRAMES:MARKED, MARKED the digits of the frames that show the tick or the dot.
        const size_t sep = out.variant.find(':');
        const std::string count = out.variant.substr(0, sep);
        out.marked = sep == std::string::npos ? std::string() : out.variant.substr(sep + 1);
        // The marks are compared with the count as characters: "4:13" has four frames, 0 to 3, and
        // marks frames 1 and 3, while "4:4" is refused. The colon may be left out, and "tickbox:2"
        // then gives two unmarked frames.
        if (count.size() != 1 || count[0] < '1' || count[0] > '8' ||
            std::any_of(out.marked.begin(), out.marked.end(), [&](char c) { return c < '0' || c >= count[0]; }))
            return fail(out.base + " needs FRAMES:MARKED, 1 to 8 frames and the digits of the marked ones");
        out.frames = count[0] - '0';
    } else if (out.base == "captions") {
        out.captions = Split(out.variant, ',');
        if (out.variant.empty() || out.captions.size() > 24 ||
            std::any_of(out.captions.begin(), out.captions.end(), [](const std::string& c) { return c.empty(); }))
            return fail("captions need 1 to 24 texts between commas, one a frame ('_' for a space)");
        for (std::string& c : out.captions)
            std::replace(c.begin(), c.end(), '_', ' ');
        out.frames = static_cast<int32_t>(out.captions.size());
    } else if (out.base == "boxes") {
        const std::vector<std::string> parts = Split(out.variant, '/');
        if (out.variant.empty() || parts.size() > 64)
            return fail("boxes need 1 to 64 boxes x,y,w,h between slashes");
        for (const std::string& part : parts) {
            Box b{};
            // x,y,w,h=TEXT: a heading over a column rather than a well.
            const size_t equals = part.find('=');
            // Without an equals sign the substr call takes the whole part. With one, the heading
            // after it must not be empty, because an empty heading is how the drawing recognises a
            // well.
            if (!ParseBox(part.substr(0, equals), b) || (equals != std::string::npos && equals + 1 >= part.size()))
                return fail("a box is x,y,w,h or x,y,w,h=HEADING: \"" + part + "\"");
            if (equals != std::string::npos) {
                b.heading = part.substr(equals + 1);
                std::replace(b.heading.begin(), b.heading.end(), '_', ' ');
            }
            // ParseBox keeps each number below 10000, so these sums cannot overflow.
            if (b.x + b.w > e.width || b.y + b.h > e.height)
                return fail("the box \"" + part + "\" lies outside the bitmap");
            out.boxes.push_back(b);
        }
    } else if (out.base == "knob") {
        const std::vector<std::string> parts = Split(out.variant, ':');
        if (parts.size() != 3 || !ParseNumber(parts[0], out.frames) || !ParseNumber(parts[1], out.start) ||
            !ParseNumber(parts[2], out.sweep) || out.frames < 1 || out.frames > 64)
            return fail("a knob needs FRAMES:START:SWEEP, 1 to 64 frames and compass degrees");
    } else if (out.base == "lever" || out.base == "cover") {
        // The lever's drawing divides by frames - 1 and so needs two frames. The cover spends
        // three frames on lifting the lid and needs at least one more to press the button.
        const int32_t least = out.base == "cover" ? 4 : 2;
        if (!ParseNumber(out.variant, out.frames) || out.frames < least || out.frames > 64)
            return fail(out.base + " needs a frame count from " + std::to_string(least) + " to 64");
    } else if (out.base == "rocker") {
        if (out.variant != "h" && out.variant != "v")
            return fail("a rocker is h (left and right halves) or v (upper and lower)");
        out.frames = 3;
    } else if (out.base == "transport") {
        // These names must match the branches of DrawTransportGlyph. A name added here without a
        // branch there would reach its fallback and be drawn as a triangle pointing down.
        static const char* const kGlyphs[] = {"stop", "play", "fwd", "rew", "frew", "ffwd", "up", "down"};
        if (std::find(std::begin(kGlyphs), std::end(kGlyphs), out.variant) == std::end(kGlyphs))
            return fail("transport needs stop, play, fwd, rew, frew, ffwd, up or down");
        out.frames = 2;
    } else if (out.base == "tabs") {
        out.captions = Split(out.variant, ',');
        if (out.variant.empty() || out.captions.size() > 8 ||
            std::any_of(out.captions.begin(), out.captions.end(), [](const std::string& c) { return c.empty(); }))
            return fail("tabs need 1 to 8 captions between commas ('_' for a space)");
        // "Name/W" gives a tab W pixels, as a screen's click areas do; then every tab needs one
        // and they fill the strip. Without widths the tabs share it evenly.
        const auto n = static_cast<int32_t>(out.captions.size());
        // Here edge is the running sum of the widths, and so the left edge of the next tab.
        // "A/40,B/60" on a strip 100 wide stores the edges 0 and 40 and ends with a sum of 100.
        int32_t sized = 0, edge = 0;
        for (std::string& c : out.captions) {
            const size_t slash = c.find('/');
            if (slash != std::string::npos) {
                int32_t w = 0;
                if (slash == 0 || !ParseNumber(c.substr(slash + 1), w) || w < 1)
                    return fail("a tab's width after '/' is a whole number of pixels from 1");
                out.tabEdges.push_back(edge);
                edge += w;
                // The width is cut off only after it has been read, which leaves just the name as
                // the caption.
                c.resize(slash);
                ++sized;
            }
            std::replace(c.begin(), c.end(), '_', ' ');
        }
        if (sized == 0) {
            // Multiplying before dividing spreads the remainder over the strip: 100 pixels in
            // three tabs give the edges 0, 33 and 66, so the last tab is 34 wide.
            for (int32_t t = 0; t < n; ++t)
                out.tabEdges.push_back(t * e.width / n);
            edge = e.width;
        } else if (sized != n || edge != e.width) {
            return fail("tab widths are given for every tab or none, and fill the strip's width");
        }
        // The closing edge lets tab t run from tabEdges[t] to tabEdges[t + 1] - 1 with no special
        // case for the last one.
        out.tabEdges.push_back(edge);
        out.frames = n;
    } else {
        return fail("unknown shape \"" + e.shape + "\"");
    }
    return true;
}


// Compass degrees: 0 up, 90 right.
void CompassPoint(double cx, double cy, double r, double degrees, double& x, double& y)
{
    const double a = degrees * 3.14159265358979 / 180.0;
    x = cx + r * std::sin(a);
    // The cosine is subtracted because rows grow downwards, so 0 degrees lands above the centre
    // and 90 degrees to its right.
    y = cy - r * std::cos(a);
}

// A thick line from (x0, y0) to (x1, y1).
void Stroke(Picture& p, double x0, double y0, double x1, double y1, double width, uint32_t colour, int32_t top, int32_t fh)
{
    // Only pixels in the line's bounding box, widened by the width, are tested. The rows are also
    // limited to the frame so that a thick end cannot mark the separator or the next frame; the
    // columns need no limit because Set clips them.
    const int32_t lx = static_cast<int32_t>(std::floor(std::min(x0, x1) - width)), hx = static_cast<int32_t>(std::ceil(std::max(x0, x1) + width));
    const int32_t ly = static_cast<int32_t>(std::floor(std::min(y0, y1) - width)), hy = static_cast<int32_t>(std::ceil(std::max(y0, y1) + width));
    // The lower bound avoids a division by zero when both ends are the same point, and a dot is
    // drawn then.
    const double dx = x1 - x0, dy = y1 - y0, len2 = std::max(1e-9, dx * dx + dy * dy);
    for (int32_t y = std::max(ly, top); y <= std::min(hy, top + fh - 1); ++y)
        for (int32_t x = lx; x <= hx; ++x) {
            // Here t is the place along the line nearest to the pixel, from 0 at the start to 1 at
            // the end. Clamping it measures pixels beyond an end from that end, which gives the
            // line round caps.
            const double t = std::clamp(((x + 0.5 - x0) * dx + (y + 0.5 - y0) * dy) / len2, 0.0, 1.0);
            if (std::hypot(x + 0.5 - (x0 + t * dx), y + 0.5 - (y0 + t * dy)) <= width / 2)
                p.Set(x, y, colour);
        }
}

// A rotary switch: a bezel with a tick for every frame's angle, a ribbed knob and a white pointer.
void DrawKnob(Picture& p, int32_t top, int32_t fw, int32_t fh, int32_t frames, int32_t start, int32_t sweep, int32_t k)
{
    const double cx = fw / 2.0, cy = top + fh / 2.0, r = std::min(fw, fh) / 2.0 - 0.5;
    for (int32_t y = top; y < top + fh; ++y)
        for (int32_t x = 0; x < fw; ++x) {
            const double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
            if (d <= r)
                p.Set(x, y, d > r - 1.5 ? kShadow : 0x383430);
        }
    // Frame i's pointer angle. With 5 frames, a start of -90 and a sweep of 180, frame 0 points
    // left, frame 2 up and frame 4 right. A single frame stays at the start, which also avoids
    // dividing by zero.
    const auto angle = [&](int32_t i) { return start + (frames > 1 ? double(sweep) * i / (frames - 1) : 0.0); };
    // All ticks are drawn in every frame and the one for the current position is amber, so the
    // dial itself stays the same while the switch turns.
    for (int32_t i = 0; i < frames; ++i) {
        double x0, y0, x1, y1;
        CompassPoint(cx, cy, r * 0.80, angle(i), x0, y0);
        CompassPoint(cx, cy, r * 0.97, angle(i), x1, y1);
        Stroke(p, x0, y0, x1, y1, 1.4, i == k ? kAmber : 0xC0C0C0, top, fh);
    }
    const double knob = r * 0.66;
    for (int32_t y = top; y < top + fh; ++y)
        for (int32_t x = 0; x < fw; ++x) {
            const double u = x + 0.5 - cx, v = y + 0.5 - cy, d = std::hypot(u, v);
            if (d <= knob) {
                // Lit from the upper left, with a darker rim.
                const int32_t shade = static_cast<int32_t>(60 * (-u - v) / (knob * 1.5));
                const uint32_t base = d > knob - 1.5 ? kDark : Blend(kFace, shade > 0 ? 0xFFFFFF : 0x000000, std::min(120, std::abs(shade)));
                p.Set(x, y, base);
            }
        }
    double px, py, qx, qy;
    CompassPoint(cx, cy, knob * 0.15, angle(k) + 180, qx, qy);
    CompassPoint(cx, cy, knob * 0.95, angle(k), px, py);
    // The same line is drawn twice, wide and dark and then narrow and white, which leaves a dark
    // outline round the pointer. The order matters, as the wide stroke would cover the narrow one.
    Stroke(p, qx, qy, px, py, std::max(2.5, knob * 0.28), kShadow, top, fh);
    Stroke(p, qx, qy, px, py, std::max(1.2, knob * 0.14), 0xFFFFFF, top, fh);
}

// A lever in a vertical slot, from the top position (frame 0) to the bottom one.
void DrawLever(Picture& p, int32_t top, int32_t fw, int32_t fh, int32_t frames, int32_t k)
{
    p.Block(0, top, fw - 1, top + fh - 1, 0x504840, kLight, kShadow, true);
    const int32_t slotHalf = std::max(2, fw / 10), margin = std::max(6, fh / 8);
    p.Rect(fw / 2 - slotHalf, top + margin / 2, fw / 2 + slotHalf, top + fh - 1 - margin / 2, 0x101010);
    for (int32_t i = 0; i < frames; ++i) {
        // The ticks and the handle below use the same formula, so the handle stops level with its
        // tick. With fh = 60 the margin is 7, and three frames put them 7, 30 and 53 rows below
        // the top. Dividing by frames - 1 needs the two frames that Parse demands.
        const int32_t y = top + margin + (fh - 2 * margin) * i / (frames - 1);
        p.Rect(2, y, fw / 2 - slotHalf - 3, y, i == k ? kAmber : 0xC0C0C0);
    }
    const int32_t y = top + margin + (fh - 2 * margin) * k / (frames - 1), hh = std::max(3, fh / 14);
    p.Block(fw / 2 - fw / 3, y - hh, fw / 2 + fw / 3, y + hh, 0x2828B0, 0x6060F0, 0x101050, false);
}

// A two-way rocker: the pressed half (frame 0 the first, 2 the second) sinks, frame 1 rests.
void DrawRocker(Picture& p, int32_t top, int32_t fw, int32_t fh, bool vertical, int32_t k)
{
    p.Rect(0, top, fw - 1, top + fh - 1, kShadow);
    // With an odd size the first half rounds down, and the second block runs to the frame's edge
    // and takes the extra row or column.
    const int32_t half = vertical ? fh / 2 : fw / 2;
    for (int32_t side = 0; side < 2; ++side) {
        const bool sunk = (side == 0 && k == 0) || (side == 1 && k == 2);
        const uint32_t face = sunk ? Blend(kFace, 0x000000, 70) : kFace;
        if (vertical)
            p.Block(1, top + 1 + side * half, fw - 2, top + (side ? fh - 2 : half - 1), face, kLight, kDark, sunk);
        else
            p.Block(1 + side * half, top + 1, side ? fw - 2 : half - 1, top + fh - 2, face, kLight, kDark, sunk);
    }
    const std::string first = vertical ? "up" : "left", second = vertical ? "down" : "right";
    // Triangle centres itself in a frame that starts at column 0, so each half's arrow is drawn on
    // a small picture of its own. The copy below skips pixels still holding the key and leaves the
    // block's face visible there.
    Picture a(vertical ? fw : half, vertical ? half : fh, kBitmapKey), b(a.w, a.h, kBitmapKey);
    Triangle(a, 0, a.w, a.h, first, k == 0 ? 1 : 0, kInkColour);
    Triangle(b, 0, b.w, b.h, second, k == 2 ? 1 : 0, kInkColour);
    for (int32_t y = 0; y < a.h; ++y)
        for (int32_t x = 0; x < a.w; ++x) {
            if (a.Get(x, y) != kBitmapKey)
                p.Set(x, top + y, a.Get(x, y));
            if (b.Get(x, y) != kBitmapKey)
                p.Set(vertical ? x : x + half, top + (vertical ? y + half : y), b.Get(x, y));
        }
}

// A red push button under a striped hinged cover: frames 0-2 lift the cover (hinged at the top,
// open in the top 20 rows at frame 2), the later frames press the button, the last lights it.
void DrawCover(Picture& p, int32_t top, int32_t fw, int32_t fh, int32_t frames, int32_t k)
{
    p.Block(0, top, fw - 1, top + fh - 1, 0x504840, kLight, kShadow, false);
    // The button is centred in the part below the top 20 rows, which the opened lid covers, so lid
    // and button stay apart in the later frames.
    const double cx = fw / 2.0, cy = top + 20 + (fh - 20) / 2.0, r = std::min(fw, fh - 20) * 0.32;
    const bool pressedLook = k >= 3, lit = k == frames - 1;
    // The lit colour is tested first because the last frame is a pressed frame as well. With the
    // smallest count of 4, frame 3 is both.
    const uint32_t red = lit ? 0x4040FF : pressedLook ? 0x101080 : 0x2020C0;
    for (int32_t y = top; y < top + fh; ++y)
        for (int32_t x = 0; x < fw; ++x) {
            const double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
            if (d <= r + 3)
                p.Set(x, y, d > r ? kShadow : d > r - 2 ? (pressedLook ? 0x080840 : 0x6060F0) : red);
        }
    // The cover: a striped lid from the hinge down to its lower edge.
    const int32_t open = std::min(k, 2);
    // The lid's height in rows. For a frame 60 high it is 56 when closed, 40 when half open and 18
    // when open, and frames from 2 on keep it open.
    const int32_t lid = open == 0 ? fh - 4 : open == 1 ? (fh + 20) / 2 : 18;
    for (int32_t y = top + 2; y < top + 2 + lid; ++y)
        for (int32_t x = 2; x < fw - 2; ++x) {
            const bool edge = y == top + 2 || y == top + 1 + lid || x == 2 || x == fw - 3;
            // Adding x and y gives diagonal stripes that change every 6 pixels. Taking top away
            // makes the pattern start alike in each frame, so the stripes do not jump as the cover
            // lifts.
            const bool stripe = ((x + y - top) / 6) % 2 == 0;
            const uint32_t c = edge ? kShadow : stripe ? 0x20C8E8 : 0x202020;
            // The closed lid is see-through, so the button shows under it.
            p.Set(x, y, open == 0 && !edge ? Blend(p.Get(x, y), c, 150) : c);
        }
}

// A player's transport glyph in the frame: a square (stop), one or two triangles to the right
// (play, a fast burst) or the left (back), with a bar for restart and a single step, or a
// small triangle up or down (the rate).
void DrawTransportGlyph(Picture& p, int32_t top, int32_t fw, int32_t fh, const std::string& glyph, int32_t shift, uint32_t colour)
{
    const double cy = top + fh / 2.0 + shift, r = std::max(2.0, fh * 0.26);
    // The second argument mirrors the triangle by turning the sign of u. The slope of 0.5 makes
    // the half-height at the base equal to r, since (r + r) * 0.5 = r.
    const auto triangle = [&](double cx, bool right) {
        for (int32_t y = top; y < top + fh; ++y)
            for (int32_t x = 0; x < fw; ++x) {
                const double u = (x + 0.5 - cx) * (right ? 1 : -1), v = std::abs(y + 0.5 - cy);
                // Apex at u = r, base at u = -r.
                if (u >= -r && u <= r && v <= (r - u) * 0.5)
                    p.Set(x, y, colour);
            }
    };
    const auto bar = [&](double cx) { p.Rect(static_cast<int32_t>(cx - 1), static_cast<int32_t>(cy - r), static_cast<int32_t>(cx), static_cast<int32_t>(cy + r), colour); };
    const double cx = fw / 2.0 + shift;
    if (glyph == "stop") {
        p.Rect(static_cast<int32_t>(cx - r * 0.8), static_cast<int32_t>(cy - r * 0.8), static_cast<int32_t>(cx + r * 0.8), static_cast<int32_t>(cy + r * 0.8), colour);
    } else if (glyph == "play") {
        triangle(cx, true);
    } else if (glyph == "fwd" || glyph == "rew") {
        // The sign turns the offsets round together with the direction, so the two triangles of a
        // burst sit evenly 0.9 r either side of the centre.
        triangle(cx - r * 0.9 * (glyph == "fwd" ? 1 : -1), glyph == "fwd");
        triangle(cx + r * 0.9 * (glyph == "fwd" ? 1 : -1), glyph == "fwd");
    } else if (glyph == "frew") {
        bar(cx - r * 1.9);
        triangle(cx - r * 0.4, false);
        triangle(cx + r * 1.2, false);
    } else if (glyph == "ffwd") {
        triangle(cx - r * 0.4, true);
        bar(cx + r * 0.9);
    } else {
        // The remaining names are "up" and "down", which Triangle takes as its own directions.
        Triangle(p, top, fw, fh, glyph, shift, colour);
    }
}

} // namespace

// Tells which shapes belong to this drawing code. A new base has to be named here, accepted by
// Parse and given a branch in DrawControlShape.
bool IsControlShape(const std::string& base)
{
    return base == "arrows" || base == "thumb" || base == "track" || base == "light" || base == "digitstrip" || base == "labels" ||
           base == "captions" || base == "boxes" || base == "knob" || base == "lever" || base == "rocker" || base == "cover" ||
           base == "tabs" || base == "transport" || base == "tickbox" || base == "radio" || IsDialogFrameShape(base) || IsNavBorderShape(base);
}

// Checks an entry without drawing it or loading a font. Dialog frames and navigation borders have
// their own checkers and are passed on before Parse, which would refuse them as unknown shapes.
// For the rest, the shape text is checked first, because the size test needs its frame count.
bool CheckControlShape(const BitmapEntry& e, std::string* why)
{
    if (IsDialogFrameShape(e.shape.substr(0, e.shape.find(':'))))
        return CheckDialogFrameShape(e, why);
    if (IsNavBorderShape(e.shape.substr(0, e.shape.find(':'))))
        return CheckNavBorderShape(e, why);
    Parsed p;
    if (!Parse(e, p, why))
        return false;
    if (e.hasHotSpot) {
        if (why)
            *why = "a control bitmap has no hot spot";
        return false;
    }
    // With one separator row between frames, the height plus one must divide evenly by the frame
    // count. Two frames fit a height of 41, as 42 / 2 = 21 gives 20 rows each, but not 40. A
    // quotient of at least 3 means that a frame has two rows or more.
    if (e.width > 1024 || e.height > 2048 || (e.height + 1) % p.frames != 0 || (e.height + 1) / p.frames < 3 || e.width < 3) {
        if (why)
            *why = "a strip of " + std::to_string(p.frames) + " frames is " + std::to_string(p.frames) + " x (frame height + 1) - 1 high";
        return false;
    }
    return true;
}

// Draws a strip by checking the entry, choosing colours and a font size, painting the frames from
// top to bottom on a Picture and copying that to the output. Dialog frames and navigation borders
// go to their own code first. In the strip path, out is assigned only at the end, so a refusal or
// a missing font leaves it as it was.
bool DrawControlShape(const BitmapEntry& e, const std::string& fontFolder, DibPicture& out, std::string* why)
{
    if (IsDialogFrameShape(e.shape.substr(0, e.shape.find(':'))))
        return DrawDialogFrameShape(e, out, why);
    if (IsNavBorderShape(e.shape.substr(0, e.shape.find(':'))))
        return DrawNavBorderShape(e, out, why);
    Parsed p;
    // The check must come first because it guarantees a height that divides evenly into frames. It
    // parses into a local of its own, so the entry is parsed again here for the drawing.
    if (!CheckControlShape(e, why) || !Parse(e, p, why))
        return false;
    const int32_t fw = e.width, fh = (e.height + 1) / p.frames - 1;
    const bool red = p.variant.rfind("red-", 0) == 0 || p.base == "thumb" || p.base == "track";
    const uint32_t face = red ? kRedFace : kFace, light = red ? kRedLight : kLight, dark = red ? kRedDark : kDark;
    Picture pic(e.width, e.height, kBitmapKey);
    // Stays null for shapes without text. The digit strip and the label, caption and tab branches
    // below use it without a test, so their sheet has to be loaded before the loop.
    const FontSheet* sheet = nullptr;
    if (p.base == "digitstrip") {
        sheet = CachedFontSheet(fontFolder + "/DejaVuSans-Bold.ttf", std::clamp(fh * 4 / 5, 6, 100), why);
        if (!sheet)
            return false;
    } else if (p.base == "labels" || p.base == "captions" || p.base == "tabs") {
        // The largest size at which the widest text fits the frame, its bevel and a margin.
        const std::vector<std::string> texts = p.base == "labels" ? std::vector<std::string>{p.text} : p.captions;
        int32_t room = p.base == "labels" ? fw - 8 : fw - 4;
        // All tabs share one font size, so the narrowest tab less 8 pixels sets the room. For
        // other shapes the first condition ends the loop at once.
        for (size_t t = 0; p.base == "tabs" && t + 1 < p.tabEdges.size(); ++t)
            room = std::min(room, p.tabEdges[t + 1] - p.tabEdges[t] - 8);
        // Starts at three fifths of the frame height and steps down a pixel at a time: a frame 30
        // high starts at 18. It stops at 6 even if the text is still too wide, and Text then cuts
        // off what leaves the frame.
        for (int32_t pixels = std::clamp(fh * 3 / 5, 6, 100);; --pixels) {
            sheet = CachedFontSheet(fontFolder + "/DejaVuSans-Bold.ttf", pixels, why);
            if (!sheet)
                return false;
            int32_t widest = 0;
            for (const std::string& c : texts)
                widest = std::max(widest, TextWidth(*sheet, c));
            if (widest <= room || pixels <= 6)
                break;
        }
    }
    for (int32_t k = 0; k < p.frames; ++k) {
        // Frames are fh + 1 rows apart. Four frames of 20 rows start at rows 0, 21, 42 and 63,
        // with separators at 20, 41 and 62.
        const int32_t top = k * (fh + 1);
        if (k > 0)
            pic.Rect(0, top - 1, fw - 1, top - 1, kShadow); // the separator row
        if (p.base == "arrows") {
            std::string dir = red ? p.variant.substr(4) : p.variant;
            // Frame 1 is the pressed one, with a sunken block and the arrow moved by a pixel, and
            // frame 2 is the disabled one, with a grey arrow.
            pic.Block(0, top, fw - 1, top + fh - 1, face, light, dark, k == 1);
            Triangle(pic, top, fw, fh, dir, k == 1 ? 1 : 0, k == 2 ? kGreyInk : (red ? 0xE0E0FF : kInkColour));
        } else if (p.base == "thumb") {
            pic.Block(0, top, fw - 1, top + fh - 1, face, light, dark, false);
            // Three grip lines across the middle.
            for (int32_t g = -1; g <= 1; ++g) {
                if (p.variant == "v")
                    pic.Rect(4, top + fh / 2 + 3 * g, fw - 5, top + fh / 2 + 3 * g, light);
                else
                    pic.Rect(fw / 2 + 3 * g, top + 4, fw / 2 + 3 * g, top + fh - 5, light);
            }
        } else if (p.base == "track") {
            pic.Rect(0, top, fw - 1, top + fh - 1, 0x181850);
            if (p.variant == "v")
                pic.Rect(fw / 2 - 1, top, fw / 2, top + fh - 1, 0x30308C);
            else
                pic.Rect(0, top + fh / 2 - 1, fw - 1, top + fh / 2, 0x30308C);
        } else if (p.base == "light") {
            const uint32_t lit = p.variant == "green" ? 0x30FF30 : p.variant == "yellow" ? 0x30FFFF : 0x3030FF;
            // The unlit lamp is the same colour taken most of the way to black: a channel of 255
            // drops to 75.
            const uint32_t colour = k == 1 ? lit : Blend(lit, 0x000000, 180);
            const double c = (fw - 1) / 2.0, r = std::min(fw, fh) / 2.0;
            for (int32_t y = 0; y < fh; ++y)
                for (int32_t x = 0; x < fw; ++x) {
                    const double d = std::hypot(x - c, y - (fh - 1) / 2.0);
                    if (d <= r - 0.3)
                        pic.Set(x, top + y, d >= r - 1.3 ? kShadow : colour);
                }
        } else if (p.base == "captions") {
            pic.Block(0, top, fw - 1, top + fh - 1, face, light, dark, false);
            Text(pic, *sheet, p.captions[k], top, fw, fh, 0, 0, kInkColour);
        } else if (p.base == "boxes") {
            // A raised panel with a sunken well two pixels round each box, for what stands there.
            pic.Block(0, 0, fw - 1, fh - 1, face, light, dark, false);
            for (const Box& b : p.boxes) {
                if (b.heading.empty()) {
                    // A box at x = 10 with a width of 20 covers columns 10 to 29 and its well
                    // covers 8 to 31. The two-pixel bevel therefore lies wholly outside the box,
                    // and near the panel's edge the overhang is clipped.
                    pic.Block(b.x - 2, b.y - 2, b.x + b.w + 1, b.y + b.h + 1, kShadow, light, dark, true);
                    continue;
                }
                // The largest size at which the heading fits its place.
                const FontSheet* font = nullptr;
                // Headings are sized one by one, so a short heading may come out larger than a
                // long one. As with the labels, 6 pixels is the floor whether or not the text
                // fits.
                for (int32_t pixels = std::clamp(b.h * 4 / 5, 6, 100);; --pixels) {
                    font = CachedFontSheet(fontFolder + "/DejaVuSans-Bold.ttf", pixels, why);
                    if (!font)
                        return false;
                    if (TextWidth(*font, b.heading) <= b.w || pixels <= 6)
                        break;
                }
                // Text centres in the full width, so the offset moves that centre to the middle of
                // the box: for a box at 100 with a width of 50 on a panel of 200 it is 125 - 100 =
                // 25. The box's top and height stand in for the frame's.
                Text(pic, *font, b.heading, b.y, fw, b.h, b.x + b.w / 2 - fw / 2, 0, kInkColour);
            }
        } else if (p.base == "knob") {
            DrawKnob(pic, top, fw, fh, p.frames, p.start, p.sweep, k);
        } else if (p.base == "lever") {
            DrawLever(pic, top, fw, fh, p.frames, k);
        } else if (p.base == "rocker") {
            DrawRocker(pic, top, fw, fh, p.variant == "v", k);
        } else if (p.base == "cover") {
            DrawCover(pic, top, fw, fh, p.frames, k);
        } else if (p.base == "tabs") {
            const auto n = static_cast<int32_t>(p.captions.size());
            pic.Rect(0, top, fw - 1, top + fh - 1, kBitmapKey);
            // One frame shows the whole row of tabs with tab k in front. The front tab is lighter
            // and starts at the frame's top, while the others are darker and start 3 rows lower,
            // and the key shows above them.
            for (int32_t t = 0; t < n; ++t) {
                const int32_t x0 = p.tabEdges[static_cast<size_t>(t)], x1 = p.tabEdges[static_cast<size_t>(t) + 1] - 1;
                const int32_t y0 = top + (t == k ? 0 : 3);
                pic.Block(x0, y0, x1, top + fh - 1, t == k ? Blend(face, 0xFFFFFF, 60) : Blend(face, 0x000000, 60), light, dark, false);
                // The offset moves the centred caption from the middle of the strip to the middle
                // of its tab: for columns 0 to 99 of a strip 300 wide it is 50 - 150 = -100.
                Text(pic, *sheet, p.captions[static_cast<size_t>(t)], top, fw, fh, (x0 + x1 + 1) / 2 - fw / 2, t == k ? 0 : 2,
                     t == k ? kInkColour : 0x403830);
            }
        } else if (p.base == "transport") {
            pic.Block(0, top, fw - 1, top + fh - 1, face, light, dark, k == 1);
            DrawTransportGlyph(pic, top, fw, fh, p.variant, k == 1 ? 1 : 0, k == 1 ? 0x30D030 : kInkColour);
        } else if (p.base == "tickbox") {
            // A white well in a sunken frame; a marked frame holds a dark tick.
            const bool marked = p.marked.find(static_cast<char>('0' + k)) != std::string::npos;
            pic.Block(0, top, fw - 1, top + fh - 1, 0xF4F4F4, light, dark, true);
            if (marked) {
                const double width = std::max(2.0, fw / 7.0);
                // The tick is two strokes that meet at the same point, and the round ends of the
                // strokes close the corner between them.
                Stroke(pic, fw * 0.22, top + fh * 0.52, fw * 0.42, top + fh * 0.74, width, kInkColour, top, fh);
                Stroke(pic, fw * 0.42, top + fh * 0.74, fw * 0.80, top + fh * 0.24, width, kInkColour, top, fh);
            }
        } else if (p.base == "radio") {
            // A round white well with a dark ring; a marked frame holds a dark dot.
            const bool marked = p.marked.find(static_cast<char>('0' + k)) != std::string::npos;
            const double cx = (fw - 1) / 2.0, cy = (fh - 1) / 2.0, r = std::min(fw, fh) / 2.0;
            for (int32_t y = 0; y < fh; ++y)
                for (int32_t x = 0; x < fw; ++x) {
                    const double d = std::hypot(x - cx, y - cy);
                    if (d <= r - 0.3)
                        pic.Set(x, top + y, d >= r - 1.6 ? kShadow : marked && d <= r * 0.5 ? kInkColour : 0xF4F4F4);
                }
        } else if (p.base == "digitstrip") {
            pic.Rect(0, top, fw - 1, top + fh - 1, 0x000000);
            // Frames 0 to 9 hold their own digit, and frame 10 holds the minus sign.
            Text(pic, *sheet, k < 10 ? std::string(1, static_cast<char>('0' + k)) : std::string("-"), top, fw, fh, 0, 0, kAmber);
        } else { // labels: released, pressed, disabled, highlighted
            // Frames past the four named ones are drawn like the released one. This last branch
            // takes whatever no earlier one matched, so a new shape needs a branch above it, or it
            // would be drawn as a label with a sheet that was not loaded for it.
            const bool pressedLook = k == 1;
            const uint32_t labelFace = k == 3 ? Blend(face, 0xFFFFFF, 70) : face;
            pic.Block(0, top, fw - 1, top + fh - 1, labelFace, light, dark, pressedLook);
            Text(pic, *sheet, p.text, top, fw, fh, pressedLook ? 1 : 0, pressedLook ? 1 : 0, k == 2 ? kGreyInk : kInkColour);
        }
    }
    // The output must have its size and pixel storage before SetPixel writes to it, and
    // BlankPicture provides both.
    out = BlankPicture(e.width, e.height);
    for (int32_t y = 0; y < e.height; ++y)
        for (int32_t x = 0; x < e.width; ++x)
            SetPixel(out, x, y, pic.Get(x, y));
    return true;
}
