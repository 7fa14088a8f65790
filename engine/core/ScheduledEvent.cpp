// The event queue: a 4-ary heap of 16-byte keys and a table from handle to event, so that the
// sift loops touch only the heap, never the events themselves.
#include "engine/core/ScheduledEvent.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>
#include <vector>

#include "engine/core/EngineLog.h"
#include "platform/ByteIO.h"
#include "simshared/EngineServices.h"
#include "simshared/RecordWriter.h"

namespace {
constexpr size_t kArity = 4;

size_t ParentOf(size_t position) { return position / kArity + 2; }
constexpr uint64_t kSequenceMask = (uint64_t{1} << 40) - 1;
size_t FirstChildOf(size_t position) { return position * kArity - 8; }
// Levels below the top before a pop loads the next event's slot (fetched at level 0) to fetch
// the event itself: late enough that the slot has arrived.
constexpr int kEventPrefetchLevel = 4;
// Entries ahead of a run's head whose slots, and whose events, a pop from the run fetches.
constexpr size_t kRunSlotsAhead = 16;
constexpr size_t kRunEventsAhead = 8;

// Under the address checker every event has an allocation of its own, so that a use after
// delete is still caught.
#if defined(__SANITIZE_ADDRESS__)
#define VELMORA_EVENT_POOL_OFF 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VELMORA_EVENT_POOL_OFF 1
#endif
#endif

#ifndef VELMORA_EVENT_POOL_OFF
// Blocks for events, by size in steps of 16 bytes. Slabs are never given back: an event may be
// deleted on another thread than the one that made it, after that thread ended. Freed blocks wait
// in an array, not a list threaded through them, so that taking one does not wait for the block
// itself to come from memory.
class EventBlocks {
public:
    static constexpr size_t kGrain = 16;
    static constexpr size_t kLargest = 256;

    void* Take(size_t bytes)
    {
        const size_t size = (bytes + kGrain - 1) / kGrain * kGrain;
        std::lock_guard<std::mutex> lock(m_mutex);
        SizeClass& c = m_classes[size / kGrain - 1];
        if (const size_t freed = c.freed.size()) {
            // The blocks handed out next are known: ask for one a few takes ahead now.
            if (freed > kTakeAhead)
                __builtin_prefetch(c.freed[freed - 1 - kTakeAhead], 1);
            void* block = c.freed.back();
            c.freed.pop_back();
            return block;
        }
        if (c.left < size) {
            c.next = static_cast<char*>(::operator new(kSlab));
            c.left = kSlab;
            // Room for every block carved, so that a delete never allocates.
            c.carved += kSlab / size;
            if (c.freed.capacity() < c.carved)
                c.freed.reserve(std::max(c.carved, 2 * c.freed.capacity()));
        }
        void* block = c.next;
        c.next += size;
        c.left -= size;
        return block;
    }

    void Give(void* block, size_t bytes)
    {
        const size_t size = (bytes + kGrain - 1) / kGrain * kGrain;
        std::lock_guard<std::mutex> lock(m_mutex);
        m_classes[size / kGrain - 1].freed.push_back(block);
    }

private:
    static constexpr size_t kSlab = size_t(1) << 16;
    static constexpr size_t kTakeAhead = 8;
    struct SizeClass {
        std::vector<void*> freed;
        char* next = nullptr;
        size_t left = 0;
        size_t carved = 0;
    };
    std::mutex m_mutex;
    SizeClass m_classes[kLargest / kGrain];
};

// Never destroyed: events deleted while the process ends still give their blocks back.
EventBlocks& Blocks()
{
    static EventBlocks* blocks = new EventBlocks;
    return *blocks;
}
#endif
} // namespace

ScheduledEvent::ScheduledEvent(EventTree& tree, int32_t type, double time)
    : m_tree(tree), m_type(type), m_time(time), m_serial(tree.m_nextSerial++)
{
    Insert();
}

void* ScheduledEvent::operator new(size_t bytes)
{
#ifndef VELMORA_EVENT_POOL_OFF
    if (bytes <= EventBlocks::kLargest)
        return Blocks().Take(bytes);
#endif
    return ::operator new(bytes);
}

