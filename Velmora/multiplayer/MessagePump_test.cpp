// The pump between the network and the game: what a peer may send, hostile records refused
// one by one, the engine's reports applied to the client's mirror without being sent on, the
// host's engine fed with its clients' orders, suspension during a mission load, and overflow.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "Velmora/multiplayer/LoopbackTransport.h"
#include "Velmora/multiplayer/MPMsgQ.h"
#include "Velmora/multiplayer/MPSession.h"
#include "Velmora/multiplayer/MessagePump.h"
#include "Velmora/simclient/EngineDispatcher.h"
#include "Velmora/simclient/EngineFeedText.h"
#include "Velmora/simclient/EngineLink.h"
#include "Velmora/simclient/EngineMessages.h"
#include "Velmora/simclient/EntityHandlers.h"
#include "Velmora/simclient/EntityMirror.h"
#include "Velmora/simclient/FakeEngineQueues.h"
#include "Velmora/simclient/RemoteSensorState.h"
#include "platform/DebugSink.h"

namespace {

struct Refusal {
    int32_t from, type;
};
std::vector<Refusal> g_refused;
std::vector<std::pair<int, int32_t>> g_applied;

RecordBytes Engine(const std::string& line)
{
    RecordBytes r;
    std::string error;
    EXPECT_TRUE(EngineRecordFromText(line, r, &error)) << line << ": " << error;
    return r;
}

template <typename Msg>
RecordBytes Encoded(Msg m)
{
    RecordBytes r(sizeof(Msg));
    EncodeEngineMsg(m, r.data(), r.size());
    return r;
}

// The engine's queues of a host, connected while it lives.
struct HostEngine {
    MsgQ to{kToSimEngineSlots, 128, kToSimEngineMsgQName};
    MsgQ from{kFromSimEngineSlots, 128, kFromSimEngineMsgQName};
    FakeEngineQueues queues{&to, &from};
    bool connected = ConnectEngine();
    ~HostEngine() { DisconnectEngine(); }
    // Whether a record reached the engine since the last call; it is taken.
    bool Took()
    {
        bool took = false;
        for (; to.PeekRead(); took = true)
            to.ReleaseRead();
        return took;
    }
};

class PumpTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_refused.clear();
        g_applied.clear();
        PumpWatchers w;
        w.refused = [](int32_t from, int32_t type, const char*) { g_refused.push_back({from, type}); };
        w.applied = [](uint8_t type, int32_t id) { g_applied.push_back({type, id}); };
        SetPumpWatchers(w);
    }
    void TearDown() override
    {
        SetPumpWatchers({});
        SetSessionRelay(nullptr);
    }
    void MakeSession(bool host, int32_t localId)
    {
        t.hosting = host;
        t.localId = localId;
        t.hostId = 1;
        session = std::make_unique<MPSession>(t, MPServices{}, 8, host ? "Alda" : "Brisk");
        // Anything the game would relay goes through the session and shows as a send.
        SetSessionRelay(session.get());
        if (host) {
            q.PostPlayerAdded(1, "Alda");
            q.PostPlayerAdded(2, "Brisk");
            q.PostPlayerAdded(3, "Corvo");
        } else {
            PlayerDataRecord r;
            r.players = {{1, 5, 0, 255, 0, "Alda"}, {2, 0, 1, 255, 0, "Brisk"}, {3, 0, 2, 255, 0, "Corvo"}};
            const RecordBytes b = EncodePlayerData(r);
            q.PostRecord(1, b.data(), b.size());
        }
        Pump();
        t.calls.clear();
    }
    void Recv(int32_t from, const RecordBytes& bytes)
    {
        q.PostRecord(from, bytes.data(), bytes.size());
        Pump();
    }
    void Pump() { PumpSession(*session, q); }
    std::string Names() const
    {
        std::string s;
        for (const auto& p : session->Players())
            s += p->name + "/" + std::to_string(p->flags) + " ";
        return s;
    }

    LoopbackTransport t;
    MPMsgQ q;
    std::unique_ptr<MPSession> session;
};

