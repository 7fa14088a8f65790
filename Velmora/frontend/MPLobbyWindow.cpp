// The lobby's windows: the host box, the join list with its checks, and the lobby around them.
#include "Velmora/frontend/MPLobbyWindow.h"

#include <algorithm>
#include <cstring>

#include "Pravel/BButton.h"
#include "Pravel/ControlBitmap.h"
#include "Pravel/EditBox.h"
#include "Pravel/Font.h"
#include "Pravel/Scheduler.h"
#include "Pravel/SimpleButton.h"
#include "Pravel/StaticText.h"
#include "Pravel/TextBox.h"
#include "Pravel/Toolkit.h"
#include "Velmora/db/GameDatabase.h"
#include "Velmora/frontend/FrontEndScreens.h"
#include "Velmora/frontend/MPDialog.h"
#include "Velmora/frontend/MPGameRoomWindow.h"
#include "Velmora/frontend/MPMission.h"
#include "Velmora/multiplayer/Adapters.h"
#include "Velmora/multiplayer/Launch.h"
#include "Velmora/multiplayer/MultiplayerLayer.h"
#include "Velmora/multiplayer/PeerLink.h"
#include "Velmora/multiplayer/PeerPackets.h"
#include "Velmora/shell/ConfigFile.h"
#include "Velmora/shell/DebugPrint.h"
#include "Velmora/shell/GameShell.h"
#include "Velmora/shell/TextLookup.h"
#include "platform/Clock.h"
#include "platform/net/NetHost.h"

namespace {

// Runs the lobby as three windows: the outer one switches between a host box and a join box that
// share one place. The session reports found hosts, ended searches and connect results to Notify,
// which hands them to the join box; there they are stored or packed into timer data, and WMTimer
// does the work later. An OK in host mode goes through Validate, which writes the choices into
// g_config, and then Host, which reads them back. An OK in join mode only starts a connect, and
// the lobby hears of success as a second kOk with value 1.
constexpr uint32_t kVersion1 = (kVersionMajor << 16) | kVersionMinor;

// Packs a result as four raw bytes so that it can travel as a timer's data; ResultOf is the
// reverse.
std::vector<uint8_t> ResultBytes(int32_t result)
{
    std::vector<uint8_t> bytes(4);
    std::memcpy(bytes.data(), &result, 4);
    return bytes;
}

// Data of another length than four bytes reads as 0, the value that kResultTimer takes for a
// connect that worked.
int32_t ResultOf(const std::vector<uint8_t>& bytes)
{
    int32_t result = 0;
    if (bytes.size() == 4)
        std::memcpy(&result, bytes.data(), 4);
    return result;
}

// The size must be at least 1, since the last byte is written whatever the text's length. With a
// size of 16, a text of 20 characters keeps its first 15.
void CopyInto(char* out, size_t size, const std::string& text)
{
    std::strncpy(out, text.c_str(), size - 1);
    out[size - 1] = '\0';
}

std::string SessionPlayerName()
{
    return g_config.PlayerName[0] ? g_config.PlayerName : MultiplayerText(1257);
}

// The options that hosting, searching and connecting have in common; the callers then set the
// port, password or title they need. The global session must exist, as its services are read here
// without a check.
PeerLinkOptions LinkOptions(const MPSession& session)
{
    PeerLinkOptions options;
    options.port = ConfiguredGamePort(g_config.TCPPort);
    options.maxPlayers = session.MaxPlayers();
    options.playerName = session.Name();
    options.version1 = kVersion1;
    options.setGameTime = GetSession()->Services().setGameTime;
    options.gameTime = GetSession()->Services().gameTime;
    return options;
}

// The local subnet's broadcast address: the local address with its last number 255.
std::string BroadcastAddress()
{
    std::string address = platform::net::LocalAddress();
    const size_t dot = address.rfind('.');
    // Without a dot there is no last number to replace, so the general broadcast address is used.
    return dot == std::string::npos ? std::string("255.255.255.255") : address.substr(0, dot + 1) + "255";
}

} // namespace

