// Harrowl.so in the test host: what its start asks for, in order, and what the tracker views it
// asks for look like to the router.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "stations/GameObjects.h"
#include "stations/StationPublic.h"
#include "stations/testhost/StationTestHost.h"

namespace {

const std::string kPlugin = std::string(VELMORA_BINARY_DIR) + "/lib/Harrowl.so";
constexpr intptr_t kStationSize = (550 << 16) | 800;

TEST(HarrowlPlugin, StartSelectsTheArraySetsTheKnobAndAsksForThreeTrackerViews)
{
    TestServices::Get().Reset();
    TestStation station;
    std::string error;
    ASSERT_TRUE(station.Load(kPlugin, &error)) << error;
    std::vector<TrackerSizeRecord> views;
    int32_t regions = -1;
    station.onRecord = [&](TestStation&, _Action& r, int32_t) {
        if (r.code == 12120 && r.data)
            views.push_back(*reinterpret_cast<const TrackerSizeRecord*>(r.data));
        if (r.code == DLLACTION_WIDGETSETTING && r.target == 12144 && r.pointer)
            regions = r.count;
    };
    station.Command(DLLCMD_GETSERVICES, 0, 0);
    const auto start = station.Command(DLLCMD_STARTEVENT, 0, kStationSize);
    std::vector<std::pair<int32_t, int32_t>> codes;
    for (const _Action& a : start.records)
        codes.emplace_back(a.code, a.target);
    const std::vector<std::pair<int32_t, int32_t>> expected = {
        {DLLACTION_WIDGETSETTING, 82}, {DLLACTION_WIDGETSETTING, 12144}, {13734, 0}, {15632, 0}, {12120, 0}, {12120, 0}, {12120, 0}};
    EXPECT_EQ(codes, expected);
    EXPECT_EQ(regions, 3) << "the scale knob's click regions";
    // Mounts 2, 8 and 10, each with a ring as tall as the picture.
    ASSERT_EQ(views.size(), 3u);
    const int32_t mounts[] = {2, 8, 10};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(views[i].mount, mounts[i]);
        EXPECT_EQ(views[i].size, 268) << mounts[i];
    }
    station.Command(DLLCMD_EXIT, 0, 0);
    EXPECT_TRUE(TestServices::Get().faults.empty());
}

} // namespace
