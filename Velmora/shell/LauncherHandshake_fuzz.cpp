// The launcher block as any launcher could leave it: the bytes fill the block and the game polls
// it a few times. The handler never sees more data than the block holds, and polling never
// crashes whatever the state, command and length fields say.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

#include "Velmora/shell/LauncherHandshake.h"
#include "platform/LauncherBlock.h"

namespace {

int32_t FuzzLauncherHandler(int32_t command, int32_t, const char* data, int32_t length, intptr_t)
{
    if (length < 0 || static_cast<size_t>(length) > platform::launcher::kMaxData || (length > 0 && !data))
        std::abort();
    volatile char sum = 0;
    for (int32_t i = 0; i < length; ++i)
        sum = static_cast<char>(sum + data[i]);
    return command & 3; // every kind of answer: later, busy, a reply
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string name = "fuzz-" + std::to_string(getpid());
    if (KICKAPP_start(name.c_str(), &FuzzLauncherHandler, 0) != 1)
        return 0;
    platform::LauncherBlock launcher;
    if (launcher.Open(name, false, nullptr)) {
        for (size_t offset = 0; offset + 4 <= platform::launcher::kBlockSize && offset + 4 <= size; offset += 4) {
            uint32_t v;
            std::memcpy(&v, data + offset, 4);
            launcher.Store(offset, v);
        }
        for (int i = 0; i < 4; ++i) {
            KICKAPP_poll();
            KICKAPP_reply(0, i);
        }
    }
    KICKAPP_stop();
    return 0;
}
