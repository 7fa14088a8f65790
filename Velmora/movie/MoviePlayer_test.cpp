// The player: the end notice in every way a movie ends, the stop request, the state word, and
// the pace of a movie without a sound buffer.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "Velmora/movie/MovieAudio.h"
#include "Velmora/movie/MovieTesting.h"
#include "platform/Clock.h"

using namespace movietest;

namespace {

struct Watch {
    MovieControl control;
    std::vector<uint16_t> first = std::vector<uint16_t>(32 * 32), second = first;
    std::atomic<int32_t> notices{0}, frames{0};
    std::atomic<int32_t> stateAtNotice{-1};
    Watch()
    {
        control.flags = kMovieTargetBuffer | kMovieReferenceBuffer | kMovieOwnThread | kMovieCallFrame;
        control.target = first.data(), control.reference = second.data();
        control.width = 32, control.height = 32;
        control.callback = [](void* a) {
            static_cast<Watch*>(a)->frames.fetch_add(1);
            return IsMovieStopRequested() ? 1 : 0;
        };
        control.callbackArgument = this;
        control.noticeHook = [](void* a, uintptr_t) {
            auto* w = static_cast<Watch*>(a);
            w->stateAtNotice.store(w->control.state.load());
            w->notices.fetch_add(1);
        };
        control.noticeHookArgument = this;
    }
    // Moves the manual clock until the notice comes, each step only once the playback thread has
    // looked at the clock (or after 100 ms when it does not wait on it), so a loaded machine
    // cannot make the clock run ahead of the movie.
    void RunOut(platform::ManualClock& clock)
    {
        for (int32_t i = 0; i < 200000 && notices.load() == 0; ++i) {
            const uint64_t seen = MovieManualClockLooks();
            for (int32_t k = 0; k < 2000 && MovieManualClockLooks() == seen && notices.load() == 0; ++k)
                std::this_thread::sleep_for(std::chrono::microseconds(50));
            clock.Advance(10);
        }
        JoinMovieThread();
    }
};

std::vector<uint8_t> Movie(int32_t frames, bool sound)
{
    std::vector<uint8_t> b;
    if (sound)
        b = MakeChunk("SCHl", AudioHeader(1, 0));
    for (int32_t f = 0; f < frames; ++f) {
        Append(b, MakeChunk("TGVk", KeyPayload(8, 8, std::vector<uint8_t>(64, static_cast<uint8_t>(f)))));
        if (sound)
            Append(b, MakeChunk("SCDl", PcmPayload(std::vector<int16_t>(1470, 1000), 1))); // 1/15 s
    }
    Append(b, MakeChunk("SCEl", {}));
    return b;
}

} // namespace

TEST(MoviePlayer, AMissingFileGivesErrorOneAndOneNotice)
{
    ClearMovieStopRequest();
    Watch w;
    EXPECT_EQ(OpenMovie("no-such-movie.wve", nullptr, &w.control, true), nullptr);
    EXPECT_EQ(GetMovieError(), kMovieErrorOpen);
    EXPECT_EQ(w.notices.load(), 1);
    EXPECT_FALSE(IsMoviePlaying(&w.control));
    JoinMovieThread();
    EXPECT_EQ(w.frames.load(), 0);
}

TEST(MoviePlayer, ASkippedMovieGivesTheNoticeWithoutTheFile)
{
    Watch w;
    EXPECT_EQ(OpenMovie(nullptr, nullptr, &w.control, false), nullptr);
    EXPECT_EQ(GetMovieError(), kMovieErrorNone);
    EXPECT_EQ(w.notices.load(), 1);
}

TEST(MoviePlayer, EveryEndGivesOneNoticeWithStateFiveThenSix)
{
    platform::ManualClock clock(0);
    platform::ScopedClock scoped(clock);
    struct Case {
        const char* what;
        bool stopFirst, sound;
        int32_t frames;
    };
    for (const Case& c : {Case{"played to its end", false, true, 6}, Case{"a stop before the first frame", true, true, 1},
                          Case{"no sound track", false, false, 6}}) {
        OpenStream file(Movie(6, c.sound), "player.wve");
        ClearMovieStopRequest();
        if (c.stopFirst)
            RequestMovieStop();
        Watch w;
        ASSERT_EQ(OpenMovie("player.wve", nullptr, &w.control, true), &w.control) << c.what;
        w.RunOut(clock);
        EXPECT_EQ(w.notices.load(), 1) << c.what;
        EXPECT_EQ(w.stateAtNotice.load(), kMovieLoopDone) << c.what;
        EXPECT_EQ(w.control.state.load(), kMovieClosed) << c.what;
        EXPECT_FALSE(IsMoviePlaying(&w.control)) << c.what;
        EXPECT_EQ(w.frames.load(), c.frames) << c.what;
        EXPECT_EQ(GetMovieError(), kMovieErrorNone) << c.what;
    }
    ClearMovieStopRequest();
}

TEST(MoviePlayer, WithoutASoundBufferTheSoftwareClockSetsThePace)
{
    platform::ManualClock clock(0);
    platform::ScopedClock scoped(clock);
    OpenStream file(Movie(30, true), "paced.wve");
    ClearMovieStopRequest();
    Watch w;
    // A device that makes no real-time buffer: the software clock, 882 bytes of sound per 10 ms.
    auto device = platform::sound::SoundDevice::Create(platform::sound::DeviceConfig{});
    w.control.directSound = device.get();
    w.control.flags |= kMovieHasSound;
    ASSERT_EQ(OpenMovie("paced.wve", nullptr, &w.control, true), &w.control);
    w.RunOut(clock);
    EXPECT_EQ(w.frames.load(), 30);
    // 30 chunks of 5,880 bytes at 88,200 bytes a second: two seconds of clock.
    EXPECT_GE(w.control.playTime, 1800);
    EXPECT_LE(w.control.playTime, 3000);
}
