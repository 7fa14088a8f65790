// Mission preparation: which platforms, groups and goals a seed draws, player selection, and
// the check values that peers compare.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "Velmora/shell/InstallPaths.h"
#include "Velmora/simclient/GameScenario.h"
#include "Velmora/simclient/MissionRun.h"

namespace {

// Builds small mission texts, loads them through a ScenarioManager with a given seed and checks
// what survives. Entity writes one platform block, and Kept puts the shared header before the
// blocks, loads the text and returns the hull numbers left, so most draw tests only compare sets.
// Other tests go on with the manager itself, to reload with the same seed, choose a player
// platform or apply start positions. The file tests point the global install folders at folders of
// their own and put the saved value back at the end.
std::string Entity(int hull, int prob, int group = -1, bool driveable = false)
{
    std::string s = "ENTITY 100 SUBENTITY\nHULLID " + std::to_string(hull) + "\nALLIANCE 0\nPOS 1000 2000 0\nPROB " +
                    std::to_string(prob) + "\n";
    if (group != -1)
        s += "GROUP " + std::to_string(group) + "\n";
    if (driveable)
        s += "DRIVEABLE 1\n";
    return s + "END\n\n";
}

const char* kHeader = "VERSION 2\nOWNALLIANCE 0\nTOTALNUMSIDES 2\nNUMDRIVEABLES 1\nMONTH 6\nLATLONG 57 5\n"
                      "ALLIANCETEAM \"A\" 0\nALLIANCETEAM \"B\" 1\n";

// The hulls a seed keeps of a mission text; out points into the manager, which keep receives
// (else it is deleted).
std::set<int> Kept(const std::string& body, int32_t seed, GameScenario** out = nullptr, ScenarioManager** keep = nullptr)
{
    auto* m = new ScenarioManager(seed);
    const std::string text = kHeader + body;
    EXPECT_TRUE(m->scenario->LoadFromMemory(text.data(), text.size(), "test.ms", false, false)) << m->scenario->lastError;
    // A set folds platforms of one hull into a single entry, so a body must give each platform its
    // own hull number if its counts are to mean platforms.
    std::set<int> hulls;
    for (auto& e : m->scenario->entities)
        hulls.insert(e->hullId);
    if (out)
        *out = m->scenario.get();
    if (keep)
        *keep = m;
    else
        delete m;
    return hulls;
}

TEST(GameScenario, ProbabilityOfIndependentPlatforms)
{
    int kept0 = 0;
    // Many seeds are tried because hull 2 may survive now and then: PROB 0 is rare, not
    // impossible, and the test allows up to 9 of the 200.
    for (int seed = 1; seed <= 200; ++seed) {
        const std::set<int> hulls = Kept(Entity(1, 100) + Entity(2, 0), seed);
        EXPECT_EQ(hulls.count(1), 1u) << "PROB 100, seed " << seed;
        kept0 += static_cast<int>(hulls.count(2));
    }
    EXPECT_LT(kept0, 10) << "PROB 0 only on a draw of 0";
}

TEST(GameScenario, GroupsAndTheirMembers)
{
    // Group 1: at least 2, at most 5, three members; 7 names no group; group 2's parent is
    // missing; group 3 has parent -2; groups 4 and 5 are each other's parent.
    const std::string body = "GROUP \"G\" 1 100 2 5 -1 0\nGROUP \"Lost\" 2 100 1 1 9 0\nGROUP \"Idle\" 3 100 1 1 -2 0\n"
                             "GROUP \"X\" 4 100 1 1 5 0\nGROUP \"Y\" 5 100 1 1 4 0\n" +
                             Entity(10, 100, 1) + Entity(11, 30, 1) + Entity(12, 20, 1) + Entity(13, 100, 7) +
                             Entity(20, 100, 2) + Entity(30, 100, 3) + Entity(40, 100, 4) + Entity(50, 100, 5);
    std::set<size_t> counts;
    for (int seed = 1; seed <= 40; ++seed) {
        GameScenario* s = nullptr;
        ScenarioManager* m = nullptr;
        const std::set<int> hulls = Kept(body, seed, &s, &m);
        // Ownership is taken before the first ASSERT, which returns from the test when it fails.
        // The scenario s points into this manager and is good only until the end of the pass.
        std::unique_ptr<ScenarioManager> owner(m);
        EXPECT_EQ(hulls.count(10), 1u) << "a weight of 100 is chosen first";
        // PROB 100 does not help a platform whose group is not drawn: an unknown group, a missing
        // parent, parent -2 and a ring of parents all drop it. Group 3 stays in the list of groups
        // although its member, hull 30, is gone.
        EXPECT_EQ(hulls.count(13) + hulls.count(20) + hulls.count(30) + hulls.count(40) + hulls.count(50), 0u);
        counts.insert(hulls.size());
        ASSERT_EQ(s->groups.size(), 2u) << "the drawn group and the one with parent -2";
    }
    // Both sizes must turn up within the 40 seeds. The minimum of 2 holds in spite of the low
    // weights 30 and 20, and the limit of 5 cannot give more than the three members there are.
    EXPECT_EQ(counts, (std::set<size_t>{2, 3}));
}

TEST(GameScenario, SameSeedSameMissionOnReload)
{
    std::string body = "GROUP \"G\" 1 60 0 3 -1 0\n";
    // Hulls 1 to 6 stand alone and 101 to 106 belong to the group, so the comparison covers both
    // kinds of draw.
    for (int h = 1; h <= 6; ++h)
        body += Entity(h, 50) + Entity(100 + h, 50, 1);
    ScenarioManager* m = nullptr;
    const std::set<int> first = Kept(body, 77, nullptr, &m);
    const std::string text = kHeader + body;
    m->fileName = "test.ms"; // a second load re-creates the generator
    // The new generator is made and seeded before the scenario, which is constructed over it. Both
    // loads then draw from the same starting state.
    m->random = std::make_unique<RandomGenerator>();
    m->random->Seed(m->seed);
    m->scenario = std::make_unique<GameScenario>(*m->random);
    ASSERT_TRUE(m->scenario->LoadFromMemory(text.data(), text.size(), "test.ms", false, false));
    std::set<int> again;
    for (auto& e : m->scenario->entities)
        again.insert(e->hullId);
    EXPECT_EQ(first, again);
    delete m;
}

TEST(GameScenario, PlayerSelection)
{
    ScenarioManager* m = nullptr;
    Kept(Entity(5, 100, -1, true) + Entity(6, 100) + Entity(7, 100, -1, true), 1, nullptr, &m);
    ASSERT_EQ(m->scenario->drivable.size(), 2u);
    // The result is an index into the drivable platforms, not into all entities: hull 7 is the
    // third entity but the second drivable one, hence 1.
    EXPECT_EQ(m->SelectPlayerEntity(7), 1);
    EXPECT_EQ(m->GetEntityToControl()->hullId, 7);
    EXPECT_EQ(m->SelectPlayerEntity(6), -1) << "not drivable";
    // A refused choice also clears the earlier one, so hull 7 is no longer under control here.
    EXPECT_EQ(m->GetEntityToControl(), nullptr);
    // 7 + 65536 is 0x10007, whose low 16 bits are 7 again.
    EXPECT_EQ(m->SelectPlayerEntity(7 + 65536), 1) << "taken as 16 bits";
    delete m;
}

TEST(GameScenario, CheckValuesSkipGoalNamesAndTexts)
{
    // Both values travel as a pair, so EXPECT_NE below is met when either of them differs.
    auto check = [](const std::string& text) {
        uint8_t a = 0, b = 0;
        ScenarioCheckOfText(text.data(), text.size(), &a, &b);
        return std::make_pair(a, b);
    };
    const std::string base = "VERSION 2\nGOALNAME \"Sink\"\nDESCRIPTION\nBEGINTEXT\nHello\nENDTEXT\nPOS 1 2 3\n";
    const auto v = check(base);
    EXPECT_EQ(check("VERSION 2\nGOALNAME \"Versenken\"\nDESCRIPTION\nBEGINTEXT\nBonjour tout\nENDTEXT\nPOS 1 2 3\n"), v);
    // One changed digit outside the skipped parts is enough to change the pair.
    EXPECT_NE(check("VERSION 2\nGOALNAME \"Sink\"\nDESCRIPTION\nBEGINTEXT\nHello\nENDTEXT\nPOS 1 2 4\n"), v);
    EXPECT_NE(check("VERSION 2\nGOALNAME \"Sink\"\nDESCRIPTIOM\nBEGINTEXT\nHello\nENDTEXT\nPOS 1 2 3\n"), v);
    EXPECT_LT(v.first, kScenarioCheckModulus1);
    EXPECT_LT(v.second, kScenarioCheckModulus2);
    uint8_t a = 0, b = 0;
    EXPECT_FALSE(ComputeScenarioCheck("no-such-file.ms", &a, &b));
    // A computed value stays below its modulus, so the modulus itself can mark a file that could
    // not be read.
    EXPECT_EQ(a, kScenarioCheckModulus1);
    EXPECT_EQ(b, kScenarioCheckModulus2);
}

} // namespace

