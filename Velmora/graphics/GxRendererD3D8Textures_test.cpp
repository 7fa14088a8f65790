// Textures from bitmaps in a folder: colour keys, alpha bitmaps, created formats and bump maps.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <utility>

#include "Velmora/graphics/GxRendererD3D8.h"
#include "dibutils/dibUtils.h"
#include "platform/FileIO.h"
#include "platform/gl/FakeDirect3D.h"

namespace {

using namespace platform::gl;
using gxtest::FakeConfig;
using gxtest::ScopedFake;

// Checks texture loading end to end: bitmaps are written to a temporary folder, loaded through a
// renderer on a fake Direct3D device, and read back by locking the texture. Bmp8 and Write24 make
// the input files, and Pixels unpacks level 0 to ARGB so that expectations don't depend on the
// stored format. The fixture builds the mode list, creates the device and then points the renderer
// at its folder, so a test only has to write files and load them by name without the extension.
FakeConfig Scripted()
{
    FakeConfig c;
    c.scripted = true;
    return c;
}

// An 8-bit bitmap (bottom-up rows) with the given palette and pixel indices.
std::vector<uint8_t> Bmp8(int32_t w, int32_t h, const std::vector<uint32_t>& palette, const std::vector<uint8_t>& indices)
{
    // Bitmap rows are padded to four bytes: a width of 2 gives a stride of 4. With two palette
    // entries the pixels start at 14 + 40 + 8 = 62, and a 2 x 2 file is 70 bytes long.
    const uint32_t stride = (static_cast<uint32_t>(w) + 3) & ~3u;
    const uint32_t offset = 14 + 40 + 4 * static_cast<uint32_t>(palette.size());
    std::vector<uint8_t> b;
    auto u16 = [&b](uint32_t v) { b.push_back(uint8_t(v)), b.push_back(uint8_t(v >> 8)); };
    // Low byte first, so a palette entry 0x102030 lands as 30 20 10 00, the blue, green, red,
    // reserved order that bitmaps use.
    auto u32 = [&u16](uint32_t v) { u16(v & 0xFFFF), u16(v >> 16); };
    b.push_back('B'), b.push_back('M');
    u32(offset + stride * static_cast<uint32_t>(h)), u32(0), u32(offset);
    u32(40), u32(static_cast<uint32_t>(w)), u32(static_cast<uint32_t>(h)), u16(1), u16(8), u32(0), u32(stride * static_cast<uint32_t>(h)), u32(0), u32(0);
    u32(static_cast<uint32_t>(palette.size())), u32(0);
    for (uint32_t c : palette)
        u32(c & 0xFFFFFF);
    // The height is positive, which means bottom-up, so the last row is written first and callers
    // can list their indices from the top.
    for (int32_t y = h - 1; y >= 0; --y)
        for (uint32_t x = 0; x < stride; ++x)
            b.push_back(x < static_cast<uint32_t>(w) ? indices[static_cast<size_t>(y * w) + x] : 0);
    return b;
}

struct TextureFixture : ::testing::Test {
    TextureFixture() : fake(Scripted())
    {
        // Must be a writable array, since mkdtemp replaces the X characters in place.
        char pattern[] = "/tmp/velmora-tex-XXXXXX";
        folder = mkdtemp(pattern);
        r.BuildModeList(true);
        EXPECT_EQ(r.CreateDevice(nullptr, nullptr), D3D_OK);
        r.textureFolder = folder;
    }
    ~TextureFixture() override { std::filesystem::remove_all(folder); }
    // A failed ASSERT leaves only this helper; the test goes on and then fails at its load.
    void Write(const std::string& name, const std::vector<uint8_t>& bytes) { ASSERT_TRUE(platform::WriteWholeFileAtomic(folder + "/" + name, bytes.data(), bytes.size())); }
    void Write24(const std::string& name, int32_t w, int32_t h, const std::vector<uint32_t>& rgb)
    {
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(EncodeFrameBmp24(rgb, w, h, bytes));
        Write(name, bytes);
    }
    // Level 0 of a texture as ARGB.
    std::vector<uint32_t> Pixels(Texture* t, SurfaceDesc* desc = nullptr)
    {
        SurfaceDesc d;
        t->GetLevelDesc(0, &d);
        if (desc)
            *desc = d;
        LockedRect lr;
        std::vector<uint32_t> out;
        // A failed lock returns an empty list, which can't match the expected pixels.
        if (t->LockRect(0, &lr, nullptr, 0) != D3D_OK)
            return out;
        for (uint32_t y = 0; y < d.height; ++y)
            for (uint32_t x = 0; x < d.width; ++x)
                out.push_back(UnpackPixel(static_cast<uint8_t*>(lr.bits) + y * static_cast<uint32_t>(lr.pitch) + x * BytesPerPixel(d.format), d.format));
        t->UnlockRect(0);
        return out;
    }
    // Declared before the renderer so that the fake is in place when r is constructed and is
    // removed only after r is destroyed.
    ScopedFake fake;
    GxRendererD3D8 r;
    std::string folder;
};

TEST_F(TextureFixture, MagentaPaletteEntriesAreTransparentInTheAlphaFormat)
{
    Write("keyed.bmp", Bmp8(2, 2, {0x102030, 0xFF00FF}, {0, 1, 1, 0}));
    Texture* t = r.LoadTextureFile("keyed", 0);
    ASSERT_NE(t, nullptr);
    SurfaceDesc d;
    const std::vector<uint32_t> p = Pixels(t, &d);
    EXPECT_EQ(d.format, r.alphaTextureFormat);
    // Keyed pixels lose only their alpha; the magenta stays in the colour channels.
    EXPECT_EQ(p, (std::vector<uint32_t>{0xFF102030, 0x00FF00FF, 0x00FF00FF, 0xFF102030}));
    t->Release();

    // 0xFF00FE differs from the key in the lowest blue bit, so the match has to be exact.
    Write("plain.bmp", Bmp8(2, 1, {0x102030, 0xFF00FE}, {0, 1}));
    t = r.LoadTextureFile("plain", 0);
    ASSERT_NE(t, nullptr);
    Pixels(t, &d);
    EXPECT_EQ(d.format, r.opaqueTextureFormat) << "an almost-magenta entry is no key";
    t->Release();
}

TEST_F(TextureFixture, AlphaBitmapGivesAlphaAndAloneGivesNothing)
{
    Write24("hull.bmp", 2, 2, {0x112233, 0x445566, 0x778899, 0xAABBCC});
    // Both palette entries are black and the indices lie past them, so the expected alphas 0x40
    // and 0x80 can only come from the raw index bytes.
    Write("hulla.bmp", Bmp8(2, 1, {0, 0}, {0x40, 0x80})); // one row only: the second row keeps 255
    Texture* t = r.LoadTextureFile("hull", 0);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(Pixels(t), (std::vector<uint32_t>{0x40112233, 0x80445566, 0xFF778899, 0xFFAABBCC}));
    t->Release();

    // The file for "only" is absent, and a load needs the main picture before it looks at an alpha
    // bitmap.
    Write("onlya.bmp", Bmp8(1, 1, {0}, {0}));
    EXPECT_EQ(r.LoadTextureFile("only", 0), nullptr);
    EXPECT_EQ(r.LoadTextureFile("../hull", 0), nullptr) << "names never leave the folder";
    // Five bytes are fewer than the 14 of a bitmap file header, so parsing fails although the
    // signature is right.
    Write("broken.bmp", {'B', 'M', 1, 2, 3});
    EXPECT_EQ(r.LoadTextureFile("broken", 0), nullptr);
}

TEST_F(TextureFixture, CreatedTexturesTakeSizeAndFormatFromTheFlags)
{
    struct Case {
        uint32_t flags;
        int32_t sizeIndex;
        uint32_t side;
        Format format;
    };
    // The side is 2 to the power of index - 1: index 9 gives 256, 3 gives 4 and 1 gives 1. Adding
    // 0x4 to 0x100 switches from the X1 to the A1 format.
    const Case cases[] = {{0x104, 9, 256, FMT_A1R5G5B5}, {0x100, 9, 256, FMT_X1R5G5B5}, {0x44, 3, 4, FMT_A8R8G8B8}, {0x80, 1, 1, FMT_R5G6B5},
                          {0x204, 2, 2, FMT_A4R4G4B4}};
    for (const Case& c : cases) {
        Texture* t = r.CreateTexture("x", c.flags, c.sizeIndex);
        ASSERT_NE(t, nullptr);
        SurfaceDesc d;
        t->GetLevelDesc(0, &d);
        EXPECT_EQ(d.width, c.side) << c.flags;
        EXPECT_EQ(d.height, c.side) << c.flags;
        EXPECT_EQ(d.format, c.format) << c.flags;
        t->Release();
    }
}

TEST_F(TextureFixture, MipLevelsAverageThePicture)
{
    Write24("checks.bmp", 2, 2, {0xFF0000, 0x0000FF, 0x0000FF, 0xFF0000});
    Texture* t = r.LoadTextureFile("checks", 0x8);
    ASSERT_NE(t, nullptr);
    // A 2 x 2 picture has two levels, 2 x 2 and 1 x 1.
    ASSERT_EQ(t->GetLevelCount(), 2u);
    LockedRect lr;
    SurfaceDesc d;
    t->GetLevelDesc(1, &d);
    ASSERT_EQ(t->LockRect(1, &lr, nullptr, 0), D3D_OK);
    const uint32_t p = UnpackPixel(static_cast<uint8_t*>(lr.bits), d.format);
    t->UnlockRect(1);
    // Red is 255 in two of four pixels, so the average rounds to 128. The tolerance leaves room
    // for a 16-bit format, where five-bit channels move in steps of about 8.
    EXPECT_NEAR(static_cast<int>((p >> 16) & 0xFF), 128, 8);
    EXPECT_NEAR(static_cast<int>(p & 0xFF), 128, 8);
    t->Release();
}

TEST_F(TextureFixture, OneRaisedHeightGivesSlopesOnlyAroundIt)
{
    std::vector<uint32_t> heights(25, 0);
    // Index 12 is the centre of the 5 x 5 picture, at x = 2, y = 2, with a height of 80.
    heights[2 * 5 + 2] = 0x000050; // blue is the height
    Write24("bumps.bmp", 5, 5, heights);
    Texture* t = r.LoadTextureFile("bumps", 0x400);
    ASSERT_NE(t, nullptr);
    SurfaceDesc d;
    t->GetLevelDesc(0, &d);
    ASSERT_EQ(d.format, FMT_V8U8);
    LockedRect lr;
    ASSERT_EQ(t->LockRect(0, &lr, nullptr, 0), D3D_OK);
    std::set<std::pair<int, int>> sloped;
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x) {
            // V8U8 holds signed bytes, du then dv, so the pointer is int8_t; the pitch is in bytes
            // as well.
            const auto* p = static_cast<const int8_t*>(lr.bits) + y * lr.pitch + x * 2;
            if (p[0] || p[1])
                sloped.insert({x, y});
            if (x == 1 && y == 2) {
                // Left neighbour 0 minus right neighbour 80.
                EXPECT_EQ(p[0], -0x50);
            }
            if (x == 2 && y == 3) {
                // The pixel above is 80 and the one below is 0, so dv is positive.
                EXPECT_EQ(p[1], 0x50);
            }
        }
    t->UnlockRect(0);
    // The centre itself is missing because its neighbours are equal on both axes and cancel out.
    EXPECT_EQ(sloped, (std::set<std::pair<int, int>>{{1, 2}, {3, 2}, {2, 1}, {2, 3}}));
    t->Release();
}

} // namespace
