/*
 * Checks the effect, ambience and music code at two levels. The first tests call free functions
 * with plain numbers and tables, so their results depend on the arguments alone. The later ones
 * build a SoundManager over AmbienceWorld, an in-memory world whose fields a test edits between
 * calls, and read back slots, file names and volumes. Two clocks drive them: AdvanceSoundClock
 * moves the audio, while the fixture's Wait moves the manual clock and dispatches the toolkit's
 * timers. The sound library is shared by the whole process, so the fixture resets it around each
 * test, and loops that build several managers reset it for each case.
 */
#include "Velmora/soundmanager/SoundEffects.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <map>
#include <set>

#include "Pravel/Scheduler.h"
#include "Pravel/Toolkit.h"
#include "Velmora/soundmanager/SoundManager.h"
#include "Velmora/sound/SoundTesting.h"
#include "platform/Clock.h"

namespace {

// Kind 0 has one fixed file and ignores the name, while kinds 101 and 102 build theirs from the
// name plus an action.
TEST(SoundEffects, FileNamesByKind)
{
    EXPECT_EQ(MakeEffectFileName(0, ""), "fx_explosion.wav");
    EXPECT_EQ(MakeEffectFileName(0, "torpedo"), "fx_explosion.wav");
    EXPECT_EQ(MakeEffectFileName(101, "torpedo"), "fx_torpedo_launch.wav");
    EXPECT_EQ(MakeEffectFileName(102, "gun"), "fx_gun_fire.wav");
    // Without a special rule for the kind, the name itself becomes the file, with only the
    // extension added.
    EXPECT_EQ(MakeEffectFileName(7, "pinged"), "pinged.wav");
    // A launch needs a name to build on, so an empty one gives no file rather than a half-built
    // "fx__launch.wav".
    EXPECT_EQ(MakeEffectFileName(101, ""), "");
    EXPECT_TRUE(IsBigEffect("fx_explosion.wav"));
    EXPECT_TRUE(IsBigEffect("hull_implode.wav"));
    EXPECT_FALSE(IsBigEffect("fx_torpedo_launch.wav"));
    EXPECT_EQ(MakeAmbientFileName(ContactSoundName(2)), "a_fishingboat.wav");
    EXPECT_EQ(MakeAmbientFileName(ContactSoundName(4)), "a_747.wav");
    // A contact kind without a sound must end as an empty file name, not as the bare prefix and
    // extension.
    EXPECT_EQ(MakeAmbientFileName(ContactSoundName(5)), "");
}

TEST(SoundEffects, RangeAndVolumeByDistance)
{
    // An explosion 30 km away: 64 % of the volume; squares beyond 32 bits.
    EXPECT_EQ(EffectVolumeByDistance(30000.0 * 30000.0, EffectRangeSquared(0), 100), 64);
    // The same 64 % of 127 is 81.28, expected as the whole number 81.
    EXPECT_EQ(EffectVolumeByDistance(30000.0 * 30000.0, EffectRangeSquared(0), 127), 81);
    // A launch at 1,500 m is out of its 1,400 m range.
    EXPECT_GT(1500.0 * 1500.0, EffectRangeSquared(101));
    // Past the range the result stops at 0 and does not turn negative.
    EXPECT_EQ(EffectVolumeByDistance(1500.0 * 1500.0, EffectRangeSquared(101), 100), 0);
    EXPECT_EQ(EffectVolumeByDistance(0, EffectRangeSquared(101), 90), 90);
}

// ChooseEffectChannel returns the index to take or -1 to drop the sound. A free channel wins
// outright. Otherwise the first channel the new sound may take decides alone: in the first case
// 250 m loses to channel 0 at 100 m and is dropped, although channels 1 and 3 play sounds farther
// away.
TEST(SoundEffects, TheChannelContestFavoursNearerSounds)
{
    // The states hold squared distances, so the helper squares its metres, and the loop below
    // squares the contender's to match.
    auto ch = [](double metres, bool big = false) { return EffectChannelState{true, metres * metres, big}; };
    const EffectChannelState ordinary[kEffectChannels] = {ch(100), ch(300), ch(20), ch(1000)};
    const EffectChannelState explosionFirst[kEffectChannels] = {ch(100, true), ch(300), ch(20), ch(1000)};
    // The empty braces make the third channel the free one.
    const EffectChannelState oneFree[kEffectChannels] = {ch(100), ch(300), {}, ch(1000)};
    // Distance 0 marks a sound without a position. Compared as a distance it would beat the
    // contender at 10 m and have it dropped; the expected 1 shows that it is passed over instead.
    const EffectChannelState nonPositionalFirst[kEffectChannels] = {ch(0), ch(300), ch(20), ch(1000)};
    const struct {
        const char* what;
        // A reference to the whole array keeps its length in the type and lets several cases share
        // one set-up without copying it.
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
    // Two cases traced: with an explosion on channel 0, an ordinary sound at 250 m moves on to
    // channel 1, where 300 m is farther, and takes it. A big sound at 50 m may contest channel 0
    // itself and wins against 100 m.
    for (const auto& c : cases)
        EXPECT_EQ(ChooseEffectChannel(c.channels, c.metres * c.metres, c.big), c.taken) << c.what;
}

// The volume is the given one scaled by speed over top speed, so 7 of 20 at 100 gives 35. Speed
// beyond the top counts as the top, reverse gives silence, and the result is capped at 127.
TEST(SoundEffects, EngineLoopVolumeFollowsSpeed)
{
    // The rows with a top speed of 0 guard the division: movement ahead then plays at the full
    // volume, standing still or going astern at 0. The row with 32767 over 1 checks that an
    // extreme ratio still ends at the cap.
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
    // A fixed seed makes the 200 picks the same on each run, so a failure can be repeated.
    platform::Rand15 random(7);
    // -1 stands for "nothing played yet" and excludes no index from the first pick.
    int32_t last = -1;
    for (int i = 0; i < 200; ++i) {
        const int32_t pick = PickMusicIndex(random, 3, last);
        ASSERT_GE(pick, 0);
        ASSERT_LT(pick, 3);
        ASSERT_NE(pick, last);
        last = pick;
    }
    EXPECT_EQ(PickMusicIndex(random, 1, 0), 0); // one file plays again
    // With no files there is no valid index, so callers must be ready for -1.
    EXPECT_EQ(PickMusicIndex(random, 0, -1), -1);
}

// Builds a record whose values have exact binary forms, such as 1.5 and -2, so that the save test
// can compare bytes instead of rounding.
Delayed3DSound Sound(int32_t kind, const char* name, double due)
{
    Delayed3DSound s;
    s.kind = kind;
    s.name = name;
    s.x = 1.5;
    s.y = -2;
    s.z = 300;
    s.nonPositional = true;
    s.volume = 80;
    s.due = due;
    return s;
}

// Pins the byte layout of saved sounds: a 4-byte count, then 304 bytes for each record. Inside a
// record the kind is at 0, the name at 4 in a field of 260, the three coordinates from 264, the
// non-positional flag at 288, the volume at 292 and the due time at 296. Two records make 4 + 2 *
// 304 = 612 bytes. Moving a field would make existing saves unreadable.
TEST(SoundEffects, DelayedSoundsSaveAsCountAndRecordsNewestFirst)
{
    std::list<Delayed3DSound> sounds = {Sound(101, "torpedo", 12.5), Sound(0, "", 10)};
    std::vector<uint8_t> bytes;
    SaveDelayed3DSounds(sounds, bytes);
    ASSERT_EQ(bytes.size(), 4u + 2 * 304);
    // The count and the kind are little-endian, with the lowest byte first.
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 8), (std::vector<uint8_t>{2, 0, 0, 0, 101, 0, 0, 0}));
    const uint8_t* r = bytes.data() + 4;
    EXPECT_EQ(std::memcmp(r + 4, "torpedo\0", 8), 0);
    // The seven letters and their terminator end at 4 + 8 = 12. The rest of the name field, up to
    // 264, must be zeros and not leftover memory.
    EXPECT_TRUE(std::all_of(r + 12, r + 264, [](uint8_t b) { return b == 0; }));
    const uint8_t x[8] = {0, 0, 0, 0, 0, 0, 0xF8, 0x3F}; // 1.5
    EXPECT_EQ(std::memcmp(r + 264, x, 8), 0);
    // The bool takes four bytes in the record, which puts the volume at 292.
    EXPECT_EQ(std::vector<uint8_t>(r + 288, r + 296), (std::vector<uint8_t>{1, 0, 0, 0, 80, 0, 0, 0}));
    const uint8_t due[8] = {0, 0, 0, 0, 0, 0, 0x29, 0x40}; // 12.5
    EXPECT_EQ(std::memcmp(r + 296, due, 8), 0);