TEST_F(PumpTest, HostileRecordsAreRefusedOneByOneAndChangeNothing)
{
    MirrorFeed feed;
    MakeSession(false, 2);
    PlayerDataRecord list;
    list.players = {{1, 5, 0, 255, 0, "Alda"}, {2, 4, 1, 255, 0, "Brisk"}};
    const RecordBytes good = EncodePlayerData(list);
    auto sized = [](RecordBytes b, size_t sizeField) {
        b[0] = static_cast<uint8_t>(sizeField & 0xFF);
        b[1] = static_cast<uint8_t>(sizeField >> 8);
        return b;
    };
    auto withCount = [&](int16_t count) {
        RecordBytes b = good;
        b[12] = static_cast<uint8_t>(count & 0xFF);
        b[13] = static_cast<uint8_t>((count >> 8) & 0xFF);
        return b;
    };
    RecordBytes namesPast(good.begin(), good.end() - 1);
    namesPast = sized(namesPast, namesPast.size());
    RecordBytes short23 = Engine("23 id=700");
    short23.resize(20);
    short23 = sized(short23, 20);
    RecordBytes type0(16, 0), type255(16, 0);
    type0 = sized(type0, 16);
    type255 = sized(type255, 16);
    type255[2] = 255;
    RecordBytes huge(600, 0);
    huge = sized(huge, 600);
    huge[2] = kRecChat;
    const struct Case {
        const char* name;
        int32_t from;
        RecordBytes bytes;
    } cases[] = {
        {"204 from a client", 3, good},
        {"204 with count 30000", 1, withCount(30000)},
        {"204 names past its size", 1, namesPast},
        {"size field above the bytes", 1, sized(good, good.size() + 4)},
        {"size field below the bytes", 1, sized(good, good.size() - 4)},
        {"206 naming a parent folder", 1, EncodeScenarioChoice({1, 2, 3, "../x.mp"})},
        {"206 naming a subfolder", 1, EncodeScenarioChoice({1, 2, 3, "a/b.mp"})},
        {"212 from a client", 3, EncodeTimeSync(100)},
        {"a 20-byte 23", 1, short23},
        {"type 0", 1, type0},
        {"type 255", 1, type255},
        {"one byte", 1, RecordBytes{1}},
        {"600 bytes", 1, huge},
        {"207 on a client", 1, EncodeGameRoomRequest({4, 1, 1})},
        {"an order a client never gets", 1, Encoded(ZeroedEngineMsg<MsgCreatePlatform>())},
    };
    for (const Case& c : cases) {
        const std::string before = Names();
        g_refused.clear();
        g_applied.clear();
        Recv(c.from, c.bytes);
        EXPECT_EQ(g_refused.size(), 1u) << c.name;
        EXPECT_EQ(Names(), before) << c.name;
        EXPECT_TRUE(g_applied.empty()) << c.name;
        EXPECT_EQ(FindEntity(700), nullptr) << c.name;
        // The next good record is applied.
        Recv(1, Engine("23 id=700"));
        EXPECT_NE(FindEntity(700), nullptr) << c.name;
        Recv(1, Engine("31 id=700"));
    }
    EXPECT_TRUE(t.Sends().empty()) << "a client sends nothing on";
}

TEST_F(PumpTest, TheHostTakesOnlyRequestsChatKeepAlivesAndOrders)
{
    MakeSession(true, 1);
    PlayerDataRecord list;
    list.players = {{1, 5, 0, 255, 0, "Mallory"}};
    const struct Case {
        const char* name;
        RecordBytes bytes;
        bool taken;
    } cases[] = {
        {"player data", EncodePlayerData(list), false},
        {"game state", EncodeGameState(2), false},
        {"rules", EncodeGameRules({0, 0}), false},
        {"pause", EncodePauseState({2, 1}), false},
        {"goal", EncodeGoalFired({1, 1, 1}), false},
        {"an engine report", Engine("23 id=5"), false},
        {"keep-alive", EncodeKeepAlive(), true},
        {"chat", EncodeChat({0, 1, "from 2"}), true},
        {"request", EncodeGameRoomRequest({4, 1, 1}), true},
    };
    for (const Case& c : cases) {
        g_refused.clear();
        Recv(2, c.bytes);
        EXPECT_EQ(g_refused.empty(), c.taken) << c.name;
    }
    EXPECT_EQ(Names(), "Alda/5 Brisk/4 Corvo/0 ");
}

