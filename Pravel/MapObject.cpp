// Map items: the tree (depth order, reference counts, deferred deletion), drawing walks and hit
// tests, and the point, text, circle, ellipse, segment, rectangle, arrow and polyline shapes.
#include "Pravel/MapObject.h"

#include <algorithm>
#include <cmath>

#include "Pravel/Font.h"
#include "Pravel/GridView.h"
#include "Pravel/Toolkit.h"

namespace {

// Keeps map items in a tree below a view's root item and walks it to draw, pick and select. A
// child list runs from high z to low and is drawn in that order after its parent, so the lowest z
// ends up on top, and picking goes through it backwards. A change climbs to the topmost item,
// whose view is asked to redraw. Walks hold references to items, and an item marked deleted is
// freed only once no reference is left. The shapes keep their positions in grid units and convert
// them to pixels at each draw.
constexpr double kItemPi = 3.14159265358979323846;

// Halves away from zero; far-off or undefined positions are held at a billion pixels.
int32_t RoundItemPixel(double v)
{
    // Written as a negated test so that NaN, for which every comparison is false, is caught here
    // too. Both bounds fit an int32_t, which keeps the cast below defined.
    if (!(v > -1e9))
        v = -1e9;
    if (!(v < 1e9))
        v = 1e9;
    // The cast cuts towards zero, so the half is added with the sign of the value: -2.5 becomes -3
    // and 2.4 becomes 2.
    return static_cast<int32_t>(v < 0 ? v - 0.5 : v + 0.5);
}

// Holds a reference for the length of a walk, so an item deleted meanwhile outlives the walk.
class HeldItem {
public:
    explicit HeldItem(MapObject* o) : item(o) { item->AddRef(); }
    // This release may free the item. Declare the holder first in a method, so that it is
    // destroyed last, after the local copies of the child list.
    ~HeldItem() { item->Release(); }
    // A copied holder would release twice for a single AddRef.
    HeldItem(const HeldItem&) = delete;
    HeldItem& operator=(const HeldItem&) = delete;

private:
    MapObject* item;
};

} // namespace

MapObject::MapObject() : layer(GetGraphicsContext()) {}

// A view with a root item takes the new item at once, behind its equals in the list and so on top
// of them. Otherwise the item starts without a parent and can be inserted later.
MapObject::MapObject(GridView* view)
{
    if (view && view->GetRootItem()) {
        layer = view->layer ? view->layer : GetGraphicsContext();
        Insert(view->GetRootItem(), 1);
    } else {
        layer = GetGraphicsContext();
    }
}

MapObject::MapObject(MapObject* p)
{
    layer = p ? p->layer : GetGraphicsContext();
    if (p)
        Insert(p, 1);
}

MapObject::~MapObject()
{
    // Children are detached, not deleted.
    while (!children.empty()) {
        MapObject* c = children.back();
        children.pop_back();
        // Clearing the parent first makes a later Detach of the child return early instead of
        // reaching into this freed item.
        c->parent = nullptr;
    }
    Detach();
}

// Reaching zero is not enough to free the item: references are temporary holds, and an item nobody
// holds lives on until Delete marks it.
void MapObject::Release()
{
    if (--refCount <= 0 && deleted)
        delete this;
}

// Frees the item at once when nobody holds it. During a walk it only sets the flag, which hides
// the item from the walks and sibling searches, and the last Release frees it.
void MapObject::Delete()
{
    deleted = 1;
    if (refCount <= 0)
        delete this;
}

void MapObject::DeleteChildren()
{
    HeldItem hold(this);
    // Freed children detach themselves and so change the list; the loops therefore run over a
    // copy.
    const std::vector<MapObject*> snapshot = children;
    // All children are held before the first is deleted, since deleting one may delete a sibling,
    // whose flag is still read below.
    for (MapObject* c : snapshot)
        c->AddRef();
    for (MapObject* c : snapshot)
        if (!c->deleted)
            c->DeleteTree();
    // A child marked above is normally freed here, when the hold from this method goes.
    for (MapObject* c : snapshot)
        c->Release();
}

