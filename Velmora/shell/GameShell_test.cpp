// The shell of the program: shutdown order, screen table, logo clicks, player names, the
// progress functions, screenshots, activation and the message box before the window tree.
#include "Velmora/shell/GameShell.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <set>
#include <string>
#include <vector>

#include "Pravel/ProgressBar.h"
#include "Pravel/Scheduler.h"
#include "Pravel/ToolkitTesting.h"
#include "Velmora/shell/ConfigFile.h"
#include "Velmora/shell/DebugPrint.h"
#include "Velmora/shell/HotkeyTable.h"
#include "Velmora/shell/InstallPaths.h"
#include "Velmora/shell/LogoScreen.h"
#include "Velmora/shell/MainMenuScreen.h"
#include "Velmora/shell/MainWindow.h"
#include "Velmora/shell/ProgressScreen.h"
#include "Velmora/shell/ScreenTable.h"
#include "Velmora/shell/Screenshot.h"
#include "platform/ByteIO.h"
#include "platform/Clock.h"
#include "platform/DebugSink.h"
#include "platform/window/AppWindow.h"
#include "platform/window/InputScript.h"

namespace {

using namespace platform;

// Plain windows stand for the screens that have one; the rest have none.
BaseWindow* PlainScreens(int32_t number, BaseWindow* parent, int32_t width, int32_t height)
{
    // Returning null stands for a screen that cannot be built. ScreensByNumber depends on it: the
    // options screen is not among these three, so CreateScreen must answer false for it. The
    // screen's number goes in as the window's last argument.
    if (number != kScreenLogo && number != kScreenMainMenu && number != kScreenProgress)
        return nullptr;
    return new BaseWindow(parent, "screen", 0, 0, width, height, number);
}

// The shell, the screen table, the message queue and the window backend are shared by the whole
// process, so the fixture puts them into a known state before a test and takes its own objects out
// of them afterwards. A test that derives from it starts with a fresh ShellState, no current
// screen and an empty message queue.
class ShellTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Messages left in the queue by an earlier test would be read by this one, so the queue is
        // emptied before anything can post to it. The recording backend goes in next, ahead of the
        // toolkit and the first window, so that calls to the window system end in the test's own
        // object.
        ResetMessageQueue();
        SetWindowBackend(&backend);
        StartToolkitOn(layer);
        InitScheduler();
        Shell() = ShellState{};
        // This window is the parent of the screens the table creates. It is made after the toolkit
        // is up and before the table is told of it with SetScreenRoot; a shown screen appears as
        // its popup.
        root = new BaseWindow(nullptr, "top", 0, 0, 800, 600, 0);
        root->Show();
        ClearScreenTable();
        SetScreenFactory(PlainScreens);
        SetScreenRoot(root);
        SetLogoNextScreen(kScreenMainMenu);
    }
    void TearDown() override
    {
        // The table is emptied and loses its pointers to the root and the factory before the root
        // is deleted, so it cannot reach a freed window. The root in turn goes while the toolkit
        // is still running. The backend and the layer are members, which outlive this method.
        ClearScreenTable();
        SetScreenRoot(nullptr);
        SetScreenFactory(nullptr);
        delete root;
        ShutdownScheduler();
        ShutdownWidgetLibrary();
        SetWindowBackend(nullptr);
        ResetMessageQueue();
        Shell() = ShellState{};
    }
    RecordingWindowBackend backend;
    TestLayer layer;
    BaseWindow* root = nullptr;
    // Time starts at 1000 ms and moves when a test moves it. Screenshot names show it: a shot
    // taken without touching the clock is dump00001000.bmp. The ScopedClock is declared after the
    // clock it refers to, so it is destroyed first.
    ManualClock clock{1000};
    ScopedClock scoped{clock};
};

// Each override adds a word to one list and does nothing else, so the list shows both which
// services were called and in which order. As ShutdownToolkit just records here, the toolkit the
// fixture started is still up when TearDown closes it.
class RecordingServices : public ShellServices {
public:
    std::vector<std::string> calls;
    void ReleaseEngine() override { calls.push_back("engine"); }
    void StopSpeech() override { calls.push_back("speech"); }
    void DestroyPlayerLog() override { calls.push_back("player log"); }
    void ShutdownMultiplayer() override { calls.push_back("multiplayer"); }
    void ReleaseCursorClip() override { calls.push_back("clip"); }
    void DestroyTimeManager() override { calls.push_back("time manager"); }
    void FreeArchiveCache() override { calls.push_back("archive cache"); }
    void FreeFonts() override { calls.push_back("fonts"); }
    void ShutdownToolkit() override { calls.push_back("toolkit"); }
    void DestroyMissionRandom() override { calls.push_back("mission random"); }
    void DestroyScenarioManager() override { calls.push_back("scenario manager"); }
    void FreeStationLists() override { calls.push_back("station lists"); }
    void DestroyGameDatabase() override { calls.push_back("database"); }
    void DestroyTerrainManager() override { calls.push_back("terrain"); }
    void DestroySoundManager() override { calls.push_back("sound"); }
    void FreeTextLibrary() override { calls.push_back("text library"); }
    void UninitCom() override { calls.push_back("com"); }
    void ScreenSaverOn() override { calls.push_back("screen saver"); }
    void DestroyHotkeys() override { calls.push_back("hotkeys"); }
    void FreeModelCache() override { calls.push_back("model cache"); }
    void ShutdownLayer() override { calls.push_back("layer"); }
};

} // namespace

TEST_F(ShellTest, ShutdownRunsInItsOrderOnceWithMessageBoxesBackToSystemBoxes)
{
    RecordingServices services;
    Shell().services = &services;
    // Set by hand as if the window tree were up, so that the check after RunShutdown proves the
    // flag was cleared. While it is set, message boxes are toolkit dialogs, which need things that
    // shutdown takes away.
    Shell().uiUp = true;
    RunShutdown();
    EXPECT_FALSE(Shell().uiUp);
    // The whole list is compared, so a missing, added or moved step fails the test. When you add a
    // service to the shutdown, put its word at the same place here and an override in
    // RecordingServices.
    const std::vector<std::string> order = {"engine",        "speech",         "player log",       "multiplayer",      "clip",
                                            "time manager",  "archive cache",  "fonts",            "toolkit",          "mission random",
                                            "scenario manager", "station lists", "database",       "terrain",          "sound",
                                            "text library",  "com",            "screen saver",     "hotkeys",          "model cache",
                                            "layer"};
    EXPECT_EQ(services.calls, order);
    // The second call must find that the work is done. If it ran the services again the list would
    // grow from 21 entries to 42.
    RunShutdown();
    EXPECT_EQ(services.calls.size(), order.size()) << "the pre-exit hook and the normal end run it once";
}

TEST_F(ShellTest, ScreensByNumber)
{
    EXPECT_TRUE(CreateScreen(kScreenMainMenu, nullptr));
    BaseWindow* menu = GetScreen(kScreenMainMenu);
    ASSERT_NE(menu, nullptr);
    EXPECT_FALSE(CreateScreen(kScreenMainMenu, nullptr)) << "a taken number keeps its window";
    EXPECT_EQ(GetScreen(kScreenMainMenu), menu);
    // Numbers without a screen behind them are refused in the same way as a taken number: the
    // answer is false, and the main menu made above stays in its slot for the checks below.
    EXPECT_FALSE(CreateScreen(24, nullptr));
    EXPECT_FALSE(CreateScreen(-1, nullptr));
    EXPECT_FALSE(CreateScreen(kScreenOptions, nullptr)) << "no options screen in this build";
    ShowScreen(kScreenMainMenu, true);
    EXPECT_EQ(CurrentScreen(), kScreenMainMenu);
    EXPECT_EQ(root->popup, menu);
    EXPECT_TRUE(menu->visible);
    // Showing can fail too, but has no return value, so the check is on the state: after two
    // failed calls the main menu must still be current. A version that stored the number before
    // looking for the window would fail here.
    ShowScreen(kScreenOptions, true);
    ShowScreen(24, true);
    EXPECT_EQ(CurrentScreen(), kScreenMainMenu) << "a screen that is not built keeps the current one";
    EXPECT_EQ(layer.GetCursorName(), "arrow.bmp");
    EXPECT_TRUE(DestroyScreen(kScreenMainMenu));
    // The slot is empty after the first call, so the second has nothing to destroy and answers
    // false. The root's popup must be cleared along with the window, or it would point to freed
    // memory.
    EXPECT_FALSE(DestroyScreen(kScreenMainMenu));
    EXPECT_EQ(root->popup, nullptr);
    EXPECT_FALSE(DestroyScreen(24));
}

