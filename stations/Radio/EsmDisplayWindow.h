// The radio room's working window: the round ESM bearing display with its cursor wedge, the
// intensity meter, and the two timers that drive the station: every 500 ms the antenna orders and
// sounds, the ESM identification and the read-outs; every 2 s the radio traffic.
#pragma once
#include <cstdint>
#include <string>

#include "stations/GameObjects.h"
#include "stations/Wexbase/DLLBaseWindow.h"
#include "stations/frame/DisplayWindow.h"
#include "stations/frame/IntensityMeter.h"

// Float-wire states and ordered motions.
enum : int32_t { kWireStowed = 0, kWireRetrieving = 1, kWireStopped = 2, kWireDeploying = 3, kWireDeployed = 4 };
enum : int32_t { kWireStop = 0, kWireRetrieve = 1, kWireDeploy = 2 };

// What one carried-out float-wire order does: the crew action (0 none), the mast order (-1 none),
// the new state, and whether the going sound stops first.
struct FloatWireStep {
    int32_t action = 0;
    int32_t order = -1;
    int32_t state = 0;
    bool stopSound = false;
};
FloatWireStep FloatWireOrder(int32_t state, int32_t motion);
// The motion the switch position asks for, or -1 when it asks for nothing in that state.
int32_t FloatWireSwitchMotion(int32_t position, int32_t state);
// The state at the first activation from the wire's extension.
int32_t FloatWireStateOf(double extension);

// One drawing pass over the ESM rows: the ramp index drawn per bearing, the strongest and the
// alert index for the cursor (bearings within 5 degrees, no wrap at north).
struct EsmPass {
    int32_t drawn[360] = {};
    double highest = 0;
    int32_t highestBearing = 0;
    int32_t alert = 0;
};
void ComputeEsmPass(const PassiveDisplayReply& view, double tickTime, int32_t cursor, EsmPass& pass);
// ramp[i] from dark (i = 0) to bright (i = count - 1), channel by channel, 0x00RRGGBB.
void BuildEsmRamp(uint32_t bright, uint32_t dark, int32_t count, uint32_t* ramp);

// Keeps its two timers itself: the window's own timer is not used.
class EsmDisplayWindow : public DialWindow {
public:
    static constexpr int32_t kFastTimer = 220, kSlowTimer = 221;
    EsmDisplayWindow(DLLBaseWindow* parent, const char* name, int32_t x, int32_t y, int32_t w, int32_t h, GxLayer3Base* layer);
    ~EsmDisplayWindow() override;

    void DrawWindow(GxImage3* target) override;
    void loadMemObjects() override;
    void unloadMemObjects() override;
    int32_t WMTimer(TimerInfo* timer, _Action** actions, int32_t* count) override;
    int32_t WMMouseLeave(DLLBaseWindow* entered, _Action** actions, int32_t* count) override;

    void SetSensorView(PassiveDisplayReply* view);
    double Now() const;
    int32_t FastTick(_Action** actions, int32_t* count);
    int32_t SlowTick(_Action** actions, int32_t* count);
    int32_t MastState(OwnShipMastInterface* mast, double* moving = nullptr) const;
    bool RadioReception() const;

    // What the station's saved record keeps, and the rest of the antenna and traffic state.
    int32_t wireFeet = 0;
    double radius;
    double lastTick = -1.0;
    bool pressedKept = false;
    int32_t readyPending = 0;
    int32_t contactNumber = 0;
    uint8_t contactLetter = ' ';
    int32_t shown = 0;
    OwnShipMastInterface* esmMast = nullptr;
    OwnShipMastInterface* radioMast = nullptr;
    OwnShipMastInterface* wireMast = nullptr;
    OwnShipInterface* own = nullptr;
    GameDatabaseInterface* database = nullptr;
    RadioMessageList* messages = nullptr;
    PassiveDisplayReply* view = nullptr;
    char esmText[44] = "------";
    bool active = false;
    bool esmRequest = false, radioRequest = false, wireRequest = false;
    int32_t wireMotion = kWireStop;
    int32_t wireState = kWireStowed;
    bool wireInitialised = false;
    bool fromSave = false, firstSlowTick = true, refill = false;
    bool esmEnabled = false;
    double tickGameTime = 0;
    uint32_t ramp[256] = {};
    uint32_t cursorColour = 0x007FFF;
    int32_t inner = 0, outer = 0;
    IntensityMeter* meter = nullptr;
    EsmPass pass;
    bool alerting = false;
    TimerInfo* fastTimer = nullptr;
    TimerInfo* slowTimer = nullptr;

private:
    bool WithinDial(GxPoint point) const override;
    void StartGoSound(intptr_t& handle, const char* name);
    void StopGoSound(intptr_t& handle, const char* stopName);
    void AntennaSounds(OwnShipMastInterface* mast, intptr_t& handle, const char* stopName, const char* goName);
    intptr_t m_wireSound = 0, m_radioSound = 0, m_esmSound = 0, m_alertTone = 0;
    GxImage3* m_background = nullptr;
};
