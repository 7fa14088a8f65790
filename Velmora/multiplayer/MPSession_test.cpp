// The session on a recording transport: the host's player list, claims, ready, pause, chat, the
// rules and the answer to queries, each driven as the network would drive it, through the queue.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Velmora/multiplayer/LoopbackTransport.h"
#include "Velmora/multiplayer/MPMsgQ.h"
#include "Velmora/multiplayer/MPSession.h"
#include "Velmora/multiplayer/MessagePump.h"
#include "Velmora/shell/ConfigFile.h"

namespace {

// Duel's hulls: 1 and 2 on side 0, 130 on side 1, 150 on side 2.
int32_t DuelSide(int32_t hullId)
{
    // The default of 255 is the value the scenarioEntitySide service must give for an unknown
    // hull, and the same side a player without a hull carries.
    switch (hullId) {
    case 1:
    case 2: return 0;
    case 130: return 1;
    case 150: return 2;
    default: return 255;
    }
}
// Each word packs the hull id above the entity record number: kHaldor is 65536 + 100 = 65636, and
// shifting it right by 16 gives hull 1 again. Through DuelSide, Haldor and Sable share side 0
// while Brenn is on side 1.
constexpr int32_t kHaldor = (1 << 16) | 100, kSable = (2 << 16) | 101, kBrenn = (130 << 16) | 130;

// One callback as it was seen. The text is a copy, so it does not depend on the callback's data
// pointer afterwards; it stays empty for reasons other than a departure or a chat.
struct Notice {
    int32_t reason;
    std::string text;
};

// One machine's end of a game. Input enters through the queue and is pumped at once, so its
// effects can be checked as soon as a call returns; output collects in t.calls, pauses and
// notices. The callbacks hold this object's address, so a Peer must stay where it was built.
class Peer {
public:
    explicit Peer(bool host, int32_t localId = 1, int32_t maxPlayers = 8, const char* name = "Alda")
    {
        // The transport's role and ids are in place before the session exists and before the first
        // join. The host's id is 1 on either side, so a client has to be given another id.
        t.hosting = host;
        t.localId = localId;
        t.hostId = 1;
        // Services not set here stay empty functions, and calling one throws
        // std::bad_function_call. A test that reaches another service has to fill it in first.
        MPServices sv;
        sv.pauseGameLocal = [this](bool on) { pauses.push_back(on); };
        // Reads the member at each call, so a test can minimize the host after the session has
        // been built.
        sv.isMinimized = [this] { return minimized; };
        sv.scenarioEntitySide = DuelSide;
        // A fixed clock makes the generated server name predictable: an empty name becomes
        // "BrinemarkServer81234".
        sv.milliseconds = [] { return int64_t{81234}; };
        sv.checkBytes = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0};
        sv.language = 2;
        sv.version1 = 65536;
        session = std::make_unique<MPSession>(t, sv, maxPlayers, name);
        // Registered before the host's own join, so the notices of that join are recorded too.
        // Tests that count notices clear them first.
        session->AddNotifyCallback(&Peer::Notify, this);
        if (host)
            Join(localId, session->Name()); // the network reports the host's own player
    }
    void Join(int32_t id, const std::string& name)
    {
        q.PostPlayerAdded(id, name);
        Pump();
    }
    void Leave(int32_t id)
    {
        q.PostPlayerRemoved(id);
        Pump();
    }
    // The sender is given apart from the bytes, as a network would report it, so a record can name
    // a different player from the one it came from.
    void Recv(int32_t from, const RecordBytes& bytes)
    {
        q.PostRecord(from, bytes.data(), bytes.size());
        Pump();
    }
    // The honest case, where the record names its own sender. Tests of a mismatch encode the
    // record themselves and use Recv.
    void Request(int32_t from, int32_t code, int32_t argument) { Recv(from, EncodeGameRoomRequest({code, from, argument})); }
    void Pump() { PumpSession(*session, q); }
    std::vector<LoopbackTransport::Call> TakeSends()
    {
        // The sends are copied out before the clear, which also discards the other recorded calls,
        // such as drops and host info.
        auto s = t.Sends();
        t.calls.clear();
        return s;
    }
    // The last player list sent.
    PlayerDataRecord LastList()
    {
        PlayerDataRecord r;
        // Byte 2 holds the record type, hence the size check before it is read. Later lists
        // replace earlier ones; if none was sent since the last clear the result has no players,
        // so callers must expect a list before indexing it.
        for (const auto& c : t.Sends())
            if (c.bytes.size() > 2 && c.bytes[2] == kRecPlayerData) {
                EXPECT_TRUE(DecodePlayerData(c.bytes.data(), c.bytes.size(), r, nullptr));
            }
        return r;
    }
    static bool Notify(void* context, int32_t reason, const void* data)
    {
        // The callback type is a plain function pointer, so the Peer travels as the context. What
        // data points to depends on the reason, so it is cast only after the reason has been
        // checked.
        auto* self = static_cast<Peer*>(context);
        std::string text;
        if (reason == kNotifyPlayerLeft)
            text = static_cast<const char*>(data);
        if (reason == kNotifyChat)
            text = static_cast<const ChatRecord*>(data)->text;
        self->notices.push_back({reason, text});
        return true;
    }

