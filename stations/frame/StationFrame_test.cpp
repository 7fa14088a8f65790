// The station frame as a host sees it: the sample station driven through the test host.
#include "stations/frame/StationFrame.h"

#include <cstdlib>

#include <gtest/gtest.h>

#include "stations/sample/SampleStation.h"
#include "stations/testhost/StationTestHost.h"

namespace {

// Drives the built sample station through its exported functions and checks what a host would see:
// the records each command returns, the code each finish answers, and the blocks still allocated.
// The fixture loads a station for each test, and the test sends the services command and then the
// start event before it needs the host's allocator or the window tree. Blocks and faults are
// counted in the single TestServices object shared by all stations in the process, so several
// tests compare against a baseline. The closing tests call the header's inline functions directly,
// without a station.
const std::string kLib = std::string(VELMORA_BINARY_DIR) + "/lib/";
// The start event's second argument: width 800 in the low word, height 550 in the high word. The
// first argument is sent as 0, which puts the window at (0, 0).
constexpr intptr_t kStationSize = (550 << 16) | 800;

// Keeps the records' order and copies them whole, but a pointer inside a copy still refers to the
// original memory. Tests use it to pick one kind of record out of a reply that may also carry
// others.
std::vector<_Action> WithCode(const std::vector<_Action>& records, int32_t code)
{
    std::vector<_Action> out;
    for (const _Action& r : records)
        if (r.code == code)
            out.push_back(r);
    return out;
}

// Each test gets its own TestStation. Teardown sends exit even when the test already did, so a
// second exit has to be harmless to the station.
class StationFrame : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The host services are one shared object, so they are reset before the library loads and
        // its first calls are counted from a known state.
        TestServices::Get().Reset();
        std::string error;
        ASSERT_TRUE(station.Load(kLib + "SampleStation.so", &error)) << error;
    }
    void TearDown() override
    {
        station.Command(DLLCMD_EXIT, 0, 0); // frees the window tree and the timers
        // Checked after exit, so faults raised while the station tears down count too. The message
        // is evaluated only when the check fails, which is why front() is never called on an empty
        // list.
        EXPECT_TRUE(TestServices::Get().faults.empty()) << TestServices::Get().faults.front();
        EXPECT_TRUE(station.faults.empty()) << station.faults.front();
    }
    // The order matters: the station appends its records through the host's allocator, which it
    // has only once the services command has been answered.
    void Start(TestStation& s)
    {
        s.Command(DLLCMD_GETSERVICES, 0, 0);
        s.Command(DLLCMD_STARTEVENT, 0, kStationSize);
    }
    void Start() { Start(station); }

    TestStation station;
};

TEST_F(StationFrame, ServiceAnswerInAnyOrderFillsTheRequestedSlotsAndGoesBackToTheLibraryHeap)
{
    // The host answers the service records out of order, so the station must match each answer by
    // its id and not by its position in the request.
    station.shuffleServices = true;
    const auto request = station.Command(DLLCMD_GETSERVICES, 0, 0);
    ASSERT_EQ(request.count, kStationServiceCount);
    EXPECT_EQ(TestServices::Get().LiveBlocks(), 0u); // the request never reached the host's free
    // This message makes the station report its slots, one record each, with the service id in
    // target and the stored answer in data.
    const auto report = station.Command(DLLCMD_MESSAGE, kSampleReportServices, 0);
    ASSERT_EQ(report.count, kStationServiceCount);
    for (const _Action& r : report.records) {
        // 1350's record came back under an unknown id: its slot stays empty, the unknown id is ignored.
        const intptr_t expected = r.target == DLLSERVICE_NOOP ? 0 : TestServices::Get().Answer(r.target);
        EXPECT_EQ(r.data, expected) << "service " << r.target;
    }
}

