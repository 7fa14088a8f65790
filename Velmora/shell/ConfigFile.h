// The configuration file "halvorine.ini" in the root folder and the one record of settings that
// every subsystem reads; GameConfig wraps the settings a multiplayer session can override.
#pragma once
#include <cstdint>
#include <string>

struct ConfigRecord {
    // General
    char PlayerName[30];
    int32_t Seed;
    bool SkipMovies;
    // Graphics
    bool MapStretch;
    int32_t ScreenStretchQuality;
    int32_t TerrainAnimWater;
    int32_t ParticleMax;
    int32_t ParticleRate;
    bool LocalLights;
    bool TransparentWater;
    bool WantRain;
    bool WantShadows;
    bool Disable3D;
    bool Want3DClouds;
    int32_t AdapterID;
    int32_t DeviceID;
    int32_t ModeID;
    bool DetailTextures;
    bool Caustics;
    bool EMBM;
    bool WaterParticles;
    // Sound
    bool DisableSoundSupport;
    bool DisableSounds;
    int32_t SoundVolume;
    bool DisableMusic;
    int32_t MusicVolume;
    bool DisableVoice;
    int32_t VoiceVolume;
    bool DisableAmbient;
    int32_t AmbientVolume;
    bool DisableRoomBG;
    bool Disable3DSound;
    bool AllowVoiceRec;
    bool AlwaysOnVoiceRec;
    int32_t MaxPingVolume;
    // AutomatedCrew
    bool RadarCrewOn;
    bool VantrelCrewOn;
    bool SonarCrewOn;
    bool FireControlCrewOn;
    // Companions of the crew switches: not in the file.
    int32_t RadarCrewParam;
    int32_t SonarCrewParam;
    int32_t VantrelCrewParam;
    int32_t FireControlCrewParam;
    // Cheats
    bool QuickLaunch;
    bool QuickAircraftLaunch;
    bool SubComms;
    bool ReplenishStations;
    bool SetEMCON;
    bool SurfAutoEngageAir;
    bool AirAutoEngageAir;
    bool SurfAutoIDAir;
    bool AirFuelHeavy;
    bool EngageDoctrine;
    bool AllowAAMTargeting;
    bool SalvoWarheadMethod;
    bool GuidedWeaponSensorDB;
    char DBKey[32]; // handed unread to the game database
    bool SpeedOrdersPersist;
    bool ShowTheDead;
    int32_t SalvoLimit;
    int32_t FiringAltExcess;
    int32_t MinAirAttackRng;
    int32_t MinHeloAttackRng;
    int32_t RefuelFlowRate;
    int32_t SalvoMissilesPerPointIncrement;
    int32_t SalvoPointIncrement;
    uint32_t MapScrollSpeed; // 16-bit values in the low half
    uint32_t MapZoomLevel;
    bool ShowTruth;
    bool ShowAllied;
    bool EnableTips;
    bool SaveReplay;
    // MultiPlayer
    char GameTitle[80];
    char TeamName[30];
    uint32_t MP_OverrideFlags;
    bool MP_ShowTruth;
    bool MP_FCQuickLaunch;
    bool MP_FCAutoCrew;
    bool MP_SonarAutoCrew;
    bool MP_VantrelAutoCrew;
    bool MP_RadarAutoCrew;
    bool MP_Disable3D;
    bool MP_ShowDeadGuys;
    bool MP_ShowLinkData;
    bool MP_MasterLockout;
    bool GamePasswordRequired;
    char GamePassword[30]; // plain in memory, protected in the file
    bool AllowAllSPs;
    bool TCPDirectQuery;
    char TCPDirectQueryAddress[16];
    char TCPPort[20];
    char AdapterName[240];
    // The web pages the multiplayer screen opens: the matchmaking service, the maker, the
    // reference partner and the product (empty: none).
    char WebMatchmaking[256];
    char WebMaker[256];
    char WebReference[256];
    char WebProduct[256];
    // Commands: the key codes of the four key-binding tables
    char SpecialKeys[256];
    char GeneralKeys[256];
    char MapKeys[256];
    char Keys3D[256];
};

extern ConfigRecord g_config;

