// The 2D layer headless (off-screen OpenGL): device and screen, images and copies, masks and
// palettes, the software cursor, frame callbacks, presentation and the start-up fallback.
#include "Velmora/graphics/GxLayer3D3D.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/gl/FakeDirect3D.h"
#include "Velmora/graphics/GxArchive.h"
#include "Velmora/graphics/GxDisplayStart.h"
#include "dibutils/dibUtils.h"
#include "platform/ByteIO.h"
#include "platform/Clock.h"
#include "platform/Paths.h"

namespace {

using namespace platform::gl;

// The row is found with the pitch in bytes and only then read as 16-bit values, so padded rows and
// views into a wider image work. Nothing is checked: the image must be 16 bits deep, hold pixels
// (for the screen, be locked) and contain (x, y).
uint16_t At(GxImage3* image, int x, int y) { return reinterpret_cast<const uint16_t*>(image->pixels + y * image->pitch)[x]; }
void Put(GxImage3* image, int x, int y, uint16_t v) { reinterpret_cast<uint16_t*>(image->pixels + y * image->pitch)[x] = v; }
// Writes through Put up to the image's width, not its pitch, so on a view the pixels to the right
// of it keep their values.
void Fill(GxImage3* image, uint16_t v)
{
    for (int y = 0; y < image->height; ++y)
        for (int x = 0; x < image->width; ++x)
            Put(image, x, y, v);
}

// Presented colours within the tolerance of the 16-bit screen and the display's conversion.
bool Near(uint32_t got, uint32_t want)
{
    // Compares the three low bytes one at a time and ignores the top byte. Dropping the low three
    // bits of a channel changes it by at most 7, so a limit of 8 accepts the rounding of a 5-bit
    // channel but still tells the test colours apart.
    for (int s = 0; s < 24; s += 8)
        if (std::abs(int((got >> s) & 0xFF) - int((want >> s) & 0xFF)) > 8)
            return false;
    return true;
}

// A 24-bit BMP of 0x00BBGGRR colours, rows from the top.
void WriteBmp(const std::string& path, int w, int h, const std::vector<uint32_t>& colours)
{
    // The picture is built with 32 bits a pixel, four bytes for each colour, and the encoder turns
    // it into 24 bits. The caller must pass at least w * h colours, as the copy below takes its
    // size from the dimensions and not from the vector.
    DibPicture p;
    p.width = w;
    p.height = h;
    p.bitsPerPixel = 32;
    p.pitch = 4 * w;
    p.pixels.resize(static_cast<size_t>(4 * w * h));
    std::memcpy(p.pixels.data(), colours.data(), p.pixels.size());
    std::vector<uint8_t> bytes;
    // A failed ASSERT leaves this helper but not the test that called it, which goes on without
    // its file. That is allowed because the helper returns void.
    ASSERT_TRUE(EncodeBmp24(p, kPixelMode32, bytes));
    ASSERT_TRUE(platform::MakeFolders(platform::FolderPart(path)));
    ASSERT_TRUE(platform::WriteWholeFileAtomic(path, bytes.data(), bytes.size()));
}

// A folder of its own under the test's working folder, made empty.
std::string Scratch(const std::string& name)
{
    // The folder is relative to the working folder and is emptied first, so files left by an
    // earlier run can't satisfy a test that expects one to be absent. The check below is an EXPECT
    // because ASSERT can't be used in a function that returns a value.
    const std::string dir = "graphics_" + name;
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    EXPECT_TRUE(platform::MakeFolders(dir));
    return dir;
}

// Gives each test a newly opened layer of its own. The choice names adapter 0, device 0 and mode
// 1, which is 800 x 600 in the mode list, and the coordinates in the tests rely on that size. The
// services are empty, so these tests run without an archive reader.
class LayerTest : public testing::Test {
protected:
    void SetUp() override
    {
        const DisplayChoice choice{0, 0, 1};
        ASSERT_TRUE(layer.Init(nullptr, false, &choice, GxServices{})) << layer.LastError();
    }
    GxLayer3D3D layer{true};
};

TEST_F(LayerTest, OpensAt800x600WithTheClassicModesAndASixteenBitScreen)
{
    int32_t count = 0;
    const AdapterInfo* list = nullptr;
    layer.GetAdapterList(&count, &list);
    ASSERT_EQ(count, 1);
    ASSERT_GE(list[0].deviceCount, 1);
    const AdapterDeviceEntry& dev = list[0].devices[0];
    ASSERT_EQ(dev.modeCount, 5);
    const int32_t expected[][2] = {{640, 480}, {800, 600}, {1024, 768}, {1280, 1024}, {1600, 1200}};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(dev.modes[i].width, expected[i][0]);
        EXPECT_EQ(dev.modes[i].height, expected[i][1]);
        EXPECT_EQ(dev.modes[i].pixelKind, 1);
    }
    EXPECT_EQ(dev.windowedCapable, 1);
    EXPECT_TRUE(layer.Initialised());
    EXPECT_EQ(layer.ScreenWidth(), 800);
    EXPECT_EQ(layer.ScreenHeight(), 600);
    EXPECT_EQ(layer.PixelMode(), kPixelMode565);
    // In 565 the key is full red, no green and full blue: 31 << 11 plus 31 gives 0xF81F.
    EXPECT_EQ(layer.ColourKey(), 0xF81F);
    EXPECT_EQ(GxPixelMode(), kPixelMode565);
    // Init leaves fill mode 2 and background 0 behind, and the screen cleared.
    EXPECT_EQ(layer.GetFillMode(), 2);
    EXPECT_EQ(layer.GetBackgroundColor(), 0u);
    GxImage3* screen = layer.LockScreen();
    ASSERT_NE(screen->pixels, nullptr);
    EXPECT_EQ(screen->bitsPerPixel, 16);
    // The pitch is in bytes: 800 pixels of two bytes make 1600. Pixel (799, 599) below is the last
    // one, so a clear that stops short would show there.
    EXPECT_EQ(screen->pitch, 1600u);
    EXPECT_EQ(At(screen, 799, 599), 0);
    EXPECT_FALSE(layer.LockImage(screen)) << "a locked image does not lock twice";
    EXPECT_TRUE(layer.UnlockScreen());
    EXPECT_FALSE(layer.UnlockScreen()) << "nor unlocks twice";
}

