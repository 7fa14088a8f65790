// Orlenta, the fire-control target display (id 9090): tubes and their designated contacts, the
// contact list, the preset editor, wire guidance, the fire orders of the orders menu and the
// launches it reports to the host. It owns the fire-control model and lends it to the other
// fire-control stations.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "simshared/motion/MemorySaveStream.h"
#include "stations/GameObjects.h"
#include "stations/Orlenta/OrderText.h"
#include "stations/Orlenta/OrlentaElements.h"
#include "stations/firecontrol/HeldOffWeapons.h"
#include "stations/firecontrol/LaunchStation.h"
#include "stations/firecontrol/PlatformLink.h"
#include "stations/firecontrol/PresetPanel.h"
#include "stations/firecontrol/WeaponPlatform.h"
#include "stations/frame/Designation.h"
#include "stations/frame/SavedFields.h"
#include "stations/frame/StationFrame.h"
#include "stations/frame/StationTrace.h"

namespace {

constexpr int32_t kTimerId = 840, kTimerPeriod = 250;
constexpr uint32_t kActiveColour = 10495, kInactiveColour = 6645402, kListColour = 11007;
// A loaded weapon of this number is treated apart: its fire label names no target, a 14015 order
// follows its launch, and another goes out when the muzzle closes on it.
constexpr int32_t kShutdownWeapon = 1585;

// Built at the first call, so it does not depend on the order in which the static data of other
// source files is set up.
const StationConstants& Constants()
{
    static const StationConstants c = {OrlentaElements(), kOrlentaElementCount, OrlentaIds(), kFireControlIdCount,
                                       kOrlentaStationId, "orlenta", "FC_TARGET.bmp"};
    return c;
}

// The station's top window takes the timer ticks that drive the model and the arrow keys that
// steer a weapon on the wire. Its handlers send their records straight to the host and leave the
// action array alone.
class FCTargetTop final : public DLLBaseWindow {
public:
    FCTargetTop(int32_t x, int32_t y, int32_t w, int32_t h, GxLayer3Base* layer)
        : DLLBaseWindow(nullptr, "FCTargetTop", x, y, w, h, layer, 0)
    {
    }
    int32_t WMTimer(TimerInfo* timer, _Action** actions, int32_t* count) override;
    int32_t WMKeyDown(int32_t key, int32_t keyData, _Action** actions, int32_t* count) override;
};

// Station state.
FCTargetTop* g_top = nullptr;
// Made at the first start event and deleted in OnExit. Messages may come before and after that
// span, so the entry points test it for null before they use it.
WeaponPlatform* g_platform = nullptr;
PresetPanel* g_panel = nullptr;
// The panel is given the address of this object, so it has to outlive the panel.
PresetOutput g_presetOutput;
TimerInfo* g_timer = nullptr;
// Runs 0, 1, 2, 3 and round again, one step per timer tick; the stations get their fuller update
// at 0. It is saved with the game.
int32_t g_tick = 0;
WidgetDefinition* g_ownButton = nullptr;
// The group last put on show. PresetControl reads it to tell which controller an element belongs
// to, since several groups share element ids, so it has to change together with the group on the
// screen.
int32_t g_groupOnShow = kOrlentaTubeGroup;
bool g_activated = false, g_wireFlag = false, g_waypointFlag = false;
// Starts at -1 so that the first bearing from 0 up counts as a change and is sent.
int32_t g_lastHeading = -1;
int32_t g_selection = 0;
bool g_centring = false, g_routes = false;
bool g_lastTruth = false;
// The crew tells of each half of the launch stations going out of action once a mission.
bool g_firstHalfAnnounced = false, g_secondHalfAnnounced = false;
// -1 is neither off nor on, so the first comparison in RefreshCrewSwitch finds a change.
int32_t g_crewFrame = -1, g_crewEnabled = -1;
GameSettingsInterface* g_config = nullptr;
OwnShipInterface* g_own = nullptr;
ContactListInterface* g_contacts = nullptr;
// Holds just the keys the host accepted, for UnregisterOrders to take back.
std::vector<int32_t> g_registeredKeys;
// Weapons whose seekers the player held off over the wire: without the wire they would never come on.
std::set<int32_t> g_heldOff;
// The weapons a loaded game's block holds after the selection, kept from the start until the
// platform is wired.
std::vector<uint8_t> g_savedWeapons;
// 1,048,576 bytes, the limit given when the rest of a saved block is read into memory.
constexpr size_t kMaxSavedWeaponBytes = size_t(1) << 20;
// Values that records of a command point to, and the texts of the contact list.
int32_t g_shownValues[64];
int32_t g_shownNext = 0;
std::vector<std::string> g_listTexts;
// These point into the strings of g_listTexts, so replacing those texts makes them stale;
// RefreshContactList rebuilds both together.
std::vector<const char*> g_listPointers;
std::vector<int32_t> g_listRecords;
// Shared by all order labels: each call of OrderLabel overwrites the text the call before
// returned.
char g_orderLabel[256];
char g_tubeTexts[kOrlentaTubes][8];
std::string g_headerTexts[3];

// Number read-outs take the address of a value, so a local would be gone too early. The 64 places
// are used in turn: a returned pointer keeps its value until 64 more have been held.
int32_t* Hold(int32_t v)
{
    int32_t* p = &g_shownValues[g_shownNext++ % 64];
    *p = v;
    return p;
}

// Gives an empty string for a missing service or text, so callers can hand the result to string
// functions without a test.
const char* SubText(int32_t id)
{
    DLLServiceSubText text = HostSubText();
    const char* t = text ? text(id) : nullptr;
    return t ? t : "";
}

// Sends one record as the station's own; the host writes its answer into the record.
void SendAnswered(_Action& record)
{
    if (DLLServiceSendActions send = HostSendActions())
        send(kOrlentaStationId, &record, 1);
}

// Works on a copy because the host may write into the record it gets; the answer is dropped. Use
// SendAnswered when it matters.
void Send(const _Action& record)
{
    _Action copy = record;
    SendAnswered(copy);
}

_Action Record(int32_t code, int32_t target, intptr_t value = 0, intptr_t data = 0, intptr_t pointer = 0, int32_t operation = 0, int32_t count = 0)
{
    _Action a{};
    a.code = code;
    a.target = target;
    a.value = value;
    a.data = data;
    a.pointer = pointer;
    a.operation = operation;
    a.count = count;
    return a;
}

// Appends a copy of the record, keeping the array's allocation mark.
void Put(_Action** actions, int32_t* count, const _Action& record)
{
    if (_Action* out = AppendAction(actions, count)) {
        const uint8_t mark = out->mark;
        *out = record;
        out->mark = mark;
    }
}

// The record carries the address, not the characters, so the callers here pass literals or buffers
// that live as long as the station.
void SetText(int32_t id, const char* text) { Send(Record(DLLACTION_WIDGETSETTING, id, 0, 0, reinterpret_cast<intptr_t>(text), 1)); }
void SetState(int32_t id, int32_t state) { Send(Record(DLLACTION_WIDGETSETTING, id, state, 0, 0, 2)); }
void ShowGroup(int32_t id, int32_t hideAll) { Send(Record(DLLACTION_SELECTPANEL, id, hideAll)); }

void CrewVoice(int32_t role, int32_t message, int32_t value = 0)
{
    if (auto voice = reinterpret_cast<DLLServiceCrewVoice>(HostServiceSlot(DLLSERVICE_CREWVOICE)))
        voice(role, message, value, 0);
}

void ReportToMessages(const char* text, int32_t kind)
{
    StationTrace("%s\n", text);
    Send(Record(15634, 0, kind, reinterpret_cast<intptr_t>(text)));
}

int32_t ComboSelection()
{
    auto apply = reinterpret_cast<DLLServiceApplyWidgetAction>(HostServiceSlot(DLLSERVICE_APPLYWIDGETACTION));
    // Stays -1 when the host lacks the service or writes no answer, so callers have to expect an
    // index outside the list.
    int32_t chosen = -1;
    _Action a = Record(DLLACTION_WIDGETVALUE, kOrlentaContactList, 0, 0, 0, 4);
    a.pointer = reinterpret_cast<intptr_t>(&chosen);
    if (apply)
        apply(&a, OrlentaElements(), kOrlentaElementCount);
    return chosen;
}

// The weapon of the wire-guided tube, 0 when there is none.
int32_t WireWeaponId()
{
    Tube* tube = g_platform ? g_platform->GetTube(g_platform->GetWireStation()) : nullptr;
    // Wire state 1 is the one that counts as guided. StationEvent sets 0, 2 or 3 when a tube is
    // reset, and from then on the weapon takes no more orders from here.
    return tube && tube->GetWireState() == 1 ? tube->GetWeaponId() : 0;
}

void SendStationOrder(int32_t code, int32_t weapon, int32_t kind, int32_t value)
{
    // The record points to this one static order, which the next call overwrites; it is kept out
    // of the stack frame because its address leaves the function.
    static WeaponPresetRecord order;
    order = {kind, value};
    Send(Record(code, 0, weapon, reinterpret_cast<intptr_t>(&order), 1));
}

// What a tube's target text shows: the designation's label, or the no-target label.
std::string TargetLabel(const LaunchStation* s)
{
    const TargetRecord* t = s ? s->GetTarget() : nullptr;
    if (!t)
        return g_platform ? g_platform->Name() : "-----";
    if (t->kind == 1)
        return ContactDesignation(t->label[0], t->label[1]);
    // The name is a fixed field that may be full to its last byte, so the length is bounded by the
    // field and does not rely on a terminator.
    return std::string(t->name, strnlen(t->name, sizeof t->name));
}

void RefreshTubeText(int32_t i)
{
    if (i < 0 || i >= kOrlentaTubes)
        return;
    // At most four characters and the terminator, which fits the eight bytes. A contact label such
    // as "B02" stays whole; a longer name is cut.
    std::snprintf(g_tubeTexts[i], sizeof g_tubeTexts[i], "%.4s", TargetLabel(g_platform->GetTube(i)).c_str());
    SetText(kOrlentaTargetText + i, g_tubeTexts[i]);
}

// Works in two ways. An index from 0 up refreshes that tube's text and puts some presets of its
// weapon back to -1; a negative index brings back the whole tube group and redraws the text and
// button of each tube there is.
void RefreshTubePanel(int32_t index)
{
    if (!g_platform)
        return;
    if (index >= 0) {
        RefreshTubeText(index);
        if (LaunchStation* s = g_platform->GetTube(index))
            if (WeaponTypeEntry* e = s->GetWeaponType()) {
                // The layout of the entry depends on the category: in category 3 the eight values
                // stand at offsets 16, 24 and so on to 72, in category 6 two stand at 8 and 16.
                // Other categories are left as they are.
                if (e->Category() == 3)
                    for (int32_t k = 0; k < 8; ++k)
                        e->SetF64(16 + 8 * k, -1.0);
                else if (e->Category() == 6) {
                    e->SetF64(8, -1.0);
                    e->SetF64(16, -1.0);
                }
            }
        return;
    }
    g_groupOnShow = kOrlentaTubeGroup;
    ShowGroup(kOrlentaTubeGroup, 0);
    ShowGroup(14224, 1);
    for (int32_t i = 0; i < kOrlentaTubes; ++i) {
        Tube* tube = g_platform->GetTube(i);
        if (!tube)
            continue;
        RefreshTubeText(i);
        // TargetLabel gives the platform's own name for a tube without a target, so any other
        // label means a designated tube and a pressed button.
        SetState(kOrlentaTubeButton + i, TargetLabel(tube) != g_platform->Name() ? 1 : 0);
    }
}

// Fills in tube kind, number, target and weapon above the presets. With keep set the preset panel
// is not redrawn, which the wire guidance display uses to change the header alone.
void ShowPresetsHeader(int32_t t, bool keep)
{
    if (t < 0 || !g_platform)
        return;
    Tube* tube = g_platform->GetTube(t);
    const bool external = tube && tube->GetKind() == kExternalTube;
    SetText(kOrlentaPresetsFor, external ? "PRESETS FOR EXTERNAL TUBE:" : "PRESETS FOR INTERNAL TUBE:");
    Send(Record(DLLACTION_WIDGETSETTING, kOrlentaTubeNumber, 0, 0, reinterpret_cast<intptr_t>(Hold(tube ? tube->GetNumber() : 0)), 2));
    g_headerTexts[0] = tube ? TargetLabel(tube) : "NONE";
    SetText(kOrlentaDesignated, g_headerTexts[0].c_str());
    // Stays in place when the tube is empty, the inventory is absent, the weapon has no node in
    // it, or the node has no name.
    g_headerTexts[1] = "Not Loaded";
    if (tube && !tube->IsEmpty())
        if (WeaponInventory* inv = g_platform->GetInventory())
            if (const WeaponNode* node = inv->FindWeaponNode(tube->GetLoadedWeaponId()); node && !node->name.empty())
                g_headerTexts[1] = node->name;
    SetText(kOrlentaWeaponName, g_headerTexts[1].c_str());
    if (!keep)
        g_panel->Show();
}

void ShowWaypointEntry()
{
    g_wireFlag = false;
    g_waypointFlag = true;
    ShowGroup(14224, 0);
}

// Puts the group of the open presets on the screen, with the waypoint entry beside it if the
// weapon has waypoint presets and without it otherwise. With no active group the screen stays as
// it is.
void ShowPresetsGroup()
{
    PresetGroup* active = g_panel->Active();
    if (!active)
        return;
    g_groupOnShow = active->GroupId();
    g_wireFlag = false;
    WeaponRoute route;
    // The stored route goes into the group before the entry is shown, so that the fields do not
    // come up with another weapon's points.
    if (g_panel->GetWaypointPresets(&route)) {
        active->FullWaypointSet(route);
        ShowWaypointEntry();
    } else {
        g_waypointFlag = false;
        ShowGroup(14224, 1);
    }
    ShowGroup(g_groupOnShow, 0);
}

void ShowWireGuidancePanel()
{
    g_wireFlag = true;
    g_waypointFlag = false;
    ShowPresetsHeader(g_platform->GetWireStation(), true);
    ShowGroup(kOrlentaHeaderGroup, 0);
    ShowGroup(14224, 1);
}

// Called with force when the player picks a guided weapon, which opens the guidance display, and
// without it on each timer tick, which just follows the bearing.
void RefreshHeadingReadout(bool force)
{
    Tube* tube = g_platform ? g_platform->GetTube(g_platform->GetWireStation()) : nullptr;
    if (!tube || WireWeaponId() < 1)
        return;
    if (force)
        ShowWireGuidancePanel();
    const int32_t heading = tube->GetWireBearing();
    // The timer comes here many times for one turn of the weapon; a record goes out only while the
    // guidance display is up and the bearing differs from the one last shown.
    if (g_wireFlag && heading != g_lastHeading) {
        g_lastHeading = heading;
        Send(Record(DLLACTION_WIDGETSETTING, kOrlentaHeading, 0, 0, reinterpret_cast<intptr_t>(Hold(heading)), 2));
    }
}

void RefreshContactList()
{
    if (!g_platform)
        return;
    const int32_t n = g_platform->BuildTargetList();
    g_listTexts = g_platform->TargetLabels();
    g_listPointers.clear();
    g_listRecords.clear();
    for (int32_t i = 0; i < n; ++i) {
        g_listPointers.push_back(g_listTexts[i].c_str());
        g_listRecords.push_back(i);
    }
    // The choice is read before the records below replace the entries. No choice (-1), or an index
    // past the end of a list that has become shorter, falls back to the first entry.
    g_selection = ComboSelection();
    if (g_selection < 0 || g_selection >= n)
        g_selection = 0;
    Send(Record(DLLACTION_WIDGETSETTING, kOrlentaContactList, 0, 0, 0, 6));
    Send(Record(DLLACTION_WIDGETSETTING, kOrlentaContactList, 0, 0, reinterpret_cast<intptr_t>(g_listPointers.data()), 10, n));
    Send(Record(DLLACTION_WIDGETSETTING, kOrlentaContactList, 1, 0, reinterpret_cast<intptr_t>(g_listRecords.data()), 10, n));
    // With an empty list g_selection is 0 and there is no pointer to read at that place.
    if (n > 0)
        Send(Record(DLLACTION_WIDGETSETTING, kOrlentaContactList, 0, 1, reinterpret_cast<intptr_t>(g_listPointers[g_selection]), 1));
}

// A contact designated to a tube is aimed at where the contact's solution, or else its newest
// detection, puts it; the crew's presets follow from that.
void AimAtContact(LaunchStation* s)
{
    // The slot is taken for writing only when the target is a contact (kind 1); other targets keep
    // the position they came with.
    TargetRecord* t = s && s->GetTarget() && s->GetTarget()->kind == 1 ? &s->TargetSlot() : nullptr;
    ContactTrackInterface* c = t && g_contacts ? g_contacts->FindContact(t->label[0], t->label[1]) : nullptr;
    if (!c)
        return;
    // A solution gives position, course and speed at its own time. Without one, a single detection
    // gives a direction, and the distance is taken from the detection if it has one, else from the
    // estimate; with neither solution nor detection nothing changes.
    if (c->HasSolution()) {
        const ContactSolutionRecord r = c->Solution();
        t->x = r.x;
        t->y = r.y;
        t->course = r.course;
        t->speed = r.speed;
        t->stamp = r.time;
    } else {
        ContactDetection d[1];
        if (c->Detections(0, d, 1) < 1)
            return;
        const double range = d[0].range > 0 ? d[0].range : t->estimatedRange;
        // Bearings are degrees clockwise from north, with x to the east and y to the north, hence
        // sine for x and cosine for y. A bearing of 90 at range 1000 puts the target at ownX +
        // 1000 and ownY.
        const double radians = d[0].bearing * 0.017453292519943295;
        t->x = d[0].ownX + range * std::sin(radians);
        t->y = d[0].ownY + range * std::cos(radians);
        t->stamp = d[0].latest;
        t->speed = 0;
    }
    t->range = t->estimatedRange;
    // Has to come last, as the presets are worked out from the target just written.
    g_platform->ComputePresets(s);
}

// Assigns the contact chosen in the list to the platform's preset station, so the caller must have
// made tube t the preset station first. The button then shows whether the assignment was taken.
void ShowDesignationState(int32_t t)
{
    g_selection = ComboSelection();
    const bool designated = g_platform->AssignListTarget(g_selection);
    if (designated)
        AimAtContact(g_platform->GetPresetStation());
    SetState(kOrlentaTubeButton + t, designated ? 1 : 0);
}

void RefreshCrewSwitch(bool force)
{
    if (!g_platform)
        return;
    const int32_t frame = g_platform->IsCrewAutomated() ? 1 : 0;
    const int32_t enabled = g_config && g_config->CanSetFireControlCrewOn() ? 1 : 0;
    // The switch is sent when its state or its availability has changed, or when force asks for
    // it, as on activation and when the settings arrive.
    const bool dirty = frame != g_crewFrame || enabled != g_crewEnabled;
    g_crewFrame = frame;
    g_crewEnabled = enabled;
    if (!force && !dirty)
        return;
    SetState(kOrlentaCrewSwitch, frame);
    Send(Record(DLLACTION_ENABLE, kOrlentaCrewSwitch, enabled));
}

void StartTimer()
{
    // Both the start event and each activation call this, so a running timer is kept; StopTimer
    // clears the pointer, which lets the next call add a new one.
    if (!g_timer && g_top)
        g_timer = AddTimer(g_top, kTimerId, kTimerPeriod);
}

void StopTimer()
{
    RemoveTimer(g_timer);
    g_timer = nullptr;
}

// ---- Launches --------------------------------------------------------------------------------

int32_t LaunchConditionFlags(int32_t kind)
{
    const OwnShipInterface* own = g_own;
    if (!own)
        return 1;
    // Both are whole numbers, so the limit of 164.04 lets a depth of 164 pass and is exceeded from
    // 165.
    const int32_t speed = own->Speed, depth = own->Depth;
    bool second = false;
    if (kind == 3 || kind == 4 || kind == 5)
        second = speed > 6 || depth > 164.04;
    else if (kind == 7)
        second = speed > 4;
    else if (kind == 8 || kind == 9)
        second = speed > 3;
    return second ? 3 : 1;
}

// Asks the host to launch what the station holds. It returns false before anything is sent if the
// station is empty, a needed launch record cannot be made, or the host takes no actions. True
// means that the launch was asked for; for all but the DSRV the host's answer goes to
// LaunchAnswered.
bool LaunchFrom(LaunchStation* s, bool withLaunchRecord)
{
    if (!s || s->IsEmpty() || !g_platform)
        return false;
    LaunchRecord launch{};
    if (withLaunchRecord && !s->MakeLaunchRecord(&launch))
        return false;
    if (!HostSendActions())
        return false;
    const int32_t number = s->GetLoadedWeaponId();
    // A local copy of the presets as displayed; the request points to its bytes, and the category
    // for the condition flags is read from it too.
    WeaponTypeEntry presets;
    g_platform->GetPresetsForDisplay(s, &presets);
    const int32_t flags = LaunchConditionFlags(presets.Category());
    _Action a{};
    if (s->GetKind() == kDsrvStation) {
        // Static because the record carries its address. The third word is 4, and the second leads
        // to the preset bytes.
        static intptr_t block[5];
        block[0] = 0;
        block[1] = reinterpret_cast<intptr_t>(presets.bytes.data());
        block[2] = 4;
        block[3] = block[4] = 0;
        a = Record(15635, 0, number, reinterpret_cast<intptr_t>(block), 0, 0, flags);
    } else {
        LaunchRequest request{&launch, presets.bytes.data()};
        // The kind goes into the high 16 bits and the number into the low ones, so kind 2 with
        // number 3 would give 0x20003. A SEAL launch sends 0 instead. OrderStation takes the same
        // packing apart.
        const int32_t kindAndNumber = s->GetKind() == kSealStation ? 0 : (s->GetKind() << 16) | s->GetNumber();
        a = Record(15621, kindAndNumber, number, reinterpret_cast<intptr_t>(&request), 0, 0, flags);
        SendAnswered(a);
        // The request lives on the stack, so its address is taken out of the record once the host
        // has answered.
        a.data = 0;
        // The host writes the new weapon's id into the pointer field. The station is named by kind
        // and number here for SEAL launches too, unlike in the record sent.
        g_platform->LaunchAnswered((s->GetKind() << 16) | s->GetNumber(), static_cast<int32_t>(a.pointer), flags);
        if (number == kShutdownWeapon && a.pointer > 0)
            SendStationOrder(14015, static_cast<int32_t>(a.pointer), 5, 0);
        return true;
    }
    Send(a);
    return true;
}

bool StationLaunched(void*, LaunchStation* s)
{
    return LaunchFrom(s, s && s->GetKind() != kDsrvStation);
}

// A station put out of action: the first report of each half that went (one line for both).
void AnnounceDisabledStations()
{
    const bool first = g_platform && g_platform->FirstHalfDisabled() && !g_firstHalfAnnounced;
    const bool second = g_platform && g_platform->SecondHalfDisabled() && !g_secondHalfAnnounced;
    if (first && second)
        CrewVoice(4, 8);
    else if (first)
        CrewVoice(4, 10);
    else if (second)
        CrewVoice(4, 9);
    // The flags are raised and not lowered again until a new platform is made. If the first half
    // goes alone, message 10 is spoken; when the second follows later, first is false by then and
    // message 9 is spoken, not 8.
    g_firstHalfAnnounced = g_firstHalfAnnounced || first;
    g_secondHalfAnnounced = g_secondHalfAnnounced || second;
}

// The platform calls this when a station changes state. Firing changes of SEAL and DSRV stations
// become messages or speech, a wire going from state 1 to 2 is spoken, and a reset ends the wire
// of the tube according to its reason in newValue.
void StationEvent(void*, int32_t kind, int32_t oldValue, int32_t newValue, LaunchStation* s)
{
    if (!s)
        return;
    // Null for stations that are no tubes, which keeps them out of the reset branch.
    Tube* tube = s->IsTube() ? g_platform->GetTube(s->GetIndex()) : nullptr;
    if (kind == kNotifyFiring) {
        if (oldValue == 0 && newValue == 1) {
            if (s->GetKind() == kSealStation)
                ReportToMessages(SubText(441), 8);
            else if (s->GetKind() == kDsrvStation)
                ReportToMessages(SubText(440), 8);
        } else if (oldValue == 1 && newValue == 2) {
            if (s->GetKind() == kSealStation)
                CrewVoice(8, 1);
            else if (s->GetKind() == kDsrvStation)
                CrewVoice(8, 3);
        }
    } else if (kind == kNotifyWire && oldValue == 1 && newValue == 2) {
        // The spoken line is picked by the station number: number 2 gives message 45 here, and
        // message 37 for reset reason 4 below.
        CrewVoice(5, s->GetNumber() + 43);
    } else if (kind == kNotifyReset && tube) {
        // Only a closed muzzle or a disabled tube cuts the wire of a weapon that still runs; any
        // other reason means the weapon itself has ended.
        const int32_t w = s->GetWeaponId();
        // The erase stands first so that the id leaves the set for any reason. The enable order
        // goes out just for reasons 2 and 5, where a held-off weapon runs on and can no longer be
        // enabled over the wire.
        if (g_heldOff.erase(w) && (newValue == 2 || newValue == 5))
            SendStationOrder(14014, w, 4, 0);
        switch (newValue) {
        case 1: tube->SetWireState(0); break;
        case 2:
            tube->SetWireState(2);
            // A weapon that runs only on the wire is shut down when the door closes on it.
            if (g_platform && w > 0 && s->GetLaunchedWeaponNumber() == kShutdownWeapon)
                SendStationOrder(14015, w, 5, 0);
            break;
        case 3:
        case 7: tube->SetWireState(2); break;
        case 4:
            CrewVoice(5, s->GetNumber() + 35);
            tube->SetWireState(3);
            break;
        case 5: tube->SetWireState(2); break;
        default: break;
        }
    }
    // Stands outside the tube branch, because stations of other kinds can be disabled as well.
    if (kind == kNotifyReset && newValue == 5)
        AnnounceDisabledStations();
}

// ---- Orders ----------------------------------------------------------------------------------

enum : int32_t { kOrderAttack = 8105, kOrderCountermeasure = 8107, kOrderFire = 8108, kOrderRescue = 8109 };

// Texts of the orders menu. The motion-analysis station's time windows hold 436-439 of the same
// library, so only the noisemaker's deep launch keeps its 435 and the rest stand at free ids.
constexpr int32_t kNoisemakerDeepText = 435, kNoisemakerShallowText = 448, kBubbleDeepText = 449, kBubbleShallowText = 450,
                  kTargetOrderText = 451;

// A loaded station that is no tube counts as ready at once. A tube must be fully loaded and at
// rest: a tube already flooding, equalizing, moving its muzzle or firing is not offered a second
// time.
bool TubeReady(const LaunchStation* s)
{
    if (!s || s->IsEmpty())
        return false;
    if (!s->IsTube())
        return true;
    const Tube* t = static_cast<const Tube*>(s);
    return s->GetLoadingProgress() == 100 && s->GetFiringProgress() == 0 && s->GetLoadingStatus() == 0 && t->GetFloodingStatus() == 0 &&
           t->GetEqualizingStatus() == 0 && t->GetMuzzlingStatus() == 0 && s->GetFiringStatus() == 0;
}

// Empty when the station has no load or the inventory does not know the weapon; OrderLabel takes
// an empty name as a reason not to offer an attack.
std::string WeaponName(const LaunchStation* s)
{
    WeaponInventory* inv = g_platform ? g_platform->GetInventory() : nullptr;
    const WeaponNode* node = inv && s && !s->IsEmpty() ? inv->FindWeaponNode(s->GetLoadedWeaponId()) : nullptr;
    return node ? node->name : std::string();
}

// A value other than 0 names the tube by kind and number, so 0x10002 means kind 1, number 2. If no
// tube matches, the result is null and data is not tried instead. With value 0, data is the
// station's place in the platform's list.
LaunchStation* OrderStation(int32_t key, int32_t data, int32_t value)
{
    if (!g_platform)
        return nullptr;
    if (value != 0) {
        const int32_t kind = value >> 16, number = value & 0xFFFF;
        for (int32_t i = 0; i < g_platform->GetStationCount(); ++i)
            if (LaunchStation* s = g_platform->GetStation(i); s && s->IsTube() && s->GetKind() == kind && s->GetNumber() == number)
                return s;
        return nullptr;
    }
    (void)key;
    return g_platform->GetStation(data);
}

// The target the player chose for an engage-with or special-operation entry; false for none.
bool ChosenTarget(intptr_t argument, TargetRecord& out)
{
    return argument != 0 && ReadTargetRecord(out, reinterpret_cast<const uint8_t*>(argument), kTargetRecordBytes);
}

// Builds the menu text for an order as things stand now. The label is emptied first, and each
// branch fills it only when the order can be given, so an early return leaves an empty text.
const char* OrderLabel(int32_t code, int32_t key, int32_t data, int32_t value, intptr_t argument)
{
    g_orderLabel[0] = '\0';
    if (!g_platform)
        return g_orderLabel;
    if (code == kOrderFire) {
        LaunchStation* s = OrderStation(key, data, value);
        if (!s || !s->IsTube() || !TubeReady(s))
            return g_orderLabel;
        // The prefix for external or internal tube is left out when the tube was named by kind and
        // number.
        const char* prefix = value != 0 ? "" : SubText(s->GetKind() == kExternalTube ? 432 : 433);
        const std::string name = WeaponName(s);
        if (s->GetLoadedWeaponId() == kShutdownWeapon) {
            FormatStationOrder(g_orderLabel, sizeof g_orderLabel, prefix, s->GetNumber(), name.c_str());
        } else if (s->GetTarget()) {
            const std::string target = TargetLabel(s);
            const char* format = SubText(kTargetOrderText);
            FormatTargetOrder(g_orderLabel, sizeof g_orderLabel, format, prefix, s->GetNumber(), name.c_str(), target.c_str());
        }
    } else if (code == kOrderAttack) {
        LaunchStation* s = g_platform->GetStation(data);
        if (!TubeReady(s) || WeaponName(s).empty())
            return g_orderLabel;
        // Offered for a target only where the load can go at it; without one (an attack on a
        // point still to be picked) every ready tube is.
        TargetRecord target;
        const bool chosen = ChosenTarget(argument, target);
        if (chosen && !g_platform->CanLaunchAt(s, &target))
            return g_orderLabel;
        if (s->GetKind() == kSealStation) {
            if (chosen)
                std::snprintf(g_orderLabel, sizeof g_orderLabel, "%s", SubText(434));
        } else {
            FormatStationOrder(g_orderLabel, sizeof g_orderLabel, SubText(s->GetKind() == kExternalTube ? 432 : 433), s->GetNumber(),
                               WeaponName(s).c_str());
        }
    } else if (code == kOrderCountermeasure) {
        bool held = false;
        for (int32_t i = 0; i < g_platform->GetStationCount(); ++i)
            if (LaunchStation* s = g_platform->GetStation(i); s && !s->IsEmpty() && s->GetLoadedWeaponId() == data)
                held = true;
        // The low bit of the key tells the two launches of a countermeasure apart, as
        // RegisterOrders hands them out: 8552 is deep and 8553 shallow for the second one.
        const bool deep = ((key - 8550) & 1) == 0;
        const int32_t text = data == 1412 ? (deep ? kNoisemakerDeepText : kNoisemakerShallowText)
                             : data == 1414 ? (deep ? kBubbleDeepText : kBubbleShallowText) : 0;
        // Weapons other than 1412 and 1414 have no text here, so their label stays empty even when
        // one is loaded.
        if (held && text)
            std::snprintf(g_orderLabel, sizeof g_orderLabel, "%s", SubText(text));
    } else if (code == kOrderRescue) {
        LaunchStation* s = g_platform->GetStation(data);
        TargetRecord target;
        if (s && s->GetKind() == kDsrvStation && ChosenTarget(argument, target) && g_platform->CanLaunchAt(s, &target))
            std::snprintf(g_orderLabel, sizeof g_orderLabel, "%s", SubText(1588));
    }
    return g_orderLabel;
}

// Makes the station the preset station of both platform and panel, in that order, since the panel
// takes it from the platform. The screen is changed only while the station is active and the
// weapon has a preset group.
void TakePresetStation(LaunchStation* s)
{
    g_platform->SetPresetStation(s->GetIndex());
    g_panel->SelectStation(g_platform->GetPresetStation(), g_activated);
    if (g_activated && g_panel->Active()) {
        ShowPresetsHeader(s->GetIndex(), false);
        ShowPresetsGroup();
    }
}

// Carries out an order from the menu. The state is tested again here and not taken from the label,
// since it may have changed between showing the entry and choosing it.
void ExecuteOrder(int32_t code, int32_t key, int32_t data, int32_t value, intptr_t argument)
{
    if (!g_platform)
        return;
    const double now = g_platform->GetTime();
    if (code == kOrderFire) {
        LaunchStation* s = OrderStation(key, data, value);
        Tube* tube = s && s->IsTube() ? g_platform->GetTube(s->GetIndex()) : nullptr;
        if (!tube)
            return;
        // The tube is not fired directly: the order starts the automatic flooding, and the launch
        // reaches LaunchFrom later through the platform's callback.
        tube->Flood(FloodingStatusAutoFlooding, now);
        TakePresetStation(s);
        CrewVoice(9, 27, s->GetNumber());
    } else if (code == kOrderAttack) {
        LaunchStation* s = g_platform->GetStation(data);
        // An attack does not ask for a ready tube as the label does; it needs a load and no
        // loading in progress.
        if (!s || s->IsEmpty() || s->GetLoadingStatus() != 0)
            return;
        TargetRecord target;
        const bool chosen = ChosenTarget(argument, target);
        if (s->IsTube()) {
            // The entry's target, else the one the tube was designated (an order without a chart).
            const bool aimed = chosen ? g_platform->AssignTarget(s, target) : s->GetTarget() != nullptr;
            if (aimed)
                if (Tube* tube = g_platform->GetTube(s->GetIndex()))
                    tube->Flood(FloodingStatusAutoFlooding, now);
            TakePresetStation(s);
            CrewVoice(9, 27, s->GetNumber());
        } else if (s->GetKind() == kSealStation && chosen && g_platform->AssignTarget(s, target)) {
            s->Fire(1, now);
        }
    } else if (code == kOrderCountermeasure) {
        const bool deep = ((key - 8550) & 1) == 0;
        StationTrace(deep ? "LAUNCH CM DEEEP!\n" : "LAUNCH CM SHALLOOOOW!\n");
        for (int32_t i = 0; i < g_platform->GetStationCount(); ++i) {
            LaunchStation* s = g_platform->GetStation(i);
            if (!s || s->IsTube() || s->IsEmpty() || s->GetLoadedWeaponId() != data)
                continue;
            // A launcher that is still loading or already firing is passed over, so the search
            // goes on to the next one with the same weapon.
            if (s->GetLoadingProgress() != 100 || s->GetLoadingStatus() != 0 || s->GetFiringStatus() != 0 || s->GetFiringProgress() != 0)
                continue;
            // The depth is written before Fire, because the launch sends the presets along: 800
            // for deep, 100 for shallow.
            if (WeaponTypeEntry* e = s->GetWeaponType()) {
                e->bytes[8] = 0;
                e->SetI16(10, static_cast<int16_t>(deep ? 800 : 100));
            }
            s->Fire(1, now);
            CrewVoice(9, 3);
            // One order launches one countermeasure, from the first launcher that is ready.
            break;
        }
    } else if (code == kOrderRescue) {
        LaunchStation* s = g_platform->GetStation(data);
        TargetRecord target;
        if (s && s->GetKind() == kDsrvStation && ChosenTarget(argument, target) && g_platform->AssignTarget(s, target))
            s->Fire(1, now);
    }
}

// The last argument is a spoken tube number, except for engage-with entries, which get the
// target record's address instead.
int32_t OrderArgument(int32_t code, intptr_t argument)
{
    return code == kOrderAttack || code == kOrderRescue ? 0 : static_cast<int32_t>(argument);
}

void ExecuteOrderCall(int32_t code, int32_t key, int32_t value, intptr_t argument)
{
    // The host hands back the registration's data word as the third argument.
    ExecuteOrder(code, key, value, OrderArgument(code, argument), argument);
}

const char* OrderLabelCall(int32_t code, int32_t key, int32_t value, intptr_t argument)
{
    return OrderLabel(code, key, value, OrderArgument(code, argument), argument);
}

void RegisterOrder(int32_t code, int32_t key, int32_t data)
{
    if (RegisterHostOrder(code, key, &OrderLabelCall, &ExecuteOrderCall, data))
        g_registeredKeys.push_back(key);
}

void RegisterOrders()
{
    bool countermeasures = false;
    for (int32_t i = 0; i < g_platform->GetStationCount(); ++i) {
        LaunchStation* s = g_platform->GetStation(i);
        if (!s)
            continue;
        const int32_t index = s->GetIndex();
        switch (s->GetKind()) {
        case kExternalCountermeasure:
        case kInternalCountermeasure:
            // Countermeasure orders belong to a weapon, not to a launcher, so the first launcher
            // found registers them for all.
            if (!countermeasures) {
                countermeasures = true;
                int32_t c = 0;
                if (WeaponInventory* inv = g_platform->GetInventory())
                    for (const WeaponNode& node : inv->GetWeaponNodes())
                        if (node.category == 1) {
                            // Each countermeasure takes two keys, even for deep and odd for
                            // shallow: the first gets 8550 and 8551, the second 8552 and 8553.
                            // ExecuteOrder and OrderLabel rely on this parity.
                            RegisterOrder(kOrderCountermeasure, 8550 + 2 * c, node.weapon);
                            RegisterOrder(kOrderCountermeasure, 8551 + 2 * c, node.weapon);
                            ++c;
                        }
            }
            break;
        case kSealStation: RegisterOrder(kOrderAttack, 8500 + index, i); break;
        case kDsrvStation: RegisterOrder(kOrderRescue, 8650 + index, i); break;
        case kExternalTube:
        case kInternalTube:
            if (Tube* tube = g_platform->GetTube(i))
                tube->SetSounds("FC_Flood.wav", "FC_Eqlz.wav");
            // The keys are built on the station's index, so index 4 gets 8504 for attack and 8604
            // for fire; i travels as the data word and is what finds the station again.
            RegisterOrder(kOrderAttack, 8500 + index, i);
            RegisterOrder(kOrderFire, 8600 + index, i);
            break;
        default: break;
        }
    }
}

void UnregisterOrders()
{
    auto unreg = reinterpret_cast<DLLServiceUnregisterName>(HostServiceSlot(DLLSERVICE_UNREGISTERNAME));
    if (unreg)
        for (int32_t key : g_registeredKeys)
            unreg(0, key);
    // Cleared even without the service, so the next start does not carry old keys along.
    g_registeredKeys.clear();
}

void PresetSend(void*, const _Action& a) { Send(a); }

// The navigation plot's settings and values go to its element directly: their offset 4 names a
// route, not the element.
void PlotSetting(const _Action& a)
{
    auto apply = reinterpret_cast<DLLServiceWidgetAction>(HostServiceSlot(DLLSERVICE_DOWIDGETACTION));
    WidgetDefinition* map = GetWidgetDefinition(kOrlentaMap, 0, nullptr);
    if (!apply || !map)
        return;
    _Action copy = a;
    copy.code = DLLACTION_WIDGETSETTING;
    apply(map, &copy);
}

void PresetPlot(void*, const _Action& a) { PlotSetting(a); }

// The plot shows, while the switch is on, the route of every tube's weapon that has one, beside
// the route of the tube whose presets are open.
void ToggleWeaponRoutes()
{
    g_routes = !g_routes;
    // The records for the plot point into this local vector, so it has to stay unchanged until
    // PlotSetting returns. With the switch off it is empty, and an empty list goes out.
    const std::vector<WeaponRoute> routes = g_routes && g_platform ? TubeRoutes(*g_platform) : std::vector<WeaponRoute>{};
    std::vector<const NavPlotRoute*> entries;
    // The cast relies on WeaponRoute and NavPlotRoute having the same memory layout; a change to
    // one has to be made in the other.
    for (const WeaponRoute& r : routes)
        entries.push_back(reinterpret_cast<const NavPlotRoute*>(&r));
    const NavPlotRouteList list{static_cast<int32_t>(entries.size()), entries.empty() ? nullptr : entries.data()};
    PlotSetting(Record(DLLACTION_WIDGETSETTING, kOrlentaMap, g_routes ? 1 : 0, reinterpret_cast<intptr_t>(&list), 0, 1));
}

bool PresetReadWaypoint(void*, int32_t stationNumber, int32_t index, int32_t position[6])
{
    auto value = reinterpret_cast<DLLServiceWidgetAction>(HostServiceSlot(DLLSERVICE_WIDGETVALUE));
    WidgetDefinition* map = GetWidgetDefinition(kOrlentaMap, 0, nullptr);
    if (!value || !map || !position)
        return false;
    NavPlotLatLong read{};
    // The target field holds the station number and not an element id, as the record goes straight
    // to the map element.
    _Action a = Record(DLLACTION_WIDGETVALUE, stationNumber, index, reinterpret_cast<intptr_t>(&read), 0, 9);
    value(map, &a);
    // The order is degrees, minutes and the south flag, then degrees, minutes and the west flag.
    // WaypointMovedOnMap packs its position in the same order.
    const int32_t fields[6] = {read.latitudeDegrees, read.latitudeMinutes, read.south, read.longitudeDegrees, read.longitudeMinutes, read.west};
    std::memcpy(position, fields, sizeof fields);
    return true;
}

void BindPresetOutput()
{
    g_presetOutput.send = &PresetSend;
    g_presetOutput.plot = &PresetPlot;
    g_presetOutput.readWaypoint = &PresetReadWaypoint;
    g_presetOutput.subText = HostSubText();
}

// ---- The navigation plot's notifications ---------------------------------------------------

void WaypointFields(bool enabled)
{
    for (int32_t id : {14237, 14214, 14215, 14216, 14218, 14219, 14220, 14221, 14223})
        Send(Record(DLLACTION_ENABLE, id, enabled ? 1 : 0));
}

void DeselectWaypoint()
{
    if (PresetGroup* active = g_panel->Active())
        active->SelectWaypoint(-1);
}

// The tube guiding the weapon with that platform id over its wire becomes the wire station;
// false (and no wire station) when no tube does.
bool SelectWireStation(int32_t weaponId)
{
    // An id of 0 or less skips the search, so a tube that has launched nothing cannot match it.
    for (int32_t i = 0; weaponId > 0 && i < g_platform->GetStationCount(); ++i)
        if (Tube* tube = g_platform->GetTube(i); tube && tube->GetWeaponId() == weaponId && tube->GetWireState() == 1) {
            g_platform->SetWireStation(i);
            return true;
        }
    g_platform->SetWireStation(-1);
    return false;
}

// The station that launched the weapon becomes the preset station; its index, or -1.
int32_t SelectPresetStationByWeapon(int32_t weaponId)
{
    // When no station matches, the preset station stays what it was.
    for (int32_t i = 0; i < g_platform->GetStationCount(); ++i)
        if (LaunchStation* s = g_platform->GetStation(i); s && s->GetWeaponId() == weaponId) {
            g_platform->SetPresetStation(i);
            return i;
        }
    return -1;
}

// What the player picked on the plot: v is the kind of pick, b what it points to.
void MapSelection(int32_t v, intptr_t b)
{
    // b changes its meaning with the kind: a contact for 1, a waypoint index for 3, a platform on
    // the plot for 4. The pointers are tested for null before use.
    switch (v) {
    case 1:
        if (const auto* contact = reinterpret_cast<const ContactTrackInterface*>(b)) {
            SelectWireStation(contact->EntityId());
            // Static because the record carries its address. The letter, two digits and terminator
            // fit: contact 2 with letter B gives "B02".
            static char label[8];
            std::snprintf(label, sizeof label, "%c%02d", contact->Letter(), contact->Number() % 100);
            Send(Record(DLLACTION_WIDGETSETTING, kOrlentaContactList, 0, 1, reinterpret_cast<intptr_t>(label), 1));
        }
        DeselectWaypoint();
        ShowPresetsGroup();
        break;
    case 2:
        g_panel->SelectStation(nullptr, g_activated);
        g_platform->SetWireStation(-1);
        DeselectWaypoint();
        RefreshTubePanel(-1);
        break;
    case 3:
        StationTrace("FIRECONTROL::Waypoint selected: %d.\n", static_cast<int32_t>(b));
        if (PresetGroup* active = g_panel->Active())
            active->SelectWaypoint(static_cast<int32_t>(b));
        WaypointFields(true);
        ShowWaypointEntry();
        break;
    case 4: {
        DeselectWaypoint();
        WaypointFields(false);
        const auto* platform = reinterpret_cast<const NavPlotPlatform*>(b);
        if (!platform)
            break;
        // A weapon still on the wire opens the guidance display. Otherwise the search goes by the
        // station that launched it and shows that station's presets, or the tube panel if there is
        // no preset group to show.
        if (SelectWireStation(platform->platformId)) {
            g_platform->SetPresetStation(g_platform->GetWireStation());
            RefreshHeadingReadout(true);
            break;
        }
        const int32_t station = SelectPresetStationByWeapon(platform->platformId);
        g_panel->SelectStation(g_platform->GetTube(station), g_activated);
        if (PresetGroup* active = g_panel->Active()) {
            ShowPresetsHeader(station, false);
            g_groupOnShow = active->GroupId();
        } else {
            RefreshTubePanel(-1);
        }
        break;
    }
    default:
        WaypointFields(false);
        DeselectWaypoint();
        g_platform->SetWireStation(-1);
        break;
    }
}

void WaypointMovedOnMap(intptr_t b)
{
    StationTrace("***** FCMap: WayPoint moved!\n");
    const auto* moved = reinterpret_cast<const NavPlotWaypoint*>(b);
    PresetGroup* active = g_panel->Active();
    if (!moved || !active)
        return;
    const int32_t position[6] = {moved->position.latitudeDegrees, moved->position.latitudeMinutes, moved->position.south,
                                 moved->position.longitudeDegrees, moved->position.longitudeMinutes, moved->position.west};
    active->WaypointMoved(moved->x, moved->y, position);
}

void RouteDrawnOnMap(intptr_t b)
{
    StationTrace("***** FCMap: Full Waypoint Set!\n");
    const auto* drawn = reinterpret_cast<const NavPlotRouteExport*>(b);
    PresetGroup* active = g_panel->Active();
    if (!drawn || !active)
        return;
    WeaponRoute route;
    route.station = drawn->id;
    // The plot's count is held to 0 to 4 before it bounds the copy, so a count of 6 would give
    // four points.
    route.count = std::clamp(drawn->count, 0, 4);
    route.type = drawn->terrainChecked;
    for (int32_t i = 0; i < route.count; ++i) {
        route.points[i][0] = drawn->points[i][0];
        route.points[i][1] = drawn->points[i][1];
    }
    active->FullWaypointSet(route);
}

// ---- Controls --------------------------------------------------------------------------------

bool IsGroup(std::initializer_list<int32_t> groups)
{
    for (int32_t g : groups)
        if (g == g_groupOnShow)
            return true;
    return false;
}

// Writes one field into the controller of that kind and commits it. If the commit is refused, the
// group is drawn again. A controller without a station takes no input.
void CommitField(int32_t kind, int32_t element, int32_t value)
{
    PresetGroup* g = g_panel->Controller(kind);
    if (!g || g->Station() == nullptr)
        return;
    g->SetField(element, value);
    if (!g->Commit())
        g->Show();
}

void FlipField(int32_t kind, int32_t element)
{
    if (PresetGroup* g = g_panel->Controller(kind))
        CommitField(kind, element, g->FieldValue(element) ? 0 : 1);
}

// The same element serves several preset groups, so the group on show decides which controller
// gets the value: 14174 goes to controller 2 in group 14204 but to 7 in group 14235. An element
// that fits no case for the group does nothing.
void PresetControl(int32_t id, int32_t value)
{
    const bool kind2 = IsGroup({14204, 14225});
    switch (id) {
    case 14166: CommitField(IsGroup({14205}) ? 3 : 4, id, value); break;
    case 14168: CommitField(4, id, value); break;
    case 14174:
        if (kind2)
            CommitField(2, id, value);
        else if (IsGroup({14235}))
            CommitField(7, id, value);
        else if (IsGroup({14238, 14239}))
            CommitField(10, id, value);
        else if (IsGroup({14240, 14241}))
            CommitField(11, id, value);
        break;
    case 14176:
    case 14178:
    case 14184: CommitField(kind2 ? 2 : 11, id, value); break;
    case 14180: FlipField(2, id); break;
    case 14182:
        if (kind2)
            CommitField(2, id, value);
        else if (IsGroup({14238, 14239}))
            CommitField(10, id, value);
        else if (IsGroup({14240, 14241}))
            CommitField(11, id, value);
        break;
    case 14213: {
        const int32_t kind = IsGroup({14204}) ? 2 : IsGroup({14203}) ? 4 : IsGroup({14230}) ? 5 : IsGroup({14238}) ? 10 : IsGroup({14240}) ? 11 : 0;
        if (kind)
            CommitField(kind, id, value);
        break;
    }
    case 14247: CommitField(5, id, value); break;
    case 14234:
        // Flipping the field may change which group the controller uses, so GroupId is read after
        // the flip and the new group is put on show.
        FlipField(7, id);
        if (PresetGroup* g = g_panel->Controller(7)) {
            g_groupOnShow = g->GroupId();
            ShowGroup(g_groupOnShow, 0);
        }
        break;
    default: break;
    }
}

// Answers a press or change of an element. The result is 1 where a record is appended for the host
// to take, and 0 where the work is done by records sent directly.
int32_t HandleControl(int32_t id, intptr_t value, _Action** actions, int32_t* count)
{
    // Comes before the platform test, so switching to another station works even without a model.
    // The presets are closed first.
    if (id == kLaunchPanelStation || id == kInventoryStation) {
        if (g_panel)
            g_panel->SelectStation(nullptr, false);
        if (_Action* a = AppendAction(actions, count)) {
            a->code = DLLACTION_SHOWSTATION;
            a->data = id;
        }
        return 1;
    }
    if (!g_platform)
        return 0;
    const int32_t v = static_cast<int32_t>(value);
    if (id >= kOrlentaTubeButton && id < kOrlentaTubeButton + kOrlentaTubes) {
        const int32_t i = id - kOrlentaTubeButton;
        // The order counts: ShowDesignationState gives the target to the preset station, so that
        // has to be tube i by then, and the refresh after it shows the new target's label.
        g_platform->SetPresetStation(i);
        ShowDesignationState(i);
        RefreshTubePanel(i);
        if (_Action* a = AppendAction(actions, count)) {
            a->code = id;
            a->target = id;
            a->data = g_selection;
        }
        return 1;
    }
    if (id >= kOrlentaPresetsButton && id < kOrlentaPresetsButton + kOrlentaTubes) {
        const int32_t i = id - kOrlentaPresetsButton;
        g_platform->SetPresetStation(i);
        g_panel->SelectStation(g_platform->GetTube(i), g_activated);
        if (g_panel->Active()) {
            ShowPresetsHeader(i, false);
            ShowPresetsGroup();
        }
        return 0;
    }
    if (id >= kOrlentaWireButton && id < kOrlentaWireButton + 8) {
        StationTrace("FC: Wire Guide Button Pressed.\n");
        WeaponInventory* inv = g_platform->GetInventory();
        // The external tubes stand first in the station list, so the wire buttons start after
        // them: with 6 external tubes, the third button is station 6 + 2 = 8. Without an inventory
        // 6 is used.
        const int32_t external = inv ? inv->Groups().external : 6;
        g_platform->SetWireStation(external + (id - kOrlentaWireButton));
        if (WireWeaponId() > 0)
            RefreshHeadingReadout(true);
        return 0;
    }
    switch (id) {
    case kOrlentaReturn:
        g_panel->SelectStation(nullptr, false);
        g_platform->SetWireStation(-1);
        RefreshTubePanel(-1);
        return 0;
    case kOrlentaHeadingUp:
    case kOrlentaHeadingDown:
        if (const int32_t w = WireWeaponId(); w >= 1) {
            // The platform returns the signed change; a positive one goes out as 14010, anything
            // else as 14009, both with kind 1.
            const int32_t change = id == kOrlentaHeadingUp ? g_platform->SteerWireRight() : g_platform->SteerWireLeft();
            SendStationOrder(change > 0 ? 14010 : 14009, w, 1, change);
        }
        return 0;
    case kOrlentaEnable:
    case kOrlentaPreEnable:
    case kOrlentaShutdown:
        if (const int32_t w = WireWeaponId(); w >= 1) {
            SendStationOrder(id == kOrlentaEnable ? 14014 : id == kOrlentaPreEnable ? 14013 : 14015, w,
                             id == kOrlentaEnable ? 4 : id == kOrlentaPreEnable ? 3 : 5, 0);
            // Holding a weapon off is remembered, so that StationEvent can enable it if the wire
            // goes. Enabling it or shutting it down ends that.
            if (id == kOrlentaPreEnable)
                g_heldOff.insert(w);
            else
                g_heldOff.erase(w);
        }
        return 0;
    case kOrlentaContactList:
        g_selection = ComboSelection();
        g_panel->Show();
        return 0;
    case kOrlentaCrewSwitch:
        if (g_config && g_config->CanSetFireControlCrewOn())
            g_config->SetFireControlCrewOn(!g_platform->IsCrewAutomated());
        RefreshCrewSwitch(false);
        return 0;
    case 14172:
        g_panel->DefineWaypoints();
        WaypointFields(false);
        ShowWaypointEntry();
        return 0;
    case kOrlentaRoutes: ToggleWeaponRoutes(); return 0;
    case kOrlentaCentring:
        g_centring = !g_centring;
        PlotSetting(Record(DLLACTION_WIDGETSETTING, kOrlentaMap, g_centring ? 1 : 0, 0, 0, 2));
        return 0;
    case 14206:
    // The two buttons send 0 and 1; the four below send 0 to 3, so 14210 sends 2.
    case 14207: PlotSetting(Record(DLLACTION_WIDGETSETTING, kOrlentaMap, id - 14206, 0, 0, 11)); return 0;
    case 14208:
    case 14209:
    case 14210:
    case 14211: PlotSetting(Record(DLLACTION_WIDGETSETTING, kOrlentaMap, id - 14208, 0, 0, 3)); return 0;
    default: PresetControl(id, v); return 0;
    }
}

void HandleHostMessage(int32_t message, intptr_t b)
{
    switch (message) {
    case kHostMessageSave:
        if (StationSaveRecord* r = SaveRequest(b); r && g_platform) {
            // WirePlatform reads this block back in the same order: platform, two switch bytes,
            // held-off weapons, tick. A new field has to go at the end, so that older blocks can
            // still be read up to where they stop.
            g_platform->SaveState(*r->stream);
            const uint8_t flags[2] = {g_centring, g_routes};
            r->stream->Write(flags, 2);
            WriteHeldOffWeapons(*r->stream, g_heldOff);
            const uint8_t tick = static_cast<uint8_t>(g_tick);
            r->stream->Write(&tick, 1);
        }
        break;
    case 15623:
        if (!g_platform)
            break;
        if (g_platform->WeaponEndedMessage(b)) {
            // Selecting the same station again makes the panel take up its state after the
            // weapon's end.
            g_panel->SelectStation(g_panel->Station(), g_activated);
            RefreshTubePanel(-1);
        }
        RefreshContactList(); // a contact on the removed platform leaves the list
        break;
    case 15626:
    case 15627: RefreshContactList(); break;
    case 15629: StopTimer(); break; // the next activation starts it again
    case 15638: RefreshCrewSwitch(false); break;
    default: break;
    }
}


void WirePlatform(_Action& reply)
{
    auto* stream = reinterpret_cast<SaveStreamInterface*>(reply.data);
    bool saved = reply.value == 1;
    // The weapons of a loaded game come from the rest of the station's own block, as they stood
    // at the save (a host may answer with the mission's loadout instead).
    MemorySaveStream kept(std::move(g_savedWeapons));
    g_savedWeapons.clear();
    // The station's own block wins over the stream in the reply, and it counts as a saved state
    // whatever the reply said.
    if (!kept.Bytes().empty()) {
        stream = &kept;
        saved = true;
    }
    // Reads the platform's part and leaves the stream at the switch bytes, so it has to come
    // before the reads below.
    g_platform->LoadWeaponState(stream, saved);
    if (saved && stream) {
        uint8_t flags[2] = {};
        if (stream->Read(flags, 2) == 1) {
            g_centring = flags[0] != 0;
            // For a saved 1 this gives false, and the toggle turns it to true and sends the
            // routes; the stations are loaded by now, so there are routes to collect.
            g_routes = flags[1] == 0; // the toggle below puts back the saved switch
            PlotSetting(Record(DLLACTION_WIDGETSETTING, kOrlentaMap, g_centring ? 1 : 0, 0, 0, 2));
            ToggleWeaponRoutes();
            SetState(kOrlentaCentring, g_centring);
            SetState(kOrlentaRoutes, g_routes);
            // A block saved before the list was kept ends here: nothing was held off.
            ReadHeldOffWeapons(*stream, g_heldOff);
            // Then the crew's tick, so that it presets at the ticks it did before the save.
            uint8_t tick = 0;
            // A missing byte or a value outside 0 to 3 leaves the tick as it was, which keeps the
            // count within its cycle.
            if (stream->Read(&tick, 1) == 1 && tick < 4)
                g_tick = tick;
        }
    }
    // Set after the load, so the callbacks start with the restored state. The orders follow, since
    // they are made from the loaded stations.
    g_platform->SetCallbacks(&StationEvent, &StationLaunched, nullptr);
    RegisterOrders();
}

} // namespace