void MapObject::DeleteTree()
{
    // The own reference keeps the item alive while its children go; the Release at the end then
    // frees it unless a walk still holds it.
    AddRef();
    DeleteChildren();
    deleted = 1;
    Release();
}

void MapObject::Detach()
{
    if (!parent)
        return;
    MapObject* p = parent;
    auto it = std::find(p->children.begin(), p->children.end(), this);
    if (it != p->children.end())
        p->children.erase(it);
    parent = nullptr;
    // Asked of the former parent, because this item no longer leads up to the view.
    p->Redraw();
}

// Links the item under newParent at the place its z calls for. It is taken out first, so it never
// meets itself in the search, and a null parent just leaves it detached.
void MapObject::Insert(MapObject* newParent, int32_t afterEqual)
{
    Detach();
    if (!newParent)
        return;
    std::vector<MapObject*>& c = newParent->children;
    // Descending z: after every equal (afterEqual) or before them.
    auto pos = afterEqual ? std::upper_bound(c.begin(), c.end(), z, [](int32_t zv, const MapObject* o) { return zv > o->z; })
                          : std::lower_bound(c.begin(), c.end(), z, [](const MapObject* o, int32_t zv) { return o->z > zv; });
    c.insert(pos, this);
    parent = newParent;
    Redraw();
}

// Naming the current parent again changes nothing, not even the order among equals; null detaches
// the item.
void MapObject::SetParent(MapObject* p, int32_t afterEqual)
{
    if (p != parent || !p)
        Insert(p, afterEqual);
}

void MapObject::SetParentView(GridView* view, int32_t afterEqual) { SetParent(view ? view->GetRootItem() : nullptr, afterEqual); }

void MapObject::SetZ(int32_t value, int32_t afterEqual)
{
    z = value;
    // Reinserted even when the value is the same, so afterEqual can still move the item among its
    // equals.
    if (parent)
        Insert(parent, afterEqual);
}

void MapObject::BringToFront(int32_t allAncestors)
{
    MapObject* next = NextSibling();
    // Moves only among siblings of equal z: if the next one has another z, the item is already
    // last of its group and no redraw is caused.
    if (parent && next && next->z == z)
        Insert(parent, 1);
    if (allAncestors && parent)
        parent->BringToFront(1);
}

void MapObject::SendToBack(int32_t allAncestors)
{
    MapObject* prev = PrevSibling();
    // The mirror case: inserting before the equals makes the item the first of its group to be
    // drawn, below the others.
    if (parent && prev && prev->z == z)
        Insert(parent, 0);
    if (allAncestors && parent)
        parent->SendToBack(1);
}

MapObject* MapObject::FirstChild() const
{
    for (MapObject* c : children)
        if (!c->deleted)
            return c;
    return nullptr;
}

MapObject* MapObject::LastChild() const
{
    for (auto it = children.rbegin(); it != children.rend(); ++it)
        if (!(*it)->deleted)
            return *it;
    return nullptr;
}

MapObject* MapObject::NextSibling() const
{
    if (!parent)
        return nullptr;
    const auto& c = parent->children;
    auto it = std::find(c.begin(), c.end(), this);
    // The search above finds the item because Insert sets the parent and the list entry together
    // and Detach clears both.
    for (++it; it < c.end(); ++it)
        if (!(*it)->deleted)
            return *it;
    return nullptr;
}

MapObject* MapObject::PrevSibling() const
{
    if (!parent)
        return nullptr;
    const auto& c = parent->children;
    auto it = std::find(c.begin(), c.end(), this);
    while (it != c.begin()) {
        // Steps back before looking, so the item itself is not tested and the loop ends cleanly at
        // the first entry.
        --it;
        if (!(*it)->deleted)
            return *it;
    }
    return nullptr;
}

GridView* MapObject::GetMapWindow() const
{
    const MapObject* o = this;
    // Only the topmost item's ownerView counts; an item in a detached tree gets whatever that
    // tree's top holds.
    while (o->parent)
        o = o->parent;
    return o->ownerView;
}