TEST_F(PumpTest, MotionBeforeItsPlatformIsAppliedAfterItAndNeverSent)
{
    MirrorFeed feed;
    MakeSession(false, 2);
    Recv(1, Engine("25 id=900 t=0 x=1000 y=2000 z=-50 speed=5 heading=90"));
    Recv(1, Engine("27 id=900 t=0 vx=7 vy=0 vz=0"));
    EXPECT_EQ(FindEntity(900), nullptr);
    Recv(1, Engine("23 id=900 side=1"));
    EntityMirror* e = FindEntity(900);
    ASSERT_NE(e, nullptr);
    EXPECT_DOUBLE_EQ(e->GetX(), 1000.0);
    EXPECT_DOUBLE_EQ(e->GetY(), 2000.0);
    EXPECT_DOUBLE_EQ(e->GetSpeed(), 7.0) << "the velocity after the state";
    EXPECT_EQ(e->side, 1);
    EXPECT_TRUE(t.Sends().empty());
    EXPECT_EQ(g_applied, (std::vector<std::pair<int, int32_t>>{{25, 900}, {27, 900}, {23, 900}}));
}

TEST_F(PumpTest, ASharedOrderOnAClientIsAppliedOnlyAndReportsOnlyForTheEngineLeaveADebugLine)
{
    MirrorFeed feed;
    MakeSession(false, 2);
    Recv(1, Engine("23 id=900"));
    g_applied.clear();
    auto command = ZeroedEngineMsg<MsgMotionCommandToEngine>();
    command.header.id = 900;
    Recv(3, Encoded(command));
    EXPECT_EQ(g_applied, (std::vector<std::pair<int, int32_t>>{{28, 900}}));
    EXPECT_TRUE(g_refused.empty());
    EXPECT_TRUE(t.Sends().empty());
    EXPECT_EQ(ToEngineQueue(), nullptr);
    g_applied.clear();
    for (int type : {45, 46, 49}) {
        platform::DebugCapture capture;
        RecordBytes r;
        if (type == 45)
            r = Encoded(ZeroedEngineMsg<MsgSaveRestore>());
        else if (type == 46)
            r = Encoded(ZeroedEngineMsg<MsgSaveRestoreDone>());
        else
            r = Encoded(ZeroedEngineMsg<MsgMotionDebug>());
        Recv(1, r);
        EXPECT_EQ(capture.Text(), "ERROR ERROR Unhandled Msg From MP ReceiveThread\n") << type;
    }
    EXPECT_TRUE(g_applied.empty());
    EXPECT_TRUE(g_refused.empty());
}

TEST_F(PumpTest, AClientsOrderEntersTheHostsEngineAndGoesNoFurther)
{
    MsgQ to(kToSimEngineSlots, 128, kToSimEngineMsgQName);
    MsgQ from(kFromSimEngineSlots, 128, kFromSimEngineMsgQName);
    FakeEngineQueues queues(&to, &from);
    ASSERT_TRUE(ConnectEngine());
    MakeSession(true, 1);
    auto state = ZeroedEngineMsg<MsgSetMotionState>();
    state.header.id = 900;
    state.x = 123;
    Recv(2, Encoded(state));
    const uint8_t* slot = to.PeekRead();
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot[2], kMsgSetMotionState);
    EXPECT_EQ(EngineMsgSize(slot, 128), sizeof(MsgSetMotionState));
    to.ReleaseRead();
    EXPECT_EQ(to.PeekRead(), nullptr);
    EXPECT_TRUE(t.Sends().empty());
    DisconnectEngine();
}

