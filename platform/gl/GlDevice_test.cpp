// The OpenGL device through the off-screen video driver: adapters, modes, the CPU-side back
// buffer, rectangle copies, textures and the presented picture.
#include "platform/gl/D3D8.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <vector>

using namespace platform::gl;

namespace {

// Deleter for std::unique_ptr that drops one reference instead of calling delete. Taking the
// RefCounted base lets the same type hold surfaces, textures and both kinds of buffer. It is
// needed because a fatal assertion returns from the test at once, and the reference must still be
// given back.
struct Released {
    void operator()(RefCounted* r) const
    {
        if (r)
            r->Release();
    }
};

// Every test gets its own Direct3D object from SetUp, and a device only once it calls MakeDevice.
// Both are held as raw counted pointers that TearDown releases, so a test must not release them
// itself unless it also sets the member to null.
class GlDeviceTest : public testing::Test {
protected:
    void SetUp() override
    {
        d3d = Direct3DCreate8(D3D_SDK_VERSION);
        ASSERT_NE(d3d, nullptr) << "OpenGL must start with the off-screen driver";
    }
    // googletest runs this even when SetUp failed fatally or a test stopped before making a
    // device, hence the null checks. The device goes first because the Direct3D object created it.
    void TearDown() override
    {
        if (device)
            device->Release();
        if (d3d)
            d3d->Release();
    }
    // Creates a windowed device and stores it in the fixture, which keeps ownership; the returned
    // pointer is only for the caller's null check. The member is overwritten without a release, so
    // a test that wants a second device must release the first and clear the pointer beforehand.
    Device* MakeDevice(uint32_t w, uint32_t h, Format f = FMT_R5G6B5)
    {
        PresentParameters pp;
        pp.backBufferWidth = w;
        pp.backBufferHeight = h;
        pp.backBufferFormat = f;
        pp.windowed = true;
        // EXPECT is used because the ASSERT macros return without a value and cannot compile in a
        // function that returns a pointer. Callers therefore assert on the result themselves.
        EXPECT_EQ(d3d->CreateDevice(0, DEVTYPE_HAL, nullptr, CREATE_SOFTWARE_VERTEXPROCESSING | CREATE_FPU_PRESERVE, &pp, &device), D3D_OK);
        return device;
    }
    Direct3D* d3d = nullptr;
    Device* device = nullptr;
};

TEST_F(GlDeviceTest, OffersTheClassicSixteenBitModesAndA16BitDesktop)
{
    ASSERT_EQ(d3d->GetAdapterCount(), 1u);
    AdapterIdentifier id;
    ASSERT_EQ(d3d->GetAdapterIdentifier(0, 0, &id), D3D_OK);
    EXPECT_GT(std::strlen(id.description), 0u);
    // The order counts as well as the contents: entry i must be what EnumAdapterModes gives for
    // mode index i.
    const uint32_t expected[][2] = {{640, 480}, {800, 600}, {1024, 768}, {1280, 1024}, {1600, 1200}};
    ASSERT_EQ(d3d->GetAdapterModeCount(0), 5u);
    for (uint32_t i = 0; i < 5; ++i) {
        DisplayMode m;
        ASSERT_EQ(d3d->EnumAdapterModes(0, i, &m), D3D_OK);
        EXPECT_EQ(m.width, expected[i][0]);
        EXPECT_EQ(m.height, expected[i][1]);
        EXPECT_EQ(m.format, FMT_R5G6B5);
    }
    DisplayMode m;
    // With five modes the valid indices are 0 to 4, so 5 is the first one that must be refused.
    EXPECT_EQ(d3d->EnumAdapterModes(0, 5, &m), D3DERR_INVALIDCALL);
    ASSERT_EQ(d3d->GetAdapterDisplayMode(0, &m), D3D_OK);
    EXPECT_EQ(m.format, FMT_R5G6B5);
    Caps caps;
    EXPECT_EQ(d3d->GetDeviceCaps(0, DEVTYPE_REF, &caps), D3DERR_NOTAVAILABLE);
    ASSERT_EQ(d3d->GetDeviceCaps(0, DEVTYPE_HAL, &caps), D3D_OK);
    EXPECT_TRUE(caps.caps2 & CAPS2_CANRENDERWINDOWED);
    // Depth formats and texture formats are each probed with one that is accepted and one that is
    // not. The refusals only require something other than D3D_OK, so the exact error code is left
    // open here.
    EXPECT_EQ(d3d->CheckDeviceFormat(0, DEVTYPE_HAL, FMT_R5G6B5, USAGE_DEPTHSTENCIL, RTYPE_SURFACE, FMT_D16), D3D_OK);
    EXPECT_NE(d3d->CheckDeviceFormat(0, DEVTYPE_HAL, FMT_R5G6B5, USAGE_DEPTHSTENCIL, RTYPE_SURFACE, FMT_D15S1), D3D_OK);
    EXPECT_EQ(d3d->CheckDeviceFormat(0, DEVTYPE_HAL, FMT_R5G6B5, 0, RTYPE_TEXTURE, FMT_A8R8G8B8), D3D_OK);
    EXPECT_NE(d3d->CheckDeviceFormat(0, DEVTYPE_HAL, FMT_R5G6B5, 0, RTYPE_TEXTURE, FMT_P8), D3D_OK);
}

TEST_F(GlDeviceTest, PresentShowsTheSixteenBitBackBuffer)
{
    ASSERT_NE(MakeDevice(800, 600), nullptr);
    Surface* bb = nullptr;
    ASSERT_EQ(device->GetBackBuffer(0, &bb), D3D_OK);
    std::unique_ptr<Surface, Released> hold(bb);
    EXPECT_EQ(bb->GetDesc().width, 800u);
    EXPECT_EQ(bb->GetDesc().format, FMT_R5G6B5);

    LockedRect lr;
    ASSERT_EQ(bb->LockRect(&lr, nullptr, LOCK_NOSYSLOCK), D3D_OK);
    // The failing call gets the same LockedRect as the good one, and the loop below writes through
    // it. A refused lock must therefore leave the earlier pointer and pitch untouched.
    EXPECT_EQ(bb->LockRect(&lr, nullptr, 0), D3DERR_INVALIDCALL) << "a second lock fails";
    // Left half pure red, right half pure blue, one green row at y = 300.
    for (int y = 0; y < 600; ++y) {
        // The pitch counts bytes, so the row address is worked out on a byte pointer and cast to
        // 16-bit pixels only afterwards.
        uint16_t* row = reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(lr.bits) + y * lr.pitch);
        for (int x = 0; x < 800; ++x)
            row[x] = y == 300 ? 0x07E0 : (x < 400 ? 0xF800 : 0x001F);
    }
    ASSERT_EQ(bb->UnlockRect(), D3D_OK);
    // Keeping the frame has to be switched on before Present, as GetPresentedFrame reads back what
    // that call showed.
    device->SetKeepPresentedFrame(true);
    ASSERT_EQ(device->Present(), D3D_OK);

