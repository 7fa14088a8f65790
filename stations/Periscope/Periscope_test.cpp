// The periscope station's rules with a fake mast, own ship and renderer and a manual clock: the
// line of sight and its wheels, the lamps, the raise and lower order, the ESM bar, the view's
// render step and the photograph.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "stations/Periscope/PeriscopeWindows.h"
#include "stations/frame/StationFrame.h"
#include "stations/testhost/NoStationHandlers.h"

// The frame's station side, for the objects linked into this test.
namespace {
// Checks the station's rules by driving the windows by hand: each test sets the fakes' state,
// calls a handler, a timer tick or a draw, and compares what came out. Nothing moves by itself, as
// the fake mast records orders without obeying them and the clocks stand still until a test
// changes them. The host's callbacks write into one ScopeRecord, reached through a global that the
// fixture sets up before the windows exist and clears after they are gone. The fixture also resets
// the shared PeriscopeState on both sides of a test, so no test sees another's mast, view or
// sounds.
WidgetDefinition g_noScopeWidgets[1] = {};
const StationConstants g_noScopeStation = {g_noScopeWidgets, 0, nullptr, 0, 9080, "periscope", "scoperev.bmp"};
} // namespace
const StationConstants& GetStationConstants() { return g_noScopeStation; }

namespace {

// A mast whose state is whatever the test last wrote: 0 is down, 1 is up and 2 is damaged. State 1
// with time remaining means raising, and state 0 with time remaining means lowering.
struct FakeScopeMast : OwnShipMastInterface {
    int32_t state = 0;
    double remaining = 0, extension = 0;
    std::vector<int32_t> orders;
    int32_t GetState(double, double* moving) override
    {
        // MastState() asks with a null pointer when it wants the state alone, so the time is
        // written only on request.
        if (moving)
            *moving = remaining;
        return state;
    }
    // Motion 2 raises and 1 lowers, while RaiseLower takes position 0 for raise and 1 for lower.
    // An order leaves the state as it is, so the test must set the movement that follows.
    void Order(double, int32_t motion, int32_t) override { orders.push_back(motion); }
    double GetExtension(double) override { return extension; }
    double GetHeight(double) override { return extension; }
    int32_t GetLength() override { return 10; }
    void GetMounting(double* x, double* y, double* z) override
    {
        *x = 0, *y = 12, *z = 8;
    }
};

struct FakeScopeShip : OwnShipInterface {
    double clock = 0;
    // Now() reads the game time through this pointer. It points into the object itself, so a copy
    // of the ship would still read the first one's clock.
    FakeScopeShip() { GameTimeRef = &clock; }
    void ApplyDamage(double, int32_t, bool, int32_t) override {}
    void DamageRandomMast() override {}
    void DamageRandomSensor() override {}
    void AgroundEffect(int32_t, int32_t) override {}
    void SelectTowedArray(int32_t) override {}
    void SetCavitating(bool) override {}
    int32_t RequestLaunch(int32_t, int32_t, double, int32_t, int32_t) override { return 0; }
    void CancelLaunch(int32_t) override {}
    void SendEffect(int32_t, double, double, double, double, int32_t, int32_t, int32_t) override {}
};

struct FakeScopeRenderer : ViewRenderer {
    struct View {
        double bearing, elevation, fov, eyeZ;
        bool world;
    };
    std::vector<View> views;
    int32_t captures = 0;
    void Begin3D() override {}
    GxImage3* End3D() override { return nullptr; }
    void DrawText(int32_t, int32_t, const char*, uint32_t, int32_t) override {}
    J3dModel* LoadModel(const char*) override { return nullptr; }
    void DrawModel(J3dModel*) override {}
    void ReleaseModel(J3dModel*) override {}
    // Keeps the line of sight, the eye height and the flag for drawing the world; the remaining
    // arguments are dropped and no test can check them.
    void RenderView(int32_t, int32_t, int32_t, int32_t, double b, double e, double f, double, double, double z, bool world, bool, bool,
                    bool, int32_t, int32_t, uint32_t) override
    {
        views.push_back({b, e, f, z, world});
    }
    void CaptureBackground(int32_t, int32_t, int32_t, int32_t) override { ++captures; }
    void DrawBackdrop(GxImage3*, int32_t, int32_t, int32_t, int32_t) override {}
    void RenderHFSonarView(int32_t, int32_t, int32_t, int32_t, float, bool, int32_t) override {}
    void PlotVisibleObjectsOnMap(double) override {}
    bool PickEntityAt(int32_t, int32_t, double, double*) override { return false; }
    void GetObjectsInRange(double, int32_t*, ViewObjectRecord**, int32_t) override {}
    void CreateSurface(int32_t, int32_t, int32_t, int32_t) override {}
};

struct FakeEsmContacts : SensorContactList {
    std::vector<SensorContact> list;
    SensorContact* FindById(int32_t) override { return nullptr; }
    SensorContact* FindBest(double, double, int32_t, int32_t, int32_t, int32_t) override { return nullptr; }
    uint8_t GetTrackBytes(double, double, int32_t, int32_t, int32_t, int32_t, uint8_t*) override { return 0; }
    int32_t GetContactId(double, double, int32_t, int32_t, int32_t, int32_t) override { return 0; }
    int32_t GetFrequency(double, double, int32_t, int32_t, int32_t, int32_t) override { return 0; }
    int32_t ContactCount() override { return static_cast<int32_t>(list.size()); }
    // Hands out a pointer into the vector, which a later push_back may invalidate. An index
    // outside the list gives null.
    SensorContact* ContactAt(int32_t i) override { return i >= 0 && i < ContactCount() ? &list[i] : nullptr; }
};

// What the station set on its widgets and asked of the host.
struct ScopeRecord {
    std::vector<std::vector<intptr_t>> widgets; // id, kind, value, count
    std::vector<std::vector<int32_t>> voices;
    std::vector<std::string> sounds;
    std::vector<int32_t> sent;
    std::vector<std::string> soundCalls;
};
// The host record holds plain function pointers without a user argument, so the callbacks can find
// the current test's record only through a global.
ScopeRecord* g_scopeRecord = nullptr;

// The pointer argument is left out of the record; tests of the bearing text read
// PeriscopeState::bearingText instead.
void RecordWidget(int32_t id, int32_t kind, intptr_t value, intptr_t, int32_t count) { g_scopeRecord->widgets.push_back({id, kind, value, count}); }
void RecordVoice(int32_t role, int32_t message, int32_t a, int32_t b) { g_scopeRecord->voices.push_back({role, message, a, b}); }
intptr_t RecordPlay(const char* name, int32_t, int32_t, int32_t, SoundEndCallback, intptr_t, int32_t)
{
    g_scopeRecord->sounds.push_back(name);
    // The handle is the number of sounds so far, so the first is 1 and none is 0, the value that
    // would read as a failed play.
    return static_cast<intptr_t>(g_scopeRecord->sounds.size());
}
void RecordStop(intptr_t) { g_scopeRecord->soundCalls.push_back("stop"); }
void RecordStart(intptr_t) { g_scopeRecord->soundCalls.push_back("start"); }
// Releases leave no trace, so soundCalls.back() is the latest stop, start or volume call.
void RecordRelease(intptr_t) {}
void RecordVolume(intptr_t, int32_t v) { g_scopeRecord->soundCalls.push_back("volume " + std::to_string(v)); }
int32_t RecordSend(int32_t, _Action* a, int32_t n)
{
    for (int32_t i = 0; i < n; ++i)
        g_scopeRecord->sent.push_back(a[i].code);
    return 1;
}

class PeriscopeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_scopeRecord = &record;
        PeriscopeState& s = ThePeriscope();
        // A fresh state comes first, since the assignment would wipe any pointer set before it.
        s = PeriscopeState{};
        s.host = {&RecordWidget, &RecordPlay, &RecordStop, &RecordStart, &RecordRelease, &RecordVolume, &RecordVoice, &RecordSend};
        s.own = &ship;
        s.mast = &mast;
        // The heading has to be in place before loadMemObjects() reads it. With 10 here, a
        // relative bearing of 350 is true north.
        ship.Course = 10;
        top = new PeriscopeWindow(0, 50, 800, 550, nullptr);
        view = new PeriscopeView(top, 249, 327, 304, 206, nullptr, &renderer);
        // The view keeps its own mast pointer beside the one in the station's state. Both name the
        // same fake, so orders and rendering see one mast.
        view->mast = &mast;
        s.view = view;
        view->loadMemObjects(); // takes the own heading
    }
    void TearDown() override
    {
        // The windows go while the state and the record still stand, so a host call made during
        // destruction still has somewhere to land.
        delete top;
        ThePeriscope() = PeriscopeState{};
        g_scopeRecord = nullptr;
    }
    // The lamps as the last two settings left them: raised, lowered.
    std::pair<intptr_t, intptr_t> Lamps() const
    {
        // The value -1 marks a lamp that was never set, which differs from one switched off with
        // 0. Later settings overwrite earlier ones in the loop.
        intptr_t raised = -1, lowered = -1;
        for (const auto& w : record.widgets) {
            if (w[0] == 13822)
                raised = w[2];
            if (w[0] == 13823)
                lowered = w[2];
        }
        return {raised, lowered};
    }
    int32_t LitEsmLamps() const
    {
        int32_t lit = 0;
        // The bar has ten lamps, 13826 to 13835, so the last ten settings are one full update and
        // the sum of their values is the number lit. With fewer than ten settings the loop starts
        // at 0, because the unsigned subtraction would otherwise wrap to a huge index.
        for (size_t i = record.widgets.size() >= 10 ? record.widgets.size() - 10 : 0; i < record.widgets.size(); ++i)
            if (record.widgets[i][0] >= 13826 && record.widgets[i][0] <= 13835)
                lit += static_cast<int32_t>(record.widgets[i][2]);
        return lit;
    }

    ScopeRecord record;
    FakeScopeMast mast;
    FakeScopeShip ship;
    FakeScopeRenderer renderer;
    PeriscopeWindow* top = nullptr;
    PeriscopeView* view = nullptr;
};

