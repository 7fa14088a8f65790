// The in-mission container on the test layer: its task bar, read-outs and clock, commands and
// pause, timers, logs and chat, and its saved section.
#include "Velmora/command/GameContainer.h"

#include "Pravel/DialogWindow.h"
#include "Pravel/FramedDialog.h"
#include "Pravel/PopUpButtonPanel.h"
#include "Pravel/PopUpMenuPanel.h"
#include "Velmora/command/GameContainerTesting.h"
#include "Velmora/command/MessageLog.h"
#include "simshared/GameDatabaseRecords.h"
#include "simshared/motion/MotionModel.h"

namespace {

using ContainerTest = ContainerScreen;

TEST_F(ContainerTest, BuiltFromTheTaskBarArtWithItsSixteenElements)
{
    GameContainer& c = Make();
    ASSERT_TRUE(c.Built());
    EXPECT_EQ(TaskBarHeight(), 50);
    int built = 0;
    // Counts the elements that have a widget, so one that failed to build shows up as a smaller
    // number.
    for (int32_t i = 0; i < GameContainer::kElementCount; ++i)
        built += c.Elements()[i].widget != nullptr;
    EXPECT_EQ(built, GameContainer::kElementCount);
    EXPECT_NE(c.Clock(), nullptr);
    EXPECT_NE(c.CompressionButton(), nullptr);
    EXPECT_EQ(c.ShownLog(), 0);
}

TEST_F(ContainerTest, WithoutTheTaskBarNothingIsBuiltAndNothingBreaks)
{
    // Takes the place of the picture the fixture serves, and must come before Make, which is when
    // the container is built. Each call below then has to cope with missing widgets.
    layer.Serve("TaskBar.bmp", [](TestLayer&) -> GxImage3* { return nullptr; });
    GameContainer& c = Make();
    EXPECT_FALSE(c.Built());
    c.UpdateClock();
    c.SetInputLocked(false);
    for (int32_t command : {1500, 1700, 7200, 7500, 7530, 101})
        c.handleCommand(command, 1);
    for (int32_t id : {1030, 1031, 1044})
        c.HandleTaskBarCommand(id);
    c.ClosePanels(true);
    EXPECT_FALSE(c.Load(nullptr, 0));
    c.EndMission(true);
}

TEST_F(ContainerTest, ReadOutsTakeTheShipOncePerSecondOnlyWhileIdle)
{
    GameContainer& c = Make();
    own.Course = 123;
    // The speed read-out shows the magnitude, so -7 is expected as 7.
    own.Speed = -7;
    own.Depth = 450;
    own.FeetUnderKeel = 88;
    Clock().timeOfDay = 3600.2;
    c.UpdateClock();
    EXPECT_EQ(c.ReadOutOf(7200)->GetValue(), 123);
    EXPECT_EQ(c.ReadOutOf(7300)->GetValue(), 7);
    EXPECT_EQ(c.ReadOutOf(7400)->GetValue(), 450);
    EXPECT_STREQ(c.UnderKeel()->GetText(), "00088");
    own.Course = 124;
    // 3600.2 and 3600.9 lie in the same whole second, 3600, so the new course 124 must wait. At
    // 3601.0 the second changes and the figures are taken again.
    Clock().timeOfDay = 3600.9;
    c.UpdateClock();
    EXPECT_EQ(c.ReadOutOf(7200)->GetValue(), 123) << "the same second";
    Clock().timeOfDay = 3601.0;
    c.UpdateClock();
    EXPECT_EQ(c.ReadOutOf(7200)->GetValue(), 124);
    // A click puts the course read-out into editing: the ship's values wait.
    c.SetInputLocked(false);
    c.ReadOutOf(7200)->WMLButtonDown(c.ReadOutOf(7200)->cellWidth / 2, 2);
    ASSERT_TRUE(c.ReadOutOf(7200)->Editing());
    // The value is read back after the click rather than assumed to be 124, so the check holds
    // whatever the click did to it. The ship's 200 must not overwrite it while editing lasts.
    const int64_t edited = c.ReadOutOf(7200)->GetValue();
    own.Course = 200;
    Clock().timeOfDay = 3602.0;
    c.UpdateClock();
    EXPECT_EQ(c.ReadOutOf(7200)->GetValue(), edited);
    // Editing ends by itself within two seconds without further input. The next new second then
    // brings in the ship's 200.
    Advance(2000);
    EXPECT_FALSE(c.ReadOutOf(7200)->Editing());
    Clock().timeOfDay = 3603.0;
    c.UpdateClock();
    EXPECT_EQ(c.ReadOutOf(7200)->GetValue(), 200);
}

TEST_F(ContainerTest, ClockShowsTimeOfDayAndPausedText)
{
    GameContainer& c = Make();
    // 13:07:59 must read 13:07, as the seconds are cut off and not rounded up.
    Clock().timeOfDay = 13 * 3600 + 7 * 60 + 59;
    c.UpdateClock();
    EXPECT_STREQ(c.Clock()->GetText(), "13:07");
    // 25 hours and one minute is 90060 seconds; less a day of 86400 this leaves 3660, which reads
    // 01:01.
    Clock().timeOfDay = 25 * 3600 + 60;
    c.UpdateClock();
    EXPECT_STREQ(c.Clock()->GetText(), "01:01");
    PauseGameLocal(true, nullptr);
    c.UpdateClock();
    EXPECT_STREQ(c.Clock()->GetText(), "PAUSED");
    // The time of day is still the one shown before the pause. A clock that redraws only on a new
    // minute would keep PAUSED here unless the pause also drops the remembered minute.
    PauseGameLocal(false, nullptr);
    c.UpdateClock();
    EXPECT_STREQ(c.Clock()->GetText(), "01:01") << "the minute was forgotten while paused";
}

TEST_F(ContainerTest, StationListSetsColoursAndUnits)
{
    ControllerDefinition d;
    // Thirteen colours are given but only the first eleven are taken over: index 10 reads 0x10A,
    // while index 11 reads 0.
    for (uint32_t i = 0; i < 13; ++i)
        d.colours.push_back(0x100 + i);
    d.units = 1;
    GameContainer& c = Make(&d);
    for (int32_t i = 0; i < 11; ++i)
        EXPECT_EQ(HostInterfaceColour(i), 0x100u + static_cast<uint32_t>(i));
    EXPECT_EQ(HostInterfaceColour(11), 0u);
    int metres = 0;
    // The unit labels are among elements 4 to 7, and exactly two of them must read "m" when units
    // is 1. The cast relies on all four being static texts.
    for (int32_t i = 4; i < 8; ++i)
        metres += std::string(static_cast<StaticText*>(c.Elements()[i].widget)->GetText()) == "m";
    EXPECT_EQ(metres, 2);
    // No motion model or object record is set here, so the whole feet are converted: 300 x 0.3048
    // is 91.44, shown as 91 for both the depth and the water under the keel.
    own.Depth = 300;
    own.FeetUnderKeel = 300;
    Clock().timeOfDay = 10;
    c.UpdateClock();
    EXPECT_EQ(c.ReadOutOf(7400)->GetValue(), 91);
    EXPECT_STREQ(c.UnderKeel()->GetText(), "00091");
    ApplyHostColours({0x1}, 0);
    EXPECT_EQ(HostInterfaceColour(0), 0x1u);
    // Index 1 held 0x101 from the list above. After a list of one colour it reads a built-in
    // value, so a new list does not leave the previous station's colours behind.
    EXPECT_EQ(HostInterfaceColour(1), 0x7C6D5Bu) << "a short list keeps the rest";
}

// In metres the depth read-out takes the keel's depth from the boat's height and its keel offset,
// rounded to the nearest metre, not the whole feet the stations read converted.
TEST_F(ContainerTest, MetresDepthComesFromTheBoatsHeightAndKeel)
{
    ControllerDefinition d;
    d.units = 1;
    GameContainer& c = Make(&d);
    struct Case {
        double z;
        float draught;
        int32_t feet;
        int64_t metres;
    };
    // 26.5 m of keel depth reads 87 ft, which would convert to 26 m.
    const Case cases[] = {{-21.5, 5.0f, 87, 27}, {-10.2, 4.0f, 46, 14}, {-0.3, 6.0f, 20, 6}};
    int second = 100;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.z);
        MotionInit init;
        init.z = k.z;
        MotionModel motion(0, 0, &init);
        ObjectRecord object{};
        object.draught = k.draught;
        own.Motion = &motion;
        own.ObjectRec = &object;
        own.Depth = k.feet;
        // Each case needs a second of its own, because the read-outs are taken once per second;
        // with the same time, the later cases would still show the first one's depth.
        Clock().timeOfDay = ++second;
        c.UpdateClock();
        EXPECT_EQ(c.ReadOutOf(7400)->GetValue(), k.metres);
        // The motion model and the record are locals of this pass, while the own ship lives on in
        // the fixture, so its pointers are cleared before they go.
        own.Motion = nullptr;
        own.ObjectRec = nullptr;
    }
}

