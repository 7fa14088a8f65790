// The program's part of a mission start: the game database, the station lists and the clock of
// the load sequence; the mission's load into the engine, the played submarine's stations in the
// container (screen 15) and the engine's start; each frame the simulation and the task bar. Also
// the development options that script a run: timed container commands and position reports.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Velmora/shell/GameShell.h"

struct ChartOverlays;
class GameDatabase;
class GameScenario;
class GoalManager;
class SessionRelay;
class ScenarioManager;
struct _Action;

// A station's action (or, without a record, the code alone: a station shown) goes to the goals,
// while the simulation runs, on a single player's machine or on the session's host, which
// evaluates the goals for every player.
void ReportUserActionToGoalManager(GoalManager* goals, bool running, const SessionRelay* session, int32_t code,
                                   const _Action* record);

// Set while the mission of a saved game starts: the saved goals replace the start's, so the start
// checks none of its own (a goal it fired would be reported before the load).
void SetMissionStartResumesSave(bool resumes);

// "--order T,ID,VALUE": at game time T the container runs command ID with VALUE.
struct TimedOrder {
    double time = 0;
    int32_t id = 0;
    int32_t value = 0;
};
// False for text that is not three numbers with T at least 0.
bool ParseTimedOrder(const std::string& text, TimedOrder& out);

// "--press T,STATION,ID,VALUE": at game time T station STATION is shown and, when ID is not 0,
// gets command 1 with ID and VALUE as a press on that element sends it.
struct TimedPress {
    double time = 0;
    int32_t station = 0;
    int32_t id = 0;
    int32_t value = 0;
    bool pick = false; // "--select": VALUE is the entry the combo or list box ID picks
};
bool ParseTimedPress(const std::string& text, TimedPress& out);

// "--snapshot T,NAME": the first frame drawn at game time T or later goes to NAME.bmp.
struct TimedSnapshot {
    double time = 0;
    std::string name;
};
// False unless NAME is a bare name.
bool ParseTimedSnapshot(const std::string& text, TimedSnapshot& out);

// The first whole multiple of every above t (every > 0).
double NextMultipleAbove(double t, double every);

// The mission's chart lines (taken from it) and a copy of its text labels, for the tactical maps.
ChartOverlays ChartOverlaysOf(GameScenario& scenario);

// "--readouts": the line printed when a station's text element changes (T in game seconds).
std::string ReadoutLine(double time, int32_t station, int32_t element, const char* text);

class MissionServices : public ShellServices {
public:
    MissionServices();
    ~MissionServices() override;

    bool LoadGameDatabase() override;
    bool ReadStationLists() override;
    void CreateTimeManager() override;
    void PauseGameClock(bool on) override;
    void DestroyTimeManager() override;
    void FreeStationLists() override;
    void DestroyGameDatabase() override;
    bool SimLoad(int32_t choice, intptr_t argument) override;
    void UnloadMission() override;
    bool PreparePlayerStations() override;
    BaseWindow* MakeMissionScreen(int32_t number, BaseWindow* parent, int32_t width, int32_t height) override;
    bool LoadMissionStations() override;
    void ShowFirstStation() override;
    void StartSim() override;
    void MissionFrame() override;
    void FrameDrawn() override;
    bool FrameWanted(int64_t stepMs) override;
    double MissionTime() override;
    void ReleaseEngine() override;
    void StartSpeech() override;
    void StopSpeech() override;

    // The loaded game database (null before the load sequence).
    const GameDatabase* Database() const { return m_database.get(); }
    // The running mission's manager (null outside a mission).
    ScenarioManager* Manager() const { return m_manager.get(); }
    // A saved game resumed at game time t: the orders, presses, snapshots and mission end due by
    // then are dropped (the saved run did them), and the reports go on at their first multiple
    // above t.
    void ResumeScheduleAt(double t) override;

    // The orders of "--order" in time order, and the "--report" period.
    std::vector<TimedOrder> orders;
    double reportEvery = 0;
    double endMissionAt = 0;
    double navReportEvery = 0; // "--nav-report S"
    double soundReportEvery = 0; // "--sound-report S"
    std::vector<TimedPress> presses;
    std::vector<TimedSnapshot> snapshots;

private:
    void RunOrders(double gameTime);
    void RunPresses(double gameTime);
    std::unique_ptr<GameDatabase> m_database;
    std::unique_ptr<ScenarioManager> m_manager;
    bool m_simLoaded = false;
    size_t m_nextOrder = 0;
    size_t m_nextPress = 0;
    size_t m_nextSnapshot = 0;
    double m_nextReport = 0;
    double m_nextNavReport = 0;
    double m_nextSoundReport = 0;
    bool m_actedThisFrame = false; // an order or press ran in this frame
};
