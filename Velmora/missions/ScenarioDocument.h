// A whole mission in memory: the header values the reader keeps and every record in file order,
// so that tools can check a mission and write it back.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Velmora/missions/Scenario.h"

struct ScenarioGroup {
    std::string name;
    int32_t values[5] = {0, 0, 0, 0, 0}; // id, probability, minimum, maximum, parent
    int32_t extra = -1;
};

struct ScenarioFormation {
    std::string name;
    int32_t leaderHullId = -1;
};

// One map object block in the order the file gave it.
struct ScenarioMapObject {
    std::unique_ptr<ScenarioEntity> entity;
    std::unique_ptr<ScenarioGoal> goal;
    std::unique_ptr<ScenarioAirCorridor> corridor;
    std::unique_ptr<ScenarioAirStation> station;
    std::unique_ptr<ScenarioTextLabel> label;
};

struct ScenarioReport {
    int32_t id;
    std::string argument;
};

class ScenarioDocument : public Scenario {
public:
    std::vector<ScenarioMapObject> objects;
    std::vector<ScenarioGroup> groups;
    std::vector<ScenarioFormation> formations;
    std::vector<MapLine> mapLines;
    uint8_t peaceTimeSides = 0; // bit per side 0..7
    std::string password;       // written when not empty
    std::vector<ScenarioReport> reports;

    void OnGroup(const char* name, const int32_t values[5], int32_t extra) override;
    void OnFormation(const char* name, int32_t leaderHullId) override;
    bool OnEntity(std::unique_ptr<ScenarioEntity> entity) override;
    void OnTextLabel(std::unique_ptr<ScenarioTextLabel> label) override;
    void OnAirCorridor(std::unique_ptr<ScenarioAirCorridor> corridor) override;
    void OnAirStation(std::unique_ptr<ScenarioAirStation> station) override;
    void OnMapLines(std::unique_ptr<ScenarioMapLines> lines) override;
    void OnGoal(std::unique_ptr<ScenarioGoal> goal) override;
    void ReportError(int32_t textId, const char* argument) override;
    bool CheckPassword(const char* password) override;
    void OnPeaceTimeSide(int32_t side) override;

    // Counts by kind, for checks.
    int32_t CountEntities(bool isEntity) const;
    int32_t CountDriveables() const;
};