    std::list<Delayed3DSound> loaded;
    // The return value is the number of bytes consumed, which lets a caller go on reading whatever
    // follows in the buffer.
    EXPECT_EQ(LoadDelayed3DSounds(bytes.data(), bytes.size(), loaded), bytes.size());
    ASSERT_EQ(loaded.size(), 2u);
    // Each record goes to the front as it is read.
    EXPECT_EQ(loaded.front().name, "");
    EXPECT_EQ(loaded.back().name, "torpedo");
    EXPECT_EQ(loaded.back().volume, 80);
    // The two sounds are due at 10 and 12.5. At 9.5 nothing is taken, at 11 only the first, at 13
    // the other. Taking a sound also removes it from the list, so none can play twice.
    EXPECT_TRUE(TakeDueDelayed3DSounds(loaded, 9.5).empty());
    const std::vector<Delayed3DSound> first = TakeDueDelayed3DSounds(loaded, 11);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].kind, 0);
    EXPECT_EQ(TakeDueDelayed3DSounds(loaded, 13).size(), 1u);
    EXPECT_TRUE(loaded.empty());
}

// Loading must survive cut or altered bytes: a bad record is dropped by itself, and the good ones
// beside it still load.
TEST(SoundEffects, DamagedDelayedSoundsLoadOnlyWhatIsSound)
{
    std::vector<uint8_t> good;
    SaveDelayed3DSounds({Sound(5, "ping", 1), Sound(6, "pong", 2)}, good);
    // Works on a copy, so that each case damages the same intact bytes in one place only.
    auto patched = [&](size_t at, std::vector<uint8_t> bytes) {
        std::vector<uint8_t> b = good;
        std::copy(bytes.begin(), bytes.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
        return b;
    };
    std::vector<uint8_t> longName = good;
    // Offset 8 is the 4-byte count plus the 4-byte kind. Filling all 260 bytes of the field leaves
    // the name without a terminator.
    std::fill(longName.begin() + 8, longName.begin() + 8 + 260, 'n');
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<uint8_t> nanBytes(8), infBytes(8);
    std::memcpy(nanBytes.data(), &nan, 8);
    std::memcpy(infBytes.data(), &inf, 8);
    // The stored count is no more than a claim, as the bytes present limit the loop. Offset 4 +
    // 264 is the x of the first record, and 4 + 304 + 296 is the due time of the second. An
    // infinite time would never come due, so such a record must not enter the list.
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
    // An unterminated name is cut to 259 characters, one less than the field. It is found at the
    // back because the first record read is pushed behind by the second.
    EXPECT_EQ(loaded.back().name, std::string(259, 'n'));
}

} // namespace

