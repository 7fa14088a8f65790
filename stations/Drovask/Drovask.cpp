// Drovask, the ship-control station (id 9140): the panel of helm, engine orders, depth, ballast,
// air and towed array for the SSX9 class. Its tables, the handlers it gives the frame and its
// block in saved games; the orders and the watch live in ShipControl.
#include <cstdio>
#include <vector>

#include "simshared/EngineServices.h"
#include "simshared/GameDatabaseRecords.h"
#include "simshared/motion/MotionModel.h"
#include "stations/Drovask/DepthScaleWindow.h"
#include "stations/Drovask/HelmPanelWindow.h"
#include "stations/Drovask/SavedBlock.h"
#include "stations/Drovask/ShipControl.h"
#include "stations/frame/StationFrame.h"

namespace {

// Turns the frame's events into calls on one shared ShipControl and sends its answers back as
// actions. The start handler resets that object, builds the windows and asks the host for the own
// ship, the masts and the terrain; HandleActionReplies stores the pointers that come back, so they
// may still be null when other handlers run. Clicks then change the orders, a load pushes the
// current state to the widgets, and an unload only hides the panel and ends the array's running
// sound. OnExit frees what start made and clears g_top, without which a later start does nothing.
constexpr uint32_t kGreen = 0x00FF00;
constexpr uint32_t kAmber = 32255;
const char kClick[] = "TOUCH3.WAV";
const char kNeedle[] = "needle";

// Consecutive and in bell order, because the message handler takes the bell as id - 13735.
int32_t g_engineMembers[] = {13735, 13736, 13737, 13738, 13739, 13740, 13741, 13742, 13743, 13744};
int32_t g_arrayMembers[] = {13746, 13747, 13745};
// The first entry of each of these pairs is also the tip its button starts with in g_widgets.
int32_t g_tipsVents[] = {233, 234};
int32_t g_tipsVentilate[] = {229, 230};
int32_t g_tipsRig[] = {231, 232};
int32_t g_tipsCharge[] = {235, 236};
int32_t g_tipsArray[] = {237, 238};

// The tips table travels as a bare address in an integer field, so it must have static storage, as
// the arrays above do.
WidgetDefinition Button(int32_t id, const char* bitmap, int32_t mode, int32_t tip, const int32_t* tips = nullptr)
{
    return {nullptr, id, 0, 0, 0, 2, mode, bitmap, tip, 5, 0, 0, 0, kClick, reinterpret_cast<intptr_t>(tips), 0, {}};
}

// Keeps the address of the member ids, not a copy, so the array has to outlive the definition.
WidgetDefinition Group(int32_t id, int32_t* members, int32_t count)
{
    return {members, id, count, 1, 0, 0, 0, nullptr, 0, 10, 0, 0, 0, nullptr, 0, 0, {}};
}

WidgetDefinition ReadOut(int32_t id, int32_t x, int32_t y, int32_t digits, int32_t style = 0, uint32_t colour = 0)
{
    // The largest number the digits can show is 10^digits - 1: 3 digits give 1000 - 1 = 999. Ten
    // digits would overflow the 32-bit product.
    int32_t maximum = 1;
    for (int32_t i = 0; i < digits; ++i)
        maximum *= 10;
    return {nullptr, id, x, y, digits, 0, style, nullptr, 0, 22, colour, colour, 0, nullptr, maximum - 1, 0, {}};
}

WidgetDefinition Text(int32_t id, int32_t x, int32_t y, const char* text, int32_t tip = 0)
{
    return {nullptr, id, x, y, 0, 0, 0, text, tip, 1, kGreen, 0, 0, nullptr, 0, 0, {}};
}

// A rotary gauge: first value in the first colour word, start angle in the second, sweep in the
// parameter, the needle bitmap in the maximum word and the last value in the minimum word.
WidgetDefinition Gauge(int32_t id, int32_t x, int32_t y, int32_t size, int32_t start, int32_t sweep, int32_t first, int32_t last)
{
    // A negative first value passes through the unsigned colour word and comes back intact when
    // cast to int32_t: -30 is stored as 0xFFFFFFE2.
    return {nullptr, id, x, y, size, size, 1, nullptr, 0, 15, static_cast<uint32_t>(first), static_cast<uint32_t>(start),
            sweep, nullptr, reinterpret_cast<intptr_t>(kNeedle), last, {}};
}

// Works on its own copy of the definition, so a builder's result can be placed inside the table's
// initialiser.
WidgetDefinition At(WidgetDefinition d, int32_t x, int32_t y)
{
    d.x = x;
    d.y = y;
    return d;
}

WidgetDefinition g_widgets[] = {
    At(Button(13700, "EMERG_BLOW_x435y210.bmp", 2, 228), 435, 210),
    At(Button(13702, "MBT_VENTS_x435y260.bmp", 2, 233, g_tipsVents), 435, 260),
    At(Button(13701, "VENTILATE_x545y210.bmp", 2, 229, g_tipsVentilate), 545, 210),
    At(Button(13715, "RIG_BOW_x655y210.bmp", 2, 231, g_tipsRig), 655, 210),
    At(Button(13703, "CHARGE_x545y260.bmp", 2, 235, g_tipsCharge), 545, 260),
    At(Button(13775, "TOGGLE_TOWED_x435y320.bmp", 2, 237, g_tipsArray), 435, 320),
    At(Button(13745, "TA_IN_x545y320.bmp", 1, 239), 545, 320),
    At(Button(13747, "TA_OUT_x545y345.bmp", 1, 240), 545, 345),
    At(Button(13746, "TA_STOP_x600y320.bmp", 1, 241), 600, 320),
    At(Button(13735, "BACK_EMERG_x425y450.bmp", 1, 249), 425, 450),
    At(Button(13736, "BACK_FULL_x460y450.bmp", 1, 250), 460, 450),
    At(Button(13737, "BACK_2-3_x490y450.bmp", 1, 251), 490, 450),
    At(Button(13738, "BACK_1-3_x525y450.bmp", 1, 252), 525, 450),
    At(Button(13739, "ALL_STOP_x560y450.bmp", 1, 253), 560, 450),
    At(Button(13740, "AHEAD_1-3_x590y450.bmp", 1, 254), 590, 450),
    At(Button(13741, "AHEAD_2-3_x625y450.bmp", 1, 255), 625, 450),
    At(Button(13742, "AHEAD_STD_x655y450.bmp", 1, 256), 655, 450),
    At(Button(13743, "AHEAD_FULL_x690y450.bmp", 1, 257), 690, 450),
    At(Button(13744, "AHEAD_FLANK_x725y450.bmp", 1, 258), 725, 450),
    Group(13760, g_engineMembers, 10),
    Group(82, g_arrayMembers, 3),
    ReadOut(13755, 299, 120, 5),
    ReadOut(13731, 305, 61, 4),
    ReadOut(13724, 83, 61, 3),
    ReadOut(13727, 88, 120, 2),
    ReadOut(13728, 677, 396, 4, 3),
    ReadOut(13729, 580, 396, 2, 3),
    ReadOut(13730, 466, 396, 3, 3),
    ReadOut(13796, 553, 180, 2, 0, kGreen),
    ReadOut(13754, 714, 180, 2, 0, kGreen),
    Text(13770, 140, 403, "0"),
    Text(13771, 284, 403, "0"),
    Text(13772, 212, 383, "0"),
    Text(13773, 181, 88, "0"),
    Text(13795, 445, 180, "Ice Thickness:", 385),
    Text(13798, 583, 180, "(feet)"),
    Text(13793, 630, 180, "Trim Angle:", 382),
    Gauge(13756, 188, 66, 60, 320, 80, 0, 100),
    Gauge(13749, 50, 371, 80, 125, 110, -30, 30),
    Gauge(13732, 133, 187, 154, 0, 360, -450, 0),
    Gauge(13753, 171, 396, 80, 215, 110, -30, 30),
    Gauge(13750, 291, 371, 80, 305, 110, -30, 30),
    {nullptr, 13748, 660, 325, 75, 20, 0, nullptr, 0, 18, kAmber, 0, 0, nullptr, 0, 0, {}},
    {nullptr, 13751, 427, 50, 324, 127, 0, nullptr, 0, 17, 0, 0, 0, nullptr, 0, 0, {}},
    HintArea(13776, 340, 5, 460, 25, 363, 0),
    HintArea(13780, 70, 85, 125, 100, 212, 0),
    HintArea(13781, 75, 145, 120, 160, 214, 0),
    HintArea(13782, 305, 85, 345, 100, 218, 0),
    HintArea(13783, 295, 145, 355, 160, 220, 0),
    HintArea(13783, 190, 135, 230, 150, 216, 0),
    HintArea(13784, 80, 465, 125, 480, 222, 0),
    HintArea(13785, 185, 485, 235, 500, 224, 0),
    HintArea(13786, 300, 465, 335, 480, 226, 0),
    HintArea(13786, 430, 185, 460, 200, 384, 0),
    HintArea(13788, 440, 420, 520, 435, 243, 0),
    HintArea(13789, 550, 420, 625, 435, 245, 0),
    HintArea(13790, 660, 420, 735, 435, 247, 0),
    HintArea(13791, 480, 485, 520, 495, 259, 0),
    HintArea(13792, 640, 485, 680, 495, 260, 0),
    HintArea(13797, 675, 350, 720, 370, 242, 0),
};

IDDefinition g_ids[] = {
    {"GROUP1ID", 81, 81, "IDInfo is not used anymore."},
};

// Stands after g_widgets and g_ids because objects in one source file are initialised in the order
// they are defined.
const StationConstants g_station = StationTable(g_widgets, g_ids, kStationId, "drovask", "SHIP_CTRL.bmp");

// Owns the window tree; g_main is only a second pointer into it and must be cleared together with
// it.
DLLBaseWindow* g_top = nullptr;
HelmPanelWindow* g_main = nullptr;
TimerInfo* g_watch = nullptr;
// Stays true until a load finds both the own ship and its motion model, so a load that comes too
// early does not use up the first-time setup.
bool g_firstLoad = true;
bool g_restored = false;
// Its address goes out in an action's pointer field, so it cannot be a local of the handler. Each
// user writes it just before sending.
int32_t g_shownValue = 0;

ShipControl& C() { return TheShipControl(); }

// The logic calls the host through these; the frame has them once command 10 is answered.
void BindHost()
{
    // The host table is part of ShipControl, so the reset at mission start wipes it; the start
    // handler therefore binds after the reset, and the message and load handlers bind again before
    // they use it.
    ShipControlHost& h = C().host;
    h.random = reinterpret_cast<DLLServiceRandom>(HostServiceSlot(DLLSERVICE_RANDOM));
    h.crewVoice = reinterpret_cast<DLLServiceCrewVoice>(HostServiceSlot(DLLSERVICE_CREWVOICE));
    h.soundPlay = reinterpret_cast<DLLServiceSoundPlay>(HostServiceSlot(DLLSERVICE_SOUND_PLAY));
    h.soundRelease = reinterpret_cast<DLLServiceSoundHandle>(HostServiceSlot(DLLSERVICE_SOUND_RELEASE));
    h.sendActions = HostSendActions();
    h.worldToMap = reinterpret_cast<DLLServiceWorldToMap>(HostServiceSlot(DLLSERVICE_WORLDTOMAP));
    h.removeMapObject = reinterpret_cast<DLLServiceRemoveMapObject>(HostServiceSlot(DLLSERVICE_REMOVEMAPOBJECT));
    h.widgetOf = &ElementWidget;
}

// Applies one setting straight to an element's widget.
void ApplyNow(int32_t id, int32_t operation, intptr_t value, intptr_t data = 0, intptr_t pointer = 0)
{
    // Calls the host's service directly instead of appending an action to the handler's list.
    // Without the service or the widget the setting is dropped silently.
    auto apply = reinterpret_cast<DLLServiceWidgetAction>(HostServiceSlot(DLLSERVICE_DOWIDGETACTION));
    WidgetDefinition* d = GetWidgetDefinition(id, 0, nullptr);
    if (!apply || !d)
        return;
    _Action a = WidgetSetting(id, operation, value, data, pointer);
    apply(d, &a);
}

const char* RouteOrderLabel(int32_t, int32_t, int32_t, intptr_t)
{
    const ShipControl& c = C();
    // Gives a label only when a route with at least one waypoint exists and is not being followed
    // yet; otherwise null.
    if (!c.route || c.route->count <= 0 || c.routeFollowing)
        return nullptr;
    DLLServiceSubText text = HostSubText();
    return text ? text(14) : nullptr;
}

void RouteOrderAction(int32_t, int32_t, int32_t, intptr_t)
{
    // Only raises the flag and puts the distance back to -1. A course ordered by hand, or host
    // message 15629, lowers the flag again.
    C().routeFollowing = true;
    C().waypointDistance = -1;
}

void ReadSaved(StationSaveRecord* saved)
{
    if (!saved || !saved->stream)
        return;
    uint8_t bytes[kSavedBlockBytes] = {};
    // A short read would leave zeros at the end of the buffer, so the block is parsed only when
    // Read reports 1, the whole block.
    const bool whole = saved->stream->Read(bytes, kSavedBlockBytes) == 1;
    if (whole && ReadShipControlBlock(C(), bytes, sizeof(bytes))) {
        g_restored = true;
        return;
    }
    std::fprintf(stderr, "Drovask: saved block refused, defaults kept\n");
}

void WriteSaved(StationSaveRecord* saved)
{
    if (!saved)
        return;
    WriteSavedBlock(*saved, WriteShipControlBlock(C()));
}

} // namespace

