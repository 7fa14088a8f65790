// The multiplayer screen on the test screen: the way between its windows, and hosting a session
// from the lobby on the loopback address into the game room and out again.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "Pravel/EditBox.h"
#include "Pravel/SimpleButton.h"
#include "Pravel/StaticText.h"
#include "Pravel/TestScreen.h"
#include "Velmora/frontend/BriefScreens.h"
#include "Velmora/frontend/MPGameRoomWindow.h"
#include "Velmora/frontend/MPLobbyWindow.h"
#include "Velmora/frontend/MultiplayerScreen.h"
#include "Velmora/frontend/OptionsScreen.h"
#include "Velmora/frontend/WeaponLoadoutScreen.h"
#include "Velmora/multiplayer/Launch.h"
#include "Velmora/multiplayer/MessagePump.h"
#include "Velmora/multiplayer/MPMsgQ.h"
#include "Velmora/multiplayer/MultiplayerLayer.h"
#include "Velmora/multiplayer/PeerLink.h"
#include "Velmora/multiplayer/WebPage.h"
#include "Velmora/shell/GameShell.h"
#include "Velmora/shell/LauncherHandshake.h"
#include "Velmora/shell/MainWindow.h"
#include "Velmora/shell/ScreenTable.h"
#include "Velmora/shell/ConfigFile.h"
#include "Velmora/shell/TextCatalog.h"
#include "Velmora/shell/TextLookup.h"

