/*
 * Checks the view renderer's pictures, read-outs, picking and object lists by calling its public
 * methods and looking at what reached the renderer or the services. The earlier tests mostly share
 * a fixture whose services are lambdas over its own fields, so a test sets a field such as the
 * clock or the random number, makes a call, and reads back the recorded log, texts or captures.
 * The later ones run the real renderer on a fake device with bitmaps written to disk, and judge
 * the picture by its centre pixel. The model loader, the texture override and the world view
 * instance are global, so tests that set them put them back at the end.
 */
#include "Velmora/world3d/WorldViewRenderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Velmora/graphics/GxArchive.h"
#include "Velmora/graphics/GxImage3.h"
#include "Velmora/graphics/GxLayer3D3D.h"
#include "Velmora/graphics/GxRenderState.h"
#include "Velmora/graphics/GxRendererD3D8.h"
#include "Velmora/graphics/J3dModel.h"
#include "dibutils/dibUtils.h"
#include "platform/FileIO.h"
#include "platform/Paths.h"
#include "platform/gl/FakeDirect3D.h"
#include "Velmora/world3d/IceField.h"
#include "Velmora/world3d/RecordingRendererTesting.h"
#include "Velmora/world3d/TiledImage.h"
#include "Velmora/world3d/WorldScene.h"
#include "Velmora/world3d/WorldView.h"

namespace {

struct DrawnText {
    int32_t x, y;
    std::string text;
    int32_t openScenes = 0; // the renderer's scenes begun and not yet ended as it was drawn
};

// Adds one for each BeginScene in the log and takes one off for each EndScene. A scene begun
// inside another gives 2, so a test that expects 1 catches nesting as well as a text drawn outside
// a scene.
int32_t OpenScenes(const RecordingRenderer& r)
{
    int32_t open = 0;
    for (const std::string& l : r.log)
        open += l == "BeginScene" ? 1 : l == "EndScene" ? -1 : 0;
    return open;
}

// A world view on a recording renderer, an own ship at 18 m and texts, marks and captures kept.
struct ViewRendererFixture {
    // Declared before the view, which is given its address: members are built in this order and
    // destroyed in reverse.
    RecordingRenderer renderer;
    WorldView view;
    // The first four values are x, y, z and heading. Z points up, so -18 is 18 m under the
    // surface.
    double shipBlock[7] = {1000, 2000, -18, 350, 0, 0, 0};
    SceneObject* shipObject = nullptr;
    ViewShip ship;
    std::vector<ViewEntity> entities;
    std::vector<DrawnText> texts;
    double timeOfDay = 100, step = 0.05, random = 0.5;
    int32_t onBearing = -1;
    double askedBearing = -1;
    // Two images handed out in turn, so a test can tell by the address that a second capture
    // replaced the first.
    GxImage3 captures[2];
    int32_t captureCount = 0;
    // 64 by 64 pixels of 16 bits, which gives the overlay's pitch of 64 * 2 = 128 bytes.
    std::vector<uint16_t> overlayPixels = std::vector<uint16_t>(64 * 64, 0x1234);
    GxImage3 overlay;

    // Static, because the constructor calls it while the view is still being built, and because
    // other tests use it to create the global world view.
    static WorldViewServices Services(RecordingRenderer* r)
    {
        WorldViewServices s;
        s.renderer = r;
        return s;
    }
    ViewRendererFixture() : view(Services(&renderer))
    {
        // The scene object is handed the array itself, while the view's own record of the ship is
        // copied from it once below. A test that moves the ship later must decide which of the two
        // it means to change.
        shipObject = view.Scene()->AddObject(shipBlock, 32, 0);
        ship.object = shipObject;
        ship.x = shipBlock[0], ship.y = shipBlock[1], ship.z = shipBlock[2], ship.heading = shipBlock[3];
        overlay.kind = kGxImageMemory;
        overlay.bitsPerPixel = 16;
        overlay.width = overlay.height = 64;
        overlay.pitch = 128;
        overlay.pixels = reinterpret_cast<uint8_t*>(overlayPixels.data());
    }
    // The vector owns the pixels, so the image gives up its pointer before either member is
    // destroyed.
    ~ViewRendererFixture() { overlay.pixels = nullptr; }

