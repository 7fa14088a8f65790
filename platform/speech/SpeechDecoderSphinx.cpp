// The real recogniser: pocketsphinx decodes 16 kHz mono audio against the command grammar.
#include <pocketsphinx.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "platform/FileIO.h"
#include "platform/speech/SpeechRecognizer.h"
#include "platform/speech/SpeechWave.h"

namespace platform {

namespace {

constexpr size_t kMaxWaveBytes = size_t(64) << 20;

// pocketsphinx keeps process-wide logging state; one decode at a time.
std::mutex g_decodeMutex;

bool DecodeSamples(const std::vector<int16_t>& samples, const std::string& grammarPath, std::string& text, std::string* why)
{
    std::lock_guard<std::mutex> lock(g_decodeMutex);
    const std::string model = std::string(VELMORA_SPHINX_MODEL) + "/en-us/en-us";
    const std::string dict = std::string(VELMORA_SPHINX_MODEL) + "/en-us/cmudict-en-us.dict";
    cmd_ln_t* config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", model.c_str(), "-dict", dict.c_str(), "-jsgf",
                                   grammarPath.c_str(), "-toprule", "commands.command", "-logfn", "/dev/null", nullptr);
    if (!config) {
        if (why)
            *why = "the recogniser's settings were refused";
        return false;
    }
    ps_decoder_t* decoder = ps_init(config);
    if (!decoder) {
        cmd_ln_free_r(config);
        if (why)
            *why = "the recogniser did not start (model " + model + ", grammar " + grammarPath + ")";
        return false;
    }
    ps_start_utt(decoder);
    ps_process_raw(decoder, samples.data(), samples.size(), FALSE, TRUE);
    ps_end_utt(decoder);
    int32 score = 0;
    const char* hyp = ps_get_hyp(decoder, &score);
    text = hyp ? hyp : "";
    ps_free(decoder);
    cmd_ln_free_r(config);
    return true;
}

class WaveSpeechBackend final : public SpeechBackend {
public:
    WaveSpeechBackend(std::vector<int16_t> samples, std::string grammarPath, SpeechEventQueue& queue, bool inPlace)
        : m_samples(std::move(samples)), m_grammar(std::move(grammarPath)), m_queue(queue), m_inPlace(inPlace)
    {
    }
    ~WaveSpeechBackend() override
    {
        if (m_thread.joinable())
            m_thread.join();
    }
    void SetListening(bool on) override
    {
        if (!on || m_started)
            return;
        m_started = true;
        if (m_inPlace)
            Decode();
        else
            m_thread = std::thread([this] { Decode(); });
    }

private:
    void Decode()
    {
        std::string text;
        const bool ok = DecodeSamples(m_samples, m_grammar, text, nullptr);
        m_queue.Push(SpeechEvent{ok && !text.empty(), text});
    }

    std::vector<int16_t> m_samples;
    std::string m_grammar;
    SpeechEventQueue& m_queue;
    const bool m_inPlace;
    bool m_started = false;
    std::thread m_thread;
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
    return ReadMono(wavPath, mono, why) && DecodeSamples(mono, grammarPath, text, why);
}

std::unique_ptr<SpeechBackend> MakeWaveSpeechBackend(const std::string& wavPath, const std::string& grammarPath,
                                                     SpeechEventQueue& queue, std::string* why, bool inPlace)
{
    std::vector<int16_t> mono;
    if (!ReadMono(wavPath, mono, why))
        return nullptr;
    return std::make_unique<WaveSpeechBackend>(std::move(mono), grammarPath, queue, inPlace);
}

} // namespace platform
