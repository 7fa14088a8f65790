// The game program's shell: its one state record (main window, 2D layer, root window, run
// options), the neighbour services that start-up, the load sequence and shutdown call, and the
// start-up and shutdown themselves.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Rand15.h"

#include "Velmora/shell/CommandLine.h"

class BaseWindow;
class Font;
class GxLayer3D3D;
class HotkeyTable;
namespace platform {
struct AppWindow;
class ManualClock;
} // namespace platform

// The program's version (the logo shows it; a session's peers compare it).
inline constexpr uint32_t kVersionMajor = 1, kVersionMinor = 0;

// The display modes by id: 640 x 480, 800 x 600, 1024 x 768, 1280 x 1024, 1600 x 1200.
struct DisplayModeSize {
    int32_t width, height;
};
DisplayModeSize DisplayModeOf(int32_t modeId);

// What start-up, the load sequence and shutdown call. The shell's own steps (cursor clip, fonts,
// toolkit, text library, key bindings, 2D layer) do their work here; the neighbouring subsystems'
// steps are null forms that let the front end run: the database loads empty, the station lists
// load, the rest does nothing. The program overrides what it has; tests record the calls.
class ShellServices {
public:
    virtual ~ShellServices() = default;
    // Load sequence.
    virtual bool LoadGameDatabase() { return true; }
    // The terrain manager: true when the world elevation database opens.
    virtual bool CreateTerrainManager() { return true; }
    virtual bool ReadStationLists() { return true; }
    virtual bool InitCom() { return true; }
    virtual void CreateTimeManager() {}
    virtual void InitMultiplayer() {}
    // Each frame after the launcher's poll: the network's records to the session and the game.
    virtual void PumpMultiplayer() {}
    virtual void CreateSoundManager() {}
    virtual void Install3DAllocators() {}
    virtual void CreatePlayerLog() {}
    // Voice commands, when the configuration or the command line asks for them.
    virtual void StartSpeech() {}
    // The main menu's way into the mission choice: the player record of the configured name is
    // read and its game mode set (1 single mission, 2 campaign).
    virtual void BeginMissionChoice(int32_t /*gameMode*/) {}
    // Multiplayer and the editor start from no mission: the chosen scenario goes, and the
    // player record forgets its scenario.
    virtual void EndMissionChoice() {}
    // False while the options screen's controls tab waits for a key to bind.
    virtual bool GlobalKeysAllowed() { return true; }
    // Refuses (into options.refused) the values of options that the mission reads only when it
    // starts.
    virtual void CheckOptionValues(CommandLineOptions& /*options*/) {}
    // Mission start. Without the simulation client a mission does not load.
    virtual void StopMusic() {}
    virtual void PlayFrontEndMusic() {}
    virtual void CreateMissionRandom() {}
    virtual void SetMissionStarting(bool) {}
    virtual bool MultiplayerSession() { return false; }
    virtual bool SimLoad(int32_t /*choice*/, intptr_t /*argument*/) { return false; }
    // "--load FILE": the saved game's mission started and resumed; false (with a line on standard
    // error) when it does not start or resume.
    virtual bool StartSavedGame(const std::string& /*path*/) { return false; }
    // A saved game went on from game time t ("--load" or the Saved list's OK): what the run's
    // schedules held for times by then is dropped, as the saved run did it.
    virtual void ResumeScheduleAt(double /*t*/) {}
    virtual void UnloadMission() {}
    // After SimLoad: the submarine to play, its station list and the station folder; false when
    // the mission gives no submarine or the class has no station list.
    virtual bool PreparePlayerStations() { return false; }
    // The in-mission screens (15 the container); null when one is not built.
    virtual BaseWindow* MakeMissionScreen(int32_t, BaseWindow*, int32_t, int32_t) { return nullptr; }
    // The station list's stations into the container and its station buttons.
    virtual bool LoadMissionStations() { return false; }
    // The first station group shown while the navigation screen does not exist.
    virtual void ShowFirstStation() {}
    virtual void StartSim() {}
    // Each frame before drawing: the simulation, the container's clock and read-outs.
    virtual void MissionFrame() {}
    // Each drawn frame, after the draw and before the flip (the headless snapshots).
    virtual void FrameDrawn() {}
    // A headless run that skips unread frames: true when this frame must be drawn for the
    // mission's sake (a due snapshot, a navigation report due by the frame stepMs later).
    virtual bool FrameWanted(int64_t /*stepMs*/) { return false; }
    // The mission's game time in seconds; 0 without a mission.
    virtual double MissionTime() { return 0.0; }
    // Shutdown, in the order RunShutdown calls them.
    virtual void ReleaseEngine() {}
    virtual void StopSpeech() {}
    virtual void DestroyPlayerLog() {}
    virtual void ShutdownMultiplayer() {}
    virtual void ReleaseCursorClip();
    virtual void DestroyTimeManager() {}
    virtual void FreeArchiveCache() {}
    virtual void FreeFonts();
    virtual void ShutdownToolkit();
    virtual void DestroyMissionRandom() {}
    virtual void DestroyScenarioManager() {}
    virtual void FreeStationLists() {}
    virtual void DestroyGameDatabase() {}
    virtual void DestroyTerrainManager() {}
    virtual void DestroySoundManager() {}
    virtual void FreeTextLibrary();
    virtual void UninitCom() {}
    virtual void ScreenSaverOn();
    // Stops or starts the game clock of a single-player mission while the game is minimized
    // (through the clock's pause count); a multiplayer session keeps running.
    virtual void PauseGameClock(bool /*on*/) {}
    virtual void DestroyHotkeys();
    virtual void FreeModelCache() {}
    virtual void ShutdownLayer();
};

