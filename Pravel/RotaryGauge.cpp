// Gauge scales, clicks, and needles as lines or as textured squares.
#include "Pravel/RotaryGauge.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "Pravel/Toolkit.h"
#include "Velmora/graphics/GxRenderer.h"

namespace {

// Turns clicks into angles and angles into scale values, and draws two needles over a gauge's
// face. A click passes through GaugeClickAngle and AngleToValue into needleA and is then reported
// with SendWindowCommand. For drawing, texture mode takes the values back to angles with
// ValueToAngle, while plain mode reads them as compass angles. PlacePivot has to follow a change
// of start or sweep, because clicks, lines and squares all depend on the pivot or quadrant it
// picks. The dial reuses all this with a scale that turns drawing angles into bearings.
constexpr double kDegToRad = 0.017453292519943295;

bool OppositeSigns(int32_t a, int32_t b)
{
    return (a < 0 && b > 0) || (a > 0 && b < 0);
}

} // namespace

// acos covers only 0 to 180, so a click below the pivot (dy > 0, as y grows downwards) is
// mirrored: dx 0, dy 10 gives 90 and then 360 - 90 = 270. Degrees are cut, not rounded, so a click
// slightly below the right-hand axis gives 360, not 0.
int32_t GaugeClickAngle(int32_t dx, int32_t dy)
{
    const double range = std::sqrt(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy);
    // On the pivot there is no direction, and dx / range would divide by zero.
    if (range == 0)
        return 0;
    const auto a = static_cast<int32_t>(std::acos(dx / range) / kDegToRad);
    return dy > 0 ? 360 - a : a;
}

void DrawGaugeNeedle(GxLayer3Base* layer, GxImage3* surface, int32_t px, int32_t py, int32_t length, double c, uint32_t colour)
{
    if (!layer || !surface)
        return;
    auto point = [&](double distance, double degrees, int32_t& x, int32_t& y) {
        x = px + static_cast<int32_t>(std::lround(distance * std::cos(degrees * kDegToRad)));
        y = py + static_cast<int32_t>(std::lround(distance * std::sin(degrees * kDegToRad)));
    };
    int32_t tx, ty, ax, ay, bx, by;
    // Compass angles start at the top and these at the right, hence the 90. With y growing
    // downwards both run clockwise: compass 90 with length 47 puts the tip at px + 47, py.
    point(length, c - 90, tx, ty);
    point(2, c - 4, ax, ay);
    point(2, c - 94, bx, by);
    // Pen width and colour belong to the layer, so the old ones are kept and put back after the
    // three lines.
    const int32_t pen = layer->SetPenWidth(3);
    const uint32_t old = layer->SetColor(colour);
    layer->DrawLine(surface, px, py, tx, ty);
    layer->DrawLine(surface, ax, ay, tx, ty);
    layer->DrawLine(surface, bx, by, tx, ty);
    layer->SetColor(old);
    layer->SetPenWidth(pen);
}

TextureRef* LoadNeedleTexture(BaseWindow* widget, const std::string& name)
{
    GxRenderer* r = widget->layer ? widget->layer->Renderer() : nullptr;
    if (name.empty() || !r)
        return nullptr;
    // Textures are named without their ".bmp".
    std::string bare = name;
    // The size test keeps a name that is nothing but the extension, so the result is never empty.
    if (bare.size() > 4 && (bare.compare(bare.size() - 4, 4, ".bmp") == 0 || bare.compare(bare.size() - 4, 4, ".BMP") == 0))
        bare.resize(bare.size() - 4);
    return r->GetTexture(bare.c_str(), 0);
}

// Clearing the pointer lets an unload run twice, once by a call and again from the destructor,
// without a second release.
void FreeNeedleTexture(BaseWindow* widget, TextureRef*& texture)
{
    GxRenderer* r = widget->layer ? widget->layer->Renderer() : nullptr;
    if (texture && r)
        r->ReleaseTexture(texture);
    texture = nullptr;
}

