// The fire-control platform's registration with the host and its lookup by the other stations.
#include "stations/firecontrol/PlatformLink.h"

#include <cstdio>

void FillFireControlIds(IDDefinition (&ids)[kFireControlIdCount])
{
    struct Row {
        const char* name;
        int32_t id;
        const char* description;
    };
    // Every slot needs a row: a missing one would be zero-filled, and its null name would reach
    // the "%s" below.
    static const Row kRows[kFireControlIdCount] = {
        {"DLLACTION_FC_GOTOLAUNCHPANEL", kLaunchPanelStation, "Fire Control Launch Panel"},
        {"DLLACTION_FC_GOTOTARGETDISPLAY", kTargetDisplayStation, "Fire Control Target Display"},
        {"DLLACTION_FC_GOTO_CM_LAUNCHPANEL", kCountermeasureStation, "Fire Control Countermeasure Launch Panel"},
        {"DLLACTION_FC_GOTOSTOWREL", kInventoryStation, "Fire Control Inventory"},
    };
    for (int32_t i = 0; i < kFireControlIdCount; ++i) {
        // Clears the whole record first, so fields not set here are zero. snprintf then cuts a
        // text that is too long and still terminates it.
        ids[i] = IDDefinition{};
        std::snprintf(ids[i].name, sizeof ids[i].name, "%s", kRows[i].name);
        ids[i].id = ids[i].value = kRows[i].id;
        std::snprintf(ids[i].description, sizeof ids[i].description, "%s", kRows[i].description);
    }
}

_Action RegisterPlatformAction(WeaponPlatform* platform)
{
    _Action a{};
    a.code = kActionRegisterPlatform;
    a.data = reinterpret_cast<intptr_t>(platform);
    return a;
}

_Action RequestPlatformAction()
{
    _Action a{};
    a.code = kActionRequestPlatform;
    return a;
}

// The code is checked before the data is cast, since other records carry unrelated numbers there.
// The pointer is only meaningful within the process that registered it.
WeaponPlatform* PlatformFromReply(const _Action& reply)
{
    return reply.code == kActionRequestPlatform ? reinterpret_cast<WeaponPlatform*>(reply.data) : nullptr;
}

_Action PlatformGoneAction(int32_t station)
{
    _Action a{};
    a.code = DLLACTION_STATIONMESSAGE;
    a.target = kMessagePlatformGone;
    a.value = station;
    // The data names the sender and the value the receiver; IsPlatformGoneCommand compares the
    // sender, so the two must not be swapped.
    a.data = kTargetDisplayStation;
    return a;
}

bool IsPlatformGoneCommand(intptr_t a, intptr_t b)
{
    return static_cast<int32_t>(a) == HostMessageCommand(kMessagePlatformGone) && b == kTargetDisplayStation;
}

bool BorrowedPlatform::TakeReplies(const _Action* replies, int32_t count)
{
    // A known platform is kept, and the result is false because nothing became known by this call.
    if (m_platform || !replies)
        return false;
    // An unanswered request yields null and is passed over, so an earlier answered one can still
    // supply the platform.
    for (int32_t i = count - 1; i >= 0; --i)
        if (WeaponPlatform* p = PlatformFromReply(replies[i])) {
            m_platform = p;
            return true;
        }
    return false;
}

bool BorrowedPlatform::HandleMessage(intptr_t a, intptr_t b)
{
    if (!IsPlatformGoneCommand(a, b))
        return false;
    // Only the borrowed pointer is dropped; the platform itself belongs to the target display.
    m_platform = nullptr;
    return true;
}
