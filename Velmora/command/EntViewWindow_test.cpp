/*
 * Tests how camera commands, mouse drags and the wheel change the offsets of the world view's
 * camera. The fixture builds a world view on a recording renderer, so a pane with no parent window
 * can be driven by calling its handlers directly and the result read back from the scene's camera.
 * Most cases first set the offset they measure, so that a change shows as a plain difference. The
 * last test needs no world view and checks only the window's layout.
 */
#include "Velmora/command/EntViewWindow.h"

#include <gtest/gtest.h>

#include <cmath>

#include "Velmora/command/GameContainer.h"
#include "Velmora/world3d/RecordingRendererTesting.h"
#include "Velmora/world3d/WorldScene.h"
#include "Velmora/world3d/WorldView.h"

namespace {

// A pane whose modifier keys the test sets, over a world view on a recording renderer.
class TestPane final : public EntViewPane {
public:
    TestPane() : EntViewPane(nullptr, "EntViewWindow", 0, 0, 400, 300, 1134) {}
    bool shift = false, ctrl = false;

protected:
    bool ShiftDown() const override { return shift; }
    bool CtrlDown() const override { return ctrl; }
};

struct EntViewFixture : ::testing::Test {
    RecordingRenderer renderer;
    double block[7] = {100, 200, 0, 0, 0, 0, 0};
    // A failed assertion here makes gtest skip the test body, so TheCamera is not reached without
    // a world view; TearDown still runs.
    void SetUp() override
    {
        WorldViewServices s;
        s.renderer = &renderer;
        ASSERT_TRUE(CreateWorldView(s));
    }
    void TearDown() override { DestroyWorldView(); }
    Camera& TheCamera() { return *GetWorldView()->Scene()->GetCamera(); }
};

TEST_F(EntViewFixture, KeyCommandsMoveTheCameraAsTabled)
{
    struct Case {
        int32_t command;
        double distance, yaw, pitch, roll;
    };
    // Columns are command, distance, yaw, pitch and roll; each command may move one of the four,
    // and the zeros check that the others stay put.
    const Case cases[] = {{1010, -10, 0, 0, 0}, {1011, 10, 0, 0, 0},  {1012, 0, 0, -5, 0},   {1013, 0, 0, 5, 0},
                          {1014, 0, -5, 0, 0},  {1015, 0, 5, 0, 0},   {1025, -100, 0, 0, 0}, {1026, 100, 0, 0, 0},
                          {1027, 0, 0, 0, -5},  {1028, 0, 0, 0, 5}};
    TestPane pane;
    for (const Case& c : cases) {
        Camera& cam = TheCamera();
        // Away from the limits, so each move shows whole.
        cam.distanceOffset = 500, cam.yawOffset = 0, cam.pitchOffset = 0, cam.rollOffset = 0;
        EXPECT_TRUE(pane.HandleViewCommand(c.command)) << c.command;
        // The remainder below makes a wrapped angle equal to its signed one: a yaw of -5 stored as
        // 355 differs by 360, which leaves 0.
        EXPECT_DOUBLE_EQ(cam.distanceOffset - 500, c.distance) << c.command;
        // Yaw and roll wrap into 0..360.
        EXPECT_NEAR(std::remainder(cam.yawOffset - c.yaw, 360.0), 0.0, 1e-9) << c.command;
        EXPECT_DOUBLE_EQ(cam.pitchOffset, c.pitch) << c.command;
        EXPECT_NEAR(std::remainder(cam.rollOffset - c.roll, 360.0), 0.0, 1e-9) << c.command;
    }
    EXPECT_FALSE(pane.HandleViewCommand(1016));
    EXPECT_FALSE(pane.HandleViewCommand(0));
}

TEST_F(EntViewFixture, TheCameraModeToggleReturnsToChaseOnlyWithATarget)
{
    TestPane pane;
    // The caption is expected off at the start; the four toggles below leave it off again.
    EXPECT_FALSE(WorldCameraCaptionOn());
    EXPECT_TRUE(pane.HandleViewCommand(1090));
    EXPECT_EQ(TheCamera().mode, 1);
    EXPECT_TRUE(WorldCameraCaptionOn());
    pane.HandleViewCommand(1090);
    EXPECT_EQ(TheCamera().mode, 2);
    // With a target set, switching off goes to mode 0 instead of the 2 seen above.
    SceneObject* target = GetWorldView()->Scene()->AddObject(block, 32, 0);
    GetWorldView()->Scene()->SetCameraTarget(target);
    EXPECT_EQ(GetWorldCameraTarget(), target);
    pane.HandleViewCommand(1090);
    EXPECT_EQ(TheCamera().mode, 1);
    pane.HandleViewCommand(1090);
    EXPECT_EQ(TheCamera().mode, 0);
    // Following the map's selection with nothing selected follows nothing.
    pane.HandleViewCommand(1018);
    EXPECT_EQ(GetWorldCameraTarget(), nullptr);
}

TEST_F(EntViewFixture, DragsTurnMoveOrZoomByTheModifiersOfEachMove)
{
    TestPane pane;
    Camera& cam = TheCamera();
    cam.distanceOffset = 500;
    pane.WMLButtonDown(50, 50);
    // Each move counts from the previous pointer position: 10 right and 4 down give 10 of yaw and
    // 4 of pitch.
    pane.WMMouseMove(60, 54);
    EXPECT_EQ(pane.DragCursor(), "rotate.bmp");
    EXPECT_DOUBLE_EQ(cam.yawOffset, 10);
    EXPECT_DOUBLE_EQ(cam.pitchOffset, 4);
    // Shift after the drag began: the cursor stays, the camera translates.
    pane.shift = true;
    pane.WMMouseMove(70, 54);
    EXPECT_EQ(pane.DragCursor(), "rotate.bmp");
    EXPECT_DOUBLE_EQ(cam.yawOffset, 10);
    EXPECT_NE(cam.translation[0] * cam.translation[0] + cam.translation[1] * cam.translation[1], 0.0);
    pane.shift = false, pane.ctrl = true;
    // With Ctrl, 10 pixels down add 100 to the distance, taking 500 to 600.
    pane.WMMouseMove(70, 64);
    EXPECT_DOUBLE_EQ(cam.distanceOffset, 600);
    pane.WMLButtonUp(70, 64);
    EXPECT_FALSE(pane.Dragging());
    // Moves without a press do nothing.
    pane.WMMouseMove(90, 90);
    EXPECT_DOUBLE_EQ(cam.distanceOffset, 600);
    // A new drag chooses its cursor again.
    pane.WMLButtonDown(0, 0);
    // Ctrl is still set from above, so the first move of this drag picks the zoom cursor.
    pane.WMMouseMove(0, 1);
    EXPECT_EQ(pane.DragCursor(), "zoom.bmp");
}

TEST_F(EntViewFixture, TheWheelZoomsByThirtyOrWithShiftByThreeHundred)
{
    TestPane pane;
    Camera& cam = TheCamera();
    struct Case {
        int16_t delta;
        uintptr_t keys;
        double change;
    };
    for (const Case& c : {Case{120, 0, 30}, Case{-120, 0, -30}, Case{-120, 0x0004, -300}, Case{120, 0x0004, 300}}) {
        cam.distanceOffset = 1000;
        // The wheel message carries its signed delta in the high word and the key flags in the low
        // one. Going through uint16_t stops -120 from spreading its sign into the higher bits.
        // Shift comes from the flag 0x0004 here, while pane.shift stays false.
        pane.WMMouseWheel((static_cast<uintptr_t>(static_cast<uint16_t>(c.delta)) << 16) | c.keys, 0);
        EXPECT_DOUBLE_EQ(cam.distanceOffset - 1000, c.change) << c.delta;
    }
}

TEST_F(EntViewFixture, AKeyWithoutABindingDoesNothing)
{
    SetContainerHotkeys(nullptr);
    TestPane pane;
    Camera& cam = TheCamera();
    cam.distanceOffset = 500;
    // The key data holds scan code 0x10 in bits 16 to 23 and a repeat count of 1.
    EXPECT_EQ(pane.WMKeyDown('Q', 0x00100001), 0);
    EXPECT_EQ(pane.WMKeyUp('Q', 0x00100001), 0);
    EXPECT_DOUBLE_EQ(cam.distanceOffset, 500);
}

TEST(EntViewWindow, HoldsOnePaneOfItsSize)
{
    EntViewWindow window(nullptr, "EntViewWindow", 0, 0, 800, 550, 17);
    ASSERT_NE(window.Pane(), nullptr);
    EXPECT_EQ(window.Pane()->id, 1134);
    EXPECT_EQ(window.Pane()->w, 800);
    EXPECT_EQ(window.Pane()->h, 550);
}

} // namespace