TEST_F(StationFrame, AnOrderReachesTheHostsMenuOnlyWhereTheHostOffersOne)
{
    // Before the services are answered there is no menu to register with (nor an allocator to report with).
    station.Command(DLLCMD_MESSAGE, kSampleRegisterOrder, 0);
    EXPECT_TRUE(TestServices::Get().orders.empty());
    Start();
    const auto later = station.Command(DLLCMD_MESSAGE, kSampleRegisterOrder, 0);
    ASSERT_EQ(later.count, 1);
    // The station reports the result of RegisterHostOrder in value: 1 means the host took the
    // entry.
    EXPECT_EQ(later.records[0].value, 1);
    const auto& orders = TestServices::Get().orders;
    ASSERT_EQ(orders.size(), 1u);
    EXPECT_EQ(orders[0].code, kSampleRegisterOrder);
    EXPECT_EQ(orders[0].key, kSampleRegisterOrder);
    EXPECT_EQ(orders[0].value, 7);
    ASSERT_NE(orders[0].label, nullptr);
    // The label is a function inside the loaded library, so it can be called only while the
    // station stays loaded. The 7 is the value given at registration, handed back as the host
    // would do it.
    EXPECT_STREQ(orders[0].label(kSampleRegisterOrder, kSampleRegisterOrder, 7, 0), "Sample order");
}

TEST_F(StationFrame, StartEventSendsOneSaveRecordRequestAndHandsTheAnswerToTheStation)
{
    // The counter is the saved block read least significant byte first: 42, 1, 0, 0 gives 42 + 1 *
    // 256 = 298. Without a saved mission the counter starts at 0.
    struct Case {
        std::vector<uint8_t> saved; // empty: no saved mission
        int32_t counter;
    };
    for (const Case& c : {Case{{}, 0}, Case{{42, 1, 0, 0}, 298}}) {
        SCOPED_TRACE(c.counter);
        // Reset again for each case, so that the list of sent actions holds this start event's
        // request alone.
        TestServices::Get().Reset();
        TestStation s;
        // The two cases use different library files, so the saved one does not start in the
        // library the unsaved one has just run in.
        ASSERT_TRUE(s.Load(kLib + (c.saved.empty() ? "SampleStation.so" : "SampleStationCopy.so"), nullptr));
        MemorySaveStream stream;
        stream.Bytes() = c.saved;
        if (!c.saved.empty())
            TestServices::Get().loadStream = &stream;
        s.Command(DLLCMD_GETSERVICES, 0, 0);
        const auto start = s.Command(DLLCMD_STARTEVENT, 0, kStationSize);
        const auto& sent = TestServices::Get().sent;
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].station, -1);
        EXPECT_EQ(sent[0].count, 1);
        EXPECT_EQ(sent[0].first.code, DLLACTION_SAVERECORD);
        EXPECT_EQ(sent[0].first.pointer, 1);
        const auto readout = WithCode(start.records, DLLACTION_WIDGETSETTING);
        ASSERT_EQ(readout.size(), 1u);
        EXPECT_EQ(*reinterpret_cast<const int32_t*>(readout[0].pointer), c.counter);
        // The station must read the block to its end and no further: 4 bytes in the saved case, 0
        // when there was nothing to read.
        EXPECT_EQ(stream.Position(), c.saved.size());
        s.Command(DLLCMD_EXIT, 0, 0);
    }
}

TEST_F(StationFrame, SavedBlockIsTheCounterInFourLittleEndianBytes)
{
    Start();
    // Each button message raises the sample's counter by one, so three of them make the value 3
    // that is saved below.
    for (int i = 0; i < 3; ++i)
        station.Command(DLLCMD_MESSAGE, kSampleButton, 0);
    MemorySaveStream stream;
    StationSaveRecord record{&stream, kStationSaveMarker};
    station.Command(DLLCMD_MESSAGE, HostMessageCommand(kHostMessageSave), reinterpret_cast<intptr_t>(&record));
    // Comparing the whole stream also proves that nothing is written before or after the four
    // bytes.
    EXPECT_EQ(stream.Bytes(), (std::vector<uint8_t>{3, 0, 0, 0}));
}

