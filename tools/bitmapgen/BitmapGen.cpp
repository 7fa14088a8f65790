// Manifest parsing and the shape drawing of the generated cursor and glyph bitmaps. Shapes are
// drawn into a mask of white, accent and black cells and given a black outline, so every cursor
// stays visible on light and dark screens; everything else is the colour key.
#include "tools/bitmapgen/BitmapGen.h"
#include "tools/bitmapgen/NtdsSymbols.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <utility>

#include "platform/Paths.h"
#include "tools/bitmapgen/ControlStrips.h"
#include "tools/bitmapgen/FrontEndArt.h"
#include "tools/bitmapgen/StationPanels.h"

namespace {

// Turns manifest text into checked BitmapEntry values, and one such entry into a 32-bit picture.
// ParseBitmapManifest stops at the first bad line; DrawBitmapEntry splits the shape at its colon
// into a base name and a variant, passes four families of shapes to their own modules and draws
// the rest on a Canvas. The drawing functions write cell classes, not colours, and later cells
// replace earlier ones, so their order matters. A last pass in DrawBitmapEntry maps the classes to
// colours and adds the outline. A new shape drawn here must be added both to KnownShapes and to
// the chain in DrawBitmapEntry.
enum Cell : uint8_t { kEmpty = 0, kFill = 1, kAccent = 2, kInk = 3 };
// Inner blackens the border cells of the shape itself, so its size stays the same. Outer blackens
// the empty cells around it and so needs a free pixel on each side.
enum class Outline { Inner, Outer };

struct Canvas {
    int32_t w = 0, h = 0;
    std::vector<uint8_t> cells;
    // The cast comes before the product, so the cell count is computed in size_t and not in 32
    // bits.
    Canvas(int32_t width, int32_t height) : w(width), h(height), cells(static_cast<size_t>(width) * height, kEmpty) {}
    bool Inside(int32_t x, int32_t y) const { return x >= 0 && y >= 0 && x < w && y < h; }
    // Cells outside count as empty, so the outline pass can ask for neighbours past the edge.
    uint8_t Get(int32_t x, int32_t y) const { return Inside(x, y) ? cells[static_cast<size_t>(y) * w + x] : uint8_t(kEmpty); }
    // Writes outside are dropped, which lets shapes of fixed size run over the edge of a small
    // canvas.
    void Set(int32_t x, int32_t y, uint8_t v)
    {
        if (Inside(x, y))
            cells[static_cast<size_t>(y) * w + x] = v;
    }
    // Every pixel whose centre passes the test.
    void Paint(const std::function<bool(double, double)>& inside, uint8_t v)
    {
        // Pixel (3, 4) is tested at (3.5, 4.5), so shapes given in real coordinates must allow for
        // the half pixel.
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                if (inside(x + 0.5, y + 0.5))
                    Set(x, y, v);
    }
    // Both corners are included and may come in either order: (2, 1, 6, 2) sets 5 by 2 cells.
    void Rect(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t v)
    {
        for (int32_t y = std::min(y0, y1); y <= std::max(y0, y1); ++y)
            for (int32_t x = std::min(x0, x1); x <= std::max(x0, x1); ++x)
                Set(x, y, v);
    }
};

struct Point {
    double x, y;
};

bool InPolygon(const std::vector<Point>& poly, double px, double py)
{
    bool in = false;
    // j trails i and starts at the last vertex, which closes the polygon. With no vertices the
    // loop does not run and the answer is false.
    for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
        const Point& a = poly[i];
        const Point& b = poly[j];
        // Counts the edges crossed by a ray to the right; an odd count means inside. An edge
        // counts when exactly one end lies beyond py, so a shared vertex is not counted twice, and
        // a horizontal edge drops out before the division by b.y - a.y. In a square from 0 to 4,
        // the point (1.5, 1.5) crosses only the right side.
        if ((a.y > py) != (b.y > py) && px < (b.x - a.x) * (py - a.y) / (b.y - a.y) + a.x)
            in = !in;
    }
    return in;
}

