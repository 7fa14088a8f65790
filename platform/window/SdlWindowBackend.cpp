// The SDL2 side of the application window: window creation, native events turned into window
// messages, mouse capture, the cursor and the message box.
#include <SDL2/SDL.h>

#include "platform/Clock.h"
#include "platform/DebugSink.h"
#include "platform/DriverScope.h"
#include "platform/window/AppWindow.h"
#include "platform/window/KeyTable.h"

namespace platform {

// Connects SDL to the application window in both directions. CreateAppWindow starts SDL video if
// needed, makes the native window and attaches it to an AppWindow. After that the pump calls
// PumpEvents, which drains SDL's queue and has MessagesFromSdlEvent turn each event into at most
// one window message. Requests the other way, such as capture, warping or a message box, go
// through the same backend object. Most of them do nothing until video has started or a native
// window exists.
void SetOwnsNative(AppWindow* window);

namespace {

// Builds the first parameter of mouse messages from SDL's button mask and modifier bits. Left
// button with Shift gives 0x01 | 0x04 = 0x05; Alt has no flag here.
uintptr_t ButtonFlags(uint32_t state, uint16_t mod)
{
    uintptr_t f = 0;
    if (state & SDL_BUTTON_LMASK) f |= MK_LBUTTON;
    if (state & SDL_BUTTON_RMASK) f |= MK_RBUTTON;
    if (state & SDL_BUTTON_MMASK) f |= MK_MBUTTON;
    if (mod & KMOD_SHIFT) f |= MK_SHIFT;
    if (mod & KMOD_CTRL) f |= MK_CONTROL;
    return f;
}

class SdlBackend final : public WindowBackend {
public:
    void PumpEvents(std::vector<WindowMessage>& out) override
    {
        if (!SDL_WasInit(SDL_INIT_VIDEO))
            return;
        SDL_Event event;
        // Empties the queue in one call. Every event is addressed to the main window, whichever
        // SDL window it names.
        while (SDL_PollEvent(&event))
            MessagesFromSdlEvent(event, MainAppWindow(), out);
    }
    void CaptureMouse(bool capture) override
    {
        if (SDL_WasInit(SDL_INIT_VIDEO))
            SDL_CaptureMouse(capture ? SDL_TRUE : SDL_FALSE);
    }
    bool CursorPosition(int32_t& x, int32_t& y) override
    {
        if (!SDL_WasInit(SDL_INIT_VIDEO))
            return false;
        int cx = 0, cy = 0;
        SDL_GetMouseState(&cx, &cy);
        x = cx;
        y = cy;
        return true;
    }
    void WarpCursor(int32_t x, int32_t y) override
    {
        if (SDL_Window* native = NativeWindow(MainAppWindow()))
            SDL_WarpMouseInWindow(native, x, y);
    }
    void ShowSystemCursor(bool show) override
    {
        if (SDL_WasInit(SDL_INIT_VIDEO))
            SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
    }
    void ClipCursor(bool clip) override
    {
        if (SDL_Window* native = NativeWindow(MainAppWindow()))
            SDL_SetWindowGrab(native, clip ? SDL_TRUE : SDL_FALSE);
    }
    void MinimizeWindow(bool minimize) override
    {
        if (SDL_Window* native = NativeWindow(MainAppWindow()))
            minimize ? SDL_MinimizeWindow(native) : SDL_RestoreWindow(native);
    }
    // False also means that video has not started, not only that the screen saver is off.
    bool ScreenSaverEnabled() override { return SDL_WasInit(SDL_INIT_VIDEO) && SDL_IsScreenSaverEnabled(); }
    void EnableScreenSaver(bool enable) override
    {
        if (SDL_WasInit(SDL_INIT_VIDEO))
            enable ? SDL_EnableScreenSaver() : SDL_DisableScreenSaver();
    }
    // Returns the ID of the chosen button, or 0 when no box could be shown, which callers must
    // tell apart from an answer.
    int32_t ShowMessageBox(const std::string& text, const std::string& caption, uint32_t type) override
    {
        // Three is the most a case below adds (MB_YESNOCANCEL); a type with more buttons needs a
        // larger array.
        SDL_MessageBoxButtonData buttons[3];
        int count = 0;
        auto add = [&](int32_t id, const char* label, uint32_t flags) { buttons[count++] = SDL_MessageBoxButtonData{flags, id, label}; };
        // The low four bits choose the buttons and the next four the icon: 0x34 is MB_YESNO with
        // MB_ICONWARNING. A type not listed gets a single OK, which both Return and Escape press.
        switch (type & 0x0F) {
        case MB_OKCANCEL: add(IDOK, "OK", SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT); add(IDCANCEL, "Cancel", SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT); break;
        case MB_YESNO: add(IDYES, "Yes", SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT); add(IDNO, "No", SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT); break;
        case MB_YESNOCANCEL: add(IDYES, "Yes", SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT); add(IDNO, "No", 0); add(IDCANCEL, "Cancel", SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT); break;
        case MB_RETRYCANCEL: add(IDRETRY, "Retry", SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT); add(IDCANCEL, "Cancel", SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT); break;
        default: add(IDOK, "OK", SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT); break;
        }
        // Off-screen and dummy drivers cannot show a box; asking them would only fail slowly.
        if (!OnScreen())
            return 0;
        // The icon bits are compared as a whole, since MB_ICONWARNING (0x30) contains the bit of
        // MB_ICONERROR (0x10). A question icon falls through to information.
        const uint32_t icon = (type & 0xF0) == MB_ICONERROR ? SDL_MESSAGEBOX_ERROR
                              : (type & 0xF0) == MB_ICONWARNING ? SDL_MESSAGEBOX_WARNING
                                                                 : SDL_MESSAGEBOX_INFORMATION;
        const SDL_MessageBoxData data{icon, NativeWindow(MainAppWindow()), caption.c_str(), text.c_str(), count, buttons, nullptr};
        int answer = 0;
        if (SDL_ShowMessageBox(&data, &answer) != 0)
            return 0;
        // Button IDs are all positive, so anything else means the box closed without a choice.
        // That counts as Cancel even for a Yes/No box, which has no such button.
        return answer > 0 ? answer : IDCANCEL;
    }
    bool ActivatedWhenShown() override { return OnScreen(); }

private:
    static bool OnScreen()
    {
        // SDL gives null before video starts. That counts as on screen, so an early failure can
        // still show its box.
        const char* driver = SDL_GetCurrentVideoDriver();
        return !(driver && (SDL_strcmp(driver, "offscreen") == 0 || SDL_strcmp(driver, "dummy") == 0));
    }
};

} // namespace

WindowBackend& SdlWindowBackend()
{
    static SdlBackend backend;
    return backend;
}

void DestroyNativeWindow(SDL_Window* native)
{
    if (native)
        SDL_DestroyWindow(native);
}

// Returns null if a main window already exists or a step fails; SDL's reason for a failed start or
// creation goes to the debug output.
AppWindow* CreateAppWindow(const char* title, int32_t width, int32_t height, bool windowed, WindowProcedure procedure)
{
    if (MainAppWindow())
        return nullptr;
    SDL_Window* native = nullptr;
    {
        // An OpenGL window loads the driver, whose display record outlives the window.
        DriverScope driver;
        if (!SDL_WasInit(SDL_INIT_VIDEO) && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            DebugPrintf("Video start failed: %s\n", SDL_GetError());
            return nullptr;
        }
        // Desktop full screen keeps the desktop's display mode, so width and height do not change
        // the resolution.
        const uint32_t flags = SDL_WINDOW_OPENGL | (windowed ? 0u : static_cast<uint32_t>(SDL_WINDOW_FULLSCREEN_DESKTOP));
        native = SDL_CreateWindow(title ? title : "", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, flags);
    }
    if (!native) {
        DebugPrintf("Window creation failed: %s\n", SDL_GetError());
        return nullptr;
    }
    AppWindow* window = AttachAppWindow(native, procedure);
    if (!window) {
        // Nothing else holds the native window when attaching fails, so it is destroyed here.
        SDL_DestroyWindow(native);
        return nullptr;
    }
    SetOwnsNative(window);
    return window;
}

void MessagesFromSdlEvent(const SDL_Event& event, AppWindow* window, std::vector<WindowMessage>& out)
{
    // Messages carry the time of translation on the process clock, not SDL's own event timestamp.
    const int64_t now = Milliseconds();
    auto emit = [&](uint32_t message, uintptr_t w, intptr_t l) { out.push_back(WindowMessage{window, message, w, l, now}); };
    switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        const PcKey key = PcKeyFromScancode(event.key.keysym.scancode);
        // A key missing from the table makes no message at all.
        if (key.virtualKey == 0)
            break;
        const bool down = event.type == SDL_KEYDOWN;
        const uint16_t mod = event.key.keysym.mod;
        // The Alt key's own press counts as Alt held even if the modifier bits do not show it yet.
        const bool alt = (mod & KMOD_ALT) || (down && key.virtualKey == VK_MENU);
        const bool ctrl = mod & KMOD_CTRL;
        // Alt without Ctrl, F10 and the Alt key itself make system key messages.
        const bool system = (alt && !ctrl) || key.virtualKey == VK_F10 || (!down && key.virtualKey == VK_MENU && !ctrl);
        // The low word is a repeat count of 1 and the scan code sits in bits 16 to 23. Pressing
        // Return (scan code 0x1C) gives 0x001C0001, and releasing it 0xC01C0001.
        uint32_t data = 1u | (static_cast<uint32_t>(key.scanCode) << 16);
        if (key.extended) data |= kKeyDataExtended;
        // Alt together with Ctrl is left out, so such keys arrive as ordinary key messages.
        if (alt && !ctrl) data |= kKeyDataAltDown;
        if (!down) data |= kKeyDataWasDown | kKeyDataReleased;
        else if (event.key.repeat) data |= kKeyDataWasDown;
        const uint32_t message = down ? (system ? WM_SYSKEYDOWN : WM_KEYDOWN) : (system ? WM_SYSKEYUP : WM_KEYUP);
        emit(message, static_cast<uintptr_t>(key.virtualKey), static_cast<intptr_t>(data));
        break;
    }
    case SDL_MOUSEMOTION:
        emit(WM_MOUSEMOVE, ButtonFlags(event.motion.state, static_cast<uint16_t>(SDL_GetModState())), MakeLParam(event.motion.x, event.motion.y));
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        const bool down = event.type == SDL_MOUSEBUTTONDOWN;
        uint32_t message = 0;
        switch (event.button.button) {
        case SDL_BUTTON_LEFT: message = down ? WM_LBUTTONDOWN : WM_LBUTTONUP; break;
        case SDL_BUTTON_RIGHT: message = down ? WM_RBUTTONDOWN : WM_RBUTTONUP; break;
        case SDL_BUTTON_MIDDLE: message = down ? WM_MBUTTONDOWN : WM_MBUTTONUP; break;
        default: break;
        }
        // Other buttons, such as the side ones, leave the message at 0 and are dropped. The event
        // names just the button that changed, so the held ones come from SDL's current state.
        if (message)
            emit(message, ButtonFlags(SDL_GetMouseState(nullptr, nullptr), static_cast<uint16_t>(SDL_GetModState())),
                 MakeLParam(event.button.x, event.button.y));
        break;
    }
    case SDL_MOUSEWHEEL: {
        // The wheel event's x and y are scroll amounts, so the pointer position is asked for
        // separately.
        int x = 0, y = 0;
        SDL_GetMouseState(&x, &y);
        int32_t delta = event.wheel.y * WHEEL_DELTA;
        // A flipped wheel reports the opposite sign; this undoes it so that positive is always
        // away from the user.
        if (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED)
            delta = -delta;
        // Purely sideways scrolling has no vertical part and makes no message.
        if (delta == 0)
            break;
        // The 16-bit cast keeps the sign inside the high word: one notch back is -120, or 0xFF88,
        // giving 0xFF880000 before the button flags. Without it the sign would spread into the
        // upper half of a 64-bit parameter.
        const uintptr_t w = (static_cast<uintptr_t>(static_cast<uint16_t>(delta)) << 16) |
                            ButtonFlags(SDL_GetMouseState(nullptr, nullptr), static_cast<uint16_t>(SDL_GetModState()));
        emit(WM_MOUSEWHEEL, w, MakeLParam(x, y));
        break;
    }
    case SDL_QUIT: emit(WM_CLOSE, 0, 0); break;
    case SDL_WINDOWEVENT:
        switch (event.window.event) {
        // SDL also sends a quit event when its last window is closed, so one click can produce
        // WM_CLOSE twice.
        case SDL_WINDOWEVENT_CLOSE: emit(WM_CLOSE, 0, 0); break;
        case SDL_WINDOWEVENT_FOCUS_GAINED: emit(WM_ACTIVATEAPP, 1, 0); break;
        case SDL_WINDOWEVENT_FOCUS_LOST: emit(WM_ACTIVATEAPP, 0, 0); break;
        // The first parameter is 1 for minimized and 0 for restored. The second is 0, so it must
        // not be read as a width and height.
        case SDL_WINDOWEVENT_MINIMIZED: emit(WM_SIZE, 1, 0); break;
        case SDL_WINDOWEVENT_RESTORED: emit(WM_SIZE, 0, 0); break;
        default: break;
        }
        break;
    default: break;
    }
}

} // namespace platform
