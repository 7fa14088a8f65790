// The microphone backend: SDL's default capture device, open only while listening.
#include <SDL.h>

#include <cstring>

#include "platform/speech/SpeechRecognizer.h"
#include "platform/speech/SpeechStream.h"

namespace platform {

namespace {

// 16 kHz mono 16-bit is what the decoder hears; SDL converts whatever the device gives.
SDL_AudioDeviceID OpenCapture(SDL_AudioCallback callback, void* user, std::string* why)
{
    SDL_AudioSpec want{};
    want.freq = 16000;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = 512;
    want.callback = callback;
    want.userdata = user;
    SDL_AudioSpec have{};
    const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 1, &want, &have, 0);
    if (!device && why)
        *why = std::string("no capture device (") + SDL_GetError() + ")";
    return device;
}

class MicrophoneSpeechBackend final : public SpeechBackend {
public:
    MicrophoneSpeechBackend(std::unique_ptr<SpeechStreamDecoder> decoder, SpeechEventQueue& queue)
        : m_listener(std::move(decoder), queue, false)
    {
    }
    ~MicrophoneSpeechBackend() override
    {
        Close();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    void SetListening(bool on) override
    {
        if (on == (m_device != 0))
            return;
        if (!on) {
            Close();
            // Letting go of push-to-talk ends the phrase: it is decoded without waiting for silence.
            m_listener.EndUtterance();
            return;
        }
        // A device that went away since the start: nothing is heard, the game goes on.
        m_device = OpenCapture(&MicrophoneSpeechBackend::Captured, this, nullptr);
        if (m_device)
            SDL_PauseAudioDevice(m_device, 0);
    }

private:
    // On SDL's audio thread.
    static void SDLCALL Captured(void* user, Uint8* stream, int length)
    {
        auto* self = static_cast<MicrophoneSpeechBackend*>(user);
        const size_t count = length > 0 ? static_cast<size_t>(length) / 2 : 0;
        self->m_buffer.resize(count);
        std::memcpy(self->m_buffer.data(), stream, count * 2);
        self->m_listener.Hear(self->m_buffer.data(), count);
    }
    void Close()
    {
        // Closing waits for SDL's audio thread: no callback runs after it.
        if (m_device)
            SDL_CloseAudioDevice(m_device);
        m_device = 0;
    }

    SpeechListener m_listener;
    SDL_AudioDeviceID m_device = 0;
    std::vector<int16_t> m_buffer; // the callback's copy, aligned for 16-bit samples
};

} // namespace

std::unique_ptr<SpeechBackend> MakeMicrophoneSpeechBackend(const std::string& grammarPath, SpeechEventQueue& queue, std::string* why)
{
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        if (why)
            *why = std::string("no sound input (") + SDL_GetError() + ")";
        return nullptr;
    }
    // Opened once to learn that there is a microphone, then closed until listening starts.
    const SDL_AudioDeviceID probe = OpenCapture([](void*, Uint8*, int) {}, nullptr, why);
    if (!probe) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    SDL_CloseAudioDevice(probe);
    std::unique_ptr<SpeechStreamDecoder> decoder = SpeechStreamDecoder::Open(grammarPath, why);
    if (!decoder) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    return std::make_unique<MicrophoneSpeechBackend>(std::move(decoder), queue);
}

} // namespace platform