double SegmentDistance(double px, double py, Point a, Point b)
{
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double len2 = dx * dx + dy * dy;
    // When both ends coincide, t is 0 and the result is the distance to that single point.
    double t = len2 > 0 ? ((px - a.x) * dx + (py - a.y) * dy) / len2 : 0;
    // Keeps the nearest point on the segment, which gives lines round ends. From (0, 0) to (4, 0),
    // the point (6, 0) has t 1.5, clamped to 1, and lies 2 away.
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(px - (a.x + t * dx), py - (a.y + t * dy));
}

void Polygon(Canvas& c, const std::vector<Point>& poly, uint8_t v)
{
    c.Paint([&](double x, double y) { return InPolygon(poly, x, y); }, v);
}

void Line(Canvas& c, Point a, Point b, double halfWidth, uint8_t v)
{
    c.Paint([&](double x, double y) { return SegmentDistance(x, y, a, b) <= halfWidth; }, v);
}

void Ring(Canvas& c, Point centre, double inner, double outer, uint8_t v)
{
    c.Paint(
        [&](double x, double y) {
            const double d = std::hypot(x - centre.x, y - centre.y);
            return d >= inner && d <= outer;
        },
        v);
}

// A triangle whose tip covers the pixel (tx, ty), pointing along (dx, dy).
void Pointer(Canvas& c, int32_t tx, int32_t ty, double dx, double dy, double length, double halfWidth, double stem)
{
    // Scales the direction to length 1, so that (1, 1) becomes about 0.707 each and diagonal
    // pointers are as long as straight ones. The direction must not be (0, 0).
    const double n = std::hypot(dx, dy);
    dx /= n;
    dy /= n;
    // The tip lies 0.7 beyond the pixel's centre, because a triangle ending right at the centre
    // could fail the centre test there.
    const Point tip{tx + 0.5 + 0.7 * dx, ty + 0.5 + 0.7 * dy};
    const Point base{tip.x - dx * length, tip.y - dy * length};
    // (-dy, dx) is at right angles to the direction, so the two base corners lie halfWidth to
    // either side of the axis.
    Polygon(c, {tip, {base.x - dy * halfWidth, base.y + dx * halfWidth}, {base.x + dy * halfWidth, base.y - dx * halfWidth}}, kFill);
    if (stem > 0)
        Line(c, base, {base.x - dx * stem, base.y - dy * stem}, 1.0, kFill);
}

uint32_t NamedColour(const std::string& name, uint32_t fallback)
{
    // Red is the lowest byte and blue the third: orange, 0x0080FF, is red FF, green 80, blue 00.
    static const std::map<std::string, uint32_t> colours = {
        {"red", 0x0000FF},        {"green", 0x00FF00},      {"yellow", 0x00FFFF}, {"cyan", 0xFFFF00},
        {"orange", 0x0080FF},     {"white", 0xFFFFFF},      {"blue", 0xFF0000},   {"paleblue", 0xFFFF80},
        {"paleyellow", 0x80FFFF}, {"purple", 0xFF0080},     {"darkgreen", 0x008000}};
    // An unknown or empty name gives the default of the shape that asks, without an error.
    auto it = colours.find(name);
    return it == colours.end() ? fallback : it->second;
}

// Room around the hot spot to the nearest edge.
int32_t Room(const BitmapEntry& e)
{
    // In a 32 by 32 bitmap with its hot spot at (15, 15) this is the least of 15, 15, 16 and 16.
    return std::min({e.hotX, e.hotY, e.width - 1 - e.hotX, e.height - 1 - e.hotY});
}

struct Style {
    Outline outline = Outline::Outer;
    uint32_t accent = kBitmapWhite;
};

void DrawArrow(Canvas& c, const BitmapEntry& e)
{
    // The unit outline is 10.5 wide and 16.5 high, so dividing by 11 and 17 keeps it inside. With
    // the hot spot at (0, 0) in 32 by 32, k is 32 / 17, about 1.88, and the arrow is about 31
    // high.
    const double k = std::max(0.5, std::min((e.width - e.hotX) / 11.0, (e.height - e.hotY) / 17.0));
    const std::vector<Point> unit = {{0, 0}, {0, 14}, {3.5, 11}, {6, 16.5}, {8.5, 15.5}, {6, 10}, {10.5, 10}};
    std::vector<Point> poly;
    for (const Point& p : unit)
        poly.push_back({e.hotX + p.x * k, e.hotY + p.y * k});
    Polygon(c, poly, kFill);
}

