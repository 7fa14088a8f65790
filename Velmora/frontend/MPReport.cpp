// The multiplayer report lines.
#include "Velmora/frontend/MPReport.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "Pravel/EditBox.h"
#include "Pravel/SimpleButton.h"
#include "Pravel/Toolkit.h"
#include "Pravel/MessageBox.h"
#include "Pravel/Scheduler.h"
#include "Velmora/command/ChatEntryDialog.h"
#include "Velmora/command/GameContainer.h"
#include "Velmora/frontend/MPGameRoomWindow.h"
#include "Velmora/frontend/MPMission.h"
#include "Velmora/multiplayer/MultiplayerLayer.h"

#include "Velmora/shell/GameShell.h"
#include "Velmora/simclient/EngineLink.h"
#include "Velmora/simclient/TacticalObject.h"
#include "platform/Clock.h"
#include "platform/Text.h"

namespace {

size_t g_nextAction = 0;
std::vector<std::string> g_chatHeard; // every chat line shown, for "wait-chat"
bool g_sessionLost = false;  // the session was lost or ended
bool g_sessionEndTold = false; // and the player was told, or the room was left

void ReportLine(const char* format, ...)
{
    if (!MPReportOn())
        return;
    std::printf("mp %lld ", static_cast<long long>(Shell().framesDrawn));
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    std::printf("\n");
    std::fflush(stdout);
}

// A peer's text in quotes, printable whatever it holds.
std::string QuotedPeerText(const std::string& text)
{
    std::string out(1, '"');
    out += platform::PrintableName(text);
    out += '"';
    return out;
}

} // namespace

bool MPReportOn() { return Shell().options.mpReport; }
void MPReportWindow(int32_t id) { ReportLine("window %d", id); }

void MPReportPlayers(const MPPlayerList& players)
{
    ReportLine("players %zu", players.size());
    for (const auto& p : players)
        ReportLine("player %d %d %d %d %d %s", p->id, p->slot, p->flags, p->side, p->hullWord, QuotedPeerText(p->name).c_str());
}

void MPReportChat(int32_t sender, const std::string& text)
{
    if (!Shell().options.mpDo.empty())
        g_chatHeard.push_back(text);
    ReportLine("chat %d %s", sender, QuotedPeerText(text).c_str());
}
void MPReportBox(int32_t textId)
{
    // The end of the session, however it is told.
    if (textId == 1431 || textId == 1432)
        g_sessionEndTold = true;
    ReportLine("box %d", textId);
}
void MPReportLost(int32_t reason)
{
    g_sessionLost = true;
    ReportLine("lost %d", reason);
}
void MPReportState(int32_t code) { ReportLine("state %d", code); }
void MPReportMission(const std::string& fileName) { ReportLine("mission %s", platform::PrintableName(fileName).c_str()); }

