// The game room: rows, chat and buttons over the session.
#include "Velmora/frontend/MPGameRoomWindow.h"

#include "Pravel/ControlBitmap.h"
#include "Pravel/EditBox.h"
#include "Pravel/SimpleButton.h"
#include "Pravel/StaticText.h"
#include "Pravel/Toolkit.h"
#include "Velmora/frontend/FrontEndScreens.h"
#include "Velmora/frontend/MPGameRoom.h"
#include "Velmora/frontend/MPLobbyWindow.h"
#include "Velmora/frontend/MPMission.h"
#include "Velmora/frontend/MPReport.h"
#include "Velmora/frontend/MissionSelectionScreen.h"
#include "Velmora/frontend/OptionsScreen.h"
#include "Velmora/frontend/PlayerLog.h"
#include "Velmora/frontend/WeaponLoadoutScreen.h"
#include "Velmora/multiplayer/Launch.h"
#include "Velmora/multiplayer/MessagePump.h"
#include "Velmora/multiplayer/MultiplayerLayer.h"
#include "Velmora/multiplayer/PeerLink.h"
#include "Velmora/shell/DebugPrint.h"
#include "Velmora/shell/ScreenTable.h"
#include "Velmora/simclient/TimeManager.h"
#include "platform/Text.h"

namespace {

// Released, pressed and disabled: most of the room's buttons are disabled until the mission and
// the players allow them, and look it.
constexpr int32_t kRoomButtonFrames = 3;

// The chat line keeps the keys while the room is shown; Escape still leaves the room.
class ChatEditBox final : public EditBox {
public:
    using EditBox::EditBox;
    // Answers 0 for Escape without passing it to EditBox, the same answer the room's own WMChar
    // gives for a key it has no use for. Other characters take the ordinary edit path.
    int32_t WMChar(int32_t code, int32_t kind) override { return kind == 0 && code == 27 ? 0 : EditBox::WMChar(code, kind); }
};

} // namespace

MPGameRoomWindow::MPGameRoomWindow(BaseWindow* parentWindow)
    : MPWindow(parentWindow, "MP_GameRoom", 0, 0, parentWindow->w, parentWindow->h,
               MultiplayerScreen::kGameRoomWindow, "mp_gamerm", "MP_GAMEROOM_rev.bmp"),
      timers(this, "MultiplayerGameRm")
{
}

// The session holds this object as its callback context, so the registration has to end before the
// object does.
MPGameRoomWindow::~MPGameRoomWindow() { Unregister(); }

// Makes the widgets that are the same for host and client. The play or ready button and the
// mission button depend on the role and are left to MakeRoleButtons. Until this has run the widget
// pointers are null, which is why the other methods test them.
void MPGameRoomWindow::Build()
{
    // Uses the stored text, so a title or session name set before the widgets existed still
    // appears.
    title = AddText(0, 750, 30, ("(" + m_title + ")").c_str(), StaticText::kAlignRight);
    sessionName = AddText(0, 230, 95, m_sessionName.c_str());
    sessionName->textColour = 0x40C0F0;
    players = new ColumnListBox(this, kPlayers, 230, 115, 515, 260, {45, 270});
    chat = new ColumnListBox(this, kChatBox, 215, 425, 528, 68, {});
    chatEdit = new ChatEditBox(this, kChatEdit, 220, 510, 455, 20, nullptr, GetDefaultFont(), 1, 0);
    chatEdit->SetMaxLength(79);
    chatEdit->SetTextColor(0xFFFFFF);
    const struct {
        int32_t id, x, y;
        const char* bitmap;
    } fixed[6] = {{kDrop, 25, 405, "x025y405.bmp"},    {kBrief, 25, 185, "x025y185.bmp"},
                  {kLoadout, 25, 240, "x025y240.bmp"}, {kOptions, 25, 295, "x025y295.bmp"},
                  {kCancel, 500, 550, "MP_GR_Cancel_x640y550.bmp"}, {kSend, 685, 505, "MP_GR_Send_x685y505.bmp"}};
    // Fills slots 0 to 5 in table order; slots 6 and 7 belong to MakeRoleButtons.
    for (size_t i = 0; i < 6; ++i)
        buttons[i] = AddButton(fixed[i].id, fixed[i].x, fixed[i].y, fixed[i].bitmap, SimpleButton::kPush, kRoomButtonFrames);
    for (int32_t id : {kDrop, kBrief, kLoadout, kOptions})
        if (auto* button = static_cast<SimpleButton*>(FindChildById(id)))
            button->Enable(0);
}

