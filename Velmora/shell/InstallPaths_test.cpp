// Install folders from the registry, the language and the built-in messages.
#include "Velmora/media/Registry.h"
#include "Velmora/shell/InstallPaths.h"
#include "Velmora/shell/TextLookup.h"
#include "platform/Paths.h"
#include "platform/SettingsStore.h"

#include <gtest/gtest.h>

namespace {

// Runs the install code against a settings store that the fixture owns: values go in through
// SetString or WriteInstallPaths and come out through ReadInstallPaths. The fixture hands the
// store to the registry layer before a test and withdraws it afterwards. It also resets the
// language index both times, because the index is a global that outlives a test. The folders are
// global too, but ReadInstallPaths puts them back to their defaults whenever it runs. The last
// test stands outside the fixture and loads its store from a file the build lays out.
class InstallTest : public testing::Test {
protected:
    void SetUp() override
    {
        SetRegistryStore(&m_store);
        SetLanguageIndex(1);
    }
    void TearDown() override
    {
        // The store dies with the fixture, so the registry layer must not be left pointing at it.
        SetRegistryStore(nullptr);
        SetLanguageIndex(1);
    }
    void Value(const char* name, const char* text) { m_store.SetString(kKey, name, text); }

    // Spelled out in full instead of being built from the registry layer's parts, so a change in
    // SelectInstallKey makes these tests fail.
    static constexpr const char* kKey = "HKEY_LOCAL_MACHINE\\Software\\Zorvek\\Halvorine\\1.0";
    platform::SettingsStore m_store;
};

} // namespace

TEST_F(InstallTest, MissingProductKeyFailsWithDefaults)
{
    // Placed in the current-user hive, which the install code does not read; a root of
    // "/elsewhere" would mean that the wrong hive was searched.
    m_store.SetString("HKEY_CURRENT_USER\\Software\\Zorvek\\Halvorine\\1.0", "rootInstallPath", "/elsewhere");
    EXPECT_FALSE(ReadInstallPaths());
    const InstallFolders& f = GetInstallFolders();
    EXPECT_EQ(f.root, ".");
    EXPECT_EQ(f.sfx, "sfx");
    EXPECT_EQ(f.languageLetter, "e");
    // The key parts are selected before the open, so they stand even when the open fails.
    EXPECT_STREQ(GetRegistryProduct(), "Halvorine");
}

TEST_F(InstallTest, WrittenFoldersReadBack)
{
    InstallFolders written = InstallFoldersUnder("/games/halvorine");
    // Differs from the default "e", so finding it again proves that the letter, which is not in
    // the table, is written and read too.
    written.languageLetter = "g";
    ASSERT_TRUE(WriteInstallPaths(written));
    // Looks in the store directly, since a name misspelt the same way by writer and reader would
    // still survive the round trip.
    EXPECT_EQ(m_store.GetString(kKey, "cdInstallPath"), "/games/halvorine/disc");
    EXPECT_EQ(m_store.GetString(kKey, "rootInstallPath"), "/games/halvorine");
    EXPECT_EQ(m_store.GetString(kKey, "scenarioInstallPath"), "/games/halvorine/scenario");
    EXPECT_EQ(m_store.GetString(kKey, "aLetter"), "g");
    ASSERT_TRUE(ReadInstallPaths());
    const InstallFolders& f = GetInstallFolders();
    for (const InstallValue& v : InstallValues())
        EXPECT_EQ(f.*v.folder, written.*v.folder) << v.name;
    EXPECT_EQ(f.languageLetter, "g");
    EXPECT_EQ(ReadInstallValue("musicInstallPath"), "/games/halvorine/music");
    // WriteInstallPaths does not write this value, so the key exists while the value does not.
    EXPECT_FALSE(ReadInstallValue(kDemDirectoryValue).has_value());
}

TEST_F(InstallTest, ValuesReplaceDefaultsAndEmptyFoldersFollowTheRoot)
{
    Value("rootInstallPath", "/games/halvorine");
    Value("cdInstallPath", "/media/disc");
    // Present but empty, while scenarioInstallPath is absent altogether; both must end up at the
    // root.
    Value("dbInstallPath", "");
    Value("graphicsInstallPath", "/games/halvorine/Graphics");
    Value("aLetter", "");
    ASSERT_TRUE(ReadInstallPaths());
    const InstallFolders& f = GetInstallFolders();
    EXPECT_EQ(f.root, "/games/halvorine");
    EXPECT_EQ(f.disc, "/media/disc");
    EXPECT_EQ(f.database, "/games/halvorine");
    EXPECT_EQ(f.scenario, "/games/halvorine");
    EXPECT_EQ(f.graphics, "/games/halvorine/Graphics");
    EXPECT_EQ(f.music, "music");
    // Absent, with an empty default and no fallback to the root.
    EXPECT_EQ(f.interface, "");
    EXPECT_EQ(f.languageLetter, "e");
}

TEST_F(InstallTest, InstalledLetterSelectsTheLanguage)
{
    // Japanese has its own index and letter but shares the English caption: entry 10 + 5 - 1 = 14
    // is "Fatal Error" as well.
    struct Case {
        const char* letter;
        int index;
        char databaseLetter;
        const char* fatal;
    } cases[] = {
        {"e", 1, 'e', "Fatal Error"},
        {"f", 2, 'f', "Erreur fatale"},
        {"g", 3, 'g', "Schwerer Fehler"},
        {"c", 4, 'c', "\xc4Y\xad\xab\xbf\xf9\xbb~"},
        {"j", 5, 'j', "Fatal Error"},
        {"G", 1, 'e', "Fatal Error"}, // letters are taken as they stand
        {"x", 1, 'e', "Fatal Error"},
    };
    for (const Case& c : cases) {
        Value("aLetter", c.letter);
        // The letter reaches the index only through the folders, so they are read again before
        // SetLanguageFromInstall.
        ASSERT_TRUE(ReadInstallPaths());
        SetLanguageFromInstall();
        EXPECT_EQ(GetLanguageIndex(), c.index) << c.letter;
        EXPECT_EQ(GetLanguageLetter(), c.databaseLetter) << c.letter;
        EXPECT_STREQ(GetBuiltInMessage(10), c.fatal) << c.letter;
    }
}

