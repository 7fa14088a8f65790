// Doctrine scripts: finding their files, the runs and their event masks, variables and their
// save, and the doctrine words over a small world.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

#include "engine/core/DoctrineInterpreter.h"
#include "engine/core/DoctrineScript.h"
#include "engine/core/EngineTesting.h"
#include "engine/core/EngineUtilities.h"
#include "engine/core/GameDatabaseBuilder.h"
#include "engine/core/GameMessageHandler.h"
#include "engine/core/OrderRecord.h"
#include "engine/core/PlatformMessages.h"
#include "engine/core/SimEngine.h"
#include "engine/core/SimWorld.h"
#include "engine/platforms/PlatformEvents.h"
#include "engine/platforms/PlatformMotion.h"
#include "engine/platforms/Track.h"
#include "engine/platforms/TrackEngagement.h"
#include "engine/platforms/UserCommand.h"
#include "platform/DebugSink.h"
#include "simshared/NavMath.h"
#include "simshared/motion/MemorySaveStream.h"

namespace fs = std::filesystem;

namespace {

// A small world for one test: a temporary database folder, four entity kinds, and an engine that
// has already handled its start messages. Each test or case makes its own, since requests, tracks,
// scripts and the clock stay behind on the engine and its platforms.
struct Fixture {
    Fixture()
    {
        // The process id in the folder's name keeps test processes running side by side apart; the
        // removal clears what an earlier process with the same id may have left.
        root = fs::temp_directory_path() / ("velmora_doctrine_" + std::to_string(::getpid()));
        fs::remove_all(root);
        // The folder is spelt in mixed capitals on purpose to the lookup: doctrines load from it
        // just as they do from one named "Doctrine", so every test that runs a script also depends
        // on the folder being found in any case.
        fs::create_directories(root / "DocTrine");
        sub = db.AddSubmarine("Varg");
        ship = db.AddFrigate("Kestrel");
        helo = db.AddEntity("Osprey", db.AddObject("HELO1", kCategoryHelo, kTypeHelo));
        decoy = db.AddEntity("Flare", db.AddObject("Flare", kCategoryUnknown, kTypeCountermeasure));
        // Both messages are queued first and one dispatch then handles them, so the engine is
        // initialised and has the database before a test makes its first platform.
        WriteEngineMsg(*engine.ToEngineQueue(), MakeIni(1));
        WriteEngineMsg(*engine.ToEngineQueue(), db.Addresses());
        DispatchToEngineMessages(engine);
        engine.World().databaseFolder = root.string();
    }
    ~Fixture() { fs::remove_all(root); }
    SimPlatform* Make(int16_t entity)
    {
        // The number goes up by one from 1, so no two platforms of a fixture share an engine id.
        // Tests use these ids as keys of observer and engagement records.
        SimPlatform* p = SimPlatform::Create(engine, entity, ++lastId, false);
        // Everything starts at the origin, heading north and at rest, a submarine 50 m down. Tests
        // that need a geometry call InitMotion again.
        p->Motion()->InitMotion(0, 0, entity == sub ? -50 : 0, 0, 0, 0);
        // The fixture owns the platform and the caller gets a borrowed pointer. Dropping an entry
        // from this vector is how tests make a platform go, after which the pointer they hold must
        // not be used.
        platforms.emplace_back(p);
        return p;
    }
    void Write(const std::string& file, const std::string& text) { std::ofstream(root / "DocTrine" / file) << text; }
    // A doctrine of that text for p, run once as the init run.
    std::unique_ptr<DoctrineScript> Doctrine(SimPlatform& p, const std::string& text, Track* track = nullptr)
    {
        // Names run "d1", "d2" and so on, one new file for each call, so a text compiled later
        // can't pick up an earlier doctrine of the same fixture.
        std::string name = std::to_string(++lastFile);
        name.insert(name.begin(), 'd');
        Write(name + ".txt", text);
        // The constructor does the first run itself, so the script's orders have reached p by the
        // time this returns. A caller may therefore drop the result at once: the script is freed,
        // the orders stay on the platform.
        return std::make_unique<DoctrineScript>(p, name, track);
    }
    // A script holds a text as a number, and this turns it back into characters. The answer can be
    // null, so tests check it or compare with EXPECT_STREQ, which takes a null as a mismatch.
    const char* Text(double value) { return engine.World().Doctrine().TextOf(value); }

