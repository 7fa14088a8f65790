// The crews' generator: the classic sequence, so that the crews draw what they drew before and a
// saved state goes on where it stood.
#include <gtest/gtest.h>

#include <vector>

#include "stations/frame/StationRandom.h"

TEST(StationRandom, DrawsTheClassicSequenceFromItsSeed)
{
    const struct {
        uint32_t seed;
        std::vector<int32_t> draws;
    } cases[] = {
        {1, {41, 18467, 6334, 26500}},
        {0, {38, 7719, 21238, 2437}},
        {0xFFFFFFFFu, {35, 29739, 3374, 11141}},
    };
    for (const auto& c : cases) {
        StationRandom r;
        r.Seed(c.seed);
        std::vector<int32_t> drawn;
        for (size_t i = 0; i < c.draws.size(); ++i)
            drawn.push_back(r.Next());
        EXPECT_EQ(drawn, c.draws) << "seed " << c.seed;
    }
}

TEST(StationRandom, AStateTakenGoesOnWhereItStood)
{
    StationRandom a;
    a.Seed(7);
    for (int i = 0; i < 5; ++i)
        a.Next();
    StationRandom b;
    b.Seed(a.State());
    for (int i = 0; i < 20; ++i)
        ASSERT_EQ(a.Next(), b.Next()) << "draw " << i;
    for (int i = 0; i < 1000; ++i)
        ASSERT_LE(a.Next(), 0x7FFF);
}
