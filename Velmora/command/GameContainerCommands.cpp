// The container's commands, hotkeys, panels, timers, message logs and session notifications.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "Pravel/ControlBitmap.h"
#include "Pravel/DialogWindow.h"
#include "Pravel/PopUpButtonPanel.h"
#include "Pravel/PopUpMenuPanel.h"
#include "Pravel/PopUpTextPanel.h"
#include "Pravel/TextBox.h"
#include "Pravel/Toolkit.h"
#include "Velmora/command/ChatEntryDialog.h"
#include "Velmora/command/DLLHostWindow.h"
#include "Velmora/command/GameContainer.h"
#include "Velmora/command/EscapeMenu.h"
#include "Velmora/command/HostServices.h"
#include "Velmora/command/MessageLog.h"
#include "Velmora/command/NavChartFrame.h"
#include "Velmora/soundmanager/SoundManager.h"
#include "Velmora/shell/ScreenTable.h"
#include "Velmora/command/StationRouter.h"
#include "Velmora/command/WidgetFactory.h"
#include "Velmora/shell/DebugPrint.h"
#include "Velmora/shell/GameShell.h"
#include "Velmora/shell/MainWindow.h"
#include "Velmora/shell/TextLookup.h"
#include "Velmora/simclient/EngineMessages.h"
#include "Velmora/simclient/EntityMirror.h"
#include "Velmora/simclient/MissionRun.h"
#include "Velmora/simclient/TimeManager.h"
#include "Velmora/shell/HotkeyTable.h"
#include "simshared/EngineServices.h"
#include "platform/window/WindowMessages.h"
#include "stations/GameObjects.h"

namespace {

// Time compression factors by step, so index 3 runs at 8 times. SetCompression uses its index here
// directly, so callers must pass 0 to 4; the keys 1030 and 1031 keep to that by wrapping.
constexpr int32_t kSteps[5] = {1, 2, 4, 8, 16};
constexpr int32_t kShipControlStation = 9140;
// A blink timer's user data is this base plus its log's index, 0xB1100 to 0xB1102. WMTimer
// recognises blink timers by that range alone, so kContainerTimer must stay outside it.
constexpr uintptr_t kBlinkTimerBase = 0xB1100;
constexpr uintptr_t kContainerTimer = 0xC0417;

// Never returns null, so a missing text becomes an empty label instead of a null passed to the
// menus and boxes.
const char* T(int32_t id)
{
    const char* text = GetText(id);
    return text ? text : "";
}

// A box of the session's timers: through the session, which may answer it itself.
void SessionBox(ContainerSession* session, int32_t textId, const char* text)
{
    if (session)
        session->ShowBox(textId, text);
    else
        ShowMessageBox(text, T(1434), platform::MB_OK);
}

// No own ship counts as not alive, the same as one at 100 percent damage.
bool Alive()
{
    const OwnShipInterface* ship = CachedOwnShip();
    return ship && ship->DamagePercent < 100;
}

constexpr uint32_t kChatColours[8] = {0x0000FF, 0xFFCC00, 0x0099FF, 0x00CC00, 0x00FFFF, 0xFF66FF, 0x006699, 0x009966};

} // namespace

// The remainder keeps the sign of a negative id, so 8 is added to bring it into the table: id -3
// gives -3, then 5, and so 0xFF66FF. Ids eight apart share a colour.
uint32_t GetChatColour(int32_t playerId)
{
    int32_t i = playerId % 8;
    if (i < 0)
        i += 8;
    return kChatColours[i];
}