// A timer's life runs through four steps: a left press in the child creates it, the next
// announcing command returns its start record, a right press removes it, and the next announcing
// command returns its stop record, after which its block is freed.
TEST_F(StationFrame, TimerAddedInAMouseEventIsAnnouncedOnlyByTheNextAnnouncingCommand)
{
    Start();
    const intptr_t inChild = PackStationPoint(150, 150);
    // Each announcing command in turn: the timer added by the press is announced once, its removal
    // (twice over) announced once and released once.
    for (int32_t code : {DLLCMD_MESSAGE, DLLCMD_LOADMEMOBJECTS, DLLCMD_UNLOADMEMOBJECTS, DLLCMD_TIMER, DLLCMD_STARTEVENT}) {
        SCOPED_TRACE(code);
        // Taken afresh on each pass, because timers already running hold blocks of their own.
        const size_t baseline = TestServices::Get().LiveBlocks();
        EXPECT_TRUE(WithCode(station.Command(DLLCMD_LBUTTONDOWN, 0, inChild).records, DLLACTION_STARTTIMER).empty());
        EXPECT_EQ(TestServices::Get().LiveBlocks(), baseline + 1);
        for (int32_t quiet : {DLLCMD_MOUSEMOVE, DLLCMD_DRAW, DLLCMD_INVALIDATE, DLLCMD_KEYDOWN, DLLCMD_NONE, DLLCMD_MOUSELEAVE}) {
            // Draw takes an image pointer in its second argument, where the other commands here
            // can be given the packed point.
            const intptr_t b = quiet == DLLCMD_DRAW ? reinterpret_cast<intptr_t>(TestServices::Get().Screen()) : inChild;
            EXPECT_TRUE(WithCode(station.Command(quiet, 0, b).records, DLLACTION_STARTTIMER).empty()) << quiet;
        }
        const auto announced = WithCode(station.Command(code, 0, 0).records, DLLACTION_STARTTIMER);
        ASSERT_EQ(announced.size(), 1u);
        EXPECT_EQ(reinterpret_cast<TimerInfo*>(announced[0].data)->id, kSampleChildTimerId);
        EXPECT_TRUE(WithCode(station.Command(code, 0, 0).records, DLLACTION_STARTTIMER).empty());

        station.Command(DLLCMD_RBUTTONDOWN, 0, inChild);
        const auto stopped = WithCode(station.Command(code, 0, 0).records, DLLACTION_STOPTIMER);
        ASSERT_EQ(stopped.size(), 1u);
        // The stop record must carry the same TimerInfo address as the start record. The block has
        // been freed by now, so the addresses may be compared but not followed.
        EXPECT_EQ(stopped[0].data, announced[0].data);
        EXPECT_EQ(TestServices::Get().LiveBlocks(), baseline);
        EXPECT_TRUE(WithCode(station.Command(code, 0, 0).records, DLLACTION_STOPTIMER).empty());
    }
}

// The host never heard of this timer, yet one stop record is still sent, and it is finishing that
// command which releases the block. No start record may appear, since it would announce a timer
// that is already removed.
TEST_F(StationFrame, TimerRemovedBeforeItsAnnouncementIsOnlyStoppedAndReleasedOnce)
{
    Start();
    const size_t baseline = TestServices::Get().LiveBlocks();
    station.Command(DLLCMD_LBUTTONDOWN, 0, PackStationPoint(150, 150));
    station.Command(DLLCMD_RBUTTONDOWN, 0, PackStationPoint(150, 150));
    const auto records = station.Command(DLLCMD_MESSAGE, 0, 0).records;
    EXPECT_TRUE(WithCode(records, DLLACTION_STARTTIMER).empty());
    EXPECT_EQ(WithCode(records, DLLACTION_STOPTIMER).size(), 1u);
    EXPECT_EQ(TestServices::Get().LiveBlocks(), baseline);
}

