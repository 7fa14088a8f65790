// Opening the display at start-up: the configured adapter, device and mode, and when that fails
// the fallback to adapter 0, device 0, mode 1 (800 x 600), written back to the configuration first.
#pragma once
#include <functional>

#include "Velmora/graphics/GxLayer3D3D.h"

// True when the layer is open. A second failure leaves the layer's error text for the message.
bool OpenDisplay(GxLayer3D3D& layer, platform::AppWindow* window, bool imagesFromArchive, const DisplayChoice& configured, const GxServices& services,
                 const std::function<void(const DisplayChoice&)>& writeConfiguration);