namespace {

TEST(SoundEffects, AmbienceStaysOnTheListenersSideOfTheSurfaceAndInsideItsBox)
{
    // Negative z is under water. The entity's limit lies a little below zero: -1 still counts as
    // up with the listener, while -1.5 does not. The surface flag overrides z, so a flagged entity
    // at -50 is heard from above and one at -200 is not heard from below.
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
    // The box reaches 1,400 m from the listener along each axis, limit excluded. The inside point
    // is 1,399 m off on all three axes, about 2,420 m in a straight line, so a test by radius
    // would fail here. The other points are exactly 1,400 m off on one axis.
    const double l[3] = {100, 200, 0};
    const double inside[3] = {1499, -1199, 1399};
    const double edge[3] = {1500, 200, 0};
    const double below[3] = {100, 200, -1400};
    EXPECT_TRUE(InsideListenerBox(l, inside));
    EXPECT_FALSE(InsideListenerBox(l, edge));
    EXPECT_FALSE(InsideListenerBox(l, below));
}

TEST(SoundEffects, AmbientSlotsGoToTheNearest)
{
    // Only the addresses of these integers matter; they stand in for world objects.
    int a = 0, b = 0, c = 0, d = 0, e = 0;
    const AmbientSlot full[kAmbientSlots] = {{&a, 400}, {&b, 900}, {&c, 100}, {&d, 2500}};
    const AmbientSlot gap[kAmbientSlots] = {{&a, 400}, {}, {&c, 100}, {}};
    EXPECT_EQ(ChooseAmbientSlot(full, &c, 5000), 2); // tracked: its own slot, however far
    EXPECT_EQ(ChooseAmbientSlot(gap, &e, 5000), 1);
    EXPECT_EQ(ChooseAmbientSlot(full, &e, 500), 1);  // the first farther one, not the farthest
    // A tie leaves the slot with its holder, whereas ChooseEffectChannel lets an equally distant
    // sound take the channel.
    EXPECT_EQ(ChooseAmbientSlot(full, &e, 2500), -1);
}

TEST(SoundEffects, VelocitiesAndTheListenersFront)
{
    // Heading 90 points along +x and 180 along -y, so headings run clockwise from +y. A pitch of
    // 30 degrees splits the speed of 10 into about 8.66 ahead and 5 upward.
    double v[3];
    AmbientVelocity(90, 30, 10, false, v);
    EXPECT_NEAR(v[0], 10 * std::cos(3.14159265358979 / 6), 1e-9);
    EXPECT_NEAR(v[1], 0, 1e-9);
    EXPECT_NEAR(v[2], 5, 1e-9);
    // With the flag set the pitch is ignored: the whole speed stays horizontal and z is exactly 0,
    // hence the strict comparison.
    AmbientVelocity(180, 30, 10, true, v);
    EXPECT_NEAR(v[0], 0, 1e-9);
    EXPECT_NEAR(v[1], -10, 1e-9);
    EXPECT_EQ(v[2], 0);
    double f[3];
    // Both angles at zero look along -y, the opposite of heading 0, so camera angles and headings
    // must not be interchanged.
    ListenerFront(0, 0, f);
    EXPECT_NEAR(f[0], 0, 1e-12);
    EXPECT_NEAR(f[1], -1, 1e-12);
    EXPECT_NEAR(f[2], 0, 1e-12);
}

} // namespace

