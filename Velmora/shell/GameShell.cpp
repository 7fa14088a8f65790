// Start-up, the load sequence, the frame and shutdown of the game program.
#include "Velmora/shell/GameShell.h"

#include <chrono>
#include <ctime>
#include <thread>

#include <cstdio>
#include <cstring>
#include <memory>

#include "Pravel/BaseWindow.h"
#include "Pravel/ErrorBox.h"
#include "Pravel/Font.h"
#include "Pravel/FramedDialog.h"
#include "Pravel/Scheduler.h"
#include "Pravel/ToolTip.h"
#include "Pravel/Toolkit.h"
#include "Velmora/graphics/GxDisplayStart.h"
#include "Velmora/graphics/GxIndexArchiveReader.h"
#include "Velmora/graphics/GxLayer3D3D.h"
#include "Velmora/graphics/GxShell.h"
#include "Velmora/shell/ConfigFile.h"
#include "Velmora/shell/DebugPrint.h"
#include "Velmora/shell/HotkeyTable.h"
#include "Velmora/shell/InstallPaths.h"
#include "Velmora/shell/IntroMovieScreen.h"
#include "Velmora/shell/LauncherHandshake.h"
#include "Velmora/shell/LogoScreen.h"
#include "Velmora/shell/MainMenuScreen.h"
#include "Velmora/shell/MainWindow.h"
#include "Velmora/shell/ProgressScreen.h"
#include "Velmora/shell/ScreenTable.h"
#include "Velmora/shell/Screenshot.h"
#include "Velmora/shell/TextLookup.h"
#include "Velmora/sound/SoundLibrary.h"
#include "platform/Clock.h"
#include "platform/DebugSink.h"
#include "platform/InstanceLock.h"
#include "platform/Paths.h"
#include "platform/SettingsStore.h"
#include "platform/Text.h"
#include "platform/gl/D3D8.h"
#include "platform/window/AppWindow.h"
#include "platform/window/InputScript.h"

using namespace platform;

namespace {

constexpr DisplayModeSize kModes[] = {{640, 480}, {800, 600}, {1024, 768}, {1280, 1024}, {1600, 1200}};
constexpr uint32_t kFramePeriod = 5000;
constexpr int64_t kFrameLimitMs = 33;

ShellState g_shell;
bool g_shutDown = false;
std::unique_ptr<GxIndexArchiveReader> g_archives;

// Failures of the start-up say what is missing on standard error and end with status 1.
int Fail(const std::string& why)
{
    std::fprintf(stderr, "Velmora: %s\n", why.c_str());
    std::fflush(stderr);
    return 1;
}

std::string Text(int32_t id)
{
    const char* t = GetText(id);
    return t ? t : "";
}

std::string BuiltIn(int number)
{
    const char* t = GetBuiltInMessage(number);
    return t ? t : "";
}

// The bitmap utilities' error box through the text lookup and the game's message box.
class ShellMessages : public GxMessageServices {
public:
    std::string LookupText(int32_t textId) override { return Text(textId); }
    int32_t ShowMessageBox(const std::string& text, const std::string& caption) override
    {
        return ::ShowMessageBox(text, caption, MB_OK);
    }
};
ShellMessages g_messages;

BaseWindow* MakeScreen(int32_t number, BaseWindow* parent, int32_t width, int32_t height)
{
    switch (number) {
    case kScreenLogo: return new LogoScreen(parent, width, height, LogoVersionValue(kVersionMajor, kVersionMinor));
    case kScreenIntroMovie: return new IntroMovieScreen(parent, width, height);
    case kScreenMainMenu: return new MainMenuScreen(parent, width, height);
    case kScreenProgress: return new ProgressScreen(parent, width, height);
    default: return g_shell.services ? g_shell.services->MakeMissionScreen(number, parent, width, height) : nullptr;
    }
}

} // namespace

