// The router's answers: what the stations get back, the crew voices, the crew and radio lines.
#include "Velmora/command/StationRouter.h"

#include "Pravel/Toolkit.h"
#include "Velmora/command/DLLHostWindow.h"
#include "Velmora/command/GameContainerTesting.h"
#include "Velmora/command/MessageLog.h"
#include "Velmora/simclient/ContactManager.h"
#include "Velmora/goals/GoalManager.h"

namespace {

// Checks what the router chain writes back into a station's action and which crew voices, log
// lines, engine messages and contact changes a request causes. The fixture installs callbacks that
// record into globals; Route then sends one action down the chain and returns the altered copy.
// Pointers travel as integers in the action's fields, so whatever they point to must live through
// the call. The tests share process-wide state (the cached own ship, the mirror database, the
// managers, the engine link), which is why many begin or end by clearing it.
struct VoiceCall {
    int32_t role, message, value;
    bool operator==(const VoiceCall& o) const { return role == o.role && message == o.message && value == o.value; }
};
// A global because the crew voice callback is a plain function pointer and its lambda can capture
// nothing.
std::vector<VoiceCall> g_voices;
// SetUp does not reset this, so a test that depends on time must set it before its first request.
double g_now = 0;

class RouterTest : public ContainerScreen {
protected:
    // The world is replaced whole, so the ocean and the launch sound are null again for each test,
    // even after one that installed a sound callback.
    void SetUp() override
    {
        ContainerScreen::SetUp();
        g_voices.clear();
        RouterWorld world;
        // The delay is dropped here, so no test sees whether a voice was immediate or postponed.
        world.crewVoice = [](int32_t role, int32_t message, int32_t value, int32_t) { g_voices.push_back({role, message, value}); };
        world.gameTime = [] { return g_now; };
        // This address and the terrain's below are mere marks to compare; nothing may dereference
        // them.
        world.findMast = [](const char* name) -> OwnShipMastInterface* {
            return std::string(name) == "SSX9 Snorkel" ? reinterpret_cast<OwnShipMastInterface*>(0x5A0) : nullptr;
        };
        world.terrain = reinterpret_cast<SolutionManagerInterface*>(0x534);
        SetRouterWorld(world);
    }
    // The fields not passed stay zero. A request that needs target, count or pointer is built by
    // hand in its test.
    _Action Route(int32_t code, intptr_t value = 0, intptr_t data = 0)
    {
        _Action a{};
        a.code = code;
        a.value = value;
        a.data = data;
        handled = RouteStationAction(nullptr, &a, 1);
        return a;
    }
    // Only Route updates this; a direct call of RouteStationAction leaves the previous result
    // standing.
    int32_t handled = 0;
};

TEST_F(RouterTest, AnswersTheObjectsStationsAskFor)
{
    // The cast to the interface comes before the cast to an integer, because a base class pointer
    // may differ from the object's own address and the station turns the integer back into the
    // interface.
    EXPECT_EQ(Route(13734).data, reinterpret_cast<intptr_t>(static_cast<OwnShipInterface*>(&own)));
    EXPECT_EQ(Route(534).data, 0x534);
    // Service 513 for the host: the plain font (a host window loads the fonts its station names).
    _Action font{};
    font.code = 190;
    EXPECT_EQ(RouteHostActionRecord(&font, 1), 1);
    // Without this check, two nulls would satisfy the comparison below.
    EXPECT_NE(GetDefaultFont(), nullptr);
    EXPECT_EQ(font.data, reinterpret_cast<intptr_t>(GetDefaultFont()));
    static const char snorkel[] = "SSX9 Snorkel", port[] = "SSX9 Port TA";
    EXPECT_EQ(Route(15600, 2, reinterpret_cast<intptr_t>(snorkel)).data, 0x5A0);
    EXPECT_EQ(Route(15600, 1, reinterpret_cast<intptr_t>(port)).data, 0) << "no such mast: null";
    // The fake builds a std::string from the name, so the router has to answer a null name before
    // it calls findMast.
    EXPECT_EQ(Route(15600, 1, 0).data, 0) << "no name";
    // A code no router knows must come back as unhandled, so that the caller can pass it on.
    Route(99999);
    EXPECT_EQ(handled, 0);
    CacheOwnShip(nullptr);
    EXPECT_EQ(Route(13734).data, 0);
}

// For 13706 the data is the new course, and the turn from the present one picks the message. From
// 90, a course of 180 is 90 degrees clockwise and gives message 12; 45 is 45 the other way and
// gives 11; 271 is 181 clockwise, so 179 the other way is shorter and gives 11. The same course,
// 90, gives no voice.
TEST_F(RouterTest, HelmReportsSpeakTheOrder)
{
    own.Course = 90;
    struct Case {
        int32_t code;
        intptr_t value, data;
        std::vector<VoiceCall> voices;
    };
    // For 13707 the sign of the data picks the message and the voice gets the magnitude: -5 gives
    // message 42 with 5. 13700 chooses by its value word, 13745 by whether the data is zero, and
    // 13746 is handled in silence.
    const Case cases[] = {
        {13706, 0, 90, {}},
        {13706, 0, 0, {{1, 11, 0}}},
        {13706, 0, 180, {{1, 12, 180}}},
        {13706, 0, 45, {{1, 11, 45}}},
        {13706, 0, 271, {{1, 11, 271}}},
        {13707, 0, 0, {{1, 27, -1}}},
        {13707, 0, -5, {{1, 42, 5}}},
        {13707, 0, 5, {{1, 41, 5}}},
        {13700, 1, 0, {{4, 6, -1}}},
        {13700, 0, 0, {{4, 20, -1}}},
        {13745, 0, 0, {{1, 29, -1}}},
        {13745, 0, 3, {{1, 30, -1}}},
        {13746, 0, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.code) + " " + std::to_string(c.data));
        // The calls pile up, so each row starts from an empty list; the silent rows then prove
        // that nothing was said.
        g_voices.clear();
        Route(c.code, c.value, c.data);
        EXPECT_EQ(handled, 1);
        EXPECT_EQ(g_voices, c.voices);
    }
}

