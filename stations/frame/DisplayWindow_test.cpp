// The pieces the picture windows share: colours as the display packs them, the fading ramp and
// the press that leaving the window ends.
#include "stations/frame/DisplayWindow.h"

#include <gtest/gtest.h>

#include <vector>

#include "stations/frame/StationFrame.h"
#include "Velmora/graphics/GxLayer3D3D.h"
#include "stations/testhost/StationTestHost.h"

// The frame's station side, for the frame's objects linked into this test.
namespace {
WidgetDefinition g_noWidgets[1] = {};
const StationConstants g_noStation = {g_noWidgets, 0, nullptr, 0, 9999, "none", "none.bmp"};
} // namespace
const StationConstants& GetStationConstants() { return g_noStation; }
int32_t GenerateActionsForHostMessage(intptr_t, intptr_t, _Action**, int32_t*) { return 0; }
int32_t GenerateActionsForLoadMemObjects(intptr_t, intptr_t, _Action**, int32_t*) { return 0; }
int32_t GenerateActionsForUnLoadMemObjects(intptr_t, intptr_t, _Action**, int32_t*) { return 0; }
int32_t OnExit(_Action**, int32_t*) { return 0; }
int32_t GenerateActionsForDLLStartEvent(intptr_t, intptr_t, _Action**, int32_t*, StationSaveRecord*) { return 0; }
void HandleActionReplies(_Action*, int32_t) {}
void FinishLoadMemObjects() {}
DLLBaseWindow* GetStationTopWindow() { return nullptr; }

namespace {

TEST(DisplayWindow, ColoursArePackedAsTheDisplayHasThemWithRedInTheLowByte)
{
    // 0x00BBGGRR in, 5-6-5 red-green-blue out.
    const uint32_t colours[5] = {0x000000FF, 0x0000FF00, 0x00FF0000, 0x00FFFFFF, 0};
    uint16_t packed[5] = {};
    ASSERT_TRUE(PackColours(TestServices::Get().Layer(), colours, 5, packed));
    const uint16_t expected[5] = {0xF800, 0x07E0, 0x001F, 0xFFFF, 0};
    for (int32_t i = 0; i < 5; ++i)
        EXPECT_EQ(packed[i], expected[i]) << "colour " << i;
}

TEST(DisplayWindow, WithoutALayerNothingIsPacked)
{
    const uint32_t colours[1] = {0x00FFFFFF};
    uint16_t packed[1] = {0x1234};
    EXPECT_FALSE(PackColours(nullptr, colours, 1, packed));
    EXPECT_EQ(packed[0], 0x1234);
}

TEST(DisplayWindow, TheRampScalesEachChannelByItsStepOverOneHundredAndOne)
{
    uint32_t palette[102] = {};
    palette[101] = 0xDEAD;
    FadeRamp(0x00FF8040, 0x00080000, palette);
    struct Case {
        int32_t index;
        uint32_t colour;
    };
    const Case cases[] = {{0, 0x00080000}, {1, 0x00020100}, {50, 0x007E3F1F}, {100, 0x00FC7E3F}, {101, 0xDEAD}};
    for (const Case& c : cases)
        EXPECT_EQ(palette[c.index], c.colour) << "step " << c.index;
}

TEST(DisplayWindow, APressEndsWhenTheButtonComesUpOrThePointerLeavesOrComesBack)
{
    DisplayWindow window{nullptr, "picture", 0, 0, 100, 100, TestServices::Get().Layer(), 1, 0};
    window.pressed = true;
    window.WMMouseLeave(nullptr, nullptr, nullptr);
    EXPECT_FALSE(window.pressed);
    window.pressed = true;
    window.WMMouseEnter(nullptr, GxPoint{5, 5}, nullptr, nullptr);
    EXPECT_FALSE(window.pressed);
    window.pressed = true;
    window.WMLButtonUp(GxPoint{5, 5}, nullptr, nullptr);
    EXPECT_FALSE(window.pressed);
    // Without an interval the window keeps no timer.
    window.loadMemObjects();
    EXPECT_EQ(window.timer, nullptr);
}

} // namespace