// Off 800 x 600 every screen but the five that lay themselves out by the display's size is a
// scaled window, from its creation on, so the widgets it makes on its first load are scaled too.
TEST_F(ShellTest, ScaledScreensOffTheDesignSize)
{
    // Mode 1 is the 800 x 600 one, so it is the row in which no screen is scaled. Modes 0 and 2
    // lie on either side of it and must give the same answers as each other.
    const struct {
        int32_t modeId;
        bool off;
    } modes[] = {{0, true}, {1, false}, {2, true}};
    for (const auto& m : modes) {
        SCOPED_TRACE(m.modeId);
        // The mode is set before the screens are created because the scaled flag is fixed at
        // creation. The two screens are destroyed at the end of each round, since CreateScreen
        // refuses a number that is taken and the next mode would then test the old windows.
        Shell().modeId = m.modeId;
        ASSERT_TRUE(CreateScreen(kScreenMainMenu, nullptr));
        ASSERT_TRUE(CreateScreen(kScreenProgress, nullptr));
        // The two screens stand for the two groups: the main menu lays itself out and keeps 0 in
        // all three modes, while the progress screen has 1 in modes 0 and 2 and 0 in mode 1.
        EXPECT_EQ(GetScreen(kScreenMainMenu)->scaled, 0);
        EXPECT_EQ(GetScreen(kScreenProgress)->scaled, m.off ? 1 : 0);
        // Besides the five screens that lay themselves out, the list holds kScreenCount and -1,
        // the numbers just past both ends of the range. They must give false instead of reaching
        // outside a table.
        for (int32_t number : std::initializer_list<int32_t>{kScreenLogo, kScreenIntroMovie, kScreenMainMenu, kScreenNavigation,
                                                             kScreenEntView, kScreenCount, -1})
            EXPECT_FALSE(ScaledScreen(number)) << number;
        for (int32_t number : {kScreenLogBook, kScreenOptions, kScreenMissionSelect, kScreenMissionEditor, kScreenMultiplayer,
                               kScreenGameContainer, kScreenTextBrief, kScreenProgress, kScreenReference, kScreenCredits})
            EXPECT_EQ(ScaledScreen(number), m.off) << number;
        DestroyScreen(kScreenMainMenu);
        DestroyScreen(kScreenProgress);
    }
    // The design scale is not part of ShellState and the fixture does not reset it, so the test
    // sets it back to one to one itself. Otherwise later tests could run with the scale of mode 2.
    SetDesignScale(1, 1, 1, 1);
}

