// Toolkit settings, start-up checks, design scale, tiling, the dialog bevel and the error boxes.
#include "Pravel/BaseWindow.h"
#include "Pravel/ErrorBox.h"
#include "Pravel/ToolkitTesting.h"
#include "Pravel/SimpleButton.h"
#include "Pravel/Toolkit.h"
#include "dibutils/ImageZoom.h"
#include "platform/window/AppWindow.h"

using namespace platform;

namespace {

// Runs each test on a recording window backend and a test graphics layer in place of the real
// ones. The toolkit keeps its layer, scale, hooks and names for the whole process, so SetUp puts
// them in a known state and TearDown takes the backend and layer away again before the two members
// are destroyed. Tests that change other process-wide state, such as hooks, the cursor name or
// error texts, put it back themselves. What the code under test did is then read from the lists
// the layer and backend record.
class Kit : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetMessageQueue();
        SetWindowBackend(&backend);
        // Comes after the backend is in place. The toolkit starts for an 800 x 600 screen, so
        // tests that need another display size call InitWidgetLibrary again.
        StartToolkitOn(layer);
        SetDesignScale(1, 1, 1, 1);
    }
    void TearDown() override
    {
        // The scale is process-wide, so a test that set 1024/800 would otherwise pass it on to the
        // next one.
        SetDesignScale(1, 1, 1, 1);
        // Must run while layer still exists, because the toolkit holds a plain pointer to it.
        ShutdownWidgetLibrary();
        SetWindowBackend(nullptr);
        ResetMessageQueue();
    }
    RecordingWindowBackend backend;
    TestLayer layer;
};

// The names the start-up check asks for. The tenth, DI_UPLFT.bmp, comes after the one the start-up
// test leaves out, so the failing check does not reach it.
const char* const kFrames[] = {"DI_BTNS.bmp", "DI_MIDMID.bmp", "DI_MIDRT.bmp", "DI_MIDLFT.bmp", "DI_BTMMID.bmp", "DI_UPMID.bmp",
                               "DI_BTMRT.bmp", "DI_BTMLFT.bmp", "DI_UPRT.bmp", "DI_UPLFT.bmp"};

} // namespace

// Leaves one bitmap out, expects the start to fail, then serves it and starts again on the same
// layer. The ten recorded loads are the eight names before DI_UPRT.bmp, one of them loaded twice,
// and the failing DI_UPRT.bmp itself.
TEST_F(Kit, StartsOnlyWhenEveryDialogFrameBitmapLoads)
{
    for (const char* name : kFrames)
        if (std::string(name) != "DI_UPRT.bmp")
            layer.Serve(name, [](TestLayer& l) { return l.Filled(4, 4, 16, 0); });
    EXPECT_FALSE(InitWidgetLibrary(nullptr, nullptr, &layer, nullptr, 800, 600, 3.0));
    EXPECT_FALSE(WidgetLibraryStarted());
    // The check stopped at the missing name, the left frame being checked twice before it.
    EXPECT_EQ(layer.loads.size(), 10u);
    EXPECT_EQ(layer.loads.back(), "DI_UPRT.bmp");
    layer.Serve("DI_UPRT.bmp", [](TestLayer& l) { return l.Filled(4, 4, 16, 0); });
    EXPECT_TRUE(InitWidgetLibrary(nullptr, nullptr, &layer, nullptr, 800, 600, 3.0));
    EXPECT_TRUE(WidgetLibraryStarted());
    EXPECT_EQ(GetWheelMessage(), RegisterWindowMessage("MSWHEEL_ROLLMSG"));
    EXPECT_EQ(DefaultVerticalScrollSkin().arrowA, "simpleu.bmp");
    EXPECT_EQ(DefaultHorizontalScrollSkin().arrowB, "hsimpled.bmp");
    EXPECT_STREQ(GetDefaultCursorName(), "arrow.bmp");
    // TearDown shuts the library down once more, so a second shut-down has to be harmless.
    ShutdownWidgetLibrary();
}

