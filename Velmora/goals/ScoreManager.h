// The outcome of one mission: a damage report per platform, a result row per goal, the mission
// time and, in multiplayer, a row per player. From them the score, the success, the debrief as
// text-box mark-up and as "debrief.txt", and the binary record kept in the player's file.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

class SaveStreamInterface;

struct DamageReport {
    static constexpr size_t kSize = 56;
    int32_t side = 0;
    int32_t shipRecord = 0; // database entity record number
    int32_t entityId = 0;
    int32_t damage = 0; // percent, 100 destroyed
    int32_t causeEntity = -1;
    int32_t causeSide = 0;
    int32_t causeRecord = 0;
    int32_t cause = 0; // weapon's entity record number, or -2, -3, -4
    double time = 0;
    int32_t reserved52 = 0;
};

// The 56-byte layout the score record and the save section share, over any byte stream with I32
// and F64; the two zero words and the one before the last once held pointers.
template <class Out>
void WriteDamageReportFields(Out& out, const DamageReport& r)
{
    for (int32_t v : {0, 0, r.side, r.shipRecord, r.entityId, r.damage, r.causeEntity, r.causeSide, r.causeRecord, r.cause})
        out.I32(v);
    out.F64(r.time);
    out.I32(0);
    out.I32(r.reserved52);
}

template <class In>
DamageReport ReadDamageReportFields(In& in)
{
    DamageReport r;
    in.I32();
    in.I32();
    r.side = in.I32();
    r.shipRecord = in.I32();
    r.entityId = in.I32();
    r.damage = in.I32();
    r.causeEntity = in.I32();
    r.causeSide = in.I32();
    r.causeRecord = in.I32();
    r.cause = in.I32();
    r.time = in.F64();
    in.I32();
    r.reserved52 = in.I32();
    return r;
}

struct GoalResult {
    static constexpr size_t kSize = 328;
    int32_t goalId = -1;
    char name[256] = {};
    std::string successText, failureText;
    bool critical = false, achieved = false;
    int32_t points = 0, pointsAchieved = 0;
    int32_t credited = -1;
    int32_t sideFilter = -1, countryFilter = -1, classFilter = -1, shipFilter = -1, attachedObject = -1;
    double fireTime = -1.0;
    int32_t attachedTarget = -1;
};

struct PlayerRow {
    static constexpr size_t kSize = 268;
    char name[256] = {};
    int32_t playerId = 0, shipRecord = 0, side = 0;
};

// What the debrief names: platforms by their database records, and the local player.
struct ScoreNames {
    virtual ~ScoreNames() = default;
    // Name of a database entity record and of its class; empty when unknown.
    virtual std::string EntityName(int32_t shipRecord) const = 0;
    virtual std::string ClassName(int32_t shipRecord) const = 0;
    virtual int32_t HullNumber(int32_t shipRecord) const = 0;
    virtual int32_t CountryOf(int32_t shipRecord) const = 0;
    virtual std::string LocalPlayerName() const = 0;
};

class ScoreManager {
public:
    static constexpr size_t kMaxRows = 4096;
    static constexpr size_t kMaxText = 64 * 1024;

    void SetScenarioName(const char* text);
    // A name read back from a stored record, already without folder and extension: kept as it is.
    void SetStoredScenarioName(const char* text);
    const char* ScenarioName() const { return m_scenarioName; }

    void AddDamageReport(const DamageReport& report) { m_damage.push_back(report); }
    void UpdateDamageReport(const DamageReport& report);
    bool GetEntityDamage(int32_t entityId, int32_t* damage) const;
    void AddGoalResult(const GoalResult& row) { m_goals.push_back(row); }
    void OnGoalFired(const GoalResult& fired);
    bool GetGoalAchieved(int32_t goalId, bool* achieved) const;
    const GoalResult* FindGoalRow(int32_t goalId) const;
    bool HasPlayers() const { return !m_players.empty(); }
    // In a multiplayer session: one row per player in the session's order (name, the driven
    // hull id as player id, its entity record, its side); outside one nothing changes.
    void LoadPlayers();

    bool GoalAppliesToPlayer(const GoalResult& row, int32_t playerId) const;
    int32_t GetScore(int32_t playerId, int32_t* achieved, int32_t* possible) const;
    bool IsMissionSuccessful(int32_t playerId) const;
    // The destroying platform's name and the cause of the player's platform destroyed; false
    // when it was not destroyed.
    bool GetDestroyedInfo(std::string* name, std::string* cause, int32_t playerId) const;
    std::string GetPlayerName(int32_t playerId) const;
    std::string ShipName(int32_t entityId) const;

    // The debrief mark-up; with writeFile also "debrief.txt" in the root folder (through the
    // safe writer: a file that cannot be written stays as it was, and failure, when given, gets
    // its name and the reason).
    struct FileFailure {
        std::string file, reason;
    };
    std::string BuildGoalsText(bool links, bool writeFile, FileFailure* failure = nullptr) const;
    // The plain-text debrief as "debrief.txt" holds it.
    std::string BuildPlainText() const;

    bool Save(SaveStreamInterface& stream) const;
    bool Load(SaveStreamInterface& stream);

    int32_t gameMode = 8;
    double missionTime = 0;
    int32_t localPlayerId = 0;
    int32_t campaignMission = -1, campaignCount = -1;
    std::string campaignName;
    const ScoreNames* names = nullptr;
    std::vector<DamageReport>& DamageReports() { return m_damage; }
    std::vector<GoalResult>& GoalResults() { return m_goals; }
    std::vector<PlayerRow>& Players() { return m_players; }
    const std::vector<GoalResult>& GoalResults() const { return m_goals; }

private:
    std::string PlatformLine(const DamageReport& r, bool markup) const;
    void AppendSection(std::string& markup, std::string& plain, int32_t playerId, bool links) const;

    char m_scenarioName[256] = {};
    std::vector<DamageReport> m_damage;
    std::vector<GoalResult> m_goals;
    std::vector<PlayerRow> m_players;
};

// The binary record inside the player's record file. Reading checks every count and length
// against the bytes left; false (manager unchanged) on any fault.
std::vector<uint8_t> WriteScoreRecord(const ScoreManager& manager);
bool ReadScoreRecord(ScoreManager& manager, const uint8_t* data, size_t size, size_t* used = nullptr);

// The mission's score manager (null when none). Forget clears it without destroying it (the
// player record has taken it over).
ScoreManager* GetScoreManager();
ScoreManager& CreateScoreManager();
void DestroyScoreManager();
ScoreManager* ForgetScoreManager();
