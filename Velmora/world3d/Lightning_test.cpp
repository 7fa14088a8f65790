/*
 * Builds lightning bolts from fixed random seeds against a recording renderer and checks their
 * geometry, their life and the lights they take. The geometry tests construct a LightningBolt
 * directly and read its vertex and index arrays; the others go through Lightning, which holds the
 * bolts that Strike adds, and look at that list or at the renderer's log.
 */
#include "Velmora/world3d/Lightning.h"

#include <gtest/gtest.h>

#include <cmath>

#include "Velmora/world3d/Environment.h"
#include "Velmora/world3d/RecordingRendererTesting.h"

namespace {

TEST(Lightning, ABoltStaysWithinItsVertexAndIndexBlocks)
{
    RecordingRenderer r;
    Environment env;
    platform::Rand15 random(11);
    for (double threshold : {0.0, 0.5, 0.95, 1.0}) {
        env.cloudHeight = 30000; // a long way down: growth ends at the limits
        LightningBolt bolt(&r, &env, &random, 0, 0, threshold);
        EXPECT_LE(bolt.vertexCount, LightningBolt::kMaxVertices) << threshold;
        EXPECT_LE(bolt.indexCount, LightningBolt::kMaxIndices) << threshold;
        // An index has to name a vertex the bolt has written, so it must lie below the count and
        // not merely within the block.
        for (int32_t i = 0; i < bolt.indexCount; ++i)
            EXPECT_LT(bolt.indices[i], bolt.vertexCount);
    }
}

TEST(Lightning, ThresholdOneGivesOneChainThatEndsBelowTheSea)
{
    RecordingRenderer r;
    Environment env;
    env.cloudHeight = 1500;
    platform::Rand15 random(5);
    LightningBolt bolt(&r, &env, &random, 100, 200, 1.0);
    // A chain: each segment starts at the vertex the one before ended at.
    ASSERT_GE(bolt.indexCount, 2);
    // Indices come in pairs, one pair a segment: the pair at i = 4 must be 2 and 3.
    for (int32_t i = 0; i < bolt.indexCount; i += 2) {
        EXPECT_EQ(bolt.indices[i], i / 2);
        EXPECT_EQ(bolt.indices[i + 1], i / 2 + 1);
    }
    // The segment that crosses the surface and one more from below it end the chain.
    ASSERT_GE(bolt.vertexCount, 3);
    EXPECT_LT(bolt.vertices[bolt.vertexCount - 1].y, 0.0f);
    EXPECT_LT(bolt.vertices[bolt.vertexCount - 2].y, 0.0f);
    EXPECT_GT(bolt.vertices[bolt.vertexCount - 3].y, 0.0f);
    for (int32_t i = 1; i < bolt.vertexCount; ++i)
        EXPECT_LE(bolt.vertices[i].y, bolt.vertices[i - 1].y) << "no segment rises";
}

TEST(Lightning, ACloudAtSeaLevelGivesOneSegment)
{
    RecordingRenderer r;
    Environment env;
    env.cloudHeight = 0;
    platform::Rand15 random(5);
    LightningBolt bolt(&r, &env, &random, 0, 0, 0.95);
    EXPECT_EQ(bolt.vertexCount, 2) << "the root and the one vertex its branch adds";
    EXPECT_EQ(bolt.indexCount, 2);
}

TEST(Lightning, ABoltOfTheShortestLifeEndsAtTheFirstUpdateOfThatLength)
{
    RecordingRenderer r;
    Environment env;
    Lightning lightning(&r, &env, 3);
    lightning.Strike(0, 0, 0.95);
    ASSERT_EQ(lightning.bolts.size(), 1u);
    // The life left equals the step exactly, so this meets the boundary: a bolt with nothing left
    // ends in that update, not in the next.
    lightning.bolts[0]->lifeLeft = 0.1;
    lightning.Update(0.1);
    EXPECT_TRUE(lightning.bolts.empty());
    // A strike at a position that is no number must add no bolt.
    lightning.Strike(NAN, 0, 0.95);
    EXPECT_TRUE(lightning.bolts.empty());
}

TEST(Lightning, LightsCountUpFromTheFirstIndexAndStopAtTheRenderersLast)
{
    struct Case {
        int bolts;
        // From index 2, six bolts take lights 2 to 7 and the next free index is 8; a seventh bolt
        // gets no light and the answer stays 8.
        int32_t next;
    } cases[] = {{0, 2}, {2, 4}, {6, 8}, {7, 8}};
    for (const Case& c : cases) {
        RecordingRenderer r;
        Environment env;
        Lightning lightning(&r, &env, 3);
        for (int i = 0; i < c.bolts; ++i)
            lightning.Strike(i * 100.0, 0, 0.95);
        EXPECT_EQ(lightning.AddLights(2), c.next) << c.bolts;
        lightning.RemoveLights(2);
        int set = 0, disabled = 0;
        // The log holds other calls too, so entries that match neither pattern are passed over.
        for (const std::string& l : r.log) {
            int index = -1;
            if (std::sscanf(l.c_str(), "SetLight %d", &index) == 1)
                ++set;
            else if (std::sscanf(l.c_str(), "DisableLight %d", &index) == 1)
                ++disabled;
            else
                continue;
            EXPECT_GE(index, 2);
            EXPECT_LE(index, Lightning::kLastLight);
        }
        EXPECT_EQ(set, c.next - 2);
        EXPECT_EQ(disabled, set);
    }
}

} // namespace