// The shell's state (one instance; the window thread's). It owns the layer, fonts and key
// bindings until shutdown frees them.
struct ShellState {
    platform::AppWindow* mainWindow = nullptr;
    GxLayer3D3D* layer = nullptr;
    BaseWindow* top = nullptr;
    HotkeyTable* hotkeys = nullptr;
    Font* plainFont = nullptr;
    Font* boldFont = nullptr;
    Font* smallFont = nullptr;
    Font* font3D = nullptr;
    Font* smallFont3D = nullptr;
    ShellServices* services = nullptr;
    CommandLineOptions options;
    int32_t modeId = 1;
    bool uiUp = false;              // toolkit message boxes while set
    bool ignoreActivation = true;   // the next activation message is ignored
    bool minimized = false;
    bool screenSaverOff = false;    // switched off at start, to be switched on again at shutdown
    platform::Rand15 random{1};     // the process's generator, seeded at start
    bool loadingFinished = false;
    bool windowDestroyed = false;   // the main loop ends at its next turn
    int64_t frameStamp = 0;         // the frame limit's time stamp
    int64_t framesDrawn = 0;
    int64_t framesRun = 0;          // every frame, drawn or not (what --frames counts)
    double endTime = -1;            // the mission's time when --frames ended the run
    platform::ManualClock* fixedClock = nullptr; // --fixed-step
    std::vector<bool> screenShot;   // --dump-dir: screens already written
    int32_t drawnScreen = -2;       // the screen of the frame drawn last (-2: none drawn yet)
    int64_t screenshotAsked = -1;   // key D: the clock at the press; written at the next flip
    bool frameAsked = false;        // a window's report reads the next frame drawn
    bool paced = false;             // --fixed-step held to the wall clock since these readings
    int64_t paceWall = 0, paceStepped = 0;
    int32_t exitStatus = 0;
    // Copied from the layer once it is up, for the 3D world and the options screen.
    int32_t passCount = 1;
    bool hardwareDevice = false, bumpCapable = false;
    // Adapter workarounds.
    bool voodoo = false, radeon = false;
};
ShellState& Shell();
// The 3D views' two fonts hold textures of the renderer: freed before a display switch shuts
// the layer down and loaded again once the new device runs.
void Load3DFonts();
void Free3DFonts();

// The game database's error callback: a line on standard error, and text 1392 with
// the error number in a box under caption text 270.
void ShowDatabaseError(int32_t code, int32_t value, const char* text, int32_t number, const char* source, int32_t line);

// Seeds the process's generator with a time in seconds (or the --seed value) and draws and
// drops (seconds mod 10) values.
void SeedRandomGenerator(uint32_t seconds);

// Writes the whole screen as a 24-bit ".bmp" named file in the --dump-dir folder. Called between a
// frame's draw and its flip, it holds that frame.
void DumpScreen(const std::string& file);
// Writes the frame last drawn, as it was before its flip, as that file (at the end "last.bmp") in
// the --dump-dir folder.
void DumpLastFrame(const std::string& file = "last.bmp");

// Shutdown in its fixed order; UiUp is cleared first, so later boxes are system boxes. Runs once
// per start (the pre-exit hook and the normal end may both ask for it).
void RunShutdown();
// Destroys the main window (which ends the main loop) and forgets it.
void DestroyMainWindow();

// The frame: draws the window tree once and flips; with --frames, --fixed-step and --dump-dir
// it also counts, advances the manual clock and writes screenshots. Under --fixed-step a frame is
// drawn only when something reads it (FrameNeedsDrawing), unless --draw-all.
void RunFrame();
// Headless: the first frame of another screen than the one drawn last (what it shows first loads
// and lays out as it draws), the screenshot key, the run's last frame, the opening movie, a
// scripted input event due before the next frame, or the services' reasons.
bool FrameNeedsDrawing(bool lastFrame);
// A window whose report reads the next drawn frame (a due --replay-report) asks for that frame to
// be drawn; a headless run otherwise skips the frames nothing reads.
void AskForFrame();
void RenderFrame();
// With the frame limit: true at most once per 33 ms of the clock, taking the time stamp.
bool FrameLimitAllows(int64_t now);

// The workarounds an adapter's description calls for: Voodoo2/3 (no 3D menu), a Radeon (no
// animated water, unless the driver is known fixed), a GeForce3 clearing with a quad when asked.
struct AdapterWorkarounds {
    bool voodoo = false, radeon = false, clearWithQuad = false;
};
AdapterWorkarounds WorkaroundsFor(const std::string& description, bool wantManualClear, bool atiFixed);

// Moves from the mission choice into the game; false (back to the mission choice, or the
// multiplayer screen in a session) when the mission does not load or has no submarine to play.
bool StartMission(int32_t choice, intptr_t argument);
// The mission choice of the command line's development start.
constexpr int32_t kCommandLineMission = -2;
// The mission the front end's selection loaded; the argument carries its ScenarioManager, which
// the mission start takes over.
constexpr int32_t kFrontEndMission = -3;

// The program on its services: start-up, main loop, shutdown; the process's exit status.
int GameMain(int argc, char** argv, ShellServices& services);