void DrawHourglass(Canvas& c, const BitmapEntry& e)
{
    // The smaller side is used for both halves, so the glass is symmetrical about the hot spot;
    // the lower bounds keep a tiny one recognisable.
    const int32_t a = std::max(2, std::min(e.hotX, e.width - 1 - e.hotX));
    const int32_t b = std::max(3, std::min(e.hotY, e.height - 1 - e.hotY));
    const double cx = e.hotX + 0.5, cy = e.hotY + 0.5;
    // r and bt lie one past the last pixel covered: with hotX and a both 15, l is 0 and r is 31,
    // so columns 0 to 30 are filled.
    const double l = e.hotX - a, r = e.hotX + a + 1, t = e.hotY - b, bt = e.hotY + b + 1;
    Polygon(c, {{l, t}, {r, t}, {r, t + 3}, {cx + 1.5, cy}, {r, bt - 3}, {r, bt}, {l, bt}, {l, bt - 3}, {cx - 1.5, cy}, {l, t + 3}},
            kFill);
    // Sand: a little left at the top, a heap at the bottom.
    for (int32_t y = 0; y < c.h; ++y)
        for (int32_t x = 0; x < c.w; ++x)
            if (c.Get(x, y) == kFill && ((y > cy + b / 3.0 && y < bt - 2) || (y > t + 3 && y < cy - b / 2.0)))
                c.Set(x, y, kAccent);
    // The end bars come after the sand so that they stay black. Rect includes its corners, hence
    // the 1 taken from r.
    c.Rect(static_cast<int32_t>(l), static_cast<int32_t>(t), static_cast<int32_t>(r) - 1, static_cast<int32_t>(t) + 1, kInk);
    c.Rect(static_cast<int32_t>(l), static_cast<int32_t>(bt) - 2, static_cast<int32_t>(r) - 1, static_cast<int32_t>(bt) - 1, kInk);
}

// A pointing hand whose index fingertip is the hot spot.
void DrawHand(Canvas& c, const BitmapEntry& e)
{
    // The offsets are fixed pixels and do not scale with the bitmap. The hand needs about 5
    // columns left of the hot spot, 10 to its right and 14 rows below; what goes beyond is
    // clipped.
    const int32_t x = e.hotX, y = e.hotY;
    c.Rect(x - 1, y, x + 2, y + 9, kFill);      // index finger
    c.Rect(x + 3, y + 5, x + 5, y + 9, kFill);  // middle
    c.Rect(x + 6, y + 6, x + 8, y + 9, kFill);  // ring
    c.Rect(x + 9, y + 7, x + 10, y + 9, kFill); // little
    c.Rect(x - 1, y + 9, x + 10, y + 14, kFill); // palm
    Polygon(c, {{x - 0.5, y + 9.0}, {x - 4.0, y + 6.5}, {x - 4.5, y + 8.5}, {x - 0.5, y + 13.5}}, kFill); // thumb
    // The lines between the fingers must follow the fills, which would otherwise cover them.
    c.Rect(x + 3, y + 6, x + 3, y + 8, kInk);
    c.Rect(x + 6, y + 7, x + 6, y + 8, kInk);
}

// A closed hand holding on, the hot spot on its knuckles.
void DrawGrab(Canvas& c, const BitmapEntry& e)
{
    const int32_t x = e.hotX, y = e.hotY;
    c.Rect(x - 3, y - 1, x + 8, y + 9, kFill);
    // Four knuckles with centres 3 pixels apart, from x - 1.5 to x + 7.5, rounding off the top
    // edge of the fist.
    for (int32_t i = 0; i < 4; ++i)
        c.Paint([&](double px, double py) { return std::hypot(px - (x - 1.5 + 3 * i), py - (y - 1.0)) <= 1.6; }, kFill);
    c.Rect(x, y - 2, x, y - 1, kInk);
    c.Rect(x + 3, y - 2, x + 3, y - 1, kInk);
    c.Rect(x + 6, y - 2, x + 6, y - 1, kInk);
}

