// Message numbers, the scancode table, native events as window messages, translation into
// characters, key state, timers on a manual clock, capture and message boxes.
#include <SDL2/SDL.h>

#include "platform/Clock.h"
#include "platform/DebugSink.h"
#include "platform/DriverScope.h"
#include "platform/window/AppWindow.h"
#include "platform/window/KeyTable.h"

using namespace platform;

namespace {

// Fixture that runs each test against its own recording backend and a window with no native
// counterpart. Key() and the mouse tests turn hand-made SDL events into window messages on
// backend.pendingEvents; the next peek pulls them into the pump, and Drain() empties it. The
// message queue, timers and key state belong to the process, not to the fixture, so they are reset
// on both sides of a test.
class Pump : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Clears what an earlier test left before the backend changes, so that no old message or
        // held key counts in this one.
        ResetMessageQueue();
        SetWindowBackend(&backend);
        window = CreateHeadlessAppWindow(DefaultWindowProcedure);
        ASSERT_NE(window, nullptr);
    }
    void TearDown() override
    {
        // The window goes while its backend is still installed. The backend is a member of the
        // fixture and has to be uninstalled before the fixture is destroyed.
        DestroyAppWindow(window);
        SetWindowBackend(nullptr);
        ResetMessageQueue();
    }
    // A native key event as SDL delivers it.
    void Key(SDL_Scancode code, bool down, uint16_t mod, bool repeat = false)
    {
        // The modifiers come from the caller, not from the keyboard, so a test passes the state as
        // it stands with this event: KMOD_LALT when Alt goes down, 0 when it comes up.
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.keysym.scancode = code;
        e.key.keysym.mod = mod;
        e.key.repeat = repeat ? 1 : 0;
        MessagesFromSdlEvent(e, window, backend.pendingEvents);
    }
    // Takes every message the way a pump does, translating key-downs.
    std::vector<WindowMessage> Drain()
    {
        std::vector<WindowMessage> taken;
        WindowMessage m;
        while (PeekWindowMessage(m, true)) {
            taken.push_back(m);
            // Translation queues the typed character while the loop is still running, so a later
            // turn picks it up and the result holds key and character alike. Nothing is dispatched
            // here; a test that wants the window procedure called does so itself.
            TranslateWindowMessage(m);
        }
        return taken;
    }

    RecordingWindowBackend backend;
    AppWindow* window = nullptr;
};

} // namespace

TEST(RegisteredMessages, SameNameSameNumberFromC000)
{
    const uint32_t a = RegisterWindowMessage("TEST_MSG_ONE");
    const uint32_t b = RegisterWindowMessage("TEST_MSG_TWO");
    // Only the range and the difference are checked, not exact numbers, since those depend on how
    // many names the process registered earlier.
    EXPECT_GE(a, 0xC000u);
    EXPECT_LE(a, 0xFFFFu);
    EXPECT_NE(a, b);
    // Names match without regard to case.
    EXPECT_EQ(RegisterWindowMessage("test_msg_one"), a);
    EXPECT_EQ(RegisterWindowMessage(""), 0u);
}

TEST(KeyTable, ScancodesGivePcScanCodesAndVirtualKeys)
{
    struct Case {
        SDL_Scancode sdl;
        int32_t vk;
        uint8_t scan;
        bool extended;
    };
    // Several pairs share a scan code and differ only in the extended flag: left and right Ctrl
    // are both 0x1D, the Up arrow and keypad 8 both 0x48. Right Shift has a code of its own, 0x36,
    // and is not extended.
    const Case cases[] = {
        {SDL_SCANCODE_A, 'A', 0x1E, false},       {SDL_SCANCODE_F5, VK_F5, 0x3F, false},
        {SDL_SCANCODE_ESCAPE, VK_ESCAPE, 0x01, false}, {SDL_SCANCODE_0, '0', 0x0B, false},
        {SDL_SCANCODE_RCTRL, VK_CONTROL, 0x1D, true}, {SDL_SCANCODE_LCTRL, VK_CONTROL, 0x1D, false},
        {SDL_SCANCODE_UP, VK_UP, 0x48, true},      {SDL_SCANCODE_KP_8, VK_NUMPAD0 + 8, 0x48, false},
        {SDL_SCANCODE_KP_ENTER, VK_RETURN, 0x1C, true}, {SDL_SCANCODE_F12, VK_F12, 0x58, false},
        {SDL_SCANCODE_RSHIFT, VK_SHIFT, 0x36, false}, {SDL_SCANCODE_SLASH, VK_OEM_2, 0x35, false},
    };
    for (const Case& c : cases) {
        const PcKey k = PcKeyFromScancode(c.sdl);
        EXPECT_EQ(k.virtualKey, c.vk) << c.sdl;
        EXPECT_EQ(k.scanCode, c.scan) << c.sdl;
        EXPECT_EQ(k.extended, c.extended) << c.sdl;
    }
    // A virtual key of 0 means that the table has no such key; the input script parser relies on
    // this to refuse a key name.
    EXPECT_EQ(PcKeyFromScancode(SDL_SCANCODE_UNKNOWN).virtualKey, 0);
    EXPECT_EQ(ScancodeFromVirtualKey(VK_F5), SDL_SCANCODE_F5);
}

