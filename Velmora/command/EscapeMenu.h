// The in-mission escape menu: resume, options, reference, mission status, save, save and exit,
// end mission. It only records the choice and closes; the container acts on it. And the mission
// status dialog it leads to, showing how the mission's goals stand.
#pragma once
#include <cstdint>
#include <string>

#include "Pravel/FramedDialog.h"

class HotkeyTable;
class TextBox;

class EscapeMenu : public FramedDialog {
public:
    enum : int32_t { kResume = 7771, kOptions = 7772, kReference = 7773, kStatus = 7774, kSave = 7775, kSaveExit = 7776, kEnd = 7777 };
    // canSave enables the two save buttons.
    EscapeMenu(BaseWindow* owner, int32_t grab, int32_t id, int32_t x, int32_t y, int32_t w, int32_t h, const HotkeyTable* keys, bool canSave);
    ~EscapeMenu() override;
    int32_t handleCommand(int32_t id, intptr_t value) override;
    int32_t WMKeyDown(int32_t virtualKey, intptr_t keyData) override;
    int32_t WMKeyUp(int32_t virtualKey, intptr_t keyData) override;
    int32_t WMSysKeyDown(int32_t virtualKey, intptr_t keyData) override;
    int32_t WMSysKeyUp(int32_t virtualKey, intptr_t keyData) override;
    void Cancel() override { handleCommand(kResume, 0); }

    int32_t choice = 0;

private:
    const HotkeyTable* m_keys;
};

// The goal text of the running mission as the debrief builds it; null until the score keeper
// exists (the dialog then shows text 1037).
using MissionStatusText = std::string (*)();
void SetMissionStatusText(MissionStatusText builder);

class MissionStatusDialog : public FramedDialog {
public:
    MissionStatusDialog(BaseWindow* owner, int32_t grab, int32_t id, int32_t x, int32_t y, int32_t w, int32_t h);
    int32_t WMKeyDown(int32_t virtualKey, intptr_t keyData) override;
    int32_t WMKeyUp(int32_t virtualKey, intptr_t keyData) override;
    // System keys (Alt combinations) stop here and do nothing.
    int32_t WMSysKeyDown(int32_t, intptr_t) override { return 1; }

    TextBox* text = nullptr;
};

// The save of the running mission: whether it can be saved now, and the save itself (true when
// written). Without them the save buttons stay disabled.
using MissionCanSave = bool (*)();
using MissionSave = bool (*)(bool leaving); // leaving: the save comes before leaving the mission
void SetMissionSaver(MissionCanSave canSave, MissionSave save);
// The mission's save as the escape menu and the save keys make it, the mission paused meanwhile:
// false when the mission cannot be saved now or the save was not written.
bool SaveRunningMission(bool leaving);

class GameContainer;
// The container's use of the menu (its key 1019): made at the screen's centre, run modally, and
// the choice acted on; leaving the mission goes on to the debrief when the build has it, else to
// the main menu.
void RunEscapeMenu(GameContainer& container);
// The mission status dialog over the paused mission (the menu's choice and the container's key
// 1053).
void RunMissionStatus(GameContainer& container);
