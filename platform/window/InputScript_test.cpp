// Scripted input: the line format, its errors, the messages of each kind, their release by the
// pump as the clock reaches them, and the program's own moves of the pointer it drives.
#include "platform/window/InputScript.h"

#include <cstdio>

#include "platform/Clock.h"
#include "platform/window/AppWindow.h"

using namespace platform;

namespace {

// Turns short scripts into events and checks them at each stage: as parsed, as window messages,
// and as the pump hands them out. The parsing tests need nothing but text. The pump tests set a
// manual clock, a recording backend and a headless window, install a script, then move the clock
// and peek. The installed script, the hold flag, the queue and the backend outlive a single test,
// so the tests that touch them put them back before they end.
bool Parse(const std::string& text, std::vector<ScriptedEvent>& out, std::string* why = nullptr)
{
    // The size goes along with the pointer, so the parser needs no terminating zero.
    return ParseInputScript(reinterpret_cast<const uint8_t*>(text.data()), text.size(), out, why);
}

// A script and the exact refusal it must give. The text starts at the line number, since the
// "events FILE:" prefix comes only from LoadInputScript.
struct Bad {
    const char* script;
    const char* why;
};

} // namespace

TEST(InputScript, ReadsEveryKindWithCommentsAndBlankLines)
{
    // Eleven lines, of which the comment and the blank one make no event, leaving nine. Two pairs
    // share a time, which is allowed because time only must not go back, and one line ends in CR
    // LF.
    const std::string script = "# a click on the fire button\n"
                               "\n"
                               "  0 move 100 200   # to the button\n"
                               "10 down 100 200\n"
                               "10 up 101 -3\n"
                               "20 rdown 5 6\r\n"
                               "20 rup 5 6\n"
                               "30 key Return\n"
                               "31 keydown Left Shift\n"
                               "32 keyup Left Shift\n"
                               "40 text ab # c\n";
    std::vector<ScriptedEvent> events;
    std::string why;
    ASSERT_TRUE(Parse(script, events, &why)) << why;
    ASSERT_EQ(events.size(), 9u);
    using K = ScriptedEvent::Kind;
    EXPECT_EQ(events[0].kind, K::Move);
    EXPECT_EQ(events[0].x, 100);
    EXPECT_EQ(events[0].y, 200);
    // Skipped lines still count, so an error points at the line an editor shows.
    EXPECT_EQ(events[0].line, 3);
    EXPECT_EQ(events[2].kind, K::Up);
    EXPECT_EQ(events[2].y, -3);
    EXPECT_EQ(events[3].kind, K::RightDown);
    EXPECT_EQ(events[5].kind, K::Key);
    EXPECT_EQ(events[5].virtualKey, VK_RETURN);
    // The name holds a space. Left Shift gives the general VK_SHIFT, not VK_LSHIFT; the scan code
    // 0x2A tells the side.
    EXPECT_EQ(events[6].virtualKey, VK_SHIFT);
    EXPECT_EQ(events[6].scanCode, 0x2A);
    EXPECT_EQ(events[7].kind, K::KeyUp);
    // Characters are taken as they are, '#' included.
    EXPECT_EQ(events[8].text, "ab # c");
    EXPECT_EQ(events[8].time, 40);
}

TEST(InputScript, RefusesBadLinesWithTheirNumber)
{
    // Messages are compared whole, so a change of wording in the parser must be made here too. The
    // 14-digit time would fit in 64 bits, yet it is refused: the parser has a lower limit of its
    // own. The literal with \x9b is split because a hex escape would otherwise take the following
    // 1 as another digit.
    const Bad cases[] = {
        {"x move 1 2\n", "1: the time \"x\" is not a number of milliseconds"},
        {"-5 move 1 2\n", "1: the time \"-5\" is not a number of milliseconds"},
        {"0 move 1 2\n\n0 jump 1 2\n", "3: unknown event \"jump\""},
        {"0 move 1\n", "1: a mouse event needs two whole coordinates from -32768 to 32767"},
        {"0 down 1 40000\n", "1: a mouse event needs two whole coordinates from -32768 to 32767"},
        {"0 up 1 2 3\n", "1: unexpected \"3\" after the coordinates"},
        {"0 key\n", "1: a key event needs a key name"},
        {"0 key NoSuchKey\n", "1: unknown key \"NoSuchKey\""},
        {"0 text\n", "1: text needs characters"},
        {"10 move 1 2\n5 move 1 2\n", "2: the time goes back from 10"},
        {"99999999999999 move 1 2\n", "1: the time \"99999999999999\" is not a number of milliseconds"},
        // The file's bytes come back escaped: no terminal acts on what a message quotes.
        {"\x01\x1b[31mred\x1b[0m move 1 2\n", "1: the time \"\\x01\\x1B[31mred\\x1B[0m\" is not a number of milliseconds"},
        {"0 mo\x1b]0;owned\x07ve 1 2\n", "1: unknown event \"mo\\x1B]0;owned\\x07ve\""},
        {"0 key Sp\x9b" "1mace\n", "1: unknown key \"Sp\\x9B1mace\""},
        {"0 up 1 2 \x1b[2J\n", "1: unexpected \"\\x1B[2J\" after the coordinates"},
    };
    for (const Bad& c : cases) {
        std::vector<ScriptedEvent> events;
        std::string why;
        EXPECT_FALSE(Parse(c.script, events, &why)) << c.script;
        EXPECT_EQ(why, c.why) << c.script;
        // A refusal drops the good lines before it too: "10 move" is fine by itself, but the "5
        // move" after it leaves no events.
        EXPECT_TRUE(events.empty());
    }
}