void MapObject::Redraw()
{
    // Without a view there is nothing to repaint, so changing a detached item is harmless.
    if (GridView* v = GetMapWindow())
        v->Redraw();
}

void MapObject::SetPickRadius(int32_t pixels) { SetAndRedraw(pickRadius, pixels); }

void MapObject::SetColor(uint32_t c) { SetAndRedraw(colour, c); }

void MapObject::SetShadow(int32_t flag) { SetAndRedraw(shadow, flag); }

void MapObject::SetShadowOffset(int32_t dx, int32_t dy)
{
    if (dx != shadowOffsetX || dy != shadowOffsetY) {
        shadowOffsetX = dx;
        shadowOffsetY = dy;
        Redraw();
    }
}

void MapObject::GetShadowOffset(int32_t* dx, int32_t* dy)
{
    *dx = shadowOffsetX;
    *dy = shadowOffsetY;
}

// The default mapping leaves coordinates unchanged, and the three functions below forward to it.
void MapObject::PositionIn(double x, double y, double* ox, double* oy)
{
    *ox = x;
    *oy = y;
}
void MapObject::PositionOut(double x, double y, double* ox, double* oy) { PositionIn(x, y, ox, oy); }
void MapObject::OffsetIn(double x, double y, double* ox, double* oy) { PositionIn(x, y, ox, oy); }
void MapObject::OffsetOut(double x, double y, double* ox, double* oy) { PositionIn(x, y, ox, oy); }

int32_t MapObject::HitTest(GridView*, int32_t, int32_t, int64_t*) { return 0; }

void MapObject::SetVisible(int32_t flag) { SetAndRedraw(visible, flag); }

void MapObject::SetSelectable(int32_t flag)
{
    selectable = flag;
    // The flag is already cleared here, but SetHighlighted still lets a switch to 0 through and
    // reports it to OnHighlight.
    if (!flag && highlighted)
        SetHighlighted(0);
}

void MapObject::SetHighlighted(int32_t flag)
{
    // An item that cannot be selected can therefore never become highlighted, whichever caller
    // asks.
    if (!selectable)
        flag = 0;
    if (flag != highlighted) {
        highlighted = flag;
        // Called after the field has changed and only on a change, so the handler sees the new
        // state and repeated calls stay silent.
        OnHighlight(flag);
        Redraw();
    }
}

void MapObject::SetHighlightedTree(int32_t flag)
{
    HeldItem hold(this);
    // A copy, because a handler that reorders siblings would invalidate iterators into the real
    // list. Children come before the item itself, the last drawn first.
    const std::vector<MapObject*> snapshot = children;
    for (auto it = snapshot.rbegin(); it != snapshot.rend(); ++it)
        if (!(*it)->deleted)
            (*it)->SetHighlightedTree(flag);
    SetHighlighted(flag);
}

void MapObject::DrawTree(GxImage3* target, GridView* view, int32_t drawAll)
{
    // A hidden or deleted item hides its whole subtree, as the children are not visited either.
    if (!view || deleted || !visible)
        return;
    HeldItem hold(this);
    // Items with repeat 0 are drawn only when drawAll is set, but their children are still visited
    // and decide for themselves.
    if (drawAll || repeat) {
        double rx = 0, ry = 0;
        view->GetReferencePoint(&rx, &ry);
        view->SetReferencePoint(rx, ry);
        Draw(target, view);
    }
    // Drawing may change the tree, so the walk uses a copy with every child held, and skips those
    // deleted since.
    const std::vector<MapObject*> snapshot = children;
    for (MapObject* c : snapshot)
        c->AddRef();
    for (MapObject* c : snapshot)
        if (!c->deleted)
            c->DrawTree(target, view, drawAll);
    for (MapObject* c : snapshot)
        c->Release();
}