bool CreateGameSession()
{
    PeerLink* link = MultiplayerLink();
    if (!link)
        return false;
    const MPServices services = GameSessionServices();
    const int32_t wanted = Shell().options.maxPlayers;
    // A maximum outside 2 to 8 becomes 8: 4 stays 4, while 0 and 12 both give 8.
    return CreateMultiplayerSession(*link, services, SessionPlayerName().c_str(), wanted >= 2 && wanted <= 8 ? wanted : 8);
}

// ---- MPHostLobbyWindow

MPHostLobbyWindow::MPHostLobbyWindow(BaseWindow* parentWindow, int32_t px, int32_t py, int32_t pw, int32_t ph)
    : BaseWindow(parentWindow, "LobbyHostWin", px, py, pw, ph, MPLobbyWindow::kHostWindow)
{
    parentWindow->AddChild(this);
    scaled = 1;
    SetBitmapName("MP_LB_HOST_box_x190y070.bmp");
}

// Creates the controls from top to bottom. Each edit box starts 8 beyond the measured width of its
// label, so a longer translation moves the box and is not covered by it.
void MPHostLobbyWindow::Build()
{
    Font* font = GetDefaultFont();
    const int32_t line = font ? font->GetDefaultHeight() : 12;
    auto* label = new StaticText(this, 0, 10, 10, MultiplayerText(1448).c_str(), font, nullptr, 0, 0, 0);
    label->textColour = 0xE4E4E4;
    title = new EditBox(this, kTitle, 10 + label->GetWidth() + 8, 8, 202, 20, nullptr, font, 1, 0);
    title->SetMaxLength(23);
    title->SetTextColor(0xFFFFFF);
    // The rows follow the font's height. With the fallback of 12 the check box is at 2 * 12 + 20 =
    // 44, the password label at 44 + 12 + 10 = 66 and its edit box at 64.
    const int32_t checkY = 2 * line + 20;
    required = new SimpleButton(this, kRequired, 15, checkY, "check.bmp", 3, SimpleButton::kToggle);
    auto* need = new StaticText(this, 0, 45, checkY, MultiplayerText(1449).c_str(), font, nullptr, 0, 0, 0);
    need->textColour = 0xE4E4E4;
    const int32_t passwordY = checkY + line + 10;
    auto* prompt = new StaticText(this, 0, 10, passwordY, MultiplayerText(1450).c_str(), font, nullptr, 0, 0, 0);
    prompt->textColour = 0xE4E4E4;
    password = new EditBox(this, kPassword, 10 + prompt->GetWidth() + 8, passwordY - 2, 225, 20, nullptr, font, 1, 0);
    // One more than a session carries, so that a password too long is refused, not cut.
    password->SetMaxLength(static_cast<int32_t>(kMostPasswordCharacters) + 1);
    password->SetTextColor(0xFFFFFF);
}

// An empty title or password in the configuration leaves its box as it is, so text already typed
// there stays.
void MPHostLobbyWindow::Fill()
{
    if (title && g_config.GameTitle[0])
        title->SetText(g_config.GameTitle);
    if (password && g_config.GamePassword[0])
        password->SetText(g_config.GamePassword);
    // State 1 is checked and 2 unchecked; Validate compares with the same 1.
    if (required)
        required->SetState(g_config.GamePasswordRequired ? 1 : 2);
}

// Besides the answers 0, 1 and 2 there is 3, for a password that is too long. The choices reach
// g_config even when the answer is a refusal, but the configuration file is written only for 0.
int32_t MPHostLobbyWindow::Validate()
{
    std::string titleText = title ? title->GetText() : std::string();
    std::string passwordText = password ? password->GetText() : std::string();
    const bool needed = required && required->GetState() == 1;
    // Takes both texts by reference and may shorten the title, so the title is copied to the
    // configuration only after this call.
    const int32_t answer = ValidateHostLobby(titleText, needed, passwordText);
    g_config.GamePasswordRequired = needed;
    // A password refused for its length is not stored; the configuration keeps the one it had.
    if (answer != 3)
        CopyInto(g_config.GamePassword, sizeof g_config.GamePassword, passwordText);
    // Has to follow the copy above, because from here on the string holds only zero characters.
    std::fill(passwordText.begin(), passwordText.end(), '\0');
    CopyInto(g_config.GameTitle, sizeof g_config.GameTitle, titleText);
    if (answer == 0)
        WriteConfigFile();
    return answer;
}

// ---- MPJoinLobbyWindow

