// Tactics: a proposed course, speed, height or engagement about one target, with a priority.
// Descriptor tactics belong to the world (or an airstrip) and are re-armed for each platform and
// target; a platform keeps every ordered quantity in a TacticRequest that holds the strongest
// offer until it expires, and copies of the offers in its tactic list.
#pragma once
#include <cstdint>

#include "simshared/SimObject.h"

class SimPlatform;
class SaveStreamInterface;

class Tactic : public SimObject {
public:
    static constexpr int kKind = 4;
    // requestFlags
    static constexpr uint32_t kOffersCourse = 0x01;
    static constexpr uint32_t kAltCourse = 0x02;
    static constexpr uint32_t kOffersSpeed = 0x04;
    static constexpr uint32_t kOffersVertical = 0x08;
    static constexpr uint32_t kClimbAngle = 0x10;
    static constexpr uint32_t kEngagementFlag = 0x20;
    static constexpr uint32_t kNoBlend = 0x40;
    // actions
    static constexpr int32_t kActionNone = 0, kActionSteer = 1, kActionClose = 3, kActionEngage = 4, kActionRecon = 5;

    // The name is the kind's, kept for logs (the record has none).
    Tactic(uint8_t priority, const char* name);
    ~Tactic() override = default;

    // A plain copy with every field, the id included, linked to the same target.
    Tactic* CopyFrom() const;
    virtual void Activate(SimPlatform* platform, SimObject* target, int32_t blend);
    // Hands the offer to the platform when something is offered.
    virtual void Complete(SimPlatform& platform);
    void OnLinkNotify(SimObject* sender, int senderKind, int reason) override;
    // The priority falls with the square of the range's share of maxRange; 0 at maxRange or beyond.
    void ScaleByRange(SimPlatform& platform, SimPlatform& target, double maxRange);
    // The same for a range already measured (to a track's estimate).
    void ScaleByDistance(double range, double maxRange);

    // The 56-byte block, the tag, the target's save id (or -1), the tag.
    bool Save(SaveStreamInterface& stream, uint16_t tag, int32_t targetSaveId) const;
    // Reads what Save wrote into this tactic; on a short stream nothing is changed. The target's
    // save id comes back (-1: none) for the caller to resolve.
    bool Restore(SaveStreamInterface& stream, uint16_t tag, int32_t* targetSaveId);

    const char* Name() const { return m_name; }
    // A restored tactic's target, linked as Activate links it.
    void RestoreTarget(SimObject* t) { SetTarget(t, true); }

    uint8_t priority;
    uint8_t activePriority = 0;
    uint32_t requestFlags = 0;
    int32_t action = 0;
    int32_t blend = 0;
    int32_t ownerGroup = 0;
    int32_t group = 9;
    uint16_t uniqueId;
    int32_t courseValue = 0;
    uint16_t speedValue = 0;
    double holdTime = 11.0;
    int32_t verticalValue = 0;
    SimObject* target = nullptr;

    // The counter every construction takes its id from (saved with the world).
    static uint16_t IdCounter();
    static void SetIdCounter(uint16_t value);

protected:
    void SetTarget(SimObject* t, bool force);

private:
    Tactic(uint8_t priority, const char* name, uint16_t id);
    const char* m_name;
};

// The doctrine words' tactic: commanded offers (group 8), a course first corrected for the
// platform's planned path.
class DoctrineCommandTactic : public Tactic {
public:
    DoctrineCommandTactic() : Tactic(250, "ExecuteDoctrineCommand") {}
    void Activate(SimPlatform* platform, SimObject* target, int32_t blend) override;
    void Complete(SimPlatform& platform) override;
};

// One ordered quantity of a platform and the offer that holds it.
struct TacticRequest {
    uint8_t blending = 0; // the motion step blends the course request (blendedCourseRequest only)
    uint8_t noBlend = 0;
    int32_t value = 0;
    int32_t priority = 0;
    int32_t tacticId = -1;
    double expiry = -1.0;
    SimObject* target = nullptr;

    void Reset();
    // True when the tactic took the request at the world time now.
    bool Offer(int32_t offered, const Tactic& tactic, double now);
    // Holds a priority that has not expired at t (an expiry of 0 never expires).
    bool HeldAt(double t) const { return priority != 0 && (expiry == 0.0 || expiry > t); }
};

// The order helpers of the doctrine words: a course, a speed (knots) or a height (metres) offered
// through the world's doctrine command with the platform's doctrine priority and hold time.
// The world's doctrine command armed for an order of the platform (steering, its priority and hold).
Tactic& ArmDoctrineCommandFor(SimPlatform& platform, SimObject* target);
void DoctrineOrderCourse(SimPlatform& platform, SimObject* target, double course);
void DoctrineOrderSpeed(SimPlatform& platform, SimObject* target, double speed);
void DoctrineOrderAltitude(SimPlatform& platform, SimObject* target, double height);
