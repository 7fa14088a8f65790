// The game's delayed actions (timed orders, mast checks, sweeps, pings, emitters): one binary
// tree ordered by due time with the earliest event cached, fired once per frame in time order.
// Window thread only.
#pragma once
#include <cstdint>
#include <vector>

class SaveStreamInterface;
class SaveOut;
struct ClockChannel;

// Event class codes.
enum TimedEventKind : int32_t {
    kMastSpeedCheck = 0,
    kPingTimer = 1,
    kSweepTimer = 2,
    kTrackPointTimer = 3,
    kEmitterTimer = 4,
    kDamageTimer = 5,
};

class TimedEvent {
public:
    // Inserts itself at once: every event is in the tree from its construction.
    TimedEvent(int32_t kind, double dueTime, int32_t argument);
    // Unlinks itself first.
    virtual ~TimedEvent();
    TimedEvent(const TimedEvent&) = delete;
    TimedEvent& operator=(const TimedEvent&) = delete;

    virtual void Unlink();
    virtual void Insert();
    // After the game clock has run: out of the tree, then back in at the due time when it is
    // above 0, else the event deletes itself. A subclass that moves its due time calls it.
    virtual void Reschedule();
    virtual void Fire() {}
    virtual TimedEvent* LatestInSubtree();
    virtual TimedEvent* EarliestInSubtree();
    virtual void InsertChild(TimedEvent* event);
    virtual void Save(SaveStreamInterface& stream, void* context);
    // What a saved game keeps of the event after its kind and due time: what it belongs to and
    // its period, by which a load finds or makes it again. False for one a load could not place.
    virtual bool SaveOwner(SaveOut&) const { return false; }

    int32_t Kind() const { return m_kind; }
    double DueTime() const { return m_dueTime; }
    void SetDueTime(double t) { m_dueTime = t; }
    int32_t Argument() const { return m_argument; }
    bool NotSaved() const { return m_notSaved; }
    bool Linked() const { return m_linked; }
    TimedEvent* Parent() const { return m_parent; }
    TimedEvent* Earlier() const { return m_earlier; }
    TimedEvent* Later() const { return m_later; }

protected:
    // The due time after a periodic event's firing at due: a period on; for one that fell far
    // behind the clock being fired (a clock that jumped), the first beat after it, so that the
    // missed beats are not replayed one by one.
    static double NextBeat(double due, double period);
    // Subclasses written to save files clear it.
    void SetNotSaved(bool notSaved) { m_notSaved = notSaved; }

private:
    void Replace(TimedEvent* by); // puts `by` where this event hangs
    void RemoveSimple();          // removal of an event with at most one child

    TimedEvent* m_parent = nullptr;
    TimedEvent* m_earlier = nullptr; // due at or before this one
    TimedEvent* m_later = nullptr;   // due strictly after this one
    int32_t m_kind;
    double m_dueTime;
    int32_t m_argument;
    bool m_notSaved = true;
    bool m_linked = false;
};

// The tree's root and cached earliest event (null when empty).
TimedEvent* TimedEventRoot();
TimedEvent* EarliestTimedEvent();
// The game's clock channel, whose time Reschedule and the firing read.
void SetTimedEventChannel(const ClockChannel* channel);
// Fires every event due at gameTime, earliest first; nothing while gameTime is exactly 0.0.
// An event whose Fire leaves it first and still due is taken out of the tree with a debug line.
void FireTimedEvents(double gameTime);
// Saved events in the subtree (not-saved flag clear).
int CountSavedEvents(const TimedEvent* node);
// The count as 4 bytes, then every saved event in pre-order (node, earlier, later). False when
// the stream refused a write.
bool SaveTimedEvents(SaveStreamInterface& stream, void* context);
// Every event in the tree in pre-order (node, earlier, later). Inserted again in this order into
// an empty tree they take the same places, so events due at one time fire in the same order.
std::vector<TimedEvent*> TimedEventsInTreeOrder();
// Takes every event out of the tree, then inserts those of order, in order.
void RebuildTimedEventTree(const std::vector<TimedEvent*>& order);
// Deletes every event (the end of a mission and tests).
void DeleteAllTimedEvents();
