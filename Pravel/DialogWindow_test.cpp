// Dialogs: the modal loop and its answers, validation, the dialog keys, input grab and its
// release, pop-ups that belong to a dialog, self-closing dialogs and the frame drawing.
#include "Pravel/ComboBox.h"
#include "Pravel/FramedDialog.h"
#include "Pravel/TestScreen.h"

using namespace platform;

namespace {

class Refusing : public FramedDialog {
public:
    using FramedDialog::FramedDialog;
    int32_t Validate() override { return refusals-- > 0 ? 0 : 1; }
    void OnOK() override { ++oks; }
    void OnCancel() override { ++cancels; }
    int32_t refusals = 0;
    int32_t oks = 0, cancels = 0;
};

class Dialogs : public TestScreen {
protected:
    // A dialog at (100, 100), 200 x 100, with OK at (220, 160) and Cancel at (120, 160).
    Refusing* MakeDialog(int32_t grab = 1)
    {
        auto* d = new Refusing(root, grab, 50, 100, 100, 200, 100);
        ok = new TestButton(d, kDialogOK, 120, 60, 40, 20);
        cancel = new TestButton(d, kDialogCancel, 20, 60, 40, 20);
        return d;
    }
    TestButton* ok = nullptr;
    TestButton* cancel = nullptr;
};

} // namespace

TEST_F(Dialogs, ModalLoopAnswersByButtonOrKey)
{
    struct Case {
        const char* what;
        std::function<void(Dialogs&)> input;
        int32_t result;
    };
    const Case cases[] = {
        {"click on OK", [](Dialogs& t) { t.PostClick(230, 165); }, kDialogOK},
        {"click on Cancel", [](Dialogs& t) { t.PostClick(130, 165); }, kDialogCancel},
        {"Escape", [](Dialogs& t) { t.PostKey(VK_ESCAPE); }, kDialogCancel},
        {"Enter", [](Dialogs& t) { t.PostKey(VK_RETURN); }, kDialogOK},
        {"Space", [](Dialogs& t) { t.PostKey(VK_SPACE); }, kDialogOK},
        {"a click outside, then Escape", [](Dialogs& t) { t.PostClick(10, 10); t.PostKey(VK_ESCAPE); }, kDialogCancel},
    };
    for (const Case& c : cases) {
        Refusing* d = MakeDialog();
        c.input(*this);
        Post(WM_QUIT, 0, 0); // ends a loop that failed to close
        EXPECT_EQ(d->DoModal(), c.result) << c.what;
        EXPECT_TRUE(QuitQueued()) << c.what << ": the dialog closed before the quit was taken";
        EXPECT_EQ(d->visible, 0) << c.what;
        EXPECT_EQ(d->oks + d->cancels, 1) << c.what;
        EXPECT_EQ(log, std::vector<std::string>{}) << c.what << ": commands stay in the dialog";
        delete d;
    }
}

TEST_F(Dialogs, RefusedValidationKeepsTheDialogOpenWithItsOkButtonReleased)
{
    Refusing* d = MakeDialog();
    d->refusals = 1;
    d->ShowDialog();
    root->DispatchWindowMessage(WM_KEYDOWN, VK_RETURN, 0);
    EXPECT_EQ(ok->GetState(), 1); // Enter shows OK pressed
    root->DispatchWindowMessage(WM_KEYUP, VK_RETURN, 0);
    EXPECT_EQ(d->visible, 1);
    EXPECT_EQ(d->GetResult(), 0);
    EXPECT_EQ(ok->GetState(), 2);
    EXPECT_EQ(d->oks, 0);
    Click(230, 165); // now accepted
    EXPECT_EQ(d->visible, 0);
    EXPECT_EQ(d->GetResult(), kDialogOK);
}

TEST_F(Dialogs, KeyReleasedWithoutItsPressOnTheDialogSendsNothing)
{
    auto* other = new CommandLog(root, "other", 0, 0, 50, 50, &log);
    root->AddChild(other);
    SetFocusWindow(other);
    // Enter pressed on a screen opens the dialog; its release must not close it.
    root->DispatchWindowMessage(WM_KEYDOWN, VK_RETURN, 0);
    Refusing* d = MakeDialog();
    d->ShowDialog();
    root->DispatchWindowMessage(WM_KEYUP, VK_RETURN, 0);
    EXPECT_EQ(d->visible, 1);
    // Pressed on the dialog, released after the focus moved away.
    root->DispatchWindowMessage(WM_KEYDOWN, VK_ESCAPE, 0);
    SetFocusWindow(other);
    root->DispatchWindowMessage(WM_KEYUP, VK_ESCAPE, 0);
    EXPECT_EQ(d->visible, 1);
    EXPECT_EQ(d->GetResult(), 0);
    // Another key between press and release forgets the press.
    SetFocusWindow(d);
    root->DispatchWindowMessage(WM_KEYDOWN, VK_ESCAPE, 0);
    root->DispatchWindowMessage(WM_KEYUP, 'A', 0);
    root->DispatchWindowMessage(WM_KEYUP, VK_ESCAPE, 0);
    EXPECT_EQ(d->visible, 1);
    delete d;
}

