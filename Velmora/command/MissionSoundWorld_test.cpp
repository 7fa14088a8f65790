// The mission's sound world over a mirror fed as the engine feeds it: the entities the sound
// manager hears, where they are at the game time, and what it answers between missions.
#include "Velmora/command/MissionSoundWorld.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>

#include "Pravel/Scheduler.h"
#include "Velmora/soundmanager/SoundManager.h"
#include "Velmora/soundmanager/SoundManagerTesting.h"
#include "Velmora/shell/ConfigFile.h"
#include "Velmora/simclient/EngineFeedText.h"
#include "Velmora/simclient/EntityMirror.h"
#include "Velmora/simclient/GameScenario.h"
#include "Velmora/simclient/OwnShip.h"
#include "Velmora/simclient/TimedEvent.h"
#include "Utils/RandomGenerator.h"
#include "Velmora/sound/SoundTesting.h"
#include "platform/Clock.h"
#include "simshared/GameDatabaseRecords.h"

namespace {

// Feeds a mirror with engine text lines and checks what the sound world, and a sound manager built
// on it, make of the entities. Two times are moved separately: feed.Advance moves the game time
// that places the entities, while Wait moves the manual clock and runs the timers that are due.
// Platform makes an entity together with its object record, which the fixture owns and the entity
// only points to. A test that removes an entity from the mirror deletes it itself.
class MissionSoundWorldTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The sound library is reset here and in TearDown, so no test inherits sounds from
        // another. The manual clock is already in force, because fixture members are built before
        // SetUp runs.
        ResetSoundLibraryForTest();
        InitScheduler();
        std::filesystem::create_directories("Sfx");
        // The file name is "a_" and the record name "fishingboat"; the ambience test expects this
        // file on its channel.
        WriteConstantWave("Sfx/a_fishingboat.wav", 22050, 1, 16, 2205, {800});
        g_config.ShowTruth = true;
    }
    void TearDown() override
    {
        g_config.ShowTruth = false;
        ShutdownScheduler();
        ResetSoundLibraryForTest();
    }
    void Feed(const std::string& line)
    {
        std::string out, error;
        ASSERT_TRUE(feed.Line(line, out, &error)) << line << ": " << error;
    }
    // A platform of the type whose object record is named name, at (x, y, z) moving east at speed.
    EntityMirror* Platform(int32_t id, int type, const char* name, double x, double y, double z, double speed = 0)
    {
        objects.push_back(std::make_unique<ObjectRecord>());
        ObjectRecord& o = *objects.back();
        // The zeros also end a name shorter than its field, since the copy below brings no
        // terminator. A longer name is cut at the field's size and fills it completely.
        std::memset(&o, 0, sizeof o);
        o.category = type;
        std::memcpy(o.name, name, std::min(std::strlen(name), sizeof o.name));
        // This line makes the entity, so it must come before the lookup; the state in line "25"
        // follows once the object record is attached.
        Feed("23 id=" + std::to_string(id) + " side=1");
        EntityMirror* e = FindEntity(id);
        e->object = &o;
        Feed("25 id=" + std::to_string(id) + " t=0 x=" + std::to_string(x) + " y=" + std::to_string(y) + " z=" + std::to_string(z) +
             " speed=" + std::to_string(speed) + " heading=90");
        return e;
    }
    void Wait(int64_t ms)
    {
        // The clock moves first, so that the dispatch finds the timers that fell due in the
        // meantime.
        clock.Advance(ms);
        DispatchDueTimers(static_cast<uint64_t>(clock.NowMilliseconds()));
    }

    // Declared before the ScopedClock that is given it, so it is built earlier and destroyed
    // later.
    platform::ManualClock clock{1000};
    platform::ScopedClock scoped{clock};
    SoundLibraryStartup startup = QuietStartup();
    MirrorFeed feed;
    // Held by pointer, since the entities keep the records' addresses and a growing vector would
    // move the records themselves.
    std::vector<std::unique_ptr<ObjectRecord>> objects;
    MissionSoundWorld world;
};

TEST_F(MissionSoundWorldTest, WithoutAnOwnShipItAnswersAsNoMission)
{
    // A platform in the mirror does not become the own ship by being there; only an attached one
    // counts.
    Platform(900, 2, "fishingboat", 300, 100, 0);
    int32_t country = 7, classType = 7;
    EXPECT_EQ(world.ClassType(), kNoClassType);
    EXPECT_EQ(world.OwnShipEntity(), -1);
    EXPECT_FALSE(world.CountryAndClass(0, country, classType));
    EXPECT_FALSE(world.OwnShipMarked());
    EXPECT_EQ(world.OwnShipSpeed(), 0);
    EXPECT_EQ(world.OwnShipMaxSpeed(), 0);
    EXPECT_EQ(world.ListenerPosition(), (std::array<double, 3>{0, 0, 0}));
    EXPECT_EQ(world.OwnShipObject(), nullptr);
    EXPECT_EQ(world.Camera().followed, nullptr);
}

