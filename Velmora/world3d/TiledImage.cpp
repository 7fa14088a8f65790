// Tiles filled band by band, and drawn as screen quads.
#include "Velmora/world3d/TiledImage.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "Velmora/graphics/GxImage3.h"
#include "Velmora/graphics/GxRenderer.h"

namespace {

// Numbers the pictures so that two of them never ask the renderer for the same texture name.
int32_t g_instances = 0;

// Pictures larger than this are cut to it: 64 x 64 tiles.
constexpr double kMaxSide = 8192;

// NaN and both infinities become 0, so an infinite side gives an empty picture and not one of the
// largest size.
double Side(double side) { return std::isfinite(side) ? std::clamp(side, 0.0, kMaxSide) : 0.0; }

// Adding 0.999 rounds up: 128 / 128 + 0.999 is 1.999, one tile, while 129 / 128 + 0.999 is 2.007,
// two tiles. A side of 0 gives no tiles.
int32_t TileCount(double side) { return static_cast<int32_t>(Side(side) / TiledImage::kTile + 0.999); }

} // namespace

// CopyBand compares the result with 260 (format 25) for keyed tiles, and with 256 or 128 (formats
// 24 and 23) for plain ones. The 0 of an unlisted format matches none of them, so no pixels are
// written there.
uint32_t TextureFormatFlags(uint32_t format)
{
    switch (format) {
    case 20: return 64;
    case 21: return 68;
    case 22: return 64;
    case 23: return 128;
    case 24: return 256;
    case 25: return 260;
    case 26: return 516;
    case 27: return 32;
    case 28: return 4;
    case 29: return 36;
    case 30: return 512;
    case 40: return 20;
    case 41: return 16;
    default: return 0;
    }
}

uint16_t PaletteToTexel(uint16_t v, uint16_t key, bool layer565)
{
    // The key is compared with the raw palette value, before any bits are moved, so it must be in
    // the layer's own format.
    if (v == key)
        return 0;
    // Shifting by 6 and back by 5 drops the lowest green bit and moves red down by one: 0x07E0
    // becomes 0x83E0. The top bit marks the texel opaque and keeps black, 0x8000, apart from the
    // transparent 0.
    if (layer565)
        return static_cast<uint16_t>((((v >> 6) << 5) & 0x7FFF) | (v & 0x1F) | 0x8000);
    return static_cast<uint16_t>(v | 0x8000);
}

uint16_t ConvertToTexel(uint16_t v, bool layer565)
{
    const uint32_t red = layer565 ? v >> 11 : (v >> 10) & 0x1F;
    const uint32_t green8 = layer565 ? ((v >> 5) & 0x3F) << 2 : ((v >> 5) & 0x1F) << 3;
    const uint32_t blue8 = (v & 0x1F) << 3;
    // Red is compared in 5 bits, green and blue scaled to 8. 0xF81F gives 31, 0 and 248 and is
    // dropped. In 5-6-5 a green of 9 scales to 36 and still passes, 10 scales to 40 and the pixel
    // is kept.
    if (red >= 26 && green8 < 40 && blue8 >= 208)
        return 0;
    if (layer565)
        return static_cast<uint16_t>((((v >> 6) << 5) & 0x7FFF) | (v & 0x1F) | 0x8000);
    return static_cast<uint16_t>(v | 0x8000);
}

// No texture is made here: CopyBand asks for one when a tile gets its first pixels. A zero,
// negative or non-finite side leaves the table empty, and copies and draws then do nothing.
TiledImage::TiledImage(GxRenderer* renderer, double width, double height, bool pixelCentres, bool keyed, bool layer565, uint16_t colourKey)
    : m_renderer(renderer), m_width(width), m_height(height), m_pixelCentres(pixelCentres), m_keyed(keyed), m_layer565(layer565),
      m_colourKey(colourKey), m_instance(g_instances++), m_columns(TileCount(width)), m_rows(TileCount(height))
{
    m_tiles.resize(static_cast<size_t>(m_columns) * static_cast<size_t>(m_rows));
}

// Textures still held go back through the renderer, so it must outlive the picture.
TiledImage::~TiledImage() { Release(); }

