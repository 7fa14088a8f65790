// pravel-demo: builds a small window tree of the toolkit (a panel with a title, labels, two
// buttons and a frame counter) in the generated bitmap fonts, runs the main loop for a number
// of frames with a frame task and a timer, clicks a button through the message queue, and with
// --dump FILE.bmp writes the last presented frame as a 24-bit BMP. --screen basic shows one of
// each basic control from the sample archives instead, --screen dialogs the dialogs, panels and
// menus, --screen text the text and list controls (--markup FILE in its mark-up box);
// --events FILE plays scripted input.
// Works with SDL_VIDEODRIVER=offscreen.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Pravel/BackgroundLoad.h"
#include "Pravel/BaseWidget.h"
#include "Pravel/Bevel.h"
#include "Pravel/Font.h"
#include "Pravel/Scheduler.h"
#include "Pravel/SolidFill.h"
#include "Pravel/Toolkit.h"
#include "Velmora/graphics/GxIndexArchiveReader.h"
#include "Velmora/graphics/GxLayer3D3D.h"
#include "dibutils/dibUtils.h"
#include "platform/ByteIO.h"
#include "platform/Clock.h"
#include "platform/Paths.h"
#include "platform/window/AppWindow.h"
#include "platform/window/InputScript.h"
#include "tools/pravel-demo/BasicScreen.h"
#include "tools/pravel-demo/Controls2Screen.h"
#include "tools/pravel-demo/TextScreen.h"
#include "tools/pravel-demo/DialogScreen.h"
#include "tools/pravel-demo/MapScreen.h"

