// Tactics, their offer to a platform and the arbitration of its requests.
#include "engine/platforms/Tactic.h"

#include "engine/core/EngineUtilities.h"
#include "engine/core/SimEngine.h"
#include "engine/platforms/PlatformMotion.h"
#include "engine/platforms/SimPlatform.h"
#include "engine/platforms/Track.h"
#include "platform/ByteIO.h"
#include "platform/NumericCast.h"
#include "simshared/EngineServices.h"
#include "simshared/RecordWriter.h"

namespace {
// Tactics are proposals that get armed, filled and offered: Activate resets the descriptor, the
// caller sets values and the matching request flags, and Complete passes it to the platform's
// OfferTactic. TacticRequest::Offer decides whether an offer replaces, blends with or loses to the
// one that holds a quantity. The doctrine order helpers all use the world's one doctrine command,
// so each arms it, fills in one quantity and completes it before the next order can re-arm it.
// Save and Restore must agree on the record field by field. All new tactics draw their ids from
// the one counter below.
uint16_t g_idCounter = 0; // engine thread only

// Must equal the bytes Save writes before the first tag: 24 up to the group, 8 for the id and
// course, 8 for the speed and its padding, 8 for the hold time, 8 for the vertical value and its
// padding.
constexpr size_t kBlockBytes = 56;

// The kind check has to come before each cast. A null target or an object of another kind gives
// group 8.
int32_t TargetGroupOf(SimObject* target)
{
    if (!target)
        return 8;
    if (target->Kind() == SimPlatform::kKind)
        return PlatformTypeGroup(static_cast<SimPlatform*>(target)->Category());
    if (target->Kind() == Track::kKind)
        return PlatformTypeGroup(static_cast<Track*>(target)->category);
    return 8;
}
} // namespace

uint16_t Tactic::IdCounter()
{
    return g_idCounter;
}

void Tactic::SetIdCounter(uint16_t value)
{
    g_idCounter = value;
}

// The counter is raised before use, so after SetIdCounter(41) the next tactic gets 42. It is 16
// bits wide and goes from 65535 back to 0.
Tactic::Tactic(uint8_t p, const char* name) : Tactic(p, name, ++g_idCounter) {}

// Only the pointer to the name is kept, so the text must outlive the tactic and its copies.
Tactic::Tactic(uint8_t p, const char* name, uint16_t id) : priority(p), uniqueId(id), m_name(name ? name : "")
{
    m_kind = kKind;
}

void Tactic::SetTarget(SimObject* t, bool force)
{
    target = t;
    if (t)
        Link(t, force ? 1 : 0);
}

// The caller receives a heap object. It is a plain Tactic even when made from a
// DoctrineCommandTactic, so that class's overrides do not run on the copy.
Tactic* Tactic::CopyFrom() const
{
    auto* copy = new Tactic(priority, m_name, uniqueId); // a copy takes no new id
    copy->activePriority = activePriority;
    copy->requestFlags = requestFlags;
    copy->action = action;
    copy->blend = blend;
    copy->ownerGroup = ownerGroup;
    copy->group = group;
    copy->uniqueId = uniqueId;
    copy->courseValue = courseValue;
    copy->speedValue = speedValue;
    copy->holdTime = holdTime;
    copy->verticalValue = verticalValue;
    copy->SetTarget(target, false);
    return copy;
}

// Course, speed and vertical values keep what the last use left in them; clearing the flags is
// what marks them as not offered. Fill in values, flags and group only after this call.
void Tactic::Activate(SimPlatform*, SimObject* t, int32_t b)
{
    activePriority = priority;
    action = kActionNone;
    requestFlags = 0;
    SetTarget(t, true);
    holdTime = 11.0;
    blend = b;
    ownerGroup = 0;
    group = TargetGroupOf(t);
}

// An active priority of 0 means the evaluation had nothing to offer. The owner group is set first
// so that the platform sees it in the offer.
void Tactic::Complete(SimPlatform& platform)
{
    if (activePriority == 0)
        return;
    ownerGroup = platform.targetGroup;
    platform.OfferTactic(*this);
}