namespace {

// The process id modulo 20000, moved up by 20000, gives a port from 20000 to 39999: process 45678
// gets 25678. It stays the same for the whole process, so a client in a test can call it again and
// reach the port the fixture put in the configuration. The range also fits the 16 bits of a port
// number.
int TestPort() { return 20000 + static_cast<int>(::getpid() % 20000); }

// Each test starts with its own multiplayer screen on the main window, a known configuration and
// an empty record of message boxes. The tests drive the windows by commands, keys and timer turns,
// then read back the shown window, the session and the recorded box ids.
class MultiplayerScreenTest : public TestScreen {
protected:
    // The base class is set up first because the root window and the bitmap layer come from it.
    // Texts, configuration and bitmaps follow before the screen is built and shown. A failed
    // ASSERT here returns early and leaves the screen null; googletest then skips the test body
    // but still runs TearDown.
    void SetUp() override
    {
        TestScreen::SetUp();
        TestFont();
        std::vector<uint8_t> catalog;
        ASSERT_TRUE(CompileTextCatalog("1257 \"New Captain\"\n1350 \"%s (%s)\"\n1435 \"Local network\"\n1441 \"No sessions found yet.\"\n"
                                       "1444 \"(no players yet)\"\n1440 \"Not joined.\"\n1467 \"Use the service.\"\n"
                                       "1469 \"Waiting for the service.\"\n1620 \"Host %s not joined.\"\n"
                                       "1666 \"Versions: host %u, %u; here %u, %u.\"\n",
                                       catalog, nullptr));
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the library is loaded. The file carries the .cat ending although the load below
        // asks for the .dll name.
        std::ofstream("MPScreenTexts.cat", std::ios::binary)
            .write(reinterpret_cast<const char*>(catalog.data()), static_cast<std::streamsize>(catalog.size()));
        FreeTextLibrary();
        ASSERT_TRUE(LoadTextLibrary("MPScreenTexts.dll"));
        boxes.clear();
        // The handler keeps a pointer to this fixture, so it has to be taken out again before the
        // fixture goes; TearDown does that. It notes the id and drops the text; the test that
        // needs the texts puts in a handler of its own.
        SetMultiplayerBoxHandler([this](int32_t id, const std::string&) { boxes.push_back(id); });
        std::strcpy(g_config.PlayerName, "Alda");
        std::strcpy(g_config.AdapterName, "127.0.0.1");
        // A port of this process's own: other test runs on the machine host sessions too.
        std::snprintf(g_config.TCPPort, sizeof g_config.TCPPort, "%d", TestPort());
        // The configuration is global and outlives a test, so the fields the tests depend on are
        // set anew each time. The title starts empty so that finding "Harbour" in it later proves
        // that hosting wrote it.
        g_config.TCPDirectQuery = true;
        g_config.GameTitle[0] = g_config.GamePassword[0] = '\0';
        g_config.GamePasswordRequired = false;
        // Two-state buttons need their frames, and the game room's their disabled one.
        for (const char* name : {"check.bmp", "MP_GR_Ready_x625y550.bmp", "MP_GR_Play_x625y550.bmp", "MP_M_x025y110.bmp", "MP_M_x025y185.bmp",
                                 "MP_M_x025y240.bmp", "x025y110.bmp", "x025y185.bmp", "x025y240.bmp", "x025y295.bmp", "x025y405.bmp"})
            layer.Serve(name, [](TestLayer& l) { return l.Filled(20, 62, 16, 0x1111); });
        // The fixture keeps a plain pointer and does not delete the screen itself. A test that has
        // the screen destroyed by other means must set the pointer to null, as the sub-screen test
        // does.
        screen = new MultiplayerScreen(root, 800, 600);
        root->AddChild(screen);
        screen->Show();
    }
    // The session goes before the network layer it runs on. The box handler is still in place
    // while both close, and is taken out before the fixture it points to disappears. The texts are
    // freed last, after the base class has cleared up the windows.
    void TearDown() override
    {
        DestroyMultiplayerSession();
        ShutdownMultiplayer();
        SetMultiplayerBoxHandler(nullptr);
        TestScreen::TearDown();
        FreeTextLibrary();
    }
    // The command goes straight to the window without a mouse or key message, and it has been
    // handled by the time the call returns. The checks that directly follow a Send rely on that.
    void Send(BaseWindow* window, int32_t command) { SendWindowCommand(window, command, 0); }
    // Pumps the network's records and the room's timers until the condition holds: at most 400
    // rounds of 5 ms.
    template <typename Condition>
    bool PumpUntil(Condition condition)
    {
        // Each round takes the network's records first, then moves the timers on, then asks the
        // condition, so even a condition that already holds costs one round. The sleep gives the
        // sockets real time to deliver; all rounds together sleep about two seconds.
        for (int i = 0; i < 400; ++i) {
            PumpMultiplayerMessages();
            Advance(5);
            if (condition())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // Running out of rounds is reported, not asserted, so the caller decides what it means.
        // Most callers wrap the call in ASSERT_TRUE, but the chat test uses the full wait to show
        // that nothing more arrives.
        return false;
    }

    // Hosts "Harbour" from the main window on and answers its game room (null when not there).
    MPGameRoomWindow* HostARoom()
    {
        // The network layer must be up before the connection list is confirmed; without it the
        // list stays shown and no session is made.
        if (!InitMultiplayer())
            return nullptr;
        // Each command counts on the one before having changed the window. The steps between are
        // not checked one by one; the shown window at the end tells whether the whole way worked.
        Send(screen->mainWindow, MPMainWindow::kOk);
        Send(screen->connectWindow, MPConnectListWindow::kOk);
        MPLobbyWindow* lobby = screen->lobbyWindow;
        Send(lobby, MPLobbyWindow::kHost);
        lobby->hostWindow->title->SetText("Harbour");
        Send(lobby, MPLobbyWindow::kOk);
        // The room can be shown before the network has reported the host's own player. Callers
        // that need the player list therefore pump until it has one row.
        return screen->ShownWindow() == MultiplayerScreen::kGameRoomWindow ? screen->gameRoom : nullptr;
    }

    MultiplayerScreen* screen = nullptr;
    // Ids of the message boxes in the order they were asked for. Tests clear it between cases, or
    // leave it alone to prove that no further box came up.
    std::vector<int32_t> boxes;
};

TEST_F(MultiplayerScreenTest, TheButtonsLeadFromWindowToWindow)
{
    EXPECT_EQ(screen->ShownWindow(), MultiplayerScreen::kMainWindow);
    // No network layer: the connection list's OK cannot make a session.
    Send(screen->mainWindow, MPMainWindow::kOk);
    ASSERT_EQ(screen->ShownWindow(), MultiplayerScreen::kConnectWindow);
    // This comes before InitMultiplayer on purpose: the OK must answer with box 1433 and stay on
    // the list instead of going on to a lobby without a session.
    Send(screen->connectWindow, MPConnectListWindow::kOk);
    EXPECT_EQ(screen->ShownWindow(), MultiplayerScreen::kConnectWindow);
    EXPECT_EQ(boxes, std::vector<int32_t>{1433});
    Send(screen->connectWindow, MPConnectListWindow::kCancel);

    ASSERT_TRUE(InitMultiplayer());
    // The rows form one walk: each command is sent to the window the row before left showing, so
    // rows can't be moved or dropped singly. The last column shows the session's life: it appears
    // with the lobby and is gone again once the lobby is cancelled.
    struct Step {
        BaseWindow* window;
        int32_t command;
        int32_t shown;
        bool session;
    } steps[] = {
        // The web pages have nothing to confirm; the local network goes on to the list.
        {screen->mainWindow, MPMainWindow::kWeb, MultiplayerScreen::kMainWindow, false},
        {screen->mainWindow, MPMainWindow::kOk, MultiplayerScreen::kMainWindow, false},
        {screen->mainWindow, MPMainWindow::kLocal, MultiplayerScreen::kMainWindow, false},
        {screen->mainWindow, MPMainWindow::kOk, MultiplayerScreen::kConnectWindow, false},
        {screen->connectWindow, MPConnectListWindow::kCancel, MultiplayerScreen::kMainWindow, false},
        {screen->mainWindow, MPMainWindow::kOk, MultiplayerScreen::kConnectWindow, false},
        {screen->connectWindow, MPConnectListWindow::kOk, MultiplayerScreen::kLobbyWindow, true},
        {screen->lobbyWindow, MPLobbyWindow::kCancel, MultiplayerScreen::kConnectWindow, false},
        {screen->connectWindow, MPConnectListWindow::kOk, MultiplayerScreen::kLobbyWindow, true},
        {screen->lobbyWindow, MPLobbyWindow::kCancel, MultiplayerScreen::kConnectWindow, false},
        {screen->connectWindow, MPConnectListWindow::kCancel, MultiplayerScreen::kMainWindow, false},
    };
    for (const Step& s : steps) {
        Send(s.window, s.command);
        EXPECT_EQ(screen->ShownWindow(), s.shown) << s.command;
        EXPECT_EQ(GetSession() != nullptr, s.session) << s.command;
        // A window's id is the same number that ShownWindow answers. Comparing it with each
        // window's concealment proves that exactly one of the four is visible after every step,
        // not just that the screen names the right one.
        for (BaseWindow* w : {static_cast<BaseWindow*>(screen->mainWindow), static_cast<BaseWindow*>(screen->connectWindow),
                              static_cast<BaseWindow*>(screen->lobbyWindow), static_cast<BaseWindow*>(screen->gameRoom)})
            EXPECT_EQ(w->IsConcealed() == 0, w->id == s.shown) << s.command << " window " << w->id;
    }
    // This is still the one box from before the network was up; none of the eleven steps added
    // another.
    EXPECT_EQ(boxes, std::vector<int32_t>{1433});
    // The list offered the one provider, whose name the lobby's title shows.
    ASSERT_NE(screen->lobbyWindow->title, nullptr);
    EXPECT_STREQ(screen->lobbyWindow->title->GetText(), "(TCP/IP)");
}

TEST_F(MultiplayerScreenTest, HostingNeedsATitleAndTheAskedPasswordThenTheRoomListsTheHostAndItsCancelEndsTheSession)
{
    ASSERT_TRUE(InitMultiplayer());
    Send(screen->mainWindow, MPMainWindow::kOk);
    Send(screen->connectWindow, MPConnectListWindow::kOk);
    ASSERT_EQ(screen->ShownWindow(), MultiplayerScreen::kLobbyWindow);
    MPLobbyWindow* lobby = screen->lobbyWindow;
    // The host command switches the lobby to mode 1, its hosting side, whose title, password and
    // check box the cases below fill in.
    Send(lobby, MPLobbyWindow::kHost);
    ASSERT_EQ(lobby->Mode(), 1);
    MPHostLobbyWindow* host = lobby->hostWindow;
    ASSERT_NE(host->title, nullptr);
    // The first three rows are each refused for one reason with its own box: no title 1439, a
    // required password left empty 1468, a password too long 1436. A refusal leaves the lobby up,
    // so the next row can use the same fields. The last row passes and opens the room, so it has
    // to stay last.
    struct Case {
        const char* title;
        bool required;
        const char* password;
        std::vector<int32_t> boxes;
        int32_t shown;
    } cases[] = {
        {"", false, "", {1439}, MultiplayerScreen::kLobbyWindow},
        {"Harbour", true, "", {1468}, MultiplayerScreen::kLobbyWindow},
        {"Harbour", true, "a password longer than the session carries", {1436}, MultiplayerScreen::kLobbyWindow},
        {"Harbour", true, "tide", {}, MultiplayerScreen::kGameRoomWindow},
    };
    for (const Case& c : cases) {
        boxes.clear();
        host->title->SetText(c.title);
        host->password->SetText(c.password);
        // The check box is a two-state button: state 1 asks for a password and state 2 does not.
        // It is set in every row so that no row inherits the state of the one before.
        host->required->SetState(c.required ? 1 : 2);
        Send(lobby, MPLobbyWindow::kOk);
        EXPECT_EQ(boxes, c.boxes) << c.title << "/" << c.password;
        EXPECT_EQ(screen->ShownWindow(), c.shown) << c.title << "/" << c.password;
    }
    EXPECT_STREQ(g_config.GameTitle, "Harbour");
    MPGameRoomWindow* room = screen->gameRoom;
    // The host's own row appears once the network has reported the player, some rounds after the
    // room is shown. The null check comes first because the condition may be asked before the list
    // exists.
    ASSERT_TRUE(PumpUntil([&] { return room->players && room->players->GetItemCount() == 1; }));
    EXPECT_EQ(ColumnListBox::Columns(room->players->RowText(0))[0], "Alda");
    // The room names the session hosted, under the provider's title.
    ASSERT_NE(room->sessionName, nullptr);
    EXPECT_STREQ(room->sessionName->GetText(), "Harbour");
    EXPECT_STREQ(room->title->GetText(), "(TCP/IP)");
    ASSERT_NE(room->playOrReady, nullptr);
    // One button serves both sides of the room and its id tells which: Play for the host here,
    // Ready for a player who joined, as the join test checks.
    EXPECT_EQ(room->playOrReady->id, MPGameRoomWindow::kPlay);
    // Alone in the room: no Play.
    EXPECT_EQ(room->playOrReady->enabled, 0);

    // Leaving the room goes back one window, to the lobby, and not to the connection list. The
    // session object is still there afterwards, but its players are gone and the room's list is
    // empty, so another game can be hosted from the lobby.
    Send(room, MPGameRoomWindow::kCancel);
    EXPECT_EQ(screen->ShownWindow(), MultiplayerScreen::kLobbyWindow);
    ASSERT_NE(GetSession(), nullptr);
    EXPECT_TRUE(GetSession()->Players().empty());
    EXPECT_EQ(room->players->GetItemCount(), 0);
}

// Keys typed in the room go to its chat line without a click: Return sends the line, Escape
// still leaves the room.
TEST_F(MultiplayerScreenTest, TheRoomsDisabledButtonsShowTheirDisabledFace)
{
    MPGameRoomWindow* room = HostARoom();
    ASSERT_NE(room, nullptr);
    struct Case {
        int32_t id;
        bool enabled;
    };
    // A host alone without a mission: only the mission and options buttons and Leave work.
    const Case cases[] = {{MPGameRoomWindow::kMission, true},  {MPGameRoomWindow::kBrief, false}, {MPGameRoomWindow::kLoadout, false},
                          {MPGameRoomWindow::kOptions, true}, {MPGameRoomWindow::kDrop, false},  {MPGameRoomWindow::kPlay, false}};
    // The dynamic cast gives null for a missing child as well as for one of another type, and the
    // assertion stops the test before it is used. An enabled button must show frame 0 and a
    // disabled one frame 2, so the face is checked apart from the flag.
    for (const Case& c : cases) {
        auto* button = dynamic_cast<SimpleButton*>(room->FindChildById(c.id));
        ASSERT_NE(button, nullptr) << c.id;
        EXPECT_EQ(button->enabled != 0, c.enabled) << c.id;
        EXPECT_EQ(button->GetFrameIndex(), c.enabled ? 0 : 2) << c.id;
    }
}

TEST_F(MultiplayerScreenTest, TheRoomsChatLineTakesTheKeysAtOnce)
{
    MPGameRoomWindow* room = HostARoom();
    ASSERT_NE(room, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return room->players && room->players->GetItemCount() == 1; }));
    // The focus is read, not set: the test must find the chat line already holding it when the
    // room opens.
    BaseWindow* focus = GetFocusWindow();
    ASSERT_EQ(focus, room->chatEdit);
    for (char c : std::string("all hands"))
        SendChar(focus, c, 0);
    // Code 13 is Return. The line appears in the chat list under the sender's name only after
    // pumping, hence the wait before the list is read, while the edit line must be empty again.
    SendChar(focus, 13, 0);
    ASSERT_TRUE(PumpUntil([&] { return room->chat->GetItemCount() == 1; }));
    EXPECT_EQ(std::string(room->chat->ItemText(0)), "Alda : all hands");
    EXPECT_TRUE(room->chatEdit->GetText().empty());
    // Code 27 is Escape. The focus window is asked for again, so the key goes to whatever holds
    // the focus after the line was sent; it has to leave the room even from the chat line.
    SendChar(GetFocusWindow(), 27, 0);
    EXPECT_EQ(screen->ShownWindow(), MultiplayerScreen::kLobbyWindow);
}