namespace {

// Colours are 0x00BBGGRR.
constexpr uint32_t kSea = 0x503018;
constexpr uint32_t kPanel = 0x9C8C7C;
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kAmber = 0x20C0FF;
constexpr uint32_t kInk = 0x201008;
// Command ids sent by the two buttons and answered in Root::handleCommand.
constexpr int32_t kFireButton = 101;
constexpr int32_t kQuitButton = 102;

// A line of text without a background of its own; whatever its parent painted shows through.
class Label : public BaseWidget {
public:
    Label(BaseWindow* parentWindow, int32_t px, int32_t py, int32_t pw, int32_t ph, std::string labelText, uint32_t colour, Font* labelFont)
        : BaseWidget(parentWindow, 0, px, py, pw, ph, 0), text(std::move(labelText)), colour(colour)
    {
        SetWidgetName("Label");
        SetFont(labelFont);
    }
    void SetText(const std::string& t)
    {
        // Unchanged text causes no redraw.
        if (t != text) {
            text = t;
            // Redraws the parent when there is one, because the label does not erase: drawn alone,
            // the new text would land on top of the old.
            InvalidateWin(parent ? parent : this);
        }
    }
    void DrawBody(GxImage3* surface) override
    {
        if (!font)
            return;
        // The font object is shared by many widgets and keeps its last colour, so each draw sets
        // its own first.
        font->SetColor(colour);
        // The corners are inclusive, so the last pixel is at w - 1 and h - 1.
        const GxRect r{0, 0, w - 1, h - 1};
        font->DrawTextInRect(surface, text.c_str(), -1, &r, kTextCentreY);
    }

private:
    std::string text;
    uint32_t colour;
};

// A push button that sends its id up as a command when the mouse is released over it. The pressed
// state is 0 or 1 and drives the look as well as the click.
class Button : public BaseWidget {
public:
    Button(BaseWindow* parentWindow, int32_t buttonId, int32_t px, int32_t py, int32_t pw, int32_t ph, std::string caption, Font* captionFont)
        : BaseWidget(parentWindow, buttonId, px, py, pw, ph, 0), caption(std::move(caption))
    {
        SetWidgetName("DemoButton");
        SetFont(captionFont);
    }
    int32_t GetTypeCode() override { return kWidgetButton; }
    void DrawBody(GxImage3* surface) override
    {
        FillArea(surface, 0, 0, w - 1, h - 1, pressed ? 0x807060 : 0xB4A494);
        DrawShadedBevel(surface, 0xB4A494, 0, 0, 0, w - 1, h - 1, 3, pressed ? kBevelSunken : kBevelRaised, 0);
        if (font) {
            font->SetColor(kInk);
            // The pressed state doubles as an offset: a held button draws its caption one pixel
            // right and down.
            const GxRect r{pressed, pressed, w - 1 + pressed, h - 1 + pressed};
            font->DrawTextInRect(surface, caption.c_str(), -1, &r, kTextCentreX | kTextCentreY);
        }
    }
    void WMLButtonDown(int32_t, int32_t) override
    {
        pressed = 1;
        // Capture makes the release come to this button even if the pointer has left it; otherwise
        // it could stay drawn as pressed.
        SetCaptureWindow(this);
        InvalidateThisWin();
    }
    void WMLButtonUp(int32_t px, int32_t py) override
    {
        // Coordinates are relative to the button, and under capture they can be negative or past
        // its size. Such a release cancels the click.
        const bool inside = px >= 0 && py >= 0 && px < w && py < h;
        pressed = 0;
        ReleaseCaptureWindow();
        InvalidateThisWin();
        // Sent last, when the button is already up and the capture released, so the handler finds
        // nothing half done.
        if (inside)
            SendWindowCommand(this, id, 0);
    }

private:
    std::string caption;
};

// Background, ridge and title strip for the default screen; its child labels and buttons are
// created in main.
class Panel : public BaseWidget {
public:
    Panel(BaseWindow* parentWindow, int32_t px, int32_t py, int32_t pw, int32_t ph, std::string title, Font* titleFont)
        : BaseWidget(parentWindow, 0, px, py, pw, ph, 0), title(std::move(title))
    {
        SetWidgetName("Panel");
        SetFont(titleFont);
    }
    void DrawBody(GxImage3* surface) override
    {
        FillArea(surface, 0, 0, w - 1, h - 1, kPanel);
        DrawShadedBevel(surface, kPanel, 1, 0, 0, w - 1, h - 1, 4, kBevelRidge, 0);
        if (font) {
            font->SetColor(kWhite);
            // With the panel at 150,80 this strip covers rows 88 to 110 of the screen, which is
            // where CountTitlePixels looks.
            const GxRect r{8, 8, w - 9, 30};
            font->DrawTextInRect(surface, title.c_str(), -1, &r, kTextCentreX | kTextCentreY);
        }
    }

private:
    std::string title;
};

// The top window, 800 by 600. Commands from the default screen's buttons end here.
class Root : public BaseWindow {
public:
    Root() : BaseWindow(nullptr, "top", 0, 0, 800, 600, 0) {}
    int32_t DrawWindow(GxImage3* surface) override
    {
        FillArea(surface, 0, 0, w - 1, h - 1, kSea);
        return 1;
    }
    // Returns 1 for the two demo buttons and 0 for any other command, to say that it was not
    // handled.
    int32_t handleCommand(int32_t command, intptr_t) override
    {
        if (command == kFireButton) {
            ++shots;
            // Only the default screen creates the status label. The first shot reads "1 shot",
            // later ones "2 shots" and so on.
            if (status)
                status->SetText("Tube one fired: " + std::to_string(shots) + (shots == 1 ? " shot" : " shots"));
            return 1;
        }
        if (command == kQuitButton) {
            StopMainLoop();
            return 1;
        }
        return 0;
    }
    Label* status = nullptr;
    int32_t shots = 0;
};

// State shared between main and the callbacks of the toolkit, which are plain functions. The
// pointers are borrowed: the layer and the clock belong to main, and the widgets hang under the
// root.
struct Demo {
    GxLayer3D3D* layer = nullptr;
    Root* root = nullptr;
    Label* counter = nullptr;
    Label* ticks = nullptr;
    Button* fire = nullptr;
    platform::ManualClock* manual = nullptr;
    int32_t frames = 0, frameLimit = 60, timerTicks = 0;
    // Milliseconds added to the manual clock per frame; main also derives the frame period from
    // it.
    int32_t clockStep = 16;
    // Called after each presented frame by the screens that report changes; null for the others.
    void (*frameHook)() = nullptr;
    bool dumpWanted = false;
    bool throttle = false;
} g_demo;

intptr_t WindowProcedure(platform::AppWindow* window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    // The root is null before main creates it and after it is deleted; in both phases messages go
    // straight to the default handler.
    if (g_demo.root && g_demo.root->DispatchWindowMessage(message, wParam, lParam))
        return 0;
    return platform::DefaultWindowProcedure(window, message, wParam, lParam);
}

// Uses the label without a null test, so the timer may be started only on the default screen,
// which creates it.
int32_t OnTimer(TimerEvent*, uint32_t, int32_t, uintptr_t, uint64_t)
{
    ++g_demo.timerTicks;
    g_demo.ticks->SetText("Sonar sweeps: " + std::to_string(g_demo.timerTicks));
    return 0;
}

// Posts the messages of a real click in their real order. They are queued, so the button reacts
// after the current frame has returned to the main loop.
void PostClick(int32_t x, int32_t y)
{
    platform::AppWindow* app = platform::MainAppWindow();
    platform::PostWindowMessage(app, platform::WM_MOUSEMOVE, 0, platform::MakeLParam(x, y));
    platform::PostWindowMessage(app, platform::WM_LBUTTONDOWN, platform::MK_LBUTTON, platform::MakeLParam(x, y));
    // No button flag here, as the button is no longer held at the release.
    platform::PostWindowMessage(app, platform::WM_LBUTTONUP, 0, platform::MakeLParam(x, y));
}

// One turn of the demo: update the counter, draw under the screen lock, present, let the hook
// report, then advance or wait. The main loop calls it as an idle task until the frame limit.
void Frame(IdleTask*, uintptr_t)
{
    Demo& d = g_demo;
    ++d.frames;
    // The counter and the fire button exist only on the default screen; elsewhere they are null
    // and these steps are skipped.
    if (d.counter)
        d.counter->SetText("Frame " + std::to_string(d.frames) + " of " + std::to_string(d.frameLimit));
    // Two scripted clicks on the fire button, through the message queue like real ones.
    if (d.fire && (d.frames == 6 || d.frames == 12))
        PostClick(d.fire->x + d.fire->w / 2, d.fire->y + d.fire->h / 2);
    GxImage3* screen = d.layer->LockScreen();
    (void)screen;
    // Windows draw into the layer's screen, so this has to stay between LockScreen and
    // UnlockScreen.
    d.root->Draw(0);
    d.layer->UnlockScreen();
    // Asked for just before the flip of the last frame, so that this frame is the one kept for the
    // dump.
    if (d.frames == d.frameLimit && d.dumpWanted)
        d.layer->Renderer()->Device()->SetKeepPresentedFrame(true);
    d.layer->Flip();
    if (d.manual) {
        // On the manual clock the background loads arrive at the same frame on every machine.
        WaitForStartedBackgroundLoads();
        InstallFinishedBackgroundLoads();
    }
    // Comes after the flip and the finished loads, so a hook sees the state behind the frame just
    // shown.
    if (d.frameHook)
        d.frameHook();
    // A manual clock moves only when told to and needs no sleep. On the real clock the sleep of 16
    // ms holds the loop to about 60 frames a second at most.
    if (d.manual)
        d.manual->Advance(d.clockStep);
    else if (d.throttle)
        platform::SleepMilliseconds(16);
    if (d.frames >= d.frameLimit)
        StopMainLoop();
}

// The last presented frame as a 24-bit BMP.
bool WriteFrameBmp(const std::string& path, const std::vector<uint32_t>& pixels, int width, int height)
{
    std::vector<uint8_t> bytes;
    // The file is written only if the encoding succeeded.
    return EncodeFrameBmp24(pixels, width, height, bytes) &&
           platform::WriteWholeFileAtomic(path, bytes.data(), bytes.size());
}

// Pixels of the frame near white inside the panel's title strip: the title text.
int32_t CountTitlePixels(const std::vector<uint32_t>& pixels, int width, int height)
{
    int32_t n = 0;
    // Screen coordinates of the title strip, fixed by the panel's place at 150,80 and its width of
    // 500. The extra bounds keep a smaller frame from being read past its end.
    for (int y = 88; y < 112 && y < height; ++y)
        for (int x = 150; x < 650 && x < width; ++x) {
            const uint32_t p = pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
            // All three channels must exceed 0xE0, so white text counts, while amber fails on its
            // blue of 0x20.
            if (((p >> 16) & 0xFF) > 0xE0 && ((p >> 8) & 0xFF) > 0xE0 && (p & 0xFF) > 0xE0)
                ++n;
        }
    return n;
}

void Usage()
{
    std::fprintf(stderr, "usage: pravel-demo [--screen basic|dialogs|text|controls2|map] [--markup FILE] [--frames N] [--manual-clock] [--clock-step MS] [--mode WxH] [--graphics DIR] [--events FILE] [--dump FILE.bmp]\n"
                         "       map: [--root DIR] [--area LAT,LON] [--zoom KM] [--palette P] [--units U] [--probe PX,PY]... [--no-items]\n");
}

} // namespace

