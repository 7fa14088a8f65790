// Background bitmap loading: the caller gets a quickly rescaled copy at once, and a worker makes
// a filtered copy in memory of its own. The window thread installs finished copies, once per
// frame, into windows that are not waiting for a repaint; workers never touch windows or the
// layer. Cancelling (a window's unload does it) makes the worker drop what it made.
#pragma once
#include <cstdint>

#include "Velmora/graphics/GxLayer3Base.h"
#include "dibutils/PixelView.h"

class BaseWindow;

// The bitmap resized by the design scale (nearest neighbour), null when it does not load. frames
// is -1 for one image, else the frame count of a strip with one-pixel separators. The finished
// image later replaces *slot; the slot owns its image, so the image it replaces is freed then.
GxImage3* LoadBitmapInBackground(const char* name, int32_t frames, BaseWindow* target, GxImage3** slot);
// Every pending load of the window is dropped; it will get no image.
void CancelBackgroundLoads(BaseWindow* window);
// Installs the finished images whose window has a redraw count of 0 (the main loop runs this
// every turn once a load was started); joins the workers that ended.
void InstallFinishedBackgroundLoads();
int32_t PendingBackgroundLoads();
// Loads whose worker has ended, installed or not.
int32_t FinishedBackgroundLoads();
// Lanczos3 rescaling (support 3) of a view to width x height into a 16-bit view; safe from any
// thread (the rescaler's shared tables are taken in turn). False when nothing could be drawn.
bool FilterPixels(const PixelView& from, int32_t width, int32_t height, const PixelView& to, int32_t pixelMode);
// A new 16-bit image of the size, filtered from the source; null when it cannot be made.
GxImage3* FilteredCopy(GxLayer3Base* layer, GxImage3* source, int32_t width, int32_t height);
// The layer's 16-bit pixel format (565 unless the layer says otherwise).
int32_t LayerPixelMode(GxLayer3Base* layer);

// Blocks until every worker whose start delay has passed on the clock has ended (a program on a
// manual clock calls it each frame, so its results do not depend on the machine's speed).
void WaitForStartedBackgroundLoads();
// Cancels and joins every worker (the toolkit's shut-down).
void ShutdownBackgroundLoads();
