// The ship-control console and the needle its gauges turn. The places come from the station's
// element table (800 x 550 window): read-outs get a sunken black window, gauges a dial face whose
// ticks stand where the gauge draws its needle for each value, and the hint areas their captions.
#include "tools/bitmapgen/StationPanels.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

#include "tools/bitmapgen/BitmapGen.h"
#include "tools/bitmapgen/Raster.h"
#include "tools/fontgen/FontSheet.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
// The needle reaches this part of the way from its pivot to the square's edge.
constexpr double kNeedleReach = 0.85;

// Colours, 0x00BBGGRR.
constexpr uint32_t kConsole = 0x4C5448, kPlate = 0x5C6658, kPlateLight = 0x88927F, kPlateDark = 0x2A3028;
constexpr uint32_t kWindow = 0x080A08, kBezelLight = 0x9AA494, kBezelDark = 0x1A1E18;
constexpr uint32_t kFaceColour = 0x1C2218, kFaceRim = 0xA8B0A0, kTick = 0xE8F0E0, kCaption = 0xD8E4D0, kScaleText = 0xC8F0C8;
constexpr uint32_t kRedZone = 0x3030C0, kWarning = 0x20A0E0;

struct PanelCanvas {
    DibPicture& p;
    void Put(int32_t x, int32_t y, uint32_t c)
    {
        if (x >= 0 && y >= 0 && x < p.width && y < p.height)
            SetPixel(p, x, y, c);
    }
    uint32_t At(int32_t x, int32_t y) const { return PixelAt(p, x, y); }
    auto Putter()
    {
        return [this](int32_t x, int32_t y, uint32_t c) { Put(x, y, c); };
    }
    void Fill(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t c) { FillBlock(Putter(), x0, y0, x1, y1, c); }
    // A block with a bevel of the given width, raised or sunken.
    void Bevel(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t width, uint32_t face, uint32_t light, uint32_t dark, bool sunken)
    {
        BevelBlock(Putter(), x0, y0, x1, y1, width, face, light, dark, sunken);
    }
};

uint32_t MixColour(uint32_t a, uint32_t b, double t)
{
    uint32_t out = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        const double ca = (a >> shift) & 0xFF, cb = (b >> shift) & 0xFF;
        out |= static_cast<uint32_t>(std::lround(ca + (cb - ca) * std::clamp(t, 0.0, 1.0))) << shift;
    }
    return out;
}

// Anti-aliased coverage of a pixel by a thick segment.
double SegmentCover(double px, double py, double ax, double ay, double bx, double by, double half)
{
    const double dx = bx - ax, dy = by - ay, len2 = dx * dx + dy * dy;
    const double t = len2 > 0 ? std::clamp(((px - ax) * dx + (py - ay) * dy) / len2, 0.0, 1.0) : 0;
    const double d = std::hypot(px - (ax + t * dx), py - (ay + t * dy));
    return std::clamp(half + 0.5 - d, 0.0, 1.0);
}

void Segment(PanelCanvas& c, double ax, double ay, double bx, double by, double half, uint32_t colour)
{
    const int32_t x0 = static_cast<int32_t>(std::floor(std::min(ax, bx) - half - 1)), x1 = static_cast<int32_t>(std::ceil(std::max(ax, bx) + half + 1));
    const int32_t y0 = static_cast<int32_t>(std::floor(std::min(ay, by) - half - 1)), y1 = static_cast<int32_t>(std::ceil(std::max(ay, by) + half + 1));
    for (int32_t y = y0; y <= y1; ++y)
        for (int32_t x = x0; x <= x1; ++x)
            if (const double a = SegmentCover(x + 0.5, y + 0.5, ax, ay, bx, by, half); a > 0)
                c.Put(x, y, MixColour(c.At(x, y), colour, a));
}

// The disc (or ring, inner > 0) about a centre, anti-aliased on its edges.
void Disc(PanelCanvas& c, double cx, double cy, double inner, double outer, uint32_t colour)
{
    for (int32_t y = static_cast<int32_t>(cy - outer - 2); y <= static_cast<int32_t>(cy + outer + 2); ++y)
        for (int32_t x = static_cast<int32_t>(cx - outer - 2); x <= static_cast<int32_t>(cx + outer + 2); ++x) {
            const double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
            const double a = std::min(std::clamp(outer + 0.5 - d, 0.0, 1.0), inner > 0 ? std::clamp(d - inner + 0.5, 0.0, 1.0) : 1.0);
            if (a > 0)
                c.Put(x, y, MixColour(c.At(x, y), colour, a));
        }
}

// Text centred on (cx, cy).
void Caption(PanelCanvas& c, const FontSheet& s, const std::string& text, double cx, double cy, uint32_t colour)
{
    const int32_t pen = static_cast<int32_t>(std::lround(cx - TextWidth(s, text) / 2.0));
    const int32_t top = static_cast<int32_t>(std::lround(cy - s.glyphHeight / 2.0));
    ForEachTextPixel(s, text, pen, top, [&](int32_t x, int32_t y, uint8_t a) { c.Put(x, y, MixColour(c.At(x, y), colour, a / 255.0)); });
}

// The station's elements, as its table places them.
struct ReadOutPlace {
    int32_t x, y, digits;
};
constexpr ReadOutPlace kReadOuts[] = {{299, 120, 5}, {305, 61, 4}, {83, 61, 3},   {88, 120, 2}, {677, 396, 4},
                                      {580, 396, 2}, {466, 396, 3}, {553, 180, 2}, {714, 180, 2}};
// The read-out font's cell (a DejaVu Bold 12 digit and its margins).
constexpr int32_t kCellWidth = 12, kCellHeight = 16;

// Numbers shown by plain texts: a small dark plate under each.
struct TextPlace {
    int32_t x, y;
};
constexpr TextPlace kValueTexts[] = {{140, 403}, {284, 403}, {212, 383}, {181, 88}};

struct GaugePlace {
    int32_t x, y, size, start, sweep, first, last;
    int32_t minorStep, majorStep;
    int32_t warnFrom; // values at or past it are marked red (first - 1: none)
};
constexpr GaugePlace kGauges[] = {
    {188, 66, 60, 320, 80, 0, 100, 10, 50, -1},
    {50, 371, 80, 125, 110, -30, 30, 5, 15, -31},
    {133, 187, 154, 0, 360, -450, 0, 10, 30, -451},
    {171, 396, 80, 215, 110, -30, 30, 5, 15, -31},
    {291, 371, 80, 305, 110, -30, 30, 5, 15, -31},
};