TEST_F(ShellTest, LogoClicksAndKeys)
{
    // The layer makes the picture of the version digits from this function when it is asked for
    // the name, so the logo can be loaded without a picture file. The contents do not matter here,
    // just that an image comes back.
    layer.Serve("verdigits.bmp", [](TestLayer& l) { return l.Filled(16, 274, 16, 0); });
    struct Case {
        const char* what;
        bool loaded;
        std::vector<int64_t> clicks; // times of clicks after the start
        int64_t runTo;               // then the clock runs to this time
        int32_t screen;              // the current screen afterwards
    };
    // The wait after a single click must be longer than 350 ms, so 351 advances and 350 does not.
    // In the fourth row the click at 350 is too late to make a pair and starts a new wait, which
    // would end at 701; at 600 nothing has happened yet, which also shows that the first click's
    // wait was dropped. A single click counts after loading, a double click at any time.
    const Case cases[] = {
        {"one click, loaded: 351 ms later", true, {0}, 351, kScreenMainMenu},
        {"one click, loaded: not at 350 ms", true, {0}, 350, -1},
        {"a double click at once, even before loading ends", false, {0, 200}, 200, kScreenMainMenu},
        {"clicks 350 ms apart are two single clicks", true, {0, 350}, 600, -1},
        {"one click before loading ends", false, {0}, 5000, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ClearScreenTable();
        // The clock runs on from case to case, so the times in the table are offsets from this
        // moment and not absolute.
        const int64_t start = clock.NowMilliseconds();
        auto* logo = new LogoScreen(root, 800, 600, 100);
        logo->loadingFinished = c.loaded;
        logo->Show();
        for (int64_t t : c.clicks) {
            // The clock moves first, then the timers that are due run, then the click arrives.
            // With the click ahead of the timers, a wait that had already ended could be taken for
            // the first half of a double click.
            clock.Set(start + t);
            DispatchDueTimers(clock.NowMilliseconds());
            logo->WMLButtonDown(5, 5);
        }
        clock.Set(start + c.runTo);
        DispatchDueTimers(clock.NowMilliseconds());
        EXPECT_EQ(CurrentScreen(), c.screen);
        // The menu exists after some cases and not after others, so the result is ignored. The
        // logo was made here with new and not through CreateScreen, so the test deletes it itself.
        DestroyScreen(kScreenMainMenu);
        delete logo;
        // Thirty seconds lie far beyond the 350 ms of a double click and the logo's own time-out,
        // so nothing the last case left behind in time can pair with the first click of the next.
        clock.Advance(30000);
    }
}

TEST_F(ShellTest, LogoKeysAdvanceOnlyOnceLoaded)
{
    layer.Serve("verdigits.bmp", [](TestLayer& l) { return l.Filled(16, 274, 16, 0); });
    auto* logo = new LogoScreen(root, 800, 600, LogoVersionValue(12, 34));
    logo->Show();
    // The value is the major word times 100 plus the minor one. With 12 and 34 the major is cut to
    // 9, giving 9 * 100 + 34 = 934, so it stays within three digits.
    EXPECT_EQ(logo->versionValue, 934) << "the major word is limited to 9";
    // The return value tells whether the key belongs to the logo, not whether it did something:
    // Space answers 1 even while loading, and 'x' answers 0.
    EXPECT_EQ(logo->WMChar(' ', 0), 1);
    EXPECT_EQ(CurrentScreen(), -1) << "Space before loading ends does nothing";
    EXPECT_EQ(logo->WMChar('x', 0), 0);
    logo->loadingFinished = true;
    EXPECT_EQ(logo->WMChar('\r', 0), 1);
    EXPECT_EQ(CurrentScreen(), kScreenMainMenu);
    // The time-out of 21 s advances on its own.
    ShowScreen(kScreenLogo, false);
    clock.Advance(LogoScreen::kTimeout);
    delete logo;
}

TEST(MainMenu, RefusedPlayerNames)
{
    struct Case {
        const char* name;
        bool refused;
    };
    // The device names are refused in any case and also with an extension, as in nul.txt, but only
    // as whole names: console, com without a digit and com10 pass. Refused as well are an empty
    // name, characters a file name cannot hold, and control characters such as escape, tab and
    // 0x7f. Bytes above 0x7f are letters of other alphabets and pass.
    const Case cases[] = {{"", true},        {"con", true},     {"CON", true},       {"nul.txt", true}, {"com1", true},
                          {"lpt9", true},    {"Ada:B", true},   {"a/b", true},       {"a\\b", true},    {"who?", true},
                          {"a|b", true},     {"\"q\"", true},   {"Ada Brook", false}, {"com", false},   {"console", false},
                          {"com10", false},  {"Ada\x1b[31m", true}, {"a\tb", true},   {"a\x7f", true},  {"\xc3\x85sa", false}};
    for (const Case& c : cases)
        EXPECT_EQ(IsRefusedPlayerName(c.name), c.refused) << c.name;
}

TEST(MainMenu, EightDifferentPicturesOfThirtyFive)
{
    // A set of whole draws: if two seeds gave the same eight numbers in the same order, the second
    // insert would change nothing and the size at the end would be below 3.
    std::set<std::vector<int32_t>> draws;
    for (uint32_t seed : {1u, 2u, 12345u}) {
        const std::array<int32_t, 8> n = MenuPictureNumbers(seed);
        // Copying into a set drops repeats, so a size of 8 means that all eight pictures differ. A
        // set is sorted, so its first and last elements are the smallest and largest number drawn,
        // which must lie within 1 to 35.
        const std::set<int32_t> distinct(n.begin(), n.end());
        EXPECT_EQ(distinct.size(), 8u);
        EXPECT_GE(*distinct.begin(), 1);
        EXPECT_LE(*distinct.rbegin(), 35);
        draws.insert(std::vector<int32_t>(n.begin(), n.end()));
    }
    EXPECT_EQ(draws.size(), 3u) << "the seed changes the pictures";
}

TEST_F(ShellTest, ProgressMovesOnlyForwardAndRunsATurnPerStep)
{
    // Loading code calls these two whether or not a progress screen is up, so both must do nothing
    // when there is none.
    SetProgress(40); // harmless without the screen
    ProgressStep();
    // The constructor enters the new screen as the current one, which is how the free functions
    // SetProgress and ProgressStep find it. The destructor takes it out again, as the last check
    // of the test shows.
    auto* progress = new ProgressScreen(root, 800, 600);
    ASSERT_EQ(CurrentProgressScreen(), progress);
    // Static, so that the hook below can use it without a capture. It is set to 0 in a statement
    // of its own because a static keeps its value when the test is repeated in one process.
    static int frames = 0;
    frames = 0;
    SetFrameHook([]() -> intptr_t { return ++frames; });
    SetProgress(60);
    // The lower value must be ignored: the progress stays at 60, and the bar, which counts from 0
    // to 1, at 60 / 100 = 0.6.
    SetProgress(50);
    EXPECT_DOUBLE_EQ(progress->current, 60);
    EXPECT_DOUBLE_EQ(progress->bar->GetValue(), 0.6);
    // With a step of at least 1 each call runs one turn: a waiting message is taken.
    PostWindowMessage(nullptr, WM_USER, 0, 0);
    // The posted message has no window, so all that can be seen of it is whether it is still
    // queued. A turn of the loop has taken it when the peek on the next lines finds the queue
    // empty.
    SetProgress(61);
    WindowMessage m;
    EXPECT_FALSE(PeekWindowMessage(m, false));
    // Below 1 no turn runs, and the bar still draws at once.
    SetProgressStep(0.5);
    PostWindowMessage(nullptr, WM_USER, 0, 0);
    // The count is kept because earlier steps have drawn frames already. With the small step two
    // things must hold at once: the message stays in the queue, as no turn ran, and the count
    // still rises.
    const int before = frames;
    SetProgress(80);
    EXPECT_TRUE(PeekWindowMessage(m, false)) << "no message was handled";
    EXPECT_GT(frames, before) << "the bar drew a frame";
    // A step adds the step size to the present value: 80 + 0.5 = 80.5.
    ProgressStep();
    EXPECT_DOUBLE_EQ(progress->current, 80.5);
    // A value past the end is allowed and the bar stops at its maximum: 250 / 100 would be 2.5,
    // and it shows 1.0.
    SetProgress(250);
    EXPECT_DOUBLE_EQ(progress->bar->GetValue(), 1.0);
    SetFrameHook(nullptr);
    delete progress;
    EXPECT_EQ(CurrentProgressScreen(), nullptr);
}

// A step's turn of the main loop inside a load handles messages and timers; the frame routine,
// which counts a headless run's frames and moves its clock, waits, and a quit the turn takes
// stays for the main loop.
TEST_F(ShellTest, ALoadTurnRunsNoFrameAndLeavesTheQuitToTheMainLoop)
{
    auto* progress = new ProgressScreen(root, 800, 600);
    static int frames = 0;
    frames = 0;
    // This task stands for the frame routine, which the main loop runs as an idle task. If a turn
    // inside the load ran idle tasks as well, the count would not be 0 after the two calls below.
    IdleTask* frame = AddIdleTask(0, [](IdleTask*, uintptr_t) { ++frames; }, 0);
    SetProgress(10);
    ProgressStep();
    EXPECT_EQ(frames, 0) << "the frame routine ran inside the load";
    PostQuitMessage(0);
    // This call runs a turn that meets the quit message. Taking it without putting it back would
    // swallow the request to end, and the program would go on after the load; the peek below must
    // still find it in the queue.
    SetProgress(30);
    WindowMessage m;
    ASSERT_TRUE(PeekWindowMessage(m, true)) << "the quit is gone";
    EXPECT_EQ(m.message, WM_QUIT);
    // The task is removed here because the scheduler would otherwise keep it after the test's own
    // work is done.
    RemoveIdleTask(frame);
    delete progress;
}

TEST_F(ShellTest, ScreenshotFilesAndTheirNames)
{
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(ScreenshotBytes(layer, kPixelMode565, 800, 600, bytes));
    // A 24-bit bitmap: 800 * 600 * 3 bytes of pixels plus 54 bytes of headers is 1440054. No row
    // needs padding, as 2400 bytes is already a multiple of 4.
    EXPECT_EQ(bytes.size(), 1440054u);
    // The file header holds the file's size from byte 2 on, lowest byte first. Three bytes are
    // enough to compare, since 1440054 is below 2 to the power of 24.
    EXPECT_EQ(bytes[2] | bytes[3] << 8 | bytes[4] << 16, 1440054);
    const std::string dir = std::string(VELMORA_BINARY_DIR) + "/testtmp/shell_screenshots";
    // Pictures from an earlier run must go, because NextScreenshotName steps past names that exist
    // and would then not answer 1234 the first time.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    // The name is the time in milliseconds, filled with zeros to eight digits. Asking for a name
    // creates no file, so the number moves on to 1235 only after the shot has been written.
    const std::string first = NextScreenshotName(dir, 1234);
    EXPECT_EQ(first, dir + "/dump00001234.bmp");
    ASSERT_TRUE(WriteScreenshot(layer, kPixelMode565, 800, 600, first));
    EXPECT_EQ(NextScreenshotName(dir, 1234), dir + "/dump00001235.bmp") << "a second shot in the same millisecond keeps the first";
}

namespace {

// A 16 x 8 screen whose flip, like the device's swap, leaves the frame before in the back buffer.
class FlippingLayer final : public TestLayer {
public:
    // The inherited screen image plays the back buffer, which is drawn to and read from; front
    // plays what the player sees. This class makes front and frees it in the destructor.
    FlippingLayer() : TestLayer(16, 8) { front = Filled(16, 8, 16, 0); }
    ~FlippingLayer() override { FreeImage(front); }
    int32_t ScreenWidth() const override { return 16; }
    int32_t ScreenHeight() const override { return 8; }
    bool GrabScreen(GxImage3* image, int32_t x, int32_t y, int32_t width, int32_t height) override
    {
        // The grab reads the back buffer. Before a flip that is the frame just drawn, after a flip
        // it is the one before, and the dump tests tell the two apart by colour.
        return GxLayer3D3D::DrawImage(screen, x, y, width, height, image, 0, 0, false, 1.0f);
    }
    bool Flip() override
    {
        // The pixels are exchanged through a copy and the image pointers stay as they are, so code
        // that holds on to screen goes on drawing into the back buffer. Both images are 16 x 8
        // with 16 bits a pixel, so one byte count serves for both.
        const size_t bytes = static_cast<size_t>(screen->pitch) * static_cast<size_t>(screen->height);
        std::vector<uint8_t> drawn(screen->pixels, screen->pixels + bytes);
        std::memcpy(screen->pixels, front->pixels, bytes);
        std::memcpy(front->pixels, drawn.data(), bytes);
        return true;
    }
    GxImage3* front = nullptr;
};

// Fills the screen with the next colour of red, green, blue at each draw.
class ColourFrames final : public BaseWindow {
public:
    // The window keeps a reference to the layer, so the layer must be declared before it and
    // outlive it, as it does in both tests below.
    explicit ColourFrames(FlippingLayer& l) : BaseWindow(nullptr, "frames", 0, 0, 16, 8, 0), flipping(l) {}
    void Draw(int32_t) override
    {
        static constexpr uint16_t kColours[] = {0xF800, 0x07E0, 0x001F};
        // The count is used before it is raised, so the first draw is red, the second green, the
        // third blue and the fourth red again. A colour in a dump therefore tells which frame it
        // came from.
        const uint16_t colour = kColours[drawn++ % 3];
        for (int32_t y = 0; y < 8; ++y)
            for (int32_t x = 0; x < 16; ++x)
                reinterpret_cast<uint16_t*>(flipping.screen->pixels + static_cast<size_t>(y) * flipping.screen->pitch)[x] = colour;
    }
    FlippingLayer& flipping;
    int32_t drawn = 0;
};

// The colour of a dump's first pixel: 'r', 'g', 'b', or '?' for anything else or no file.
char DumpColour(const std::string& path)
{
    // A missing file leaves the stream unreadable and the vector empty, which the length check
    // below turns into '?'.
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // 54 bytes of headers and the three bytes of one pixel make 57, the least that can be read
    // here.
    if (bytes.size() < 57)
        return '?';
    // A bitmap stores a pixel as blue, green, red. The limits of 200 and 50 leave room for the
    // rounding when 5 or 6 bits of a colour are widened to 8. The frames are of one colour, so it
    // does not matter which corner the first stored pixel belongs to.
    const uint8_t b = bytes[54], g = bytes[55], r = bytes[56];
    return r > 200 && g < 50 && b < 50 ? 'r' : g > 200 && r < 50 && b < 50 ? 'g' : b > 200 && r < 50 && g < 50 ? 'b' : '?';
}

// The same for the top left pixel of a dump of any size (key D writes the display mode's size).
char TopLeftColour(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() < 54)
        return '?';
    // Puts four bytes together, lowest first. The top byte is made unsigned before the shift, as
    // moving a value of 128 or more up by 24 bits does not fit a signed int.
    auto le32 = [&](size_t at) { return int32_t(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | uint32_t(bytes[at + 3]) << 24); };
    const int32_t width = le32(18), height = le32(22);
    // Rows are filled up to a multiple of 4 bytes: a width of 5 needs 15 bytes and takes 16, a
    // width of 800 takes 2400.
    const size_t pitch = (static_cast<size_t>(width) * 3 + 3) / 4 * 4;
    // Rows are stored from the bottom up, so the top row is the last one. At 800 x 600 it starts
    // at 54 + 2400 * 599 = 1437654. The size is checked against this place before anything is read
    // from it.
    const size_t at = 54 + pitch * static_cast<size_t>(height - 1);
    if (width <= 0 || height <= 0 || bytes.size() < at + 3)
        return '?';
    const uint8_t b = bytes[at], g = bytes[at + 1], r = bytes[at + 2];
    return r > 200 && g < 50 && b < 50 ? 'r' : g > 200 && r < 50 && b < 50 ? 'g' : b > 200 && r < 50 && g < 50 ? 'b' : '?';
}

class SnapshotServices final : public ShellServices {
public:
    // The shell calls this for each frame it draws, and the frame goes out at once under its own
    // number. The count is raised first, so the files start at snap1.bmp.
    void FrameDrawn() override { DumpScreen("snap" + std::to_string(++frames) + ".bmp"); }
    int32_t frames = 0;
};

} // namespace

