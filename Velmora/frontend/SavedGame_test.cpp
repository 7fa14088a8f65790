// Saved games: the header's layout and what its reader refuses, the extensions by game mode, the
// names a new save takes, the names the save dialog accepts, the mission sections a resumed
// mission reads back and the section of the stations' own blocks.
#include "Velmora/frontend/SavedGame.h"
#include "Velmora/frontend/CreditsScreen.h"
#include "Velmora/frontend/SaveGameDialog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>

#include <sys/stat.h>
#include <map>

#include "Velmora/goals/GoalManager.h"
#include "Velmora/goals/ScoreManager.h"
#include "Velmora/simclient/ContactManager.h"
#include "Velmora/simclient/GameScenario.h"
#include "Velmora/simclient/SerialRegistryTesting.h"
#include "Velmora/simclient/TacticalObject.h"
#include "platform/FileIO.h"
#include "simshared/motion/MemorySaveStream.h"

namespace {

SavedGameHeader CampaignHeader()
{
    SavedGameHeader h;
    h.description = "Before the strait";
    h.title = "Keldran Shadow";
    h.subTitle = "Shadow the frigate north";
    h.missionFile = "Keldran.ms";
    h.entityId = 1;
    h.seed = 0x12345678;
    h.value = 101;
    h.campaign = true;
    h.campaignName = "Patrol";
    h.campaignFile = "Patrol.cam";
    h.campaignMission = 1;
    return h;
}

int32_t Int32At(const std::vector<uint8_t>& b, size_t at)
{
    int32_t v = 0;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

// The goal and score managers as a mission's start makes them: goals 1, 2 (with a time window)
// and 3, a score row for each, the clock standing at now.
void StartGoals(double now, double* clock)
{
    DestroyGoalManager();
    *clock = now;
    GoalServices services;
    services.now = [clock] { return *clock; };
    GoalManager& goals = CreateGoalManager(services);
    ScoreManager& score = CreateScoreManager();
    goals.SetScoreManager(&score);
    for (int32_t id : {1, 2, 3}) {
        ScenarioGoal sg;
        sg.id = id;
        sg.goalType = 3;
        std::snprintf(sg.name, sizeof sg.name, "Goal %d", id);
        sg.points = 10 * id;
        MissionGoal& g = goals.AddGoal(sg);
        if (id == 2) {
            g.startTime = 30;
            g.endTime = 90;
        }
        GoalResult row;
        row.goalId = id;
        row.points = sg.points;
        score.AddGoalResult(row);
    }
}

const GoalResult* ScoreRow(int32_t id)
{
    for (const GoalResult& row : GetScoreManager()->GoalResults())
        if (row.goalId == id)
            return &row;
    return nullptr;
}

// A contact on platform entity with its letter's next number and a solution.
ContactTrack* AddContact(ContactManager& contacts, uint8_t letter, int32_t entity, double x, double y, double course, double speed)
{
    auto* track = new ContactTrack(&contacts, true);
    track->letter = letter;
    track->number = contacts.AssignNumber(letter, 0, entity);
    track->entityId = entity;
    track->solutionX = x;
    track->solutionY = y;
    track->course = course;
    track->speed = speed;
    track->solutionTime = 30;
    track->hasSolution = 1;
    contacts.AddTrack(track);
    return track;
}

} // namespace

TEST(SavedGame, HeaderFieldsStandWhereTheFileKeepsThem)
{
    const std::vector<uint8_t> b = WriteSavedGameHeader(CampaignHeader());
    ASSERT_EQ(b.size(), 1560u);
    EXPECT_EQ(Int32At(b, 0), 29);
    EXPECT_STREQ(reinterpret_cast<const char*>(&b[4]), "Before the strait");
    EXPECT_STREQ(reinterpret_cast<const char*>(&b[260]), "Keldran Shadow");
    EXPECT_STREQ(reinterpret_cast<const char*>(&b[516]), "Shadow the frigate north");
    EXPECT_STREQ(reinterpret_cast<const char*>(&b[772]), "Keldran.ms");
    EXPECT_EQ(b[1028], 1);
    EXPECT_EQ(b[1029], 0);
    EXPECT_EQ(Int32At(b, 1032), 0x12345678);
    EXPECT_EQ(Int32At(b, 1036), 101);
    EXPECT_EQ(b[1040], 1);
    EXPECT_STREQ(reinterpret_cast<const char*>(&b[1041]), "Patrol");
    EXPECT_STREQ(reinterpret_cast<const char*>(&b[1297]), "Patrol.cam");
    EXPECT_EQ(Int32At(b, 1556), 1);

    SavedGameHeader back;
    std::string why;
    ASSERT_TRUE(ReadSavedGameHeader(b.data(), b.size(), back, &why)) << why;
    EXPECT_EQ(back.description, "Before the strait");
    EXPECT_EQ(back.subTitle, "Shadow the frigate north");
    EXPECT_EQ(back.missionFile, "Keldran.ms");
    EXPECT_EQ(back.entityId, 1);
    EXPECT_EQ(back.seed, 0x12345678);
    EXPECT_EQ(back.value, 101);
    EXPECT_TRUE(back.campaign);
    EXPECT_EQ(back.campaignFile, "Patrol.cam");
    EXPECT_EQ(back.campaignMission, 1);
}

TEST(SavedGame, ASingleMissionLeavesTheCampaignFieldsEmptyAndLongTextsAreCut)
{
    SavedGameHeader h = CampaignHeader();
    h.campaign = false;
    h.description = std::string(400, 'd');
    const std::vector<uint8_t> b = WriteSavedGameHeader(h);
    EXPECT_EQ(b[1040], 0);
    for (size_t i = 1041; i < 1560; ++i)
        ASSERT_EQ(b[i], 0) << i;
    SavedGameHeader back;
    ASSERT_TRUE(ReadSavedGameHeader(b.data(), b.size(), back, nullptr));
    EXPECT_EQ(back.description, std::string(255, 'd'));
    EXPECT_FALSE(back.campaign);
    EXPECT_EQ(back.campaignName, "");
}

TEST(SavedGame, TheReaderRefusesWhatItCannotTrust)
{
    const std::vector<uint8_t> good = WriteSavedGameHeader(CampaignHeader());
    struct Case {
        const char* what;
        size_t at; // the byte changed, or the size for a short block
        std::vector<uint8_t> bytes;
        bool shorten;
    };
    auto fill = [](size_t n, uint8_t v) { return std::vector<uint8_t>(n, v); };
    const Case cases[] = {
        {"short", 1559, {}, true},
        {"empty", 0, {}, true},
        {"type", 0, {30}, false},
        {"description without terminator", 4, fill(256, 'x'), false},
        {"mission file without terminator", 772, fill(256, 'm'), false},
        {"mission file with a folder", 772, {'a', '/', 'b', 0}, false},
        {"mission file going up", 772, {'.', '.', 0}, false},
        {"campaign flag", 1040, {2}, false},
        {"campaign name without terminator", 1041, fill(256, 'c'), false},
        {"campaign file with a folder", 1297, {'x', '\\', 'y', 0}, false},
        {"campaign mission below 0", 1556, {0xFF, 0xFF, 0xFF, 0xFF}, false},
        {"campaign mission too far", 1556, {0xE8, 0x03, 0, 0}, false},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> b = good;
        if (c.shorten)
            b.resize(c.at);
        else
            std::copy(c.bytes.begin(), c.bytes.end(), b.begin() + static_cast<std::ptrdiff_t>(c.at));
        SavedGameHeader out;
        out.missionFile = "untouched";
        std::string why;
        EXPECT_FALSE(ReadSavedGameHeader(b.data(), b.size(), out, &why)) << c.what;
        EXPECT_FALSE(why.empty()) << c.what;
        EXPECT_EQ(out.missionFile, "untouched") << c.what;
    }
    // Bytes past the header are the sections, not the header's business.
    std::vector<uint8_t> longer = good;
    longer.resize(4000, 0xAB);
    SavedGameHeader out;
    EXPECT_TRUE(ReadSavedGameHeader(longer.data(), longer.size(), out, nullptr));
}

TEST(SavedGame, ExtensionByGameMode)
{
    const std::pair<int32_t, const char*> cases[] = {{0, "mts"}, {1, "mss"}, {2, "mcs"}, {3, "mts"}, {4, "mss"},
                                                     {5, "mcs"}, {6, "mus"}, {7, "mus"}, {-1, "mts"}, {99, "mts"}};
    for (const auto& [mode, extension] : cases)
        EXPECT_STREQ(SavedGameExtension(mode), extension) << mode;
}

TEST(SavedGame, ANewSaveTakesTheLowestFreeNumber)
{
    namespace fs = std::filesystem;
    const fs::path folder = fs::current_path() / "savednames";
    fs::remove_all(folder);
    fs::create_directories(folder);
    EXPECT_EQ(NextSavedGameName(folder.string(), "mss"), "MISSION 1.mss");
    for (const char* name : {"MISSION 1.mss", "mission 2.MSS", "MISSION 4.mss", "MISSION 3.mcs"})
        ASSERT_TRUE(platform::WriteWholeFileAtomic((folder / name).string(), "x", 1));
    EXPECT_EQ(NextSavedGameName(folder.string(), "mss"), "MISSION 3.mss");
    EXPECT_EQ(NextSavedGameName(folder.string(), "mcs"), "MISSION 1.mcs");
    fs::remove_all(folder);
}

TEST(SavedGame, TheFileReaderReadsOnlyTheHeader)
{
    namespace fs = std::filesystem;
    const fs::path file = fs::current_path() / "header_only.mss";
    std::vector<uint8_t> bytes = WriteSavedGameHeader(CampaignHeader());
    bytes.insert(bytes.end(), {0xE0, 0x25, 1, 2, 3});
    ASSERT_TRUE(platform::WriteWholeFileAtomic(file.string(), bytes.data(), bytes.size()));
    SavedGameHeader out;
    EXPECT_TRUE(ReadSavedGameFile(file.string(), out, nullptr));
    EXPECT_EQ(out.title, "Keldran Shadow");
    bytes.resize(1000);
    ASSERT_TRUE(platform::WriteWholeFileAtomic(file.string(), bytes.data(), bytes.size()));
    std::string why;
    EXPECT_FALSE(ReadSavedGameFile(file.string(), out, &why));
    EXPECT_FALSE(ReadSavedGameFile((file.parent_path() / "missing.mss").string(), out, &why));
    fs::remove(file);
    // A pipe under a save's name is refused at once, not waited on.
    const fs::path pipe = fs::current_path() / "pipe.mss";
    fs::remove(pipe);
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    EXPECT_FALSE(ReadSavedGameFile(pipe.string(), out, &why));
    fs::remove(pipe);
}

TEST(SavedGame, StateBlockLayout)
{
    SavedGameState s;
    s.idCounter = 7;
    s.missionName = "Corran.ms";
    s.playerId = 1;
    s.gameTime = 42.5;
    s.month = 6;
    s.terrainName = "t.grd";
    const std::vector<uint8_t> b = WriteSavedGameState(s);
    ASSERT_EQ(b.size(), 840u);
    EXPECT_EQ(Int32At(b, 0), 7);
    EXPECT_STREQ(reinterpret_cast<const char*>(&b[4]), "Corran.ms");
    EXPECT_EQ(Int32At(b, 264), 1);
    double t = 0;
    std::memcpy(&t, &b[272], 8);
    EXPECT_EQ(t, 42.5);
    EXPECT_EQ(Int32At(b, 316), 6);
    EXPECT_STREQ(reinterpret_cast<const char*>(&b[580]), "t.grd");
}

// The block read back is the block written; what the resume would trust wrongly is refused.
// The state block's game time must agree with the clock of the engine's world that follows: a
// huge time (a year, 1e9 s) over a world of a few minutes is refused before the clock jumps there.
TEST(SavedGame, TheSavedTimeMustAgreeWithTheWorldsClock)
{
    auto world = [](double clock, const char* magic = "BMSV") {
        std::vector<uint8_t> w(64, 0);
        std::memcpy(w.data(), magic, 4);
        w[4] = 4;
        std::memcpy(w.data() + 10, &clock, 8); // little-endian hosts only run these tests
        return w;
    };
    struct Case {
        double saved, clock;
        bool ok;
    } cases[] = {
        {218.35, 218.35, true}, {218.35, 218.0, true}, {0.0, 0.0, true}, {218.0, 240.0, true},
        {1e9, 218.0, false},    {31536000.0, 218.0, false}, {218.0, 1e9, false},
        {218.0, std::nan(""), false}, {218.0, HUGE_VAL, false}, {218.0, 400.0, false},
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> w = world(c.clock);
        EXPECT_EQ(SavedTimeMatchesWorld(c.saved, w.data(), w.size()), c.ok) << c.saved << " over " << c.clock;
    }
    const std::vector<uint8_t> w = world(10.0);
    EXPECT_FALSE(SavedTimeMatchesWorld(10.0, w.data(), 17)) << "cut before the clock ends";
    EXPECT_FALSE(SavedTimeMatchesWorld(10.0, nullptr, 0));
    const std::vector<uint8_t> other = world(10.0, "XXXX");
    EXPECT_FALSE(SavedTimeMatchesWorld(10.0, other.data(), other.size())) << "not the engine's world";
}

TEST(SavedGame, StateBlockReadsBackAndRefusesWhatTheResumeCannotUse)
{
    SavedGameState s;
    s.idCounter = 4012;
    s.missionName = "Corran.ms";
    s.playerId = 1;
    s.timeOfDay = 14;
    s.gameTime = 8.35;
    s.latitude = 61.5;
    s.longitude = -4.25;
    s.seaState = 3;
    s.month = 6;
    s.gridName = "corran.grd";
    s.terrainName = "t.grd";
    const std::vector<uint8_t> good = WriteSavedGameState(s);
    SavedGameState back;
    ASSERT_TRUE(ReadSavedGameState(good.data(), good.size(), back));
    EXPECT_EQ(back.idCounter, 4012);
    EXPECT_EQ(back.missionName, "Corran.ms");
    EXPECT_EQ(back.playerId, 1);
    EXPECT_EQ(back.timeOfDay, 14);
    EXPECT_EQ(back.gameTime, 8.35);
    EXPECT_EQ(back.longitude, -4.25);
    EXPECT_EQ(back.seaState, 3);
    EXPECT_EQ(back.month, 6);
    EXPECT_EQ(back.gridName, "corran.grd");
    EXPECT_EQ(back.terrainName, "t.grd");

    auto withDouble = [&](size_t at, double v) {
        std::vector<uint8_t> b = good;
        std::memcpy(&b[at], &v, 8);
        return b;
    };
    auto withInt = [&](size_t at, int32_t v) {
        std::vector<uint8_t> b = good;
        std::memcpy(&b[at], &v, 4);
        return b;
    };
    auto unterminated = [&](size_t at, size_t field) {
        std::vector<uint8_t> b = good;
        std::memset(&b[at], 'x', field);
        return b;
    };
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
    } bad[] = {
        {"short", std::vector<uint8_t>(good.begin(), good.end() - 1)},
        {"time NaN", withDouble(272, std::nan(""))},
        {"time infinite", withDouble(272, HUGE_VAL)},
        {"time before the start", withDouble(272, -0.5)},
        {"id counter negative", withInt(0, -1)},
        {"id counter beyond 16 bits", withInt(0, 0x10000)},
        {"mission name", unterminated(4, 260)},
        {"grid name", unterminated(320, 260)},
        {"terrain name", unterminated(580, 260)},
    };
    for (const auto& c : bad) {
        SavedGameState out;
        out.idCounter = -7;
        EXPECT_FALSE(ReadSavedGameState(c.bytes.data(), c.bytes.size(), out)) << c.what;
        EXPECT_EQ(out.idCounter, -7) << c.what << ": nothing taken";
    }
    SavedGameState out;
    EXPECT_FALSE(ReadSavedGameState(nullptr, 840, out));
}