TEST_F(RouterTest, CrewReportsGoToTheCrewLogInTheSpeakersColour)
{
    Make();
    MessageLog* crew = container->Log(0);
    ASSERT_NE(crew, nullptr);
    // Both calls must return without adding a line, not even a bare speaker's name.
    PostCrewReport(nullptr, 1);
    PostCrewReport("", 1);
    EXPECT_EQ(crew->LineCount(), 0);
    // The kind chooses the speaker's name and the line's colour together: 12 gives the white
    // officer's line, 1 the helm's.
    PostCrewReport("Rudder amidships", 12);
    PostCrewReport("Steady on 090", 1);
    ASSERT_EQ(crew->LineCount(), 2);
    EXPECT_STREQ(crew->Line(0), "Officer of the deck: Rudder amidships");
    EXPECT_EQ(crew->LineColour(0), 0xFFFFFFu);
    EXPECT_STREQ(crew->Line(1), "Helm: Steady on 090");
    EXPECT_EQ(crew->LineColour(1), 0xFFFF00u);
    static const char text[] = "Contact bearing 120";
    // The same log reached through the chain, with the text's address in data; only the line count
    // is checked here.
    Route(15634, 1, reinterpret_cast<intptr_t>(text));
    EXPECT_EQ(crew->LineCount(), 3);
}

// The two-second rule silences the voice, not the log. The message at 100.0 is spoken; the one at
// 101.5 comes 1.5 seconds later and is only written.
TEST_F(RouterTest, RadioMessagesWithinTwoSecondsAreSpokenOnce)
{
    Make();
    MessageLog* radio = container->Log(1);
    static const char first[] = "Proceed to the area", second[] = "Report contacts";
    g_now = 100.0;
    Route(13630, 0, reinterpret_cast<intptr_t>(first));
    g_now = 101.5;
    Route(13630, 0, reinterpret_cast<intptr_t>(second));
    // Each message adds a blank spacer line and then its text, so two messages make four lines
    // with the texts at 1 and 3. The text colour moves on with each message while the spacer stays
    // white.
    ASSERT_EQ(radio->LineCount(), 4);
    EXPECT_STREQ(radio->Line(0), "   ");
    EXPECT_EQ(radio->LineColour(0), 0xFFFFFFu);
    EXPECT_EQ(radio->LineColour(1), 0xC0FFFFu);
    EXPECT_STREQ(radio->Line(3), second);
    EXPECT_EQ(radio->LineColour(3), 0xFFFFC0u);
    EXPECT_EQ(g_voices, (std::vector<VoiceCall>{{7, 0, -1}}));
    // This is 3.6 seconds after the last spoken message and 2.1 after the silent one, so past the
    // limit by either count.
    g_now = 103.6;
    Route(13630, 0, reinterpret_cast<intptr_t>(first));
    EXPECT_EQ(g_voices.size(), 2u) << "two seconds after the last spoken one";
    // The index starts at -1 and advances once per message, spoken or not: three messages bring it
    // to 2.
    EXPECT_EQ(GetRadioColourIndex(), 2);
}