MPJoinLobbyWindow::MPJoinLobbyWindow(BaseWindow* parentWindow, int32_t px, int32_t py, int32_t pw, int32_t ph)
    : BaseWindow(parentWindow, "LobbyJoinWin", px, py, pw, ph, MPLobbyWindow::kJoinWindow), timers(this, "MPJoinLobbyWindow")
{
    parentWindow->AddChild(this);
    scaled = 1;
    SetBitmapName("MP_LB_JOIN_box_x190y070.bmp");
}

void MPJoinLobbyWindow::Build()
{
    hosts = new ColumnListBox(this, kHostList, 11, 36, 529, 125, {286, 364, 460});
    names = new ColumnListBox(this, kNames, 11, 186, 529, 170, {});
    // The player names are only for display, so the list is disabled.
    names->Enable(0);
    info = new TextBox(this, kInfo, 11, 385, 529, 80, nullptr, GetDefaultFont(), 0);
    info->SetTextColor(0xE4E4E4);
}

void MPJoinLobbyWindow::Opened()
{
    // HostFound, EnumerationEnded and the search timer do nothing while closing is set, so it must
    // be cleared before a search starts.
    closing = false;
    connecting = false;
    // Each showing asks for the direct address anew; restarts of the search within one showing do
    // not.
    asked = false;
    // The search may ask for an address: after the window is drawn, outside this command.
    timers.Start(kSearchTimer, 1);
    hostList.Clear();
    m_found.clear();
    ShowHosts();
}

// Ends the search and empties the lists. The timers stop first, so no stored result or found host
// is handled afterwards.
void MPJoinLobbyWindow::Closed()
{
    timers.StopAll();
    // Set before the cancel below, so that EnumerationEnded drops an end reported because of it.
    closing = true;
    if (PeerLink* link = MultiplayerLink())
        link->CancelEnumeration();
    hostList.Clear();
    m_found.clear();
    if (hosts)
        hosts->ClearRows();
    if (names)
        names->RemoveAllItems();
}

// Works out the address to query, asking the player when direct queries are on, and starts the
// enumeration. It runs from kSearchTimer, both after Opened and each time the queries run out.
bool MPJoinLobbyWindow::StartHostSearch()
{
    PeerLink* link = MultiplayerLink();
    MPSession* session = GetSession();
    if (!link || !session)
        return false;
    if (g_config.TCPDirectQuery && !asked) {
        // Set before the dialog opens, so a search that starts again goes on with the stored
        // address.
        asked = true;
        const std::string first = MultiplayerText(1668), second = MultiplayerText(1671);
        Font* font = GetDefaultFont();
        GxPoint a{0, 0}, b{0, 0};
        if (font) {
            font->MeasureText(first.c_str(), -1, &a);
            font->MeasureText(second.c_str(), -1, &b);
        }
        const int32_t line = font ? font->GetDefaultHeight() : 12;
        // Wide enough for the longer text plus 40, but at least 260: a text of 200 gives 260, one
        // of 300 gives 340.
        auto* dialog = new MPDialog(this, 1300, std::max<int32_t>(std::max(a.x, b.x) + 40, 260), line + 125, first.c_str(), second.c_str());
        dialog->SetText(g_config.TCPDirectQueryAddress, 16);
        const int32_t answer = dialog->DoModal();
        const char* typed = dialog->GetText();
        // Copied before the dialog that returned the pointer is deleted.
        const std::string address = typed ? typed : "";
        delete dialog;
        if (answer != kDialogOK) {
            // Back to the connection list.
            SendWindowCommand(parent, MPLobbyWindow::kCancel, 0);
            return false;
        }
        CopyInto(g_config.TCPDirectQueryAddress, sizeof g_config.TCPDirectQueryAddress, address);
        WriteConfigFile();
    } else if (!g_config.TCPDirectQuery) {
        // With direct queries off the stored address is emptied, which makes the choice below fall
        // to the broadcast address.
        g_config.TCPDirectQueryAddress[0] = '\0';
        WriteConfigFile();
    }
    // An address left empty in the dialog also ends up as a broadcast to the local subnet.
    const std::string address = g_config.TCPDirectQueryAddress[0] ? g_config.TCPDirectQueryAddress : BroadcastAddress();
    const PeerLinkOptions options = LinkOptions(*session);
    if (!link->EnumerateHosts(address, options.port, options)) {
        ShowMultiplayerBox(1446, MultiplayerText(1446));
        return false;
    }
    // Started only once the enumeration runs; it ticks until ConnectToSelectedHost takes it or
    // Closed stops all timers.
    timers.Start(kExpiryTimer, 500);
    return true;
}

