/*
 * Drives the sound library through its calls and checks both handle state and mixed samples. A
 * typical test builds a SoundRig, writes short constant waves, plays them and moves time on with
 * AdvanceSoundClock, then reads the mixed frames back through the rig by index. The output runs at
 * 22050 frames a second, so 10 ms is about 220 frames. The first three flags of PlayWaveFile are
 * loop, start now and persistent. Library state outlives a test, so two tests reset it before they
 * look at the unstarted state.
 */
#include "Velmora/sound/SoundLibrary.h"

#include <gtest/gtest.h>

#include "Velmora/sound/ClickSounds.h"
#include "Velmora/sound/SoundTesting.h"

TEST(SoundLibrary, VolumeLaw)
{
    // Halving a level costs 1000 hundredths of a decibel: 64 gives -989, 32 gives -1989, and 1,
    // six halvings below 64, gives -6989. Master and own level are interchangeable, and a zero in
    // either one gives the floor of -10000.
    struct Case {
        int32_t master, own, hundredths;
    } cases[] = {{127, 127, 0}, {127, 0, -10000}, {64, 127, -989}, {127, 64, -989}, {0, 127, -10000}, {32, 127, -1989}, {127, 1, -6989}};
    for (const Case& c : cases) EXPECT_EQ(VolumeAttenuation(c.master, c.own), c.hundredths) << c.master << " " << c.own;

    SoundRig rig;
    const std::string path = WriteConstantWave("v.wav", 22050, 1, 16, 1000, {1000});
    PlayHandle* h = PlayWaveFile(path.c_str(), false, false, true, false, false);
    ASSERT_TRUE(h);
    SetSoundVolume(h, 200);
    EXPECT_EQ(GetSoundVolume(h), 127);
    SetSoundVolume(h, -5);
    EXPECT_EQ(GetSoundVolume(h), 0);
    // A null handle reads as full volume, not as silence.
    EXPECT_EQ(GetSoundVolume(nullptr), 127);
    SetMasterVolume(300);
    EXPECT_EQ(GetMasterVolume(), 127);
}

TEST(SoundLibrary, NothingAnswersBeforeTheStart)
{
    ResetSoundLibraryForTest();
    EXPECT_EQ(GetWaveHandle("a.wav"), nullptr);
    EXPECT_EQ(PlayWaveFile("a.wav", false, true, true, false, false), nullptr);
    EXPECT_EQ(GetMasterVolume(), 127);
    EXPECT_FALSE(IsSoundEnabled());
    EXPECT_STREQ(GetSoundStatistics(), "Sound library is not initialized\n");
    // CreateListener runs here without a started library, and its result must still be accepted by
    // GetDopplerFactor, which answers 0.
    EXPECT_EQ(GetDopplerFactor(CreateListener()), 0.0);
    SoundRig rig;
    ASSERT_TRUE(rig.started);
    EXPECT_TRUE(IsSoundEnabled());
    ShutdownSoundLibrary();
    // A shutdown does not make a second start possible; only the test reset does that.
    SoundLibraryStartup again;
    again.backend = platform::sound::Backend::Null;
    EXPECT_FALSE(InitSoundLibrary(again)) << "the library starts once per run";
}

TEST(SoundLibrary, ThePrimaryBufferIsThereWhileTheDeviceIs)
{
    ResetSoundLibraryForTest();
    EXPECT_EQ(GetPrimarySoundBuffer(), nullptr);
    SoundRig rig;
    ASSERT_TRUE(rig.started);
    const PrimarySoundBuffer* primary = GetPrimarySoundBuffer();
    ASSERT_NE(primary, nullptr);
    EXPECT_EQ(primary->format.bits, 16);
    EXPECT_EQ(primary->format.channels, 2);
    // At 16 bits and two channels a frame takes 4 bytes, so 32768 bytes hold 8192 frames.
    EXPECT_EQ(primary->bytes, 32768u);
    ReleaseSoundDevice();
    EXPECT_EQ(GetPrimarySoundBuffer(), nullptr);
    RestoreSoundDevice();
    // The same address must come back after the restore, so a caller may compare the pointer with
    // the one it had before the release.
    EXPECT_EQ(GetPrimarySoundBuffer(), primary);
}