const StationConstants& GetStationConstants() { return g_station; }

DLLBaseWindow* GetStationTopWindow() { return g_top; }

int32_t GenerateActionsForDLLStartEvent(intptr_t a, intptr_t b, _Action** actions, int32_t* count, StationSaveRecord* saved)
{
    const int32_t before = *count;
    // A second start without an exit in between must not build a second set of windows and another
    // timer.
    if (g_top)
        return 0;
    // A library the host keeps loaded starts each mission from the initial orders.
    TheShipControl() = ShipControl{};
    g_firstLoad = true;
    g_restored = false;
    BindHost();
    // Each parameter packs two 16-bit numbers, x or width in the low word: (550 << 16) | 800 is a
    // width of 800 and a height of 550.
    const int32_t x = LowWord(a), y = HighWord(a);
    const int32_t w = LowWord(b), h = HighWord(b);
    g_top = new DLLBaseWindow(nullptr, "top", x, y, w, h, HostLayer(), 0);
    g_main = new HelmPanelWindow(g_top, "top", x, y, w, h, HostLayer(), kStationId);
    // The depth scale takes the place of table element 13751, scaled to the window. Without that
    // rectangle trim stays null, so its users must check it.
    if (const auto r = ScaledElementRect(13751))
        g_main->trim = new TrimDisplay(g_main, r->x, r->y, r->width, r->height, HostLayer());
    // Has to come after the reset, which would wipe the loaded values, and before the g_restored
    // test below.
    ReadSaved(saved);
    g_watch = AddTimer(g_main, kWatchTimerId, 500);

    // Static because the actions carry only the addresses of these names. The value sent with each
    // request (1 port, 0 starboard, 2 snorkel) is what HandleActionReplies uses to tell the
    // answers apart.
    static const char kPort[] = "SSX9 Port TA", kStbd[] = "SSX9 Stbd TA", kSnorkel[] = "SSX9 Snorkel";
    AddAction(actions, count, 13734, 0);
    AddAction(actions, count, 15600, 0, 1, reinterpret_cast<intptr_t>(kPort));
    AddAction(actions, count, 15600, 0, 0, reinterpret_cast<intptr_t>(kStbd));
    AddAction(actions, count, 15600, 0, 2, reinterpret_cast<intptr_t>(kSnorkel));
    AddAction(actions, count, 534, 0);
    // The two dials that have a case in the message handler, course and rudder, get a colour for
    // value 1 and another for value 0; the three below get only one.
    AddAction(actions, count, DLLACTION_WIDGETSETTING, 13732, 1, kGreen, 0, 1);
    AddAction(actions, count, DLLACTION_WIDGETSETTING, 13732, 0, kAmber, 0, 1);
    AddAction(actions, count, DLLACTION_WIDGETSETTING, 13753, 1, kGreen, 0, 1);
    AddAction(actions, count, DLLACTION_WIDGETSETTING, 13753, 0, kAmber, 0, 1);
    for (int32_t id : {13750, 13749, 13756})
        AddAction(actions, count, DLLACTION_WIDGETSETTING, id, 1, kAmber, 0, 1);
    // These gauges only show values: no message case exists for them, so they are disabled.
    for (int32_t id : {13756, 13749, 13750})
        AddAction(actions, count, DLLACTION_ENABLE, id, 0);
    AddAction(actions, count, DLLACTION_WIDGETSETTING, 13748, 0, 0, 0, 13);

    // The load handler sends 13700 again but not 13703, so a restored charge setting reaches its
    // button only here.
    if (g_restored) {
        ApplyNow(13700, 2, C().emergencyBlow);
        ApplyNow(13703, 2, C().charge);
        ApplyNow(13715, 2, C().own && C().own->BowPlanesRigged);
    }
    // The host now holds pointers to functions in this library; OnExit must unregister the same
    // number, 8106.
    RegisterHostOrder(8106, 8106, &RouteOrderLabel, &RouteOrderAction);
    // Written after the saved block is read, so these values win over anything it may have set.
    C().cavitationSpeeds[0] = 9;
    C().cavitationSpeeds[1] = 15;
    return *count - before;
}