TEST_F(ContainerTest, CompressionWrapsAndIsRefusedWhilePausedOrInASession)
{
    GameContainer& c = Make();
    TimeManager* tm = GetTimeManager();
    std::vector<int32_t> seen;
    // Five steps go once round the factors: from 1 through 2, 4, 8 and 16, then back to 1.
    for (int i = 0; i < 5; ++i) {
        c.HandleTaskBarCommand(1030);
        seen.push_back(tm->TimeCompression());
    }
    EXPECT_EQ(seen, (std::vector<int32_t>{2, 4, 8, 16, 1}));
    // Command 1031 steps the other way, so from 1 it wraps to 16, the factor at index 4. The
    // refused commands below must leave both at that.
    c.HandleTaskBarCommand(1031);
    EXPECT_EQ(tm->TimeCompression(), 16);
    EXPECT_EQ(c.CompressionIndex(), 4);
    PauseGameLocal(true, nullptr);
    c.HandleTaskBarCommand(1030);
    EXPECT_EQ(tm->TimeCompression(), 16);
    PauseGameLocal(false, nullptr);
    TestSession session;
    SetContainerSession(&session);
    c.HandleTaskBarCommand(1030);
    EXPECT_EQ(c.CompressionIndex(), 4);
}

TEST_F(ContainerTest, LocalPauseCountNeverGoesBelowZero)
{
    Make();
    bool paused = true;
    // Releasing a pause that was never taken leaves the count at 0 instead of -1, which would
    // swallow the next real pause.
    PauseGameLocal(false, &paused);
    EXPECT_EQ(LocalPauseCount(), 0);
    EXPECT_FALSE(paused);
    PauseGameLocal(true, &paused);
    PauseGameLocal(true, &paused);
    // Pauses are counted, so after two pauses one release still leaves the game paused, and the
    // out value reports the state after the call.
    PauseGameLocal(false, &paused);
    EXPECT_TRUE(paused);
    EXPECT_EQ(LocalPauseCount(), 1);
}

