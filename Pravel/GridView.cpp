// The map view's transform between grid cells and pixels, zoom limits and clamping, wrap-around,
// animated moves and the incremental re-render on scrolling.
#include "Pravel/GridView.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Pravel/MapObject.h"
#include "Pravel/Scheduler.h"
#include "Pravel/Toolkit.h"

namespace {

// 0.5 / 1.000005: keeps the centre pixel's grid position inside the grid at full zoom.
constexpr double kHalfExtent = 0.49999750001249993;
// Time between the steps of an animated move. MoveView takes the first step at once, so five steps
// need four ticks, about 120 ms.
constexpr uint32_t kMoveIntervalMs = 30;

// Maps v into the range from 0 up to, but not including, period. fmod keeps the sign of v, so -3
// with period 10 gives -3 and then 7. A tiny negative remainder can round up to period itself,
// which the last test turns into 0. A period of zero or less returns v unchanged.
double WrapPeriod(double v, double period)
{
    if (period <= 0)
        return v;
    double r = std::fmod(v, period);
    if (r < 0)
        r += period;
    if (r >= period)
        r = 0;
    return r;
}

// Halves away from zero; far-off or undefined positions are held at a billion pixels.
int32_t RoundViewPixel(double v)
{
    // The negated tests also catch NaN, which fails any comparison and so ends at -1e9. Converting
    // such a value to int32_t without this would be undefined.
    if (!(v > -1e9))
        v = -1e9;
    if (!(v < 1e9))
        v = 1e9;
    return static_cast<int32_t>(v < 0 ? v - 0.5 : v + 0.5);
}

} // namespace

// The live-view count and the sample buffers it frees (GridViewRender.cpp).
void RetainSharedSampleBuffers();
void ReleaseSharedSampleBuffers();

GridView::GridView() { Construct(nullptr, 0, nullptr, 0); }

GridView::GridView(BaseWindow* parentWindow, int32_t widgetId, int32_t px, int32_t py, int32_t pw, int32_t ph, const MapGrid* mapGrid,
                   int32_t keepOrder, const ColourBand* table, int32_t count)
    : BaseWidget(parentWindow, widgetId, px, py, pw, ph, 1)
{
    Construct(mapGrid, keepOrder, table, count);
}

// Shared by both constructors. The view and render sizes must be set before SetGrid, because the
// transform divides by them; SetGrid comes last since it also builds the shade grid and centres
// the view. The reference taken on rootItem and the count from RetainSharedSampleBuffers are both
// given back in the destructor.
void GridView::Construct(const MapGrid* mapGrid, int32_t keepOrder, const ColourBand* table, int32_t count)
{
    SetWidgetName("GridView");
    keepBandOrder = keepOrder;
    blockSize = pendingBlockSize = GetDefaultBlockSize();
    shadeLevels = wantedShadeLevels = GetDefaultShadeLevels();
    viewW = std::max(2, w);
    viewH = std::max(2, h);
    RecomputeRenderSize();
    rootItem = new MapObject();
    rootItem->ownerView = this;
    rootItem->AddRef();
    RetainSharedSampleBuffers();
    SetShading(shadeLevels, 8, 8, 8);
    SetColourBands(table, count);
    SetGrid(mapGrid);
}

GridView::~GridView()
{
    // Stopped first, so that no tick is left pending for a destroyed view.
    if (moveTimer)
        StopTimer(moveTimer);
    moveTimer = nullptr;
    FreeRenderSurface();
    if (rootItem) {
        rootItem->ownerView = nullptr;
        // Items still attached are detached, not deleted: their owners delete them.
        rootItem->Delete();
        rootItem->Release();
    }
    ReleaseSharedSampleBuffers();
}

// The period is one less than the column count, because the last column repeats the first: 361
// columns wrap at 360.
double GridView::WrapX(double v) const { return grid && grid->wrapX ? WrapPeriod(v, grid->cols - 1) : v; }
double GridView::WrapY(double v) const { return grid && grid->wrapY ? WrapPeriod(v, grid->rows - 1) : v; }

