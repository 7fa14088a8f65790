// The widget factory: member lists, panel switching, element actions and the order registry.
#include "Velmora/command/WidgetFactory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "Pravel/BButton.h"
#include "Pravel/ComboBox.h"
#include "Pravel/CoveredButton.h"
#include "Pravel/DetentSwitch.h"
#include "Pravel/DropDownSelector.h"
#include "Pravel/EditBox.h"
#include "Pravel/EditControl.h"
#include "Pravel/Rocker.h"
#include "Pravel/RotaryGauge.h"
#include "Pravel/StaticText.h"
#include "Pravel/TestScreen.h"
#include "Pravel/TextBox.h"
#include "Velmora/command/ControllerTable.h"
#include "Velmora/command/StationTexts.h"
#include "Velmora/shell/TextCatalog.h"

namespace {

// Exercises the factory that turns arrays of WidgetDefinition into live widgets, together with the
// actions and order records that work on them afterwards. The fixture swaps the makers of a few
// types for this plain one, so tests of structure need no bitmaps, and a test that wants the real
// control puts the saved maker back first. A typical test fills definitions, calls
// CreateWidgetsFromDefinitions, reads the pointer left in the widget field, sends an _Action and
// checks the result. Definition fields change meaning with the type, so a width may be a size, a
// group number or an angle.
BaseWindow* MakePlainWidget(BaseWindow* parent, WidgetDefinition& d, Font*)
{
    return new BaseWidget(parent, d.id, d.x, d.y, d.width > 0 ? d.width : 10, d.height > 0 ? d.height : 10, 0);
}

class WidgetFactoryTest : public TestScreen {
protected:
    // The maker in force is read before it is replaced. In the other order the plain maker would
    // be saved, and the real one would be lost to later tests in the same run.
    void SetUp() override
    {
        TestScreen::SetUp();
        for (int32_t type : kPlainTypes) {
            saved.push_back(GetWidgetMaker(type));
            SetWidgetMaker(type, &MakePlainWidget);
        }
    }
    // Makers and order records outlive a single test, so both are reset here. Restoring by index
    // also undoes whatever maker a test installed for these types in the meantime.
    void TearDown() override
    {
        for (size_t i = 0; i < saved.size(); ++i)
            SetWidgetMaker(kPlainTypes[i], saved[i]);
        // The registry test expects no registry at its start, which holds only if earlier tests
        // leave none behind.
        ClearNamedRecords();
        TestScreen::TearDown();
    }
    // The order matters, because tests index the saved makers by it: saved[0] is type 1, saved[1]
    // type 3, saved[2] type 5 and saved[3] type 17. Inserting a type in the middle would silently
    // hand tests the wrong real maker.
    static constexpr int32_t kPlainTypes[] = {1, 3, 5, 17};
    std::vector<WidgetMaker> saved;
    static WidgetDefinition Element(int32_t id, int32_t type)
    {
        // Value initialisation leaves size, text and widget at zero. MakePlainWidget turns a zero
        // size into 10, which is why a plain element is expected at 10, 10 with a size of 10 x 10.
        WidgetDefinition d{};
        d.id = id;
        d.type = type;
        d.x = 10;
        d.y = 10;
        return d;
    }
    // An element of 40 x 30 with a text; a gauge gets its needle, others a plain maximum word.
    static WidgetDefinition Sized(int32_t id, int32_t type)
    {
        // Only the address travels, packed into the integer field maximum, so the array is static
        // and still valid after this function returns.
        static const char kNeedle[] = "needle.bmp";
        WidgetDefinition d = Element(id, type);
        d.width = 40;
        d.height = 30;
        d.text = "tip";
        d.maximum = type == 15 ? reinterpret_cast<intptr_t>(kNeedle) : 999;
        return d;
    }
    // For list types the widget field first holds the raw member array, x its length and width the
    // group number. A y of 1 says the members are still element ids; the factory replaces them by
    // indices into the definition array and sets y to 0.
    static WidgetDefinition List(int32_t id, int32_t type, int32_t* members, int32_t count, int32_t group = 0)
    {
        WidgetDefinition d{};
        d.id = id;
        d.type = type;
        d.widget = members;
        d.x = count;
        d.y = 1;
        d.width = group;
        return d;
    }
};

TEST_F(WidgetFactoryTest, SharedMemberListIsConvertedOnceWithAbsentIdsAsMinusOne)
{
    // Ids 11 and 12 sit at indices 0 and 1 of defs and 99 is nowhere, so {12, 99, 11} must become
    // {1, -1, 0}. Both lists point at this array: a second conversion would look up 1, -1 and 0 as
    // ids, find none of them and ruin the result.
    int32_t shared[] = {12, 99, 11};
    WidgetDefinition defs[] = {Element(11, 5), Element(12, 5), List(20, 10, shared, 3), List(21, 10, shared, 2), Element(13, 7)};
    CreateWidgetsFromDefinitions(root, defs, 5, nullptr);
    EXPECT_EQ((std::vector<int32_t>{shared[0], shared[1], shared[2]}), (std::vector<int32_t>{1, -1, 0}));
    // Both lists have to be marked as converted, including the one whose array had already been
    // done through the other.
    EXPECT_EQ(defs[2].y, 0);
    EXPECT_EQ(defs[3].y, 0);
    EXPECT_NE(defs[0].widget, nullptr);
    EXPECT_EQ(defs[4].widget, nullptr); // type 7 builds nothing
    FreeDefinedWidgets(defs, 5);
    EXPECT_EQ(defs[2].widget, nullptr);
}

TEST_F(WidgetFactoryTest, CustomElementsOtherThanTheNavigationPlotStayNull)
{
    // The plain maker is installed for type 17 as well, so a null widget for id 900 shows that the
    // factory decides by id and not for want of a maker.
    WidgetDefinition defs[] = {Element(900, 17), Element(14002, 17)};
    CreateWidgetsFromDefinitions(root, defs, 2, nullptr);
    EXPECT_EQ(defs[0].widget, nullptr);
    EXPECT_NE(defs[1].widget, nullptr);
    _Action hide{};
    hide.code = DLLACTION_CONCEAL;
    hide.target = 900;
    EXPECT_EQ(ApplyWidgetVisibility(&hide, defs, 2), 1); // found, and nothing to do
}

TEST_F(WidgetFactoryTest, PanelSwitchShowsOnePanelOrHidesTheWholeGroup)
{
    // Panels A and B share group 7 and the third panel is alone in group 8. Id 77 does not exist,
    // so panel B also checks that switching copes with an absent member.
    int32_t panelA[] = {1, 2};
    int32_t panelB[] = {3, 77};
    int32_t otherGroup[] = {4};
    WidgetDefinition defs[] = {Element(1, 5), Element(2, 5), Element(3, 5), Element(4, 5),
                               List(50, 26, panelA, 2, 7), List(51, 26, panelB, 2, 7), List(52, 26, otherGroup, 1, 8)};
    CreateWidgetsFromDefinitions(root, defs, 7, nullptr);
    // Reads the four plain elements as 1 for concealed and 0 for shown. Element 4 belongs to group
    // 8 and has to read 0 throughout.
    auto concealed = [&]() {
        std::vector<int32_t> out;
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<BaseWindow*>(defs[i].widget)->IsConcealed() ? 1 : 0);
        return out;
    };
    _Action select{};
    select.code = DLLACTION_SELECTPANEL;
    select.target = 51;
    // Selecting 51 conceals elements 1 and 2 of its sibling panel and leaves 3 shown.
    SelectPanel(select, defs, 7);
    EXPECT_EQ(concealed(), (std::vector<int32_t>{1, 1, 0, 0}));
    select.target = 50;
    SelectPanel(select, defs, 7);
    EXPECT_EQ(concealed(), (std::vector<int32_t>{0, 0, 1, 0}));
    // With a value of 1 the target only names the group: panel 50 is hidden along with panel 51,
    // so elements 1 to 3 all end up concealed.
    select.value = 1;
    SelectPanel(select, defs, 7);
    EXPECT_EQ(concealed(), (std::vector<int32_t>{1, 1, 1, 0}));
    // Id 1 exists but is a button, so the call must leave the state of the previous step
    // untouched.
    select.target = 1; // not a panel
    select.value = 0;
    SelectPanel(select, defs, 7);
    EXPECT_EQ(concealed(), (std::vector<int32_t>{1, 1, 1, 0}));
}

