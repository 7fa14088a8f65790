// The 2D layer's life, screen, cursor and frame.
#include "Velmora/graphics/GxLayer3D3D.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "Velmora/graphics/GxArchive.h"
#include "dibutils/dibUtils.h"
#include "platform/Clock.h"
#include "platform/Paths.h"
#include "platform/window/AppWindow.h"

using namespace platform::gl;

namespace {

// Runs the 2D layer from construction to shutdown, with its screen, cursor and frames. The
// constructor makes the renderer and mode list, Init opens the device and wraps its back buffer as
// m_screen, and Shutdown drops them so that a later Init builds the renderer anew. Raster calls on
// the screen belong between LockScreen and UnlockScreen; Flip then adds the overlay and cursor,
// presents, and takes the old cursor off the buffer that comes next. Cursor and digit loads push
// the archive selection, choose their own and pop it again.
struct HotSpot {
    const char* name;
    int32_t x, y;
};
// Flip subtracts the hot spot from the cursor position to place the bitmap: with hand.bmp at 4, 1
// and the cursor at 100, 50 it is drawn from 96, 49.
constexpr HotSpot kHotSpots[] = {
    {"arrow.bmp", 0, 0},      {"beam.bmp", 8, 8},       {"cross.bmp", 8, 8},      {"hand.bmp", 4, 1},       {"grab.bmp", 4, 5},
    {"hourglass.bmp", 8, 10}, {"zoom.bmp", 7, 6},       {"invalid.bmp", 7, 7},    {"minvalid.bmp", 7, 7},   {"position.bmp", 10, 10},
    {"mposition.bmp", 10, 10}, {"target.bmp", 8, 8},    {"mtarget.bmp", 8, 8},    {"rngcircle.bmp", 8, 8},  {"vid.bmp", 8, 10},
    {"mvid.bmp", 8, 10},      {"aircrrdr.bmp", 7, 8},   {"qinvalid.bmp", 0, 0},   {"qvalid.bmp", 0, 0},     {"search.bmp", 3, 4},
    {"scroll_l.bmp", 0, 8},   {"scroll_r.bmp", 9, 8},   {"scroll_u.bmp", 8, 0},   {"scroll_d.bmp", 8, 9},   {"scroll_ul.bmp", 0, 0},
    {"scroll_ur.bmp", 13, 0}, {"scroll_dl.bmp", 0, 13}, {"scroll_dr.bmp", 13, 13}, {"translate.bmp", 12, 11}, {"rotate.bmp", 8, 12},
};

} // namespace

GxLayer3D3D::GxLayer3D3D(bool windowed) : m_windowed(windowed)
{
    m_secondStart = platform::Milliseconds();
    // This value in left marks a save slot that holds no pixels, so Flip does not paint back an
    // area it never grabbed.
    m_saved[0].left = m_saved[1].left = kNotSaved;
    m_saveUnder[0] = CreateImage(kSaveUnderSize, kSaveUnderSize, 16, kGxImageMemory, nullptr);
    m_saveUnder[1] = CreateImage(kSaveUnderSize, kSaveUnderSize, 16, kGxImageMemory, nullptr);
    MakeRenderer();
}

GxLayer3D3D::~GxLayer3D3D()
{
    ClearFrameCallbacks();
    FreeImage(m_saveUnder[0]);
    FreeImage(m_saveUnder[1]);
    FreeImage(m_cursorImage);
    m_cursorImage = nullptr;
    // A failed Init may have loaded the digit glyphs already.
    Shutdown();
}

void GxLayer3D3D::MakeRenderer()
{
    m_renderer = std::make_unique<GxRendererD3D8>();
    m_adapters = m_renderer->BuildModeList(m_windowed);
}