TEST_F(StationFrame, StopAnnouncedByNestedCommandsIsReleasedByTheFirstToFinish)
{
    Start();
    const size_t baseline = TestServices::Get().LiveBlocks();
    station.Command(DLLCMD_LBUTTONDOWN, 0, PackStationPoint(150, 150));
    // Announces the start first, so that the later message commands have only the stop to report.
    station.Command(DLLCMD_MESSAGE, 0, 0);
    station.Command(DLLCMD_RBUTTONDOWN, 0, PackStationPoint(150, 150));
    size_t innerStops = 0;
    bool nested = false;
    // The callback runs while the outer command's records are being handled, before its finish.
    // The flag is set before the inner command is sent, because that command returns a stop record
    // too and would otherwise nest again without end.
    station.onRecord = [&](TestStation& s, _Action& r, int32_t command) {
        if (command == DLLCMD_MESSAGE && r.code == DLLACTION_STOPTIMER && !nested) {
            nested = true;
            innerStops = WithCode(s.Command(DLLCMD_MESSAGE, 0, 0).records, DLLACTION_STOPTIMER).size();
        }
    };
    EXPECT_EQ(WithCode(station.Command(DLLCMD_MESSAGE, 0, 0).records, DLLACTION_STOPTIMER).size(), 1u);
    EXPECT_EQ(innerStops, 1u); // still announced: not handled yet
    // The inner finish released the timer, so the outer one must find it gone: a single block is
    // given back, and a second free would show up as a fault at teardown.
    EXPECT_EQ(TestServices::Get().LiveBlocks(), baseline);
}

TEST_F(StationFrame, CommandSentWhileTheStartRecordsAreHandledFinishesInsideThem)
{
    station.Command(DLLCMD_GETSERVICES, 0, 0);
    int32_t innerFinished = 0;
    _Action* outerArray = nullptr;
    station.onRecord = [&](TestStation& s, _Action& r, int32_t command) {
        // The inner command is sent once, for the first start record: innerFinished is 0 until it
        // returns. Records of the inner command itself are passed over by the command check, since
        // innerFinished is still 0 while they are handled.
        if (command != DLLCMD_STARTEVENT || innerFinished)
            return;
        outerArray = &r;
        innerFinished = s.Command(DLLCMD_MESSAGE, kSampleButton, 0).finished;
    };
    const auto outer = station.Command(DLLCMD_STARTEVENT, 0, kStationSize);
    // The finishes pair innermost first: the message is finished while the start event is still
    // open, and the start event's own finish must still answer its own code.
    EXPECT_EQ(innerFinished, DLLCMD_MESSAGE);
    EXPECT_EQ(outer.finished, DLLCMD_STARTEVENT);
    EXPECT_NE(outerArray, nullptr);
    // Only the blink timer's record is still allocated: both arrays were freed, each once.
    EXPECT_EQ(TestServices::Get().LiveBlocks(), 1u);
}

TEST_F(StationFrame, FinishWithoutACommandKeepsTheStackEmptyAndAnswersTheBottomCode)
{
    // No command has been handled yet, so the bottom of the stack still holds code 0.
    EXPECT_EQ(station.finish(0), 0);
    station.Command(DLLCMD_GETSERVICES, 0, 0);
    station.Command(DLLCMD_LOADMEMOBJECTS, 0, 0);
    // Both commands used the bottom entry in turn, so it holds the later code. A surplus finish
    // answers that code again and does not lower the depth below empty, which the correctly paired
    // commands afterwards confirm.
    EXPECT_EQ(station.finish(0), DLLCMD_LOADMEMOBJECTS);
    EXPECT_EQ(station.finish(0), DLLCMD_LOADMEMOBJECTS);
    EXPECT_EQ(station.Command(DLLCMD_MESSAGE, 0, 0).finished, DLLCMD_MESSAGE);
    EXPECT_EQ(station.Command(DLLCMD_DRAW, 0, 0).finished, DLLCMD_DRAW);
}

TEST_F(StationFrame, NestingPastTwentyFiveCommandsStillPairsEveryFinish)
{
    station.Command(DLLCMD_GETSERVICES, 0, 0);
    std::vector<int32_t> codes;
    for (int32_t i = 0; i < 40; ++i) {
        codes.push_back(1000 + i);
        _Action* out = nullptr;
        // The codes 1000 to 1039 mean nothing to the station, so no records come back, but each
        // one still takes a place on the stack until it is finished.
        EXPECT_EQ(station.handle(0, 0, codes.back(), &out), 0);
    }
    // Finishes run from 1039 back to 1000. Had the stack stopped growing at 25 entries, the deeper
    // codes would be lost and the answers would no longer match.
    for (auto it = codes.rbegin(); it != codes.rend(); ++it)
        EXPECT_EQ(station.finish(0), *it);
    EXPECT_EQ(station.Command(DLLCMD_MESSAGE, 0, 0).finished, DLLCMD_MESSAGE);
}

