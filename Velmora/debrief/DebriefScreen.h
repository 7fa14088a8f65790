// Screen 7, the debrief: the mission's result as scrolling mark-up with links to each goal's
// message (the status pane), the mission's replay (the replay pane), and OK, which
// records the result and returns to the main menu, or in a session to the game room.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "Pravel/BaseWindow.h"
#include "Velmora/debrief/DebriefSession.h"

class RadioGroup;
class ScoreManager;
class TextBox;

// A goal link's text as a goal id: decimal digits with an optional sign that fit 32 bits, and
// nothing else; false otherwise.
bool ParseGoalLinkId(const char* text, int32_t* id);

// Whether a key message's data marks a repeat of a key held down (bit 30, the previous state).
bool IsKeyRepeat(intptr_t keyData);

// The message a clicked goal shows: its success text when achieved, its failure text when not;
// empty when that text is empty or the goal has no row. caption receives the goal's name.
std::string GoalLinkMessage(const ScoreManager& score, int32_t goalId, std::string* caption);

class DebriefStatusPane : public BaseWindow {
public:
    static constexpr int32_t kTextBoxId = 120;
    DebriefStatusPane(BaseWindow* parent, int32_t x, int32_t y, int32_t w, int32_t h);
    ~DebriefStatusPane() override;
    void loadMemObjects() override;
    void unloadMemObjects() override;
    int32_t handleCommand(int32_t id, intptr_t value) override;
    // Hands the score manager to the player record (the recorder given at start-up) and forgets it;
    // tells the player when "debrief.txt" could not be written.
    void RecordMissionResult();

    TextBox* box = nullptr;
    ScoreManager* score = nullptr;
    std::string markup;
    // "debrief.txt" and the reason, when it could not be written.
    std::string unwrittenFile, unwrittenReason;
    int32_t lastCommand = 0;
};

class DebriefScreen : public BaseWindow {
public:
    static constexpr int32_t kStatusButton = 7000, kReplayButton = 7001, kOkButton = 7002;
    static constexpr int32_t kStatusPane = 7003, kReplayPane = 7004;
    DebriefScreen(BaseWindow* parent, int32_t width, int32_t height, bool mode);
    ~DebriefScreen() override;
    void loadMemObjects() override;
    void unloadMemObjects() override;
    int32_t WMChar(int32_t code, int32_t kind) override;
    int32_t WMKeyDown(int32_t virtualKey, intptr_t keyData) override;
    int32_t handleCommand(int32_t id, intptr_t value) override;
    void WMTimer(TimerEvent* event, uintptr_t userData) override;

    bool mode = false;
    // The session's share while one exists.
    std::unique_ptr<DebriefSessionLink> session;
    RadioGroup* buttons = nullptr;
    DebriefStatusPane* status = nullptr;
    BaseWindow* replay = nullptr;
    int32_t current = kStatusPane;
};

// What OK does with the result: the player record takes the score manager and the game mode
// becomes 8 (the front end's player record plugs in here); without one the manager is destroyed.
using MissionResultRecorder = std::function<void(ScoreManager* score, int32_t gameMode)>;
void SetMissionResultRecorder(MissionResultRecorder recorder);
// Hands a finished mission's score (taken over) to the recorder, as OK does.
void RecordFinishedMission(ScoreManager* taken);
// The game mode OK left (8 after a debrief; -1 before any).
int32_t LastDebriefGameMode();
