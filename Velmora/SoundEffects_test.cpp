/*
 * Checks the rules behind sound effects as plain functions, without starting a sound library or a
 * game world. The cases cover which file a kind plays, how loud it is at a distance, which channel
 * or slot it may take, and how delayed sounds are stored and come due. Effect distances are
 * compared as squares, so the cases give metres and square them at the call. The Sound helper
 * builds the delayed records; the save and load tests read and patch their bytes at fixed offsets,
 * so a change of record layout has to be made there too.
 */
#include "Velmora/SoundEffects.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Kind 0 ignores the name, 101 and 102 wrap it, and 7 uses it as it stands. A launch without a
// name gives an empty file name, which SoundManager::Play3DSound takes as nothing to play.
TEST(SoundEffects, FileNamesByKind)
{
    EXPECT_EQ(MakeEffectFileName(0, ""), "fx_explosion.wav");
    EXPECT_EQ(MakeEffectFileName(0, "torpedo"), "fx_explosion.wav");
    EXPECT_EQ(MakeEffectFileName(101, "torpedo"), "fx_torpedo_launch.wav");
    EXPECT_EQ(MakeEffectFileName(102, "gun"), "fx_gun_fire.wav");
    EXPECT_EQ(MakeEffectFileName(7, "pinged"), "pinged.wav");
    EXPECT_EQ(MakeEffectFileName(101, ""), "");
    EXPECT_TRUE(IsBigEffect("fx_explosion.wav"));
    EXPECT_TRUE(IsBigEffect("hull_implode.wav"));
    EXPECT_FALSE(IsBigEffect("fx_torpedo_launch.wav"));
    EXPECT_EQ(MakeAmbientFileName(ContactSoundName(2)), "a_fishingboat.wav");
    EXPECT_EQ(MakeAmbientFileName(ContactSoundName(4)), "a_747.wav");
    EXPECT_EQ(MakeAmbientFileName(ContactSoundName(5)), "");
}

TEST(SoundEffects, RangeAndVolumeByDistance)
{
    // An explosion 30 km away: 64 % of the volume; squares beyond 32 bits.
    EXPECT_EQ(EffectVolumeByDistance(30000.0 * 30000.0, EffectRangeSquared(0), 100), 64);
    EXPECT_EQ(EffectVolumeByDistance(30000.0 * 30000.0, EffectRangeSquared(0), 127), 81);
    // A launch at 1,500 m is out of its 1,400 m range.
    EXPECT_GT(1500.0 * 1500.0, EffectRangeSquared(101));
    // Past the range the volume stops at 0 instead of going negative.
    EXPECT_EQ(EffectVolumeByDistance(1500.0 * 1500.0, EffectRangeSquared(101), 100), 0);
    EXPECT_EQ(EffectVolumeByDistance(0, EffectRangeSquared(101), 90), 90);
}

