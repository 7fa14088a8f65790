// The timed-event tree. Periodic events keep landing at one end, so the tree degenerates into a
// list: every walk is a loop, never a recursion.
#include "Velmora/simclient/TimedEvent.h"

#include <cmath>
#include <vector>

#include "Velmora/shell/DebugPrint.h"
#include "simshared/EngineServices.h"

namespace {
// Keeps events in an unbalanced binary tree ordered by due time, with the earliest one cached, and
// fires those that are due. Construction links an event and destruction unlinks it, so the tree
// holds bare pointers that stay valid as long as the events do. FireTimedEvents takes the cached
// earliest again and again, and relies on Fire to move the event on or remove it. A due time
// changed while the event is linked does not move it in the tree; Reschedule takes it out and puts
// it back.
TimedEvent* g_root = nullptr;
TimedEvent* g_earliest = nullptr;
const ClockChannel* g_channel = nullptr;

// Reads 0 while no channel is set, which makes Reschedule do nothing.
double GameTime() { return g_channel ? g_channel->totalTime : 0.0; }
// The time FireTimedEvents is firing up to.
double g_firingTime = 0.0;
// Beats an event still makes up one by one: more than the fastest clock passes in a frame, far
// fewer than a jump of the clock would replay.
constexpr double kMaxMissedBeats = 100;
} // namespace

TimedEvent::TimedEvent(int32_t kind, double dueTime, int32_t argument)
    : m_kind(kind), m_dueTime(dueTime), m_argument(argument)
{
    // Not through the virtual: a subclass is not constructed yet.
    TimedEvent::Insert();
}

// The subclass part is already gone, so the base version is named outright. It does nothing for an
// event that is already out.
TimedEvent::~TimedEvent() { TimedEvent::Unlink(); }

void TimedEvent::Insert()
{
    if (m_linked)
        return;
    m_parent = m_earlier = m_later = nullptr;
    m_linked = true;
    if (!g_root)
        g_root = this;
    else
        g_root->InsertChild(this);
    // An equal due time also takes the cache, matching InsertChild, which sends equals to the
    // earlier side: of two events due at 10, the one inserted last fires first.
    if (!g_earliest || m_dueTime <= g_earliest->m_dueTime)
        g_earliest = this;
}

void TimedEvent::InsertChild(TimedEvent* event)
{
    TimedEvent* node = this;
    for (;;) {
        // A reference to the child slot itself, so filling it below hangs the event on the node.
        TimedEvent*& place = event->m_dueTime > node->m_dueTime ? node->m_later : node->m_earlier;
        if (!place) {
            place = event;
            event->m_parent = node;
            return;
        }
        node = place;
    }
}

TimedEvent* TimedEvent::LatestInSubtree()
{
    TimedEvent* node = this;
    while (node->m_later)
        node = node->m_later;
    return node;
}

TimedEvent* TimedEvent::EarliestInSubtree()
{
    TimedEvent* node = this;
    while (node->m_earlier)
        node = node->m_earlier;
    return node;
}

// Changes only the link from above. The children of both events are left to the caller, and a null
// replacement empties the slot.
void TimedEvent::Replace(TimedEvent* by)
{
    if (!m_parent)
        g_root = by;
    else if (m_parent->m_earlier == this)
        m_parent->m_earlier = by;
    else
        m_parent->m_later = by;
    if (by)
        by->m_parent = m_parent;
}

void TimedEvent::RemoveSimple()
{
    Replace(m_earlier ? m_earlier : m_later);
    m_parent = m_earlier = m_later = nullptr;
}

void TimedEvent::Unlink()
{
    if (!m_linked)
        return;
    TimedEvent* moved = nullptr;
    if (m_earlier && m_later) {
        // The latest event of the earlier side is at or after everything there and still before
        // the later side, so it can take this place without breaking the order. It has no later
        // child, which is what RemoveSimple needs.
        moved = m_earlier->LatestInSubtree();
        moved->RemoveSimple();
        // Read after the removal on purpose: when moved was this event's direct child, the removal
        // has already put moved's own earlier child, or null, in m_earlier.
        moved->m_earlier = m_earlier;
        moved->m_later = m_later;
        if (moved->m_earlier)
            moved->m_earlier->m_parent = moved;
        moved->m_later->m_parent = moved;
        Replace(moved);
    } else {
        Replace(m_earlier ? m_earlier : m_later);
    }
    m_parent = m_earlier = m_later = nullptr;
    m_linked = false;
    // The replacement may have been the cached one too (a lone earlier child).
    if (g_earliest == this || g_earliest == moved)
        g_earliest = g_root ? g_root->EarliestInSubtree() : nullptr;
}