TEST_F(RouterTest, RadioTrafficIsTheGoalLogOfTheRunningMission)
{
    _Action answer = Route(13629);
    EXPECT_EQ(handled, 1);
    auto* traffic = reinterpret_cast<RadioMessageList*>(answer.data);
    ASSERT_NE(traffic, nullptr);
    EXPECT_EQ(Route(13629).data, answer.data) << "one list for the station's lifetime";
    // The list pointer was handed out before this and must still work afterwards. It counts zero
    // without a goal manager and then shows the goals of one created later, so it may not hold on
    // to a particular manager.
    DestroyGoalManager();
    EXPECT_EQ(traffic->MessageCount(), 0);
    GoalManager& goals = CreateGoalManager();
    ScenarioGoal g;
    g.id = 5;
    g.goalType = 3;
    g.messageType = 0;
    g.description.Set("Surface and report");
    // The text must show up through the list obtained earlier, without a second request.
    goals.FireGoal(goals.AddGoal(g), 0, false, 1.0);
    ASSERT_EQ(traffic->MessageCount(), 1);
    EXPECT_STREQ(traffic->MessageText(0), "Surface and report");
    EXPECT_GT(traffic->MessageValue(0), 0);
    DestroyGoalManager();
}

} // namespace

#include <cstring>
#include <tuple>

#include "Velmora/db/GameDatabase.h"
#include "Velmora/shell/ConfigFile.h"
#include "stations/GameObjects.h"
#include "stations/testhost/StationTestHost.h"
#include "Velmora/simclient/EngineLink.h"
#include "Velmora/simclient/FakeEngineQueues.h"
#include "Velmora/simclient/OwnShip.h"
#include "platform/Paths.h"

