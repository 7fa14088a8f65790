// The DEMON sonar's model: the chosen array and tracker, the frequency scale, the cursor
// frequency and the turns-per-knot setting that give the target's speed, and the contact
// designations of the array's first four trackers. The tracker's demodulated-noise history is
// its ring of row values A with the blade figure B (ClassA), the harmonics N (ClassB), the noise
// level C (TrackLevel) and the signal level D (TrackStrength).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "stations/Ostrel/StationStyle.h"

struct DemonViewEntry {
    TrackerTableReply* view = nullptr;
    int32_t rows = 0;
    int32_t mount = 0;
};

enum : int32_t {
    kDemonFrequencyReadOut = 12107,
    kDemonTurnsReadOut = 12108,
    kDemonSpeedReadOut = 12109,
    kDemonContactReadOut = 12136,
    kDemonScaleKnob = 12144,
    kDemonTowedMount = 8, // the towed array while the own ship names none in use
    kDemonSphereMount = 2,
};

class DemonSonar : public StationStyle {
public:
    explicit DemonSonar(int32_t thirdScale = 150) : StationStyle(0x00007FFF, 0x0015130F, 0x0000FF00), scaleTops{20, 50, thirdScale} {}

    std::vector<DemonViewEntry> views;
    int32_t selected = -1;
    int32_t button = 0;
    int32_t scale = 0;
    double cursorFrequency = 0;
    int32_t scaleTops[3];
    int32_t turnsPerKnot = 0;
    int32_t speedShown = 0;
    double speed = 0;
    int32_t frequencyShown = 0;
    int32_t array = 3; // none
    int32_t mount = -1;
    std::string contactTexts[4] = {"---", "---", "---", "---"};
    OwnShipInterface* own = nullptr;
    ContactListInterface* contacts = nullptr;

    int32_t ScaleTop() const { return scaleTops[scale >= 0 && scale < 3 ? scale : 0]; }
    // Each appends its read-out records (code 140) to out.
    void SetCursorFrequency(double f, std::vector<_Action>& out);
    void SetTurnsPerKnot(int32_t t, std::vector<_Action>& out);
    void UpdateSpeed();
    TrackerTableReply* CurrentView() const;
    SensorTracker* SelectedTracker() const;
    void SelectArray(int32_t k);
    void NextTracker();
    void SelectTrackButton(int32_t i);
    void ContactReadouts(std::vector<_Action>& out);

private:
    bool OnMount(const SensorTracker* t) const { return t && (t->Held || t->Tracking) && t->MountIndex == mount; }
};
