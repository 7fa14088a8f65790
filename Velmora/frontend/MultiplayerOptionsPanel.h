// The MULTIPLAYER tab: the nine session rules a host can lock for every player, each with its
// value, the master lockout, and direct TCP queries.
#pragma once
#include <array>

#include "Velmora/frontend/OptionsPanel.h"

class CycleButton;

class MultiplayerOptionsPanel : public OptionsPanel {
public:
    static constexpr int32_t kRows = 10;
    // Frames of "checklight.bmp".
    enum : int32_t { kOff = 0, kOn = 1, kOffDisabled = 2, kOnDisabled = 3, kUnlocked = 4 };

    // A mirror of one switch; changes are pushed into the switches in one pass.
    struct ButtonFrameState {
        int32_t row = 0;
        int32_t frame = -1;
        int32_t frameLimit = 5;
        bool frameChanged = false;
        bool enablingChanged = false;
        bool enabled = false;
    };

    MultiplayerOptionsPanel(BaseWindow* parent, OptionsHost& host);
    void Refresh() override;
    void LoadFromSettings() override;
    void ApplyToSettings() override;
    void Revert() override;
    void ResetDefaults(int32_t mode) override;
    int32_t handleCommand(int32_t id, intptr_t value) override;

    // True without a session; with one, only for its host, and not while a mission runs under
    // the master lockout.
    bool MayEdit() const;
    void UpdateRow(int32_t row);
    void SetLockFrame(int32_t row);
    void SetValueFrame(int32_t row);
    void ToggleLock(int32_t row);
    void ApplyButtonStates();

    // The switch of an id 700..709 (value) or 710..718 (lock), with its mirror.
    CycleButton* Switch(int32_t id) const;
    const ButtonFrameState* Mirror(int32_t id) const;
    bool DirectQueryShown() const;

private:
    bool& Setting(int32_t row);
    bool Locked(int32_t row) const;
    void SetFrame(ButtonFrameState& s, int32_t frame);
    void SetEnabled(ButtonFrameState& s, bool on);
    void SendRules();

    std::array<ButtonFrameState, 11> values{}, locks{};
    std::array<CycleButton*, kRows> valueSwitches{};
    std::array<CycleButton*, kRows> lockSwitches{};
    OptionSwitch directQuery;
};
