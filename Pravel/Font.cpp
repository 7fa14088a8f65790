// Bitmap fonts: the description reader, measuring and drawing.
#include "Pravel/Font.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "Pravel/ErrorBox.h"
#include "Velmora/graphics/GxRenderer.h"
#include "Pravel/Toolkit.h"
#include "platform/ByteIO.h"
#include "platform/Paths.h"
#include "platform/gl/D3D8.h"

namespace {

// Loads a bitmap font from a glyph sheet and the ".dim" description beside it, then measures and
// draws text with it. The sheet is a grid of 16 cells per row, and the parser works out each
// glyph's cell, width and height. 2D text copies glyphs straight from the sheet, while 3D text
// first copies the sheet into a texture, once per renderer, and draws one textured quad per glyph.
// Measuring and both kinds of drawing depend on the loaded flag, which is set only when sheet and
// description are both good. The text colour is kept in the current pixel format and widened again
// where 24 bits are needed.
constexpr size_t kLinePiece = 24;                  // characters per read, as the format was written
constexpr size_t kMaxDescriptionBytes = 1u << 20;  // a description is a few kilobytes
// These are "font" and the seven numeric keys other than "Version", which is not counted.
constexpr int32_t kHeaderKeysBeforeGlyphs = 8;
constexpr int32_t kTabWidth = 30;
// Plain pointers set by SetFonts3D; nothing here deletes the fonts behind them.
Font* g_font3D = nullptr;
Font* g_smallFont3D = nullptr;

// The cast matters because isalnum is undefined for negative values, which a plain char above 127
// can have.
bool IsKeyChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

const char* SkipSpaces(const char* p)
{
    while (*p == ' ' || *p == '\t' || *p == '\v' || *p == '\f')
        ++p;
    return p;
}

// A decimal integer with an optional sign, as "%d" reads it, held to a range that no field
// comes near; false when there are no digits.
bool ReadInt(const char*& p, int32_t& out)
{
    // The caller's pointer moves with the reading, so a second call goes on after the first
    // number. It may also have moved past blanks and a sign when the result is false.
    p = SkipSpaces(p);
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    if (!std::isdigit(static_cast<unsigned char>(*p)))
        return false;
    int64_t v = 0;
    while (std::isdigit(static_cast<unsigned char>(*p))) {
        // Digits are taken only while the value is below 100000000, so it ends at 999999999 at
        // most and fits 32 bits. Further digits are skipped, not refused: "12345678901" reads as
        // 123456789.
        if (v < 100000000)
            v = v * 10 + (*p - '0');
        ++p;
    }
    out = static_cast<int32_t>(negative ? -v : v);
    return true;
}

// Takes a description line by line and fills d. Widths wait here until Finish, because they can be
// checked against the cell only when all header values are final.
struct Parser {
    FontDescription& d;
    std::string* error;
    int32_t widths[FontDescription::kGlyphCount];

    bool Fail(const std::string& why)
    {
        if (error)
            *error = why;
        return false;
    }

    bool Line(const char* line)
    {
        // The key is the leading run of letters, digits and underscores, so a line that starts
        // with a blank has an empty key and matches no header.
        size_t keyLength = 0;
        while (IsKeyChar(line[keyLength]))
            ++keyLength;
        const std::string key(line, keyLength);
        struct Header {
            const char* key;
            int32_t* field;
        };
        const Header headers[] = {{"def_width", &d.defWidth},     {"def_height", &d.defHeight}, {"block_width", &d.blockWidth},
                                  {"block_height", &d.blockHeight}, {"x_offset", &d.xOffset},   {"y_offset", &d.yOffset},
                                  {"spacing", &d.spacing},         {"Version", &d.version}};
        if (key == "font") {
            const char* rest = SkipSpaces(line + keyLength);
            // Clearing the whole field and copying one character less than its size keeps the name
            // terminated when a long one is cut.
            std::memset(d.name, 0, sizeof d.name);
            std::strncpy(d.name, rest, sizeof d.name - 1);
            ++d.headerCount;
            return true;
        }
        for (const Header& h : headers) {
            if (key != h.key)
                continue;
            const char* p = line + keyLength;
            // A repeated key overwrites the earlier value, and unless it is "Version" it counts
            // towards the eight again.
            if (!ReadInt(p, *h.field))
                return Fail("no value for " + key);
            // Version may stand anywhere, even among the glyphs; each glyph line is read in the
            // form that the version calls for at that moment.
            if (key != "Version")
                ++d.headerCount;
            return true;
        }
        if (d.headerCount < kHeaderKeysBeforeGlyphs)
            return true; // lines before the header is complete are ignored
        return Glyph(line);
    }

