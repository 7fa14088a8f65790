/*
 * Drives a sound manager through its public calls and checks what comes of them: files queued on a
 * channel, channel file names and volumes, posted texts, debug lines and error numbers. A fake
 * world answers the manager's questions and records what it is told, and since the manager asks
 * again at each call, a test can change the world halfway through. The sound library is shared by
 * the whole process and starts once, so it is reset around each fixture test and again wherever a
 * test starts a further manager that is to be heard. Stream time moves by AdvanceSoundClock and
 * game time by the world's own field, so results do not depend on how fast the test runs.
 */
#include "Velmora/soundmanager/SoundManager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>

#include "Velmora/soundmanager/SoundManagerTesting.h"
#include "Velmora/media/AggIo.h"
#include "Velmora/sound/SoundTesting.h"
#include "platform/FileIO.h"
#include "platform/MediaFile.h"

namespace {

// Overrides the part of the world that the crew reports, music and effects tests need; the rest
// keeps the base class's "no mission" answers, such as a listener at the origin. A world must
// outlive its manager, which holds a reference to it, so each test declares the world first.
struct FakeWorld : SoundWorld {
    int32_t classType = 10;
    // 0 would be training, in which voices, effects and music are refused, so the tests start from
    // 1.
    int32_t mode = 1;
    bool marked = false;
    // Keyed by text id, which has no fixed distance from the message number: the helm's message 0
    // posts 1470 and his message 11 posts 1480. Texts with a % field take the report's value and
    // second number.
    std::map<int32_t, std::string> texts = {{1480, "Steady on course %03d."}, {1470, "All stop."}, {1528, "New contact bearing %03d, range %d."},
                                            {1582, "Abandon ship."}, {1541, "Make your depth %d feet."}};
    std::vector<std::pair<int32_t, std::string>> posts;
    std::vector<std::string> debug;
    std::vector<int32_t> errors;
    std::string musicFolder = "music";
    double time = 0;