TEST_F(StationFrame, MouseMovesTellLeaveEnterAndMoveInOrder)
{
    Start();
    // In the expected records, a leave carries the tag of the window being entered (0 for none),
    // an enter carries the tag of the window left and the packed station point, and a move carries
    // x and y relative to its window. Tag 1 is the top window and tag 2 the child at (100, 100),
    // so (150, 170) becomes a move to 50, 70.
    struct Step {
        GxPoint at;
        std::vector<std::tuple<int32_t, int32_t, intptr_t, intptr_t>> expected; // code, tag, value, data
    };
    // The steps build on one another: each expects the pointer where the step before left it. The
    // last point, x 810, lies outside the 800-pixel window, so there is only a leave.
    const Step steps[] = {
        {{10, 10}, {{kSampleTraceEnter, 1, 0, PackStationPoint(10, 10)}, {kSampleTraceMove, 1, 10, 10}}},
        {{20, 30}, {{kSampleTraceMove, 1, 20, 30}}},
        {{150, 170}, {{kSampleTraceLeave, 1, 2, 0}, {kSampleTraceEnter, 2, 1, PackStationPoint(150, 170)}, {kSampleTraceMove, 2, 50, 70}}},
        {{40, 40}, {{kSampleTraceLeave, 2, 1, 0}, {kSampleTraceEnter, 1, 2, PackStationPoint(40, 40)}, {kSampleTraceMove, 1, 40, 40}}},
        {{810, 40}, {{kSampleTraceLeave, 1, 0, 0}}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.at.x);
        const auto result = station.Command(DLLCMD_MOUSEMOVE, 0, PackStationPoint(step.at.x, step.at.y));
        // The exact count rules out extra records, and as an assertion it stops the test before
        // the loop could index past the end.
        ASSERT_EQ(result.count, static_cast<int32_t>(step.expected.size()));
        for (size_t i = 0; i < step.expected.size(); ++i) {
            const auto& [code, tag, value, data] = step.expected[i];
            EXPECT_EQ(result.records[i].code, code);
            EXPECT_EQ(result.records[i].target, tag);
            EXPECT_EQ(result.records[i].value, value);
            EXPECT_EQ(result.records[i].data, data);
        }
    }
    // Buttons reach the window under the point with the point relative to it.
    const auto press = station.Command(DLLCMD_RBUTTONUP, 0, PackStationPoint(299, 249));
    ASSERT_EQ(press.count, 1); // only moves tell enter and leave
    EXPECT_EQ(press.records.back().code, kSampleTraceRButtonUp);
    EXPECT_EQ(press.records.back().value, 199);
    EXPECT_EQ(press.records.back().data, 149);
}

TEST_F(StationFrame, KeysGoToTheFocusWindowWithTheirKeyData)
{
    Start();
    struct Case {
        int32_t code;
        intptr_t a, b;
        int32_t trace;
        intptr_t value, data;
    };
    const Case cases[] = {
        {DLLCMD_KEYDOWN, 0x26, 0x00480001, kSampleTraceKeyDown, 0x26, 0x00480001},
        {DLLCMD_KEYUP, 0x26, static_cast<intptr_t>(0xC0480001u), kSampleTraceKeyUp, 0x26, static_cast<int32_t>(0xC0480001u)},
        {DLLCMD_CHAR, 'a', 0x41, kSampleTraceChar, 'a', 0x41},
        {DLLCMD_KEYDOWN, 0x41, 0x001E0001, kSampleTraceKeyDown, 0x41, 0x001E0001},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        const auto result = station.Command(c.code, c.a, c.b);
        // Other records may follow, but the trace of the key has to come first.
        ASSERT_GE(result.count, 1);
        EXPECT_EQ(result.records[0].code, c.trace);
        EXPECT_EQ(result.records[0].target, kSampleTopTag);
        EXPECT_EQ(result.records[0].value, c.value);
        EXPECT_EQ(result.records[0].data, c.data);
        EXPECT_TRUE(WithCode(result.records, kSampleTraceLeave).empty());
    }
}