TEST_F(WidgetFactoryTest, ElementActionsReachOnlyTheTypesTheyServe)
{
    WidgetDefinition defs[] = {Element(1, 3), Element(2, 5), Element(3, 1)};
    CreateWidgetsFromDefinitions(root, defs, 3, nullptr);
    auto widget = [&](int i) { return static_cast<BaseWidget*>(defs[i].widget); };
    // The place rectangle is used as x, y, width and height here: right and bottom hold a size,
    // not an edge.
    struct Case {
        int32_t code, target;
        intptr_t value;
        int32_t operation, count;
        int32_t index;
        int32_t enabled, concealed;
        GxRect place;
    };
    // The rows run in order on the same widgets, so each starts from the state left by the one
    // before: the second row disables element 2 and the third enables it again. In the last row
    // target and value carry the new x and y, operation the width and count the height, where -1
    // keeps the old width of 10.
    const Case cases[] = {
        {DLLACTION_ENABLE, 1, 0, 0, 0, 0, 1, 0, {10, 10, 10, 10}},   // a combo box is not disabled this way
        {DLLACTION_ENABLE, 2, 0, 0, 0, 1, 0, 0, {10, 10, 10, 10}},
        {DLLACTION_ENABLE, 2, 1, 0, 0, 1, 1, 0, {10, 10, 10, 10}},
        {DLLACTION_CONCEAL, 3, 0, 0, 0, 2, 1, 1, {10, 10, 10, 10}},
        {DLLACTION_REVEAL, 3, 0, 0, 0, 2, 1, 0, {10, 10, 10, 10}},
        {DLLACTION_MOVEWIDGET, 40, 50, -1, 30, 1, 1, 0, {40, 50, 10, 30}},
    };
    for (const Case& c : cases) {
        _Action a{};
        a.code = c.code;
        a.target = c.code == DLLACTION_MOVEWIDGET ? c.target : c.target;
        a.value = c.value;
        a.operation = c.operation;
        a.count = c.count;
        // A move uses target for its x coordinate, so there is no id to search by and the
        // definition is handed over directly. The other actions go through the lookup by id.
        if (c.code == DLLACTION_MOVEWIDGET) {
            DoWidgetAction(&defs[c.index], &a);
        } else {
            ApplyWidgetVisibility(&a, defs, 3);
        }
        BaseWidget* w = widget(c.index);
        EXPECT_EQ(w->enabled, c.enabled) << c.code << " " << c.target;
        EXPECT_EQ(w->IsConcealed(), c.concealed) << c.code << " " << c.target;
        EXPECT_EQ((std::vector<int32_t>{w->x, w->y, w->w, w->h}), (std::vector<int32_t>{c.place.left, c.place.top, c.place.right, c.place.bottom}));
    }
    // Operation 14 of a value action writes the widget's place back into the definition.
    _Action value{};
    value.code = DLLACTION_WIDGETVALUE;
    value.target = 2;
    value.operation = 14;
    EXPECT_EQ(ApplyWidgetActionById(&value, defs, 3), 1);
    EXPECT_EQ((std::vector<int32_t>{defs[1].x, defs[1].y, defs[1].width, defs[1].height}), (std::vector<int32_t>{40, 50, 10, 30}));
    // No element has this id, and the return value of 0 is how a caller learns that nothing was
    // found.
    value.target = 404;
    EXPECT_EQ(ApplyWidgetActionById(&value, defs, 3), 0);
}

