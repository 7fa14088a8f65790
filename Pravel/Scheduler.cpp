// Periodic tasks, timed events and the pump turn.
#include "Pravel/Scheduler.h"

#include <algorithm>
#include <cstdlib>
#include <new>

#include "Pravel/BaseWindow.h"
#include "platform/Clock.h"
#include "platform/window/AppWindow.h"

namespace {

// Shares one thread between window messages, periodic tasks and timed events. Tasks and events
// wait in two lists sorted by due time, and each PumpOnce handles at most one message or one task
// and then delivers a few due events. The lists own their entries, and callbacks may add or remove
// entries while they run, so entries are requeued or marked before a call and the lists are read
// afresh after it. Nothing here takes a lock, so calls belong on the pumping thread.
IdleTask* g_tasks = nullptr;
TimerEvent* g_events = nullptr;
bool g_initialised = false;
bool g_exitRegistered = false;
// A count, not a flag, so suspensions nest.
int16_t g_taskSuspend = 0;
// A task already due again when its run ends (a frame slower than its period) must not starve
// the messages: after such a run, a waiting message goes first.
bool g_messageOwed = false;
int16_t g_eventSuspend = 0;
bool g_stop = false;
// The one-shot event being delivered: a kill from inside its delivery only marks it.
TimerEvent* g_delivering = nullptr;
bool g_deliveringKilled = false; // the one-shot event being delivered was killed during its call

constexpr uint32_t kDefaultPeriod = 10000;
constexpr int32_t kMaxEventsPerTurn = 10;

uint64_t Now() { return static_cast<uint64_t>(platform::Milliseconds()); }

// After every task due at or before this one, so equals keep first-come order.
void InsertTask(IdleTask* task)
{
    // Walking the links rather than the tasks lets the head be replaced like any other place.
    IdleTask** link = &g_tasks;
    while (*link && (*link)->due <= task->due)
        link = &(*link)->next;
    task->next = *link;
    *link = task;
}

// Compares addresses without reading the task until it is found, so RemoveIdleTask can tell from
// false that there is nothing to delete.
bool UnlinkTask(IdleTask* task)
{
    for (IdleTask** link = &g_tasks; *link; link = &(*link)->next)
        if (*link == task) {
            *link = task->next;
            task->next = nullptr;
            return true;
        }
    return false;
}

// Looks only for the address and never reads the event passed in, which lets KillTimerEvent turn
// away one that has already been freed.
bool Queued(const TimerEvent* event)
{
    for (TimerEvent* e = g_events; e; e = e->next)
        if (e == event)
            return true;
    return false;
}

// The event must be queued. One outside the list has null links, and unlinking it would set
// g_events to null and lose the whole queue.
void UnlinkEvent(TimerEvent* event)
{
    if (event->prev)
        event->prev->next = event->next;
    else
        g_events = event->next;
    if (event->next)
        event->next->prev = event->prev;
    event->next = event->prev = nullptr;
}

void RunTask(IdleTask* task, uint64_t now)
{
    UnlinkTask(task);
    // Counts from the actual run: a task with period 100 due at 1000 but run at 1030 is next due
    // at 1130.
    task->due = now + task->period;
    InsertTask(task);
    task->ranThisCycle = 1;
    // The task is queued again before its call, so the call may remove it.
    task->function(task, task->userData);
}

void TranslateAndDispatch(const platform::WindowMessage& m)
{
    platform::TranslateWindowMessage(m);
    platform::DispatchWindowMessage(m);
}

TimerEvent* CreateTimerEvent(uint32_t interval, int32_t repeat, TimerFunction function, BaseWindow* window, uintptr_t userData)
{
    if (!function && !window)
        return nullptr;
    TimerEvent* event = new (std::nothrow) TimerEvent();
    if (!event)
        return nullptr;
    // With an interval of 0 a repeating event would be due again at once and be delivered over and
    // over within one turn.
    event->interval = interval == 0 ? 1 : interval;
    event->repeat = repeat;
    event->function = function;
    // A null function is what marks a window timer in the searches and in the dispatcher, so only
    // one of the two is kept.
    event->window = function ? nullptr : window;
    event->userData = userData;
    event->due = Now() + event->interval;
    InsertTimerEvent(event);
    return event;
}

} // namespace

// Goes behind events with the same due time, and returns 1 when the event became the head of the
// queue. The event must not be queued already.
int32_t InsertTimerEvent(TimerEvent* event)
{
    TimerEvent* prev = nullptr;
    TimerEvent* at = g_events;
    while (at && at->due <= event->due) {
        prev = at;
        at = at->next;
    }
    event->prev = prev;
    event->next = at;
    if (at)
        at->prev = event;
    if (prev)
        prev->next = event;
    else
        g_events = event;
    return prev ? 0 : 1;
}

void InitScheduler()
{
    if (g_initialised)
        return;
    // This flag outlives a shutdown, so starting again does not register the exit handler twice.
    if (!g_exitRegistered) {
        std::atexit(ShutdownScheduler);
        g_exitRegistered = true;
    }
    // Clears the counts that ShutdownScheduler raised, and also any suspension made before the
    // first start.
    g_taskSuspend = g_eventSuspend = 0;
    g_messageOwed = false;
    g_stop = false;
    g_initialised = true;
}