// A new container starts locked. While locked it answers 1 for keys and commands, so they count as
// handled, yet command 1500 does not open the group panel. Once unlocked, a character it has no
// use for gives 0.
TEST_F(ContainerTest, LockedContainerSwallowsInputAndCurrentScreenCommandsChangeNothing)
{
    GameContainer& c = Make();
    ASSERT_TRUE(c.InputLocked());
    EXPECT_EQ(c.WMKeyDown('A', 0), 1);
    EXPECT_EQ(c.WMChar('a', 0), 1);
    EXPECT_EQ(c.handleCommand(1500, 1), 1);
    EXPECT_TRUE(c.GroupPanel()->IsConcealed());
    c.SetInputLocked(false);
    EXPECT_EQ(c.WMChar('a', 0), 0);
    // Asking for the screen that is already shown counts as handled but switches nothing.
    EXPECT_EQ(c.handleCommand(GameContainer::kNavScreen, 0), 1);
    EXPECT_EQ(c.CurrentCommandScreen(), GameContainer::kNavScreen);
}

TEST_F(ContainerTest, GroupHotkeysDoNothingOnceTheShipIsDestroyed)
{
    GameContainer& c = Make();
    c.SetInputLocked(false);
    own.DamagePercent = 100;
    // Goes through the eight group hotkeys, 1044 to 1051. With the damage at 100 percent, each
    // must leave the navigation screen in place.
    for (int32_t id = 1044; id <= 1051; ++id) {
        c.HandleTaskBarCommand(id);
        EXPECT_EQ(c.CurrentCommandScreen(), GameContainer::kNavScreen) << id;
    }
}

TEST_F(ContainerTest, OrdersPanelWithoutRegistrationsHasOnlyNavigate)
{
    GameContainer& c = Make();
    c.SetInputLocked(false);
    // The second argument is the button's state: 1 opens the orders panel, and 0 closes it and
    // clears the container's pointer to it.
    c.handleCommand(1700, 1);
    ASSERT_NE(c.OrdersPanel(), nullptr);
    EXPECT_EQ(c.OrdersRootItems(), std::vector<int32_t>{1097});
    c.handleCommand(1700, 0);
    EXPECT_EQ(c.OrdersPanel(), nullptr);
    CacheOwnShip(nullptr);
    c.handleCommand(1700, 1);
    EXPECT_EQ(c.OrdersPanel(), nullptr) << "no orders without an own ship";
}

// The end can be asked for from more than one place, so the second call must find the work done:
// the count stays at 1. The compression, 8 before, is back at 1.
TEST_F(ContainerTest, EndMissionTwiceWorksOnce)
{
    GameContainer& c = Make();
    GetTimeManager()->SetTimeCompression(8);
    c.EndMission(true);
    c.EndMission(true);
    EXPECT_EQ(c.EndMissionCount(), 1);
    EXPECT_EQ(GetTimeManager()->TimeCompression(), 1);
}

// The mission's end closes what stands open over it: the dialogs of the escape menu, the status
// and the chat are cancelled, and the dialogs' hand pointer, on while the container lives, is off.
TEST_F(ContainerTest, EndMissionCancelsTheOpenDialogsAndTheHandPointer)
{
    GameContainer& c = Make();
    EXPECT_EQ(DialogHandCursor, 1);
    // The dialogs have the container as their parent and live on the stack, so they are gone
    // before TearDown deletes it.
    DialogWindow escape(&c, 1, 7770, 10, 10, 100, 80), chat(&c, 1, 7780, 10, 10, 100, 80), status(&c, 1, 7790, 10, 10, 100, 80);
    c.SetOpenDialog(GameContainer::OpenDialog::Escape, &escape);
    c.SetOpenDialog(GameContainer::OpenDialog::Chat, &chat);
    c.SetOpenDialog(GameContainer::OpenDialog::Status, &status);
    // Passing null empties the slot, so the end no longer reaches this dialog and its result stays
    // 0, while the two still registered receive the cancel.
    c.SetOpenDialog(GameContainer::OpenDialog::Status, nullptr); // closed before the end
    c.EndMission(true);
    EXPECT_EQ(escape.GetResult(), kDialogCancel);
    EXPECT_EQ(chat.GetResult(), kDialogCancel);
    EXPECT_EQ(status.GetResult(), 0) << "a closed dialog is left alone";
    EXPECT_EQ(DialogHandCursor, 0);
}