TEST_F(WidgetFactoryTest, RadioGroupTakesItsButtonsOnceTheyExistAndSelectsTheFirst)
{
    SetWidgetMaker(5, nullptr);
    SetWidgetMaker(5, saved[2]); // the real button
    // The group comes before its buttons in defs, so it can only be filled after the whole array
    // has been built. Ids 31 and 32 become indices 1 and 2, and the missing 99 becomes -1.
    int32_t members[] = {31, 99, 32};
    WidgetDefinition defs[] = {List(30, 10, members, 3), Element(31, 5), Element(32, 5), Element(33, 1)};
    SetWidgetMaker(1, saved[0]); // the real static text
    defs[3].text = "label";
    // Two-frame strips of 20 x 20 for the buttons.
    layer.Serve("RB.bmp", [](TestLayer& l) { return l.Filled(20, 41, 16, 0x1234); });
    // For a type 5 bitmap button height counts the frames. The strip is 41 rows high: two frames
    // of 20 with one row between them.
    for (int i : {1, 2}) {
        defs[i].text = "RB.bmp";
        defs[i].height = 2;
        defs[i].style = 1;
    }
    CreateWidgetsFromDefinitions(root, defs, 4, nullptr);
    EXPECT_EQ((std::vector<int32_t>{members[0], members[1], members[2]}), (std::vector<int32_t>{1, -1, 2}));
    ASSERT_NE(defs[0].widget, nullptr);
    // Once built, the field holds the group object in place of the member array, which is what
    // allows the cast below.
    EXPECT_NE(defs[0].widget, members);
    auto* group = static_cast<RadioGroup*>(defs[0].widget);
    // The member that became -1 is skipped, so the group has two buttons and its own index 1 means
    // element 32, although that element is at index 2 of defs.
    EXPECT_EQ(group->Count(), 2);
    EXPECT_EQ(group->GetSelectedIndex(), 0);
    _Action select{};
    select.code = DLLACTION_WIDGETSETTING;
    select.target = 30;
    select.data = 1;
    ApplyWidgetVisibility(&select, defs, 4);
    EXPECT_EQ(group->GetSelectedIndex(), 1);
    // An index of -1 clears the selection rather than being ignored.
    select.data = -1;
    ApplyWidgetVisibility(&select, defs, 4);
    EXPECT_EQ(group->GetSelectedIndex(), -1);
    // A static text shows a number through operation 2.
    int32_t value = 42;
    _Action number{};
    number.code = DLLACTION_WIDGETSETTING;
    number.target = 33;
    number.operation = 2;
    // The number is passed by address, so the variable has to live until the action has been
    // applied.
    number.pointer = reinterpret_cast<intptr_t>(&value);
    ApplyWidgetVisibility(&number, defs, 4);
    EXPECT_STREQ(static_cast<StaticText*>(defs[3].widget)->GetText(), "42");
    FreeDefinedWidgets(defs, 4);
    EXPECT_EQ(defs[0].widget, nullptr);
}

TEST_F(WidgetFactoryTest, BuiltElementsAreWindowsAndRadioGroupsOnly)
{
    int32_t buttons[] = {40};
    int32_t panel[] = {40};
    WidgetDefinition defs[] = {Element(40, 5), List(41, 10, buttons, 1), List(42, 10, nullptr, 0), List(43, 26, panel, 1),
                               Element(44, 17), Element(45, 7), Element(14002, 17)};
    CreateWidgetsFromDefinitions(root, defs, 7, nullptr);
    // In order: a button, a filled radio group, a group without members, a panel, a custom area,
    // type 7 and the navigation plot. A panel counts as not built because its widget field refers
    // to a member list and not to an object.
    const bool expected[] = {true, true, false, false, false, false, true};
    for (size_t i = 0; i < std::size(defs); ++i)
        EXPECT_EQ(DefinedWidgetBuilt(defs[i]), expected[i]) << "element " << defs[i].id;
    FreeDefinedWidgets(defs, 7);
    EXPECT_FALSE(DefinedWidgetBuilt(defs[1])); // the group is gone with the widgets
}

TEST_F(WidgetFactoryTest, APanelIsBuiltOnlyWhenItsListReachesABuiltWidget)
{
    // Element 51 is a custom area the station draws (no widget); 99 does not exist.
    int32_t shown[] = {99, 50};
    // Unlike 99 this id is found, yet its element has no widget, so being present in the array is
    // not enough to make a panel count.
    int32_t custom[] = {51};
    int32_t absent[] = {99};
    // With eight definitions the valid indices are 0 to 7. One number lies above that range and
    // the other below it, so both bounds are tested.
    int32_t stray[] = {42, -3};
    WidgetDefinition defs[] = {Element(50, 5),            Element(51, 17),           List(60, 26, shown, 2, 1),
                               List(61, 26, custom, 1, 1), List(62, 26, absent, 1, 1), List(63, 26, nullptr, 0, 1),
                               List(64, 26, shown, 0, 1),  List(65, 26, stray, 2, 2)};
    defs[7].y = 0; // a list given as indices already: its numbers out of the array are skipped
    int32_t unconverted[] = {50};
    // This list is never passed to the factory, so its y stays 1. Read as an index its 50 would
    // point far outside defs, hence the refusal while y is set.
    const WidgetDefinition never = List(66, 26, unconverted, 1, 1);
    CreateWidgetsFromDefinitions(root, defs, 8, nullptr);
    // Only element 60 qualifies: its list holds 99, which is skipped, and 50, which is a built
    // button, and one such member is enough. Elements 50 and 51 are not panels, and element 64
    // shares the same array but has a length of 0.
    const bool expected[] = {false, false, true, false, false, false, false, false};
    for (size_t i = 0; i < std::size(defs); ++i)
        EXPECT_EQ(DefinedPanelBuilt(defs[i], defs, 8), expected[i]) << "element " << defs[i].id;
    EXPECT_FALSE(DefinedPanelBuilt(never, defs, 8)); // its list still holds ids
    EXPECT_FALSE(DefinedPanelBuilt(defs[2], nullptr, 0));
    FreeDefinedWidgets(defs, 8);
}