    bool Glyph(const char* line)
    {
        int32_t code = 0, width = 0;
        const char* p = line;
        // In version 1 the first byte is the character itself, otherwise its code comes as a
        // number: "A 9" and "65 9" both give code 65 a width of 9. The byte is taken before blanks
        // are skipped, so " 5" sets the width of the space.
        if (d.version == 1) {
            code = static_cast<unsigned char>(*p++);
        } else if (!ReadInt(p, code) || code < 0 || code >= FontDescription::kGlyphCount) {
            return Fail(std::string("bad glyph line \"") + line + "\"");
        }
        if (!ReadInt(p, width))
            return Fail(std::string("bad glyph line \"") + line + "\"");
        if (width < 0)
            return Fail("negative glyph width");
        // The first line for a code wins; later ones are checked for form but change nothing.
        if (!d.glyphs[code].defined) {
            d.glyphs[code].defined = 1;
            widths[code] = width;
        }
        return true;
    }

    // Checks the header values from the cell size outwards and then lays out the glyphs. The order
    // matters, as each test relies on the ones before it: the offsets are compared with a valid
    // cell, and the room left by them is then known to be at least one pixel.
    bool Finish()
    {
        const int32_t maxCell = FontDescription::kMaxCell;
        if (d.blockWidth <= 0 || d.blockHeight <= 0 || d.blockWidth > maxCell || d.blockHeight > maxCell)
            return Fail("cell size outside 1.." + std::to_string(maxCell));
        if (d.xOffset < 0 || d.yOffset < 0 || d.xOffset >= d.blockWidth || d.yOffset >= d.blockHeight)
            return Fail("glyph offset outside the cell");
        // What remains of a cell right of and below its offsets: a block width of 16 with an
        // offset of 2 leaves 14. Glyph widths are held to this, so copying a glyph does not reach
        // into the next cell.
        const int32_t roomX = d.blockWidth - d.xOffset, roomY = d.blockHeight - d.yOffset;
        if (d.defWidth < 0 || d.defWidth > roomX || d.defHeight < 0 || d.defHeight > roomY)
            return Fail("default glyph size larger than the cell");
        if (d.spacing < -roomX || d.spacing > maxCell)
            return Fail("spacing out of range");
        for (int32_t c = 0; c < FontDescription::kGlyphCount; ++c) {
            FontGlyph& g = d.glyphs[c];
            // A code without a line of its own gets the default width. A defined width of 0 is
            // kept, and DrawGlyph then paints nothing for it.
            g.width = g.defined ? widths[c] : d.defWidth;
            if (g.width > roomX)
                return Fail("glyph " + std::to_string(c) + " wider than its cell");
            g.height = d.defHeight;
            // Code 65 falls in column 1 of row 4, so with cells of 16 x 16 its corner is at 16,
            // 64. The offsets are not included; the drawing code adds them.
            g.sheetX = (c % 16) * d.blockWidth;
            g.sheetY = (c / 16) * d.blockHeight;
        }
        return true;
    }
};

// The length is tested first, since substr would throw on a start past the end of a short path.
bool EndsWithBmp(const std::string& path) { return path.size() >= 4 && platform::EqualsNoCase(std::string_view(path).substr(path.size() - 4), ".bmp"); }

} // namespace

