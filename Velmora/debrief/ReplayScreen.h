// The debrief's replay pane: the mission's chart with the replay world on it, and under it the
// transport buttons (restart, two seconds back, stop, play, a fast burst, a single step), the rate
// buttons and read-out, the replay clock, the truth box and, when the configuration asks for it,
// a button that saves a copy of the replay under a name of the player's choice.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "Pravel/BaseWindow.h"
#include "Pravel/MapGrid.h"
#include "stations/StationPublic.h"

class RadioGroup;
class ReplayMapView;
class ReplayWorld;
class SolutionChartTerrain;
class SolutionManager;
class StaticText;

class ReplayScreen : public BaseWindow {
public:
    enum : int32_t {
        kMap = 2020, kStop = 2021, kPlay = 2022, kForward = 2023, kBack = 2024, kRestart = 2025, kStep = 2026,
        kFaster = 2027, kSlower = 2028, kRateText = 2029, kClockText = 2030, kTruthBox = 2031, kSaveButton = 2032,
    };

    // x, y, w, h: the pane on the screen; with scale set they are of the 800 x 600 design.
    ReplayScreen(BaseWindow* parent, const char* name, int32_t x, int32_t y, int32_t w, int32_t h, int32_t scale);
    ~ReplayScreen() override;

    int32_t DrawWindow(GxImage3* surface) override;
    // The first showing reads the replay and builds the chart and controls; every showing starts
    // the clock's repaint timer and leaves the replay stopped.
    void loadMemObjects() override;
    // Hiding the pane stops the replay.
    void unloadMemObjects() override;
    void WMTimer(TimerEvent* event, uintptr_t userData) override;
    int32_t WMKeyDown(int32_t virtualKey, intptr_t keyData) override;
    int32_t WMKeyUp(int32_t virtualKey, intptr_t keyData) override;
    int32_t WMSysKeyDown(int32_t virtualKey, intptr_t keyData) override;
    int32_t WMSysKeyUp(int32_t virtualKey, intptr_t keyData) override;
    int32_t handleCommand(int32_t id, intptr_t value) override;
    // A command of the key bindings for the chart.
    int32_t PassToMap(int32_t command);

    // Where the replay and the world's terrain come from: the root install folder's "replay.dat"
    // and the disc folder's "world" unless set before the first showing.
    std::string replayPath, worldFolder;
    // The copy's destination chooser; the save dialog unless set. False: nothing is copied.
    std::function<bool(std::string* path)> chooseCopyPath;
    // "--replay-report S": the clock and every drawn object each S s of replay time.
    double reportEvery = 0;

    ReplayWorld* World() { return m_world.get(); }
    ReplayMapView* Map() { return m_map; }
    RadioGroup* Group() { return m_group; }
    StaticText* RateText() { return m_rateText; }
    StaticText* ClockText() { return m_clockText; }

    // Copies the replay file to path through the safe writer: false (nothing half-written) when
    // it cannot be read or written.
    bool CopyReplay(const std::string& path);

private:
    void Build();
    void BuildControls();
    void SaveCopy();
    void Report();
    // The replay clock's advance since the last tick of real time.
    void Tick();
    int32_t KeyToMap(int32_t virtualKey, intptr_t keyData, bool down);

    int32_t m_scale = 0;
    bool m_built = false;
    std::unique_ptr<ReplayWorld> m_world;
    std::unique_ptr<SolutionManager> m_area;
    std::unique_ptr<MapGrid> m_grid;
    std::unique_ptr<SolutionChartTerrain> m_terrain;
    ReplayMapView* m_map = nullptr;
    RadioGroup* m_group = nullptr;
    StaticText* m_rateText = nullptr;
    StaticText* m_clockText = nullptr;
    TimerEvent* m_clockTimer = nullptr;
    WidgetDefinition m_definitions[8] = {};
    int64_t m_lastTick = -1;
    double m_hour = 0, m_nextReport = 0;
};