// A client's launch: its motion waits on the host for its creation, which places the new platform
// there. What a queue held goes with the queue: a creation that comes through another queue later
// is not placed by the motion of a launch the first queue held.
TEST_F(PumpTest, AClientsLaunchIsPlacedByTheMotionItsQueueHeld)
{
    MsgQ to(kToSimEngineSlots, 128, kToSimEngineMsgQName);
    MsgQ from(kFromSimEngineSlots, 128, kFromSimEngineMsgQName);
    FakeEngineQueues queues(&to, &from);
    ASSERT_TRUE(ConnectEngine());
    MirrorFeed feed;
    MakeSession(true, 1);
    auto launch = [](int32_t id) {
        auto state = ZeroedEngineMsg<MsgSetMotionState>();
        state.header.id = id;
        state.x = 123;
        return Encoded(state);
    };
    auto creation = [](int32_t id) {
        auto create = ZeroedEngineMsg<MsgApplyRemoteState>();
        create.header.id = id;
        return Encoded(create);
    };
    Recv(2, launch(900));
    Recv(2, creation(900));
    ASSERT_NE(FindEntity(900), nullptr);
    EXPECT_DOUBLE_EQ(FindEntity(900)->GetX(), 123.0);
    {
        MPMsgQ gone;
        const RecordBytes r = launch(901);
        gone.PostRecord(2, r.data(), r.size());
        PumpSession(*session, gone);
    }
    Recv(2, creation(901));
    ASSERT_NE(FindEntity(901), nullptr);
    EXPECT_DOUBLE_EQ(FindEntity(901)->GetX(), 0.0) << "placed by a launch held for a queue that is gone";
    while (to.PeekRead())
        to.ReleaseRead();
    DisconnectEngine();
}

// A sensor switch to a sweep no engine runs is refused by every machine before its engine or its
// mirror's emitter timers see it: on the host from a client, on a client from another client; a
// sweep the engine runs goes on.
TEST_F(PumpTest, ASensorSwitchToASweepNoEngineRunsIsRefusedEverywhere)
{
    MirrorFeed feed;
    HostEngine engine; // after the feed, which connects the mirror's own
    ASSERT_TRUE(engine.connected);
    const struct Case {
        float interval;
        double time;
        bool taken;
    } cases[] = {{5, 10, true},      {0, 10, true},        {1.0f / 32, 10, true},       {1e-10f, 10, false},
                 {0.001f, 10, false}, {-1, 10, false},     {std::nanf(""), 10, false}, {5, std::nan(""), false}};
    MsgPlatformInfo boat;
    const RecordBytes info = Engine("23 id=700");
    ASSERT_TRUE(DecodeEngineMsg(info.data(), info.size(), boat));
    ASSERT_NE(HandlePlatformInfoMsg(boat, false, false, 1), nullptr);
    for (const bool host : {true, false}) {
        MakeSession(host, host ? 1 : 2);
        for (const Case& c : cases) {
            auto m = ZeroedEngineMsg<MsgSensorControl>();
            m.header.id = 700;
            m.sensorRecord = 3;
            m.interval = c.interval;
            m.time = c.time;
            m.on = 1;
            g_refused.clear();
            Recv(host ? 2 : 3, Encoded(m));
            EXPECT_EQ(g_refused.empty(), c.taken) << host << " " << c.interval << " " << c.time;
            EntityMirror* e = FindEntity(700);
            ASSERT_NE(e, nullptr);
            EXPECT_EQ(e->remoteSensors.empty(), !c.taken) << host << " " << c.interval << " " << c.time;
            e->remoteSensors.clear();
            EXPECT_EQ(engine.Took(), host && c.taken) << host << " " << c.interval << " " << c.time;
        }
    }
}

