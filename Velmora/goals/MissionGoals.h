// The goals and the score of the running mission, tied to the simulation: made from the chosen
// mission's goals at its start, fed by the mirror's damage, attack and detection reports and by
// the own ship's sensors, checked every half second of game time, and ended with the mission.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

class GameScenario;
class GameDatabase;
class GoalManager;
class ScenarioManager;
class ScoreManager;
struct CampaignMissionState;
struct ScenarioGoal;

// Creates the goal and score managers for the mission (the player's platform hull, the game
// mode of the player record) with the goals that take part, and ties them to the simulation.
// Previous managers go first.
void StartMissionGoals(GameScenario& scenario, const GameDatabase* database, int32_t playerHull, int32_t gameMode);
// Whether the goal joins a mission played with that hull: a goal tied to a platform only when the
// platform is in the mission, a goal for another drivable hull only on the session's host.
bool GoalTakesPart(const GameScenario& scenario, const ScenarioGoal& goal, int32_t playerHull, bool host);
// The goal's CREATEGROUP groups (and those of the goals inside them) leave the mission start
// and are held by the goal manager until the goal fires.
void HoldGoalGroups(GameScenario& scenario, GoalManager& goals, ScenarioGoal& goal);
// The goal joins the running mission: filed by the manager, with its row in the score.
void AddMissionGoal(GoalManager& goals, ScoreManager& score, ScenarioGoal& goal);
// The periodic check now: the own ship's new detections, then the area and time goals. Run once
// as the simulation starts, so that goals without a condition count from the first moment.
void RunMissionGoalChecks();
// Unties them; the score manager stays for the debrief.
void StopMissionGoals();
// The own ship's sensors: each contact a sensor pass has newly reported goes to the goal
// manager as a detection. Part of every periodic check.
void ReportOwnShipDetections();
// A goal the session's host reports fired (record 217): fired here with the host's value at the
// host's time, recorded, told and scored as a relayed firing (its consequences are the host's);
// nothing without a goal manager or for a goal it does not have.
void FireReportedGoal(int32_t goalId, int32_t value, double time);
// Told of each firing (tools print it); empty: nothing.
void SetGoalFiredListener(std::function<void(int32_t id, int32_t value, double time)> listener);
// The name the debrief gives the player: the source's answer, "Captain" when it has none.
void SetLocalPlayerNameSource(std::function<std::string()> source);
// Where a campaign mission stands in its campaign, as the player record has it.
struct CampaignPlace {
    int32_t mission = -1; // from 0
    int32_t count = -1;
    std::string name;
    // The campaign's memory this mission reads and records into, looked up at each call (the
    // record may be read again while the mission runs); empty, or null: it remembers nothing.
    std::function<CampaignMissionState*()> memory = nullptr;
};
// Asked at each mission start in the campaign game modes (2 and 5); the score keeps the answer
// for the debrief's campaign lines and the result filed in the player record, the goal manager
// the remembered goals for "CompletedGoal"; the mission's goals and the platforms that goals bring
// into play are checked against the memory and recorded into it.
void SetCampaignPlaceSource(std::function<CampaignPlace()> source);
// Before a mission of a campaign game mode is sent: the platforms the campaign remembers destroyed
// leave it with the goals attached to them, the others of the player's side and the key players
// are remembered alive. Other game modes: nothing.
void ApplyCampaignChecks(ScenarioManager& manager, int32_t gameMode);
