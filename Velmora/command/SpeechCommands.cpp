// The spoken commands' actions.
#include "Velmora/command/SpeechCommands.h"

#include "Velmora/command/DLLHostWindow.h"
#include "Velmora/command/GameContainer.h"
#include "Velmora/command/HostServices.h"
#include "Velmora/command/MapObjectList.h"
#include "Velmora/command/NavChartFrame.h"
#include "Velmora/command/StationRouter.h"
#include "Velmora/command/WidgetFactory.h"
#include "Velmora/shell/ConfigFile.h"
#include "Velmora/shell/DebugPrint.h"
#include "Velmora/shell/GameShell.h"
#include "Velmora/shell/InstallPaths.h"
#include "Velmora/shell/SpeechRecognition.h"
#include "Velmora/simclient/EngineLink.h"
#include "Velmora/simclient/OwnShip.h"
#include "Velmora/simclient/TacticalObject.h"
#include "platform/Paths.h"
#include "simshared/GameDatabaseRecords.h"

#include <cstdio>

namespace {

// Turns a recognised rule number and its list of property numbers into commands for a station, the
// task bar or the chart. RunSpeechRule checks the target's gates and then picks the handler; a
// handler decodes the properties and drops the order when they fit no row. Decoy and tube launches
// go through the stations' registered orders instead of a fixed command. ContainerSpeechTarget
// carries the commands out in the running game, and StartGameSpeech and ApplyMissionSpeech connect
// all this to the recogniser, in that order.
int32_t FirstProperty(const platform::SpeechParse& p) { return p.properties.empty() ? 0 : p.properties[0]; }

// The property that names the thing (mast, unit, decoy side): the first that is not a number word.
int32_t FirstNonNumber(const platform::SpeechParse& p)
{
    // The number words are the properties 42 to 58, so {44, 60} gives 60. With nothing else in the
    // list the answer is 0, which DecoyOrder rejects as a side.
    for (int32_t v : p.properties)
        if (v < 42 || v > 58)
            return v;
    return 0;
}

// The bell, 1 to 6, is the place in the table. Bells 1, 3 and 6 send the same command both ways;
// 2, 4 and 5 differ, so bell 2 is 13743 ahead and 13736 back. Any other property sends nothing.
void EngineOrder(const platform::SpeechParse& p, SpeechTarget& t, bool ahead)
{
    static const int32_t kAhead[] = {13744, 13743, 13742, 13741, 13740, 13735};
    static const int32_t kBack[] = {13744, 13736, 13742, 13737, 13738, 13735};
    const int32_t bell = FirstProperty(p);
    if (bell >= 1 && bell <= 6)
        t.SendToStation(kShipControlStation, (ahead ? kAhead : kBack)[bell - 1], 0);
}

// A property without a row of its own, and also a missing one (0), goes to the default and still
// moves a mast at station 9110. The order with property 12 alone carries a value: 0 to raise, 1 to
// lower.
void MastOrder(const platform::SpeechParse& p, SpeechTarget& t, bool raise)
{
    switch (FirstProperty(p)) {
    case 9: t.SendToStation(9120, raise ? 13506 : 13507, 0); break;
    case 12: t.SendToStation(9080, raise ? 13812 : 13813, raise ? 0 : 1); break;
    case 13:
    case 14: t.SendToStation(9110, raise ? 13612 : 13613, 0); break;
    default: t.SendToStation(9110, raise ? 13614 : 13615, 0); break;
    }
}

void DepthOrder(const platform::SpeechParse& p, SpeechTarget& t)
{
    // A negative result means that no number was spoken.
    const int32_t depth = platform::SpokenNumber(p.properties);
    if (depth < 0)
        return;
    // The unit is the first unit property after the first property of the chain.
    int32_t unit = 0;
    for (size_t i = 1; i < p.properties.size() && unit == 0; ++i)
        if (p.properties[i] == 61 || p.properties[i] == 62)
            unit = p.properties[i];
    // Converts only when the spoken unit differs from the station's; without a unit the number is
    // taken as already in the station's own. The casts cut off the fraction: 300 feet become 300 /
    // 3 * 0.9144 = 91.44, so 91 metres, and 100 metres become 100 * 1.0936 * 3 = 328.08, so 328
    // feet.
    int32_t value = depth;
    const bool metric = t.MetricUnits();
    if (unit == 61 && metric)
        value = static_cast<int32_t>(static_cast<double>(depth) / 3.0 * 0.9144);
    else if (unit == 62 && !metric)
        value = static_cast<int32_t>(static_cast<double>(depth) * 1.0936 * 3.0);
    t.SendToStation(kShipControlStation, 13728, value);
}

// A spoken order runs as the orders menu's entry would: only when the station names it (a launcher
// with nothing to launch, or a tube that cannot fire, answers no text).
void RunAnsweredOrder(const OrderRegistration& r, intptr_t argument)
{
    // The label is asked with the same arguments as the execution, as a test of whether the order
    // can be done now; its text is not used further. An order without a label function never runs.
    const char* answer = r.label ? r.label(r.code, r.key, r.value, argument) : nullptr;
    if (answer && *answer && r.execute)
        r.execute(r.code, r.key, r.value, argument);
}

// Decoy kind 1-4 against a launcher record: 1412 stores (kinds 1, 2) or others (3, 4), launchers
// counted from 8550 even (1, 3) or odd (2, 4).
bool DecoyFits(int32_t kind, const OrderRegistration& r)
{
    const bool activeStore = r.value == 1412;
    // Key 8550 gives 0 (even), 8551 gives 1 (odd). The subtraction is done in 64 bits so that a
    // very low key cannot overflow, and the mask keeps the parity right for keys below 8550 too.
    const bool even = ((static_cast<int64_t>(r.key) - 8550) & 1) == 0;
    switch (kind) {
    case 1: return activeStore && even;
    case 2: return activeStore && !even;
    case 3: return !activeStore && even;
    case 4: return !activeStore && !even;
    default: return false;
    }
}

void DecoyOrder(const platform::SpeechParse& p, SpeechTarget& t)
{
    const int32_t side = FirstNonNumber(p);
    if (side != 59 && side != 60)
        return;
    // Rule 230 gives kinds 1 and 2, rule 231 kinds 3 and 4; side 60 adds one. Rule 231 with side
    // 60 is 3 + 1 = 4.
    const int32_t kind = (p.rule == 230 ? 1 : 3) + (side == 60 ? 1 : 0);
    const std::vector<OrderRegistration>* records = t.Records();
    if (!records) {
        DebugPrint("Speech: no decoy launcher is registered\n");
        return;
    }
    for (const OrderRegistration& r : *records)
        if (r.code == 8107 && DecoyFits(kind, r)) {
            // The first fitting launcher decides: if it answers no text the search ends all the
            // same, and no other is tried.
            RunAnsweredOrder(r, 0);
            return;
        }
}

void TubeOrder(const platform::SpeechParse& p, SpeechTarget& t)
{
    const int32_t tube = platform::SpokenNumber(p.properties);
    // Stops 0 and the negative result for no number under both rules; the upper limit of 8 holds
    // for rule 232 alone.
    if (tube < 1 || (p.rule == 232 && tube > 8))
        return;
    const std::vector<OrderRegistration>* records = t.Records();
    if (!records) {
        DebugPrint("Speech: no tube launch is registered\n");
        return;
    }
    for (const OrderRegistration& r : *records)
        if (r.code == 8108) {
            // The tube number sits in the low bits and the rule above it: tube 2 by rule 232 is
            // 0x20002, tube 10 by rule 233 is 0x1000A.
            RunAnsweredOrder(r, tube + (p.rule == 233 ? 0x10000 : 0x20000));
            return;
        }
}

} // namespace

