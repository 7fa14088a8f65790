// The launcher block over POSIX shared memory.
#include "platform/LauncherBlock.h"

#include <atomic>
#include <bit>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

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
        fd = shm_open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        made = fd >= 0;
        if (fd < 0 && errno == EEXIST && existed)
            *existed = true;
    }
    if (fd < 0)
        fd = shm_open(path.c_str(), O_RDWR | O_CLOEXEC, 0);
    if (fd < 0)
        return FailBlock(why, path + ": " + std::strerror(errno));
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
    close(fd);
    if (view == MAP_FAILED) {
        if (made)
            shm_unlink(path.c_str());
        return FailBlock(why, path + ": " + std::strerror(errno));
    }
    m_data = static_cast<uint8_t*>(view);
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
    if (m_owner)
        shm_unlink(m_path.c_str());
    m_data = nullptr;
    m_owner = false;
    m_path.clear();
}

uint32_t LauncherBlock::Load(size_t offset) const
{
    if (!m_data || offset + 4 > launcher::kBlockSize || offset % 4 != 0)
        return 0;
    return std::atomic_ref<uint32_t>(*reinterpret_cast<uint32_t*>(m_data + offset)).load(std::memory_order_acquire);
}

void LauncherBlock::Store(size_t offset, uint32_t value)
{
    if (!m_data || offset + 4 > launcher::kBlockSize || offset % 4 != 0)
        return;
    std::atomic_ref<uint32_t>(*reinterpret_cast<uint32_t*>(m_data + offset)).store(value, std::memory_order_release);
}

std::string LauncherBlock::Data() const
{
    if (!m_data)
        return {};
    // The launcher's length is not trusted: at most the block's 1,024 bytes.
    uint32_t length = Load(launcher::kDataLength);
    if (length > launcher::kMaxData)
        length = launcher::kMaxData;
    return std::string(reinterpret_cast<const char*>(m_data + launcher::kData), length);
}

void LauncherBlock::SetData(const std::string& data)
{
    if (!m_data)
        return;
    const size_t length = data.size() < launcher::kMaxData ? data.size() : launcher::kMaxData;
    std::memcpy(m_data + launcher::kData, data.data(), length);
    Store(launcher::kDataLength, static_cast<uint32_t>(length));
}

} // namespace platform
