// Map items: a reference-counted tree of shapes under a map view's root item, ordered by depth,
// drawn once per visible repetition of a wrapping grid and hit-tested for selection.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "Velmora/graphics/GxLayer3Base.h"

class GridView;
class Font;

enum : int32_t {
    kMapObjectBase = 0,
    kMapObjectPoint = 1,
    kMapObjectText = 2,
    kMapObjectSegment = 3,
    kMapObjectEllipse = 4,
    kMapObjectCircle = 5,
    kMapObjectRectangle = 6,
    kMapObjectArrow = 7,
    kMapObjectPolyline = 8,
};

class MapObject {
public:
    // A root item (no parent, the toolkit's layer).
    MapObject();
    // Attached below the view's root item.
    explicit MapObject(GridView* view);
    explicit MapObject(MapObject* parent);
    virtual ~MapObject();
    MapObject(const MapObject&) = delete;
    MapObject& operator=(const MapObject&) = delete;

    virtual int32_t IsVisible() { return visible; }
    virtual void SetPickRadius(int32_t pixels);
    virtual int32_t GetPickRadius() { return pickRadius; }
    virtual void SetColor(uint32_t colour);
    virtual uint32_t GetColor() { return colour; }
    virtual void SetShadow(int32_t flag);
    virtual int32_t GetShadow() { return shadow; }
    virtual void SetShadowOffset(int32_t dx, int32_t dy);
    virtual void GetShadowOffset(int32_t* dx, int32_t* dy);
    virtual void PositionIn(double x, double y, double* ox, double* oy);
    virtual void PositionOut(double x, double y, double* ox, double* oy);
    virtual void OffsetIn(double x, double y, double* ox, double* oy);
    virtual void OffsetOut(double x, double y, double* ox, double* oy);
    // 1 on a hit, with the squared pixel distance.
    virtual int32_t HitTest(GridView* view, int32_t x, int32_t y, int64_t* distance2);
    // Whether the item lies in a rectangle of view pixels: none of this family does; items of
    // their own (the editor's, the charts') may answer.
    virtual int32_t HitTestRect(GridView*, const GxRect&) { return 0; }
    virtual void OnHighlight(int32_t) {}
    virtual void Draw(GxImage3*, GridView*) {}

    // Lifetime.
    void AddRef() { ++refCount; }
    void Release();
    void Delete();
    void DeleteTree();
    void DeleteChildren();
    int32_t IsDeleted() const { return deleted; }

    // Tree and order.
    void SetParent(MapObject* parent, int32_t afterEqual);
    void SetParentView(GridView* view, int32_t afterEqual);
    void SetZ(int32_t z, int32_t afterEqual);
    int32_t GetZ() const { return z; }
    void BringToFront(int32_t allAncestors);
    void SendToBack(int32_t allAncestors);
    MapObject* GetParent() const { return parent; }
    int32_t GetChildCount() const { return static_cast<int32_t>(children.size()); }
    MapObject* FirstChild() const;
    MapObject* LastChild() const;
    MapObject* NextSibling() const;
    MapObject* PrevSibling() const;
    GridView* GetMapWindow() const;
    void Redraw();
    // Sets a drawn property, redrawing only when it changes.
    template <class T>
    void SetAndRedraw(T& field, T value)
    {
        if (value != field) {
            field = value;
            Redraw();
        }
    }

    // State.
    void SetVisible(int32_t flag);
    void SetRepeat(int32_t flag) { repeat = flag; }
    int32_t GetRepeat() const { return repeat; }
    void SetSelectable(int32_t flag);
    int32_t IsSelectable() const { return selectable; }
    void SetHighlighted(int32_t flag);
    int32_t IsHighlighted() const { return highlighted; }
    void SetHighlightedTree(int32_t flag);

    void DrawTree(GxImage3* target, GridView* view, int32_t drawAll);
    MapObject* FindAt(int32_t x, int32_t y);
    MapObject* SelectAt(int32_t x, int32_t y, int32_t bringToFront);
    // The selectable items of the tree below and including this one (visible, not deleted) that
    // lie in the rectangle, in drawing order; their count.
    int32_t FindInRect(const GxRect& rect, std::vector<MapObject*>* found);
    // The same items highlighted, and with bringToFront each brought in front of its equals.
    int32_t SelectInRect(const GxRect& rect, int32_t bringToFront);

    int32_t kind = kMapObjectBase;
    GridView* ownerView = nullptr; // the root item's view

protected:
    void CollectInRect(GridView* view, const GxRect& rect, std::vector<MapObject*>& found);
    // Shadow pass then colour pass around a drawing of the item at a pixel offset.
    template <typename F>
    void TwoPasses(F&& draw)
    {
        if (!layer)
            return;
        layer->PushDrawState();
        if (shadow) {
            layer->SetColor(0);
            draw(shadowOffsetX, shadowOffsetY);
        }
        layer->SetColor(colour);
        draw(0, 0);
        layer->PopDrawState();
    }
    MapObject* HitTree(GridView* view, int32_t x, int32_t y, int64_t* best);
    void Detach();
    void Insert(MapObject* newParent, int32_t afterEqual);

