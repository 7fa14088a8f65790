// The program's mission services: load sequence steps, the mission start and each frame.
#include "Velmora/command/CombatLog.h"
#include "Velmora/command/MissionServices.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>

#include "Pravel/ComboBox.h"
#include "Pravel/ListBox.h"
#include "Pravel/Toolkit.h"
#include "Velmora/command/NavPlot.h"
#include "Velmora/command/NtdsMapView.h"
#include "Velmora/command/ControllerTable.h"
#include "Velmora/command/MapObjectList.h"
#include "Velmora/command/DLLHostWindow.h"
#include "Velmora/command/EntViewWindow.h"
#include "Velmora/command/GameContainer.h"
#include "Velmora/command/HostServices.h"
#include "Velmora/command/MessageLog.h"
#include "Velmora/command/MissionSoundWorld.h"
#include "Velmora/sound/SoundLibrary.h"
#include "Velmora/soundmanager/SoundEffects.h"
#include "Velmora/soundmanager/SoundManager.h"
#include "Velmora/command/NavWindow.h"
#include "Velmora/command/MissionWorldView.h"
#include "Velmora/command/NavChartFrame.h"
#include "Velmora/command/SensorRouter.h"
#include "Velmora/command/SpeechCommands.h"
#include "Velmora/command/StationRouter.h"
#include "Velmora/command/StationTexts.h"
#include "Velmora/command/WidgetFactory.h"
#include "Velmora/db/GameDatabase.h"
#include "Velmora/goals/GoalManager.h"
#include "Velmora/goals/MissionGoals.h"
#include "Velmora/shell/ConfigFile.h"
#include "Velmora/shell/DebugPrint.h"
#include "Velmora/shell/GameShell.h"
#include "Velmora/shell/InstallPaths.h"
#include "Velmora/shell/ScreenTable.h"
#include "Velmora/shell/SpeechRecognition.h"
#include "Velmora/simclient/ContactManager.h"
#include "Velmora/simclient/EngineLink.h"
#include "Velmora/simclient/EngineMessages.h"
#include "Velmora/simclient/EntityMirror.h"
#include "Velmora/simclient/GameScenario.h"
#include "Velmora/simclient/SessionRelay.h"
#include "Velmora/simclient/MissionRun.h"
#include "Velmora/simclient/OwnShip.h"
#include "Velmora/simclient/ReplayFile.h"
#include "Velmora/simclient/TacticalObject.h"
#include "Velmora/simclient/TimeManager.h"
#include "Velmora/world3d/WorldScene.h"
#include "Velmora/world3d/WorldView.h"
#include "platform/Paths.h"