bool GxLayer3D3D::Init(platform::AppWindow* window, bool imagesFromArchive, const DisplayChoice* choice, const GxServices& services)
{
    // Needed after a Shutdown, which dropped the renderer and the adapter list; for a first Init
    // the constructor has made both.
    if (!m_renderer)
        MakeRenderer();
    // Stored ahead of the cursor and digit loads below, which read through the archive chosen
    // here.
    m_services = services;
    // The bitmap loader reads members through the same archives as the layer.
    if (!m_services.archive)
        m_services.archive = &m_folderArchive;
    m_renderer->folderName = m_services.graphicsFolder;
    m_imagesFromArchive = imagesFromArchive;
    SetCursor("arrow.bmp", false);

    GxArchiveReader& archive = Archive();
    // The push leaves nothing selected, so if "shared" is missing the load does not search the
    // caller's archive; the pop brings the caller's selection back.
    archive.PushArchive();
    archive.SelectArchive("shared");
    FreeImage(m_digits);
    m_digits = LoadImage("digits.bmp", kGxImageMemory, nullptr);
    archive.PopArchive();

    m_renderer->readFromArchive = imagesFromArchive ? 1 : 0;
    m_renderer->archive = m_services.archive;
    // The screen takes the size of the chosen mode; a choice outside the list takes the fallback's.
    DisplayChoice sel = choice ? *choice : DisplayChoice{};
    int32_t width = 800, height = 600;
    // Checks each index before the next array is touched and returns null for a choice that names
    // no listed mode.
    auto modeOf = [&](const DisplayChoice& c) -> const AdapterModeEntry* {
        if (c.adapter < 0 || c.adapter >= static_cast<int32_t>(m_adapters.size()))
            return nullptr;
        const AdapterInfo& a = m_adapters[c.adapter];
        if (c.device < 0 || c.device >= a.deviceCount || c.mode < 0 || c.mode >= a.devices[c.device].modeCount)
            return nullptr;
        return &a.devices[c.device].modes[c.mode];
    };
    const AdapterModeEntry* mode = modeOf(sel);
    // Only an adapter index outside the list is looked up again as the fallback; a bad device or
    // mode on a listed adapter keeps 800 by 600. So {-1, 0, 1} takes the size of {0, 0, 1}, while
    // {0, 0, 99} stays at the default.
    if (!mode && (sel.adapter < 0 || sel.adapter >= static_cast<int32_t>(m_adapters.size())))
        mode = modeOf(DisplayChoice{});
    if (mode) {
        width = mode->width;
        height = mode->height;
    }
    m_renderer->SetViewport(0, 0, width, height);

    const HRESULT r = m_renderer->CreateDevice(platform::NativeWindow(window), &sel);
    if (r != D3D_OK) {
        ReportError("Context Create Error", r);
        return false;
    }
    // The window layer reports the cursor in client coordinates, so the client offset is zero.
    m_originOffset = {0, 0};
    // Restarted from Now, because a clock in the services can count from another origin than the
    // platform clock the constructor read.
    m_secondStart = Now();

    // Read back from the renderer once the device exists, so the screen image follows the viewport
    // in force and not the size asked for above.
    m_renderer->GetViewportSize(&m_screenWidth, &m_screenHeight);
    FreeImage(m_screen);
    m_screen = CreateImage(0, 0, 0, kGxImageScreen, nullptr);
    m_screen->surface = m_renderer->GetBackBuffer();
    m_screen->width = m_screenWidth;
    m_screen->height = m_screenHeight;

    if (m_screen->surface) {
        // The back buffer's real format settles the pixel mode, and any other format keeps the
        // earlier one. The colour key, the process-wide mode and the raster state all depend on it
        // and are set afterwards.
        switch (m_screen->surface->GetDesc().format) {
        case FMT_R5G6B5: m_pixelMode = kPixelMode565; break;
        case FMT_X1R5G5B5: m_pixelMode = kPixelMode555; break;
        case FMT_X8R8G8B8: m_pixelMode = kPixelMode32; break;
        default: break;
        }
    }
    m_colourKey = ColorKeyForMode(m_pixelMode);
    SetGxPixelMode(m_pixelMode);
    m_draw.SetPixelMode(m_pixelMode);

    const Caps& caps = m_renderer->DeviceCaps();
    m_passes = caps.maxSimultaneousTextures < 2 ? 2 : 1;
    m_hardware = caps.deviceType == DEVTYPE_HAL;
    m_bump = m_renderer->bumpCapable != 0;

    // Painted and presented twice, in step with the two save slots Flip alternates between, so
    // that neither buffer starts with leftovers.
    for (int pass = 0; pass < 2; ++pass) {
        LockScreen();
        SetFillMode(kFillOpaque);
        SetBackColor(0);
        FillRectangle(m_screen, 0, 0, m_screenWidth, m_screenHeight);
        UnlockScreen();
        m_renderer->PresentFrame();
    }
    m_initialised = true;
    return true;
}

void GxLayer3D3D::Shutdown()
{
    // The images go before the renderer that supplied the screen's surface. Their pointers are
    // nulled because the destructor calls Shutdown again after an explicit one.
    FreeImage(m_screen);
    m_screen = nullptr;
    FreeImage(m_digits);
    m_digits = nullptr;
    m_adapters.clear();
    m_renderer.reset();
    m_initialised = false;
}

