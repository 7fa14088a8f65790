// Tests of the tools run the built program through the shell and look at what it printed.
#pragma once
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

struct ProgramResult {
    std::string out;
    int status = -1; // the exit code; -1 when the program did not exit by itself
    int signal = 0;  // the signal that ended it, if one did
};

// The command line goes to the shell whole: the caller chooses where stderr goes.
inline ProgramResult RunCommandLine(const std::string& command)
{
    ProgramResult r;
    std::FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return r;
    char buffer[512];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        r.out.append(buffer, n);
    const int status = pclose(pipe);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

// In a child process: becomes the program (args[0]) or ends with status 127.
[[noreturn]] inline void ExecProgram(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
}

struct ProgramLimits {
    rlim_t fileBytes = 0;                  // files may not grow past this (0: no limit), as on a full disk
    std::vector<std::string> environment;  // NAME=VALUE added for the program
    unsigned seconds = 0;                  // ended by SIGALRM after this long (0: never), so a hang fails
};

// Runs the program without a shell; standard output and error are gathered together. Under a
// file limit SIGXFSZ is ignored, so a write past it fails as on a full disk instead of killing.
inline ProgramResult RunProgram(const std::vector<std::string>& args, const ProgramLimits& limits = {})
{
    ProgramResult r;
    int fds[2];
    if (args.empty() || ::pipe(fds) != 0)
        return r;
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return r;
    }
    if (pid == 0) {
        ::dup2(fds[1], 1);
        ::dup2(fds[1], 2);
        ::close(fds[0]);
        ::close(fds[1]);
        if (limits.fileBytes) {
            std::signal(SIGXFSZ, SIG_IGN);
            rlimit l{limits.fileBytes, limits.fileBytes};
            ::setrlimit(RLIMIT_FSIZE, &l);
        }
        if (limits.seconds)
            ::alarm(limits.seconds);
        for (const std::string& e : limits.environment)
            ::putenv(const_cast<char*>(e.c_str()));
        ExecProgram(args);
    }
    ::close(fds[1]);
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0)
        r.out.append(buffer, static_cast<size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return r;
}

// A copy of the sample install of its own (folder NAME-install) with a settings store (file
// NAME-settings.reg) pointing at it: the game allows one copy of itself per install, so tests that
// run it side by side never share one. Answers the environment prefix for the game's command line.
inline std::string PrivateSampleInstall(const std::string& sample, const std::string& bin, const std::string& name)
{
    const std::string install = name + "-install", settings = name + "-settings.reg";
    std::error_code error;
    std::filesystem::remove_all(install, error);
    std::filesystem::copy(sample, install, std::filesystem::copy_options::recursive, error);
    const std::string env = "VELMORA_SETTINGS=" + settings + " ";
    const std::string setup = env + bin + "/installsettings " + install + " >/dev/null";
    if (error || std::system(setup.c_str()) != 0)
        return "";
    return env;
}