namespace {

std::string InterfaceFolder()
{
    const InstallFolders& f = GetInstallFolders();
    return f.interface.empty() ? platform::JoinPath(f.root, "interface") : f.interface;
}

ControllerDefinition* CurrentDefinition()
{
    ControllerTable* table = GetControllerTable();
    return table ? table->current : nullptr;
}

// The mirror's platforms as simrun prints them: time, id, entity record number, side, x, y, z,
// heading, knots, name.
void PrintEntityLines(double t)
{
    for (auto& [id, e] : EntityTable()) {
        const MotionState s = e->StateAt(t);
        std::printf("%.1f %d %d %d %.1f %.1f %.1f %.1f %.1f \"%s\"\n", t, id, e->entity ? e->entity->recordNumber : -1, e->side, s.x, s.y,
                    s.z, s.heading, s.speed * 1.0936 * 0.0005 * 3600, e->GetPlatformName());
    }
    std::fflush(stdout);
}

// The task bar's read-outs as the player sees them: course, speed and depth, then the water
// under the keel.
void PrintTaskBarLine(double t)
{
    GameContainer* container = GetGameContainer();
    if (!container)
        return;
    auto value = [&](int32_t id) -> long long {
        const TaskBarReadOut* r = container->ReadOutOf(id);
        return r ? static_cast<long long>(r->GetValue()) : -1;
    };
    const StaticText* keel = container->UnderKeel();
    std::printf("taskbar %.1f %lld %lld %lld %s\n", t, value(7200), value(7300), value(7400), keel && *keel->GetText() ? keel->GetText() : "-");
    std::fflush(stdout);
}

// The 3D world's lines of the position report: the camera, then each 3D view of the last frame.
void PrintViewLines(double t)
{
    WorldView* view = GetWorldView();
    if (!view || !view->Scene())
        return;
    const Camera& c = *view->Scene()->GetCamera();
    std::printf("camera %.1f %.1f %.1f %.1f %.1f %.1f %.1f %d\n", t, c.x, c.y, c.z, c.heading, c.pitch, c.roll, c.mode);
    for (const DrawnView& v : LastFrameViews())
        std::printf("view %s %d %d %d %d\n", v.name.c_str(), v.x, v.y, v.w, v.h);
    std::fflush(stdout);
}

// "--sound-report": where the listener stands and faces (heading and pitch in degrees), then each
// positioned effect and ambience loop playing, with its volume.
void PrintSoundReport(double t)
{
    SoundManager* sound = GetSoundManager();
    if (!sound)
        return;
    const SoundCamera& pose = sound->ListenerPose();
    constexpr double kDegrees = 57.29577951307855;
    std::printf("listener %.1f %.1f %.1f %.1f %.1f %.1f\n", t, pose.x, pose.y, pose.z, pose.heading * kDegrees, pose.pitch * kDegrees);
    for (int32_t i = 0; i < kEffectChannels; ++i)
        if (PlayHandle* play = sound->EffectChannel(i); play && IsPlayHandlePlaying(play))
            std::printf("sound %.1f effect %d %s %d\n", t, i, sound->EffectChannelFile(i).c_str(), GetSoundVolume(play));
    for (int32_t i = 0; i < kAmbientSlots; ++i)
        if (PlayHandle* play = sound->AmbientChannel(i); play && IsPlayHandlePlaying(play))
            std::printf("sound %.1f ambient %d %s %d\n", t, i, sound->AmbientChannelFile(i).c_str(), GetSoundVolume(play));
    std::fflush(stdout);
}

// "--view entity": the entity viewer over the container's stations, following a platform.
void ShowStartView(const std::string& view, int32_t follow)
{
    if (follow > 0)
        FollowPlatformIn3D(follow);
    if (view != "entity")
        return;
    GameContainer* container = GetGameContainer();
    if (!GetScreen(kScreenEntView) && !CreateScreen(kScreenEntView, container))
        return;
    ShowScreen(kScreenEntView, false);
}

// The player's contact tracks after the platforms: designation, followed platform, and the
// stored solution (time 0 when none).
void PrintTrackLines(double t)
{
    ContactManager* contacts = GetContactManager();
    if (!contacts)
        return;
    for (const auto& c : contacts->Contacts()) {
        const ContactSolutionRecord s = c->Solution();
        const double time = c->HasSolution() ? s.time : 0.0;
        std::printf("track %.1f %c%02d %d %.1f %.1f %.1f %.1f %.1f %.1f %.1f\n", t, c->letter, c->number, c->entityId, time, s.bearing,
                    s.range, s.course, s.speed, s.x, s.y);
        // What the player's classification made of it, once there is one.
        if (c->classifiedEntity || c->confidence > 0)
            std::printf("classified %.1f %c%02d %d %d %d %d\n", t, c->letter, c->number,
                        c->classifiedEntity ? c->classifiedEntity->recordNumber : -1, c->classifiedObject ? c->classifiedObject->recordId : -1,
                        c->confidence, c->alliance);
    }
    std::fflush(stdout);
}

} // namespace

bool ParseTimedOrder(const std::string& text, TimedOrder& out)
{
    char* end = nullptr;
    const char* p = text.c_str();
    const double t = std::strtod(p, &end);
    if (end == p || *end != ',' || !(t >= 0) || t > 1e9)
        return false;
    p = end + 1;
    const long id = std::strtol(p, &end, 10);
    if (end == p || *end != ',' || id < 0 || id > 0x7FFFFFFF)
        return false;
    p = end + 1;
    const long value = std::strtol(p, &end, 10);
    if (end == p || *end != 0 || value < -0x7FFFFFFF || value > 0x7FFFFFFF)
        return false;
    out = TimedOrder{t, static_cast<int32_t>(id), static_cast<int32_t>(value)};
    return true;
}

