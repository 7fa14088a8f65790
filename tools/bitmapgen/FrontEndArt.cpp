// Front-end pictures drawn from simple parts: gradients, a submarine's side view, grid lines and
// lettering rendered once per size.
#include "tools/bitmapgen/FrontEndArt.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <vector>

#include "tools/bitmapgen/BitmapGen.h"
#include "tools/fontgen/FontSheet.h"

namespace {

// 0x00BBGGRR.
uint32_t Rgb(int32_t r, int32_t g, int32_t b)
{
    return uint32_t(std::clamp(r, 0, 255)) | uint32_t(std::clamp(g, 0, 255)) << 8 | uint32_t(std::clamp(b, 0, 255)) << 16;
}

uint32_t Mix(uint32_t a, uint32_t b, double t)
{
    auto ch = [&](int s) { return int32_t(std::lround(((a >> s) & 0xFF) * (1 - t) + ((b >> s) & 0xFF) * t)); };
    return Rgb(ch(0), ch(8), ch(16));
}

class Art {
public:
    Art(int32_t w, int32_t h, uint32_t fill) : width(w), height(h), pixels(size_t(w) * size_t(h), fill) {}
    void Put(int32_t x, int32_t y, uint32_t c)
    {
        if (x >= 0 && y >= 0 && x < width && y < height)
            pixels[size_t(y) * size_t(width) + size_t(x)] = c;
    }
    uint32_t At(int32_t x, int32_t y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
    // Top to bottom from one colour to the other.
    void Gradient(uint32_t top, uint32_t bottom)
    {
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x)
                Put(x, y, Mix(top, bottom, height > 1 ? double(y) / (height - 1) : 0));
    }
    void Box(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t c)
    {
        for (int32_t y = std::max(0, y0); y <= std::min(height - 1, y1); ++y)
            for (int32_t x = std::max(0, x0); x <= std::min(width - 1, x1); ++x)
                Put(x, y, c);
    }
    // A submarine's side view facing left: hull, sail, planes and rudder, scaled to fit w x h at (x, y).
    void Submarine(double x, double y, double w, double h, uint32_t hull, uint32_t edge)
    {
        const double cy = y + h * 0.62, half = h * 0.22;
        for (int32_t py = int32_t(y); py < int32_t(y + h); ++py)
            for (int32_t px = int32_t(x); px < int32_t(x + w); ++px) {
                const double u = (px + 0.5 - x) / w, v = (py + 0.5 - cy) / half;
                // The hull: round bow, straight middle, tapering stern.
                const double r = u < 0.15 ? std::sqrt(std::max(0.0, 1 - std::pow((0.15 - u) / 0.15, 2))) : u > 0.7 ? 1 - (u - 0.7) / 0.32 : 1;
                bool in = std::abs(v) <= r;
                // The sail, its planes and the rudder.
                in = in || (u > 0.25 && u < 0.4 && py >= y + h * 0.12 && py < cy);
                in = in || (u > 0.2 && u < 0.45 && std::abs(py - (y + h * 0.3)) < h * 0.02);
                in = in || (u > 0.9 && u < 0.97 && std::abs(py + 0.5 - cy) < h * (0.32 - (u - 0.9) * 2));
                if (in) {
                    const bool border = std::abs(v) > r - 0.08 && std::abs(v) <= r;
                    Put(px, py, border ? edge : Mix(hull, edge, std::max(0.0, -v) * 0.4));
                }
            }
    }
    int32_t width, height;
    std::vector<uint32_t> pixels;
};

const FontSheet* Lettering(const std::string& fontFolder, int32_t pixels, std::string* why)
{
    static std::map<int32_t, FontSheet> sheets;
    if (auto it = sheets.find(pixels); it != sheets.end())
        return &it->second;
    FontSheet s;
    const int32_t cell = std::min(256, pixels * 2 + 2);
    if (!RenderFontSheet(fontFolder + "/DejaVuSans-Bold.ttf", pixels, cell, cell, "art", s, why))
        return nullptr;
    return &sheets.emplace(pixels, std::move(s)).first->second;
}

// Writes text with its top-left at (x, y); centred on x when centre is set.
bool Letter(Art& art, const std::string& fontFolder, int32_t pixels, const std::string& text, int32_t x, int32_t y, bool centre,
            uint32_t colour, std::string* why)
{
    const FontSheet* s = Lettering(fontFolder, pixels, why);
    if (!s)
        return false;
    auto width = [&](unsigned char c) { return std::max(0, s->widths[c] < 0 ? s->defaultWidth : s->widths[c]); };
    int32_t total = 0;
    for (unsigned char c : text)
        total += width(c);
    int32_t pen = centre ? x - total / 2 : x;
    for (unsigned char c : text) {
        const int32_t gx = (c % 16) * s->cellWidth, gy = (c / 16) * s->cellHeight;
        for (int32_t row = 0; row < std::min(s->glyphHeight, s->cellHeight); ++row)
            for (int32_t col = 0; col < width(c); ++col) {
                const uint8_t a = s->coverage[size_t(gy + row) * size_t(s->SheetWidth()) + size_t(gx + col)];
                const int32_t px = pen + col, py = y + row;
                if (a && px >= 0 && py >= 0 && px < art.width && py < art.height)
                    art.Put(px, py, art.At(px, py) == kBitmapKey ? colour : Mix(art.At(px, py), colour, a / 255.0));
            }
        pen += width(c);
    }
    return true;
}

void Grid(Art& art, int32_t step, uint32_t colour)
{
    for (int32_t y = 0; y < art.height; ++y)
        for (int32_t x = 0; x < art.width; ++x)
            if (x % step == 0 || y % step == 0)
                art.Put(x, y, Mix(art.At(x, y), colour, 0.35));
}

} // namespace

