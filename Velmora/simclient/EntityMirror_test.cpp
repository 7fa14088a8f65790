// The entity mirror fed as the engine feeds it: the dispatcher's order and deferrals, the
// handlers, symbols and trails, noises, the frame update, collisions, damage and weapon effects
// against the null world.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Velmora/db/GameDatabase.h"
#include "Velmora/shell/ConfigFile.h"
#include "Velmora/simclient/ContactManager.h"
#include "Velmora/simclient/ContactTrack.h"
#include "Velmora/simclient/EngineDispatcher.h"
#include "Velmora/simclient/EngineFeedText.h"
#include "Velmora/simclient/EntityHandlers.h"
#include "Velmora/simclient/EntityMirror.h"
#include "Velmora/simclient/EntityUpdate.h"
#include "Velmora/simclient/FakeSessionRelay.h"
#include "Velmora/simclient/RemoteSensorState.h"
#include "Velmora/simclient/TimedEvent.h"
#include "platform/DebugSink.h"
#include "simshared/SideRelation.h"

namespace {

// Drives the entity mirror from text lines that are turned into engine records and dispatched,
// then checks the entity table, the calls and effects noted by the test world, the noises and what
// the hooks were told. Most tests announce a platform (23), give it a motion state (25), send the
// record under test and, where time matters, step the clock with the feed's Advance. The hooks,
// the own ship's id, the player's side, the side relations and the configuration are shared by the
// whole process, so a test that changes one has to leave it as it was. Scene object numbers and
// track numbers depend on the order of creation, so the tests read them back from the entity or
// compare them with each other.
struct StationMessage {
    int station, message;
    int32_t value;
    bool operator==(const StationMessage&) const = default;
};

// Runs with a fresh feed and empty capture lists in each test, as gtest builds a new fixture
// object per test. What lives outside the object is reset in TearDown instead.
class MirrorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The value arrives pointer-sized and is narrowed to 32 bits for comparison. The removal
        // message's (900 << 16) | 12 is 58,982,412, which fits.
        GetMirrorHooks().sendStationMessage = [this](int s, int m, intptr_t v) { stations.push_back({s, m, static_cast<int32_t>(v)}); };
        GetMirrorHooks().playCrewVoice = [this](int, int message, int32_t, int32_t) { voices.push_back(message); };
    }
    void TearDown() override
    {
        // The hooks go first: they hold this fixture's address, and some tests install lambdas
        // that refer to locals of the test body, which are already gone here. An empty MirrorHooks
        // is harmless because null members are not called.
        GetMirrorHooks() = MirrorHooks{};
        SetOwnShipId(0);
        SetPlayerSide(0);
        MirrorSides() = SideRelationTable();
    }
    // Sends one engine record per line, in order. ASSERT_TRUE returns from this helper only, so a
    // line that fails to parse skips the rest of its block and marks the test failed, but the test
    // body runs on.
    void Feed(const std::string& lines)
    {
        std::string out, error, line;
        std::istringstream in(lines);
        while (std::getline(in, line))
            ASSERT_TRUE(feed.Line(line, out, &error)) << line << ": " << error;
    }
    int Count(const std::string& kind) const
    {
        int n = 0;
        for (const WorldEffect& e : feed.world.effects)
            n += e.kind == kind ? 1 : 0;
        return n;
    }
    // An entity of the given platform type, shown in the world.
    EntityMirror* Platform(int32_t id, int type, double x, double y, double z, double length = 100.0)
    {
        // Entities hold a plain pointer to their record, so each record gets its own allocation:
        // the vector may grow and move its unique_ptrs without moving the records.
        objects.push_back(std::make_unique<ObjectRecord>());
        ObjectRecord& o = *objects.back();
        // Fields not set below read as zero, so a test depends only on the type and sizes given
        // here.
        std::memset(&o, 0, sizeof o);
        o.category = type; // platform type at 24
        o.length = static_cast<float>(length);
        o.beam = 12.0f;
        o.draught = static_cast<float>(length * 0.5); // the size value
        o.heightAboveWater = 20.0f;
        o.weight = 1000;
        o.strength = 200;
        Feed("23 id=" + std::to_string(id) + " side=1");
        EntityMirror* e = FindEntity(id);
        // The record is attached between the announcement and the first motion state. Work done on
        // that state, such as entering the world or a launch's camera event, then already sees the
        // platform type and size.
        e->object = &o;
        Feed("25 id=" + std::to_string(id) + " t=0 x=" + std::to_string(x) + " y=" + std::to_string(y) +
             " z=" + std::to_string(z) + " speed=0 heading=0");
        return e;
    }

    MirrorFeed feed;
    std::vector<StationMessage> stations;
    std::vector<int> voices;
    std::vector<std::unique_ptr<ObjectRecord>> objects;
};

TEST_F(MirrorTest, MotionBeforeTheAnnouncementIsAppliedAfterIt)
{
    Feed("25 id=900 t=0 x=1000 y=2000 z=-50 speed=5 heading=90\n"
         "27 id=900 t=0 vx=7 vy=0 vz=0\n"
         "25 id=901 t=0 x=5000 y=5000 z=0 speed=0 heading=0\n"
         "25 id=902 t=0 x=8000 y=8000 z=0 speed=0 heading=180\n"
         "23 id=901\n");
    // Counts platforms, not records: 900 has a state and a velocity waiting and 902 has a state,
    // which makes 2. The state of 901 left the store when 901 was announced.
    EXPECT_EQ(DeferredMotionCount(), 2u);
    EXPECT_EQ(FindEntity(900), nullptr);
    ASSERT_NE(FindEntity(901), nullptr);
    EXPECT_DOUBLE_EQ(FindEntity(901)->GetX(), 5000.0) << "901's own state, not 900's";
    Feed("23 id=900");
    EntityMirror* e = FindEntity(900);
    ASSERT_NE(e, nullptr);
    EXPECT_DOUBLE_EQ(e->GetX(), 1000.0);
    // Held records are replayed in arrival order. The state gives a speed of 5 and the velocity
    // then makes it 7; the reverse order would end at 5.
    EXPECT_DOUBLE_EQ(e->GetSpeed(), 7.0) << "the velocity after the state";
    EXPECT_EQ(DeferredMotionCount(), 1u);
    // Held motion makes no scene object. 900's records came first, yet the world's first call is
    // for 901, the first platform announced.
    EXPECT_EQ(feed.world.calls.front(), "AddObject 901");
}