// Captions of the hint areas (left, top, right, bottom and the text); an empty text marks an area
// the station labels itself.
struct Label {
    int32_t left, top, right, bottom;
    const char* text;
};
constexpr Label kLabels[] = {
    {70, 85, 125, 100, "HEADING"},         {75, 145, 120, 160, "SPEED KTS"},  {305, 85, 345, 100, "DEPTH FT"},
    {285, 145, 365, 160, "UNDER KEEL FT"}, {440, 420, 520, 435, "ORD COURSE"}, {550, 420, 625, 435, "ORD SPEED"},
    {660, 420, 735, 435, "ORD DEPTH"},     {480, 485, 520, 495, "ASTERN"},     {640, 485, 680, 495, "AHEAD"},
    {660, 350, 735, 370, "TOWED ARRAY"},   {190, 135, 230, 150, "AIR %"},      {80, 465, 125, 480, "STERN PL"},
    {185, 485, 235, 500, "RUDDER"},        {300, 465, 335, 480, "BOW PL"},     {427, 178, 751, 190, ""},
    {600, 5, 790, 25, ""},
};

double DrawingAngle(const GaugePlace& g, double value)
{
    if (g.sweep >= 270) // a full compass: 0 up, clockwise
        return 90.0 - value;
    return g.start + g.sweep * (value - g.first) / static_cast<double>(g.last - g.first);
}

void DrawGaugeFace(PanelCanvas& c, const FontSheet& small, const GaugePlace& g)
{
    const GaugePivot p = GaugePivotOf(g.x, g.y, g.size, g.size, g.start, g.sweep);
    const double reach = kNeedleReach * g.size / 2.0;
    const bool full = g.sweep >= 270;
    // The face: a disc for a compass, a sector behind a partial scale.
    if (full) {
        Disc(c, p.x, p.y, 0, reach + 5, kFaceRim);
        Disc(c, p.x, p.y, 0, reach + 3, kFaceColour);
    } else {
        for (int32_t y = g.y - 14; y <= g.y + g.size + 14; ++y)
            for (int32_t x = g.x - 14; x <= g.x + g.size + 14; ++x) {
                const double dx = x + 0.5 - p.x, dy = p.y - (y + 0.5);
                const double r = std::hypot(dx, dy);
                double a = std::atan2(dy, dx) * 180 / kPi;
                while (a < g.start - 6)
                    a += 360;
                if (r <= reach + 14 && a <= g.start + g.sweep + 6)
                    c.Put(x, y, r > reach + 12 ? kFaceRim : kFaceColour);
            }
    }
    // A compass is marked 0..359 clockwise from north; a partial scale in its own values.
    const int32_t from = full ? 0 : g.first, to = full ? 360 - g.minorStep : g.last;
    for (int32_t v = from; v <= to; v += g.minorStep) {
        const bool major = (v - from) % g.majorStep == 0;
        const double a = DrawingAngle(g, v) * kPi / 180;
        const double inner = reach - (major ? 8 : 4);
        const uint32_t colour = g.warnFrom >= g.first && v >= g.warnFrom ? kRedZone : kTick;
        Segment(c, p.x + inner * std::cos(a), p.y - inner * std::sin(a), p.x + reach * std::cos(a), p.y - reach * std::sin(a),
                major ? 1.0 : 0.5, colour);
        if (!major)
            continue;
        const bool compassPoint = full && v % 90 == 0;
        const char* points[] = {"N", "E", "S", "W"};
        const std::string text = compassPoint ? points[v / 90] : std::to_string(full ? v / 10 : v);
        const double at = full ? reach - 16 : reach + 8;
        Caption(c, small, text, p.x + at * std::cos(a), p.y - at * std::sin(a), compassPoint ? kWarning : kScaleText);
    }
    Disc(c, p.x, p.y, 0, 3.5, kFaceRim);
}

// Brushed steel: the console colour with a faint horizontal grain.
void SteelFace(PanelCanvas& c)
{
    const int32_t w = c.p.width, h = c.p.height;
    c.Fill(0, 0, w - 1, h - 1, kConsole);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            if ((x * 7 + y * 131) % 23 == 0)
                c.Put(x, y, MixColour(c.At(x, y), kPlateLight, 0.12));
}

bool DrawHelmPanel(PanelCanvas& c, const std::string& fontFolder, std::string* why)
{
    const FontSheet* small = CachedFontSheet(fontFolder + "/DejaVuSans-Bold.ttf", 9, why);
    const FontSheet* label = CachedFontSheet(fontFolder + "/DejaVuSans-Bold.ttf", 10, why);
    const FontSheet* title = CachedFontSheet(fontFolder + "/DejaVuSans-Bold.ttf", 13, why);
    if (!small || !label || !title)
        return false;
    const int32_t w = c.p.width, h = c.p.height;
    SteelFace(c);
    // Two plates: the helm instruments and the ballast, array and engine orders.
    c.Bevel(6, 34, 414, h - 8, 3, kPlate, kPlateLight, kPlateDark, false);
    c.Bevel(422, 34, w - 7, h - 8, 3, kPlate, kPlateLight, kPlateDark, false);
    c.Bevel(300, 3, 500, 28, 2, kPlateDark, kPlateLight, kBezelDark, true);
    Caption(c, *title, "SHIP CONTROL", 400, 15.5, kCaption);
    // Screws in the plates' corners.
    for (const auto& [sx, sy] : std::vector<std::pair<int32_t, int32_t>>{{14, 42}, {406, 42}, {14, h - 16}, {406, h - 16}, {430, 42},
                                                                         {w - 15, 42}, {430, h - 16}, {w - 15, h - 16}}) {
        Disc(c, sx + 0.5, sy + 0.5, 0, 3.2, kPlateDark);
        Segment(c, sx - 1.5, sy + 0.5, sx + 2.5, sy + 0.5, 0.4, kPlateLight);
    }
    // Engine-order telegraph strip and the ordered-values row.
    c.Bevel(428, 388, w - 13, 440, 2, MixColour(kPlate, kPlateDark, 0.3), kPlateLight, kPlateDark, true);
    c.Bevel(418, 444, w - 9, 500, 2, MixColour(kPlate, kPlateDark, 0.3), kPlateLight, kPlateDark, true);
    c.Bevel(428, 177, w - 13, 201, 2, MixColour(kPlate, kPlateDark, 0.3), kPlateLight, kPlateDark, true);
    // The area the station draws itself (element 13751): a screen in a bezel.
    c.Bevel(424, 44, 754, 176, 3, kWindow, kBezelLight, kBezelDark, true);
    for (const GaugePlace& g : kGauges)
        DrawGaugeFace(c, *small, g);
    for (const ReadOutPlace& r : kReadOuts)
        c.Bevel(r.x - 4, r.y - 3, r.x + r.digits * kCellWidth + 3, r.y + kCellHeight + 2, 2, kWindow, kBezelLight, kBezelDark, true);
    for (const TextPlace& t : kValueTexts)
        c.Bevel(t.x - 4, t.y - 2, t.x + 26, t.y + 16, 1, kWindow, kBezelLight, kBezelDark, true);
    // The towed array's progress window.
    c.Bevel(656, 321, 738, 348, 2, kWindow, kBezelLight, kBezelDark, true);
    for (const Label& l : kLabels)
        if (*l.text)
            Caption(c, *label, l.text, (l.left + l.right) / 2.0, (l.top + l.bottom) / 2.0, kCaption);
    return true;
}