namespace {

// "--select": the station's combo or list box picks an entry as a user's click does, and the
// station hears the box's command with the entry.
void PickStationEntry(StationWindow& station, int32_t id, int32_t index)
{
    const int32_t at = FindWidgetDefinition(id, station.Definitions(), station.DefinitionCount());
    BaseWindow* window = at >= 0 ? DefinedWindow(station.Definitions()[at]) : nullptr;
    if (auto* combo = dynamic_cast<ComboBox*>(window); combo && index >= 0 && index < combo->GetItemCount()) {
        combo->SelectItem(index);
    } else if (auto* list = dynamic_cast<listbox*>(window); list && index >= 0 && index < list->GetItemCount()) {
        list->SelectItem(index);
    } else {
        std::printf("select: station %d has no entry %d in %d\n", station.StationId(), index, id);
        std::fflush(stdout);
        return;
    }
    station.handleCommand(id, index);
}

} // namespace

bool ParseTimedPress(const std::string& text, TimedPress& out)
{
    // T,STATION,ID,VALUE is a timed order whose id is STATION,ID.
    const size_t first = text.find(',');
    const size_t second = first == std::string::npos ? first : text.find(',', first + 1);
    if (second == std::string::npos)
        return false;
    TimedOrder order;
    if (!ParseTimedOrder(text.substr(0, first) + text.substr(second), order))
        return false;
    char* end = nullptr;
    const std::string station = text.substr(first + 1, second - first - 1);
    const long number = std::strtol(station.c_str(), &end, 10);
    if (station.empty() || *end != 0 || number < 0 || number > 0x7FFFFFFF)
        return false;
    out = TimedPress{order.time, static_cast<int32_t>(number), order.id, order.value};
    return true;
}

bool ParseTimedSnapshot(const std::string& text, TimedSnapshot& out)
{
    const size_t comma = text.find(',');
    if (comma == std::string::npos)
        return false;
    const std::string time = text.substr(0, comma), name = text.substr(comma + 1);
    char* end = nullptr;
    const double t = std::strtod(time.c_str(), &end);
    if (time.empty() || *end != 0 || !(t >= 0) || t > 1e9 || name.empty() || !platform::IsBareName(name))
        return false;
    out = TimedSnapshot{t, name};
    return true;
}

std::string ReadoutLine(double time, int32_t station, int32_t element, const char* text)
{
    char head[64];
    std::snprintf(head, sizeof head, "readout %.1f %d %d ", time, station, element);
    std::string line = head;
    // One line each: the text ends at its first line break.
    const std::string shown = text ? text : "";
    line += shown.substr(0, shown.find_first_of("\r\n"));
    return line;
}

namespace {

void PrintReadout(const WidgetDefinition& definition, const char* text)
{
    const BaseWindow* window = DefinedWindow(definition);
    const auto* station = window ? dynamic_cast<const DLLHostWindow*>(window->GetParent()) : nullptr;
    if (!station || !SimulationRunning())
        return;
    std::printf("%s\n", ReadoutLine(GameClockTime(), station->StationId(), definition.id, text).c_str());
    std::fflush(stdout);
}

} // namespace

MissionServices::MissionServices() { InstallStationRouter(); }

MissionServices::~MissionServices() = default;

bool MissionServices::LoadGameDatabase()
{
    m_database = std::make_unique<GameDatabase>();
    // Scrambled tables: the configured key turns them back.
    if (g_config.DBKey[0] && !m_database->SetKey(g_config.DBKey))
        DebugPrint("The configured DBKey is not a key\n");
    m_database->SetErrorCallback(ShowDatabaseError);
    // The tables are in the "Database" folder of the root; the callback has shown why they did not load.
    const std::string& folder = GetInstallFolders().root;
    if (!m_database->Load(folder.c_str())) {
        std::fprintf(stderr, "Velmora: the game database of %s did not load\n", folder.c_str());
        return false;
    }
    return true;
}

bool MissionServices::ReadStationLists()
{
    LoadStationLists(GetInstallFolders().root, m_database.get());
    return true;
}

void MissionServices::CreateTimeManager()
{
    ::CreateTimeManager();
    // A headless run of fixed steps steps the engine with its frames.
    if (TimeManager* clock = GetTimeManager())
        clock->SetStepped(Shell().options.fixedStep);
}

void MissionServices::PauseGameClock(bool on)
{
    if (TimeManager* clock = GetTimeManager(); clock && !MultiplayerSession())
        clock->Pause(on, true);
}
void MissionServices::DestroyTimeManager() { ::DestroyTimeManager(); }
void MissionServices::FreeStationLists() { FreeControllerDefinitions(); }
void MissionServices::DestroyGameDatabase() { m_database.reset(); }