void DrawBeam(Canvas& c, const BitmapEntry& e)
{
    const int32_t x = e.hotX, y = e.hotY;
    // The 1 taken off leaves a free row for the outer outline: with height 32 and hotY 15, half is
    // 14 and the beam covers rows 1 to 29.
    const int32_t half = std::max(2, std::min(e.hotY, e.height - 1 - e.hotY) - 1);
    c.Rect(x, y - half, x, y + half, kFill);
    c.Rect(x - 2, y - half, x + 2, y - half, kFill);
    c.Rect(x - 2, y + half, x + 2, y + half, kFill);
}

void DrawCross(Canvas& c, const BitmapEntry& e)
{
    // One pixel of the room stays free on the nearest side for the black outline.
    const int32_t r = std::max(2, Room(e) - 1);
    c.Rect(e.hotX - r, e.hotY, e.hotX + r, e.hotY, kAccent);
    c.Rect(e.hotX, e.hotY - r, e.hotX, e.hotY + r, kAccent);
}

void DrawTarget(Canvas& c, const BitmapEntry& e)
{
    const int32_t r = std::max(3, Room(e) - 1);
    const Point centre{e.hotX + 0.5, e.hotY + 0.5};
    Ring(c, centre, r - 2.0, r - 0.7, kAccent);
    // The arms stop two pixels from the centre. The empty pixel between arm and centre dot touches
    // both, so the outline pass turns it black and the dot stands out.
    c.Rect(e.hotX - r, e.hotY, e.hotX - 2, e.hotY, kFill);
    c.Rect(e.hotX + 2, e.hotY, e.hotX + r, e.hotY, kFill);
    c.Rect(e.hotX, e.hotY - r, e.hotX, e.hotY - 2, kFill);
    c.Rect(e.hotX, e.hotY + 2, e.hotX, e.hotY + r, kFill);
    c.Set(e.hotX, e.hotY, kAccent);
}

void DrawInvalid(Canvas& c, const BitmapEntry& e)
{
    const double r = std::max(3, Room(e)) - 0.5;
    const Point centre{e.hotX + 0.5, e.hotY + 0.5};
    Ring(c, centre, r - 2.0, r, kAccent);
    // 0.7071 is the cosine of 45 degrees, so both ends of the bar lie r - 1 from the centre,
    // within the ring.
    const double d = (r - 1.0) * 0.7071;
    Line(c, {centre.x - d, centre.y - d}, {centre.x + d, centre.y + d}, 1.0, kAccent);
}

// A magnifying glass centred on the hot spot, the handle toward the lower right.
void DrawMagnifier(Canvas& c, const BitmapEntry& e)
{
    // Only the room to the left and above counts, since the handle takes up the lower right.
    const double r = std::max(2.5, std::min(e.hotX, e.hotY) - 0.5);
    const Point centre{e.hotX + 0.5, e.hotY + 0.5};
    c.Paint([&](double x, double y) { return std::hypot(x - centre.x, y - centre.y) < r - 1.0; }, kAccent);
    Ring(c, centre, r - 1.0, r, kFill);
    const double d = r * 0.7071;
    // Starts on the rim and stops 1.5 pixels short of the corner, so that its half width of 1.2
    // stays on the canvas.
    Line(c, {centre.x + d, centre.y + d}, {e.width - 1.5, e.height - 1.5}, 1.2, kFill);
}

