// Decoding a stream of speech, for the backends that hear audio (a file, the microphone). Only in
// builds with pocketsphinx.
#pragma once
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/speech/SpeechRecognizer.h"

namespace platform {

// pocketsphinx on 16 kHz mono samples against the command grammar. Its speech detector cuts the
// stream into utterances: one starts where speech is heard and ends after a stretch of silence (or
// at End, or after 20 s); each is decoded whole and gives one event, its text or a false
// recognition when no phrase matched.
class SpeechStreamDecoder {
public:
    static std::unique_ptr<SpeechStreamDecoder> Open(const std::string& grammarPath, std::string* why);
    ~SpeechStreamDecoder();
    SpeechStreamDecoder(const SpeechStreamDecoder&) = delete;
    SpeechStreamDecoder& operator=(const SpeechStreamDecoder&) = delete;

    // Appends to out the events of the utterances that end within these samples.
    void Feed(const int16_t* samples, size_t count, std::vector<SpeechEvent>& out);
    // Ends an utterance still being heard.
    void End(std::vector<SpeechEvent>& out);
    // All the samples as one utterance, whatever the detector hears: the text, empty when nothing matched.
    std::string DecodeWhole(const std::vector<int16_t>& samples);

private:
    struct Sphinx;
    explicit SpeechStreamDecoder(std::unique_ptr<Sphinx> sphinx);
    void EndUtterance(std::vector<SpeechEvent>& out);
    std::string Whole(const std::vector<int16_t>& samples);

    std::unique_ptr<Sphinx> m_sphinx;
    bool m_inUtterance = false; // started, not yet ended
    bool m_heardSpeech = false; // the detector heard speech since the start
    uint64_t m_heardSamples = 0;
    std::vector<int16_t> m_utterance; // its samples, and a little from before it
};

// Hands audio to a decoder and its events to the queue: on a thread of its own, or in the calling
// thread (inPlace). Hear may be called from any one thread (a capture callback); EndUtterance marks
// where listening stopped, in order with the samples heard before it.
class SpeechListener {
public:
    // maxWaiting: the samples that may wait for the decoder; beyond it what is heard is dropped.
    SpeechListener(std::unique_ptr<SpeechStreamDecoder> decoder, SpeechEventQueue& queue, bool inPlace,
                   size_t maxWaiting = kMaxWaitingSamples);
    // Stops the thread; audio not yet decoded is dropped.
    ~SpeechListener();
    SpeechListener(const SpeechListener&) = delete;
    SpeechListener& operator=(const SpeechListener&) = delete;

    void Hear(const int16_t* samples, size_t count);
    void EndUtterance();

    // A live source a minute behind: what it says then is dropped, so a stalled decoder cannot eat
    // the memory.
    static constexpr size_t kMaxWaitingSamples = 16000 * 60;

private:
    struct Piece {
        std::vector<int16_t> samples;
        bool end = false;
    };
    void Run();
    void Decode(const int16_t* samples, size_t count, bool end);

    std::unique_ptr<SpeechStreamDecoder> m_decoder;
    SpeechEventQueue& m_queue;
    const bool m_inPlace;
    const size_t m_maxWaiting;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Piece> m_pieces;
    size_t m_waitingSamples = 0;
    bool m_stop = false;
    std::thread m_thread;
};

} // namespace platform