// The first frame of a screen, the snapshots and last.bmp hold the frame just drawn, not the one
// the flip hands back.
TEST_F(ShellTest, DumpsHoldTheFrameJustDrawnNotTheOneTheFlipLeaves)
{
    const std::string dir = std::string(VELMORA_BINARY_DIR) + "/testtmp/shell_dumps";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    FlippingLayer flipping;
    ColourFrames frames(flipping);
    SnapshotServices services;
    // The shell keeps bare pointers to these objects, which live in the test's own scope. They are
    // set back to null at the end of the test because TearDown, which resets the shell, runs after
    // the objects are gone.
    Shell().layer = &flipping;
    Shell().top = &frames;
    Shell().services = &services;
    Shell().options.dumpDir = dir;
    // One flag for each screen tells whether its first frame has been written. With all of them
    // false the first frame of the main menu makes screen03.bmp, and the second must leave that
    // file alone.
    Shell().screenShot.assign(kScreenCount, false);
    ASSERT_TRUE(CreateScreen(kScreenMainMenu, nullptr));
    ShowScreen(kScreenMainMenu, false);
    // The first frame is red and goes to screen03.bmp and snap1.bmp, the second is green and goes
    // to snap2.bmp. By the time DumpLastFrame runs, the second flip has put red back into the back
    // buffer, so last.bmp can be green only if the frame was kept from before the flip.
    RunFrame();
    RunFrame();
    DumpLastFrame();
    EXPECT_EQ(DumpColour(dir + "/screen03.bmp"), 'r');
    EXPECT_EQ(DumpColour(dir + "/snap1.bmp"), 'r');
    EXPECT_EQ(DumpColour(dir + "/snap2.bmp"), 'g');
    EXPECT_EQ(DumpColour(dir + "/last.bmp"), 'g');
    Shell().services = nullptr;
    Shell().top = nullptr;
    Shell().layer = nullptr;
}

// Key D between frames takes the next frame drawn, before its flip: never the frame the flip left
// behind, which is older than the one on screen.
TEST_F(ShellTest, KeyDHoldsAFrameDrawnNotTheOneTheFlipLeaves)
{
    const std::string dir = std::string(VELMORA_BINARY_DIR) + "/testtmp/shell_keyd";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const std::filesystem::path before = std::filesystem::current_path();
    // Key D writes to the current directory, so the test moves into an empty one of its own and
    // moves back at the end. The old path is kept because the tests after this one use the same
    // process.
    std::filesystem::current_path(dir);
    HotkeyTable hotkeys;
    FlippingLayer flipping;
    ColourFrames frames(flipping);
    // This window only receives the key. What gets drawn is the ColourFrames window, set as the
    // shell's top below, so the picture shows which frame was taken.
    TopWindow top(16, 8);
    Shell().hotkeys = &hotkeys;
    Shell().layer = &flipping;
    Shell().top = &frames;
    RunFrame(); // red
    RunFrame(); // green, on screen; red in the back buffer
    // The scan code of a key message sits in bits 16 to 23 of the last argument, and 32 is the one
    // of D. The answer 1 says that the key was used, though so far it has only left a request.
    EXPECT_EQ(top.WMKeyDown('D', intptr_t(32) << 16), 1);
    EXPECT_FALSE(std::filesystem::exists("dump00001000.bmp")) << "nothing is read between frames";
    RunFrame(); // blue
    EXPECT_EQ(TopLeftColour("dump00001000.bmp"), 'b');
    RunFrame();
    // The request must be cleared once it has been met. If it stayed, the fourth frame would write
    // a second file, under the next free number.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator("."), std::filesystem::directory_iterator()), 1)
        << "one press, one picture";
    std::filesystem::current_path(before);
    Shell().hotkeys = nullptr;
    Shell().top = nullptr;
    Shell().layer = nullptr;
}

TEST_F(ShellTest, ActivationMinimizesOnlyFullScreenAndNeverTheFirstTime)
{
    Shell().options.fullScreen = true;
    // With WM_ACTIVATEAPP a third argument of 0 means the program loses the focus and 1 that it
    // gains it. The message is sent twice because a fresh ShellState lets the first one pass
    // without effect.
    MainWindowProc(nullptr, WM_ACTIVATEAPP, 0, 0);
    EXPECT_FALSE(IsMinimized()) << "the first activation message is ignored";
    MainWindowProc(nullptr, WM_ACTIVATEAPP, 0, 0);
    EXPECT_TRUE(IsMinimized());
    MainWindowProc(nullptr, WM_ACTIVATEAPP, 1, 0);
    EXPECT_FALSE(IsMinimized());
    Shell().options.fullScreen = false;
    MainWindowProc(nullptr, WM_ACTIVATEAPP, 0, 0);
    EXPECT_FALSE(IsMinimized()) << "a window losing the focus stays";
}

