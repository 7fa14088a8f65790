// Small game databases built in memory for tests and enginerun: the six tables the engine reads,
// with a few ready-made classes, made consistent as the game makes them before the engine runs.
#pragma once
#include <cstdint>
#include <vector>

#include "engine/BrinemarkPublic.h"
#include "simshared/GameDatabaseRecords.h"

class GameDatabaseBuilder {
public:
    std::vector<ObjectRecord> objects;
    std::vector<EntityRecord> entities;
    std::vector<SensorRecord> sensors;
    std::vector<LauncherRecord> launchers;
    std::vector<AirstripRecord> airstrips;
    std::vector<ProfileRecord> profiles;

    // Each answers the new record's index.
    int16_t AddSensor(const char* name, int32_t kind, int32_t rangeMetres, int16_t sweepSeconds);
    int16_t AddLauncher(const char* name, int16_t weaponEntity, int16_t stores);
    // A whole Launcher record as given; its number is set from its place.
    int16_t AddLauncher(LauncherRecord record);
    int16_t AddAirstrip(uint8_t capabilities);
    int16_t AddProfile(const char* name, const int16_t (&thresholds)[kProfileValueCount]);
    // An Object record with every link empty and plain values for its category and type.
    int16_t AddObject(const char* tagName, int32_t category, int32_t type);
    int16_t AddEntity(const char* name, int16_t objectIndex);

    // Ready-made classes; each answers its Entity index. A class named twice is made twice.
    int16_t AddTorpedo(const char* name = "Torpedo");
    int16_t AddFrigate(const char* name = "Frigate");
    int16_t AddSubmarine(const char* name = "Submarine");
    int16_t AddAircraft(const char* name = "Aircraft");

    // The Object record behind an Entity (null when there is none).
    ObjectRecord* ObjectOf(int16_t entityIndex);

    // The game's fix-ups, then the addresses message of the tables as they are now. The tables
    // must not grow while the engine holds the message.
    MsgDBAddresses Addresses();
};
