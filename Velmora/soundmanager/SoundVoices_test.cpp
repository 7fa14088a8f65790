/*
 * Checks the report rules by themselves, then the sound manager and station services that use
 * them. The first three tests run tables of cases through the pure functions and need no sound
 * library. The CrewVoiceTest cases create a sound manager on a CrewWorld, which records what is
 * posted, and step time by hand: the manual clock with RunTimers moves scheduled reports and
 * watches, AdvanceSoundClock moves the streams. The manager, the library and the scheduler are
 * shared by the whole process, so the fixture resets them around each of its tests.
 */
#include "Velmora/soundmanager/SoundVoices.h"

#include <gtest/gtest.h>

namespace {

const std::string kFolder = "interface\\SSX9";
// What the archive adds in front of a file name; the class 2 case expects names without it.
const std::string kAgg = "interface\\SSX9\\sfx.agg+";

TEST(SoundVoices, ReportFileListsFollowTheRoleRules)
{
    const struct {
        // take stands for the random number: 0 and 3 choose "_A" and "_B" by being even and odd.
        // Class 10 and kNoClassType both take the default crew, without a prefix and from the
        // archive.
        int32_t role, message, value, second, classType, take;
        // Compared in order, as the order is the sentence. An empty list means that the report has
        // no voice, as for roles 0 and 6.
        std::vector<std::string> files;
    } cases[] = {
        // Helm: the course's digits " 45" on one take, then "degrees".
        {1, 11, 45, 0, 10, 0, {kAgg + "_HELM_11.wav", kAgg + "_HELM_31_A.wav", kAgg + "_HELM_35_A.wav", kAgg + "_HELM_36_A.wav", kAgg + "_HELM_10.wav"}},
        {1, 11, 45, 0, kNoClassType, 3, {kAgg + "_HELM_11.wav", kAgg + "_HELM_31_B.wav", kAgg + "_HELM_35_B.wav", kAgg + "_HELM_36_B.wav", kAgg + "_HELM_10.wav"}},
        {1, 5, -1, 0, 10, 0, {kAgg + "_HELM_5.wav"}},
        {1, 41, 30, 0, 10, 0, {kAgg + "_HELM_26.wav"}},
        {1, 42, 30, 0, 10, 0, {kAgg + "_HELM_18.wav"}},
        // A course of 030 is spoken as its digits, not as full rudder.
        {1, 28, 30, 0, 10, 0, {kAgg + "_HELM_28.wav", kAgg + "_HELM_31_A.wav", kAgg + "_HELM_34_A.wav", kAgg + "_HELM_31_A.wav", kAgg + "_HELM_10.wav"}},
        {1, 42, 7, 0, 10, 0, {kAgg + "_HELM_42.wav", kAgg + "_HELM_38_A.wav", kAgg + "_HELM_43.wav"}},
        {1, 28, 7, 0, 10, 0, {kAgg + "_HELM_28.wav", kAgg + "_HELM_31_A.wav", kAgg + "_HELM_31_A.wav", kAgg + "_HELM_38_A.wav", kAgg + "_HELM_10.wav"}},
        // Diving: 300 ft is 91 m for a class that speaks metres, two-place numbers with its prefix.
        {3, 0, 300, 0, 225, 0, {kAgg + "R_Dive_00.wav", kAgg + "R_Dive_03_A.wav", kAgg + "R_Dive_12_A.wav", kAgg + "R_Dive_04_A.wav", kAgg + "R_Dive_13.wav"}},
        {3, 0, 300, 0, 2, 1, {"E_Dive_00.wav", "E_Dive_06_B.wav", "E_Dive_03_B.wav", "E_Dive_03_B.wav", "E_Dive_13.wav"}},
        {3, 14, 300, 0, 10, 0, {kAgg + "_Dive_14.wav"}},
        // Engineering: the bell's own file, or the helm's "all stop answered" on its channel.
        {2, 0, 3, 0, 10, 0, {kAgg + "_EOW_3.wav"}},
        {2, 0, 0, 0, 10, 0, {kAgg + "_HELM_9.wav"}},
        {2, 1, 3, 0, 10, 0, {}},
        // Sonar: bearing, "range", range.
        {5, 0, 45, 12, 10, 0, {kAgg + "_SON_0.wav", kAgg + "_SON_20_A.wav", kAgg + "_SON_24_A.wav", kAgg + "_SON_25_A.wav", kAgg + "_SON_1.wav", kAgg + "_SON_21_A.wav", kAgg + "_SON_22_A.wav"}},
        {5, 3, 7, 0, 10, 0, {kAgg + "_SON_3.wav", kAgg + "_SON_13_A.wav"}},
        {5, 30, 7, 0, 10, 0, {kAgg + "_SON_30.wav", kAgg + "_SON_6_A.wav", kAgg + "_SON_6_A.wav", kAgg + "_SON_13_A.wav"}},
        {5, 16, 7, 0, 10, 0, {kAgg + "_SON_16.wav"}},
        {8, 13, 0, 0, 10, 1, {kAgg + "_XO_13.wav"}},
        {8, 16, 0, 0, 10, 1, {kAgg + "_XO_16_B.wav"}},
        // Fire control: tube 2 and weapon 5 by their own files; others with plain digits.
        {9, 27, 2, 0, 10, 0, {kAgg + "_Fire_5.wav"}},
        {9, 25, 5, 0, 10, 0, {kAgg + "_Fire_16.wav"}},
        {9, 28, 12, 0, 10, 1, {kAgg + "_Fire_28.wav", kAgg + "_Fire_30.wav", kAgg + "_Fire_31.wav", kAgg + "_Fire_26.wav"}},
        {9, 27, 9, 0, 10, 0, {kAgg + "_Fire_27.wav", kAgg + "_Fire_38.wav", kAgg + "_Fire_26.wav"}},
        {0, 1, 5, 0, 10, 0, {}},
        {6, 1, 5, 0, 10, 0, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VoiceFilesForReport(c.role, c.message, c.value, c.second, c.classType, kFolder, c.take), c.files)
            << "role " << c.role << " message " << c.message << " value " << c.value << " class " << c.classType;
}

TEST(SoundVoices, ReportTextsFollowTheRoleTables)
{
    const struct {
        int32_t role, message, value, classType;
        // postedValue differs from value where the rules replace it: 300 feet become 91 for class
        // 225, and sonar message 40 posts 5. A textId of 0 is a message without text, whose
        // speaker and value are filled in all the same.
        int32_t textId, speaker, postedValue;
    } cases[] = {
        {1, 0, 5, 10, 1470, 1, 5},     {1, 9, 5, 10, 1479, 1, 5},     {1, 11, 45, 10, 1480, 1, 45},
        {1, 42, 5, 10, 1482, 1, 5},    {1, 10, 5, 10, 0, 1, 5},       {2, 0, 0, 10, 1479, 1, 0},
        {2, 0, 3, 10, 1494, 2, 3},     {3, 0, 300, 225, 1541, 3, 91}, {3, 0, 300, 10, 1541, 3, 300},
        {3, 16, 0, 10, 1546, 3, 0},    {4, 32, 0, 10, 1527, 4, 0},    {5, 31, 0, 10, 1537, 5, 0},
        {5, 40, 0, 10, 1538, 5, 5},    {5, 44, 0, 10, 1539, 5, 1},    {5, 52, 0, 10, 1657, 5, 0},
        {7, 1, 0, 10, 1559, 7, 0},     {8, 16, 0, 10, 1582, 8, 0},    {9, 27, 2, 10, 1548, 9, 2},
        {9, 25, 20, 10, 1549, 9, 20},  {9, 24, 0, 10, 1550, 9, 0},    {6, 0, 0, 10, 0, 6, 0},
    };
    for (const auto& c : cases) {
        // The second value is 0 in all these cases; they check the id, the speaker and the first
        // value.
        const ReportText t = ReportTextFor(c.role, c.message, c.value, 0, c.classType);
        EXPECT_EQ(t.textId, c.textId) << c.role << "/" << c.message;
        EXPECT_EQ(t.speaker, c.speaker) << c.role << "/" << c.message;
        EXPECT_EQ(t.value, c.postedValue) << c.role << "/" << c.message;
    }
}

TEST(SoundVoices, FormattedTextsTakeTheValuesAndAreNotPostedForMinusOne)
{
    const struct {
        const char* text;
        int32_t value, second;
        // Only a value of -1 holds a text back, and only if the text has a placeholder: -5 is
        // posted, and so is "All stop." with -1.
        bool posted;
        const char* out;
    } cases[] = {
        {"Steady on course %03d.", 45, 0, true, "Steady on course 045."},
        {"Contact bearing %03d, range %d yards.", 45, 1200, true, "Contact bearing 045, range 1200 yards."},
        {"Depth %d feet.", -5, 0, true, "Depth -5 feet."},
        {"Depth %d feet.", -1, 0, false, ""},
        {"All stop.", -1, 0, true, "All stop."},
        {"%d %d %d", 1, 2, true, "1 2 %d"},
    };
    for (const auto& c : cases) {
        std::string out;
        EXPECT_EQ(FormatReportText(c.text, c.value, c.second, out), c.posted) << c.text;
        // A refused text leaves its beginning in out, here "Depth ", so out is compared only for
        // posted ones.
        if (c.posted) {
            EXPECT_EQ(out, c.out) << c.text;
        }
    }
}

} // namespace

#include <map>

#include "Pravel/Scheduler.h"
#include "Velmora/soundmanager/SoundManager.h"
#include "Velmora/soundmanager/SoundManagerTesting.h"
#include "Velmora/soundmanager/SoundServices.h"
#include "Velmora/sound/SoundTesting.h"
#include "platform/Clock.h"

namespace {

// A mission with the sample texts of two roles; the own ship can be marked.
struct CrewWorld : SoundWorld {
    // The message audio test sets this to 0 for training.
    int32_t mode = 1;
    // 1480 is the text of helm message 11, 1528 of sonar message 0 and 1470 of helm message 0. Any
    // other id answers an empty text.
    std::map<int32_t, std::string> texts = {{1480, "Left rudder, steady course %03d."}, {1528, "New contact bearing %03d, range %d."},
                                            {1470, "All ahead flank."}};
    // Speaker and finished text in posting order, by which the tests see whether and when a report
    // went out.
    std::vector<std::pair<int32_t, std::string>> posted;
    std::vector<std::string> lines;
    int32_t GameMode() const override { return mode; }
    std::string StationFolder() const override { return "interface\\SSX9"; }
    std::string ReportText(int32_t id) const override { return texts.count(id) ? texts.at(id) : std::string(); }
    void PostCrewReport(int32_t speaker, const std::string& text) override { posted.emplace_back(speaker, text); }
    void Debug(const char* line) override { lines.emplace_back(line); }
};

// Gives each test a fresh sound library and scheduler under a clock that moves only when told to.
// Tests create the manager themselves, since some need other settings or none at all.
class CrewVoiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetSoundLibraryForTest();
        InitScheduler();
    }
    void TearDown() override
    {
        // The manager goes before the library whose channels it uses, and while world, which it
        // was created with, still exists. This also runs after tests that made no manager or have
        // already destroyed it.
        DestroySoundManager();
        ResetSoundLibraryForTest();
    }
    // Runs the window thread's timers up to the clock's time.
    void RunTimers() { DispatchDueTimers(static_cast<uint64_t>(clock.NowMilliseconds())); }
    // Declared before useClock, which is built from it, and so destroyed after it. Both are in
    // place before SetUp starts the scheduler.
    platform::ManualClock clock{1000};
    platform::ScopedClock useClock{clock};
    CrewWorld world;
};

