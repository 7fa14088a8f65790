// The session object: players, rules, sends, chat and the host's game room.
#include "Velmora/multiplayer/MPSession.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "Velmora/multiplayer/PeerTransport.h"
#include "Velmora/shell/ConfigFile.h"
#include "Velmora/shell/DebugPrint.h"
#include "platform/Clock.h"

namespace {

// Keeps the players, rules, pause and scenario choice of a multiplayer session and turns changes
// to them into records on a PeerTransport. Player actions enter through SendGameRoomRequest: the
// host applies them at once in HandleGameRoomRequest, and a client sends them to the host. After
// most changes the host broadcasts the whole list, which also refreshes the published host info.
// Records leave through SendRecord, which needs an active session and a local player, so nothing
// goes out before m_local is set. Local listeners hear of changes through RaiseNotify.
MPSession* g_session = nullptr;

// The rules' flag bits, in the order the flag word holds them.
constexpr bool ConfigRecord::*kRuleFlags[] = {&ConfigRecord::MP_FCQuickLaunch,   &ConfigRecord::MP_ShowTruth,
                                              &ConfigRecord::MP_FCAutoCrew,      &ConfigRecord::MP_SonarAutoCrew,
                                              &ConfigRecord::MP_VantrelAutoCrew, &ConfigRecord::MP_RadarAutoCrew,
                                              &ConfigRecord::MP_Disable3D,       &ConfigRecord::MP_ShowDeadGuys,
                                              &ConfigRecord::MP_ShowLinkData,    &ConfigRecord::MP_MasterLockout};

// Cuts at the first zero byte or one short of kPlayerNameWidth, whichever comes first.
std::string CutName(const std::string& name)
{
    const size_t len = strnlen(name.c_str(), name.size());
    return name.substr(0, std::min(len, kPlayerNameWidth - 1));
}

constexpr const char kChatSeparators[] = "-.,;:\\\" ?!@&*";
constexpr size_t kChatPiece = 76;

// The zero test is needed because strchr also finds a string's terminator, which would make a zero
// byte count as a separator.
bool IsChatSeparator(char c) { return c != 0 && std::strchr(kChatSeparators, c) != nullptr; }

} // namespace

MPSession* GetSession() { return g_session; }
void SetSession(MPSession* session) { g_session = session; }

// The services are moved in before the body runs, as SetName may read their clock. The session is
// active on return, so another Start returns false until Stop is called.
MPSession::MPSession(PeerTransport& transport, MPServices services, int32_t maxPlayers, const char* name)
    : m_transport(transport), m_services(std::move(services)), m_maxPlayers(maxPlayers)
{
    SetName(name);
    Start();
}

MPSession::~MPSession() { Stop(); }

bool MPSession::Start()
{
    // A second Start must not wipe the players and rules of a running session.
    if (m_active)
        return false;
    m_active = true;
    ClearPlayers();
    SetGameRules(false);
    return true;
}

void MPSession::Stop()
{
    m_active = false;
    connectionLost = false;
    leaving = false;
    ClearPlayers();
    // Listeners are dropped without a notification and have to register again after a new Start.
    m_callbacks = {};
}

void MPSession::SetName(const char* text)
{
    if (text && *text) {
        m_name = text;
        return;
    }
    // The clock makes up a name for an unnamed session: at 1500 ms it is "BrinemarkServer1500".
    const int64_t ms = m_services.milliseconds ? m_services.milliseconds() : platform::Milliseconds();
    m_name = "BrinemarkServer" + std::to_string(ms);
}

void MPSession::ClearPlayers()
{
    m_players.clear();
    m_slotMask = 0;
    // m_local points into the list just cleared and would dangle if it were kept.
    m_local = nullptr;
}

