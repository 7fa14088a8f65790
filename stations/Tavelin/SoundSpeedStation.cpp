// The sound speed plot: frame and depth scale, the layer marker, the profile down to the probe's
// depth and the table of the profile's points.
#include "stations/Tavelin/SoundSpeedStation.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "stations/frame/StationFrame.h"

// Sets both times at once. The start waits for a third of a second per unit of own depth, and the
// sinking lasts a tenth of a second per metre of bottom: at time 30, depth 196 and bottom -1000,
// the start is 95.33 and the end 195.33. Below -1524 the duration stays at 152.4, the value the
// formula gives at -1524, so there is no jump. Without a profile the end equals the start.
void SoundSpeedStationModel::LaunchProbe()
{
    const double now = Now();
    probeStart = now + std::abs(own ? own->Depth : 0) / 3.0;
    const double bottom = profile ? profile->BottomDepth : 0.0;
    probeEnd = bottom >= -1524.0 ? probeStart - bottom * 0.1 : probeStart + 152.4;
}

void SoundSpeedStationModel::RestoreProbe(double end, double start)
{
    // One bad time discards both, so Launched never sees half a launch.
    const bool valid = std::isfinite(end) && std::isfinite(start) && end >= 0 && start >= 0;
    probeEnd = valid ? end : -1.0;
    probeStart = valid ? start : -1.0;
}

int32_t SoundSpeedStationModel::ScaleIndexFor() const
{
    if (!profile || !std::isfinite(profile->BottomDepth))
        return 3;
    // Depths are negative downwards, hence fabs. The limits ascend, so the first one above the
    // depth is the tightest scale: -153 m is 501.96 ft, just over 500, and takes index 1. A bottom
    // beyond 5000 ft matches none and falls through to index 3.
    const double d = std::fabs(std::trunc(profile->BottomDepth) * kSspFeetPerMetre);
    for (int32_t i = 0; i < 5; ++i)
        if (kSspDepthLimits[i] > d)
            return i;
    return 3;
}

bool SoundSpeedStationModel::ProfileDrawable() const
{
    // The point count must be checked before the loop, which uses it to index the fixed arrays.
    // The depth bound of 1e6 keeps the later conversions of depths to int32_t pixels and feet
    // within range.
    if (!profile || profile->PointCount < 2 || profile->PointCount > SoundSpeedProfileView::kPoints)
        return false;
    if (!std::isfinite(profile->BottomDepth) || !std::isfinite(profile->LayerDepth))
        return false;
    for (int32_t i = 0; i < profile->PointCount; ++i)
        if (!std::isfinite(profile->SoundSpeeds[i]) || !std::isfinite(profile->Depths[i]) || std::fabs(profile->Depths[i]) > 1e6)
            return false;
    return true;
}

// The frame's edges are relative to the window, with the bottom edge at its full height. rowOrigin
// is computed from top, which is declared earlier and so already holds its default 5: a tableTop
// of 60 gives 80.
SoundSpeedPlotWindow::SoundSpeedPlotWindow(DLLBaseWindow* parent, int32_t x, int32_t y, int32_t w, int32_t h, GxLayer3Base* layer,
                                           int32_t rightEdge, int32_t tableTop)
    : DLLBaseWindow(parent, "sspplot", x, y, w, h, layer, 0), right(rightEdge), bottom(h), rowOrigin(top + tableTop + 15)
{
}

SoundSpeedPlotWindow::~SoundSpeedPlotWindow()
{
    RemoveTimer(timer);
    timer = nullptr;
    if (m_saved && layer)
        layer->FreeImage(m_saved);
}

void SoundSpeedPlotWindow::loadMemObjects()
{
    // Redrawn twice a second while shown, so the probe's reveal needs no input.
    if (!timer)
        timer = AddTimer(this, kTimerId, 500);
}

void SoundSpeedPlotWindow::unloadMemObjects()
{
    // Clearing the pointer matters: loadMemObjects adds a timer only when it is null, so a station
    // shown again gets its redraws back.
    RemoveTimer(timer);
    timer = nullptr;
}

int32_t SoundSpeedPlotWindow::WMTimer(TimerInfo*, _Action**, int32_t*)
{
    InvalidateThisWin();
    return 0;
}

void SoundSpeedPlotWindow::Text(GxImage3* image, int32_t x, int32_t y, const char* text, uint32_t colour)
{
    if (auto textColour = reinterpret_cast<DLLServiceSetTextColor>(HostServiceSlot(DLLSERVICE_SETTEXTCOLOR)))
        textColour(model ? model->font : nullptr, colour);
    if (auto draw = reinterpret_cast<DLLServiceDrawText>(HostServiceSlot(DLLSERVICE_DRAWTEXT)))
        draw(model ? model->font : nullptr, image, x, y, text, static_cast<int32_t>(std::strlen(text)));
}

