// A track's reports: newest first, the oldest dropped past ten, whether added or read back.
#include <gtest/gtest.h>

#include <vector>

#include "engine/platforms/Track.h"

namespace {

std::vector<double> ReportTimes(const Track& t)
{
    std::vector<double> out;
    for (const DetectionReport& r : t.reports)
        out.push_back(r.time);
    return out;
}

} // namespace

TEST(TrackReports, NewestComeFirstAndTheOldestGoPastTen)
{
    Track t(nullptr, 0.0);
    EXPECT_EQ(t.Newest(), nullptr);
    const struct {
        int added;
        std::vector<double> times;
    } cases[] = {
        {1, {1}},
        {2, {2, 1}},
        {10, {10, 9, 8, 7, 6, 5, 4, 3, 2, 1}},
        {12, {12, 11, 10, 9, 8, 7, 6, 5, 4, 3}},
    };
    int added = 0;
    for (const auto& c : cases) {
        while (added < c.added) {
            DetectionReport r;
            r.time = ++added;
            t.AddReport(r, nullptr);
        }
        EXPECT_EQ(ReportTimes(t), c.times) << c.added;
        ASSERT_NE(t.Newest(), nullptr);
        EXPECT_EQ(t.Newest()->time, c.times.front());
    }
    // A copy for another picture takes the newest only.
    Track copy(t);
    EXPECT_EQ(ReportTimes(copy), std::vector<double>{12});
    // Read back in the order they were kept.
    TrackReports restored;
    for (const DetectionReport& r : t.reports)
        restored.push_back(r);
    std::vector<double> times;
    for (const DetectionReport& r : restored)
        times.push_back(r.time);
    EXPECT_EQ(times, cases[3].times);
    restored.pop_back();
    EXPECT_EQ(restored.size(), 9u);
    EXPECT_EQ(restored.front().time, 12);
}