namespace {

// The frame last drawn, taken before its flip: the flip leaves an older frame in the back buffer,
// so last.bmp cannot be read from the screen at shutdown.
DibPicture g_lastFrame;

void WriteDump(const std::string& file, const DibPicture& picture)
{
    ShellState& s = g_shell;
    const std::string path = JoinPath(s.options.dumpDir, file);
    if (s.layer && WriteScreenshotPicture(picture, s.layer->PixelMode(), path))
        std::printf("screenshot %s frame %lld\n", path.c_str(), static_cast<long long>(s.framesRun));
    else
        std::fprintf(stderr, "Velmora: could not write %s\n", path.c_str());
    std::fflush(stdout);
}

DibPicture CaptureWholeScreen()
{
    ShellState& s = g_shell;
    return s.layer ? CaptureScreen(*s.layer, s.layer->ScreenWidth(), s.layer->ScreenHeight()) : DibPicture{};
}

} // namespace

void DumpScreen(const std::string& file) { WriteDump(file, CaptureWholeScreen()); }

void DumpLastFrame(const std::string& file)
{
    if (g_lastFrame.width > 0)
        WriteDump(file, g_lastFrame);
}

namespace {

void FrameTimer(IdleTask*, uintptr_t)
{
    ShellState& s = g_shell;
    if (s.options.frameLimit) {
        if (FrameLimitAllows(Milliseconds()))
            RunFrame();
        return;
    }
    RunFrame();
    SleepMilliseconds(0);
}

intptr_t RedrawHook()
{
    RenderFrame();
    return 0;
}

void RedrawForCursor(uintptr_t) { RenderFrame(); }

int32_t ShowLogo(TimerEvent*, uint32_t, int32_t, uintptr_t, uint64_t)
{
    g_shell.uiUp = true;
    if (g_shell.top)
        g_shell.top->Show();
    ShowScreen(kScreenLogo, true);
    return 0;
}

int32_t LoadSequence(TimerEvent*, uint32_t, int32_t, uintptr_t, uint64_t)
{
    ShellState& s = g_shell;
    ShellServices& services = *s.services;
    if (s.layer)
        s.layer->SetCursor("hourglass.bmp", false);
    bool ok = services.LoadGameDatabase();
    if (ok && !services.CreateTerrainManager()) {
        ShowMessageBox(Text(1), BuiltIn(10), MB_OK);
        Fail("the world elevation database world/VeltDEM.dem did not open");
        ok = false;
    }
    if (ok && !services.ReadStationLists()) {
        ShowMessageBox(Text(1393), BuiltIn(10), MB_OK);
        ok = false;
    }
    if (ok && !services.InitCom()) {
        ShowMessageBox(Text(1394), BuiltIn(10), MB_OK);
        ok = false;
    }
    if (ok) {
        services.CreateTimeManager();
        services.InitMultiplayer();
        if (s.options.launcherStarted)
            StartLauncherHandshake();
        services.CreateSoundManager();
        services.Install3DAllocators();
        services.CreatePlayerLog();
        services.StartSpeech();
        s.loadingFinished = true;
        if (!s.options.load.empty()) {
            // Development start: a saved game resumed past the front end (its own mission, so
            // "--load" wins over "--mission").
            if (!services.StartSavedGame(s.options.load)) {
                s.exitStatus = 1;
                DestroyMainWindow();
            }
        } else if (!s.options.mission.empty()) {
            // Development start: past the front end straight into the mission, its load under the
            // progress screen as the menus show it.
            ShowScreen(kScreenProgress, true);
            RunFrameHook();
            if (!StartMission(kCommandLineMission, 0)) {
                std::fprintf(stderr, "Velmora: the mission \"%s\" did not start\n", s.options.mission.c_str());
                s.exitStatus = 1;
                DestroyMainWindow();
            }
        } else if (s.options.screen == kScreenMissionEditor) {
            // Development start: the mission editor in place of the logo, as its button shows it.
            ShowScreen(kScreenMissionEditor, true);
        } else if (!s.options.loadout.empty()) {
            // Development start: the weapon loadout screen of that submarine folder.
            ShowScreen(20, true);
        } else if (auto* logo = dynamic_cast<LogoScreen*>(GetScreen(kScreenLogo))) {
            logo->loadingFinished = true;
            // A game started for multiplayer moves on a second after loading, not at the splash's
            // own time-out.
            if (LogoNextScreen() == kScreenMultiplayer)
                logo->StartTimeout(LogoScreen::kMultiplayerTimeout);
        }
    } else {
        s.exitStatus = 1;
        DestroyMainWindow();
    }
    if (s.layer)
        s.layer->SetCursor("arrow.bmp", false);
    return 0;
}

void PreExit() { RunShutdown(); }

} // namespace

