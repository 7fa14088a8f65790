#include "Velmora/debrief/MissionResult.h"

#include "Velmora/debrief/DebriefScreen.h"
#include "platform/ByteIO.h"

bool ScoreMissionResult::Successful() const
{
    // A mission won with the player's own boat lost is not a success.
    return m_score->IsMissionSuccessful(m_score->localPlayerId) &&
           !m_score->GetDestroyedInfo(nullptr, nullptr, m_score->localPlayerId);
}

int32_t ScoreMissionResult::EntityDamage(int32_t entityId) const
{
    int32_t damage = 0;
    return m_score->GetEntityDamage(entityId, &damage) ? damage : -1;
}

std::string ScoreMissionResult::GoalMessage(int32_t goalId, std::string* caption) const
{
    return GoalLinkMessage(*m_score, goalId, caption);
}

void ScoreMissionResult::Write(platform::ByteWriter& out) const
{
    const std::vector<uint8_t> bytes = WriteScoreRecord(*m_score);
    out.Raw(bytes.data(), bytes.size());
}

std::unique_ptr<MissionResultRecord> ReadScoreMissionResult(platform::ByteReader& in)
{
    auto score = std::make_unique<ScoreManager>();
    size_t used = 0;
    if (!ReadScoreRecord(*score, in.Data() + in.Position(), in.Remaining(), &used) || !in.Skip(used))
        return nullptr;
    return std::make_unique<ScoreMissionResult>(std::move(score));
}

void RecordMissionResultsInPlayerLog()
{
    if (PlayerLog* log = GetPlayerLog())
        log->resultReader = &ReadScoreMissionResult;
    // The record is looked up at OK: it may have been made again since.
    SetMissionResultRecorder([](ScoreManager* score, int32_t) {
        std::unique_ptr<ScoreManager> taken(score);
        PlayerLog* log = GetPlayerLog();
        if (taken && log)
            log->AddMissionResult(std::make_unique<ScoreMissionResult>(std::move(taken)));
    });
}