namespace {

// The manager's effects, music and ambience on the file backend, with a world of a few objects
// around a camera at the surface and the toolkit's timers on a manual clock.
struct AmbienceWorld : SoundWorld {
    SoundCamera camera;
    std::vector<SoundEntity> entities, contacts;
    bool truth = false;
    // Mode 0 is training, which mutes effects and ambience; tests start in a normal game.
    int32_t mode = 1;
    // A log of the SetSoundTracked calls in order, so tests can check both the last link and that
    // no more calls came.
    std::vector<std::pair<const void*, bool>> tracked;
    std::vector<std::string> debug;
    std::string musicFolder;
    std::map<int32_t, std::pair<int32_t, int32_t>> records; // entity: country, class

    int32_t GameMode() const override { return mode; }
    SoundCamera Camera() const override { return camera; }
    bool ShowTruth() const override { return truth; }
    int32_t OwnSide() const override { return 1; }
    // By convention the first entity is the own ship; an empty world has none.
    const void* OwnShipObject() const override { return entities.empty() ? nullptr : entities[0].object; }
    // The lists append to the caller's vector and do not replace what it already holds.
    void ListEntities(std::vector<SoundEntity>& out) const override { out.insert(out.end(), entities.begin(), entities.end()); }
    void ListContacts(std::vector<SoundEntity>& out) const override { out.insert(out.end(), contacts.begin(), contacts.end()); }
    bool FindObject(const void* object, SoundEntity& out) const override
    {
        // Objects are matched by address, and entities are searched before contacts. An object
        // removed from both lists is reported as gone.
        for (const auto* list : {&entities, &contacts})
            for (const SoundEntity& e : *list)
                if (e.object == object) {
                    out = e;
                    return true;
                }
        return false;
    }
    void SetSoundTracked(const void* object, bool on) override { tracked.emplace_back(object, on); }
    void Debug(const char* line) override { debug.emplace_back(line); }
    std::string MusicFolder() const override { return musicFolder; }
    bool CountryAndClass(int32_t entity, int32_t& country, int32_t& classType) const override
    {
        auto it = records.find(entity);
        if (it == records.end())
            return false;
        country = it->second.first;
        classType = it->second.second;
        return true;
    }
    // The reference allows edits in place, but it becomes invalid once the vector grows.
    SoundEntity& Entity(size_t i) { return entities[i]; }
};

// Supplies distinct addresses as object identities; the integers themselves are never read.
int g_objects[8];

// Gives each object a heading of 90 and a speed of 5, that is slow movement along +x. Tests that
// need a fast object raise the speed themselves.
SoundEntity Object(int i, double x, double y, double z, int32_t type, int32_t side, const char* sound)
{
    SoundEntity e;
    e.object = &g_objects[i];
    e.platformType = type;
    e.side = side;
    e.x = x;
    e.y = y;
    e.z = z;
    e.heading = 90;
    e.speed = 5;
    e.soundName = sound;
    return e;
}

// Sets up the library, the scheduler and the loop files for tests that create a real manager. The
// manager is a local of the test body, so its destructor runs before TearDown ends the scheduler
// its timers belong to.
class SoundManagerEffects : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetSoundLibraryForTest();
        InitScheduler();
        startup.backend = platform::sound::Backend::File;
        startup.rate = 22050;
        startup.threads = SoundLibraryStartup::Threads::Off;
        // The samples are thrown away; the tests look at the state of the streams, not at the
        // audio.
        startup.sink = [](const int16_t*, uint32_t) {};
        // Keeps what the library would post to the window. The last argument identifies the stream
        // and is later passed to OnStreamEnded.
        startup.post = [this](uint32_t message, uintptr_t, intptr_t l) { posts.emplace_back(message, l); };
        // The loops are plain files of the sound folder.
        std::filesystem::create_directories("Sfx");
        for (const char* name : {"Sfx/a_nukesub.wav", "Sfx/a_fishingboat.wav"})
            WriteConstantWave(name, 22050, 1, 16, 2205, {800});
    }
    void TearDown() override
    {
        ShutdownScheduler();
        ResetSoundLibraryForTest();
    }
    // The toolkit's timers after ms of the manual clock.
    void Wait(int64_t ms)
    {
        // The time must move before the dispatch, or timers falling due within ms would not fire.
        clock.Advance(ms);
        DispatchDueTimers(static_cast<uint64_t>(clock.NowMilliseconds()));
    }
    // The clock is declared before its scope object because members are destroyed in reverse
    // order, so the scope ends while the clock still exists.
    platform::ManualClock clock{1000};
    platform::ScopedClock scoped{clock};
    SoundLibraryStartup startup;
    std::vector<std::pair<uint32_t, intptr_t>> posts;
    AmbienceWorld world;
};

