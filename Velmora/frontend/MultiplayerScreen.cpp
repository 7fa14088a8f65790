// The multiplayer screen: its four windows and the way between them.
#include "Velmora/frontend/MultiplayerScreen.h"

#include <cstdio>
#include <cstring>
#include <set>

#include "Pravel/BButton.h"
#include "Pravel/ControlBitmap.h"
#include "Pravel/EditBox.h"
#include "Pravel/Font.h"
#include "Pravel/ListBox.h"
#include "Pravel/Scheduler.h"
#include "Pravel/SimpleButton.h"
#include "Pravel/StaticText.h"
#include "Pravel/Toolkit.h"
#include "Velmora/db/GameDatabase.h"
#include "Velmora/frontend/FrontEndScreens.h"
#include "Velmora/frontend/MPGameRoomWindow.h"
#include "Velmora/frontend/MPLobbyWindow.h"
#include "Velmora/frontend/MPReport.h"
#include "Velmora/frontend/MultiplayerLaunch.h"
#include "Velmora/multiplayer/Launch.h"
#include "Velmora/multiplayer/MultiplayerLayer.h"
#include "Velmora/multiplayer/PeerLink.h"
#include "Velmora/multiplayer/PeerTransport.h"
#include "Velmora/multiplayer/WebPage.h"
#include "Velmora/shell/ConfigFile.h"
#include "Velmora/shell/DebugPrint.h"
#include "Velmora/shell/GameShell.h"
#include "Velmora/shell/LauncherHandshake.h"
#include "Velmora/shell/MainWindow.h"
#include "Velmora/shell/ScreenTable.h"
#include "Velmora/shell/TextLookup.h"
#include "platform/window/WindowMessages.h"

namespace {

// Set by the screen's constructor and cleared by its destructor, so it is null whenever no
// multiplayer screen exists; callers of GetMultiplayerScreen must check it.
MultiplayerScreen* g_screen = nullptr;
MPBoxFn g_box;
// Ids of the windows already named for a dump. Each new screen empties the set, so its windows are
// dumped afresh.
std::set<int32_t> g_dumped;
// Holds the last dump name in static storage, because MultiplayerWindowToDump hands out a pointer
// into it; the pointer holds only until the next name is made.
std::string g_dumpName;

// The place and size of the inset panels in design-screen pixels; MPMainWindow::Build scales them
// before making the panels.
constexpr int32_t kPanelX = 190, kPanelY = 70, kPanelW = 550, kPanelH = 475;
constexpr uintptr_t kActionTimer = 19989;
constexpr const char* kNetworkInset = "MP_M_NET_inset_x190y070.bmp";
constexpr const char* kMatchupInset = "MP_M_MATCH_inset_x190y070.bmp";
// The connection this game plays over: the connection list's one entry, and the rooms' title
// of a session the command line starts.
constexpr const char* kTcpIpConnection = "TCP/IP";

// An inset panel of the main window: its background and a line of text at (20, 15).
class MPPanel final : public BaseWindow {
public:
    // Takes px and py as screen positions and makes them relative to the parent by taking off the
    // parent's own origin, so the caller must scale them first.
    MPPanel(BaseWindow* parentWindow, const char* panelName, int32_t panelId, int32_t px, int32_t py, int32_t pw, int32_t ph, const char* bitmap)
        : BaseWindow(parentWindow, panelName, px - parentWindow->x, py - parentWindow->y, pw, ph, panelId)
    {
        parentWindow->AddChild(this);
        scaled = 1;
        SetBitmapName(bitmap);
    }
};

} // namespace

// Turns a missing text into an empty string, which SetStatusText then ignores, so a missing entry
// leaves the old status standing.
std::string MultiplayerText(int32_t id)
{
    const char* text = GetText(id);
    return text ? text : "";
}

void SetMultiplayerBoxHandler(MPBoxFn handler) { g_box = std::move(handler); }

void ShowMultiplayerBox(int32_t textId, const std::string& text)
{
    // A handler that is set takes every box, even in a reported run; the report comes next, and
    // the real message box is the last resort.
    if (g_box) {
        g_box(textId, text);
        return;
    }
    // A reported run answers every box at once: no one is there to press OK.
    if (MPReportOn()) {
        MPReportBox(textId);
        return;
    }
    ShowMessageBox(text, MultiplayerText(1434), platform::MB_OK);
}

MultiplayerScreen* GetMultiplayerScreen() { return g_screen; }

namespace {
WebPageOpener g_webOpener;
}

void SetWebPageOpener(WebPageOpener opener) { g_webOpener = std::move(opener); }

