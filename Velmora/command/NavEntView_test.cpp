// The navigation screen's 3D pane in its frame: the inner view made and deleted with the corner's
// states, the ambience switched with it, the camera mode kept across a swap, and edge scrolls.
#include "Velmora/command/NavEntView.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "Velmora/command/EntViewWindow.h"
#include "Velmora/command/GameContainerTesting.h"
#include "Velmora/command/MapObjectList.h"
#include "Velmora/command/NavWindow.h"
#include "Velmora/command/ReadoutPanel.h"
#include "Velmora/shell/ConfigFile.h"
#include "Velmora/world3d/RecordingRendererTesting.h"
#include "Velmora/world3d/WorldScene.h"
#include "Velmora/world3d/WorldView.h"

namespace {

// Runs the pane inside a real chart frame, with a recording renderer for the drawing and two lists
// that catch what the pane would pass on. The fixture installs its pane factory and sound switch
// before it builds the frame, so the frame's pane is the recording subclass and ambience calls
// land in a vector. The tests then drive the frame, the pane or the inner view and look at the
// camera, the global view pointer or the caught calls. The layout of the read-out overlay is
// tested apart from this, on a panel without a frame.
std::vector<std::pair<int32_t, int32_t>> g_navEdgeScrolls, g_navRightPresses;

// Replaces just the last step of each path: the edge test in WMMouseMove is still the real one,
// and the lists hold the exact coordinates it hands over.
class ScrollRecordingPane final : public NavEntView {
public:
    using NavEntView::NavEntView;
    void WMRButtonDown(int32_t x, int32_t y) override { g_navRightPresses.emplace_back(x, y); }

protected:
    void ScrollAtEdge(int32_t x, int32_t y) override { g_navEdgeScrolls.emplace_back(x, y); }
};

NavPane* MakeRecordingPane(NavChartFrame* frame, int32_t x, int32_t y, int32_t w, int32_t h)
{
    return new ScrollRecordingPane(frame, "3D", x, y, w, h, NavEntView::kId);
}

class NavPaneTest : public ContainerScreen {
protected:
    // The hooks and the world view have to be in place before the frame, whose pane builds an
    // inner 3D view as soon as it is constructed.
    void SetUp() override
    {
        ContainerScreen::SetUp();
        g_config.Disable3D = false;
        // These lists are globals and would carry entries over from the test before.
        g_navEdgeScrolls.clear();
        g_navRightPresses.clear();
        CreateMapObjectList();
        WorldViewServices s;
        s.renderer = &renderer;
        // A failure leaves SetUp here with frame still null, which the delete in TearDown accepts.
        ASSERT_TRUE(CreateWorldView(s));
        SetNavPaneSoundSwitch([this](bool on) { sounds.push_back(on); });
        SetNavPaneFactory(MakeRecordingPane);
        frame = new NavChartFrame(root, "Nav", 0, 0, 800, 600, 16);
        root->AddChild(frame);
        frame->Show();
    }
    void TearDown() override
    {
        // The frame goes first, while the world view and the object list that its 3D pane works
        // with still exist.
        delete frame;
        frame = nullptr;
        SetNavPaneFactory(nullptr);
        // The switch captured this fixture, so it must be gone before the fixture is.
        SetNavPaneSoundSwitch(nullptr);
        g_config.Disable3D = false;
        DestroyWorldView();
        DestroyMapObjectList();
        ContainerScreen::TearDown();
    }
    // The cast holds because the factory makes a NavEntView. It needs a pane to exist, so tests
    // that may have none ask frame->Pane() first.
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
    // 525 + 275 = 800: the pane ends at the frame's right edge.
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
    // The first inner view, made in SetUp, sends no sound: the list starts with the close.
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
    // The inner view takes the whole 800 by 600, and in the corner the whole 275 of the pane, so
    // the margins are 0 in this setup.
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
        // Each mode is asked for twice, and the second request must change nothing. Switching off
        // leaves the camera in mode 2.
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
    // The corner pane stands at x 525, so 100 arrives as 625 and 272, the first column of its
    // right edge, as 797. The full pane starts at 0 and passes x unchanged. Row y 3 still counts
    // as the edge, and the left edge scrolls in full view alone.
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
        // Swaps just when the state differs, so the cases can stand in any order.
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
    // Asked of the frame, since Pane() would dereference null here.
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
    // Read after the close, so that a turn caused by closing would not be counted against the key
    // command.
    const double closed = camera.yawOffset;
    EXPECT_EQ(Pane().HandleKeyCommand(1015), 1);
    // The command still returned 1, so the unmoved camera is what proves that it went nowhere.
    EXPECT_EQ(camera.yawOffset, closed);
}

// Rows 0..last, each a label and a value column; the value of line `wide` starts at x 300.
void FillRows(TextRowsPanel& panel, int32_t last, int32_t wide = -1)
{
    // The last line is included: last 3 gives four rows. The default wide of -1 matches no line.
    for (int32_t line = 0; line <= last; ++line) {
        ReadoutRow row;
        row.line = line;
        row.Add(0, kReadoutLabel, "L%d", line);
        row.Add(line == wide ? 300 : 60, kReadoutValue, "V%d", line);
        panel.AddRow(row);
    }
}

TEST(NavReadoutOverlay, RowsStandWhereThePanelDrawsThemAndTheArrowsFillTheirHitAreas)
{
    struct Case {
        const char* what;
        int32_t last, wide, scrollDown, scrollRight, held;
        int32_t firstShown, rowsShown, xShift;
        std::vector<int32_t> arrows;
    };
    // A 210 x 120 panel: rows from y 5, or 15 under the up arrow, while y + 10 stays below 107.
    const Case cases[] = {
        {"a few rows, no arrows", 3, -1, 0, 0, 0, 0, 4, 0, {}},
        {"too many rows", 14, -1, 0, 0, 0, 0, 9, 0, {1, 2}},
        {"scrolled down twice, down held", 14, -1, 2, 0, 2, 2, 9, 0, {1, 2}},
        {"a wide row", 3, 2, 0, 0, 0, 0, 4, 0, {3, 4}},
        {"a wide row scrolled right", 3, 2, 0, 2, 4, 0, 4, -10, {3, 4}},
    };
    for (const Case& c : cases) {
        TextRowsPanel panel(nullptr, "DDI", 10, 10, 210, 120, 406, nullptr);
        FillRows(panel, c.last, c.wide);
        for (int32_t i = 0; i < c.scrollDown; ++i)
            panel.StepScroll(2);
        // Two steps to the right shift the texts by -10, which is 5 pixels a step.
        for (int32_t i = 0; i < c.scrollRight; ++i)
            panel.StepScroll(4);
        const NavOverlayDrawing d = BuildNavOverlay(panel, 100, 50, c.held);
        EXPECT_EQ(d.left, 100) << c.what;
        EXPECT_EQ(d.bottom, 170) << c.what;
        EXPECT_EQ(d.shade, 0x3C000000u);
        // Two texts a row, label then value, so texts[0] and texts[1] belong to the first row
        // shown.
        ASSERT_EQ(d.texts.size(), static_cast<size_t>(2 * c.rowsShown)) << c.what;
        // Arrow 1 comes first in the list when the panel scrolls vertically, and the rows then
        // begin at 15 below it.
        const int32_t top = c.arrows.empty() || c.arrows[0] == 3 ? 5 : 15;
        EXPECT_EQ(d.texts[0].text, "L" + std::to_string(c.firstShown)) << c.what;
        EXPECT_EQ(d.texts[0].y, 50 + top) << c.what;
        EXPECT_EQ(d.texts[0].x, 100 + 8 + c.xShift) << c.what;
        EXPECT_EQ(d.texts[1].x, 100 + (c.wide == c.firstShown ? 300 : 60) + 8 + c.xShift) << c.what;
        EXPECT_EQ(d.texts[1].colour, kReadoutValue) << c.what;
        // With nine rows under the up arrow the last stands at 50 + 15 + 80 = 145.
        EXPECT_EQ(d.texts.back().y, 50 + top + (c.rowsShown - 1) * 10) << c.what;
        ASSERT_EQ(d.arrows.size(), c.arrows.size()) << c.what;
        for (const NavOverlayDrawing::Arrow& a : d.arrows) {
            EXPECT_EQ(a.argb, a.arrow == c.held ? 0xFFFFFFFFu : 0xFFF9F704u) << c.what << " arrow " << a.arrow;
            // Each corner lies inside the arrow's own hit area and hits no other.
            for (const auto& p : a.points) {
                // The screen origin (100, 50) is taken off again to ask the panel in its own
                // pixels; a corner at y 60.5 is cut to 60 and tested as 10.
                EXPECT_EQ(panel.ArrowAt(static_cast<int32_t>(p[0]) - 100, static_cast<int32_t>(p[1]) - 50), a.arrow) << c.what;
            }
        }
    }
}

TEST_F(NavPaneTest, TheReadOutIsDrawnOverThePictureOnlyWhileTheChartSitsInTheCorner)
{
    NavWindow& nav = *frame->Window();
    ASSERT_NE(nav.Readout(), nullptr);
    FillRows(*nav.Readout(), 3);
    EXPECT_EQ(NavOverlayPanel(), nullptr) << "the chart fills the screen and shows the read-out itself";
    frame->SwapWindows();
    ASSERT_EQ(NavOverlayPanel(), nav.Readout());
    EntViewPane& inner = *Pane().InnerView();
    GxRect view{};
    BaseWindow::GetWindowRect(&inner, &view);
    // Emptied so that the vertices examined come from this one rendering.
    renderer.screenVertices.clear();
    inner.RenderScene();
    // The dimmed quad over the panel's place, measured from the view's corner.
    bool shaded = false;
    for (const GxScreenVertex& v : renderer.screenVertices)
        shaded = shaded || (v.diffuse == 0x3C000000u && v.x == view.left + 10.0f && v.y == view.top + 10.0f);
    EXPECT_TRUE(shaded);

    nav.readoutShown = 0;
    EXPECT_EQ(NavOverlayPanel(), nullptr) << "the read-out switched off";
    // Switched on again, so that the missing rows are the sole reason for the next null.
    nav.readoutShown = 1;
    nav.Readout()->ClearRows();
    EXPECT_EQ(NavOverlayPanel(), nullptr) << "no rows";
    renderer.screenVertices.clear();
    inner.RenderScene();
    for (const GxScreenVertex& v : renderer.screenVertices) {
        EXPECT_NE(v.diffuse, 0x3C000000u);
    }
}

TEST_F(NavPaneTest, TheOverlaysArrowsScrollTheReadOutAndOtherPressesDragTheCamera)
{
    NavWindow& nav = *frame->Window();
    ReadoutPanel& panel = *nav.Readout();
    FillRows(panel, 20);
    frame->SwapWindows();
    EntViewPane& inner = *Pane().InnerView();
    ASSERT_TRUE(panel.VerticalArrows());
    // The down arrow, in the view's pixels: the panel stands at (10, 10) of the chart.
    const int32_t downX = 10 + panel.w - 8, downY = 10 + panel.h - 7;
    // The point lies between the arrow's base at h - 11 and its tip at h - 3.
    inner.WMLButtonDown(downX, downY);
    EXPECT_EQ(Pane().OverlayArrowHeld(), 2);
    EXPECT_FALSE(inner.Dragging());
    inner.WMLButtonUp(downX, downY);
    // The step comes with the release, and the hold ends with it.
    EXPECT_EQ(panel.FirstLine(), 1);
    EXPECT_EQ(Pane().OverlayArrowHeld(), 0);
    // Leaving the view lets the arrow go without a step.
    inner.WMLButtonDown(downX, downY);
    inner.WMMouseLeave(nullptr);
    EXPECT_EQ(Pane().OverlayArrowHeld(), 0);
    inner.WMLButtonUp(downX, downY);
    EXPECT_EQ(panel.FirstLine(), 1);
    // So does moving off the read-out.
    inner.WMMouseMove(downX, downY);
    inner.WMLButtonDown(downX, downY);
    // This is 13 pixels below the panel's lower edge, still inside the view.
    inner.WMMouseMove(downX, downY + 20);
    EXPECT_EQ(Pane().OverlayArrowHeld(), 0);
    inner.WMLButtonUp(downX, downY + 20);
    EXPECT_EQ(panel.FirstLine(), 1);
    // Beside the arrows the press is the camera's.
    inner.WMLButtonDown(60, 60);
    EXPECT_TRUE(inner.Dragging());
    EXPECT_EQ(Pane().OverlayArrowHeld(), 0);
    inner.WMLButtonUp(60, 60);
    EXPECT_EQ(panel.FirstLine(), 1);
    // With the chart full size again the arrows' place is the camera's too.
    frame->SwapWindows();
    // Fetched again, as the inner view from before the swap must not be used here.
    EntViewPane& corner = *Pane().InnerView();
    corner.WMLButtonDown(downX, downY);
    EXPECT_TRUE(corner.Dragging());
    corner.WMLButtonUp(downX, downY);
}

TEST_F(NavPaneTest, ThePointerOnTheReadOutLeavesTheCameraAndTheChartsMenuAlone)
{
    NavWindow& nav = *frame->Window();
    FillRows(*nav.Readout(), 3);
    frame->SwapWindows();
    EntViewPane& inner = *Pane().InnerView();
    Camera& camera = *GetWorldView()->Scene()->GetCamera();
    const int32_t wheelUp = 120 << 16;
    struct Case {
        int32_t x, y;
        bool onPanel;
    };
    // The read-out covers (10, 10) to (220, 130) of the view.
    for (const Case& c : {Case{100, 60, true}, Case{10, 10, true}, Case{219, 129, true}, Case{300, 60, false}, Case{100, 131, false}}) {
        EXPECT_EQ(Pane().IsPointerOverPanel(c.x, c.y), c.onPanel) << c.x << "," << c.y;
        g_navRightPresses.clear();
        // The wheel call below has 0 for its second argument, so this move is what tells the view
        // where the pointer is.
        inner.WMMouseMove(c.x, c.y);
        const double distance = camera.distanceOffset;
        inner.WMMouseWheel(wheelUp, 0);
        // The distance must change exactly when the pointer is off the read-out.
        EXPECT_EQ(camera.distanceOffset != distance, !c.onPanel) << "wheel at " << c.x << "," << c.y;
        inner.WMRButtonDown(c.x, c.y);
        EXPECT_EQ(g_navRightPresses.size(), c.onPanel ? 0u : 1u) << "right press at " << c.x << "," << c.y;
        if (!c.onPanel && !g_navRightPresses.empty()) {
            EXPECT_EQ(g_navRightPresses[0], std::make_pair(c.x, c.y)) << "the inner view fills the swapped pane";
        }
    }
    // A drag that crosses the read-out stands still on it and goes on from where it went onto it.
    inner.WMMouseMove(300, 200);
    inner.WMLButtonDown(300, 200);
    const double yaw = camera.yawOffset;
    inner.WMMouseMove(100, 60);
    EXPECT_EQ(camera.yawOffset, yaw);
    inner.WMMouseMove(300, 60);
    inner.WMMouseMove(310, 60);
    // The move back to x 300 turns by 0 and the one to 310 by 10. Had the view taken over x 100
    // from the read-out, the sum would be 210.
    EXPECT_NEAR(camera.yawOffset - yaw, 10.0, 1e-9) << "only the move off the read-out turns";
    inner.WMLButtonUp(310, 60);
}

TEST_F(NavPaneTest, FollowingTheSelectionRefreshesTheChartsReadOut)
{
    ReadoutPanel& panel = *frame->Window()->Readout();
    // Rows are put in by hand so that their disappearance shows that the command refreshed the
    // read-out.
    FillRows(panel, 3);
    ASSERT_TRUE(panel.HasRows());
    // Nothing is selected: the view follows nothing and the read-out shows nothing.
    EXPECT_EQ(Pane().HandleKeyCommand(1018), 1);
    EXPECT_EQ(GetWorldCameraTarget(), nullptr);
    EXPECT_FALSE(panel.HasRows());
}

} // namespace
