// The renderer's adapters, modes, device creation and presentation, on made-up adapters.
#include "Velmora/graphics/GxRendererD3D8.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/gl/FakeDirect3D.h"
#include "platform/DebugSink.h"

namespace {

using namespace platform::gl;
using gxtest::FakeConfig;
using gxtest::g_config;
using gxtest::g_log;
using gxtest::ScopedFake;

// Drives the renderer against configurable fake adapters and checks what it reports and what it
// passes to the device. A test fills a FakeConfig, installs it with ScopedFake, then constructs a
// renderer, builds the mode list and usually creates a device; that order matters, since device
// creation picks from the list. Results are read from the renderer's own fields or from g_log,
// which records the last creation parameters and counts presents and resets. Changing g_config
// while the fake is installed simulates a device that is lost later on.
std::string Modes(const AdapterInfo& a, int device = 0)
{
    std::string s;
    const AdapterDeviceEntry& d = a.devices[device];
    for (int i = 0; i < d.modeCount; ++i)
        s += std::to_string(d.modes[i].modeIndex) + ":" + std::to_string(d.modes[i].width) + "x" + std::to_string(d.modes[i].height) + "/" +
             std::to_string(d.modes[i].pixelKind) + " ";
    return s;
}

TEST(RendererModes, KeepsOnlyTheClassicSixteenBitModesOnceSortedByFormat)
{
    FakeConfig c;
    // The list is unsorted on purpose and mixes in sizes that have to go: 1152 x 864 and 320 x 200
    // are dropped although their format is accepted. The 800 x 600 pair differs only in refresh
    // rate and must end up as one entry.
    c.modes = {
        {1024, 768, 60, FMT_X8R8G8B8}, {800, 600, 60, FMT_R5G6B5}, {800, 600, 75, FMT_R5G6B5}, {640, 480, 60, FMT_X1R5G5B5},
        {1152, 864, 60, FMT_R5G6B5},   {320, 200, 60, FMT_R5G6B5}, {640, 480, 85, FMT_R5G6B5}, {1600, 1200, 60, FMT_R5G6B5},
    };
    ScopedFake fake(c);
    platform::DebugCapture debug;
    GxRendererD3D8 r;
    std::vector<AdapterInfo> list = r.BuildModeList(false);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_STREQ(list[0].description, "Fake Adapter 3000");
    // An entry reads index:size/kind, where kind 0 is X1R5G5B5 and 1 is R5G6B5. The indices are
    // numbered after sorting and filtering, so they have no gaps.
    ASSERT_EQ(list[0].deviceCount, 1);
    // X1R5G5B5 (24) sorts before R5G6B5 (23); 1024 x 768 exists only at 32 bits; refresh rates collapse.
    EXPECT_EQ(Modes(list[0]), "0:640x480/0 1:640x480/1 2:800x600/1 3:1600x1200/1 ");
    // Entries 0 and 1 are both 640 x 480; the earlier one wins.
    EXPECT_EQ(r.Adapter(0)->devices[0].defaultMode, 0) << "the first 640 x 480 in a 16-bit format ends the walk";
    const std::string out = debug.Text();
    EXPECT_NE(out.find("\n\nBuilding Driver/mode list...\n\n"), std::string::npos);
    EXPECT_NE(out.find("Description: Fake Adapter 3000\n"), std::string::npos);
    EXPECT_NE(out.find("  Device: HAL\n    640 x 480 X1R5G5B5\n    640 x 480 R5G6B5\n"), std::string::npos);
    EXPECT_NE(out.find("Finished\n\n"), std::string::npos);
}

TEST(RendererModes, WindowedRequestFallsToTheReferenceDeviceWithItsReason)
{
    FakeConfig c;
    // With no hardware device and a reference device present, the list must still hold one usable
    // adapter.
    c.hal = false;
    c.ref = true;
    ScopedFake fake(c);
    // The capture has to exist before BuildModeList runs, as the reason for the switch is only
    // written to the debug output.
    platform::DebugCapture debug;
    GxRendererD3D8 r;
    std::vector<AdapterInfo> list = r.BuildModeList(true);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].devices[0].windowedCapable, 1);
    EXPECT_EQ(r.Adapter(0)->devices[0].type, DEVTYPE_REF);
    EXPECT_NE(debug.Text().find("No hardware device, switch to ref device.\n"), std::string::npos);
}

