// The outline of an air corridor on the editor map: the centre line with a square at each end,
// an arrow along one side showing the direction of flight and a plain line along the other, each
// side a half width in metres beside the centre line and reaching as far beyond both ends.
#pragma once
#include <cstdint>

#include "Pravel/MapObject.h"

class EditorDocument;

// The metres of one cell of the document's area along x and y on that map's grid (1 without a grid).
void OutlineCellSize(GridView* view, const EditorDocument& document, double* metresX, double* metresY);

class DragOutline : public MapSegment {
public:
    // metresPerCellX, metresPerCellY: the map grid's cell size, which turns the half width into
    // grid units.
    DragOutline(GridView* view, double x1, double y1, double x2, double y2, double metresPerCellX, double metresPerCellY);
    ~DragOutline() override;
    DragOutline(const DragOutline&) = delete;
    DragOutline& operator=(const DragOutline&) = delete;

    void SetEnds(double x1, double y1, double x2, double y2);
    void SetHalfWidth(int32_t metres);
    // 1: the arrow points from the first end to the second; any other value the other way.
    void SetDirection(int32_t direction);
    void SetColor(uint32_t colour) override;
    // The centre line and both sides shown or hidden together.
    void SetVisibleAll(int32_t visible);
    void Draw(GxImage3* target, GridView* view) override;

    MapSegment* SideArrow() const { return m_arrow; }
    MapSegment* SideLine() const { return m_side; }

private:
    MapArrow* m_arrow = nullptr;
    MapSegment* m_side = nullptr;
    int32_t m_halfWidth = 10;
    int32_t m_direction = 1;
    double m_cellX, m_cellY;
};