// The figures fit a factor of 1.28 with the fraction dropped. The second call starts from the
// first one's result: 128 * 1.28 = 163.84 is kept as 163, and 256 * 1.28 = 327.68 as 327.
TEST_F(StationFrame, RescalingScalesTheRecordInPlaceOnEveryCall)
{
    Start();
    TestServices::Get().designScale[0] = 1024;
    for (auto [x, width] : {std::pair{128, 256}, std::pair{163, 327}}) {
        const auto result = station.Command(DLLCMD_MESSAGE, kSampleRescale, 0);
        ASSERT_EQ(result.count, 1);
        EXPECT_EQ(result.records[0].target, 6);
        EXPECT_EQ(result.records[0].value, x);
        EXPECT_EQ(result.records[0].data, width);
    }
}

// The sample's rescale message reports the index found in target and the x in value, both -1 when
// the area is not found.
TEST_F(StationFrame, OverrideIsSearchedOverItsOwnCountAndTheOwnArrayStaysTheStations)
{
    Start();
    WidgetDefinition* own = nullptr;
    const int32_t ownCount = station.getElements(&own);
    EXPECT_EQ(ownCount, 7);
    const int32_t ownX = own[6].x;
    // An ".sdf" with the area second, then one without it (the station's own count is larger).
    auto overriding = std::make_unique<WidgetDefinition[]>(2);
    overriding[0].id = kSampleButton;
    overriding[1].id = kSampleArea;
    overriding[1].x = 80;
    overriding[1].width = 40;
    struct Case {
        int32_t count;
        int32_t index;
        intptr_t x;
    };
    // Both cases pass the same two-element array. With count 1 the area at index 1 lies past the
    // end, so the search must miss it and not run on to the station's own count of 7.
    for (const Case& c : {Case{2, 1, 80}, Case{1, -1, -1}}) {
        EXPECT_EQ(station.setOverride(overriding.get(), c.count), overriding.get());
        const auto result = station.Command(DLLCMD_MESSAGE, kSampleRescale, 0);
        ASSERT_EQ(result.count, 1);
        EXPECT_EQ(result.records[0].target, c.index);
        EXPECT_EQ(result.records[0].value, c.x);
        WidgetDefinition* again = nullptr;
        EXPECT_EQ(station.getElements(&again), ownCount);
        EXPECT_EQ(again, own);
        // The rescale writes into the record it finds, so an unchanged x here shows that the
        // override's record was used and not the station's.
        EXPECT_EQ(own[6].x, ownX);
    }
    // Has to come before the test ends: the array is freed on return, and teardown still sends a
    // command to the station.
    station.setOverride(nullptr, 0);
    EXPECT_EQ(station.Command(DLLCMD_MESSAGE, kSampleRescale, 0).records[0].target, 6);
}

TEST_F(StationFrame, DrawPaintsTheWindowTreeIntoTheImage)
{
    Start();
    GxImage3* screen = TestServices::Get().Screen();
    // Cleared first, so that a nonzero pixel can only come from the station's drawing.
    std::fill(screen->pixels, screen->pixels + size_t(screen->pitch) * screen->height, 0);
    EXPECT_EQ(station.Command(DLLCMD_DRAW, 0, reinterpret_cast<intptr_t>(screen)).count, 0);
    // The pitch counts bytes per row while x counts 16-bit pixels, so the row offset is added
    // before the cast and x after it.
    auto pixel = [&](int x, int y) { return reinterpret_cast<uint16_t*>(screen->pixels + size_t(y) * screen->pitch)[x]; };
    EXPECT_NE(pixel(0, 0), 0);      // the top window's frame
    EXPECT_NE(pixel(100, 100), 0);  // the child's frame, drawn after its parent
    EXPECT_NE(pixel(100, 100), pixel(0, 0));
    // A point inside the top window but off its frame stays clear: the window paints no
    // background.
    EXPECT_EQ(pixel(50, 50), 0);
    EXPECT_EQ(pixel(0, 560), 0);    // below the 550-pixel station window
}

