// The intercept sonar's windows: the circular bearing display on which each intercepted bearing
// lights up and fades within 10 seconds, with its bearing cursor, and the intensity meter of the
// strongest signal. The intercept rows come from the host's sweep on the intercept mount.
#pragma once
#include <cstdint>
#include <vector>

#include "stations/GameObjects.h"
#include "stations/Wexbase/DLLBaseWindow.h"
#include "stations/frame/DisplayWindow.h"
#include "stations/frame/IntensityMeter.h"

// One pass over the ring: the intensity drawn per bearing and the strongest signal.
struct InterceptPass {
    int32_t drawn[360] = {};
    double strongest = 0;
    int32_t strongestBearing = 0;
    int32_t strongestIndex = 0;
    double strongestTime = 0;
};
// Walks the rows after the oldest up to the newest: a signal fades linearly over 10 s, and of two
// on one bearing the brighter stays. Keeps the strongest of an earlier pass when none is brighter.
void ComputeInterceptPass(const PassiveDisplayReply& view, double now, InterceptPass& pass);

// The rows strictly between a triangle's top and bottom, each from its left edge to its right:
// what fills the cursor marker inside its outline.
struct RowSpan {
    int32_t y, left, right;
    bool operator==(const RowSpan&) const = default;
};
std::vector<RowSpan> TriangleRows(GxPoint a, GxPoint b, GxPoint c);

// Its timer (150 ms) repaints it and refreshes the read-outs.
class InterceptDisplayWindow : public DialWindow {
public:
    static constexpr int32_t kTimerId = 20;
    InterceptDisplayWindow(DLLBaseWindow* parent, int32_t x, int32_t y, int32_t w, int32_t h, GxLayer3Base* layer);

    void DrawWindow(GxImage3* target) override;
    int32_t WMTimer(TimerInfo* timer, _Action** actions, int32_t* count) override;

    double Now() const { return view && view->gameTime ? *view->gameTime : 0.0; }
    // The six read-out settings (text) of the strongest signal.
    int32_t AppendReadouts(_Action** actions, int32_t* count);

    PassiveDisplayReply* view = nullptr;
    InterceptPass pass;
    IntensityMeter* meter = nullptr;
    int32_t lastElapsed = 0, interval = 0;
    uint8_t label = 0;
    int32_t outer = 0;
    uint32_t colours[101] = {};

private:
    bool WithinDial(GxPoint point) const override;
    char m_texts[6][24] = {};
};