bool OpenWebPage(const std::string& address)
{
    // A counted run is a test or a recording: it starts no browser and stays on screen.
    if (Shell().options.frames > 0) {
        DebugPrint("OpenWebPage: not in a counted run: %s\n", address.c_str());
        return false;
    }
    // An empty address fails before either opener is tried. An opener that was set replaces the
    // system browser entirely, and its answer decides whether box 1451 appears.
    const bool opened = !address.empty() && (g_webOpener ? g_webOpener(address) : LaunchWebBrowser(address));
    if (!opened)
        ShowMultiplayerBox(1451, MultiplayerText(1451));
    return opened;
}

const char* MultiplayerWindowToDump()
{
    // Gives a name only while the multiplayer screen is both visible and the current screen, so a
    // window hidden behind another screen is not marked as dumped too early.
    if (!g_screen || !g_screen->visible || CurrentScreen() != kScreenMultiplayer)
        return nullptr;
    const int32_t shown = g_screen->ShownWindow();
    // The insert reports whether the id was new: the first call for window 1241 goes on to name
    // "window1241.bmp", and later ones return null.
    if (shown == 0 || !g_dumped.insert(shown).second)
        return nullptr;
    g_dumpName = "window" + std::to_string(shown) + ".bmp";
    return g_dumpName.c_str();
}

// ---- MPWindow

MPWindow::MPWindow(BaseWindow* parentWindow, const char* windowName, int32_t px, int32_t py, int32_t pw, int32_t ph, int32_t windowId,
                   const char* archive, const char* backgroundBitmap)
    : BaseWindow(parentWindow, windowName, px, py, pw, ph, windowId), m_archive(archive)
{
    if (parentWindow)
        parentWindow->AddChild(this);
    scaled = 1;
    SetBitmapName(backgroundBitmap);
}

void MPWindow::loadMemObjects()
{
    // The scope lasts to the end of the function, so both Build and the base class's load run with
    // this window's archive selected.
    ArchiveScope scope(m_archive);
    // Widgets are made once, and only when there is a layer; a load without one leaves m_built
    // false, so a later load still builds. The flag is set before Build, and reloads then keep the
    // same widgets and their state.
    if (!m_built && layer) {
        m_built = true;
        Build();
    }
    BaseWindow::loadMemObjects();
}

SimpleButton* MPWindow::AddButton(int32_t buttonId, int32_t bx, int32_t by, const char* bitmap, int32_t mode, int32_t frames)
{
    // SimpleButton takes the frame count before the mode, the reverse of this helper's own
    // parameters; both are integers, so the compiler would not catch a swap.
    auto* button = new SimpleButton(this, buttonId, bx, by, bitmap, frames, mode);
    button->SetClickSound("buttonclick.wav", 0);
    return button;
}

StaticText* MPWindow::AddText(int32_t textId, int32_t tx, int32_t ty, const char* text, int32_t alignment)
{
    // A null or empty text becomes one space, so the label is never constructed with an empty
    // string.
    auto* label = new StaticText(this, textId, tx, ty, text && *text ? text : " ", GetDefaultFont(), nullptr, 0, 0, alignment);
    label->textColour = 0xE4E4E4;
    return label;
}

// ---- MPMainWindow

MPMainWindow::MPMainWindow(BaseWindow* parentWindow)
    : MPWindow(parentWindow, "MP_Main", 0, 0, parentWindow->w, parentWindow->h, MultiplayerScreen::kMainWindow,
               "mp_main", "MP_M_rev3.bmp"),
      timers(this, "MPMainWindow")
{
    // The defaults reach the real launcher and peer link. They can be replaced after construction,
    // and the code below therefore tests startHandshake and cancelSearch before calling them.
    matchup.startHandshake = [] { StartLauncherHandshake(); };
    matchup.connect = [](const FoundHost& host) { return ConnectToFoundHost(host, {}); };
    matchup.cancelSearch = [] {
        if (PeerLink* link = MultiplayerLink())
            link->CancelEnumeration();
    };
}

MPMainWindow::~MPMainWindow()
{
    // The session holds this window as the context of its callback, so the registration must be
    // gone before the window is; otherwise a later notification would reach a destroyed object.
    Register(false);
    timers.StopAll();
    m_radio.reset();
}

