// Test support for dialogs, panels and menus: a root window "top" that records the commands it
// gets, the application window feeding it through the message queue, the manual clock and the
// test layer, with helpers that post input and run main-loop turns.
#pragma once
#include <string>
#include <vector>

#include "Pravel/BaseWidget.h"
#include "Pravel/Scheduler.h"
#include "Pravel/ToolkitTesting.h"
#include "Pravel/Toolkit.h"
#include "platform/Clock.h"
#include "platform/window/AppWindow.h"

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
        ShutdownScheduler();
        InitScheduler();
        root = new CommandLog(nullptr, "top", 0, 0, 800, 600, &log);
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
        for (int64_t i = 0; i < ms; ++i) {
            clock.Advance(1);
            DispatchDueTimers(static_cast<uint64_t>(platform::Milliseconds()));
        }
    }
    // True when a quit message waits in the queue (taken out).
    bool QuitQueued()
    {
        platform::WindowMessage m;
        while (platform::PeekWindowMessage(m, true))
            if (m.message == platform::WM_QUIT)
                return true;
        return false;
    }

    platform::ManualClock clock{1000};
    platform::ScopedClock useClock{clock};
    platform::RecordingWindowBackend backend;
    TestLayer layer;
    std::vector<std::string> log;
    CommandLog* root = nullptr;
    platform::AppWindow* app = nullptr;
    static inline CommandLog* s_root = nullptr;
};
