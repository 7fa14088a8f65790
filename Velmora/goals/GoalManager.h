// The owner of a running mission's goals: files each goal in the lists of the events that can
// fire it, evaluates a list when its event comes, fires goals (message, audio, consequences,
// peers, score) and remembers detections for the detection words.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Velmora/goals/GoalExpression.h"
#include "Velmora/goals/MissionGoal.h"

struct _Action;
class ScoreManager;
class SaveStreamInterface;

// What the goal manager uses of the rest of the game; empty members are not called (their
// answer is the one for "nothing there"). DefaultGoalServices reads the running simulation.
struct GoalServices {
    std::function<double()> now;       // total game time, seconds
    std::function<double()> timeOfDay; // start hour x 3600 + total game time
    std::function<void(std::vector<GoalEntityView>&)> entities;
    std::function<double(int32_t id)> platformDamage; // 100 for a platform that does not exist
    std::function<bool(int32_t contactId)> detectionHeld;
    std::function<int32_t()> ownShipId; // -1 without one
    std::function<int32_t()> gameMode;
    std::function<bool()> inSession;
    // A running campaign: its current mission number, and what it remembers of a goal of another
    // mission (false when it remembers nothing). Both empty when no campaign runs.
    std::function<int32_t()> campaignMission;
    std::function<bool(int32_t mission, int32_t goalId, bool* achieved)> campaignGoal;
    std::function<bool()> isHost;
    std::function<void(const uint8_t* record, size_t size)> sendToAll;
    std::function<void(const char* text, uint32_t colour)> addMessageLine;
    std::function<void(int32_t id)> removePlatform;
    std::function<void(int32_t objectRecord, double x, double y)> createPlatform;
    // Brings a group a goal held into play (its platforms to the engine, its goals to the manager).
    std::function<void(MissionGroup& group)> activateGroup;
    std::function<bool(const char* fileName)> playAudio;
    std::function<void()> stopAudio;
    // Told of every firing, after it is recorded (tools print it).
    std::function<void(const MissionGoal& goal, int32_t value, double time)> fired;
};
GoalServices DefaultGoalServices();

// One fired goal of the mission's goal log.
struct FiredGoalEvent {
    const MissionGoal* goal = nullptr; // its description is the event's text
    double time = 0;
    int32_t goalId = -1;
};

// Record 217: a goal fired, sent to the other peers.
inline constexpr size_t kGoalRecordSize = 24;
inline constexpr uint8_t kGoalRecordType = 217;
void EncodeGoalRecord(int32_t goalId, int32_t value, double time, uint8_t out[kGoalRecordSize]);

class GoalManager {
public:
    enum List : int { kUserAction, kPeriodic, kCompletion, kDamage, kReturnToBase, kDetection, kAttack, kListCount };

    explicit GoalManager(GoalServices services = DefaultGoalServices());
    ~GoalManager();
    GoalManager(const GoalManager&) = delete;
    GoalManager& operator=(const GoalManager&) = delete;

    // Takes over the mission goal's data, compiles its expression and files it.
    MissionGoal& AddGoal(ScenarioGoal& goal);
    // Out of every event list (it stays a goal of the mission).
    void RemoveGoal(MissionGoal& goal);
    MissionGoal* FindGoal(int32_t id);
    bool IsGoalTriggered(int32_t id);
    // Mission -1 (or the campaign's current one): whether the goal fired here; another mission:
    // the outcome the campaign remembers, false when it remembers none or no campaign runs.
    bool CompletedGoal(int32_t mission, int32_t goalId);
    double GetGoalTriggerTime(int32_t id); // -1 until it fired
    void ResolvePrerequisites();

    // Events.
    void CheckAreaAndTimeGoals();
    void OnPlatformDamage(int32_t damagedId, int32_t attackerId, int32_t damage);
    void OnDetection(int32_t entityId);
    void OnCounterDetection(int32_t a, int32_t b);
    void OnAttack(int32_t attackerId, int32_t targetId);
    void OnEntityDestroyed(int32_t entityId);
    void OnUserAction(const _Action& action);
    void EvaluateCompletionGoals();

    bool HasDetectionPair(int32_t a, int32_t b) const;
    void RememberDetectionPair(int32_t a, int32_t b);
    void AddGoalEvent(const MissionGoal& goal);

    // Fires the goal: time below 0 means now. A relayed firing records, tells and scores only.
    void FireGoal(MissionGoal& goal, int32_t value, bool relayed, double time);
    bool TriggerGoalById(int32_t id, int32_t value, double time);
    // A record 217 from a peer: applied only when it is one (size, type, a goal of this mission,
    // a finite time); false when dropped.
    bool ApplyGoalRecord(const uint8_t* record, size_t size);

    void PlayGoalAudio(const MissionGoal& goal, bool firing);

    // Groups that goals will bring into play: the manager owns them until a goal fires.
    MissionGroup* HoldGroup(std::unique_ptr<MissionGroup> group);
    MissionGroup* FindHeldGroup(int32_t id);
    // Out of the held groups; every goal but the firing one forgets its items for the group.
    std::unique_ptr<MissionGroup> RemoveHeldGroup(MissionGroup* group, const MissionGoal& firing);
    size_t HeldGroupCount() const { return m_heldGroups.size(); }

    // The save section; Load expects a fresh manager, is false on any fault and then leaves it empty.
    bool Save(SaveStreamInterface& stream) const;
    bool Load(SaveStreamInterface& stream);

    // Answers for the goal words.
    double Now() const;
    double PlatformDamage(int32_t id) const;
    bool IsDetectionHeldNow(int32_t id) const;

    void SetScoreManager(ScoreManager* score) { m_score = score; }
    GoalExpression& Evaluator() { return m_evaluator; }
    const std::vector<std::unique_ptr<MissionGoal>>& Goals() const { return m_goals; }
    const std::vector<MissionGoal*>& ListOf(List which) const { return m_lists[which]; }
    const std::vector<FiredGoalEvent>& Events() const { return m_events; }
    const std::vector<std::pair<int32_t, int32_t>>& DetectionPairs() const { return m_pairs; }
    GoalServices& Services() { return m_services; }

private:
    bool LoadSections(SaveStreamInterface& stream);
    void File(MissionGoal& goal, List which);
    void Walk(List which, const GoalEventContext& base, const std::function<void(MissionGoal&, GoalEventContext&)>& eval);
    void Evaluate(MissionGoal& goal, GoalEventContext& context);
    void EvaluateDamage(MissionGoal& goal, GoalEventContext& context, int32_t damagedId, int32_t attackerId, int32_t damage);
    void EvaluateReturn(MissionGoal& goal, GoalEventContext& context, int32_t removedId);
    void Run(MissionGoal& goal, GoalEventContext& context);
    void RunConsequences(MissionGoal& goal);
    GoalEventContext Context(int32_t subjectOnHost);
    const std::vector<GoalEntityView>& EntityView();

    GoalServices m_services;
    GoalExpression m_evaluator;
    std::vector<std::unique_ptr<MissionGoal>> m_goals;
    std::vector<MissionGoal*> m_lists[kListCount];
    std::vector<FiredGoalEvent> m_events;
    std::vector<std::pair<int32_t, int32_t>> m_pairs;
    std::vector<std::unique_ptr<MissionGroup>> m_heldGroups;
    std::vector<GoalEntityView> m_view;
    bool m_viewFresh = false;
    ScoreManager* m_score = nullptr;
};

// The mission's goal manager (null when none).
GoalManager* GetGoalManager();
GoalManager& CreateGoalManager(GoalServices services = DefaultGoalServices());
void DestroyGoalManager();