namespace {

TEST(GameScenario, MissionFilesForPeers)
{
    const InstallFolders saved = GetInstallFolders();
    std::filesystem::create_directories("install/Scenario");
    MutableInstallFolders().scenario = "install";
    {
        // The inner block closes the stream, so the text is on disk before it is read back.
        std::ofstream f("install/Scenario/a.ms", std::ios::binary);
        f << "VERSION 2\nPOS 1 2 3\n";
    }
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(ReadScenarioFile("a.ms", bytes));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "VERSION 2\nPOS 1 2 3\n");
    // This path leads back to a file that exists, yet it is refused for its form. The bytes of the
    // read before must not remain in the buffer.
    EXPECT_FALSE(ReadScenarioFile("../Scenario/a.ms", bytes));
    EXPECT_TRUE(bytes.empty());
    EXPECT_FALSE(ReadScenarioFile("missing.ms", bytes));
    uint8_t v1 = 0, v2 = 0;
    ASSERT_TRUE(ComputeScenarioCheck(ScenarioFilePath("a.ms"), &v1, &v2));
    EXPECT_TRUE(ScenarioMatchesCheck("a.ms", v1, v2));
    // The cast wraps 255 + 1 to 0, so the value handed over differs from v2 whatever v2 is.
    EXPECT_FALSE(ScenarioMatchesCheck("a.ms", v1, static_cast<uint8_t>(v2 + 1)));
    // Names from data need not match the file's case.
    EXPECT_TRUE(ScenarioMatchesCheck("A.MS", v1, v2));
    ASSERT_TRUE(ReadScenarioFile("A.MS", bytes));
    EXPECT_EQ(bytes.size(), std::string("VERSION 2\nPOS 1 2 3\n").size());
    {
        // A file past the limit is refused whole.
        std::ofstream f("install/Scenario/big.ms", std::ios::binary);
        // Seeking to the limit and writing one byte makes the file exactly one byte longer than
        // allowed.
        f.seekp(static_cast<std::streamoff>(Scenario::kMaxFileBytes));
        f.put('x');
    }
    EXPECT_FALSE(ReadScenarioFile("big.ms", bytes));
    EXPECT_TRUE(bytes.empty());
    MutableInstallFolders() = saved;
}

} // namespace

