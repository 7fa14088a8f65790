// A track's table of engaging platforms: walked in engine-id order whatever order they came in.
#include <gtest/gtest.h>

#include <vector>

#include "engine/platforms/Track.h"
#include "engine/platforms/TrackEngagement.h"

namespace {

// The id comes from the record and not from its key, so a record filed under a wrong key shows; an
// entry without a record gives its negated key, which is in none of the expected lists.
std::vector<int32_t> IdsOf(EngagementTable& table)
{
    std::vector<int32_t> ids;
    for (auto& [id, record] : table)
        ids.push_back(record ? record->platformId : -id);
    return ids;
}

TEST(EngagementTable, WalksByIdAndFindsWhatItHolds)
{
    struct Case {
        std::vector<int32_t> added;
        int32_t erased;
        std::vector<int32_t> left;
    };
    const Case cases[] = {
        {{7, 3, 9, 1}, 3, {1, 7, 9}},
        {{5}, 5, {}},
        {{2, 4, 2, 6}, 9, {2, 4, 6}}, // a second registration keeps one record
        {{30000, 20000, 65535, 0}, 0, {20000, 30000, 65535}},
    };
    for (const Case& c : cases) {
        EngagementTable table;
        for (int32_t id : c.added) {
            // Indexing makes an empty entry for a new id and finds the present one for a repeated
            // id, so the second 2 of the third case makes no second record.
            auto& record = table[id];
            if (!record)
                record = std::make_unique<TrackEngagement>();
            record->platformId = id;
        }
        // The third case erases 9, which was not added, so the end is tested before erasing.
        if (auto it = table.find(c.erased); it != table.end())
            table.erase(it);
        EXPECT_EQ(IdsOf(table), c.left);
        EXPECT_EQ(table.size(), c.left.size());
        EXPECT_EQ(table.count(c.erased), 0u);
        for (int32_t id : c.left) {
            EXPECT_EQ(table.count(id), 1u);
            ASSERT_NE(table.find(id), table.end());
            EXPECT_EQ(table.find(id)->second->platformId, id);
        }
    }
}

} // namespace