TEST_F(Dialogs, GrabTakesAllInputAndHidingGivesTheEarlierFocusAndCaptureBack)
{
    auto* a = new CommandLog(root, "a", 0, 0, 50, 50, &log);
    root->AddChild(a);
    auto* gone = new CommandLog(root, "gone", 60, 0, 50, 50, &log);
    root->AddChild(gone);
    SetFocusWindow(a);
    SetCaptureWindow(gone);
    Refusing* d = MakeDialog();
    d->ShowDialog();
    EXPECT_EQ(GetFocusWindow(), d);
    EXPECT_EQ(GetCaptureWindow(), d);
    Click(5, 5); // over "a", outside the dialog: the dialog takes it
    EXPECT_EQ(log, std::vector<std::string>{});
    delete gone; // deleted while the dialog is open: never restored
    Click(130, 165);
    EXPECT_EQ(GetFocusWindow(), a);
    EXPECT_EQ(GetCaptureWindow(), nullptr);
    delete d;
}

TEST_F(Dialogs, DialogCancelledBeforeItWasShownLeavesTheInputAlone)
{
    auto* a = new CommandLog(root, "a", 0, 0, 50, 50, &log);
    root->AddChild(a);
    SetFocusWindow(a);
    Refusing* d = MakeDialog();
    d->modal = 1; // deleted by its creator
    d->Cancel();
    EXPECT_EQ(GetFocusWindow(), a);
    EXPECT_EQ(d->GetResult(), kDialogCancel);
    delete d;
}

TEST_F(Dialogs, AFocusTheDialogGaveItsOwnControlGoesBackToTheEarlierWindow)
{
    auto* a = new CommandLog(root, "a", 0, 0, 50, 50, &log);
    root->AddChild(a);
    // Closed by OK, by Cancel, and deleted without being shown: each time the focus its own
    // control took (as a dialog's constructor does for its name box) goes back to "a".
    for (const int32_t close : {int32_t(kDialogOK), int32_t(kDialogCancel), 0}) {
        SetFocusWindow(a);
        Refusing* d = MakeDialog();
        auto* box = new CommandLog(d, "box", 10, 10, 50, 20, &log);
        d->AddChild(box);
        SetFocusWindow(box);
        if (close) {
            d->ShowDialog();
            Click(close == kDialogOK ? 230 : 130, 165);
            EXPECT_EQ(d->GetResult(), close);
        }
        delete d;
        EXPECT_EQ(GetFocusWindow(), a) << close;
    }
}

TEST_F(Dialogs, DialogWithoutGrabLeavesTheRestOfTheScreenWorking)
{
    auto* a = new CommandLog(root, "a", 0, 0, 50, 50, &log);
    root->AddChild(a);
    a->visible = 1;
    Refusing* d = MakeDialog(0);
    d->ShowDialog();
    root->DispatchWindowMessage(WM_RBUTTONDOWN, 0, MakeLParam(5, 5));
    EXPECT_EQ(log, std::vector<std::string>{"a rdown 5,5"});
    delete d;
}

TEST_F(Dialogs, ClickOnAPopUpOfTheDialogReachesIt)
{
    Refusing* d = MakeDialog();
    // A list that drops out of the dialog below its bottom edge: a root pop-up owned by a
    // control of the dialog.
    auto* stranger = new CommandLog(nullptr, "stranger", 150, 150, 60, 120, &log);
    RegisterRootWindow(stranger);
    auto* list = new CommandLog(nullptr, "list", 150, 150, 60, 120, &log);
    list->parent = ok;
    RegisterRootWindow(list);
    d->ShowDialog();
    list->visible = stranger->visible = 1;
    root->DispatchWindowMessage(WM_RBUTTONDOWN, 0, MakeLParam(160, 250)); // outside the dialog
    root->DispatchWindowMessage(WM_RBUTTONDOWN, 0, MakeLParam(160, 165)); // over the OK button too
    EXPECT_EQ(log, (std::vector<std::string>{"list rdown 10,100", "list rdown 10,15"}));
    delete list;
    delete stranger;
    delete d;
}