void TiledImage::Release()
{
    for (TiledImageTile& t : m_tiles)
        if (t.texture) {
            if (m_renderer)
                m_renderer->ReleaseTexture(t.texture);
            // Clearing the pointer lets the destructor run after an explicit Release without
            // giving a texture back twice. The filled mark stays, which is why DrawScaled tests
            // the texture as well.
            t.texture = nullptr;
        }
}

// Clips the rectangle in source coordinates, then cuts it at the tile borders, so that each
// CopyBand call stays within one tile. The sums are 64-bit because a corner plus a width or an
// offset can overflow 32 bits.
void TiledImage::CopyImage(const GxImage3* source, int32_t sx, int32_t sy, int32_t ox, int32_t oy, int32_t width, int32_t height)
{
    if (!source || !source->pixels || (source->bitsPerPixel != 8 && source->bitsPerPixel != 16) || !m_renderer)
        return;
    if (source->bitsPerPixel == 8 && !source->palette)
        return;
    // Only what lies inside the source and inside the picture.
    int64_t x0 = sx, y0 = sy, x1 = int64_t(sx) + width, y1 = int64_t(sy) + height;
    x0 = std::max<int64_t>(x0, 0), y0 = std::max<int64_t>(y0, 0);
    x1 = std::min<int64_t>(x1, source->width), y1 = std::min<int64_t>(y1, source->height);
    // A source column x lands at x + ox, so starting at -ox keeps the target from going negative.
    // Cutting the near edge does not shift the pixels that remain.
    x0 = std::max<int64_t>(x0, -int64_t(ox)), y0 = std::max<int64_t>(y0, -int64_t(oy));
    const int64_t pictureWidth = static_cast<int64_t>(Side(m_width)), pictureHeight = static_cast<int64_t>(Side(m_height));
    // The picture's own side limits the copy, not just the tiles: a picture 200 wide has 256
    // texels of tiles, but columns from 200 on stay untouched.
    x1 = std::min<int64_t>(x1, std::min<int64_t>(pictureWidth, int64_t(m_columns) * kTile) - ox);
    y1 = std::min<int64_t>(y1, std::min<int64_t>(pictureHeight, int64_t(m_rows) * kTile) - oy);
    for (int64_t y = y0; y < y1;) {
        const int64_t ty = y + oy;
        const int64_t rows = std::min<int64_t>(y1 - y, kTile - ty % kTile);
        for (int64_t x = x0; x < x1;) {
            const int64_t tx = x + ox;
            // With an offset of 120 and 10 columns, the first pass takes 128 - 120 = 8 and the
            // second the remaining 2, at the left of the next tile.
            const int64_t columns = std::min<int64_t>(x1 - x, kTile - tx % kTile);
            CopyBand(*source, static_cast<int32_t>(x), static_cast<int32_t>(y), static_cast<int32_t>(tx), static_cast<int32_t>(ty),
                     static_cast<int32_t>(columns), static_cast<int32_t>(rows));
            x += columns;
        }
        y += rows;
    }
}