TEST_F(ContainerTest, TimersAreUniqueByIdAndTheHostPollsUntilEveryoneIsMarked)
{
    TestSession session;
    SetContainerSession(&session);
    GameContainer& c = Make();
    GameContainer::TimerEntry* first = c.AddTimer(72, 500, 0);
    // A second timer with an id already in use gives back the existing entry instead of adding
    // another, even with a different last argument.
    EXPECT_EQ(c.AddTimer(72, 500, 5), first);
    c.RemoveTimers(0);
    // The start runs in two stages: timer 71 waits two seconds and makes request 5, then timer 72
    // asks every half second whether all players are marked.
    c.PrepareMissionStart();
    ASSERT_NE(c.FindTimer(71), nullptr);
    Advance(2000);
    EXPECT_EQ(session.requests, std::vector<int32_t>{5});
    // Three polls without the marks must send no state and keep the input locked, with the timer
    // still there for the next poll.
    for (int i = 0; i < 3; ++i) {
        ASSERT_NE(c.FindTimer(72), nullptr) << i;
        Advance(500);
    }
    EXPECT_TRUE(session.states.empty());
    EXPECT_TRUE(c.InputLocked());
    // The next poll finds the marks: it sends state 2 once, drops timer 72, starts timer 76 and
    // unlocks the input.
    session.marked = true;
    Advance(500);
    EXPECT_EQ(session.states, std::vector<int32_t>{2});
    EXPECT_EQ(c.FindTimer(72), nullptr);
    EXPECT_NE(c.FindTimer(76), nullptr);
    EXPECT_FALSE(c.InputLocked());
}

// The mission's end on the session's word, a tenth of a second after it (never inside the
// notification): the host ended the mission, the session was lost, or the host removed this
// player. Each ends into the debrief, shows the box of its kind and unloads the mission once, as
// the end command does.
TEST_F(ContainerTest, TheSessionsWordEndsAndUnloadsTheMission)
{
    // Reason 4 with value 3 carries the state a host sends when it ends the mission, and shows no
    // box. For reason 3 the value selects the box: 1 gives text 1432 and 2 gives 1431.
    const struct Case {
        int32_t reason, value;
        std::vector<int32_t> boxes;
    } cases[] = {{4, 3, {}}, {3, 1, {1432}}, {3, 2, {1431}}};
    // Kept so it can be put back after the loop, since each pass installs a counter that lives
    // only for that pass. The loop uses only EXPECT checks, which carry on after a failure, so the
    // restoring line is reached.
    ShellServices* shell = Shell().services;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.reason * 10 + k.value);
        UnloadCounter services;
        Shell().services = &services;
        TestSession session;
        session.host = false;
        session.local = 2;
        SetContainerSession(&session);
        GameContainer& c = Make();
        EXPECT_TRUE(c.SessionNotify(k.reason, &k.value));
        // The notification itself must not unload the mission; it only sets the end going, and the
        // work is done once the 100 ms have passed.
        EXPECT_EQ(services.unloads, 0);
        Advance(100);
        EXPECT_EQ(c.EndMissionCount(), 1);
        EXPECT_EQ(services.unloads, 1);
        EXPECT_EQ(session.boxes, k.boxes);
        EXPECT_EQ(session.requests, std::vector<int32_t>{2}) << "the client releases its boat";
        // Two more delays go by to show that the timer fires only once and does not unload a
        // second time.
        Advance(200);
        EXPECT_EQ(services.unloads, 1);
        // The container is deleted before this pass's session and services go out of scope, and
        // the pointer is cleared so that the next Make and TearDown start clean.
        delete container;
        container = nullptr;
        SetContainerSession(nullptr);
    }
    Shell().services = shell;
}

