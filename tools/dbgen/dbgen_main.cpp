// dbgen: turns the text form of our database tables (content/database/*.txt) into the game's
// table files, OUT_DIR/Database/sample.<language><kind>, scrambled with a key when asked.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/ByteIO.h"
#include "platform/Paths.h"
#include "Velmora/db/DatabaseSource.h"

namespace {

// Builds the table files in two stages: each text file of the source folder is parsed into one
// shared DatabaseSourceTables, and only when all have parsed are the tables written. A bad source
// file therefore stops the run before WriteDatabaseTables is called. Wrong arguments return 2
// through Usage, and failures while reading, parsing, making the key or writing return 1.
int Usage()
{
    std::fprintf(stderr, "usage: dbgen SRC_DIR OUT_DIR [--lang e] [--key KEY]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return Usage();
    const std::string source = argv[1];
    const std::string out = argv[2];
    char language = 'e';
    std::string chosenKey;
    for (int i = 3; i < argc; ++i) {
        // The length test must come before strchr, which also finds the terminating zero and would
        // accept an empty argument. A missing or unsuitable value falls through to Usage.
        if (std::strcmp(argv[i], "--lang") == 0 && i + 1 < argc && std::strlen(argv[i + 1]) == 1 &&
            std::strchr("efgcj", argv[i + 1][0]))
            language = argv[++i][0];
        else if (std::strcmp(argv[i], "--key") == 0 && i + 1 < argc)
            chosenKey = argv[++i];
        else
            return Usage();
    }
    DatabaseSourceTables tables;
    std::vector<std::string> files = platform::FindFiles(platform::JoinPath(source, "*.txt"));
    // The folder's build file is no table.
    std::erase_if(files, [](const std::string& name) { return platform::EqualsNoCase(name, "CMakeLists.txt"); });
    if (files.empty()) {
        std::fprintf(stderr, "dbgen: no *.txt in %s\n", source.c_str());
        return 1;
    }
    for (const std::string& name : files) {
        std::vector<uint8_t> bytes;
        // The limit passed is 16 << 20, or 16777216 bytes for each file.
        if (!platform::ReadWholeFile(platform::JoinPath(source, name), bytes, size_t(16) << 20)) {
            std::fprintf(stderr, "dbgen: cannot read %s\n", name.c_str());
            return 1;
        }
        std::string error;
        if (!ParseDatabaseSource(std::string(bytes.begin(), bytes.end()), name, tables, error)) {
            std::fprintf(stderr, "dbgen: %s\n", error.c_str());
            return 1;
        }
    }
    std::string key, configured;
    // One call fills two forms of the key: key goes to the table writer, configured is the text
    // for the DBKey line.
    if (!chosenKey.empty() && !MakeDatabaseKey(chosenKey, nullptr, key, configured)) {
        std::fprintf(stderr, "dbgen: a key is 1 to 30 characters from '0' to 'z'\n");
        return 1;
    }
    std::string error;
    if (!WriteDatabaseTables(tables, out, "sample", language, key, error)) {
        std::fprintf(stderr, "dbgen: %s\n", error.c_str());
        return 1;
    }
    // Printed only after the tables are written, so a DBKey line on stdout means there are files
    // that go with it.
    if (!configured.empty())
        std::printf("DBKey %s\n", configured.c_str());
    return 0;
}
