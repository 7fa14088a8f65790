// The target display's static element table, built once in the order the host creates widgets:
// station buttons, the tube panel, the presets panel, the waypoint entry, the map controls, the
// panel groups, then the contact list, the map and the hint areas.
#include "stations/Orlenta/OrlentaElements.h"

#include <vector>

#include "stations/firecontrol/PlatformLink.h"
#include "stations/frame/StationFrame.h"

namespace {

// Builds the widget table from which the host creates the target display, and the id table that
// goes with it. Small helpers each fill one WidgetDefinition for a kind of widget, and the
// OrlentaTables constructor appends their results in creation order. GroupRows supplies the panels
// as lists of element ids, which the constructor copies into storage it owns so that the group
// widgets can point at it. Tables holds the single instance, built at the first call, and the two
// accessors at the end hand out pointers into it, so nothing may be appended after the constructor
// has returned.
constexpr uint32_t kText = 10495;
const char kDp7[] = "BTN_DP7.wav", kDp2[] = "BTN_DP2.wav", kSoft[] = "BTNSOFT2.WAV";

// The slots change meaning with the type, here 5: width stays 0, height carries the number of
// frames, style the mode, and text the bitmap's file name. Code that wants a caption from the text
// slot has to look at the type first.
WidgetDefinition Button(int32_t id, const char* bitmap, int32_t x, int32_t y, int32_t frames, int32_t mode, int32_t tip, const char* sound)
{
    return {nullptr, id, x, y, 0, frames, mode, bitmap, tip, 5, 0, 0, 0, sound, 0, 0, {}};
}

WidgetDefinition Text(int32_t id, int32_t x, int32_t y, const char* text, int32_t tip, int32_t style = 0, int32_t w = 0, int32_t h = 0)
{
    return {nullptr, id, x, y, w, h, style, text, tip, 1, kText, 0, 0, nullptr, 0, 0, {}};
}

WidgetDefinition ReadOut(int32_t id, int32_t x, int32_t y, int32_t digits)
{
    // The limit is 10 to the power of digits, less one: 3 digits give 1000 - 1 = 999, 5 give
    // 99999. Ten digits would overflow int32_t, so 9 is the most this can take.
    int32_t maximum = 1;
    for (int32_t i = 0; i < digits; ++i)
        maximum *= 10;
    return {nullptr, id, x, y, digits, 0, 2, nullptr, 0, 22, kText, kText, 0, nullptr, maximum - 1, 0, {}};
}

// A group keeps the address of its member ids in the widget slot, their count in x and its set in
// width. The ids are not copied, so the array has to stay writable and live as long as the table
// does.
WidgetDefinition Group(int32_t id, int32_t type, int32_t* members, int32_t count, int32_t set)
{
    return {members, id, count, 1, set, 0, 0, nullptr, 0, type, 0, 0, 0, nullptr, 0, 0, {}};
}

// The contact list's drop button and scroll-bar parts: the SSX9's shared list parts, which the
// lists find in the folder's "shared" archive.
intptr_t g_listLook[17] = {
    0, reinterpret_cast<intptr_t>("LargeButton.bmp"), 20, 20, 0,
    reinterpret_cast<intptr_t>("b_VertTracker.bmp"), reinterpret_cast<intptr_t>("b_SmallArrowUp.bmp"),
    reinterpret_cast<intptr_t>("b_SmallArrowDown.bmp"), reinterpret_cast<intptr_t>("b_VertCaret.bmp"), 15, 15,
    reinterpret_cast<intptr_t>("b_HorizTracker.bmp"), reinterpret_cast<intptr_t>("b_SmallArrowLeft.bmp"),
    reinterpret_cast<intptr_t>("b_SmallArrowRight.bmp"), reinterpret_cast<intptr_t>("b_HorizCaret.bmp"), 15, 15,
};

// This array and the two below run in parallel by tube index: 0 to 5 are the external tubes in two
// rows of three, 6 to 13 the internal ones in two rows of four. A tube's y is 30 more than the one
// in its bitmap's name, 410 for x700y380.bmp.
const char* const kTubeBitmaps[kOrlentaTubes] = {
    "x700y380.bmp", "x635y380.bmp", "x570y380.bmp", "x700y295.bmp", "x635y295.bmp", "x570y295.bmp", "x710y185.bmp",
    "x660y185.bmp", "x610y185.bmp", "x560y185.bmp", "x710y075.bmp", "x660y075.bmp", "x610y075.bmp", "x560y075.bmp",
};
const int32_t kTubeX[kOrlentaTubes] = {700, 635, 570, 700, 635, 570, 710, 660, 610, 560, 710, 660, 610, 560};
const int32_t kTubeY[kOrlentaTubes] = {410, 410, 410, 325, 325, 325, 215, 215, 215, 215, 105, 105, 105, 105};

// Member lists of the radio group and the panel groups (ids; the host converts them in place).
int32_t g_radio[] = {9090, 9100, 9180};
// The presets header: title, tube number, target and weapon lines, and the RETURN button. It can
// be const because each group that wants it gets its own copy, and it is the copies that the host
// converts.
constexpr int32_t kHeader[] = {14159, 14160, 14161, 14162, 14163, 14164, 14185};
// The wire-guidance controls sit where the presets' rows are: only the header-only group, the
// wire panel, shows them.
const std::vector<int32_t> kWireControls = {14187, 14186, 14188, 14190, 14195, 14196, 14197, 14192, 14193, 14194};
// One panel group before it becomes a widget. The header flag asks for kHeader in front of the
// members. The waypoint entry has set 2 because it appears together with a panel of set 1.
struct GroupRow {
    int32_t id;
    std::vector<int32_t> members;
    bool header;
    int32_t set;
};
std::vector<GroupRow> GroupRows()
{
    // The tube panel's ids are computed from base ids: tube 0 gives 14103, 14117 and 14131. The
    // ranges adjoin, 14103 + 14 = 14117 and 14117 + 14 = 14131, so a fifteenth tube would run into
    // the next range.
    std::vector<int32_t> tubes;
    for (int32_t i = 0; i < kOrlentaTubes; ++i)
        for (int32_t id : {kOrlentaTubeButton + i, kOrlentaPresetsButton + i, kOrlentaTargetText + i})
            tubes.push_back(id);
    // The wire buttons exist for tubes 6 to 13 alone and take 14151 to 14158; the next id, 14159,
    // is already the header's title.
    for (int32_t k = 0; k < 8; ++k)
        tubes.push_back(kOrlentaWireButton + k);
    // The contact list, the base graphic and three hint areas come and go with the tubes.
    for (int32_t id : {14198, 14227, 14244, 14245, 14246})
        tubes.push_back(id);
    const std::vector<int32_t> kind2 = {14181, 14182, 14173, 14174, 14183, 14184, 14175, 14176, 14177, 14178};
    std::vector<int32_t> kind2a = kind2;
    kind2a.insert(kind2a.end(), {14179, 14180});
    // Takes the list by value, so the caller's kind2 and kind2a stay as they are for the rows
    // without a snapshot bearing.
    auto snap = [](std::vector<int32_t> v) {
        v.insert(v.begin(), {14212, 14213});
        return v;
    };
    // Five lists appear twice, with the snapshot bearing and without: 14203 and 14226, 14204 and
    // 14225, 14240 and 14241, 14230 and 14229, 14238 and 14239. A field added to one of a pair
    // belongs in the other too.
    return {
        {14201, kWireControls, true, 1},
        {14202, tubes, false, 1},
        {14203, snap({14169, 14170, 14165, 14166, 14167, 14168}), true, 1},
        {14226, {14169, 14170, 14165, 14166, 14167, 14168}, true, 1},
        {14204, snap(kind2a), true, 1},
        {14225, kind2a, true, 1},
        {14240, snap(kind2), true, 1},
        {14241, kind2, true, 1},
        {14205, {14171, 14172, 14165, 14166}, true, 1},
        {14224, {14237, 14214, 14215, 14216, 14218, 14219, 14220, 14221, 14223}, false, 2},
        {14231, {14171, 14172}, true, 1},
        {14230, snap({14248, 14247}), true, 1},
        {14229, {14248, 14247}, true, 1},
        {14235, {14234, 14233, 14173, 14174}, true, 1},
        {14236, {14234, 14233}, true, 1},
        {14238, snap({14181, 14182, 14173, 14174}), true, 1},
        {14239, {14181, 14182, 14173, 14174}, true, 1},
    };
}

struct OrlentaTables {
    std::vector<WidgetDefinition> widgets;
    // Owns the id arrays that the panel groups point into. A copied OrlentaTables would have
    // groups still pointing at the first one's arrays, so there must be just the one instance.
    std::vector<std::vector<int32_t>> members;
    IDDefinition ids[kFireControlIdCount];

