// missioncheck: reads a mission file as the game does (with the database of an install when
// given) and prints its header values, title, record counts and every error reported; can
// write it back in the writer's form.
#include <cstdio>
#include <cstring>
#include <string>

#include "Velmora/db/GameDatabase.h"
#include "Velmora/missions/ScenarioDocument.h"
#include "Velmora/missions/ScenarioWriter.h"

int main(int argc, char** argv)
{
    const char* file = nullptr;
    const char* dbFolder = nullptr;
    const char* rewrite = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--db") == 0 && i + 1 < argc)
            dbFolder = argv[++i];
        else if (std::strcmp(argv[i], "--rewrite") == 0 && i + 1 < argc)
            rewrite = argv[++i];
        else if (!file && argv[i][0] != '-')
            file = argv[i];
        else
            file = nullptr, i = argc;
    }
    if (!file) {
        std::fprintf(stderr, "usage: missioncheck FILE [--db DIR] [--rewrite OUT]\n");
        return 2;
    }
    GameDatabase database;
    ScenarioDocument d;
    if (dbFolder) {
        if (!database.Load(dbFolder)) {
            std::fprintf(stderr, "missioncheck: the database in %s did not load\n", dbFolder);
            return 1;
        }
        d.SetDatabase(&database);
    }
    const bool loaded = d.Load(file, false);
    std::printf("VERSION %d\n", d.version);
    std::printf("OWNALLIANCE %d\n", d.ownAlliance);
    std::printf("DIFFICULTY %d\n", d.difficulty);
    std::printf("TOTALNUMSIDES %d\n", d.totalNumSides);
    std::printf("NUMDRIVEABLES %d\n", d.numDriveables);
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
    if (loaded && rewrite && !ScenarioWriter::Save(d, rewrite)) {
        std::fprintf(stderr, "missioncheck: cannot write %s\n", rewrite);
        return 1;
    }
    return loaded ? 0 : 1;
}
