// The mission status dialog of a mission started from the menus: the player's tasking and the
// goals as they stand at the moment it opens.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "Pravel/TestScreen.h"
#include "Pravel/TextBox.h"
#include "Velmora/command/EscapeMenu.h"
#include "Velmora/frontend/MissionStatus.h"
#include "Velmora/goals/ScoreManager.h"
#include "Velmora/shell/TextCatalog.h"
#include "Velmora/shell/TextLookup.h"

namespace {

// Checks the mission status in two ways: through the lines a built dialog lays out, and through
// the raw mark-up string. The fixture compiles a small text catalogue before each test, so the
// expected words come from the test itself. A dialog case sets the global score manager up or
// removes it, registers a tasking, builds the dialog and compares its lines. The registered
// callback, the text library and the score manager are global state, so the tests and TearDown
// clear them.
class MissionStatusTest : public TestScreen {
protected:
    void SetUp() override
    {
        TestScreen::SetUp();
        SetDefaultFont(TestFont());
        std::vector<uint8_t> catalog;
        ASSERT_TRUE(CompileTextCatalog("1037 \"No tasking has been issued\"\n1599 \"Tasking\"\n1292 \"Failed\"\n1293 \"Achieved\"\n"
                                       "1294 \"Mission time:\"\n1298 \"Critical goals:\"\n",
                                       catalog, nullptr));
        std::ofstream("StatusTexts.cat", std::ios::binary)
            .write(reinterpret_cast<const char*>(catalog.data()), static_cast<std::streamsize>(catalog.size()));
        // The texts already loaded are dropped first, so the look-ups below find this catalogue's
        // entries.
        FreeTextLibrary();
        ASSERT_TRUE(LoadTextLibrary("StatusTexts.dll"));
    }
    void TearDown() override
    {
        // The callback registered by ShowTaskingInMissionStatus outlives the dialog; clearing it
        // keeps it out of later tests.
        SetMissionStatusText(nullptr);
        TestScreen::TearDown();
        FreeTextLibrary();
    }
    static GoalResult Goal(int32_t id, const char* name, bool achieved)
    {
        GoalResult r;
        r.goalId = id;
        std::snprintf(r.name, sizeof r.name, "%s", name);
        r.points = 100;
        r.critical = true;
        r.achieved = achieved;
        return r;
    }
    // The lines of a text box's layout, runs joined, blank ones left out.
    static std::vector<std::string> Lines(const TextBox& box)
    {
        std::vector<std::string> out;
        for (const MarkupLine& line : box.MarkupLines()) {
            std::string text;
            for (const MarkupRun& run : line.runs)
                text.append(run.begin, run.end);
            // The status puts lines holding a single space after the tasking; trimming leaves
            // those empty, and they are skipped below.
            while (!text.empty() && (text.back() == ' ' || text.back() == '\n'))
                text.pop_back();
            if (!text.empty())
                out.push_back(text);
        }
        return out;
    }
    static bool Has(const std::vector<std::string>& lines, const std::string& text)
    {
        // A substring match, so an expected text may be one part of a longer line, as with a
        // goal's name and its state.
        for (const std::string& l : lines)
            if (l.find(text) != std::string::npos)
                return true;
        return false;
    }
};

} // namespace

TEST_F(MissionStatusTest, TheDialogShowsTheTaskingAndEachGoalsState)
{
    struct Case {
        const char* tasking;
        bool goals;
        std::vector<std::string> shown, never;
    } cases[] = {
        {"Patrol north-east.", true, {"Tasking", "Patrol north-east.", "Find the K7V:  Achieved", "Report the convoy:", "Failed"}, {"No tasking"}},
        {"", true, {"No tasking has been issued", "Find the K7V:  Achieved"}, {}},
        // A mission without goals yet, and a tasking whose '<' is text, not a tag.
        {"Hold <here> at dawn", false, {"Hold (here> at dawn"}, {"Find the K7V"}},
    };
    for (const Case& c : cases) {
        // Starts each case without goals from the one before; the case without goals then runs
        // with no score manager at all.
        DestroyScoreManager();
        if (c.goals) {
            ScoreManager& score = CreateScoreManager();
            score.AddGoalResult(Goal(1, "Find the K7V", true));
            score.AddGoalResult(Goal(2, "Report the convoy", false));
        }
        ShowTaskingInMissionStatus(c.tasking);
        auto* dialog = new MissionStatusDialog(root, 1, 7790, 160, 80, 480, 390);
        ASSERT_NE(dialog->text, nullptr);
        // The lines are copied into strings here, so nothing refers to the text box once the
        // dialog is deleted.
        const std::vector<std::string> lines = Lines(*dialog->text);
        for (const std::string& s : c.shown)
            EXPECT_TRUE(Has(lines, s)) << c.tasking << ": no line with " << s;
        for (const std::string& s : c.never)
            EXPECT_FALSE(Has(lines, s)) << c.tasking << ": a line with " << s;
        delete dialog;
    }
    DestroyScoreManager();
}

TEST_F(MissionStatusTest, TheGoalTextGivesTheGameTimeAtWhichItOpened)
{
    // A local score manager passed in directly: the mark-up function needs neither the global one
    // nor a dialog.
    ScoreManager score;
    score.AddGoalResult(Goal(1, "Find the K7V", false));
    const std::string markup = MissionStatusMarkup(&score, "Patrol.", 3725.0);
    EXPECT_EQ(score.missionTime, 3725.0);
    // 3725 seconds are 1 hour (3600), 2 minutes (120) and 5 seconds.
    EXPECT_NE(markup.find("01:02:05"), std::string::npos) << markup;
}
