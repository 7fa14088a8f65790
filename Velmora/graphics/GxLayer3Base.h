// The abstract 2D drawing layer: every screen, the widget toolkit and every station draws through
// the one instance. Station plug-ins call it through this table, so the order of the operations
// below is fixed.
#pragma once
#include <cstdint>
#include <string>

#include "Velmora/graphics/AdapterInfo.h"
#include "Velmora/graphics/GxImage3.h"
#include "dibutils/GxServices.h"

namespace platform {
struct AppWindow;
}
class GxRenderer;

struct GxRect {
    int32_t left, top, right, bottom;
};

struct GxPoint {
    int32_t x, y;
};

// Called once per frame with its user value (wide enough for a pointer).
using GxFrameCallback = void (*)(uintptr_t userValue);

class GxLayer3Base {
public:
    virtual ~GxLayer3Base() = default;

    // Device, images and copies. A null image argument means the screen where noted.
    // The application window, made for OpenGL (platform::gl::SetWindowContextAttributes() before
    // platform::CreateAppWindow); without one the device opens a window of its own. The layer keeps
    // a copy of the services.
    virtual bool Init(platform::AppWindow* window, bool imagesFromArchive, const DisplayChoice* choice, const GxServices& services) = 0;
    virtual void Shutdown() = 0;
    virtual void GetAdapterList(int32_t* count, const AdapterInfo** list) = 0;
    virtual GxImage3* LoadImage(const char* fileName, int32_t kind, GxImage3* reuse) = 0;
    virtual GxImage3* CreateImage(int32_t width, int32_t height, int32_t bitsPerPixel, int32_t kind, const char* textureName) = 0;
    virtual bool FreeImage(GxImage3* image) = 0;
    virtual bool DrawImage(GxImage3* source, int32_t sx, int32_t sy, int32_t width, int32_t height, GxImage3* destination, int32_t dx,
                           int32_t dy, bool transparent, float scale) = 0;
    virtual bool DrawImageTo(GxImage3* source, int32_t sx, int32_t sy, GxImage3* destination, int32_t dx, int32_t dy, bool transparent) = 0;
    virtual bool DrawImageAt(GxImage3* source, int32_t x, int32_t y, bool transparent) = 0;
    virtual bool GrabScreen(GxImage3* image, int32_t x, int32_t y, int32_t width, int32_t height) = 0;
    virtual void MakeClipImage(GxImage3* source, GxImage3* view, int32_t x, int32_t y, int32_t width, int32_t height) = 0;
    virtual bool DrawMask(GxImage3* mask, int32_t sx, int32_t sy, GxImage3* destination, int32_t dx, int32_t dy, int32_t width,
                          int32_t height, bool blend, uint16_t packedColour) = 0;

    // Cursor, screen and frame.
    // The current cursor bitmap name, empty when there is none.
    virtual std::string GetCursorName() = 0;
    virtual void SetCursor(const char* bitmapName, bool notify) = 0;
    virtual void ShowCursor(bool show) = 0;
    virtual GxImage3* LockScreen() = 0;
    virtual bool UnlockScreen() = 0;
    virtual void AddFrameCallback(GxFrameCallback function, uintptr_t userValue, int32_t order) = 0;
    virtual void RemoveFrameCallback(GxFrameCallback function, uintptr_t userValue) = 0;
    virtual void RemoveFrameCallbackByOrder(int32_t order) = 0;
    virtual void ClearFrameCallbacks() = 0;
    virtual bool SetScreenSize(int32_t width, int32_t height) = 0;
    virtual bool Flip() = 0;
    virtual void ReleaseSurfaces() = 0;
    virtual void RestoreSurfaces() = 0;
    virtual int32_t ClearScreen(const GxRect* area) = 0;

    // Draw state.
    virtual void PushDrawState() = 0;
    virtual void PopDrawState() = 0;
    virtual uint32_t SetColor(uint32_t colour) = 0;
    virtual uint32_t SetBackColor(uint32_t colour) = 0;
    virtual int32_t SetPenWidth(int32_t width) = 0;
    virtual int32_t GetPenWidth() = 0;
    virtual int32_t SetPenShape(int32_t shape) = 0;
    virtual int32_t GetPenShape() = 0;
    virtual bool SetFrameInside(bool inside) = 0;
    virtual bool GetFrameInside() = 0;
    virtual uint32_t GetForegroundColor() = 0;
    virtual uint8_t GetForegroundIndex() = 0;
    virtual uint32_t GetBackgroundColor() = 0;
    virtual uint8_t GetBackgroundIndex() = 0;
    virtual int32_t SetFillMode(int32_t mode) = 0;
    virtual int32_t GetFillMode() = 0;

    // Raster drawing into locked images.
    virtual void DrawPoint(GxImage3* image, int32_t x, int32_t y) = 0;
    virtual void DrawLine(GxImage3* image, int32_t x1, int32_t y1, int32_t x2, int32_t y2) = 0;
    virtual void MoveTo(int32_t x, int32_t y) = 0;
    virtual void LineTo(GxImage3* image, int32_t x, int32_t y) = 0;
    virtual void DrawHLine(GxImage3* image, int32_t x1, int32_t x2, int32_t y) = 0;
    virtual void DrawVLine(GxImage3* image, int32_t x, int32_t y1, int32_t y2) = 0;
    virtual void DrawPolyline(GxImage3* image, const GxPoint* points, int32_t count) = 0;
    virtual void DrawCircle(GxImage3* image, int32_t cx, int32_t cy, int32_t radius) = 0;
    virtual void DrawRectangle(GxImage3* image, int32_t x1, int32_t y1, int32_t x2, int32_t y2) = 0;
    virtual void FillRectangle(GxImage3* image, int32_t x1, int32_t y1, int32_t x2, int32_t y2) = 0;

    // Image locks and palettes (four bytes per entry: blue, green, red, unused).
    virtual bool LockImage(GxImage3* image) = 0;
    virtual bool UnlockImage(GxImage3* image) = 0;
    virtual void GetPalette(GxImage3* image, uint8_t* entries) = 0;
    virtual void SetPalette(GxImage3* image, const uint8_t* entries, int32_t count) = 0;
    virtual void Idle() = 0;
    virtual void ReportError(const char* text, int32_t code) = 0;
    virtual void SetCursorHotSpot(const char* bitmapName) = 0;
    virtual uint32_t SetForegroundColor(uint32_t colour) = 0;
    virtual uint8_t SetForegroundIndex(uint8_t index) = 0;
    virtual uint32_t SetBackgroundColor(uint32_t colour) = 0;
    virtual uint8_t SetBackgroundIndex(uint8_t index) = 0;

    // Appended after the fixed operations.
    // The services handed to Init; the archive is never null (before Init, or when Init got none,
    // the loose-folder reader).
    virtual const GxServices& Services() = 0;
    // The renderer behind the layer, for textures and 3D text.
    virtual GxRenderer* Renderer() const = 0;
    // The screen's size in pixels; 0 before Init.
    virtual int32_t ScreenWidth() const = 0;
    virtual int32_t ScreenHeight() const = 0;
    // How the screen's 16-bit pixels are laid out (kPixelMode565 or kPixelMode555).
    virtual int32_t PixelMode() const = 0;
    // Bilinear fill of a whole 16-bit memory image from another; false where it cannot.
    virtual bool StretchImage(GxImage3* source, GxImage3* destination) = 0;
};