// Runs the same copies with and without transparency over a destination prefilled with 0x5555. A
// skipped pixel keeps that value, which tells it apart from one that was written.
TEST_F(LayerTest, TransparentCopiesSkipTheColourKeyOnly)
{
    GxImage3* src = layer.CreateImage(4, 1, 16, kGxImageMemory, nullptr);
    GxImage3* dst = layer.CreateImage(4, 1, 16, kGxImageMemory, nullptr);
    const uint16_t values[4] = {0xF81F, 0x1234, 0xF81F, 0x0001};
    for (int x = 0; x < 4; ++x)
        Put(src, x, 0, values[x]);
    struct Case {
        bool transparent;
        uint16_t expect[4];
    };
    // The two cases differ only at the key pixels 0 and 2: there the transparent copy leaves
    // 0x5555 and the opaque one writes 0xF81F.
    const Case cases[] = {{true, {0x5555, 0x1234, 0x5555, 0x0001}}, {false, {0xF81F, 0x1234, 0xF81F, 0x0001}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.transparent);
        Fill(dst, 0x5555);
        EXPECT_TRUE(layer.DrawImageTo(src, 0, 0, dst, 0, 0, c.transparent));
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(At(dst, x, 0), c.expect[x]) << x;
    }

    // 8 to 16 through the palette: a palette entry equal to the key is skipped too.
    GxImage3* indexed = layer.CreateImage(2, 1, 8, kGxImageMemory, nullptr);
    indexed->palette[1] = 0xF81F;
    indexed->palette[2] = 0x07E0;
    indexed->pixels[0] = 1;
    indexed->pixels[1] = 2;
    Fill(dst, 0x5555);
    // The copy starts at destination column 1, so index 1 (the key colour) belongs to column 1 and
    // index 2 to column 2. The key is compared with the palette's colour, not with the index.
    layer.DrawImage(indexed, 0, 0, 2, 1, dst, 1, 0, true, 1.0f);
    EXPECT_EQ(At(dst, 1, 0), 0x5555);
    EXPECT_EQ(At(dst, 2, 0), 0x07E0);
    // Opaque, the entry equal to the key is copied like any other, and nothing outside the copy.
    Fill(dst, 0x5555);
    layer.DrawImage(indexed, 0, 0, 2, 1, dst, 1, 0, false, 1.0f);
    EXPECT_EQ(At(dst, 0, 0), 0x5555);
    EXPECT_EQ(At(dst, 1, 0), 0xF81F);
    EXPECT_EQ(At(dst, 2, 0), 0x07E0);
    EXPECT_EQ(At(dst, 3, 0), 0x5555);
    // 8 to 8 copies every byte, transparent or not.
    GxImage3* bytes = layer.CreateImage(2, 1, 8, kGxImageMemory, nullptr);
    // Between two 8-bit images the indices are copied as they are. Index 1 arrives although its
    // palette entry equals the key, because no palette lookup takes part.
    layer.DrawImage(indexed, 0, 0, 2, 1, bytes, 0, 0, true, 1.0f);
    EXPECT_EQ(bytes->pixels[0], 1);
    EXPECT_EQ(bytes->pixels[1], 2);
    // 16 to 32 draws nothing and still answers true.
    GxImage3* wide = layer.CreateImage(2, 1, 32, kGxImageMemory, nullptr);
    EXPECT_TRUE(layer.DrawImageTo(src, 0, 0, wide, 0, 0, false));
    EXPECT_EQ(wide->pixels[0], 0);
    for (GxImage3* i : {src, dst, indexed, bytes, wide})
        EXPECT_TRUE(layer.FreeImage(i));
    EXPECT_TRUE(layer.FreeImage(nullptr));
}

// A negative source origin has to move the destination and shorten the copy by the same amount.
// Here source x is -5, so five columns go: the start moves from 10 to 15, 15 columns remain, and
// the last one written is 29 with source column 14, value 114.
TEST_F(LayerTest, SoftwareCopiesClipBothOrigins)
{
    GxImage3* src = layer.CreateImage(20, 1, 16, kGxImageMemory, nullptr);
    GxImage3* dst = layer.CreateImage(40, 1, 16, kGxImageMemory, nullptr);
    for (int x = 0; x < 20; ++x)
        Put(src, x, 0, static_cast<uint16_t>(100 + x));
    Fill(dst, 0);
    layer.DrawImage(src, -5, 0, 20, 1, dst, 10, 0, false, 1.0f);
    EXPECT_EQ(At(dst, 14, 0), 0);
    EXPECT_EQ(At(dst, 15, 0), 100) << "source column 0 lands 5 further right";
    EXPECT_EQ(At(dst, 29, 0), 114);
    EXPECT_EQ(At(dst, 30, 0), 0) << "and the copy is 5 narrower";
    // Copies reaching past any edge of the screen write only inside it.
    for (GxPoint p : {GxPoint{-15, -15}, GxPoint{795, 599}, GxPoint{10000, 0}, GxPoint{0, -100000}})
        EXPECT_TRUE(layer.DrawImageAt(src, p.x, p.y, false));
    GxImage3* screen = layer.LockScreen();
    // This pixel comes from the copy at (795, 599): columns 795 to 799 take source columns 0 to 4,
    // so the last holds 100 + 4. The copy at (-15, -15) is one row high and lies wholly above the
    // screen, so pixel (0, 0) stays 0.
    EXPECT_EQ(At(screen, 799, 599), 104);
    EXPECT_EQ(At(screen, 0, 0), 0);
    layer.UnlockScreen();
    layer.FreeImage(src);
    layer.FreeImage(dst);
}

// The screen is both source and destination, so the test covers clipping to the view and overlap
// at once. The pattern x * 7 + y * 13 changes with each step in x or y, so a copy that is off by
// one pixel is noticed.
TEST_F(LayerTest, SurfaceCopyIntoAScreenViewStaysInsideTheView)
{
    GxImage3* screen = layer.LockScreen();
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 800; ++x)
            Put(screen, x, y, static_cast<uint16_t>((x * 7 + y * 13) & 0xFFFF));
    GxImage3 view;
    layer.MakeClipImage(nullptr, &view, 100, 100, 200, 200);
    EXPECT_EQ(view.width, 200);
    EXPECT_TRUE(view.isView);
    ASSERT_NE(view.pixels, nullptr);
    // 100 rows down and 100 pixels of two bytes across, hence the 200 bytes. The view shares the
    // screen's memory, so the pointers are compared while the screen is locked.
    EXPECT_EQ(view.pixels, screen->pixels + 100 * screen->pitch + 200);
    layer.UnlockScreen();

    // An origin of -50 cuts 50 rows and columns from the source, so view pixel (0, 0) shows screen
    // pixel (50, 50), and the view's last pixel, 199, shows 249. Source pixel (249, 249) itself
    // lies in the area being written, so a plain forward copy would read it after it had changed;
    // the expected value is the one from before the copy.
    EXPECT_TRUE(layer.DrawImage(screen, 0, 0, 800, 600, &view, -50, -50, false, 1.0f));
    screen = layer.LockScreen();
    auto orig = [](int x, int y) { return static_cast<uint16_t>((x * 7 + y * 13) & 0xFFFF); };
    EXPECT_EQ(At(screen, 100, 100), orig(50, 50));
    EXPECT_EQ(At(screen, 299, 299), orig(249, 249));
    // The first four points lie one pixel outside the left, right, top and bottom edges of the
    // view, and the last two are corners of the screen. They must still hold the pattern.
    for (GxPoint p : {GxPoint{99, 150}, GxPoint{300, 150}, GxPoint{150, 99}, GxPoint{150, 300}, GxPoint{0, 0}, GxPoint{799, 599}})
        EXPECT_EQ(At(screen, p.x, p.y), orig(p.x, p.y)) << p.x << "," << p.y;
    // A view of the screen reaching past its edge is cut to the surface.
    GxImage3 edge;
    layer.MakeClipImage(nullptr, &edge, 700, 500, 200, 200);
    // 700 + 200 reaches 900 and is cut to 800, leaving 100 columns; 500 + 200 is cut to 600,
    // leaving 100 rows. The right edge is exclusive: 800 is one past the last column.
    EXPECT_EQ(edge.width, 100);
    EXPECT_EQ(edge.height, 100);
    EXPECT_EQ(edge.viewRight, 800);
    layer.UnlockScreen();
    // Nothing left to copy answers false.
    EXPECT_FALSE(layer.DrawImage(screen, 0, 0, 10, 10, &view, 300, 300, false, 1.0f));
}

