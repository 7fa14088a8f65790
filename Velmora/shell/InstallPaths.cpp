// Install folders, language and built-in messages.
#include "Velmora/shell/InstallPaths.h"
#include "Velmora/media/Registry.h"
#include "platform/Paths.h"

#include <cstring>

namespace {

// Keeps one process-wide set of install folders and one language index, and moves the folders to
// and from the registry. At a start, ReadInstallPaths fills the folders, SetLanguageFromInstall
// turns the letter it found into the index, and ApplyLanguageOption may then replace that index,
// so it must run last to win. Reading, writing and InstallFoldersUnder walk the same table from
// InstallValues, so a folder added there takes part in all three. Built-in messages depend on the
// index alone and need neither the registry nor the text library.
InstallFolders s_folders;
// Starts at English, so GetBuiltInMessage already works before the install has been read.
int s_languageIndex = 1;

// Six messages times five languages; French and German in code page 1252, Chinese in 950.
const char* const kBuiltInMessages[30] = {
    // 0: the text library failed to load
    "The English text library file failed to load.",
    "Erreur de chargement du fichier biblioth\xe8que fran\xe7" "ais.",
    "Die deutsche Text-Bibliotheksdatei konnte nicht geladen werden.",
    "\xb5L\xaak\xb8\xfc\xa4J\xa4\xa4\xa4\xe5\xa6r\xaew\xc0\xc9",
    "The Japanese text library file failed to load.",
    // 5: the configuration file's header
    "// This file contains configuration information used by the game\n// To reset the values to the factory defaults remove this file\n\n",
    "// Ce fichier contient des informations sur la configuration utilis\xe9" "es par le jeu\n// Pour r\xe9tablir les valeurs de d\xe9" "faut, effacez ce fichier\n\n",
    "//Diese Datei enth\xe4lt vom Spiel verwendete Konfigurationsdaten\n// Um die Vorgabewerte wiederherzustellen, l\xf6schen Sie einfach die Datei\n\n",
    "// \xa6\xb9\xc0\xc9\xae\xd7\xa9\xd2\xa5]\xa7t\xaa\xba\xb3]\xa9w\xb8\xea\xb0T\xa4w\xb8g\xb3Q\xa8\xe4\xa5L\xb9" "C\xc0\xb8\xa8\xcf\xa5\xce\n// \xbd\xd0\xb1N\xa6\xb9\xc0\xc9\xae\xd7\xb2\xbe\xb0\xa3\xa4w\xa6^\xb4_\xb9" "C\xc0\xb8\xb9w\xb3]\xad\xc8\n\n",
    "// This file contains configuration information used by the game\n// To reset the values to the factory defaults remove this file\n\n",
    // 10: caption of fatal errors
    "Fatal Error",
    "Erreur fatale",
    "Schwerer Fehler",
    "\xc4Y\xad\xab\xbf\xf9\xbb~",
    "Fatal Error",
    // 15: not installed
    "This product has not been installed.",
    "This product has not been installed.",
    "Dieses Produkt wurde nicht installiert.",
    "This product has not been installed.",
    "This product has not been installed.",
    // 20: no version information
    "Unable to retrieve product version information.",
    "Unable to retrieve product version information.",
    "Informationen \xfc" "ber die Produktversion nicht auffindbar.",
    "Unable to retrieve product version information.",
    "Unable to retrieve product version information.",
    // 25: the millisecond clock is missing
    "This program requires the Windows \"QueryPerformanceFrequency\" function!",
    "Ce programme n\xe9" "cessite la fonction Windows \"QueryPerformanceFrequency\" !",
    "Dieses Programm ben\xf6tigt die Windows \"QueryPerformanceFrequency\" Funktion!",
    "\xa5\xbb\xb5{\xa6\xa1\xbb\xdd\xadn\xb5\xf8\xb5\xa1\xc0\xf4\xb9\xd2\"\xac" "d\xae\xd6\xb0\xf5\xa6\xe6\xc0W\xb2v\"\xa5\\\xaf\xe0!",
    "This program requires the Windows \"QueryPerformanceFrequency\" function!",
};

} // namespace

const InstallFolders& GetInstallFolders() { return s_folders; }
InstallFolders& MutableInstallFolders() { return s_folders; }

// Each entry holds a pointer to member, so callers reach the field as folders.*v.folder. The array
// is static, which keeps the returned span valid after the call.
std::span<const InstallValue> InstallValues()
{
    // In the order the game reads them.
    static const InstallValue values[] = {
        {"cdInstallPath", &InstallFolders::disc, "disc"},
        {"sfxInstallPath", &InstallFolders::sfx, "sfx"},
        {"musicInstallPath", &InstallFolders::music, "music"},
        {"graphicsInstallPath", &InstallFolders::graphics, "graphics"},
        {"interfaceInstallPath", &InstallFolders::interface, "interface"},
        {"dbInstallPath", &InstallFolders::database, "database"},
        {"scenarioInstallPath", &InstallFolders::scenario, "scenario"},
        {"rootInstallPath", &InstallFolders::root, ""},
    };
    return values;
}

void SelectInstallKey()
{
    SetRegistryCompany("Zorvek");
    SetRegistryProduct("Halvorine");
    SetRegistryVersion("1.0");
}

std::optional<std::string> ReadInstallValue(const char* name)
{
    // The key parts are held in the registry layer, so each function that opens the key sets them
    // again instead of relying on an earlier call.
    SelectInstallKey();
    RegistryKey key = nullptr;
    if (!OpenProductKey(&key, kHiveLocalMachine, false))
        return std::nullopt;
    std::optional<std::string> text = ReadRegistryString(key, name);
    CloseRegistryKey(key);
    return text;
}