void MPMainWindow::Build()
{
    ok = AddButton(kOk, 640, 550, "MP_MAIN_OK_x640y550.bmp", SimpleButton::kPush);
    AddButton(kCancel, 495, 550, "MP_MAIN_Cancel_x495y550.bmp", SimpleButton::kPush);
    m_radio = std::make_unique<RadioGroup>(3, 1);
    const struct {
        int32_t id, y;
        const char* bitmap;
    } radios[3] = {{kLocal, 110, "MP_M_x025y110.bmp"}, {kMatchmaking, 185, "MP_M_x025y185.bmp"}, {kWeb, 240, "MP_M_x025y240.bmp"}};
    // The buttons are kept in the order local, matchmaking, web, so that index mode - 1 finds the
    // button of a mode in SetMode. The panels below keep the same order.
    for (size_t i = 0; i < 3; ++i) {
        m_radioButtons[i] = AddButton(radios[i].id, 25, radios[i].y, radios[i].bitmap, SimpleButton::kLatch);
        m_radio->Add(m_radioButtons[i]);
        m_radioButtons[i]->SetGroup(m_radio.get());
    }
    int32_t px = kPanelX, py = kPanelY, pw = kPanelW, ph = kPanelH;
    // Position and size are scaled as two separate pairs because MPPanel expects finished screen
    // values, unlike the widgets made through AddButton.
    ScaleToScreen(&px, &py, nullptr);
    ScaleToScreen(&pw, &ph, nullptr);
    const struct {
        int32_t id;
        const char *name, *bitmap;
        int32_t text;
    } insets[3] = {{kNetworkPanel, "MPInGameWin", kNetworkInset, 1455},
                   {kMatchupPanel, "MPMatchupWin", kMatchupInset, 1467},
                   {kWebPanel, "MPWWWWin", "MP_M_inset_x190y070.bmp", 1456}};
    for (size_t i = 0; i < 3; ++i) {
        panels[i] = new MPPanel(this, insets[i].name, insets[i].id, px, py, pw, ph, insets[i].bitmap);
        auto* text = new StaticText(panels[i], 0, 20, 15, MultiplayerText(insets[i].text).c_str(), GetDefaultFont(), nullptr, 0, 0, 0);
        text->textColour = 0xE4E4E4;
        // Only the matchup panel's text is remembered: it is the line that SetStatus rewrites
        // while a match is sought.
        if (insets[i].id == kMatchupPanel)
            m_status = text;
    }
    const struct {
        int32_t id, x, y;
        const char* bitmap;
    } logos[3] = {{1258, 365, 270, "CORV_logo_x555y340.bmp"}, {1259, 45, 260, "KELLARN_logo_x235y330.bmp"}, {1260, 120, 30, "HV_logo_x310y100.bmp"}};
    // The logos belong to the web panel and are placed relative to it: 365 + 190 = 555 and 270 +
    // 70 = 340 give the screen position in the first bitmap's name. Their ids come back in
    // handleCommand.
    for (const auto& logo : logos)
        new SimpleButton(panels[2], logo.id, logo.x, logo.y, logo.bitmap, 2, SimpleButton::kPush);
}

void MPMainWindow::Opened()
{
    // Runs at each showing, also when the window was already the one shown, and so resets the
    // choice to the local network unless the game was launched for a match.
    SetMode(IsMultiplayerLaunch() ? 2 : 1);
    // A launched game (-host, -join, the launcher) starts its session by itself, at the poll's
    // first turn; the window follows it into the game room.
    if (IsMultiplayerLaunch()) {
        SetStatus(1568);
        SetLauncherSignal(1);
        timers.Start(kLaunchPollTimer, 2000);
    }
}

// Also called by SetMode when the matchup panel is left, not just when the whole window hides. It
// drops the callback, the timers and any unhandled answer, so nothing from the old search acts
// later.
void MPMainWindow::Closed()
{
    Register(false);
    connecting = false;
    timers.StopAll();
    m_answer.reset();
    m_searchEnded = false;
}

void MPMainWindow::SetStatus(int32_t textId) { SetStatusText(MultiplayerText(textId)); }

void MPMainWindow::SetStatusText(const std::string& text)
{
    // An empty text changes nothing, and before Build there is no label to write to.
    if (m_status && !text.empty()) {
        m_status->SetText(text.c_str());
        m_status->InvalidateThisWin();
    }
}

std::string MPMainWindow::StatusText() const { return m_status ? m_status->GetText() : ""; }

void MPMainWindow::SetPendingMessage(int32_t textId, const std::string& text)
{
    // A text of 255 characters is kept; one of 256 clears both text and id, and Fail then shows no
    // box.
    const bool kept = text.size() < 256;
    m_pending = kept ? text : std::string();
    m_pendingText = kept ? textId : 0;
}

void MPMainWindow::StartMatchup()
{
    // A second OK while the first one's wait runs starts nothing again.
    if (timers.Running(kLaunchPollTimer))
        return;
    // The handshake is started before the page opens, and the poll runs whether or not the page
    // could be opened. Only an opened page minimises the game and hides OK.
    SetStatus(1469);
    if (matchup.startHandshake)
        matchup.startHandshake();
    // The service's page is where the player meets the match; the game waits below it.
    if (OpenWebPage(g_config.WebMatchmaking)) {
        IconifyGame(true);
        if (ok)
            ok->Conceal();
        InvalidateTree();
    }
    timers.Start(kLaunchPollTimer, 2000);
}