// Frees what is queued without calling it, so task and event pointers held elsewhere are dead
// afterwards.
void ShutdownScheduler()
{
    ++g_taskSuspend;
    ++g_eventSuspend;
    while (TimerEvent* e = g_events) {
        UnlinkEvent(e);
        delete e;
    }
    while (IdleTask* t = g_tasks) {
        g_tasks = t->next;
        delete t;
    }
    g_initialised = false;
}

// The scheduler owns the task; the pointer is for RemoveIdleTask. The due time only says when the
// task goes ahead of messages: an idle turn may run it sooner, even before its first period is
// over.
IdleTask* AddIdleTask(uint32_t period, IdleTaskFunction function, uintptr_t userData)
{
    InitScheduler();
    if (!function)
        return nullptr;
    IdleTask* task = new (std::nothrow) IdleTask();
    if (!task)
        return nullptr;
    task->period = period == 0 ? kDefaultPeriod : period;
    task->due = Now() + task->period;
    task->function = function;
    task->userData = userData;
    InsertTask(task);
    return task;
}

// A task may remove itself from inside its own call, since RunTask does not touch it afterwards.
void RemoveIdleTask(IdleTask* task)
{
    InitScheduler();
    if (task && UnlinkTask(task))
        delete task;
}

TimerEvent* AddTimerCallback(uint32_t interval, TimerFunction function, uintptr_t userData, int32_t repeat)
{
    InitScheduler();
    return CreateTimerEvent(interval, repeat, function, nullptr, userData);
}

TimerEvent* AddWindowTimer(uint32_t interval, BaseWindow* window, uintptr_t userData, int32_t repeat)
{
    InitScheduler();
    return CreateTimerEvent(interval, repeat, nullptr, window, userData);
}

int32_t KillTimerEvent(TimerEvent* event)
{
    InitScheduler();
    if (!event)
        return 0;
    // A one-shot event is off the queue while it is delivered and the dispatcher still needs it,
    // so it is not deleted here. A repeating one is queued during its call and takes the ordinary
    // path below.
    if (event == g_delivering) {
        if (Queued(event))
            UnlinkEvent(event);
        g_deliveringKilled = true; // the dispatcher frees it when the delivery returns
        return 1;
    }
    if (!Queued(event))
        return 0;
    UnlinkEvent(event);
    delete event;
    return 1;
}

void KillWindowTimer(BaseWindow* window, uintptr_t userData)
{
    InitScheduler();
    for (TimerEvent* e = g_events; e; e = e->next)
        if (!e->function && e->window == window && e->userData == userData) {
            // Stops at the first match, as the entry is freed and its next link cannot be
            // followed.
            KillTimerEvent(e);
            return;
        }
}

void KillCallbackTimer(TimerFunction function, uintptr_t userData)
{
    InitScheduler();
    for (TimerEvent* e = g_events; e; e = e->next)
        if (e->function == function && e->userData == userData) {
            KillTimerEvent(e);
            return;
        }
}

void DelayWindowTimers(const std::vector<BaseWindow*>& windows, uint32_t ms)
{
    if (windows.empty() || ms == 0)
        return;
    // Taken out in due order and put back in it, so that ties keep their order.
    std::vector<TimerEvent*> delayed;
    for (TimerEvent* e = g_events; e;) {
        // Read before unlinking, which clears the links.
        TimerEvent* next = e->next;
        if (!e->function && e->window && std::find(windows.begin(), windows.end(), e->window) != windows.end()) {
            UnlinkEvent(e);
            // Changed only while off the queue, since a new due time in place would break the
            // sorted order the dispatcher relies on.
            e->due += ms;
            delayed.push_back(e);
        }
        e = next;
    }
    for (TimerEvent* e : delayed)
        InsertTimerEvent(e);
}

// A snapshot: the events still belong to the scheduler, and a pointer is good only until its event
// is killed or delivered for the last time.
std::vector<TimerEvent*> QueuedTimerEvents()
{
    std::vector<TimerEvent*> events;
    for (TimerEvent* e = g_events; e; e = e->next)
        events.push_back(e);
    return events;
}

// due is an absolute time on the clock of Now(), not a delay. An event that is not queued is left
// alone.
void RescheduleTimerEvent(TimerEvent* event, uint64_t due)
{
    if (!event || !Queued(event))
        return;
    UnlinkEvent(event);
    event->due = due;
    InsertTimerEvent(event);
}

uint64_t TimerMillisecondsLeft(const TimerEvent& event)
{
    const uint64_t now = Now();
    // The times are unsigned, so subtracting for an overdue event would wrap to a huge number.
    return event.due > now ? event.due - now : 0;
}