TEST_F(MultiplayerScreenTest, TheJoinWindowFindsAHostByItsAddressJoinsItAndGoesBackWhenTheHostEndsTheSession)
{
    // The other game: a host on 127.0.0.1 with its own session, pumped beside this one.
    MPMsgQ hostQueue;
    // The link is given the queue and the session is given the link, so they are declared in that
    // order. Locals are destroyed in reverse, which takes the session down first and the queue
    // last.
    PeerLink hostLink(hostQueue);
    MPServices hostServices;
    // The version word holds the major number in the upper 16 bits and the minor in the lower: 1
    // and 2 would give 65536 + 2 = 65538. The host announces the same word through its link
    // options below.
    hostServices.version1 = (kVersionMajor << 16) | kVersionMinor;
    MPSession hostSession(hostLink, hostServices, 8, "Corvo");
    PeerLinkOptions options;
    options.bindAddress = "127.0.0.1";
    // Port 0 lets the system choose a free port, so the real number is known only after Host has
    // succeeded.
    options.port = 0;
    options.playerName = "Corvo";
    options.sessionName = "Harbour";
    options.version1 = hostServices.version1;
    ASSERT_TRUE(hostLink.Host(options));
    // The chosen port replaces the fixture's own in the configuration, and it must do so before
    // the lobby opens, so that this game looks for hosts where the other one listens.
    std::snprintf(g_config.TCPPort, sizeof g_config.TCPPort, "%u", unsigned(hostLink.BoundPort()));
    std::strcpy(g_config.PlayerName, "Brisk");
    // Both games run in this one thread. Each round first pumps this game, then the host's
    // session, and then asks the condition. Waiting with plain PumpUntil would leave the host's
    // queue unread, and the host would not answer.
    auto pumpBoth = [&](auto condition) {
        return PumpUntil([&] {
            PumpSession(hostSession, hostQueue);
            return condition();
        });
    };

    ASSERT_TRUE(InitMultiplayer());
    Send(screen->mainWindow, MPMainWindow::kOk);
    Send(screen->connectWindow, MPConnectListWindow::kOk);
    ASSERT_EQ(screen->ShownWindow(), MultiplayerScreen::kLobbyWindow);
    MPJoinLobbyWindow* join = screen->lobbyWindow->joinWindow;
    // The address dialog opens from the join window's timer: it takes the typed address.
    for (char c : std::string("127.0.0.1"))
        Post(platform::WM_CHAR, static_cast<uint8_t>(c), 0);
    // The keys are posted before the dialog exists. They wait in the message queue until pumping
    // runs the timer that opens the dialog, which then reads the address and this Return as if
    // typed.
    Post(platform::WM_CHAR, 13, 0);
    ASSERT_TRUE(pumpBoth([&] { return !join->hostList.Hosts().empty(); }));
    EXPECT_STREQ(g_config.TCPDirectQueryAddress, "127.0.0.1");
    // The number of columns is asserted before any is indexed. The first three are compared; the
    // fourth is left open.
    const std::vector<std::string> columns = ColumnListBox::Columns(join->hosts->RowText(0));
    ASSERT_EQ(columns.size(), 4u);
    EXPECT_EQ(columns[0], "Harbour");
    EXPECT_EQ(columns[1], "N");
    EXPECT_EQ(columns[2], "01/08");
    EXPECT_EQ(join->names->GetItemCount(), 1);
    // Queries that ran out start again at the same address without asking: an Escape waiting
    // for a dialog would cancel the lobby.
    Post(platform::WM_CHAR, 27, 0);
    // The end of the queries is reported by hand instead of waiting for them to run out. The
    // advance then gives the restart its turn while the posted Escape is still waiting.
    join->EnumerationEnded(1);
    Advance(150);
    EXPECT_EQ(screen->ShownWindow(), MultiplayerScreen::kLobbyWindow);
    QuitQueued(); // the Escape nobody took
    ASSERT_TRUE(pumpBoth([&] { return !join->hostList.Hosts().empty(); }));

    // Joining takes several exchanges with the host, so the room and then both players in its list
    // are each waited for.
    Send(screen->lobbyWindow, MPLobbyWindow::kOk);
    ASSERT_TRUE(pumpBoth([&] { return screen->ShownWindow() == MultiplayerScreen::kGameRoomWindow; }));
    ASSERT_TRUE(pumpBoth([&] { return screen->gameRoom->players->GetItemCount() == 2; }));
    EXPECT_TRUE(boxes.empty());
    ASSERT_NE(screen->gameRoom->playOrReady, nullptr);
    EXPECT_EQ(screen->gameRoom->playOrReady->id, MPGameRoomWindow::kReady);
    EXPECT_STREQ(screen->gameRoom->sessionName->GetText(), "Harbour"); // the host's, as it answered

    // Chat both ways: each line names its sender.
    listbox* chat = screen->gameRoom->chat;
    hostSession.SendChat("hello", 1, 0);
    ASSERT_TRUE(pumpBoth([&] { return chat->GetItemCount() == 1; }));
    EXPECT_STREQ(chat->ItemText(0), "Corvo : hello");
    std::vector<std::string> heard;
    // The context is the list of texts heard. The data may be read as a chat record only for the
    // chat reason, so the reason is tested before the cast. The callback reports just chat as
    // handled.
    hostSession.AddNotifyCallback(
        [](void* context, int32_t reason, const void* data) {
            if (reason == kNotifyChat)
                static_cast<std::vector<std::string>*>(context)->push_back(static_cast<const ChatRecord*>(data)->text);
            return reason == kNotifyChat;
        },
        &heard);
    screen->gameRoom->chatEdit->SetText("hi");
    Send(screen->gameRoom, MPGameRoomWindow::kSend);
    // The line is emptied as soon as it is sent, before any pumping and before the host has it.
    EXPECT_EQ(screen->gameRoom->chatEdit->GetTextLength(), 0);
    ASSERT_TRUE(pumpBoth([&] { return !heard.empty(); }));
    EXPECT_EQ(heard, std::vector<std::string>{"hi"});
    // The sender sees its own line once.
    pumpBoth([&] { return chat->GetItemCount() > 2; });
    // The wait above is for a third line that must not come, so it runs through all its rounds and
    // its result is dropped. That leaves time for a doubled line to arrive before the count is
    // checked.
    ASSERT_EQ(chat->GetItemCount(), 2);
    EXPECT_STREQ(chat->ItemText(1), "Brisk : hi");

    // The host ends the session from its side. This game has to notice by itself, go from the room
    // back to the lobby and show box 1432 once.
    hostLink.TerminateSession();
    ASSERT_TRUE(pumpBoth([&] { return screen->ShownWindow() == MultiplayerScreen::kLobbyWindow; }));
    EXPECT_EQ(boxes, std::vector<int32_t>{1432});
    hostLink.Shutdown();
}