ShellState& Shell() { return g_shell; }

void ShellServices::ReleaseCursorClip() { ClipCursorToWindow(false); }

void ShellServices::FreeFonts()
{
    SetFonts3D(nullptr, nullptr);
    for (Font** font : {&g_shell.plainFont, &g_shell.boldFont, &g_shell.smallFont, &g_shell.font3D, &g_shell.smallFont3D}) {
        delete *font;
        *font = nullptr;
    }
    SetDefaultFont(nullptr);
}

void Load3DFonts()
{
    // The faces of the 3D views' text: white, their colour given at each draw.
    ShellState& s = Shell();
    if (!g_archives || s.font3D)
        return;
    const std::string& graphics = GetInstallFolders().graphics;
    g_archives->PushArchive();
    g_archives->SelectArchive("shared");
    s.font3D = new Font(JoinPath(graphics, "font3D.bmp").c_str(), 1, Font::OnFailure::Report);
    s.smallFont3D = new Font(JoinPath(graphics, "font3Dsm.bmp").c_str(), 1, Font::OnFailure::Report);
    g_archives->PopArchive();
    for (Font* font : {s.font3D, s.smallFont3D}) {
        font->SetColor(0xFFFFFF);
        font->PrepareTexture();
    }
    SetFonts3D(s.font3D, s.smallFont3D);
}

void Free3DFonts()
{
    SetFonts3D(nullptr, nullptr);
    for (Font** font : {&g_shell.font3D, &g_shell.smallFont3D}) {
        delete *font;
        *font = nullptr;
    }
}

void ShellServices::ShutdownToolkit() { ShutdownWidgetLibrary(); }
void ShellServices::ScreenSaverOn() { ::ScreenSaverOn(); }

void ShowDatabaseError(int32_t code, int32_t, const char* text, int32_t number, const char*, int32_t)
{
    std::fprintf(stderr, "Velmora: game database error %d (%s, record %d)\n", code, PrintableName(text ? text : "").c_str(), number);
    char message[512];
    if (!FormatText(message, sizeof message, 1392, "d", code))
        std::snprintf(message, sizeof message, "The game database could not be loaded (error %d).", code);
    ShowMessageBox(message, Text(270), MB_OK);
}

void SeedRandomGenerator(uint32_t seconds)
{
    platform::Rand15& random = g_shell.random;
    random.Seed(seconds);
    for (uint32_t i = 0; i < seconds % 10; ++i)
        random.Next();
}
void ShellServices::FreeTextLibrary() { ::FreeTextLibrary(); }

void ShellServices::DestroyHotkeys()
{
    delete g_shell.hotkeys;
    g_shell.hotkeys = nullptr;
}

void ShellServices::ShutdownLayer()
{
    if (!g_shell.layer)
        return;
    g_shell.layer->Shutdown();
    delete g_shell.layer;
    g_shell.layer = nullptr;
}

bool FrameLimitAllows(int64_t now)
{
    if (now - g_shell.frameStamp < kFrameLimitMs)
        return false;
    g_shell.frameStamp = now;
    return true;
}

AdapterWorkarounds WorkaroundsFor(const std::string& description, bool wantManualClear, bool atiFixed)
{
    auto has = [&](const char* word) { return description.find(word) != std::string::npos; };
    AdapterWorkarounds w;
    w.voodoo = has("Voodoo2") || has("Voodoo3");
    w.clearWithQuad = has("GeForce3") && wantManualClear;
    w.radeon = !atiFixed && (has("RADEON") || has("Radeon") || has("radeon"));
    return w;
}