ChartOverlays ChartOverlaysOf(GameScenario& scenario)
{
    ChartOverlays o;
    if (std::unique_ptr<ScenarioMapLines> lines = scenario.TakeMapLines())
        for (const MapLine& l : lines->lines)
            o.lines.push_back({l.x1, l.y1, l.x2, l.y2});
    for (const auto& label : scenario.textLabels) {
        MapViewState::Text t;
        t.text = std::string(label->text.View());
        t.x = label->x;
        t.y = label->y;
        t.colour = static_cast<int32_t>(label->colour);
        o.texts.push_back(std::move(t));
    }
    return o;
}

bool MissionServices::SimLoad(int32_t choice, intptr_t argument)
{
    const CommandLineOptions& options = Shell().options;
    // The stations ask for the game's objects as they load, before the mission starts.
    SetStationActionLog(options.stationLog);
    if (choice == kFrontEndMission) {
        // The front end's selection loaded the mission and chose the player's platform.
        m_manager.reset(reinterpret_cast<ScenarioManager*>(argument));
        if (!m_manager || !m_manager->loaded || !m_database || !m_manager->GetEntityToControl()) {
            m_manager.reset();
            return false;
        }
    } else {
        // The mission is a bare name of the Scenario folder, nothing else.
        if (choice != kCommandLineMission || !m_database || options.mission.empty() || !platform::IsBareName(options.mission))
            return false;
        m_manager = std::make_unique<ScenarioManager>(options.seed > 0 ? options.seed : 1);
        m_manager->scenario->SetDatabase(m_database.get());
        m_manager->scenario->SetStationLookup(&StationListLookup());
        if (!m_manager->LoadScenario(options.mission.c_str())) {
            m_manager.reset();
            return false;
        }
        m_manager->SelectPlayerEntity(ChoosePlayerHull(*m_manager->scenario, options.hull));
    }
    // A campaign leaves out what its earlier missions destroyed.
    ApplyCampaignChecks(*m_manager, PlayerGameMode());
    // Before the mission's platforms: each registers on the tactical maps as it is made.
    CreateMapObjectList();
    SetMissionChartOverlays(ChartOverlaysOf(*m_manager->scenario));
    GetMapObjectList()->ownShip = []() -> TacticalObject* { return GetOwnShip() ? GetOwnShip()->Entity() : nullptr; };
    InstallMissionWorldView(m_manager->scenario.get());
    // Recording starts before the engine announces the mission's platforms.
    if (options.replay) {
        const GameScenario& s = *m_manager->scenario;
        const replay::Header header{s.latitude, s.longitude, s.month, s.gridName, s.terrainName};
        if (!replay::StartMissionReplay(GetInstallFolders().root, header, s.timeOfDay * 3600.0, false))
            DebugPrint("replay.dat cannot be created: the mission is not recorded\n");
    }
    // A session's client runs no engine: its platforms go to the host's.
    const SessionRelay* session = GetSessionRelay();
    const bool client = session && !session->IsHost();
    if (!::SimLoad(*m_manager, *m_database, session ? session->LocalSlot() : 0, !client)) {
        replay::EndMissionReplay(GameClockTime());
        m_manager.reset();
        DestroyMapObjectList();
        return false;
    }
    m_simLoaded = true;
    CacheOwnShip(GetOwnShip());
    RouterWorld router = GetRouterWorld();
    router.findMast = &FindOwnShipMast;
    // Ship control grounds and meets the ice, and the under-ice camera paints it, on this terrain.
    router.terrain = MirrorTerrain();
    SetRouterWorld(router);
    return true;
}

void MissionServices::UnloadMission()
{
    StopMissionSound();
    if (GameContainer* c = GetGameContainer())
        c->DestroyStationWindows();
    replay::EndMissionReplay(GameClockTime());
    if (m_simLoaded)
        ::SimUnload();
    DestroyMapObjectList();
    SetMissionChartOverlays({});
    ForgetHeldNavChartSection();
    m_simLoaded = false;
    CacheOwnShip(nullptr);
    RouterWorld router = GetRouterWorld();
    router.terrain = nullptr;
    SetRouterWorld(router);
    m_manager.reset();
}