TEST_F(InstallTest, LanguageOptionOverridesTheInstall)
{
    struct Case {
        std::vector<const char*> args;
        int index;
    } cases[] = {
        {{"Velmora", "-lang", "f"}, 2},
        {{"Velmora", "/lang", "german"}, 3},
        {{"Velmora", "-lang", "G"}, 1},
        {{"Velmora", "-LANG", "f"}, 4},     // the word is matched with case: no change
        {{"Velmora", "skipopening", "-lang"}, 4}, // last word: ignored
        {{"Velmora", "-lang", "j", "-lang", "f"}, 2},
    };
    for (const Case& c : cases) {
        // No option in the cases selects 4, so a 4 after the call means that the arguments changed
        // nothing.
        SetLanguageIndex(4);
        ApplyLanguageOption(static_cast<int>(c.args.size()), c.args.data());
        EXPECT_EQ(GetLanguageIndex(), c.index) << c.args[1] << " " << c.args[2];
    }
}

TEST_F(InstallTest, BuiltInMessagesByNumberAndLanguage)
{
    // Entry 15 + 3 - 1 = 17, the one translated text of this message; the French entry 16 holds
    // the English sentence.
    SetLanguageIndex(3);
    EXPECT_STREQ(GetBuiltInMessage(15), "Dieses Produkt wurde nicht installiert.");
    SetLanguageIndex(2);
    EXPECT_STREQ(GetBuiltInMessage(15), "This product has not been installed.");
    EXPECT_STREQ(GetBuiltInMessage(25), "Ce programme n\xe9" "cessite la fonction Windows \"QueryPerformanceFrequency\" !");
    SetLanguageIndex(5);
    EXPECT_STREQ(GetBuiltInMessage(0), "The Japanese text library file failed to load.");
    // 26 + 5 - 1 = 30, one past the last entry.
    EXPECT_EQ(GetBuiltInMessage(26), nullptr); // entry 30
    // -4 + 5 - 1 = 0: the sum is what is checked, not the number by itself.
    EXPECT_STREQ(GetBuiltInMessage(-4), "The English text library file failed to load."); // entry 0
    EXPECT_EQ(GetBuiltInMessage(-5), nullptr);
    SetLanguageIndex(0);
    EXPECT_EQ(GetBuiltInMessage(0), nullptr);
    // Index 6 would give entry 5, which is in the table, so only the check of the index itself
    // returns null here.
    SetLanguageIndex(6);
    EXPECT_EQ(GetBuiltInMessage(0), nullptr);
    // Every configuration header is a plain text: no per-cent sign, ends with an empty line.
    for (int language = 1; language <= 5; ++language) {
        SetLanguageIndex(language);
        // Languages 1 to 5 give entries 5 to 9, so the pointer is not null and can build a string.
        std::string header = GetBuiltInMessage(5);
        EXPECT_EQ(header.find('%'), std::string::npos);
        EXPECT_EQ(header.substr(header.size() - 2), "\n\n");
        EXPECT_EQ(header.substr(0, 2), "//");
    }
}

// The start-up chain over the sample install the build lays out: folders from the settings file,
// the configuration file, the English texts.
TEST(SampleInstall, StartsFromItsSettingsFile)
{
    const std::string settings = VELMORA_BINARY_DIR "/sample/settings.reg";
    if (!platform::FileExists(settings))
        GTEST_SKIP() << "no sample install in this build";
    platform::SettingsStore store(settings);
    ASSERT_TRUE(store.Load());
    SetRegistryStore(&store);
    ASSERT_TRUE(ReadInstallPaths());
    // The folders now hold the values, so the local store can be withdrawn before it goes out of
    // scope.
    SetRegistryStore(nullptr);
    const InstallFolders& f = GetInstallFolders();
    EXPECT_EQ(f.root, VELMORA_BINARY_DIR "/sample");
    EXPECT_TRUE(platform::FolderExists(platform::JoinPath(f.disc, "world")));
    for (const std::string* folder : {&f.graphics, &f.interface, &f.database, &f.scenario, &f.music, &f.sfx})
        EXPECT_TRUE(platform::FolderExists(*folder)) << *folder;
    SetLanguageFromInstall();
    EXPECT_EQ(GetLanguageIndex(), 1);
    EXPECT_TRUE(platform::FileExists(platform::JoinPath(f.root, "halvorine.ini")));

    // Subtracting 32 turns an ASCII small letter into its capital: 'e' (101) becomes 'E' (69),
    // which gives "LexmoorE.dll".
    std::string library = f.root + "\\Lexmoor" + static_cast<char>(GetLanguageLetter() - 32) + ".dll";
    // Drops any text library loaded earlier in the process, so that text 270 comes from the one
    // loaded next.
    FreeTextLibrary();
    ASSERT_TRUE(LoadTextLibrary(library.c_str()));
    EXPECT_STREQ(GetText(270), "Error");
    FreeTextLibrary();
}
