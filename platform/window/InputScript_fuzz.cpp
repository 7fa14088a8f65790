// Input scripts from any bytes: the reader answers, never crashes, and what it accepts is in
// time order with coordinates that fit a mouse message.
#include <cstdint>
#include <cstdlib>

#include "platform/window/InputScript.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<platform::ScriptedEvent> events;
    std::string why;
    if (!platform::ParseInputScript(data, size, events, &why)) {
        if (why.empty() || !events.empty())
            std::abort(); // a refusal always says why and keeps nothing
        return 0;
    }
    int64_t last = 0;
    std::vector<platform::WindowMessage> out;
    for (const platform::ScriptedEvent& e : events) {
        if (e.time < last || e.x < -32768 || e.x > 32767 || e.y < -32768 || e.y > 32767)
            std::abort();
        last = e.time;
        platform::MessagesFromScriptedEvent(e, nullptr, out);
    }
    return 0;
}
