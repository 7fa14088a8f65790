// Fixtures of the fire-control model for its tests and the fcmodel tool: a small trusted loadout
// stream, a fake own ship and fake settings, and a platform stepped on a manual clock that
// records what it reports.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

#include "simshared/GameDatabaseRecords.h"
#include "stations/GameObjects.h"
#include "stations/firecontrol/WeaponPlatform.h"

// 18 stations: 0-5 external tubes (weapon 900, or the one given, of its category), 6-13 internal
// tubes (900 or 901 from room 0; 6-9 loaded), 14-15 decoy launchers (902, room 1), 16 SEAL and 17
// DSRV empty.
inline std::vector<uint8_t> SampleLoadoutStream(int16_t externalWeapon = 900, int32_t externalCategory = 2)
{
    // The stations pick one of these lists by index: 0 for the external tubes, 1 for the internal
    // tubes, 2 for the decoy launchers. Entries that name no weapon are set to zeros below.
    std::vector<TypeListRecord> lists(3);
    lists[0].launcher = 1;
    lists[0].entries[0] = {externalWeapon, 1, externalCategory};
    lists[1].launcher = 1;
    lists[1].entries[0] = {900, 1, 2};
    lists[1].entries[1] = {901, 1, 2};
    lists[2].launcher = 6;
    lists[2].entries[0] = {902, 1, 1};
    for (TypeListRecord& l : lists)
        for (TypeListEntry& e : l.entries)
            if (e.weapon == 0)
                e = {0, 0, 0};
    std::vector<StationRecord> stations(18);
    for (int i = 0; i < 18; ++i) {
        StationRecord& s = stations[i];
        s.typeList = i < 6 ? 0 : i < 14 ? 1 : i < 16 ? 2 : -1;
        // Entry 0 is loaded in stations 0-9, 14 and 15. Tubes 10-13 start empty, which leaves
        // internal tubes free for loading tests, and -1 also marks the empty SEAL and DSRV
        // stations.
        s.loadedEntry = (i < 10 || i == 14 || i == 15) ? 0 : -1;
        // Only internal tubes and decoy launchers have a room; the external tubes get -1 like the
        // last two stations.
        s.room = i >= 6 && i < 14 ? 0 : i < 16 && i >= 14 ? 1 : -1;
        // Each station gets its own x offset, so a position can be traced back to its station.
        s.x = static_cast<float>(i);
        if (s.typeList >= 0)
            for (int k = 0; k < kWeaponTypesPerStation; ++k) {
                // The category has to match the type list's entry, and it is set before the
                // default presets are filled in.
                s.types[k].SetCategory(lists[s.typeList].entries[k].category);
                WeaponInventory::SetDefaultPresets(s.types[k]);
            }
    }
    std::vector<RoomRecord> rooms(2);
    rooms[0].id = 40;
    rooms[0].entries[0] = {900, 1, 10};
    rooms[0].entries[1] = {901, 1, 4};
    rooms[1].id = 25;
    rooms[1].entries[0] = {902, 1, 8};
    for (RoomRecord& r : rooms)
        for (RoomEntry& e : r.entries)
            if (e.weapon == 0)
                e = {0, 0, 0};
    std::vector<StockRecord> stock = {{900, 20, 25}, {901, 10, 12}, {902, 16, 18}};
    return FormatInventoryStream(stations, lists, rooms, stock);
}

