// Web pages: xdg-open started on the address, reaped by a thread of its own.
#include "Velmora/multiplayer/WebPage.h"

#include <spawn.h>
#include <sys/wait.h>

#include <thread>
#include <vector>

extern char** environ;

bool IsWebAddress(const std::string& address)
{
    const bool scheme = address.rfind("http://", 0) == 0 || address.rfind("https://", 0) == 0;
    if (!scheme || address.size() > 2000)
        return false;
    for (unsigned char c : address)
        if (c <= ' ' || c >= 0x7F)
            return false;
    return true;
}

bool LaunchWebBrowser(const std::string& address)
{
    if (!IsWebAddress(address))
        return false;
    std::string program = "xdg-open", argument = address;
    std::vector<char*> argv{program.data(), argument.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv.data(), environ) != 0)
        return false;
    // The opener may run as long as the browser does: the game does not wait for it.
    std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
    return true;
}