TEST_F(PeriscopeTest, OnePixelOfDragTurnsByAQuarterStepOfTheField)
{
    struct Case {
        double fov;
        int32_t dx;
        double turn;
    };
    // The turn is pixels x field / 180: 45 / 180 = 0.25 for one pixel, 9 / 180 = 0.05 when zoomed
    // in, and 4 x 45 / 180 = 1 for four. A narrow field therefore turns more finely under the same
    // hand movement.
    for (const Case& c : {Case{45, 1, 0.25}, Case{9, 1, 0.05}, Case{45, -1, -0.25}, Case{45, 4, 1.0}}) {
        view->sight.bearing = 100;
        view->sight.fieldOfView = c.fov;
        // The press fixes the point from which the next move is measured. The height stays at 100
        // throughout, so the drag is a pure pan.
        view->WMLButtonDown({200, 100}, nullptr, nullptr);
        view->WMMouseMove({200 + c.dx, 100}, nullptr, nullptr);
        view->WMLButtonUp({200 + c.dx, 100}, nullptr, nullptr);
        EXPECT_NEAR(view->sight.bearing - 100, c.turn, 1e-12) << c.fov << " " << c.dx;
    }
    // Without a button held the pointer turns nothing.
    view->WMMouseMove({300, 300}, nullptr, nullptr);
    // 101 is what the last case left, 100 plus one degree. The move after the release covers about
    // a hundred pixels and would show clearly if it still counted.
    EXPECT_NEAR(view->sight.bearing, 101, 1e-12);
}

