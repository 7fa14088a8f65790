// The running mission as the game keeps it while it is prepared: which platforms, groups and
// goals take part (drawn by probability through the game's random generator, so one seed gives
// one mission), the platforms a player may drive, and the manager that owns it all.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Utils/RandomGenerator.h"
#include "Velmora/missions/Scenario.h"

class GameScenario;
struct MissionGroup;

// Where a mission's load errors go (the reader's code, 13001 and up, and its argument).
using ScenarioErrorCallback = void (*)(int32_t code, const char* argument);
// The text the game shows for a load error code (caption text 359); 0 for codes it shows nothing for.
int32_t ScenarioErrorText(int32_t code);

struct GroupMember {
    enum Kind : int32_t { kEntity = 0, kSubgroup = 1, kGoal = 2 };
    Kind kind = kEntity;
    int32_t weight = 0;
    bool activated = false;
    std::unique_ptr<ScenarioEntity> entity;
    std::unique_ptr<MissionGroup> group;
    std::unique_ptr<ScenarioGoal> goal;
};

// Where an activated group's members go: into the mission being prepared, or, once it runs,
// to the engine and the goal manager.
struct GroupActivation {
    std::function<double(double x)> scaledRandom; // the game generator's next value in [0, x)
    std::function<void(std::unique_ptr<ScenarioEntity>)> entity;
    std::function<void(std::unique_ptr<ScenarioGoal>)> goal;
};

// One GROUP line and its members.
struct MissionGroup {
    int32_t id = 0, parent = -1, minimum = 0, maximum = 0, probability = 0, extra = -1;
    bool active = true;
    bool heldByGoals = false;
    std::vector<std::unique_ptr<GroupMember>> members;

    // Draws between minimum and maximum members, the heaviest first, and activates them; goal
    // members always.
    void Activate(GameScenario& scenario);
    void Activate(const GroupActivation& to);
    // On the group and every subgroup below it.
    void SetActive(bool on);
};

class GameScenario : public Scenario {
public:
    explicit GameScenario(RandomGenerator& random);

    void OnGroup(const char* name, const int32_t values[5], int32_t extra) override;
    bool OnEntity(std::unique_ptr<ScenarioEntity> entity) override;
    void OnAirCorridor(std::unique_ptr<ScenarioAirCorridor> corridor) override;
    void OnAirStation(std::unique_ptr<ScenarioAirStation> station) override;
    void OnGoal(std::unique_ptr<ScenarioGoal> goal) override;
    void OnTextLabel(std::unique_ptr<ScenarioTextLabel> label) override;
    void OnMapLines(std::unique_ptr<ScenarioMapLines> lines) override;
    void OnLoadEnd() override;
    void ReportError(int32_t textId, const char* argument) override;

    // The next uniform value of the game's generator times x.
    double ScaledRandom(double x);
    // The generator itself, for a saved game that draws on as the saved run did.
    RandomGenerator& Generator() { return m_random; }
    // Groups into their parents (a group whose parent is missing, or is the group itself or one
    // of its own subgroups, leaves the mission), then the top-level groups drawn.
    void LinkGroups();
    bool BuildDrivableList(bool includeAll);
    // Every ordered pair of members of each alliance team made allied.
    void ApplyAllianceTeams();

    std::vector<std::unique_ptr<MissionGroup>> groups; // top level
    std::vector<std::unique_ptr<ScenarioEntity>> entities;
    std::vector<std::unique_ptr<ScenarioAirStation>> airStations;
    std::vector<std::unique_ptr<ScenarioAirCorridor>> corridors;
    std::vector<std::unique_ptr<ScenarioGoal>> goals;
    std::vector<ScenarioEntity*> drivable;
    std::string lastError;
    // The mission's text labels for the charts (positions in metres), in file order.
    std::vector<std::unique_ptr<ScenarioTextLabel>> textLabels;
    // The mission's chart lines (metres), every MAPLINES block's in file order: the tactical map
    // takes them once; null when the mission has none or they were taken.
    std::unique_ptr<ScenarioMapLines> TakeMapLines() { return std::move(m_mapLines); }
    const ScenarioMapLines* MapLines() const { return m_mapLines.get(); }

    // Takes the top-level group out of the mission start (a goal will bring it into play);
    // null when no top-level group has the id.
    std::unique_ptr<MissionGroup> WithdrawGroup(int32_t id);
    // With a callback it alone hears of errors; without, the game's window shows them while it
    // is up, and the debug output always does.
    ScenarioErrorCallback errorCallback = nullptr;

private:
    MissionGroup* FindTopGroup(int32_t id);
    RandomGenerator& m_random;
    std::unique_ptr<ScenarioMapLines> m_mapLines;
};

// The chosen mission: the game's random generator from the game seed, the mission read from
// its file and the player's platform.
class ScenarioManager {
public:
    explicit ScenarioManager(int32_t seed);
    // The file (a bare name) from the scenario folder, or from its sub-folder folder (a bare
    // name too: a campaign's); a second load re-creates the generator from the seed first, so it
    // draws the same mission, and keeps the database, station lists and error callback.
    bool LoadScenario(const char* fileName, const char* folder = nullptr);
    void SetErrorCallback(ScenarioErrorCallback callback);
    // Index in the drivable list of the first entry with that HULLID (16-bit); -1 when none.
    int32_t SelectPlayerEntity(int32_t hullId);
    ScenarioEntity* GetEntityToControl();

    int32_t seed;
    int32_t playerEntity = -1;
    std::unique_ptr<RandomGenerator> random;
    std::unique_ptr<GameScenario> scenario;
    bool loaded = false;
    std::string fileName;
    std::string folderName;
};

// The path of a mission file (a bare name) in the scenario folder: its "Scenario" folder when
// the file is there, else the folder itself; with a sub-folder (a bare name), that folder of the
// scenario folder. Empty for a name or folder that is not bare.
std::string ScenarioFilePath(const char* fileName, const char* folder = nullptr);
// The whole file for a peer, at most Scenario::kMaxFileBytes; false (out empty) when missing,
// unreadable or larger.
bool ReadScenarioFile(const char* fileName, std::vector<uint8_t>& out);

// Two running values over a mission's text that tell peers whether they hold the same mission:
// goal names and text blocks are left out, so languages do not change them.
inline constexpr int kScenarioCheckModulus1 = 251;
inline constexpr int kScenarioCheckModulus2 = 241;
void ScenarioCheckOfText(const char* text, size_t size, uint8_t* value1, uint8_t* value2);
// False, with each value set to its modulus, when the file cannot be read.
bool ComputeScenarioCheck(const std::string& path, uint8_t* value1, uint8_t* value2);
// Whether this machine's copy of the mission gives the host's two values.
bool ScenarioMatchesCheck(const char* fileName, uint8_t value1, uint8_t value2);