TEST_F(LayerTest, ViewOfAViewHasTheViewAsParentAndItsCoordinates)
{
    GxImage3* screen = layer.LockScreen();
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 800; ++x)
            Put(screen, x, y, static_cast<uint16_t>((x * 7 + y * 13) & 0xFFFF));
    GxImage3 outer, inner;
    layer.MakeClipImage(nullptr, &outer, 100, 50, 300, 200);
    layer.MakeClipImage(&outer, &inner, 20, 10, 40, 30);
    EXPECT_EQ(inner.parent, &outer);
    // The edges are counted from the outer view's origin, not the screen's: 20 + 40 gives 60 and
    // 10 + 30 gives 40. The pixel pointer adds both offsets, which is row 50 + 10 and column 100 +
    // 20. As inner holds the address of outer, outer must stay alive while inner's parent is used.
    EXPECT_EQ(inner.viewLeft, 20);
    EXPECT_EQ(inner.viewTop, 10);
    EXPECT_EQ(inner.viewRight, 60);
    EXPECT_EQ(inner.viewBottom, 40);
    EXPECT_EQ(inner.pixels, screen->pixels + 60 * screen->pitch + 120 * 2) << "the pixels of the outer view's (20, 10)";
    layer.UnlockScreen();

    // Copies into the inner view land inside it on the screen: at (120, 60), 40 x 30 at most.
    GxImage3 source;
    // The source view starts at (400, 300) so that the two ways of reading a source rectangle at
    // (0, 0) give different values: counted from the view it would fetch 6700, counted from the
    // screen it fetches 0.
    layer.MakeClipImage(nullptr, &source, 400, 300, 100, 100);
    EXPECT_TRUE(layer.DrawImage(&source, 0, 0, 100, 100, &inner, 0, 0, false, 1.0f));
    screen = layer.LockScreen();
    auto orig = [](int x, int y) { return static_cast<uint16_t>((x * 7 + y * 13) & 0xFFFF); };
    // A screen view as copy source: the rectangle is in the screen's coordinates, not the view's.
    EXPECT_EQ(At(screen, 120, 60), orig(0, 0));
    // The 100 x 100 request is cut to the inner view's 40 x 30, so the last pixel written is (120
    // + 39, 60 + 29). The four points below lie just outside each side.
    EXPECT_EQ(At(screen, 159, 89), orig(39, 29));
    for (GxPoint p : {GxPoint{119, 70}, GxPoint{160, 70}, GxPoint{130, 59}, GxPoint{130, 90}})
        EXPECT_EQ(At(screen, p.x, p.y), orig(p.x, p.y)) << p.x << "," << p.y;
    layer.UnlockScreen();
}

// Feeds 49 pairs of extreme values into positions and sizes. Sums such as INT32_MAX + INT32_MAX
// don't fit in 32 bits, so clipping has to cope with them before it forms an address. The draw
// calls just have to return; the views also have their bounds checked.
TEST_F(LayerTest, WildArgumentsDrawNothingOutside)
{
    GxImage3* image = layer.CreateImage(8, 8, 16, kGxImageMemory, nullptr);
    GxImage3* mask = layer.CreateImage(8, 8, 8, kGxImageMemory, nullptr);
    // With the whole mask at 255, any part of it that survives the clipping paints, so the wild
    // positions reach the writing code instead of being skipped as empty mask.
    std::memset(mask->pixels, 255, 64);
    const int32_t wild[] = {INT32_MIN, -1000000, -1, 0, 3, 1000000, INT32_MAX};
    GxImage3 view;
    for (int32_t a : wild)
        for (int32_t b : wild) {
            layer.DrawImage(image, a, b, b, a, nullptr, b, a, true, 1.0f);
            layer.DrawImage(nullptr, a, b, a, b, nullptr, b, a, false, 1.0f);
            // Source and destination are the same image here, so clipping and overlapping rows are
            // met together.
            layer.DrawImage(image, a, 0, a, 8, image, b, 0, false, 1.0f);
            layer.DrawMask(mask, a, b, image, b, a, a, b, true, 0x1234);
            layer.MakeClipImage(nullptr, &view, a, b, a, b);
            EXPECT_GE(view.width, 0);
            EXPECT_LE(view.viewRight, 800);
            layer.MakeClipImage(image, &view, a, b, b, a);
            EXPECT_LE(view.width, 8);
        }
    layer.FreeImage(image);
    layer.FreeImage(mask);
}

// A view must start inside its parent even when the request doesn't. Asking for 50 columns from
// -10 loses the first ten and leaves 40 starting at column 0, and 20 rows from row 2 of a 10-row
// image leave 8. The view record is reused for the next requests, which must replace its old
// values completely.
TEST_F(LayerTest, ClipImageOfAMemoryImageStartsInsideIt)
{
    GxImage3* image = layer.CreateImage(100, 10, 16, kGxImageMemory, nullptr);
    GxImage3 view;
    layer.MakeClipImage(image, &view, -10, 2, 50, 20);
    EXPECT_EQ(view.pixels, image->pixels + 2 * image->pitch);
    EXPECT_EQ(view.width, 40);
    EXPECT_EQ(view.height, 8);
    EXPECT_EQ(view.parent, image);
    layer.MakeClipImage(image, &view, 90, 0, 50, 5);
    EXPECT_EQ(view.width, 10);
    // Column 200 is past the image's 100, so nothing remains. The pixel pointer has to become
    // null; otherwise it would keep the address from the previous request.
    layer.MakeClipImage(image, &view, 200, 0, 50, 5);
    EXPECT_EQ(view.width, 0);
    EXPECT_EQ(view.pixels, nullptr) << "an empty view has nothing to point at";
    view.Destroy(); // a view frees nothing
    layer.FreeImage(image);
}