// Saving needs a menu mission outside training, no session, the engine and a whole enough boat.
TEST(SavedGame, SavingIsOfferedOnlyWithTheOwnShipThereAndNotDestroyed)
{
    const struct {
        int32_t mode;
        bool running, multiplayer, own;
        int32_t damage;
        bool allowed;
    } cases[] = {
        {1, true, false, true, 0, true},     {2, true, false, true, 99, true},  {0, true, false, true, 0, false},
        {1, false, false, true, 0, false},   {1, true, true, true, 0, false},   {1, true, false, false, 0, false},
        {1, true, false, true, 100, false},  {5, true, false, true, 120, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SavingAllowed(c.mode, c.running, c.multiplayer, c.own, c.damage), c.allowed)
            << "mode " << c.mode << " running " << c.running << " session " << c.multiplayer << " own ship " << c.own
            << " damage " << c.damage;
}

TEST(SavedGame, TheDialogTakesBareNamesAndAddsTheExtension)
{
    const std::pair<const char*, const char*> cases[] = {
        {"Patrol one", "Patrol one.mss"}, {"  spaced  ", "spaced.mss"}, {"x.mss", "x.mss"}, {"x.MSS", "x.MSS"}, {"x.txt", "x.txt.mss"},
        {"", ""}, {"   ", ""}, {"a/b", ""}, {"a\\b", ""}, {"..", ""}, {"aux", ""}, {"COM1.mss", ""}, {"a?b", ""}, {"a*", ""},
    };
    for (const auto& [typed, wanted] : cases)
        EXPECT_EQ(SaveFileNameFromText(typed, "mss"), wanted) << typed;
    EXPECT_EQ(SaveFileNameFromText(std::string(201, 'n'), "mss"), "");
}

// The save dialog's two titles are texts of their own: a heading of the credits roll on the same
// id would title the dialog with a credit.
TEST(SavedGame, TheDialogsTitlesAreNoHeadingsOfTheCreditsRoll)
{
    EXPECT_EQ(SaveGameDialog::TitleText(false), 152);
    EXPECT_EQ(SaveGameDialog::TitleText(true), 1567);
    for (const CreditsLine& line : CreditsRoll())
        for (bool leaving : {false, true})
            EXPECT_NE(line.textId, SaveGameDialog::TitleText(leaving)) << "leaving " << leaving;
}

// A campaign mission's save names its campaign, so that loading it goes on in the campaign.
TEST(SavedGame, CampaignModesCarryTheCampaignIntoTheHeader)
{
    const struct {
        int32_t mode;
        bool campaign;
    } cases[] = {{2, true}, {5, true}, {0, false}, {1, false}, {4, false}, {6, false}};
    for (const auto& c : cases) {
        SavedGameHeader h;
        h.missionFile = "Keldran.ms";
        FillCampaignFields(h, c.mode, "Patrol", "Patrol.cam", 1);
        EXPECT_EQ(h.campaign, c.campaign) << "mode " << c.mode;
        const std::vector<uint8_t> b = WriteSavedGameHeader(h);
        EXPECT_EQ(b[1040], c.campaign ? 1 : 0) << "mode " << c.mode;
        SavedGameHeader back;
        ASSERT_TRUE(ReadSavedGameHeader(b.data(), b.size(), back, nullptr));
        EXPECT_EQ(back.campaignName, c.campaign ? "Patrol" : "") << "mode " << c.mode;
        EXPECT_EQ(back.campaignFile, c.campaign ? "Patrol.cam" : "") << "mode " << c.mode;
        EXPECT_EQ(back.campaignMission, c.campaign ? 1 : 0) << "mode " << c.mode;
    }
}

TEST(SavedGameSections, AResumedMissionGetsItsGoalsAndScoreBack)
{
    double clock = 0;
    StartGoals(45, &clock);
    GoalManager* saved = GetGoalManager();
    ASSERT_TRUE(saved->TriggerGoalById(1, 1, 44));
    saved->FindGoal(2)->startTime = 60; // moved on while the mission ran
    MemorySaveStream stream;
    ASSERT_TRUE(WriteMissionSections(stream));

    // The saved game starts its mission afresh: nothing fired, time at the start.
    double restarted = 0;
    StartGoals(0, &restarted);
    MemorySaveStream back(stream.Bytes());
    ASSERT_TRUE(ReadMissionSections(back));
    GoalManager* goals = GetGoalManager();
    ASSERT_NE(goals, nullptr);
    EXPECT_TRUE(goals->IsGoalTriggered(1));
    EXPECT_DOUBLE_EQ(goals->GetGoalTriggerTime(1), 44);
    EXPECT_FALSE(goals->IsGoalTriggered(2));
    EXPECT_DOUBLE_EQ(goals->FindGoal(2)->startTime, 60);
    EXPECT_DOUBLE_EQ(goals->FindGoal(2)->endTime, 90);
    ASSERT_EQ(goals->Events().size(), 1u);
    EXPECT_EQ(goals->Events()[0].goalId, 1);
    ASSERT_NE(ScoreRow(1), nullptr);
    EXPECT_TRUE(ScoreRow(1)->achieved);
    EXPECT_FALSE(ScoreRow(3)->achieved);
    // The new manager keeps the running mission's services (its clock) and its score.
    restarted = 70;
    EXPECT_DOUBLE_EQ(goals->Now(), 70);
    ASSERT_TRUE(goals->TriggerGoalById(3, 1, -1));
    EXPECT_TRUE(ScoreRow(3)->achieved);
    EXPECT_DOUBLE_EQ(ScoreRow(3)->fireTime, 70);
    DestroyGoalManager();
}

TEST(SavedGameSections, SectionsThatDoNotReadLeaveTheRunningGoalsAsTheyAre)
{
    double clock = 0;
    StartGoals(45, &clock);
    ASSERT_TRUE(GetGoalManager()->TriggerGoalById(2, 1, 40));
    MemorySaveStream stream;
    ASSERT_TRUE(WriteMissionSections(stream));
    const std::vector<uint8_t> good = stream.Bytes();
    auto withI32 = [&](size_t at, int32_t v) {
        std::vector<uint8_t> b = good;
        std::memcpy(b.data() + at, &v, 4);
        return b;
    };
    std::vector<uint8_t> badGoalId = good;
    badGoalId[2 + 4 + 4] ^= 0x40; // the first goal's id in the list the goals follow
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"cut inside the goals", std::vector<uint8_t>(good.begin(), good.begin() + 40)},
        {"a length past the end", withI32(2, 0x7FFFFFF0)},
        {"a negative length", withI32(2, -5)},
        {"a flag of 2", [&] { auto b = good; b[0] = 2; return b; }()},
        {"no closing marker", std::vector<uint8_t>(good.begin(), good.end() - 2)},
        {"a goal the list does not name", badGoalId},
    };
    for (const auto& c : cases) {
        double restarted = 0;
        StartGoals(0, &restarted);
        const GoalManager* fresh = GetGoalManager();
        MemorySaveStream back(c.bytes);
        EXPECT_FALSE(ReadMissionSections(back)) << c.what;
        EXPECT_EQ(GetGoalManager(), fresh) << c.what;
        EXPECT_EQ(fresh->Goals().size(), 3u) << c.what;
        EXPECT_FALSE(GetGoalManager()->IsGoalTriggered(2)) << c.what;
    }
    DestroyGoalManager();
}