// Replaces the two role buttons when the role changed since they were made. Opened and Entered
// both call it, so a repeated call with the same role has to leave the existing buttons, and a
// pressed Ready, alone.
void MPGameRoomWindow::MakeRoleButtons()
{
    MPSession* session = GetSession();
    const bool hosting = session && session->Transport().Hosting();
    // m_hosting starts false, which is also a client's value, so the pointer test is what lets the
    // first call on a client through.
    if (playOrReady && hosting == m_hosting)
        return;
    ArchiveScope scope(Archive());
    for (SimpleButton** button : {&playOrReady, &mission})
        if (*button) {
            // Taken out of the window's children before the delete, so that the window keeps no
            // pointer to a deleted button.
            RemoveChild(*button);
            delete *button;
            *button = nullptr;
        }
    m_hosting = hosting;
    // Ready is a toggle because handleCommand reads its state to tell ready from not ready; Play
    // is a plain push.
    playOrReady = hosting ? AddButton(kPlay, 625, 550, "MP_GR_Play_x625y550.bmp", SimpleButton::kPush, kRoomButtonFrames)
                          : AddButton(kReady, 625, 550, "MP_GR_Ready_x625y550.bmp", SimpleButton::kToggle, kRoomButtonFrames);
    mission = AddButton(kMission, 25, 110, hosting ? "x025y110.bmp" : "PLATFORM_x025y110.bmp", SimpleButton::kPush, kRoomButtonFrames);
    buttons[6] = playOrReady;
    buttons[7] = mission;
    // These buttons can be made after the window itself was loaded and shown, so each is loaded
    // here by hand, and revealed unless the window is concealed.
    for (SimpleButton* button : {playOrReady, mission}) {
        button->loadMemObjects();
        button->unloaded = 0;
        if (!IsConcealed())
            button->Reveal();
    }
}

void MPGameRoomWindow::SetTitle(const std::string& text)
{
    m_title = text;
    if (title)
        title->SetText(("(" + text + ")").c_str());
}

void MPGameRoomWindow::SetSessionName(const std::string& name)
{
    // A peer's text, shown as it is, never used as a format.
    m_sessionName = platform::PrintableName(name);
    if (sessionName)
        sessionName->SetText(m_sessionName.empty() ? " " : m_sessionName.c_str());
}

void MPGameRoomWindow::Opened()
{
    // State 1 makes CloseSubScreen answer false, so the session's timers that waited for a
    // sub-screen or a mission act again.
    m_subScreen = 1;
    if (layer)
        MakeRoleButtons();
    UpdatePlayers();
    SetFocusWindow(chatEdit);
}

void MPGameRoomWindow::Closed() {}

// Without a session nothing is registered or started. The registration comes before the player
// list is raised or asked for, so that Notify is in place to hear the answer.
void MPGameRoomWindow::Entered()
{
    MPSession* session = GetSession();
    if (!session)
        return;
    // The room can be entered again while still registered; the flag keeps the callback from being
    // added twice.
    if (!m_registered) {
        session->AddNotifyCallback(Notify, this);
        m_registered = true;
    }
    if (layer)
        MakeRoleButtons();
    // WMTimer does not take this timer as it does the room's others, so it goes on ticking until
    // LeaveGameRoom stops them all.
    timers.Start(kKeepAliveTimer, 2000);
    if (session->Transport().Hosting())
        session->RaiseNotify(kNotifyPlayers, &session->Players());
    else
        session->SendGameRoomRequest(9, 0);
    // The connection may have been lost before the room was registered to hear of it, so the flag
    // is checked here and leads to the same ending as the notification.
    if (session->connectionLost)
        timers.Start(kEndedTimer, 100);
}