// A database that knows the weapon numbers 900-999 (entity records only) and nothing else.
class WeaponNumbersDatabase final : public GameDatabaseInterface {
public:
    WeaponNumbersDatabase()
    {
        // Record i carries number 900 + i, the relation FindEntity relies on; change both
        // together.
        for (int16_t n = 900; n < 1000; ++n) {
            EntityRecord e{};
            e.recordNumber = n;
            m_entities.push_back(e);
        }
    }
    // Answers 0 for entities too, so code that loops up to Count sees none of them; they are
    // reached through FindEntity and Entity.
    int32_t Count(int32_t) const override { return 0; }
    const Model3DRecord* Model(int32_t) const override { return nullptr; }
    const AirstripRecord* Airstrip(int32_t) const override { return nullptr; }
    const ClassRecord* Class(int32_t) const override { return nullptr; }
    const CountryRecord* Country(int32_t) const override { return nullptr; }
    // An index out of range, including the -1 of a failed FindEntity, gives null.
    const EntityRecord* Entity(int32_t i) const override
    {
        return i >= 0 && i < static_cast<int32_t>(m_entities.size()) ? &m_entities[static_cast<size_t>(i)] : nullptr;
    }
    const ProfileRecord* Profile(int32_t) const override { return nullptr; }
    const ObjectRecord* Object(int32_t) const override { return nullptr; }
    const LauncherRecord* Launcher(int32_t) const override { return nullptr; }
    const MastRecord* Mast(int32_t) const override { return nullptr; }
    const SensorRecord* Sensor(int32_t) const override { return nullptr; }
    const ShipbasedAircraftRecord* ShipbasedAircraft(int32_t) const override { return nullptr; }
    int32_t FindEntity(int32_t number) const override { return number >= 900 && number < 1000 ? number - 900 : -1; }
    int32_t FindObject(int32_t) const override { return -1; }
    int32_t FindLauncher(int32_t) const override { return -1; }
    int32_t FindSensor(int32_t) const override { return -1; }
    int32_t FindClass(int32_t) const override { return -1; }

private:
    std::vector<EntityRecord> m_entities;
};

// Stands in for the own ship and records the noise requests and their cancellations, ignoring
// everything else it is told to do.
class FakeOwnShipForFireControl final : public OwnShipInterface {
public:
    void ApplyDamage(double, int32_t, bool, int32_t) override {}
    void DamageRandomMast() override {}
    void DamageRandomSensor() override {}
    void AgroundEffect(int32_t, int32_t) override {}
    void SelectTowedArray(int32_t) override {}
    void SetCavitating(bool) override {}
    // Ids run 1001, 1002 and so on in request order. They must not be 0, because a tube reads a
    // stored id of 0 as no noise running. The first noise, once cancelled, shows up as 1001 in
    // stopped.
    int32_t RequestLaunch(int32_t kind, int32_t, double, int32_t, int32_t) override
    {
        noises.push_back(kind);
        return static_cast<int32_t>(1000 + noises.size());
    }
    void CancelLaunch(int32_t id) override { stopped.push_back(id); }
    void SendEffect(int32_t, double, double, double, double, int32_t, int32_t, int32_t) override {}
    std::vector<int32_t> noises, stopped;
};

// Plain public fields that a test may change at any time; the getters read them at each call.
class FakeSettingsForFireControl final : public GameSettingsInterface {
public:
    bool quick = false, crew = false, truth = false, canSetCrew = true;
    int32_t crewSkill = 100;
    bool RadarCrewOn() const override { return false; }
    bool SonarCrewOn() const override { return false; }
    bool VantrelCrewOn() const override { return false; }
    bool FireControlCrewOn() const override { return crew; }
    int32_t RadarCrewParam() const override { return 0; }
    int32_t SonarCrewParam() const override { return 0; }
    int32_t VantrelCrewParam() const override { return 0; }
    int32_t FireControlCrewParam() const override { return crewSkill; }
    bool ShowTruth() const override { return truth; }
    bool QuickLaunch() const override { return quick; }
    bool ShowTheDead() const override { return false; }
    bool ShowAllied() const override { return false; }
    bool Disable3D() const override { return false; }
    int32_t MaxPingVolume() const override { return 0; }
    bool CanSetFireControlCrewOn() const override { return canSetCrew; }
    // Sets the flag whatever canSetCrew says; asking first is left to the caller.
    void SetFireControlCrewOn(bool on) override { crew = on; }
};