void DrawTexturedGauge(BaseWidget* widget, TextureRef* texture, bool showA, int32_t angleA, const double* colourA, int32_t angleB,
                       const double* colourB, int32_t quadrant)
{
    // The qualified call goes past the widget's own Draw, which would lead straight back here
    // without end.
    widget->BaseWidget::Draw(1);
    struct Needle {
        int32_t angle;
        const double* colour;
    } needles[2];
    int32_t count = 0;
    if (showA)
        needles[count++] = {angleA, colourA};
    // B goes in last and the depth test is off below, so B is drawn over A.
    needles[count++] = {angleB, colourB};
    GxLayer3Base* layer = widget->layer;
    GxRenderer* r = layer ? layer->Renderer() : nullptr;
    // Without its picture a square would cover the whole face.
    if (!r || !texture || !texture->handle || widget->w <= 0 || widget->h <= 0)
        return;
    // The result decides whether the screen is locked again at the end, so an early return between
    // the two calls would skip the relock.
    const bool relock = layer->UnlockScreen();
    r->SetViewport(widget->x, widget->y, widget->w, widget->h);
    r->BeginScene();
    r->Clear(1);
    r->SetPerspective(static_cast<float>(45 * kDegToRad), static_cast<float>(widget->w) / static_cast<float>(widget->h), 1, 5000);
    r->SetCameraView(0, 0, 0, 0, 0, 0);
    r->MatrixMode(0);
    r->PushRenderState();
    r->SetAlphaBlend(1);
    r->SetCullNone(1);
    r->SetZTest(0);
    // At depth 3 the square is as high as the view.
    const float half = static_cast<float>(3 * std::tan(22.5 * kDegToRad));
    // half is about 1.243, so the shift is about 1.025, or 26 pixels on a widget 64 high. The
    // directions match the edges PlacePivot chooses: right, left, bottom and top for quadrants 0
    // to 3.
    const float shift = 0.825f * half;
    const float dx = quadrant == 0 ? shift : quadrant == 1 ? -shift : 0;
    const float dy = quadrant == 2 ? -shift : quadrant == 3 ? shift : 0;
    for (int32_t i = 0; i < count; ++i) {
        const double* c = needles[i].colour;
        // Clamped first, since a value above 1 would spill into the neighbouring channel. 0.5
        // becomes 127.
        auto channel = [](double v) { return static_cast<uint32_t>(std::clamp(v, 0.0, 1.0) * 255.0); };
        const uint32_t tint = 0xFF000000u | (channel(c[0]) << 16) | (channel(c[1]) << 8) | channel(c[2]);
        r->PushMatrix();
        r->PushTexture(texture, 0);
        // The square turns by minus the drawing angle.
        r->DrawSquare(dx, dy, 3, 0, 0, static_cast<float>(needles[i].angle), half, tint);
        // Flushed while this needle's own texture and matrix are still pushed.
        r->FlushBatches();
        r->PopTexture(0);
        r->PopMatrix();
    }
    r->PopRenderState();
    r->EndScene();
    if (relock)
        layer->LockScreen();
}

// Null stands for no face, which the draw and free functions accept. The caller gives the image
// back through FreeGaugeFace.
GxImage3* LoadGaugeFace(BaseWindow* widget, const std::string& name)
{
    if (name.empty() || !widget->layer)
        return nullptr;
    if (widget->parent && widget->parent->scaled)
        return LoadScaledBitmap(name.c_str(), 1);
    return widget->layer->LoadImage(name.c_str(), 1, nullptr);
}

void FreeGaugeFace(BaseWindow* widget, GxImage3*& face)
{
    if (face && widget->layer)
        widget->layer->FreeImage(face);
    face = nullptr;
}

// A face larger than the widget is cut to it; a smaller one leaves the rest of the surface as it
// was. The layer must be set when there is a face, which DrawBody checks first.
void DrawGaugeFace(BaseWindow* widget, GxImage3* face, GxImage3* surface)
{
    if (face)
        widget->layer->DrawImage(face, 0, 0, std::min(widget->w, face->width), std::min(widget->h, face->height), surface, 0, 0,
                                 false, 1.0f);
}

RotaryGauge::RotaryGauge(BaseWindow* parentWindow, int32_t gaugeId, const char* faceBitmap, int32_t px, int32_t py, int32_t pw,
                         int32_t ph, const char* texture, int32_t firstValue, int32_t start, int32_t sweepDegrees, int32_t lastValue,
                         int32_t showA)
    : BaseWidget(parentWindow, gaugeId, px, py, pw, ph, 1), faceName(faceBitmap ? faceBitmap : ""),
      needleTexture(texture ? texture : ""), first(firstValue), startAngle(start), sweep(sweepDegrees), last(lastValue),
      needleAShown(showA != 0)
{
    SetWidgetName("RotaryGauge");
    PlacePivot();
}

// Once the base destructor runs, this class's override can no longer be reached, so the face and
// texture are given back here.
RotaryGauge::~RotaryGauge()
{
    RotaryGauge::unloadMemObjects();
}

// A start of exactly 0, 90, 180 or 270 keeps the centre and quadrant -1, as does a sweep of 270 or
// more. On an 80 by 80 gauge with sweep 110, start 125 gives quadrant 0 and pivot 80, 40.
void RotaryGauge::PlacePivot()
{
    pivotX = w / 2;
    pivotY = h / 2;
    partial = sweep < 270;
    quadrant = -1;
    if (!partial)
        return;
    // A part of a circle turns about the edge away from where the scale starts.
    if (startAngle > 0 && startAngle < 90) {
        quadrant = 2;
        pivotY = h;
    } else if (startAngle > 90 && startAngle < 180) {
        quadrant = 0;
        pivotX = w;
    } else if (startAngle > 180 && startAngle < 270) {
        quadrant = 3;
        pivotY = 0;
    } else if (startAngle > 270 && startAngle < 360) {
        quadrant = 1;
        pivotX = 0;
    }
}