void DrawFourWay(Canvas& c, const BitmapEntry& e)
{
    const int32_t r = std::max(4, Room(e) - 1);
    const double head = std::min(5.0, r / 2.0);
    // The shafts end two pixels short of the tips, where the arrowheads take over; drawn to the
    // full length they would blunt the points.
    c.Rect(e.hotX - r + 2, e.hotY, e.hotX + r - 2, e.hotY, kFill);
    c.Rect(e.hotX, e.hotY - r + 2, e.hotX, e.hotY + r - 2, kFill);
    Pointer(c, e.hotX - r, e.hotY, -1, 0, head, head * 0.8, 0);
    Pointer(c, e.hotX + r, e.hotY, 1, 0, head, head * 0.8, 0);
    Pointer(c, e.hotX, e.hotY - r, 0, -1, head, head * 0.8, 0);
    Pointer(c, e.hotX, e.hotY + r, 0, 1, head, head * 0.8, 0);
}

// Three quarters of a circle round the hot spot with an arrowhead at its open end.
void DrawRotate(Canvas& c, const BitmapEntry& e)
{
    const double r = std::max(3, Room(e) - 2) + 0.5;
    const Point centre{e.hotX + 0.5, e.hotY + 0.5};
    // y grows downward, so the excluded part is the upper right quarter, the opening the arrowhead
    // points into.
    c.Paint(
        [&](double x, double y) {
            const double d = std::hypot(x - centre.x, y - centre.y);
            return d >= r - 1.0 && d <= r + 0.5 && !(x > centre.x && y < centre.y);
        },
        kFill);
    Pointer(c, static_cast<int32_t>(centre.x + r * 0.5), static_cast<int32_t>(centre.y - r), 1, 0, 4, 3, 0);
    // The middle of the arc is hollow, so the hot spot is marked by itself.
    c.Set(e.hotX, e.hotY, kFill);
}

bool DirectionOf(const std::string& variant, double& dx, double& dy)
{
    // u is -1 because y grows downward. Diagonals are not of length 1; Pointer takes care of that.
    // An unknown variant leaves dx and dy as they were.
    static const std::map<std::string, std::pair<int, int>> dirs = {
        {"l", {-1, 0}}, {"r", {1, 0}}, {"u", {0, -1}}, {"d", {0, 1}}, {"ul", {-1, -1}}, {"ur", {1, -1}}, {"dl", {-1, 1}}, {"dr", {1, 1}}};
    auto it = dirs.find(variant);
    if (it == dirs.end())
        return false;
    dx = it->second.first;
    dy = it->second.second;
    return true;
}

// The seven segments of a glyph (inclusive rectangles, a blank column either side so figures
// never touch) and the segments each digit lights.
void DrawDigits(Canvas& c)
{
    struct Segment {
        int x1, y1, x2, y2;
    };
    // In the order a to g: top, upper right, lower right, bottom, lower left, upper left, middle.
    // The strings below index this table by letter, so the order must not change.
    const Segment seg[7] = {{2, 1, 6, 2}, {6, 2, 7, 7}, {6, 7, 7, 12}, {2, 12, 6, 13}, {1, 7, 2, 12}, {1, 2, 2, 7}, {2, 7, 6, 7}};
    const char* const lit[10] = {"abcdef", "bc", "abged", "abgcd", "fgbc", "afgcd", "afgedc", "abc", "abcdefg", "abcdfg"};
    for (int d = 0; d < 10; ++d)
        for (const char* s = lit[d]; *s; ++s) {
            const Segment& g = seg[*s - 'a'];
            // Columns 1 to 7 of each 9 pixel cell are used. Digit 3 starts at column 27, so its
            // segment b covers columns 33 and 34.
            c.Rect(d * kDigitWidth + g.x1, g.y1, d * kDigitWidth + g.x2, g.y2, kAccent);
        }
}

bool ParseInt(std::string_view token, int32_t& out)
{
    // Six digits give at most 999999, so the sum cannot overflow. A sign is not a digit, so
    // negative numbers are refused too.
    if (token.empty() || token.size() > 6)
        return false;
    int32_t v = 0;
    for (char ch : token) {
        if (ch < '0' || ch > '9')
            return false;
        v = v * 10 + (ch - '0');
    }
    out = v;
    return true;
}

bool Fail(std::string* why, int32_t line, const std::string& text)
{
    // The reason is optional. The result is always false, so callers can report and leave in one
    // return statement.
    if (why)
        *why = "line " + std::to_string(line) + ": " + text;
    return false;
}