// A platform over the sample stream on a manual clock, recording events as text lines
// "T STATION KIND OLD NEW" and launches as "T STATION launch WEAPON".
class SteppedPlatform {
public:
    // With builtInLoad the boat has no loadout stream and carries the inventory's built-in load.
    explicit SteppedPlatform(bool quick = false, const GameDatabaseInterface* database = nullptr, const FireControlServices& services = {},
                             bool builtInLoad = false)
        : platform(services)
    {
        settings.quick = quick;
        own.Depth = 60;
        own.Speed = 5;
        // The ship's clock is this object's own field, so changing now moves the game time. The
        // platform also holds pointers to own, settings and this, so a SteppedPlatform must stay
        // where it was built and not be copied.
        own.GameTimeRef = &now;
        platform.SetOwnShip(&own);
        platform.SetConfig(&settings);
        platform.SetDatabase(database);
        platform.SetCallbacks(&Notified, &Launched, this);
        const std::vector<uint8_t> bytes = SampleLoadoutStream();
        MemoryStream stream(bytes.data(), bytes.size());
        platform.LoadWeaponState(builtInLoad ? nullptr : &stream, false);
    }
    // Steps the clock and updates after each step. A time that is not a whole number of steps is
    // overshot: from 0 to 0.6 in steps of 0.25 ends at 0.75. A time not later than now does
    // nothing.
    void StepTo(double until, double step = 0.25)
    {
        // The small margin stops rounding in the repeated additions from causing one step too
        // many.
        while (now + 1e-9 < until) {
            now += step;
            platform.UpdateStations(false);
        }
    }
    // Updates without moving the clock, for changes that should show at the present time.
    void Update() { platform.UpdateStations(false); }
    // The time of the first line that starts with the station and contains the text; -1 if none.
    double FirstTime(int32_t station, const std::string& text) const
    {
        // The space after the number keeps station 1 from matching lines of station 10. The text
        // may stand anywhere in the line, so pass enough of it to be unambiguous, such as
        // "flooding 0 4".
        for (const auto& [t, line] : lines)
            if (line.rfind(std::to_string(station) + " ", 0) == 0 && line.find(text) != std::string::npos)
                return t;
        return -1;
    }
    void AimAt(int32_t station, double north)
    {
        TargetRecord target;
        target.kind = 3;
        std::snprintf(target.name, sizeof target.name, "Target");
        target.y = north;
        target.estimatedRange = north;
        target.value = 1;
        // The station copies the record, so the local one may go out of scope. The station index
        // must exist, since the pointer is used unchecked.
        platform.GetStation(station)->AssignTargetRecord(&target);
    }

    // Declared ahead of own, settings and platform, so it is destroyed after them and their
    // pointers to it stay good.
    double now = 0;
    FakeOwnShipForFireControl own;
    FakeSettingsForFireControl settings;
    WeaponPlatform platform;
    std::vector<std::pair<double, std::string>> lines;

private:
    // Static because the platform takes a plain function pointer; user carries the object.
    static void Notified(void* user, int32_t kind, int32_t oldValue, int32_t newValue, LaunchStation* station)
    {
        auto* self = static_cast<SteppedPlatform*>(user);
        // Indexed by the notification kind, so the order must follow the kNotify values. Station 3
        // going from status 0 to 4 in flooding is recorded as "3 flooding 0 4".
        static const char* const names[] = {"loading", "flooding", "equalizing", "muzzling", "firing", "wire", "reset"};
        self->lines.emplace_back(self->now, std::to_string(station->GetIndex()) + " " + names[kind] + " " + std::to_string(oldValue) + " " +
                                                std::to_string(newValue));
    }
    static bool Launched(void* user, LaunchStation* station)
    {
        auto* self = static_cast<SteppedPlatform*>(user);
        self->lines.emplace_back(self->now, std::to_string(station->GetIndex()) + " launch " + std::to_string(station->GetLoadedWeaponId()));
        // Answers from inside the launch callback, before the station marks itself launched. The
        // key packs the kind above bit 16 and the number below it, and the weapon id is 7000 plus
        // the station index, so station 6 gets 7006.
        self->platform.LaunchAnswered((station->GetKind() << 16) | station->GetNumber(), 7000 + station->GetIndex(), 0);
        return true;
    }
};
