// The one store of the game's static data: countries, classes, airstrips, sensors, profiles,
// masts, launchers, 3D model descriptions, objects, entities and, on demand, ship-based aircraft.
// Reads the table files of the install's Database folder, unscrambles them with the configured
// key, sorts them, turns record-number links into table indices and computes check bytes.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "simshared/GameDatabaseRecords.h"

enum : int32_t {
    kDbErrorCountry = 13001,
    kDbErrorClass = 13002,
    kDbErrorAirstrip = 13003,
    kDbErrorSensor = 13004,
    kDbErrorLauncher = 13005,
    kDbError3D = 13006,
    kDbErrorObject = 13007,
    kDbErrorEntity = 13008,
    kDbErrorShipbasedAircraft = 13009,
    kDbErrorLauncherWeapon = 13014,
    kDbErrorObjectSensor = 13015,
    kDbErrorObjectAirstrip = 13016,
    kDbErrorObjectLauncher = 13017,
    kDbErrorEntityTagName = 13018,
    kDbErrorEntityClass = 13019,
    kDbErrorClassCountry = 13020,
    kDbErrorObjectProfile = 13021,
    kDbErrorProfile = 13022,
    kDbErrorMast = 13023,
    kDbErrorTableTooLarge = 13027, // ours: records past the 16-bit index range are refused
};

// The error callback: code, a number, a text (kind letters, a tag name; may be null), the
// record that holds it, the source and line.
using DatabaseErrorCallback = void (*)(int32_t code, int32_t value, const char* text, int32_t number,
                                       const char* source, int32_t line);

// Prints the lines of an error as the database reports it.
void PrintDatabaseError(std::FILE* stream, int32_t code, int32_t value, const char* text, int32_t number,
                        const char* source, int32_t line);

// The kinds, in load order, then the ship-based aircraft.
enum class DbTable : int32_t { Country, Class, Airstrip, Sensor, Profile, Mast, Launcher, Model3D, Object, Entity, ShipbasedAircraft };
constexpr int kDbTableCount = 11;
// Kind letters of a table ("cd", "bd", ...) and its record size.
const char* DatabaseKindLetters(DbTable kind);
size_t DatabaseRecordSize(DbTable kind);

class GameDatabase {
public:
    static constexpr int32_t kMaxRecords = 32767;
    static constexpr size_t kMaxTableBytes = size_t(64) << 20;
    static constexpr int kCheckModulus = 251;
    static constexpr int kKeyMax = 31;
    // The run of printable characters key texts are made of, and the addend that keeps the text
    // scrambler's sums positive.
    static constexpr char kKeyRunFirst = '0';
    static constexpr int kKeyRunLength = 'z' - '0' + 1;
    static constexpr int kTextAddend = 33075;
    static const char* const kDefaultBuiltInKey; // 14 characters of the run

    GameDatabase();
    ~GameDatabase() = default;
    GameDatabase(const GameDatabase&) = delete;
    GameDatabase& operator=(const GameDatabase&) = delete;

    void SetLanguage(int32_t index); // 1..5, anything else 1
    int32_t GetLanguage() const { return m_language; }
    char GetLanguageLetter() const;
    const char* GetDataFolder() const { return m_folderSet ? m_folder.c_str() : nullptr; }

    // Loads every table from <folder>/Database (./Database without one); false when a kind has no
    // readable file (each is reported), and at once after a successful load. The Object table is
    // made ready for the engine (NormalizeForEngine) after the check bytes.
    bool Load(const char* folder);
    bool OpenShipbasedAircraft();
    void CloseShipbasedAircraft();
    bool IsShipbasedAircraftOpen() const { return m_shipbasedOpen; }

    // The configured key text, scrambled with the built-in key. A key whose length character is
    // outside the run or names more than 31 characters is refused: no key, false.
    bool SetKey(const char* configured);
    // The built-in key is a setting; the default serves when none is given.
    void SetBuiltInKey(const char* key) { m_builtInKey = key && *key ? key : kDefaultBuiltInKey; }
    const char* GetKey() const { return m_key.empty() ? nullptr : m_key.c_str(); }
    // The keyed byte scrambler: mode 0 the table files, mode 1 the key text. Answers length.
    static int32_t Scramble(uint8_t* buffer, int32_t length, const char* key, int32_t mode);

    void SetErrorCallback(DatabaseErrorCallback callback) { m_callback = callback; }
    void ReportError(int32_t code, int32_t value, const char* text, int32_t number, const char* source, int32_t line) const;

