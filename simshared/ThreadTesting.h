// Test helpers for code that starts a thread and joins it: the process's threads by id. A joined
// thread leaves the process's list a moment after the join returns, so a test waits for it to go
// rather than counting the threads at one instant.
#pragma once
#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <thread>

// The ids of the process's threads.
inline std::set<std::string> ThreadIds()
{
    std::set<std::string> ids;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
        ids.insert(entry.path().filename().string());
    return ids;
}

// The threads that are here now and were not in before.
inline std::set<std::string> StartedSince(const std::set<std::string>& before)
{
    std::set<std::string> started;
    for (const std::string& id : ThreadIds())
        if (!before.count(id))
            started.insert(id);
    return started;
}

// Whether one of the threads started has left the process within 5 s: the one a connection
// started (a sanitizer may have started one of its own with it, which stays).
inline bool OneThreadLeft(const std::set<std::string>& started)
{
    for (int i = 0; i < 5000; ++i) {
        const std::set<std::string> now = ThreadIds();
        for (const std::string& id : started)
            if (!now.count(id))
                return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}