TEST_F(StationFrame, ExitStopsEveryTimerAndLeavesNoBlockAllocated)
{
    Start();
    station.Command(DLLCMD_LBUTTONDOWN, 0, PackStationPoint(150, 150));
    // Announces the child's timer, so that the host runs two: this one and the one from the start
    // event.
    station.Command(DLLCMD_LOADMEMOBJECTS, 0, 0);
    EXPECT_EQ(station.timers.size(), 2u);
    EXPECT_EQ(station.Tick().size(), 2u);
    station.Command(DLLCMD_UNLOADMEMOBJECTS, 0, 0);
    const auto exit = station.Command(DLLCMD_EXIT, 0, 0);
    // Both stop records must come back with exit itself, the last command that can announce them.
    EXPECT_EQ(WithCode(exit.records, DLLACTION_STOPTIMER).size(), 2u);
    EXPECT_TRUE(station.timers.empty());
    EXPECT_EQ(TestServices::Get().LiveBlocks(), 0u);
    // Events after the window tree is gone produce nothing.
    EXPECT_EQ(station.Command(DLLCMD_MOUSEMOVE, 0, PackStationPoint(150, 150)).count, 0);
}

// Each library has its own services, timers and command stack, but both draw on the same host, so
// the block count at the end covers the two together.
TEST_F(StationFrame, TwoCopiesKeepTheirOwnStacksTimersAndSlots)
{
    TestStation copy;
    ASSERT_TRUE(copy.Load(kLib + "SampleStationCopy.so", nullptr));
    Start();
    // The copy has no services yet (it cannot even allocate its report), while the first has them.
    EXPECT_EQ(copy.Command(DLLCMD_MESSAGE, kSampleReportServices, 0).count, 0);
    EXPECT_EQ(station.Command(DLLCMD_MESSAGE, kSampleReportServices, 0).count, kStationServiceCount);
    Start(copy);
    station.Command(DLLCMD_LBUTTONDOWN, 0, PackStationPoint(150, 150));
    EXPECT_TRUE(WithCode(copy.Command(DLLCMD_MESSAGE, 0, 0).records, DLLACTION_STARTTIMER).empty());
    EXPECT_EQ(WithCode(station.Command(DLLCMD_MESSAGE, 0, 0).records, DLLACTION_STARTTIMER).size(), 1u);
    // A command left open in one does not disturb the other's stack.
    _Action* out = nullptr;
    // Calls handle alone, without the finish that Command would add, so this command stays open
    // while the copy runs a whole one.
    station.handle(0, 0, DLLCMD_LOADMEMOBJECTS, &out);
    EXPECT_EQ(copy.Command(DLLCMD_MESSAGE, kSampleButton, 0).finished, DLLCMD_MESSAGE);
    EXPECT_EQ(station.finish(0), DLLCMD_LOADMEMOBJECTS);
    station.Command(DLLCMD_EXIT, 0, 0);
    // Teardown sends exit only to the fixture's station, so the copy has to be closed here, before
    // the blocks are counted.
    copy.Command(DLLCMD_EXIT, 0, 0);
    EXPECT_EQ(TestServices::Get().LiveBlocks(), 0u);
}

} // namespace

