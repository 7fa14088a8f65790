// Writing and checked reading of the ship-control station's saved block.
#include "stations/Drovask/SavedBlock.h"

#include "simshared/motion/MemorySaveStream.h"
#include "stations/Drovask/ShipControl.h"
#include "stations/frame/SavedFields.h"

namespace {

// Used with its negative as bounds that admit any int32 except the smallest one.
constexpr int32_t kAnyInt = 0x7FFFFFFF;

} // namespace

// The order and widths here are the saved format: nine one-byte flags, five doubles and eight
// 32-bit integers make 9 + 40 + 32 = 81 bytes. A change must be made in the reader at the same
// place, and kSavedBlockBytes must follow.
std::vector<uint8_t> WriteShipControlBlock(const ShipControl& c)
{
    SavedFieldWriter w;
    w.Flag(c.routeFollowing);
    w.F64(c.lastAirUpdate);
    w.I32(c.blowStartLevel);
    w.Flag(c.manualRudder);
    w.I32(c.rudderOrder);
    w.Flag(c.emergencyBlow);
    w.Flag(c.ventilate);
    w.Flag(c.charge);
    w.F64(c.crushStress);
    w.Flag(c.ventsOpen);
    w.Flag(c.contact);
    w.F64(c.surfacingEnd);
    w.I32(c.launchRequest);
    w.I32(c.diveStep);
    w.I32(c.surfaceStep);
    w.F64(c.diveStepTime);
    w.F64(c.surfaceStepTime);
    w.I32(c.activeIsStarboard ? 1 : 0);
    w.I32(c.arrayState);
    w.I32(c.arrayCommand);
    w.Flag(c.wasGrounded);
    w.Flag(c.wasUnderIce);
    return w.out;
}

bool ReadShipControlBlock(ShipControl& c, const uint8_t* bytes, size_t size)
{
    // A longer block is accepted and the bytes after the fields are left unread.
    if (!bytes || size < kSavedBlockBytes)
        return false;
    MemorySaveStream stream(bytes, size);
    SavedFieldReader r(stream);
    // Fields are decoded into a scratch object so that a bad one late in the block leaves c as it
    // was.
    ShipControl v;
    v.routeFollowing = r.Flag();
    v.lastAirUpdate = r.Finite();
    v.blowStartLevel = r.I32In(0, 100);
    v.manualRudder = r.Flag();
    v.rudderOrder = r.I32In(-kAnyInt, kAnyInt);
    v.emergencyBlow = r.Flag();
    v.ventilate = r.Flag();
    v.charge = r.Flag();
    v.crushStress = r.Finite();
    v.ventsOpen = r.Flag();
    v.contact = r.Flag();
    v.surfacingEnd = r.Finite();
    v.launchRequest = r.I32In(-kAnyInt, kAnyInt);
    v.diveStep = r.I32In(0, 4);
    v.surfaceStep = r.I32In(0, 5);
    v.diveStepTime = r.Finite();
    v.surfaceStepTime = r.Finite();
    // This side is stored as a 32-bit 0 or 1, unlike the one-byte flags.
    v.activeIsStarboard = r.I32In(0, 1) == 1;
    v.arrayState = r.I32In(kArrayStowed, kArrayDeployed);
    v.arrayCommand = r.I32In(kArrayStop, kArrayDeploy);
    v.wasGrounded = r.Flag();
    v.wasUnderIce = r.Flag();
    if (!r.ok)
        return false;
    // Copied field by field because assigning v whole would also replace the host services and the
    // ship and terrain pointers with the scratch object's nulls.
    c.routeFollowing = v.routeFollowing;
    c.lastAirUpdate = v.lastAirUpdate;
    c.blowStartLevel = v.blowStartLevel;
    c.manualRudder = v.manualRudder;
    c.rudderOrder = v.rudderOrder;
    c.emergencyBlow = v.emergencyBlow;
    c.ventilate = v.ventilate;
    c.charge = v.charge;
    c.crushStress = v.crushStress;
    c.ventsOpen = v.ventsOpen;
    c.contact = v.contact;
    c.surfacingEnd = v.surfacingEnd;
    c.launchRequest = v.launchRequest;
    c.diveStep = v.diveStep;
    c.surfaceStep = v.surfaceStep;
    c.diveStepTime = v.diveStepTime;
    c.surfaceStepTime = v.surfaceStepTime;
    c.activeIsStarboard = v.activeIsStarboard;
    c.arrayState = v.arrayState;
    c.arrayCommand = v.arrayCommand;
    c.wasGrounded = v.wasGrounded;
    c.wasUnderIce = v.wasUnderIce;
    // This flag is not in the block; it records that arrayState now holds a loaded value instead
    // of the default.
    c.arrayStateKnown = true;
    return true;
}
