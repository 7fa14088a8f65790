// The widget base: scaled placement, painting, pointer bitmaps, click sounds and tool tips.
#include "Pravel/BaseWidget.h"
#include "Pravel/ToolkitTesting.h"
#include "Pravel/Toolkit.h"

namespace {

// Records the calls in order, so a test can compare the whole sequence. The handles are addresses
// of its own members, used only as non-null values and never read through.
class Sounds : public ClickSoundServices {
public:
    WaveHandle* GetWaveHandle(const char*) override { return reinterpret_cast<WaveHandle*>(&wave); }
    PlayHandle* PlayWaveFile(const char*) override { return reinterpret_cast<PlayHandle*>(&play); }
    void ReleasePlayHandle(PlayHandle*) override { log.push_back("release"); }
    int32_t GetSoundVolume(PlayHandle*) override { return volume; }
    void SetSoundVolume(PlayHandle*, int32_t v) override
    {
        volume = v;
        log.push_back("volume " + std::to_string(v));
    }
    void RestartSound(PlayHandle*) override { log.push_back("restart"); }
    void PlayWaveOnce(WaveHandle*) override { log.push_back("once"); }
    int wave = 0, play = 0;
    // Differs from the 90 that the fixture sets, so the first streamed click has to correct the
    // volume.
    int32_t volume = 127;
    std::vector<std::string> log;
};

// A tip that stores what it is told. It passes the owner on as its parent and so joins the owner's
// children, which SetToolTip has to undo.
class Tip : public ToolTipArea {
public:
    Tip(BaseWidget* owner, int32_t tipId) : ToolTipArea(owner, tipId, 0, 0, 10, 10, 0) {}
    void SetText(const char* t) override { text = t; }
    void SetTextColor(uint32_t) override {}
    void SetBackColor(uint32_t) override {}
    void SetArea(const GxRect& r) override { area = r; }
    void PassButtonsTo(BaseWidget* w) override { buttonsTo = w; }
    void SetCursorBitmap(const char* name) override { cursor = name; }
    std::string text, cursor;
    GxRect area{};
    BaseWidget* buttonsTo = nullptr;
};

// Puts the library's global settings into a known state around each test: design scale 1 to 1,
// recording sounds, click volume 90 and no focus, capture or hover window.
class Widgets : public ::testing::Test {
protected:
    void SetUp() override
    {
        StartToolkitOn(layer);
        SetClickSoundServices(&sounds);
        SetClickSoundsEnabled(1);
        SetClickSoundVolume(90);
        SetDesignScale(1, 1, 1, 1);
        ResetDispatchState();
    }
    void TearDown() override
    {
        SetDesignScale(1, 1, 1, 1);
        // The global pointer refers to a member of this fixture, so it is cleared before the
        // fixture goes away.
        SetClickSoundServices(nullptr);
        SetToolTipFactory(nullptr);
        ShutdownWidgetLibrary();
    }
    TestLayer layer;
    Sounds sounds;
};

} // namespace

// The scale is 1024/800 = 768/600 = 1.28. Position 100, 50 becomes 128, 64; the size 80 x 20 gives
// 102.4 x 25.6, cut to 102 x 25.
TEST_F(Widgets, PlacementScalesUnderAScaledParentOnly)
{
    SetDesignScale(1024, 800, 768, 600);
    BaseWindow scaledParent(nullptr, "p", 0, 0, 800, 600, 0);
    scaledParent.scaled = 1;
    BaseWindow plainParent(nullptr, "q", 0, 0, 800, 600, 0);
    // Only the first widget meets both conditions: the second has a plain parent and the third
    // passes scale 0. The parents' destructors delete all three.
    auto* a = new BaseWidget(&scaledParent, 1, 100, 50, 80, 20, 1);
    auto* b = new BaseWidget(&plainParent, 2, 100, 50, 80, 20, 1);
    auto* c = new BaseWidget(&scaledParent, 3, 100, 50, 80, 20, 0);
    EXPECT_EQ(a->x, 128);
    EXPECT_EQ(a->y, 64);
    EXPECT_EQ(a->w, 102);
    EXPECT_EQ(a->h, 25);
    EXPECT_EQ(b->x, 100);
    EXPECT_EQ(b->w, 80);
    EXPECT_EQ(c->x, 100);
    EXPECT_EQ(scaledParent.children.Count(), 2u); // widgets add themselves
    EXPECT_EQ(a->GetTypeCode(), kWidgetPlainWindow);
    EXPECT_STREQ(a->typeName, "BaseWidget");
    EXPECT_STREQ(a->name, "Widget");
    a->SetWidgetName("SimpleButton");
    EXPECT_STREQ(a->typeName, "SimpleButton");
    EXPECT_STREQ(a->name, "SimpleButton");
}