TEST_F(WidgetFactoryTest, EditBoxTextGoesInAndComesOutBounded)
{
    WidgetDefinition defs[] = {Element(40, 2)};
    defs[0].width = 100;
    defs[0].height = 20;
    CreateWidgetsFromDefinitions(root, defs, 1, nullptr);
    ASSERT_NE(defs[0].widget, nullptr);
    // Operation selects the kind of data behind the pointer: 1 is text, 2 an int32_t and 3 a
    // double. The variable passed must match it, since the pointer carries no type.
    auto set = [&](int32_t operation, const void* p) {
        _Action a{};
        a.code = DLLACTION_WIDGETSETTING;
        a.target = 40;
        a.operation = operation;
        a.pointer = reinterpret_cast<intptr_t>(p);
        ApplyWidgetVisibility(&a, defs, 1);
    };
    // The count field gives the size of the caller's buffer for text, terminator included. The
    // numeric reads below pass 0, so the size has no say there.
    auto get = [&](int32_t operation, void* p, int32_t size) {
        _Action a{};
        a.code = DLLACTION_WIDGETVALUE;
        a.target = 40;
        a.operation = operation;
        a.pointer = reinterpret_cast<intptr_t>(p);
        a.count = size;
        return ApplyWidgetActionById(&a, defs, 1);
    };
    set(1, "depth 250");
    char buffer[8];
    // The fill makes an untouched byte recognisable when the bounds are checked.
    std::memset(buffer, 'x', sizeof buffer);
    // A size of 6 leaves room for five characters and the terminator, so "depth 250" is cut to
    // "depth" and the call returns the 5 characters copied.
    EXPECT_EQ(get(1, buffer, 6), 5);
    EXPECT_STREQ(buffer, "depth");
    EXPECT_EQ(buffer[6], 'x'); // nothing past the size given
    const int32_t value = -42;
    set(2, &value);
    int32_t readBack = 0;
    get(2, &readBack, 0);
    EXPECT_EQ(readBack, -42);
    const double speed = 12.5;
    set(3, &speed);
    double readSpeed = 0;
    get(3, &readSpeed, 0);
    EXPECT_DOUBLE_EQ(readSpeed, 12.5);
}

TEST_F(WidgetFactoryTest, TextBoxAppendsLinesAndClears)
{
    WidgetDefinition defs[] = {Element(50, 21)};
    defs[0].width = 200;
    defs[0].height = 100;
    CreateWidgetsFromDefinitions(root, defs, 1, nullptr);
    auto* box = static_cast<TextBox*>(defs[0].widget);
    ASSERT_NE(box, nullptr);
    _Action a{};
    a.code = DLLACTION_WIDGETSETTING;
    a.target = 50;
    // Operation 5 appends the text behind the pointer as a new line in the colour given by data.
    // Operation 6 further down removes all lines.
    a.operation = 5;
    a.data = 0x0000FF;
    for (const char* line : {"Contact bearing 045", "Range 4000 yards"}) {
        a.pointer = reinterpret_cast<intptr_t>(line);
        ApplyWidgetVisibility(&a, defs, 1);
    }
    ASSERT_EQ(box->GetLineCount(), 2);
    // Lines are counted from 0 in the order they were added, so index 1 is the second one.
    EXPECT_STREQ(box->GetLine(1), "Range 4000 yards");
    EXPECT_EQ(box->GetLineColor(0), 0x0000FFu);
    a.operation = 6;
    ApplyWidgetVisibility(&a, defs, 1);
    EXPECT_EQ(box->GetLineCount(), 0);
    // The background: 12 its kind alone, 13 its kind and colour.
    a.operation = 12;
    // The colour is set here too, so that operation 12 has one it could wrongly apply; operation
    // 13 then takes the same data.
    a.value = 2;
    a.data = 0x123456;
    ApplyWidgetVisibility(&a, defs, 1);
    EXPECT_EQ(box->backgroundMode, 2);
    EXPECT_NE(box->backColour, 0x123456u) << "12 leaves the colour";
    a.operation = 13;
    a.value = 1;
    ApplyWidgetVisibility(&a, defs, 1);
    EXPECT_EQ(box->backgroundMode, 1);
    EXPECT_EQ(box->backColour, 0x123456u);
}

TEST_F(WidgetFactoryTest, OrderRegistryKeepsKeyOrderAndGoesWhenEmpty)
{
    EXPECT_EQ(NamedRecords(), nullptr);
    // Keys arrive unsorted and 10 comes twice. A repeated key is kept as a second record and does
    // not replace the first.
    for (int32_t key : {30, 10, 20, 10}) {
        OrderRegistration r{8108, key, nullptr, nullptr, key * 2};
        RegisterNamedRecord(&r);
    }
    // A null record is ignored, and the key list below stays at four entries.
    RegisterNamedRecord(nullptr);
    ASSERT_NE(NamedRecords(), nullptr);
    std::vector<int32_t> keys;
    for (const OrderRegistration& r : *NamedRecords())
        keys.push_back(r.key);
    EXPECT_EQ(keys, (std::vector<int32_t>{10, 10, 20, 30}));
    // Removal goes by key: the records were added under code 8108, yet 0 is passed as the code.
    // The 99 matches nothing and must do no harm, and removing 30 empties the registry, which then
    // reads as null again.
    for (int32_t key : {10, 20, 10, 99, 30})
        UnregisterNamedRecord(0, key);
    EXPECT_EQ(NamedRecords(), nullptr);
    // Registering after the registry has gone must create it anew, with nothing left over from the
    // first round.
    OrderRegistration again{8101, 5, nullptr, nullptr, 0};
    RegisterNamedRecord(&again);
    ASSERT_NE(NamedRecords(), nullptr);
    EXPECT_EQ(NamedRecords()->size(), 1u);
}