    // Check bytes: Object, Sensor, Launcher, Airstrip, Class, Entity, Country, Profile, Mast, overall.
    void GetCheckBytes(uint8_t out[10]) const;
    uint8_t GetObjectCheckByte() { return CachedCheckByte(0, DbTable::Object); }
    uint8_t GetSensorCheckByte() { return CachedCheckByte(1, DbTable::Sensor); }
    uint8_t GetLauncherCheckByte() { return CachedCheckByte(2, DbTable::Launcher); }
    uint8_t GetAirstripCheckByte() { return CachedCheckByte(3, DbTable::Airstrip); }
    uint8_t GetClassCheckByte() { return CachedCheckByte(4, DbTable::Class); }
    uint8_t GetEntityCheckByte() { return CachedCheckByte(5, DbTable::Entity); }
    uint8_t GetCountryCheckByte() { return CachedCheckByte(6, DbTable::Country); }
    uint8_t GetProfileCheckByte() { return CachedCheckByte(7, DbTable::Profile); }
    uint8_t GetMastCheckByte() { return CachedCheckByte(8, DbTable::Mast); }
    uint8_t GetDatabaseCheckByte();
    static uint8_t ComputeCheckByte(const uint8_t* buffer, int64_t length);

    int32_t GetObjectCount() const { return Count(m_objects); }
    int32_t GetLauncherCount() const { return Count(m_launchers); }
    int32_t GetSensorCount() const { return Count(m_sensors); }
    int32_t GetAirstripCount() const { return Count(m_airstrips); }
    int32_t Get3DCount() const { return Count(m_models); }
    int32_t GetCountryCount() const { return Count(m_countries); }
    int32_t GetClassCount() const { return Count(m_classes); }
    int32_t GetEntityCount() const { return Count(m_entities); }
    int32_t GetShipbasedAircraftCount() const { return Count(m_shipbased); }
    int32_t GetProfileCount() const { return Count(m_profiles); }
    int32_t GetMastCount() const { return Count(m_masts); }

    const ObjectRecord* GetObjectTable() const { return Table(m_objects); }
    const LauncherRecord* GetLauncherTable() const { return Table(m_launchers); }
    const SensorRecord* GetSensorTable() const { return Table(m_sensors); }
    const AirstripRecord* GetAirstripTable() const { return Table(m_airstrips); }
    const Model3DRecord* Get3DTable() const { return Table(m_models); }
    const CountryRecord* GetCountryTable() const { return Table(m_countries); }
    const ClassRecord* GetClassTable() const { return Table(m_classes); }
    const EntityRecord* GetEntityTable() const { return Table(m_entities); }
    const ProfileRecord* GetProfileTable() const { return Table(m_profiles); }
    const MastRecord* GetMastTable() const { return Table(m_masts); }
    const ShipbasedAircraftRecord* GetShipbasedAircraftTable() const { return Table(m_shipbased); }
    // The link lists of the Profile records (ProfileRecord::firstLink indexes it).
    const std::vector<ProfileLink>& GetProfileLinkTable() const { return m_profileLinks; }
    ProfileLinkRange GetProfileLinks(const ProfileRecord& profile) const { return ProfileLinks(profile, m_profileLinks); }

    // By index, taken as a 16-bit signed number: null outside the table.
    const ObjectRecord* GetObjectRecord(int16_t index) const { return At(m_objects, index); }
    const LauncherRecord* GetLauncherRecord(int16_t index) const { return At(m_launchers, index); }
    const SensorRecord* GetSensorRecord(int16_t index) const { return At(m_sensors, index); }
    const MastRecord* GetMastRecord(int16_t index) const { return At(m_masts, index); }
    const AirstripRecord* GetAirstripRecord(int16_t index) const { return At(m_airstrips, index); }
    const ClassRecord* GetClassRecord(int16_t index) const { return At(m_classes, index); }
    const CountryRecord* GetCountryRecord(int16_t index) const { return At(m_countries, index); }
    const ProfileRecord* GetProfileRecord(int16_t index) const { return At(m_profiles, index); }
    const EntityRecord* GetEntityRecord(int16_t index) const { return At(m_entities, index); }
    const Model3DRecord* Get3DRecord(int16_t index) const { return At(m_models, index); }
    const ShipbasedAircraftRecord* GetShipbasedAircraftRecord(int16_t index) const { return At(m_shipbased, index); }
    // By index, 32-bit.
    const EntityRecord* GetEntityRecordAt(int32_t index) const { return At(m_entities, index); }
    const ObjectRecord* GetObjectRecordAt(int32_t index) const { return At(m_objects, index); }
    const LauncherRecord* GetLauncherRecordAt(int32_t index) const { return At(m_launchers, index); }
    const AirstripRecord* GetAirstripRecordAt(int32_t index) const { return At(m_airstrips, index); }
    const SensorRecord* GetSensorRecordAt(int32_t index) const { return At(m_sensors, index); }

