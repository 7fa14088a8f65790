// Opening, the playback loop with its pacing against the audio clock, closing, the end notice,
// the error word and the stop request.
#include "Velmora/movie/MoviePlayer.h"

#include <chrono>
#include <cstring>
#include <mutex>
#include <new>

#include "Velmora/movie/MovieAudio.h"
#include "Velmora/movie/MovieStream.h"
#include "Velmora/movie/MovieVideo.h"
#include "platform/Clock.h"
#include "platform/MediaFile.h"
#include "platform/sound/SoundDevice.h"
#include "platform/window/AppWindow.h"

namespace {

// Plays one movie from opening to end notice, either inside the opening call or on a thread
// started for it. The opener preloads the file and hands the stream to a loop whose turns read
// ahead, decode at most one frame, run the callback and wait for the sound. Closing then reports
// the end and frees the stream. The control's state word links the two threads: the loop moves it
// on and the opener waits for it. The error word, stop flag and thread pointer are shared by the
// whole process.
std::atomic<int32_t> g_error{kMovieErrorNone};
std::atomic<bool> g_stop{false};
std::mutex g_threadLock;
std::thread* g_thread = nullptr; // the last playback thread; never destroyed while joinable

void PostEndNotice(MovieControl& c)
{
    if (c.noticeHook)
        c.noticeHook(c.noticeHookArgument, c.noticeParameter);
    else if (c.window)
        platform::PostWindowMessage(c.window, c.noticeMessage, c.noticeParameter, kMovieEndNotice);
}

// Kinds that are decoded even on a late turn; a late frame of kind 3, 4 or 7 is passed over.
bool RestartsLater(int32_t kind) { return kind == 1 || kind == 2 || kind == 5 || kind == 6; }

void MoviePlaybackLoop(MovieStream& s)
{
    MovieControl& c = *s.control;
    if (!StartAudioFeeder(s)) {
        ReleaseMovieSoundBuffer(s);
        c.state.store(kMovieLoopDone, std::memory_order_release);
        return;
    }
    c.lateness = 0;
    c.state.store(kMovieThreadStarted, std::memory_order_release);
    s.startTick = platform::Milliseconds();
    const size_t bufferBytes = static_cast<size_t>(s.bufferWidth) * static_cast<size_t>(s.bufferHeight) * 2;
    for (;;) {
        // A turn runs only when the word already held kMovieRunning. Any other value, such as the
        // kMovieThreadStarted that OpenMovie swaps in while it waits, is replaced and the turn
        // starts over, so the opener can see that the loop is alive.
        if (c.state.exchange(kMovieRunning, std::memory_order_acq_rel) != kMovieRunning)
            continue;
        std::this_thread::yield();
        ReadAhead(s);
        if (!s.audioStarted.load(std::memory_order_acquire) && c.audioOn) {
            CreateMovieSoundBuffer(s);
            s.audioPlayed.store(0, std::memory_order_release);
        }
        MovieVideoEntry& e = s.videoQueue[s.videoConsumed.load(std::memory_order_relaxed) % kMovieQueueLength];
        if (s.videoWaiting.load(std::memory_order_acquire) > 0 && e.kind) {
            const bool late = c.lateness > 2 && !c.keepLateFrames;
            bool shown = false;
            if (!late || RestartsLater(e.kind))
                shown = DecodeVideoFrame(s, e);
            // A skipped frame shows the last one again.
            if (!shown && c.target && c.reference && !late)
                std::memcpy(c.target, c.reference, bufferBytes);
            if (s.videoEnded)
                break;
            if ((c.flags & kMovieCallFrame) && c.callback && c.callback(c.callbackArgument))
                break;
            // Clearing the kind and moving the count release the payload's bytes in the video
            // ring; until then QueueVideo refuses to write over them.
            e.kind = 0;
            s.videoConsumed.fetch_add(1, std::memory_order_acq_rel);
            s.videoWaiting.fetch_sub(1, std::memory_order_acq_rel);
            if (!late)
                std::swap(c.target, c.reference);
        }
        c.turns.fetch_add(1, std::memory_order_acq_rel);
        // ReadAhead has just run, so an empty queue means no picture is left to show. The movie
        // then goes on only for its sound: first the queued chunks, then whatever the sound buffer
        // is still playing.
        if (s.videoWaiting.load(std::memory_order_acquire) == 0) {
            if (!c.audioOn || !(c.flags & kMovieHasSound) || !c.directSound)
                break;
            if (s.audioWaiting.load(std::memory_order_acquire) > 0)
                continue;
            if (!s.soundBuffer)
                break;
            const uint32_t status = s.soundBuffer->GetStatus();
            if (status & platform::sound::kStatusLooping)
                s.soundBuffer->Play(false);
            if (!(status & platform::sound::kStatusPlaying))
                break;
        }
        if (c.audioOn) {
            int32_t position = s.audioPlayed.load(std::memory_order_acquire) - s.audioLag;
            // Turns are measured against sound chunks played, less the lag. With 20 played and a
            // lag of 5 the position is 15, so turn 16 waits for one more chunk. The 152 rounds of
            // 2 ms let the movie go on after about 0.3 s if the sound stalls.
            for (int32_t round = 0; round < 152 && c.turns.load(std::memory_order_acquire) > position; ++round) {
                std::this_thread::yield();
                MovieWaitUntil(platform::Milliseconds() + 2, nullptr, false);
                position = s.audioPlayed.load(std::memory_order_acquire) - s.audioLag;
            }
            // Used by the next turn: position 15 at turn 12 gives 3, which is over the limit of 2
            // and makes that frame late.
            c.lateness = std::max(position - c.turns.load(std::memory_order_acquire), 0);
        }
    }
    s.stopTick = platform::Milliseconds();
    StopAudioFeeder(s);
    ReleaseMovieSoundBuffer(s);
    c.state.store(kMovieLoopDone, std::memory_order_release);
}

void CloseMovie(MovieStream* s)
{
    MovieControl& c = *s->control;
    // Stored before the notice, so whoever receives it can read the play time. The stream pointer
    // and kMovieClosed follow the notice, so IsMoviePlaying is still true while the notice is
    // being given.
    c.playTime = static_cast<int32_t>(s->stopTick - s->startTick);
    if (s->file)
        platform::MediaClose(s->file);
    s->file = nullptr;
    PostEndNotice(c);
    c.stream.store(nullptr, std::memory_order_release);
    c.state.store(kMovieClosed, std::memory_order_release);
    delete s;
}

void PlaybackThreadBody(MovieStream* s)
{
    MoviePlaybackLoop(*s);
    CloseMovie(s);
}

} // namespace