TEST(SoundLibrary, TheSeventhActiveSoundStopsTheOldest)
{
    SoundRig rig;
    // One second of sound, and the clock is not advanced in this test, so a handle that stopped
    // was stopped by the limit and not by reaching its end.
    const std::string path = WriteConstantWave("s.wav", 22050, 1, 16, 22050, {100});
    std::vector<PlayHandle*> handles;
    for (int i = 0; i < 7; ++i) handles.push_back(PlayWaveFile(path.c_str(), false, true, true, false, false));
    EXPECT_FALSE(IsPlayHandlePlaying(handles[0]));
    for (int i = 1; i < 7; ++i) EXPECT_TRUE(IsPlayHandlePlaying(handles[i])) << i;
    // A looping sound does not count.
    PlayHandle* loop = PlayWaveFile(path.c_str(), true, true, true, false, false);
    EXPECT_TRUE(IsPlayHandlePlaying(loop));
    // The next oldest sound would be the victim if the loop took one of the six places.
    EXPECT_TRUE(IsPlayHandlePlaying(handles[1]));
}

TEST(SoundLibrary, TransientSoundsPlayToTheirEndAndStopFreesThem)
{
    SoundRig rig;
    const std::string path = WriteConstantWave("t.wav", 22050, 1, 16, 2205, {5000});
    // A transient sound plays although the caller gets null: the library frees it by itself, so no
    // pointer is handed out. The handle count on the next line is the proof that it exists.
    EXPECT_EQ(PlayWaveFile(path.c_str(), false, true, false, false, false), nullptr);
    EXPECT_EQ(CountPlayHandles(), 1);
    // The wave lasts 2205 frames, or 100 ms. Advancing 200 ms mixes 4410 frames, the first half
    // sound and the second half silence.
    AdvanceSoundClock(200);
    ASSERT_EQ(rig.Frames(), 4410u);
    EXPECT_EQ(rig.Left(0), 5000);
    EXPECT_EQ(rig.Left(2204), 5000) << "plays to its last frame";
    EXPECT_EQ(rig.Left(2205), 0);
    // The next creation sweeps the finished one away.
    PlayHandle* kept = PlayWaveFile(path.c_str(), false, false, true, false, false);
    // Still one: the finished transient handle went and the persistent one came.
    EXPECT_EQ(CountPlayHandles(), 1);
    StopSound(kept);
    EXPECT_EQ(CountPlayHandles(), 1) << "a persistent handle stays";
    StartSound(kept);
    EXPECT_TRUE(IsPlayHandlePlaying(kept));
    PlayWaveFile(path.c_str(), true, true, false, false, false);
    EXPECT_EQ(CountPlayHandles(), 2);
    StopAllSounds();
    EXPECT_EQ(CountPlayHandles(), 1) << "the transient one was freed";
}

TEST(SoundLibrary, OutputOffAndOnResumesPersistentLoopsOnly)
{
    SoundRig rig;
    const std::string path = WriteConstantWave("o.wav", 22050, 1, 16, 2205, {5000});
    PlayHandle* loop = PlayWaveFile(path.c_str(), true, true, true, false, false);
    PlayHandle* once = PlayWaveFile(path.c_str(), false, true, true, false, false);
    DisableSound();
    EXPECT_FALSE(IsPlayHandlePlaying(loop));
    EXPECT_FALSE(IsSoundEnabled());
    // While output is off a transient sound is not even created, so the count stays at the two
    // persistent handles.
    EXPECT_EQ(PlayWaveFile(path.c_str(), false, true, false, false, false), nullptr);
    EXPECT_EQ(CountPlayHandles(), 2);
    EnableSound();
    EXPECT_TRUE(IsPlayHandlePlaying(loop));
    // The one-shot sound was cut off by DisableSound and is not taken up again.
    EXPECT_FALSE(IsPlayHandlePlaying(once));
}

