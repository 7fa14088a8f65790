// A large 2D picture put on screen through the 3D renderer: cut into 128 x 128 textures, each
// filled once (colour-keyed pixels made transparent when asked) and drawn as screen quads,
// scaled, offset and with one alpha. The tile table is sized from the picture.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

class GxRenderer;
struct GxImage3;
struct TextureRef;

struct TiledImageTile {
    int32_t filled = 0;
    TextureRef* texture = nullptr;
    // The part of the tile that holds pixels.
    int32_t left = 128, top = 128, width = 0, height = 0;
};

// The pixel-format flags of a locked texture's Direct3D format (0 for formats not listed).
uint32_t TextureFormatFlags(uint32_t format);
// An 8-bit source's palette value as a 1-5-5-5 texel: the colour key is transparent (0).
uint16_t PaletteToTexel(uint16_t value, uint16_t colourKey, bool layer565);
// A 16-bit source pixel as a 1-5-5-5 texel: magenta within a tolerance is transparent (0).
uint16_t ConvertToTexel(uint16_t value, bool layer565);

class TiledImage {
public:
    static constexpr int32_t kTile = 128;

    // layer565: the 2D layer's pixels are 5-6-5 (else 5-5-5); colourKey: its transparent value.
    TiledImage(GxRenderer* renderer, double width, double height, bool pixelCentres, bool keyed, bool layer565 = true, uint16_t colourKey = 0);
    ~TiledImage();
    TiledImage(const TiledImage&) = delete;
    TiledImage& operator=(const TiledImage&) = delete;

    // Copies the source rectangle into the tiles at its place plus the offset; what lies outside
    // the source or the picture is left out.
    void CopyImage(const GxImage3* source, int32_t sourceX, int32_t sourceY, int32_t offsetX, int32_t offsetY, int32_t width, int32_t height);
    // Every filled tile as a screen quad; alpha 0..255. Between BeginScene and EndScene.
    void DrawScaled(int32_t alpha, float scaleX, float scaleY, float offsetX, float offsetY);
    void Release();

    int32_t Columns() const { return m_columns; }
    int32_t Rows() const { return m_rows; }
    const TiledImageTile& Tile(int32_t row, int32_t column) const { return m_tiles[static_cast<size_t>(row) * m_columns + column]; }

private:
    void CopyBand(const GxImage3& source, int32_t sx, int32_t sy, int32_t tx, int32_t ty, int32_t width, int32_t height);

    GxRenderer* m_renderer;
    double m_width, m_height;
    bool m_pixelCentres, m_keyed, m_layer565;
    uint16_t m_colourKey;
    int32_t m_instance;
    int32_t m_columns, m_rows;
    std::vector<TiledImageTile> m_tiles;
};
