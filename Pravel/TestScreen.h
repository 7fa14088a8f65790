// Test support for dialogs, panels and menus: a root window "top" that records the commands it
// gets, the application window feeding it through the message queue, the manual clock and the
// test layer, with helpers that post input and run main-loop turns.
#pragma once
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Pravel/BaseWidget.h"
#include "Pravel/Font.h"
#include "platform/Paths.h"
#include "Pravel/Scheduler.h"
#include "Pravel/ToolkitTesting.h"
#include "Pravel/Toolkit.h"
#include "platform/Clock.h"
#include "platform/window/AppWindow.h"

// Writes one string per event, such as "top 5 0" for command 5 with value 0, into a vector it
// borrows; the vector has to outlive the window.
class CommandLog : public BaseWindow {
public:
    CommandLog(BaseWindow* parentWindow, const char* logName, int32_t px, int32_t py, int32_t pw, int32_t ph, std::vector<std::string>* out)
        : BaseWindow(parentWindow, logName, px, py, pw, ph, 0), log(out)
    {
    }
    int32_t handleCommand(int32_t command, intptr_t value) override
    {
        log->push_back(std::string(name) + " " + std::to_string(command) + " " + std::to_string(value));
        return 1;
    }
    void WMRButtonDown(int32_t px, int32_t py) override
    {
        log->push_back(std::string(name) + " rdown " + std::to_string(px) + "," + std::to_string(py));
    }
    std::vector<std::string>* log;
};

// A plain push button: pressed on the press, sends (id, 0) to its parent at the release.
class TestButton : public BaseWidget {
public:
    TestButton(BaseWindow* parentWindow, int32_t buttonId, int32_t px, int32_t py, int32_t pw, int32_t ph)
        : BaseWidget(parentWindow, buttonId, px, py, pw, ph, 0)
    {
        state = 2;
    }
    void WMLButtonDown(int32_t, int32_t) override
    {
        SetState(1);
        SetCaptureWindow(this);
    }
    // The command goes last, after the capture and the state are back to normal, so nothing of the
    // button is touched once the parent's handler has run. The position is not checked: a release
    // outside the button sends too.
    void WMLButtonUp(int32_t, int32_t) override
    {
        ReleaseCaptureWindow();
        SetState(2);
        SendWindowCommand(parent, id, 0);
    }
};

class TestScreen : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::ResetMessageQueue();
        platform::SetWindowBackend(&backend);
        StartToolkitOn(layer);
        ResetDispatchState();
        // Shutting down before starting makes the test independent of a scheduler still running
        // from an earlier one.
        ShutdownScheduler();
        InitScheduler();
        root = new CommandLog(nullptr, "top", 0, 0, 800, 600, &log);
        // Set before the window exists, because its message procedure captures nothing and finds
        // the root through this static pointer.
        s_root = root;
        app = platform::CreateHeadlessAppWindow([](platform::AppWindow*, uint32_t m, uintptr_t w, intptr_t l) -> intptr_t {
            return s_root ? s_root->DispatchWindowMessage(m, w, l) : 0;
        });
        SetApplicationWindow(app);
        root->Show();
    }
    void TearDown() override
    {
        DestroyRootWindows();
        delete root;
        // The font member lives until the fixture is destroyed, after TearDown, so the toolkit
        // lets go of it here.
        SetDefaultFont(nullptr);
        // From here on the window procedure answers 0, so messages sent while the application
        // window is destroyed do not reach the deleted root.
        s_root = nullptr;
        ShutdownScheduler();
        SetApplicationWindow(nullptr);
        platform::DestroyAppWindow(app);
        ResetDispatchState();
        ShutdownWidgetLibrary();
        platform::SetWindowBackend(nullptr);
        platform::ResetMessageQueue();
    }

