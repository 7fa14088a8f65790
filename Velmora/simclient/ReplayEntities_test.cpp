// Entities recorded as the engine's news reaches the mirror, then played: every entity where the
// mirror had it, made, carried and removed at its time.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "Velmora/simclient/EngineFeedText.h"
#include "Velmora/simclient/EntityMirror.h"
#include "Velmora/simclient/ReplayEntities.h"
#include "Velmora/simclient/ReplayPlayer.h"
#include "platform/FileIO.h"

namespace replay_entities_test {

using namespace replay;

constexpr double kDayStart = 6 * 3600 + 1800; // 06:30

class ReplayEntitiesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        path = (std::filesystem::current_path() / "replay_entities.dat").string();
        ASSERT_TRUE(recorder.Open(path));
        recorder.WriteHeader({});
        recorder.dayStart = kDayStart;
        SetRecorder(&recorder);
    }
    void TearDown() override
    {
        SetRecorder(nullptr);
        DeleteAllEntities();
    }
    void Feed(const char* line)
    {
        std::string out, error;
        ASSERT_TRUE(feed.Line(line, out, &error)) << line << ": " << error;
    }
    void Play(Player& p)
    {
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(platform::ReadWholeFile(path, bytes));
        std::string why;
        ASSERT_TRUE(p.Open(bytes, &why)) << why;
    }
    MirrorFeed feed;
    Recorder recorder;
    std::string path;
};

TEST_F(ReplayEntitiesTest, CarriedAndRemovedEntitiesFollowTheirRecords)
{
    Feed("23 id=900 side=2");
    Feed("25 id=900 t=0 x=0 y=0 speed=0 heading=0");
    Feed("23 id=901 side=2");
    const int32_t host = FindEntity(900)->Serial(), rider = FindEntity(901)->Serial();
    Feed("advance 5");
    Feed("43 id=901 host=900 carried=1");
    Feed("advance 5");
    Feed("31 id=901 reason=4");
    Feed("advance 1");
    SetRecorder(nullptr); // what happens once the mission's recorder is gone is not recorded
    Feed("31 id=900 reason=4");

    Player p;
    ASSERT_NO_FATAL_FAILURE(Play(p));
    const struct {
        double t;
        size_t objects;
        bool carried, removed;
    } kCases[] = {{0, 2, false, false}, {4.9, 2, false, false}, {5.1, 2, true, false}, {10.2, 2, true, true}, {3, 2, false, false}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.t);
        p.GoTo(kDayStart + c.t);
        ASSERT_EQ(p.Objects().size(), c.objects);
        EXPECT_EQ(p.Objects().at(rider).carried, c.carried);
        EXPECT_EQ(p.Objects().at(rider).removed, c.removed);
        EXPECT_FALSE(p.Objects().at(host).removed);
    }
}

} // namespace replay_entities_test
