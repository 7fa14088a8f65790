// Order records: construction and copies.
#include "engine/core/OrderRecord.h"

#include <cstring>

OrderRecord::OrderRecord(SimPlatform* o) : owner(o)
{
    m_kind = kKind;
    ArrivalFactor() = 8.0;
}

OrderRecord* OrderRecord::CopyFrom() const
{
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
    copy->dwellTime = dwellTime;
    copy->number = number;
    copy->valueAfterFlags = valueAfterFlags;
    copy->time = time;
    copy->partOwnerId = partOwnerId;
    copy->partNumber = partNumber;
    if ((copy->flags & kRelativeToGuide) && copy->target)
        copy->Link(copy->target);
    return copy;
}
