// The escape menu: its buttons' places, the choice a button records, the key that opened it
// closing it without a choice, where ending the mission leaves to; the status dialog keeping Alt
// keys from the game.
#include "Velmora/command/EscapeMenu.h"

#include <vector>

#include "Pravel/BButton.h"
#include "Pravel/TestScreen.h"
#include "Velmora/command/GameContainerTesting.h"
#include "Velmora/shell/ScreenTable.h"
#include "Velmora/shell/HotkeyTable.h"

using namespace platform;

namespace {

class EscapeMenus : public TestScreen {
protected:
    // The menu as the container makes it on an 800 x 600 screen.
    EscapeMenu* MakeMenu(bool canSave = false) { return new EscapeMenu(root, 1, 7770, 250, 190, 300, 220, &keys, canSave); }
    // Escape's scan code (1) in the key message's data.
    void PostEscape()
    {
        Post(WM_KEYDOWN, VK_ESCAPE, intptr_t(1) << 16);
        Post(WM_KEYUP, VK_ESCAPE, intptr_t(1) << 16);
    }
    HotkeyTable keys;
};

// The screens a mission can leave to: the main menu, and the debrief when the build has one.
bool g_debriefBuilt = false;
BaseWindow* LeavingScreens(int32_t number, BaseWindow* parent, int32_t width, int32_t height)
{
    if (number != kScreenMainMenu && !(number == 7 && g_debriefBuilt))
        return nullptr;
    return new BaseWindow(parent, "screen", 0, 0, width, height, number);
}

class EscapeMenuLeaving : public ContainerScreen {
protected:
    void SetUp() override
    {
        ContainerScreen::SetUp();
        ClearScreenTable();
        SetScreenFactory(LeavingScreens);
        SetScreenRoot(root);
    }
    void TearDown() override
    {
        ClearScreenTable();
        SetScreenRoot(nullptr);
        SetScreenFactory(nullptr);
        ContainerScreen::TearDown();
    }
};

} // namespace

TEST_F(EscapeMenus, SevenButtonsThirtyPixelsApartFromTen)
{
    EscapeMenu* menu = MakeMenu();
    int32_t expected = 10;
    for (int32_t id = EscapeMenu::kResume; id <= EscapeMenu::kEnd; ++id, expected += 30) {
        BaseWindow* button = menu->FindChildById(id);
        ASSERT_NE(button, nullptr) << id;
        EXPECT_EQ(button->y - menu->y, expected) << id;
        EXPECT_EQ(button->x - menu->x, 40) << id;
        EXPECT_EQ(button->w, 220) << id;
    }
    // Nothing can be saved yet: both save buttons are off.
    EXPECT_EQ(static_cast<BaseWidget*>(menu->FindChildById(EscapeMenu::kSave))->enabled, 0);
    EXPECT_EQ(static_cast<BaseWidget*>(menu->FindChildById(EscapeMenu::kSaveExit))->enabled, 0);
    // Shown again (the modal loop loads the menu), they keep their disabled frame.
    menu->loadMemObjects();
    for (int32_t id : {EscapeMenu::kSave, EscapeMenu::kSaveExit}) {
        auto* button = static_cast<BButton*>(menu->FindChildById(id));
        if (button->GetFrameCount() >= 3) {
            EXPECT_EQ(button->GetFrameIndex(), 2) << id;
        }
    }
    EXPECT_EQ(static_cast<BButton*>(menu->FindChildById(EscapeMenu::kResume))->GetFrameIndex(), 0);
    delete menu;
}

TEST_F(EscapeMenus, AButtonRecordsItsChoiceAndClosesTheMenu)
{
    for (int32_t id = EscapeMenu::kResume; id <= EscapeMenu::kEnd; ++id) {
        EscapeMenu* menu = MakeMenu(true);
        menu->handleCommand(id, 0);
        EXPECT_EQ(menu->result, kDialogOK) << id;
        EXPECT_EQ(menu->choice, id) << id;
        delete menu;
    }
    EscapeMenu* menu = MakeMenu();
    menu->handleCommand(3, 0); // not a menu button: no choice, still open
    EXPECT_EQ(menu->result, 0);
    EXPECT_EQ(menu->choice, 0);
    delete menu;
}

TEST_F(EscapeMenus, TheOpeningKeyClosesItWithoutAChoice)
{
    EscapeMenu* menu = MakeMenu();
    menu->choice = -1;
    PostEscape();
    Post(WM_QUIT, 0, 0);
    EXPECT_EQ(menu->DoModal(), kDialogOK);
    EXPECT_EQ(menu->choice, 0);
    delete menu;
    // A key bound to nothing leaves it open; the quit then ends it without a choice.
    menu = MakeMenu();
    Post(WM_KEYDOWN, 'Q', intptr_t(0x10) << 16);
    Post(WM_QUIT, 0, 0);
    EXPECT_EQ(menu->DoModal(), kDialogCancel);
    EXPECT_EQ(menu->choice, 0);
    delete menu;
}

TEST_F(EscapeMenus, StatusDialogSwallowsSystemKeys)
{
    auto* status = new MissionStatusDialog(root, 1, 7790, 150, 100, 500, 400);
    EXPECT_EQ(status->WMSysKeyDown('F', 0), 1);
    EXPECT_EQ(log, std::vector<std::string>{});
    delete status;
}

