// Knob positions, clicks, and needles as lines or as textured squares.
#include "Pravel/RotaryKnob.h"

#include <algorithm>

#include "Pravel/RotaryGauge.h"

// Divides an arc into equal sectors, one per position, and keeps both needles as position numbers
// rather than angles. A click becomes an angle, then a sector through PositionAt, and is reported
// only if SetNeedleA accepts it; drawing goes back through PositionAngle. SetScale derives step
// from positions, so the count must be set before it runs.
RotaryKnob::RotaryKnob(BaseWindow* parentWindow, int32_t knobId, const char* faceBitmap, int32_t px, int32_t py, int32_t pw, int32_t ph,
                       const char* texture, int32_t start, int32_t sweepDegrees, int32_t count, int32_t clickable)
    : BaseWidget(parentWindow, knobId, px, py, pw, ph, 1), faceName(faceBitmap ? faceBitmap : ""), needleTexture(texture ? texture : ""),
      pivotX(pw / 2), pivotY(ph / 2), positions(count), interactive(clickable != 0)
{
    SetWidgetName("RotaryKnob");
    SetScale(start, sweepDegrees);
}

RotaryKnob::~RotaryKnob()
{
    RotaryKnob::unloadMemObjects();
}

void RotaryKnob::SetScale(int32_t start, int32_t sweepDegrees)
{
    startAngle = start < 0 ? start + 360 : start;
    // A full turn comes out as 0: a knob over the whole circle is given a sweep below 360.
    sweep = sweepDegrees % 360;
    // Sector width in degrees: a sweep of 350 over 4 positions gives 87.5.
    step = positions > 0 ? static_cast<double>(sweep) / positions : 0.0;
    InvalidateThisWin();
}

int32_t RotaryKnob::PositionAngle(int32_t p) const
{
    const int32_t n = std::max(positions, 1);
    // Wraps negative numbers too: with 4 positions, -1 becomes 3 and 5 becomes 1. With step 45 and
    // start 270, 5 then gives 1.5 * 45, cut to 67, and angle 337.
    const int32_t within = ((p % n) + n) % n;
    return (static_cast<int32_t>((within + 0.5) * step) + startAngle) % 360;
}

int32_t RotaryKnob::PositionAt(int32_t angle) const
{
    if (step <= 0)
        return 0;
    // Can exceed the last position for a click off the arc: with start 270 and step 45, angle 0
    // gives 90 / 45 = 2, but 200 gives 290 / 45, cut to 6, which SetNeedleA refuses out of 4.
    return static_cast<int32_t>((((angle - startAngle + 360) % 360 + 360) % 360) / step);
}

void RotaryKnob::SetNeedleB(int32_t p)
{
    needleB = std::clamp(p, 0, std::max(positions - 1, 0));
    InvalidateThisWin();
}

bool RotaryKnob::SetNeedleA(int32_t p)
{
    if (p < 0 || p >= positions)
        return false;
    needleA = p;
    InvalidateThisWin();
    return true;
}

void RotaryKnob::loadMemObjects()
{
    BaseWidget::loadMemObjects();
    if (!face)
        face = LoadGaugeFace(this, faceName);
    if (!needle)
        needle = LoadNeedleTexture(this, needleTexture);
}

void RotaryKnob::unloadMemObjects()
{
    FreeGaugeFace(this, face);
    FreeNeedleTexture(this, needle);
    BaseWidget::unloadMemObjects();
}

void RotaryKnob::Draw(int32_t force)
{
    if (needleTexture.empty() || !visible)
        BaseWidget::Draw(force);
    else
        DrawTexturedGauge(this, needle, interactive, PositionAngle(needleA), colourA, PositionAngle(needleB), colourB, -1);
}

void RotaryKnob::WMLButtonDown(int32_t px, int32_t py)
{
    if (!interactive || !enabled)
        return;
    // A refused position leaves the needle where it was and sends the parent nothing.
    if (SetNeedleA(PositionAt(GaugeClickAngle(px - pivotX, py - pivotY))))
        SendWindowCommand(this, id, needleA);
}

void RotaryKnob::DrawBody(GxImage3* surface)
{
    if (!surface || !layer)
        return;
    DrawGaugeFace(this, face, surface);
    if (!needleTexture.empty())
        return;
    const int32_t length = std::max(pivotX - 3, 1);
    // Drawing angles count counter-clockwise from the right; the needle takes compass angles.
    DrawGaugeNeedle(layer, surface, pivotX, pivotY, length, 90 - PositionAngle(needleA), 255);
    DrawGaugeNeedle(layer, surface, pivotX, pivotY, length, 90 - PositionAngle(needleB), 0);
}