// Can be called repeatedly. The flag is cleared even when the session has gone, so that the next
// Entered registers with whatever session exists then.
void MPGameRoomWindow::Unregister()
{
    if (m_registered)
        if (MPSession* session = GetSession())
            session->RemoveNotifyCallback(Notify, this);
    m_registered = false;
}

// Copies what a notification carries and starts a timer, because the handler runs after this call
// has returned: a scenario choice goes into the timer's bytes, a chat line into pendingChat. The
// context is the room passed in Entered. The result tells whether the reason was one the room
// knows.
bool MPGameRoomWindow::Notify(void* context, int32_t reason, const void* data)
{
    auto* room = static_cast<MPGameRoomWindow*>(context);
    switch (reason) {
    case kNotifyPlayers: room->timers.Start(kPlayersTimer, 1); return true;
    case kNotifySessionLost: {
        // Missing data counts as reason 1. Reason 2 leads to the removed timer and its message;
        // other reasons lead to the ended timer.
        const int32_t why = data ? *static_cast<const int32_t*>(data) : 1;
        MPReportLost(why);
        room->timers.Start(why == 2 ? kRemovedTimer : kEndedTimer, 100);
        return true;
    }
    case kNotifyGameState: {
        if (!data)
            return true;
        const int32_t state = *static_cast<const int32_t*>(data);
        MPReportState(state);
        if (state == 1) {
            // What the host sends after its load belongs to this machine's mission: it waits
            // in the queue until that mission loads.
            if (MPSession* session = GetSession(); session && !session->LocalIsHost())
                SuspendMultiplayerPump(true);
            // The handler of this timer lets the pump run again. It is started on the host too,
            // where the handler does not start the mission a second time.
            room->timers.Start(kLoadedTimer, 100);
        } else if (state == 2) {
            if (TimeManager* clock = GetTimeManager())
                clock->Resync();
        } else if (state == 3)
            room->timers.Start(kEndedTimer, 100);
        return true;
    }
    case kNotifyScenario:
        if (data)
            room->timers.Start(kScenarioTimer, 100, EncodeScenarioChoice(*static_cast<const ScenarioChoiceRecord*>(data)));
        return true;
    case kNotifyChat:
        if (data) {
            const auto* record = static_cast<const ChatRecord*>(data);
            // Several lines can arrive before the timer fires, so they queue here in order and the
            // timer carries no text itself.
            room->pendingChat.emplace_back(record->sender, record->text);
            room->timers.Start(kChatTimer, 1);
        }
        return true;
    default:
        DebugPrint("UpdateGameRoomPlayers Handler NOT handling notify (is this ok?): %d\n", reason);
        return false;
    }
}

// Rebuilds the rows from the session's players, then passes the claims to the mission selection
// screen if that exists. The buttons are updated last because Drop depends on the selection
// restored here.
void MPGameRoomWindow::UpdatePlayers()
{
    MPSession* session = GetSession();
    if (players) {
        // Read before ClearRows and restored by position. Row 2 is selected again when the new
        // list has at least three rows; with two rows it is not.
        const int32_t selected = players->GetSelectedIndex();
        players->ClearRows();
        if (session) {
            MPReportPlayers(session->Players());
            const bool hosting = session->Transport().Hosting();
            for (const auto& player : session->Players()) {
                // The host may pick another player's row (to drop it); nobody else picks rows.
                players->AddRow(GameRoomRowText(*player, FrontEndDatabase()), player->id, hosting && player.get() != session->LocalPlayer());
            }
        }
        if (selected >= 0 && selected < players->GetItemCount())
            players->SelectItem(selected);
    }
    if (session)
        if (auto* selection = dynamic_cast<MissionSelectionScreen*>(GetScreen(kScreenMissionSelect)))
            selection->MarkPlayerClaims(session->Players());
    UpdateButtons();
}

