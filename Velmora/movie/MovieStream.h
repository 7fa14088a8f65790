// The state of one open movie, shared by the chunk reader, the audio code, the video decoders
// and the player, and the chunk reader itself.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "Velmora/movie/MovieCodecs.h"
#include "Velmora/movie/MovieColour.h"
#include "Velmora/movie/MoviePlayer.h"
#include "platform/sound/SoundDevice.h"

namespace platform {
struct MediaFile;
}

constexpr uint32_t kMovieVideoRingBytes = 1200000;
constexpr uint32_t kMovieAudioRingBytes = 300000;
constexpr uint32_t kMovieAudioReadBytes = 49152;
constexpr int32_t kMovieQueueLength = 24;
constexpr uint32_t kMovieFileBuffer = 8192;
// Decoded audio bytes waiting beyond which the reader stops filling: the ring never has to take
// more than it holds.
constexpr uint32_t kMovieAudioWaitingLimit = 100000;

// ReadMovieChunk results.
enum : int32_t { kChunkEnd = -1, kChunkUnknown = -2, kChunkHeader = 0, kChunkVideo = 1, kChunkAudio = 2, kChunkSkipped = 4 };
// Audio compressions.
enum : int32_t { kMoviePcm = 0, kMovieXa = 7, kMovieIma = 10 };

struct MovieVideoEntry {
    const uint8_t* payload = nullptr;
    uint32_t size = 0;
    int32_t frame = 0;
    int32_t kind = 0; // 1-7; 0 empty
};

struct MovieAudioEntry {
    const uint8_t* data = nullptr;
    uint32_t bytes = 0;
    int32_t frame = 0;
    int32_t chunk = 0;
};

// The 8-bit pictures of kinds 1 and 2 and what a delta frame needs.
struct TgvState {
    int32_t width = 0, height = 0;
    std::vector<uint8_t> current, previous;
    std::vector<int32_t> blockIndices;
    bool haveIndices = false;
    std::vector<int32_t> vectorOffsets;
    std::vector<uint8_t> blockData;
};

struct MovieStream {
    MovieControl* control = nullptr;
    platform::MediaFile* file = nullptr;
    std::vector<uint8_t> videoRing, audioRing, readBuffer;
    uint32_t videoWrite = 0, audioWrite = 0;
    MovieVideoEntry videoQueue[kMovieQueueLength];
    MovieAudioEntry audioQueue[kMovieQueueLength];
    std::atomic<int32_t> videoQueued{0}, videoConsumed{0}, videoWaiting{0};
    std::atomic<int32_t> audioQueued{0}, audioConsumed{0}, audioWaiting{0};
    std::atomic<uint32_t> audioBytesWaiting{0};
    std::atomic<int32_t> frameNumber{0};
    int32_t audioChunksRead = 0;
    int64_t audioBytesTotal = 0;
    int32_t channels = 1, rate = 22050, sampleBits = 16, compression = kMoviePcm;
    int32_t audioRun = 0;
    bool ended = false;
    int32_t pending = kChunkSkipped;
    int32_t audioLag = 5;

    // Audio decoder state: the 4-bit coder's histories, the IMA coder's packed predictors
    // (left low, right high) and step indices (x 64).
    int32_t xaLeft1 = 0, xaLeft2 = 0, xaRight1 = 0, xaRight2 = 0;
    uint32_t imaPredictors = 0, imaSteps = 0;

    // Audio output.
    uint32_t soundBytes = 32768;
    uint32_t writeOffset = 0;
    std::atomic<bool> audioStarted{false};
    bool softwareClock = false;
    uint32_t softwarePosition = 0;
    std::unique_ptr<platform::sound::SoundBuffer> soundBuffer;
    std::atomic<int32_t> audioPlayed{0};
    std::atomic<int32_t> feederAlive{0};
    std::atomic<bool> feederRun{false};
    std::thread feeder;

    // Video.
    int32_t bufferWidth = 0, bufferHeight = 0; // the caller's buffers
    int32_t kind = 0;
    bool videoSetUp = false;
    bool videoEnded = false; // a frame the reader should have refused: the movie ends after it
    TgvState tgv;
    // The transform-coded kinds: this movie's colour tables, the frame's quantiser table and the
    // pictures of kinds 5 to 7.
    MovieColourTables colour;
    int32_t quantiser[64] = {};
    MotionPictures motion;
    MovieCodecHooks codecHooks;

    int64_t startTick = 0, stopTick = 0;
};

// One chunk; the result codes above.
int32_t ReadMovieChunk(MovieStream& stream);
// Allocates the rings and fills the queues once at open; false when memory is short.
bool PreloadMovie(MovieStream& stream);
// The read step of each playback turn.
void ReadAhead(MovieStream& stream);
// Parses an audio header's field list into the stream's audio format; false when the list has
// no end within the payload.
bool ParseAudioFields(MovieStream& stream, const uint8_t* payload, uint32_t size);
// A debug line through the control record's hook.
void MovieDebug(const MovieStream& stream, const char* format, ...) __attribute__((format(printf, 2, 3)));