// Lets AnswerMatchupHost judge a found host and carries out its verdict. A timer of 0 means there
// is nothing to tell the player; any other value names the turn on which Fail shows the stored
// message.
void MPMainWindow::AnswerHost(const FoundHost& host)
{
    const MatchupAnswer answer = AnswerMatchupHost(host, GameVersionWord(), 0, matchup.connect);
    connecting = answer.connecting;
    if (answer.timer == 0)
        return;
    SetPendingMessage(answer.textId, answer.message);
    // A connect that did not start also ends the search and the notifications at once, while a
    // host of another version leaves both running until its turn.
    if (answer.timer == kConnectFailedTimer) {
        SetStatusText(answer.message);
        if (matchup.cancelSearch)
            matchup.cancelSearch();
        Register(false);
    }
    timers.Start(answer.timer, 100);
}

void MPMainWindow::Fail(int32_t timerId)
{
    // The message is cleared once shown, so it cannot appear again at a later failure.
    timers.Take(timerId);
    if (!m_pending.empty()) {
        ShowMultiplayerBox(m_pendingText, m_pending);
        m_pending.clear();
    }
    // The callback must go before the session is destroyed, because Register removes it through
    // the session that GetSession still returns.
    Register(false);
    DestroyMultiplayerSession();
    connecting = false;
}

// Safe to repeat in either direction: m_registered lets a second call do nothing. It becomes true
// only if the session accepted the callback, and turning off clears it even when the session is
// already gone.
void MPMainWindow::Register(bool on)
{
    MPSession* session = GetSession();
    if (on && session && !m_registered)
        m_registered = session->AddNotifyCallback(MatchmakingNotify, this) >= 0;
    else if (!on && m_registered) {
        if (session)
            session->RemoveNotifyCallback(MatchmakingNotify, this);
        m_registered = false;
    }
}

bool MPMainWindow::MatchmakingNotify(void* context, int32_t reason, const void* data)
{
    auto* window = static_cast<MPMainWindow*>(context);
    auto* screen = dynamic_cast<MultiplayerScreen*>(window->parent);
    // Notifications count only while this window is shown on its matchup panel; otherwise they are
    // answered as not handled.
    if (!screen || screen->ShownWindow() != MultiplayerScreen::kMainWindow || window->Mode() != 2)
        return false;
    switch (reason) {
    case kNotifyConnectDone: {
        // Missing data becomes -1, which the connect turn treats as a failure like any other
        // result but 0.
        const int32_t result = data ? *static_cast<const int32_t*>(data) : -1;
        // The result is copied into the timer's own bytes, so the turn in WMTimer does not depend
        // on the caller's data still being there.
        std::vector<uint8_t> bytes(sizeof result);
        std::memcpy(bytes.data(), &result, sizeof result);
        window->timers.Start(kConnectTimer, 100, std::move(bytes));
        return true;
    }
    case kNotifyHostFound:
        // An answer after the connect started is not acted on; the first one is kept for the turn.
        if (!window->connecting && data && !window->m_answer) {
            window->m_answer = *static_cast<const FoundHost*>(data);
            window->timers.Start(kAnswerTimer, 1);
        }
        return true;
    case kNotifyEnumDone:
        // Only a flag is set here. The answer turn cancels the search, and as it reads both this
        // flag and m_answer, a single turn can settle an end and a host that came together.
        window->m_searchEnded = true;
        window->timers.Start(kAnswerTimer, 1);
        return true;
    default:
        DebugPrint("UpdateMainInfo Handler NOT handling notify (is this ok?): %d\n", reason);
        return false;
    }
}