TEST(SoundLibrary, SpeedIsClampedToTheDeviceRange)
{
    SoundRig rig;
    const std::string path = WriteConstantWave("f.wav", 22050, 1, 16, 100, {5000});
    PlayHandle* h = PlayWaveFile(path.c_str(), false, false, true, false, false);
    // The expected rate is 22050 times the ratio, held between 100 and 100000 Hz. A ratio of 10
    // would be 220500 and ends at 100000, 0 and -1 end at 100, and 1.00001 gives 22050.22, which
    // is cut to 22050.
    struct Case {
        double ratio;
        uint32_t hz;
    } cases[] = {{0, 100}, {1, 22050}, {2, 44100}, {0.5, 11025}, {1.00001, 22050}, {10, 100000}, {-1, 100}};
    for (const Case& c : cases) {
        SetSoundSpeed(h, c.ratio);
        EXPECT_EQ(GetSoundFrequency(h), c.hz) << c.ratio;
    }
    SetSoundSpeed(h, 2);
    EXPECT_DOUBLE_EQ(GetSoundSpeed(h), 2.0);
}

TEST(SoundLibrary, StereoAdpcmPlaysAsEightBitPcmAtItsRate)
{
    SoundRig rig;
    const std::string path = SoundPath("a.wav");
    ASSERT_EQ(WriteStereoAdpcmWave(path), 0u);
    PlayHandle* h = PlayWaveFile(path.c_str(), true, true, true, false, false);
    ASSERT_TRUE(h);
    EXPECT_EQ(GetSoundFrequency(h), 11025u);
    EXPECT_DOUBLE_EQ(GetSoundSpeed(h), 1.0);
    AdvanceSoundClock(10);
    // The wave runs at half the output rate, so output frame 100 lies near source frame 50. An
    // 8-bit sample 31 above the midpoint becomes 31 * 256 = 7936 in 16 bits; the tolerance is one
    // 8-bit step.
    EXPECT_NEAR(rig.Left(100), 31 * 256, 256);
    EXPECT_NEAR(rig.Right(100), -32 * 256, 256);
}

TEST(SoundLibrary, WaveTableKeepsOneEntryPerPathAndCountsInTheStatistics)
{
    SoundRig rig;
    const std::string a = WriteConstantWave("a.wav", 22050, 1, 16, 100, {1});
    const std::string b = WriteConstantWave("b.wav", 22050, 1, 8, 50, {1});
    WaveHandle* wa = GetWaveHandle(a.c_str());
    EXPECT_EQ(GetWaveHandle(a.c_str()), wa);
    EXPECT_NE(GetWaveHandle(b.c_str()), wa);
    // A path that cannot be loaded still gets an entry, which is why the statistics below count
    // three wave handles.
    GetWaveHandle(SoundPath("missing.wav").c_str());
    EXPECT_TRUE(LoadWave(a.c_str()));
    EXPECT_FALSE(LoadWave(SoundPath("missing.wav").c_str()));
    PlayHandle* one = CreateWavePlayHandle(wa, false, false, true, false, false);
    CreateWavePlayHandle(wa, false, false, true, false, false);
    ASSERT_TRUE(one);
    // Only a.wav was loaded: 100 frames of 2 bytes make the 200 bytes, and one entry of three
    // makes 33.3 percent. Both play handles use that wave, so the second one counts as a duplicate
    // buffer and adds nothing to the 200 bytes of play data.
    EXPECT_STREQ(GetSoundStatistics(), "Total number of WaveHandles:       3\n"
                                       "Percentage of WaveHandles loaded:  33.3 (1/3)\n"
                                       "Total WaveHandle data size:        200\n"
                                       "Total number of PlayHandles:       2\n"
                                       "Number of transient PlayHandles:   0\n"
                                       "Number of streaming PlayHandles:   0\n"
                                       "Number of duplicate sound buffers: 1\n"
                                       "Number of open MMIO handles:       0\n"
                                       "Total PlayHandle data size:        200\n"
                                       "PlayHandle+WaveHandle data size:   400\n");
}