TEST_F(MirrorTest, DeferralKeepsAtMostItsLimitOfPlatforms)
{
    // Sends one platform more than the store holds, each at x = 10 times its id, so the position
    // tells whose state was kept: 20 for platform 2, and the untouched default of 0 for platform
    // 1.
    for (int id = 1; id <= static_cast<int>(kMaxDeferred) + 1; ++id)
        Feed("25 id=" + std::to_string(id) + " t=0 x=" + std::to_string(id * 10) + " y=10 z=0 speed=0 heading=0");
    EXPECT_EQ(DeferredMotionCount(), kMaxDeferred);
    Feed("23 id=1\n23 id=2");
    EXPECT_DOUBLE_EQ(FindEntity(1)->GetX(), 0.0) << "the oldest was dropped";
    EXPECT_DOUBLE_EQ(FindEntity(2)->GetX(), 20.0);
}

TEST_F(MirrorTest, EntityFlagSaveAcknowledgementAndUnhandledTypes)
{
    platform::DebugCapture capture;
    Feed("23 id=900\n44 id=900 value=0.5");
    EXPECT_EQ(FindEntity(900)->Track().engineFlag, 1);
    Feed("44 id=900 value=0\n44 id=555 value=1");
    EXPECT_EQ(FindEntity(900)->Track().engineFlag, 0);
    // A value other than zero, here 0.5, sets the flag and sends 14016; zero clears it and sends
    // 14017. The station message goes out for the unknown id 555 as well, so its receivers have to
    // cope with an id that has no entity.
    EXPECT_EQ(stations, (std::vector<StationMessage>{{-1, 14016, 900}, {-1, 14017, 900}, {-1, 14016, 555}}));
    ClearSaveAcknowledged();
    Feed("46");
    EXPECT_TRUE(SaveAcknowledged());

    const std::string unhandled = "ERROR ERROR Unhandled Msg From Sim Engine\n";
    uint8_t slot[128] = {};
    // The record is built by hand: byte 0 is its length and byte 2 its type. The capture has been
    // open since the start of the test, so the single line expected below also shows that the
    // records fed before were silent.
    slot[0] = 20;
    slot[2] = kMsgRemovePlatform;
    DispatchEngineRecord(slot, sizeof slot, true);
    EXPECT_EQ(capture.Text(), unhandled) << "once";
    // A record shorter than its type's is dropped without a word.
    capture.Clear();
    std::vector<uint8_t> record;
    ASSERT_TRUE(EngineRecordFromText("25 id=900 t=0 x=1", record, nullptr));
    // Tests both ways a record can be too short: first its own length byte says 40 although the
    // buffer is whole, then the buffer passed is only 20 bytes. Had either been applied, x would
    // read 1 and not 0.
    record[0] = 40;
    DispatchEngineRecord(record.data(), record.size(), true);
    DispatchEngineRecord(record.data(), 20, true);
    EXPECT_EQ(capture.Text(), "");
    EXPECT_DOUBLE_EQ(FindEntity(900)->GetX(), 0.0);
}

TEST_F(MirrorTest, CreationAndRemoval)
{
    Feed("23 id=900 side=3");
    MsgPlatformInfo again{};
    again.header.id = 900;
    again.side = 3;
    // The handler returns null for an id already in the table, and the first entity stays as it
    // is.
    EXPECT_EQ(HandlePlatformInfoMsg(again, false, false, 1), nullptr) << "a second announcement of an id";
    // The negative host id of 902 is refused as well. That differs from a host that is merely
    // unknown: a platform announced with host 977, which is not in the table, is still created in
    // the launch test below.
    Feed("23 id=70000\n23 id=901 side=9\n23 id=902 host=-7");
    EXPECT_EQ(EntityTable().size(), 1u) << "ids and sides out of range are dropped";
    // Read before the first motion state, when the entity may have no scene object yet. A 0 here
    // means that the state below makes the world's first object, so the removal is expected to
    // name number 1.
    const int32_t scene = FindEntity(900)->sceneObject;
    Feed("25 id=900 t=0 x=1 y=1 z=0 speed=0 heading=0\n31 id=900 reason=4");
    EXPECT_EQ(FindEntity(900), nullptr);
    EXPECT_EQ(stations.back(), (StationMessage{-1, 15623, (900 << 16) | 4}));
    EXPECT_EQ(feed.world.calls.back(), "RemoveObject " + std::to_string(scene == 0 ? 1 : scene));
}

TEST_F(MirrorTest, TrackNumbersAndSymbols)
{
    SetPlayerSide(1);
    // The relation is set before the announcements, so it is in place for whatever the handler and
    // UpdateSymbol take from it.
    MirrorSides().SetFriendly(1, 2);
    Feed("23 id=1234 side=1\n23 id=1235 side=2\n23 id=1236 side=8\n23 id=1237 side=8\n23 id=1238 side=3");
    // On the player's side the number comes from the id: 1234 mod 999 is 235. The other platforms
    // draw from a running count, which is why 1236 is only compared with 1235.
    EXPECT_EQ(FindEntity(1234)->trackNumber, 1234 % 999) << "the player's side";
    const int32_t first = FindEntity(1235)->trackNumber;
    EXPECT_EQ(FindEntity(1236)->trackNumber, first + 1);
    struct Case {
        int32_t id;
        bool highlighted;
        int column, colour;
    };
    // Column and colour for side 1, the player's own (1234), side 2, friendly to it (1235), side 8
    // (1236 and 1237) and side 3 (1238). Highlighting changes the colour and leaves the column:
    // 1234 goes from colour 4 to 5 in column 2. The symbol sheet's cells are 16 wide, so column 4
    // is checked as 64.
    const Case cases[] = {{1234, false, 2, 4}, {1234, true, 2, 5}, {1235, false, 4, 0}, {1236, false, 1, 2},
                          {1237, true, 1, 6}, {1238, false, 0, 1}};
    for (const Case& c : cases) {
        EntityMirror* e = FindEntity(c.id);
        e->SetHighlight(c.highlighted);
        e->UpdateSymbol();
        EXPECT_EQ(e->SymbolColumn(), c.column * 16) << c.id;
        EXPECT_EQ(e->Colour(), c.colour) << c.id;
    }
}