// Watches the counter of contribution lists to tell whether a zoom used the tables made at
// start-up or built its own. The same zoom runs before and after shut-down, so the tables are the
// one thing that differs.
TEST_F(Kit, ShutdownReleasesTheScreenZoomTables)
{
    std::vector<uint16_t> pixels(800 * 550, 0x7BEF), out(1024 * 768, 0);
    // At 16 bits a row of 800 pixels takes 1600 bytes, and one of 1024 takes 2048.
    const PixelView source{reinterpret_cast<uint8_t*>(pixels.data()), 800, 550, 1600, 16, nullptr};
    const PixelView screen{reinterpret_cast<uint8_t*>(out.data()), 1024, 768, 2048, 16, nullptr};
    GxDrawState pen;
    // Started again for 1024 x 768, since SetUp's start was for 800 x 600. The counter is read
    // after this call so that lists built during start-up are not counted.
    InitWidgetLibrary(nullptr, nullptr, &layer, nullptr, 1024, 768, 3.0);
    uint64_t before = ContributionListsBuilt();
    ASSERT_TRUE(ZoomPixels(source, Lanczos3Filter, 3.0, 1024, 768, screen, kPixelMode565, pen));
    EXPECT_EQ(ContributionListsBuilt(), before) << "the screen's tables serve a design-screen zoom";
    ShutdownWidgetLibrary();
    before = ContributionListsBuilt();
    ASSERT_TRUE(ZoomPixels(source, Lanczos3Filter, 3.0, 1024, 768, screen, kPixelMode565, pen));
    EXPECT_EQ(ContributionListsBuilt(), before + 2) << "after shut-down the zoom builds its own lists";
}

TEST_F(Kit, DefaultCursorNameTakesAtMostEighteenCharacters)
{
    // Exactly 18 characters, the longest name accepted, so the result is 18 + 1 = 19. The next
    // name has one letter more and gives 0.
    EXPECT_EQ(SetDefaultCursorName("abcdefghijklmn.bmp"), 19);
    EXPECT_STREQ(GetDefaultCursorName(), "abcdefghijklmn.bmp");
    EXPECT_EQ(SetDefaultCursorName("abcdefghijklmno.bmp"), 0);
    EXPECT_STREQ(GetDefaultCursorName(), "abcdefghijklmn.bmp");
    // The name outlives the test, so the usual one is put back.
    SetDefaultCursorName("arrow.bmp");
}

TEST_F(Kit, ScaleToScreenScalesAboutTheReferenceWindow)
{
    SetDesignScale(1024, 800, 768, 600);
    BaseWindow parent(nullptr, "p", 100, 40, 10, 10, 0);
    struct Case {
        int32_t x, y;
        BaseWindow* ref;
        int32_t wantX, wantY;
    };
    // With the scale 1024/800 = 1.28 and the parent at (100, 40), x 300 gives 100 + 200 x 1.28 =
    // 356. The last two cases fix the rounding of negative distances: y 10 gives 40 - 38.4, cut to
    // 40 - 38 = 2, and x -80 gives -102.4, cut to -102. Rounding down would give 1 and -103.
    const Case cases[] = {{300, 40, &parent, 356, 40}, {300, 100, nullptr, 384, 128}, {50, 10, &parent, 36, 2}, {-80, 0, nullptr, -102, 0}};
    for (const Case& c : cases) {
        int32_t x = c.x, y = c.y;
        ScaleToScreen(&x, &y, c.ref);
        EXPECT_EQ(x, c.wantX) << c.x;
        EXPECT_EQ(y, c.wantY) << c.y;
    }
    // Either coordinate may be null, and so may the reference window.
    ScaleToScreen(nullptr, nullptr, nullptr);
    SetDesignScale(1, 0, 1, 1); // refused: the old scale stays
    int32_t xNum, xDen;
    // Null is accepted for the values the caller does not want.
    GetDesignScale(&xNum, &xDen, nullptr, nullptr);
    EXPECT_EQ(xNum, 1024);
    EXPECT_EQ(xDen, 800);
}

TEST_F(Kit, ScaledBitmapsFollowTheDesignScale)
{
    layer.Serve("pic.bmp", [](TestLayer& l) { return l.Filled(80, 60, 16, 0x0123); });
    GxImage3* same = LoadScaledBitmap("pic.bmp", -1);
    ASSERT_NE(same, nullptr);
    EXPECT_EQ(same->width, 80);
    EXPECT_EQ(same->height, 60);
    layer.FreeImage(same);
    SetDesignScale(1024, 800, 768, 600);
    GxImage3* big = LoadDesignScaledBitmap("pic.bmp");
    ASSERT_NE(big, nullptr);
    // Sizes are cut, not rounded: 80 x 1.28 = 102.4 gives 102 and 60 x 1.28 = 76.8 gives 76.
    EXPECT_EQ(big->width, 102);
    EXPECT_EQ(big->height, 76);
    // The last pixel of the last row, which shows that the sampling filled the image to its far
    // corner.
    EXPECT_EQ(TestLayer::Pixel16(big, 101, 75), 0x0123);
    layer.FreeImage(big);
    EXPECT_EQ(LoadDesignScaledBitmap("missing.bmp"), nullptr);
}

