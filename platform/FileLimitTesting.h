// Tests of writers on a full disk: a child process whose files may not grow past a limit.
#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <functional>

// Runs fn in a child process whose files may not grow past limit bytes; the child's status is
// 0 when fn answered true, 1 when it answered false, 100 + the wait status when it did not end.
inline int InChildWithFileLimit(rlim_t limit, const std::function<bool()>& fn)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        std::signal(SIGXFSZ, SIG_IGN); // a write past the limit then fails instead of killing
        rlimit r{limit, limit};
        ::setrlimit(RLIMIT_FSIZE, &r);
        ::_exit(fn() ? 0 : 1);
    }
    int status = -1;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + status;
}