bool ParseFontDescription(const uint8_t* data, size_t size, FontDescription& out, std::string* error)
{
    // Starts from a clean description. On failure out may be partly filled, so callers should use
    // it only when the result is true.
    out = FontDescription{};
    Parser parser{out, error, {}};
    size_t pos = 0;
    while (pos < size) {
        // One read: up to 24 characters, ending after a line end.
        char line[kLinePiece + 1] = {};
        // A line longer than 24 characters is not joined up again: one of 30 reaches the parser as
        // a piece of 24 and a piece of 6, each treated as a line of its own.
        size_t n = 0;
        while (pos < size && n < kLinePiece) {
            const char c = static_cast<char>(data[pos++]);
            line[n++] = c;
            if (c == '\n')
                break;
        }
        // A C string ends at the first zero byte; the line end and a carriage return go.
        size_t len = strnlen(line, n);
        // The loop takes off a run of line ends, so files with "\r\n" and "\n" parse alike and a
        // blank line becomes empty and is skipped below.
        while (len > 0 && (line[len - 1] == '\n' || line[len - 1] == '\r'))
            line[--len] = 0;
        line[len] = 0;
        if (len == 0)
            continue;
        if (!parser.Line(line))
            return false;
    }
    return parser.Finish();
}

Font::Font(const char* fontPath, int32_t tintFlag, OnFailure onFailure) : path(fontPath ? fontPath : ""), tint(tintFlag)
{
    // Fetched before Open, which loads the sheet through it. The font keeps the pointer for its
    // whole life and uses it again in the destructor.
    layer = GetGraphicsContext();
    const int32_t code = Open(fontPath);
    // Made once and reused: DrawTextInRect points this image at its clipping rectangle instead of
    // creating one per call.
    if (layer)
        view = layer->CreateImage(0, 0, 16, 4, nullptr);
    // Without OnFailure::Fatal a failed font still exists, with loaded unset, and its text methods
    // do nothing.
    if (code != 0 && onFailure == OnFailure::Fatal)
        ReportInternalError(code, nullptr, __LINE__, __FILE__, 1, 0);
}

Font::~Font()
{
    // The texture goes back to the renderer that PrepareTexture last saw, so that renderer must
    // still exist when the font is deleted.
    if (renderer && texture)
        renderer->ReleaseTexture(texture);
    if (layer) {
        if (sheet)
            layer->FreeImage(sheet);
        if (view)
            layer->FreeImage(view);
    }
}

// The results other than 0 are codes from the error table: 1 for a sheet that did not load, 4 for
// a wrong extension, 5 for a bad description. A sheet loaded before a later step fails is kept
// until the destructor frees it.
int32_t Font::Open(const char* fontPath)
{
    if (!layer || !fontPath) {
        lastError = "no graphics layer";
        return 1;
    }
    // The sheet by its file name from the current archive or folder, else by the whole path.
    sheet = layer->LoadImage(GetFileName(), 1, nullptr);
    if (!sheet)
        if (auto resolved = platform::ResolvePath(platform::NormalizeSeparators(path)))
            sheet = layer->LoadImage(resolved->c_str(), 1, nullptr);
    if (!sheet) {
        lastError = "glyph sheet " + path + " did not load";
        return 1;
    }
    if (!EndsWithBmp(path)) {
        lastError = path + " is not a .bmp";
        return 4;
    }
    if (!LoadDescription(fontPath))
        return 5;
    loaded = 1;
    return 0;
}