// Each timer's id arrives as the user data. Work that the notifications put off is done here,
// outside the session's pump.
void MPMainWindow::WMTimer(TimerEvent*, uintptr_t userData)
{
    auto* screen = dynamic_cast<MultiplayerScreen*>(parent);
    switch (static_cast<int32_t>(userData)) {
    case kLaunchPollTimer: {
        // Runs until the launcher (or the command line) says the match is there and the game
        // has loaded.
        if (!IsLauncherSignalled() || !Shell().loadingFinished || !MultiplayerLink())
            return;
        // Until this point the early return leaves the poll in place for another try; taking it
        // here keeps the start below from running twice.
        timers.Take(kLaunchPollTimer);
        IconifyGame(false);
        // A session that already exists counts as a failure too. The launch is then cleared, so
        // the game no longer counts as waiting for a match.
        if (GetSession() || !StartGameFromLaunch(nullptr)) {
            SetStatus(1619);
            ClearMultiplayerLaunch();
            return;
        }
        // The rooms name the connection as every machine of the session names it: a match
        // as such, a command line's session by the connection it uses.
        if (screen)
            screen->SetTitles(IsCommandLineLaunch() ? kTcpIpConnection : "Matchup Game");
        MPSession* session = GetSession();
        // A host has nothing to wait for and goes straight to the game room: the lobby gets mode 1
        // and its OK command is sent to the screen. A client goes there only from the connect
        // turn.
        if (session && session->Transport().Hosting()) {
            if (screen) {
                screen->lobbyWindow->SetMode(1, false);
                SendWindowCommand(screen, MPLobbyWindow::kOk, 1);
            }
        } else {
            // A client's connect ends in the session's connect notification.
            connecting = true;
            Register(true);
        }
        return;
    }
    case kAnswerTimer: {
        timers.Take(kAnswerTimer);
        if (m_searchEnded && matchup.cancelSearch)
            matchup.cancelSearch();
        m_searchEnded = false;
        std::optional<FoundHost> host = std::move(m_answer);
        // Moving out of an optional leaves it holding a moved-from value, so it has to be reset;
        // otherwise the handler would see an answer still pending and ignore every later host.
        m_answer.reset();
        if (host && !connecting)
            AnswerHost(*host);
        return;
    }
    case kConnectFailedTimer:
    case kOtherVersionTimer: Fail(static_cast<int32_t>(userData)); return;
    case kConnectTimer: {
        const std::vector<uint8_t> bytes = timers.Take(kConnectTimer);
        int32_t result = -1;
        // The bytes are read only when their size matches; anything else keeps the -1 and is
        // reported as a failed connect.
        if (bytes.size() == sizeof result)
            std::memcpy(&result, bytes.data(), sizeof result);
        Register(false);
        connecting = false;
        if (result != 0) {
            SetStatus(1440);
            ShowMultiplayerBox(1440, MultiplayerText(1440));
        } else if (screen) {
            // The client enters the room by the host's route, with lobby mode 2 in place of 1.
            screen->lobbyWindow->SetMode(2, false);
            SendWindowCommand(screen, MPLobbyWindow::kOk, 1);
        }
        return;
    }
    default: return;
    }
}

void MPMainWindow::SetMode(int32_t mode)
{
    const int32_t was = m_mode;
    // An unknown mode falls back to the local network, so m_mode - 1 is a valid index for the
    // buttons and panels below.
    m_mode = mode >= 1 && mode <= 3 ? mode : 1;
    // The matchup panel hides: its turns end with it.
    if (was == 2 && m_mode != 2)
        Closed();
    if (m_mode == 2 && !IsMultiplayerLaunch())
        SetStatus(1467);
    // A command-line launch (-host, -join) waits on the local network's button and picture.
    const bool commandLine = m_mode == 2 && IsCommandLineLaunch();
    if (m_mode == 2)
        SetMatchupBackground(commandLine ? kNetworkInset : kMatchupInset);
    // A command-line launch is in mode 2 but lights button 0, the local network's. Otherwise mode
    // 3 gives button 2, and so on.
    const int32_t radio = commandLine ? 0 : m_mode - 1;
    if (m_radio && m_radioButtons[radio])
        m_radio->Select(m_radioButtons[radio]);
    for (int32_t i = 0; i < 3; ++i)
        if (panels[i]) {
            if (i == m_mode - 1)
                panels[i]->Reveal();
            else
                panels[i]->Conceal();
        }
    // A launched game waits for its match: nothing to confirm.
    if (ok) {
        if (m_mode == 3 || (m_mode == 2 && IsMultiplayerLaunch()))
            ok->Conceal();
        else
            ok->Reveal();
    }
    InvalidateTree();
}

// Swaps the matchup panel's picture. The same name again returns at once, which spares a reload at
// each SetMode.
void MPMainWindow::SetMatchupBackground(const char* bitmap)
{
    BaseWindow* panel = panels[1];
    if (!panel || std::strcmp(panel->bitmapName, bitmap) == 0)
        return;
    // The old image is freed while the layer still knows it, and the pointer is cleared so that
    // the panel holds no freed image if the load below does not run.
    if (panel->background && layer) {
        layer->FreeImage(panel->background);
        panel->background = nullptr;
    }
    panel->SetBitmapName(bitmap);
    if (layer && m_built) {
        // This load happens outside the window's own loadMemObjects, so the archive has to be
        // selected again for it.
        ArchiveScope scope(Archive());
        panel->loadMemObjects();
    }
}