// A sonar console: a steel face with a title plate, the display screens black in their bezels
// (variant "broadband": the two waterfalls and the read-out column) and a plate for the buttons.
bool DrawSonarPanel(PanelCanvas& c, const std::string& variant, const std::string& fontFolder, std::string* why)
{
    const FontSheet* title = CachedFontSheet(fontFolder + "/DejaVuSans-Bold.ttf", 13, why);
    if (!title)
        return false;
    const int32_t w = c.p.width, h = c.p.height;
    SteelFace(c);
    c.Bevel(6, 34, 474, h - 8, 3, kPlate, kPlateLight, kPlateDark, false);
    c.Bevel(482, 34, w - 7, h - 8, 3, kPlate, kPlateLight, kPlateDark, false);
    const bool broadband = variant == "broadband", active = variant == "active", ssp = variant == "ssp";
    // The intercept station keeps the top right for its station buttons; the active one its
    // crew title at the top left.
    const int32_t titleLeft = broadband ? 300 : active ? 350 : 170, titleRight = broadband ? 500 : active ? 550 : 410;
    c.Bevel(titleLeft, 3, titleRight, 28, 2, kPlateDark, kPlateLight, kBezelDark, true);
    const char* name = broadband ? "BROADBAND SONAR" : active ? "ACTIVE SONAR" : ssp ? "SOUND SPEED" : "INTERCEPT SONAR";
    Caption(c, *title, name, (titleLeft + titleRight) / 2.0, 15.5, kCaption);
    if (!broadband && !active && !ssp) {
        const FontSheet* label = CachedFontSheet(fontFolder + "/DejaVuSans-Bold.ttf", 10, why);
        if (!label)
            return false;
        for (const auto& [text, y] : std::vector<std::pair<const char*, double>>{
                 {"FREQUENCY", 119}, {"BEARING", 212}, {"INTERVAL", 302}, {"ELAPSED", 391}, {"INTENSITY", 467}})
            Caption(c, *label, text, y == 467 ? 212 : 620, y, kCaption);
    }
    struct Screen {
        int32_t x0, y0, x1, y1;
    };
    std::vector<Screen> screens;
    if (variant == "broadband")
        screens = {{56, 60, 436, 248}, {56, 303, 436, 491}, {586, 52, 790, 172}};
    else if (active)
        screens = {{56, 60, 436, 474}, {586, 52, 790, 172}};
    else if (ssp)
        screens = {{110, 60, 380, 474}};
    else
        screens = {{75, 87, 366, 378}, {35, 485, 409, 504}, {575, 132, 665, 158}, {575, 222, 665, 248}, {575, 312, 665, 338}, {575, 402, 665, 428}};
    for (const Screen& r : screens) {
        c.Bevel(r.x0 - 4, r.y0 - 4, r.x1 + 4, r.y1 + 4, 3, kWindow, kBezelLight, kBezelDark, true);
        c.Fill(r.x0, r.y0, r.x1, r.y1, 0);
    }
    // The soft-button plate and the station-selection plate.
    if (variant == "broadband" || active) {
        c.Bevel(545, 178, 755, 390, 2, MixColour(kPlate, kPlateDark, 0.3), kPlateLight, kPlateDark, true);
        c.Bevel(488, 418, 790, 540, 2, MixColour(kPlate, kPlateDark, 0.3), kPlateLight, kPlateDark, true);
    }
    // The profile's table is printed in black: a pale card behind it, and the layer depth's box.
    if (ssp) {
        c.Bevel(525, 120, 700, 440, 2, 0xD8DCD0, kBezelLight, kBezelDark, true);
        c.Bevel(640, 448, 720, 472, 2, 0xD8DCD0, kBezelLight, kBezelDark, true);
        c.Bevel(462, 8, 792, 50, 2, MixColour(kPlate, kPlateDark, 0.3), kPlateLight, kPlateDark, true);
    }
    return true;
}

// A read-out well: a sunken black window of digits cells of 10 pixels at the element's place.
void ReadOutWell(PanelCanvas& c, int32_t x, int32_t y, int32_t digits)
{
    c.Bevel(x - 5, y - 4, x + digits * 10 + 5, y + 17, 2, 0x000000, kBezelLight, kBezelDark, true);
}

