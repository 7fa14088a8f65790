// Anchored bitmaps.
#include "Pravel/AnchoredBitmap.h"

#include "Pravel/ControlBitmap.h"

// Shows one picture, either the widget's own bitmap or an image lent by the caller, and moves the
// window so that the anchor point stays put when the picture changes. Both setters drop an own
// bitmap that was in use, switch the source, then re-anchor and repaint.
AnchoredBitmap::AnchoredBitmap(BaseWindow* parentWindow, int32_t widgetId, int32_t px, int32_t py, int32_t pw, int32_t ph, int32_t mode,
                               int32_t scale)
    : BaseWidget(parentWindow, widgetId, px, py, pw, ph, scale), anchorMode(mode)
{
    anchorX = x - (parent ? parent->x : 0);
    anchorY = y - (parent ? parent->y : 0);
}

void AnchoredBitmap::loadMemObjects()
{
    if (foreignImage)
        return;
    if (!archiveName.empty()) {
        ArchiveScope scope(archiveName.c_str());
        BaseWidget::loadMemObjects();
    } else {
        BaseWidget::loadMemObjects();
    }
}

void AnchoredBitmap::unloadMemObjects()
{
    if (!foreignImage)
        BaseWidget::unloadMemObjects();
}

void AnchoredBitmap::SetBitmap(const char* bitmap)
{
    if (!foreignImage)
        unloadMemObjects();
    foreignImage = 0;
    foreign = nullptr;
    SetBitmapName(bitmap);
    loadMemObjects();
    unloaded = 0;
    Reanchor();
    InvalidateThisWin();
}

void AnchoredBitmap::SetImage(GxImage3* image)
{
    // The unload has to come before the flag is set, since unloadMemObjects does nothing while a
    // lent image is shown.
    if (!foreignImage)
        unloadMemObjects();
    foreignImage = 1;
    foreign = image;
    Reanchor();
    InvalidateThisWin();
}

void AnchoredBitmap::Reanchor()
{
    const GxImage3* image = Shown();
    switch (anchorMode) {
    case kCentre:
        // With the anchor at 100, 80 a 40 x 20 picture goes to 80, 70; without a picture the
        // window is not moved.
        if (image)
            MoveWindow(anchorX - image->width / 2, anchorY - image->height / 2, image->width, image->height);
        break;
    case kTopCentre:
        if (image)
            MoveWindow(anchorX - image->width / 2, anchorY, -1, -1);
        break;
    case kTopLeft: MoveWindow(anchorX, anchorY, -1, -1); break;
    default: break;
    }
}

void AnchoredBitmap::DrawBody(GxImage3* target)
{
    GxImage3* image = Shown();
    if (image && layer)
        layer->DrawImageTo(image, 0, 0, target, 0, 0, false);
}