TEST_F(CrewVoiceTest, AScheduledReportIsSpokenOnceWhenDueAndALaterOneReplacesIt)
{
    ASSERT_TRUE(CreateSoundManager(world, SoundSettings{}, QuietStartup()));
    SoundManager& sm = *GetSoundManager();
    // Timer counts are compared with this starting number, so the test does not depend on how many
    // others are running.
    const int32_t timers = TimerEventCount();
    ScheduleCrewVoice(kRoleSonar, 0, 45, 1200, 800);
    clock.Advance(500);
    ScheduleCrewVoice(kRoleHelm, 11, 45, 0, 800);
    // One timer, not two: the second report took the place of the first.
    EXPECT_EQ(TimerEventCount(), timers + 1);
    // 500 + 799 = 1299 ms after the start. The first report would have been due at 800 and the
    // second is due at 1300, so silence here shows both that the first is gone and that the second
    // is not early.
    clock.Advance(799);
    RunTimers();
    EXPECT_TRUE(world.posted.empty());
    EXPECT_EQ(GetStreamFileCount(sm.VoiceChannel(kRoleSonar)), 0);
    clock.Advance(1);
    RunTimers();
    EXPECT_FALSE(sm.CrewVoiceWaiting());
    EXPECT_EQ(world.posted, (std::vector<std::pair<int32_t, std::string>>{{kRoleHelm, "Left rudder, steady course 045."}}));
    // The phrase, three digits of the course and the closing file.
    EXPECT_EQ(GetStreamFileCount(sm.VoiceChannel(kRoleHelm)), 5);
    EXPECT_EQ(GetStreamFileCount(sm.VoiceChannel(kRoleSonar)), 0);
    // Long after the due time nothing more is posted, and the timer is gone.
    clock.Advance(5000);
    RunTimers();
    EXPECT_EQ(world.posted.size(), 1u);
    EXPECT_EQ(TimerEventCount(), timers);
}

