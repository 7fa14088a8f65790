// Order records: construction and copies.
#include "engine/core/OrderRecord.h"

#include <cstring>
#include <memory>
#include <vector>

#include "engine/core/SimWorld.h"
#include "engine/platforms/Formation.h"
#include "engine/platforms/SimPlatform.h"
#include "platform/ByteIO.h"
#include "simshared/EngineServices.h"

namespace {

// A plain target or guide is written only when this bit is set in the order's flags, and Restore
// refuses a plain target without it.
constexpr uint32_t kPlainTargetFlag = 0x02;
// Upper limit for a text length read from a stream, checked before memory is set aside for it.
constexpr uint32_t kMaxText = 4096;

bool Write(SaveStreamInterface& s, const std::vector<uint8_t>& bytes)
{
    // The stream answers 1 for success, and any other answer counts as failure.
    return s.Write(bytes.data(), static_cast<uint32_t>(bytes.size())) == 1;
}

// Reads exactly n bytes, or fails.
bool Read(SaveStreamInterface& s, void* out, uint32_t n)
{
    return s.Read(out, n) == 1;
}

bool ReadI32(SaveStreamInterface& s, int32_t& v)
{
    uint8_t b[4];
    if (!Read(s, b, 4))
        return false;
    // Put together low byte first, whatever the machine's own order: 01 02 00 00 reads as 513. The
    // top byte is widened to unsigned before its shift, so a set high bit does not overflow a
    // signed int.
    v = static_cast<int32_t>(b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24));
    return true;
}

bool ReadTag(SaveStreamInterface& s, uint16_t tag)
{
    // The tag stands between the parts of an order. Reading something else there means the stream
    // has slipped or is damaged, and the restore stops at that point.
    uint8_t b[2];
    return Read(s, b, 2) && static_cast<uint16_t>(b[0] | (b[1] << 8)) == tag;
}

// An object target or guide: its reference (never -1) and whether the order was linked with it.
bool ReadObjectRef(SaveStreamInterface& s, int32_t& ref, bool& linked)
{
    uint8_t link;
    // A reference of -1 is refused because a missing object is written as the marker -1 with no
    // reference after it. The link byte must be exactly 0 or 1.
    if (!ReadI32(s, ref) || ref == -1 || !Read(s, &link, 1) || link > 1)
        return false;
    linked = link == 1;
    return true;
}

bool PlainTarget(int32_t command)
{
    // Commands whose target may be a plain value: 8 stores a text, 9 and 10 a number. Save and
    // Restore both ask here, so they agree on what follows the marker.
    return command == 8 || command == 9 || command == 10;
}

} // namespace

OrderRecord::OrderRecord(SimPlatform* o) : owner(o)
{
    m_kind = kKind;
    ArrivalFactor() = 8.0;
}

OrderRecord* OrderRecord::CopyFrom() const
{
    // The caller owns the copy. Its sub-route starts empty, as the sub-orders are not copied.
    auto* copy = new OrderRecord(owner);
    copy->flags = flags;
    copy->target = target;
    copy->guide = guide;
    copy->firstValue = firstValue;
    copy->kind = kind;
    copy->values[0] = values[0];
    copy->values[1] = values[1];
    copy->command = command;
    std::memcpy(copy->point, point, sizeof point);
    std::memcpy(copy->orderValues, orderValues, sizeof orderValues);
    copy->targetText = targetText;
    copy->targetValue = targetValue;
    copy->hasPlainTarget = hasPlainTarget;
    copy->guideValue = guideValue;
    copy->hasPlainGuide = hasPlainGuide;
    copy->number = number;
    copy->valueAfterFlags = valueAfterFlags;
    copy->time = time;
    copy->partOwnerId = partOwnerId;
    copy->partNumber = partNumber;
    if ((copy->flags & kRelativeToGuide) && copy->target)
        copy->Link(copy->target);
    return copy;
}

void OrderRecord::OnLinkNotify(SimObject* sender, int senderKind, int reason)
{
    SimObject::OnLinkNotify(sender, senderKind, reason);
    // Only the destruction of the order's own target or guide matters. Other notices end here,
    // after the base class has had them.
    if (reason != kReasonDestroyed || !sender || (sender != target && sender != guide))
        return;
    // The pointers are cleared before the order is cancelled, so nothing done from there on can
    // reach the dying object. Target and guide may be the same object, hence two separate tests.
    if (sender == target)
        target = nullptr;
    if (sender == guide)
        guide = nullptr;
    // Bit 0x1 tells which of the owner's two lists holds the order. An order without an owner is
    // in neither list and is only marked dead.
    if (owner)
        CancelOrder(*owner, (flags & 0x1) ? owner->missionOrders : owner->userOrders, this);
    else
        flags |= kDead;
}

