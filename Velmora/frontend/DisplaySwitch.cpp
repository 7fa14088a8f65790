// The display switch of the 3D tab, posted out of the command that asked for it.
#include "Velmora/frontend/DisplaySwitch.h"

#include <cstring>

#include "Pravel/Scheduler.h"
#include "Velmora/frontend/OptionsScreen.h"
#include "Velmora/graphics/GxLayer3D3D.h"
#include "Velmora/shell/ConfigFile.h"
#include "Velmora/shell/DebugPrint.h"
#include "Velmora/shell/GameShell.h"
#include "Velmora/shell/HotkeyTable.h"
#include "Velmora/shell/InstallPaths.h"
#include "Velmora/shell/ScreenTable.h"
#include "Velmora/shell/TextLookup.h"
#include "platform/window/AppWindow.h"
#include "platform/window/WindowMessages.h"

namespace {

// The choice to fall back on when a switch fails. Its values count only once g_effectiveSet is
// true; until then the configuration's are used.
DisplayChoice g_effective{0, 0, 1};
bool g_effectiveSet = false;
// Becomes 1 when the fallback fails as well, and nothing here sets it back.
int32_t g_switchStatus = 0;

// The one switch waiting to run; a null device means that none is.
struct PendingSwitch {
    DisplayDevice* device = nullptr;
    DisplayChoice choice;
    bool windowedCapable = false;
    bool reopen = false;
};
PendingSwitch g_pending;

// Looks for the adapter's own number, which need not be its place in the list. The pointer leads
// into the caller's vector and is valid only as long as that is.
const AdapterInfo* FindListedAdapter(const std::vector<AdapterInfo>& adapters, int32_t index)
{
    for (const AdapterInfo& a : adapters)
        if (a.adapterIndex == index)
            return &a;
    return nullptr;
}

// An adapter not in the list, or a device number outside its range, counts as not capable, which
// leads to full screen.
bool ChoiceWindowedCapable(const std::vector<AdapterInfo>& adapters, const DisplayChoice& choice)
{
    const AdapterInfo* a = FindListedAdapter(adapters, choice.adapter);
    return a && choice.device >= 0 && choice.device < a->deviceCount && a->devices[choice.device].windowedCapable;
}

int32_t RunPostedSwitch(TimerEvent*, uint32_t, int32_t, uintptr_t, uint64_t)
{
    RunPendingDisplaySwitch();
    return 0;
}

// The shell's layer and window.
class GameDevice final : public DisplayDevice {
public:
    std::vector<AdapterInfo> Adapters() override
    {
        std::vector<AdapterInfo> out;
        int32_t count = 0;
        const AdapterInfo* list = nullptr;
        if (GxLayer3D3D* layer = Shell().layer)
            layer->GetAdapterList(&count, &list);
        // Copied, so the caller's list does not depend on the layer's memory while the device is
        // shut down and started again. Without a layer it is empty.
        if (list)
            out.assign(list, list + count);
        return out;
    }
    void DestroyScreens() override
    {
        // A hotkey edit in progress is closed while the screens still exist.
        if (Shell().hotkeys)
            Shell().hotkeys->EndEdit();
        DestroyMissionScreens();
        DestroyScreen(kScreenMainMenu);
        DestroyScreen(kScreenOptions);
    }
    void Shutdown() override
    {
        // Their textures belong to the device that goes now.
        Free3DFonts();
        if (GxLayer3D3D* layer = Shell().layer) {
            // Saved before the shutdown, because Init has to hand the same services back to the
            // layer.
            services = layer->Services();
            layer->Shutdown();
        }
    }
    bool Init(const DisplayChoice& choice, bool windowed) override
    {
        GxLayer3D3D* layer = Shell().layer;
        if (!layer)
            return false;
        // The layer keeps the windowed flag it was made with; the window follows the mode.
        (void)windowed;
        return layer->Init(Shell().mainWindow, Shell().options.archives, &choice, services);
    }
    void Started() override
    {
        ShellState& s = Shell();
        if (s.layer) {
            s.passCount = s.layer->Passes();
            s.hardwareDevice = s.layer->HardwareDevice();
            s.bumpCapable = s.layer->BumpCapable();
        }
        Load3DFonts();
        // Read from the configuration, so ApplyDisplayMode must store the new mode before it calls
        // Started.
        s.modeId = g_config.ModeID;
    }
    void Fatal() override
    {
        Shell().uiUp = false;
        const char* text = GetText(1454);
        platform::ShowSystemMessageBox(Shell().mainWindow, text ? text : "", GetBuiltInMessage(10) ? GetBuiltInMessage(10) : "",
                                       platform::MB_OK);
        // The exit status is set before the window goes, so that it is in place when the program
        // winds down.
        Shell().exitStatus = 1;
        DestroyMainWindow();
    }
    void ReopenOptions() override
    {
        ShowScreen(kScreenOptions, false);
        // The screen was destroyed for the switch, so this is a new one, and it has to be led back
        // to the 3D tab the player came from.
        if (auto* options = dynamic_cast<OptionsScreen*>(GetScreen(kScreenOptions))) {
            options->SelectTabIndex(1);
            SendWindowCommand(options, OptionsScreen::kTab3D, 0);
        }
    }
    bool FullScreenRequested() override { return Shell().options.fullScreen; }
    bool WantManualClear() override { return Shell().options.wantManualClear; }
    bool AtiFixed() override { return Shell().options.atiFixed; }
    void SetClearWithQuad(bool on) override
    {
        if (Shell().layer)
            Shell().layer->SetClearWithQuad(on);
    }

private:
    // Carries the services from Shutdown over to the next Init.
    GxServices services;
};

} // namespace