void GxLayer3D3D::GetAdapterList(int32_t* count, const AdapterInfo** list)
{
    if (count)
        *count = static_cast<int32_t>(m_adapters.size());
    if (list)
        *list = m_adapters.empty() ? nullptr : m_adapters.data();
}

void GxLayer3D3D::SetClearWithQuad(bool value)
{
    if (m_initialised && m_renderer)
        m_renderer->clearWithQuad = value ? 1 : 0;
}

bool GxLayer3D3D::SetScreenSize(int32_t width, int32_t height)
{
    // Without a ready device there is nothing to resize; that counts as success and leaves the
    // stored size alone.
    if (!m_renderer || !m_renderer->deviceReady)
        return true;
    if (!m_renderer->Resize(width, height))
        return false;
    m_screenWidth = width;
    m_screenHeight = height;
    m_renderer->viewportX2 = m_renderer->viewportX1 + width;
    m_renderer->viewportY2 = m_renderer->viewportY1 + height;
    return true;
}

void GxLayer3D3D::ReleaseSurfaces()
{
    // Only the surface goes. The image object stays, so a pointer got from LockScreen remains
    // valid until RestoreSurfaces puts a new back buffer into the same object.
    if (m_screen && m_screen->surface) {
        if (m_screen->locked)
            m_screen->Unlock();
        m_screen->surface->Release();
        m_screen->surface = nullptr;
    }
    if (m_renderer)
        m_renderer->ReleaseMatrixStacks();
}

void GxLayer3D3D::RestoreSurfaces()
{
    if (!m_renderer)
        return;
    m_renderer->RestoreDevice();
    if (m_screen) {
        // Still set when ReleaseSurfaces was not called first; the reference has to be given up
        // before the pointer is overwritten.
        if (m_screen->surface)
            m_screen->surface->Release();
        m_screen->surface = m_renderer->GetBackBuffer();
    }
}

GxImage3* GxLayer3D3D::LockScreen()
{
    if (m_screen)
        m_screen->Lock();
    return m_screen;
}

bool GxLayer3D3D::UnlockScreen() { return m_screen && m_screen->Unlock(); }

int32_t GxLayer3D3D::ClearScreen(const GxRect* area)
{
    if (!m_screen || !m_renderer)
        return E_FAIL;
    const GxRect a = area ? *area : GxRect{0, 0, m_screenWidth - 1, m_screenHeight - 1};
    HRESULT result = D3D_OK;
    for (int pass = 0; pass < 2; ++pass) {
        // A screen the caller has already locked is drawn into as it is and stays locked;
        // lockedHere tells whether this pass took the lock and must end it.
        const bool lockedHere = m_screen->pixels == nullptr && m_screen->Lock();
        if (pass == 0) {
            // Pushed in the first pass and popped in the second, so one black opaque setting
            // serves both fills and the caller's colours return afterwards.
            m_draw.PushDrawState();
            SetBackColor(0);
            SetFillMode(kFillOpaque);
        }
        FillRectangle(m_screen, a.left, a.top, a.right, a.bottom);
        if (pass == 1)
            m_draw.PopDrawState();
        if (lockedHere)
            m_screen->Unlock();
        result = m_renderer->PresentFrame();
    }
    return result;
}

std::string GxLayer3D3D::GetCursorName() { return m_cursorName; }

void GxLayer3D3D::SetCursorHotSpot(const char* bitmapName)
{
    // Reset before the search, so a null name or one outside the table ends with the hot spot at
    // 0, 0.
    m_hotX = m_hotY = 0;
    if (!bitmapName)
        return;
    for (const HotSpot& h : kHotSpots)
        if (platform::EqualsNoCase(h.name, bitmapName)) {
            m_hotX = h.x;
            m_hotY = h.y;
            return;
        }
}