// Takes the commands of the bar's buttons and panels as well as those HandleTaskBarCommand passes
// on. While input is locked it answers 1, so the command is swallowed and does not reach the base
// class.
int32_t GameContainer::handleCommand(int32_t command, intptr_t value)
{
    if (m_inputLocked)
        return 1;
    // Only the low word names the command; the high word can carry a panel id (9994) or an order's
    // key. An order item made as 3 * 65536 + 8108 = 204716 comes back here as 8108.
    const int32_t commandId = command & 0xFFFF;
    // The mission opens on its first station while the id still names the chart.
    const bool chartShown = m_current == kNavScreen && CurrentScreen() == kScreenNavigation;
    if (commandId == m_current && (commandId != kNavScreen || chartShown))
        return 1;
    switch (commandId) {
    case kNavScreen:
        // Screen 16 lies over the container; the engine's own noise stops on the chart.
        if (!GetScreen(kScreenNavigation))
            CreateScreen(kScreenNavigation, this);
        // Asked again after the creation: if the screen could not be made, m_current keeps its old
        // value and a later request is not dropped as already shown.
        if (GetScreen(kScreenNavigation)) {
            m_current = kNavScreen;
            if (SoundManager* sm = GetSoundManager())
                sm->StopEngineSound();
            ShowScreen(kScreenNavigation, false);
        }
        break;
    case kEntityView:
        // Screen 17 lies over the container like the chart.
        if (!GetScreen(kScreenEntView))
            CreateScreen(kScreenEntView, this);
        if (GetScreen(kScreenEntView)) {
            m_current = kEntityView;
            ShowScreen(kScreenEntView, false);
        }
        break;
    case 1200: {
        // The pause covers only the question. It is given back before the answer is looked at, so
        // Cancel leaves the pause count as it was.
        PauseSinglePlayer(true);
        const int32_t answer = ShowMessageBox(T(1429), T(46), platform::MB_OKCANCEL);
        PauseSinglePlayer(false);
        // The game's own box answers its dialog result, the system's box (before the screens are
        // up) the system's OK.
        if (answer == kDialogOK || answer == platform::IDOK)
            EndMissionConfirmed();
        break;
    }
    case 1300:
        ClosePanels(true);
        // The options go back to the running container, whose showing gives the pause back;
        // without the screen in the build the mission runs on.
        if (GetScreen(kScreenOptions) || CreateScreen(kScreenOptions, nullptr)) {
            PauseSinglePlayer(true);
            ShowScreen(kScreenOptions, true);
        }
        break;
    // A value of 1 opens the panel and any other value closes it; 1700 and 7530 follow the same
    // rule.
    case 1500:
        if (value == 1)
            RevealGroupPanel();
        else if (m_groupPanel)
            m_groupPanel->Conceal();
        break;
    case 1700:
        if (value == 1) {
            if (CachedOwnShip()) {
                BuildOrdersPanel();
                if (m_ordersPanel)
                    m_ordersPanel->Reveal();
            } else if (auto* b = static_cast<BaseWidget*>(Element(1700))) {
                // Without an own ship there is nobody to give orders to, so the button goes to
                // state 2 and is disabled instead of a panel being built.
                b->SetState(2);
                b->Enable(0);
            }
        } else {
            DeleteOrdersPanel();
        }
        break;
    case 7200:
    case 7300:
    case 7400:
        if (DLLHostWindow* helm = FindStationHost(kShipControlStation)) {
            // Maps 7200, 7300 and 7400 to the ship control station's messages 13730, 13729 and
            // 13728. The value goes along unchanged, and without a host for that station nothing
            // is sent.
            const int32_t order = commandId == 7200 ? 13730 : commandId == 7300 ? 13729 : 13728;
            helm->SendCommand(order, value, DLLCMD_MESSAGE);
            helm->CallFinishedCommand();
        }
        break;
    case 7500: SelectCrewLog(); break;
    case 7510: SelectRadioLog(); break;
    case 7520: SelectChatLog(); break;
    case 7530:
        if (m_messagesPanel) {
            if (value == 1)
                m_messagesPanel->Reveal();
            else
                m_messagesPanel->Conceal();
        }
        break;
    case 9994:
        // The high word says which panel the notice is about. One that names a different panel, or
        // comes after the orders panel has gone, must not delete anything.
        if (m_ordersPanel && m_ordersPanel->id == ((command >> 16) & 0xFFFF))
            DeleteOrdersPanel();
        break;
    default:
        // Station groups: 103 asks for group 3. m_current follows only a switch that succeeded, so
        // a refused group can be asked for again.
        if (commandId >= 100 && commandId <= 199) {
            if (SwitchToGroup(commandId - 100))
                m_current = commandId;
        } else if (commandId < 8001 || commandId > 8199) {
            // Only 8001 to 8199 are orders; the base class gets the rest. An order is first
            // offered to the registered ones with its full command, since the high word holds the
            // key. If none runs it, it goes to the chart, which is created if need be.
            return BaseWindow::handleCommand(command, value);
        } else if (CachedOwnShip() && RunRegisteredOrder(command)) {
            // A station's order (orders menu, crew or "--order") runs without the chart.
        } else if (NavChartFrame* nav = NavScreen()) {
            nav->ForwardCommand(command, value);
        }
        break;
    }
    InvalidateThisWin();
    return 1;
}