// Gives the number of grid cells the view spans at zoom z, where z is the kilometres along the
// longer view side. For a view of 800 by 400 and z = 100 that is 100 km by 50 km; a grid with 200
// columns over 400 km then shows 200 * 100 / 400 = 50 columns.
void GridView::ComputeExtents(double z, double* ex, double* ey) const
{
    if (!grid) {
        *ex = *ey = 1.0;
        return;
    }
    double kmX, kmY;
    if (viewW > viewH) {
        kmX = z;
        kmY = z * viewH / viewW;
    } else {
        kmX = z * viewW / viewH;
        kmY = z;
    }
    *ex = grid->cols * kmX / grid->extentX;
    *ey = grid->rows * kmY / grid->extentY;
}

void GridView::RecomputeTransform()
{
    // Without a grid the scales are 1 and the offsets 0, so PixelToGrid returns its input and
    // nothing divides by zero.
    if (!grid) {
        extentX = extentY = 1.0;
        alignedCentreX = centreX;
        alignedCentreY = centreY;
        cellsPerPixelX = cellsPerPixelY = cellsPerRenderPixelX = cellsPerRenderPixelY = 1.0;
        viewOffsetX = viewOffsetY = renderOffsetX = renderOffsetY = 0;
        cellsPerMetreX = cellsPerMetreY = pixelsPerCellX = pixelsPerCellY = 1.0;
        return;
    }
    ComputeExtents(zoom, &extentX, &extentY);
    cellsPerRenderPixelX = extentX / renderW;
    cellsPerRenderPixelY = extentY / renderH;
    cellsPerPixelX = extentX / viewW;
    cellsPerPixelY = extentY / viewH;
    // The centre snaps to whole render blocks so block rendering stays stable while scrolling.
    const double bx = blockSize * cellsPerRenderPixelX, by = blockSize * cellsPerRenderPixelY;
    // Moves the centre up to the next block boundary: with blocks of 4 cells, 10 becomes 10 - 2 +
    // 4 = 12. A centre already on a boundary moves a whole block, from 8 to 12. fmod is negative
    // for a negative centre, hence the correction.
    double g = std::fmod(centreX, bx);
    if (g < 0)
        g += bx;
    alignedCentreX = centreX - g + bx;
    g = std::fmod(centreY, by);
    if (g < 0)
        g += by;
    alignedCentreY = centreY - g + by;
    renderOffsetX = alignedCentreX - extentX * kHalfExtent;
    renderOffsetY = alignedCentreY - extentY * kHalfExtent;
    // The same values as the render offsets: the view and the rendering start at the same grid
    // position and differ just in cells per pixel.
    viewOffsetX = alignedCentreX - extentX * kHalfExtent;
    viewOffsetY = alignedCentreY - extentY * kHalfExtent;
    cellsPerMetreX = (grid->cols - 1) / (grid->extentX * 1000.0);
    cellsPerMetreY = (grid->rows - 1) / (grid->extentY * 1000.0);
    pixelsPerCellX = 1.0 / cellsPerPixelX;
    pixelsPerCellY = 1.0 / cellsPerPixelY;
}

// Brings a requested view within the limits, in place. The order matters: a fixed centre replaces
// the request, the zoom is limited and then shrunk to fit the grid, and the centre is bounded last
// because its range depends on the final extent.
void GridView::ClampView(double* x, double* y, double* z) const
{
    if (!grid) {
        *x = *y = 0;
        *z = minZoom;
        return;
    }
    if (fixedCentre) {
        *x = fixedX;
        *y = fixedY;
    }
    *z = std::clamp(*z, minZoom, std::max(minZoom, maxZoom));
    double ex = 0, ey = 0;
    ComputeExtents(*z, &ex, &ey);
    if (!(grid->wrapX && grid->wrapY)) {
        double c = 1;
        // A margin is the fraction of the view that may lie beyond a grid edge. At 0.5 on each
        // side nothing has to be covered, so the fit is skipped, which also avoids dividing by
        // zero.
        if (!grid->wrapX && 1 - 2 * marginX > 1e-7) {
            // With 101 columns, no margin and a view of 200 cells, e is 100 / 200 = 0.5 and the
            // zoom is halved. The axis with the smaller factor decides for both.
            const double e = (grid->cols - 1) / ((1 - 2 * marginX) * ex);
            if (e < 1)
                c = e;
        }
        if (!grid->wrapY && 1 - 2 * marginY > 1e-7) {
            const double e = (grid->rows - 1) / ((1 - 2 * marginY) * ey);
            if (e < c)
                c = e;
        }
        // This runs after the zoom limits, so covering the view with map takes precedence over
        // minZoom.
        if (c < 1) {
            *z *= c;
            ComputeExtents(*z, &ex, &ey);
        }
    }
    if (grid->wrapX) {
        *x = WrapPeriod(*x, grid->cols - 1);
    } else {
        // With 101 columns, a view of 40 cells and no margin, d is 20 and the centre stays within
        // 20 to 80; a margin of 0.25 widens that to 10 to 90.
        const double d = (0.5 - marginX) * ex;
        *x = std::max(std::min(*x, (grid->cols - 1) - d), d);
    }
    if (grid->wrapY) {
        *y = WrapPeriod(*y, grid->rows - 1);
    } else {
        const double d = (0.5 - marginY) * ey;
        *y = std::max(std::min(*y, (grid->rows - 1) - d), d);
    }
}

