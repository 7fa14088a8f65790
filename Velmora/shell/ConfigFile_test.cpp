// The configuration file: key parsing, writing, run-only values, the protected password and
// GameConfig's session rules.
#include "Velmora/media/Registry.h"
#include "Velmora/shell/ConfigFile.h"
#include "Velmora/shell/InstallPaths.h"
#include "platform/SettingsStore.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// Exercises the configuration file from load to save. A test puts text in an ini file, or lets
// LoadConfigFile create one, then checks the fields of g_config, the text WriteConfigFile leaves
// on disk, and what a further load reads back. The configuration, the run-only overrides, the
// install folders, the registry store and GameConfig's queries are all global, so the fixture
// points them at its own folder and store before a test and detaches the store, queries and
// overrides afterwards. The last test steers GameConfig through two stub queries whose answers it
// sets in file-level variables.
std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class ConfigTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_root = std::string(VELMORA_BINARY_DIR) + "/testtmp/config/" + testing::UnitTest::GetInstance()->current_test_info()->name();
        // TearDown leaves the folder in place, so files of an earlier run are still here. Without
        // this, a test that expects a missing file would load the old one.
        fs::remove_all(m_root);
        fs::create_directories(m_root);
        MutableInstallFolders() = InstallFolders{};
        MutableInstallFolders().root = m_root;
        SetLanguageIndex(1);
        SetRegistryStore(&m_store);
        // With no queries there is neither a session nor training, so GameConfig's getters return
        // the player's own settings.
        SetGameConfigQueries(nullptr, nullptr);
    }
    void TearDown() override
    {
        SetRegistryStore(nullptr);
        SetGameConfigQueries(nullptr, nullptr);
        // Overrides outlive a test because they are global; one left over would change what the
        // next test loads and saves.
        ClearConfigOverrides();
    }
    std::string File() const { return m_root + "/halvorine.ini"; }
    // The temporary stream closes at the end of the statement, so the text is on disk before a
    // following load. Binary mode keeps "\r\n" and "\n" exactly as the test gives them.
    void WriteFile(const std::string& text) const { std::ofstream(File(), std::ios::binary) << text; }

    std::string m_root;
    platform::SettingsStore m_store;
};

} // namespace

TEST_F(ConfigTest, KeyTableHoldsSevenSectionsAndNinetySixKeys)
{
    int sections = 0, keys = 0;
    // The table has no count: a row with a null name ends it.
    for (const ConfigKey* row = g_configKeys; row->name; ++row) {
        (row->type == kConfigSection ? sections : keys)++;
        if (row->type != kConfigSection) {
            EXPECT_EQ(FindConfigKey(row->name, g_configKeys), row) << row->name; // names are unique
        }
    }
    EXPECT_EQ(sections, 7);
    EXPECT_EQ(keys, 96); // the game's 92 and the multiplayer screen's four web pages
    EXPECT_EQ(FindConfigKey("General", g_configKeys), nullptr); // sections are not keys
    // A writable array rather than a literal, so a lookup that folded the case in place would show
    // up as changed text.
    char name[] = "SKIPMOVIES";
    EXPECT_NE(FindConfigKey(name, g_configKeys), nullptr);
    EXPECT_STREQ(name, "SKIPMOVIES"); // the argument is left as it was
}

TEST_F(ConfigTest, TokensOfALine)
{
    // Three outcomes are told apart. A line break, a comment or an unclosed quote gives None,
    // while text that runs out after blanks gives EndOfText. An empty pair of quotes is still a
    // Token, with empty text.
    struct Case {
        const char* line;
        ConfigToken result;
        const char* token;
    } cases[] = {
        {"  word rest", ConfigToken::Token, "word"},
        {"\t\"two words\" rest", ConfigToken::Token, "two words"},
        {"\"\"", ConfigToken::Token, ""},
        {"\"unterminated\n", ConfigToken::None, ""},
        {"// comment", ConfigToken::None, ""},
        {"   ", ConfigToken::EndOfText, ""},
        {"  \n", ConfigToken::None, ""},
        {"Yes\r\n", ConfigToken::Token, "Yes"},
    };
    for (const Case& c : cases) {
        const char* cursor = c.line;
        // Starts with leftover text, so the rows without a token prove that the call clears it.
        std::string token = "stale";
        EXPECT_EQ(NextConfigToken(cursor, token), c.result) << c.line;
        EXPECT_EQ(token, c.token) << c.line;
    }
}