// Starts with two surface sounds heard from a camera above the water, then sends one object down.
// Ambience ticks every 300 ms, so the change shows only at the 300th millisecond.
TEST_F(SoundManagerEffects, AnEntityDivingAwayFromTheListenerLosesItsLoopAtTheNextTick)
{
    world.camera = {0, 0, 5, 0, 0, nullptr};
    world.entities = {Object(0, 0, 0, 0, kPlatformSurface, 1, "nukesub"), Object(1, 300, 100, 0, 1, 2, "fishingboat")};
    world.truth = true;
    SoundManager sm(world, SoundSettings{}, startup);
    sm.Enable3DSounds();
    ASSERT_TRUE(sm.AmbienceOn());
    // Both lines are there before any Wait, which shows that enabling runs a first update at once.
    EXPECT_EQ(world.debug, (std::vector<std::string>{"forcing 3d sound update\n", "3d sound update done\n"}));
    EXPECT_EQ(sm.TrackedObject(0), &g_objects[0]);
    EXPECT_EQ(sm.TrackedObject(1), &g_objects[1]);
    EXPECT_EQ(sm.AmbientChannelFile(1), "a_fishingboat.wav");
    EXPECT_EQ(GetStreamFileCount(sm.AmbientChannel(1)), 1);

    // This object has no surface type, so its z alone decides; at -50 it is on the other side from
    // the camera at 5.
    world.Entity(1).z = -50;
    Wait(299);
    EXPECT_EQ(sm.TrackedObject(1), &g_objects[1]);
    Wait(1);
    EXPECT_EQ(sm.TrackedObject(1), nullptr);
    EXPECT_EQ(sm.AmbientChannelFile(1), "");
    EXPECT_EQ(GetStreamFileCount(sm.AmbientChannel(1)), 0);
    EXPECT_FALSE(IsPlayHandlePlaying(sm.AmbientChannel(1)));
    EXPECT_EQ(world.tracked.back(), (std::pair<const void*, bool>{&g_objects[1], false}));
    // A surface ship stays heard at any z, and the own ship's slot is untouched.
    EXPECT_EQ(sm.AmbientChannelFile(0), "a_nukesub.wav");

    sm.Stop3DSounds();
    EXPECT_EQ(sm.TrackedObject(0), nullptr);
    EXPECT_EQ(GetStreamFileCount(sm.AmbientChannel(0)), 0);
    const size_t calls = world.tracked.size();
    // Brings the object back into hearing, so that only the missing ticks can keep its slot empty.
    // The 900 ms below would hold three of them.
    world.Entity(1).z = 0;
    Wait(900);
    EXPECT_EQ(sm.TrackedObject(1), nullptr) << "no ticks once stopped";
    EXPECT_EQ(world.tracked.size(), calls);
}

// Without the truth, the own side's objects and the tactical contacts are candidates, and the
// enemy's entities are left out even when nearer. Here the contact at 900 m gets a slot while the
// enemy torpedo at 60 m gets none.
TEST_F(SoundManagerEffects, WithoutTheTruthOnlyWhatThePlayerKnowsIsHeard)
{
    world.camera = {0, 0, -20, 0, 0, nullptr};
    world.entities = {Object(0, 0, 0, -20, 1, 1, "nukesub"),   Object(1, 50, 0, -20, 8, 1, "torpedo"),
                      Object(2, 60, 0, -20, 8, 2, "enemytorp"), Object(3, 70, 0, -20, 1, 2, "enemysub"),
                      Object(4, 80, 0, -20, 9, 1, "decoy")};
    // The contact has no sound name, so its file must come from its platform type.
    SoundEntity contact = Object(5, 900, 0, -30, 1, 2, "");
    contact.tacticalKind = kTacticalContact;
    contact.hasRecord = false;
    world.contacts = {contact};
    SoundManager sm(world, SoundSettings{}, startup);
    sm.Enable3DSounds();
    std::set<std::string> heard;
    for (int32_t i = 0; i < kAmbientSlots; ++i)
        heard.insert(sm.AmbientChannelFile(i));
    // Four slots give three names, because the contact and the own ship both use the submarine
    // loop and a set drops the duplicate.
    EXPECT_EQ(heard, (std::set<std::string>{"a_nukesub.wav", "a_torpedo.wav", "a_decoy.wav", "a_nukesub.wav"}));
    EXPECT_EQ(sm.TrackedObject(0), &g_objects[5]); // the contact came first, named by its type
    // A contact is not linked; the entity records are.
    for (const auto& t : world.tracked)
        EXPECT_NE(t.first, &g_objects[5]);
    EXPECT_EQ(world.tracked.size(), 3u);

    // With the truth the four nearest of everything, a nearer one taking the first farther slot.
    world.truth = true;
    world.contacts.clear();
    sm.Update3DSounds();
    std::set<const void*> objects;
    for (int32_t i = 0; i < kAmbientSlots; ++i)
        objects.insert(sm.TrackedObject(i));
    // The distances are 0, 50, 60, 70 and 80 m, so the decoy at 80 loses its slot once enemies
    // count too.
    EXPECT_EQ(objects, (std::set<const void*>{&g_objects[0], &g_objects[1], &g_objects[2], &g_objects[3]}));
    // The own ship is at the camera, distance 0, so the newcomer at 10 m passes over its slot and
    // takes the next one, held from 50 m.
    world.entities.push_back(Object(6, 10, 0, -20, 1, 2, "close"));
    Wait(300);
    EXPECT_EQ(sm.TrackedObject(1), &g_objects[6]);
    EXPECT_EQ(sm.AmbientChannelFile(1), "a_close.wav");
}