// On entry *best is the squared distance to beat, and it is lowered only when a nearer item is
// returned. Ties keep the first item found, and since children are asked before their parent and
// in reverse drawing order, that is the one drawn later.
MapObject* MapObject::HitTree(GridView* view, int32_t x, int32_t y, int64_t* best)
{
    if (!view || !visible || deleted)
        return nullptr;
    HeldItem hold(this);
    MapObject* found = nullptr;
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        // Each child works on its own copy, so *best changes only after its result has been
        // accepted.
        int64_t d = *best;
        if (MapObject* hit = (*it)->HitTree(view, x, y, &d); hit && d < *best) {
            *best = d;
            found = hit;
        }
    }
    int64_t d = 0;
    // The deleted flag is read again because the hit tests of the children ran in between.
    if (selectable && !deleted && HitTest(view, x, y, &d) && d < *best) {
        *best = d;
        found = this;
    }
    return found;
}

MapObject* MapObject::FindAt(int32_t x, int32_t y)
{
    // The largest value lets a hit at any smaller distance win. The search covers this item and
    // its subtree.
    int64_t best = INT64_MAX;
    return HitTree(GetMapWindow(), x, y, &best);
}

MapObject* MapObject::SelectAt(int32_t x, int32_t y, int32_t bringToFront)
{
    MapObject* hit = FindAt(x, y);
    if (hit) {
        hit->SetHighlighted(1);
        // The order changes only after the search is over, so the walk never sees a list being
        // rearranged.
        if (bringToFront)
            hit->BringToFront(0);
    }
    return hit;
}

void MapObject::CollectInRect(GridView* view, const GxRect& rect, std::vector<MapObject*>& found)
{
    if (!view || !visible || deleted)
        return;
    HeldItem hold(this);
    // The item is added before its children, so the result follows the drawing order.
    if (selectable && HitTestRect(view, rect))
        found.push_back(this);
    const std::vector<MapObject*> snapshot = children;
    for (MapObject* c : snapshot)
        c->CollectInRect(view, rect, found);
}

int32_t MapObject::FindInRect(const GxRect& rect, std::vector<MapObject*>* found)
{
    std::vector<MapObject*> items;
    CollectInRect(GetMapWindow(), rect, items);
    // Replaces what the caller's vector held; a null pointer is accepted when only the count is
    // wanted.
    if (found)
        *found = items;
    return static_cast<int32_t>(items.size());
}

int32_t MapObject::SelectInRect(const GxRect& rect, int32_t bringToFront)
{
    std::vector<MapObject*> items;
    FindInRect(rect, &items);
    // The items come in drawing order and each is moved behind its equals in turn, so selected
    // siblings of equal z keep their order: A, B, C with A and B selected becomes C, A, B.
    for (MapObject* item : items) {
        item->SetHighlighted(1);
        if (bringToFront)
            item->BringToFront(0);
    }
    return static_cast<int32_t>(items.size());
}

// Points.

MapPoint::MapPoint(GridView* view, double x, double y) : MapObject(view)
{
    kind = kMapObjectPoint;
    repeat = 1;
    // Inside a constructor no override of a derived class is reached, so the position is converted
    // as at this level.
    PositionIn(x, y, &px, &py);
}

MapPoint::MapPoint(MapObject* p, double x, double y) : MapObject(p)
{
    kind = kMapObjectPoint;
    repeat = 1;
    PositionIn(x, y, &px, &py);
}

void MapPoint::SetPosition(double x, double y)
{
    double nx = 0, ny = 0;
    PositionIn(x, y, &nx, &ny);
    // Compared after the conversion, in stored units, so two inputs that map to the same position
    // cause no redraw.
    if (nx != px || ny != py) {
        px = nx;
        py = ny;
        Redraw();
    }
}

void MapPoint::GetPosition(double* x, double* y) { PositionOut(px, py, x, y); }

int32_t MapPoint::HitTest(GridView* view, int32_t x, int32_t y, int64_t* distance2)
{
    double cppX = 1, cppY = 1, offX = 0, offY = 0;
    view->GetViewTransform(&cppX, &cppY, &offX, &offY);
    const int32_t sx = RoundItemPixel((px - offX) / cppX), sy = RoundItemPixel((py - offY) / cppY);
    const int64_t dx = sx - x, dy = sy - y;
    // The pick area is a square, not a circle: with radius 8 an offset of (8, 8) still hits, with
    // a squared distance of 128 for HitTree to compare.
    if (std::llabs(dx) > pickRadius || std::llabs(dy) > pickRadius)
        return 0;
    *distance2 = dx * dx + dy * dy;
    return 1;
}