TEST(SoundLibrary, ClickSoundsGoThroughTheLibrary)
{
    SoundRig rig;
    const std::string path = WriteConstantWave("c.wav", 22050, 1, 16, 441, {3000});
    LibraryClickSounds sounds;
    PlayHandle* h = sounds.PlayWaveFile(path.c_str());
    ASSERT_TRUE(h);
    EXPECT_FALSE(IsPlayHandlePlaying(h)) << "made, not started";
    sounds.SetSoundVolume(h, 64);
    sounds.RestartSound(h);
    AdvanceSoundClock(10);
    // Volume 64 is -989 hundredths of a decibel, a gain of 10^(-9.89 / 20) = 0.3202, so 3000 comes
    // out at about 961.
    EXPECT_NEAR(rig.Left(5), 3000 * 0.3202, 2);
    sounds.PlayWaveOnce(sounds.GetWaveHandle(path.c_str()));
    // The clock has not moved since PlayWaveOnce, so its handle is still there beside the first
    // one.
    EXPECT_EQ(CountPlayHandles(), 2);
    sounds.ReleasePlayHandle(h);
    EXPECT_EQ(CountPlayHandles(), 1);
}

TEST(SoundLibrary, PositionsWaitForTheListenerCommit)
{
    SoundRig rig;
    const std::string path = WriteConstantWave("p.wav", 22050, 1, 16, 2205, {8000});
    SoundListener* listener = CreateListener();
    ASSERT_TRUE(listener);
    PlayHandle* a = PlayWaveFile(path.c_str(), true, true, true, true, false);
    PlayHandle* b = PlayWaveFile(path.c_str(), true, true, true, true, false);
    // Made without starting, so it adds nothing to the two mixes checked before StartSound.
    PlayHandle* flat = PlayWaveFile(path.c_str(), true, false, true, false, false);
    SetSoundDistances3D(a, 1, 100);
    SetSoundDistances3D(b, 1, 100);
    SetSoundPosition3D(a, 2, 0, 0);
    SetSoundPosition3D(b, 2, 0, 0);
    // The sounds sit at x = 2 and the listener at x = -2, which gives a distance of 4. With a
    // minimum distance of 1 the gain is 1/4.
    SetListenerPosition(listener, -2, 0, 0);
    SetSoundPosition3D(flat, 50, 0, 0);
    uint32_t inside = 0, outside = 0;
    GetSoundConeAngles(flat, &inside, &outside);
    EXPECT_EQ(inside, 0u) << "a handle without 3D has no cone";
    AdvanceSoundClock(10);
    // Both sounds are still at full level here, 8000 + 8000.
    EXPECT_EQ(rig.Left(10), 16000) << "nothing moved before the commit";
    EXPECT_EQ(rig.Right(10), 16000);
    CommitListener(listener);
    AdvanceSoundClock(10);
    // Both at distance 4 to the right: a quarter each, nothing on the left.
    EXPECT_EQ(rig.Left(230), 0);
    // Frame 230 belongs to the second 10 ms, after the commit. Each sound gives 8000 / 4 = 2000,
    // and the two add up to 4000.
    EXPECT_EQ(rig.Right(230), 4000);
    StopSound(a);
    StopSound(b);
    StartSound(flat);
    CommitListener(listener);
    AdvanceSoundClock(10);
    EXPECT_EQ(rig.Left(450), 8000) << "the handle without 3D ignores its position";
    EXPECT_EQ(rig.Right(450), 8000);
    SetDopplerFactor(listener, 2);
    EXPECT_EQ(GetDopplerFactor(listener), 0.0 + 2);
    ReleaseListener(listener);
}