    LoopbackTransport t;
    MPMsgQ q;
    // Declared after the transport it keeps a reference to, so it is destroyed before it.
    std::unique_ptr<MPSession> session;
    std::vector<bool> pauses;
    bool minimized = false;
    std::vector<Notice> notices;
};

TEST(MPSessionHost, SevenJoinsGiveTheListInJoinOrderWithTheirSlots)
{
    // The constructor already joins the host as player 1, so ids 2 to 8 fill the eight places, and
    // each player's slot is the id less one.
    Peer host(true, 1, 8, std::string(29, 'A').c_str());
    for (int id = 2; id <= 8; ++id)
        host.Join(id, std::string(29, static_cast<char>('A' + id - 1)));
    const auto sends = host.TakeSends();
    ASSERT_FALSE(sends.empty());
    const auto& last = sends.back();
    EXPECT_EQ(last.to, PeerTransport::kToAll);
    ASSERT_EQ(last.bytes.size(), 384u);
    PlayerDataRecord r;
    ASSERT_TRUE(DecodePlayerData(last.bytes.data(), last.bytes.size(), r, nullptr));
    ASSERT_EQ(r.players.size(), 8u);
    for (int i = 0; i < 8; ++i) {
        const PlayerEntry& p = r.players[static_cast<size_t>(i)];
        EXPECT_EQ(p.id, i + 1);
        EXPECT_EQ(p.slot, i);
        // 5 is kHost (1) plus kReady (4): the host counts as ready from its own join, while the
        // others start with no flags.
        EXPECT_EQ(p.flags, i == 0 ? 5 : 0);
        EXPECT_EQ(p.side, 255);
        EXPECT_EQ(p.hullWord, 0);
        EXPECT_EQ(p.name, std::string(29, static_cast<char>('A' + i)));
    }
    host.Join(9, "Ninth");
    EXPECT_EQ(host.LastList().players.back().slot, 0) << "a ninth player of eight shares slot 0";
}

TEST(MPSessionHost, FirstClaimOfAHullWinsAndTheHolderMayClaimAgain)
{
    Peer host(true);
    host.Join(2, "Brisk");
    host.Join(3, "Corvo");
    host.TakeSends();
    host.Request(2, 1, kHaldor);
    PlayerDataRecord r = host.LastList();
    ASSERT_EQ(r.players.size(), 3u);
    EXPECT_EQ(r.players[1].hullWord, kHaldor);
    EXPECT_EQ(r.players[1].side, 0) << "Haldor's side in the scenario";
    // Clearing here lets the next check prove that the refused claim caused no traffic at all.
    host.TakeSends();
    host.Request(3, 1, kHaldor);
    EXPECT_TRUE(host.TakeSends().empty()) << "the second claim sends nothing";
    EXPECT_EQ(host.session->FindPlayer(3)->hullWord, 0);
    host.Request(2, 1, kHaldor);
    EXPECT_EQ(host.LastList().players[1].hullWord, kHaldor) << "the holder's claim is broadcast again";
    host.Request(3, 1, kBrenn);
    EXPECT_EQ(host.LastList().players[2].side, 1);
    // Code 2 gives up the sender's hull. The side must return to 255 with it, or the player would
    // still count as being on side 1.
    host.Request(3, 2, 0);
    EXPECT_EQ(host.LastList().players[2].hullWord, 0) << "released";
    EXPECT_EQ(host.LastList().players[2].side, 255);
}

