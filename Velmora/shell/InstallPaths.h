// Where the game's data lies and which language was installed, from the registry, and the few
// built-in messages needed before (or without) the text library.
#pragma once
#include <optional>
#include <span>
#include <string>
#include <string_view>

struct InstallFolders {
    std::string disc = ".";         // cdInstallPath; the terrain lies in its "world" folder
    std::string sfx = "sfx";        // sfxInstallPath
    std::string music = "music";    // musicInstallPath
    std::string graphics = "graphics"; // graphicsInstallPath
    std::string interface;          // interfaceInstallPath
    std::string database;           // dbInstallPath; empty means the root folder
    std::string scenario;           // scenarioInstallPath; empty means the root folder
    std::string root = ".";         // rootInstallPath
    std::string languageLetter = "e"; // aLetter
};

const InstallFolders& GetInstallFolders();
// Tests and tools set the folders directly.
InstallFolders& MutableInstallFolders();

// The install values under the product key, spelled here once: the registry value, the folder it
// fills, and the folder under an install root that an install gives it (empty: the root itself).
struct InstallValue {
    const char* name;
    std::string InstallFolders::*folder;
    const char* underRoot;
};
std::span<const InstallValue> InstallValues();
// The installed language letter and the terrain folder (which an install may leave unset).
inline constexpr const char* kLanguageLetterValue = "aLetter";
inline constexpr const char* kDemDirectoryValue = "DemDirectory";

// Points the registry layer at the product key: parts "Zorvek", "Halvorine", "1.0".
void SelectInstallKey();
// One string value under the product key (local-machine hive); nothing when absent.
std::optional<std::string> ReadInstallValue(const char* name);
// The value of one folder of InstallFolders, as ReadInstallValue reads it.
std::optional<std::string> ReadInstallFolder(std::string InstallFolders::*folder);
// Writes one string value under the product key, creating the key.
bool WriteInstallValue(const char* name, const std::string& text);

// Every folder to its default, then each value present under the product key (local-machine
// hive) replaces it. False without the key.
bool ReadInstallPaths();
// Writes every folder and the language letter of folders under the product key.
bool WriteInstallPaths(const InstallFolders& folders);
// The folders of an install laid out under root as the sample install is.
InstallFolders InstallFoldersUnder(std::string_view root);

// Language index: 1 English, 2 French, 3 German, 4 Chinese, 5 Japanese.
// "e" 1, "f" 2, "g" 3, "c" 4, "j" 5; any other character (upper case too) 1.
int LanguageIndexFromLetter(char letter);
int GetLanguageIndex();
// The Windows code page the language's built-in messages and texts are stored in: 950 for
// Chinese, 1252 for the others.
int TextCodePage();
void SetLanguageIndex(int index);
// The database's letter for the current index ("-efgcj"), '-' outside 1 to 5.
char GetLanguageLetter();
// The language index from the installed letter (the game database takes it from here).
void SetLanguageFromInstall();
// "-lang X" or "/lang X" among the arguments sets the index from X's first character.
void ApplyLanguageOption(int argc, const char* const* argv);

// Messages 0, 5, 10, 15, 20 and 25 in the current language: entry number + language index - 1
// of the 30-entry table; null outside it. Texts are in the language's code page.
const char* GetBuiltInMessage(int number);
