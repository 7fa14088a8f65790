// GameConfig: the settings a multiplayer session can override, as the stations see them.
#include "Velmora/shell/ConfigFile.h"

// Decides what a setting is worth at this moment and whether the player may change it. A session's
// value wins where its override bit is set, then training switches the crews off, and otherwise
// the player's own value in g_config counts. Each overridable setting is one table row, and the
// accessors pass their row to Get, CanSet or Set, so reading and changing follow the same rules.
// Session and training are asked for on each call through two installed queries; until
// SetGameConfigQueries supplies them, neither applies.
GameConfig g_gameConfig;

namespace {

SessionExistsQuery s_sessionExists = nullptr;
PlayerGameModeQuery s_playerGameMode = nullptr;

// The rows point into g_config rather than copy from it, so a reloaded configuration shows at
// once.
struct Overridable {
    bool* setting;
    uint32_t bit;
    bool* sessionValue;
    bool crew; // crew switches are off in training
};

bool SessionOverrides(uint32_t bit)
{
    return s_sessionExists && s_sessionExists() && (g_config.MP_OverrideFlags & bit);
}

bool InTraining()
{
    // Starts at a value other than 0, so a query that succeeds without filling it in does not pass
    // for training.
    int32_t mode = -1;
    return s_playerGameMode && s_playerGameMode(&mode) && mode == 0;
}

bool Get(const Overridable& o)
{
    if (SessionOverrides(o.bit))
        return *o.sessionValue;
    // Comes after the session check, so a crew switch the session sets keeps the session's value
    // even in training.
    if (o.crew && InTraining())
        return false;
    return *o.setting;
}

bool CanSet(const Overridable& o)
{
    if (SessionOverrides(o.bit))
        return false;
    return !(o.crew && InTraining());
}

void Set(const Overridable& o, bool on)
{
    // A refused change is dropped silently, with neither memory nor file touched; callers that
    // need to know ask CanSet first.
    if (!CanSet(o))
        return;
    *o.setting = on;
    // Saves the whole configuration on every accepted change. The result is not used, so the new
    // value holds in memory even when the file cannot be written.
    WriteConfigFile();
}

const Overridable kRadarCrew{&g_config.RadarCrewOn, kOverrideRadarCrew, &g_config.MP_RadarAutoCrew, true};
const Overridable kSonarCrew{&g_config.SonarCrewOn, kOverrideSonarCrew, &g_config.MP_SonarAutoCrew, true};
const Overridable kVantrelCrew{&g_config.VantrelCrewOn, kOverrideVantrelCrew, &g_config.MP_VantrelAutoCrew, true};
const Overridable kFireControlCrew{&g_config.FireControlCrewOn, kOverrideFireControlCrew, &g_config.MP_FCAutoCrew, true};
// From here on the last field is false: training does not affect these settings, only a session
// can.
const Overridable kShowTruth{&g_config.ShowTruth, kOverrideShowTruth, &g_config.MP_ShowTruth, false};
const Overridable kQuickLaunch{&g_config.QuickLaunch, kOverrideQuickLaunch, &g_config.MP_FCQuickLaunch, false};
const Overridable kShowTheDead{&g_config.ShowTheDead, kOverrideShowTheDead, &g_config.MP_ShowDeadGuys, false};
const Overridable kShowAllied{&g_config.ShowAllied, kOverrideShowAllied, &g_config.MP_ShowLinkData, false};
const Overridable kDisable3D{&g_config.Disable3D, kOverrideDisable3D, &g_config.MP_Disable3D, false};

} // namespace

void SetGameConfigQueries(SessionExistsQuery session, PlayerGameModeQuery gameMode)
{
    s_sessionExists = session;
    s_playerGameMode = gameMode;
}

int32_t PlayerGameMode()
{
    // The query may write here and still return false, so its mode counts only on success;
    // otherwise the answer is 1.
    int32_t mode = 1;
    if (!s_playerGameMode || !s_playerGameMode(&mode))
        return 1;
    return mode;
}

bool GameConfig::GetRadarCrewOn() { return Get(kRadarCrew); }
bool GameConfig::GetSonarCrewOn() { return Get(kSonarCrew); }
bool GameConfig::GetVantrelCrewOn() { return Get(kVantrelCrew); }
bool GameConfig::GetFireControlCrewOn() { return Get(kFireControlCrew); }
bool GameConfig::GetShowTruth() { return Get(kShowTruth); }
bool GameConfig::GetQuickLaunch() { return Get(kQuickLaunch); }
bool GameConfig::GetShowTheDead() { return Get(kShowTheDead); }
bool GameConfig::GetShowAllied() { return Get(kShowAllied); }
bool GameConfig::GetDisable3D() { return Get(kDisable3D); }
// These numbers have no override row and come straight from the configuration, in a session and in
// training alike.
int32_t GameConfig::GetRadarCrewParam() { return g_config.RadarCrewParam; }
int32_t GameConfig::GetSonarCrewParam() { return g_config.SonarCrewParam; }
int32_t GameConfig::GetVantrelCrewParam() { return g_config.VantrelCrewParam; }
int32_t GameConfig::GetFireControlCrewParam() { return g_config.FireControlCrewParam; }
int32_t GameConfig::GetMaxPingVolume() { return g_config.MaxPingVolume; }
bool GameConfig::CanSetRadarCrewOn() { return CanSet(kRadarCrew); }
bool GameConfig::CanSetSonarCrewOn() { return CanSet(kSonarCrew); }
bool GameConfig::CanSetVantrelCrewOn() { return CanSet(kVantrelCrew); }
bool GameConfig::CanSetFireControlCrewOn() { return CanSet(kFireControlCrew); }
bool GameConfig::CanSetShowTruth() { return CanSet(kShowTruth); }
bool GameConfig::CanSetQuickLaunch() { return CanSet(kQuickLaunch); }
bool GameConfig::CanSetShowTheDead() { return CanSet(kShowTheDead); }
bool GameConfig::CanSetShowAllied() { return CanSet(kShowAllied); }
bool GameConfig::CanSetDisable3D() { return CanSet(kDisable3D); }
void GameConfig::SetRadarCrewOn(bool on) { Set(kRadarCrew, on); }
void GameConfig::SetSonarCrewOn(bool on) { Set(kSonarCrew, on); }
void GameConfig::SetVantrelCrewOn(bool on) { Set(kVantrelCrew, on); }
void GameConfig::SetFireControlCrewOn(bool on) { Set(kFireControlCrew, on); }
void GameConfig::SetShowTruth(bool on) { Set(kShowTruth, on); }
void GameConfig::SetQuickLaunch(bool on) { Set(kQuickLaunch, on); }
void GameConfig::SetShowTheDead(bool on) { Set(kShowTheDead, on); }
void GameConfig::SetShowAllied(bool on) { Set(kShowAllied, on); }
void GameConfig::SetDisable3D(bool on) { Set(kDisable3D, on); }
