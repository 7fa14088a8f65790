// Drawing and mouse handling of the motion-analysis station's windows.
#include "stations/Vantrel/VantrelWindows.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "stations/Vantrel/ContactSolutionModel.h"
#include "stations/frame/StationFrame.h"

using tma::Point;

namespace {

// Hands mouse, key and timer events to one shared ContactSolutionModel and draws what it holds.
// Most handlers call the model, mark windows invalid and append the model's actions to the host's
// array; drawing follows when the window tree is next drawn. The plot is built in two images:
// m_plot takes own ship and bearing lines, then m_output takes a copy with the solution line and
// the residual strip on top. Both are made in loadMemObjects, and without them the plot draws
// nothing. The cursor read-out turns its mouse points into plot points and passes them on.
constexpr uint32_t kOwnShipColour = 0xFAFA00;

// Screen x offset of a point at distance r on course c, clockwise from up, cut towards zero:
// course 45 and distance 5 give 3.53, so 3. Wrapping lets callers pass sums such as c + 270.
int32_t Sin5(double c, double r) { return static_cast<int32_t>(r * std::sin(tma::Wrap360(c) * tma::kRadians)); }
// The matching offset along y. Callers subtract it, because screen y grows downwards.
int32_t Cos5(double c, double r) { return static_cast<int32_t>(r * std::cos(tma::Wrap360(c) * tma::kRadians)); }

} // namespace

// ---- Top window -----------------------------------------------------------------------------

VantrelTopWindow::VantrelTopWindow(int32_t x, int32_t y, int32_t w, int32_t h, GxLayer3Base* layer, ContactSolutionModel& model)
    : DLLBaseWindow(nullptr, "Vantreltop", x, y, w, h, layer, kVantrelStationId), m_model(model)
{
}

int32_t VantrelTopWindow::WMKeyDown(int32_t key, int32_t, _Action**, int32_t*)
{
    // Windows key codes for left, up, right and down. Other keys return 0, so they go on to a
    // parent window if there is one.
    switch (key) {
    case 0x25: m_model.Pan(-1, 0); break;
    case 0x26: m_model.Pan(0, 1); break;
    case 0x27: m_model.Pan(1, 0); break;
    case 0x28: m_model.Pan(0, -1); break;
    default: return 0;
    }
    // The plot is linked in after construction; InvalidateWin accepts null until then.
    InvalidateWin(plot);
    return 1;
}

// ---- Plot -----------------------------------------------------------------------------------

SolutionPlotWindow::SolutionPlotWindow(DLLBaseWindow* parent, int32_t x, int32_t y, int32_t w, int32_t h, GxLayer3Base* layer,
                                       ContactSolutionModel& model, VantrelText& text)
    : DLLBaseWindow(parent, "Vantrel", x, y, w, h, layer, 0), m_model(model), m_text(text)
{
    // The model is given a size of at least 1 even for an empty window.
    m_model.plot.width = w > 0 ? w : 1;
    m_model.plot.height = h > 0 ? h : 1;
}

// The base destructor does not unload, so the images are freed here while their pointers still
// exist.
SolutionPlotWindow::~SolutionPlotWindow() { unloadMemObjects(); }

void SolutionPlotWindow::loadMemObjects()
{
    // A second call while the images exist does nothing, so Show may be repeated.
    if (!layer || m_plot)
        return;
    m_plot = layer->CreateImage(width, height, 16, kGxImageMemory, nullptr);
    m_output = layer->CreateImage(width, height, 16, kGxImageMemory, nullptr);
    for (GxImage3* image : {m_plot, m_output}) {
        if (!image)
            continue;
        layer->PushDrawState();
        layer->SetBackColor(0x080000);
        layer->FillRectangle(image, 0, 0, width, height);
        layer->PopDrawState();
    }
    // The flag lives in the model, not in the window, so closing and reopening the plot keeps the
    // view the user panned to.
    if (!m_model.plot.centredOnce) {
        m_model.plot.centredOnce = 1;
        m_model.CentreOnOwnShip();
    }
    m_model.mergeSelected = 0;
}

void SolutionPlotWindow::unloadMemObjects()
{
    if (layer) {
        layer->FreeImage(m_plot);
        layer->FreeImage(m_output);
    }
    // Null marks the images as gone: drawing stops, and the next load makes new ones.
    m_plot = m_output = nullptr;
}