// The screen table of the sub-screen test: the fixture's multiplayer screen, a text brief, the
// options and a loadout without a boat to load.
MultiplayerScreen* g_tableScreen = nullptr;
// The table asks this factory for a screen by number. The multiplayer screen is handed out from
// the fixture, not newly made, so the test can look into its windows; the others are built on the
// given parent. A number not listed gives null.
BaseWindow* BriefingScreens(int32_t number, BaseWindow* parent, int32_t width, int32_t height)
{
    if (number == kScreenMultiplayer)
        return g_tableScreen;
    if (number == kScreenTextBrief)
        return new TextBriefScreen(parent, width, height);
    if (number == kScreenOptions)
        return new OptionsScreen(parent, width, height);
    if (number == kScreenWeaponLoadout)
        return new WeaponLoadoutScreen(parent, width, height);
    // The mission selection's stand-in: Escape goes back to the room, as the selection's does.
    struct Selection : BaseWindow {
        Selection(BaseWindow* p, int32_t w, int32_t h) : BaseWindow(p, "MissionSelection", 0, 0, w, h, kScreenMissionSelect) {}
        // Answers 1 for a key it took and 0 for one it leaves alone. Escape switches back to the
        // multiplayer screen through the table, so the room sees the same change of screen as with
        // the real selection.
        int32_t WMChar(int32_t code, int32_t) override
        {
            if (code != 27)
                return 0;
            ++escapes;
            ShowScreen(kScreenMultiplayer, true);
            return 1;
        }
        int32_t escapes = 0;
    };
    if (number == kScreenMissionSelect)
        return new Selection(parent, width, height);
    return nullptr;
}