void ScheduledEvent::operator delete(void* p, size_t bytes)
{
#ifndef VELMORA_EVENT_POOL_OFF
    if (bytes <= EventBlocks::kLargest) {
        Blocks().Give(p, bytes);
        return;
    }
#endif
    ::operator delete(p);
}

ScheduledEvent::~ScheduledEvent()
{
    Unlink();
}

void ScheduledEvent::Insert()
{
    if (Linked())
        Unlink();
    // A time that compares false with everything would break the queue's order.
    if (std::isnan(m_time))
        m_time = std::numeric_limits<double>::infinity();
    m_tree.Push(*this);
}

void ScheduledEvent::Unlink()
{
    if (Linked())
        m_tree.Remove(*this);
}

bool ScheduledEvent::Reschedule()
{
    Unlink();
    if (m_time > 0.0) {
        Insert();
        return Linked();
    }
    delete this;
    return false;
}

EventTree::EventTree()
{
    Reserve(64);
}

EventTree::~EventTree()
{
    DeleteAll();
    ::operator delete(m_heap, std::align_val_t{64});
    ::operator delete(m_runBuffer, std::align_val_t{64});
}

void EventTree::Reserve(size_t entries)
{
    if (entries <= m_capacity)
        return;
    size_t capacity = m_capacity ? m_capacity : 64;
    while (capacity < entries)
        capacity *= 2;
    auto* heap = static_cast<Entry*>(::operator new((kRoot + capacity) * sizeof(Entry), std::align_val_t{64}));
    if (m_heap) {
        std::memcpy(heap, m_heap, (kRoot + m_count) * sizeof(Entry));
        ::operator delete(m_heap, std::align_val_t{64});
    }
    m_heap = heap;
    m_capacity = capacity;
}

void EventTree::SiftUp(size_t position, Entry entry)
{
    while (position > kRoot) {
        const size_t parent = ParentOf(position);
        if (!(entry < m_heap[parent]))
            break;
        m_heap[position] = m_heap[parent];
        position = parent;
    }
    m_heap[position] = entry;
}

EventTree::Entry EventTree::MakeEntry(double time, uint64_t sequence, uint32_t handle)
{
    time += 0.0; // -0.0 as 0.0, as the comparison of doubles has it
    uint64_t bits;
    std::memcpy(&bits, &time, sizeof bits);
    bits = (bits >> 63) ? ~bits : bits | (uint64_t{1} << 63);
    const uint64_t low = ((kSequenceMask - (sequence & kSequenceMask)) << 24) | handle;
    return (static_cast<Entry>(bits) << 64) | low;
}

double EventTree::TimeOf(Entry e)
{
    uint64_t bits = static_cast<uint64_t>(e >> 64);
    bits = (bits >> 63) ? bits & ~(uint64_t{1} << 63) : ~bits;
    double time;
    std::memcpy(&time, &bits, sizeof time);
    return time;
}

bool EventTree::Run(ScheduledEvent& e)
{
    const bool queued = e.Linked();
    m_running = e.m_serial;
    m_runningAt = e.m_time;
    m_runningLeft = m_runningStuck = false;
    const int32_t type = e.m_type;
    e.Execute();
    // A queued event that never left is still where it was (and so not deleted).
    const bool stayed = queued && !m_runningLeft;
    const bool stuck = stayed || m_runningStuck;
    m_running = 0;
    if (stayed)
        e.Unlink();
    if (stuck)
        EngineLog("Event of type %d at %.3f did not move on; taken out of the schedule\n", type, m_runningAt);
    return !stuck;
}

bool EventTree::Push(ScheduledEvent& e)
{
    if (e.m_serial == m_running && !(e.m_time > m_runningAt)) {
        m_runningStuck = true;
        return false;
    }
    if (m_freeHandles.empty() && m_stale && m_events.size() >= kMaxHandles)
        Compact();
    uint32_t handle;
    if (!m_freeHandles.empty()) {
        handle = m_freeHandles.back();
        m_freeHandles.pop_back();
        m_events[handle] = &e;
    } else if (m_events.size() < kMaxHandles) {
        handle = static_cast<uint32_t>(m_events.size());
        m_events.push_back(&e);
        // Every handle comes back to the free list: room for all, so that runs never allocate.
        if (m_freeHandles.capacity() < m_events.capacity())
            m_freeHandles.reserve(m_events.capacity());
    } else {
        return false; // more events than the queue can name: this one stays out
    }
    e.m_handle = handle;
    Reserve(m_count + 1);
    ++m_count;
    SiftUp(kRoot + m_count - 1, MakeEntry(e.m_time, m_nextSequence++, handle));
    return true;
}