// Reads the options, opens the display, builds one screen, runs the loop, writes the dump and
// takes everything down again. Returns 2 for bad options or an unreadable input file, and 1 if the
// display, archive, terrain or dump fails.
int main(int argc, char** argv)
{
    std::string dump, graphics = PRAVEL_DEMO_GRAPHICS, screen, events, markupFile;
    bool manualClock = false;
    MapScreenOptions mapOptions;
    mapOptions.root = PRAVEL_DEMO_SAMPLE;
    int32_t modeWidth = 800, modeHeight = 600;
    for (int i = 1; i < argc; ++i) {
        // Options with a value also check that one follows, so a trailing "--frames" falls through
        // to the usage message. Text that is not a number reads as 0 and is raised to 1 frame.
        if (!std::strcmp(argv[i], "--frames") && i + 1 < argc) {
            g_demo.frameLimit = std::max(1, std::atoi(argv[++i]));
        } else if (!std::strcmp(argv[i], "--dump") && i + 1 < argc) {
            dump = argv[++i];
        } else if (!std::strcmp(argv[i], "--graphics") && i + 1 < argc) {
            // The name is checked in the condition itself, so an unknown screen ends in the usage
            // message too.
            graphics = argv[++i];
        } else if (!std::strcmp(argv[i], "--screen") && i + 1 < argc && (!std::strcmp(argv[i + 1], "basic") || !std::strcmp(argv[i + 1], "dialogs") ||
                                                                        !std::strcmp(argv[i + 1], "text") || !std::strcmp(argv[i + 1], "controls2") ||
                                                                        !std::strcmp(argv[i + 1], "map"))) {
            screen = argv[++i];
        } else if (!std::strcmp(argv[i], "--root") && i + 1 < argc) {
            mapOptions.root = argv[++i];
        } else if (!std::strcmp(argv[i], "--area") && i + 1 < argc) {
            char tail = 0;
            // The extra character catches trailing text: "57,5" converts two items and passes,
            // "57,5x" converts three and is refused.
            if (std::sscanf(argv[++i], "%lf,%lf%c", &mapOptions.latitude, &mapOptions.longitude, &tail) != 2 || std::fabs(mapOptions.latitude) > 89 ||
                std::fabs(mapOptions.longitude) > 180) {
                Usage();
                return 2;
            }
        } else if (!std::strcmp(argv[i], "--zoom") && i + 1 < argc) {
            mapOptions.zoomKm = std::atof(argv[++i]);
            // Written as a negated range so that NAN, for which every comparison is false, is
            // refused as well. Text without a number gives 0 and is refused.
            if (!(mapOptions.zoomKm > 0 && mapOptions.zoomKm < 100000)) {
                Usage();
                return 2;
            }
        } else if (!std::strcmp(argv[i], "--palette") && i + 1 < argc) {
            // Out-of-range choices are pulled in rather than refused: 9 becomes 3.
            mapOptions.palette = std::clamp(std::atoi(argv[++i]), 0, 3);
        } else if (!std::strcmp(argv[i], "--units") && i + 1 < argc) {
            mapOptions.units = std::clamp(std::atoi(argv[++i]), 0, 2);
        } else if (!std::strcmp(argv[i], "--probe") && i + 1 < argc) {
            int32_t px = 0, py = 0;
            char tail = 0;
            if (std::sscanf(argv[++i], "%d,%d%c", &px, &py, &tail) != 2) {
                Usage();
                return 2;
            }
            mapOptions.probes.emplace_back(px, py);
        } else if (!std::strcmp(argv[i], "--no-items")) {
            mapOptions.items = false;
        } else if (!std::strcmp(argv[i], "--markup") && i + 1 < argc) {
            markupFile = argv[++i];
        } else if (!std::strcmp(argv[i], "--events") && i + 1 < argc) {
            events = argv[++i];
        } else if (!std::strcmp(argv[i], "--clock-step") && i + 1 < argc) {
            g_demo.clockStep = std::atoi(argv[++i]);
            if (g_demo.clockStep < 1 || g_demo.clockStep > 1000) {
                Usage();
                return 2;
            }
        } else if (!std::strcmp(argv[i], "--mode") && i + 1 < argc) {
            char tail = 0;
            // Same trailing-character check as for the area. The size is used only by the strip
            // printed for the controls2 screen; the display does not take it.
            if (std::sscanf(argv[++i], "%dx%d%c", &modeWidth, &modeHeight, &tail) != 2 || modeWidth < 1 || modeHeight < 1 ||
                modeWidth > 8192 || modeHeight > 8192) {
                Usage();
                return 2;
            }
        } else if (!std::strcmp(argv[i], "--manual-clock")) {
            manualClock = true;
        } else {
            Usage();
            return 2;
        }
    }
    // Lives in main so that it outlasts the loop, and is installed before the display and toolkit
    // start, so they never see time jump from one clock to the other.
    platform::ManualClock manual(0);
    if (manualClock) {
        platform::SetCurrentClock(&manual);
        g_demo.manual = &manual;
    }
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    // Waiting is only useful when someone watches: neither the manual clock nor the offscreen
    // driver needs it.
    g_demo.throttle = !manualClock && !(driver && !std::strcmp(driver, "offscreen"));
    g_demo.dumpWanted = !dump.empty();

    // Input files are read before the display opens, so a bad path ends the program without a
    // window appearing.
    if (!events.empty()) {
        std::string why;
        if (!platform::LoadInputScript(events, &why)) {
            std::fprintf(stderr, "%s\n", why.c_str());
            return 2;
        }
    }
    std::string markup;
    if (!markupFile.empty()) {
        std::vector<uint8_t> bytes;
        // At most 4 MiB is accepted (4 shifted left by 20 is 4194304 bytes).
        if (!platform::ReadWholeFile(markupFile, bytes, size_t(4) << 20)) {
            std::fprintf(stderr, "pravel-demo: cannot read the mark-up file %s\n", markupFile.c_str());
            return 2;
        }
        markup.assign(bytes.begin(), bytes.end());
    }
    // The basic screen reads its bitmaps from the sample install's archives.
    const bool basic = !screen.empty();
    GxIndexArchiveReader archives;
    GxServices services;
    // True for every named screen, not just "basic". The default panel uses no archives.
    if (basic) {
        archives.SetArchiveDirectory(graphics.c_str());
        services.archive = &archives;
        services.graphicsFolder = graphics;
    }
    auto layer = std::make_unique<GxLayer3D3D>(true);
    const DisplayChoice choice{0, 0, 1};
    if (!layer->Init(nullptr, basic, &choice, services)) {
        std::fprintf(stderr, "pravel-demo: the display did not open: %s\n", layer->LastError());
        return 1;
    }
    g_demo.layer = layer.get();
    // The root does not exist yet, so until it does WindowProcedure passes messages to the default
    // handler.
    platform::AppWindow* app = platform::AttachAppWindow(layer->Renderer()->Device()->GetWindow(), WindowProcedure);
    SetCommandMessage(platform::RegisterWindowMessage("WM_COMMAND_FOR_BW"));

    // The toolkit gets the layer first: fonts and windows draw through it.
    InitWidgetLibrary(nullptr, nullptr, layer.get(), app, layer->ScreenWidth(), layer->ScreenHeight(), 3.0);
    // Fonts, buttons and scroll bars come from "shared"; read-outs select "logo" for themselves.
    if (basic) {
        // Paired with PopArchive at the end of the run.
        archives.PushArchive();
        if (!archives.SelectArchive("shared")) {
            std::fprintf(stderr, "pravel-demo: %s has no archive \"shared\"\n", graphics.c_str());
            return 1;
        }
    }
    // A font that does not load ends the program through the toolkit's error box.
    auto plain = std::make_unique<Font>(platform::JoinPath(graphics, "fru_plain.bmp").c_str(), 1);
    // main owns both fonts and hands out raw pointers, so they have to outlive the windows that
    // draw with them.
    auto bold = std::make_unique<Font>(platform::JoinPath(graphics, "fru_bold.bmp").c_str(), 1);
    SetDefaultFont(plain.get());

    // Created before any screen is built, since each builder hangs its controls under it.
    g_demo.root = new Root();
    Root* root = g_demo.root;
    if (basic) {
        if (screen == "dialogs")
            BuildDialogScreen(root, plain.get(), bold.get());
        else if (screen == "text")
            BuildTextScreen(root, plain.get(), bold.get(), markup, graphics);
        else if (screen == "map") {
            if (!BuildMapScreen(root, plain.get(), mapOptions))
                return 1;
            // Set only after the map was built; a failed build has already left main.
            g_demo.frameHook = MapFrame;
        } else if (screen == "controls2") {
            BuildControls2Screen(root, plain.get(), bold.get());
            g_demo.frameHook = Controls2Frame;
            PrintScaledStrip(modeWidth, modeHeight);
        }
        else
            BuildBasicScreen(root, plain.get(), bold.get());
    } else {
        // Child positions below are relative to this panel. Only the widgets that change later are
        // remembered in root or g_demo.
        auto* panel = new Panel(root, 150, 80, 500, 380, "Velmora - Pravel toolkit", bold.get());
        new Label(panel, 30, 50, 440, 20, "Contact bearing 274, range 8400 yards", kAmber, plain.get());
        new Label(panel, 30, 74, 440, 20, "Depth 150 ft   Speed 6 kt   Course 090", kWhite, plain.get());
        new Label(panel, 30, 98, 440, 20, "The quick brown fox jumps over the lazy dog.", kWhite, plain.get());
        root->status = new Label(panel, 30, 130, 440, 20, "Tube one ready", kAmber, bold.get());
        g_demo.ticks = new Label(panel, 30, 154, 440, 20, "Sonar sweeps: 0", kWhite, plain.get());
        g_demo.counter = new Label(panel, 30, 178, 440, 20, "Frame 0", kWhite, plain.get());
        g_demo.fire = new Button(panel, kFireButton, 60, 300, 160, 44, "Fire tube one", bold.get());
        new Button(panel, kQuitButton, 280, 300, 160, 44, "Quit", bold.get());
    }
    root->Show();

    // The frame period is longer than the step of the manual clock, so waiting messages get turns
    // (a frame task that is always due would starve them).
    AddIdleTask(static_cast<uint32_t>(g_demo.clockStep + 17), Frame, 0);
    // Only the default screen has the label that OnTimer writes to.
    if (!basic)
        AddTimerCallback(100, OnTimer, 0, 1);
    // Returns after StopMainLoop, called at the frame limit or by the Quit button.
    RunMainLoop();

    int status = 0;
    if (!dump.empty()) {
        std::vector<uint32_t> pixels;
        int w = 0, h = 0;
        // The frame is read back from the device, so this must come before the layer shuts down.
        // If no frame can be read, no file is attempted.
        if (!layer->Renderer()->Device()->GetPresentedFrame(pixels, w, h) || !WriteFrameBmp(dump, pixels, w, h)) {
            std::fprintf(stderr, "pravel-demo: could not write %s\n", dump.c_str());
            status = 1;
        } else {
            // Needs the probe list kept in the map state, so it comes before EndMapScreen.
            if (screen == "map")
                PrintProbePixels(pixels, w, h);
            if (basic)
                std::printf("pravel-demo: wrote %s (%d x %d), %d skin pixels\n", dump.c_str(), w, h, CountSkinPixels(pixels, w, h));
            else
                std::printf("pravel-demo: wrote %s (%d x %d), %d text pixels, %d shots\n", dump.c_str(), w, h,
                            CountTitlePixels(pixels, w, h), root->shots);
        }
    }
    // Windows go first, while the fonts, the toolkit and the layer they use still exist.
    delete g_demo.root;
    // Cleared so that messages arriving during the rest of the shutdown are not sent to the
    // deleted window.
    g_demo.root = nullptr;
    // Follows the root, since the chart borrowed the grid and terrain freed here.
    EndMapScreen();
    ShutdownScheduler();
    ShutdownWidgetLibrary();
    if (basic)
        archives.PopArchive();
    // Released only after the toolkit has shut down, because it was given the plain font as its
    // default.
    plain.reset();
    bold.reset();
    platform::DestroyAppWindow(app);
    layer->Shutdown();
    layer.reset();
    // The manual clock is a local of main and is about to be destroyed, so the platform must stop
    // pointing at it.
    platform::SetCurrentClock(nullptr);
    return status;
}
