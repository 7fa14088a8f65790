// Toolkit settings, start-up, scaled bitmaps, tiling and the dialog bevel.
#include "Pravel/Toolkit.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "Pravel/BackgroundLoad.h"
#include "Pravel/BaseWindow.h"
#include "dibutils/ImageZoom.h"
#include "platform/window/AppWindow.h"

namespace {

// Keeps the settings the widgets share, starts and stops the library, and offers helpers that load
// bitmaps at the design scale, tile them and draw bevels. InitWidgetLibrary stores the layer that
// the loaders, TileBitmap and DrawDialogBevel fetch through GetGraphicsContext; before it has run,
// or after ShutdownWidgetLibrary, they return without doing anything. The ratios set by
// SetDesignScale feed both ScaleToScreen and the two scaled loaders, so positions and bitmaps
// follow the same scale. The state is plain globals without locks.
GxLayer3Base* g_layer = nullptr;
BaseWindow* g_root = nullptr;
Font* g_defaultFont = nullptr;
// Holds a name of the longest accepted length plus its terminator.
char g_cursorName[kMaxCursorNameLength + 2] = "arrow.bmp";
int32_t g_clickSounds = 1;
int32_t g_clickVolume = 0;
FrameHook g_frameHook = nullptr;
PreExitHook g_preExitHook = nullptr;
// Horizontal numerator and denominator, then vertical. Equal pairs mean no scaling, which
// LoadScaledBitmap uses as a shortcut.
int32_t g_scale[4] = {1, 1, 1, 1};
bool g_started = false;
ScrollSkin g_vertical, g_horizontal;

constexpr const char* kDialogBitmaps[] = {"DI_BTNS.bmp",   "DI_MIDMID.bmp", "DI_MIDRT.bmp", "DI_MIDLFT.bmp",
                                          "DI_MIDLFT.bmp", "DI_BTMMID.bmp", "DI_UPMID.bmp", "DI_BTMRT.bmp",
                                          "DI_BTMLFT.bmp", "DI_UPRT.bmp",   "DI_UPLFT.bmp"};

ScrollSkin MakeSkin(const char* thumb, const char* a, const char* b, const char* track, int32_t va, int32_t vb)
{
    // Null names become empty strings, so a skin never holds a null.
    return ScrollSkin{thumb ? thumb : "", a ? a : "", b ? b : "", track ? track : "", va, vb};
}

} // namespace

bool InitWidgetLibrary(BaseWindow* root, Font* defaultFont, GxLayer3Base* layer, platform::AppWindow* appWindow, int32_t screenWidth,
                       int32_t screenHeight, double zoomFilterSupport)
{
    // The layer, root and font are stored before the bitmap check and stay set even when it fails;
    // only g_started tells whether the start succeeded.
    g_layer = layer;
    SetDefaultCursorName("arrow.bmp");
    SetRedrawPassCount(2);
    SetApplicationWindow(appWindow);
    g_root = root;
    g_defaultFont = defaultFont;

    bool all = layer != nullptr;
    if (layer) {
        GxArchiveReader& archive = *layer->Services().archive;
        // The archive selection is pushed and popped around the check, so the caller's selection
        // is back afterwards, also when a missing bitmap ends the loop early.
        archive.PushArchive();
        archive.SelectArchive("shared");
        for (const char* name : kDialogBitmaps) {
            GxImage3* image = layer->LoadImage(name, 1, nullptr);
            // Each image is loaded only to prove that it is there and is freed at once. The first
            // failure breaks the loop, so a later success cannot overwrite the false.
            all = image != nullptr;
            layer->FreeImage(image);
            if (!all)
                break;
        }
        archive.PopArchive();
    }

    if (all) {
        SetDefaultVerticalScrollSkin(nullptr, "simpleu.bmp", "simpled.bmp", nullptr, 1, 1);
        SetDefaultHorizontalScrollSkin(nullptr, "hsimpleu.bmp", "hsimpled.bmp", nullptr, 1, 1);
        SetWheelMessage(platform::RegisterWindowMessage("MSWHEEL_ROLLMSG"));
    }
    g_started = all;
    // Runs whether or not the bitmaps were found.
    PrepareScreenZoom(screenWidth, screenHeight, zoomFilterSupport);
    return g_started;
}

bool WidgetLibraryStarted() { return g_started; }

void ShutdownWidgetLibrary()
{
    // Workers end before the zoom tables and the layer they were made for go.
    ShutdownBackgroundLoads();
    ReleaseScreenZoom();
    // Root windows go while g_layer and g_root are still set. The default font, hooks, skins and
    // design scale keep their values past the shut-down.
    DestroyRootWindows();
    g_started = false;
    g_root = nullptr;
    g_layer = nullptr;
}

