// The options screen in a session: which role it sees, and the host's rules going to every
// player as a rules record with the settings it was given.
#include <gtest/gtest.h>

#include "Velmora/frontend/OptionsPanel.h"
#include "Velmora/multiplayer/LoopbackTransport.h"
#include "Velmora/multiplayer/MPSession.h"
#include "Velmora/multiplayer/MessagePump.h"
#include "Velmora/multiplayer/MPMsgQ.h"

namespace {

TEST(SessionOptions, TheRoleAndTheHostsRulesComeFromTheSession)
{
    OptionsHost& options = DefaultOptionsHost();
    EXPECT_EQ(options.SessionRole(), OptionsHost::kNoSession);
    ConfigRecord settings = g_config;
    settings.MP_OverrideFlags = 0x3;
    settings.MP_FCQuickLaunch = true;
    settings.MP_ShowTruth = false;
    options.SendGameRules(settings); // nothing to send it to
    for (const bool host : {true, false}) {
        LoopbackTransport t;
        t.hosting = host;
        t.localId = host ? 1 : 2;
        t.hostId = 1;
        MPSession session(t, MPServices{}, 8, "Alda");
        MPMsgQ q;
        if (host) {
            q.PostPlayerAdded(1, "Alda");
            PumpSession(session, q);
        }
        SetSession(&session);
        EXPECT_EQ(options.SessionRole(), host ? OptionsHost::kHost : OptionsHost::kClient);
        t.calls.clear();
        options.SendGameRules(settings);
        SetSession(nullptr);
        const auto sends = t.Sends();
        if (!host) {
            EXPECT_TRUE(sends.empty()) << "only the host imposes rules";
            continue;
        }
        ASSERT_EQ(sends.size(), 1u);
        GameRulesRecord rules;
        ASSERT_TRUE(DecodeGameRules(sends[0].bytes.data(), sends[0].bytes.size(), rules, nullptr));
        EXPECT_EQ(rules.rules, 0x3);
        EXPECT_EQ(rules.flagWord, 1) << "quick launch only";
        EXPECT_EQ(sends[0].to, PeerTransport::kToAll);
    }
}

} // namespace