// Rule 229 is handled before the menus are touched; the other rules pass the busy check and the
// closing of the menus first. An unknown rule, or one whose properties fit no row, therefore sends
// nothing but has already closed the menus.
void RunSpeechRule(const platform::SpeechParse& p, SpeechTarget& t)
{
    if (!t.HasContainer())
        return;
    if (p.rule == 229) {
        // Screen changes still work behind a menu, but not while input is pending.
        if (t.Busy())
            return;
        const int32_t screen = FirstProperty(p);
        // 31 to 40 run on to 1044 to 1053; 41 lies outside that run and has its own command.
        if (screen >= 31 && screen <= 40)
            t.TaskBarCommand(1044 + screen - 31);
        else if (screen == 41)
            t.TaskBarCommand(1096);
        return;
    }
    // Busy is asked first, so menus stay open while input is pending. Rules 225 to 228 act on the
    // selected contact and pass mode 1.
    if (t.Busy() || !t.CloseMenus(p.rule >= 225 && p.rule <= 228 ? 1 : 0))
        return;
    const int32_t first = FirstProperty(p);
    switch (p.rule) {
    case 210: EngineOrder(p, t, true); break;
    case 211: EngineOrder(p, t, false); break;
    case 212: t.SendToStation(kShipControlStation, 13739, 0); break;
    case 213:
    case 214:
        // Property 7 is 30 and 8 is 15, negative for rule 214: 8 under rule 214 sends -15.
        if (first == 7 || first == 8)
            t.SendToStation(kShipControlStation, 13753, (first == 7 ? 30 : 15) * (p.rule == 214 ? -1 : 1));
        break;
    case 215: t.SendToStation(kShipControlStation, 13753, 0); break;
    case 216:
        if (first >= 15 && first <= 17)
            t.TaskBarCommand(first == 15 ? 1072 : first == 16 ? 1071 : 1069);
        break;
    case 217: t.TaskBarCommand(1070); break;
    case 218: t.NavScreenCommand(8051, false); break;
    case 219: MastOrder(p, t, true); break;
    case 220: MastOrder(p, t, false); break;
    case 221:
    case 223: {
        const int32_t knots = platform::SpokenNumber(p.properties);
        // A speed over the maximum is dropped, not cut down to it; the lower bound also catches
        // the negative result for no number.
        if (knots >= 0 && knots <= t.MaxSpeedKnots())
            t.SendToStation(kShipControlStation, 13729, knots);
        break;
    }
    case 222: DepthOrder(p, t); break;
    case 224: {
        const int32_t course = platform::SpokenNumber(p.properties);
        // 360 is not accepted; north has to be spoken as 0.
        if (course >= 0 && course <= 359)
            t.SendToStation(kShipControlStation, 13730, course);
        break;
    }
    case 225:
    case 226: {
        // Indexed by the property less 18. Two pairs share a command: 22 and 23 give 8062, 24 and
        // 25 give 8061.
        static const int32_t kClass[] = {8056, 8057, 8058, 8060, 8062, 8062, 8061, 8061, 8063, 8064};
        if (first >= 18 && first <= 27)
            t.NavScreenCommand(kClass[first - 18], true);
        break;
    }
    case 227: t.NavScreenCommand(8023, true); break;
    case 228:
        if (first >= 28 && first <= 30)
            t.NavScreenCommand(8082 + first - 28, true);
        break;
    case 230:
    case 231: DecoyOrder(p, t); break;
    case 232:
    case 233: TubeOrder(p, t); break;
    default: break;
    }
}

