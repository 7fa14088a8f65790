/*
 * Runs the picture windows' repaint timer and press state, passes text on to the host's services,
 * and builds packed colours and fading palettes. The timer handle doubles as the mark that a timer
 * is running: loading adds one only when it is null, and unloading clears it. The pressed flag is
 * shared between the two window classes: the dial sets it on a press and moves its cursor only
 * while it is set, and the base window clears it.
 */
#include "stations/frame/DisplayWindow.h"

#include <cstring>

#include "stations/frame/BearingRing.h"
#include "stations/frame/StationFrame.h"

DisplayWindow::DisplayWindow(DLLBaseWindow* parent, const char* name, int32_t x, int32_t y, int32_t w, int32_t h, GxLayer3Base* layer,
                             int32_t timerId, int32_t interval)
    : DLLBaseWindow(parent, name, x, y, w, h, layer, 0), m_timerId(timerId), m_interval(interval)
{
}

DisplayWindow::~DisplayWindow() { RemoveTimer(timer); }

void DisplayWindow::loadMemObjects()
{
    // A second load without an unload between would otherwise add another timer and lose the
    // handle of the first.
    if (!timer && m_interval > 0)
        timer = AddTimer(this, m_timerId, m_interval);
}

void DisplayWindow::unloadMemObjects()
{
    RemoveTimer(timer);
    // Cleared so that the next load starts a timer again and the destructor does not hand over a
    // removed one.
    timer = nullptr;
}

int32_t DisplayWindow::WMLButtonUp(GxPoint, _Action**, int32_t*)
{
    pressed = false;
    return 0;
}

int32_t DisplayWindow::WMMouseEnter(DLLBaseWindow* left, GxPoint screen, _Action** actions, int32_t* count)
{
    pressed = false;
    return DLLBaseWindow::WMMouseEnter(left, screen, actions, count);
}

int32_t DisplayWindow::WMMouseLeave(DLLBaseWindow* entered, _Action** actions, int32_t* count)
{
    pressed = false;
    return DLLBaseWindow::WMMouseLeave(entered, actions, count);
}

void DisplayWindow::DrawText(GxImage3* image, int32_t x, int32_t y, const char* text)
{
    auto draw = reinterpret_cast<DLLServiceDrawText>(HostServiceSlot(DLLSERVICE_DRAWTEXT));
    if (draw && text)
        draw(font, image, x, y, text, static_cast<int32_t>(std::strlen(text)));
}

int32_t DisplayWindow::TextWidth(const char* text)
{
    auto measure = reinterpret_cast<DLLServiceMeasureText>(HostServiceSlot(DLLSERVICE_MEASURETEXT));
    // The first entry is the width returned when the service or the text is missing.
    int32_t size[2] = {8, 10};
    if (measure && text)
        measure(font, text, static_cast<int32_t>(std::strlen(text)), size);
    return size[0];
}

void DisplayWindow::TextColour(uint32_t colour)
{
    if (auto textColour = reinterpret_cast<DLLServiceSetTextColor>(HostServiceSlot(DLLSERVICE_SETTEXTCOLOR)))
        textColour(font, colour);
}

int32_t DialWindow::WMLButtonDown(GxPoint p, _Action** actions, int32_t* count)
{
    if (!WithinDial(p))
        return 0;
    // Set before the call below, which ignores a move without a press; the press then places the
    // cursor as a drag would.
    pressed = true;
    return WMMouseMove(p, actions, count);
}

int32_t DialWindow::WMMouseMove(GxPoint p, _Action**, int32_t*)
{
    // WithinDial is not asked here, so a drag past the rim goes on turning the cursor.
    if (pressed) {
        cursor = DialBearingAt(p.x, p.y, width);
        InvalidateThisWin();
    }
    return 0;
}

bool PackColours(GxLayer3Base* layer, const uint32_t* colours, int32_t n, uint16_t* packed)
{
    GxImage3* probe = layer ? layer->CreateImage(1, 1, 16, 1, nullptr) : nullptr;
    if (!probe || !probe->pixels) {
        // An image that came without pixels must still be given back to the layer.
        if (probe)
            layer->FreeImage(probe);
        return false;
    }
    for (int32_t i = 0; i < n; ++i) {
        // The layer's foreground colour is not restored: it is left at the last colour packed.
        layer->SetForegroundColor(colours[i]);
        layer->DrawPoint(probe, 0, 0);
        std::memcpy(&packed[i], probe->pixels, sizeof(uint16_t));
    }
    layer->FreeImage(probe);
    return true;
}

// Dividing by 101 keeps the top step just below the full colour: a channel of 255 gives 2 at step
// 1 and 252 at step 100. The background is not mixed in, so low steps run towards black whatever
// palette[0] holds.
void FadeRamp(uint32_t c, uint32_t background, uint32_t* palette)
{
    palette[0] = background;
    for (uint32_t i = 1; i <= 100; ++i) {
        const uint32_t r = (c & 0xFF) * i / 101, g = ((c >> 8) & 0xFF) * i / 101, b = ((c >> 16) & 0xFF) * i / 101;
        palette[i] = r | (g << 8) | (b << 16);
    }
}