TEST(InputScript, EachKindBecomesItsWindowMessages)
{
    std::vector<ScriptedEvent> events;
    // Four events make six messages: one each for down and rup, a press and a release for key, and
    // one per character for text.
    ASSERT_TRUE(Parse("0 down 3 4\n0 rup 3 4\n0 key a\n0 text Hi\n", events));
    std::vector<WindowMessage> out;
    for (const ScriptedEvent& e : events)
        MessagesFromScriptedEvent(e, nullptr, out);
    ASSERT_EQ(out.size(), 6u);
    EXPECT_EQ(out[0].message, WM_LBUTTONDOWN);
    EXPECT_EQ(out[0].wParam, MK_LBUTTON);
    EXPECT_EQ(out[0].lParam, MakeLParam(3, 4));
    EXPECT_EQ(out[1].message, WM_RBUTTONUP);
    EXPECT_EQ(out[2].message, WM_KEYDOWN);
    // The name is lower case, but a virtual key for a letter is the code of its capital and says
    // nothing about Shift.
    EXPECT_EQ(out[2].wParam, uintptr_t('A'));
    // Bits 16 to 23 of the key data hold the scan code; 0x1E is the A key.
    EXPECT_EQ((out[2].lParam >> 16) & 0xFF, 0x1E);
    EXPECT_EQ(out[3].message, WM_KEYUP);
    // The flag is bit 31, so the signed parameter is narrowed to 32 unsigned bits before the test.
    EXPECT_TRUE(static_cast<uint32_t>(out[3].lParam) & kKeyDataReleased);
    EXPECT_EQ(out[4].message, WM_CHAR);
    EXPECT_EQ(out[4].wParam, uintptr_t('H'));
    EXPECT_EQ(out[5].wParam, uintptr_t('i'));
}

// The application losing and regaining the focus, as when the player switches away and back.
TEST(InputScript, FocusEventsBecomeActivationMessages)
{
    std::vector<ScriptedEvent> events;
    std::string why;
    ASSERT_TRUE(Parse("100 focus lost\n200 focus gained # back\n", events, &why)) << why;
    std::vector<WindowMessage> out;
    for (const ScriptedEvent& e : events)
        MessagesFromScriptedEvent(e, nullptr, out);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].message, WM_ACTIVATEAPP);
    EXPECT_EQ(out[0].wParam, 0u);
    // The stamp is the script's time, not the clock's at the moment of conversion.
    EXPECT_EQ(out[0].time, 100);
    EXPECT_EQ(out[1].message, WM_ACTIVATEAPP);
    EXPECT_EQ(out[1].wParam, 1u);
    // A missing word, an unknown word and an extra word all get the same answer, while the comment
    // after "gained" above is accepted.
    for (const char* bad : {"0 focus\n", "0 focus away\n", "0 focus lost now\n"}) {
        EXPECT_FALSE(Parse(bad, events, &why)) << bad;
        EXPECT_EQ(why, "1: focus is \"lost\" or \"gained\"") << bad;
    }
}

TEST(InputScript, ThePumpReleasesEventsAsTheClockReachesThem)
{
    // The clock starts before the first event, so the first peek must find nothing.
    ManualClock clock(100);
    ScopedClock scoped(clock);
    ResetMessageQueue();
    RecordingWindowBackend backend;
    // A position the script never uses, to tell the backend's pointer from the script's.
    backend.cursorX = 1;
    backend.cursorY = 1;
    SetWindowBackend(&backend);
    AppWindow* window = CreateHeadlessAppWindow(DefaultWindowProcedure);
    ASSERT_NE(window, nullptr);
    std::vector<ScriptedEvent> events;
    ASSERT_TRUE(Parse("150 move 40 50\n200 down 40 50\n200 up 40 50\n", events));
    InstallInputScript(std::move(events));

    WindowMessage m;
    EXPECT_FALSE(PeekWindowMessage(m, true));
    int32_t x = 0, y = 0;
    ASSERT_TRUE(GetCursorClientPos(x, y));
    EXPECT_EQ(x, 1); // the system's pointer until the script moves it
    // An event is due when the clock equals its time, not only once it has passed.
    clock.Set(150);
    ASSERT_TRUE(PeekWindowMessage(m, true));
    EXPECT_EQ(m.message, WM_MOUSEMOVE);
    EXPECT_EQ(m.window, window);
    EXPECT_FALSE(PeekWindowMessage(m, true));
    ASSERT_TRUE(GetCursorClientPos(x, y));
    EXPECT_EQ(x, 40);
    EXPECT_EQ(y, 50);
    EXPECT_EQ(PendingScriptedEvents(), 2u);
    // The clock jumps past both events at 200; they come out one per peek, in script order.
    clock.Set(250);
    ASSERT_TRUE(PeekWindowMessage(m, true));
    EXPECT_EQ(m.message, WM_LBUTTONDOWN);
    ASSERT_TRUE(PeekWindowMessage(m, true));
    EXPECT_EQ(m.message, WM_LBUTTONUP);
    EXPECT_EQ(PendingScriptedEvents(), 0u);

    DestroyAppWindow(window);
    // The backend is a local object, so the pointer to it must be dropped before the test returns.
    SetWindowBackend(nullptr);
    ResetMessageQueue();
}

