// The depth scale and the trim display of the ship-control panel.
#include "stations/Drovask/DepthScaleWindow.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Velmora/graphics/GxImage3.h"
#include "Velmora/graphics/GxLayer3Base.h"
#include "stations/GameObjects.h"
#include "stations/frame/StationFrame.h"

namespace {

// Draws a vertical depth scale with scroll arrows, and on top of it the boat at its depth and
// pitch with the sea floor and ice profiles. DepthScaleWindow turns a depth into a pixel row from
// the value at its top edge, and TrimDisplay moves that value to follow the boat until an arrow is
// clicked, then holds it for a while. DrawWindow paints the flat parts and stores the boat's row;
// Draw then adds the 3D model there. When no model is available, DrawWindow paints an outline
// instead.
constexpr uint32_t kScaleGreen = 65280; // 0x00BBGGRR
constexpr uint32_t kProfileGreen = 0x8000;
constexpr double kTrimDegrees = 57.29577951307855;
constexpr double kBoatTurn = 90.0;

} // namespace

DepthScaleWindow::DepthScaleWindow(DLLBaseWindow* parent, const char* name, int32_t x, int32_t y, int32_t w, int32_t h, GxLayer3Base* layer)
    : DLLBaseWindow(parent, name, x, y, w, h, layer, 0)
{
}

void DepthScaleWindow::SetValue(int32_t v)
{
    top = v;
    // An empty range gives 0 instead of dividing by zero. With a range of 0 to 1200, a value of
    // 305 gives 25, the fraction being cut off.
    percent = highest != lowest ? (v - lowest) * 100 / (highest - lowest) : 0;
}

int32_t DepthScaleWindow::ScaleRow(int32_t depth) const
{
    // The sign of the depth is ignored, and a depth above the top edge gives -1. With top 100,
    // spacing 25, step 50 and rowOffset 0, depth 200 lands on row 50.
    const int32_t a = std::abs(depth) - top;
    if (a < 0)
        return -1;
    return a * spacing / step + rowOffset + (top == 0 ? 5 : 0);
}

// A scroll left over from an earlier showing would otherwise keep the scale from following the
// boat.
void DepthScaleWindow::loadMemObjects() { userScrolled = false; }

void DepthScaleWindow::DrawWindow(GxImage3* target)
{
    GxImage3* image = GetClippingImage(target);
    if (!layer || !image)
        return;
    const int32_t w = width, h = height;
    layer->PushDrawState();
    layer->SetBackColor(0);
    layer->SetFillMode(2);
    layer->FillRectangle(image, 0, 0, w, h);
    layer->SetColor(kScaleGreen);
    layer->DrawRectangle(image, 0, 0, w - 1, h - 1);
    // The first label is the first multiple of step at or below the top edge: top 120 with step 50
    // starts at 150.
    const int32_t first = top % step == 0 ? top : (top / step + 1) * step;
    // Uses the same mapping as ScaleRow, so the ticks line up with the boat and the floor; change
    // both together.
    const int32_t firstRow = rowOffset + (top == 0 ? 5 : 0) + (first - top) * spacing / step;
    if (auto colour = reinterpret_cast<DLLServiceSetTextColor>(HostServiceSlot(DLLSERVICE_SETTEXTCOLOR)); colour && font)
        colour(font, kScaleGreen);
    auto measure = reinterpret_cast<DLLServiceMeasureText>(HostServiceSlot(DLLSERVICE_MEASURETEXT));
    auto draw = reinterpret_cast<DLLServiceDrawText>(HostServiceSlot(DLLSERVICE_DRAWTEXT));
    // spacing is tested first because the second condition divides by it. With h 200, firstRow 5
    // and spacing 25 the loop draws eight ticks, the last on row 180.
    for (int32_t i = 0; spacing > 0 && i <= (h - firstRow) / spacing; ++i) {
        const int32_t r = firstRow + spacing * i;
        layer->DrawLine(image, w - 6, r, w - 1, r);
        char label[16];
        const int32_t n = std::snprintf(label, sizeof label, "%d", first + i * step);
        // Estimate of 8 pixels a character and 10 high, kept when the host offers no text
        // measuring; the label is right-aligned from it.
        int32_t size[2] = {8 * n, 10};
        if (measure && font)
            measure(font, label, n, size);
        if (draw && font)
            draw(font, image, w - 6 - size[0] - 2, r - size[1] / 2, label, n);
    }
    if (arrows) {
        layer->SetColor(kScaleGreen);
        layer->SetBackColor(0);
        layer->SetFillMode(2);
        for (int32_t y0 : {0, h - 13}) {
            layer->FillRectangle(image, 0, y0, 17, y0 + (y0 == 0 ? 12 : 11));
            layer->DrawRectangle(image, 0, y0, 17, y0 + (y0 == 0 ? 12 : 11));
        }
        layer->SetColor(upPressed ? 0xFFFFFF : kScaleGreen);
        // Rows shrink from x 3 to 13 on row 9 down to the single x 8 on row 4, which makes the tip
        // of the up arrow; the loop below mirrors it.
        for (int32_t n = 9; n >= 4; --n)
            layer->DrawLine(image, 12 - n, n, n + 4, n);
        layer->SetColor(downPressed ? 0xFFFFFF : kScaleGreen);
        for (int32_t k = 0; k <= 5; ++k)
            layer->DrawLine(image, k + 3, h - 10 + k, 13 - k, h - 10 + k);
    }
    layer->PopDrawState();
}