// The widget starts at 30 + 10 = 40 across and 40 + 10 = 50 down, and its child at 40 + 5 = 45.
TEST_F(Widgets, SetPositionIsRelativeToTheParentAndMovesNothingElse)
{
    BaseWindow parent(nullptr, "p", 30, 40, 800, 600, 0);
    auto* w = new BaseWidget(&parent, 1, 10, 10, 50, 20, 0);
    auto* child = new BaseWidget(w, 2, 5, 5, 10, 10, 0);
    w->redrawCount = 0;
    // Only x and the height change: x becomes 30 + 100 = 130, while the two -1 arguments keep y at
    // 50 and the width at 50.
    w->SetPosition(100, -1, -1, 30);
    EXPECT_EQ(w->x, 130);
    EXPECT_EQ(w->y, 50);
    EXPECT_EQ(w->h, 30);
    // Children hold screen coordinates, so this one stays where it was.
    EXPECT_EQ(child->x, 45);
    EXPECT_EQ(w->redrawCount, 0);
}

// Each body logs its id when painted, which checks the order and the absence of overlays in one
// comparison.
TEST_F(Widgets, PaintsItsBodyAndVisibleChildrenButNoOverlays)
{
    class Body : public BaseWidget {
    public:
        Body(BaseWindow* p, int32_t widgetId, std::vector<int>* log) : BaseWidget(p, widgetId, 0, 0, 10, 10, 0), log(log) {}
        void DrawBody(GxImage3*) override { log->push_back(id); }
        std::vector<int>* log;
    };
    std::vector<int> log;
    BaseWindow root(nullptr, "top", 0, 0, 100, 100, 0);
    auto* outer = new Body(&root, 1, &log);
    new Body(outer, 2, &log);
    auto* overlay = new Body(nullptr, 3, &log);
    // AddOverlay hands the window to outer, whose destructor deletes it, although it was made
    // without a parent.
    outer->AddOverlay(overlay);
    root.Show();
    // Show passes visibility on to children but not to overlays, so the flag is set by hand.
    // Without it the test would pass merely because the overlay was hidden.
    overlay->visible = 1;
    root.Draw(0);
    EXPECT_EQ(log, (std::vector<int>{1, 2}));
}

// Entering saves the layer's pointer and leaving puts it back; a disabled widget falls through to
// the base class, which sets the default pointer.
TEST_F(Widgets, OwnPointerWhileOverAndThePreviousOneAfterwards)
{
    layer.cursor = "arrow.bmp";
    BaseWidget w(1, 0, 0, 10, 10);
    w.SetCursorBitmap("hand.bmp");
    w.WMMouseEnter(nullptr, 1, 1);
    EXPECT_EQ(layer.cursor, "hand.bmp");
    w.WMMouseLeave(nullptr);
    EXPECT_EQ(layer.cursor, "arrow.bmp");
    layer.cursor = "beam.bmp";
    w.Enable(0);
    w.WMMouseEnter(nullptr, 1, 1);
    EXPECT_EQ(layer.cursor, GetDefaultCursorName());
    // This name has 20 characters, which with the terminator would not fit the 20 bytes of
    // cursorName.
    w.SetCursorBitmap("a-name-of-19-chars.b"); // too long: the old name stays
    EXPECT_STREQ(w.GetCursorBitmap(), "hand.bmp");
    w.SetCursorBitmap(nullptr);
    EXPECT_STREQ(w.GetCursorBitmap(), "");
}