// Prepares one reply that echoes the message id, then lets the case for that id change the orders
// and rewrite the reply. Cases with nothing to report set its code to 0; the slot still counts in
// the returned total.
int32_t GenerateActionsForHostMessage(intptr_t a, intptr_t b, _Action** actions, int32_t* count)
{
    const int32_t before = *count;
    BindHost();
    ShipControl& c = C();
    const int32_t id = LowWord(a);
    const int32_t value = HighWord(a);
    // Appending another action may move the list and leave this pointer dangling, so each case
    // finishes with reply before it calls AddAction. Keep that order in new cases.
    _Action* reply = AppendAction(actions, count);
    if (!reply)
        return 0;
    reply->code = id;
    reply->operation = 1;
    // Fits only messages that carry a number. The save request and the route carry a pointer and
    // use b itself, which would lose its upper half here.
    const auto arg = static_cast<int32_t>(b);
    switch (id) {
    case kHostMessage:
        reply->target = value;
        if (value == kHostMessageSave) {
            WriteSaved(SaveRequest(b));
        } else if (value == 15629) {
            RemoveTimer(g_watch);
            // Cleared so that OnExit does not hand over a timer that is already gone.
            g_watch = nullptr;
            if (g_main)
                g_main->unloadMemObjects();
            c.routeFollowing = false;
        }
        break;
    case 13700:
        c.SetEmergencyBlow(!c.emergencyBlow);
        if (c.emergencyBlow) {
            reply->value = 1;
            // The handle doubles as the playing flag: a sound starts only when none is held, and
            // is released and zeroed when the blow ends.
            if (!c.blowSound && c.host.soundPlay)
                c.blowSound = c.host.soundPlay("SHP_CTRL_EBlow.wav", 1, 0, 1, nullptr, 0, 1);
        } else {
            reply->code = 0;
            if (c.blowSound && c.host.soundRelease)
                c.host.soundRelease(c.blowSound);
            c.blowSound = 0;
        }
        break;
    case 13701:
        c.SetVentilate(!c.ventilate);
        reply->data = c.ventilate ? 1 : 0;
        break;
    case 13702:
        c.ToggleVents();
        reply->code = 0;
        break;
    case 13703:
        c.charge = !c.charge;
        reply->code = 0;
        break;
    case 13715:
        reply->code = 0;
        // Without an own ship the click changes nothing. With one, the launch request's handle is
        // kept, since retracting the planes cancels that very request.
        if (!c.own)
            break;
        c.own->BowPlanesRigged = !c.own->BowPlanesRigged;
        if (c.own->BowPlanesRigged)
            c.launchRequest = c.own->RequestLaunch(12, 2, 0.0, 1, 0);
        else
            c.own->CancelLaunch(c.launchRequest);
        break;
    case 13728:
        c.orderedDepth = arg;
        c.ApplyDepthOrder();
        // Only a depth entered on the readout arms the sequences; the periscope depth order,
        // 13766, applies its depth without this step.
        c.ArmDepthSequences();
        reply->code = 13704;
        reply->data = c.orderedDepth;
        break;
    case 13729:
        c.orderedSpeed = arg;
        // False marks a speed entered as a number; the engine order buttons pass true after
        // setting the bell.
        c.ApplySpeedOrder(false);
        reply->code = 13705;
        reply->data = c.orderedSpeed;
        break;
    case 13730:
    case 13732:
        // The readout and the compass dial share this case. A hand-set course ends route
        // following, and the extra action copies the course to readout 13730 so that a turn of the
        // dial shows there too.
        c.SetOrderedCourse(arg);
        c.routeFollowing = false;
        reply->code = 13706;
        reply->data = c.orderedCourse;
        g_shownValue = c.orderedCourse;
        AddAction(actions, count, DLLACTION_WIDGETSETTING, 13730, 0, 1, reinterpret_cast<intptr_t>(&g_shownValue), 2);
        break;
    case 13735: case 13736: case 13737: case 13738: case 13739:
    case 13740: case 13741: case 13742: case 13743: case 13744:
        // 13735 gives bell 0, 13739 (all stop) gives 4 and 13744 gives 9.
        c.bell = id - 13735;
        c.ApplySpeedOrder(true);
        reply->code = DLLACTION_WIDGETSETTING;
        reply->target = 13729;
        reply->operation = 2;
        // Speeds astern are negative, but the readout shows the magnitude: -5 is shown as 5.
        g_shownValue = c.orderedSpeed < 0 ? -c.orderedSpeed : c.orderedSpeed;
        reply->data = 1;
        reply->pointer = reinterpret_cast<intptr_t>(&g_shownValue);
        // The reply slot was spent on the speed readout, so the engine order itself goes out as a
        // separate action.
        AddAction(actions, count, id, 0);
        break;
    case 13745: case 13746: case 13747:
        c.OrderArray(id == 13745 ? kArrayDeploy : id == 13746 ? kArrayStop : kArrayRetrieve);
        reply->code = 0;
        break;
    case 13753:
        c.SetRudderOrder(arg);
        reply->code = 13707;
        reply->data = c.rudderOrder;
        break;
    case 13765:
        c.SetRoute(reinterpret_cast<RouteRecord*>(b));
        break;
    case 13766:
        // With no own ship the previous depth order stands and is applied again.
        if (c.own)
            c.orderedDepth = c.own->PeriscopeDepth;
        c.ApplyDepthOrder();
        reply->code = 13704;
        reply->data = c.orderedDepth;
        break;
    case 13775:
        reply->code = 0;
        // The arrays can be swapped only while stowed. Otherwise the choice stays as it was and
        // the button is set to arg - 1, so 1 puts it back to 0.
        if (c.arrayState != kArrayStowed) {
            AddAction(actions, count, DLLACTION_WIDGETSETTING, 13775, arg - 1, 0, 0, 2);
        } else {
            c.activeIsStarboard = !c.activeIsStarboard;
            AddAction(actions, count, DLLACTION_WIDGETSETTING, 82, ElementWidget(13746));
            if (c.own) {
                c.own->ActiveTowedArray = c.ActiveArray();
                c.own->SelectTowedArray(1);
            }
            // Comes last, when both the station and the own ship already point at the newly chosen
            // array.
            c.ResetArrayState();
        }
        break;
    default: break;
    }
    return *count - before;
}

