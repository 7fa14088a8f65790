// The timers of a multiplayer window: notifications act through them, outside the session's
// pump. One timer an id: a second start of an id that runs is refused, so a notification that
// comes twice before its timer fires is handled once. Each timer keeps the data it acts on.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

class BaseWindow;
struct TimerEvent;

class MPWindowTimers {
public:
    // owner names the window in the refusal's debug line.
    MPWindowTimers(BaseWindow* window, const char* owner) : m_window(window), m_owner(owner) {}
    ~MPWindowTimers() { StopAll(); }
    MPWindowTimers(const MPWindowTimers&) = delete;
    MPWindowTimers& operator=(const MPWindowTimers&) = delete;

    // The window's WMTimer gets the id as its user data every periodMs; false when the id runs.
    bool Start(int32_t id, uint32_t periodMs, std::vector<uint8_t> data = {});
    bool Running(int32_t id) const;
    // Stops the timer and hands over its data (empty when it did not run).
    std::vector<uint8_t> Take(int32_t id);
    void StopAll();

private:
    struct Entry {
        int32_t id = 0;
        TimerEvent* event = nullptr;
        std::vector<uint8_t> data;
    };
    BaseWindow* m_window;
    std::string m_owner;
    std::vector<Entry> m_timers;
};
