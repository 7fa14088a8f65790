// Orlenta.so in the test host with the sample loadout: the start records, the tube panel, a launch
// reported to the host, the orders it registers and what it tells the borrowing stations at exit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

#include "stations/Orlenta/OrlentaElements.h"
#include "stations/firecontrol/FireControlTesting.h"
#include "stations/firecontrol/LayoutTesting.h"
#include "stations/testhost/StationTestHost.h"

namespace {

// Loads the built plug-in into a test host, answers its requests with fakes and checks the
// records, orders and voices that come back. OrlentaFixture is the core: Start sends the service
// and start commands, while a callback fills in the answer to a request or keeps the model pointer
// the station hands over. The cases then act through commands and ticks, as a host would, or
// directly on the model's tubes. What the station sends gathers in the TestServices singleton, so
// cases clear its list just before the step they measure. Time stands still until a case moves now
// on and calls Tick.
const std::string kOrlenta = std::string(VELMORA_BINARY_DIR) + "/lib/Orlenta.so";
// The size goes in one word, 550 in the high half and 800 in the low half: 550 * 65536 + 800 =
// 36045600.
constexpr intptr_t kOrlentaSize = (550 << 16) | 800;

// The station holds raw pointers to the fixture's clock, fakes and streams, and the callback
// captures this, so a fixture has to stay where it was built.
struct OrlentaFixture {
    double now = 0;
    FakeOwnShipForFireControl own;
    FakeSettingsForFireControl settings;
    MemorySaveStream loadout;
    // A saved mission's block: 14004 answers with it as a saved game's state.
    MemorySaveStream* savedGame = nullptr;
    // What 312 answers (null: no database).
    const GameDatabaseInterface* database = nullptr;
    // Declared after the fakes it is given pointers to. Members go in reverse order, so the
    // station is destroyed while those are still alive.
    TestStation station;
    // Null until the station registers its model during Start. The cases assert on it before use,
    // which also stops them when the plug-in did not load.
    WeaponPlatform* platform = nullptr;

