// The sound speed profile station's model and plot: the game's profile drawn as speed against
// depth with a table of its points and the layer depth, and the expendable bathythermograph whose
// launch reveals the profile as the probe sinks.
#pragma once
#include <cstdint>

#include "stations/GameObjects.h"
#include "stations/Wexbase/DLLBaseWindow.h"

inline constexpr int32_t kSspDepthLimits[5] = {500, 1000, 2000, 4000, 5000};
inline constexpr double kSspFeetPerMetre = 1.0936 * 3;
// The game keeps its sound speeds in yards a second (a base in feet a second, over three); the
// station shows metres a second, the figure a sonarman reads (about 1500).
inline constexpr double kSspMetresPerYard = 0.9144;

class SoundSpeedPlotWindow;

struct SoundSpeedStationModel {
    uint32_t lineColour = 0x00FF00;
    uint32_t tableColour = 0;
    uint32_t spareColour = 0x00FF00;
    HostFont* font = nullptr;
    SoundSpeedPlotWindow* plot = nullptr;
    int32_t scaleIndex = 3;
    const SoundSpeedProfileView* profile = nullptr;
    const OwnShipInterface* own = nullptr;
    double probeStart = -1.0, probeEnd = -1.0; // game seconds; -1 before any launch

    double Now() const { return own && own->GameTimeRef ? *own->GameTimeRef : 0.0; }
    bool Launched() const { return probeStart >= 0 && probeEnd >= 0; }
    // The launch times from now, the own depth and the bottom.
    void LaunchProbe();
    // Saved probe times; non-finite or negative ones mean no launch.
    void RestoreProbe(double end, double start);
    // The depth scale's index for the profile's bottom.
    int32_t ScaleIndexFor() const;
    // A profile that can be drawn: every speed and depth finite, a point count of 2..24.
    bool ProfileDrawable() const;
};

class SoundSpeedPlotWindow : public DLLBaseWindow {
public:
    static constexpr int32_t kTimerId = 10;
    SoundSpeedPlotWindow(DLLBaseWindow* parent, int32_t x, int32_t y, int32_t w, int32_t h, GxLayer3Base* layer, int32_t right,
                         int32_t tableTop);
    ~SoundSpeedPlotWindow() override;
    void DrawWindow(GxImage3* image) override;
    void loadMemObjects() override;
    void unloadMemObjects() override;
    int32_t WMTimer(TimerInfo* timer, _Action** actions, int32_t* count) override;

    // The plot frame inside the window.
    int32_t left = 50, top = 5, right = 320, bottom = 0;
    int32_t rowOrigin = 80;
    SoundSpeedStationModel* model = nullptr;
    TimerInfo* timer = nullptr;
    // How many profile segments and table rows the last draw made (the tests' view).
    int32_t segmentsDrawn = 0, rowsDrawn = 0;
    double firstRowSpeed = 0; // the speed the table's first row shows
    bool layerShown = false;

private:
    void Text(GxImage3* image, int32_t x, int32_t y, const char* text, uint32_t colour);
    GxImage3* m_saved = nullptr;
};