TEST_F(PeriscopeTest, BearingsWrapAndTheReadOutShowsTheTrueBearing)
{
    struct Case {
        double start, step;
        double bearing;
        const char* text;
    };
    // Heading 10: relative 350 is dead ahead of north.
    for (const Case& c : {Case{355, 5, 0, "010"}, Case{2, -5, 357, "007"}, Case{345, 5, 350, "000"}, Case{349.6, 0, 349.6, "000"}}) {
        // The read-out adds the heading of 10 and wraps: 2 - 5 gives 357, and 357 + 10 = 367 shows
        // as 007. In the last case 349.6 + 10 = 359.6 rounds up to 360 and has to appear as 000.
        // Its step of 0 turns nothing but still refreshes the text.
        view->sight.bearing = c.start;
        view->PanBy(c.step);
        EXPECT_NEAR(view->sight.bearing, c.bearing, 1e-9) << c.start;
        EXPECT_STREQ(ThePeriscope().bearingText, c.text) << c.start;
        ASSERT_FALSE(record.widgets.empty());
        EXPECT_EQ(record.widgets.back()[0], 13824);
        // The count sent with the text is its three digits, so leading zeros are part of what is
        // shown.
        EXPECT_EQ(record.widgets.back()[3], 3);
    }
}

TEST_F(PeriscopeTest, TiltStopsAtItsLimitsAndTheWheelsRefuseBeyondThem)
{
    // A tilt past a limit is cut to the limit, whereas a wheel step is refused when the sight
    // already stands there.
    view->sight.TiltBy(1000);
    EXPECT_EQ(view->sight.elevation, 90);
    view->sight.TiltBy(-1000);
    EXPECT_EQ(view->sight.elevation, -20);
    // At -20 the lower step (down) is refused, the upper one (up) taken.
    EXPECT_FALSE(view->sight.ElevationStep(+1));
    // The wheel's sign runs against the elevation: step -1 adds 5 degrees, from -20 to -15, and +1
    // would go below the limit.
    EXPECT_TRUE(view->sight.ElevationStep(-1));
    EXPECT_EQ(view->sight.elevation, -15);

    struct Case {
        double fov;
        int32_t step;
        bool taken;
        double after;
    };
    // Step +1 multiplies the field by 0.8 and -1 divides by it, held between 6 and 45. From 7 the
    // step would give 5.6 and is cut to 6, and from 40 it would give 50 and is cut to 45; both
    // count as taken. Only a step that starts at its limit is refused.
    for (const Case& c : {Case{45, -1, false, 45}, Case{45, 1, true, 36}, Case{6, 1, false, 6}, Case{6, -1, true, 7.5}, Case{7, 1, true, 6},
                          Case{40, -1, true, 45}}) {
        view->sight.fieldOfView = c.fov;
        EXPECT_EQ(view->sight.ZoomStep(c.step), c.taken) << c.fov;
        EXPECT_NEAR(view->sight.fieldOfView, c.after, 1e-9) << c.fov;
    }
}