bool MissionServices::PreparePlayerStations()
{
    ControllerTable* table = GetControllerTable();
    ScenarioEntity* player = m_manager ? m_manager->GetEntityToControl() : nullptr;
    if (!table || !player || !m_database)
        return false;
    const EntityRecord* entity = nullptr;
    if (m_database->FindEntityIndex(player->entityRecord, &entity) < 0 || !entity)
        return false;
    const ClassRecord* cls = m_database->GetClassRecord(entity->classLink);
    ControllerDefinition* definition = cls ? table->Find(cls->recordNumber) : nullptr;
    if (!definition)
        return false;
    table->current = definition;
    SetStationFolder(platform::JoinPath(InterfaceFolder(), definition->name));
    SeedStationRandom(static_cast<uint32_t>(m_manager->seed));
    return true;
}

BaseWindow* MissionServices::MakeMissionScreen(int32_t number, BaseWindow* parent, int32_t width, int32_t height)
{
    // The entity viewer stands above the task bar.
    if (number == kScreenEntView)
        return new EntViewWindow(parent, "EntViewWindow", 0, 0, width, height - TaskBarHeight(), number);
    if (number == kScreenNavigation)
        return new NavChartFrame(parent, "Nav", 0, 0, width, height, number);
    if (number != kScreenGameContainer)
        return nullptr;
    auto* container = new GameContainer(parent, "GameContainer", 0, 0, width, height, number, CurrentDefinition());
    if (!container->Built()) {
        delete container;
        return nullptr;
    }
    return container;
}

bool MissionServices::LoadMissionStations()
{
    GameContainer* container = GetGameContainer();
    ControllerDefinition* definition = CurrentDefinition();
    if (!container || !definition || !LoadStations(*definition, container, InterfaceFolder()))
        return false;
    container->BuildStationButtons(definition);
    container->RefreshStationButtons();
    return true;
}

void MissionServices::ShowFirstStation()
{
    if (GameContainer* container = GetGameContainer())
        if (container->SwitchToGroup(0))
            container->handleCommand(100, 0);
}

namespace {
bool g_startResumesSave = false;
} // namespace

void SetMissionStartResumesSave(bool resumes) { g_startResumesSave = resumes; }

void MissionServices::StartSim()
{
    SetContainerHotkeys(Shell().hotkeys);
    for (const std::string& text : Shell().options.orders) {
        TimedOrder order;
        if (ParseTimedOrder(text, order))
            orders.push_back(order);
        else
            std::fprintf(stderr, "Velmora: --order \"%s\" is not T,ID,VALUE\n", text.c_str());
    }
    std::stable_sort(orders.begin(), orders.end(), [](const TimedOrder& a, const TimedOrder& b) { return a.time < b.time; });
    for (const std::string& text : Shell().options.presses) {
        TimedPress press;
        if (ParseTimedPress(text, press))
            presses.push_back(press);
        else
            std::fprintf(stderr, "Velmora: --press \"%s\" is not T,STATION,ID,VALUE\n", text.c_str());
    }
    for (const std::string& text : Shell().options.selects) {
        TimedPress pick;
        if (ParseTimedPress(text, pick)) {
            pick.pick = true;
            presses.push_back(pick);
        } else {
            std::fprintf(stderr, "Velmora: --select \"%s\" is not T,STATION,ID,INDEX\n", text.c_str());
        }
    }
    SetStationActionLog(Shell().options.stationLog);
    SetNavPlotLog(Shell().options.plotLog);
    std::stable_sort(presses.begin(), presses.end(), [](const TimedPress& a, const TimedPress& b) { return a.time < b.time; });
    for (const std::string& text : Shell().options.snapshots) {
        TimedSnapshot snapshot;
        if (ParseTimedSnapshot(text, snapshot))
            snapshots.push_back(snapshot);
        else
            std::fprintf(stderr, "Velmora: --snapshot \"%s\" is not T,NAME\n", text.c_str());
    }
    std::stable_sort(snapshots.begin(), snapshots.end(), [](const TimedSnapshot& a, const TimedSnapshot& b) { return a.time < b.time; });
    SetWidgetTextListener(Shell().options.readouts ? &PrintReadout : nullptr);
    reportEvery = Shell().options.reportEvery;
    endMissionAt = Shell().options.endMissionAt;
    navReportEvery = Shell().options.navReportEvery;
    soundReportEvery = Shell().options.soundReportEvery;
    ::StartSim();
    if (m_manager && m_manager->scenario) {
        const ScenarioEntity* player = m_manager->GetEntityToControl();
        // Training, single mission or campaign, as the player chose it in the front end.
        const int32_t mode = PlayerGameMode();
        StartMissionGoals(*m_manager->scenario, m_database.get(), player ? player->hullId : 0, mode);
        SetUserActionReporter([](StationWindow*, int32_t code, const _Action* record) {
            ReportUserActionToGoalManager(GetGoalManager(), SimulationRunning(), GetSessionRelay(), code, record);
        });
        StartCombatHooks(Shell().options.combatLog);
        // A goal's message of type 1 goes to the container's crew log.
        if (GoalManager* goals = GetGoalManager()) {
            goals->Services().gameMode = [mode] { return mode; };
            goals->Services().addMessageLine = [](const char* text, uint32_t colour) {
                if (GameContainer* container = GetGameContainer())
                    if (MessageLog* log = container->Log(0))
                        log->AddLine(colour, text);
            };
        }
        if (reportEvery > 0)
            SetGoalFiredListener([](int32_t id, int32_t value, double time) {
                std::printf("goal %d fired %.1f %d\n", id, time, value);
                std::fflush(stdout);
            });
        if (!g_startResumesSave)
            RunMissionGoalChecks();
    }
    if (GameContainer* container = GetGameContainer())
        container->PrepareMissionStart();
    StartMissionSound();
    ShowStartView(Shell().options.view, Shell().options.follow);
    ApplyMissionSpeech();
}

