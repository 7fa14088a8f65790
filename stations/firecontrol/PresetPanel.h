// The preset editor of a fire-control station: one controller of every weapon kind, the one that
// matches the weapon in the selected launch station active, and the route that station's weapon
// gives the navigation plot.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "stations/firecontrol/PresetGroup.h"

class LaunchStation;
class WeaponPlatform;

class PresetPanel {
public:
    PresetPanel();
    // The owner's outputs and notification, handed to every controller.
    void SetOutput(const PresetOutput* output);
    void SetNotify(PresetNotify notify);
    void SetPlatform(WeaponPlatform* platform) { m_platform = platform; }

    void SelectStation(LaunchStation* station, bool show);
    bool GetWaypointPresets(WeaponRoute* route) const;
    void SelectWaypoint(int32_t index);
    void DefineWaypoints();
    void Show();
    void Enable(bool enabled);
    void Update();
    void ShowActiveGroup();

    LaunchStation* Station() const { return m_station; }
    PresetGroup* Active() const { return m_active; }
    int32_t WeaponRecord() const { return m_weaponRecord; }
    // The controller of a weapon kind (2, 3, 4, 5, 6, 7, 10, 11), else null.
    PresetGroup* Controller(int32_t kind) const;
    // In the order of their kinds.
    static constexpr int32_t kControllers = 8;
    PresetGroup* ControllerAt(int32_t i) const { return i >= 0 && i < kControllers ? m_controllers[i].get() : nullptr; }

private:
    bool ControlsLive() const;
    void SendPlot(const _Action& a) const;

    LaunchStation* m_station = nullptr;
    int32_t m_weaponRecord = -2;
    double m_lastTime = -1.0;
    std::unique_ptr<PresetGroup> m_controllers[kControllers];
    PresetGroup* m_active = nullptr;
    WeaponPlatform* m_platform = nullptr;
    const PresetOutput* m_output = nullptr;
};

// The routes of the weapons in the platform's tubes, for the plot to show them all: one for each
// tube, in order, that has a target or a launch under way and whose weapon flies set waypoints or
// to a target point.
std::vector<WeaponRoute> TubeRoutes(const WeaponPlatform& platform);
