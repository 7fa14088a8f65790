/*
 * Drives SoundDevice through its public calls and checks what comes out. Rig builds a device on
 * the file backend whose sink collects the mixed stereo samples. Time moves in these tests only
 * when one calls Advance, so output, cursors and status can be compared with exact numbers. The
 * usual order is to create a buffer, fill it between Lock and Unlock, set its parameters, Play,
 * Advance, and then read rig.out or the buffer. 3D changes need CommitDeferredSettings in between.
 * The last test repeats the idea on a stepped SDL device, which has no sink to read.
 */
#include "platform/sound/SoundDevice.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace platform::sound;

namespace {

// The sink captures this, so a Rig must stay at the address where it was built. The vector is
// declared before the device and so outlives it: a sink call during the device's destruction still
// finds it.
struct Rig {
    std::vector<int16_t> out;
    std::unique_ptr<SoundDevice> device;
    explicit Rig(uint32_t rate = 22050)
    {
        DeviceConfig c;
        c.backend = Backend::File;
        c.rate = rate;
        // n counts frames and each is a left and a right sample, so frame i lands in out[2 * i]
        // and out[2 * i + 1].
        c.sink = [this](const int16_t* f, uint32_t n) { out.insert(out.end(), f, f + 2 * n); };
        device = SoundDevice::Create(c);
    }
};

// A 16-bit mono buffer holding one value everywhere.
std::unique_ptr<SoundBuffer> Constant(SoundDevice& d, int16_t value, uint32_t frames, uint32_t flags = kBufferStatic, uint32_t rate = 22050)
{
    auto b = d.CreateBuffer(PcmFormat{1, rate, 16}, frames * 2, flags);
    uint8_t *p1, *p2;
    uint32_t n1, n2;
    EXPECT_TRUE(b->Lock(0, 0, &p1, &n1, &p2, &n2));
    // A lock from offset 0 does not wrap, so the first part is the whole buffer. Samples go in low
    // byte first: -30000 is 0x8AD0, stored as D0 8A.
    for (uint32_t i = 0; i < n1; i += 2) {
        p1[i] = static_cast<uint8_t>(value & 0xFF);
        p1[i + 1] = static_cast<uint8_t>((value >> 8) & 0xFF);
    }
    EXPECT_TRUE(b->Unlock(p1, n1, p2, n2));
    return b;
}

} // namespace

TEST(SoundDevice, LockAcrossTheEndGivesTwoPartsAndUnlockWritesBoth)
{
    Rig rig;
    auto b = rig.device->CreateBuffer(PcmFormat{1, 22050, 8}, 16, kBufferAccuratePosition);
    ASSERT_TRUE(b);
    uint8_t *p1, *p2;
    uint32_t n1, n2;
    // 12 + 8 runs 4 bytes past the 16-byte ring: the first part is bytes 12 to 15, the second
    // bytes 0 to 3.
    ASSERT_TRUE(b->Lock(12, 8, &p1, &n1, &p2, &n2));
    EXPECT_EQ(n1, 4u);
    EXPECT_EQ(n2, 4u);
    for (uint32_t i = 0; i < 4; ++i) p1[i] = uint8_t(1 + i), p2[i] = uint8_t(11 + i);
    // The Unlock below passes the same four variables, so it relies on a refused Lock leaving them
    // as they were.
    EXPECT_FALSE(b->Lock(0, 4, &p1, &n1, &p2, &n2)) << "a second lock before the unlock";
    ASSERT_TRUE(b->Unlock(p1, n1, p2, n2));
    ASSERT_TRUE(b->Lock(0, 0, &p1, &n1, &p2, &n2));
    EXPECT_EQ(n1, 16u);
    EXPECT_EQ(n2, 0u);
    const std::vector<uint8_t> got(p1, p1 + 16);
    // 128 is silence in unsigned 8-bit audio, which the bytes never written must still hold.
    const std::vector<uint8_t> want{11, 12, 13, 14, 128, 128, 128, 128, 128, 128, 128, 128, 1, 2, 3, 4};
    EXPECT_EQ(got, want);
    EXPECT_TRUE(b->Unlock(p1, n1, p2, n2));
    // Offset 16 is one past the last byte, and 17 bytes are one more than the ring holds.
    EXPECT_FALSE(b->Lock(16, 1, &p1, &n1, &p2, &n2));
    EXPECT_FALSE(b->Lock(0, 17, &p1, &n1, &p2, &n2));
}

