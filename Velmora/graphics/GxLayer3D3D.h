// The 2D layer on the renderer: owns the one GxRendererD3D8, the screen image (a CPU-side
// 16-bit back buffer shown at each Flip), the software cursor with its save-under images, the
// ordered frame callbacks and the draw state.
#pragma once
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "Velmora/graphics/GxArchive.h"
#include "Velmora/graphics/GxLayer3Base.h"
#include "Velmora/graphics/GxRendererD3D8.h"
#include "dibutils/GxDrawState.h"

// Gives the program its 2D drawing calls behind the GxLayer3Base interface. Images are GxImage3
// records made by CreateImage or LoadImage and handed back to FreeImage, and DrawImage takes a
// null source or destination to mean m_screen. A copy between two screen images goes to the device
// through DrawSurfaceToSurface, while a copy with a memory image at either end is done by the CPU
// on locked pixels. Loading, masks, palettes and stretching all read 16-bit pixels by m_pixelMode,
// so it has to match the pixels the images already hold. Pen, colours and fill mode are kept apart
// from the images, in m_draw.
class GxLayer3D3D : public GxLayer3Base {
public:
    static constexpr int32_t kNotSaved = -9000;
    static constexpr int32_t kSaveUnderSize = 64;

    explicit GxLayer3D3D(bool windowed);
    ~GxLayer3D3D() override;
    // Copying is ruled out because the layer holds raw image pointers and m_services starts out
    // pointing at its own m_folderArchive; a member-by-member copy would share the images and read
    // through another object's archive reader.
    GxLayer3D3D(const GxLayer3D3D&) = delete;
    GxLayer3D3D& operator=(const GxLayer3D3D&) = delete;

    bool Init(platform::AppWindow* window, bool imagesFromArchive, const DisplayChoice* choice, const GxServices& services) override;
    void Shutdown() override;
    void GetAdapterList(int32_t* count, const AdapterInfo** list) override;
    GxImage3* LoadImage(const char* fileName, int32_t kind, GxImage3* reuse) override;
    GxImage3* CreateImage(int32_t width, int32_t height, int32_t bitsPerPixel, int32_t kind, const char* textureName) override;
    bool FreeImage(GxImage3* image) override;
    bool DrawImage(GxImage3* source, int32_t sx, int32_t sy, int32_t width, int32_t height, GxImage3* destination, int32_t dx, int32_t dy,
                   bool transparent, float scale) override;
    bool DrawImageTo(GxImage3* source, int32_t sx, int32_t sy, GxImage3* destination, int32_t dx, int32_t dy, bool transparent) override;
    bool DrawImageAt(GxImage3* source, int32_t x, int32_t y, bool transparent) override;
    bool GrabScreen(GxImage3* image, int32_t x, int32_t y, int32_t width, int32_t height) override;
    void MakeClipImage(GxImage3* source, GxImage3* view, int32_t x, int32_t y, int32_t width, int32_t height) override;
    bool DrawMask(GxImage3* mask, int32_t sx, int32_t sy, GxImage3* destination, int32_t dx, int32_t dy, int32_t width, int32_t height,
                  bool blend, uint16_t packedColour) override;

    std::string GetCursorName() override;
    void SetCursor(const char* bitmapName, bool notify) override;
    void ShowCursor(bool show) override;
    GxImage3* LockScreen() override;
    bool UnlockScreen() override;
    void AddFrameCallback(GxFrameCallback function, uintptr_t userValue, int32_t order) override;
    void RemoveFrameCallback(GxFrameCallback function, uintptr_t userValue) override;
    void RemoveFrameCallbackByOrder(int32_t order) override;
    void ClearFrameCallbacks() override;
    bool SetScreenSize(int32_t width, int32_t height) override;
    bool Flip() override;
    void ReleaseSurfaces() override;
    void RestoreSurfaces() override;
    int32_t ClearScreen(const GxRect* area) override;

