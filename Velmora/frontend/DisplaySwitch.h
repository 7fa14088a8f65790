// Switching the display device from the options: the new adapter, device and mode with one
// fall-back to the last choice known to work, the card rules, and the options rebuilt on the 3D
// tab. The switch destroys the screens, so it is posted and runs after the command that asked.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "Velmora/graphics/AdapterInfo.h"

// What a display switch does to the layer, the window and the screens. The game's works on the
// shell's layer and main window; tests give a fake.
class DisplayDevice {
public:
    virtual ~DisplayDevice() = default;
    virtual std::vector<AdapterInfo> Adapters() = 0;
    // The key-binding edit copies, the mission screens, the menu and the options go.
    virtual void DestroyScreens() = 0;
    virtual void Shutdown() = 0;
    // The window sized for the mode, windowed or full screen, then the layer started on it.
    virtual bool Init(const DisplayChoice& choice, bool windowed) = 0;
    // The layer's capabilities and fonts after a successful start.
    virtual void Started() = 0;
    // Text 1454 in a system box, then the main window destroyed (the program ends).
    virtual void Fatal() = 0;
    // Screen 6 shown again on its 3D tab.
    virtual void ReopenOptions() = 0;
    virtual bool FullScreenRequested() = 0;
    virtual bool WantManualClear() = 0;
    virtual bool AtiFixed() = 0;
    virtual void SetClearWithQuad(bool on) = 0;
};

// The choice known to work: set at start and by OK on the 3D tab.
DisplayChoice EffectiveDisplayChoice();
void SetEffectiveDisplayChoice(const DisplayChoice& choice);

// The switch itself; true when a device runs afterwards. Sets AdapterID, DeviceID, ModeID (and
// TerrainAnimWater 0 on a Radeon) in the configuration's variables, not in its file.
bool ApplyDisplayMode(DisplayDevice& device, int32_t adapter, int32_t deviceIndex, int32_t mode, bool windowedCapable, bool fallback,
                      bool reopen);
// Posts the switch to run once the current command has returned (a one-shot event).
void PostDisplaySwitch(DisplayDevice& device, const DisplayChoice& choice, bool windowedCapable, bool reopen);
bool DisplaySwitchPending();
// Runs a posted switch now (the event's handler; tests call it).
void RunPendingDisplaySwitch();
// The ending status of a failed switch: 1.
int32_t DisplaySwitchStatus();
// The game's device.
DisplayDevice& GameDisplayDevice();
