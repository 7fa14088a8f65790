// Window tree: painting passes, hit testing, capture, focus and hover, key kinds, commands,
// moving and the life of windows in the tree.
#include <cstdlib>
#include <cstring>

#include "Pravel/BaseWindow.h"
#include "Pravel/ToolkitTesting.h"
#include "Pravel/Toolkit.h"
#include "platform/window/AppWindow.h"

using namespace platform;

namespace {

// A window that records what reaches it.
class Probe : public BaseWindow {
public:
    // Construction only records the parent. The test must still attach the window with AddChild,
    // AddOverlay or RegisterRootWindow, or no tree will hold it.
    Probe(BaseWindow* parentWindow, const char* probeName, int32_t px, int32_t py, int32_t pw, int32_t ph, std::vector<std::string>* log,
          int32_t windowId = 0)
        : BaseWindow(parentWindow, probeName, px, py, pw, ph, windowId), log(log)
    {
    }
    int32_t DrawWindow(GxImage3*) override
    {
        // Counted apart from the log, so a test can clear the log between steps and still read the
        // total number of paints since construction.
        ++paints;
        Note("paint");
        return 1;
    }
    void WMLButtonDown(int32_t px, int32_t py) override { Note("down " + std::to_string(px) + "," + std::to_string(py)); }
    void WMRButtonUp(int32_t px, int32_t py) override { Note("rup " + std::to_string(px) + "," + std::to_string(py)); }
    void WMMouseEnter(BaseWindow*, int32_t, int32_t) override { Note("enter"); }
    void WMMouseLeave(BaseWindow* next) override
    {
        // Logged before the base handler runs, so whatever the base does on leaving, such as a
        // focus change, appears after "leave" in the log.
        Note("leave");
        BaseWindow::WMMouseLeave(next);
    }
    void WMMouseMove(int32_t px, int32_t py) override { Note("move " + std::to_string(px) + "," + std::to_string(py)); }
    int32_t WMChar(int32_t code, int32_t kind) override
    {
        Note("char " + std::to_string(code) + " kind " + std::to_string(kind));
        // With handles at 0 the probe refuses the message and the log shows where it goes next;
        // with 1 the climb to the parents ends here.
        return handles;
    }
    int32_t WMKeyDown(int32_t vk, intptr_t) override
    {
        Note("keydown " + std::to_string(vk));
        return handles;
    }
    int32_t WMKeyUp(int32_t vk, intptr_t) override
    {
        Note("keyup " + std::to_string(vk));
        return handles;
    }
    int32_t handleCommand(int32_t cmd, intptr_t value) override
    {
        Note("command " + std::to_string(cmd));
        lastValue = value;
        return handles;
    }
    void WMSetFocus() override { Note("focus"); }
    void WMKillFocus() override { Note("unfocus"); }
    void Note(const std::string& what)
    {
        // A probe without a log stays usable. The prefix is the stored window name, which tells
        // apart windows that share one log.
        if (log)
            log->push_back(std::string(name) + " " + what);
    }

    // Not owned. The fixture's windows all append to the same vector, so the order of entries also
    // shows the order between windows.
    std::vector<std::string>* log;
    int32_t paints = 0;
    // The answer given by the character, key and command handlers: 0 for refused, 1 for consumed.
    int32_t handles = 0;
    intptr_t lastValue = 0;
};

// Runs each test on a fresh toolkit with a recording backend, a test layer and a root probe of 800
// by 600. The root starts hidden, so tests that paint or hit-test call Show first.
class Tree : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetMessageQueue();
        SetWindowBackend(&backend);
        StartToolkitOn(layer);
        ResetDispatchState();
        // The paint counts expected below depend on this number: an invalidated window paints in
        // two passes.
        SetRedrawPassCount(2);
        root = new Probe(nullptr, "top", 0, 0, 800, 600, &log);
    }
    void TearDown() override
    {
        // The root goes first, taking its attached windows with it, while the layer and the
        // toolkit they use still exist. Some tests have already called ShutdownWidgetLibrary
        // themselves, so it has to accept a second call.
        delete root;
        ResetDispatchState();
        ShutdownWidgetLibrary();
        SetWindowBackend(nullptr);
        ResetMessageQueue();
    }
    Probe* Child(BaseWindow* parentWindow, const char* childName, int32_t px, int32_t py, int32_t pw, int32_t ph, int32_t windowId = 0)
    {
        // The tree owns the probe from AddChild on, so tests don't delete it unless the deletion
        // is what they check. The position is relative to the parent.
        auto* p = new Probe(parentWindow, childName, px, py, pw, ph, &log, windowId);
        parentWindow->AddChild(p);
        return p;
    }
    // Enters at the root directly, without the message queue, and returns the dispatcher's
    // consumed flag.
    intptr_t Send(uint32_t message, uintptr_t wParam, intptr_t lParam) { return root->DispatchWindowMessage(message, wParam, lParam); }

    RecordingWindowBackend backend;
    TestLayer layer;
    std::vector<std::string> log;
    Probe* root = nullptr;
};

} // namespace