// Moves the view at once for one step, or starts an animation for more. The target is stored
// clamped; each animated step covers the fraction moveFactor of what is left, and the final step
// lands exactly on the target. An existing rendering is scrolled when the zoom is unchanged and
// rendered anew otherwise.
void GridView::MoveView(double x, double y, double z, int32_t steps, int32_t redrawNow)
{
    if (!grid || !std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z))
        return;
    if (steps < 1)
        steps = 1;
    ClampView(&x, &y, &z);
    targetX = x;
    targetY = y;
    requestedZoom = z;
    // Treats rounding noise as no zoom change; otherwise the cheap scrolling path would be lost to
    // a full render.
    if (std::fabs(z - zoom) < 1e-10)
        z = zoom;
    // While a move is running, just the target and the step count are updated, and the next tick
    // heads for the new target. This holds for one-step calls too.
    if (animStepsLeft > 0) {
        animStepsLeft = std::max(animStepsLeft, steps);
        return;
    }
    const bool zoomChanges = z != zoom;
    const double oldAlignedX = alignedCentreX, oldAlignedY = alignedCentreY;
    bool applyBlock = false;
    if (steps == 1) {
        if (moveTimer)
            StopTimer(moveTimer);
        moveTimer = nullptr;
        centreX = x;
        centreY = y;
        zoom = z;
        animStepsLeft = 0;
        applyBlock = blockSize != pendingBlockSize;
    } else {
        if (!moveTimer)
            moveTimer = StartTimer(kGridMoveTimer, kMoveIntervalMs);
        // Larger blocks make the renders of an animated zoom cheaper. pendingBlockSize keeps the
        // wanted size for the final step.
        if (zoomChanges && animBlockIncrease > 0)
            blockSize = std::clamp(pendingBlockSize + animBlockIncrease, 1, 16);
        animStepsLeft = steps - 1;
        double ddx = x - centreX, ddy = y - centreY;
        if (grid->wrapX) {
            const double p = grid->cols - 1;
            // Takes the shorter way round: with period 360, from 350 to 10 the difference -340
            // becomes -160, wraps to 200 and ends as +20. An exact half turn goes in the positive
            // direction.
            ddx = WrapPeriod(ddx + p / 2, p) - p / 2;
            if (ddx <= -p / 2)
                ddx += p;
        }
        if (grid->wrapY) {
            const double p = grid->rows - 1;
            ddy = WrapPeriod(ddy + p / 2, p) - p / 2;
            if (ddy <= -p / 2)
                ddy += p;
        }
        double nx = centreX + moveFactor * ddx, ny = centreY + moveFactor * ddy, nz = zoom + moveFactor * (z - zoom);
        // Intermediate positions are clamped as well, which also wraps a centre that has just
        // crossed the seam.
        ClampView(&nx, &ny, &nz);
        centreX = nx;
        centreY = ny;
        zoom = nz;
    }
    RecomputeTransform();
    OnViewChanged();
    // With no rendering there is nothing to scroll; DrawBody makes one from the new transform when
    // it next paints.
    if (!renderPixels || !layer)
        return;
    if (zoomChanges) {
        ditherOffsetX = ditherOffsetY = 0;
        RenderRect(0, 0, renderW, renderH);
    } else {
        // The aligned centres are used, not the raw ones, because the pixels were rendered from
        // them. Both are multiples of the same block, so rounding just removes floating-point
        // error.
        const int32_t dx = RoundViewPixel((oldAlignedX - alignedCentreX) / cellsPerRenderPixelX);
        const int32_t dy = RoundViewPixel((oldAlignedY - alignedCentreY) / cellsPerRenderPixelY);
        if (dx || dy)
            ScrollRendering(dx, dy);
    }
    if (redrawNow)
        Redraw();
    // Comes last, when the timer is stopped and no steps remain; earlier, SetBlockSize would
    // merely store the size again.
    if (applyBlock)
        SetBlockSize(pendingBlockSize);
}

