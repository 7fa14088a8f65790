// The navigation screen's 3D pane in its frame: the inner view made and deleted with the corner's
// states, the ambience switched with it, the camera mode kept across a swap, and edge scrolls.
#include "Velmora/command/NavEntView.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "Velmora/command/EntViewWindow.h"
#include "Velmora/command/GameContainerTesting.h"
#include "Velmora/command/MapObjectList.h"
#include "Velmora/shell/ConfigFile.h"
#include "Velmora/world3d/RecordingRendererTesting.h"
#include "Velmora/world3d/WorldScene.h"
#include "Velmora/world3d/WorldView.h"

namespace {

std::vector<std::pair<int32_t, int32_t>> g_navEdgeScrolls;

class ScrollRecordingPane final : public NavEntView {
public:
    using NavEntView::NavEntView;

protected:
    void ScrollAtEdge(int32_t x, int32_t y) override { g_navEdgeScrolls.emplace_back(x, y); }
};

NavPane* MakeRecordingPane(NavChartFrame* frame, int32_t x, int32_t y, int32_t w, int32_t h)
{
    return new ScrollRecordingPane(frame, "3D", x, y, w, h, NavEntView::kId);
}

class NavPaneTest : public ContainerScreen {
protected:
    void SetUp() override
    {
        ContainerScreen::SetUp();
        g_config.Disable3D = false;
        g_navEdgeScrolls.clear();
        CreateMapObjectList();
        WorldViewServices s;
        s.renderer = &renderer;
        ASSERT_TRUE(CreateWorldView(s));
        SetNavPaneSoundSwitch([this](bool on) { sounds.push_back(on); });
        SetNavPaneFactory(MakeRecordingPane);
        frame = new NavChartFrame(root, "Nav", 0, 0, 800, 600, 16);
        root->AddChild(frame);
        frame->Show();
    }
    void TearDown() override
    {
        delete frame;
        frame = nullptr;
        SetNavPaneFactory(nullptr);
        SetNavPaneSoundSwitch(nullptr);
        g_config.Disable3D = false;
        DestroyWorldView();
        DestroyMapObjectList();
        ContainerScreen::TearDown();
    }
    NavEntView& Pane() { return *static_cast<NavEntView*>(frame->Pane()); }

    RecordingRenderer renderer;
    NavChartFrame* frame = nullptr;
    std::vector<bool> sounds;
};

TEST_F(NavPaneTest, TheInnerViewFillsTheCornerAndIsTheOneTheScreenSees)
{
    ASSERT_NE(frame->Pane(), nullptr);
    NavEntView& pane = Pane();
    EXPECT_EQ(pane.id, NavEntView::kId);
    EXPECT_EQ(pane.x, 525);
    EXPECT_EQ(pane.w, 275);
    EXPECT_EQ(pane.h, 220);
    ASSERT_NE(pane.InnerView(), nullptr);
    EXPECT_EQ(pane.InnerView()->id, NavEntView::kInnerId);
    EXPECT_STREQ(pane.InnerView()->name, "Nav's EntViewWindow");
    EXPECT_EQ(GetNavInnerView(), pane.InnerView());
}

TEST_F(NavPaneTest, ClosingStopsTheAmbienceAndReopeningStartsItWithANewInnerView)
{
    frame->ToggleCornerWindow();
    EXPECT_EQ(Pane().InnerView(), nullptr);
    EXPECT_EQ(GetNavInnerView(), nullptr);
    frame->ToggleCornerWindow();
    ASSERT_NE(Pane().InnerView(), nullptr);
    EXPECT_EQ(GetNavInnerView(), Pane().InnerView());
    EXPECT_EQ(sounds, (std::vector<bool>{false, true}));
}

TEST_F(NavPaneTest, ASwapKeepsTheCameraModeAndSizesTheNewInnerView)
{
    Pane().SetViewMode(1);
    ASSERT_TRUE(WorldCameraCaptionOn());
    frame->SwapWindows();
    EXPECT_TRUE(WorldCameraCaptionOn());
    EXPECT_EQ(Pane().GetViewMode(), 1);
    ASSERT_NE(Pane().InnerView(), nullptr);
    EXPECT_EQ(GetNavInnerView(), Pane().InnerView());
    EXPECT_EQ(Pane().InnerView()->w, 800);
    EXPECT_EQ(Pane().InnerView()->h, 600);
    // A swap is no close: the ambience stays as it was.
    EXPECT_TRUE(sounds.empty());
    frame->SwapWindows();
    EXPECT_EQ(Pane().GetViewMode(), 1);
    EXPECT_EQ(Pane().InnerView()->w, 275);
}

TEST_F(NavPaneTest, SetViewModeTogglesOnlyWhenTheModeDiffers)
{
    const struct {
        uint8_t mode;
        bool caption;
        int32_t cameraMode;
    } steps[] = {{1, true, 1}, {1, true, 1}, {0, false, 2}, {0, false, 2}};
    for (const auto& s : steps) {
        Pane().SetViewMode(s.mode);
        EXPECT_EQ(WorldCameraCaptionOn(), s.caption) << int(s.mode);
        EXPECT_EQ(GetWorldView()->Scene()->GetCamera()->mode, s.cameraMode) << int(s.mode);
    }
}

TEST_F(NavPaneTest, APointerAtTheEdgeScrollsTheChartInScreenCoordinates)
{
    const struct {
        bool full;
        int32_t x, y;
        bool scrolls;
        int32_t scrollX;
    } cases[] = {
        {false, 100, 2, true, 625},  {false, 272, 100, true, 797}, {false, 2, 100, false, 0}, {false, 100, 100, false, 0},
        {true, 2, 300, true, 2},     {true, 400, 3, true, 400},    {true, 797, 300, true, 797}, {true, 400, 300, false, 0},
    };
    for (const auto& c : cases) {
        if (c.full != (Pane().FullView() != 0))
            frame->SwapWindows();
        g_navEdgeScrolls.clear();
        Pane().WMMouseMove(c.x, c.y);
        ASSERT_EQ(g_navEdgeScrolls.size(), c.scrolls ? 1u : 0u) << c.full << " " << c.x << "," << c.y;
        if (c.scrolls) {
            EXPECT_EQ(g_navEdgeScrolls[0].first, c.scrollX);
            EXPECT_EQ(g_navEdgeScrolls[0].second, c.y);
        }
    }
}

TEST_F(NavPaneTest, DisablingTheThreeDViewsDeletesThePaneAndClearsTheInnerView)
{
    ASSERT_NE(GetNavInnerView(), nullptr);
    g_config.Disable3D = true;
    frame->RebuildPane(false);
    EXPECT_EQ(frame->Pane(), nullptr);
    EXPECT_EQ(GetNavInnerView(), nullptr);
    g_config.Disable3D = false;
    frame->RebuildPane(false);
    ASSERT_NE(frame->Pane(), nullptr);
    EXPECT_EQ(GetNavInnerView(), Pane().InnerView());
}

TEST_F(NavPaneTest, KeyCommandsReachTheInnerViewOnlyWhileItExists)
{
    Camera& camera = *GetWorldView()->Scene()->GetCamera();
    const double before = camera.yawOffset;
    EXPECT_EQ(frame->DoCommand(1015), 1);
    EXPECT_NE(camera.yawOffset, before);
    frame->ToggleCornerWindow();
    const double closed = camera.yawOffset;
    EXPECT_EQ(Pane().HandleKeyCommand(1015), 1);
    EXPECT_EQ(camera.yawOffset, closed);
}

} // namespace