    fs::path root;
    // Declared ahead of the engine, and so destroyed after it, because the engine is given the
    // addresses of these tables. Changes made to a record here before a platform is created show
    // in that platform.
    GameDatabaseBuilder db;
    SimEngine engine;
    int16_t sub = 0, ship = 0, helo = 0, decoy = 0;
    int lastId = 0, lastFile = 0;
    // Declared last, so destroyed first: the platforms go while the engine and the database they
    // were made from still stand.
    std::vector<std::unique_ptr<SimPlatform>> platforms;
};

// Each text is one assignment, run at creation on a ship without a target. The leading 7 or 4
// shows what a word leaves on the stack: "7 Launch" stays 7 because the word pushes nothing, while
// "7 AIPlayer 9" ends as the 0 the word pushed. The bit words work on whole numbers: 5 !& 2 is 1
// as 101 and 010 share no bit, 5 !& 4 is 0.
TEST(DoctrineWords, ValuesTheyPush)
{
    struct Case {
        const char* text;
        double r;
    } cases[] = {
        {"r = ( 5 & 3 )", 1},
        {"r = ( 5 !& 2 )", 1},
        {"r = ( 5 !& 4 )", 0},
        {"r = ( 7 mod 4 )", 3},
        {"r = ( 5 | 2 )", 7},
        {"r = ( ( 0 - 1 ) & 255 )", 255},
        {"r = ( ( 0 / 0 ) | 6 )", 6}, // a NaN converts as 0
        {"r = ( 1e300 & 1 )", 1},     // huge values saturate
        {"r = tgtrng", 0},
        {"r = tgtbrg", 0},
        {"r = ( 4 + tgtmissileclass \"XYZ\" )", 4},
        {"r = xyrng 3 4", 5},
        {"r = xybrg 0 ( 0 - 10 )", 180},
        {"r = RelativeBearing 350 10", 20},
        {"r = ( 7 Launch \"x\" )", 7},
        {"r = ( 7 CounterMeasure \"x\" )", 7},
        {"r = ( 7 Attack \"NoSuchShip\" )", 7},
        {"r = ( 7 SetEntVar \"Range\" 10 )", 7},
        {"r = ( 7 AIPlayer 9 )", 0},
        {"r = abs ( 0 - 2.5 )", 2.5},
        {"r = ( TRUE + On + off + FALSE )", 2},
    };
    Fixture f;
    SimPlatform* p = f.Make(f.ship);
    // One platform serves all cases, since none of these words is expected to change what a later
    // case reads. Each case still compiles its own doctrine, so r starts afresh.
    for (const Case& c : cases) {
        auto d = f.Doctrine(*p, std::string("var r ") + c.text);
        EXPECT_NEAR(d->GetValue("r"), c.r, 1e-9) << c.text;
    }
}

// The list is checked both ways: the loop finds a listed word that isn't registered, and the count
// finds a registered word that isn't listed. A new doctrine word needs an entry here and a higher
// number in both count checks.
TEST(DoctrineWords, EveryWordIsKnownInAnyCase)
{
    static const char* const names[] = {
        "&", "!&", "|", "mod", "on", "off", "true", "false", "rnd", "abs", "sqrt", "init", "newtrack", "losttrack",
        "engaging", "weaponaway", "weaponclass", "tgtbrg", "tgtrng", "xyrng", "xybrg", "tgtcrs", "tgtspd", "tgtalt",
        "tgtx", "tgty", "tgtID", "tgtclass", "tgtmissileclass", "tgtAOB", "tgtSILOS", "tgtsource", "tgtage",
        "tgtconf", "attackrng", "threatrng", "tgtsrclevel", "RelativeBearing", "owncrs", "ownspd", "ownalt", "ownx",
        "owny", "terrainalt", "peridepth", "maxspd", "loiterspd", "minspd", "maxalt", "minalt", "pitch", "order",
        "assignedtarget", "alliance", "OwnName", "TargetName", "AutoSurfIDAir", "AutoSurfEngageAir", "time",
        "layer", "AIPlayer", "TacticName", "DBCMFlags", "DBTargetFlags", "DBObjectFlags", "DBUser1Flags",
        "DBUser2Flags", "SetCrs", "SetSpd", "SetAlt", "SetAltLayer", "SetPitch", "SetSrcLevel", "SteerAbeam",
        "SteerTo", "SteerOblique", "SteerAway", "SteerEvasive", "SteerXY", "Intercept", "TerminalHome",
        "WakeFollow", "TacticCenter", "Identify", "Attack", "AttackBest", "FireBest", "CounterMeasure", "Drop",
        "Detonate", "TimedDetonateTgt", "Shutdown", "Enable", "PreEnable", "Snake", "Circle", "PassiveEnable",
        "SensorEnable", "Launch", "LaunchWithLoadout", "Land", "Refuel", "SetDoctrine", "SetTactic", "SetPriority",
        "SetPersist", "DebugOut", "DebugValueOut", "SetEntVar", "GetEntVar",
    };
    ASSERT_EQ(std::size(names), 110u);
    DoctrineInterpreter doctrine;
    // A bare interpreter with just the core words, to tell how many of the doctrine interpreter's
    // words come from there and to show that the two sets don't overlap.
    ScriptInterpreter core;
    RegisterCoreScriptWords(core);
    EXPECT_EQ(doctrine.BuiltinCount(), core.BuiltinCount() + 110);
    for (const char* name : names) {
        std::string upper = name, lower = name;
        // The cast to unsigned char is needed because std::toupper is undefined for negative
        // values, which a plain char may hold. Operators such as "!&" have no letters and are
        // looked up unchanged.
        for (char& ch : upper)
            ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        for (char& ch : lower)
            ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        EXPECT_NE(doctrine.FindBuiltin(upper), nullptr) << name;
        EXPECT_NE(doctrine.FindBuiltin(lower), nullptr) << name;
        // A doctrine word must not repeat a core word's name; the sum in the count check above
        // rests on the two sets being separate.
        EXPECT_EQ(core.FindBuiltin(name), nullptr) << name;
    }
}

// Runs one order per case and reads the request it left on the platform. No case has a target, so
// the bearing to it counts as 0: SteerTo asks for 0 and SteerAway for 180.
TEST(DoctrineWords, OrdersReachTheRequests)
{
    enum Request { kCourse, kSpeed, kHeight };
    struct Case {
        const char* text;
        bool submarine;
        Request request;
        // Requests hold whole numbers, and the words get there in different ways: a speed of 12.5
        // is rounded to 13, a course of 359.9 is cut to 359, and 100 feet are 30.48 m, cut to 30.
        int32_t value;
        bool ordered;
    } cases[] = {
        {"SteerAway", false, kCourse, 180, true},
        {"SteerTo", false, kCourse, 0, true},
        {"SetSpd 12.5", false, kSpeed, 13, true},
        {"SetCrs 359.9", false, kCourse, 359, true},
        {"SetCrs ( 0 / 0 )", false, kCourse, 0, false},
        {"SetAlt 100", false, kHeight, 30, true},
        {"SetAlt ( 0 - 300 )", true, kHeight, 0, true}, // -91.44 m, plus draught and 0.5
        {"SteerXY ( 0 - 5 ) 0", false, kCourse, 270, true},
        {"Circle", false, kCourse, 15, true},
        {"SetPriority 300 SetCrs 10", false, kCourse, 10, true},
    };
    for (const Case& c : cases) {
        // A new world for each case, because a request left by one case would still have a
        // priority and pass for an order of the next.
        Fixture f;
        SimPlatform* p = f.Make(c.submarine ? f.sub : f.ship);
        f.engine.World().now = 20;
        // Room to climb and dive, so that the arbitration keeps the height as ordered.
        p->Motion()->ceilingHeight = 1000;
        p->Motion()->floorHeight = -1000;
        auto d = f.Doctrine(*p, c.text);
        const TacticRequest& r = c.request == kCourse ? p->courseRequest : c.request == kSpeed ? p->speedRequest : p->heightRequest;
        // Priority 0 means that no order was taken. "SetPriority 300" still counts as one, since
        // its low byte is 44, whereas a course that is not a number leaves the request empty.
        EXPECT_EQ(r.priority != 0, c.ordered) << c.text;
        if (!c.ordered)
            continue;
        int32_t expected = c.value;
        // Feet go through yards to metres: -300 / 3 * 0.9144 is -91.44. The draught and 0.5 are
        // added before the cast, which cuts towards zero; a draught of 8 would give -82.94 and so
        // -82.
        if (c.submarine)
            expected = static_cast<int32_t>(-300 * (1.0 / 3.0) * 0.9144 + p->Motion()->draught + 0.5);
        EXPECT_EQ(r.value, expected) << c.text;
    }
}

// One script that sets priority and hold time, then gives a bad hold time, then an order. The
// order of the words matters: SetCrs takes the priority and hold time standing when it runs.
TEST(DoctrineWords, PriorityPersistAndNonFiniteArguments)
{
    Fixture f;
    SimPlatform* p = f.Make(f.ship);
    f.engine.World().now = 100;
    auto d = f.Doctrine(*p, "SetPriority 300 SetPersist 5 SetPersist ( 0 / 0 ) SetCrs 45");
    // The priority is kept as a byte: 300 - 256 leaves 44.
    EXPECT_EQ(p->doctrinePriority, 300 & 0xFF);
    // The second SetPersist gets 0 / 0, which is not a number, and is passed over, so the 5 from
    // the first one stands.
    EXPECT_EQ(p->doctrineHoldTime, 5.0);
    EXPECT_EQ(p->courseRequest.priority, 300 & 0xFF);
    // The request lapses at the clock plus the hold time: 100 + 5.
    EXPECT_EQ(p->courseRequest.expiry, 105.0);
}

// A user order decides the name when there is one: command 3 gives ENGAGE even on an attack route,
// and command 0 gives SEARCH for a helicopter but NONE for a ship. Without a user order the first
// order of the route is asked, and it gives TRACK or NONE.
TEST(DoctrineWords, OrderNamesTheFirstUserOrder)
{
    struct Case {
        bool helicopter;
        int32_t command;
        bool withOrder;
        const char* name;
        int32_t routeValue2 = 0;      // the second value of the route's first order
        int32_t routeOrderValue1 = 0; // a point field of that order, which says nothing of attack
    } cases[] = {
        {true, 0, true, "SEARCH"}, {false, 0, true, "NONE"},          {false, 3, true, "ENGAGE"},
        {true, 0, false, "NONE"},  {false, 16, true, "TRANSIT"},      {false, 0, false, "TRACK", 2},
        {false, 0, false, "NONE", 0, 2}, {false, 0, false, "NONE", 1}, {false, 3, true, "ENGAGE", 2},
    };
    for (const Case& c : cases) {
        Fixture f;
        SimPlatform* p = f.Make(c.helicopter ? f.helo : f.ship);
        auto* leg = new OrderRecord(p);
        // Just the value 2 here marks an attack route. A 1 in this place, or a 2 in the similarly
        // named orderValues, must still answer NONE.
        leg->values[1] = c.routeValue2;
        leg->orderValues[1] = c.routeOrderValue1;
        p->route.Append(leg);
        if (c.withOrder) {
            auto* order = new OrderRecord(p);
            order->command = c.command;
            p->AppendOrder(order);
        }
        auto d = f.Doctrine(*p, "var r r = order");
        const char* text = f.Text(d->GetValue("r"));
        ASSERT_NE(text, nullptr);
        EXPECT_STREQ(text, c.name);
    }
}

TEST(DoctrineWords, RefuelFillsToCapacity)
{
    Fixture f;
    SimPlatform* p = f.Make(f.ship);
    p->Motion()->fuelCapacity = 1000;
    p->Motion()->fuel = 100;
    // The argument is a share of the capacity, not of what is missing: 0.25 * 1000 = 250 on top of
    // 100 makes 350.
    auto d = f.Doctrine(*p, "Refuel 0.25");
    EXPECT_EQ(p->Motion()->fuel, 350);
    // Twice the capacity on top of 350 would be 2350, so the tank is filled to 1000 and no
    // further.
    d = f.Doctrine(*p, "Refuel 2");
    EXPECT_EQ(p->Motion()->fuel, 1000);
}

TEST(DoctrineWords, OwnAndTargetValues)
{
    Fixture f;
    SimPlatform* own = f.Make(f.ship);
    SimPlatform* other = f.Make(f.sub);
    other->Motion()->InitMotion(3000, 4000, -50, 0, 0, 0);
    // Declared after the fixture, so the track goes before the platforms it follows.
    Track track(other, 0);
    auto d = f.Doctrine(*own, "var rng var brg var name var id rng = tgtrng brg = tgtbrg name = TargetName "
                              "Identify \"HOSTILE\" id = tgtID",
                       &track);
    // A 3-4-5 triangle in thousands of metres. The range is horizontal: with the 50 m of depth it
    // would be about 5000.25 and fail this tolerance.
    EXPECT_NEAR(d->GetValue("rng"), 5000, 1e-6);
    // x comes first in atan2 because a compass bearing runs clockwise from north, which is +y;
    // here it is about 36.87 degrees.
    EXPECT_NEAR(d->GetValue("brg"), std::atan2(3000, 4000) * 180 / M_PI, 1e-6);
    EXPECT_STREQ(f.Text(d->GetValue("name")), "Varg");
    EXPECT_STREQ(f.Text(d->GetValue("id")), "HOSTILE");
    // Identify changes the track itself, so tgtID, read later in the same run, already answers the
    // new name. HOSTILE is stored as 4.
    EXPECT_EQ(track.identity, 4);
}

// The script copies every event word on each run, so its variables show the events of the latest
// run alone. That is why a bit seen in one run is expected to be 0 after the next.
TEST(DoctrineScript, RunsSeeTheirEventBits)
{
    Fixture f;
    SimPlatform* p = f.Make(f.ship);
    // A track without a platform is enough here, as the script reads event words and nothing of
    // the target.
    Track track(nullptr, 0);
    auto d = f.Doctrine(*p, "var i var n var l var e var w i = init n = newtrack l = losttrack e = engaging w = weaponaway");
    EXPECT_EQ(d->GetValue("i"), 1) << "the creation runs init";
    d->RunNewTrack(*p, &track);
    EXPECT_EQ(d->GetValue("n"), 1);
    EXPECT_EQ(d->GetValue("i"), 0);
    // The result tells whether the run chose a tactic, not whether the script ran: e is set to 1
    // although the answer is false.
    EXPECT_FALSE(d->RunEngaging(*p, &track)) << "no tactic chosen";
    EXPECT_EQ(d->GetValue("e"), 1);
    EXPECT_EQ(d->GetValue("n"), 0);
    d->RunLostTrack(*p, &track);
    EXPECT_EQ(d->GetValue("l"), 1);
    d->RunWeaponAway(*p, &track, p);
    EXPECT_EQ(d->GetValue("w"), 1);
    // An ordinary update run carries no event, so the words all answer 0 and overwrite what the
    // event runs stored.
    d->Evaluate(*p);
    EXPECT_EQ(d->GetValue("w") + d->GetValue("i") + d->GetValue("n"), 0);
    EXPECT_EQ(d->EventMask(), 0u) << "each run restores the mask";
    EXPECT_TRUE(d->RunNewTrack(*p, &track) == false);
    // No file named "Evade" exists in this folder, yet the run answers true: the answer reports
    // the choice, not that the tactic could be loaded.
    auto chooser = f.Doctrine(*p, "SetTactic \"Evade\"");
    EXPECT_TRUE(chooser->RunEngaging(*p, &track));
    EXPECT_FALSE(chooser->RunEngaging(*p, nullptr)) << "no track to apply it to";
}

// A doctrine made only of statements guarded by an event word does nothing in the updates'
// runs, which have no event, so they pass it over; anything else in it keeps it running.
TEST(DoctrineScript, OnlyEventStatementsArePassedOverBetweenEvents)
{
    struct Case {
        const char* text;
        // The cases show what takes a doctrine out of this class: an event word inside a
        // comparison, a statement beside the guarded ones, an else branch, a condition that isn't
        // an event word, a missing endif, and a variable named init, which hides the word. An
        // empty doctrine belongs to the class.
        bool onlyEvents;
        // Creation runs with init set and the update without an event. With the else branch,
        // creation adds 1 and the update 10, which makes 11; so passing such a doctrine over would
        // lose work.
        double afterCreation, afterUpdate; // k
    } cases[] = {
        {"var k if init then { k += 1 } endif if newtrack then { k += 10 } endif", true, 1, 1},
        {"var k if LostTrack then { k += 1 } endif if ENGAGING then { k += 1 } endif "
         "if weaponaway then { k += 1 } endif",
         true, 0, 0},
        {"", true, 0, 0},
        {"var k if ( init == 0 ) then { k += 1 } endif", false, 0, 1},
        {"var k if init then { } endif k += 1", false, 1, 2},
        {"var k if init then { k += 1 } else { k += 10 } endif", false, 1, 11},
        {"var k if true then { k += 1 } endif", false, 1, 2},
        {"var k if init then { k += 1 }", false, 1, 1},
        {"var init var k if init then { k += 1 } endif", false, 0, 0},
    };
    Fixture f;
    SimPlatform* p = f.Make(f.sub);
    for (const Case& c : cases) {
        auto d = f.Doctrine(*p, c.text);
        EXPECT_EQ(d->OnlyAnswersEvents(), c.onlyEvents) << c.text;
        EXPECT_EQ(d->GetValue("k"), c.afterCreation) << c.text;
        d->Evaluate(*p);
        EXPECT_EQ(d->GetValue("k"), c.afterUpdate) << c.text;
    }
    // Such a doctrine still answers its events between the updates it is passed over in.
    Track track(nullptr, 0);
    auto patrol = f.Doctrine(*p, "var Quiet var Evading if init then { Quiet = 5 } endif "
                                 "if newtrack then { Evading = ( Quiet + 10 ) } endif");
    // Asserted first, since otherwise the Evaluate below would not be one that is passed over and
    // the test would show nothing.
    ASSERT_TRUE(patrol->OnlyAnswersEvents());
    patrol->Evaluate(*p);
    patrol->RunNewTrack(*p, &track);
    // Quiet was set to 5 by the init run and is still there when the event comes: 5 + 10.
    EXPECT_EQ(patrol->GetValue("Evading"), 15);
}

// A contact the platform takes on runs its doctrine's new-track event, unless it is one the
// platform sees through (a decoy it is not fooled by).
TEST(DoctrineScript, NewContactRunsTheNewTrackEvent)
{
    struct Case {
        const char* what;
        bool decoy;
        bool withPlatform;
        bool twice;
        double count;
    } cases[] = {
        {"a ship", false, true, false, 1},
        {"a decoy seen through", true, true, false, 0},
        {"a point without a platform", false, false, false, 1},
        {"the same ship again", false, true, true, 1},
    };
    for (const Case& c : cases) {
        Fixture f;
        SimPlatform* own = f.Make(f.ship);
        SimPlatform* other = f.Make(c.decoy ? f.decoy : f.ship);
        // Put in place directly, without the pending step, so that the doctrine is already in
        // force when the contact arrives. Its creation run has no new-track event and leaves n at
        // 0.
        own->doctrine = f.Doctrine(*own, "var n if newtrack then { n += 1 } endif");
        auto* track = new Track(c.withPlatform ? other : nullptr, 0);
        ASSERT_TRUE(own->AddTargetTrack(track)) << c.what;
        if (c.twice) {
            // A second track of a platform already held is refused and stays the caller's to free,
            // hence the unique_ptr; the accepted one above is left with the platform.
            auto again = std::make_unique<Track>(other, 0);
            EXPECT_FALSE(own->AddTargetTrack(again.get())) << c.what;
        }
        EXPECT_EQ(own->doctrine->GetValue("n"), c.count) << c.what;
    }
}

// On an attack route (the first order names the contact and value 2) a new contact becomes the
// target of a TRACK user order, which goes when the track goes.
TEST(DoctrineScript, AttackRouteMakesTheContactATrackOrder)
{
    struct Case {
        const char* what;
        int routeValue2;
        bool otherPlatform;
        bool restoring;
        bool order;
    } cases[] = {
        {"attack route at the contact", 2, false, false, true},
        {"plain route point", 0, false, false, false},
        {"attack route at another platform", 2, true, false, false},
        {"while a saved game is restored", 2, false, true, false},
    };
    for (const Case& c : cases) {
        Fixture f;
        SimPlatform* own = f.Make(f.ship);
        SimPlatform* other = f.Make(f.sub);
        auto* leg = new OrderRecord(own);
        // The route names its contact by engine id. 99 belongs to no platform here, as the fixture
        // counts up from 1.
        leg->values[0] = c.otherPlatform ? 99 : other->engineId;
        leg->values[1] = c.routeValue2;
        own->route.Append(leg);
        if (c.restoring)
            f.engine.SetRestoring();
        auto* track = new Track(other, 0);
        ASSERT_TRUE(own->AddTargetTrack(track));
        ASSERT_EQ(own->userOrders.Count(), c.order ? 1 : 0) << c.what;
        if (!c.order)
            continue;
        OrderRecord* order = own->userOrders.First();
        EXPECT_EQ(order->command, 2);
        // Both bits have to be set, so the masked value is compared with the mask instead of being
        // tested for non-zero.
        EXPECT_EQ(order->flags & 0x12u, 0x12u);
        EXPECT_EQ(order->target, track);
        auto d = f.Doctrine(*own, "var r var a r = order a = assignedtarget", track);
        EXPECT_STREQ(f.Text(d->GetValue("r")), "TRACK");
        EXPECT_EQ(d->GetValue("a"), 1);
        // The track is taken off the list before it is deleted here, so the list doesn't keep a
        // pointer to a freed track.
        own->targets.Remove(track);
        delete track;
        // The order is marked dead and not freed at once, which is why it can still be read here.
        // Its target is cleared with it, so nothing follows the pointer to the deleted track.
        EXPECT_TRUE(order->flags & OrderRecord::kDead) << "the order goes with its target";
        EXPECT_EQ(order->target, nullptr);
        EXPECT_TRUE(own->replanUserOrders);
    }
}

// The game's presets of a launched weapon reach its doctrine's variables.
TEST(DoctrineScript, WeaponPresetsSetTheDoctrinesVariables)
{
    // Kind 1 turns the preset course by the value and wraps it into the circle: 350 + 20 gives 10,
    // 350 - 90 gives 260. Kind 3 clears Enabled and sets the run to -1, kind 4 sets the run to 0
    // and leaves Enabled alone. A kind nobody handles changes nothing.
    struct Case {
        const char* what;
        int32_t kind;
        int16_t value;
        double course, enabled, runToEnable;
    } cases[] = {
        {"course turned to starboard past north", 1, 20, 10, 1, 2400},
        {"course turned to port", 1, -90, 260, 1, 2400},
        {"seeker disabled", 3, 0, 350, 0, -1},
        {"seeker enabled at once", 4, 0, 350, 1, 0},
        {"unknown kind", 7, 0, 350, 1, 2400},
    };
    for (const Case& c : cases) {
        Fixture f;
        SimPlatform* weapon = f.Make(f.ship);
        weapon->doctrine = f.Doctrine(*weapon, "var PreenableCourse var Enabled var RunToEnable "
                                               "if init then { PreenableCourse = 350 Enabled = 1 RunToEnable = 2400 } endif");
        MsgWeaponPresets m{};
        // The message finds its weapon by engine id; no pointer is passed.
        m.header.id = weapon->engineId;
        m.kind = c.kind;
        m.value = c.value;
        HandleWeaponPresets(f.engine, m);
        EXPECT_EQ(weapon->doctrine->GetValue("PreenableCourse"), c.course) << c.what;
        EXPECT_EQ(weapon->doctrine->GetValue("Enabled"), c.enabled) << c.what;
        EXPECT_EQ(weapon->doctrine->GetValue("RunToEnable"), c.runToEnable) << c.what;
    }
    // A doctrine without the course, and a weapon without a doctrine, take presets unharmed.
    Fixture f;
    SimPlatform* weapon = f.Make(f.ship);
    weapon->doctrine = f.Doctrine(*weapon, "var x");
    MsgWeaponPresets m{};
    m.header.id = weapon->engineId;
    m.kind = 1;
    m.value = 30;
    HandleWeaponPresets(f.engine, m);
    double course = 0;
    // A preset for a variable the doctrine doesn't declare is dropped and does not create the
    // variable.
    EXPECT_FALSE(weapon->doctrine->GetVariable("PreenableCourse", course));
    // Without a doctrine, kind 4 has nowhere to go and must do no harm. Kind 5 works on the
    // platform itself and still takes effect.
    weapon->doctrine.reset();
    m.kind = 4;
    HandleWeaponPresets(f.engine, m);
    m.kind = 5;
    HandleWeaponPresets(f.engine, m);
    // The weapon is flagged for removal and not deleted, so its reason can be read here; the
    // fixture still owns it.
    EXPECT_TRUE(weapon->flags & SimPlatform::kRemoved);
    EXPECT_EQ(weapon->removalReason, 15);
}

// A ship's trail along x = 0 northward, one point every 100 m (a point each 12 s), ending at y.
void LayTrail(Fixture& f, SimPlatform& ship, double endY)
{
    SimWorld& w = f.engine.World();
    // The end is included, so 1000 lays 11 points and 2100 lays 22. Steps of 100 are exact in a
    // double, so the last comparison doesn't miss.
    for (double y = 0; y <= endY; y += 100) {
        ship.Motion()->InitMotion(0, y, 0, 0, 0, 0);
        ship.RecordTrail();
        // The clock moves on after each point, so no two are recorded at the same time, and it
        // ends 12 s past the last one.
        w.now += 12;
    }
}

TEST(TrailCells, PointsAreFiledByCellAndLeaveWithTheirPlatform)
{
    Fixture f;
    SimWorld& w = f.engine.World();
    SimPlatform* ship = f.Make(f.ship);
    // The number of rounds in the wrap loop below rests on this ring length; if the length
    // changes, that loop has to change too.
    ASSERT_EQ(ship->trailLength, 150);
    LayTrail(f, *ship, 2100); // 22 points: y 0-2000 in one cell, 2100 in the next
    ASSERT_EQ(w.trailCells.size(), 2u);
    EXPECT_EQ(w.trailCells[SimWorld::TrailCellKey(0, 0)].size(), 21u);
    EXPECT_EQ(w.trailCells[SimWorld::TrailCellKey(0, 2100)].size(), 1u);
    // The ring wraps: each new point replaces the oldest, which leaves its cell.
    ship->Motion()->InitMotion(50000, 50000, 0, 0, 0, 0);
    // The 22 points laid leave 128 places free. The first 128 rounds fill those and the last 22
    // push out the old points one by one, so exactly 150 are needed to empty the first two cells.
    for (int i = 0; i < 150; ++i) {
        ship->RecordTrail();
        w.now += 12;
    }
    // A cell whose last point leaves is taken out of the map as well, so the map doesn't fill up
    // with empty cells as ships move.
    ASSERT_EQ(w.trailCells.size(), 1u) << "only the far cell is left";
    EXPECT_EQ(w.trailCells.begin()->first, SimWorld::TrailCellKey(50000, 50000));
    // Destroying the ship takes its points out of the world's cells; a cell must not refer to a
    // platform that is gone. The ship pointer is dead from here on.
    f.platforms.clear();
    EXPECT_TRUE(w.trailCells.empty()) << "a platform's points go with it";
}

TEST(TrailCells, HeadingAlongTheNearestTrail)
{
    struct Case {
        const char* what;
        // From (50, 120) the nearest point is (0, 100). Heading north, the next one is (0, 200),
        // 50 m to the left and 80 ahead: about 328 degrees. Heading south, it is (0, 0), 50 to the
        // right and 120 ahead: about 202.6.
        double x, y, z, heading;
        bool found;
        double expected; // heading answered
    } cases[] = {
        {"beside the trail: towards its next point", 50, 120, 0, 0, true, 360 - std::atan2(50, 80) * 180 / M_PI},
        {"turned right round: back to the point before", 50, 120, 0, 180, true, 180 + std::atan2(50, 120) * 180 / M_PI},
        {"by the newest point: towards the ship", 0, 990, 0, 0, true, 0},
        {"far below the trail", 50, 120, -100, 0, false, 0},
        {"away from any trail", 5000, 120, 0, 0, false, 0},
    };
    for (const Case& c : cases) {
        Fixture f;
        SimPlatform* ship = f.Make(f.ship);
        LayTrail(f, *ship, 1000);
        // The ship sails on to y 1500 without recording, so the newest point, at 1000, has no
        // successor but the ship itself. The case beside that point depends on this.
        ship->Motion()->InitMotion(0, 1500, 0, 0, 0, 0);
        // Height starts at 99, a value no trail here has, so the 0 checked below must have been
        // written by the search.
        double heading = c.heading, height = 99;
        EXPECT_EQ(f.engine.World().FindTrailHeading(heading, height, c.x, c.y, c.z), c.found) << c.what;
        if (c.found) {
            EXPECT_NEAR(heading, c.expected, 1e-6) << c.what;
            EXPECT_EQ(height, 0) << c.what;
        } else {
            // When no trail is found the caller's heading is left as it was, so a caller can go on
            // with it.
            EXPECT_EQ(heading, c.heading) << c.what;
        }
    }
}

TEST(DoctrineWords, WakeFollowSteersAlongTheTrail)
{
    Fixture f;
    SimPlatform* ship = f.Make(f.ship);
    LayTrail(f, *ship, 1000);
    // The follower lays a trail of its own right where it is: it follows the ship's, not its own.
    SimPlatform* follower = f.Make(f.ship);
    follower->Motion()->InitMotion(50, 120, 0, 0, 0, 0);
    follower->RecordTrail();
    // The doctrine is created, run and freed in this one statement. The request and the stepping
    // mode it set belong to the platform and stay.
    f.Doctrine(*follower, "WakeFollow");
    // The course of about 327.99 degrees is cut to a whole number, 327, and not rounded.
    EXPECT_EQ(follower->courseRequest.value, static_cast<int32_t>(360 - std::atan2(50, 80) * 180 / M_PI));
    EXPECT_TRUE(follower->Motion()->fixedStepping);
    SimPlatform* diver = f.Make(f.sub);
    diver->Motion()->InitMotion(20, 480, -1, 0, 0, 0);
    // Floor and ceiling are set so that the arbitration has room for the ordered height.
    diver->Motion()->floorHeight = -300;
    diver->Motion()->ceilingHeight = 0;
    f.Doctrine(*diver, "WakeFollow");
    // The trail's height is 0, but the request asks for -2, as the follower here is a submerged
    // platform.
    EXPECT_EQ(diver->heightRequest.value, -2) << "a trail on the surface is followed just below it";

    SimPlatform* lost = f.Make(f.sub);
    lost->Motion()->InitMotion(9000, 9000, -1, 0, 0, 0);
    f.Doctrine(*lost, "WakeFollow");
    EXPECT_FALSE(lost->Motion()->fixedStepping) << "no trail there";
}

TEST(DoctrineScript, ShutdownEndsTheWholeRun)
{
    Fixture f;
    SimPlatform* p = f.Make(f.ship);
    // Shutdown stands inside parentheses, in a block, in an if. The run has to stop at once
    // through all three levels, so neither the assignments after it in the block nor the one after
    // endif may happen.
    auto d = f.Doctrine(*p, "var a var b if 1 then { a = 1 ( Shutdown a = 2 ) a = 3 } endif b = 1");
    EXPECT_EQ(d->GetValue("a"), 1);
    EXPECT_EQ(d->GetValue("b"), 0);
    // The platform is flagged and keeps existing for now, so the rest of the engine can still look
    // at it; the removal reason tells a shutdown from other ends.
    EXPECT_TRUE(p->flags & SimPlatform::kRemoved);
    EXPECT_EQ(p->removalReason, 13);
}

TEST(DoctrineScript, VariablesSaveInOrderOfDeclaration)
{
    Fixture f;
    SimPlatform* p = f.Make(f.ship);
    // Three places to declare a variable: at the top level, in a function and in a bare block. fn
    // is called at the end, so b holds 2 by the time of the save.
    const char* text = "var a func fn { var b b = 2 } { var c c = 3 } a = 1 fn";
    auto d = f.Doctrine(*p, text);
    MemorySaveStream out;
    ASSERT_TRUE(d->SaveVariables(out));
    // Two doubles of 8 bytes: a, then b from the function. The variable of the bare block is not
    // part of the save.
    ASSERT_EQ(out.Bytes().size(), 16u);
    double a, b;
    std::memcpy(&a, out.Bytes().data(), 8);
    std::memcpy(&b, out.Bytes().data() + 8, 8);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 2);