// Without blending a mask value works as a switch: 63 leaves the pixel and 64 paints it. With
// blending it is the colour's weight out of 255.
TEST_F(LayerTest, MaskWritesAtThresholdOrBlends)
{
    GxImage3* dst = layer.CreateImage(3, 1, 16, kGxImageMemory, nullptr);
    GxImage3* mask = layer.CreateImage(3, 1, 8, kGxImageMemory, nullptr);
    struct Case {
        bool blend;
        uint8_t mask[3];
        uint16_t colour;
        uint16_t expect[3];
    };
    // For 128, white blended with black keeps 127/255 of each channel: 31 becomes 15 and 63
    // becomes 31, which packs to 0x7BEF. The ends of the scale must be exact, 0 leaving 0xFFFF and
    // 255 giving 0x0000.
    const Case cases[] = {
        {false, {63, 64, 255}, 0x001F, {0xFFFF, 0x001F, 0x001F}},
        {true, {0, 128, 255}, 0x0000, {0xFFFF, 0x7BEF, 0x0000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.blend);
        Fill(dst, 0xFFFF);
        std::memcpy(mask->pixels, c.mask, 3);
        // A width and height of -1 stand for the mask's own size, so the three pixels are covered
        // without naming it.
        EXPECT_TRUE(layer.DrawMask(mask, 0, 0, dst, 0, 0, -1, -1, c.blend, c.colour));
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(At(dst, x, 0), c.expect[x]) << x;
    }
    // Masks are painted on 16-bit images only.
    GxImage3* wide = layer.CreateImage(3, 1, 32, kGxImageMemory, nullptr);
    EXPECT_TRUE(layer.DrawMask(mask, 0, 0, wide, 0, 0, -1, -1, false, 0x1234));
    EXPECT_EQ(wide->pixels[0], 0);
    for (GxImage3* i : {dst, mask, wide})
        layer.FreeImage(i);
}

// Converts a grey ramp into the screen's 16-bit format and back. An entry takes four bytes, so 256
// of them need 1024, and a caller of GetPalette must provide that much room.
TEST_F(LayerTest, PalettesPackAndUnpackInTheScreensFormat)
{
    GxImage3* image = layer.CreateImage(1, 1, 8, kGxImageMemory, nullptr);
    std::vector<uint8_t> entries(1024, 0);
    for (int i = 0; i < 256; ++i)
        entries[4 * i] = entries[4 * i + 1] = entries[4 * i + 2] = static_cast<uint8_t>(i);
    layer.SetPalette(image, entries.data(), 0);
    EXPECT_EQ(image->palette[255], 0xFFFF) << "count 0 converts all 256";
    EXPECT_EQ(image->palette[128], PackColor565(0x808080));
    std::vector<uint8_t> back(1024, 1);
    layer.GetPalette(image, back.data());
    // The low bits lost in packing return as zeros: 255 becomes 31 in five bits and then 248, but
    // 63 in six bits and then 252 for green. The buffer started as ones, so the 0 in the fourth
    // byte shows that it is written too.
    EXPECT_EQ(back[4 * 255], 248);
    EXPECT_EQ(back[4 * 255 + 1], 252);
    EXPECT_EQ(back[4 * 255 + 2], 248);
    EXPECT_EQ(back[4 * 255 + 3], 0);
    layer.FreeImage(image);
}

TEST_F(LayerTest, ImagesAreCreatedAndLoadedByKind)
{
    const std::string dir = Scratch("load");
    const std::string bmp = platform::JoinPath(dir, "tile.bmp");
    // The colours are 0x00BBGGRR with the top row first. 0x0000FF is therefore red and reads back
    // as 0xF800 at (0, 0), the third colour is blue at (2, 0), and the sixth is magenta at (2, 1).
    WriteBmp(bmp, 3, 2, {0x0000FF, 0x00FF00, 0xFF0000, 0xFFFFFF, 0x000000, 0xFF00FF});
    GxImage3* image = layer.LoadImage(bmp.c_str(), kGxImageMemory, nullptr);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->kind, kGxImageMemory);
    EXPECT_EQ(image->bitsPerPixel, 16);
    EXPECT_EQ(image->width, 3);
    EXPECT_EQ(image->height, 2);
    EXPECT_EQ(At(image, 0, 0), 0xF800) << "pure red, top-left";
    EXPECT_EQ(At(image, 2, 0), 0x001F);
    EXPECT_EQ(At(image, 2, 1), 0xF81F) << "magenta is the colour key";
    // Reloading into the same image keeps its record.
    WriteBmp(bmp, 3, 2, {0xFFFFFF, 0, 0, 0, 0, 0});
    EXPECT_EQ(layer.LoadImage(bmp.c_str(), kGxImageMemory, image), image);
    EXPECT_EQ(At(image, 0, 0), 0xFFFF);
    layer.FreeImage(image);

    EXPECT_EQ(layer.LoadImage(platform::JoinPath(dir, "absent.bmp").c_str(), kGxImageMemory, nullptr), nullptr);
    GxImage3 other;
    EXPECT_EQ(layer.LoadImage("whatever.bmp", kGxImageScreen, &other), &other) << "other kinds hand back the image to reuse";

    // No file of this name is written by the test, yet the load must return an image with a
    // texture. The extension is dropped from the texture's name, and the count by name ignores
    // case.
    GxImage3* texture = layer.LoadImage("hull.bmp", kGxImageTexture, nullptr);
    ASSERT_NE(texture, nullptr);
    ASSERT_NE(texture->texture, nullptr);
    EXPECT_STREQ(texture->texture->name, "hull");
    EXPECT_EQ(layer.Renderer()->TextureCount("HULL"), 1);
    layer.FreeImage(texture);
    EXPECT_EQ(layer.Renderer()->TextureCount("hull"), 0) << "freeing the image releases its texture";

    // A texture made with zero sizes still has storage. Its depth, width and pixel pointer are
    // read between lock and unlock.
    GxImage3* scratch = layer.CreateImage(0, 0, 0, kGxImageTexture, "scratch");
    ASSERT_TRUE(layer.LockImage(scratch));
    EXPECT_EQ(scratch->bitsPerPixel, 32);
    EXPECT_EQ(scratch->width, 256);
    EXPECT_NE(scratch->pixels, nullptr);
    EXPECT_TRUE(layer.UnlockImage(scratch));
    layer.FreeImage(scratch);

    // Zero, negative and huge sizes give a record without pixels rather than a null result. At
    // 2^20 x 2^20 the byte count is 2^41, which a 32-bit calculation would wrap to 0. Such an
    // image can be drawn, with no effect, and must still be freed.
    for (auto size : {std::pair{0, 5}, std::pair{-3, 5}, std::pair{1 << 20, 1 << 20}}) {
        GxImage3* empty = layer.CreateImage(size.first, size.second, 16, kGxImageMemory, nullptr);
        ASSERT_NE(empty, nullptr);
        EXPECT_EQ(empty->pixels, nullptr);
        EXPECT_TRUE(layer.DrawImageAt(empty, 0, 0, false));
        layer.FreeImage(empty);
    }
}

// Follows the screen through release and restore. While released, LockScreen still returns the
// record but its pixels are null, so code that writes pixels directly has to test the pointer.
// After the restore both the surface and the renderer's stack must be there again.
TEST_F(LayerTest, SurfacesReleaseAndRestoreAroundMinimising)
{
    layer.ReleaseSurfaces();
    EXPECT_EQ(layer.Screen()->surface, nullptr);
    EXPECT_EQ(layer.Renderer()->Stack(0), nullptr);
    GxImage3* screen = layer.LockScreen();
    EXPECT_EQ(screen->pixels, nullptr) << "nothing to lock while minimised";
    layer.FillRectangle(screen, 0, 0, 10, 10); // draws nothing, harmlessly
    EXPECT_TRUE(layer.Flip());
    layer.UnlockScreen();
    layer.RestoreSurfaces();
    ASSERT_NE(layer.Screen()->surface, nullptr);
    EXPECT_NE(layer.Renderer()->Stack(0), nullptr);
    screen = layer.LockScreen();
    ASSERT_NE(screen->pixels, nullptr);
    layer.UnlockScreen();
}

TEST_F(LayerTest, QuadClearFillsTheViewportWithTheClearColour)
{
    layer.SetClearWithQuad(true);
    GxRendererD3D8* r = layer.Renderer();
    EXPECT_EQ(r->clearWithQuad, 1);
    // The viewport is x, y, width and height, so it covers columns 10 to 39 and rows 20 to 59. The
    // pixels checked below are its first and last corners and the neighbours just outside.
    r->SetViewport(10, 20, 30, 40);
    r->clearColour = 0xFF0000FF; // ARGB blue
    TextureRef* before = r->TopTexture(0);
    // The quad is drawn, as every clear, inside a scene.
    r->BeginScene();
    r->Clear(2);
    r->EndScene();
    EXPECT_EQ(r->TopTexture(0), before) << "the clear pops what it pushed";
    GxImage3* screen = layer.LockScreen();
    EXPECT_EQ(At(screen, 10, 20), 0x001F);
    EXPECT_EQ(At(screen, 39, 59), 0x001F);
    EXPECT_EQ(At(screen, 40, 59), 0);
    EXPECT_EQ(At(screen, 9, 20), 0);
    layer.UnlockScreen();
    layer.SetClearWithQuad(false);
    r->SetViewport(0, 0, 800, 600);
    r->clearColour = 0xFFFF0000;
    r->Clear(3);
    screen = layer.LockScreen();
    EXPECT_EQ(At(screen, 799, 0), 0xF800) << "the device clear takes the whole target";
    layer.UnlockScreen();
}