TEST_F(ShellTest, MessageBoxesBeforeTheLogoAreSystemBoxes)
{
    // The backend gives this answer to the next box and records what was asked. The fixture leaves
    // uiUp unset, and that is what sends ShowMessageBox to the system and not to a toolkit dialog.
    backend.boxAnswer = IDYES;
    EXPECT_EQ(ShowMessageBox("Leave?", "Halvorine", MB_YESNO), IDYES);
    backend.boxAnswer = IDNO;
    EXPECT_EQ(ShowMessageBox("Leave?", "Halvorine", MB_YESNO), IDNO);
    ASSERT_EQ(backend.boxes.size(), 2u);
    EXPECT_EQ(backend.boxes[0].text, "Leave?");
    EXPECT_EQ(backend.boxes[0].type, MB_YESNO);
}

TEST(FrameLimit, FramesComeAtMostOncePer33Milliseconds)
{
    // This is a plain TEST without the fixture, so it resets the shell itself, before and after.
    Shell() = ShellState{};
    Shell().frameStamp = 1000;
    struct Step {
        int64_t now;
        bool drawn;
    };
    // An allowed frame sets the new stamp, a refused one must not. From 1000, 1020 is 20 ms on and
    // refused; 1033 is 33 ms on and allowed. If the refusal had moved the stamp to 1020, only 13
    // ms would have passed by 1033 and that frame would be lost too. 1066 is again 33 ms after
    // 1033.
    const Step steps[] = {{1020, false}, {1033, true}, {1053, false}, {1066, true}, {1067, false}, {2000, true}};
    for (const Step& s : steps)
        EXPECT_EQ(FrameLimitAllows(s.now), s.drawn) << s.now;
    Shell() = ShellState{};
}

TEST_F(ShellTest, KeyDWritesAScreenshotAndCtrlIMinimizes)
{
    HotkeyTable hotkeys;
    Shell().hotkeys = &hotkeys;
    Shell().layer = &layer;
    Shell().options.fullScreen = true;
    TopWindow top(800, 600);
    const std::string name = "dump00001000.bmp";
    // A file left by an earlier run would push the new shot to the next number, and the size check
    // would then read the old file.
    std::filesystem::remove(name);
    // The key press asks for the picture, and the RenderFrame below writes it. The window is the
    // shell's top just for that one frame.
    EXPECT_EQ(top.WMKeyDown('D', intptr_t(32) << 16), 1);
    Shell().top = &top;
    RenderFrame();
    Shell().top = nullptr;
    EXPECT_EQ(std::filesystem::file_size(name), 1440054u) << "the display mode's size, 800 x 600";
    EXPECT_EQ(top.WMKeyDown('S', intptr_t(31) << 16), 0) << "other keys run nothing here";
    // Ctrl+I is the special key that minimizes, from the window procedure.
    SetKeyDown(VK_CONTROL, true);
    MainWindowProc(nullptr, WM_KEYDOWN, 'I', intptr_t(23) << 16);
    SetKeyDown(VK_CONTROL, false);
    EXPECT_TRUE(IsMinimized());
    // Brings the game back from the minimized state before the pointers the shell uses are taken
    // away.
    IconifyGame(false);
    Shell().hotkeys = nullptr;
    Shell().layer = nullptr;
}

// Every screen this file's tests show, as plain windows.
BaseWindow* AnyScreen(int32_t number, BaseWindow* parent, int32_t width, int32_t height)
{
    // Unlike PlainScreens it builds a window for whatever number is asked, so the options, mission
    // and movie screens can become current in the tests below.
    return new BaseWindow(parent, "screen", 0, 0, width, height, number);
}

// While the controls tab waits for a key to bind, the special keys (Ctrl+I minimizes) reach it
// instead of acting; on any other screen, or when the tab does not wait, they act.
TEST_F(ShellTest, TheControlsTabWaitingForAKeyGetsTheSpecialKeys)
{
    // While allowed is false the controls tab is waiting for a key. The struct overrides this one
    // question, and the other services keep the behaviour of the base class.
    struct Waiting : ShellServices {
        bool allowed = false;
        bool GlobalKeysAllowed() override { return allowed; }
    } services;
    HotkeyTable hotkeys;
    Shell().hotkeys = &hotkeys;
    Shell().services = &services;
    SetScreenFactory(AnyScreen);
    auto ctrlI = [] {
        SetKeyDown(VK_CONTROL, true);
        MainWindowProc(nullptr, WM_KEYDOWN, 'I', intptr_t(23) << 16);
        SetKeyDown(VK_CONTROL, false);
    };
    const struct Case {
        int32_t screen;
        bool allowed, minimized;
    } cases[] = {
        {kScreenOptions, false, false},
        {kScreenOptions, true, true},
        {kScreenMainMenu, false, true},
    };
    for (const Case& c : cases) {
        ShowScreen(c.screen, true);
        services.allowed = c.allowed;
        ctrlI();
        EXPECT_EQ(IsMinimized(), c.minimized) << c.screen << " " << c.allowed;
        // A case that minimized the game is undone here, so the next one starts from the normal
        // state and cannot pass on the result of this one.
        IconifyGame(false);
    }
    Shell().hotkeys = nullptr;
    Shell().services = nullptr;
}

// The movie stops when the game goes down during it; coming back shows the main menu, not the
// movie's last picture.
TEST_F(ShellTest, RestoringAfterMinimizingDuringTheMovieShowsTheMainMenu)
{
    SetScreenFactory(AnyScreen);
    // No CreateScreen is needed first: showing a screen that does not exist yet has the factory
    // build it.
    ShowScreen(kScreenIntroMovie, true);
    ASSERT_EQ(CurrentScreen(), kScreenIntroMovie);
    IconifyGame(true);
    // Going down does not change the current screen. The change to the main menu comes with the
    // restoring, which has to recognise from the current number that the movie was running.
    EXPECT_EQ(CurrentScreen(), kScreenIntroMovie);
    IconifyGame(false);
    EXPECT_EQ(CurrentScreen(), kScreenMainMenu);
    // Elsewhere restoring keeps the screen.
    ShowScreen(kScreenOptions, true);
    IconifyGame(true);
    IconifyGame(false);
    EXPECT_EQ(CurrentScreen(), kScreenOptions);
}

// The editor and multiplayer start from no mission: both drop the chosen scenario and the
// record's; the mission buttons do not.
TEST_F(ShellTest, EditorAndMultiplayerButtonsEndTheMissionChoice)
{
    struct Choice : ShellServices {
        std::vector<std::string> calls;
        void BeginMissionChoice(int32_t mode) override { calls.push_back("begin " + std::to_string(mode)); }
        void EndMissionChoice() override { calls.push_back("end"); }
    } services;
    Shell().services = &services;
    SetScreenFactory(AnyScreen);
    MutableInstallFolders() = InstallFolders{};
    // The buttons save the player's name to the configuration, so the install folder is pointed at
    // the test directory before the file is loaded. This keeps the test away from a real install's
    // settings.
    MutableInstallFolders().root = std::string(VELMORA_BINARY_DIR) + "/testtmp";
    LoadConfigFile();
    MainMenuScreen menu(nullptr, 800, 600);
    // The menu has not been loaded here, so the test gives it the name box itself. A proper name
    // is needed as well, because the buttons check it first and go no further when it is refused.
    menu.nameBox = new PlayerNameBox(&menu, 218, 536, 28, nullptr);
    menu.nameBox->SetName("Ada Brook");
    const struct Case {
        int32_t button, screen;
        const char* call;
    } cases[] = {
        {213, kScreenMissionEditor, "end"}, {212, kScreenMultiplayer, "end"}, {210, kScreenMissionSelect, "begin 1"}, {211, kScreenMissionSelect, "begin 2"},
    };
    for (const Case& c : cases) {
        // Cleared for each button, so that comparing with a list of one entry shows that this call
        // was made and no other. Buttons 210 and 211 open the same screen and differ in the mode
        // they pass, 1 and 2.
        services.calls.clear();
        EXPECT_EQ(menu.handleCommand(c.button, 0), 1);
        EXPECT_EQ(services.calls, std::vector<std::string>{c.call}) << c.button;
        EXPECT_EQ(CurrentScreen(), c.screen) << c.button;
    }
    Shell().services = nullptr;
}