DisplayChoice EffectiveDisplayChoice()
{
    if (!g_effectiveSet)
        return DisplayChoice{g_config.AdapterID, g_config.DeviceID, g_config.ModeID};
    return g_effective;
}

void SetEffectiveDisplayChoice(const DisplayChoice& choice)
{
    g_effective = choice;
    g_effectiveSet = true;
}

int32_t DisplaySwitchStatus() { return g_switchStatus; }

// Takes the device down and starts it with the new choice. If that fails, it calls itself once
// with the last effective choice and fallback set; if that fails too, it reports the fatal error
// and answers false. True therefore means that some mode runs, not that the requested one does:
// compare the configuration to tell.
bool ApplyDisplayMode(DisplayDevice& device, int32_t adapter, int32_t deviceIndex, int32_t mode, bool windowedCapable, bool fallback,
                      bool reopen)
{
    // Until OK stores a choice, the one known to work is the one the game started with, which
    // the first switch is about to overwrite in the configuration's variables.
    if (!g_effectiveSet)
        SetEffectiveDisplayChoice(DisplayChoice{g_config.AdapterID, g_config.DeviceID, g_config.ModeID});
    // A fallback comes from a first attempt that has already destroyed the screens.
    if (!fallback)
        device.DestroyScreens();
    device.Shutdown();
    const bool windowed = windowedCapable && !device.FullScreenRequested();
    const DisplayChoice choice{adapter, deviceIndex, mode};
    if (!device.Init(choice, windowed)) {
        if (fallback) {
            g_switchStatus = 1;
            device.Fatal();
            return false;
        }
        const DisplayChoice last = EffectiveDisplayChoice();
        // Whether a window is possible is worked out anew for the fallback's own adapter and
        // device, as the caller's answer belonged to the choice that failed.
        const std::vector<AdapterInfo> adapters = device.Adapters();
        if (!ApplyDisplayMode(device, last.adapter, last.device, last.mode, ChoiceWindowedCapable(adapters, last), true, reopen))
            return false;
        return true;
    }
    // Stored only after Init has succeeded, so a failed choice never reaches the configuration.
    // The effective choice is left alone here and stays the one to fall back on.
    g_config.ModeID = mode;
    g_config.DeviceID = deviceIndex;
    g_config.AdapterID = adapter;
    device.Started();
    const std::vector<AdapterInfo> adapters = device.Adapters();
    const AdapterInfo* info = FindListedAdapter(adapters, adapter);
    // An adapter missing from the list is judged by an empty description, and the two command
    // options still count.
    const AdapterWorkarounds rules = WorkaroundsFor(info ? info->description : "", device.WantManualClear(), device.AtiFixed());
    Shell().voodoo = rules.voodoo;
    Shell().radeon = rules.radeon;
    device.SetClearWithQuad(rules.clearWithQuad);
    if (rules.radeon)
        g_config.TerrainAnimWater = 0;
    // Comes last, so the new options screen is built with the device running and the adapter's
    // rules applied.
    if (reopen)
        device.ReopenOptions();
    return true;
}

// A request made while another waits replaces it, and the one timer already set runs the newer:
// two posts in a row give one switch, to the second choice. Only the device's address is kept, so
// the device must live until then.
void PostDisplaySwitch(DisplayDevice& device, const DisplayChoice& choice, bool windowedCapable, bool reopen)
{
    // Has to be read before the next line overwrites the waiting request.
    const bool queued = g_pending.device != nullptr;
    g_pending = PendingSwitch{&device, choice, windowedCapable, reopen};
    if (!queued)
        AddTimerCallback(0, RunPostedSwitch, 0, 0);
}

bool DisplaySwitchPending() { return g_pending.device != nullptr; }

void RunPendingDisplaySwitch()
{
    // Copied and cleared before the switch runs, so a request posted during it sets a timer of its
    // own and is not wiped out afterwards. With nothing waiting, the call does nothing.
    PendingSwitch run = g_pending;
    g_pending = PendingSwitch{};
    if (run.device)
        ApplyDisplayMode(*run.device, run.choice.adapter, run.choice.device, run.choice.mode, run.windowedCapable, false, run.reopen);
}

DisplayDevice& GameDisplayDevice()
{
    // A single object for the whole program, so the address kept by a posted switch stays valid.
    static GameDevice device;
    return device;
}
