// The log book screen over a player record in the test's folder: what each tab shows a player
// who has no record file yet.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Pravel/TestScreen.h"
#include "Pravel/TextBox.h"
#include "Velmora/frontend/LogBookScreen.h"
#include "Velmora/frontend/PlayerLog.h"
#include "Velmora/shell/TextCatalog.h"
#include "Velmora/shell/TextLookup.h"

namespace {

class LogBookScreenTest : public TestScreen {
protected:
    void SetUp() override
    {
        TestScreen::SetUp();
        SetDefaultFont(TestFont());
        std::vector<uint8_t> catalog;
        ASSERT_TRUE(CompileTextCatalog("1624 \"Service record of\"\n1625 \"Single missions\"\n1626 \"Campaigns\"\n"
                                       "1627 \"Training\"\n",
                                       catalog, nullptr));
        std::ofstream("LogBookTexts.cat", std::ios::binary)
            .write(reinterpret_cast<const char*>(catalog.data()), static_cast<std::streamsize>(catalog.size()));
        FreeTextLibrary(); // another test's catalog would answer first
        ASSERT_TRUE(LoadTextLibrary("LogBookTexts.dll"));
        std::filesystem::remove("Recruit.log");
        record.SetPlayerName("Recruit");
        record.showMessage = [](const std::string& text, const std::string&, bool) { shown.push_back(text); };
        shown.clear();
        screen = new LogBookScreen(root, 800, 600);
        root->AddOverlay(screen); // the root deletes it
        screen->log = &record;
    }
    void TearDown() override
    {
        TestScreen::TearDown();
        FreeTextLibrary();
    }

    // The text lines the box laid out (runs joined, trailing blanks dropped, blank lines left
    // out), each with the colour of its first run.
    std::vector<std::pair<std::string, uint32_t>> ShownLines() const
    {
        std::vector<std::pair<std::string, uint32_t>> out;
        for (const MarkupLine& line : screen->text->MarkupLines()) {
            std::string text;
            for (const MarkupRun& run : line.runs)
                text.append(run.begin, run.end);
            while (!text.empty() && (text.back() == ' ' || text.back() == '\n'))
                text.pop_back();
            if (!text.empty())
                out.emplace_back(text, line.runs.front().colour);
        }
        return out;
    }

    PlayerLog record{"."};
    LogBookScreen* screen = nullptr;
    static inline std::vector<std::string> shown;
};

TEST_F(LogBookScreenTest, APlayerWithoutARecordFileSeesTheEmptyRecordOfEachTab)
{
    screen->loadMemObjects();
    struct Case {
        int32_t tab; // 0: as the screen opens
        const char* heading;
    } cases[] = {
        {0, "Campaigns"},
        {LogBookScreen::kSingleTab, "Single missions"},
        {LogBookScreen::kTrainingTab, "Training"},
        {LogBookScreen::kCampaignTab, "Campaigns"},
        {LogBookScreen::kTrainingTab, "Training"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.heading);
        if (c.tab)
            SendWindowCommand(screen, c.tab, 0);
        const auto lines = ShownLines();
        ASSERT_EQ(lines.size(), 3u);
        EXPECT_EQ(lines[0].first, "Service record of Recruit");
        EXPECT_EQ(lines[1].first, c.heading);
        EXPECT_EQ(lines[2].first, std::string(38, '-'));
        // Red above yellow, as the box stores colours: red in the low byte.
        EXPECT_EQ(lines[0].second, 0x0000FFu);
        EXPECT_EQ(lines[1].second, 0x00FFFFu);
        EXPECT_EQ(lines[2].second, 0x00FFFFu);
        EXPECT_EQ(screen->text->GetLinkCount(), 0);
        EXPECT_EQ(screen->shownMission, -1);
    }
    // A missing file is no error: nothing was said and nothing was written.
    EXPECT_TRUE(shown.empty());
    EXPECT_TRUE(record.results.empty());
    screen->unloadMemObjects();
    EXPECT_FALSE(std::filesystem::exists("Recruit.log"));
}

} // namespace