    std::vector<uint32_t> frame;
    int w = 0, h = 0;
    ASSERT_TRUE(device->GetPresentedFrame(frame, w, h));
    ASSERT_EQ(w, 800);
    ASSERT_EQ(h, 600);
    // Compares the three colour bytes separately and allows each to be off by up to 8, which
    // leaves room for how five or six bits are widened to eight. For example 0xF8 against 0xFF
    // differs by 7 and passes. The top byte is not compared.
    auto near = [](uint32_t got, uint32_t want) {
        for (int s = 0; s < 24; s += 8)
            if (std::abs(int((got >> s) & 0xFF) - int((want >> s) & 0xFF)) > 8)
                return false;
        return true;
    };
    EXPECT_TRUE(near(frame[10 * 800 + 10], 0xFF0000)) << std::hex << frame[10 * 800 + 10];
    EXPECT_TRUE(near(frame[10 * 800 + 790], 0x0000FF)) << std::hex << frame[10 * 800 + 790];
    // The green row also catches an upside-down picture: flipping 600 rows would move row 300 to
    // row 299, and this pixel would then be red.
    EXPECT_TRUE(near(frame[300 * 800 + 100], 0x00FF00)) << "row 0 of the image is the top row of the window";
    EXPECT_TRUE(near(frame[599 * 800 + 100], 0xFF0000));
}