    int32_t ClassType() const override { return classType; }
    double GameTime() const override { return time; }
    std::string MusicFolder() const override { return musicFolder; }
    int32_t GameMode() const override { return mode; }
    bool OwnShipMarked() const override { return marked; }
    std::string StationFolder() const override { return "interface\\SSX9"; }
    std::string ReportText(int32_t id) const override
    {
        // An unknown id gives an empty text, as the interface promises, and such a report is
        // spoken without being posted. A find rather than [] because the method is const and must
        // not add entries.
        auto it = texts.find(id);
        return it == texts.end() ? "" : it->second;
    }
    void PostCrewReport(int32_t speaker, const std::string& text) override { posts.emplace_back(speaker, text); }
    void Debug(const char* line) override { debug.emplace_back(line); }
    void ReportInternalError(int32_t n) override { errors.push_back(n); }
};

class SoundManagerTest : public ::testing::Test {
protected:
    // Without the reset a manager would fail to start once an earlier test in the process had
    // started the library.
    void SetUp() override { ResetSoundLibraryForTest(); }
    // Runs after the test body, so the managers local to it are already destroyed when the library
    // goes.
    void TearDown() override { ResetSoundLibraryForTest(); }
    FakeWorld world;
};

TEST_F(SoundManagerTest, HelmOrdersReplaceTheWaitingOneAndSonarReportsQueueUp)
{
    SoundManager sm(world, SoundSettings{}, QuietStartup());
    ASSERT_FALSE(sm.IsSilent());
    sm.PlayCrewVoice(kRoleHelm, 11, 45, 0);
    // Taken now because the next helm order empties the channel: 5 files become 1. A sonar report
    // is added behind the waiting one instead, 9 files becoming 10.
    const int32_t helmFirst = GetStreamFileCount(sm.VoiceChannel(kRoleHelm));
    // The value -1 does not hold this text back, since "All stop." has no number to fill in.
    sm.PlayCrewVoice(kRoleHelm, 0, -1, 0);
    EXPECT_EQ(helmFirst, 5);
    EXPECT_EQ(GetStreamFileCount(sm.VoiceChannel(kRoleHelm)), 1);
    sm.PlayCrewVoice(kRoleSonar, 0, 45, 1200);
    const int32_t sonarFirst = GetStreamFileCount(sm.VoiceChannel(kRoleSonar));
    sm.PlayCrewVoice(kRoleSonar, 2, 0, 0);
    EXPECT_EQ(sonarFirst, 9);
    EXPECT_EQ(GetStreamFileCount(sm.VoiceChannel(kRoleSonar)), sonarFirst + 1);
    // Four reports but three posts: text 1529 for the sonar's message 2 is not in the map. The
    // replaced helm order keeps its line in the log, as replacing touches the voice channel and
    // not the posts.
    ASSERT_EQ(world.posts.size(), 3u);
    EXPECT_EQ(world.posts[0], (std::pair<int32_t, std::string>{kRoleHelm, "Steady on course 045."}));
    EXPECT_EQ(world.posts[1], (std::pair<int32_t, std::string>{kRoleHelm, "All stop."}));
    EXPECT_EQ(world.posts[2], (std::pair<int32_t, std::string>{kRoleSonar, "New contact bearing 045, range 1200."}));
}

// The same report again within 2 s of game time (two arrays opening contacts on one platform) is
// neither spoken nor posted; anything else is.
TEST_F(SoundManagerTest, TheSameReportAtOnceIsGivenOnce)
{
    // Each case gives the sonar's report 0, 31, 1 first and then this one, "after" game seconds
    // later; "again" tells whether the second is to be spoken and posted. All but the first three
    // differ in one part of the report, showing that role, message, value and second number must
    // all match for a repeat.
    const struct Case {
        const char* what;
        int32_t role, message, value, second;
        double after;
        bool again;
    } cases[] = {
        {"same words at once", kRoleSonar, 0, 31, 1, 0.0, false},
        {"same words 1.9 s later", kRoleSonar, 0, 31, 1, 1.9, false},
        {"same words 2 s later", kRoleSonar, 0, 31, 1, 2.0, true},
        {"another designation", kRoleSonar, 0, 31, 2, 0.0, true},
        {"another bearing", kRoleSonar, 0, 32, 1, 0.0, true},
        {"another message", kRoleSonar, 2, 0, 0, 0.0, true},
        {"another role", kRoleHelm, 0, 31, 1, 0.0, true},
    };
    for (const Case& c : cases) {
        // SetUp ran once for the whole loop, so each further manager needs its own reset or it
        // would stay silent.
        ResetSoundLibraryForTest();
        FakeWorld w;
        w.time = 100;
        // The sonar's message 2 needs a text here, or the "another message" case would be spoken
        // but add no post to count.
        w.texts[1529] = "Contact lost.";
        SoundManager sm(w, SoundSettings{}, QuietStartup());
        sm.PlayCrewVoice(kRoleSonar, 0, 31, 1);
        // Counted on the second report's channel, so for the helm case it is 0: the first report
        // went to the sonar.
        const int32_t files = GetStreamFileCount(sm.VoiceChannel(c.role));
        // The window excludes its end: at 101.9 the report is still a repeat, at 102.0 it is news
        // again.
        w.time += c.after;
        sm.PlayCrewVoice(c.role, c.message, c.value, c.second);
        // The first report's post is included, so 2 means that the second was given and 1 that it
        // was dropped.
        EXPECT_EQ(w.posts.size(), c.again ? 2u : 1u) << c.what;
        EXPECT_EQ(GetStreamFileCount(sm.VoiceChannel(c.role)) > files, c.again) << c.what;
    }
}

TEST_F(SoundManagerTest, AMarkedShipSpeaksOnlyTheLastWordsOnce)
{
    SoundManager sm(world, SoundSettings{}, QuietStartup());
    // Set after the manager is made: the mark is read at each report and not kept from the start.
    world.marked = true;
    sm.PlayCrewVoice(kRoleSonar, 0, 45, 1200);
    EXPECT_EQ(GetStreamFileCount(sm.VoiceChannel(kRoleSonar)), 0);
    EXPECT_TRUE(world.posts.empty());
    // The executive's message 16 is the one report let through here for a marked ship, and it sets
    // the final report flag.
    sm.PlayCrewVoice(kRoleExecutive, 16, 0, 0);
    EXPECT_TRUE(sm.FinalReportGiven());
    EXPECT_EQ(GetStreamFileCount(sm.VoiceChannel(kRoleExecutive)), 1);
    ASSERT_EQ(world.posts.size(), 1u);
    sm.PlayCrewVoice(kRoleExecutive, 16, 0, 0);
    sm.PlayCrewVoice(kRoleExecutive, 15, 0, 0);
    EXPECT_EQ(world.posts.size(), 1u);
    EXPECT_EQ(GetStreamFileCount(sm.VoiceChannel(kRoleExecutive)), 1);
    // The flag lasts until the sounds are reset, so a new mission would not begin with its last
    // words already spent.
    sm.ResetSounds();
    EXPECT_FALSE(sm.FinalReportGiven());
}

TEST_F(SoundManagerTest, WithoutVoicesTheTextIsStillPosted)
{
    // Two separate reasons for silence with one outcome: no file is queued, yet the text is
    // posted.
    const struct {
        const char* what;
        bool disableVoice;
        int32_t mode;
    } cases[] = {{"voices off", true, 1}, {"training", false, 0}};
    for (const auto& c : cases) {
        ResetSoundLibraryForTest();
        FakeWorld w;
        w.mode = c.mode;
        SoundSettings settings;
        settings.disableVoice = c.disableVoice;
        SoundManager sm(w, settings, QuietStartup());
        sm.PlayCrewVoice(kRoleDiving, 0, 300, 0);
        EXPECT_EQ(GetStreamFileCount(sm.VoiceChannel(kRoleDiving)), 0) << c.what;
        const char* names[] = {"a.wav"};
        // Files queued by name pass the same gate as reports, and they post nothing, so the one
        // post below is the report's.
        sm.QueueVoiceFiles(kRoleDiving, names, 1);
        EXPECT_EQ(GetStreamFileCount(sm.VoiceChannel(kRoleDiving)), 0) << c.what;
        ASSERT_EQ(w.posts.size(), 1u) << c.what;
        EXPECT_EQ(w.posts[0].second, "Make your depth 300 feet.") << c.what;
    }
}

TEST_F(SoundManagerTest, UnknownRolesOnlyReachTheDebugger)
{
    SoundManager sm(world, SoundSettings{}, QuietStartup());
    // Drops whatever lines the start wrote, so that the lists below hold the calls' own lines,
    // compared whole and in order.
    world.debug.clear();
    sm.PlayCrewVoice(12, 0, 5, 0);
    EXPECT_EQ(world.debug, (std::vector<std::string>{"playing voice\n", "Invalid voice type.\n", "Invalid voice number!!!\n"}));
    EXPECT_TRUE(world.posts.empty());
    world.debug.clear();
    const char* names[] = {"a.wav"};
    sm.QueueVoiceFiles(0, names, 1);
    EXPECT_EQ(world.debug, (std::vector<std::string>{"Invalid voice number!!!\n"}));
    // A formatted text is not posted for the value -1.
    sm.PlayCrewVoice(kRoleHelm, 11, -1, 0);
    // The helm's text for message 11 has a %03d, so -1 holds it back. A plain text is posted even
    // with -1, as the helm's "All stop." shows in the first test.
    EXPECT_TRUE(world.posts.empty());
}

TEST_F(SoundManagerTest, WithSoundSupportOffNothingStartsAndTextsStillPost)
{
    SoundSettings settings;
    settings.disableSoundSupport = true;
    SoundManager sm(world, settings, QuietStartup());
    EXPECT_TRUE(sm.IsSilent());
    // No library means no channels, so callers must expect null here.
    EXPECT_EQ(sm.VoiceChannel(kRoleHelm), nullptr);
    sm.PlayCrewVoice(kRoleHelm, 0, 5, 0);
    EXPECT_EQ(world.posts.size(), 1u);
    // Sound switched off by setting is no error; number 100 is kept for a library that was asked
    // to start and could not.
    EXPECT_TRUE(world.errors.empty());
}

} // namespace

