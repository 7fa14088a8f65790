// Settings and values by element type: what a station sets with code 140 it reads back with 150.
#include "Velmora/command/WidgetSettings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Pravel/BButton.h"
#include "Pravel/ComboBox.h"
#include "Pravel/MenuPopUp.h"
#include "Pravel/ReadOut.h"
#include "Pravel/RotaryGauge.h"
#include "Pravel/TestScreen.h"
#include "Velmora/command/WidgetFactory.h"

namespace {

// Fixture for tests that build widgets from definitions on the test screen, send them actions and
// look at the answer or the widget's fields.
class WidgetSettingsTest : public TestScreen {
protected:
    void SetUp() override
    {
        // The base set-up runs first, because the lines after it use what the test screen
        // provides.
        TestScreen::SetUp();
        TestFont();
        // Three-frame strips of 20 x 20 for the buttons.
        layer.Serve("B3.bmp", [](TestLayer& l) { return l.Filled(20, 62, 16, 0x1234); });
    }
};

// Picks the storage that P points to and, for a read, which expected value is compared.
enum class Kind { None, Int, Real, Text };

// One action: operation, A, B, N and what P points to.
struct Step {
    int32_t operation;
    // Pointer-sized because A and B can carry addresses as well as numbers.
    intptr_t a, b;
    // Kept for settings; a text read replaces it with the buffer size.
    int32_t n;
    Kind kind;
    int32_t number;
    double real;
    const char* text;
};

// The helpers put B last so that it can be left out. Int(2, 1, -20) is operation 2 with A = 1 and
// P pointing to -20. For a read the number is just the starting content of the storage.
Step Int(int32_t op, intptr_t a, int32_t v, intptr_t b = 0) { return {op, a, b, 0, Kind::Int, v, 0, nullptr}; }
Step Real(int32_t op, intptr_t a, double v) { return {op, a, 0, 0, Kind::Real, 0, v, nullptr}; }
Step Text(int32_t op, intptr_t a, const char* t, intptr_t b = 0, int32_t n = 0) { return {op, a, b, n, Kind::Text, 0, 0, t}; }
// P stays zero, for operations that work from A and B alone.
Step Bare(int32_t op, intptr_t a, intptr_t b = 0) { return {op, a, b, 0, Kind::None, 0, 0, nullptr}; }

// Runs a step as code 140 or 150 on the definition; P points to storage of the step's kind.
struct Runner {
    int32_t number = 0;
    double real = 0;
    char text[64] = {};
    _Action Make(int32_t code, const Step& s)
    {
        _Action a{};
        a.code = code;
        a.operation = s.operation;
        a.value = s.a;
        a.data = s.b;
        a.count = s.n;
        // Seeding the storage makes an unanswered read visible: a step made with -9 still holds -9
        // if nothing was written.
        number = s.number;
        real = s.real;
        std::memset(text, 0, sizeof text);
        switch (s.kind) {
        case Kind::Int: a.pointer = reinterpret_cast<intptr_t>(&number); break;
        case Kind::Real: a.pointer = reinterpret_cast<intptr_t>(&real); break;
        case Kind::Text:
            // The direction of the text depends on the code. A value action gets the 64-byte
            // buffer and its size to write into, while a setting gets the step's own literal and
            // keeps the N of the step.
            if (code == DLLACTION_WIDGETVALUE) {
                a.pointer = reinterpret_cast<intptr_t>(text);
                a.count = sizeof text;
            } else {
                a.pointer = reinterpret_cast<intptr_t>(s.text);
            }
            break;
        case Kind::None: break;
        }
        return a;
    }
};

// One row: the settings run in order on a fresh widget, then the read. Of the three expected
// fields just the one that matches read.kind is compared.
struct Case {
    const char* what;
    int32_t type;
    std::vector<Step> settings;
    Step read;
    int32_t expectedNumber;
    double expectedReal;
    const char* expectedText;
};

TEST_F(WidgetSettingsTest, WhatCode140SetsCode150GivesBack)
{
    // Some rows show more than a plain round trip. The rocker and the covered button answer no
    // value, so the seeded -9 must survive. Read-out 14 takes 41.6 and gives 42, and needle A
    // takes 135.4 and gives 135. The bitmap button is pressed and released to show that the state
    // goes back. The menu row adds item 5, checks it and reads its mark through B = 5.
    const Case cases[] = {
        {"static text", 1, {Int(2, 0, 42)}, Text(1, 0, nullptr), 0, 0, "42"},
        {"edit box", 2, {Real(3, 0, 2.5)}, Real(3, 0, 0), 0, 2.5, nullptr},
        {"combo box", 3, {Text(5, 0, "one"), Text(5, 0, "two"), Text(1, 0, "two")}, Int(4, 0, -9), 1, 0, nullptr},
        {"combo box text", 3, {Text(5, 0, "one"), Text(5, 0, "two"), Int(4, 0, 0)}, Text(1, 0, nullptr), 0, 0, "one"},
        {"edit control", 4, {Int(2, 0, 17)}, Int(2, 0, 0), 17, 0, nullptr},
        {"push button", 5, {Bare(2, 1)}, Int(2, 0, -9), 1, 0, nullptr},
        {"list box", 6, {Text(5, 0, "a"), Text(5, 0, "b"), Int(4, 0, 1)}, Int(4, 0, -9), 1, 0, nullptr},
        {"bitmap button", 8, {Bare(2, 1), Bare(2, 0)}, Int(2, 0, -9), 0, 0, nullptr},
        {"detent switch", 9, {Bare(0, 2)}, Int(2, 0, -9), 2, 0, nullptr},
        {"rocker: no value", 12, {Text(17, 0, "hand.bmp")}, Int(2, 0, -9), -9, 0, nullptr},
        {"covered button: no value", 13, {Text(17, 0, "hand.bmp")}, Int(2, 0, -9), -9, 0, nullptr},
        {"read-out 11", 11, {Int(2, 0, 123)}, Int(2, 0, 0), 123, 0, nullptr},
        {"read-out 14", 14, {Real(3, 0, 41.6)}, Int(2, 0, 0), 42, 0, nullptr},
        {"read-out 22", 22, {Int(2, 0, 7)}, Real(3, 0, 0), 0, 7, nullptr},
        {"strip read-out", 23, {Int(2, 0, 305)}, Int(2, 0, 0), 305, 0, nullptr},
        {"gauge needle A", 15, {Real(2, 0, 135.4)}, Real(2, 0, 0), 0, 135, nullptr},
        {"gauge needle B", 15, {Int(2, 1, -20)}, Int(2, 1, 0), -20, 0, nullptr},
        {"dial gauge", 16, {Int(2, 1, 7)}, Int(2, 1, 0), 7, 0, nullptr},
        {"progress bar", 18, {Int(2, 0, 40)}, Int(2, 0, 0), 40, 0, nullptr},
        {"cycle button", 24, {Bare(2, 2)}, Int(2, 0, -9), 2, 0, nullptr},
        {"drop-down", 25, {Text(5, 0, "x"), Text(5, 0, "y"), Text(1, 0, "y")}, Int(4, 0, -9), 1, 0, nullptr},
        {"drop-down text", 25, {Text(5, 0, "x"), Text(5, 0, "y"), Int(4, 0, 0)}, Text(1, 0, nullptr), 0, 0, "x"},
        {"knob needle A", 27, {Real(2, 0, 3)}, Real(2, 0, 0), 0, 3, nullptr},
        {"knob needle B", 27, {Int(2, 1, 2)}, Int(2, 1, 0), 2, 0, nullptr},
        {"menu check", 28, {Text(0, 0, "Go", 5), Bare(0, 4, 5)}, {0, 0, 5, 0, Kind::Int, -9, 0, nullptr}, 1, 0, nullptr},
    };
    for (const Case& c : cases) {
        // Adds the row's name to a failure message, since all rows share the same assertions.
        SCOPED_TRACE(c.what);
        WidgetDefinition d{};
        d.id = 500;
        d.type = c.type;
        d.x = d.y = 10;
        // The read-out types get a small width of 4 where the other types get 60.
        d.width = c.type == 11 || c.type == 14 || c.type == 22 || c.type == 23 ? 4 : 60;
        if (c.type == 12)
            d.width = 3; // rocker frames
        d.height = c.type == 5 || c.type == 13 ? 3 : 20;
        d.style = c.type == 8 || c.type == 9 || c.type == 24 ? 3 : 0;
        // For these types the definition's text names the bitmap strip that the fixture serves. A
        // menu gets a plain text and the remaining types none.
        const bool strip = c.type == 5 || c.type == 8 || c.type == 9 || c.type == 12 || c.type == 13 || c.type == 24;
        d.text = strip ? "B3.bmp" : c.type == 28 ? "menu" : nullptr;
        // The gauge's needle texture word; the rocker's repeat interval; the bitmap buttons' tips.
        const bool tipList = c.type == 5 || c.type == 8 || c.type == 13 || c.type == 24;
        d.maximum = c.type == 15 || c.type == 27 || tipList ? 0 : 9999;
        d.parameter = c.type == 27 ? 5 : c.type == 9 ? 3 : 0; // knob and switch positions
        d.colour2 = c.type == 27 ? 180 : 0; // knob sweep
        CreateWidgetsFromDefinitions(root, &d, 1, font.get());
        // A fatal check: if a widget was not built, the test ends here, since the steps below need
        // it.
        ASSERT_TRUE(DefinedWidgetBuilt(d));
        Runner run;
        for (const Step& s : c.settings) {
            // Sent straight away, because P may point into the runner and the next Make would
            // change it.
            _Action set = run.Make(DLLACTION_WIDGETSETTING, s);
            EXPECT_TRUE(ApplyWidgetSetting(&d, &set)) << "operation " << s.operation;
        }
        _Action get = run.Make(DLLACTION_WIDGETVALUE, c.read);
        // The call returns 1 also for the types that have no value, so the answer has to be judged
        // by the storage below.
        EXPECT_EQ(ApplyWidgetAction(&d, &get), 1);
        switch (c.read.kind) {
        case Kind::Int: EXPECT_EQ(run.number, c.expectedNumber); break;
        case Kind::Real: EXPECT_DOUBLE_EQ(run.real, c.expectedReal); break;
        case Kind::Text: EXPECT_STREQ(run.text, c.expectedText); break;
        case Kind::None: break;
        }
        // Every row builds on the same root, so its widget goes before the next one is made and
        // before the definition leaves scope.
        FreeDefinedWidgets(&d, 1);
    }
}

TEST_F(WidgetSettingsTest, ComboBoxesTakeTheirTextColourAndListBorder)
{
    WidgetDefinition d{};
    d.id = 40;
    d.type = 3;
    d.width = 100;
    d.height = 20;
    CreateWidgetsFromDefinitions(root, &d, 1, nullptr);
    auto* combo = static_cast<ComboBox*>(d.widget);
    ASSERT_NE(combo, nullptr);
    _Action a{};
    a.code = DLLACTION_WIDGETSETTING;
    a.target = 40;
    // P is still zero here, which shows that the text colour comes from B alone.
    a.operation = 2;
    a.data = 0x00CD00;
    EXPECT_TRUE(ApplyWidgetSetting(&d, &a));
    EXPECT_EQ(combo->textColour, 0x00CD00u);
    a.operation = 12;
    // For operation 12 P is a number and not an address, so a bare 1 is valid. The action is
    // reused, so each field that differs from the first setting has to be set again.
    a.pointer = 1;
    a.data = 0x007DFF;
    EXPECT_TRUE(ApplyWidgetSetting(&d, &a));
    EXPECT_EQ(combo->textColour, 0x00CD00u) << "the border leaves the text colour";
    FreeDefinedWidgets(&d, 1);
}

TEST_F(WidgetSettingsTest, RadioGroupSelectsByMemberWidgetOnlyAndReadsTheIndex)
{
    // These ids must match the ones given to the two buttons in the loop below, 30 + 1 and 30 + 2.
    int32_t members[] = {31, 32};
    WidgetDefinition defs[3] = {};
    defs[0].id = 30;
    defs[0].type = 10;
    // Before the build the group's widget word points to the list of member ids, so the array has
    // to be there when the widgets are created.
    defs[0].widget = members;
    defs[0].x = 2;
    defs[0].y = 1;
    for (int i : {1, 2}) {
        defs[i].id = 30 + i;
        defs[i].type = 5;
        defs[i].text = "B3.bmp";
        defs[i].height = 3;
        defs[i].style = 1;
    }
    CreateWidgetsFromDefinitions(root, defs, 3, nullptr);
    // Starts at -9, a value no row expects, so a read that writes nothing would fail. Its address
    // also serves below as a pointer that is no member.
    int32_t selected = -9;
    _Action read{};
    read.code = DLLACTION_WIDGETVALUE;
    read.target = 30;
    read.pointer = reinterpret_cast<intptr_t>(&selected);
    struct Case {
        intptr_t a, b;
        bool applied;
        int32_t selected;
    };
    // The rows share one group and their order matters. The first selects the second button, index
    // 1; the next is refused and must leave that 1; A = 0 with B = 0 selects index 0; B = -1
    // clears, which reads as -1.
    const Case cases[] = {
        {reinterpret_cast<intptr_t>(defs[2].widget), 0, true, 1},
        {reinterpret_cast<intptr_t>(&selected), 0, false, 1}, // not a member: nothing changes
        {0, 0, true, 0},
        {0, -1, true, -1},
    };
    for (const Case& c : cases) {
        _Action set{};
        set.code = DLLACTION_WIDGETSETTING;
        set.target = 30;
        set.value = c.a;
        set.data = c.b;
        EXPECT_EQ(ApplyWidgetSetting(&defs[0], &set), c.applied);
        // The same read action is sent each time; it finds the group by its target id among all
        // three definitions.
        ApplyWidgetActionById(&read, defs, 3);
        EXPECT_EQ(selected, c.selected);
    }
    FreeDefinedWidgets(defs, 3);
}

// Sends one read-out value, then needle A as a double, needle B as an int and a colour for needle
// B, and checks the widgets' fields directly.
TEST_F(WidgetSettingsTest, ReadOutsAndGaugesTakeWhatTheShipControlStationSends)
{
    WidgetDefinition defs[2] = {};
    defs[0].id = 13727;
    defs[0].type = 22;
    defs[0].width = 2;
    defs[0].maximum = 99;
    defs[1].id = 13732;
    defs[1].type = 15;
    defs[1].width = defs[1].height = 154;
    defs[1].colour = static_cast<uint32_t>(-450);
    defs[1].parameter = 360;
    CreateWidgetsFromDefinitions(root, defs, 2, font.get());
    int32_t speed = 12, heading = 135;
    double ordered = 135;
    _Action speedSetting{};
    speedSetting.code = DLLACTION_WIDGETSETTING;
    speedSetting.target = 13727;
    speedSetting.operation = 2;
    speedSetting.pointer = reinterpret_cast<intptr_t>(&speed);
    ApplyWidgetVisibility(&speedSetting, defs, 2);
    EXPECT_EQ(static_cast<ReadOut*>(defs[0].widget)->GetValue(), 12);
    // The copy keeps the code and operation 2; the target and P change.
    _Action needle = speedSetting;
    needle.target = 13732;
    needle.pointer = reinterpret_cast<intptr_t>(&ordered);
    ApplyWidgetVisibility(&needle, defs, 2);
    // A = 1 switches to needle B, which is read as an int, so P has to move from the double to the
    // int in the same step.
    needle.value = 1;
    needle.pointer = reinterpret_cast<intptr_t>(&heading);
    ApplyWidgetVisibility(&needle, defs, 2);
    // A is still 1, so the colour goes to needle B. P is left set but a colour setting does not
    // read it.
    needle.operation = 1;
    needle.data = 0x00FF00;
    ApplyWidgetVisibility(&needle, defs, 2);
    auto* gauge = static_cast<RotaryGauge*>(defs[1].widget);
    EXPECT_EQ(gauge->needleA, 135);
    EXPECT_EQ(gauge->needleB, 135);
    // The middle byte of 0x00FF00 is 255, and 255 / 255 gives 1.0 for the second component.
    EXPECT_DOUBLE_EQ(gauge->colourB[1], 1.0);
    EXPECT_EQ(gauge->ValueToAngle(gauge->needleA), 315); // south-east, counter-clockwise from east
    FreeDefinedWidgets(defs, 2);
}

TEST_F(WidgetSettingsTest, StationDoublesOutsideTheIntegerRangeAreHeld)
{
    WidgetDefinition d{};
    d.id = 1;
    d.type = 15;
    d.width = d.height = 40;
    CreateWidgetsFromDefinitions(root, &d, 1, nullptr);
    // NaN comes last on purpose of the check below: the final needle position of 0 is its result.
    // For the two huge values just the accepted call is checked.
    for (double v : {1e300, -1e300, std::nan("")}) {
        _Action a{};
        a.code = DLLACTION_WIDGETSETTING;
        a.operation = 2;
        a.pointer = reinterpret_cast<intptr_t>(&v);
        EXPECT_TRUE(ApplyWidgetSetting(&d, &a));
    }
    EXPECT_EQ(static_cast<RotaryGauge*>(d.widget)->needleA, 0);
    FreeDefinedWidgets(&d, 1);
}

TEST_F(WidgetSettingsTest, ValueActionsNamingTheLoadoutGetItsStream)
{
    // Static, so the lambda can write to it without a capture.
    static int32_t opened = -1;
    SetLoadoutStreamOpener([](int32_t mode) -> intptr_t {
        opened = mode;
        return 0x5150;
    });
    WidgetDefinition d{};
    d.id = 7;
    d.type = 25;
    CreateWidgetsFromDefinitions(root, &d, 1, font.get());
    struct Case {
        int32_t operation;
        intptr_t a;
        intptr_t answer;
    };
    // The stream is expected for A = 15000 with operations 4 and 9. A neighbouring A of 14999 and
    // operation 14 must both leave B at 0.
    const Case cases[] = {{4, 15000, 0x5150}, {9, 15000, 0x5150}, {4, 14999, 0}, {14, 15000, 0}};
    for (const Case& c : cases) {
        // Operation 4 on a drop-down also writes the chosen index through P, so P needs real
        // storage even though B is what the row checks.
        int32_t index = 0;
        _Action a{};
        a.code = DLLACTION_WIDGETVALUE;
        a.operation = c.operation;
        a.value = c.a;
        a.pointer = reinterpret_cast<intptr_t>(&index);
        ApplyWidgetAction(&d, &a);
        EXPECT_EQ(a.data, c.answer) << c.operation << " " << c.a;
    }
    // The opener stores the mode it was called with, so the initial -1 would show that it never
    // ran.
    EXPECT_EQ(opened, 1);
    // An element the host builds no window for asks by value alone.
    WidgetDefinition bare{};
    bare.id = 15235;
    bare.type = 17;
    for (auto [value, answer] : std::vector<std::pair<intptr_t, intptr_t>>{{15000, 0x5150}, {14999, 0}}) {
        _Action a{};
        a.code = DLLACTION_WIDGETVALUE;
        a.value = value;
        ApplyWidgetAction(&bare, &a);
        EXPECT_EQ(a.data, answer) << value;
    }
    // The opener is set outside the fixture, so it is cleared here to keep it from answering in
    // later tests.
    SetLoadoutStreamOpener(nullptr);
    FreeDefinedWidgets(&d, 1);
}

} // namespace