// The end command's work after its OK: the host tells its players the mission ended, then ends
// and unloads it; a client only asks to leave (the host's removal ends its mission); a single
// player ends and unloads.
TEST_F(ContainerTest, TheConfirmedEndEndsTheHostsMissionAndLetsAClientLeave)
{
    const struct Case {
        const char* who;
        bool session, host;
        std::vector<int32_t> states, requests;
        // The host sends state 3 and request 3 and ends once. The client sends only request 6 and
        // does not end here. A single player sends nothing and ends once. The last figure serves
        // both the end count and the unload count.
        int ends;
    } cases[] = {{"host", true, true, {3}, {3}, 1}, {"client", true, false, {}, {6}, 0}, {"single", false, false, {}, {}, 1}};
    ShellServices* shell = Shell().services;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.who);
        UnloadCounter services;
        Shell().services = &services;
        TestSession session;
        session.host = k.host;
        // A null session is what makes the container treat the game as single player.
        SetContainerSession(k.session ? &session : nullptr);
        GameContainer& c = Make();
        c.EndMissionConfirmed();
        EXPECT_EQ(session.states, k.states);
        EXPECT_EQ(session.requests, k.requests);
        // Only a client is marked as leaving; a host that ends its own mission is not.
        EXPECT_EQ(session.leaving, k.session && !k.host);
        EXPECT_EQ(c.EndMissionCount(), k.ends);
        EXPECT_EQ(services.unloads, k.ends);
        delete container;
        container = nullptr;
        SetContainerSession(nullptr);
    }
    Shell().services = shell;
}

TEST_F(ContainerTest, ChatLinesNameSessionPlayersOnly)
{
    TestSession session;
    SetContainerSession(&session);
    GameContainer& c = Make();
    MessageLog* chat = c.Log(2);
    ChatLine line{2, "hello"};
    // Reason 6 carries a pointer to a chat line. Player 2 is in the session, so the line gets "Bo
    // : " in front; sender 7 is not, so that text stands without a name.
    c.SessionNotify(6, &line);
    ChatLine stranger{7, "who am I"};
    c.SessionNotify(6, &stranger);
    ASSERT_EQ(chat->LineCount(), 2);
    EXPECT_STREQ(chat->Line(0), "Bo : hello");
    EXPECT_EQ(chat->LineColour(0), GetChatColour(2));
    EXPECT_STREQ(chat->Line(1), "who am I");
    // Ids outside the range of player colours share one fallback colour, whether too low or too
    // high.
    EXPECT_EQ(GetChatColour(-1), GetChatColour(7));
    // Cleared by hand because the two lines above came from others. Player 1 is the local one, so
    // the next line must be added without setting the flag again.
    chat->newLines = false;
    ChatLine mine{1, "<FONT x>mine"};
    c.SessionNotify(6, &mine);
    EXPECT_FALSE(chat->newLines) << "the local player's own line does not blink a quiet log";
    EXPECT_STREQ(chat->Line(2), "Ana : <FONT x>mine");
    // Without a session the chat log cannot be selected, so the radio log chosen just before stays
    // shown.
    SetContainerSession(nullptr);
    c.SelectRadioLog();
    c.SelectChatLog();
    EXPECT_EQ(c.ShownLog(), 1) << "no chat log outside a session";
}

TEST_F(ContainerTest, SavedSectionRoundTripsAndABadOneFails)
{
    GameContainer& c = Make();
    c.Log(0)->AddLine(0x123456, "crew line");
    c.Log(1)->AddLine(0xFFFFC0, "radio line");
    c.Log(1)->AddLine(0xFFFFFF, "second");
    // This and the next lines move the shown log, the new-line flag and the radio colour to chosen
    // values, so that the section carries more than just the logs' text.
    c.SelectRadioLog();
    c.Log(0)->newLines = true;
    SetRadioColourIndex(2);
    const std::vector<uint8_t> saved = c.Save();
    delete container;
    container = nullptr;
    GameContainer& d = Make();
    ASSERT_TRUE(d.Load(saved.data(), saved.size()));
    // Saving again and comparing the bytes checks everything the section holds at once, including
    // parts not looked at one by one below.
    EXPECT_EQ(d.Save(), saved);
    EXPECT_EQ(d.ShownLog(), 1);
    EXPECT_STREQ(d.Log(1)->Line(1), "second");
    EXPECT_EQ(GetRadioColourIndex(), 2);
    // The cuts are an empty section, one that ends inside its first four bytes, one cut in half
    // and one short of its last byte. The colour is set to 0 before each, so a load that applied
    // anything before failing would show up as 2.
    for (size_t cut : {size_t{0}, size_t{3}, saved.size() / 2, saved.size() - 1}) {
        SetRadioColourIndex(0);
        EXPECT_FALSE(d.Load(saved.data(), cut)) << cut;
        EXPECT_EQ(GetRadioColourIndex(), 0) << "a bad section changes nothing";
    }
    std::vector<uint8_t> huge = saved;
    // Sets the lowest and highest of the first four bytes. Read as a little-endian number they
    // exceed two thousand million, far beyond what the section can hold, and the load has to
    // refuse it.
    huge[0] = 0xFF;
    huge[3] = 0x7F;
    EXPECT_FALSE(d.Load(huge.data(), huge.size()));
}