int32_t FCTargetTop::WMTimer(TimerInfo* timer, _Action**, int32_t*)
{
    if (!timer || timer->id != kTimerId || !g_platform)
        return 0;
    // Passes true on one tick in four, beginning with the first after a start, as g_tick starts at
    // 0. The tick moves on afterwards, so the model sees the value that a save would have stored.
    g_platform->UpdateStations(g_tick == 0);
    g_tick = (g_tick + 1) % 4;
    RefreshHeadingReadout(false);
    const bool truth = g_config && g_config->ShowTruth();
    // The contact list depends on the truth setting, which can change at any time; it is rebuilt
    // only when the setting differs from the last tick.
    if (truth != g_lastTruth) {
        g_lastTruth = truth;
        RefreshContactList();
    }
    g_panel->Update();
    return 0;
}

int32_t FCTargetTop::WMKeyDown(int32_t key, int32_t, _Action**, int32_t*)
{
    struct Arrow {
        int32_t key, code, kind, value;
    };
    // The Windows codes of right, left, up and down. Right and left send kind 1 with 5 or -5, up
    // and down send kind 2 with 5 or -5.
    static const Arrow kArrows[] = {{0x27, 14010, 1, 5}, {0x25, 14009, 1, -5}, {0x26, 14011, 2, 5}, {0x28, 14012, 2, -5}};
    for (const Arrow& a : kArrows)
        if (a.key == key) {
            if (const int32_t w = WireWeaponId(); w > 0)
                SendStationOrder(a.code, w, a.kind, a.value);
            // An arrow key counts as handled even when no weapon is on the wire.
            return 1;
        }
    return 0;
}