int32_t Font::LoadDescription(const char* descriptionPath)
{
    const std::string p = descriptionPath ? descriptionPath : "";
    if (!EndsWithBmp(p)) {
        lastError = p + " is not a .bmp";
        return 0;
    }
    // The description lies beside the sheet under the same name: "fonts/a.bmp" leads to
    // "fonts/a.dim".
    const std::string dim = platform::NormalizeSeparators(p.substr(0, p.size() - 4) + ".dim");
    const auto resolved = platform::ResolvePath(dim);
    std::vector<uint8_t> bytes;
    if (!resolved || !platform::ReadWholeFile(*resolved, bytes, kMaxDescriptionBytes)) {
        lastError = dim + " cannot be read";
        return 0;
    }
    // Parsed into a local, so a file that fails leaves the font's present metrics untouched.
    FontDescription d;
    std::string why;
    if (!ParseFontDescription(bytes.data(), bytes.size(), d, &why)) {
        lastError = dim + ": " + why;
        return 0;
    }
    headerCount = d.headerCount;
    std::memcpy(name, d.name, sizeof name);
    defWidth = d.defWidth;
    defHeight = d.defHeight;
    blockWidth = d.blockWidth;
    blockHeight = d.blockHeight;
    xOffset = d.xOffset;
    yOffset = d.yOffset;
    spacing = d.spacing;
    version = d.version;
    std::copy(std::begin(d.glyphs), std::end(d.glyphs), glyphs);
    // A value of -1 makes GetMaxWidth and GetMaxHeight work out their results anew for these
    // glyphs.
    maxWidth = maxHeight = -1;
    return 1;
}

// The result points into path, so it is good only while the font lives. Either kind of slash ends
// the folder part, and a path without one is returned whole.
const char* Font::GetFileName() const
{
    const size_t at = path.find_last_of("\\/");
    return at == std::string::npos ? path.c_str() : path.c_str() + at + 1;
}

// Text reaches a stop through a byte of the same value, 1 to 7. An index outside 0 to 9 is
// ignored.
void Font::SetTabStop(int32_t index, int32_t x)
{
    if (index >= 0 && index < 10)
        tabStops[index] = x;
}

// Colours come in and go out with red in the low byte, but are stored as 5-5-5 in mode 0 and 5-6-5
// in mode 1. The returned colour has lost its low bits, yet in an unchanged mode setting it again
// restores the same stored value: red 255 is stored as 31, comes back as 248, and 248 >> 3 is 31.
uint32_t Font::SetColor(uint32_t c)
{
    const int32_t mode = GxPixelMode();
    uint32_t previous;
    if (mode == 0)
        previous = (((colour >> 10) & 0x1F) << 3) | ((((colour >> 5) & 0x1F) << 3) << 8) | (((colour & 0x1F) << 3) << 16);
    else if (mode == 1)
        previous = (((colour >> 11) & 0x1F) << 3) | ((((colour >> 5) & 0x3F) << 2) << 8) | (((colour & 0x1F) << 3) << 16);
    else
        previous = colour;
    // A font that did not load keeps its colour, but the caller still gets a value to restore
    // later.
    if (!loaded || !sheet)
        return previous;
    const uint32_t r = c & 0xFF, g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF;
    if (mode == 0)
        colour = ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3);
    else if (mode == 1)
        colour = ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3);
    else
        colour = c;
    return previous;
}

void Font::MeasureTextEx(const char* text, int32_t length, GxPoint* size, int32_t flags)
{
    if (!size)
        return;
    *size = GxPoint{0, 0};
    if (!loaded || !sheet || !text || length == 0)
        return;
    // A negative length means up to the terminating zero. An empty string measured this way is 0
    // wide and one line high, whereas a length of 0 has already returned 0 x 0.
    const size_t n = length < 0 ? std::strlen(text) : static_cast<size_t>(length);
    int32_t width = 0, height = 0, x = 0, line = glyphs[32].height;
    for (size_t i = 0; i < n; ++i) {
        const uint8_t c = static_cast<uint8_t>(text[i]);
        // With kTextSingleLine a line end falls through to the last branch and is measured like
        // any other character.
        if (c == '\n' && !(flags & kTextSingleLine)) {
            width = std::max(width, x);
            height += line;
            x = 0;
            line = glyphs[32].height;
        } else if (c == '\t') {
            // Moves to the next multiple of 30, also from a position already on one: 29 goes to
            // 30, and 30 goes to 60.
            x = (x + kTabWidth) / kTabWidth * kTabWidth;
        } else if (c >= 1 && c <= 7) {
            x = tabStops[c];
        } else {
            x += Advance(c);
            line = std::max(line, glyphs[c].height);
        }
    }
    // The last line has not been closed by a line end, so it is added here. "ab\n" in a font 12
    // high thus measures 24.
    size->x = std::max(width, x);
    size->y = height + line;
}