// Gathers the session's state into a view and lets UpdateGameRoomButtons decide. Without a session
// the view describes a client that has no player.
void MPGameRoomWindow::UpdateButtons()
{
    MPSession* session = GetSession();
    GameRoomView view;
    view.hosting = session && session->Transport().Hosting();
    view.local = session ? session->LocalPlayer() : nullptr;
    view.allPlayersReady = session && session->AllPlayersReady();
    view.scenarioLoaded = SessionScenarioLoaded();
    view.chosenHullId = ChosenSessionHull();
    const GameRoomButtons b = UpdateGameRoomButtons(view);
    const std::pair<int32_t, bool> states[] = {{kMission, b.mission}, {kOptions, b.options}, {kPlay, b.play},
                                               {kReady, b.ready},     {kBrief, b.brief},     {kLoadout, b.loadout}};
    // Play and Ready do not exist together, so the lookup of one of them finds nothing and is
    // passed over.
    for (const auto& [buttonId, enabled] : states)
        if (auto* button = dynamic_cast<SimpleButton*>(FindChildById(buttonId)))
            button->Enable(enabled ? 1 : 0);
    // Drop is decided here because it depends on the selected row, which the view does not carry.
    if (auto* drop = dynamic_cast<SimpleButton*>(FindChildById(kDrop)))
        drop->Enable(view.hosting && players && players->GetSelectedIndex() >= 0 ? 1 : 0);
    InvalidateTree();
}

void MPGameRoomWindow::AddChatLine(int32_t sender, const std::string& text)
{
    MPSession* session = GetSession();
    if (!chat || !session)
        return;
    chat->AddItem(ChatLineText(session->Players(), sender, text).c_str());
    MPReportChat(sender, text);
    // Scrolls to the newest line: with 10 lines and 4 visible rows the top index becomes 6. While
    // the lines still fit, the difference is zero or negative and the top stays at 0.
    chat->SetTopIndex(std::max(0, chat->GetItemCount() - chat->GetVisibleRowCount()));
}

// Ends the room's part in the session but does not change the window shown; callers follow it with
// GoBack.
void MPGameRoomWindow::LeaveGameRoom()
{
    MPSession* session = GetSession();
    if (session)
        session->Transport().StopAnsweringQueries();
    // Done before the session is reset below, so that a notification raised by the reset cannot
    // start the room's timers again.
    Unregister();
    if (chat)
        chat->RemoveAllItems();
    if (chatEdit)
        chatEdit->SetText("");
    if (players)
        players->ClearRows();
    pendingChat.clear();
    timers.StopAll();
    // StopAll may have dropped the loaded timer, whose handler would have resumed the pump.
    // Without this call it could stay suspended for the next session.
    SuspendMultiplayerPump(false);
    EndSessionMission();
    if (session) {
        DestroyFrontEndScenario();
        if (PlayerLog* log = GetPlayerLog())
            log->ClearScenario();
        DestroyScreen(kScreenMissionSelect);
        session->Transport().ResetAfterSessionLost();
        session->ClearPlayers();
    }
    // The player list was emptied above, so no row is left to drop.
    if (auto* drop = dynamic_cast<SimpleButton*>(FindChildById(kDrop)))
        drop->Enable(0);
}

void MPGameRoomWindow::GoBack()
{
    auto* screen = dynamic_cast<MultiplayerScreen*>(parent);
    // Read before the flag is cleared, because it decides both whether the session is destroyed
    // and which window is shown.
    const bool launched = IsMultiplayerLaunch();
    ClearMultiplayerLaunch();
    if (launched)
        DestroyMultiplayerSession();
    if (screen)
        screen->ShowWindowById(launched ? MultiplayerScreen::kMainWindow : MultiplayerScreen::kLobbyWindow);
}

