// The records, codes and service forms that the game's station host and every station plug-in
// share. Records cross the plug-in boundary inside one process only, so words that may carry an
// address are pointer-sized; field order is kept and each size is asserted.
#pragma once
#include <cstddef>
#include <cstdint>

struct GxImage3;
class GxLayer3Base;
class SaveStreamInterface;
class DLLBaseWindow;
class ViewRenderer;

// One action record: what a station returns for a command, and how it asks the host for things.
struct _Action {
    int32_t code;      // action code; for a service request the service id
    int32_t target;    // widget id, message id or station id, per code
    intptr_t value;    // first value, per code
    intptr_t data;     // second value or pointer; the host writes its answers here
    intptr_t pointer;  // third value or pointer (data pointer of codes 140 and 150)
    int32_t operation; // operation of codes 140 and 150
    int32_t count;     // count, buffer size or second argument
    uint8_t mark;      // first record only: the array came from the host's allocator
    uint8_t spare[7];
};
static_assert(sizeof(_Action) == 48);
static_assert(offsetof(_Action, value) == 8 && offsetof(_Action, data) == 16 && offsetof(_Action, pointer) == 24);
static_assert(offsetof(_Action, operation) == 32 && offsetof(_Action, count) == 36 && offsetof(_Action, mark) == 40);

// One user-interface element of a station, in 800 x 600 design pixels.
struct WidgetDefinition {
    void* widget;        // the widget the host built; types 10 and 26: the member list (int32 ids, then indices)
    int32_t id;          // element id, also the command id its widget sends
    int32_t x;           // types 10 and 26: member count
    int32_t y;           // types 10 and 26: non-zero while the member list still holds ids
    int32_t width;       // type 26: panel group number
    int32_t height;      // frame count for some bitmap buttons
    int32_t style;
    const char* text;    // caption or bitmap file name
    int32_t toolTip;     // text id in the per-submarine library; 0 or -1 none
    int32_t type;        // element type 1..29
    uint32_t colour;     // 0x00BBGGRR
    uint32_t colour2;    // background, or a type-specific value
    intptr_t parameter;  // parameter block, or a type-specific value
    const char* clickSound;
    intptr_t maximum;    // read-outs: the maximum; bitmap buttons: the frame tool-tip id list
    int32_t minimum;
    int32_t spare[3];
};
static_assert(sizeof(WidgetDefinition) == 96);
static_assert(offsetof(WidgetDefinition, id) == 8 && offsetof(WidgetDefinition, text) == 32);
static_assert(offsetof(WidgetDefinition, parameter) == 56 && offsetof(WidgetDefinition, clickSound) == 64);
static_assert(offsetof(WidgetDefinition, maximum) == 72 && offsetof(WidgetDefinition, minimum) == 80);

// One named command of a station (the host reads these only from ".sdf" files).
struct IDDefinition {
    char name[256];
    int32_t id;
    int32_t value;
    char description[256];
};
static_assert(sizeof(IDDefinition) == 520);

// A station timer; its address travels in actions 200 and 210 and comes back with command 11.
struct TimerInfo {
    int32_t id;
    int32_t interval;      // milliseconds
    DLLBaseWindow* owner;  // receives WMTimer
    int32_t state;         // 0 new, 1 running, 2 to be removed
    intptr_t hostHandle;   // written by the host on action 200
    TimerInfo* previous;
    TimerInfo* next;
};
static_assert(sizeof(TimerInfo) == 48);
static_assert(offsetof(TimerInfo, owner) == 8 && offsetof(TimerInfo, state) == 16 && offsetof(TimerInfo, hostHandle) == 24);
static_assert(offsetof(TimerInfo, previous) == 32 && offsetof(TimerInfo, next) == 40);

enum : int32_t { kTimerNew = 0, kTimerRunning = 1, kTimerRemoved = 2 };

// An order a station offers to the orders menu (services 520 and 521). The last argument is
// pointer-sized: engage-with (8105) and special-operation (8109) entries get the address of the
// 152-byte target record the player chose (0 for none); spoken fire orders (8108) a tube number.
using OrderLabelFunction = const char* (*)(int32_t code, int32_t key, int32_t value, intptr_t argument);
using OrderExecuteFunction = void (*)(int32_t code, int32_t key, int32_t value, intptr_t argument);
struct OrderRegistration {
    int32_t code;
    int32_t key;
    OrderLabelFunction label;
    OrderExecuteFunction execute;
    int32_t value;
};
static_assert(sizeof(OrderRegistration) == 32);
static_assert(offsetof(OrderRegistration, label) == 8 && offsetof(OrderRegistration, execute) == 16 &&
              offsetof(OrderRegistration, value) == 24);

