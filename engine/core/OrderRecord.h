// One order or route point of a platform: a point with optional height and speed, or a command
// against an object, possibly with a nested sub-route that it owns.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "Utils/CursorList.h"
#include "simshared/SimObject.h"

class SimPlatform;
class SimWorld;
class SaveStreamInterface;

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
    // A target or guide that goes cancels the order through its owner (user or mission orders by
    // flag bit 0), so no order keeps a pointer to it.
    void OnLinkNotify(SimObject* sender, int senderKind, int reason) override;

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
    double& DwellTime() { return point[2]; } // seconds the platform stays at the point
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
    int32_t number = 0;
    uint16_t pathId = 0; // the planned path that made this point, or that was planned to it; 0 none
    uint32_t flags = 0x180;
    int32_t valueAfterFlags = 0;
    double time = -1.0;
    int32_t partOwnerId = -1;
    int32_t partNumber = -1;

    SimPlatform* owner;
    SimObject* target = nullptr;
    SimObject* guide = nullptr;
    // Targets and guides that are plain values: a sensor name (command 8), a value (9, 10).
    std::string targetText;
    int32_t targetValue = 0;
    bool hasPlainTarget = false;
    int32_t guideValue = 0;
    bool hasPlainGuide = false;
    CursorList<OrderRecord> subRoute{true};

    // Names an object target or guide in a save (-1: none it can name).
    using ObjectRef = int32_t (*)(const SimObject* object);
    // The save record: owner, the 208-byte block, target, guide and sub-route, each closed by
    // the tag. Object targets and guides travel as the reference refOf gives, marker 2 and
    // whether the order was linked with them; without refOf, or one it cannot name, as absent.
    bool Save(SaveStreamInterface& stream, uint16_t tag, ObjectRef refOf = nullptr) const;
    // An object target or guide read back as a reference, for the world to link (-1: none).
    int32_t savedTargetRef = -1, savedGuideRef = -1;
    bool savedTargetLinked = false, savedGuideLinked = false;
    // Reads a record written by Save; the owner is found in the world (none without one). Null
    // when the stream ends early, a tag or count does not fit, or sub-routes nest too deep.
    static OrderRecord* Restore(SaveStreamInterface& stream, uint16_t tag, const SimWorld* world, int depth = 0);
    static constexpr int kMaxNesting = 16;
    static constexpr int32_t kMaxSubOrders = 10000;
    static constexpr size_t kBlockBytes = 208;

private:
    void WriteBlock(std::vector<uint8_t>& out) const;
    bool ReadBlock(const uint8_t* block);
};
