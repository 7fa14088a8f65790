// speechcheck: phrases (or the decoded text of a WAV file) through the command grammar and the
// spoken commands' actions, against a container that prints what it is sent.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Velmora/command/SpeechCommands.h"
#include "Velmora/shell/SpeechRecognition.h"
#include "platform/FileIO.h"
#include "platform/speech/SpeechGrammar.h"
#include "platform/speech/SpeechRecognizer.h"
#include "platform/Text.h"

namespace {

// Runs each phrase through the grammar, prints the rule and properties found, and then lets
// RunSpeechRule act on this target, which prints commands instead of carrying them out. The
// command-line options set its fields, and its query methods answer from them. The three sending
// methods count in sent, which main clears before each phrase, so that a phrase causing no command
// can be reported as "none".
class PrintingSpeechTarget final : public SpeechTarget {
public:
    // Option and method names cross here: --busy sets menuStuck, which makes CloseMenus fail,
    // while --pending is what makes Busy return true.
    bool menuStuck = false, pending = false, metric = false;
    int32_t maxSpeed = 35;
    int32_t sent = 0;

    bool HasContainer() override { return true; }
    bool Busy() override { return pending; }
    bool CloseMenus(int32_t) override { return !menuStuck; }
    void SendToStation(int32_t station, int32_t command, int32_t value) override
    {
        std::printf("send %d %d %d\n", station, command, value);
        ++sent;
    }
    void TaskBarCommand(int32_t command) override
    {
        std::printf("send taskbar %d\n", command);
        ++sent;
    }
    void NavScreenCommand(int32_t command, bool forContact) override
    {
        std::printf("send nav %d%s\n", command, forContact ? " selected" : "");
        ++sent;
    }
    int32_t MaxSpeedKnots() override { return maxSpeed; }
    bool MetricUnits() override { return metric; }
    const std::vector<OrderRegistration>* Records() override { return nullptr; }
};

// Status 2 means wrong arguments; a grammar or audio file that cannot be used gives 1.
int Usage()
{
    std::fprintf(stderr, "usage: speechcheck [--grammar FILE.gram] [--metric] [--max-speed K] [--busy] [--pending] [--audio FILE.wav] [PHRASE...]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    std::string grammarPath = VELMORA_SAMPLE_DIR "/speech/commands.gram";
    std::vector<std::string> phrases;
    std::string audio;
    PrintingSpeechTarget target;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Steps i onto the option's value, so the loop does not see it again, and returns null at
        // the end of the list. The value is taken as it is, even if it starts with "--".
        auto next = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        if (a == "--metric") {
            target.metric = true;
        } else if (a == "--busy") {
            target.menuStuck = true;
        } else if (a == "--pending") {
            target.pending = true;
        } else if (a == "--max-speed") {
            const char* v = next();
            if (!v)
                return Usage();
            // Text that does not start with a number gives 0.
            target.maxSpeed = std::atoi(v);
        } else if (a == "--grammar" || a == "--audio") {
            const char* v = next();
            if (!v)
                return Usage();
            (a == "--grammar" ? grammarPath : audio) = v;
        } else if (a.rfind("--", 0) == 0) {
            // Only a leading "--" marks an option; a word with a single dash is taken as a phrase.
            return Usage();
        } else {
            phrases.push_back(a);
        }
    }
    std::vector<uint8_t> bytes;
    if (!platform::ReadWholeFile(grammarPath, bytes, size_t(1) << 20)) {
        std::fprintf(stderr, "speechcheck: %s cannot be read\n", platform::PrintableName(grammarPath).c_str());
        return 1;
    }
    platform::SpeechGrammar grammar;
    std::string why;
    // The view points into bytes, which is declared before grammar and so outlives it.
    if (!grammar.Load(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), &why)) {
        std::fprintf(stderr, "speechcheck: %s:%s\n", platform::PrintableName(grammarPath).c_str(), why.c_str());
        return 1;
    }
    if (!audio.empty()) {
        std::string text;
        if (!platform::DecodeSpeechWave(audio, grammarPath, text, &why)) {
            std::fprintf(stderr, "speechcheck: %s\n", why.c_str());
            return 1;
        }
        // The decoded text joins the end of the list, so it runs after the phrases given as
        // arguments.
        phrases.push_back(text);
    }
    // Tested only after decoding, so --audio alone is enough.
    if (phrases.empty())
        return Usage();
    for (const std::string& phrase : phrases) {
        platform::SpeechParse parse;
        // A phrase the grammar does not accept is part of the normal output: the loop goes on and
        // the exit status stays 0.
        if (!grammar.Parse(phrase, parse)) {
            std::printf("text \"%s\" unparsed\nlog \"%s\"\n", platform::PrintableName(phrase).c_str(), kSpeechNotUnderstood);
            continue;
        }
        std::string props;
        // Joins the properties with commas, so 3 and 12 print as "3,12"; an empty list prints as
        // "-".
        for (int32_t p : parse.properties) {
            if (!props.empty())
                props += ',';
            props += std::to_string(p);
        }
        std::printf("text \"%s\" rule %d props %s\n", platform::PrintableName(phrase).c_str(), parse.rule, props.empty() ? "-" : props.c_str());
        target.sent = 0;
        RunSpeechRule(parse, target);
        if (target.sent == 0)
            std::printf("none\n");
    }
    return 0;
}