TEST(MPSessionHost, ARequestActsForItsSenderWhateverItNames)
{
    Peer host(true);
    host.Join(2, "Brisk");
    host.Join(3, "Corvo");
    host.Recv(2, EncodeGameRoomRequest({4, 3, 1}));
    EXPECT_TRUE(host.session->FindPlayer(2)->flags & MPPlayer::kReady);
    EXPECT_FALSE(host.session->FindPlayer(3)->flags & MPPlayer::kReady);
    host.TakeSends();
    host.Recv(2, EncodeGameRoomRequest({6, 3, 0}));
    // Looks at all calls and not just the sends, since a drop is not a send. The count of one also
    // shows that no player list goes out with it.
    const auto calls = host.t.calls;
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].kind, LoopbackTransport::Call::kDrop);
    EXPECT_EQ(calls[0].to, 2) << "a leave drops the sender, not the player it names";
    host.Recv(2, EncodeGameRoomRequest({3, 1, 0}));
    host.Request(3, 1, kSable);
    // The record names the host as requester but comes from player 2. Code 3 is judged by the
    // sender, so Corvo's claim on Sable survives.
    host.Recv(2, EncodeGameRoomRequest({3, 1, 0}));
    EXPECT_EQ(host.session->FindPlayer(3)->hullWord, kSable) << "only the host releases every hull";
}

TEST(MPSessionHost, PauseHolderReleasesAndLeavingResumes)
{
    Peer host(true);
    host.Join(2, "Brisk");
    host.Join(3, "Corvo");
    host.TakeSends();
    // Code 8 is a toggle: it pauses when nobody holds the pause, and from the holder it releases
    // it.
    host.Request(2, 8, 0);
    EXPECT_EQ(host.pauses, std::vector<bool>{true});
    EXPECT_EQ(host.session->PauseHolder(), 2);
    bool sawPause = false;
    for (const auto& s : host.TakeSends()) {
        if (s.bytes[2] != kRecPauseState)
            continue;
        PauseStateRecord p;
        ASSERT_TRUE(DecodePauseState(s.bytes.data(), s.bytes.size(), p, nullptr));
        EXPECT_EQ(p.holder, 2);
        EXPECT_EQ(p.paused, 1);
        sawPause = true;
    }
    EXPECT_TRUE(sawPause);
    host.Request(3, 8, 0);
    EXPECT_EQ(host.pauses.size(), 1u) << "another's toggle changes nothing";
    EXPECT_EQ(host.session->PauseHolder(), 2);
    host.Leave(2);
    EXPECT_EQ(host.pauses, (std::vector<bool>{true, false}));
    EXPECT_EQ(host.session->PauseHolder(), -1);
    EXPECT_FALSE(host.session->Paused());
    // The refreshed player list is the last notice, after the departure and the resume; the
    // departure is therefore searched for below.
    EXPECT_EQ(host.notices.back().reason, kNotifyPlayers);
    bool left = false;
    for (const Notice& n : host.notices)
        left = left || (n.reason == kNotifyPlayerLeft && n.text == "Brisk");
    EXPECT_TRUE(left);
}

TEST(MPSessionHost, AMinimizedHostKeepsTheGamePausedWhenAClientReleases)
{
    Peer host(true);
    host.Join(2, "Brisk");
    host.minimized = true;
    host.Request(2, 8, 0);
    // The second toggle releases Brisk's pause, and the minimized host takes it over at once. The
    // game is thus told true, false, true, and the holder passes from 2 to 1.
    host.Request(2, 8, 0);
    EXPECT_EQ(host.session->PauseHolder(), 1);
    EXPECT_TRUE(host.session->Paused());
    EXPECT_EQ(host.pauses, (std::vector<bool>{true, false, true}));
}

