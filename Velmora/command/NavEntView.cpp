// The navigation screen's 3D pane round its inner entity view.
#include "Velmora/command/NavEntView.h"

#include <cstring>
#include <utility>

#include "Pravel/Font.h"
#include "Velmora/soundmanager/SoundManager.h"
#include "Velmora/command/EntViewWindow.h"
#include "Velmora/command/NavWindow.h"
#include "Velmora/command/ReadoutPanel.h"
#include "Velmora/graphics/GxLayer3Base.h"
#include "Velmora/graphics/GxRenderer.h"

namespace {

// Wraps a 3D entity view in a pane of the navigation chart and paints the chart's read-out over
// that picture. The pane holds at most one inner view: switching it on makes one, switching it off
// deletes it, and a global pointer follows it for code that does not know the pane. Margins come
// from the chart frame, which also takes the edge scrolls, right clicks and button queries. The
// read-out overlay is first computed as a plain drawing and then rendered, while presses on its
// arrows go to the real panel, so both share one scroll position.
EntViewPane* g_navInnerView = nullptr;
std::function<void(bool)> g_navPaneSound;

// A switch given by SetNavPaneSoundSwitch replaces the sound manager completely. With neither of
// them present the call does nothing.
void SwitchAmbience(bool on)
{
    if (g_navPaneSound) {
        g_navPaneSound(on);
        return;
    }
    SoundManager* sound = GetSoundManager();
    if (!sound)
        return;
    // The sound manager itself keeps the ambience off while 3D sound is disabled.
    if (on)
        sound->Enable3DSounds();
    else
        sound->Stop3DSounds();
}

} // namespace

EntViewPane* GetNavInnerView() { return g_navInnerView; }

// An empty function, such as nullptr, hands the ambience back to the sound manager.
void SetNavPaneSoundSwitch(std::function<void(bool on)> sound) { g_navPaneSound = std::move(sound); }

NavPane* MakeNavEntView(NavChartFrame* frame, int32_t px, int32_t py, int32_t pw, int32_t ph)
{
    return new NavEntView(frame, "3D", px, py, pw, ph, NavEntView::kId);
}

NavEntView::NavEntView(NavChartFrame* parentFrame, const char* windowName, int32_t px, int32_t py, int32_t pw, int32_t ph, int32_t windowId)
    : NavPane(parentFrame, windowName, px, py, pw, ph, windowId), frame(parentFrame)
{
    // Without a frame the margins keep their 0 and the inner view covers the whole pane.
    if (frame) {
        marginX = frame->LeftEdgeWidth();
        marginY = frame->BottomEdgeHeight();
        closeWidth = frame->CloseWidth();
        closeHeight = frame->CloseHeight();
    }
    MakeInnerView(false);
    // Must agree with the view just made, because ToggleInnerView flips this flag and acts on the
    // result.
    innerOn = 1;
    fullView = 0;
}

// If another pane has made its view in the meantime, the global names that one and has to stay,
// hence the comparison.
NavEntView::~NavEntView()
{
    // The base window deletes its children; only the global must not outlive the view.
    if (g_navInnerView == innerView)
        g_navInnerView = nullptr;
    innerView = nullptr;
}

// The view starts marginY down; full view runs on to the bottom edge, the corner keeps a margin
// there too. With h 220 and marginY 5 that gives 215 or 210. SetFullView changes just the flag, so
// the size follows at the next creation or move.
int32_t NavEntView::InnerHeight() const { return fullView ? h - marginY : h - 2 * marginY; }

// Expects that there is no inner view yet, as the old pointer would be overwritten without a
// delete.
void NavEntView::MakeInnerView(bool keepMode)
{
    // A new pane clears the camera-mode caption; a re-created one keeps the mode it had.
    const bool caption = WorldCameraCaptionOn();
    innerView = new EntViewPane(this, "Nav's EntViewWindow", marginX, marginY, w - 2 * marginX, InnerHeight(), kInnerId);
    if (keepMode)
        RestoreWorldCameraCaption(caption);
    AddChild(innerView);
    g_navInnerView = innerView;
}