namespace {

// This time hides the base's and GameTime reads this one, so the clock is moved through a variable
// of this type.
struct EffectWorld : FakeWorld {
    double time = 0;
    double GameTime() const override { return time; }
};

// Distances count from the origin, the base world's listener position. The volume of 100 lets the
// expected volumes be read as percentages.
TEST_F(SoundManagerTest, EffectsAreHeardByDistanceAndNearerOnesWinTheChannels)
{
    EffectWorld w;
    SoundSettings settings;
    settings.soundVolume = 100;
    SoundManager sm(w, settings, QuietStartup());
    // An explosion 30 km away: 64 % of the volume, without hardware 3D.
    sm.Play3DSound(0, "", 30000, 0, 0, false, 100);
    EXPECT_EQ(sm.EffectChannelFile(0), "fx_explosion.wav");
    EXPECT_EQ(GetSoundVolume(sm.EffectChannel(0)), 64);
    // A launch beyond 1,400 m is not heard.
    sm.Play3DSound(101, "torpedo", 0, 1500, 0, false, 100);
    EXPECT_EQ(GetStreamFileCount(sm.EffectChannel(1)), 0);
    // The launch that was too far took no channel, so this one goes to channel 1, the gun to 2 and
    // the ping to 3.
    sm.Play3DSound(101, "torpedo", 0, 200, 0, false, 100);
    sm.Play3DSound(102, "gun", 0, 300, 0, false, 100);
    sm.Play3DSound(7, "pinged", 0, 400, 0, false, 100);
    // Kind 7 plays the file called by its name, while kinds 0 and 101 have files of their own.
    EXPECT_EQ(sm.EffectChannelFile(3), "pinged.wav");
    // All four busy; the first plays an explosion, which an ordinary effect may not take.
    sm.Play3DSound(7, "switch", 0, 250, 0, false, 100);
    EXPECT_EQ(sm.EffectChannelFile(1), "fx_torpedo_launch.wav");
    // At 250 m the switch was farther than the launch's 200 m and could not take channel 1; at 50
    // m it can. Channel 1 is taken although channels 2 and 3 hold sounds farther away, so the
    // choice is not simply the farthest.
    sm.Play3DSound(7, "switch", 0, 50, 0, false, 100);
    EXPECT_EQ(sm.EffectChannelFile(1), "switch.wav");
    EXPECT_EQ(sm.EffectChannelFile(0), "fx_explosion.wav");
    // An explosion may take another explosion's channel when it is nearer. The file name is the
    // same before and after, so the volume tells them apart: 99 from 10 m against 64 from 30 km.
    sm.Play3DSound(0, "", 0, 10, 0, false, 100);
    EXPECT_EQ(sm.EffectChannelFile(0), "fx_explosion.wav");
    EXPECT_EQ(GetSoundVolume(sm.EffectChannel(0)), 99);
}

TEST_F(SoundManagerTest, DelayedSoundsSurviveASaveAndPlayWhenDue)
{
    EffectWorld w;
    w.time = 100;
    std::vector<uint8_t> saved;
    {
        SoundManager sm(w, SoundSettings{}, QuietStartup());
        // Due at 105, and the next one at 102. New sounds go to the front, so the list runs 102,
        // 105 when saved.
        sm.ScheduleDelayed3DSound(7, "pinged", 0, 10, 0, false, 100, 5);
        sm.ScheduleDelayed3DSound(0, "", 0, 10, 0, false, 100, 2);
        sm.SaveDelayed3DSounds(saved);
    }
    // Four bytes at the head and 304 for each sound, 612 here.
    ASSERT_EQ(saved.size(), 4u + 2 * 304);
    ResetSoundLibraryForTest();
    SoundManager sm(w, SoundSettings{}, QuietStartup());
    // Answers the bytes it used, so that a caller can go on reading the save behind them.
    EXPECT_EQ(sm.LoadDelayed3DSounds(saved.data(), saved.size()), saved.size());
    EXPECT_EQ(sm.Delayed3DSoundCount(), 2u);
    w.time = 104;
    sm.RunDelayed3DSounds();
    // Loading turned the list round: the oldest, due at 105, is first and holds the other back.
    EXPECT_EQ(sm.Delayed3DSoundCount(), 2u);
    w.time = 106;
    sm.RunDelayed3DSounds();
    EXPECT_EQ(sm.Delayed3DSoundCount(), 0u);
    // The channel order shows the playing order: the sound due at 105 came first and took channel
    // 0, although the other was due at 102.
    EXPECT_EQ(sm.EffectChannelFile(0), "pinged.wav");
    EXPECT_EQ(sm.EffectChannelFile(1), "fx_explosion.wav");
}

} // namespace