// Stores a copy of the host and leaves the list alone. Several hosts reported before the timer
// fires are then added in one pass with a single redraw.
void MPJoinLobbyWindow::HostFound(const FoundHost& host)
{
    if (closing)
        return;
    m_found.push_back(host);
    timers.Start(kFoundTimer, 1);
}

// While a connect is under way the end of the search is ignored, since kResultTimer must then
// carry the connect's result and not this one.
void MPJoinLobbyWindow::EnumerationEnded(int32_t result)
{
    if (closing || connecting)
        return;
    // 1: the queries ran out while the list is shown, so they start again; 2: cancelled.
    timers.Start(result == 1 ? kSearchTimer : kResultTimer, 100, ResultBytes(result));
}

void MPJoinLobbyWindow::ConnectEnded(int32_t result) { timers.Start(kResultTimer, 100, ResultBytes(result)); }

// A row's index is also the host's index in hostList. The placeholder row of an empty list has no
// host behind it, so its index fails the size check and gives null. The pointer leads into
// hostList and holds only until that list changes.
const FoundHost* MPJoinLobbyWindow::SelectedHost() const
{
    const int32_t index = hosts ? hosts->GetSelectedIndex() : -1;
    const auto& list = hostList.Hosts();
    return index >= 0 && static_cast<size_t>(index) < list.size() ? &list[static_cast<size_t>(index)] : nullptr;
}

// Rebuilds all rows and keeps the selection by index, not by host.
void MPJoinLobbyWindow::ShowHosts()
{
    if (!hosts)
        return;
    // Read before ClearRows removes the rows it refers to.
    const int32_t selected = hosts->GetSelectedIndex();
    hosts->ClearRows();
    for (const FoundHost& host : hostList.Hosts())
        hosts->AddRow(HostListItemText(host));
    if (hostList.Hosts().empty()) {
        hosts->AddRow(MultiplayerText(1441), 0, false);
    } else {
        // With row 1 of two selected and one host gone, index 1 is past the end and row 0 is
        // selected instead.
        hosts->SelectItem(selected >= 0 && selected < hosts->GetItemCount() ? selected : 0);
    }
    // The row at the same index may now be another host, so names and information are worked out
    // again.
    CheckSelectedHost();
}

void MPJoinLobbyWindow::ExpireHosts()
{
    if (hostList.Expire(platform::Milliseconds(), PeerLink::kHostExpiryMs))
        DebugPrint("REMOVING EXPIRED HOST FROM LIST\n");
    // Runs even when no host was dropped, so the rows are rebuilt at each tick of the expiry
    // timer.
    ShowHosts();
}

// Gathers this machine's version, check bytes and language, lets the free function compare them
// with the selected host, and shows its answer. Without a database the check bytes and language
// keep their defaults.
void MPJoinLobbyWindow::CheckSelectedHost()
{
    JoinCheckServices services;
    services.version1 = kVersion1;
    if (const GameDatabase* db = FrontEndDatabase()) {
        db->GetCheckBytes(services.checkBytes.data());
        services.language = db->GetLanguage();
        services.languageLetter = db->GetLanguageLetter();
    }
    // The leading colons are needed: without them the name would mean this method, which takes no
    // arguments.
    const JoinCheck check = ::CheckSelectedHost(SelectedHost(), services);
    if (names) {
        names->RemoveAllItems();
        for (const std::string& name : check.names)
            names->AddItem(name.c_str());
    }
    // The box is rewritten only when the text differs from the one it shows, so the regular
    // refresh does not clear it each time. With keepInfo the shown text stays, unless nothing has
    // been shown yet.
    if (info && (!check.keepInfo || m_infoText.empty()) && check.info != m_infoText) {
        m_infoText = check.info;
        info->Clear();
        info->AppendText(m_infoText.c_str(), TextBox::kDefaultColour, 0);
    }
}

