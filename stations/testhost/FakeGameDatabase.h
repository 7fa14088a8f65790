// A game database for station tests: each table a public vector that the test fills, records by
// index (null outside the table), record numbers found by a walk.
#pragma once
#include <cstdint>
#include <vector>

#include "simshared/GameDatabaseRecords.h"
#include "stations/GameObjects.h"

// Answers the game database interface from memory, so that a test decides which records a station
// sees. Count picks a vector by table id, the accessors go through At, and the finds turn a
// record's number into the index an accessor takes. A failed find gives -1, for which At returns
// null, so the two can be chained without a check between them. Records are not copied: the
// pointers lead into the vectors, so fill a table before handing out pointers, as growth may move
// its records.
struct FakeGameDatabase : GameDatabaseInterface {
    std::vector<Model3DRecord> models;
    std::vector<AirstripRecord> airstrips;
    std::vector<ClassRecord> classes;
    std::vector<CountryRecord> countries;
    std::vector<EntityRecord> entities;
    std::vector<ProfileRecord> profiles;
    std::vector<ObjectRecord> objects;
    std::vector<LauncherRecord> launchers;
    std::vector<MastRecord> masts;
    std::vector<SensorRecord> sensors;
    std::vector<ShipbasedAircraftRecord> aircraft;

    template <typename T>
    static const T* At(const std::vector<T>& table, int32_t i)
    {
        // The sign is tested before the cast, which would turn -1 into a huge index. With 3
        // records, 0 to 2 give a pointer and 3 gives null.
        return i >= 0 && i < static_cast<int32_t>(table.size()) ? &table[static_cast<size_t>(i)] : nullptr;
    }
    // The first match wins if a number occurs twice. The record type must have a recordNumber
    // field.
    template <typename T>
    static int32_t IndexOf(const std::vector<T>& table, int32_t number)
    {
        for (size_t i = 0; i < table.size(); ++i)
            if (table[i].recordNumber == number)
                return static_cast<int32_t>(i);
        return -1;
    }

    int32_t Count(int32_t table) const override
    {
        // The ids run from 300 to 310 in the order the vectors are declared. A new table needs its
        // own case, or it counts as empty.
        switch (table) {
        case 300: return static_cast<int32_t>(models.size());
        case 301: return static_cast<int32_t>(airstrips.size());
        case 302: return static_cast<int32_t>(classes.size());
        case 303: return static_cast<int32_t>(countries.size());
        case 304: return static_cast<int32_t>(entities.size());
        case 305: return static_cast<int32_t>(profiles.size());
        case 306: return static_cast<int32_t>(objects.size());
        case 307: return static_cast<int32_t>(launchers.size());
        case 308: return static_cast<int32_t>(masts.size());
        case 309: return static_cast<int32_t>(sensors.size());
        case 310: return static_cast<int32_t>(aircraft.size());
        default: return 0;
        }
    }
    const Model3DRecord* Model(int32_t i) const override { return At(models, i); }
    const AirstripRecord* Airstrip(int32_t i) const override { return At(airstrips, i); }
    const ClassRecord* Class(int32_t i) const override { return At(classes, i); }
    const CountryRecord* Country(int32_t i) const override { return At(countries, i); }
    const EntityRecord* Entity(int32_t i) const override { return At(entities, i); }
    const ProfileRecord* Profile(int32_t i) const override { return At(profiles, i); }
    const ObjectRecord* Object(int32_t i) const override { return At(objects, i); }
    const LauncherRecord* Launcher(int32_t i) const override { return At(launchers, i); }
    const MastRecord* Mast(int32_t i) const override { return At(masts, i); }
    const SensorRecord* Sensor(int32_t i) const override { return At(sensors, i); }
    const ShipbasedAircraftRecord* ShipbasedAircraft(int32_t i) const override { return At(aircraft, i); }
    int32_t FindEntity(int32_t number) const override { return IndexOf(entities, number); }
    // Objects are matched on recordId and not recordNumber, so IndexOf can't serve them; the
    // result follows the same rule, first match or -1.
    int32_t FindObject(int32_t number) const override
    {
        for (size_t i = 0; i < objects.size(); ++i)
            if (objects[i].recordId == number)
                return static_cast<int32_t>(i);
        return -1;
    }
    int32_t FindLauncher(int32_t number) const override { return IndexOf(launchers, number); }
    int32_t FindSensor(int32_t number) const override { return IndexOf(sensors, number); }
    int32_t FindClass(int32_t number) const override { return IndexOf(classes, number); }
};
