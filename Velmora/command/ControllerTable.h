// The station lists of "controllers.ini": for each playable submarine class ("interface"),
// its folder, text library, task-bar colours and the groups of station plug-ins in order.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class GameDatabase;
class StationInterfaceLookup;
class StationWindow;

struct StationEntry {
    int32_t stationId = 0; // the plug-in's unique id once loaded
    int32_t second = -1;
    std::string file;      // plug-in file name as the list writes it ("Drovask.DLL")
    StationWindow* window = nullptr;
};

struct StationGroup {
    std::string name; // the group's bitmap name
    int32_t groupId = -1;
    int32_t second = 0;
    std::vector<StationEntry> entries; // the first is the group's default station
};

struct ControllerDefinition {
    static constexpr size_t kMaxName = 261;
    static constexpr size_t kMaxShortName = 19;

    uint16_t interfaceId = 0; // the game-database class number
    std::string name;         // the submarine's folder under the interface folder
    const void* classRecord = nullptr;
    std::string bitmapName;
    std::string textLibrary;  // "SUBTEXTE.DLL": upper case, language letter and ".DLL" appended
    std::vector<StationGroup> groups;
    std::vector<uint32_t> colours; // 0x00BBGGRR
    int32_t units = 0;
};

class ControllerTable {
public:
    // Reads the text of a "controllers.ini" and appends its definitions. languageLetter is the
    // game database's (e for English). Never fails: bad lines are skipped with a debug line.
    void Read(std::string_view text, char languageLetter);
    // Binds each definition's class record through the lookup (null when the class is unknown);
    // true when at least one was found.
    bool BindClasses(const std::function<const void*(int32_t classNumber)>& findClass);

    // The first definition of that id (compared as 16 bits), or null.
    const ControllerDefinition* Find(int32_t interfaceId) const;
    ControllerDefinition* Find(int32_t interfaceId);
    bool IsKnownInterface(int32_t interfaceId) const;

    std::vector<ControllerDefinition> definitions; // in file order
    ControllerDefinition* current = nullptr;
};

// The one table of the game. Load reads "controllers.ini" of the root folder and binds the classes
// through the lookup; false without the file or without a known class.
bool LoadControllerDefinitions(const std::string& rootFolder, char languageLetter,
                               const std::function<const void*(int32_t classNumber)>& findClass);
void FreeControllerDefinitions();
ControllerTable* GetControllerTable();
// Load with the classes of that database (its language letter, its class records).
bool LoadStationLists(const std::string& rootFolder, const GameDatabase* db);
// The loaded table as the mission reader asks it which classes can be played.
const StationInterfaceLookup& StationListLookup();
