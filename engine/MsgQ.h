// The fixed-slot ring buffer that carries messages between two threads, one writer and one
// reader. The program and the engine compile this same class for their sides of a queue.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>

class MsgQ {
public:
    // At least two slots of at least one byte each, whatever is asked, so the ring arithmetic holds.
    MsgQ(int32_t slotCount, int32_t slotSize, const char* name)
        : m_slotCount(slotCount < 2 ? 2 : slotCount), m_slotSize(slotSize < 1 ? 1 : slotSize)
    {
        size_t bytes = static_cast<size_t>(m_slotCount) * static_cast<size_t>(m_slotSize);
        m_buffer = new uint8_t[bytes]();
        if (name) {
            size_t n = std::strlen(name);
            m_name = new char[n + 1];
            std::memcpy(m_name, name, n + 1);
        }
    }
    ~MsgQ()
    {
        delete[] m_name;
        delete[] m_buffer;
    }
    MsgQ(const MsgQ&) = delete;
    MsgQ& operator=(const MsgQ&) = delete;

    // A flag for users that split one record over several slots; the queue never reads it.
    void SetEnabled(uint8_t flag) { m_enabled.store(flag, std::memory_order_relaxed); }
    uint8_t Enabled() const { return m_enabled.load(std::memory_order_relaxed); }

    // Writer side: the slot at the write index, or null when the queue is full or a slot is
    // already reserved. Fill it in place, then commit.
    uint8_t* ReserveWrite()
    {
        if (m_writeReserved)
            return nullptr;
        int32_t w = m_writeIndex.load(std::memory_order_relaxed);
        if (Next(w) == m_readIndex.load(std::memory_order_acquire))
            return nullptr;
        m_writeReserved = true;
        return Slot(w);
    }
    // Publishes the reserved slot; the release store makes its bytes visible to the reader first.
    bool CommitWrite()
    {
        if (!m_writeReserved)
            return false;
        m_writeReserved = false;
        m_writeIndex.store(Next(m_writeIndex.load(std::memory_order_relaxed)), std::memory_order_release);
        return true;
    }

    // Reader side: the slot at the read index, or null when the queue is empty or a slot is
    // already open. The bytes stay valid until ReleaseRead.
    uint8_t* PeekRead()
    {
        if (m_readOpen)
            return nullptr;
        int32_t r = m_readIndex.load(std::memory_order_relaxed);
        if (r == m_writeIndex.load(std::memory_order_acquire))
            return nullptr;
        m_readOpen = true;
        return Slot(r);
    }
    // Hands the slot back to the writer; the release store orders our reads before its reuse.
    bool ReleaseRead()
    {
        if (!m_readOpen)
            return false;
        m_readOpen = false;
        m_readIndex.store(Next(m_readIndex.load(std::memory_order_relaxed)), std::memory_order_release);
        return true;
    }

    int32_t SlotCount() const { return m_slotCount; }
    int32_t SlotSize() const { return m_slotSize; }
    const char* Name() const { return m_name; }
    int32_t ReadIndex() const { return m_readIndex.load(std::memory_order_acquire); }
    int32_t WriteIndex() const { return m_writeIndex.load(std::memory_order_acquire); }

private:
    int32_t Next(int32_t i) const { return i + 1 == m_slotCount ? 0 : i + 1; }
    uint8_t* Slot(int32_t i) const { return m_buffer + static_cast<size_t>(i) * static_cast<size_t>(m_slotSize); }

    // Each index is changed only by its own side and read by the other.
    std::atomic<int32_t> m_readIndex{0};
    std::atomic<int32_t> m_writeIndex{0};
    // Touched only by their own side: they refuse a second reservation or a second open read.
    bool m_writeReserved = false;
    bool m_readOpen = false;
    int32_t m_slotCount;
    int32_t m_slotSize;
    uint8_t* m_buffer = nullptr;
    char* m_name = nullptr;
    std::atomic<uint8_t> m_enabled{1};
};