void ReportUserActionToGoalManager(GoalManager* goals, bool running, const SessionRelay* session, int32_t code,
                                   const _Action* record)
{
    if (!goals || !running || (session && !session->IsHost()))
        return;
    _Action action{};
    if (record)
        action = *record;
    action.code = code;
    goals->OnUserAction(action);
}

void MissionServices::ResumeScheduleAt(double t)
{
    while (m_nextOrder < orders.size() && orders[m_nextOrder].time <= t)
        ++m_nextOrder;
    while (m_nextPress < presses.size() && presses[m_nextPress].time <= t)
        ++m_nextPress;
    while (m_nextSnapshot < snapshots.size() && snapshots[m_nextSnapshot].time <= t)
        ++m_nextSnapshot;
    if (endMissionAt > 0 && endMissionAt <= t)
        endMissionAt = 0;
    if (reportEvery > 0)
        m_nextReport = NextMultipleAbove(t, reportEvery);
    if (navReportEvery > 0)
        m_nextNavReport = NextMultipleAbove(t, navReportEvery);
    if (soundReportEvery > 0)
        m_nextSoundReport = NextMultipleAbove(t, soundReportEvery);
}

double NextMultipleAbove(double t, double every) { return (std::floor(t / every) + 1.0) * every; }

void MissionServices::RunOrders(double gameTime)
{
    GameContainer* container = GetGameContainer();
    // While the engine holds the clock to catch up, orders wait: the clock refuses a compression
    // then, and a headless run must not lose its orders to the machine's load.
    if (const TimeManager* tm = GetTimeManager(); tm && tm->IsPaused() && !IsPausedLocally())
        return;
    while (container && m_nextOrder < orders.size() && orders[m_nextOrder].time <= gameTime) {
        const TimedOrder& o = orders[m_nextOrder++];
        // The camera's hotkeys reach a shown 3D view first.
        if (SendViewCommand(o.id))
            continue;
        // The contact menu's classify item, for the contact of the serial given (0: the selected one).
        if (o.id == 8023) {
            if (NavWindow* nav = GetNavWindow())
                nav->ClassifyBySerial(static_cast<int32_t>(o.value));
            continue;
        }
        // The task bar's own commands (hotkeys, clock, compression) go through its handler.
        if (o.id >= 1000 && o.id < 1100)
            container->HandleTaskBarCommand(o.id);
        else
            container->handleCommand(o.id, o.value);
    }
}

