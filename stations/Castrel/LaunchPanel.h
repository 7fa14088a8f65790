// The launch panel's logic: two torpedo tubes at a time with their lamps and FLOOD, MUZZLE and
// FIRE buttons, the weapon drop-downs that load the tubes after a short delay, the tube-pair
// buttons and the crew switch. The tubes belong to the fire-control model that the target display
// registers; host services come in as plain function pointers, so it runs outside a host too.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "stations/StationPublic.h"

class LaunchPresetPanel;
class Tube;
class WeaponPlatform;

struct LaunchPanelHost {
    DLLServiceWidgetAction doWidgetAction = nullptr; // settings and enables at once
    DLLServiceWidgetAction widgetValue = nullptr;    // reads a widget's value
    DLLServiceSendActions sendActions = nullptr;
    DLLServiceCrewVoice crewVoice = nullptr;
    DLLServiceSubText subText = nullptr;
    WidgetDefinition* (*definition)(int32_t id) = nullptr;
    // Station timers by id: started with a period in ms, removed (false when none ran).
    void (*startTimer)(int32_t id, int32_t milliseconds) = nullptr;
    bool (*removeTimer)(int32_t id) = nullptr;
    void (*log)(const char* line) = nullptr;
};

namespace LaunchIds {
enum : int32_t {
    kStationId = 9100, kStationRadio = 81, kPairRadio = 14401, kFirstPair = 14402,
    kFlood = 14408, kMuzzle = 14410, kFire = 14418, kFirstDropDown = 14430, kCrewSwitch = 14502,
    kUpdateTimer = 860, kFirstChoiceTimer = 861, kFloodAction = 15637, kMuzzleAction = 15636,
};
} // namespace LaunchIds

// One lamp or lamp button.
struct IndicatorLight {
    int32_t element = -1; // element id, -1 unbound
    int32_t frame = 0, frames = 2;
    double blinkTime = -1;
    int32_t blinkFrames[2] = {0, 1};
    int32_t blinkPosition = 0;
    bool frameDirty = true, enableDirty = true, enabled = false;

    void Set(int32_t f);
    void Enable(bool on);
    // Steps to the other blink frame on every update while its operation runs.
    void Blink(double now);
    int32_t Last() const { return frames - 1; }
};

// The seven lights and three texts of one tube.
struct TubeStatusLights {
    std::array<IndicatorLight, 7> lights;
    int32_t texts[3] = {};
    int32_t lastWeapon = -2;
    Tube* tube = nullptr;
};

struct WeaponSelectionEntry {
    Tube* tube = nullptr;
    int32_t chosen = -1;
    double due = 0;
    bool enabled = true, enableDirty = true;
};

class LaunchPanel {
public:
    LaunchPanelHost host;

    LaunchPanel();
    ~LaunchPanel();
    LaunchPanel(const LaunchPanel&) = delete;
    LaunchPanel& operator=(const LaunchPanel&) = delete;
    WeaponPlatform* Platform() const { return m_platform; }
    // The platform the host answered (null: none yet); builds the weapon selection list.
    void SetPlatform(WeaponPlatform* platform);
    void ForgetPlatform() { m_platform = nullptr; }

    int32_t SelectedPair() const { return m_pair; }
    // A restored or messaged pair; values outside 0-3 give 0.
    void SetSavedPair(int32_t pair) { m_pair = pair >= 0 && pair <= 3 ? pair : 0; }
    void SelectPair(int32_t pair, std::vector<_Action>& out);
    void Activate(std::vector<_Action>& out);
    void Update();                                    // timer 860
    void ChoiceDue(int32_t entry);                    // timers 861-868
    void Message(int32_t id, intptr_t value, std::vector<_Action>& out);
    void RefreshCrewSwitch(bool forced);
    bool CrewSwitchEnabled() const { return m_crewEnabled; }

    const TubeStatusLights& Panel(int32_t k) const { return m_panels[k]; }
    const LaunchPresetPanel& Presets(int32_t k) const { return *m_presets[k]; }
    const WeaponSelectionEntry& Entry(int32_t i) const { return m_entries[i]; }
    int32_t EntryCount() const { return static_cast<int32_t>(m_entries.size()); }
    double Now() const;

private:
    void Bind(TubeStatusLights& p, Tube* tube);
    void UpdateLights(TubeStatusLights& p, double now);
    void SendLights(TubeStatusLights& p);
    void Flood(TubeStatusLights& p);
    void Muzzle(TubeStatusLights& p);
    void FirePressed(TubeStatusLights& p);
    void WeaponChosen(int32_t entry);
    bool RefreshSelector(int32_t entry, bool refill);
    void RefreshAll(int32_t entry, bool refill);
    void UserAction(int32_t code, int32_t tubeNumber);
    void Setting(int32_t id, int32_t operation, intptr_t value, intptr_t data, intptr_t pointer, int32_t count = 0);
    void SetEnable(int32_t id, bool on);
    void SetText(int32_t id, const char* text);

    WeaponPlatform* m_platform = nullptr;
    int32_t m_pair = 0;
    TubeStatusLights m_panels[2];
    std::unique_ptr<LaunchPresetPanel> m_presets[2];
    std::vector<WeaponSelectionEntry> m_entries;
    int32_t m_crewFrame = -1;
    bool m_crewEnabled = false, m_crewKnown = false;
    char m_defaultName[40] = "-----";
    int32_t m_shownNumber[2] = {};
};