int32_t GenerateActionsForLoadMemObjects(intptr_t, intptr_t, _Action** actions, int32_t* count)
{
    const int32_t before = *count;
    BindHost();
    ShipControl& c = C();
    c.displayed = true;
    for (int32_t id : {13728, 13729, 13730})
        AddAction(actions, count, DLLACTION_ENABLE, id, 1);
    AddFontRequest(actions, count);
    // Runs once per mission, at the first load with the boat and its motion model present.
    if (c.own && c.own->Motion && g_firstLoad) {
        g_firstLoad = false;
        // -1 means no order has been given yet, so the boat's present value stands in; the same
        // holds for speed and depth below.
        if (c.orderedCourse == -1)
            c.orderedCourse = c.own->Course;
        if (c.orderedSpeed == -1)
            c.orderedSpeed = c.own->Speed;
        if (c.orderedDepth == -1)
            c.orderedDepth = c.own->Depth;
        if (g_restored) {
            // Picks the group's pressed button from the array's state: deploying 13745, retrieving
            // 13747, anything else the stop button.
            const int32_t shown = c.arrayState == kArrayDeploying ? 13745 : c.arrayState == kArrayRetrieving ? 13747 : 13746;
            AddAction(actions, count, DLLACTION_WIDGETSETTING, 82, ElementWidget(shown));
        }
        c.bell = BellForSpeed(c.orderedSpeed);
    }
    // Unloading the panel releases this sound, so coming back while the array still moves has to
    // start it again. The handle test prevents a second copy.
    if ((c.arrayState == kArrayDeploying || c.arrayState == kArrayRetrieving) && !c.goingSound && c.host.soundPlay)
        c.goingSound = c.host.soundPlay("SHP_CTRL_TA_GO.wav", 1, 1, 1, nullptr, 0, 1);
    AddAction(actions, count, DLLACTION_WIDGETSETTING, 13701, c.ventilate, 0, 0, 2);
    AddAction(actions, count, DLLACTION_WIDGETSETTING, 13702, c.ventsOpen, 0, 0, 2);
    AddAction(actions, count, DLLACTION_WIDGETSETTING, 13700, c.emergencyBlow, 0, 0, 2);
    // Must be set before the readouts are built, so that this build already sees it.
    c.forceRefresh = true;
    std::vector<_Action> readouts;
    c.BuildHelmReadouts(readouts);
    AppendActions(readouts, actions, count);
    ShowStation(g_top, {g_top, g_main});
    return *count - before;
}