namespace {

int32_t g_containerCommand = 0; // a container command asked for and not yet answered

// The container's command runs from a timer of its own: the chat dialog and the leave question
// are modal, and the actions that answer them run inside their loops.
int32_t RunContainerCommand(TimerEvent*, uint32_t, int32_t, uintptr_t command, uint64_t)
{
    if (GameContainer* container = GetGameContainer()) {
        if (command == 1200)
            container->handleCommand(1200, 0);
        else
            container->HandleTaskBarCommand(static_cast<int32_t>(command));
    }
    g_containerCommand = 0;
    return 0;
}

// True once the command's modal window is up; asks for the command the first time.
void AskContainer(int32_t command)
{
    if (g_containerCommand)
        return;
    g_containerCommand = command;
    AddTimerCallback(0, RunContainerCommand, static_cast<uintptr_t>(command), 0);
}

// The message box shown modally now, if any.
::MessageBox* ShownMessageBox()
{
    const WindowList& roots = RootWindows();
    for (size_t i = roots.Count(); i-- > 0;)
        if (auto* box = dynamic_cast<::MessageBox*>(roots.At(i)); box && box->visible == 1 && box->modal)
            return box;
    return nullptr;
}

// Whether the action was applied (or refused); false to try it again at a later frame.
bool ApplyMPAction(MultiplayerScreen& screen, const std::string& action)
{
    const size_t space = action.find(' ');
    const std::string verb = action.substr(0, space), rest = space == std::string::npos ? "" : action.substr(space + 1);
    MPGameRoomWindow* room = screen.gameRoom;
    const bool inRoom = room && screen.ShownWindow() == MultiplayerScreen::kGameRoomWindow;
    if (verb == "wait-players") {
        char* end = nullptr;
        const long wanted = std::strtol(rest.c_str(), &end, 10);
        const MPSession* session = GetSession();
        return session && static_cast<long>(session->Players().size()) >= wanted;
    }
    if (verb == "scenario") {
        // A launched host shows its room as it starts listening: its own player comes a turn later.
        if (!inRoom || !GetSession() || !GetSession()->LocalPlayer())
            return false;
        const int32_t seed = Shell().options.seed > 0 ? Shell().options.seed : static_cast<int32_t>(platform::Milliseconds() & 0x7FFFFFFF) | 1;
        if (!ChooseSessionScenario(rest, seed))
            std::fprintf(stderr, "Velmora: --mp-do scenario: %s is not a mission this game hosts\n", platform::PrintableName(rest).c_str());
        return true;
    }
    if (verb == "claim") {
        // The boats come with the host's choice.
        if (!inRoom || !SessionScenarioLoaded())
            return false;
        if (!ClaimSessionHull(std::atoi(rest.c_str())))
            std::fprintf(stderr, "Velmora: --mp-do claim: no boat of hull %s to claim\n", platform::PrintableName(rest).c_str());
        return true;
    }
    if (verb == "ready" || verb == "play" || verb == "wait-ready") {
        const int32_t button = verb == "ready" ? MPGameRoomWindow::kReady : MPGameRoomWindow::kPlay;
        SimpleButton* b = inRoom ? room->playOrReady : nullptr;
        if (!b || b->id != button || !b->enabled)
            return false;
        if (verb == "wait-ready")
            return true;
        if (verb == "ready")
            b->SetState(1);
        SendWindowCommand(room, button, 0);
        return true;
    }
    if (verb == "wait-mission")
        return SessionMissionRunning() && SimulationRunning();
    if (verb == "at")
        return SessionMissionRunning() && SimulationRunning() && GameClockTime() >= std::atof(rest.c_str());
    if (verb == "chat") {
        if (SessionMissionRunning()) {
            // Through the task bar's dialog to all players, as a player types it.
            if (!GetContainerSession() || !SimulationRunning())
                return false;
            ChatEntryDialog* dialog = ShownChatEntryDialog();
            if (!dialog || !dialog->edit) {
                AskContainer(ChatEntryDialog::kToAll);
                return false;
            }
            dialog->edit->SetText(rest.c_str());
            SendWindowCommand(dialog, kDialogOK, 0);
            return true;
        }
        if (!inRoom || !room->chatEdit)
            return false;
        room->chatEdit->SetText(rest.c_str());
        SendWindowCommand(room, MPGameRoomWindow::kSend, 0);
        return true;
    }
    if (verb == "leave") {
        if (SessionMissionRunning()) {
            // The task bar's end of the mission, answered OK.
            if (!SimulationRunning())
                return false;
            ::MessageBox* box = g_containerCommand == 1200 ? ShownMessageBox() : nullptr;
            if (!box) {
                AskContainer(1200);
                return false;
            }
            SendWindowCommand(box, kDialogOK, 0);
            return true;
        }
        if (!inRoom)
            return false;
        SendWindowCommand(room, MPGameRoomWindow::kCancel, 0);
        return true;
    }
    if (verb == "wait-chat")
        return std::find(g_chatHeard.begin(), g_chatHeard.end(), rest) != g_chatHeard.end();
    if (verb == "wait-lost")
        return g_sessionEndTold || (g_sessionLost && !inRoom);
    if (verb == "quit") {
        DestroyMainWindow();
        return true;
    }
    std::fprintf(stderr, "Velmora: --mp-do %s is not an action of this game\n", platform::PrintableName(action).c_str());
    return true;
}

} // namespace

namespace {

void RunMPActionsInOrder(MultiplayerScreen& screen)
{
    const std::vector<std::string>& actions = Shell().options.mpDo;
    while (g_nextAction < actions.size()) {
        const std::string& action = actions[g_nextAction];
        if (!ApplyMPAction(screen, action))
            return;
        ++g_nextAction;
        ReportLine("do %s", platform::PrintableName(action).c_str());
        if (action == "quit")
            return;
    }
}

} // namespace

void RunMPActions(MultiplayerScreen& screen)
{
    static bool running = false;
    if (running)
        return;
    running = true;
    RunMPActionsInOrder(screen);
    running = false;
}

void MPReportRoomTitle(const std::string& title) { ReportLine("room %s", QuotedPeerText(title).c_str()); }