TEST(SavedGameSections, TheContactsComeBackUnderSerialsNoOtherObjectHolds)
{
    SerialRegistry registry;
    SetTacticalObjectRegistry(&registry);
    SetTacticalSerialCounter(100);
    DestroyGoalManager();
    CreateContactManager();
    const int32_t savedS = AddContact(*GetContactManager(), 'S', 77, 1000, 2000, 45, 12)->Serial();
    const int32_t savedR = AddContact(*GetContactManager(), 'R', 78, -500, 800, 270, 25)->Serial();
    MemorySaveStream stream;
    ASSERT_TRUE(WriteMissionSections(stream));
    DestroyContactManager();

    // The saved game's run: serials count again from where that run stood, objects made since
    // the start hold those the saved contacts had, and the start made a contact of its own.
    SetTacticalSerialCounter(100);
    std::vector<std::unique_ptr<TacticalObject>> madeSinceStart;
    for (int i = 0; i < 3; ++i)
        madeSinceStart.push_back(std::make_unique<TacticalObject>());
    CreateContactManager();
    ContactManager* contacts = GetContactManager();
    AddContact(*contacts, 'C', 90, 5, 5, 0, 0);
    MemorySaveStream back(stream.Bytes());
    ASSERT_TRUE(ReadMissionSections(back));

    ASSERT_EQ(contacts->Contacts().size(), 2u);
    EXPECT_EQ(contacts->FindTrack('C', 1), nullptr);
    const ContactTrack* s1 = contacts->FindTrack('S', 1);
    const ContactTrack* r1 = contacts->FindTrack('R', 1);
    ASSERT_NE(s1, nullptr);
    ASSERT_NE(r1, nullptr);
    EXPECT_EQ(s1->entityId, 77);
    EXPECT_DOUBLE_EQ(s1->solutionX, 1000);
    EXPECT_DOUBLE_EQ(s1->solutionY, 2000);
    EXPECT_DOUBLE_EQ(s1->course, 45);
    EXPECT_DOUBLE_EQ(s1->speed, 12);
    EXPECT_EQ(s1->hasSolution, 1);
    EXPECT_DOUBLE_EQ(r1->course, 270);
    // The numbers in use come back: the letter's next number is not one a contact holds.
    EXPECT_EQ(contacts->FindNumber('S', 0, 77), 1);
    EXPECT_EQ(contacts->AssignNumber('S', 0, 79), 2);
    // Every object stands under a serial of its own: those made since the start and each contact.
    for (const auto& object : madeSinceStart)
        EXPECT_EQ(registry.At(object->Serial()), object.get());
    for (const auto& track : contacts->Contacts())
        EXPECT_EQ(registry.At(track->Serial()), static_cast<const TacticalObject*>(track.get()));
    EXPECT_EQ(registry.objects.size(), 5u);
    // The contacts stand under their saved serials: the objects made since moved aside.
    EXPECT_EQ(s1->Serial(), savedS);
    EXPECT_EQ(r1->Serial(), savedR);
    // And the next object made takes none of them.
    TacticalObject next;
    EXPECT_EQ(registry.At(next.Serial()), &next);

    DestroyContactManager();
    madeSinceStart.clear();
    SetTacticalObjectRegistry(nullptr);
}