void MapPoint::Draw(GxImage3* target, GridView* view)
{
    int32_t x = 0, y = 0;
    view->GridToViewRounded(px, py, &x, &y, 1);
    // The margin leaves room for the highlight circle: with radius 8 a point at x = -10 is still
    // drawn and one at -11 is dropped.
    const int32_t m = pickRadius + 2;
    if (x < -m || y < -m || x >= view->ViewWidth() + m || y >= view->ViewHeight() + m)
        return;
    TwoPasses([&](int32_t ox, int32_t oy) {
        layer->DrawLine(target, x - 3 + ox, y + oy, x + 3 + ox, y + oy);
        layer->DrawLine(target, x + ox, y - 3 + oy, x + ox, y + 3 + oy);
        if (highlighted)
            layer->DrawCircle(target, x + ox, y + oy, pickRadius);
    });
}

// Texts.

MapText::MapText(GridView* view, double x, double y, const char* t, Font* f) : MapPoint(view, x, y), text(t ? t : ""), font(f)
{
    kind = kMapObjectText;
}

MapText::MapText(MapObject* p, double x, double y, const char* t, Font* f) : MapPoint(p, x, y), text(t ? t : ""), font(f)
{
    kind = kMapObjectText;
}

void MapText::SetOffset(int32_t x, int32_t y)
{
    if (x != offsetX || y != offsetY) {
        offsetX = x;
        offsetY = y;
        Redraw();
    }
}

void MapText::SetAlignment(int32_t hv, int32_t vv)
{
    if (hv != hAlign || vv != vAlign) {
        hAlign = hv;
        vAlign = vv;
        Redraw();
    }
}

void MapText::SetFont(Font* f)
{
    font = f;
    // Only the font and the text change the measured size; offset and alignment are applied
    // afterwards and leave it valid.
    measured = 0;
    Redraw();
}

void MapText::SetText(const char* t)
{
    text = t ? t : "";
    measured = 0;
    Redraw();
}

void MapText::Draw(GxImage3* target, GridView* view)
{
    if (text.empty() || !font)
        return;
    // Measured at the first draw after a change, so several setters in a row cost one measurement.
    if (!measured) {
        GxPoint size{};
        font->MeasureTextEx(text.c_str(), -1, &size, 0);
        textW = size.x;
        textH = size.y;
        measured = 1;
    }
    int32_t x = 0, y = 0;
    view->GridToViewRounded(px, py, &x, &y, 1);
    int32_t left = x + offsetX, top = y + offsetY;
    // With x = 100 and a text 40 wide, hAlign 0, 1 and 2 put the left edge at 100, 80 and 60.
    left -= hAlign == 2 ? textW : hAlign == 1 ? textW / 2 : 0;
    top -= vAlign == 2 ? textH : vAlign == 1 ? textH / 2 : 0;
    if (left + textW < 0 || top + textH < 0 || left >= view->ViewWidth() || top >= view->ViewHeight())
        return;
    const int32_t flags = kTextNoClip | (hAlign == 1 ? kTextCentreX : hAlign == 2 ? kTextRight : 0) |
                          (vAlign == 1 ? kTextCentreY : vAlign == 2 ? kTextBottom : 0);
    // The font may serve other items, so its former colour is kept and put back at the end. The
    // early returns all lie above this line, so none of them skips the restore.
    const uint32_t before = font->SetColor(0);
    if (shadow) {
        const GxRect r{left + shadowOffsetX, top + shadowOffsetY, left + textW - 1 + shadowOffsetX, top + textH - 1 + shadowOffsetY};
        font->DrawTextInRect(target, text.c_str(), -1, &r, flags);
    }
    font->SetColor(colour);
    // The right and bottom edges are inclusive, hence the - 1: left 60 and width 40 give 60 to 99.
    const GxRect r{left, top, left + textW - 1, top + textH - 1};
    font->DrawTextInRect(target, text.c_str(), -1, &r, flags);
    font->SetColor(before);
}