    // None of the state calls takes an image: the state belongs to the layer as a whole, so a
    // caller that changes it for one drawing can bracket the change with PushDrawState and
    // PopDrawState.
    void PushDrawState() override { m_draw.PushDrawState(); }
    void PopDrawState() override { m_draw.PopDrawState(); }
    uint32_t SetColor(uint32_t colour) override { return m_draw.SetColor(colour); }
    uint32_t SetBackColor(uint32_t colour) override { return m_draw.SetBackColor(colour); }
    int32_t SetPenWidth(int32_t width) override { return m_draw.SetPenWidth(width); }
    int32_t GetPenWidth() override { return m_draw.GetPenWidth(); }
    int32_t SetPenShape(int32_t shape) override { return m_draw.SetPenShape(shape); }
    int32_t GetPenShape() override { return m_draw.GetPenShape(); }
    bool SetFrameInside(bool inside) override { return m_draw.SetFrameInside(inside); }
    bool GetFrameInside() override { return m_draw.GetFrameInside(); }
    uint32_t GetForegroundColor() override { return m_draw.GetForegroundColor(); }
    uint8_t GetForegroundIndex() override { return m_draw.GetForegroundIndex(); }
    uint32_t GetBackgroundColor() override { return m_draw.GetBackgroundColor(); }
    uint8_t GetBackgroundIndex() override { return m_draw.GetBackgroundIndex(); }
    int32_t SetFillMode(int32_t mode) override { return m_draw.SetFillMode(mode); }
    int32_t GetFillMode() override { return m_draw.GetFillMode(); }
    void DrawPoint(GxImage3* image, int32_t x, int32_t y) override;
    void DrawLine(GxImage3* image, int32_t x1, int32_t y1, int32_t x2, int32_t y2) override;
    void MoveTo(int32_t x, int32_t y) override { m_draw.MoveTo(x, y); }
    void LineTo(GxImage3* image, int32_t x, int32_t y) override;
    void DrawHLine(GxImage3* image, int32_t x1, int32_t x2, int32_t y) override;
    void DrawVLine(GxImage3* image, int32_t x, int32_t y1, int32_t y2) override;
    void DrawPolyline(GxImage3* image, const GxPoint* points, int32_t count) override;
    void DrawCircle(GxImage3* image, int32_t cx, int32_t cy, int32_t radius) override;
    void DrawRectangle(GxImage3* image, int32_t x1, int32_t y1, int32_t x2, int32_t y2) override;
    void FillRectangle(GxImage3* image, int32_t x1, int32_t y1, int32_t x2, int32_t y2) override;

    // Gives false for a null image as well as for a failed lock, so a caller cannot tell the two
    // apart from the result.
    bool LockImage(GxImage3* image) override { return image && image->Lock(); }
    bool UnlockImage(GxImage3* image) override { return image && image->Unlock(); }
    void GetPalette(GxImage3* image, uint8_t* entries) override;
    void SetPalette(GxImage3* image, const uint8_t* entries, int32_t count) override;
    void Idle() override {}
    void ReportError(const char* text, int32_t code) override;
    void SetCursorHotSpot(const char* bitmapName) override;
    uint32_t SetForegroundColor(uint32_t colour) override { return m_draw.SetForegroundColor(colour); }
    uint8_t SetForegroundIndex(uint8_t index) override { return m_draw.SetForegroundIndex(index); }
    uint32_t SetBackgroundColor(uint32_t colour) override { return m_draw.SetBackgroundColor(colour); }
    uint8_t SetBackgroundIndex(uint8_t index) override { return m_draw.SetBackgroundIndex(index); }
    const GxServices& Services() override { return m_services; }

