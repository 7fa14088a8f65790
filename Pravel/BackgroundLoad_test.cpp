// Background bitmap loading: the quick copy at once, the filtered one only once the window
// settles, nothing for an unloaded window, and many loads cancelled at random moments.
#include "Pravel/BackgroundLoad.h"

#include <chrono>
#include <random>
#include <thread>

#include "Pravel/ControlsTesting.h"
#include "Pravel/Toolkit.h"
#include "dibutils/PixelView.h"

namespace {

class BackgroundLoads : public ControlsTest {
protected:
    void SetUp() override
    {
        ControlsTest::SetUp();
        SetDesignScale(5, 4, 5, 4);
        layer.Serve("chart.bmp", [](TestLayer& l) { return l.Filled(80, 40, 16, 0x0F0F); });
        ServeStrip("frames.bmp", 40, 16, 3); // 40 x 50
        window = new BaseWindow(panel.get(), "picture", 10, 10, 100, 50, 5);
        panel->AddChild(window);
    }
    void TearDown() override
    {
        ShutdownBackgroundLoads();
        layer.FreeImage(slot);
        ControlsTest::TearDown();
    }
    // Waits, on real time, for the workers to end; their results depend only on the clock.
    void WaitForWorkers(int32_t count)
    {
        for (int i = 0; i < 20000 && FinishedBackgroundLoads() < count; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_GE(FinishedBackgroundLoads(), count);
    }
    // Waits until every pending worker has ended; a main-loop turn may already have removed them.
    void WaitForAllWorkers()
    {
        for (int i = 0; i < 20000 && FinishedBackgroundLoads() < PendingBackgroundLoads(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_EQ(FinishedBackgroundLoads(), PendingBackgroundLoads());
    }
    // One frame: the main loop's turn (the install runs in it) and the frame's painting.
    void Frame(bool repaint)
    {
        if (repaint)
            window->InvalidateThisWin();
        RunUntil(clock.NowMilliseconds() + 16);
        if (window->redrawCount > 0)
            --window->redrawCount;
    }
    BaseWindow* window = nullptr;
    GxImage3* slot = nullptr;
};

} // namespace

TEST_F(BackgroundLoads, TheFilteredImageArrivesOnlyOnceTheWindowSettles)
{
    slot = LoadBitmapInBackground("chart.bmp", -1, window, &slot);
    ASSERT_NE(slot, nullptr);
    GxImage3* quick = slot;
    EXPECT_EQ((std::vector<int32_t>{quick->width, quick->height}), (std::vector<int32_t>{100, 50}));
    EXPECT_EQ(PendingBackgroundLoads(), 1);
    // Repainted every frame for a second: the worker finishes, but its image waits.
    const int64_t start = clock.NowMilliseconds();
    while (clock.NowMilliseconds() < start + 1000) {
        Frame(true);
        if (clock.NowMilliseconds() > start + 150)
            WaitForWorkers(1);
    }
    EXPECT_EQ(slot, quick);
    EXPECT_EQ(PendingBackgroundLoads(), 1);
    // Idle: once its last repaint is done, the next frame installs it (freeing the quick image).
    for (int i = 0; i < 4 && slot == quick; ++i)
        Frame(false);
    EXPECT_NE(slot, quick);
    EXPECT_GT(window->redrawCount, 0) << "the window was invalidated for its new picture";
    EXPECT_EQ(PendingBackgroundLoads(), 0);
    EXPECT_EQ((std::vector<int32_t>{slot->width, slot->height}), (std::vector<int32_t>{100, 50}));
    // A plain picture filters to (nearly) itself.
    const uint32_t shown = UnpackColor(TestLayer::Pixel16(slot, 50, 25), kPixelMode565), plain = UnpackColor(0x0F0F, kPixelMode565);
    for (int shift : {0, 8, 16})
        EXPECT_NEAR(static_cast<int>((shown >> shift) & 0xFF), static_cast<int>((plain >> shift) & 0xFF), 8) << shift;
}

TEST_F(BackgroundLoads, StripsAreFilteredFrameByFrame)
{
    slot = LoadBitmapInBackground("frames.bmp", 3, window, &slot);
    ASSERT_NE(slot, nullptr);
    RunUntil(clock.NowMilliseconds() + 200);
    WaitForWorkers(1);
    for (int i = 0; i < 4 && PendingBackgroundLoads() > 0; ++i)
        Frame(false);
    ASSERT_EQ(PendingBackgroundLoads(), 0);
    // Frames of 16 rows become 20 with one-pixel gaps: 3 x 21 - 1 rows of 50 pixels.
    EXPECT_EQ((std::vector<int32_t>{slot->width, slot->height}), (std::vector<int32_t>{50, 62}));
    // Each frame keeps its own value; none bleeds into the next across the gap.
    std::vector<uint16_t> rows;
    for (int32_t y : {10, 31, 52})
        rows.push_back(TestLayer::Pixel16(slot, 25, y));
    EXPECT_LT(rows[0], rows[1]);
    EXPECT_LT(rows[1], rows[2]);
    EXPECT_LE(rows[2], 3);
}

TEST_F(BackgroundLoads, AnUnloadedWindowGetsNothing)
{
    slot = LoadBitmapInBackground("chart.bmp", -1, window, &slot);
    GxImage3* quick = slot;
    window->unloadMemObjects();
    RunUntil(clock.NowMilliseconds() + 500);
    WaitForAllWorkers();
    Frame(false);
    EXPECT_EQ(slot, quick);
    EXPECT_EQ(PendingBackgroundLoads(), 0);
    // A window deleted with its load pending is never touched again.
    GxImage3* other = LoadBitmapInBackground("chart.bmp", -1, window, &slot);
    delete window;
    window = nullptr;
    RunUntil(clock.NowMilliseconds() + 500);
    WaitForAllWorkers();
    RunUntil(clock.NowMilliseconds() + 20);
    EXPECT_EQ(PendingBackgroundLoads(), 0);
    layer.FreeImage(other);
}

TEST_F(BackgroundLoads, LoadsCancelledAtRandomFramesLeaveNothingBehind)
{
    std::mt19937 random(12041);
    std::vector<BaseWindow*> windows;
    std::vector<GxImage3*> slots(20, nullptr);
    for (int i = 0; i < 20; ++i) {
        windows.push_back(new BaseWindow(panel.get(), "picture", 10, 10, 100, 50, 100 + i));
        panel->AddChild(windows.back());
        slots[static_cast<size_t>(i)] = LoadBitmapInBackground("chart.bmp", i % 2 ? 3 : -1, windows.back(), &slots[static_cast<size_t>(i)]);
    }
    std::vector<int32_t> cancelAt(20);
    for (int32_t& f : cancelAt)
        f = static_cast<int32_t>(random() % 12);
    for (int32_t frame = 0; frame < 12; ++frame) {
        for (int i = 0; i < 20; ++i)
            if (cancelAt[static_cast<size_t>(i)] == frame)
                CancelBackgroundLoads(windows[static_cast<size_t>(i)]);
        RunUntil(clock.NowMilliseconds() + 16);
    }
    WaitForWorkers(PendingBackgroundLoads());
    RunUntil(clock.NowMilliseconds() + 20);
    EXPECT_EQ(PendingBackgroundLoads(), 0);
    for (GxImage3* s : slots)
        layer.FreeImage(s);
}
