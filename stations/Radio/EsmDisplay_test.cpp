// The radio room's logic on fake masts, rows and traffic: the float wire's states, the ESM
// display's drawing pass and alert, the cursor, the colour ramp and the radio traffic.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "stations/Radio/EsmDisplayWindow.h"
#include "stations/frame/StationFrame.h"
#include "stations/testhost/FakeGameDatabase.h"
#include "stations/testhost/NoStationHandlers.h"
#include "stations/testhost/NullOwnShip.h"
#include "stations/testhost/StationTestHost.h"
#include "Velmora/graphics/GxLayer3D3D.h"

// The frame's station side, for the objects linked into this test.
namespace {
// Checks the radio room's logic without a running game: plain functions get tables of cases, while
// the window is built on the test host's layer and ticked by hand. Fakes take the place of masts,
// traffic, contacts and sweep rows; a test sets their fields, calls a tick and reads the window's
// public fields back. Game time is the now field of EsmRows, which the window reaches through its
// sensor view, so a fast-tick test sets the view and moves now forward before it expects an order
// to be carried out.
WidgetDefinition g_noRadioWidgets[1] = {};
// The widget count is 0 although the array has one element, because C++ has no arrays of length
// zero.
const StationConstants g_noRadioStation = {g_noRadioWidgets, 0, nullptr, 0, 9110, "radio", "RADIO_ESM.bmp"};
} // namespace
const StationConstants& GetStationConstants() { return g_noRadioStation; }