// Only the loss of the present target counts; a notice from an earlier one leaves the tactic
// alone. Clearing the pointer keeps it from dangling.
void Tactic::OnLinkNotify(SimObject* sender, int senderKind, int reason)
{
    SimObject::OnLinkNotify(sender, senderKind, reason);
    if (reason == kReasonDestroyed && sender == target) {
        action = kActionNone;
        target = nullptr;
    }
}

void Tactic::ScaleByRange(SimPlatform& platform, SimPlatform& other, double maxRange)
{
    ScaleByDistance(RangeBetween(platform, other), maxRange);
}

void Tactic::ScaleByDistance(double r, double maxRange)
{
    // Written as a negated comparison so that a NaN range also ends with priority 0.
    if (!(r < maxRange) || maxRange <= 0) {
        activePriority = 0;
        return;
    }
    const double f = (maxRange - r) / maxRange;
    // With priority 100 at half of maxRange this is 0.25 * 100 + 1 = 26. The added 1 keeps an
    // offer inside the range from dropping to 0, which would mean no offer; priority 255 at range
    // 0 gives 256 and is capped.
    const double scaled = f * f * activePriority + 1.0;
    activePriority = static_cast<uint8_t>(scaled > 255 ? 255 : static_cast<int>(scaled));
}

// The record is 64 bytes without a target and 68 with one, since the id is written only after a
// marker of 1.
bool Tactic::Save(SaveStreamInterface& stream, uint16_t tag, int32_t targetSaveId) const
{
    RecordWriter out(stream);
    out.U8(priority);
    out.U8(activePriority);
    out.Zeros(2);
    out.U32(requestFlags);
    out.I32(action);
    out.I32(blend);
    out.I32(ownerGroup);
    out.I32(group);
    out.U16(uniqueId);
    out.Zeros(2);
    out.I32(courseValue);
    out.U16(speedValue);
    out.Zeros(6);
    out.F64(holdTime);
    out.I32(verticalValue);
    out.Zeros(4);
    out.U16(tag);
    // Platforms have ids of 0 or more, tracks -2 - key: only -1 is none.
    if (target && targetSaveId != -1) {
        out.I32(1);
        out.I32(targetSaveId);
    } else {
        out.I32(-1);
    }
    out.U16(tag);
    return out.Flush();
}

bool Tactic::Restore(SaveStreamInterface& stream, uint16_t, int32_t* targetSaveId)
{
    // Block, first tag and marker are present in both forms of the record; the marker then tells
    // how many bytes are left to read.
    uint8_t block[kBlockBytes + 2 + 4];
    if (stream.Read(block, sizeof block) != 1)
        return false;
    platform::ByteReader in(block, sizeof block);
    in.Skip(kBlockBytes + 2); // the tag is not checked
    const int32_t marker = in.I32();
    int32_t id = -1;
    uint8_t tail[4 + 2];
    if (marker == 1) {
        if (stream.Read(tail, sizeof tail) != 1)
            return false;
        platform::ByteReader rest(tail, sizeof tail);
        id = rest.I32();
    } else if (stream.Read(tail, 2) != 1) {
        return false;
    }
    // The whole record is there: only now is the tactic changed.
    in.Seek(0);
    priority = in.U8();
    activePriority = in.U8();
    in.Skip(2);
    requestFlags = in.U32();
    action = in.I32();
    blend = in.I32();
    ownerGroup = in.I32();
    group = in.I32();
    uniqueId = in.U16();
    in.Skip(2);
    courseValue = in.I32();
    speedValue = in.U16();
    in.Skip(6);
    holdTime = in.F64();
    verticalValue = in.I32();
    // The saved id cannot be turned into a pointer here. The caller resolves it and calls
    // RestoreTarget, which also sets up the link.
    target = nullptr;
    if (targetSaveId)
        *targetSaveId = id;
    return true;
}