TEST(MPSessionChat, TextIsCutBeforeAWordOrAfter76Characters)
{
    // The expected lengths follow the cut rule: 200 unbroken characters give 76 + 76 + 48, and 70
    // letters, a space and 12 letters are cut at 71, where the second word begins. Empty text
    // gives no pieces.
    struct Case {
        std::string text;
        std::vector<size_t> pieces;
    } cases[] = {
        {std::string(200, 'x'), {76, 76, 48}},
        {std::string(70, 'a') + " " + std::string(12, 'b'), {71, 12}},
        {"short line", {10}},
        {"", {}},
        {std::string(76, 'c'), {76}},
        // The last word beginning inside the piece after separators ends it; the separators stay.
        {std::string(40, 'a') + ", " + std::string(30, 'b') + "?! " + std::string(20, 'c'), {75, 20}},
        // No word begins after a separator inside the piece: the first word, when a separator follows.
        {std::string(10, 'a') + std::string(80, ' ') + "z", {10, 76, 5}},
    };
    for (const Case& c : cases) {
        std::vector<size_t> lengths;
        std::string joined;
        for (const std::string& p : SplitChatText(c.text)) {
            lengths.push_back(p.size());
            joined += p;
        }
        EXPECT_EQ(lengths, c.pieces) << c.text;
        EXPECT_EQ(joined, c.text) << "nothing lost";
    }
    Peer host(true);
    host.Join(2, "Brisk");
    host.TakeSends();
    SendChatText(*host.session, std::string(200, 'x'), 1, 0);
    const auto sends = host.TakeSends();
    ASSERT_EQ(sends.size(), 3u);
    ChatRecord c;
    ASSERT_TRUE(DecodeChat(sends[2].bytes.data(), sends[2].bytes.size(), c, nullptr));
    EXPECT_EQ(c.text.size(), 48u);
    EXPECT_EQ(c.sender, 1);
    EXPECT_EQ(c.addressee, 0);
}

TEST(MPSessionChat, SideChatGoesToEachPlayerOfTheSideAndAlwaysShowsLocally)
{
    Peer host(true);
    host.Join(2, "Brisk");
    host.Join(3, "Corvo");
    // The host takes Haldor and so side 0. Brisk has no hull yet and Corvo is on side 1, which
    // leaves the first side message without a recipient.
    host.session->SendGameRoomRequest(1, kHaldor);
    host.Request(3, 1, kBrenn);
    host.TakeSends();
    host.notices.clear();
    host.session->SendChat("anyone?", 2, 0);
    EXPECT_TRUE(host.TakeSends().empty()) << "nobody else on side 0";
    ASSERT_EQ(host.notices.size(), 1u);
    EXPECT_EQ(host.notices[0].reason, kNotifyChat);
    EXPECT_EQ(host.notices[0].text, "anyone?");
    // Sable puts Brisk on the host's side, so the same kind of message now has exactly one
    // recipient.
    host.Request(2, 1, kSable);
    host.TakeSends();
    host.session->SendChat("with me", 5, 0);
    const auto sends = host.TakeSends();
    ASSERT_EQ(sends.size(), 1u);
    EXPECT_EQ(sends[0].to, 2);
    host.session->SendChat("nothing", 3, 0);
    EXPECT_TRUE(host.TakeSends().empty()) << "an unknown mode";
}

TEST(MPSessionClient, RulesFromTheHostReachTheConfiguration)
{
    // The host's rules are written into the global configuration, so it is saved here and restored
    // on the last line. A fatal assertion in between would return early and leave the changed
    // values to later tests.
    const ConfigRecord saved = g_config;
    Peer client(false, 2);
    g_config.MP_OverrideFlags = 0;
    g_config.MP_ShowTruth = false;
    g_config.MP_MasterLockout = false;
    // The first value goes into the override flags as it is. The second is 2 + 512 = 514, whose
    // two bits switch on the two settings cleared above.
    client.Recv(1, EncodeGameRules({0x102, (1 << 1) | (1 << 9)}));
    EXPECT_EQ(g_config.MP_OverrideFlags, 0x102u);
    EXPECT_TRUE(g_config.MP_ShowTruth);
    EXPECT_TRUE(g_config.MP_MasterLockout);
    EXPECT_FALSE(g_config.MP_FCQuickLaunch);
    EXPECT_EQ(client.notices.back().reason, kNotifyRules);
    g_config = saved;
}