// Separates two states: whether ambience is on, and whether it tracks anything. Disable3D prevents
// both, while DisableAmbient and training leave it on with empty slots.
TEST_F(SoundManagerEffects, AmbienceGatesPauseAndSettings)
{
    world.camera = {0, 0, 5, 0, 0, nullptr};
    world.truth = true;
    world.entities = {Object(0, 0, 100, 0, kPlatformSurface, 1, "nukesub")};
    const struct {
        const char* what;
        bool disable3D, disableAmbient;
        int32_t mode;
        bool on, tracked;
    } cases[] = {
        {"on", false, false, 1, true, true},
        {"Disable3D", true, false, 1, false, false},
        {"DisableAmbient", false, true, 1, true, false},
        {"training", false, false, 0, true, false},
    };
    for (const auto& c : cases) {
        // Each case needs a library in its starting state, as the manager of the case before has
        // already used it.
        ResetSoundLibraryForTest();
        world.mode = c.mode;
        SoundSettings settings;
        settings.disable3D = c.disable3D;
        settings.disableAmbient = c.disableAmbient;
        SoundManager sm(world, settings, startup);
        sm.Enable3DSounds();
        EXPECT_EQ(sm.AmbienceOn(), c.on) << c.what;
        EXPECT_EQ(sm.TrackedObject(0) != nullptr, c.tracked) << c.what;
    }
    ResetSoundLibraryForTest();
    world.mode = 1;
    SoundManager sm(world, SoundSettings{}, startup);
    sm.Enable3DSounds();
    AdvanceSoundClock(50);
    ASSERT_TRUE(IsPlayHandlePlaying(sm.AmbientChannel(0)));
    sm.Pause();
    EXPECT_TRUE(sm.AmbienceOn());
    EXPECT_EQ(sm.TrackedObject(0), nullptr);
    EXPECT_FALSE(IsPlayHandlePlaying(sm.AmbientChannel(0)));
    // Two tick periods pass, enough for a timer left running to fill the slot again.
    Wait(600);
    EXPECT_EQ(sm.TrackedObject(0), nullptr) << "the timer stops while paused";
    sm.Resume();
    // Resuming updates at once, without waiting for the next tick.
    EXPECT_EQ(sm.TrackedObject(0), &g_objects[0]);
    SoundSettings quiet;
    quiet.disableAmbient = true;
    quiet.disableSounds = true;
    quiet.soundVolume = 40;
    // Applied to a running manager, disableAmbient turns ambience off, whereas in the table above
    // a manager created with it still reports ambience on.
    sm.ApplySoundSettings(quiet);
    EXPECT_FALSE(sm.AmbienceOn());
    EXPECT_EQ(sm.AmbientChannelFile(0), "");
    EXPECT_EQ(ClickSoundsEnabled(), 0);
    EXPECT_EQ(ClickSoundVolume(), 40);
    sm.ApplySoundSettings(SoundSettings{});
    EXPECT_EQ(ClickSoundsEnabled(), 1);
    sm.Enable3DSounds();
    // A reset leaves ambience off, so it must be enabled again afterwards.
    sm.ResetSounds();
    EXPECT_FALSE(sm.AmbienceOn());
    EXPECT_EQ(sm.TrackedObject(0), nullptr);
}

TEST_F(SoundManagerEffects, WithAmbienceOnEffectsAreHeardFromTheCamera)
{
    // The own ship (the origin) is far from the camera, which stands by the launch.
    world.camera = {20000, 0, 5, 0, 0, nullptr};
    SoundManager sm(world, SoundSettings{}, startup);
    // With ambience off the listener is the own ship, and 20,100 m is far beyond the 1,400 m range
    // of a launch. Once enabled, the camera listens from 100 m away and the same call is heard.
    sm.Play3DSound(101, "torpedo", 20100, 0, 0, false, 100);
    EXPECT_EQ(GetStreamFileCount(sm.EffectChannel(0)), 0);
    sm.Enable3DSounds();
    sm.Play3DSound(101, "torpedo", 20100, 0, 0, false, 100);
    EXPECT_EQ(sm.EffectChannelFile(0), "fx_torpedo_launch.wav");
}

