// What the stations' picture windows share: the timer that repaints a window while it is shown,
// the press that a pointer leaving or coming back ends, the host's text services in the window's
// font, and the palette in the display's pixel format.
#pragma once
#include <cstdint>

#include "stations/Wexbase/DLLBaseWindow.h"

class DisplayWindow : public DLLBaseWindow {
public:
    // interval 0: the window keeps no timer of its own.
    DisplayWindow(DLLBaseWindow* parent, const char* name, int32_t x, int32_t y, int32_t w, int32_t h, GxLayer3Base* layer,
                  int32_t timerId, int32_t interval);
    ~DisplayWindow() override;

    // The timer starts with the first showing and stops when the window is put away.
    void loadMemObjects() override;
    void unloadMemObjects() override;
    int32_t WMLButtonUp(GxPoint point, _Action** actions, int32_t* count) override;
    int32_t WMMouseEnter(DLLBaseWindow* left, GxPoint screenPoint, _Action** actions, int32_t* count) override;
    int32_t WMMouseLeave(DLLBaseWindow* entered, _Action** actions, int32_t* count) override;

    TimerInfo* timer = nullptr;
    bool pressed = false;
    HostFont* font = nullptr;

protected:
    void DrawText(GxImage3* image, int32_t x, int32_t y, const char* text);
    // The text's width in the font; 8 when the host cannot measure.
    int32_t TextWidth(const char* text);
    void TextColour(uint32_t colour);

private:
    int32_t m_timerId, m_interval;
};

// A round display with a bearing cursor: a press within the dial puts the cursor on the bearing
// under it (north up, the dial as wide as the window) and a drag moves it.
class DialWindow : public DisplayWindow {
public:
    using DisplayWindow::DisplayWindow;
    int32_t WMLButtonDown(GxPoint point, _Action** actions, int32_t* count) override;
    int32_t WMMouseMove(GxPoint point, _Action** actions, int32_t* count) override;

    int32_t cursor = 0;

protected:
    // Whether a press at the point lands on the dial.
    virtual bool WithinDial(GxPoint point) const = 0;
};

// The colours as the display packs them: each drawn once into a 1 x 1 image and read back.
// False, packed untouched, when the layer gives no such image.
bool PackColours(GxLayer3Base* layer, const uint32_t* colours, int32_t n, uint16_t* packed);
// A colour written 0x00RRGGBB as the layer's colour settings take it, 0x00BBGGRR.
inline uint32_t LayerColourOf(uint32_t rgb) { return ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF); }
// palette[0] the background, palette[i] (1 to 100) the colour's channels scaled by i / 101: 101
// entries written.
void FadeRamp(uint32_t colour, uint32_t background, uint32_t* palette);
