// Screen 4, the log book: the player's service record by campaign, single-mission and training
// tabs, with links to the results of each mission.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "Pravel/BaseWindow.h"

class PlayerLog;
class RadioGroup;
class SimpleButton;
class TextBox;

class LogBookScreen : public BaseWindow {
public:
    enum : int32_t { kOk = 200, kCampaignTab = 201, kSingleTab = 202, kTrainingTab = 203, kTabGroup = 210, kText = 300 };

    LogBookScreen(BaseWindow* parent, int32_t width, int32_t height);
    ~LogBookScreen() override;
    void loadMemObjects() override;
    void unloadMemObjects() override;
    int32_t WMChar(int32_t code, int32_t kind) override;
    int32_t handleCommand(int32_t id, intptr_t value) override;

    void ShowRecord(int32_t gameMode);
    // The record the screen shows (the game's one when null).
    PlayerLog* log = nullptr;

    TextBox* text = nullptr;
    std::string recordText;
    int32_t gameMode = 2;
    int32_t shownMission = -1;
    std::unique_ptr<RadioGroup> tabs;
    SimpleButton* buttons[4] = {};

private:
    PlayerLog* Log() const;
    void SetText(std::string markup);
};