// Counts the copies as well as looking at pixels, because a tile drawn whole and overrunning the
// rectangle would still leave the right pixels inside it.
TEST_F(Kit, TilingCutsTheLastColumnAndRowAtTheRectangle)
{
    GxImage3* tile = layer.Filled(64, 64, 16, 0x1111);
    GxImage3* target = layer.Filled(200, 100, 16, 0);
    // A width of 100 takes one whole tile of 64 and a second cut to 36. A height of 30 is less
    // than one tile, so there is a single row, cut to 30.
    TileBitmap(target, tile, 0, 0, 100, 30, 0, 10);
    ASSERT_EQ(layer.copies.size(), 2u);
    EXPECT_EQ(layer.copies[0].w, 64);
    EXPECT_EQ(layer.copies[0].h, 30);
    EXPECT_EQ(layer.copies[1].w, 36);
    EXPECT_EQ(layer.copies[1].dx, 64);
    EXPECT_TRUE(layer.lines.empty()); // mode 10: no bevel
    EXPECT_EQ(TestLayer::Pixel16(target, 99, 29), 0x1111);
    // Right and bottom are exclusive: column 99 and row 29 are filled, column 100 and row 30 are
    // not.
    EXPECT_EQ(TestLayer::Pixel16(target, 100, 29), 0);
    EXPECT_EQ(TestLayer::Pixel16(target, 99, 30), 0);
    // Away from the origin the tiles still end at the rectangle's edge.
    layer.copies.clear();
    TileBitmap(target, tile, 20, 10, 120, 40, 0, 10);
    ASSERT_EQ(layer.copies.size(), 2u);
    // The second tile starts at 20 + 64 = 84 and is cut to 36, ending at 120. A cut worked out
    // from the width without the left edge would show here.
    EXPECT_EQ(layer.copies[1].dx + layer.copies[1].w, 120);
    EXPECT_EQ(layer.copies[0].h, 30);
    // A null tile has to be accepted. Nothing is checked afterwards; returning is the test.
    TileBitmap(target, nullptr, 0, 0, 10, 10, 0, 0);
    layer.FreeImage(tile);
    layer.FreeImage(target);
}

TEST_F(Kit, DialogBevelRingsAndTheirColours)
{
    GxImage3* target = layer.Filled(100, 60, 16, 0);
    DrawDialogBevel(target, 0, 0, 100, 60);
    // Five rings of four lines, recorded ring by ring, so the line of a given side is 4 x ring +
    // side, with the sides in the order right, bottom, left, top.
    ASSERT_EQ(layer.lines.size(), 20u);
    // Ring 0 (innermost): right side, bottom side, left side, top side.
    EXPECT_EQ(layer.lines[0].colour, 0xBFBFBFu);
    // Ring 0 lies four pixels inside the edge: the right side is at 100 - 1 - 4 = 95 and runs from
    // y 4 to 60 - 4 = 56.
    EXPECT_EQ(layer.lines[0].a.x, 95);
    EXPECT_EQ(layer.lines[0].a.y, 4);
    EXPECT_EQ(layer.lines[0].b.y, 56);
    EXPECT_EQ(layer.lines[1].a.y, 55);
    EXPECT_EQ(layer.lines[2].colour, 0x000000u);
    EXPECT_EQ(layer.lines[2].a.x, 4);
    // Ring 4 (outermost): black right and bottom, light grey left and top.
    EXPECT_EQ(layer.lines[16].colour, 0x000000u);
    EXPECT_EQ(layer.lines[16].a.x, 99);
    // The outermost ring has the colours of ring 0 exchanged: here the left side is light and the
    // right side black.
    EXPECT_EQ(layer.lines[18].colour, 0xBFBFBFu);
    EXPECT_EQ(layer.lines[19].a.y, 0);
    EXPECT_EQ(layer.lines[19].a.x, 1);
    EXPECT_EQ(layer.lines[19].b.x, 99);
    layer.FreeImage(target);
}

