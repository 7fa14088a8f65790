// Missions of the older binary layout: platforms, goals and the setting read from bounded bytes,
// old platform names translated into database entities through the mapping table, and delivered
// to a Scenario through the same callbacks as the text reader.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class Scenario;

struct LegacyMapping {
    struct Row {
        std::string name;
        int32_t record = -1;
        int32_t type = -1;
    };
    std::vector<Row> rows;
};
// "N,,", then N rows "NAME,RECORD,TYPE"; rows that do not read are skipped.
LegacyMapping ParseLegacyMapping(std::string_view text);

// Reads the old mission's bytes into the scenario. Reading stops, keeping what was read, at a
// record that does not fit: a platform record whose size is not 192, waypoints or goals past the
// end, or goal children nested deeper than 32. Answers true (the scenario's version becomes 2).
bool ImportLegacyMissionBytes(Scenario& scenario, const std::vector<uint8_t>& bytes, const LegacyMapping& mapping);
// The file, with "K7VMapping.csv" of the database folder; a file that does not open imports nothing.
bool ImportLegacyMissionFile(Scenario& scenario, const char* path, const std::string& databaseFolder);