TEST_F(MissionSoundWorldTest, TheOwnShipIsHeardAheadAndAstern)
{
    struct Case {
        double metresPerSecond;
        int32_t knots;
    } const cases[] = {{5.0, 10}, {0.0, 0}, {-5.0, -10}};
    for (const Case& c : cases) {
        // The position in the table gives each pass its own id: 900, 901, 902.
        EntityMirror* boat = Platform(900 + static_cast<int32_t>(&c - cases), 1, "nukesub", 100, 200, -50, c.metresPerSecond);
        objects.back()->maxSpeed = 30;
        RandomGenerator random;
        GameScenario scenario(random);
        InitOS()->AttachEntity(*boat, scenario);
        // Two seconds pass so that, for a moving boat, the listener's position differs from the
        // one fed.
        feed.Advance(2);
        SCOPED_TRACE(c.metresPerSecond);
        EXPECT_EQ(world.OwnShipSpeed(), c.knots) << "signed, so that going astern quiets the engine loop";
        EXPECT_EQ(world.OwnShipMaxSpeed(), 30);
        const MotionState now = boat->StateAt(feed.Time());
        EXPECT_EQ(world.ListenerPosition(), (std::array<double, 3>{now.x, now.y, now.z}));
        EXPECT_EQ(world.OwnShipObject(), boat);
        const SoundCamera camera = world.Camera();
        EXPECT_EQ(camera.followed, boat);
        EXPECT_NEAR(camera.heading, 3.14159265 / 2, 1e-6) << "radians";
        EXPECT_FALSE(world.OwnShipMarked());
        boat->destroyed = 1;
        EXPECT_TRUE(world.OwnShipMarked());
        // Each pass leaves no own ship and no timed events to the next, and clears them while its
        // scenario still exists.
        DestroyOwnShip();
        DeleteAllTimedEvents();
    }
}

TEST_F(MissionSoundWorldTest, EntitiesAreWhereTheyAreAtTheGameTime)
{
    EntityMirror* boat = Platform(900, 2, "fishingboat", 300, 100, 0, 5);
    // A name that fills its field ends there.
    EntityMirror* wide = Platform(901, 1, "abcdefghijklmnopqrstuvwxyz", -200, 0, -80);
    feed.Advance(10);
    const MotionState now = boat->StateAt(feed.Time());
    // If the boat stood still, a world that answered with the last fed position would pass the
    // checks below, so the test goes no further without movement.
    ASSERT_GT(now.x, 301.0) << "the boat moves";

    std::vector<SoundEntity> heard;
    world.ListEntities(heard);
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[0].object, boat);
    EXPECT_DOUBLE_EQ(heard[0].x, now.x);
    EXPECT_DOUBLE_EQ(heard[0].y, now.y);
    EXPECT_DOUBLE_EQ(heard[0].heading, 90);
    EXPECT_EQ(heard[0].platformType, 2);
    EXPECT_EQ(heard[0].side, 1);
    EXPECT_EQ(heard[0].tacticalKind, 3);
    EXPECT_EQ(heard[0].soundName, "fishingboat");
    // The first 20 of the 26 letters remain, which is all the field holds.
    EXPECT_EQ(heard[1].soundName, "abcdefghijklmnopqrst");
    EXPECT_FALSE(heard[1].marked);

    wide->destroyed = 1;
    SoundEntity found;
    ASSERT_TRUE(world.FindObject(wide, found));
    EXPECT_TRUE(found.marked) << "a destroyed platform is marked";
    // Removal takes the entity out of the table but does not free it, so the failed search below
    // is due to the table alone. The delete comes after that last use of the pointer.
    RemoveEntity(wide);
    EXPECT_FALSE(world.FindObject(wide, found));
    delete wide;
}

TEST_F(MissionSoundWorldTest, TheAmbienceFollowsTheMirror)
{
    // At (300, 100) this one is about 316 m from the origin, well inside the range; the other, at
    // 3000 m, is outside it.
    EntityMirror* near = Platform(900, 2, "fishingboat", 300, 100, 0);
    EntityMirror* far = Platform(901, 2, "fishingboat", 3000, 0, 0);
    SoundManager sm(world, SoundSettings{}, startup);
    // The slots are filled by this call itself, before any timer has run.
    sm.Enable3DSounds();
    EXPECT_EQ(sm.TrackedObject(0), near);
    EXPECT_EQ(sm.TrackedObject(1), nullptr) << "beyond 1,400 m";
    EXPECT_EQ(sm.AmbientChannelFile(0), "a_fishingboat.wav");

    // The new position brings the far boat into range, but the slots take it up only when the
    // timers run in Wait.
    Feed("25 id=901 t=0 x=500 y=0 z=0 speed=0 heading=90");
    Wait(300);
    EXPECT_EQ(sm.TrackedObject(1), far);

    RemoveEntity(near);
    Wait(300);
    EXPECT_EQ(sm.TrackedObject(0), nullptr) << "a platform gone from the mirror leaves its slot";
    // The second boat keeps slot 1 and does not move up into the one that became free.
    EXPECT_EQ(sm.TrackedObject(1), far);
    delete near;
}

} // namespace