TEST_F(EscapeMenuLeaving, EndMissionLeavesToTheDebriefOrWithoutOneToTheMainMenu)
{
    for (const bool debrief : {true, false}) {
        g_debriefBuilt = debrief;
        GameContainer& c = Make();
        c.SetInputLocked(false); // as its first frame does outside a session
        // The menu stands at (250, 190) on the 800 x 600 screen: End mission is its seventh
        // button, 190 down; the end's question is answered OK.
        PostClick(400, 190 + 190 + 8);
        Post(WM_QUIT, 0, 0); // ends the menu should the click miss
        RunEscapeMenu(c);
        EXPECT_TRUE(c.MissionEnded()) << debrief;
        EXPECT_EQ(CurrentScreen(), debrief ? 7 : kScreenMainMenu) << debrief;
        delete container;
        container = nullptr;
        ClearScreenTable();
        ResetMessageQueue();
    }
}

namespace {

// The status text as the dialog asked for it, and whether the mission stood paused then.
int g_statusAsked = 0;
bool g_pausedWhenAsked = false;
std::string RecordingStatus()
{
    ++g_statusAsked;
    g_pausedWhenAsked = IsPausedLocally();
    return "<FONT=\"fru_plain.bmp\" COLOR=255 255 0>Goal one\n<end>";
}

BaseWindow* OptionsOnly(int32_t number, BaseWindow* parent, int32_t width, int32_t height)
{
    return number == kScreenOptions ? new BaseWindow(parent, "Options", 0, 0, width, height, number) : nullptr;
}

} // namespace

TEST_F(EscapeMenuLeaving, TheStatusKeyAndTheMenuShowTheStatusOverThePausedMission)
{
    SetMissionStatusText(RecordingStatus);
    GameContainer& c = Make();
    c.SetInputLocked(false);
    g_statusAsked = 0;
    // Key 1053 (F10), then the menu's Mission status (its fourth button, 100 down).
    Post(WM_QUIT, 0, 0);
    EXPECT_EQ(c.HandleTaskBarCommand(1053), 1);
    EXPECT_EQ(g_statusAsked, 1);
    EXPECT_TRUE(g_pausedWhenAsked);
    EXPECT_FALSE(IsPausedLocally()) << "the pause is given back";
    ResetMessageQueue(); // the quit the dialog posted again for the main loop
    PostClick(400, 190 + 100 + 8);
    Post(WM_QUIT, 0, 0);
    RunEscapeMenu(c);
    EXPECT_EQ(g_statusAsked, 2);
    EXPECT_TRUE(g_pausedWhenAsked);
    EXPECT_FALSE(IsPausedLocally());
    SetMissionStatusText(nullptr);
}

TEST_F(EscapeMenuLeaving, TheOptionsKeyShowsTheOptionsAndTheContainerTakesThePauseBack)
{
    SetScreenFactory(OptionsOnly);
    GameContainer& c = Make();
    c.SetInputLocked(false);
    EXPECT_EQ(c.HandleTaskBarCommand(1052), 1);
    EXPECT_EQ(CurrentScreen(), kScreenOptions);
    EXPECT_TRUE(IsPausedLocally()) << "paused while the options are open";
    c.loadMemObjects(); // the container shown again
    EXPECT_FALSE(IsPausedLocally());
    // Without the options screen in the build the mission is not paused for nothing.
    ClearScreenTable();
    SetScreenFactory(LeavingScreens);
    EXPECT_EQ(c.handleCommand(1300, 0), 1);
    EXPECT_FALSE(IsPausedLocally());
}

namespace {

// The saves the keys asked for: the leaving flag of each.
std::vector<bool> g_saves;
bool g_canSaveNow = true, g_saveWrites = true;
bool CanSaveNow() { return g_canSaveNow; }
bool RecordingSave(bool leaving)
{
    g_saves.push_back(leaving);
    return g_saveWrites;
}

} // namespace

// Ctrl+S (1016) saves and the mission goes on; Ctrl+Shift+S (1043) saves and then ends as the end
// key does, but only once the save is written. Neither saves where the mission cannot be saved.
TEST_F(EscapeMenuLeaving, TheSaveKeysSaveAndTheSecondEndsOnlyOnceTheSaveIsWritten)
{
    SetMissionSaver(CanSaveNow, RecordingSave);
    const struct {
        int32_t command;
        bool canSave, writes;
        std::vector<bool> saves;
        bool ended;
    } cases[] = {
        {1016, true, true, {false}, false},
        {1016, false, true, {}, false},
        {1043, true, true, {true}, true},
        {1043, true, false, {true}, false},
        {1043, false, true, {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.command << " can " << c.canSave << " writes " << c.writes);
        g_saves.clear();
        g_canSaveNow = c.canSave;
        g_saveWrites = c.writes;
        GameContainer& g = Make();
        g.SetInputLocked(false);
        EXPECT_EQ(g.HandleTaskBarCommand(c.command), 1);
        EXPECT_EQ(g_saves, c.saves);
        EXPECT_EQ(g.MissionEnded(), c.ended);
        EXPECT_FALSE(IsPausedLocally()) << "the pause is given back";
        delete container;
        container = nullptr;
        ClearScreenTable();
        ResetMessageQueue();
    }
    SetMissionSaver(nullptr, nullptr);
}