TEST_F(ConfigTest, ValuesFollowTheKeyRules)
{
    std::string longTeam(40, 't');
    std::string text = "// a comment\n"
        "[Graphics]\n"
        ".playername  \"Anna Maria\"  // quotes keep the blank\n"
        ".SkipMovies  TRUE\n"
        ".MapStretch  yes\r\n"
        ".WantRain  1\n"
        ".TeamName  \"";
    text += longTeam;
    text += "\"\n"
        ".MapZoomLevel  70000\n"
        ".ParticleMax  99999999999\n"
        ".ParticleRate  -12abc\n"
        ".SoundVolume  loud\n"
        ".MusicVolume\n"
        ".NoSuchKey  5\n"
        "ModeID  4\n"
        ".AdapterID  7";
    WriteFile(text);
    LoadConfigFile();
    EXPECT_STREQ(g_config.PlayerName, "Anna Maria");
    EXPECT_TRUE(g_config.SkipMovies);
    EXPECT_TRUE(g_config.MapStretch);
    EXPECT_FALSE(g_config.WantRain); // only yes and true are true
    // The 40 characters in the file are cut to 29; an overlong text is shortened, not refused.
    EXPECT_EQ(std::string(g_config.TeamName), std::string(29, 't'));
    // This number wraps to 16 bits: 70000 - 65536 = 4464.
    EXPECT_EQ(g_config.MapZoomLevel, 4464u);
    // Unlike the zoom level, a number too large for 32 bits is held at the maximum instead of
    // wrapping.
    EXPECT_EQ(g_config.ParticleMax, INT32_MAX);
    // Reading stops at the first character that is not part of the number, so "-12abc" gives -12.
    EXPECT_EQ(g_config.ParticleRate, -12);
    // A value without digits counts as 0; it does not fall back to the default as a missing value
    // does.
    EXPECT_EQ(g_config.SoundVolume, 0);
    EXPECT_EQ(g_config.MusicVolume, 65); // no value: the default stays
    EXPECT_EQ(g_config.ModeID, 1);       // no leading dot: not a key
    // The last line has no line break and must be read all the same.
    EXPECT_EQ(g_config.AdapterID, 7);
    // The text above names none of these three keys, so they hold their defaults.
    EXPECT_EQ(g_config.Seed, -1);
    EXPECT_EQ(g_config.RadarCrewParam, 80);
    EXPECT_EQ(g_config.SonarCrewParam, 0);

    ASSERT_TRUE(WriteConfigFile());
    text = ReadAll(File());
    // The save writes the value in memory, so the wrapped 4464 replaces the 70000 that was in the
    // file.
    EXPECT_NE(text.find(".MapZoomLevel  4464\n"), std::string::npos);
    EXPECT_NE(text.find(".PlayerName  \"Anna Maria\"\n"), std::string::npos);
    // Lines with unknown keys are not carried over; the first save drops them.
    EXPECT_EQ(text.find("NoSuchKey"), std::string::npos);
}

