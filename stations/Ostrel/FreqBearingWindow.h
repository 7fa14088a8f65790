// The narrowband frequency-bearing plot: true bearing around the centre (north up), frequency
// from 0 Hz at the centre to the band top at the rim. The operator presses and drags to set the
// bearing and frequency cursors and drags tracker letters to new lines.
#pragma once
#include <cstdint>
#include <vector>

#include "stations/Wexbase/DLLBaseWindow.h"

class NarrowbandDisplayReply;

class NarrowbandSonar;

struct PlotPoint {
    int32_t x, y;
};

class FreqBearingWindow : public DLLBaseWindow {
public:
    static constexpr int32_t kTimerId = 10;
    // Rows looked back for the newest that holds lines (the array's pass interval at 30 / R s a row).
    static constexpr int32_t kRowsLookedBack = 48;
    // How long a picture of lines stays up after the rows stop holding them (game seconds).
    static constexpr double kHoldSeconds = 6.0;

    FreqBearingWindow(DLLBaseWindow* parent, const char* name, int32_t x, int32_t y, int32_t w, int32_t h, GxLayer3Base* layer,
                      int32_t style);
    ~FreqBearingWindow() override;

    void DrawWindow(GxImage3* target) override;
    void loadMemObjects() override;
    void unloadMemObjects() override;
    int32_t WMLButtonDown(GxPoint point, _Action** actions, int32_t* count) override;
    int32_t WMLButtonUp(GxPoint point, _Action** actions, int32_t* count) override;
    int32_t WMMouseMove(GxPoint point, _Action** actions, int32_t* count) override;
    int32_t WMTimer(TimerInfo* timer, _Action** actions, int32_t* count) override;
    int32_t WMMouseEnter(DLLBaseWindow* left, GxPoint screenPoint, _Action** actions, int32_t* count) override;
    int32_t WMMouseLeave(DLLBaseWindow* entered, _Action** actions, int32_t* count) override;

    void SetModel(NarrowbandSonar* m) { model = m; }

    // Geometry, integer results truncated towards zero.
    PlotPoint PointOf(double bearing, double distance) const;
    int32_t BearingAt(int32_t px, int32_t py) const;
    double DistanceAt(int32_t px, int32_t py) const;
    int32_t RadiusOf(int32_t frequency, int32_t bandTop) const;
    int32_t FrequencyOf(double distance, int32_t bandTop) const;

    // The line frequencies (Hz, in bin order) at the bearing cursor over the station's arrays.
    std::vector<int32_t> CollectLines();
    // The tracker near the cursors: the read-out text and the model's selection; grabbed when close.
    void PickTracker();

    TimerInfo* timer = nullptr;
    int32_t grabbed = -1;
    bool pressed = false;
    int32_t radius = 0;
    int32_t style = 0;
    int32_t centreX = 0, centreY = 0;
    int32_t lineCount = 0;
    std::vector<int32_t> lineStrength; // per bin: the line frequency found there
    std::vector<int32_t> lineBins;     // per bin: frequency x 100 + strength, as the host answers
    std::string pickedText = "---";
    NarrowbandSonar* model = nullptr;

private:
    int32_t CursorsFromPoint(GxPoint p);
    int32_t Order(int32_t frequency, _Action** actions, int32_t* count);
    void DrawText(GxImage3* image, int32_t x, int32_t y, const char* text);
    int32_t TextSize(const char* text, int32_t* height);
    // The newest row of the analysis with any line, all bearings, into m_levels; false when none.
    bool TakeNewestLines(NarrowbandDisplayReply& view, int32_t bandTop);
    // Scans the rows looked back; true (and the picture held) when one holds lines.
    bool TakeRows(NarrowbandDisplayReply& view, int32_t bandTop);
    // The picture last held for this view and band while it is young enough.
    bool TakeHeld(const NarrowbandDisplayReply& view, int32_t bandTop);
    double GameTime() const;

    std::vector<uint8_t> m_levels;      // 360 radials of R levels, the row drawn
    std::vector<uint8_t> m_held;        // the last row that held lines, and its frequencies
    std::vector<int32_t> m_heldLines;
    double m_heldTime = -1e30;
    const NarrowbandDisplayReply* m_heldFor = nullptr;
    int32_t m_heldTop = 0;
    const NarrowbandDisplayReply* m_takenFor = nullptr; // what m_levels was last taken from
    int32_t m_takenRow = -2, m_takenTop = 0;
    bool m_taken = false;
    bool m_rowsHold = false; // the rows of the last scan hold lines
    std::vector<uint16_t> m_background; // the station bitmap under the window, from the first draw
};
