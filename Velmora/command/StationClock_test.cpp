// The stations' timers and generator across a save: what each timer had left comes back to the
// station started again on its block, and the section reads back only whole.
#include "Velmora/command/StationClock.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Pravel/TestScreen.h"
#include "Velmora/command/ControllerTable.h"
#include "Velmora/command/DLLHostWindow.h"
#include "Velmora/command/HostServices.h"
#include "Velmora/command/StationTexts.h"
#include "Velmora/shell/TextCatalog.h"
#include "simshared/motion/MemorySaveStream.h"
#include "stations/sample/SampleStation.h"

namespace station_clock_test {

namespace fs = std::filesystem;
constexpr int32_t kSample = 9990;

// The sample station and the ship-control sample, each with a timer of 500 ms.
class StationClockTest : public TestScreen {
protected:
    void SetUp() override
    {
        TestScreen::SetUp();
        const fs::path lib = fs::path(VELMORA_BINARY_DIR) / "lib";
        fs::create_directories("clock/SUB");
        fs::copy_file(lib / "SampleStation9140.so", "clock/SUB/Helm.so", fs::copy_options::overwrite_existing);
        fs::copy_file(lib / "SampleStation.so", "clock/SUB/Sample.so", fs::copy_options::overwrite_existing);
        fs::copy_file(lib / "libWexbase.so", "libWexbase.so", fs::copy_options::overwrite_existing);
        std::vector<uint8_t> catalog;
        ASSERT_TRUE(CompileTextCatalog("6 \"Helm\"\n", catalog, nullptr));
        std::ofstream("clock/SUB/SUBTEXTE.cat", std::ios::binary).write(reinterpret_cast<const char*>(catalog.data()), catalog.size());
        table.Read("[Interface] \"SUB\" 1 [TEXTDLL] \"subtext\" [DLL] \"Helm.DLL\" \"G\" 6 [DLL] \"Sample.DLL\" \"S\" 7 [END]", 'e');
        ASSERT_EQ(table.definitions.size(), 1u);
        definition = &table.definitions[0];
        ASSERT_TRUE(LoadStations(*definition, root, "clock"));
    }
    void TearDown() override
    {
        ForgetStationBlocks();
        if (definition)
            UnloadStations(*definition);
        UnloadSubTextLibrary();
        TestScreen::TearDown();
    }
    // What the station's one timer has left.
    uint32_t Left(int32_t station)
    {
        for (const SavedStationTimer& t : StationClockOf(*definition).timers)
            if (t.station == station)
                return t.left;
        return 0;
    }
    ControllerTable table;
    ControllerDefinition* definition = nullptr;
};

TEST_F(StationClockTest, ATimerStartedAgainFallsDueWhenItDidAtTheSave)
{
    Advance(200);
    SeedStationRandom(77);
    const SavedStationClock saved = StationClockOf(*definition);
    EXPECT_EQ(saved.random, 77u);
    ASSERT_EQ(saved.timers, (std::vector<SavedStationTimer>{{9140, 1, 0, 300}, {kSample, kSampleBlinkTimerId, 0, 300}}));
    // The station starts again (a load): its timer starts afresh, the generator has moved on.
    HoldStationBlocks({{kSample, {0, 0, 0, 0}}});
    ASSERT_EQ(RestartStationsWithHeldBlocks(*definition, root), 1);
    ForgetStationBlocks();
    SeedStationRandom(5);
    Advance(50);
    EXPECT_EQ(Left(kSample), 450u);
    EXPECT_EQ(Left(9140), 250u);
    SavedStationClock withGone = saved;
    withGone.timers.push_back({4242, 1, 0, 10});
    withGone.timers.push_back({kSample, kSampleBlinkTimerId, 1, 10});
    EXPECT_EQ(ApplyStationClockTo(*definition, withGone), 2);
    EXPECT_EQ(StationClockOf(*definition), saved);
    // It ticks on its own period from there.
    Advance(300);
    EXPECT_EQ(Left(kSample), 500u);
}

std::vector<uint8_t> Written(const SavedStationClock& clock)
{
    MemorySaveStream s;
    EXPECT_TRUE(WriteStationClock(s, clock));
    return s.Bytes();
}

TEST(StationClockSection, ReadsBackWholeAndOnlyWhole)
{
    const SavedStationClock clock{0x12345678u, 9090, {{9130, 1200, 0, 300}, {9110, 221, 1, 1300}}};
    const std::vector<uint8_t> bytes = Written(clock);
    MemorySaveStream in(bytes);
    std::optional<SavedStationClock> back;
    ASSERT_TRUE(ReadStationClock(in, back, nullptr));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, clock);
    EXPECT_EQ(in.Position(), bytes.size());
    // Cut anywhere after the tag, or a negative place among a station's timers: refused.
    std::vector<std::vector<uint8_t>> refused;
    for (size_t cut : {4u, 7u, 8u, 12u, 16u, 24u, 44u})
        refused.emplace_back(bytes.begin(), bytes.begin() + cut);
    refused.emplace_back(bytes.begin(), bytes.end() - 1);
    std::vector<uint8_t> negative = bytes;
    negative[16 + 8] = 0xFF, negative[16 + 9] = 0xFF, negative[16 + 10] = 0xFF, negative[16 + 11] = 0xFF;
    refused.push_back(negative);
    std::vector<uint8_t> huge = bytes;
    huge[14] = 0x7F; // a count of timers no save holds
    refused.push_back(huge);
    std::vector<uint8_t> noStation = bytes;
    noStation[11] = 0x80; // a shown station of a negative id
    refused.push_back(noStation);
    for (const std::vector<uint8_t>& r : refused) {
        MemorySaveStream s(r);
        std::string why;
        EXPECT_FALSE(ReadStationClock(s, back, &why)) << r.size();
        EXPECT_FALSE(why.empty());
    }
}

TEST(StationClockSection, AStreamWithoutTheSectionStaysWhereItWas)
{
    for (const std::vector<uint8_t>& bytes : {std::vector<uint8_t>{}, std::vector<uint8_t>{1, 2}, std::vector<uint8_t>{0, 0, 0, 0, 0xE0, 0x25}}) {
        MemorySaveStream s(bytes);
        std::optional<SavedStationClock> out = SavedStationClock{};
        EXPECT_TRUE(ReadStationClock(s, out, nullptr));
        EXPECT_FALSE(out);
        EXPECT_EQ(s.Position(), 0u);
    }
}

} // namespace station_clock_test