TEST(SavedGameSections, TheContactsKeepTheSerialsTheyWereSavedUnderWhenNoObjectHoldsThem)
{
    SerialRegistry registry;
    SetTacticalObjectRegistry(&registry);
    SetTacticalSerialCounter(200);
    DestroyGoalManager();
    CreateContactManager();
    const int32_t s = AddContact(*GetContactManager(), 'S', 77, 1000, 2000, 45, 12)->Serial();
    const int32_t r = AddContact(*GetContactManager(), 'R', 78, -500, 800, 270, 25)->Serial();
    MemorySaveStream stream;
    ASSERT_TRUE(WriteMissionSections(stream));
    DestroyContactManager();

    // The load's own objects stand below the saved serials; the stations know the contacts by them.
    SetTacticalSerialCounter(10);
    TacticalObject platform;
    CreateContactManager();
    MemorySaveStream back(stream.Bytes());
    ASSERT_TRUE(ReadMissionSections(back));
    const ContactTrack* s1 = GetContactManager()->FindTrack('S', 1);
    const ContactTrack* r1 = GetContactManager()->FindTrack('R', 1);
    ASSERT_NE(s1, nullptr);
    ASSERT_NE(r1, nullptr);
    EXPECT_EQ(s1->Serial(), s);
    EXPECT_EQ(r1->Serial(), r);
    EXPECT_EQ(registry.At(s), static_cast<const TacticalObject*>(s1));
    EXPECT_EQ(registry.At(r), static_cast<const TacticalObject*>(r1));
    EXPECT_EQ(registry.At(platform.Serial()), &platform);
    // The counter stands past them, so the next object takes a serial of its own.
    TacticalObject next;
    EXPECT_GT(next.Serial(), std::max(s, r));
    DestroyContactManager();
    SetTacticalObjectRegistry(nullptr);
}

