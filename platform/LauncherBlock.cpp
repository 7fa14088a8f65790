// The launcher block over POSIX shared memory.
#include "platform/LauncherBlock.h"

#include <atomic>
#include <bit>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

// Creates or opens a small shared-memory block and gives two processes checked access to its
// fields. Open works out whether this call made the block, checks owner, mode and size, and maps
// it; the object takes over the descriptor and mapping only after all of that has passed. The
// creator holds a file lock on the descriptor, which is how a later Open tells a live block from
// an abandoned one. Field and data access goes through Intact first, and once that has seen a
// wrong size the memory is left alone until the next Open.
static_assert(std::endian::native == std::endian::little, "the block's fields are little-endian as stored");

namespace {

bool FailBlock(std::string* why, const std::string& message)
{
    if (why)
        *why = message;
    return false;
}

bool BareBlockName(const std::string& name)
{
    if (name.empty() || name.size() > 64)
        return false;
    for (char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_'))
            return false;
    return true;
}

} // namespace

bool LauncherBlock::Open(const std::string& name, bool create, std::string* why, bool* existed)
{
    Close();
    if (existed)
        *existed = false;
    if (!BareBlockName(name))
        return FailBlock(why, "the block name must be 1-64 letters, digits, '-' or '_'");
    const std::string path = PathOf(name);
    int fd = -1;
    bool made = false;
    if (create) {
        // O_EXCL makes creation and the test for an existing name one step, so made is true just
        // for a block this call brought into being.
        fd = shm_open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        made = fd >= 0;
        if (fd < 0 && errno == EEXIST) {
            // A game holds its block locked while it runs: a block of ours that nobody holds was
            // left by one that was killed, and is made anew. Anything else is refused below.
            const int old = shm_open(path.c_str(), O_RDWR | O_CLOEXEC, 0);
            struct stat st {};
            const bool ours = old >= 0 && fstat(old, &st) == 0 && st.st_uid == geteuid() && (st.st_mode & 077) == 0 &&
                              static_cast<uint64_t>(st.st_size) == launcher::kBlockSize;
            // Getting the lock shows that no holder is left, since the system drops it when a
            // process ends. The name is removed before old is closed, so the lock is still held at
            // that point.
            if (ours && flock(old, LOCK_EX | LOCK_NB) == 0) {
                shm_unlink(path.c_str());
                close(old);
                fd = shm_open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
                made = fd >= 0;
            } else {
                if (old >= 0)
                    close(old);
                if (existed)
                    *existed = true;
            }
        }
    }
    if (fd < 0)
        fd = shm_open(path.c_str(), O_RDWR | O_CLOEXEC, 0);
    if (fd < 0)
        return FailBlock(why, path + ": " + std::strerror(errno));
    if (made && flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Saved first, as close and shm_unlink may overwrite errno.
        const std::string reason = std::strerror(errno);
        close(fd);
        shm_unlink(path.c_str());
        return FailBlock(why, path + ": " + reason);
    }
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        close(fd);
        return FailBlock(why, path + ": " + std::strerror(errno));
    }
    // Another user's block could feed us commands or read our replies.
    if (st.st_uid != geteuid()) {
        close(fd);
        return FailBlock(why, path + " belongs to another user");
    }
    if ((st.st_mode & 077) != 0) {
        close(fd);
        return FailBlock(why, path + " is open to other users");
    }
    // A new block has size 0 and grows with zero bytes, so its fields start at 0. st was read
    // before this, which is why the size check below skips a block just made.
    if (made && ftruncate(fd, static_cast<off_t>(launcher::kBlockSize)) != 0) {
        const std::string reason = std::strerror(errno);
        close(fd);
        shm_unlink(path.c_str());
        return FailBlock(why, path + ": " + reason);
    }
    if (!made && static_cast<uint64_t>(st.st_size) != launcher::kBlockSize) {
        close(fd);
        return FailBlock(why, path + " is not a block of 1056 bytes");
    }
    void* view = mmap(nullptr, launcher::kBlockSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (view == MAP_FAILED) {
        const std::string reason = std::strerror(errno);
        close(fd);
        if (made)
            shm_unlink(path.c_str());
        return FailBlock(why, path + ": " + reason);
    }
    m_data = static_cast<uint8_t*>(view);
    m_fd = fd;
    m_broken = false;
    m_path = path;
    // Only the block this call made goes at Close: one found open belongs to another copy.
    m_owner = made;
    return true;
}

void LauncherBlock::Close()
{
    if (!m_data)
        return;
    munmap(m_data, launcher::kBlockSize);
    // A block cut under us may already be another's: only an intact one of our own is removed.
    if (m_owner && !m_broken)
        shm_unlink(m_path.c_str());
    close(m_fd);
    m_fd = -1;
    m_data = nullptr;
    m_owner = false;
    m_path.clear();
}

bool LauncherBlock::Intact() const
{
    if (!m_data || m_broken)
        return false;
    // Touching a mapped page that lies wholly past the end of a shrunken object raises SIGBUS, so
    // the size is asked for anew. The flag stays set even if the size comes back.
    struct stat st {};
    if (fstat(m_fd, &st) != 0 || static_cast<uint64_t>(st.st_size) != launcher::kBlockSize)
        m_broken = true;
    return !m_broken;
}

uint32_t LauncherBlock::Load(size_t offset) const
{
    // The last offset allowed is 1052, as 1052 + 4 = 1056; atomic_ref needs the 4-byte alignment.
    // A refused read gives 0, the same as a stored 0.
    if (offset + 4 > launcher::kBlockSize || offset % 4 != 0 || !Intact())
        return 0;
    return std::atomic_ref<uint32_t>(*reinterpret_cast<uint32_t*>(m_data + offset)).load(std::memory_order_acquire);
}

void LauncherBlock::Store(size_t offset, uint32_t value)
{
    if (offset + 4 > launcher::kBlockSize || offset % 4 != 0 || !Intact())
        return;
    std::atomic_ref<uint32_t>(*reinterpret_cast<uint32_t*>(m_data + offset)).store(value, std::memory_order_release);
}

std::string LauncherBlock::Data() const
{
    if (!Intact())
        return {};
    // The launcher's length is not trusted: at most the block's 1,024 bytes.
    uint32_t length = Load(launcher::kDataLength);
    // A stored length of 5,000 becomes 1,024. If the block was cut since the check above, Load
    // gave 0 and the string is empty.
    if (length > launcher::kMaxData)
        length = launcher::kMaxData;
    return std::string(reinterpret_cast<const char*>(m_data + launcher::kData), length);
}

void LauncherBlock::SetData(const std::string& data)
{
    if (!Intact())
        return;
    const size_t length = data.size() < launcher::kMaxData ? data.size() : launcher::kMaxData;
    // The bytes go in before the length: its release store pairs with the acquire in Load, so a
    // reader that sees the new length sees these bytes too.
    std::memcpy(m_data + launcher::kData, data.data(), length);
    Store(launcher::kDataLength, static_cast<uint32_t>(length));
}

} // namespace platform