bool EndsWithBmp(const std::string& name)
{
    // The size must exceed 4, so a bare ".bmp" with nothing before it is refused.
    return name.size() > 4 && platform::EqualsNoCase(std::string_view(name).substr(name.size() - 4), ".bmp");
}

const std::set<std::string>& KnownShapes()
{
    static const std::set<std::string> shapes = {"arrow", "hourglass", "hand", "grab", "beam", "cross", "target", "invalid",
                                                 "magnifier", "pointer", "fourway", "rotate", "digits"};
    return shapes;
}

} // namespace

bool ParseBitmapManifest(std::string_view text, std::vector<BitmapEntry>& out, std::string* why)
{
    // After a failure, out still holds the entries accepted before the bad line; text without any
    // entries succeeds with an empty list.
    out.clear();
    std::set<std::pair<std::string, std::string>> seen;
    int32_t lineNo = 0;
    size_t pos = 0;
    while (pos < text.size()) {
        // A last line without a line break runs to the end of the text; pos then lands past the
        // end and stops the loop.
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        ++lineNo;
        // The rest of the line is cut at the first # wherever it stands, so no name can contain
        // one.
        if (size_t hash = line.find('#'); hash != std::string_view::npos)
            line = line.substr(0, hash);
        std::vector<std::string> tokens;
        for (size_t i = 0; i < line.size();) {
            // A carriage return counts as a blank, so files with CRLF line ends read the same.
            while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r'))
                ++i;
            size_t j = i;
            while (j < line.size() && line[j] != ' ' && line[j] != '\t' && line[j] != '\r')
                ++j;
            if (j > i)
                tokens.emplace_back(line.substr(i, j - i));
            i = j;
        }
        if (tokens.empty())
            continue;
        if (tokens.size() != 7)
            return Fail(why, lineNo, "expected: archive name width height hotx hoty shape");
        BitmapEntry e;
        e.line = lineNo;
        e.archive = tokens[0];
        e.name = tokens[1];
        e.shape = tokens[6];
        if (!platform::IsBareName(e.archive))
            return Fail(why, lineNo, "archive \"" + e.archive + "\" is not a bare name");
        if (!platform::IsBareName(e.name) || !EndsWithBmp(e.name) || e.name.size() >= 80)
            return Fail(why, lineNo, "\"" + e.name + "\" is not a bare \".bmp\" name under 80 bytes");
        // ParseInt accepts 0, so the lower bound needs its own test.
        if (!ParseInt(tokens[2], e.width) || !ParseInt(tokens[3], e.height) || e.width < 1 || e.height < 1)
            return Fail(why, lineNo, "width and height must be positive numbers");
        if (tokens[4] == "-" && tokens[5] == "-") {
            e.hasHotSpot = false;
        } else if (ParseInt(tokens[4], e.hotX) && ParseInt(tokens[5], e.hotY)) {
            e.hasHotSpot = true;
            // Valid positions run from 0 to width - 1 and height - 1; ParseInt has already ruled
            // out negative ones.
            if (e.hotX >= e.width || e.hotY >= e.height)
                return Fail(why, lineNo, "the hot spot lies outside the bitmap");
        } else {
            return Fail(why, lineNo, "hot spot: two numbers, or \"-\" twice");
        }
        // Without a colon find gives npos, and substr(0, npos) then returns the whole shape as the
        // base.
        const size_t colon = e.shape.find(':');
        const std::string base = e.shape.substr(0, colon);
        double dx = 0, dy = 0;
        // A pointer is drawn only along one of its eight directions.
        if (IsFrontEndShape(base)) {
            // pictures of any size, without hot spot
        } else if (IsNtdsShape(base)) {
            // The reason is collected separately so that Fail can put the line number in front of
            // it.
            std::string shapeWhy;
            if (!CheckNtdsShape(e, &shapeWhy))
                return Fail(why, lineNo, shapeWhy);
        } else if (IsStationPanelShape(base)) {
            std::string shapeWhy;
            if (!CheckStationPanelShape(e, &shapeWhy))
                return Fail(why, lineNo, shapeWhy);
        } else if (IsControlShape(base)) {
            std::string shapeWhy;
            if (!CheckControlShape(e, &shapeWhy))
                return Fail(why, lineNo, shapeWhy);
        } else if (!KnownShapes().count(base) ||
            (base == "pointer" && !DirectionOf(colon == std::string::npos ? std::string() : e.shape.substr(colon + 1), dx, dy)))
            return Fail(why, lineNo, "unknown shape \"" + e.shape + "\"");
        // The chain above settled whether the shape exists; this one checks size and hot spot for
        // the shapes drawn in this file.
        if (IsControlShape(base) || IsFrontEndShape(base) || IsStationPanelShape(base) || IsNtdsShape(base)) {
            // checked above
        } else if (base == "digits") {
            if (e.width != 10 * kDigitWidth || e.height != kDigitHeight)
                return Fail(why, lineNo, "the digit strip is 90 x 15");
        } else {
            if (!e.hasHotSpot)
                return Fail(why, lineNo, "a cursor needs a hot spot");
            if (e.width > kMaxCursorSide || e.height > kMaxCursorSide)
                return Fail(why, lineNo, "a cursor is at most 64 x 64");
        }
        // Compared in lower case, so names differing only in case clash within an archive, while
        // two archives may each hold the same name.
        if (!seen.insert({platform::LowerAscii(e.archive), platform::LowerAscii(e.name)}).second)
            return Fail(why, lineNo, "\"" + e.name + "\" is listed twice for archive \"" + e.archive + "\"");
        out.push_back(std::move(e));
    }
    return true;
}