public:
    // Nothing happens until a turn runs: posted input waits in the queue, whereas Move and Click
    // act before they return.
    void Post(uint32_t message, uintptr_t wParam, intptr_t lParam) { platform::PostWindowMessage(app, message, wParam, lParam); }
    void PostClick(int32_t px, int32_t py)
    {
        Post(platform::WM_LBUTTONDOWN, platform::MK_LBUTTON, platform::MakeLParam(px, py));
        Post(platform::WM_LBUTTONUP, 0, platform::MakeLParam(px, py));
    }
    void PostKey(int32_t vk)
    {
        Post(platform::WM_KEYDOWN, static_cast<uintptr_t>(vk), 0);
        Post(platform::WM_KEYUP, static_cast<uintptr_t>(vk), 0);
    }
    // Dispatches straight to the root, without the queue.
    void Move(int32_t px, int32_t py) { root->DispatchWindowMessage(platform::WM_MOUSEMOVE, 0, platform::MakeLParam(px, py)); }
    void Click(int32_t px, int32_t py)
    {
        root->DispatchWindowMessage(platform::WM_LBUTTONDOWN, platform::MK_LBUTTON, platform::MakeLParam(px, py));
        root->DispatchWindowMessage(platform::WM_LBUTTONUP, 0, platform::MakeLParam(px, py));
    }
    void Turns(int32_t n)
    {
        for (int32_t i = 0; i < n; ++i)
            RunOneTurn();
    }
    // Moves the clock in steps of one millisecond, delivering the events due at each.
    void Advance(int64_t ms)
    {
        // Advance(5) dispatches five times, so a timer due after 3 ms sees the clock at 3 and not
        // at 5.
        for (int64_t i = 0; i < ms; ++i) {
            clock.Advance(1);
            DispatchDueTimers(static_cast<uint64_t>(platform::Milliseconds()));
        }
    }
    // True when a quit message waits in the queue (taken out).
    bool QuitQueued()
    {
        platform::WindowMessage m;
        // Messages ahead of the quit message are removed and dropped as well, so input still to be
        // handled has to run through Turns first.
        while (platform::PeekWindowMessage(m, true))
            if (m.message == platform::WM_QUIT)
                return true;
        return false;
    }

    // A font of 7-pixel glyphs with 1 pixel of spacing for the printable characters, in a
    // folder of the test's own.
    Font* TestFont()
    {
        if (font)
            return font.get();
        const std::string dir = std::string("pravel_screen_") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        platform::MakeFolders(dir);
        const int32_t side = 256;
        std::vector<uint8_t> b;
        auto u16 = [&](uint32_t v) { b.push_back(uint8_t(v)); b.push_back(uint8_t(v >> 8)); };
        auto u32 = [&](uint32_t v) { u16(v & 0xFFFF); u16(v >> 16); };
        // The pixel data starts after the 14-byte file header, the 40-byte info header and 256
        // palette entries of 4 bytes: 1078.
        const uint32_t offset = 14 + 40 + 1024;
        b.push_back('B');
        b.push_back('M');
        u32(offset + side * side); u32(0); u32(offset);
        u32(40); u32(side); u32(side); u16(1); u16(8); u32(0); u32(side * side); u32(2835); u32(2835); u32(256); u32(0);
        // A grey palette: entry i has i in its blue, green and red bytes, so index 255, which
        // fills every pixel below, is white.
        for (uint32_t i = 0; i < 256; ++i)
            u32(i | i << 8 | i << 16);
        // Rows of 256 bytes are a multiple of 4 already, so the format asks for no padding.
        b.resize(b.size() + side * side, 255);
        std::ofstream(dir + "/menufont.bmp", std::ios::binary).write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
        std::string dim = "font Test\ndef_width 8\ndef_height 12\nblock_width 16\nblock_height 16\nx_offset 0\ny_offset 0\nspacing 1\n";
        for (int c = 33; c < 127; ++c)
            dim += std::string(1, static_cast<char>(c)) + " 7\n";
        // Both streams are temporaries and close at the end of their statement, so the files are
        // complete before Font opens them.
        std::ofstream(dir + "/menufont.dim", std::ios::binary) << dim;
        font = std::make_unique<Font>((dir + "/menufont.bmp").c_str(), 1, Font::OnFailure::Report);
        SetDefaultFont(font.get());
        return font.get();
    }

    std::unique_ptr<Font> font;
    // Members are built in this order and destroyed in reverse, so the clock exists before
    // useClock takes it and outlasts it.
    platform::ManualClock clock{1000};
    platform::ScopedClock useClock{clock};
    platform::RecordingWindowBackend backend;
    TestLayer layer;
    std::vector<std::string> log;
    CommandLog* root = nullptr;
    platform::AppWindow* app = nullptr;
    static inline CommandLog* s_root = nullptr;
};