TEST_F(GlDeviceTest, EachPresentShowsItsOwnFrameAcrossAResetToAnotherSize)
{
    ASSERT_NE(MakeDevice(16, 16), nullptr);
    device->SetKeepPresentedFrame(true);
    // Fills the whole back buffer with one value, presents it and returns the presented frame.
    auto show = [&](uint32_t value) {
        Surface* bb = nullptr;
        EXPECT_EQ(device->GetBackBuffer(0, &bb), D3D_OK);
        // The reference ends with each call of the lambda, so the test holds no back buffer when
        // the next step calls Reset.
        std::unique_ptr<Surface, Released> hold(bb);
        const SurfaceDesc d = bb->GetDesc();
        const uint32_t bpp = BytesPerPixel(d.format);
        LockedRect lr;
        EXPECT_EQ(bb->LockRect(&lr, nullptr, 0), D3D_OK);
        // Copies the low bpp bytes of the value into each pixel, which relies on a little-endian
        // machine: 0xF800 at two bytes per pixel is stored as 00 F8. Filling every pixel matters
        // because Present swaps buffers, and older contents could otherwise show through.
        for (uint32_t y = 0; y < d.height; ++y)
            for (uint32_t x = 0; x < d.width; ++x)
                std::memcpy(static_cast<uint8_t*>(lr.bits) + y * static_cast<uint32_t>(lr.pitch) + x * bpp, &value, bpp);
        bb->UnlockRect();
        EXPECT_EQ(device->Present(), D3D_OK);
        std::vector<uint32_t> frame;
        int w = 0, h = 0;
        EXPECT_TRUE(device->GetPresentedFrame(frame, w, h));
        return frame;
    };
    // The value is a raw pixel in the step's own back buffer format, while shown is the expected
    // result as 0xRRGGBB. So 0x7C00, the five red bits of X1R5G5B5, must come out as 0xFF0000.
    struct Step {
        uint32_t width, height;
        Format format;
        uint32_t value, shown;
    };
    // Same size twice (the picture is replaced, not kept), then smaller, deeper, and back.
    const Step steps[] = {{16, 16, FMT_R5G6B5, 0xF800, 0xFF0000}, {16, 16, FMT_R5G6B5, 0x001F, 0x0000FF},
                          {8, 8, FMT_X8R8G8B8, 0x0000FF, 0x0000FF},   {16, 16, FMT_X1R5G5B5, 0x7C00, 0xFF0000},
                          {16, 16, FMT_X1R5G5B5, 0x03E0, 0x00FF00}};
    for (size_t i = 0; i < std::size(steps); ++i) {
        const Step& s = steps[i];
        PresentParameters pp;
        pp.backBufferWidth = s.width;
        pp.backBufferHeight = s.height;
        pp.backBufferFormat = s.format;
        pp.windowed = true;
        ASSERT_EQ(device->Reset(&pp), D3D_OK);
        const std::vector<uint32_t> frame = show(s.value);
        // The count stays 16 x 16 = 256 even for the 8 x 8 step, so the presented frame does not
        // shrink with the back buffer; the small picture has to be stretched over all of it.
        ASSERT_EQ(frame.size(), 256u);
        for (size_t p = 0; p < frame.size(); ++p)
            ASSERT_EQ(frame[p], s.shown) << "step " << i << " pixel " << p;
    }
}

// Two pixel buffers take turns behind one Surface object. 0x1111 is painted and presented, then
// 0x2222 is painted into the other buffer and presented, which brings 0x1111 back; one more
// present brings back 0x2222.
TEST_F(GlDeviceTest, PresentFlipsSoTheBackBufferHoldsTheFrameBefore)
{
    ASSERT_NE(MakeDevice(16, 16), nullptr);
    Surface* bb = nullptr;
    ASSERT_EQ(device->GetBackBuffer(0, &bb), D3D_OK);
    std::unique_ptr<Surface, Released> hold(bb);
    // Bits() is asked for again on each read because Present may change the address behind the
    // surface; a pointer kept from before would show the wrong buffer.
    auto first = [&]() { return reinterpret_cast<const uint16_t*>(bb->Bits())[0]; };
    auto paint = [&](uint16_t v) {
        LockedRect lr;
        ASSERT_EQ(bb->LockRect(&lr, nullptr, 0), D3D_OK);
        static_cast<uint16_t*>(lr.bits)[0] = v;
        bb->UnlockRect();
    };
    paint(0x1111);
    ASSERT_EQ(device->Present(), D3D_OK);
    paint(0x2222);
    ASSERT_EQ(device->Present(), D3D_OK);
    EXPECT_EQ(first(), 0x1111) << "the buffer shown two presents ago comes back";
    ASSERT_EQ(device->Present(), D3D_OK);
    EXPECT_EQ(first(), 0x2222);
    // Here the lock is deliberately held across Present. The caller still has lr.bits in hand, so
    // the surface must not move to other memory until it is unlocked.
    LockedRect lr;
    ASSERT_EQ(bb->LockRect(&lr, nullptr, 0), D3D_OK);
    ASSERT_EQ(device->Present(), D3D_OK);
    EXPECT_EQ(lr.bits, bb->Bits()) << "a locked back buffer keeps its pixels where the lock points";
    bb->UnlockRect();
}