// An execute function is a plain function pointer without a context argument, so the runs are
// collected in a global that the test clears before use.
std::vector<std::vector<int32_t>> g_ordersRun;
void RecordOrderRun(int32_t code, int32_t key, int32_t value, intptr_t zero)
{
    g_ordersRun.push_back({code, key, value, static_cast<int32_t>(zero)});
}

TEST_F(WidgetFactoryTest, AStationOrderCommandRunsTheRegistrationOfItsCodeAndKey)
{
    g_ordersRun.clear();
    // The second record has key 8500 and not 8600, so that the command pairing 8105 with 8600 has
    // a code and a key that both exist but not together.
    const OrderRegistration records[] = {{8108, 8600, nullptr, &RecordOrderRun, 0}, {8105, 8600 - 100, nullptr, &RecordOrderRun, 3},
                                         {8107, 8551, nullptr, &RecordOrderRun, 1412}, {8101, 8101, nullptr, &RecordOrderRun, 7},
                                         {8109, 8650, nullptr, nullptr, 17}};
    for (const OrderRegistration& r : records)
        RegisterNamedRecord(&r);
    // A command packs the key into its high 16 bits and the code into the low 16. A command with
    // an empty high word, such as 8101, is matched to the record whose key equals the code.
    struct Case {
        int32_t command;
        bool run;
    } const cases[] = {
        {(8600 << 16) | 8108, true},  {(8551 << 16) | 8107, true}, {8101, true},
        {(8600 << 16) | 8105, false}, // the key belongs to another code
        {(8601 << 16) | 8108, false}, {(8650 << 16) | 8109, true}, // registered without an execute function
        {(8600 << 16) | 8110, false}, {8100, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RunRegisteredOrder(c.command), c.run) << c.command;
    // Four commands report true but three runs are recorded: 8109 is found in the registry and has
    // no function to call. The value passed on is the one from the record, such as 1412 for 8107.
    EXPECT_EQ(g_ordersRun, (std::vector<std::vector<int32_t>>{{8108, 8600, 0, 0}, {8107, 8551, 1412, 0}, {8101, 8101, 7, 0}}));
    ClearNamedRecords();
    // The same command succeeded above, so its failure now comes from the cleared registry alone.
    EXPECT_FALSE(RunRegisteredOrder((8600 << 16) | 8108));
}

} // namespace

namespace {

TEST_F(WidgetFactoryTest, EveryTypeWithAControlClassBuildsIt)
{
    TestFont();
    struct Case {
        int32_t type, expectedCode;
    };
    // Types 1, 3, 5 and 17 are plain widgets in this fixture.
    const Case cases[] = {{2, kWidgetEditBox},       {4, kWidgetEditControl},   {6, kWidgetListBox},     {11, kWidgetReadOut},
                          {14, kWidgetReadOut},      {15, kWidgetRotaryGauge},  {16, kWidgetDialGauge},  {22, kWidgetReadOut},
                          {23, kWidgetStripReadOut}, {25, kWidgetDropDownSelector}, {27, kWidgetRotaryKnob}, {29, kWidgetHintArea}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        // Each type is built from a definition with text and size, because some types, such as the
        // hint, build nothing without text.
        WidgetDefinition d = Sized(100 + c.type, c.type);
        CreateWidgetsFromDefinitions(root, &d, 1, font.get());
        ASSERT_NE(d.widget, nullptr);
        EXPECT_EQ(static_cast<BaseWidget*>(d.widget)->GetTypeCode(), c.expectedCode);
        FreeDefinedWidgets(&d, 1);
    }
    WidgetDefinition cycle = Element(124, 24);
    cycle.text = "cycle.bmp";
    CreateWidgetsFromDefinitions(root, &cycle, 1, font.get());
    // The widget field has no class of its own, so it is cast to BaseWindow first: dynamic_cast
    // needs a polymorphic type to start from.
    EXPECT_NE(dynamic_cast<CycleButton*>(static_cast<BaseWindow*>(cycle.widget)), nullptr);
    WidgetDefinition silent = Element(129, 29);
    CreateWidgetsFromDefinitions(root, &silent, 1, font.get());
    EXPECT_EQ(silent.widget, nullptr) << "a hint without any text builds nothing";
}

TEST_F(WidgetFactoryTest, GaugeTakesItsScaleFromTheColourParameterAndRangeWords)
{
    static const char kNeedle[] = "needle.bmp";
    WidgetDefinition d = Element(13740, 15);
    d.width = d.height = 80;
    d.text = "face.bmp";
    // A gauge reads its scale from fields named for other things: the two colours give first value
    // and start angle, and minimum holds the last value because maximum is taken by the needle's
    // name.
    d.colour = 0;          // first value
    d.colour2 = 30;        // start angle
    d.parameter = 300;     // sweep
    d.maximum = reinterpret_cast<intptr_t>(kNeedle);
    d.minimum = 150;       // last value
    d.style = 1;
    CreateWidgetsFromDefinitions(root, &d, 1, nullptr);
    auto* gauge = static_cast<RotaryGauge*>(d.widget);
    ASSERT_NE(gauge, nullptr);
    EXPECT_EQ(gauge->faceName, "face.bmp");
    EXPECT_EQ(gauge->needleTexture, "needle.bmp");
    EXPECT_EQ(gauge->first, 0);
    EXPECT_EQ(gauge->startAngle, 30);
    EXPECT_EQ(gauge->sweep, 300);
    EXPECT_EQ(gauge->last, 150);
    FreeDefinedWidgets(&d, 1);
}

} // namespace