TEST_F(Tree, InvalidatedWindowPaintsInExactlyTheNextTwoPasses)
{
    root->Show();
    for (int i = 0; i < 5; ++i)
        root->Draw(0);
    // Five passes but two paints: Show leaves two passes pending, and the remaining three find
    // nothing to do.
    EXPECT_EQ(root->paints, 2);
    root->InvalidateThisWin();
    root->Draw(0);
    root->Draw(0);
    root->Draw(0);
    EXPECT_EQ(root->paints, 4);
    // A forced pass paints without consuming one.
    root->Draw(1);
    // The count was already used up, so this paint comes from the force flag alone, and
    // redrawCount must stay at 0 instead of going negative.
    EXPECT_EQ(root->paints, 5);
    EXPECT_EQ(root->redrawCount, 0);
}

TEST_F(Tree, HiddenParentPaintsNothingEvenWithAnInvalidatedChild)
{
    Probe* child = Child(root, "child", 10, 10, 50, 50);
    root->Show();
    root->Hide();
    child->InvalidateThisWin();
    // Even a forced pass stops at the hidden root and doesn't look further down for invalidated
    // children. As paints counts from construction, the zeros also show that Show itself paints
    // nothing.
    root->Draw(1);
    EXPECT_EQ(child->paints, 0);
    EXPECT_EQ(root->paints, 0);
}

TEST_F(Tree, ChildAddedLastGetsTheClickAndFirstPaintsFirst)
{
    Child(root, "first", 10, 10, 100, 100);
    Child(root, "second", 50, 50, 100, 100);
    root->Show();
    log.clear();
    root->Draw(0);
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[1], "first paint");
    EXPECT_EQ(log[2], "second paint");
    log.clear();
    // The point (60,70) lies in both children. Hit testing goes against the paint order, so the
    // one painted on top gets the click, at 60-50=10 and 70-50=20 in its own coordinates.
    EXPECT_EQ(Send(WM_LBUTTONDOWN, 0, MakeLParam(60, 70)), 1);
    EXPECT_EQ(log, (std::vector<std::string>{"second down 10,20"}));
}

TEST_F(Tree, ClickOverAnOverlayThatOverlapsAChildGoesToTheChild)
{
    Child(root, "child", 0, 0, 100, 100);
    auto* overlay = new Probe(root, "overlay", 50, 50, 100, 100, &log);
    root->AddOverlay(overlay);
    root->Show();
    // Set by hand, so the case doesn't depend on whether showing the root reaches its overlays.
    overlay->visible = 1;
    log.clear();
    Send(WM_LBUTTONDOWN, 0, MakeLParam(60, 60));
    Send(WM_LBUTTONDOWN, 0, MakeLParam(120, 120));
    // Children are tried before overlays. (60,60) lies in both and goes to the child; (120,120)
    // lies outside the child, so the overlay gets it as 120-50=70.
    EXPECT_EQ(log, (std::vector<std::string>{"child down 60,60", "overlay down 70,70"}));
}

TEST_F(Tree, RootPopupsAreHitFirstAndPaintedOverTheTree)
{
    Child(root, "child", 0, 0, 100, 100);
    auto* popup = new Probe(nullptr, "popup", 20, 20, 30, 30, &log);
    // The pop-up has no parent. Registration alone brings it into the root's painting and hit
    // testing.
    RegisterRootWindow(popup);
    root->Show();
    popup->Show();
    log.clear();
    root->Draw(0);
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log.back(), "popup paint");
    log.clear();
    Send(WM_LBUTTONDOWN, 0, MakeLParam(25, 25));
    // (25,25) is also inside the child, yet the pop-up wins and sees 25-20=5 on both axes.
    EXPECT_EQ(log, (std::vector<std::string>{"popup down 5,5"}));
    delete popup; // unregisters itself
    EXPECT_EQ(RootWindows().Count(), 0u);
    RegisterRootWindow(new Probe(nullptr, "dialog", 0, 0, 5, 5, &log));
    ShutdownWidgetLibrary(); // deletes what is still registered
    EXPECT_EQ(RootWindows().Count(), 0u);
}