TEST(SoundDevice, RefusesFormatsAndSizesItCannotMix)
{
    Rig rig;
    // Each refused row breaks one rule. 402 bytes is 100.5 frames of 4 bytes, while 600 bytes of
    // three channels and 300 bytes of 24 bits are whole frames, so there only the format can be
    // the reason.
    struct Case {
        PcmFormat format;
        uint32_t bytes;
        bool ok;
    } cases[] = {
        {{1, 22050, 8}, 100, true},   {{2, 44100, 16}, 400, true},  {{2, 44100, 16}, 402, false}, {{3, 22050, 16}, 600, false},
        {{1, 22050, 24}, 300, false}, {{1, 50, 8}, 100, false},     {{1, 200000, 8}, 100, false}, {{1, 22050, 8}, 0, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(rig.device->CreateBuffer(c.format, c.bytes, kBufferStatic) != nullptr, c.ok) << c.format.channels << " " << c.format.rate << " " << c.bytes;
}

TEST(SoundDevice, CursorsFollowTheFrequencyAndTheWriteCursorLeadsByOnePeriod)
{
    Rig rig(22050); // a period is 220 frames
    auto b = Constant(*rig.device, 0, 1000, kBufferAccuratePosition, 11025);
    // Starting from 7 shows that the zeros were written by the call.
    uint32_t play = 7, write = 7;
    b->GetCurrentPosition(&play, &write);
    EXPECT_EQ(play, 0u);
    EXPECT_EQ(write, 0u) << "a stopped buffer writes where it plays";
    b->Play(true);
    rig.device->Advance(220);
    b->GetCurrentPosition(&play, &write);
    EXPECT_EQ(play, 220u) << "110 frames of 2 bytes at half the device rate";
    // One period ahead is 220 device frames, which take 110 buffer frames or 220 bytes at this
    // rate: 220 + 220.
    EXPECT_EQ(write, 440u);
    ASSERT_TRUE(b->SetFrequency(44100));
    rig.device->Advance(1000); // 2,000 frames of a 1,000-frame ring: back where it was
    b->GetCurrentPosition(&play, &write);
    EXPECT_EQ(play, 220u);
    // At 44100 the same period takes 440 buffer frames, so the lead grows to 880 bytes.
    EXPECT_EQ(write, (220u + 880u) % 2000u);
    EXPECT_FALSE(b->SetFrequency(99));
    EXPECT_FALSE(b->SetFrequency(100001));
}

TEST(SoundDevice, AOneShotStopsAtItsEndAndRewinds)
{
    Rig rig;
    auto b = Constant(*rig.device, 1000, 300);
    b->Play(false);
    rig.device->Advance(299);
    EXPECT_EQ(b->GetStatus(), kStatusPlaying);
    // Only the 300th frame is left: one of these ten output frames plays it and the other nine are
    // silence.
    rig.device->Advance(10);
    EXPECT_EQ(b->GetStatus(), 0u);
    EXPECT_EQ(rig.out[2 * 298], 1000);
    EXPECT_EQ(rig.out[2 * 300], 0);
    uint32_t play = 1;
    b->GetCurrentPosition(&play, nullptr);
    EXPECT_EQ(play, 0u);
}

TEST(SoundDevice, ALoopShorterThanOneStepWrapsInsideItself)
{
    // At the highest frequency on a slow device one output frame steps past several loops of a
    // two-frame buffer.
    Rig rig(11025);
    auto b = Constant(*rig.device, 1000, 2, kBufferStatic, 11025);
    ASSERT_TRUE(b->SetFrequency(kFrequencyMax));
    b->Play(true);
    rig.device->Advance(50);
    ASSERT_EQ(rig.out.size(), 100u);
    // Interpolating between equal samples gives 1000 again, so another value would mean a read
    // outside the two frames.
    for (size_t i = 0; i < rig.out.size(); ++i) ASSERT_EQ(rig.out[i], 1000) << "sample " << i;
    uint32_t play = 99;
    b->GetCurrentPosition(&play, nullptr);
    // Two frames of 2 bytes make a 4-byte ring, so a position of 4 or more lies outside it.
    EXPECT_LT(play, 4u);
}

TEST(SoundDevice, VolumePanAndSaturation)
{
    // Volume and pan are in hundredths of a decibel: -600 is -6 dB, and 16000 * 10^(-6/20) is
    // 8019. A positive pan lowers the left side, a negative one the right.
    struct Case {
        int32_t volume, pan;
        int16_t left, right;
    } cases[] = {
        {0, 0, 16000, 16000},   {-600, 0, 8019, 8019}, {-2000, 0, 1600, 1600}, {-10000, 0, 0, 0},
        {0, 600, 8019, 16000},  {0, -2000, 16000, 1600},
    };
    for (const Case& c : cases) {
        Rig rig;
        auto b = Constant(*rig.device, 16000, 100);
        ASSERT_TRUE(b->SetVolume(c.volume));
        ASSERT_TRUE(b->SetPan(c.pan));
        b->Play(true);
        rig.device->Advance(10);
        EXPECT_NEAR(rig.out[0], c.left, 1) << c.volume << " " << c.pan;
        EXPECT_NEAR(rig.out[1], c.right, 1) << c.volume << " " << c.pan;
    }
    Rig rig;
    auto a = Constant(*rig.device, 30000, 100), b = Constant(*rig.device, 30000, 100), c = Constant(*rig.device, -30000, 100);
    a->Play(true);
    b->Play(true);
    rig.device->Advance(1);
    // 30000 + 30000 is 60000, which must clip to the 16-bit maximum and not wrap to a negative
    // sample.
    EXPECT_EQ(rig.out[0], 32767);
    a->Stop();
    // With a stopped, b and c cancel: 30000 - 30000.
    c->Play(true);
    rig.device->Advance(1);
    EXPECT_EQ(rig.out[2], 0);
}

TEST(SoundDevice, LinearResamplingBetweenSamples)
{
    Rig rig(22050);
    auto b = rig.device->CreateBuffer(PcmFormat{1, 11025, 16}, 8, kBufferStatic);
    uint8_t *p1, *p2;
    uint32_t n1, n2;
    b->Lock(0, 0, &p1, &n1, &p2, &n2);
    const int16_t v[4] = {0, 1000, 3000, -1000};
    for (int i = 0; i < 4; ++i) p1[2 * i] = uint8_t(v[i] & 0xFF), p1[2 * i + 1] = uint8_t((v[i] >> 8) & 0xFF);
    b->Unlock(p1, n1, p2, n2);
    b->Play(true);
    rig.device->Advance(8);
    // Each output frame moves half a buffer frame, so odd ones are midpoints: 1000 and 3000 give
    // 2000. The last lies between -1000 and the loop's first sample 0, hence -500.
    const int16_t want[8] = {0, 500, 1000, 2000, 3000, 1000, -1000, -500};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(rig.out[2 * i], want[i]) << i;
}

TEST(SoundDevice, ThreeDSettingsWaitForTheCommit)
{
    Rig rig;
    auto b = Constant(*rig.device, 10000, 100, kBufferStatic | kBuffer3D | kBufferMuteAtMax);
    auto flat = Constant(*rig.device, 10000, 100, kBufferStatic);
    // Without kBuffer3D the buffer has no 3D settings to change, and the call says so.
    EXPECT_FALSE(flat->Set3D([](Buffer3D& s) { s.position = {5, 0, 0}; }));
    b->Play(true);
    b->Set3D([](Buffer3D& s) {
        s.position = {4, 0, 0};
        s.minDistance = 1;
        s.maxDistance = 10;
    });
    rig.device->Advance(1);
    EXPECT_EQ(rig.out[0], 10000) << "nothing before the commit";
    EXPECT_EQ(rig.out[1], 10000);
    rig.device->CommitDeferredSettings();
    rig.device->Advance(1);
    // Distance 4 with minimum 1: a quarter; straight to the right: nothing on the left.
    EXPECT_EQ(rig.out[2], 0);
    EXPECT_EQ(rig.out[3], 2500);
    // The source at 4 is now 4 to the left of the listener at 8: the same distance, so the same
    // quarter on the other side.
    rig.device->SetListener([](Listener3D& l) { l.position = {8, 0, 0}; });
    rig.device->CommitDeferredSettings();
    rig.device->Advance(1);
    EXPECT_EQ(rig.out[4], 2500) << "the source is now on the listener's left";
    EXPECT_EQ(rig.out[5], 0);
    // From -3 to 8 is 11, past the maxDistance of 10.
    b->Set3D([](Buffer3D& s) { s.position = {-3, 0, 0}; });
    rig.device->CommitDeferredSettings();
    rig.device->Advance(1);
    EXPECT_EQ(rig.out[6], 0) << "muted beyond the maximum distance";
    EXPECT_EQ(rig.out[7], 0);
}

TEST(SoundDevice, ConeOutsideVolumeBeyondTheOuterAngle)
{
    struct Case {
        Vec3 orientation;
        int16_t level;
    } cases[] = {{{0, 0, -1}, 10000}, {{0, 0, 1}, 1000}, {{1, 0, -1}, 5000}};
    for (const Case& c : cases) {
        Rig rig;
        auto b = Constant(*rig.device, 10000, 100, kBufferStatic | kBuffer3D);
        b->Set3D([&](Buffer3D& s) {
            s.position = {0, 0, 1}; // in front of the listener: its direction to the listener is -z
            // Cone angles are full widths: 60 reaches 30 degrees to each side of the orientation,
            // and 120 reaches 60. Turned fully away, the source gets all of the -2000, a tenth of
            // 10000.
            s.insideCone = 60;
            s.outsideCone = 120;
            s.coneOrientation = c.orientation;
            s.coneOutsideVolume = -2000;
        });
        rig.device->CommitDeferredSettings();
        b->Play(true);
        rig.device->Advance(1);
        // 45 degrees lies halfway between 30 and 60: -10 dB, near 3,162.
        const int16_t want = c.orientation.x != 0 ? 3162 : c.level;
        EXPECT_NEAR(rig.out[0], want, 2);
    }
}

TEST(SoundDevice, DopplerShiftsTheFrequencyOnlyWithAFactor)
{
    // The expected counts take sound at 343 units a second. A listener closing in at 34.3 gives 1
    // + 0.1, so 1100 frames; a source moving away at 34.3 gives 1 / 1.1, so 909.
    struct Case {
        float factor;
        Vec3 listenerVelocity, sourceVelocity;
        uint32_t frames; // taken from the buffer in 1,000 device frames
    } cases[] = {
        {0, {0, 0, 34.3f}, {0, 0, 0}, 1000},   // no factor: no shift
        {1, {0, 0, 34.3f}, {0, 0, 0}, 1100},   // the listener closing in at a tenth of the speed of sound
        {1, {0, 0, 0}, {0, 0, 34.3f}, 909},    // the source moving away
        {2, {0, 0, -17.15f}, {0, 0, 0}, 900},  // twice the effect of the listener drawing away
        {1, {34.3f, 0, 0}, {0, 0, 0}, 1000},   // moving across the line of sight
    };
    for (const Case& c : cases) {
        Rig rig;
        // 4000 frames are more than any case takes, so the play cursor does not wrap and measures
        // the frames consumed.
        auto b = Constant(*rig.device, 0, 4000, kBufferAccuratePosition | kBuffer3D);
        b->Set3D([&](Buffer3D& s) {
            s.position = {0, 0, 10};
            s.velocity = c.sourceVelocity;
        });
        rig.device->SetListener([&](Listener3D& l) {
            l.velocity = c.listenerVelocity;
            l.dopplerFactor = c.factor;
        });
        rig.device->CommitDeferredSettings();
        b->Play(true);
        rig.device->Advance(1000);
        uint32_t play = 0;
        b->GetCurrentPosition(&play, nullptr);
        EXPECT_NEAR(play / 2.0, c.frames, 1.5) << c.factor << " " << c.listenerVelocity.z << " " << c.sourceVelocity.z;
    }
}

// A stepped SDL device opens the real output but moves only as far as it is advanced: a one-shot
// ends after the same advances however the output thread runs.
TEST(SoundDevice, ASteppedSdlDeviceMovesOnlyByItsAdvances)
{
    DeviceConfig c;
    c.backend = Backend::Sdl;
    c.rate = 22050;
    c.stepped = true;
    auto device = SoundDevice::Create(c);
    if (!device)
        GTEST_SKIP() << "no SDL audio output here";
    EXPECT_TRUE(device->IsVirtual());
    EXPECT_EQ(device->PeriodFrames(), 220u) << "the write cursor leads by the virtual 10 ms";
    auto b = Constant(*device, 1000, 300);
    b->Play(false);
    struct Step {
        uint32_t advance;
        uint32_t playByte; // 16-bit mono: two bytes a frame
        uint32_t status;
    };
    // The advances add up to 0, 100, 299 and 300 frames. The last step reaches the end exactly,
    // where the buffer stops and its cursor returns to 0.
    for (const Step& step : {Step{0, 0, kStatusPlaying}, Step{100, 200, kStatusPlaying}, Step{199, 598, kStatusPlaying},
                             Step{1, 0, 0}}) {
        device->Advance(step.advance);
        uint32_t play = 1;
        b->GetCurrentPosition(&play, nullptr);
        EXPECT_EQ(play, step.playByte) << step.advance;
        EXPECT_EQ(b->GetStatus(), step.status) << step.advance;
    }
}
