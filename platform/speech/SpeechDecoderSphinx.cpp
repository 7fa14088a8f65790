// The real recogniser: pocketsphinx decodes 16 kHz mono audio against the command grammar.
#include <pocketsphinx.h>

#include <algorithm>

#include "platform/FileIO.h"
#include "platform/speech/SpeechStream.h"
#include "platform/speech/SpeechWave.h"

namespace platform {

namespace {

constexpr size_t kMaxWaveBytes = size_t(64) << 20;
// The detector's state is read after each piece this long (32 ms), so that one piece never holds
// the end of one utterance and the start of the next.
constexpr size_t kDetectorStep = 512;
// The detector learns the noise from the first audio it hears and calls about its first second
// speech whatever it is: a phrase ending by then that matched nothing was no phrase.
constexpr uint64_t kSettleSamples = 16000 * 3 / 2;
// Kept from before the detector hears speech (it hears it late), and the longest utterance.
constexpr size_t kLeadIn = 16000;
constexpr size_t kMaxUtterance = 16000 * 20;

// pocketsphinx keeps process-wide logging state; one decoder call at a time.
std::mutex g_decodeMutex;

SpeechEvent HeardEvent(std::string text)
{
    const bool recognised = !text.empty();
    return SpeechEvent{recognised, std::move(text)};
}

} // namespace

struct SpeechStreamDecoder::Sphinx {
    cmd_ln_t* config = nullptr;
    ps_decoder_t* decoder = nullptr;
    ~Sphinx()
    {
        std::lock_guard<std::mutex> lock(g_decodeMutex);
        if (decoder)
            ps_free(decoder);
        if (config)
            cmd_ln_free_r(config);
    }
    std::string Hypothesis() const
    {
        int32 score = 0;
        const char* hyp = ps_get_hyp(decoder, &score);
        return hyp ? hyp : "";
    }
};

SpeechStreamDecoder::SpeechStreamDecoder(std::unique_ptr<Sphinx> sphinx) : m_sphinx(std::move(sphinx)) {}
SpeechStreamDecoder::~SpeechStreamDecoder() = default;

std::unique_ptr<SpeechStreamDecoder> SpeechStreamDecoder::Open(const std::string& grammarPath, std::string* why)
{
    auto sphinx = std::make_unique<Sphinx>();
    std::lock_guard<std::mutex> lock(g_decodeMutex);
    const std::string model = std::string(VELMORA_SPHINX_MODEL) + "/en-us/en-us";
    const std::string dict = std::string(VELMORA_SPHINX_MODEL) + "/en-us/cmudict-en-us.dict";
    sphinx->config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", model.c_str(), "-dict", dict.c_str(), "-jsgf",
                                 grammarPath.c_str(), "-toprule", "commands.command", "-logfn", "/dev/null", nullptr);
    if (!sphinx->config) {
        if (why)
            *why = "the recogniser's settings were refused";
        return nullptr;
    }
    sphinx->decoder = ps_init(sphinx->config);
    if (!sphinx->decoder) {
        if (why)
            *why = "the recogniser did not start (model " + model + ", grammar " + grammarPath + ")";
        return nullptr;
    }
    return std::unique_ptr<SpeechStreamDecoder>(new SpeechStreamDecoder(std::move(sphinx)));
}

void SpeechStreamDecoder::Feed(const int16_t* samples, size_t count, std::vector<SpeechEvent>& out)
{
    std::lock_guard<std::mutex> lock(g_decodeMutex);
    for (size_t at = 0; at < count;) {
        const size_t n = std::min(kDetectorStep, count - at);
        if (!m_inUtterance) {
            ps_start_utt(m_sphinx->decoder);
            m_inUtterance = true;
            m_heardSpeech = false;
        }
        ps_process_raw(m_sphinx->decoder, samples + at, n, FALSE, FALSE);
        m_utterance.insert(m_utterance.end(), samples + at, samples + at + n);
        at += n;
        m_heardSamples += n;
        if (ps_get_in_speech(m_sphinx->decoder)) {
            m_heardSpeech = true;
            if (m_utterance.size() >= kMaxUtterance)
                EndUtterance(out);
        } else if (m_heardSpeech) {
            EndUtterance(out);
        } else if (m_utterance.size() > kLeadIn) {
            m_utterance.erase(m_utterance.begin(), m_utterance.end() - kLeadIn);
        }
    }
}

void SpeechStreamDecoder::End(std::vector<SpeechEvent>& out)
{
    std::lock_guard<std::mutex> lock(g_decodeMutex);
    if (m_inUtterance)
        EndUtterance(out);
}

void SpeechStreamDecoder::EndUtterance(std::vector<SpeechEvent>& out)
{
    ps_end_utt(m_sphinx->decoder);
    m_inUtterance = false;
    // Silence alone is no utterance: nothing to answer.
    if (m_heardSpeech) {
        SpeechEvent event = HeardEvent(Whole(m_utterance));
        if (event.recognised || m_heardSamples > kSettleSamples)
            out.push_back(std::move(event));
    }
    m_heardSpeech = false;
    m_utterance.clear();
}