    // Created during a restore: nothing runs, the variables come from the stream.
    f.engine.SetRestoring();
    f.Write("Saved.txt", text);
    DoctrineScript back(*p, "saved", nullptr);
    // The script is compiled but not run during a restore; a run would have made this 1.
    EXPECT_EQ(back.GetValue("a"), 0);
    MemorySaveStream in(out.Bytes());
    ASSERT_TRUE(back.RestoreVariables(in));
    EXPECT_EQ(back.GetValue("a"), 1);
    // 12 bytes hold the first variable and half of the second. A record that ends inside a value
    // is refused.
    MemorySaveStream shortStream(std::vector<uint8_t>(out.Bytes().begin(), out.Bytes().begin() + 12));
    EXPECT_FALSE(back.RestoreVariables(shortStream));
}

// A doctrine is named by its bare file name, without folder or ending. Anything that could lead
// out of the doctrine folder is refused, as are a 64-character name and one with a control
// character.
TEST(DoctrineScript, FilesByBareNameInAnyCase)
{
    Fixture f;
    SimPlatform* p = f.Make(f.ship);
    f.Write("PATROL.TXT", "var r r = 7");
    {
        platform::DebugCapture capture;
        DoctrineScript d(*p, "patrol", nullptr);
        EXPECT_EQ(d.GetValue("r"), 7);
        EXPECT_EQ(capture.Text(), "");
    }
    const std::string refused[] = {"../PATROL", "Doc/PATROL", "/tmp/x", std::string(64, 'a'), "a\tb", ".."};
    for (const std::string& name : refused) {
        platform::DebugCapture capture;
        DoctrineScript d(*p, name, nullptr);
        EXPECT_EQ(d.CompiledScript(), nullptr) << name;
        const std::string log = capture.Text();
        // Each refusal writes exactly one line to the debug log, so a bad name can be found there
        // without flooding it.
        EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
    }
    platform::DebugCapture capture;
    DoctrineScript missing(*p, "Nowhere", nullptr);
    // A missing file still gives a usable object: it has no compiled script, and its runs do
    // nothing and answer false. Callers need no check before running it.
    EXPECT_EQ(missing.CompiledScript(), nullptr);
    EXPECT_NE(capture.Text().find("Nowhere"), std::string::npos);
    EXPECT_FALSE(missing.RunEngaging(*p, nullptr));
}

