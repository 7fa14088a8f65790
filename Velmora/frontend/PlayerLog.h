// The player's record file "<root>/<name>.log": finished missions' results and the progress
// through each campaign (missions reached, goals achieved, key platforms still alive), and the
// player's current mission choice. One PlayerLog object lives from the load sequence to shutdown.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "Velmora/goals/CampaignMemory.h"
#include "platform/ByteIO.h"

// One finished mission's result as the record keeps it. The score keeper supplies the real one;
// the record only asks these questions of it.
class MissionResultRecord {
public:
    virtual ~MissionResultRecord() = default;
    virtual std::string Name() const = 0;
    virtual int32_t GameMode() const = 0;
    // The score of the player the result belongs to.
    virtual int32_t Score() const = 0;
    // Won by the local player with the local player's platform intact.
    virtual bool Successful() const = 0;
    // The most damage (0..100) the mission reports for its platforms of a database Entity record
    // number (what the campaign remembers platforms by); -1 when it reports none.
    virtual int32_t RecordDamage(int32_t entityRecord) const = 0;
    // False when the mission reports nothing for the goal.
    virtual bool GoalAchieved(int32_t goalId, bool* achieved) const = 0;
    virtual void Write(platform::ByteWriter& out) const = 0;
    // The goal results as mark-up whose links carry goal ids; empty when the result keeps none.
    virtual std::string GoalsText() const { return {}; }
    // The message of a goal as it ended (caption: the goal's name); empty when there is none.
    virtual std::string GoalMessage(int32_t, std::string*) const { return {}; }
};
// Reads one result from the record file; null when the bytes are not one.
using MissionResultReader = std::unique_ptr<MissionResultRecord> (*)(platform::ByteReader& in);

struct CampaignProgress {
    std::string name;
    std::vector<CampaignMissionState> states; // by mission index
    int32_t reached = 0;
    int32_t selected = 0;
    int32_t current = -1; // index into states, -1 when none

    CampaignMissionState* Current();
    // Makes state n current, appending an empty one when the list is shorter; -1 does nothing.
    void SelectMission(int32_t n);
    // Sets the reached index and keeps states 0..index.
    void TruncateAfter(int32_t index);
    // A copy of the current state in place of state n (or appended), made current.
    void CopyMissionState(int32_t n);
    void SetKeyPlayerState(int32_t entityId, bool alive);
    bool GetKeyPlayerState(int32_t entityId, bool* alive);
};

enum : int32_t {
    kGameModeTraining = 0,
    kGameModeSingle = 1,
    kGameModeCampaign = 2,
    kGameModeSavedCampaign = 5,
};
inline bool IsCampaignMode(int32_t mode) { return mode == 2 || mode == 5; }

class PlayerLog {
public:
    static constexpr int32_t kVersion = 12;
    static constexpr size_t kNameBytes = 32;

    // The folder the record files live in (the root install folder).
    explicit PlayerLog(std::string folder);

    // Empty, or a name that is not a bare file name or names a device, becomes text 1257.
    void SetPlayerName(const std::string& name);
    const std::string& PlayerName() const { return m_name; }
    std::string FilePath() const;

    // The chosen scenario with its two check values (the none values 251 and 241 for a file
    // that is missing); an empty name changes nothing. Without the values they are computed from
    // the file of the install's scenario folder.
    void SetScenario(const std::string& fileName, int32_t seed, uint8_t check1, uint8_t check2);
    void SetScenario(const std::string& fileName, int32_t seed);
    void ClearScenario();
    void SetCampaignFile(const std::string& fileName);

    // Reads the record file (a missing one is no error). A file of another version, or one whose
    // counts do not fit its size, is shown as text 1351, kept as "<name>.log.bak" and replaced by
    // an empty record; false then.
    bool Read();
    // The record as bytes, and back; Parse appends to the lists and answers false for bytes that
    // are not a whole record (the lists then stay as they were).
    std::vector<uint8_t> Serialize() const;
    bool Parse(const std::vector<uint8_t>& bytes);
    // Writes the file whole through the safe writer; false when it cannot (the player is told, with
    // the file and the reason, through showMessage), or while stored results could not be read
    // (they would be lost).
    bool Write() const;

    void ClearMissionResults() { results.clear(); }
    // Merges a finished mission into the record (best earlier result and the newest stay, the
    // campaign advances on a win) and writes it.
    void AddMissionResult(std::unique_ptr<MissionResultRecord> finished);
    CampaignProgress* AddCampaign(const std::string& name);
    CampaignProgress* FindCampaign(const std::string& name);
    void SelectCampaign(const std::string& name, int32_t missionIndex);
    // Drops stored campaign results of the missions after the index in the campaign file.
    void ForgetLaterCampaignMissions(const std::string& campaignFile, int32_t missionIndex);
    void RemoveCampaignMissionResult(const std::string& scenarioName);
    // The record as widget mark-up for the log book.
    std::string BuildRecordText(int32_t gameMode) const;
    std::string AppendResultsText(int32_t gameMode) const;
    // Stored result n as mark-up: its goal results, then the back link (-1); empty when there is
    // no such result.
    std::string BuildMissionResultText(int32_t n) const;
    // Shows the message of a goal of stored result n; false when there is no such result or the
    // goal has no message.
    bool ShowMissionGoalMessage(int32_t n, int32_t goalId) const;

    // The score keeper's reader; without one a file holding results is read only up to them.
    MissionResultReader resultReader = nullptr;
    // Shows a message (text, caption, with the error icon or none); null shows nothing.
    void (*showMessage)(const std::string& text, const std::string& caption, bool error) = nullptr;

    int32_t gameMode = kGameModeSingle;
    std::string scenarioFile;
    uint8_t check1 = 251, check2 = 241;
    int32_t seed = -1;
    int32_t choiceValue = 0;
    int16_t choiceEntity = 0;
    int32_t chosenEntity = -1, chosenValue = 0;
    std::vector<std::unique_ptr<MissionResultRecord>> results;
    std::vector<CampaignProgress> campaigns;
    int32_t currentCampaign = -1; // index into campaigns
    std::string campaignName;
    std::string campaignFile;
    int32_t campaignMission = -1;
    bool campaignSuccess = false;

private:
    std::string m_folder;
    std::string m_name;
    bool m_resultsUnread = false;
};

// Moves the file at path aside as "PATH.bak", or "PATH.bak1", "PATH.bak2", ... when that is
// taken: the name it now has, or empty (the reason in error) when it stays where it was.
std::string KeepAsBackup(const std::string& path, std::error_code* error);

// The log book's heading of a game mode: text 1627 (training), 1625 (single), 1626 (campaign).
int32_t GameModeTextId(int32_t gameMode);

// The one record of the running game (null before the load sequence and after shutdown).
PlayerLog* GetPlayerLog();
void CreatePlayerLog(const std::string& folder);
void DestroyPlayerLog();
// Sets the name from the configuration's PlayerName and reads the file.
void LoadPlayerLog();