namespace {

TEST_F(SoundManagerTest, ALibraryThatCannotStartReportsOnceAndStaysSilent)
{
    { SoundManager first(world, SoundSettings{}, QuietStartup()); }
    // The library starts once per run: a second start fails.
    SoundManager sm(world, SoundSettings{}, QuietStartup());
    // One error from two managers: the first started cleanly.
    EXPECT_EQ(world.errors, (std::vector<int32_t>{100}));
    // A failed start turns on the manager's own copy of disableSoundSupport, so from here it
    // behaves as if the player had switched sound off.
    EXPECT_TRUE(sm.IsSilent());
    sm.PlayCrewVoice(kRoleHelm, 0, 5, 0);
    // True even though nothing can be heard: the answer does not tell whether a channel was used.
    EXPECT_TRUE(sm.Play3DSound(0, "", 10, 0, 0, false, 100));
    EXPECT_EQ(sm.EffectChannel(0), nullptr);
    EXPECT_EQ(world.posts.size(), 1u);
    // The failure is reported at the start and not again by the calls that find no library.
    EXPECT_EQ(world.errors.size(), 1u);
}

} // namespace

namespace {

TEST_F(SoundManagerTest, MusicLoopsAnExplicitFileAndNeverPicksTheSameTwice)
{
    std::vector<std::string> files;
    for (const char* name : {"smtest_music1.wav", "smtest_music2.wav", "smtest_music3.wav"}) {
        WriteConstantWave(name, 22050, 1, 16, 2205, {1000});
        files.push_back(name);
    }
    const std::string folder = std::filesystem::current_path().string();
    SoundManager sm(world, SoundSettings{}, QuietStartup());
    ASSERT_TRUE(sm.PlayMusic(SoundPath("smtest_music2.wav").c_str(), false));
    EXPECT_TRUE(sm.IsMusicPlaying());
    EXPECT_TRUE(sm.MusicLoops());
    // Called directly in place of waiting for the stream to run out, so no clock has to move.
    sm.OnMusicEnded();
    EXPECT_EQ(sm.MusicFile(), SoundPath("smtest_music2.wav"));

    sm.SetMusicList(folder, files);
    // Null asks for a pick from the list, whose names are joined to the folder. Such a track does
    // not loop, so its end leads to another pick.
    ASSERT_TRUE(sm.PlayMusic(nullptr, false));
    EXPECT_FALSE(sm.MusicLoops());
    std::string last = sm.MusicFile();
    std::set<std::string> heard = {last};
    // Each pick is checked against the one before it, and the set shows that the picker reaches
    // all three files and does not just swap between two.
    for (int i = 0; i < 30; ++i) {
        sm.OnMusicEnded();
        ASSERT_TRUE(sm.IsMusicPlaying());
        EXPECT_NE(sm.MusicFile(), last);
        last = sm.MusicFile();
        heard.insert(last);
    }
    EXPECT_EQ(heard.size(), 3u);
}

TEST_F(SoundManagerTest, MusicSwitchesAndTraining)
{
    WriteConstantWave("smtest_music1.wav", 22050, 1, 16, 2205, {1000});
    SoundSettings settings;
    settings.disableMusic = true;
    SoundManager sm(world, settings, QuietStartup());
    EXPECT_FALSE(sm.PlayMusic(SoundPath("smtest_music1.wav").c_str(), false));
    EXPECT_FALSE(sm.IsMusicPlaying());
    // Forcing overrides the music switch, but not training, as the last call shows.
    EXPECT_TRUE(sm.PlayMusic(SoundPath("smtest_music1.wav").c_str(), true));
    EXPECT_TRUE(sm.IsMusicPlaying());
    world.mode = 0;
    EXPECT_FALSE(sm.PlayMusic(SoundPath("smtest_music1.wav").c_str(), true));
}

} // namespace

