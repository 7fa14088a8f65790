// Test support: the toolkit started on a test layer, the way the program starts it on its own.
#pragma once
#include "Velmora/graphics/GxLayer3D3DTesting.h"
#include "Pravel/Toolkit.h"

// InitWidgetLibrary without root window, font or application window, so that windows and fonts
// draw through the test layer; the loads of its start-up check are forgotten, so a test sees
// only its own. End with ShutdownWidgetLibrary.
inline void StartToolkitOn(TestLayer& layer)
{
    InitWidgetLibrary(nullptr, nullptr, &layer, nullptr, 800, 600, 3.0);
    layer.loads.clear();
}