namespace {

// Holds no pointers: the container, the hosts and the map list are looked up anew in each call,
// since the one target outlives any mission.
class ContainerSpeechTarget final : public SpeechTarget {
public:
    bool HasContainer() override { return GetGameContainer() != nullptr; }
    bool Busy() override
    {
        GameContainer* c = GetGameContainer();
        // Without a container the answer is busy, which keeps every rule from going on.
        if (!c)
            return true;
        for (int32_t id : {7200, 7300, 7400})
            if (TaskBarReadOut* r = c->ReadOutOf(id); r && r->Editing())
                return true;
        return false;
    }
    bool CloseMenus(int32_t) override
    {
        if (GameContainer* c = GetGameContainer())
            c->ClosePanels(true);
        return true;
    }
    void SendToStation(int32_t station, int32_t command, int32_t value) override
    {
        // A station without a host window drops the order silently.
        if (DLLHostWindow* host = FindStationHost(station)) {
            host->SendCommand(command, value, DLLCMD_MESSAGE);
            host->CallFinishedCommand();
        }
    }
    void TaskBarCommand(int32_t command) override
    {
        if (GameContainer* c = GetGameContainer())
            c->HandleTaskBarCommand(command);
    }
    void NavScreenCommand(int32_t command, bool forContact) override
    {
        GameContainer* c = GetGameContainer();
        NavChartFrame* nav = c ? c->NavScreen() : nullptr;
        if (!nav) {
            DebugPrint("Speech: no navigation screen for command %d\n", command);
            return;
        }
        intptr_t value = 0;
        if (forContact) {
            MapObjectList* list = GetMapObjectList();
            TacticalObject* selected = list ? list->FindSelected(TacticalObject::kContact) : nullptr;
            // Without a selected contact the command is dropped, so the chart never gets a contact
            // command with the value 0 that plain commands carry.
            if (!selected || selected->MapKind() != TacticalObject::kContact)
                return;
            value = selected->Serial();
        }
        nav->ForwardCommand(command, value);
    }
    int32_t MaxSpeedKnots() override
    {
        OwnShip* own = GetOwnShip();
        // Both the ship and its object record can be absent; 35 then stands in for the limit.
        return own && own->ObjectRec ? own->ObjectRec->maxSpeed : 35;
    }
    bool MetricUnits() override { return HostUnits() == 1; }
    const std::vector<OrderRegistration>* Records() override { return NamedRecords(); }
};

} // namespace