int32_t MPMainWindow::handleCommand(int32_t command, intptr_t)
{
    switch (command) {
    case kOk:
        // The local network goes on to the connection list (the screen's move); the web panel
        // has nothing to confirm.
        if (m_mode == 2 && !IsMultiplayerLaunch())
            StartMatchup();
        return m_mode == 1 ? 0 : 1;
    case kLocal:
    case kMatchmaking:
    case kWeb:
        // The three ids follow one another, which makes the sum work: 1252 gives mode 1 and 1254
        // gives mode 3. Renumbering them would break it.
        SetMode(command - kLocal + 1);
        return 1;
    case 1258:
    case 1259:
    case 1260: {
        // The maker's, the reference partner's and the product's pages.
        const char* address = command == 1258 ? g_config.WebMaker : command == 1259 ? g_config.WebReference : g_config.WebProduct;
        // The game is minimised only when the page really opened; after a failure the player stays
        // here, where the box was shown.
        if (OpenWebPage(address))
            IconifyGame(true);
        return 1;
    }
    default: return 0;
    }
}

int32_t MPMainWindow::WMChar(int32_t code, int32_t kind)
{
    if (kind != 0)
        return 0;
    if (code == 13) {
        // Enter is used up even while OK is hidden, but sends nothing then, so the key cannot
        // confirm a mode that has nothing to confirm.
        if (ok && !ok->IsConcealed())
            SendWindowCommand(this, kOk, 0);
        return 1;
    }
    if (code == 27) {
        SendWindowCommand(this, kCancel, 0);
        return 1;
    }
    return 0;
}

// ---- MPConnectListWindow

MPConnectListWindow::MPConnectListWindow(BaseWindow* parentWindow)
    : MPWindow(parentWindow, "MP_ConnectList", 0, 0, parentWindow->w, parentWindow->h,
               MultiplayerScreen::kConnectWindow, "mp_main", "MP_CONNECTIONS_rev1.bmp")
{
}

void MPConnectListWindow::Build()
{
    ListBoxScrollBars bars;
    bars.vUp = "simpleu.bmp";
    bars.vDown = "simpled.bmp";
    bars.hLeft = "hsimpleu.bmp";
    bars.hRight = "hsimpled.bmp";
    list = new listbox(this, kList, 200, 80, 530, 455, nullptr, GetDefaultFont(), 1, 1, 0, 1, bars);
    list->textColour = 0xE4E4E4;
    list->highlightColour = 0x010196;
    AddButton(kOk, 640, 550, "MP_MAIN_OK_x640y550.bmp", SimpleButton::kPush);
    AddButton(kCancel, 495, 550, "MP_MAIN_Cancel_x495y550.bmp", SimpleButton::kPush);
}

void MPConnectListWindow::Opened()
{
    if (!list)
        return;
    // The one way this game plays over a network.
    list->RemoveAllItems();
    list->AddItem(kTcpIpConnection);
    // Selecting the entry at once lets OK work without a click, as handleCommand sets the titles
    // only from a selected entry.
    list->SelectItem(0);
}

int32_t MPConnectListWindow::handleCommand(int32_t command, intptr_t value)
{
    // The value must be this list's id, so that another list's selection is not mistaken for it.
    const bool selection = command == listbox::kSelectionChanged && value == kList;
    if ((selection || command == kOk) && list && list->GetSelectedIndex() >= 0)
        if (auto* screen = dynamic_cast<MultiplayerScreen*>(parent))
            screen->SetTitles(list->ItemText(list->GetSelectedIndex()));
    // A selection is finished here, but OK answers 0 even after setting the titles: the screen
    // still has to create the session and show the lobby.
    return selection ? 1 : 0;
}

int32_t MPConnectListWindow::WMChar(int32_t code, int32_t kind)
{
    if (kind == 0 && (code == 13 || code == 27)) {
        SendWindowCommand(this, code == 13 ? kOk : kCancel, 0);
        return 1;
    }
    return 0;
}

// ---- MultiplayerScreen

MultiplayerScreen::MultiplayerScreen(BaseWindow* parentWindow, int32_t width, int32_t height)
    : BaseWindow(parentWindow, "MPGUIContainer", 0, 0, width, height, kScreenMultiplayer)
{
    g_screen = this;
    g_dumped.clear();
    mainWindow = new MPMainWindow(this);
    connectWindow = new MPConnectListWindow(this);
    lobbyWindow = new MPLobbyWindow(this);
    gameRoom = new MPGameRoomWindow(this);
    for (BaseWindow* window : {static_cast<BaseWindow*>(connectWindow), static_cast<BaseWindow*>(lobbyWindow), static_cast<BaseWindow*>(gameRoom)})
        window->Conceal();
    // Needs the lobby and the game room to exist already, since it writes to both without a check.
    SetTitles(MultiplayerText(1435));
    // The actions of --mp-do, tried every 50 ms of game time.
    if (!Shell().options.mpDo.empty())
        m_actions = AddWindowTimer(50, this, kActionTimer, -1);
}

