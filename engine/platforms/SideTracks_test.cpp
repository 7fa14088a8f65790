// A side's picture: which tracks it holds, when the same track is in more than one picture.
#include "engine/platforms/SideTracks.h"

#include <gtest/gtest.h>

#include "engine/platforms/Track.h"

TEST(SideTracks, HoldsAnswersForEachPictureThroughAddsReleasesAndDeletes)
{
    SideTracks red, blue;
    auto* shared = new Track(nullptr, 0.0);
    Track own(nullptr, 0.0);
    EXPECT_FALSE(red.Holds(shared));
    red.AddTrack(shared);
    red.AddTrack(shared); // taken once
    blue.AddTrack(shared);
    red.AddTrack(&own);
    EXPECT_EQ(red.tracks.Count(), 2);
    EXPECT_TRUE(red.Holds(shared));
    EXPECT_TRUE(blue.Holds(shared));
    EXPECT_TRUE(red.Holds(&own));
    EXPECT_FALSE(blue.Holds(&own));
    red.Release(shared);
    red.Release(shared);
    EXPECT_FALSE(red.Holds(shared));
    EXPECT_TRUE(blue.Holds(shared));
    red.AddTrack(shared);
    blue.Release(shared);
    EXPECT_TRUE(red.Holds(shared));
    EXPECT_FALSE(blue.Holds(shared));
    red.Release(&own);
    EXPECT_FALSE(red.Holds(&own));
    blue.AddTrack(&own);
    EXPECT_TRUE(blue.Holds(&own));
    // A track that goes leaves every picture holding it.
    blue.AddTrack(shared);
    delete shared;
    EXPECT_EQ(red.tracks.Count(), 0);
    EXPECT_EQ(blue.tracks.Count(), 1);
    blue.Release(&own);
    EXPECT_EQ(blue.tracks.Count(), 0);
}