void MissionServices::RunPresses(double gameTime)
{
    GameContainer* container = GetGameContainer();
    while (container && m_nextPress < presses.size() && presses[m_nextPress].time <= gameTime) {
        const TimedPress& p = presses[m_nextPress++];
        StationWindow* station = container->FindStationWindow(p.station, false);
        if (!station) {
            std::printf("press: no station %d\n", p.station);
            std::fflush(stdout);
            continue;
        }
        container->SwitchToStation(p.station);
        if (p.pick) {
            PickStationEntry(*station, p.id, p.value);
            continue;
        }
        // A pressed element sends its id and value as command 1, then the finished call.
        if (p.id != 0)
            station->handleCommand(p.id, p.value);
    }
}

void MissionServices::FrameDrawn()
{
    if (!SimulationRunning() || Shell().options.dumpDir.empty())
        return;
    const double t = GameClockTime();
    while (m_nextSnapshot < snapshots.size() && snapshots[m_nextSnapshot].time <= t)
        DumpScreen(snapshots[m_nextSnapshot++].name + ".bmp");
}

bool MissionServices::FrameWanted(int64_t stepMs)
{
    if (!SimulationRunning())
        return false;
    const double t = GameClockTime();
    if (!Shell().options.dumpDir.empty() && m_nextSnapshot < snapshots.size() && snapshots[m_nextSnapshot].time <= t)
        return true;
    // A report reads the chart and the 3D views as the frame before it drew them.
    const TimeManager* clock = GetTimeManager();
    const double next = t + (clock ? static_cast<double>(stepMs) * clock->TimeCompression() * 0.001 : 0.0) + 1e-6;
    if (navReportEvery > 0 && next >= m_nextNavReport)
        return true;
    if (reportEvery > 0 && next >= m_nextReport)
        return true;
    // Stations see orders and presses around their draws: the frames before and after one are
    // drawn as every frame would be.
    const bool orderDue = m_nextOrder < orders.size() && orders[m_nextOrder].time <= next;
    const bool pressDue = m_nextPress < presses.size() && presses[m_nextPress].time <= next;
    return orderDue || pressDue || m_actedThisFrame;
}

double MissionServices::MissionTime() { return SimulationRunning() ? GameClockTime() : 0.0; }

void MissionServices::MissionFrame()
{
    m_actedThisFrame = false;
    if (!SimulationRunning())
        return;
    // The stations' timers run on the frames' clock, the crews' work on game time: a paused frame
    // of a stepped run moves neither, so an escape-menu visit changes nothing of the run.
    if (const TimeManager* clock = GetTimeManager(); clock && clock->Stepped() && clock->IsPaused())
        HoldStationTimers(static_cast<uint32_t>(clock->SteppedMs()));
    UpdateSimulationFrame();
    MissionWorldFrame();
    const double t = GameClockTime();
    const size_t ordersBefore = m_nextOrder, pressesBefore = m_nextPress;
    RunOrders(t);
    RunPresses(t);
    m_actedThisFrame = m_nextOrder != ordersBefore || m_nextPress != pressesBefore;
    SpeechFrame(static_cast<int64_t>(t * 1000.0));
    MissionSoundFrame();
    if (reportEvery > 0)
        while (t >= m_nextReport) {
            PrintEntityLines(m_nextReport);
            PrintTaskBarLine(m_nextReport);
            PrintViewLines(m_nextReport);
            PrintTrackLines(m_nextReport);
            // The engine's debug log compares its platform with the own ship's report.
            if (OwnShip* own = GetOwnShip())
                own->SendMotionDebug(m_nextReport);
            m_nextReport += reportEvery;
        }
    if (navReportEvery > 0)
        while (t >= m_nextNavReport) {
            PrintNavReport(m_nextNavReport);
            m_nextNavReport += navReportEvery;
        }
    if (soundReportEvery > 0)
        while (t >= m_nextSoundReport) {
            PrintSoundReport(m_nextSoundReport);
            m_nextSoundReport += soundReportEvery;
        }
    if (GameContainer* container = GetGameContainer())
        container->UpdateClock();
    // "--end-mission T": the end command's work after its OK, without the box.
    if (endMissionAt > 0 && t >= endMissionAt) {
        endMissionAt = 0;
        if (GameContainer* container = GetGameContainer())
            container->EndMissionConfirmed();
        else
            UnloadMission();
    }
}

void MissionServices::StartSpeech() { StartGameSpeech(); }
void MissionServices::StopSpeech() { StopSpeechRecognition(); }

void MissionServices::ReleaseEngine()
{
    if (GameContainer* container = GetGameContainer())
        container->EndMission(true);
    UnloadMission();
}
