// The under-ice camera's picture and the high-frequency sonar window.
#include "stations/Glimmark/IceCamera.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "simshared/EngineServices.h"
#include "stations/frame/DisplayWindow.h"

namespace {

// Samples the ice thickness on a grid round a centre point, gives each sample a cell colour and
// turns their mean into a lamp level. PaintIcePicture does the arithmetic without touching the
// layer; Repaint calls it and draws the cells into an off-screen picture, which DrawWindow only
// copies. A new centre or terrain therefore shows only after another Repaint. loadMemObjects must
// have created the picture before anything can be drawn. The sonar window keeps no picture and
// hands its drawing to the renderer.
constexpr int32_t kCells = 40, kMargin = 10;
constexpr double kSpan = 400.0;

} // namespace

uint32_t IceColour(double thickness)
{
    // A NaN would pass through std::min unchanged, and casting it to an integer is undefined, so
    // it is turned to 0 first.
    if (!std::isfinite(thickness) || thickness < 0)
        thickness = 0;
    // The cap keeps the cast within int64 range. At 3 m blue is 382.5, cut to 382 (0x17E), and the
    // mask leaves 0x7E.
    const auto part = [](double v) { return static_cast<uint32_t>(static_cast<int64_t>(std::min(v, 1e9))) & 0xFFu; };
    return (part(thickness * 0.5 * 40) << 8) | part(thickness * 0.5 * 255);
}

IcePicture PaintIcePicture(SolutionManagerInterface* terrain, double centreX, double centreY, int32_t width, int32_t height)
{
    IcePicture p;
    const int32_t innerW = width - 2 * kMargin, innerH = height - 2 * kMargin;
    if ((centreX == 0 && centreY == 0) || innerW <= 0 || innerH <= 0)
        return p;
    p.painted = true;
    // Whole pixels only: a height of 277 leaves 257 inside the margins, so rows are 6 high and 17
    // pixels stay over.
    p.cellWidth = innerW / kCells;
    p.cellHeight = innerH / kCells;
    double sum = 0;
    p.colours.reserve(kCells * kCells);
    for (int32_t row = 0; row < kCells; ++row)
        for (int32_t col = 0; col < kCells; ++col) {
            const double px = col * p.cellWidth + p.cellWidth / 2.0, py = row * p.cellHeight + p.cellHeight / 2.0;
            // The scale uses the full inner width, not the painted part. At width 338, column 22
            // has its centre at pixel 157.5, 1.9 m west of the middle, and column 23 lies 6.9 m
            // east.
            const double x = px * kSpan / innerW - kSpan / 2 + centreX;
            const double y = py * kSpan / innerH - kSpan / 2 + centreY;
            double elevation = 0, ice = 0;
            if (terrain)
                terrain->GetTerrainAt(x, y, 1, &elevation, &ice, nullptr, nullptr);
            // One NaN sample would spoil the whole sum and with it the lamp level.
            if (!std::isfinite(ice))
                ice = 0;
            sum += ice;
            p.colours.push_back(IceColour(ice));
        }
    // A hair over the sum's rounding, so a field of 0.2 m lights its one lamp.
    p.level = std::clamp(static_cast<int32_t>(sum / (kCells * kCells) * 10 * 0.5 + 1e-9), 0, 10);
    return p;
}

IceCameraWindow::IceCameraWindow(DLLBaseWindow* parent, int32_t x, int32_t y, int32_t width, int32_t height, GxLayer3Base* layer)
    : DLLBaseWindow(parent, "glimmark", x, y, width, height, layer, 0)
{
}

IceCameraWindow::~IceCameraWindow()
{
    if (picture && layer)
        layer->FreeImage(picture);
}

void IceCameraWindow::loadMemObjects()
{
    if (!picture && layer && width > 0 && height > 0)
        picture = layer->CreateImage(width, height, 16, 1, nullptr);
    Repaint();
}

void IceCameraWindow::unloadMemObjects()
{
    if (picture && layer)
        layer->FreeImage(picture);
    // Nulled so that the destructor does not free it again and a later load creates a new one.
    picture = nullptr;
}

void IceCameraWindow::Repaint()
{
    const IcePicture p = PaintIcePicture(terrain, centreX, centreY, width, height);
    if (!p.painted)
        return;
    // Set before the picture is checked, so the lamps follow the ice even when there is no image
    // to draw on.
    level = p.level;
    if (!picture || !layer)
        return;
    layer->SetBackgroundColor(0);
    layer->FillRectangle(picture, 0, 0, width - 1, height - 1);
    layer->SetPenWidth(1);
    layer->SetForegroundColor(LayerColourOf(0x0028FF));
    layer->DrawRectangle(picture, kMargin - 1, kMargin - 1, width - 8, height - 8);
    // Cells past the margin are cut there.
    for (int32_t row = 0; row < kCells; ++row)
        for (int32_t col = 0; col < kCells; ++col) {
            const int32_t x0 = kMargin + col * p.cellWidth, y0 = kMargin + row * p.cellHeight;
            const int32_t x1 = std::min(x0 + p.cellWidth - 1, width - kMargin - 1), y1 = std::min(y0 + p.cellHeight - 1, height - kMargin - 1);
            // Inner sizes below 40 give cells of 0 pixels, whose last pixel falls before their
            // first.
            if (x1 < x0 || y1 < y0)
                continue;
            layer->SetBackgroundColor(LayerColourOf(p.colours[static_cast<size_t>(row * kCells + col)]));
            layer->FillRectangle(picture, x0, y0, x1, y1);
        }
}

void IceCameraWindow::DrawWindow(GxImage3* image)
{
    if (picture && image && layer)
        layer->DrawImageTo(picture, 0, 0, image, x, y, false);
}

HFSonarWindow::HFSonarWindow(DLLBaseWindow* parent, int32_t x, int32_t y, int32_t width, int32_t height, GxLayer3Base* layer,
                             ViewRenderer* r)
    : DLLBaseWindow(parent, "hfsonar", x, y, width, height, layer, 0), range(std::bit_cast<float>(0x45480666u)), renderer(r)
{
}

void HFSonarWindow::DrawWindow(GxImage3*)
{
    if (renderer)
        renderer->RenderHFSonarView(x, y, width, height, range, false, 9);
}

int32_t HFSonarWindow::WMLButtonDown(GxPoint, _Action**, int32_t*)
{
    if (renderer)
        renderer->PlotVisibleObjectsOnMap(range * 1.1);
    return 0;
}
