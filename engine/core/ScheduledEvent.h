// Scheduled events: all timed work of the engine. Every linked event sits in its tree's queue,
// ordered by due time and, among equal times, newest insertion first; the earliest event is at
// hand in constant time. The queue is a 4-ary heap of small entries, each with a handle of its
// event, and a sorted run that a large heap turns into when it is due; an event that leaves from
// anywhere but the top only clears its handle's slot, and its entry is dropped when it surfaces
// (or when such entries fill half the queue).
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

class EventTree;
class SaveStreamInterface;
class SoundSpeedProfileInterface;

class ScheduledEvent {
public:
    // Inserts itself into the tree at once.
    ScheduledEvent(EventTree& tree, int32_t type, double time);
    // Unlinks itself first.
    virtual ~ScheduledEvent();
    ScheduledEvent(const ScheduledEvent&) = delete;
    ScheduledEvent& operator=(const ScheduledEvent&) = delete;
    // Events come and go by the million: they live in pools of same-sized blocks, not one
    // allocation each.
    static void* operator new(size_t bytes);
    static void operator delete(void* p, size_t bytes);

    void Unlink();
    // Into the queue at its time, as the newest among equal times (out first if it was in).
    void Insert();
    // Back into the tree at the current time when it is above 0.0; otherwise the event deletes
    // itself. False when the event is gone, or left out of the queue (see EventTree::Run).
    bool Reschedule();
    virtual void Execute() {}
    // Writes the event's record; the base kind has none.
    virtual bool Save(SaveStreamInterface& stream, uint16_t tag);

    int32_t Type() const { return m_type; }
    double Time() const { return m_time; }
    void SetTime(double time) { m_time = time; }
    bool Active() const { return m_active != 0; }
    void SetActive(bool active) { m_active = active ? 1 : 0; }
    bool Linked() const { return m_handle != kNoHandle; }
    EventTree& Tree() const { return m_tree; }
    // Unique within the tree for its whole life, unlike the event's address.
    uint64_t Serial() const { return m_serial; }

protected:
    // The record every kind starts with: type, time, active, and 1 (target follows) or -1 (none).
    bool SaveRecord(SaveStreamInterface& stream, bool hasTarget, const void* targetFields, uint32_t targetBytes,
                    uint16_t tag) const;

private:
    static constexpr uint32_t kNoHandle = 0xFFFFFFFFu;
    EventTree& m_tree;
    int32_t m_type;
    double m_time;
    uint8_t m_active = 1;
    uint32_t m_handle = kNoHandle; // the event's slot in the tree's handle table while linked
    uint64_t m_serial;

    friend class EventTree;
};

// The queue of events and its handle table. Owns its events: destroying the tree deletes those
// left in it.
class EventTree {
public:
    EventTree();
    ~EventTree();
    EventTree(const EventTree&) = delete;
    EventTree& operator=(const EventTree&) = delete;

    ScheduledEvent* Earliest() const { return Empty() ? nullptr : m_events[HandleOf(Top())]; }
    // Runs an event (the earliest, at its time). While it runs it may put itself back only at a
    // later time: one that comes back at its own time or earlier, or stays where it was, would run
    // for ever within one pass, so it is left out of the queue (its owner keeps it). False when
    // the event was left out.
    bool Run(ScheduledEvent& e);
    bool Empty() const { return m_count == 0 && RunLeft() == 0; }
    size_t Size() const { return m_count + RunLeft() - m_stale; }
    // Deletes every event, in no particular order (an event's destructor only lets go of what
    // points at it), and empties the queue at once rather than one pop at a time.
    void DeleteAll();
    int32_t CountActive() const;
    // Visits every event in the reverse of its run order, so that a restore that inserts the
    // events in the order saved rebuilds the same run order.
    void ForEachInSaveOrder(const std::function<void(ScheduledEvent&)>& visit) const;
    // The queue's order holds, its top is live, and its handles agree with their events (for
    // tests and debugging).
    bool Consistent() const;