// A player's hit counts only for that player's boat (its collisions and ice, source -1) or what
// it launched: the host's engine and mirror take those, and refuse a hit on the host's boat, on
// another player's or its launch, on a platform nobody launched, or one with a source; a player
// without a boat reports none. A client takes the same from another client, and the host's own.
TEST_F(PumpTest, APlayersHitCountsOnlyForWhatIsThatPlayers)
{
    MirrorFeed feed;
    HostEngine engine; // after the feed, which connects the mirror's own
    ASSERT_TRUE(engine.connected);
    // The boats: Alda's 100, Brisk's 200 with its torpedo 201, Corvo's 300 with its torpedo 301;
    // a frigate 400 of the mission.
    for (const char* line : {"23 id=100", "23 id=200", "23 id=201 host=200", "23 id=300", "23 id=301 host=300", "23 id=400"}) {
        MsgPlatformInfo info;
        const RecordBytes r = Engine(line);
        ASSERT_TRUE(DecodeEngineMsg(r.data(), r.size(), info)) << line;
        ASSERT_NE(HandlePlatformInfoMsg(info, false, false, 1), nullptr) << line;
    }
    auto hit = [](int32_t id, uint16_t source) {
        auto m = ZeroedEngineMsg<MsgHit>();
        m.header.id = id;
        m.level = 100;
        m.sourceId = source;
        return Encoded(m);
    };
    const uint16_t kNone = 0xFFFF;
    const struct Case {
        bool host;
        int32_t from, platform;
        uint16_t source;
        bool taken;
    } cases[] = {
        {true, 2, 200, kNone, true},   {true, 2, 201, kNone, true},  {true, 2, 100, kNone, false},
        {true, 2, 100, 2, false},      {true, 2, 200, 100, false},   {true, 2, 300, kNone, false},
        {true, 2, 301, kNone, false},  {true, 2, 400, kNone, false}, {true, 2, 999, kNone, false},
        {true, 4, 200, kNone, false},  {false, 3, 300, kNone, true}, {false, 3, 200, kNone, false},
        {false, 1, 200, 100, true},
    };
    for (const bool host : {true, false}) {
        MakeSession(host, host ? 1 : 2);
        q.PostPlayerAdded(4, "Dunmore");
        Pump();
        for (const auto& [id, hull] : {std::pair{1, 100}, std::pair{2, 200}, std::pair{3, 300}})
            session->FindPlayer(id)->hullWord = hull << 16 | 5;
        for (const Case& c : cases) {
            if (c.host != host)
                continue;
            for (auto& [id, e] : EntityTable())
                e->damage = 0;
            g_refused.clear();
            Recv(c.from, hit(c.platform, c.source));
            const std::string what = std::to_string(c.from) + " on " + std::to_string(c.platform) + " from " + std::to_string(c.source);
            EXPECT_EQ(g_refused.empty(), c.taken) << what;
            if (EntityMirror* e = FindEntity(c.platform)) {
                EXPECT_EQ(e->damage, c.taken ? 100 : 0) << what;
            }
            EXPECT_EQ(engine.Took(), host && c.taken) << what;
        }
    }
}

TEST_F(PumpTest, RecordsWaitDuringAMissionLoadAndFollowInOrder)
{
    MirrorFeed feed;
    MakeSession(false, 2);
    SetSession(session.get());
    SetMultiplayerQueue(&q);
    SuspendMultiplayerPump(true);
    for (const char* line : {"25 id=901 t=0 x=5 y=6 z=0 speed=0 heading=0", "23 id=901", "31 id=901", "23 id=902"}) {
        const RecordBytes r = Engine(line);
        q.PostRecord(1, r.data(), r.size());
    }
    PumpMultiplayerMessages();
    EXPECT_EQ(q.Size(), 4u);
    EXPECT_EQ(FindEntity(902), nullptr);
    SuspendMultiplayerPump(false);
    PumpMultiplayerMessages();
    EXPECT_EQ(q.Size(), 0u);
    EXPECT_EQ(FindEntity(901), nullptr) << "announced, then removed, in that order";
    EXPECT_NE(FindEntity(902), nullptr);
    EXPECT_EQ(g_applied.size(), 4u);
    SetMultiplayerQueue(nullptr);
    SetSession(nullptr);
}