TEST(DoctrineScript, EachDoctrineHasItsOwnCopyAndFreesIt)
{
    Fixture f;
    SimPlatform* p = f.Make(f.ship);
    f.Write("Count.txt", "var n n += 1");
    DoctrineInterpreter& interpreter = f.engine.World().Doctrine();
    const size_t before = interpreter.ScriptCount();
    {
        DoctrineScript a(*p, "Count", nullptr), b(*p, "count", nullptr);
        // Only a is run again: its creation run and this one make 2, while b stays at the 1 of its
        // creation. Sharing one compiled script between the two would mix their counts.
        a.Evaluate(*p);
        EXPECT_EQ(a.GetValue("n"), 2);
        EXPECT_EQ(b.GetValue("n"), 1);
        // The same file under two spellings is still compiled twice, once for each object, and
        // both copies leave the interpreter when the scope ends.
        EXPECT_EQ(interpreter.ScriptCount(), before + 2);
    }
    EXPECT_EQ(interpreter.ScriptCount(), before);
}

TEST(DoctrineScript, PlatformAppliesAndEvaluatesItsDoctrine)
{
    Fixture f;
    SimPlatform* p = f.Make(f.ship);
    // The condition n == 2 lets the creation run pass and fires in the run made on applying, so
    // the change of doctrine is asked for while the platform is in the middle of another one.
    f.Write("Counter.txt", "var n n += 1 if n == 2 then SetDoctrine \"Other\" endif");
    f.Write("Other.txt", "var m m = 5");
    p->SetPendingDoctrine("Counter");
    ASSERT_NE(p->pendingDoctrine, nullptr);
    EXPECT_EQ(p->pendingDoctrine->GetValue("n"), 1) << "init runs when the doctrine is made";
    p->ApplyPendingDoctrine();
    ASSERT_NE(p->doctrine, nullptr);
    EXPECT_EQ(p->doctrine->GetValue("n"), 2) << "and again when it is applied";
    // The doctrine named during the run is set aside as the next pending one. Counter itself stays
    // in force until the following ApplyPendingDoctrine, so it isn't freed under its own run.
    EXPECT_TRUE(p->flags & SimPlatform::kPendingDoctrine);
    EXPECT_EQ(p->pendingDoctrineName, "Other");
    p->ApplyPendingDoctrine();
    EXPECT_EQ(p->doctrine->Name(), "Other");
    EXPECT_EQ(p->doctrine->GetValue("m"), 5);
    auto d = f.Doctrine(*p, "SetEntVar \"m\" 9");
    // SetEntVar writes to the doctrine in force on the platform, not to the variables of the
    // script that runs the word.
    EXPECT_EQ(p->doctrine->GetValue("m"), 9);
}

