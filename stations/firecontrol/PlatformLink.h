// How the fire-control stations share one WeaponPlatform: the target display owns it and registers
// it with the host (action 14000); the launch panel, countermeasure launch and inventory stations
// ask the host for it (action 14001) and forget it when the target display says it goes (a station
// message 170 whose value is the target display's id). All of them live in one process.
#pragma once
#include <cstdint>

#include "stations/StationPublic.h"

class WeaponPlatform;

// The fire-control stations' ids (their four id definitions carry the same values).
enum : int32_t {
    kTargetDisplayStation = 9090,
    kLaunchPanelStation = 9100,
    kInventoryStation = 9180,
    kCountermeasureStation = 9190,
};
enum : int32_t {
    kActionRegisterPlatform = 14000,
    kActionRequestPlatform = 14001,
    kMessagePlatformGone = 170,
};

// The four id definitions every fire-control station offers (names, values and descriptions).
constexpr int32_t kFireControlIdCount = 4;
void FillFireControlIds(IDDefinition (&ids)[kFireControlIdCount]);

// Action 14000: the host keeps the platform for the stations that ask.
_Action RegisterPlatformAction(WeaponPlatform* platform);
// Action 14001: the host writes the registered platform (or null) into the record's data.
_Action RequestPlatformAction();
// The platform an answered 14001 carries; null for any other record or when none is registered.
WeaponPlatform* PlatformFromReply(const _Action& reply);
// The message the target display sends at exit to a station that borrows its platform.
_Action PlatformGoneAction(int32_t station);
// Command 1's arguments: true for the target display's message that its platform goes.
bool IsPlatformGoneCommand(intptr_t a, intptr_t b);

// A platform borrowed from the target display: asked for with each start (and again while it is
// not known, since the target display may register after this station starts), never freed.
class BorrowedPlatform {
public:
    WeaponPlatform* Get() const { return m_platform; }
    bool Known() const { return m_platform != nullptr; }
    // Walks the replies from the last to the first: the first answered 14001 gives the platform.
    // Returns true when the platform became known by these replies.
    bool TakeReplies(const _Action* replies, int32_t count);
    // Command 1: forgets the platform on the target display's message; true when it was that message.
    bool HandleMessage(intptr_t a, intptr_t b);
    void Forget() { m_platform = nullptr; }

private:
    WeaponPlatform* m_platform = nullptr;
};
