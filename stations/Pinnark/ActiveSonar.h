// The active sonar's model: the cursor, the transmit and frequency modes, the display range, the
// four display channels and the high-frequency channel the host fills, and what each control of
// the station orders. It calls the host only through ActiveSonarHost, so the tests drive it with
// fake channels and an own ship.
#pragma once
#include <cstdint>
#include <vector>

#include "stations/GameObjects.h"
#include "stations/StationPublic.h"

class ActiveDisplayWindow;

// Host services the model calls; any may be null.
struct ActiveSonarHost {
    // The widget of an element, for the radio selections (code 140 names the member's widget).
    intptr_t (*widgetOf)(int32_t id) = nullptr;
    // Applies a setting (code 140) straight to an element (the widget-action service).
    void (*applyNow)(const _Action& setting) = nullptr;
    void* (*alloc)(size_t size) = nullptr;
    void (*release)(void* block) = nullptr;
    ViewRenderer* (*viewRenderer)() = nullptr;
};

// Element ids of the controls and read-outs.
enum : int32_t {
    kActiveBack = 246,
    kActiveMark = 13201,
    kActiveCentre = 13203,
    kActiveBearingReadOut = 13205,
    kActiveRangeReadOut = 13206,
    kActiveTransmit = 13210,
    kActiveDisplayElement = 13218,
    kActiveFrequency = 13221,
    kActiveReview = 13222,
    kActiveRangeScale = 13223,
    kActiveNorth = 13224,
    kActiveSouth = 13225,
    kActiveMedium = 13226,
    kActiveHigh = 13227,
    kActiveScale5 = 13228,
    kActiveSingle = 13238,
    kActiveContinuous = 13239,
    kActiveTransmitType = 13240,
    kActiveDesignate = 13241,
    kActiveFrequencyReadOut = 13250,
    kActiveTransmitReadOut = 13251,
    kActiveTrackerReadOut = 13252,
    kActiveContactReadOut = 13253,
    kActiveTrackerRange = 13254,
    kActiveTrackerBearing = 13255,
};

inline constexpr int32_t kActiveScales[5] = {5000, 10000, 20000, 40000, 80000};
inline constexpr int32_t kHighMount = 6;
inline constexpr double kHighRange = 2000.0;
inline constexpr double kYardsPerMetre = 1.0936;
inline constexpr double kMetresPerYard = 0.9144;

// A setting record (code 140): target, operation, value, data, pointer.
_Action ActiveSetting(int32_t target, int32_t operation, intptr_t value, intptr_t data = 0, intptr_t pointer = 0);

class ActiveSonarModel {
public:
    int32_t cursorRange = 0;     // yards
    int32_t cursorBearing = 0;   // degrees
    int32_t transmitType = 1;    // 0 single, 1 continuous
    int32_t frequencyMode = 0;   // 0 medium, 6 high: also the mount of the orders
    int32_t displayRange = 80000; // yards
    int32_t reviewIndex = 0;
    bool singlePingRequested = false;
    PingDisplayReply* channels[4] = {};
    PingDisplayReply* highChannel = nullptr;
    OwnShipInterface* own = nullptr;
    GameSettingsInterface* config = nullptr;
    bool reviewing = false;
    int32_t rangeScale = 80000;  // yards
    double lastTransmitTime = 0;
    bool transmitting = false;
    int32_t savedTransmitType = 1;

    ActiveSonarHost host;
    ActiveDisplayWindow* display = nullptr;
    int32_t plotWidth = 361, plotRows = 95;
    bool restored = false;        // started from a saved mission: later requests carry the flag
    // Channel ids to reconnect to after a load (0: none), display channels then high frequency.
    int32_t savedIds[5] = {};
    bool savedChannels[5] = {}; // the save had the display (its id may be 0)
    // A request that reconnects a saved display: its answer keeps the saved transmit time.
    bool reconnecting[5] = {};
    // The requests and removals of the command being answered, in the model so they outlive it.
    PingSweepRecord requests[5] = {};
    SweepRemoveRecord removals[5] = {};
    // What the read-out records point to while the host applies them.
    int32_t shownNumbers[6] = {};
    char shownTexts[2][8] = {};

    int32_t Reference() const { return own ? own->StationWord160 : 0; }
    int32_t Mount() const { return frequencyMode; }
    double Now() const;
    // The contacts of the current mode: display channel 0 in medium, the high-frequency channel in high.
    SensorContactList* ModeContacts() const;
    bool AllChannels() const { return channels[0] && channels[1] && channels[2] && channels[3]; }

    // The five requests of the start (four display channels, then high frequency).
    void AskForChannels(std::vector<_Action>& out);
    // A 13219 request for display channel k (0-3) or, with k 4, the high-frequency channel.
    void AskForChannel(int32_t k, double range, double speed, std::vector<_Action>& out);
    // Drop and ask again: 8 records for the display channels, 2 for the high-frequency one.
    void RebuildDisplayChannels(std::vector<_Action>& out);
    void RebuildHighChannel(double range, std::vector<_Action>& out);
    // The host's answer to a 13219 request.
    void TakeChannel(const PingSweepRecord& request, PingDisplayReply* view);

    // The child-control commands of the table; false for an id the model does not handle.
    bool Command(int32_t id, std::vector<_Action>& out);
    void Transmit(std::vector<_Action>& out);
    void SelectMedium(std::vector<_Action>& out);
    void SelectHigh(std::vector<_Action>& out);
    void SelectScale(int32_t scale, std::vector<_Action>& out);
    void SelectTransmitType(int32_t type, std::vector<_Action>& out);
    void FlipReference();
    void Mark(std::vector<_Action>& out);
    void Designate(std::vector<_Action>& out);
    void Review(std::vector<_Action>& out);

    // Read-out records (numbers sub-code 2, texts sub-code 1).
    void CursorReadouts(std::vector<_Action>& out);
    void NumberReadout(int32_t id, int32_t slot, int32_t value, std::vector<_Action>& out);
    void TextReadout(int32_t id, const char* text, std::vector<_Action>& out);
    void TransmitButton(int32_t frame, std::vector<_Action>& out);
    void Select(int32_t group, int32_t member, std::vector<_Action>& out);
    int32_t ScaleButton() const;
    static const char* TransmitName(int32_t type) { return type == 0 ? "SINGLE" : "CONTINUOUS"; }
    static const char* FrequencyName(int32_t mode) { return mode == kHighMount ? "HIGH" : "MEDIUM"; }

private:
    void Redraw();
};
