// The station window base: hit tests, drawing order, rectangles, invalidation, clipping,
// ownership and key routing.
#include "stations/Wexbase/DLLBaseWindow.h"

#include <gtest/gtest.h>

#include "Velmora/graphics/GxLayer3D3D.h"

namespace {

// Points at the running fixture's event list and is null between tests. Only the Recorder
// destructor checks for null, so drawing and key events need a live fixture.
std::vector<std::string>* g_events = nullptr;

class Recorder : public DLLBaseWindow {
public:
    Recorder(DLLBaseWindow* parent, const char* name, int32_t x, int32_t y, int32_t w, int32_t h, GxLayer3Base* layer = nullptr)
        : DLLBaseWindow(parent, name, x, y, w, h, layer, 0)
    {
    }
    // Logs before the base destructor runs, while Name() is still valid. A parent therefore
    // reports its deletion ahead of the children that its base part deletes afterwards.
    ~Recorder() override
    {
        if (g_events)
            g_events->push_back("delete " + Name());
    }
    void DrawWindow(GxImage3*) override { g_events->push_back("draw " + Name()); }
    // Logs each offer, used or not, so a test can read the whole route of a key. It raises count
    // as if one record had been appended but leaves the action array alone, which lets a test pass
    // null for it.
    int32_t WMKeyDown(int32_t key, int32_t, _Action**, int32_t* count) override
    {
        g_events->push_back("key " + Name() + " " + std::to_string(key));
        if (key != uses)
            return 0;
        ++*count;
        return 1;
    }
    // No key in these tests is -1, so a window passes each key on to its parent until a test sets
    // this.
    int32_t uses = -1;
};

class WexbaseTest : public ::testing::Test {
protected:
    void SetUp() override { g_events = &events; }
    void TearDown() override { g_events = nullptr; }
    std::vector<std::string> events;
};

TEST_F(WexbaseTest, FindWinAnswersTheInnermostShownWindow)
{
    Recorder top(nullptr, "top", 0, 0, 400, 300);
    // Children come from new because the parent deletes them; top itself can stay on the stack.
    auto* a = new Recorder(&top, "a", 10, 10, 100, 100);
    auto* b = new Recorder(&top, "b", 50, 50, 100, 100); // added later, overlaps a
    auto* inner = new Recorder(a, "inner", 20, 20, 10, 10);
    auto* hidden = new Recorder(&top, "hidden", 300, 200, 50, 50);
    hidden->Conceal();
    struct Case {
        GxPoint at;
        DLLBaseWindow* expected;
    };
    // Right and bottom edges are exclusive: inner covers 20 to 29, so (29,29) finds it and (30,30)
    // falls back to a. At (60,60) a and b overlap and b wins as the later sibling. (310,210) lies
    // in the concealed window and so answers top.
    const Case cases[] = {
        {{5, 5}, &top},      {{15, 15}, a},      {{25, 25}, inner}, {{29, 29}, inner}, {{30, 30}, a},
        {{60, 60}, b},       {{109, 109}, b},    {{149, 149}, b},   {{150, 150}, &top}, {{310, 210}, &top},
        {{399, 299}, &top},  {{400, 10}, nullptr}, {{10, 300}, nullptr}, {{-1, 5}, nullptr},
    };
    for (const Case& c : cases)
        EXPECT_EQ(top.FindWin(c.at), c.expected) << c.at.x << "," << c.at.y;
    hidden->Reveal();
    EXPECT_EQ(top.FindWin({310, 210}), hidden);
    // Concealing the top window takes the whole tree out of the hit test, although a is not
    // concealed itself.
    top.Conceal();
    EXPECT_EQ(top.FindWin({15, 15}), nullptr);
}

TEST_F(WexbaseTest, DrawPaintsParentThenChildrenAndSkipsConcealedSubtrees)
{
    Recorder top(nullptr, "top", 0, 0, 400, 300);
    auto* a = new Recorder(&top, "a", 10, 10, 100, 100);
    // a1 is created before b, so the expected order tells a depth-first walk from one that draws
    // level by level.
    new Recorder(a, "a1", 20, 20, 10, 10);
    auto* b = new Recorder(&top, "b", 50, 50, 100, 100);
    new Recorder(b, "b1", 60, 60, 10, 10);
    top.Draw(0, nullptr);
    EXPECT_EQ(events, (std::vector<std::string>{"draw top", "draw a", "draw a1", "draw b", "draw b1"}));
    events.clear();
    a->Conceal();
    // A non-zero force does not bring a concealed window back; a1 is skipped along with its
    // parent.
    top.Draw(1, nullptr);
    EXPECT_EQ(events, (std::vector<std::string>{"draw top", "draw b", "draw b1"}));
}

TEST_F(WexbaseTest, RectanglesAreAbsoluteAndMoveWithTheParent)
{
    Recorder top(nullptr, "top", 100, 50, 400, 300);
    // The child is given in screen pixels, not relative to its parent.
    auto* child = new Recorder(&top, "child", 120, 80, 40, 30);
    StationRect r{};
    DLLBaseWindow::GetWindowRect(child, &r);
    EXPECT_EQ((std::vector<int32_t>{r.left, r.top, r.right, r.bottom}), (std::vector<int32_t>{120, 80, 160, 110}));
    // The move shifts the tree by (-100,-50), so the child goes from (120,80) to (20,30). Its size
    // stays 40 by 30 although the parent's size changes, giving the right and bottom edges 60 and
    // 60.
    top.MoveWindow(0, 0, 800, 550);
    DLLBaseWindow::GetWindowRect(child, &r);
    EXPECT_EQ((std::vector<int32_t>{r.left, r.top, r.right, r.bottom}), (std::vector<int32_t>{20, 30, 60, 60}));
    EXPECT_EQ(child->GetX(), 20);
    EXPECT_EQ(child->GetY(), 30);
}

TEST_F(WexbaseTest, InvalidateWinMarksTheWholeSubtreeAndDrawingClearsIt)
{
    Recorder top(nullptr, "top", 0, 0, 400, 300);
    auto* a = new Recorder(&top, "a", 10, 10, 100, 100);
    auto* a1 = new Recorder(a, "a1", 20, 20, 10, 10);
    auto* b = new Recorder(&top, "b", 50, 50, 100, 100);
    // Windows start out invalid, so one draw has to clear the marks before InvalidateWin can be
    // seen to set them.
    top.Draw(0, nullptr);
    for (DLLBaseWindow* w : {(DLLBaseWindow*)&top, (DLLBaseWindow*)a, (DLLBaseWindow*)a1, (DLLBaseWindow*)b})
        EXPECT_FALSE(w->IsInvalid());
    DLLBaseWindow::InvalidateWin(a);
    EXPECT_TRUE(a->IsInvalid());
    EXPECT_TRUE(a1->IsInvalid());
    EXPECT_FALSE(b->IsInvalid());
    EXPECT_FALSE(top.IsInvalid());
}

TEST_F(WexbaseTest, ClippingImageStaysInsideTheImage)
{
    GxLayer3D3D layer(true);
    GxImage3* image = layer.CreateImage(200, 100, 16, kGxImageMemory, nullptr);
    Recorder top(nullptr, "top", 300, 200, 200, 100, &layer);
    struct Case {
        int32_t x, y, w, h;
        int32_t width, height;
        int32_t offsetX, offsetY;
    };
    // Offsets are relative to the top window at (300,200). In the second case the window starts at
    // 150,60 in a 200 by 100 image, so 50 by 40 of its 80 by 80 remain. In the third, 10 pixels
    // are cut from the left and top, and the view starts at 0,0.
    const Case cases[] = {
        {310, 220, 50, 30, 50, 30, 10, 20}, // inside
        {450, 260, 80, 80, 50, 40, 150, 60}, // past the right and bottom
        {290, 190, 30, 30, 20, 20, 0, 0},   // before the left and top
        {600, 400, 10, 10, 0, 0, 0, 0},     // wholly outside
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        auto* w = new Recorder(&top, "w", c.x, c.y, c.w, c.h, &layer);
        GxImage3* view = w->GetClippingImage(image);
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->width, c.width);
        EXPECT_EQ(view->height, c.height);
        // A window wholly outside still gets a view, of size 0 by 0; its pixel pointer is not
        // tested.
        if (c.width > 0) {
            EXPECT_EQ(view->pixels, image->pixels + size_t(c.offsetY) * image->pitch + size_t(c.offsetX) * 2);
        }
        delete w;
    }
    layer.FreeImage(image);
}