// Shifts the rendering by dx to the right and dy down, then renders just the uncovered strips.
void GridView::ScrollRendering(int32_t dx, int32_t dy)
{
    // The dither pattern stays fixed to the map.
    ditherOffsetX = ((ditherOffsetX - dx) % 16 + 16) % 16;
    // The second modulo keeps the offset within 0 to 15: an offset of 3 and a shift of 5 give -2,
    // then 14.
    ditherOffsetY = ((ditherOffsetY - dy) % 16 + 16) % 16;
    if (std::abs(dx) >= renderW || std::abs(dy) >= renderH) {
        RenderRect(0, 0, renderW, renderH);
        return;
    }
    const int32_t rows = renderH - std::abs(dy), cols = renderW - std::abs(dx);
    const int32_t srcY = dy > 0 ? 0 : -dy, dstY = dy > 0 ? dy : 0;
    const int32_t srcX = dx > 0 ? 0 : -dx, dstX = dx > 0 ? dx : 0;
    const size_t pitch = static_cast<size_t>(renderPitch);
    // Moving down copies from the last row up, since the other order would overwrite source rows
    // before they are read. Overlap within a row is left to memmove.
    if (dy > 0) {
        for (int32_t r = rows - 1; r >= 0; --r)
            std::memmove(renderPixels + (dstY + r) * pitch + dstX, renderPixels + (srcY + r) * pitch + srcX, static_cast<size_t>(cols));
    } else {
        for (int32_t r = 0; r < rows; ++r)
            std::memmove(renderPixels + (dstY + r) * pitch + dstX, renderPixels + (srcY + r) * pitch + srcX, static_cast<size_t>(cols));
    }
    // The horizontal strip takes the full width and the vertical one the remaining rows, so the
    // corner is rendered once. At 100 by 80 with dx = 10 and dy = 5, that is 100 by 5 at the top
    // and 10 by 75 below it.
    int32_t top = 0, bottom = renderH;
    if (dy > 0) {
        RenderRect(0, 0, renderW, dy);
        top = dy;
    } else if (dy < 0) {
        RenderRect(0, renderH + dy, renderW, -dy);
        bottom = renderH + dy;
    }
    if (dx > 0)
        RenderRect(0, top, dx, bottom - top);
    else if (dx < 0)
        RenderRect(renderW + dx, top, -dx, bottom - top);
}

void GridView::WMTimer(TimerEvent* event, uintptr_t userData)
{
    if (userData != kGridMoveTimer || event != moveTimer) {
        BaseWidget::WMTimer(event, userData);
        return;
    }
    // The count is cleared before the call, because MoveView takes a positive count as a move in
    // progress and would return without moving.
    const int32_t steps = animStepsLeft;
    animStepsLeft = 0;
    MoveView(targetX, targetY, requestedZoom, steps, 1);
}

void GridView::SetGrid(const MapGrid* mapGrid)
{
    MarkStale();
    // Such grids would give zero periods or divisions by zero later, so they are treated as no
    // grid. Written as a negated comparison, the extent tests reject NaN too.
    if (mapGrid && (mapGrid->cols < 2 || mapGrid->rows < 2 || !mapGrid->samples || !(mapGrid->extentX > 0) || !(mapGrid->extentY > 0)))
        mapGrid = nullptr;
    if (mapGrid) {
        // The view keeps its own copy of the structure, so the caller's MapGrid object need not
        // outlive this call.
        gridCopy = *mapGrid;
        grid = &gridCopy;
    } else {
        grid = nullptr;
    }
    RecomputeTransform();
    FreeShadeGrid();
    if (grid) {
        minZoom = 1.0;
        // A grid of 300 by 200 km allows a zoom of up to 360 km; ClampView may still reduce that
        // on axes that don't wrap.
        maxZoom = 1.2 * std::max(grid->extentX, grid->extentY);
    } else {
        minZoom = maxZoom = 1.0;
    }
    ClearOverlay();
    BuildShadeGrid();
    CenterOnGrid(0);
}