TEST_F(MirrorTest, HitMarkAndTrail)
{
    Feed("23 id=900\n25 id=900 t=0 x=10 y=20 z=0 speed=0 heading=0");
    EntityMirror* e = FindEntity(900);
    const int column = e->SymbolColumn();
    e->MarkHit();
    feed.Advance(1.0);
    // A second mark while the first still shows must not save the mark's own cell. If it did,
    // expiry would put the hit mark back and the real symbol would be lost. It does restart the
    // time: marked at 1 s, it lasts until 2.5 s, so it stands at 2 s and is gone at 3 s.
    e->MarkHit();
    EXPECT_EQ(e->SymbolColumn(), 16);
    EXPECT_EQ(e->SavedColumn(), column) << "one saved cell";
    feed.Advance(1.0);
    e->ExpireHitMark();
    EXPECT_EQ(e->SymbolColumn(), 16) << "the second mark lasts 1.5 s from itself";
    feed.Advance(1.0);
    e->ExpireHitMark();
    EXPECT_EQ(e->SymbolColumn(), column);

    Feed("23 id=901\n25 id=901 t=0 x=100 y=0 z=0 speed=1 heading=90");
    EntityMirror* ship = FindEntity(901);
    // Calls UpdateHistory every 30 s for nine hours, yet points are kept only 120 s apart. That
    // would make 271 points, so the limit of 240, which covers eight hours, is reached and old
    // points have to go.
    for (int i = 0; i < 9 * 3600; i += 30) {
        ship->UpdateHistory();
        feed.Advance(30);
    }
    ship->UpdateHistory();
    ASSERT_EQ(ship->Trail().size(), 240u);
    // At 1 m/s eastward, 120 s between points is 120 m. Checking the first two points shows that
    // dropping old ones leaves no gap at that end.
    EXPECT_NEAR(ship->Trail()[1].x - ship->Trail()[0].x, 120.0, 1e-6);
}

TEST_F(MirrorTest, TrackNumberText)
{
    Feed("23 id=900");
    EntityMirror* e = FindEntity(900);
    // The second number picks the prefix: 1 gives E, 7 gives V and 3 gives none. The text is cut
    // to seven characters, prefix and minus sign included, so E1234567 becomes E123456.
    const std::pair<std::pair<int, int>, const char*> cases[] = {
        {{42, 1}, "E42"}, {{42, 7}, "V42"}, {{42, 3}, "42"}, {{1234567, 1}, "E123456"}, {{-2000000000, 3}, "-200000"}};
    for (const auto& [args, text] : cases) {
        e->FormatTrackNumber(args.first, args.second);
        EXPECT_STREQ(e->Track().text, text);
    }
}

TEST_F(MirrorTest, TransientNoises)
{
    Feed("23 id=900\n"
         "42 id=900 tid=5 level=10 flags=3\n"
         "42 id=900 tid=6 level=20 flags=3\n"
         "42 id=900 tid=7 level=10 flags=7\n"
         "42 id=900 tid=8 level=20 flags=7\n");
    feed.Advance(1);
    EntityMirror* e = FindEntity(900);
    // Class 0 adds the levels and then takes a logarithm: 10 + 20 = 30, 5 ln 30 = 17.006, cut to
    // 17. Class 1 takes the loudest level, so 10 and 20 give 20.
    EXPECT_EQ(e->TransientNoise(1.0, 0), 17) << "5 ln 30";
    EXPECT_EQ(e->TransientNoise(1.0, 1), 20);
    // Class 0 sums saturate at a byte.
    for (int k = 0; k < 3; ++k)
        Feed("42 id=900 tid=9 level=200 flags=3");
    // The sum would be 30 + 3 x 200 = 630 but stops at 255, and 5 ln 255 = 27.7 is cut to 27.
    EXPECT_EQ(e->TransientNoise(1.0, 0), static_cast<int>(5 * std::log(255.0)));
    Feed("42 id=900 tid=9 flags=0");
    EXPECT_EQ(e->TransientNoise(1.0, 0), 17) << "every transient of the id removed";

    Feed("42 id=900 tid=10 level=40 start=100 duration=10 flags=6");
    // Drops the four lasting noises of ids 5 to 8, so that only the timed one is left to be
    // measured.
    e->noises.erase(e->noises.begin(), e->noises.begin() + 4);
    // The noise runs from 100 to 110 s. At 105 s half the time is gone and half of level 40 is
    // heard.
    EXPECT_EQ(e->TransientNoise(105.0, 1), 20) << "half way";
    EXPECT_EQ(e->noises.size(), 1u);
    // The query itself removes what has expired. At 110.5 s the noise is past its end, so the call
    // returns 0 and leaves the list empty; no frame update is involved.
    EXPECT_EQ(e->TransientNoise(110.5, 1), 0);
    EXPECT_TRUE(e->noises.empty());
}

TEST_F(MirrorTest, CarriedEntityFollowsItsHost)
{
    Feed("23 id=900\n25 id=900 t=0 x=1000 y=1000 z=0 speed=0 heading=90\n"
         "23 id=901 host=900 flags=256\n25 id=901 t=0 x=0 y=10 z=5 speed=0 heading=300");
    EntityMirror* helo = FindEntity(901);
    EXPECT_NEAR(helo->GetCourse(), 30.0, 1e-9) << "(90 + 300) mod 360";
    // A carried entity's own position is an offset in its host's frame, with y pointing ahead. The
    // host heads east, so the offset (0, 10) turns into (10, 0) and is added to the host's (1000,
    // 1000).
    EXPECT_NEAR(helo->GetX(), 1010.0, 1e-6) << "10 m ahead of a ship facing east";
    EXPECT_NEAR(helo->GetY(), 1000.0, 1e-6);
    Feed("43 id=901 host=0 carried=0");
    // Once released, the entity is placed by its own motion alone: the same x of 0 is now a world
    // coordinate, with no host position added.
    EXPECT_NEAR(helo->GetX(), 0.0, 1e-6);
}

TEST_F(MirrorTest, PilotModels)
{
    // The flags are bits, and 6 holds both 2 and 4. The pair therefore has to be tested before the
    // single bits, or 6 would give the model of one of them. Neither 1 nor 9 contains 2 or 4, so
    // there is no model.
    const std::pair<int, const char*> cases[] = {{6, "pilotrft.j3d"}, {2, "pilotcht.j3d"}, {4, "pilottnt.j3d"}, {1, nullptr}, {9, nullptr}};
    for (const auto& [flags, name] : cases) {
        const char* got = PilotModelName(flags);
        EXPECT_STREQ(got ? got : "", name ? name : "") << flags;
    }
}