TEST_F(WexbaseTest, ParentDeletesItsChildrenAndAChildLeavesItsParent)
{
    auto* top = new Recorder(nullptr, "top", 0, 0, 400, 300);
    auto* a = new Recorder(top, "a", 10, 10, 100, 100);
    new Recorder(a, "a1", 20, 20, 10, 10);
    auto* b = new Recorder(top, "b", 50, 50, 100, 100);
    // A child deleted on its own leaves the parent's list, so deleting top later does not reach it
    // a second time.
    delete b;
    EXPECT_EQ(top->Children().size(), 1u);
    events.clear();
    delete top;
    EXPECT_EQ(events, (std::vector<std::string>{"delete top", "delete a", "delete a1"}));
}

TEST_F(WexbaseTest, KeysGoToTheFocusWindowThenUpItsParents)
{
    Recorder top(nullptr, "top", 0, 0, 400, 300);
    auto* a = new Recorder(&top, "a", 10, 10, 100, 100);
    auto* a1 = new Recorder(a, "a1", 20, 20, 10, 10);
    top.uses = 0x21;
    a1->uses = 0x26;
    struct Case {
        DLLBaseWindow* focus;
        int32_t key;
        std::vector<std::string> expected;
        int32_t added;
    };
    // The row without a focus window must come first, because the focus set by a row stays for the
    // rows after it. Keys are logged in decimal: 0x21 is 33, 0x26 is 38 and 0x41 is 65.
    const Case cases[] = {
        {nullptr, 0x21, {"key top 33"}, 1},
        {a1, 0x26, {"key a1 38"}, 1},
        {a1, 0x21, {"key a1 33", "key a 33", "key top 33"}, 1},
        {a1, 0x41, {"key a1 65", "key a 65", "key top 65"}, 0},
    };
    for (const Case& c : cases) {
        events.clear();
        if (c.focus)
            c.focus->SetFocus();
        _Action* actions = nullptr;
        // Starting at 5 and -1 shows that count is added to, while added is overwritten, even with
        // 0.
        int32_t count = 5, added = -1;
        top.SendKeyMessage(DLLCMD_KEYDOWN, 0, 0, c.key, 0x00480001, &actions, &count, &added);
        EXPECT_EQ(events, c.expected) << c.key;
        EXPECT_EQ(added, c.added);
        EXPECT_EQ(count, 5 + c.added);
    }
    // Deleting a also deletes its child a1, which holds the focus at this point.
    delete a; // the focus window goes: keys reach the top window again
    events.clear();
    int32_t count = 0, added = 0;
    top.SendKeyMessage(DLLCMD_KEYDOWN, 0, 0, 0x21, 0, nullptr, &count, &added);
    EXPECT_EQ(events, std::vector<std::string>{"key top 33"});
}

} // namespace