TEST_F(CrewVoiceTest, TheRoutersReportsSpeakAtOnceOrAfterTheirDelay)
{
    ASSERT_TRUE(CreateSoundManager(world, SoundSettings{}, QuietStartup()));
    // Without a delay the report is posted inside the call. Its value is -1, but its text has no
    // placeholder, so it is not held back.
    CrewVoiceAfter(kRoleHelm, 0, -1, 0);
    EXPECT_EQ(world.posted.size(), 1u);
    CrewVoiceAfter(kRoleHelm, 11, 90, 300);
    EXPECT_EQ(world.posted.size(), 1u);
    // Advances by exactly the delay: a report is due at its time, not after it.
    clock.Advance(300);
    RunTimers();
    ASSERT_EQ(world.posted.size(), 2u);
    EXPECT_EQ(world.posted[1].second, "Left rudder, steady course 090.");
}

TEST_F(CrewVoiceTest, StoppingTheVoicesOrTheManagerDropsTheWaitingReport)
{
    // Taken before the manager exists, so that the count after its destruction also covers timers
    // of its own.
    const int32_t timers = TimerEventCount();
    ASSERT_TRUE(CreateSoundManager(world, SoundSettings{}, QuietStartup()));
    GetSoundManager()->ScheduleCrewVoice(kRoleHelm, 0, -1, 0, 100);
    GetSoundManager()->StopAllVoices(false);
    EXPECT_FALSE(GetSoundManager()->CrewVoiceWaiting());
    // Scheduled again, so that destroying the manager has a waiting report to drop.
    GetSoundManager()->ScheduleCrewVoice(kRoleHelm, 0, -1, 0, 100);
    DestroySoundManager();
    EXPECT_EQ(TimerEventCount(), timers);
    // Past the 100 ms of both reports: had either timer survived, its text would be posted now.
    clock.Advance(200);
    RunTimers();
    EXPECT_TRUE(world.posted.empty());
    // Without a manager the schedule is dropped.
    ScheduleCrewVoice(kRoleHelm, 0, -1, 0, 100);
    EXPECT_EQ(TimerEventCount(), timers);
}