TEST_F(Dialogs, ComboListOfTheDialogTakesClicksBelowTheDialog)
{
    TestFont();
    layer.Serve("cbbutton.bmp", [](TestLayer& l) { return l.Filled(20, 62, 16, 0x0F0F); });
    Refusing* d = MakeDialog();
    auto* combo = new ComboBox(d, 70, 0, 20, 82, 150, 20, 200, nullptr, nullptr, "cbbutton.bmp", 20, 0); // below the OK button
    combo->AddItem("Alpha");
    combo->AddItem("Bravo");
    d->ShowDialog();
    Click(combo->button->x + 5, combo->button->y + 5);
    ASSERT_TRUE(combo->IsOpen());
    const int32_t secondRow = combo->list->y + 1 + 12 + 3;
    ASSERT_GE(secondRow, d->y + d->h); // below the dialog's bottom edge
    Click(150, secondRow);
    EXPECT_FALSE(combo->IsOpen());
    EXPECT_EQ(combo->GetSelectedIndex(), 1);
    EXPECT_EQ(d->visible, 1);
    EXPECT_EQ(log, std::vector<std::string>{}); // the combo's commands stop at the dialog
    delete d;
}

TEST_F(Dialogs, NonModalDialogClosedByItsOwnButtonIsDeletedAfterTheButtonIsDone)
{
    for (int32_t button : {kDialogOK, kDialogCancel}) {
        Refusing* d = MakeDialog();
        d->ShowDialog();
        EXPECT_EQ(RootWindows().Count(), 1u);
        Click(button == kDialogOK ? 230 : 130, 165);
        Advance(1);
        EXPECT_EQ(RootWindows().Count(), 0u) << button;
        EXPECT_EQ(TimerEventCount(), 0);
    }
    // Closed, then deleted by its owner before the timer: nothing left to fire.
    Refusing* d = MakeDialog();
    d->ShowDialog();
    Click(230, 165);
    delete d;
    EXPECT_EQ(TimerEventCount(), 0);
    Advance(5);
}

TEST_F(Dialogs, QuitUnderAModalDialogCancelsItAndReachesTheMainLoop)
{
    Refusing* d = MakeDialog();
    PostQuitMessage(3);
    EXPECT_EQ(d->DoModal(), kDialogCancel);
    EXPECT_EQ(d->cancels, 1);
    EXPECT_EQ(d->visible, 0);
    EXPECT_FALSE(RunOneTurn()); // the main loop sees the quit too
    delete d;
}

TEST_F(Dialogs, CharactersNeverLeaveTheDialog)
{
    Refusing* d = MakeDialog();
    d->ShowDialog();
    EXPECT_EQ(root->DispatchWindowMessage(WM_CHAR, 'x', 0), 1);
    delete d;
}

TEST_F(Dialogs, FrameCornersAndEdgesLandOnTheirSides)
{
    const char* names[] = {"ul", "ur", "ll", "lr", "um", "lm", "ml", "mr"};
    for (const char* n : names)
        layer.Serve(n, [](TestLayer& l) { return l.Filled(10, 8, 16, 0x1234); });
    auto* d = new FramedDialog(root, 1, 9, 200, 100); // centred: (300, 250)
    EXPECT_EQ(d->x, 300);
    EXPECT_EQ(d->y, 250);
    d->SetFrameBitmaps("ul", "ur", "ll", "lr", "um", "lm", "ml", "mr");
    d->ShowDialog();
    layer.copies.clear();
    d->Draw(1);
    std::vector<std::pair<int32_t, int32_t>> at;
    for (const TestLayer::Copy& c : layer.copies)
        at.emplace_back(c.dx, c.dy);
    // Corners once each; the edges tile from their first corner.
    for (std::pair<int32_t, int32_t> corner : {std::pair{0, 0}, std::pair{190, 0}, std::pair{0, 92}, std::pair{190, 92}})
        EXPECT_NE(std::find(at.begin(), at.end(), corner), at.end()) << corner.first << "," << corner.second;
    for (std::pair<int32_t, int32_t> edge : {std::pair{10, 0}, std::pair{0, 8}, std::pair{10, 92}, std::pair{190, 8}})
        EXPECT_NE(std::find(at.begin(), at.end(), edge), at.end()) << edge.first << "," << edge.second;
    for (const TestLayer::Copy& c : layer.copies) {
        EXPECT_LE(c.dx + c.w, 200);
        EXPECT_LE(c.dy + c.h, 100);
    }
    // Missing pieces draw nothing.
    d->SetFrameBitmaps("none", nullptr, "ll", nullptr, nullptr, nullptr, nullptr, nullptr);
    layer.copies.clear();
    d->Draw(1);
    ASSERT_EQ(layer.copies.size(), 1u);
    EXPECT_EQ(layer.copies[0].dy, 92);
    delete d;
}