// The callbacks are added out of order: C has order 1 and goes first, A and B share 5 and keep the
// order they were added in, and D with 9 goes last. The string is static so that the lambda needs
// no capture, and for the same reason it is cleared before use.
TEST_F(LayerTest, FrameCallbacksRunByOrderThenInsertion)
{
    static std::string calls;
    calls.clear();
    auto record = [](uintptr_t user) { calls += static_cast<char>(user); };
    layer.AddFrameCallback(record, 'A', 5);
    layer.AddFrameCallback(record, 'B', 5);
    layer.AddFrameCallback(record, 'C', 1);
    layer.AddFrameCallback(record, 'D', 9);
    layer.Flip();
    EXPECT_EQ(calls, "CABD");
    // The four entries share one function, so the user value must be matched as well; otherwise A
    // and C could go with B. The next call removes D by its order alone.
    layer.RemoveFrameCallback(record, 'B');
    layer.RemoveFrameCallbackByOrder(9);
    calls.clear();
    layer.Flip();
    EXPECT_EQ(calls, "CA");
    layer.ClearFrameCallbacks();
    calls.clear();
    layer.Flip();
    EXPECT_EQ(calls, "");
}

TEST_F(LayerTest, ClearScreenClearsBothBuffersAndKeepsTheDrawState)
{
    // Two rounds of painting and presenting make both buffers white. With a single round, a clear
    // that missed the other buffer could pass unnoticed.
    for (int frame = 0; frame < 2; ++frame) {
        GxImage3* screen = layer.LockScreen();
        Fill(screen, 0xFFFF);
        layer.UnlockScreen();
        layer.Renderer()->PresentFrame();
    }
    // These values differ from the fill mode 2 and background 0 that Init leaves, so a clear that
    // resets the drawing state instead of putting it back would be caught.
    layer.SetBackColor(0x0000FF);
    layer.SetFillMode(1);
    layer.SetPenWidth(3);
    layer.Renderer()->Device()->SetKeepPresentedFrame(true);
    EXPECT_EQ(layer.ClearScreen(nullptr), D3D_OK);
    EXPECT_EQ(layer.GetBackgroundColor(), 0x0000FFu);
    EXPECT_EQ(layer.GetFillMode(), 1);
    EXPECT_EQ(layer.GetPenWidth(), 3);
    std::vector<uint32_t> frame;
    int w = 0, h = 0;
    ASSERT_TRUE(layer.Renderer()->Device()->GetPresentedFrame(frame, w, h));
    // The presented frame shows one buffer; locking the screen afterwards gives access to the
    // other. Both must be black from the first pixel to the last.
    EXPECT_EQ(frame[0], 0u);
    EXPECT_EQ(frame[w * h - 1], 0u);
    GxImage3* screen = layer.LockScreen();
    EXPECT_EQ(At(screen, 0, 0), 0);
    EXPECT_EQ(At(screen, 799, 599), 0);
    layer.UnlockScreen();
}

// Draws a scene through the layer and compares the whole presented frame with one computed here.
// The tile is a checkerboard: odd squares are green, and even ones are the key in the first ten
// columns and blue in the rest. The opaque copy therefore shows magenta where the transparent one
// shows the background.
TEST_F(LayerTest, PresentedFrameMatchesTheExpectedPicture)
{
    GxImage3* tile = layer.CreateImage(50, 40, 16, kGxImageMemory, nullptr);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 50; ++x)
            Put(tile, x, y, (x + y) % 2 ? 0x07E0 : (x < 10 ? 0xF81F : 0x001F));
    GxImage3* screen = layer.LockScreen();
    layer.SetFillMode(2);
    layer.SetBackColor(0x004080); // 0x00BBGGRR: red 0x80, green 0x40
    // The right and bottom arguments are inclusive: 799 and 599 fill the full 800 x 600, and the
    // comparison below would count an uncovered last row or column.
    layer.FillRectangle(screen, 0, 0, 799, 599);
    layer.DrawImageAt(tile, 100, 100, false);
    layer.DrawImageAt(tile, 300, 100, true);
    layer.UnlockScreen();
    // The expected picture has no cursor in it, so the cursor is hidden before the flip.
    layer.ShowCursor(false);
    layer.Renderer()->Device()->SetKeepPresentedFrame(true);
    layer.Flip();

    // The expected picture, built from the same description.
    auto rgb = [](uint16_t p) { return (uint32_t((p >> 8) & 0xF8) << 16) | (uint32_t((p >> 3) & 0xFC) << 8) | uint32_t((p << 3) & 0xF8); };
    // The colour is packed to 565 before it is expanded, so the expected picture loses the same
    // low bits as the screen.
    const uint16_t background = PackColor565(0x004080);
    std::vector<uint32_t> expected(800 * 600, rgb(background));
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 50; ++x) {
            const uint16_t p = At(tile, x, y);
            expected[(100 + y) * 800 + 100 + x] = rgb(p);
            if (p != 0xF81F)
                expected[(100 + y) * 800 + 300 + x] = rgb(p);
        }
    std::vector<uint32_t> frame;
    int w = 0, h = 0;
    ASSERT_TRUE(layer.Renderer()->Device()->GetPresentedFrame(frame, w, h));
    ASSERT_EQ(w, 800);
    ASSERT_EQ(h, 600);
    // Wrong pixels are counted and reported as one number, as a check per pixel could print 480000
    // failures. The break counts a pixel once even when several channels differ.
    int bad = 0;
    for (size_t i = 0; i < frame.size(); ++i)
        for (int s = 0; s < 24; s += 8)
            if (std::abs(int((frame[i] >> s) & 0xFF) - int((expected[i] >> s) & 0xFF)) > 8) {
                ++bad;
                break;
            }
    EXPECT_EQ(bad, 0);
    layer.FreeImage(tile);
}

// Stretching two pixels to four puts destination column 1 at source position 1 * 2 / 4, half way
// between black and white. White expands to 248, 252, 248, so the halves are 124, 126, 124, which
// is the 0x7C7E7C expected below. Column 3 has no source pixel to its right and stays white.
TEST_F(LayerTest, StretchBlendsBilinearlyAndKeepsKeyedPixels)
{
    GxImage3* src = layer.CreateImage(2, 1, 16, kGxImageMemory, nullptr);
    Put(src, 0, 0, 0x0000);
    Put(src, 1, 0, 0xFFFF);
    GxImage3* wide = layer.CreateImage(8, 1, 16, kGxImageMemory, nullptr);
    GxImage3 dst;
    layer.MakeClipImage(wide, &dst, 0, 0, 4, 1); // a destination whose pitch is wider than its row
    ASSERT_TRUE(layer.StretchImage(src, &dst));
    EXPECT_EQ(At(wide, 0, 0), 0x0000);
    EXPECT_EQ(At(wide, 1, 0), PackColor565(0x7C7E7C)) << "half way: each channel halved";
    EXPECT_EQ(At(wide, 3, 0), 0xFFFF);
    // The right neighbour is now the key. Mixing it in would give a dark magenta that is no longer
    // equal to the key and would show as a fringe in a transparent copy.
    Put(src, 1, 0, 0xF81F);
    ASSERT_TRUE(layer.StretchImage(src, &dst));
    EXPECT_EQ(At(wide, 1, 0), 0x0000) << "a pixel next to the key is copied, not mixed";
    GxImage3* eight = layer.CreateImage(4, 1, 8, kGxImageMemory, nullptr);
    EXPECT_FALSE(layer.StretchImage(src, eight));
    for (GxImage3* i : {src, wide, eight})
        layer.FreeImage(i);
}