MultiplayerScreen::~MultiplayerScreen()
{
    // The timer holds this screen as its target, so it must be stopped before the screen goes.
    if (m_actions)
        KillTimerEvent(m_actions);
    if (g_screen == this)
        g_screen = nullptr;
}

void MultiplayerScreen::WMTimer(TimerEvent* event, uintptr_t userData)
{
    if (userData == kActionTimer && event == m_actions)
        RunMPActions(*this);
}

void MultiplayerScreen::loadMemObjects()
{
    BaseWindow::loadMemObjects();
    // The first load shows the main window; a later one returns to the window last shown and runs
    // its Opened again.
    ShowWindowById(m_shown ? m_shown : kMainWindow);
}

void MultiplayerScreen::SetTitles(const std::string& text)
{
    lobbyWindow->SetTitle(text);
    gameRoom->SetTitle(text);
}

void MultiplayerScreen::WMSetFocus()
{
    // Shown again after a screen the room opened (selection, brief, loadout, options): the chat
    // box takes the keys again, as when the room first opened.
    if (gameRoom && m_shown == kGameRoomWindow && !gameRoom->IsConcealed() && gameRoom->chatEdit)
        SetFocusWindow(gameRoom->chatEdit);
}

// Works in two passes, so the old window is closed and hidden before the new one is opened. Each
// window hears Closed while it is still visible.
void MultiplayerScreen::ShowWindowById(int32_t windowId)
{
    MPWindow* windows[4] = {mainWindow, connectWindow, lobbyWindow, gameRoom};
    for (MPWindow* window : windows)
        if (window->id != windowId && !window->IsConcealed()) {
            window->Closed();
            window->Conceal();
        }
    for (MPWindow* window : windows)
        if (window->id == windowId) {
            // Revealing and reporting happen only on a real change, yet Opened below runs at every
            // call, even for the window already shown.
            if (m_shown != windowId || window->IsConcealed()) {
                window->Reveal();
                m_shown = windowId;
                MPReportWindow(windowId);
                if (window == gameRoom)
                    MPReportRoomTitle(gameRoom->Title());
            }
            // The window first, then whatever of it Opened gives the keys (the room's chat box).
            SetFocusWindow(window);
            window->Opened();
        }
    InvalidateTree();
}

intptr_t MultiplayerScreen::handleMessage(uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    // The windows' posted moves ("WM_COMMAND_FOR_BW" with 1280 or 1281).
    if (message == GetCommandMessage() && (wParam == 1280 || wParam == 1281)) {
        // The message counts as handled whatever the command answers, so the base class does not
        // process it a second time.
        handleCommand(static_cast<int32_t>(wParam), 0);
        return 1;
    }
    return BaseWindow::handleMessage(message, wParam, lParam);
}

int32_t MultiplayerScreen::handleCommand(int32_t command, intptr_t)
{
    switch (command) {
    case MPMainWindow::kOk:
        // The main window passes its OK on only in mode 1; the check here keeps the screen still
        // in the other modes should the command arrive another way.
        if (mainWindow->Mode() == 1)
            ShowWindowById(kConnectWindow);
        return 1;
    case MPMainWindow::kCancel:
        // The launch is forgotten along with the session; otherwise the next visit would open on
        // the matchup panel and start polling again.
        ClearMultiplayerLaunch();
        DestroyMultiplayerSession();
        ShowScreen(kScreenMainMenu, true);
        return 1;
    case MPConnectListWindow::kOk:
        // The session is created before the lobby is shown. When that fails, the player stays at
        // the connection list.
        if (!CreateGameSession()) {
            ShowMultiplayerBox(1433, MultiplayerText(1433));
            return 0;
        }
        ShowWindowById(kLobbyWindow);
        return 1;
    case MPConnectListWindow::kCancel:
        DestroyMultiplayerSession();
        ShowWindowById(kMainWindow);
        return 1;
    case MPLobbyWindow::kCancel:
        // Going back from the lobby ends the session that OK on the connection list created, so
        // the next OK starts with a new one.
        DestroyMultiplayerSession();
        ShowWindowById(kConnectWindow);
        return 1;
    case MPLobbyWindow::kOk:
        ShowWindowById(kGameRoomWindow);
        // Entered follows ShowWindowById, so the room has already been revealed and opened when it
        // runs.
        gameRoom->Entered();
        return 1;
    default: return 0;
    }
}

// ---- ColumnListBox

