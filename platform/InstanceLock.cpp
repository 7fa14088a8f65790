// The instance lock over flock(2): per open file, so a second holder in the same process is
// refused as one in another process is.
#include "platform/InstanceLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/Paths.h"

namespace platform {

InstanceLock::~InstanceLock() { Release(); }

bool InstanceLock::Acquire(const std::string& path)
{
    Release();
    const std::string resolved = ResolvePathForWrite(path);
    // A holder that lets go removes the file: a lock taken on a file that was removed meanwhile
    // is on no file another copy finds, so it is taken again on the one that stands there now.
    for (int attempt = 0; attempt < 8; ++attempt) {
        const int fd = ::open(resolved.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0)
            return false;
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            return false;
        }
        struct stat held{}, named{};
        if (::fstat(fd, &held) == 0 && ::stat(resolved.c_str(), &named) == 0 && held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
            m_fd = fd;
            m_path = resolved;
            return true;
        }
        ::close(fd);
    }
    return false;
}

void InstanceLock::Release()
{
    if (m_fd < 0)
        return;
    // Removed while still locked, so no other copy takes the lock on a file about to go.
    ::unlink(m_path.c_str());
    ::flock(m_fd, LOCK_UN);
    ::close(m_fd);
    m_fd = -1;
    m_path.clear();
}

} // namespace platform