// The end value last stays as constructed, so firstValue is read against the old end.
void RotaryGauge::SetScale(int32_t firstValue, int32_t start, int32_t sweepDegrees)
{
    first = firstValue;
    startAngle = start;
    sweep = sweepDegrees;
    PlacePivot();
    Changed();
}

int32_t RotaryGauge::ValueToAngle(int32_t v) const
{
    const int32_t mid = OppositeSigns(first, last) ? 0 : (first + last) / 2;
    const int32_t span = std::abs(last - first);
    // Degrees per unit. A span of 0 would divide by zero, and with a sweep of 360 one unit is one
    // degree whatever the span.
    const double scale = span == sweep || sweep == 360 || span == 0 ? 1.0 : static_cast<double>(sweep) / span;
    int32_t d;
    // A partial scale is measured from the middle of its arc. For -30 to 30 over 110 degrees from
    // 125, value 0 gives r = 30 + 0 + 55 = 85, d = 55 and angle 180.
    if (partial) {
        const double a = v - mid;
        const int32_t half = sweep / 2;
        double r;
        if (first < last)
            r = std::abs(first) + a * scale + half;
        else if (a > 0)
            r = std::abs(first) + a * scale - half;
        else
            r = std::abs(first) + half - a * scale;
        d = std::abs(static_cast<int32_t>(r)) - std::abs(first);
    } else {
        // A full scale counts from first by magnitude: on 0 to 150 over 300 degrees from 30, value
        // 50 gives 50 * 2 = 100 and angle 130.
        d = static_cast<int32_t>((std::abs(v) - std::abs(first)) * scale);
    }
    const int32_t angle = startAngle + std::abs(d) % 360;
    // std::clamp needs its upper bound no lower than its lower one, so a negative sweep counts as
    // 0.
    return std::clamp(angle, startAngle, startAngle + std::max(sweep, 0));
}

int32_t RotaryGauge::AngleToValue(int32_t a) const
{
    const int32_t mid = OppositeSigns(first, last) || !partial ? 0 : (first + last) / 2;
    const int32_t span = std::abs(last - first);
    // Units per degree, the inverse of the scale in ValueToAngle, with the sweep of 0 kept out of
    // the division.
    const double k = span == sweep || sweep == 360 || sweep == 0 ? 1.0 : static_cast<double>(span) / sweep;
    if (a < startAngle) {
        if (!partial) {
            // When the arc runs past 0, smaller angles can still be on it. Start 90 with sweep 300
            // ends at 30: angle 60 lies in the gap and gives first, while 20 counts as 290 degrees
            // from the start.
            if (a > (startAngle + sweep) % 360)
                return first;
            return static_cast<int32_t>((a - startAngle + 360) * k + first);
        }
        if (!(quadrant == 1 && a <= 90))
            return first;
        if (a > startAngle + sweep)
            return last;
        // On an arc of 110 degrees from 305 the middle is at 360, so the angle itself is the
        // distance from it: 10 on a scale of -30 to 30 gives 10 * 60 / 110, cut to 5.
        if (a >= 0 && a < 90)
            return static_cast<int32_t>(a * k + mid);
        return static_cast<int32_t>(a * k + first);
    }
    if (!partial)
        return std::abs(static_cast<int32_t>((a - startAngle) * k) + first) % 360;
    // From here the value is counted from the middle of the arc: with start 125, sweep 110 and -30
    // to 30, angle 200 is 20 past 180 and gives 10.
    const int32_t c = startAngle + sweep / 2;
    int32_t r2 = static_cast<int32_t>((a - c) * k);
    if (first >= last)
        r2 = -r2;
    if (last > first)
        r2 = std::min(r2, last);
    return r2 + mid;
}

// Red sits in the low byte here, unlike in the tint of DrawTexturedGauge. Only textured needles
// use these colours; the lines in DrawBody have fixed ones.
void RotaryGauge::SetNeedleColour(int32_t needle, uint32_t colour)
{
    double* c = needle == 1 ? colourB : colourA;
    c[0] = (colour & 0xFF) / 255.0;
    c[1] = ((colour >> 8) & 0xFF) / 255.0;
    c[2] = ((colour >> 16) & 0xFF) / 255.0;
    Changed();
}

void RotaryGauge::Changed()
{
    InvalidateThisWin();
}

void RotaryGauge::SetNeedleB(int32_t value)
{
    needleB = value;
    Changed();
}