void EventTree::MakeRun()
{
    // The heap's buffer becomes the run and the drained run's buffer (if any) the new heap.
    std::sort(m_heap + kRoot, m_heap + kRoot + m_count);
    std::swap(m_heap, m_runBuffer);
    std::swap(m_capacity, m_runCapacity);
    m_runSize = m_count;
    m_runNext = 0;
    m_count = 0;
    if (!m_heap)
        Reserve(64);
}

void EventTree::PopTop()
{
    if (RunLeft() == 0 && m_count >= kRunFrom)
        MakeRun();
    if (RunLeft() && (m_count == 0 || Run()[m_runNext] < m_heap[kRoot])) {
        const Entry* run = Run();
        // The handle is free again only now that no entry names it.
        m_freeHandles.push_back(HandleOf(run[m_runNext]));
        ++m_runNext;
        // The run tells which events come next: fetch their slots, then the events, ahead.
        if (m_runNext + kRunSlotsAhead < m_runSize)
            __builtin_prefetch(&m_events[HandleOf(run[m_runNext + kRunSlotsAhead])]);
        if (m_runNext + kRunEventsAhead < m_runSize)
            __builtin_prefetch(m_events[HandleOf(run[m_runNext + kRunEventsAhead])]);
        if (RunLeft() == 0) {
            m_runSize = 0;
            m_runNext = 0;
        }
        return;
    }
    m_freeHandles.push_back(HandleOf(m_heap[kRoot]));
    --m_count;
    if (!m_count)
        return;
    // The hole goes down along the earliest children to the bottom, and the last entry rises
    // from there: it belongs low, so it rarely rises far.
    const Entry last = m_heap[kRoot + m_count];
    const size_t end = kRoot + m_count;
    size_t hole = kRoot;
    uint32_t next = 0;
    for (int level = 0;; ++level) {
        const size_t first = FirstChildOf(hole);
        if (first >= end)
            break;
        // The grandchildren of this group lie together (four lines): ask for them now, while this
        // group is compared, so the next step does not wait for memory.
        const size_t grandchildren = FirstChildOf(first);
        if (grandchildren < end)
            for (size_t g = 0; g < kArity * kArity && grandchildren + g < end; g += kArity)
                __builtin_prefetch(&m_heap[grandchildren + g]);
        size_t best = first;
        if (first + kArity <= end) {
            // Index arithmetic, not branches: which child is earliest is a coin toss.
            const Entry* group = &m_heap[first];
            size_t a = static_cast<size_t>(group[1] < group[0]);
            size_t b = 2 + static_cast<size_t>(group[3] < group[2]);
            __asm__("" : "+r"(a), "+r"(b)); // keeps the compiler from making branches of them again
            const size_t pickB = -static_cast<size_t>(group[b] < group[a]);
            best = first + (a ^ ((a ^ b) & pickB));
        } else {
            for (size_t c = first + 1; c < end; ++c)
                best = m_heap[c] < m_heap[best] ? c : best;
        }
        // The child that rises to the top runs next: fetch its event while the hole sinks.
        if (level == 0) {
            next = HandleOf(m_heap[best]);
            __builtin_prefetch(&m_events[next]);
        } else if (level == kEventPrefetchLevel) {
            __builtin_prefetch(m_events[next]);
        }
        m_heap[hole] = m_heap[best];
        hole = best;
    }
    SiftUp(hole, last);
}

void EventTree::DropStaleTop()
{
    while (!Empty() && !Live(HandleOf(Top()))) {
        PopTop();
        --m_stale;
    }
}

void EventTree::Compact()
{
    std::vector<Entry> live;
    live.reserve(m_count + RunLeft() - m_stale);
    for (const Entry entry : Entries()) {
        if (Live(HandleOf(entry)))
            live.push_back(entry);
        else
            m_freeHandles.push_back(HandleOf(entry));
    }
    m_runSize = 0;
    m_runNext = 0;
    m_count = 0;
    m_stale = 0;
    // The run's entries join the heap: it must hold them all (a run's heap may be small).
    Reserve(live.size());
    for (const Entry entry : live) {
        ++m_count;
        SiftUp(kRoot + m_count - 1, entry);
    }
}