TEST_F(MirrorTest, APlatformOfTypeTwelveLeavingItsHostPlaysTheLaunchShot)
{
    EntityMirror* aircraft = Platform(900, 4, 1000, 1000, 500);
    struct Case {
        int32_t id, type;
        const char* host;
        bool shot;
    } cases[] = {{910, 12, " host=900", true}, {911, 12, "", false}, {912, 8, " host=900", false}, {913, 12, " host=977", false}};
    // The shot needs both conditions: type 12 and a host that is in the table. The other rows each
    // miss one of them: no host given, type 8, and a host id of 977 that nobody has.
    for (const Case& c : cases) {
        objects.push_back(std::make_unique<ObjectRecord>());
        ObjectRecord& o = *objects.back();
        std::memset(&o, 0, sizeof o);
        o.category = c.type;
        o.length = 2;
        Feed("23 id=" + std::to_string(c.id) + c.host);
        EntityMirror* e = FindEntity(c.id);
        ASSERT_NE(e, nullptr) << c.id;
        e->object = &o;
        // Forgets the calls made so far, so that the count below covers only the first motion
        // state. It has to be one event in total, naming the launched object first and the host
        // second.
        feed.world.calls.clear();
        Feed("25 id=" + std::to_string(c.id) + " t=0 x=1000 y=1000 z=480 speed=0 heading=0");
        const std::string shot = "CameraEvent 8 " + std::to_string(e->sceneObject) + " " + std::to_string(aircraft->sceneObject);
        int events = 0;
        for (const std::string& call : feed.world.calls)
            events += call.rfind("CameraEvent", 0) == 0 ? 1 : 0;
        EXPECT_EQ(events, c.shot ? 1 : 0) << c.id;
        if (c.shot) {
            EXPECT_NE(std::find(feed.world.calls.begin(), feed.world.calls.end(), shot), feed.world.calls.end()) << c.id;
        }
    }
}

TEST_F(MirrorTest, DisplayPhaseSpreadsUpdates)
{
    Feed("23 id=900\n25 id=900 t=0 x=10 y=10 z=0 speed=2 heading=0");
    EntityMirror* e = FindEntity(900);
    // The phase acts as time already counted towards the next update. With a phase of 0.2 the
    // first 0.05 s frame makes 0.25 s and the entity is due in frame 1, then again after five
    // frames each time. The platform moves north, so a change in element 1, its y, shows that an
    // update took place.
    e->displayPhase = 0.2;
    std::vector<int> due;
    for (int frame = 1; frame <= 11; ++frame) {
        const double before = e->sceneTransform[1];
        feed.Advance(0.05);
        if (e->sceneTransform[1] != before)
            due.push_back(frame);
    }
    EXPECT_EQ(due, (std::vector<int>{1, 6, 11}));
}