// A doctrine still pending when the first contacts came (the first sweep runs before the first
// update) hears of each of them as it is applied, in the order they are held.
TEST(DoctrineScript, ADoctrineAppliedLateHearsOfTheContactsAlreadyHeld)
{
    Fixture f;
    SimPlatform* own = f.Make(f.ship);
    // The farther ship is added first, so the order of the contacts differs from their order by
    // distance and the sequence below can tell the two apart.
    SimPlatform* farShip = f.Make(f.ship);
    farShip->Motion()->InitMotion(5000, 0, 0, 0, 0, 0);
    SimPlatform* nearShip = f.Make(f.ship);
    nearShip->Motion()->InitMotion(1000, 0, 0, 0, 0, 0);
    SimPlatform* flare = f.Make(f.decoy);
    SimPlatform* later = f.Make(f.ship);
    later->Motion()->InitMotion(0, 7000, 0, 0, 0, 0); // x 0: adds nothing to seq
    // seq keeps each new contact's x as a digit group: the order they came in.
    f.Write("Tally.txt", "var n var seq if newtrack then { n += 1 seq = ( ( seq * 100000 ) + tgtx ) } endif");
    own->SetPendingDoctrine("Tally");
    ASSERT_NE(own->pendingDoctrine, nullptr);
    ASSERT_TRUE(own->AddTargetTrack(new Track(farShip, 0)));
    ASSERT_TRUE(own->AddTargetTrack(new Track(nearShip, 0)));
    ASSERT_TRUE(own->AddTargetTrack(new Track(flare, 0))); // seen through: no event
    // A pending doctrine is not told of contacts as they come; it is caught up when it is applied.
    EXPECT_EQ(own->pendingDoctrine->GetValue("n"), 0);
    own->ApplyPendingDoctrine();
    ASSERT_NE(own->doctrine, nullptr);
    EXPECT_EQ(own->doctrine->GetValue("n"), 2);
    // First 0 * 100000 + 5000, then 5000 * 100000 + 1000 = 500001000. The other order would give
    // 100005000.
    EXPECT_EQ(own->doctrine->GetValue("seq"), 5000 * 100000.0 + 1000);
    ASSERT_TRUE(own->AddTargetTrack(new Track(later, 0)));
    EXPECT_EQ(own->doctrine->GetValue("n"), 3) << "a later contact is heard of once";
    // One more shift by five digits with 0 added. The result, about 5e13, is well below 2^53, so
    // the double is exact and the plain comparison holds.
    EXPECT_EQ(own->doctrine->GetValue("seq"), (5000 * 100000.0 + 1000) * 100000.0);
    own->ApplyPendingDoctrine();
    EXPECT_EQ(own->doctrine->GetValue("n"), 3) << "nothing pending: no contact is heard of again";
}

// Doctrines replaced over and over (each applied doctrine compiles its own copy) must not leave
// their string literals behind in the interpreter's table.
TEST(DoctrineScript, ReplacedDoctrinesLeaveNoLiteralsBehind)
{
    Fixture f;
    SimPlatform* p = f.Make(f.ship);
    // Ping and Pong name each other, so each apply replaces the doctrine and sets up the next.
    // Ping does it only if its text compares equal, so a mixed-up literal would break the chain
    // and fail the check on the pending flag.
    f.Write("Ping.txt", "var t var u t = \"ping\" u = \"left\" if ( t $= \"ping\" ) then SetDoctrine \"Pong\" endif");
    f.Write("Pong.txt", "var t var u t = \"pong\" u = \"right\" SetDoctrine \"Ping\"");
    const ScriptStringTable& strings = f.engine.World().Doctrine().Strings();
    p->SetPendingDoctrine("Ping");
    size_t settled = 0;
    for (int cycle = 1; cycle <= 3000; ++cycle) {
        p->ApplyPendingDoctrine();
        ASSERT_TRUE(p->flags & SimPlatform::kPendingDoctrine) << "each doctrine names the next";
        if (cycle == 1000)
            settled = strings.Size();
    }
    // The sizes compared are those after cycles 1000 and 3000. Both are even, so Pong is in force
    // each time and the live literals are the same; even one literal left behind per cycle would
    // show as 2000 more.
    EXPECT_EQ(strings.Size(), settled) << "the table stops growing";
    EXPECT_LT(settled, 1000u);
    EXPECT_EQ(p->doctrine->Name(), "Pong");
    EXPECT_STREQ(f.Text(p->doctrine->GetValue("t")), "pong");
    EXPECT_STREQ(f.Text(p->doctrine->GetValue("u")), "right");
}

// A literal stored from one doctrine into what outlives it (another doctrine's variable, a
// word's value) keeps its text after that doctrine is gone and its index could be reused.
TEST(DoctrineScript, LiteralsHeldElsewhereOutliveTheirDoctrine)
{
    // "mode" is a variable of the platform's doctrine, "time" a word with a value of its own. Both
    // outlive the script that stores the text.
    const char* const holders[] = {"mode", "time"};
    for (const char* holder : holders) {
        Fixture f;
        SimPlatform* p = f.Make(f.ship);
        f.Write("Keeper.txt", "var mode");
        f.Write("Setter.txt", std::string("SetEntVar \"") + holder + "\" \"attack\"");
        f.Write("Churn.txt", "var a var b a = \"one\" b = \"two\"");
        p->SetPendingDoctrine("Keeper");
        p->ApplyPendingDoctrine();
        // Created and freed in one statement, so the script that owned the literal is gone before
        // the churn below starts.
        std::make_unique<DoctrineScript>(*p, "Setter", nullptr).reset();
        // Each round compiles two literals and frees them. If the index of "attack" had been
        // released, one of these would take it and the holder would read "one" or "two".
        for (int i = 0; i < 2000; ++i)
            DoctrineScript churn(*p, "Churn", nullptr);
        EXPECT_STREQ(f.Text(p->doctrine->GetValue(holder)), "attack") << holder;
    }
}

// The sensor words switch the platform's own sensors: all, only those that emit nothing, or one
// by its record name.
TEST(DoctrineWords, SensorWordsSwitchOwnSensors)
{
    Fixture f;
    // The record is changed before the ship is made from it.
    f.db.sensors[static_cast<size_t>(f.db.ObjectOf(f.ship)->sensors[0])].interceptKind = 3;
    SimPlatform* p = f.Make(f.ship);
    Sensor* radar = p->FindSensorByName("Surface Radar");
    Sensor* sonar = p->FindSensorByName("Hull Sonar");
    ASSERT_NE(radar, nullptr);
    ASSERT_NE(sonar, nullptr);
    ASSERT_EQ(radar->kind, Sensor::kRadar);
    // Just the beginning of a name must not match, or a script could switch a different sensor
    // from the one it names.
    EXPECT_EQ(p->FindSensorByName("Surface"), nullptr) << "whole names only";
    struct Case {
        const char* text;
        bool radarOn, sonarOn;
    } cases[] = {
        {"Enable", true, true},
        {"PreEnable", false, false},
        {"PassiveEnable", false, true},
        {"Enable SensorEnable \"Surface Radar\" 0", false, true},
        {"SensorEnable \"Surface Radar\" 1", true, false},
        {"Enable SensorEnable \"No Such Mast\" 0", true, true},
    };
    for (const Case& c : cases) {
        // Both sensors are switched off before each case, so what is on afterwards comes from that
        // case's words alone. A name that no sensor has changes nothing, as the last case shows.
        radar->SetEnabled(false);
        sonar->SetEnabled(false);
        f.Doctrine(*p, c.text);
        EXPECT_EQ(radar->on != 0, c.radarOn) << c.text;
        EXPECT_EQ(sonar->on != 0, c.sonarOn) << c.text;
        // The radar has a sweep event scheduled exactly while it is on; one left behind after
        // switching off would go on sweeping.
        EXPECT_EQ(radar->sweepEvent != nullptr, c.radarOn) << c.text;
    }
}