// The cursor comes from the folder archive "cursor"; these tests point the archive folder at theirs.
class CursorTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The folder carries the running test's name, so the files one test adds aren't seen by
        // another.
        dir = Scratch(testing::UnitTest::GetInstance()->current_test_info()->name());
        std::vector<uint32_t> arrow(16, 0xFFFFFF);
        arrow[15] = 0xFF00FF; // the key: its pixel is not drawn
        WriteBmp(platform::JoinPath(dir, "cursor/arrow.bmp"), 4, 4, arrow);
        WriteBmp(platform::JoinPath(dir, "cursor/zoom.bmp"), 2, 2, std::vector<uint32_t>(4, 0x00FF00));
        // Digit glyphs 9 x 15 side by side: 0 red, 3 green, the rest grey.
        std::vector<uint32_t> digits(90 * 15, 0x808080);
        // Digit d starts at column 9 * d, so 27 is the start of digit 3. The colours are
        // 0x00BBGGRR, which makes 0x0000FF red.
        for (int y = 0; y < 15; ++y)
            for (int x = 0; x < 9; ++x) {
                digits[y * 90 + x] = 0x0000FF;
                digits[y * 90 + 27 + x] = 0x00FF00;
            }
        WriteBmp(platform::JoinPath(dir, "shared/digits.bmp"), 90, 15, digits);
        // The folder has to be set before Init, because Init already loads arrow.bmp from the
        // archive "cursor".
        folders.SetArchiveDirectory(dir.c_str());
        layer = std::make_unique<GxLayer3D3D>(true);
        const DisplayChoice choice{0, 0, 1};
        ASSERT_TRUE(layer->Init(nullptr, true, &choice, Services())) << layer->LastError();
    }
    // Closes the layer while the folder reader and the cursor position, which its services refer
    // to, still exist.
    void TearDown() override { layer.reset(); }
    // Returns the last frame kept by the device, row by row at 800 pixels a row. The tests turn on
    // SetKeepPresentedFrame before the flip whose frame they want to read.
    std::vector<uint32_t> Presented()
    {
        std::vector<uint32_t> f;
        int w = 0, h = 0;
        layer->Renderer()->Device()->GetPresentedFrame(f, w, h);
        return f;
    }
    void FillScreen(uint16_t v)
    {
        Fill(layer->LockScreen(), v);
        layer->UnlockScreen();
    }
    std::string dir;
    GxPoint cursor{100, 50};
    FolderArchiveReader folders;
    std::unique_ptr<GxLayer3D3D> layer;
    // The test's folders, and the cursor where the test puts it.
    GxServices Services()
    {
        GxServices services{&folders};
        // The lambda captures the fixture and reads the member at each call, so a test moves the
        // cursor by assigning to it before a flip.
        services.cursorPosition = [this](int32_t& x, int32_t& y) {
            x = cursor.x;
            y = cursor.y;
            return true;
        };
        return services;
    }
};

// Works with two buffers that take turns, so what a cursor covered must be put back in the buffer
// where it was drawn. The arrow is 4 x 4 at (100, 50): pixel (103, 53) is its key pixel, and (104,
// 50) is the first one to its right.
TEST_F(CursorTest, CursorIsDrawnOverTheFrameAndRemovedWithTheSaveUnder)
{
    ASSERT_NE(layer->CursorImage(), nullptr);
    EXPECT_EQ(layer->GetCursorName(), "arrow.bmp");
    layer->Renderer()->Device()->SetKeepPresentedFrame(true);
    const uint32_t blue = 0x0000FF, white = 0xFFFFFF;

    FillScreen(0x001F); // frame 1 into one buffer
    layer->Flip();
    std::vector<uint32_t> f = Presented();
    EXPECT_PRED2(Near, f[50 * 800 + 100], white);
    EXPECT_PRED2(Near, f[53 * 800 + 103], blue) << "the key pixel of the cursor shows what is under it";
    EXPECT_PRED2(Near, f[50 * 800 + 104], blue);

    cursor = {200, 80};
    FillScreen(0x001F); // frame 2 into the other buffer
    layer->Flip();
    f = Presented();
    EXPECT_PRED2(Near, f[80 * 800 + 200], white);
    EXPECT_PRED2(Near, f[50 * 800 + 100], blue);

    // Frame 3 draws nothing: the buffer that showed frame 1 comes back without its cursor.
    cursor = {300, 300};
    layer->Flip();
    f = Presented();
    EXPECT_PRED2(Near, f[300 * 800 + 300], white);
    EXPECT_PRED2(Near, f[50 * 800 + 100], blue) << "the save-under put back what the first cursor covered";
    EXPECT_PRED2(Near, f[80 * 800 + 200], blue);
}

// The cursor covers columns 100 to 169 and rows 50 to 119. The third frame isn't repainted, so
// only the restore can remove the white. The points checked lie up to 69 pixels from the cursor's
// corner, so a restore of just a part near the corner would fail.
TEST_F(CursorTest, ACursorLargerThanTheSaveUnderLeavesNoTrail)
{
    WriteBmp(platform::JoinPath(dir, "cursor/big.bmp"), 70, 70, std::vector<uint32_t>(70 * 70, 0xFFFFFF));
    layer->SetCursor("big.bmp", false);
    ASSERT_NE(layer->CursorImage(), nullptr);
    layer->Renderer()->Device()->SetKeepPresentedFrame(true);
    FillScreen(0x001F);
    layer->Flip();
    cursor = {300, 300};
    FillScreen(0x001F);
    layer->Flip();
    cursor = {500, 100};
    layer->Flip();
    // The buffer of the first frame is back; every pixel the first cursor covered is restored.
    const std::vector<uint32_t> f = Presented();
    for (const auto& [x, y] : {std::pair{100, 50}, std::pair{163, 113}, std::pair{166, 116}, std::pair{169, 50}, std::pair{100, 119}})
        EXPECT_PRED2(Near, f[size_t(y) * 800 + size_t(x)], 0x0000FFu) << x << "," << y;
}

// Two flips leave saved pixels for both buffers. Hiding the cursor must drop both, or a later flip
// would put old pixels over a newer picture.
TEST_F(CursorTest, HiddenCursorForgetsWhatItSaved)
{
    layer->Flip();
    layer->Flip();
    EXPECT_NE(layer->SavedX(0), GxLayer3D3D::kNotSaved);
    layer->ShowCursor(false);
    EXPECT_EQ(layer->SavedX(0), GxLayer3D3D::kNotSaved);
    EXPECT_EQ(layer->SavedX(1), GxLayer3D3D::kNotSaved);
    layer->ShowCursor(true);
    layer->Renderer()->Device()->SetKeepPresentedFrame(true);
    FillScreen(0x001F);
    layer->Flip();
    // The restore after this flip had nothing saved for the other buffer.
    EXPECT_EQ(layer->SavedX(1), GxLayer3D3D::kNotSaved);
}

