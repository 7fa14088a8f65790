// The radar scope on a fake sweep, mast and settings: bearings, the phosphor's palette, plotting
// and fading, the operator's report timing, a flooded mast and the report format.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "stations/Radar/RadarSweepWindow.h"
#include "stations/frame/StationFrame.h"
#include "stations/testhost/NoStationHandlers.h"
#include "stations/testhost/StationTestHost.h"
#include "Velmora/graphics/GxLayer3D3D.h"

// The frame's station side, for the objects linked into this test.
namespace {
// C++ has no zero-length arrays, so the empty widget list still needs one blank entry.
WidgetDefinition g_noRadarWidgets[1] = {};
const StationConstants g_noRadarStation = {g_noRadarWidgets, 0, nullptr, 0, 9120, "radar", "radar.bmp"};
} // namespace
// It stands outside the unnamed namespace because the linked frame objects must be able to resolve
// it by name.
const StationConstants& GetStationConstants() { return g_noRadarStation; }

namespace {

// Orders are recorded but not carried out: state, moving and height change when a test sets them,
// so a test that needs the mast to react must make that change itself.
struct RadarFakeMast : OwnShipMastInterface {
    int32_t state = 1;
    double moving = 0, height = 5;
    int32_t length = 4;
    std::vector<int32_t> orders;
    int32_t GetState(double, double* m) override
    {
        if (m)
            *m = moving;
        return state;
    }
    void Order(double, int32_t motion, int32_t) override { orders.push_back(motion); }
    double GetExtension(double) override { return 1; }
    double GetHeight(double) override { return height; }
    int32_t GetLength() override { return length; }
};

struct RadarFakeSettings : GameSettingsInterface {
    bool crew = true;
    int32_t skill = 50;
    bool RadarCrewOn() const override { return crew; }
    bool SonarCrewOn() const override { return false; }
    bool VantrelCrewOn() const override { return false; }
    bool FireControlCrewOn() const override { return false; }
    int32_t RadarCrewParam() const override { return skill; }
    int32_t SonarCrewParam() const override { return 0; }
    int32_t VantrelCrewParam() const override { return 0; }
    int32_t FireControlCrewParam() const override { return 0; }
    bool ShowTruth() const override { return false; }
    bool QuickLaunch() const override { return false; }
    bool ShowTheDead() const override { return false; }
    bool ShowAllied() const override { return false; }
    bool Disable3D() const override { return false; }
    int32_t MaxPingVolume() const override { return 0; }
};

// One contact, found by any search whose sector holds its bearing.
struct RadarFakeContacts : SensorContactList {
    // A strong contact due east, first seen at time 0, which makes it already 100 s old when the
    // rig's clock starts at 100.
    SensorContact contact;
    RadarFakeContacts()
    {
        contact.ContactId = 77;
        contact.TrackSlot = 'S';
        contact.Bearing = 90;
        contact.Range = 12000;
        contact.Level = 100;
        contact.FirstSeen = 0;
    }
    SensorContact* FindById(int32_t) override { return nullptr; }
    SensorContact* FindBest(double b, double, int32_t, int32_t, int32_t tolerance, int32_t) override
    {
        // Adding 540, taking the remainder by 360 and subtracting 180 gives the shorter way round
        // the compass. For b = 350 and a contact at 90: 800 mod 360 = 80, less 180 is -100, so the
        // two are 100 degrees apart, not 260.
        double d = std::fabs(std::fmod(b - contact.Bearing + 540, 360) - 180);
        return d <= tolerance ? &contact : nullptr;
    }
    uint8_t GetTrackBytes(double, double, int32_t, int32_t, int32_t, int32_t, uint8_t*) override { return 0; }
    int32_t GetContactId(double, double, int32_t, int32_t, int32_t, int32_t) override { return 0; }
    int32_t GetFrequency(double, double, int32_t, int32_t, int32_t, int32_t) override { return 0; }
};

// A window wired to a host sweep made of plain members. The reply holds their addresses, so a test
// that changes now, rate or previous changes what the window reads at once. For the same reason a
// rig must stay where it was built: a copy's reply would still point into the first one.
struct RadarRig {
    std::vector<RangeRow> rows;
    int32_t previous = 0, oldest = 0, rowCount = 36;
    uint8_t active = 1;
    double rate = 0.1, now = 100;
    RadarFakeMast mast;
    RadarFakeSettings settings;
    RadarFakeContacts contacts;
    RotatingDisplayReply reply{};
    RadarState state;
    // The window keeps a reference to state, so state has to be declared above it: members are
    // built in order of declaration and destroyed in reverse.
    RadarSweepWindow window{nullptr, 0, 0, 291, 291, TestServices::Get().Layer(), state};
    RadarRig()
    {
        // The rows get their final size before rows.data() is stored in the reply; a later resize
        // could move them and leave that pointer dangling.
        rows.resize(static_cast<size_t>(rowCount));
        for (RangeRow& r : rows)
            r.bins.assign(145, 0);
        reply = RotatingDisplayReply{rows.data(), &previous, &oldest, &rowCount, nullptr, 0, &active, &contacts, &rate, &now, 1};
        state.sweep = &reply;
        state.mast = &mast;
        state.config = &settings;
        state.window = &window;
    }
    // A phosphor over a black background.
    void Start()
    {
        std::vector<uint16_t> black(291 * 291, 0);
        window.phosphor.Create(291, 291, black.data(), true, RadarState::kTraceColour);
        window.AdoptSweep();
    }
    // Adds one beam as the host would: the ring index steps on, wrapping from 35 to 0, and that
    // row is cleared and refilled with a single lit cell. The cell must lie in 0..144, since the
    // index is not checked. The first call fills row 1, because previous starts at 0.
    void Beam(double bearing, int32_t cell, uint8_t level)
    {
        previous = (previous + 1) % rowCount;
        RangeRow& r = rows[static_cast<size_t>(previous)];
        std::fill(r.bins.begin(), r.bins.end(), 0);
        r.bins[static_cast<size_t>(cell)] = level;
        r.beamBearing = bearing;
        r.time = now;
    }
    std::vector<std::string> Reports(int32_t count, const _Action* actions) const
    {
        std::vector<std::string> out;
        for (int32_t i = 0; i < count; ++i)
            if (actions[i].code == 13505)
                out.emplace_back(reinterpret_cast<const char*>(actions[i].data));
        return out;
    }
};

TEST(RadarScope, BearingOfOffsetIsACompassBearing)
{
    struct Case {
        double dx, dy, bearing;
    };
    // The two cases with negative dx need an angle wrapped up into [0, 360), and the zero offset
    // has no direction, so its 0 is a convention.
    const Case cases[] = {{0, 10, 0}, {10, 0, 90}, {0, -10, 180}, {-10, 0, 270}, {0, 0, 0}, {5, 5, 45}, {-5, 5, 315}};
    for (const Case& c : cases)
        EXPECT_NEAR(BearingOfOffset(c.dx, c.dy), c.bearing, 1e-9) << c.dx << "," << c.dy;
}

TEST(RadarScope, PaletteRampsFromTheBackgroundToTheTrace)
{
    PhosphorImage p;
    std::vector<uint16_t> back(16, PackRadarColour(0x102030, true));
    p.levels = 128;
    p.Create(4, 4, back.data(), true, RadarState::kTraceColour);
    EXPECT_EQ(p.Colour(0), 0u);
    // The background comes from the centre pixel, through 16 bits.
    EXPECT_EQ(p.Colour(1), UnpackRadarColour(PackRadarColour(0x102030, true), true));
    // The expected ramp starts from the colour after its trip through 16 bits, since the low bits
    // lost there would otherwise show up as a palette error.
    const uint32_t back24 = p.Colour(1);
    // Entry 2: k = (127 / 128)^2, a hair away from the background; entry 127: k = (2 / 128)^2.
    struct Case {
        int32_t index;
        double k;
    };
    for (const Case& c : {Case{2, (127.0 / 128) * (127.0 / 128)}, Case{127, (2.0 / 128) * (2.0 / 128)}}) {
        for (int shift = 0; shift < 24; shift += 8) {
            const double from = (back24 >> shift) & 0xFF, to = (RadarState::kTraceColour >> shift) & 0xFF;
            // k is the weight the background keeps: about 0.984 at index 2 and 0.0002 at index
            // 127. The tolerance of 1 allows for rounding to whole channel steps.
            EXPECT_NEAR((p.Colour(c.index) >> shift) & 0xFF, from + (1 - c.k) * (to - from), 1.0) << c.index << " " << shift;
        }
    }
}

TEST(RadarScope, PlotNeverLowersAPixelAndStaysInTheImage)
{
    PhosphorImage p;
    std::vector<uint16_t> back(10 * 10, 0);
    p.Create(10, 10, back.data(), true, RadarState::kTraceColour);
    p.Plot(5, 5, 100);
    EXPECT_EQ(p.At(5, 4), 127); // the row above the point
    p.Plot(5, 5, 20);
    EXPECT_EQ(p.At(5, 4), 127);
    p.brightness = 0.5;
    p.Plot(3, 3, 100);
    // Half brightness turns full intensity into 63, the whole part of 127 * 0.5.
    EXPECT_EQ(p.At(3, 2), 63);
    p.Plot(3, 3, 0);
    p.Plot(3, 3, -5);
    EXPECT_EQ(p.At(3, 2), 63);
    // Edges and beyond: clipped, nothing written elsewhere.
    for (auto [x, y] : {std::pair{-1, 5}, std::pair{10, 5}, std::pair{5, 0}, std::pair{5, 11}, std::pair{0, 10}})
        p.Plot(x, y, 100);
    // A point lights the row above it, so valid y runs from 1 to 10 here: y = 0 and y = 11 fall
    // outside, while (0, 10) lands on the last row.
    EXPECT_EQ(p.At(0, 9), 63);
}

TEST(RadarScope, FadingLeavesLitPixelsAtTheBackgroundEntry)
{
    PhosphorImage p;
    std::vector<uint16_t> back(4 * 4, 0);
    p.Create(4, 4, back.data(), true, RadarState::kTraceColour);
    p.Plot(1, 1, 100);
    p.Plot(2, 2, 10);
    // The bright pixel drops from 127 to 107. The dim one has fewer than 20 levels to lose and
    // stops at 1, not 0, because 0 means never lit.
    p.FadeStep(20);
    EXPECT_EQ(p.At(1, 0), 107);
    EXPECT_EQ(p.At(2, 1), 1);
    EXPECT_EQ(p.At(3, 3), 0);
    p.FadeStep(200);
    EXPECT_EQ(p.At(1, 0), 1);
    // Decay: 128 levels in 20 s, the fraction carried to the next call.
    p.lastDecay = 0;
    p.Plot(0, 1, 100);
    // 10.1 s * 128 / 20 = 64.64 levels: 64 are taken off now and 0.64 stays in remainder, so
    // frequent short calls fade at the same rate as rare long ones.
    p.Decay(10.1);
    EXPECT_EQ(p.At(0, 0), 127 - 64);
    EXPECT_NEAR(p.remainder, 0.64, 1e-9);
}

TEST(RadarScope, EchoesPaintAlongTheBeam)
{
    RadarRig rig;
    rig.Start();
    // The beam is added after Start, so that its row is newer than the point AdoptSweep took from
    // the sweep.
    rig.Beam(90, 100, 100);
    rig.window.UpdateSweep();
    // Cell 100 of a beam due east lands 100 pixels right of the centre, on the row above.
    EXPECT_GT(rig.window.phosphor.At(145 + 100, 145 - 1), 100);
    EXPECT_DOUBLE_EQ(rig.window.sweepBearing, 90);
}

TEST(RadarScope, AReportComesNoEarlierThanSixtyOverSkillSeconds)
{
    struct Case {
        int32_t skill;
        double firstReport;
    };
    // Skill 50: 120 s; skill 100: 60 s after the contact first qualified (at t = 100).
    for (const Case& c : {Case{50, 100 + 120}, Case{100, 100 + 60}}) {
        // The expected delay is 6000 / skill seconds, which gives 120 at skill 50 and 60 at skill
        // 100. A new rig per case keeps the report times of one skill out of the next.
        RadarRig rig;
        rig.settings.skill = c.skill;
        // The beam stands 30 degrees past the contact at 90, so the search has to cover the sector
        // just swept to find it.
        rig.window.sweepBearing = 120;
        double reported = -1;
        // Time runs in half-second steps until the first report. If none comes, reported stays -1
        // and the lower bound below fails.
        for (double t = 100; t <= 400 && reported < 0; t += 0.5) {
            rig.now = t;
            _Action* actions = nullptr;
            int32_t count = 0;
            rig.window.AutoReport(&actions, &count);
            if (rig.state.lastReported == 77)
                reported = t;
        }
        EXPECT_GT(reported, c.firstReport - 0.01) << c.skill;
        // The margin of 1.01 s leaves room for two clock steps.
        EXPECT_LT(reported, c.firstReport + 1.01) << c.skill;
    }
    // Two separate reasons for silence, tested in turn: skill 0 even at t = 1000, then a contact
    // of level 0 with the skill restored. The last check shows that neither attempt marked the
    // contact as reported.
    RadarRig none;
    none.settings.skill = 0;
    none.now = 1000;
    _Action* actions = nullptr;
    int32_t count = 0;
    EXPECT_EQ(none.window.AutoReport(&actions, &count), 0);
    none.contacts.contact.Level = 0;
    none.settings.skill = 50;
    EXPECT_EQ(none.window.AutoReport(&actions, &count), 0);
    EXPECT_EQ(none.state.lastReported, -1);
}

TEST(RadarScope, AFloodedMastStopsTheSweep)
{
    RadarRig rig;
    rig.Start();
    rig.mast.height = -20; // the top of the mast under water
    TimerInfo refresh{RadarSweepWindow::kRefreshTimer, 100, &rig.window, 0, 0, nullptr, nullptr};
    _Action* actions = nullptr;
    int32_t count = 0;
    rig.window.WMTimer(&refresh, &actions, &count);
    // The whole list is compared, so a second order would fail as surely as a wrong one.
    ASSERT_EQ(rig.mast.orders, std::vector<int32_t>{3});
    EXPECT_TRUE(rig.window.unavailable);
    // The fake does not act on the order, so the test puts the mast into state 2 itself. The clock
    // and the ring then move on, so an unlit pixel cannot be put down to a lack of new data.
    rig.mast.state = 2;
    rig.now += 1;
    rig.Beam(90, 50, 100);
    rig.window.WMTimer(&refresh, &actions, &count);
    // Cell 50 due east would light x = 145 + 50 on row 145 - 1, as in the echo test above.
    EXPECT_EQ(rig.window.phosphor.At(195, 144), 0);
}

TEST(RadarScope, WithoutASweepTheScopeShowsItsRingsAndCursor)
{
    RadarState state;
    // Rings every 5,000 in a range of 30,000 over 145 pixels are 145 / 6 = 24.17 pixels apart. The
    // radii checked below are the whole parts of its multiples less one: 24 - 1 = 23, 48 - 1 = 47,
    // up to 145 - 1 = 144.
    state.rangeIndex = 2; // 30,000
    state.ringIndex = 3;  // every 5,000
    state.ringsShown = true;
    GxImage3* screen = TestServices::Get().Screen();
    ASSERT_TRUE(screen && screen->pixels);
    // Cleared row by row, because the pitch may be larger than the two bytes per pixel of the
    // visible width. A black start also keeps old trace-coloured pixels out of the checks.
    for (int32_t y = 0; y < screen->height; ++y)
        std::memset(screen->pixels + static_cast<size_t>(y) * screen->pitch, 0, static_cast<size_t>(screen->width) * 2);
    DLLBaseWindow top(nullptr, "top", 0, 0, 800, 600, TestServices::Get().Layer(), 0);
    auto* scope = new RadarSweepWindow(&top, 331, 107, 291, 291, TestServices::Get().Layer(), state);
    RadarSweepWindow& window = *scope;
    window.DrawWindow(screen);
    auto pixel = [&](int32_t x, int32_t y) { return reinterpret_cast<const uint16_t*>(screen->pixels + static_cast<size_t>(y) * screen->pitch)[x]; };
    const uint16_t trace = PackRadarColour(RadarState::kTraceColour, true);
    // Centre (476, 252): a ring at each radius, nothing half-way between them (east of the centre,
    // clear of the cursor line, which points north).
    for (int32_t r : {23, 47, 71, 95, 119, 144})
        EXPECT_EQ(pixel(476 + r, 252), trace) << r;
    for (int32_t r : {35, 59, 83, 107, 131})
        EXPECT_NE(pixel(476 + r, 252), trace) << r;
    // 60 pixels lies between the rings at 47 and 71, so a ring cannot be what lights this pixel.
    // The cursor bearing is still its initial 0, north.
    EXPECT_EQ(pixel(476, 252 - 60), trace); // the cursor's line to the rim
    state.ringsShown = false;
    // The second draw goes over the first, so this also checks that the old rings are wiped.
    window.DrawWindow(screen);
    EXPECT_NE(pixel(476 + 47, 252), trace);
}

TEST(RadarScope, TheReportFormatTakesOnlyItsThreeConversions)
{
    struct Case {
        const char* format;
        const char* text;
    };
    // A format is used when its conversions match the three values in number, order and type; %%
    // is plain text. With printf-style arguments a mismatch such as %s, %n or a * width would read
    // the wrong argument, so those cases, and null, must give the built-in text.
    const Case cases[] = {
        {"Contact %c, %03d, %d yards", "Contact S, 007, 12000 yards"},
        {"%c %d %d", "S 7 12000"},
        {"100%% %c %05d %d", "100% S 00007 12000"},
        {"%s %d %d", "Radar contact S bearing 007 range 12000"},
        {"%c %d %d %d", "Radar contact S bearing 007 range 12000"},
        {"%c %d", "Radar contact S bearing 007 range 12000"},
        {"%c %n %d", "Radar contact S bearing 007 range 12000"},
        {"%c %*d %d", "Radar contact S bearing 007 range 12000"},
        {nullptr, "Radar contact S bearing 007 range 12000"},
    };
    for (const Case& c : cases) {
        char out[128];
        FormatRadarReport(c.format, 'S', 7, 12000, out, sizeof out);
        EXPECT_STREQ(out, c.text) << (c.format ? c.format : "null");
    }
    char small[8];
    // Eight bytes hold seven characters and the terminator, so "S 7 12000" is cut to "S 7 120".
    FormatRadarReport("%c %d %d", 'S', 7, 12000, small, sizeof small);
    EXPECT_STREQ(small, "S 7 120");
}

} // namespace
