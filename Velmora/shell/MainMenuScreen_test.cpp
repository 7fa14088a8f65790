// The main menu's picture fade and sonar ping over frames, and when the menu goes through the
// renderer or stays in 2D.
#include "Velmora/shell/MainMenuScreen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Pravel/ToolkitTesting.h"
#include "Velmora/shell/ConfigFile.h"
#include "Velmora/shell/GameShell.h"
#include "Velmora/shell/MainMenuFade.h"
#include "platform/Clock.h"

namespace {

// One step of a hover script: 'E' the pointer enters the button of a picture, 'L' it leaves,
// 'S' a frame of dt seconds; then what the fade and the ping hold after it.
struct FadeStep {
    char what;
    double value; // picture index for 'E', dt for 'S'
    bool active;
    int32_t direction;
    double level;
    int32_t index;
    int32_t drawn; // 'S': the picture put into the faded image this frame
    bool pingRunning;
    double pingElapsed;
};

void RunScript(const char* name, const std::vector<FadeStep>& steps)
{
    MenuFade fade;
    MenuPing ping;
    for (size_t i = 0; i < steps.size(); ++i) {
        const FadeStep& s = steps[i];
        int32_t drawn = -1;
        if (s.what == 'E')
            fade.Enter(static_cast<int32_t>(s.value));
        else if (s.what == 'L')
            fade.Leave();
        else {
            drawn = fade.Step(s.value, ping);
            // The renderer's part of the frame: a running ping grows.
            ping.Advance(s.value);
        }
        const std::string at = std::string(name) + ", step " + std::to_string(i) + " '" + s.what + "'";
        EXPECT_EQ(fade.active, s.active) << at;
        EXPECT_EQ(fade.direction, s.direction) << at;
        EXPECT_NEAR(fade.level, s.level, 1e-9) << at;
        EXPECT_EQ(fade.index, s.index) << at;
        if (s.what == 'S') {
            EXPECT_EQ(drawn, s.drawn) << at;
        }
        EXPECT_EQ(ping.running, s.pingRunning) << at;
        EXPECT_NEAR(ping.elapsed, s.pingElapsed, 1e-9) << at;
    }
}

constexpr int32_t kNone = MenuFade::kNone, kIn = MenuFade::kIn, kOut = MenuFade::kOut;

} // namespace

TEST(MainMenuFade, AHoverFadesThePictureInOnceWithAPingAndItStaysAtFull)
{
    RunScript("hover",
              {
                  {'E', 2, true, kIn, 0, 2, -1, false, 0},
                  // The first frame after the menu loaded has no time: nothing moves yet.
                  {'S', 0, true, kIn, 0, 2, -1, false, 0},
                  {'S', 0.25, true, kIn, 0.25, -1, 2, true, 0.25},
                  {'S', 0.25, true, kIn, 0.5, -1, -1, true, 0.5},
                  {'S', 0.4, true, kIn, 0.9, -1, -1, true, 0.9},
                  // Clamped at 1: the fade stays active and the picture stays shown.
                  {'S', 0.3, true, kNone, 1, -1, -1, false, 1.2},
                  {'S', 0.5, true, kNone, 1, -1, -1, false, 1.2},
                  {'S', 2.0, true, kNone, 1, -1, -1, false, 1.2},
                  // Leaving fades it out to 0, where the fade ends.
                  {'L', 0, true, kOut, 1, -1, -1, false, 1.2},
                  {'S', 0.6, true, kOut, 0.4, -1, -1, false, 1.2},
                  {'S', 0.6, false, kOut, 0, -1, -1, false, 1.2},
                  {'S', 0.1, false, kOut, 0, -1, -1, false, 1.2},
              });
}

TEST(MainMenuFade, LeavingThenEnteringAnotherFadesOutToZeroBeforeTheNewPictureComesIn)
{
    RunScript("next button",
              {
                  {'E', 0, true, kIn, 0, 0, -1, false, 0},
                  {'S', 0.5, true, kIn, 0.5, -1, 0, true, 0.5},
                  {'L', 0, true, kOut, 0.5, -1, -1, true, 0.5},
                  {'E', 3, true, kOut, 0.5, 3, -1, true, 0.5},
                  // Still going out: the new picture waits, however the frames fall.
                  {'S', 0.3, true, kOut, 0.2, 3, -1, true, 0.8},
                  {'S', 0.3, true, kIn, 0, 3, -1, false, 1.1},
                  // In again from 0: the new picture goes in, and with no ping running a new one
                  // starts.
                  {'S', 0.1, true, kIn, 0.1, -1, 3, true, 0.1},
                  {'S', 0.1, true, kIn, 0.2, -1, -1, true, 0.2},
              });
    RunScript("ping still running",
              {
                  {'E', 1, true, kIn, 0, 1, -1, false, 0},
                  {'S', 0.1, true, kIn, 0.1, -1, 1, true, 0.1},
                  {'L', 0, true, kOut, 0.1, -1, -1, true, 0.1},
                  {'E', 4, true, kOut, 0.1, 4, -1, true, 0.1},
                  {'S', 0.2, true, kIn, 0, 4, -1, true, 0.3},
                  // The first ping is still out: the new picture comes without a second one.
                  {'S', 0.2, true, kIn, 0.2, -1, 4, true, 0.5},
              });
    RunScript("enter another while fading in",
              {
                  {'E', 5, true, kIn, 0, 5, -1, false, 0},
                  {'E', 6, true, kIn, 0, 6, -1, false, 0},
                  {'S', 0.2, true, kIn, 0.2, -1, 6, true, 0.2},
              });
    RunScript("leave without a fade",
              {
                  {'L', 0, false, kNone, 0, -1, -1, false, 0},
                  {'S', 0.2, false, kNone, 0, -1, -1, false, 0},
              });
}

