// The intercept sonar's crew.
#include "stations/Liscomb/InterceptCrew.h"

#include "stations/Liscomb/InterceptDisplayWindow.h"

// Plays the operator of an intercept display: it finds new signals, puts the cursor on them and
// reports the contact there. A scan runs at most every two seconds; a find sets a mark one second
// ahead, and the first Tick past that time returns the contact id under the cursor, or 0.
int32_t InterceptPlatformAt(const InterceptDisplayWindow& display, int32_t bearing)
{
    SensorContactList* lookup = display.view ? display.view->contacts : nullptr;
    const SensorContact* c = lookup ? lookup->FindBest(bearing, 0, 0, 0, 3, -1) : nullptr;
    return c && c->ContactId > 0 ? c->ContactId : 0;
}

int32_t InterceptCrew::Tick(double now, InterceptDisplayWindow& display)
{
    const PassiveDisplayReply* view = display.view;
    if (!view || !view->rows || !view->previous || !view->oldest || !view->rowCount)
        return 0;
    if (pendingMark) {
        if (!(now > markTime))
            return 0;
        pendingMark = false;
        nextScan = now + 2;
        return InterceptPlatformAt(display, display.cursor);
    }
    if (!(now > nextScan))
        return 0;
    nextScan = now + 2;
    const int32_t ring = *view->rowCount, newest = *view->previous, oldest = *view->oldest;
    if (ring <= 0 || newest < 0 || newest >= ring || oldest < 0 || oldest >= ring)
        return 0;
    // The last new intercept in walk order (oldest row first, bearings upwards) takes the cursor.
    for (int32_t i = oldest; i != newest;) {
        i = i + 1 >= ring ? 0 : i + 1;
        const BearingRow& row = view->rows[i];
        const size_t cells = row.bins.size();
        for (int32_t j = 0; j < 360 && cells > 0; ++j) {
            // Scales the bearing to the row's cells: with 180 cells, bearing 90 reads cell 45.
            if (row.bins[static_cast<size_t>(j) * cells / 360] == 0 || !(row.time > lastAlert[j]))
                continue;
            if (InterceptPlatformAt(display, j) == 0)
                continue;
            lastAlert[j] = row.time;
            if (now - row.time < 10) {
                display.cursor = j;
                pendingMark = true;
                markTime = now + 1;
            }
        }
    }
    return 0;
}
