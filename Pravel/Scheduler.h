// The program's main loop: a message pump for the application window with periodic tasks (the
// game's frame) and timed events to a function or a window's WMTimer, all on the window thread.
#pragma once
#include <cstdint>
#include <vector>

class BaseWindow;
struct IdleTask;
struct TimerEvent;

using IdleTaskFunction = void (*)(IdleTask* task, uintptr_t userData);
using TimerFunction = int32_t (*)(TimerEvent* event, uint32_t interval, int32_t repeat, uintptr_t userData, uint64_t now);

// Times are milliseconds of the process clock, 64 bits wide so that they never wrap.
struct IdleTask {
    uint64_t due = 0;
    uint32_t period = 0;
    int32_t ranThisCycle = 0;
    IdleTaskFunction function = nullptr;
    uintptr_t userData = 0;
    IdleTask* next = nullptr;
};

struct TimerEvent {
    uint64_t due = 0;
    uint32_t interval = 1;
    int32_t repeat = 0;
    TimerFunction function = nullptr; // set when the target is a function
    BaseWindow* window = nullptr;     // else the window that gets WMTimer
    uintptr_t userData = 0;
    TimerEvent* next = nullptr;
    TimerEvent* prev = nullptr;
};

// Period 0 becomes 10000 ms. Null for a null function.
IdleTask* AddIdleTask(uint32_t period, IdleTaskFunction function, uintptr_t userData);
void RemoveIdleTask(IdleTask* task);
TimerEvent* AddTimerCallback(uint32_t interval, TimerFunction function, uintptr_t userData, int32_t repeat);
TimerEvent* AddWindowTimer(uint32_t interval, BaseWindow* window, uintptr_t userData, int32_t repeat);
// Inserts after every event due at or before it; 1 when it became the first.
int32_t InsertTimerEvent(TimerEvent* event);
// Removes and frees the event; 0 for null or an event that is no longer queued. Safe from inside
// the event's own delivery.
int32_t KillTimerEvent(TimerEvent* event);
// The first event in due order with that target and user data.
void KillWindowTimer(BaseWindow* window, uintptr_t userData);
void KillCallbackTimer(TimerFunction function, uintptr_t userData);
// Every event that targets the window (its destructor calls this).
void KillAllWindowTimers(BaseWindow* window);
// Every queued event that targets one of the windows becomes due ms later; events due together
// stay in the order they had.
void DelayWindowTimers(const std::vector<BaseWindow*>& windows, uint32_t ms);
// The queued events in due order (a saved game keeps the stations' timers).
std::vector<TimerEvent*> QueuedTimerEvents();
// A queued event becomes due at due, after every event due at or before then.
void RescheduleTimerEvent(TimerEvent* event, uint64_t due);
// Milliseconds until the event is due on the scheduler's clock (0 when it is due already): what a
// saved game keeps of a timer, to give back with RescheduleTimerEvent.
uint64_t TimerMillisecondsLeft(const TimerEvent& event);

void SuspendTimers();
void ResumeTimers();
bool TimersSuspended();
void SuspendIdleTasks();
void ResumeIdleTasks();
bool IdleTasksSuspended();

void StopMainLoop();
// One turn; false when WM_QUIT was taken or the loop was stopped.
bool PumpOnce();
bool RunOneTurn();
void RunMainLoop();
// Delivers up to ten due events; the number delivered.
int32_t DispatchDueTimers(uint64_t now);

void InitScheduler();
void ShutdownScheduler();
// How many tasks and events are queued (tests and diagnostics).
int32_t IdleTaskCount();
int32_t TimerEventCount();
