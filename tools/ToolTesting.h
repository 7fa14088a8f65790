// Tests of the tools run the built program through the shell and look at what it printed.
#pragma once
#include <sys/wait.h>

#include <cstdio>
#include <string>

struct ProgramResult {
    std::string out;
    int status = -1; // the exit code; -1 when the program did not exit by itself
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
