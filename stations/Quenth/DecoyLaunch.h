// The countermeasure launch station's logic: the fixed decoy launchers in sets of two groups, the
// two reloadable tubes with their type drop-downs, and each decoy's preset (depth and whether it
// takes the own ship's depth). The stations belong to the fire-control model the target display
// registers; host services come in as plain function pointers, so it runs outside a host too.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "stations/StationPublic.h"

class LaunchStation;
class WeaponPlatform;

struct DecoyLaunchHost {
    DLLServiceWidgetAction doWidgetAction = nullptr;
    DLLServiceWidgetAction widgetValue = nullptr; // reads a widget's value
    DLLServiceCrewVoice crewVoice = nullptr;
    WidgetDefinition* (*definition)(int32_t id) = nullptr;
    // Station timers by id: started with a period in ms, removed.
    void (*startTimer)(int32_t id, int32_t milliseconds) = nullptr;
    void (*removeTimer)(int32_t id) = nullptr;
};

namespace DecoyIds {
enum : int32_t {
    kStationId = 9190, kSetRadio = 14800, kFirstSet = 14801, kFirstTypeList = 14806, kFirstTubeLamp = 14808,
    kFirstTubeFire = 14810, kFirstFixedFire = 14812, kFirstName = 14828, kFirstGroupNumber = 14844, kUpdateTimer = 820,
    kFirstChoiceTimer = 821,
};
constexpr int32_t kFixedLaunchers = 16, kReloadableTubes = 2, kSets = 5;
} // namespace DecoyIds

// A decoy's preset word: the depth in the high half, the own-ship-depth flag in the low half.
int32_t PackDecoyPreset(int32_t depth, bool ownShipDepth);
int32_t DecoyPresetDepth(int32_t preset);
bool DecoyPresetOwnDepth(int32_t preset);

// What the launchers and tubes are bound to: the first countermeasure run's stations (at most 16)
// for the fixed launchers, the second run's (at most 2) for the reloadable tubes; the SEAL and
// DSRV stations never. -1 for an unbound button.
struct DecoyBinding {
    std::array<int32_t, DecoyIds::kFixedLaunchers> fixed;
    std::array<int32_t, DecoyIds::kReloadableTubes> tubes;
};
DecoyBinding BindDecoyStations(int32_t external, int32_t internal, int32_t cmFirst, int32_t cmSecond);

class DecoyLaunch {
public:
    DecoyLaunchHost host;

    void SetPlatform(WeaponPlatform* platform);
    void ForgetPlatform() { m_platform = nullptr; }
    WeaponPlatform* Platform() const { return m_platform; }
    int32_t SelectedSet() const { return m_set; }
    // A restored set; values outside 0-4 give 0.
    void SetSavedSet(int32_t set) { m_set = set >= 0 && set < DecoyIds::kSets ? set : 0; }
    void SelectSet(int32_t set, std::vector<_Action>& out);
    void Update();
    void Message(int32_t id, intptr_t value, std::vector<_Action>& out);
    // Timers 821 and 822: the type chosen for reloadable tube j loads now.
    void ChoiceDue(int32_t j);
    bool ChoicePending(int32_t j) const { return m_tubeState[j].due > 0; }
    // The decoy preset of the first (k 0) or second launcher of group g, as shown.
    int32_t Preset(int32_t g, int32_t k) const { return m_launchers[g][k].preset; }
    LaunchStation* Fixed(int32_t i) const { return m_fixed[i]; }
    LaunchStation* TubeStation(int32_t j) const { return m_tubes[j]; }
    // The groups shown: the launcher indexes of group A and B (first, second; -1 none; fixed
    // launchers 0-15, reloadable tubes 16 and 17).
    std::array<int32_t, 2> Group(int32_t g) const { return m_groups[g]; }
    bool FireEnabled(int32_t i) const { return m_fireEnabled[i]; }

private:
    LaunchStation* Station(int32_t launcher) const;
    void UpdateFixed(int32_t i);
    void Fire(LaunchStation* s, int32_t button);
    void Setting(int32_t id, int32_t operation, intptr_t value, intptr_t data, intptr_t pointer);
    void SetEnable(int32_t id, bool on);
    void SetShown(int32_t id, bool shown);
    bool RefreshTypeList(int32_t j, bool refill);
    void TypeChosen(int32_t j);
    void UpdateTube(int32_t j);
    void UpdateGroup(int32_t g, bool force);
    void ShowDepth(int32_t g, int32_t k);
    void CommitPresets();
    double Now() const;

    WeaponPlatform* m_platform = nullptr;
    int32_t m_set = 0;
    std::array<LaunchStation*, DecoyIds::kFixedLaunchers> m_fixed{};
    std::array<LaunchStation*, DecoyIds::kReloadableTubes> m_tubes{};
    std::array<int32_t, DecoyIds::kFixedLaunchers> m_seenWeapon{};
    std::array<bool, DecoyIds::kFixedLaunchers + DecoyIds::kReloadableTubes> m_fireEnabled{};
    // Whether a fixed launcher's button has been set once (an unbound one is disabled once).
    std::array<bool, DecoyIds::kFixedLaunchers> m_fireShown{};
    std::array<std::array<int32_t, 2>, 2> m_groups{{{-1, -1}, {-1, -1}}};
    struct TubeState {
        int32_t chosen = -1;   // the load-choice entry waiting for its timer
        double due = 0;        // when it loads, 0 for none
        int32_t lastLoaded = -2;
    };
    std::array<TubeState, DecoyIds::kReloadableTubes> m_tubeState{};
    // What each group shows of its launchers' decoy presets.
    struct LauncherPreset {
        int32_t preset = 0;
        int32_t seen = -1; // the weapon id last seen, -1 to look again
        bool decoy = false;
    };
    std::array<std::array<LauncherPreset, 2>, 2> m_launchers{};
    std::array<int32_t, 2> m_shownGroup{{-1, -1}};
    int32_t m_depthValue[2][2] = {};
};
