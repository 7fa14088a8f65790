/*
 * Draws a level as a bar of whole steps. The constructor fixes the step in pixels, loadMemObjects
 * fetches the one bitmap its direction uses, and SetLevel stores a level and invalidates the
 * window. DrawWindow then turns the level into pixels, and paints nothing until the bitmap is
 * loaded.
 */
#include "stations/frame/IntensityMeter.h"

#include <algorithm>

#include "stations/frame/StationFrame.h"

IntensityMeter::IntensityMeter(DLLBaseWindow* parent, const char* name, int32_t x, int32_t y, int32_t w, int32_t h, bool horiz,
                               int32_t steps, GxLayer3Base* layer)
    : DLLBaseWindow(parent, name, x, y, w, h, layer, 0), horizontal(horiz)
{
    // The remainder is dropped: 95 pixels in 9 steps give 10. DrawWindow divides by step, so it
    // must not be 0.
    step = steps > 0 ? std::max(1, (horiz ? w : h) / steps) : 1;
}

IntensityMeter::~IntensityMeter() { unloadMemObjects(); }

void IntensityMeter::loadMemObjects()
{
    auto load = reinterpret_cast<DLLServiceLoadScaledBitmap>(HostServiceSlot(DLLSERVICE_LOADSCALEDBITMAP));
    if (!load)
        return;
    if (horizontal && !m_lit)
        m_lit = load("intensity.bmp", -1);
    if (!horizontal && !m_unlit)
        m_unlit = load("unintensity.bmp", -1);
}

void IntensityMeter::unloadMemObjects()
{
    // Clearing each pointer lets the destructor repeat an earlier unload without freeing twice.
    for (GxImage3** image : {&m_lit, &m_unlit}) {
        if (*image && layer)
            layer->FreeImage(*image);
        *image = nullptr;
    }
}

void IntensityMeter::SetLevel(double v)
{
    if (v > 100)
        return;
    level = v;
    InvalidateThisWin();
}

void IntensityMeter::DrawWindow(GxImage3* target)
{
    GxImage3* image = GetClippingImage(target);
    if (!layer || !image)
        return;
    if (horizontal && m_lit) {
        // The cast drops a part step: width 90, step 10 and level 45 give 4.05, so 4 steps or 40
        // pixels.
        const int32_t lit = step * static_cast<int32_t>(level * 0.01 * width / step);
        if (lit > 0)
            layer->DrawImage(m_lit, 0, 0, lit, height, image, 0, 0, false, 1.0f);
    } else if (!horizontal && m_unlit) {
        const int32_t covered = height - step * static_cast<int32_t>(level * 0.01 * height / step);
        if (covered > 0)
            layer->DrawImage(m_unlit, 0, 0, width, covered, image, 0, 0, false, 1.0f);
    }
}
