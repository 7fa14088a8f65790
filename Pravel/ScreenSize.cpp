// Screen size of the current graphics layer.
#include "Pravel/ScreenSize.h"

#include "Pravel/Toolkit.h"

// Reports the graphics layer's screen size, or 800 x 600 unless both dimensions are positive;
// either output pointer may be null.
void GetScreenSize(int32_t* width, int32_t* height)
{
    int32_t w = 800, h = 600;
    if (GxLayer3Base* layer = GetGraphicsContext(); layer && layer->ScreenWidth() > 0 && layer->ScreenHeight() > 0) {
        w = layer->ScreenWidth();
        h = layer->ScreenHeight();
    }
    if (width)
        *width = w;
    if (height)
        *height = h;
}
