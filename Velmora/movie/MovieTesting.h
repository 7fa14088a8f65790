// Small movie files built by hand for the tests and the fuzz target, and a stream over them
// without the player's threads.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "Velmora/movie/MovieStream.h"
#include "platform/FileIO.h"
#include "platform/MediaFile.h"

namespace movietest {

inline void PutLe(std::vector<uint8_t>& b, uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

inline std::vector<uint8_t> MakeChunk(const char* tag, const std::vector<uint8_t>& payload)
{
    std::vector<uint8_t> b(tag, tag + 4);
    PutLe(b, static_cast<uint32_t>(payload.size() + 8), 4);
    b.insert(b.end(), payload.begin(), payload.end());
    return b;
}

// Picture bytes as back-reference data of literals only.
inline std::vector<uint8_t> Literals(const std::vector<uint8_t>& data)
{
    std::vector<uint8_t> out{0x10, 0xFB, static_cast<uint8_t>(data.size() >> 16), static_cast<uint8_t>(data.size() >> 8),
                             static_cast<uint8_t>(data.size())};
    size_t at = 0;
    while (data.size() - at >= 4) {
        const size_t n = std::min<size_t>((data.size() - at) / 4 * 4, 112);
        out.push_back(static_cast<uint8_t>(0xE0 + n / 4 - 1));
        out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(at), data.begin() + static_cast<std::ptrdiff_t>(at + n));
        at += n;
    }
    out.push_back(static_cast<uint8_t>(0xFC + data.size() - at));
    out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(at), data.end());
    return out;
}

// A kind-1 payload: the picture's indices with a grey ramp palette (entry i = i, i, i).
inline std::vector<uint8_t> KeyPayload(int32_t w, int32_t h, const std::vector<uint8_t>& picture, int32_t entries = 256)
{
    std::vector<uint8_t> p;
    PutLe(p, static_cast<uint32_t>(w), 2);
    PutLe(p, static_cast<uint32_t>(h), 2);
    PutLe(p, 0, 2);
    PutLe(p, static_cast<uint32_t>(entries), 2);
    PutLe(p, 0, 4);
    for (int32_t i = 0; i < entries; ++i)
        p.insert(p.end(), {static_cast<uint8_t>(i), static_cast<uint8_t>(i), static_cast<uint8_t>(i)});
    const std::vector<uint8_t> packed = Literals(picture);
    p.insert(p.end(), packed.begin(), packed.end());
    return p;
}

// An audio header: PCM (0), 4-bit (7) or IMA (10).
inline std::vector<uint8_t> AudioHeader(int32_t channels, int32_t compression, int32_t rate = 22050)
{
    return {'P', 'T', 0, 0, 0xFD, 0x82, 1, static_cast<uint8_t>(channels), 0x83, 1, static_cast<uint8_t>(compression), 0x84, 3,
            static_cast<uint8_t>(rate >> 16), static_cast<uint8_t>(rate >> 8), static_cast<uint8_t>(rate), 0x8A};
}

inline std::vector<uint8_t> PcmPayload(const std::vector<int16_t>& samples, int32_t channels)
{
    std::vector<uint8_t> p;
    PutLe(p, static_cast<uint32_t>(samples.size() / static_cast<size_t>(channels)), 4);
    for (int16_t s : samples)
        PutLe(p, static_cast<uint16_t>(s), 2);
    return p;
}

inline void Append(std::vector<uint8_t>& to, const std::vector<uint8_t>& more) { to.insert(to.end(), more.begin(), more.end()); }

// The rings of the last stream closed on this thread, handed to the next one opened: a fuzz run
// opens a stream per input, and 1.5 MB of fresh pages each time cost most of the run.
struct SpareRings {
    std::vector<uint8_t> video, audio, read;
};
inline SpareRings& Spare()
{
    thread_local SpareRings spare;
    return spare;
}

// A stream over a file of the bytes, opened as the player opens it, without the threads.
struct OpenStream {
    MovieControl control;
    MovieStream stream;
    std::string path;
    explicit OpenStream(const std::vector<uint8_t>& bytes, const std::string& name = "movie_test.wve")
    {
        path = name;
        platform::WriteWholeFileAtomic(path, bytes.data(), bytes.size());
        control.width = 640, control.height = 480;
        control.audioOn = 1;
        stream.control = &control;
        platform::MediaInfo info;
        stream.file = platform::MediaOpen(path.c_str(), &info, platform::kMediaRead);
        if (stream.file)
            platform::MediaSetBuffer(stream.file, kMovieFileBuffer);
        stream.bufferWidth = control.width, stream.bufferHeight = control.height;
        SpareRings& spare = Spare();
        stream.videoRing.swap(spare.video);
        stream.audioRing.swap(spare.audio);
        stream.readBuffer.swap(spare.read);
        stream.videoRing.assign(kMovieVideoRingBytes, 0);
        stream.audioRing.assign(kMovieAudioRingBytes, 0);
        stream.readBuffer.assign(kMovieAudioReadBytes, 0);
    }
    ~OpenStream()
    {
        if (stream.file)
            platform::MediaClose(stream.file);
        std::remove(path.c_str());
        SpareRings& spare = Spare();
        spare.video.swap(stream.videoRing);
        spare.audio.swap(stream.audioRing);
        spare.read.swap(stream.readBuffer);
    }
    OpenStream(const OpenStream&) = delete;
    OpenStream& operator=(const OpenStream&) = delete;
};

} // namespace movietest
