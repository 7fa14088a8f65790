// Test aid, preloaded into a tool: after VELMORA_KILL_AFTER_WRITES writes or renames of files
// (the standard streams not counted) the process is killed, as a kill -9 at that moment would.
#include <dlfcn.h>
#include <sys/types.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace {

long g_left = -2; // -2: not read yet; -1: never

void Step(int fd)
{
    if (fd >= 0 && fd <= 2)
        return;
    if (g_left == -2) {
        const char* value = std::getenv("VELMORA_KILL_AFTER_WRITES");
        g_left = value ? std::atol(value) : -1;
    }
    if (g_left == 0)
        ::kill(::getpid(), SIGKILL);
    if (g_left > 0)
        --g_left;
}

template <typename F>
F Next(const char* name)
{
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" {

ssize_t write(int fd, const void* data, size_t n)
{
    static auto real = Next<ssize_t (*)(int, const void*, size_t)>("write");
    Step(fd);
    return real(fd, data, n);
}

ssize_t pwrite(int fd, const void* data, size_t n, off_t at)
{
    static auto real = Next<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite");
    Step(fd);
    return real(fd, data, n, at);
}

ssize_t pwrite64(int fd, const void* data, size_t n, off_t at)
{
    static auto real = Next<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite64");
    Step(fd);
    return real(fd, data, n, at);
}

int rename(const char* from, const char* to)
{
    static auto real = Next<int (*)(const char*, const char*)>("rename");
    Step(-1);
    return real(from, to);
}

} // extern "C"