TEST(MPSessionClient, ThePlayerListIsRebuiltFromTheHostsRecord)
{
    Peer client(false, 2);
    PlayerDataRecord r;
    // The client has no player of its own until this list arrives; the entry whose id equals the
    // transport's local id, 2, becomes the local player.
    r.players = {{1, 5, 0, 255, 0, "Alda"}, {2, 0, 1, 255, 0, "Brisk"}, {3, 0, 2, 255, 0, "Corvo"}};
    client.Recv(1, EncodePlayerData(r));
    ASSERT_NE(client.session->LocalPlayer(), nullptr);
    EXPECT_EQ(client.session->LocalPlayer()->name, "Brisk");
    r.players.pop_back();
    client.Recv(1, EncodePlayerData(r));
    EXPECT_EQ(client.session->Players().size(), 2u);
    ASSERT_GE(client.notices.size(), 2u);
    // A player missing from the new list is reported as having left, just before the final notice
    // of the update.
    EXPECT_EQ(client.notices[client.notices.size() - 2].reason, kNotifyPlayerLeft);
    EXPECT_EQ(client.notices[client.notices.size() - 2].text, "Corvo");
    client.t.calls.clear();
    client.session->SendGameRoomRequest(4, 1);
    const auto sends = client.TakeSends();
    ASSERT_EQ(sends.size(), 1u);
    EXPECT_EQ(sends[0].to, PeerTransport::kToHost);
    GameRoomRequestRecord q;
    ASSERT_TRUE(DecodeGameRoomRequest(sends[0].bytes.data(), sends[0].bytes.size(), q, nullptr));
    EXPECT_EQ(q.requester, 2);
}

TEST(MPSessionHost, QueryAnswerWithoutAScenarioAndWithOne)
{
    Peer host(true, 1, 8, "");
    EXPECT_EQ(host.session->Name(), "BrinemarkServer81234");
    host.Join(2, "Brisk");
    std::vector<uint8_t> info;
    // The host info is published anew as players join, so the last one recorded is kept; it must
    // already count Brisk.
    for (const auto& c : host.t.calls)
        if (c.kind == LoopbackTransport::Call::kHostInfo)
            info = c.bytes;
    MPHostInfo h;
    ASSERT_TRUE(DecodeHostInfo(info.data(), info.size(), h, nullptr));
    EXPECT_EQ(h.check1, kNoCheck1);
    EXPECT_EQ(h.check2, kNoCheck2);
    EXPECT_EQ(h.seed, 0);
    EXPECT_EQ(h.scenario, "");
    EXPECT_EQ(h.playerCount, 2);
    EXPECT_EQ(h.names, (std::vector<std::string>{"BrinemarkServer81234", "Brisk"}));
    EXPECT_EQ(h.checkBytes[0], 9);
    EXPECT_EQ(h.language, 2);
    EXPECT_EQ(h.version1, 65536u);
    host.t.calls.clear();
    host.session->SendScenarioChoice("Duel.mp", 17, 33, 5, 0);
    // A new choice makes two calls in this order: the scenario record, then the refreshed answer
    // to queries.
    ASSERT_EQ(host.t.calls.size(), 2u);
    EXPECT_EQ(host.t.calls[0].bytes.size(), kScenarioChoiceSize);
    ASSERT_TRUE(DecodeHostInfo(host.t.calls[1].bytes.data(), host.t.calls[1].bytes.size(), h, nullptr));
    EXPECT_EQ(h.scenario, "Duel.mp");
    EXPECT_EQ(h.check1, 17);
    host.t.calls.clear();
    host.session->SendScenarioChoice("Duel.mp", 17, 33, 5, 0);
    EXPECT_TRUE(host.t.calls.empty()) << "nothing changed";
    // Naming a player sends the unchanged choice to that player alone, and the answer to queries
    // is not published again.
    host.session->SendScenarioChoice("Duel.mp", 17, 33, 5, 2);
    ASSERT_EQ(host.t.calls.size(), 1u) << "a player who asks gets it again";
    EXPECT_EQ(host.t.calls[0].to, 2);
}

} // namespace