TEST_F(Kit, FrameHookRunsWhenSet)
{
    EXPECT_EQ(RunFrameHook(), 0);
    SetFrameHook([]() -> intptr_t { return 42; });
    EXPECT_EQ(RunFrameHook(), 42);
    // The hook is process-wide and would run in later tests if it stayed set.
    SetFrameHook(nullptr);
}

TEST_F(Kit, ErrorTextsByCode)
{
    EXPECT_EQ(ErrorTableSize(), 116);
    struct Case {
        int32_t code;
        const char* text;
    };
    // The large codes do not fit a signed 32-bit constant, so they are written unsigned and cast,
    // keeping the same bits. Code 42 is not in the table and gets the general text.
    const Case cases[] = {{1, "Bitmap Failed To Load"},
                          {5, "Read Error - Bad File Format"},
                          {100, "Unable to Initialize DirectSound Device"},
                          {static_cast<int32_t>(0x88760005u), "DDERR_ALREADYINITIALIZED"},
                          {static_cast<int32_t>(0x80004005u), "DDERR_GENERIC"},
                          {static_cast<int32_t>(0x8007000Eu), "DDERR_OUTOFMEMORY"},
                          {static_cast<int32_t>(0x887601C2u), "DDERR_SURFACELOST"},
                          {static_cast<int32_t>(0x800401F0u), "DDERR_NOTINITIALIZED"},
                          {300, "Could Not Find End of Tag"},
                          {42, "Unknown Internal Error Occurred"}};
    for (const Case& c : cases)
        EXPECT_EQ(GetErrorText(c.code), c.text) << c.code;
    // This text has no %s, so the item name is left out.
    EXPECT_EQ(FormatInternalError(1, "sheet.bmp"), "Bitmap Failed To Load");
}

TEST_F(Kit, ReplacedTextsTakeTheItemNameAndMustFit)
{
    // Kept as a string of its own, so that the table entry can be put back at the end.
    const std::string old = GetErrorText(4);
    EXPECT_TRUE(SetErrorText(4, "Datei %s fehlt %d%n"));
    // The item name replaces %s, while %d and %n come out unchanged. A replaced text is therefore
    // not treated as a printf format, where those two would read arguments that do not exist.
    EXPECT_EQ(FormatInternalError(4, "fru_plain.dim"), "Datei fru_plain.dim fehlt %d%n");
    // The longest text accepted has 79 characters; one of 80 is refused.
    EXPECT_FALSE(SetErrorText(4, std::string(80, 'x').c_str()));
    EXPECT_TRUE(SetErrorText(4, std::string(79, 'x').c_str()));
    // A code outside the table cannot be given a text.
    EXPECT_FALSE(SetErrorText(42, "nothing"));
    SetErrorText(4, old.c_str());
}

TEST_F(Kit, ErrorBoxShowsTextAndLocationAndRestoresTheSurfaces)
{
    ErrorBox("Could Not Load File", 120, "font.cpp", 1);
    ErrorBox("plain", 1, "x.cpp", 0);
    // The last two arguments are the fatal flag, here 0 so that the call returns, and the location
    // flag.
    ReportInternalError(42, nullptr, 7, "y.cpp", 0, 1);
    ASSERT_EQ(backend.boxes.size(), 3u);
    EXPECT_EQ(backend.boxes[0].text, "Could Not Load File\nin font.cpp at line 120");
    // Without the location the line break after the text remains.
    EXPECT_EQ(backend.boxes[1].text, "plain\n");
    EXPECT_EQ(backend.boxes[2].text, "Unknown Internal Error Occurred\nin y.cpp at line 7");
    // One release and one restore for each of the three boxes so far.
    EXPECT_EQ(layer.releases, 3);
    EXPECT_EQ(layer.restores, 3);
    EXPECT_EQ(ErrorBoxCaption("t", "Caption", 3, "z.cpp", 1), IDOK);
    EXPECT_EQ(backend.boxes[3].caption, "Caption");
    ErrorBoxCaption("t", "Caption", 3, "z.cpp", 0);
    // For the caption form, flag 0 drops the caption as well as the location, and the text gets no
    // line break.
    EXPECT_EQ(backend.boxes[4].caption, "");
    EXPECT_EQ(backend.boxes[4].text, "t");
    const std::string longText(1000, 'y');
    ErrorBox(longText.c_str(), 1, "f.cpp", 1);
    // An overlong text is cut to fit the box's buffer, terminator included.
    EXPECT_LT(backend.boxes.back().text.size(), static_cast<size_t>(kErrorBoxTextSize));
}