TEST_F(MultiplayerScreenTest, TheRoomsSubScreensGoBackToTheRoomAndASessionTurnClosesThemFirst)
{
    // The multiplayer screen as the game shows it: the root's pop-up, from the screen table.
    root->RemoveChild(screen);
    // The factory reads this pointer, so it is set before the first ShowScreen. The table is
    // emptied before it gets the new factory and root, so that no screen made earlier is shown
    // instead.
    g_tableScreen = screen;
    ClearScreenTable();
    SetScreenFactory(BriefingScreens);
    SetScreenRoot(root);
    ShowScreen(kScreenMultiplayer, false);
    MPGameRoomWindow* room = HostARoom();
    ASSERT_NE(room, nullptr);
    // The host's own player, once the network has reported it.
    ASSERT_TRUE(PumpUntil([&] { return GetSession() && GetSession()->LocalIsHost(); }));

    // Its OK and its Escape both lead back to the room, never into a mission.
    for (int32_t leave : {int32_t(TextBriefScreen::kOk), int32_t(TextBriefScreen::kCancel)}) {
        Send(room, MPGameRoomWindow::kBrief);
        ASSERT_EQ(CurrentScreen(), kScreenTextBrief) << leave;
        // SubScreen tells which screen the room has opened: 5 for the brief here, 2 for the
        // mission selection, 3 for the options, 4 for the loadout, and 1 when the room itself is
        // back.
        EXPECT_EQ(room->SubScreen(), 5);
        Send(GetScreen(kScreenTextBrief), leave);
        EXPECT_EQ(CurrentScreen(), kScreenMultiplayer) << leave;
        EXPECT_EQ(room->SubScreen(), 1) << leave;
        EXPECT_EQ(screen->ShownWindow(), MultiplayerScreen::kGameRoomWindow) << leave;
    }

    // The options and the loadout come back to the room by their keys as by their buttons.
    const struct {
        int32_t button, screen, state, key;
    } leaving[] = {{MPGameRoomWindow::kOptions, kScreenOptions, 3, 27},
                   {MPGameRoomWindow::kLoadout, kScreenWeaponLoadout, 4, 27},
                   {MPGameRoomWindow::kLoadout, kScreenWeaponLoadout, 4, 13}};
    for (const auto& l : leaving) {
        Send(room, l.button);
        ASSERT_EQ(CurrentScreen(), l.screen) << l.button;
        EXPECT_EQ(room->SubScreen(), l.state) << l.button;
        GetScreen(l.screen)->WMChar(l.key, 0);
        EXPECT_EQ(CurrentScreen(), kScreenMultiplayer) << l.button << " " << l.key;
        EXPECT_EQ(room->SubScreen(), 1) << l.button << " " << l.key;
        EXPECT_EQ(screen->ShownWindow(), MultiplayerScreen::kGameRoomWindow) << l.button;
    }
    // The options' own buttons lead back too: OK keeps the settings, Cancel drops them.
    for (int32_t button : {int32_t(OptionsScreen::kOk), int32_t(OptionsScreen::kCancel)}) {
        Send(room, MPGameRoomWindow::kOptions);
        ASSERT_EQ(CurrentScreen(), kScreenOptions) << button;
        Send(GetScreen(kScreenOptions), button);
        EXPECT_EQ(CurrentScreen(), kScreenMultiplayer) << button;
        EXPECT_EQ(room->SubScreen(), 1) << button;
    }

    // A session turn (the host's choice of mission) while the brief or the host's mission
    // selection is up closes that screen and then runs once the room is back.
    const struct {
        int32_t button, screen, state;
    } opened[] = {{MPGameRoomWindow::kBrief, kScreenTextBrief, 5},
                  {MPGameRoomWindow::kMission, kScreenMissionSelect, 2},
                  {MPGameRoomWindow::kOptions, kScreenOptions, 3},
                  {MPGameRoomWindow::kLoadout, kScreenWeaponLoadout, 4}};
    for (const auto& o : opened) {
        Send(room, o.button);
        ASSERT_EQ(CurrentScreen(), o.screen);
        EXPECT_EQ(room->SubScreen(), o.state);
        // The timer is started by hand with a period of 100 ms. At 100 ms the turn finds another
        // screen up, closes it and stays running; at 200 ms the room is back, so the turn does its
        // work and the timer stops.
        ASSERT_TRUE(room->timers.Start(MPGameRoomWindow::kScenarioTimer, 100, {1, 2, 3}));
        Advance(100);
        EXPECT_EQ(CurrentScreen(), kScreenMultiplayer) << o.screen;
        EXPECT_TRUE(room->timers.Running(MPGameRoomWindow::kScenarioTimer)) << "it waits one period for the room";
        Advance(100);
        EXPECT_FALSE(room->timers.Running(MPGameRoomWindow::kScenarioTimer)) << o.screen;
    }

    // The opened screens are destroyed before the multiplayer screen whose room they were opened
    // from.
    DestroyScreen(kScreenMissionSelect);
    DestroyScreen(kScreenTextBrief);
    DestroyScreen(kScreenOptions);
    DestroyScreen(kScreenWeaponLoadout);
    DestroyScreen(kScreenMultiplayer);
    // The fixture's screen has been destroyed through the table, so both pointers to it are
    // cleared. Table, root and factory are reset as well, because they are global and would
    // otherwise carry over into the next test.
    screen = nullptr;
    g_tableScreen = nullptr;
    ClearScreenTable();
    SetScreenRoot(nullptr);
    SetScreenFactory(nullptr);
}

TEST_F(MultiplayerScreenTest, TheHostPicksOnlyAnotherPlayersRowAndDropsThatPlayer)
{
    MPGameRoomWindow* room = HostARoom();
    ASSERT_NE(room, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return room->players->GetItemCount() == 1; }));

    // The other game: a bare client on the loopback address.
    MPMsgQ clientQueue;
    // A link without a session: nothing reads its queue but this test, which therefore pops the
    // events itself further down.
    PeerLink client(clientQueue);
    PeerLinkOptions options;
    // This must be the port the room is hosted on; SetUp wrote the same number into the
    // configuration.
    options.port = static_cast<uint16_t>(TestPort());
    options.playerName = "Brisk";
    options.version1 = (kVersionMajor << 16) | kVersionMinor;
    ASSERT_TRUE(client.Connect("127.0.0.1", options));
    ASSERT_TRUE(PumpUntil([&] { return room->players->GetItemCount() == 2; }));
    auto* drop = static_cast<SimpleButton*>(room->FindChildById(MPGameRoomWindow::kDrop));
    ASSERT_NE(drop, nullptr);
    EXPECT_EQ(drop->enabled, 0);
    // The order of the two rows is not taken for granted. If "Alda" stands in row 1, own is 1 and
    // the other player's row is 1 - 1 = 0.
    const int32_t own = ColumnListBox::Columns(room->players->RowText(0))[0] == "Alda" ? 0 : 1;
    // Choosing the host's own row must leave nothing selected, index -1, and Drop disabled; the
    // host can't drop itself.
    room->players->SelectItem(own);
    EXPECT_EQ(room->players->GetSelectedIndex(), -1);
    EXPECT_EQ(drop->enabled, 0);
    room->players->SelectItem(1 - own);
    EXPECT_EQ(room->players->GetSelectedIndex(), 1 - own);
    EXPECT_EQ(drop->enabled, 1);

    Send(room, MPGameRoomWindow::kDrop);
    // Drop goes dead at once, before the network has removed the player, so a second click can't
    // ask for the same thing again.
    EXPECT_EQ(drop->enabled, 0);
    // An event can be popped only once, while the room's list may shrink in a later round. The
    // flag therefore lives outside the condition and keeps the news until both have happened.
    bool removed = false;
    ASSERT_TRUE(PumpUntil([&] {
        MPEvent e;
        while (clientQueue.Pop(e))
            removed = removed || (e.kind == MPEvent::kSessionLost && e.value == 2);
        return removed && room->players->GetItemCount() == 1;
    }));
    client.Shutdown();
}