bool StartMission(int32_t choice, intptr_t argument)
{
    ShellState& s = g_shell;
    ShellServices null;
    ShellServices& services = s.services ? *s.services : null;
    services.StopMusic();
    services.CreateMissionRandom();
    services.SetMissionStarting(true);
    bool started = false;
    if (services.SimLoad(choice, argument)) {
        int32_t failure = 0;
        if (!services.PreparePlayerStations()) {
            failure = 1396;
        } else {
            DestroyScreen(kScreenGameContainer);
            if (!CreateScreen(kScreenGameContainer, nullptr)) {
                failure = 1395;
            } else {
                // The terrain's small steps took the bar to about 72 percent; the steps from here
                // are whole ones, each with a turn of the main loop.
                SetProgressStep(1);
                SetProgress(72);
                ProgressStep();
                // A step per station entry as it loads, then one for the station buttons and one
                // for the chart's part (its screen is made when first shown).
                if (!services.LoadMissionStations()) {
                    failure = 1395;
                } else {
                    ProgressStep();
                    ProgressStep();
                }
            }
        }
        if (failure == 0) {
            DestroyMissionScreens();
            FinishProgress();
            DestroyScreen(kScreenProgress);
            ShowScreen(kScreenGameContainer, false);
            services.ShowFirstStation();
            services.StartSim();
            started = true;
        } else {
            services.UnloadMission();
            ShowMessageBox(Text(failure), Text(359), MB_OK);
        }
    }
    if (!started) {
        ShowScreen(services.MultiplayerSession() ? kScreenMultiplayer : kScreenMissionSelect, true);
        DestroyScreen(kScreenProgress);
    }
    services.SetMissionStarting(false);
    services.PlayFrontEndMusic();
    return started;
}

DisplayModeSize DisplayModeOf(int32_t modeId) { return modeId >= 0 && modeId < 5 ? kModes[modeId] : kModes[1]; }

void DestroyMainWindow()
{
    ShellState& s = g_shell;
    s.ignoreActivation = true;
    AppWindow* window = s.mainWindow;
    if (!window || s.windowDestroyed)
        return;
    s.windowDestroyed = true;
    // The procedure's destroy handling deletes the window tree and posts the quit message.
    SendWindowMessage(window, WM_DESTROY, 0, 0);
    SetWindowProcedure(window, DefaultWindowProcedure);
}

namespace {

// Draws the window tree into the back buffer; false when nothing is drawn.
bool DrawFrame()
{
    ShellState& s = g_shell;
    if (s.minimized || !s.layer || !s.top)
        return false;
    s.layer->LockScreen();
    s.top->Draw(0);
    s.layer->UnlockScreen();
    return true;
}

// Shows the frame drawn. Whatever reads it for a screenshot reads before this: the flip leaves an
// older frame in the back buffer.
void FlipFrame()
{
    ShellState& s = g_shell;
    if (!s.options.dumpDir.empty())
        g_lastFrame = CaptureWholeScreen();
    if (s.screenshotAsked >= 0) {
        const DisplayModeSize mode = DisplayModeOf(s.modeId);
        WriteScreenshot(*s.layer, s.layer->PixelMode(), mode.width, mode.height, NextScreenshotName("", s.screenshotAsked));
        s.screenshotAsked = -1;
    }
    s.layer->Flip();
}

} // namespace

void RenderFrame()
{
    if (DrawFrame())
        FlipFrame();
}

namespace {

// A run that another process talks to by the wall clock: a session's peers, the multiplayer
// screen's queries, a launcher's handshake.
bool TalksToAnotherProcess()
{
    ShellState& s = g_shell;
    return s.options.launcherStarted || s.options.multiplayerRequest != 0 || CurrentScreen() == kScreenMultiplayer ||
           (s.services && s.services->MultiplayerSession());
}

// Such a run's stepped clock never runs ahead of the wall clock: frames that are not drawn take
// next to no time, and would spend the time-outs of a session or a handshake before the other
// process has said a word. A run that falls behind (slow frames) does not catch up in a burst.
void PaceToWallClock()
{
    static const SystemClock wall;
    ShellState& s = g_shell;
    if (s.options.drawAll || !TalksToAnotherProcess()) {
        s.paced = false;
        return;
    }
    const int64_t now = wall.NowMilliseconds(), stepped = s.fixedClock->NowMilliseconds();
    if (!s.paced) {
        s.paced = true;
        s.paceWall = now;
        s.paceStepped = stepped;
        return;
    }
    const int64_t ahead = (stepped - s.paceStepped) - (now - s.paceWall);
    if (ahead > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min<int64_t>(ahead, s.options.fixedStep)));
    } else if (ahead < -s.options.fixedStep) {
        s.paceWall = now;
        s.paceStepped = stepped;
    }
}

// Headless time: the manual clock and, on the virtual sound device, the sound mixed for the frame.
void AdvanceFixedClock()
{
    ShellState& s = g_shell;
    s.fixedClock->Advance(s.options.fixedStep);
    AdvanceSoundClock(static_cast<uint32_t>(s.options.fixedStep));
    PaceToWallClock();
}