    // Not in the table.
    // Bilinear fill of a whole 16-bit memory image from another (pixel modes 0 and 1).
    bool StretchImage(GxImage3* source, GxImage3* destination) override;
    void SetClearWithQuad(bool value);
    void SetFpsOverlay(bool on) { m_fpsOverlay = on; }
    const std::string& FpsText() const { return m_fpsText; }
    // Points into m_lastError itself, so the text lasts only as long as the layer and may change
    // under the caller; copy it to keep it.
    const char* LastError() const { return m_lastError; }
    int32_t PixelMode() const override { return m_pixelMode; }
    uint16_t ColourKey() const { return m_colourKey; }
    bool Initialised() const { return m_initialised; }
    int32_t ScreenWidth() const override { return m_screenWidth; }
    int32_t ScreenHeight() const override { return m_screenHeight; }
    GxImage3* Screen() const { return m_screen; }
    // Lent to the caller, as m_renderer keeps ownership. CreateImage stores the same raw pointer
    // in the images it makes, so those records must not use it once the renderer has been
    // destroyed.
    GxRendererD3D8* Renderer() const override { return m_renderer.get(); }
    GxPoint CursorHotSpot() const { return {m_hotX, m_hotY}; }
    const char* CursorShortName() const { return m_cursorShortName; }
    GxImage3* CursorImage() const { return m_cursorImage; }
    bool CursorShown() const { return m_cursorShown; }
    // Masking with 1 keeps the index inside the two entries of m_saved: 0 and 2 read the first, 1
    // and 3 the second.
    int32_t SavedX(int32_t index) const { return m_saved[index & 1].left; }
    int32_t Passes() const { return m_passes; }
    bool HardwareDevice() const { return m_hardware; }
    bool BumpCapable() const { return m_bump; }

    // The program's cursor-change callback (it renders a whole frame) and its user value.
    void (*cursorChanged)(uintptr_t userValue) = nullptr;
    // Matches the single parameter of cursorChanged; set it together with the function so that the
    // callback does not receive a value meant for another.
    uintptr_t cursorChangedUser = 0;

private:
    // Holds together what the removal calls search by: RemoveFrameCallback is given the function
    // and user value, RemoveFrameCallbackByOrder only the order.
    struct FrameCallback {
        GxFrameCallback function;
        uintptr_t userValue;
        int32_t order;
    };
    void MakeRenderer();
    // Dereferences the pointer without a test, so m_services must hold an archive whenever this is
    // called; the initial value, m_folderArchive, meets that before Init is given other services.
    GxArchiveReader& Archive() { return *m_services.archive; }
    GxPoint ClientCursor() const;
    int64_t Now() const;
    bool DrawSurfaceToSurface(GxImage3* source, int32_t sx, int32_t sy, int32_t w, int32_t h, GxImage3* destination, int32_t dx, int32_t dy);
    PixelView ViewOf(GxImage3* image);

    std::unique_ptr<GxRendererD3D8> m_renderer;
    bool m_windowed;
    GxPoint m_originOffset{0, 0};
    bool m_fpsOverlay = false;
    int32_t m_frameCount = 0;
    int64_t m_secondStart = 0;
    int64_t m_lastFlip = -1;
    std::string m_fpsText = "0";
    std::array<GxImage3*, 2> m_saveUnder = {};
    std::array<GxRect, 2> m_saved = {}; // left = x, top = y, right = width, bottom = height
    int32_t m_currentSave = 0;
    GxImage3* m_cursorImage = nullptr;
    bool m_cursorShown = true;
    int32_t m_screenWidth = 0;
    int32_t m_screenHeight = 0;
    std::string m_cursorName;
    int32_t m_hotX = 0, m_hotY = 0;
    char m_cursorShortName[64] = {};
    // Decides how 16-bit pixels are split into channels. Pixels carry no mark of their own layout,
    // so images loaded under one mode would show wrong colours if this changed while they were in
    // use.
    int32_t m_pixelMode = kPixelMode565;
    // A packed pixel value, compared as it stands with no unpacking. In 565 the initial value is
    // full red and full blue with no green: 0xF800 plus 0x001F.
    uint16_t m_colourKey = 0xF81F;
    bool m_initialised = false;
    std::vector<AdapterInfo> m_adapters;
    char m_lastError[256] = {};
    // Stands in wherever a drawing call is given a null image, and may itself be null; DrawImage
    // and DrawMask then do nothing and still return true.
    GxImage3* m_screen = nullptr;
    std::vector<FrameCallback> m_callbacks;
    GxDrawState m_draw;
    int32_t m_passes = 1;
    bool m_hardware = false;
    bool m_bump = false;
    // Handed to the BMP loader on each LoadImage call; the JPEG path does not consult it.
    bool m_imagesFromArchive = false;
    GxImage3* m_digits = nullptr;
    FolderArchiveReader m_folderArchive;
    // Keeps the address of the member declared just above, so the default reader lives exactly as
    // long as the layer.
    GxServices m_services{&m_folderArchive};
};
