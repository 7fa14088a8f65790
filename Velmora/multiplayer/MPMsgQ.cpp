// The queue between the network thread and the pump.
#include "Velmora/multiplayer/MPMsgQ.h"

#include <utility>

// Implements a bounded event queue behind one mutex. The typed Post helpers fill an event and
// leave the locking to Post, since the mutex is not recursive. Pop moves the oldest event out.
// Post raises a sender's count of waiting records and Pop lowers it, each under the same lock as
// the change to the queue, so the counts and the queue agree.
bool MPMsgQ::Post(MPEvent event)
{
    std::lock_guard<std::mutex> hold(m_lock);
    // A full queue turns the new event away before it is counted, and the flag stays set until
    // TakeOverflow or Clear.
    if (m_events.size() >= m_capacity) {
        m_overflowed = true;
        return false;
    }
    if (event.kind == MPEvent::kRecord)
        ++m_pendingFrom[event.from];
    m_events.push_back(std::move(event));
    return true;
}

bool MPMsgQ::PostRecord(int32_t from, const uint8_t* bytes, size_t n)
{
    MPEvent e;
    e.kind = MPEvent::kRecord;
    e.from = from;
    // One byte past the largest record is enough for the pump to refuse it as too long.
    if (bytes && n)
        e.bytes.assign(bytes, bytes + (n > kMaxSessionRecord + 1 ? kMaxSessionRecord + 1 : n));
    return Post(std::move(e));
}

bool MPMsgQ::PostPlayerAdded(int32_t id, const std::string& name)
{
    MPEvent e;
    e.kind = MPEvent::kPlayerAdded;
    e.from = id;
    e.name = name;
    return Post(std::move(e));
}

bool MPMsgQ::PostPlayerRemoved(int32_t id)
{
    MPEvent e;
    e.kind = MPEvent::kPlayerRemoved;
    e.from = id;
    return Post(std::move(e));
}

bool MPMsgQ::PostSessionLost(int32_t reason)
{
    MPEvent e;
    e.kind = MPEvent::kSessionLost;
    e.value = reason;
    return Post(std::move(e));
}

bool MPMsgQ::PostResult(MPEvent::Kind kind, int32_t result)
{
    MPEvent e;
    e.kind = kind;
    e.value = result;
    return Post(std::move(e));
}

bool MPMsgQ::Pop(MPEvent& out)
{
    std::lock_guard<std::mutex> hold(m_lock);
    if (m_events.empty())
        return false;
    out = std::move(m_events.front());
    m_events.pop_front();
    if (out.kind == MPEvent::kRecord) {
        const auto pending = m_pendingFrom.find(out.from);
        // The entry is erased at zero, so senders with nothing waiting take no room in the map.
        if (pending != m_pendingFrom.end() && --pending->second == 0)
            m_pendingFrom.erase(pending);
    }
    return true;
}

size_t MPMsgQ::PendingFrom(int32_t from) const
{
    std::lock_guard<std::mutex> hold(m_lock);
    const auto pending = m_pendingFrom.find(from);
    return pending == m_pendingFrom.end() ? 0 : pending->second;
}

bool MPMsgQ::TakeOverflow()
{
    std::lock_guard<std::mutex> hold(m_lock);
    // Reading and clearing under one lock keeps an overflow posted meanwhile from being lost.
    return std::exchange(m_overflowed, false);
}

size_t MPMsgQ::Size() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_events.size();
}

void MPMsgQ::Clear()
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_events.clear();
    m_pendingFrom.clear();
    m_overflowed = false;
    heldLaunches.clear();
}