namespace {

// A launch does several things in one call: it makes the entity, places it, plays the sound,
// queues the engine messages, speaks and reports to the goals. An unknown record number is tried
// first and must do none of this while still counting as handled.
TEST_F(RouterTest, LaunchOfAKnownEntityMakesItAndTellsTheEngine)
{
    GameDatabase db;
    // An empty callback keeps load errors quiet; a failed load skips the test instead.
    db.SetErrorCallback([](int32_t, int32_t, const char*, int32_t, const char*, int32_t) {});
    // The sample install's database (not built in the sanitizer subset).
    if (!db.Load(platform::JoinPath(VELMORA_BINARY_DIR, "sample").c_str()))
        GTEST_SKIP() << "no sample install in this build";
    SetMirrorDatabase(&db);
    MsgQ to(4096, 128, kToSimEngineMsgQName), from(8, 128, kFromSimEngineMsgQName);
    FakeEngineQueues fake(&to, &from);
    ASSERT_TRUE(ConnectEngine());
    const LaunchRecord launch{1000, 2000, -50, 20, 90, 0, 0};
    uint8_t block[80] = {2};
    // The request only points at the launch record and the block, so both must outlive the route
    // calls that use it.
    LaunchRequest request{&launch, block};

    _Action unknown{};
    unknown.code = 15621;
    unknown.value = 9999;
    unknown.data = reinterpret_cast<intptr_t>(&request);
    EXPECT_EQ(RouteStationAction(nullptr, &unknown, 1), 1) << "handled though the database lacks it";
    // A null slot means the queue is empty: nothing was sent to the engine.
    EXPECT_EQ(to.PeekRead(), nullptr);
    EXPECT_TRUE(EntityTable().empty());

    // Static so that the lambda below can reach it without a capture, and cleared because it would
    // keep its records if the test ran again in the same process.
    static std::vector<_Action> reported;
    reported.clear();
    SetUserActionReporter([](StationWindow*, int32_t, const _Action* record) { reported.push_back(*record); });
    g_voices.clear();
    struct LaunchSound {
        std::string name;
        double x, y, z;
    };
    static std::vector<LaunchSound> sounds;
    sounds.clear();
    // Starts from the fixture's world and adds one callback, so the crew voices are still
    // recorded.
    RouterWorld world = GetRouterWorld();
    world.launchSound = [](const char* name, double x, double y, double z) { sounds.push_back({name, x, y, z}); };
    SetRouterWorld(world);
    _Action a = unknown;
    a.value = db.GetEntityRecordAt(0)->recordNumber;
    // The low 16 bits are 0x17, which is 23, and the high 16 bits are 7. The label V23 and the
    // reported value 23 both come from the low part.
    a.target = 0x70017; // track 23, second part 7
    static const char kTubeSound[] = "tube_launch.wav";
    // This field serves both ways: it brings in the sound's name and carries the new entity's id
    // out, so the name must be read before the id is written.
    a.pointer = reinterpret_cast<intptr_t>(kTubeSound);
    a.count = 1; // every station launch
    EXPECT_EQ(RouteStationAction(nullptr, &a, 1), 1);
    ASSERT_EQ(sounds.size(), 1u) << "the launch sounds once, where the launcher put the weapon";
    EXPECT_EQ(sounds[0].name, kTubeSound);
    EXPECT_EQ(sounds[0].x, 1000);
    EXPECT_EQ(sounds[0].y, 2000);
    EXPECT_EQ(sounds[0].z, -50);
    ASSERT_FALSE(EntityTable().empty());
    EXPECT_STREQ(EntityTable().begin()->second->Track().text, "V23") << "its track label from the two parts";
    ASSERT_EQ(EntityTable().size(), 1u);
    EXPECT_EQ(a.pointer, EntityTable().begin()->first) << "the new id comes back";
    // The weapon is where the launcher put it in the same frame, not at the origin.
    const MotionState at = FindEntity(static_cast<int32_t>(a.pointer))->StateAt(GameClockTime());
    EXPECT_NEAR(at.x, 1000, 1e-6);
    EXPECT_NEAR(at.y, 2000, 1e-6);
    // The sonar operator speaks of it (later), and the goals hear of the launch.
    EXPECT_EQ(g_voices, (std::vector<VoiceCall>{{5, 2, -1}})) << "a launch within the limits is not lost";
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(reported[0].code, 15633);
    EXPECT_EQ(reported[0].value, 23);
    SetUserActionReporter(nullptr);
    std::vector<int> types;
    while (uint8_t* slot = to.PeekRead()) {
        // The third byte of a slot holds the message type. The slot is released only after it is
        // read, and the order of the types is part of the check.
        types.push_back(slot[2]);
        to.ReleaseRead();
    }
    EXPECT_EQ(types, (std::vector<int>{kMsgSetMotionState, kMsgSetVelocity, kMsgRemoteState, kMsgApplyRemoteState}));
    // Outside the weapon's limits the crew reports it lost.
    g_voices.clear();
    _Action outside = unknown;
    outside.value = db.GetEntityRecordAt(0)->recordNumber;
    // The count alone turns the crew's message from 2 into 52; this copy carries no sound name.
    outside.count = 3;
    EXPECT_EQ(RouteStationAction(nullptr, &outside, 1), 1);
    EXPECT_EQ(g_voices, (std::vector<VoiceCall>{{5, 52, -1}}));
    while (to.PeekRead())
        to.ReleaseRead();
    // The queues and the database are locals of this test, so the link and the mirror must let go
    // of them before it ends.
    DisconnectEngine();
    SetMirrorDatabase(nullptr);
}

TEST_F(RouterTest, StationsGetTheDatabaseTablesAndTheSettings)
{
    GameDatabase db;
    db.SetErrorCallback([](int32_t, int32_t, const char*, int32_t, const char*, int32_t) {});
    if (!db.Load(platform::JoinPath(VELMORA_BINARY_DIR, "sample").c_str()))
        GTEST_SKIP() << "no sample install in this build";
    // Before a mission: empty tables, an empty database.
    EXPECT_EQ(Route(304).value, 0);
    // Asked before a database is set, the request gives a zero count and a null table.
    EXPECT_EQ(Route(304).data, 0);
    SetMirrorDatabase(&db);
    struct Case {
        int32_t code, count;
        const void* first;
    };
    // Each row pairs a request code with the count expected in value and the first record expected
    // in data. 310 is still handled, with a zero count and a null pointer.
    const Case cases[] = {
        {300, db.Get3DCount(), db.Get3DTable()},           {301, db.GetAirstripCount(), db.GetAirstripTable()},
        {302, db.GetClassCount(), db.GetClassTable()},     {303, db.GetCountryCount(), db.GetCountryTable()},
        {304, db.GetEntityCount(), db.GetEntityTable()},   {305, db.GetProfileCount(), db.GetProfileTable()},
        {306, db.GetObjectCount(), db.GetObjectTable()},   {307, db.GetLauncherCount(), db.GetLauncherTable()},
        {308, db.GetMastCount(), db.GetMastTable()},       {309, db.GetSensorCount(), db.GetSensorTable()},
        {310, 0, nullptr}, // the ship-based aircraft are read only while the game has them open
    };
    for (const Case& c : cases) {
        const _Action a = Route(c.code);
        EXPECT_EQ(handled, 1) << c.code;
        EXPECT_EQ(a.value, c.count) << c.code;
        // An empty table must be answered with null, whatever pointer the database returns for it.
        EXPECT_EQ(reinterpret_cast<const void*>(a.data), c.count > 0 ? c.first : nullptr) << c.code;
    }
    // Keeps the comparisons above from passing merely because both sides are empty.
    EXPECT_GT(db.GetEntityCount(), 0);
    EXPECT_GT(db.GetLauncherCount(), 0);

    // The database itself, through its named fields.
    const _Action whole = Route(312);
    EXPECT_EQ(whole.value, 1);
    const auto* view = reinterpret_cast<const GameDatabaseInterface*>(whole.data);
    ASSERT_NE(view, nullptr);
    // The view takes the same numbers as the table requests, so 304 counts the entities; a number
    // outside them, such as 299, counts zero.
    EXPECT_EQ(view->Count(304), db.GetEntityCount());
    const EntityRecord* first = view->Entity(0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->recordNumber, db.GetEntityRecordAt(0)->recordNumber);
    // The answer is an index into the table, not a record number.
    EXPECT_EQ(view->FindEntity(first->recordNumber), 0);
    EXPECT_EQ(view->Entity(db.GetEntityCount()), nullptr) << "past the table";
    EXPECT_EQ(view->Entity(-1), nullptr);
    EXPECT_EQ(view->Count(299), 0);

    // 311: a launcher by index, or by its number.
    const LauncherRecord* launcher = db.GetLauncherRecordAt(0);
    _Action byIndex{};
    byIndex.code = 311;
    // A target of 1 makes the value an index. 0x70000 has zero in its low 16 bits, so it means the
    // first launcher. Route leaves the target at zero, and the value is then a record number.
    byIndex.target = 1;
    byIndex.value = 0x70000; // only the low 16 bits count
    RouteStationAction(nullptr, &byIndex, 1);
    EXPECT_EQ(reinterpret_cast<const LauncherRecord*>(byIndex.data), launcher);
    EXPECT_EQ(reinterpret_cast<const LauncherRecord*>(Route(311, launcher->recordNumber).data), launcher);
    EXPECT_EQ(Route(311, 32000).data, 0) << "no such launcher";

    // A station in the test host asks the same through service 513.
    TestServices& services = TestServices::Get();
    // The services are one shared object; they are reset before and after so that this test's
    // router does not stay installed for others.
    services.Reset();
    services.hostRouter = &RouteHostActionRecord;
    using SendActions = int32_t (*)(int32_t, _Action*, int32_t);
    const auto send = reinterpret_cast<SendActions>(services.Answer(DLLSERVICE_SENDACTIONS));
    _Action asked{};
    asked.code = 304;
    EXPECT_EQ(send(-1, &asked, 1), 1);
    EXPECT_EQ(asked.value, db.GetEntityCount());
    EXPECT_EQ(reinterpret_cast<const EntityRecord*>(asked.data), db.GetEntityTable());
    services.Reset();

    // The settings, read-only.
    const auto* settings = reinterpret_cast<const GameSettingsInterface*>(Route(250).data);
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->SonarCrewOn(), g_gameConfig.GetSonarCrewOn());
    EXPECT_EQ(settings->RadarCrewParam(), g_gameConfig.GetRadarCrewParam());
    SetMirrorDatabase(nullptr);
}

