// The radar scope: the echoes of the host's rotating sweep painted into a fading phosphor image,
// the range rings, the cursor with its bearing and range read-outs, the mast toggle and lights,
// and the radar operator who marks and reports contacts by himself.
#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "stations/GameObjects.h"
#include "stations/Wexbase/DLLBaseWindow.h"

// Compass degrees [0, 360) of an offset with y pointing north; 0 for a zero offset.
double BearingOfOffset(double dx, double dy);

// Writes the radar operator's report from the format of per-submarine text 2 when it holds
// exactly a %c and then two %d (or %0Nd) conversions, else from the built-in format.
void FormatRadarReport(const char* format, char letter, int32_t bearing, int32_t range, char* out, size_t size);

// An 8-bit phosphor over a 16-bit copy of the scope's background. Index 0 is transparent, 1 the
// background, 2..levels-1 ramp from the background towards the trace colour.
class PhosphorImage {
public:
    // background: width x height 16-bit pixels; colours 0x00BBGGRR; 0 background: the centre pixel's.
    void Create(int32_t width, int32_t height, const uint16_t* background, bool is565, uint32_t trace, uint32_t backgroundColour = 0);
    void Plot(int32_t x, int32_t y, double intensity);
    void SetBrightness(double now, double sampleTime);
    void Decay(double now);
    void FadeStep(int32_t n);
    // The background, then every lit pixel, into a 16-bit image of at least the same size.
    void Blit(uint8_t* pixels, uint32_t pitch, int32_t width, int32_t height) const;
    bool Exists() const { return !m_cells.empty(); }
    uint8_t At(int32_t x, int32_t y) const;
    uint32_t Colour(int32_t index) const { return m_colours[index & 0xFF]; }

    int32_t levels = 128;
    double lastDecay = 0, decayPeriod = 20, brightness = 1.0, remainder = 0;
    int32_t lastPlotted = -1;

private:
    int32_t m_width = 0, m_height = 0;
    bool m_565 = true;
    std::vector<uint8_t> m_cells;
    std::vector<uint16_t> m_background;
    uint32_t m_colours[256] = {};
    uint16_t m_packed[256] = {};
};

uint16_t PackRadarColour(uint32_t bgr, bool is565);
uint32_t UnpackRadarColour(uint16_t pixel, bool is565);

class RadarSweepWindow;

// The station's state: display range and rings, the sweep, the mast and the crew settings.
struct RadarState {
    static constexpr int32_t kRanges[6] = {10000, 20000, 30000, 40000, 50000, 60000};
    static constexpr int32_t kRings[6] = {500, 1000, 2000, 5000, 10000, 20000};
    static constexpr int32_t kMount = 5;
    static constexpr uint32_t kTraceColour = 10495; // 0x00BBGGRR: red 255, green 40

    int32_t rangeIndex = 5, ringIndex = 0;
    bool ringsShown = false;
    int32_t lastReported = -1;
    bool unitsUnconverted = true;
    RotatingDisplayReply* sweep = nullptr;
    RadarSweepWindow* window = nullptr;
    GameSettingsInterface* config = nullptr;
    OwnShipMastInterface* mast = nullptr;
    intptr_t mastSound = 0;
    bool togglePending = false;

    int32_t Range() const { return kRanges[rangeIndex]; }
    int32_t RingSpacing() const { return kRings[ringIndex]; }
    double RangeUnits(double metres) const { return unitsUnconverted ? metres : metres * 1.0936; }
    bool CrewOn() const { return config && config->RadarCrewOn(); }
};

class RadarSweepWindow : public DLLBaseWindow {
public:
    static constexpr int32_t kRefreshTimer = 10, kAlwaysTimer = 11;
    RadarSweepWindow(DLLBaseWindow* parent, int32_t x, int32_t y, int32_t w, int32_t h, GxLayer3Base* layer, RadarState& state);
    ~RadarSweepWindow() override;

    void DrawWindow(GxImage3* target) override;
    void loadMemObjects() override;
    void unloadMemObjects() override;
    int32_t WMLButtonDown(GxPoint point, _Action** actions, int32_t* count) override;
    int32_t WMLButtonUp(GxPoint point, _Action** actions, int32_t* count) override;
    int32_t WMMouseMove(GxPoint point, _Action** actions, int32_t* count) override;
    int32_t WMTimer(TimerInfo* timer, _Action** actions, int32_t* count) override;

    double Now() const { return state.sweep && state.sweep->gameTime ? *state.sweep->gameTime : clockTime; }
    // Paints the samples since the last one plotted and lets the phosphor fade.
    void UpdateSweep();
    // The operator's report of the first contact in the sector just swept; actions appended.
    int32_t AutoReport(_Action** actions, int32_t* count);
    // The pending mast order; one action appended when the mast takes it.
    int32_t ToggleMast(_Action** actions, int32_t* count);
    // Takes the phosphor's starting point from a new sweep.
    void AdoptSweep();

    RadarState& state;
    int32_t cx, cy;
    bool pick = false, sweepForced = false, firstSweep = true, markMode = false, readyLight = false, switched = false, shown = false;
    bool unavailable = false, wasUp = false, wasMoving = false;
    int32_t cursorBearing = 0, cursorRange = 0;
    double sweepBearing = 0, lastMastUp = -999, lastMouseTime = -1, currentTime = 0, lastTimerTime = -1;
    double clockTime = 0; // the time when no sweep gives one (tests)
    std::map<int32_t, double> lastReportTime;
    PhosphorImage phosphor;
    TimerInfo* refreshTimer = nullptr;
    TimerInfo* alwaysTimer = nullptr;
    char report[128] = {};

private:
    int32_t SweepIndex() const;
    void CaptureBackground(GxImage3* image);
    bool m_is565 = true;
};