// The built-in messages are stored in the language's code page; the system's box and the debug
// output get them as UTF-8.
TEST_F(ShellTest, BuiltInMessagesReachTheSystemBoxAndTheDebugOutputAsUtf8)
{
    const struct Case {
        int language;
        // The French text is written as two literals side by side because a hex escape takes as
        // many hex digits as follow it. The a of the next letters is such a digit and would be
        // read as part of the escape.
        const char* utf8;
    } cases[] = {
        {2, "Erreur de chargement du fichier biblioth\xC3\xA8que fran\xC3\xA7" "ais."},
        {4, "\xE7\x84\xA1\xE6\xB3\x95\xE8\xBC\x89\xE5\x85\xA5\xE4\xB8\xAD\xE6\x96\x87\xE5\xAD\x97\xE5\xBA\xAB\xE6\xAA\x94"},
        {1, "The English text library file failed to load."},
    };
    for (const Case& c : cases) {
        SetLanguageIndex(c.language);
        backend.boxes.clear();
        // Message 0 is the text and message 10 the caption. The conversion to UTF-8 has to happen
        // on the way to the box, as GetBuiltInMessage hands out the bytes of the code page.
        ShowMessageBox(GetBuiltInMessage(0), GetBuiltInMessage(10), MB_OK);
        ASSERT_EQ(backend.boxes.size(), 1u) << "before the logo: the system's box";
        EXPECT_EQ(backend.boxes[0].text, c.utf8) << c.language;
        platform::DebugCapture debug;
        SetDebugOutput(true);
        DebugPrint("%s\n", GetBuiltInMessage(0));
        SetDebugOutput(false);
        EXPECT_EQ(debug.Text(), std::string("QUOREL: ") + c.utf8 + "\n") << c.language;
    }
    // The language index lies outside the shell's state and the fixture does not reset it, so
    // English is set again for the tests that follow.
    SetLanguageIndex(1);
}

TEST(DebugOutput, NothingWithoutTheOption)
{
    platform::DebugCapture debug;
    SetDebugOutput(false);
    DebugPrint("hidden %d\n", 1);
    EXPECT_EQ(debug.Text(), "");
    // The second half shows that the capture works. Without it the empty text above would also
    // pass if the output went nowhere at all.
    SetDebugOutput(true);
    DebugPrint("shown %d\n", 2);
    SetDebugOutput(false);
    EXPECT_NE(debug.Text().find("shown 2"), std::string::npos);
}

TEST_F(ShellTest, ScriptedKeysFromTheWindowLayerGiveTheBindingsKeyCodes)
{
    // Key names as the input script takes them, through the window layer's one key table.
    const std::string script = "0 keydown Left Ctrl\n0 keydown I\n0 keyup Left Ctrl\n0 keydown Space\n0 keydown Up\n";
    std::vector<ScriptedEvent> events;
    std::string why;
    ASSERT_TRUE(ParseInputScript(reinterpret_cast<const uint8_t*>(script.data()), script.size(), events, &why)) << why;
    HotkeyTable hotkeys;
    std::vector<int32_t> codes;
    for (const ScriptedEvent& e : events) {
        std::vector<WindowMessage> messages;
        MessagesFromScriptedEvent(e, nullptr, messages);
        for (const WindowMessage& m : messages) {
            // Ctrl changes the key table instead of giving a code, as the program's own key
            // handling would have it. MakeKeyCode reads that table, so the messages must be worked
            // through in the order they came.
            if (m.message == WM_KEYDOWN && m.wParam == uintptr_t(VK_CONTROL))
                SetKeyDown(VK_CONTROL, true);
            else if (m.message == WM_KEYUP && m.wParam == uintptr_t(VK_CONTROL))
                SetKeyDown(VK_CONTROL, false);
            else if (m.message == WM_KEYDOWN)
                codes.push_back(hotkeys.MakeKeyCode(m.lParam, nullptr, nullptr, nullptr));
        }
    }
    EXPECT_EQ(codes, (std::vector<int32_t>{2023, 57, 572}));
}

TEST_F(ShellTest, ANewPlayerNameIsWrittenAndARefusedOneShowsText1260)
{
    // This name hides the fixture's window of the same name: within this test root is a directory.
    const std::string root = std::string(VELMORA_BINARY_DIR) + "/testtmp/shell_names";
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root);
    MutableInstallFolders() = InstallFolders{};
    MutableInstallFolders().root = root;
    LoadConfigFile();
    MainMenuScreen menu(nullptr, 800, 600);
    menu.nameBox = new PlayerNameBox(&menu, 218, 536, 28, nullptr);
    for (const char* refused : {"con", "Ada:B"}) {
        menu.nameBox->SetName(refused);
        EXPECT_FALSE(menu.CheckPlayerName()) << refused;
    }
    EXPECT_EQ(backend.boxes.size(), 2u) << "one box each (text 1260 under 1258)";
    EXPECT_EQ(menu.handleCommand(211, 0), 1) << "a button with a refused name does nothing else";
    EXPECT_EQ(CurrentScreen(), -1);
    menu.nameBox->SetName("Ada Brook");
    EXPECT_EQ(menu.handleCommand(211, 0), 1);
    // The accepted name must reach two places, the configuration in memory and the file on disk.
    // The file is read back as text, so the check does not rest on the code that wrote it.
    EXPECT_STREQ(g_config.PlayerName, "Ada Brook");
    std::ifstream file(root + "/halvorine.ini");
    std::stringstream text;
    text << file.rdbuf();
    EXPECT_NE(text.str().find("Ada Brook"), std::string::npos);
    // A fresh install: the box shows the prompt's name, which is taken as it stands; only an
    // empty box is refused.
    const size_t boxes = backend.boxes.size();
    // The second argument marks the text as the prompt and not as a typed name. CheckPlayerName
    // must take it in spite of that, and it ends up in the configuration like any other name.
    menu.nameBox->SetName("New Captain", true);
    EXPECT_TRUE(menu.CheckPlayerName());
    EXPECT_EQ(backend.boxes.size(), boxes) << "the prompt's name needs no box";
    EXPECT_STREQ(g_config.PlayerName, "New Captain");
    menu.nameBox->SetName("");
    EXPECT_FALSE(menu.CheckPlayerName());
    EXPECT_EQ(backend.boxes.size(), boxes + 1) << "an empty box is refused";
}

TEST(Adapters, WorkaroundsByDescription)
{
    struct Case {
        const char* description;
        bool manualClear, atiFixed;
        bool voodoo, radeon, quad;
    };
    // A card is recognised by part of its description, so Voodoo2 counts without the maker's name.
    // The radeon workaround is off when atiFixed is set. Clearing with a quad needs manualClear,
    // as the two GeForce3 rows show, but the last row has manualClear too and still gets no quad.
    const Case cases[] = {
        {"3dfx Voodoo3 2000", false, false, true, false, false}, {"Voodoo2", false, false, true, false, false},
        {"ATI RADEON 7500", false, false, false, true, false},  {"ATI Radeon 9700", false, true, false, false, false},
        {"NVIDIA GeForce3", true, false, false, false, true},    {"NVIDIA GeForce3", false, false, false, false, false},
        {"llvmpipe (LLVM 15.0.6, 256 bits)", true, false, false, false, false},
    };
    for (const Case& c : cases) {
        const AdapterWorkarounds w = WorkaroundsFor(c.description, c.manualClear, c.atiFixed);
        EXPECT_EQ(w.voodoo, c.voodoo) << c.description;
        EXPECT_EQ(w.radeon, c.radeon) << c.description;
        EXPECT_EQ(w.clearWithQuad, c.quad) << c.description;
    }
}

