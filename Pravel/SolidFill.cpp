// Solid fills for the dialogs, panels and menus.
#include "Pravel/SolidFill.h"

#include "Pravel/Toolkit.h"

// Sets fill mode and colour between a push and a pop that must stay paired; without a layer or
// surface nothing is drawn.
void FillArea(GxImage3* surface, int32_t left, int32_t top, int32_t right, int32_t bottom, uint32_t colour)
{
    GxLayer3Base* layer = GetGraphicsContext();
    if (!layer || !surface)
        return;
    layer->PushDrawState();
    layer->SetFillMode(2);
    layer->SetBackColor(colour);
    layer->FillRectangle(surface, left, top, right, bottom);
    layer->PopDrawState();
}
