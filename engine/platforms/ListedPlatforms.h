// Platforms in their order, with a set of the same platforms: whether one is listed is the set's
// answer, not a walk of the list (that made the walks of a full deck and of a large side
// quadratic). The list and the set change together, only here; outside, the list is walked.
#pragma once
#include <unordered_set>

#include "Utils/CursorList.h"

class SimPlatform;

class ListedPlatforms {
public:
    bool Contains(const void* platform) const { return m_listed.count(platform) != 0; }
    // At the end or in front; false, and nothing changed, when it is listed already.
    bool Append(SimPlatform* platform);
    bool Prepend(SimPlatform* platform);
    // By address, as a platform that tells of its end is half destroyed; false when not listed.
    bool Remove(const void* platform);
    void Clear();

    int Count() const { return m_list.Count(); }
    SimPlatform* First() { return static_cast<SimPlatform*>(m_list.First()); }
    void Rewind() { m_list.Rewind(); }
    SimPlatform* Next() { return static_cast<SimPlatform*>(m_list.Next()); }
    bool PushCursor() { return m_list.PushCursor(); }
    bool PopCursor() { return m_list.PopCursor(); }

private:
    CursorListBase m_list{false, nullptr}; // the platforms are not its own
    std::unordered_set<const void*> m_listed;
};