TEST_F(ShellTest, AMissionThatDoesNotLoadGoesBackToTheChoiceWithoutAMessage)
{
    struct Services : ShellServices {
        std::vector<std::string> calls;
        bool session = false;
        void StopMusic() override { calls.push_back("stop music"); }
        void CreateMissionRandom() override { calls.push_back("random"); }
        void SetMissionStarting(bool on) override { calls.push_back(on ? "starting" : "started"); }
        // Returning false plays a mission that cannot be loaded. The call is recorded before that,
        // so the test also sees at which point the load was tried.
        bool SimLoad(int32_t, intptr_t) override
        {
            calls.push_back("load");
            return false;
        }
        bool MultiplayerSession() override { return session; }
        void PlayFrontEndMusic() override { calls.push_back("music"); }
    } services;
    Shell().services = &services;
    // The progress screen is made beforehand, so the check that it is gone shows that StartMission
    // removed it. The main menu is the screen to which a failed start must come back.
    ASSERT_TRUE(CreateScreen(kScreenProgress, nullptr));
    ShowScreen(kScreenMainMenu, false);
    EXPECT_FALSE(StartMission(1, 0));
    // The flag for a starting mission goes on before the load and off after it even though the
    // load failed; left on, the shell would believe that a start was still under way. The front
    // end's music, stopped at the beginning, comes back last.
    EXPECT_EQ(services.calls, (std::vector<std::string>{"stop music", "random", "starting", "load", "started", "music"}));
    EXPECT_EQ(GetScreen(kScreenProgress), nullptr) << "the progress screen goes";
    EXPECT_TRUE(backend.boxes.empty()) << "no message";
    EXPECT_EQ(CurrentScreen(), kScreenMainMenu) << "no mission choice screen in this build: the menu stays";
    Shell().services = nullptr;
}

TEST_F(ShellTest, AfterTheLogoTheBoxIsAToolkitDialog)
{
    // These three make the difference to the earlier boxes: with uiUp set, a layer to draw on and
    // a top window, ShowMessageBox opens its own dialog.
    Shell().uiUp = true;
    Shell().layer = &layer;
    Shell().top = root;
    // The program is asked to end while the box is up: the box cancels (the toolkit's 4), which
    // a Yes/No box answers as No.
    PostQuitMessage(0);
    EXPECT_EQ(ShowMessageBox("Leave?", "Halvorine", MB_YESNO), IDNO);
    PostQuitMessage(0);
    EXPECT_EQ(ShowMessageBox("Gone.", "Halvorine", MB_OK), 4) << "other answers come back as the box gives them";
    EXPECT_TRUE(backend.boxes.empty()) << "no system box";
    Shell().top = nullptr;
    Shell().layer = nullptr;
}

namespace {
class ClockServices : public ShellServices {
public:
    std::vector<bool> pauses;
    void PauseGameClock(bool on) override { pauses.push_back(on); }
};
} // namespace

// Minimizing (the key, or losing the focus in full screen) iconifies the window and pauses the
// mission's clock; the focus coming back, or the window shown again, restores both, windowed too.
TEST_F(ShellTest, MinimizingPausesTheClockAndEitherWayBackRestoresIt)
{
    for (const bool fullScreen : {false, true}) {
        // The services are made anew in each round, so the list of pauses starts empty. The
        // shell's pointer is cleared at the end of the round, before the object goes.
        ClockServices services;
        Shell().services = &services;
        Shell().options.fullScreen = fullScreen;
        // Cleared by hand because a fresh shell ignores its first activation message, and the one
        // sent below would then restore nothing.
        Shell().ignoreActivation = false;
        EXPECT_EQ(OnGlobalKeyDown(nullptr, 1001), 0);
        EXPECT_TRUE(IsMinimized());
        EXPECT_TRUE(backend.windowMinimized);
        MainWindowProc(nullptr, WM_ACTIVATEAPP, 1, 0);
        EXPECT_FALSE(IsMinimized()) << "the focus back restores, full screen " << fullScreen;
        EXPECT_FALSE(backend.windowMinimized);
        // One true and one false: each change is passed on exactly once. A restore that paused or
        // resumed the clock twice would make the list longer.
        EXPECT_EQ(services.pauses, (std::vector<bool>{true, false}));
        // Shown again from the task bar.
        IconifyGame(true);
        // The third argument 0 of WM_SIZE means restored. The game was minimized with no
        // activation message to follow, so this message alone has to bring it back.
        MainWindowProc(nullptr, WM_SIZE, 0, 0);
        EXPECT_FALSE(IsMinimized());
        EXPECT_EQ(services.pauses, (std::vector<bool>{true, false, true, false}));
        Shell().services = nullptr;
    }
}

// While minimized nothing is drawn, but a headless run's clock still moves, so that the scripted
// input that restores the game arrives.
TEST_F(ShellTest, MinimizedFramesDrawNothingAndTimeGoesOn)
{
    ManualClock fixed(0);
    Shell().fixedClock = &fixed;
    Shell().options.fixedStep = 50;
    // Set directly, so that no window is iconified and no service is called. The clock here is the
    // test's own and starts at 0: two frames of 50 ms bring it to 100.
    Shell().minimized = true;
    RunFrame();
    RunFrame();
    EXPECT_EQ(fixed.NowMilliseconds(), 100);
    EXPECT_EQ(Shell().framesDrawn, 0);
    Shell().fixedClock = nullptr;
}

// A run of fixed steps draws a frame only when something reads it.
TEST_F(ShellTest, AFixedStepFrameIsDrawnOnlyWhenSomethingReadsIt)
{
    struct WantingServices : ShellServices {
        bool want = false;
        bool FrameWanted(int64_t) override { return want; }
    } services;
    struct Case {
        const char* what;
        // Each flag is one reason to draw. A row sets at most one, so a failing row names the
        // reason that is not honoured.
        bool fixedClock, drawAll, last, screenshotKey, missionWants, otherScreen;
        int64_t inputAt; // -1: no scripted input waits
        bool drawn;
    };
    // The fixture's clock stands at 1000 and a step is 50 ms, so the next frame comes at 1050.
    // Input due at 1050 will be handled with that frame and may depend on what is on screen, so
    // the present one is drawn; at 1051 there is still a frame in between.
    const Case cases[] = {
        {"real time", false, false, false, false, false, false, -1, true},
        {"nothing reads it", true, false, false, false, false, false, -1, false},
        {"--draw-all", true, true, false, false, false, false, -1, true},
        {"the run's last frame", true, false, true, false, false, false, -1, true},
        {"the screenshot key", true, false, false, true, false, false, -1, true},
        {"the mission reads it", true, false, false, false, true, false, -1, true},
        {"another screen than the one drawn last", true, false, false, false, false, true, -1, true},
        {"input due by the next frame", true, false, false, false, false, false, 1050, true},
        {"input due after the next frame", true, false, false, false, false, false, 1051, false},
    };
    for (const Case& c : cases) {
        Shell() = ShellState{};
        Shell().services = &services;
        Shell().fixedClock = c.fixedClock ? &clock : nullptr;
        Shell().options.fixedStep = 50;
        Shell().options.drawAll = c.drawAll;
        // The field holds the time at which the picture was asked for, with -1 for no request.
        Shell().screenshotAsked = c.screenshotKey ? 1000 : -1;
        // Equal to the current screen, this gives no reason to draw. One more than it stands for a
        // screen change since the last drawn frame.
        Shell().drawnScreen = CurrentScreen() + (c.otherScreen ? 1 : 0);
        services.want = c.missionWants;
        std::vector<ScriptedEvent> events;
        if (c.inputAt >= 0) {
            ScriptedEvent event;
            event.time = c.inputAt;
            events.push_back(event);
        }
        // Installed for rows without input too, as an empty script, which also removes the event
        // of an earlier row. The script is not part of ShellState, so resetting the shell would
        // not do that.
        InstallInputScript(events);
        EXPECT_EQ(FrameNeedsDrawing(c.last), c.drawn) << c.what;
    }
    InstallInputScript({});
    Shell() = ShellState{};
}