bool DrawBitmapEntry(const BitmapEntry& e, DibPicture& out, std::string* why, const std::string& fontFolder)
{
    // Checked again because the parser's cursor limit does not cover all shapes. At 4096 by 4096
    // the picture takes 67108864 bytes.
    if (e.width < 1 || e.height < 1 || e.width > 4096 || e.height > 4096) {
        if (why)
            *why = e.name + ": bad size";
        return false;
    }
    const size_t colon = e.shape.find(':');
    const std::string base = e.shape.substr(0, colon);
    const std::string variant = colon == std::string::npos ? std::string() : e.shape.substr(colon + 1);
    if (IsControlShape(base))
        return DrawControlShape(e, fontFolder, out, why);
    if (IsFrontEndShape(base))
        return DrawFrontEndShape(e, fontFolder, out, why);
    if (IsStationPanelShape(base))
        return DrawStationPanelShape(e, fontFolder, out, why);
    if (IsNtdsShape(base))
        return DrawNtdsShape(e, out, why);
    Canvas c(e.width, e.height);
    // A shape that sets nothing here gets the outer outline and a white accent.
    Style style;
    double dx = 0, dy = 0;
    if (base == "arrow") {
        style.outline = Outline::Inner;
        DrawArrow(c, e);
    } else if (base == "hourglass") {
        style.outline = Outline::Inner;
        style.accent = NamedColour(variant, 0x40C0F0);
        DrawHourglass(c, e);
    } else if (base == "hand") {
        style.outline = Outline::Inner;
        DrawHand(c, e);
    } else if (base == "grab") {
        style.outline = Outline::Inner;
        DrawGrab(c, e);
    } else if (base == "beam") {
        DrawBeam(c, e);
    } else if (base == "cross") {
        // The editor's side and station marks are crosses told apart by their colour.
        style.accent = NamedColour(variant, kBitmapWhite);
        DrawCross(c, e);
    } else if (base == "target") {
        style.accent = NamedColour(variant, 0x00FF00);
        DrawTarget(c, e);
    } else if (base == "invalid") {
        style.accent = NamedColour(variant, 0x0000FF);
        DrawInvalid(c, e);
    } else if (base == "magnifier") {
        style.accent = NamedColour(variant, 0xFFE0A0);
        DrawMagnifier(c, e);
    } else if (base == "pointer" && DirectionOf(variant, dx, dy)) {
        // Half the longer side, held between 3 and 9: a 32 pixel cursor gets 9, a 12 pixel one
        // gets 6.
        const double length = std::max(3, std::min(std::max(e.width, e.height) / 2, 9));
        Pointer(c, e.hotX, e.hotY, dx, dy, length, length * 0.8, length * 0.5);
    } else if (base == "fourway") {
        DrawFourWay(c, e);
    } else if (base == "rotate") {
        DrawRotate(c, e);
    } else if (base == "digits") {
        style.accent = NamedColour(variant, 0x00FFFF);
        DrawDigits(c);
    } else {
        if (why)
            *why = e.name + ": unknown shape \"" + e.shape + "\"";
        return false;
    }
    // The pixel a cursor points with is never transparent.
    if (e.hasHotSpot && c.Get(e.hotX, e.hotY) == kEmpty)
        c.Set(e.hotX, e.hotY, kInk);

    const bool glyphs = base == "digits";
    out = BlankPicture(e.width, e.height);
    // Ink does not count as solid, so with the inner outline the fill cells beside an ink line
    // turn black as well.
    auto solid = [&](int32_t x, int32_t y) {
        const uint8_t v = c.Get(x, y);
        return v == kFill || v == kAccent;
    };
    for (int32_t y = 0; y < e.height; ++y)
        for (int32_t x = 0; x < e.width; ++x) {
            const uint8_t v = c.Get(x, y);
            uint32_t colour = glyphs ? kBitmapBlack : kBitmapKey; // glyphs are copied opaque
            if (v == kInk) {
                colour = kBitmapBlack;
            } else if (v == kFill || v == kAccent) {
                colour = v == kFill ? kBitmapWhite : style.accent;
                // A cell goes black when one of its four direct neighbours is not solid or lies
                // off the canvas. A bar three pixels wide therefore keeps only its middle column
                // white.
                if (!glyphs && style.outline == Outline::Inner &&
                    (!c.Inside(x - 1, y) || !c.Inside(x + 1, y) || !c.Inside(x, y - 1) || !c.Inside(x, y + 1) || !solid(x - 1, y) ||
                     !solid(x + 1, y) || !solid(x, y - 1) || !solid(x, y + 1)))
                    colour = kBitmapBlack;
            } else if (!glyphs && style.outline == Outline::Outer) {
                // All eight neighbours count, so the outline also closes around corners. Where a
                // shape touches the canvas edge there is no cell to hold it.
                for (int32_t oy = -1; oy <= 1; ++oy)
                    for (int32_t ox = -1; ox <= 1; ++ox)
                        if (solid(x + ox, y + oy))
                            colour = kBitmapBlack;
            }
            SetPixel(out, x, y, colour);
        }
    return true;
}

