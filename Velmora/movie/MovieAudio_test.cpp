// The sound decoders, the room the feeder may write, and the feeder's silence.
#include <gtest/gtest.h>

#include <thread>

#include "Velmora/movie/MovieAudio.h"
#include "Velmora/movie/MovieStream.h"
#include "platform/Clock.h"
#include "platform/sound/SoundDevice.h"

namespace {

// The low byte comes first. The high byte is shifted as an int, and the cast folds values from
// 32768 up to negatives: bytes 00 80 read as -32768.
int16_t SampleAt(const uint8_t* p) { return static_cast<int16_t>(p[0] | p[1] << 8); }

} // namespace

TEST(MovieAudio, FourBitSamplesFollowTheFilters)
{
    struct Case {
        uint8_t header, nibbles;
        int32_t s1, s2;
        int16_t first, second;
    };
    const std::vector<Case> cases{
        {0x00, 0x78, 0, 0, 28672, -32768},            // filter 0, shift 0: nibble 7, then 8 (that is -8)
        {0x0C, 0x10, 0, 0, 1 << 8 >> 8, 0},           // shift 12: nibble 1 is 2^8 >> 8
        {0x10, 0x00, 10000, 0, 9375, 8789},           // filter 1: 240/256 of the last sample
        {0x20, 0x77, 32000, 31000, 32767, 32767},     // filter 2 overshoots: clamped
    };
    for (const Case& c : cases) {
        // The bytes not named are zero, so the samples after the first two carry no code of their
        // own.
        uint8_t block[15] = {c.header, c.nibbles};
        uint8_t out[28 * 4];
        // The decoder advances the histories it is given, so it works on copies and the case keeps
        // its starting values.
        int32_t s1 = c.s1, s2 = c.s2;
        DecodeAdpcm4Mono(block, 1, out, &s1, &s2);
        EXPECT_EQ(SampleAt(out), c.first) << int(c.header);
        EXPECT_EQ(SampleAt(out + 2), c.first) << "mono is written to both sides";
        EXPECT_EQ(SampleAt(out + 4), c.second) << int(c.header);
    }
    // ...and the clamped value is the history the next sample is predicted from: filter 1 takes
    // 240/256 of 32,767, not of the 58,672 the first sample would have been.
    uint8_t block[15] = {0x10, 0x70};
    uint8_t out[28 * 4];
    int32_t s1 = 32000, s2 = 0;
    DecodeAdpcm4Mono(block, 1, out, &s1, &s2);
    EXPECT_EQ(SampleAt(out), 32767);
    // 32767 x 240 / 256 is 30719. A history left at 58672 would predict about 55005, which clamps
    // to 32767 and fails here.
    EXPECT_EQ(SampleAt(out + 4), 30719);
}

TEST(MovieAudio, ImaStateClampsAtItsEnds)
{
    struct Case {
        int32_t predictor, index, nibble;
        int32_t sample;
        int32_t indexAfter;
    };
    const std::vector<Case> cases{
        {0, 88, 7, 32767 / 8 + 32767 + 32767 / 2 + 32767 / 4, 88},
        {32000, 60, 7, 32767, 68},
        {-32000, 60, 15, -32768, 68},
        {100, 0, 0, 100, 0},
        {100, 0, 8, 100, 0},
    };
    for (const Case& c : cases) {
        // Each half goes through uint16_t first, because a negative predictor would otherwise
        // spread its sign bits over the other channel: -32000 becomes 0x8300 in both halves.
        uint32_t predictors = static_cast<uint16_t>(c.predictor) | static_cast<uint32_t>(static_cast<uint16_t>(c.predictor)) << 16;
        uint32_t steps = static_cast<uint32_t>(c.index * 64) | static_cast<uint32_t>(c.index * 64) << 16;
        // The same nibble in both halves drives both channels alike, so one expected sample and
        // index serve left and right.
        const uint8_t code = static_cast<uint8_t>(c.nibble << 4 | c.nibble);
        uint8_t out[4];
        DecodeImaStereo(&code, out, 1, &predictors, &steps);
        // The first case's sum is 61436, so the table may hold values beyond 16 bits and the limit
        // is applied here.
        const int16_t expected = static_cast<int16_t>(std::clamp<int32_t>(c.sample, -32768, 32767));
        EXPECT_EQ(SampleAt(out), expected) << c.predictor << " " << c.nibble;
        EXPECT_EQ(SampleAt(out + 2), expected);
        EXPECT_EQ(steps & 0xFFFF, static_cast<uint32_t>(c.indexAfter * 64));
        EXPECT_EQ(steps >> 16, static_cast<uint32_t>(c.indexAfter * 64));
    }
}

TEST(MovieAudio, EqualPositionsGiveAWholeBufferOfRoom)
{
    using namespace platform::sound;
    DeviceConfig config;
    auto device = SoundDevice::Create(config);
    ASSERT_TRUE(device);
    MovieControl control;
    MovieStream s;
    s.control = &control;
    s.soundBuffer = device->CreateBuffer(PcmFormat{2, 22050, 16}, 8192, kBufferAccuratePosition);
    ASSERT_TRUE(s.soundBuffer);
    s.soundBytes = 8192;
    s.writeOffset = 0;
    EXPECT_EQ(AudioRoom(s), 8192u);
    s.writeOffset = 1000;
    // The play position is still 0, so the room runs from 1000 round the buffer's end to 0.
    EXPECT_EQ(AudioRoom(s), 8192u - 1000u);
    s.soundBuffer->SetCurrentPosition(3000);
    // Now the play position is ahead of the write offset, and the room is simply 3000 - 1000.
    EXPECT_EQ(AudioRoom(s), 2000u);
}

TEST(MovieAudio, WithNothingWaitingTheFeederWritesSilenceEveryTenMilliseconds)
{
    platform::ManualClock clock(0);
    platform::ScopedClock scoped(clock);
    MovieControl control;
    MovieStream s;
    s.control = &control;
    CreateMovieSoundBuffer(s); // no device: the software clock
    ASSERT_TRUE(s.softwareClock);
    ASSERT_TRUE(StartAudioFeeder(s));
    for (int32_t period = 1; period <= 10; ++period) {
        // The counter is read before the clock moves. Read afterwards, it might already include
        // this period, and the loop below would wait for a change that never comes.
        const int32_t alive = s.feederAlive.load();
        clock.Advance(10);
        while (s.feederAlive.load() == alive)
            std::this_thread::yield();
        EXPECT_EQ(s.audioPlayed.load(), period);
    }
    StopAudioFeeder(s);
    // Ten periods of 882 bytes make 8820, reduced by the buffer size because the write offset
    // wraps.
    EXPECT_EQ(s.writeOffset, 10u * 882u % s.soundBytes) << "the silence covers the whole room each time";
}