// The narrowband console: the frequency-bearing disc (plain 0x22222F where the station draws)
// with its bearing ring, the band knob's scale, the read-out wells with their captions and the
// plates of the array and station buttons.
bool DrawNarrowbandPanel(PanelCanvas& c, const std::string& fontFolder, std::string* why)
{
    const FontSheet* label = CachedFontSheet(fontFolder + "/DejaVuSans-Bold.ttf", 10, why);
    const FontSheet* small = CachedFontSheet(fontFolder + "/DejaVuSans-Bold.ttf", 9, why);
    if (!label || !small)
        return false;
    constexpr uint32_t kDisc = 0x22222F;
    const int32_t w = c.p.width, h = c.p.height;
    SteelFace(c);
    c.Bevel(6, 34, 206, h - 8, 3, kPlate, kPlateLight, kPlateDark, false);
    c.Bevel(640, 34, w - 7, h - 8, 3, kPlate, kPlateLight, kPlateDark, false);
    // The plot: a black well, the ring and the disc, plain where the station draws.
    const double cx = 399, cy = 252;
    c.Bevel(207, 68, 591, 452, 3, kWindow, kBezelLight, kBezelDark, true);
    for (int32_t y = 74; y < 430; ++y)
        for (int32_t x = 221; x < 577; ++x)
            if (std::hypot(x - cx, y - cy) <= 178.0)
                c.Put(x, y, kDisc);
    Disc(c, cx, cy, 178.6, 180.0, kBezelLight);
    for (int32_t b = 0; b < 360; b += 10) {
        const double a = b * 3.14159265358979 / 180.0, sx = std::sin(a), sy = -std::cos(a);
        const double outer = b % 30 == 0 ? 187.0 : 184.0;
        Segment(c, cx + 181 * sx, cy + 181 * sy, cx + outer * sx, cy + outer * sy, 0.5, kTick);
    }
    // North sits under the crew switch: the other 30-degree marks carry their bearings.
    for (int32_t b = 30; b < 360; b += 30) {
        const double a = b * 3.14159265358979 / 180.0;
        Caption(c, *small, std::to_string(b), cx + 196 * std::sin(a), cy - 196 * std::cos(a), kScaleText);
    }
    // The band knob's scale: frames 0..5 from the lower left over the top to the lower right.
    const char* bands[6] = {"50", "150", "300", "500", "1000", "2000"};
    for (int32_t k = 0; k < 6; ++k) {
        const double a = (240.0 + 48.0 * k) * 3.14159265358979 / 180.0;
        Caption(c, *small, bands[k], 65 + 52 * std::sin(a), 109 - 40 * std::cos(a), kScaleText);
    }
    Caption(c, *label, "BAND HZ", 64, 54, kCaption);
    struct Well {
        int32_t x, y, digits;
        const char* caption;
        double captionX, captionY;
    };
    for (const Well& r : {Well{67, 170, 5, "FREQ HZ", 64, 152}, Well{72, 397, 4, "BEARING", 69, 369}, Well{72, 467, 4, "TRACKER", 69, 446}})
    {
        ReadOutWell(c, r.x, r.y, r.digits);
        Caption(c, *label, r.caption, r.captionX, r.captionY, kCaption);
    }
    c.Bevel(305, 486, 495, 508, 2, 0x000000, kBezelLight, kBezelDark, true);
    Caption(c, *label, "CLASSIFICATION", 397, 472, kCaption);
    Caption(c, *label, "FILTER", 222, 413, kCaption);
    Caption(c, *label, "ASSIGN", 588, 413, kCaption);
    Caption(c, *label, "ARRAY", 729, 48, kCaption);
    Caption(c, *label, "STATIONS", 740, 276, kCaption);
    c.Bevel(688, 284, 792, 518, 2, MixColour(kPlate, kPlateDark, 0.3), kPlateLight, kPlateDark, true);
    return true;
}

// The DEMON console: the picture well (plain black where the station draws), the contact
// read-outs under the track buttons, the scale knob's marks, the speed read-outs with their
// captions and the station buttons' plate.
bool DrawDemonPanel(PanelCanvas& c, const std::string& fontFolder, std::string* why)
{
    const FontSheet* label = CachedFontSheet(fontFolder + "/DejaVuSans-Bold.ttf", 10, why);
    const FontSheet* title = CachedFontSheet(fontFolder + "/DejaVuSans-Bold.ttf", 13, why);
    if (!label || !title)
        return false;
    const int32_t w = c.p.width, h = c.p.height;
    SteelFace(c);
    c.Bevel(6, 36, 440, h - 8, 3, kPlate, kPlateLight, kPlateDark, false);
    c.Bevel(496, 56, w - 7, h - 8, 3, kPlate, kPlateLight, kPlateDark, false);
    c.Bevel(10, 6, 150, 30, 2, kPlateDark, kPlateLight, kBezelDark, true);
    Caption(c, *title, "DEMON SONAR", 80, 18, kCaption);
    c.Bevel(462, 8, 760, 48, 2, MixColour(kPlate, kPlateDark, 0.3), kPlateLight, kPlateDark, true);
    c.Bevel(54, 164, 396, 496, 3, kWindow, kBezelLight, kBezelDark, true);
    c.Fill(60, 170, 389, 489, 0x000000);
    Caption(c, *label, "TRACKERS", 224, 27, kCaption);
    for (int32_t x : {80, 175, 265, 360})
        ReadOutWell(c, x, 92, 3);
    Caption(c, *label, "CONTACTS", 221, 125, kCaption);
    Caption(c, *label, "DEMODULATED NOISE", 221, 149, kCaption);
    Caption(c, *label, "FREQ SCALE HZ", 620, 84, kCaption);
    const char* scales[3] = {"20", "50", "150"};
    for (int32_t k = 0; k < 3; ++k)
        Caption(c, *label, scales[k], 640, 111 + 31 * k, kScaleText);
    Caption(c, *label, "CURSOR FREQ HZ", 617, 217, kCaption);
    ReadOutWell(c, 620, 240, 4);
    Caption(c, *label, "TURNS / KNOT", 613, 294, kCaption);
    ReadOutWell(c, 615, 320, 2);
    Caption(c, *label, "SPEED KN", 614, 392, kCaption);
    ReadOutWell(c, 615, 417, 2);
    Caption(c, *label, "ARRAY", 617, 462, kCaption);
    return true;
}

