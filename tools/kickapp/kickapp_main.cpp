// kickapp: a launcher of ours for the launcher handshake. Posts one command with its data on
// block NAME, keeps its sequence moving every 100 ms while it waits for the reply, prints it and
// returns the block to idle; with --no-collect it stays silent and reports the state instead.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/LauncherBlock.h"

using namespace platform::launcher;

namespace {

int Usage()
{
    std::fprintf(stderr, "usage: kickapp NAME COMMAND [--data TEXT] [--timeout MS] [--no-collect]\n");
    return 2;
}

void Sleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return Usage();
    const std::string name = argv[1];
    char* end = nullptr;
    const long command = std::strtol(argv[2], &end, 10);
    if (*end != '\0' || command <= 0 || command > 0x7FFFFFFF)
        return Usage();
    std::string data;
    long timeout = 10000;
    bool collect = true;
    for (int i = 3; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--data" && i + 1 < argc) {
            data = argv[++i];
        } else if (a == "--timeout" && i + 1 < argc) {
            timeout = std::strtol(argv[++i], &end, 10);
            if (*end != '\0' || timeout < 0)
                return Usage();
        } else if (a == "--no-collect") {
            collect = false;
        } else {
            return Usage();
        }
    }
    platform::LauncherBlock block;
    std::string why;
    if (!block.Open(name, false, &why)) {
        std::fprintf(stderr, "kickapp: %s\n", why.c_str());
        return 1;
    }
    uint32_t sequence = block.Load(kSequence) + 1;
    block.Store(kSequence, sequence);
    block.Store(kCommand, static_cast<uint32_t>(command));
    block.SetData(data);
    block.Store(kReplyWanted, 1);
    block.Store(kState, 1);
    if (!collect) {
        for (long waited = 0; waited < timeout; waited += 500) {
            Sleep(500);
            std::printf("state %u\n", block.Load(kState));
            std::fflush(stdout);
        }
        return 0;
    }
    for (long waited = 0; waited < timeout; waited += 100) {
        Sleep(100);
        block.Store(kSequence, ++sequence);
        if (block.Load(kState) == 3) {
            std::printf("reply %d polls %u\n", static_cast<int32_t>(block.Load(kReply)), block.Load(kPollCount));
            block.Store(kReplyWanted, 0);
            block.Store(kCommand, 0);
            block.Store(kState, 0);
            return 0;
        }
    }
    std::printf("timeout state %u\n", block.Load(kState));
    block.Store(kReplyWanted, 0);
    return 1;
}