void NavEntView::DeleteInnerView()
{
    if (!innerView)
        return;
    // The view has to leave the child list before the delete; the base window would otherwise
    // delete it a second time.
    RemoveChild(innerView);
    innerView->unloadMemObjects();
    if (g_navInnerView == innerView)
        g_navInnerView = nullptr;
    delete innerView;
    innerView = nullptr;
}

void NavEntView::ToggleInnerView(bool sound)
{
    // A concealed pane ignores the toggle as a whole, so innerOn, the view and the ambience stay
    // in step.
    if (concealed)
        return;
    innerOn = innerOn ? 0 : 1;
    if (innerOn) {
        if (!innerView) {
            MakeInnerView(true);
            if (visible)
                innerView->loadMemObjects();
            innerView->Reveal();
        }
        if (sound)
            SwitchAmbience(true);
    } else {
        DeleteInnerView();
        if (sound)
            SwitchAmbience(false);
    }
    InvalidateWin(this);
}

int32_t NavEntView::HandleKeyCommand(int32_t command)
{
    // Returns the same 1 as an accepted command, so the caller cannot tell from it that no view
    // was there.
    if (concealed || !innerView)
        return 1;
    return innerView->HandleViewCommand(command) ? 1 : 0;
}

// The mode is kept by the world camera and not by the pane; without an inner view the answer is 0
// whatever the camera does.
uint8_t NavEntView::GetViewMode() { return innerView && WorldCameraCaptionOn() ? 1 : 0; }

void NavEntView::SetViewMode(uint8_t mode)
{
    // There is just a toggle to call, so the current state is compared first: asking for mode 1
    // twice toggles once.
    if (innerView && (mode != 0) != WorldCameraCaptionOn())
        ToggleWorldCameraMode();
}

int32_t NavEntView::DrawWindow(GxImage3* target)
{
    const int32_t drawn = BaseWindow::DrawWindow(target);
    // The frame leaves a full-size pane alone while its corner is closed, so the pane draws the border.
    if (fullView && frame && frame->CornerState() == NavChartFrame::kClosed)
        frame->DrawBorder(target, false);
    return drawn;
}

void NavEntView::MoveWindow(int32_t px, int32_t py, int32_t pw, int32_t ph)
{
    // The base goes first because the inner view is sized from the new w and h.
    BaseWindow::MoveWindow(px, py, pw, ph);
    if (innerView)
        innerView->MoveWindow(marginX, marginY, w - 2 * marginX, InnerHeight());
}

void NavEntView::WMMouseMove(int32_t px, int32_t py)
{
    BaseWindow::WMMouseMove(px, py);
    // Full view watches the top, left and right edges. The corner pane leaves out its left edge,
    // which borders on the chart. With w 275 the right edge begins at px 272.
    if (fullView) {
        if (py <= kEdge || px <= kEdge || px >= w - kEdge)
            ScrollAtEdge(px, py);
    } else if (py <= kEdge || px >= w - kEdge) {
        // Adding x moves the point from the pane to the screen: px 100 in a pane at x 525 becomes
        // 625.
        ScrollAtEdge(px + x, py);
    }
}

void NavEntView::ScrollAtEdge(int32_t px, int32_t py)
{
    if (frame)
        frame->EdgeScroll(px, py);
}

void NavEntView::WMRButtonDown(int32_t px, int32_t py)
{
    // The frame takes the point in its own coordinates.
    if (frame)
        frame->WMRButtonDown(px + x - frame->x, py + y - frame->y);
}

bool NavEntView::OnButtonPress() { return frame && frame->OnButtonPress(); }
bool NavEntView::OnButtonRelease() { return frame && frame->OnButtonRelease(); }
bool NavEntView::IsOverFrameButtons() { return frame && frame->IsOverButtons(); }