void SolutionPlotWindow::DrawBearingLines(const ContactTrackInterface& track, double start, GxImage3* image)
{
    for (const ContactSolutionModel::BearingLine& line : m_model.BearingLines(track, start)) {
        int32_t x1, y1, x2, y2;
        m_model.ToScreen(line.from, &x1, &y1);
        m_model.ToScreen(line.to, &x2, &y2);
        layer->SetColor(SourceColour(line.list));
        layer->DrawLine(image, x1, y1, x2, y2);
        if (line.ranged) {
            // A small triangle marks a line with a range, its lower tip on the end point and its
            // flat side two pixels above.
            layer->DrawLine(image, x2, y2, x2 - 2, y2 - 2);
            layer->DrawLine(image, x2 - 2, y2 - 2, x2 + 2, y2 - 2);
            layer->DrawLine(image, x2 + 2, y2 - 2, x2, y2);
        }
    }
}

void SolutionPlotWindow::Render()
{
    ContactSolutionModel& m = m_model;
    PlotState& p = m.plot;
    if (!layer || !m_plot || !m_output)
        return;
    // The lists come first, because the selected track and the merge candidate are looked up
    // further down.
    m.RebuildContactList();
    layer->PushDrawState();
    layer->SetBackColor(0x080000);
    layer->FillRectangle(m_plot, 0, 0, width, height);
    // Moves the solution on only when no drag is under way and the crew is off. A redraw can
    // therefore change the model, not just the images.
    if (p.dragMode == 0 && !m.CrewOn())
        m.Propagate();

    // Own ship: its track, a circle and a heading line.
    layer->SetColor(kOwnShipColour);
    const HostContactBlock& b = m.block;
    const int32_t slots = b.trackSlots ? *b.trackSlots : 0;
    if (b.trackNewest && b.trackStop && b.trackPoints && slots > 0) {
        int32_t index = *b.trackNewest;
        // Walks the ring backwards from the newest point, going from slot 0 to the last slot, and
        // ends at stop without drawing it. The step limit ends the walk when stop is not met, and
        // the range tests keep a bad host index out of the array.
        for (int32_t step = 0; step < slots && index != *b.trackStop && index >= 0 && index < slots; ++step) {
            int32_t sx, sy;
            m.ToScreen({b.trackPoints[2 * index], b.trackPoints[2 * index + 1]}, &sx, &sy);
            layer->DrawPoint(m_plot, sx, sy);
            index = index == 0 ? slots - 1 : index - 1;
        }
    }
    int32_t ox, oy;
    m.ToScreen(m.Own(), &ox, &oy);
    // Sizes follow the window height: at 600 the circle has a radius of 10 and the heading line
    // below is 20 long, both cut to whole pixels.
    layer->DrawCircle(m_plot, ox, oy, static_cast<int32_t>(height * 0.017483));
    const double heading = m.OwnHeading();
    const double length = static_cast<int32_t>(height * 0.034966);
    // Sine goes with x and cosine is taken off y, so heading 0 points up and heading 90 to the
    // right.
    layer->DrawLine(m_plot, ox, oy, ox + static_cast<int32_t>(length * std::sin(heading * tma::kRadians)),
                    oy - static_cast<int32_t>(length * std::cos(heading * tma::kRadians)));

    // Bearing lines of the selected track and of the merge candidate.
    layer->SetPenWidth(1);
    p.somethingDrawn = 0;
    // Reset on each pass, so the time span of an earlier selection is not carried over.
    p.earliest = p.latest = -1.0;
    const double start = tma::WindowStart(p.present, m.window);
    std::vector<ContactSolutionModel::Shown> shown;
    if (const ContactTrackInterface* t = m.SelectedTrack()) {
        shown = m.ShownDetections(*t, start);
        DrawBearingLines(*t, start, m_plot);
        // Only the selected track sets this. A merge candidate alone gets its bearing lines but no
        // solution line or strip.
        p.somethingDrawn = shown.empty() ? 0 : 1;
    }
    if (const ContactTrackInterface* c = m.MergeCandidate())
        DrawBearingLines(*c, start, m_plot);
    layer->PopDrawState();

    // Solution line and residual strip.
    layer->DrawImageTo(m_plot, 0, 0, m_output, 0, 0, false);
    if (!p.somethingDrawn)
        return;
    const std::vector<StripDot> dots = m.Residuals(shown);
    const StripFrame f = m.Strip();
    layer->PushDrawState();
    layer->SetBackColor(0x080000);
    layer->SetFillMode(2);
    // Filled from the corner of the image, so the ground behind the labels is cleared too.
    layer->FillRectangle(m_output, 0, 0, f.x0 + f.w, f.y0 + f.h);
    layer->SetColor(0x007DFF);
    layer->DrawLine(m_output, f.x0, f.y0, f.x0 + f.w, f.y0);
    // The labels run from -halfRange to halfRange, so this middle line stands for 0.
    layer->DrawLine(m_output, f.x0 + f.w / 2, f.y0, f.x0 + f.w / 2, f.y0 + f.h);
    // Text is optional: without the host's services the strip is still drawn, just without labels.
    if (m_text.draw && m_text.font) {
        char text[16];
        if (m_text.colour)
            m_text.colour(m_text.font, 0x00FF00);
        std::snprintf(text, sizeof text, "%-d", -f.halfRange);
        m_text.draw(m_text.font, m_output, 0, 0, text, static_cast<int32_t>(std::strlen(text)));
        std::snprintf(text, sizeof text, "%-d", f.halfRange);
        m_text.draw(m_text.font, m_output, f.x0 + f.w - 2, 0, text, static_cast<int32_t>(std::strlen(text)));
    }
    layer->SetColor(0x00FF00);
    const double c = p.course;
    const int32_t hx = p.headSx, hy = p.headSy;
    // The arrow's tip is ten pixels beyond the head along the course, and its barbs start level
    // with a point five beyond. For course 0 and a head at (100, 100), the tip is (100, 90) and
    // the barbs start at (104, 95) and (95, 95).
    const int32_t px = hx + Sin5(c, 5), py = hy - Cos5(c, 5);
    const int32_t qx = hx + Sin5(c, 10), qy = hy - Cos5(c, 10);
    layer->DrawLine(m_output, px + Sin5(c + 90, 4), py - Cos5(c + 90, 4), qx, qy);
    layer->DrawLine(m_output, qx, qy, px + Sin5(c + 270, 5), py - Cos5(c + 270, 5));
    layer->DrawLine(m_output, qx, qy, p.tailSx, p.tailSy);
    // The middle circle needs a line longer than ten pixels; ends 6 across and 8 down are exactly
    // 10 apart and get none.
    if (std::hypot(hx - p.tailSx, hy - p.tailSy) > 10)
        layer->DrawCircle(m_output, (hx + p.tailSx) / 2, (hy + p.tailSy) / 2, 3);
    const double spread = p.latest - p.earliest;
    for (size_t i = 0; i < dots.size(); ++i) {
        const StripDot& d = dots[i];
        // Four pixels around an empty centre make one dot.
        layer->DrawPoint(m_output, d.x, d.y - 1);
        layer->DrawPoint(m_output, d.x - 1, d.y);
        layer->DrawPoint(m_output, d.x + 1, d.y);
        layer->DrawPoint(m_output, d.x, d.y + 1);
    }
    for (const ContactSolutionModel::Shown& s : shown) {
        // Places a detection along the line by its time. With a span from 100 to 300, a middle
        // time of 150 gives 0.25, so between x 40 and x 80 the tick sits at 50. A span of zero
        // puts the ticks at the tail instead of dividing by it.
        const double fraction = spread != 0 ? (s.mid - p.earliest) / spread : 0.0;
        const int32_t tx = p.tailSx + static_cast<int32_t>((hx - p.tailSx) * fraction);
        const int32_t ty = p.tailSy + static_cast<int32_t>((hy - p.tailSy) * fraction);
        layer->DrawLine(m_output, tx + Sin5(c + 90, 4), ty - Cos5(c + 90, 4), tx + Sin5(c + 270, 5), ty - Cos5(c + 270, 5));
    }
    layer->PopDrawState();
    // Both ways out after the bearing lines leave the flag at 0.
    p.somethingDrawn = 0;
}

