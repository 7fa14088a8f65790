// The round bearing displays' shared arithmetic: the bearing under a point of the dial, and the
// walk over a passive ring whose signals fade out within ten seconds.
#pragma once
#include <cmath>
#include <cstdint>
#include <cstring>

#include "stations/GameObjects.h"

// Bearing of a point of a dial w pixels wide (its centre at (w/2, w/2)), north up, 0 at the centre.
inline int32_t DialBearingAt(int32_t x, int32_t y, int32_t w)
{
    constexpr double kDegrees = 57.29577951307855;
    const double dx = x - w / 2, dy = w / 2 - y;
    if (dx == 0 && dy == 0)
        return 0;
    // A hair added so that due south is not cut to 179 by the degree conversion.
    return static_cast<int32_t>(std::fmod(450 - std::atan2(dy, dx) * kDegrees + 1e-9, 360));
}

// Walks the rows after the oldest up to the newest: a signal fades linearly over 10 s, and of two
// on one bearing the brighter stays (faded levels of 101 and more are passed over). drawn is
// cleared first; raised(bearing, level, row time) is told each time a bearing's level goes up.
// Nothing more when the ring's indices are missing or out of range.
template <class Raised>
void FadeBearingRows(const PassiveDisplayReply& view, double now, int32_t (&drawn)[360], Raised raised)
{
    std::memset(drawn, 0, sizeof drawn);
    if (!view.rows || !view.previous || !view.oldest || !view.rowCount)
        return;
    const int32_t ring = *view.rowCount, newest = *view.previous, oldest = *view.oldest;
    if (ring <= 0 || newest < 0 || newest >= ring || oldest < 0 || oldest >= ring)
        return;
    for (int32_t i = oldest; i != newest;) {
        i = i + 1 >= ring ? 0 : i + 1;
        const BearingRow& row = view.rows[i];
        const size_t cells = row.bins.size();
        const double age = now - row.time;
        if (cells == 0 || !(age < 10))
            continue;
        for (int32_t b = 0; b < 360; ++b) {
            const uint8_t level = row.bins[static_cast<size_t>(b) * cells / 360];
            if (level == 0)
                continue;
            const double t = level * (10 - age) * 0.1;
            if (!(t > drawn[b]) || !(t < 101))
                continue;
            drawn[b] = static_cast<int32_t>(t);
            raised(b, t, row.time);
        }
    }
}