DibPicture BlankPicture(int32_t width, int32_t height)
{
    DibPicture p;
    p.width = width;
    p.height = height;
    p.bitsPerPixel = 32;
    // Rows follow each other without padding, since four bytes a pixel are already aligned.
    p.pitch = 4 * width;
    p.pixels.assign(static_cast<size_t>(p.pitch) * height, 0);
    return p;
}

void SetPixel(DibPicture& p, int32_t x, int32_t y, uint32_t colour)
{
    // There is no range check: the caller must pass a position inside a 32-bit picture. memcpy
    // avoids writing a uint32_t through a byte pointer.
    std::memcpy(&p.pixels[static_cast<size_t>(y) * p.pitch + 4 * static_cast<size_t>(x)], &colour, 4);
}

uint32_t PixelAt(const DibPicture& p, int32_t x, int32_t y)
{
    // Another depth or a position outside reads as the colour key, so callers may probe beyond the
    // edge.
    if (p.bitsPerPixel != 32 || x < 0 || y < 0 || x >= p.width || y >= p.height)
        return kBitmapKey;
    const size_t at = static_cast<size_t>(y) * p.pitch + 4 * static_cast<size_t>(x);
    // Guards against a picture whose pixel buffer is shorter than its pitch and height claim.
    if (at + 4 > p.pixels.size())
        return kBitmapKey;
    uint32_t v = 0;
    std::memcpy(&v, &p.pixels[at], 4);
    return v;
}