TEST_F(Kit, FatalErrorShowsItsTextRunsTheHookAndExitsNonZero)
{
    // In this style the child process runs the test from its beginning, SetUp included, instead of
    // carrying on from a fork of a process that may have threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto fatal = [] {
        SetPreExitHook([] { std::fputs("pre-exit hook ran\n", stderr); });
        FatalErrorBox("Out of Memory Error", 88, "widget.cpp", 1);
    };
    // The statement runs in the child alone. The pattern also fixes the order: the message is out
    // before the hook runs, so a hook that fails cannot hide it.
    EXPECT_EXIT(fatal(), ::testing::ExitedWithCode(kFatalExitStatus),
                "Out of Memory Error\nin widget.cpp at line 88\nClosing Application(.|\n)*pre-exit hook ran");
    auto coded = [] {
        SetPreExitHook([] { std::fputs("saved\n", stderr); });
        ReportInternalError(5, nullptr, 1, "font.cpp", 1, 0);
    };
    EXPECT_EXIT(coded(), ::testing::ExitedWithCode(kFatalExitStatus), "Read Error - Bad File Format(.|\n)*saved");
    // A fatal error inside the hook does not run the hook again.
    auto nested = [] {
        // If the inner error ran the hook again, the two would call each other without end and the
        // expected exit status would not be reached.
        SetPreExitHook([] {
            std::fputs("hook\n", stderr);
            FatalErrorBox("again", 0, "", 0);
        });
        FatalErrorBoxCaption("first", "Halvorine", 1, "a.cpp", 0);
    };
    EXPECT_EXIT(nested(), ::testing::ExitedWithCode(kFatalExitStatus), "first\nhook\nagain");
    SetPreExitHook(nullptr);
    // The fatal errors happened in child processes, so this process has none in progress.
    EXPECT_FALSE(FatalErrorInProgress());
}

// A strip of two frames with a separator row between them, scaled to 1024 x 768: each frame is
// scaled whole, so no row of one frame shows in the other.
TEST_F(Kit, ScaledStripsKeepEachFrameWhole)
{
    layer.Serve("strip.bmp", [](TestLayer& l) {
        GxImage3* strip = l.Filled(40, 81, 16, 0x1111); // frame 0: rows 0-39
        // Row 40 is the separator, rows 41 to 80 are frame 1.
        for (int32_t y = 40; y < 81; ++y)
            for (int32_t x = 0; x < 40; ++x)
                reinterpret_cast<uint16_t*>(strip->pixels + static_cast<size_t>(y) * strip->pitch)[x] = y == 40 ? 0x0F0F : 0x2222;
        return strip;
    });
    SetDesignScale(1024, 800, 768, 600);
    GxImage3* scaled = LoadScaledBitmap("strip.bmp", 2);
    ASSERT_NE(scaled, nullptr);
    EXPECT_EQ(scaled->width, 51);
    // Undoes the strip's layout of two frames and one separator row: a height of 2 x 51 + 1 = 103
    // gives 104 / 2 - 1 = 51, which is 40 x 1.28 cut.
    const int32_t frame = (scaled->height + 1) / 2 - 1;
    EXPECT_EQ(frame, 51);
    for (int32_t y = 0; y < frame; ++y) {
        EXPECT_EQ(TestLayer::Pixel16(scaled, 0, y), 0x1111) << "frame 0, row " << y;
        // Frame 1 starts at row 52, after the separator. Scaling the strip as one picture would
        // also give 103 rows, but row 52 would be sampled from 52 x 81 / 103 = 40, the separator.
        EXPECT_EQ(TestLayer::Pixel16(scaled, 0, frame + 1 + y), 0x2222) << "frame 1, row " << y;
    }
    layer.FreeImage(scaled);
    // A button of that strip, made before its screen was marked scaled (as the options screen
    // makes its buttons), takes the scaled frame's size when it loads, cutting nothing.
    BaseWindow screen(nullptr, "screen", 0, 0, 1024, 768, 0);
    auto* button = new SimpleButton(&screen, 1, 0, 0, "strip.bmp", 2, SimpleButton::kPush);
    screen.scaled = 1;
    button->loadMemObjects();
    // The unscaled frame is 40 x 40, so a size kept from construction would fail here.
    EXPECT_EQ(button->w, 51);
    EXPECT_EQ(button->h, 51);
}