void Font::DrawGlyph(GxImage3* surface, int32_t px, int32_t py, uint8_t code)
{
    const FontGlyph& g = glyphs[code];
    if (g.width <= 0 || g.height <= 0)
        return;
    // With a tint the sheet serves as a mask painted in the text colour; otherwise its own colours
    // are copied and SetColor has no effect on them.
    if (tint)
        layer->DrawMask(sheet, g.sheetX + xOffset, g.sheetY + yOffset, surface, px, py, g.width, g.height, true, static_cast<uint16_t>(colour));
    else
        layer->DrawImage(sheet, g.sheetX + xOffset, g.sheetY + yOffset, g.width, g.height, surface, px, py, true, 1.0f);
}

// Draws a single row: line ends are not interpreted but drawn as glyphs. DrawTextInRect is the one
// that breaks lines.
void Font::DrawText(GxImage3* surface, int32_t px, int32_t py, const char* text, int32_t length)
{
    if (!loaded || !sheet || !text)
        return;
    const size_t n = length < 0 ? std::strlen(text) : static_cast<size_t>(length);
    int32_t pen = px;
    for (size_t i = 0; i < n; ++i) {
        const uint8_t c = static_cast<uint8_t>(text[i]);
        if (c == '\t') {
            // The multiples of 30 count from the surface's left edge, while the numbered stops
            // below count from px. A pen at 45 moves to 60.
            pen = (pen + kTabWidth) / kTabWidth * kTabWidth;
        } else if (c >= 1 && c <= 7) {
            pen = px + tabStops[c];
        } else {
            DrawGlyph(surface, pen, py, c);
            pen += Advance(c);
        }
    }
}

void Font::DrawTextInRect(GxImage3* surface, const char* text, int32_t length, const GxRect* rect, int32_t flags)
{
    if (!loaded || !sheet || !text || !surface || !rect || length == 0)
        return;
    const size_t n = length < 0 ? std::strlen(text) : static_cast<size_t>(length);
    if (n == 0)
        return;
    GxImage3* target = surface;
    int32_t originX = 0, originY = 0;
    if (!(flags & kTextNoClip) && view) {
        // The rectangle includes its right and bottom edges, hence the + 1 in both sizes.
        layer->MakeClipImage(surface, view, rect->left, rect->top, rect->right - rect->left + 1, rect->bottom - rect->top + 1);
        target = view;
        // The view starts at the rectangle's corner (clipped to the surface), so positions move with it.
        originX = std::max(rect->left, 0);
        originY = std::max(rect->top, 0);
    }
    GxPoint whole;
    MeasureTextEx(text, static_cast<int32_t>(n), &whole, flags);
    // For a rectangle from 0 to 19 and text 12 high, the bottom setting starts at 19 - 12 + 1 = 8
    // and fills rows 8 to 19; the centred one starts at (19 - 12 + 1) / 2 = 4.
    int32_t py = rect->top;
    if (flags & kTextBottom)
        py = rect->bottom - whole.y + 1;
    else if (flags & kTextCentreY)
        py = rect->top + (rect->bottom - rect->top - whole.y + 1) / 2;
    size_t start = 0;
    while (start < n) {
        size_t end = start;
        if (!(flags & kTextSingleLine))
            while (end < n && text[end] != '\n')
                ++end;
        else
            end = n;
        GxPoint lineSize;
        MeasureTextEx(text + start, static_cast<int32_t>(end - start), &lineSize, flags | kTextSingleLine);
        // MeasureTextEx gives 0 x 0 for a length of 0, so a blank line takes the space's height
        // here; without it the following lines would move up.
        if (end == start)
            lineSize.y = glyphs[32].height;
        int32_t px = rect->left;
        if ((flags & 3) == kTextRight)
            px = rect->right - lineSize.x + 1;
        else if ((flags & 3) == kTextCentreX)
            px = rect->left + (rect->right - rect->left - lineSize.x + 1) / 2;
        for (size_t i = start; i < end; ++i) {
            const uint8_t c = static_cast<uint8_t>(text[i]);
            DrawGlyph(target, px - originX, py - originY, c);
            px += Advance(c);
        }
        py += lineSize.y;
        // Steps over the line end. When that was the last character the loop stops, so no blank
        // line is drawn after it.
        start = end + 1;
    }
}

