// The game database and the game settings as the stations read them (actions 312 and 250): thin
// read-only views over the game's own objects.
#pragma once
#include "stations/GameObjects.h"

// Two small adapters put the game's database and settings behind the abstract interfaces that
// stations call. Each view holds just a pointer or reference to the game's object, so that object
// must outlive the view. A lookup by record number goes in two steps: a Find method turns the
// number into an index, and the accessor for that table turns the index into a record. The
// settings view also passes crew switches back to the game.
class GameDatabase;
class GameConfig;

class DatabaseView final : public GameDatabaseInterface {
public:
    // A null database reads as empty tables.
    explicit DatabaseView(const GameDatabase* database) : m_db(database) {}
    // The table is named by its action code: the router passes codes 300 to 310 straight in.
    int32_t Count(int32_t table) const override;
    const Model3DRecord* Model(int32_t index) const override;
    const AirstripRecord* Airstrip(int32_t index) const override;
    const ClassRecord* Class(int32_t index) const override;
    const CountryRecord* Country(int32_t index) const override;
    const EntityRecord* Entity(int32_t index) const override;
    const ProfileRecord* Profile(int32_t index) const override;
    const ObjectRecord* Object(int32_t index) const override;
    const LauncherRecord* Launcher(int32_t index) const override;
    const MastRecord* Mast(int32_t index) const override;
    const SensorRecord* Sensor(int32_t index) const override;
    const ShipbasedAircraftRecord* ShipbasedAircraft(int32_t index) const override;
    int32_t FindEntity(int32_t number) const override;
    int32_t FindObject(int32_t number) const override;
    int32_t FindLauncher(int32_t number) const override;
    int32_t FindSensor(int32_t number) const override;
    int32_t FindClass(int32_t number) const override;
    const ProfileLink* ProfileLinksOf(int32_t index, int32_t* count) const override;
    // The records of table 300..310 as one array (null when empty or unknown).
    const void* Records(int32_t table) const;

private:
    const GameDatabase* m_db;
};

class SettingsView final : public GameSettingsInterface {
public:
    // Takes a non-const reference because the switches change the config. A reference cannot be
    // pointed elsewhere later, so the view stays with this config for life.
    explicit SettingsView(GameConfig& config) : m_config(config) {}
    bool RadarCrewOn() const override;
    bool SonarCrewOn() const override;
    bool VantrelCrewOn() const override;
    bool FireControlCrewOn() const override;
    int32_t RadarCrewParam() const override;
    int32_t SonarCrewParam() const override;
    int32_t VantrelCrewParam() const override;
    // Const here although the config's own method is not: constness does not reach through the
    // reference member.
    bool CanSetVantrelCrewOn() const override;
    void SetVantrelCrewOn(bool on) override;
    bool CanSetFireControlCrewOn() const override;
    void SetFireControlCrewOn(bool on) override;
    bool CanSetSonarCrewOn() const override;
    void SetSonarCrewOn(bool on) override;
    bool CanSetRadarCrewOn() const override;
    void SetRadarCrewOn(bool on) override;
    int32_t FireControlCrewParam() const override;
    bool ShowTruth() const override;
    bool QuickLaunch() const override;
    bool ShowTheDead() const override;
    bool ShowAllied() const override;
    bool Disable3D() const override;
    int32_t MaxPingVolume() const override;

private:
    GameConfig& m_config;
};