void OrderRecord::WriteBlock(std::vector<uint8_t>& bytes) const
{
    // ReadBlock takes the fields in exactly this order. A field added or moved here has to change
    // there as well, together with kBlockBytes.
    platform::ByteWriter out;
    out.I32(firstValue);
    out.I32(kind);
    out.I32(values[0]);
    out.I32(values[1]);
    out.I32(command);
    // Filler: the five integers before it take 20 bytes, and these four bring the doubles to
    // offset 24, a multiple of eight.
    out.Zeros(4);
    for (double v : point)
        out.F64(v);
    for (int32_t v : orderValues)
        out.I32(v);
    out.I32(number);
    out.U32(flags);
    out.I32(valueAfterFlags);
    out.Zeros(4);
    out.F64(time);
    out.I32(partOwnerId);
    out.I32(partNumber);
    bytes.insert(bytes.end(), out.Bytes().begin(), out.Bytes().end());
}

bool OrderRecord::ReadBlock(const uint8_t* block)
{
    // The caller must supply kBlockBytes readable bytes, as no length is passed in.
    platform::ByteReader in(block, kBlockBytes);
    firstValue = in.I32();
    kind = in.I32();
    values[0] = in.I32();
    values[1] = in.I32();
    command = in.I32();
    in.Skip(4);
    for (double& v : point)
        v = in.F64();
    for (int32_t& v : orderValues)
        v = in.I32();
    number = in.I32();
    flags = in.U32();
    valueAfterFlags = in.I32();
    in.Skip(4);
    time = in.F64();
    partOwnerId = in.I32();
    partNumber = in.I32();
    // Ending exactly at the block's size also catches a field list that no longer adds up to
    // kBlockBytes.
    return in.Ok() && in.Position() == kBlockBytes;
}

bool OrderRecord::Save(SaveStreamInterface& stream, uint16_t tag, ObjectRef refOf) const
{
    // Writes marker 2, the reference and the link state, or nothing at all when it answers false.
    // The caller can then put the marker -1 in the same place.
    auto objectRef = [&](platform::ByteWriter& w, const SimObject* object) {
        const int32_t ref = refOf && object ? refOf(object) : -1;
        if (ref == -1)
            return false;
        w.I32(2);
        w.I32(ref);
        w.U8(IsLinked(object) ? 1 : 0);
        return true;
    };
    platform::ByteWriter out;
    // Marker 1 is followed by the owner's id, while -1 stands alone. Restore reads the id only
    // after a 1.
    if (owner) {
        out.I32(1);
        out.I32(owner->engineId);
    } else {
        out.I32(-1);
    }
    out.I32(kKind);
    std::vector<uint8_t> bytes = out.Bytes();
    WriteBlock(bytes);
    platform::ByteWriter rest;
    rest.U16(tag);
    // Target: a plain one (a sensor name or a value) travels in place, an object by reference.
    if (hasPlainTarget && (flags & kPlainTargetFlag) && PlainTarget(command)) {
        rest.I32(1);
        if (command == 8) {
            // The length counts the closing zero: the text "Bow" is stored as 4, three letters and
            // a zero byte.
            rest.U32(static_cast<uint32_t>(targetText.size() + 1));
            rest.Raw(targetText.data(), targetText.size());
            rest.U8(0);
        } else {
            rest.I32(targetValue);
        }
    } else if (!objectRef(rest, target)) {
        rest.I32(-1);
    }
    rest.U16(tag);
    // A plain guide needs the same flag as a plain target but goes with other commands, 3 and 8.
    // For command 8 both may be plain in one order.
    if (hasPlainGuide && (flags & kPlainTargetFlag) && (command == 3 || command == 8)) {
        rest.I32(1);
        rest.I32(guideValue);
    } else if (!objectRef(rest, guide)) {
        rest.I32(-1);
    }
    rest.U16(tag);
    // Written ahead of the sub-orders, since Restore takes from it how many to read.
    rest.I32(subRoute.Count());
    bytes.insert(bytes.end(), rest.Bytes().begin(), rest.Bytes().end());
    if (!Write(stream, bytes))
        return false;
    // The sub-route walk runs on a list we only read: a copy of its items keeps the cursor as it was.
    std::vector<const OrderRecord*> subs;
    auto& list = const_cast<CursorList<OrderRecord>&>(subRoute);
    list.PushCursor();
    list.Rewind();
    while (const OrderRecord* o = list.Next())
        subs.push_back(o);
    list.PopCursor();
    for (const OrderRecord* o : subs) {
        // Each sub-order is preceded by its owner, as the order itself starts with one.
        platform::ByteWriter head;
        // Save writes the owner again as the sub-order's own first field. Restore reads this
        // leading copy only to get past it.
        head.I32(o->owner ? 1 : -1);
        if (o->owner)
            head.I32(o->owner->engineId);
        if (!Write(stream, head.Bytes()) || !o->Save(stream, tag, refOf))
            return false;
    }
    platform::ByteWriter end;
    end.U16(tag);
    return Write(stream, end.Bytes());
}