// Circles and ellipses.

MapCircle::MapCircle(GridView* view, double x, double y, double km) : MapPoint(view, x, y), radius(km) { kind = kMapObjectCircle; }
MapCircle::MapCircle(MapObject* p, double x, double y, double km) : MapPoint(p, x, y), radius(km) { kind = kMapObjectCircle; }

void MapCircle::SetRadius(double km) { SetAndRedraw(radius, km); }

void MapCircle::SetRadiusThrough(double x, double y)
{
    double fx = 1, fy = 1;
    if (GridView* v = GetMapWindow(); v && v->Grid()) {
        // Size of a cell: n columns have n - 1 gaps, so 11 columns over 10 km are 1 km apart.
        // Without a view or grid the factors stay 1 and the radius comes out in cells.
        fx = v->Grid()->extentX / (v->Grid()->cols - 1);
        fy = v->Grid()->extentY / (v->Grid()->rows - 1);
    }
    // Each axis is scaled before the lengths are combined: with cells of 2 km, a point 3 cells
    // across and 4 down gives 6 and 8, so a radius of 10.
    SetRadius(std::sqrt(((y - py) * fy) * ((y - py) * fy) + ((x - px) * fx) * ((x - px) * fx)));
}

void MapCircle::Draw(GxImage3* target, GridView* view)
{
    const MapGrid* g = view->Grid();
    if (!g)
        return;
    // The radius in columns: 12 km on a grid with 1 km between columns is 12.
    const double cells = radius / (g->extentX / (g->cols - 1));
    double cx = 0, cy = 0, ex = 0, ey = 0;
    view->GridToView(px, py, &cx, &cy, 1);
    view->GridToView(px + cells, py, &ex, &ey, 0);
    // Taken from a second point that many columns to the right, so the circle follows the
    // horizontal scale; at 2 pixels a column, 12 columns give r = 24.
    const int32_t r = static_cast<int32_t>(ex - cx + 0.5);
    const int32_t x = RoundItemPixel(cx), y = RoundItemPixel(cy);
    TwoPasses([&](int32_t ox, int32_t oy) { layer->DrawCircle(target, x + ox, y + oy, r); });
}

MapEllipse::MapEllipse(GridView* view, double x, double y, double rx, double ry) : MapPoint(view, x, y), radiusX(rx), radiusY(ry)
{
    kind = kMapObjectEllipse;
}

void MapEllipse::SetRadii(double rx, double ry)
{
    if (rx != radiusX || ry != radiusY) {
        radiusX = rx;
        radiusY = ry;
        Redraw();
    }
}

void MapEllipse::GetRadii(double* rx, double* ry) const
{
    *rx = radiusX;
    *ry = radiusY;
}

void MapEllipse::SetRadiusThrough(double x, double y)
{
    // Measured in grid units without the cell size, unlike the circle's version.
    const double r = std::hypot(x - px, y - py);
    SetRadii(r, r);
}

// Scaling the corner's offsets by the root of 2 puts the corner on the ellipse, as each axis then
// contributes one half: offsets 3 and 4 give radii of about 4.24 and 5.66.
void MapEllipse::SetRadiiThroughCorner(double x, double y) { SetRadii((x - px) * 1.414213562373, (y - py) * 1.414213562373); }

// Segments, rectangles and arrows.

MapSegment::MapSegment(GridView* view, double x1, double y1, double x2, double y2) : MapObject(view), ax(x1), ay(y1), bx(x2), by(y2)
{
    kind = kMapObjectSegment;
    repeat = 1;
}

MapSegment::MapSegment(MapObject* p, double x1, double y1, double x2, double y2) : MapObject(p), ax(x1), ay(y1), bx(x2), by(y2)
{
    kind = kMapObjectSegment;
    repeat = 1;
}

void MapSegment::SetPositions(double x1, double y1, double x2, double y2)
{
    if (x1 != ax || y1 != ay || x2 != bx || y2 != by) {
        ax = x1;
        ay = y1;
        bx = x2;
        by = y2;
        Redraw();
    }
}

