// Background bitmap loading.
#include "Pravel/BackgroundLoad.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Pravel/BaseWindow.h"
#include "Pravel/Scheduler.h"
#include "Pravel/Toolkit.h"
#include "Velmora/graphics/GxLayer3Base.h"
#include "dibutils/PixelView.h"
#include "dibutils/ImageZoom.h"
#include "platform/Clock.h"
#include "platform/DebugSink.h"

namespace {

// Hands out a quickly resized bitmap at once and later replaces it with a Lanczos-filtered one
// made on a worker thread. LoadBitmapInBackground records a Load and starts its worker, which
// waits out a short delay, filters into a plain pixel buffer and sets done. Pump, a timer
// callback, then has the worker joined, the source freed and the pixels copied into a new image in
// the caller's slot. Workers make no layer calls, and a window must cancel its loads before it or
// its slots go away.
constexpr int64_t kStartDelay = 100; // ms of the clock before a worker starts filtering

// Held through a unique_ptr, so the address given to the worker stays valid when the list grows or
// shrinks.
struct Load {
    std::string name;
    BaseWindow* window = nullptr; // read on the window thread only
    GxImage3** slot = nullptr;
    // The source and the zoom's inputs are set before the worker starts and only it reads them.
    GxImage3* source = nullptr;
    int32_t frames = -1;
    int32_t width = 0, height = 0, frameHeight = 0, scaledFrameHeight = 0, pixelMode = kPixelMode565;
    int64_t started = 0;
    std::atomic<bool> abort{false};
    std::atomic<bool> done{false};
    // Written by the worker before it sets done (release), read by the window thread after (acquire).
    std::vector<uint16_t> pixels;
    // Stays false when nothing was filtered or a frame failed; Install then leaves the quick image
    // in place.
    bool made = false;
    std::thread worker;
};

std::vector<std::unique_ptr<Load>> g_loads; // window thread only
// ZoomPixels keeps a count of the lists it builds; workers take turns.
std::mutex g_zoomLock;

void Filter(Load& load)
{
    const PixelView from = load.source->View();
    // The buffer starts at zero, and the separator rows between frames are never written, so they
    // stay zero.
    load.pixels.assign(static_cast<size_t>(load.width) * static_cast<size_t>(load.height), 0);
    PixelView to;
    to.bits = reinterpret_cast<uint8_t*>(load.pixels.data());
    to.width = load.width;
    to.height = load.height;
    to.pitch = load.width * 2;
    to.bitsPerPixel = 16;
    if (load.frames < 1) {
        load.made = FilterPixels(from, load.width, load.height, to, load.pixelMode);
        return;
    }
    load.made = true;
    // Each frame is filtered by itself, so neighbouring frames and separator rows do not bleed
    // into its edges. An abort takes effect between frames.
    for (int32_t i = 0; i < load.frames && !load.abort.load(std::memory_order_acquire); ++i) {
        PixelView frame = from;
        // The + 1 steps over the separator row: with frames 10 high, frame 2 starts at row 22.
        frame.bits = from.bits + static_cast<size_t>(i) * (load.frameHeight + 1) * from.pitch;
        frame.height = load.frameHeight;
        PixelView out = to;
        out.bits = to.bits + static_cast<size_t>(i) * (load.scaledFrameHeight + 1) * to.pitch;
        out.height = load.scaledFrameHeight;
        // The filter call stands first, so later frames are still made after a failure, while made
        // ends true only if all succeeded.
        load.made = FilterPixels(frame, load.width, load.scaledFrameHeight, out, load.pixelMode) && load.made;
    }
}

void Work(Load* load)
{
    // The start delay runs on the program's clock, so a manual clock drives it too.
    while (!load->abort.load(std::memory_order_acquire) && platform::Milliseconds() < load->started + kStartDelay)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (!load->abort.load(std::memory_order_acquire) && load->source && load->source->pixels)
        Filter(*load);
    if (load->abort.load(std::memory_order_acquire)) {
        platform::DebugPrintf("Aborting with End Flag!\n");
        // The swap gives the memory back at once; clear would keep the capacity.
        std::vector<uint16_t>().swap(load->pixels);
    }
    // Set last and on every path, since the window thread neither reads the pixels nor removes the
    // load before it sees this flag.
    load->done.store(true, std::memory_order_release);
}

// Frees what the load still holds once its worker has ended.
void Finish(Load& load)
{
    // The join comes before the source is freed, because the worker may still read it; destroying
    // a std::thread that is still joinable would also end the program.
    if (load.worker.joinable())
        load.worker.join();
    if (GxLayer3Base* layer = GetGraphicsContext(); layer && load.source)
        layer->FreeImage(load.source);
    load.source = nullptr;
}

void Install(Load& load)
{
    GxLayer3Base* layer = GetGraphicsContext();
    if (!layer || !load.made)
        return;
    GxImage3* image = layer->CreateImage(load.width, load.height, 16, 1, nullptr);
    if (!image || !image->pixels) {
        layer->FreeImage(image);
        return;
    }
    // Copied row by row, because the image's pitch may differ from the buffer's tightly packed
    // rows.
    for (int32_t y = 0; y < load.height; ++y)
        std::copy_n(load.pixels.data() + static_cast<size_t>(y) * load.width, load.width,
                    reinterpret_cast<uint16_t*>(image->pixels + static_cast<size_t>(y) * image->pitch));
    // The old picture is freed only once its replacement is complete, so the slot must hold null
    // or an image that the layer may free.
    if (*load.slot)
        layer->FreeImage(*load.slot);
    *load.slot = image;
    BaseWindow::InvalidateWin(load.window);
    platform::DebugPrintf("Finished Loading graphic in thread Update Now!\n");
}

// Runs on every main-loop turn while loads are pending.
int32_t Pump(TimerEvent*, uint32_t, int32_t, uintptr_t, uint64_t)
{
    InstallFinishedBackgroundLoads();
    if (g_loads.empty())
        KillCallbackTimer(Pump, 0);
    return 0;
}

} // namespace