// The motion-analysis console: the plot well (plain 0x080000 where the station draws), the
// solution read-outs with their captions, the contact and firing-solution windows and the button
// field on the right.
bool DrawTmaPanel(PanelCanvas& c, const std::string& fontFolder, std::string* why)
{
    const FontSheet* label = CachedFontSheet(fontFolder + "/DejaVuSans-Bold.ttf", 10, why);
    const FontSheet* title = CachedFontSheet(fontFolder + "/DejaVuSans-Bold.ttf", 13, why);
    if (!label || !title)
        return false;
    constexpr uint32_t kPlotBack = 0x080000;
    const int32_t w = c.p.width, h = c.p.height;
    c.Fill(0, 0, w - 1, h - 1, kConsole);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            if ((x * 7 + y * 131) % 23 == 0)
                c.Put(x, y, MixColour(c.At(x, y), kPlateLight, 0.12));
    c.Bevel(6, 52, 540, h - 8, 3, kPlate, kPlateLight, kPlateDark, false);
    c.Bevel(546, 52, w - 7, h - 8, 3, kPlate, kPlateLight, kPlateDark, false);
    c.Bevel(470, 3, 790, 46, 2, kPlateDark, kPlateLight, kBezelDark, true);
    Caption(c, *title, "TARGET MOTION ANALYSIS", 630, 24.5, kCaption);
    // The plot (element 13433) and the cursor read-out over its corner.
    c.Bevel(50, 57, 444, 366, 4, kWindow, kBezelLight, kBezelDark, true);
    c.Fill(55, 62, 439, 361, kPlotBack);
    // Solution read-outs: bearing, range, course, speed.
    struct Box {
        int32_t x, y, digits;
        const char* caption;
    };
    constexpr int32_t kCell = 14;
    for (const Box& b : {Box{145, 410, 3, "BEARING"}, Box{140, 470, 5, "RANGE YD"}, Box{300, 410, 3, "COURSE"}, Box{300, 470, 2, "SPEED KN"}}) {
        c.Bevel(b.x - 4, b.y - 3, b.x + b.digits * kCell + 3, b.y + 22, 2, kWindow, kBezelLight, kBezelDark, true);
        Caption(c, *label, b.caption, b.x + b.digits * kCell / 2.0, b.y - 11, kCaption);
    }
    // The contact window and the firing solution.
    c.Bevel(552, 58, w - 13, 156, 2, kPlotBack, kBezelLight, kBezelDark, true);
    c.Bevel(552, 170, w - 13, 258, 2, kPlotBack, kBezelLight, kBezelDark, true);
    // The button field.
    c.Bevel(544, 298, w - 9, 500, 2, MixColour(kPlate, kPlateDark, 0.3), kPlateLight, kPlateDark, true);
    Caption(c, *label, "SOLUTION", 395, 440, kCaption);
    for (const auto& [sx, sy] : std::vector<std::pair<int32_t, int32_t>>{{14, 60}, {532, 60}, {14, h - 16}, {532, h - 16}}) {
        Disc(c, sx + 0.5, sy + 0.5, 0, 3.2, kPlateDark);
        Segment(c, sx - 1.5, sy + 0.5, sx + 2.5, sy + 0.5, 0.4, kPlateLight);
    }
    return true;
}

// A tapered needle along +x from the square's centre to kNeedleReach of its half, with a short
// tail and a hub. White in the colour picture (the renderer tints it), coverage in the alpha.
void DrawNeedle(PanelCanvas& c, bool alpha)
{
    const double s = c.p.width, cx = s / 2.0, cy = s / 2.0, reach = kNeedleReach * s / 2.0;
    c.Fill(0, 0, c.p.width - 1, c.p.height - 1, 0);
    for (int32_t y = 0; y < c.p.height; ++y)
        for (int32_t x = 0; x < c.p.width; ++x) {
            const double u = x + 0.5 - cx, v = y + 0.5 - cy;
            double cover = 0;
            if (u >= -reach * 0.22 && u <= reach) {
                const double half = u < 0 ? 2.2 : 2.6 * (1 - u / reach) + 0.6;
                cover = std::clamp(half + 0.5 - std::abs(v), 0.0, 1.0);
            }
            cover = std::max(cover, std::clamp(s * 0.07 + 0.5 - std::hypot(u, v), 0.0, 1.0));
            const uint32_t level = static_cast<uint32_t>(std::lround(cover * 255));
            const uint32_t grey = alpha ? level : (level ? 0xFF : 0);
            c.Put(x, y, grey | (grey << 8) | (grey << 16));
        }
}

} // namespace

GaugePivot GaugePivotOf(int32_t x, int32_t y, int32_t w, int32_t h, int32_t start, int32_t sweep)
{
    // The needle square is as high as the gauge; a partial scale moves it 0.825 of its half
    // towards the pivot's edge.
    double px = x + w / 2.0, py = y + h / 2.0;
    if (sweep >= 270)
        return {px, py};
    const double shift = 0.825 * h / 2.0;
    if (start > 0 && start < 90)
        py += shift;
    else if (start > 90 && start < 180)
        px += shift;
    else if (start > 180 && start < 270)
        py -= shift;
    else if (start > 270 && start < 360)
        px -= shift;
    return {px, py};
}