TEST_F(MirrorTest, CollisionDamageFractions)
{
    // With the first and third values equal, the fraction is the speed over 30: 7.5 gives 0.25 and
    // 30 gives 1. A third value of 10 against 1000 cuts the result at speed 15 from 0.5 to 0.05. A
    // first value of zero counts as total loss, and zero speed does no damage.
    const double cases[][4] = {{1000, 7.5, 1000, 0.25}, {1000, 30, 1000, 1.0}, {0, 5, 1000, 1.0},
                               {1000, 15, 10, 0.05}, {1000, 0, 1000, 0.0}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(CollisionDamageFraction(c[0], c[1], c[2]), c[3]) << c[0] << " " << c[1] << " " << c[2];
}

TEST_F(MirrorTest, CollisionsWaitForTheCreationTime)
{
    feed.Advance(5);
    EntityMirror* a = Platform(900, 2, 1000, 1000, 0);
    EntityMirror* b = Platform(901, 2, 1010, 1000, 0);
    feed.world.touching.insert({a->sceneObject, b->sceneObject});
    // collisionTime is the earliest time at which a platform may collide. At 100 the touching pair
    // is ignored at 6 s. Moved back to 5.5 it no longer holds them off, and the collision then
    // pushes it beyond 6 again.
    a->collisionTime = b->collisionTime = 100.0;
    feed.Advance(1);
    EXPECT_EQ(a->damage, 0);
    a->collisionTime = b->collisionTime = 5.5;
    // The pair needs a closing speed, since the damage fraction is zero at speed zero.
    Feed("27 id=901 t=6 vx=10 vy=0 vz=0");
    feed.Advance(1);
    EXPECT_GT(a->damage, 0);
    EXPECT_GT(b->damage, 0);
    EXPECT_GT(a->collisionTime, 6.0);
}

TEST_F(MirrorTest, DamageLooksAndTheEnd)
{
    EntityMirror* e = Platform(900, 2, 1000, 1000, 0);
    e->wakes = 1;
    Feed("38 id=900 damage=20 kind=1");
    EXPECT_EQ(e->SymbolColumn(), 16) << "the hit mark";
    EXPECT_EQ(e->damageLook, 0);
    Feed("38 id=900 damage=40 kind=1");
    EXPECT_EQ(e->damageLook, 1);
    // Mirroring is started by hand to show that damage of 100 ends it. The same message takes the
    // look to 3 and removes the wake.
    e->motion->StartMirroring();
    Feed("38 id=900 damage=100 kind=1");
    EXPECT_EQ(e->damageLook, 3);
    EXPECT_EQ(e->wakes, 0);
    EXPECT_FALSE(e->motion->mirroring);
    Feed("38 id=900 damage=101\n38 id=900 damage=-1");
    EXPECT_EQ(e->damage, 100) << "damage outside 0-100 is dropped";
}

// The engine's damage of 100 comes long before it removes the platform: the contacts following
// her are marked gone at once, so the stations' target lists drop her while she sinks.
TEST_F(MirrorTest, ADestroyedPlatformsContactsAreMarkedGoneBeforeItsRemoval)
{
    CreateContactManager();
    ContactManager& contacts = *GetContactManager();
    // Makes a contact that follows the given platform by setting the entity id directly, with no
    // sensor involved.
    auto follow = [&contacts](uint8_t number, int32_t id) {
        auto* t = new ContactTrack(&contacts);
        t->letter = 'S';
        t->number = number;
        t->entityId = id;
        contacts.AddTrack(t);
        return t;
    };
    Platform(900, 2, 1000, 1000, 0);
    Platform(901, 2, 3000, 1000, 0);
    ContactTrack* a = follow(1, 900);
    ContactTrack* b = follow(2, 901);
    // Drops what creating the manager and the platforms may have sent, so the comparisons below
    // see only the damage messages.
    stations.clear();
    Feed("38 id=900 damage=60 kind=1");
    EXPECT_EQ(a->EntityId(), 900) << "damaged, still a target";
    EXPECT_TRUE(stations.empty());
    Feed("38 id=900 damage=100 kind=1");
    // A contact is marked gone by negating its entity id, so it still tells which platform it
    // followed.
    EXPECT_EQ(a->EntityId(), -900);
    EXPECT_EQ(b->EntityId(), 901);
    ASSERT_NE(FindEntity(900), nullptr) << "she is still there, sinking";
    EXPECT_EQ(stations, (std::vector<StationMessage>{{-1, 15627, 0}})) << "the lists are rebuilt";
    // Damage of 100 comes twice and the removal follows, so the marking is asked for again. The id
    // must stay -900, since a second negation would bring the contact back to life, and the
    // rebuild message must not be repeated.
    Feed("38 id=900 damage=100 kind=1\n31 id=900 reason=12");
    EXPECT_EQ(a->EntityId(), -900);
    EXPECT_EQ(stations.back(), (StationMessage{-1, 15623, (900 << 16) | 12}));
    EXPECT_EQ(std::count(stations.begin(), stations.end(), StationMessage{-1, 15627, 0}), 1);
    // Removed without a damage of 100 first: gone all the same.
    Feed("31 id=901 reason=4");
    EXPECT_EQ(b->EntityId(), -901);
    DestroyContactManager();
    EXPECT_FALSE(GetMirrorHooks().onTacticalObjectRemoved) << "no hook into a manager that is gone";
}

// The navigation screen hears of a sinking platform once, after her contacts are marked gone, and
// again when the engine removes her; it highlights what it marks, as the chart does.
TEST_F(MirrorTest, TheChartHearsOfASinkingOnceAndOfTheRemoval)
{
    CreateContactManager();
    auto* track = new ContactTrack(GetContactManager());
    track->letter = 'S';
    track->number = 1;
    track->entityId = 900;
    GetContactManager()->AddTrack(track);
    Platform(900, 2, 1000, 1000, 0);
    Platform(901, 2, 3000, 1000, 0);
    struct Told {
        int32_t platform, contactEntity; // her contact's entity id when told
        bool removed, inTable;
        bool operator==(const Told&) const = default;
    };
    std::vector<Told> told;
    GetMirrorHooks().markSymbolGone = [&told, track](EntityMirror& e, bool removed) {
        // Takes the state at the moment of the call. The contact's id of -900 shows that the
        // contacts were marked before, and the table lookup tells a sinking platform, still in the
        // table, from a removed one, already out of it but not yet deleted.
        told.push_back({e.id, track->EntityId(), removed, FindEntity(e.id) != nullptr});
        e.SetHighlight(true);
    };
    Feed("38 id=900 damage=60 kind=1\n38 id=901 damage=99 kind=1");
    EXPECT_TRUE(told.empty());
    Feed("38 id=900 damage=100 kind=1\n38 id=900 damage=100 kind=1");
    EXPECT_EQ(told, (std::vector<Told>{{900, -900, false, true}}));
    Feed("31 id=900 reason=12\n31 id=901 reason=4");
    // The last entry has -900 for platform 901 because the hook always reads the one contact that
    // follows 900. Damage of 99 told nothing, so 901 is heard of only at its removal.
    EXPECT_EQ(told, (std::vector<Told>{{900, -900, false, true}, {900, -900, true, false}, {901, -900, true, false}}));
    DestroyContactManager();
}

TEST_F(MirrorTest, WeaponEventsWithoutEffect)
{
    Platform(900, 2, 1000, 1000, 0);
    // Counts from here, because showing the platform may already have left effects. The last line
    // fed uses code 4 on an id that is not in the table, which must do nothing as well.
    const size_t before = feed.world.effects.size();
    Feed("33 id=900 code=13\n33 id=900 code=15\n33 id=900 code=40\n33 id=4321 code=4");
    EXPECT_EQ(feed.world.effects.size(), before);
}

TEST_F(MirrorTest, ExplosionOverASurfaceShip)
{
    Platform(900, 2, 1000, 1000, 0);
    feed.world.effects.clear();
    Feed("33 id=900 code=0 variant=25647");
    int particles = 0, debris = 0;
    std::vector<int> order; // 1 particle, 2 second particle, 3 debris, 4 deck fire
    for (const WorldEffect& e : feed.world.effects) {
        if (e.kind == "EmitTableParticle") {
            // The delay separates the two kinds of particle: those delayed by 8 or more are the
            // later, second ones. The expected list records the order of emission, not the order
            // in which the effects appear.
            order.push_back(e.delay >= 8 ? 2 : 1);
            ++particles;
        } else if (e.kind == "EmitDebris") {
            order.push_back(3);
            ++debris;
        } else if (e.kind == "EmitKind8") {
            order.push_back(4);
        }
    }
    EXPECT_EQ(order, (std::vector<int>{1, 3, 1, 2, 1, 1, 3, 2, 4, 3, 3, 3}))
        << "four explosions, debris with the first and fourth, second particles with the second and fourth, "
           "a deck fire, then three more debris above water";
    // Four explosions still add a single noise to the world, not one each.
    ASSERT_EQ(WorldNoises().size(), 1u);
    EXPECT_EQ(WorldNoises()[0].level, 25);
    EXPECT_DOUBLE_EQ(WorldNoises()[0].duration, 105.0);
}

TEST_F(MirrorTest, ExplosionAwayFromAnyPlatform)
{
    Platform(500, 1, 10000, 10000, -50);
    SetOwnShipId(500);
    struct Case {
        double dx, z;
        size_t transients;
        int level;
        std::vector<int> voices;
    };
    // The own ship is at x 10000, so dx is the distance. The same explosion has level 20 at 30 km
    // and 40 at 10 km, where the crew also speaks. At z 10, above the water, there is neither
    // noise nor voice.
    const Case cases[] = {{30000, -2, 1, 20, {}}, {10000, -2, 1, 40, {32}}, {10000, 10, 0, 0, {}}};
    for (const Case& c : cases) {
        WorldNoises().clear();
        voices.clear();
        Feed("33 id=0 code=0 x=" + std::to_string(10000 + c.dx) + " y=10000 z=" + std::to_string(c.z) + " variant=256");
        ASSERT_EQ(WorldNoises().size(), c.transients) << c.dx << " " << c.z;
        if (c.transients) {
            EXPECT_EQ(WorldNoises()[0].level, c.level);
        }
        EXPECT_EQ(voices, c.voices) << c.dx << " " << c.z;
    }
}

TEST_F(MirrorTest, ExplosionsOutsideTheWorldWindowAddNoTransient)
{
    Platform(900, 2, 1000, 1000, 0);
    // A noise keeps its position in 32-bit integers, and converting a double beyond their range is
    // undefined, so the position has to be checked before the conversion. The value 2000000 would
    // fit, which shows that the limit is the world's extent and not the integer's.
    for (const char* x : {"1e28", "-1e28", "2000000", "-5000"}) {
        WorldNoises().clear();
        Feed(std::string("33 id=900 code=0 x=") + x + " y=0 z=0 variant=25647");
        EXPECT_TRUE(WorldNoises().empty()) << x;
    }
    Feed("33 id=900 code=0 x=100 y=0 z=0 variant=25647");
    EXPECT_EQ(WorldNoises().size(), 1u) << "inside it, one is added";
}

TEST_F(MirrorTest, NearestEntity)
{
    Platform(900, 2, 1000, 1000, 0);
    Platform(901, 1, 1300, 1000, -100);
    Platform(902, 3, 1000, 1600, 500);
    // The search goes by scene transforms, which are not refreshed in every frame; 0.3 s is longer
    // than the 0.25 s between two updates of an entity.
    feed.Advance(0.3);
    struct Case {
        double x, y, z;
        uint32_t mask;
        double bearing;
        int32_t expected;
    };
    // The mask has one bit per platform type. In the fourth row 900 is nearer, 150 m to the west,
    // while 901 is about 180 m away counting depth, so only the bearing of 90 picks 901. In the
    // last row 902 is about 583 m away with its height, yet wins over 900, 300 m to the south.
    const Case cases[] = {
        {1000, 1100, 0, 0, -1, 900},
        {1000, 1100, 0, 1u << 3, -1, 902},
        {1000, 1100, 0, 1u << 1, -1, 901},
        {1150, 1000, 0, 0, 90, 901},
        {1000, 1300, 0, 0, 0, 902},
    };
    for (const Case& c : cases) {
        EntityMirror* found = nullptr;
        ASSERT_TRUE(FindNearestEntity(c.x, c.y, c.z, &found, c.mask, c.bearing));
        EXPECT_EQ(found->id, c.expected) << c.x << " " << c.y << " mask " << c.mask << " bearing " << c.bearing;
    }
    EntityMirror* none = nullptr;
    EXPECT_FALSE(FindNearestEntity(0, 0, 0, &none, 1u << 7, -1));
}

} // namespace