const StationConstants& GetStationConstants() { return Constants(); }

DLLBaseWindow* GetStationTopWindow() { return g_top; }

int32_t GenerateActionsForDLLStartEvent(intptr_t a, intptr_t b, _Action** actions, int32_t* count, StationSaveRecord* saved)
{
    const int32_t before = *count;
    // Window, platform and panel are made once; a further start event before OnExit reuses them
    // and renews the selection, tick and requests below.
    if (!g_top) {
        // a packs the position and b the size, each with its first value in the low word.
        g_top = new FCTargetTop(LowWord(a), HighWord(a),
                                LowWord(b), HighWord(b), HostLayer());
        g_ownButton = GetWidgetDefinition(kOrlentaStationId, 0, nullptr);
        FireControlServices services;
        services.subText = [](int32_t id) { return std::string(SubText(id)); };
        services.random = reinterpret_cast<int32_t (*)()>(HostServiceSlot(DLLSERVICE_RANDOM));
        // The stations' transitions go to the debugger output, as the other stations' lines do.
        services.log = [](const char* line) { StationTrace("%s", line); };
        g_platform = new WeaponPlatform(services);
        g_firstHalfAnnounced = g_secondHalfAnnounced = false;
        g_panel = new PresetPanel;
        // The output is filled in before the panel gets it, and the platform follows, so the panel
        // has both before any controller is used.
        BindPresetOutput();
        g_panel->SetOutput(&g_presetOutput);
        g_panel->SetPlatform(g_platform);
        for (int32_t i = 0; i < PresetPanel::kControllers; ++i)
            if (PresetGroup* c = g_panel->ControllerAt(i); c && c->Kind() != 10)
                c->SetColours(kActiveColour, kInactiveColour);
        g_top->Show();
    }
    g_savedWeapons.clear();
    g_tick = 0;
    // Only the selection can be read now. The weapons need the database and other links the host
    // has yet to send, so their bytes are put aside until the 14004 reply reaches WirePlatform.
    if (saved && saved->stream) {
        if (g_platform->LoadSelection(*saved->stream))
            g_savedWeapons = RestOfSavedBlock(*saved->stream, kMaxSavedWeaponBytes);
    } else {
        g_platform->SetPresetStation(0);
    }
    StartTimer();
    // Several of these are questions whose replies come to HandleActionReplies: 14004 the weapon
    // state, 312 the database, 13734 own ship, 15625 the contacts, 250 the settings and 251 the
    // sound speed profile.
    const _Action records[] = {
        Record(DLLACTION_SELECTPANEL, kOrlentaTubeGroup, 0),
        RegisterPlatformAction(g_platform),
        Record(15631, 6, 1540),
        Record(14004, 0),
        Record(312, 0),
        Record(13734, 0),
        Record(15625, 0),
        Record(250, 0),
        Record(251, 0),
        Record(15624, 0),
        FontRequest(),
        Record(DLLACTION_ENABLE, 14180, 1),
    };
    for (const _Action& r : records)
        Put(actions, count, r);
    if (g_ownButton)
        Put(actions, count, Record(DLLACTION_WIDGETSETTING, kOrlentaRadioGroup, reinterpret_cast<intptr_t>(g_ownButton->widget)));
    const _Action list[] = {
        Record(DLLACTION_WIDGETSETTING, kOrlentaContactList, 0, kListColour, 1, 12),
        Record(DLLACTION_WIDGETSETTING, kOrlentaContactList, 0, kListColour, 0, 13),
        Record(DLLACTION_WIDGETSETTING, kOrlentaContactList, 0, kListColour, 0, 2),
    };
    for (const _Action& r : list)
        Put(actions, count, r);
    return *count - before;
}

