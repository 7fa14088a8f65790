// The movie player: plays one movie file at a time into two caller-owned 16-bit frame buffers on
// a thread of its own, with its sound through the sound device, paced against the audio clock.
// The caller fills a MovieControl, calls OpenMovie, and learns of the end through the end notice.
#pragma once
#include <atomic>
#include <cstdint>

namespace platform {
struct AppWindow;
namespace sound {
class SoundDevice;
class SoundBuffer;
} // namespace sound
} // namespace platform
struct PrimarySoundBuffer;
struct MovieStream;

enum MovieFlags : uint32_t {
    kMovieDoubleHeight = 0x10,
    kMovieDoubleWidth = 0x40,
    kMovieTargetBuffer = 0x400,
    kMovieReferenceBuffer = 0x800,
    kMovieApplyVolume = 0x2000,
    kMovieOwnThread = 0x10000,
    kMovieCallFrame = 0x40000,
    kMovieHasPrimary = 0x400000,
    kMovieHasSound = 0x800000,
};

enum MovieState : int32_t { kMovieOpened = 0, kMovieThreadStarted = 1, kMovieRunning = 2, kMovieLoopDone = 5, kMovieClosed = 6 };

// The second parameter of every end notice.
constexpr intptr_t kMovieEndNotice = 31112;
// GetMovieError.
enum : int32_t { kMovieErrorNone = 0, kMovieErrorOpen = 1, kMovieErrorThread = 2 };

// Called on the player's thread after every frame taken from the queue; nonzero stops the movie.
using MovieFrameCallback = int32_t (*)(void* argument);

// The control record: value-initialised by the caller before each start; the player reads and
// writes it while the movie runs.
struct MovieControl {
    std::atomic<MovieStream*> stream{nullptr};
    uint32_t flags = 0;
    int32_t redBits = 5, greenBits = 6, blueBits = 5, redShift = 11, greenShift = 5, blueShift = 0;
    int32_t bitsPerPixel = 16;
    uint16_t* target = nullptr;    // the next frame is decoded here
    uint16_t* reference = nullptr; // the other buffer
    platform::sound::SoundDevice* directSound = nullptr;
    const PrimarySoundBuffer* primaryBuffer = nullptr;
    platform::sound::SoundBuffer* soundBuffer = nullptr; // the movie's own, made and released by the player
    int32_t height = 0, width = 0; // the buffers' size; each frame header then stores the frame's
    int32_t brightness = 100;
    int32_t audioOn = 0;
    int32_t noVideo = 0;
    int32_t volume = 0; // hundredths of a decibel (kMovieApplyVolume)
    int32_t playTime = 0;
    std::atomic<int32_t> turns{0};
    int32_t lateness = 0;
    std::atomic<int32_t> state{kMovieOpened};
    platform::AppWindow* window = nullptr;
    MovieFrameCallback callback = nullptr;
    uint8_t palette[256 * 3] = {};
    uint32_t pixelTable[256] = {};
    uintptr_t noticeParameter = 0;
    uint32_t noticeMessage = 0;
    void* callbackArgument = nullptr;
    // In place of the posted notice when set (tools and tests without a window).
    void (*noticeHook)(void* argument, uintptr_t parameter) = nullptr;
    void* noticeHookArgument = nullptr;
    // Tools and tests: each decoded chunk the feeder takes, in order (not its silence fills).
    void (*audioTap)(void* argument, const uint8_t* data, uint32_t bytes, int32_t rate) = nullptr;
    void* audioTapArgument = nullptr;
    // Tools: every frame is decoded, however late the player runs.
    bool keepLateFrames = false;
    // Debug lines of the player (a skipped frame, a refused chunk); null: none.
    void (*debugLine)(const char* text) = nullptr;
};

// The control while the movie plays; null when it was skipped (start false), failed, or ran
// inside the call. Every call ends, sooner or later, in exactly one end notice.
MovieControl* OpenMovie(const char* fileName, platform::AppWindow* window, MovieControl* control, bool start);
bool IsMoviePlaying(const MovieControl* control);
int32_t GetMovieError();
void RequestMovieStop();
void ClearMovieStopRequest();
bool IsMovieStopRequested();
// Waits for the thread of a movie that has closed (the caller saw IsMoviePlaying false).
void JoinMovieThread();