std::string SpeechStreamDecoder::Whole(const std::vector<int16_t>& samples)
{
    // The whole utterance at once normalises its loudness over all of it; the pass as it was
    // heard, on what little came before, misreads the first phrase of a stream.
    ps_start_utt(m_sphinx->decoder);
    ps_process_raw(m_sphinx->decoder, samples.data(), samples.size(), FALSE, TRUE);
    ps_end_utt(m_sphinx->decoder);
    return m_sphinx->Hypothesis();
}

std::string SpeechStreamDecoder::DecodeWhole(const std::vector<int16_t>& samples)
{
    std::lock_guard<std::mutex> lock(g_decodeMutex);
    if (m_inUtterance)
        ps_end_utt(m_sphinx->decoder);
    m_inUtterance = m_heardSpeech = false;
    m_utterance.clear();
    return Whole(samples);
}

SpeechListener::SpeechListener(std::unique_ptr<SpeechStreamDecoder> decoder, SpeechEventQueue& queue, bool inPlace,
                               size_t maxWaiting)
    : m_decoder(std::move(decoder)), m_queue(queue), m_inPlace(inPlace), m_maxWaiting(maxWaiting)
{
    if (!m_inPlace)
        m_thread = std::thread([this] { Run(); });
}

SpeechListener::~SpeechListener()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_one();
    if (m_thread.joinable())
        m_thread.join();
}

void SpeechListener::Hear(const int16_t* samples, size_t count)
{
    if (m_inPlace) {
        Decode(samples, count, false);
        return;
    }
    Piece piece;
    piece.samples.assign(samples, samples + count);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_waitingSamples + count > m_maxWaiting)
            return;
        m_waitingSamples += count;
        m_pieces.push_back(std::move(piece));
    }
    m_wake.notify_one();
}

void SpeechListener::EndUtterance()
{
    if (m_inPlace) {
        Decode(nullptr, 0, true);
        return;
    }
    Piece piece;
    piece.end = true;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_pieces.push_back(std::move(piece));
    }
    m_wake.notify_one();
}

void SpeechListener::Run()
{
    for (;;) {
        Piece piece;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stop || !m_pieces.empty(); });
            if (m_stop)
                return;
            piece = std::move(m_pieces.front());
            m_pieces.pop_front();
            m_waitingSamples -= piece.samples.size();
        }
        Decode(piece.samples.data(), piece.samples.size(), piece.end);
    }
}

void SpeechListener::Decode(const int16_t* samples, size_t count, bool end)
{
    std::vector<SpeechEvent> events;
    if (end)
        m_decoder->End(events);
    else
        m_decoder->Feed(samples, count, events);
    for (SpeechEvent& event : events)
        m_queue.Push(std::move(event));
}

namespace {

// The file is heard once, when listening is first on, as if spoken into the microphone then.
class WaveSpeechBackend final : public SpeechBackend {
public:
    WaveSpeechBackend(std::vector<int16_t> samples, std::unique_ptr<SpeechStreamDecoder> decoder, SpeechEventQueue& queue, bool inPlace)
        // The whole file is in memory already: it is handed over at once, however long.
        : m_samples(std::move(samples)), m_listener(std::move(decoder), queue, inPlace, SIZE_MAX)
    {
    }
    void SetListening(bool on) override
    {
        if (!on || m_started)
            return;
        m_started = true;
        m_listener.Hear(m_samples.data(), m_samples.size());
        m_listener.EndUtterance();
    }

private:
    std::vector<int16_t> m_samples;
    SpeechListener m_listener;
    bool m_started = false;
};

bool ReadMono(const std::string& wavPath, std::vector<int16_t>& mono, std::string* why)
{
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(wavPath, bytes, kMaxWaveBytes)) {
        if (why)
            *why = wavPath + ": cannot be read";
        return false;
    }
    SpeechAudio audio;
    std::string inner;
    if (!ReadSpeechWave(bytes.data(), bytes.size(), audio, &inner)) {
        if (why)
            *why = wavPath + ": " + inner;
        return false;
    }
    mono = SpeechMono16k(audio);
    return true;
}

} // namespace

bool SpeechDecoderBuilt() { return true; }

bool DecodeSpeechWave(const std::string& wavPath, const std::string& grammarPath, std::string& text, std::string* why)
{
    std::vector<int16_t> mono;
    if (!ReadMono(wavPath, mono, why))
        return false;
    const std::unique_ptr<SpeechStreamDecoder> decoder = SpeechStreamDecoder::Open(grammarPath, why);
    if (!decoder)
        return false;
    text = decoder->DecodeWhole(mono);
    return true;
}

std::unique_ptr<SpeechBackend> MakeWaveSpeechBackend(const std::string& wavPath, const std::string& grammarPath,
                                                     SpeechEventQueue& queue, std::string* why, bool inPlace)
{
    std::vector<int16_t> mono;
    if (!ReadMono(wavPath, mono, why))
        return nullptr;
    std::unique_ptr<SpeechStreamDecoder> decoder = SpeechStreamDecoder::Open(grammarPath, why);
    if (!decoder)
        return nullptr;
    return std::make_unique<WaveSpeechBackend>(std::move(mono), std::move(decoder), queue, inPlace);
}

} // namespace platform
