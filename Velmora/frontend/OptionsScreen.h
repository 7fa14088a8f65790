// Screen 6, the options: six tabs, each a panel over a private copy of one configuration block;
// OK stores every copy and writes the configuration once, Cancel drops them.
#pragma once
#include <array>
#include <cstdint>

#include "Pravel/BaseWindow.h"
#include "Velmora/frontend/OptionsPanel.h"

class RadioGroup;
class SimpleButton;
class StaticText;

// Shows screen 6 that returns to the given screen (3 the main menu, 15 the mission).
void OpenOptionsScreen(int32_t returnScreen);

class OptionsScreen : public BaseWindow {
public:
    static constexpr int32_t kOk = 9400, kCancel = 9401, kDefaults1 = 9402, kDefaults2 = 9403, kFirstTab = 9415, kLastTab = 9420;
    static constexpr int32_t kTabGame = 9415, kTab3D = 9416, kTabCrew = 9417, kTabSound = 9418, kTabControls = 9419, kTabMultiplayer = 9420;

    // Null host: the running game's.
    OptionsScreen(BaseWindow* parent, int32_t width, int32_t height, OptionsHost* host = nullptr);
    ~OptionsScreen() override;
    void loadMemObjects() override;
    void unloadMemObjects() override;
    int32_t WMChar(int32_t code, int32_t kind) override;
    // Keys go to the controls tab while it is shown.
    int32_t WMKeyDown(int32_t virtualKey, intptr_t keyData) override;
    int32_t WMSysKeyDown(int32_t virtualKey, intptr_t keyData) override;
    int32_t WMKeyUp(int32_t virtualKey, intptr_t keyData) override;
    int32_t WMSysKeyUp(int32_t virtualKey, intptr_t keyData) override;
    int32_t handleCommand(int32_t id, intptr_t value) override;

    // 3 from the main menu, 15 from a mission; back to 3 once the screen has closed.
    void SetReturnScreen(int32_t screen);
    int32_t ReturnScreen() const { return returnScreen; }
    // False while the controls tab waits for a key.
    bool AllowsHotkeys() const;
    // 9405..9410.
    OptionsPanel* GetPanel(int32_t panelId) const;
    OptionsPanel* CurrentPanel() const { return GetPanel(currentTab - 10); }
    int32_t CurrentTab() const { return currentTab; }
    // Presses a tab button without a command (index 0..5).
    void SelectTabIndex(int32_t index);
    // A session's notice: reason 9 reloads the multiplayer rules while an options screen exists.
    static bool OnMultiplayerOptionsNotify(int32_t reason);

    SimpleButton* DefaultsButton(int32_t index) const { return defaults[static_cast<size_t>(index)]; }
    StaticText* DefaultsCaption(int32_t index) const { return captions[static_cast<size_t>(index)]; }

private:
    void ShowTab(int32_t tab);
    void UpdateDefaultsButtons();
    OptionsHost& host;
    std::array<OptionsPanel*, 6> panels{}; // by tab
    std::array<SimpleButton*, 2> defaults{};
    std::array<StaticText*, 2> captions{};
    RadioGroup* tabs = nullptr;
    int32_t returnScreen = 3;
    int32_t currentTab = kTabGame;
    bool built = false;
};
