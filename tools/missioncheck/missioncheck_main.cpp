// missioncheck: reads a mission file as the game does (with the database of an install when
// given) and prints its header values, title, record counts and every error reported; can
// write it back in the writer's form. With --legacy an old binary mission is imported (names
// through the mapping table of DIR's "database" folder) and each platform and goal is printed.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Velmora/db/GameDatabase.h"
#include "Velmora/missions/LegacyMission.h"
#include "Velmora/missions/ScenarioDocument.h"
#include "Velmora/missions/ScenarioWriter.h"
#include "platform/Paths.h"

namespace {

// The document with the old layout's import, noting each platform and goal it delivers.
class LegacyCheckDocument : public ScenarioDocument {
public:
    // The line is formatted before the entity is handed on: after std::move the pointer here is
    // null. The base class's answer is returned unchanged.
    bool OnEntity(std::unique_ptr<ScenarioEntity> e) override
    {
        char line[512];
        std::snprintf(line, sizeof line, "ENTITY %d %d %d %d %g %g %d BOX %g %g %g %g", e->hullId, e->entityRecord, e->kind, e->alliance, e->x,
                      e->y, e->tactic, e->box[0], e->box[1], e->box[2], e->box[3]);
        lines.push_back(line);
        return ScenarioDocument::OnEntity(std::move(e));
    }
    void OnGoal(std::unique_ptr<ScenarioGoal> g) override
    {
        char line[512];
        // Cutting the expression at 300 bytes keeps a long one from pushing the closing quote out
        // of the 512-byte line. An expression without text prints as "".
        std::snprintf(line, sizeof line, "GOAL %d %d %d %.4f \"%.300s\"", g->id, g->parentGoalId, g->goalType, g->radius,
                      g->expression.Text() ? g->expression.Text() : "");
        lines.push_back(line);
        ScenarioDocument::OnGoal(std::move(g));
    }
    // Has to be set before Load, because ImportLegacyMission reads it during the load. It stays
    // empty when no --db is given.
    std::string databaseFolder;
    std::vector<std::string> lines;

protected:
    // Passes this document as the receiver, so imported records arrive through the two overrides
    // above.
    bool ImportLegacyMission(const char* path) override { return ImportLegacyMissionFile(*this, path, databaseFolder); }
};

} // namespace

// Status 2 is a wrong command line; 1 is a database or mission that does not load or a rewrite
// that cannot be written. The report is printed for a failed load as well, with whatever the
// document holds by then, so that its errors can be seen.
int main(int argc, char** argv)
{
    const char* file = nullptr;
    const char* dbFolder = nullptr;
    const char* rewrite = nullptr;
    bool legacy = false;
    // A second file name, an unknown option or an option without its value clears file and ends
    // the loop by setting i to argc. The single test after the loop then catches these as well as
    // a missing file name.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--legacy") == 0)
            legacy = true;
        else if (std::strcmp(argv[i], "--db") == 0 && i + 1 < argc)
            dbFolder = argv[++i];
        else if (std::strcmp(argv[i], "--rewrite") == 0 && i + 1 < argc)
            rewrite = argv[++i];
        else if (!file && argv[i][0] != '-')
            file = argv[i];
        else
            file = nullptr, i = argc;
    }
    if (!file) {
        std::fprintf(stderr, "usage: missioncheck FILE [--db DIR] [--rewrite OUT] [--legacy]\n");
        return 2;
    }
    // Declared before the document, which is given a pointer to it, so it is destroyed after the
    // document.
    GameDatabase database;
    LegacyCheckDocument d;
    if (dbFolder)
        d.databaseFolder = platform::JoinPath(dbFolder, "database");
    // A legacy import uses only the folder with the mapping table, so the database itself is not
    // loaded and --db need not name a complete install.
    if (dbFolder && !legacy) {
        if (!database.Load(dbFolder)) {
            std::fprintf(stderr, "missioncheck: the database in %s did not load\n", dbFolder);
            return 1;
        }
        d.SetDatabase(&database);
    }
    const bool loaded = d.Load(file, legacy);
    std::printf("VERSION %d\n", d.version);
    std::printf("OWNALLIANCE %d\n", d.ownAlliance);
    std::printf("DIFFICULTY %d\n", d.difficulty);
    std::printf("TOTALNUMSIDES %d\n", d.totalNumSides);
    std::printf("NUMDRIVEABLES %d\n", d.numDriveables);
    // An empty name prints as "-", so the line keeps its second word.
    std::printf("GRIDNAME %s\n", d.gridName.empty() ? "-" : d.gridName.c_str());
    std::printf("TERRAINNAME %s\n", d.terrainName.empty() ? "-" : d.terrainName.c_str());
    std::printf("MONTH %d\n", d.month);
    std::printf("LATLONG %f %f\n", d.latitude, d.longitude);
    std::printf("SEASTATE %d\n", d.seaState);
    std::printf("BOTTOMTYPE %d\n", d.bottomType);
    std::printf("TIMEOFDAY %d\n", d.timeOfDay);
    std::printf("WEATHER %d\n", d.weather);
    std::printf("CLOUDHEIGHT %d\n", d.cloudHeight);
    std::printf("SSP %d\n", d.ssp);
    std::printf("TITLE \"%s\"\n", d.missionTitle.Text() ? d.missionTitle.Text() : "");
    int goals = 0, corridors = 0, stations = 0, labels = 0;
    // Each comparison adds 0 or 1. Entities are not counted here; the document counts them itself,
    // with true for entities and false for the others.
    for (const ScenarioMapObject& o : d.objects) {
        goals += o.goal != nullptr;
        corridors += o.corridor != nullptr;
        stations += o.station != nullptr;
        labels += o.label != nullptr;
    }
    std::printf("RECORDS entities=%d nonentities=%d goals=%d groups=%zu airstations=%d aircorridors=%d textlabels=%d alliances=%d "
                "drivable=%d\n",
                d.CountEntities(true), d.CountEntities(false), goals, d.groups.size(), stations, corridors, labels, d.alliances.Count(),
                d.CountDriveables());
    for (const ScenarioReport& r : d.reports)
        std::printf("ERROR %d %s\n", r.id, r.argument.c_str());
    // Printed after the errors, in the order in which the records arrived.
    if (legacy)
        for (const std::string& line : d.lines)
            std::printf("%s\n", line.c_str());
    // A mission that did not load is not written back, so OUT keeps its earlier content and the
    // status is still 1.
    if (loaded && rewrite && !ScenarioWriter::Save(d, rewrite)) {
        std::fprintf(stderr, "missioncheck: cannot write %s\n", rewrite);
        return 1;
    }
    return loaded ? 0 : 1;
}