// ---- The stations' blocks -----------------------------------------------------------------

namespace {

std::vector<uint8_t> StationSectionBytes(const std::vector<StationBlock>& blocks)
{
    MemorySaveStream stream;
    EXPECT_TRUE(WriteStationSection(stream, blocks));
    return stream.Bytes();
}

std::vector<std::pair<int32_t, std::vector<uint8_t>>> Pairs(const std::vector<StationBlock>& blocks)
{
    std::vector<std::pair<int32_t, std::vector<uint8_t>>> pairs;
    for (const StationBlock& b : blocks)
        pairs.emplace_back(b.stationId, b.bytes);
    return pairs;
}

} // namespace

TEST(SavedGameStations, EachBlockStandsWithItsIdLengthAndMarkerInListOrder)
{
    const std::vector<uint8_t> bytes = StationSectionBytes({{9140, {1, 2, 3}}, {9090, {9, 8, 7, 6}}});
    const std::vector<uint8_t> expected = {2, 0, 0, 0,                                                   // stations
                                           0xB4, 0x23, 0, 0, 3, 0, 0, 0, 1, 2, 3, 0xE0, 0x25,         // 9140
                                           0x82, 0x23, 0, 0, 4, 0, 0, 0, 9, 8, 7, 6, 0xE0, 0x25,      // 9090
                                           0xE0, 0x25};                                               // the end
    EXPECT_EQ(bytes, expected);
    // Read back after what precedes it, in the same order.
    std::vector<uint8_t> file = {0xAA, 0xBB};
    file.insert(file.end(), bytes.begin(), bytes.end());
    MemorySaveStream stream(file);
    uint8_t before[2];
    ASSERT_EQ(stream.Read(before, 2), 1);
    std::vector<StationBlock> back;
    std::string why;
    ASSERT_TRUE(ReadStationSection(stream, back, &why)) << why;
    EXPECT_EQ(Pairs(back), (std::vector<std::pair<int32_t, std::vector<uint8_t>>>{{9140, {1, 2, 3}}, {9090, {9, 8, 7, 6}}}));
    EXPECT_EQ(stream.Position(), file.size());
}