TEST_F(WidgetFactoryTest, ParameterBlocksShapeComboBoxesSpinControlsAndLists)
{
    TestFont();
    SetWidgetMaker(3, saved[1]); // the real combo box
    // The block is an array of words indexed by the kBlock constants. Words left at zero stand for
    // settings not given, and bitmap names are stored as addresses.
    intptr_t block[kBlockWords] = {};
    block[kBlockDropButton] = reinterpret_cast<intptr_t>("drop.bmp");
    block[kBlockDropWidth] = 14;
    block[kBlockBevel] = 2;
    block[kBlockSpinWidth] = 12;
    block[kBlockSpinHeight] = 8;
    block[kBlockVWidth] = -5; // out of range: no size below 0
    struct Case {
        int32_t type;
        bool withBlock;
        int32_t width, buttonWidth, bevel; // combo box: its button; spin control: its up button, its width added
    };
    // A combo box without a block gets a button as wide as it is high, 20; the block makes it 14.
    // A spin control with the block grows from 60 to 60 + 12 = 72. Without one it is expected at
    // 65 with a button 10 wide, so the default is not that same sum.
    const Case cases[] = {
        {3, false, 60, 20, 0}, {3, true, 60, 14, 2}, {4, false, 65, 10, 0}, {4, true, 72, 12, 0}, {6, false, 60, 0, 0}, {6, true, 60, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << (c.withBlock ? " with" : " without") << " a block");
        WidgetDefinition d = Element(200 + c.type, c.type);
        d.width = 60;
        d.height = 20;
        d.parameter = c.withBlock ? reinterpret_cast<intptr_t>(block) : 0;
        CreateWidgetsFromDefinitions(root, &d, 1, font.get());
        auto* window = static_cast<BaseWindow*>(d.widget);
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->w, c.width);
        // A list matches neither cast, so for type 6 only the width is checked, and the negative
        // word in the block must not shrink it.
        if (auto* combo = dynamic_cast<ComboBox*>(window)) {
            EXPECT_EQ(combo->buttonWidth, c.buttonWidth);
            EXPECT_EQ(combo->bevel, c.bevel);
        } else if (auto* spin = dynamic_cast<EditControl*>(window)) {
            ASSERT_NE(spin->up, nullptr);
            EXPECT_EQ(spin->up->w, c.buttonWidth);
            EXPECT_EQ(spin->h, 20);
        }
        FreeDefinedWidgets(&d, 1);
        // The pointer was taken before FreeDefinedWidgets, which clears the definition but leaves
        // the window itself to be deleted here.
        delete window; // each case takes its control with it
    }
}

TEST_F(WidgetFactoryTest, AComboTallerThanItsButtonOpensToThatHeight)
{
    TestFont();
    SetWidgetMaker(3, saved[1]);
    intptr_t block[kBlockWords] = {};
    block[kBlockDropHeight] = 20;
    struct Case {
        int32_t height;
        bool withBlock;
        int32_t closed, open;
    };
    // With a button height of 20 in the block, an element of 170 closes to 20 and opens to 170.
    // When the element is no taller than its button, or there is no block, it keeps its height
    // closed and opens to six times that: 6 x 20 = 120 and 6 x 170 = 1020.
    for (const Case& c : {Case{170, true, 20, 170}, Case{20, true, 20, 120}, Case{170, false, 170, 1020}}) {
        SCOPED_TRACE(testing::Message() << "height " << c.height << (c.withBlock ? " with" : " without") << " a block");
        WidgetDefinition d = Element(203, 3);
        d.width = 136;
        d.height = c.height;
        d.parameter = c.withBlock ? reinterpret_cast<intptr_t>(block) : 0;
        CreateWidgetsFromDefinitions(root, &d, 1, font.get());
        auto* combo = dynamic_cast<ComboBox*>(static_cast<BaseWindow*>(d.widget));
        ASSERT_NE(combo, nullptr);
        EXPECT_EQ(combo->h, c.closed);
        EXPECT_EQ(combo->maxOpenHeight, c.open);
        FreeDefinedWidgets(&d, 1);
        delete combo;
    }
}

