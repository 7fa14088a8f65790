// The GAME, CREW and SOUND tabs of the options: plain editors of the Cheats, AutomatedCrew and
// Sound sections.
#pragma once
#include <array>

#include "Velmora/frontend/OptionsPanel.h"

// Declares three settings tabs that share one pattern: each derives from OptionsPanel and
// overrides the same hooks to refresh, load, apply, revert, reset and handle commands, so all
// three can be driven through the base class. Commands arrive as numeric control ids. The sound
// tab adds hooks to load and unload its memory objects and can play a test sound at a given
// volume.
class OptionsGauge;
class RadioGroup;
struct PlayHandle;

class GameOptionsPanel : public OptionsPanel {
public:
    GameOptionsPanel(BaseWindow* parent, OptionsHost& host);
    ~GameOptionsPanel() override;
    void Refresh() override;
    void LoadFromSettings() override;
    void ApplyToSettings() override;
    void Revert() override;
    void ResetDefaults(int32_t mode) override;
    int32_t handleCommand(int32_t id, intptr_t value) override;

private:
    OptionSwitch dead, truth, allied, quick, tips;
    // RadioGroup is only forward-declared here, so this header can hold pointers to it but no
    // objects.
    RadioGroup* scroll = nullptr;
    RadioGroup* zoom = nullptr;
};

class CrewOptionsPanel : public OptionsPanel {
public:
    CrewOptionsPanel(BaseWindow* parent, OptionsHost& host);
    void Refresh() override;
    void LoadFromSettings() override;
    void ApplyToSettings() override;
    void Revert() override;
    void ResetDefaults(int32_t mode) override;
    int32_t handleCommand(int32_t id, intptr_t value) override;
    // False in training, where the crew always helps.
    bool SwitchesEnabled() const;

private:
    std::array<OptionSwitch, 4> crew; // 500 radar, 501 Vantrel, 502 sonar, 503 fire control
};

class SoundOptionsPanel : public OptionsPanel {
public:
    SoundOptionsPanel(BaseWindow* parent, OptionsHost& host);
    ~SoundOptionsPanel() override;
    void Refresh() override;
    void LoadFromSettings() override;
    void ApplyToSettings() override;
    void Revert() override;
    void ResetDefaults(int32_t mode) override;
    void loadMemObjects() override;
    void unloadMemObjects() override;
    int32_t handleCommand(int32_t id, intptr_t value) override;
    void PlayTestSound(int32_t volume);

    OptionsGauge* Gauge(int32_t id) const;
    const OptionSwitch& Switch(int32_t id) const;

private:
    std::array<OptionSwitch, 6> switches;     // 600..605
    std::array<StaticText*, 4> rowCaptions{}; // the captions of 602..605
    // Slots follow the ids: 607 is gauges[1], 604 is switches[4], and the caption of 604 is
    // rowCaptions[2].
    std::array<OptionsGauge*, 4> gauges{};    // 606..609
    PlayHandle* testSound = nullptr;
};
