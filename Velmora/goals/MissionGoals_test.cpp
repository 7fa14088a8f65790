// The score and goals of a mission started in each game mode: only a campaign's carry the campaign's place.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Velmora/goals/CampaignMemory.h"
#include "Velmora/goals/GoalManager.h"
#include "Velmora/goals/MissionGoals.h"
#include "Velmora/goals/ScoreManager.h"
#include "Velmora/simclient/GameScenario.h"

namespace {

const std::string kCampaignTestMission = "VERSION 2\nOWNALLIANCE 0\nTOTALNUMSIDES 2\nNUMDRIVEABLES 1\nMONTH 6\nLATLONG 57 5\n";

struct CampaignCase {
    int32_t mode;
    bool campaign;
};

TEST(MissionGoals, CampaignModesCarryTheCampaignPlaceIntoTheScore)
{
    ScenarioManager manager{5};
    ASSERT_TRUE(manager.scenario->LoadFromMemory(kCampaignTestMission.data(), kCampaignTestMission.size(), "place.ms", false, false));
    int asked = 0;
    CampaignMissionState memory;
    memory.SetGoalState(0, 3, true);
    memory.SetGoalState(0, 4, false);
    SetCampaignPlaceSource([&asked, &memory] {
        ++asked;
        CampaignPlace place{1, 3, "Patrol"};
        place.memory = [&memory] { return &memory; };
        return place;
    });
    for (const CampaignCase c : {CampaignCase{0, false}, {1, false}, {2, true}, {5, true}, {6, false}, {8, false}}) {
        SCOPED_TRACE(c.mode);
        asked = 0;
        StartMissionGoals(*manager.scenario, nullptr, 7, c.mode);
        const ScoreManager* score = GetScoreManager();
        ASSERT_NE(score, nullptr);
        EXPECT_EQ(asked, c.campaign ? 1 : 0);
        EXPECT_EQ(score->gameMode, c.mode);
        EXPECT_EQ(score->campaignMission, c.campaign ? 1 : -1);
        EXPECT_EQ(score->campaignCount, c.campaign ? 3 : -1);
        EXPECT_EQ(score->campaignName, c.campaign ? "Patrol" : "");
        const bool campaignLine = score->BuildGoalsText(false, false).find(">Patrol\n") != std::string::npos;
        EXPECT_EQ(campaignLine, c.campaign);
        // The goals read what the campaign remembers of its mission 0.
        ASSERT_NE(GetGoalManager(), nullptr);
        EXPECT_EQ(GetGoalManager()->CompletedGoal(0, 3), c.campaign);
        EXPECT_FALSE(GetGoalManager()->CompletedGoal(0, 4));
        StopMissionGoals();
    }
    SetCampaignPlaceSource(nullptr);
}

TEST(MissionGoals, ACampaignNameLongerThanTheRecordFieldIsCut)
{
    ScenarioManager manager{5};
    ASSERT_TRUE(manager.scenario->LoadFromMemory(kCampaignTestMission.data(), kCampaignTestMission.size(), "place.ms", false, false));
    SetCampaignPlaceSource([] { return CampaignPlace{0, 1, std::string(300, 'c')}; });
    StartMissionGoals(*manager.scenario, nullptr, 7, 2);
    ASSERT_NE(GetScoreManager(), nullptr);
    EXPECT_EQ(GetScoreManager()->campaignName, std::string(255, 'c'));
    StopMissionGoals();
    SetCampaignPlaceSource(nullptr);
}

// The debrief's scenario name: the title when the mission has one, otherwise the file name the
// mission list shows (no folder, no extension).
TEST(MissionGoals, TheScenarioNameIsTheTitleOrElseTheListedFileName)
{
    struct NameCase {
        std::string title;
        const char* path;
        const char* expected;
    };
    for (const NameCase& c : {NameCase{"", "scenario/Untitled.mu", "Untitled"},
                              {"", "C:\\Games\\scenario\\Far North.ms", "Far North"},
                              {"", "two.dots.ms", "two.dots"},
                              {"Keldran Shadow", "scenario/Keldran.ms", "Keldran Shadow"}}) {
        SCOPED_TRACE(c.path);
        std::string text = kCampaignTestMission;
        if (!c.title.empty())
            text += "MISSIONTITLE\nBEGINTEXT\n" + c.title + "\nENDTEXT\n";
        ScenarioManager manager{5};
        ASSERT_TRUE(manager.scenario->LoadFromMemory(text.data(), text.size(), c.path, false, false));
        StartMissionGoals(*manager.scenario, nullptr, 7, 0);
        ASSERT_NE(GetScoreManager(), nullptr);
        EXPECT_STREQ(GetScoreManager()->ScenarioName(), c.expected);
        EXPECT_NE(GetScoreManager()->BuildGoalsText(false, false).find(c.expected), std::string::npos);
        StopMissionGoals();
    }
}

// Played with hull 1 of the mission below: a goal for another drivable hull counts only on a
// session's host, a goal tied to a platform only when that platform is in the mission.
const std::string kHullGoalsMission = R"(VERSION 2
OWNALLIANCE 0
TOTALNUMSIDES 2
NUMDRIVEABLES 2
MONTH 6
LATLONG 57 5
ENTITY 100 SUBENTITY
HULLID 1
ALLIANCE 0
POS 0 0 -60
PROB 100
DRIVEABLE 1
END
ENTITY 150 SURFENTITY
HULLID 5
ALLIANCE 0
POS 5000 0 0
PROB 100
DRIVEABLE 1
END
GOAL 0 0 1
BEGIN
GOALID 1
POINTS 10
END
GOAL 0 0 1
BEGIN
GOALID 2
DRIVEABLEHULLID 1
POINTS 20
END
GOAL 0 0 1
BEGIN
GOALID 3
DRIVEABLEHULLID 5
CRITICAL 1
POINTS 300
END
GOAL 0 0 1
BEGIN
GOALID 4
ATTACHEDOBJ 5
POINTS 40
END
GOAL 0 0 1
BEGIN
GOALID 5
ATTACHEDOBJ 9
POINTS 50
END
GOAL 0 0 1
BEGIN
GOALID 6
ATTACHEDTARGETOBJ 9
POINTS 60
END
GOAL 0 0 1
BEGIN
GOALID 7
ATTACHEDOBJ 9
DRIVEABLEHULLID 1
POINTS 70
END
GOAL 0 0 1
BEGIN
GOALID 8
ATTACHEDTARGETOBJ 5
DRIVEABLEHULLID 5
POINTS 80
END
)";