OrderRecord* OrderRecord::Restore(SaveStreamInterface& stream, uint16_t tag, const SimWorld* world, int depth)
{
    // Sub-orders call Restore again with depth + 1, so the limit bounds how deep a stream can
    // drive the recursion.
    if (depth > kMaxNesting)
        return nullptr;
    int32_t hasOwner, ownerId = -1, kindWord;
    if (!ReadI32(stream, hasOwner))
        return nullptr;
    if (hasOwner == 1 && !ReadI32(stream, ownerId))
        return nullptr;
    // Without a world, or without a saved owner, the order is restored ownerless.
    SimPlatform* owner = hasOwner == 1 && world ? world->FindPlatform(ownerId) : nullptr;
    // Held by a unique_ptr so that each early return below frees the half-read order along with
    // whatever it owns.
    auto order = std::make_unique<OrderRecord>(owner);
    uint8_t block[kBlockBytes];
    // The checks run left to right and consume the stream as they go: the kind word, the block,
    // then the tag. Their order is the file format and cannot be rearranged.
    if (!ReadI32(stream, kindWord) || kindWord != kKind || !Read(stream, block, kBlockBytes) || !order->ReadBlock(block) ||
        !ReadTag(stream, tag))
        return nullptr;
    int32_t marker;
    if (!ReadI32(stream, marker))
        return nullptr;
    if (marker == 1) {
        if (!(order->flags & kPlainTargetFlag) || !PlainTarget(order->command))
            return nullptr; // a plain target on an order that takes none
        order->hasPlainTarget = true;
        if (order->command == 8) {
            int32_t length;
            // The length includes the closing zero, so 1 is the empty text and 0 is refused.
            if (!ReadI32(stream, length) || length < 1 || static_cast<uint32_t>(length) > kMaxText)
                return nullptr;
            std::vector<char> text(static_cast<size_t>(length));
            if (!Read(stream, text.data(), static_cast<uint32_t>(length)))
                return nullptr;
            // Ends the text at its first zero byte, or at the full length if there is none, so it
            // never reads past the buffer.
            order->targetText.assign(text.data(), strnlen(text.data(), text.size()));
        } else if (!ReadI32(stream, order->targetValue)) {
            return nullptr;
        }
    }
    // Only the reference and its link state are kept here. The target pointer itself is not set by
    // Restore, nor is the guide's below.
    if (marker == 2 && !ReadObjectRef(stream, order->savedTargetRef, order->savedTargetLinked))
        return nullptr;
    if (!ReadTag(stream, tag) || !ReadI32(stream, marker))
        return nullptr;
    if (marker == 1) {
        if (!ReadI32(stream, order->guideValue))
            return nullptr;
        order->hasPlainGuide = true;
    } else if (marker == 2 && !ReadObjectRef(stream, order->savedGuideRef, order->savedGuideLinked)) {
        return nullptr;
    }
    int32_t count;
    // The count is bounded before the loop, so a damaged value cannot ask for an endless run of
    // sub-orders.
    if (!ReadTag(stream, tag) || !ReadI32(stream, count) || count < 0 || count > kMaxSubOrders)
        return nullptr;
    for (int32_t i = 0; i < count; ++i) {
        int32_t subOwner, subOwnerId;
        // Reads past the owner that Save puts before each sub-order. The values are dropped, as
        // the nested Restore reads the owner from the record itself.
        if (!ReadI32(stream, subOwner) || (subOwner == 1 && !ReadI32(stream, subOwnerId)))
            return nullptr;
        OrderRecord* sub = Restore(stream, tag, world, depth + 1);
        // One unreadable sub-order fails the whole order, at each level up to the first caller.
        if (!sub)
            return nullptr;
        order->subRoute.Append(sub);
    }
    if (!ReadTag(stream, tag))
        return nullptr;
    // Ownership passes to the caller.
    return order.release();
}