namespace {

TEST_F(MirrorTest, MapVisibilityAndFilters)
{
    Feed("23 id=900 side=1\n25 id=900 t=0 x=10 y=10 z=0 speed=0 heading=0");
    EntityMirror* e = FindEntity(900);
    const TacticalObject::MapRect rect{0, 0, 100, 100};
    const ConfigRecord saved = g_config;
    struct Case {
        const char* name;
        int32_t mapKind;
        bool highlighted, showTheDead, truthView, carried;
        int32_t x;
        bool visible;
    };
    // The rectangle includes its edge: a symbol at x 100 shows and one at 101 does not.
    // Highlighting stands for a dead contact here, hidden unless the dead are shown. In the truth
    // view platforms show and contacts do not, and a carried platform stays hidden.
    const Case cases[] = {
        {"a highlighted contact without the dead or the truth", TacticalObject::kContact, true, false, false, false, 50, false},
        {"the own ship destroyed", TacticalObject::kOwnShipGone, true, false, false, false, 50, true},
        {"a highlighted contact with the dead shown", TacticalObject::kContact, true, true, false, false, 50, true},
        {"a contact outside the rectangle", TacticalObject::kContact, false, false, false, false, 101, false},
        {"a platform in the truth view", TacticalObject::kTruthPlatform, false, false, true, false, 100, true},
        {"a platform outside the truth view", TacticalObject::kTruthPlatform, false, false, false, false, 50, false},
        {"a carried platform in the truth view", TacticalObject::kTruthPlatform, false, false, true, true, 50, false},
        {"a contact in the truth view", TacticalObject::kContact, false, false, true, false, 50, false},
    };
    for (const Case& c : cases) {
        g_config.ShowTheDead = c.showTheDead;
        g_config.ShowTruth = false;
        e->SetMapKind(c.mapKind);
        e->SetHighlight(c.highlighted);
        e->carried = c.carried;
        // Selected again in each round, because asking for visibility also changes the object: one
        // that is filtered out loses its selection.
        e->SetSelected(true);
        e->SetSymbolPosition(c.x, 50);
        EXPECT_EQ(e->IsVisibleOnMap(rect, c.truthView, false), c.visible) << c.name;
        EXPECT_EQ(e->Selected(), !e->Filtered()) << c.name << ": a filtered object is deselected";
    }
    e->SetHighlight(false);
    e->SetMapKind(TacticalObject::kContact);
    e->SetRangeCircle(500);
    e->SetSymbolPosition(-40, -40);
    EXPECT_TRUE(e->IsVisibleOnMap(rect, false, false)) << "a range circle shows wherever the symbol is";
    // Turns the circle off so that the symbol's own position counts again. UpdateSymbol then makes
    // sure there is a cell, without which IsInRect is false at any position.
    e->SetRangeCircle(0);
    e->SetSymbolPosition(50, 50);
    e->UpdateSymbol();
    ASSERT_TRUE(e->IsInRect(rect));
    // A symbol without a cell is never inside.
    TacticalObject bare;
    bare.SetSymbolPosition(50, 50);
    EXPECT_FALSE(bare.IsInRect(rect));
    g_config = saved;
}

} // namespace