int32_t Font::PrepareTexture()
{
    GxRenderer* current = layer ? layer->Renderer() : nullptr;
    // A renderer made anew (a new display mode) holds none of the old one's textures.
    if (current != renderer) {
        texture = nullptr;
        textureReady = false;
    }
    renderer = current;
    // Tried once per renderer: a sheet that did not go in is not tried again every frame.
    if (texture)
        return textureReady ? 1 : 0;
    // Nothing is recorded here, so a later call tries again once there is a renderer and a loaded
    // sheet.
    if (!renderer || !loaded || !sheet)
        return 0;
    // One texture per font (two fonts may share a file name but not a tint or folder), named
    // apart from texture files so that no model's texture name reaches it.
    static uint32_t made = 0;
    // The counter goes up with each texture made, so the same font also gets a fresh name after a
    // change of renderer.
    const std::string name = "font sheet " + std::to_string(++made) + " " + GetFileName();
    texture = renderer->GetEmptyTexture(name.c_str(), kSheetTextureFlags, kSheetTextureSizeIndex);
    GxTextureLock lock;
    // If there is a texture but it cannot be locked, textureReady stays false and the check above
    // answers 0 until the renderer changes.
    if (!texture || !texture->handle || !renderer->LockTexture(&lock, texture))
        return 0;
    textureReady = FillSheetTexture(lock);
    renderer->UnlockTexture(texture);
    return textureReady ? 1 : 0;
}

bool Font::FillSheetTexture(const GxTextureLock& lock) const
{
    const auto format = static_cast<platform::gl::Format>(lock.format);
    const uint32_t bytes = platform::gl::BytesPerPixel(format);
    // The pitch must hold a whole row, since the loops below write every pixel of the locked
    // width.
    if (!lock.pixels || bytes == 0 || lock.width < kSheetTexture || lock.height < kSheetTexture || lock.pitch < static_cast<int32_t>(bytes) * lock.width)
        return false;
    auto* pixels = static_cast<uint8_t*>(lock.pixels);
    // Clears the whole texture first, so texels outside the glyphs are fully transparent.
    for (int32_t y = 0; y < lock.height; ++y)
        for (int32_t x = 0; x < lock.width; ++x)
            platform::gl::PackPixel(pixels + static_cast<size_t>(y) * lock.pitch + static_cast<size_t>(x) * bytes, format, 0);
    const PixelView from = sheet->View();
    // For a tinted 8-bit sheet each byte is how much of the pixel the glyph covers. It becomes the
    // alpha of a white texel, leaving the colour to the vertices; other sheets keep their own
    // colours.
    const bool coverage = from.bitsPerPixel == 8 && tint;
    if (!IsDrawableView(from, from.bitsPerPixel) || (from.bitsPerPixel != 8 && from.bitsPerPixel != 16))
        return false;
    const uint16_t key = ColorKeyForMode(GxPixelMode());
    // Each glyph as the 2D text copies it (from its cell plus the description's offsets), one
    // texel right of and below its cell's corner, with one column to spare on its right.
    for (const FontGlyph& g : glyphs) {
        for (int32_t row = 0; row < g.height; ++row) {
            const int32_t ty = g.sheetY + 1 + row, sy = g.sheetY + yOffset + row;
            if (ty >= kSheetTexture || sy >= from.height)
                break;
            // Running up to and including the glyph's width copies the spare column. A glyph 9
            // wide at sheetX 16 fills texels 17 to 26, and BuildText3D's texture coordinates rely
            // on exactly this placing.
            for (int32_t col = 0; col <= g.width; ++col) {
                const int32_t tx = g.sheetX + 1 + col, sx = g.sheetX + xOffset + col;
                if (tx >= kSheetTexture || sx >= from.width)
                    break;
                const uint8_t* p = from.bits + static_cast<size_t>(sy) * from.pitch;
                uint32_t argb = 0;
                if (coverage) {
                    argb = (uint32_t(p[sx]) << 24) | 0xFFFFFFu;
                } else {
                    const uint16_t value = from.bitsPerPixel == 8 ? (from.palette ? from.palette[p[sx]] : uint16_t(p[sx])) : reinterpret_cast<const uint16_t*>(p)[sx];
                    // A pixel in the key colour keeps argb at 0 and so becomes transparent; the
                    // others are made fully opaque.
                    if (value != key) {
                        const uint32_t bgr = UnpackColor(value, GxPixelMode());
                        // Swaps red and blue, as the unpacked colour has red in its low byte and
                        // the packed one wants it above green: 0x0000FF becomes 0xFFFF0000.
                        argb = 0xFF000000u | ((bgr & 0xFF) << 16) | (bgr & 0xFF00) | ((bgr >> 16) & 0xFF);
                    }
                }
                platform::gl::PackPixel(pixels + static_cast<size_t>(ty) * lock.pitch + static_cast<size_t>(tx) * bytes, format, argb);
            }
        }
    }
    return true;
}

