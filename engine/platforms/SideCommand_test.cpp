// The side command: when each side's update runs and stops, how it ranks contacts, which part of
// the list one update handles, formation chains it walks, its save record; and the tactic kinds'
// and the user commands' cases.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/EngineTesting.h"
#include "engine/core/GameDatabaseBuilder.h"
#include "engine/core/OrderRecord.h"
#include "engine/core/SimEngine.h"
#include "engine/core/SimWorld.h"
#include "engine/platforms/PlatformMotion.h"
#include "engine/platforms/SideCommand.h"
#include "engine/platforms/SimPlatform.h"
#include "engine/platforms/TacticKinds.h"
#include "engine/platforms/Track.h"
#include "engine/platforms/UserCommand.h"
#include "simshared/motion/MemorySaveStream.h"

namespace {

// The tests run a real SimEngine on a fake clock and judge it by two kinds of evidence: trace
// lines stamped with the world time, and fields read straight from sides, tracks and platforms.
// Ships enter through engine messages, while contacts go directly into a side's track list. After
// Start, a test either moves the clock with RunTo, so that scheduled events fire, or calls Update,
// Execute or an evaluation itself while the time stands still. UserFixture builds on the same sea
// for user orders, with both sides taken from the engine so that only those orders steer the
// ships.
struct SideSea {
    SideSea()
    {
        frigate = db.AddFrigate("Kestrel");
        sub = db.AddSubmarine("Varg");
        plane = db.AddAircraft("Harrow");
        StartEngineOnTerrain(engine, db, clock, sea);
        // A fixed seed makes the engine's random draws repeat, so exact times and ranks can be
        // compared from run to run.
        engine.Random()->Seed(5);
        // The callback keeps a pointer to this fixture, so a SideSea must stay where it was built.
        // Times are cut to one decimal: an event at 10.2 s gives a line that starts with "10.2 ",
        // and the expected strings depend on that form.
        engine.World().trace = [this](const char* line) {
            char at[32];
            std::snprintf(at, sizeof at, "%.1f ", engine.World().now);
            lines.push_back(at + std::string(line));
        };
    }
    // The world traces while it tears down, after the lines would be gone.
    ~SideSea() { engine.World().trace = nullptr; }
    // Creation and activation are two messages with the same id, dispatched at once, so the
    // platform can be looked up on return without the clock having moved. Depth is signed with up
    // as positive: the tests pass -300 for a submarine and 3000 for an aircraft.
    SimPlatform* Add(int32_t id, int16_t entity, int side, double x, double y, double depthFeet = 0)
    {
        MsgCreatePlatform m{};
        m.header.id = id;
        m.entityIndex = entity;
        m.side = static_cast<uint8_t>(side);
        m.flags = kCreateSimulated;
        m.x = x;
        m.y = y;
        m.depthFeet = static_cast<int32_t>(depthFeet);
        m.launchTimeOrGuide = -1;
        WriteEngineMsg(*engine.ToEngineQueue(), m);
        MsgActivatePlatform a{};
        a.header.id = id;
        WriteEngineMsg(*engine.ToEngineQueue(), a);
        DispatchToEngineMessages(engine);
        return engine.World().FindPlatform(id);
    }
    // A contact of the side's picture on the platform, with an identity and a significance.
    Track* Contact(int side, SimPlatform* tracked, int identity)
    {
        auto* t = new Track(tracked, engine.World().now - 5.0);
        t->identity = identity;
        // A track may have no platform behind it; with nothing to ask for a category, it counts as
        // a surface contact.
        t->category = tracked ? tracked->Category() : kCategorySurf;
        // This goes to the track list itself and not through SideCommand::AddTrack, which could
        // also start a search for an underwater contact and disturb the test. The tests never
        // delete the track after handing it over.
        engine.World().sideTracks[side].AddTrack(t);
        return t;
    }
    // Matches by substring and keeps the order of arrival. Callers end an id with a space, as in
    // "Side id=1 ", so that a longer number does not match too.
    std::vector<std::string> Matching(const std::string& text) const
    {
        std::vector<std::string> out;
        for (const std::string& l : lines)
            if (l.find(text) != std::string::npos)
                out.push_back(l);
        return out;
    }
    // Members are destroyed in reverse order, so the engine goes before the database, sea and
    // clock it was started with. The run helper takes the engine and the clock and therefore has
    // to follow both.
    GameDatabaseBuilder db;
    DrawnSea sea;
    FakeTimeManager clock;
    SimEngine engine;
    EngineClockRun run{engine, clock};
    std::vector<std::string> lines;
    int16_t frigate = 0, sub = 0, plane = 0;
};

// The stagger is 0.2 s per side index: side 1 runs at 0.2, side 2 at 0.4 and side 3 at 0.6, then
// each again 10 s later. By 35 s a side that keeps its ship has had four updates, the last at 30 s
// plus its offset.
TEST(SideCommand, EachSideUpdatesEveryTenSecondsStaggeredByItsIndexUntilItsLastPlatformGoes)
{
    SideSea s;
    s.Add(1, s.frigate, 1, 0, 0);
    s.Add(2, s.frigate, 2, 50000, 0);
    s.Add(3, s.frigate, 3, 0, 50000);
    s.Add(4, s.frigate, 4, 50000, 50000);
    // Cleared only after the ship has joined, so the test covers a flag changed late and not just
    // one set before a platform arrives.
    s.engine.World().Side(4)->computerPlayer = 0; // the game's own side
    s.run.Start();
    s.run.RunTo(12.0);
    MsgRemovePlatform gone{};
    gone.header.id = 3;
    // Unlike in Add, nothing is dispatched here; the message is taken as the clock runs on. It has
    // to take effect before 20.6 s, or side 3 would trace a third update.
    WriteEngineMsg(*s.engine.ToEngineQueue(), gone);
    s.run.RunTo(35.0);
    EXPECT_EQ(s.Matching("Side id=1 "), (std::vector<std::string>{"0.2 Side id=1 tracks=0 ranked=0 handled=0",
                                                                  "10.2 Side id=1 tracks=0 ranked=0 handled=0",
                                                                  "20.2 Side id=1 tracks=0 ranked=0 handled=0",
                                                                  "30.2 Side id=1 tracks=0 ranked=0 handled=0"}));
    ASSERT_EQ(s.Matching("Side id=2 ").size(), 4u);
    EXPECT_EQ(s.Matching("Side id=2 ")[1].substr(0, 5), "10.4 ");
    EXPECT_EQ(s.Matching("Side id=3 "), (std::vector<std::string>{"0.6 Side id=3 tracks=0 ranked=0 handled=0",
                                                                  "10.6 Side id=3 tracks=0 ranked=0 handled=0"}))
        << "no update once the side's last platform is gone";
    EXPECT_TRUE(s.Matching("Side id=4 ").empty()) << "a side the game plays runs none";
    EXPECT_EQ(s.engine.World().Side(3)->active, 0);
}

// Identity decides first: the friendly and the unidentified contact have the same significance as
// the plain hostile, yet get 1 and 0 where it gets 21. The ranks are exact results, so a change to
// the formula has to be carried into this table.
TEST(SideCommand, ContactsRankByCarrierJammerAndSignificance)
{
    struct Case {
        const char* what;
        int identity;
        int airstrips;
        bool jammer;
        int32_t significance;
        int rank;
    } cases[] = {
        {"carrier of 3 airstrips, significance 1000", 4, 3, false, 1000, 83},
        {"jammer carrier, significance 5000", 4, 0, true, 5000, 97},
        {"plain hostile, significance 1000", 3, 0, false, 1000, 21},
        {"friendly: never engaged", 5, 0, false, 1000, 1},
        {"not yet identified", 1, 0, false, 1000, 0},
    };
    for (const Case& c : cases) {
        SideSea s;
        ObjectRecord* o = s.db.ObjectOf(s.frigate);
        // Every slot is emptied first so that the carrier has exactly the number of airstrips its
        // case names. The record is shared by both ships of this type, and the new SideSea per
        // case keeps the edit from reaching the next one.
        for (auto& a : o->airstrips)
            a = -1;
        for (int i = 0; i < c.airstrips; ++i)
            o->airstrips[i] = s.db.AddAirstrip(0x4);
        s.Add(1, s.frigate, 1, 0, 0);
        SimPlatform* other = s.Add(2, s.frigate, 2, 0, 90000);
        other->significance = c.significance;
        if (c.jammer)
            other->flags |= 0x40000;
        s.run.Start();
        Track* t = s.Contact(1, other, c.identity);
        // One call is enough: the list holds a single track, which lies inside the window of four.
        s.engine.World().Side(1)->Update();
        EXPECT_EQ(t->sideFlags[1], c.rank) << c.what;
    }
}

// An update stops at the end of the list instead of filling its window from the front. From cursor
// 8 of 10 it handles tracks 8 and 9, reports handled=2 and returns the cursor to 0; the next call
// takes 0 to 3 and leaves it at 4.
TEST(SideCommand, OneUpdateHandlesFourTracksFromItsCursorAndWraps)
{
    SideSea s;
    s.Add(1, s.frigate, 1, 0, 0);
    s.run.Start();
    SideCommand& side = *s.engine.World().Side(1);
    for (int i = 0; i < 10; ++i)
        s.Contact(1, nullptr, 0);
    side.updateCursor = 8;
    s.lines.clear();
    side.Update();
    EXPECT_EQ(s.Matching("Side id=1 "), (std::vector<std::string>{"0.0 Side id=1 tracks=10 ranked=0 handled=2"}));
    EXPECT_EQ(side.updateCursor, 0);
    side.Update();
    EXPECT_EQ(side.updateCursor, 4);
}

TEST(SideCommand, AShipJoiningLaterEngagesTheHostileContactsTheSideAlreadyHolds)
{
    SideSea s;
    s.Add(1, s.frigate, 1, 0, 0);
    SimPlatform* enemy = s.Add(2, s.frigate, 2, 0, 6000);
    SimPlatform* other = s.Add(3, s.frigate, 2, 6000, 0);
    SimPlatform* unknown = s.Add(4, s.frigate, 2, -6000, 0);
    s.run.Start();
    struct Case {
        const char* what;
        Track* track;
        bool engaged;
    } cases[] = {
        {"hostile", s.Contact(1, enemy, 4), true},
        {"assumed hostile", s.Contact(1, other, 3), true},
        {"not yet classified", s.Contact(1, unknown, 1), false},
    };
    s.engine.World().Side(1)->Update(); // ranks: the first ship engages the hostile ones
    s.run.RunTo(40.0);
    // The clock stands still from here on, so an engagement by ship 5 has to come from its joining
    // and not from a later side update.
    SimPlatform* late = s.Add(5, s.frigate, 1, 0, -3000);
    ASSERT_NE(late, nullptr);
    s.Add(6, s.frigate, 2, 0, 9000);
    for (const Case& c : cases) {
        // Engagements are keyed by platform id: 1 is the first ship, 5 the late one and 6 the
        // enemy newcomer, which must not show up on side 1's tracks.
        EXPECT_EQ(c.track->engagements.count(1), c.engaged ? 1u : 0u) << c.what;
        EXPECT_EQ(c.track->engagements.count(5), c.engaged ? 1u : 0u) << c.what;
        EXPECT_EQ(c.track->engagements.count(6), 0u) << "the other side's newcomer: " << c.what;
    }
}

// Ship 2 follows 3 and 3 follows 2, so a walk along the guides without a stop would hang this test
// rather than fail it. A guide id that finds no platform is reset to 0.
TEST(SideCommand, AGuideGoneFromTheWorldIsForgottenAndChainsThatLoopEnd)
{
    SideSea s;
    SimPlatform* lost = s.Add(1, s.frigate, 1, 0, 0);
    SimPlatform* a = s.Add(2, s.frigate, 1, 500, 0);
    SimPlatform* b = s.Add(3, s.frigate, 1, 1000, 0);
    SimPlatform* enemy = s.Add(4, s.frigate, 2, 0, 20000);
    s.run.Start();
    lost->formationGuide = 999; // never in the world
    a->formationGuide = 3;      // a and b guide each other
    b->formationGuide = 2;
    s.Contact(1, enemy, 4);
    s.engine.World().Side(1)->Update(); // ranks
    s.engine.World().Side(1)->Update(); // evaluates, walking the chains
    EXPECT_EQ(lost->formationGuide, 0);
    EXPECT_EQ(a->formationGuide, 3) << "a loop is only left, not broken up";
}

TEST(SideCommand, NoSideOrderNamesAFriendAndFriendsAreNeverEvaluated)
{
    SideSea s;
    s.Add(1, s.frigate, 1, 0, 0);
    SimPlatform* friendShip = s.Add(2, s.frigate, 1, 0, 3000);
    s.run.Start();
    s.Contact(1, friendShip, 5);
    // The first update only ranks, so a single one would prove little; the later ones are where an
    // evaluation of the friend could give an order.
    for (int i = 0; i < 3; ++i)
        s.engine.World().Side(1)->Update();
    EXPECT_TRUE(s.Matching("SideOrder").empty());
}

TEST(SideCommand, SaveRestoresTheBlockAndThePlatforms)
{
    SideSea s;
    s.Add(1, s.frigate, 1, 0, 0);
    s.Add(2, s.frigate, 1, 500, 0);
    s.run.Start();
    SideCommand& side = *s.engine.World().Side(1);
    // A value other than the default 0, so the comparison after Restore cannot pass on a cursor
    // that was never read.
    side.updateCursor = 3;
    RecordingStream out;
    ASSERT_TRUE(side.Save(out, 0x77));
    ASSERT_GE(out.bytes.size(), SideCommand::kBlockBytes);
    for (size_t i = 1; i < 42; ++i)
        EXPECT_EQ(out.bytes[i], 0) << "reserved byte " << i << " is written as zero";
    SideCommand copy(s.engine.World(), 1);
    MemorySaveStream in(out.bytes.data(), out.bytes.size());
    ASSERT_TRUE(copy.Restore(in, 0x77));
    EXPECT_EQ(copy.updateCursor, 3);
    EXPECT_EQ(copy.sidePlatforms.Count(), 2);
    // Every cut of the record is refused.
    for (size_t cut = 0; cut < out.bytes.size(); cut += 7) {
        // Cuts of 0, 7, 14 bytes and so on are all shorter than the record. Each gets a new object
        // because a refused Restore keeps what it had already read.
        SideCommand partial(s.engine.World(), 1);
        MemorySaveStream shortStream(out.bytes.data(), cut);
        EXPECT_FALSE(partial.Restore(shortStream, 0x77)) << cut;
    }
}

TEST(TacticKinds, CasesOfTheEvaluations)
{
    SideSea s;
    SimPlatform* boat = s.Add(1, s.sub, 1, 0, 0, -300);
    SimPlatform* ship = s.Add(2, s.frigate, 1, 0, 0);
    SimPlatform* air = s.Add(3, s.plane, 2, 0, 20000, 3000);
    SimPlatform* hull = s.Add(4, s.frigate, 2, 0, 20000);
    SimPlatform* neutral = s.Add(5, s.frigate, 3, 0, 900);
    s.run.Start();
    // The world's table holds one object per tactic kind, and an evaluation leaves its offer in
    // that object's fields. An activePriority of 0 means that nothing is offered.
    auto& table = s.engine.World().tactics;

    // A submarine does not reconnoitre an aircraft.
    Track airTrack(air, 0.0);
    airTrack.category = kCategoryAir;
    EvaluateRecon(*table[kTacticRecon], *boat, airTrack);
    EXPECT_EQ(table[kTacticRecon]->activePriority, 0);

    // Equal sectors keep the start sector: the aim point lies on the bearing's own sector.
    Track hullTrack(hull, 0.0);
    hullTrack.weaponReach[1] = 5000;
    EvaluateCloseLowestThreat(*table[kTacticCloseLowestThreat], *ship, hullTrack);
    EXPECT_EQ(table[kTacticCloseLowestThreat]->courseValue, 0) << "sector 0 seen from due south";

    // A neutral within 1000 m is not closed on.
    Track* n = s.Contact(1, neutral, 0);
    n->identifiedSide = 8;
    // The call gets the hull's track, not the neutral's. The neutral lies 900 m from the ship,
    // inside the 1000 m limit, and is known through its track in side 1's picture.
    EvaluateCloseToNeutrals(*table[kTacticCloseToNeutrals], *ship, hullTrack);
    EXPECT_EQ(table[kTacticCloseToNeutrals]->activePriority, 0);

    // Without fuel the strike-range kind is not scaled by range (the offer is about the contact's
    // surface group: a full weight for it leaves only the scaling in question).
    ship->Motion()->fuel = 0;
    ship->groupWeights[1] = 1;
    // With 80 put in, 80 coming out shows that neither the weight of 1 nor the range has changed
    // the priority.
    table[kTacticStrikeRangeClosest]->priority = 80;
    EvaluateStrikeRangeClosest(*table[kTacticStrikeRangeClosest], *ship, hullTrack, 100, false);
    EXPECT_EQ(table[kTacticStrikeRangeClosest]->activePriority, 80);

    // Past the two tables nothing is read.
    EXPECT_EQ(GroupWeight(*ship, 9), 0);
    // Index 8 is the first past the end, so this checks the edge itself, where an off-by-one bound
    // would show.
    EXPECT_EQ(GroupWeight(*ship, 8), 0);
    EXPECT_EQ(TrackReach(hullTrack, 8), 0.0);
}

struct UserFixture : SideSea {
    UserFixture()
    {
        ship = Add(1, frigate, 1, 0, 0);
        target = Add(2, frigate, 2, 0, 5000);
        engine.World().Side(1)->computerPlayer = 0;
        engine.World().Side(2)->computerPlayer = 0; // nobody fires back
        run.Start();
    }
    // The cast is unchecked: it relies on the slot kTacticUserCommand holding a UserCommandTactic.
    UserCommandTactic& Tactic() { return *static_cast<UserCommandTactic*>(engine.World().tactics[kTacticUserCommand].get()); }
    SimPlatform* ship = nullptr;
    SimPlatform* target = nullptr;
};

TEST(UserCommands, HoldOrdersAreNeverTimeProtected)
{
    for (int32_t command : {9, 10}) {
        UserFixture f;
        ASSERT_TRUE(IssueUserOrder(f.engine, 1, command, true, 0, 3000, -1, -1));
        f.Tactic().Execute(*f.ship, 0.25);
        // An expiry of 0 means the request is not held for any time, although it still carries the
        // full user priority of 225. The leg orders in the next tests differ in just this, with an
        // expiry later than now.
        EXPECT_EQ(f.ship->speedRequest.expiry, 0.0) << command;
        EXPECT_EQ(f.ship->speedRequest.priority, 225) << command;
    }
}

TEST(UserCommands, TrackWithoutAPlatformOffersOnlyTheLeg)
{
    UserFixture f;
    auto* position = new Track(nullptr, f.engine.World().now); // a track of a position only
    f.engine.World().sideTracks[1].AddTrack(position);
    ASSERT_TRUE(IssueUserOrder(f.engine, 1, kUserTrack, true, 3000, 0, -1, -1));
    // The order was issued without the track, so the test attaches it by hand, setting the pointer
    // and linking the order to it.
    f.ship->userOrders.First()->target = position;
    f.ship->userOrders.First()->Link(position);
    f.Tactic().Execute(*f.ship, 0.25);
    EXPECT_EQ(f.Tactic().surveillance->activePriority, 0) << "no shadowing";
    EXPECT_EQ(f.ship->speedRequest.priority, 225) << "the leg to the point";
    EXPECT_GT(f.ship->speedRequest.expiry, f.engine.World().now) << "held for a second";
}

TEST(UserCommands, EngageWithARangelessWeaponKeepsFlyingTheLeg)
{
    UserFixture f;
    const int16_t dud = f.db.AddTorpedo("Dud");
    f.db.ObjectOf(dud)->maxRange = 0;
    auto* t = new Track(f.target, f.engine.World().now);
    t->targetGroup = 1;
    f.engine.World().sideTracks[1].AddTrack(t);
    ASSERT_TRUE(IssueUserOrder(f.engine, 1, kUserEngage, true, 3000, 0, 2, dud));
    OrderRecord* o = f.ship->userOrders.First();
    // Set beforehand so that Execute has something to clear; otherwise the check on kClosing would
    // pass without proving anything.
    o->flags |= UserCommandTactic::kClosing;
    f.Tactic().Execute(*f.ship, 0.25);
    EXPECT_FALSE(o->flags & UserCommandTactic::kClosing);
    EXPECT_FALSE(o->flags & OrderRecord::kDead) << "the order stays";
    EXPECT_EQ(f.ship->speedRequest.priority, 225) << "the leg to the point";
    EXPECT_GT(f.ship->speedRequest.expiry, f.engine.World().now) << "held for a second";
}

TEST(UserCommands, MoveOfAStoppedShipEndsStoppedAtThePoint)
{
    UserFixture f;
    ASSERT_TRUE(IssueUserOrder(f.engine, 1, UserCommandFromWord("MOVE"), true, 0, 3000, -1, -1));
    // To come within 200 m of a point 3000 m away, the ship has to cover at least 2800 m in these
    // 900 s, about 3.1 m/s or 6 knots on average, and also slow to a stop.
    f.run.RunTo(900.0);
    MotionState s;
    f.ship->GetState(s);
    EXPECT_LT(std::hypot(s.x, s.y - 3000), 200.0);
    EXPECT_NEAR(f.ship->GetSpeedKnots(), 0.0, 1e-6);
    EXPECT_EQ(f.Matching("User id=1 command=15 event=finish").size(), 1u);
}

TEST(UserCommands, CommandWordsAndCodes)
{
    EXPECT_EQ(UserCommandFromWord("ENGAGE"), 3);
    EXPECT_EQ(UserCommandFromWord("rescue"), 17);
    EXPECT_EQ(UserCommandFromWord("14"), 14);
    // Digits are read as a code but still checked: 14 passes, while 18, one above the 17 of
    // "rescue", gives -1 just as an unknown word does. Case does not matter for the words.
    EXPECT_EQ(UserCommandFromWord("18"), -1);
    EXPECT_EQ(UserCommandFromWord("JUMP"), -1);
    EXPECT_EQ(UserCommandFromWord(""), -1);
}

} // namespace