namespace {

TEST_F(MirrorTest, ADeletedContactShowsExactlyWhileItHasAnExtraRecord)
{
    struct GoneContact : TacticalObject {
        bool IsDeleted() override { return true; }
    };
    GoneContact gone;
    gone.SetMapKind(TacticalObject::kContact);
    // Gives the object a symbol cell. Without one it would fail the rectangle test anyway, and the
    // first check would not show that the missing record is the reason.
    gone.UpdateSymbol();
    gone.SetSymbolPosition(50, 50);
    const TacticalObject::MapRect rect{0, 0, 100, 100};
    EXPECT_FALSE(gone.IsVisibleOnMap(rect, false, false)) << "inside the rectangle, but no record";
    // What counts is that a record is there. Passing null takes it away again, and the contact is
    // hidden once more.
    const uint8_t extra[TacticalObject::kExtraRecordSize] = {9};
    gone.SetExtraRecord(extra);
    gone.SetSymbolPosition(500, 500);
    EXPECT_TRUE(gone.IsVisibleOnMap(rect, false, false)) << "outside the rectangle, with the record";
    EXPECT_FALSE(gone.IsVisibleOnMap(rect, true, false)) << "contacts never show in the truth view";
    gone.SetExtraRecord(nullptr);
    EXPECT_FALSE(gone.IsVisibleOnMap(rect, false, false));
}

TEST_F(MirrorTest, BearingAndRangeFromTheOwnShip)
{
    Platform(500, 1, 1000, 1000, -50);
    struct Case {
        double x, y, bearing, range;
    };
    // Bearings run clockwise from north, which is +y: an offset of (-300, 300) gives 315. The own
    // ship is 50 m down; if depth counted, the first range would be 3000.42 and not 3000.
    const Case cases[] = {
        {1000, 4000, 0, 3000}, {1400, 1000, 90, 400}, {1000, 0, 180, 1000}, {700, 1300, 315, std::sqrt(2.0) * 300},
    };
    int32_t id = 900;
    for (const Case& c : cases) {
        EntityMirror* e = Platform(id++, 2, c.x, c.y, 0);
        EXPECT_EQ(e->GetBearingFromOwnShip(), 0.0) << "no own ship yet";
        EXPECT_EQ(e->GetRangeFromOwnShip(), 0.0);
        SetOwnShipId(500);
        EXPECT_NEAR(e->GetBearingFromOwnShip(), c.bearing, 1e-9) << c.x << " " << c.y;
        EXPECT_NEAR(e->GetRangeFromOwnShip(), c.range, 1e-9) << "horizontal only";
        // Cleared so that the next platform is again first checked without an own ship.
        SetOwnShipId(0);
    }
    TacticalObject mark;
    EXPECT_EQ(mark.GetRangeFromOwnShip(), 0.0);
}

TEST_F(MirrorTest, MountAnglesWithinTheMountParts)
{
    Feed("23 id=900");
    EntityMirror* e = FindEntity(900);
    // With two parts, mount 1 is the last valid index, and the loop also tries one past the end
    // and a negative one. An unchecked index would write outside the vector.
    e->mountParts.resize(2);
    std::vector<uint8_t> record;
    for (int32_t mount : {1, 2, -1}) {
        MsgMountAngles m{};
        m.header.id = 900;
        m.mount = mount;
        m.time = 5;
        m.duration = 2.5;
        m.angles[0] = 0.5;
        m.angles[3] = -1.25;
        uint8_t slot[128] = {};
        ASSERT_TRUE(EncodeEngineMsg(m, slot, sizeof slot));
        DispatchEngineRecord(slot, sizeof slot, true);
    }
    EXPECT_DOUBLE_EQ(e->mountParts[1].duration, 2.5);
    EXPECT_DOUBLE_EQ(e->mountParts[1].angles[0], 0.5) << "radians, as sent";
    EXPECT_DOUBLE_EQ(e->mountParts[1].angles[3], -1.25);
    EXPECT_DOUBLE_EQ(e->mountParts[0].duration, 0.0) << "mounts 2 and -1 are dropped";
}

TEST_F(MirrorTest, FallingHelicopterOverWater)
{
    Platform(900, 4, 3000, 4000, 200);
    feed.world.effects.clear();
    Feed("38 id=900 damage=100 kind=2 strength=5");
    std::vector<std::string> kinds;
    for (const WorldEffect& w : feed.world.effects)
        if (w.kind.rfind("Emit", 0) == 0)
            kinds.push_back(w.kind);
    // At least two, as more effects may follow; only the order of the first two is checked.
    ASSERT_GE(kinds.size(), 2u);
    EXPECT_EQ(kinds[0], "EmitSplash");
    EXPECT_DOUBLE_EQ(feed.world.effects[0].x, 3000.0) << "at the helicopter's position";
    EXPECT_EQ(kinds[1], "EmitPlume") << "then the spray of code 6";
}

} // namespace

namespace {

TEST_F(MirrorTest, MirroredPlatformsCollideHere)
{
    FakeSessionRelay session(true);
    EntityMirror* a = Platform(900, 2, 1000, 1000, 0);
    EntityMirror* b = Platform(901, 2, 1010, 1000, 0);
    feed.world.touching.insert({a->sceneObject, b->sceneObject});
    a->motion->StartMirroring();
    a->collisionTime = b->collisionTime = 0;
    // Leaves out the announcements and states that the host relayed while the platforms were set
    // up.
    session.sent.clear();
    feed.Advance(0.5);
    int collisionRecords = 0, toEngineOrPeers = 0;
    for (const auto& s : session.sent) {
        // Counts the peers' collision record by its size of 24 bytes and its type in byte 2. The
        // other platform, which is not mirrored, reports the same contact as an ordinary collision
        // message.
        collisionRecords += s.bytes.size() == 24 && s.bytes[2] == kCollisionRecordType;
        toEngineOrPeers += s.bytes[2] == kMsgCollision;
    }
    EXPECT_EQ(collisionRecords, 1) << "the mirrored platform's collision goes to the peers";
    EXPECT_EQ(toEngineOrPeers, 1) << "the other's goes the engine's way";

    // A peer's record: both ids must be known.
    uint8_t r[24] = {24, 0, kCollisionRecordType};
    const int32_t ids[2] = {901, 4444};
    std::memcpy(r + 4, &ids[0], 4);
    std::memcpy(r + 8, &ids[1], 4);
    session.sent.clear();
    ApplyCollisionRecord(r, sizeof r);
    ApplyCollisionRecord(r, 10);
    EXPECT_TRUE(session.sent.empty()) << "never relayed again";
}

} // namespace

namespace {

TEST_F(MirrorTest, IceFeatures)
{
    EntityMirror* ship = Platform(900, 2, 1000, 1000, 0);
    EntityMirror* boat = Platform(901, 1, 5000, 5000, -20);
    Feed("27 id=900 t=0 vx=7 vy=0\n27 id=901 t=0 vx=0 vy=7");
    // Ice features have negative numbers, which sets them apart from scene objects in the touching
    // pairs. Feature -3 behaves as a large one and -150 as a small one.
    feed.world.iceFeatures = {-3, -150};
    feed.world.touching.insert({ship->sceneObject, -3});
    feed.world.touching.insert({boat->sceneObject, -150});
    feed.Advance(0.5);
    // 7 m/s into a large feature: thrown back, and 100 x CollisionDamageFraction(1000, 7, 1000).
    EXPECT_EQ(ship->damage, static_cast<int32_t>(std::lround(100 * CollisionDamageFraction(1000, 7, 1000))));
    // Thrown back (it heads north): twice its velocity against it, and a slowing for 15 s.
    bool bounced = false;
    for (const MotionCommand& c : ship->motion->commands[MotionChannel::SetAbsVelY])
        bounced |= !c.done && c.value == -14.0 && c.end < 0;
    EXPECT_TRUE(bounced);
    bool slowed = false;
    for (const MotionCommand& c : ship->motion->commands[MotionChannel::SetAbsAccY])
        slowed |= !c.done && std::fabs(c.value + 7.0 / 15) < 1e-12 && std::fabs(c.end - c.start - 15) < 1e-9;
    EXPECT_TRUE(slowed);
    EXPECT_TRUE(boat->motion->commands[MotionChannel::SetAbsVelY].empty()) << "a small feature throws nothing back";
    EXPECT_EQ(boat->damage, 1) << "7 / 700 of a small feature";
    const int32_t before = ship->damage;
    feed.Advance(0.5);
    EXPECT_EQ(ship->damage, before) << "not again within a second";

    // A platform of category 2 touching ice is lost.
    auto iceBreaker = std::make_unique<ObjectRecord>(*ship->object);
    iceBreaker->type = 2; // the category at 28
    EntityMirror* floe = Platform(902, 2, 9000, 9000, 0);
    floe->object = iceBreaker.get();
    // Moving the pointer into the list does not move the record, so the address the entity took
    // just above stays valid.
    objects.push_back(std::move(iceBreaker));
    // Exempt from collisions, yet the ice still takes it to 100.
    floe->collidable = 0;
    feed.world.touching.insert({floe->sceneObject, -3});
    feed.Advance(0.5);
    EXPECT_EQ(floe->damage, 100);
}

} // namespace

