// The event tree: insertion and removal along one path, the cached earliest event.
#include "engine/core/ScheduledEvent.h"

#include <cmath>
#include <limits>
#include <vector>

#include "platform/ByteIO.h"
#include "simshared/EngineServices.h"

ScheduledEvent::ScheduledEvent(EventTree& tree, int32_t type, double time)
    : m_tree(tree), m_type(type), m_time(time), m_serial(tree.m_nextSerial++)
{
    Insert();
}

ScheduledEvent::~ScheduledEvent()
{
    Unlink();
}

void ScheduledEvent::Insert()
{
    if (m_linked)
        Unlink();
    // A time that compares false with everything would sit first and block every later event.
    if (std::isnan(m_time))
        m_time = std::numeric_limits<double>::infinity();
    m_linked = true;
    if (!m_tree.m_root)
        m_tree.m_root = this;
    else
        m_tree.m_root->InsertBelow(this);
    if (!m_tree.m_earliest || m_time <= m_tree.m_earliest->m_time)
        m_tree.m_earliest = this;
}

void ScheduledEvent::InsertBelow(ScheduledEvent* other)
{
    ScheduledEvent* node = this;
    for (;;) {
        ScheduledEvent*& child = other->m_time > node->m_time ? node->m_later : node->m_earlier;
        if (!child) {
            child = other;
            other->m_parent = node;
            return;
        }
        node = child;
    }
}

void ScheduledEvent::Unlink()
{
    if (!m_linked)
        return;
    ScheduledEvent* replacement;
    if (m_earlier && m_later) {
        // The latest of the earlier side has no later child, so taking it out is the simple case.
        replacement = m_earlier->LatestInSubtree();
        replacement->Unlink();
        replacement->m_earlier = m_earlier;
        replacement->m_later = m_later;
        if (m_earlier)
            m_earlier->m_parent = replacement;
        m_later->m_parent = replacement;
        replacement->m_linked = true;
    } else {
        replacement = m_earlier ? m_earlier : m_later;
    }
    if (replacement)
        replacement->m_parent = m_parent;
    if (!m_parent)
        m_tree.m_root = replacement;
    else if (m_parent->m_earlier == this)
        m_parent->m_earlier = replacement;
    else
        m_parent->m_later = replacement;
    m_parent = m_earlier = m_later = nullptr;
    m_linked = false;
    if (m_tree.m_earliest == this)
        m_tree.m_earliest = m_tree.m_root ? m_tree.m_root->EarliestInSubtree() : nullptr;
}

bool ScheduledEvent::Reschedule()
{
    Unlink();
    if (m_time > 0.0) {
        Insert();
        return true;
    }
    delete this;
    return false;
}

ScheduledEvent* ScheduledEvent::LatestInSubtree()
{
    ScheduledEvent* e = this;
    while (e->m_later)
        e = e->m_later;
    return e;
}

ScheduledEvent* ScheduledEvent::EarliestInSubtree()
{
    ScheduledEvent* e = this;
    while (e->m_earlier)
        e = e->m_earlier;
    return e;
}

bool ScheduledEvent::Save(SaveStreamInterface&, uint16_t)
{
    return true;
}

bool ScheduledEvent::SaveRecord(SaveStreamInterface& stream, bool hasTarget, const void* targetFields,
                                uint32_t targetBytes, uint16_t tag) const
{
    platform::ByteWriter out;
    out.I32(m_type);
    out.F64(m_time);
    out.U8(m_active);
    out.I16(hasTarget ? 1 : -1);
    if (hasTarget && targetFields)
        out.Raw(targetFields, targetBytes);
    out.U16(tag);
    return stream.Write(out.Bytes().data(), static_cast<uint32_t>(out.Size())) == 1;
}

EventTree::~EventTree()
{
    DeleteAll();
}

void EventTree::DeleteAll()
{
    while (m_earliest)
        delete m_earliest;
}

int32_t EventTree::CountActive() const
{
    int32_t count = 0;
    ForEachInSaveOrder([&count](ScheduledEvent& e) { count += e.Active() ? 1 : 0; });
    return count;
}

void EventTree::ForEachInSaveOrder(const std::function<void(ScheduledEvent&)>& visit) const
{
    // An explicit stack: the tree is unbalanced and may be as deep as it has events.
    std::vector<ScheduledEvent*> stack;
    if (m_root)
        stack.push_back(m_root);
    while (!stack.empty()) {
        ScheduledEvent* e = stack.back();
        stack.pop_back();
        if (e->m_later)
            stack.push_back(e->m_later);
        if (e->m_earlier)
            stack.push_back(e->m_earlier);
        visit(*e);
    }
}

PeriodicCheckEvent::PeriodicCheckEvent(EventTree& tree, double time, SoundSpeedProfileInterface* ocean)
    : ScheduledEvent(tree, kType, time), m_ocean(ocean)
{
}

void PeriodicCheckEvent::Execute()
{
    if (!m_ocean || m_ocean->ToggleStorm()) {
        delete this;
        return;
    }
    SetTime(Time() + 1800.0);
    Reschedule();
}

bool PeriodicCheckEvent::Save(SaveStreamInterface& stream, uint16_t tag)
{
    return SaveRecord(stream, true, nullptr, 0, tag);
}
