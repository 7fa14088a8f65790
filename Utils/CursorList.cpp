// The game's item lists: removal keeps the cursor and every saved cursor on a live node.
#include "Utils/CursorList.h"

// Append, Prepend and InsertAfter all link through here, so count, revision and cursor change
// together. A null after means the front; in an empty list the node becomes both first and last.
void CursorListBase::Link(CursorListNode* node, CursorListNode* after)
{
    node->prev = after;
    // This reads after->next before the step below overwrites it with the new node.
    node->next = after ? after->next : m_first;
    if (node->next)
        node->next->prev = node;
    else
        m_last = node;
    if (after)
        after->next = node;
    else
        m_first = node;
    ++m_count;
    ++m_revision;
    m_cursor = node;
    m_beforeFirst = false;
}

int CursorListBase::Append(void* item)
{
    Link(new CursorListNode{item, nullptr, nullptr}, m_last);
    return m_count;
}

int CursorListBase::Prepend(void* item)
{
    Link(new CursorListNode{item, nullptr, nullptr}, nullptr);
    return m_count;
}

bool CursorListBase::InsertAfter(void* item, void* after)
{
    if (!m_first) {
        Link(new CursorListNode{item, nullptr, nullptr}, nullptr);
        return false;
    }
    CursorListNode* afterNode = nullptr;
    if (after) {
        afterNode = FindNode(after);
        if (!afterNode)
            return false;
    } else {
        // No cursor node (before the first or past the end): the item goes last.
        afterNode = m_cursor ? m_cursor : m_last;
    }
    Link(new CursorListNode{item, nullptr, nullptr}, afterNode);
    return true;
}

void CursorListBase::Clear()
{
    CursorListNode* node = m_first;
    while (node) {
        // The successor is read first, because the node is gone by the time the loop moves on.
        CursorListNode* next = node->next;
        if (m_ownsItems && m_deleteItem && node->item)
            m_deleteItem(node->item);
        delete node;
        node = next;
    }
    m_first = m_last = m_cursor = nullptr;
    m_beforeFirst = true;
    m_count = 0;
    ++m_revision;
    m_savedCount = 0;
}

bool CursorListBase::Reorder(const void* items, int count, int first, int last,
                             void* (*itemAt)(const void* items, int i))
{
    if (count != m_count)
        return false;
    // The range is clamped to the list. For an empty list last becomes -1, so neither walk runs.
    first = first < 0 ? 0 : first;
    last = last >= count ? count - 1 : last;
    if (first <= last) {
        // A list's nodes lie apart in memory, and each step waits on the one before.
        if (last + 1 <= count - first) {
            // From the head the walk passes last + 1 nodes, from the tail count - first. Places 1
            // to 4 of 7 cost 5 against 6, so the head wins.
            CursorListNode* node = m_first;
            for (int i = 0; i < first; ++i)
                node = node->next;
            for (int i = first; i <= last; ++i, node = node->next)
                node->item = itemAt(items, i);
        } else {
            // Places 2 to 6 of 7 would cost 7 nodes from the head but 5 from here.
            CursorListNode* node = m_last;
            for (int i = count - 1; i > last; --i)
                node = node->prev;
            for (int i = last; i >= first; --i, node = node->prev)
                node->item = itemAt(items, i);
        }
    }
    m_cursor = m_last;
    m_beforeFirst = m_cursor == nullptr;
    m_savedCount = 0;
    ++m_revision;
    return true;
}

void CursorListBase::Rewind()
{
    m_cursor = nullptr;
    m_beforeFirst = true;
}

void* CursorListBase::Next()
{
    // A null cursor has two meanings, told apart by m_beforeFirst: the walk has yet to start, or
    // it has run past the end. In the second case Next keeps answering null until the cursor is
    // placed again.
    if (m_beforeFirst) {
        m_cursor = m_first;
        m_beforeFirst = false;
    } else if (m_cursor) {
        m_cursor = m_cursor->next;
    }
    return m_cursor ? m_cursor->item : nullptr;
}

void* CursorListBase::First()
{
    Rewind();
    return Next();
}

bool CursorListBase::RemoveCurrent(bool freeItem)
{
    CursorListNode* node = m_cursor;
    if (!node)
        return false;
    if (node->prev)
        node->prev->next = node->next;
    else
        m_first = node->next;
    if (node->next)
        node->next->prev = node->prev;
    else
        m_last = node->prev;
    // The previous node, or "before the first" at the head, so that Next gives the successor.
    m_cursor = node->prev;
    m_beforeFirst = m_cursor == nullptr;
    // A saved position left on this node would bring back a freed pointer in PopCursor.
    for (int i = 0; i < m_savedCount; ++i)
        if (m_saved[i].node == node)
            m_saved[i] = Position{m_cursor, m_beforeFirst};
    if (freeItem && m_ownsItems && m_deleteItem && node->item)
        m_deleteItem(node->item);
    delete node;
    --m_count;
    ++m_revision;
    return true;
}

// Contains puts the cursor on the item, so this moves a walk in progress to the removed item's
// place. Code in the middle of a walk saves its position with PushCursor first and restores it
// with PopCursor.
bool CursorListBase::Remove(void* item, bool freeItem) { return Contains(item) && RemoveCurrent(freeItem); }

CursorListNode* CursorListBase::FindNode(void* item) const
{
    // Items are compared by address, and when one is linked twice the node nearer the front is
    // found.
    for (CursorListNode* node = m_first; node; node = node->next)
        if (node->item == item)
            return node;
    return nullptr;
}

bool CursorListBase::Contains(void* item)
{
    CursorListNode* node = FindNode(item);
    if (!node)
        return false;
    // The cursor moves only on success; a failed search leaves a walk where it was.
    m_cursor = node;
    m_beforeFirst = false;
    return true;
}

bool CursorListBase::PushCursor()
{
    if (m_savedCount >= kSavedCursors)
        return false;
    // The slots work as a stack, so nested walks must restore in the reverse order of saving.
    m_saved[m_savedCount++] = Position{m_cursor, m_beforeFirst};
    return true;
}

bool CursorListBase::PopCursor()
{
    if (m_savedCount <= 0)
        return false;
    const Position& p = m_saved[--m_savedCount];
    m_cursor = p.node;
    m_beforeFirst = p.beforeFirst;
    return true;
}
