// Bitmap sizes and archive scopes of the controls.
#include "Pravel/ControlBitmap.h"

#include "Pravel/Toolkit.h"
#include "Velmora/graphics/GxLayer3Base.h"

bool GetControlBitmapSize(const char* name, int32_t* width, int32_t* height)
{
    if (!name || !name[0])
        return false;
    // The toolkit sees archives only through the 2D layer, so the size is the loaded image's.
    GxLayer3Base* layer = GetGraphicsContext();
    if (!layer)
        return false;
    GxImage3* image = layer->LoadImage(name, 1, nullptr);
    if (!image)
        return false;
    if (width) *width = image->width;
    if (height) *height = image->height;
    layer->FreeImage(image);
    return true;
}

ArchiveScope::ArchiveScope(const char* archive)
{
    GxLayer3Base* layer = GetGraphicsContext();
    reader = layer ? layer->Services().archive : nullptr;
    if (!reader)
        return;
    reader->PushArchive();
    reader->SelectArchive(archive);
}

ArchiveScope::~ArchiveScope()
{
    if (reader)
        reader->PopArchive();
}
