// Sorted skip list: search from the top level down, new levels grow with probability 1/4.
#include "Utils/FlexLL.h"

#include <cstring>

// Keeps data pointers sorted in linked levels, where level 1 holds every node and higher levels
// skip over more of them. Insert and Remove share one search that records the predecessor on each
// level, then relink through those records, while Find runs its own descent. Walks follow level 1
// through a cursor that already stands on the next node, so removal must repair cursors before a
// node is freed. Nodes belong to the list; the data they point to is not freed here.
int FlexLLComparePointers(const void* element, const void* key)
{
    int32_t id;
    std::memcpy(&id, element, sizeof id);
    const int64_t wanted = FlexLLKeyValue(key);
    return (id > wanted) - (id < wanted);
}

FlexLL::FlexLL(FlexLLCompare compare, int maxLevel)
    : m_compare(compare ? compare : &FlexLLComparePointers),
      m_maxLevel(maxLevel < 1 ? 1 : (maxLevel > kMaxLevelLimit ? kMaxLevelLimit : maxLevel))
{
    for (int i = 0; i <= m_maxLevel; ++i)
        m_header[i].next = nullptr;
}

FlexLL::~FlexLL() { Clear(); }

void FlexLL::SetCompare(FlexLLCompare compare) { m_compare = compare ? compare : &FlexLLComparePointers; }

void* FlexLL::Find(const void* key) const
{
    const Slot* x = m_header;
    for (int level = m_levels; level >= 1; --level) {
        while (Slot* n = x[level].next) {
            const int c = m_compare(n[0].data, key);
            // An equal element may be met on a high level, which ends the search without going
            // down to level 1.
            if (c == 0)
                return n[0].data;
            if (c > 0)
                break;
            x = n;
        }
    }
    return nullptr;
}

// Fills update[1..m_levels] with the last node before key on each level (the head above them);
// answers the highest level on which the element equal to key was met (0 when there is none).
int FlexLL::SearchPath(const void* key, Slot** update) const
{
    int equalLevel = 0;
    // The path is handed out to be written through (Insert and Remove are not const).
    Slot* x = const_cast<Slot*>(m_header);
    for (int level = m_levels; level >= 1; --level) {
        while (Slot* n = x[level].next) {
            const int c = m_compare(n[0].data, key);
            if (c >= 0) {
                // A node does not store its height. The search descends, so the first level that
                // meets the node is its top one, and Remove relies on that to stay within the
                // node's slots.
                if (c == 0 && equalLevel == 0)
                    equalLevel = level;
                break;
            }
            x = n;
        }
        update[level] = x;
    }
    return equalLevel;
}

int FlexLL::NewLevel()
{
    int level = 1;
    for (;;) {
        // Both bits must be set to climb, so each further level has a chance of 1 in 4.
        if ((m_levelGenerator.RandomBits() & 1u) == 0)
            break;
        if ((m_levelGenerator.RandomBits() & 1u) == 0)
            break;
        if (level >= m_maxLevel)
            break;
        ++level;
    }
    return level;
}

void* FlexLL::Insert(void* data, const void* key)
{
    Slot* update[kMaxLevelLimit + 1];
    if (SearchPath(key, update) != 0)
        return nullptr;
    const int level = NewLevel();
    // The search filled only the levels in use; on newly opened levels the head is the
    // predecessor.
    for (; m_levels < level; ++m_levels)
        update[m_levels + 1] = m_header;
    // Cursors are left alone, so an element inserted just before a cursor's position is not
    // visited by that walk.
    Slot* node = new Slot[level + 1];
    node[0].data = data;
    for (int i = 1; i <= level; ++i) {
        node[i].next = update[i][i].next;
        update[i][i].next = node;
    }
    ++m_count;
    return data;
}

void* FlexLL::Remove(const void* key)
{
    Slot* update[kMaxLevelLimit + 1];
    const int equalLevel = SearchPath(key, update);
    if (equalLevel == 0)
        return nullptr;
    Slot* node = update[1][1].next;
    for (int i = 1; i <= equalLevel; ++i)
        update[i][i].next = node[i].next;
    // Dropping emptied top levels keeps later searches from starting on levels without nodes.
    while (m_levels > 0 && !m_header[m_levels].next)
        --m_levels;
    // Every cursor slot, not only the current one: an outer walk may stand on the node too.
    for (Slot*& cursor : m_cursors)
        if (cursor == node)
            cursor = node[1].next;
    void* data = node[0].data;
    delete[] node;
    --m_count;
    return data;
}

int FlexLL::Clear()
{
    const int freed = m_count;
    // Level 1 links every node, so following it alone frees them all.
    Slot* node = m_header[1].next;
    while (node) {
        Slot* next = node[1].next;
        delete[] node;
        node = next;
    }
    for (int i = 0; i <= m_maxLevel; ++i)
        m_header[i].next = nullptr;
    for (Slot*& cursor : m_cursors)
        cursor = nullptr;
    m_count = 0;
    m_levels = 0;
    return freed;
}

void FlexLL::Rewind() { m_cursors[m_cursorIndex] = m_header[1].next; }

void* FlexLL::Next()
{
    Slot*& cursor = m_cursors[m_cursorIndex];
    Slot* node = cursor;
    if (!node)
        return nullptr;
    // The cursor advances before the data is handed out, so the caller may remove the element just
    // received.
    cursor = node[1].next;
    return node[0].data;
}

void* FlexLL::Iterate(int restart)
{
    if (restart == 1)
        Rewind();
    return Next();
}

bool FlexLL::PushCursor()
{
    if (m_cursorIndex + 1 >= kCursorDepth)
        return false;
    ++m_cursorIndex;
    return true;
}

bool FlexLL::PopCursor()
{
    if (m_cursorIndex <= 0)
        return false;
    // The abandoned slot keeps its position, and Remove and Clear still maintain it, so it does
    // not dangle.
    --m_cursorIndex;
    return true;
}

void* FlexLL::First() const
{
    Slot* node = m_header[1].next;
    return node ? node[0].data : nullptr;
}
