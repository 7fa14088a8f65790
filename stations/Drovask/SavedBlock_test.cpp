// The saved block: its exact bytes, the round trip and the blocks the reader refuses.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>

#include "stations/Drovask/SavedBlock.h"
#include "stations/Drovask/ShipControl.h"

namespace {

// A file that cannot be opened yields an empty vector, which the size check in the first test
// reports.
std::vector<uint8_t> Golden()
{
    std::ifstream in(VELMORA_TEST_DIR "/SavedBlock_golden.bin", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// These values must match the golden file field for field and stay within the reader's ranges, so
// a change to either needs the other changed too.
ShipControl GoldenState()
{
    ShipControl c;
    c.routeFollowing = true;
    c.lastAirUpdate = 12.5;
    c.blowStartLevel = 80;
    c.manualRudder = false;
    c.rudderOrder = -15;
    c.emergencyBlow = true;
    c.ventilate = false;
    c.charge = true;
    c.crushStress = 42.25;
    c.ventsOpen = true;
    c.contact = false;
    c.surfacingEnd = 300;
    c.launchRequest = 7;
    c.diveStep = 2;
    c.surfaceStep = 0;
    c.diveStepTime = 117;
    c.surfaceStepTime = -1;
    c.activeIsStarboard = true;
    c.arrayState = kArrayDeploying;
    c.arrayCommand = kArrayDeploy;
    c.wasGrounded = false;
    c.wasUnderIce = true;
    return c;
}

TEST(SavedBlock, WritesTheFieldsInTheirOrder)
{
    const std::vector<uint8_t> golden = Golden();
    ASSERT_EQ(golden.size(), kSavedBlockBytes);
    // Comparing with stored bytes catches a reordering that a round trip would miss if writer and
    // reader were changed together.
    EXPECT_EQ(WriteShipControlBlock(GoldenState()), golden);
}

TEST(SavedBlock, ReadsBackWhatItWrote)
{
    const std::vector<uint8_t> golden = Golden();
    ShipControl c;
    ASSERT_TRUE(ReadShipControlBlock(c, golden.data(), golden.size()));
    // Writing the loaded object again compares the saved fields in one step.
    EXPECT_EQ(WriteShipControlBlock(c), golden);
    EXPECT_EQ(c.arrayState, kArrayDeploying);
    EXPECT_EQ(c.diveStepTime, 117);
    EXPECT_TRUE(c.arrayStateKnown);
}

TEST(SavedBlock, RefusedBlocksKeepTheDefaults)
{
    struct Case {
        const char* what;
        // Offsets follow the writer's order: the route flag takes byte 0, the air time 1 to 8, the
        // dive step 43 to 46, and the last flag byte 80.
        size_t offset; // byte to change, or the length to cut to
        int kind;      // 0 cut, 1 set byte, 2 NaN double, 3 infinite double
        uint8_t byte;
    } cases[] = {
        {"short", 80, 0, 0},          {"empty", 0, 0, 0},          {"route flag 2", 0, 1, 2},
        {"blow flag 255", 18, 1, 255}, {"dive step 9", 43, 1, 9},  {"surface step 6", 47, 1, 6},
        {"array state 5", 71, 1, 5},   {"array command 3", 75, 1, 3}, {"active 2", 67, 1, 2},
        {"air time NaN", 1, 2, 0},     {"stress infinite", 21, 3, 0}, {"under-ice flag 7", 80, 1, 7},
    };
    for (const Case& k : cases) {
        std::vector<uint8_t> bytes = Golden();
        if (k.kind == 0) {
            bytes.resize(k.offset);
        } else if (k.kind == 1) {
            // For the integer fields this is the low byte; the golden values are small, so the
            // upper bytes are zero and the field reads as exactly this number.
            bytes[k.offset] = k.byte;
        } else {
            const double v = k.kind == 2 ? std::numeric_limits<double>::quiet_NaN() : std::numeric_limits<double>::infinity();
            uint64_t u;
            std::memcpy(&u, &v, 8);
            for (int i = 0; i < 8; ++i)
                bytes[k.offset + i] = static_cast<uint8_t>(u >> (8 * i));
        }
        ShipControl c;
        // Bytes before and after show that no saved field moved. arrayStateKnown is not among
        // them, so it gets its own check.
        const std::vector<uint8_t> before = WriteShipControlBlock(c);
        EXPECT_FALSE(ReadShipControlBlock(c, bytes.data(), bytes.size())) << k.what;
        EXPECT_EQ(WriteShipControlBlock(c), before) << k.what;
        EXPECT_FALSE(c.arrayStateKnown) << k.what;
    }
}

} // namespace