// Brings the station on the screen. The timer is started again in case message 15629 stopped it,
// and the contact list is asked for anew; an empty answer keeps the one already held.
int32_t GenerateActionsForLoadMemObjects(intptr_t, intptr_t, _Action** actions, int32_t* count)
{
    const int32_t before = *count;
    if (!g_platform)
        return 0;
    StartTimer();
    _Action contacts = Record(15625, 0, 0, 0, 1);
    SendAnswered(contacts);
    if (contacts.data) {
        g_contacts = reinterpret_cast<ContactListInterface*>(contacts.data);
        g_platform->SetContactList(g_contacts);
    }
    if (g_ownButton)
        Put(actions, count, Record(DLLACTION_WIDGETSETTING, kOrlentaRadioGroup, reinterpret_cast<intptr_t>(g_ownButton->widget)));
    // Set before the refreshes; other handlers read it to decide whether selecting a station may
    // change the screen.
    g_activated = true;
    ShowStation(g_top);
    RefreshTubePanel(-1);
    RefreshContactList();
    g_panel->Show();
    RefreshCrewSwitch(true);
    return *count - before;
}

// The timer is left running, so loading, flooding and wire guidance go on while another station is
// on the screen.
int32_t GenerateActionsForUnLoadMemObjects(intptr_t, intptr_t, _Action**, int32_t*)
{
    g_activated = false;
    return HideStation(g_top);
}