TEST(KeyTable, UsLayoutCharacters)
{
    EXPECT_EQ(CharacterOfKey('A', false, false), 'a');
    EXPECT_EQ(CharacterOfKey('A', true, false), 'A');
    // The arguments after the key are Shift and Caps Lock. On a letter they cancel each other out,
    // while a digit ignores Caps Lock.
    EXPECT_EQ(CharacterOfKey('A', true, true), 'a');
    EXPECT_EQ(CharacterOfKey('1', true, false), '!');
    EXPECT_EQ(CharacterOfKey('1', false, true), '1');
    EXPECT_EQ(CharacterOfKey(VK_OEM_2, true, false), '?');
    EXPECT_EQ(CharacterOfKey(VK_F5, false, false), 0);
}

TEST_F(Pump, KeyEventsCarryScanCodeAndKeyDataBits)
{
    Key(SDL_SCANCODE_A, true, 0);
    Key(SDL_SCANCODE_A, true, 0, true);
    Key(SDL_SCANCODE_A, false, 0);
    Key(SDL_SCANCODE_RIGHT, true, 0);
    ASSERT_EQ(backend.pendingEvents.size(), 4u);
    const auto& e = backend.pendingEvents;
    EXPECT_EQ(e[0].message, WM_KEYDOWN);
    EXPECT_EQ(e[0].wParam, uintptr_t('A'));
    // Key data of a first press: repeat count 1 in the low word and scan code 0x1E in bits 16 to
    // 23. The repeat adds bit 30 (already down), giving 0x401E0001; the release adds bits 30 and
    // 31, giving 0xC01E0001. The Right arrow has scan code 0x4D and the extended bit 24, giving
    // 0x014D0001.
    EXPECT_EQ(static_cast<uint32_t>(e[0].lParam), 0x001E0001u);
    EXPECT_EQ(static_cast<uint32_t>(e[1].lParam), 0x401E0001u);
    EXPECT_EQ(e[2].message, WM_KEYUP);
    EXPECT_EQ(static_cast<uint32_t>(e[2].lParam), 0xC01E0001u);
    EXPECT_EQ(static_cast<uint32_t>(e[3].lParam), 0x014D0001u);
}

TEST_F(Pump, AltMakesSystemKeysAndSystemCharacters)
{
    Key(SDL_SCANCODE_LALT, true, KMOD_LALT);
    Key(SDL_SCANCODE_A, true, KMOD_LALT);
    auto got = Drain();
    // Two key-downs and one character: Alt alone types nothing.
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].message, WM_SYSKEYDOWN);
    EXPECT_EQ(got[1].message, WM_SYSKEYDOWN);
    EXPECT_TRUE(static_cast<uint32_t>(got[1].lParam) & kKeyDataAltDown);
    EXPECT_EQ(got[2].message, WM_SYSCHAR);
    EXPECT_EQ(got[2].wParam, uintptr_t('a'));
    // Bit 15 is the sign bit of the 16-bit result, so a key that is down reads as negative.
    EXPECT_LT(GetKeyState(VK_MENU), 0);
    // The release arrives with the Alt modifier already cleared and must still be a system key
    // message.
    Key(SDL_SCANCODE_LALT, false, 0);
    got = Drain();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].message, WM_SYSKEYUP);
    EXPECT_GE(GetKeyState(VK_MENU), 0);
}