TEST(SoundEffects, TheChannelContestFavoursNearerSounds)
{
    // Builds a channel that is playing; a default {} in the arrays below is a free one.
    auto ch = [](double metres, bool big = false) { return EffectChannelState{true, metres * metres, big}; };
    const EffectChannelState ordinary[kEffectChannels] = {ch(100), ch(300), ch(20), ch(1000)};
    const EffectChannelState explosionFirst[kEffectChannels] = {ch(100, true), ch(300), ch(20), ch(1000)};
    const EffectChannelState oneFree[kEffectChannels] = {ch(100), ch(300), {}, ch(1000)};
    const EffectChannelState nonPositionalFirst[kEffectChannels] = {ch(0), ch(300), ch(20), ch(1000)};
    // A free channel wins outright. Otherwise the first channel that may be contested decides
    // alone: at 250 m the new sound loses to the 100 m one in channel 0 and is dropped, although
    // channels 1 and 3 play sounds farther off. Channels passed over are those at distance 0 and,
    // for an ordinary sound, those playing an explosion.
    const struct {
        const char* what;
        const EffectChannelState (&channels)[kEffectChannels];
        double metres;
        bool big;
        int32_t taken;
    } cases[] = {
        {"farther than the first is dropped", ordinary, 250, false, -1},
        {"nearer takes the first", ordinary, 50, false, 0},
        {"as far takes it too", ordinary, 100, false, 0},
        {"an explosion competes the same way", ordinary, 250, true, -1},
        {"ordinary skips a playing explosion", explosionFirst, 250, false, 1},
        {"ordinary nearer than the next", explosionFirst, 50, false, 1},
        {"explosion takes an explosion's channel", explosionFirst, 50, true, 0},
        {"a free channel first", oneFree, 5000, false, 2},
        {"a non-positional sound is never taken", nonPositionalFirst, 10, false, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ChooseEffectChannel(c.channels, c.metres * c.metres, c.big), c.taken) << c.what;
}

TEST(SoundEffects, EngineLoopVolumeFollowsSpeed)
{
    // The volume is speed * volume / max, held between 0 and 127: 7 * 100 / 20 = 35, and 30 of 20
    // counts as full speed. With a maximum of 0 there is nothing to divide by, so forward speed
    // gives the full volume and the rest silence.
    const struct {
        int32_t speed;
        uint16_t max;
        int32_t volume, expected;
    } cases[] = {
        {10, 20, 100, 50}, {20, 20, 100, 100}, {30, 20, 100, 100}, {-5, 20, 100, 0}, {7, 20, 100, 35},
        {3, 0, 90, 90}, {0, 0, 90, 0}, {-3, 0, 90, 0}, {20, 20, 200, 127}, {32767, 1, 127, 127},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EngineLoopVolume(c.speed, c.max, c.volume), c.expected) << c.speed << "/" << c.max;
}

TEST(SoundEffects, MusicPicksNeverRepeatTheLast)
{
    platform::Rand15 random(7);
    // -1 stands for no earlier pick, as after SoundManager::SetMusicList.
    int32_t last = -1;
    for (int i = 0; i < 200; ++i) {
        const int32_t pick = PickMusicIndex(random, 3, last);
        // ASSERT ends the test at the first bad pick, before it is fed back as the last one.
        ASSERT_GE(pick, 0);
        ASSERT_LT(pick, 3);
        ASSERT_NE(pick, last);
        last = pick;
    }
    EXPECT_EQ(PickMusicIndex(random, 1, 0), 0); // one file plays again
    // An empty list gives -1, so a caller has to rule that out before indexing.
    EXPECT_EQ(PickMusicIndex(random, 0, -1), -1);
}

Delayed3DSound Sound(int32_t kind, const char* name, double due)
{
    Delayed3DSound s;
    s.kind = kind;
    s.name = name;
    // 1.5 is exact in binary, so the save test can compare its eight bytes.
    s.x = 1.5;
    s.y = -2;
    s.z = 300;
    s.nonPositional = true;
    s.volume = 80;
    s.due = due;
    return s;
}

TEST(SoundEffects, DelayedSoundsSaveAsCountAndRecordsNewestFirst)
{
    std::list<Delayed3DSound> sounds = {Sound(101, "torpedo", 12.5), Sound(0, "", 10)};
    std::vector<uint8_t> bytes;
    SaveDelayed3DSounds(sounds, bytes);
    // A four-byte count, then 304 bytes a record: kind at 0, name at 4 (260 bytes), x, y and z
    // from 264, the non-positional flag at 288, volume at 292 and due time at 296. Two records
    // make 612 bytes.
    ASSERT_EQ(bytes.size(), 4u + 2 * 304);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 8), (std::vector<uint8_t>{2, 0, 0, 0, 101, 0, 0, 0}));
    const uint8_t* r = bytes.data() + 4;
    EXPECT_EQ(std::memcmp(r + 4, "torpedo\0", 8), 0);
    // The seven letters and their terminator end at 4 + 8 = 12; the rest of the name field must be
    // zeros.
    EXPECT_TRUE(std::all_of(r + 12, r + 264, [](uint8_t b) { return b == 0; }));
    const uint8_t x[8] = {0, 0, 0, 0, 0, 0, 0xF8, 0x3F}; // 1.5
    EXPECT_EQ(std::memcmp(r + 264, x, 8), 0);
    EXPECT_EQ(std::vector<uint8_t>(r + 288, r + 296), (std::vector<uint8_t>{1, 0, 0, 0, 80, 0, 0, 0}));
    const uint8_t due[8] = {0, 0, 0, 0, 0, 0, 0x29, 0x40}; // 12.5
    EXPECT_EQ(std::memcmp(r + 296, due, 8), 0);

    std::list<Delayed3DSound> loaded;
    EXPECT_EQ(LoadDelayed3DSounds(bytes.data(), bytes.size(), loaded), bytes.size());
    ASSERT_EQ(loaded.size(), 2u);
    // Each record goes to the front as it is read.
    EXPECT_EQ(loaded.front().name, "");
    // The torpedo was first in the saved list and is now last: a save and load turns the order
    // round.
    EXPECT_EQ(loaded.back().name, "torpedo");
    EXPECT_EQ(loaded.back().volume, 80);
    // The due times are 10 and 12.5, so nothing is ready at 9.5, one sound at 11 and the other at
    // 13. Sounds taken leave the list.
    EXPECT_TRUE(TakeDueDelayed3DSounds(loaded, 9.5).empty());
    const std::vector<Delayed3DSound> first = TakeDueDelayed3DSounds(loaded, 11);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].kind, 0);
    EXPECT_EQ(TakeDueDelayed3DSounds(loaded, 13).size(), 1u);
    EXPECT_TRUE(loaded.empty());
}

