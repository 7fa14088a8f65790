// The start-up's display opening with its one fallback.
#include "Velmora/graphics/GxDisplayStart.h"

// Tries the configured display first and, if Init refuses it, hands the fallback to
// writeConfiguration, when one is given, before a second Init whose result goes to the caller.
bool OpenDisplay(GxLayer3D3D& layer, platform::AppWindow* window, bool imagesFromArchive, const DisplayChoice& configured, const GxServices& services,
                 const std::function<void(const DisplayChoice&)>& writeConfiguration)
{
    if (layer.Init(window, imagesFromArchive, &configured, services))
        return true;
    const DisplayChoice fallback{0, 0, 1};
    if (writeConfiguration)
        writeConfiguration(fallback);
    return layer.Init(window, imagesFromArchive, &fallback, services);
}