// "CounterMeasure": the named store goes out against the platform the target track follows: a
// ship's lands 60 degrees right of the bearing to that platform.
// A probe doctrine against a radar contact of an enemy frigate 6 km off that holds a contact of
// own in turn: what each word that reads the contact, its observers and the sides answers.
TEST(DoctrineWords, QueryWordsReadTheContactItsObserversAndTheSides)
{
    Fixture f;
    f.Write("Probe.txt", "var legs");
    SimPlatform* own = f.Make(f.ship);
    SimPlatform* enemy = f.Make(f.ship);
    own->side = 0;
    enemy->side = 1;
    enemy->Motion()->InitMotion(0, 6000, 0, 180, 0, 0);
    DetectionReport radar;
    radar.sensorKind = 8;
    radar.strength = 60;
    radar.range = 6000;
    Track contact(own, enemy, radar);
    contact.AddReport(radar, nullptr);
    contact.GetObserverRecord(*own).turnCount = 2;
    contact.ApplyTactic(*own, "Probe", false);
    // The enemy lies 6 km due north, so its own report of the same meeting has the opposite
    // bearing.
    DetectionReport back = radar;
    back.bearing = 180;
    Track ofOwn(enemy, own, back);
    // This track lives on the stack, so it has to be taken off the enemy's list again before the
    // test ends.
    ASSERT_TRUE(enemy->AddTargetTrack(&ofOwn));
    Track silent(enemy, 0);   // a contact without reports, observers or a tactic
    Track point(nullptr, 0);  // a contact of a point: no platform to threaten own
    f.engine.World().Side(1)->computerPlayer = 1;
    f.engine.World().Side(2)->computerPlayer = 0;
    const double weaponReach = 15000; // the frigate's light torpedo

    struct Case {
        const char* word;
        Track* target;
        double lo, hi;           // the number's range
        const char* text = nullptr; // or its text's end
    } cases[] = {
        {"tgtconf", &contact, contact.strength + 20.0, contact.strength + 20.0},
        {"attackrng", &contact, 1, weaponReach},
        {"threatrng", &contact, 1, weaponReach},
        {"tgtsource", &contact, 0, 0, "Radar"},
        {"TacticName", &contact, 0, 0, "Probe.txt"},
        {"AIPlayer 1", &contact, 1, 1},
        {"AIPlayer 2", &contact, 0, 0},
        {"AIPlayer 9", &contact, 0, 0},
        {"tgtconf", &silent, 0, 0},
        {"threatrng", &point, 0, 0},
        {"attackrng", &point, 0, 0},
        {"tgtsource", &silent, 0, 0, ""},
        {"TacticName", &silent, 0, 0, ""},
        {"tgtconf", nullptr, 0, 0},
        {"attackrng", nullptr, 0, 0},
        {"threatrng", nullptr, 0, 0},
        {"tgtsource", nullptr, 0, 0, ""},
        {"TacticName", nullptr, 0, 0, ""},
        {"AIPlayer 1", nullptr, 1, 1},
    };
    for (const Case& c : cases) {
        const std::string what = std::string(c.word) + (c.target == &contact ? " on the contact" : c.target ? " on another" : " alone");
        auto d = f.Doctrine(*own, std::string("var r r = ") + c.word, c.target);
        const double r = d->GetValue("r");
        if (c.text) {
            const std::string text = f.Text(r) ? f.Text(r) : "(not a text)";
            // Texts are compared by their end, so a tactic's name may come with something in front
            // of "Probe.txt". The length is checked first because the unsigned subtraction would
            // wrap for a shorter text.
            EXPECT_TRUE(text.size() >= std::strlen(c.text) && text.compare(text.size() - std::strlen(c.text), std::string::npos, c.text) == 0)
                << what << ": " << text;
            continue;
        }
        EXPECT_GE(r, c.lo) << what;
        EXPECT_LE(r, c.hi) << what;
    }
    // The threat range depends on the enemy holding a contact of own. With that contact gone the
    // answer falls to 0, though the enemy is as near as before.
    enemy->targets.Remove(&ofOwn);
    EXPECT_EQ(f.Doctrine(*own, "var r r = threatrng", &contact)->GetValue("r"), 0) << "the enemy holds no contact of own";
}

// Under fixed stepping (a weapon's end run) each update runs the observer doctrine of the first
// contact for the platform, where otherwise the platform steers for its orders.
TEST(DoctrineScript, FixedSteppingRunsTheFirstContactsObserverDoctrine)
{
    for (bool fixed : {true, false}) {
        Fixture f;
        f.Write("Tally.txt", "var runs runs += 1");
        SimPlatform* own = f.Make(f.ship);
        SimPlatform* other = f.Make(f.sub);
        other->Motion()->InitMotion(0, 3000, -50, 0, 0, 0);
        Track track(other, 0);
        ASSERT_TRUE(own->AddTargetTrack(&track));
        track.ApplyTactic(*own, "Tally", false);
        DoctrineScript* tally = track.ObserverDoctrine(*own);
        ASSERT_NE(tally, nullptr);
        // Applying the tactic may already have run it, so the count is taken here and just the
        // increase is checked.
        const double before = tally->GetValue("runs");
        own->Motion()->fixedStepping = fixed;
        // UpdateBeforeStep is called directly, twice, so a fixed-stepping platform must add
        // exactly 2 and a plain one nothing.
        own->Motion()->UpdateBeforeStep(1.0);
        own->Motion()->UpdateBeforeStep(1.0);
        EXPECT_EQ(tally->GetValue("runs"), before + (fixed ? 2 : 0)) << (fixed ? "fixed stepping" : "plain");
        own->targets.Remove(&track);
    }
}

// The delayed detonations waiting in the engine's events: their times.
std::vector<double> DelayedDetonations(SimEngine& engine)
{
    std::vector<double> times;
    // Walks all scheduled events and keeps those of the delayed damage type, so sensor sweeps and
    // other events of the world don't disturb the counts.
    engine.Events().ForEachInSaveOrder([&](ScheduledEvent& e) {
        if (e.Type() == DelayedDamageEvent::kType)
            times.push_back(e.Time());
    });
    return times;
}

TEST(DoctrineWords, TimedDetonateTgtDestroysTheTargetsPlatformLater)
{
    struct Case {
        const char* text;
        bool target, targetPlatform;
        bool scheduled;
    } cases[] = {
        {"TimedDetonateTgt 5", true, true, true},
        {"TimedDetonateTgt 5", true, false, false}, // a track of a point: nothing to destroy
        {"TimedDetonateTgt 5", false, false, false},
        {"TimedDetonateTgt ( 0 / 0 )", true, true, false},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.engine.World().now = 100;
        SimPlatform* own = f.Make(f.ship);
        SimPlatform* victim = f.Make(f.sub);
        Track track(c.targetPlatform ? victim : nullptr, 0);
        f.Doctrine(*own, c.text, c.target ? &track : nullptr);
        const std::vector<double> times = DelayedDetonations(f.engine);
        if (!c.scheduled) {
            EXPECT_TRUE(times.empty()) << c.text;
            continue;
        }
        // The argument is a delay and the event holds an absolute time: 100 + 5. A delay that is
        // not a number schedules nothing.
        ASSERT_EQ(times, std::vector<double>{105}) << c.text;
        EXPECT_EQ(victim->strength, f.db.ObjectOf(f.sub)->strength) << "nothing before its time";
        f.engine.World().now = 105;
        // The event is executed by hand after moving the clock, without running the engine. This
        // counts on the detonation being the earliest event waiting.
        f.engine.Events().Earliest()->Execute();
        EXPECT_EQ(victim->strength, 0);
        EXPECT_TRUE(victim->flags & SimPlatform::kDead);
        EXPECT_EQ(victim->lastHitSource, own->engineId) << "own is the source";
        EXPECT_TRUE(DelayedDetonations(f.engine).empty()) << "it ran once";
    }
}

TEST(DoctrineWords, ATimedDetonationGoesWithItsPlatform)
{
    Fixture f;
    SimPlatform* own = f.Make(f.ship);
    SimPlatform* victim = f.Make(f.sub);
    Track track(victim, 0);
    f.Doctrine(*own, "TimedDetonateTgt 5 TimedDetonateTgt 8", &track);
    ASSERT_EQ(DelayedDetonations(f.engine).size(), 2u);
    // The victim was made last, so it is the one destroyed here. Both waiting detonations have to
    // go with it, or they would later act on a freed platform.
    f.platforms.pop_back();
    EXPECT_TRUE(DelayedDetonations(f.engine).empty());
    EXPECT_EQ(own->strength, f.db.ObjectOf(f.ship)->strength);
}

TEST(DoctrineWords, CounterMeasureLaunchesTheNamedStoreAgainstTheTargetsPlatform)
{
    struct Case {
        const char* what;
        const char* store;
        bool target, targetPlatform;
        double threatX, threatY;
        // The store lands 60 degrees clockwise of the threat: 0 + 60 for one to the north, 90 + 60
        // for one to the east.
        double bearing; // of the decoy from own; -1: nothing launched
    } cases[] = {
        {"threat to the north", "Flare", true, true, 0, 5000, 60},
        {"threat to the east", "Flare", true, true, 5000, 0, 150},
        {"a store nobody knows", "Nothing", true, true, 0, 5000, -1},
        {"a track of a point, no platform", "Flare", true, false, 0, 5000, -1},
        {"no target", "Flare", false, false, 0, 5000, -1},
    };
    Fixture f;
    f.db.ObjectOf(f.ship)->storeByte = 0x2;
    f.db.ObjectOf(f.decoy)->storeByte = 0x2;
    SimPlatform* own = f.Make(f.ship);
    SimPlatform* threat = f.Make(f.sub);
    SimWorld& w = f.engine.World();
    for (const Case& c : cases) {
        threat->Motion()->InitMotion(c.threatX, c.threatY, -50, 0, 0, 0);
        Track track(c.targetPlatform ? threat : nullptr, 0);
        const int before = w.platforms.Count();
        f.Doctrine(*own, std::string("CounterMeasure \"") + c.store + "\"", c.target ? &track : nullptr);
        if (c.bearing < 0) {
            EXPECT_EQ(w.platforms.Count(), before) << c.what;
            continue;
        }
        ASSERT_EQ(w.platforms.Count(), before + 1) << c.what;
        // A newly launched platform is appended to the world's list, so the last entry is the
        // decoy.
        SimPlatform* d = w.platforms.Last();
        EXPECT_EQ(d->entityIndex, f.decoy) << c.what;
        EXPECT_EQ(d->host, own) << c.what;
        MotionState s;
        d->GetState(s);
        // Own stands at the origin, so the decoy's position gives its bearing from own directly.
        EXPECT_NEAR(BearingTo(s.x, s.y), c.bearing, 1e-6) << c.what;
        // The fixture doesn't own the decoy, so the world has to delete it. This also puts the
        // platform count back for the next case, which shares this world.
        w.DeletePlatform(d);
    }
}

