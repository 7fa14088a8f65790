// The intercept sonar's crew: every 2 s it looks for an intercept not yet alerted, turns the
// display's cursor to it and, a second later, asks the game to mark the platform heard there.
#pragma once
#include <cstdint>

class InterceptDisplayWindow;

struct InterceptCrew {
    double lastAlert[360] = {};
    bool pendingMark = false;
    double nextScan = 2.0;
    double markTime = 0;

    // One tick of the station timer at game time now; the platform to mark, or 0.
    int32_t Tick(double now, InterceptDisplayWindow& display);
};

// The platform the intercept receiver hears within 3 degrees of a bearing, 0 for none.
int32_t InterceptPlatformAt(const InterceptDisplayWindow& display, int32_t bearing);
