#include "Velmora/debrief/MissionResult.h"

#include <algorithm>
#include <cstring>

#include "Velmora/db/GameDatabase.h"
#include "Velmora/debrief/DebriefScreen.h"
#include "Velmora/goals/DatabaseScoreNames.h"
#include "Velmora/frontend/FrontEndScreens.h"
#include "Velmora/goals/MissionGoals.h"
#include "platform/ByteIO.h"

namespace {

// A stored result outlives its mission: its platforms are named from the front end's database
// and its captain is the record's player.
const DatabaseScoreNames g_storedResultNames(FrontEndDatabase, [] {
    const PlayerLog* log = GetPlayerLog();
    return log ? log->PlayerName() : std::string();
});

} // namespace

bool ScoreMissionResult::Successful() const
{
    // A mission won with the player's own boat lost is not a success.
    return m_score->IsMissionSuccessful(m_score->localPlayerId) &&
           !m_score->GetDestroyedInfo(nullptr, nullptr, m_score->localPlayerId);
}

int32_t ScoreMissionResult::RecordDamage(int32_t entityRecord) const
{
    int32_t damage = -1;
    for (const DamageReport& r : m_score->DamageReports())
        if (r.shipRecord == entityRecord)
            damage = std::max(damage, r.damage);
    return damage;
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
    score->names = &g_storedResultNames;
    return std::make_unique<ScoreMissionResult>(std::move(score));
}

void RecordMissionResultsInPlayerLog()
{
    if (PlayerLog* log = GetPlayerLog())
        log->resultReader = &ReadScoreMissionResult;
    // The debrief of a mission names the player of the record.
    SetLocalPlayerNameSource([] { return g_storedResultNames.LocalPlayerName(); });
    // The record is looked up at OK: it may have been made again since.
    SetMissionResultRecorder([](ScoreManager* score, int32_t) {
        std::unique_ptr<ScoreManager> taken(score);
        PlayerLog* log = GetPlayerLog();
        if (taken && log)
            log->AddMissionResult(std::make_unique<ScoreMissionResult>(std::move(taken)));
    });
}
