// The progress bar's steps and painting.
#include "Pravel/ProgressBar.h"

#include <algorithm>
#include <cmath>

#include "Pravel/Bevel.h"
#include "Pravel/Toolkit.h"

namespace {

double Clamp(double f)
{
    if (!(f >= 0))
        return 0; // negative and not-a-number alike
    return f > 1 ? 1 : f;
}

} // namespace

ProgressBar::ProgressBar(BaseWindow* parentWindow, int32_t barId, int32_t px, int32_t py, int32_t pw, int32_t ph, double value, uint32_t fill,
                         uint32_t empty)
    : BaseWidget(parentWindow, barId, px, py, pw, ph, 1), fraction(Clamp(value)), fillColour(fill), emptyColour(empty)
{
    SetWidgetName("ProgressBar");
    ComputeColours();
    filled = FilledWidth();
}

void ProgressBar::ComputeColours()
{
    fillLight = ShadeColour(fillColour, 0, 3);
    fillDark = ShadeColour(fillColour, 1, 3);
    emptyLight = ShadeColour(emptyColour, 0, 2);
    emptyDark = ShadeColour(emptyColour, 1, 2);
    borderColour = 0;
}

int32_t ProgressBar::FilledWidth() const
{
    const int32_t inner = std::max(0, (w - 1) - 2 * borderWidth);
    if (fraction >= 1)
        return inner;
    // Whole steps counted in integers: subtracting fraction mod 1/steps in doubles rounds a
    // fraction that sits on a step down to the step before.
    const int64_t n = std::max(1, steps);
    const int64_t whole = static_cast<int64_t>(std::floor(fraction * static_cast<double>(n) + 1e-9));
    return static_cast<int32_t>(whole * inner / n);
}

void ProgressBar::Changed(int32_t noRefresh)
{
    InvalidateThisWin();
    if (!noRefresh)
        RunFrameHook();
}

void ProgressBar::SetValue(double value, int32_t noRefresh)
{
    fraction = Clamp(value);
    const int32_t now = FilledWidth();
    if (now == filled)
        return;
    filled = now;
    Changed(noRefresh);
}

void ProgressBar::SetFillColor(uint32_t colour, int32_t noRefresh)
{
    fillColour = colour;
    ComputeColours();
    Changed(noRefresh);
}

void ProgressBar::SetEmptyColor(uint32_t colour, int32_t noRefresh)
{
    emptyColour = colour;
    ComputeColours();
    Changed(noRefresh);
}

void ProgressBar::SetSteps(int32_t n, int32_t noRefresh)
{
    steps = n;
    Changed(noRefresh);
}

void ProgressBar::SetFillBevel(int32_t width, int32_t noRefresh)
{
    fillBevel = width;
    Changed(noRefresh);
}

void ProgressBar::SetEmptyBevel(int32_t width, int32_t noRefresh)
{
    emptyBevel = width;
    Changed(noRefresh);
}

void ProgressBar::SetBorder(int32_t width, int32_t noRefresh)
{
    borderWidth = width;
    ComputeColours();
    Changed(noRefresh);
}

void ProgressBar::DrawBody(GxImage3* surface)
{
    if (!layer || !surface)
        return;
    filled = FilledWidth();
    const int32_t b = borderWidth, right = w - 1;
    layer->PushDrawState();
    if (b > 0) {
        layer->SetPenWidth(b);
        layer->SetColor(borderColour);
        layer->DrawRectangle(surface, 0, 0, right, h - 1);
        layer->SetPenWidth(1);
    }
    const int32_t innerH = std::max(0, (h - 1) - 2 * b);
    const int32_t emptyW = std::max(0, right - 2 * b - filled);
    layer->SetFillMode(2);
    if (filled > 0 && innerH > 0) {
        if (fillBevel > 0)
            DrawBevel(surface, fillLight, fillDark, b, b, filled + b, b + innerH, fillBevel, kBevelRaised);
        if (2 * fillBevel < innerH && 2 * fillBevel < filled) {
            layer->SetBackColor(fillColour);
            layer->FillRectangle(surface, b + fillBevel, b + fillBevel, b + filled - fillBevel, b + innerH - fillBevel);
        }
    }
    if (emptyW > 0 && innerH > 0) {
        if (emptyBevel > 0)
            DrawBevel(surface, emptyLight, emptyDark, filled + b, b, right - b, innerH + b, emptyBevel, kBevelSunken);
        if (2 * emptyBevel < innerH && 2 * emptyBevel < emptyW) {
            layer->SetBackColor(emptyColour);
            layer->FillRectangle(surface, b + emptyBevel + filled, b + emptyBevel, right - emptyBevel - b, b + innerH - emptyBevel);
        }
    }
    layer->PopDrawState();
}