    int32_t selectable = 0, highlighted = 0, visible = 1, repeat = 0;
    int32_t pickRadius = 8;
    uint32_t colour = 0xffffff;
    int32_t shadow = 1, shadowOffsetX = 1, shadowOffsetY = 1;
    GxLayer3Base* layer = nullptr;
    int32_t refCount = 0, deleted = 0;
    int32_t z = 0;
    std::vector<MapObject*> children; // descending z
    MapObject* parent = nullptr;
};

class MapPoint : public MapObject {
public:
    MapPoint(GridView* view, double x, double y);
    MapPoint(MapObject* parent, double x, double y);
    int32_t HitTest(GridView* view, int32_t x, int32_t y, int64_t* distance2) override;
    void Draw(GxImage3* target, GridView* view) override;
    virtual void SetPosition(double x, double y);
    virtual void GetPosition(double* x, double* y);

protected:
    double px = 0, py = 0;
};

class MapText : public MapPoint {
public:
    MapText(GridView* view, double x, double y, const char* text, Font* font);
    MapText(MapObject* parent, double x, double y, const char* text, Font* font);
    void Draw(GxImage3* target, GridView* view) override;
    void SetOffset(int32_t x, int32_t y);
    void SetAlignment(int32_t h, int32_t v);
    void SetFont(Font* f);
    Font* GetFont() const { return font; }
    void SetText(const char* text);
    const char* GetText() const { return text.c_str(); }

private:
    int32_t offsetX = 0, offsetY = 0;
    std::string text;
    Font* font = nullptr;
    int32_t hAlign = 0, vAlign = 1;
    int32_t measured = 0, textW = 0, textH = 0;
};

// Radius in kilometres of the view's grid.
class MapCircle : public MapPoint {
public:
    MapCircle(GridView* view, double x, double y, double radiusKm);
    MapCircle(MapObject* parent, double x, double y, double radiusKm);
    void Draw(GxImage3* target, GridView* view) override;
    void SetRadiusThrough(double x, double y);
    void SetRadius(double km);
    double GetRadius() const { return radius; }

private:
    double radius = 0;
};

class MapEllipse : public MapPoint {
public:
    MapEllipse(GridView* view, double x, double y, double rx, double ry);
    void SetRadii(double rx, double ry);
    void GetRadii(double* rx, double* ry) const;
    void SetRadiusThrough(double x, double y);
    void SetRadiiThroughCorner(double x, double y);
    void SetRadius(double r) { SetRadii(r, r); }

private:
    double radiusX = 0, radiusY = 0;
};

class MapSegment : public MapObject {
public:
    MapSegment(GridView* view, double x1, double y1, double x2, double y2);
    MapSegment(MapObject* parent, double x1, double y1, double x2, double y2);
    void Draw(GxImage3* target, GridView* view) override;
    void SetPositions(double x1, double y1, double x2, double y2);
    void GetPositions(double* x1, double* y1, double* x2, double* y2);
    void SetStart(double x, double y);
    void SetEnd(double x, double y);

protected:
    double ax = 0, ay = 0, bx = 0, by = 0;
};

class MapRectangle : public MapSegment {
public:
    MapRectangle(GridView* view, double x1, double y1, double x2, double y2);
    MapRectangle(MapObject* parent, double x1, double y1, double x2, double y2);
    void Draw(GxImage3* target, GridView* view) override;
};

class MapArrow : public MapSegment {
public:
    MapArrow(GridView* view, double x1, double y1, double x2, double y2);
    void Draw(GxImage3* target, GridView* view) override;
    void SetHeadAtEnd(int32_t flag);
    void SetHeadAngle(double degrees);
    void SetHeadLength(double pixels);

private:
    int32_t headAtEnd = 0;
    double headAngle = 60, headLength = 10;
};

// Points in grid coordinates, drawn as an open line through them.
class MapPolyline : public MapObject {
public:
    MapPolyline(GridView* view, const double* points, int32_t count);
    MapPolyline(MapObject* parent, const double* points, int32_t count);
    void Draw(GxImage3* target, GridView* view) override;
    int32_t SetPoints(const double* points, int32_t count);
    int32_t SetPoint(int32_t i, double x, double y);
    int32_t GetPoint(int32_t i, double* x, double* y);
    int32_t InsertPoint(int32_t i, double x, double y);
    int32_t AppendPoint(double x, double y) { return InsertPoint(GetCount(), x, y); }
    int32_t RemovePoint(int32_t i);
    int32_t GetCount() const { return static_cast<int32_t>(points.size() / 2); }

private:
    std::vector<double> points;
};
