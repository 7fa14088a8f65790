// The debrief's share of a multiplayer session.
#include "Velmora/debrief/DebriefSession.h"

#include <cstring>
#include <string>
#include <vector>

#include "Velmora/command/GameContainer.h"
#include "Velmora/frontend/MPWindowTimers.h"
#include "Velmora/frontend/MultiplayerScreen.h"
#include "Velmora/multiplayer/MPSession.h"
#include "Velmora/shell/DebugPrint.h"
#include "Velmora/shell/TextLookup.h"

namespace {

// Turns the session's notices into message boxes that appear a little later. Notify only stores
// the news with a timer, and OnTimer takes it back and shows the box, so no box opens inside the
// session's own callback. Open and Close pair the callback's registration with its removal, and
// the destructor, a second Open and BackToRoom all go through Close. That the end was told is kept
// outside the link, so another link on the same session knows it as well.
constexpr uint32_t kBoxDelayMs = 100;

// The session whose end was told already here (the mission's container marks its own).
const MPSession* g_endTold = nullptr;

bool EndTold()
{
    // The mark is tested for null first; otherwise an unset mark would equal a missing session and
    // count as told. It is only compared, not followed, so it may outlast its session.
    const ContainerSession* container = GetContainerSession();
    return (g_endTold && g_endTold == GetSession()) || (container && container->ended);
}

void MarkEndTold()
{
    g_endTold = GetSession();
    if (ContainerSession* container = GetContainerSession())
        container->ended = true;
}

// A box of a text formatted with one argument; a text that does not take it shows nothing.
template <typename Argument>
void FormattedBox(int32_t textId, const char* conversions, Argument argument)
{
    char text[512];
    if (FormatText(text, sizeof text, textId, conversions, argument))
        ShowMultiplayerBox(textId, text);
}

} // namespace

DebriefSessionLink::DebriefSessionLink(BaseWindow* window) : m_timers(std::make_unique<MPWindowTimers>(window, "DebriefScreen")) {}

DebriefSessionLink::~DebriefSessionLink() { Close(); }

void DebriefSessionLink::Open(MPSession& session)
{
    // Without this a second Open would register the callback twice.
    Close();
    m_session = &session;
    session.AddNotifyCallback(Notice, this);
    // The byte tells the two uses of this timer apart: 1 asks for the count of players, 0 says the
    // host ended the session.
    if (!EndTold())
        m_timers->Start(kPlayersTimer, kBoxDelayMs, {1});
}

void DebriefSessionLink::Close()
{
    // Boxes still waiting are dropped with their timers.
    m_timers->StopAll();
    // The session may have gone with the mission's end.
    if (m_session && GetSession() == m_session)
        m_session->RemoveNotifyCallback(Notice, this);
    m_session = nullptr;
}

bool DebriefSessionLink::Notice(void* context, int32_t reason, const void* data)
{
    return static_cast<DebriefSessionLink*>(context)->Notify(reason, data);
}

bool DebriefSessionLink::Notify(int32_t reason, const void* data)
{
    if (reason == kNotifyPlayerLeft) {
        // A peer's name: bounded, and kept as bytes until the box shows it.
        const auto* name = static_cast<const char*>(data);
        // A missing or empty name starts no timer, yet the notice counts as handled.
        if (name && *name) {
            const size_t n = strnlen(name, 255);
            m_timers->Start(kPlayerLeftTimer, kBoxDelayMs, std::vector<uint8_t>(name, name + n));
        }
        return true;
    }
    if (reason == kNotifySessionLost) {
        // No data reads as state 0, which matches neither branch and shows nothing.
        const int32_t state = data ? *static_cast<const int32_t*>(data) : 0;
        if (state == 1)
            m_timers->Start(kPlayersTimer, kBoxDelayMs, {0});
        else if (state == 2)
            m_timers->Start(kLostTimer, kBoxDelayMs);
        return true;
    }
    DebugPrint("UpdateDebriefPlayersInMP Handler NOT handling notify (is this ok?): %d\n", reason);
    return false;
}

bool DebriefSessionLink::OnTimer(uintptr_t id)
{
    switch (id) {
    case kPlayerLeftTimer: {
        const std::vector<uint8_t> name = m_timers->Take(kPlayerLeftTimer);
        // The temporary string lives until the call returns, so its c_str() stays valid
        // throughout.
        FormattedBox(1659, "s", std::string(name.begin(), name.end()).c_str());
        return true;
    }
    case kLostTimer:
        m_timers->Take(kLostTimer);
        // Marked before the box is shown, so an Open that runs while it is up already finds the
        // end told.
        MarkEndTold();
        ShowMultiplayerBox(1431, MultiplayerText(1431));
        return true;
    case kPlayersTimer: {
        const std::vector<uint8_t> value = m_timers->Take(kPlayersTimer);
        if (!value.empty() && value[0] == 1) {
            const MPSession* session = GetSession();
            FormattedBox(1669, "d", session ? static_cast<int>(session->Players().size()) : 0);
        } else {
            MarkEndTold();
            ShowMultiplayerBox(1432, MultiplayerText(1432));
        }
        return true;
    }
    default: return false;
    }
}

void DebriefSessionLink::BackToRoom()
{
    // Close clears m_session, so the pointer is kept for the check and the calls after it.
    MPSession* session = m_session;
    Close();
    if (!session || GetSession() != session)
        return;
    // The link has stopped listening by now, so this notice reaches the session's other listeners
    // and not the debrief.
    session->RaiseNotify(kNotifyPlayers, &session->Players());
    session->SendGameRoomRequest(9, 0);
}