void SolutionPlotWindow::DrawWindow(GxImage3* image)
{
    if (!m_plot || !layer)
        return;
    // The picture is rendered anew on each draw, then copied through a clip image placed at this
    // window.
    Render();
    if (GxImage3* clip = GetClippingImage(image); clip && m_output)
        layer->DrawImage(m_output, 0, 0, width, height, clip, 0, 0, false, 1.0f);
}

int32_t SolutionPlotWindow::WMLButtonDown(GxPoint point, _Action** actions, int32_t* count)
{
    std::vector<_Action> out;
    // The model fills a local list, and AppendActions moves it into the host's array and gives the
    // return value.
    m_model.LeftDown(point.x, point.y, (MouseModifiers() & kMouseCtrl) != 0, (MouseModifiers() & kMouseShift) != 0, out);
    InvalidateWin(this);
    return AppendActions(out, actions, count);
}

int32_t SolutionPlotWindow::WMLButtonUp(GxPoint, _Action**, int32_t*)
{
    m_model.LeftUp();
    return 0;
}

int32_t SolutionPlotWindow::WMRButtonDown(GxPoint point, _Action** actions, int32_t* count)
{
    std::vector<_Action> out;
    const bool menu = m_model.RightDown(point.x, point.y, (MouseModifiers() & kMouseCtrl) != 0, (MouseModifiers() & kMouseShift) != 0, createdX, createdY, out);
    InvalidateWin(this);
    const int32_t added = AppendActions(out, actions, count);
    // An opened menu returns 1 even when no action was added, so the click counts as handled.
    return menu ? 1 : added;
}