TEST_F(MultiplayerScreenTest, TheWebPanelsLogosOpenTheirPagesOrSayTheyCannot)
{
    std::vector<std::string> opened;
    bool starts = true;
    // The opener records the address and answers whether the browser started. It refers to locals
    // of this test, so it must be taken out before the test returns.
    SetWebPageOpener([&](const std::string& address) {
        opened.push_back(address);
        return starts;
    });
    std::strcpy(g_config.WebMaker, "https://maker.example/");
    g_config.WebReference[0] = '\0';
    std::strcpy(g_config.WebProduct, "https://product.example/");
    Send(screen->mainWindow, MPMainWindow::kWeb);
    ASSERT_EQ(screen->mainWindow->Mode(), 3);
    const int32_t frames = Shell().options.frames;
    // The three logos take their addresses from the three settings above, the second of which is
    // empty. A refused start has still been asked for, so its address is recorded, but it brings
    // box 1451 and the game is not minimized.
    struct Case {
        int32_t logo;
        bool starts, counted;
        std::vector<std::string> opened;
        std::vector<int32_t> boxes;
        bool minimized;
    } cases[] = {
        {1258, true, false, {"https://maker.example/"}, {}, true},
        {1260, false, false, {"https://product.example/"}, {1451}, false},
        {1259, true, false, {}, {1451}, false}, // no address: the browser is not asked
        {1258, true, true, {}, {}, false},      // a counted run opens nothing, and says nothing
    };
    for (const Case& c : cases) {
        opened.clear();
        boxes.clear();
        starts = c.starts;
        // A frame limit above stands for a counted run; other rows use the value saved before the
        // loop, which is put back at the end because the shell's options outlive the test.
        Shell().options.frames = c.counted ? 100 : frames;
        Send(screen->mainWindow, c.logo);
        EXPECT_EQ(opened, c.opened) << c.logo;
        EXPECT_EQ(boxes, c.boxes) << c.logo;
        EXPECT_EQ(Shell().minimized, c.minimized) << c.logo;
        // Brings the game back after a row that minimized it, so that the next row's check starts
        // from the normal state.
        IconifyGame(false);
    }
    Shell().options.frames = frames;
    SetWebPageOpener(nullptr);
}

TEST_F(MultiplayerScreenTest, AConnectResultActsThroughTheMatchupTimerOnlyWhileThatPanelIsShown)
{
    MPMainWindow* main = screen->mainWindow;
    ASSERT_EQ(screen->ShownWindow(), MultiplayerScreen::kMainWindow);
    // The notification passes its result by pointer. 0 means connected; 5 serves as a refusal.
    const int32_t refused = 5, joined = 0;
    auto notify = [&](int32_t reason, const void* data) { return MPMainWindow::MatchmakingNotify(main, reason, data); };

    // The local network's panel: no matchup to act for.
    main->SetMode(1);
    EXPECT_FALSE(notify(kNotifyConnectDone, &refused));
    EXPECT_FALSE(main->timers.Running(MPMainWindow::kConnectTimer));

    // Nothing happens inside the notification; twice before the turn is one turn.
    main->SetMode(2);
    main->connecting = true;
    EXPECT_TRUE(notify(kNotifyConnectDone, &refused));
    // The second result says joined but arrives before the turn has run. The box after the turn
    // must still be the refusal's, which shows that the first result is kept and not overwritten.
    EXPECT_TRUE(notify(kNotifyConnectDone, &joined));
    EXPECT_TRUE(boxes.empty());
    EXPECT_TRUE(main->timers.Running(MPMainWindow::kConnectTimer));
    Advance(100);
    EXPECT_FALSE(main->timers.Running(MPMainWindow::kConnectTimer));
    EXPECT_EQ(boxes, std::vector<int32_t>{1440}) << "the first result, a refusal";
    EXPECT_FALSE(main->connecting);
    EXPECT_EQ(screen->ShownWindow(), MultiplayerScreen::kMainWindow);

    // A host's answer while a connect runs is taken and left alone.
    main->connecting = true;
    EXPECT_TRUE(notify(kNotifyHostFound, nullptr));
    EXPECT_FALSE(main->timers.Running(MPMainWindow::kConnectTimer));

    // A connect that got through leads into the room as the lobby's joining side.
    boxes.clear();
    // The lobby is put on its hosting side first, so that finding mode 2 afterwards proves the
    // connect itself switched it to joining.
    screen->lobbyWindow->SetMode(1, false);
    EXPECT_TRUE(notify(kNotifyConnectDone, &joined));
    Advance(100);
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(screen->lobbyWindow->Mode(), 2);
    EXPECT_EQ(screen->ShownWindow(), MultiplayerScreen::kGameRoomWindow);

    // Gone from the main window, its turns stop with it.
    EXPECT_FALSE(notify(kNotifyConnectDone, &refused));
}

TEST_F(MultiplayerScreenTest, ALaunchedGamePollsForItsMatchWhileTheMainWindowIsShown)
{
    MPMainWindow* main = screen->mainWindow;
    SetLauncherSignal(0);
    EXPECT_FALSE(main->timers.Running(MPMainWindow::kLaunchPollTimer)) << "not launched";
    SetLauncherLaunch(true);
    // Going to another window and back makes the main window go through being shown again; the
    // launch flag was set after SetUp had already shown it.
    screen->ShowWindowById(MultiplayerScreen::kConnectWindow);
    screen->ShowWindowById(MultiplayerScreen::kMainWindow);
    EXPECT_EQ(main->Mode(), 2);
    EXPECT_TRUE(IsLauncherSignalled()) << "a launched game's match is there from the start";
    EXPECT_TRUE(main->timers.Running(MPMainWindow::kLaunchPollTimer));
    // No network yet: the poll goes on, and nothing starts.
    Advance(4100);
    EXPECT_TRUE(main->timers.Running(MPMainWindow::kLaunchPollTimer));
    EXPECT_EQ(GetSession(), nullptr);
    // Leaving the window ends it.
    screen->ShowWindowById(MultiplayerScreen::kConnectWindow);
    EXPECT_FALSE(main->timers.Running(MPMainWindow::kLaunchPollTimer));
    // The launch state and the launcher's signal are global, so both are cleared for the tests
    // that follow.
    ClearMultiplayerLaunch();
    SetLauncherSignal(0);
}