void EndCountedRun()
{
    ShellState& s = g_shell;
    if (s.services && s.fixedClock)
        s.endTime = s.services->MissionTime();
    DestroyMainWindow();
}

} // namespace

void AskForFrame() { g_shell.frameAsked = true; }

bool FrameNeedsDrawing(bool lastFrame)
{
    ShellState& s = g_shell;
    // The opening movie's player hands over each picture only once it is drawn.
    if (!s.fixedClock || s.options.drawAll || lastFrame || s.screenshotAsked >= 0 || s.frameAsked || CurrentScreen() == kScreenIntroMovie)
        return true;
    if (CurrentScreen() != s.drawnScreen)
        return true;
    // Scripted input lands on what the last drawn frame laid out.
    int64_t next = 0;
    if (NextScriptedEventTime(next) && next <= Milliseconds() + s.options.fixedStep)
        return true;
    return s.services && s.services->FrameWanted(s.options.fixedStep);
}

void RunFrame()
{
    ShellState& s = g_shell;
    // A counted run ends once. A modal dialog that the mission's frame opens runs the next frames
    // in its own loop; when the run ends in there, the frame that opened it has nothing left to
    // draw, and its frame would replace the last one written with the dialog already closed.
    const auto ended = [&s] { return s.options.frames > 0 && s.framesRun >= s.options.frames; };
    if (ended())
        return;
    KICKAPP_poll();
    if (s.services) {
        s.services->PumpMultiplayer();
        s.services->MissionFrame();
        if (ended())
            return;
    }
    ++s.framesRun;
    const bool last = s.options.frames > 0 && s.framesRun >= s.options.frames;
    if (s.minimized) {
        // Nothing is drawn, but time goes on: a headless run reaches the input that restores it.
        if (s.fixedClock)
            AdvanceFixedClock();
        else
            SleepMilliseconds(10);
        if (last)
            EndCountedRun();
        return;
    }
    if (FrameNeedsDrawing(last) && DrawFrame()) {
        s.frameAsked = false;
        ++s.framesDrawn;
        s.drawnScreen = CurrentScreen();
        if (s.services)
            s.services->FrameDrawn();
        if (!s.options.dumpDir.empty()) {
            const int32_t current = CurrentScreen();
            if (current >= 0 && current < kScreenCount && !s.screenShot[static_cast<size_t>(current)]) {
                s.screenShot[static_cast<size_t>(current)] = true;
                char name[32];
                std::snprintf(name, sizeof name, "screen%02d.bmp", current);
                DumpScreen(name);
            }
        }
        FlipFrame();
    }
    if (s.fixedClock)
        AdvanceFixedClock();
    if (last)
        EndCountedRun();
}

void RunShutdown()
{
    if (g_shutDown)
        return;
    g_shutDown = true;
    ShellState& s = g_shell;
    s.uiUp = false;
    if (!s.options.dumpDir.empty() && s.framesDrawn > 0)
        DumpLastFrame();
    ShellServices null;
    ShellServices& services = s.services ? *s.services : null;
    services.ReleaseEngine();
    services.StopSpeech();
    services.DestroyPlayerLog();
    services.ShutdownMultiplayer();
    KICKAPP_stop();
    if (s.options.clipCursor)
        services.ReleaseCursorClip();
    services.DestroyTimeManager();
    services.FreeArchiveCache();
    services.FreeFonts();
    services.ShutdownToolkit();
    services.DestroyMissionRandom();
    services.DestroyScenarioManager();
    services.FreeStationLists();
    services.DestroyGameDatabase();
    services.DestroyTerrainManager();
    services.DestroySoundManager();
    services.FreeTextLibrary();
    services.UninitCom();
    services.ScreenSaverOn();
    services.DestroyHotkeys();
    services.FreeModelCache();
    services.ShutdownLayer();
}