// A refused change leaves the stored index, the time manager and the button's frame as they were,
// so the three stay in step.
void GameContainer::SetCompression(int32_t index)
{
    TimeManager* tm = GetTimeManager();
    if (!tm || tm->IsPaused() || IsPausedLocally() || GetContainerSession())
        return;
    m_compression = index;
    tm->SetTimeCompression(kSteps[index]);
    if (m_compressionButton)
        m_compressionButton->SetFrame(index);
}

NavChartFrame* GameContainer::NavScreen()
{
    if (!GetScreen(kScreenNavigation))
        CreateScreen(kScreenNavigation, this);
    return GetNavChartFrame();
}

// Offers a hotkey command to the chart, then to the chart's layer keys over the target display,
// and last to the container's own list. The answer goes back to WMKeyDown as the key's result; 0
// means that nobody took it.
int32_t GameContainer::HandleTaskBarCommand(int32_t id)
{
    // The chart takes its keys first; what it leaves comes here. Pause and the helm orders go to
    // it from every station, not only while it shows.
    const bool navKey = id == 1002 || (id >= 1059 && id <= 1072) || id == 1093 || id == 1094;
    // For a navKey the chart is created if needed and its answer is final, even when it is 0.
    // Other keys use only a chart that already exists, and go on to the switch below when it
    // leaves them.
    if (m_current == kNavScreen || navKey)
        if (NavChartFrame* nav = navKey ? NavScreen() : GetNavChartFrame()) {
            const int32_t taken = nav->DoCommand(id);
            if (taken || navKey)
                return taken;
        }
    // The layer keys of the chart also work over the target display.
    if ((id == 1036 || id == 1089) && m_current >= 100 && m_current < 200 && m_shownStation == kTargetDisplayStation)
        if (NavChartFrame* nav = NavScreen())
            return nav->DoCommand(id);
    switch (id) {
    case 1016:
        ClosePanels(true);
        SaveRunningMission(false);
        return 1;
    case 1019: RunEscapeMenu(*this); return 1;
    // Wraps at both ends: from index 4 this goes to 0, that is from 16 times back to 1, and the
    // key below goes from 0 to 4.
    case 1030: SetCompression((m_compression + 1) % 5); return 1;
    case 1031: SetCompression(m_compression == 0 ? 4 : m_compression - 1); return 1;
    case 1017: return handleCommand(1200, 0);
    case 1043:
        // Saved first; the end then goes as the end key's.
        ClosePanels(true);
        // The question about ending comes only after a successful save. When the save reports
        // false the mission goes on, and the key still counts as taken.
        return SaveRunningMission(true) ? handleCommand(1200, 0) : 1;
    case 1052:
        ClosePanels(true);
        return handleCommand(1300, 0);
    case 1053:
        ClosePanels(true);
        RunMissionStatus(*this);
        return 1;
    case 1096:
        ClosePanels(true);
        // The reference book goes back to the running container, whose showing gives the pause
        // back; without the screen in the build the mission runs on.
        if (GetScreen(kScreenReference) || CreateScreen(kScreenReference, nullptr)) {
            PauseSinglePlayer(true);
            ShowScreen(kScreenReference, true);
        }
        return 1;
    case 1091:
    case 1092:
        // Outside a session the key is taken but does nothing.
        if (GetContainerSession()) {
            ClosePanels(true);
            RunChatEntryDialog(*this, id);
        }
        return 1;
    default: break;
    }
    // Subtracting 944 turns the key's command into a group command: 1044 gives 100 and 1051 gives
    // 107. 1050 would give 106 but opens the chart instead.
    if (id >= 1044 && id <= 1051) {
        if (!Alive())
            return 1;
        ClosePanels(true);
        handleCommand(id == 1050 ? kNavScreen : id - 944, 0);
        // Selects by m_current and not by the key pressed: after a refused switch the panel still
        // marks the screen that is really shown.
        if (m_groupPanel)
            m_groupPanel->SelectButtonById(m_current);
        return 1;
    }
    return 0;
}