TEST_F(RouterTest, WeaponRequestsReachTheOwnShipTheDatabaseAndTheEngine)
{
    GameDatabase db;
    db.SetErrorCallback([](int32_t, int32_t, const char*, int32_t, const char*, int32_t) {});
    if (!db.Load(platform::JoinPath(VELMORA_BINARY_DIR, "sample").c_str()))
        GTEST_SKIP() << "no sample install in this build";
    SetMirrorDatabase(&db);
    // The fire-control slot is one field of the own ship.
    int32_t fireControl = 0;
    EXPECT_EQ(Route(14001).data, 0) << "nothing registered yet";
    Route(14000, 0, reinterpret_cast<intptr_t>(&fireControl));
    // Registering stores the caller's pointer itself, and 14001 reads it back from the same field.
    EXPECT_EQ(own.FireControlData, &fireControl);
    EXPECT_EQ(Route(14001).data, reinterpret_cast<intptr_t>(&fireControl));
    // Whether the boat carries an object.
    OwnShip boat;
    boat.SetCarriedObject(1540);
    CacheOwnShip(&boat);
    // Only the low 16 bits name the object: 0x10000 + 1540 still asks for 1540.
    EXPECT_EQ(Route(15631, 0x10000 + 1540).data, 1);
    EXPECT_EQ(Route(15631, 1541).data, 0);
    CacheOwnShip(nullptr);
    EXPECT_EQ(Route(15631, 1540).data, 0) << "no own ship";

    // The entity id entry point.
    const auto field = reinterpret_cast<GetEntityIdFieldFunction>(Route(15624).data);
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field(424242), nullptr);

    // Descriptions: without the book's pages, no text at all, whatever the 3D record holds.
    const EntityRecord* entity = db.GetEntityRecordAt(0);
    // One number is in the database and one is not; both must give a null text and a zero count.
    for (int32_t number : {static_cast<int32_t>(entity->recordNumber), 32000}) {
        const _Action text = Route(15630, number);
        EXPECT_EQ(text.pointer, 0) << number;
        EXPECT_EQ(text.count, 0) << number;
    }

    // Presets and depth orders go to the engine; a preset without a platform id does not.
    MsgQ to(4096, 128, kToSimEngineMsgQName), from(8, 128, kFromSimEngineMsgQName);
    FakeEngineQueues fake(&to, &from);
    ASSERT_TRUE(ConnectEngine());
    const WeaponPresetRecord preset{3, 250};
    // 14011 and 14012 are not among the preset codes tried here.
    for (int32_t code : {14009, 14010, 14013, 14014, 14015})
        EXPECT_EQ(Route(code, 77, reinterpret_cast<intptr_t>(&preset)).code, code);
    Route(14009, 0, reinterpret_cast<intptr_t>(&preset));
    Route(14009, 77, 0);
    uint8_t block[80] = {9};
    const DepthOrderRecord order{0, block, 120};
    Route(15635, entity->recordNumber, reinterpret_cast<intptr_t>(&order));
    Route(15635, 32000, reinterpret_cast<intptr_t>(&order)); // not in the database
    std::vector<int> types;
    while (uint8_t* slot = to.PeekRead()) {
        types.push_back(slot[2]);
        to.ReleaseRead();
    }
    // Nine requests leave six messages: five presets and one depth order. The presets with a zero
    // id or null data and the order for record 32000 add nothing.
    EXPECT_EQ(types, (std::vector<int>{kMsgWeaponPresets, kMsgWeaponPresets, kMsgWeaponPresets, kMsgWeaponPresets, kMsgWeaponPresets,
                                       kMsgWeaponCommand}));
    DisconnectEngine();
    SetMirrorDatabase(nullptr);
}

} // namespace