TEST_F(PeriscopeTest, ARefusedWheelStepLeavesTheFrame)
{
    // The step function is a plain function pointer, so the lambda captures nothing and finds the
    // view through ThePeriscope(). The wheel is 180 high: a click at 150 falls in the lower half
    // and one at 20 in the upper.
    ThumbWheel wheel(top, "zoom", 660, 255, 90, 180, nullptr, 15, nullptr, [](intptr_t, int32_t step) {
        return ThePeriscope().view->sight.ZoomStep(step);
    });
    view->sight.fieldOfView = 45;
    wheel.WMLButtonDown({10, 150}, nullptr, nullptr); // lower half: widen, refused at 45
    EXPECT_EQ(wheel.frame, 0);
    wheel.WMLButtonDown({10, 20}, nullptr, nullptr);  // upper half: narrow
    EXPECT_EQ(wheel.frame, 1);
    EXPECT_NEAR(view->sight.fieldOfView, 36, 1e-9);
    wheel.frame = 0;
    view->sight.fieldOfView = 30;
    // The field widens from 30 to 37.5, so the step is accepted and frame 0 goes back to 14, the
    // last of 15.
    wheel.WMLButtonDown({10, 150}, nullptr, nullptr);
    EXPECT_EQ(wheel.frame, 14) << "frames wrap";
}