TEST_F(Tree, CaptureTakesClicksOutsideItInItsOwnCoordinates)
{
    Probe* button = Child(root, "button", 100, 100, 40, 20);
    Child(root, "other", 0, 0, 50, 50);
    root->Show();
    AppWindow* app = CreateHeadlessAppWindow(nullptr);
    SetApplicationWindow(app);
    SetCaptureWindow(button);
    log.clear();
    Send(WM_LBUTTONDOWN, 0, MakeLParam(10, 30));
    Send(WM_RBUTTONUP, 0, MakeLParam(110, 105));
    // The first click lies inside "other" but goes to the capturing button, as 10-100=-90 and
    // 30-100=-70. Coordinates are therefore negative when the mouse is left of or above the
    // capturing window.
    EXPECT_EQ(log, (std::vector<std::string>{"button down -90,-70", "button rup 10,5"}));
    ReleaseCaptureWindow();
    EXPECT_EQ(GetCaptureWindow(), nullptr);
    EXPECT_EQ(backend.captureCalls, (std::vector<bool>{true, false}));
    // Cleared before the application window is destroyed, so the toolkit keeps no pointer to it.
    SetApplicationWindow(nullptr);
    DestroyAppWindow(app);
}

TEST_F(Tree, MouseMovesEnterLeaveAndMoveOncePerLocalPosition)
{
    Probe* a = Child(root, "a", 0, 0, 100, 100);
    Probe* b = Child(root, "b", 200, 0, 100, 100);
    root->Show();
    log.clear();
    Send(WM_MOUSEMOVE, 0, MakeLParam(10, 10));
    Send(WM_MOUSEMOVE, 0, MakeLParam(10, 10));
    Send(WM_MOUSEMOVE, 0, MakeLParam(210, 10)); // the same local position in another window
    // The second move repeats the position and logs nothing. The third is 210-200=10 in b, equal
    // to the last local position, so b is entered but gets no move. The two "b focus" entries show
    // that giving the focus to a window that already has it notifies it again, without an unfocus.
    EXPECT_EQ(log, (std::vector<std::string>{"a focus", "a enter", "a move 10,10", "a leave", "a unfocus", "b focus", "b focus", "b enter"}));
    EXPECT_EQ(GetFocusWindow(), b);
    EXPECT_EQ(GetHoverWindow(), a); // no move was sent, so the hover window stays
    log.clear();
    // Nowhere at all: the hover window leaves and the result is 0.
    auto* lonely = new Probe(nullptr, "lonely", 0, 0, 10, 10, &log);
    // Sent straight to a window outside any tree, at a point beyond its 10 by 10 rectangle, so
    // there is no target.
    EXPECT_EQ(lonely->DispatchMouseMove(500, 500), 0);
    delete lonely;
}

TEST_F(Tree, MouseMoveCoordinatesAreSigned)
{
    Probe* child = Child(root, "child", 0, 0, 100, 100);
    root->Show();
    SetCaptureWindow(child);
    log.clear();
    // Each coordinate travels as a 16-bit half of lParam. Read without its sign, -5 would arrive
    // as 65531. The capture is needed because the point lies outside all windows.
    Send(WM_MOUSEMOVE, 0, MakeLParam(-5, -7));
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), "child move -5,-7");
}

TEST_F(Tree, ShowingAParentDoesNotShowAConcealedChild)
{
    Probe* child = Child(root, "child", 0, 0, 10, 10);
    // Concealment is a state of its own that outlasts the parent's Show. Only Reveal lifts it, and
    // as the root is shown by then, the child becomes visible at once.
    child->Conceal();
    root->Show();
    EXPECT_EQ(child->visible, 0);
    child->Reveal();
    EXPECT_EQ(child->visible, 1);
    EXPECT_EQ(child->IsConcealed(), 0);
}

