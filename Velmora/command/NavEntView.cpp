// The navigation screen's 3D pane round its inner entity view.
#include "Velmora/command/NavEntView.h"

#include <utility>

#include "Velmora/SoundManager.h"
#include "Velmora/command/EntViewWindow.h"

namespace {

EntViewPane* g_navInnerView = nullptr;
std::function<void(bool)> g_navPaneSound;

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

void SetNavPaneSoundSwitch(std::function<void(bool on)> sound) { g_navPaneSound = std::move(sound); }

NavPane* MakeNavEntView(NavChartFrame* frame, int32_t px, int32_t py, int32_t pw, int32_t ph)
{
    return new NavEntView(frame, "3D", px, py, pw, ph, NavEntView::kId);
}

NavEntView::NavEntView(NavChartFrame* parentFrame, const char* windowName, int32_t px, int32_t py, int32_t pw, int32_t ph, int32_t windowId)
    : NavPane(parentFrame, windowName, px, py, pw, ph, windowId), frame(parentFrame)
{
    if (frame) {
        marginX = frame->LeftEdgeWidth();
        marginY = frame->BottomEdgeHeight();
        closeWidth = frame->CloseWidth();
        closeHeight = frame->CloseHeight();
    }
    MakeInnerView(false);
    innerOn = 1;
    fullView = 0;
}

NavEntView::~NavEntView()
{
    // The base window deletes its children; only the global must not outlive the view.
    if (g_navInnerView == innerView)
        g_navInnerView = nullptr;
    innerView = nullptr;
}

int32_t NavEntView::InnerHeight() const { return fullView ? h - marginY : h - 2 * marginY; }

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
    RemoveChild(innerView);
    innerView->unloadMemObjects();
    if (g_navInnerView == innerView)
        g_navInnerView = nullptr;
    delete innerView;
    innerView = nullptr;
}

void NavEntView::ToggleInnerView(bool sound)
{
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
    if (concealed || !innerView)
        return 1;
    return innerView->HandleViewCommand(command) ? 1 : 0;
}

uint8_t NavEntView::GetViewMode() { return innerView && WorldCameraCaptionOn() ? 1 : 0; }

void NavEntView::SetViewMode(uint8_t mode)
{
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
    BaseWindow::MoveWindow(px, py, pw, ph);
    if (innerView)
        innerView->MoveWindow(marginX, marginY, w - 2 * marginX, InnerHeight());
}

void NavEntView::WMMouseMove(int32_t px, int32_t py)
{
    BaseWindow::WMMouseMove(px, py);
    if (fullView) {
        if (py <= kEdge || px <= kEdge || px >= w - kEdge)
            ScrollAtEdge(px, py);
    } else if (py <= kEdge || px >= w - kEdge) {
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
    if (frame)
        frame->WMRButtonDown(px, py);
}

bool NavEntView::OnButtonPress() { return frame && frame->OnButtonPress(); }
bool NavEntView::OnButtonRelease() { return frame && frame->OnButtonRelease(); }
bool NavEntView::IsOverFrameButtons() { return frame && frame->IsOverButtons(); }