TEST_F(CrewVoiceTest, MessageAudioQueuesExistingWavesAndSilencesTheCrewWhilePlaying)
{
    const std::string first = WriteConstantWave("crew_message1.wav", 22050, 1, 16, 22050, {2000});
    const std::string second = WriteConstantWave("crew_message2.wav", 22050, 1, 16, 22050, {2000});
    SoundSettings settings;
    settings.voiceVolume = 90;
    ASSERT_TRUE(CreateSoundManager(world, settings, QuietStartup()));
    SoundManager& sm = *GetSoundManager();
    EXPECT_FALSE(IsGoalAudioPlaying());
    // A missing file adds nothing, yet the queue's handle is returned.
    PlayHandle* queue = sm.QueueMessageFile(SoundPath("crew_missing.wav").c_str(), false);
    ASSERT_NE(queue, nullptr);
    EXPECT_EQ(GetStreamFileCount(queue), 0);
    // Messages share one queue, so the same handle comes back for each.
    EXPECT_EQ(sm.QueueMessageFile(first.c_str(), false), queue);
    sm.QueueMessageFile(second.c_str(), false);
    EXPECT_EQ(GetStreamFileCount(queue), 2);
    // The queue takes its volume from the voice setting.
    EXPECT_EQ(GetSoundVolume(queue), 90);
    AdvanceSoundClock(50);
    // The call answers for queued messages too, as no goal audio has been started here.
    EXPECT_TRUE(IsGoalAudioPlaying());
    // A report while the message plays is posted, its voice held back with its files.
    sm.PlayCrewVoice(kRoleSonar, 0, 45, 1200);
    EXPECT_EQ(world.posted.size(), 1u);
    // The phrase, three bearing digits, the file between the numbers and four digits for 1200 make
    // nine.
    EXPECT_EQ(GetStreamFileCount(sm.VoiceChannel(kRoleSonar)), 9);
    EXPECT_FALSE(IsPlayHandlePlaying(sm.VoiceChannel(kRoleSonar)));
    // A paused message counts as not playing, and resuming lets it go on from the queue.
    PauseGoalAudio(true);
    EXPECT_FALSE(IsGoalAudioPlaying());
    PauseGoalAudio(false);
    AdvanceSoundClock(50);
    EXPECT_TRUE(IsGoalAudioPlaying());
    // In training a new message replaces the ones waiting.
    world.mode = 0;
    sm.QueueMessageFile(first.c_str(), false);
    // One file instead of one more than before: the waiting messages were dropped.
    EXPECT_EQ(GetStreamFileCount(queue), 1);
}

