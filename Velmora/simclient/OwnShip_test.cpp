// The own ship's launches: the record the engine gets, the launch ids and the towed array.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Velmora/simclient/EntityMirror.h"
#include "Velmora/simclient/OwnShip.h"

namespace {

TEST(OwnShipLaunch, RecordFields)
{
    const struct {
        const char* what;
        int32_t launcher, kind, a, b;
        bool launch, flag0, flag2;
        int32_t flags;
    } cases[] = {
        {"raised mast", 0, 5, 0, 0, true, true, false, 0x3},
        {"towed array", 1, 20, 0, 0, true, true, true, 0x7},
        {"taken back", 0, 0, 0, 0, false, false, false, 0x0},
        {"values a and b", 2, 7, 0x01020304, -2, true, false, false, 0x2},
    };
    for (const auto& c : cases) {
        const TransientLayout m = MakeLaunchRecord(77, 123.5, 1042, c.launcher, c.kind, c.a, c.b, c.launch, c.flag0, c.flag2);
        EXPECT_EQ(m.header.id, 77) << c.what;
        EXPECT_EQ(m.startTime, 123.5) << c.what;
        EXPECT_EQ(m.transientId, 1042) << c.what;
        EXPECT_EQ(m.value, c.launcher) << c.what;
        EXPECT_EQ(m.level, c.kind) << c.what;
        EXPECT_EQ(m.flags, c.flags) << c.what;
        uint8_t ab[8];
        std::memcpy(ab, &m.duration, 8);
        int32_t a = 0, b = 0;
        for (int i = 3; i >= 0; --i) {
            a = static_cast<int32_t>(static_cast<uint32_t>(a) << 8 | ab[i]);
            b = static_cast<int32_t>(static_cast<uint32_t>(b) << 8 | ab[4 + i]);
        }
        EXPECT_EQ(a, c.a) << c.what;
        EXPECT_EQ(b, c.b) << c.what;
    }
}

TEST(OwnShipLaunch, IdsWrapFrom65535To1000)
{
    OwnShip own;
    EXPECT_EQ(own.NextLaunchId(), 1000);
    EXPECT_EQ(own.NextLaunchId(), 1001);
    uint16_t id = 0;
    for (int i = 1002; i <= 65535; ++i)
        id = own.NextLaunchId();
    EXPECT_EQ(id, 65535);
    EXPECT_EQ(own.NextLaunchId(), 1000);
}

// Streaming launches the array once with the crew's report; stowing takes it back once.
TEST(OwnShipLaunch, TowedArrayStreamsAndStowsOnce)
{
    std::vector<int> voices;
    GetMirrorHooks().playCrewVoice = [&](int role, int message, int32_t, int32_t) { voices.push_back(role * 100 + message); };
    OwnShip own;
    own.DeployTowedArray(false);
    EXPECT_EQ(own.TowedArrayLaunchId, 0);
    own.DeployTowedArray(true);
    const int32_t id = own.TowedArrayLaunchId;
    EXPECT_EQ(id, 1000);
    own.DeployTowedArray(true);
    EXPECT_EQ(own.TowedArrayLaunchId, id);
    own.DeployTowedArray(false);
    EXPECT_EQ(own.TowedArrayLaunchId, 0);
    own.DeployTowedArray(false);
    GetMirrorHooks().playCrewVoice = nullptr;
    EXPECT_EQ(voices, (std::vector<int>{516, 517}));
}

} // namespace