TEST_F(SoundManagerEffects, MusicComesFromTheFolderOfCountryAndClassAndGoesOnWhenATrackEnds)
{
    namespace fs = std::filesystem;
    const fs::path root = fs::current_path() / "sm_music";
    fs::remove_all(root);
    // A folder whose name ends like a wave file must not be listed as a track.
    fs::create_directories(root / "3" / "7" / "sub.wav");
    fs::create_directories(root / "4");
    for (const char* name : {"3/7/b.wav", "3/7/a.WAV", "3/7/c.wav", "3/7/notes.txt", "3/x.wav", "4/only.wav"})
        WriteConstantWave("sm_music/" + std::string(name), 22050, 1, 16, 441, {500});
    world.musicFolder = root.string();
    world.records = {{10, {3, 7}}, {11, {4, 9}}, {12, {5, 1}}};
    SoundManager sm(world, SoundSettings{}, startup);
    // The cases share one manager and depend on their order: entity 13 has no records and keeps
    // the list that 11 left, while 12 has records but no folder, so its list becomes empty and the
    // call still returns true.
    const struct {
        int32_t entity;
        bool found;
        std::vector<std::string> files;
    } cases[] = {
        {10, true, {"a.WAV", "b.wav", "c.wav"}},
        {11, true, {"only.wav"}}, // no class folder: the country's
        {13, false, {"only.wav"}}, // no records: the list stays
        {12, true, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sm.SelectMusicForPlatform(c.entity), c.found) << c.entity;
        EXPECT_EQ(sm.MusicList(), c.files) << c.entity;
    }

    ASSERT_TRUE(sm.SelectMusicForPlatform(10));
    // Without a file name the manager picks a track from its list.
    ASSERT_TRUE(sm.PlayMusic(nullptr, false));
    std::string last = sm.MusicFile();
    for (int track = 0; track < 4; ++track) {
        // Each track is 20 ms: it ends and tells the window.
        for (int i = 0; i < 50 && posts.empty(); ++i)
            AdvanceSoundClock(100);
        ASSERT_EQ(posts.size(), 1u) << track;
        EXPECT_EQ(posts[0].first, kStreamEndedMessage);
        sm.OnStreamEnded(static_cast<uintptr_t>(posts[0].second));
        posts.clear();
        // The next track starts 100 ms after the end of the last is reported: not at 99, but at
        // 100.
        Wait(99);
        EXPECT_EQ(sm.MusicFile(), last);
        Wait(1);
        // Holds on each round because a list of three lets the pick exclude the track just played.
        EXPECT_NE(sm.MusicFile(), last);
        EXPECT_TRUE(sm.IsMusicPlaying());
        last = sm.MusicFile();
    }
    // Stopped music does not come back.
    for (int i = 0; i < 50 && posts.empty(); ++i)
        AdvanceSoundClock(100);
    ASSERT_EQ(posts.size(), 1u);
    sm.OnStreamEnded(static_cast<uintptr_t>(posts[0].second));
    // Stops the music inside the 100 ms gap, when the next track is already scheduled. The wait of
    // 200 ms would expose a timer that was not cancelled.
    sm.StopMusic();
    Wait(200);
    EXPECT_FALSE(sm.IsMusicPlaying());
}

// Volumes are clamped to 0..127 before they reach a channel, and the effects volume goes to the
// toolkit's clicks as well.
TEST_F(SoundManagerEffects, EffectsVolumeReachesTheClicksAndTheChannels)
{
    SoundSettings settings;
    settings.soundVolume = 90;
    SoundManager sm(world, settings, startup);
    EXPECT_EQ(ClickSoundsEnabled(), 1);
    EXPECT_EQ(ClickSoundVolume(), 90);
    sm.SetEffectsVolume(300);
    EXPECT_EQ(ClickSoundVolume(), 127);
    EXPECT_EQ(GetSoundVolume(sm.EffectChannel(3)), 127);
    sm.SetAmbientVolume(-4);
    EXPECT_EQ(GetSoundVolume(sm.AmbientChannel(2)), 0);
}

// Each kind of stream obeys its own switch, and training mutes effects but leaves narration. The
// two volumes differ, 70 and 40, so a stream using the wrong setting would show.
TEST_F(SoundManagerEffects, EffectStreamsFollowTheSoundsAndNarrationTheVoices)
{
    WriteConstantWave("sm_effect.wav", 22050, 1, 16, 2205, {700});
    const std::string file = SoundPath("sm_effect.wav");
    const struct {
        const char* what;
        bool disableSounds, disableVoice;
        int32_t mode;
        bool effect, narration;
    } cases[] = {
        {"all on", false, false, 1, true, true},
        {"sounds off", true, false, 1, false, true},
        {"voices off", false, true, 1, true, false},
        {"training", false, false, 0, false, true},
    };
    for (const auto& c : cases) {
        ResetSoundLibraryForTest();
        world.mode = c.mode;
        SoundSettings settings;
        settings.disableSounds = c.disableSounds;
        settings.disableVoice = c.disableVoice;
        settings.soundVolume = 70;
        settings.voiceVolume = 40;
        SoundManager sm(world, settings, startup);
        // Persistent, so that the caller gets the handle.
        PlayHandle* effect = sm.PlaySoundEffect(file.c_str(), true, false, false, nullptr, 0, true);
        PlayHandle* narration = sm.CreateSoundStream(file.c_str(), true, false, false, nullptr, 0, true);
        ASSERT_EQ(effect != nullptr, c.effect) << c.what;
        ASSERT_EQ(narration != nullptr, c.narration) << c.what;
        if (effect) {
            EXPECT_EQ(GetSoundVolume(effect), 70) << c.what;
            // A persistent handle belongs to the caller, and it is released while the manager of
            // this case still exists.
            ReleasePlayHandle(effect);
        }
        if (narration) {
            EXPECT_EQ(GetSoundVolume(narration), 40) << c.what;
            ReleasePlayHandle(narration);
        }
    }
}