TEST(RendererModes, LongDescriptionsAreCutAndMissingDirect3DListsNothing)
{
    FakeConfig c;
    c.description = std::string(300, 'D');
    {
        ScopedFake fake(c);
        GxRendererD3D8 r;
        std::vector<AdapterInfo> list = r.BuildModeList(false);
        ASSERT_EQ(list.size(), 1u);
        // 300 characters are cut to 255, and strlen also shows that the cut text is still
        // terminated.
        EXPECT_EQ(std::strlen(list[0].description), 255u);
    }
    // The second argument makes Direct3D itself unavailable, so the list is empty and device
    // creation fails instead of crashing.
    ScopedFake none(c, true);
    GxRendererD3D8 r;
    EXPECT_FALSE(r.HasDirect3D());
    EXPECT_TRUE(r.BuildModeList(false).empty());
    EXPECT_EQ(r.CreateDevice(nullptr, nullptr), E_FAIL);
}

TEST(RendererDevice, SelectionPastTheAdaptersFallsBackToMode1)
{
    FakeConfig c;
    c.scripted = true;
    ScopedFake fake(c);
    GxRendererD3D8 r;
    r.BuildModeList(false);
    // The fields are adapter, device and mode. Mode 2 is asked for, but a bad adapter index
    // discards the whole choice, so the 800 x 600 of mode 1 is expected below.
    const DisplayChoice past{1, 0, 2}; // adapter index equal to the count
    ASSERT_EQ(r.CreateDevice(nullptr, &past), D3D_OK);
    EXPECT_EQ(g_log.lastParams.backBufferWidth, 800u);
    EXPECT_EQ(g_log.lastParams.backBufferHeight, 600u);
    EXPECT_EQ(g_log.lastParams.backBufferFormat, FMT_R5G6B5);
    EXPECT_FALSE(g_log.lastParams.windowed);
    // CREATE_FPU_PRESERVE keeps Direct3D from lowering the floating-point precision of the calling
    // thread, which double arithmetic elsewhere in the program would feel.
    EXPECT_EQ(g_log.lastBehaviour, CREATE_SOFTWARE_VERTEXPROCESSING | CREATE_FPU_PRESERVE);
    EXPECT_EQ(r.deviceReady, 1);

    struct Bad {
        const char* what;
        DisplayChoice choice;
    };
    // With a valid adapter there is no fallback: a device or mode index outside its list is
    // refused. Mode 3 is one past the end, so the scripted list has three modes.
    const Bad bad[] = {{"mode past the list", {0, 0, 3}}, {"device past the list", {0, 1, 0}}, {"negative mode", {0, 0, -1}}};
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.what);
        EXPECT_EQ(r.CreateDevice(nullptr, &b.choice), E_FAIL);
    }
}

TEST(RendererDevice, WindowedTakesTheViewportAndDesktopFormatButTheModesDepth)
{
    FakeConfig c;
    c.scripted = true;
    // The desktop format matters here because a windowed Direct3D 8 back buffer has to match it.
    c.desktop = {1280, 1024, 60, FMT_X1R5G5B5};
    c.modes = {{640, 480, 60, FMT_X1R5G5B5}, {800, 600, 60, FMT_X1R5G5B5}};
    ScopedFake fake(c);
    GxRendererD3D8 r;
    r.BuildModeList(true);
    // Set before CreateDevice, which takes the windowed back buffer size from the viewport;
    // neither listed mode is 320 x 200, so the size can't have come from the list.
    r.SetViewport(0, 0, 320, 200);
    ASSERT_EQ(r.CreateDevice(nullptr, nullptr), D3D_OK);
    EXPECT_EQ(g_log.lastParams.backBufferWidth, 320u);
    EXPECT_EQ(g_log.lastParams.backBufferHeight, 200u);
    EXPECT_EQ(g_log.lastParams.backBufferFormat, FMT_X1R5G5B5);
    EXPECT_TRUE(g_log.lastParams.windowed);
    EXPECT_TRUE(g_log.lastParams.enableAutoDepthStencil);
    EXPECT_EQ(g_log.lastParams.autoDepthStencilFormat, FMT_D16);
    // Texture formats are chosen apart from the back buffer: the opaque one is R5G6B5 even though
    // the screen is X1R5G5B5.
    EXPECT_EQ(r.alphaTextureFormat, FMT_A8R8G8B8);
    EXPECT_EQ(r.opaqueTextureFormat, FMT_R5G6B5);
}