// A loaded game's task bar reads as the saved run's did and changes on the seconds it did: the
// figures it showed come back with the second they were taken in. A save written before the
// bar's part loads too.
TEST_F(ContainerTest, TheTaskBarComesBackAsItShowedAndChangesOnTheSavedSeconds)
{
    GameContainer& c = Make();
    own.Course = 123;
    own.Speed = 7;
    own.Depth = 450;
    own.FeetUnderKeel = 88;
    Clock().timeOfDay = 3600.2;
    c.UpdateClock();
    const std::vector<uint8_t> saved = c.Save();
    delete container;
    container = nullptr;
    GameContainer& d = Make();
    // The ship's figures are changed before the load, so a bar filled from the ship instead of the
    // section would show 200 and 99.
    own.Course = 200;
    own.FeetUnderKeel = 99;
    ASSERT_TRUE(d.Load(saved.data(), saved.size()));
    EXPECT_EQ(d.ReadOutOf(7200)->GetValue(), 123);
    EXPECT_EQ(d.ReadOutOf(7300)->GetValue(), 7);
    EXPECT_EQ(d.ReadOutOf(7400)->GetValue(), 450);
    EXPECT_STREQ(d.UnderKeel()->GetText(), "00088");
    // 3600.7 is still in the saved second 3600, so nothing is taken from the ship and a new save
    // equals the old one byte for byte. 3601.0 begins the next second and brings in the new
    // figures.
    Clock().timeOfDay = 3600.7;
    d.UpdateClock();
    EXPECT_EQ(d.ReadOutOf(7200)->GetValue(), 123) << "the saved second goes on";
    EXPECT_STREQ(d.UnderKeel()->GetText(), "00088");
    EXPECT_EQ(d.Save(), saved);
    Clock().timeOfDay = 3601.0;
    d.UpdateClock();
    EXPECT_EQ(d.ReadOutOf(7200)->GetValue(), 200);
    EXPECT_STREQ(d.UnderKeel()->GetText(), "00099");

    // The earlier layout ends with the radio colour; a bar part of another tag or a keel text
    // longer than the bar's fails.
    const size_t barPart = 4 + 4 * 8 + 4 + 5;
    ContainerSection read;
    EXPECT_TRUE(ReadContainerSection(saved.data(), saved.size() - barPart, read));
    EXPECT_FALSE(read.taskBar);
    std::vector<uint8_t> tag = saved;
    tag[saved.size() - barPart] ^= 1;
    EXPECT_FALSE(ReadContainerSection(tag.data(), tag.size(), read));
    std::vector<uint8_t> longKeel = saved;
    // The text's length starts nine bytes from the end, before its five characters. Changing it
    // from 5 to 40 makes it longer than the bar's text and than the bytes that are left.
    longKeel[saved.size() - 9] = 40;
    EXPECT_FALSE(ReadContainerSection(longKeel.data(), longKeel.size(), read));
}

} // namespace

namespace {

TEST_F(ContainerTest, GroupWhoseFirstStationFailedHasItsButtonDisabled)
{
    layer.Serve("GRP.bmp", [](TestLayer& l) { return l.CreateImage(70, 140, 16, kGxImageMemory, nullptr); });
    ControllerTable table;
    table.Read("[Interface] \"SUB\" 1 [DLL] \"Gone.DLL\" \"GRP.bmp\" 6 [DLL] \"Also.DLL\" \"GRP.bmp\" 7 [Nav] \"GRP.bmp\" 12 [END]", 'e');
    // The definition is a reference into the table, so the table must stay alive and unchanged
    // while the container uses it.
    ControllerDefinition& d = table.definitions.at(0);
    GameContainer& c = Make(&d);
    c.BuildStationButtons(&d);
    c.RefreshStationButtons();
    // Answers -1 for a button that does not exist, so a missing button is not mistaken for a
    // disabled one, which gives 0.
    auto enabled = [&](int32_t buttonId) {
        auto* b = static_cast<BaseWidget*>(c.GroupPanel()->FindChildById(buttonId));
        return b ? b->enabled : -1;
    };
    // The first two groups have buttons 100 and 101, and each names a library that cannot be
    // loaded, so both are disabled.
    EXPECT_EQ(enabled(100), 0);
    EXPECT_EQ(enabled(101), 0);
    EXPECT_EQ(enabled(GameContainer::kNavScreen), 1) << "the navigation group has no station to fail";
    c.SetInputLocked(false);
    EXPECT_FALSE(c.SwitchToGroup(0));
    c.handleCommand(100, 0);
    EXPECT_EQ(c.CurrentCommandScreen(), GameContainer::kNavScreen) << "no window to show: the current screen stays";
}

} // namespace

#include <filesystem>

#include "Velmora/soundmanager/SoundManager.h"
#include "Velmora/soundmanager/SoundManagerTesting.h"
#include "Velmora/command/DLLHostWindow.h"
#include "Velmora/media/AggIo.h"
#include "Velmora/shell/ShellSound.h"
#include "Velmora/sound/SoundTesting.h"
#include "platform/FileIO.h"
#include "platform/MediaFile.h"