void MapSegment::GetPositions(double* x1, double* y1, double* x2, double* y2)
{
    *x1 = ax;
    *y1 = ay;
    *x2 = bx;
    *y2 = by;
}

// Both ends go through SetPositions, which redraws only when a coordinate differs.
void MapSegment::SetStart(double x, double y) { SetPositions(x, y, bx, by); }
void MapSegment::SetEnd(double x, double y) { SetPositions(ax, ay, x, y); }

void MapSegment::Draw(GxImage3* target, GridView* view)
{
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    view->GridToView(ax, ay, &x1, &y1, 1);
    view->GridToView(bx, by, &x2, &y2, 1);
    GxPoint a{}, b{};
    // The ends are clipped once, outside the callback, which only adds the offset TwoPasses gives
    // it.
    if (!view->ClipLineToView(x1, y1, x2, y2, &a, &b))
        return;
    TwoPasses([&](int32_t ox, int32_t oy) { layer->DrawLine(target, a.x + ox, a.y + oy, b.x + ox, b.y + oy); });
}

MapRectangle::MapRectangle(GridView* view, double x1, double y1, double x2, double y2) : MapSegment(view, x1, y1, x2, y2)
{
    kind = kMapObjectRectangle;
}

MapRectangle::MapRectangle(MapObject* p, double x1, double y1, double x2, double y2) : MapSegment(p, x1, y1, x2, y2)
{
    kind = kMapObjectRectangle;
}

void MapRectangle::Draw(GxImage3* target, GridView* view)
{
    int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    view->GridToViewRounded(ax, ay, &x1, &y1, 1);
    view->GridToViewRounded(bx, by, &x2, &y2, 1);
    TwoPasses([&](int32_t ox, int32_t oy) {
        // The two corners may be given in any order; sorting here hands DrawRectangle left, top,
        // right and bottom.
        layer->DrawRectangle(target, std::min(x1, x2) + ox, std::min(y1, y2) + oy, std::max(x1, x2) + ox, std::max(y1, y2) + oy);
    });
}

MapArrow::MapArrow(GridView* view, double x1, double y1, double x2, double y2) : MapSegment(view, x1, y1, x2, y2) { kind = kMapObjectArrow; }

void MapArrow::SetHeadAtEnd(int32_t flag) { SetAndRedraw(headAtEnd, flag); }
void MapArrow::SetHeadAngle(double degrees) { SetAndRedraw(headAngle, degrees); }
void MapArrow::SetHeadLength(double pixels) { SetAndRedraw(headLength, pixels); }

void MapArrow::Draw(GxImage3* target, GridView* view)
{
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    view->GridToView(ax, ay, &x1, &y1, 1);
    view->GridToView(bx, by, &x2, &y2, 1);
    GxPoint a{}, b{};
    if (!view->ClipLineToView(x1, y1, x2, y2, &a, &b))
        return;
    // The head is left out when the visible part is short: a head length of 10 needs more than 25
    // pixels of line after clipping.
    const bool head = std::hypot(b.x - a.x, b.y - a.y) > 2.5 * headLength;
    GxPoint apex{}, s1{}, s2{};
    if (head) {
        // The direction from b back to a, so that both barbs trail behind the apex.
        const double theta = std::atan2(static_cast<double>(a.y - b.y), static_cast<double>(a.x - b.x));
        // The apex sits on the clipped line, at its visible end or its middle, so the head stays
        // in view when the true end is far outside. For a.x = 0 and b.x = 100 the middle is 50.25,
        // cut to 50.
        apex = headAtEnd ? b : GxPoint{static_cast<int32_t>((a.x + b.x + 0.5) / 2), static_cast<int32_t>((a.y + b.y + 0.5) / 2)};
        // headAngle is the full opening between the barbs in degrees; dividing by 360 gives half
        // of it in radians, so 60 becomes 30 degrees to each side.
        const double h = headAngle * kItemPi / 360;
        s1 = GxPoint{static_cast<int32_t>(apex.x + headLength * std::cos(theta + h)), static_cast<int32_t>(apex.y + headLength * std::sin(theta + h))};
        s2 = GxPoint{static_cast<int32_t>(apex.x + headLength * std::cos(theta - h)), static_cast<int32_t>(apex.y + headLength * std::sin(theta - h))};
    }
    TwoPasses([&](int32_t ox, int32_t oy) {
        layer->DrawLine(target, a.x + ox, a.y + oy, b.x + ox, b.y + oy);
        if (head) {
            layer->DrawLine(target, s1.x + ox, s1.y + oy, apex.x + ox, apex.y + oy);
            layer->DrawLine(target, s2.x + ox, s2.y + oy, apex.x + ox, apex.y + oy);
        }
    });
}