    OrlentaTables()
    {
        std::vector<WidgetDefinition>& w = widgets;
        w.push_back(Button(9100, "x095y475.bmp", 95, 475, 2, 1, 464, kDp7));
        w.push_back(Button(9090, "x180y475.bmp", 180, 475, 2, 1, 466, kDp7));
        w.push_back(Button(9180, "X255Y475.BMP", 255, 475, 2, 1, 465, kDp7));
        w.push_back(Group(kOrlentaRadioGroup, 10, g_radio, 3, 0));
        w.push_back({nullptr, 14227, 539, 84, 219, 0, 1, "BaseGraphic.bmp", 0, 24, 0, 0, 0, nullptr, 0, 0, {}});
        // Static because the table keeps the address after the constructor has returned. The
        // switch's style slot, 2, is also the length of this array, so the two have to change
        // together.
        static const int32_t crewTips[] = {446, 447};
        w.push_back({nullptr, kOrlentaCrewSwitch, 135, 35, 200, 15, 2, "x135y035.bmp", 446, 24, 0, 0, 0, nullptr,
                     reinterpret_cast<intptr_t>(crewTips), 0, {}});
        w.push_back(Button(kOrlentaCentring, "x340y480.bmp", 340, 480, 2, 2, 0, kDp2));
        w.push_back(Button(kOrlentaRoutes, "x340y405.bmp", 340, 405, 2, 2, 0, kDp2));
        // Tubes are created from 13 down to 0, while their ids still count up with i. Tube 6 at
        // 710,215 gets its wire button at 725,270, its presets button at 700,270 and its target
        // text at 705,245.
        for (int32_t i = kOrlentaTubes - 1; i >= 0; --i) {
            const int32_t x = kTubeX[i], y = kTubeY[i];
            const bool upper = i >= 6;
            w.push_back(Button(kOrlentaTubeButton + i, kTubeBitmaps[i], x, y, 2, 2, 468, kDp2));
            if (upper && i - 6 < 8)
                w.push_back(Button(kOrlentaWireButton + (i - 6), "W.bmp", x + 15, y + 55, 2, 0, 471, kDp2));
            w.push_back(Button(kOrlentaPresetsButton + i, "P.bmp", upper ? x - 10 : x, y + 55, 2, 0, 470, kDp2));
            w.push_back(Text(kOrlentaTargetText + i, x - 5, y + 30, "Target", 0, 0, upper ? 98 : 100, 10));
        }
        w.push_back(Button(kOrlentaHeadingDown, "Red_UP.bmp", 610, 220, 2, 0, 482, kDp2));
        w.push_back(Button(kOrlentaHeadingUp, "Red_DOWN.bmp", 654, 220, 2, 0, 483, kDp2));
        w.push_back(Text(14188, 652, 265, "Heading", 484, 6));
        w.push_back(Text(kOrlentaHeading, 652, 245, "999", 0, 6));
        w.push_back(Text(14195, 570, 315, "Enable:", 485));
        w.push_back(Text(14196, 570, 335, "Pre-Enable:", 486));
        w.push_back(Text(14197, 570, 355, "Shutdown:", 487));
        w.push_back(Button(kOrlentaEnable, "genericbutton.bmp", 655, 315, 2, 0, 0, kDp2));
        w.push_back(Button(kOrlentaPreEnable, "genericbutton.bmp", 655, 335, 2, 0, 0, kDp2));
        w.push_back(Button(kOrlentaShutdown, "genericbutton.bmp", 655, 355, 2, 0, 0, kDp2));
        w.push_back(Text(kOrlentaPresetsFor, 540, 75, "PRESETS FOR", 488));
        w.push_back(Text(kOrlentaTubeNumber, 752, 75, "0", 0));
        w.push_back(Text(14161, 540, 115, "DESIGNATED TARGET:", 489));
        w.push_back(Text(kOrlentaDesignated, 695, 115, "None", 0));
        w.push_back(Text(14163, 540, 150, "LOADED WEAPON:", 490));
        w.push_back(Text(kOrlentaWeaponName, 550, 168, "0", 0));
        w.push_back(Text(14212, 540, 200, "Snapshot Bearing (deg):", 491));
        w.push_back(ReadOut(14213, 712, 200, 3));
        // The preset rows are alternatives that share places: five of them stand at y 230, two at
        // 260 and two at 290. No group may list two rows of the same y, or they would be drawn
        // over each other.
        w.push_back(Text(14233, 540, 230, "Use OS Depth", 492, 0, 120, 20));
        w.push_back(Button(14234, "orngcheck.bmp", 650, 230, 3, 2, 0, kDp2));
        w.push_back(Text(14171, 540, 230, "Define Target Waypoints", 493));
        w.push_back(Button(14172, "genericbutton.BMP", 715, 230, 2, 0, 0, kDp2));
        w.push_back(Text(14169, 540, 230, "Seeker Pattern:", 494));
        w.push_back(Button(14170, "WIDE.BMP", 690, 230, 2, 2, 0, kDp2));
        w.push_back(Text(14181, 540, 230, "Run To Enable (m):", 495));
        w.push_back(ReadOut(14182, 685, 230, 5));
        w.push_back(Text(14248, 540, 230, "Run To Enable (nm):", 1589));
        w.push_back(ReadOut(14247, 695, 230, 5));
        w.push_back(Text(14165, 540, 260, "Destruct Range (nm):", 496));
        w.push_back(ReadOut(14166, 700, 260, 4));
        w.push_back(Text(14173, 540, 260, "Depth (m):", 497));
        w.push_back(ReadOut(14174, 695, 260, 4));
        w.push_back(Text(14167, 540, 290, "Seeker Range (nm)", 498));
        w.push_back(ReadOut(14168, 695, 290, 4));
        w.push_back(Text(14183, 540, 290, "Speed (kt):", 499));
        w.push_back(ReadOut(14184, 705, 290, 3));
        w.push_back(Text(14175, 540, 320, "Ceiling (m):", 500));
        w.push_back(ReadOut(14176, 695, 320, 4));
        w.push_back(Text(14177, 540, 350, "Floor (m):", 501));
        w.push_back(ReadOut(14178, 695, 350, 4));
        w.push_back(Text(14179, 540, 380, "Acoustics:", 502));
        // Button leaves the width at 0, so this one is changed in a local copy before it is
        // appended.
        WidgetDefinition acoustics = Button(14180, "acoustic2state.BMP", 690, 380, 2, 2, 0, kDp2);
        acoustics.width = 46;
        w.push_back(acoustics);
        w.push_back(Button(kOrlentaReturn, "RETURN.BMP", 630, 480, 2, 0, 503, kDp2));
        // The waypoint entry starts at y 350, below the rows at 230 and 260 of the panels it is
        // shown with, and ends above the RETURN button at 480.
        w.push_back(Text(14237, 652, 350, "Adjust Waypoints on Map", 504, 6));
        w.push_back(Text(14214, 652, 367, "Latitude", 505));
        w.push_back(ReadOut(14215, 610, 384, 3));
        w.push_back(ReadOut(14216, 650, 384, 2));
        w.push_back(Text(14218, 680, 384, "N", 442));
        w.push_back(Text(14219, 652, 405, "Longitude", 507));
        w.push_back(ReadOut(14220, 610, 422, 3));
        w.push_back(ReadOut(14221, 650, 422, 2));
        w.push_back(Text(14223, 680, 422, "W", 445));
        // These six map controls are in none of the groups, so switching panels does not concern
        // them.
        w.push_back(Button(14206, "X255Y370.bmp", 255, 370, 2, 0, 371, kSoft));
        w.push_back(Button(14207, "x255y415.bmp", 255, 415, 2, 0, 372, kSoft));
        w.push_back(Button(14210, "x150y370.bmp", 150, 370, 2, 0, 367, kSoft));
        w.push_back(Button(14211, "x150y415.bmp", 150, 415, 2, 0, 370, kSoft));
        w.push_back(Button(14208, "x105y390.bmp", 105, 390, 2, 0, 368, kSoft));
        w.push_back(Button(14209, "x190y390.bmp", 190, 390, 2, 0, 369, kSoft));
        const std::vector<GroupRow> rows = GroupRows();
        // Reserved up front so that the outer vector does not reallocate while widgets already
        // point at the arrays inside it.
        members.reserve(rows.size());
        for (const GroupRow& g : rows) {
            std::vector<int32_t> m;
            if (g.header)
                m.assign(std::begin(kHeader), std::end(kHeader));
            m.insert(m.end(), g.members.begin(), g.members.end());
            // The count is taken before the move, which leaves m without its ids; the pointer then
            // comes from the stored vector.
            const int32_t n = static_cast<int32_t>(m.size());
            members.push_back(std::move(m));
            w.push_back(Group(g.id, 26, members.back().data(), n, g.set));
        }
        w.push_back({nullptr, kOrlentaContactList, 590, 60, 130, 150, 1344274435, nullptr, 509, 3, kText, 3619130,
                     reinterpret_cast<intptr_t>(g_listLook), nullptr, 0, 0, {}});
        w.push_back({nullptr, kOrlentaMap, 110, 65, 292, 292, 0, nullptr, 0, 17, 0, 0, 0, nullptr, 0, 0, {}});
        // The first three hint areas are members of the tube panel; the two after them belong to
        // no group.
        w.push_back(HintArea(14244, 599, 85, 700, 100, 510, -1, ""));
        w.push_back(HintArea(14245, 599, 195, 700, 210, 511, -1, ""));
        w.push_back(HintArea(14246, 599, 305, 700, 320, 512, -1, ""));
        w.push_back(HintArea(14242, 315, 385, 430, 400, 462, -1, ""));
        w.push_back(HintArea(14243, 325, 455, 410, 475, 463, -1, ""));
        FillFireControlIds(ids);
    }
};

OrlentaTables& Tables()
{
    // Goes with the plug-in when it is unloaded (each mission loads it again).
    static OrlentaTables tables;
    return tables;
}

} // namespace

// The pointer says nothing about the length, which kOrlentaElementCount states by hand. It has to
// match the constructor: 8 elements before the tubes, 50 for the tubes, 58 up to the map controls,
// 17 groups and 7 at the end make 140.
WidgetDefinition* OrlentaElements() { return Tables().widgets.data(); }
IDDefinition* OrlentaIds() { return Tables().ids; }