namespace {

TEST(GameScenario, StartBoxesAndCourses)
{
    // The box is given as x, y, x, y with the larger y first, so the checks below sort it into
    // 5000 to 7000 and 6000 to 9000.
    const std::string body =
        "ENTITY 100 SUBENTITY\nHULLID 1\nALLIANCE 0\nPOS 1000 2000 0\nPROB 100\n"
        "RANDOMSTARTBOX 5000 9000 7000 6000\nEND\n\n"
        "ENTITY 100 SUBENTITY\nHULLID 2\nALLIANCE 0\nPOS 1000 2000 0\nPROB 100\n"
        "RANDOMSTARTBOX 0 9000 7000 6000\nWAYPOINT 1000 3000 0 5\nEND\n\n";
    ScenarioManager* m = nullptr;
    Kept(body, 9, nullptr, &m);
    std::unique_ptr<ScenarioManager> owner(m);
    ApplyStartPositions(*m->scenario);
    ASSERT_EQ(m->scenario->entities.size(), 2u);
    const ScenarioEntity& boxed = *m->scenario->entities[0];
    EXPECT_GE(boxed.x, 5000.0);
    EXPECT_LE(boxed.x, 7000.0);
    EXPECT_GE(boxed.y, 6000.0);
    EXPECT_LE(boxed.y, 9000.0);
    const ScenarioEntity& kept = *m->scenario->entities[1];
    EXPECT_DOUBLE_EQ(kept.x, 1000.0) << "a box whose first x is 0 keeps the position";
    EXPECT_DOUBLE_EQ(kept.y, 2000.0);
    // From (1000, 2000) to (1000, 3000) only y grows, which is course 0.
    EXPECT_EQ(kept.course, 0) << "due north to its first waypoint";
}

} // namespace