TEST(RendererDevice, CardCasesByDescription)
{
    struct Case {
        const char* description;
        uint32_t texOps;
        uint8_t bump;
        uint8_t g400;
    };
    // Rows two and three report the bump capability and still expect 0, so the description
    // overrides the capability bits. The last row has no such bit and sets only its own flag.
    const Case cases[] = {
        {"Plain Card", TEXOPCAPS_BUMPENVMAP, 1, 0},
        {"3dfx Voodoo2 (tm)", TEXOPCAPS_BUMPENVMAP, 0, 0},
        {"Voodoo3 3000", TEXOPCAPS_BUMPENVMAP, 0, 0},
        {"Matrox G400", 0, 0, 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.description);
        FakeConfig c;
        c.scripted = true;
        c.description = k.description;
        c.textureOpCaps = k.texOps;
        // A new fake and renderer for every row keep one card's flags from reaching the next.
        ScopedFake fake(c);
        GxRendererD3D8 r;
        r.BuildModeList(false);
        ASSERT_EQ(r.CreateDevice(nullptr, nullptr), D3D_OK);
        EXPECT_EQ(r.bumpCapable, k.bump);
        EXPECT_EQ(r.g400, k.g400);
    }
}

TEST(RendererDevice, PresentFrameRecoversOrReportsALostDevice)
{
    FakeConfig c;
    c.scripted = true;
    ScopedFake fake(c);
    GxRendererD3D8 r;
    r.BuildModeList(false);
    ASSERT_EQ(r.CreateDevice(nullptr, nullptr), D3D_OK);
    std::vector<uint32_t> posted;
    // Collects message numbers so that the test can tell a reported failure from a silent one.
    r.postMessage = [&](uint32_t m, uintptr_t, intptr_t) { posted.push_back(m); };

    r.frameTime = 0.25;
    EXPECT_EQ(r.PresentFrame(), D3D_OK);
    EXPECT_EQ(g_log.presents, 1);
    EXPECT_DOUBLE_EQ(r.accumulatedTime, 0.25);

    // While the device is lost, PresentFrame returns success without presenting, so a caller can't
    // take D3D_OK as proof that a frame was shown.
    g_config.cooperativeLevel = D3DERR_DEVICELOST;
    EXPECT_EQ(r.PresentFrame(), D3D_OK);
    EXPECT_EQ(g_log.presents, 1) << "a lost device waits for the next frame";

    g_config.cooperativeLevel = D3DERR_DEVICENOTRESET;
    // The device is now ready for a reset, but the reset fails: its error is passed on,
    // deviceReady drops to 0 and one message is posted.
    g_config.resetResult = D3DERR_INVALIDCALL;
    EXPECT_EQ(r.PresentFrame(), D3DERR_INVALIDCALL);
    EXPECT_EQ(r.deviceReady, 0);
    EXPECT_EQ(posted, (std::vector<uint32_t>{0x0218}));

    g_config.resetResult = D3D_OK;
    EXPECT_EQ(r.PresentFrame(), D3D_OK);
    EXPECT_EQ(r.deviceReady, 1);
    // The failed attempt counts too, so the total is two; the posted count stays at one because a
    // successful reset reports nothing.
    EXPECT_EQ(g_log.resets, 2);
    EXPECT_EQ(posted.size(), 1u);
    ASSERT_NE(r.Stack(0), nullptr) << "the set-up makes fresh matrix stacks";
}

