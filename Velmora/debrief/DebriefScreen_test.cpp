// The debrief's pieces that take outside input: goal links, key repeats and goal messages.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "Pravel/TestScreen.h"
#include "Velmora/debrief/DebriefScreen.h"
#include "Velmora/goals/ScoreManager.h"
#include "Velmora/shell/InstallPaths.h"
#include "Velmora/shell/TextCatalog.h"
#include "Velmora/shell/TextLookup.h"

namespace {

// Feeds the free functions fixed inputs, then drives a real status pane through loading and OK.
// For the pane, the fixture points shared state at test values: the text library, the install root
// and the mission result recorder. TearDown frees the library, restores the saved root and clears
// the recorder, so later tests do not inherit them. What the pane did is read from the boxes the
// screen's backend recorded and from the file left on disk.
TEST(DebriefLinks, OnlyADecimalThatFitsIsAGoalId)
{
    // Both limits are crossed by one: 2147483647 is accepted and 2147483648 refused, and
    // -2147483649 is one below the smallest 32-bit value. The long run of nines overflows 64 bits
    // too, so parsing wide and then narrowing does not get past this table.
    struct Case {
        const char* text;
        bool ok;
        int32_t id;
    } cases[] = {
        {"3", true, 3},          {"-1", true, -1},       {"+12", true, 12},       {"2147483647", true, 2147483647},
        {"2147483648", false, 0}, {"-2147483649", false, 0}, {"", false, 0},     {"-", false, 0},
        {"3a", false, 0},        {" 3", false, 0},       {"0x10", false, 0},      {"99999999999999999999", false, 0},
        {nullptr, false, 0},
    };
    for (const Case& c : cases) {
        // No case expects 77, so the second check proves that a refused text leaves the output
        // alone: "3a" gives false and id is still 77.
        int32_t id = 77;
        EXPECT_EQ(ParseGoalLinkId(c.text, &id), c.ok) << (c.text ? c.text : "null");
        EXPECT_EQ(id, c.ok ? c.id : 77) << (c.text ? c.text : "null");
    }
}

TEST(DebriefLinks, AGoalShowsTheTextOfItsOutcome)
{
    ScoreManager score;
    GoalResult done;
    done.goalId = 1;
    std::snprintf(done.name, sizeof done.name, "Find the K7V");
    done.achieved = true;
    done.successText = "Held";
    done.failureText = "Lost";
    score.AddGoalResult(done);
    // The copy keeps both texts, so goal 2 differs from goal 1 by id and outcome alone, and "Lost"
    // can come only from the achieved flag.
    GoalResult open = done;
    open.goalId = 2;
    open.achieved = false;
    score.AddGoalResult(open);
    std::string caption;
    EXPECT_EQ(GoalLinkMessage(score, 1, &caption), "Held");
    EXPECT_EQ(caption, "Find the K7V");
    EXPECT_EQ(GoalLinkMessage(score, 2, &caption), "Lost");
    EXPECT_EQ(GoalLinkMessage(score, 3, &caption), "");
}

TEST(DebriefKeys, EnterCountsOnlyWhenTheKeyWentDown)
{
    // The two values differ in bit 30 alone: 0x401C0001 is 0x001C0001 plus 0x40000000.
    EXPECT_FALSE(IsKeyRepeat(0x001C0001));
    EXPECT_TRUE(IsKeyRepeat(0x401C0001));
}

class DebriefPaneTest : public TestScreen {
protected:
    void SetUp() override
    {
        TestScreen::SetUp();
        SetDefaultFont(TestFont());
        std::vector<uint8_t> catalog;
        ASSERT_TRUE(CompileTextCatalog("1258 \"Halvorine\"\n1711 \"The debrief could not be written to %s (%s).\"\n", catalog, nullptr));
        // The temporary stream closes at the end of this statement, so the whole catalog is on
        // disk before the library is loaded.
        std::ofstream("DebriefTexts.cat", std::ios::binary).write(reinterpret_cast<const char*>(catalog.data()), static_cast<std::streamsize>(catalog.size()));
        FreeTextLibrary();
        ASSERT_TRUE(LoadTextLibrary("DebriefTexts.dll"));
        savedRoot = GetInstallFolders().root;
        MutableInstallFolders().root = std::filesystem::absolute("debrief_pane_root").string();
        // The recorder owns the score it is handed, so this one must delete it.
        SetMissionResultRecorder([](ScoreManager* score, int32_t) { delete score; });
    }
    void TearDown() override
    {
        SetMissionResultRecorder(nullptr);
        DestroyScoreManager();
        MutableInstallFolders().root = savedRoot;
        TestScreen::TearDown();
        FreeTextLibrary();
    }
    std::string savedRoot;
};

// The pane writes "debrief.txt" as it opens; OK tells the player, with the file and the reason,
// when that failed (the file there stays as it was), and says nothing when it was written.
TEST_F(DebriefPaneTest, OkTellsThePlayerOfADebriefFileThatCouldNotBeWritten)
{
    namespace fs = std::filesystem;
    const fs::path file = fs::path(GetInstallFolders().root) / "debrief.txt";
    for (const bool readOnly : {true, false}) {
        // Each pass rebuilds the folder, so the writable pass does not meet the read-only file of
        // the first.
        fs::remove_all(GetInstallFolders().root);
        fs::create_directories(GetInstallFolders().root);
        // "old" is the marker: it must survive a refused write and be gone after a successful one.
        std::ofstream(file) << "old";
        if (readOnly)
            fs::permissions(file, fs::perms::owner_read, fs::perm_options::replace);
        ScoreManager& score = CreateScoreManager();
        score.gameMode = 1;
        backend.boxes.clear();
        auto* pane = new DebriefStatusPane(root, 0, 0, 400, 300);
        pane->loadMemObjects();
        EXPECT_TRUE(backend.boxes.empty()) << "told before OK";
        pane->RecordMissionResult();
        std::ifstream in(file);
        const std::string now((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (readOnly) {
            ASSERT_EQ(backend.boxes.size(), 1u);
            EXPECT_NE(backend.boxes[0].text.find(file.string()), std::string::npos) << backend.boxes[0].text;
            EXPECT_NE(backend.boxes[0].text.find("read-only"), std::string::npos) << backend.boxes[0].text;
            EXPECT_EQ(backend.boxes[0].caption, "Halvorine");
            EXPECT_EQ(now, "old");
        } else {
            // The streamed text is evaluated only if the check fails, so boxes[0] is not touched
            // while the list is empty.
            EXPECT_TRUE(backend.boxes.empty()) << backend.boxes[0].text;
            EXPECT_NE(now, "old");
        }
        // A second OK says nothing more.
        backend.boxes.clear();
        pane->RecordMissionResult();
        EXPECT_TRUE(backend.boxes.empty());
        delete pane;
    }
    fs::remove_all(GetInstallFolders().root);
}

} // namespace