SpeechTarget& GameSpeechTarget()
{
    // Made on first use and kept to the end of the program, so the recogniser's callback can reach
    // it at any time.
    static ContainerSpeechTarget target;
    return target;
}

void StartGameSpeech()
{
    const CommandLineOptions& o = Shell().options;
    // A script or audio file on the command line starts the recogniser even when the configuration
    // has voice commands switched off.
    const bool fromOptions = !o.speechScript.empty() || !o.speechAudio.empty();
    if (!fromOptions && !g_config.AllowVoiceRec)
        return;
    SpeechServices services;
    services.grammarPath = platform::JoinPath(GetInstallFolders().root, "speech/commands.gram");
    services.scriptPath = o.speechScript;
    services.audioPath = o.speechAudio;
    // A headless run of fixed steps must hear the file at the same frame on any machine.
    services.stepped = o.fixedStep > 0;
    // The callbacks capture nothing, so they stay valid after this function has returned and
    // services has been moved away.
    services.simulationRunning = [] { return SimulationRunning() && GetGameContainer() != nullptr; };
    services.runRule = [](const platform::SpeechParse& parse) { RunSpeechRule(parse, GameSpeechTarget()); };
    services.reply = [](const char* text) {
        DebugPrint("Speech reply: %s\n", text);
        PostCrewReport(text, 0);
    };
    std::string why;
    if (!StartSpeechRecognition(Shell().mainWindow, std::move(services), &why)) {
        // Whoever asked for speech on the command line is told on the error stream; otherwise the
        // reason goes to the debug output alone.
        if (fromOptions)
            std::fprintf(stderr, "Velmora: voice commands are off: %s\n", why.c_str());
        DebugPrint("Speech recognition did not start: %s\n", why.c_str());
    }
}

void ApplyMissionSpeech()
{
    // Nothing to set when StartGameSpeech did not start the recogniser or failed.
    if (!IsSpeechRecognitionRunning())
        return;
    const CommandLineOptions& o = Shell().options;
    SetSpeechActive(true);
    SetSpeechAlwaysOn(!o.speechScript.empty() || !o.speechAudio.empty() || g_config.AlwaysOnVoiceRec);
}
