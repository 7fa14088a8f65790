// The message queue, key state, capture, timers and message boxes of the application window.
#include "platform/window/AppWindow.h"

#include <algorithm>
#include <array>
#include <deque>
#include <map>
#include <mutex>

#include "platform/Clock.h"
#include "platform/DebugSink.h"
#include "platform/Paths.h"
#include "platform/window/InputScript.h"
#include "platform/window/KeyTable.h"

namespace platform {

// Gives the game a Win32-style message loop over an exchangeable window backend. PeekWindowMessage
// gathers scripted and backend events behind the posted ones, hands out the front message and
// updates the key table when it removes it; the loop then passes the message to
// TranslateWindowMessage, which may put a character in front of the queue, and to
// DispatchWindowMessage, which calls the window's procedure. One main window exists at a time.
// Capture, timers and keys are plain globals without a lock, while the queue and the registered
// names each have a mutex.
struct AppWindow {
    SDL_Window* native = nullptr;
    bool ownsNative = false;
    WindowProcedure procedure = nullptr;
};

WindowBackend& SdlWindowBackend();
void DestroyNativeWindow(SDL_Window* native);

namespace {

// One repeating timer, known by its window and id together. The due time is in the milliseconds of
// the platform clock.
struct Timer {
    AppWindow* window;
    uintptr_t id;
    uint32_t interval;
    int64_t due;
};

// Posts may come from any thread; everything else belongs to the window thread. The main window
// changes under the queue lock too, so a post can tell a live window from a destroyed one.
std::mutex g_queueLock;
std::deque<WindowMessage> g_queue;

std::mutex g_registryLock;
std::map<std::string, uint32_t> g_registered; // lower-cased names
uint32_t g_nextRegistered = kFirstRegisteredMessage;

WindowBackend* g_backend = nullptr;
AppWindow* g_main = nullptr;
AppWindow* g_capture = nullptr;
std::vector<Timer> g_timers;
std::array<uint8_t, 256> g_keys{}; // bit 7 down, bit 0 toggled

// The range also covers the four character messages, which are excluded because their wParam is a
// character and would be taken for a key code.
bool IsKeyMessage(uint32_t m) { return m >= WM_KEYDOWN && m <= WM_SYSDEADCHAR && m != WM_CHAR && m != WM_DEADCHAR && m != WM_SYSCHAR && m != WM_SYSDEADCHAR; }

void SetDown(int32_t vk, bool down)
{
    if (vk < 0 || vk > 255)
        return;
    // The mask keeps bit 0, so pressing and releasing Caps Lock while it is on goes 0x01, 0x81,
    // 0x01.
    g_keys[static_cast<size_t>(vk)] = static_cast<uint8_t>((g_keys[static_cast<size_t>(vk)] & 0x7F) | (down ? 0x80 : 0));
}
bool Down(int32_t vk) { return vk >= 0 && vk <= 255 && (g_keys[static_cast<size_t>(vk)] & 0x80); }

// The key state follows the messages as they are taken, as the game's key tests expect.
void TrackKey(const WindowMessage& m)
{
    const bool down = m.message == WM_KEYDOWN || m.message == WM_SYSKEYDOWN;
    const int32_t vk = static_cast<int32_t>(m.wParam & 0xFF);
    const uint32_t data = static_cast<uint32_t>(m.lParam);
    const bool extended = data & kKeyDataExtended;
    const uint32_t scan = (data >> 16) & 0xFF;
    // Only the first press flips the toggle; auto-repeat arrives with the was-down bit set and
    // would otherwise switch it back and forth.
    if (vk == VK_CAPITAL && down && !(data & kKeyDataWasDown))
        g_keys[VK_CAPITAL] ^= 1;
    // Messages name Shift, Ctrl and Alt without a side. The side comes from the scan code for
    // Shift and from the extended bit for the others, and the general key is worked out from both
    // sides: with both Shifts held, releasing the left one leaves VK_SHIFT down.
    switch (vk) {
    case VK_SHIFT: SetDown(scan == 0x36 ? VK_RSHIFT : VK_LSHIFT, down); SetDown(VK_SHIFT, Down(VK_LSHIFT) || Down(VK_RSHIFT)); break;
    case VK_CONTROL: SetDown(extended ? VK_RCONTROL : VK_LCONTROL, down); SetDown(VK_CONTROL, Down(VK_LCONTROL) || Down(VK_RCONTROL)); break;
    case VK_MENU: SetDown(extended ? VK_RMENU : VK_LMENU, down); SetDown(VK_MENU, Down(VK_LMENU) || Down(VK_RMENU)); break;
    default: SetDown(vk, down); break;
    }
}

void TrackMouseButton(uint32_t m)
{
    switch (m) {
    case WM_LBUTTONDOWN: SetDown(VK_LBUTTON, true); break;
    case WM_LBUTTONUP: SetDown(VK_LBUTTON, false); break;
    case WM_RBUTTONDOWN: SetDown(VK_RBUTTON, true); break;
    case WM_RBUTTONUP: SetDown(VK_RBUTTON, false); break;
    case WM_MBUTTONDOWN: SetDown(VK_MBUTTON, true); break;
    case WM_MBUTTONUP: SetDown(VK_MBUTTON, false); break;
    default: break;
    }
}

// Takes the timer that has been due longest. Without remove it stays due, so the next peek may
// report it again.
bool TakeDueTimer(WindowMessage& out, bool remove)
{
    const int64_t now = Milliseconds();
    auto it = std::min_element(g_timers.begin(), g_timers.end(), [](const Timer& a, const Timer& b) { return a.due < b.due; });
    if (it == g_timers.end() || it->due > now)
        return false;
    out = WindowMessage{it->window, WM_TIMER, it->id, 0, now};
    if (remove)
        it->due = now + it->interval;
    return true;
}

} // namespace

void RecordingWindowBackend::PumpEvents(std::vector<WindowMessage>& out)
{
    // Pending events are handed over once, in the order they were added.
    out.insert(out.end(), pendingEvents.begin(), pendingEvents.end());
    pendingEvents.clear();
}
void RecordingWindowBackend::CaptureMouse(bool capture) { captureCalls.push_back(capture); }
bool RecordingWindowBackend::CursorPosition(int32_t& x, int32_t& y)
{
    x = cursorX;
    y = cursorY;
    return true;
}
int32_t RecordingWindowBackend::ShowMessageBox(const std::string& text, const std::string& caption, uint32_t type)
{
    boxes.push_back(Box{text, caption, type});
    return boxAnswer;
}

void SetWindowBackend(WindowBackend* backend) { g_backend = backend; }
// With no backend set, or after setting null, calls go to the SDL one.
WindowBackend& CurrentWindowBackend() { return g_backend ? *g_backend : SdlWindowBackend(); }

namespace {
AppWindow* InstallMainWindow(SDL_Window* native, WindowProcedure procedure)
{
    std::lock_guard lock(g_queueLock);
    // A second main window is refused with null until the first is destroyed.
    if (g_main)
        return nullptr;
    g_main = new AppWindow{native, false, procedure};
    return g_main;
}
} // namespace

AppWindow* CreateHeadlessAppWindow(WindowProcedure procedure) { return InstallMainWindow(nullptr, procedure); }

AppWindow* AttachAppWindow(SDL_Window* native, WindowProcedure procedure)
{
    return native ? InstallMainWindow(native, procedure) : nullptr;
}

// Makes DestroyAppWindow destroy the native window too; without this call it stays with whoever
// created it. The window must not be null.
void SetOwnsNative(AppWindow* window) { window->ownsNative = true; }

SDL_Window* NativeWindow(const AppWindow* window) { return window ? window->native : nullptr; }
AppWindow* MainAppWindow() { return g_main; }

void SetWindowProcedure(AppWindow* window, WindowProcedure procedure)
{
    if (window)
        window->procedure = procedure;
}

// Everything that refers to the window is cleared before it is freed: the capture, its timers, its
// native window if owned, and its queued messages. Clearing g_main under the same lock as the
// queue means that no post can slip in between.
void DestroyAppWindow(AppWindow* window)
{
    if (!window)
        return;
    if (g_capture == window)
        ReleaseMouseCapture();
    std::erase_if(g_timers, [window](const Timer& t) { return t.window == window; });
    if (window->ownsNative)
        DestroyNativeWindow(window->native);
    {
        // Messages still queued for the window would reach its procedure through a freed pointer.
        std::lock_guard lock(g_queueLock);
        std::erase_if(g_queue, [window](const WindowMessage& m) { return m.window == window; });
        if (g_main == window)
            g_main = nullptr;
    }
    delete window;
}

// Closing only posts the quit message; the window itself is not destroyed here.
intptr_t DefaultWindowProcedure(AppWindow*, uint32_t message, uintptr_t, intptr_t)
{
    if (message == WM_CLOSE)
        PostQuitMessage(0);
    return 0;
}

uint32_t RegisterWindowMessage(std::string_view name)
{
    if (name.empty())
        return 0;
    std::lock_guard lock(g_registryLock);
    // Names are compared in lower case, so "Foo" and "foo" get the same number. The counter moves
    // on only for a new name, and 0 is kept for the empty one.
    auto [it, added] = g_registered.try_emplace(LowerAscii(name), g_nextRegistered);
    if (added)
        ++g_nextRegistered;
    return it->second;
}

bool PostWindowMessage(AppWindow* window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    std::lock_guard lock(g_queueLock);
    // A null window is let through, for messages such as WM_QUIT that belong to no window.
    if (window && window != g_main)
        return false; // a destroyed window takes no more messages
    g_queue.push_back(WindowMessage{window, message, wParam, lParam, Milliseconds()});
    return true;
}

void PostQuitMessage(int32_t exitCode) { PostWindowMessage(nullptr, WM_QUIT, static_cast<uintptr_t>(exitCode), 0); }

// Returns true for WM_QUIT like any other message, so the caller has to look for it.
bool PeekWindowMessage(WindowMessage& out, bool remove)
{
    // Events are gathered before the lock is taken: the mutex is not recursive, and a backend that
    // posted a message while pumping would deadlock under it.
    std::vector<WindowMessage> events;
    ReleaseDueScriptedEvents(Milliseconds(), g_main, events);
    CurrentWindowBackend().PumpEvents(events);
    {
        std::lock_guard lock(g_queueLock);
        g_queue.insert(g_queue.end(), events.begin(), events.end());
        if (!g_queue.empty()) {
            out = g_queue.front();
            if (remove)
                g_queue.pop_front();
        } else {
            // Timers come last, only when nothing is queued, so a steady flow of messages holds
            // them back.
            return TakeDueTimer(out, remove);
        }
    }
    // A message that is only looked at leaves the key table alone, or Caps Lock would flip again
    // when it is really taken.
    if (remove) {
        if (IsKeyMessage(out.message))
            TrackKey(out);
        TrackMouseButton(out.message);
    }
    return true;
}

void WaitWindowMessage(WindowMessage& out)
{
    while (!PeekWindowMessage(out, true))
        SleepMilliseconds(1);
}

// Uses the key table as it stands, so the key message should have been removed by
// PeekWindowMessage first and no later one taken in between.
bool TranslateWindowMessage(const WindowMessage& m)
{
    if (m.message != WM_KEYDOWN && m.message != WM_SYSKEYDOWN)
        return false;
    const int32_t vk = static_cast<int32_t>(m.wParam & 0xFF);
    const bool ctrl = Down(VK_CONTROL), alt = Down(VK_MENU), shift = Down(VK_SHIFT);
    const bool caps = g_keys[VK_CAPITAL] & 1;
    uint32_t kind = WM_CHAR;
    int32_t c = 0;
    if (alt && ctrl)
        return false;
    if (alt) {
        kind = WM_SYSCHAR;
        c = CharacterOfKey(vk, shift, caps);
    } else if (ctrl) {
        if (vk >= 'A' && vk <= 'Z')
            c = vk - 'A' + 1;
        else if (vk == VK_RETURN)
            c = 10;
        else if (vk == VK_BACK)
            c = 127;
    } else {
        switch (vk) {
        case VK_BACK: c = 8; break;
        case VK_TAB: c = 9; break;
        case VK_RETURN: c = 13; break;
        case VK_ESCAPE: c = 27; break;
        default: c = CharacterOfKey(vk, shift, caps); break;
        }
    }
    if (c == 0)
        return false;
    std::lock_guard lock(g_queueLock);
    // The character comes next, before anything else that waits.
    g_queue.push_front(WindowMessage{m.window, kind, static_cast<uintptr_t>(c), m.lParam, m.time});
    return true;
}

intptr_t DispatchWindowMessage(const WindowMessage& m)
{
    if (!m.window || !m.window->procedure)
        return 0;
    return m.window->procedure(m.window, m.message, m.wParam, m.lParam);
}

// Calls the procedure at once, past the queue, so the key table does not follow a key message sent
// this way.
intptr_t SendWindowMessage(AppWindow* window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    return DispatchWindowMessage(WindowMessage{window, message, wParam, lParam, Milliseconds()});
}

// Returns input to its starting state, including an empty input script. The main window and the
// registered message numbers stay.
void ResetMessageQueue()
{
    {
        std::lock_guard lock(g_queueLock);
        g_queue.clear();
    }
    g_timers.clear();
    g_keys.fill(0);
    g_capture = nullptr;
    InstallInputScript({});
}

int16_t GetKeyState(int32_t vk)
{
    if (vk < 0 || vk > 255)
        return 0;
    const uint8_t k = g_keys[static_cast<size_t>(vk)];
    // Down sets the sign bit, so callers can test for a negative value; bit 0 is the toggle. Caps
    // Lock held and on gives 0x8001.
    return static_cast<int16_t>(((k & 0x80) ? 0x8000 : 0) | (k & 1));
}

void SetKeyDown(int32_t vk, bool down)
{
    // The left key is set along with the general one because TrackKey works the general one out
    // from the two sides and would lose it at the next message for that key.
    switch (vk) {
    case VK_SHIFT: SetDown(VK_LSHIFT, down); break;
    case VK_CONTROL: SetDown(VK_LCONTROL, down); break;
    case VK_MENU: SetDown(VK_LMENU, down); break;
    default: break;
    }
    SetDown(vk, down);
}

void SetMouseCapture(AppWindow* window)
{
    g_capture = window;
    CurrentWindowBackend().CaptureMouse(window != nullptr);
}

void ReleaseMouseCapture()
{
    g_capture = nullptr;
    CurrentWindowBackend().CaptureMouse(false);
}

AppWindow* GetMouseCapture() { return g_capture; }

bool GetCursorClientPos(int32_t& x, int32_t& y)
{
    // Under an input script the pointer is where the script last put it, not the system's.
    return ScriptedPointer(x, y) || CurrentWindowBackend().CursorPosition(x, y);
}
void WarpCursorTo(int32_t x, int32_t y)
{
    if (MoveScriptedPointer(x, y)) {
        // With a script in charge the system reports no movement, so the move message is posted
        // here.
        PostWindowMessage(MainAppWindow(), WM_MOUSEMOVE, 0, MakeLParam(x, y));
        return;
    }
    CurrentWindowBackend().WarpCursor(x, y);
}
void ShowSystemCursor(bool show) { CurrentWindowBackend().ShowSystemCursor(show); }
void ClipCursorToWindow(bool clip) { CurrentWindowBackend().ClipCursor(clip); }
void MinimizeAppWindow(bool minimize) { CurrentWindowBackend().MinimizeWindow(minimize); }
bool ScreenSaverEnabled() { return CurrentWindowBackend().ScreenSaverEnabled(); }
void EnableScreenSaver(bool enable) { CurrentWindowBackend().EnableScreenSaver(enable); }

bool SetWindowTimer(AppWindow* window, uintptr_t id, uint32_t intervalMs)
{
    // An interval of 0 would be due again at every peek and keep an idle loop from sleeping.
    const uint32_t interval = std::max<uint32_t>(intervalMs, 1);
    for (Timer& t : g_timers)
        if (t.window == window && t.id == id) {
            t.interval = interval;
            t.due = Milliseconds() + interval;
            return true;
        }
    g_timers.push_back(Timer{window, id, interval, Milliseconds() + interval});
    return true;
}

bool KillWindowTimer(AppWindow* window, uintptr_t id)
{
    return std::erase_if(g_timers, [&](const Timer& t) { return t.window == window && t.id == id; }) > 0;
}

int32_t ShowSystemMessageBox(AppWindow*, const std::string& text, const std::string& caption, uint32_t type)
{
    DebugPrintf("%s%s%s\n", caption.c_str(), caption.empty() ? "" : ": ", text.c_str());
    const int32_t answer = CurrentWindowBackend().ShowMessageBox(text, caption, type);
    // An answer of 0 means that the backend showed no box.
    if (answer != 0)
        return answer;
    // No box could be shown: take the answer that does not loop or go on (Cancel, No, OK).
    switch (type & 0x0F) {
    case MB_OKCANCEL:
    case MB_RETRYCANCEL:
    case MB_YESNOCANCEL: return IDCANCEL;
    case MB_YESNO: return IDNO;
    default: return IDOK;
    }
}

} // namespace platform