// The major number is in the upper 16 bits: major 1 with minor 0 gives 65536, with minor 1 it
// gives 65537.
uint32_t GameVersionWord() { return kVersion1; }

bool ConnectToFoundHost(const FoundHost& host, const std::string& password)
{
    MPSession* session = GetSession();
    PeerLink* link = MultiplayerLink();
    if (!session || !link)
        return false;
    PeerLinkOptions options = LinkOptions(*session);
    // The port the host was found with replaces the configured one set by LinkOptions.
    options.port = host.port;
    options.password = password;
    if (!link->Connect(host.address, options))
        return false;
    // The game room takes the host's title only once the connect has started, so a failed start
    // leaves the room's title unchanged.
    if (MultiplayerScreen* screen = GetMultiplayerScreen())
        screen->gameRoom->SetSessionName(host.sessionName);
    return true;
}

// Supplies the dialogs, storage and connect call, and leaves the order of the steps to the free
// function of the same name. True means only that a connect started; its outcome comes later
// through ConnectEnded.
bool MPJoinLobbyWindow::ConnectToSelectedHost()
{
    // Stops the expiry, which could otherwise remove the very host that SelectedHost points to
    // while the password dialog is open.
    timers.Take(kExpiryTimer);
    JoinServices services;
    services.version1 = kVersion1;
    // The string comes in as the stored password and leaves as the typed one. It is replaced on a
    // cancel too, so the returned flag decides whether it counts.
    services.askPassword = [this](std::string& password) {
        const std::string prompt = MultiplayerText(1447);
        Font* font = GetDefaultFont();
        GxPoint size{0, 0}, xX{0, 0};
        if (font) {
            font->MeasureText(prompt.c_str(), -1, &size);
            font->MeasureText("xX", -1, &xX);
        }
        // Leaves room for 15 pairs of "xX" beside the prompt, matching the 30 passed to SetText
        // below.
        auto* dialog = new MPDialog(this, 1300, size.x + 15 * xX.x, 90, prompt.c_str(), nullptr);
        dialog->SetText(password.c_str(), 30);
        const bool ok = dialog->DoModal() == kDialogOK;
        const char* typed = dialog->GetText();
        password = typed ? typed : "";
        delete dialog;
        return ok;
    };
    services.keepPassword = [](const std::string& password) {
        CopyInto(g_config.GamePassword, sizeof g_config.GamePassword, password);
        WriteConfigFile();
    };
    services.showBox = [](int32_t textId, const std::string& text) { ShowMultiplayerBox(textId, text); };
    services.connect = [](const FoundHost& host, std::string& password) { return ConnectToFoundHost(host, password); };
    // Set before the call, so that a search ending during the dialog or the connect is ignored.
    connecting = true;
    const JoinResult result = ::ConnectToSelectedHost(SelectedHost(), g_config.GamePassword, services);
    // The flag stays set and the expiry timer stays off until kResultTimer handles the outcome.
    if (result == JoinResult::kStarted)
        return true;
    connecting = false;
    // Only a failed start needs a box here: a refusal has already shown its own, and a cancel was
    // the player's choice.
    if (result == JoinResult::kFailed)
        ShowMultiplayerBox(1440, MultiplayerText(1440));
    timers.Start(kExpiryTimer, 500);
    return false;
}

// Carries out what the notifications left behind. The expiry timer keeps running, while the other
// three are taken before their work, so each of them acts once per start.
void MPJoinLobbyWindow::WMTimer(TimerEvent*, uintptr_t userData)
{
    const int32_t timer = static_cast<int32_t>(userData);
    switch (timer) {
    case kExpiryTimer: ExpireHosts(); return;
    case kFoundTimer: {
        timers.Take(kFoundTimer);
        // One time stamp for the whole batch, so hosts handled together are stamped alike.
        const int64_t now = platform::Milliseconds();
        for (const FoundHost& host : m_found)
            hostList.Found(host, now);
        m_found.clear();
        ShowHosts();
        return;
    }
    case kSearchTimer:
        timers.Take(kSearchTimer);
        if (!closing)
            StartHostSearch();
        return;
    case kResultTimer: {
        // Taking the timer also returns the bytes that ConnectEnded or EnumerationEnded stored
        // with it.
        const int32_t result = ResultOf(timers.Take(kResultTimer));
        connecting = false;
        if (result == 0) {
            // The value 1 tells the lobby that the join has connected; OK with 0 would start
            // another connect.
            SendWindowCommand(parent, MPLobbyWindow::kOk, 1);
        } else if (result == 2) {
            ShowMultiplayerBox(1441, MultiplayerText(1441));
        } else {
            ShowMultiplayerBox(1440, MultiplayerText(1440));
            // The list is in use again after a failure, so hosts must expire again.
            timers.Start(kExpiryTimer, 500);
        }
        return;
    }
    default: return;
    }
}