// The volume is corrected from 127 to 90 on the first click only, because the second finds it
// already right. Both clicks restart the one handle.
TEST_F(Widgets, ClickSoundRestartsInsteadOfOverlapping)
{
    BaseWidget w(1, 0, 0, 10, 10);
    ASSERT_NE(w.SetClickSound("click.wav", 1), nullptr);
    w.PlayClickSound();
    w.PlayClickSound();
    EXPECT_EQ(sounds.log, (std::vector<std::string>{"volume 90", "restart", "restart"}));
    // The library-wide switch and the widget's own clickEnabled are tried separately; either one
    // alone silences the click, so the log stays at three entries.
    SetClickSoundsEnabled(0);
    w.PlayClickSound();
    EXPECT_EQ(sounds.log.size(), 3u);
    SetClickSoundsEnabled(1);
    w.clickEnabled = 0;
    w.PlayClickSound();
    EXPECT_EQ(sounds.log.size(), 3u);
    BaseWidget once(2, 0, 0, 10, 10);
    // Without streaming there is no play handle, so the click takes the wave branch.
    once.SetClickSound("click.wav", 0);
    once.PlayClickSound();
    EXPECT_EQ(sounds.log.back(), "once");
}

// The first release comes from replacing a.wav with b.wav, the second from the destructor at the
// end of the inner scope.
TEST_F(Widgets, StreamedClickSoundIsReleasedWithTheWidget)
{
    {
        BaseWidget w(1, 0, 0, 10, 10);
        w.SetClickSound("a.wav", 1);
        w.SetClickSound("b.wav", 1);
    }
    EXPECT_EQ(sounds.log, (std::vector<std::string>{"release", "release"}));
}

TEST_F(Widgets, ToolTipIsOwnedOutsideTheChildrenAndAnEmptyTextRemovesIt)
{
    // Captures nothing, because ToolTipFactory is a plain function pointer.
    SetToolTipFactory([](BaseWidget* owner, int32_t tipId, const char* text, const char*, int32_t, int32_t) -> ToolTipArea* {
        auto* tip = new Tip(owner, tipId);
        tip->SetText(text);
        return tip;
    });
    BaseWindow parent(nullptr, "p", 0, 0, 800, 600, 0);
    auto* w = new BaseWidget(&parent, 40, 10, 20, 50, 15, 0);
    w->SetToolTip("Fire tube one");
    auto* tip = static_cast<Tip*>(w->GetToolTip());
    ASSERT_NE(tip, nullptr);
    EXPECT_EQ(tip->id, 41);
    EXPECT_EQ(tip->text, "Fire tube one");
    EXPECT_EQ(tip->area.left, 10);
    // The area is in screen coordinates: top 20 plus height 15 gives 35.
    EXPECT_EQ(tip->area.bottom, 35);
    EXPECT_EQ(tip->buttonsTo, w);
    // The tip's constructor had added it here, so a count of 0 shows that SetToolTip took it out
    // again.
    EXPECT_EQ(w->children.Count(), 0u);
    w->SetCursorBitmap("hand.bmp");
    EXPECT_EQ(tip->cursor, "hand.bmp");
    w->SetToolTipText("Fire tube two");
    EXPECT_EQ(tip->text, "Fire tube two");
    w->SetToolTip("");
    EXPECT_EQ(w->GetToolTip(), nullptr);
}

// Showing and hiding are called on the parent alone; the child's image is loaded and freed by the
// walk down the tree.
TEST_F(Widgets, HidingTheParentHidesTheWidgetAndUnloadsItsImages)
{
    layer.Serve("knob.bmp", [](TestLayer& l) { return l.Filled(8, 8, 16, 1); });
    BaseWindow parent(nullptr, "p", 0, 0, 800, 600, 0);
    auto* w = new BaseWidget(&parent, 1, 0, 0, 8, 8, 0);
    w->SetBitmapName("knob.bmp");
    parent.Show();
    EXPECT_EQ(w->visible, 1);
    EXPECT_NE(w->background, nullptr);
    parent.Hide();
    EXPECT_EQ(w->visible, 0);
    EXPECT_EQ(w->background, nullptr);
    EXPECT_EQ(w->unloaded, 1);
}
