// What a campaign remembers from one mission to the next (goal outcomes, and whether platforms of
// the player's side and key players are still alive), and how a campaign mission reads and records
// it: platforms remembered destroyed stay out with the goals attached to them; every platform and
// goal that takes part is remembered until the mission's end says how it went.
#pragma once
#include <cstdint>
#include <vector>

class ScenarioManager;
struct ScenarioEntity;

struct CampaignMissionState {
    struct KeyPlayer {
        int32_t entityId = 0; // the platform's database Entity record number
        bool alive = false;
    };
    struct Goal {
        int32_t missionIndex = 0, goalId = 0;
        bool achieved = false;
    };
    std::vector<KeyPlayer> keyPlayers;
    std::vector<Goal> goals;

    void SetKeyPlayerState(int32_t entityId, bool alive);
    bool GetKeyPlayerState(int32_t entityId, bool* alive) const;
    void SetGoalState(int32_t missionIndex, int32_t goalId, bool achieved);
    bool GetGoalState(int32_t missionIndex, int32_t goalId, bool* achieved) const;
};

// A platform of the player's side, or a key player, that the campaign remembers destroyed takes no
// part; one it remembers nothing of is remembered alive from now on. Any other platform takes part.
// No memory (null): every platform takes part.
bool CampaignKeepsPlatform(CampaignMissionState* memory, const ScenarioEntity& entity, int32_t playerSide);
// The goal's outcome in this mission is remembered not achieved, unless one is remembered already.
void RegisterCampaignGoal(CampaignMissionState* memory, int32_t mission, int32_t goalId);
// Before the mission is sent: the platforms the campaign keeps out leave it (the player's own
// platform never does), and so do the goals attached to them (ATTACHEDOBJ, or without one
// ATTACHEDTARGETOBJ).
void ApplyCampaignPlatformChecks(ScenarioManager& manager, CampaignMissionState* memory);