// The screen saver is switched off at start only when it was on, and then on again at shutdown.
TEST_F(ShellTest, TheScreenSaverIsOffWhileTheGameRuns)
{
    backend.screenSaver = true;
    ScreenSaverOff();
    EXPECT_FALSE(backend.screenSaver);
    // The base class is used on purpose: its ScreenSaverOn is the real one, while
    // RecordingServices just notes the call.
    ShellServices services;
    services.ScreenSaverOn();
    EXPECT_TRUE(backend.screenSaver);
    backend.screenSaver = false;
    // The first round has remembered that the saver was on. This call must replace that with what
    // it finds now, or the ScreenSaverOn after it would switch on a saver that had been off.
    ScreenSaverOff();
    services.ScreenSaverOn();
    EXPECT_FALSE(backend.screenSaver) << "a screen saver the game found off stays off";
}

TEST(ShellStart, TheGeneratorIsSeededAndDropsTheSecondsModTenDraws)
{
    // The last digit is the number of draws dropped: 4 for the first, 9 for the second and none
    // for the third, so both ends of the range are covered.
    for (const uint32_t seconds : {1234u, 1700000009u, 40u}) {
        SeedRandomGenerator(seconds);
        platform::Rand15 expected(seconds);
        for (uint32_t i = 0; i < seconds % 10; ++i)
            expected.Next();
        // The states are compared and not the next numbers, as equal states make all later draws
        // equal.
        EXPECT_EQ(Shell().random.State(), expected.State()) << seconds;
    }
    Shell() = ShellState{};
}

TEST(DebugOutput, LinesCarryThePrefixAndLongTextsStayWhole)
{
    platform::DebugCapture debug;
    SetDebugOutput(true);
    // Longer than a usual line of output, to show that a long text is neither cut nor split: the
    // prefix must appear once before it and the line end once after it.
    const std::string longText(1900, 'x');
    DebugPrint("%s\n", longText.c_str());
    DebugPrint("n=%d\n", 7);
    SetDebugOutput(false);
    EXPECT_EQ(debug.Text(), "QUOREL: " + longText + "\nQUOREL: n=7\n");
}

// The player box lists the players whose record files the install holds (folders and other files
// are no players), shows the prompt until a name is typed, and takes a typed new name.
TEST_F(ShellTest, ThePlayerBoxListsThePlayersAndTakesATypedNewOne)
{
    const std::string root = std::string(VELMORA_BINARY_DIR) + "/testtmp/shell_players";
    std::filesystem::remove_all(root);
    // This also creates the directory above it. The folder has the ending of a record file, so a
    // listing that went by the name alone would show a third player.
    std::filesystem::create_directories(root + "/Folder.log");
    // The two record files differ in the case of their ending and both count. They are also
    // written in the wrong order, Ulla before Ada, while the list must come out sorted and without
    // the endings.
    for (const char* file : {"Ulla Varg.log", "Ada Brook.LOG", "notes.txt", "halvorine.ini"})
        std::ofstream(root + "/" + file) << "x";
    MutableInstallFolders() = InstallFolders{};
    MutableInstallFolders().root = root;
    LoadConfigFile();
    MainMenuScreen menu(nullptr, 800, 600);
    menu.nameBox = new PlayerNameBox(&menu, 218, 536, 28, nullptr);
    FillPlayerList(*menu.nameBox, root);
    ASSERT_EQ(menu.nameBox->GetItemCount(), 2);
    char name[64];
    menu.nameBox->GetItemText(0, name, sizeof name);
    EXPECT_STREQ(name, "Ada Brook");
    menu.nameBox->GetItemText(1, name, sizeof name);
    EXPECT_STREQ(name, "Ulla Varg");
    // A listed player chosen, then the prompt, standing selected, typed over with a new name.
    menu.nameBox->SelectItem(1);
    EXPECT_EQ(menu.nameBox->Name(), "Ulla Varg");
    // The box now holds a chosen player's name, which the prompt must replace, so that the typing
    // below starts from a prompt as it does for a new player.
    menu.nameBox->SetName("Enter your name", true);
    SetFocusWindow(menu.nameBox);
    EXPECT_EQ(GetFocusWindow(), menu.nameBox->text) << "the focus goes to the text part";
    // The characters go to the window that has the focus, looked up anew for each one, as real
    // keys would. The first takes the place of the selected prompt.
    for (const char* c = "Cole Finn"; *c; ++c)
        SendChar(GetFocusWindow(), *c, 0);
    EXPECT_EQ(menu.nameBox->Name(), "Cole Finn");
    EXPECT_EQ(menu.handleCommand(211, 0), 1);
    EXPECT_STREQ(g_config.PlayerName, "Cole Finn");
    // The focus is on a part of the menu's name box, and the menu goes at the end of this scope,
    // so the focus is taken away before that.
    SetFocusWindow(nullptr);
}

// A fresh install's prompt: a click on it selects it whole, and the first key takes it away, so
// what is typed is the whole name; once a name is typed a click only places the caret.
TEST_F(ShellTest, ThePromptGoesAtTheFirstKeySoTypingMakesExactlyTheTypedName)
{
    MutableInstallFolders() = InstallFolders{};
    MutableInstallFolders().root = std::string(VELMORA_BINARY_DIR) + "/testtmp";
    LoadConfigFile();
    MainMenuScreen menu(nullptr, 800, 600);
    menu.nameBox = new PlayerNameBox(&menu, 218, 536, 28, nullptr);
    ComboText* text = menu.nameBox->text;
    // The cast keeps a character above 0x7f from becoming a negative number where char is signed.
    auto type = [&](const char* typed) {
        for (const char* c = typed; *c; ++c)
            SendChar(GetFocusWindow(), static_cast<unsigned char>(*c), 0);
    };
    auto click = [&](int32_t x) {
        text->WMLButtonDown(x, 5);
        text->WMLButtonUp(x, 5);
    };
    const struct Case {
        const char* how;
        bool clicked;
        int32_t x;
        const char* typed;
    } cases[] = {
        {"a click at the prompt's end", true, 150, "Ilse Varn"},
        {"a click at its start", true, 1, "Ilse Varn"},
        {"the focus alone", false, 0, "Ilse Varn"},
        {"a backspace first", true, 150, "\bIlse Varn"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        menu.nameBox->SetName("New Captain", true);
        // Both ways must bring the focus to the text part, which the assertion below checks before
        // anything is typed.
        if (c.clicked)
            click(c.x);
        else
            SetFocusWindow(menu.nameBox);
        ASSERT_EQ(GetFocusWindow(), text);
        type(c.typed);
        EXPECT_EQ(menu.nameBox->Name(), "Ilse Varn");
    }
    // A typed name is no prompt: a later click keeps it.
    menu.nameBox->SetName("New Captain", true);
    click(150);
    // These four letters replace the prompt and turn the content into a typed name. If the next
    // click selected it whole again, the rest would overwrite it and leave just the second half.
    type("Ilse");
    click(150);
    type(" Varn");
    EXPECT_EQ(menu.nameBox->Name(), "Ilse Varn");
    // A known player's name shown is no prompt either.
    menu.nameBox->SetName("Ada");
    click(150);
    type(" Brook");
    EXPECT_EQ(menu.nameBox->Name(), "Ada Brook");
    SetFocusWindow(nullptr);
}

// The network's records reach the game once a frame, minimized or not, before the mission's
// frame uses them.
TEST_F(ShellTest, EveryFramePumpsTheNetworkBeforeTheMission)
{
    struct Frames : ShellServices {
        std::vector<std::string> calls;
        void PumpMultiplayer() override { calls.push_back("pump"); }
        void MissionFrame() override { calls.push_back("mission"); }
    } services;
    Shell().services = &services;
    // The minimized frame comes first, then a normal one, and both must give the same two calls in
    // the same order. Skipping the pump while minimized would let the network's records pile up
    // until the game is restored.
    Shell().minimized = true;
    RunFrame();
    Shell().minimized = false;
    RunFrame();
    EXPECT_EQ(services.calls, (std::vector<std::string>{"pump", "mission", "pump", "mission"}));
    Shell().services = nullptr;
}