// ---- The read-out over the 3D view -------------------------------------------------------------

ReadoutPanel* NavOverlayPanel()
{
    NavWindow* nav = GetNavWindow();
    // A full-size chart shows the read-out itself, so there is nothing to lay over the 3D view.
    if (!nav || nav->fullSize || !nav->readoutShown)
        return nullptr;
    ReadoutPanel* panel = nav->Readout();
    return panel && panel->HasRows() ? panel : nullptr;
}

namespace {

// Where the panel stands in its window: the same place in the 3D view.
void PanelOffset(const TextRowsPanel& panel, int32_t* ox, int32_t* oy)
{
    *ox = panel.x - (panel.parent ? panel.parent->x : 0);
    *oy = panel.y - (panel.parent ? panel.parent->y : 0);
}

} // namespace

// Works out positions without drawing, so the result can be checked without a renderer. A panel
// without rows still gets its rectangle.
NavOverlayDrawing BuildNavOverlay(const TextRowsPanel& panel, int32_t left, int32_t top, int32_t held)
{
    NavOverlayDrawing d;
    const int32_t w = panel.w, h = panel.h;
    d.left = left, d.top = top, d.right = left + w, d.bottom = top + h;
    if (!panel.HasRows())
        return d;
    const int32_t first = panel.FirstLine();
    for (int32_t line = first; line <= panel.LastLine(); ++line) {
        const ReadoutRow* row = panel.Row(line);
        if (!row)
            continue;
        // Rows start at 15 to clear the up arrow, else at 5. In a panel 120 high y + 10 must stay
        // below 107, which leaves 9 rows with arrows and 10 without. A missing line keeps its gap,
        // since y follows from the line number.
        const int32_t y = (panel.VerticalArrows() ? 15 : 5) + (line - first) * 10;
        if (y + 10 >= h - 13)
            continue;
        // Both limits guard the fixed arrays: the column count is capped, and strnlen stops at the
        // end of a text that fills its column without a terminator.
        for (int32_t i = 0; i < row->count && i < ReadoutRow::kColumns; ++i)
            d.texts.push_back({left + row->x[i] + panel.XScroll() + 8, top + y, row->colour[i],
                               std::string(row->text[i], strnlen(row->text[i], ReadoutRow::kTextSize))});
    }
    // Each arrow fills its hit area: up and down at the right edge, left and right along the top.
    auto arrow = [&](int32_t which, float ax, float ay, float bx, float by, float cx, float cy) {
        d.arrows.push_back({which, {{left + ax, top + ay}, {left + bx, top + by}, {left + cx, top + cy}},
                            held == which ? 0xFFFFFFFFu : 0xFFF9F704u});
    };
    const float fw = static_cast<float>(w), fh = static_cast<float>(h);
    if (panel.VerticalArrows()) {
        arrow(1, fw - 8, 3, fw - 2, 11, fw - 14, 11);
        arrow(2, fw - 8, fh - 3, fw - 14, fh - 11, fw - 2, fh - 11);
    }
    if (panel.HorizontalArrows()) {
        // In a panel 210 wide the right arrow ends at x 192, clear of the up and down arrows,
        // which begin at 196.
        arrow(3, 0, 10.5f, 8, 4, 8, 17);
        arrow(4, fw - 18, 10.5f, fw - 26, 17, fw - 26, 4);
    }
    return d;
}