TEST_F(Tree, SpecialKeyRefusedByEveryoneComesBackAsCharacterKindOne)
{
    Probe* focus = Child(root, "field", 0, 0, 10, 10);
    SetFocusWindow(focus);
    log.clear();
    EXPECT_EQ(Send(WM_KEYDOWN, VK_F5, 0x003F0001), 0);
    // The key first climbs from the field to the root as a key-down. As nobody takes it, its
    // virtual key code 116 makes the same climb as a character. A letter gets no such second
    // round, since translation produces a character message for it anyway.
    EXPECT_EQ(log, (std::vector<std::string>{"field keydown 116", "top keydown 116", "field char 116 kind 1", "top char 116 kind 1"}));
    log.clear();
    Send(WM_KEYDOWN, 'A', 0x001E0001);
    EXPECT_EQ(log, (std::vector<std::string>{"field keydown 65", "top keydown 65"}));
}

TEST_F(Tree, CharacterKindsFollowTheModifierKeys)
{
    Probe* focus = Child(root, "field", 0, 0, 10, 10);
    // The field consumes each message, so it doesn't climb and the log holds exactly one entry per
    // case.
    focus->handles = 1;
    SetFocusWindow(focus);
    struct Case {
        uint32_t message;
        bool ctrl, shift, alt;
        int32_t kind;
    };
    // For WM_CHAR, Ctrl gives 5 and Ctrl with Shift gives 6, whether or not Alt is down; Shift or
    // Alt alone stays 0. WM_SYSCHAR gives 3, or 7 with Shift, and the two dead-character messages
    // have kinds 4 and 2.
    const Case cases[] = {
        {WM_CHAR, false, false, false, 0}, {WM_CHAR, true, true, false, 6}, {WM_CHAR, true, false, false, 5},
        {WM_CHAR, false, true, false, 0},  {WM_CHAR, false, false, true, 0}, {WM_CHAR, true, true, true, 6},
        {WM_SYSCHAR, false, false, true, 3}, {WM_SYSCHAR, false, true, true, 7}, {WM_DEADCHAR, false, false, false, 4},
        {WM_SYSDEADCHAR, false, false, true, 2},
    };
    for (const Case& c : cases) {
        // All three keys are set in each round, up as well as down, so no case inherits a modifier
        // from the one before.
        SetKeyDown(VK_CONTROL, c.ctrl);
        SetKeyDown(VK_SHIFT, c.shift);
        SetKeyDown(VK_MENU, c.alt);
        log.clear();
        EXPECT_EQ(Send(c.message, 1, 0), 1);
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0], "field char 1 kind " + std::to_string(c.kind)) << c.message << c.ctrl << c.shift << c.alt;
    }
    ResetMessageQueue();
}

TEST_F(Tree, PumpedCtrlShiftAReachesTheFocusAsKindSix)
{
    // From the native key events through translation to the window, as the program runs it.
    Probe* focus = Child(root, "field", 0, 0, 10, 10);
    focus->handles = 1;
    SetFocusWindow(focus);
    AppWindow* app = CreateHeadlessAppWindow(nullptr);
    // Looks up the root for each message and answers 0 when there is none.
    SetWindowProcedure(app, [](AppWindow*, uint32_t m, uintptr_t w, intptr_t l) -> intptr_t {
        return GetRootWindow() ? GetRootWindow()->DispatchWindowMessage(m, w, l) : 0;
    });
    InitWidgetLibrary(root, nullptr, &layer, app, 800, 600, 3.0);
    // Builds lParam as the system does, with repeat count 1 in the low word and the scan code from
    // bit 16: scan 0x1E gives 0x001E0001. Bit 30 stays clear, so the key doesn't count as a
    // repeat.
    auto key = [&](uint32_t message, int32_t vk, uint32_t scan) { backend.pendingEvents.push_back(WindowMessage{app, message, uintptr_t(vk), intptr_t(1u | scan << 16), 0}); };
    key(WM_KEYDOWN, VK_CONTROL, 0x1D);
    key(WM_KEYDOWN, VK_SHIFT, 0x2A);
    key(WM_KEYDOWN, 'A', 0x1E);
    log.clear();
    WindowMessage m;
    // Only key-downs are queued. The character comes from translating the 'A', so the loop must
    // translate before it dispatches and run until the queue is empty. Ctrl with A yields
    // character 1, and the kind 6 depends on the modifier state left by the two earlier events.
    while (PeekWindowMessage(m, true)) {
        TranslateWindowMessage(m);
        DispatchWindowMessage(m);
    }
    EXPECT_EQ(log, (std::vector<std::string>{"field keydown 17", "field keydown 16", "field keydown 65", "field char 1 kind 6"}));
    // Shut down before the application window it was given is destroyed. The root must survive
    // this, as TearDown deletes it afterwards.
    ShutdownWidgetLibrary();
    DestroyAppWindow(app);
}