TEST(SavedGameStations, ASaveWithoutTheSectionReadsNoBlocks)
{
    // A save written before the stations kept blocks ends with the mission's sections.
    MemorySaveStream mission;
    ASSERT_TRUE(WriteMissionSections(mission));
    MemorySaveStream stream(mission.Bytes());
    ASSERT_TRUE(ReadMissionSections(stream));
    std::vector<StationBlock> back = {{1, {1}}};
    EXPECT_TRUE(ReadStationSection(stream, back, nullptr));
    EXPECT_TRUE(back.empty());
    // No station wrote anything: the count alone and the end marker.
    EXPECT_EQ(StationSectionBytes({}), (std::vector<uint8_t>{0, 0, 0, 0, 0xE0, 0x25}));
}

TEST(SavedGameStations, TheWriterLeavesOutBlocksNoReaderWouldTake)
{
    const std::vector<uint8_t> big(kMaxStationBlockBytes + 1, 5);
    MemorySaveStream stream(StationSectionBytes({{9040, {}}, {9050, big}, {0, {1}}, {9060, {4}}}));
    std::vector<StationBlock> back;
    ASSERT_TRUE(ReadStationSection(stream, back, nullptr));
    EXPECT_EQ(Pairs(back), (std::vector<std::pair<int32_t, std::vector<uint8_t>>>{{9060, {4}}}));
}

TEST(SavedGameStations, ABlockThatCannotBeTrustedIsRefusedAndThoseBeforeItKept)
{
    const std::vector<uint8_t> good = StationSectionBytes({{9140, {1, 2, 3}}, {9090, {9, 8, 7, 6}}});
    auto put32 = [](std::vector<uint8_t> b, size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b[at + i] = uint8_t(v >> (8 * i));
        return b;
    };
    // The second block's id at 17, its length at 21, its marker at 29; the end marker at 31.
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        size_t kept;
    };
    std::vector<Case> cases = {
        {"count below 0", put32(good, 0, 0xFFFFFFFFu), 0},
        {"count over the most stations", put32(good, 0, uint32_t(kMaxSavedStations) + 1), 0},
        {"more blocks counted than there are", put32(good, 0, 3), 2},
        {"id 0", put32(good, 17, 0), 1},
        {"length below 0", put32(good, 21, 0x80000000u), 1},
        {"length over a block's most", put32(good, 21, uint32_t(kMaxStationBlockBytes) + 1), 1},
        {"length past the end", put32(good, 21, 100), 1},
        {"length one short", put32(good, 21, 3), 1},
        {"the same station twice", put32(good, 17, 9140), 1},
        {"the end marker changed", [&] { auto b = good; b[31] = 0; return b; }(), 2},
    };
    // Cut anywhere, the section is refused; the blocks wholly before the cut stay.
    for (size_t cut = 1; cut < good.size(); ++cut)
        cases.push_back({"cut short", std::vector<uint8_t>(good.begin(), good.begin() + cut), cut >= 31 ? size_t(2) : cut >= 17 ? size_t(1) : size_t(0)});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what + std::string(" at ") + std::to_string(c.bytes.size()));
        MemorySaveStream stream(c.bytes);
        std::vector<StationBlock> back;
        std::string why;
        EXPECT_FALSE(ReadStationSection(stream, back, &why));
        EXPECT_FALSE(why.empty());
        EXPECT_EQ(back.size(), c.kept);
    }
}

namespace {

std::vector<uint8_t> CorpusSave(const char* name)
{
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(platform::ReadWholeFile(std::string(VELMORA_SOURCE_DIR) + "/Velmora/frontend/SavedGameFile_corpus/" + name, bytes,
                                        size_t(1) << 24));
    return bytes;
}

// A save of Skerry one second in, as the game wrote it before the owners' sections.
std::vector<uint8_t> SkerrySave() { return CorpusSave("skerry.mss"); }

// The same mission saved at 1 s in the sections' layout.
std::vector<uint8_t> SkerrySectionsSave() { return CorpusSave("skerry_sections.mss"); }

double F64At(const std::vector<uint8_t>& b, size_t at)
{
    double v = 0;
    std::memcpy(&v, b.data() + at, 8);
    return v;
}

bool MarkerAt(const std::vector<uint8_t>& b, size_t at) { return at + 2 <= b.size() && b[at] == 0xE0 && b[at + 1] == 0x25; }

} // namespace

// The whole file is read aside before anything of the running mission changes: the game's save
// passes to its last byte; a file cut anywhere, a marker changed, a byte of the engine's world
// changed or bytes after the last section are refused with a reason and the byte.
TEST(SavedGameFile, EverySectionIsCheckedAsideAndDamageAnywhereIsRefused)
{
    const std::vector<uint8_t> save = SkerrySave();
    ASSERT_GT(save.size(), kSavedEngineOffset + 1000);
    std::string why;
    size_t at = 0;
    ASSERT_TRUE(CheckSavedGame(save.data(), save.size(), &why, &at)) << why << " at " << at;
    EXPECT_EQ(at, save.size());

    struct Case {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> damage;
    };
    const size_t n = save.size();
    const Case cases[] = {
        {"cut in the header", [](auto& b) { b.resize(1000); }},
        {"cut after the header", [](auto& b) { b.resize(SavedGameHeader::kSize + 1); }},
        {"cut in the state block", [](auto& b) { b.resize(kSavedStateOffset + 400); }},
        {"cut in the engine's world", [](auto& b) { b.resize(kSavedEngineOffset + 5000); }},
        {"cut before the last marker", [n](auto& b) { b.resize(n - 1); }},
        {"cut in the last section", [n](auto& b) { b.resize(n - 40); }},
        {"the header's marker changed", [](auto& b) { b[SavedGameHeader::kSize] ^= 1; }},
        {"the state block's marker changed", [](auto& b) { b[kSavedEngineOffset - 1] ^= 1; }},
        {"the last marker changed", [n](auto& b) { b[n - 2] ^= 1; }},
        {"a byte of the engine's world changed", [](auto& b) { b[kSavedEngineOffset + 200] ^= 0x5a; }},
        {"a byte after the last section", [](auto& b) { b.push_back(0); }},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = save;
        c.damage(bytes);
        why.clear();
        EXPECT_FALSE(CheckSavedGame(bytes.data(), bytes.size(), &why, &at)) << c.name;
        EXPECT_FALSE(why.empty()) << c.name;
        EXPECT_LE(at, bytes.size()) << c.name;
    }
    // Every cut inside the sections after the engine's world.
    for (size_t cut = n - 600; cut < n; cut += 7) {
        std::vector<uint8_t> bytes(save.begin(), save.begin() + static_cast<std::ptrdiff_t>(cut));
        EXPECT_FALSE(CheckSavedGame(bytes.data(), bytes.size(), &why, &at)) << "cut at " << cut;
    }
}

