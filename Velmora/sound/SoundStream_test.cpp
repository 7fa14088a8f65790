/*
 * Checks streamed sound by what comes out of the mixer: waves with known sample values are written
 * to disk, played through the library, and the output is compared with the frames that should be
 * heard. Apart from two tables of plain arithmetic, the tests stand on a SoundRig, which resets
 * and starts the library, gathers mixed frames in memory and records posted messages. A test
 * creates or queues sounds, moves time on with AdvanceSoundClock, then reads frames, messages and
 * handle states. The load test differs: it runs real threads on the null backend and checks for an
 * orderly end, not for samples.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "Velmora/sound/SoundTesting.h"
#include "platform/DebugSink.h"

namespace {

// Equality and printing let gtest compare whole vectors of runs and show a mismatch as value x
// frames, such as 1000x3000.
struct Stretch {
    int16_t value;
    size_t frames;
    bool operator==(const Stretch&) const = default;
};

// The left channel as runs of equal values.
std::vector<Stretch> Runs(const SoundRig& rig, size_t from = 0)
{
    std::vector<Stretch> runs;
    // A frame equal to the last run's value lengthens that run and another value opens a new one,
    // so neighbouring runs differ: 5, 5, 0 gives 5x2 and 0x1. A start at or past the end of the
    // output gives no runs.
    for (size_t i = from; i < rig.Frames(); ++i) {
        if (!runs.empty() && runs.back().value == rig.Left(i))
            ++runs.back().frames;
        else
            runs.push_back({rig.Left(i), 1});
    }
    return runs;
}

std::ostream& operator<<(std::ostream& o, const Stretch& r) { return o << r.value << "x" << r.frames; }

// Has the rig's default device rate, so one wave frame makes one output frame. It comes to 44,100
// bytes a second.
WaveFormat Mono16() { return PcmWaveFormat(1, 22050, 16); }

} // namespace

TEST(SoundStream, RefillIntervalAndLengthDefaults)
{
    // The rows agree with these rules: a zero length becomes refill plus 1500, a zero refill
    // becomes length minus 1500 but no less than 10, and length is at least refill plus 100. So
    // 5/20 raises refill to 10 and then length to 110. With both zero, refill is 500 and length
    // 2000.
    struct Case {
        uint32_t refill, length, wantRefill, wantLength;
    } cases[] = {{0, 0, 500, 2000}, {0, 1000, 10, 1000}, {900, 0, 900, 2400}, {50, 120, 50, 150}, {0, 3000, 1500, 3000}, {5, 20, 10, 110}};
    for (const Case& c : cases) {
        uint32_t r = c.refill, l = c.length;
        // Both values are changed in place, so the untouched inputs in c serve the failure text.
        ApplyStreamDefaults(&r, &l);
        EXPECT_EQ(r, c.wantRefill) << c.refill << "/" << c.length;
        EXPECT_EQ(l, c.wantLength) << c.refill << "/" << c.length;
    }
}

TEST(SoundStream, RingSizeInSixtyFourBitsAndOnlyFormatsThatStream)
{
    // Two seconds at 11,100 bytes are 22,200 bytes of 4-bit codes, which double to 44,400 as 8-bit
    // samples.
    WaveFormat adpcm = Mono16();
    adpcm.formatTag = kWaveFormatImaAdpcm;
    adpcm.bitsPerSample = 4;
    adpcm.blockAlign = 512;
    adpcm.avgBytesPerSec = 11100;
    // The accepted rows fit the play bytes plus 1000, taken to the next multiple of 8 above:
    // 88,200 + 1000 = 89,200 gives 89,208, and 4,410 + 1000 = 5,410 gives 5,416. A refused format
    // answers 0. The forged average asks for about 257 billion bytes in 60 s; a 32-bit product
    // would wrap and yield a believable 4.3 million.
    struct Case {
        const char* what;
        std::function<void(WaveFormat&)> change;
        uint32_t length, bytes;
    } cases[] = {
        {"16-bit mono 22,050 Hz", [](WaveFormat&) {}, 2000, 89208},
        {"a tenth of a second", [](WaveFormat&) {}, 100, 5416},
        {"IMA ADPCM plays as 8-bit", [&](WaveFormat& f) { f = adpcm; }, 2000, 45408},
        {"forged average bytes", [](WaveFormat& f) { f.avgBytesPerSec = 0xFFFFFFFFu; }, 60000, 0},
        {"float samples", [](WaveFormat& f) { f.formatTag = 3; }, 2000, 0},
        {"three channels", [](WaveFormat& f) { f.channels = 3, f.blockAlign = 6; }, 2000, 0},
        {"24-bit", [](WaveFormat& f) { f.bitsPerSample = 24, f.blockAlign = 3; }, 2000, 0},
        {"no rate", [](WaveFormat& f) { f.samplesPerSec = 0; }, 2000, 0},
        {"too high a rate", [](WaveFormat& f) { f.samplesPerSec = 192001; }, 2000, 0},
        {"block align that lies", [](WaveFormat& f) { f.blockAlign = 7; }, 2000, 0},
    };
    for (const Case& c : cases) {
        // Starting from a new copy keeps one row's change out of the next.
        WaveFormat f = Mono16();
        c.change(f);
        EXPECT_EQ(StreamRingBytes(f, c.length), c.bytes) << c.what;
    }
}

TEST(SoundStream, TwoFilesPlayBackToBackAndEndOnceWithOneMessage)
{
    SoundRig rig;
    const std::string a = WriteConstantWave("a.wav", 22050, 1, 16, 3000, {1000});
    const std::string b = WriteConstantWave("b.wav", 22050, 1, 16, 2000, {2000});
    const char* names[] = {a.c_str(), b.c_str()};
    // With the third flag false the call answers null although the stream plays, so the handle
    // count has to show that it exists.
    EXPECT_EQ(CreateStreamHandle(2, names, false, true, false, 0, 0, true, false, false, nullptr, 0), nullptr);
    EXPECT_EQ(CountPlayHandles(), 1);
    AdvanceSoundClock(3000);
    // 3000 ms are 66,150 frames: 5000 of sound with no gap at the change of file, then 61,150 of
    // silence.
    const std::vector<Stretch> want{{1000, 3000}, {2000, 2000}, {0, 66150 - 5000}};
    EXPECT_EQ(Runs(rig), want);
    ASSERT_EQ(rig.PostCount(), 1u);
    EXPECT_EQ(rig.posts[0].first, kStreamEndedMessage);
    // The message carries a number to look up, so a receiver that comes after the stream's end
    // gets null.
    EXPECT_EQ(PlayHandleFromNumber(static_cast<uintptr_t>(rig.posts[0].second)), nullptr) << "the transient stream is gone";
    EXPECT_EQ(CountPlayHandles(), 0);
    // Three more seconds show that the end is not posted again.
    AdvanceSoundClock(3000);
    EXPECT_EQ(rig.PostCount(), 1u);
}

TEST(SoundStream, APersistentStreamEndsAndStartsAgainFromItsFirstFile)
{
    SoundRig rig;
    int completions = 0;
    const std::string a = WriteConstantWave("a.wav", 22050, 1, 16, 1000, {700});
    // Here the third flag is true: the handle is returned and outlives the end. The user number
    // carries the address of completions, which must stay alive as long as the callback can run.
    PlayHandle* h = CreateFileStreamHandle(a.c_str(), false, true, true, 100, 500, true, false, false,
                                           [](uintptr_t user) { ++*reinterpret_cast<int*>(user); }, reinterpret_cast<uintptr_t>(&completions));
    ASSERT_TRUE(h);
    AdvanceSoundClock(1000);
    ASSERT_EQ(rig.PostCount(), 1u);
    EXPECT_EQ(PlayHandleFromNumber(static_cast<uintptr_t>(rig.posts[0].second)), h);
    EXPECT_EQ(completions, 1);
    EXPECT_FALSE(IsPlayHandlePlaying(h));
    // Leaves the first playing out of the runs examined below.
    const size_t mark = rig.Frames();
    RestartSound(h);
    AdvanceSoundClock(1000);
    const std::vector<Stretch> runs = Runs(rig, mark);
    ASSERT_GE(runs.size(), 2u);
    // Neighbouring runs differ, so runs[0] is what is heard before the wave starts again. The
    // exact 1000 frames show that it plays from its beginning and in full.
    EXPECT_EQ(runs[1], (Stretch{700, 1000}));
    EXPECT_EQ(rig.PostCount(), 2u);
}

TEST(SoundStream, ALoopingStreamNeverEnds)
{
    SoundRig rig;
    const std::string a = WriteConstantWave("a.wav", 22050, 1, 16, 777, {400});
    const std::string b = WriteConstantWave("b.wav", 22050, 1, 16, 500, {-400});
    const char* names[] = {a.c_str(), b.c_str()};
    PlayHandle* h = CreateStreamHandle(2, names, true, true, true, 0, 0, true, false, false, nullptr, 0);
    ASSERT_TRUE(h);
    AdvanceSoundClock(5000);
    EXPECT_EQ(rig.PostCount(), 0u);
    EXPECT_TRUE(IsPlayHandlePlaying(h));
    const std::vector<Stretch> runs = Runs(rig);
    // One turn is 777 + 500 = 1277 frames, and 5000 ms are 110,250, so about 86 turns or 173 runs
    // are expected.
    ASSERT_GT(runs.size(), 100u);
    // The last run is left out because the clock may stop in the middle of it.
    for (size_t i = 0; i + 1 < runs.size(); ++i) EXPECT_EQ(runs[i], (Stretch{int16_t(i % 2 ? -400 : 400), i % 2 ? 500u : 777u})) << i;
}

TEST(SoundStream, QueueGroupsCutInByIdAndTheQueueRunsDry)
{
    // A smaller id goes first. The replace flag matters between equal ids; the last row sets it
    // with a higher id, and the new file still waits.
    struct Case {
        const char* what;
        int16_t secondId;
        bool replace;
        std::vector<int16_t> order; // values heard after the cut-in
        // Counted before the clock moves again, so a file about to play is included.
        int32_t queued;
    } cases[] = {
        {"an equal id waits behind", 1, false, {1000, 1100, 0}, 2},
        {"an equal id replaces", 1, true, {1100, 0}, 1},
        {"a lower id cuts in and drops the rest", 0, false, {1100, 0}, 1},
        {"a higher id waits", 5, true, {1000, 1100, 0}, 2},
    };
    for (const Case& c : cases) {
        SoundRig rig;
        std::string log;
        // Gathers the library's debug text, where the end of the queue is looked for below.
        platform::SetDebugHook([&](std::string_view t) { log += t; });
        const std::string q1 = WriteConstantWave("q1.wav", 22050, 1, 16, 4410, {1000});
        const std::string q1b = WriteConstantWave("q1b.wav", 22050, 1, 16, 4410, {1100});
        const std::string q2 = WriteConstantWave("q2.wav", 22050, 1, 16, 11025, {2000});
        const std::string q3 = WriteConstantWave("q3.wav", 22050, 1, 16, 11025, {3000});
        const WaveFormat format = Mono16();
        PlayHandle* q = CreateQueueStreamHandle(8, 50, 1000, false, &format, false, false);
        ASSERT_TRUE(q);
        QueueStreamFile(q, q2.c_str(), 2, false);
        QueueStreamFile(q, q3.c_str(), 3, false);
        AdvanceSoundClock(100);
        EXPECT_EQ(rig.Left(rig.Frames() - 1), 2000) << c.what;
        // Id 1 is lower than 2 and 3, so it drops both the file being heard and the one waiting.
        QueueStreamFile(q, q1.c_str(), 1, false);
        EXPECT_FALSE(IsStreamFileQueued(q, 2)) << c.what;
        EXPECT_FALSE(IsStreamFileQueued(q, 3)) << c.what;
        QueueStreamFile(q, q1b.c_str(), c.secondId, c.replace);
        EXPECT_EQ(GetStreamFileCount(q), c.queued) << c.what;
        const size_t mark = rig.Frames();
        // Long enough for both 200 ms files and for the queue to run dry after them.
        AdvanceSoundClock(1500);
        std::vector<int16_t> heard;
        // What is left of q2 may still sound after the mark, so 2000 is skipped, as are runs of a
        // single frame. The closing 0 is the silence after the last file.
        for (const Stretch& r : Runs(rig, mark))
            if (r.value != 2000 && r.frames > 1) heard.push_back(r.value);
        EXPECT_EQ(heard, c.order) << c.what;
        EXPECT_NE(log.find("No more files.. EndBuffer\n"), std::string::npos) << c.what;
        EXPECT_FALSE(IsPlayHandlePlaying(q)) << c.what;
        EXPECT_FALSE(IsStreamFileQueued(q, 1)) << c.what;
        EXPECT_EQ(GetStreamFileCount(q), 0) << c.what;
        // A new file starts it again.
        QueueStreamFile(q, q3.c_str(), 7, false);
        AdvanceSoundClock(100);
        EXPECT_TRUE(IsPlayHandlePlaying(q)) << c.what;
        EXPECT_EQ(rig.Left(rig.Frames() - 1), 3000) << c.what;
        // The hook refers to log, which dies at the end of this turn, before the rig does, so it
        // must be taken off here.
        platform::SetDebugHook(nullptr);
    }
}

TEST(SoundStream, AQueueStreamTakesItsFormatFromTheFirstFile)
{
    SoundRig rig;
    const std::string a = WriteConstantWave("a.wav", 11025, 2, 8, 1000, {50, -50});
    // No format is given, so the stream has none until a file supplies it.
    PlayHandle* q = CreateQueueStreamHandle(4, 0, 0, false, nullptr, false, false);
    ASSERT_TRUE(q);
    // A file that can't be opened neither starts the stream nor settles its format; the next one
    // still can.
    QueueStreamFile(q, SoundPath("missing.wav").c_str(), 1, false);
    AdvanceSoundClock(20);
    EXPECT_FALSE(IsPlayHandlePlaying(q));
    QueueStreamFile(q, a.c_str(), 1, false);
    AdvanceSoundClock(50);
    EXPECT_EQ(GetSoundFrequency(q), 11025u);
    // 8-bit samples are stored around 128 and widened by 256: 50 is written as 178 and heard as
    // 12,800.
    EXPECT_EQ(rig.Left(rig.Frames() - 1), 50 * 256);
    EXPECT_EQ(rig.Right(rig.Frames() - 1), -50 * 256);
}

// Real stream threads on the null backend, with a mixer thread and the window thread queueing,
// stopping and releasing at once (run under ThreadSanitizer too).
TEST(SoundStream, StreamThreadsUnderLoad)
{
    SoundRig rig(22050, SoundLibraryStartup::Threads::On, platform::sound::Backend::Null);
    ASSERT_TRUE(rig.started);
    const std::string a = WriteConstantWave("a.wav", 22050, 1, 16, 300, {1000});
    const std::string b = WriteConstantWave("b.wav", 22050, 2, 8, 200, {10, 20});
    std::atomic<bool> stop{false};
    // Mixes without pause while the loop below changes the same streams from this thread.
    std::thread mixer([&] {
        while (!stop.load(std::memory_order_acquire)) AdvanceSoundClock(10);
    });
    const WaveFormat format = Mono16();
    PlayHandle* q = CreateQueueStreamHandle(16, 10, 110, false, &format, false, false);
    PlayHandle* loop = CreateFileStreamHandle(b.c_str(), true, true, true, 10, 110, false, true, false, nullptr, 0);
    ASSERT_TRUE(q && loop);
    // The periods differ so that the calls meet in changing combinations: the loop stops at 0 and
    // starts at 5 of each ten turns, and sound is off from 20 to 25 of each forty. The last of
    // these pairs falls at 180 and 185, so sound is on again at the end.
    for (int i = 0; i < 200; ++i) {
        const char* names[] = {a.c_str(), a.c_str()};
        CreateStreamHandle(2, names, false, true, false, 10, 110, true, false, false, nullptr, 0);
        QueueStreamFile(q, a.c_str(), static_cast<int16_t>(i % 4), i % 3 == 0);
        if (i % 10 == 0) StopSound(loop);
        if (i % 10 == 5) StartSound(loop);
        SetSoundVolume(loop, i % 128);
        if (i % 40 == 20) DisableSound();
        if (i % 40 == 25) EnableSound();
        SetMasterVolume(127 - i % 64);
        std::this_thread::yield();
    }
    StopAllStreams();
    stop.store(true, std::memory_order_release);
    // The mixer must be joined before the library shuts down, or it could still be advancing a
    // clock that is being torn down.
    mixer.join();
    ShutdownSoundLibrary();
    EXPECT_EQ(RunningStreamThreads(), 0);
}

TEST(SoundStream, AStereoAdpcmFileStreamsAsEightBitPcm)
{
    SoundRig rig;
    const std::string path = SoundPath("a.wav");
    ASSERT_EQ(WriteStereoAdpcmWave(path), 0u);
    PlayHandle* h = CreateFileStreamHandle(path.c_str(), false, true, true, 0, 0, true, false, false, nullptr, 0);
    ASSERT_TRUE(h);
    EXPECT_EQ(GetSoundFrequency(h), 11025u);
    AdvanceSoundClock(1000);
    // 340 frames at half the device rate: 680 device frames, the last one halfway to silence.
    const std::vector<Stretch> runs = Runs(rig);
    ASSERT_GE(runs.size(), 2u);
    // The 8-bit form keeps the high byte: 8000 / 256 = 31.25 becomes 31, and -31.25 rounds down to
    // -32 on the right. Codes of 0 at the smallest step add nothing, so the level holds through
    // each block.
    EXPECT_EQ(runs[0], (Stretch{31 * 256, 679}));
    EXPECT_EQ(rig.Right(10), -32 * 256);
    EXPECT_EQ(rig.PostCount(), 1u);
}

TEST(SoundStream, ReleasingTheDeviceStopsEverythingAndRefusesNewSounds)
{
    SoundRig rig;
    const std::string path = WriteConstantWave("a.wav", 22050, 1, 16, 2205, {1000});
    PlayHandle* one = PlayWaveFile(path.c_str(), true, true, true, false, false);
    PlayHandle* stream = CreateFileStreamHandle(path.c_str(), true, true, true, 0, 0, false, false, false, nullptr, 0);
    AdvanceSoundClock(20);
    EXPECT_TRUE(IsPlayHandlePlaying(stream));
    // Both handles outlive the device, stopped but valid, and are started again after it is
    // restored.
    ReleaseSoundDevice();
    EXPECT_EQ(GetDirectSound(), nullptr);
    EXPECT_FALSE(IsPlayHandlePlaying(one));
    EXPECT_FALSE(IsPlayHandlePlaying(stream));
    EXPECT_EQ(PlayWaveFile(path.c_str(), false, true, true, false, false), nullptr);
    EXPECT_NE(std::string(GetSoundStatistics()).find("DirectSound has been shut down\n"), std::string::npos);
    RestoreSoundDevice();
    EXPECT_NE(GetDirectSound(), nullptr);
    RestartSound(one);
    RestartSound(stream);
    const size_t mark = rig.Frames();
    AdvanceSoundClock(50);
    // Two waves of 1000 add up to 2000. Frame 500 lies within the 1102 or so frames of 50 ms.
    EXPECT_EQ(rig.Left(mark + 500), 2000) << "both play again";
}

namespace {

// A 16-bit mono wave whose frame i holds i (a place in it reads off its samples).
std::string WriteRampWave(const std::string& name, uint32_t frames)
{
    std::vector<uint8_t> data;
    // Two bytes a sample keep the value readable as a positive number up to 32,767, which the
    // 30,000 frames used here stay below.
    for (uint32_t i = 0; i < frames; ++i) PutLe(data, static_cast<int32_t>(i), 2);
    const std::string path = SoundPath(name);
    SaveWaveFile(path.c_str(), static_cast<uint32_t>(data.size()), frames, Mono16(), data.data());
    return path;
}

struct Heard {
    std::vector<int16_t> samples; // from the stream's start, or the place taken
    int32_t endMs = -1;           // when the end message came, counted likewise
    StreamPosition at, later;     // at the place taken and 310 ms after it
    int32_t phase = -1;           // the clock's at the place taken
};

// Plays the ramp in 10 ms steps; at takeMs (if any) notes the stream's place and keeps only what
// follows. With from, the stream is made at startMs on the clock's phase there and set first.
Heard Listen(const std::string& file, int32_t startMs, const Heard* from, int32_t takeMs, uint32_t rate = 22050)
{
    // A new rig resets the library, so what passes from one listening to the next is the Heard
    // value and the file.
    SoundRig rig(rate);
    Heard h;
    AdvanceSoundClock(static_cast<uint32_t>(startMs));
    // The phase is set before the stream is made, so its first step already divides frames as the
    // first listening did.
    if (from) SetSoundClockPhase(from->phase);
    size_t mark = rig.Frames();
    PlayHandle* s = CreateFileStreamHandle(file.c_str(), false, true, true, 500, 1500, true, false, false, nullptr, 0);
    // An early return leaves endMs at -1 and no samples, which the callers' checks catch.
    if (!s) return h;
    if (from && !SetStreamPosition(s, from->at)) return h;
    // With takeMs -1 no step matches, so times count from the stream's start and the first mark
    // stands.
    const int32_t base = std::max(takeMs, 0);
    for (int32_t ms = 0; ms < 12000 && h.endMs < 0; ms += 10) {
        // The place is read before this step is mixed, so the samples kept begin exactly there.
        if (ms == takeMs) {
            GetStreamPosition(s, &h.at);
            h.phase = SoundClockPhase();
            mark = rig.Frames();
        }
        if (ms == base + 310) GetStreamPosition(s, &h.later);
        AdvanceSoundClock(10);
        if (rig.PostCount() && h.endMs < 0) h.endMs = ms + 10 - base;
    }
    for (size_t i = mark; i < rig.Frames(); ++i) h.samples.push_back(rig.Left(i));
    ReleasePlayHandle(s);
    return h;
}

} // namespace

TEST(SoundStream, AStreamSetToAPlaceGoesOnAsTheOneThatPlayedThere)
{
    // 22,050 Hz mixes 220.5 frames a 10 ms step: which steps take the odd frame is the clock's phase.
    const std::string ramp = WriteRampWave("ramp.wav", 30000);
    // At 730 and 1290 ms the count of 10 ms steps is odd and half a frame is pending; at 0 and
    // 1000 it is even.
    for (const int32_t takeMs : {0, 730, 1000, 1290}) {
        const Heard whole = Listen(ramp, 0, nullptr, takeMs);
        ASSERT_GT(whole.endMs, 0) << takeMs;
        // Played counts bytes, 2 a frame: 730 ms are 16,096.5 frames, cut to 16,096, or 32,192
        // bytes.
        EXPECT_EQ(whole.at.played, static_cast<uint64_t>(takeMs) * 22050 / 1000 * 2) << takeMs;
        // Made at another moment of the device's clock, it plays on from the same sample, its
        // cursor moves as the first one's and its end comes as many milliseconds later.
        for (const int32_t startMs : {370, 380}) {
            const Heard resumed = Listen(ramp, startMs, &whole, -1);
            EXPECT_EQ(resumed.endMs, whole.endMs) << takeMs << " " << startMs;
            EXPECT_EQ(resumed.later.played, whole.later.played) << takeMs << " " << startMs;
            EXPECT_EQ(resumed.later.turnMs, whole.later.turnMs) << takeMs << " " << startMs;
            ASSERT_FALSE(resumed.samples.empty());
            // The ramp's value is its frame number, so the first sample names the place: 16,096
            // for 730 ms.
            EXPECT_EQ(resumed.samples.front(), static_cast<int16_t>(whole.at.played / 2)) << takeMs;
            const size_t n = std::min(resumed.samples.size(), whole.samples.size());
            EXPECT_TRUE(std::equal(resumed.samples.begin(), resumed.samples.begin() + n, whole.samples.begin())) << takeMs << " " << startMs;
        }
    }
    // On a device of twice the rate the cursor moves half a frame a device frame: the part of a
    // frame it stood past goes on too.
    for (const int32_t takeMs : {730, 1010}) {
        const Heard whole = Listen(ramp, 0, nullptr, takeMs, 44100);
        ASSERT_GT(whole.endMs, 0) << takeMs;
        // 730 ms are 32,193 device frames, or 16,096.5 file frames; the half is 0x80000000 of
        // 2^32.
        EXPECT_EQ(whole.at.fraction, 0x80000000u) << takeMs;
        const Heard resumed = Listen(ramp, 370, &whole, -1, 44100);
        EXPECT_EQ(resumed.endMs, whole.endMs) << takeMs;
        EXPECT_EQ(resumed.later.played, whole.later.played) << takeMs;
        EXPECT_EQ(resumed.later.fraction, whole.later.fraction) << takeMs;
    }
}

TEST(SoundStream, APlacePastTheFileOrInsideAFrameIsRefused)
{
    SoundRig rig;
    const std::string ramp = WriteRampWave("ramp.wav", 1000);
    PlayHandle* s = CreateFileStreamHandle(ramp.c_str(), false, true, true, 500, 1500, true, false, false, nullptr, 0);
    ASSERT_TRUE(s);
    // The file has 1000 frames of 2 bytes, so 2002 lies one frame past its 2000 bytes and 1001
    // splits a frame.
    EXPECT_FALSE(SetStreamPosition(s, {2002, -1})) << "past the end";
    EXPECT_FALSE(SetStreamPosition(s, {1001, -1})) << "half a frame";
    StreamPosition at;
    ASSERT_TRUE(GetStreamPosition(s, &at));
    EXPECT_EQ(at.played, 0u) << "a refused place leaves the stream at its start";
    ASSERT_TRUE(SetStreamPosition(s, {1800, -1}));
    AdvanceSoundClock(20);
    // Byte 1800 is frame 900, heard at once as the first output frame.
    EXPECT_EQ(rig.Left(0), 900);
    EXPECT_FALSE(SetStreamPosition(s, {0, -1})) << "only a stream not yet played is set";
    EXPECT_FALSE(SetStreamPosition(nullptr, {0, -1}));
    ReleasePlayHandle(s);
}
