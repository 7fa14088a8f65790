// Tests of the tools run the built program through the shell and look at what it printed.
#pragma once
#include <sys/resource.h>
#include <sys/stat.h>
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

// A whole file's bytes; empty when it cannot be read.
inline std::string ReadFileBytes(const std::string& path)
{
    std::string bytes;
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
            bytes.append(buffer, n);
        std::fclose(f);
    }
    return bytes;
}

// The places a writer must refuse, or survive without losing the file already there: a read-only
// file, a pipe, a folder, a link to nothing, a folder that does not exist, and a disk that fills
// (a file-size limit below what the writer writes). Made fresh under names starting with stem.
struct WriteTarget {
    std::string kind;
    std::string path;
    rlim_t fileBytes = 0; // the limit to run the writer under (0: none)
    bool holdsOld = false; // a regular file with the old bytes, which must stay whole
};

inline std::vector<WriteTarget> MakeWriteTargets(const std::string& stem, const std::string& extension, const std::string& old,
                                                 rlim_t fullAt)
{
    namespace fs = std::filesystem;
    std::error_code error;
    std::vector<WriteTarget> targets;
    auto fresh = [&](const std::string& kind) {
        const std::string path = stem + "_" + kind + extension;
        if (fs::is_directory(fs::symlink_status(path, error)))
            ::chmod(path.c_str(), 0700);
        fs::remove_all(path, error);
        targets.push_back({kind, path, 0, false});
        return path;
    };
    auto withOld = [&](const std::string& path, mode_t mode) {
        if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
            std::fwrite(old.data(), 1, old.size(), f);
            std::fclose(f);
        }
        ::chmod(path.c_str(), mode);
        targets.back().holdsOld = true;
    };
    withOld(fresh("readonly"), 0444);
    ::mkfifo(fresh("fifo").c_str(), 0600);
    fs::create_directory(fresh("folder"), error);
    fs::remove(stem + "_nowhere" + extension, error);
    fs::create_symlink(stem + "_nowhere" + extension, fresh("dangling"), error);
    fs::remove_all(stem + "_nofolder", error);
    targets.push_back({"missing-folder", stem + "_nofolder/file" + extension, 0, false});
    withOld(fresh("full"), 0644);
    targets.back().fileBytes = fullAt;
    return targets;
}

// What stands at path now: the old bytes whole for a file that held them, else the same kind of thing.
inline bool TargetUnchanged(const WriteTarget& t, const std::string& old)
{
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::file_status s = fs::symlink_status(t.path, error);
    if (t.holdsOld)
        return fs::is_regular_file(s) && ReadFileBytes(t.path) == old;
    if (t.kind == "fifo")
        return fs::is_fifo(s);
    if (t.kind == "folder")
        return fs::is_directory(s) && fs::is_empty(t.path, error);
    if (t.kind == "dangling")
        return fs::is_symlink(s) && !fs::exists(t.path, error);
    return !fs::exists(s);
}
