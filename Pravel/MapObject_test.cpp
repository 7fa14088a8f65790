/*
 * Exercises map items through views built on in-memory grids, with a test layer that records the
 * lines drawn. A test attaches items by constructing them on a view, then draws, searches or edits
 * and checks the draw log, the recorded lines, the item found or the pixels. Items are reference
 * counted, so they are made with new and ended with Delete, while the view whose root item holds
 * them still exists. Small item classes log, delete another item or answer the rectangle test from
 * inside the tree walks.
 */
#include "Pravel/MapObject.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "Pravel/ChartWindow.h"
#include "Pravel/ControlsTesting.h"
#include "Pravel/MapTesting.h"

namespace {

class MapObjectTest : public ControlsTest {
protected:
    std::unique_ptr<GridView> View(const MapGrid* g, int32_t w, int32_t h)
    {
        auto v = std::make_unique<GridView>(panel.get(), 7, 0, 0, w, h, g, 0, nullptr, 0);
        // The returned pointer owns the view, so the panel has to let go of it, or it would keep a
        // child that the test has already freed.
        panel->RemoveChild(v.get());
        return v;
    }
    // Renders the view into a fresh 16-bit image of its size, items included.
    std::vector<Rgb> Picture(GridView& v, int32_t w, int32_t h)
    {
        GxImage3* image = layer.CreateImage(w, h, 16, kGxImageMemory, nullptr);
        v.DrawBody(image); // the first draw after construction is blank
        v.DrawBody(image);
        std::vector<Rgb> out;
        // Row by row from the top, so pixel (x, y) ends at index y * w + x.
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                out.push_back(PixelRgb(image, x, y));
        layer.FreeImage(image);
        return out;
    }
};

// Records the order its items draw in.
class OrderItem : public MapPoint {
public:
    OrderItem(GridView* v, std::vector<int>* log, int tag) : MapPoint(v, 1, 1), log(log), tag(tag) {}
    void Draw(GxImage3*, GridView*) override { log->push_back(tag); }
    std::vector<int>* log;
    int tag;
};

TEST_F(MapObjectTest, HigherDepthDrawsFirstAndEqualsDrawInAttachOrder)
{
    TestGrid t(11, 11, 10, 10);
    auto v = View(t.Map(), 50, 50);
    std::vector<int> log;
    auto* a = new OrderItem(v.get(), &log, 1);
    auto* b = new OrderItem(v.get(), &log, 2);
    auto* back = new OrderItem(v.get(), &log, 3);
    // The child list runs by descending depth: at 5 this item moves ahead of the two left at 0,
    // hence 3, 1, 2.
    back->SetZ(5, 1);
    v->DrawObjectsWrapped(layer.screen);
    EXPECT_EQ(log, (std::vector<int>{3, 1, 2}));
    a->BringToFront(0);
    log.clear();
    v->DrawObjectsWrapped(layer.screen);
    EXPECT_EQ(log, (std::vector<int>{3, 2, 1}));
    for (MapObject* o : {static_cast<MapObject*>(a), static_cast<MapObject*>(b), static_cast<MapObject*>(back)})
        o->Delete();
}

// Deletes another item while the draw walk holds it.
class DeletingItem : public MapPoint {
public:
    DeletingItem(GridView* v, MapObject** victim) : MapPoint(v, 1, 1), victim(victim) {}
    void Draw(GxImage3*, GridView*) override
    {
        if (*victim) {
            (*victim)->Delete();
            *victim = nullptr;
        }
    }
    MapObject** victim;
};

TEST_F(MapObjectTest, AnItemDeletedDuringADrawWalkIsSkippedAndFreedAfter)
{
    TestGrid t(11, 11, 10, 10);
    auto v = View(t.Map(), 50, 50);
    std::vector<int> log;
    MapObject* victim = nullptr;
    // Attached first at the same depth, the killer draws before its victim. It gets the address of
    // the variable because the victim does not exist yet.
    auto* killer = new DeletingItem(v.get(), &victim);
    victim = new OrderItem(v.get(), &log, 9);
    v->DrawObjectsWrapped(layer.screen);
    // The empty log shows that the walk passed over the deleted item; the child count of 1 shows
    // that it has left the tree once the walk is done.
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(v->GetRootItem()->GetChildCount(), 1);
    killer->Delete();
}

TEST_F(MapObjectTest, AChildHitAtTheSameDistanceAsItsParentWins)
{
    TestGrid t(101, 101, 100, 100);
    auto v = View(t.Map(), 100, 100);
    v->MoveView(50, 50, 50, 1, 0);
    auto* parent = new MapPoint(v.get(), 50, 50);
    auto* child = new MapPoint(static_cast<MapObject*>(parent), 50, 50);
    parent->SetSelectable(1);
    child->SetSelectable(1);
    int32_t px = 0, py = 0;
    v->SetReferencePoint(50, 50);
    v->GridToViewRounded(50, 50, &px, &py, 0);
    // The pick radius is 8 pixels by default: 3 pixels off gives a squared distance of 9 against
    // 64, while 9 pixels off gives 81 and misses.
    EXPECT_EQ(v->GetRootItem()->FindAt(px + 3, py), child);
    EXPECT_EQ(v->GetRootItem()->FindAt(px + 9, py), nullptr);
    child->SetVisible(0);
    EXPECT_EQ(v->GetRootItem()->FindAt(px + 3, py), parent);
    child->Delete();
    parent->Delete();
}

// A point that answers the rectangle test, as the charts' and the editor's items may.
class BoxedPoint : public MapPoint {
public:
    using MapPoint::MapPoint;
    // Tests the rounded pixel of the position, with all four edges counted as inside.
    int32_t HitTestRect(GridView* view, const GxRect& r) override
    {
        double x = 0, y = 0;
        GetPosition(&x, &y);
        int32_t px = 0, py = 0;
        view->GridToViewRounded(x, y, &px, &py, 0);
        return px >= r.left && px <= r.right && py >= r.top && py <= r.bottom;
    }
};

// The rectangle finds the selectable, visible items of the tree that say they lie in it, children
// too; a selection highlights them and brings each in front of its equals.
TEST_F(MapObjectTest, ARectangleFindsAndSelectsTheItemsThatLieInIt)
{
    TestGrid t(101, 101, 100, 100);
    auto v = View(t.Map(), 100, 100);
    v->MoveView(50, 50, 50, 1, 0);
    v->SetReferencePoint(50, 50);
    auto* inside = new BoxedPoint(v.get(), 50, 50);
    auto* child = new BoxedPoint(static_cast<MapObject*>(inside), 51, 50);
    auto* outside = new BoxedPoint(v.get(), 90, 90);
    auto* hidden = new BoxedPoint(v.get(), 50, 51);
    auto* fixed = new BoxedPoint(v.get(), 51, 51);
    auto* plain = new MapPoint(v.get(), 50, 50); // answers no rectangle
    // The items not found fail one condition each: outside its position, hidden its visibility,
    // fixed the selectable flag and plain the rectangle test.
    for (MapObject* o : {static_cast<MapObject*>(inside), static_cast<MapObject*>(child), static_cast<MapObject*>(outside),
                         static_cast<MapObject*>(hidden), static_cast<MapObject*>(plain)})
        o->SetSelectable(1);
    hidden->SetVisible(0);
    int32_t px = 0, py = 0;
    v->GridToViewRounded(50, 50, &px, &py, 0);
    const GxRect rect{px - 20, py - 20, px + 20, py + 20};
    std::vector<MapObject*> found;
    MapObject* root = v->GetRootItem();
    EXPECT_EQ(root->FindInRect(rect, &found), 2);
    EXPECT_EQ(found, (std::vector<MapObject*>{inside, child}));
    EXPECT_FALSE(inside->IsHighlighted()) << "finding selects nothing";
    // The list may be null when just the count is wanted.
    EXPECT_EQ(root->FindInRect(GxRect{px + 50, py + 50, px + 60, py + 60}, nullptr), 0);
    EXPECT_EQ(root->SelectInRect(rect, 1), 2);
    EXPECT_TRUE(inside->IsHighlighted());
    EXPECT_TRUE(child->IsHighlighted());
    EXPECT_FALSE(outside->IsHighlighted());
    // The last child is drawn last. inside was attached before the root's other items, so without
    // the reordering plain would be last.
    EXPECT_EQ(root->LastChild(), inside) << "brought in front of its equals";
    for (MapObject* o : {static_cast<MapObject*>(plain), static_cast<MapObject*>(fixed), static_cast<MapObject*>(hidden),
                         static_cast<MapObject*>(outside), static_cast<MapObject*>(child), static_cast<MapObject*>(inside)})
        o->Delete();
}

// With the default head of 10 pixels the limit is 25. A length of 20 gives one shaft in each of
// the shadow and colour passes, 2 lines; 40 gives three lines a pass, 6 in all.
TEST_F(MapObjectTest, AnArrowShorterThanTwoAndAHalfHeadsHasNoHead)
{
    TestGrid t(101, 101, 100, 100);
    auto v = View(t.Map(), 100, 100);
    v->MoveView(50, 50, 100, 1, 0);
    struct Case {
        double length;
        size_t lines;
    };
    // One cell is about a pixel here; each pass draws the shaft and, with a head, two more lines.
    for (const Case c : {Case{20, 2}, Case{40, 6}}) {
        auto* arrow = new MapArrow(v.get(), 30, 50, 30 + c.length, 50);
        layer.lines.clear();
        v->DrawObjectsWrapped(layer.screen);
        EXPECT_EQ(layer.lines.size(), c.lines) << c.length;
        arrow->Delete();
    }
}

TEST_F(MapObjectTest, ASegmentAcrossTheSeamOfAWrappingGridIsDrawnWhole)
{
    TestGrid t(101, 51, 100, 50);
    // The grid repeats every cols - 1 = 100 cells, so 97 to 3 is 6 cells over the seam, not 94
    // back across the map.
    t.grid.wrapX = 1;
    auto v = View(t.Map(), 200, 100);
    v->MoveView(0.5, 25, 40, 1, 0);
    auto* s = new MapSegment(v.get(), 97, 25, 3, 25);
    s->SetShadow(0);
    layer.lines.clear();
    v->DrawObjectsWrapped(layer.screen);
    ASSERT_FALSE(layer.lines.empty());
    const double cpp = v->ExtentX() / 200;
    // A segment cut at the seam would leave shorter pieces, so the full length of 6 / cpp pixels
    // is asked of every line.
    for (const TestLayer::Line& l : layer.lines)
        EXPECT_NEAR(std::abs(l.b.x - l.a.x), 6 / cpp, 2) << l.a.x << " " << l.b.x;
    s->Delete();
}

TEST_F(MapObjectTest, PolylinePointsInsertAndRemoveWithinRange)
{
    TestGrid t(11, 11, 10, 10);
    auto v = View(t.Map(), 50, 50);
    const double pts[4] = {1, 1, 2, 2};
    auto* p = new MapPolyline(v.get(), pts, 2);
    // The points are now (1, 1), (5, 5), (2, 2). Index 3 would append; 4 leaves a gap and is
    // refused.
    EXPECT_EQ(p->InsertPoint(1, 5, 5), 1);
    EXPECT_EQ(p->InsertPoint(4, 0, 0), 0);
    EXPECT_EQ(p->RemovePoint(-1), 0);
    double x = 0, y = 0;
    ASSERT_EQ(p->GetPoint(1, &x, &y), 1);
    EXPECT_EQ(x, 5);
    EXPECT_EQ(p->RemovePoint(0), 1);
    EXPECT_EQ(p->GetCount(), 2);
    EXPECT_EQ(p->SetPoints(pts, -1), 0);
    p->Delete();
}

// The chart of a cone island in a sloping sea, with a circle, a polyline and a text, against
// golden pictures (VELMORA_UPDATE_GOLDEN=1 writes them anew).
TEST_F(MapObjectTest, AChartWithItemsMatchesItsGoldenPictures)
{
    TestGrid t = ConeIsland();
    Font* f = TestFont();
    for (int32_t palette : {0, 3}) {
        ChartWindow c(panel.get(), 20, 0, 0, 240, 180, t.Map(), 0, nullptr, 0, 0);
        // The window lives on the stack, so the panel must not keep it as a child.
        panel->RemoveChild(&c);
        c.SetPalette(palette);
        c.MoveView(60, 45, 110, 1, 0);
        auto* circle = new MapCircle(static_cast<GridView*>(&c), 54, 45, 25);
        circle->SetColor(0x40e0ff);
        const double route[6] = {10, 80, 40, 60, 100, 20};
        auto* line = new MapPolyline(static_cast<GridView*>(&c), route, 3);
        auto* text = new MapText(static_cast<GridView*>(&c), 54, 45, "Cone", f);
        const std::vector<Rgb> got = Picture(c, 240, 180);
        const std::string golden = std::string(VELMORA_SOURCE_DIR) + "/Pravel/map_golden/cone_palette" + std::to_string(palette) + ".ppm";
        const char* update = std::getenv("VELMORA_UPDATE_GOLDEN");
        if (update && *update == '1') {
            ASSERT_TRUE(WritePpm(golden, got, 240, 180));
        }
        std::vector<Rgb> want;
        int32_t w = 0, h = 0;
        ASSERT_TRUE(ReadPpm(golden, want, &w, &h)) << golden;
        ASSERT_EQ(w, 240);
        ASSERT_EQ(h, 180);
        size_t differ = 0;
        // A pixel differs when a channel is off by more than 16. One in a hundred may, 432 of
        // 43200.
        for (size_t i = 0; i < got.size(); ++i)
            differ += std::abs(got[i].r - want[i].r) > 16 || std::abs(got[i].g - want[i].g) > 16 || std::abs(got[i].b - want[i].b) > 16;
        EXPECT_LE(differ, got.size() / 100) << palette;
        // Land is land-coloured and the deep sea blue.
        int32_t ix = 0, iy = 0, sx = 0, sy = 0;
        c.SetReferencePoint(60, 45);
        // The first point is about 5.5 cells from the cone's centre, some 434 m high; the second
        // is sea about 384 m deep.
        c.GridToViewRounded(54, 40, &ix, &iy, 0);
        c.GridToViewRounded(115, 15, &sx, &sy, 0);
        const Rgb land = got[static_cast<size_t>(iy) * 240 + ix], sea = got[static_cast<size_t>(sy) * 240 + sx];
        EXPECT_LT(land.b, std::max(land.r, land.g)) << palette;
        EXPECT_GT(sea.b, std::max(sea.r, sea.g)) << palette;
        for (MapObject* o : {static_cast<MapObject*>(circle), static_cast<MapObject*>(line), static_cast<MapObject*>(text)})
            o->Delete();
    }
}

} // namespace
