// The recogniser layer: backends turn speech into events (recognised text, or a false
// recognition) and put them on one queue; the notifier tells the window thread (message 1214),
// which takes them off and parses the text with the command grammar.
#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/speech/SpeechScript.h"

namespace platform {

struct SpeechEvent {
    bool recognised = false;
    std::string text;
};

// Safe to push from a recogniser thread and take on the window thread.
class SpeechEventQueue {
public:
    // Called after each push, on the pushing thread (it posts the window message).
    void SetNotifier(std::function<void()> notify);
    void Push(SpeechEvent event);
    bool Take(SpeechEvent& out);
    size_t Waiting() const;

    static constexpr size_t kMaxWaiting = 64; // older events go when a slow window falls behind

private:
    mutable std::mutex m_mutex;
    std::deque<SpeechEvent> m_events;
    std::function<void()> m_notify;
};

class SpeechBackend {
public:
    virtual ~SpeechBackend() = default;
    // Listening off: whatever is heard is dropped (a capture device is paused).
    virtual void SetListening(bool on) = 0;
    // Each frame, with the game time: the script releases the lines due by then.
    virtual void Pump(int64_t /*gameMs*/) {}
};

// The script backend: each line goes on the queue when the game time reaches it, if listening.
std::unique_ptr<SpeechBackend> MakeScriptSpeechBackend(std::vector<SpeechScriptLine> lines, SpeechEventQueue& queue);

// Whether this build has the real recogniser (pocketsphinx).
bool SpeechDecoderBuilt();
// Decodes a 16 kHz mono 16-bit WAV file against the JSGF grammar file: the recognised text
// (empty when nothing matched). False with a reason when the decoder or the file cannot be used.
bool DecodeSpeechWave(const std::string& wavPath, const std::string& grammarPath, std::string& text, std::string* why);
// The file backend: the file is heard once, when listening is first on, as the microphone would
// hear it: each utterance in it queues its text (or a false recognition); null with a reason
// without the decoder. The decoding runs on a thread of its own, or with inPlace in the call that
// switches listening on, so that under a stepped clock the text arrives at the same frame however
// fast the machine decodes.
std::unique_ptr<SpeechBackend> MakeWaveSpeechBackend(const std::string& wavPath, const std::string& grammarPath,
                                                     SpeechEventQueue& queue, std::string* why, bool inPlace = false);
// The microphone backend: the default capture device, open only while listening, heard by a
// decoding thread; each utterance (speech ended by a stretch of silence, or by listening going off)
// queues its text or a false recognition. Null with a reason without the decoder or a capture
// device (the device is opened once here to find out).
std::unique_ptr<SpeechBackend> MakeMicrophoneSpeechBackend(const std::string& grammarPath, SpeechEventQueue& queue, std::string* why);

} // namespace platform