bool FilterPixels(const PixelView& from, int32_t width, int32_t height, const PixelView& to, int32_t pixelMode)
{
    GxDrawState pen;
    pen.SetPixelMode(pixelMode);
    // Shared with the workers, so a FilteredCopy call can wait until a worker has finished its
    // current frame.
    std::lock_guard<std::mutex> hold(g_zoomLock);
    return ZoomPixels(from, Lanczos3Filter, 3.0, width, height, to, pixelMode, pen);
}

GxImage3* FilteredCopy(GxLayer3Base* layer, GxImage3* source, int32_t width, int32_t height)
{
    if (!layer || !source || width <= 0 || height <= 0)
        return nullptr;
    GxImage3* copy = layer->CreateImage(width, height, 16, 1, nullptr);
    if (!copy || !copy->pixels || !FilterPixels(source->View(), width, height, copy->View(), LayerPixelMode(layer))) {
        layer->FreeImage(copy);
        return nullptr;
    }
    return copy;
}

int32_t LayerPixelMode(GxLayer3Base* layer)
{
    return layer ? layer->PixelMode() : kPixelMode565;
}

GxImage3* LoadBitmapInBackground(const char* name, int32_t frames, BaseWindow* target, GxImage3** slot)
{
    GxLayer3Base* layer = GetGraphicsContext();
    if (!layer || !name || !target || !slot)
        return nullptr;
    GxImage3* source = layer->LoadImage(name, 1, nullptr);
    if (!source)
        return nullptr;
    int32_t xn, xd, yn, yd;
    GetDesignScale(&xn, &xd, &yn, &yd);
    // The product is formed in 64 bits, so a large width times the scale does not overflow before
    // the division.
    const auto scaledW = static_cast<int32_t>(int64_t(source->width) * xn / xd);
    const auto scaledH = static_cast<int32_t>(int64_t(source->height) * yn / yd);
    GxImage3* quick = ResizeImageNearest(layer, source, scaledW, scaledH);
    auto load = std::make_unique<Load>();
    load->name = name;
    load->window = target;
    load->slot = slot;
    load->source = source;
    load->frames = frames;
    load->width = scaledW;
    load->height = scaledH;
    if (frames >= 1) {
        load->frameHeight = (source->height - frames + 1) / frames;
        load->scaledFrameHeight = static_cast<int32_t>(int64_t(load->frameHeight) * yn / yd);
        // Built up from whole scaled frames, not from the scaled strip: 3 frames of 10 at 3/2
        // become 15 each, so the height is 3 * 16 - 1 = 47, where the 32-row strip would give 48.
        load->height = frames * (load->scaledFrameHeight + 1) - 1;
    }
    load->pixelMode = LayerPixelMode(layer);
    load->started = platform::Milliseconds();
    // Frames of no height or an empty result leave the quick image in place.
    if (load->width <= 0 || load->height <= 0 || (frames >= 1 && load->scaledFrameHeight <= 0)) {
        layer->FreeImage(source);
        return quick;
    }
    Load* raw = load.get();
    // The worker reads the load without a lock, so every input has to be set before this line.
    load->worker = std::thread(Work, raw);
    g_loads.push_back(std::move(load));
    // Removing the callback first keeps a single Pump registered however many loads are pending.
    KillCallbackTimer(Pump, 0);
    AddTimerCallback(1, Pump, 0, 1);
    return quick;
}

// Does not wait for the workers. The window pointer is cleared so that it is not used again, and
// the entry itself goes when a later InstallFinishedBackgroundLoads finds it done.
void CancelBackgroundLoads(BaseWindow* window)
{
    for (auto& load : g_loads)
        if (load->window == window) {
            load->abort.store(true, std::memory_order_release);
            load->window = nullptr;
        }
}

void InstallFinishedBackgroundLoads()
{
    for (size_t i = 0; i < g_loads.size();) {
        Load& load = *g_loads[i];
        // A finished load is held back while its window's redrawCount is above zero and is tried
        // again on a later turn; an aborted one need not wait, as it installs nothing.
        if (!load.done.load(std::memory_order_acquire) || (load.window && load.window->redrawCount > 0 && !load.abort.load())) {
            ++i;
            continue;
        }
        Finish(load);
        if (load.window && !load.abort.load(std::memory_order_acquire))
            Install(load);
        // The next load moves into this index, so i is not advanced.
        g_loads.erase(g_loads.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

int32_t PendingBackgroundLoads() { return static_cast<int32_t>(g_loads.size()); }

int32_t FinishedBackgroundLoads()
{
    return static_cast<int32_t>(
        std::count_if(g_loads.begin(), g_loads.end(), [](const std::unique_ptr<Load>& l) { return l->done.load(std::memory_order_acquire); }));
}

void WaitForStartedBackgroundLoads()
{
    const int64_t now = platform::Milliseconds();
    // Loads still inside their start delay are passed over: their workers wait for the program's
    // clock, and with a manual clock standing still this loop would never end.
    for (auto& load : g_loads)
        if (load->started + kStartDelay <= now)
            while (!load->done.load(std::memory_order_acquire))
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void ShutdownBackgroundLoads()
{
    // All workers are told to stop before the first join, so they wind down side by side and not
    // one after another.
    for (auto& load : g_loads)
        load->abort.store(true, std::memory_order_release);
    for (auto& load : g_loads)
        Finish(*load);
    g_loads.clear();
    KillCallbackTimer(Pump, 0);
}