TEST_F(Tree, KeyUpRefusedButWithAParentCountsAsConsumed)
{
    Probe* focus = Child(root, "field", 0, 0, 10, 10);
    SetFocusWindow(focus);
    // Both windows refuse the key, yet the result is 1 because the focus window has a parent. With
    // the root itself focused, or with no focus at all, the result is 0.
    EXPECT_EQ(Send(WM_KEYUP, 'A', 0xC01E0001), 1);
    SetFocusWindow(root);
    EXPECT_EQ(Send(WM_KEYUP, 'A', 0xC01E0001), 0);
    SetFocusWindow(nullptr);
    EXPECT_EQ(Send(WM_KEYUP, 'A', 0xC01E0001), 0);
}

TEST_F(Tree, RepeatsAreSwallowedWhileKeyRepeatIsOff)
{
    Probe* focus = Child(root, "field", 0, 0, 10, 10);
    SetFocusWindow(focus);
    KeyRepeatEnabled = 0;
    log.clear();
    Send(WM_KEYDOWN, 'A', 0x001E0001);
    Send(WM_CHAR, 'a', 0x001E0001);
    // Bit 30 of lParam says the key was already down: 0x401E0001 is 0x001E0001 with that bit set.
    // Such a message is reported as consumed, but no window sees it.
    EXPECT_EQ(Send(WM_KEYDOWN, 'A', 0x401E0001), 1);
    EXPECT_EQ(Send(WM_CHAR, 'a', 0x401E0001), 1);
    // A key-up also carries bit 30, so the repeat filter must not apply to it, or windows would
    // miss the release.
    Send(WM_KEYUP, 'A', static_cast<intptr_t>(0xC01E0001u));
    EXPECT_EQ(log, (std::vector<std::string>{"field keydown 65", "top keydown 65", "field char 97 kind 0", "top char 97 kind 0",
                                             "field keyup 65", "top keyup 65"}));
    // The switch is a global, so it is put back for the tests that follow.
    KeyRepeatEnabled = 1;
}

TEST_F(Tree, PostedCommandsCarryPointerSizedValues)
{
    const uint32_t command = RegisterWindowMessage("WM_COMMAND_FOR_BW");
    SetCommandMessage(command);
    Probe* target = Child(root, "target", 0, 0, 10, 10);
    target->handles = 1;
    log.clear();
    // In a command message wParam holds the target window and lParam the value.
    EXPECT_EQ(Send(command, 0, 5), 1); // a null window: consumed, nobody hears it
    EXPECT_TRUE(log.empty());
    int record = 0;
    // A real address shows that the value passes at full pointer width; one cut to 32 bits would
    // differ on a 64-bit build.
    const intptr_t address = reinterpret_cast<intptr_t>(&record);
    EXPECT_EQ(Send(command, reinterpret_cast<uintptr_t>(target), address), 1);
    // The command id that the handler receives is the low 16 bits of the message number.
    EXPECT_EQ(log, (std::vector<std::string>{"target command " + std::to_string(command & 0xFFFF)}));
    EXPECT_EQ(target->lastValue, address);
    // A command still queued for a window that has gone since is dropped.
    PostWindowMessage(nullptr, command, reinterpret_cast<uintptr_t>(target), 1);
    // The queued message still holds the old address. The dispatcher has to check it against the
    // windows that exist before using it, and reports the message as consumed.
    delete target;
    log.clear();
    WindowMessage m;
    ASSERT_TRUE(PeekWindowMessage(m, true));
    EXPECT_EQ(Send(m.message, m.wParam, m.lParam), 1);
    EXPECT_TRUE(log.empty());
    SetCommandMessage(0);
}

