// Pictures fitted to the screen: a control that shows any image at its own size (a scaled copy
// when the sizes differ), and the loading of design-screen images scaled to the display.
#pragma once
#include <cstdint>

#include "Pravel/BaseWidget.h"

class ImageBox : public BaseWidget {
public:
    ImageBox(BaseWindow* parent, int32_t id, int32_t x, int32_t y, int32_t w, int32_t h, int32_t scale);
    ~ImageBox() override;

    void DrawBody(GxImage3* surface) override;
    // An image of the control's size is shown as it is and stays the caller's; any other size is
    // shown through a scaled copy the control owns. Null shows nothing.
    void SetImage(GxImage3* image);
    GxImage3* Shown() const { return shown; }
    bool OwnsCopy() const { return ownsCopy; }

private:
    void FreeCopy();

    GxImage3* shown = nullptr;
    bool ownsCopy = false;
};

// The image drawn for the 800 x 600 design screen, scaled to a display of the given size: whole
// (frames -1) or as a strip of frames with one-pixel gaps, each frame scaled on its own. At a
// display width of 800 the loaded image itself. Null when it does not load. The caller owns it.
GxImage3* LoadImageScaledToScreen(const char* name, int32_t frames, int32_t displayWidth, int32_t displayHeight);
// The same for the current screen size.
GxImage3* LoadImageScaledToScreen(const char* name, int32_t frames);