TEST_F(Pump, CtrlShiftLetterTypesAControlCharacter)
{
    Key(SDL_SCANCODE_LCTRL, true, KMOD_LCTRL);
    Key(SDL_SCANCODE_LSHIFT, true, KMOD_LCTRL | KMOD_LSHIFT);
    Key(SDL_SCANCODE_A, true, KMOD_LCTRL | KMOD_LSHIFT);
    const auto got = Drain();
    // Three key-downs and one character. Ctrl turns the letter into its place in the alphabet, so
    // A gives 1, and Shift makes no difference to that.
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[2].message, WM_KEYDOWN);
    EXPECT_EQ(got[3].message, WM_CHAR);
    EXPECT_EQ(got[3].wParam, 1u);
    EXPECT_LT(GetKeyState(VK_CONTROL), 0);
    EXPECT_LT(GetKeyState(VK_SHIFT), 0);
    // One press of the left key marks both the general Shift and the left one as down.
    EXPECT_LT(GetKeyState(VK_LSHIFT), 0);
}

TEST_F(Pump, PlainKeysTypeCharactersAndTheCharacterComesNext)
{
    struct Case {
        SDL_Scancode key;
        uint16_t mod;
        uintptr_t character; // 0: none
    };
    const Case cases[] = {
        {SDL_SCANCODE_A, 0, 'a'},           {SDL_SCANCODE_RETURN, 0, 13}, {SDL_SCANCODE_BACKSPACE, 0, 8},
        {SDL_SCANCODE_ESCAPE, 0, 27},       {SDL_SCANCODE_F5, 0, 0},      {SDL_SCANCODE_SPACE, 0, ' '},
        {SDL_SCANCODE_LEFT, 0, 0},          {SDL_SCANCODE_KP_5, 0, '5'},
    };
    for (const Case& c : cases) {
        Key(c.key, true, c.mod);
        // A marker that waits behind the key-down before translation happens. The character has to
        // overtake it: key-down, WM_CHAR, WM_USER. A character added at the end of the queue would
        // come after the marker and fail the check on got[1].
        backend.pendingEvents.push_back(WindowMessage{window, WM_USER, 0, 0, 0});
        const auto got = Drain();
        ASSERT_GE(got.size(), 2u);
        if (c.character) {
            ASSERT_EQ(got.size(), 3u) << c.key;
            EXPECT_EQ(got[1].message, WM_CHAR);
            EXPECT_EQ(got[1].wParam, c.character);
        } else {
            EXPECT_EQ(got.size(), 2u) << c.key;
        }
        EXPECT_EQ(got.back().message, WM_USER);
        // Releases the key and takes that message too, so the next case starts with an empty queue
        // and the key up.
        Key(c.key, false, c.mod);
        Drain();
    }
}

