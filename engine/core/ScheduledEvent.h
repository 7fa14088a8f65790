// Scheduled events: all timed work of the engine. Each event sits in one tree ordered by due
// time (earlier-or-equal to one side, strictly later to the other, no balancing) and the tree
// caches its earliest event, so the main loop learns what comes next in constant time.
#pragma once
#include <cstdint>
#include <functional>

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

    void Unlink();
    void Insert();
    // Back into the tree at the current time when it is above 0.0; otherwise the event deletes
    // itself. False when the event is gone.
    bool Reschedule();
    virtual void Execute() {}
    ScheduledEvent* LatestInSubtree();
    ScheduledEvent* EarliestInSubtree();
    void InsertBelow(ScheduledEvent* other);
    // Writes the event's record; the base kind has none.
    virtual bool Save(SaveStreamInterface& stream, uint16_t tag);

    int32_t Type() const { return m_type; }
    double Time() const { return m_time; }
    void SetTime(double time) { m_time = time; }
    bool Active() const { return m_active != 0; }
    void SetActive(bool active) { m_active = active ? 1 : 0; }
    bool Linked() const { return m_linked; }
    EventTree& Tree() const { return m_tree; }
    ScheduledEvent* Parent() const { return m_parent; }
    ScheduledEvent* Earlier() const { return m_earlier; }
    ScheduledEvent* Later() const { return m_later; }
    // Unique within the tree for its whole life, unlike the event's address.
    uint64_t Serial() const { return m_serial; }

protected:
    // The record every kind starts with: type, time, active, and 1 (target follows) or -1 (none).
    bool SaveRecord(SaveStreamInterface& stream, bool hasTarget, const void* targetFields, uint32_t targetBytes,
                    uint16_t tag) const;

private:
    EventTree& m_tree;
    ScheduledEvent* m_parent = nullptr;
    ScheduledEvent* m_earlier = nullptr; // due at or before this one
    ScheduledEvent* m_later = nullptr;   // due strictly after this one
    int32_t m_type;
    double m_time;
    uint8_t m_active = 1;
    bool m_linked = false;
    uint64_t m_serial;

    friend class EventTree;
};

// The tree's root and its cached earliest event. Owns its events: destroying the tree deletes
// those left in it.
class EventTree {
public:
    EventTree() = default;
    ~EventTree();
    EventTree(const EventTree&) = delete;
    EventTree& operator=(const EventTree&) = delete;

    ScheduledEvent* Root() const { return m_root; }
    ScheduledEvent* Earliest() const { return m_earliest; }
    bool Empty() const { return m_root == nullptr; }
    // Deletes every event, each time the earliest one.
    void DeleteAll();
    int32_t CountActive() const;
    // Visits every event in save order: node, its earlier subtree, then its later subtree.
    void ForEachInSaveOrder(const std::function<void(ScheduledEvent&)>& visit) const;

private:
    ScheduledEvent* m_root = nullptr;
    ScheduledEvent* m_earliest = nullptr;
    uint64_t m_nextSerial = 1;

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