TEST(RendererDevice, CreateTextureSizesAndFormatsFollowTheFlags)
{
    FakeConfig c;
    c.scripted = true;
    ScopedFake fake(c);
    GxRendererD3D8 r;
    r.BuildModeList(false);
    ASSERT_EQ(r.CreateDevice(nullptr, nullptr), D3D_OK);
    struct Case {
        uint32_t flags;
        int32_t sizeIndex;
        uint32_t side;
        Format format;
        uint32_t levels;
    };
    // Flag 0x8 asks for mip levels: index 3 is 4 pixels wide, giving 4, 2 and 1, so three levels.
    // Rows without it have one. Index 0 gives 256 just as index 9 does, and adding 0x4 to 0x1
    // changes R5G6B5 to A8R8G8B8.
    const Case cases[] = {
        {0x104, 9, 256, FMT_A1R5G5B5, 1}, {0x100, 9, 256, FMT_X1R5G5B5, 1}, {0x80 | 0x8, 3, 4, FMT_R5G6B5, 3},
        {0x44, 1, 1, FMT_A8R8G8B8, 1},    {0x5, 2, 2, FMT_A8R8G8B8, 1},     {0x1, 2, 2, FMT_R5G6B5, 1},
        {0, 0, 256, FMT_A8R8G8B8, 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.flags);
        GxTextureHandle t = r.CreateTexture("x", k.flags, k.sizeIndex);
        ASSERT_NE(t, nullptr);
        SurfaceDesc d;
        ASSERT_EQ(t->GetLevelDesc(0, &d), D3D_OK);
        EXPECT_EQ(d.width, k.side);
        EXPECT_EQ(d.format, k.format);
        EXPECT_EQ(t->GetLevelCount(), k.levels);
        r.DestroyTexture(t);
    }
}

TEST(RendererDevice, MatrixStacksFollowTheModeAndReachTheDevice)
{
    FakeConfig c;
    ScopedFake fake(c); // a real OpenGL device, to read the transforms back
    GxRendererD3D8 r;
    r.BuildModeList(false);
    ASSERT_EQ(r.CreateDevice(nullptr, nullptr), D3D_OK);
    r.MatrixMode(0);
    r.PushMatrix();
    r.Translate(1, 2, 3);
    Matrix world;
    r.Device()->GetTransform(TS_WORLD, &world);
    // Translation sits in the fourth row, so m[3][2] is the z offset of 3.
    EXPECT_EQ(world.m[3][2], 3.0f);
    r.PopMatrix();
    // The pop alone must send the restored matrix to the device; nothing else is called before
    // reading it back.
    r.Device()->GetTransform(TS_WORLD, &world);
    EXPECT_EQ(world, Matrix::Identity());
    r.SetCameraView(0, 0, 10, 0, 0, 0);
    Matrix view;
    r.Device()->GetTransform(TS_VIEW, &view);
    // The view moves the world opposite to the camera, so a camera at z = 10 gives -10.
    EXPECT_EQ(view.m[3][2], -10.0f);
    r.SetPerspective(1.0f, 1.5f, 2.0f, 500.0f);
    EXPECT_EQ(r.nearPlane, 2.0f);
    EXPECT_EQ(r.orthographic, 0);
    // The order is left, right, top, bottom. The scales are 2 / (10 + 10) = 0.1 and 2 / (5 + 5) =
    // 0.2; swapping top and bottom would make the second one negative.
    r.SetOrthographic(-10, 10, 5, -5, 1, 100);
    EXPECT_EQ(r.orthographic, 1);
    Matrix proj;
    r.Device()->GetTransform(TS_PROJECTION, &proj);
    EXPECT_FLOAT_EQ(proj.m[0][0], 0.1f);
    EXPECT_FLOAT_EQ(proj.m[1][1], 0.2f);
}

} // namespace
