// The preset editor of one half of the launch panel: the target display's controllers of weapon
// kinds 2, 3, 4, 5 and 7, their element ids translated to this panel's fields and groups.
#pragma once
#include <cstdint>
#include <map>
#include <memory>

#include "stations/firecontrol/PresetGroup.h"

struct LaunchPanelHost;
class Tube;
class WeaponPlatform;

class LaunchPresetPanel {
public:
    // half 0 the upper, 1 the lower panel.
    LaunchPresetPanel(int32_t half, const LaunchPanelHost* host);
    LaunchPresetPanel(const LaunchPresetPanel&) = delete;
    LaunchPresetPanel& operator=(const LaunchPresetPanel&) = delete;

    // Shows the presets of the tube's weapon (none: the panel's fields hidden).
    void Show(Tube* tube, WeaponPlatform* platform);
    // The periodic check: shown again when the loaded weapon or the crew's presets changed.
    void Update(WeaponPlatform* platform);
    // A field of this half edited (check buttons toggle); false when the id is not one of ours.
    bool Edit(int32_t id, int32_t value, WeaponPlatform* platform);
    PresetGroup* Active() const { return m_active; }
    // This panel's group of the active controller, or its default group.
    int32_t ShownGroup() const;
    // Our element of a controller's element, -1 when this panel has none.
    static int32_t PanelElement(int32_t kind, int32_t element, int32_t half);

private:
    struct Output {
        LaunchPresetPanel* panel = nullptr;
        int32_t kind = 0;
        PresetOutput output;
    };
    static constexpr int32_t kKinds = 5;
    static void SendToPanel(void* user, const _Action& action);
    void SelectGroup(int32_t group, int32_t value) const;
    bool EditingAllowed(WeaponPlatform* platform) const;

    int32_t m_half;
    const LaunchPanelHost* m_host;
    Tube* m_tube = nullptr;
    int32_t m_weaponShown = -2;
    double m_lastPresetTime = -1.0;
    std::unique_ptr<PresetGroup> m_controllers[kKinds];
    Output m_outputs[kKinds];
    PresetGroup* m_active = nullptr;
    // The feet and yards shown, by element: the host reads a read-out's value through a pointer.
    std::map<int32_t, int32_t> m_shown;
};