namespace {

// The router fills in the answer and still returns unhandled, so a caller must not take the zero
// to mean that the action is untouched.
TEST_F(RouterTest, ContactQueryGoesOnDownTheChainAndNeedsThePeriscopeMount)
{
    for (int32_t id : {0, 17}) {
        ContactQuery query{id, 45.0, 1000.0, {1, 2, 3, 4}};
        _Action a = Route(13910, 8, reinterpret_cast<intptr_t>(&query));
        EXPECT_EQ(handled, 0) << "goes on down the chain";
        EXPECT_EQ(a.target, -1);
        EXPECT_EQ(a.value, -1);
        EXPECT_EQ(query.id, id) << "no own ship, no platform to pick";
    }
    // Without an own ship there is no periscope mount to see the platform: no contact is made,
    // not even for a platform another contact follows.
    DestroyContactManager();
    CreateContactManager();
    auto* t07 = new ContactTrack(GetContactManager());
    t07->letter = 'T';
    t07->number = 7;
    t07->entityId = 17;
    GetContactManager()->AddTrack(t07);
    // A platform that T07 already follows, one that nobody follows, and none at all: each must
    // answer -1 and leave the contact list as it was.
    for (int32_t id : {17, 18, 0}) {
        ContactQuery query{id, 45.0, 1000.0, {}};
        const _Action a = Route(13910, 8, reinterpret_cast<intptr_t>(&query));
        EXPECT_EQ(a.target, -1) << id;
        EXPECT_EQ(a.value, -1) << id;
    }
    EXPECT_EQ(GetContactManager()->Contacts().size(), 1u);
    DestroyContactManager();
}

} // namespace

