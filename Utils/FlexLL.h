// Sorted skip list of data pointers ordered by a compare callback, with a small stack of
// iteration cursors: the general map of the engine and the game (ids, addresses, keyed tables).
#pragma once
#include <cstdint>

#include "Utils/ShiftRegister.h"

// Answers < 0 when the element sorts before the key, 0 when it is the key, > 0 after it.
// The key is not stored: the callback derives it from the element's data.
using FlexLLCompare = int (*)(const void* element, const void* key);

// Default compare: the element is a record whose first field is its 32-bit signed key, and the
// key is that integer carried in the pointer (see FlexLLKey). Three-way, so no overflow.
int FlexLLComparePointers(const void* element, const void* key);

// An integer key carried as the key pointer of the default compare and of id-keyed lists.
inline const void* FlexLLKey(int64_t id) { return reinterpret_cast<const void*>(static_cast<intptr_t>(id)); }
inline int64_t FlexLLKeyValue(const void* key) { return static_cast<int64_t>(reinterpret_cast<intptr_t>(key)); }

class FlexLL {
public:
    static constexpr int kMaxLevelLimit = 13;
    static constexpr int kCursorDepth = 20;

    // maxLevel is clamped to 1..13 (every user passes 12); a null compare installs the default.
    explicit FlexLL(FlexLLCompare compare = nullptr, int maxLevel = 12);
    ~FlexLL();
    FlexLL(const FlexLL&) = delete;
    FlexLL& operator=(const FlexLL&) = delete;

    void SetCompare(FlexLLCompare compare);

    // The element equal to key, or null.
    void* Find(const void* key) const;
    // Inserts data at the place of key; answers data, or null when an equal element exists.
    // Never store null: it cannot be told from absence.
    void* Insert(void* data, const void* key);
    // Removes the element equal to key and answers its data, or null. Every cursor on the removed
    // element moves to its successor, so walks continue where they were.
    void* Remove(const void* key);
    // Frees every node; answers how many there were. Every cursor is cleared.
    int Clear();

    int Count() const { return m_count; }
    int MaxLevel() const { return m_maxLevel; }

    // Walks with the current cursor: Rewind() then Next() until null.
    void Rewind();
    void* Next();
    // Rewind() when restart is 1, then Next().
    void* Iterate(int restart);
    // A nested walk on the same list sits between PushCursor and PopCursor and begins with Rewind.
    // Pushing past the cursor stack depth or popping the outermost cursor fails and changes nothing.
    bool PushCursor();
    bool PopCursor();
    int CursorIndex() const { return m_cursorIndex; }

    // The first element (does not touch the cursors), or null when empty.
    void* First() const;

private:
    union Slot {
        void* data; // entry 0 of a node
        Slot* next; // entries 1..level
    };
    int SearchPath(const void* key, Slot** update) const;
    int NewLevel();

    FlexLLCompare m_compare;
    int m_maxLevel;
    int m_count = 0;
    // The highest level any node reaches (0 when empty): searches start there, not at the top
    // level, as most lists hold a few nodes on the lowest levels.
    int m_levels = 0;
    int m_cursorIndex = 0;
    // The head's links by level (entry 0 unused) lie in the list itself: every engine object has
    // a link list, and a separate block for each cost a world restore an allocation per object.
    Slot m_header[kMaxLevelLimit + 1];
    Slot* m_cursors[kCursorDepth] = {};
    // Per-list level generator, so that lists on different threads share nothing.
    ShiftRegister m_levelGenerator;
};