// A tactic a doctrine chose for a contact is part of the contact's saved record: it comes back
// by name with its variables as they stood, without its init run; a name the database no longer
// holds, or a record cut short, is refused.
TEST(DoctrineScript, AnObserversTacticComesBackFromASaveWithItsVariables)
{
    Fixture f;
    // mark is set to 1 by every run, not just by init. The 42 stored below would therefore be
    // overwritten if the tactic ran even once while being restored.
    f.Write("Shadow.txt", "var legs var mark if init then { legs = 7 } endif mark = 1");
    SimPlatform* own = f.Make(f.ship);
    SimPlatform* bystander = f.Make(f.ship);
    SimPlatform* other = f.Make(f.sub);
    Track track(other, 0);
    track.ApplyTactic(*own, "Shadow", false);
    // Asking for the record creates it. It has to come back from the save too, but without a
    // doctrine.
    track.GetObserverRecord(*bystander); // an observer without a tactic
    DoctrineScript* d = track.ObserverDoctrine(*own);
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(d->GetValue("legs"), 7);
    d->SetVariable("legs", 9);
    d->SetVariable("mark", 42);
    MemorySaveStream out;
    ASSERT_TRUE(track.SaveState(out, 7));

    Track back(nullptr, 0.0);
    MemorySaveStream in(out.Bytes());
    ASSERT_TRUE(back.RestoreState(in, 7, f.engine.World()));
    DoctrineScript* r = back.ObserverDoctrine(*own);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->Name(), "Shadow");
    EXPECT_EQ(r->GetValue("legs"), 9);
    EXPECT_EQ(r->GetValue("mark"), 42) << "not run as it comes back";
    EXPECT_NE(back.FindObserver(bystander->engineId), nullptr);
    EXPECT_EQ(back.ObserverDoctrine(*bystander), nullptr);
    MemorySaveStream again;
    ASSERT_TRUE(back.SaveState(again, 7));
    // A restored track saves to the same bytes, so nothing in the record is lost or changed on the
    // way through.
    EXPECT_EQ(again.Bytes(), out.Bytes()) << "saved again, the same record";

    // Cut in half, 12 bytes short and 1 byte short: wherever the record ends too early, the
    // restore has to answer false.
    for (size_t cut : {out.Bytes().size() / 2, out.Bytes().size() - 12, out.Bytes().size() - 1}) {
        Track broken(nullptr, 0.0);
        MemorySaveStream part(std::vector<uint8_t>(out.Bytes().begin(), out.Bytes().begin() + static_cast<long>(cut)));
        EXPECT_FALSE(broken.RestoreState(part, 7, f.engine.World())) << cut;
    }
    // With the file gone the saved name leads nowhere. The whole record is refused then; the
    // contact does not come back without its tactic.
    fs::remove(f.root / "DocTrine" / "Shadow.txt");
    Track unknown(nullptr, 0.0);
    MemorySaveStream stale(out.Bytes());
    EXPECT_FALSE(unknown.RestoreState(stale, 7, f.engine.World())) << "a tactic the database does not hold";
}

// A side's "AutoClassify" doctrine classifies, at each update of a contact, what its observers
// on a side have not yet classified; a contact classified already is left as it is.
TEST(DoctrineScript, TheSidesClassificationRunsForContactsNotYetClassified)
{
    struct Case {
        const char* what;
        // The doctrine's "UAE" is stored as 3. Identities 0, 2 and 3 all end as 3, so they count
        // as open to classification, while 5 is settled and stays.
        int identity;
        int side;
        bool file;
        int after;
    } cases[] = {
        {"not yet classified", 0, 1, true, 3},
        {"assumed friendly", 2, 1, true, 3},
        {"assumed hostile already", 3, 1, true, 3},
        {"friendly", 5, 1, true, 5},
        {"an observer of no side", 0, 8, true, 0},
        {"a database without the doctrine", 0, 1, false, 0},
    };
    for (const Case& c : cases) {
        Fixture f;
        if (c.file)
            f.Write("AUTOclassify.txt", "var runs runs += 1 if ( tgtclass $= \"SUB\" ) then Identify \"UAE\" endif");
        SimPlatform* own = f.Make(f.ship);
        own->side = c.side;
        SimPlatform* other = f.Make(f.sub);
        Track track(other, 0);
        track.identity = c.identity;
        // The classification is done on behalf of the track's observers, so own must have a record
        // here. An observer with side 8 counts as having no side and starts nothing.
        track.GetObserverRecord(*own);
        f.engine.World().now = 5.0;
        track.Update();
        EXPECT_EQ(track.identity, c.after) << c.what;
    }
}

// A tactic chosen by a doctrine goes to the platform's record on the track: its init runs once,
// a tactic its init chooses stands instead, the tactic it replaces is freed (also when that one
// chose it during its own run), and a tactic choosing itself ends after a few links.
TEST(DoctrineScript, ChosenTacticsGoToTheObserverRecord)
{
    struct Case {
        const char* what;
        const char* chooser; // the platform's own doctrine, run for a new track
        const char* standing; // the observer's doctrine afterwards ("" none)
        double inits;         // the standing tactic's init runs
    } cases[] = {
        {"a tactic", "SetTactic \"Shadow\"", "Shadow", 1},
        {"a tactic choosing another at init", "SetTactic \"Opening\"", "Shadow", 1},
        {"a tactic choosing itself", "SetTactic \"Loop\"", "", 0},
        {"nothing chosen", "var x", "", 0},
    };
    for (const Case& c : cases) {
        Fixture f;
        // Shadow counts init runs and other runs apart, so the test can tell that the init ran
        // once and that a track update is not another init. Setting next to 1 makes the following
        // run choose "Later".
        f.Write("Shadow.txt", "var inits var runs var next if init then { inits += 1 } else { runs += 1 } endif "
                              "if next == 1 then SetTactic \"Later\" endif");
        f.Write("Opening.txt", "SetTactic \"Shadow\"");
        // Each creation of this tactic chooses it again. The chain is cut after a few links and
        // nothing is left standing, not even the last copy.
        f.Write("Loop.txt", "SetTactic \"Loop\"");
        DoctrineInterpreter& interpreter = f.engine.World().Doctrine();
        const size_t before = interpreter.ScriptCount();
        SimPlatform* own = f.Make(f.ship);
        SimPlatform* other = f.Make(f.sub);
        {
            // The track and the chooser live in an inner scope, so both are gone when the scripts
            // are counted for the last time.
            Track track(other, 0);
            auto chooser = f.Doctrine(*own, c.chooser);
            // The answer is true for "Loop" as well: a tactic was chosen, though none stands in
            // the end.
            EXPECT_EQ(chooser->RunNewTrack(*own, &track), std::strcmp(c.chooser, "var x") != 0) << c.what;
            DoctrineScript* d = track.ObserverDoctrine(*own);
            if (!*c.standing) {
                EXPECT_EQ(d, nullptr) << c.what;
                continue;
            }
            ASSERT_NE(d, nullptr) << c.what;
            EXPECT_EQ(d->Name(), c.standing) << c.what;
            EXPECT_EQ(d->GetValue("inits"), c.inits) << c.what;
            track.Update();
            d = track.ObserverDoctrine(*own);
            ASSERT_NE(d, nullptr);
            EXPECT_EQ(d->GetValue("runs"), 1) << "the track's update runs the tactic";
            // The tactic itself chooses the next one during its run: it is replaced and freed.
            f.Write("Later.txt", "var k k = 2");
            d->SetVariable("next", 1);
            // This run frees the very script it was called on, so d must not be used after it. The
            // lines below ask the track for the observer's doctrine again.
            EXPECT_TRUE(d->RunOnceFor(*own, &track));
            ASSERT_NE(track.ObserverDoctrine(*own), nullptr);
            EXPECT_EQ(track.ObserverDoctrine(*own)->Name(), "Later");
            // Chooser and "Later" make two; a third would be "Shadow" still held after it was
            // replaced.
            EXPECT_EQ(interpreter.ScriptCount(), before + 2) << "the chooser and the tactic standing";
        }
        EXPECT_EQ(interpreter.ScriptCount(), before) << c.what << ": every tactic freed with its track";
    }
}

// A doctrine that names its successor in its own creation run gives way to it once that run is
// over; one that names itself every time stops after a few and is kept.
TEST(DoctrineScript, DoctrineNamingItsSuccessorWhenMade)
{
    struct Case {
        const char* what;
        const char* first;
        const char* pending;
    } cases[] = {
        {"a successor", "Hand", "Rest"},
        {"a chain of two", "Relay", "Rest"},
        {"itself", "Again", "Again"},
        {"none", "Rest", "Rest"},
    };
    for (const Case& c : cases) {
        Fixture f;
        SimPlatform* p = f.Make(f.ship);
        f.Write("Hand.txt", "if init then SetDoctrine \"Rest\" endif");
        f.Write("Relay.txt", "if init then SetDoctrine \"Hand\" endif");
        f.Write("Again.txt", "var made made = 1 if init then SetDoctrine \"Again\" endif");
        f.Write("Rest.txt", "var made made = 1");
        const size_t before = f.engine.World().Doctrine().ScriptCount();
        p->SetPendingDoctrine(c.first);
        // The chain is followed within SetPendingDoctrine: Relay names Hand, Hand names Rest, and
        // the pending name is already the last of them. Again names itself and is kept once the
        // links run out.
        EXPECT_EQ(p->pendingDoctrineName, c.pending) << c.what;
        EXPECT_TRUE(p->flags & SimPlatform::kPendingDoctrine) << c.what;
        EXPECT_EQ(f.engine.World().Doctrine().ScriptCount(), before + 1) << c.what << ": those given way to are freed";
        ASSERT_NE(p->pendingDoctrine, nullptr) << c.what;
        // Neither Hand nor Relay declares made, so a 1 shows that the doctrine left pending is the
        // end of the chain and that its creation run took place.
        EXPECT_EQ(p->pendingDoctrine->GetValue("made"), 1) << c.what;
        p->ApplyPendingDoctrine();
        EXPECT_NE(p->doctrine, nullptr) << c.what;
    }
}