// The listener's pose is a copy of the camera, refreshed when the update count returns to 0 after
// ten, or at once while the followed object is fast. The pose's y tells which camera position was
// copied last.
TEST_F(SoundManagerEffects, TheListenerFollowsTheCameraEveryTenthUpdateOrAtOnceBehindAFastObject)
{
    world.truth = true;
    world.entities = {Object(0, 0, 0, 0, kPlatformSurface, 1, "nukesub")};
    world.camera = {0, -50, 10, 0.5, 0.1, &g_objects[0]};
    SoundManager sm(world, SoundSettings{}, startup);
    sm.Enable3DSounds(); // update 0 copies the camera
    EXPECT_EQ(sm.ListenerPose().y, -50);
    world.camera.y = -60;
    for (int update = 1; update < 10; ++update) {
        sm.UpdateEntitySounds();
        EXPECT_EQ(sm.ListenerPose().y, -50) << update;
    }
    sm.UpdateEntitySounds(); // the count came round to 0
    EXPECT_EQ(sm.ListenerPose().y, -60);
    world.camera.y = -70;
    // This and the two updates after it are counts 1, 2 and 3 of the new round, so until the next
    // 0 only the rule for fast objects can move the listener.
    sm.UpdateEntitySounds();
    EXPECT_EQ(sm.ListenerPose().y, -60);
    world.Entity(0).speed = 51; // heading 90: x is fast
    sm.UpdateEntitySounds();
    EXPECT_EQ(sm.ListenerPose().y, -70);
    world.camera.followed = nullptr; // fast, but not what the camera follows
    world.camera.y = -80;
    sm.UpdateEntitySounds();
    EXPECT_EQ(sm.ListenerPose().y, -70);
}

TEST_F(SoundManagerEffects, AnObjectThatGoesAwayLeavesItsSlot)
{
    world.truth = true;
    world.camera = {0, 0, 5, 0, 0, nullptr};
    world.entities = {Object(0, 0, 10, 0, kPlatformSurface, 1, "nukesub"), Object(1, 0, 20, 0, kPlatformSurface, 2, "fishingboat")};
    SoundManager sm(world, SoundSettings{}, startup);
    sm.Enable3DSounds();
    ASSERT_EQ(sm.TrackedObject(1), &g_objects[1]);
    // The slot is emptied during the call itself, while the object is still in the world, so no
    // pointer to it remains when it goes.
    sm.ForgetEntity(&g_objects[1]);
    EXPECT_EQ(sm.TrackedObject(1), nullptr);
    EXPECT_EQ(sm.TrackedObject(0), &g_objects[0]);
    world.entities.pop_back();
    sm.UpdateEntitySounds();
    EXPECT_EQ(sm.AmbientChannelFile(1), "");
    EXPECT_EQ(sm.AmbientChannelFile(0), "a_nukesub.wav");
    // Gone from the world without a word: the next tick drops it too.
    world.entities.clear();
    Wait(300);
    EXPECT_EQ(sm.TrackedObject(0), nullptr);
    EXPECT_EQ(sm.AmbientChannelFile(0), "");
}

TEST_F(SoundManagerEffects, MinimizingHoldsMissionMessagesAndMusicUntilTheGameComesBack)
{
    // Both files last one second, longer than the 150 ms played here, so a silent stream means a
    // pause and not the end of the file.
    WriteConstantWave("sm_message.wav", 22050, 1, 16, 22050, {600});
    WriteConstantWave("sm_tune.wav", 22050, 1, 16, 22050, {600});
    SoundManager sm(world, SoundSettings{}, startup);
    sm.QueueMessageFile(SoundPath("sm_message.wav").c_str(), false);
    ASSERT_TRUE(sm.PlayMusic(SoundPath("sm_tune.wav").c_str(), false));
    AdvanceSoundClock(50);
    ASSERT_TRUE(sm.IsMessageAudioPlaying());
    ASSERT_TRUE(IsPlayHandlePlaying(sm.MusicStream()));
    sm.Pause();
    AdvanceSoundClock(50);
    EXPECT_FALSE(sm.IsMessageAudioPlaying());
    EXPECT_FALSE(IsPlayHandlePlaying(sm.MusicStream()));
    // Pausing stops the queue without clearing it, which is what lets Resume go on with the
    // message.
    EXPECT_EQ(GetStreamFileCount(sm.MessageQueue()), 1) << "the message waits";
    sm.Resume();
    AdvanceSoundClock(50);
    EXPECT_TRUE(sm.IsMessageAudioPlaying());
    EXPECT_TRUE(IsPlayHandlePlaying(sm.MusicStream()));
    sm.SetMusicVolume(300);
    EXPECT_EQ(GetSoundVolume(sm.MusicStream()), 127);
    sm.SetMusicVolume(35);
    EXPECT_EQ(GetSoundVolume(sm.MusicStream()), 35);
}

} // namespace