TEST_F(PeriscopeTest, TheLampsBlinkWhileTheMastMovesAndSettle)
{
    ThePeriscope().RaiseLower(0, true, top);
    ASSERT_EQ(mast.orders, std::vector<int32_t>{2});
    EXPECT_EQ(record.sounds, std::vector<std::string>{"PRSCPP.WAV"});
    // The press is also sent out as an action with the switch's own number, besides the order to
    // the mast.
    EXPECT_EQ(record.sent, std::vector<int32_t>{13812});
    mast.state = 1;
    mast.remaining = 3;
    std::vector<std::pair<intptr_t, intptr_t>> seen;
    // Each tick flips the moving lamp, beginning with lit, while the other lamp stays dark.
    for (int i = 0; i < 4; ++i) {
        top->WMTimer(nullptr, nullptr, nullptr);
        seen.push_back(Lamps());
    }
    EXPECT_EQ(seen, (std::vector<std::pair<intptr_t, intptr_t>>{{1, 0}, {0, 0}, {1, 0}, {0, 0}}));
    mast.remaining = 0;
    top->WMTimer(nullptr, nullptr, nullptr);
    // The fourth tick had left the lamp dark. Arrival lights it whatever the blink phase was, so
    // the final picture does not depend on how many ticks the movement took.
    EXPECT_EQ(Lamps(), (std::pair<intptr_t, intptr_t>{1, 0}));
    EXPECT_TRUE(top->lamps.settled);
    const size_t settings = record.widgets.size();
    top->WMTimer(nullptr, nullptr, nullptr);
    EXPECT_EQ(record.widgets.size(), settings) << "settled lamps are left alone";

    // Lowering: the lowered lamp blinks, then stays lit.
    ThePeriscope().RaiseLower(1, false, top);
    EXPECT_EQ(mast.orders, (std::vector<int32_t>{2, 1}));
    mast.state = 0;
    mast.remaining = 2;
    // The lamps had settled before this order, so the tick shows that a new movement starts them
    // again, and again with the lit phase.
    top->WMTimer(nullptr, nullptr, nullptr);
    EXPECT_EQ(Lamps(), (std::pair<intptr_t, intptr_t>{0, 1}));
    top->WMTimer(nullptr, nullptr, nullptr);
    EXPECT_EQ(Lamps(), (std::pair<intptr_t, intptr_t>{0, 0}));
    mast.remaining = 0;
    top->WMTimer(nullptr, nullptr, nullptr);
    EXPECT_EQ(Lamps(), (std::pair<intptr_t, intptr_t>{0, 1}));
}

TEST_F(PeriscopeTest, RaiseAndLowerOrders)
{
    struct Case {
        int32_t state, position;
        bool updateSwitch;
        std::vector<int32_t> orders;
        size_t voices;
        size_t switchMoves;
    };
    // An order goes out only when the mast is not already where it is asked to be. The switch
    // follows a request even when no order is needed, but with a damaged mast it stays put and the
    // crew speaks instead.
    const Case cases[] = {
        {0, 0, false, {2}, 0, 0},
        {1, 1, true, {1}, 0, 1},
        {1, 0, true, {}, 0, 1},  // already up: only the switch
        {0, 1, false, {}, 0, 0}, // already down
        {2, 0, true, {}, 1, 0},  // damaged: the crew reports, nothing moves
        {2, 1, true, {}, 1, 0},
    };
    for (const Case& c : cases) {
        // Assigning a new value keeps the object's address, so g_scopeRecord stays valid.
        record = ScopeRecord{};
        mast.orders.clear();
        mast.state = c.state;
        ThePeriscope().RaiseLower(c.position, c.updateSwitch, top);
        EXPECT_EQ(mast.orders, c.orders) << c.state << c.position;
        // This has to stop the test on a mismatch, because the next check indexes the first voice.
        ASSERT_EQ(record.voices.size(), c.voices);
        if (c.voices) {
            EXPECT_EQ(record.voices[0], (std::vector<int32_t>{4, 28, -1, -1}));
        }
        size_t moves = 0;
        for (const auto& w : record.widgets)
            if (w[0] == 13812 && w[1] == 2 && w[2] == c.position)
                ++moves;
        EXPECT_EQ(moves, c.switchMoves) << c.state << c.position;
    }
}