void SoundSpeedPlotWindow::DrawWindow(GxImage3* target)
{
    // Reset before the early return below, so a draw that is refused reports zero segments and
    // rows instead of the previous figures.
    segmentsDrawn = rowsDrawn = 0;
    layerShown = false;
    GxImage3* image = GetClippingImage(target);
    // Only 16-bit images are accepted, because the background copy below counts two bytes per
    // pixel.
    if (!layer || !model || !image || !image->pixels || image->bitsPerPixel != 16)
        return;
    SoundSpeedStationModel& m = *model;
    m.scaleIndex = m.ScaleIndexFor();
    const int32_t limit = kSspDepthLimits[m.scaleIndex];
    // The background the window covers, kept from the first draw and put back each time.
    const size_t rowBytes = static_cast<size_t>(std::min(width, image->width)) * 2;
    // Putting the background back erases the last draw's curve and text, which would otherwise
    // pile up. Rows are copied one by one because the two images can differ in pitch, and rowBytes
    // stops at the narrower width.
    if (!m_saved) {
        m_saved = layer->CreateImage(width, height, 16, 1, nullptr);
        if (m_saved && m_saved->pixels)
            for (int32_t y = 0; y < height && y < image->height; ++y)
                std::memcpy(m_saved->pixels + static_cast<size_t>(y) * m_saved->pitch, image->pixels + static_cast<size_t>(y) * image->pitch, rowBytes);
    } else if (m_saved->pixels) {
        for (int32_t y = 0; y < height && y < image->height; ++y)
            std::memcpy(image->pixels + static_cast<size_t>(y) * image->pitch, m_saved->pixels + static_cast<size_t>(y) * m_saved->pitch, rowBytes);
    }
    layer->PushDrawState();
    layer->SetForegroundColor(m.lineColour);
    layer->SetPenWidth(1);
    layer->DrawLine(image, left, top, right, top);
    layer->DrawLine(image, right, top, right, bottom - 1);
    layer->DrawLine(image, right, bottom - 1, left, bottom - 1);
    layer->DrawLine(image, left, bottom - 1, left, top);
    char text[32];
    for (int32_t i = 0; i <= 5; ++i) {
        // Six ticks at whole-pixel steps: a height of 420 gives (420 - 5 - 5) / 5 = 82, so they
        // fall at 5, 87 and on to 415. The limits all divide by five, so the labels are exact.
        const int32_t y = top + i * ((bottom - top - 5) / 5);
        layer->DrawLine(image, left, y, left - 5, y);
        std::snprintf(text, sizeof text, "%d", i * (limit / 5));
        Text(image, 15, y - 7, text, m.lineColour);
    }
    const double now = m.Now();
    const bool drawable = m.ProfileDrawable();
    const SoundSpeedProfileView* p = m.profile;
    double probeLimit = 0;
    bool drawProfile = drawable;
    // With no launch, or once the probe is down, the limit is the bottom itself and the layer
    // marker is shown. The marker stays hidden during a descent.
    if (!m.Launched() || now >= m.probeEnd) {
        probeLimit = drawable ? p->BottomDepth : 0;
        if (drawable) {
            const double layerFeet = std::trunc(p->LayerDepth * kSspFeetPerMetre);
            std::snprintf(text, sizeof text, "%d", static_cast<int32_t>(std::fabs(layerFeet)));
            Text(image, 600, 400, text, m.tableColour);
            // Feet are negative, so subtracting moves down the window: a layer at -60 m is -196
            // ft, and on the 4000 ft scale with top 5 and bottom 420 the line lies 20 pixels below
            // the top, at 25.
            const int32_t y = top - static_cast<int32_t>(layerFeet / limit * (bottom - top));
            layer->SetForegroundColor(m.lineColour);
            layer->DrawLine(image, left, y, right, y);
            layerShown = true;
        }
    } else if (now <= m.probeStart) {
        drawProfile = false;
    } else {
        // The depth reached grows linearly with time: 25 s into a 100 s descent to -1000 it is
        // -250. The branches above leave only times strictly between start and end, so the divisor
        // is positive.
        probeLimit = p ? p->BottomDepth * (now - m.probeStart) / (m.probeEnd - m.probeStart) : 0;
    }
    if (drawProfile) {
        auto speed = [&](int32_t i) { return p->SoundSpeeds[i] * kSspMetresPerYard; };
        // The range covers every point, not just the revealed ones, so the curve keeps its
        // horizontal scale while it grows. The margin of 20 on each side also keeps high - low
        // above zero when all speeds are equal.
        double low = 1e9, high = -1e9;
        for (int32_t i = 0; i < p->PointCount; ++i) {
            low = std::min(low, std::trunc(speed(i)));
            high = std::max(high, std::trunc(speed(i)));
        }
        low -= 20;
        high += 20;
        auto xOf = [&](int32_t i) { return left + static_cast<int32_t>((speed(i) - low) / (high - low) * (right - left)); };
        auto yOf = [&](int32_t i) {
            return top - static_cast<int32_t>(std::trunc((bottom - top) * std::trunc(p->Depths[i] * kSspFeetPerMetre) / limit));
        };
        // A segment is drawn once the probe has passed its upper point, so its lower end may lie
        // deeper than the probe. The last point starts no segment and gets no table row: 24 points
        // make at most 23 of each.
        for (int32_t i = 0; probeLimit < p->Depths[i] && i < p->PointCount - 1; ++i) {
            layer->SetForegroundColor(m.lineColour);
            layer->DrawLine(image, xOf(i), yOf(i), xOf(i + 1), yOf(i + 1));
            ++segmentsDrawn;
            if (i < 23) {
                std::snprintf(text, sizeof text, "%d", static_cast<int32_t>(std::trunc(p->Depths[i] * kSspFeetPerMetre)));
                Text(image, 480, rowOrigin + 13 * i, text, m.tableColour);
                std::snprintf(text, sizeof text, "%9.2f", speed(i));
                if (i == 0)
                    firstRowSpeed = speed(i);
                Text(image, 580, rowOrigin + 13 * i, text, m.tableColour);
                ++rowsDrawn;
            }
        }
    }
    layer->PopDrawState();
}