uint8_t MPSession::NextFreeSlot()
{
    // The lowest free slot is taken, so one given back by RemovePlayer is reused: with slots 0, 1
    // and 3 in use the next is 2. The limit of 32 keeps the shift within the mask's width.
    for (int32_t slot = 0; slot < m_maxPlayers && slot < 32; ++slot) {
        const uint32_t bit = 1u << slot;
        if (!(m_slotMask & bit)) {
            m_slotMask |= bit;
            return static_cast<uint8_t>(slot);
        }
    }
    return 0;
}

// Each player has its own allocation, so the returned pointer stays valid while the list grows,
// until that player is removed. The id is not checked for duplicates; FindPlayer would return the
// earlier one.
MPPlayer* MPSession::AddPlayer(int32_t id, const std::string& name, uint8_t flags)
{
    auto p = std::make_unique<MPPlayer>();
    p->id = id;
    p->flags = flags;
    p->slot = NextFreeSlot();
    p->name = CutName(name);
    m_players.push_back(std::move(p));
    return m_players.back().get();
}

// The player is taken over as it is: its name is not cut, and its slot is not marked in
// m_slotMask.
void MPSession::AppendPlayer(std::unique_ptr<MPPlayer> player)
{
    if (player)
        m_players.push_back(std::move(player));
}

MPPlayer* MPSession::FindPlayer(int32_t id) const
{
    for (const auto& p : m_players)
        if (p->id == id)
            return p.get();
    return nullptr;
}

MPPlayer* MPSession::FindPlayerByHull(int32_t hullId) const
{
    for (const auto& p : m_players)
        if (p->HullId() == hullId)
            return p.get();
    return nullptr;
}

const char* MPSession::GetHullDriverName(int32_t hullId) const
{
    const MPPlayer* p = FindPlayerByHull(hullId);
    return p ? p->name.c_str() : nullptr;
}

std::vector<SessionRelay::Driver> MPSession::Drivers() const
{
    std::vector<Driver> out;
    for (const auto& p : m_players)
        out.push_back({p->name, p->hullWord, p->side});
    return out;
}

bool MPSession::AllPlayersReady() const
{
    // A player alone is never ready to start, whatever its flag says.
    if (m_players.size() < 2)
        return false;
    return std::all_of(m_players.begin(), m_players.end(), [](const auto& p) { return (p->flags & MPPlayer::kReady) != 0; });
}

void MPSession::RemovePlayer(int32_t id)
{
    // Once the local player itself has been removed, further removals are ignored until m_local is
    // set again.
    if (!m_local)
        return;
    if (m_local->id == id)
        m_local = nullptr;
    auto it = std::find_if(m_players.begin(), m_players.end(), [id](const auto& p) { return p->id == id; });
    if (it == m_players.end())
        return;
    // Moved out before the erase, so that the listeners below see a list without the player while
    // its name is still alive for them to read.
    std::unique_ptr<MPPlayer> gone = std::move(*it);
    m_players.erase(it);
    RaiseNotify(kNotifyPlayerLeft, gone->name.c_str());
    // Shifting by 32 or more would be undefined, and a player from AppendPlayer brings its own
    // slot number.
    if (gone->slot < 32)
        m_slotMask &= ~(1u << gone->slot);
    // Only the holder may lift a pause through request 8, so one held by a player who has left
    // would never end.
    if (m_pauseHolder == id)
        ReleasePause(id);
}

// Does not check who holds the pause; the caller must have done so. A holder of -1 means nobody.
void MPSession::ReleasePause(int32_t)
{
    m_pauseHolder = -1;
    m_paused = false;
    if (m_services.pauseGameLocal)
        m_services.pauseGameLocal(false);
    SendPauseState(false, -1);
}

// Only stores the state: the game is not paused and nothing is sent.
void MPSession::SetPauseState(bool paused, int32_t holder)
{
    m_paused = paused;
    m_pauseHolder = holder;
}

int MPSession::AddNotifyCallback(MPNotifyFn fn, void* context)
{
    // The same function and context are registered once, or the listener would hear every
    // notification twice.
    for (int i = 0; i < kCallbackSlots; ++i)
        if (m_callbacks[static_cast<size_t>(i)].fn == fn && m_callbacks[static_cast<size_t>(i)].context == context)
            return i;
    for (auto& slot : m_callbacks) {
        if (!slot.fn) {
            slot = {fn, context};
            break;
        }
    }
    return kCallbackSlots;
}