TEST_F(Tree, CommandsClimbUntilHandledAndAHandlerMayDeleteItsWindow)
{
    class Closing : public BaseWindow {
    public:
        using BaseWindow::BaseWindow;
        int32_t handleCommand(int32_t, intptr_t) override
        {
            // The sender must not touch the window once the handler returns. The result 1 also
            // ends the climb, so the parent isn't looked up through a deleted window.
            delete this; // a dialog closing itself on its own button
            return 1;
        }
    };
    Probe* panel = Child(root, "panel", 0, 0, 100, 100);
    Probe* button = Child(panel, "button", 0, 0, 10, 10);
    root->handles = 1;
    log.clear();
    EXPECT_EQ(SendWindowCommand(button, 42, 0), 1);
    EXPECT_EQ(log, (std::vector<std::string>{"button command 42", "panel command 42", "top command 42"}));
    auto* dialog = new Closing(panel, "dialog", 0, 0, 10, 10, 0);
    panel->AddChild(dialog);
    EXPECT_EQ(SendWindowCommand(dialog, 7, 0), 1);
    // The button is what remains: the dialog took itself out of the panel's children when it was
    // deleted.
    EXPECT_EQ(panel->children.Count(), 1u);
}

TEST_F(Tree, MovingAParentMovesEveryDescendantAndOverlay)
{
    Probe* panel = Child(root, "panel", 100, 100, 200, 200);
    Probe* inner = Child(panel, "inner", 10, 10, 50, 50);
    Probe* deep = Child(inner, "deep", 5, 5, 10, 10);
    auto* overlay = new Probe(panel, "overlay", 20, 30, 10, 10, &log);
    panel->AddOverlay(overlay);
    // Windows store absolute positions, so a move has to carry its offset, here +10 and +5, down
    // the whole subtree. The deep window goes from 115 to 125, and the overlay from (120,130) to
    // (130,135). An argument of -1 keeps the current value.
    panel->MoveWindow(110, 105, -1, -1);
    EXPECT_EQ(panel->x, 110);
    EXPECT_EQ(panel->y, 105);
    EXPECT_EQ(inner->x, 120);
    EXPECT_EQ(inner->y, 115);
    EXPECT_EQ(deep->x, 125);
    EXPECT_EQ(deep->y, 120);
    EXPECT_EQ(overlay->x, 130);
    EXPECT_EQ(overlay->y, 135);
    panel->MoveWindow(-1, -1, 200, -1);
    EXPECT_EQ(panel->x, 110);
    EXPECT_EQ(panel->w, 200);
    EXPECT_EQ(panel->h, 200);
}

TEST_F(Tree, WindowAndClientRectangles)
{
    Probe* w = Child(root, "w", 10, 20, 100, 50);
    GxRect r;
    BaseWindow::GetWindowRect(w, &r);
    EXPECT_EQ(r.left, 10);
    EXPECT_EQ(r.top, 20);
    EXPECT_EQ(r.right, 110);
    EXPECT_EQ(r.bottom, 70);
    BaseWindow::GetClientRect(w, &r);
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.top, 0);
    // The client rectangle starts at 0 and ends on the last pixel, 100-1=99, whereas the window
    // rectangle above ends one past it, at 10+100=110. The two can't be mixed without adjusting by
    // one.
    EXPECT_EQ(r.right, 99);
    EXPECT_EQ(r.bottom, 49);
}

TEST_F(Tree, NamesThatDoNotFitAreCutOrRefused)
{
    Probe* w = Child(root, "a-window-name-that-is-much-longer-than-the-record", 0, 0, 1, 1);
    // The record has 32 bytes and one is the terminator, so the 49-character name is cut to 31.
    EXPECT_EQ(std::strlen(w->name), 31u);
    EXPECT_TRUE(w->SetBitmapName("short.bmp"));
    // A bitmap name has room for 34 characters and this one has 38. It is refused whole, since a
    // shortened file name would refer to another file.
    EXPECT_FALSE(w->SetBitmapName("a-bitmap-name-longer-than-34-chars.bmp"));
    EXPECT_STREQ(w->bitmapName, "short.bmp");
    EXPECT_TRUE(w->SetBitmapName(""));
    EXPECT_STREQ(w->bitmapName, "");
}

TEST_F(Tree, BackgroundLoadsOnShowAndIsFreedOnHide)
{
    layer.Serve("panel.bmp", [](TestLayer& l) { return l.Filled(20, 10, 16, 0x1234); });
    Probe* panel = Child(root, "panel", 0, 0, 20, 10);
    // The name has to be set before Show, because that is when the image is loaded. The unloaded
    // flag runs opposite to the background pointer.
    panel->SetBitmapName("panel.bmp");
    root->Show();
    ASSERT_NE(panel->background, nullptr);
    EXPECT_EQ(panel->unloaded, 0);
    root->Hide();
    EXPECT_EQ(panel->background, nullptr);
    EXPECT_EQ(panel->unloaded, 1);
}