// The base call derives the group from the target, so 8 must be set after it.
void DoctrineCommandTactic::Activate(SimPlatform* platform, SimObject* t, int32_t b)
{
    Tactic::Activate(platform, t, b);
    group = 8;
}

// The course must be corrected before the base call, which makes the offer. Orders of speed or
// height alone skip the correction.
void DoctrineCommandTactic::Complete(SimPlatform& platform)
{
    // A ship or submarine bends the course away from the ground ahead.
    if (action == kActionSteer && (requestFlags & kOffersCourse))
        courseValue = static_cast<int16_t>(static_cast<int32_t>(platform.ClearCourse(courseValue)));
    Tactic::Complete(platform);
}

// An expiry of -1 lies before any world time from 0 on, so the next offer is accepted whatever its
// priority.
void TacticRequest::Reset()
{
    priority = 0;
    tacticId = -1;
    expiry = -1.0;
    target = nullptr;
}

bool TacticRequest::Offer(int32_t offered, const Tactic& tactic, double now)
{
    const int32_t a = tactic.activePriority;
    const bool sameHolder = tacticId == tactic.uniqueId && target == tactic.target;
    // On equal priority the holder stays. The same tactic about the same target may renew its
    // request even with a lower priority, and an expired holder gives way to anyone.
    if (a <= priority && !sameHolder) {
        if (expiry == 0.0 || !(now > expiry))
            return false;
    }
    if (tactic.blend) {
        // A mean weighted by priority: value 90 held at 100 and an offer of 180 at 50 give (9000 +
        // 9000) / 150 = 120, and the priority stays 100. The 64-bit products cannot overflow, and
        // a total of 0 is kept out of the division.
        const int64_t total = int64_t{priority} + a;
        value = total == 0 ? offered : static_cast<int32_t>((int64_t{offered} * a + int64_t{value} * priority) / total);
        priority = priority > a ? priority : a;
    } else {
        value = offered;
        priority = a;
    }
    noBlend = (tactic.requestFlags & Tactic::kNoBlend) ? 1 : 0;
    tacticId = tactic.uniqueId;
    target = tactic.target;
    // A hold time of 0 is stored as expiry 0, which never runs out; a hold of 11 taken at time 100
    // lasts until 111.
    expiry = tactic.holdTime != 0.0 ? now + tactic.holdTime : 0.0;
    return true;
}

// Priority and hold time are replaced after Activate, which would otherwise reset them to 250 and
// 11. The result is the shared command, so complete it before arming again.
Tactic& ArmDoctrineCommandFor(SimPlatform& p, SimObject* target)
{
    Tactic& t = p.engine.World().DoctrineCommand();
    t.Activate(&p, target, 0);
    t.activePriority = p.doctrinePriority;
    t.holdTime = p.doctrineHoldTime;
    t.action = Tactic::kActionSteer;
    return t;
}

void DoctrineOrderCourse(SimPlatform& p, SimObject* target, double course)
{
    Tactic& t = ArmDoctrineCommandFor(p, target);
    t.courseValue = static_cast<int32_t>(platform::ToInt32(course) & 0xFFFF);
    t.requestFlags |= Tactic::kOffersCourse;
    t.Complete(p);
}

void DoctrineOrderSpeed(SimPlatform& p, SimObject* target, double speed)
{
    Tactic& t = ArmDoctrineCommandFor(p, target);
    t.speedValue = static_cast<uint16_t>(platform::ToInt32(speed + 0.5));
    t.requestFlags |= Tactic::kOffersSpeed;
    t.Complete(p);
}

// With the climb angle flag off, the vertical value stands for a height and not an angle.
void DoctrineOrderAltitude(SimPlatform& p, SimObject* target, double height)
{
    Tactic& t = ArmDoctrineCommandFor(p, target);
    t.verticalValue = platform::ToInt32(height);
    t.requestFlags = (t.requestFlags | Tactic::kOffersVertical) & ~Tactic::kClimbAngle;
    t.Complete(p);
}
