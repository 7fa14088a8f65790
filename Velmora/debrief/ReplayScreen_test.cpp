// The replay pane: the transport and rate buttons, the clock read-out, the truth box, hiding the
// pane, and saving a copy of the replay (whole or not at all).
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Pravel/BButton.h"
#include "Pravel/ControlsTesting.h"
#include "Pravel/StaticText.h"
#include "Velmora/debrief/ReplayMapView.h"
#include "Velmora/debrief/ReplayScreen.h"
#include "Velmora/debrief/ReplayWorld.h"
#include "Velmora/shell/ConfigFile.h"
#include "platform/FileIO.h"

namespace replay_screen_test {

using namespace replay;

// Three time stamps of one entity, 100 s apart, from 10:00:00.
std::vector<uint8_t> ThreeStamps()
{
    // The header comes first, then the records in order of time: 36000, 36100 and 36200 s, with x
    // at 0, 100 and 200 m. The first creates the entity the other two update.
    std::vector<uint8_t> bytes = WriteHeader({});
    for (int32_t i = 0; i < 3; ++i) {
        Record r;
        r.kind = i == 0 ? kEntityCreated : kEntityState;
        r.time = r.stateTime = 36000 + 100 * i;
        r.id = 5;
        r.x = 100.0 * i;
        const std::vector<uint8_t> e = EncodeRecord(r);
        bytes.insert(bytes.end(), e.begin(), e.end());
    }
    return bytes;
}

class ReplayPaneTest : public ControlsTest {
protected:
    void SetUp() override
    {
        ControlsTest::SetUp();
        // The buttons' strips: two frames of 36 x 26 (18 x 14 for the rate), 16 x 16 for the box.
        for (const char* name : {"MSDEBRIEFstop_x220y375.bmp", "MSDEBRIEFplay_x260y375.bmp", "MSDEBRIEFfwd_x300y375.bmp",
                                 "MSDEBRIEFrew_x180y375.bmp", "MSDEBRIEFfrew_x140y375.bmp", "MSDEBRIEFffwd_x340y375.bmp",
                                 "savebtn.bmp"})
            layer.Serve(name, [](TestLayer& l) { return l.Filled(36, 53, 16, 0x4208); });
        // Each strip is one row taller than its two frames: 2 x 14 + 1 = 29 here, 2 x 26 + 1 = 53
        // above and 2 x 16 + 1 = 33 for the box.
        for (const char* name : {"MSDEBRIEFtimeup_x140y405.bmp", "MSDEBRIEFtimedn_x140y420.bmp"})
            layer.Serve(name, [](TestLayer& l) { return l.Filled(18, 29, 16, 0x4208); });
        layer.Serve("check.bmp", [](TestLayer& l) { return l.Filled(16, 33, 16, 0x4208); });
        // Each test works in a folder named after it, emptied first, so files of another test or
        // an earlier run cannot decide the result.
        folder = std::filesystem::current_path() / ("pane_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        file = (folder / "replay.dat").string();
        const std::vector<uint8_t> bytes = ThreeStamps();
        ASSERT_TRUE(platform::WriteWholeFileAtomic(file, bytes.data(), bytes.size()));
    }
    void TearDown() override
    {
        // The configuration is global; without this the save button would turn up in later tests.
        g_config.SaveReplay = false;
        ControlsTest::TearDown();
    }
    // The pane shown on the panel, on the given replay (none: a file that is not there).
    ReplayScreen* Pane(const std::string& replay)
    {
        // Both paths must be set before Show, because the first showing builds the pane and fills
        // in defaults for empty ones. The world folder is never created, so the chart opens
        // without terrain.
        auto* pane = new ReplayScreen(panel.get(), "ReplayScreen", 0, 0, 520, 445, 0);
        pane->replayPath = replay;
        pane->worldFolder = (folder / "no-world").string();
        panel->AddChild(pane);
        pane->Show();
        return pane;
    }
    // -2 marks a pane without a group, so it cannot pass for the index of a button.
    int32_t Pressed(ReplayScreen& pane) { return pane.Group() ? pane.Group()->GetSelectedIndex() : -2; }

    std::filesystem::path folder;
    std::string file;
};

TEST_F(ReplayPaneTest, TheRateReadsFromOneToFiveTimes)
{
    ReplayScreen* pane = Pane(file);
    ASSERT_TRUE(pane->World());
    EXPECT_STREQ(pane->RateText()->GetText(), "1x");
    // The second press at 5x and the last one at 1x check that the rate stays at its limits while
    // the button still answers 1.
    const struct {
        int32_t button;
        const char* rate;
    } presses[] = {{ReplayScreen::kFaster, "2x"}, {ReplayScreen::kFaster, "3x"}, {ReplayScreen::kFaster, "4x"},
                   {ReplayScreen::kFaster, "5x"}, {ReplayScreen::kFaster, "5x"}, {ReplayScreen::kSlower, "4x"},
                   {ReplayScreen::kSlower, "3x"}, {ReplayScreen::kSlower, "2x"}, {ReplayScreen::kSlower, "1x"},
                   {ReplayScreen::kSlower, "1x"}};
    for (const auto& p : presses) {
        EXPECT_EQ(pane->handleCommand(p.button, 0), 1);
        EXPECT_STREQ(pane->RateText()->GetText(), p.rate);
    }
}

TEST_F(ReplayPaneTest, AStepStopsTheReplayWithTheStopButtonPressed)
{
    ReplayScreen* pane = Pane(file);
    ASSERT_TRUE(pane->World());
    EXPECT_EQ(Pressed(*pane), 0) << "a shown pane starts stopped";
    pane->handleCommand(ReplayScreen::kPlay, 0);
    EXPECT_TRUE(pane->World()->Player().Playing());
    pane->handleCommand(ReplayScreen::kStep, 0);
    EXPECT_FALSE(pane->World()->Player().Playing());
    EXPECT_EQ(Pressed(*pane), 0);
    // One step goes from the first stamp to the next, 36000 to 36100 s, which the clock shows as
    // 10:01:40.
    EXPECT_DOUBLE_EQ(pane->World()->Player().Clock(), 36100);
    // The read-out changes only when the pane is drawn, so a frame is needed before the text is
    // compared.
    pane->DrawWindow(layer.screen);
    EXPECT_STREQ(pane->ClockText()->GetText(), " 10:01:40 ");
}

TEST_F(ReplayPaneTest, PlayingRunsTheClockAndHidingThePaneStopsIt)
{
    ReplayScreen* pane = Pane(file);
    ASSERT_TRUE(pane->World());
    pane->handleCommand(ReplayScreen::kPlay, 0);
    // The command alone does not move the group here; drawing the pane brings the pressed button
    // in line with the player.
    pane->DrawWindow(layer.screen);
    EXPECT_EQ(Pressed(*pane), 1) << "the play button shows what the replay does";
    // The test's clock moves 1000 ms and the timer is called by hand; at the opening rate of 1x
    // that is one second of replay.
    clock.Advance(1000);
    pane->WMTimer(nullptr, 0);
    EXPECT_DOUBLE_EQ(pane->World()->Player().Clock(), 36001);
    // Hiding goes through unloadMemObjects, which stops the player.
    pane->Hide();
    EXPECT_FALSE(pane->World()->Player().Playing());
}

TEST_F(ReplayPaneTest, WithoutAReplayEveryButtonDoesNothing)
{
    ReplayScreen* pane = Pane((folder / "missing.dat").string());
    EXPECT_EQ(pane->World(), nullptr);
    // The ids run without a gap from stop to slower, so the loop reaches all eight transport and
    // rate buttons.
    for (int32_t id = ReplayScreen::kStop; id <= ReplayScreen::kSlower; ++id)
        EXPECT_EQ(pane->handleCommand(id, 0), 1) << id;
    EXPECT_STREQ(pane->RateText()->GetText(), "1x");
    pane->DrawWindow(layer.screen);
    // Without a world the pane draws time zero instead of leaving the read-out empty.
    EXPECT_STREQ(pane->ClockText()->GetText(), " 00:00:00 ");
    // An id the pane does not know goes to the base class, whose answer here is 0.
    EXPECT_EQ(pane->handleCommand(9999, 0), 0);
}

TEST_F(ReplayPaneTest, TheTruthBoxSwitchesTheChart)
{
    ReplayScreen* pane = Pane(file);
    ASSERT_TRUE(pane->Map());
    EXPECT_FALSE(pane->Map()->showTruth);
    // The handler is called directly, so this checks the chart's flag and not the look of the box.
    pane->handleCommand(ReplayScreen::kTruthBox, 0);
    EXPECT_TRUE(pane->Map()->showTruth);
    pane->handleCommand(ReplayScreen::kTruthBox, 0);
    EXPECT_FALSE(pane->Map()->showTruth);
}

TEST_F(ReplayPaneTest, TheSaveButtonIsThereOnlyWhenTheConfigurationAsks)
{
    // A new pane is needed each time, because the setting is read only when the controls are
    // built.
    for (bool asked : {false, true}) {
        g_config.SaveReplay = asked;
        ReplayScreen* pane = Pane(file);
        EXPECT_EQ(pane->FindChildById(ReplayScreen::kSaveButton) != nullptr, asked) << asked;
        // Taken off the panel before it is deleted, so the panel keeps no pointer to a dead child.
        panel->RemoveChild(pane);
        delete pane;
    }
}

TEST_F(ReplayPaneTest, ACopyIsWholeOrNotThere)
{
    ReplayScreen* pane = Pane(file);
    const std::string copy = (folder / "kept.rsc").string();
    ASSERT_TRUE(pane->CopyReplay(copy));
    std::vector<uint8_t> original, copied;
    // The limit of 1 << 20 bytes is far more than three records need, so it never cuts the
    // comparison short.
    ASSERT_TRUE(platform::ReadWholeFile(file, original, 1 << 20));
    ASSERT_TRUE(platform::ReadWholeFile(copy, copied, 1 << 20));
    EXPECT_EQ(copied, original);
    // A folder that is not there, or a folder in the name's place: refused, nothing left behind.
    const std::string nowhere = (folder / "none" / "kept.rsc").string();
    EXPECT_FALSE(pane->CopyReplay(nowhere));
    EXPECT_FALSE(std::filesystem::exists(nowhere));
    // A folder already bears the name, so the write must fail and the folder must still be there
    // afterwards.
    std::filesystem::create_directories(folder / "taken.rsc");
    EXPECT_FALSE(pane->CopyReplay((folder / "taken.rsc").string()));
    EXPECT_TRUE(std::filesystem::is_directory(folder / "taken.rsc"));
    // An earlier copy of the name is replaced whole.
    const std::vector<uint8_t> old(5000, 7);
    // The earlier file is 5000 bytes of the value 7; any of them left in the new copy would fail
    // the comparison.
    ASSERT_TRUE(platform::WriteWholeFileAtomic(copy, old.data(), old.size()));
    ASSERT_TRUE(pane->CopyReplay(copy));
    ASSERT_TRUE(platform::ReadWholeFile(copy, copied, 1 << 20));
    EXPECT_EQ(copied, original);
}

TEST_F(ReplayPaneTest, SavingACopyPausesAPlayingReplayForTheDialog)
{
    g_config.SaveReplay = true;
    ReplayScreen* pane = Pane(file);
    const std::string copy = (folder / "mine.rsc").string();
    // All four pairs of playing or stopped and chosen or cancelled are run on the same pane.
    const struct {
        bool playing, chosen;
    } cases[] = {{true, true}, {true, false}, {false, true}, {false, false}};
    for (const auto& c : cases) {
        // Removes the copy of the round before, so that a file found at the end comes from this
        // round.
        std::filesystem::remove(copy);
        pane->handleCommand(c.playing ? ReplayScreen::kPlay : ReplayScreen::kStop, 0);
        // Starts as true, so the check below also fails if the chooser is never called.
        bool playingInDialog = true;
        pane->chooseCopyPath = [&](std::string* path) {
            playingInDialog = pane->World()->Player().Playing();
            *path = copy;
            // The path is filled in even when the answer is no, so the answer alone must decide
            // whether a copy is made.
            return c.chosen;
        };
        EXPECT_EQ(pane->handleCommand(ReplayScreen::kSaveButton, 0), 1);
        EXPECT_FALSE(playingInDialog);
        // A replay that was stopped must stay stopped; only one that was playing goes on.
        EXPECT_EQ(pane->World()->Player().Playing(), c.playing) << c.playing << c.chosen;
        EXPECT_EQ(std::filesystem::exists(copy), c.chosen) << c.playing << c.chosen;
    }
}

} // namespace replay_screen_test