// A locked container answers 1 and so eats the key; an unbound key answers 0 and is left to
// others.
int32_t GameContainer::WMKeyDown(int32_t virtualKey, intptr_t keyData)
{
    (void)virtualKey;
    if (m_inputLocked)
        return 1;
    const int32_t command = HotkeyCommandOf(keyData);
    return command < 0 ? 0 : HandleTaskBarCommand(command);
}

// The Alt state is noted before the key code is made, so the lookup already counts this press. The
// table is handed out as const, but tracking Alt changes it, hence the cast.
int32_t HotkeyCommandOf(intptr_t keyData)
{
    const HotkeyTable* hotkeys = ContainerHotkeys();
    if (!hotkeys)
        return -1;
    auto* table = const_cast<HotkeyTable*>(hotkeys);
    table->TrackAltKey(keyData, true);
    const int32_t row = table->FindKey(table->MakeKeyCode(keyData, nullptr, nullptr, nullptr), HotkeyTable::kAllTables);
    return row < 0 ? -1 : table->GetCommandId(row);
}

// Keys pressed with Alt held arrive as system keys. They take the same path, so that Alt
// combinations can be hotkeys too.
int32_t GameContainer::WMSysKeyDown(int32_t virtualKey, intptr_t keyData) { return WMKeyDown(virtualKey, keyData); }

// Releases run no command; they only keep the table's Alt state up to date for the next press.
int32_t GameContainer::WMKeyUp(int32_t, intptr_t keyData)
{
    if (m_inputLocked)
        return 1;
    if (const HotkeyTable* hotkeys = ContainerHotkeys())
        const_cast<HotkeyTable*>(hotkeys)->TrackAltKey(keyData, false);
    return 0;
}

int32_t GameContainer::WMSysKeyUp(int32_t virtualKey, intptr_t keyData) { return WMKeyUp(virtualKey, keyData); }
int32_t GameContainer::WMChar(int32_t, int32_t) { return m_inputLocked ? 1 : 0; }
int32_t GameContainer::handleScroll(int32_t, intptr_t) { return m_inputLocked ? 1 : 0; }
void GameContainer::WMMouseMove(int32_t, int32_t) {}

// ---- Panels ----------------------------------------------------------------------------------

void GameContainer::SetOpenDialog(OpenDialog kind, DialogWindow* dialog)
{
    // The pointer is borrowed. It must be set back to null before the dialog is destroyed, because
    // CloseDialogs calls Cancel on whatever is stored here.
    m_dialogs[static_cast<int>(kind)] = dialog;
}

// Does not clear the entries itself; that is left to the SetOpenDialog call with null when a
// dialog has closed.
void GameContainer::CloseDialogs()
{
    for (DialogWindow* dialog : m_dialogs)
        if (dialog)
            dialog->Cancel();
}

// The group and messages panels are closed but kept, while the orders panel is deleted. Their
// buttons go back to state 2 to match. Once the ship is lost 1500 and 1700 are also disabled, but
// 7530 is not, so the messages can still be opened.
void GameContainer::ClosePanels(bool release)
{
    const bool alive = Alive();
    if (m_groupPanel && !m_groupPanel->IsConcealed())
        m_groupPanel->Close(release ? 1 : 0);
    if (auto* b = static_cast<BaseWidget*>(Element(1500))) {
        b->SetState(2);
        if (!alive)
            b->Enable(0);
    }
    if (m_messagesPanel && !m_messagesPanel->IsConcealed())
        m_messagesPanel->Close(release ? 1 : 0);
    if (auto* b = static_cast<BaseWidget*>(Element(7530)))
        b->SetState(2);
    DeleteOrdersPanel();
    if (auto* b = static_cast<BaseWidget*>(Element(1700))) {
        b->SetState(2);
        if (!alive)
            b->Enable(0);
    }
}