void MPSession::RemoveNotifyCallback(MPNotifyFn fn, void* context)
{
    for (auto& slot : m_callbacks)
        if (slot.fn == fn && slot.context == context)
            slot = {};
}

// What data points to depends on the reason: the name for kNotifyPlayerLeft, a ChatRecord for
// kNotifyChat, the player list for kNotifyPlayers. It is lent for the call only, so a listener has
// to copy what it wants to keep.
void MPSession::RaiseNotify(int32_t reason, const void* data)
{
    bool taken = false;
    // Every callback hears it, even after one has taken it.
    for (const Callback& c : m_callbacks)
        if (c.fn && c.fn(c.context, reason, data))
            taken = true;
    if (!taken)
        DebugPrint("MP Player Notify to Default Handler for UNHANDLED Reason: %d\n", reason);
}

bool MPSession::SendRecord(int32_t to, const RecordBytes& record, bool reliable)
{
    if (!m_active || !m_local || record.empty())
        return false;
    // A host has no host to send to; SendGameRoomRequest therefore handles the host's own requests
    // without coming here.
    if (to == PeerTransport::kToHost && m_transport.Hosting())
        return false;
    return m_transport.Send(to, record.data(), record.size(), reliable);
}

void MPSession::SendToAll(const void* record, size_t size)
{
    const auto* p = static_cast<const uint8_t*>(record);
    if (p && size <= kMaxSessionRecord)
        SendRecord(PeerTransport::kToAll, RecordBytes(p, p + size));
}

void MPSession::SendToHost(const void* record, size_t size)
{
    const auto* p = static_cast<const uint8_t*>(record);
    if (p && size <= kMaxSessionRecord)
        SendRecord(PeerTransport::kToHost, RecordBytes(p, p + size));
}

void MPSession::SendGameRoomRequest(int32_t code, int32_t argument)
{
    if (!m_local)
        return;
    if (LocalIsHost()) {
        // The host's own request skips the network but passes the same checks as a client's.
        HandleGameRoomRequest(code, m_local->id, argument);
        return;
    }
    SendRecord(PeerTransport::kToHost, EncodeGameRoomRequest({code, m_local->id, argument}));
}

void MPSession::SendGameState(int32_t code) { SendRecord(PeerTransport::kToAll, EncodeGameState(code)); }

// Sent unreliably, since a lost time is made good by the next one and a late repeat would be out
// of date.
void MPSession::SendTimeSync(double gameTime) { SendRecord(PeerTransport::kToAll, EncodeTimeSync(gameTime), false); }

bool MPSession::TakeHostTime(double hostTime)
{
    // Without a game clock the last value in m_hostClock stands in for this machine's time.
    const double own = m_services.gameTime ? m_services.gameTime() : m_hostClock.last;
    if (!AcceptHostTime(hostTime, own, m_hostClock))
        return false;
    if (m_services.setGameTime)
        m_services.setGameTime(hostTime);
    return true;
}

void MPSession::SendGameRules(int32_t playerId)
{
    if (!LocalIsHost())
        return;
    // A player id of 0 means everybody.
    SendRecord(playerId == 0 ? PeerTransport::kToAll : playerId, EncodeGameRules({m_rules, m_flagWord}));
}

void MPSession::SendPauseState(bool paused, int32_t holder)
{
    if (!LocalIsHost())
        return;
    SendRecord(PeerTransport::kToAll, EncodePauseState({holder, paused ? 1 : 0}));
}

void MPSession::SendKeepAlive()
{
    SendRecord(m_transport.Hosting() ? PeerTransport::kToAll : PeerTransport::kToHost, EncodeKeepAlive(), false);
}