TEST_F(GlDeviceTest, ClearFillsTheBackBufferInItsFormat)
{
    ASSERT_NE(MakeDevice(64, 32, FMT_X1R5G5B5), nullptr);
    ASSERT_EQ(device->Clear(CLEAR_TARGET | CLEAR_ZBUFFER, 0xFF00FF00, 1.0f, 0), D3D_OK);
    Surface* bb = nullptr;
    ASSERT_EQ(device->GetBackBuffer(0, &bb), D3D_OK);
    std::unique_ptr<Surface, Released> hold(bb);
    // The clear colour arrives as 8-bit ARGB and is packed to the buffer's format: green 0xFF
    // keeps its top five bits, 31, and 31 << 5 is 0x03E0. In R5G6B5 the same colour would be
    // 0x07E0.
    EXPECT_EQ(reinterpret_cast<const uint16_t*>(bb->Bits())[5], 0x03E0);
}

TEST_F(GlDeviceTest, ClearStaysInsideTheViewport)
{
    ASSERT_NE(MakeDevice(64, 32), nullptr);
    Surface* bb = nullptr;
    ASSERT_EQ(device->GetBackBuffer(0, &bb), D3D_OK);
    std::unique_ptr<Surface, Released> hold(bb);
    auto at = [&](int x, int y) { return reinterpret_cast<const uint16_t*>(bb->Bits() + y * bb->Pitch())[x]; };
    // Done before any viewport is set, this paints the blue background that later shows which
    // pixels the smaller clears left alone.
    ASSERT_EQ(device->Clear(CLEAR_TARGET, 0xFF0000FF, 1.0f, 0), D3D_OK);

    ASSERT_EQ(device->SetViewport({10, 4, 20, 8, 0.0f, 1.0f}), D3D_OK);
    ASSERT_EQ(device->Clear(CLEAR_TARGET, 0xFFFF0000, 1.0f, 0), D3D_OK);
    // The viewport at 10,4 with size 20 x 8 covers x 10 to 29 and y 4 to 11. The first two cases
    // are its opposite corners, and the other four lie one pixel outside the left, right, top and
    // bottom edges.
    struct Case {
        int x, y;
        uint16_t want;
    } cases[] = {{10, 4, 0xF800}, {29, 11, 0xF800}, {9, 4, 0x001F}, {30, 11, 0x001F}, {10, 3, 0x001F}, {10, 12, 0x001F}};
    for (const Case& c : cases)
        EXPECT_EQ(at(c.x, c.y), c.want) << c.x << "," << c.y;

    // A viewport reaching past the buffer clears up to its edge and no further.
    ASSERT_EQ(device->SetViewport({60, 30, 0xFFFFFFF0u, 0xFFFFFFF0u, 0.0f, 1.0f}), D3D_OK);
    // The far edge must be limited without a 32-bit overflow: 60 + 0xFFFFFFF0 wraps to 44, which
    // lies left of the start, and a clear based on that sum would miss pixel 63,31.
    ASSERT_EQ(device->Clear(CLEAR_TARGET, 0xFF00FF00, 1.0f, 0), D3D_OK);
    EXPECT_EQ(at(63, 31), 0x07E0);
    EXPECT_EQ(at(59, 31), 0x001F);
}