// Takes down what the start event built. Orders and timer go first, so that neither calls into the
// model later, and the panel goes before the platform it points to.
int32_t OnExit(_Action** actions, int32_t* count)
{
    UnregisterOrders();
    StopTimer();
    delete g_panel;
    g_panel = nullptr;
    delete g_platform;
    g_platform = nullptr;
    delete g_top;
    g_top = nullptr;
    g_ownButton = nullptr;
    g_config = nullptr;
    g_own = nullptr;
    g_contacts = nullptr;
    g_heldOff.clear();
    g_centring = g_routes = false; // the next mission's plot starts with both off
    // Every station that borrows the platform hears that it goes.
    for (int32_t station : {kLaunchPanelStation, kCountermeasureStation, kInventoryStation})
        Put(actions, count, PlatformGoneAction(station));
    // One record for each of the three stations told above.
    return 3;
}

int32_t GenerateActionsForHostMessage(intptr_t a, intptr_t b, _Action** actions, int32_t* count)
{
    // The low word of a is the element id or the general host message, the high word the message
    // number or the plot's kind of pick.
    const int32_t id = LowWord(a);
    if (id == kHostMessage) {
        HandleHostMessage(HighWord(a), b);
        return 0;
    }
    // The plot's notifications use platform and panel without testing them again, so they are
    // passed on only when both exist.
    if (g_platform && g_panel) {
        const int32_t v = HighWord(a);
        switch (id) {
        case kNavPlotNothing: MapSelection(v, b); return 0;
        case kNavPlotWaypointMoved: WaypointMovedOnMap(b); return 0;
        case kNavPlotRouteDrawn: RouteDrawnOnMap(b); return 0;
        default: break;
        }
    }
    return HandleControl(id, b, actions, count);
}