void GridView::CenterOnGrid(int32_t steps)
{
    if (!grid)
        return;
    // A running move is dropped first, otherwise MoveView would merely note the new target and
    // SetGrid could not centre at once.
    if (moveTimer)
        StopTimer(moveTimer);
    moveTimer = nullptr;
    animStepsLeft = 0;
    MoveView((grid->cols - 1) / 2.0, (grid->rows - 1) / 2.0, std::min(grid->extentX, grid->extentY), steps, 1);
}

// The fractions are of the view's size and count from the target, not from the current centre, so
// quick repeated pans add up. With 40 cells in view, two pans of 0.25 move the target by 20 cells
// even if the first is still running.
void GridView::CenterOnViewPoint(double fx, double fy, int32_t steps)
{
    MoveView(targetX + fx * extentX, targetY + fy * extentY, requestedZoom, steps, 1);
}

void GridView::PanXMinus() { CenterOnViewPoint(-panFraction, 0, defaultMoveSteps); }
void GridView::PanXPlus() { CenterOnViewPoint(panFraction, 0, defaultMoveSteps); }
void GridView::PanYMinus() { CenterOnViewPoint(0, -panFraction, defaultMoveSteps); }
void GridView::PanYPlus() { CenterOnViewPoint(0, panFraction, defaultMoveSteps); }
// The zoom is a distance in kilometres, so a factor above 1 shows more of the map. It multiplies
// the requested zoom, so repeated calls add up during an animation.
void GridView::ZoomByFactor() { MoveView(targetX, targetY, requestedZoom * zoomFactor, defaultMoveSteps, 1); }
void GridView::ZoomByInverseFactor()
{
    if (zoomFactor != 0)
        MoveView(targetX, targetY, requestedZoom / zoomFactor, defaultMoveSteps, 1);
}

// A null point means the mouse cursor, converted to the view's own coordinates. Points outside the
// view are ignored.
void GridView::CenterOnPoint(const GxPoint* point)
{
    GxPoint p{};
    if (point) {
        p = *point;
    } else {
        GetCursorClientPos(&p);
        p.x -= GetX();
        p.y -= GetY();
    }
    if (p.x < 0 || p.y < 0 || p.x >= w || p.y >= h)
        return;
    double gx = 0, gy = 0;
    PixelToGrid(p.x, p.y, &gx, &gy);
    MoveView(gx, gy, requestedZoom, defaultMoveSteps, 1);
}

void GridView::WMLButtonDown(int32_t px, int32_t py)
{
    const GxPoint p{px, py};
    CenterOnPoint(&p);
}

// SetGrid sets its own limits, so this has to follow it. The one-step move applies the new limits
// to the current target, or on the next tick if a move is running.
void GridView::SetZoomLimits(double minimum, double maximum)
{
    minZoom = minimum;
    maxZoom = maximum;
    MoveView(targetX, targetY, requestedZoom, 1, 1);
}

// A fraction of 0.1 lets a tenth of the view lie beyond each edge of a grid that doesn't wrap.
void GridView::SetMargins(double fraction)
{
    marginX = marginY = fraction;
    MoveView(targetX, targetY, requestedZoom, 1, 1);
}

void GridView::SetFixedCentre(double fx, double fy)
{
    fixedX = fx;
    fixedY = fy;
    // From here on ClampView overrides the centre of any request, so pans have no effect and the
    // zoom alone can change.
    fixedCentre = 1;
    MoveView(fx, fy, requestedZoom, 1, 1);
}

void GridView::SetBlockSize(int32_t n)
{
    n = std::clamp(n, 1, 16);
    pendingBlockSize = n;
    // During an animation blockSize may be raised for speed, so the new size just waits in
    // pendingBlockSize until the move ends.
    if ((animStepsLeft > 0 && moveTimer) || n == blockSize)
        return;
    MarkStale();
    blockSize = n;
    RecomputeTransform();
}

