// A finished mission's score as the player record keeps it, and the hook that hands the
// debrief's result to the record.
#pragma once
#include <memory>

#include "Velmora/frontend/PlayerLog.h"
#include "Velmora/goals/ScoreManager.h"

class ScoreMissionResult : public MissionResultRecord {
public:
    explicit ScoreMissionResult(std::unique_ptr<ScoreManager> score) : m_score(std::move(score)) {}
    std::string Name() const override { return m_score->ScenarioName(); }
    int32_t GameMode() const override { return m_score->gameMode; }
    int32_t Score() const override { return m_score->GetScore(m_score->localPlayerId, nullptr, nullptr); }
    bool Successful() const override;
    int32_t RecordDamage(int32_t entityRecord) const override;
    bool GoalAchieved(int32_t goalId, bool* achieved) const override { return m_score->GetGoalAchieved(goalId, achieved); }
    void Write(platform::ByteWriter& out) const override;
    std::string GoalsText() const override { return m_score->BuildGoalsText(true, false); }
    std::string GoalMessage(int32_t goalId, std::string* caption) const override;
    const ScoreManager& Manager() const { return *m_score; }

private:
    std::unique_ptr<ScoreManager> m_score;
};

// Reads one stored score record; null when the bytes are not one (nothing consumed then).
std::unique_ptr<MissionResultRecord> ReadScoreMissionResult(platform::ByteReader& in);

// From now on the debrief's OK adds the mission's result to the game's player record (which
// writes it), and that record reads its stored results as score records.
void RecordMissionResultsInPlayerLog();