// The orders panel is built for each opening and deleted on closing, so its mere existence counts
// as open; the other two persist and have to be asked.
bool GameContainer::IsAnyPanelOpen() const
{
    return (m_groupPanel && !m_groupPanel->IsConcealed()) || (m_messagesPanel && !m_messagesPanel->IsConcealed()) || m_ordersPanel;
}

void GameContainer::DeleteOrdersPanel()
{
    if (!m_ordersPanel)
        return;
    // The member is cleared before the delete, so that anything the panel's destruction calls back
    // into finds no orders panel and cannot delete it twice.
    PopUpMenuPanel* panel = m_ordersPanel;
    m_ordersPanel = nullptr;
    m_ordersRoot.clear();
    delete panel;
}

// Built anew at each opening, so that the registered orders and their labels are current. Submenus
// are created first, filled, and then attached to the root; m_ordersRoot records the text id of
// each root item in the order added.
void GameContainer::BuildOrdersPanel()
{
    DeleteOrdersPanel();
    // The upper edge of the task bar, from which the menus grow upwards: a container 600 high with
    // a bar of 40 gives 560.
    const int32_t top = h - TaskBarHeight();
    {
        StationArchiveScope scope(GetStationFolder(), "nav");
        // Without a layer the container's own width decides the font; up to 640 the small one is
        // used.
        const int32_t modeWidth = layer ? layer->ScreenWidth() : w;
        Font* font = modeWidth <= 640 ? Shell().smallFont : Shell().plainFont;
        m_ordersPanel = new PopUpMenuPanel(this, "OrdersPanel", 0, top, 130, 0, "m_midmid.bmp", font, 2000);
    }
    m_ordersPanel->SetArchiveName("nav");
    m_ordersPanel->SetOpener(static_cast<BaseWidget*>(Element(1700)));
    m_ordersPanel->CreateMenu("OrdersMenu", 8001);
    const std::vector<OrderRegistration>* orders = NamedRecords();
    auto labelOf = [](const OrderRegistration& r) -> const char* { return r.label ? r.label(r.code, r.key, r.value, 0) : nullptr; };
    // Adds the registered orders whose code is wanted and returns how many were added, not how
    // many matched. Orders with no label or an empty one are skipped, so a group with nothing to
    // show gives 0 and its submenu is never attached to the root.
    auto each = [&](auto wanted, auto add) {
        int32_t n = 0;
        if (orders)
            for (const OrderRegistration& r : *orders)
                if (wanted(r.code)) {
                    const char* label = labelOf(r);
                    if (label && *label) {
                        add(r, label);
                        ++n;
                    }
                }
        return n;
    };
    m_ordersPanel->CreateSubMenu("FireTube", 8078);
    // Firing orders share the code 8108, so the key is packed into the high word to tell them
    // apart: key 2 gives 2 * 65536 + 8108 = 139180. Countermeasures below do the same with 8107.
    if (each([](int32_t c) { return c == 8108; },
             [&](const OrderRegistration& r, const char* label) { m_ordersPanel->AddSubMenuItem(label, r.key * 65536 + 8108, 8078); }) > 0) {
        m_ordersPanel->AddMenuItem(T(1270), 8079, 8078);
        m_ordersRoot.push_back(1270);
    }
    m_ordersPanel->CreateSubMenu("Depth", 8066);
    // Each row holds the text id, the hotkey command whose key the label shows, and the command
    // the item sends.
    const int32_t depth[][3] = {{1068, 1070, 8030}, {1069, 1069, 8029}, {1070, 1071, 8031}, {1071, 1072, 8032}};
    for (const auto& d : depth)
        m_ordersPanel->AddSubMenuItem(MakeMenuLabel(d[0], d[1]).c_str(), d[2], 8066);
    m_ordersPanel->CreateSubMenu("Speed", 8067);
    // Ten consecutive speed orders: the last, i = 9, has text 1081, hotkey command 1068 and
    // command 8042.
    for (int32_t i = 0; i < 10; ++i)
        m_ordersPanel->AddSubMenuItem(MakeMenuLabel(1072 + i, 1059 + i).c_str(), 8033 + i, 8067);
    m_ordersPanel->CreateSubMenu("Navigate", 8069);
    m_ordersPanel->AddSubMenuItem(MakeMenuLabel(1401, 1093).c_str(), 8086, 8069);
    m_ordersPanel->AddSubMenuItem(MakeMenuLabel(1402, 1094).c_str(), 8087, 8069);
    // Depth and Speed hang inside Navigate and not on the root, so all three submenus must exist
    // by now. Navigate's items are fixed and need no registered order, so it is attached without a
    // count.
    m_ordersPanel->LinkSubMenu(T(1084), 8066, 8069);
    m_ordersPanel->LinkSubMenu(T(1085), 8067, 8069);
    m_ordersPanel->AddMenuItem(T(1097), 8025, 8069);
    m_ordersRoot.push_back(1097);
    m_ordersPanel->CreateSubMenu("Mast", 8070);
    // Each of these orders has a code of its own, so no key is packed in. The extra item 8051 is
    // added only when at least one of them is there.
    if (each([](int32_t c) { return c >= 8101 && c <= 8104; },
             [&](const OrderRegistration& r, const char* label) { m_ordersPanel->AddSubMenuItem(label, r.code, 8070); }) > 0) {
        m_ordersPanel->AddSubMenuItem(T(1090), 8051, 8070);
        m_ordersPanel->AddMenuItem(T(1098), 8026, 8070);
        m_ordersRoot.push_back(1098);
    }
    m_ordersPanel->CreateSubMenu("Countermeasure", 8072);
    if (each([](int32_t c) { return c == 8107; },
             [&](const OrderRegistration& r, const char* label) { m_ordersPanel->AddSubMenuItem(label, r.key * 65536 + 8107, 8072); }) > 0) {
        m_ordersPanel->AddMenuItem(T(1100), 8027, 8072);
        m_ordersRoot.push_back(1100);
    }
    // Must come last, since the layout depends on the finished menus.
    ShowOrdersMenu(*m_ordersPanel, top);
}