namespace {

TEST_F(RouterTest, StationsGetTheContactListAndSetAContactsFlags)
{
    DestroyContactManager();
    EXPECT_EQ(Route(15625).data, 0) << "no mission, no list";
    CreateContactManager();
    ContactManager* m = GetContactManager();
    auto* s04 = new ContactTrack(m);
    s04->letter = 'S';
    s04->number = 4;
    m->AddTrack(s04);
    const _Action list = Route(15625);
    EXPECT_EQ(handled, 1);
    auto* contacts = reinterpret_cast<ContactListInterface*>(list.data);
    ASSERT_NE(contacts, nullptr);
    // Asserted rather than expected, since the next line dereferences the first contact.
    ASSERT_EQ(contacts->ContactCount(), 1);
    EXPECT_EQ(contacts->ContactAt(0)->Letter(), 'S');
    EXPECT_EQ(contacts->ContactAt(1), nullptr);
    EXPECT_EQ(reinterpret_cast<ContactListInterface*>(Route(15632).data), contacts) << "the sonar stations' contact manager";
    EXPECT_EQ(s04->StationFlags(), -1);
    // Letter, number and flags travel in value, target and count. Just the first row fits S04; if
    // the letter or the number were ignored, 99 or 98 would overwrite its 17.
    for (const auto& [letter, number, flags] : {std::tuple{'S', 4, 17}, {'S', 5, 99}, {'T', 4, 98}}) {
        _Action a{};
        a.code = 15628;
        a.value = letter;
        a.target = number;
        a.count = flags;
        a.pointer = 55; // not the class word
        EXPECT_EQ(RouteStationAction(nullptr, &a, 1), 1);
    }
    EXPECT_EQ(s04->StationFlags(), 17) << "only the contact of that letter and number";
    DestroyContactManager();
}

} // namespace