// The user value is 1 and the callback adds it up, so the total counts the calls: one change of
// cursor gives two. The counter is static because the lambda captures nothing, and is reset for
// repeated runs.
TEST_F(CursorTest, SetCursorLoadsFromTheCursorArchiveAndNotifiesTwice)
{
    static int notified = 0;
    notified = 0;
    layer->cursorChanged = [](uintptr_t user) { notified += static_cast<int>(user); };
    layer->cursorChangedUser = 1;
    layer->SetCursor("zoom.bmp", true);
    EXPECT_EQ(notified, 2);
    EXPECT_EQ(layer->CursorHotSpot().x, 7);
    EXPECT_EQ(layer->CursorHotSpot().y, 6);
    EXPECT_STREQ(layer->CursorShortName(), "zoom");
    ASSERT_NE(layer->CursorImage(), nullptr);
    EXPECT_EQ(layer->CursorImage()->width, 2);
    layer->SetCursor("ZOOM.BMP", true);
    EXPECT_EQ(notified, 2) << "the same name in other case does nothing";
    // A null name leaves the stored name as it was.
    layer->SetCursor(nullptr, true);
    EXPECT_EQ(layer->GetCursorName(), "zoom.bmp");

    struct Case {
        const char* name;
        int32_t x, y;
    };
    // The hot spot is chosen by file name alone, without loading an image. Unknown and null names
    // must reset it to (0, 0), or the previous cursor's offset would remain.
    const Case spots[] = {{"HourGlass.bmp", 8, 10}, {"scroll_dr.bmp", 13, 13}, {"rotate.bmp", 8, 12}, {"unknown.bmp", 0, 0}, {nullptr, 0, 0}};
    for (const Case& s : spots) {
        layer->SetCursorHotSpot(s.name);
        EXPECT_EQ(layer->CursorHotSpot().x, s.x) << (s.name ? s.name : "null");
        EXPECT_EQ(layer->CursorHotSpot().y, s.y) << (s.name ? s.name : "null");
    }
    // A cursor missing from the archive leaves no image and draws nothing.
    layer->SetCursor("hand.bmp", false);
    EXPECT_EQ(layer->CursorImage(), nullptr);
    layer->Flip();
}

TEST_F(CursorTest, JpegNamesComeFromTheArchiveAndBadOnesLeaveNothing)
{
    const std::string junk = "this is not a JPEG at all";
    ASSERT_TRUE(platform::WriteWholeFileAtomic(platform::JoinPath(dir, "shared/bad.jpg"), junk.data(), junk.size()));
    // Both spellings get the same contents, so the result doesn't depend on whether the file
    // system treats them as one file or two.
    ASSERT_TRUE(platform::WriteWholeFileAtomic(platform::JoinPath(dir, "shared/bad.JPG"), junk.data(), junk.size()));
    GxArchiveReader& archive = folders;
    // The layer loads through this same reader, so the archive selected here is where LoadImage
    // looks. The push and the matching pop bring back the earlier selection.
    archive.PushArchive();
    ASSERT_TRUE(archive.SelectArchive("shared"));
    EXPECT_EQ(layer->LoadImage("missing.jpg", kGxImageMemory, nullptr), nullptr);
    EXPECT_EQ(layer->LoadImage("bad.jpg", kGxImageMemory, nullptr), nullptr);
    GxImage3* keep = layer->CreateImage(2, 2, 16, kGxImageMemory, nullptr);
    uint8_t* before = keep->pixels;
    // The null result means that the load failed, not that the reused image was taken over: the
    // caller still owns keep and frees it at the end.
    EXPECT_EQ(layer->LoadImage("bad.jpg", kGxImageMemory, keep), nullptr);
    EXPECT_EQ(keep->pixels, before) << "a reused image is left as it was";
    EXPECT_EQ(keep->width, 2);
    // The test for ".jpg" is case-sensitive: this one is read as a bitmap, and refused.
    EXPECT_EQ(layer->LoadImage("bad.JPG", kGxImageMemory, nullptr), nullptr);
    archive.PopArchive();
    layer->FreeImage(keep);
}

TEST_F(CursorTest, FpsOverlayDrawsTheCountWithTheDigitGlyphs)
{
    // The fixture's layer was opened under the process clock. It is closed and a new one opened
    // after the manual clock is in place, so that frame counting starts at time 0.
    layer.reset();
    platform::ManualClock clock(0);
    platform::ScopedClock scoped(clock);
    layer = std::make_unique<GxLayer3D3D>(true);
    const DisplayChoice choice{0, 0, 1};
    ASSERT_TRUE(layer->Init(nullptr, true, &choice, Services()));
    layer->SetFpsOverlay(true);
    layer->Renderer()->Device()->SetKeepPresentedFrame(true);
    for (int64_t t : {100, 500, 1000}) {
        clock.Set(t);
        FillScreen(0);
        layer->Flip();
    }
    // Three flips have happened when the clock reaches 1000 ms, and the count is padded to four
    // digits. Another frame is flipped below so that the picture read carries this text.
    EXPECT_EQ(layer->FpsText(), "0003");
    FillScreen(0);
    layer->Flip();
    std::vector<uint32_t> f = Presented();
    // Glyphs are 9 pixels wide, so columns 4, 22, 31 and 40 fall in the middle of places one,
    // three, four and five, and row 7 is half way down. The glyph was written as 0x0000FF and is
    // expected as 0xFF0000 because presented frames have red in the high byte.
    EXPECT_PRED2(Near, f[7 * 800 + 4], 0xFF0000u);
    EXPECT_PRED2(Near, f[7 * 800 + 22], 0xFF0000u);
    EXPECT_PRED2(Near, f[7 * 800 + 31], 0x00FF00u);
    EXPECT_PRED2(Near, f[20 * 800 + 31], 0x000000u) << "glyphs are 15 rows high";
    EXPECT_PRED2(Near, f[7 * 800 + 40], 0x000000u) << "four digits only";
}

TEST(LayerFrame, FpsTextCountsFramesPerSecondAndFrameTimeIsTheRealDelta)
{
    platform::ManualClock clock(5000);
    platform::ScopedClock scoped(clock);
    GxLayer3D3D layer(true);
    const DisplayChoice choice{0, 0, 1};
    ASSERT_TRUE(layer.Init(nullptr, false, &choice, GxServices{}));
    // Spreads 59 flips evenly from 5000 to 5999 ms; the last is at 5000 + 58 * 999 / 58. The flip
    // at 6000 completes the second and is itself counted, which gives 60.
    for (int i = 0; i < 59; ++i) {
        clock.Set(5000 + i * 999 / 58);
        layer.Flip();
    }
    EXPECT_EQ(layer.FpsText(), "0") << "999 ms: no change yet";
    clock.Set(6000);
    layer.Flip();
    EXPECT_EQ(layer.FpsText(), "0060");
    clock.Advance(40);
    layer.Flip();
    // Frame time is in seconds and comes from the last two flips, so 40 ms give 0.040 whatever the
    // average rate was.
    EXPECT_DOUBLE_EQ(layer.Renderer()->frameTime, 0.040);
}