namespace {

TEST_F(StationFrame, SettingReplyPayloadIsFreedOnlyForTheListedTargetsWithACountAndABlock)
{
    Start();
    struct Case {
        int32_t target;
        int32_t count;
        bool block;
        bool freed;
    } cases[] = {
        {kSampleText, 3, true, true},
        {kSampleRadio, 1, true, true},
        {kSampleButton, 3, true, false}, // not a listed target
        {kSampleText, 0, true, false},   // no count: the pointer is not a payload
        {kSampleRadio, 2, false, false}, // nothing to free
    };
    for (const Case& c : cases) {
        // Packs the case for the sample: target in the low word, count in the high word, with bit
        // 0x8000 of the high word asking for no block. The last case therefore sends 0x8002 above
        // the radio's id.
        const intptr_t b = (static_cast<intptr_t>(c.count | (c.block ? 0 : 0x8000)) << 16) | c.target;
        const auto reply = WithCode(station.Command(DLLCMD_MESSAGE, kSampleFreePayload, b).records, kSampleFreePayload);
        ASSERT_EQ(reply.size(), 1u);
        // In the reply, pointer holds the address the payload had, data the record's pointer after
        // the call, and value whether it was freed. The address may be stale, so it is only looked
        // up, never read.
        const auto* block = reinterpret_cast<void*>(reply[0].pointer);
        EXPECT_EQ(reply[0].value, c.freed ? 1 : 0) << "target " << c.target << " count " << c.count;
        EXPECT_EQ(reply[0].data, c.freed ? 0 : reply[0].pointer) << "target " << c.target << " count " << c.count;
        EXPECT_EQ(TestServices::Get().Owns(block), c.block && !c.freed) << "target " << c.target << " count " << c.count;
        if (block && !c.freed) { // the caller's to free
            // Taken off the host's list by hand, since the block is freed directly and not through
            // the host's service.
            TestServices::Get().live.erase(block);
            std::free(const_cast<void*>(block));
        }
    }
}

// The words are unsigned, so a negative coordinate does not come back negative: -5 is packed as
// 0xFFFB and read as 65531. Code that needs the sign has to restore it.
TEST(StationWords, PackedArgumentSplitsIntoTwoUnsignedWordsOfTheLow32Bits)
{
    struct Case {
        intptr_t packed;
        int32_t low;
        int32_t high;
    } cases[] = {
        {(550 << 16) | 800, 800, 550},
        {0, 0, 0},
        {-1, 0xFFFF, 0xFFFF},
        {(3 << 16) | 0xFFFB, 0xFFFB, 3}, // x -5 arrives as its unsigned word
        {static_cast<intptr_t>(0xFFFF0000u), 0, 0xFFFF},
        {static_cast<intptr_t>(0x123456789ll), 0x6789, 0x2345}, // bits above 32 ignored
        {-65536, 0, 0xFFFF},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LowWord(c.packed), c.low) << std::hex << c.packed;
        EXPECT_EQ(HighWord(c.packed), c.high) << std::hex << c.packed;
    }
}

// These arrays live at namespace scope because the constexpr table below stores their addresses,
// and only objects of static storage have addresses usable in a constant expression.
WidgetDefinition g_tableWidgets[3]{};
IDDefinition g_tableIds[2]{};
WidgetDefinition g_oneWidget[1]{};
IDDefinition g_oneId[1]{};

TEST(StationTableCounts, TableCountsEachArrayWhole)
{
    constexpr StationConstants three = StationTable(g_tableWidgets, g_tableIds, 4242, "Group", "Screen");
    static_assert(three.widgetCount == 3 && three.idCount == 2);
    EXPECT_EQ(three.widgets, g_tableWidgets);
    EXPECT_EQ(three.ids, g_tableIds);
    EXPECT_EQ(three.uniqueId, 4242);
    EXPECT_STREQ(three.graphicsGroup, "Group");
    EXPECT_STREQ(three.screenGraphic, "Screen");
    const StationConstants one = StationTable(g_oneWidget, g_oneId, 1, "", "");
    EXPECT_EQ(one.widgetCount, 1);
    EXPECT_EQ(one.idCount, 1);
}

// The refused ids probe each condition: 9000 and 9070 lie just outside the range, 9015 is inside
// it but not a multiple of ten, and 9030 is the station's own.
TEST(SonarStationButtons, OnlyAnotherSonarStationsButtonShowsAStation)
{
    struct Case {
        int32_t id;
        int32_t own;
        bool shows;
    } cases[] = {
        {9010, 9030, true}, {9060, 9010, true}, {9050, 9040, true},
        {9030, 9030, false}, // its own button
        {9000, 9030, false}, {9070, 9030, false}, {9015, 9030, false}, {-9010, 9030, false}, {12121, 9030, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsOtherSonarStation(c.id, c.own), c.shows) << c.id << " from " << c.own;
    const _Action r = ShowStationRecord(9040);
    EXPECT_EQ(r.code, DLLACTION_SHOWSTATION);
    EXPECT_EQ(r.target, 0);
    EXPECT_EQ(r.value, 0);
    EXPECT_EQ(r.data, 9040);
}

} // namespace