void GridView::SetViewDirect(double x, double y, double z)
{
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z))
        return;
    ClampView(&x, &y, &z);
    targetX = x;
    targetY = y;
    requestedZoom = z;
    // Compared after clamping, so a request that the limits turn into the current view doesn't
    // discard the rendering.
    if (x == centreX && y == centreY && z == zoom)
        return;
    centreX = x;
    centreY = y;
    zoom = z;
    MarkStale();
    RecomputeTransform();
    OnViewChanged();
}

void GridView::GetViewTransform(double* cppX, double* cppY, double* offX, double* offY) const
{
    if (cppX)
        *cppX = cellsPerPixelX;
    if (cppY)
        *cppY = cellsPerPixelY;
    if (offX)
        *offX = viewOffsetX;
    if (offY)
        *offY = viewOffsetY;
}

// Takes a snapshot of the transform and starts the chain at this point. GridToView works from the
// snapshot, so call this again after the view changes and before converting points.
void GridView::SetReferencePoint(double gx, double gy)
{
    refX = chainX = gx;
    refY = chainY = gy;
    refCppX = cellsPerPixelX;
    refCppY = cellsPerPixelY;
    refOffX = viewOffsetX;
    refOffY = viewOffsetY;
}

void GridView::GridToView(double gx, double gy, double* px, double* py, int32_t remember)
{
    if (grid && grid->wrapX) {
        // Picks the copy of the point nearest to the chain point: with period 360, a chain at 350
        // and gx = 10, the sum -160 wraps to 200 and the result is 350 + 200 - 180 = 370. A line
        // across the seam thus stays short instead of spanning the map.
        const double p = grid->cols - 1;
        gx = chainX + WrapPeriod(gx - chainX + p / 2, p) - p / 2;
    }
    if (grid && grid->wrapY) {
        const double p = grid->rows - 1;
        gy = chainY + WrapPeriod(gy - chainY + p / 2, p) - p / 2;
    }
    // Remembered points become the next chain point, so a path is followed from vertex to vertex
    // even when it runs beyond half a period.
    if (remember) {
        chainX = gx;
        chainY = gy;
    }
    *px = (gx - refOffX) / refCppX;
    *py = (gy - refOffY) / refCppY;
}

void GridView::GridToViewRounded(double gx, double gy, int32_t* px, int32_t* py, int32_t remember)
{
    double x = 0, y = 0;
    GridToView(gx, gy, &x, &y, remember);
    *px = RoundViewPixel(x);
    *py = RoundViewPixel(y);
}

// Uses the current transform, not the snapshot of SetReferencePoint. On an axis that doesn't wrap,
// the result can lie outside the grid.
void GridView::PixelToGrid(double px, double py, double* gx, double* gy) const
{
    *gx = WrapX(px * cellsPerPixelX + viewOffsetX);
    *gy = WrapY(py * cellsPerPixelY + viewOffsetY);
}

// Returns 0 when the line misses the rectangle, leaving a and b unset, and also when both ends
// round to the same pixel. The rectangle reaches about 15 pixels beyond the view, so the cut ends
// fall out of sight.
int32_t GridView::ClipLineToView(double x1, double y1, double x2, double y2, GxPoint* a, GxPoint* b) const
{
    const double left = -15, top = -15, right = viewW + 14, bottom = viewH + 14;
    // Liang-Barsky against the widened client rectangle.
    double t0 = 0, t1 = 1;
    const double dx = x2 - x1, dy = y2 - y1;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {x1 - left, right - x1, y1 - top, bottom - y1};
    // A negative p means the line enters across that side and raises t0, a positive one that it
    // leaves and lowers t1. From x = -100 to 100, the left side gives -85 / -200 = 0.425, so the
    // line starts at -15. A zero p is a parallel line, rejected if it lies outside.
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0) {
            if (q[i] < 0)
                return 0;
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
        if (t0 > t1)
            return 0;
    }
    *a = GxPoint{RoundViewPixel(x1 + t0 * dx), RoundViewPixel(y1 + t0 * dy)};
    *b = GxPoint{RoundViewPixel(x1 + t1 * dx), RoundViewPixel(y1 + t1 * dy)};
    return a->x != b->x || a->y != b->y;
}

void GridView::Redraw()
{
    if (redrawSelfOnly) {
        InvalidateTree();
        InvalidateRootWindows();
    } else {
        InvalidateWin(parent ? parent : this);
    }
}

