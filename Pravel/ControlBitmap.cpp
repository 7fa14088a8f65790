// Bitmap sizes and archive scopes of the controls.
#include "Pravel/ControlBitmap.h"

#include "Velmora/graphics/GxArchive.h"
#include "Velmora/media/IndexArchive.h"
#include "Velmora/graphics/GxLayer3Base.h"
#include "dibutils/GraphicsContext.h"

bool GetControlBitmapSize(const char* name, int32_t* width, int32_t* height)
{
    if (!name || !name[0])
        return false;
    int32_t w = 0, h = 0;
    if (GetArchiveBitmapSize(name, &w, &h)) {
        if (width) *width = w;
        if (height) *height = h;
        return true;
    }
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