TEST_F(PeriscopeTest, TheEsmBarFollowsTheStrongestFreshSignal)
{
    struct Case {
        uint8_t intensity;
        double age;
        int32_t lamps;
    };
    // m = intensity x (2 - age) x 0.5; lamps = trunc(m x 0.0999).
    for (const Case& c : {Case{100, 0, 9}, Case{101, 0, 10}, Case{255, 0, 10}, Case{100, 1, 4}, Case{11, 0, 1}, Case{10, 0, 0},
                          Case{255, 2, 0}, Case{255, 5, 0}}) {
        const EsmDetection d{c.intensity, c.age};
        EXPECT_EQ(ReadEsmBar(&d, 1).lamps, c.lamps) << int(c.intensity) << " " << c.age;
    }
    const EsmDetection two[] = {{50, 0}, {200, 1.5}};
    // Both detections come to 50, as 50 x 2 x 0.5 and 200 x 0.5 x 0.5. The result of 50 shows that
    // the strongest is taken and not the sum of 100.
    EXPECT_EQ(ReadEsmBar(two, 2).strongest, 50);

    FakeEsmContacts contacts;
    double esmClock = 100;
    PassiveDisplayReply reply{};
    reply.contacts = &contacts;
    reply.gameTime = &esmClock;
    ThePeriscope().esm = &reply;
    top->loadMemObjects();
    SensorContact c;
    c.Level = 200;
    // The age is the reply's game time minus this, here 0, so the level of 200 counts in full and
    // also becomes the alert's volume.
    c.LastSeen = 100;
    contacts.list.push_back(c);
    top->UpdateEsmBar();
    EXPECT_EQ(LitEsmLamps(), 10);
    EXPECT_EQ(record.soundCalls.back(), "volume 200");
    // Unchanged count: the lamps are left as they are.
    const size_t settings = record.widgets.size();
    top->UpdateEsmBar();
    EXPECT_EQ(record.widgets.size(), settings);
    // Within 2 s the detection has left the bar and the alert stops.
    esmClock = 101.5;
    top->UpdateEsmBar();
    // At age 1.5 the strength is 200 x 0.5 x 0.5 = 50, and 4.995 cuts to four lamps.
    EXPECT_EQ(LitEsmLamps(), 4);
    esmClock = 102;
    top->UpdateEsmBar();
    EXPECT_EQ(LitEsmLamps(), 0);
    EXPECT_EQ(record.soundCalls.back(), "stop");
    top->unloadMemObjects();
}

TEST_F(PeriscopeTest, TheViewRendersFromTheMastHeadAndAboveWaterOnlyWhenRaised)
{
    struct Case {
        int32_t state;
        double extension;
        bool world;
    };
    // The mast must be up and out of the water: an extension of 0.4 is too little, and a damaged
    // mast shows no world even at 10. The view is rendered in each case, only without the world.
    for (const Case& c : {Case{1, 10, true}, Case{1, 0.4, false}, Case{0, 0, false}, Case{2, 10, false}}) {
        renderer.views.clear();
        mast.state = c.state;
        mast.extension = c.extension;
        view->sight.bearing = 350;
        view->sight.fieldOfView = 22.5;
        view->Draw(0, nullptr);
        ASSERT_EQ(renderer.views.size(), 1u);
        EXPECT_EQ(renderer.views[0].world, c.world) << c.state << " " << c.extension;
        // The eye sits at the mounting's height of 8 plus the extension.
        EXPECT_EQ(renderer.views[0].eyeZ, 8 + c.extension);
        // The renderer gets the bearing relative to the bow; 350 is passed on without the heading
        // of 10.
        EXPECT_EQ(renderer.views[0].bearing, 350);
        EXPECT_EQ(renderer.views[0].fov, 22.5);
    }
    // The top window may hold the view still.
    renderer.views.clear();
    // The flag is set on the parent, so the view has to look there before it renders.
    top->holdView = 1;
    view->Draw(0, nullptr);
    EXPECT_TRUE(renderer.views.empty());
}

TEST_F(PeriscopeTest, APhotographNeedsTheMastUp)
{
    view->sight.bearing = 20;
    view->sight.fieldOfView = 9;
    for (int32_t state : {0, 2}) {
        mast.state = state;
        view->TakePhoto();
        EXPECT_EQ(renderer.captures, 0) << state;
    }
    mast.state = 1;
    view->TakePhoto();
    EXPECT_EQ(renderer.captures, 1);
    // The photograph stores the true bearing, 20 + 10, unlike the render call, which takes the
    // relative one.
    EXPECT_EQ(renderer.bearing, 30);
    EXPECT_EQ(renderer.fieldOfView, 9);
}

} // namespace
