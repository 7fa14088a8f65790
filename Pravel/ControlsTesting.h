// Test support for the controls: a memory layer, a manual clock that drives the toolkit's timers,
// a recording window backend, a panel that records the commands and scroll reports reaching it,
// strips served by name and a small tinted font with known glyph widths.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "Pravel/BaseWidget.h"
#include "Pravel/Font.h"
#include "Pravel/FontTesting.h"
#include "Pravel/Scheduler.h"
#include "Pravel/ToolkitTesting.h"
#include "platform/Clock.h"
#include "platform/Paths.h"
#include "platform/window/AppWindow.h"

struct Report {
    int64_t time;
    int32_t id;
    intptr_t value;
    bool operator==(const Report&) const = default;
};

// Records what reaches it and handles it.
class RecordingPanel : public BaseWindow {
public:
    explicit RecordingPanel(const platform::ManualClock& c) : BaseWindow(nullptr, "panel", 0, 0, 800, 600, 0), clock(c) { visible = 1; }
    int32_t handleCommand(int32_t command, intptr_t value) override
    {
        commands.push_back(Report{clock.NowMilliseconds(), command, value});
        return 1;
    }
    int32_t handleScroll(int32_t position, intptr_t source) override
    {
        scrolls.push_back(Report{clock.NowMilliseconds(), static_cast<int32_t>(source), position});
        return 1;
    }
    // The values of the commands so far, in order.
    std::vector<intptr_t> CommandValues() const
    {
        std::vector<intptr_t> v;
        for (const Report& r : commands)
            v.push_back(r.value);
        return v;
    }
    const platform::ManualClock& clock;
    std::vector<Report> commands, scrolls;
};

class ClickCounter : public ClickSoundServices {
public:
    WaveHandle* GetWaveHandle(const char*) override { return reinterpret_cast<WaveHandle*>(&dummy); }
    PlayHandle* PlayWaveFile(const char*) override { return reinterpret_cast<PlayHandle*>(&dummy); }
    void ReleasePlayHandle(PlayHandle*) override {}
    int32_t GetSoundVolume(PlayHandle*) override { return 0; }
    void SetSoundVolume(PlayHandle*, int32_t) override {}
    void RestartSound(PlayHandle*) override { ++restarts; }
    void PlayWaveOnce(WaveHandle*) override { ++clicks; }
    int dummy = 0;
    int32_t clicks = 0, restarts = 0;
};

// The test layer that also records rectangle fills.
class ControlsLayer : public TestLayer {
public:
    void FillRectangle(GxImage3* image, int32_t x1, int32_t y1, int32_t x2, int32_t y2) override
    {
        fills.push_back(GxRect{x1, y1, x2, y2});
        TestLayer::FillRectangle(image, x1, y1, x2, y2);
    }
    std::vector<GxRect> fills;
};

class ControlsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::ResetMessageQueue();
        platform::SetWindowBackend(&backend);
        platform::SetCurrentClock(&clock);
        StartToolkitOn(layer);
        SetDesignScale(1, 1, 1, 1);
        ResetDispatchState();
        InitScheduler();
        SetClickSoundServices(&sounds);
        SetClickSoundsEnabled(1);
        panel = std::make_unique<RecordingPanel>(clock);
    }
    void TearDown() override
    {
        panel.reset();
        font.reset();
        ShutdownScheduler();
        SetClickSoundServices(nullptr);
        SetDefaultFont(nullptr);
        ShutdownWidgetLibrary();
        platform::SetCurrentClock(nullptr);
        platform::SetWindowBackend(nullptr);
        ResetDispatchState();
    }
    // A strip of frames of w x h with one-pixel separator rows; frame k is filled with k + 1.
    void ServeStrip(const std::string& name, int32_t w, int32_t h, int32_t frames)
    {
        layer.Serve(name, [=](TestLayer& l) {
            GxImage3* image = l.Filled(w, frames * (h + 1) - 1, 16, 0);
            for (int32_t y = 0; y < image->height; ++y)
                for (int32_t x = 0; x < w; ++x)
                    reinterpret_cast<uint16_t*>(image->pixels + static_cast<size_t>(y) * image->pitch)[x] =
                        static_cast<uint16_t>((y % (h + 1)) == h ? 0 : y / (h + 1) + 1);
            return image;
        });
    }
    // Every glyph 8 wide (advance 9) and 12 high; the default font of new widgets.
    Font* TestFont()
    {
        if (!font) {
            font = MakeTestFont(layer, std::string("controls_font_") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
            SetDefaultFont(font.get());
        }
        return font.get();
    }
    // Advances the clock one millisecond at a time, delivering due timers, up to t.
    void RunUntil(int64_t t)
    {
        while (clock.NowMilliseconds() < t) {
            clock.Advance(1);
            DispatchDueTimers(static_cast<uint64_t>(clock.NowMilliseconds()));
        }
    }
    // Mouse through the panel's dispatch, as the window procedure delivers it (screen coordinates).
    void Down(int32_t x, int32_t y) { panel->DispatchLButtonDown(x, y); }
    void Up(int32_t x, int32_t y) { panel->DispatchLButtonUp(x, y); }
    void Move(int32_t x, int32_t y) { panel->DispatchMouseMove(x, y); }

    platform::ManualClock clock{1000};
    platform::RecordingWindowBackend backend;
    ControlsLayer layer;
    ClickCounter sounds;
    std::unique_ptr<RecordingPanel> panel;
    std::unique_ptr<Font> font;
};