// ---- Message logs ----------------------------------------------------------------------------

void GameContainer::SelectLog(int32_t index)
{
    // Chat cannot be chosen outside a session, and choosing the log already shown changes nothing.
    if (index == m_shownLog || index < 0 || index > 2 || (index == 2 && !GetContainerSession()))
        return;
    // The log buttons lie ten ids apart, 7500 to 7520. Frame 2 marks the shown log and 0 the
    // others; a blinking button alternates between 1 and 0.
    if (auto* b = static_cast<CycleButton*>(Element(7500 + 10 * index)))
        b->SetFrame(2);
    if (auto* b = static_cast<CycleButton*>(Element(7500 + 10 * m_shownLog)))
        b->SetFrame(0);
    m_shownLog = index;
    if (m_logs[index])
        m_logs[index]->newLines = false;
    // A blink timer left running would overwrite frame 2 with 1 or 0 at its next tick.
    if (m_blinkTimers[index]) {
        StopTimer(m_blinkTimers[index]);
        m_blinkTimers[index] = nullptr;
        m_blinkOn[index] = false;
    }
    for (int32_t i = 0; i < 3; ++i)
        if (m_logs[i] && m_logs[i]->Box()) {
            if (i == index)
                m_logs[i]->Box()->Reveal();
            else
                m_logs[i]->Box()->Conceal();
        }
    // The messages panel shows one log's text box at a time, so it has to be pointed at the new
    // one.
    if (m_messagesPanel && m_logs[index] && m_logs[index]->Box())
        m_messagesPanel->SetTextBox(m_logs[index]->Box());
}

void GameContainer::RefreshMessagesPanel(int32_t log)
{
    // A line for a log that is not shown needs no redraw here; the panel gets that log's box when
    // it is selected.
    if (m_messagesPanel && !m_messagesPanel->IsConcealed() && log == m_shownLog)
        m_messagesPanel->Refresh();
}