int32_t MPJoinLobbyWindow::handleCommand(int32_t command, intptr_t value)
{
    if (command == listbox::kSelectionChanged && value == kHostList) {
        CheckSelectedHost();
        return 1;
    }
    // A double click arrives as the list's id combined with the event's bits, and acts like the
    // lobby's OK button.
    if (command == (kHostList | listbox::kDoubleClick))
        return SendWindowCommand(parent, MPLobbyWindow::kOk, 0);
    return 0;
}

// ---- MPLobbyWindow

MPLobbyWindow::MPLobbyWindow(BaseWindow* parentWindow)
    : MPWindow(parentWindow, "MP_Lobby", 0, 0, parentWindow->w, parentWindow->h,
               MultiplayerScreen::kLobbyWindow, "mp_main", "MP_LOBBY_rev1.bmp")
{
    // Both boxes get the same rectangle, scaled to the screen; SetMode conceals one and reveals
    // the other.
    int32_t px = 190, py = 70, pw = 550, ph = 475;
    ScaleToScreen(&px, &py, nullptr);
    ScaleToScreen(&pw, &ph, nullptr);
    hostWindow = new MPHostLobbyWindow(this, px, py, pw, ph);
    joinWindow = new MPJoinLobbyWindow(this, px, py, pw, ph);
}

MPLobbyWindow::~MPLobbyWindow()
{
    // The callback was registered with this object's address, so it must be gone before the object
    // is.
    if (m_registered)
        if (MPSession* session = GetSession())
            session->RemoveNotifyCallback(Notify, this);
    m_radio.reset();
}

void MPLobbyWindow::Build()
{
    title = AddText(0, 750, 30, ("(" + m_title + ")").c_str(), StaticText::kAlignRight);
    AddButton(kOk, 640, 550, "MP_MAIN_OK_x640y550.bmp", SimpleButton::kPush);
    AddButton(kCancel, 495, 550, "MP_MAIN_Cancel_x495y550.bmp", SimpleButton::kPush);
    m_radio = std::make_unique<RadioGroup>(2, 1);
    m_radioButtons[0] = AddButton(kHost, 25, 165, "MP_LB_HOST_x025y165.bmp", SimpleButton::kLatch);
    m_radioButtons[1] = AddButton(kJoin, 25, 110, "MP_LB_JOIN_x025y110.bmp", SimpleButton::kLatch);
    for (SimpleButton* button : m_radioButtons) {
        m_radio->Add(button);
        button->SetGroup(m_radio.get());
    }
    hostWindow->Build();
    joinWindow->Build();
}

// The text is kept as well, so a title set before Build is used when the control is created.
void MPLobbyWindow::SetTitle(const std::string& text)
{
    m_title = text;
    if (title)
        title->SetText(("(" + text + ")").c_str());
}

void MPLobbyWindow::Opened()
{
    // The flag prevents a second registration when the lobby opens twice; a negative answer leaves
    // it false, so the next opening tries again.
    if (MPSession* session = GetSession(); session && !m_registered)
        m_registered = session->AddNotifyCallback(Notify, this) >= 0;
    // Enters the stored mode afresh, which fills the host box or starts the search.
    SetMode(m_mode);
}

void MPLobbyWindow::Closed()
{
    if (m_registered)
        if (MPSession* session = GetSession())
            session->RemoveNotifyCallback(Notify, this);
    m_registered = false;
    if (!joinWindow->IsConcealed())
        joinWindow->Closed();
}

