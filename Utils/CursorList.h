// The game's list of its own item types: a doubly linked list of item pointers with first, last,
// a cursor, a count, up to 32 saved cursors that removal keeps valid, and an owns-items flag.
#pragma once
#include <cstdint>

struct CursorListNode {
    void* item;
    CursorListNode* next;
    CursorListNode* prev;
};

// The untyped list; CursorList<T> below gives it its item type.
class CursorListBase {
public:
    static constexpr int kSavedCursors = 32;
    using DeleteItem = void (*)(void* item);

    CursorListBase(bool ownsItems, DeleteItem deleteItem) : m_ownsItems(ownsItems), m_deleteItem(deleteItem) {}
    ~CursorListBase() { Clear(); }
    CursorListBase(const CursorListBase&) = delete;
    CursorListBase& operator=(const CursorListBase&) = delete;

    // Links at the tail and puts the cursor on it; answers the new count.
    int Append(void* item);
    // Links at the front and puts the cursor on it; answers the new count.
    int Prepend(void* item);
    // Links item right after the node holding after (after null: after the cursor's node); into an
    // empty list it becomes the only node. True when it went after an existing node; false when
    // the list was empty, or when after was not found (then nothing is inserted). The cursor moves
    // to the new node.
    bool InsertAfter(void* item, void* after);

    // Frees every node, and every item when the list owns them; resets the cursors and count.
    void Clear();
    // The list's own items in a new order, count of them (the list's count; false and nothing
    // changed otherwise): the list ends as Clear then Append of each would leave it (cursor on
    // the last, saved cursors dropped, revision moved) but keeps its nodes, so nothing is freed.
    // itemAt(items, i) answers the i-th. Only the places first to last (counted from 0) may
    // differ from the list's: the nodes are reached from the nearer end.
    bool Reorder(const void* items, int count, int first, int last, void* (*itemAt)(const void* items, int i));

    // A walk: Rewind() then Next() until null; or First() then Next().
    void Rewind();
    void* Next();
    void* First();
    void* Last() const { return m_last ? m_last->item : nullptr; }
    void* Current() const { return m_cursor ? m_cursor->item : nullptr; }

    // Removes the cursor's node; frees its item only when the list owns items and freeItem is set.
    // The walk goes on with the removed node's successor: the cursor moves to the previous node
    // (or before the first), and every saved cursor on the node follows it. False without a cursor.
    bool RemoveCurrent(bool freeItem = false);
    // Contains(item), then RemoveCurrent.
    bool Remove(void* item, bool freeItem = false);
    // Moves the cursor to item when the list holds it.
    bool Contains(void* item);

    int Count() const { return m_count; }
    // Changes whenever an item is linked or unlinked, so an index over the list knows it is stale.
    uint32_t Revision() const { return m_revision; }
    bool OwnsItems() const { return m_ownsItems; }
    void SetOwnsItems(bool owns) { m_ownsItems = owns; }

    // Saves the walk position so that a nested walk can run; false when 32 are already saved
    // (or none is saved, for PopCursor).
    bool PushCursor();
    bool PopCursor();

private:
    struct Position {
        CursorListNode* node;
        bool beforeFirst; // a walk that will start at the first node
    };
    void Link(CursorListNode* node, CursorListNode* after);
    CursorListNode* FindNode(void* item) const;

    // What every walk touches comes first, in 48 bytes; the saved cursors after it, of
    // which a walk reads only the top ones.
    CursorListNode* m_first = nullptr;
    CursorListNode* m_last = nullptr;
    CursorListNode* m_cursor = nullptr;
    bool m_beforeFirst = true;
    bool m_ownsItems;
    int m_count = 0;
    uint32_t m_revision = 0;
    int m_savedCount = 0;
    DeleteItem m_deleteItem;
    Position m_saved[kSavedCursors] = {};
};

template <typename T>
class CursorList : public CursorListBase {
public:
    explicit CursorList(bool ownsItems = false) : CursorListBase(ownsItems, &DeleteAs) {}

    int Append(T* item) { return CursorListBase::Append(item); }
    int Prepend(T* item) { return CursorListBase::Prepend(item); }
    bool InsertAfter(T* item, T* after) { return CursorListBase::InsertAfter(item, after); }
    T* Next() { return static_cast<T*>(CursorListBase::Next()); }
    T* First() { return static_cast<T*>(CursorListBase::First()); }
    T* Last() const { return static_cast<T*>(CursorListBase::Last()); }
    T* Current() const { return static_cast<T*>(CursorListBase::Current()); }
    bool Remove(T* item, bool freeItem = false) { return CursorListBase::Remove(item, freeItem); }
    bool Contains(T* item) { return CursorListBase::Contains(item); }
    bool Reorder(T* const* items, int count) { return CursorListBase::Reorder(items, count, 0, count - 1, &ItemAt); }
    bool Reorder(T* const* items, int count, int first, int last)
    {
        return CursorListBase::Reorder(items, count, first, last, &ItemAt);
    }

private:
    static void DeleteAs(void* item) { delete static_cast<T*>(item); }
    static void* ItemAt(const void* items, int i) { return static_cast<T* const*>(items)[i]; }
};