TEST_F(WidgetFactoryTest, PanelHardwareTakesItsShapeFromTheDefinition)
{
    // Each strip has 3 x 21 - 1 = 62 rows: three frames of 20 with one row between neighbours. The
    // switch is therefore expected to be 30 x 20, a size taken from the bitmap, since its width
    // and height fields carry angles.
    for (const char* strip : {"knob.bmp", "rock.bmp", "cover.bmp"})
        layer.Serve(strip, [](TestLayer& l) { return l.Filled(30, 3 * 21 - 1, 16, 1); });
    WidgetDefinition knob = Element(209, 9);
    knob.text = "knob.bmp";
    knob.style = 3;       // frames
    knob.width = 180;     // start angle
    knob.height = 90;     // sweep
    knob.parameter = 3;   // positions
    WidgetDefinition rocker = Element(212, 12);
    rocker.text = "rock.bmp";
    rocker.width = 3;     // frames
    rocker.height = 1;    // orientation
    rocker.style = 400;   // delay
    rocker.maximum = 80;  // interval
    WidgetDefinition covered = Element(213, 13);
    covered.text = "cover.bmp";
    covered.height = 3;   // frames
    // The definitions are copied into the array, so the widget pointers appear in defs and not in
    // knob, rocker and covered.
    WidgetDefinition defs[] = {knob, rocker, covered};
    CreateWidgetsFromDefinitions(root, defs, 3, nullptr);

    auto* detent = dynamic_cast<DetentSwitch*>(static_cast<BaseWindow*>(defs[0].widget));
    ASSERT_NE(detent, nullptr);
    EXPECT_EQ(detent->GetTypeCode(), kWidgetDetentSwitch);
    EXPECT_EQ((std::vector<int32_t>{detent->w, detent->h, detent->GetFrameCount(), detent->startAngle, detent->sweep, detent->positions}),
              (std::vector<int32_t>{30, 20, 3, 180, 90, 3}));
    EXPECT_STREQ(detent->GetCursorBitmap(), "hand.bmp");
    auto* rock = dynamic_cast<Rocker*>(static_cast<BaseWindow*>(defs[1].widget));
    ASSERT_NE(rock, nullptr);
    EXPECT_EQ(rock->GetTypeCode(), kWidgetRocker);
    EXPECT_EQ((std::vector<int32_t>{rock->GetFrameCount(), rock->orientation, rock->delay, rock->interval}),
              (std::vector<int32_t>{3, 1, 400, 80}));
    auto* cover = dynamic_cast<CoveredButton*>(static_cast<BaseWindow*>(defs[2].widget));
    ASSERT_NE(cover, nullptr);
    EXPECT_EQ(cover->GetTypeCode(), kWidgetCoveredButton);
    EXPECT_EQ(cover->GetFrameCount(), 3);

    // Settings of the switch: a position, click regions, and the limits from A's two low bytes.
    _Action a{};
    a.code = DLLACTION_WIDGETSETTING;
    a.target = 209;
    // With no regions and data at 0, value is a position. Three positions run from 0 to 2, so 2 is
    // the last one accepted and 7 leaves the state alone.
    a.value = 2;
    ApplyWidgetVisibility(&a, defs, 3);
    EXPECT_EQ(detent->GetState(), 2);
    a.value = 7; // out of range: ignored
    ApplyWidgetVisibility(&a, defs, 3);
    EXPECT_EQ(detent->GetState(), 2);
    // Each region takes five numbers: left, top, right, bottom and the frame to show. The second
    // has left and right both at 5 and so no width, and the third asks for frame 3 of a strip
    // whose frames are 0 to 2.
    int32_t regions[] = {0, 0, 10, 10, 1, 5, 5, 5, 9, 0, 10, 0, 20, 10, 3};
    a.value = 0;
    a.pointer = reinterpret_cast<intptr_t>(regions);
    a.count = 3;
    ApplyWidgetVisibility(&a, defs, 3);
    ASSERT_EQ(detent->zones.size(), 1u) << "an empty region and a frame past the strip are refused";
    EXPECT_EQ(detent->zones[0].frame, 1);
    a.data = 1;
    a.count = 0;
    // The low byte 0x01 is the lowest position and the next byte 0x02 the highest. Data of 1 makes
    // the value a pair of limits; otherwise it would be read as a position.
    a.value = 0x0201;
    ApplyWidgetVisibility(&a, defs, 3);
    EXPECT_EQ((std::vector<int32_t>{detent->lowest, detent->highest}), (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(detent->GetState(), 2) << "limits alone do not turn the knob";
}

namespace {

// A tip that keeps the text it shows.
class RecordedTip : public ToolTipArea {
public:
    // The area and style are fixed numbers, because only the text is of interest to the tests.
    RecordedTip(BaseWidget* owner, int32_t tipId) : ToolTipArea(owner, tipId, 0, 0, 10, 10, 0) {}
    // A null text is stored as an empty string, since assigning null to std::string is undefined
    // behaviour.
    void SetText(const char* t) override { text = t ? t : ""; }
    // The remaining overrides do nothing, so a tip can be told about colours and areas without
    // affecting the text kept.
    void SetTextColor(uint32_t) override {}
    void SetBackColor(uint32_t) override {}
    void SetArea(const GxRect&) override {}
    void PassButtonsTo(BaseWidget*) override {}
    std::string text;
};

std::string TipOf(const WidgetDefinition& d)
{
    // The cast is valid only while the factory installed by the test below makes the tips.
    // "(none)" keeps a missing tip apart from one with empty text.
    auto* tip = static_cast<RecordedTip*>(static_cast<BaseWidget*>(d.widget)->GetToolTip());
    return tip ? tip->text : "(none)";
}

} // namespace

// A crew switch of each bitmap-button type, built with the tip ids of its two frames, shows the
// tip of the frame it shows: at first, after the station sets its frame and after an enable.
TEST_F(WidgetFactoryTest, BitmapButtonsShowTheToolTipOfTheFrameTheyShow)
{
    // The texts are written to disk in the layout the loader looks for: the folder SUB from the
    // table entry, then the library name with the language letter E appended.
    std::filesystem::create_directories("tips/SUB");
    std::vector<uint8_t> catalog;
    ASSERT_TRUE(CompileTextCatalog("88 \"Crew on\"\n89 \"Crew off\"\n90 \"Crew\"\n", catalog, nullptr));
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the library is loaded from it.
    std::ofstream("tips/SUB/SUBTEXTE.cat", std::ios::binary).write(reinterpret_cast<const char*>(catalog.data()), catalog.size());
    ControllerTable table;
    table.Read("[Interface] \"SUB\" 1 [TEXTDLL] \"subtext\" [END]", 'e');
    ASSERT_TRUE(LoadSubTextLibrary(table.definitions.at(0), "tips"));
    SetToolTipFactory([](BaseWidget* owner, int32_t tipId, const char* text, const char*, int32_t, int32_t) -> ToolTipArea* {
        auto* tip = new RecordedTip(owner, tipId);
        tip->SetText(text);
        return tip;
    });
    SetWidgetMaker(5, saved[2]); // the real push button
    layer.Serve("crew.bmp", [](TestLayer& l) { return l.Filled(40, 2 * 21 - 1, 16, 1); });
    // The list is indexed by frame: frame 0 takes id 89, "Crew off", and frame 1 takes 88, "Crew
    // on". It is passed by address through maximum. Id 90 in toolTip is the button's own tip, used
    // when the list has no entries.
    static const int32_t tips[] = {89, 88};
    struct Case {
        int32_t type, style;
        const char *off, *on; // the tip shown at frame 0 and at frame 1
    };
    // Type 5: style = toggle mode, frames in the height word; 8 and 24: style = frame count. A
    // style of 0 gives the list no entries: the ids beside it are not the button's.
    const Case cases[] = {{5, 2, "Crew off", "Crew on"}, {8, 2, "Crew off", "Crew on"}, {24, 2, "Crew off", "Crew on"},
                          {5, 0, "Crew", "Crew"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << " style " << c.style);
        WidgetDefinition d = Element(300 + c.type, c.type);
        d.text = "crew.bmp";
        d.width = 40;
        // Type 5 reads height as the number of frames, while the other two types read it as a size
        // and take the frame count from style.
        d.height = c.type == 5 ? 2 : 20;
        d.style = c.style;
        d.toolTip = 90;
        d.maximum = reinterpret_cast<intptr_t>(tips);
        CreateWidgetsFromDefinitions(root, &d, 1, nullptr);
        ASSERT_NE(d.widget, nullptr);
        static_cast<BaseWindow*>(d.widget)->loadMemObjects();
        EXPECT_EQ(TipOf(d), c.off) << "at first";
        _Action enable{};
        enable.code = DLLACTION_ENABLE;
        enable.target = d.id;
        enable.value = 1;
        ApplyWidgetVisibility(&enable, &d, 1);
        _Action frame{};
        frame.code = DLLACTION_WIDGETSETTING;
        frame.target = d.id;
        frame.operation = 2;
        frame.value = 1;
        ApplyWidgetVisibility(&frame, &d, 1);
        // Checked apart from the tip, because in the case with style 0 the frame does change to 1
        // while the tip stays "Crew".
        EXPECT_EQ(static_cast<BButton*>(static_cast<BaseWindow*>(d.widget))->GetFrameIndex(), 1);
        EXPECT_EQ(TipOf(d), c.on);
        frame.value = 0;
        ApplyWidgetVisibility(&frame, &d, 1);
        EXPECT_EQ(TipOf(d), c.off);
        EXPECT_STREQ(static_cast<BaseWidget*>(d.widget)->GetCursorBitmap(), "hand.bmp");
        delete static_cast<BaseWindow*>(d.widget);
    }
    // Without a list the element's own tip stays whatever the frame.
    WidgetDefinition plain = Element(399, 24);
    plain.text = "crew.bmp";
    plain.width = 40;
    plain.height = 20;
    plain.style = 2;
    plain.toolTip = 90;
    CreateWidgetsFromDefinitions(root, &plain, 1, nullptr);
    ASSERT_NE(plain.widget, nullptr);
    // The frame is set on the button itself instead of through an action, and with maximum left at
    // 0 there is no list to pick another tip from.
    static_cast<CycleButton*>(static_cast<BaseWindow*>(plain.widget))->SetFrame(1);
    EXPECT_EQ(TipOf(plain), "Crew");
    delete static_cast<BaseWindow*>(plain.widget);
    // The fixture's TearDown shown above resets makers and records only, so the text library and
    // the tip factory are undone here. Otherwise later tests would go on getting RecordedTip
    // objects.
    UnloadSubTextLibrary();
    SetToolTipFactory(nullptr);
}

// The pointer over each element type: the hand over what a player works, the toolkit's own
// elsewhere (a hint keeps its arrow).
TEST_F(WidgetFactoryTest, ElementsAPlayerWorksShowTheHand)
{
    TestFont();
    struct Case {
        int32_t type;
        bool hand;
    };
    const Case cases[] = {{2, true},   {4, true},   {6, false},  {11, true}, {14, true}, {15, true}, {16, true},
                          {18, false}, {21, false}, {22, true},  {23, true}, {25, true}, {27, true}, {29, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        // The text and needle that Sized supplies are needed here: a hint without text would build
        // nothing and stop the test at the assertion.
        WidgetDefinition d = Sized(400 + c.type, c.type);
        CreateWidgetsFromDefinitions(root, &d, 1, font.get());
        ASSERT_NE(d.widget, nullptr);
        const char* cursor = static_cast<BaseWidget*>(d.widget)->GetCursorBitmap();
        // A widget may give no cursor at all, so the pointer is tested before the comparison, and
        // null counts as not showing the hand.
        EXPECT_EQ(cursor && std::strcmp(cursor, "hand.bmp") == 0, c.hand) << (cursor ? cursor : "(none)");
        FreeDefinedWidgets(&d, 1);
    }
}

// A drop-down takes its setting word from the second colour, is sized by its text (its first
// entry, chosen) but no wider than its width; an edit box is filled with its second colour.
TEST_F(WidgetFactoryTest, ADropDownStartsWithItsTextAndAnEditBoxWithItsBackground)
{
    TestFont();
    WidgetDefinition drop = Element(501, 25);
    // The text is long on purpose, so that the limit set by the width of 60 is put to the test.
    drop.text = " WWWWWWWWWWWWWWWWWWWW";
    drop.width = 60;
    drop.colour = 0x00FF00;
    drop.colour2 = 0x203040;
    drop.style = 3;
    WidgetDefinition bare = Element(502, 25);
    bare.text = "";
    WidgetDefinition edit = Element(503, 2);
    edit.width = 80;
    edit.height = 20;
    edit.colour = 0xFFFFFF;
    edit.colour2 = 0x102030;
    WidgetDefinition defs[] = {drop, bare, edit};
    CreateWidgetsFromDefinitions(root, defs, 3, font.get());
    auto* selector = dynamic_cast<DropDownSelector*>(static_cast<BaseWindow*>(defs[0].widget));
    ASSERT_NE(selector, nullptr);
    // The definition's text becomes the only entry and is selected at once, so the selector starts
    // at index 0.
    EXPECT_EQ(selector->EntryCount(), 1);
    EXPECT_EQ(selector->GetSelectedIndex(), 0);
    EXPECT_EQ(selector->backColour, 0x203040u);
    EXPECT_GT(selector->GetWidth(), 10) << "sized by its text";
    EXPECT_LE(selector->GetWidth(), 60) << "never wider than the element";
    auto* empty = dynamic_cast<DropDownSelector*>(static_cast<BaseWindow*>(defs[1].widget));
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->EntryCount(), 0);
    EXPECT_EQ(empty->GetSelectedIndex(), -1);
    // The second colour has to switch the background on as well as set its colour, hence the check
    // of the mode beside it.
    auto* box = dynamic_cast<EditBox*>(static_cast<BaseWindow*>(defs[2].widget));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->backgroundMode, 1);
    EXPECT_EQ(box->backColour, 0x102030u);
    FreeDefinedWidgets(defs, 3);
}