TEST_F(GlDeviceTest, CopyRectsCopiesInsideAndRefusesWhatLeavesASurface)
{
    ASSERT_NE(MakeDevice(32, 32), nullptr);
    Surface* a = Surface::Create(8, 8, FMT_R5G6B5);
    Surface* b = Surface::Create(8, 8, FMT_R5G6B5);
    Surface* c = Surface::Create(8, 8, FMT_X1R5G5B5);
    std::unique_ptr<Surface, Released> ha(a), hb(b), hc(c);
    // Each pixel holds y * 8 + x, so a copied value tells which source pixel it came from.
    for (int i = 0; i < 64; ++i)
        reinterpret_cast<uint16_t*>(a->Bits() + (i / 8) * a->Pitch())[i % 8] = static_cast<uint16_t>(i);
    // Right and bottom are exclusive, so this is 3 x 2 pixels. Placed at 4,6 it fills x 4 to 6 and
    // y 6 to 7, ending exactly on the last row of the destination.
    Rect r{2, 3, 5, 5};
    Point p{4, 6};
    ASSERT_EQ(device->CopyRects(a, &r, 1, b, &p), D3D_OK);
    auto at = [](Surface* s, int x, int y) { return reinterpret_cast<const uint16_t*>(s->Bits() + y * s->Pitch())[x]; };
    // Source pixel 2,3 holds 26 and lands at 4,6; source pixel 4,4 holds 36 and lands at 6,7. The
    // pixel just left of the copy must still be zero, as a new surface starts out.
    EXPECT_EQ(at(b, 4, 6), 3 * 8 + 2);
    EXPECT_EQ(at(b, 6, 7), 4 * 8 + 4);
    EXPECT_EQ(at(b, 3, 6), 0);

    struct Bad {
        const char* what;
        Rect r;
        Point p;
        Surface* dst;
    };
    // Each entry breaks one rule of the copy. The extreme ones aim at the arithmetic: INT32_MAX +
    // 2 does not fit in 32 bits, and the width INT32_MAX - INT32_MIN would wrap to -1, so bounds
    // checks on plain 32-bit sums could be fooled.
    const Bad bad[] = {
        {"past the destination", {0, 0, 4, 4}, {6, 6}, b},
        {"past the source", {6, 6, 9, 9}, {0, 0}, b},
        {"negative point", {0, 0, 2, 2}, {-1, 0}, b},
        {"point at the far end of the range", {0, 0, 2, 2}, {INT32_MAX, INT32_MAX}, b},
        {"rectangle from the far end", {INT32_MIN, 0, INT32_MAX, 2}, {0, 0}, b},
        {"empty rectangle", {3, 3, 3, 5}, {0, 0}, b},
        {"other format", {0, 0, 2, 2}, {0, 0}, c},
    };
    for (const Bad& x : bad) {
        SCOPED_TRACE(x.what);
        EXPECT_EQ(device->CopyRects(a, &x.r, 1, x.dst, &x.p), D3DERR_INVALIDCALL);
    }
    // The rectangle and point are the ones that were copied successfully above, which leaves the
    // lock on the destination as the only reason to refuse.
    LockedRect lr;
    ASSERT_EQ(b->LockRect(&lr, nullptr, 0), D3D_OK);
    EXPECT_EQ(device->CopyRects(a, &r, 1, b, &p), D3DERR_INVALIDCALL) << "locked surfaces are not copied";
    b->UnlockRect();
}

TEST(GlTexture, ChainsHalveToOnePixelAndLockLevels)
{
    Texture* t = Texture::Create(256, 64, 0, FMT_A8R8G8B8);
    ASSERT_NE(t, nullptr);
    std::unique_ptr<Texture, Released> hold(t);
    // A level count of 0 asks for the full chain. The width goes 256, 128, 64 and so on down to 1,
    // which is nine levels; the height reaches 1 at level 6 and stays there instead of falling to
    // 0.
    EXPECT_EQ(t->GetLevelCount(), 9u);
    SurfaceDesc d;
    ASSERT_EQ(t->GetLevelDesc(8, &d), D3D_OK);
    EXPECT_EQ(d.width, 1u);
    EXPECT_EQ(d.height, 1u);
    EXPECT_EQ(t->GetLevelDesc(9, &d), D3DERR_INVALIDCALL);
    LockedRect lr;
    ASSERT_EQ(t->LockRect(0, &lr, nullptr, 0), D3D_OK);
    // The pitch is in bytes: 256 pixels of 4 bytes each.
    EXPECT_EQ(lr.pitch, 1024);
    EXPECT_EQ(t->UnlockRect(0), D3D_OK);
    // An unlock must match a lock, so the second one is an error and not a silent success.
    EXPECT_EQ(t->UnlockRect(0), D3DERR_INVALIDCALL);
    Texture* one = Texture::Create(16, 16, 1, FMT_R5G6B5);
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(one->GetLevelCount(), 1u);
    one->Release();
    // Create reports bad arguments by returning null: a zero side, an unknown format, and a width
    // of 1048576.
    EXPECT_EQ(Texture::Create(0, 16, 1, FMT_R5G6B5), nullptr);
    EXPECT_EQ(Texture::Create(16, 16, 1, FMT_UNKNOWN), nullptr);
    EXPECT_EQ(Texture::Create(1u << 20, 16, 1, FMT_R5G6B5), nullptr);
}

