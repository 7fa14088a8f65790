// A multiplayer window's timers on the toolkit's scheduler.
#include "Velmora/frontend/MPWindowTimers.h"

#include <algorithm>

#include "Pravel/Scheduler.h"
#include "Velmora/shell/DebugPrint.h"

// Keeps one listed entry an id, holding the scheduler's event and the data: Start adds it, firing
// leaves it listed so that the timer repeats, and Take or StopAll kills the event and drops the
// entry, which frees the id for another Start.
bool MPWindowTimers::Start(int32_t id, uint32_t periodMs, std::vector<uint8_t> data)
{
    if (Running(id)) {
        DebugPrint("%s TIMER ID: %d NOT SET BECAUSE IT IS ALREADY SET\n", m_owner.c_str(), id);
        return false;
    }
    TimerEvent* event = AddWindowTimer(periodMs, m_window, static_cast<uintptr_t>(id), -1);
    if (!event)
        return false;
    m_timers.push_back({id, event, std::move(data)});
    return true;
}

bool MPWindowTimers::Running(int32_t id) const
{
    return std::any_of(m_timers.begin(), m_timers.end(), [id](const Entry& e) { return e.id == id; });
}

std::vector<uint8_t> MPWindowTimers::Take(int32_t id)
{
    auto it = std::find_if(m_timers.begin(), m_timers.end(), [id](const Entry& e) { return e.id == id; });
    if (it == m_timers.end())
        return {};
    // The data is moved out first: the erase below destroys the entry that holds it.
    std::vector<uint8_t> data = std::move(it->data);
    KillTimerEvent(it->event);
    m_timers.erase(it);
    return data;
}

void MPWindowTimers::StopAll()
{
    for (Entry& e : m_timers)
        KillTimerEvent(e.event);
    m_timers.clear();
}
