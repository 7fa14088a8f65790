// One order or route point of a platform: a point with optional height and speed, or a command
// against an object, possibly with a nested sub-route that it owns.
#pragma once
#include <cstdint>

#include "Utils/CursorList.h"
#include "simshared/SimObject.h"

class SimPlatform;

class OrderRecord : public SimObject {
public:
    static constexpr int kKind = 3;
    // Flags of an order (further bits belong to route following and user commands).
    static constexpr uint32_t kRelativeToGuide = 0x08;
    static constexpr uint32_t kHeightOrdered = 0x20;
    static constexpr uint32_t kSpeedOrdered = 0x40;
    static constexpr uint32_t kPointOrdered = 0x80;
    static constexpr uint32_t kHeightAsHeight = 0x100;
    static constexpr uint32_t kDead = 0x800;

    explicit OrderRecord(SimPlatform* owner);
    ~OrderRecord() override = default;

    // A copy of every field but the sub-route (which stays empty). The order values and the
    // number are copied too, so a copy never carries stale memory.
    OrderRecord* CopyFrom() const;

    // The point block: fourteen slots; the named ones sit at their places.
    double& Time() { return point[0]; }
    double& X() { return point[6]; }
    double& Y() { return point[7]; }
    double& Z() { return point[8]; }
    double& ArrivalFactor() { return point[10]; }
    double& Speed() { return point[12]; }
    double X() const { return point[6]; }
    double Y() const { return point[7]; }
    double Z() const { return point[8]; }
    double Speed() const { return point[12]; }

    int32_t firstValue = 0;
    int32_t kind = 11;
    int32_t values[2] = {};
    int32_t command = 0;
    double point[14] = {};
    int32_t orderValues[10] = {};
    double dwellTime = 0; // seconds the platform stays at the point (the game's order message)
    int32_t number = 0;
    uint32_t flags = 0x180;
    int32_t valueAfterFlags = 0;
    double time = -1.0;
    int32_t partOwnerId = -1;
    int32_t partNumber = -1;

    SimPlatform* owner;
    SimObject* target = nullptr;
    SimObject* guide = nullptr;
    CursorList<OrderRecord> subRoute{true};
};
