// Plain lists with caller-chosen node allocation; IterFlexLL keeps its cursor valid on removal.
#include "Utils/SimpleFlexLL.h"

#include <cstdlib>

SimpleFlexLL::~SimpleFlexLL()
{
    if (!m_free)
        return;
    SimpleFlexLLNode* node = m_head;
    while (node) {
        SimpleFlexLLNode* next = node->next;
        m_free(node);
        node = next;
    }
    m_head = nullptr;
}

void SimpleFlexLL::SetAllocator(FlexLLAllocate allocate, FlexLLFree free)
{
    m_allocate = allocate;
    m_free = free;
}

void SimpleFlexLL::SetDebugAllocator(FlexLLAllocateDebug allocate, FlexLLFree free)
{
    m_allocateDebug = allocate;
    m_free = free;
}

SimpleFlexLLNode* SimpleFlexLL::NewNode(void* value)
{
    void* memory = nullptr;
    if (m_allocate)
        memory = m_allocate(sizeof(SimpleFlexLLNode));
    else if (m_allocateDebug)
        memory = m_allocateDebug(sizeof(SimpleFlexLLNode), "SimpleFlexLL.cpp", __LINE__);
    if (!memory)
        return nullptr;
    auto* node = static_cast<SimpleFlexLLNode*>(memory);
    node->prev = nullptr;
    node->next = nullptr;
    node->value = value;
    return node;
}

void SimpleFlexLL::FreeNode(SimpleFlexLLNode* node)
{
    if (m_free)
        m_free(node);
}

void SimpleFlexLL::LinkAtHead(SimpleFlexLLNode* node)
{
    node->prev = nullptr;
    node->next = m_head;
    if (m_head)
        m_head->prev = node;
    m_head = node;
}

bool SimpleFlexLL::Add(void* value)
{
    SimpleFlexLLNode* node = NewNode(value);
    if (!node)
        return false;
    LinkAtHead(node);
    return true;
}

bool SimpleFlexLL::Append(void* value)
{
    SimpleFlexLLNode* node = NewNode(value);
    if (!node)
        return false;
    if (!m_head) {
        LinkAtHead(node);
        return true;
    }
    SimpleFlexLLNode* tail = m_head;
    while (tail->next)
        tail = tail->next;
    node->prev = tail;
    tail->next = node;
    return true;
}

bool SimpleFlexLL::Remove(void* value)
{
    if (!m_free)
        return false;
    SimpleFlexLLNode* node = m_head;
    while (node && node->value != value)
        node = node->next;
    if (!node)
        return false;
    if (node->prev)
        node->prev->next = node->next;
    else
        m_head = node->next;
    if (node->next)
        node->next->prev = node->prev;
    FreeNode(node);
    return true;
}

int SimpleFlexLL::Count() const
{
    int count = 0;
    for (const SimpleFlexLLNode* node = m_head; node; node = node->next)
        ++count;
    return count;
}

bool SimpleFlexLL::Contains(void* value) const
{
    for (const SimpleFlexLLNode* node = m_head; node; node = node->next)
        if (node->value == value)
            return true;
    return false;
}

// The skip-advance flag stays: a node pushed at the head does not move the cursor, and dropping
// the flag would pass over the element a removal just put under it.
bool IterFlexLL::Add(void* value) { return SimpleFlexLL::Add(value); }

bool IterFlexLL::Remove(void* value)
{
    // Only a node that will really go may move the cursor; a list that cannot free keeps it.
    if (CanFree() && m_cursor && m_cursor->value == value) {
        // The base removes the first node from the head holding value; with duplicates that may be
        // an earlier node, so move on only when the cursor's node is that first one.
        SimpleFlexLLNode* first = m_head;
        while (first && first->value != value)
            first = first->next;
        if (first == m_cursor) {
            m_cursor = m_cursor->next;
            m_skipAdvance = 1;
        }
    }
    return SimpleFlexLL::Remove(value);
}

bool IterFlexLL::InsertBeforeCursor(void* value)
{
    if (!m_cursor || m_cursor == m_head)
        return Add(value);
    SimpleFlexLLNode* node = NewNode(value);
    if (!node)
        return false;
    node->prev = m_cursor->prev;
    node->next = m_cursor;
    m_cursor->prev->next = node;
    m_cursor->prev = node;
    return true;
}

bool IterFlexLL::InsertAfterCursor(void* value)
{
    if (!m_cursor)
        return Add(value);
    SimpleFlexLLNode* node = NewNode(value);
    if (!node)
        return false;
    node->prev = m_cursor;
    node->next = m_cursor->next;
    if (m_cursor->next)
        m_cursor->next->prev = node;
    m_cursor->next = node;
    return true;
}

void* IterFlexLL::Iterate(int restart)
{
    if (restart == 1) {
        m_cursor = m_head;
        m_skipAdvance = 0;
    } else if (m_skipAdvance) {
        m_skipAdvance = 0;
    } else if (m_cursor) {
        m_cursor = m_cursor->next;
    }
    return m_cursor ? m_cursor->value : nullptr;
}

void* IterFlexLL::Next()
{
    void* value = Iterate(m_restart);
    m_restart = 0;
    return value;
}

// The restart is armed so that "ResetCursor, then Next until null" walks the whole list.
void IterFlexLL::ResetCursor()
{
    m_cursor = nullptr;
    m_skipAdvance = 0;
    m_restart = 1;
}

HeapIterFlexLL::HeapIterFlexLL()
{
    SetAllocator([](size_t size) { return std::malloc(size); }, [](void* node) { std::free(node); });
}
