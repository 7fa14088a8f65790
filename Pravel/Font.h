// Bitmap fonts: a ".bmp" sheet of 16 x 16 character cells and its ".dim" description of the cell
// geometry and character widths. Measures and draws text on the layer's images, in the sheet's
// colours or tinted from an 8-bit coverage sheet.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Velmora/graphics/GxLayer3Base.h"

class GxRenderer;
struct GxScreenVertex;
struct GxTextureLock;
struct TextureRef;

struct FontGlyph {
    int32_t defined = 0;
    int32_t sheetX = 0, sheetY = 0;
    int32_t width = 0, height = 0;
};

// What a ".dim" description holds, with every glyph laid out.
struct FontDescription {
    static constexpr int32_t kGlyphCount = 256;
    static constexpr int32_t kMaxCell = 256; // largest cell side accepted
    int32_t headerCount = 0;
    char name[32] = {};
    int32_t defWidth = 0, defHeight = 0;
    int32_t blockWidth = 0, blockHeight = 0;
    int32_t xOffset = 1, yOffset = 1;
    int32_t spacing = 0;
    int32_t version = 1;
    FontGlyph glyphs[kGlyphCount];
};

// Reads a description. False for a value or glyph line that cannot be read, a cell geometry
// that does not fit, or a width wider than the cell; error then says why.
bool ParseFontDescription(const uint8_t* data, size_t size, FontDescription& out, std::string* error);

// Flags of DrawTextInRect and MeasureTextEx.
enum : int32_t {
    kTextCentreX = 0x01,
    kTextRight = 0x02,
    kTextCentreY = 0x04,
    kTextBottom = 0x08,
    kTextSingleLine = 0x10,
    kTextNoClip = 0x40,
};

class Font {
public:
    // Fatal: a font that fails to load ends the program through the toolkit's error report.
    // Report: the font stays unloaded and LastError says why (tools, tests, optional faces).
    enum class OnFailure { Fatal, Report };

    Font(const char* path, int32_t tint, OnFailure onFailure = OnFailure::Fatal);
    virtual ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    // The ".dim" beside a ".bmp" path (any case), resolved through the path layer. 1 when read.
    int32_t LoadDescription(const char* path);
    // The part after the last separator.
    const char* GetFileName() const;
    void SetTabStop(int32_t index, int32_t x);
    // Stores 0x00BBGGRR in the display's pixel format; the previous colour as 0x00BBGGRR.
    uint32_t SetColor(uint32_t colour);
    uint32_t PackedColor() const { return colour; }
    void MeasureTextEx(const char* text, int32_t length, GxPoint* size, int32_t flags);
    void MeasureText(const char* text, int32_t length, GxPoint* size) { MeasureTextEx(text, length, size, kTextSingleLine); }
    void DrawText(GxImage3* surface, int32_t x, int32_t y, const char* text, int32_t length);
    // The rectangle's right and bottom edges are inclusive.
    void DrawTextInRect(GxImage3* surface, const char* text, int32_t length, const GxRect* rect, int32_t flags);
    int32_t GetCharWidth(int32_t character);
    int32_t GetDefaultWidth() const { return defWidth; }
    int32_t GetDefaultHeight() const { return defHeight; }
    int32_t GetMaxHeight();
    int32_t GetMaxWidth();
    // The loaded sheet copied into a 256 x 256 renderer texture for 3D text, each glyph one texel
    // in from its cell's corner as the quads expect; 1 when the texture holds it. The 2D text and
    // the 3D text so read the same glyphs, whatever archive the renderer's textures come from.
    int32_t PrepareTexture();
    // Text as textured quads through the renderer, blended in the font colour over what is drawn,
    // depth ignored; the texture is prepared on first use. The render state is left as it was.
    void DrawText3D(int32_t x, int32_t y, const char* text, uint8_t alpha, int32_t length);
    // The quads of 3D text (top-left, top-right, bottom-right, bottom-left per glyph; the sheet
    // taken as 256 x 256) and their indices.
    void BuildText3D(int32_t x, int32_t y, const char* text, uint8_t alpha, int32_t length, std::vector<GxScreenVertex>& vertices,
                     std::vector<uint16_t>& indices);
    int32_t Loaded() const { return loaded; }
    const std::string& LastError() const { return lastError; }
    const FontGlyph& Glyph(int32_t code) const { return glyphs[code & 0xFF]; }
    int32_t Spacing() const { return spacing; }
    const char* Name() const { return name; }

private:
    static constexpr int32_t kSheetTexture = 256;
    static constexpr uint32_t kSheetTextureFlags = 0x44; // 32 bits with alpha, one level
    static constexpr int32_t kSheetTextureSizeIndex = 9; // 256
    int32_t Open(const char* path);
    bool FillSheetTexture(const GxTextureLock& lock) const;
    void DrawGlyph(GxImage3* surface, int32_t x, int32_t y, uint8_t code);
    int32_t Advance(uint8_t code) const { return glyphs[code].width + spacing; }

    std::string path;
    int32_t headerCount = 0;
    char name[32] = {};
    int32_t defWidth = 0, defHeight = 0;
    int32_t blockWidth = 0, blockHeight = 0;
    int32_t xOffset = 1, yOffset = 1;
    int32_t spacing = 0;
    int32_t version = 1;
    uint32_t colour = 0xFFFFFFFFu;
    GxImage3* sheet = nullptr;
    FontGlyph glyphs[FontDescription::kGlyphCount];
    int32_t glyphCount = FontDescription::kGlyphCount;
    int32_t loaded = 0;
    int32_t tint = 0;
    int32_t tabStops[10] = {0, 40, 80, 120, 160, 200, 240, 280, 320, 360};
    int32_t maxWidth = -1, maxHeight = -1;
    GxImage3* view = nullptr;
    GxLayer3Base* layer = nullptr;
    GxRenderer* renderer = nullptr;
    TextureRef* texture = nullptr;
    bool textureReady = false;
    std::string lastError;
};

// The faces the 3D views write with ("font3D" and the small "font3Dsm"), loaded by the shell at
// start-up; null until then.
void SetFonts3D(Font* normal, Font* small);
Font* GetFont3D();
Font* GetSmallFont3D();

// Null-safe forms for the station host services.
void HostDrawText(Font* font, GxImage3* surface, int32_t x, int32_t y, const char* text, int32_t length);
void HostMeasureText(Font* font, const char* text, int32_t length, GxPoint* size);
uint32_t HostSetTextColor(Font* font, uint32_t colour);
void HostTextNoOp();
