// Where the game's data lies and which language was installed, from the registry, and the few
// built-in messages needed before (or without) the text library.
#pragma once
#include <string>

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

// Registry parts "Zorvek", "Halvorine", "1.0"; every folder to its default, then each value
// present under the product key (local-machine hive) replaces it. False without the key.
bool ReadInstallPaths();

// Language index: 1 English, 2 French, 3 German, 4 Chinese, 5 Japanese.
// "e" 1, "f" 2, "g" 3, "c" 4, "j" 5; any other character (upper case too) 1.
int LanguageIndexFromLetter(char letter);
int GetLanguageIndex();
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