// Any mode other than 1 counts as 2. With shown false only the mode is recorded, to be applied by
// the next Opened.
void MPLobbyWindow::SetMode(int32_t mode, bool shown)
{
    // Read before the boxes change, since it tells whether a search has to be ended when switching
    // to host mode.
    const bool wasJoining = !joinWindow->IsConcealed() && !IsConcealed();
    m_mode = mode == 1 ? 1 : 2;
    if (!shown)
        return;
    if (m_radio && m_radioButtons[0])
        m_radio->Select(m_radioButtons[m_mode == 1 ? 0 : 1]);
    if (m_mode == 1) {
        if (wasJoining)
            joinWindow->Closed();
        joinWindow->Conceal();
        hostWindow->Reveal();
        hostWindow->Fill();
        SetFocusWindow(hostWindow->title);
    } else {
        hostWindow->Conceal();
        joinWindow->Reveal();
        // Also runs when the join box was already shown, so choosing Join again empties the list
        // and searches anew.
        joinWindow->Opened();
    }
    InvalidateTree();
}

// Hosts with the title and password that Validate has just put in g_config, so it must run after a
// Validate that gave 0.
bool MPLobbyWindow::Host()
{
    MPSession* session = GetSession();
    PeerLink* link = MultiplayerLink();
    if (!session || !link)
        return false;
    PeerLinkOptions options = LinkOptions(*session);
    const std::vector<NetworkAdapter> adapters = ListNetworkAdapters();
    // Without any adapter the bind address keeps its default.
    if (!adapters.empty())
        options.bindAddress = adapters[SelectAdapter(adapters, g_config.AdapterName)].address;
    options.sessionName = g_config.GameTitle;
    options.passwordRequired = g_config.GamePasswordRequired;
    options.password = g_config.GamePassword;
    if (!link->Host(options))
        return false;
    if (MultiplayerScreen* screen = GetMultiplayerScreen())
        screen->gameRoom->SetSessionName(options.sessionName);
    return true;
}

// Returns 0 once hosting has started or a join has connected, and 1 where the lobby stays open.
// Cancel is not handled here and gives 0 as well.
int32_t MPLobbyWindow::handleCommand(int32_t command, intptr_t value)
{
    switch (command) {
    case kOk:
        // A join that connected: the screen opens the game room.
        if (value == 1)
            return 0;
        if (!MultiplayerLink() || !GetSession())
            return 1;
        if (m_mode == 1) {
            const int32_t answer = hostWindow->Validate();
            if (answer != 0) {
                // Answer 1 shows text 1439, 2 shows 1468, and 3, the password that is too long,
                // shows 1436.
                const int32_t text = answer == 1 ? 1439 : answer == 2 ? 1468 : 1436;
                ShowMultiplayerBox(text, MultiplayerText(text));
                return 1;
            }
            if (!Host()) {
                ShowMultiplayerBox(1438, MultiplayerText(1438));
                return 1;
            }
            return 0;
        }
        // The result is not needed: the method shows its own boxes, and success comes back as kOk
        // with value 1.
        joinWindow->ConnectToSelectedHost();
        return 1;
    case kHost:
    case kJoin:
        SetMode(command == kHost ? 1 : 2);
        return 1;
    default: return 0;
    }
}

// Enter (13) acts as OK and Escape (27) as Cancel. The value is 0, so Enter in join mode starts a
// join.
int32_t MPLobbyWindow::WMChar(int32_t code, int32_t kind)
{
    if (kind == 0 && (code == 13 || code == 27)) {
        SendWindowCommand(this, code == 13 ? kOk : kCancel, 0);
        return 1;
    }
    return 0;
}

// The context is the lobby passed at registration, and the reason decides what type data points
// to. Missing data counts as result 0.
bool MPLobbyWindow::Notify(void* context, int32_t reason, const void* data)
{
    auto* lobby = static_cast<MPLobbyWindow*>(context);
    switch (reason) {
    case kNotifyHostFound:
        if (data)
            lobby->joinWindow->HostFound(*static_cast<const FoundHost*>(data));
        return true;
    case kNotifyEnumDone:
        lobby->joinWindow->EnumerationEnded(data ? *static_cast<const int32_t*>(data) : 0);
        return true;
    case kNotifyConnectDone:
        lobby->joinWindow->ConnectEnded(data ? *static_cast<const int32_t*>(data) : 0);
        return true;
    default:
        DebugPrint("UpdateLobbyInfo Handler NOT handling notify (is this ok?): %d\n", reason);
        return false;
    }
}