bool MPGameRoomWindow::StartMission()
{
    // Set before the start, so that CloseSubScreen holds back the session's timers while the
    // mission runs. Opened sets it back to 1.
    m_subScreen = 6;
    if (::StartSessionMission()) {
        // The mission's container hears the session now; the room waits to be shown again.
        Unregister();
        if (players)
            players->ClearRows();
        if (chatEdit)
            chatEdit->SetText("");
        if (chat)
            chat->RemoveAllItems();
        return true;
    }
    // A mission that does not start ends the whole visit: the room is left and the previous window
    // shown, so callers need no cleanup of their own.
    LeaveGameRoom();
    GoBack();
    return false;
}

bool MPGameRoomWindow::CloseSubScreen()
{
    // The screens the room opens, by sub-screen state 2 to 5.
    constexpr int32_t kScreens[4] = {kScreenMissionSelect, kScreenOptions, kScreenWeaponLoadout, kScreenTextBrief};
    // States 0 and 1 have nothing over the room, so the timers may act.
    if (m_subScreen < 2 || m_subScreen > 6)
        return false;
    // State 6 is a running mission, which has no screen to close here, yet the answer is still
    // true. For the others the state less 2 is the index: state 4 gives entry 2, the weapon
    // loadout.
    if (m_subScreen <= 5)
        if (BaseWindow* open = GetScreen(kScreens[m_subScreen - 2]))
            open->WMChar(27, 0);
    return true;
}

// Does the work that Notify put off. The four timers from kRemovedTimer to kScenarioTimer (1241 to
// 1244) can be held back by CloseSubScreen; keep-alive, players and chat run regardless. A held
// timer returns before Take, so its data stays with it for a later tick.
void MPGameRoomWindow::WMTimer(TimerEvent*, uintptr_t userData)
{
    const auto timerId = static_cast<int32_t>(userData);
    // The session's turns wait while the mission started from the room runs, and while a
    // screen opened from the room is up, which is told to close first.
    if (timerId >= kRemovedTimer && timerId <= kScenarioTimer && CloseSubScreen())
        return;
    switch (timerId) {
    case kLoadedTimer:
        timers.Take(kLoadedTimer);
        // The host already started its mission from Play, so StartMission is for clients here.
        if (MPSession* session = GetSession(); session && !session->LocalIsHost())
            StartMission();
        // Resumed after StartMission, so that the messages that waited in the queue meet a loaded
        // mission.
        SuspendMultiplayerPump(false);
        return;
    case kScenarioTimer: {
        ScenarioChoiceRecord choice;
        // Taken before decoding, so a record that cannot be decoded is dropped rather than tried
        // again. The buttons are updated in either case.
        const std::vector<uint8_t> bytes = timers.Take(kScenarioTimer);
        if (DecodeScenarioChoice(bytes.data(), bytes.size(), choice, nullptr))
            TakeScenarioChoice(choice);
        UpdateButtons();
        return;
    }
    case kKeepAliveTimer:
        if (MPSession* session = GetSession())
            session->SendKeepAlive();
        return;
    case kPlayersTimer:
        timers.Take(kPlayersTimer);
        UpdatePlayers();
        return;
    case kChatTimer: {
        timers.Take(kChatTimer);
        // Moved out first, so the loop walks a list of its own and lines queued meanwhile go to
        // the emptied member.
        const auto lines = std::move(pendingChat);
        pendingChat.clear();
        for (const auto& [sender, text] : lines)
            AddChatLine(sender, text);
        return;
    }
    case kRemovedTimer:
        timers.Take(kRemovedTimer);
        ShowMultiplayerBox(1431, MultiplayerText(1431));
        LeaveGameRoom();
        GoBack();
        return;
    case kEndedTimer: {
        timers.Take(kEndedTimer);
        MPSession* session = GetSession();
        if (!session || !session->connectionLost)
            ShowMultiplayerBox(1432, MultiplayerText(1432));
        // Cleared once it has served, otherwise the next Entered on this session would start the
        // ended timer again.
        if (session)
            session->connectionLost = false;
        LeaveGameRoom();
        GoBack();
        return;
    }
    default: return;
    }
}