MovieControl* OpenMovie(const char* fileName, platform::AppWindow* window, MovieControl* control, bool start)
{
    if (!control)
        return nullptr;
    g_error.store(kMovieErrorNone);
    control->window = window;
    if (!start) {
        PostEndNotice(*control);
        return nullptr;
    }
    // There is one thread pointer for all movies, so the previous thread is finished first; if its
    // movie still runs, this waits for its end.
    JoinMovieThread();
    auto* s = new (std::nothrow) MovieStream();
    platform::MediaFile* file = nullptr;
    if (s && fileName) {
        s->control = control;
        platform::MediaInfo info;
        file = platform::MediaOpen(fileName, &info, platform::kMediaRead);
        if (file)
            platform::MediaSetBuffer(file, kMovieFileBuffer);
    }
    if (file) {
        s->file = file;
        s->bufferWidth = control->width;
        s->bufferHeight = control->height;
    }
    // A failed allocation leaves file null, so the null stream is never passed to PreloadMovie.
    if (!file || !PreloadMovie(*s)) {
        if (file)
            platform::MediaClose(file);
        delete s;
        g_error.store(kMovieErrorOpen);
        PostEndNotice(*control);
        return nullptr;
    }
    control->stream.store(s, std::memory_order_release);
    if (control->flags & kMovieHasSound)
        SetUpMovieSound(*s);
    s->videoSetUp = !control->noVideo;
    if (s->videoSetUp)
        SetUpMovieVideo(*s);
    control->state.store(kMovieOpened, std::memory_order_release);
    if (!(control->flags & kMovieOwnThread)) {
        PlaybackThreadBody(s);
        return nullptr;
    }
    {
        std::lock_guard lock(g_threadLock);
        try {
            g_thread = new std::thread(PlaybackThreadBody, s);
        } catch (...) {
            g_thread = nullptr;
        }
    }
    if (!g_thread) {
        g_error.store(kMovieErrorThread);
        // Equal ticks give a play time of 0 for a movie that never ran.
        s->stopTick = s->startTick;
        CloseMovie(s);
        return nullptr;
    }
    // Until the thread has entered its loop (or already left it).
    for (;;) {
        // The exchange looks at the word and leaves a mark the loop must replace. Seeing one of
        // the three later states proves that the thread got going, and that state is put back.
        const int32_t was = control->state.exchange(kMovieThreadStarted, std::memory_order_acq_rel);
        if (was == kMovieRunning || was == kMovieLoopDone || was == kMovieClosed) {
            control->state.store(was, std::memory_order_release);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return control;
}

bool IsMoviePlaying(const MovieControl* control)
{
    return control && control->stream.load(std::memory_order_acquire) && control->state.load(std::memory_order_acquire) != kMovieClosed;
}

int32_t GetMovieError() { return g_error.load(); }
// The playback loop does not test this flag itself; a frame callback that returns nonzero on it
// ends the movie. OpenMovie does not clear it, so an old request also meets the next movie.
void RequestMovieStop() { g_stop.store(true, std::memory_order_release); }
void ClearMovieStopRequest() { g_stop.store(false, std::memory_order_release); }
bool IsMovieStopRequested() { return g_stop.load(std::memory_order_acquire); }

void JoinMovieThread()
{
    std::lock_guard lock(g_threadLock);
    // A thread cannot join itself, so a call from the playback thread returns without waiting.
    if (g_thread && g_thread->joinable() && g_thread->get_id() != std::this_thread::get_id()) {
        g_thread->join();
        delete g_thread;
        g_thread = nullptr;
    }
}