int32_t SolutionPlotWindow::WMRButtonUp(GxPoint, _Action**, int32_t*)
{
    m_model.RightUp();
    return 0;
}

int32_t SolutionPlotWindow::WMMouseMove(GxPoint point, _Action** actions, int32_t* count)
{
    std::vector<_Action> out;
    m_model.Move(point.x, point.y, out);
    // Read after Move, which may change the drag. A plain move redraws only the read-out, not the
    // costlier plot.
    if (m_model.plot.dragMode != 0)
        InvalidateWin(this);
    InvalidateWin(cursor);
    return AppendActions(out, actions, count);
}

int32_t SolutionPlotWindow::WMTimer(TimerInfo*, _Action** actions, int32_t* count)
{
    std::vector<_Action> out;
    // The model ticks even when the station is not visible, so its timed work goes on; visibility
    // decides only about the redraw.
    m_model.TimerTick(out);
    if (m_model.visible)
        InvalidateWin(this);
    return AppendActions(out, actions, count);
}

// ---- Cursor read-out ------------------------------------------------------------------------

CursorReadoutWindow::CursorReadoutWindow(DLLBaseWindow* parent, int32_t x, int32_t y, int32_t w, int32_t h, GxLayer3Base* layer,
                                         ContactSolutionModel& model, VantrelText& text, SolutionPlotWindow* plot)
    : DLLBaseWindow(parent, "VantrelCURSOR", x, y, w, h, layer, 0), m_model(model), m_text(text), m_plotWindow(plot)
{
}

void CursorReadoutWindow::DrawWindow(GxImage3* image)
{
    GxImage3* clip = GetClippingImage(image);
    if (!clip || !layer)
        return;
    layer->PushDrawState();
    layer->SetBackColor(0x080000);
    layer->FillRectangle(clip, 0, 0, width, height);
    layer->PopDrawState();
    // The background is already filled at this point, so missing text services leave an empty box
    // rather than old figures.
    if (!m_text.font || !m_text.draw || !m_text.measure || !m_plotWindow)
        return;
    auto line = [&](const char* label, int32_t value, int32_t y, int32_t* height) {
        int32_t size[2] = {};
        m_text.measure(m_text.font, label, static_cast<int32_t>(std::strlen(label)), size);
        if (m_text.colour)
            m_text.colour(m_text.font, 0x007DFF);
        m_text.draw(m_text.font, clip, 5, y, label, static_cast<int32_t>(std::strlen(label)));
        char text[16];
        std::snprintf(text, sizeof text, "%d", value);
        if (m_text.colour)
            m_text.colour(m_text.font, 0x00FF00);
        // The number starts at the measured width of the label, whose trailing blanks are part of
        // the measured text.
        m_text.draw(m_text.font, clip, size[0], y, text, static_cast<int32_t>(std::strlen(text)));
        *height = size[1];
    };
    int32_t hb = 0, unused = 0;
    line("Cursor BRG:   ", m_model.plot.cursorBearing, 5, &hb);
    // The second line sits below the first by its measured height: a height of 14 puts it at 24.
    line("Cursor RNG:   ", m_model.plot.cursorRange, hb + 10, &unused);
}

GxPoint CursorReadoutWindow::ToPlot(GxPoint point) const
{
    // Both windows keep their positions in the same frame. With the read-out at x 300 and the plot
    // at x 100, point 5 here is 205 on the plot.
    return {point.x + x - m_plotWindow->x, point.y + y - m_plotWindow->y};
}

int32_t CursorReadoutWindow::WMLButtonDown(GxPoint point, _Action** actions, int32_t* count)
{
    // The read-out passes the mouse on so that a click or drag over it still works on the plot.
    // Without a linked plot it reports nothing handled.
    return m_plotWindow ? m_plotWindow->WMLButtonDown(ToPlot(point), actions, count) : 0;
}

int32_t CursorReadoutWindow::WMLButtonUp(GxPoint point, _Action** actions, int32_t* count)
{
    return m_plotWindow ? m_plotWindow->WMLButtonUp(ToPlot(point), actions, count) : 0;
}

int32_t CursorReadoutWindow::WMMouseMove(GxPoint point, _Action** actions, int32_t* count)
{
    return m_plotWindow ? m_plotWindow->WMMouseMove(ToPlot(point), actions, count) : 0;
}

int32_t CursorReadoutWindow::WMRButtonDown(GxPoint point, _Action** actions, int32_t* count)
{
    return m_plotWindow ? m_plotWindow->WMRButtonDown(ToPlot(point), actions, count) : 0;
}
