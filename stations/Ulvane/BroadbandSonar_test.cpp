// The broadband sonar's model: which tracker the read-outs take, tracker review, the range and
// SNR read-outs, the sounds it plays and how often the automatic operator acts.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "stations/Ulvane/BroadbandSonar.h"
#include "stations/Ulvane/UlvaneFakes.h"

namespace {

// Drives BroadbandSonar with hand-filled sweeps and checks the records it builds, the cursor it
// leaves and the host calls it makes. SonarRig wires one spherical-array sweep and the fake sound
// services to a model, and WaaRig adds a range row and a contact manager. The fakes log each sound
// call in a global list in call order, so tests can check counts as well as sequence. Constructing
// a rig clears that shared state, so only one rig should be in use at a time.
struct SoundCall {
    std::string what;
    std::string name;
    intptr_t handle;
    int32_t a, b, c, d;
};
std::vector<SoundCall> g_sounds;
// Starts at 1 because the model reads a handle of 0 as no sound.
intptr_t g_nextSound = 1;

intptr_t FakePlay(const char* name, int32_t keep, int32_t stream, int32_t archive, SoundEndCallback end, intptr_t data, int32_t stream2)
{
    // The handle is logged before it is incremented below, so the entry carries the same number
    // that the model receives.
    g_sounds.push_back({"play", name, g_nextSound, keep, stream, archive, stream2});
    EXPECT_EQ(end, nullptr);
    EXPECT_EQ(data, 0);
    return g_nextSound++;
}
void FakeStop(intptr_t h) { g_sounds.push_back({"stop", "", h, 0, 0, 0, 0}); }
void FakeStart(intptr_t h) { g_sounds.push_back({"start", "", h, 0, 0, 0, 0}); }
void FakeRelease(intptr_t h) { g_sounds.push_back({"release", "", h, 0, 0, 0, 0}); }
void FakeVolume(intptr_t h, int32_t v) { g_sounds.push_back({"volume", "", h, v, 0, 0, 0}); }

// The name returned for whatever contact is asked about; null stands for a contact without a
// sound.
const char* g_soundName = nullptr;
const char* SoundNameOf(const SensorContact&) { return g_soundName; }

// The model keeps plain pointers to the own ship and the sweep beside it, so a rig must not be
// copied or moved.
struct SonarRig {
    UlvaneFakeOwnShip own;
    UlvaneFakeSweep sweep{20, 360};
    BroadbandSonar model;
    SonarRig()
    {
        g_sounds.clear();
        g_nextSound = 1;
        g_soundName = nullptr;
        own.StationWord152 = 1;
        own.StationWord156 = 2;
        model.own = &own;
        model.AddSweep(&sweep.reply, 30.0, 2);
        model.host.soundPlay = &FakePlay;
        model.host.soundStop = &FakeStop;
        model.host.soundStart = &FakeStart;
        model.host.soundRelease = &FakeRelease;
        model.host.soundVolume = &FakeVolume;
        model.host.soundNameOf = &SoundNameOf;
    }
    int32_t Count(const char* what) const
    {
        int32_t n = 0;
        // The comparison adds 1 for a match and 0 otherwise.
        for (const SoundCall& s : g_sounds)
            n += s.what == what;
        return n;
    }
};

// Valid only for records that point to text; the SNR and range records may point to a number
// instead.
const char* TextOf(const _Action& a) { return reinterpret_cast<const char*>(a.pointer); }

TEST(BroadbandReadouts, ATrackerCountsUpToThreeDegreesFromTheCursor)
{
    struct Case {
        double tracker;
        int32_t cursor;
        bool selected;
    };
    // The pairs around north check the fold: 358 against 1 is 3 degrees and is taken, while 2
    // against 358 is 4 and is not.
    const Case cases[] = {{100, 103, true}, {100.5, 104, false}, {100, 97, true}, {358, 1, true}, {2, 358, false}, {3.5, 0, false}};
    for (const Case& c : cases) {
        SonarRig rig;
        rig.sweep.AddTracker(4, 2, c.tracker, true);
        rig.sweep.Push(1, 10, 0, {});
        rig.model.SetCursor(c.cursor, false);
        std::vector<_Action> out;
        rig.model.BuildReadouts(out);
        ASSERT_EQ(out.size(), 4u);
        EXPECT_EQ(out[0].target, kTrackerReadOut);
        EXPECT_STREQ(TextOf(out[0]), c.selected ? "E" : "---") << c.tracker << " at " << c.cursor;
        EXPECT_STREQ(TextOf(out[1]), c.selected ? "E04" : "---") << c.tracker << " at " << c.cursor;
    }
}

TEST(BroadbandReadouts, AContactNumberOfAHundredOrMoreIsShownWhole)
{
    SonarRig rig;
    UlvaneFakeTracker& t = rig.sweep.AddTracker(1, 2, 50, true);
    t.TrackSlot = 'S';
    t.TrackNumber = 250;
    rig.model.SetCursor(50, false);
    std::vector<_Action> out;
    rig.model.BuildReadouts(out);
    EXPECT_STREQ(TextOf(out[1]), "S250");
    EXPECT_EQ(ContactDesignation('A', 123456), "A123456");
}

// The towed array shown is the one the own ship has in use: the streamed starboard array at mount
// 10 is shown from its own sweeps, a swap to another array moves the display, and with none in
// use the station keeps to mount 8.
TEST(BroadbandArrays, TheTowedArrayShownIsTheOneInUse)
{
    SonarRig rig;
    UlvaneFakeSweep port{20, 360}, starboard{20, 360};
    rig.model.AddSweep(&port.reply, 30.0, 8);
    rig.model.AddSweep(&starboard.reply, 30.0, 10);
    struct Case {
        const char* what;
        int32_t inUse, mount;
        const UlvaneFakeSweep* shown;
    } cases[] = {{"starboard streamed", 10, 10, &starboard}, {"port", 8, 8, &port}, {"none named", -1, 8, &port}};
    for (const Case& c : cases) {
        rig.own.TowedArrayMount = c.inUse;
        rig.model.SelectArray(0);
        EXPECT_EQ(rig.model.Mount(), c.mount) << c.what;
        // Addresses are compared, so the very sweep registered for that mount must come back, not
        // just one with equal contents.
        EXPECT_EQ(rig.model.FindSweep(30.0), &c.shown->reply) << c.what;
    }
    // The last case left the towed array shown on mount 8, so this is a real swap that the display
    // has to follow.
    rig.own.TowedArrayMount = 10;
    rig.model.FollowTowedArray();
    EXPECT_EQ(rig.model.Mount(), 10) << "the display follows a swap while the towed array is shown";
    // Selecting the spherical array changes the stored kind, after which a new towed array in use
    // must no longer move the display.
    rig.model.SelectArray(1);
    rig.own.TowedArrayMount = 8;
    rig.model.FollowTowedArray();
    EXPECT_EQ(rig.model.Mount(), 2) << "the spherical array stays shown";
}

TEST(BroadbandReadouts, TrackerReviewWrapsAndSkipsInactiveTrackers)
{
    SonarRig rig;
    rig.sweep.AddTracker(0, 2, 10, true);
    rig.sweep.AddTracker(1, 2, 20, false);  // inactive
    rig.sweep.AddTracker(2, 8, 30, true);   // another mount
    rig.sweep.AddTracker(3, 2, 40.7, true);
    rig.model.trackerIndex = 0;
    // From index 0 the review skips 1 (inactive) and 2 (another mount) and stops at 3, whose 40.7
    // is cut to 40. The next step wraps to index 0 at 10 degrees.
    const int32_t expected[] = {40, 10, 40, 10};
    for (int32_t bearing : expected) {
        ASSERT_TRUE(rig.model.ReviewTrackers());
        EXPECT_EQ(rig.model.CursorBearing(), bearing);
    }
    for (SensorTracker* t : rig.sweep.trackers)
        t->Held = 0;
    rig.model.SetCursor(77, false);
    EXPECT_FALSE(rig.model.ReviewTrackers());
    EXPECT_EQ(rig.model.CursorBearing(), 77) << "no active tracker leaves the cursor";
    std::vector<_Action> out;
    rig.model.BuildReadouts(out);
    EXPECT_STREQ(TextOf(out[0]), "---");
}

TEST(BroadbandReadouts, SnrIsZeroWithAFloorOfZero)
{
    struct Case {
        uint8_t floor, level;
        int32_t snr;
    };
    // The second case is (90 - 10) * 8 / 10 = 64 and the last is 5 * 8 / 20 = 2. A level of 15
    // under a floor of 20 would give -2 and is raised to 0.
    const Case cases[] = {{0, 90, 0}, {10, 90, 64}, {20, 15, 0}, {20, 25, 2}};
    for (const Case& c : cases) {
        SonarRig rig;
        rig.sweep.Push(1, c.floor, 0, {{45, c.level}});
        EXPECT_EQ(rig.model.SnrAt(45), c.snr) << int(c.floor) << " " << int(c.level);
    }
}

TEST(BroadbandReadouts, WaaRangeTakesTheFirstCellWithinTwoDegrees)
{
    SonarRig rig;
    // With both arrays at the origin a projected echo keeps its own bearing and range, so cell 89
    // is seen at 89 degrees and 4000.
    rig.own.positions[2] = SensorPosition{0, 0, 0, 0, 0};
    rig.own.positions[kWaaMount] = SensorPosition{0, 0, 0, 0, 0};
    EchoRow row;
    row.bins.assign(360, 0);
    row.ranges.assign(360, 0);
    row.ranges[88] = 3000;  // 2 degrees off: not taken
    row.ranges[89] = 4000;  // within: the first that counts
    row.ranges[91] = 5000;
    std::vector<EchoRow> rows{row};
    int32_t previous = 0, oldest = 0, size = 1;
    PingDisplayReply waa{rows.data(), &previous, &oldest, &size, nullptr, 0, nullptr, nullptr, nullptr, nullptr, 3};
    EXPECT_EQ(rig.model.WaaRange(90), 0) << "no range sweep";
    rig.model.waa = &waa;
    EXPECT_EQ(rig.model.WaaRange(90), 4000);
    EXPECT_EQ(rig.model.WaaRange(200), 0);
    rig.own.positions.erase(kWaaMount);
    EXPECT_EQ(rig.model.WaaRange(90), 0) << "no array position";
}

// A wide-aperture row that ranges 4000 m on 90 degrees, with both arrays at the origin.
struct WaaRig : SonarRig {
    std::vector<EchoRow> rows{1};
    int32_t previous = 0, oldest = 0, size = 1;
    PingDisplayReply waa{};
    UlvaneFakeContactManager manager;
    WaaRig()
    {
        own.positions[2] = SensorPosition{};
        own.positions[kWaaMount] = SensorPosition{};
        rows[0].bins.assign(360, 0);
        rows[0].ranges.assign(360, 0);
        rows[0].ranges[90] = 4000;
        // The reply points at the rig's own rows and indices, so it is filled once those exist and
        // is valid only while the rig stays in place.
        waa = PingDisplayReply{rows.data(), &previous, &oldest, &size, nullptr, 0, nullptr, nullptr, nullptr, nullptr, 3};
        model.waa = &waa;
        model.contacts = &manager;
        own.now = 42;
    }
};

TEST(BroadbandLocalisation, TheTrackerNearTheBearingIsFixedAtTheArraysRange)
{
    // Each refused case breaks one condition and keeps the others. In the last, the tracker is
    // found at 93, but the only echo is at 90, 3 degrees away, so WaaRange gives 0 and no fix is
    // made.
    const struct {
        const char* name;
        double trackerBearing, cursor;
        bool held, withWaa, withContacts;
        int32_t mount;
        bool fixed;
    } cases[] = {
        {"the cursor 3 degrees off", 90, 93, true, true, true, 2, true},
        {"the cursor 3.5 degrees off", 90, 93.5, true, true, true, 2, false},
        {"the tracker holds nothing", 90, 90, false, true, true, 2, false},
        {"another mount's tracker", 90, 90, true, true, true, 8, false},
        {"no range sweep", 90, 90, true, false, true, 2, false},
        {"no contact manager", 90, 90, true, true, false, 2, false},
        {"no range on the tracker's bearing", 93, 93, true, true, true, 2, false},
    };
    for (const auto& c : cases) {
        WaaRig rig;
        if (!c.withWaa)
            rig.model.waa = nullptr;
        if (!c.withContacts)
            rig.model.contacts = nullptr;
        UlvaneFakeTracker& t = rig.sweep.AddTracker(3, c.mount, c.trackerBearing, c.held);
        t.HeldContact = 917;
        EXPECT_EQ(rig.model.RapidLocalise(c.cursor), c.fixed) << c.name;
        ASSERT_EQ(rig.manager.fixes.size(), c.fixed ? 1u : 0u) << c.name;
        if (!c.fixed)
            continue;
        const UlvaneFakeContactManager::Fix& f = rig.manager.fixes[0];
        EXPECT_EQ(f.t, 42);
        EXPECT_EQ(f.mount, 2);
        EXPECT_EQ(f.key, 917) << "the platform the tracker holds";
        EXPECT_EQ(f.bearing, c.trackerBearing);
        EXPECT_EQ(f.range, 4000);
        // The address is checked, not the value: the model must hand over the tracker's own field,
        // not a copy.
        EXPECT_EQ(f.number, &t.TrackNumber) << "the contact's number comes back into the tracker";
        EXPECT_EQ(f.letter, &t.TrackSlot);
    }
}

TEST(BroadbandLocalisation, TheOperatorListensToEveryDetectionAndLocalisesTheKnownOnes)
{
    WaaRig rig;
    UlvaneFakeSettings crew;
    rig.model.config = &crew;
    rig.model.SetCursor(10, false);
    UlvaneFakeTracker& t = rig.sweep.AddTracker(3, 2, 90, true);
    t.HeldContact = 917;
    rig.sweep.Push(1, 10, 0, {{90, 60}});
    rig.sweep.contacts.present = true;
    SensorContact& d = rig.sweep.contacts.detection;
    d.ContactId = 917;
    // The fraction shows that the cursor is cut to a whole degree: 90.6 puts it on 90.
    d.Bearing = 90.6;
    d.HeldTime = 5;
    d.SignalLevel = 60;
    d.TrackSlot = 'S';
    d.TrackNumber = 4;
    // Not a contact yet: the operator puts the cursor on it.
    rig.model.RunOperator();
    EXPECT_EQ(rig.model.CursorBearing(), 90);
    EXPECT_TRUE(rig.manager.fixes.empty());
    // Once it is S04 the operator listens to it again and localises it.
    rig.manager.known.push_back({'S', 4});
    // The cursor is moved away again, so the check below can pass only if the second pass sets it.
    rig.model.SetCursor(10, false);
    // The first pass ran at 42, so 60 is past the ten-second limit. The list holds a single
    // detection, and the round wraps back to it.
    rig.own.now = 60;
    rig.model.RunOperator();
    EXPECT_EQ(rig.model.CursorBearing(), 90);
    ASSERT_EQ(rig.manager.fixes.size(), 1u);
    EXPECT_EQ(rig.manager.fixes[0].range, 4000);
}

TEST(BroadbandOperator, TakesOnlyHeldDetectionsOverTheFloorOrLongHeld)
{
    // The row's floor is 10. The third case sits on both limits, 60 seconds and level 10, and is
    // refused because both comparisons are strict.
    const struct {
        const char* name;
        int32_t id;
        double held;
        uint8_t level;
        bool taken;
    } cases[] = {
        {"held, over the floor", 5, 2, 30, true},
        {"held long, under the floor", 5, 61, 5, true},
        {"held briefly, at the floor", 5, 60, 10, false},
        {"lost by the sensor", 5, 0, 80, false},
        {"a both-sides mirror image", -5, 30, 80, false},
    };
    for (const auto& c : cases) {
        SonarRig rig;
        UlvaneFakeSettings crew;
        rig.model.config = &crew;
        // The start lies far from the detection at 123.9, so a cursor still on 300 shows that it
        // was refused.
        rig.model.SetCursor(300, false);
        rig.sweep.Push(1, 10, 0, {});
        rig.sweep.contacts.present = true;
        SensorContact& d = rig.sweep.contacts.detection;
        d.ContactId = c.id;
        d.Bearing = 123.9;
        d.HeldTime = c.held;
        d.SignalLevel = c.level;
        rig.own.now = 20;
        rig.model.RunOperator();
        EXPECT_EQ(rig.model.CursorBearing(), c.taken ? 123 : 300) << c.name;
    }
}

TEST(BroadbandSounds, TheBackgroundIsCreatedOnce)
{
    SonarRig rig;
    rig.sweep.Push(1, 12, 0, {});
    rig.model.UpdateSound();
    rig.model.UpdateSound();
    ASSERT_EQ(rig.Count("play"), 1);
    const SoundCall& play = g_sounds[0];
    EXPECT_EQ(play.name, "FX_BBbgnd.wav");
    EXPECT_EQ((std::vector<int32_t>{play.a, play.b, play.c, play.d}), (std::vector<int32_t>{1, 1, 0, 1}));
    EXPECT_EQ(g_sounds[1].what, "volume");
    // The second update creates nothing but starts the background again, hence two starts for one
    // play.
    EXPECT_EQ(rig.Count("start"), 2);
    rig.model.StopSounds();
    // No contact sound was created, so the background handle is the only one to release.
    EXPECT_EQ(rig.Count("release"), 1);
    // StopSounds cleared the handle, so an update with audio on would create the background again;
    // the unchanged count shows that the audio switch prevented it.
    rig.model.audioOn = false;
    rig.model.UpdateSound();
    EXPECT_EQ(rig.Count("play"), 1) << "audio off plays nothing";
}

TEST(BroadbandSounds, TheContactSoundChangesWithItsNameOnly)
{
    SonarRig rig;
    rig.sweep.Push(1, 10, 0, {{60, 40}});
    rig.sweep.contacts.present = true;
    rig.sweep.contacts.detection.Bearing = 60;
    rig.model.SetCursor(60, false);
    struct Step {
        const char* name;
        int32_t plays;    // contact sounds created so far
        int32_t releases; // contact sounds released so far
    };
    // The counts run on from step to step. A change of case keeps the sound, sub.wav releases one
    // and creates another, and null releases that. The last two names hold folder parts, so they
    // create nothing, and there is no sound left to release.
    const Step steps[] = {{"merchant.wav", 1, 0}, {"MERCHANT.WAV", 1, 0}, {"sub.wav", 2, 1}, {nullptr, 2, 2}, {"../up.wav", 2, 2},
                          {"dir/sub.wav", 2, 2}};
    for (const Step& s : steps) {
        g_soundName = s.name;
        rig.model.UpdateSound();
        int32_t plays = 0, releases = 0;
        for (const SoundCall& c : g_sounds) {
            plays += c.what == "play" && c.name != "FX_BBbgnd.wav";
            releases += c.what == "release";
        }
        EXPECT_EQ(plays, s.plays) << (s.name ? s.name : "none");
        EXPECT_EQ(releases, s.releases) << (s.name ? s.name : "none");
    }
    // The contact's volume is its level over the floor.
    g_soundName = "sub.wav";
    rig.model.UpdateSound();
    EXPECT_EQ(g_sounds.back().what, "start");
    // The last two calls belong to the contact sound, its volume and then its start; the volume is
    // level 40 less floor 10.
    EXPECT_EQ(g_sounds[g_sounds.size() - 2].a, 30);
}

TEST(BroadbandOperator, ActsAtMostEveryTenSecondsOfGameTime)
{
    SonarRig rig;
    UlvaneFakeSettings crew;
    rig.model.config = &crew;
    // Noise peaks in the picture everywhere else; only the two detections are contacts.
    std::vector<uint8_t> bins(360, 11);
    // These peaks of 25 stand over the floor of 10, so an operator that went by the picture would
    // stop at them.
    for (size_t i = 0; i < bins.size(); i += 4)
        bins[i] = 25;
    rig.sweep.PushBins(1, 10, 0, bins);
    for (auto [id, bearing] : {std::pair{7, 30.0}, std::pair{8, 200.0}}) {
        SensorContact d;
        d.ContactId = id;
        d.Bearing = bearing;
        d.HeldTime = 3;
        d.SignalLevel = 40;
        rig.sweep.contacts.others.push_back(d);
    }
    struct Step {
        double now;
        int32_t cursor;
    };
    // The cursor moves from detection to detection, never twice within 10 s.
    const Step steps[] = {{5, 30}, {9, 30}, {15, 30}, {15.1, 200}, {20, 200}, {25.2, 30}};
    for (const Step& s : steps) {
        rig.own.now = s.now;
        rig.model.RunOperator();
        EXPECT_EQ(rig.model.CursorBearing(), s.cursor) << s.now;
    }
    crew.on = false;
    // Far past the ten-second limit, so only the crew switch can be what keeps the cursor still.
    rig.own.now = 100;
    rig.model.RunOperator();
    EXPECT_EQ(rig.model.CursorBearing(), 30) << "crew off: nothing moves";
}

} // namespace
