// The application window and its message pump: a queue of window messages fed by the native
// events (SDL2) and by posts from any thread, registered message numbers, key state, mouse
// capture, timers and the message box. A recording backend replaces SDL in tests.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/window/WindowMessages.h"

struct SDL_Window;
union SDL_Event;

namespace platform {

struct AppWindow;

struct WindowMessage {
    AppWindow* window = nullptr;
    uint32_t message = WM_NULL;
    uintptr_t wParam = 0;
    intptr_t lParam = 0;
    int64_t time = 0; // process clock, milliseconds
};

using WindowProcedure = intptr_t (*)(AppWindow* window, uint32_t message, uintptr_t wParam, intptr_t lParam);

// What the pump needs of the system: native events, mouse capture, the cursor and message boxes.
class WindowBackend {
public:
    virtual ~WindowBackend() = default;
    // Appends the messages of the native events that have arrived.
    virtual void PumpEvents(std::vector<WindowMessage>& out) = 0;
    virtual void CaptureMouse(bool capture) = 0;
    // The cursor in the window's client coordinates; false when unknown.
    virtual bool CursorPosition(int32_t& x, int32_t& y) = 0;
    // The answer (IDOK, IDCANCEL, IDYES, ...), or 0 when no box could be shown.
    virtual int32_t ShowMessageBox(const std::string& text, const std::string& caption, uint32_t type) = 0;
    // The system pointer over the window (the game draws its own) and keeping it inside the window.
    virtual void ShowSystemCursor(bool show) = 0;
    // Moves the system pointer to the window's client point, which then reports the move.
    virtual void WarpCursor(int32_t x, int32_t y) = 0;
    virtual void ClipCursor(bool clip) = 0;
    // Iconifies the application window, or shows it again as it was.
    virtual void MinimizeWindow(bool minimize) = 0;
    // The system screen saver: whether it may start, and allowing or stopping that.
    virtual bool ScreenSaverEnabled() = 0;
    virtual void EnableScreenSaver(bool enable) = 0;
    // Whether a window just shown gets an activation of its own (an off-screen one never does).
    virtual bool ActivatedWhenShown() { return true; }
};

// Test backend: hands out the events queued on it and records what the pump asked for.
class RecordingWindowBackend final : public WindowBackend {
public:
    void PumpEvents(std::vector<WindowMessage>& out) override;
    void CaptureMouse(bool capture) override;
    bool CursorPosition(int32_t& x, int32_t& y) override;
    int32_t ShowMessageBox(const std::string& text, const std::string& caption, uint32_t type) override;
    void ShowSystemCursor(bool show) override { cursorShown = show; }
    void WarpCursor(int32_t x, int32_t y) override
    {
        cursorX = x;
        cursorY = y;
    }
    void ClipCursor(bool clip) override { cursorClipped = clip; }
    void MinimizeWindow(bool minimize) override { windowMinimized = minimize; }
    bool ScreenSaverEnabled() override { return screenSaver; }
    void EnableScreenSaver(bool enable) override { screenSaver = enable; }

    bool windowMinimized = false;
    bool screenSaver = true;
    std::vector<WindowMessage> pendingEvents;
    bool cursorShown = true, cursorClipped = false; // taken by the next PumpEvents
    std::vector<bool> captureCalls;
    int32_t cursorX = 0, cursorY = 0;
    struct Box {
        std::string text, caption;
        uint32_t type;
    };
    std::vector<Box> boxes;
    int32_t boxAnswer = IDOK;
};

// Installs a backend (null: the SDL backend). The caller keeps it alive while installed.
void SetWindowBackend(WindowBackend* backend);
WindowBackend& CurrentWindowBackend();

// Creates the program's window through SDL (hidden flag for tests and off-screen runs), or adopts
// a window made elsewhere (the renderer's). Null on failure. One application window at a time.
AppWindow* CreateAppWindow(const char* title, int32_t width, int32_t height, bool windowed, WindowProcedure procedure);
AppWindow* AttachAppWindow(SDL_Window* native, WindowProcedure procedure);
// A window without a native one, for tests with the recording backend.
AppWindow* CreateHeadlessAppWindow(WindowProcedure procedure);
void DestroyAppWindow(AppWindow* window);
SDL_Window* NativeWindow(const AppWindow* window);
AppWindow* MainAppWindow();
void SetWindowProcedure(AppWindow* window, WindowProcedure procedure);
// WM_CLOSE posts the quit message; everything else answers 0.
intptr_t DefaultWindowProcedure(AppWindow* window, uint32_t message, uintptr_t wParam, intptr_t lParam);

// The same name gives the same number, counting up from 0xC000; 0 for an empty name.
uint32_t RegisterWindowMessage(std::string_view name);

// Any thread. A null window posts to the thread; a window that was destroyed refuses (false).
bool PostWindowMessage(AppWindow* window, uint32_t message, uintptr_t wParam, intptr_t lParam);
void PostQuitMessage(int32_t exitCode);
// Native events are pumped first; due timers give WM_TIMER only when nothing else waits.
bool PeekWindowMessage(WindowMessage& out, bool remove);
// Waits (sleeping briefly) until a message arrives.
void WaitWindowMessage(WindowMessage& out);
// Queues the characters a key-down types (WM_CHAR, or WM_SYSCHAR under Alt); true when it did.
bool TranslateWindowMessage(const WindowMessage& message);
intptr_t DispatchWindowMessage(const WindowMessage& message);
intptr_t SendWindowMessage(AppWindow* window, uint32_t message, uintptr_t wParam, intptr_t lParam);
// Empties the queue, the timers, the key state and the capture (tests, and between runs).
void ResetMessageQueue();

// Key state as the messages taken so far left it: bit 15 down, bit 0 toggled (Caps Lock).
int16_t GetKeyState(int32_t virtualKey);
void SetKeyDown(int32_t virtualKey, bool down);

void SetMouseCapture(AppWindow* window);
void ReleaseMouseCapture();
AppWindow* GetMouseCapture();
bool GetCursorClientPos(int32_t& x, int32_t& y);
// Moves the pointer to the window's client point. A pointer that an input script drives moves
// there as its own moves do (the script's position and a WM_MOUSEMOVE); otherwise the system's.
void WarpCursorTo(int32_t x, int32_t y);

// Repeating WM_TIMER (first parameter the id) every interval ms on the process clock.
bool SetWindowTimer(AppWindow* window, uintptr_t id, uint32_t intervalMs);
bool KillWindowTimer(AppWindow* window, uintptr_t id);

void ShowSystemCursor(bool show);
// Keeps the pointer inside the application window (the clip option) or frees it.
void ClipCursorToWindow(bool clip);
void MinimizeAppWindow(bool minimize);
bool ScreenSaverEnabled();
void EnableScreenSaver(bool enable);

// The system message box; the text also goes to the debug output, so a headless run keeps it.
int32_t ShowSystemMessageBox(AppWindow* owner, const std::string& text, const std::string& caption, uint32_t type);

// The messages of one SDL event for the window (key messages carry the PC scan code and key data).
void MessagesFromSdlEvent(const SDL_Event& event, AppWindow* window, std::vector<WindowMessage>& out);

} // namespace platform