TEST_F(Pump, MouseEventsCarryClientCoordinatesAndWheelDelta)
{
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = 300;
    e.motion.y = 45;
    MessagesFromSdlEvent(e, window, backend.pendingEvents);
    // SDL_Event is a union, so it is zeroed between events; otherwise the motion fields would show
    // through as button or wheel fields.
    e = SDL_Event{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = SDL_BUTTON_RIGHT;
    e.button.x = 7;
    e.button.y = 9;
    MessagesFromSdlEvent(e, window, backend.pendingEvents);
    e = SDL_Event{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.y = -1;
    MessagesFromSdlEvent(e, window, backend.pendingEvents);
    const auto& m = backend.pendingEvents;
    ASSERT_EQ(m.size(), 3u);
    EXPECT_EQ(m[0].message, WM_MOUSEMOVE);
    // The position is packed with x in the low word and y in the high word.
    EXPECT_EQ(LowWord(static_cast<uintptr_t>(m[0].lParam)), 300u);
    EXPECT_EQ(HighWord(static_cast<uintptr_t>(m[0].lParam)), 45u);
    EXPECT_EQ(m[1].message, WM_RBUTTONDOWN);
    EXPECT_EQ(m[2].message, WM_MOUSEWHEEL);
    // The wheel step sits in the high word of wParam as a signed value. One notch towards the user
    // is -120, stored as 0xFF88, so the cast to 16 bits is needed to get the sign back.
    EXPECT_EQ(static_cast<int16_t>(HighWord(m[2].wParam)), -WHEEL_DELTA);
}

TEST_F(Pump, QuitAndCloseMessages)
{
    SDL_Event e{};
    e.type = SDL_QUIT;
    MessagesFromSdlEvent(e, window, backend.pendingEvents);
    WindowMessage m;
    ASSERT_TRUE(PeekWindowMessage(m, true));
    EXPECT_EQ(m.message, WM_CLOSE);
    DispatchWindowMessage(m); // the default procedure posts the quit message
    // Peeking returns true for the quit message as for others, so a loop has to look at the
    // message number to know when to end.
    ASSERT_TRUE(PeekWindowMessage(m, true));
    EXPECT_EQ(m.message, WM_QUIT);
    EXPECT_FALSE(PeekWindowMessage(m, true));
}

TEST_F(Pump, PeekWithoutRemovalLeavesTheMessage)
{
    PostWindowMessage(window, WM_USER + 5, 1, 2);
    WindowMessage m;
    // Two peeks succeed on a single post because the first leaves the message queued; the last
    // peek shows that the second one took it.
    ASSERT_TRUE(PeekWindowMessage(m, false));
    ASSERT_TRUE(PeekWindowMessage(m, true));
    EXPECT_EQ(m.message, WM_USER + 5u);
    EXPECT_EQ(m.wParam, 1u);
    EXPECT_EQ(m.lParam, 2);
    EXPECT_FALSE(PeekWindowMessage(m, true));
}

TEST_F(Pump, PostsFromAnotherThreadArriveInOrder)
{
    std::thread t([this] {
        for (uintptr_t i = 0; i < 100; ++i)
            PostWindowMessage(window, WM_USER, i, 0);
    });
    // All posts are finished before the first peek, so an empty queue inside the loop means a lost
    // message and not a slow thread.
    t.join();
    WindowMessage m;
    for (uintptr_t i = 0; i < 100; ++i) {
        ASSERT_TRUE(PeekWindowMessage(m, true));
        EXPECT_EQ(m.wParam, i);
    }
}

TEST_F(Pump, TimersComeDueOnTheProcessClockWhenNothingElseWaits)
{
    ManualClock clock(1000);
    // Declared after the clock and therefore destroyed before it, so the manual clock is never in
    // use once it is gone.
    ScopedClock use(clock);
    ASSERT_TRUE(SetWindowTimer(window, 7, 100));
    WindowMessage m;
    // The timer was set at 1000 and is due at 1100, so nothing waits yet.
    EXPECT_FALSE(PeekWindowMessage(m, true));
    clock.Advance(100);
    // Timer and post are both ready at 1100. The posted message wins, and the timer message
    // follows once the queue is empty, only once for the interval that passed.
    PostWindowMessage(window, WM_USER, 0, 0);
    ASSERT_TRUE(PeekWindowMessage(m, true));
    EXPECT_EQ(m.message, WM_USER);
    ASSERT_TRUE(PeekWindowMessage(m, true));
    EXPECT_EQ(m.message, WM_TIMER);
    EXPECT_EQ(m.wParam, 7u);
    EXPECT_FALSE(PeekWindowMessage(m, true));
    clock.Advance(100);
    EXPECT_TRUE(PeekWindowMessage(m, true));
    // After removal even five further intervals bring no message.
    EXPECT_TRUE(KillWindowTimer(window, 7));
    clock.Advance(500);
    EXPECT_FALSE(PeekWindowMessage(m, true));
}

TEST_F(Pump, CaptureAndCursorGoThroughTheBackend)
{
    SetMouseCapture(window);
    EXPECT_EQ(GetMouseCapture(), window);
    ReleaseMouseCapture();
    EXPECT_EQ(GetMouseCapture(), nullptr);
    EXPECT_EQ(backend.captureCalls, (std::vector<bool>{true, false}));
    ShowSystemCursor(false);
    ClipCursorToWindow(true);
    EXPECT_FALSE(backend.cursorShown);
    EXPECT_TRUE(backend.cursorClipped);
    // A pointer left of the client area has a negative x, which must come through unchanged.
    backend.cursorX = -4;
    backend.cursorY = 12;
    int32_t x = 0, y = 0;
    ASSERT_TRUE(GetCursorClientPos(x, y));
    EXPECT_EQ(x, -4);
    EXPECT_EQ(y, 12);
}

TEST_F(Pump, MessageBoxShowsTheTextAndLogsIt)
{
    DebugCapture log;
    backend.boxAnswer = IDRETRY;
    EXPECT_EQ(ShowSystemMessageBox(window, "Disc missing", "Halvorine", MB_RETRYCANCEL | MB_ICONERROR), IDRETRY);
    ASSERT_EQ(backend.boxes.size(), 1u);
    EXPECT_EQ(backend.boxes[0].text, "Disc missing");
    EXPECT_EQ(backend.boxes[0].caption, "Halvorine");
    EXPECT_NE(log.Text().find("Disc missing"), std::string::npos);
}

TEST_F(Pump, MessageBoxThatCannotBeShownTakesTheSafeAnswer)
{
    // An answer of 0 means that no box could be shown. The caller then gets the refusing button
    // where the box has one, Cancel or No, and OK for a box with only that button.
    backend.boxAnswer = 0;
    EXPECT_EQ(ShowSystemMessageBox(window, "t", "c", MB_RETRYCANCEL), IDCANCEL);
    EXPECT_EQ(ShowSystemMessageBox(window, "t", "c", MB_YESNO), IDNO);
    EXPECT_EQ(ShowSystemMessageBox(window, "t", "c", MB_OK), IDOK);
}

TEST_F(Pump, DestroyedWindowGetsNoMoreMessages)
{
    // Static because a lambda converts to a plain function pointer only when it captures nothing.
    // It is set to 0 again on entry, as the value outlives a repeated run of the test.
    static int calls = 0;
    calls = 0;
    auto counting = [](AppWindow*, uint32_t, uintptr_t, intptr_t) -> intptr_t { return ++calls; };
    SetWindowProcedure(window, counting);
    ASSERT_TRUE(PostWindowMessage(window, WM_USER, 1, 0));
    ASSERT_TRUE(PostWindowMessage(nullptr, WM_USER, 2, 0));
    // Kept only as a value to post to; it is not dereferenced here after the window is destroyed.
    AppWindow* gone = window;
    DestroyAppWindow(window);
    window = nullptr;
    EXPECT_FALSE(PostWindowMessage(gone, WM_USER, 3, 0));

    // Only the thread message is left; nothing queued reaches the freed window.
    window = CreateHeadlessAppWindow(counting);
    // The new window may get the address of the old one, so a leftover message for the old window
    // could look like one for the new. Finding just the thread message rules that out.
    ASSERT_NE(window, nullptr);
    std::vector<WindowMessage> taken = Drain();
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0].window, nullptr);
    EXPECT_EQ(taken[0].wParam, 2u);
    for (const WindowMessage& m : taken)
        DispatchWindowMessage(m);
    // A message without a window has no procedure to call, so dispatching it leaves the count at
    // 0.
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(PostWindowMessage(window, WM_USER, 4, 0));
}

