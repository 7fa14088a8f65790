// movieplay FILE [--out DIR] [--pixel 555|565] [--buffer W H] [--brightness P] [--double-height] [--sound]
//   [--stop-after N]
// Plays a movie through the player with a manual clock and no window: each frame presented is
// written as DIR/frameNNNN.bmp and the sound the feeder takes as DIR/audio.wav. Every frame is
// decoded, however late the player runs. With --double-height, frames of kinds 3 and 4 fill every
// other row of a buffer twice their height.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "Velmora/movie/MoviePlayer.h"
#include "Velmora/movie/MovieStream.h"
#include "Velmora/sound/SoundLibrary.h"
#include "platform/Clock.h"
#include "platform/Text.h"
#include "tools/movie/MovieFiles.h"

namespace {

struct Run {
    MovieControl control;
    std::string out;
    int32_t pixelMode = 1;
    int32_t stopAfter = -1;
    int32_t frames = 0;
    std::vector<int16_t> audio;
    int32_t audioChunks = 0;
    int32_t rate = 22050;
    std::atomic<bool> ended{false};
    bool writeFailed = false; // a frame or the sound that could not be written fails the run
    int32_t bufferWidth = 0, bufferHeight = 0;
};

int32_t OnFrame(void* argument)
{
    Run& r = *static_cast<Run*>(argument);
    MovieControl& c = r.control;
    const MovieStream* s = c.stream.load();
    const int32_t kind = s ? s->kind : 0;
    const bool doubledRows = (c.flags & kMovieDoubleHeight) && (kind == 3 || kind == 4);
    int32_t width = c.width * ((c.flags & kMovieDoubleWidth) ? 2 : 1), height = c.height * (doubledRows ? 2 : 1);
    // A frame too large to be placed doubled was skipped: what stands in the buffers is shown at
    // the size it has, never read past their end.
    if (width > r.bufferWidth || height > r.bufferHeight)
        width = std::min(c.width, r.bufferWidth), height = std::min(c.height, r.bufferHeight);
    std::printf("frame %d kind %d %d %d\n", r.frames, kind, c.width, c.height);
    if (!r.out.empty() && c.target) {
        char name[32];
        std::snprintf(name, sizeof name, "/frame%04d.bmp", r.frames);
        if (!WriteFrameBmp16(r.out + name, c.target, width, height, r.pixelMode)) {
            std::fprintf(stderr, "movieplay: cannot write %s%s\n", platform::PrintableName(r.out).c_str(), name);
            r.writeFailed = true;
        }
    }
    ++r.frames;
    return r.stopAfter >= 0 && r.frames >= r.stopAfter ? 1 : 0;
}

void OnAudio(void* argument, const uint8_t* data, uint32_t bytes, int32_t rate)
{
    Run& r = *static_cast<Run*>(argument);
    for (uint32_t i = 0; i + 1 < bytes; i += 2)
        r.audio.push_back(static_cast<int16_t>(static_cast<uint16_t>(data[i] | data[i + 1] << 8)));
    r.rate = rate;
    ++r.audioChunks;
}

void OnEnd(void* argument, uintptr_t) { static_cast<Run*>(argument)->ended.store(true); }

void OnDebug(const char* text) { std::fputs(text, stderr); }

int Usage()
{
    std::fprintf(stderr, "usage: movieplay FILE [--out DIR] [--pixel 555|565] [--buffer W H] [--brightness P] [--double-height] [--sound] "
                         "[--stop-after N]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return Usage();
    auto run = std::make_unique<Run>();
    Run& r = *run;
    int32_t bufferWidth = 640, bufferHeight = 480, brightness = 100;
    bool sound = false, doubleHeight = false;
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--out" && i + 1 < argc)
            r.out = argv[++i];
        else if (a == "--pixel" && i + 1 < argc) {
            const std::string v = argv[++i];
            if (v != "555" && v != "565")
                return Usage();
            r.pixelMode = v == "555" ? 0 : 1;
        } else if (a == "--buffer" && i + 2 < argc && ParseToolNumber(argv[i + 1], 1, 4096, &bufferWidth) && ParseToolNumber(argv[i + 2], 1, 4096, &bufferHeight))
            i += 2;
        else if (a == "--brightness" && i + 1 < argc && ParseToolNumber(argv[i + 1], 0, 1000, &brightness))
            ++i;
        else if (a == "--double-height")
            doubleHeight = true;
        else if (a == "--sound")
            sound = true;
        else if (a == "--stop-after" && i + 1 < argc && ParseToolNumber(argv[i + 1], 0, 1000000, &r.stopAfter))
            ++i;
        else
            return Usage();
    }
    r.bufferWidth = bufferWidth, r.bufferHeight = bufferHeight;
    platform::ManualClock clock(0);
    platform::ScopedClock scoped(clock);
    std::vector<uint16_t> first(static_cast<size_t>(bufferWidth) * static_cast<size_t>(bufferHeight)), second(first.size());
    MovieControl& c = r.control;
    c.flags = kMovieTargetBuffer | kMovieReferenceBuffer | kMovieOwnThread | kMovieCallFrame;
    if (doubleHeight)
        c.flags |= kMovieDoubleHeight;
    c.keepLateFrames = true;
    if (r.pixelMode == 0)
        c.redBits = 5, c.greenBits = 5, c.blueBits = 5, c.redShift = 10, c.greenShift = 5, c.blueShift = 0;
    c.target = first.data();
    c.reference = second.data();
    c.width = bufferWidth, c.height = bufferHeight;
    c.brightness = brightness;
    c.callback = OnFrame;
    c.callbackArgument = &r;
    c.audioTap = OnAudio;
    c.audioTapArgument = &r;
    c.noticeHook = OnEnd;
    c.noticeHookArgument = &r;
    c.debugLine = OnDebug;
    if (sound) {
        SoundLibraryStartup startup;
        startup.backend = platform::sound::Backend::Null;
        if (InitSoundLibrary(startup)) {
            c.directSound = GetDirectSound();
            c.primaryBuffer = GetPrimarySoundBuffer();
            c.flags |= kMovieHasSound | kMovieHasPrimary;
        }
    }
    const int64_t started = clock.NowMilliseconds();
    OpenMovie(argv[1], nullptr, &c, true);
    // The manual clock moves while the movie plays; every sleep of the player waits for it.
    while (!r.ended.load())
        clock.Advance(10), std::this_thread::sleep_for(std::chrono::microseconds(100));
    JoinMovieThread();
    const int32_t error = GetMovieError();
    if (!r.out.empty() && !r.audio.empty() && !WriteWave16(r.out + "/audio.wav", r.audio, 2, r.rate)) {
        std::fprintf(stderr, "movieplay: cannot write %s/audio.wav\n", platform::PrintableName(r.out).c_str());
        r.writeFailed = true;
    }
    std::printf("audio chunks %d frames %zu\n", r.audioChunks, r.audio.size() / 2);
    std::printf("end error %d frames %d played %d\n", error, r.frames, error ? 0 : c.playTime);
    (void)started;
    // A file that opens but gives nothing to play (random bytes, a header alone) is no movie.
    const bool empty = error == kMovieErrorNone && r.frames == 0 && r.audioChunks == 0;
    if (empty)
        std::fprintf(stderr, "movieplay: %s holds no picture or sound that plays\n", platform::PrintableName(argv[1]).c_str());
    return error != kMovieErrorNone || r.writeFailed || empty ? 1 : 0;
}