// MP_OverrideFlags bits: the setting a session overrides (and its session key).
enum ConfigOverride : uint32_t {
    kOverrideQuickLaunch = 0x01,       // MP_FCQuickLaunch
    kOverrideShowTruth = 0x02,         // MP_ShowTruth
    kOverrideFireControlCrew = 0x04,   // MP_FCAutoCrew
    kOverrideSonarCrew = 0x08,         // MP_SonarAutoCrew
    kOverrideVantrelCrew = 0x10,       // MP_VantrelAutoCrew
    kOverrideRadarCrew = 0x20,         // MP_RadarAutoCrew
    kOverrideDisable3D = 0x40,         // MP_Disable3D
    kOverrideShowTheDead = 0x80,       // MP_ShowDeadGuys
    kOverrideShowAllied = 0x100,       // MP_ShowLinkData
};

enum ConfigKeyType : int32_t {
    kConfigBool = 1,
    kConfigInt = 2,
    kConfigFlags = 3,
    kConfigShort = 4,
    kConfigText = 5,
    kConfigSection = 7,
};

struct ConfigKey {
    const char* name;
    int32_t type;
    void* address;
    int32_t maxLength;        // texts: the array size, terminator included
    const char* defaultValue; // as written in the file; null for zero
};

// The 99 rows (7 sections, 92 keys) in file order, ended by a row without a name.
extern const ConfigKey g_configKeys[];

// "root/halvorine.ini" (the file found without regard to case).
std::string ConfigFilePath();
// Defaults, then the file read over them. A missing file is written with the defaults; a file
// that exists but cannot be read is left alone and never overwritten during this run.
void LoadConfigFile();
// Writes the header and every key through a temporary file and a rename; false when it could
// not (or must not) be written, with the reason in why. Values set for this run only are written
// as they were before.
bool WriteConfigFile(std::string* why = nullptr);
// Appends one row as the file holds it; false for a type it does not know.
bool WriteConfigKey(std::string& out, const ConfigKey& row);
// The key row of that name without regard to case (sections skipped); null when none.
const ConfigKey* FindConfigKey(const char* name, const ConfigKey* table);
// Reads the next token of rest into the row's variable; false when there is no value.
bool ReadConfigValue(const char* rest, const ConfigKey& row);
// Reads configuration lines from memory over the current values (the file's reader).
void ReadConfigText(const std::string& text);

// The token reader of configuration lines.
enum class ConfigToken { Token, EndOfText, None };
ConfigToken NextConfigToken(const char*& cursor, std::string& token);

// Sets a key for this run only (the command line's options): the file keeps its value unless
// something changes the key again before the file is written.
bool OverrideConfigForRun(const char* key, const char* value);
void ClearConfigOverrides();

// What the session-dependent getters ask of the multiplayer layer and the player records.
using SessionExistsQuery = bool (*)();
// False when no player record object exists; otherwise the game mode (0 is training).
using PlayerGameModeQuery = bool (*)(int32_t* gameMode);
void SetGameConfigQueries(SessionExistsQuery session, PlayerGameModeQuery gameMode);
// The game mode of the player record the mission was chosen under; 1 (single mission) without one.
int32_t PlayerGameMode();

class GameConfig {
public:
    virtual ~GameConfig() = default;
    virtual bool GetRadarCrewOn();
    virtual bool GetSonarCrewOn();
    virtual bool GetVantrelCrewOn();
    virtual bool GetFireControlCrewOn();
    virtual bool GetShowTruth();
    virtual bool GetQuickLaunch();
    virtual bool GetShowTheDead();
    virtual bool GetShowAllied();
    virtual bool GetDisable3D();
    virtual int32_t GetRadarCrewParam();
    virtual int32_t GetSonarCrewParam();
    virtual int32_t GetVantrelCrewParam();
    virtual int32_t GetFireControlCrewParam();
    virtual int32_t GetMaxPingVolume();
    virtual bool CanSetRadarCrewOn();
    virtual bool CanSetSonarCrewOn();
    virtual bool CanSetVantrelCrewOn();
    virtual bool CanSetFireControlCrewOn();
    virtual bool CanSetShowTruth();
    virtual bool CanSetQuickLaunch();
    virtual bool CanSetShowTheDead();
    virtual bool CanSetShowAllied();
    virtual bool CanSetDisable3D();
    virtual void SetRadarCrewOn(bool on);
    virtual void SetSonarCrewOn(bool on);
    virtual void SetVantrelCrewOn(bool on);
    virtual void SetFireControlCrewOn(bool on);
    virtual void SetShowTruth(bool on);
    virtual void SetQuickLaunch(bool on);
    virtual void SetShowTheDead(bool on);
    virtual void SetShowAllied(bool on);
    virtual void SetDisable3D(bool on);
};

extern GameConfig g_gameConfig;