// A goal's audio silences the crew: their voices stop, the first file found plays, and a watch
// every 100 ms lets them speak again once it has ended; with no file found they speak again at
// the watch's first look.
TEST_F(CrewVoiceTest, GoalAudioHoldsTheCrewUntilItEnds)
{
    const std::string call = WriteConstantWave("goal_call.wav", 22050, 1, 16, 2205, {2000});
    ASSERT_TRUE(CreateSoundManager(world, SoundSettings{}, QuietStartup()));
    SoundManager& sm = *GetSoundManager();
    PlayHandle* sonar = sm.VoiceChannel(kRoleSonar);
    // Taken once for both rounds, so the second also shows that the first left no timer behind.
    const int32_t timers = TimerEventCount();
    for (const bool found : {true, false}) {
        SCOPED_TRACE(found ? "found" : "nowhere");
        // Started first, so that the goal audio has a voice to stop.
        sm.PlayCrewVoice(kRoleSonar, 0, 45, 1200);
        ASSERT_TRUE(IsPlayHandlePlaying(sonar));
        // The first path is missing in both rounds, so finding the call shows that the search goes
        // on to the next name.
        const std::vector<std::string> files = {SoundPath("goal_missing.wav"), found ? call : SoundPath("goal_other.wav")};
        EXPECT_EQ(sm.PlayGoalAudio(files), found ? call : "");
        EXPECT_FALSE(IsPlayHandlePlaying(sonar));
        // The watch is set up even if no file was found, as it is what lets the crew speak again.
        EXPECT_EQ(TimerEventCount(), timers + 1);
        if (found) {
            AdvanceSoundClock(50);
            clock.Advance(100);
            // The watch's first look comes while the call is still playing and must leave the crew
            // silent.
            RunTimers();
            EXPECT_TRUE(IsGoalAudioPlaying());
            EXPECT_FALSE(IsPlayHandlePlaying(sonar)) << "held while the call plays";
            // Moves the streams past the end of the call without running a timer; the crew stays
            // held until the next look.
            AdvanceSoundClock(3000);
        }
        // The second look if a call was found, the first if not. Either way nothing is playing any
        // more, so the voice resumes and the watch removes itself.
        clock.Advance(100);
        RunTimers();
        EXPECT_FALSE(IsGoalAudioPlaying());
        EXPECT_TRUE(IsPlayHandlePlaying(sonar));
        EXPECT_EQ(sm.GoalAudioWatch(), nullptr);
        EXPECT_EQ(TimerEventCount(), timers);
    }
}

TEST_F(CrewVoiceTest, MessageAudioIsOffWithTheVoices)
{
    const std::string first = WriteConstantWave("crew_message1.wav", 22050, 1, 16, 2205, {2000});
    SoundSettings settings;
    settings.disableVoice = true;
    ASSERT_TRUE(CreateSoundManager(world, settings, QuietStartup()));
    // The file exists, so the empty queue comes from the setting alone. The handle is returned
    // even so.
    PlayHandle* queue = GetSoundManager()->QueueMessageFile(first.c_str(), false);
    ASSERT_NE(queue, nullptr);
    EXPECT_EQ(GetStreamFileCount(queue), 0);
}

TEST_F(CrewVoiceTest, StationServicesDoNothingWithoutAManager)
{
    const char* names[] = {"a.wav"};
    ServiceQueueVoiceFiles(kRoleHelm, names, 1);
    ServiceCrewVoice(kRoleHelm, 11, 45, 0);
    EXPECT_EQ(ServicePlaySoundEffect("x.wav", 1, 0, 0, nullptr, 0, 1), 0);
    // With no manager, handle 1 is turned away whether or not a station was ever given that
    // number.
    ServiceStopSound(1);
    ServiceStartSound(1);
    ServiceReleaseSound(1);
    ServiceSetSoundVolume(1, 3);
    ServiceSetSoundSpeed(1, 2.0);
    ServiceRestartSound(1);
    EXPECT_TRUE(world.posted.empty());
}