// The radar console: the round scope dark in a square bezel, the range and ring switch plates
// with their position marks, the mast plate with its lights, and the read-out wells under the scope.
bool DrawRadarPanel(PanelCanvas& c, const std::string& fontFolder, std::string* why)
{
    const FontSheet* label = CachedFontSheet(fontFolder + "/DejaVuSans-Bold.ttf", 10, why);
    const FontSheet* small = CachedFontSheet(fontFolder + "/DejaVuSans-Bold.ttf", 9, why);
    if (!label || !small)
        return false;
    const int32_t w = c.p.width, h = c.p.height;
    SteelFace(c);
    c.Bevel(6, 6, 226, h - 8, 3, kPlate, kPlateLight, kPlateDark, false);
    c.Bevel(234, 6, w - 7, h - 8, 3, kPlate, kPlateLight, kPlateDark, false);
    // The scope: a dark green-black disc in a black square well (the station draws over it).
    c.Bevel(321, 97, 632, 408, 4, kWindow, kBezelLight, kBezelDark, true);
    c.Fill(331, 107, 621, 397, 0x000000);
    Disc(c, 331 + 145.5, 107 + 145.5, 0, 145.5, 0x061006);
    for (int32_t b = 0; b < 360; b += 10) {
        const double a = b * kPi / 180, len = b % 30 == 0 ? 9 : 5;
        const double cx = 331 + 145.5, cy = 107 + 145.5;
        Segment(c, cx + 152 * std::sin(a), cy - 152 * std::cos(a), cx + (152 + len) * std::sin(a), cy - (152 + len) * std::cos(a), 0.6, kTick);
    }
    for (const auto& [text, b] : std::vector<std::pair<const char*, double>>{{"000", 0}, {"090", 90}, {"180", 180}, {"270", 270}}) {
        const double a = b * kPi / 180;
        Caption(c, *small, text, 331 + 145.5 + 174 * std::sin(a), 107 + 145.5 - 174 * std::cos(a) + (b == 0 ? 6 : b == 180 ? -6 : 0), kScaleText);
    }
    // Switch plates and their position marks (display range in km, ring spacing in m).
    c.Bevel(20, 30, 210, 125, 2, MixColour(kPlate, kPlateDark, 0.3), kPlateLight, kPlateDark, true);
    c.Bevel(20, 130, 210, 225, 2, MixColour(kPlate, kPlateDark, 0.3), kPlateLight, kPlateDark, true);
    Caption(c, *label, "RANGE SCALE KM", 105, 40, kCaption);
    Caption(c, *label, "RANGE RINGS M", 105, 140, kCaption);
    const char* ranges[6] = {"10", "20", "30", "40", "50", "60"};
    const char* rings[6] = {"500", "1000", "2000", "5000", "10K", "20K"};
    for (int32_t i = 0; i < 6; ++i) {
        const double a = (240 + 48 * i) * kPi / 180;
        Caption(c, *small, ranges[i], 102 + 34 * std::sin(a), 77 - 26 * std::cos(a), kScaleText);
        Caption(c, *small, rings[i], 107 + 48 * std::sin(a), 177 - 28 * std::cos(a), kScaleText);
    }
    c.Bevel(20, 240, 210, 300, 2, MixColour(kPlate, kPlateDark, 0.3), kPlateLight, kPlateDark, true);
    Caption(c, *label, "RANGE RINGS", 105, 245 + 47, kCaption);
    c.Bevel(20, 400, 226 - 14, 530, 2, MixColour(kPlate, kPlateDark, 0.3), kPlateLight, kPlateDark, true);
    Caption(c, *label, "RADAR MAST", 120, 416, kCaption);
    Caption(c, *small, "UP", 60, 470, kScaleText);
    Caption(c, *small, "DOWN", 60, 505, kScaleText);
    Caption(c, *label, "READY", 290, 420, kCaption);
    c.Bevel(270, 432, 310, 530, 2, kWindow, kBezelLight, kBezelDark, true);
    // Read-out wells of the cursor's bearing and range.
    c.Bevel(400, 486, 460, 508, 2, kWindow, kBezelLight, kBezelDark, true);
    c.Bevel(535, 486, 615, 508, 2, kWindow, kBezelLight, kBezelDark, true);
    Caption(c, *label, "BEARING", 408, 471, kCaption);
    Caption(c, *label, "RANGE M", 545, 471, kCaption);
    Caption(c, *label, "MARK", 655, 428, kCaption);
    return true;
}

// The radio room: the traffic well, the intensity column with its lit bar (a cover hides what is
// not lit), the ESM bearing dial, the mast toggles' plates, the float-wire plate and the wells.
bool DrawRadioPanel(PanelCanvas& c, const std::string& fontFolder, std::string* why)
{
    const FontSheet* label = CachedFontSheet(fontFolder + "/DejaVuSans-Bold.ttf", 10, why);
    const FontSheet* small = CachedFontSheet(fontFolder + "/DejaVuSans-Bold.ttf", 9, why);
    if (!label || !small)
        return false;
    const int32_t w = c.p.width, h = c.p.height;
    SteelFace(c);
    c.Bevel(6, 6, 402, h - 8, 3, kPlate, kPlateLight, kPlateDark, false);
    c.Bevel(406, 6, w - 7, h - 8, 3, kPlate, kPlateLight, kPlateDark, false);
    Caption(c, *label, "RADIO INTELLIGENCE", 185, 25, kCaption);
    c.Bevel(44, 39, 327, 243, 4, kWindow, kBezelLight, kBezelDark, true);
    c.Fill(50, 45, 321, 237, 0x000000);
    // The intensity column: lit from dark at the bottom to bright at the top, in nine steps.
    Caption(c, *label, "INTENSITY", 125, 285, kCaption);
    c.Bevel(94, 294, 155, 541, 3, kWindow, kBezelLight, kBezelDark, true);
    for (int32_t y = 300; y < 535; ++y)
        c.Fill(100, y, 149, y, MixColour(0x0F1315, 0xFF7F00, (535.0 - y) / 235.0));
    for (int32_t k = 1; k < 9; ++k)
        c.Fill(100, 300 + 235 * k / 9, 149, 300 + 235 * k / 9, 0x000000);
    // The ESM dial: the bearing display's dark disc with ticks round it.
    Caption(c, *label, "ESM", 228, 340, kCaption);
    const double ex = 252 + 66.5, ey = 345 + 66.5;
    Disc(c, ex, ey, 0, 78, kBezelDark);
    Disc(c, ex, ey, 0, 67, 0x0F1315);
    for (int32_t b = 0; b < 360; b += 15) {
        const double a = b * kPi / 180, len = b % 45 == 0 ? 7 : 4;
        Segment(c, ex + 69 * std::sin(a), ey - 69 * std::cos(a), ex + (69 + len) * std::sin(a), ey - (69 + len) * std::cos(a), 0.6, kTick);
    }
    Caption(c, *small, "N", ex, ey - 84, kScaleText);
    // Mast toggles, the float-wire switch and the wells of the read-outs.
    c.Bevel(590, 150, 740, 275, 2, MixColour(kPlate, kPlateDark, 0.3), kPlateLight, kPlateDark, true);
    Caption(c, *label, "RADIO MAST", 650, 160, kCaption);
    c.Bevel(610, 320, 755, 450, 2, MixColour(kPlate, kPlateDark, 0.3), kPlateLight, kPlateDark, true);
    Caption(c, *label, "ESM MAST", 670, 335, kCaption);
    c.Bevel(530, 30, 790, 135, 2, MixColour(kPlate, kPlateDark, 0.3), kPlateLight, kPlateDark, true);
    Caption(c, *label, "FLOAT WIRE", 600, 45, kCaption);
    Caption(c, *small, "DEPLOY", 575, 71, kScaleText);
    Caption(c, *small, "STOP", 575, 89, kScaleText);
    Caption(c, *small, "RETRIEVE", 575, 108, kScaleText);
    c.Bevel(698, 72, 760, 94, 2, kWindow, kBezelLight, kBezelDark, true);
    Caption(c, *small, "FEET", 729, 62, kCaption);
    c.Bevel(478, 375, 530, 397, 2, kWindow, kBezelLight, kBezelDark, true);
    Caption(c, *label, "BEARING", 504, 362, kCaption);
    c.Bevel(540, 484, 790, 506, 2, kWindow, kBezelLight, kBezelDark, true);
    Caption(c, *label, "ESM IDENTIFICATION", 605, 472, kCaption);
    Caption(c, *label, "TRAFFIC", 440, 125, kCaption);
    return true;
}