void MPSession::SendScenarioChoice(const std::string& name, uint8_t check1, uint8_t check2, int32_t seed, int32_t playerId)
{
    if (!LocalIsHost() || name.empty())
        return;
    const std::string cut = name.substr(0, kScenarioNameWidth - 1);
    // Compared before m_choice is overwritten, or nothing would ever count as changed.
    const bool changed =
        cut != m_choice.name || check1 != m_choice.check1 || check2 != m_choice.check2 || seed != m_choice.seed;
    m_choice = {check1, check2, seed, cut};
    // An unchanged choice is not broadcast again, but it still goes to a single named player, who
    // may not have it yet.
    if (!changed && playerId == 0)
        return;
    SendRecord(playerId == 0 ? PeerTransport::kToAll : playerId, EncodeScenarioChoice(m_choice));
    if (changed)
        PublishHostInfo();
}

void MPSession::SendChat(const std::string& text, int32_t mode, int32_t addressee)
{
    if (!m_local)
        return;
    ChatRecord chat;
    chat.sender = m_local->id;
    chat.text = text.substr(0, std::min(strnlen(text.c_str(), text.size()), kChatTextWidth - 1));
    switch (mode) {
    case 1:
        chat.addressee = 0;
        SendRecord(PeerTransport::kToAll, EncodeChat(chat));
        break;
    case 2:
    case 5:
        for (const auto& p : m_players) {
            // A sender whose side is 255, the value for no side, reaches nobody in these modes.
            if (p.get() == m_local || m_local->side == 255)
                continue;
            // The side of the player's entity comes first; a negative answer, or no service to
            // ask, falls back on the side in the player list.
            int32_t side = m_services.entitySide ? m_services.entitySide(p->HullId()) : -1;
            if (side < 0)
                side = p->side;
            if (side != m_local->side)
                continue;
            chat.addressee = p->id;
            SendRecord(p->id, EncodeChat(chat));
        }
        break;
    case 4:
    case 6:
        chat.addressee = addressee;
        SendRecord(addressee, EncodeChat(chat));
        break;
    default: return;
    }
    // The sender's own listeners get the message here, whether or not a send succeeded. After
    // modes 2 and 5 the record still names the last addressee reached.
    RaiseNotify(kNotifyChat, &chat);
}

std::vector<std::string> SplitChatText(const std::string& text)
{
    std::vector<std::string> pieces;
    size_t at = 0;
    while (at < text.size()) {
        const size_t rest = text.size() - at;
        if (rest <= kChatPiece) {
            pieces.push_back(text.substr(at));
            break;
        }
        // The last word beginning inside the piece after a separator ends the piece before it.
        size_t end = 0;
        // The separator stays with the earlier piece. With 80 characters left and the last such
        // word starting at index 70, the piece is characters 0 to 69 and the next one begins with
        // that word.
        for (size_t j = kChatPiece - 1; j >= 1; --j) {
            if (!IsChatSeparator(text[at + j]) && IsChatSeparator(text[at + j - 1])) {
                end = j;
                break;
            }
        }
        if (end == 0) {
            // Else the first word when a separator follows it inside the piece, else 76.
            size_t k = 0;
            while (k < kChatPiece && !IsChatSeparator(text[at + k]))
                ++k;
            // Forty letters followed by sixty blanks give 40; a hundred letters give 76 and then
            // 24. A k of 0, from a leading separator, must not be used: the piece would be empty
            // and the loop would never move on.
            end = k > 0 && k < kChatPiece ? k : kChatPiece;
        }
        pieces.push_back(text.substr(at, end));
        at += end;
    }
    return pieces;
}

void SendChatText(MPSession& session, const std::string& text, int32_t mode, int32_t addressee)
{
    for (const std::string& piece : SplitChatText(text))
        session.SendChat(piece, mode, addressee);
}

