// Tab buttons and anchored bitmaps.
#include "Pravel/TabButton.h"

#include "Pravel/AnchoredBitmap.h"
#include "Pravel/ControlsTesting.h"

namespace {

class TabsAndPictures : public ControlsTest {
protected:
    TabButton* MakeTabs()
    {
        ServeStrip("tabs.bmp", 240, 24, 3);
        auto* t = new TabButton(panel.get(), 30, 100, 100, 240, 24, "tabs.bmp", 3, SimpleButton::kPush);
        // Three tabs of 80 pixels fill the 240-pixel row: tab 1 gets left 80 and right 160, and
        // the click cases below rely on these edges.
        for (int32_t i = 0; i < 3; ++i)
            t->SetTabRect(i, i * 80, 0, i * 80 + 80, 24);
        t->Show();
        t->loadMemObjects();
        return t;
    }
    void ServePicture(const std::string& name, int32_t w, int32_t h)
    {
        layer.Serve(name, [=](TestLayer& l) { return l.Filled(w, h, 16, 0x1234); });
    }
};

} // namespace

TEST_F(TabsAndPictures, AClickSendsTheTabItHits)
{
    struct Case {
        int32_t x, y;
        std::vector<int32_t> sent;
        int32_t shown;
    };
    // Points are relative to the button. A tab owns its left edge but not its right one: x 79
    // still hits tab 0 and x 80 already tab 1. A miss sends nothing and leaves tab 0 selected.
    const Case cases[] = {
        {170, 10, {2}, 2}, {80, 0, {1}, 1}, {79, 23, {0}, 0}, {239, 23, {2}, 2},
        {100, 24, {}, 0},  // below the row
        {240, 5, {}, 0},   // past its right edge
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        // The panel outlives the buttons made in this loop, so the reports of the previous case
        // are dropped before this click.
        panel->commands.clear();
        TabButton* t = MakeTabs();
        t->WMLButtonDown(c.x, c.y);
        std::vector<int32_t> sent;
        for (const Report& r : panel->commands)
            sent.push_back(static_cast<int32_t>(r.value));
        EXPECT_EQ(sent, c.sent);
        EXPECT_EQ(t->GetFrameIndex(), c.shown);
        EXPECT_EQ(t->GetSelectedTab(), c.shown);
        delete t;
    }
}

TEST_F(TabsAndPictures, SelectingATabShowsItSilentlyAndDisabledTabsIgnoreClicks)
{
    TabButton* t = MakeTabs();
    t->SelectTab(1);
    // Tabs run from 0 to 2, so 3 must be ignored and tab 1 stay selected.
    t->SelectTab(3);
    EXPECT_EQ(t->GetFrameIndex(), 1);
    t->unloadMemObjects();
    t->loadMemObjects();
    EXPECT_EQ(t->GetFrameIndex(), 1) << "a reload shows the selected tab";
    t->Enable(0);
    t->WMLButtonDown(170, 10);
    EXPECT_TRUE(panel->commands.empty());
    EXPECT_EQ(t->GetSelectedTab(), 1);
    EXPECT_EQ(t->GetFrameIndex(), 1) << "a disabled row still shows its tab";
    t->Enable(1);
    EXPECT_EQ(t->GetFrameIndex(), 1);
}

TEST_F(TabsAndPictures, APictureKeepsItsAnchor)
{
    ServePicture("big.bmp", 200, 100);
    ServePicture("small.bmp", 100, 50);
    struct Case {
        int32_t mode;
        GxRect big, small; // x, y, w, h
    };
    // The anchor is 450, 300. For the 200 by 100 picture centring gives 450 - 100 = 350 and 300 -
    // 50 = 250; kTopCentre moves x alone and keeps the 10 by 10 size, and mode 5 behaves as
    // kTopLeft does.
    const Case cases[] = {
        {AnchoredBitmap::kCentre, {350, 250, 200, 100}, {400, 275, 100, 50}},
        {AnchoredBitmap::kTopCentre, {350, 300, 10, 10}, {400, 300, 10, 10}},
        {AnchoredBitmap::kTopLeft, {450, 300, 10, 10}, {450, 300, 10, 10}},
        {5, {450, 300, 10, 10}, {450, 300, 10, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        auto* a = new AnchoredBitmap(panel.get(), 40, 450, 300, 10, 10, c.mode, 0);
        a->SetBitmap("big.bmp");
        EXPECT_EQ((std::vector<int32_t>{a->x, a->y, a->w, a->h}), (std::vector<int32_t>{c.big.left, c.big.top, c.big.right, c.big.bottom}));
        // The second picture must be placed from the original anchor, not from where the first one
        // left the widget: 350 - 50 would give x 300 instead of 400.
        a->SetBitmap("small.bmp");
        EXPECT_EQ((std::vector<int32_t>{a->x, a->y, a->w, a->h}),
                  (std::vector<int32_t>{c.small.left, c.small.top, c.small.right, c.small.bottom}));
        delete a;
    }
}

TEST_F(TabsAndPictures, AForeignPictureIsNeverFreedByTheWidget)
{
    GxImage3* own = layer.Filled(60, 40, 16, 7);
    auto* a = new AnchoredBitmap(panel.get(), 41, 100, 100, 10, 10, AnchoredBitmap::kCentre, 0);
    a->SetImage(own);
    EXPECT_EQ((std::vector<int32_t>{a->x, a->y, a->w, a->h}), (std::vector<int32_t>{70, 80, 60, 40}));
    // Unloading must keep the caller's image attached, because SetImage gave the widget no name to
    // load it from again.
    a->unloadMemObjects();
    a->loadMemObjects();
    EXPECT_EQ(a->Shown(), own);
    delete a;
    EXPECT_EQ(own->width, 60) << "still the caller's";
    layer.FreeImage(own);
}
