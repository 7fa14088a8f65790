// Which waiting connection goes: by when its address was last let go, how many its address holds
// and how long it has waited.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "platform/net/AdmissionPolicy.h"

namespace {

using platform::net::AdmissionPolicy;

// Each case lets addresses go at given times, then asks which of the waiting goes.
TEST(AdmissionPolicy, TheAddressLetGoLatestThenTheOneHoldingMostThenTheOldest)
{
    const struct Case {
        const char* name;
        std::vector<std::pair<uint32_t, int64_t>> letGo; // address, when
        std::vector<AdmissionPolicy::Waiting> waiting;   // address, since
        size_t goes;
    } cases[] = {
        {"the oldest", {}, {{1, 300}, {2, 100}, {3, 200}}, 1},
        {"the address holding most, its oldest", {}, {{1, 100}, {2, 150}, {3, 50}, {2, 120}}, 3},
        {"let go lately before holding most", {{1, 500}}, {{2, 100}, {2, 110}, {1, 900}}, 2},
        {"the latest let go first", {{1, 500}, {2, 700}, {3, 600}}, {{1, 800}, {2, 800}, {3, 800}}, 1},
        {"a newcomer stays while the crowd comes back", {{1, 500}, {2, 600}}, {{1, 100}, {2, 200}, {9, 1000}}, 1},
        {"never let go is kept longest", {{2, 10}}, {{1, 100}, {1, 110}, {2, 900}}, 2},
        {"the newest of equals stays", {{1, 5}, {2, 5}}, {{1, 400}, {2, 300}}, 1},
    };
    for (const Case& c : cases) {
        AdmissionPolicy policy;
        for (const auto& [address, when] : c.letGo)
            policy.LetGo(address, when);
        EXPECT_EQ(policy.Choose(c.waiting), c.goes) << c.name;
    }
}

// Past the addresses it remembers, the one let go least lately is forgotten (it counts as never
// let go), and those let go since still count.
TEST(AdmissionPolicy, ItRemembersTheAddressesLetGoLatest)
{
    AdmissionPolicy policy;
    for (uint32_t address = 1; address <= AdmissionPolicy::kRemembered + 1; ++address)
        policy.LetGo(address, 1000 + address);
    EXPECT_EQ(policy.Choose({{1, 0}, {2, 500}}), 1u) << "address 1 forgotten, 2 remembered";
    EXPECT_EQ(policy.Choose({{AdmissionPolicy::kRemembered + 1, 500}, {3, 0}}), 0u) << "the latest remembered";
}

} // namespace