// The hit areas follow the arrow boxes painted by DrawWindow, so move both together. The result is
// 0 whether or not an arrow was hit.
int32_t DepthScaleWindow::WMLButtonDown(GxPoint p, _Action**, int32_t*)
{
    if (p.x > 16)
        return 0;
    if (p.y < 12) {
        percent = std::max(0, percent - 1);
        upPressed = true;
    } else if (p.y > height - 13) {
        percent = std::min(100, percent + 1);
        downPressed = true;
    } else {
        return 0;
    }
    userScrolled = true;
    // top is rebuilt from the whole percent, so it snaps to hundredths of the range: from 305 in a
    // range of 0 to 1200, one click down goes from 25 to 26 percent and gives 312.
    top = lowest + (highest - lowest) * percent / 100;
    InvalidateThisWin();
    return 0;
}

int32_t DepthScaleWindow::WMLButtonUp(GxPoint, _Action**, int32_t*)
{
    if (upPressed || downPressed)
        InvalidateThisWin();
    upPressed = downPressed = false;
    return 0;
}

TrimDisplay::TrimDisplay(DLLBaseWindow* parent, int32_t x, int32_t y, int32_t w, int32_t h, GxLayer3Base* layer)
    : DepthScaleWindow(parent, "TrimDisplay", x, y, w, h, layer)
{
    if (auto get = reinterpret_cast<DLLServiceViewRenderer>(HostServiceSlot(DLLSERVICE_VIEWRENDERER)))
        renderer = get();
}

// The models are the renderer's: by the time the station goes the mission's world may be gone.
TrimDisplay::~TrimDisplay() = default;

// Clearing m_tried as well as the pointers lets the next showing load the models again, including
// those that failed before.
void TrimDisplay::unloadMemObjects()
{
    for (int32_t i = 0; i < kBoatModels; ++i) {
        if (m_models[i] && renderer)
            renderer->ReleaseModel(m_models[i]);
        m_models[i] = nullptr;
        m_tried[i] = false;
    }
    DepthScaleWindow::unloadMemObjects();
}

// Pitch is limited to 30 degrees either way and rounded to 5 degree steps, so the offset runs from
// -6 to 6 around the middle index. A pitch of 12, bow down, gives -2.
int32_t TrimDisplay::BoatModelIndex(double pitchDegrees)
{
    // NaN would pass through the clamp and make the integer conversion undefined, so a non-finite
    // pitch shows the level boat.
    if (!std::isfinite(pitchDegrees))
        return kBoatModels / 2;
    // The pitch is bow down positive, the models are turned bow up by their index's degrees.
    const double steps = std::round(-std::clamp(pitchDegrees, -30.0, 30.0) / 5.0);
    return static_cast<int32_t>(steps) + kBoatModels / 2;
}

void TrimDisplay::BoatModelName(int32_t index, char* out, size_t size)
{
    // Two places below the middle index gives trimboat_m10, and the middle itself trimboat_p00. An
    // index out of range takes the nearest end model.
    const int32_t degrees = (std::clamp(index, 0, kBoatModels - 1) - kBoatModels / 2) * 5;
    std::snprintf(out, size, "trimboat_%c%02d", degrees < 0 ? 'm' : 'p', std::abs(degrees));
}

J3dModel* TrimDisplay::BoatModel(int32_t index)
{
    if (!renderer || index < 0 || index >= kBoatModels)
        return nullptr;
    // A model the renderer could not give is not asked for again until the next showing.
    if (!m_tried[index]) {
        char name[32];
        BoatModelName(index, name, sizeof name);
        m_models[index] = renderer->LoadModel(name);
        m_tried[index] = true;
    }
    return m_models[index];
}

TrimDisplay::BoatBox TrimDisplay::BoatRectangle() const
{
    // Twice as wide as high, round the boat's row (the middle when it is above the scale), kept
    // clear of the arrows on the left and the labels on the right.
    const int32_t bh = std::min(height, 64), bw = std::min(width - 60, 2 * bh);
    const int32_t row = boatRow < 0 ? height / 2 : boatRow;
    const int32_t bx = std::max(20, (width - bw) / 2);
    // Near the top or bottom of the scale the box stops at the window's edge instead of following
    // the row: with height 300, row 10 gives by 0, not -22.
    const int32_t by = std::clamp(row - bh / 2, 0, std::max(0, height - bh));
    return {bx, by, std::max(0, bw), bh};
}

void TrimDisplay::SetBoatDepth(int32_t feet)
{
    boatDepth = feet;
    if (!userScrolled) {
        // The height is cut to a multiple of 25 and used as a depth span. With height 260 the span
        // is 250, so a boat at 400 sets top to 150, while one at 200 leaves it at 0.
        const int32_t c = (height / 25) * 25;
        SetValue(c < feet ? feet - c : 0);
    }
    InvalidateThisWin();
}