struct TakesPartCase {
    int32_t goalId;
    bool single, host;
};

TEST(MissionGoals, GoalsForAnotherHullOrAMissingPlatformStayOut)
{
    ScenarioManager manager{5};
    ASSERT_TRUE(manager.scenario->LoadFromMemory(kHullGoalsMission.data(), kHullGoalsMission.size(), "hulls.ms", false, false));
    ASSERT_EQ(manager.scenario->goals.size(), 8u);
    const TakesPartCase cases[] = {{1, true, true},  {2, true, true},   {3, false, true},  {4, true, true},
                                   {5, false, false}, {6, false, false}, {7, false, false}, {8, true, true}};
    for (const TakesPartCase& c : cases) {
        SCOPED_TRACE(c.goalId);
        const ScenarioGoal* goal = nullptr;
        for (const auto& g : manager.scenario->goals)
            if (g->id == c.goalId)
                goal = g.get();
        ASSERT_NE(goal, nullptr);
        EXPECT_EQ(GoalTakesPart(*manager.scenario, *goal, 1, false), c.single);
        EXPECT_EQ(GoalTakesPart(*manager.scenario, *goal, 1, true), c.host);
    }
    // Started for hull 1 outside a session: the score holds exactly the goals that take part.
    StartMissionGoals(*manager.scenario, nullptr, 1, 1);
    ASSERT_NE(GetScoreManager(), nullptr);
    std::vector<int32_t> rows;
    for (const GoalResult& row : GetScoreManager()->GoalResults())
        rows.push_back(row.goalId);
    EXPECT_EQ(rows, (std::vector<int32_t>{1, 2, 4, 8}));
    int32_t achieved = -1, possible = -1;
    GetScoreManager()->GetScore(1, &achieved, &possible);
    EXPECT_EQ(possible, 10 + 20 + 40 + 80);
    EXPECT_TRUE(GetScoreManager()->IsMissionSuccessful(1)) << "the critical goal of hull 5 is not hull 1's";
    StopMissionGoals();
}

} // namespace