    // Handles are 24 bits wide: at most this many events (and entries of departed events not yet
    // dropped) at once; an event beyond it is not queued.
    static constexpr uint32_t kMaxHandles = 1u << 24;

private:
    // An entry is only its 128-bit key, ordered as the events run (the due time's bits made to
    // sort as unsigned in the high half; in the low half the insertion count turned round, so the
    // later insertion sorts first, above the handle in the low 24 bits), so that a comparison is
    // one integer compare and four children fill one cache line. The handle names the event.
    using Entry = unsigned __int128;
    static Entry MakeEntry(double time, uint64_t sequence, uint32_t handle);
    static uint32_t HandleOf(Entry e) { return static_cast<uint32_t>(e) & (kMaxHandles - 1); }
    static double TimeOf(Entry e);
    // The heap's root sits at index kRoot, so that every group of four children starts on a
    // multiple of four.
    static constexpr size_t kRoot = 3;
    // A heap this large when the sorted run is used up becomes the next run: sorting once beats
    // sifting every entry down a heap that no longer fits the cache.
    static constexpr size_t kRunFrom = size_t(1) << 16;
    size_t RunLeft() const { return m_runSize - m_runNext; }
    // The earliest entry: the heap's top or the run's head (the queue is not empty).
    Entry Top() const
    {
        if (RunLeft() == 0)
            return m_heap[kRoot];
        const Entry head = Run()[m_runNext];
        return m_count == 0 || head < m_heap[kRoot] ? head : m_heap[kRoot];
    }

    bool Push(ScheduledEvent& e);
    void Remove(ScheduledEvent& e);
    void PopTop();
    void MakeRun();
    // Every entry, heap and run, live or stale.
    std::vector<Entry> Entries() const;
    // Drops entries of events that left until the top is live.
    void DropStaleTop();
    void Compact();
    void SiftUp(size_t position, Entry entry);
    void Reserve(size_t entries);
    bool Live(uint32_t handle) const { return m_events[handle] != nullptr; }

    Entry* m_heap = nullptr;               // kRoot + m_capacity entries, 64-byte aligned
    size_t m_capacity = 0;
    size_t m_count = 0;                    // entries in the heap, live or stale
    size_t m_stale = 0;                    // entries whose event left, in the heap or the run
    // The sorted run: a former heap buffer, sorted where it lay (no copy), its entries taken from
    // the front at m_runNext. Drained, it stays for the heap to take at the next run.
    Entry* m_runBuffer = nullptr;          // kRoot + m_runCapacity entries, 64-byte aligned
    size_t m_runCapacity = 0;
    size_t m_runSize = 0;
    size_t m_runNext = 0;
    // Null before the first run is made (no offset is taken from a null buffer).
    Entry* Run() const { return m_runBuffer ? m_runBuffer + kRoot : nullptr; }
    std::vector<ScheduledEvent*> m_events; // by handle: the queued event, or null once it left
    std::vector<uint32_t> m_freeHandles;
    uint64_t m_nextSequence = 0;
    uint64_t m_nextSerial = 1;
    // The event Run runs (0: none), the time it runs at, and whether it left its place meanwhile
    // and whether it came back too early.
    uint64_t m_running = 0;
    double m_runningAt = 0;
    bool m_runningLeft = false, m_runningStuck = false;
    bool m_deletingAll = false; // an event leaving only clears its slot: the queue goes whole after

    friend class ScheduledEvent;
};

// Toggles the ocean environment's weather every 30 minutes of game time until a toggle turns a
// storm to calm. Only a restore creates it.
class PeriodicCheckEvent final : public ScheduledEvent {
public:
    static constexpr int32_t kType = 9;
    PeriodicCheckEvent(EventTree& tree, double time, SoundSpeedProfileInterface* ocean);
    void Execute() override;
    bool Save(SaveStreamInterface& stream, uint16_t tag) override;

private:
    SoundSpeedProfileInterface* m_ocean;
};