int GameMain(int argc, char** argv, ShellServices& services)
{
    const int64_t programStart = Milliseconds();
    ShellState& s = g_shell;
    s = ShellState{};
    s.services = &services;
    g_shutDown = false;
    g_lastFrame = DibPicture{};
    s.screenShot.assign(kScreenCount, false);

    // The usage box holds the game's own options; the terminal gets every option first, also
    // where no install is set up yet.
    const std::string commandLine = CommandLineText(argc, const_cast<const char* const*>(argv));
    const bool usage = AsksForUsage(commandLine);
    if (usage) {
        std::fputs(OptionsHelpText().c_str(), stdout);
        std::fflush(stdout);
    }
    if (!ReadInstallPaths()) {
        // A store that would not load is empty: say why rather than that nothing is installed.
        const std::string unread = platform::GlobalSettings().LoadError();
        if (usage)
            return 0;
        return Fail(!unread.empty() ? "the settings store could not be read: " + unread
                                    : "no install settings: the settings store has no product key (run build/bin/installsettings on "
                                      "the install, or set VELMORA_SETTINGS)");
    }
    // One copy per install: the lock lives as long as the program.
    static InstanceLock instance;
    if (!instance.Acquire(JoinPath(GetInstallFolders().root, "Velmora.lock"))) {
        ShowMessageBox("Halvorine is already running on this install.", BuiltIn(10), MB_OK);
        return Fail("another copy of the game runs on the install " + GetInstallFolders().root);
    }
    SetLanguageFromInstall();
    ApplyLanguageOption(argc, argv);

    SeedRandomGenerator(static_cast<uint32_t>(std::time(nullptr)));
    ResetCommandLineOptions(s.options);
    LoadConfigFile();
    if (!ParseCommandLine(
            commandLine, s.options, [](const char* text, const char* caption) { ShowMessageBox(text, caption, MB_OK); },
            [&services](CommandLineOptions& o) { services.CheckOptionValues(o); }))
        return 0;
    // A value the command line cannot take ends the run before anything is shown or written.
    if (!s.options.refused.empty()) {
        for (const std::string& why : s.options.refused)
            std::fprintf(stderr, "Velmora: %s\n", why.c_str());
        return 2;
    }
    // The traces of every module (renderer, sound, stations, engine) reach standard error only
    // with debugoutput; the errors a player must know of are written there directly.
    SetDebugOutputGate(s.options.debugOutput);
    // Only the mission editor stands without the screens before it.
    if (s.options.screen >= 0 && s.options.screen != kScreenMissionEditor) {
        std::fprintf(stderr, "screen: %d cannot start alone\n", s.options.screen);
        return 1;
    }
    // A headless run is the same on every start: without -seed it takes seed 1, not the time.
    if (s.options.seed <= 0 && s.options.fixedStep > 0)
        s.options.seed = 1;
    if (s.options.seed > 0)
        SeedRandomGenerator(static_cast<uint32_t>(s.options.seed));

    const InstallFolders& folders = GetInstallFolders();
    char letter = GetLanguageLetter();
    if (letter >= 'a' && letter <= 'z')
        letter = static_cast<char>(letter - 32);
    const std::string library = JoinPath(folders.root, std::string("Lexmoor") + letter + ".dll");
    if (!LoadTextLibrary(library.c_str())) {
        ShowMessageBox(BuiltIn(0), BuiltIn(10), MB_OK);
        return Fail("the text library " + library.substr(0, library.size() - 4) + ".cat could not be loaded");
    }

    // Headless runs: a manual clock that the frame advances.
    std::unique_ptr<ManualClock> manual;
    if (s.options.fixedStep > 0) {
        manual = std::make_unique<ManualClock>(0);
        SetCurrentClock(manual.get());
        s.fixedClock = manual.get();
    }
    struct ClockReset {
        ~ClockReset() { SetCurrentClock(nullptr); }
    } clockReset;
    s.frameStamp = Milliseconds();
    if (!s.options.dumpDir.empty() && !MakeFolders(s.options.dumpDir))
        return Fail("cannot make the screenshot folder " + s.options.dumpDir);
    if (!s.options.eventsFile.empty()) {
        std::string why;
        // Script times count from the start of the program, on either clock.
        if (!LoadInputScript(s.options.eventsFile, &why, manual ? 0 : programStart))
            return Fail(why);
    }

    // The data check: the world elevation file must open.
    const std::string world = JoinPath(folders.disc, "world/VeltDEM.dem");
    for (;;) {
        if (std::FILE* f = OpenFile(world, "rb")) {
            std::fclose(f);
            break;
        }
        if (ShowMessageBox(Text(1400), Text(1258), MB_RETRYCANCEL) != IDRETRY) {
            FreeTextLibrary();
            return Fail("the world elevation file " + world + " was not found");
        }
    }

    // Subsystems: toolkit error texts, the bitmap errors, the key bindings.
    for (int32_t code = 1; code <= 7; ++code)
        SetErrorText(code, GetText(272 + code));
    SetErrorText(100, GetText(272));
    InstallDibErrorHandling(&g_messages);
    s.hotkeys = new HotkeyTable(GetLanguageIndex() == 3);
    const char* const strings[4] = {g_config.SpecialKeys, g_config.GeneralKeys, g_config.MapKeys, g_config.Keys3D};
    s.hotkeys->LoadFromConfig(strings);

    ClearScreenTable();
    SetScreenFactory(MakeScreen);
    s.modeId = s.options.mode != -1 ? s.options.mode : g_config.ModeID;
    if (s.modeId < 0 || s.modeId > 4)
        s.modeId = 1;
    DisplayModeSize mode = DisplayModeOf(s.modeId);

    // Options that change the configuration for this run only.
    if (s.options.no3D)
        OverrideConfigForRun("Disable3D", "TRUE");
    SetToolTipsEnabled(g_config.EnableTips ? 1 : 0);
    ScreenSaverOff();

    gl::SetWindowContextAttributes();
    s.mainWindow = CreateAppWindow("Halvorine", mode.width, mode.height, !s.options.fullScreen, MainWindowProc);
    if (!s.mainWindow) {
        RunShutdown();
        return Fail("the main window could not be made");
    }
    // Only a window the system activates as it shows has an activation to ignore.
    if (!CurrentWindowBackend().ActivatedWhenShown())
        s.ignoreActivation = false;
    SetDefaultCursorName("arrow.bmp");
    SetCommandMessage(RegisterWindowMessage("WM_COMMAND_FOR_BW"));

    g_archives = std::make_unique<GxIndexArchiveReader>();
    GxServices gx(g_archives.get());
    gx.reportError = ShowDibError;
    gx.graphicsFolder = folders.graphics;
    g_archives->SetArchiveDirectory(folders.graphics.c_str());
    g_archives->SelectArchive("cursor");

    s.layer = new GxLayer3D3D(!s.options.fullScreen);
    GxLayer3D3D* layer = s.layer;
    layer->cursorChanged = RedrawForCursor;
    const DisplayChoice configured{s.options.adapter != -1 ? s.options.adapter : g_config.AdapterID,
                                   s.options.device != -1 ? s.options.device : g_config.DeviceID, s.modeId};
    const bool opened = OpenDisplay(*layer, s.mainWindow, s.options.archives, configured, gx, [&](const DisplayChoice& fallback) {
        s.modeId = 1;
        g_config.AdapterID = fallback.adapter;
        g_config.DeviceID = fallback.device;
        g_config.ModeID = fallback.mode;
        WriteConfigFile();
    });
    if (!opened) {
        ShowMessageBox(Text(269), Text(270), MB_OK);
        const std::string why = std::string("the display did not open: ") + layer->LastError();
        RunShutdown();
        DestroyAppWindow(s.mainWindow);
        return Fail(why);
    }
    mode = DisplayModeOf(s.modeId);
    s.passCount = layer->Passes();
    s.hardwareDevice = layer->HardwareDevice();
    s.bumpCapable = layer->BumpCapable();
    // The adapter the configuration names, also when the command line chose another.
    if (const auto* adapter = layer->Renderer()->Adapter(g_config.AdapterID)) {
        const AdapterWorkarounds w = WorkaroundsFor(adapter->identifier.description, s.options.wantManualClear, s.options.atiFixed);
        s.voodoo = w.voodoo;
        s.radeon = w.radeon;
        if (w.clearWithQuad)
            layer->SetClearWithQuad(true);
        if (w.radeon)
            OverrideConfigForRun("TerrainAnimWater", "0");
    }
    s.layer->ClearScreen(nullptr);
    if (g_config.DisableSoundSupport)
        for (const char* key : {"DisableSounds", "DisableMusic", "DisableVoice", "DisableAmbient", "DisableRoomBG", "Disable3DSound"})
            OverrideConfigForRun(key, "TRUE");

    // The toolkit gets the layer before fonts and windows are made, which draw through it.
    const bool toolkit = InitWidgetLibrary(nullptr, nullptr, s.layer, s.mainWindow, mode.width, mode.height, g_config.ScreenStretchQuality);
    g_archives->SetArchiveDirectory(folders.graphics.c_str());
    g_archives->PushArchive();
    g_archives->SelectArchive("shared");
    s.plainFont = new Font(JoinPath(folders.graphics, "fru_plain.bmp").c_str(), 1, Font::OnFailure::Report);
    s.boldFont = new Font(JoinPath(folders.graphics, "fru_bold.bmp").c_str(), 1, Font::OnFailure::Report);
    s.smallFont = new Font(JoinPath(folders.graphics, "fru_small.bmp").c_str(), 1, Font::OnFailure::Report);
    g_archives->PopArchive();
    for (Font* font : {s.plainFont, s.boldFont, s.smallFont})
        font->SetColor(255);
    SetDefaultFont(s.plainFont);
    Load3DFonts();

    s.top = new TopWindow(s.layer->ScreenWidth(), s.layer->ScreenHeight());
    SetScreenRoot(s.top);
    if (!toolkit || !s.plainFont->Loaded()) {
        const std::string why = !toolkit ? "a dialog frame bitmap (\"DI_*.bmp\") is missing from the archive \"shared\" in " + folders.graphics
                                         : "the font " + JoinPath(folders.graphics, "fru_plain.bmp") + " did not load";
        // The window tree goes before the layer it draws through.
        SetScreenRoot(nullptr);
        delete s.top;
        s.top = nullptr;
        RunShutdown();
        DestroyAppWindow(s.mainWindow);
        return Fail(why);
    }
    SetPreExitHook(PreExit);
    SetDefaultVerticalScrollSkin("red_thumb_vert.bmp", "red_up_vert.bmp", "red_down_vert.bmp", "red_track_vert.bmp", 20, 20);
    SetDefaultHorizontalScrollSkin("red_thumb_horz.bmp", "red_left_horz.bmp", "red_right_horz.bmp", "red_track_horz.bmp", 20, 20);
    FramedDialog::SetDefaultFrameNames("gen_dlg_UPLFT.bmp", "gen_dlg_UPMID.bmp", "gen_dlg_UPRT.bmp", "gen_dlg_BTMLFT.bmp", "gen_dlg_BTMMID.bmp",
                                       "gen_dlg_BTMRT.bmp", "gen_dlg_MIDLFT.bmp", "gen_dlg_MIDRT.bmp", "gen_dlg_MIDMID.bmp");
    FramedDialog::SetDefaultButtonNames("GEN_DLG_OK_LG.BMP", "GEN_DLG_CANCEL_LG.BMP");
    FramedDialog::SetDefaultYesNoNames("GEN_DLG_YES_LG.BMP", "GEN_DLG_NO_LG.BMP");

    // The first screens: the opening movie follows the logo unless movies are skipped.
    CreateScreen(kScreenLogo, nullptr);
    SetLogoNextScreen(s.options.skipOpening || g_config.SkipMovies ? kScreenMainMenu : kScreenIntroMovie);

    SetFrameHook(RedrawHook);
    InitScheduler();
    IdleTask* frame = AddIdleTask(kFramePeriod, FrameTimer, 0);
    AddTimerCallback(100, ShowLogo, 0, 0);
    AddTimerCallback(200, LoadSequence, 0, 0);
    RunMainLoop();
    RemoveIdleTask(frame);
    if (s.top) {
        // The tree goes before the layer it draws through.
        ClearScreenTable();
        SetScreenRoot(nullptr);
        delete s.top;
        s.top = nullptr;
    }
    RunShutdown();
    SetFrameHook(nullptr);
    ShutdownScheduler();
    if (s.mainWindow) {
        DestroyAppWindow(s.mainWindow);
        s.mainWindow = nullptr;
    }
    g_archives.reset();
    if (s.endTime >= 0) {
        std::printf("frames %lld drawn %lld time %.3f\n", static_cast<long long>(s.framesRun), static_cast<long long>(s.framesDrawn),
                    s.endTime);
        std::fflush(stdout);
    }
    return s.exitStatus;
}