namespace {

// The station folder "st" with an archive holding a short engine loop; empty when the archive
// procedure was shut down earlier in this process (it comes back only in a fresh one, as ctest
// runs each test).
std::string MakeStationArchive()
{
    const std::string folder = SoundPath("st");
    std::filesystem::create_directories(folder);
    const std::string wave = WriteConstantWave("engine_src.wav", 22050, 1, 16, 4410, {3000});
    std::vector<uint8_t> bytes;
    // EXPECT and not ASSERT, because a fatal assertion returns without a value and this function
    // has to return a string.
    EXPECT_TRUE(platform::ReadWholeFile(wave, bytes));
    const std::string archive = folder + "/sfx.agg";
    // An archive left by an earlier run would otherwise still be there with its old contents;
    // removing one that does not exist is no error.
    std::filesystem::remove(archive);
    InstallAggIoProc();
    const uint32_t number = OpenAggArchive(archive.c_str(), 1);
    // The part after the + names the file inside the archive, which the procedure installed above
    // makes reachable through the ordinary media calls.
    platform::MediaFile* f = platform::MediaOpen((archive + "+engine.wav").c_str(), nullptr, platform::kMediaWrite | platform::kMediaCreate);
    // Also false when the file could not be opened, as the && stops before writing to null.
    const bool written = f && platform::MediaWrite(f, bytes.data(), static_cast<int64_t>(bytes.size())) == static_cast<int64_t>(bytes.size());
    if (f)
        platform::MediaClose(f);
    if (number)
        CloseAggArchive(number);
    // The empty name is the caller's sign to skip the test.
    return written ? folder : std::string();
}

struct ShipWorld : FakeWorld {
    std::string folder;
    int32_t speed = 0;
    uint16_t maxSpeed = 20;
    std::string StationFolder() const override { return folder; }
    int32_t OwnShipSpeed() const override { return speed; }
    uint16_t OwnShipMaxSpeed() const override { return maxSpeed; }
};

TEST_F(SoundManagerTest, TheEngineLoopComesFromTheStationArchiveAndFollowsTheSpeed)
{
    ShipWorld w;
    w.folder = MakeStationArchive();
    if (w.folder.empty())
        GTEST_SKIP() << "the archive procedure was shut down by an earlier test of this process";
    SoundSettings settings;
    settings.soundVolume = 100;
    SoundManager sm(w, settings, QuietStartup());
    sm.StartEngineSound();
    ASSERT_NE(sm.EngineSound(), nullptr);
    // The loop starts at the full SoundVolume although the ship lies still; the speed counts from
    // the first UpdateEngineVolume on.
    EXPECT_EQ(GetSoundVolume(sm.EngineSound()), 100);
    const struct {
        int32_t speed;
        int32_t volume;
    } cases[] = {{10, 50}, {25, 100}, {-5, 0}, {0, 0}, {7, 35}};
    // Volume is SoundVolume times speed over maximum speed, held between 0 and SoundVolume: 100 *
    // 7 / 20 = 35, 25 knots is capped at 100 and going astern gives 0.
    for (const auto& c : cases) {
        w.speed = c.speed;
        sm.UpdateEngineVolume();
        EXPECT_EQ(GetSoundVolume(sm.EngineSound()), c.volume) << c.speed;
    }
    sm.ReleaseEngineSound();
    EXPECT_EQ(sm.EngineSound(), nullptr);
    w.mode = 0; // no effects in training
    sm.StartEngineSound();
    EXPECT_EQ(sm.EngineSound(), nullptr);
}

} // namespace