void RotaryGauge::SetNeedleA(int32_t value)
{
    needleA = value;
    Changed();
}

// The null checks keep a repeated load from losing an image already held, and let a failed one be
// tried again.
void RotaryGauge::loadMemObjects()
{
    BaseWidget::loadMemObjects();
    if (!face)
        face = LoadGaugeFace(this, faceName);
    if (!needle)
        needle = LoadNeedleTexture(this, needleTexture);
}

void RotaryGauge::unloadMemObjects()
{
    FreeGaugeFace(this, face);
    FreeNeedleTexture(this, needle);
    BaseWidget::unloadMemObjects();
}

void RotaryGauge::Draw(int32_t force)
{
    if (needleTexture.empty() || !visible)
        BaseWidget::Draw(force);
    else
        DrawTexturedGauge(this, needle, needleAShown, ValueToAngle(needleA), colourA, ValueToAngle(needleB), colourB, partial ? quadrant : -1);
}

// The angle is taken about the pivot, which is on an edge for most partial scales. needleA is set
// before the parent hears of it, so a handler reads the new value.
void RotaryGauge::WMLButtonDown(int32_t px, int32_t py)
{
    if (!needleAShown || !enabled)
        return;
    SetNeedleA(AngleToValue(GaugeClickAngle(px - pivotX, py - pivotY)));
    SendWindowCommand(this, id, needleA);
}

void RotaryGauge::DrawBody(GxImage3* surface)
{
    if (!surface || !layer)
        return;
    DrawGaugeFace(this, face, surface);
    if (!needleTexture.empty())
        return;
    // The needle values read as compass angles on the face.
    const int32_t length = std::max(pivotX - 3, 1);
    DrawGaugeNeedle(layer, surface, pivotX, pivotY, length, needleA, 255);
    DrawGaugeNeedle(layer, surface, pivotX, pivotY, length, needleB, 0);
}

// The scale from -450 with sweep 360 makes AngleToValue return |a - 450| % 360, the compass
// bearing of a drawing angle: 0 (right) gives 90 and 265 gives 185. ValueToAngle undoes it.
DialGauge::DialGauge(BaseWindow* parentWindow, int32_t gaugeId, const char* faceBitmap, int32_t px, int32_t py, int32_t pw, int32_t ph,
                     const char* texture)
    : RotaryGauge(parentWindow, gaugeId, faceBitmap, px, py, pw, ph, texture, -450, 0, 360, -1, 1)
{
    SetWidgetName("DialGauge");
}

int32_t DialGauge::DigitForAngle(int32_t a)
{
    struct Range {
        int32_t low, high, digit;
    };
    // Bounds are exclusive and the first match wins, so the order settles overlaps: 61 and 62 go
    // to 8 before 9, and 155 goes to 1 before 0. Angles in the gaps, such as 100, pick nothing.
    static const Range ranges[] = {{250, 280, 4}, {297, 327, 5}, {330, 360, 6}, {1, 31, 7},    {33, 63, 8},
                                   {60, 90, 9},   {207, 237, 3}, {180, 210, 2}, {152, 182, 1}, {128, 158, 0}};
    // 60 is the border between 8 and 9 and picks neither.
    if (a == 60)
        return -1;
    for (const Range& r : ranges)
        if (a > r.low && a < r.high)
            return r.digit;
    return -1;
}

int32_t DialGauge::AngleOfDigit(int32_t digit)
{
    // Indexed by digit; each angle is the middle of that digit's range in DigitForAngle, so the
    // two must change together.
    static const int32_t angles[] = {143, 167, 195, 222, 265, 312, 345, 16, 48, 75};
    return digit >= 0 && digit <= 9 ? angles[digit] : angles[0];
}

void DialGauge::WMLButtonDown(int32_t px, int32_t py)
{
    if (!enabled)
        return;
    const int32_t digit = DigitForAngle(GaugeClickAngle(px - pivotX, py - pivotY));
    if (digit < 0)
        return;
    // Set directly, because this class's SetNeedleA writes lastDigit and not needleA. The parent
    // is sent the digit, not the bearing.
    needleA = AngleToValue(AngleOfDigit(digit));
    lastDigit = digit;
    needleB = storedB;
    Changed();
    SendWindowCommand(this, static_cast<int16_t>(id), digit);
}

void DialGauge::SetNeedleB(int32_t digit)
{
    // Kept apart from needleB so that a click can put needle B back to it. Digit 7 lies at 16
    // degrees and is stored as 434 % 360 = 74.
    storedB = AngleToValue(AngleOfDigit(digit));
    RotaryGauge::SetNeedleB(storedB);
}

void DialGauge::SetNeedleA(int32_t digit)
{
    lastDigit = AngleToValue(AngleOfDigit(digit));
    Changed();
}