void GridView::Rerender()
{
    MarkStale();
    Redraw();
}

void GridView::RecomputeRenderSize()
{
    // Modes 2 and 3 keep the size their setters stored. The minimum of 2 below keeps the
    // transform's divisors above zero, even with a large divisor in mode 1.
    switch (renderMode) {
    case 1:
        renderW = viewW / std::max(1, renderDivisor);
        renderH = viewH / std::max(1, renderDivisor);
        break;
    case 2:
    case 3:
        break;
    default:
        renderW = viewW;
        renderH = viewH;
    }
    renderW = std::max(2, renderW);
    renderH = std::max(2, renderH);
}

void GridView::FreeRenderSurface()
{
    MarkStale();
    if (renderSurface && layer)
        layer->FreeImage(renderSurface);
    renderSurface = nullptr;
}

void GridView::CreateRenderSurface()
{
    FreeRenderSurface();
    if (!layer)
        return;
    // Rows are padded to a multiple of four bytes, so a width of 101 gives a pitch of 104. The
    // image is created at the padded width and then narrowed to renderW, which keeps the padding
    // out of drawing.
    renderPitch = (renderW + 3) & ~3;
    renderSurface = layer->CreateImage(renderPitch, renderH, 8, kGxImageMemory, nullptr);
    if (renderSurface && (!renderSurface->pixels || !renderSurface->palette)) {
        layer->FreeImage(renderSurface);
        renderSurface = nullptr;
    }
    if (renderSurface) {
        renderSurface->width = renderW;
        if (renderMode == 3)
            OnSurfaceCreated();
    }
}

static void ChangeGridRenderMode(GridView& v, int32_t& mode, int32_t& divisor, int32_t& rw, int32_t& rh, int32_t newMode, int32_t newDivisor,
                             int32_t newW, int32_t newH, bool& changed)
{
    (void)v;
    // Compared before the fields are overwritten below. The size counts just for modes 2 and 3, as
    // the others derive theirs from the view.
    changed = mode != newMode || divisor != newDivisor || (newMode >= 2 && (rw != newW || rh != newH));
    mode = newMode;
    divisor = newDivisor;
    if (newMode >= 2) {
        rw = newW;
        rh = newH;
    }
}

void GridView::SetRenderModeFull()
{
    bool changed = false;
    ChangeGridRenderMode(*this, renderMode, renderDivisor, renderW, renderH, 0, 1, 0, 0, changed);
    if (changed)
        MarkStale();
}

void GridView::SetRenderModeDivided(int32_t divisor)
{
    bool changed = false;
    ChangeGridRenderMode(*this, renderMode, renderDivisor, renderW, renderH, 1, std::max(1, divisor), 0, 0, changed);
    if (changed) {
        MarkStale();
        RenderAll();
    }
}

void GridView::SetRenderModeFixed(int32_t width, int32_t height)
{
    bool changed = false;
    ChangeGridRenderMode(*this, renderMode, renderDivisor, renderW, renderH, 2, 1, std::max(2, width), std::max(2, height), changed);
    if (changed)
        MarkStale();
}

void GridView::SetRenderModeSquare(int32_t n)
{
    bool changed = false;
    n = std::max(2, n);
    ChangeGridRenderMode(*this, renderMode, renderDivisor, renderW, renderH, 3, 1, n, n, changed);
    if (changed)
        MarkStale();
}

void GridView::SetMapVisible(int32_t flag)
{
    if (mapVisible != flag) {
        mapVisible = flag;
        Redraw();
    }
}

void GridView::MoveWindow(int32_t nx, int32_t ny, int32_t nw, int32_t nh)
{
    BaseWidget::MoveWindow(nx, ny, nw, nh);
    if (nw != -1)
        viewW = std::max(2, nw);
    if (nh != -1)
        viewH = std::max(2, nh);
    RecomputeRenderSize();
    // A new shape changes the extents, so the current view is clamped again before the transform
    // is computed. The stored target is left alone, since MoveView clamps it when it is next used.
    ClampView(&centreX, &centreY, &zoom);
    RecomputeTransform();
    FreeRenderSurface();
    CreateRenderSurface();
}

void GridView::loadMemObjects()
{
    BaseWidget::loadMemObjects();
    // Rebuilding here clears blankPending, so the first paint shows the map rather than the blank
    // fill.
    if (rebuildOnLoad) {
        BuildShadeGrid();
        RenderAll();
        blankPending = 0;
    }
}