TEST_F(PumpTest, AFullQueueLosesTheSessionRatherThanARecord)
{
    MakeSession(false, 2);
    MPMsgQ small(3);
    std::vector<int32_t> lost;
    session->AddNotifyCallback(
        [](void* context, int32_t reason, const void* data) {
            if (reason == kNotifySessionLost)
                static_cast<std::vector<int32_t>*>(context)->push_back(*static_cast<const int32_t*>(data));
            return true;
        },
        &lost);
    const RecordBytes chat = EncodeChat({0, 1, "x"});
    for (int i = 0; i < 4; ++i)
        small.PostRecord(1, chat.data(), chat.size());
    PumpSession(*session, small);
    EXPECT_EQ(lost, std::vector<int32_t>{1});
    EXPECT_EQ(t.calls.back().kind, LoopbackTransport::Call::kReset);
    PumpSession(*session, small);
    EXPECT_EQ(lost.size(), 1u) << "once";
}

// A mission on stepped clocks: the host tells its players its time once at each new time of its
// frames, nothing between missions; a client tells nobody.
TEST(SteppedClocks, TheHostSendsEachNewTimeOfAMissionToItsPlayers)
{
    for (const bool host : {true, false}) {
        LoopbackTransport t;
        t.hosting = host;
        t.localId = host ? 1 : 2;
        t.hostId = 1;
        double now = -1.0;
        MPServices services;
        services.steppedGameTime = [&now] { return now; };
        MPSession session(t, services, 8, host ? "Alda" : "Brisk");
        session.SetLocalPlayer(session.AddPlayer(t.localId, session.Name(), host ? MPPlayer::kHost : 0));
        std::vector<double> sent;
        for (const double frame : {-1.0, 0.05, 0.05, 0.10, -1.0, 0.10}) {
            now = frame;
            t.calls.clear();
            SyncSteppedClocks(session);
            for (const auto& c : t.Sends()) {
                double time = -2.0;
                ASSERT_TRUE(DecodeTimeSync(c.bytes.data(), c.bytes.size(), time, nullptr));
                EXPECT_EQ(c.to, PeerTransport::kToAll);
                sent.push_back(time);
            }
        }
        EXPECT_EQ(sent, host ? (std::vector<double>{0.05, 0.10, 0.10}) : std::vector<double>{}) << (host ? "host" : "client");
    }
}

// Two sessions of one process, one after the other, each with its own clock's history: the
// second client takes a host time a little behind its own clock although the first took a later
// one, and the second host tells its players the time its first frame stepped to although the
// first host's last frame told the same.
TEST(SessionClocks, EachSessionOfAProcessKeepsItsOwnLastTimes)
{
    const struct {
        double own, host;
    } missions[] = {{100.0, 100.5}, {6.0, 5.0}};
    for (const auto& m : missions) {
        LoopbackTransport t;
        t.localId = 2;
        t.hostId = 1;
        double clock = m.own;
        std::vector<double> set;
        MPServices services;
        services.gameTime = [&clock] { return clock; };
        services.setGameTime = [&](double time) { set.push_back(clock = time); };
        MPSession session(t, services, 8, "Brisk");
        MPMsgQ q;
        const RecordBytes sync = EncodeTimeSync(m.host);
        q.PostRecord(1, sync.data(), sync.size());
        PumpSession(session, q);
        EXPECT_EQ(set, std::vector<double>{m.host}) << "own clock " << m.own;
    }
    for (int mission = 0; mission < 2; ++mission) {
        LoopbackTransport t;
        t.hosting = true;
        t.localId = t.hostId = 1;
        MPServices services;
        services.steppedGameTime = [] { return 0.05; };
        MPSession session(t, services, 8, "Alda");
        session.SetLocalPlayer(session.AddPlayer(1, session.Name(), MPPlayer::kHost));
        SyncSteppedClocks(session);
        EXPECT_EQ(t.Sends().size(), 1u) << "mission " << mission;
    }
}

} // namespace
