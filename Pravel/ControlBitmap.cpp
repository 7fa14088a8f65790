// Bitmap sizes and archive scopes of the controls.
#include "Pravel/ControlBitmap.h"

#include "Velmora/graphics/GxArchive.h"
#include "Velmora/graphics/GxLayer3Base.h"
#include "dibutils/GraphicsContext.h"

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
    ArchiveReader().PushArchive();
    ArchiveReader().SelectArchive(archive);
}

ArchiveScope::~ArchiveScope() { ArchiveReader().PopArchive(); }
