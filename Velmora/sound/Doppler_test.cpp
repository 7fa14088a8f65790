// A ship passing the listener is heard higher while it comes and lower once it has passed,
// without anyone setting the Doppler factor: the listener starts with the device's factor 1.
#include <gtest/gtest.h>

#include "Velmora/sound/SoundLibrary.h"
#include "Velmora/sound/SoundTesting.h"

namespace {

// Rising zero crossings of the left channel per second over the frames from start on.
double Pitch(const SoundRig& rig, size_t start)
{
    int crossings = 0;
    size_t first = 0, last = 0;
    for (size_t f = start + 1; f < rig.Frames(); ++f)
        if (rig.Left(f - 1) < 0 && rig.Left(f) >= 0) {
            if (crossings++ == 0)
                first = f;
            last = f;
        }
    return crossings > 1 ? (crossings - 1) * double(rig.rate) / double(last - first) : 0;
}

TEST(Doppler, APassingShipIsHeardHigherComingAndLowerGoing)
{
    SoundRig rig;
    ASSERT_TRUE(rig.started);
    const std::string tone = WriteToneWave("hum.wav", 22050, 441, 12000, 22050);
    SoundListener* listener = CreateListener();
    ASSERT_NE(listener, nullptr);
    EXPECT_EQ(GetDopplerFactor(listener), 1.0);
    SetListenerPosition(listener, 0, 0, 0);
    SetListenerOrientation(listener, 0, 0, 1, 0, 1, 0);
    CommitListener(listener);
    PlayHandle* ship = CreatePlayHandleByNames(1, std::vector<const char*>{tone.c_str()}.data(), true, false, true, true, false);
    ASSERT_NE(ship, nullptr);
    SetSoundDistances3D(ship, 1000, 1e9); // no fading over the pass
    SetSoundVelocity3D(ship, 20, 0, 0);

    struct Leg {
        double x;
        int sign; // +1 higher than the tone, -1 lower, 0 the tone itself
    } legs[] = {{-300, 1}, {300, -1}};
    for (const Leg& leg : legs) {
        SetSoundPosition3D(ship, leg.x, 0, 20);
        StartSound(ship);
        CommitListener(listener);
        const size_t start = rig.Frames();
        AdvanceSoundClock(500);
        const double hz = Pitch(rig, start);
        // 20 m/s against sound's 343 m/s: about 6 % up coming, 5 % down going.
        if (leg.sign > 0) {
            EXPECT_GT(hz, 441 * 1.04) << leg.x;
            EXPECT_LT(hz, 441 * 1.08) << leg.x;
        } else {
            EXPECT_LT(hz, 441 * 0.96) << leg.x;
            EXPECT_GT(hz, 441 * 0.92) << leg.x;
        }
    }
    // Standing still, the tone is itself.
    SetSoundVelocity3D(ship, 0, 0, 0);
    CommitListener(listener);
    const size_t start = rig.Frames();
    AdvanceSoundClock(500);
    EXPECT_NEAR(Pitch(rig, start), 441, 441 * 0.01);
    ReleasePlayHandle(ship);
    ReleaseListener(listener);
}

} // namespace