std::optional<std::string> ReadInstallFolder(std::string InstallFolders::*folder)
{
    // Compares member pointers, not names. A string outside the table, such as languageLetter,
    // gives nothing without the registry being opened.
    for (const InstallValue& v : InstallValues())
        if (v.folder == folder)
            return ReadInstallValue(v.name);
    return std::nullopt;
}

bool WriteInstallValue(const char* name, const std::string& text)
{
    SelectInstallKey();
    RegistryKey key = nullptr;
    if (!CreateProductKey(&key, kHiveLocalMachine, true))
        return false;
    bool ok = WriteRegistryString(key, name, text.c_str());
    CloseRegistryKey(key);
    return ok;
}

bool ReadInstallPaths()
{
    SelectInstallKey();
    // Reset before the key is opened, so a missing key leaves plain defaults and nothing from an
    // earlier read survives.
    s_folders = InstallFolders{};
    RegistryKey key = nullptr;
    if (!OpenProductKey(&key, kHiveLocalMachine, false))
        return false;
    // An absent value keeps the default, but a value that is present and empty replaces it: an
    // empty sfxInstallPath leaves sfx empty, not "sfx".
    for (const InstallValue& v : InstallValues())
        if (std::optional<std::string> text = ReadRegistryString(key, v.name))
            s_folders.*v.folder = *text;
    if (std::optional<std::string> text = ReadRegistryString(key, kLanguageLetterValue))
        s_folders.languageLetter = *text;
    CloseRegistryKey(key);
    // Has to follow the loop, because root comes last in the table and would still be "." before
    // it. With root "/games/halvorine" and an empty dbInstallPath, database becomes
    // "/games/halvorine". The interface folder has no such fallback and may stay empty.
    if (s_folders.database.empty())
        s_folders.database = s_folders.root;
    if (s_folders.scenario.empty())
        s_folders.scenario = s_folders.root;
    // Catches a letter that is present but empty, which has just replaced the default "e".
    if (s_folders.languageLetter.empty())
        s_folders.languageLetter.assign(1, 'e');
    return true;
}

bool WriteInstallPaths(const InstallFolders& folders)
{
    SelectInstallKey();
    RegistryKey key = nullptr;
    if (!CreateProductKey(&key, kHiveLocalMachine, true))
        return false;
    bool ok = true;
    // The write stands before "&& ok" so that one failed value does not stop the rest from being
    // written; the other way round would skip them.
    for (const InstallValue& v : InstallValues())
        ok = WriteRegistryString(key, v.name, (folders.*v.folder).c_str()) && ok;
    ok = WriteRegistryString(key, kLanguageLetterValue, folders.languageLetter.c_str()) && ok;
    CloseRegistryKey(key);
    return ok;
}

InstallFolders InstallFoldersUnder(std::string_view root)
{
    InstallFolders folders;
    // An empty underRoot marks the root itself. Under "/games/halvorine", sfx becomes
    // "/games/halvorine/sfx" and root stays "/games/halvorine". The language letter is not in the
    // table and keeps its default "e".
    for (const InstallValue& v : InstallValues())
        folders.*v.folder = *v.underRoot ? platform::JoinPath(root, v.underRoot) : std::string(root);
    return folders;
}

int LanguageIndexFromLetter(char letter)
{
    switch (letter) {
    case 'e': return 1;
    case 'f': return 2;
    case 'g': return 3;
    case 'c': return 4;
    case 'j': return 5;
    default: return 1;
    }
}

int GetLanguageIndex() { return s_languageIndex; }
int TextCodePage() { return s_languageIndex == 4 ? 950 : 1252; }
// Stores any number. GetLanguageLetter and GetBuiltInMessage check for 1 to 5 before they index
// their tables.
void SetLanguageIndex(int index) { s_languageIndex = index; }

char GetLanguageLetter()
{
    // The leading dash fills position 0, so the one-based index picks its letter directly: 3 gives
    // 'g'.
    return s_languageIndex >= 1 && s_languageIndex <= 5 ? "-efgcj"[s_languageIndex] : '-';
}

void SetLanguageFromInstall()
{
    s_languageIndex = LanguageIndexFromLetter(s_folders.languageLetter.empty() ? 'e' : s_folders.languageLetter[0]);
}

void ApplyLanguageOption(int argc, const char* const* argv)
{
    // Stops one short of the end because the option needs a word after it; "-lang" as the last
    // argument is ignored.
    for (int i = 1; i + 1 < argc; ++i) {
        if (!argv[i] || !argv[i + 1])
            continue;
        if (std::strcmp(argv[i], "-lang") == 0 || std::strcmp(argv[i], "/lang") == 0) {
            // Only the first character counts: "german" gives 'g' and so 3, while an unknown
            // letter gives 1.
            s_languageIndex = LanguageIndexFromLetter(argv[i + 1][0]);
            // Steps over the value so that it is not taken for an option itself. The loop goes on,
            // so the last "-lang" wins.
            ++i;
        }
    }
}

const char* GetBuiltInMessage(int number)
{
    // Checking the sum alone would not do: number 5 with index 0 gives entry 4, which lies in the
    // table but belongs to another message.
    if (s_languageIndex < 1 || s_languageIndex > 5)
        return nullptr;
    // Number 10 in German is 10 + 3 - 1 = 12, "Schwerer Fehler".
    int entry = number + s_languageIndex - 1;
    return entry >= 0 && entry < 30 ? kBuiltInMessages[entry] : nullptr;
}