namespace {

// A station folder whose effects archive holds the engine loop.
struct EngineLoopWorld : ShellSoundWorld {
    std::string folder;
    std::string StationFolder() const override { return folder; }
};

TEST_F(ContainerTest, TheBroadbandSonarSilencesTheOwnEngineLoop)
{
    EngineLoopWorld world;
    world.folder = SoundPath("engineloop");
    std::filesystem::create_directories(world.folder);
    std::vector<uint8_t> wave;
    ASSERT_TRUE(platform::ReadWholeFile(WriteConstantWave("engineloop_src.wav", 22050, 1, 16, 4410, {3000}), wave));
    const std::string archive = world.folder + "/sfx.agg";
    // Removes what an earlier run left, so the archive holds only the wave written below.
    std::filesystem::remove(archive);
    InstallAggIoProc();
    const uint32_t number = OpenAggArchive(archive.c_str(), 1);
    // The name joins the archive and the entry inside it with a plus sign. Opening it depends on
    // the archive procedure installed above, so that call has to come first.
    platform::MediaFile* f = platform::MediaOpen((archive + "+engine.wav").c_str(), nullptr, platform::kMediaWrite | platform::kMediaCreate);
    if (!f)
        GTEST_SKIP() << "the archive procedure was shut down by an earlier test of this process";
    ASSERT_EQ(platform::MediaWrite(f, wave.data(), static_cast<int64_t>(wave.size())), static_cast<int64_t>(wave.size()));
    platform::MediaClose(f);
    if (number)
        CloseAggArchive(number);

    ResetSoundLibraryForTest();
    ASSERT_TRUE(CreateSoundManager(world, SoundSettings{}, QuietStartup()));
    SoundManager& sm = *GetSoundManager();
    sm.StartEngineSound();
    ASSERT_NE(sm.EngineSound(), nullptr);
    AdvanceSoundClock(50); // the loop's first fill starts it
    ASSERT_TRUE(sm.IsEngineSoundPlaying());
    GameContainer& c = Make();
    auto* sonar = new StationWindow(root, "iface/SUB", "Gone.DLL", 0, 0, 800, 550, 1, nullptr, true);
    auto* helm = new StationWindow(root, "iface/SUB", "Gone.DLL", 0, 0, 800, 550, 2, nullptr, true);
    const struct {
        StationWindow* window;
        int32_t stationId;
        bool playing;
    } steps[] = {{sonar, 9040, false}, {sonar, 9040, false}, {helm, 9140, true}, {helm, 9140, true}, {sonar, 9040, false}, {helm, 9050, true}};
    for (const auto& s : steps) {
        c.ShowStation(s.window, s.stationId);
        // The sound clock is moved on after each switch, so the loop can stop or start before its
        // state is checked.
        AdvanceSoundClock(50);
        EXPECT_EQ(sm.IsEngineSoundPlaying(), s.playing) << s.stationId;
    }
    // The container lets go of the shown window before both are deleted, so it is not left holding
    // a pointer to a deleted one.
    c.ShowStation(nullptr, 9140);
    c.AttachPopup(nullptr);
    delete sonar;
    delete helm;
    DestroySoundManager();
    ResetSoundLibraryForTest();
}

} // namespace

#include <unistd.h>

#include "Pravel/MenuPopUp.h"
#include "Velmora/graphics/GxArchive.h"
#include "Velmora/command/WidgetFactory.h"