    // The lambdas capture the fixture, so it must be declared before a view renderer that uses
    // them and must not be moved. The layer, the map marks and the screen hand-over stay unset.
    ViewRendererServices RendererServices()
    {
        ViewRendererServices s;
        s.ownShip = [this](ViewShip* out) {
            *out = ship;
            return true;
        };
        s.entities = [this] { return entities; };
        s.platformOnBearing = [this](double b) {
            // Keeps the bearing asked for, so a test can check how heading and relative bearing
            // were added up.
            askedBearing = b;
            return onBearing;
        };
        // The scenes are counted at the moment of drawing, since by the time a test looks at the
        // log they have been closed again.
        s.drawText = [this](int32_t x, int32_t y, const char* text, uint32_t, int32_t) { texts.push_back({x, y, text, OpenScenes(renderer)}); };
        s.capture = [this](int32_t, int32_t, int32_t, int32_t) { return &captures[captureCount++ % 2]; };
        // The time stands still between frames unless the test advances it. The step is a separate
        // field and does not move the time by itself.
        s.clock = [this](double* t, double* dt) { *t = timeOfDay, *dt = step; };
        s.random = [this] { return random; };
        return s;
    }
};

// The periscope's call: the window at (100, 50), no bearing text, magnification at (5, 5).
void Periscope(WorldViewRenderer& v, double fov, double elevation, bool showBearing, double bearing = 20)
{
    // The eye is 20 m above the ship's reference point, so at the fixture's depth it is at -18 +
    // 20 = 2 m above the water. The read-out position (5, 5) counts from the window's corner, not
    // the screen's.
    v.RenderView(100, 50, 400, 300, bearing, elevation, fov, 0, 0, 20, true, false, showBearing, true, 5, 5, 0xFF00);
}

TEST(WorldViewRenderer, TheReadOutsGiveMagnificationAndTrueBearing)
{
    ViewRendererFixture f;
    WorldViewRenderer v(&f.view, f.RendererServices());
    // The read-outs need an overlay, so one is set before the first view.
    v.DrawBackdrop(&f.overlay, 0, 0, 64, 64);
    struct Case {
        double fov;
        const char* magnification;
    };
    // The magnification is 45 degrees over the field of view: 45 / 9 gives 5.0 and 45 / 90 gives
    // 0.5.
    for (const Case& c : {Case{45, "1.0 x"}, Case{9, "5.0 x"}, Case{90, "0.5 x"}}) {
        f.texts.clear();
        Periscope(v, c.fov, 0, true);
        ASSERT_EQ(f.texts.size(), 2u);
        // Heading 350 and 20 to the right: 010, centred at the window's top.
        EXPECT_EQ(f.texts[0].text, "010");
        // 350 + 20 = 370 wraps to 10 and is written with three digits. The window's middle is 100
        // + 200 = 300, and the text starts 8 pixels left of it; its top is 50 + 5 = 55.
        EXPECT_EQ(f.texts[0].x, 100 + 200 - 8);
        EXPECT_EQ(f.texts[0].y, 55);
        EXPECT_EQ(f.texts[1].text, c.magnification);
        EXPECT_EQ(f.texts[1].x, 105);
    }
    // Without an overlay the world is drawn but neither text.
    f.texts.clear();
    v.DrawBackdrop(nullptr, 0, 0, 0, 0);
    Periscope(v, 45, 0, true);
    EXPECT_TRUE(f.texts.empty());
}

TEST(WorldViewRenderer, NoWashOverNorDropsWhenLookingStraightUp)
{
    // 89 is the limit itself and already counts as straight up. A new fixture for each elevation
    // keeps one case's wash-over out of the next.
    for (double elevation : {10.0, 89.0, 90.0}) {
        ViewRendererFixture f;
        // Every free slot starts a drop; the head 2 m under water starts a wash-over.
        f.random = 0;
        WorldViewRenderer v(&f.view, f.RendererServices());
        v.DrawBackdrop(&f.overlay, 0, 0, 64, 64);
        f.renderer.keepMeshes = true;
        for (int frame = 0; frame < 3; ++frame) {
            // The eye is at -18 + 16 = -2 m, under the surface, which is what sets off the
            // wash-over.
            v.RenderView(0, 0, 400, 300, 0, elevation, 30, 0, 0, 16, true, false, false, false, 0, 0, 0);
            // Moved by the fixture's step of 0.05 s, so the time of day and the frame step agree.
            f.timeOfDay += 0.05;
        }
        const bool effects = elevation < 89;
        EXPECT_EQ(!f.renderer.coloredMeshes.empty(), effects) << elevation;
        EXPECT_EQ(v.washActive, effects);
        // Drops are not drawn over a wash-over.
        EXPECT_TRUE(f.renderer.squares.empty()) << elevation;
    }
}

TEST(WorldViewRenderer, AWashOverFadesForSixSecondsAndDropsRunTheirLife)
{
    ViewRendererFixture f;
    WorldViewRenderer v(&f.view, f.RendererServices());
    // The wash-over is started by hand at 500 s, so the times below are that plus the seconds
    // elapsed.
    v.washActive = true;
    v.washStart = 500;
    v.UpdateWash(503, 0.05);
    // Alpha is the top byte of the colour. Three of the six seconds have passed here, and the
    // texture coordinate checked below is those 3 seconds over 24.
    EXPECT_EQ(v.wash[9].diffuse >> 24, 100u);
    EXPECT_EQ(v.wash[17].diffuse & 0xFFFFFF, 0x00FFFFu);
    EXPECT_FLOAT_EQ(v.wash[9].v, 3.0f / 24.0f);
    EXPECT_LT(v.wash[0].y, 0.5f);
    // 5.9 s after the start it still runs; the next call, at 6.05 s, is past the six seconds and
    // ends it.
    v.UpdateWash(505.9, 0.05);
    EXPECT_TRUE(v.washActive);
    v.UpdateWash(506.05, 0.05);
    EXPECT_FALSE(v.washActive);
    // A drop with the fresh numbers of r = 0: life 0.5 s, arriving from 25 m, then gone.
    f.random = 0;
    v.UpdateDrops(0.05);
    EXPECT_DOUBLE_EQ(v.drops[0].life, 0.5);
    // At 0.9 no new drop starts, so a slot whose drop has ended stays empty and the last check can
    // find 0 there.
    f.random = 0.9;
    v.UpdateDrops(0.05);
    // The 0.9 is the share of life left: one step takes 0.5 s to 0.45 s. The depth is then 0.3 *
    // 2.5 * 20 + 5 = 20 m, on its way in from the 25 m that a full life gives.
    EXPECT_NEAR(v.drops[0].depth, (0.9 - 0.6) * 2.5 * 20 + 5, 1e-4);
    // Twelve steps are 0.6 s, more than the 0.45 s left, so the remaining life must stop at zero
    // and not run below it.
    for (int i = 0; i < 12; ++i)
        v.UpdateDrops(0.05);
    EXPECT_EQ(v.drops[0].remaining, 0.0);
}

TEST(WorldViewRenderer, ACaptureWithNothingOnTheLineStillReplacesTheImage)
{
    ViewRendererFixture f;
    WorldViewRenderer v(&f.view, f.RendererServices());
    // Heading 350 plus 30 is 380, which must be wrapped to 20 before the platform is asked for.
    v.bearing = 30;
    v.CaptureBackground(0, 0, 10, 10);
    EXPECT_EQ(v.capturedImage, &f.captures[0]);
    EXPECT_EQ(v.capturedPlatform, -1);
    // The line runs along the own heading plus the stored bearing.
    EXPECT_DOUBLE_EQ(f.askedBearing, 20.0);
    f.onBearing = 130;
    v.CaptureBackground(0, 0, 10, 10);
    EXPECT_EQ(v.capturedImage, &f.captures[1]);
    EXPECT_EQ(v.capturedPlatform, 130);
    // A miss after a hit must clear the platform, or the new image would be credited to the one
    // found before.
    f.onBearing = -1;
    v.CaptureBackground(0, 0, 10, 10);
    EXPECT_EQ(v.capturedPlatform, -1);
    // The image belongs to the fixture, so the pointer is dropped before the view renderer is
    // destroyed.
    v.capturedImage = nullptr;
}

TEST(WorldViewRenderer, AtMostAHundredObjectsAreListedAndAnyCloseAxisCounts)
{
    ViewRendererFixture f;
    // More platforms than the limit of 100, with identifiers counting from 1, so the first record
    // must be number 1. They lie 5000 to 5149 m off along x, level in y and 10 m higher.
    for (int32_t i = 0; i < 150; ++i)
        f.entities.push_back({i + 1, nullptr, f.ship.x + 5000 + i, f.ship.y, f.ship.z + 10, 90, nullptr});
    WorldViewRenderer v(&f.view, f.RendererServices());
    int32_t count = -1;
    ViewObjectRecord* list = nullptr;
    v.GetObjectsInRange(100, &count, &list, 1);
    ASSERT_EQ(count, 100);
    ASSERT_NE(list, nullptr);
    // 5 km away at the same depth: |dz| < 100 lists it.
    EXPECT_EQ(list[0].entityId, 1);
    EXPECT_DOUBLE_EQ(list[0].dx, 5000);
    EXPECT_DOUBLE_EQ(list[0].dz, 10);
    EXPECT_DOUBLE_EQ(list[99].heading, 90);
    f.entities.resize(1);
    // Now no axis is within 100 m: the offsets are 5000, 400 and 500, so the platform drops out of
    // the list.
    f.entities[0].z = f.ship.z + 500, f.entities[0].y = f.ship.y + 400;
    v.GetObjectsInRange(100, &count, &list, 1);
    EXPECT_EQ(count, 0);
    v.GetObjectsInRange(100, &count, &list, 0);
    EXPECT_EQ(count, 0);
}

// Every berg model 120 m along x, 40 m along y and 15 m high, off centre: its radius doubled
// would be 185 m.
bool ServeBoxBerg(const char* name, std::vector<uint8_t>& image)
{
    // Other names are declined, so only iceberg models come from here.
    if (std::strncmp(name, "Iceberg", 7) != 0)
        return false;
    // The extents are 90 + 30 = 120, 20 + 20 = 40 and 5 + 10 = 15. The farthest corner, (90, 20,
    // -10), is about 92.7 m from the origin, so a size taken from the radius would show up as a
    // wrong number.
    image = OneTriangleModel({{-30, -20, -10, 0, 0, 1, 0, 0}, {90, 20, -10, 0, 0, 1, 0, 0}, {0, 0, 5, 0, 0, 1, 0, 0}}, "Body");
    return true;
}

TEST(WorldViewRenderer, IceFeaturesAreListedWithTheirModelsBoundingBox)
{
    ViewRendererFixture f;
    SetModelLoader(ServeBoxBerg);
    WorldViewServices services = ViewRendererFixture::Services(&f.renderer);
    // Gives the same answer at every position, so the ice does not depend on a map.
    services.terrain = [](double, double, bool, double* e, double* t, int32_t* type, double* h) {
        *e = -300, *t = 2, *type = 8, *h = 1;
        return true;
    };
    // The ice field takes its ship position from here, while the listing takes its own from the
    // fixture, which is at (1000, 2000).
    services.ownShip = [](double* x, double* y) {
        *x = *y = 0;
        return true;
    };
    ASSERT_TRUE(CreateWorldView(services));
    IceField* ice = GetWorldView()->Ice();
    ASSERT_NE(ice, nullptr);
    // The field has to be updated before it is asked for its bergs.
    ice->Update();
    const std::vector<SceneObject*> bergs = ice->LargeFeatureObjects(IceField::kLarge);
    ASSERT_FALSE(bergs.empty());
    {
        // The renderer goes before the world view it reads.
        WorldViewRenderer v(GetWorldView(), f.RendererServices());
        struct SizeCase {
            bool loaded;
            float length, beam, draught;
        };
        // The unloaded case has to come first, because a model stays on its object once it is set.
        // Without a model the listing gives 50 m for all three sizes.
        for (const SizeCase c : {SizeCase{false, 50, 50, 50}, {true, 120, 40, 15}}) {
            SCOPED_TRACE(c.loaded);
            if (c.loaded)
                for (SceneObject* o : bergs)
                    o->models[2][0] = GetModel(o->names[2][0], &f.renderer);
            int32_t count = -1;
            ViewObjectRecord* list = nullptr;
            // Flag 2 asks for ice features, where the platform test used 1. The range is large
            // enough to take in every berg, so the count can be compared with the field's own
            // list.
            v.GetObjectsInRange(1e7, &count, &list, 2);
            ASSERT_EQ(count, static_cast<int32_t>(bergs.size()));
            for (int32_t i = 0; i < count; ++i) {
                // Ice features are numbered -1, -2 and so on in list order, which keeps them apart
                // from the positive identifiers the tests give platforms.
                EXPECT_EQ(list[i].entityId, -i - 1);
                EXPECT_DOUBLE_EQ(list[i].dz, bergs[static_cast<size_t>(i)]->Z() - f.ship.z);
                ASSERT_NE(list[i].object, nullptr);
                EXPECT_EQ(list[i].object->type, 6);
                EXPECT_FLOAT_EQ(list[i].object->length, c.length);
                EXPECT_FLOAT_EQ(list[i].object->beam, c.beam);
                EXPECT_FLOAT_EQ(list[i].object->draught, c.draught);
            }
        }
    }
    DestroyWorldView();
    SetModelLoader(nullptr);
}

TEST(WorldViewRenderer, TheSonarPaletteIsChosenOnce)
{
    ViewRendererFixture f;
    // The override is global, so it is reset here and again at the end to keep tests independent
    // of their order.
    g_textureOverride = GxTextureOverride{};
    WorldViewRenderer v(&f.view, f.RendererServices());
    v.RenderHFSonarView(0, 0, 200, 200, 4572, false, 9);
    // Other flags on a second call must not change the palette that the first call settled.
    v.RenderHFSonarView(0, 0, 200, 200, 4572, false, 17);
    EXPECT_EQ(v.sonarPalette, "hfsonar_varg");
    EXPECT_STREQ(g_textureOverride.name, "hfsonar_varg");
    EXPECT_EQ(g_textureOverride.mode, 0);
    // Both are in force only while the sonar picture is drawn. Left set, they would enlarge mines
    // in other views and leave the own ship out of them.
    EXPECT_FALSE(WorldViewRenderer::SonarViewActive());
    EXPECT_FALSE(f.shipObject->hidden);
    g_textureOverride = GxTextureOverride{};
}

TEST(WorldViewRenderer, ASonarViewsFarPlaneLastsOnlyItsOwnFrame)
{
    struct Case {
        // 17 and 0x11 are the same flags, tried once with the moving and once with the fixed
        // camera.
        bool fixed;
        int32_t flags;
    } cases[] = {{false, 17}, {false, 9}, {true, 0x11}, {true, 0x12}};
    for (const Case& c : cases) {
        ViewRendererFixture f;
        WorldViewRenderer v(&f.view, f.RendererServices());
        v.RenderHFSonarView(0, 0, 200, 200, 4572, c.fixed, c.flags);
        EXPECT_NE(f.renderer.lastPerspectiveFar, 32768.0f) << c.flags; // the view had a far plane of its own
        // The renderer and the scene each hold a far plane, and both must be back at 32768, or the
        // next view would be cut off at the sonar's distance.
        EXPECT_EQ(f.renderer.farPlane, 32768.0f) << c.flags;
        EXPECT_EQ(f.view.Scene()->farPlane, 32768.0f) << c.flags;
    }
}

TEST(WorldViewRenderer, ThePeriscopeDrawsTheOwnShipAtTheMiddleDetail)
{
    ViewRendererFixture f;
    f.shipBlock[2] = 0; // surfaced: deeper than 10 m the periscope views show nothing
    WorldViewRenderer v(&f.view, f.RendererServices());
    Periscope(v, 30, 0, false);
    // Every other object of the view gets full detail.
    EXPECT_EQ(f.shipObject->level, 1);
    EXPECT_FALSE(f.shipObject->detailForced);
    EXPECT_FALSE(f.shipObject->hidden);
}

TEST(WorldViewRenderer, ASonarHeadAboveTheWaterOnlyClearsToBlack)
{
    ViewRendererFixture f;
    f.ship.z = 0;
    // The head is at 0 + 2 = 2 m above the water.
    f.ship.sonarHead[2] = 2;
    WorldViewRenderer v(&f.view, f.RendererServices());
    v.RenderHFSonarView(0, 0, 200, 200, 4572, false, 17);
    EXPECT_EQ(f.renderer.clearColour, 0xFF000000u);
    EXPECT_TRUE(f.renderer.Logged("Clear 3"));
    // No perspective set means that no scene was drawn after the clear.
    EXPECT_FALSE(f.renderer.Logged("SetPerspective"));
    // The palette waits for a picture that is drawn.
    EXPECT_EQ(v.sonarPalette, "");
    // A fixed camera draws whatever the head does.
    v.RenderHFSonarView(0, 0, 200, 200, 4572, true, 0x10 | 0x01);
    EXPECT_TRUE(f.renderer.Logged("SetOrthographic"));
}

TEST(WorldViewRenderer, AStationsTextIsCutAt255Characters)
{
    ViewRendererFixture f;
    WorldViewRenderer v(&f.view, f.RendererServices());
    const std::string longText(300, 'A');
    v.DrawText(1, 2, longText.c_str(), 0xFF, 255);
    // A null text is skipped without reaching the service, so the count below stays at one.
    v.DrawText(1, 2, nullptr, 0xFF, 255);
    ASSERT_EQ(f.texts.size(), 1u);
    EXPECT_EQ(f.texts[0].text.size(), 255u);
}

TEST(WorldViewRenderer, EveryTextIsDrawnInsideOneScene)
{
    // The device drops what is drawn outside a scene and refuses a scene inside another: a
    // station's text after its own view (the stadimeter's label) needs a scene of its own, the
    // periscope's read-outs join the one that draws the overlay.
    ViewRendererFixture f;
    WorldViewRenderer v(&f.view, f.RendererServices());
    v.DrawBackdrop(&f.overlay, 0, 0, 64, 64);
    struct Case {
        const char* what;
        std::function<void()> draw;
        size_t texts;
    };
    const Case cases[] = {
        {"a station's text on its own", [&] { v.DrawText(5, 5, "Height 11 m", 0x404000, 255); }, 1},
        {"after a model view", [&] {
             v.Begin3D();
             v.DrawModelView(0, 0, 100, 100, nullptr, 0, 0, 50, 0);
             // The model view has already closed its own scene here, although End3D is still to
             // come, so the text has to open another.
             v.DrawText(5, 5, "Height 11 m", 0x404000, 255);
             v.End3D();
         }, 1},
        {"the periscope's read-outs", [&] { Periscope(v, 45, 0, true); }, 2},
    };
    for (const Case& c : cases) {
        f.texts.clear();
        // Scenes are counted from the log, so it starts empty for each case.
        f.renderer.log.clear();
        c.draw();
        ASSERT_EQ(f.texts.size(), c.texts) << c.what;
        for (const DrawnText& t : f.texts)
            EXPECT_EQ(t.openScenes, 1) << c.what << ": " << t.text;
        EXPECT_EQ(OpenScenes(f.renderer), 0) << c.what << ": every scene ends";
    }
}

TEST(WorldViewRenderer, PickingNeedsAFiniteCamera)
{
    ViewRendererFixture f;
    WorldViewRenderer v(&f.view, f.RendererServices());
    double distance = 0;
    // A camera that is not a number must make picking give up. On such a miss the distance comes
    // back as the maximum that was passed in.
    f.view.Scene()->GetCamera()->x = std::nan("");
    EXPECT_FALSE(v.PickEntityAt(10, 10, 5000, &distance));
    EXPECT_EQ(distance, 5000);
    f.view.Scene()->GetCamera()->x = 0;
    // Nothing with a model in view: no hit.
    EXPECT_FALSE(v.PickEntityAt(10, 10, 5000, &distance));
}

TEST(WorldViewRenderer, TheOverlayCoversALargeScreenMode)
{
    ViewRendererFixture f;
    ViewRendererServices s = f.RendererServices();
    s.screenWidth = 1600, s.screenHeight = 1200;
    WorldViewRenderer v(&f.view, s);
    // 16 rows of 1600 pixels; at two bytes a pixel the pitch is 3200.
    std::vector<uint16_t> pixels(1600 * 16, 0x0F0F);
    GxImage3 wide;
    wide.kind = kGxImageMemory;
    wide.bitsPerPixel = 16;
    wide.width = 1600, wide.height = 16, wide.pitch = 3200;
    wide.pixels = reinterpret_cast<uint8_t*>(pixels.data());
    v.DrawBackdrop(&wide, 0, 1180, 1600, 16);
    ASSERT_NE(v.Overlay(), nullptr);
    // The numbers fit tiles of 128 pixels: 1600 / 128 = 12.5 needs 13 columns, and row 1180 / 128
    // falls in tile row 9. Column 12 starts at 1536, so only an overlay sized to the screen mode
    // has it.
    EXPECT_EQ(v.Overlay()->Columns(), 13);
    EXPECT_EQ(v.Overlay()->Tile(9, 12).filled, 1);
    wide.pixels = nullptr;
}

TEST(WorldViewRenderer, ServiceAnswersTheRendererOnlyWhileTheWorldViewExists)
{
    ViewRendererFixture f;
    EXPECT_EQ(GetViewRenderer(), nullptr);
    // Creation fails without a world view, so the world view must be made first.
    EXPECT_FALSE(CreateViewRenderer(f.RendererServices()));
    ASSERT_TRUE(CreateWorldView(ViewRendererFixture::Services(&f.renderer)));
    ASSERT_TRUE(CreateViewRenderer(f.RendererServices()));
    EXPECT_NE(GetViewRenderer(), nullptr);
    // Destroying the world view takes the view renderer with it; nothing here calls for that
    // separately.
    DestroyWorldView();
    EXPECT_EQ(GetViewRenderer(), nullptr);
}

// A 24-bit bitmap of one colour (0x00RRGGBB) at path, its folders made.
void WriteSolidBmp(const std::string& path, int side, uint32_t rgb)
{
    DibPicture p;
    p.width = p.height = side;
    p.bitsPerPixel = 32;
    p.pitch = 4 * side;
    // The picture's 32-bit pixels hold red in the low byte.
    const uint32_t pixel = ((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16);
    p.pixels.resize(static_cast<size_t>(4 * side * side));
    for (size_t i = 0; i < p.pixels.size(); i += 4)
        std::memcpy(p.pixels.data() + i, &pixel, 4);
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(EncodeBmp24(p, kPixelMode32, bytes));
    ASSERT_TRUE(platform::MakeFolders(platform::FolderPart(path)));
    ASSERT_TRUE(platform::WriteWholeFileAtomic(path, bytes.data(), bytes.size()));
}

// A square of side 20 facing the eye (both windings), textured "plating".
std::vector<uint8_t> g_boatImage;
// Hands out whatever g_boatImage holds at the time, so that must be filled before a model is
// loaded.
bool BoatLoader(const char* name, std::vector<uint8_t>& image)
{
    if (std::strcmp(name, "boat.j3d") != 0)
        return false;
    image = g_boatImage;
    return true;
}

std::vector<uint8_t> TexturedSquare()
{
    J3dData d;
    d.textureNames = {"plating"};
    J3dMaterial m{};
    // A white material, so that colour in the picture can only come from the texture.
    for (int c = 0; c < 4; ++c)
        m.ambient[c] = m.diffuse[c] = 1.0f;
    m.specular[3] = m.emissive[3] = 1.0f;
    d.materials.push_back(m);
    J3dNode n{};
    std::strncpy(n.name, "Hull", sizeof n.name - 1);
    // -1 stands for no linked node; this model has just the one.
    n.nextSibling = n.link2 = n.link3 = n.firstChild = -1;
    n.vertexCount = 4, n.triangleCount = 4, n.textureRuns = 1, n.material = 0, n.drawFlag = 1;
    d.nodes.push_back(n);
    // Bit 0 of k picks x and u, bit 1 picks y and v, so the corners run (-10, -10), (10, -10),
    // (-10, 10), (10, 10) and the texture covers the square once.
    for (int k = 0; k < 4; ++k)
        d.vertices.push_back({(k & 1) ? 10.0f : -10.0f, (k & 2) ? 10.0f : -10.0f, 0, 0, 0, -1, (k & 1) ? 1.0f : 0.0f, (k & 2) ? 1.0f : 0.0f});
    // The first two triangles cover the square and the last two repeat them in the opposite order,
    // so it shows whichever side is culled.
    for (uint16_t i : {0, 1, 2, 2, 1, 3, 0, 2, 1, 2, 3, 1})
        d.indices.push_back(i);
    d.triangleTextures.assign(4, 0);
    return WriteJ3d(d);
}

// The pixel of the back buffer as 0x00RRGGBB, from a 16- or 32-bit buffer.
uint32_t BackBufferPixel(GxRendererD3D8& r, int x, int y)
{
    platform::gl::Surface* bb = r.GetBackBuffer();
    if (!bb)
        return 0xDEAD;
    const platform::gl::SurfaceDesc d = bb->GetDesc();
    uint32_t rgb = 0;
    if (d.format == platform::gl::FMT_R5G6B5) {
        uint16_t p = 0;
        std::memcpy(&p, bb->Bits() + y * bb->Pitch() + x * 2, 2);
        // Stretches 5 and 6 bits to the full range: 31 and 63 both become 255, and a red of 16
        // becomes 16 * 255 / 31 = 131.
        rgb = (((p >> 11) & 31) * 255 / 31) << 16 | (((p >> 5) & 63) * 255 / 63) << 8 | ((p & 31) * 255 / 31);
    } else {
        std::memcpy(&rgb, bb->Bits() + y * bb->Pitch() + x * 4, 4);
        rgb &= 0xFFFFFF;
    }
    // Given back only after the pixel has been read, since the bits belong to the surface.
    bb->Release();
    return rgb;
}

// The game's renderer on an off-screen device, reading textures from archives of loose files: the
// graphics folder's "3d" archive holds the model's texture, a station's archive art of its own.
// The view renderer is made at mission start; then a station's draw selects its own archive, as
// the host's station scope does.
struct TexturedWorld {
    // The fake device comes first, so it is there before the layer is set up and goes after it.
    gxtest::ScopedFake fake{gxtest::FakeConfig{}};
    std::string root = "model_view_texture", graphics, station;
    FolderArchiveReader archives;
    GxLayer3D3D layer{true};
    GxRendererD3D8* r = nullptr;
    std::unique_ptr<WorldView> view;
    std::unique_ptr<WorldViewRenderer> v;

    // A method and not the constructor, because a fatal assertion needs a function that returns
    // void. Callers wrap it so that a failed start ends the test.
    void Start()
    {
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
        graphics = platform::JoinPath(root, "graphics"), station = platform::JoinPath(root, "interface");
        // The plating is only in the graphics folder and the panel only in the station's, so a
        // model loaded from the station's source would have no texture.
        WriteSolidBmp(platform::JoinPath(graphics, "3d/plating.bmp"), 4, 0x20B040);
        WriteSolidBmp(platform::JoinPath(station, "helm/panel.bmp"), 4, 0x808080);
        g_boatImage = TexturedSquare();
        SetModelLoader(BoatLoader);
        GxServices gx(&archives);
        gx.graphicsFolder = graphics;
        const DisplayChoice choice{0, 0, 1};
        ASSERT_TRUE(layer.Init(nullptr, true, &choice, gx)) << layer.LastError();
        r = layer.Renderer();
        WorldViewServices ws;
        ws.renderer = r;
        view = std::make_unique<WorldView>(ws);
        ViewRendererServices vs;
        vs.layer = &layer;
        v = std::make_unique<WorldViewRenderer>(view.get(), vs);
        // Set after the view renderer is made, so a load now has to switch to the graphics folder
        // by itself and then switch back.
        r->archiveName = "helm";
        r->folderName = station;
    }
    ~TexturedWorld()
    {
        // The view renderer reads the world view, so it goes first, and both go before the layer
        // they draw with.
        v.reset();
        view.reset();
        SetModelLoader(nullptr);
    }
    void ExpectStationSourceKept()
    {
        EXPECT_EQ(r->archiveName, "helm") << "the station's texture source is given back";
        EXPECT_EQ(r->folderName, station);
    }
};

// A station's model view draws the model in its texture's colour, not in its material's grey.
TEST(WorldViewRenderer, AStationsModelViewDrawsTheModelsTexture)
{
    TexturedWorld w;
    ASSERT_NO_FATAL_FAILURE(w.Start());
    J3dModel* model = w.v->LoadModel("boat");
    ASSERT_NE(model, nullptr);
    w.ExpectStationSourceKept();
    ASSERT_NE(model->Texture(0), nullptr);
    EXPECT_NE(model->Texture(0)->handle, nullptr) << "the texture came from the graphics folder's archive";

    w.v->DrawModelView(16, 16, 64, 64, model, 0, 0, 40, 0);
    // The middle of the window: 16 + 64 / 2 = 48.
    const uint32_t centre = BackBufferPixel(*w.r, 48, 48);
    const int red = static_cast<int>(centre >> 16), green = static_cast<int>((centre >> 8) & 0xFF), blue = static_cast<int>(centre & 0xFF);
    // The plating is (32, 176, 64). The limits are far looser than that, to leave room for shading
    // and a 16-bit buffer, but a grey has equal parts and fails them.
    EXPECT_GT(green, 40) << std::hex << centre;
    EXPECT_GT(green - red, 30) << "green plating, not grey: " << std::hex << centre;
    EXPECT_GT(green - blue, 20) << std::hex << centre;
    w.v->ReleaseModel(model);
}

// The periscope's picture loads the models of platforms that come into view while the station
// draws: their textures too come from the graphics folder's archive.
TEST(WorldViewRenderer, ModelsLoadedForAStationsViewHaveTheirTextures)
{
    TexturedWorld w;
    ASSERT_NO_FATAL_FAILURE(w.Start());
    // The own ship heading north, a boat 300 m ahead of her.
    double shipBlock[7] = {1000, 2000, 0, 0, 0, 0, 0}, block[7] = {1000, 2300, 0, 90, 0, 0, 0};
    ViewShip ship;
    ship.object = w.view->Scene()->AddObject(shipBlock, 32, 0);
    ship.x = shipBlock[0], ship.y = shipBlock[1];
    SceneObject* boat = w.view->Scene()->AddObject(block, 32, 0);
    ASSERT_NE(boat, nullptr);
    // The same name at every detail level, so the model loads whichever level the view picks.
    for (auto& level : boat->names)
        level[0] = "boat.j3d";
    // No list of platforms is given: the boat is found through the scene. Without a random service
    // the drops use a fixed 0.5.
    ViewRendererServices vs;
    vs.layer = &w.layer;
    vs.ownShip = [&ship](ViewShip* out) {
        *out = ship;
        return true;
    };
    WorldViewRenderer periscope(w.view.get(), vs);
    periscope.RenderView(0, 0, 160, 120, 0, 0, 30, 0, 0, 20, true, false, false, false, 0, 0, 0);
    w.ExpectStationSourceKept();
    ASSERT_NE(boat->model, nullptr) << "the boat ahead was in view and its model loaded";
    ASSERT_NE(boat->model->Texture(0), nullptr);
    EXPECT_NE(boat->model->Texture(0)->handle, nullptr) << "the texture came from the graphics folder's archive";
    // The objects point at arrays local to this test, and the scene outlives those, so they are
    // removed here.
    w.view->Scene()->RemoveObject(boat);
    w.view->Scene()->RemoveObject(ship.object);
}

// The sonar station's picture paints the world in its boat's palette, a bitmap of the graphics
// folder's "3d" archive read while the station draws.
TEST(WorldViewRenderer, TheSonarPictureIsPaintedInThePalettesColour)
{
    TexturedWorld w;
    ASSERT_NO_FATAL_FAILURE(w.Start());
    // Written after Start, which empties the folder first.
    WriteSolidBmp(platform::JoinPath(w.graphics, "3d/hfsonar_k7v.bmp"), 4, 0x3050E0);
    g_textureOverride = GxTextureOverride{};
    // The own ship 20 m down heading north, a boat 60 m ahead of her at her depth.
    double shipBlock[7] = {1000, 2000, -20, 0, 0, 0, 0}, block[7] = {1000, 2060, -20, 0, 0, 0, 0};
    ViewShip ship;
    ship.object = w.view->Scene()->AddObject(shipBlock, 32, 0);
    ship.x = shipBlock[0], ship.y = shipBlock[1], ship.z = shipBlock[2];
    SceneObject* boat = w.view->Scene()->AddObject(block, 32, 0);
    ASSERT_NE(boat, nullptr);
    for (auto& level : boat->names)
        level[0] = "boat.j3d";
    ViewRendererServices vs;
    vs.layer = &w.layer;
    vs.ownShip = [&ship](ViewShip* out) {
        *out = ship;
        return true;
    };
    WorldViewRenderer sonar(w.view.get(), vs);
    // The head has no offset, so it is 20 m under water and the picture is drawn. Flag 0x04 leads
    // to this palette, where 9 led to hfsonar_varg.
    sonar.RenderHFSonarView(0, 0, 160, 120, 4572, false, 0x04);
    w.ExpectStationSourceKept();
    ASSERT_NE(boat->model, nullptr) << "the boat ahead was in view";
    const uint32_t centre = BackBufferPixel(*w.r, 80, 60);
    const int red = static_cast<int>(centre >> 16), green = static_cast<int>((centre >> 8) & 0xFF), blue = static_cast<int>(centre & 0xFF);
    // The palette is (48, 80, 224), so blue leads by 176 over red and 144 over green before
    // shading.
    EXPECT_GT(blue - red, 40) << "the palette's blue, not the untextured grey: " << std::hex << centre;
    EXPECT_GT(blue - green, 30) << std::hex << centre;
    w.view->Scene()->RemoveObject(boat);
    w.view->Scene()->RemoveObject(ship.object);
    g_textureOverride = GxTextureOverride{};
}

} // namespace