TEST_F(MultiplayerScreenTest, TheMatchmakingOkOfAGameNotLaunchedStartsTheHandshakeOpensTheServicesPageAndPolls)
{
    MPMainWindow* main = screen->mainWindow;
    ClearMultiplayerLaunch();
    int32_t handshakes = 0;
    // The handshake is replaced by a counter, so the test sees how often it would start and
    // nothing real is begun.
    main->matchup.startHandshake = [&] { ++handshakes; };
    std::vector<std::string> opened;
    bool starts = true;
    SetWebPageOpener([&](const std::string& address) {
        opened.push_back(address);
        return starts;
    });
    const int32_t frames = Shell().options.frames;
    // Only the first row really leaves for the browser: it minimizes the game and hides the OK
    // button. A refused start or an empty address brings box 1451 and keeps OK, and a counted run
    // keeps OK without any box. In all rows the handshake starts and the poll runs.
    struct Case {
        const char* address;
        bool starts, counted;
        std::vector<std::string> opened;
        std::vector<int32_t> boxes;
        bool minimized, okShown;
    } cases[] = {
        {"https://match.example/", true, false, {"https://match.example/"}, {}, true, false},
        {"https://match.example/", false, false, {"https://match.example/"}, {1451}, false, true},
        {"", true, false, {}, {1451}, false, true},
        {"https://match.example/", true, true, {}, {}, false, true}, // a counted run never leaves the screen
    };
    for (const Case& c : cases) {
        std::strcpy(g_config.WebMatchmaking, c.address);
        starts = c.starts;
        Shell().options.frames = c.counted ? 100 : frames;
        opened.clear();
        boxes.clear();
        handshakes = 0;
        Send(main, MPMainWindow::kMatchmaking);
        ASSERT_EQ(main->Mode(), 2);
        EXPECT_EQ(main->StatusText(), "Use the service.");
        ASSERT_FALSE(main->ok->IsConcealed());
        Send(main, MPMainWindow::kOk);
        EXPECT_EQ(screen->ShownWindow(), MultiplayerScreen::kMainWindow) << c.address;
        EXPECT_EQ(main->StatusText(), "Waiting for the service.");
        EXPECT_EQ(handshakes, 1);
        EXPECT_EQ(opened, c.opened);
        EXPECT_EQ(boxes, c.boxes);
        EXPECT_EQ(Shell().minimized, c.minimized);
        EXPECT_EQ(!main->ok->IsConcealed(), c.okShown);
        EXPECT_TRUE(main->timers.Running(MPMainWindow::kLaunchPollTimer));
        if (c.okShown) {
            // Where OK is still visible it can be pressed again while the poll runs. That must
            // neither start a second handshake nor ask for the page again.
            Send(main, MPMainWindow::kOk);
            EXPECT_EQ(handshakes, 1) << "a second OK waits with the first";
            EXPECT_EQ(opened, c.opened);
        }
        // Without the launcher's word the poll waits; another panel ends it.
        Advance(4100);
        EXPECT_TRUE(main->timers.Running(MPMainWindow::kLaunchPollTimer));
        EXPECT_EQ(GetSession(), nullptr);
        // Switching to the local panel ends the poll, and with it the waiting state, so the next
        // row begins afresh when it chooses matchmaking.
        Send(main, MPMainWindow::kLocal);
        EXPECT_FALSE(main->timers.Running(MPMainWindow::kLaunchPollTimer));
        IconifyGame(false);
    }
    Shell().options.frames = frames;
    SetWebPageOpener(nullptr);
}

TEST_F(MultiplayerScreenTest, AMatchmakingHostsAnswerConnectsOrLeavesItsMessageForTheFailureTurn)
{
    MPMainWindow* main = screen->mainWindow;
    ASSERT_TRUE(InitMultiplayer());
    const uint32_t version = GameVersionWord();
    // The rows cover three outcomes: a connect that starts, one that fails at once, and versions
    // that differ, where no connect is tried. Either version word may differ. The row with "%s%n"
    // as address expects those characters back unchanged in the message, so the address must go in
    // as an argument and not as a format.
    struct Case {
        const char* name;
        std::string address;
        uint32_t version1, version2;
        bool connects;
        bool connecting;    // right after the answer's turn
        int32_t failTimer;  // 0: none runs
        std::string status; // after the answer's turn
        std::vector<int32_t> boxes;
        std::string message;
    } cases[] = {
        {"same versions, connect starts", "127.0.0.1", version, 0, true, true, 0, "Use the service.", {}, ""},
        {"connect refused at once", "127.0.0.1", version, 0, false, false, MPMainWindow::kConnectFailedTimer,
         "Host 127.0.0.1 not joined.", {1620}, "Host 127.0.0.1 not joined."},
        {"no address", "", version, 0, false, false, MPMainWindow::kConnectFailedTimer, "Not joined.", {1440}, "Not joined."},
        {"a peer's format is text", "%s%n", version, 0, false, false, MPMainWindow::kConnectFailedTimer, "Host %s%n not joined.",
         {1620}, "Host %s%n not joined."},
        {"other first word", "127.0.0.1", version + 1, 0, true, true, MPMainWindow::kOtherVersionTimer, "Use the service.", {1666},
         "Versions: host " + std::to_string(version + 1) + ", 0; here " + std::to_string(version) + ", 0."},
        {"other second word", "127.0.0.1", version, 7, true, true, MPMainWindow::kOtherVersionTimer, "Use the service.", {1666},
         "Versions: host " + std::to_string(version) + ", 7; here " + std::to_string(version) + ", 0."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Leaving the matchmaking panel and entering it again puts back the first status text,
        // which rows without a failure still expect after the answer's turn.
        Send(main, MPMainWindow::kLocal);
        Send(main, MPMainWindow::kMatchmaking);
        // Each row needs a session of its own, because a failure is expected to end it.
        ASSERT_TRUE(CreateGameSession());
        std::vector<std::string> connects;
        int32_t cancels = 0;
        // The connect is replaced by one that notes the address and gives the row's result, so a
        // refusal can be had without a network.
        main->matchup.connect = [&](const FoundHost& host) {
            connects.push_back(host.address);
            return c.connects;
        };
        main->matchup.cancelSearch = [&] { ++cancels; };
        std::vector<std::string> messages;
        SetMultiplayerBoxHandler([&](int32_t id, const std::string& text) {
            boxes.push_back(id);
            messages.push_back(text);
        });
        boxes.clear();
        FoundHost host;
        host.address = c.address;
        host.info.version1 = c.version1;
        host.info.version2 = c.version2;
        // A second host with another address. Its address must not show up among the connects,
        // which proves that the first answer is the one acted on.
        FoundHost other = host;
        other.address = "127.0.0.2";
        // Nothing acts inside the notification; a second answer before the turn is left alone.
        EXPECT_TRUE(MPMainWindow::MatchmakingNotify(main, kNotifyHostFound, &host));
        EXPECT_TRUE(MPMainWindow::MatchmakingNotify(main, kNotifyHostFound, &other));
        EXPECT_TRUE(connects.empty());
        Advance(1);
        // With other versions the connecting flag is set although no connect was called; it keeps
        // further answers out until the failure turn has shown the message and cleared it.
        const bool otherVersions = c.failTimer == MPMainWindow::kOtherVersionTimer;
        EXPECT_EQ(connects, otherVersions ? std::vector<std::string>{} : std::vector<std::string>{c.address});
        EXPECT_EQ(main->connecting, c.connecting);
        EXPECT_EQ(main->StatusText(), c.status);
        // A connect that fails at once cancels the search in the same turn. For other versions no
        // cancel is expected yet at this point.
        EXPECT_EQ(cancels, c.failTimer == MPMainWindow::kConnectFailedTimer ? 1 : 0);
        EXPECT_EQ(main->PendingMessage(), c.message);
        EXPECT_TRUE(boxes.empty()) << "the message waits for its turn";
        if (c.failTimer) {
            EXPECT_TRUE(main->timers.Running(c.failTimer));
        }
        // Answers while a connect runs, or after other versions, are not acted on.
        if (c.connecting) {
            EXPECT_TRUE(MPMainWindow::MatchmakingNotify(main, kNotifyHostFound, &other));
        }
        // The failure turn comes 100 ms later: it shows the waiting message once, empties it, ends
        // the session and clears the flag. Where the connect started, no box comes and the session
        // stays.
        Advance(100);
        EXPECT_EQ(connects.size(), otherVersions ? 0u : 1u);
        EXPECT_EQ(boxes, c.boxes);
        EXPECT_EQ(messages, c.message.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.message});
        EXPECT_EQ(main->PendingMessage(), "");
        EXPECT_EQ(GetSession() != nullptr, c.failTimer == 0) << "a failure ends the session";
        EXPECT_EQ(main->connecting, c.failTimer == 0);
        // Rows whose connect started still have a session and the flag set; both are cleared here
        // so that the next row's answer is acted on.
        DestroyMultiplayerSession();
        main->connecting = false;
    }
    // The loop's handler refers to locals of a pass that is over, so the fixture's own handler is
    // put back.
    SetMultiplayerBoxHandler([this](int32_t id, const std::string&) { boxes.push_back(id); });
}

