// The toolkit's process-wide settings and small shared services: start-up and shut-down, the
// current graphics layer, default font and cursor, click-sound switches, the frame and pre-exit
// hooks, the design-to-screen scale, scaled bitmap loading and bitmap tiling.
#pragma once
#include <cstdint>
#include <string>

#include "Velmora/graphics/GxLayer3Base.h"

class BaseWindow;
class Font;
namespace platform {
struct AppWindow;
}

// True when every dialog frame bitmap was found in the archive "shared".
bool InitWidgetLibrary(BaseWindow* root, Font* defaultFont, GxLayer3Base* layer, platform::AppWindow* appWindow, int32_t screenWidth,
                       int32_t screenHeight, double zoomFilterSupport);
bool WidgetLibraryStarted();
// Releases the screen-zoom tables and forgets the layer.
void ShutdownWidgetLibrary();
// The layer handed to InitWidgetLibrary, which windows, fonts and the rescaling draw through;
// null before that and after ShutdownWidgetLibrary.
GxLayer3Base* GetGraphicsContext();

BaseWindow* GetRootWindow();
Font* GetDefaultFont();
void SetDefaultFont(Font* font);

constexpr int32_t kMaxCursorNameLength = 18;
const char* GetDefaultCursorName();
// 0 for a name of 19 characters or more (the old name stays); else the length plus one.
int32_t SetDefaultCursorName(const char* name);

void SetClickSoundsEnabled(int32_t enabled);
int32_t ClickSoundsEnabled();
void SetClickSoundVolume(int32_t volume);
int32_t ClickSoundVolume();

// The scroll-bar skin new scrollers take: bitmaps of thumb, the two arrows and the track.
struct ScrollSkin {
    std::string thumb, arrowA, arrowB, track;
    int32_t valueA = 0, valueB = 0;
};
void SetDefaultVerticalScrollSkin(const char* thumb, const char* up, const char* down, const char* track, int32_t a, int32_t b);
void SetDefaultHorizontalScrollSkin(const char* thumb, const char* left, const char* right, const char* track, int32_t a, int32_t b);
const ScrollSkin& DefaultVerticalScrollSkin();
const ScrollSkin& DefaultHorizontalScrollSkin();

using FrameHook = intptr_t (*)();
void SetFrameHook(FrameHook hook);
// The hook's result, or 0 without one.
intptr_t RunFrameHook();
// Runs before a fatal error ends the process. The window tree is still on the stack then, so
// the hook saves what must be saved and deletes no windows.
using PreExitHook = void (*)();
void SetPreExitHook(PreExitHook hook);
PreExitHook GetPreExitHook();

void SetDesignScale(int32_t xNum, int32_t xDen, int32_t yNum, int32_t yDen);
void GetDesignScale(int32_t* xNum, int32_t* xDen, int32_t* yNum, int32_t* yDen);
// Each given value becomes ref + (value - ref) x num / den, ref being the reference window's
// absolute position (0 without one).
void ScaleToScreen(int32_t* x, int32_t* y, BaseWindow* reference);
// The bitmap resized by the design scale (nearest neighbour); null when it does not load.
GxImage3* LoadDesignScaledBitmap(const char* name);
// The bitmap scaled from the 800 x 600 design screen to the display; frames -1 for one image.
GxImage3* LoadScaledBitmap(const char* name, int32_t frames);
// A new image of the given size sampled from the source by nearest neighbour (8 and 16 bits).
GxImage3* ResizeImageNearest(GxLayer3Base* layer, GxImage3* source, int32_t width, int32_t height);

// Fills the rectangle with copies of the tile from (left, top); unless mode is 10 the dialog
// bevel follows.
void TileBitmap(GxImage3* surface, GxImage3* tile, int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t spare, int32_t mode);
void DrawDialogBevel(GxImage3* surface, int32_t x, int32_t y, int32_t w, int32_t h);
// Paints a control's ground over its whole surface: mode 1 the colour, mode 0 the tile (when it
// has one), any other mode the parent's background showing through.
void DrawControlGround(BaseWindow* control, GxImage3* surface, int32_t mode, uint32_t colour, GxImage3* tile);
