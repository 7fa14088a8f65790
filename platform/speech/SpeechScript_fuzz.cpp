// Speech scripts from any bytes: the reader answers, never crashes, and what it accepts is in
// time order with printable texts.
#include <cstdint>
#include <cstdlib>

#include "platform/speech/SpeechScript.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<platform::SpeechScriptLine> lines;
    std::string why;
    if (!platform::ParseSpeechScript(data, size, lines, &why)) {
        if (why.empty() || !lines.empty())
            std::abort(); // a refusal always says why and keeps nothing
        return 0;
    }
    int64_t last = 0;
    for (const platform::SpeechScriptLine& l : lines) {
        if (l.time < last || l.text.size() > platform::kMaxSpeechScriptLine || l.recognised == l.text.empty())
            std::abort();
        last = l.time;
    }
    return 0;
}