// ---- Timers ----------------------------------------------------------------------------------

GameContainer::TimerEntry* GameContainer::FindTimer(int32_t timerId)
{
    for (TimerEntry* e : m_timers)
        if (e->id == timerId)
            return e;
    return nullptr;
}

// An id that is already armed keeps its interval and value, and the caller gets the existing
// entry. To restart a timer, its entry has to be removed first.
GameContainer::TimerEntry* GameContainer::AddTimer(int32_t timerId, uint32_t intervalMs, intptr_t value)
{
    if (TimerEntry* existing = FindTimer(timerId))
        return existing;
    auto* e = new TimerEntry;
    e->id = timerId;
    e->value = value;
    // All entries share this user data, so WMTimer tells them apart by the TimerEvent pointer.
    e->timer = StartTimer(kContainerTimer, intervalMs);
    m_timers.push_back(e);
    return e;
}

// Removes the entry, stops its timer and returns its value; null takes the oldest entry. A result
// of 0 can mean either no such entry or a stored 0.
intptr_t GameContainer::TakeTimer(TimerEvent* timer)
{
    auto it = timer ? std::find_if(m_timers.begin(), m_timers.end(), [&](TimerEntry* e) { return e->timer == timer; }) : m_timers.begin();
    if (it == m_timers.end())
        return 0;
    TimerEntry* e = *it;
    m_timers.erase(it);
    if (e->timer)
        StopTimer(e->timer);
    const intptr_t value = e->value;
    delete e;
    return value;
}

// Id 0 removes all entries, so 0 cannot serve as the id of a single timer.
void GameContainer::RemoveTimers(int32_t timerId)
{
    for (auto it = m_timers.begin(); it != m_timers.end();) {
        if (timerId != 0 && (*it)->id != timerId) {
            ++it;
            continue;
        }
        if ((*it)->timer)
            StopTimer((*it)->timer);
        delete *it;
        it = m_timers.erase(it);
    }
}

void GameContainer::RemoveSessionHooks()
{
    // The timers go first, so none of them can still fire for a session that is no longer heard.
    RemoveTimers(0);
    if (ContainerSession* session = GetContainerSession())
        session->StopNotifications();
}

void ContainerSession::ShowBox(int32_t, const char* text) { ShowMessageBox(text ? text : "", T(1434), platform::MB_OK); }

void GameContainer::WMTimer(TimerEvent* event, uintptr_t userData)
{
    if (userData >= kBlinkTimerBase && userData < kBlinkTimerBase + 3) {
        const auto i = static_cast<int32_t>(userData - kBlinkTimerBase);
        m_blinkOn[i] = !m_blinkOn[i];
        if (auto* b = static_cast<CycleButton*>(Element(7500 + 10 * i)))
            b->SetFrame(m_blinkOn[i] ? 1 : 0);
        return;
    }
    // An event that belongs to no entry, such as one already taken, is ignored.
    auto it = std::find_if(m_timers.begin(), m_timers.end(), [&](TimerEntry* e) { return e->timer == event; });
    if (it == m_timers.end())
        return;
    // Copied because TakeTimer deletes the entry. It has to be gone before the handler runs: 72
    // arms itself again, and AddTimer would otherwise hand back the old entry and start nothing.
    TimerEntry entry = **it;
    // The host's clock message, armed at 10000 ms when the mission starts. The other ids fire
    // once.
    if (entry.id == 76) { // stays armed
        if (ContainerSession* session = GetContainerSession())
            if (const ClockChannel* clock = GameClockChannel())
                session->SendGameClock(clock->totalTime);
        return;
    }
    TakeTimer(event);
    OnContainerTimer(entry);
}