TEST_F(ConfigTest, MissingFileIsWrittenWithHeaderAndEveryKey)
{
    LoadConfigFile();
    std::string text = ReadAll(File());
    const char* header = GetBuiltInMessage(5);
    ASSERT_EQ(text.rfind(header, 0), 0u);
    size_t at = 0;
    for (const ConfigKey* row = g_configKeys; row->name; ++row) {
        std::string expected = row->type == kConfigSection ? "\n[" + std::string(row->name) + "]\n" : "\n." + std::string(row->name) + "  ";
        size_t found = text.find(expected, at);
        // Each search starts where the last one matched, so this also checks that the rows are
        // written in table order.
        ASSERT_NE(found, std::string::npos) << row->name;
        // Steps over the matched line break only. The same row cannot match twice, and the line
        // break that opens the next row is still ahead.
        at = found + 1;
    }
    // Samples of the written forms: numbers bare, switches as Yes or No, texts in quotes even when
    // empty.
    for (const char* line : {".Seed  -1\n", ".ScreenStretchQuality  3\n", ".Disable3DSound  Yes\n", ".MapZoomLevel  1\n",
                             ".TCPPort  \"default\"\n", ".3DKeys  \"\"\n", ".MP_OverrideFlags  0\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line;
    // Reading the written file gives the same file again.
    LoadConfigFile();
    ASSERT_TRUE(WriteConfigFile());
    EXPECT_EQ(ReadAll(File()), text);
}

TEST_F(ConfigTest, LongestTextsSurviveTheFile)
{
    // A full key-binding text makes a line longer than 259 characters; it still reads back whole.
    LoadConfigFile();
    // With the key name, blanks and quotes the line comes to 15 + 255 + 1 = 271 characters.
    std::string keys(255, '7');
    // One byte more than the text, so that the terminating null is copied too.
    std::memcpy(g_config.GeneralKeys, keys.c_str(), keys.size() + 1);
    std::string adapter(239, 'a');
    std::memcpy(g_config.AdapterName, adapter.c_str(), adapter.size() + 1);
    ASSERT_TRUE(WriteConfigFile());
    LoadConfigFile();
    EXPECT_EQ(std::string(g_config.GeneralKeys), keys);
    EXPECT_EQ(std::string(g_config.AdapterName), adapter);
}

TEST_F(ConfigTest, TextsWithQuotesOrLineBreaksStayOneValue)
{
    LoadConfigFile();
    // A double quote comes back as a single one and each line-break character as a blank, so
    // "\r\n" leaves two. Otherwise the third text would end its line early and be read as a key of
    // its own.
    const struct {
        const char* typed;
        const char* readBack;
    } cases[] = {
        {"Cap'n \"Ace\" Rourke", "Cap'n 'Ace' Rourke"},
        {"two\nlines", "two lines"},
        {"x\r\n.DBKey  \"planted\"", "x  .DBKey  'planted'"},
    };
    for (const auto& c : cases) {
        std::strncpy(g_config.PlayerName, c.typed, sizeof g_config.PlayerName - 1);
        // strncpy adds no null when the text fills the field.
        g_config.PlayerName[sizeof g_config.PlayerName - 1] = '\0';
        std::memcpy(g_config.DBKey, "kept", 5);
        ASSERT_TRUE(WriteConfigFile());
        LoadConfigFile();
        EXPECT_EQ(std::string(g_config.PlayerName), c.readBack) << c.typed;
        EXPECT_EQ(std::string(g_config.DBKey), "kept") << c.typed;
    }
}

TEST_F(ConfigTest, FileFoundWithoutRegardToCase)
{
    std::ofstream(m_root + "/Halvorine.INI") << ".SkipMovies  Yes\n";
    LoadConfigFile();
    EXPECT_TRUE(g_config.SkipMovies);
    // The load must use the file it found and not create a second one under the lower-case name.
    EXPECT_FALSE(fs::exists(File()));
}

TEST_F(ConfigTest, UnreadableFileIsNeverReplaced)
{
    // Larger than any configuration file: it cannot be read, and must not be overwritten.
    std::string big(2u << 20, 'x');
    WriteFile(big);
    LoadConfigFile();
    EXPECT_EQ(g_config.ModeID, 1);
    // After a failed load, saving is refused and reported as false.
    EXPECT_FALSE(WriteConfigFile());
    // The setter saves as well, so this tries the second way to the file.
    g_gameConfig.SetShowTruth(true);
    EXPECT_EQ(fs::file_size(File()), big.size());
}

TEST_F(ConfigTest, RunOnlyValuesAreNotSaved)
{
    LoadConfigFile();
    ASSERT_TRUE(OverrideConfigForRun("DisableSoundSupport", "Yes"));
    ASSERT_TRUE(OverrideConfigForRun("disable3d", "Yes"));
    EXPECT_FALSE(OverrideConfigForRun("NoSuchKey", "1"));
    EXPECT_TRUE(g_config.DisableSoundSupport);
    // Something else rewrites the file during the run.
    strcpy(g_config.PlayerName, "Captain");
    ASSERT_TRUE(WriteConfigFile());
    std::string text = ReadAll(File());
    // The file gets the value from before the override, while g_config keeps the one for this run.
    EXPECT_NE(text.find(".DisableSoundSupport  No\n"), std::string::npos);
    EXPECT_NE(text.find(".Disable3D  No\n"), std::string::npos);
    EXPECT_NE(text.find(".PlayerName  \"Captain\"\n"), std::string::npos);
    EXPECT_TRUE(g_config.DisableSoundSupport); // still on for this run

    // A value the player changes afterwards is the player's, and is saved.
    g_config.DisableSoundSupport = false;
    g_config.Disable3D = true;
    // Off and on again passes through a value other than the run's, with a save at each step. The
    // final Yes must reach the file although it equals the run-only value.
    g_gameConfig.SetDisable3D(false);
    g_gameConfig.SetDisable3D(true);
    text = ReadAll(File());
    EXPECT_NE(text.find(".Disable3D  Yes\n"), std::string::npos);
    LoadConfigFile();
    EXPECT_TRUE(g_config.Disable3D);
    EXPECT_FALSE(g_config.DisableSoundSupport);
}

TEST_F(ConfigTest, SessionPasswordIsNotWrittenInClear)
{
    LoadConfigFile();
    strcpy(g_config.GamePassword, "hunter2");
    ASSERT_TRUE(WriteConfigFile());
    std::string text = ReadAll(File());
    EXPECT_EQ(text.find("hunter2"), std::string::npos);
    EXPECT_NE(text.find(".GamePassword  \"dp1:"), std::string::npos);
    LoadConfigFile();
    EXPECT_STREQ(g_config.GamePassword, "hunter2");

    // Without the user's secret the protected value gives no password.
    platform::SettingsStore otherUser;
    // The file stays the same and only the store changes, which is enough to lose the secret.
    SetRegistryStore(&otherUser);
    LoadConfigFile();
    EXPECT_STREQ(g_config.GamePassword, "");
    // An older file with the password in clear still loads.
    WriteFile(".GamePassword  \"plain\"\n");
    LoadConfigFile();
    EXPECT_STREQ(g_config.GamePassword, "plain");
}

namespace {
bool s_session = false;
int32_t s_mode = 1;
bool s_hasPlayer = false;
bool SessionExists() { return s_session; }
// Fills in the mode even when it returns false, so a test can show that the caller then ignores
// it.
bool PlayerMode(int32_t* mode)
{
    *mode = s_mode;
    return s_hasPlayer;
}
} // namespace

TEST_F(ConfigTest, SessionOverridesAndTrainingRules)
{
    LoadConfigFile();
    // Removed so that its absence further down proves that a refused change saved nothing.
    fs::remove(File());
    SetGameConfigQueries(SessionExists, PlayerMode);
    s_session = true;
    s_hasPlayer = false;
    s_mode = 0;
    EXPECT_EQ(PlayerGameMode(), 1) << "no player record: a single mission";
    // Only these two bits are set, so the radar crew and quick launch below still follow the
    // player's settings.
    g_config.MP_OverrideFlags = kOverrideShowTruth | kOverrideSonarCrew;
    g_config.MP_ShowTruth = true;
    g_config.MP_SonarAutoCrew = false;

    EXPECT_TRUE(g_gameConfig.GetShowTruth()); // the session's value
    EXPECT_FALSE(g_gameConfig.CanSetShowTruth());
    g_gameConfig.SetShowTruth(true);
    EXPECT_FALSE(g_config.ShowTruth);
    EXPECT_FALSE(fs::exists(File())); // nothing written
    EXPECT_FALSE(g_gameConfig.GetSonarCrewOn());
    EXPECT_TRUE(g_gameConfig.GetRadarCrewOn());
    EXPECT_TRUE(g_gameConfig.CanSetQuickLaunch());

    // Training turns the crews off and keeps them off.
    s_session = false;
    // The override flags are still set, but without a session they no longer count.
    s_hasPlayer = true;
    s_mode = 0;
    EXPECT_EQ(PlayerGameMode(), 0);
    EXPECT_FALSE(g_gameConfig.GetRadarCrewOn());
    EXPECT_FALSE(g_gameConfig.CanSetRadarCrewOn());
    // Not a crew switch, so training leaves it alone.
    EXPECT_TRUE(g_gameConfig.GetShowAllied());
    // Training never touched the stored setting, so leaving it brings the crew back.
    s_mode = 2;
    EXPECT_TRUE(g_gameConfig.GetRadarCrewOn());
    g_gameConfig.SetRadarCrewOn(false);
    EXPECT_FALSE(g_config.RadarCrewOn);
    EXPECT_NE(ReadAll(File()).find(".RadarCrewOn  No\n"), std::string::npos);
    EXPECT_EQ(g_gameConfig.GetVantrelCrewParam(), 80);
    EXPECT_EQ(g_gameConfig.GetMaxPingVolume(), 70);
}