// Polylines.

MapPolyline::MapPolyline(GridView* view, const double* pts, int32_t count) : MapObject(view)
{
    kind = kMapObjectPolyline;
    repeat = 1;
    SetPoints(pts, count);
}

MapPolyline::MapPolyline(MapObject* p, const double* pts, int32_t count) : MapObject(p)
{
    kind = kMapObjectPolyline;
    repeat = 1;
    SetPoints(pts, count);
}

int32_t MapPolyline::SetPoints(const double* pts, int32_t count)
{
    // Refused input leaves the old points in place. A count of 0 is valid even with a null pointer
    // and empties the line.
    if (count < 0 || (count > 0 && !pts))
        return 0;
    // Points lie flat as x, y pairs, so point i is at 2i and 2i + 1 and the vector's size stays
    // even.
    points.assign(pts, pts + static_cast<size_t>(count) * 2);
    Redraw();
    return 1;
}

int32_t MapPolyline::SetPoint(int32_t i, double x, double y)
{
    if (i < 0 || i >= GetCount())
        return 0;
    points[static_cast<size_t>(i) * 2] = x;
    points[static_cast<size_t>(i) * 2 + 1] = y;
    Redraw();
    return 1;
}

int32_t MapPolyline::GetPoint(int32_t i, double* x, double* y)
{
    if (i < 0 || i >= GetCount())
        return 0;
    PositionOut(points[static_cast<size_t>(i) * 2], points[static_cast<size_t>(i) * 2 + 1], x, y);
    return 1;
}

int32_t MapPolyline::InsertPoint(int32_t i, double x, double y)
{
    // Unlike in the other methods, i may equal the count, which appends the point.
    if (i < 0 || i > GetCount())
        return 0;
    points.insert(points.begin() + static_cast<ptrdiff_t>(i) * 2, {x, y});
    Redraw();
    return 1;
}

int32_t MapPolyline::RemovePoint(int32_t i)
{
    if (i < 0 || i >= GetCount())
        return 0;
    // Removes both numbers of the pair: for i = 2 the elements 4 and 5.
    points.erase(points.begin() + static_cast<ptrdiff_t>(i) * 2, points.begin() + static_cast<ptrdiff_t>(i) * 2 + 2);
    Redraw();
    return 1;
}

void MapPolyline::Draw(GxImage3* target, GridView* view)
{
    const int32_t n = GetCount();
    // One point has no leg, and for an empty line the loops below would have nothing to read.
    if (n < 2)
        return;
    std::vector<double> pixels(static_cast<size_t>(n) * 2);
    for (int32_t i = 0; i < n; ++i)
        view->GridToView(points[static_cast<size_t>(i) * 2], points[static_cast<size_t>(i) * 2 + 1], &pixels[static_cast<size_t>(i) * 2],
                         &pixels[static_cast<size_t>(i) * 2 + 1], 1);
    // Each leg is clipped on its own, so far-off points draw no runaway lines.
    TwoPasses([&](int32_t ox, int32_t oy) {
        // n points have n - 1 legs, and p reaches from one pair into the next, so the loop must
        // stop before the last point.
        for (int32_t i = 0; i + 1 < n; ++i) {
            GxPoint a{}, b{};
            const double* p = &pixels[static_cast<size_t>(i) * 2];
            if (view->ClipLineToView(p[0], p[1], p[2], p[3], &a, &b))
                layer->DrawLine(target, a.x + ox, a.y + oy, b.x + ox, b.y + oy);
        }
    });
}
