// A small WAVE reader for the recogniser's input.
#include "platform/speech/SpeechWave.h"

#include "platform/ByteIO.h"

namespace platform {

namespace {

// Reads 16-bit PCM out of a WAVE file in memory and reduces it to the 16 kHz mono samples the
// recogniser needs. ReadSpeechWave walks the chunks, with refusals going through FailWave, and
// fills a SpeechAudio that SpeechMono16k then resamples.
bool FailWave(std::string* why, const char* message)
{
    if (why)
        *why = message;
    return false;
}

} // namespace

bool ReadSpeechWave(const uint8_t* data, size_t size, SpeechAudio& out, std::string* why)
{
    out = SpeechAudio{};
    ByteReader r(data, size);
    char riff[4] = {}, wave[4] = {};
    r.Bytes(riff, 4);
    // The RIFF size is read past and not used; the chunk limits come from the bytes really there.
    r.U32();
    r.Bytes(wave, 4);
    if (!r.Ok() || std::string(riff, 4) != "RIFF" || std::string(wave, 4) != "WAVE")
        return FailWave(why, "not a RIFF/WAVE file");
    bool haveFormat = false;
    // Eight bytes are a chunk's tag and length; fewer left over at the end are ignored.
    while (r.Remaining() >= 8) {
        char tag[4];
        r.Bytes(tag, 4);
        const uint32_t length = r.U32();
        if (length > r.Remaining())
            return FailWave(why, "a chunk runs past the end of the file");
        // The next chunk is found from here and not from where reading stopped, so a format chunk
        // longer than the 16 bytes read below is stepped over whole.
        const size_t start = r.Position();
        const std::string name(tag, 4);
        if (name == "fmt ") {
            if (length < 16)
                return FailWave(why, "the format chunk is too short");
            const uint16_t format = r.U16();
            out.channels = r.U16();
            const uint32_t rate = r.U32();
            r.U32();
            r.U16();
            const uint16_t bits = r.U16();
            if (format != 1 || bits != 16)
                return FailWave(why, "only 16-bit PCM is read");
            if (out.channels < 1 || out.channels > 8 || rate < 4000 || rate > 192000)
                return FailWave(why, "the channel count or rate is out of range");
            out.rate = static_cast<int32_t>(rate);
            haveFormat = true;
        } else if (name == "data") {
            if (!haveFormat)
                return FailWave(why, "the data comes before the format");
            // An odd last byte is left out. Reading ends with the first data chunk, so whatever
            // follows it is not looked at.
            const size_t count = length / 2;
            out.samples.resize(count);
            for (size_t i = 0; i < count; ++i)
                out.samples[i] = static_cast<int16_t>(r.U16());
            return r.Ok() || FailWave(why, "the data is cut short");
        }
        // Chunks are padded to even lengths.
        size_t next = start + length + (length & 1u);
        if (next > size)
            next = size; // a last chunk without its pad byte
        r.Seek(next);
    }
    return FailWave(why, "the file has no data chunk");
}

std::vector<int16_t> SpeechMono16k(const SpeechAudio& audio)
{
    std::vector<int16_t> mono;
    if (audio.channels <= 0 || audio.rate <= 0)
        return mono;
    // Division drops an incomplete last frame, which keeps the indexing below inside the samples.
    const size_t frames = audio.samples.size() / static_cast<size_t>(audio.channels);
    if (audio.rate == 16000) {
        mono.reserve(frames);
        for (size_t i = 0; i < frames; ++i)
            mono.push_back(audio.samples[i * static_cast<size_t>(audio.channels)]);
        return mono;
    }
    // Input frames per output sample: 2.0 at 32 kHz, 0.5 at 8 kHz.
    const double step = static_cast<double>(audio.rate) / 16000.0;
    const size_t out = static_cast<size_t>(static_cast<double>(frames) / step);
    mono.reserve(out);
    for (size_t i = 0; i < out; ++i) {
        const double at = static_cast<double>(i) * step;
        const size_t a = static_cast<size_t>(at);
        // The last frame has no successor and is blended with itself. At 8 kHz the frames 0 and
        // 100 give 0, 50, 100, 100.
        const size_t b = a + 1 < frames ? a + 1 : a;
        const double f = at - static_cast<double>(a);
        // The two weights add up to 1, so the result lies between two 16-bit samples and fits the
        // cast.
        const double s = audio.samples[a * static_cast<size_t>(audio.channels)] * (1.0 - f) +
                         audio.samples[b * static_cast<size_t>(audio.channels)] * f;
        mono.push_back(static_cast<int16_t>(s));
    }
    return mono;
}

} // namespace platform