std::vector<EventTree::Entry> EventTree::Entries() const
{
    std::vector<Entry> entries(m_heap + kRoot, m_heap + kRoot + m_count);
    entries.insert(entries.end(), Run() + m_runNext, Run() + m_runSize);
    return entries;
}

void EventTree::Remove(ScheduledEvent& e)
{
    m_runningLeft = m_runningLeft || e.m_serial == m_running;
    const uint32_t handle = e.m_handle;
    e.m_handle = ScheduledEvent::kNoHandle;
    m_events[handle] = nullptr;
    if (m_deletingAll)
        return;
    if (HandleOf(Top()) == handle)
        PopTop(); // the common case: the event that just ran leaves from the top
    else
        ++m_stale;
    if (m_stale)
        DropStaleTop();
    if (m_stale > 64 && m_stale * 2 > m_count + RunLeft())
        Compact();
}

void EventTree::DeleteAll()
{
    m_deletingAll = true;
    // Until a walk finds none: a destructor may delete other events, or (in principle) make one.
    for (bool again = true; again;) {
        again = false;
        for (size_t handle = 0; handle < m_events.size(); ++handle)
            if (ScheduledEvent* e = m_events[handle]) {
                delete e;
                again = true;
            }
    }
    m_deletingAll = false;
    m_events.clear();
    m_freeHandles.clear();
    m_count = 0;
    m_stale = 0;
    m_runSize = 0;
    m_runNext = 0;
}

int32_t EventTree::CountActive() const
{
    int32_t count = 0;
    for (const Entry entry : Entries())
        if (const ScheduledEvent* e = m_events[HandleOf(entry)])
            count += e->Active() ? 1 : 0;
    return count;
}

void EventTree::ForEachInSaveOrder(const std::function<void(ScheduledEvent&)>& visit) const
{
    std::vector<Entry> order;
    for (const Entry entry : Entries())
        if (Live(HandleOf(entry)))
            order.push_back(entry);
    std::sort(order.begin(), order.end());
    for (auto it = order.rbegin(); it != order.rend(); ++it)
        visit(*m_events[HandleOf(*it)]);
}

bool EventTree::Consistent() const
{
    size_t stale = 0;
    for (const Entry entry : Entries()) {
        const uint32_t handle = HandleOf(entry);
        if (handle >= m_events.size())
            return false;
        const ScheduledEvent* e = m_events[handle];
        if (!e)
            ++stale;
        else if (e->m_handle != handle || !(e->m_time == TimeOf(entry)))
            return false;
    }
    for (size_t i = kRoot + 1; i < kRoot + m_count; ++i)
        if (m_heap[i] < m_heap[ParentOf(i)])
            return false;
    if (!std::is_sorted(Run() + m_runNext, Run() + m_runSize))
        return false;
    const bool liveTop = Empty() || Live(HandleOf(Top()));
    return liveTop && stale == m_stale && m_count + RunLeft() + m_freeHandles.size() == m_events.size();
}

bool ScheduledEvent::Save(SaveStreamInterface&, uint16_t)
{
    return true;
}

bool ScheduledEvent::SaveRecord(SaveStreamInterface& stream, bool hasTarget, const void* targetFields,
                                uint32_t targetBytes, uint16_t tag) const
{
    RecordWriter out(stream);
    out.I32(m_type);
    out.F64(m_time);
    out.U8(m_active);
    out.I16(hasTarget ? 1 : -1);
    if (hasTarget && targetFields)
        out.Raw(targetFields, targetBytes);
    out.U16(tag);
    return out.Flush();
}

PeriodicCheckEvent::PeriodicCheckEvent(EventTree& tree, double time, SoundSpeedProfileInterface* ocean)
    : ScheduledEvent(tree, kType, time), m_ocean(ocean)
{
}

void PeriodicCheckEvent::Execute()
{
    if (!m_ocean || m_ocean->ToggleStorm()) {
        delete this;
        return;
    }
    SetTime(Time() + 1800.0);
    Reschedule();
}

bool PeriodicCheckEvent::Save(SaveStreamInterface& stream, uint16_t tag)
{
    return SaveRecord(stream, true, nullptr, 0, tag);
}
