// Whole-file reads and writes of the files the project keeps.
#include "platform/FileIO.h"
#include "platform/Paths.h"

#include <atomic>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& out, size_t maxBytes)
{
    out.clear();
    std::FILE* f = OpenFile(path, "rb");
    if (!f)
        return false;
    bool ok = true;
    uint8_t buf[65536];
    for (;;) {
        size_t n = std::fread(buf, 1, sizeof buf, f);
        if (n == 0)
            break;
        if (out.size() + n > maxBytes) {
            ok = false;
            break;
        }
        out.insert(out.end(), buf, buf + n);
    }
    if (std::ferror(f))
        ok = false;
    std::fclose(f);
    if (!ok)
        out.clear();
    return ok;
}

bool WriteWholeFileAtomic(const std::string& path, const void* data, size_t size, bool ownerOnly)
{
    std::string target = ResolvePathForWrite(path);
    if (target.empty())
        return false;
    static std::atomic<unsigned> counter{0};
    std::string temp = target + ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, ownerOnly ? 0600 : 0644);
    if (fd < 0)
        return false;
    std::FILE* f = ::fdopen(fd, "wb");
    if (!f) {
        ::close(fd);
        std::remove(temp.c_str());
        return false;
    }
    bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
    ok = (std::fflush(f) == 0) && ok;
    ok = (std::fclose(f) == 0) && ok;
    if (ok && std::rename(temp.c_str(), target.c_str()) != 0)
        ok = false;
    if (!ok)
        std::remove(temp.c_str());
    return ok;
}

} // namespace platform