GxLayer3Base* GetGraphicsContext() { return g_layer; }

BaseWindow* GetRootWindow() { return g_root; }
Font* GetDefaultFont() { return g_defaultFont; }
void SetDefaultFont(Font* font) { g_defaultFont = font; }
const char* GetDefaultCursorName() { return g_cursorName; }

int32_t SetDefaultCursorName(const char* name)
{
    if (!name)
        return 0;
    const size_t n = std::strlen(name);
    // A name that is too long is refused whole, not cut, and the old one stays. On success the
    // result counts the terminator: "arrow.bmp" gives 10, and 0 means refused.
    if (n > static_cast<size_t>(kMaxCursorNameLength))
        return 0;
    std::memcpy(g_cursorName, name, n + 1);
    return static_cast<int32_t>(n) + 1;
}

void SetClickSoundsEnabled(int32_t enabled) { g_clickSounds = enabled; }
int32_t ClickSoundsEnabled() { return g_clickSounds; }
// Kept within 0 to 127: -5 becomes 0 and 200 becomes 127.
void SetClickSoundVolume(int32_t volume) { g_clickVolume = volume < 0 ? 0 : volume > 127 ? 127 : volume; }
int32_t ClickSoundVolume() { return g_clickVolume; }

void SetDefaultVerticalScrollSkin(const char* thumb, const char* up, const char* down, const char* track, int32_t a, int32_t b)
{
    g_vertical = MakeSkin(thumb, up, down, track, a, b);
}
void SetDefaultHorizontalScrollSkin(const char* thumb, const char* left, const char* right, const char* track, int32_t a, int32_t b)
{
    g_horizontal = MakeSkin(thumb, left, right, track, a, b);
}
// Callers get a reference to the shared skin, so a later call of the setter changes what they see.
const ScrollSkin& DefaultVerticalScrollSkin() { return g_vertical; }
const ScrollSkin& DefaultHorizontalScrollSkin() { return g_horizontal; }

void SetFrameHook(FrameHook hook) { g_frameHook = hook; }
intptr_t RunFrameHook() { return g_frameHook ? g_frameHook() : 0; }
void SetPreExitHook(PreExitHook hook) { g_preExitHook = hook; }
PreExitHook GetPreExitHook() { return g_preExitHook; }

void SetDesignScale(int32_t xNum, int32_t xDen, int32_t yNum, int32_t yDen)
{
    // A zero denominator would divide by zero in every placement; it keeps the old scale.
    if (xDen == 0 || yDen == 0)
        return;
    g_scale[0] = xNum;
    g_scale[1] = xDen;
    g_scale[2] = yNum;
    g_scale[3] = yDen;
}

void GetDesignScale(int32_t* xNum, int32_t* xDen, int32_t* yNum, int32_t* yDen)
{
    if (xNum) *xNum = g_scale[0];
    if (xDen) *xDen = g_scale[1];
    if (yNum) *yNum = g_scale[2];
    if (yDen) *yDen = g_scale[3];
}

void ScaleToScreen(int32_t* px, int32_t* py, BaseWindow* reference)
{
    if (px) {
        // The distance from the reference is scaled and the reference itself stays put. With
        // 640/800, a reference at 100 and a point at 503, 403 scales to 322 and the result is 422.
        // The 64-bit product cannot overflow, and the division drops the fraction.
        const int64_t ref = reference ? reference->GetX() : 0;
        *px = static_cast<int32_t>(ref + (int64_t(*px) - ref) * g_scale[0] / g_scale[1]);
    }
    if (py) {
        const int64_t ref = reference ? reference->GetY() : 0;
        *py = static_cast<int32_t>(ref + (int64_t(*py) - ref) * g_scale[2] / g_scale[3]);
    }
}