bool IsFrontEndShape(const std::string& base)
{
    return base == "splash" || base == "menuback" || base == "title" || base == "sub" || base == "progressback" || base == "selectback" ||
           base == "briefback" || base == "star" || base == "slide" || base == "debriefback" || base == "optionsback" || base == "optionsbars" ||
           base == "bookback" || base == "creditsback" || base == "mpback" || base == "roomback" || base == "mpinset" ||
           base == "editorback" || base == "editorstrip" || base == "replayback" || base == "ping";
}

bool DrawFrontEndShape(const BitmapEntry& e, const std::string& fontFolder, DibPicture& out, std::string* why)
{
    const size_t colon = e.shape.find(':');
    const std::string base = e.shape.substr(0, colon);
    std::string variant = colon == std::string::npos ? std::string() : e.shape.substr(colon + 1);
    std::replace(variant.begin(), variant.end(), '_', ' ');
    Art art(e.width, e.height, kBitmapKey);
    const uint32_t amber = Rgb(255, 192, 32), pale = Rgb(210, 225, 235);
    bool ok = true;
    if (base == "splash") {
        art.Gradient(Rgb(8, 30, 60), Rgb(0, 4, 12));
        // The surface, a light band near the top, and the boat running deep below it.
        art.Box(0, e.height / 5, e.width - 1, e.height / 5 + 1, Rgb(60, 110, 150));
        art.Submarine(e.width * 0.12, e.height * 0.42, e.width * 0.76, e.height * 0.3, Rgb(24, 28, 34), Rgb(70, 90, 110));
        ok = Letter(art, fontFolder, std::max(8, e.height / 9), "HALVORINE", e.width / 2, e.height / 12, true, amber, why) &&
             Letter(art, fontFolder, std::max(6, e.height / 30), "Naval warfare simulation", e.width / 2, e.height / 4, true, pale, why);
    } else if (base == "menuback") {
        art.Gradient(Rgb(10, 40, 70), Rgb(2, 10, 24));
        Grid(art, std::max(8, e.width / 20), Rgb(40, 100, 140));
        art.Submarine(e.width * 0.05, e.height * 0.75, e.width * 0.5, e.height * 0.15, Rgb(8, 20, 34), Rgb(30, 60, 90));
    } else if (base == "title") {
        ok = Letter(art, fontFolder, std::max(6, e.height * 3 / 4), variant.empty() ? "HALVORINE" : variant, 0, 0, false, amber, why);
    } else if (base == "sub") {
        // Each number its own hull colour and length.
        const int32_t n = std::max(1, std::atoi(variant.c_str()));
        const uint32_t hull = Rgb(30 + (n * 37) % 60, 34 + (n * 23) % 50, 40 + (n * 13) % 70);
        const double length = 0.7 + (n % 5) * 0.06;
        // "N:sea" puts it on a sea of its own instead of the colour key (a picture, not a cut-out).
        if (variant.find(":sea") != std::string::npos)
            art.Gradient(Rgb(90, 130, 170), Rgb(8, 26, 52));
        art.Submarine(e.width * (1 - length) / 2, e.height * 0.1, e.width * length, e.height * 0.8, hull, Rgb(150, 180, 200));
    } else if (base == "optionsback") {
        // The console of the options: the tabs' column on the left, the recessed panel the tabs
        // show in, and the title.
        art.Gradient(Rgb(16, 34, 52), Rgb(4, 10, 20));
        Grid(art, std::max(8, e.width / 40), Rgb(30, 70, 100));
        auto sunken = [&](int32_t x, int32_t y, int32_t w, int32_t h) {
            const int32_t x0 = e.width * (x - 4) / 800, y0 = e.height * (y - 4) / 600;
            const int32_t x1 = e.width * (x + w + 3) / 800, y1 = e.height * (y + h + 3) / 600;
            art.Box(x0, y0, x1, y1, Rgb(110, 130, 150));
            art.Box(x0 + 2, y0 + 2, x1 - 2, y1 - 2, Rgb(0, 0, 0));
        };
        sunken(200, 80, 525, 395);
        sunken(20, 105, 170, 335);
        ok = Letter(art, fontFolder, std::max(8, e.height / 20), variant.empty() ? "OPTIONS" : variant, e.width * 30 / 800, e.height * 22 / 600,
                    false, amber, why);
    } else if (base == "optionsbars") {
        // Ten rising bars from green to red, each a tenth of the width.
        for (int32_t i = 0; i < 10; ++i) {
            const int32_t x0 = e.width * i / 10, x1 = e.width * (i + 1) / 10 - 2;
            const int32_t top = e.height - 1 - (e.height - 1) * (3 + 7 * i / 9) / 10;
            art.Box(x0, top, std::max(x0, x1), e.height - 1, Rgb(40 + 215 * i / 9, 220 - 160 * i / 9, 40));
        }
    } else if (base == "progressback") {
        art.Gradient(Rgb(6, 24, 48), Rgb(0, 6, 16));
        art.Submarine(e.width * 0.25, e.height * 0.55, e.width * 0.5, e.height * 0.2, Rgb(20, 24, 30), Rgb(60, 80, 100));
        // The bar's recess at (30, 290), 740 x 20 on the design screen, with a frame around it.
        const int32_t x0 = e.width * 26 / 800, y0 = e.height * 286 / 600, x1 = e.width * 774 / 800, y1 = e.height * 314 / 600;
        art.Box(x0, y0, x1, y1, Rgb(90, 120, 150));
        art.Box(x0 + 2, y0 + 2, x1 - 2, y1 - 2, Rgb(0, 0, 0));
        ok = Letter(art, fontFolder, std::max(6, e.height / 24), "Loading the mission", e.width / 2, e.height * 230 / 600, true, pale, why);
    } else if (base == "selectback" || base == "briefback") {
        // A console face: the title above recessed panels where the lists, texts and pictures go
        // (design rectangles of the 800 x 600 screen).
        art.Gradient(Rgb(16, 34, 52), Rgb(4, 10, 20));
        Grid(art, std::max(8, e.width / 40), Rgb(30, 70, 100));
        struct Panel {
            int32_t x, y, w, h;
        };
        const std::vector<Panel> panels = base == "briefback"
                                              ? std::vector<Panel>{{205, 85, 525, 445}, {30, 85, 150, 445}}
                                              : std::vector<Panel>{{155, 86, 300, 330}, {155, 455, 300, 80}, {485, 455, 285, 80},
                                                                   {615, 260, 145, 145}, {486, 86, 283, 94}, {486, 185, 285, 47}};
        for (const Panel& p : panels) {
            const int32_t x0 = e.width * (p.x - 4) / 800, y0 = e.height * (p.y - 4) / 600;
            const int32_t x1 = e.width * (p.x + p.w + 3) / 800, y1 = e.height * (p.y + p.h + 3) / 600;
            art.Box(x0, y0, x1, y1, Rgb(110, 130, 150));
            art.Box(x0 + 2, y0 + 2, x1 - 2, y1 - 2, Rgb(0, 0, 0));
        }
        if (base == "briefback")
            art.Submarine(e.width * 40 / 800, e.height * 260 / 600, e.width * 130 / 800, e.height * 60 / 600, Rgb(40, 50, 60), Rgb(120, 150, 180));
        ok = Letter(art, fontFolder, std::max(8, e.height / 20), variant.empty() ? "MISSIONS" : variant, e.width * 30 / 800, e.height * 22 / 600,
                    false, amber, why);
    } else if (base == "slide") {
        // A briefing slide: a boat on the sea under its caption, the lower third left dark for text.
        art.Gradient(Rgb(70, 110, 150), Rgb(4, 14, 30));
        Grid(art, std::max(8, e.width / 16), Rgb(60, 120, 160));
        art.Submarine(e.width * 0.2, e.height * 0.3, e.width * 0.6, e.height * 0.25, Rgb(26, 32, 40), Rgb(120, 150, 180));
        art.Box(0, e.height * 2 / 3, e.width - 1, e.height - 1, Rgb(6, 12, 22));
        ok = Letter(art, fontFolder, std::max(8, e.height / 16), variant, e.width / 2, e.height / 14, true, amber, why);
    } else if (base == "star") {
        // A rating: N filled diamonds side by side ("o3", "g2"), gold for missions, green for
        // saved games, so that each difficulty reads at a glance.
        const uint32_t c = !variant.empty() && variant[0] == 'g' ? Rgb(60, 220, 90) : amber;
        const int32_t count = variant.size() == 2 && variant[1] >= '1' && variant[1] <= '9' ? variant[1] - '0' : 1;
        const int32_t cell = std::max(1, e.width / count);
        // Each star leaves its cell's last two columns empty, so neighbours stand apart.
        const double cx = std::max(0, cell - 3) / 2.0, cy = (e.height - 1) / 2.0;
        for (int32_t y = 0; y < e.height; ++y)
            for (int32_t x = 0; x < cell * count && x < e.width; ++x)
                if (x % cell < cell - 2 && std::abs(x % cell - cx) / (cx + 0.5) + std::abs(y - cy) / (cy + 0.5) <= 1.0)
                    art.Put(x, y, c);
    } else if (base == "debriefback") {
        // A console: the heading, the tab column on the left and the text pane's recess at
        // (205, 85), 520 x 445 on the design screen.
        art.Gradient(Rgb(14, 22, 30), Rgb(4, 8, 12));
        Grid(art, std::max(8, e.width / 40), Rgb(22, 34, 44));
        const auto sx = [&](int32_t v) { return e.width * v / 800; };
        const auto sy = [&](int32_t v) { return e.height * v / 600; };
        art.Box(sx(10), sy(70), sx(195), sy(540), Rgb(70, 90, 110));
        art.Box(sx(12), sy(72), sx(193), sy(538), Rgb(10, 16, 22));
        art.Box(sx(199), sy(79), sx(731), sy(536), Rgb(120, 140, 160));
        art.Box(sx(202), sy(82), sx(728), sy(533), Rgb(0, 0, 0));
        art.Box(sx(10), sy(58), sx(790), sy(60), Rgb(160, 40, 30));
        ok = Letter(art, fontFolder, std::max(6, e.height / 22), variant.empty() ? "MISSION DEBRIEF" : variant, e.width / 2, sy(16),
                    true, amber, why);
    } else if (base == "replayback") {
        // The replay pane (520 x 445 design pixels): the chart's well at (17, 7)-(502, 352), and
        // under it the console of the transport buttons, the rate and clock windows and the
        // truth box's caption.
        art.Gradient(Rgb(16, 26, 36), Rgb(6, 10, 16));
        const auto sx = [&](int32_t v) { return e.width * v / 520; };
        const auto sy = [&](int32_t v) { return e.height * v / 445; };
        art.Box(sx(14), sy(4), sx(505), sy(355), Rgb(70, 90, 110));
        art.Box(sx(17), sy(7), sx(502), sy(352), Rgb(0, 0, 0));
        art.Box(sx(130), sy(366), sx(505), sy(440), Rgb(60, 76, 92));
        art.Box(sx(132), sy(368), sx(503), sy(438), Rgb(22, 32, 42));
        art.Box(sx(160), sy(405), sx(285), sy(434), Rgb(0, 0, 0));
        art.Box(sx(14), sy(366), sx(124), sy(440), Rgb(60, 76, 92));
        art.Box(sx(16), sy(368), sx(122), sy(438), Rgb(22, 32, 42));
    } else if (base == "bookback") {
        // A book's console (reference book, log book): the heading, the tab column on the left and
        // the page's recess at (157, 86), 590 x 431 on the design screen.
        art.Gradient(Rgb(28, 24, 16), Rgb(8, 6, 4));
        Grid(art, std::max(8, e.width / 40), Rgb(60, 50, 30));
        const auto sx = [&](int32_t v) { return e.width * v / 800; };
        const auto sy = [&](int32_t v) { return e.height * v / 600; };
        art.Box(sx(20), sy(105), sx(150), sy(425), Rgb(110, 90, 60));
        art.Box(sx(22), sy(107), sx(148), sy(423), Rgb(16, 12, 8));
        art.Box(sx(153), sy(80), sx(753), sy(523), Rgb(150, 130, 90));
        art.Box(sx(156), sy(83), sx(750), sy(520), Rgb(6, 14, 24));
        art.Box(sx(10), sy(66), sx(790), sy(68), Rgb(160, 120, 40));
        ok = Letter(art, fontFolder, std::max(6, e.height / 22), variant.empty() ? "REFERENCE" : variant, e.width / 2, sy(20), true, amber, why);
    } else if (base == "mpback" || base == "roomback") {
        // The multiplayer consoles: the title, the button column on the left and the recesses of
        // the inset panel (mpback) or of the game room's player list, chat and chat line.
        art.Gradient(Rgb(12, 30, 40), Rgb(2, 8, 12));
        Grid(art, std::max(8, e.width / 40), Rgb(24, 60, 70));
        const auto sx = [&](int32_t v) { return e.width * v / 800; };
        const auto sy = [&](int32_t v) { return e.height * v / 600; };
        struct Recess {
            int32_t x, y, w, h;
        };
        const std::vector<Recess> recesses = base == "mpback" ? std::vector<Recess>{{190, 70, 550, 475}}
                                                              : std::vector<Recess>{{230, 115, 515, 260}, {215, 425, 528, 68}, {220, 510, 455, 20}};
        art.Box(sx(15), sy(100), sx(180), sy(470), Rgb(70, 110, 120));
        art.Box(sx(17), sy(102), sx(178), sy(468), Rgb(8, 20, 26));
        for (const Recess& r : recesses) {
            art.Box(sx(r.x - 4), sy(r.y - 4), sx(r.x + r.w + 3), sy(r.y + r.h + 3), Rgb(110, 150, 160));
            art.Box(sx(r.x - 2), sy(r.y - 2), sx(r.x + r.w + 1), sy(r.y + r.h + 1), Rgb(0, 0, 0));
        }
        ok = Letter(art, fontFolder, std::max(6, e.height / 22), variant.empty() ? "MULTIPLAYER" : variant, sx(30), sy(22), false, amber, why);
    } else if (base == "mpinset") {
        // An inset panel: a dark face with a faint grid and its name at the foot.
        art.Gradient(Rgb(10, 22, 34), Rgb(2, 6, 10));
        Grid(art, std::max(8, e.width / 20), Rgb(20, 44, 60));
        art.Box(0, 0, e.width - 1, 1, Rgb(110, 150, 160));
        art.Box(0, e.height - 2, e.width - 1, e.height - 1, Rgb(110, 150, 160));
        ok = Letter(art, fontFolder, std::max(6, e.height / 24), variant, e.width / 2, e.height - e.height / 10, true, pale, why);
    } else if (base == "editorback") {
        // The mission editor's console: the title, the recess of the map, the side panels' recess
        // and the status line's slot beside the four tool buttons.
        art.Gradient(Rgb(30, 40, 48), Rgb(10, 14, 18));
        Grid(art, std::max(8, e.width / 50), Rgb(44, 58, 66));
        const auto sx = [&](int32_t v) { return e.width * v / 800; };
        const auto sy = [&](int32_t v) { return e.height * v / 600; };
        struct Recess {
            int32_t x, y, w, h;
        };
        for (const Recess& r : {Recess{20, 85, 435, 435}, Recess{495, 110, 280, 420}, Recess{35, 532, 405, 26}, Recess{475, 540, 320, 45}}) {
            art.Box(sx(r.x - 4), sy(r.y - 4), sx(r.x + r.w + 3), sy(r.y + r.h + 3), Rgb(120, 130, 110));
            art.Box(sx(r.x - 2), sy(r.y - 2), sx(r.x + r.w + 1), sy(r.y + r.h + 1), Rgb(0, 0, 0));
        }
        ok = Letter(art, fontFolder, std::max(6, e.height / 24), variant.empty() ? "MISSION EDITOR" : variant, sx(22), sy(18), false, amber, why);
    } else if (base == "editorstrip") {
        // The menu bar and the menus' panels: a brushed band with a bright top edge.
        art.Gradient(Rgb(70, 80, 86), Rgb(26, 32, 36));
        art.Box(0, 0, e.width - 1, 0, Rgb(150, 160, 150));
        art.Box(0, e.height - 1, e.width - 1, e.height - 1, Rgb(8, 10, 12));
    } else if (base == "ping") {
        // The main menu's sonar ring, a texture: "ping:colour" white all over (the renderer tints
        // it), "ping:alpha" the coverage of a bright ring with a faint trail inside it.
        if (variant != "colour" && variant != "alpha") {
            if (why)
                *why = e.name + ": a ring is \"ping:colour\" or \"ping:alpha\"";
            return false;
        }
        const double half = std::min(e.width, e.height) / 2.0;
        for (int32_t y = 0; y < e.height; ++y)
            for (int32_t x = 0; x < e.width; ++x) {
                const double d = std::hypot(x + 0.5 - e.width / 2.0, y + 0.5 - e.height / 2.0) / half;
                const double ring = std::clamp(1 - std::abs(d - 0.86) / 0.07, 0.0, 1.0);
                const double trail = d < 0.86 ? std::clamp((d - 0.55) / 0.31, 0.0, 1.0) * 0.3 : 0.0;
                const int32_t grey = variant == "alpha" ? int32_t(std::lround(std::max(ring, trail) * 255)) : 255;
                art.Put(x, y, Rgb(grey, grey, grey));
            }
    } else if (base == "creditsback") {
        // Deep water with the boat far below, dark enough for the roll's letters to read over it.
        art.Gradient(Rgb(6, 26, 50), Rgb(0, 2, 8));
        for (int32_t i = 0; i < 7; ++i) {
            const int32_t x0 = e.width * (60 + i * 110) / 800, x1 = x0 + e.width * 18 / 800;
            for (int32_t y = 0; y < e.height * 2 / 3; ++y)
                for (int32_t x = std::max(0, x0); x <= std::min(e.width - 1, x1); ++x)
                    art.Put(x, y, Mix(art.At(x, y), Rgb(60, 110, 150), 0.18 * (1.0 - double(y) / (e.height * 2 / 3))));
        }
        art.Submarine(e.width * 0.55, e.height * 0.78, e.width * 0.4, e.height * 0.12, Rgb(10, 14, 20), Rgb(40, 60, 80));
    } else {
        if (why)
            *why = e.name + ": unknown shape \"" + e.shape + "\"";
        return false;
    }
    if (!ok)
        return false;
    out = BlankPicture(e.width, e.height);
    std::memcpy(out.pixels.data(), art.pixels.data(), out.pixels.size());
    return true;
}