// SDL unloads the OpenGL driver with the last OpenGL window, and the driver's display record is
// left behind with no owner the leak checker can see: a failure exit of the game (a bad settings
// file) reported it as a leak. In a suite of its own, so the check sees only these windows.
TEST(AppWindowDriverLeaks, AnOpenGlWindowLeavesNothingToReportWhenTheDriverGoes)
{
    // A driver named in the environment is kept. The choice has to be made before the window is
    // created, since SDL reads it when video starts.
    if (!SDL_getenv("SDL_VIDEODRIVER"))
        SDL_setenv("SDL_VIDEODRIVER", "offscreen", 1);
    // Twice: the second window loads the driver again after the first took it away.
    for (int i = 0; i < 2; ++i) {
        AppWindow* window = CreateAppWindow("leaks", 64, 48, true, DefaultWindowProcedure);
        // A machine without OpenGL support skips the test, leak check included, rather than
        // failing it.
        if (!window)
            GTEST_SKIP() << "no OpenGL window here: " << SDL_GetError();
        DestroyAppWindow(window);
        EXPECT_EQ(MainAppWindow(), nullptr);
    }
#ifdef VELMORA_LEAK_CHECKER
    // Reports leaks found up to now and lets the process go on; 0 means none were found.
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
#endif
}