namespace {

// The source's columns sampled to width, and row ys[r] of the source as row r.
GxImage3* ResizeRows(GxLayer3Base* layer, GxImage3* source, int32_t width, const std::vector<int32_t>& ys)
{
    // The output is as high as ys is long. The entries are not checked here, so callers must pass
    // row numbers that exist in the source.
    const auto height = static_cast<int32_t>(ys.size());
    // Pixels are copied as whole bytes, so only 8 and 16 bits per pixel are taken; everything else
    // gives null, which callers must expect.
    if (!layer || !source || !source->pixels || width <= 0 || height <= 0 || source->width <= 0 || source->height <= 0 ||
        (source->bitsPerPixel != 8 && source->bitsPerPixel != 16))
        return nullptr;
    GxImage3* out = layer->CreateImage(width, height, source->bitsPerPixel, 1, nullptr);
    if (!out || !out->pixels) {
        layer->FreeImage(out);
        return nullptr;
    }
    // One source column per output column, worked out once and used for every row.
    const std::vector<int32_t> xs = NearestSamples(source->width, width);
    const int32_t bytes = source->bitsPerPixel / 8;
    for (int32_t row = 0; row < height; ++row) {
        // Rows are reached through each image's own pitch, which may differ from width times
        // bytes.
        const uint8_t* s = source->pixels + static_cast<size_t>(ys[static_cast<size_t>(row)]) * source->pitch;
        uint8_t* d = out->pixels + static_cast<size_t>(row) * out->pitch;
        for (int32_t col = 0; col < width; ++col)
            std::memcpy(d + static_cast<size_t>(col) * bytes, s + static_cast<size_t>(xs[static_cast<size_t>(col)]) * bytes, static_cast<size_t>(bytes));
    }
    // The samples are copied unchanged, so the new image needs the same 256 palette entries to
    // show the same colours.
    if (source->palette && out->palette)
        std::memcpy(out->palette, source->palette, 256 * sizeof(uint16_t));
    return out;
}

} // namespace

GxImage3* ResizeImageNearest(GxLayer3Base* layer, GxImage3* source, int32_t width, int32_t height)
{
    // The source's height is read for NearestSamples before ResizeRows can do its own null check.
    // The caller keeps the source and owns the new image.
    if (!source || source->height <= 0 || height <= 0)
        return nullptr;
    return ResizeRows(layer, source, width, NearestSamples(source->height, height));
}

GxImage3* LoadDesignScaledBitmap(const char* name)
{
    GxLayer3Base* layer = GetGraphicsContext();
    if (!layer || !name)
        return nullptr;
    GxImage3* loaded = layer->LoadImage(name, 1, nullptr);
    if (!loaded)
        return nullptr;
    const int32_t w = static_cast<int32_t>(int64_t(loaded->width) * g_scale[0] / g_scale[1]);
    const int32_t h = static_cast<int32_t>(int64_t(loaded->height) * g_scale[2] / g_scale[3]);
    // A copy is made even at a scale of 1. If the scaled size drops to 0 or the depth is not
    // supported, the result is null, and the loaded image is freed either way.
    GxImage3* copy = ResizeImageNearest(layer, loaded, w, h);
    layer->FreeImage(loaded);
    return copy;
}

GxImage3* LoadScaledBitmap(const char* name, int32_t frames)
{
    GxLayer3Base* layer = GetGraphicsContext();
    if (!layer || !name)
        return nullptr;
    GxImage3* loaded = layer->LoadImage(name, 1, nullptr);
    // Without scaling the loaded image is returned itself; a failed load returns null by the same
    // path.
    if (!loaded || (g_scale[0] == g_scale[1] && g_scale[2] == g_scale[3]))
        return loaded;
    const int32_t w = static_cast<int32_t>(int64_t(loaded->width) * g_scale[0] / g_scale[1]);
    int32_t h = static_cast<int32_t>(int64_t(loaded->height) * g_scale[2] / g_scale[3]);
    // A strip of frames keeps whole frames: each frame is scaled to the same height. Frames with
    // a separator row between them are scaled one by one, each separator kept, so no frame takes
    // rows of its neighbour.
    std::vector<int32_t> rows;
    // Recognises strips with one separator row between frames. Three frames of 20 and two
    // separators make 62 rows: 62 does not divide by 3 but 63 does, and 63 / 3 - 1 gives back 20.
    if (frames > 1 && loaded->height % frames != 0 && (loaded->height + 1) % frames == 0) {
        const int32_t frame = (loaded->height + 1) / frames - 1;
        // At least one row per frame remains, however small the scale. A frame of 20 at 480/600
        // becomes 16, so the strip above ends up as 3 * 16 + 2 = 50 rows.
        const auto scaledFrame = static_cast<int32_t>(std::max<int64_t>(1, int64_t(frame) * g_scale[2] / g_scale[3]));
        const std::vector<int32_t> within = NearestSamples(frame, scaledFrame);
        for (int32_t k = 0; k < frames; ++k) {
            // Frame k starts at row k * (frame + 1), so with frames of 20 the second starts at 21,
            // and row 20 is the separator pushed below.
            for (int32_t r : within)
                rows.push_back(k * (frame + 1) + r);
            if (k + 1 < frames)
                rows.push_back(k * (frame + 1) + frame);
        }
    } else {
        // Rounding one frame and multiplying keeps the height divisible by the frame count. Three
        // frames of 7 at 480/600 give 5 * 3 = 15; scaling 21 directly would give 16.
        if (frames > 0 && loaded->height % frames == 0)
            h = static_cast<int32_t>(int64_t(loaded->height / frames) * g_scale[2] / g_scale[3]) * frames;
        rows = NearestSamples(loaded->height, h);
    }
    GxImage3* scaledImage = ResizeRows(layer, loaded, w, rows);
    // If scaling fails the caller still gets the unscaled image, so null from this function means
    // that the bitmap did not load.
    if (!scaledImage)
        return loaded;
    layer->FreeImage(loaded);
    return scaledImage;
}

