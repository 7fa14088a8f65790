// Recognised text from any bytes against the command grammar; an input that starts "#JSGF" is a
// grammar instead (up to a line "%%", then the text). The parser answers, never crashes, and a
// parse of the command grammar names one of its rules.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/FileIO.h"
#include "platform/speech/SpeechGrammar.h"

namespace {

const platform::SpeechGrammar& FuzzCommandGrammar()
{
    static const platform::SpeechGrammar* grammar = [] {
        std::vector<uint8_t> bytes;
        auto* g = new platform::SpeechGrammar;
        if (!platform::ReadWholeFile(VELMORA_GRAMMAR_PATH, bytes) ||
            !g->Load(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), nullptr))
            std::abort();
        return g;
    }();
    return *grammar;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    platform::SpeechParse parse;
    if (input.rfind("#JSGF", 0) == 0) {
        const size_t split = input.find("\n%%\n");
        platform::SpeechGrammar grammar;
        std::string why;
        if (!grammar.Load(input.substr(0, split), &why)) {
            if (why.empty())
                std::abort();
            return 0;
        }
        if (split != std::string::npos)
            grammar.Parse(input.substr(split + 4), parse);
        return 0;
    }
    if (FuzzCommandGrammar().Parse(input, parse) && (parse.rule < 210 || parse.rule > 233))
        std::abort();
    platform::SpokenNumber(parse.properties);
    return 0;
}