namespace {

// A mast whose answers are set by hand. Order records the motion without changing state or
// extension, so a test decides itself when the mast has reacted.
struct RadioFakeMast : OwnShipMastInterface {
    int32_t state = 0;
    double moving = 0, extension = 0;
    std::vector<int32_t> orders;
    int32_t GetState(double, double* m) override
    {
        // The pointer is optional for callers who want the state alone.
        if (m)
            *m = moving;
        return state;
    }
    void Order(double, int32_t motion, int32_t) override { orders.push_back(motion); }
    double GetExtension(double) override { return extension; }
    double GetHeight(double) override { return 0; }
    int32_t GetLength() override { return 300; }
};

using RadioFakeOwnShip = NullOwnShip;

struct RadioFakeTraffic : RadioMessageList {
    std::vector<std::string> texts;
    int32_t MessageCount() const override { return static_cast<int32_t>(texts.size()); }
    // An index outside the list gives null, so a window that reads past a shrunken list gets no
    // stale text.
    const char* MessageText(int32_t i) const override { return i >= 0 && i < MessageCount() ? texts[static_cast<size_t>(i)].c_str() : nullptr; }
    int32_t MessageValue(int32_t) const override { return 1; }
};

// A ring of 40 sweep rows and the reply that describes it. The reply points into this object's own
// members, so an EsmRows must stay where it was built: a copy's reply would still refer to the
// first object.
struct EsmRows {
    std::vector<BearingRow> rows;
    int32_t newest = 0, oldest = 0, size = 40;
    double now = 0;
    PassiveDisplayReply reply{};
    EsmRows()
    {
        rows.resize(static_cast<size_t>(size));
        // A row needs one bin per degree before it can be read, including the rows that are not
        // pushed.
        for (BearingRow& r : rows)
            r.bins.assign(360, 0);
        reply = PassiveDisplayReply{rows.data(), &newest, &oldest, &size, nullptr, 0, &now, nullptr, 7};
    }
    void Push(double t, int32_t bearing, uint8_t level)
    {
        // The index moves before the row is written, so the first push lands in row 1 and newest
        // points at the row just filled.
        newest = (newest + 1) % size;
        BearingRow& r = rows[static_cast<size_t>(newest)];
        // A reused row would otherwise keep the signal from its last turn round the ring.
        std::fill(r.bins.begin(), r.bins.end(), 0);
        r.bins[static_cast<size_t>(bearing)] = level;
        r.time = t;
    }
};

// A repeated order, such as deploy while deploying, gives action 0 and order -1, so nothing is
// sent. Stop is different: it sends order 0 from both end states too, but leaves them stowed or
// deployed instead of turning them into stopped.
TEST(FloatWire, EveryOrderFollowsTheStateTable)
{
    struct Case {
        int32_t state, motion;
        int32_t action, order, next;
        bool stopSound;
    };
    const Case cases[] = {
        {kWireStowed, kWireDeploy, 13609, 2, kWireDeploying, false},
        {kWireStopped, kWireDeploy, 13609, 2, kWireDeploying, false},
        {kWireRetrieving, kWireDeploy, 13609, 2, kWireDeploying, true},
        {kWireDeploying, kWireDeploy, 0, -1, kWireDeploying, false},
        {kWireDeployed, kWireDeploy, 0, -1, kWireDeployed, false},
        {kWireDeployed, kWireRetrieve, 13610, 1, kWireRetrieving, false},
        {kWireStopped, kWireRetrieve, 13610, 1, kWireRetrieving, false},
        {kWireDeploying, kWireRetrieve, 13610, 1, kWireRetrieving, true},
        {kWireRetrieving, kWireRetrieve, 0, -1, kWireRetrieving, false},
        {kWireStowed, kWireRetrieve, 0, -1, kWireStowed, false},
        {kWireDeploying, kWireStop, 13608, 0, kWireStopped, true},
        {kWireRetrieving, kWireStop, 13608, 0, kWireStopped, true},
        {kWireDeployed, kWireStop, 13608, 0, kWireDeployed, true},
        {kWireStowed, kWireStop, 13608, 0, kWireStowed, true},
    };
    for (const Case& c : cases) {
        const FloatWireStep s = FloatWireOrder(c.state, c.motion);
        EXPECT_EQ(s.action, c.action) << c.state << "," << c.motion;
        EXPECT_EQ(s.order, c.order) << c.state << "," << c.motion;
        EXPECT_EQ(s.state, c.next) << c.state << "," << c.motion;
        EXPECT_EQ(s.stopSound, c.stopSound) << c.state << "," << c.motion;
    }
}

// Switch positions 0, 1 and 2 mean deploy, stop and retrieve. A position that matches what the
// wire already does gives -1, and so do the out-of-range positions 3 and -1.
TEST(FloatWire, TheSwitchAsksOnlyForAChange)
{
    struct Case {
        int32_t position, state, motion;
    };
    const Case cases[] = {
        {0, kWireStowed, kWireDeploy},   {0, kWireDeployed, -1},          {1, kWireDeploying, kWireStop},
        {1, kWireStopped, -1},           {2, kWireDeployed, kWireRetrieve}, {2, kWireStowed, -1},
        {3, kWireStowed, -1},            {-1, kWireDeployed, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FloatWireSwitchMotion(c.position, c.state), c.motion) << c.position << "," << c.state;
    EXPECT_EQ(FloatWireStateOf(1.0), kWireDeployed);
    EXPECT_EQ(FloatWireStateOf(0.0), kWireStowed);
    // An extension between the two ends counts as stopped, since it tells nothing about a
    // direction.
    EXPECT_EQ(FloatWireStateOf(0.4), kWireStopped);
}

// The clock goes 1, 1, 2, 3 over four ticks, so the same window shows a carried-out order, a
// paused one, its later execution and a refusal.
TEST(FloatWire, ATickCarriesOutTheOrderOnce)
{
    RadioFakeMast wire;
    EsmRows rows;
    EsmDisplayWindow esm(nullptr, "RadarSweep", 0, 0, 133, 133, TestServices::Get().Layer());
    esm.SetSensorView(&rows.reply);
    esm.wireMast = &wire;
    esm.wireMotion = kWireDeploy;
    esm.wireRequest = true;
    rows.now = 1;
    _Action* actions = nullptr;
    int32_t count = 0;
    wire.moving = 10;
    esm.FastTick(&actions, &count);
    EXPECT_EQ(wire.orders, std::vector<int32_t>{2});
    EXPECT_EQ(esm.wireState, kWireDeploying);
    // Paused: a request waits for the game time to move.
    esm.wireMotion = kWireStop;
    // The clock still reads 1 here. The request must survive the idle tick, because it is not set
    // again before the clock moves to 2 and the stop order 0 is expected.
    esm.wireRequest = true;
    esm.FastTick(&actions, &count);
    EXPECT_EQ(wire.orders.size(), 1u);
    rows.now = 2;
    esm.FastTick(&actions, &count);
    EXPECT_EQ(wire.orders, (std::vector<int32_t>{2, 0}));
    EXPECT_EQ(esm.wireState, kWireStopped);
    // A damaged wire refuses and shows no length.
    wire.state = 2;
    // Half of the 300 long wire is out, so a read-out that ignored the damage would not stay at 0.
    wire.extension = 0.5;
    esm.wireMotion = kWireRetrieve;
    esm.wireRequest = true;
    rows.now = 3;
    esm.FastTick(&actions, &count);
    EXPECT_EQ(wire.orders.size(), 2u);
    EXPECT_EQ(esm.wireFeet, 0);
}

// A level fades in a straight line to zero over 10 seconds: 80 at age 5 gives 80 * (1 - 5/10) =
// 40. The limit of 100 applies after fading, so 150 at age 5 is drawn as 75, while 101 at age 0 is
// dropped. Bearing 14 alerts a cursor at 10, and 16 does not. Bearings 358 and 2 are four degrees
// apart on the dial but do not alert each other.
TEST(EsmDisplay, SignalsFadeAndOnlyTheCursorsNeighboursAlert)
{
    struct Case {
        int32_t bearing, cursor;
        uint8_t level;
        double age;
        int32_t drawn, alert;
    };
    const Case cases[] = {
        {10, 10, 80, 0, 80, 80},   {10, 10, 80, 5, 40, 40},    {10, 10, 80, 10, 0, 0},  {14, 10, 60, 0, 60, 60},
        {16, 10, 60, 0, 60, 0},    {358, 2, 90, 0, 90, 0},     {2, 358, 90, 0, 90, 0},  {200, 200, 101, 0, 0, 0},
        {200, 200, 150, 5, 75, 75}, {200, 200, 255, 0, 0, 0},
    };
    for (const Case& c : cases) {
        EsmRows rows;
        rows.Push(100, c.bearing, c.level);
        EsmPass pass;
        // The time is passed in as row time plus age, so the fade depends on the difference alone.
        ComputeEsmPass(rows.reply, 100 + c.age, c.cursor, pass);
        EXPECT_EQ(pass.drawn[c.bearing], c.drawn) << c.bearing << " " << c.cursor << " " << int(c.level) << " " << c.age;
        EXPECT_EQ(pass.alert, c.alert) << c.bearing << " " << c.cursor << " " << int(c.level) << " " << c.age;
    }
}

// One contact, at whatever bearing it is asked for.
struct EsmFakeContacts : SensorContactList {
    SensorContact contact;
    SensorContact* FindById(int32_t) override { return nullptr; }
    // Ignoring the bearing lets the test place its signal anywhere and still get this contact.
    SensorContact* FindBest(double, double, int32_t, int32_t, int32_t, int32_t) override { return &contact; }
    uint8_t GetTrackBytes(double, double, int32_t, int32_t, int32_t, int32_t, uint8_t*) override { return 0; }
    int32_t GetContactId(double, double, int32_t, int32_t, int32_t, int32_t) override { return 0; }
    int32_t GetFrequency(double, double, int32_t, int32_t, int32_t, int32_t) override { return 0; }
};

// The text buffer holds 44 characters, so 43 remain beside the terminator. "S200:" takes 5 of
// them, which leaves 38 of the 40 letters in the long name. A contact number of 0 drops the letter
// as well as the number, and a contact heard for 5 seconds shows no class yet.
TEST(EsmDisplay, TheIdentificationReadOutNamesTheContactAndFitsItsBuffer)
{
    const std::string longName(40, 'X');
    struct Case {
        const char* what;
        std::string className;
        int32_t number;
        double seenFor;
        uint8_t level;
        std::string text;
    } cases[] = {
        {"a class name that fills its field", longName, 200, 30, 90, "S200:" + std::string(38, 'X')},
        {"letter, number and class", "Brenn", 7, 30, 90, "S7:Brenn"},
        {"heard too briefly for a class", "Brenn", 7, 5, 90, "S7"},
        {"no number", "Brenn", 0, 30, 90, "Brenn"},
        {"too faint", "Brenn", 7, 30, 20, "------"},
    };
    for (const Case& c : cases) {
        FakeGameDatabase db;
        ClassRecord k{};
        // The copy adds no terminator: a shorter name is ended by the zeroed record, but one that
        // fills the field has no end mark, and the reader must respect the field's size.
        std::memcpy(k.name, c.className.data(), std::min(c.className.size(), sizeof k.name));
        db.classes.push_back(k);
        EntityRecord e{};
        // The chain is contact to entity 0 to class 0; both indices must match the records pushed
        // here for the class name to be found.
        e.classLink = 0;
        db.entities.push_back(e);
        EsmFakeContacts contacts;
        contacts.contact.TrackSlot = 'S';
        contacts.contact.TrackNumber = static_cast<uint8_t>(c.number);
        contacts.contact.FirstSeen = 100;
        contacts.contact.LastSeen = 100 + c.seenFor;
        contacts.contact.TargetIdentity.entityRecord = 0;
        EsmRows rows;
        rows.reply.contacts = &contacts;
        rows.now = 130;
        // The row is one second old at time 130, so level 90 has faded to 81 and level 20 to 18
        // when the window judges it.
        rows.Push(129, 40, c.level);
        RadioFakeMast esmMast;
        esmMast.state = 1;
        EsmDisplayWindow esm(nullptr, "RadarSweep", 0, 0, 133, 133, TestServices::Get().Layer());
        esm.SetSensorView(&rows.reply);
        esm.esmMast = &esmMast;
        esm.database = &db;
        esm.cursor = 40;
        _Action* actions = nullptr;
        int32_t count = 0;
        esm.FastTick(&actions, &count);
        EXPECT_EQ(std::string(esm.esmText), c.text) << c.what;
        EXPECT_LE(std::strlen(esm.esmText), 43u) << c.what;
        // A signal too faint to identify must also reset the number, not just the text.
        EXPECT_EQ(esm.contactNumber, c.level > 20 ? c.number : 0) << c.what;
        // The tick may have allocated the action list, and no host is here to take it over.
        HostFree(actions);
    }
}

// Point (2, 2) is about 90 pixels from the middle of a dial with a radius of about 66, so it lies
// in the square's corner but outside the circle. Bearings run clockwise from the top, with y
// growing downwards: (120, 66) is 90. The exact centre has no direction and gives 0.
TEST(EsmDisplay, ThePressPlacesTheCursorOnlyInsideTheCircle)
{
    EsmDisplayWindow esm(nullptr, "RadarSweep", 0, 0, 133, 133, TestServices::Get().Layer());
    esm.cursor = 33;
    esm.WMLButtonDown(GxPoint{2, 2}, nullptr, nullptr);
    EXPECT_EQ(esm.cursor, 33);
    EXPECT_FALSE(esm.pressed);
    struct Case {
        int32_t x, y, bearing;
    };
    for (const Case& c : {Case{66, 10, 0}, Case{120, 66, 90}, Case{66, 120, 180}, Case{10, 66, 270}, Case{66, 66, 0}}) {
        esm.WMLButtonDown(GxPoint{c.x, c.y}, nullptr, nullptr);
        EXPECT_EQ(esm.cursor, c.bearing) << c.x << "," << c.y;
    }
}

TEST(EsmDisplay, TheRampRunsFromDarkToTheCursorColour)
{
    uint32_t ramp[256] = {};
    BuildEsmRamp(0x007FFF, 0x15130F, 101, ramp);
    EXPECT_EQ(ramp[0], 0x15130Fu);
    EXPECT_EQ(ramp[100], 0x007FFFu);
    // With 101 steps, index 50 is exactly halfway. Green goes from 19 to 127 and gives 73, or
    // 0x49; red goes from 21 to 0 and its 10.5 is cut to 10, or 0x0A.
    EXPECT_EQ(ramp[50], 0x0A4987u);
}

// Depth 60 still receives and 61 does not, so the periscope depth itself is included. State 2 gets
// nothing even at 40, and a mast that is up but still moving has to wait.
TEST(RadioTraffic, WaitsForAStillRadioMastAtPeriscopeDepth)
{
    struct Case {
        int32_t state;
        double moving;
        int32_t depth;
        bool shown;
    };
    const Case cases[] = {{1, 0, 60, true}, {1, 2.5, 60, false}, {0, 0, 60, false}, {1, 0, 61, false}, {2, 0, 40, false}};
    for (const Case& c : cases) {
        RadioFakeMast radio;
        radio.state = c.state;
        radio.moving = c.moving;
        RadioFakeOwnShip own;
        own.Depth = c.depth;
        own.PeriscopeDepth = 60;
        RadioFakeTraffic traffic;
        traffic.texts = {"FLASH: convoy sighted", "ROUTINE: weather"};
        EsmDisplayWindow esm(nullptr, "RadarSweep", 0, 0, 133, 133, TestServices::Get().Layer());
        esm.radioMast = &radio;
        esm.own = &own;
        esm.messages = &traffic;
        _Action* actions = nullptr;
        int32_t count = 0;
        esm.SlowTick(&actions, &count);
        EXPECT_EQ(esm.shown, c.shown ? 2 : 0) << c.state << " " << c.moving << " " << c.depth;
        // A list that shrinks (a new mission's) shows nothing and never counts below zero.
        traffic.texts.clear();
        // The second tick must recount from the list as it is now, whether or not the first one
        // showed anything.
        esm.SlowTick(&actions, &count);
        EXPECT_EQ(esm.shown, 0);
    }
}

} // namespace