namespace {

struct MastWorld : FakeWorld {
    bool MastSound(int32_t index, std::string& file, int32_t& textId) const override
    {
        if (index != 3)
            return false;
        file = "snorkel.wav";
        textId = 1470;
        return true;
    }
};

TEST_F(SoundManagerTest, AMastSoundIsTheChiefOfTheWatchs)
{
    MastWorld w;
    SoundManager sm(w, SoundSettings{}, QuietStartup());
    sm.PlayDatabaseSound(3);
    EXPECT_EQ(GetStreamFileCount(sm.VoiceChannel(kRoleChief)), 1);
    ASSERT_EQ(w.posts.size(), 1u);
    EXPECT_EQ(w.posts[0], (std::pair<int32_t, std::string>{kRoleChief, "All stop."}));
    // There is no record 4, so nothing is queued or posted.
    sm.PlayDatabaseSound(4);
    EXPECT_EQ(w.posts.size(), 1u);
    // A marked ship silences the masts as it does the reports: neither the channel nor the log
    // grows.
    w.marked = true;
    sm.PlayDatabaseSound(3);
    EXPECT_EQ(GetStreamFileCount(sm.VoiceChannel(kRoleChief)), 1);
    EXPECT_EQ(w.posts.size(), 1u);
}

TEST_F(SoundManagerTest, PauseKeepsWhatIsQueuedAndSettingsStopMusicAndEngine)
{
    WriteConstantWave("smtest_music1.wav", 22050, 1, 16, 22050, {1000});
    SoundManager sm(world, SoundSettings{}, QuietStartup());
    ASSERT_TRUE(sm.PlayMusic(SoundPath("smtest_music1.wav").c_str(), false));
    // Threads are off, so the stream gets its turns, and begins to play, when the clock is moved
    // by hand.
    AdvanceSoundClock(50);
    ASSERT_TRUE(IsPlayHandlePlaying(sm.MusicStream()));
    sm.PlayCrewVoice(kRoleSonar, 2, 0, 0);
    sm.Pause();
    EXPECT_FALSE(IsPlayHandlePlaying(sm.MusicStream()));
    // Pausing stops the voice but leaves its file queued, so the report is not lost while the game
    // is minimised.
    EXPECT_EQ(GetStreamFileCount(sm.VoiceChannel(kRoleSonar)), 1);
    sm.Resume();
    AdvanceSoundClock(50);
    EXPECT_TRUE(IsPlayHandlePlaying(sm.MusicStream()));
    SoundSettings quiet;
    quiet.disableMusic = true;
    quiet.musicVolume = 20;
    sm.ApplySoundSettings(quiet);
    EXPECT_FALSE(sm.IsMusicPlaying());
    // The new settings stay in force: music is stopped once and also refused afterwards.
    EXPECT_FALSE(sm.PlayMusic(SoundPath("smtest_music1.wav").c_str(), false));
}

// A plain TEST, since these are free functions on strings that need neither the library nor a
// world.
TEST(MusicNames, ASavedNameStaysUnderTheMusicFolder)
{
    // Either slash may follow the folder. "inst\musicals" begins with the same letters but is
    // another folder, so the match has to end at a separator, and the folder by itself is not a
    // file.
    const struct {
        const char* file;
        const char* name; // "" : not under the folder
    } saved[] = {
        {"inst\\music\\1\\0\\deep.wav", "1\\0\\deep.wav"},
        {"inst\\music/2.wav", "2.wav"},
        {"inst\\musicals\\2.wav", ""},
        {"inst\\music\\", ""},
        {"other\\deep.wav", ""},
    };
    for (const auto& c : saved)
        EXPECT_EQ(MusicNameUnder("inst\\music", c.file), c.name) << c.file;
    // Two dots are refused only as a whole path part, so "a..b.wav" passes. A part ".." is refused
    // even where the path would stay inside, as in "1\..", and a drive letter is refused without a
    // slash after it.
    const struct {
        const char* name;
        const char* file; // "" : refused
    } loaded[] = {
        {"1\\0\\deep.wav", "inst\\music\\1\\0\\deep.wav"},
        {"a..b.wav", "inst\\music\\a..b.wav"},
        {"", ""},
        {"..\\halvorine.ini", ""},
        {"1/../../x.wav", ""},
        {"1\\..", ""},
        {"\\etc\\passwd", ""},
        {"/etc/passwd", ""},
        {"C:x.wav", ""},
    };
    for (const auto& c : loaded)
        EXPECT_EQ(MusicFileUnder("inst\\music", c.name), c.file) << c.name;
}

TEST_F(SoundManagerTest, RestoredMusicGoesOnFromItsPlaceAndPicksAsTheSavedRun)
{
    std::vector<std::string> files;
    for (const char* name : {"smtest_music1.wav", "smtest_music2.wav", "smtest_music3.wav"}) {
        WriteConstantWave(name, 22050, 1, 16, 22050, {1000});
        files.push_back(name);
    }
    const std::string folder = std::filesystem::current_path().string();
    // Must be the folder the list is played from, or the saved file would lie outside the music
    // folder and be saved without a name.
    world.musicFolder = folder;
    // The run that is saved: a track 730 ms in, then the picks after it.
    SavedMusic saved;
    std::vector<std::string> picks;
    {
        SoundManager sm(world, SoundSettings{}, QuietStartup());
        sm.SetMusicList(folder, files);
        // Three picks move the generator and the last pick on from their starting state, so a
        // restore that left them alone would show.
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(sm.PlayMusic(nullptr, false));
        AdvanceSoundClock(730);
        saved = sm.SaveMusic();
        // What the saved run goes on to play, recorded after the save for comparison with the
        // restored one.
        for (int i = 0; i < 6; ++i) {
            sm.OnMusicEnded();
            picks.push_back(sm.MusicFile());
        }
    }
    // Named under the music folder, so the save names no path of this install.
    EXPECT_EQ(saved.file, files[static_cast<size_t>(saved.lastPick)]);
    // 22,050 frames a second of 2 bytes are 44.1 bytes a millisecond, so 730 ms are 32,193 bytes,
    // rounded down to a whole frame: 32,192.
    EXPECT_EQ(saved.played, 730u * 441 / 10 / 2 * 2);
    EXPECT_FALSE(saved.loops);
    EXPECT_EQ(saved.timerMs, -1);
    EXPECT_EQ(saved.clockPhase, 730);
    ResetSoundLibraryForTest();
    // A fresh start that played something else takes the saved music in its place.
    SoundManager sm(world, SoundSettings{}, QuietStartup());
    // The list is not part of the save. It has to be set again in the same order, because the last
    // pick is an index into it.
    sm.SetMusicList(folder, files);
    ASSERT_TRUE(sm.PlayMusic(nullptr, false));
    sm.RestoreMusic(saved);
    ASSERT_TRUE(sm.IsMusicPlaying());
    EXPECT_EQ(sm.MusicFile(), folder + "\\" + saved.file);
    // Compares every field, which holds because the clock has not moved since the restore.
    EXPECT_EQ(sm.SaveMusic(), saved) << "the place, the turn and the picker as saved";
    for (const std::string& pick : picks) {
        sm.OnMusicEnded();
        EXPECT_EQ(sm.MusicFile(), pick);
    }
    // No music at the save: none after the load, and the picker still goes on as saved.
    SavedMusic none;
    // The phase is taken from the running clock in place of the default -1, so that the whole
    // record can be compared below.
    none.random = 99, none.lastPick = 1, none.clockPhase = sm.SaveMusic().clockPhase;
    sm.RestoreMusic(none);
    EXPECT_FALSE(sm.IsMusicPlaying());
    EXPECT_EQ(sm.SaveMusic(), none);
}

} // namespace