// Answers 1 for a command the room knows, even when the state lets it do nothing, and 0 for the
// rest.
int32_t MPGameRoomWindow::handleCommand(int32_t command, intptr_t value)
{
    MPSession* session = GetSession();
    switch (command) {
    case kCancel:
        // The host ends the session for everybody, while a client sends a request. Both must
        // happen before LeaveGameRoom resets the transport.
        if (session) {
            if (session->Transport().Hosting())
                session->Transport().TerminateSession();
            else
                session->SendGameRoomRequest(6, 0);
        }
        LeaveGameRoom();
        GoBack();
        return 1;
    case kSend:
    case kChatEdit:
        // The Send button and Enter in the chat line both come here. An empty line is not sent,
        // and the text is cleared once it is.
        if (session && chatEdit && !chatEdit->GetText().empty()) {
            session->SendChat(chatEdit->GetText(), 1, 0);
            chatEdit->SetText("");
        }
        return 1;
    case kReady:
        if (session && playOrReady) {
            const bool ready = playOrReady->GetState() == 1;
            DebugPrint(ready ? "PLAYER IS READY\n" : "PLAYER IS NOT READY\n");
            session->SendGameRoomRequest(4, ready ? 1 : 0);
        }
        return 1;
    case kDrop:
        if (session && players && session->Transport().Hosting()) {
            const int32_t row = players->GetSelectedIndex();
            // The row's item data is the player id that UpdatePlayers stored with it. An index
            // below 0 means no row is selected.
            if (row >= 0)
                session->Transport().DestroyPeer(players->GetItemData(row));
            if (auto* drop = dynamic_cast<SimpleButton*>(FindChildById(kDrop)))
                drop->Enable(0);
        }
        return 1;
    case kPlay:
        if (session && session->LocalIsHost()) {
            session->Transport().StopAnsweringQueries();
            // Disabled before the start, so that a second press cannot start the mission again.
            if (playOrReady)
                playOrReady->Enable(0);
            StartMission();
        }
        return 1;
    case kBrief:
        m_subScreen = 5;
        if (GetScreen(kScreenTextBrief) || CreateScreen(kScreenTextBrief, nullptr))
            ShowScreen(kScreenTextBrief, true);
        return 1;
    case kMission:
        // The host chooses the mission on the selection screen, a client its boat in the host's.
        if (session && (session->LocalIsHost() || SessionScenarioLoaded())) {
            m_subScreen = 2;
            ShowScreen(kScreenMissionSelect, true);
        }
        return 1;
    case kOptions:
        m_subScreen = 3;
        if (GetScreen(kScreenOptions) || CreateScreen(kScreenOptions, nullptr)) {
            // Set before showing: the screen keeps it through its load.
            if (auto* options = dynamic_cast<OptionsScreen*>(GetScreen(kScreenOptions)))
                options->SetReturnScreen(kScreenMultiplayer);
            ShowScreen(kScreenOptions, true);
        }
        return 1;
    case kLoadout:
        // The loadout of the boat this player claimed: the scenario's entity chosen for it.
        m_subScreen = 4;
        if (GetScreen(kScreenWeaponLoadout) || CreateScreen(kScreenWeaponLoadout, nullptr))
            ShowScreen(kScreenWeaponLoadout, true);
        return 1;
    default:
        // The chat box is a list too, so the value is compared with the player list's id. A new
        // selection matters because Drop depends on it.
        if (command == listbox::kSelectionChanged && value == kPlayers) {
            DebugPrint("list Box item selected!\n");
            UpdateButtons();
            return 1;
        }
        return 0;
    }
}

// Turns Escape and Enter into the commands of Cancel and the chat line, so that keys and buttons
// share the code in handleCommand.
int32_t MPGameRoomWindow::WMChar(int32_t code, int32_t kind)
{
    if (kind == 0 && code == 27) {
        SendWindowCommand(this, kCancel, 0);
        return 1;
    }
    if (kind == 0 && code == 13) {
        SendWindowCommand(this, kChatEdit, 0);
        return 1;
    }
    return 0;
}
