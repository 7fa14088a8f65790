// Planning a session started from outside the screens.
#include "Velmora/multiplayer/Launch.h"

#include "Velmora/multiplayer/Matchmaking.h"

LaunchPlan PlanLaunch(const MatchmakingFile& file, int32_t mode, const std::string& localAddress,
                      const std::string& playerName, const std::string& directAddress, int32_t commandLineMaximum)
{
    LaunchPlan plan;
    MatchmakingPlayer local;
    if (mode == 1 || mode == 2) {
        local.name = playerName;
        local.flags = MatchmakingPlayer::kLocal | (mode == 1 ? MatchmakingPlayer::kHost : 0);
        local.address = mode == 1 ? localAddress : "";
    } else if (mode == 0) {
        const MatchmakingPlayer* found = file.FindByAddress(localAddress);
        if (!found)
            found = file.LocalPlayer();
        if (!found) {
            plan.failureText = 1618;
            return plan;
        }
        local = *found;
    } else {
        return plan;
    }
    plan.host = (local.flags & MatchmakingPlayer::kHost) != 0;
    plan.name = local.name.empty() ? playerName : local.name;
    if (plan.host)
        plan.address = local.address;
    if (mode == 0) {
        plan.imposesRules = true;
        plan.overrideMask = file.Setting(18);
        for (size_t i = 0; i < plan.values.size(); ++i)
            plan.values[i] = file.Setting(static_cast<int32_t>(i)) != 0;
    }
    if (plan.address.empty())
        plan.address = mode == 0 ? file.HostAddress() : mode == 2 ? directAddress : "";
    if (plan.address.empty())
        return plan;
    plan.maxPlayers = mode == 0 ? file.LaunchMaximum()
                                : (commandLineMaximum >= 2 && commandLineMaximum <= 8 ? commandLineMaximum : 8);
    plan.ok = true;
    return plan;
}
