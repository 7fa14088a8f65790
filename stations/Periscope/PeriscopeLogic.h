// The periscope's working rules without windows or host: the line of sight and its zoom, the
// bearing read-out, the mast lamps and the ESM warning bar. The station's windows call these;
// the tests drive them with a manual clock and a fake mast.
#pragma once
#include <cstdint>

class OwnShipMastInterface;
class SensorContactList;

// The line of sight: relative bearing 0..360, elevation -20..90, vertical field of view 6..45.
struct ScopeSight {
    static constexpr double kWidestField = 45.0, kNarrowestField = 6.0;
    static constexpr double kLowestElevation = -20.0, kHighestElevation = 90.0;
    double fieldOfView = kWidestField;
    double heading = 0;   // the own ship's, degrees
    double bearing = 0;   // relative to the bow
    double elevation = 0;

    // One step turns by step x field of view / 45 degrees, so a step covers the same share of the view at any zoom.
    void PanBy(double step);
    void TiltBy(double step);
    double TrueBearing() const;
    // The wheels: a step the limits refuse answers false and changes nothing. Elevation wheel:
    // -1 tilts up by 5 steps, +1 down. Zoom wheel: -1 widens (x 1.25), +1 narrows (x 0.8).
    bool ElevationStep(int32_t step);
    bool ZoomStep(int32_t step);
};

// "%03d" of the rounded true bearing, 000..359, into text (4 bytes at least).
void FormatScopeBearing(double trueBearing, char* text);

// The raised and lowered lamps while the mast moves: blinking, then settled on its state.
struct ScopeLamps {
    int32_t raised = 0, lowered = 1;
    bool settled = false;
    // One lamp-timer tick: state 0 down, 1 up, 2 damaged; remaining motion time in seconds.
    void Tick(int32_t state, double remaining);
};

// The ESM bar's strongest fresh signal: intensity x max(0, 2 - age) x 0.5 over the detections,
// and its lamp count trunc(m x 0.0999), 0..10.
struct EsmReading {
    double strongest = 0;
    int32_t lamps = 0;
};
struct EsmDetection {
    uint8_t intensity;
    double age; // seconds since it was seen
};
EsmReading ReadEsmBar(const EsmDetection* detections, int32_t count);

// What a raise or lower order does: 0 nothing, 1 lower, 2 raise, 3 refused (damaged).
int32_t ScopeOrderFor(int32_t state, int32_t position);
