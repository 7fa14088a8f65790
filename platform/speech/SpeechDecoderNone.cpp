// Builds without pocketsphinx: the script backend alone.
#include "platform/speech/SpeechRecognizer.h"

namespace platform {

// Lets a caller tell a build that cannot decode from a decode that failed.
bool SpeechDecoderBuilt() { return false; }

bool DecodeSpeechWave(const std::string&, const std::string&, std::string& text, std::string* why)
{
    // Cleared so that a reused string cannot pass off an earlier phrase as this result.
    text.clear();
    if (why)
        *why = "this build has no speech decoder (built without pocketsphinx)";
    return false;
}

std::unique_ptr<SpeechBackend> MakeWaveSpeechBackend(const std::string&, const std::string&, SpeechEventQueue&, std::string* why, bool)
{
    if (why)
        *why = "this build has no speech decoder (built without pocketsphinx)";
    // A null backend is the refusal; the queue gets no event, so callers must test the pointer.
    return nullptr;
}

std::unique_ptr<SpeechBackend> MakeMicrophoneSpeechBackend(const std::string&, SpeechEventQueue&, std::string* why)
{
    if (why)
        *why = "this build has no speech decoder (built without pocketsphinx)";
    return nullptr;
}

} // namespace platform
