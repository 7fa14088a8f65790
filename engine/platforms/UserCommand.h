// The player's orders to a platform: user orders carried out by the world's user-command tactic
// (priority 225) once per motion step, through the doctrine tactic kinds at user priorities and
// the leg to the order's point.
#pragma once
#include <cstdint>
#include <memory>

#include "engine/platforms/Tactic.h"

class OrderRecord;
class SimEngine;
class SimPlatform;

// User command codes.
enum UserCommandCode : int32_t {
    kUserVid = 1,
    kUserTrack = 2,
    kUserEngage = 3,
    kUserReturnToBase = 4,
    kUserCover = 5,
    kUserScram = 6,
    kUserReturnToStation = 7,
    kUserSensor = 8,
    kUserHoldA = 9,
    kUserHoldB = 10,
    kUserCancel = 14,
    kUserMove = 15,
    kUserTransit = 16,
    kUserRescue = 17,
};

class UserCommandTactic : public Tactic {
public:
    // Order flags of user orders.
    static constexpr uint32_t kCarryEngagement = 0x02;
    static constexpr uint32_t kNoLeg = 0x10;
    static constexpr uint32_t kIdentified = 0x1000;
    static constexpr uint32_t kCyclic = 0x2000;
    static constexpr uint32_t kClosing = 0x8000;
    static constexpr uint32_t kStarted = 0x10000;

    UserCommandTactic();
    // One step of the platform's first user order.
    void Execute(SimPlatform& p, double stepTime);
    // An aircraft at a reached point flies a square loiter box round it.
    void Step(SimPlatform& p, OrderRecord& order);
    // Turns the order into an attack on its target.
    void StartAttack(SimPlatform& p, OrderRecord& order);

    // The sub-tactics, in their order: VID, VID close, attack, stay outside, strike range, air
    // pursuit, surveillance.
    std::unique_ptr<Tactic> vid, vidClose, attack, stayOutside, strikeRange, airPursuit, surveillance;

private:
    enum class Outcome { Continue, Finish };
    Outcome Handle(SimPlatform& p, OrderRecord& o, double stepTime);
    void Finish(SimPlatform& p, OrderRecord& o);
    // The "stay outside" check after a pursuit or closing: when the weapon outranges the
    // contact's reach, or the contact is inside half of it.
    void StayOutsideCheck(SimPlatform& p, class Track& t, double e);
};

// The game's user order for a platform: the command (a code 1-17 or its word), the point when
// given, the contact (the platform's or its side's track of target; -1 none) and the chosen
// weapon (an Entity index; -1 none). False when the platform does not exist or the command
// is unknown.
bool IssueUserOrder(SimEngine& engine, int32_t platformId, int32_t command, bool hasPoint, double x, double y,
                    int32_t targetId, int32_t weaponEntity);
// A user command's code from its word or number; -1 when unknown.
int32_t UserCommandFromWord(const char* word);
