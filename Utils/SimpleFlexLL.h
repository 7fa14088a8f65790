// Unsorted doubly linked lists of pointer-sized values with pluggable node allocation:
// SimpleFlexLL, IterFlexLL (one cursor that survives removal) and HeapIterFlexLL (heap nodes).
#pragma once
#include <cstddef>

struct SimpleFlexLLNode {
    SimpleFlexLLNode* prev;
    SimpleFlexLLNode* next;
    void* value;
};

using FlexLLAllocate = void* (*)(size_t size);
using FlexLLAllocateDebug = void* (*)(size_t size, const char* sourceFile, int line);
using FlexLLFree = void (*)(void* node);

class SimpleFlexLL {
public:
    SimpleFlexLL() = default;
    // With a free callback every node is freed; without one the nodes are left alone.
    virtual ~SimpleFlexLL();
    SimpleFlexLL(const SimpleFlexLL&) = delete;
    SimpleFlexLL& operator=(const SimpleFlexLL&) = delete;

    void SetAllocator(FlexLLAllocate allocate, FlexLLFree free);
    void SetDebugAllocator(FlexLLAllocateDebug allocate, FlexLLFree free);

    // Pushes value at the head (a walk visits the newest first). Without an allocator, or when
    // the allocation fails, nothing is added and the answer is false.
    virtual bool Add(void* value);
    // Unlinks and frees the first node from the head holding value. Without a free callback
    // nothing is removed (the list cannot give the node back); answers whether a node went.
    virtual bool Remove(void* value);
    // Links value at the tail, for lists walked in insertion order; false as Add.
    bool Append(void* value);

    SimpleFlexLLNode* Head() const { return m_head; }
    int Count() const;
    bool Contains(void* value) const;

protected:
    SimpleFlexLLNode* NewNode(void* value);
    void FreeNode(SimpleFlexLLNode* node);
    void LinkAtHead(SimpleFlexLLNode* node);
    bool CanFree() const { return m_free != nullptr; }

    FlexLLAllocateDebug m_allocateDebug = nullptr;
    FlexLLAllocate m_allocate = nullptr;
    FlexLLFree m_free = nullptr;
    SimpleFlexLLNode* m_head = nullptr;
};

class IterFlexLL : public SimpleFlexLL {
public:
    IterFlexLL() { ResetCursor(); }

    // SimpleFlexLL::Add; a walk under way is not disturbed.
    bool Add(void* value) override;
    // When the cursor is on value it moves to the following node first, and the next Iterate(0)
    // answers that node instead of advancing again.
    bool Remove(void* value) override;

    // With no cursor, or the cursor on the head, behaves as Add; else links value just before
    // the cursor. Answers whether a node was added.
    bool InsertBeforeCursor(void* value);
    // With no cursor, behaves as Add; else links value just after the cursor.
    bool InsertAfterCursor(void* value);

    // restart 1 puts the cursor on the head; otherwise the cursor moves on (unless a removal
    // already moved it). Answers the value under the cursor, or null at the end.
    void* Iterate(int restart);
    // Rewind() then Next() until null walks the list (so does a fresh list's Next); the walk
    // survives Remove of the value just answered.
    void Rewind() { m_restart = 1; }
    void* Next();
    // Clears the cursor and the skip-advance flag; the next Next() starts at the head.
    void ResetCursor();

    SimpleFlexLLNode* Cursor() const { return m_cursor; }

private:
    SimpleFlexLLNode* m_cursor = nullptr;
    int m_skipAdvance = 0;
    int m_restart = 0;
};

// An IterFlexLL whose nodes come from the C heap: the list frees its nodes, never the values.
class HeapIterFlexLL : public IterFlexLL {
public:
    HeapIterFlexLL();
};