// Works from the metrics and the colour alone, so it needs neither renderer nor texture. Both
// vectors are emptied first, and null text or an unloaded font leaves them empty.
void Font::BuildText3D(int32_t px, int32_t py, const char* text, uint8_t alpha, int32_t length, std::vector<GxScreenVertex>& vertices,
                       std::vector<uint16_t>& indices)
{
    vertices.clear();
    indices.clear();
    if (!loaded || !text)
        return;
    const size_t n = length < 0 ? std::strlen(text) : static_cast<size_t>(length);
    // The font colour widened to 24 bits (0x00RRGGBB) with the alpha on top.
    const uint32_t c = colour;
    uint32_t rgb;
    if (GxPixelMode() == 0)
        rgb = ((((c >> 10) & 0x1F) << 3) << 16) | ((((c >> 5) & 0x1F) << 3) << 8) | ((c & 0x1F) << 3);
    else if (GxPixelMode() == 1)
        rgb = ((((c >> 11) & 0x1F) << 3) << 16) | ((((c >> 5) & 0x3F) << 2) << 8) | ((c & 0x1F) << 3);
    else
        rgb = ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
    const uint32_t diffuse = (uint32_t(alpha) << 24) | (rgb & 0xFFFFFF);
    int32_t pen = px;
    for (size_t i = 0; i < n; ++i) {
        const uint8_t code = static_cast<uint8_t>(text[i]);
        if (code == '\t') {
            pen = (pen + kTabWidth) / kTabWidth * kTabWidth;
            continue;
        }
        if (code >= 1 && code <= 7) {
            pen = px + tabStops[code];
            continue;
        }
        const FontGlyph& g = glyphs[code];
        const float x0 = static_cast<float>(pen), x1 = static_cast<float>(pen + g.width);
        const float y0 = static_cast<float>(py), y1 = static_cast<float>(py + g.height - 1);
        // The + 1 skips the one-texel border that FillSheetTexture leaves. A glyph 9 wide at
        // sheetX 16 spans 17/256 to 27/256, its nine columns and the spare one.
        const float u0 = (g.sheetX + 1) / 256.0f, u1 = (g.sheetX + g.width + 2) / 256.0f;
        const float v0 = (g.sheetY + 1) / 256.0f, v1 = (g.sheetY + g.height + 1) / 256.0f;
        const uint16_t first = static_cast<uint16_t>(vertices.size());
        vertices.push_back(GxScreenVertex{x0, y0, 1.0f, 1.0f, diffuse, 0, u0, v0});
        vertices.push_back(GxScreenVertex{x1, y0, 1.0f, 1.0f, diffuse, 0, u1, v0});
        vertices.push_back(GxScreenVertex{x1, y1, 1.0f, 1.0f, diffuse, 0, u1, v1});
        vertices.push_back(GxScreenVertex{x0, y1, 1.0f, 1.0f, diffuse, 0, u0, v1});
        // Two triangles share the diagonal from the first corner to the third. The second glyph's
        // indices are 4, 5, 6 and 4, 6, 7.
        for (uint16_t k : {0, 1, 2, 0, 2, 3})
            indices.push_back(static_cast<uint16_t>(first + k));
        pen += Advance(code);
        // Indices are 16 bits: a text longer than that many glyphs is cut.
        if (vertices.size() + 4 > 65535)
            break;
    }
}