void HandleActionReplies(_Action* actions, int32_t count)
{
    if (!g_platform || !actions)
        return;
    // The model's links first, then the weapon state that needs them.
    _Action* state = nullptr;
    // Runs from the last record to the first, so if a code comes twice, the one nearer the start
    // is applied last and holds.
    for (int32_t i = count - 1; i >= 0; --i) {
        _Action& r = actions[i];
        switch (r.code) {
        case 312: g_platform->SetDatabase(reinterpret_cast<const GameDatabaseInterface*>(r.data)); break;
        case 13734:
            g_own = OwnShipReply(r);
            g_platform->SetOwnShip(g_own);
            break;
        case 15625:
            // A reply without a list does not replace one that is already known.
            if (r.data) {
                g_contacts = ContactListReply(r);
                g_platform->SetContactList(g_contacts);
            }
            break;
        case 250:
            g_config = reinterpret_cast<GameSettingsInterface*>(r.data);
            g_platform->SetConfig(g_config);
            // Takes the current setting as the starting point, so that the next timer tick does
            // not see a change that never happened.
            g_lastTruth = g_config && g_config->ShowTruth();
            RefreshCrewSwitch(true);
            break;
        case 251: g_platform->SetSoundSpeedProfile(reinterpret_cast<const SoundSpeedProfileView*>(r.data)); break;
        case 14004: state = &r; break;
        default: break;
        }
    }
    // A second pass, so that the database is set before the DSRV station is loaded again, wherever
    // the two replies stand in the array.
    for (int32_t i = count - 1; i >= 0; --i)
        if (actions[i].code == 15631 && actions[i].data == 1)
            g_platform->ReloadStationOfKind(kDsrvStation);
    if (state)
        WirePlatform(*state);
}

void FinishLoadMemObjects() {}