TEST_F(Tree, DestroyedWindowsLeaveNoDanglingReferences)
{
    Probe* panel = Child(root, "panel", 0, 0, 100, 100);
    Probe* field = Child(panel, "field", 0, 0, 10, 10);
    SetFocusWindow(field);
    SetModalWindow(field);
    SetCaptureWindow(field);
    root->Show();
    // Makes the field the hover window too, so each kind of reference points into the subtree
    // about to be deleted.
    Send(WM_MOUSEMOVE, 0, MakeLParam(5, 5));
    delete panel; // removes itself from the root and takes the field with it
    EXPECT_EQ(root->children.Count(), 0u);
    EXPECT_EQ(GetFocusWindow(), nullptr);
    EXPECT_EQ(GetCaptureWindow(), nullptr);
    EXPECT_EQ(GetHoverWindow(), nullptr);
    // Restoring and releasing can bring back a remembered window, so the saved references must
    // have been cleared as well as the current ones.
    RestoreFocusWindow();
    ReleaseCaptureWindow();
    EXPECT_EQ(GetFocusWindow(), nullptr);
    EXPECT_EQ(GetCaptureWindow(), nullptr);
}

TEST_F(Tree, FindWinByIdSearchesVisibleWindowsDepthFirst)
{
    Probe* panel = Child(root, "panel", 0, 0, 100, 100, 5);
    Probe* inner = Child(panel, "inner", 0, 0, 10, 10, 9);
    Probe* hidden = Child(root, "hidden", 0, 0, 10, 10, 11);
    root->Show();
    hidden->Conceal();
    EXPECT_EQ(root->FindWinById(9), inner);
    EXPECT_EQ(root->FindWinById(5), panel);
    // The concealed window is attached and has this id, but the search skips what isn't visible.
    // FindChildById looks at direct children only, so the root doesn't find the grandchild 9 while
    // the panel does.
    EXPECT_EQ(root->FindWinById(11), nullptr);
    EXPECT_EQ(root->FindChildById(9), nullptr);
    EXPECT_EQ(panel->FindChildById(9), inner);
}

// A dialog that closes itself when it gets a command.
class ClosingDialog : public BaseWindow {
public:
    ClosingDialog(const char* dialogName, std::vector<std::string>* log) : BaseWindow(nullptr, dialogName, 0, 0, 10, 10, 0), log(log) {}
    // This kind is what the dialog broadcast selects by. Probe doesn't override it and so isn't
    // reached.
    int32_t GetKind() override { return 1; }
    int32_t handleCommand(int32_t cmd, intptr_t) override
    {
        // The entry must be written before the deletion, as both the name and the log pointer are
        // members.
        log->push_back(std::string(name) + " " + std::to_string(cmd));
        delete this;
        return 1;
    }
    std::vector<std::string>* log;
};

TEST_F(Tree, BroadcastReachesEveryDialogWhenEachClosesItself)
{
    for (const char* n : {"one", "two", "three"})
        RegisterRootWindow(new ClosingDialog(n, &log));
    auto* other = new Probe(nullptr, "other", 0, 0, 10, 10, &log);
    RegisterRootWindow(other);
    // Each handler removes its window from the registry during the broadcast. A plain index walk
    // would delete "one" at 0, find "three" at 1 and miss "two".
    BroadcastCommandToDialogs(42);
    EXPECT_EQ(log, (std::vector<std::string>{"one 42", "two 42", "three 42"}));
    // Asserted, because the next line reads element 0.
    ASSERT_EQ(RootWindows().Count(), 1u);
    EXPECT_EQ(RootWindows().At(0), other);
    delete other;
}

// Needs no fixture: the statement runs in a child process, where std::exit runs the destructors of
// static objects. Exit code 0 shows that this clean-up finished without a crash.
TEST(WindowLifetime, RootWindowsLeftAtExitAreDeletedCleanly)
{
    // The exit clean-up deletes the windows; the registry of live windows must outlast it.
    EXPECT_EXIT(
        {
            RegisterRootWindow(new BaseWindow(nullptr, "left", 0, 0, 10, 10, 1));
            RegisterRootWindow(new BaseWindow(nullptr, "other", 20, 0, 10, 10, 2));
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}