void Font::DrawText3D(int32_t px, int32_t py, const char* text, uint8_t alpha, int32_t length)
{
    if (!PrepareTexture())
        return;
    std::vector<GxScreenVertex> vertices;
    std::vector<uint16_t> indices;
    BuildText3D(px, py, text, alpha, length, vertices, indices);
    // Text made up of tabs and stops alone yields no quads, and returning here leaves the render
    // state alone.
    if (vertices.empty())
        return;
    // Over whatever the view drew: blended by the glyphs' coverage, never hidden by depth or fog.
    renderer->PushRenderState();
    // The states and stages saved here must be popped in reverse order after the mesh, with the
    // texture first, or later drawing would inherit the text's settings.
    renderer->PushTextureStages();
    renderer->SetAlphaBlend(1);
    renderer->SetZWrite(0);
    renderer->SetZTest(0);
    renderer->SetCullNone(1);
    renderer->SetFog(0, 0, 0, 0, 0, 0, 0);
    renderer->PushTexture(texture, 0);
    renderer->DrawScreenMesh(vertices.data(), static_cast<int32_t>(vertices.size()), indices.data(), static_cast<int32_t>(indices.size()), 0);
    renderer->PopTexture(0);
    renderer->PopTextureStages();
    renderer->PopRenderState();
}

// Answers -1 for a font that did not load and for codes outside 0 to 127.
int32_t Font::GetCharWidth(int32_t character)
{
    if (!loaded || character < 0 || character > 127)
        return -1;
    return glyphs[character].width;
}

// Worked out on the first call and kept until LoadDescription resets it to -1.
int32_t Font::GetMaxHeight()
{
    if (maxHeight < 0)
        for (const FontGlyph& g : glyphs)
            maxHeight = std::max(maxHeight, g.height);
    return maxHeight;
}

int32_t Font::GetMaxWidth()
{
    if (maxWidth < 0)
        for (const FontGlyph& g : glyphs)
            maxWidth = std::max(maxWidth, g.width);
    return maxWidth;
}

// Accepts a null font, surface or text and then draws nothing, so callers need not test for a
// missing font.
void HostDrawText(Font* font, GxImage3* surface, int32_t x, int32_t y, const char* text, int32_t length)
{
    if (font && surface && text)
        font->DrawText(surface, x, y, text, length);
}

void HostMeasureText(Font* font, const char* text, int32_t length, GxPoint* size)
{
    if (!size)
        return;
    // The size is set to zero without a font, so the caller does not read an unset value.
    if (!font) {
        *size = GxPoint{0, 0};
        return;
    }
    font->MeasureText(text, length, size);
}

uint32_t HostSetTextColor(Font* font, uint32_t colour) { return font ? font->SetColor(colour) : 0; }
void HostTextNoOp() {}

// Replaces both pointers at once. The fonts stay the caller's, who should set null here before
// deleting them.
void SetFonts3D(Font* normal, Font* small)
{
    g_font3D = normal;
    g_smallFont3D = small;
}

Font* GetFont3D() { return g_font3D; }
Font* GetSmallFont3D() { return g_smallFont3D; }