void TileBitmap(GxImage3* surface, GxImage3* tile, int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t, int32_t mode)
{
    GxLayer3Base* layer = GetGraphicsContext();
    if (!tile || !layer || tile->width <= 0 || tile->height <= 0)
        return;
    const int32_t tw = tile->width, th = tile->height;
    // The last column and row are cut at the rectangle's own extent, so a rectangle that does
    // not start at 0 is not overdrawn past its right and bottom edges.
    const int32_t spanX = right - left, spanY = bottom - top;
    // Rounded up so that a partial tile covers the rest: a span of 100 with tiles of 40 takes 3
    // columns, the last cut to 20. An empty or negative span gives no tiles.
    const int32_t columns = (spanX + tw - 1) / tw, rows = (spanY + th - 1) / th;
    for (int32_t r = 0; r < rows; ++r) {
        const int32_t hgt = int64_t(r + 1) * th > spanY ? spanY - r * th : th;
        for (int32_t c = 0; c < columns; ++c) {
            const int32_t wid = int64_t(c + 1) * tw > spanX ? spanX - c * tw : tw;
            layer->DrawImage(tile, 0, 0, wid, hgt, surface, left + c * tw, top + r * th, true, 1.0f);
        }
    }
    // Mode 10 asks for the tiles alone; DrawControlGround uses it to fill a control without a
    // bevel.
    if (mode != 10)
        DrawDialogBevel(surface, left, top, right - left, bottom - top);
}

void DrawDialogBevel(GxImage3* surface, int32_t x, int32_t y, int32_t w, int32_t h)
{
    GxLayer3Base* layer = GetGraphicsContext();
    if (!layer)
        return;
    static constexpr uint32_t kRightBottom[5] = {0xBFBFBF, 0xFFFFFF, 0xBFBFBF, 0x7F7F7F, 0x000000};
    static constexpr uint32_t kLeftTop[5] = {0x000000, 0x7F7F7F, 0xBFBFBF, 0xFFFFFF, 0xBFBFBF};
    const int32_t oldPen = layer->SetPenWidth(1);
    const uint32_t oldColour = layer->GetForegroundColor();
    // Draws five nested frames from the inside out. With x at 0, k = 0 draws the left side at
    // column 4 and the right at w - 5, and k = 4 draws them at 0 and w - 1. Each table is
    // therefore read from the innermost line to the outermost.
    for (int32_t k = 0; k < 5; ++k) {
        layer->SetColor(kRightBottom[k]);
        layer->DrawLine(surface, w - 5 + k, y + 4 - k, w - 5 + k, h - 4 + k);
        layer->DrawLine(surface, x + 5 - k, h - 5 + k, w - 5 + k, h - 5 + k);
        layer->SetColor(kLeftTop[k]);
        layer->DrawLine(surface, x + 4 - k, y + 4 - k, x + 4 - k, h - 4 + k);
        layer->DrawLine(surface, x + 5 - k, y + 4 - k, w - 5 + k, y + 4 - k);
    }
    // The layer is shared, so the pen and colour found on entry are put back.
    layer->SetColor(oldColour);
    layer->SetPenWidth(oldPen);
}

void DrawControlGround(BaseWindow* control, GxImage3* surface, int32_t mode, uint32_t colour, GxImage3* tile)
{
    GxLayer3Base* layer = control->layer;
    if (!layer || !surface)
        return;
    if (mode == 1) {
        layer->PushDrawState();
        layer->SetFillMode(2);
        layer->SetBackColor(colour);
        layer->FillRectangle(surface, 0, 0, control->w, control->h);
        layer->PopDrawState();
    } else if (mode == 0) {
        if (tile)
            TileBitmap(surface, tile, 0, 0, control->w, control->h, 0, 10);
    } else if (BaseWindow* parent = control->parent; parent && parent->background) {
        // Copies the part of the parent's background that lies under the control, which makes the
        // control look transparent. A control at 120 in a parent at 100 reads from column 20.
        // Without a parent background nothing is drawn.
        layer->DrawImage(parent->background, control->x - parent->x, control->y - parent->y, control->w, control->h,
                         surface, 0, 0, false, 1.0f);
    }
}