namespace {

// A global, because the listener is a plain function and has no other place to put what it hears.
// The texts are kept as std::string copies, so they stay valid after the call.
std::vector<std::pair<int32_t, std::string>> g_textChanges;
void RecordTextChange(const WidgetDefinition& d, const char* text) { g_textChanges.emplace_back(d.id, text); }

TEST_F(WidgetSettingsTest, TextListenerHearsOnlyWhatChangesTheShownText)
{
    WidgetDefinition defs[2]{};
    defs[0].id = 11605;
    defs[0].type = 1;
    defs[0].text = "-";
    defs[1].id = 11603;
    defs[1].type = 11;
    defs[1].width = 40;
    defs[1].height = 20;
    CreateWidgetsFromDefinitions(root, defs, 2, nullptr);
    // Emptied after the build and before the listener is set, so the first text "-" is not among
    // the changes.
    g_textChanges.clear();
    SetWidgetTextListener(&RecordTextChange);
    int32_t number = 7;
    // A local type that hides the Step above; element is an index into defs, not an id.
    struct Step {
        int32_t element;
        int32_t operation;
        const void* pointer;
    };
    // Five steps should give three changes. The second "A" equals the text on show, and the number
    // sent to the read-out is not a text change. The 7 sent to the static text arrives as "7".
    const Step steps[] = {{0, 1, "A"}, {0, 1, "A"}, {0, 2, &number}, {1, 2, &number}, {0, 1, "---"}};
    for (const Step& s : steps) {
        _Action a{};
        a.code = DLLACTION_WIDGETSETTING;
        a.operation = s.operation;
        a.pointer = reinterpret_cast<intptr_t>(s.pointer);
        ApplyWidgetSetting(&defs[s.element], &a);
    }
    // Removed before the widgets are freed, so nothing can be recorded after the last step.
    SetWidgetTextListener(nullptr);
    const std::vector<std::pair<int32_t, std::string>> expected = {{11605, "A"}, {11605, "7"}, {11605, "---"}};
    EXPECT_EQ(g_textChanges, expected) << "the same text twice and a read-out's number are not text changes";
    FreeDefinedWidgets(defs, 2);
}

} // namespace