int32_t TrimDisplay::WMLButtonDown(GxPoint p, _Action** actions, int32_t* count)
{
    const int32_t r = DepthScaleWindow::WMLButtonDown(p, actions, count);
    // userScrolled stays set during the hold, so any further click, even beside the arrows,
    // extends it to 3 past now.
    if (userScrolled)
        resumeTime = now + 3;
    return r;
}

void TrimDisplay::Draw(int32_t force, GxImage3* image)
{
    if (userScrolled && now >= resumeTime) {
        resumeTime = 0;
        // Must be cleared before SetBoatDepth, which moves the scale only when it is false.
        userScrolled = false;
        SetBoatDepth(boatDepth);
    }
    DepthScaleWindow::Draw(force, image);
    if (IsConcealed() || !shown || !renderer)
        return;
    J3dModel* model = BoatModel(BoatModelIndex(pitch));
    if (!model)
        return;
    const BoatBox box = BoatRectangle();
    if (box.width <= 0 || box.height <= 0)
        return;
    // The boat seen from its starboard side, bow to the right, from 40 m off: its 70 m fill three
    // quarters of the picture's width and stay inside it at 30 degrees.
    renderer->Begin3D();
    // The box is relative to this window, so the window's own position is added for the renderer.
    renderer->DrawModelView(x + box.x, y + box.y, box.width, box.height, model, 0.0, 0.0, 40.0, kBoatTurn);
    renderer->End3D();
}

void TrimDisplay::DrawWindow(GxImage3* target)
{
    DepthScaleWindow::DrawWindow(target);
    GxImage3* image = GetClippingImage(target);
    if (!layer || !image)
        return;
    const int32_t w = width, h = height;
    // Stored for BoatRectangle and DrawBoatOutline, which both read -1 as above the scale and use
    // the middle.
    boatRow = ScaleRow(boatDepth);
    layer->PushDrawState();
    layer->SetPenWidth(1);
    layer->SetColor(kProfileGreen);
    if (own) {
        GxPoint floor[31], ice[31];
        const int32_t off = 5 - static_cast<int32_t>(top * h / 350.0 + 0.5);
        for (int32_t i = 0; i < 31; ++i) {
            const KeelProfilePoint& p = own->BottomProfile[i];
            const int32_t x = static_cast<int32_t>(w * i / 30.0 + 0.5);
            // The factor 3.2808 turns metres into feet, so 100 becomes 328. The clamp keeps
            // extreme values within what the integer conversion can hold.
            const int32_t row = ScaleRow(static_cast<int32_t>(std::clamp(p.floor * 1.0936 * 3 + 0.5, -1e6, 1e6)));
            // A floor above the top of the scale runs along the top edge.
            floor[i] = GxPoint{x, std::clamp(row, 0, h - 1)};
            // The limits -1 and h lie just outside the visible rows, so ice beyond the scale
            // leaves the picture, unlike the floor, which is held on the edge.
            ice[i] = GxPoint{x, std::clamp(static_cast<int32_t>(std::clamp(p.ice, 0.0, 1e5) * 4 + 0.5) + rowOffset + off, -1, h)};
        }
        layer->DrawPolyline(image, floor, 31);
        layer->DrawPolyline(image, ice, 31);
    }
    // Tests the same model as Draw, so the outline appears only when Draw has none to show. The
    // lookup is cached, so asking twice loads it once.
    if (shown && !(renderer && BoatModel(BoatModelIndex(pitch))))
        DrawBoatOutline(image);
    layer->PopDrawState();
}

void TrimDisplay::DrawBoatOutline(GxImage3* image)
{
    const int32_t w = width, h = height;
    {
        // The boat: a hull with its sail, centred on its depth (the middle when above the scale).
        const double cx = w / 2.0, cy = boatRow < 0 ? h / 2.0 : boatRow;
        // Screen rows grow downwards, so a positive angle lowers the bow: at pitch 30 the bow
        // point (34, 0) moves to about 29 right of and 17 below the centre.
        const double a = pitch / kTrimDegrees, c = std::cos(a), s = std::sin(a);
        // Offsets in pixels from the boat's centre, negative y upwards. The last point repeats the
        // first to close the line.
        static const double hull[][2] = {{-34, 0}, {-30, -4}, {-10, -5}, {-6, -11}, {4, -11}, {6, -5}, {28, -4},
                                         {34, 0}, {28, 4}, {-30, 4}, {-34, 0}};
        GxPoint shape[sizeof hull / sizeof hull[0]];
        for (size_t i = 0; i < sizeof hull / sizeof hull[0]; ++i) {
            // Bow to the right; the pitch is bow down positive and turns it clockwise on the screen.
            const double x = hull[i][0], y = hull[i][1];
            shape[i] = GxPoint{static_cast<int32_t>(cx + x * c - y * s), static_cast<int32_t>(cy + x * s + y * c)};
        }
        layer->SetColor(kScaleGreen);
        layer->DrawPolyline(image, shape, static_cast<int32_t>(sizeof hull / sizeof hull[0]));
    }
}