// The saved-mission record of host message 540 and the reply to action 541.
// The navigation plot (element 14002) and its station. A position as the player reads it: 24 bytes.
struct NavPlotLatLong {
    int32_t latitudeDegrees;  // 0..90
    int32_t latitudeMinutes;  // 0..59
    int32_t south;            // 1 south, 0 north
    int32_t longitudeDegrees; // 0..180
    int32_t longitudeMinutes; // 0..59
    int32_t west;             // 1 west, 0 east
};
static_assert(sizeof(NavPlotLatLong) == 24);
// A route the station gives the plot (settings 1 and 10): at most four points in map metres are
// taken from offset 16.
struct NavPlotRoute {
    int32_t id;
    int32_t count;
    uint8_t terrainChecked;
    uint8_t unused[7];
    double points[4][2];
};
static_assert(sizeof(NavPlotRoute) == 80 && offsetof(NavPlotRoute, points) == 16);
// Setting 1's list of routes.
struct NavPlotRouteList {
    int32_t count;
    const NavPlotRoute* const* routes;
};
static_assert(sizeof(NavPlotRouteList) == 16 && offsetof(NavPlotRouteList, routes) == 8);
// Notification 14006: a waypoint moved, in metres and as latitude/longitude.
struct NavPlotWaypoint {
    double x, y;
    NavPlotLatLong position;
};
static_assert(sizeof(NavPlotWaypoint) == 40);
// Notification 14007: the route the player drew.
struct NavPlotRouteExport {
    int32_t id;
    int32_t count;
    uint8_t terrainChecked;
    uint8_t unused[7];
    double points[4][2];
    NavPlotLatLong positions[4];
};
static_assert(sizeof(NavPlotRouteExport) == 176 && offsetof(NavPlotRouteExport, positions) == 80);
// Notifications (2 << 16) + 14003 (the own ship) and (4 << 16) + 14003 (another platform).
struct NavPlotPlatform {
    int32_t platformId;
};
// (1 << 16) + 14003 carries the contact's ContactTrackInterface*; (3 << 16) + 14003 a waypoint index.
enum : int32_t {
    kNavPlotNothing = 14003,
    kNavPlotContact = (1 << 16) + 14003,
    kNavPlotOwnShip = (2 << 16) + 14003,
    kNavPlotWaypointPicked = (3 << 16) + 14003,
    kNavPlotPlatform = (4 << 16) + 14003,
    kNavPlotWaypointMoved = 14006,
    kNavPlotRouteDrawn = 14007,
};

// Action 15621, a weapon or device leaving the own ship: where it starts (map metres), its speed
// (m/s), bearing and elevation (degrees) and roll. The action's value carries the database entity
// number, its data a LaunchRequest*, its pointer the launch sound name (in) and the new id (out).
struct LaunchRecord {
    double x, y, z;
    double speed;
    double bearing;
    double elevation;
    double roll;
};
static_assert(sizeof(LaunchRecord) == 56);
struct LaunchRequest {
    const LaunchRecord* launch;
    const uint8_t* remoteState; // the 80-byte weapon command block, or null
};
static_assert(sizeof(LaunchRequest) == 16);

// Actions 14009, 14010 and 14013-14015 (a weapon preset for the engine): the action's value is the
// platform id, its data points to the preset's two values.
struct WeaponPresetRecord {
    int32_t kind;
    int32_t value;
};
static_assert(sizeof(WeaponPresetRecord) == 8);

// Action 15635, a depth order for a launched weapon: the action's value carries its database
// entity number, its data points to this record (the 80-byte command block and the order's value).
struct DepthOrderRecord {
    intptr_t reserved;
    const uint8_t* block;
    intptr_t value;
};
static_assert(sizeof(DepthOrderRecord) == 24 && offsetof(DepthOrderRecord, block) == 8 && offsetof(DepthOrderRecord, value) == 16);

// The entry point action 15624 answers: the address of an entity's id field, null when no entity
// has that id.
using GetEntityIdFieldFunction = const int32_t* (*)(int32_t id);

// Action 13910's request (the action's data): a platform id, or 0 to have the host pick the
// nearest platform at bearing and range from the own ship (range 0: the nearest within the
// distance given in the bearing field); then four values for the contact made of it.
struct ContactQuery {
    int32_t id;
    double bearing;
    double range;
    int32_t values[4];
};
static_assert(sizeof(ContactQuery) == 40 && offsetof(ContactQuery, bearing) == 8 && offsetof(ContactQuery, values) == 24);

struct StationSaveRecord {
    SaveStreamInterface* stream;
    uint16_t marker;
};
static_assert(sizeof(StationSaveRecord) == 16 && offsetof(StationSaveRecord, marker) == 8);
constexpr uint16_t kStationSaveMarker = 9696;