// The program moving the pointer: the system's pointer until a script drives it, then the
// script's, which reports the move as its own moves do.
TEST(InputScript, AWarpMovesTheScriptsPointerWithAMoveOrElseTheSystems)
{
    ManualClock clock(100);
    ScopedClock scoped(clock);
    ResetMessageQueue();
    RecordingWindowBackend backend;
    SetWindowBackend(&backend);
    AppWindow* window = CreateHeadlessAppWindow(DefaultWindowProcedure);
    ASSERT_NE(window, nullptr);
    std::vector<ScriptedEvent> events;
    ASSERT_TRUE(Parse("150 move 40 50\n", events));
    InstallInputScript(std::move(events));
    // At 100 the move at 150 is still waiting, so the warp goes to the backend and queues no
    // message.
    WarpCursorTo(7, 8);
    EXPECT_EQ(backend.cursorX, 7);
    EXPECT_EQ(backend.cursorY, 8);
    WindowMessage m;
    EXPECT_FALSE(PeekWindowMessage(m, true));

    clock.Set(150);
    // This peek releases the script's only event. The script keeps the pointer even with nothing
    // left to wait for, as the next warp shows.
    ASSERT_TRUE(PeekWindowMessage(m, true));
    WarpCursorTo(300, 200);
    EXPECT_EQ(backend.cursorX, 7) << "the system's pointer stays";
    int32_t x = 0, y = 0;
    ASSERT_TRUE(GetCursorClientPos(x, y));
    EXPECT_EQ(x, 300);
    EXPECT_EQ(y, 200);
    ASSERT_TRUE(PeekWindowMessage(m, true));
    EXPECT_EQ(m.message, WM_MOUSEMOVE);
    EXPECT_EQ(m.window, window);
    // 300 is 0x12C and 200 is 0xC8, so the packed value is 0x00C8012C.
    EXPECT_EQ(m.lParam, MakeLParam(300, 200));

    DestroyAppWindow(window);
    SetWindowBackend(nullptr);
    ResetMessageQueue();
}

// A script's times count from the start it is given (the program's, on the system clock), and
// events that fall due while the pump is held wait, in order, for it to let go.
TEST(InputScript, TimesCountFromTheStartAndHeldEventsWait)
{
    const std::string path = "input_script_start.txt";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("100 down 1 2\n300 up 1 2\n", f);
    std::fclose(f);
    std::string why;
    // With a start of 5000 the events fall due at 5100 and 5300.
    ASSERT_TRUE(LoadInputScript(path, &why, 5000)) << why;
    // The events are in memory by now, so the file can go before they are released.
    std::remove(path.c_str());
    // 5099 is one millisecond early. At 5100 and 5400 the hold keeps back what is due, and the
    // last step, at the same 5400, lets both go in order.
    const struct Step {
        int64_t now;
        bool hold;
        std::vector<uint32_t> released;
    } steps[] = {
        {4999, false, {}},
        {5099, false, {}},
        {5100, true, {}},
        {5400, true, {}},
        {5400, false, {WM_LBUTTONDOWN, WM_LBUTTONUP}},
    };
    for (const Step& s : steps) {
        HoldScriptedEvents(s.hold);
        std::vector<WindowMessage> out;
        ReleaseDueScriptedEvents(s.now, nullptr, out);
        std::vector<uint32_t> messages;
        for (const WindowMessage& m : out)
            messages.push_back(m.message);
        EXPECT_EQ(messages, s.released) << s.now << " held " << s.hold;
    }
    // Without this and the empty script, a later test in the same process could inherit the hold
    // or leftover events.
    HoldScriptedEvents(false);
    InstallInputScript({});
}

TEST(InputScript, LoadingNamesTheFileAndLine)
{
    const std::string path = "input_script_bad.txt";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("0 move 1 2\n5 hover 1 2\n", f);
    std::fclose(f);
    std::string why;
    EXPECT_FALSE(LoadInputScript(path, &why));
    EXPECT_EQ(why, "events input_script_bad.txt:2: unknown event \"hover\"");
    EXPECT_FALSE(LoadInputScript("no_such_script.txt", &why));
    // A file that cannot be read has no line to name, so the number is left out.
    EXPECT_EQ(why, "events no_such_script.txt: cannot be read");
    std::remove(path.c_str());
}
