// Fuzz target: any bytes as a movie file through the chunk reader, the sound decoders and the
// frame decoders, as the playback loop drives them but without its threads.
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "Velmora/movie/MovieTesting.h"
#include "Velmora/movie/MovieVideo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string name = "movie_fuzz_" + std::to_string(getpid()) + ".wve";
    movietest::OpenStream o(std::vector<uint8_t>(data, data + size), name);
    if (!o.stream.file)
        return 0;
    // Kept between inputs and cleared for each: two fresh 600 KB pictures cost more than the decoding.
    static std::vector<uint16_t> first(640 * 480), second(first.size());
    std::memset(first.data(), 0, first.size() * sizeof(uint16_t));
    std::memset(second.data(), 0, second.size() * sizeof(uint16_t));
    o.control.target = first.data(), o.control.reference = second.data();
    o.control.flags = (size & 1) ? static_cast<uint32_t>(kMovieDoubleWidth) : 0u;
    if (!PreloadMovie(o.stream))
        return 0;
    MovieStream& s = o.stream;
    for (int32_t turn = 0; turn < 400; ++turn) {
        ReadAhead(s);
        if (s.videoWaiting.load() > 0) {
            MovieVideoEntry& e = s.videoQueue[s.videoConsumed.load() % kMovieQueueLength];
            DecodeVideoFrame(s, e);
            e.kind = 0;
            s.videoConsumed.fetch_add(1);
            s.videoWaiting.fetch_sub(1);
        }
        while (s.audioWaiting.load() > 0) {
            const MovieAudioEntry& e = s.audioQueue[s.audioConsumed.load() % kMovieQueueLength];
            volatile uint8_t sink = e.bytes ? e.data[e.bytes - 1] : 0;
            (void)sink;
            s.audioBytesWaiting.fetch_sub(e.bytes);
            s.audioConsumed.fetch_add(1);
            s.audioWaiting.fetch_sub(1);
        }
        if (s.pending == kChunkEnd && s.videoWaiting.load() == 0)
            break;
    }
    return 0;
}