namespace {

TEST_F(MirrorTest, RemoteSensorsEmitWhileOn)
{
    std::vector<std::pair<double, int32_t>> heard;
    GetMirrorHooks().processSensorsOfKind = [&](double t, EntityMirror& e, RemoteSensorState& s, int32_t) {
        heard.push_back({t, e.id * 100 + s.sensorIndex});
    };
    Feed("23 id=900\n35 id=900 sensor=3 t=1 interval=2 on=1\n35 id=900 sensor=-4 t=1 interval=2 on=1");
    EntityMirror* e = FindEntity(900);
    ASSERT_EQ(e->remoteSensors.size(), 1u) << "a negative sensor index is dropped";
    feed.Advance(6);
    // One step of 6 s yields three emissions at their own times, 1, 3 and 5, not one at the end of
    // the frame. The next would fall at 7. The number joins platform and sensor: 900 x 100 + 3.
    EXPECT_EQ(heard, (std::vector<std::pair<double, int32_t>>{{1, 90003}, {3, 90003}, {5, 90003}}));
    Feed("35 id=900 sensor=3 t=6 on=0");
    // Switching off ends the timer but keeps the sensor's state, so it can still be found and
    // switched on again below.
    EXPECT_EQ(e->FindAttachedObject(3)->timer, nullptr);
    heard.clear();
    feed.Advance(6);
    EXPECT_TRUE(heard.empty());
    Feed("35 id=900 sensor=3 t=12 interval=1 x=50 on=1");
    EXPECT_DOUBLE_EQ(e->FindAttachedObject(3)->sector[0], 50.0) << "a fixed position";
    // Deleting every timed event leaves the state without a timer, not with a dangling one.
    DeleteAllTimedEvents();
    EXPECT_EQ(e->FindAttachedObject(3)->timer, nullptr);
}

} // namespace

namespace {

TEST_F(MirrorTest, CameraEventsThePlayerMayKnowOf)
{
    const ConfigRecord saved = g_config;
    SetPlayerSide(0);
    Feed("23 id=500 side=0\n25 id=500 t=0 x=1 y=1 z=0 speed=0 heading=0\n"
         "23 id=900 side=1\n25 id=900 t=0 x=5 y=5 z=0 speed=0 heading=0\n"
         "23 id=901 side=2\n25 id=901 t=0 x=9 y=9 z=0 speed=0 heading=0");
    SetOwnShipId(500);
    // Read once both platforms and the own ship are in the world, as the expected calls name scene
    // objects and not platform ids.
    const int32_t own = FindEntity(500)->sceneObject, a = FindEntity(900)->sceneObject, b = FindEntity(901)->sceneObject;
    struct Case {
        const char* line;
        bool truth, allied;
        std::vector<std::string> calls;
    };
    // Without the truth view an event is shown only when the own ship takes part. If she is the
    // second party, her object is marked before the camera event. The world's event number is not
    // always the record's code: 3 stays 3, but 5 becomes 4 and 12 becomes 11. Showing allies does
    // not help with 900 and 901, whose sides are not allied with side 0.
    const Case cases[] = {
        {"47 id=900 second=901 code=3", false, false, {}},
        {"47 id=900 second=901 code=3", true, false, {"CameraEvent 3 " + std::to_string(a) + " " + std::to_string(b)}},
        {"47 id=900 second=500 code=12", false, false,
         {"MarkObject " + std::to_string(own), "CameraEvent 11 " + std::to_string(a) + " " + std::to_string(own)}},
        {"47 id=500 second=0 code=5", false, false, {"CameraEvent 4 " + std::to_string(own) + " 0"}},
        {"47 id=500 second=0 code=5", false, true, {"CameraEvent 4 " + std::to_string(own) + " 0"}},
        {"47 id=900 second=901 code=3", false, true, {}},
    };
    for (const Case& c : cases) {
        g_config.ShowTruth = c.truth;
        g_config.ShowAllied = c.allied;
        feed.world.calls.clear();
        Feed(c.line);
        EXPECT_EQ(feed.world.calls, c.calls) << c.line << " truth " << c.truth << " allied " << c.allied;
    }
    g_config = saved;
}

} // namespace

namespace {

TEST_F(MirrorTest, ScoreAndContactHooks)
{
    std::vector<std::string> heard;
    GetMirrorHooks().registerForScore = [&](EntityMirror& e) { heard.push_back("score " + std::to_string(e.id)); };
    GetMirrorHooks().reportFriendlyPosition = [&](EntityMirror& e) { heard.push_back("friend " + std::to_string(e.id)); };
    Feed("23 id=900 flags=32\n23 id=901\n25 id=900 t=0 x=1 y=1 z=0\n25 id=901 t=0 x=1 y=1 z=0");
    // The score hook runs at the announcement for both platforms. The position hook runs on a
    // motion state and only for 900, which was announced with flag 32.
    EXPECT_EQ(heard, (std::vector<std::string>{"score 900", "score 901", "friend 900"}))
        << "only platforms that report to the contacts";
}

} // namespace

// Motion held for a platform not yet announced goes out as the announcement does: a host's
// dispatcher relays both, a client's pump (relay clear) neither.
TEST_F(MirrorTest, HeldMotionIsRelayedOnlyAsItsAnnouncementIs)
{
    for (const bool relay : {false, true}) {
        FakeSessionRelay session(relay);
        std::vector<uint8_t> state, info;
        ASSERT_TRUE(EngineRecordFromText("25 id=910 t=0 x=5 y=6 z=0 speed=0 heading=0", state, nullptr));
        ASSERT_TRUE(EngineRecordFromText("23 id=910", info, nullptr));
        // The state comes before its announcement and is held. Even on the host nothing goes out
        // at this point: the expected order is 23 and then 25, so that a peer knows the platform
        // before its motion arrives.
        DispatchEngineRecord(state.data(), state.size(), relay);
        DispatchEngineRecord(info.data(), info.size(), relay);
        ASSERT_NE(FindEntity(910), nullptr);
        EXPECT_DOUBLE_EQ(FindEntity(910)->GetX(), 5.0);
        std::vector<int> types;
        for (const auto& s : session.sent)
            types.push_back(s.bytes[2]);
        EXPECT_EQ(types, relay ? (std::vector<int>{23, 25}) : std::vector<int>{}) << relay;
        // Removes the platform so that the second round again starts with an unknown id. Otherwise
        // the state would be applied at once and never held.
        Feed("31 id=910");
    }
}