TEST(LayerFrame, TheServicesClockTimesTheFrames)
{
    // The layer gets a pointer to this clock. Declared before the layer, it is destroyed after it.
    platform::ManualClock mine(100);
    GxServices services;
    services.clock = &mine;
    GxLayer3D3D layer(true);
    const DisplayChoice choice{0, 0, 1};
    ASSERT_TRUE(layer.Init(nullptr, false, &choice, services));
    layer.Flip();
    mine.Advance(25);
    layer.Flip();
    EXPECT_DOUBLE_EQ(layer.Renderer()->frameTime, 0.025) << "the process clock runs on; the services' clock is the one read";
    mine.Advance(1000);
    layer.Flip();
    // The flips at 100, 125 and 1125 ms make three, and the last is the first to come at least
    // 1000 ms after opening.
    EXPECT_EQ(layer.FpsText(), "0003");
}

TEST(LayerStart, SetScreenSizeBeforeInitChangesNothing)
{
    gxtest::FakeConfig c;
    c.scripted = true;
    gxtest::ScopedFake fake(c);
    GxLayer3D3D layer(true);
    EXPECT_TRUE(layer.SetScreenSize(1024, 768));
    EXPECT_EQ(layer.ScreenWidth(), 0);
}

// Mode 99 isn't in the list, so the first attempt fails and mode 1 is opened. The callback
// receives the choice that replaced the configured one, and the first attempt's message stays in
// LastError although the call succeeds.
TEST(LayerStart, FailedConfiguredModeFallsBackToMode1)
{
    GxLayer3D3D layer(true);
    std::vector<DisplayChoice> written;
    const DisplayChoice configured{0, 0, 99};
    ASSERT_TRUE(OpenDisplay(layer, nullptr, false, configured, GxServices{}, [&](const DisplayChoice& c) { written.push_back(c); }));
    EXPECT_STREQ(layer.LastError(), "Context Create Error : -2147467259\n");
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0].adapter, 0);
    EXPECT_EQ(written[0].device, 0);
    EXPECT_EQ(written[0].mode, 1);
    EXPECT_EQ(layer.ScreenWidth(), 800);
    EXPECT_EQ(layer.ScreenHeight(), 600);
}

// Here the fallback fails as well, yet the choice is still handed to the callback once. An
// unopened layer returns null from LockScreen, unlike a minimised one, which returns a record
// without pixels; Flip still answers true.
TEST(LayerStart, WithoutOpenGLTheLayerReportsAndStaysClosed)
{
    gxtest::ScopedFake none(gxtest::FakeConfig{}, true);
    GxLayer3D3D layer(true);
    int written = 0;
    EXPECT_FALSE(OpenDisplay(layer, nullptr, false, DisplayChoice{}, GxServices{}, [&](const DisplayChoice&) { ++written; }));
    EXPECT_EQ(written, 1);
    EXPECT_STREQ(layer.LastError(), "Context Create Error : -2147467259\n");
    EXPECT_FALSE(layer.Initialised());
    EXPECT_EQ(layer.LockScreen(), nullptr);
    EXPECT_TRUE(layer.Flip());
}

// A display in X1R5G5B5: the other 16-bit pixel mode and its key.
TEST(LayerMode555, KeyPaletteAndPackingFollowTheScreen)
{
    gxtest::FakeConfig c;
    c.desktop = {1024, 768, 60, FMT_X1R5G5B5};
    c.modes = {{640, 480, 60, FMT_X1R5G5B5}, {800, 600, 60, FMT_X1R5G5B5}};
    gxtest::ScopedFake fake(c);
    GxLayer3D3D layer(false);
    const DisplayChoice choice{0, 0, 1};
    ASSERT_TRUE(layer.Init(nullptr, false, &choice, GxServices{})) << layer.LastError();
    EXPECT_EQ(layer.PixelMode(), kPixelMode555);
    // With five bits a channel, red starts at bit 10: 31 << 10 plus 31 gives 0x7C1F.
    EXPECT_EQ(layer.ColourKey(), 0x7C1F);

    GxImage3* src = layer.CreateImage(2, 1, 16, kGxImageMemory, nullptr);
    GxImage3* dst = layer.CreateImage(2, 1, 16, kGxImageMemory, nullptr);
    Put(src, 0, 0, 0x7C1F);
    Put(src, 1, 0, 0xF81F); // the other mode's key is an ordinary colour here
    Fill(dst, 0x1111);
    layer.DrawImageTo(src, 0, 0, dst, 0, 0, true);
    EXPECT_EQ(At(dst, 0, 0), 0x1111);
    EXPECT_EQ(At(dst, 1, 0), 0xF81F);

    GxImage3* indexed = layer.CreateImage(1, 1, 8, kGxImageMemory, nullptr);
    const uint8_t white[4] = {255, 255, 255, 0};
    // The count of 1 matters: the array holds a single entry of four bytes, while a count of 0
    // would convert 256 entries and read far past it.
    layer.SetPalette(indexed, white, 1);
    EXPECT_EQ(indexed->palette[0], 0x7FFF);
    uint8_t back[1024];
    layer.GetPalette(indexed, back);
    EXPECT_EQ(back[0], 248);
    // Green has five bits in this mode, so it returns as 248 and not as the 252 of 565.
    EXPECT_EQ(back[1], 248);
    EXPECT_EQ(back[2], 248);
    layer.SetColor(0x0000FF);
    EXPECT_EQ(GxPixelMode(), kPixelMode555);
    GxImage3* screen = layer.LockScreen();
    layer.DrawPoint(screen, 3, 3);
    EXPECT_EQ(At(screen, 3, 3), 0x7C00) << "red packs as 555";
    layer.UnlockScreen();
    for (GxImage3* i : {src, dst, indexed})
        layer.FreeImage(i);
}

} // namespace

// For a 16-bit row one pixel wide, two bytes are padded to four, and dividing the pitch by the
// width would suggest 32 bits. The cases therefore use small sizes in 16-bit and 32-bit formats.
TEST_F(LayerTest, LockedTexturesTakeTheirDepthFromTheFormatNotTheRowPadding)
{
    // Narrow textures have rows padded to four bytes; the depth must still be the format's.
    const struct {
        uint32_t flags;
        int32_t sizeIndex;
        int32_t bits;
    } cases[] = {{0x80, 1, 16}, {0x80, 2, 16}, {0x100, 1, 16}, {0x40 | 0x4, 1, 32}, {0x80, 4, 16}};
    for (const auto& c : cases) {
        GxImage3 image;
        // The record is built on the stack without CreateImage, so its kind and renderer are set
        // by hand before the lock. It is released with Destroy, not FreeImage, as the record
        // itself isn't on the heap.
        image.kind = kGxImageTexture;
        image.renderer = layer.Renderer();
        // Flags and size are both part of the name, so each case asks for a texture of its own and
        // doesn't meet one made with other settings.
        const std::string name = "narrow" + std::to_string(c.flags) + "_" + std::to_string(c.sizeIndex);
        image.texture = layer.Renderer()->GetEmptyTexture(name.c_str(), c.flags, c.sizeIndex);
        ASSERT_NE(image.texture, nullptr);
        ASSERT_TRUE(image.Lock()) << c.flags;
        EXPECT_EQ(image.bitsPerPixel, c.bits) << c.flags << " side " << image.width;
        EXPECT_GE(static_cast<int64_t>(image.pitch), int64_t(image.width) * c.bits / 8);
        image.Destroy();
    }
}