// The periscope console: the eyepiece housing round the view (black where the world shows
// through), the wells of the two thumb wheels, the ESM lamp column, the bearing window and the
// captions of the switches, lamps and buttons.
bool DrawScopePanel(PanelCanvas& c, const std::string& fontFolder, std::string* why)
{
    const FontSheet* label = CachedFontSheet(fontFolder + "/DejaVuSans-Bold.ttf", 10, why);
    const FontSheet* title = CachedFontSheet(fontFolder + "/DejaVuSans-Bold.ttf", 13, why);
    if (!label || !title)
        return false;
    const int32_t w = c.p.width, h = c.p.height;
    SteelFace(c);
    c.Bevel(6, 34, w - 7, h - 8, 3, kPlate, kPlateLight, kPlateDark, false);
    c.Bevel(340, 3, 470, 28, 2, kPlateDark, kPlateLight, kBezelDark, true);
    Caption(c, *title, "PERISCOPE", 405, 15.5, kCaption);
    // The eyepiece: a round housing whose opening is the view.
    const double cx = 400.5, cy = 379.5;
    Disc(c, cx, cy, 0, 190, kBezelDark);
    Disc(c, cx, cy, 0, 186, MixColour(kPlateDark, kConsole, 0.4));
    Disc(c, cx, cy, 176, 182, kPlateLight);
    c.Bevel(241, 269, 560, 490, 4, kWindow, kBezelLight, kBezelDark, true);
    c.Fill(249, 277, 552, 482, 0);
    // The wheels' wells with their scales.
    for (const int32_t x : {50, 660}) {
        c.Bevel(x - 3, 202, x + 92, 388, 3, kWindow, kBezelLight, kBezelDark, true);
        for (int32_t y = 215; y <= 375; y += 16)
            Segment(c, x == 50 ? 150 : 644, y, x == 50 ? 158 : 652, y, 0.6, kTick);
    }
    Caption(c, *label, "ELEVATION", 95, 192, kCaption);
    Caption(c, *label, "ZOOM", 705, 192, kCaption);
    Caption(c, *label, "UP", 176, 231, kCaption);
    Caption(c, *label, "DOWN", 180, 359, kCaption);
    Caption(c, *label, "IN", 626, 231, kCaption);
    Caption(c, *label, "OUT", 624, 359, kCaption);
    // The ESM lamps' column and the mast lamps.
    c.Bevel(214, 268, 241, 490, 2, kWindow, kBezelLight, kBezelDark, true);
    Caption(c, *label, "ESM", 206, 262, kCaption);
    c.Bevel(226, 56, 264, 94, 2, kWindow, kBezelLight, kBezelDark, true);
    c.Bevel(316, 56, 349, 94, 2, kWindow, kBezelLight, kBezelDark, true);
    Caption(c, *label, "RAISED", 245, 45, kCaption);
    Caption(c, *label, "LOWERED", 333, 45, kCaption);
    // The switches' plates.
    c.Bevel(212, 98, 338, 181, 2, MixColour(kPlate, kPlateDark, 0.3), kPlateLight, kPlateDark, true);
    c.Bevel(427, 74, 563, 181, 2, MixColour(kPlate, kPlateDark, 0.3), kPlateLight, kPlateDark, true);
    Caption(c, *label, "RAISE / LOWER", 275, 190, kCaption);
    Caption(c, *label, "DAY / NIGHT", 495, 190, kCaption);
    // The bearing window over the eyepiece.
    c.Bevel(394, 231, 482, 263, 2, kWindow, kBezelLight, kBezelDark, true);
    Caption(c, *label, "BEARING", 399, 218, kCaption);
    // Mark and photograph.
    Caption(c, *label, "PHOTO", 157, 455, kCaption);
    Caption(c, *label, "MARK", 643, 455, kCaption);
    Caption(c, *label, "PAN", 24, 423, kCaption);
    Caption(c, *label, "PAN", 776, 423, kCaption);
    return true;
}

// The under-ice camera's console: the picture's screen (black), the lamp strip under it and the
// captions of the picture, the lamps and the mode switch.
bool DrawIcePanel(PanelCanvas& c, const std::string& fontFolder, std::string* why)
{
    const FontSheet* label = CachedFontSheet(fontFolder + "/DejaVuSans-Bold.ttf", 10, why);
    const FontSheet* title = CachedFontSheet(fontFolder + "/DejaVuSans-Bold.ttf", 13, why);
    if (!label || !title)
        return false;
    const int32_t w = c.p.width, h = c.p.height;
    SteelFace(c);
    c.Bevel(6, 30, w - 7, h - 8, 3, kPlate, kPlateLight, kPlateDark, false);
    c.Bevel(300, 32, 505, 57, 2, kPlateDark, kPlateLight, kBezelDark, true);
    Caption(c, *title, "UNDER-ICE CAMERA", 402, 44.5, kCaption);
    c.Bevel(225, 72, 579, 365, 4, kWindow, kBezelLight, kBezelDark, true);
    c.Fill(233, 80, 570, 356, 0);
    Caption(c, *label, "ICE THICKNESS", 402, 385, kCaption);
    c.Bevel(278, 400, 517, 427, 2, kWindow, kBezelLight, kBezelDark, true);
    c.Bevel(672, 50, 796, 146, 2, MixColour(kPlate, kPlateDark, 0.3), kPlateLight, kPlateDark, true);
    Caption(c, *label, "MODE", 736, 41, kCaption);
    Caption(c, *label, "CAMERA", 705, 156, kCaption);
    Caption(c, *label, "SONAR", 768, 156, kCaption);
    return true;
}