// Events hold a plain window pointer that the dispatcher calls through, so a window's timers have
// to go before the window does.
void KillAllWindowTimers(BaseWindow* window)
{
    if (!window)
        return;
    for (TimerEvent* e = g_events; e;) {
        TimerEvent* next = e->next;
        if (!e->function && e->window == window) {
            UnlinkEvent(e);
            delete e;
        }
        e = next;
    }
    if (g_delivering && !g_delivering->function && g_delivering->window == window && !Queued(g_delivering))
        g_deliveringKilled = true;
}

// Each suspension needs its own resume. Due times keep running meanwhile, so overdue events are
// delivered once the count is back to 0.
void SuspendTimers() { ++g_eventSuspend; }
void ResumeTimers()
{
    if (g_eventSuspend > 0)
        --g_eventSuspend;
}
bool TimersSuspended() { return g_eventSuspend > 0; }
void SuspendIdleTasks() { ++g_taskSuspend; }
void ResumeIdleTasks()
{
    if (g_taskSuspend > 0)
        --g_taskSuspend;
}
bool IdleTasksSuspended() { return g_taskSuspend > 0; }

// The current turn still finishes. The flag stays set until the scheduler is started again after a
// shutdown.
void StopMainLoop() { g_stop = true; }

int32_t DispatchDueTimers(uint64_t now)
{
    int32_t delivered = 0;
    // The head is read anew on each pass because a delivery may change the queue. The limit keeps
    // a long backlog from holding up messages.
    while (g_events && delivered < kMaxEventsPerTurn && g_events->due <= now) {
        TimerEvent* e = g_events;
        // With interval 100, an event due at 1000 and delivered at 1250 is next due at 1350; the
        // times in between are dropped.
        UnlinkEvent(e);
        // A late event does not catch up: its next time counts from now.
        e->due = now + e->interval;
        if (e->repeat)
            InsertTimerEvent(e);
        ++delivered;
        // Copied now, because a repeating event may be killed and freed during its own call.
        const bool oneShot = !e->repeat;
        TimerEvent* const outer = g_delivering; // a delivery may run a modal loop of its own
        const bool outerKilled = g_deliveringKilled;
        if (oneShot) {
            g_delivering = e;
            g_deliveringKilled = false;
        }
        if (e->function)
            e->function(e, e->interval, e->repeat, e->userData, now);
        else if (e->window)
            e->window->WMTimer(e, e->userData);
        if (oneShot) {
            // Read before the outer delivery's state is put back over it.
            const bool killed = g_deliveringKilled;
            g_delivering = outer;
            g_deliveringKilled = outerKilled;
            // A delivery may queue its own event again; it then lives on unless it was killed too.
            if (killed || !Queued(e))
                delete e;
        }
    }
    return delivered;
}

bool PumpOnce()
{
    // Taken once, so events that fall due while a message or task runs wait for the next turn.
    const uint64_t now = Now();
    bool result = true;
    platform::WindowMessage m;
    if (g_taskSuspend > 0 || !g_tasks) {
        if (platform::PeekWindowMessage(m, true)) {
            if (m.message == platform::WM_QUIT)
                result = false;
            else
                TranslateAndDispatch(m);
        }
        // Gives up the rest of the time slice, as this branch polls and never waits for a message.
        platform::SleepMilliseconds(0);
    } else if (now >= g_tasks->due && !(g_messageOwed && platform::PeekWindowMessage(m, false))) {
        // Worked out before the run, since the task may free itself. With period 20, a run from
        // 1000 to 1025 passes 1020, so a waiting message goes first next turn.
        const uint64_t next = now + g_tasks->period;
        RunTask(g_tasks, now);
        g_messageOwed = Now() >= next;
    } else if (platform::PeekWindowMessage(m, true)) {
        g_messageOwed = false;
        if (m.message == platform::WM_QUIT)
            result = false;
        else
            TranslateAndDispatch(m);
    } else {
        // Nothing is due and no message waits, so tasks take turns: the earliest one that has not
        // run in this cycle is chosen, and once all have run, a new cycle starts at the head.
        IdleTask* chosen = nullptr;
        for (IdleTask* t = g_tasks; t && !chosen; t = t->next)
            if (!t->ranThisCycle)
                chosen = t;
        if (!chosen) {
            for (IdleTask* t = g_tasks; t; t = t->next)
                t->ranThisCycle = 0;
            chosen = g_tasks;
        }
        RunTask(chosen, now);
    }
    if (g_eventSuspend == 0)
        DispatchDueTimers(now);
    return g_stop ? false : result;
}

bool RunOneTurn()
{
    InitScheduler();
    return PumpOnce();
}

// Returns on a quit message or after StopMainLoop. It never blocks: with tasks present, an idle
// turn runs one of them early.
void RunMainLoop()
{
    InitScheduler();
    while (PumpOnce()) {
    }
}

int32_t IdleTaskCount()
{
    int32_t n = 0;
    for (IdleTask* t = g_tasks; t; t = t->next)
        ++n;
    return n;
}

// A one-shot event is not counted during its own delivery unless it has been queued again.
int32_t TimerEventCount()
{
    int32_t n = 0;
    for (TimerEvent* e = g_events; e; e = e->next)
        ++n;
    return n;
}