TEST_F(MultiplayerScreenTest, TheMatchupKeepsAShortPendingMessageAndASearchThatEndsIsCancelled)
{
    MPMainWindow* main = screen->mainWindow;
    main->SetPendingMessage(1440, std::string(255, 'x'));
    EXPECT_EQ(main->PendingMessage().size(), 255u);
    // 255 characters is the longest message kept. One more clears it instead of cutting it short,
    // and the earlier message is gone too.
    main->SetPendingMessage(1440, std::string(256, 'x'));
    EXPECT_EQ(main->PendingMessage(), "") << "too long: cleared";

    int32_t cancels = 0;
    main->matchup.cancelSearch = [&] { ++cancels; };
    const int32_t ended = 1;
    main->SetMode(1);
    EXPECT_FALSE(MPMainWindow::MatchmakingNotify(main, kNotifyEnumDone, &ended)) << "not the matchup's panel";
    main->SetMode(2);
    EXPECT_TRUE(MPMainWindow::MatchmakingNotify(main, kNotifyEnumDone, &ended));
    // As with the other notifications, nothing happens inside the call: the cancel comes with the
    // next timer turn.
    EXPECT_EQ(cancels, 0);
    Advance(1);
    EXPECT_EQ(cancels, 1);
    // A failure turn with no message shows no box and still ends the session.
    ASSERT_TRUE(InitMultiplayer());
    ASSERT_TRUE(CreateGameSession());
    boxes.clear();
    MPMainWindow::MatchmakingNotify(main, kNotifyHostFound, nullptr);
    FoundHost host;
    // A different version word leads to the failure turn without any connect, which is the
    // shortest way to a pending message.
    host.info.version1 = GameVersionWord() + 1;
    ASSERT_TRUE(MPMainWindow::MatchmakingNotify(main, kNotifyHostFound, &host));
    Advance(1);
    // The text of 300 characters is over the limit, so this clears the version message already
    // waiting. The failure turn then finds nothing to show but must end the session all the same.
    main->SetPendingMessage(0, std::string(300, 'y'));
    Advance(100);
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(GetSession(), nullptr);
}

TEST_F(MultiplayerScreenTest, ALaunchedGameWaitsOnThePanelOfItsKind)
{
    for (const char* name : {"MP_M_NET_inset_x190y070.bmp", "MP_M_MATCH_inset_x190y070.bmp"})
        layer.Serve(name, [](TestLayer& l) { return l.Filled(550, 475, 16, 0x1234); });
    MPMainWindow* main = screen->mainWindow;
    // The panel shown in mode 2. Both kinds of launch share it, and its background bitmap tells
    // them apart.
    BaseWindow* matchup = main->panels[1];
    // A game launched from the command line, mode 1 or 2, waits with the local network button
    // pressed and that panel's background; one launched by the launcher waits as matchmaking. Both
    // bitmaps are served above because the background must really load.
    const struct {
        const char* what;
        bool launcher;
        int32_t commandLine;
        int32_t radio;
        const char* background;
    } cases[] = {
        {"-host", false, 1, MPMainWindow::kLocal, "MP_M_NET_inset_x190y070.bmp"},
        {"-join", false, 2, MPMainWindow::kLocal, "MP_M_NET_inset_x190y070.bmp"},
        {"the launcher", true, 0, MPMainWindow::kMatchmaking, "MP_M_MATCH_inset_x190y070.bmp"},
    };
    for (const auto& c : cases) {
        SetLauncherLaunch(c.launcher);
        SetCommandLineMode(c.commandLine);
        screen->ShowWindowById(MultiplayerScreen::kConnectWindow);
        screen->ShowWindowById(MultiplayerScreen::kMainWindow);
        EXPECT_EQ(main->Mode(), 2) << c.what;
        EXPECT_STREQ(matchup->bitmapName, c.background) << c.what;
        EXPECT_NE(matchup->background, nullptr) << c.what;
        // Exactly one of the two buttons may be pressed, so a button left pressed by the row
        // before would fail here.
        for (int32_t id : {MPMainWindow::kLocal, MPMainWindow::kMatchmaking})
            EXPECT_EQ(static_cast<SimpleButton*>(main->FindChildById(id))->GetState() == BButton::kPressed, id == c.radio)
                << c.what << " " << id;
        EXPECT_TRUE(main->ok->IsConcealed()) << c.what;
        // The launch state is cleared after each row, so that a launcher row and a command line
        // row don't mix.
        ClearMultiplayerLaunch();
    }
    // Not launched, the matchmaking button shows the service's own panel.
    screen->ShowWindowById(MultiplayerScreen::kConnectWindow);
    screen->ShowWindowById(MultiplayerScreen::kMainWindow);
    Send(main, MPMainWindow::kMatchmaking);
    EXPECT_STREQ(matchup->bitmapName, "MP_M_MATCH_inset_x190y070.bmp");
    EXPECT_FALSE(main->ok->IsConcealed());
    SetLauncherSignal(0);
}

TEST(WebAddress, OnlyPlainWebAddressesReachTheBrowser)
{
    // Plain http and https addresses pass, with path and query. An empty text, another scheme, a
    // leading option, a blank or a line break are refused, even when a good address is part of the
    // text.
    const struct {
        const char* address;
        bool ok;
    } cases[] = {
        {"https://example.org/velmora", true}, {"http://example.org/a?b=c", true}, {"", false},
        {"-x https://example.org", false},     {"file:///etc/passwd", false},      {"https://example.org/a b", false},
        {"javascript:alert(1)", false},        {"https://example.org/\n--help", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsWebAddress(c.address), c.ok) << c.address;
    // Refused before anything starts.
    EXPECT_FALSE(LaunchWebBrowser("--version"));
}

TEST(ColumnListBoxColumns, TheMarksOneToThreeSplitTheText)
{
    // An octal escape takes up to three digits, so "\0022/8" is mark 2 followed by "2/8", and
    // "\003120" is mark 3 followed by "120". Two marks alone give three empty columns, and an
    // empty text gives one empty column, so the first column can be read for an empty row too.
    struct Case {
        std::string text;
        std::vector<std::string> columns;
    } cases[] = {
        {"plain", {"plain"}},
        {"Harbour\1Y\0022/8\003120", {"Harbour", "Y", "2/8", "120"}},
        {"\1\1", {"", "", ""}},
        {"", {""}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ColumnListBox::Columns(c.text), c.columns) << c.text;
}

} // namespace