int32_t GenerateActionsForUnLoadMemObjects(intptr_t, intptr_t, _Action**, int32_t*)
{
    // The blow and vent sounds are left running here; only the array's running sound stops with
    // the panel.
    C().displayed = false;
    C().ReleaseGoingSound();
    if (g_main)
        g_main->unloadMemObjects();
    return HideStation(g_top);
}

int32_t OnExit(_Action**, int32_t*)
{
    if (auto unreg = reinterpret_cast<DLLServiceUnregisterName>(HostServiceSlot(DLLSERVICE_UNREGISTERNAME)))
        unreg(0, 8106);
    // The timer was created on g_main, so it goes before the windows are deleted.
    RemoveTimer(g_watch);
    g_watch = nullptr;
    ShipControl& c = C();
    c.ReleaseGoingSound();
    // Loops over the addresses of the handles so that the members themselves are zeroed, even when
    // the host offers no release service.
    for (intptr_t* kept : {&c.blowSound, &c.ventSound}) {
        if (*kept && c.host.soundRelease)
            c.host.soundRelease(*kept);
        *kept = 0;
    }
    delete g_top; // the main window goes with it
    g_top = nullptr;
    g_main = nullptr;
    return 0;
}

// Matches each answer to its request by code, and for the masts by value as well. An answer
// without data is skipped, so a pointer stored earlier stays.
void HandleActionReplies(_Action* actions, int32_t count)
{
    ShipControl& c = C();
    for (int32_t i = 0; actions && i < count; ++i) {
        const _Action& r = actions[i];
        if (r.code == DLLACTION_LOADFONT && r.data && g_main && g_main->trim) {
            g_main->trim->font = reinterpret_cast<void*>(r.data);
        } else if (r.code == 534 && r.data) {
            c.terrain = reinterpret_cast<SolutionManagerInterface*>(r.data);
        } else if (r.code == 13734 && r.data) {
            c.own = OwnShipReply(r);
            if (c.own->Motion) {
                MotionState st;
                c.own->Motion->GetState(c.Now(), st);
                // Cuts the fraction before wrapping: 359.7 gives 359 and 361.2 gives 1.
                c.own->Course = static_cast<int32_t>(st.heading) % 360;
                // Metres a second to knots by way of yards and a 2,000-yard mile, cut toward zero:
                // 10 x 1.0936 x 0.0005 x 3600 = 19.68 gives 19.
                c.own->Speed = static_cast<int32_t>(st.speed * 1.0936 * 0.0005 * 3600);
                c.own->Depth = c.KeelFeet();
            }
            // The orders start as what the boat is doing now, and the bell is derived from that
            // speed.
            c.orderedCourse = c.own->Course;
            c.orderedSpeed = c.own->Speed;
            c.orderedDepth = c.own->Depth;
            c.bell = BellForSpeed(c.orderedSpeed);
            // The top speed travels as a plain number in the pointer argument.
            if (c.own->ObjectRec)
                ApplyNow(13729, 2, 5, 0, c.own->ObjectRec->maxSpeed);
        } else if (r.code == 15600 && r.data) {
            auto* mast = reinterpret_cast<OwnShipMastInterface*>(r.data);
            if (r.value == 0) {
                c.starboardArray = mast;
            } else if (r.value == 1) {
                c.portArray = mast;
            } else if (r.value == 2) {
                c.snorkel = mast;
            }
        }
    }
    // Done after the loop because the own ship and the arrays arrive as separate replies, in
    // whatever order.
    if (c.own && (c.portArray || c.starboardArray)) {
        // An array the own ship already has in use (the mission started with it streamed, or
        // this station chose it before) is the active one; else the station's choice is.
        OwnShipMastInterface* inUse = c.own->ActiveTowedArray;
        // An array in use that is neither of these two does not count, and the station's choice
        // replaces it.
        if (inUse && (inUse == c.portArray || inUse == c.starboardArray))
            c.activeIsStarboard = inUse == c.starboardArray;
        else
            c.own->ActiveTowedArray = c.ActiveArray();
    }
    // Works out the array's state only while it is unknown, so later replies do not disturb an
    // array that is already being tracked.
    if (c.own && c.own->ActiveTowedArray && !c.arrayStateKnown)
        c.ResetArrayState();
}

void FinishLoadMemObjects() {}