ColumnListBox::ColumnListBox(BaseWindow* parentWindow, int32_t listId, int32_t px, int32_t py, int32_t pw, int32_t ph, std::vector<int32_t> columns)
    : listbox(parentWindow, listId, px, py, pw, ph, nullptr, GetDefaultFont(), 1, 1, 0, 1, [] {
          ListBoxScrollBars bars;
          bars.vUp = "simpleu.bmp";
          bars.vDown = "simpled.bmp";
          bars.hLeft = "hsimpleu.bmp";
          bars.hRight = "hsimpled.bmp";
          return bars;
      }())
{
    // The offsets arrive in design-screen pixels and are scaled once here, because DrawBody draws
    // at screen positions. The second value only fills the vertical argument.
    for (int32_t& column : columns) {
        int32_t unused = 0;
        ScaleToScreen(&column, &unused, nullptr);
    }
    m_columns = std::move(columns);
    textColour = 0xE4E4E4;
    highlightColour = 0x010196;
}

std::vector<std::string> ColumnListBox::Columns(const std::string& text)
{
    // Starts with one column, so even an empty text yields one and the callers may read column 0
    // unchecked. "A", mark 1, "B", marks 2 and 3, "C" gives four columns: "A", "B", an empty one
    // and "C".
    std::vector<std::string> out(1);
    for (char c : text) {
        if (c >= 1 && c <= 3)
            out.emplace_back();
        else
            out.back() += c;
    }
    return out;
}

int32_t ColumnListBox::AddRow(const std::string& text, int32_t data, bool selectable)
{
    // m_rows and the list's items share their indexes, so rows must be added, changed and removed
    // through these methods and not through the list's own.
    m_rows.push_back(Columns(text));
    return AddItem(m_rows.back()[0].c_str(), nullptr, 0, 0, 0, data, 0, selectable ? 1 : 0);
}

void ColumnListBox::SetRow(int32_t index, const std::string& text)
{
    // An index outside the rows is ignored, as in RemoveRow.
    if (index < 0 || static_cast<size_t>(index) >= m_rows.size())
        return;
    m_rows[static_cast<size_t>(index)] = Columns(text);
    SetItemText(index, m_rows[static_cast<size_t>(index)][0].c_str());
}

void ColumnListBox::RemoveRow(int32_t index)
{
    if (index < 0 || static_cast<size_t>(index) >= m_rows.size())
        return;
    // Both sides drop the same index, which keeps the later rows aligned with their items.
    m_rows.erase(m_rows.begin() + index);
    RemoveItem(index);
}

void ColumnListBox::ClearRows()
{
    m_rows.clear();
    RemoveAllItems();
}

std::string ColumnListBox::RowText(int32_t index) const
{
    if (index < 0 || static_cast<size_t>(index) >= m_rows.size())
        return {};
    std::string text;
    const std::vector<std::string>& row = m_rows[static_cast<size_t>(index)];
    for (size_t c = 0; c < row.size(); ++c) {
        // Marks are rebuilt from the column's position: "A", "B", "C" come back as "A", mark 1,
        // "B", mark 2, "C". The text thus matches what was added when its marks ran 1, 2, 3 in
        // order.
        if (c > 0)
            text += static_cast<char>(c);
        text += row[c];
    }
    return text;
}

void ColumnListBox::DrawBody(GxImage3* surface)
{
    listbox::DrawBody(surface);
    // The first columns are the list's own texts; the others go at their offsets on the same rows.
    const int32_t visibleRows = GetVisibleRowCount();
    // The smaller count keeps the loop inside both the items and m_rows if their sizes differ.
    const int32_t count = std::min(GetItemCount(), static_cast<int32_t>(m_rows.size()));
    for (int32_t r = 0; font && surface && r < visibleRows && GetTopIndex() + r < count; ++r) {
        const int32_t i = GetTopIndex() + r;
        const std::vector<std::string>& row = m_rows[static_cast<size_t>(i)];
        const Item* item = GetItem(i);
        // The selected row's colour wins, then the item's own colour when it is not 0, then the
        // list's default.
        font->SetColor(i == GetSelectedIndex() ? selectedTextColour : item && item->colour ? item->colour : textColour);
        // Column 1 uses offset 0, since the first column has none of its own; columns beyond the
        // offsets given are not drawn.
        for (size_t c = 1; c < row.size() && c - 1 < m_columns.size(); ++c) {
            if (row[c].empty())
                continue;
            GxPoint size{0, 0};
            font->MeasureText(row[c].c_str(), -1, &size);
            // Each text is centred in its line: with a line height of 20 and a text height of 14,
            // row 2 is drawn at 1 + 40 + 3 = 44. Taking off horizontalOffset makes the columns
            // follow the list's sideways scrolling.
            font->DrawText(surface, m_columns[c - 1] + 1 - horizontalOffset, 1 + r * lineHeight + (lineHeight - size.y) / 2, row[c].c_str(), -1);
        }
    }
}