void DrawNavOverlay(GxRenderer& r, Font* font, const NavOverlayDrawing& d)
{
    static const uint16_t kQuad[6] = {0, 1, 2, 0, 2, 3}, kTriangle[3] = {0, 1, 2};
    // The pops below mirror these pushes in reverse order, so the scene's own render state comes
    // back.
    r.PushRenderState();
    r.PushTextureStages();
    r.SetAlphaBlend(1);
    r.SetZWrite(0);
    // Without the depth test the overlay lies on top of the scene, whatever stands near the
    // camera.
    r.SetZTest(0);
    r.SetCullNone(1);
    r.SetFog(0, 0, 0, 0, 0, 0, 0);
    r.PushTexture(nullptr, 0);
    const float l = static_cast<float>(d.left), t = static_cast<float>(d.top), rt = static_cast<float>(d.right),
                b = static_cast<float>(d.bottom);
    const GxScreenVertex quad[4] = {{l, t, 0, 1, d.shade, 0, 0, 0}, {rt, t, 0, 1, d.shade, 0, 0, 0},
                                    {rt, b, 0, 1, d.shade, 0, 0, 0}, {l, b, 0, 1, d.shade, 0, 0, 0}};
    r.DrawScreenMesh(quad, 4, kQuad, 6, 0);
    for (const NavOverlayDrawing::Arrow& a : d.arrows) {
        GxScreenVertex v[3];
        for (int i = 0; i < 3; ++i)
            v[i] = {a.points[i][0], a.points[i][1], 0, 1, a.argb, 0, 0, 0};
        r.DrawScreenMesh(v, 3, kTriangle, 3, 0);
    }
    r.PopTexture(0);
    r.PopTextureStages();
    r.PopRenderState();
    // Without a font the shade and the arrows are still drawn.
    if (!font)
        return;
    for (const NavOverlayDrawing::Text& text : d.texts) {
        font->SetColor(text.colour);
        font->DrawText3D(text.x, text.y, text.text.c_str(), 255, static_cast<int32_t>(text.text.size()));
    }
}

bool NavEntView::OverlayPress(int32_t px, int32_t py)
{
    ReadoutPanel* panel = NavOverlayPanel();
    if (!panel)
        return false;
    int32_t ox = 0, oy = 0;
    PanelOffset(*panel, &ox, &oy);
    const int32_t local[2] = {px - ox, py - oy};
    const int32_t arrow = panel->ArrowAt(local[0], local[1]);
    // False leaves the press to the caller, even on the panel's own rows.
    if (!arrow)
        return false;
    // The panel holds the arrow and runs its repeat as it does under the pointer itself.
    overlayArrow = arrow;
    panel->WMLButtonDown(local[0], local[1]);
    return true;
}

bool NavEntView::IsPointerOverPanel(int32_t px, int32_t py) const
{
    const ReadoutPanel* panel = NavOverlayPanel();
    if (!panel)
        return false;
    int32_t ox = 0, oy = 0;
    PanelOffset(*panel, &ox, &oy);
    // The right and bottom edges are outside: a panel 210 wide at offset 10 covers x 10 to 219.
    return px >= ox && px < ox + panel->w && py >= oy && py < oy + panel->h;
}

bool NavEntView::OverlayRelease()
{
    if (!overlayArrow)
        return false;
    // Cleared before the panel is fetched, so the hold ends even if the read-out has been hidden
    // since the press.
    overlayArrow = 0;
    if (ReadoutPanel* panel = NavOverlayPanel())
        panel->WMLButtonUp(0, 0);
    return true;
}

void NavEntView::OverlayLeave()
{
    if (!overlayArrow)
        return;
    overlayArrow = 0;
    // A leave instead of a button release makes the panel drop the arrow without a scroll step.
    if (ReadoutPanel* panel = NavOverlayPanel())
        panel->WMMouseLeave(nullptr);
}

void NavEntView::DrawOverlay(GxRenderer& renderer, Font* font, const GxRect& view)
{
    ReadoutPanel* panel = NavOverlayPanel();
    if (!panel) {
        // A read-out that vanishes under a held arrow ends the hold, so it does not come back with
        // the arrow lit.
        overlayArrow = 0;
        return;
    }
    int32_t ox = 0, oy = 0;
    PanelOffset(*panel, &ox, &oy);
    DrawNavOverlay(renderer, font, BuildNavOverlay(*panel, view.left + ox, view.top + oy, overlayArrow));
}