void TimedEvent::Reschedule()
{
    // Before the clock has run the event stays linked where it is, even with a due time of 0.
    if (GameTime() <= 0.0)
        return;
    Unlink();
    // The event may be gone after this call, so a caller must not touch it again unless its due
    // time was above 0.
    if (m_dueTime > 0.0)
        Insert();
    else
        delete this;
}

void TimedEvent::Save(SaveStreamInterface&, void*) {}

TimedEvent* TimedEventRoot() { return g_root; }
TimedEvent* EarliestTimedEvent() { return g_earliest; }
void SetTimedEventChannel(const ClockChannel* channel) { g_channel = channel; }

double TimedEvent::NextBeat(double due, double period)
{
    const double next = due + period;
    // Written as negations so that a NaN period also takes the plain next beat.
    if (!(period > 0) || !(g_firingTime - next >= kMaxMissedBeats * period))
        return next;
    // For due 10, period 2 and firing time 500, the next beat 12 is 488 behind, over the limit of
    // 200, so this gives 10 + 2 x 246 = 502. At firing time 50 the lag is only 38 and 12 is
    // returned.
    const double beat = due + period * (std::floor((g_firingTime - due) / period) + 1);
    // Rounding can leave the beat at or before the firing time; a full period from now is used
    // then.
    return beat > g_firingTime ? beat : g_firingTime + period;
}

void FireTimedEvents(double gameTime)
{
    if (gameTime == 0.0)
        return;
    g_firingTime = gameTime;
    // The earliest is read afresh each round, since Fire may move, delete or add events. One added
    // with a due time already reached fires in this same call.
    while (g_earliest && gameTime >= g_earliest->DueTime()) {
        TimedEvent* e = g_earliest;
        // Kept before Fire, which may delete the event. The test below reads e again only if it is
        // still the cached earliest.
        const double due = e->DueTime();
        e->Fire();
        // One that stays first and due would fire for ever within this frame.
        if (g_earliest == e && e->DueTime() <= due) {
            DebugPrint("Timed event of kind %d at %.3f did not move on; taken out\n", e->Kind(), due);
            e->Unlink();
        }
    }
}

namespace {
// Pre-order without recursion: node, its earlier subtree, then its later subtree.
template <typename Visit>
void VisitPreOrder(const TimedEvent* root, Visit visit)
{
    std::vector<const TimedEvent*> stack;
    if (root)
        stack.push_back(root);
    while (!stack.empty()) {
        const TimedEvent* node = stack.back();
        stack.pop_back();
        visit(node);
        // The later child is pushed first so that the earlier one is popped first.
        if (node->Later())
            stack.push_back(node->Later());
        if (node->Earlier())
            stack.push_back(node->Earlier());
    }
}
} // namespace

int CountSavedEvents(const TimedEvent* node)
{
    int n = 0;
    VisitPreOrder(node, [&](const TimedEvent* e) { n += e->NotSaved() ? 0 : 1; });
    return n;
}

bool SaveTimedEvents(SaveStreamInterface& stream, void* context)
{
    const int32_t count = CountSavedEvents(g_root);
    // Lowest byte first on any machine: a count of 258 is written as 2, 1, 0, 0.
    const uint8_t bytes[4] = {static_cast<uint8_t>(count), static_cast<uint8_t>(count >> 8),
                              static_cast<uint8_t>(count >> 16), static_cast<uint8_t>(count >> 24)};
    if (stream.Write(bytes, 4) != 1)
        return false;
    std::vector<TimedEvent*> saved;
    VisitPreOrder(g_root, [&](const TimedEvent* e) {
        if (!e->NotSaved())
            saved.push_back(const_cast<TimedEvent*>(e));
    });
    for (TimedEvent* e : saved)
        e->Save(stream, context);
    return true;
}

std::vector<TimedEvent*> TimedEventsInTreeOrder()
{
    std::vector<TimedEvent*> order;
    VisitPreOrder(g_root, [&](const TimedEvent* e) { order.push_back(const_cast<TimedEvent*>(e)); });
    return order;
}

void RebuildTimedEventTree(const std::vector<TimedEvent*>& order)
{
    // Walks a copied list, because Unlink reshapes the tree. Events missing from order stay alive
    // but unlinked.
    for (TimedEvent* e : TimedEventsInTreeOrder())
        e->Unlink();
    for (TimedEvent* e : order)
        e->Insert();
}

void DeleteAllTimedEvents()
{
    // Each delete unlinks the event, which moves the cache to the next earliest, or to null when
    // the tree is empty.
    while (g_earliest)
        delete g_earliest;
}
