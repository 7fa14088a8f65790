// Air operations: readiness steps and their room, launch windows, which airstrip launches what,
// the take-off run and the catapult's steam, the climb-out, and the marshal stack.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/core/EngineTesting.h"
#include "engine/core/EngineUtilities.h"
#include "engine/core/GameDatabaseBuilder.h"
#include "engine/core/OrderRecord.h"
#include "engine/core/PlatformMessages.h"
#include "engine/core/SimEngine.h"
#include "engine/core/SimWorld.h"
#include "engine/core/DoctrineScript.h"
#include "engine/core/WorldSave.h"
#include "engine/platforms/AirFlows.h"
#include "engine/platforms/AirOperations.h"
#include "engine/platforms/AirStations.h"
#include "engine/platforms/PlatformMotion.h"
#include "engine/platforms/SideCommand.h"
#include "engine/platforms/SimPlatform.h"
#include "engine/platforms/Tactic.h"
#include "engine/platforms/Track.h"
#include "engine/platforms/WeaponMount.h"
#include "simshared/NavMath.h"
#include "simshared/motion/MemorySaveStream.h"

namespace {

// The fixture the tests share: it builds the tables, starts the engine on them, and keeps what the
// engine sends (records) and traces (lines). A test adds platforms with Add, starts run and moves
// the clock with RunTo. Several tests call Update, BurnFuel or RunTacticList themselves to look at
// one step without letting time pass.
struct AirSea {
    AirSea()
    {
        // The strip recovers planes, launches planes and has a catapult. The helicopter bit 0x4 is
        // left out, so a test that brings helicopters back to this deck has to add it first.
        carrierDeck = db.AddAirstrip(0x1 | 0x2 | 0x8);
        AirstripRecord& deck = db.airstrips[static_cast<size_t>(carrierDeck)];
        // Parking, taxi, then a 100 m run along the bow, all at deck height.
        const float pts[6][3] = {{20, -100, 20}, {20, -90, 20}, {20, -80, 20}, {10, -60, 20}, {10, -60, 20}, {10, 40, 20}};
        // Copies 18 floats, so the record's points must be six x, y, z triples of single
        // precision. The run goes from the fifth point (10, -60) to the sixth (10, 40), and the
        // catapult test's times and puff distances rest on those 100 m.
        std::memcpy(deck.points, pts, sizeof pts);
        carrier = db.AddFrigate("Keel");
        // The carrier is a frigate whose first strip is replaced by the deck above, so its first
        // strip launches and recovers jets where the plain frigate's takes helicopters.
        db.ObjectOf(carrier)->airstrips[0] = carrierDeck;
        frigate = db.AddFrigate("Wren"); // its deck is a helicopter spot
        twin = db.AddFrigate("Twin");
        db.ObjectOf(twin)->airstrips[0] = carrierDeck;
        // The second strip launches planes and takes helicopters but lacks the recovery bit 0x1.
        // Both strips can therefore launch a jet, while the first alone can take one back.
        db.ObjectOf(twin)->airstrips[1] = db.AddAirstrip(0x2 | 0x4);
        jet = db.AddAircraft("Jet");
        ObjectRecord& j = *db.ObjectOf(jet);
        j.slowSpeed = 120;
        j.maxHeight = 10000;
        j.maxPitch = 20;
        j.turningRadius = 1500;
        helo = db.AddAircraft("Helo");
        ObjectRecord& h = *db.ObjectOf(helo);
        // Type and category are both changed, because AddAircraft is also what makes the jet and
        // the record would otherwise pass for a plane.
        h.category = kCategoryHelo;
        h.type = kTypeHelo;
        h.slowSpeed = 0;
        h.minHeight = 0;
        // A torpedo rack a test may hang on the jet (the tables are fixed once the engine starts).
        dart = db.AddTorpedo("Dart");
        db.ObjectOf(dart)->roles[0] = 1;
        db.ObjectOf(dart)->roles[1] = 1;
        rack = db.AddLauncher("Rack", dart, 2);
        // The engine starts once every record exists. Tests still change fields of these records
        // afterwards, but they do it before adding the platform that uses them.
        StartEngineOnTerrain(engine, db, clock, sea);
        // A fixed seed makes the random draws of a run come out the same each time, so the launch
        // times a test expects do not shift between runs.
        engine.Random()->Seed(7);
        // Each line gets the engine time in front, as in "600.125 Flow id=5 ...". The flow test
        // reads that number back with stod, and the save tests compare whole lines, so a launch at
        // another millisecond counts as a difference. A test that sets its own trace loses this
        // prefix.
        engine.World().trace = [this](const char* line) {
            char at[32];
            std::snprintf(at, sizeof at, "%.3f ", engine.World().now);
            lines.push_back(at + std::string(line));
        };
    }
    // lines is declared after engine and so is destroyed before it. Clearing the trace first keeps
    // a line traced during the engine's teardown from reaching a vector that is gone.
    ~AirSea() { engine.World().trace = nullptr; }

    // Makes a platform the way the game does, through the queue, and returns it once the messages
    // are handled. Without a host it starts in the world at x, y. With one it starts aboard, and
    // launch is its launch time in seconds; 0 leaves it in the hangar until something else sends
    // it out. The host must have been added before.
    SimPlatform* Add(int32_t id, int16_t entity, double x, double y, int host = -1, int launch = 0,
                     const MsgAddOrder* order = nullptr)
    {
        MsgCreatePlatform m{};
        m.header.id = id;
        m.entityIndex = entity;
        m.flags = kCreateSimulated;
        m.x = x;
        m.y = y;
        m.launchTimeOrGuide = -1;
        if (host >= 0) {
            m.startMode = 2;
            m.launchTimeOrGuide = launch;
            // The message holds the host's id in 16 bits, so a host's id must fit an int16_t.
            m.hostOrLaunchesLeft = static_cast<int16_t>(host);
        }
        WriteEngineMsg(*engine.ToEngineQueue(), m);
        // The order is queued between the creation and the activation: the platform it names must
        // exist by then, and it has its route by the time it is activated.
        if (order)
            WriteEngineMsg(*engine.ToEngineQueue(), *order);
        MsgActivatePlatform a{};
        a.header.id = id;
        WriteEngineMsg(*engine.ToEngineQueue(), a);
        DispatchToEngineMessages(engine);
        return engine.World().FindPlatform(id);
    }
    std::vector<std::string> Matching(const std::string& text) const
    {
        // Plain substring search, so a short id also matches a longer one: "id=1" is found in
        // "id=11". Callers close the text with a blank, as in "Flow id=5 ", where that could
        // matter.
        std::vector<std::string> out;
        for (const std::string& l : lines)
            if (l.find(text) != std::string::npos)
                out.push_back(l);
        return out;
    }
    // Tells an aircraft in the hangar from one on deck or flying. One in the hangar has a platform
    // object that can be found by id, but it is not in the world's list until it taxies out.
    bool InWorld(SimPlatform* p) { return engine.World().platforms.Contains(p); }

