// Folder listings for the front end's lists: missions with the title, sides, difficulty and
// playable platforms read from each file's header, campaigns and saved games; and the name and
// disk-space tests that choosing or saving a file needs.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// con, prn, aux, clock$, nul, com1-9, lpt1-9 (any case); with stripExtension the name is cut at
// its first dot first ("aux.txt" is reserved).
bool IsReservedDeviceName(std::string_view name, bool stripExtension);
// Whether the file system of the root install folder has that many bytes free.
bool HasFreeDiskSpace(uint64_t bytes);
bool HasFreeDiskSpaceAt(const std::string& folder, uint64_t bytes);

// Where the missions, campaigns and brief packages of the install are.
std::string ScenarioListFolder();

struct ScenarioHeader {
    std::string title;
    uint8_t kind = 111;
    uint8_t sides = 0;
    int32_t difficulty = 0;
    int32_t playable = 0; // NUMDRIVEABLES
};

// The header of a mission's text (already exploded when packed): false when it is not to be
// listed (NUMDRIVEABLES below the player count; players -1 outside a session).
bool ScanScenarioHeader(std::string_view text, int32_t players, ScenarioHeader& out);

struct FileListEntry {
    uint8_t sides = 0;
    std::string title;
    std::string name;     // without extension; the sort key
    std::string fileName; // a folder's is "\" and its name
    int32_t difficulty = 0;
    int32_t value = 0;    // NUMDRIVEABLES
    uint8_t kind = 111;   // 103 saved multiplayer ("mus"), 98 appended
    char rating = 'o';    // the star bitmaps' letter: o missions, g saved games
};

class FileList {
public:
    FileList();
    virtual ~FileList() = default;

    void Clear() { entries.clear(); }
    // Adds the folder's files matching the pattern: "*..." as given, ".ext" as "*.ext", anything
    // else as "*.pattern" (so "mss" lists every ".mss").
    void List(const std::string& pattern);
    // False: the file is left out. With readHeaders the mission's header gives title and values.
    virtual bool ReadScenarioHeader(const std::string& fileName, ScenarioHeader& out, const char* subFolder);
    void SortByValue(int32_t first);
    void SortByName(int32_t first);
    // The files last written first (ties and files that cannot be read in name order).
    void SortByNewest(int32_t first);
    // An entry that is title, name and file name at once (kind 98).
    FileListEntry& Append(const std::string& text);

    std::vector<FileListEntry> entries;
    std::string folder;     // the scenario install folder's "Scenario" at construction
    bool listFolders = false, listFiles = true, readHeaders = false;
    int32_t players = -1;   // a multiplayer session's player count
};