// The stadimeter's console: the photograph's and the silhouette's screens side by side (black),
// the wells of the course, range, angle and size read-outs and the captions of the lists.
bool DrawStadiPanel(PanelCanvas& c, const std::string& fontFolder, std::string* why)
{
    const FontSheet* label = CachedFontSheet(fontFolder + "/DejaVuSans-Bold.ttf", 10, why);
    const FontSheet* title = CachedFontSheet(fontFolder + "/DejaVuSans-Bold.ttf", 13, why);
    if (!label || !title)
        return false;
    const int32_t w = c.p.width, h = c.p.height;
    SteelFace(c);
    c.Bevel(6, 34, w - 7, h - 8, 3, kPlate, kPlateLight, kPlateDark, false);
    c.Bevel(130, 8, 260, 33, 2, kPlateDark, kPlateLight, kBezelDark, true);
    Caption(c, *title, "STADIMETER", 195, 20.5, kCaption);
    for (const int32_t x : {53, 457}) {
        c.Bevel(x - 8, 49, x + 297, 324, 4, kWindow, kBezelLight, kBezelDark, true);
        c.Fill(x, 57, x + 289, 316, 0);
    }
    Caption(c, *label, "PHOTOGRAPH", 198, 42, kCaption);
    Caption(c, *label, "SILHOUETTE", 602, 42, kCaption);
    // The read-outs' wells, each with its caption below.
    struct Well {
        int32_t left, top, right, bottom;
        const char* caption;
        double cx, cy;
    };
    const Well wells[] = {
        {100, 348, 152, 374, "COURSE", 117, 395}, {252, 348, 322, 374, "RANGE M", 275, 395},
        {472, 348, 536, 374, "AOB", 502, 398},    {472, 430, 536, 456, "SIZE", 505, 480},
    };
    for (const Well& r : wells) {
        c.Bevel(r.left, r.top, r.right, r.bottom, 2, kWindow, kBezelLight, kBezelDark, true);
        Caption(c, *label, r.caption, r.cx, r.cy, kCaption);
    }
    // The lists' plates with their arrows.
    for (const int32_t y : {354, 435})
        c.Bevel(572, y - 6, 753, y + 28, 2, MixColour(kPlate, kPlateDark, 0.3), kPlateLight, kPlateDark, true);
    Caption(c, *label, "COUNTRY", 685, 398, kCaption);
    Caption(c, *label, "CLASS", 665, 480, kCaption);
    return true;
}

bool IsStationPanelShape(const std::string& base)
{
    return base == "helmpanel" || base == "tmapanel" || base == "needle" || base == "sonarpanel" || base == "radarpanel" ||
           base == "radiopanel" || base == "scopepanel" || base == "icepanel" || base == "stadipanel";
}

bool CheckStationPanelShape(const BitmapEntry& e, std::string* why)
{
    const std::string variant = e.shape.find(':') == std::string::npos ? "" : e.shape.substr(e.shape.find(':') + 1);
    if (e.shape == "helmpanel" || e.shape == "tmapanel" || e.shape == "radarpanel" || e.shape == "radiopanel" ||
        e.shape == "scopepanel" || e.shape == "icepanel" || e.shape == "stadipanel") {
        if (e.width == 800 && e.height == 550)
            return true;
        if (why)
            *why = "a station panel is 800 x 550";
        return false;
    }
    if ((e.shape == "sonarpanel:meter" || e.shape == "sonarpanel:cover") && e.width > 0 && e.height > 0)
        return true;
    if (e.shape == "sonarpanel:broadband" || e.shape == "sonarpanel:intercept" || e.shape == "sonarpanel:active" ||
        e.shape == "sonarpanel:ssp" || e.shape == "sonarpanel:narrowband" || e.shape == "sonarpanel:demon") {
        if (e.width == 800 && e.height == 550)
            return true;
        if (why)
            *why = "a sonar panel is 800 x 550, one of \"sonarpanel:broadband\", \"intercept\", \"active\", \"ssp\", \"narrowband\" or \"demon\"";
        return false;
    }
    if ((variant == "colour" || variant == "alpha") && e.width == e.height && e.width >= 16 && e.width % 16 == 0)
        return true;
    if (why)
        *why = "a needle is square, a multiple of 16 pixels, \"needle:colour\" or \"needle:alpha\"";
    return false;
}

bool DrawStationPanelShape(const BitmapEntry& e, const std::string& fontFolder, DibPicture& out, std::string* why)
{
    if (!CheckStationPanelShape(e, why))
        return false;
    out = BlankPicture(e.width, e.height);
    PanelCanvas c{out};
    if (e.shape == "helmpanel")
        return DrawHelmPanel(c, fontFolder, why);
    if (e.shape == "tmapanel")
        return DrawTmaPanel(c, fontFolder, why);
    if (e.shape == "radarpanel")
        return DrawRadarPanel(c, fontFolder, why);
    if (e.shape == "radiopanel")
        return DrawRadioPanel(c, fontFolder, why);
    if (e.shape == "scopepanel")
        return DrawScopePanel(c, fontFolder, why);
    if (e.shape == "stadipanel")
        return DrawStadiPanel(c, fontFolder, why);
    if (e.shape == "icepanel")
        return DrawIcePanel(c, fontFolder, why);
    if (e.shape == "sonarpanel:meter" || e.shape == "sonarpanel:cover") {
        // An intensity bar: dark to full green from left to right, or the dark cover over it.
        for (int32_t x = 0; x < e.width; ++x) {
            const double t = e.shape == "sonarpanel:meter" ? (x + 1.0) / e.width : 0.0;
            c.Fill(x, 0, x, e.height - 1, MixColour(0x181512, 0x00FF00, t));
        }
        return true;
    }
    if (e.shape == "sonarpanel:narrowband")
        return DrawNarrowbandPanel(c, fontFolder, why);
    if (e.shape == "sonarpanel:demon")
        return DrawDemonPanel(c, fontFolder, why);
    if (e.shape.compare(0, 10, "sonarpanel") == 0)
        return DrawSonarPanel(c, e.shape.substr(11), fontFolder, why);
    DrawNeedle(c, e.shape == "needle:alpha");
    return true;
}

bool EncodesAsGrey(const BitmapEntry& e) { return e.shape == "needle:alpha" || e.shape == "ping:alpha"; }

std::vector<uint8_t> EncodeGreyBmp8(const DibPicture& picture)
{
    // The font sheet's grey bitmap: a sheet of 16 x 16 cells covering the picture.
    FontSheet grey;
    grey.cellWidth = picture.width / 16;
    grey.cellHeight = picture.height / 16;
    grey.coverage.resize(static_cast<size_t>(picture.width) * picture.height);
    for (int32_t y = 0; y < picture.height; ++y)
        for (int32_t x = 0; x < picture.width; ++x)
            grey.coverage[static_cast<size_t>(y) * picture.width + x] = static_cast<uint8_t>(PixelAt(picture, x, y) & 0xFF);
    return EncodeCoverageBmp(grey);
}