TEST(SoundEffects, DamagedDelayedSoundsLoadOnlyWhatIsSound)
{
    std::vector<uint8_t> good;
    SaveDelayed3DSounds({Sound(5, "ping", 1), Sound(6, "pong", 2)}, good);
    // Works on a copy, so each case damages the good bytes in one place only.
    auto patched = [&](size_t at, std::vector<uint8_t> bytes) {
        std::vector<uint8_t> b = good;
        std::copy(bytes.begin(), bytes.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
        return b;
    };
    std::vector<uint8_t> longName = good;
    // Offset 8 is past the count and the first kind; all 260 name bytes are filled, leaving no
    // terminator.
    std::fill(longName.begin() + 8, longName.begin() + 8 + 260, 'n');
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<uint8_t> nanBytes(8), infBytes(8);
    std::memcpy(nanBytes.data(), &nan, 8);
    std::memcpy(infBytes.data(), &inf, 8);
    // The bytes present bound the loading, not the count. A record with a bad number is dropped by
    // itself: the NaN goes into x of the first record, the infinity into the due time of the
    // second, and the other record still loads.
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        size_t sounds;
    } cases[] = {
        {"a count beyond the records", patched(0, {0xFF, 0xFF, 0xFF, 0xFF}), 2},
        {"a record cut short", std::vector<uint8_t>(good.begin(), good.end() - 1), 1},
        {"no count", std::vector<uint8_t>(good.begin(), good.begin() + 3), 0},
        {"a position not a number", patched(4 + 264, nanBytes), 1},
        {"a time without end", patched(4 + 304 + 296, infBytes), 1},
    };
    for (const auto& c : cases) {
        std::list<Delayed3DSound> loaded;
        LoadDelayed3DSounds(c.bytes.data(), c.bytes.size(), loaded);
        EXPECT_EQ(loaded.size(), c.sounds) << c.what;
    }
    std::list<Delayed3DSound> loaded;
    LoadDelayed3DSounds(longName.data(), longName.size(), loaded);
    ASSERT_EQ(loaded.size(), 2u);
    // The last name byte is kept for the terminator, so 260 letters load as 259.
    EXPECT_EQ(loaded.back().name, std::string(259, 'n'));
}

} // namespace

namespace {

TEST(SoundEffects, AmbienceStaysOnTheListenersSideOfTheSurfaceAndInsideItsBox)
{
    // A depth of 1 m still counts as the surface side and 1.5 m does not. The surface flag
    // overrides the entity's own depth, so -50 is heard from above and -200 is not heard from
    // below.
    const struct {
        double listenerZ, entityZ;
        bool surface, same;
    } sides[] = {
        {10, 0, false, true},    {10, -1, false, true},   {10, -50, false, false}, // diving from the surface to 50 m
        {10, -50, true, true},   {0, -1.5, false, false}, {-30, -50, false, true},
        {-30, 0, false, false},  {-30, -200, true, false},
    };
    for (const auto& c : sides)
        EXPECT_EQ(SameSideOfSurface(c.listenerZ, c.entityZ, c.surface), c.same) << c.listenerZ << " " << c.entityZ << " " << c.surface;
    const double l[3] = {100, 200, 0};
    // Each axis is 1,399 m off, about 2,423 m in a straight line, so this is a box and not a
    // sphere. At exactly 1,400 m on one axis the point is outside.
    const double inside[3] = {1499, -1199, 1399};
    const double edge[3] = {1500, 200, 0};
    const double below[3] = {100, 200, -1400};
    EXPECT_TRUE(InsideListenerBox(l, inside));
    EXPECT_FALSE(InsideListenerBox(l, edge));
    EXPECT_FALSE(InsideListenerBox(l, below));
}

TEST(SoundEffects, AmbientSlotsGoToTheNearest)
{
    // Just the addresses matter; they tell the tracked sources apart.
    int a = 0, b = 0, c = 0, d = 0, e = 0;
    const AmbientSlot full[kAmbientSlots] = {{&a, 400}, {&b, 900}, {&c, 100}, {&d, 2500}};
    const AmbientSlot gap[kAmbientSlots] = {{&a, 400}, {}, {&c, 100}, {}};
    EXPECT_EQ(ChooseAmbientSlot(full, &c, 5000), 2); // tracked: its own slot, however far
    EXPECT_EQ(ChooseAmbientSlot(gap, &e, 5000), 1);
    EXPECT_EQ(ChooseAmbientSlot(full, &e, 500), 1);  // the first farther one, not the farthest
    // An equal distance does not take a slot, unlike the effect channels above.
    EXPECT_EQ(ChooseAmbientSlot(full, &e, 2500), -1);
}

TEST(SoundEffects, VelocitiesAndTheListenersFront)
{
    double v[3];
    AmbientVelocity(90, 30, 10, false, v);
    EXPECT_NEAR(v[0], 10 * std::cos(3.14159265358979 / 6), 1e-9);
    EXPECT_NEAR(v[1], 0, 1e-9);
    EXPECT_NEAR(v[2], 5, 1e-9);
    // With the flag set the climb angle is ignored: the full speed of 10 stays level, not 10 * cos
    // 30.
    AmbientVelocity(180, 30, 10, true, v);
    EXPECT_NEAR(v[0], 0, 1e-9);
    EXPECT_NEAR(v[1], -10, 1e-9);
    EXPECT_EQ(v[2], 0);
    double f[3];
    // With both angles 0 the front points along -y, the direction AmbientVelocity gives for 180.
    ListenerFront(0, 0, f);
    EXPECT_NEAR(f[0], 0, 1e-12);
    EXPECT_NEAR(f[1], -1, 1e-12);
    EXPECT_NEAR(f[2], 0, 1e-12);
}

} // namespace