#include "Velmora/db/GameDatabase.h"
#include "Velmora/shell/InstallPaths.h"
#include "Velmora/simclient/EngineLink.h"
#include "Velmora/simclient/EntityMirror.h"
#include "Velmora/simclient/FakeEngineQueues.h"
#include "Velmora/soundmanager/SoundManager.h"
#include "Velmora/soundmanager/SoundManagerTesting.h"
#include "Velmora/sound/SoundTesting.h"
#include "engine/MsgQ.h"
#include "platform/Paths.h"

#include <filesystem>

namespace {

// A goal's CREATEOBJECT: the platform of that Entity record stands at the goal's place in the
// mirror at once, and the engine hears its state, its velocity and then the record that makes it;
// a record the database lacks makes nothing.
TEST(MissionGoals, AGoalsNewPlatformStandsAtItsPlaceAndTheEngineMakesIt)
{
    GameDatabase db;
    db.SetErrorCallback([](int32_t, int32_t, const char*, int32_t, const char*, int32_t) {});
    if (!db.Load(platform::JoinPath(VELMORA_BINARY_DIR, "sample").c_str()))
        GTEST_SKIP() << "no sample install in this build";
    SetMirrorDatabase(&db);
    CreateEntityTable();
    MsgQ to(4096, 128, kToSimEngineMsgQName), from(8, 128, kFromSimEngineMsgQName);
    FakeEngineQueues fake(&to, &from);
    ASSERT_TRUE(ConnectEngine());
    const GoalServices services = DefaultGoalServices();
    ASSERT_TRUE(services.createPlatform);
    services.createPlatform(4242, 100, 200);
    EXPECT_TRUE(EntityTable().empty());
    EXPECT_EQ(to.PeekRead(), nullptr);
    services.createPlatform(151, 5000, -7000);
    ASSERT_EQ(EntityTable().size(), 1u);
    EntityMirror& made = *EntityTable().begin()->second;
    ASSERT_NE(made.entity, nullptr);
    EXPECT_EQ(made.entity->recordNumber, 151);
    EXPECT_EQ(made.side, 0);
    const MotionState at = made.StateAt(GameClockTime());
    EXPECT_NEAR(at.x, 5000, 1e-6);
    EXPECT_NEAR(at.y, -7000, 1e-6);
    EXPECT_NEAR(at.speed, 0, 1e-9);
    std::vector<int> types;
    while (uint8_t* slot = to.PeekRead()) {
        types.push_back(slot[2]);
        to.ReleaseRead();
    }
    EXPECT_EQ(types, (std::vector<int>{kMsgSetMotionState, kMsgSetVelocity, kMsgApplyRemoteState}));
    DisconnectEngine();
    DestroyEntityTable();
    SetMirrorDatabase(nullptr);
}

// A goal's AUDIO is looked for as the name itself, in the sound folder's archive and in the
// mission folder; the first that exists plays. Without the sound manager, or found nowhere, it
// plays nothing.
TEST(MissionGoals, AGoalsAudioPlaysFromTheMissionFolder)
{
    std::filesystem::create_directories(SoundPath("goal_missions"));
    ResetSoundLibraryForTest();
    InstallFolders& folders = MutableInstallFolders();
    const InstallFolders saved = folders;
    folders.sfx = SoundPath("goal_sfx");
    folders.scenario = SoundPath("goal_missions");
    WriteConstantWave("goal_missions/goal_call.wav", 22050, 1, 16, 2205, {2000});
    const GoalServices services = DefaultGoalServices();
    ASSERT_TRUE(services.playAudio);
    EXPECT_FALSE(services.playAudio("goal_call.wav")) << "no sound manager";
    SoundWorld world;
    ASSERT_TRUE(CreateSoundManager(world, SoundSettings{}, QuietStartup()));
    EXPECT_FALSE(services.playAudio("goal_missing.wav"));
    EXPECT_TRUE(services.playAudio("goal_call.wav"));
    EXPECT_EQ(GetStreamFileCount(GetSoundManager()->MessageQueue()), 1);
    DestroySoundManager();
    ResetSoundLibraryForTest();
    folders = saved;
}

} // namespace