void GxLayer3D3D::SetCursor(const char* bitmapName, bool notify)
{
    // Asking for the current cursor again, in any case of letters, ends here without a load or a
    // notification.
    if (!bitmapName || (!m_cursorName.empty() && platform::EqualsNoCase(m_cursorName, bitmapName)))
        return;
    GxArchiveReader& archive = Archive();
    archive.PushArchive();
    archive.SelectArchive("cursor");
    m_cursorName = bitmapName;
    SetCursorHotSpot(bitmapName);
    FreeImage(m_cursorImage);
    m_cursorImage = nullptr;
    const size_t len = std::strlen(bitmapName);
    // Cuts the last four characters, such as ".bmp": hourglass.bmp has 13, so 9 are kept. A name
    // shorter than four gives an empty short name, and the cap leaves room for the closing zero.
    const size_t keep = std::min(len >= 4 ? len - 4 : 0, sizeof m_cursorShortName - 1);
    std::memcpy(m_cursorShortName, bitmapName, keep);
    m_cursorShortName[keep] = 0;
    m_cursorImage = LoadImage(bitmapName, kGxImageMemory, nullptr);
    // Popped before the notification, so the callback finds the archive selection as the caller
    // had it.
    archive.PopArchive();
    if (notify && cursorChanged) {
        cursorChanged(cursorChangedUser);
        cursorChanged(cursorChangedUser);
    }
}

void GxLayer3D3D::ShowCursor(bool show)
{
    m_cursorShown = show;
    // Nothing is grabbed while the cursor is hidden, so both saved areas go stale; without the
    // mark Flip would paint old pixels back once the cursor returns.
    if (!show)
        m_saved[0].left = m_saved[1].left = kNotSaved;
}

void GxLayer3D3D::AddFrameCallback(GxFrameCallback function, uintptr_t userValue, int32_t order)
{
    // Inserting before the first larger order keeps the list ascending and equal orders in the
    // sequence they were added: a new 5 in 1, 5, 9 goes between 5 and 9.
    auto at = std::find_if(m_callbacks.begin(), m_callbacks.end(), [&](const FrameCallback& c) { return c.order > order; });
    m_callbacks.insert(at, FrameCallback{function, userValue, order});
}

void GxLayer3D3D::RemoveFrameCallback(GxFrameCallback function, uintptr_t userValue)
{
    // Finds the first match only, so a pair that was added twice needs two removals.
    auto at = std::find_if(m_callbacks.begin(), m_callbacks.end(),
                           [&](const FrameCallback& c) { return c.function == function && c.userValue == userValue; });
    if (at != m_callbacks.end())
        m_callbacks.erase(at);
}

void GxLayer3D3D::RemoveFrameCallbackByOrder(int32_t order)
{
    auto at = std::find_if(m_callbacks.begin(), m_callbacks.end(), [&](const FrameCallback& c) { return c.order == order; });
    if (at != m_callbacks.end())
        m_callbacks.erase(at);
}

void GxLayer3D3D::ClearFrameCallbacks() { m_callbacks.clear(); }

void GxLayer3D3D::ReportError(const char* text, int32_t code)
{
    // A text too long for the buffer is cut and still ends in a zero. Each report replaces the one
    // before.
    std::snprintf(m_lastError, sizeof m_lastError, "%s : %d\n", text ? text : "", code);
}

GxPoint GxLayer3D3D::ClientCursor() const
{
    int32_t x = 0, y = 0;
    const bool known = m_services.cursorPosition ? m_services.cursorPosition(x, y) : platform::GetCursorClientPos(x, y);
    return known ? GxPoint{x, y} : GxPoint{0, 0};
}

int64_t GxLayer3D3D::Now() const { return m_services.clock ? m_services.clock->NowMilliseconds() : platform::Milliseconds(); }