TEST(MainMenuFade, TheRingGrowsAndItsOpacityRisesThenFalls)
{
    struct Case {
        double elapsed;
        float size;
        int32_t opacity;
    };
    for (const Case& c : {Case{0, 0.275f, 0}, Case{0.25, 0.4375f, 127}, Case{0.5, 0.6f, 255}, Case{0.75, 0.7625f, 127},
                          Case{0.99, 0.9185f, 5}}) {
        MenuPing ping;
        ping.Start();
        ping.elapsed = c.elapsed;
        EXPECT_NEAR(ping.Size(), c.size, 1e-5) << c.elapsed;
        EXPECT_EQ(ping.Opacity(), c.opacity) << c.elapsed;
        EXPECT_EQ(ping.Colour(), static_cast<uint32_t>(c.opacity) << 24 | 0xFFFFFFu) << c.elapsed;
    }
    MenuPing ping;
    EXPECT_FALSE(ping.Advance(0.5)) << "no ping runs";
    ping.Start();
    EXPECT_TRUE(ping.Advance(0.6));
    EXPECT_FALSE(ping.Advance(0.4)) << "at 1 it ends";
    EXPECT_FALSE(ping.running);
}

// Outside the anonymous namespace: the tests derive from it.
class MainMenuTest : public testing::Test {
protected:
    void SetUp() override
    {
        StartToolkitOn(layer);
        Shell() = ShellState{};
        g_config = ConfigRecord{};
    }
    void TearDown() override
    {
        ShutdownWidgetLibrary();
        Shell() = ShellState{};
        g_config = ConfigRecord{};
    }
    TestLayer layer;
    platform::ManualClock clock{1000};
    platform::ScopedClock scoped{clock};
};

TEST_F(MainMenuTest, TheMenuGoesThroughTheRendererOnlyOnACapableDisplayWithout3DDisabled)
{
    struct Case {
        bool capable, disable3D, voodoo, threeD;
    };
    for (const Case& c : {Case{true, false, false, true}, Case{true, true, false, false}, Case{false, false, false, false},
                          Case{true, false, true, false}}) {
        Shell().hardwareDevice = c.capable;
        Shell().voodoo = c.voodoo;
        g_config.Disable3D = c.disable3D;
        MainMenuScreen menu(nullptr, 800, 600);
        EXPECT_EQ(menu.threeD, c.threeD) << c.capable << c.disable3D << c.voodoo;
    }
}

// With Disable3D the picture of the button under the pointer shows at once, at full strength,
// and goes when the pointer leaves: nothing fades.
TEST_F(MainMenuTest, With3DDisabledThePictureShowsWithoutFading)
{
    Shell().hardwareDevice = true;
    g_config.Disable3D = true;
    MainMenuScreen menu(nullptr, 800, 600);
    ASSERT_FALSE(menu.threeD);
    const uint16_t green = 0x07E0;
    menu.pictures[1] = layer.Filled(300, 150, 16, green);
    GxImage3* screen = layer.screen;
    auto shown = [&] {
        for (int32_t y = 0; y < screen->height; ++y)
            for (int32_t x = 0; x < screen->width; ++x)
                reinterpret_cast<uint16_t*>(screen->pixels + static_cast<size_t>(y) * screen->pitch)[x] = 0;
        menu.DrawWindow(screen);
        return TestLayer::Pixel16(screen, 70, 180) == green && TestLayer::Pixel16(screen, 369, 329) == green &&
               TestLayer::Pixel16(screen, 69, 180) == 0;
    };
    EXPECT_FALSE(shown());
    EXPECT_EQ(menu.handleCommand(211, 1), 1) << "the Campaign button is picture 1 in the fade order";
    EXPECT_TRUE(shown());
    EXPECT_EQ(menu.handleCommand(211, 2), 1);
    EXPECT_FALSE(shown());
    menu.handleCommand(211, 1);
    EXPECT_TRUE(shown()) << "back at once, without fading out and in";
    layer.FreeImage(menu.pictures[1]);
    menu.pictures[1] = nullptr;
}