// Commands the host sends through DLLHandleCommand.
enum : int32_t {
    DLLCMD_MESSAGE = 1,
    DLLCMD_MOUSEMOVE = 2,
    DLLCMD_LBUTTONDOWN = 3,
    DLLCMD_LBUTTONUP = 4,
    DLLCMD_RBUTTONDOWN = 5,
    DLLCMD_RBUTTONUP = 6,
    DLLCMD_LOADMEMOBJECTS = 7,
    DLLCMD_UNLOADMEMOBJECTS = 8,
    DLLCMD_DRAW = 9,
    DLLCMD_GETSERVICES = 10,
    DLLCMD_TIMER = 11,
    DLLCMD_EXIT = 12,
    DLLCMD_INVALIDATE = 13,
    DLLCMD_NONE = 14,
    DLLCMD_STARTEVENT = 15,
    DLLCMD_MOUSELEAVE = 16,
    DLLCMD_MOUSEENTER = 17,
    DLLCMD_CHAR = 18,
    DLLCMD_KEYUP = 20,
    DLLCMD_KEYDOWN = 21,
    DLLCMD_SYSKEYUP = 22,
};

// Command 1 with this low word carries a host message: a = (message id << 16) + 410, b = value.
constexpr int32_t kHostMessage = 410;
constexpr int32_t HostMessageCommand(int32_t messageId) { return static_cast<int32_t>((static_cast<uint32_t>(messageId) << 16) + kHostMessage); }
enum : int32_t {
    kHostMessageSave = 540, // b = StationSaveRecord* to write the station's block into
};

// Action codes the host window carries out itself, and the requests the frame makes.
enum : int32_t {
    DLLACTION_CONCEAL = 100,
    DLLACTION_REVEAL = 110,
    DLLACTION_SELECTPANEL = 120,
    DLLACTION_WIDGETSETTING = 140,
    DLLACTION_WIDGETVALUE = 150,
    DLLACTION_MOVEWIDGET = 160,
    DLLACTION_REDRAWPARENT = 165,
    DLLACTION_LOADFONT = 190,
    DLLACTION_STARTTIMER = 200,
    DLLACTION_STOPTIMER = 210,
    DLLACTION_ENABLE = 230,
    DLLACTION_SHOWSTATION = 401,
    DLLACTION_STATIONMESSAGE = 410,
    DLLACTION_OVERLAY = 510,
    DLLACTION_SAVERECORD = 541,
};

// Host service ids (the code of a command-10 record; the host answers in its data word).
enum : int32_t {
    DLLSERVICE_MALLOC = 320,
    DLLSERVICE_FREE = 321,
    DLLSERVICE_REALLOC = 322,
    DLLSERVICE_HOSTALLOC = 323,
    DLLSERVICE_HOSTFREE = 324,
    DLLSERVICE_RESERVED_ALLOC = 325,
    DLLSERVICE_RESERVED_FREE = 326,
    DLLSERVICE_APPLYWIDGETACTION = 420,
    DLLSERVICE_RANDOM = 430,
    DLLSERVICE_RENDERER = 440,
    DLLSERVICE_LAYER = 450,
    DLLSERVICE_DESIGNSCALE = 460,
    DLLSERVICE_LOADSCALEDBITMAP = 470,
    DLLSERVICE_SUBTEXT = 480,
    DLLSERVICE_LOADBITMAPSCALED = 490,
    DLLSERVICE_SENDACTIONS = 513,
    DLLSERVICE_WIDGETVALUE = 514,
    DLLSERVICE_DOWIDGETACTION = 515,
    DLLSERVICE_VIEWRENDERER = 516,
    DLLSERVICE_REGISTERNAME = 520,
    DLLSERVICE_UNREGISTERNAME = 521,
    DLLSERVICE_WORLDTOMAP = 523,
    DLLSERVICE_REMOVEMAPOBJECT = 524,
    DLLSERVICE_ADDMAPMARK = 525,
    DLLSERVICE_SENSORSTATE = 526,
    DLLSERVICE_SOUND_VOICES = 527,
    DLLSERVICE_SOUND_PLAY = 528,
    DLLSERVICE_SOUND_STOP = 529,
    DLLSERVICE_SOUND_START = 530,
    DLLSERVICE_SOUND_RELEASE = 531,
    DLLSERVICE_SOUND_VOLUME = 532,
    DLLSERVICE_SOUND_SPEED = 533,
    DLLSERVICE_CREWVOICE = 535,
    DLLSERVICE_SOUND_RESTART = 536,
    DLLSERVICE_DRAWTEXT = 1340,
    DLLSERVICE_NOOP = 1350,
    DLLSERVICE_MEASURETEXT = 1360,
    DLLSERVICE_SETTEXTCOLOR = 1370,
};