void MPSession::BroadcastPlayerData()
{
    if (!LocalIsHost())
        return;
    PlayerDataRecord r;
    r.rules = m_rules;
    r.flagWord = m_flagWord;
    DebugPrint("********** start *************\n");
    int32_t index = 0;
    for (const auto& p : m_players) {
        r.players.push_back({p->id, p->flags, p->slot, p->side, p->hullWord, p->name});
        DebugPrint("Player Index in Array: %d\n", index++);
        DebugPrint("Player Id: %d player flags: %d\n", p->id, p->flags);
        DebugPrint("Player Side: %d  Driving Hull: %d with Entity Record: %d\n", p->side, p->HullId(), p->hullWord & 0xFFFF);
        DebugPrint("Player name: %s\n", p->name.c_str());
    }
    const RecordBytes bytes = EncodePlayerData(r);
    // An empty encoding means there is no record to send, so the host info and the listeners are
    // left alone too.
    if (bytes.empty())
        return;
    DebugPrint("size: %d  type: %d  numplayers: %d\n", static_cast<int>(bytes.size()), kRecPlayerData,
               static_cast<int>(m_players.size()));
    DebugPrint("********** end *************\n");
    SendRecord(PeerTransport::kToAll, bytes);
    PublishHostInfo();
    RaiseNotify(kNotifyPlayers, &m_players);
}

MPHostInfo MPSession::BuildHostInfo() const
{
    MPHostInfo h;
    ScenarioChoiceRecord chosen = m_choice;
    // Without a service the stored choice stands. A service that returns false means nothing is
    // chosen, and a default record replaces the stored choice.
    if (m_services.chosenScenario && !m_services.chosenScenario(chosen))
        chosen = ScenarioChoiceRecord{};
    h.check1 = chosen.check1;
    h.check2 = chosen.check2;
    if (chosen.check1 != kNoCheck1) {
        h.scenario = chosen.name.substr(0, kScenarioNameWidth - 1);
        h.seed = chosen.seed;
    }
    h.playerCount = static_cast<int32_t>(m_players.size());
    h.checkBytes = m_services.checkBytes;
    h.language = m_services.language;
    h.version1 = m_services.version1;
    h.version2 = m_services.version2;
    for (const auto& p : m_players)
        h.names.push_back(p->name);
    return h;
}

void MPSession::PublishHostInfo()
{
    // Only a hosting machine publishes, so callers need not check first.
    if (m_transport.Hosting())
        m_transport.SetHostInfo(EncodeHostInfo(BuildHostInfo()));
}

void MPSession::SetGameRules(bool broadcast) { SetGameRules(g_config, broadcast); }

void MPSession::SetGameRules(const ConfigRecord& settings, bool broadcast)
{
    m_rules = static_cast<int32_t>(settings.MP_OverrideFlags);
    m_flagWord = 0;
    // Bit n stands for entry n of kRuleFlags: MP_ShowTruth alone gives 2, together with
    // MP_FCQuickLaunch 3. ApplyGameRules reads the word by the same table, so its order must be
    // the same on all machines in a session.
    for (size_t bit = 0; bit < std::size(kRuleFlags); ++bit)
        if (settings.*kRuleFlags[bit])
            m_flagWord |= 1 << bit;
    if (broadcast)
        SendGameRules(0);
}

void MPSession::ApplyGameRules(int32_t rules, int32_t flagWord)
{
    m_rules = rules;
    m_flagWord = flagWord;
    // The file keeps the player's own settings: only the variables change.
    g_config.MP_OverrideFlags = static_cast<uint32_t>(rules);
    // Flags whose bit is 0 are cleared as well: a word of 5 sets MP_FCQuickLaunch and
    // MP_FCAutoCrew and turns the others off.
    for (size_t bit = 0; bit < std::size(kRuleFlags); ++bit)
        g_config.*kRuleFlags[bit] = (flagWord >> bit) & 1;
    if (m_services.rulesApplied)
        m_services.rulesApplied();
}