namespace {

// The callback below captures nothing, so it collects its reports in this list at namespace scope.
std::vector<std::pair<int32_t, std::string>> g_scenarioErrors;

TEST(GameScenario, LoadErrorsGoToTheCallbackAndHaveTheirTexts)
{
    // The last three codes have no text and must give 0.
    const struct {
        int32_t code, text;
    } texts[] = {{13001, 1347}, {13002, 542}, {13003, 164}, {13004, 1348}, {13005, 1349}, {13006, 554}, {13007, 555},
                 {13008, 556},  {13009, 546}, {13013, 1390}, {13014, 1391}, {991, 0},     {13010, 0},   {13000, 0}};
    for (const auto& t : texts)
        EXPECT_EQ(ScenarioErrorText(t.code), t.text) << t.code;

    const std::filesystem::path base = std::filesystem::temp_directory_path() / "velmora-scenario-folders";
    // Anything an earlier, broken-off run left behind would otherwise be found by the loads below.
    std::filesystem::remove_all(base);
    std::filesystem::create_directories(base / "Camp1");
    std::ofstream(base / "Camp1" / "first.ms") << kHeader << Entity(1, 100) << "NOSUCHWORD 3\n";
    std::ofstream(base / "Camp1" / "second.ms") << kHeader << Entity(1, 100);
    InstallFolders& folders = MutableInstallFolders();
    const InstallFolders saved = folders;
    folders.scenario = base.string();

    g_scenarioErrors.clear();
    ScenarioManager m(5);
    m.SetErrorCallback([](int32_t code, const char* argument) { g_scenarioErrors.emplace_back(code, argument ? argument : ""); });
    // first.ms lies only under Camp1, so a load without a folder must miss it.
    EXPECT_FALSE(m.LoadScenario("first.ms")) << "not in the Scenario folder";
    ASSERT_FALSE(g_scenarioErrors.empty());
    EXPECT_EQ(g_scenarioErrors.back().first, 13003);
    g_scenarioErrors.clear();
    EXPECT_FALSE(m.LoadScenario("first.ms", "Camp1"));
    EXPECT_EQ(m.folderName, "Camp1");
    ASSERT_EQ(g_scenarioErrors.size(), 1u);
    EXPECT_EQ(g_scenarioErrors[0], (std::pair<int32_t, std::string>{13002, "NOSUCHWORD"}));
    EXPECT_TRUE(m.LoadScenario("second.ms", "Camp1"));
    // The list is not cleared between these two loads, so the second load's report is entry 1.
    ASSERT_EQ(g_scenarioErrors.size(), 2u) << "a reload keeps the callback";
    EXPECT_EQ(g_scenarioErrors[1].first, 13004) << "no platform to drive, and the load goes on";
    for (const char* folder : {"../Camp1", "Camp1/..", "/tmp"})
        EXPECT_FALSE(m.LoadScenario("first.ms", folder)) << folder << ": a folder is a bare name";
    folders = saved;
    std::filesystem::remove_all(base);
}

} // namespace