    // Record number by index (0 outside the table); out gets the record on success. The Class,
    // Country and Entity forms clear out first.
    int16_t GetObjectRecordNumber(int32_t index, const ObjectRecord** out = nullptr) const;
    int16_t GetLauncherRecordNumber(int32_t index, const LauncherRecord** out = nullptr) const;
    int16_t GetSensorRecordNumber(int32_t index, const SensorRecord** out = nullptr) const;
    int16_t GetAirstripRecordNumber(int32_t index, const AirstripRecord** out = nullptr) const;
    int16_t GetClassRecordNumber(int32_t index, const ClassRecord** out = nullptr) const;
    int16_t GetCountryRecordNumber(int32_t index, const CountryRecord** out = nullptr) const;
    int16_t GetEntityRecordNumber(int32_t index, const EntityRecord** out = nullptr) const;

    // Index by record number (binary search), -1 when absent.
    int32_t FindCountryIndex(int32_t recordNumber) const;
    int32_t FindClassIndex(int32_t recordNumber) const;
    int32_t FindProfileIndex(int32_t recordNumber) const;
    int32_t FindMastIndex(int32_t recordNumber) const;
    int32_t FindLauncherIndex(int32_t recordNumber) const;
    int32_t FindSensorIndex(int32_t recordNumber) const;
    int32_t FindAirstripIndex(int32_t recordNumber) const;
    int32_t FindObjectIndex(int32_t recordNumber, const ObjectRecord** out = nullptr) const;
    const EntityRecord* FindEntityRecord(int32_t recordNumber) const;
    int32_t FindEntityIndex(int32_t recordNumber, const EntityRecord** out = nullptr) const;
    const EntityRecord* FindEntityOfClass(int32_t classIndex) const;
    const ObjectRecord* GetObjectRecordOfEntity(int32_t entityIndex) const;
    int32_t Find3DIndex(const char* tagName, const Model3DRecord** out = nullptr) const;
    // The last Object record with the tag name (case-insensitive): its index (-1), or its record
    // number (0).
    int32_t FindObjectByName(const char* tagName, const ObjectRecord** out, bool wantIndex) const;
    int32_t FindObjectRecordNumberByName(const char* tagName, const ObjectRecord** out = nullptr) const;
    int32_t FindObjectIndexByName(const char* tagName, const ObjectRecord** out = nullptr) const;
    int32_t FindMastIndexByName(const char* name) const;

private:
    template <typename R>
    static int32_t Count(const std::vector<R>& v) { return static_cast<int32_t>(v.size()); }
    template <typename R>
    static const R* Table(const std::vector<R>& v) { return v.empty() ? nullptr : v.data(); }
    template <typename R>
    static const R* At(const std::vector<R>& v, int32_t index) { return index >= 0 && index < Count(v) ? &v[static_cast<size_t>(index)] : nullptr; }

    // Reads, unscrambles and joins every file of a kind; false when no file was read.
    bool LoadTable(DbTable kind, std::vector<uint8_t>& bytes);
    template <typename R>
    bool LoadRecords(DbTable kind, std::vector<R>& table);
    void ResolveLinks();
    void LinkShipbasedAircraft();
    bool LoadShipbasedAircraftTable();
    uint8_t CachedCheckByte(int slot, DbTable kind);

    DatabaseErrorCallback m_callback = nullptr;
    std::vector<ObjectRecord> m_objects;
    std::vector<SensorRecord> m_sensors;
    std::vector<LauncherRecord> m_launchers;
    std::vector<AirstripRecord> m_airstrips;
    std::vector<Model3DRecord> m_models;
    std::vector<CountryRecord> m_countries;
    std::vector<ClassRecord> m_classes;
    std::vector<EntityRecord> m_entities;
    std::vector<ShipbasedAircraftRecord> m_shipbased;
    std::vector<ProfileRecord> m_profiles;
    std::vector<MastRecord> m_masts;
    std::vector<ProfileLink> m_profileLinks;
    uint8_t m_checkBytes[10];
    uint8_t m_readCheckBytes[kDbTableCount] = {}; // of each table as read, before links
    std::string m_key;
    std::string m_builtInKey;
    bool m_loaded = false;
    std::string m_folder;
    bool m_folderSet = false;
    bool m_shipbasedOpen = false;
    bool m_shipbasedLinked = false;
    int32_t m_language = 1;
};

// The one instance of the game.
GameDatabase* CreateGameDatabase();
void DestroyGameDatabase();
GameDatabase* TheGameDatabase();
