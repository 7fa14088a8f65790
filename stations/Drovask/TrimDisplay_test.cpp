// The trim display's boat through a fake view renderer: which pitch model it asks for, where the
// picture goes, and the outline it falls back on when there is no model.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "stations/testhost/NoStationHandlers.h"
#include "Velmora/graphics/GxImage3.h"
#include "Velmora/graphics/GxLayer3D3D.h"
#include "stations/Drovask/DepthScaleWindow.h"
#include "stations/GameObjects.h"
#include "stations/frame/StationFrame.h"
#include "stations/testhost/StationTestHost.h"

// The frame's station side, for the objects linked into this test.
namespace {
WidgetDefinition g_noTrimWidgets[1] = {};
const StationConstants g_noTrimStation = {g_noTrimWidgets, 0, nullptr, 0, 9140, "helm", "helm.bmp"};
} // namespace
const StationConstants& GetStationConstants() { return g_noTrimStation; }

namespace {

struct TrimFakeRenderer : ViewRenderer {
    bool giveModels = true;
    std::vector<std::string> calls; // in order: begin, load NAME, view, end, release
    struct View {
        int32_t x, y, width, height;
        J3dModel* model;
        double dz, turn;
    };
    std::vector<View> views;
    std::vector<std::string> loaded;
    void Begin3D() override { calls.emplace_back("begin"); }
    GxImage3* End3D() override
    {
        calls.emplace_back("end");
        return nullptr;
    }
    void DrawText(int32_t, int32_t, const char*, uint32_t, int32_t) override {}
    J3dModel* LoadModel(const char* name) override
    {
        loaded.emplace_back(name);
        return giveModels ? reinterpret_cast<J3dModel*>(static_cast<uintptr_t>(0x1000 + loaded.size())) : nullptr;
    }
    void DrawModel(J3dModel*) override {}
    void ReleaseModel(J3dModel*) override { calls.emplace_back("release"); }
    void RenderView(int32_t, int32_t, int32_t, int32_t, double, double, double, double, double, double, bool, bool, bool, bool, int32_t,
                    int32_t, uint32_t) override
    {
    }
    void CaptureBackground(int32_t, int32_t, int32_t, int32_t) override {}
    void DrawBackdrop(GxImage3*, int32_t, int32_t, int32_t, int32_t) override {}
    void RenderHFSonarView(int32_t, int32_t, int32_t, int32_t, float, bool, int32_t) override {}
    void PlotVisibleObjectsOnMap(double) override {}
    bool PickEntityAt(int32_t, int32_t, double, double*) override { return false; }
    void GetObjectsInRange(double, int32_t*, ViewObjectRecord**, int32_t) override {}
    void CreateSurface(int32_t, int32_t, int32_t, int32_t) override {}
    void DrawModelView(int32_t x, int32_t y, int32_t width, int32_t height, J3dModel* model, double, double, double dz, double turn) override
    {
        calls.emplace_back("view");
        views.push_back({x, y, width, height, model, dz, turn});
    }
};

// The display where the ship-control panel has it, on a black screen.
struct TrimRig3D {
    TrimFakeRenderer renderer;
    DLLBaseWindow top{nullptr, "top", 0, 0, 800, 550, TestServices::Get().Layer(), 0};
    TrimDisplay* trim = new TrimDisplay(&top, 427, 50, 324, 127, TestServices::Get().Layer());
    explicit TrimRig3D(bool withRenderer = true)
    {
        if (withRenderer)
            trim->renderer = &renderer;
    }
    GxImage3* Draw()
    {
        GxImage3* screen = TestServices::Get().Screen();
        for (int32_t y = 0; y < screen->height; ++y)
            std::memset(screen->pixels + static_cast<size_t>(y) * screen->pitch, 0, static_cast<size_t>(screen->width) * 2);
        top.Draw(1, screen);
        return screen;
    }
    // Lit pixels in the middle of the display, clear of the arrows, ticks and labels.
    static int32_t LitInMiddle(GxImage3* s)
    {
        int32_t lit = 0;
        for (int32_t y = 52; y < 175; ++y)
            for (int32_t x = 450; x < 700; ++x)
                lit += reinterpret_cast<const uint16_t*>(s->pixels + static_cast<size_t>(y) * s->pitch)[x] != 0;
        return lit;
    }
};

TEST(TrimDisplay, ScaleRowsCountFromTheTopOfTheScale)
{
    const struct {
        int32_t top, depth, row;
    } cases[] = {
        {0, 0, 5},      // at the surface the whole scale sits 5 rows down
        {0, 50, 30},    {0, 200, 105},
        {0, -50, 30},   // a height reads as the same depth
        {100, 100, 0},  // below the surface no shift
        {100, 150, 25}, {100, 99, -1}, // above the top: no row
        {2450, 2500, 25},
    };
    TrimRig3D rig(false);
    for (const auto& c : cases) {
        rig.trim->SetValue(c.top);
        EXPECT_EQ(rig.trim->ScaleRow(c.depth), c.row) << "top " << c.top << " depth " << c.depth;
    }
}

TEST(TrimDisplay, PitchPicksTheModelOfTheNearestFiveDegrees)
{
    const struct {
        double pitch;
        const char* name;
    } cases[] = {
        // The fed pitch is bow down positive; the models are named by their bow-up degrees.
        {0, "trimboat_p00"},  {2.4, "trimboat_p00"}, {2.6, "trimboat_m05"},  {12, "trimboat_m10"},
        {-7.4, "trimboat_p05"}, {-7.6, "trimboat_p10"}, {30, "trimboat_m30"}, {-33, "trimboat_p30"},
        {89, "trimboat_m30"}, {NAN, "trimboat_p00"}, {INFINITY, "trimboat_p00"},
    };
    for (const auto& c : cases) {
        char name[32];
        TrimDisplay::BoatModelName(TrimDisplay::BoatModelIndex(c.pitch), name, sizeof name);
        EXPECT_STREQ(name, c.name) << c.pitch;
    }
    char name[32];
    TrimDisplay::BoatModelName(-4, name, sizeof name);
    EXPECT_STREQ(name, "trimboat_m30") << "indexes outside the table are clamped";
}

TEST(TrimDisplay, TheBoatIsDrawnThroughTheRendererRoundItsRow)
{
    TestServices::Get().Reset();
    TrimRig3D rig;
    rig.trim->pitch = -12;
    rig.trim->SetBoatDepth(450);
    GxImage3* screen = rig.Draw();
    ASSERT_EQ(rig.renderer.views.size(), 1u);
    EXPECT_EQ(rig.renderer.loaded, std::vector<std::string>{"trimboat_p10"}) << "rising at 12 degrees";
    EXPECT_EQ(rig.renderer.calls, (std::vector<std::string>{"begin", "view", "end"}));
    const auto& v = rig.renderer.views[0];
    EXPECT_NE(v.model, nullptr);
    // Screen pixels inside the display, clear of its arrows (x < 20) and labels.
    EXPECT_GE(v.x, 427 + 20);
    EXPECT_LE(v.x + v.width, 427 + 324 - 40);
    EXPECT_GE(v.y, 50);
    EXPECT_LE(v.y + v.height, 50 + 127);
    EXPECT_GT(v.width, v.height);
    const int32_t row = rig.trim->ScaleRow(450);
    EXPECT_NEAR(v.y - 50 + v.height / 2.0, row, 1.0) << "centred on the boat's row";
    EXPECT_EQ(TrimRig3D::LitInMiddle(screen), 0) << "no outline under the 3D picture";

    // A boat above the top of a scale the player scrolled down: the middle of the display.
    rig.trim->userScrolled = true;
    rig.trim->resumeTime = 1e9;
    rig.trim->SetValue(1000);
    rig.trim->boatDepth = 300;
    rig.trim->pitch = 20;
    rig.Draw();
    ASSERT_EQ(rig.renderer.views.size(), 2u);
    EXPECT_EQ(rig.trim->boatRow, -1);
    EXPECT_NEAR(rig.renderer.views[1].y - 50 + rig.renderer.views[1].height / 2.0, 127 / 2.0, 1.0);
    EXPECT_EQ(rig.renderer.loaded.back(), "trimboat_m20") << "diving at 20 degrees";

    // Each model is asked for once while shown, and given back when the panel is hidden.
    rig.Draw();
    EXPECT_EQ(rig.renderer.loaded.size(), 2u);
    rig.trim->unloadMemObjects();
    EXPECT_EQ(std::count(rig.renderer.calls.begin(), rig.renderer.calls.end(), "release"), 2);
    rig.Draw();
    EXPECT_EQ(rig.renderer.loaded.size(), 3u) << "asked again after the unload";
}

TEST(TrimDisplay, WithoutAModelTheBoatIsAnOutline)
{
    TestServices::Get().Reset();
    for (bool withRenderer : {true, false}) {
        TrimRig3D rig(withRenderer);
        rig.renderer.giveModels = false;
        rig.trim->SetBoatDepth(450);
        GxImage3* screen = rig.Draw();
        EXPECT_TRUE(rig.renderer.views.empty()) << withRenderer;
        EXPECT_GT(TrimRig3D::LitInMiddle(screen), 40) << withRenderer;
        rig.Draw();
        EXPECT_EQ(rig.renderer.loaded.size(), withRenderer ? 1u : 0u) << "a missing model is not asked for every frame";
    }
    // Hidden boats draw nothing at all.
    TrimRig3D rig;
    rig.trim->shown = false;
    GxImage3* screen = rig.Draw();
    EXPECT_TRUE(rig.renderer.views.empty());
    EXPECT_EQ(TrimRig3D::LitInMiddle(screen), 0);
}

TEST(TrimDisplay, ADivingBoatsOutlineHasItsBowDown)
{
    TestServices::Get().Reset();
    // The panel feeds minus the motion's nose-up pitch: a boat diving at 20 degrees reads 20.
    for (double pitch : {20.0, -20.0}) {
        TrimRig3D rig(false);
        rig.trim->pitch = pitch;
        rig.trim->SetBoatDepth(450);
        GxImage3* s = rig.Draw();
        // The mean row of the lit pixels of the bow half (right) and of the stern half (left).
        const int32_t centre = 427 + 324 / 2;
        double rows[2] = {}, counts[2] = {};
        for (int32_t y = 52; y < 175; ++y)
            for (int32_t x = 450; x < 700; ++x)
                if (reinterpret_cast<const uint16_t*>(s->pixels + static_cast<size_t>(y) * s->pitch)[x] != 0 && std::abs(x - centre) > 10) {
                    rows[x > centre] += y;
                    counts[x > centre] += 1;
                }
        ASSERT_GT(counts[0], 0) << pitch;
        ASSERT_GT(counts[1], 0) << pitch;
        const double bowBelowStern = rows[1] / counts[1] - rows[0] / counts[0];
        if (pitch > 0)
            EXPECT_GT(bowBelowStern, 5) << "diving: the bow is lower";
        else
            EXPECT_LT(bowBelowStern, -5) << "rising: the bow is higher";
    }
}

} // namespace