// The ids a station asks for with command 10, in the order it asks (440 is offered, never asked).
constexpr int32_t kStationServiceIds[] = {
    1340, 1350, 1360, 1370, 420, 430, 450, 460, 470, 490, 480, 513, 514, 515, 520, 521, 523, 524, 525,
    526, 527, 528, 529, 530, 531, 532, 533, 535, 536, 320, 321, 322, 323, 324, 325, 326, 516,
};
constexpr int32_t kStationServiceCount = static_cast<int32_t>(sizeof(kStationServiceIds) / sizeof(kStationServiceIds[0]));
static_assert(kStationServiceCount * sizeof(_Action) == 37 * 48);

// The call form of each service. A host font is opaque to stations.
using HostFont = void;
using DLLServiceDrawText = void (*)(HostFont* font, GxImage3* image, int32_t x, int32_t y, const char* text, int32_t length);
using DLLServiceNoop = void (*)();
using DLLServiceMeasureText = void (*)(HostFont* font, const char* text, int32_t length, int32_t* size);
using DLLServiceSetTextColor = uint32_t (*)(HostFont* font, uint32_t colour);
using DLLServiceMalloc = void* (*)(size_t size);
using DLLServiceFree = void (*)(void* block);
using DLLServiceRealloc = void* (*)(void* block, size_t size);
using DLLServiceHook = void (*)(intptr_t, intptr_t);
using DLLServiceApplyWidgetAction = int32_t (*)(_Action* action, WidgetDefinition* definitions, int32_t count);
using DLLServiceRandom = int32_t (*)();
using DLLServiceDesignScale = void (*)(int32_t* xNumerator, int32_t* xDenominator, int32_t* yNumerator, int32_t* yDenominator);
using DLLServiceLoadScaledBitmap = GxImage3* (*)(const char* fileName, int32_t frames);
using DLLServiceLoadBitmapScaled = GxImage3* (*)(const char* fileName);
using DLLServiceSubText = const char* (*)(int32_t id);
using DLLServiceSendActions = int32_t (*)(int32_t station, _Action* actions, int32_t count);
using DLLServiceWidgetAction = int32_t (*)(WidgetDefinition* definition, _Action* action);
using DLLServiceViewRenderer = ViewRenderer* (*)();
using DLLServiceRegisterName = void (*)(const OrderRegistration* record);
using DLLServiceUnregisterName = void (*)(int32_t ignored, int32_t key);
using DLLServiceWorldToMap = void (*)(double x, double y, int32_t* mapX, int32_t* mapY);
using DLLServiceRemoveMapObject = void (*)(int32_t id);
using DLLServiceAddMapMark = void (*)(double x, double y);
using DLLServiceSensorState = int32_t (*)(int32_t mount);
using SoundEndCallback = void (*)(intptr_t data);
using DLLServiceSoundVoices = void (*)(int32_t role, const char* const* files, int32_t count);
using DLLServiceSoundPlay = intptr_t (*)(const char* name, int32_t keep, int32_t stream, int32_t fromArchive,
                                         SoundEndCallback end, intptr_t data, int32_t stream2);
using DLLServiceSoundHandle = void (*)(intptr_t handle);
using DLLServiceSoundVolume = void (*)(intptr_t handle, int32_t volume);
using DLLServiceSoundSpeed = void (*)(intptr_t handle, double ratio);
using DLLServiceCrewVoice = void (*)(int32_t role, int32_t message, int32_t value, int32_t value2);

// The eight exports of a station plug-in (names undecorated).
extern "C" {
using DLLGetUserInterfaceElementsFunction = int32_t (*)(WidgetDefinition** out);
using DLLGetIDDefinitionsFunction = int32_t (*)(IDDefinition** out);
using DLLSetWidgetDefinitionOverRideFunction = WidgetDefinition* (*)(WidgetDefinition* definitions, int32_t count);
using DLLGetUniqueDLLIDFunction = int32_t (*)();
using DLLGetGraphicsGroupFunction = const char* (*)();
using DLLGetScreenGraphicFunction = const char* (*)();
using DLLHandleCommandFunction = int32_t (*)(intptr_t a, intptr_t b, int32_t code, _Action** out);
using DLLFinishedCommandFunction = int32_t (*)(intptr_t ignored);
}

// Mouse commands (2-6) carry the Ctrl and Shift keys' state in their first argument.
enum : int32_t { kMouseCtrl = 1, kMouseShift = 2 };

// Screen points of window events: x in the low 16 bits, y in the high 16 bits (unsigned).
constexpr intptr_t PackStationPoint(int32_t x, int32_t y)
{
    return static_cast<intptr_t>((static_cast<uint32_t>(y) << 16) | (static_cast<uint32_t>(x) & 0xFFFFu));
}