TEST(GlBuffer, LocksOneRangeAtATimeInsideTheBuffer)
{
    VertexBuffer* v = VertexBuffer::Create(64, FVF_XYZ);
    ASSERT_NE(v, nullptr);
    std::unique_ptr<VertexBuffer, Released> hold(v);
    uint8_t* p = nullptr;
    // A size of 0 means everything from the offset to the end, so 60+0 locks the last four bytes,
    // while 64+0 is refused because nothing is left there. The last case guards the range check
    // against overflow, since 1 + 0xFFFFFFFF wraps to 0 and would look as if it fits.
    struct Case {
        uint32_t offset, size;
        bool ok;
    } cases[] = {{0, 0, true}, {0, 64, true}, {60, 4, true}, {60, 0, true}, {60, 5, false}, {64, 0, false}, {65, 0, false}, {1, 0xFFFFFFFFu, false}};
    for (const Case& c : cases) {
        EXPECT_EQ(v->Lock(c.offset, c.size, &p, 0) == D3D_OK, c.ok) << c.offset << "+" << c.size;
        if (c.ok) {
            EXPECT_EQ(p, v->Data() + c.offset);
            // The second lock asks for a valid range, so only the lock already held can make it
            // fail. The Unlock that follows is needed before the next case can lock.
            EXPECT_EQ(v->Lock(0, 0, &p, 0), D3DERR_INVALIDCALL) << "a second lock fails";
            EXPECT_EQ(v->Unlock(), D3D_OK);
        }
    }
    // Every successful lock in the loop has been paired with an unlock, so none is outstanding
    // here.
    EXPECT_EQ(v->Unlock(), D3DERR_INVALIDCALL);
    EXPECT_EQ(VertexBuffer::Create(0, FVF_XYZ), nullptr);
    EXPECT_EQ(IndexBuffer::Create(64, static_cast<Format>(102)), nullptr) << "32-bit indices are not kept";
    EXPECT_EQ(IndexBuffer::Create(0xFFFFFFFFu, FMT_INDEX16), nullptr);
}

