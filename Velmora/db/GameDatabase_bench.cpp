// Loading a large database: 2,000 entities of 1,000 platform types, 1,000 profiles; entities and
// profiles find their Object records and entities by tag name.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

#include "Velmora/db/DatabaseSource.h"
#include "Velmora/db/GameDatabase.h"

namespace {

// Times GameDatabase::Load on a generated set of table files. Folder composes a text source,
// parses it and writes the binary tables into a temporary folder once per process, and the
// benchmark asks for that folder ahead of its timed loop, so generation is not measured. Each pass
// then loads the same files into a fresh GameDatabase. Quiet swallows the reports, so printing
// them costs no time.
void Quiet(int32_t, int32_t, const char*, int32_t, const char*, int32_t) {}

const std::string& Folder()
{
    static const std::string folder = [] {
        // mkdtemp writes the chosen name over the X characters, so this must be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/velmora-dbbench-XXXXXX";
        const char* made = mkdtemp(pattern);
        const std::string f = made ? made : "dbbench";
        std::string source = "Country 1 \"C\"\nEND\nAirstrip 1 \"A\"\nEND\nSensor 1 \"S\"\nEND\nMast 1 \"M\"\nEND\n"
                             "Launcher 1 \"L\"\nEND\n";
        for (int c = 1; c <= 50; ++c)
            source += std::string("Class ") + std::to_string(c) + std::string(" \"K") + std::to_string(c) + "\" countryLink=1\nEND\n";
        for (int i = 0; i < 1000; ++i) {
            const std::string tag = std::string("T") + std::to_string(1000 + i);
            source += std::string("Object ") + std::to_string(i + 1) + std::string(" \"") + tag + "\" category=2 launchers=1 sensors=1 profile=" +
                      std::to_string(i + 1) + "\nEND\n";
            source += std::string("Profile ") + std::to_string(i + 1) + std::string(" \"") + tag + "\"\nEND\n";
            source += std::string("Model3D 0 \"") + tag + "\"\nEND\n";
            for (int k = 0; k < 2; ++k) {
                // Record numbers run from 1 to 2000: i = 999 with k = 1 gives 2000, whose class is
                // 2000 % 50 + 1 = 1, so each classLink names one of the 50 classes above.
                const int e = i * 2 + k + 1;
                source += std::string("Entity ") + std::to_string(e) + std::string(" \"E\" classLink=") + std::to_string(e % 50 + 1) + std::string(" tagName=\"") + tag +
                          "\"\nEND\n";
            }
        }
        DatabaseSourceTables tables;
        std::string error;
        if (!ParseDatabaseSource(source, "bench", tables, error) || !WriteDatabaseTables(tables, f, "bench", 'e', "", error))
            std::abort();
        return f;
    }();
    return folder;
}

void BM_LoadLargeDatabase(benchmark::State& state)
{
    const std::string& folder = Folder();
    for (auto _ : state) {
        GameDatabase db;
        db.SetErrorCallback(&Quiet);
        if (!db.Load(folder.c_str()))
            state.SkipWithError("the database did not load");
        benchmark::DoNotOptimize(db.GetProfileLinkTable().data());
    }
}
BENCHMARK(BM_LoadLargeDatabase)->Unit(benchmark::kMillisecond);

} // namespace