// The file as the game writes it: a marker after the header and after each fixed section (the
// side relations, the sound speed profile, the goal clock with the state block), the state
// block's game time at 2574 and the goal clock at most half a second before it. The earlier
// layout has no marker at 1578 or 2292 and is told apart by that.
TEST(SavedGameFile, TheFixedSectionsAndTheirMarkersStandAtTheirOffsets)
{
    const std::vector<uint8_t> save = SkerrySectionsSave();
    ASSERT_GT(save.size(), kSavedMastsOffset);
    for (const size_t m : {size_t(1560), size_t(1578), size_t(2292), size_t(3142)})
        EXPECT_TRUE(MarkerAt(save, m)) << m;
    EXPECT_EQ(kSavedBlockOffset + 272, 2574u);
    EXPECT_EQ(kSavedGoalClockOffset, 2294u);
    EXPECT_EQ(F64At(save, 2574), 1.0);
    EXPECT_LE(F64At(save, 2294), 1.0);
    EXPECT_GT(F64At(save, 2294), 0.5);
    SavedGameState state;
    ASSERT_TRUE(ReadSavedGameState(save.data() + kSavedBlockOffset, SavedGameState::kSize, state));
    EXPECT_EQ(state.missionName, "Skerry.ms");
    EXPECT_EQ(state.gameTime, 1.0);
    EXPECT_TRUE(HasSectionLayout(save.data(), save.size()));
    const std::vector<uint8_t> older = SkerrySave();
    EXPECT_FALSE(HasSectionLayout(older.data(), older.size()));
    // A file of the earlier layout whose state block's marker changed is taken for this layout's
    // and refused as it.
    std::vector<uint8_t> changed = older;
    changed[kSavedEngineOffset - 1] ^= 1;
    EXPECT_TRUE(HasSectionLayout(changed.data(), changed.size()));

    std::string why;
    size_t at = 0;
    ASSERT_TRUE(CheckSavedGame(save.data(), save.size(), &why, &at)) << why << " at " << at;
    EXPECT_EQ(at, save.size());
    // A save written before the replay and the running state were kept, and one of the same
    // layout made by the next version of the game, both still check.
    ASSERT_TRUE(CheckSavedGame(older.data(), older.size(), &why, &at)) << why << " at " << at;
    const std::vector<uint8_t> older2 = CorpusSave("skerry_older.mss");
    EXPECT_FALSE(HasSectionLayout(older2.data(), older2.size()));
    EXPECT_TRUE(CheckSavedGame(older2.data(), older2.size(), &why, &at)) << why << " at " << at;
}

// Cut at each section's closing marker or just before it, a file is refused with a reason that
// names the section, at or before the cut: every section is read through by its owner's reader.
TEST(SavedGameFile, ACutInEverySectionIsRefusedNamingTheSection)
{
    const std::vector<uint8_t> save = SkerrySectionsSave();
    std::vector<std::string> reasons;
    for (size_t p = SavedGameHeader::kSize; p + 2 <= save.size(); ++p) {
        if (!MarkerAt(save, p))
            continue;
        for (const size_t cut : {p, p - 1}) {
            std::string why;
            size_t at = 0;
            EXPECT_FALSE(CheckSavedGame(save.data(), cut, &why, &at)) << "cut at " << cut;
            EXPECT_LE(at, cut) << why;
            EXPECT_FALSE(why.empty()) << "cut at " << cut;
            reasons.push_back(why);
        }
    }
    const char* const sections[] = {"the header",         "the side relations", "the sound speed profile", "the game state block",
                                    "the masts",          "the goals",          "the score",               "the engine's world",
                                    "the entities",       "the contacts",       "the own ship",            "the timed orders",
                                    "the message lines",  "the stations",       "the map's marks",         "the chart's layout",
                                    "the replay",         "the run's section",  "the mirrors' motions",    "the running state"};
    for (const char* name : sections)
        EXPECT_TRUE(std::any_of(reasons.begin(), reasons.end(), [&](const std::string& r) { return r.find(name) != std::string::npos; }))
            << "no cut refused in " << name;
}

// A changed marker of a fixed section is refused at the marker; a replay whose length runs past
// its section (into the run's own section or past the file) is refused.
TEST(SavedGameFile, AChangedMarkerOrAReplayPastItsSectionIsRefused)
{
    const std::vector<uint8_t> save = SkerrySectionsSave();
    for (const size_t m : {size_t(1560), size_t(1578), size_t(2292), size_t(3142)}) {
        std::vector<uint8_t> bytes = save;
        bytes[m + 1] ^= 1;
        std::string why;
        size_t at = 0;
        EXPECT_FALSE(CheckSavedGame(bytes.data(), bytes.size(), &why, &at)) << m;
        EXPECT_NE(why.find("marker"), std::string::npos) << why;
        EXPECT_EQ(at, m) << why;
    }
    // The replay's section: its length, then its file, which starts with version 1 and the
    // mission's latitude and longitude (the state block's).
    std::vector<uint8_t> head = {1, 0, 0, 0, 0, 0, 0, 0};
    head.insert(head.end(), save.begin() + kSavedBlockOffset + 280, save.begin() + kSavedBlockOffset + 296);
    const auto found = std::search(save.begin() + kSavedMastsOffset, save.end(), head.begin(), head.end());
    ASSERT_NE(found, save.end());
    const size_t section = static_cast<size_t>(found - save.begin()) - 4;
    const int32_t length = Int32At(save, section);
    ASSERT_TRUE(MarkerAt(save, section + 4 + static_cast<size_t>(length)));
    for (const int32_t more : {2, 40, 1 << 20}) {
        std::vector<uint8_t> bytes = save;
        const int32_t longer = length + more;
        std::memcpy(bytes.data() + section, &longer, 4);
        std::string why;
        size_t at = 0;
        EXPECT_FALSE(CheckSavedGame(bytes.data(), bytes.size(), &why, &at)) << more;
        EXPECT_NE(why.find("the replay"), std::string::npos) << why;
        EXPECT_GE(at, section) << why;
    }
}

