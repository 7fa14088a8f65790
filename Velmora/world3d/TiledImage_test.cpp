/*
 * Checks how a picture is split into tiles, how copies are clipped and keyed, and which quads are
 * drawn. Each test builds a picture on a RecordingRenderer, copies from a one-colour 16-bit image,
 * then reads the tile records, the recorded texels or the recorded screen vertices. Colour
 * conversion is also called directly, so that a failure there can be told apart from one in the
 * copying.
 */
#include "Velmora/world3d/TiledImage.h"

#include <gtest/gtest.h>

#include <vector>

#include "Velmora/graphics/GxImage3.h"
#include "Velmora/world3d/RecordingRendererTesting.h"

namespace {

// A 16-bit memory image of one colour that the test owns.
struct Image16 {
    // Backs image.pixels, so it must not be resized or moved while the image is in use.
    std::vector<uint16_t> pixels;
    GxImage3 image;
    Image16(int32_t w, int32_t h, uint16_t colour) : pixels(static_cast<size_t>(w) * h, colour)
    {
        image.kind = kGxImageMemory;
        image.bitsPerPixel = 16;
        image.width = w, image.height = h, image.pitch = static_cast<uint32_t>(w * 2);
        image.pixels = reinterpret_cast<uint8_t*>(pixels.data());
    }
    // The vector owns the memory, so the pointer is taken back before the image itself is
    // destroyed.
    ~Image16() { image.pixels = nullptr; }
};

TEST(TiledImage, TheTileTableIsSizedFromThePicture)
{
    RecordingRenderer r;
    struct Case {
        double w, h;
        int32_t columns, rows;
    } cases[] = {{800, 600, 7, 5}, {128, 128, 1, 1}, {129, 1, 2, 1}, {1600, 1200, 13, 10}, {2560, 1700, 20, 14}};
    for (const Case& c : cases) {
        TiledImage t(&r, c.w, c.h, false, false);
        EXPECT_EQ(t.Columns(), c.columns) << c.w;
        EXPECT_EQ(t.Rows(), c.rows) << c.h;
    }
    // Above 1280 pixels the tiles past the thirteenth column fill and draw like the others.
    TiledImage wide(&r, 1600, 200, false, false);
    Image16 source(1600, 200, 0x1234);
    wide.CopyImage(&source.image, 0, 0, 0, 0, 1600, 200);
    EXPECT_EQ(wide.Tile(1, 12).filled, 1);
    // Column 12 starts at 12 * 128 = 1536, which leaves 1600 - 1536 = 64 pixels.
    EXPECT_EQ(wide.Tile(1, 12).width, 64);
}

TEST(TiledImage, ACopyAcrossATileBorderFillsBothTiles)
{
    RecordingRenderer r;
    TiledImage t(&r, 800, 600, false, false);
    Image16 source(10, 10, 0x07E0);
    // Columns 120 to 129 are written: eight end the first tile and two begin the second.
    t.CopyImage(&source.image, 0, 0, 120, 0, 10, 10);
    const TiledImageTile& a = t.Tile(0, 0);
    const TiledImageTile& b = t.Tile(0, 1);
    EXPECT_EQ(a.filled, 1);
    EXPECT_EQ(b.filled, 1);
    EXPECT_EQ(a.left, 120);
    EXPECT_EQ(a.width, 8);
    EXPECT_EQ(b.left, 0);
    EXPECT_EQ(b.width, 2);
    EXPECT_EQ(a.height, 10);
    EXPECT_EQ(t.Tile(1, 0).filled, 0);
    // The first fill clears the tile; the copied pixels land at their place.
    const std::vector<uint16_t>& texels = r.textures.at(a.texture->name).texels;
    EXPECT_EQ(texels[0], 0);
    EXPECT_EQ(texels[120], 0x07E0);
    // The last column of the tile in the tenth row, the far corner of the copied block.
    EXPECT_EQ(texels[127 + 9 * 128], 0x07E0);
}

TEST(TiledImage, KeyedTilesTurnMagentaTransparentAndKeepNearMagenta)
{
    struct Case {
        uint16_t pixel;
        bool transparent;
    } cases[] = {{0xF81F, true}, {uint16_t(26 << 11 | 0x1A), true}, {uint16_t(25 << 11 | 31), false}, {uint16_t(31 << 11 | 10 << 5 | 31), false}, {0x001F, false}};
    for (const Case& c : cases) {
        EXPECT_EQ(ConvertToTexel(c.pixel, true) == 0, c.transparent) << std::hex << c.pixel;
        RecordingRenderer r;
        TiledImage t(&r, 64, 64, false, true);
        Image16 source(4, 4, c.pixel);
        t.CopyImage(&source.image, 0, 0, 0, 0, 4, 4);
        const uint16_t texel = r.textures.at(t.Tile(0, 0).texture->name).texels[0];
        EXPECT_EQ(texel == 0, c.transparent) << std::hex << c.pixel;
        if (!c.transparent)
            EXPECT_EQ(texel & 0x8000, 0x8000);
    }
    EXPECT_EQ(PaletteToTexel(0x7C00, 0x7C00, false), 0);
    EXPECT_EQ(PaletteToTexel(0x7C00, 0x1234, false), 0xFC00);
    EXPECT_EQ(TextureFormatFlags(25), 260u);
    EXPECT_EQ(TextureFormatFlags(99), 0u);
}

TEST(TiledImage, CopiesStayInsideTheSourceAndThePicture)
{
    RecordingRenderer r;
    TiledImage t(&r, 200, 100, false, false);
    Image16 source(50, 50, 0x1111);
    // Only columns and rows 40 to 49 exist in the source, hence 10.
    t.CopyImage(&source.image, 40, 40, 0, 0, 100, 100); // past the source's edge
    EXPECT_EQ(t.Tile(0, 0).width, 10);
    t.CopyImage(&source.image, 0, 0, 190, 90, 50, 50); // past the picture's edge
    EXPECT_EQ(t.Tile(0, 1).width, 10);
    EXPECT_EQ(t.Tile(0, 1).height, 10);
    // Neither this copy, which lands wholly outside, nor the null source may touch memory; the
    // test passes by getting through them.
    t.CopyImage(&source.image, 0, 0, -1000, -1000, 50, 50);
    t.CopyImage(nullptr, 0, 0, 0, 0, 10, 10);
}

TEST(TiledImage, FilledTilesDrawAsQuadsOverTheirUsedPart)
{
    RecordingRenderer r;
    TiledImage t(&r, 800, 600, true, false);
    Image16 source(10, 10, 0x07E0);
    t.CopyImage(&source.image, 0, 0, 120, 0, 10, 10);
    t.DrawScaled(128, 2, 1, 5, 7);
    // Two filled tiles with four corners each; the empty tiles add nothing.
    ASSERT_EQ(r.screenVertices.size(), 8u);
    const GxScreenVertex& first = r.screenVertices[0];
    EXPECT_FLOAT_EQ(first.x, 120 * 2 + 5);
    EXPECT_FLOAT_EQ(first.y, 7);
    // Vertex 2 is the lower right corner, so its x is the right edge of the first tile.
    EXPECT_FLOAT_EQ(r.screenVertices[2].x, 128 * 2 + 5);
    EXPECT_FLOAT_EQ(first.u, 120.5f / 128);
    EXPECT_EQ(first.diffuse, 0x80FFFFFFu);
    EXPECT_FLOAT_EQ(r.screenVertices[4].x, 128 * 2 + 5); // the second tile starts where the first ends
    t.Release();
    EXPECT_EQ(t.Tile(0, 0).texture, nullptr);
    // Release drops the texture but keeps the record of the fill.
    EXPECT_EQ(t.Tile(0, 0).filled, 1);
}

} // namespace