// A submarine's tactic on a contact hears the player's order through its "DoctrinePriority": an
// attack on that contact (on any track of its platform) is 255, a waypoint not yet reached 0; a
// reached waypoint is taken off and the priority left alone; otherwise the range rules.
TEST(DoctrineScript, ASubmarinesPriorityOnAContactFollowsThePlayersOrder)
{
    // The order of these names is the order of the aims array below, which is indexed by them.
    enum Aim { None, ThisTrack, SameShip, OtherShip };
    struct Case {
        const char* what;
        int32_t command; // 0 no order
        Aim aim;
        double reached;   // the platform doctrine's "UserWaypointReached"
        double commsDepth;
        // 77 is a value none of the rules gives, so finding it afterwards means that the priority
        // was left alone. Comms depth comes before everything else: it gives 0 even with an attack
        // order on this very contact.
        double priority;  // afterwards (preset 77)
        bool orderLeft;
    } cases[] = {
        {"no order: by range", 0, None, 0, 0, 100, false},
        {"attack on this contact", kUserEngage, ThisTrack, 0, 0, 255, true},
        {"attack on another track of its platform", kUserEngage, SameShip, 0, 0, 255, true},
        {"attack on another ship", kUserEngage, OtherShip, 0, 0, 100, true},
        {"a waypoint on the way", kUserMove, None, 0, 0, 0, true},
        {"a waypoint reached", kUserMove, None, 1, 0, 77, false},
        {"ordered to comms depth", kUserEngage, ThisTrack, 0, 1, 0, true},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.Write("Watch.txt", "var DoctrinePriority var UserWaypointReached");
        SimPlatform* own = f.Make(f.sub);
        SimPlatform* ship = f.Make(f.ship);
        // At 25 km the range rule gives 100, which is neither the 255 of an attack nor the 0 of a
        // waypoint, so each outcome can be told apart.
        ship->Motion()->InitMotion(0, 25000, 0, 0, 0, 0);
        SimPlatform* third = f.Make(f.ship);
        third->Motion()->InitMotion(0, -5000, 0, 0, 0, 0);
        own->doctrine = f.Doctrine(*own, "var OrderedToCommsDepth var UserWaypointReached");
        own->doctrine->SetVariable("UserWaypointReached", c.reached);
        own->doctrine->SetVariable("OrderedToCommsDepth", c.commsDepth);
        Track track(ship, 0), sameShip(ship, 0), otherShip(third, 0);
        track.ApplyTactic(*own, "Watch", false);
        DoctrineScript* watch = track.ObserverDoctrine(*own);
        ASSERT_NE(watch, nullptr);
        watch->SetVariable("DoctrinePriority", 77);
        // The variable exists twice, in the platform's own doctrine and in the tactic on the
        // contact. Both are set here because both have to be cleared when the waypoint is taken
        // off.
        watch->SetVariable("UserWaypointReached", c.reached);
        OrderRecord* order = nullptr;
        if (c.command) {
            order = new OrderRecord(own);
            order->command = c.command;
            Track* aims[] = {nullptr, &track, &sameShip, &otherShip};
            if (Track* t = aims[c.aim]) {
                order->target = t;
                // The link ties the order to its track, beside the plain target pointer.
                order->Link(t);
            }
            own->userOrders.Append(order);
        }
        // The rule is called directly on the observer's record, without a track update, so no
        // doctrine runs in between and changes the variables.
        track.SetDoctrinePriority(*track.FindObserver(own->engineId));
        EXPECT_EQ(watch->GetValue("DoctrinePriority"), c.priority) << c.what;
        if (order) {
            // An order that is finished is marked dead and can still be read here.
            EXPECT_EQ(!(order->flags & OrderRecord::kDead), c.orderLeft) << c.what;
        }
        if (c.reached == 1) {
            EXPECT_EQ(watch->GetValue("UserWaypointReached"), 0) << c.what;
            EXPECT_EQ(own->doctrine->GetValue("UserWaypointReached"), 0) << c.what << ": the next waypoint is not reached at once";
        }
    }
}

// A platform that goes while it watches or engages a contact runs its doctrines' "losttrack" there
// first and its side ranks the contact afresh; the contact's own platform, a weapon, and a platform
// that only went by run nothing and leave the rank alone.
TEST(DoctrineScript, APlatformThatGoesLeavesTheContactsItWatches)
{
    enum Part { Observes, Engages, Tracked, Unrelated, Weapon };
    struct Case {
        const char* what;
        Part part;
        bool heard;
    } cases[] = {
        {"an observer with a tactic", Observes, true},
        {"a platform that engages it", Engages, true},
        {"the contact's own platform", Tracked, false},
        {"a platform not on it", Unrelated, false},
        {"a weapon running at it", Weapon, false},
    };
    for (const Case& c : cases) {
        Fixture f;
        const int16_t torpedo = f.db.AddTorpedo("Eel");
        WriteEngineMsg(*f.engine.ToEngineQueue(), f.db.Addresses());
        DispatchToEngineMessages(f.engine);
        f.Write("Watch.txt", "if losttrack then Identify \"HOSTILE\" endif");
        // Made first, so it is the front entry of the fixture's platforms and the one erased
        // below.
        SimPlatform* going = f.Make(c.part == Weapon ? torpedo : f.ship);
        going->side = 2;
        SimPlatform* other = f.Make(f.sub);
        other->side = 3;
        going->doctrine = f.Doctrine(*going, "var n");
        Track track(c.part == Tracked ? going : other, 0);
        // The weapon gets the same tactic as the observer. That it stays silent is therefore due
        // to its being a weapon, not to a missing doctrine.
        if (c.part == Observes || c.part == Weapon)
            track.ApplyTactic(*going, "Watch", false);
        if (c.part == Engages) {
            going->doctrine = f.Doctrine(*going, "if losttrack then Identify \"HOSTILE\" endif");
            // The engagement is built by hand. The index operator makes an empty slot, which gets
            // its record next, and the link lets the track hear when the platform goes.
            auto& record = track.engagements[going->engineId];
            record = std::make_unique<TrackEngagement>();
            record->platformId = going->engineId;
            track.Link(going);
        }
        if (c.part == Tracked)
            going->doctrine = f.Doctrine(*going, "if losttrack then Identify \"HOSTILE\" endif");
        // Two different marks for two sides: the one of the departing platform's side is cleared
        // to 0 when the contact is to be ranked afresh, the other side's must stay.
        track.sideFlags[2] = 9;
        track.sideFlags[3] = 6;
        // Copied now, because going points to a destroyed platform after the erase.
        const uint16_t id = going->engineId;
        f.platforms.erase(f.platforms.begin());
        EXPECT_EQ(track.identity == TargetClassFromName("HOSTILE"), c.heard) << c.what;
        EXPECT_EQ(track.sideFlags[2], c.heard ? 0 : 9) << c.what;
        EXPECT_EQ(track.sideFlags[3], 6) << c.what;
        // The records of the departed platform go in every case, whether or not a "losttrack" ran;
        // an id left here would name a platform that no longer exists.
        EXPECT_EQ(track.FindObserver(id), nullptr) << c.what;
        EXPECT_EQ(track.engagements.count(id), 0u) << c.what;
    }
}

// "Attack" offers the engagement through the world's attack tactic: at that tactic's priority, not
// the doctrine's, divided by own's weight for the target's group, and not at all where that weight
// is 0; the weapon named goes with it.
TEST(DoctrineWords, AttackOffersThroughTheWorldsAttackTactic)
{
    struct Case {
        uint8_t surfaceWeight;
        // The world's attack tactic has priority 75, divided by the weight: 75 / 1 = 75 and 75 / 3
        // = 25. A weight of 0 means no offer at all, so the division is not reached.
        int priority; // -1: no engagement
    } cases[] = {{1, 75}, {3, 25}, {0, -1}};
    for (const Case& c : cases) {
        Fixture f;
        SimPlatform* own = f.Make(f.ship);
        own->side = 0;
        // Set to 200 so that a priority taken from the doctrine by mistake would show: it would
        // give 200 or 66 in place of 75 or 25.
        own->doctrinePriority = 200;
        own->groupWeights[1] = c.surfaceWeight;
        SimPlatform* enemy = f.Make(f.ship);
        enemy->side = 1;
        Track track(enemy, 0);
        track.category = kCategorySurf;
        // The group number picks the entry of own's weights, so it has to match the index set
        // above.
        track.targetGroup = 1;
        f.Doctrine(*own, "Attack \"Kestrel\"", &track);
        const auto it = track.engagements.find(own->engineId);
        if (c.priority < 0) {
            EXPECT_TRUE(it == track.engagements.end()) << int(c.surfaceWeight);
            continue;
        }
        ASSERT_TRUE(it != track.engagements.end()) << int(c.surfaceWeight);
        EXPECT_EQ(it->second->priority, c.priority) << int(c.surfaceWeight);
        // The name given to Attack is looked up among the entities and stored as an index;
        // "Kestrel" is the frigate's own entry.
        EXPECT_EQ(it->second->weaponIndex, f.ship) << int(c.surfaceWeight);
    }
}

} // namespace