    OrlentaFixture()
    {
        // The services are shared by all cases in the process. A case that sets something in them,
        // such as loadStream, has to do so after its fixture is constructed, or this reset comes
        // later and undoes the preparation.
        TestServices::Get().Reset();
        own.GameTimeRef = &now;
        own.Depth = 60;
        own.Speed = 3;
        loadout.Bytes() = SampleLoadoutStream();
    }
    // The plug-in stays loaded between the cases of a suite: each case ends the station.
    ~OrlentaFixture()
    {
        // Without a handle the plug-in was not loaded and there is nothing to end.
        if (station.handle)
            station.Command(DLLCMD_EXIT, 0, 0);
    }
    // Returns the result of the start command, whose records the first case checks. A failed load
    // is reported as a test failure and gives an empty result, leaving platform null.
    TestStation::Result Start()
    {
        std::string error;
        if (!station.Load(kOrlenta, &error)) {
            ADD_FAILURE() << error;
            return {};
        }
        // Set before the first command, because the station asks its questions while a command is
        // running and reads the answer from the same record. Objects are cast to their interface
        // before they become integers: the receiver casts the number straight back to the
        // interface, so the address must already be that of the interface part.
        station.onRecord = [this](TestStation&, _Action& r, int32_t) {
            if (r.code == 13734)
                r.data = reinterpret_cast<intptr_t>(static_cast<OwnShipInterface*>(&own));
            else if (r.code == 250)
                r.data = reinterpret_cast<intptr_t>(static_cast<GameSettingsInterface*>(&settings));
            else if (r.code == 14004) {
                // The value tells the station what the stream is: 1 for a saved game's state, 0
                // for the mission's plain loadout.
                r.value = savedGame ? 1 : 0;
                r.data = reinterpret_cast<intptr_t>(static_cast<SaveStreamInterface*>(savedGame ? savedGame : &loadout));
            }
            else if (r.code == 14000)
                platform = reinterpret_cast<WeaponPlatform*>(r.data);
            else if (r.code == 312)
                r.data = reinterpret_cast<intptr_t>(database);
        };
        // The services come first, so that the station has them when the start event makes it
        // register and ask.
        station.Command(DLLCMD_GETSERVICES, 0, 0);
        return station.Command(DLLCMD_STARTEVENT, 0, kOrlentaSize);
    }
    // The 513 records the station sent with that code, in order.
    static std::vector<_Action> SentWith(int32_t code)
    {
        // The records are copied, but their data still points into the station's memory. A pointer
        // taken from one is good only as long as the station leaves that memory alone.
        std::vector<_Action> out;
        for (const TestServices::Sent& s : TestServices::Get().sent)
            if (s.first.code == code)
                out.push_back(s.first);
        return out;
    }
};

// The plug-in's element table as the host reads it.
std::vector<WidgetDefinition> ElementTable(TestStation& station)
{
    // The copy is shallow: texts, tip lists and member ids stay in the plug-in, so it must remain
    // loaded while the result is used. No export, a null table or a count of 0 gives an empty
    // vector, which the callers' counts catch.
    WidgetDefinition* defs = nullptr;
    const int32_t n = station.getElements ? station.getElements(&defs) : 0;
    return defs && n > 0 ? std::vector<WidgetDefinition>(defs, defs + n) : std::vector<WidgetDefinition>{};
}

// The sample submarine's per-submarine texts: `ID "TEXT"` lines of the catalog's source table.
std::map<int32_t, std::string> SampleSubmarineTexts()
{
    // A file that can't be opened gives an empty map rather than an error; the caller asserts that
    // there are texts.
    std::map<int32_t, std::string> texts;
    std::ifstream in(VELMORA_SOURCE_DIR "/content/interface/SSX9/subtext.txt");
    std::string line;
    while (std::getline(in, line)) {
        char* end = nullptr;
        const long id = std::strtol(line.c_str(), &end, 10);
        const size_t open = line.find('"'), close = line.rfind('"');
        // A line counts if a number was read at its start and it has two different quotes. For 12
        // "AB" the quotes are at 3 and 6, so the text is the 6 - 3 - 1 = 2 characters from
        // position 4. Searching for the last quote from the right keeps quotes inside the text,
        // and an empty text is stored as empty.
        if (end != line.c_str() && open != std::string::npos && close > open)
            texts[static_cast<int32_t>(id)] = line.substr(open + 1, close - open - 1);
    }
    return texts;
}

// Compares code and target of each start record as one list, so an extra record, a lost one or two
// in swapped places all fail. The values and data in the records are not compared.
TEST(Orlenta, StartRegistersTheModelAndAsksForWhatItNeedsInOrder)
{
    OrlentaFixture f;
    const TestStation::Result start = f.Start();
    std::vector<std::pair<int32_t, int32_t>> codes;
    for (const _Action& a : start.records)
        codes.emplace_back(a.code, a.target);
    // The first pair names the tube panel's group, the later ones the acoustics button (14180),
    // the radio group (81) and the contact list (14198), so a change of ids in the element table
    // shows up here.
    const std::vector<std::pair<int32_t, int32_t>> expected = {
        {120, 14202}, {14000, 0}, {15631, 6}, {14004, 0}, {312, 0},   {13734, 0},   {15625, 0},   {250, 0},   {251, 0},
        {15624, 0},   {190, -1},  {230, 14180}, {140, 81}, {140, 14198}, {140, 14198}, {140, 14198}, {200, 0},
    };
    EXPECT_EQ(codes, expected);
    ASSERT_NE(f.platform, nullptr);
    EXPECT_EQ(f.platform->GetStationCount(), 18); // the weapon state came with the 14004 answer
}

// Gives one of the fourteen tubes a target and reads the lamp records that showing the station
// produces. One lit and thirteen dark also proves that each tube got a single record.
TEST(Orlenta, TubeButtonsLightOnlyForADesignatedTube)
{
    OrlentaFixture f;
    f.Start();
    ASSERT_NE(f.platform, nullptr);
    f.platform->GetStation(2)->AssignTargetById("Target", 1, 3);
    // Drops what the start sent, so that the lamps counted are those of this activation.
    TestServices::Get().sent.clear();
    f.station.Command(DLLCMD_LOADMEMOBJECTS, 0, 0);
    std::vector<int32_t> lit, dark;
    // Tube buttons have the ids 14103 to 14116; taking off 14103 gives the tube index, so station
    // 2 appears as 14105 and is stored as 2.
    for (const TestServices::Sent& s : TestServices::Get().sent)
        if (s.first.code == 140 && s.first.operation == 2 && s.first.target >= 14103 && s.first.target <= 14116)
            (s.first.value ? lit : dark).push_back(s.first.target - 14103);
    EXPECT_EQ(lit, std::vector<int32_t>{2});
    EXPECT_EQ(dark.size(), 13u);
}

// Follows one tube from the flood order to the launch record with nothing but ticks in between,
// and checks how long that takes.
TEST(Orlenta, AnOrderedTubeFloodsOpensAndReportsItsLaunch)
{
    OrlentaFixture f;
    f.Start();
    ASSERT_NE(f.platform, nullptr);
    f.platform->GetStation(0)->AssignTargetById("Target", 1, 3);
    Tube* tube = f.platform->GetTube(0);
    ASSERT_NE(tube, nullptr);
    ASSERT_TRUE(tube->Flood(FloodingStatusAutoFlooding, f.now));
    TestServices::Get().sent.clear();
    // The loop ends at the first launch record, so now holds the time of the launch. The limit of
    // 200 ticks is 50 seconds, well past the expected 15, and keeps a tube that never fires from
    // hanging the test.
    for (int32_t i = 0; i < 200 && OrlentaFixture::SentWith(15621).empty(); ++i) {
        f.now += 0.25;
        f.station.Tick();
    }
    const std::vector<_Action> launches = OrlentaFixture::SentWith(15621);
    ASSERT_EQ(launches.size(), 1u);
    // The target packs the tube kind and the tube number: (1 << 16) | 1 = 65537.
    EXPECT_EQ(launches[0].target, (1 << 16) | 1); // external tube number 1
    EXPECT_EQ(launches[0].value, 900);
    // Masked to one bit, because the other condition flags may differ without making the launch
    // wrong.
    EXPECT_EQ(launches[0].count & 1, 1);           // condition flags: bit 0 always
    // 5 + 2 + 5 + 3 = 15 seconds, or 60 ticks. The tolerance of 1.5 leaves room for the steps that
    // can start only on a tick.
    EXPECT_NEAR(f.now, 15, 1.5);                   // flood 5, equalize 2, open 5, launch 3
}

// Ends the station by hand to get at the records of the exit command. Three stations have to be
// told, in this order, and each record carries 9090 as the one that is leaving.
TEST(Orlenta, ExitTellsEveryBorrowingStationThatTheModelGoes)
{
    OrlentaFixture f;
    f.Start();
    const TestStation::Result exit = f.station.Command(DLLCMD_EXIT, 0, 0);
    std::vector<intptr_t> told;
    for (const _Action& a : exit.records)
        if (a.code == 410 && a.target == 170 && a.data == 9090)
            told.push_back(a.value);
    EXPECT_EQ(told, (std::vector<intptr_t>{9100, 9190, 9180}));
}

// The container resets its panels mid-mission (message 15629): the tubes stand still until the
// station is shown again, then its one update timer runs on.
TEST(Orlenta, TheUpdateTimerComesBackAfterTheContainersReset)
{
    OrlentaFixture f;
    f.Start();
    ASSERT_NE(f.platform, nullptr);
    // Lists the ids of the timers now running, so one comparison checks both that it is the right
    // timer and that there is no second one.
    auto running = [&f] {
        std::vector<int32_t> ids;
        for (const auto& [handle, timer] : f.station.timers)
            ids.push_back(timer->id);
        return ids;
    };
    EXPECT_EQ(running(), std::vector<int32_t>{840});
    f.station.Command(DLLCMD_MESSAGE, HostMessageCommand(15629), 0);
    EXPECT_TRUE(running().empty());
    Tube* tube = f.platform->GetTube(0);
    ASSERT_NE(tube, nullptr);
    f.platform->GetStation(0)->AssignTargetById("Target", 1, 3);
    ASSERT_TRUE(tube->Flood(FloodingStatusAutoFlooding, f.now));
    TestServices::Get().sent.clear();
    // 80 ticks are 20 seconds, longer than the 15 a launch takes from the flood order, so silence
    // here means that the tube really stood still.
    for (int32_t i = 0; i < 80; ++i) {
        f.now += 0.25;
        f.station.Tick();
    }
    EXPECT_TRUE(OrlentaFixture::SentWith(15621).empty()) << "no timer, no launch";
    // Shown twice in a row: the second activation must find the timer running and not add another,
    // which would move the tubes twice per tick.
    for (int activation = 0; activation < 2; ++activation) {
        f.station.Command(DLLCMD_LOADMEMOBJECTS, 0, 0);
        EXPECT_EQ(running(), std::vector<int32_t>{840}) << "one timer, however often shown";
    }
    // The flood order given before the pause is still in force, so the tube goes on to its launch
    // without a new one.
    for (int32_t i = 0; i < 200 && OrlentaFixture::SentWith(15621).empty(); ++i) {
        f.now += 0.25;
        f.station.Tick();
    }
    EXPECT_EQ(OrlentaFixture::SentWith(15621).size(), 1u);
}

// The messages are the ids of the three station buttons. The two of other stations each bring one
// record of code 401, while the display's own, 9090, brings none.
TEST(Orlenta, ReturnsOnlyForTheOtherStationButtons)
{
    OrlentaFixture f;
    f.Start();
    for (const auto& [id, records] : {std::pair{9100, 1}, std::pair{9180, 1}, std::pair{9090, 0}}) {
        const TestStation::Result r = f.station.Command(DLLCMD_MESSAGE, id, 0);
        // An assertion, not an expectation, because the next check reads the first record and must
        // not do so when there is none.
        ASSERT_EQ(r.count, records) << id;
        if (records) {
            EXPECT_EQ(r.records[0].code, 401);
        }
    }
}

TEST(Orlenta, TheCrewsAutomaticPresetsRunOnEveryFourthTick)
{
    OrlentaFixture f;
    // Set before Start, so that the station finds the crew switched on from its first look at the
    // settings.
    f.settings.crew = true;
    f.Start();
    ASSERT_NE(f.platform, nullptr);
    // The phase of the four ticks carries over from earlier cases: look for the spacing.
    std::vector<int32_t> presetTicks;
    double last = f.platform->GetLastPresetTime();
    // Twelve ticks are three full periods of four, so exactly three hits fall inside whatever the
    // phase at the start is.
    for (int32_t tick = 0; tick < 12; ++tick) {
        f.now += 0.25;
        f.station.Tick();
        // The model has no counter to read, so a run is recognised by its changed time. That works
        // because now moves on before each tick and no two runs share a time.
        if (f.platform->GetLastPresetTime() != last)
            presetTicks.push_back(tick);
        last = f.platform->GetLastPresetTime();
    }
    ASSERT_EQ(presetTicks.size(), 3u);
    EXPECT_EQ(presetTicks[1] - presetTicks[0], 4);
    EXPECT_EQ(presetTicks[2] - presetTicks[1], 4);
}

// A saved mission's crew presets at the ticks the mission that was never saved did: the tick's
// phase travels in the block, after the held-off list. The host answers 14004 with the mission's
// loadout, as the game's does: the tubes come back from the rest of the station's own block.
TEST(Orlenta, TheCrewsPresetsGoOnAtTheirTicksAfterALoad)
{
    // Counts from 0 at the call, over two periods of four, so two missions can be compared from
    // the moment each one continues.
    auto presetTicks = [](OrlentaFixture& f) {
        std::vector<int32_t> ticks;
        double last = f.platform->GetLastPresetTime();
        for (int32_t tick = 0; tick < 8; ++tick) {
            f.now += 0.25;
            f.station.Tick();
            if (f.platform->GetLastPresetTime() != last)
                ticks.push_back(tick);
            last = f.platform->GetLastPresetTime();
        }
        return ticks;
    };
    std::vector<uint8_t> saved;
    std::vector<int32_t> uninterrupted;
    {
        OrlentaFixture f;
        f.settings.crew = true;
        f.Start();
        ASSERT_NE(f.platform, nullptr);
        // An id that the sample loadout is not asked for: finding it again after the load shows
        // that the tube came from the saved block.
        f.platform->GetTube(1)->SetWeaponId(6002);
        // Two ticks move the phase off its starting point. Without them a load that lost the phase
        // would give the same ticks and the test could not tell.
        for (int32_t i = 0; i < 2; ++i) {
            f.now += 0.25;
            f.station.Tick();
        }
        MemorySaveStream stream;
        StationSaveRecord record{&stream, kStationSaveMarker};
        f.station.Command(DLLCMD_MESSAGE, HostMessageCommand(kHostMessageSave), reinterpret_cast<intptr_t>(&record));
        // The bytes are copied out, as the stream ends with this block. The save comes before the
        // ticks that are recorded, so both missions go on from the same point.
        saved = stream.Bytes();
        uninterrupted = presetTicks(f);
    }
    // Two ticks went by before the save, so the next runs come at 2 and 6. A load that began again
    // with the first mission's starting phase would give 0 and 4.
    EXPECT_EQ(uninterrupted, (std::vector<int32_t>{2, 6}));
    OrlentaFixture f;
    f.settings.crew = true;
    MemorySaveStream stream;
    stream.Bytes() = saved;
    // Set after the fixture's constructor has reset the services, and taken back once Start has
    // read it, so the shared services do not keep a pointer to a local stream.
    TestServices::Get().loadStream = &stream;
    f.Start();
    TestServices::Get().loadStream = nullptr;
    ASSERT_NE(f.platform, nullptr);
    EXPECT_EQ(f.platform->GetTube(1)->GetWeaponId(), 6002);
    EXPECT_EQ(presetTicks(f), uninterrupted);
}

// Each arrow key is tried twice, first with no weapon on a wire, when it must send nothing, then
// with one out.
TEST(Orlenta, ArrowKeysSteerTheWireOnlyWithAWireGuidedWeaponOut)
{
    OrlentaFixture f;
    f.Start();
    ASSERT_NE(f.platform, nullptr);
    struct KeyCase {
        int32_t key, code, kind, value;
    };
    // The Windows key codes for right, left, up and down. Right and left share order kind 1 and up
    // and down kind 2; the sign of the step of 5 tells the two directions apart, and each key has
    // a code of its own.
    const KeyCase kKeys[] = {{0x27, 14010, 1, 5}, {0x25, 14009, 1, -5}, {0x26, 14011, 2, 5}, {0x28, 14012, 2, -5}};
    // The order record lives in the station until the next order: read it at once.
    auto press = [&f](const KeyCase& k, bool wire) {
        TestServices::Get().sent.clear();
        f.station.Command(DLLCMD_KEYDOWN, k.key, 0);
        const std::vector<_Action> sent = OrlentaFixture::SentWith(k.code);
        // The return leaves the lambda, not the test, and so does a failed assertion in it: the
        // remaining keys are still tried.
        if (!wire) {
            EXPECT_TRUE(sent.empty()) << "no wire: " << k.code;
            return;
        }
        ASSERT_EQ(sent.size(), 1u) << k.code;
        EXPECT_EQ(sent[0].value, 4001) << k.code;
        const auto* order = reinterpret_cast<const WeaponPresetRecord*>(sent[0].data);
        ASSERT_NE(order, nullptr);
        EXPECT_EQ(order->kind, k.kind) << k.code;
        EXPECT_EQ(order->value, k.value) << k.code;
    };
    for (const KeyCase& k : kKeys)
        press(k, false);
    // A weapon out on the wire from tube 1.
    Tube* tube = f.platform->GetTube(0);
    ASSERT_NE(tube, nullptr);
    // Three things make up a wire in use: the tube has a launched weapon's id, its wire state is
    // 1, and the platform has that station chosen as the wire station.
    tube->SetWeaponId(4001);
    tube->SetWireState(1);
    f.platform->SetWireStation(0);
    for (const KeyCase& k : kKeys)
        press(k, true);
    TestServices::Get().sent.clear();
    f.station.Command(DLLCMD_KEYDOWN, 0x41, 0); // not an arrow
    for (const KeyCase& k : kKeys)
        EXPECT_TRUE(OrlentaFixture::SentWith(k.code).empty());
}

// Runs a table of wire orders followed by a way for the wire to end. The enable order must go out
// when the last wire order left the seeker held off and the weapon itself runs on; a weapon that
// has hit, was removed or ran out of fuel gets none.
TEST(Orlenta, ASeekerHeldOffOverTheWireComesOnWhenTheWireIsLostWithTheWeaponRunning)
{
    OrlentaFixture f;
    f.Start();
    ASSERT_NE(f.platform, nullptr);
    enum End { kMuzzleShut, kTubeDisabled, kHit, kRemoved, kOutOfFuel };
    struct Case {
        const char* name;
        std::vector<int32_t> buttons; // wire orders pressed before the end, in order
        End end;
        bool enables;
    };
    // The order of the buttons matters: held off and then enabled needs nothing more, while
    // enabled and then held off does.
    const Case kCases[] = {
        {"held off, muzzle shut", {kOrlentaPreEnable}, kMuzzleShut, true},
        {"held off, tube disabled", {kOrlentaPreEnable}, kTubeDisabled, true},
        {"never held off", {}, kMuzzleShut, false},
        {"held off, then enabled", {kOrlentaPreEnable, kOrlentaEnable}, kMuzzleShut, false},
        {"enabled, then held off", {kOrlentaEnable, kOrlentaPreEnable}, kMuzzleShut, true},
        {"held off, has hit", {kOrlentaPreEnable}, kHit, false},
        {"held off, shut down", {kOrlentaPreEnable, kOrlentaShutdown}, kRemoved, false},
        {"held off, out of fuel", {kOrlentaPreEnable}, kOutOfFuel, false},
    };
    int32_t weapon = 5000;
    for (const Case& c : kCases) {
        // Each case gets a new weapon id, 5001 upwards, so a seeker still noted as held off from
        // one case can't be taken for the next one's.
        ++weapon;
        Tube* tube = f.platform->GetTube(0);
        ASSERT_NE(tube, nullptr);
        // The case before may have left the tube disabled, and all cases share tube 0.
        tube->SetDisabled(false);
        tube->SetWeaponId(weapon);
        tube->SetWireState(1);
        f.platform->SetWireStation(0);
        for (int32_t button : c.buttons)
            f.station.Command(DLLCMD_MESSAGE, button, 0);
        // Cleared after the buttons, because their own orders must not be counted as the one the
        // end of the wire brings.
        TestServices::Get().sent.clear();
        // The first two ends act on the tube and leave the weapon running. The other three tell
        // the station that the weapon has ended, with its id and the reason packed in one word.
        switch (c.end) {
        case kMuzzleShut: tube->Reset(2); break;
        case kTubeDisabled: tube->SetDisabled(true); break;
        case kHit: f.station.Command(DLLCMD_MESSAGE, HostMessageCommand(15623), WeaponEndedWord(weapon, 12)); break;
        case kRemoved: f.station.Command(DLLCMD_MESSAGE, HostMessageCommand(15623), WeaponEndedWord(weapon, 15)); break;
        case kOutOfFuel: f.station.Command(DLLCMD_MESSAGE, HostMessageCommand(15623), WeaponEndedWord(weapon, 11)); break;
        }
        EXPECT_EQ(tube->GetWeaponId(), 0) << c.name; // the end reached the tube
        const std::vector<_Action> enables = OrlentaFixture::SentWith(14014);
        if (!c.enables) {
            EXPECT_TRUE(enables.empty()) << c.name;
            continue;
        }
        ASSERT_EQ(enables.size(), 1u) << c.name;
        EXPECT_EQ(enables[0].value, weapon) << c.name;
        const auto* order = reinterpret_cast<const WeaponPresetRecord*>(enables[0].data);
        ASSERT_NE(order, nullptr);
        EXPECT_EQ(order->kind, 4) << c.name;
        EXPECT_EQ(order->value, 0) << c.name;
    }
    // The wire of a later weapon from the same tube is its own.
    Tube* tube = f.platform->GetTube(0);
    // The last case held its weapon off and ended without an enable order. Resetting the tube with
    // a new weapon shows that nothing of that is carried over to the new id.
    tube->SetDisabled(false);
    tube->SetWeaponId(++weapon);
    tube->SetWireState(1);
    TestServices::Get().sent.clear();
    tube->Reset(2);
    EXPECT_TRUE(OrlentaFixture::SentWith(14014).empty());
}

// Fires the same tube with two loadouts and closes its door while the weapon is running. Both
// tubes must be reset, but a shutdown order goes to the weapon of category 7 alone.
TEST(Orlenta, ClosingTheDoorOnARunningWireOnlyWeaponShutsItDown)
{
    struct Case {
        const char* name;
        int16_t weapon;
        int32_t category;
        bool shutdown;
    };
    const Case kCases[] = {
        {"the weapon that runs only on its wire", 1585, 7, true},
        {"a heavy torpedo runs on", 900, 2, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        OrlentaFixture f;
        // Replaces the loadout from the constructor before Start, since the station reads the
        // stream while it starts.
        f.loadout.Bytes() = SampleLoadoutStream(c.weapon, c.category);
        f.Start();
        ASSERT_NE(f.platform, nullptr);
        f.platform->GetStation(0)->AssignTargetById("Target", 1, 3);
        Tube* tube = f.platform->GetTube(0);
        ASSERT_NE(tube, nullptr);
        // Makes sure that the changed loadout arrived; otherwise both cases would run with the
        // same weapon and the result would mean little.
        ASSERT_EQ(tube->GetLoadedWeaponId(), c.weapon);
        ASSERT_TRUE(tube->Flood(FloodingStatusAutoFlooding, f.now));
        for (int32_t i = 0; i < 200 && OrlentaFixture::SentWith(15621).empty(); ++i) {
            f.now += 0.25;
            f.station.Tick();
        }
        ASSERT_EQ(OrlentaFixture::SentWith(15621).size(), 1u);
        ASSERT_EQ(tube->GetFiringStatus(), FiringStatusActive);
        // The shutdown order has to name the weapon by this id, not by its type, which is why the
        // check below expects 7001 and not 1585.
        tube->SetWeaponId(7001); // the host's answer: the weapon's id
        TestServices::Get().sent.clear();
        ASSERT_TRUE(tube->Muzzle(MuzzlingStatusClosing, f.now));
        // Closing needs ticks too. Eight of them give it up to 2 seconds, and the loop stops early
        // once the reset has cleared the weapon id.
        for (int32_t i = 0; i < 8 && tube->GetWeaponId() != 0; ++i) {
            f.now += 0.25;
            f.station.Tick();
        }
        EXPECT_EQ(tube->GetFiringStatus(), FiringStatusNone) << "the closing door reset the tube";
        const std::vector<_Action> shutdowns = OrlentaFixture::SentWith(14015);
        if (!c.shutdown) {
            EXPECT_TRUE(shutdowns.empty());
            continue;
        }
        ASSERT_EQ(shutdowns.size(), 1u);
        EXPECT_EQ(shutdowns[0].value, 7001);
        const auto* order = reinterpret_cast<const WeaponPresetRecord*>(shutdowns[0].data);
        ASSERT_NE(order, nullptr);
        EXPECT_EQ(order->kind, 5);
        EXPECT_EQ(order->value, 0);
    }
}

// The game answers a launch with the new weapon's id: a weapon that runs only on its wire gets
// its shutdown order right after its launch; a heavy torpedo, or a launch that made no weapon,
// gets none. The tube keeps the id it was answered.
TEST(Orlenta, AWireOnlyWeaponsLaunchIsFollowedByItsShutdownOrder)
{
    struct Case {
        const char* name;
        int16_t weapon;
        int32_t category;
        int32_t answer; // the id the game hands out, 0: none
        bool shutdown;
    };
    const Case kCases[] = {
        {"the weapon that runs only on its wire", 1585, 7, 7001, true},
        {"a heavy torpedo runs on", 900, 2, 7001, false},
        {"no weapon came of the launch", 1585, 7, 0, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        OrlentaFixture f;
        f.loadout.Bytes() = SampleLoadoutStream(c.weapon, c.category);
        f.Start();
        ASSERT_NE(f.platform, nullptr);
        // Has to be in place before the launch, since the answer is taken at the moment the launch
        // is reported.
        TestServices::Get().nextWeaponId = c.answer;
        f.platform->GetStation(0)->AssignTargetById("Target", 1, 3);
        Tube* tube = f.platform->GetTube(0);
        ASSERT_NE(tube, nullptr);
        ASSERT_TRUE(tube->Flood(FloodingStatusAutoFlooding, f.now));
        TestServices::Get().sent.clear();
        for (int32_t i = 0; i < 200 && OrlentaFixture::SentWith(15621).empty(); ++i) {
            f.now += 0.25;
            f.station.Tick();
        }
        // Launch and shutdown go into one list in the order they were sent. Counting them
        // separately would not show that the shutdown follows the launch.
        std::vector<int32_t> codes;
        for (const TestServices::Sent& s : TestServices::Get().sent)
            if (s.first.code == 15621 || s.first.code == 14015)
                codes.push_back(s.first.code);
        EXPECT_EQ(tube->GetWeaponId(), c.answer);
        if (!c.shutdown) {
            EXPECT_EQ(codes, std::vector<int32_t>{15621});
            continue;
        }
        ASSERT_EQ(codes, (std::vector<int32_t>{15621, 14015}));
        // Copied out of the vector, which is a temporary and gone after this line.
        const _Action shutdown = OrlentaFixture::SentWith(14015)[0];
        EXPECT_EQ(shutdown.value, 7001);
        const auto* order = reinterpret_cast<const WeaponPresetRecord*>(shutdown.data);
        ASSERT_NE(order, nullptr);
        EXPECT_EQ(order->kind, 5);
        EXPECT_EQ(order->value, 0);
    }
}

// Saves a mission with two wires out, checks the end of the block byte by byte, then loads it
// whole, cut short and damaged. The tubes have to come back in all three; the held-off seeker
// comes back just from the whole block.
TEST(Orlenta, SeekersHeldOffOverTheWireStayHeldOffInASavedMission)
{
    // Two weapons out of two tubes, the first one's seeker held off over its wire.
    std::vector<uint8_t> saved;
    {
        OrlentaFixture f;
        f.Start();
        ASSERT_NE(f.platform, nullptr);
        for (int32_t i : {0, 1}) {
            Tube* tube = f.platform->GetTube(i);
            ASSERT_NE(tube, nullptr);
            tube->SetWeaponId(6001 + i);
            tube->SetWireState(1);
        }
        // The button acts on the chosen wire station, so weapon 6001 in tube 0 is held off and
        // 6002 in tube 1 is not.
        f.platform->SetWireStation(0);
        f.station.Command(DLLCMD_MESSAGE, kOrlentaPreEnable, 0);
        MemorySaveStream stream;
        StationSaveRecord record{&stream, kStationSaveMarker};
        f.station.Command(DLLCMD_MESSAGE, HostMessageCommand(kHostMessageSave), reinterpret_cast<intptr_t>(&record));
        saved = stream.Bytes();
    }
    // The block is the model's state (its own golden file holds it), the display's two switches,
    // the held-off list (one weapon, 6001) and the crew's tick (none yet).
    const std::vector<uint8_t> tail = {0, 0, 1, 0x71, 0x17, 0, 0, 0};
    // Stops the case before the subtraction of 8 below could reach in front of the block.
    ASSERT_GT(saved.size(), tail.size());
    EXPECT_EQ(std::vector<uint8_t>(saved.end() - 8, saved.end()), tail);

    // The held-off list is the 5 bytes before the tick: a block from before it was kept, or one
    // whose list is damaged, brings nothing back held off.
    std::vector<uint8_t> damaged = saved;
    // Counted from the end, the tick is byte 1, the id bytes 2 to 5 and the count byte 6.
    damaged[damaged.size() - 6] = 200; // a count past the limit
    struct Case {
        const char* name;
        std::vector<uint8_t> block;
        bool heldOff;
    };
    // Cutting 6 bytes takes off the count, the id and the tick, and leaves a block that ends with
    // the two switches.
    const Case kCases[] = {
        {"the whole block", saved, true},
        {"a block without the list", std::vector<uint8_t>(saved.begin(), saved.end() - 6), false},
        {"a damaged list", damaged, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        OrlentaFixture f;
        MemorySaveStream stream;
        stream.Bytes() = c.block;
        // Here the 14004 answer is the saved block as well, unlike the crew's tick case, where the
        // host goes on answering with the loadout.
        f.savedGame = &stream;
        TestServices::Get().loadStream = &stream;
        f.Start();
        TestServices::Get().loadStream = nullptr;
        ASSERT_NE(f.platform, nullptr);
        ASSERT_EQ(f.platform->GetTube(0)->GetWeaponId(), 6001) << "the tubes came back";
        TestServices::Get().sent.clear();
        // Both tubes lose their wire, the one that was not held off first, so the single order
        // expected must name 6001 and not merely be the first to come.
        f.platform->GetTube(1)->Reset(2);
        f.platform->GetTube(0)->Reset(2);
        const std::vector<_Action> enables = OrlentaFixture::SentWith(14014);
        if (!c.heldOff) {
            EXPECT_TRUE(enables.empty());
            continue;
        }
        ASSERT_EQ(enables.size(), 1u) << "only the held-off seeker comes on";
        EXPECT_EQ(enables[0].value, 6001);
    }
}

// The inventory station started before the target display registered its model: each of its
// activations asks the host again, until a start is answered with the model; then it shows a row
// per weapon type without asking.
TEST(Orlenta, TheInventoryAsksForTheModelAtEachActivationUntilItHasOne)
{
    // The database is the answer to 312; it is set before Start because the station asks during
    // its start.
    OrlentaFixture f;
    const WeaponNumbersDatabase database;
    f.database = &database;
    f.Start();
    ASSERT_NE(f.platform, nullptr);
    // A second plug-in beside the first. It is declared after the fixture and so goes first, while
    // the model it borrows still exists.
    TestStation stowrel;
    std::string error;
    ASSERT_TRUE(stowrel.Load(std::string(VELMORA_BINARY_DIR) + "/lib/Stowrel.so", &error)) << error;
    WeaponPlatform* answer = nullptr;
    // The answer is captured by reference: while it is null the station gets no model, and a later
    // assignment takes effect without a new callback.
    stowrel.onRecord = [&answer](TestStation&, _Action& r, int32_t) {
        if (r.code == 14001)
            r.data = reinterpret_cast<intptr_t>(answer);
    };
    stowrel.Command(DLLCMD_GETSERVICES, 0, 0);
    stowrel.Command(DLLCMD_STARTEVENT, 0, kOrlentaSize);
    // Both stations send through the same services, so the count goes by the sender, 9180, as well
    // as by the code.
    auto asked = [] {
        int32_t n = 0;
        for (const TestServices::Sent& s : TestServices::Get().sent)
            n += s.station == 9180 && s.first.code == 14001 ? 1 : 0;
        return n;
    };
    TestServices::Get().sent.clear();
    // Each round is closed with an unload, so the next one is a new activation. The running total
    // has to go up by one each time.
    for (int32_t activation = 1; activation <= 2; ++activation) {
        EXPECT_EQ(stowrel.Command(DLLCMD_LOADMEMOBJECTS, 0, 0).count, 1) << "the own button only";
        EXPECT_EQ(asked(), activation);
        stowrel.Command(DLLCMD_UNLOADMEMOBJECTS, 0, 0);
    }
    // The model is handed over at a second start event, after which the activations no longer need
    // to ask.
    answer = f.platform;
    stowrel.Command(DLLCMD_STARTEVENT, 0, kOrlentaSize);
    TestServices::Get().sent.clear();
    // The station is expected to show at most 13 rows, so more weapon types than that do not raise
    // the count.
    const int32_t types = std::min(static_cast<int32_t>(f.platform->GetInventory()->GetWeaponNodes().size()), 13);
    ASSERT_GT(types, 0);
    // One record for the own button and three for each row: four types would make 1 + 3 * 4 = 13.
    EXPECT_EQ(stowrel.Command(DLLCMD_LOADMEMOBJECTS, 0, 0).count, 1 + 3 * types);
    EXPECT_EQ(asked(), 0);
    // The fixture ends only its own station, so this one is ended here, before the model it
    // borrowed goes.
    stowrel.Command(DLLCMD_EXIT, 0, 0);
}

// Checks how the orders are registered and then runs them, since the depth a decoy gets can be
// seen only at the launcher.
TEST(Orlenta, EachDecoyTypeRegistersADeepThenAShallowLaunchOrder)
{
    OrlentaFixture f;
    const WeaponNumbersDatabase database;
    f.database = &database;
    f.Start();
    ASSERT_NE(f.platform, nullptr);
    std::vector<OrderRegistration> decoys;
    // The registry also holds orders of other kinds; 8107 picks out the decoys and keeps the order
    // in which they were registered.
    for (const OrderRegistration& o : TestServices::Get().orders)
        if (o.code == 8107)
            decoys.push_back(o);
    // The sample boat carries one decoy type, 902, in its two launchers (stations 14 and 15).
    ASSERT_EQ(decoys.size(), 2u);
    EXPECT_EQ(decoys[0].key, 8550);
    EXPECT_EQ(decoys[1].key, 8551);
    EXPECT_EQ(decoys[0].value, 902);
    EXPECT_EQ(decoys[1].value, 902);
    // Each order launches from the first ready launcher, the deep one set to 800 ft, the shallow
    // one to 100 ft.
    for (size_t k = 0; k < 2; ++k) {
        ASSERT_NE(decoys[k].execute, nullptr);
        // Called as the host would, with the order's own key and value. The first run takes
        // station 14 out of the ready launchers, so the second has to find station 15.
        decoys[k].execute(8107, decoys[k].key, decoys[k].value, 0);
        LaunchStation* launcher = f.platform->GetStation(static_cast<int32_t>(14 + k));
        ASSERT_NE(launcher, nullptr);
        EXPECT_EQ(launcher->GetFiringStatus(), FiringStatusLaunch) << "order " << k;
        const WeaponTypeEntry* preset = launcher->GetWeaponType();
        ASSERT_NE(preset, nullptr);
        EXPECT_EQ(preset->I16(10), k == 0 ? 800 : 100);
    }
}

// Runs one fire order for each kind of tube and looks at the last line spoken.
TEST(Orlenta, TheFireOrderOfEitherTubeKindHasTheCrewCallTheFiringLine)
{
    OrlentaFixture f;
    f.Start();
    ASSERT_NE(f.platform, nullptr);
    std::map<int32_t, int32_t> kinds; // tube kind -> orders run
    for (const OrderRegistration& o : TestServices::Get().orders) {
        LaunchStation* s = o.code == 8108 ? f.platform->GetStation(o.value) : nullptr;
        // The tests run from left to right, so an order without a station or for a launcher that
        // is not a tube is left out before it is counted. The counter then lets the first order of
        // a kind through and skips the rest.
        if (!s || !s->IsTube() || kinds[s->GetKind()]++ > 0)
            continue;
        TestServices::Get().voices.clear();
        o.execute(o.code, o.key, o.value, 0);
        ASSERT_FALSE(TestServices::Get().voices.empty()) << "kind " << s->GetKind();
        const std::array<int32_t, 4> said = TestServices::Get().voices.back();
        EXPECT_EQ(said[0], 9) << "kind " << s->GetKind();
        EXPECT_EQ(said[1], 27) << "kind " << s->GetKind();
        // The third number is the tube's number within the line, so the crew has to name the tube
        // that was ordered.
        EXPECT_EQ(said[2], s->GetNumber()) << "kind " << s->GetKind();
    }
    // The loop would also pass if it found no orders at all; these two lines make sure that each
    // kind was met.
    EXPECT_EQ(kinds.count(kInternalTube), 1u);
    EXPECT_EQ(kinds.count(kExternalTube), 1u);
}

// Plays the two disable bytes tick by tick. Message 10 stands for the first half, 9 for the second
// and 8 for both in the same tick.
TEST(Orlenta, TheCrewReportsEachHalfOfTheLaunchStationsGoingOutOfActionOnce)
{
    struct Step {
        uint8_t first, second; // the own ship's launch-disable bytes from this tick on
    };
    struct Case {
        const char* what;
        std::vector<Step> steps;
        std::vector<int32_t> said; // the messages of role 4, in order
    } cases[] = {
        {"first then second", {{1, 0}, {1, 0}, {1, 1}, {1, 1}}, {10, 9}},
        {"second alone", {{0, 1}, {0, 1}}, {9}},
        {"both at once", {{1, 1}, {1, 1}}, {8}},
    };
    for (const Case& c : cases) {
        // A new station for each case, so that what was reported in one does not silence the next.
        OrlentaFixture f;
        f.Start();
        ASSERT_NE(f.platform, nullptr) << c.what;
        TestServices::Get().voices.clear();
        for (const Step& s : c.steps) {
            f.own.LaunchDisableEven = s.first;
            f.own.LaunchDisableOdd = s.second;
            f.now += 0.25;
            f.station.Tick();
        }
        std::vector<int32_t> said;
        for (const auto& v : TestServices::Get().voices)
            if (v[0] == 4)
                said.push_back(v[1]);
        EXPECT_EQ(said, c.said) << c.what;
    }
}

// Ties three things together: the tip ids in the element table, the length of that table and the
// texts of the sample submarine.
TEST(Orlenta, EveryControlsToolTipHasATextInTheSampleSubmarinesCatalog)
{
    OrlentaFixture f;
    f.Start();
    const std::map<int32_t, std::string> texts = SampleSubmarineTexts();
    ASSERT_FALSE(texts.empty());
    const std::vector<WidgetDefinition> table = ElementTable(f.station);
    ASSERT_EQ(table.size(), static_cast<size_t>(kOrlentaElementCount));
    std::vector<std::pair<int32_t, int32_t>> tips; // element id, text id
    for (const WidgetDefinition& d : table) {
        if (d.toolTip > 0)
            tips.emplace_back(d.id, d.toolTip);
        // A cycling button names a tip per frame.
        if (d.type == 24 && d.maximum)
            for (int32_t k = 0; k < d.style; ++k)
                tips.emplace_back(d.id, reinterpret_cast<const int32_t*>(d.maximum)[k]);
    }
    // Guards against a table read with wrong fields, which could leave too few tips for the loop
    // to prove anything.
    EXPECT_GT(tips.size(), 40u);
    for (const auto& [element, tip] : tips) {
        const auto it = texts.find(tip);
        // An entry with an empty text counts as a failure too, as the parser stores those.
        EXPECT_TRUE(it != texts.end() && !it->second.empty()) << "element " << element << " tip " << tip;
    }
}

// Measures each element with the font and the art's sizes and checks its box against the wells
// that the manifest gives for the background.
TEST(Orlenta, EveryElementLiesInsideAWellOfTheConsole)
{
    OrlentaFixture f;
    f.Start();
    ASSERT_NE(f.platform, nullptr);
    const ElementBoxes boxes(VELMORA_BINARY_DIR "/sample/interface/SSX9/dicotbold_font.dim",
                             VELMORA_SOURCE_DIR "/content/interface/SSX9/orlenta/manifest.txt");
    ASSERT_TRUE(boxes.Loaded()) << "the sample install's font and the art's manifest";
    const std::vector<ElementBoxes::Box> wells =
        ManifestWells(VELMORA_SOURCE_DIR "/content/interface/SSX9/orlenta/manifest.txt", "FC_TARGET.bmp");
    ASSERT_EQ(wells.size(), 6u);
    int32_t inWells = 0;
    for (const WidgetDefinition& d : ElementTable(f.station)) {
        ElementBoxes::Box b{};
        // Only a type 1 element has its caption in the text slot; for buttons that slot is a
        // bitmap name and must not be measured as text. Elements for which there is no box are
        // passed over.
        if (!boxes.Measure(d, d.type == 1 && d.text ? d.text : "", &b))
            continue;
        EXPECT_TRUE(InsideAWell(b, wells))
            << "element " << d.id << " at " << b.left << "," << b.top << "-" << b.right << "," << b.bottom << " is not inside a well";
        ++inWells;
    }
    // Since elements without a box are skipped, this floor keeps the test from passing with next
    // to nothing measured.
    EXPECT_GT(inWells, 60);
}

// Builds the list of elements each presets panel shows, with every text collected for them, and
// compares their boxes in pairs.
TEST(Orlenta, NothingAPresetsPanelShowsLiesOverAnotherOfItsElements)
{
    OrlentaFixture f;
    f.Start();
    ASSERT_NE(f.platform, nullptr);
    f.station.Command(DLLCMD_LOADMEMOBJECTS, 0, 0);
    const ElementBoxes boxes(VELMORA_BINARY_DIR "/sample/interface/SSX9/dicotbold_font.dim",
                             VELMORA_SOURCE_DIR "/content/interface/SSX9/orlenta/manifest.txt");
    ASSERT_TRUE(boxes.Loaded()) << "the sample install's font and the art's manifest";
    const std::vector<WidgetDefinition> table = ElementTable(f.station);
    // Points into the table above, which therefore must not change from here on.
    std::map<int32_t, const WidgetDefinition*> byId;
    std::map<int32_t, std::vector<std::string>> texts; // every text an element shows
    for (const WidgetDefinition& d : table) {
        byId[d.id] = &d;
        if (d.type == 1 && d.text)
            texts[d.id].push_back(d.text);
    }
    // The texts and numbers the header takes for an external and an internal tube.
    for (int32_t tube : {0, 6}) {
        TestServices::Get().sent.clear();
        f.station.Command(DLLCMD_MESSAGE, kOrlentaPresetsButton + tube, 0);
        for (const TestServices::Sent& s : TestServices::Get().sent) {
            const _Action& a = s.first;
            if (a.code != DLLACTION_WIDGETSETTING || !a.pointer)
                continue;
            // Operation 1 carries a text and operation 2 the address of a number. Numbers are kept
            // for type 1 elements alone, since a read-out has its width from its digits.
            if (a.operation == 1)
                texts[a.target].push_back(reinterpret_cast<const char*>(a.pointer));
            else if (a.operation == 2 && byId.count(a.target) && byId[a.target]->type == 1)
                texts[a.target].push_back(std::to_string(*reinterpret_cast<const int32_t*>(a.pointer)));
        }
    }
    // Shows that the header's texts were really caught. This title is much longer than the PRESETS
    // FOR in the table, so measuring without it would prove little.
    EXPECT_TRUE(std::count(texts[kOrlentaPresetsFor].begin(), texts[kOrlentaPresetsFor].end(), "PRESETS FOR EXTERNAL TUBE:"));
    auto members = [&](int32_t group) {
        std::vector<int32_t> ids;
        const WidgetDefinition* g = byId.count(group) ? byId[group] : nullptr;
        // A group widget holds the address of its member ids in the widget slot and their count in
        // x.
        if (g && g->widget)
            ids.assign(static_cast<const int32_t*>(g->widget), static_cast<const int32_t*>(g->widget) + g->x);
        return ids;
    };
    // Every presets group of set 1 but the tube panel; the waypoint groups with the waypoint entry.
    std::vector<std::pair<int32_t, std::vector<int32_t>>> panels;
    for (const WidgetDefinition& d : table)
        if (d.type == 26 && d.width == 1 && d.id != kOrlentaTubeGroup) {
            std::vector<int32_t> ids = members(d.id);
            // Element 14172 marks the two groups, 14205 and 14231, that are shown together with
            // the waypoint entry. That entry is in set 2, so its members have to be added by hand.
            if (std::count(ids.begin(), ids.end(), 14172)) {
                const std::vector<int32_t> entry = members(14224);
                ids.insert(ids.end(), entry.begin(), entry.end());
            }
            panels.emplace_back(d.id, ids);
        }
    // The table has 17 groups of type 26; without the tube panel and the waypoint entry of set 2,
    // 15 are left.
    ASSERT_EQ(panels.size(), 15u);
    int32_t overlaps = 0;
    for (const auto& [group, ids] : panels) {
        std::vector<std::pair<int32_t, ElementBoxes::Box>> shown;
        for (int32_t id : ids) {
            const WidgetDefinition* d = byId.count(id) ? byId[id] : nullptr;
            ASSERT_NE(d, nullptr) << "group " << group << " member " << id;
            // An element with no text is still measured once, with an empty one, so that buttons
            // and read-outs take part.
            const std::vector<std::string> own = texts.count(id) ? texts[id] : std::vector<std::string>{""};
            for (const std::string& text : own) {
                ElementBoxes::Box b{};
                if (!boxes.Measure(*d, text, &b))
                    continue;
                // The presets well of the screen runs from x 535 to 765.
                EXPECT_TRUE(b.left >= 535 && b.right <= 765) << "group " << group << ": " << id << " \"" << text << "\" spans "
                                                             << b.left << "-" << b.right;
                shown.emplace_back(id, b);
            }
        }
        for (size_t i = 0; i < shown.size(); ++i)
            for (size_t j = i + 1; j < shown.size(); ++j)
                if (shown[i].first != shown[j].first && ElementBoxes::Overlap(shown[i].second, shown[j].second)) {
                    ++overlaps;
                    ADD_FAILURE() << "group " << group << ": " << shown[i].first << " (" << shown[i].second.left << ","
                                  << shown[i].second.top << ")-(" << shown[i].second.right << "," << shown[i].second.bottom
                                  << ") lies over " << shown[j].first << " (" << shown[j].second.left << "," << shown[j].second.top
                                  << ")-(" << shown[j].second.right << "," << shown[j].second.bottom << ")";
                }
    }
    EXPECT_EQ(overlaps, 0);
}

} // namespace

namespace {

// A contact as the plot hands it over: its key and its platform.
class PickedContact final : public ContactTrackInterface {
public:
    // Letter and number together make the key the contact list shows: S and 3 become S03.
    uint8_t Letter() const override { return 'S'; }
    uint8_t Number() const override { return 3; }
    int32_t EntityId() const override { return 42; }
    int32_t Alliance() const override { return 2; }
    int32_t PlatformType() const override { return 2; }
    bool HasSolution() const override { return false; }
    double FirstDetectionTime() const override { return 0; }
    // The interface requires these; they do nothing because the case looks at the key alone.
    void ClassifyAs(int32_t, int32_t, int32_t) override {}
    void MergeContact(ContactTrackInterface&) override {}
    void SetSolution(double, double, double, double, double, double, double, double) override {}
    void MarkEntity() override {}
    void Drop(double, bool) override {}
    void ReleaseChannels() override {}
    int16_t StationFlags() const override { return 0; }
    void SetStationFlags(int16_t) override {}
};

// The plot's notification of a pick: its kind in the high word.
intptr_t PlotPick(int32_t kind) { return (static_cast<intptr_t>(kind) << 16) | kNavPlotNothing; }

// The enable records (230) the station sent: element and value.
std::vector<std::pair<int32_t, intptr_t>> Enables()
{
    std::vector<std::pair<int32_t, intptr_t>> out;
    for (const TestServices::Sent& s : TestServices::Get().sent)
        if (s.first.code == DLLACTION_ENABLE && s.first.target != kOrlentaCrewSwitch)
            out.emplace_back(s.first.target, s.first.value);
    return out;
}

// Sends one pick of each kind and reads the enable records that follow, then checks that a picked
// contact reaches the list.
TEST(Orlenta, ThePlotsPicksOpenOrCloseTheWaypointFieldsAndShowAPickedContact)
{
    OrlentaFixture f;
    f.Start();
    f.station.Command(DLLCMD_LOADMEMOBJECTS, 0, 0);
    // The members of group 14224 in the same order as in the element table; the records are
    // compared by position, so the two lists must agree.
    const int32_t fields[] = {14237, 14214, 14215, 14216, 14218, 14219, 14220, 14221, 14223};
    const struct {
        int32_t kind;
        intptr_t enabled; // -1: the fields are left alone
    } cases[] = {{3, 1}, {0, 0}, {4, 0}, {5, 0}, {2, -1}};
    NavPlotPlatform weapon{900};
    for (const auto& c : cases) {
        TestServices::Get().sent.clear();
        // The second argument depends on the kind: 1 for kind 3, the address of a platform for
        // kind 4, and 0 for the others.
        f.station.Command(DLLCMD_MESSAGE, PlotPick(c.kind), c.kind == 3 ? 1 : c.kind == 4 ? reinterpret_cast<intptr_t>(&weapon) : 0);
        const auto enables = Enables();
        if (c.enabled < 0) {
            EXPECT_TRUE(enables.empty()) << c.kind;
            continue;
        }
        ASSERT_EQ(enables.size(), std::size(fields)) << c.kind;
        for (size_t i = 0; i < enables.size(); ++i) {
            EXPECT_EQ(enables[i].first, fields[i]) << c.kind;
            EXPECT_EQ(enables[i].second, c.enabled) << c.kind;
        }
    }
    // A contact: the list shows its key.
    PickedContact contact;
    TestServices::Get().sent.clear();
    // Cast to the interface first, as the station turns the number back into a
    // ContactTrackInterface pointer.
    f.station.Command(DLLCMD_MESSAGE, PlotPick(1), reinterpret_cast<intptr_t>(static_cast<ContactTrackInterface*>(&contact)));
    bool shown = false;
    // The list may get other settings in the same step, so one record with the right text is
    // enough.
    for (const _Action& a : OrlentaFixture::SentWith(DLLACTION_WIDGETSETTING))
        shown = shown || (a.target == kOrlentaContactList && a.operation == 1 && a.pointer &&
                          std::string(reinterpret_cast<const char*>(a.pointer)) == "S03");
    EXPECT_TRUE(shown);
    // A moved waypoint or a drawn route with no presets open, or with no record, changes nothing.
    NavPlotRouteExport route{};
    // A count with no presets open to take the route; then both messages come with a null record.
    // The station has to get through all three without reading from it.
    route.count = 9;
    f.station.Command(DLLCMD_MESSAGE, kNavPlotRouteDrawn, reinterpret_cast<intptr_t>(&route));
    f.station.Command(DLLCMD_MESSAGE, kNavPlotRouteDrawn, 0);
    f.station.Command(DLLCMD_MESSAGE, kNavPlotWaypointMoved, 0);
}

} // namespace