// Runs the multiplayer start and the mission's end. 71 marks this player ready, and on the host
// arms 72, which looks every 500 ms whether all are marked and then starts the simulation. 73, 74
// and 75 end the mission, the last two with a box, and 77 shows a player's message. The session is
// fetched anew, as it may have gone since the timer was armed.
void GameContainer::OnContainerTimer(TimerEntry entry)
{
    ContainerSession* session = GetContainerSession();
    switch (entry.id) {
    case 71:
        if (session) {
            session->GameRoomRequest(5, 0);
            if (session->IsHost())
                AddTimer(72, 500, 0);
        }
        break;
    case 72:
        if (!session)
            break;
        if (!session->AllPlayersMarked()) {
            AddTimer(72, 500, 0);
            break;
        }
        // State 2 is also the value on which SessionNotify unlocks the input under reason 4; the
        // host unlocks its own below.
        session->SendGameState(2);
        ReleaseSessionClock();
        sendStartSimMsg();
        session->ClearMarks();
        if (session->IsHost()) {
            AddTimer(76, 10000, 0);
            m_inputLocked = false;
        }
        break;
    case 73: EndAndUnloadMission(); break;
    case 74:
        // A player who is already leaving is not told that the session ended.
        if (!session || !session->leaving)
            SessionBox(session, 1432, T(1432));
        // Set before the unload, so that whatever runs during it already sees the session as
        // ended.
        if (session)
            session->ended = true;
        EndAndUnloadMission();
        break;
    case 75:
        SessionBox(session, 1431, T(1431));
        EndAndUnloadMission();
        break;
    case 77: {
        char text[256];
        // If the text cannot be formatted, the bare message is shown. It goes through "%s", so
        // percent signs in it stay plain characters.
        if (!FormatText(text, sizeof text, 1659, "s", entry.text.c_str()))
            std::snprintf(text, sizeof text, "%s", entry.text.c_str());
        SessionBox(session, 1659, text);
        break;
    }
    default: break;
    }
}

// Ending the mission and showing boxes are put off by 100 ms timers, so they run from WMTimer and
// not inside the session's own call. A known reason answers true even when its data is null or its
// value is not handled.
bool GameContainer::SessionNotify(int32_t reason, const void* data)
{
    ContainerSession* session = GetContainerSession();
    switch (reason) {
    case 1: {
        const auto* text = static_cast<const char*>(data);
        if (text && *text) {
            // A second message within the 100 ms gets the same entry, so its text replaces the
            // first.
            TimerEntry* e = AddTimer(77, 100, 0);
            // A peer's text: bounded, never a format.
            e->text.assign(text, strnlen(text, 255));
        }
        return true;
    }
    case 2: DebugPrint("InGame Update players Notify Msg!\n"); return true;
    case 3: {
        // Missing data counts as 0, which arms no timer.
        const int32_t value = data ? *static_cast<const int32_t*>(data) : 0;
        if (value == 1)
            AddTimer(74, 100, 0);
        else if (value == 2)
            AddTimer(75, 100, 0);
        return true;
    }
    case 4: {
        const int32_t value = data ? *static_cast<const int32_t*>(data) : 0;
        if (value == 2) {
            ReleaseSessionClock();
            if (TimeManager* tm = GetTimeManager())
                tm->SetEnginePauseRequest(true);
            m_inputLocked = false;
        } else if (value == 3) {
            AddTimer(73, 100, 0);
        }
        return true;
    }
    case 6: {
        const auto* chat = static_cast<const ChatLine*>(data);
        if (!chat || !m_logs[2])
            return true;
        // The text may fill all 80 bytes without a terminator, so its length is bounded by the
        // field.
        const std::string text(chat->text, strnlen(chat->text, sizeof chat->text));
        const char* name = session ? session->PlayerName(chat->sender) : nullptr;
        // With no session or an unknown sender the line is the text alone, without a name.
        const std::string line = name ? std::string(name) + " : " + text : text;
        const bool hadNew = m_logs[2]->newLines;
        m_logs[2]->AddLine(GetChatColour(chat->sender), line.c_str());
        // The player's own line must not count as news. If unread lines were already waiting, the
        // flag stays set for them.
        if (!hadNew && session && chat->sender == session->LocalPlayerId())
            m_logs[2]->newLines = false;
        return true;
    }
    case 11: {
        const auto* pause = static_cast<const PauseNotice*>(data);
        // Any nonzero byte pauses; the holder in the notice plays no part here.
        if (pause)
            PauseGameLocal(pause->paused != 0, nullptr);
        return true;
    }
    default: return false;
    }
}