bool GxLayer3D3D::Flip()
{
    const int64_t now = Now();
    ++m_frameCount;
    const int64_t elapsed = now - m_secondStart;
    // The renderer's frame time is the real time since the previous frame.
    if (m_renderer)
        m_renderer->frameTime = m_lastFlip < 0 ? 0.0 : static_cast<double>(now - m_lastFlip) * 0.001;
    m_lastFlip = now;
    if (elapsed >= 1000) {
        // Moves the start to now, so a late frame does not shorten the next interval. The text is
        // the number of frames since the last update, padded to four digits: 60 frames read 0060.
        m_secondStart += elapsed;
        char text[16];
        std::snprintf(text, sizeof text, "%04d", m_frameCount);
        m_fpsText = text;
        m_frameCount = 0;
    }

    const GxPoint pos = ClientCursor();
    GxRect& save = m_saved[m_currentSave];
    if (m_cursorShown) {
        save.left = pos.x - m_hotX - m_originOffset.x;
        save.top = pos.y - m_hotY - m_originOffset.y;
    }
    // Only what the save-under can hold is drawn, so a larger cursor leaves no trail behind.
    save.right = m_cursorImage ? std::min(m_cursorImage->width, kSaveUnderSize) : 0;
    // In these slots right and bottom hold a width and a height, not a corner, and are passed on
    // below as sizes.
    save.bottom = m_cursorImage ? std::min(m_cursorImage->height, kSaveUnderSize) : 0;

    // Callbacks may add or remove callbacks: walk a copy.
    const std::vector<FrameCallback> callbacks = m_callbacks;
    // Because of the copy, a callback removed by an earlier one still runs in this frame, and one
    // added now waits for the next Flip.
    for (const FrameCallback& c : callbacks)
        if (c.function)
            c.function(c.userValue);

    if (m_fpsOverlay && m_digits && m_screen) {
        LockScreen();
        for (size_t i = 0; i < m_fpsText.size(); ++i) {
            // The digit picks its glyph by column: "7" is cut from x 63, and as the third
            // character it lands at x 18. Other characters leave a gap.
            const int32_t digit = m_fpsText[i] - '0';
            if (digit >= 0 && digit <= 9)
                DrawImage(m_digits, digit * 9, 0, 9, 15, m_screen, static_cast<int32_t>(9 * i), 0, false, 1.0f);
        }
        UnlockScreen();
    }

    if (m_cursorShown && m_cursorImage && m_screen) {
        // Grabbed after the callbacks and the overlay, so their drawing is in the saved pixels,
        // and before the cursor is drawn, which would otherwise be saved with them.
        GrabScreen(m_saveUnder[m_currentSave], save.left, save.top, save.right, save.bottom);
        DrawImage(m_cursorImage, 0, 0, save.right, save.bottom, m_screen, save.left, save.top, true, 1.0f);
    }
    if (m_renderer)
        m_renderer->PresentFrame();
    // The slots alternate with the buffers. After a frame that used slot 0, slot 1 is painted
    // back, taking off the cursor drawn two frames ago, so that new drawing starts on a screen
    // without it.
    m_currentSave = 1 - m_currentSave;
    const GxRect& back = m_saved[m_currentSave];
    if (back.left != kNotSaved && m_cursorShown && m_screen)
        DrawImage(m_saveUnder[m_currentSave], 0, 0, back.right, back.bottom, m_screen, back.left, back.top, false, 1.0f);
    return true;
}

PixelView GxLayer3D3D::ViewOf(GxImage3* image)
{
    return image ? image->View() : PixelView{};
}

// These calls take no lock: ViewOf passes the pixels as they are at the moment, and an unlocked
// screen or texture has none, so the caller locks first.
void GxLayer3D3D::DrawPoint(GxImage3* image, int32_t x, int32_t y) { m_draw.DrawPoint(ViewOf(image), x, y); }
void GxLayer3D3D::DrawLine(GxImage3* image, int32_t x1, int32_t y1, int32_t x2, int32_t y2) { m_draw.DrawLine(ViewOf(image), x1, y1, x2, y2); }
void GxLayer3D3D::LineTo(GxImage3* image, int32_t x, int32_t y) { m_draw.LineTo(ViewOf(image), x, y); }
void GxLayer3D3D::DrawHLine(GxImage3* image, int32_t x1, int32_t x2, int32_t y) { m_draw.DrawHLine(ViewOf(image), x1, x2, y); }
void GxLayer3D3D::DrawVLine(GxImage3* image, int32_t x, int32_t y1, int32_t y2) { m_draw.DrawVLine(ViewOf(image), x, y1, y2); }
void GxLayer3D3D::DrawCircle(GxImage3* image, int32_t cx, int32_t cy, int32_t radius) { m_draw.DrawCircle(ViewOf(image), cx, cy, radius); }
void GxLayer3D3D::DrawRectangle(GxImage3* image, int32_t x1, int32_t y1, int32_t x2, int32_t y2) { m_draw.DrawRectangle(ViewOf(image), x1, y1, x2, y2); }
void GxLayer3D3D::FillRectangle(GxImage3* image, int32_t x1, int32_t y1, int32_t x2, int32_t y2) { m_draw.FillRectangle(ViewOf(image), x1, y1, x2, y2); }

void GxLayer3D3D::DrawPolyline(GxImage3* image, const GxPoint* points, int32_t count)
{
    if (!points || count <= 0)
        return;
    // The count was checked above, since a negative one would turn into a huge size in this cast.
    std::vector<RasterPoint> raster(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i)
        raster[i] = {points[i].x, points[i].y};
    m_draw.DrawPolyline(ViewOf(image), raster.data(), count);
}
