// Writes a mission in the form the reader reads back to the same mission: the header in its
// order, then every block in its written form.
#pragma once
#include <string>
#include <vector>

#include "Velmora/missions/ScenarioDocument.h"

// What the header writes beside the values the reader keeps.
struct MissionHeader {
    std::string password;        // written when not empty
    uint8_t peaceTimeSides = 0;  // bit per side 0..7
    int32_t totalNumSides = 0;
    int32_t numDriveables = 0;
};

class ScenarioWriter {
public:
    // The whole mission text.
    static std::string Write(ScenarioDocument& document);
    // To a file: packed (imploded) when the name is a packed mission's. False on a write failure.
    static bool Save(ScenarioDocument& document, const std::string& path);

    // From VERSION to the alliance lines.
    static void WriteHeader(std::string& out, Scenario& scenario, const MissionHeader& header);
    static void WriteMapLines(std::string& out, const std::vector<MapLine>& lines);
    static void WriteFormation(std::string& out, const ScenarioFormation& formation);
    static void WriteEntity(std::string& out, ScenarioEntity& entity);
    // TACTIC, TACTICTARGET and BOX as the tactic needs them, then each waypoint's lines.
    static void WriteTactic(std::string& out, int32_t tactic, const int32_t (&target)[2], const double (&box)[4],
                            CursorList<ScenarioWaypoint>& waypoints, bool submarine);
    static void WriteWaypoint(std::string& out, ScenarioWaypoint& waypoint, bool submarine, const char* keyword);
    static void WriteAirCorridor(std::string& out, ScenarioAirCorridor& corridor);
    static void WriteAirStation(std::string& out, const ScenarioAirStation& station);
    static void WriteTextLabel(std::string& out, const ScenarioTextLabel& label);
    static void WriteGoal(std::string& out, ScenarioGoal& goal);
    static void WriteGroup(std::string& out, const ScenarioGroup& group);
    static void WriteAlliance(std::string& out, const ScenarioAlliance& alliance);
};