void GridView::unloadMemObjects()
{
    // A hidden view must not keep ticking. The move stops where it is, but its target stays and
    // later pans count from it.
    if (moveTimer)
        StopTimer(moveTimer);
    moveTimer = nullptr;
    animStepsLeft = 0;
    if (freeOnUnload) {
        FreeShadeGrid();
        MarkStale();
        blankPending = 1;
    }
    BaseWidget::unloadMemObjects();
}

void GridView::DrawRendering(GxImage3* target)
{
    if (!mapVisible || !target || !renderSurface || !renderPixels)
        return;
    // Mode 0 draws the bitmap and then the underlay and items, mode 3 the bitmap alone, and modes
    // 1 and 2 the underlay and items without this copy.
    if (renderMode == 0 || renderMode == 3)
        layer->DrawImageTo(renderSurface, 0, 0, target, 0, 0, false);
    if (renderMode != 3) {
        DrawUnderlay(target);
        DrawObjectsWrapped(target);
    }
}

void GridView::DrawBody(GxImage3* target)
{
    if (!target)
        return;
    // After an unload that freed the data, the first paint just fills the area and asks for
    // another; the slow rebuild happens in that second paint. The flag is cleared before Redraw so
    // that the next paint gets past this branch.
    if (blankPending) {
        if (layer) {
            layer->PushDrawState();
            layer->SetColor(0);
            layer->FillRectangle(target, 0, 0, target->width - 1, target->height - 1);
            layer->PopDrawState();
        }
        blankPending = 0;
        Redraw();
        return;
    }
    // With a single shade level no shade grid is needed, so an empty one is no reason to build.
    if (grid && shadeLevels > 1 && shadeGrid.empty())
        BuildShadeGrid();
    if (!renderPixels)
        RenderAll();
    DrawRendering(target);
}

void GridView::RenderToImage(GxImage3* image, int32_t withItems)
{
    // Items can't be drawn into an 8-bit image; such a request leaves the image untouched.
    if (!image || (image->bitsPerPixel == 8 && withItems))
        return;
    BuildShadeGrid();
    RenderAll();
    // The rendering is fresh now, so the next paint need not blank the view.
    blankPending = 0;
    if (withItems) {
        DrawRendering(image);
    } else if (renderSurface && layer) {
        // The rendering holds palette indices, so an 8-bit target needs the same palette for its
        // colours to match.
        if (image->bitsPerPixel == 8)
            layer->SetPalette(image, palette, 256);
        layer->DrawImage(renderSurface, 0, 0, renderW, renderH, image, 0, 0, false, 1.0f);
    }
}

void GridView::DrawObjectsWrapped(GxImage3* target)
{
    if (!grid || !rootItem)
        return;
    const bool wx = grid->wrapX, wy = grid->wrapY;
    const double P = wx ? grid->cols - 1 : grid->cols, Q = wy ? grid->rows - 1 : grid->rows;
    int32_t i0 = 0, i1 = 0, j0 = 0, j1 = 0;
    if (wx) {
        // Covers the visible repeats plus one on either side, for items that reach across a seam.
        // With period 360, an offset of 350 and 40 cells in view, i runs from -1 to 2.
        i0 = static_cast<int32_t>(std::floor(viewOffsetX / P)) - 1;
        i1 = static_cast<int32_t>(std::floor((viewW * cellsPerPixelX + viewOffsetX) / P)) + 1;
    }
    if (wy) {
        j0 = static_cast<int32_t>(std::floor(viewOffsetY / Q)) - 1;
        j1 = static_cast<int32_t>(std::floor((viewH * cellsPerPixelY + viewOffsetY) / Q)) + 1;
    }
    for (int32_t j = j0; j <= j1; ++j)
        for (int32_t i = i0; i <= i1; ++i) {
            // The middle of repeat i makes GridToView choose the copies inside it: for i = 1 the
            // reference is 540 and a point at 10 becomes 370. The last argument of DrawTree is
            // true for repeat 0, 0 alone.
            SetReferencePoint((i + 0.5) * P, (j + 0.5) * Q);
            rootItem->DrawTree(target, this, i == 0 && j == 0);
        }
}
