/*
 * Keeps a campaign's memory as two flat lists searched from the front, and applies it to a loaded
 * scenario. The setters overwrite a matching record or append one, so a key stays unique while
 * changes go through them. The campaign checks rely on the getters telling a missing record from a
 * negative one: only a missing record gets a default. The platform pass collects the rejected
 * entities first and edits the scenario's lists afterwards.
 */
#include "Velmora/goals/CampaignMemory.h"

#include <algorithm>
#include <set>

#include "Velmora/shell/DebugPrint.h"
#include "Velmora/simclient/GameScenario.h"

void CampaignMissionState::SetKeyPlayerState(int32_t entityId, bool alive)
{
    for (KeyPlayer& k : keyPlayers)
        if (k.entityId == entityId) {
            k.alive = alive;
            return;
        }
    keyPlayers.push_back({entityId, alive});
}

// The result says whether a record exists: a platform remembered destroyed gives true with alive
// false, an unknown one gives false with alive false.
bool CampaignMissionState::GetKeyPlayerState(int32_t entityId, bool* alive) const
{
    *alive = false;
    for (const KeyPlayer& k : keyPlayers)
        if (k.entityId == entityId) {
            *alive = k.alive;
            return true;
        }
    return false;
}

void CampaignMissionState::SetGoalState(int32_t missionIndex, int32_t goalId, bool achieved)
{
    for (Goal& g : goals)
        if (g.missionIndex == missionIndex && g.goalId == goalId) {
            g.achieved = achieved;
            return;
        }
    goals.push_back({missionIndex, goalId, achieved});
}

bool CampaignMissionState::GetGoalState(int32_t missionIndex, int32_t goalId, bool* achieved) const
{
    *achieved = false;
    for (const Goal& g : goals)
        if (g.missionIndex == missionIndex && g.goalId == goalId) {
            *achieved = g.achieved;
            return true;
        }
    return false;
}

bool CampaignKeepsPlatform(CampaignMissionState* memory, const ScenarioEntity& entity, int32_t playerSide)
{
    if (!memory || (entity.alliance != playerSide && entity.keyPlayer != 1))
        return true;
    bool alive = false;
    if (!memory->GetKeyPlayerState(entity.entityRecord, &alive)) {
        memory->SetKeyPlayerState(entity.entityRecord, true);
        return true;
    }
    return alive;
}

void RegisterCampaignGoal(CampaignMissionState* memory, int32_t mission, int32_t goalId)
{
    bool achieved = false;
    if (memory && !memory->GetGoalState(mission, goalId, &achieved))
        memory->SetGoalState(mission, goalId, false);
}

void ApplyCampaignPlatformChecks(ScenarioManager& manager, CampaignMissionState* memory)
{
    if (!memory || !manager.scenario)
        return;
    GameScenario& scenario = *manager.scenario;
    ScenarioEntity* player = manager.GetEntityToControl();
    // Without a player entity, side 0 counts as the player's.
    const int32_t side = player ? player->alliance : 0;
    std::set<const ScenarioEntity*> leftOut;
    std::set<int32_t> leftOutHulls;
    for (auto& e : scenario.entities)
        if (e.get() != player && !CampaignKeepsPlatform(memory, *e, side)) {
            DebugPrint("Campaign: platform %d (entity %d) was destroyed earlier\n", e->hullId, e->entityRecord);
            leftOut.insert(e.get());
            leftOutHulls.insert(e->hullId);
        }
    // The player's own platform takes part whatever is remembered of it.
    if (player)
        CampaignKeepsPlatform(memory, *player, side);
    if (leftOut.empty())
        return;
    // Both lists are thinned by the same set, so drivable keeps no pointer to an entity that left.
    std::erase_if(scenario.drivable, [&leftOut](const ScenarioEntity* e) { return leftOut.count(e) != 0; });
    std::erase_if(scenario.entities, [&leftOut](const auto& e) { return leftOut.count(e.get()) != 0; });
    // The player's place in the shorter drivable list.
    const auto at = std::find(scenario.drivable.begin(), scenario.drivable.end(), player);
    // The index is looked up after the erasure: with drivable hulls 2 and 1 and the player in hull
    // 1, losing hull 2 moves it from 1 to 0.
    manager.playerEntity = player && at != scenario.drivable.end() ? static_cast<int32_t>(at - scenario.drivable.begin()) : -1;
    std::erase_if(scenario.goals, [&leftOutHulls](const auto& g) {
        // The target counts only when no object is attached: a goal with object 4 and target 2
        // stays when just hull 2 leaves.
        const int32_t hull = g->attachedObject != -1 ? g->attachedObject : g->attachedTarget;
        return hull != -1 && leftOutHulls.count(hull) != 0;
    });
}