// Globals, because the end function is a plain function pointer and a lambda passed as one cannot
// capture.
int g_ends = 0;
intptr_t g_endData = 0;

TEST_F(CrewVoiceTest, StationServicesReachTheManagerAndOnlyTheirOwnHandles)
{
    const std::string effect = WriteConstantWave("crew_effect.wav", 22050, 1, 16, 2205, {2000});
    ASSERT_TRUE(CreateSoundManager(world, SoundSettings{}, QuietStartup()));
    SoundManager& sm = *GetSoundManager();
    // Called through the table's address, as a station would. The cast must name the function's
    // exact type, since the table carries a bare number.
    reinterpret_cast<DLLServiceCrewVoice>(SoundServiceAddress(DLLSERVICE_CREWVOICE))(kRoleHelm, 11, 45, 0);
    EXPECT_EQ(GetStreamFileCount(sm.VoiceChannel(kRoleHelm)), 5);
    ASSERT_EQ(world.posted.size(), 1u);
    const char* names[] = {"a.wav", "b.wav"};
    reinterpret_cast<DLLServiceSoundVoices>(SoundServiceAddress(DLLSERVICE_SOUND_VOICES))(kRoleRadio, names, 2);
    EXPECT_EQ(GetStreamFileCount(sm.VoiceChannel(kRoleRadio)), 2);

    // The counter outlives a test run, so it is cleared before the sound starts.
    g_ends = 0;
    // The negative data shows that a signed value reaches the end function unchanged, although the
    // library's own completion carries an unsigned key.
    const intptr_t h = ServicePlaySoundEffect(effect.c_str(), 1, 0, 0, [](intptr_t data) { ++g_ends, g_endData = data; }, -7, 1);
    ASSERT_NE(h, 0);
    ServiceSetSoundVolume(h, 40);
    EXPECT_EQ(GetSoundVolume(PlayHandleFromNumber(static_cast<uintptr_t>(h))), 40);
    ServiceSetSoundSpeed(h, 2.0);
    // Twice the wave's own 22050.
    EXPECT_EQ(GetSoundFrequency(PlayHandleFromNumber(static_cast<uintptr_t>(h))), 44100u);
    AdvanceSoundClock(1000);
    // Called once, with the data given at the start.
    EXPECT_EQ(g_ends, 1);
    EXPECT_EQ(g_endData, -7);
    ServiceReleaseSound(h);
    // After the release the number no longer leads to a handle.
    EXPECT_EQ(PlayHandleFromNumber(static_cast<uintptr_t>(h)), nullptr);
    // The manager's own channels are not the stations' to touch.
    const intptr_t voice = static_cast<intptr_t>(PlayHandleNumber(sm.VoiceChannel(kRoleHelm)));
    ServiceReleaseSound(voice);
    ServiceSetSoundVolume(voice, 3);
    EXPECT_EQ(PlayHandleFromNumber(static_cast<uintptr_t>(voice)), sm.VoiceChannel(kRoleHelm));
    EXPECT_NE(GetSoundVolume(sm.VoiceChannel(kRoleHelm)), 3);
}

TEST(SoundServices, TheTableCarriesEverySoundServiceAndNoOther)
{
    // 534 is left out: it lies inside the range of ids but has no sound service.
    const int32_t ids[] = {527, 528, 529, 530, 531, 532, 533, 535, 536};
    for (int32_t id : ids)
        EXPECT_NE(SoundServiceAddress(id), 0) << id;
    EXPECT_EQ(SoundServiceAddress(534), 0);
    // The ids just outside the range, on either side.
    EXPECT_EQ(SoundServiceAddress(526), 0);
    EXPECT_EQ(SoundServiceAddress(537), 0);
    // The loop above shows only that an address is there; these two check that it is the right
    // function.
    EXPECT_EQ(SoundServiceAddress(DLLSERVICE_CREWVOICE), reinterpret_cast<intptr_t>(&ServiceCrewVoice));
    EXPECT_EQ(SoundServiceAddress(DLLSERVICE_SOUND_RELEASE), reinterpret_cast<intptr_t>(&ServiceReleaseSound));
}

} // namespace
