/*
 * Keeps an air corridor's outline on the map as one segment, the centre line, that creates, moves
 * and deletes two more for its sides. SetEnds does all the geometry, turning the half width from
 * metres into grid units. The width and direction setters store their value and run it again on
 * the current ends. Colour and visibility are passed on to the sides, while Draw paints the end
 * squares.
 */
#include "Velmora/editor/DragOutline.h"

#include <algorithm>
#include <cmath>

#include "Pravel/GridView.h"
#include "Velmora/editor/EditorDocument.h"

namespace {

constexpr uint32_t kOutlineColour = 0xffffff;
constexpr int32_t kEndSquare = 6;

} // namespace

// A cell size that is not positive becomes 1, as SetEnds divides by it. The colour is set before
// SetEnds, which hands it to the sides it creates.
DragOutline::DragOutline(GridView* view, double x1, double y1, double x2, double y2, double metresPerCellX, double metresPerCellY)
    : MapSegment(view, x1, y1, x2, y2), m_cellX(metresPerCellX > 0 ? metresPerCellX : 1), m_cellY(metresPerCellY > 0 ? metresPerCellY : 1)
{
    colour = kOutlineColour;
    SetShadow(0);
    SetEnds(x1, y1, x2, y2);
}

DragOutline::~DragOutline()
{
    if (m_arrow)
        m_arrow->Delete();
    if (m_side)
        m_side->Delete();
}

void DragOutline::SetEnds(double x1, double y1, double x2, double y2)
{
    SetPositions(x1, y1, x2, y2);
    const double dx = x2 - x1, dy = y2 - y1;
    // The lower limit avoids dividing by zero when both ends coincide; all offsets are then 0.
    const double length = std::max(std::sqrt(dx * dx + dy * dy), 1e-6);
    const double w = m_halfWidth;
    // px and py lead across the line, ax and ay along it; these locals hide the member ax, ay. For
    // (0,0) to (10,0), half width 10 and cells of 5, py and ax are 2: the arrow runs (-2,-2) to
    // (12,-2), the other side (12,2) to (-2,2).
    const double px = w * dy / (length * m_cellX), py = w * dx / (length * m_cellY);
    const double ax = w * dx / (length * m_cellX), ay = w * dy / (length * m_cellY);
    double a[4] = {x1 + px - ax, y1 - py - ay, x2 + px + ax, y2 - py + ay};
    // Swaps the arrow's ends only, so it turns round but stays on the same side.
    if (m_direction != 1) {
        std::swap(a[0], a[2]);
        std::swap(a[1], a[3]);
    }
    const double s[4] = {x2 - px + ax, y2 + py + ay, x1 - px - ax, y1 + py - ay};
    GridView* view = GetMapWindow();
    if (!m_arrow) {
        m_arrow = new MapArrow(view, a[0], a[1], a[2], a[3]);
        m_arrow->SetHeadAtEnd(1);
        m_side = new MapSegment(view, s[0], s[1], s[2], s[3]);
        for (MapSegment* side : {static_cast<MapSegment*>(m_arrow), m_side}) {
            side->SetShadow(0);
            side->SetColor(colour);
        }
    } else {
        m_arrow->SetPositions(a[0], a[1], a[2], a[3]);
        m_side->SetPositions(s[0], s[1], s[2], s[3]);
    }
}

void DragOutline::SetHalfWidth(int32_t metres)
{
    m_halfWidth = metres;
    SetEnds(ax, ay, bx, by);
    Redraw();
}

void DragOutline::SetDirection(int32_t direction)
{
    m_direction = direction;
    SetEnds(ax, ay, bx, by);
    Redraw();
}

void DragOutline::SetColor(uint32_t c)
{
    MapSegment::SetColor(c);
    if (m_arrow)
        m_arrow->SetColor(c);
    if (m_side)
        m_side->SetColor(c);
}

void DragOutline::Draw(GxImage3* target, GridView* view)
{
    if (!layer)
        return;
    layer->PushDrawState();
    layer->SetPenWidth(1);
    layer->SetColor(colour);
    layer->SetBackColor(colour);
    const double ends[2][2] = {{ax, ay}, {bx, by}};
    for (const auto& end : ends) {
        // The 6 is added after conversion to view coordinates, so the squares keep their size at
        // every zoom.
        int32_t x = 0, y = 0;
        view->GridToViewRounded(end[0], end[1], &x, &y, 1);
        layer->FillRectangle(target, x - kEndSquare, y - kEndSquare, x + kEndSquare, y + kEndSquare);
    }
    layer->PopDrawState();
}

void DragOutline::SetVisibleAll(int32_t visible)
{
    SetVisible(visible);
    if (m_arrow)
        m_arrow->SetVisible(visible);
    if (m_side)
        m_side->SetVisible(visible);
}

// Columns are counted as grid lines, one more than the cells between them: 5000 metres over 101
// columns gives 50.
void OutlineCellSize(GridView* view, const EditorDocument& document, double* metresX, double* metresY)
{
    double maxX = 0, maxY = 0;
    document.GetGridBounds(&maxX, &maxY);
    const MapGrid* g = view ? view->Grid() : nullptr;
    *metresX = g && g->cols > 1 ? maxX / (g->cols - 1) : 1;
    *metresY = g && g->rows > 1 ? maxY / (g->rows - 1) : 1;
}