namespace {

// A station folder "sub" whose task-bar archive holds the group strips, and another station's
// folder that a station may leave selected.
struct TwoStationFolders {
    TwoStationFolders()
    {
        // The process id in the name keeps test processes that run at the same time out of each
        // other's folders.
        root = std::filesystem::temp_directory_path() / ("velmora_groups_" + std::to_string(::getpid()));
        std::filesystem::create_directories(root / "sub/taskbar");
        std::filesystem::create_directories(root / "other/taskbar");
    }
    ~TwoStationFolders() { std::filesystem::remove_all(root); }
    std::filesystem::path root;
};

// The group strips load, when the panel opens, from wherever a station left the folders: the
// panel must select the station folder's task-bar archive itself, and it stands on the task bar
// with a row for each group.
TEST_F(ContainerTest, TheGroupPanelOpensWithItsStripsWhateverFolderAStationSelected)
{
    TwoStationFolders folders;
    FolderArchiveReader archives;
    layer.UseArchives(&archives, (folders.root / "graphics").string());
    const std::string wanted = (folders.root / "sub/taskbar").string();
    std::vector<std::string> from;
    // Notes which archive is selected at each load and gives a picture only from the wanted one,
    // so a load from the wrong folder leaves its button without art and is also seen in the list.
    layer.Serve("GRP.bmp", [&](TestLayer& l) -> GxImage3* {
        from.push_back(archives.CurrentArchive());
        return archives.CurrentArchive() == wanted ? l.CreateImage(70, 140, 16, kGxImageMemory, nullptr) : nullptr;
    });
    SetStationFolder((folders.root / "sub").string());
    ControllerTable table;
    table.Read("[Interface] \"SUB\" 1 [DLL] \"A.DLL\" \"GRP.bmp\" 6 [DLL] \"B.DLL\" \"GRP.bmp\" 7 [Nav] \"GRP.bmp\" 12 [END]", 'e');
    ControllerDefinition& d = table.definitions.at(0);
    GameContainer& c = Make(&d);
    c.BuildStationButtons(&d);
    PopUpButtonPanel* panel = c.GroupPanel();
    // The bar takes 50 of the 600 rows, so the panel's foot is at 550. Three groups of 46 make it
    // 138 high, which puts its top at 412.
    EXPECT_EQ(panel->y + panel->fullHeight, 600 - TaskBarHeight());
    EXPECT_EQ(panel->fullHeight, 3 * 46) << "one row of a 70 x 46 button for each group";
    // Another screen took the panel's pictures; a station selected its own folder since.
    panel->unloadMemObjects();
    panel->unloaded = 1;
    archives.SetArchiveDirectory((folders.root / "other").c_str());
    // Forgets the loads made while the panel was built, so the list below holds only those caused
    // by opening it: three, one for each group.
    from.clear();
    c.SetInputLocked(false);
    c.handleCommand(1500, 1);
    EXPECT_EQ(from, std::vector<std::string>(3, wanted));
    EXPECT_FALSE(panel->IsConcealed());
    EXPECT_EQ(panel->height, panel->fullHeight);
    // The relative name is looked up in the folder selected now. That it leads to the other
    // station's archive shows that opening the panel put back the folder it had changed.
    EXPECT_TRUE(archives.SelectArchive("taskbar"));
    EXPECT_EQ(archives.CurrentArchive(), (folders.root / "other/taskbar").string()) << "the station's folder is selected again";
    // The archive reader is a local while the layer belongs to the fixture, so the layer has to
    // let go of it here. The station folder outlives the test too and is reset.
    layer.UseArchives(nullptr, "");
    SetStationFolder("");
}

// The order callbacks are plain functions and cannot capture a test's locals, so the runs are
// collected here; the test clears the list first.
std::vector<std::string> g_ran;
// An empty label means the order is not on offer now, so of the two registered tubes only key 8600
// gets an entry in the menu.
const char* TubeLabel(int32_t, int32_t key, int32_t, intptr_t) { return key == 8600 ? "Ext. tube 1: torpedo at M01" : ""; }
void RunOrder(int32_t code, int32_t key, int32_t value, intptr_t) { g_ran.push_back(std::to_string(code) + " " + std::to_string(key) + " " + std::to_string(value)); }

// The orders button opens the menu the stations registered, its foot on the task bar, and an
// entry chosen there runs its order once; the panel goes with the choice.
TEST_F(ContainerTest, TheOrdersButtonShowsTheRegisteredOrdersAndAChoiceRunsOne)
{
    g_ran.clear();
    for (const OrderRegistration& r : {OrderRegistration{8108, 8600, TubeLabel, RunOrder, 0}, OrderRegistration{8108, 8601, TubeLabel, RunOrder, 1}})
        RegisterNamedRecord(&r);
    GameContainer& c = Make();
    c.SetInputLocked(false);
    c.handleCommand(1700, 1);
    PopUpMenuPanel* panel = c.OrdersPanel();
    ASSERT_NE(panel, nullptr);
    ASSERT_NE(panel->mainMenu, nullptr);
    // The registered tube orders put item 1270 in front of 1097, which is there even without any
    // registrations.
    EXPECT_EQ(c.OrdersRootItems(), (std::vector<int32_t>{1270, 1097}));
    Advance(200);
    EXPECT_GT(panel->fullHeight, 0);
    EXPECT_EQ(panel->height, panel->fullHeight) << "opened to the menu's height";
    EXPECT_TRUE(panel->mainMenu->visible);
    EXPECT_EQ(panel->mainMenu->y + panel->mainMenu->GetHeight(), 600 - TaskBarHeight());
    EXPECT_EQ(panel->y, panel->mainMenu->y);
    PanelMenuPopUp* tubes = panel->FindSubMenu(8078);
    ASSERT_NE(tubes, nullptr);
    ASSERT_EQ(tubes->ItemCount(), 1) << "only the tube with a label is offered";
    EXPECT_EQ(tubes->Item(0).text, "Ext. tube 1: torpedo at M01");
    // Pointing at the root's tube item opens its submenu; a click on the entry fires.
    const int32_t rowHeight = panel->mainMenu->GetHeight() / panel->mainMenu->ItemCount();
    Move(panel->mainMenu->x + 10, panel->mainMenu->y + rowHeight / 2);
    Advance(1000);
    ASSERT_TRUE(tubes->visible);
    // The submenu has a single entry, so the middle of its height is sure to hit it.
    Click(tubes->x + 20, tubes->y + tubes->GetHeight() / 2);
    // Comparing the whole list also shows that the order ran only once, with the code and key it
    // was registered under.
    EXPECT_EQ(g_ran, std::vector<std::string>{"8108 8600 0"});
    EXPECT_EQ(c.OrdersPanel(), nullptr) << "the panel goes once an order is chosen";
    // Registrations outlive the container. Left in place, they would add items to the menu of the
    // test that expects only 1097.
    ClearNamedRecords();
}

} // namespace