    GameDatabaseBuilder db;
    DrawnSea sea;
    FakeTimeManager clock;
    // Declared before engine and run, whose callback appends here, so it outlives both of them.
    std::vector<std::vector<uint8_t>> records;
    SimEngine engine;
    EngineClockRun run{engine, clock, [this](const uint8_t* r, size_t n) { records.emplace_back(r, r + n); }};
    std::vector<std::string> lines;
    int16_t carrierDeck = 0, carrier = 0, frigate = 0, twin = 0, jet = 0, helo = 0, rack = -1, dart = -1;
};

// The side command brings the aircraft aboard to readiness that its plans need: an armed jet
// chosen to attack a ranked contact, and the one sent to search for a submarine, have their
// alert raised and the role set; a ship aboard nothing is never touched.
TEST(AirReadiness, TheSideCommandReadiesTheAircraftAboardThatItSends)
{
    // Each case is one contact and the role it should give the jet: 1 for an attack, 0 for a
    // search. Both start from the same armed jet, so the contact alone makes the difference.
    struct Case {
        const char* what;
        bool submarine; // the contact: a submarine heard (a search), else a hostile ship (an attack)
        int role;       // the jet's mission role afterwards
    } cases[] = {
        {"an attack on a ranked ship", false, 1},
        {"a search for a submarine", true, 0},
    };
    for (const Case& c : cases) {
        AirSea s;
        ObjectRecord& j = *s.db.ObjectOf(s.jet);
        j.launchers[0] = s.rack;
        j.roles[0] = 1;
        j.roles[1] = 1;
        if (c.submarine) {
            // The enemy's record is turned into a submarine before the platform is created from
            // it, as the track below copies its category from the platform.
            s.db.ObjectOf(s.frigate)->type = kTypeSub;
            s.db.ObjectOf(s.frigate)->category = kCategorySub;
        }
        SimPlatform* host = s.Add(1, s.carrier, 0, 0);
        SimPlatform* a = s.Add(11, s.jet, 0, 0, 1);
        // Written out by hand because Add has no argument for the side: this contact belongs to
        // side 1, while the carrier and its jet are on side 0.
        MsgCreatePlatform m{};
        m.header.id = 2;
        m.entityIndex = s.frigate;
        m.side = 1;
        m.flags = kCreateSimulated;
        m.y = 12000;
        m.launchTimeOrGuide = -1;
        WriteEngineMsg(*s.engine.ToEngineQueue(), m);
        MsgActivatePlatform on{};
        on.header.id = 2;
        WriteEngineMsg(*s.engine.ToEngineQueue(), on);
        DispatchToEngineMessages(s.engine);
        SimPlatform* enemy = s.engine.World().FindPlatform(2);
        ASSERT_TRUE(host && a && a->alertRecord && enemy) << c.what;
        s.run.Start();
        s.run.RunTo(1.0);
        // The starting point has to be known: the jet is at rest after the first second, so the
        // raise found below comes from the one Update of the side command.
        ASSERT_EQ(a->alertRecord->alertState, 0) << c.what;
        SideCommand& side = *s.engine.World().Side(0);
        auto* t = new Track(enemy, s.engine.World().now - 5.0);
        // The track is filled in by hand instead of waiting for a sensor. The ship gets identity 4
        // and target group 1, which makes it a contact to rank; the submarine gets identity 1 and
        // group 0 and is left to the search.
        t->identity = c.submarine ? 1 : 4;
        t->category = enemy->Category();
        t->targetGroup = c.submarine ? 0 : 1;
        side.AddTrack(*t);
        side.Update(); // ranks, and plans
        EXPECT_EQ(a->alertRecord->alertState, 1) << c.what << ": raised from its rest";
        EXPECT_EQ(a->missionRole, c.role) << c.what;
        // Both plans raise the alert by one state, from 0 to 1. The search also leaves an upgrade
        // pending, the attack does not.
        EXPECT_EQ(a->alertRecord->upgradePending, c.submarine) << c.what;
    }
}

TEST(AirReadiness, StepsAddTheDifferenceOfReadinessTimesAndLoweringFromAlert5ReleasesTheOrders)
{
    AirSea s;
    SimPlatform* host = s.Add(1, s.carrier, 0, 0);
    SimPlatform* a = s.Add(11, s.jet, 0, 0, 1);
    s.run.Start();
    s.run.RunTo(10.0);
    ASSERT_TRUE(a->alertRecord);
    AlertRecord& r = *a->alertRecord;
    // The fields are written directly to set the start without SetState's own addition to the
    // timer. With the timer at 0, what SetState(3) leaves in it is just the difference between the
    // two states' times, 600 s.
    r.alertState = 2;
    r.readyTimer = 0;
    r.SetState(3);
    EXPECT_DOUBLE_EQ(r.readyTimer, 600.0) << "Alert15 to Alert5";
    r.readyTimer = 0;
    // Going down from Alert5 sends it home: a launch order on deck turns into a return.
    ASSERT_GT(host->LaunchAircraft(a, nullptr), -1);
    // The guide is a plain SimObject pointer. The cast holds because the order was made by the
    // airstrip, which names its own entry as the guide; another kind of order must not be read
    // this way.
    auto* entry = static_cast<AirstripEntry*>(a->missionOrders.First()->guide);
    // Dropping from state 3 to 0 with a launch order pending does not delete the entry. It stays
    // in the queue and is marked as recovering, so the strip brings the aircraft back aboard.
    r.SetState(0);
    EXPECT_TRUE(entry->entryFlags & AirstripEntry::kRecovering);
    EXPECT_EQ(AlertRecord::ReadinessFor(1, false), 1800.0);
    EXPECT_EQ(AlertRecord::ReadinessFor(3, true), 5.0);
}

TEST(AirReadiness, FourAtAlert15LeaveAFifthOnDeck)
{
    AirSea s;
    SimPlatform* host = s.Add(1, s.carrier, 0, 0);
    std::vector<SimPlatform*> aircraft;
    for (int i = 0; i < 5; ++i)
        aircraft.push_back(s.Add(11 + i, s.jet, 0, 0, 1));
    s.run.Start();
    s.run.RunTo(2.0);
    for (SimPlatform* a : aircraft) {
        // State 1 with an expired timer is the point where the next step is due, so UpgradeAlert
        // can act at once. The aircraft ask in turn: the first four go from 1 to 2 and fill the
        // host's count, and the fifth is refused and keeps state 1.
        a->alertRecord->alertState = 1;
        a->alertRecord->readyTimer = 0;
        a->UpgradeAlert();
    }
    EXPECT_EQ(host->alert15Count, 4);
    EXPECT_EQ(aircraft[4]->alertRecord->alertState, 1) << "no room for a fifth at Alert15";
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(aircraft[static_cast<size_t>(i)]->alertRecord->alertState, 2);
}

TEST(AirReadiness, AReadinessRecordSavesFieldByFieldAndRefusesWhatNoSaveHolds)
{
    AirSea s;
    s.Add(1, s.carrier, 0, 0);
    SimPlatform* a = s.Add(11, s.jet, 0, 0, 1);
    ASSERT_TRUE(a->alertRecord);
    AlertRecord& r = *a->alertRecord;
    // Values that differ from a new record's zeros in all four fields, so a field that is skipped
    // on saving or reading shows up in the comparison of bytes below.
    r.alertState = 3;
    r.readyTimer = 612.5;
    r.holdTimer = 14400;
    r.upgradePending = true;
    MemorySaveStream first;
    ASSERT_TRUE(r.Save(first, 0x4C41));
    // 23 bytes: 4 for the state, 8 for each of the two timers, 1 for the pending mark and 2 for
    // the tag. The offsets in the table below follow from this order, so a change of layout must
    // change them too.
    ASSERT_EQ(first.Bytes().size(), AlertRecord::kSaveBytes);
    AlertRecord back(*a);
    MemorySaveStream in(first.Bytes());
    ASSERT_TRUE(back.Restore(in, 0x4C41));
    MemorySaveStream second;
    ASSERT_TRUE(back.Save(second, 0x4C41));
    EXPECT_EQ(second.Bytes(), first.Bytes()) << "save, restore, save: the same bytes";

    // Byte offsets: state at 0, ready timer at 4, hold timer at 12, pending at 20, tag at 21.
    struct Bad {
        const char* what;
        size_t at;
        std::vector<uint8_t> bytes;
    } const bad[] = {
        {"a state past launch", 0, {5, 0, 0, 0}},
        {"a negative state", 0, {0xFF, 0xFF, 0xFF, 0xFF}},
        {"a ready timer that is not a number", 4, {0, 0, 0, 0, 0, 0, 0xF8, 0x7F}},
        {"a negative hold timer", 12, {0, 0, 0, 0, 0, 0, 0xF0, 0xBF}},
        {"a pending mark that is neither 0 nor 1", 20, {2}},
        {"another tag", 21, {0, 0}},
    };
    for (const Bad& b : bad) {
        std::vector<uint8_t> bytes = first.Bytes();
        // Starts from a good record each time and overwrites the bytes of one field, so a refusal
        // can have no other cause than that field.
        std::copy(b.bytes.begin(), b.bytes.end(), bytes.begin() + static_cast<std::ptrdiff_t>(b.at));
        AlertRecord untouched(*a);
        MemorySaveStream stream(bytes);
        EXPECT_FALSE(untouched.Restore(stream, 0x4C41)) << b.what;
        // The good record holds state 3 and 612.5 s. A Restore that stored the fields as it read
        // them and refused later would leave those values here; the zeros show that it checks
        // everything before it changes anything.
        EXPECT_EQ(untouched.alertState, 0) << b.what;
        EXPECT_EQ(untouched.readyTimer, 0) << b.what;
    }
    // One byte less leaves the state, timers and mark whole and cuts the tag in half, the last
    // place where the length can still be missed.
    std::vector<uint8_t> shortRecord(first.Bytes().begin(), first.Bytes().end() - 1);
    MemorySaveStream cut(shortRecord);
    EXPECT_FALSE(back.Restore(cut, 0x4C41)) << "a record cut short";
}

TEST(AirReadiness, AircraftAboardKeepTheirReadinessThroughAWorldSave)
{
    AirSea s;
    s.Add(1, s.carrier, 0, 0);
    SimPlatform* a = s.Add(11, s.jet, 0, 0, 1);
    // A second jet is left at rest, so the save holds one aircraft with a running timer and one
    // without.
    s.Add(12, s.jet, 0, 0, 1);
    s.run.Start();
    s.run.RunTo(20.0);
    a->alertRecord->SetState(2);
    s.run.RunTo(40.0);
    // Read after 20 s more of running, so the timer is partly counted down. The restored one must
    // equal it exactly, which shows that the remaining time is saved and not worked out again from
    // the state.
    const double ready = a->alertRecord->readyTimer;
    ASSERT_GT(ready, 0);
    const std::vector<uint8_t> saved = WorldSave::SaveBytes(s.engine, 7);

    // A second fixture builds the same tables, which the saved world refers to by index, but has
    // no platforms of its own. Everything found in it after Restore came from the stream.
    AirSea t;
    MemorySaveStream in(saved);
    const WorldSave::Result r = WorldSave::Restore(t.engine, in, 7);
    ASSERT_TRUE(r.Ok()) << r.reason << " at " << r.offset;
    EXPECT_EQ(WorldSave::SaveBytes(t.engine, 7), saved) << "save, restore, save: the same stream";
    SimPlatform* b = t.engine.World().FindPlatform(11);
    ASSERT_TRUE(b && b->alertRecord);
    EXPECT_EQ(b->alertRecord->alertState, 2);
    EXPECT_EQ(b->alertRecord->readyTimer, ready);
    ASSERT_TRUE(t.engine.World().FindPlatform(1));
    EXPECT_TRUE(t.engine.World().FindPlatform(1)->embarked.Contains(b));
}

TEST(AirLaunch, AnAircraftGoesAtTheHostsFirstOperationAfterItsTimeAndOnlyWithinItsWindow)
{
    AirSea s;
    s.Add(1, s.carrier, 0, 0);
    SimPlatform* early = s.Add(11, s.jet, 0, 0, 1, 30);
    s.Add(2, s.frigate, 5000, 0);
    // The frigate's spot has no bit for launching planes, so the jet finds no strip when its time
    // comes. The launch is dropped rather than put off: its launches left go to 0 and no line is
    // traced for it.
    SimPlatform* jetOnSpot = s.Add(21, s.jet, 5000, 0, 2, 30); // a spot launches no jet
    s.run.Start();
    s.run.RunTo(29.0);
    EXPECT_FALSE(s.InWorld(early));
    // The launch time is when the host may begin, not when the jet leaves. The host looks every 5
    // s, and then come the taxi and the run, so the check waits until well after 30 s.
    s.run.RunTo(120.0);
    EXPECT_TRUE(s.InWorld(early));
    EXPECT_EQ(s.Matching("AirLaunch id=11 host=1").size(), 1u);
    EXPECT_FALSE(s.InWorld(jetOnSpot)) << "no suitable strip in its window: it stays aboard";
    EXPECT_TRUE(s.Matching("id=21").empty());
    EXPECT_EQ(jetOnSpot->launchesLeft, 0);
}

TEST(AirLaunch, HelicoptersNeedASpotPlanesARunwayAndTheLeastBusyStripServes)
{
    AirSea s;
    SimPlatform* host = s.Add(1, s.twin, 0, 0);
    SimPlatform* jet = s.Add(11, s.jet, 0, 0, 1);
    SimPlatform* helo = s.Add(12, s.helo, 0, 0, 1);
    SimPlatform* jet2 = s.Add(13, s.jet, 0, 0, 1);
    ASSERT_EQ(host->airstrips.size(), 2u);
    // The helicopter can use the second strip alone, as the first lacks the bit 0x4. The jet can
    // use either: with both queues empty the first wins, and once one jet is queued there the
    // counts are 1 and 0 and the second wins.
    EXPECT_EQ(host->FindLaunchAirstrip(*helo), host->airstrips[1].get());
    EXPECT_EQ(host->FindLaunchAirstrip(*jet), host->airstrips[0].get()) << "ties go to the first";
    host->LaunchAircraft(jet, nullptr);
    EXPECT_EQ(host->FindLaunchAirstrip(*jet2), host->airstrips[1].get()) << "fewer aircraft queued";
    EXPECT_EQ(host->FindRecoveryAirstrip(*jet2), host->airstrips[0].get()) << "only the first recovers planes";
}

TEST(AirLaunch, AHelicopterLeavesItsSpotAndFliesClearWithOrWithoutARoute)
{
    struct Case {
        const char* what;
        bool route;
    } const cases[] = {{"a route at 100 kn and 500 ft", true}, {"no route", false}};
    for (const Case& c : cases) {
        AirSea s;
        SimPlatform* host = s.Add(2, s.twin, 50000, 50000); // a jet strip first, then a spot
        // The host moves, so positions on deck and in the world differ by a changing amount, which
        // the check of the deck's frame below relies on.
        host->Motion()->SetSpeedKnots(10);
        MsgAddOrder o{};
        o.header.id = 21;
        o.orderNumber = 100;
        o.x = 50000;
        o.y = 60000;
        // For an aircraft the field named for depth carries its height: the 500 ft given here are
        // compared with its z at the end, about 152.4 m.
        o.depthFeet = 500;
        o.speedKnots = 100;
        SimPlatform* h = s.Add(21, s.helo, 0, 0, 2, 40, c.route ? &o : nullptr);
        s.run.Start();
        double launched = -1, far = -1, highest = 0, lastHeight = 0;
        // Steps a second at a time until the launch and then 300 s longer. A launch seen at 55
        // ends the loop after 355; without one it ends at 400, launched stays -1 and the checks
        // below fail.
        for (double t = 1; t <= 400 && (launched < 0 || t <= launched + 300); t += 1) {
            s.run.RunTo(t);
            if (launched < 0 && !s.Matching("AirLaunch id=21").empty())
                launched = t;
            // Until it is off the deck its height and distance say nothing about its flying, so
            // samples are skipped while it still counts as carried.
            if (launched < 0 || (h->flags & SimPlatform::kCarried))
                continue;
            MotionState a, b;
            h->GetState(a);
            host->GetState(b);
            lastHeight = a.z;
            highest = std::max(highest, a.z);
            if (far < 0 && Range2D(a.x - b.x, a.y - b.y) > 500)
                far = t;
        }
        // The blank at the end closes the number, so strip 1 does not match a line about strip 10.
        // Strip ids are handed out by the engine, which is why the text is built from the host's
        // second strip.
        const std::string spot = "strip=" + std::to_string(host->airstrips[1]->airstripId) + " ";
        ASSERT_EQ(s.Matching("AirLaunch id=21 host=2 " + spot).size(), 1u) << c.what << ": only from the spot";
        EXPECT_GE(launched, 40) << c.what;
        EXPECT_LE(launched, 100) << c.what;
        EXPECT_GT(far, 0) << c.what << ": more than 500 m out within 300 s";
        EXPECT_GT(highest, 30) << c.what;
        // On deck the game is told its state in the host's frame, where it runs its commands.
        int onDeck = 0;
        for (const auto& r : s.records) {
            MsgMotionState m;
            // launched is the whole second after which the line was first seen, so the jump itself
            // lies somewhere in the second before. Stopping at launched - 1 keeps the messages in
            // which it was still on deck for certain.
            if (EngineMsgTypeOf(r.data(), r.size()) == kMsgMotionState && DecodeEngineMsg(r.data(), r.size(), m) &&
                m.header.id == 21 && m.time < launched - 1) {
                ++onDeck;
                // The host is some 70 km from the map's origin (50,000 m in both x and y), so a
                // state sent in world coordinates would miss this bound by far.
                EXPECT_LT(std::hypot(m.x, m.y), 100.0) << c.what << " at " << m.time;
            }
        }
        EXPECT_GT(onDeck, 0) << c.what;
        // Without a route it takes the first place of its host's station: 300 ft.
        EXPECT_NEAR(lastHeight, c.route ? 500 * kFeetToMetres : 91.44, 1.0) << c.what;
    }
}

TEST(AirLaunch, ACatapultRunOf100MetresAt120KnotsTakes328SecondsWithTwentyPuffsOfSteam)
{
    AirSea s;
    s.Add(1, s.carrier, 0, 0);
    SimPlatform* a = s.Add(11, s.jet, 0, 0, 1, 10);
    double climbOrdered = -1; // as it leaves the deck, before its station's order is flown
    // Replaces the fixture's trace to read the ordered height at the very moment of the line,
    // since the station's order changes it soon after. It refers to locals of the test, which is
    // fine as the fixture's destructor clears the trace before the engine goes.
    s.engine.World().trace = [&](const char* line) {
        if (std::strstr(line, "AirLaunch id=11"))
            climbOrdered = a->Motion()->orderedHeight;
        s.lines.push_back(line);
    };
    s.run.Start();
    s.run.RunTo(200.0);
    std::vector<MsgWeaponEvent> steam;
    double acc = 0, runTime = 0;
    for (const auto& r : s.records) {
        MsgWeaponEvent w;
        if (EngineMsgTypeOf(r.data(), r.size()) == kMsgWeaponEvent && DecodeEngineMsg(r.data(), r.size(), w) &&
            w.kind == 11)
            steam.push_back(w);
        MsgMotionCommand c;
        // The jet gets several commands on this channel; the ones for taxiing are told apart from
        // the run by their duration, as the run is the one that lasts more than 3 s.
        if (EngineMsgTypeOf(r.data(), r.size()) == kMsgMotionCommand && DecodeEngineMsg(r.data(), r.size(), c) &&
            c.header.id == 11 && c.channel == 15 && c.duration > 3) {
            acc = c.value;
            runTime = c.duration;
        }
    }
    ASSERT_EQ(steam.size(), 20u);
    // The seventh value grows by 0.025 with each puff, from 0 for the first to 0.475 for the
    // twentieth.
    for (size_t k = 0; k < steam.size(); ++k)
        EXPECT_NEAR(steam[k].values[6], 0.025 * static_cast<double>(k), 1e-12);
    // The run is cut into 20 steps of 5 m and a puff is set at the start of each, so the first and
    // the last are 19 steps, or 95 m, apart.
    EXPECT_NEAR(std::hypot(steam[19].values[0] - steam[0].values[0], steam[19].values[1] - steam[0].values[1]), 95.0, 0.5);
    // With constant acceleration from rest the run takes twice its length divided by the end
    // speed: 200 / 60.96 = 3.28 s. The acceleration is the end speed over that time, about 18.6
    // m/s².
    EXPECT_NEAR(acc, 60.96 / (200.0 / 60.96), 0.01);
    EXPECT_NEAR(runTime, 3.28, 0.01) << "100 m from rest to 120 kn";
    // Free of the deck, it climbs to 0.3 of its ceiling, at least 350 m.
    ASSERT_EQ(s.Matching("AirLaunch id=11 host=1 strip=").size(), 1u);
    EXPECT_FALSE(a->flags & SimPlatform::kCarried);
    // The strip's order goes with the launch. Had it stayed, the jet would go on flying the
    // airstrip's pattern instead of its station.
    EXPECT_EQ(a->missionOrders.Count(), 0);
    EXPECT_NEAR(climbOrdered, std::max(0.3 * a->Motion()->ceilingHeight, 350.0), 1e-9);
}

TEST(AirLaunch, ADeckQueueHoldsTwentySlotsAndQueuesTheRestWithoutOne)
{
    AirSea s;
    SimPlatform* host = s.Add(1, s.carrier, 0, 0);
    std::vector<SimPlatform*> jets;
    for (int i = 0; i < 25; ++i)
        jets.push_back(s.Add(100 + i, s.jet, 0, 0, 1));
    std::vector<int> answers;
    for (SimPlatform* j : jets)
        answers.push_back(host->LaunchAircraft(j, nullptr));
    const Airstrip& strip = *host->airstrips[0];
    EXPECT_EQ(strip.entries.size(), 25u) << "every one is queued";
    // The first twenty jets get slots 0 to 19 in the order they ask. The five after them get 20,
    // which means queued without a slot; it is not an error, and they stand in entries like the
    // others.
    for (int i = 0; i < 25; ++i)
        EXPECT_EQ(answers[static_cast<size_t>(i)], std::min(i, Airstrip::kSlots)) << i;
    for (int i = 0; i < Airstrip::kSlots; ++i)
        EXPECT_EQ(strip.aircraftIds[i], 100 + i) << i;
}

TEST(AirLaunch, AnAircraftDestroyedInTheDeckQueueLeavesItAndTheNextOneStillGoes)
{
    AirSea s;
    SimPlatform* host = s.Add(1, s.carrier, 0, 0);
    SimPlatform* first = s.Add(11, s.jet, 0, 0, 1);
    SimPlatform* second = s.Add(12, s.jet, 0, 0, 1);
    s.run.Start();
    host->LaunchAircraft(first, nullptr);
    host->LaunchAircraft(second, nullptr);
    Airstrip& strip = *host->airstrips[0];
    // Runs one step of the strip by hand with the clock standing still, so both jets are out on
    // deck and neither has begun its run.
    strip.Update(0.0); // both taxi out on deck
    ASSERT_TRUE(s.InWorld(first));
    s.engine.World().DeletePlatform(first);
    // Checked straight after the delete with no Update in between: the entry, the slot and the
    // place aboard are given up as part of the deletion, so the strip is not left with a pointer
    // to a jet that is gone.
    ASSERT_EQ(strip.entries.size(), 1u);
    EXPECT_EQ(strip.entries[0]->aircraft, second);
    EXPECT_TRUE(s.InWorld(second));
    EXPECT_EQ(std::count(std::begin(strip.aircraftIds), std::end(strip.aircraftIds), 11), 0) << "its slot is free";
    EXPECT_FALSE(host->embarked.Contains(first));
    // Set directly to skip the readiness time, which alone could be longer than the 200 s this
    // runs.
    second->alertRecord->alertState = AlertRecord::kLaunch;
    s.run.RunTo(200.0);
    EXPECT_EQ(s.Matching("AirLaunch id=12 host=1").size(), 1u);
}

// A hit on the host reaches the aircraft on its deck, which a carried aircraft does not
// survive; one still below in the hangar and one already flying are not touched.
TEST(AirLaunch, AHitOnTheHostDestroysTheAircraftOnItsDeckOnly)
{
    AirSea s;
    SimPlatform* host = s.Add(1, s.carrier, 0, 0);
    SimPlatform* flying = s.Add(10, s.jet, 0, 0, 1);
    SimPlatform* onDeck = s.Add(11, s.jet, 0, 0, 1);
    SimPlatform* below = s.Add(12, s.jet, 0, 0, 1);
    s.run.Start();
    // The first jet is launched completely before the second is queued, so at the hit there is one
    // in the air, one on deck and one in the hangar.
    host->LaunchAircraft(flying, nullptr);
    flying->alertRecord->alertState = AlertRecord::kLaunch;
    s.run.RunTo(120.0);
    ASSERT_FALSE(host->embarked.Contains(flying)) << "launched";
    host->LaunchAircraft(onDeck, nullptr);
    host->airstrips[0]->Update(0.0); // taxis out
    ASSERT_TRUE(s.InWorld(onDeck));
    ASSERT_FALSE(s.InWorld(below));
    // Taken from the flying jet and used for the one below as well; they are of the same type and
    // so start with the same strength.
    const uint16_t full = flying->strength;
    // One point of damage is enough: a carried aircraft is lost to a hit of whatever size reaches
    // it. The source 30 and the shooter 31 differ so that the checks below can tell whether both
    // are passed on in their right places.
    host->TakeDamage(1, 30, true, 0, 31);
    EXPECT_EQ(onDeck->strength, 0);
    EXPECT_TRUE(onDeck->flags & SimPlatform::kRemoved);
    EXPECT_EQ(onDeck->lastHitSource, 30);
    EXPECT_EQ(onDeck->lastHitShooter, 31);
    EXPECT_EQ(below->strength, full);
    EXPECT_EQ(flying->strength, full);
    EXPECT_FALSE(flying->flags & SimPlatform::kRemoved);
}

TEST(AirLaunch, TwoPercentOfCatapultLaunchesFailOverManySeededDraws)
{
    AirSea s;
    int failed = 0;
    constexpr int kDraws = 10000;
    // Draws from the engine's generator directly and counts those below 2 out of 100. The expected
    // count is 200 of 10,000 with a spread of about 14, so the bounds of 150 and 250 lie more than
    // three spreads away on both sides.
    for (int i = 0; i < kDraws; ++i)
        failed += RandomScaled(*s.engine.Random(), 100) < 2;
    EXPECT_GE(failed, kDraws * 15 / 1000);
    EXPECT_LE(failed, kDraws * 25 / 1000);
}

TEST(AirRecovery, AnAircraftCalledBackFliesThePatternLandsAndGoesAboardRefuelled)
{
    AirSea s;
    SimPlatform* host = s.Add(1, s.carrier, 50000, 50000);
    SimPlatform* a = s.Add(11, s.jet, 0, 0, 1, 10);
    s.run.Start();
    s.run.RunTo(150.0);
    ASSERT_TRUE(s.InWorld(a));
    ASSERT_FALSE(a->flags & SimPlatform::kCarried);
    // Half the fuel is taken away so that the full tank found at the end can come from nothing but
    // the refuelling aboard.
    a->Motion()->fuel = a->Motion()->fuelCapacity / 2.0;
    // For an aircraft in the air with a host this is the way home: it drops what it was doing and
    // asks the host for recovery. The single order left is the strip's, at the pattern's first
    // state, 8.
    a->ReleaseOrderLinks();
    ASSERT_EQ(a->missionOrders.Count(), 1);
    EXPECT_EQ(a->missionOrders.First()->firstValue, 8) << "first to the marshal point";
    s.run.RunTo(1200.0);
    EXPECT_FALSE(s.InWorld(a));
    EXPECT_TRUE(host->embarked.Contains(a));
    EXPECT_EQ(a->missionOrders.Count(), 0);
    EXPECT_EQ(a->Motion()->fuel, a->Motion()->fuelCapacity);
    EXPECT_EQ(a->alertRecord->alertState, 0);
    bool removedAboard = false;
    for (const auto& r : s.records) {
        MsgPlatformRemoved m;
        if (EngineMsgTypeOf(r.data(), r.size()) == kMsgPlatformRemoved && DecodeEngineMsg(r.data(), r.size(), m) &&
            m.header.id == 11)
            removedAboard = m.removalReason == 7;
    }
    EXPECT_TRUE(removedAboard);
    // Landing has to clean up both records of the queue: the list of entries and the twenty slots,
    // where -1 marks a free one. A slot kept by a landed jet would be lost to later launches.
    EXPECT_TRUE(host->airstrips[0]->entries.empty());
    EXPECT_EQ(std::count(std::begin(host->airstrips[0]->aircraftIds), std::end(host->airstrips[0]->aircraftIds), -1),
              Airstrip::kSlots);
}

// The lines of s from index from on.
std::vector<std::string> LinesFrom(const AirSea& s, size_t from)
{
    // The start is held to the number of lines, so an index past the end gives an empty list and
    // not an invalid range.
    return std::vector<std::string>(s.lines.begin() + static_cast<std::ptrdiff_t>(std::min(from, s.lines.size())),
                                    s.lines.end());
}

// t takes s's world as saved in bytes, its clock at the saved time, and starts.
void RestoreInto(AirSea& t, const std::vector<uint8_t>& bytes, double clockTime)
{
    MemorySaveStream in(bytes);
    const WorldSave::Result r = WorldSave::Restore(t.engine, in, 7);
    ASSERT_TRUE(r.Ok()) << r.reason << " at " << r.offset;
    EXPECT_EQ(WorldSave::SaveBytes(t.engine, 7), bytes) << "save, restore, save: the same stream";
    t.clock.SetTime(clockTime);
    t.run.Start();
}

TEST(AirRecovery, AnAircraftInThePatternFinishesItsLandingAfterAWorldSave)
{
    AirSea s;
    SimPlatform* host = s.Add(1, s.carrier, 50000, 50000);
    SimPlatform* a = s.Add(11, s.jet, 0, 0, 1, 10);
    s.run.Start();
    s.run.RunTo(150.0);
    ASSERT_TRUE(s.InWorld(a));
    a->Motion()->fuel = a->Motion()->fuelCapacity / 2.0;
    a->ReleaseOrderLinks();
    // By then the jet is between the marshal point and the deck, where the save has the most to
    // keep: the entry, the order, its two pointers and the links between them.
    s.run.RunTo(300.0);
    const Airstrip& strip = *host->airstrips[0];
    ASSERT_EQ(strip.entries.size(), 1u);
    ASSERT_TRUE(strip.entries[0]->order) << "in the pattern";
    const uint16_t stripId = strip.airstripId;
    const int32_t entryId = strip.entries[0]->entryId;
    const std::vector<uint8_t> saved = WorldSave::SaveBytes(s.engine, 7);
    const double savedAt = s.clock.GameTime();
    // Marks where the lines of the straight run begin. Taken before s runs on, so that both worlds
    // are compared from the save to 1200 s and over nothing earlier.
    const size_t before = s.lines.size();
    s.run.RunTo(1200.0);
    ASSERT_TRUE(host->embarked.Contains(a)) << "the straight run lands it";

    AirSea t;
    RestoreInto(t, saved, savedAt);
    SimPlatform* home = t.engine.World().FindPlatform(1);
    SimPlatform* b = t.engine.World().FindPlatform(11);
    ASSERT_TRUE(home && b);
    Airstrip& back = *home->airstrips[0];
    EXPECT_EQ(back.airstripId, stripId);
    ASSERT_EQ(back.entries.size(), 1u);
    AirstripEntry& e = *back.entries[0];
    EXPECT_EQ(e.entryId, entryId);
    EXPECT_EQ(e.aircraft, b);
    ASSERT_TRUE(e.order);
    EXPECT_EQ(b->missionOrders.First(), e.order);
    // The order points to the strip as its target and to the entry as its guide, and the entry
    // points back to the order. Restore has to tie all three to the new world's objects, as an
    // address from the old one would mean nothing here.
    EXPECT_EQ(e.order->target, &back);
    EXPECT_EQ(e.order->guide, &e);
    EXPECT_TRUE(back.IsLinked(e.order)) << "the order's end must reach the airstrip";
    EXPECT_TRUE(back.IsLinked(b)) << "the aircraft's end must reach the airstrip";
    const size_t restoredFrom = t.lines.size();
    t.run.RunTo(1200.0);
    // Equal lines mean the same events at the same milliseconds, a stricter check than both jets
    // landing in the end.
    EXPECT_EQ(LinesFrom(t, restoredFrom), LinesFrom(s, before));
    EXPECT_FALSE(t.InWorld(b));
    EXPECT_TRUE(home->embarked.Contains(b));
    EXPECT_EQ(b->Motion()->fuel, b->Motion()->fuelCapacity);
    EXPECT_TRUE(back.entries.empty());
}

TEST(AirRecovery, MarshalHeightsStackByQueuePlace)
{
    struct Case {
        const char* what;
        bool helo;
        // The third in the queue counts as place 3, not 2: 3 * 304.8 + 609.6 = 1524 m for a plane
        // and 3 * 30.48 + 60.96 = 152.4 m for a helicopter.
        double third;
    } const cases[] = {
        {"fixed wing: 1000-foot steps over 2000 feet", false, 3 * 304.8 + 609.6},
        {"helicopter: 100-foot steps over 200 feet", true, 3 * 30.48 + 60.96},
    };
    for (const Case& c : cases) {
        AirSea s;
        // Adds the helicopter bit to the deck before the carrier is created, as without it the
        // strip would take none of the helicopters back.
        s.db.airstrips[static_cast<size_t>(s.carrierDeck)].capabilities |= 0x4;
        SimPlatform* host = s.Add(1, s.carrier, 0, 0);
        std::vector<SimPlatform*> flying;
        for (int i = 0; i < 3; ++i)
            flying.push_back(s.Add(11 + i, c.helo ? s.helo : s.jet, 30000 + 1000 * i, 30000));
        s.run.Start();
        s.run.RunTo(1.0);
        Airstrip& strip = *host->airstrips[0];
        for (SimPlatform* a : flying) {
            // These aircraft start in the air without a host, so they are given one first;
            // ReleaseOrderLinks then has somewhere to send them. They ask one after another, which
            // fixes their places in the queue.
            a->AttachToHost(host);
            a->ReleaseOrderLinks();
        }
        ASSERT_EQ(strip.entries.size(), 3u) << c.what;
        strip.Update(0.0);
        const OrderRecord* third = strip.entries[2]->order;
        ASSERT_TRUE(third) << c.what;
        EXPECT_NEAR(third->point[8], c.third, 1e-9) << c.what;
        EXPECT_EQ(third->firstValue, 8) << c.what;
    }
}

TEST(AirReadiness, AircraftAboardKeepTheirPlaceInTheSidesReserveThroughASave)
{
    AirSea s;
    s.Add(1, s.carrier, 0, 0);
    s.Add(11, s.jet, 0, 0, 1);
    s.Add(12, s.jet, 0, 0, 1);
    s.run.Start();
    SideCommand& side = *s.engine.World().Side(0);
    auto order = [](SideCommand& c) {
        std::vector<int> ids;
        // Reading the pool moves its own cursor, so it has to be rewound before each pass; without
        // that the second call would start where the first one stopped.
        c.reservePool.Rewind();
        while (SimPlatform* p = c.reservePool.Next())
            ids.push_back(p->engineId);
        return ids;
    };
    ASSERT_EQ(order(side), (std::vector<int>{12, 11})) << "aircraft go in front as they embark";
    RecordingStream out;
    ASSERT_TRUE(side.Save(out, 0x77));
    // A second command of the same side in the same world, so the ids in the saved record lead to
    // the same aircraft and only the order of the pool is put to the test.
    SideCommand copy(s.engine.World(), 0);
    MemorySaveStream in(out.bytes.data(), out.bytes.size());
    ASSERT_TRUE(copy.Restore(in, 0x77));
    EXPECT_EQ(order(copy), order(side));
}

namespace {

// Flow 5: fifty jets crossing east from (startX, 50 km) at the rate an hour, 5,000-20,000 ft.
void AddJetFlow(AirSea& s, double startX, int32_t rate)
{
    // The units are mixed: the positions are in metres, the width of the line in miles and the
    // heights in feet. Start and end share one y, so the flow heads due east.
    MsgCreateWorldObject m{};
    m.header.id = 5;
    m.startX = startX;
    m.startY = 50000;
    m.endX = 900000;
    m.endY = 50000;
    m.lineWidthMiles = 10;
    m.launchesPerHour = rate;
    m.heightBottomFeet = 5000;
    m.heightTopFeet = 20000;
    WriteEngineMsg(*s.engine.ToEngineQueue(), m);
    // The jets come in a message of their own with the flow's id, which must follow the one that
    // creates it. Fifty are far more than the six launches of an hour, so no test here runs the
    // flow dry.
    MsgAddToGroup g{};
    g.header.id = 5;
    g.entityIndex = s.jet;
    g.count = 50;
    WriteEngineMsg(*s.engine.ToEngineQueue(), g);
    DispatchToEngineMessages(s.engine);
}

} // namespace

TEST(AirFlow, TheNthLaunchFallsInTheNthIntervalAndAFlowOffTheMapOrOfNoRateNeverLaunches)
{
    struct Case {
        const char* what;
        double startX;
        int32_t rate;
        size_t launches;
    } const cases[] = {
        {"six an hour over an hour", 10000, 6, 6},
        {"start line off the map", -5000, 6, 0},
        {"no rate", 10000, 0, 0},
    };
    for (const Case& c : cases) {
        AirSea s;
        AddJetFlow(s, c.startX, c.rate);
        s.run.Start();
        // Stops a second short of the hour: at six an hour the intervals are 600 s long, and the
        // seventh would begin at 3600.
        s.run.RunTo(3599.0);
        const std::vector<std::string> launches = s.Matching("Flow id=5 ");
        ASSERT_EQ(launches.size(), c.launches) << c.what;
        for (size_t n = 0; n < launches.size(); ++n) {
            // The time in front of the line is compared with the launch's own interval. Launch n
            // counts from 0, so the third must fall at 1200 s or later and before 1800 s; where in
            // the interval it falls is left open.
            const double t = std::stod(launches[n]);
            EXPECT_GE(t, 600.0 * static_cast<double>(n)) << c.what << " " << launches[n];
            EXPECT_LT(t, 600.0 * static_cast<double>(n) + 600.0) << c.what << " " << launches[n];
        }
    }
}

TEST(AirFlow, AFlowLaunchesOnThroughAWorldSave)
{
    AirSea s;
    AddJetFlow(s, 10000, 6);
    s.run.Start();
    s.run.RunTo(1000.0);
    ASSERT_FALSE(s.Matching("Flow id=5 ").empty()) << "launching before the save";
    const std::vector<uint8_t> saved = WorldSave::SaveBytes(s.engine, 7);
    const double savedAt = s.clock.GameTime();
    const size_t before = s.lines.size();
    s.run.RunTo(3599.0);
    const std::vector<std::string> straight = LinesFrom(s, before);
    // Makes sure there is something to compare. Four whole intervals begin after the save at 1000
    // s, at 1200, 1800, 2400 and 3000, so at least three launches must follow; two empty lists
    // would be equal as well.
    ASSERT_GE(std::count_if(straight.begin(), straight.end(),
                            [](const std::string& l) { return l.find("Flow id=5 ") != std::string::npos; }),
              3);

    AirSea t;
    RestoreInto(t, saved, savedAt);
    ASSERT_TRUE(FindAirFlow(t.engine, 5));
    const size_t restoredFrom = t.lines.size();
    t.run.RunTo(3599.0);
    EXPECT_EQ(LinesFrom(t, restoredFrom), straight) << "the same launches at the same times";
}

TEST(Airstrip, ASpotWhoseRunHasNoLengthFacesSouthWest)
{
    AirSea s;
    AirstripRecord& spot = s.db.airstrips[static_cast<size_t>(s.carrierDeck)];
    spot.capabilities = 0x4;
    // The run's two ends share x = 10 and differ in y alone, so with every y at 0 they fall on one
    // point. No direction can be taken from that, and the strip falls back to a fixed heading of
    // 225.
    for (int i = 0; i < 6; ++i)
        spot.points[i][1] = 0;
    SimPlatform* host = s.Add(1, s.carrier, 0, 0);
    EXPECT_EQ(host->airstrips[0]->runwayHeading, 225.0);
}


TEST(AirLaunch, AJetLeavingTheDeckClimbsToAThirdOfItsCeilingAtLeast350Metres)
{
    struct Case {
        // The factor is 0.3 with a floor of 350 m. A ceiling of 1000 gives 300 and is lifted to
        // 350; one of 10,000 gives 3000.
        double ceiling, climb;
    } const cases[] = {{1000, 350}, {10000, 3000}};
    for (const Case& c : cases) {
        AirSea s;
        // The ceiling is 0.9144 times the record's number, so the wanted height is divided by that
        // first: 1000 m needs about 1093.6 in the record.
        s.db.ObjectOf(s.jet)->maxHeight = static_cast<float>(c.ceiling / 0.9144);
        s.Add(1, s.carrier, 0, 0);
        SimPlatform* a = s.Add(11, s.jet, 0, 0, 1, 10);
        double ordered = -1;
        s.engine.World().trace = [&](const char* line) {
            if (std::strstr(line, "AirLaunch id=11"))
                ordered = a->Motion()->orderedHeight;
        };
        s.run.Start();
        s.run.RunTo(120.0);
        EXPECT_NEAR(ordered, c.climb, 0.1) << "ceiling " << c.ceiling; // the record keeps single precision
    }
}

TEST(AirRecovery, AnAircraftBehindJumpsTheQueueWhenItIsAMinuteNearerOrShortOfFuelAndClose)
{
    // In the last three cases the second jet is 5000 m nearer, which is less than a minute's
    // flight. What is left to decide is fuel and distance: with an empty tank it passes at 15,000
    // m but not at 55,000 m, and with a full one it waits even at 15,000 m.
    struct Case {
        const char* what;
        double headRange, ownRange;
        bool fuelled;
        bool jumps;
    } const cases[] = {
        {"far nearer than the one ahead", 60000, 5000, true, true},
        {"close behind and short of fuel", 20000, 15000, false, true},
        {"close behind with fuel to wait", 20000, 15000, true, false},
        {"both far, the second no nearer by a minute", 60000, 55000, false, false},
    };
    for (const Case& c : cases) {
        AirSea s;
        SimPlatform* host = s.Add(1, s.carrier, 0, 0);
        SimPlatform* head = s.Add(11, s.jet, 0, -c.headRange);
        SimPlatform* own = s.Add(12, s.jet, 0, -c.ownRange);
        s.run.Start();
        s.run.RunTo(1.0);
        own->Motion()->fuel = c.fuelled ? own->Motion()->fuelCapacity : 0.0;
        // The one meant to be at the head asks first, as the queue keeps the order of asking until
        // an Update moves someone.
        for (SimPlatform* a : {head, own}) {
            a->AttachToHost(host);
            a->ReleaseOrderLinks();
        }
        Airstrip& strip = *host->airstrips[0];
        ASSERT_EQ(strip.entries.size(), 2u) << c.what;
        ASSERT_EQ(strip.entries[0]->aircraft, head) << c.what;
        strip.Update(0.0);
        EXPECT_EQ(strip.entries[0]->aircraft, c.jumps ? own : head) << c.what;
    }
}

// A doctrine's "Land": home from wherever the aircraft is.
TEST(AirRecovery, TheDoctrineWordLandSendsAnAircraftHome)
{
    namespace fs = std::filesystem;
    struct Case {
        const char* what;
        bool airborne, hosted;
    } const cases[] = {
        {"in the air: into the host's pattern", true, true},
        {"queued on deck: marked to come back aboard", false, true},
        {"no host: nothing to go home to", true, false},
    };
    // The process id in the folder's name keeps two runs of the tests on one machine from writing
    // to the same folder.
    const fs::path root = fs::temp_directory_path() / ("velmora_land_" + std::to_string(::getpid()));
    fs::create_directories(root / "Doctrine");
    // The stream is a temporary, so the file is written and closed at the end of this statement,
    // before a script can read it.
    std::ofstream(root / "Doctrine" / "home.txt") << "Land\n";
    for (const Case& c : cases) {
        AirSea s;
        s.engine.World().databaseFolder = root.string();
        SimPlatform* host = s.Add(1, s.carrier, 0, 0);
        // One jet starts 20 km out with no host, the other in the hangar. The case without a host
        // is the airborne one that skips AttachToHost below.
        SimPlatform* a = c.airborne ? s.Add(11, s.jet, 20000, 0) : s.Add(11, s.jet, 0, 0, 1);
        s.run.Start();
        s.run.RunTo(1.0);
        if (c.airborne && c.hosted)
            a->AttachToHost(host);
        if (!c.airborne) {
            host->LaunchAircraft(a, nullptr);
            ASSERT_EQ(a->missionOrders.Count(), 1) << c.what << ": queued";
        }
        // The script runs as it is constructed, so its effect can be checked on the next line
        // without moving the clock.
        DoctrineScript run(*a, "home", nullptr);
        Airstrip& strip = *host->airstrips[0];
        if (!c.hosted) {
            EXPECT_TRUE(strip.entries.empty()) << c.what;
            EXPECT_EQ(a->missionOrders.Count(), 0) << c.what;
            continue;
        }
        ASSERT_EQ(strip.entries.size(), 1u) << c.what;
        EXPECT_TRUE(strip.entries[0]->entryFlags & AirstripEntry::kRecovering) << c.what;
        ASSERT_EQ(a->missionOrders.Count(), 1) << c.what;
        if (c.airborne) {
            EXPECT_EQ(a->missionOrders.First()->firstValue, 8) << c.what << ": the marshal point first";
        }
    }
    fs::remove_all(root);
}

// An aircraft whose fuel would no longer carry it home with a tenth of its tank to spare drops its
// orders and asks its carrier for recovery: it flies the marshal point, not on into the sea.
TEST(AirRecovery, AnAircraftShortOfFuelForHomeAsksItsCarrierForRecovery)
{
    struct Case {
        const char* what;
        double fuelShare;
        bool recovers;
    } const cases[] = {
        {"a full tank flies on", 1.0, false},
        {"a tank at 5 percent turns for home", 0.05, true},
    };
    for (const Case& c : cases) {
        AirSea s;
        SimPlatform* host = s.Add(1, s.carrier, 0, 0);
        SimPlatform* a = s.Add(11, s.jet, 30000, 0);
        s.run.Start();
        s.run.RunTo(1.0);
        a->AttachToHost(host);
        // Stands for whatever the jet was doing. It goes into the user's orders, so the check
        // shows that even those are given up when fuel runs short.
        auto* route = new OrderRecord(a);
        a->userOrders.Append(route);
        PlatformMotion& m = *a->Motion();
        m.orderedSpeed = 300;
        m.fuel = m.fuelCapacity * c.fuelShare;
        // The check for the way home is part of burning fuel, so one call for one second is enough
        // and no update of the platform is needed.
        m.BurnFuel(1.0);
        const Airstrip& strip = *host->airstrips[0];
        // A dropped order is marked dead and not freed at once, which is why route can still be
        // read here.
        EXPECT_EQ((route->flags & OrderRecord::kDead) != 0, c.recovers) << c.what;
        ASSERT_EQ(strip.entries.size(), c.recovers ? 1u : 0u) << c.what;
        if (!c.recovers)
            continue;
        EXPECT_TRUE(strip.entries[0]->entryFlags & AirstripEntry::kRecovering) << c.what;
        ASSERT_EQ(a->missionOrders.Count(), 1) << c.what;
        EXPECT_EQ(a->missionOrders.First()->firstValue, 8) << c.what << ": the marshal point first";
    }
}

// A computer's aircraft whose every mount is spent goes home at its next update; one with a
// weapon left, a jammer aboard, or of the game's side stays out. The pass that fired the last
// weapon leaves the mount's assignment mark behind with no pass to come: it does not hold the
// aircraft out.
TEST(AirRecovery, AComputersAircraftWithEveryMountSpentGoesHome)
{
    // The cases change one condition at a time from the second, where the jet goes home: the side,
    // the jammer, or the mark left on the mount. The mark is the one that must make no difference.
    struct Case {
        const char* what;
        bool spent, computer, jammer, markLeft;
        bool recovers;
    } const cases[] = {
        {"weapons left", false, true, false, false, false},
        {"every mount spent", true, true, false, false, true},
        {"spent, the last pass's mark left", true, true, false, true, true},
        {"spent, but the game's side", true, false, false, false, false},
        {"spent, but a jammer carrier", true, true, true, false, false},
    };
    for (const Case& c : cases) {
        AirSea s;
        s.db.ObjectOf(s.jet)->launchers[0] = s.rack;
        SimPlatform* host = s.Add(1, s.carrier, 0, 0);
        SimPlatform* a = s.Add(11, s.jet, 30000, 0);
        ASSERT_EQ(a->mounts.size(), 1u) << c.what;
        s.engine.World().Side(0)->computerPlayer = c.computer ? 1 : 0;
        s.run.Start();
        s.run.RunTo(1.0);
        a->AttachToHost(host);
        WeaponMount& mount = *a->mounts[0];
        if (c.spent) {
            // No shot is fired here, so what firing leaves behind is written by hand: the counts
            // at zero and the mount's own empty mark. Both are set, as they would agree after the
            // last weapon.
            for (MagazineEntry& e : mount.entries)
                e.count = 0;
            mount.mountFlags |= WeaponMount::kEmpty;
        }
        if (c.markLeft)
            mount.mountFlags |= WeaponMount::kHadAssignment;
        if (c.jammer)
            a->flags |= SimPlatform::kJammerCarrier;
        // Long enough for the jet's next update, where the decision is made; nothing is expected
        // to happen in the setup itself.
        s.run.RunTo(20.0);
        EXPECT_EQ(host->airstrips[0]->entries.size(), c.recovers ? 1u : 0u) << c.what;
    }
}

// The offers of one step: a closing offer marks its target's group, and a computer's aircraft
// with no weapon against any group it closes on goes home unless it relays ("Comms"); an attack
// with a chosen weapon on a track of no known platform hands the weapon to a mount.
TEST(AirRecovery, AnAircraftClosingOnAGroupItHasNoWeaponForGoesHome)
{
    struct Case {
        const char* what;
        int32_t action, group, weaponsAgainstGroup, comms;
        bool recovers;
    } const cases[] = {
        {"closing on ships with a weapon for them", Tactic::kActionClose, 1, 2, 0, false},
        {"closing on ships with none", Tactic::kActionClose, 1, 0, 0, true},
        {"closing on ships with none, but a relay", Tactic::kActionClose, 1, 0, 1, false},
        {"a group that is no target group marks nothing", Tactic::kActionClose, 9, 0, 0, false},
        {"steering offers mark nothing", Tactic::kActionSteer, 1, 0, 0, false},
    };
    for (const Case& c : cases) {
        AirSea s;
        SimPlatform* host = s.Add(1, s.carrier, 0, 0);
        SimPlatform* a = s.Add(11, s.jet, 30000, 0);
        SimPlatform* ship = s.Add(2, s.frigate, 30000, 20000);
        s.run.Start();
        s.run.RunTo(1.0);
        a->AttachToHost(host);
        auto* track = new Track(ship, s.engine.World().now);
        track->targetGroup = c.group;
        // The count is set for group 1 alone, the group of the ships. In the case with group 9 it
        // is zero too, and the jet still stays out, because a group out of range marks nothing to
        // be compared with it.
        a->weaponCount[1] = c.weaponsAgainstGroup;
        // The weight at index 5 is the one the doctrine calls "Comms". Anything above zero makes
        // the jet a relay, which is worth keeping out even with no weapon to use.
        a->groupWeights[5] = static_cast<uint8_t>(c.comms);
        auto* offer = new Tactic(75, "probe");
        offer->Activate(a, track, 0);
        // Set after Activate, which ties the offer to the jet and the track. The list then gets
        // the offer, and RunTacticList takes one step over it with the clock standing still.
        offer->action = c.action;
        a->tacticList.Append(offer);
        a->RunTacticList();
        EXPECT_EQ(host->airstrips[0]->entries.size(), c.recovers ? 1u : 0u) << c.what;
    }
    AirSea s;
    s.db.ObjectOf(s.jet)->launchers[0] = s.rack;
    SimPlatform* a = s.Add(11, s.jet, 30000, 0);
    s.run.Start();
    s.run.RunTo(1.0);
    // A track without a platform has nothing to take its position from, so x and y are filled in
    // by hand, 6 km from the jet. The attack must work from the track alone.
    Track* unknown = new Track(nullptr, s.engine.World().now);
    unknown->x = 30000;
    unknown->y = 6000;
    ASSERT_TRUE(a->AddTargetTrack(unknown));
    auto* attack = new Tactic(75, "probe");
    attack->Activate(a, unknown, 1);
    attack->action = Tactic::kActionEngage;
    // For an engagement this field holds the chosen weapon's index and not a course.
    attack->courseValue = s.dart;
    a->tacticList.Append(attack);
    a->RunTacticList();
    ASSERT_EQ(a->mounts.size(), 1u);
    const auto& stores = a->mounts[0]->stores;
    EXPECT_TRUE(std::any_of(stores.begin(), stores.end(), [&](const auto& st) {
        return st->state == WeaponStore::kAssigned && st->target == unknown;
    })) << "the chosen weapon goes to the mount against the track";
}

// A host's doctrine sends aircraft aboard to launch for a role: "LaunchWithLoadout".
TEST(AirReadiness, TheDoctrineWordLaunchWithLoadoutRaisesAircraftOfTheCategoryWithAWeightForTheRole)
{
    namespace fs = std::filesystem;
    // Three jets are aboard and two have a weight for the role, so asking for five raises two and
    // asking for one raises one. "strike" and "Strike" both work, so the role's name is compared
    // without regard to case.
    struct Case {
        const char* what;
        const char* text;
        int raised;
    } const cases[] = {
        {"strike, up to five: the two with a weight", "LaunchWithLoadout 3 \"strike\" 5", 2},
        {"strike, one", "LaunchWithLoadout 3 \"Strike\" 1", 1},
        {"a role nobody knows", "LaunchWithLoadout 3 \"Patrol\" 5", 0},
        {"helicopters: none aboard", "LaunchWithLoadout 4 \"strike\" 5", 0},
        {"no count", "LaunchWithLoadout 3 \"strike\" 0", 0},
    };
    const fs::path root = fs::temp_directory_path() / ("velmora_loadout_" + std::to_string(::getpid()));
    fs::create_directories(root / "Doctrine");
    for (const Case& c : cases) {
        // Opening the file again empties it, so each case runs its own single line and nothing of
        // the one before.
        std::ofstream(root / "Doctrine" / "deck.txt") << c.text << "\n";
        AirSea s;
        s.engine.World().databaseFolder = root.string();
        SimPlatform* host = s.Add(1, s.carrier, 0, 0);
        std::vector<SimPlatform*> jets;
        for (int i = 0; i < 3; ++i)
            jets.push_back(s.Add(11 + i, s.jet, 0, 0, 1));
        s.run.Start();
        s.run.RunTo(10.0);
        // Index 3 is the strike role, the same number the raised jets must show as their mission
        // role. The third jet gets no weight and must stay where it is in each case.
        for (int i = 0; i < 3; ++i)
            jets[static_cast<size_t>(i)]->groupWeights[3] = i < 2 ? 1 : 0;
        DoctrineScript run(*host, "deck", nullptr);
        int raised = 0;
        for (SimPlatform* j : jets)
            if (j->alertRecord->alertState == AlertRecord::kLaunch) {
                ++raised;
                EXPECT_EQ(j->missionRole, 3) << c.what;
            }
        EXPECT_EQ(raised, c.raised) << c.what;
        EXPECT_NE(jets[2]->alertRecord->alertState, AlertRecord::kLaunch) << c.what << ": no weight for the role";
    }
    fs::remove_all(root);
}

// ---------------------------------------------------------------------------------------------
// Stations

namespace {

// The first live order of the platform's route.
OrderRecord* FirstLiveRoute(SimPlatform& p)
{
    // Dead orders stay in the route until the platform's next update, so they have to be passed
    // over here. The search moves the route's own cursor: do not call it inside another walk over
    // the same route.
    p.route.Rewind();
    while (OrderRecord* o = p.route.Next())
        if (!(o->flags & OrderRecord::kDead))
            return o;
    return nullptr;
}

void TurnOnRefills(AirSea& s)
{
    // Starts from the default settings and changes the one that matters, so the other settings are
    // those the tests would have without it.
    MsgIni m = MakeIni(0);
    m.settings.replenishStations = 1;
    WriteEngineMsg(*s.engine.ToEngineQueue(), m);
    DispatchToEngineMessages(s.engine);
}

} // namespace

TEST(AirStation, AJetSentWithoutARouteFliesItsCarriersPatrolStation)
{
    // With x to the east and y to the north the offset is 36,576 m times the sine and cosine of
    // heading + 45. At heading 0 both are 25,863 m; at 330 the sum of 375 wraps to 15, which gives
    // about 9,467 and 35,330 m.
    struct Case {
        double heading;
        double x, y; // the station from the carrier: 20 nm at heading + 45, 10,000 ft up
    } const cases[] = {
        {0, 36576 * std::sqrt(0.5), 36576 * std::sqrt(0.5)},
        {330, 36576 * 0.25881904510252074, 36576 * 0.96592582628906831}, // 375 wraps to 15
    };
    for (const Case& c : cases) {
        AirSea s;
        SimPlatform* host = s.Add(1, s.carrier, 100000, 100000);
        // Gives the carrier its heading by setting its motion anew. It has to be done before the
        // jet launches, as the station is laid out from the heading the carrier has when the
        // station is made.
        host->Motion()->InitMotion(100000, 100000, 0, c.heading, 0, 0);
        SimPlatform* a = s.Add(11, s.jet, 0, 0, 1, 10);
        s.run.Start();
        s.run.RunTo(120.0);
        ASSERT_FALSE(a->flags & SimPlatform::kCarried) << c.heading;
        FlightRecord* cap = OwnFlightRecord(*host);
        ASSERT_TRUE(cap) << c.heading;
        EXPECT_NEAR(cap->offsetX, c.x, 0.01) << c.heading; // the engine's whole-degree table
        EXPECT_NEAR(cap->offsetY, c.y, 0.01) << c.heading;
        EXPECT_EQ(cap->offsetZ, 3048.0) << c.heading;
        ASSERT_EQ(cap->members, std::vector<SimPlatform*>{a}) << c.heading;
        OrderRecord* o = FirstLiveRoute(*a);
        ASSERT_TRUE(o) << c.heading;
        EXPECT_EQ(o->kind, 4) << c.heading;
        // The order's point is an offset from the carrier and not a place on the map, so the
        // station moves along with it and the order needs no change as the carrier steams on.
        EXPECT_TRUE(o->flags & OrderRecord::kRelativeToGuide) << c.heading;
        EXPECT_EQ(o->guide, host) << c.heading;
        EXPECT_EQ(o->target, cap) << c.heading;
        EXPECT_EQ(o->Z(), 3048.0) << c.heading;
        // It flies out there: after ten minutes well on its way and at the station's height.
        s.run.RunTo(720.0);
        MotionState j, h;
        a->GetState(j);
        host->GetState(h);
        // The station is 36.6 km away and the jet had ten minutes, so 25 km shows it is going
        // there without demanding that it has settled.
        EXPECT_GT(Range2D(j.x - h.x, j.y - h.y), 25000.0) << c.heading;
        EXPECT_NEAR(j.z, 3048.0, 50.0) << c.heading;
    }
}

TEST(AirStation, MembersStackByPlaceHelicoptersFrom300FeetIn50FootStepsJetsIn75FootSteps)
{
    // A helicopter's height comes from its place alone, 91.44 m plus 15.24 m for each place, and
    // the station's 2000 m does not count. A jet adds 22.86 m for each place to the station's
    // height.
    struct Case {
        const char* what;
        bool helo;
        double heights[3];
    } const cases[] = {
        {"helicopters", true, {91.44, 106.68, 121.92}},
        {"jets above the station's 2000 m", false, {2000, 2022.86, 2045.72}},
    };
    for (const Case& c : cases) {
        AirSea s;
        SimPlatform* leader = s.Add(1, s.frigate, 0, 0);
        std::vector<SimPlatform*> members;
        for (int i = 0; i < 3; ++i)
            members.push_back(s.Add(11 + i, c.helo ? s.helo : s.jet, 1000.0 * i, 5000));
        FlightRecord* r = FlightRecord::Create(*leader, false);
        r->offsetX = 3000;
        r->offsetY = -2000;
        r->offsetZ = 2000;
        for (SimPlatform* m : members)
            r->AddMember(m->entityIndex, m);
        for (int i = 0; i < 3; ++i) {
            OrderRecord* o = FirstLiveRoute(*members[static_cast<size_t>(i)]);
            ASSERT_TRUE(o) << c.what << " " << i;
            EXPECT_NEAR(o->Z(), c.heights[i], 1e-9) << c.what << " " << i;
            EXPECT_EQ(o->X(), 3000.0) << c.what;
            EXPECT_EQ(o->Y(), -2000.0) << c.what;
            int live = 0;
            members[static_cast<size_t>(i)]->route.Rewind();
            while (OrderRecord* x = members[static_cast<size_t>(i)]->route.Next())
                live += !(x->flags & OrderRecord::kDead);
            // The first member's order was made anew each time another joined, three times in all,
            // yet one live order remains. A second one would send the aircraft to an old height.
            EXPECT_EQ(live, 1) << c.what << " " << i << ": each rebuild replaces the station order";
        }
    }
}

TEST(AirStation, AnEmptiedPlaceIsRefilledFromTheDeckOnlyWithReplenishStations)
{
    for (bool refill : {false, true}) {
        AirSea s;
        if (refill)
            TurnOnRefills(s);
        SimPlatform* host = s.Add(1, s.carrier, 0, 0);
        SimPlatform* first = s.Add(11, s.jet, 0, 0, 1, 10);
        SimPlatform* spare = s.Add(12, s.jet, 0, 0, 1);
        s.run.Start();
        s.run.RunTo(150.0);
        FlightRecord* cap = OwnFlightRecord(*host);
        ASSERT_TRUE(cap);
        ASSERT_EQ(cap->members, std::vector<SimPlatform*>{first}) << refill;
        // The spare is ready all along, so its staying aboard shows that a refill waits for an
        // empty place, whether refills are on or not.
        ASSERT_TRUE(s.Matching("AirLaunch id=12").empty()) << refill << ": a full station launches nothing";
        first->ReleaseOrderLinks(); // home: its place empties and keeps its type
        // The place is emptied, not removed: the list keeps its length with a null in it, and the
        // type beside it tells the refill what kind of aircraft to send. Code that walks members
        // has to expect nulls.
        EXPECT_EQ(cap->members, std::vector<SimPlatform*>{nullptr}) << refill;
        EXPECT_EQ(cap->memberTypes, std::vector<int32_t>{s.jet}) << refill;
        s.run.RunTo(600.0);
        EXPECT_EQ(s.Matching("AirLaunch id=12").size(), refill ? 1u : 0u) << refill;
        EXPECT_EQ(cap->members, std::vector<SimPlatform*>{refill ? spare : nullptr}) << refill;
        EXPECT_EQ(host->embarked.Contains(spare), !refill) << refill;
    }
}

TEST(AirStation, AMemberThatGoesLeavesItsPlaceAndALeaderThatGoesEndsItsStationOrders)
{
    AirSea s;
    SimPlatform* leader = s.Add(1, s.frigate, 0, 0);
    SimPlatform* a = s.Add(11, s.jet, 0, 5000);
    SimPlatform* b = s.Add(12, s.jet, 0, 6000);
    FlightRecord* r = FlightRecord::Create(*leader, false);
    r->offsetX = 1000;
    r->offsetY = 1000;
    r->offsetZ = 2000;
    r->AddMember(a->entityIndex, a);
    r->AddMember(b->entityIndex, b);
    s.engine.World().DeletePlatform(a);
    // The second jet keeps its place in the list and does not move up, so its height in the stack
    // does not change because another was lost.
    EXPECT_EQ(r->members, (std::vector<SimPlatform*>{nullptr, b}));
    EXPECT_EQ(r->memberTypes, (std::vector<int32_t>{s.jet, s.jet})) << "the type stays for a refill";
    OrderRecord* o = FirstLiveRoute(*b);
    ASSERT_TRUE(o);
    EXPECT_EQ(o->guide, leader);
    s.engine.World().DeletePlatform(leader);
    EXPECT_EQ(FirstLiveRoute(*b), nullptr) << "no order follows a leader that has gone";
    s.run.Start();
    // Lets the jet's updates run after its leader is gone, where an order still naming the old
    // guide would be followed.
    s.run.RunTo(30.0);
    EXPECT_TRUE(s.InWorld(b));
}

TEST(AirStation, EachJoinGivesEveryMemberOneLiveStationOrderAndLeavesOnlyTheOneItReplaced)
{
    // Each join rebuilds every member's order: a route that kept the orders it replaced made a
    // full station's joins cubic.
    AirSea s;
    SimPlatform* leader = s.Add(1, s.frigate, 0, 0);
    FlightRecord* r = FlightRecord::Create(*leader, false);
    r->offsetZ = 1000;
    std::vector<SimPlatform*> jets;
    for (int i = 0; i < 40; ++i) {
        jets.push_back(s.Add(100 + i, s.jet, 1000.0 * i, 5000));
        r->AddMember(jets.back()->entityIndex, jets.back());
    }
    for (size_t i = 0; i < jets.size(); ++i) {
        // The clock has not started, so no update has cleared the routes yet. Even after 40 joins
        // a route holds at most two orders, as each new one clears away the dead one before it.
        EXPECT_LE(jets[i]->route.Count(), 2) << "the live order and the one the last join replaced " << i;
        OrderRecord* o = FirstLiveRoute(*jets[i]);
        ASSERT_TRUE(o) << i;
        EXPECT_EQ(o->guide, leader) << i;
        // The last of the forty, at index 39, stands at 1000 + 22.86 * 39 = 1891.54 m.
        EXPECT_DOUBLE_EQ(o->Z(), 1000 + 22.86 * static_cast<double>(i)) << "its place's height " << i;
    }
    s.run.Start();
    s.run.RunTo(20.0);
    for (SimPlatform* jet : jets) {
        EXPECT_EQ(jet->route.Count(), 1) << "its update took the dead one off";
        EXPECT_NE(FirstLiveRoute(*jet), nullptr) << "still on station";
    }
}

TEST(AirStation, AFlightOfTwoTakesItsStationBesideItsOwnerTheSecondFollowingTheFirst)
{
    struct Case {
        const char* what;
        int32_t owner;
        double heightFeet, height;
        bool second;
    } const cases[] = {
        {"two at the default 5000 ft", 1, 0, 1524.0, true},
        {"one at 10,000 ft", 1, 10000, 3048.0, false},
        {"an owner that does not exist", 9, 0, 0, true},
    };
    for (const Case& c : cases) {
        AirSea s;
        SimPlatform* owner = s.Add(1, s.frigate, 10000, 20000);
        owner->SetSide(2);
        MsgAddPlatformPart m{};
        m.header.id = c.owner;
        m.x = 15000;
        m.y = 25000;
        // A height of 0 is taken as not given and becomes 5000 ft, or 1524 m; the second case
        // shows that a given height is kept.
        m.heightFeet = c.heightFeet;
        m.firstEntityIndex = s.jet;
        m.secondEntityIndex = c.second ? s.jet : -1;
        m.firstRole = 3;
        m.secondRole = 1;
        // Counted before the call, so the case with the unknown owner can show that nothing was
        // created and left behind.
        const int before = s.engine.World().platforms.Count();
        FlightRecord* r = AddFlight(s.engine.World(), m);
        if (c.owner != 1) {
            EXPECT_FALSE(r) << c.what;
            EXPECT_EQ(s.engine.World().platforms.Count(), before) << c.what;
            continue;
        }
        ASSERT_TRUE(r) << c.what;
        EXPECT_EQ(FlightRecordsOf(*owner).back(), r) << c.what;
        // The station is kept as an offset from the owner: 15,000 - 10,000 and 25,000 - 20,000
        // give 5000 m each way.
        EXPECT_EQ(r->offsetX, 5000.0) << c.what;
        EXPECT_EQ(r->offsetY, 5000.0) << c.what;
        EXPECT_NEAR(r->offsetZ, c.height, 1e-9) << c.what;
        ASSERT_EQ(r->members.size(), c.second ? 2u : 1u) << c.what;
        for (size_t i = 0; i < r->members.size(); ++i) {
            SimPlatform* a = r->members[i];
            ASSERT_TRUE(a) << c.what;
            EXPECT_TRUE(s.InWorld(a)) << c.what;
            EXPECT_EQ(a->host, owner) << c.what;
            EXPECT_EQ(a->side, 2) << c.what;
            EXPECT_EQ(a->missionRole, i == 0 ? 3 : 1) << c.what;
            MotionState st;
            a->GetState(st);
            const double k = static_cast<double>(i);
            // The two are created 100 m apart in x and y and 10 m in height, so they do not start
            // in one spot. Their station orders are 22.86 m apart, so the second climbs to its
            // place afterwards.
            EXPECT_NEAR(st.x, 15000 + 100 * k, 1e-6) << c.what;
            EXPECT_NEAR(st.y, 25000 + 100 * k, 1e-6) << c.what;
            EXPECT_NEAR(st.z, c.height + 10 * k, 1e-6) << c.what;
            OrderRecord* o = FirstLiveRoute(*a);
            ASSERT_TRUE(o) << c.what;
            EXPECT_NEAR(o->Z(), c.height + 22.86 * k, 1e-9) << c.what;
            EXPECT_EQ(o->guide, owner) << c.what;
        }
        if (c.second) {
            EXPECT_EQ(r->members[1]->formationGuide, r->members[0]->engineId) << c.what;
        }
        s.run.Start();
        s.run.RunTo(60.0);
        int announced = 0;
        for (const auto& rec : s.records) {
            MsgPlatformInfo info;
            if (EngineMsgTypeOf(rec.data(), rec.size()) != kMsgPlatformInfo ||
                !DecodeEngineMsg(rec.data(), rec.size(), info))
                continue;
            for (SimPlatform* a : r->members)
                announced += info.header.id == a->engineId;
        }
        // Each aircraft must be announced to the game exactly once: none would leave the game
        // unaware of it, and a repeat would raise the count above the number of members.
        EXPECT_EQ(announced, static_cast<int>(r->members.size())) << c.what;
    }
}

// The game asks for a flight with message 18; the engine's handler makes it.
TEST(AirStation, TheGamesFlightMessageMakesTheFlight)
{
    AirSea s;
    SimPlatform* owner = s.Add(1, s.frigate, 10000, 20000);
    owner->SetSide(2);
    MsgAddPlatformPart m{};
    m.header.id = 1;
    m.x = 15000;
    m.y = 25000;
    m.firstEntityIndex = s.jet;
    m.secondEntityIndex = s.jet;
    const size_t records = FlightRecordsOf(*owner).size();
    const int platforms = s.engine.World().platforms.Count();
    HandleAddPlatformPart(s.engine, m);
    ASSERT_EQ(FlightRecordsOf(*owner).size(), records + 1);
    EXPECT_EQ(FlightRecordsOf(*owner).back()->members.size(), 2u);
    // Both aircraft are in the world as soon as the handler returns, with no step of the engine in
    // between.
    EXPECT_EQ(s.engine.World().platforms.Count(), platforms + 2);
}

TEST(AirStation, AStationRecordSavesFieldByFieldAndRefusesWhatNoSaveHolds)
{
    AirSea s;
    SimPlatform* leader = s.Add(1, s.frigate, 0, 0);
    SimPlatform* a = s.Add(11, s.jet, 0, 5000);
    SimPlatform* b = s.Add(12, s.helo, 0, 6000);
    FlightRecord* r = FlightRecord::Create(*leader, false);
    r->offsetX = 100;
    r->offsetY = 200;
    r->offsetZ = 300;
    r->AddMember(a->entityIndex, a);
    r->AddMember(b->entityIndex, b);
    // Leaves a null with its type in the second place, so the record saved below has one filled
    // and one empty place and both ways of writing a place are covered.
    b->ReleaseOrderLinks(); // an empty place of a helicopter's type
    ASSERT_EQ(r->members, (std::vector<SimPlatform*>{a, nullptr}));
    RecordingStream out;
    ASSERT_TRUE(r->Save(out, 0x55));
    const std::vector<uint8_t> good = out.bytes;

    FlightRecord* back = FlightRecord::Create(*leader, false);
    MemorySaveStream in(good.data(), good.size());
    // The record names its members by id, so Restore needs the world to find them. It also takes
    // over the saved record's id.
    ASSERT_TRUE(back->Restore(in, 0x55, s.engine.World()));
    EXPECT_EQ(back->recordId, r->recordId);
    EXPECT_EQ(back->offsetX, 100.0);
    EXPECT_EQ(back->offsetY, 200.0);
    EXPECT_EQ(back->offsetZ, 300.0);
    EXPECT_EQ(back->members, r->members);
    EXPECT_EQ(back->memberTypes, r->memberTypes);
    EXPECT_TRUE(back->IsLinked(a));

    // Each entry spoils one part of a good record or cuts it short. The offsets are fixed by the
    // order in which the fields are saved, so a new field means working them out again.
    struct Damage {
        const char* what;
        size_t offset; // byte changed, or the length kept when cut
        uint8_t value;
        bool cut;
    } const damages[] = {
        {"another kind of record", 0, 12, false},
        {"a station that is not a number", 15, 0xFF, false}, // offsetX's top bytes: NaN
        {"a place count past the bound", 41, 0x7F, false},
        {"a member nobody knows", 47, 0x77, false},
        {"another tag", good.size() - 1, 0x01, false},
        {"cut inside the places", 50, 0, true},
        {"cut inside the head", 10, 0, true},
    };
    for (const Damage& d : damages) {
        std::vector<uint8_t> bytes = good;
        if (d.cut)
            bytes.resize(d.offset);
        else {
            ASSERT_LT(d.offset, bytes.size()) << d.what;
            bytes[d.offset] = d.value;
            // The exponent of a double lies across its two top bytes, so changing byte 15 alone
            // would leave an odd but finite number. Byte 14 has to change with it.
            if (d.offset == 15)
                bytes[14] = 0xFF;
        }
        FlightRecord* fresh = FlightRecord::Create(*leader, false);
        MemorySaveStream damaged(bytes.data(), bytes.size());
        EXPECT_FALSE(fresh->Restore(damaged, 0x55, s.engine.World())) << d.what;
        // A refused record leaves no member behind, even where the damage lies after the places,
        // as with the wrong tag. Places filled while reading would show up here.
        EXPECT_EQ(fresh->FilledPlaces(), 0) << d.what;
    }
}

// A station's record read back leaves its members flying as they were: the second jet of a
// flight still follows the first.
TEST(AirStation, ARestoredStationRecordLeavesItsMembersFormationAlone)
{
    AirSea s;
    SimPlatform* owner = s.Add(1, s.frigate, 10000, 20000);
    MsgAddPlatformPart m{};
    m.header.id = 1;
    m.x = 15000;
    m.y = 25000;
    m.firstEntityIndex = s.jet;
    m.secondEntityIndex = s.jet;
    FlightRecord* r = AddFlight(s.engine.World(), m);
    ASSERT_TRUE(r);
    ASSERT_EQ(r->members.size(), 2u);
    SimPlatform* first = r->members[0];
    SimPlatform* second = r->members[1];
    ASSERT_EQ(second->formationGuide, first->engineId);
    RecordingStream out;
    ASSERT_TRUE(r->Save(out, 0x55));

    FlightRecord* back = FlightRecord::Create(*owner, false);
    MemorySaveStream in(out.bytes.data(), out.bytes.size());
    ASSERT_TRUE(back->Restore(in, 0x55, s.engine.World()));
    EXPECT_EQ(back->members, r->members);
    // AddMember gives station orders to all members anew, but a restored platform already has its
    // orders and formation from its own record. Restore must therefore fill the places without
    // touching the aircraft, or the second jet would stop following the first.
    EXPECT_EQ(second->formationGuide, first->engineId);
}

} // namespace