namespace {

SavedMusic PlayingMusic()
{
    SavedMusic m;
    m.file = "1\\0\\deep.wav";
    m.played = 88200;
    m.turnMs = 140;
    m.fraction = 0x80000000u;
    m.random = 0x9E3779B9u;
    m.lastPick = 2;
    m.clockPhase = 630;
    return m;
}

std::vector<uint8_t> MusicBytes(const SavedMusic& m)
{
    MemorySaveStream out;
    EXPECT_TRUE(WriteMusicBlock(out, m));
    return out.Bytes();
}

// Every music file is 6 s of 16-bit mono at 22,050 Hz, but "gone.wav", which does not open.
int64_t SixSeconds(const std::string& file) { return file == "gone.wav" ? -1 : 264600; }

} // namespace

TEST(SavedGameMusic, TheBlockReadsBackWhatWasWrittenAndNothingWhereThereIsNone)
{
    SavedMusic ended = PlayingMusic();
    ended.loops = true, ended.played = 264600, ended.turnMs = -1, ended.timerMs = 60;
    SavedMusic silent;
    silent.random = 7, silent.lastPick = -1, silent.clockPhase = -1;
    SavedMusic gone = PlayingMusic();
    gone.file = "gone.wav", gone.played = 1u << 30;
    for (const SavedMusic& m : {PlayingMusic(), ended, silent, gone}) {
        SCOPED_TRACE(m.file);
        std::vector<uint8_t> bytes = MusicBytes(m);
        bytes.push_back(0x77); // what follows stays unread
        MemorySaveStream in(bytes);
        std::optional<SavedMusic> back;
        std::string why;
        ASSERT_TRUE(ReadMusicBlock(in, back, &why, SixSeconds)) << why;
        ASSERT_TRUE(back);
        EXPECT_EQ(*back, m);
        EXPECT_EQ(in.Position(), bytes.size() - 1);
    }
    // A save written before the block: the stream stays where it was and no music is taken.
    const std::vector<uint8_t> other = {0x50, 0x54, 0x56, 0x57, 0, 0};
    MemorySaveStream in(other);
    std::optional<SavedMusic> back = PlayingMusic();
    EXPECT_TRUE(ReadMusicBlock(in, back, nullptr, SixSeconds));
    EXPECT_FALSE(back);
    EXPECT_EQ(in.Position(), 0u);
}

TEST(SavedGameMusic, ABlockThatCannotBeTrustedIsRefused)
{
    const std::vector<uint8_t> good = MusicBytes(PlayingMusic());
    const size_t name = PlayingMusic().file.size();
    // The tag 0, the flag 4, the name's length 6 and its bytes at 8, then the loop flag, the
    // place, the turn, the part of a frame, the timer, the generator, the last pick, the clock's
    // phase and the marker.
    const size_t loops = 8 + name, place = loops + 2, turn = place + 4, timer = turn + 8, pick = timer + 8, phase = pick + 4,
                 marker = phase + 4;
    ASSERT_EQ(good.size(), marker + 2);
    auto put = [&](size_t at, uint32_t v, int n = 4) {
        std::vector<uint8_t> b = good;
        for (int i = 0; i < n; ++i)
            b[at + i] = uint8_t(v >> (8 * i));
        return b;
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases = {
        {"a flag of 2", put(4, 2, 2)},
        {"an empty name", put(6, 0, 2)},
        {"a name too long", put(6, uint32_t(kMaxMusicFileName) + 1, 2)},
        {"a loop flag of 2", put(loops, 2, 2)},
        {"a place below 0", put(place, 0x80000000u)},
        {"a place past the file's end", put(place, 264602)},
        {"a turn below -1", put(turn, uint32_t(-2))},
        {"a timer below -1", put(timer, uint32_t(-5))},
        {"a last pick below -1", put(pick, uint32_t(-2))},
        {"a phase below -1", put(phase, uint32_t(-2))},
        {"a phase of a whole second", put(phase, 1000)},
        {"the marker changed", put(marker, 0x25E1, 2)},
    };
    for (size_t cut = 4; cut < good.size(); ++cut)
        cases.push_back({"cut short", std::vector<uint8_t>(good.begin(), good.begin() + cut)});
    // A name the reader would open outside the install's music folder.
    for (const char* name : {"..\\..\\halvorine.ini", "/tmp/fifo", "C:\\deep.wav", "1\\..\\..\\x.wav"}) {
        SavedMusic m = PlayingMusic();
        m.file = name;
        cases.push_back({name, MusicBytes(m)});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what + std::string(" at ") + std::to_string(c.bytes.size()));
        MemorySaveStream in(c.bytes);
        std::optional<SavedMusic> back;
        std::string why;
        EXPECT_FALSE(ReadMusicBlock(in, back, &why, SixSeconds));
        EXPECT_FALSE(why.empty());
        EXPECT_FALSE(back);
    }
    // The place at the very end of the file is still one to go on from.
    MemorySaveStream end(put(place, 264600));
    std::optional<SavedMusic> back;
    EXPECT_TRUE(ReadMusicBlock(end, back, nullptr, SixSeconds));
    // The writer keeps no name a reader would refuse.
    SavedMusic longName = PlayingMusic();
    longName.file.assign(kMaxMusicFileName + 1, 'a');
    MemorySaveStream out;
    EXPECT_FALSE(WriteMusicBlock(out, longName));
}
