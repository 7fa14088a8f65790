// One running copy per install: an exclusive lock on a file, held while the holder lives and
// given back by the system when the process ends, however it ends. A holder that lets go removes
// the file, so a clean exit leaves nothing behind.
#pragma once
#include <string>

namespace platform {

class InstanceLock {
public:
    InstanceLock() = default;
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;
    // Creates the file when needed; false when another holder has it locked or it cannot be opened.
    bool Acquire(const std::string& path);
    // Removes the file and lets go.
    void Release();
    bool Held() const { return m_fd >= 0; }

private:
    int m_fd = -1;
    std::string m_path;
};

} // namespace platform
