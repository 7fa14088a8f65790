// Front-end screen 20: the weapon loadout. The game draws only a background and OK and Cancel;
// the submarine's loadout station (Ordwain) fills the rest in a station host window, and OK tells
// it to keep the loadout. Both buttons return to the briefing.
#pragma once
#include <cstdint>

#include "Pravel/BaseWindow.h"

class StationWindow;
struct ControllerDefinition;

enum : int32_t { kScreenWeaponLoadout = 20 };

class WeaponLoadoutScreen : public BaseWindow {
public:
    enum : int32_t { kOk = 120, kCancel = 121 };
    WeaponLoadoutScreen(BaseWindow* parent, int32_t width, int32_t height);
    ~WeaponLoadoutScreen() override;
    void loadMemObjects() override;
    void unloadMemObjects() override;
    int32_t WMChar(int32_t code, int32_t kind) override;
    int32_t handleCommand(int32_t command, intptr_t value) override;

    StationWindow* Host() const { return m_host; }

private:
    void DropHost();
    StationWindow* m_host = nullptr;
    bool m_lentDatabase = false; // the host's routers read the front end's database while it shows
};

// The station list of the played submarine: the front end's chosen one, else the folder that
// "--loadout" names; null when neither gives one.
ControllerDefinition* LoadoutSubmarine();
