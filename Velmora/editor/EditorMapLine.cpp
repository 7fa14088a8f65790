// Map lines: drawing and picking within a few pixels of the line.
#include "Velmora/editor/EditorMapLine.h"

#include <algorithm>
#include <cmath>

#include "Pravel/GridView.h"
#include "Velmora/graphics/GxLayer3Base.h"

// Draws a straight line between the object's own position and a second end, and tells whether a
// view pixel lies close to it. Both ends are kept in grid units, so Draw converts them to pixels
// each time and HitTest converts the pixel back to the grid.
EditorMapLine::EditorMapLine(GridView* view, double x, double y) : EditorMapObject(view, x, y), m_endX(x), m_endY(y) {}

void EditorMapLine::SetEndpoint(double x2, double y2)
{
    m_endX = x2;
    m_endY = y2;
    Redraw();
}

void EditorMapLine::Draw(GxImage3* target, GridView*)
{
    if (!layer || !map)
        return;
    int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    map->GridToViewRounded(px, py, &x1, &y1, 0);
    map->GridToViewRounded(m_endX, m_endY, &x2, &y2, 0);
    layer->PushDrawState();
    layer->SetPenWidth(1);
    if (shadow) {
        layer->SetColor(0);
        layer->DrawLine(target, x1 + 1, y1 + 1, x2 + 1, y2 + 1);
    }
    layer->SetColor(selected ? 0x00ffff : 0xffffff);
    layer->DrawLine(target, x1, y1, x2, y2);
    layer->PopDrawState();
}

bool EditorMapLine::HitTest(GridView*, int32_t x, int32_t y)
{
    double gx = 0, gy = 0, ox = 0, oy = 0;
    // The point three pixels further on turns the pick tolerance into grid units, one value per
    // axis, so it follows the zoom.
    if (!IsVisible() || !ViewPixelToGrid(x, y, &gx, &gy) || !ViewPixelToGrid(x + 3, y + 3, &ox, &oy))
        return false;
    const double tx = std::fabs(ox - gx), ty = std::fabs(oy - gy);
    const double x1 = px, y1 = py, x2 = m_endX, y2 = m_endY;
    // Steep lines are tested across x, the others across y.
    if (x1 == x2 || std::fabs((y2 - y1) / (x2 - x1)) >= 200)
        return std::min(x1, x2) - tx <= gx && gx <= std::max(x1, x2) + tx && std::min(y1, y2) <= gy && gy <= std::max(y1, y2);
    const double slope = (y2 - y1) / (x2 - x1);
    // For a line from (0, 0) to (10, 5) the slope is 0.5, and at gx 4 this gives 5 + 0.5 * (4 -
    // 10) = 2.
    const double lineY = y2 + slope * (gx - x2);
    return gy >= lineY - ty && gy <= lineY + ty && std::min(x1, x2) <= gx && gx <= std::max(x1, x2);
}