namespace {

// The block receives pointers into the own ship rather than copies, so the station reads present
// values and the ship must outlive their use.
TEST_F(RouterTest, MotionAnalysisGetsItsBlockNumbersAndSplits)
{
    DestroyContactManager();
    CreateContactManager();
    ContactManager* m = GetContactManager();
    OwnShip boat;
    boat.PosX = 12.5;
    boat.TrackNewest = 3;
    boat.TrackRing[3] = {100, 200};
    CacheOwnShip(&boat);
    HostContactBlock block{};
    Route(13401, 0, reinterpret_cast<intptr_t>(&block));
    EXPECT_EQ(handled, 1);
    ASSERT_NE(block.ownX, nullptr);
    EXPECT_EQ(*block.ownX, 12.5);
    ASSERT_NE(block.trackNewest, nullptr);
    EXPECT_EQ(*block.trackNewest, 3);
    EXPECT_EQ(*block.trackSlots, 96);
    // The ring is read as a flat row of x and y pairs: the y of slot 3 is at 2 * 3 + 1 = 7, which
    // holds 200.
    EXPECT_EQ(block.trackPoints[2 * 3 + 1], 200);
    EXPECT_EQ(block.ownHeading, &boat.Course);
    EXPECT_EQ(block.contacts, static_cast<ContactListInterface*>(m));
    CacheOwnShip(nullptr);
    // The same block is used again on purpose: the old pointers must be overwritten with null, not
    // left aiming at the former ship.
    Route(13401, 0, reinterpret_cast<intptr_t>(&block));
    EXPECT_EQ(block.ownX, nullptr) << "no own ship: nothing to point at";
    Route(13401, 0, 0);
    EXPECT_EQ(handled, 1) << "no block: accepted, nothing written";

    // Free numbers come from the merged letter's table.
    const intptr_t first = Route(13402).value;
    EXPECT_GT(first, 0);
    EXPECT_NE(Route(13402).value, 0);

    // A merged track splits into its members again; a word that is no listed track is ignored.
    auto* a = new ContactTrack(m);
    a->letter = 'S';
    a->number = 4;
    a->entityId = 7;
    m->AddTrack(a);
    auto* b = new ContactTrack(m);
    b->letter = 'T';
    b->number = 5;
    b->entityId = 8;
    m->AddTrack(b);
    a->MergeContact(*b);
    m->DropTrack(*b, true);
    ASSERT_EQ(m->ContactCount(), 1);
    // This word is no track's address, so it has to be compared with the listed tracks before
    // anything is read through it.
    Route(13406, 0x1234);
    EXPECT_EQ(m->ContactCount(), 1);
    // Cast to the interface first, so that the integer is the address the list is compared by.
    Route(13406, reinterpret_cast<intptr_t>(static_cast<ContactTrackInterface*>(a)));
    EXPECT_EQ(handled, 1);
    EXPECT_EQ(m->ContactCount(), 2);
    DestroyContactManager();
}

} // namespace

namespace {

// A periscope mark has a bearing and no range: the host picks the nearest hull on that line.
TEST_F(RouterTest, AMarkWithoutRangeTakesTheNearestHullOnTheLineOfSight)
{
    // The mirrors added below point at this one local record and so share its length and draught.
    ObjectRecord ship{};
    ship.category = 2; // surface (mask 4166 holds it)
    ship.length = 120;
    ship.draught = 4;
    auto add = [&](int32_t id, double x, double y, double heading) {
        auto* e = new EntityMirror;
        e->id = id;
        e->object = &ship;
        e->sceneTransform[0] = x, e->sceneTransform[1] = y, e->sceneTransform[2] = 0, e->sceneTransform[3] = heading;
        // A failed assertion leaves only this lambda, not the test.
        ASSERT_TRUE(InsertEntity(e));
    };
    add(1, 0, 0, 10);          // the own ship
    add(21, 0, 4000, 90);      // broadside, due north
    add(22, 0, 9000, 90);      // behind it on the same line
    add(23, 3000, 3000, 0);    // north-east
    // Makes entity 1 the observer: bearings are measured from its place at the origin, and it must
    // not be picked itself.
    SetOwnShipId(1);
    struct Case {
        double bearing;
        int32_t id;
    };
    // 0.8 degrees off the centre of a 120 m hull 4 km away still crosses it (up to 0.86).
    for (const Case& c : {Case{0, 21}, Case{359.5, 21}, Case{-0.5, 21}, Case{0.8, 21}, Case{1.0, 0}, Case{45, 23}, Case{20, 0}, Case{180, 0}}) {
        // Half of the 120 m hull seen from 4000 m spans about 0.86 degrees. At 0.8 the line passes
        // 56 m from the centre and hits; at 1.0 it passes 70 m away and misses. Bearing 0 crosses
        // both 21 and 22 and takes the nearer, while 359.5 and -0.5 are the same direction.
        ContactQuery query{0, c.bearing, 0, {}};
        Route(13910, 8, reinterpret_cast<intptr_t>(&query));
        EXPECT_EQ(query.id, c.id) << c.bearing;
    }
    // The bearing was once read as a distance: 4000 m must not pick the ship 4000 m away.
    ContactQuery asDistance{0, 4000, 0, {}};
    Route(13910, 8, reinterpret_cast<intptr_t>(&asDistance));
    EXPECT_NE(asDistance.id, 21);
    SetOwnShipId(0);
}

} // namespace