// The caller has already clipped the block to the source, the picture and a single tile; nothing
// is checked again here.
void TiledImage::CopyBand(const GxImage3& source, int32_t sx, int32_t sy, int32_t tx, int32_t ty, int32_t width, int32_t height)
{
    const int32_t column = tx / kTile, row = ty / kTile;
    TiledImageTile& tile = m_tiles[static_cast<size_t>(row) * m_columns + column];
    if (!tile.texture) {
        char name[48];
        std::snprintf(name, sizeof name, "grid_%d_%02d%02d", m_instance, row, column);
        const uint32_t format = m_keyed ? 260 : m_layer565 ? 128 : 256;
        tile.texture = m_renderer->GetEmptyTexture(name, format, 8);
    }
    GxTextureLock lock;
    if (!tile.texture || !m_renderer->LockTexture(&lock, tile.texture))
        return;
    // Rows are written as 128 two-byte texels, so a smaller surface or pitch would be overrun. The
    // lock is already held and must be undone before leaving.
    if (!lock.pixels || lock.width < kTile || lock.height < kTile || lock.pitch < kTile * 2) {
        m_renderer->UnlockTexture(tile.texture);
        return;
    }
    uint8_t* texels = static_cast<uint8_t*>(lock.pixels);
    // The first fill zeroes the tile row by row, since the pitch may be wider than the texels.
    // Later copies must skip this or they would wipe earlier ones.
    if (!tile.filled)
        for (int32_t y = 0; y < kTile; ++y)
            std::memset(texels + static_cast<size_t>(y) * lock.pitch, 0, kTile * 2);
    // The format is read from the locked texture, not assumed from the one requested.
    const uint32_t flags = TextureFormatFlags(lock.format);
    const bool keyedCopy = m_keyed && flags == 260, plainCopy = !m_keyed && (flags == 256 || flags == 128);
    const int32_t left = tx % kTile, top = ty % kTile;
    if (keyedCopy || plainCopy)
        for (int32_t y = 0; y < height; ++y) {
            const uint8_t* in = source.pixels + static_cast<size_t>(sy + y) * source.pitch;
            uint16_t* out = reinterpret_cast<uint16_t*>(texels + static_cast<size_t>(top + y) * lock.pitch) + left;
            for (int32_t x = 0; x < width; ++x) {
                uint16_t v;
                if (source.bitsPerPixel == 8)
                    v = source.palette[in[sx + x]];
                else
                    std::memcpy(&v, in + static_cast<size_t>(sx + x) * 2, 2);
                // Palette sources match the key exactly, 16-bit sources the magenta range. Plain
                // tiles take the value unchanged.
                if (keyedCopy)
                    v = source.bitsPerPixel == 8 ? PaletteToTexel(v, m_colourKey, m_layer565) : ConvertToTexel(v, m_layer565);
                out[x] = v;
            }
        }
    m_renderer->UnlockTexture(tile.texture);
    tile.filled = 1;
    tile.left = std::min(tile.left, left);
    tile.top = std::min(tile.top, top);
    tile.width = std::max(tile.width, width);
    tile.height = std::max(tile.height, height);
}

void TiledImage::DrawScaled(int32_t alpha, float scaleX, float scaleY, float offsetX, float offsetY)
{
    if (!m_renderer)
        return;
    GxRenderer& r = *m_renderer;
    r.PushRenderState();
    r.PushTextureStages();
    r.SetBlendMode(2);
    r.SetZWrite(0);
    r.SetZTest(0);
    r.SetTextureClamp(1);
    r.SetDither(0);
    // The clamp keeps an alpha outside 0..255 from spilling out of its byte; 128 gives 0x80FFFFFF.
    const uint32_t colour = static_cast<uint32_t>(std::clamp(alpha, 0, 255)) << 24 | 0xFFFFFF;
    // Moves the texture coordinates, not the corners, by half a texel: a left edge of 120 samples
    // from 120.5 / 128.
    const float h = m_pixelCentres ? 0.5f : 0.0f;
    static const uint16_t kIndices[6] = {0, 1, 2, 0, 2, 3};
    for (int32_t row = 0; row < m_rows; ++row)
        for (int32_t column = 0; column < m_columns; ++column) {
            const TiledImageTile& t = Tile(row, column);
            if (!t.filled || !t.texture)
                continue;
            // Both edges come from whole picture positions, so neighbours meet without a gap: at
            // scale 2 and offset 5, a tile ending at 128 and one starting there both give 261.
            const float x0 = static_cast<float>(column * kTile + t.left) * scaleX + offsetX;
            const float x1 = static_cast<float>(column * kTile + t.left + t.width) * scaleX + offsetX;
            const float y0 = static_cast<float>(row * kTile + t.top) * scaleY + offsetY;
            const float y1 = static_cast<float>(row * kTile + t.top + t.height) * scaleY + offsetY;
            const float u0 = (t.left + h) / kTile, v0 = (t.top + h) / kTile;
            const float u1 = (t.left + t.width + h) / kTile, v1 = (t.top + t.height + h) / kTile;
            const GxScreenVertex quad[4] = {{x0, y0, 0, 1, colour, 0, u0, v0}, {x1, y0, 0, 1, colour, 0, u1, v0},
                                            {x1, y1, 0, 1, colour, 0, u1, v1}, {x0, y1, 0, 1, colour, 0, u0, v1}};
            r.PushTexture(t.texture, 0);
            r.DrawScreenMesh(quad, 4, kIndices, 6, 0);
            r.PopTexture(0);
        }
    r.PopTextureStages();
    r.PopRenderState();
}
