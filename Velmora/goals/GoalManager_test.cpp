// Goals on a manager with a world built in the test: windows, area conditions, the goal words,
// walks in which goals fire, relayed firings, the goal record and the goal audio.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "Velmora/goals/GoalManager.h"
#include "Velmora/goals/ScoreManager.h"
#include "stations/StationPublic.h"

namespace {

// A world the manager sees: time, platforms, peers, removals and sounds.
struct GoalTestWorld {
    // The manager sees the sum of the two as time of day and now alone as game time, so a test can
    // move the clock without moving the start hour.
    double now = 0, startOfDay = 0;
    std::vector<GoalEntityView> entities;
    bool session = false, host = false;
    std::vector<std::vector<uint8_t>> sent;
    std::vector<int32_t> removed;
    std::vector<std::string> played, lines;
    std::vector<std::pair<int32_t, int32_t>> fired; // goal id, value

    // The callbacks capture this world by address and read it at call time, so a test may change
    // time or platforms between checks. The world must stay in place and outlive the manager that
    // uses them.
    GoalServices Services()
    {
        GoalServices s;
        s.now = [this] { return now; };
        s.timeOfDay = [this] { return startOfDay + now; };
        s.entities = [this](std::vector<GoalEntityView>& out) { out = entities; };
        // A listed platform has 40 damage and a missing one 100, which lets the PlatformDamage
        // cases tell the two apart.
        s.platformDamage = [this](int32_t id) -> double {
            for (const auto& e : entities)
                if (e.id == id)
                    return 40.0;
            return 100.0;
        };
        s.ownShipId = [] { return 1; };
        s.gameMode = [] { return 1; };
        // The campaign callbacks are left empty, so a manager on these services behaves as if no
        // campaign runs unless a test adds them.
        s.inSession = [this] { return session; };
        s.isHost = [this] { return host; };
        s.sendToAll = [this](const uint8_t* r, size_t n) { sent.emplace_back(r, r + n); };
        s.removePlatform = [this](int32_t id) { removed.push_back(id); };
        s.playAudio = [this](const char* name) {
            played.push_back(name);
            return true;
        };
        s.addMessageLine = [this](const char* text, uint32_t) { lines.push_back(text); };
        s.fired = [this](const MissionGoal& g, int32_t value, double) { fired.emplace_back(g.id, value); };
        return s;
    }
};

GoalEntityView GoalTestPlatform(int32_t id, double x, double y, int32_t side = 1, double knots = 5, int type = 2)
{
    GoalEntityView e;
    e.id = id;
    e.x = x;
    e.y = y;
    e.side = side;
    e.knots = knots;
    e.platformType = type;
    return e;
}

// The caller sets whatever else the case needs. Without an expression the goal fires on its
// conditions alone.
std::unique_ptr<ScenarioGoal> MakeTestGoal(int32_t id, int32_t type, const char* expression = nullptr)
{
    auto g = std::make_unique<ScenarioGoal>();
    g->id = id;
    g->goalType = type;
    std::snprintf(g->name, sizeof g->name, "Goal %d", id);
    if (expression)
        g->expression.Set(expression);
    return g;
}

struct GoalFixture : ::testing::Test {
    GoalTestWorld world;
    // Declared after the world, so it is built from a finished world and destroyed before it; its
    // destructor still uses the services.
    std::unique_ptr<GoalManager> manager = std::make_unique<GoalManager>(world.Services());
    // AddGoal takes the data over, so the emptied scenario goal can go at the end of the call.
    // Tests that need the goal later use the returned reference or FindGoal.
    MissionGoal& Add(std::unique_ptr<ScenarioGoal> g) { return manager->AddGoal(*g); }
};

TEST_F(GoalFixture, TimeWindowsDecideWhenAGoalIsConsidered)
{
    struct Case {
        double start, end, timeOfDay;
        bool fires;
    } cases[] = {
        {0, 0, 5, true},        // no window: the first check
        {10, 0, 5, false},      // start above 0 with end 0: never
        {10, 0, 50000, false},
        {0, 600, 600, true},    // the end itself still counts
        {0, 600, 600.5, false},
        {36000, 43200, 36000, true},
    };
    for (const Case& c : cases) {
        GoalTestWorld w;
        // Game time is 1 and the start of day makes up the rest, so timeOfDay gives exactly the
        // case's value: for 600.5 it is 599.5 + 1.
        w.now = 1;
        w.startOfDay = c.timeOfDay - 1;
        GoalManager m(w.Services());
        // Type 3 needs no platform in an area, so the window alone decides the result.
        auto g = MakeTestGoal(1, 3);
        g->startTime = c.start;
        g->endTime = c.end;
        m.AddGoal(*g);
        m.CheckAreaAndTimeGoals();
        EXPECT_EQ(m.IsGoalTriggered(1), c.fires) << c.start << " " << c.end << " at " << c.timeOfDay;
    }
}

// The goal's radius is 100. A platform at 50 is inside, while one at exactly 100 is not; likewise
// 10 knots fails a maximum of 10 and 9.9 passes. A filter of -1 is off, except that platform types
// 8 and 9 still need a matching class.
TEST_F(GoalFixture, AreaConditionsAreStrictAndFollowTheirFilters)
{
    struct Case {
        const char* what;
        int32_t type;
        GoalEntityView platform;
        int32_t maxSpeed, side, classRecord;
        bool fires;
    } cases[] = {
        {"inside", 0, GoalTestPlatform(7, 50, 0), -1, -1, -1, true},
        {"distance equal to the radius", 0, GoalTestPlatform(7, 100, 0), -1, -1, -1, false},
        {"speed equal to the maximum", 0, GoalTestPlatform(7, 50, 0, 1, 10), 10, -1, -1, false},
        {"speed below the maximum", 0, GoalTestPlatform(7, 50, 0, 1, 9.9), 10, -1, -1, true},
        {"other side", 0, GoalTestPlatform(7, 50, 0, 2), -1, 1, -1, false},
        {"platform type 8 without a class", 0, GoalTestPlatform(7, 50, 0, 1, 5, 8), -1, -1, -1, false},
        {"platform type 9 without a class", 0, GoalTestPlatform(7, 50, 0, 1, 5, 9), -1, -1, -1, false},
        {"platform type 8 with its class", 0, GoalTestPlatform(7, 50, 0, 1, 5, 8), -1, -1, 33, true},
    };
    for (const Case& c : cases) {
        GoalTestWorld w;
        w.entities = {c.platform};
        // Each platform gets class 33, but only the last case asks for it, so the type 8 and 9
        // cases before it fail for want of a class filter and not for a wrong class.
        w.entities[0].classRecord = 33;
        GoalManager m(w.Services());
        auto g = MakeTestGoal(1, c.type);
        g->radius = 100;
        g->maxSpeed = c.maxSpeed;
        g->side = c.side;
        g->classRecord = c.classRecord;
        m.AddGoal(*g);
        m.CheckAreaAndTimeGoals();
        EXPECT_EQ(m.IsGoalTriggered(1), c.fires) << c.what;
        if (c.fires) {
            // The platform that met the condition is recorded in triggerEntity, which FireGoal is
            // then given as the one to credit.
            EXPECT_EQ(m.FindGoal(1)->triggerEntity, 7) << c.what;
        }
    }
}

TEST_F(GoalFixture, AMovingAreaCountsItsCentreOnlyWhenTheGoalRemovesIt)
{
    // Platform 5 is the centre of its own area of radius 10 and platform 6 is far outside, so the
    // centre is the only candidate. Type 1 leaves it out and stays unfired; type 4 counts it,
    // fires, and RunConsequences removes platform 5.
    for (int32_t type : {1, 4}) {
        GoalTestWorld w;
        w.entities = {GoalTestPlatform(5, 1000, 1000), GoalTestPlatform(6, 5000, 5000)};
        GoalManager m(w.Services());
        auto g = MakeTestGoal(1, type);
        g->attachedTarget = 5;
        g->radius = 10;
        m.AddGoal(*g);
        m.CheckAreaAndTimeGoals();
        EXPECT_EQ(m.IsGoalTriggered(1), type == 4) << type;
        EXPECT_EQ(w.removed, type == 4 ? std::vector<int32_t>{5} : std::vector<int32_t>{}) << type;
    }
}

TEST_F(GoalFixture, GoalWordsAnswerForMissingGoalsPlatformsAndTheContextsDetection)
{
    // Platform 3 is the only one present, so asking for 77 gives the answer for a missing
    // platform.
    world.entities = {GoalTestPlatform(3, 0, 0)};
    // Each expression fires its goal when the word answers what the case expects.
    struct Case {
        const char* expression;
        bool fires;
    } cases[] = {
        {"IF ( TimeSinceGoalTriggered 99 == -1 ) then GoalTriggered ENDIF", true},
        {"IF ( PlatformDamage 77 == 100 ) then GoalTriggered ENDIF", true}, // removed: 100
        {"IF ( PlatformDamage 3 == 40 ) then GoalTriggered ENDIF", true},
        {"IF ( CompletedGoal -1 99 ) then GoalTriggered ENDIF", false},
        {"IF ( UserAction == -1 ) then GoalTriggered ENDIF", true},
        {"IF ( ActionFromString \"UserOrderedDepth\" == 13704 ) then GoalTriggered ENDIF", true},
        {"IF ( ActionFromString \"userordereddepth\" == -1 ) then GoalTriggered ENDIF", true},
    };
    // The ids run from 10 to 16, so goal 99 in the expressions stays a goal that does not exist. A
    // goal that did not fire stays filed and is evaluated again in later rounds, but each round
    // checks its own id.
    int32_t id = 10;
    for (const Case& c : cases) {
        auto g = MakeTestGoal(id, 3, c.expression);
        Add(std::move(g));
        manager->CheckAreaAndTimeGoals();
        EXPECT_EQ(manager->IsGoalTriggered(id), c.fires) << c.expression;
        ++id;
    }
}

TEST(GoalCampaign, CompletedGoalReadsThisMissionOrTheCampaignsMemory)
{
    // The campaign is on its mission 1 and remembers mission 0's goal 3 achieved, goal 4 not, and
    // (stale) mission 1's goal 2 achieved; in this mission goal 1 fires, goal 2 does not.
    struct Memory {
        // The row for mission 1 contradicts what happens in the live mission, where goal 2 does
        // not fire. The case {true, 1, 2, false} passes only if the current mission is answered
        // from the live goals.
        int32_t mission, goal;
        bool achieved;
    } const memory[] = {{0, 3, true}, {0, 4, false}, {1, 2, true}};
    struct Case {
        bool campaign;
        int32_t mission, goal;
        bool answer;
    } const cases[] = {
        {true, 0, 3, true},   // remembered achieved
        {true, 0, 4, false},  // remembered not achieved
        {true, 0, 5, false},  // remembered nothing
        {true, 2, 3, false},  // a later mission
        {true, -1, 1, true},  // this mission's
        {true, -1, 2, false},
        {true, 1, 1, true},   // the current mission number is this mission
        {true, 1, 2, false},  // ... whatever the memory holds for it
        {false, 0, 3, false}, // no campaign
        {false, -1, 1, true},
        {false, 1, 1, false},
    };
    for (const Case& c : cases) {
        GoalTestWorld world;
        GoalServices services = world.Services();
        if (c.campaign) {
            services.campaignMission = [] { return 1; };
            services.campaignGoal = [&memory](int32_t mission, int32_t goal, bool* achieved) {
                for (const Memory& m : memory)
                    if (m.mission == mission && m.goal == goal) {
                        *achieved = m.achieved;
                        return true;
                    }
                return false;
            };
        }
        GoalManager manager(std::move(services));
        auto fires = MakeTestGoal(1, 3);
        // The world has no platforms, so PlatformDamage 77 answers 100 and the comparison with 0
        // stays false: the goal exists but does not fire.
        auto never = MakeTestGoal(2, 3, "IF ( PlatformDamage 77 == 0 ) then GoalTriggered ENDIF");
        const std::string text = "IF ( CompletedGoal " + std::to_string(c.mission) + " " + std::to_string(c.goal) +
                                 " ) then GoalTriggered ENDIF";
        auto asks = MakeTestGoal(9, 3, text.c_str());
        manager.AddGoal(*fires);
        manager.AddGoal(*never);
        manager.CheckAreaAndTimeGoals();
        // Added after goal 1 has fired, so neither the periodic check nor the completion walk
        // inside that firing reaches it. The explicit EvaluateCompletionGoals call is what
        // evaluates it.
        manager.AddGoal(*asks);
        manager.EvaluateCompletionGoals();
        const std::string what = std::string(c.campaign ? "campaign " : "none ") + text;
        // The direct call and the expression word are checked against the same expected answer, so
        // the two routes cannot drift apart.
        EXPECT_EQ(manager.CompletedGoal(c.mission, c.goal), c.answer) << what;
        EXPECT_EQ(manager.IsGoalTriggered(9), c.answer) << what;
    }
}

TEST_F(GoalFixture, TimeSinceGoalTriggeredCountsFromTheFiring)
{
    Add(MakeTestGoal(1, 3));
    Add(MakeTestGoal(2, 0, "IF ( TimeSinceGoalTriggered 1 > 29 ) then GoalTriggered ENDIF"));
    // Filed as type 0, the goal is in the periodic list but not in the completion list. Switched
    // to type 3 afterwards, it is evaluated without an area, so the expression alone decides.
    manager->FindGoal(2)->goalType = 3;
    manager->CheckAreaAndTimeGoals();
    EXPECT_TRUE(manager->IsGoalTriggered(1));
    EXPECT_EQ(manager->GetGoalTriggerTime(1), 0.0);
    // Goal 1 fired at 0. At 20 the word gives 20, which is not above 29; at 30 it gives 30, and
    // goal 2 fires.
    world.now = 20;
    manager->CheckAreaAndTimeGoals();
    EXPECT_FALSE(manager->IsGoalTriggered(2));
    world.now = 30;
    manager->CheckAreaAndTimeGoals();
    EXPECT_TRUE(manager->IsGoalTriggered(2));
}

TEST_F(GoalFixture, ADetectionFiresItsGoalAndIsRememberedForOthers)
{
    Add(MakeTestGoal(1, 3, "IF ( Detect 110 ) then GoalTriggered ENDIF"));
    world.startOfDay = 0;
    // A type 3 goal is also in the periodic and completion lists: no detection yet, no firing.
    manager->CheckAreaAndTimeGoals();
    EXPECT_FALSE(manager->IsGoalTriggered(1));
    // The wrong contact does not fire the goal, yet evaluating its Detect word stores the pair
    // (42, -1). OnDetection itself stores nothing.
    manager->OnDetection(42);
    EXPECT_FALSE(manager->IsGoalTriggered(1));
    EXPECT_TRUE(manager->HasDetectionPair(42, -1));
    manager->OnDetection(110);
    EXPECT_TRUE(manager->IsGoalTriggered(1));
    // A goal added later still finds the remembered detection.
    Add(MakeTestGoal(2, 3, "IF ( Detect 42 ) then GoalTriggered ENDIF"));
    // No detection event is running in a periodic check, so the remembered pair is what lets
    // Detect 42 succeed.
    manager->CheckAreaAndTimeGoals();
    EXPECT_TRUE(manager->IsGoalTriggered(2));
}

TEST_F(GoalFixture, GoalsFiringDuringAWalkSkipNoneAndNoGoalFiresTwice)
{
    // Three plain goals in one periodic list: each fires in the same pass.
    Add(MakeTestGoal(1, 3));
    Add(MakeTestGoal(2, 3));
    Add(MakeTestGoal(3, 3));
    // Completion goals fired by goals of the same walk.
    Add(MakeTestGoal(4, 3, "IF ( CompletedGoal -1 1 and CompletedGoal -1 5 ) then GoalTriggered ENDIF"));
    Add(MakeTestGoal(5, 3, "IF ( CompletedGoal -1 2 ) then GoalTriggered ENDIF"));
    Add(MakeTestGoal(6, 3, "IF ( CompletedGoal -1 4 ) then GoalTriggered ENDIF"));
    // Goal 1's firing starts a completion walk that fires 2, which starts another that fires 3.
    // Goal 4 still lacks 5 at that point; 5 then fires because 2 has, its own walk fires 4, and
    // that fires 6. The reports arrive as 1, 2, 3, 5, 4, 6, and the outer walks pass over all of
    // them.
    manager->CheckAreaAndTimeGoals();
    for (int32_t id = 1; id <= 6; ++id)
        EXPECT_TRUE(manager->IsGoalTriggered(id)) << id;
    manager->CheckAreaAndTimeGoals();
    manager->EvaluateCompletionGoals();
    // Six reports after two more passes show that no goal fired again, and the empty lists show
    // that each firing took its goal out everywhere.
    ASSERT_EQ(world.fired.size(), 6u);
    for (int i = 0; i < GoalManager::kListCount; ++i)
        EXPECT_TRUE(manager->ListOf(static_cast<GoalManager::List>(i)).empty()) << i;
}

TEST_F(GoalFixture, TwoGoalsAreFiledByTheirWordsAsSpelledAndTheirType)
{
    struct Case {
        int32_t type;
        const char* expression;
        std::vector<GoalManager::List> lists;
    } cases[] = {
        {3, nullptr, {GoalManager::kPeriodic, GoalManager::kCompletion}},
        {2, nullptr, {GoalManager::kDamage}},
        {7, nullptr, {}},
        {2, "IF ( UserAction == 13704 ) then GoalTriggered ENDIF", {GoalManager::kUserAction, GoalManager::kDamage}},
        {2, "IF ( useraction == 13704 ) then GoalTriggered ENDIF", {GoalManager::kDamage}},
        {2, "IF ( Attack 1 2 ) then GoalTriggered ENDIF", {GoalManager::kDamage, GoalManager::kAttack}},
        {2, "IF ( Detect 1 ( ENDIF", {GoalManager::kDamage}}, // does not compile: its words file nothing
    };
    for (const Case& c : cases) {
        GoalTestWorld w;
        GoalManager m(w.Services());
        auto g = MakeTestGoal(1, c.type, c.expression);
        MissionGoal& goal = m.AddGoal(*g);
        std::vector<GoalManager::List> in;
        // Lists are collected in the order of the enum, so the expected vectors must be written in
        // that order too: kUserAction before kDamage, kDamage before kAttack.
        for (int i = 0; i < GoalManager::kListCount; ++i)
            for (MissionGoal* x : m.ListOf(static_cast<GoalManager::List>(i)))
                if (x == &goal)
                    in.push_back(static_cast<GoalManager::List>(i));
        EXPECT_EQ(in, c.lists) << (c.expression ? c.expression : "no expression") << " type " << c.type;
    }
}

TEST_F(GoalFixture, ADamageGoalFiresAtItsLevelCreditingTheAttacker)
{
    auto g = MakeTestGoal(1, 2);
    g->attachedTarget = 9;
    g->damage = 50;
    Add(std::move(g));
    // 49 on the right platform is one short of the level, and 100 on platform 8 hits the wrong
    // target. Then 50 on platform 9 meets the level exactly and credits attacker 4.
    manager->OnPlatformDamage(9, 4, 49);
    manager->OnPlatformDamage(8, 4, 100);
    EXPECT_FALSE(manager->IsGoalTriggered(1));
    manager->OnPlatformDamage(9, 4, 50);
    ASSERT_EQ(world.fired.size(), 1u);
    EXPECT_EQ(world.fired[0], std::make_pair(1, 4));
}

TEST_F(GoalFixture, AReturnToBaseGoalFiresWhenThePlatformThatEnteredIsRemoved)
{
    world.entities = {GoalTestPlatform(7, 10, 10)};
    auto g = MakeTestGoal(1, 0);
    g->radius = 100;
    g->returnToBase = 1;
    Add(std::move(g));
    // Platform 7 is about 14 from the centre, well within 100, so the condition is met. The goal
    // does not fire yet: it moves from the periodic list to the return list with 7 as its
    // triggerEntity.
    manager->CheckAreaAndTimeGoals();
    EXPECT_FALSE(manager->IsGoalTriggered(1));
    EXPECT_EQ(manager->ListOf(GoalManager::kPeriodic).size(), 0u);
    // Removing platform 8 leaves the goal waiting, because the removed id must equal the recorded
    // one.
    manager->OnEntityDestroyed(8);
    EXPECT_FALSE(manager->IsGoalTriggered(1));
    manager->OnEntityDestroyed(7);
    EXPECT_TRUE(manager->IsGoalTriggered(1));
}

TEST_F(GoalFixture, ARelayedGoalScoresButCreatesRemovesAndSendsNothing)
{
    ScoreManager score;
    manager->SetScoreManager(&score);
    // With a session running, an ordinary firing would send a record, so the empty sent list below
    // shows that the relayed path holds it back.
    world.session = true;
    world.host = false;
    // Type 4 and action 2 both lead to removing platform 5 when RunConsequences runs. An empty
    // removed list therefore shows that the relayed firing skipped it.
    auto g = MakeTestGoal(1, 4);
    g->attachedTarget = 5;
    g->action = 2;
    g->points = 30;
    std::snprintf(g->audio, sizeof g->audio, "alarm");
    g->messageType = 1;
    g->description.Set("Convoy sighted");
    score.AddGoalResult([] {
        GoalResult r;
        r.goalId = 1;
        r.points = 30;
        return r;
    }());
    Add(std::move(g));
    uint8_t record[kGoalRecordSize];
    // The value 12 and the time 75.5 belong to the sender. They must come back as the credited id
    // and the trigger time, although the local clock stands at 0.
    EncodeGoalRecord(1, 12, 75.5, record);
    EXPECT_TRUE(manager->ApplyGoalRecord(record, sizeof record));
    EXPECT_TRUE(manager->IsGoalTriggered(1));
    EXPECT_EQ(manager->GetGoalTriggerTime(1), 75.5);
    EXPECT_TRUE(world.removed.empty());
    EXPECT_TRUE(world.sent.empty());
    EXPECT_EQ(world.played, std::vector<std::string>{"alarm.wav"});
    EXPECT_EQ(world.lines, std::vector<std::string>{"Convoy sighted"});
    int32_t achieved = 0, possible = 0;
    // The only row holds 30 points and all 30 are achieved, hence 100.
    EXPECT_EQ(score.GetScore(-1, &achieved, &possible), 100);
    EXPECT_EQ(score.FindGoalRow(1)->credited, 12);

    // Fired here in a session: the peers hear of it, once.
    Add(MakeTestGoal(2, 3));
    manager->CheckAreaAndTimeGoals();
    ASSERT_EQ(world.sent.size(), 1u);
    uint8_t expected[kGoalRecordSize];
    EncodeGoalRecord(2, -1, 0.0, expected); // a goal without a condition credits no one
    EXPECT_EQ(world.sent[0], std::vector<uint8_t>(expected, expected + kGoalRecordSize));
}

TEST_F(GoalFixture, GoalRecordsThatAreNotOneAreDropped)
{
    // Type 7 without an expression is in no event list, so an accepted record is the only thing in
    // this test that can fire the goal.
    Add(MakeTestGoal(1, 7));
    uint8_t good[kGoalRecordSize];
    EncodeGoalRecord(1, 3, 10.0, good);
    struct Case {
        const char* what;
        size_t size;
        // The byte to overwrite, or -1 for none. Byte 2 holds the type, where 216 replaces 217,
        // and byte 0 starts the size field, where 25 replaces 24.
        int offset;
        uint8_t value;
        double time;
        int32_t id;
    } cases[] = {
        {"short", 23, -1, 0, 10.0, 1},
        {"long", 25, -1, 0, 10.0, 1},
        {"wrong type", 24, 2, 216, 10.0, 1},
        {"wrong size field", 24, 0, 25, 10.0, 1},
        {"unknown goal", 24, -1, 0, 10.0, 2},
        {"time not a number", 24, -1, 0, std::numeric_limits<double>::quiet_NaN(), 1},
        {"infinite time", 24, -1, 0, std::numeric_limits<double>::infinity(), 1},
    };
    for (const Case& c : cases) {
        // Larger than a record, so the case that claims 25 bytes still points at memory inside the
        // array.
        uint8_t bytes[32] = {};
        EncodeGoalRecord(c.id, 3, c.time, bytes);
        if (c.offset >= 0)
            bytes[c.offset] = c.value;
        EXPECT_FALSE(manager->ApplyGoalRecord(bytes, c.size)) << c.what;
        EXPECT_FALSE(manager->IsGoalTriggered(1)) << c.what;
    }
    // The same goal accepts a good record afterwards, so the rejected ones left it unfired and
    // still able to fire.
    EXPECT_TRUE(manager->ApplyGoalRecord(good, sizeof good));
    EXPECT_FALSE(manager->TriggerGoalById(99, 0, 1.0));
}

TEST_F(GoalFixture, GoalAudioIsABareNameOfTheSoundFolders)
{
    struct Case {
        const char* audio;
        std::vector<std::string> played;
    } cases[] = {
        {"", {}},
        {"alarm", {"alarm.wav"}},
        {"alarm.ogg", {"alarm.ogg"}},
        {"..\\..\\etc\\passwd", {}},
        {"sub/alarm", {}},
        {"/tmp/alarm.wav", {}},
    };
    // The goal must fire in each case, even with no name or a refused one: the audio has no say in
    // the firing. A bare name without a dot gets ".wav", and names with path separators do not
    // reach playAudio.
    for (const Case& c : cases) {
        GoalTestWorld w;
        GoalManager m(w.Services());
        auto g = MakeTestGoal(1, 3);
        std::snprintf(g->audio, sizeof g->audio, "%s", c.audio);
        m.AddGoal(*g);
        m.CheckAreaAndTimeGoals();
        EXPECT_TRUE(m.IsGoalTriggered(1)) << c.audio;
        EXPECT_EQ(w.played, c.played) << c.audio;
    }
}

TEST_F(GoalFixture, AMessageGoalInTrainingAddsTheSeparator)
{
    GoalTestWorld w;
    GoalServices s = w.Services();
    // Replaces the world's mode 1 with 0, the mode in which FireGoal adds the dashed line after
    // the message.
    s.gameMode = [] { return 0; };
    GoalManager m(s);
    auto g = MakeTestGoal(1, 3);
    g->messageType = 1;
    g->description.Set("Well done");
    m.AddGoal(*g);
    m.CheckAreaAndTimeGoals();
    EXPECT_EQ(w.lines, (std::vector<std::string>{"Well done", "- - - - - - - - - - - - - - - -"}));
    // A goal with message type 1 goes to the message lines and leaves the goal log empty.
    EXPECT_TRUE(m.Events().empty());
    // Message type 0 goes to the goal log instead.
    Add(MakeTestGoal(2, 3));
    manager->CheckAreaAndTimeGoals();
    ASSERT_EQ(manager->Events().size(), 1u);
    EXPECT_EQ(manager->Events()[0].goalId, 2);
}

TEST_F(GoalFixture, SubGoalsMustFireFirst)
{
    auto parent = MakeTestGoal(1, 3);
    Add(std::move(parent));
    auto child = MakeTestGoal(2, 0);
    child->parentGoalId = 1;
    child->radius = 10;
    Add(std::move(child));
    // Both goals must be added by now, because the parent is looked up by id among the goals the
    // manager holds.
    manager->ResolvePrerequisites();
    world.now = 1;
    // The parent waits for the child; the child's area is empty.
    manager->CheckAreaAndTimeGoals();
    EXPECT_FALSE(manager->IsGoalTriggered(1));
    // The parent comes first in the periodic walk and is passed over because its child has not
    // fired. The child then finds platform 4 at its centre and fires. The parent, being type 3, is
    // in the completion list as well, so it fires within the same check.
    world.entities = {GoalTestPlatform(4, 0, 0)};
    manager->CheckAreaAndTimeGoals();
    EXPECT_TRUE(manager->IsGoalTriggered(2));
    EXPECT_TRUE(manager->IsGoalTriggered(1)); // through the completion walk of the child's firing
}

} // namespace