TEST(GlBuffer, StreamDrawsAreCheckedAgainstTheBuffers)
{
    // Ten 12-byte vertices; indices 7, 8, 9, 2, 3, 4 of which the draws take a range.
    VertexBuffer* v = VertexBuffer::Create(120, FVF_XYZ);
    IndexBuffer* i = IndexBuffer::Create(12, FMT_INDEX16);
    ASSERT_TRUE(v && i);
    std::unique_ptr<VertexBuffer, Released> hv(v);
    std::unique_ptr<IndexBuffer, Released> hi(i);
    uint8_t* p = nullptr;
    ASSERT_EQ(i->Lock(0, 0, &p, 0), D3D_OK);
    // The 16-bit indices are written out byte by byte, low byte first.
    const uint8_t bytes[12] = {7, 0, 8, 0, 9, 0, 2, 0, 3, 0, 4, 0};
    std::memcpy(p, bytes, sizeof bytes);
    i->Unlock();
    // On success the vertices start at base + minIndex and each index is rewritten relative to
    // minIndex. With base 5 and minIndex 2, indices 2, 3, 4 become 0, 1, 2 counted from vertex 7.
    // Draws without indices use minIndex as their first vertex and leave the list empty.
    struct Case {
        const char* what;
        const IndexBuffer* indices;
        uint32_t base, minIndex, count, start, primitives;
        HRESULT result;
        uint32_t firstVertex;
        std::vector<uint16_t> rebased;
    };
    // The refusals are all near misses. Range 3 to 9 excludes index 2, and range 2 to 8 excludes
    // index 9. Base 2 + 7 + 3 vertices gives 12 where ten exist, and start 3 plus six indices
    // needs nine of six. Unindexed, two triangles from vertex 4 end exactly at 10, but from vertex
    // 5 they need 11.
    const Case cases[] = {
        {"first triangle", i, 0, 7, 3, 0, 1, D3D_OK, 7, {0, 1, 2}},
        {"second triangle with a base vertex", i, 5, 2, 3, 3, 1, D3D_OK, 7, {0, 1, 2}},
        {"both", i, 0, 2, 8, 0, 2, D3D_OK, 2, {5, 6, 7, 0, 1, 2}},
        {"an index below the range", i, 0, 3, 7, 0, 2, D3DERR_INVALIDCALL, 0, {}},
        {"an index past the range", i, 0, 2, 7, 0, 2, D3DERR_INVALIDCALL, 0, {}},
        {"a range past the vertices", i, 2, 7, 3, 0, 1, D3DERR_INVALIDCALL, 0, {}},
        {"indices past the buffer", i, 0, 2, 8, 3, 2, D3DERR_INVALIDCALL, 0, {}},
        {"no vertices in the range", i, 0, 7, 0, 0, 1, D3DERR_INVALIDCALL, 0, {}},
        {"unindexed from vertex 4", nullptr, 0, 4, 0, 0, 2, D3D_OK, 4, {}},
        {"unindexed past the end", nullptr, 0, 5, 0, 0, 2, D3DERR_INVALIDCALL, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StreamDraw d;
        ASSERT_EQ(ResolveStreamDraw(v, 12, c.indices, c.base, PT_TRIANGLELIST, c.minIndex, c.count, c.start, c.primitives, &d), c.result);
        if (c.result != D3D_OK)
            continue;
        EXPECT_EQ(d.vertices, v->Data() + 12 * c.firstVertex);
        EXPECT_EQ(d.indices, c.rebased);
    }
    StreamDraw d;
    // Both lock checks repeat the "first triangle" draw that succeeded above, so the lock alone
    // causes the refusal. The index buffer is locked for only two bytes, which shows that a
    // partial lock blocks the draw too.
    ASSERT_EQ(v->Lock(0, 0, &p, 0), D3D_OK);
    EXPECT_EQ(ResolveStreamDraw(v, 12, i, 0, PT_TRIANGLELIST, 7, 3, 0, 1, &d), D3DERR_INVALIDCALL) << "a locked buffer draws nothing";
    v->Unlock();
    ASSERT_EQ(i->Lock(0, 2, &p, 0), D3D_OK);
    EXPECT_EQ(ResolveStreamDraw(v, 12, i, 0, PT_TRIANGLELIST, 7, 3, 0, 1, &d), D3DERR_INVALIDCALL);
    i->Unlock();
    EXPECT_EQ(ResolveStreamDraw(v, 0, nullptr, 0, PT_POINTLIST, 0, 0, 0, 1, &d), D3DERR_INVALIDCALL) << "no stride";
    EXPECT_EQ(ResolveStreamDraw(nullptr, 12, nullptr, 0, PT_POINTLIST, 0, 0, 0, 1, &d), D3DERR_INVALIDCALL) << "no stream";
}

TEST_F(GlDeviceTest, DrawsFromVertexAndIndexBuffersIntoTheBackBuffer)
{
    ASSERT_NE(MakeDevice(16, 16, FMT_X8R8G8B8), nullptr);
    // The member order has to match the vertex format below: four floats of position, then the
    // packed colour. Its size is also the stride given to SetStreamSource.
    struct ScreenVertex {
        float x, y, z, rhw;
        uint32_t diffuse;
    };
    // Positions are already in screen pixels. Direct3D 8 puts pixel centres on whole numbers, so
    // edges at -0.5, 7.5 and 15.5 fall between pixels: the left quad covers columns 0 to 7 and the
    // right one 8 to 15.
    constexpr uint32_t kFormat = FVF_XYZRHW | FVF_DIFFUSE;
    // A red quad on the left half and a green one on the right, four vertices each.
    const ScreenVertex quads[8] = {{-0.5f, -0.5f, 0.5f, 1, 0xFFFF0000}, {7.5f, -0.5f, 0.5f, 1, 0xFFFF0000}, {-0.5f, 15.5f, 0.5f, 1, 0xFFFF0000},
                                   {7.5f, 15.5f, 0.5f, 1, 0xFFFF0000},  {7.5f, -0.5f, 0.5f, 1, 0xFF00FF00}, {15.5f, -0.5f, 0.5f, 1, 0xFF00FF00},
                                   {7.5f, 15.5f, 0.5f, 1, 0xFF00FF00},  {15.5f, 15.5f, 0.5f, 1, 0xFF00FF00}};
    // The corners run top left, top right, bottom left, bottom right. These indices split them
    // into two triangles, and the same order also works directly as a strip.
    const uint16_t quad[6] = {0, 1, 2, 2, 1, 3};
    VertexBuffer* v = nullptr;
    IndexBuffer* i = nullptr;
    ASSERT_EQ(device->CreateVertexBuffer(sizeof quads, USAGE_WRITEONLY, kFormat, POOL_MANAGED, &v), D3D_OK);
    ASSERT_EQ(device->CreateIndexBuffer(sizeof quad, USAGE_WRITEONLY, FMT_INDEX16, POOL_MANAGED, &i), D3D_OK);
    std::unique_ptr<VertexBuffer, Released> hv(v);
    std::unique_ptr<IndexBuffer, Released> hi(i);
    uint8_t* p = nullptr;
    ASSERT_EQ(v->Lock(0, 0, &p, 0), D3D_OK);
    std::memcpy(p, quads, sizeof quads);
    // The vertex buffer is left locked on purpose while the index buffer is filled; the first draw
    // below depends on that lock to be refused.
    ASSERT_EQ(i->Lock(0, 0, &p, 0), D3D_OK);
    std::memcpy(p, quad, sizeof quad);
    i->Unlock();

    device->SetRenderState(22, 1); // no culling
    device->SetTextureStageState(0, 1, 1);
    device->SetVertexShader(kFormat);
    ASSERT_EQ(device->SetStreamSource(0, v, sizeof(ScreenVertex)), D3D_OK);
    // The base vertex 4 moves indices 0 to 3 onto vertices 4 to 7, the green quad.
    ASSERT_EQ(device->SetIndices(i, 4), D3D_OK);
    device->BeginScene();
    device->Clear(CLEAR_TARGET, 0xFF0000FF, 1.0f, 0);
    EXPECT_EQ(device->DrawIndexedPrimitive(PT_TRIANGLELIST, 0, 4, 0, 2), D3DERR_INVALIDCALL) << "the vertex buffer is still locked";
    v->Unlock();
    EXPECT_EQ(device->DrawIndexedPrimitive(PT_TRIANGLELIST, 0, 4, 0, 2), D3D_OK) << "the green quad, through the base vertex";
    // Two triangles need six indices, and starting at 3 would read up to the ninth of a buffer
    // that holds six.
    EXPECT_EQ(device->DrawIndexedPrimitive(PT_TRIANGLELIST, 0, 4, 3, 2), D3DERR_INVALIDCALL) << "indices past the buffer";
    // Unindexed draws do not add the base vertex set with the indices: two strip triangles from
    // vertex 0 use vertices 0 to 3, the red quad.
    EXPECT_EQ(device->DrawPrimitive(PT_TRIANGLESTRIP, 0, 2), D3D_OK) << "the red quad as a strip";
    device->EndScene();
    Surface* bb = nullptr;
    ASSERT_EQ(device->GetBackBuffer(0, &bb), D3D_OK);
    std::unique_ptr<Surface, Released> hold(bb);
    // The mask drops the unused top byte of X8R8G8B8, whose content the test does not depend on.
    auto at = [&](int x, int y) { return reinterpret_cast<const uint32_t*>(bb->Bits() + y * bb->Pitch())[x] & 0xFFFFFF; };
    EXPECT_EQ(at(3, 8), 0xFF0000u);
    EXPECT_EQ(at(12, 8), 0x00FF00u);
    device->SetStreamSource(0, nullptr, 0);
    device->SetIndices(nullptr, 0);
    EXPECT_EQ(device->DrawPrimitive(PT_TRIANGLESTRIP, 0, 2), D3DERR_INVALIDCALL) << "no stream";
}

} // namespace