void MPSession::HandleGameRoomRequest(int32_t code, int32_t requester, int32_t argument)
{
    MPPlayer* who = FindPlayer(requester);
    // A requester who is not in the list, or a machine that is not the host, changes nothing.
    // Cases that break end in a broadcast of the list; those that return skip it.
    if (!who || !LocalIsHost())
        return;
    switch (code) {
    case 1: {
        // The upper 16 bits are the hull id and the lower 16 the entity record: 0x00030007 is hull
        // 3, record 7. Shifting as unsigned keeps a set top bit from making the id negative.
        const int32_t hullId = static_cast<int32_t>(static_cast<uint32_t>(argument) >> 16);
        // The first driver of that hull in list order keeps it.
        const MPPlayer* holder = FindPlayerByHull(hullId);
        if (holder && holder != who)
            return;
        who->hullWord = argument;
        const int32_t side = m_services.scenarioEntitySide ? m_services.scenarioEntitySide(hullId) : 255;
        // A side that does not fit in a byte becomes 255, no side.
        who->side = static_cast<uint8_t>(side < 0 || side > 255 ? 255 : side);
        DebugPrint("I CAN DRIVE THIS SUB!!  Player: %s  Side: %d  Driving Hull: %d with Entity Record: %d\n",
                   who->name.c_str(), who->side, hullId, argument & 0xFFFF);
        break;
    }
    case 2:
        who->hullWord = 0;
        who->side = 255;
        // The host stays ready without a hull; a client has to say so again after choosing anew.
        if (!(who->flags & MPPlayer::kHost))
            who->flags &= static_cast<uint8_t>(~MPPlayer::kReady);
        break;
    case 3:
        // Only the host's own selection screen releases everybody's submarine.
        if (who != m_local)
            return;
        for (auto& p : m_players) {
            p->hullWord = 0;
            p->side = 255;
            if (p.get() != m_local)
                p->flags &= static_cast<uint8_t>(~MPPlayer::kReady);
        }
        break;
    case 4:
        // Any other argument leaves the flag as it was.
        if (argument == 1)
            who->flags |= MPPlayer::kReady;
        else if (argument == 0)
            who->flags &= static_cast<uint8_t>(~MPPlayer::kReady);
        break;
    case 5: who->flags |= MPPlayer::kLoaded; break;
    case 6:
        // The host cannot drop itself this way. The list is unchanged at this point, so no
        // broadcast follows.
        if (who != m_local)
            m_transport.DestroyPeer(requester);
        return;
    case 8: {
        bool changed = false;
        // A free pause goes to whoever asks, and the holder's next request releases it. A request
        // from anyone else changes nothing while it is held.
        if (m_pauseHolder == -1) {
            m_pauseHolder = requester;
            m_paused = true;
            changed = true;
        } else if (m_pauseHolder == requester) {
            m_pauseHolder = -1;
            m_paused = false;
            changed = true;
        }
        if (changed) {
            if (m_services.pauseGameLocal)
                m_services.pauseGameLocal(m_paused);
            SendPauseState(m_paused, m_pauseHolder);
            // A host that is away keeps the game paused for itself.
            if (!m_paused && requester != m_local->id && m_services.isMinimized && m_services.isMinimized()) {
                // The release has already been sent, so clients see it followed by a new pause
                // that only the host can lift.
                m_pauseHolder = m_local->id;
                m_paused = true;
                if (m_services.pauseGameLocal)
                    m_services.pauseGameLocal(true);
                SendPauseState(true, m_pauseHolder);
            }
        }
        break;
    }
    case 9: {
        DebugPrint("REFRESH GAME ROOM REQUEST from player: %d!\n", requester);
        // The list goes to everybody, the scenario to the requester alone. The return below avoids
        // broadcasting the list twice.
        BroadcastPlayerData();
        ScenarioChoiceRecord chosen;
        if (m_services.chosenScenario && m_services.chosenScenario(chosen) && chosen.check1 != kNoCheck1)
            SendScenarioChoice(chosen.name, chosen.check1, chosen.check2, chosen.seed, requester);
        return;
    }
    default: return;
    }
    BroadcastPlayerData();
}