TEST_F(GlDeviceTest, PresentWidensEverySixteenBitPixelByRepeatingItsTopBits)
{
    // Every 16-bit value once, in a 256 x 256 screen; each channel shows as its bits followed by
    // as many of its top bits as fill a byte (5 bits abcde: abcdeabc).
    auto widen = [](uint32_t v, int bits) { return (v << (8 - bits)) | (v >> (2 * bits - 8)); };
    for (Format f : {FMT_R5G6B5, FMT_X1R5G5B5}) {
        ASSERT_NE(MakeDevice(256, 256, f), nullptr);
        device->SetKeepPresentedFrame(true);
        Surface* bb = nullptr;
        ASSERT_EQ(device->GetBackBuffer(0, &bb), D3D_OK);
        std::unique_ptr<Surface, Released> hold(bb);
        LockedRect lr;
        ASSERT_EQ(bb->LockRect(&lr, nullptr, 0), D3D_OK);
        // At 256 pixels a row, the pixel at x,y holds its own position in the picture, so frame[v]
        // below is how the 16-bit value v was shown.
        for (uint32_t y = 0; y < 256; ++y)
            for (uint32_t x = 0; x < 256; ++x)
                reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(lr.bits) + y * static_cast<uint32_t>(lr.pitch))[x] = static_cast<uint16_t>(y * 256 + x);
        bb->UnlockRect();
        ASSERT_EQ(device->Present(), D3D_OK);
        std::vector<uint32_t> frame;
        int w = 0, h = 0;
        ASSERT_TRUE(device->GetPresentedFrame(frame, w, h));
        ASSERT_EQ(frame.size(), 65536u);
        for (uint32_t v = 0; v < 65536; ++v) {
            // Five bits widen as (v << 3) | (v >> 2) and six as (v << 2) | (v >> 4), so 10011
            // becomes 10011100 and full intensity reaches 255. In X1R5G5B5 the mask on red
            // discards the top bit, so 0x8000 must look the same as 0.
            const uint32_t want = f == FMT_R5G6B5 ? (widen(v >> 11, 5) << 16) | (widen((v >> 5) & 63, 6) << 8) | widen(v & 31, 5)
                                                  : (widen((v >> 10) & 31, 5) << 16) | (widen((v >> 5) & 31, 5) << 8) | widen(v & 31, 5);
            ASSERT_EQ(frame[v], want) << "format " << f << " value " << std::hex << v;
        }
        // The surface reference goes before the device. Clearing the member then lets the next
        // round store a new device and keeps TearDown from releasing this one a second time.
        hold.reset();
        device->Release();
        device = nullptr;
    }
}
